#pragma once

// GLSL ES programs: compiled from a program blob's text, linked with the
// engine's fixed attribute locations, their uniforms and uniform blocks
// discovered into the program's parameter list, and kept as linked binaries
// in a cache folder when the driver allows it. Uniform values go through a
// per-program cache so that an unchanged value never reaches GL.

#include <cstddef>
#include <cstdint>
#include <string>

#include "Runtime/GfxDevice/GpuProgram.h"

struct BuiltinShaderValues;

class UniformCacheGLES
{
public:
    UniformCacheGLES() : m_Entries(nullptr), m_Count(0) {}
    ~UniformCacheGLES() { Destroy(); }
    UniformCacheGLES(const UniformCacheGLES&) = delete;
    UniformCacheGLES& operator=(const UniformCacheGLES&) = delete;

    // One entry per location up to the highest single vector location of the
    // list (or a / b when higher); every byte set, so no first value matches.
    void Create(const GpuProgramParameters& params, int minimumLocationA, int minimumLocationB);
    void Destroy();
    // Send n components of value to the location unless they equal what was
    // sent last (bit for bit). Integer and boolean uniforms take the
    // components truncated to integers.
    void Set1(bool isInteger, int location, const float value[4]) { Set(1, isInteger, location, value); }
    void Set2(bool isInteger, int location, const float value[4]) { Set(2, isInteger, location, value); }
    void Set3(bool isInteger, int location, const float value[4]) { Set(3, isInteger, location, value); }
    void Set4(bool isInteger, int location, const float value[4]) { Set(4, isInteger, location, value); }
    void Set(int components, bool isInteger, int location, const float value[4]);

    int GetCount() const { return m_Count; }

private:
    uint32_t* m_Entries;
    int m_Count;
};

class GlslGpuProgramGLES : public GpuProgram
{
public:
    enum
    {
        kProgramKindGLSL = 6
    };

    GlslGpuProgramGLES(const std::string& text, CreateGpuProgramOutput& output);
    ~GlslGpuProgramGLES() override;

    // GLSL programs apply their values through ApplyParameters.
    void ApplyGpuProgram(const GpuProgramParameters&, const uint8_t*) override {}

    bool CompileAndLink(const std::string& vertexSource, const std::string& fragmentSource,
                        VertexChannelBindings& bindings);
    // Makes the program current, sends its values from the stream and binds
    // its textures on the real device.
    void ApplyParameters(const GpuProgramParameters& params, const uint8_t* values);

    uint32_t GetGLName() const { return m_Program; }
    uint32_t GetVertexShader() const { return m_VertexShader; }
    uint32_t GetFragmentShader() const { return m_FragmentShader; }
    UniformCacheGLES& GetUniformCache() { return m_UniformCache; }

private:
    uint32_t m_Program;
    UniformCacheGLES m_UniformCache;
    uint32_t m_VertexShader;
    uint32_t m_FragmentShader;
};

// kind 1 vertex, 2 fragment.
bool CompileGlslShader(uint32_t shader, int kind, const char* source);
bool LinkGlslProgram(uint32_t program, uint32_t vertexShader, uint32_t fragmentShader);
// kind 0 program, 1 vertex, 2 fragment; true when a log was printed.
bool PrintGlslInfoLog(uint32_t object, int kind, const char* source);
bool BindGlslAttributes(const std::string& vertexSource, VertexChannelBindings& bindings, uint32_t program);
void FillGlslProgramParameters(uint32_t program, GpuProgramParameters& params, GpuProgramParameters::NamesSet* names,
                               bool registerTextures);
// Values from the stream (cursor advanced past them) or, without a cursor,
// from the built-in values.
void ApplyGlslProgramParameters(UniformCacheGLES& cache, const GpuProgramParameters& params,
                                const BuiltinShaderValues* builtins, const uint8_t** cursor);

// The engine's name for a GL uniform the fixed-function built-ins stand for,
// or null when the name is not one of them.
const char* TranslateGlslBuiltinName(const char* glName);
// The fragment text with its precision statement after the leading blank and
// preprocessor lines.
std::string InsertFragmentPrecision(const std::string& source, bool highPrecision);
// The property id of the fixed-function transform uniform block.
int32_t GetFFTransformPropertyId();

// glUseProgram through one cache of the program in use; Reset forgets it
// (the device's state invalidation).
void UseGlesProgram(uint32_t program);
void ResetGlesProgramCache();
uint32_t GetCurrentGlesProgram();

// The cache file of a program: a hash of both sources and of the renderer and
// version strings, inside the cache folder.
std::string GetProgramBinaryCachePath(const std::string& vertexSource, const std::string& fragmentSource);
// Splits a cache file: false when it is too short to hold a format word and
// at least one byte of binary.
bool ParseProgramBinaryCacheFile(const uint8_t* data, size_t size, uint32_t* format, const uint8_t** binary,
                                 size_t* binarySize);

// Plugs the program constructor in for both OpenGL ES renderers.
void RegisterGlslGpuProgramFactory();
