#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

namespace Shadrel
{
class PropertySheet;
struct TexEnv;
}  // namespace Shadrel
struct Vector4f;

// While a display list is recorded, values that can change before it replays
// (globals, built-ins, defaults) are noted where they went, so that replay
// can write them afresh. A patch names the property, where its value came
// from (null for a zero default) and its byte offset in the recorded data.
class GfxPatchRecorder
{
public:
    enum PatchType
    {
        kPatchFloat = 0,
        kPatchVector,
        kPatchMatrix,
        kPatchTexture,
        kPatchTypeCount,
    };
    struct Patch
    {
        int32_t propertyId;
        const void* source;
        uint32_t offset;
    };

    void Add(PatchType type, int32_t propertyId, const void* source, uint32_t offset)
    {
        m_Patches[type].push_back({propertyId, source, offset});
    }
    const std::vector<Patch>& GetPatches(PatchType type) const { return m_Patches[type]; }
    void Clear();

    // The single values of the recording slots: read from the sheets; a
    // global, built-in or defaulted float or vector, or a global or built-in
    // texture, is noted at offset.
    float RecordFloat(const Shadrel::PropertySheet* sheet, const Shadrel::PropertySheet* globals, int32_t id,
                      uint32_t offset);
    Vector4f RecordVector(const Shadrel::PropertySheet* sheet, const Shadrel::PropertySheet* globals, int32_t id,
                          uint32_t offset);
    const Shadrel::TexEnv* RecordTexture(const Shadrel::PropertySheet* sheet, const Shadrel::PropertySheet* globals,
                                         int32_t id, int dimension, uint32_t offset);

private:
    std::vector<Patch> m_Patches[kPatchTypeCount];
};

// The uniforms, textures, buffers and constant buffers a compiled program
// exposes, indexed by property id, and the flat value buffer they fill.
class GpuProgramParameters
{
public:
    struct ValueParameter
    {
        int32_t nameId;
        int32_t index;
        int32_t arraySize;
        int32_t type;
        uint8_t rowCount;
        uint8_t columnCount;
        bool isMatrix;
    };
    struct TextureParameter
    {
        int32_t nameId;
        int32_t index;
        int32_t samplerIndex;
        int32_t dimension;
    };
    struct BufferParameter
    {
        int32_t nameId;
        int32_t index;
    };
    struct ConstantBuffer
    {
        int32_t nameId;
        std::vector<ValueParameter> valueParams;
        int32_t size;
        int32_t Key() const { return nameId | (size << 16); }
    };
    // The ids a program reads, with the bytes their values take.
    struct NamesSet
    {
        std::set<int32_t> ids;
        int32_t byteTotal = 0;
    };

    enum Status
    {
        kStatusNew = 0,
        kStatusChanged = 1,
        kStatusReady = 2,
    };

    void AddVectorParam(int index, int type, int columns, const char* name, int constantBuffer, NamesSet* names);
    void AddMatrixParam(int index, int type, const char* name, int rows, int columns, int constantBuffer,
                        NamesSet* names);
    void AddTextureParam(int index, int samplerIndex, const char* name, int dimension, NamesSet* names);
    void AddBufferParam(int index, const char* name, NamesSet* names);
    // Declares a constant buffer; value parameters name it by its position.
    int AddConstantBuffer(const char* name, int size);

    // Rebuilds the name index when the lists changed.
    void MakeReady();
    // The builders' entry: ready even when nothing was added.
    void MarkReady();

    const ValueParameter* FindParameter(int32_t nameId, int* constantBuffer) const;
    const TextureParameter* FindTextureParameter(int32_t nameId, int dimension) const;

    // Writes every value in the layout the devices read (value parameters,
    // then textures, then buffers); returns the end of what was written.
    // missing is set when a texture property has no source. With a
    // recorder, every value from a global, built-in or default source is
    // noted with its offset in the buffer.
    uint8_t* WriteParameterValues(const Shadrel::PropertySheet* sheet, const Shadrel::PropertySheet* globals,
                                  uint8_t* buffer, GfxPatchRecorder* recorder, bool* missing);

    std::vector<ValueParameter> m_ValueParams;
    std::vector<uint64_t> m_NameIndex;
    std::vector<BufferParameter> m_BufferParams;
    std::vector<TextureParameter> m_TextureParams;
    std::vector<ConstantBuffer> m_ConstantBuffers;
    BuiltinShaderParamIndices m_Builtins;
    int32_t m_Status = kStatusNew;
    int32_t m_ValuesSize = 0;

private:
    void AddName(int32_t id, int32_t bytes, NamesSet* names);
    std::vector<ValueParameter>& ListFor(int constantBuffer);
};

// Base of the API programs.
class GpuProgram
{
public:
    GpuProgram() = default;
    virtual ~GpuProgram() = default;
    virtual void ApplyGpuProgram(const GpuProgramParameters& params, const uint8_t* values) = 0;
    virtual bool IsSupported() const { return !m_NotSupported; }

    int32_t m_ProgramKind = -1;
    bool m_NotSupported = false;
    bool m_ProgramFlag2 = false;
    void* m_ProgramData = nullptr;
};

// What program construction fills besides the program.
struct CreateGpuProgramOutput
{
    CreateGpuProgramOutput() = default;
    ~CreateGpuProgramOutput();
    CreateGpuProgramOutput(const CreateGpuProgramOutput&) = delete;
    CreateGpuProgramOutput& operator=(const CreateGpuProgramOutput&) = delete;

    GpuProgramParameters& CreateParams();
    VertexChannelBindings& CreateChannelBindings();

    GpuProgramParameters* params = nullptr;
    VertexChannelBindings* channelBindings = nullptr;
    std::string shaderName;
};

// Builds the program for one API from a program text, keyed by its prefix.
// The API kinds plug in their constructors (the OpenGL ES and Metal devices).
typedef GpuProgram* (*GpuProgramFactory)(const std::string& source, CreateGpuProgramOutput& output);
void SetGpuProgramFactory(GfxRenderer renderer, GpuProgramFactory factory);

GpuProgram* CreateGpuProgram(const std::string& text, CreateGpuProgramOutput& output);
bool IsUnsupportedProgramText(const char* text);
std::string ExtractShaderBlock(const std::string& name, const std::string& source, std::string* rest);
bool IsArrayUniformName(const char* name, uint32_t length, int arraySize, bool* endsWithFirstElement);
