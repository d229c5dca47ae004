// Setting a material's pass and drawing on the real GLES device, against the
// GL calls that the same draws come down to.
#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>

#include "Benchmarks/BenchmarkDataSize.h"
#include "Benchmarks/GfxDevice/GlesBenchmarkContext.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderSystem.h"
#include "Runtime/Shaders/Tests/ColorProgramShader.h"

using Vantu::Material;

namespace
{
// A frame of full-surface draws. Every immediate-mode draw takes a fresh
// 66 KB vertex buffer that is reused two frames later: each iteration is one
// frame, ended as the player ends its frames, and the smoke run draws fewer.
const int kDraws = int(BenchmarkDataSize(2000));

// The device, one shader and two materials of different colours, made once.
struct MaterialDrawFixture
{
    MaterialDrawFixture()
    {
        if (!MakeGlesContext())
            return;
        EnsureEngineClassesInitialized();
        device = CreateGfxDeviceGLES30();
        if (device == nullptr)
            return;
        Shadrel::InitializeShaderSystem();
        SetGfxDevice(device);
        GetShaderGlobalState().keywordWordCount = 2;
        device->BeginFrame();
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        device->SetViewMatrix(identity);
        device->SetWorldMatrix(identity);
        device->SetProjectionMatrix(identity);
        const int viewport[4] = {0, 0, 16, 16};
        device->SetViewport(viewport);
        shader = MakeLiveObject<Shader>();
        shader->SetScriptTextAndApply(kColorProgramShader);
        const int32_t color = FastPropertyName::Intern("_Color");
        for (int i = 0; i < 2; ++i)
        {
            materials[i] = MakeLiveObject<Material>();
            materials[i]->SetShader(shader);
            materials[i]->SetColor(color, ColorRGBAf(float(i == 0), float(i == 1), 0, 1));
        }
        channels = materials[0]->SetPass(0, GetShaderGlobalState(), 0);
        GLint current = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &current);
        program = GLuint(current);
        colorLocation = glGetUniformLocation(program, "_Color");
        ready = channels != nullptr && program != 0 && colorLocation >= 0;
    }

    // The frame's draws done, the device ends the frame and begins the next:
    // the buffers the frame's draws read are reused from then on.
    void EndFrame()
    {
        glFinish();
        device->EndFrame();
        device->BeginFrame();
    }

    void Triangle()
    {
        device->ImmediateBegin(kPrimitiveTriangles, channels);
        device->ImmediateVertex(-1, -1, 0.5f);
        device->ImmediateVertex(3, -1, 0.5f);
        device->ImmediateVertex(-1, 3, 0.5f);
        device->ImmediateEnd();
    }

    GfxDeviceGLES30* device = nullptr;
    Shader* shader = nullptr;
    Material* materials[2] = {};
    const ChannelAssigns* channels = nullptr;
    GLuint program = 0;
    GLint colorLocation = -1;
    bool ready = false;
};

MaterialDrawFixture& Fixture()
{
    static MaterialDrawFixture* s_Fixture = new MaterialDrawFixture();
    return *s_Fixture;
}

void Material_SetPass_Ours(benchmark::State& state)
{
    MaterialDrawFixture& f = Fixture();
    if (!f.ready)
    {
        state.SkipWithError("no GLES program to draw with");
        return;
    }
    ShaderGlobalState& globals = GetShaderGlobalState();
    for (auto _ : state)
    {
        for (int i = 0; i < kDraws; ++i)
        {
            benchmark::DoNotOptimize(f.materials[i & 1]->SetPass(0, globals, 0));
            f.Triangle();
        }
        f.EndFrame();
    }
    state.SetItemsProcessed(state.iterations() * kDraws);
}

// The same program, the colour uniform each material would set, and the same
// draw: what the pass comes down to once its state objects are in place.
void Material_SetPass_Peer(benchmark::State& state)
{
    MaterialDrawFixture& f = Fixture();
    if (!f.ready)
    {
        state.SkipWithError("no GLES program to draw with");
        return;
    }
    f.materials[0]->SetPass(0, GetShaderGlobalState(), 0);
    const float colors[2][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}};
    for (auto _ : state)
    {
        for (int i = 0; i < kDraws; ++i)
        {
            glUseProgram(f.program);
            glUniform4fv(f.colorLocation, 1, colors[i & 1]);
            f.Triangle();
        }
        f.EndFrame();
    }
    state.SetItemsProcessed(state.iterations() * kDraws);
}
}  // namespace

BENCHMARK(Material_SetPass_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(Material_SetPass_Peer)->Unit(benchmark::kMillisecond);
