/*
 * Stands in for a graphics device and builds small shader programs, so that passes can be tested
 * without a GPU. ScopedProgramDevice starts the shader system and makes its ProgramDevice current;
 * variants built with MakeVariant and Keys are then compiled by that device, which decides by
 * their text whether they are supported. The device logs the calls a pass makes and keeps their
 * latest arguments for the tests to read. State objects live inside the device that made them, so
 * pointers to them are valid no longer than it is.
 */
#pragma once

#include <deque>
#include <initializer_list>
#include <string>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Shaders/Program.h"
#include "Runtime/Shaders/ShaderSystem.h"

namespace ShaderPassTesting
{
using namespace Shadrel;

// A GPU program whose support the test decides.
class FakeGpuProgram : public GpuProgram
{
public:
    // The base class stores the opposite sense, so the flag is turned round here.
    explicit FakeGpuProgram(bool supported) { m_NotSupported = !supported; }
    void ApplyGpuProgram(const GpuProgramParameters&, const uint8_t*) override {}
};

// Compiles "ok ..." texts into supported programs and "bad ..." texts into
// unsupported ones, and frees sub-programs the way real devices do.
// Also logs the state, fog, material and colour calls a pass makes.
class ProgramDevice : public RecordingGfxDevice
{
public:
    explicit ProgramDevice(GfxRenderer renderer = kGfxRendererOpenGLES30) : RecordingGfxDevice(renderer) {}
    GpuProgram* CreateGpuProgram(const std::string& text, CreateGpuProgramOutput&) override
    {
        Log("CreateGpuProgram " + text);
        // The first three letters decide: "bad vp a" is unsupported, "ok vp" is supported, and so
        // is any other text, even one shorter than three letters. The log line above carries the
        // text, which lets a test count the compiles of one kind.
        return VANTU_NEW(FakeGpuProgram, kMemGfxDevice, text.compare(0, 3, "bad") != 0);
    }
    void DestroyGpuProgram(GpuProgram* program) override
    {
        Log("DestroyGpuProgram");
        // Goes straight to GfxDevice, which frees the object made in CreateGpuProgram; logging
        // alone would leak it.
        GfxDevice::DestroyGpuProgram(program);
    }
    void DestroySubProgram(SubProgram* subProgram) override
    {
        Log("DestroySubProgram");
        DeleteSubProgram(subProgram);
    }
    void EnableFog(const GfxFogParams& params) override
    {
        fog = params;
        Log(Format("EnableFog %d", params.mode));
    }
    void DisableFog() override { Log("DisableFog"); }
    void SetMaterial(const float a[4], const float d[4], const float s[4], const float e[4], float shine) override
    {
        // Copies the values, because the arrays belong to the caller and need not outlive the
        // call.
        for (int i = 0; i < 4; ++i)
        {
            ambient[i] = a[i];
            diffuse[i] = d[i];
            specular[i] = s[i];
            emission[i] = e[i];
        }
        shininess = shine;
        Log("SetMaterial");
    }
    void SetColor(const float value[4]) override
    {
        for (int i = 0; i < 4; ++i)
            color[i] = value[i];
        Log("SetColor");
    }
    void SetLightingFlags(bool lighting, bool separateSpecular, bool colorMaterial) override
    {
        Log(Format("SetLightingFlags %d %d %d", lighting, separateSpecular, colorMaterial));
    }
    void SetBlendState(const DeviceBlendState* state, float alphaRef) override
    {
        // Kept as a pointer, not as a copy, so that tests can tell which device's object was set
        // as well as read its contents.
        lastBlend = state;
        Log(Format("SetBlendState %g", alphaRef));
    }
    void SetStencilState(const DeviceStencilState*, int stencilRef) override
    {
        Log(Format("SetStencilState %d", stencilRef));
    }
    void SetShadersThreadable(GpuProgram* const programs[kShaderTypeCount], const GpuProgramParameters* const*,
                              const uint8_t* const*) override
    {
        // Copies the pointers, null for a stage without a program. The parameters and values are
        // ignored here; a test that needs them overrides this method and calls it first.
        for (int i = 0; i < kShaderTypeCount; ++i)
            boundPrograms[i] = programs[i];
        Log("SetShaders");
    }
    // Every state object is a new record, so tests can tell sets apart.
    const DeviceBlendState* CreateBlendState(const GfxBlendState& state) override
    {
        // Among the four creation methods this one alone logs, so tests count newly made state
        // sets by "CreateBlendState".
        blends.push_back(DeviceBlendState{state});
        Log("CreateBlendState");
        return &blends.back();
    }
    const DeviceDepthState* CreateDepthState(const GfxDepthState& state) override
    {
        depths.push_back(DeviceDepthState{state});
        return &depths.back();
    }
    const DeviceRasterState* CreateRasterState(const GfxRasterState& state) override
    {
        rasters.push_back(DeviceRasterState{state});
        return &rasters.back();
    }
    const DeviceStencilState* CreateStencilState(const GfxStencilState& state) override
    {
        stencils.push_back(DeviceStencilState{state});
        return &stencils.back();
    }

    GfxFogParams fog;
    float ambient[4] = {}, diffuse[4] = {}, specular[4] = {}, emission[4] = {}, color[4] = {};
    float shininess = 0;
    const DeviceBlendState* lastBlend = nullptr;
    GpuProgram* boundPrograms[kShaderTypeCount] = {};
    // Deques, because push_back leaves the addresses of earlier elements valid. Passes hold
    // pointers to these records, and a vector would move them when it grows.
    std::deque<DeviceBlendState> blends;
    std::deque<DeviceDepthState> depths;
    std::deque<DeviceRasterState> rasters;
    std::deque<DeviceStencilState> stencils;
};

// A pass's programs that compile on the GLES 3 device: the vertex position
// as it comes, every fragment white.
inline constexpr char kWhiteProgramsGLES3[] = R"(Program "vp" {
        SubProgram "gles3 " { Bind "vertex" Vertex "!!GLES3#version 300 es
#ifdef VERTEX
in highp vec4 _glesVertex;
void main() { gl_Position = _glesVertex; }
#endif
#ifdef FRAGMENT
out lowp vec4 _glesFragData;
void main() { _glesFragData = vec4(1.0); }
#endif
" }
    }
    Program "fp" { SubProgram "gles3 " { "!!GLES3" } })";

// Accepts every pass's combiners, as a device with programmable passes does.
class CombinerProgramDevice : public ProgramDevice
{
public:
    using ProgramDevice::ProgramDevice;
    TextureCombinersHandle* CreateTextureCombiners(int, const TextureCombinerDescription*,
                                                   const Shadrel::PropertySheet*, bool, bool) override
    {
        // Lends its address as a handle that isn't null. It is the same for every pass, so it
        // can't be used to tell two passes apart.
        static int handle;
        return reinterpret_cast<TextureCombinersHandle*>(&handle);
    }
};

class ScopedProgramDevice
{
public:
    explicit ScopedProgramDevice(GfxRenderer renderer = kGfxRendererOpenGLES30) : device(renderer)
    {
        InitializeShaderSystem();
        SetGfxDevice(&device);
        // Makes the first two words of the global keyword set count, the ones that the pass tests
        // fill in.
        GetShaderGlobalState().keywordWordCount = 2;
    }
    // The global sheet and keywords start anew for the next test.
    ~ScopedProgramDevice()
    {
        // Runs before the device member is destroyed, so the current device doesn't point at a
        // dead object. Passes made in a test have to be gone by then, since their programs are
        // freed through the device.
        SetGfxDevice(nullptr);
        DestroyShaderGlobalState();
    }
    ProgramDevice device;
};

// Keys({}) gives the empty set, which is how the tests write a variant without keywords;
// Keys({21}) has keyword 21 switched on.
inline ShaderKeywordSet Keys(std::initializer_list<int> indices)
{
    ShaderKeywordSet set;
    for (int index : indices)
        set.Enable(index);
    return set;
}

inline SubProgram* MakeVariant(const char* text, const ShaderKeywordSet& keywords)
{
    SubProgram* subProgram = VANTU_NEW(SubProgram, kMemShader, text, nullptr);
    subProgram->SetKeywords(keywords);
    return subProgram;
}

}  // namespace ShaderPassTesting
