// A full-target copy of a 1024 x 1024 render texture into another on the
// OpenGL ES 3 device: the engine's blit (target binding through the filter
// surfaces, the copy material's lookup, the texture set and cleared, the
// saved matrices) against the same quad drawn directly with the same
// material into the same target. Both wait for the rasteriser and end the
// device frame each round, so the pair compares whole copies.
#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>

#include "Benchmarks/GfxDevice/GlesBenchmarkContext.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/GfxDevice/BlitQuad.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlesEntryTable.h"
#include "Runtime/GfxDevice/opengles/TexturesGLES.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Shaders/Material.h"

namespace
{
const int kBlitSize = 1024;

struct BlitFixture
{
    GfxDevice* device = nullptr;
    RenderTexture* source = nullptr;
    RenderTexture* target = nullptr;
    Vantu::Material* copy = nullptr;
};

RenderTexture* MakeTarget()
{
    RenderTexture* texture =
        static_cast<RenderTexture*>(Object::Produce(ClassID(RenderTexture), 0, kMemBaseObject, kCreateObjectDefault));
    texture->SetHideFlags(61);
    texture->SetWidth(kBlitSize);
    texture->SetHeight(kBlitSize);
    texture->SetColorFormat(kRTFormatARGB32);
    texture->SetDepthFormat(kDepthFormatNone);
    texture->Create();
    return texture;
}

// Made once for the program and kept: both sides draw from the same state.
BlitFixture* GetFixture()
{
    static BlitFixture* s_Fixture = []() -> BlitFixture*
    {
        if (!MakeGlesContext())
            return nullptr;
        EnsureEngineClassesInitialized();
        static BlitFixture fixture;
        fixture.device = CreateGfxDeviceGLES30();
        SetGfxDevice(fixture.device);
        GetGraphicsCaps().hasRenderTextures = true;
        GetGraphicsCaps().supportsRenderTextureFormat[kRTFormatARGB32] = true;
        GetShaderGlobalState().keywordWordCount = 2;
        fixture.source = MakeTarget();
        fixture.target = MakeTarget();
        fixture.copy = ImageFilters::GetBlitCopyMaterial();
        RenderTexture::SetActive(fixture.source);
        const float grey[4] = {0.5f, 0.25f, 0.75f, 1.0f};
        fixture.device->Clear(1, grey, 1.0f, 0);
        SetGfxDevice(nullptr);
        return &fixture;
    }();
    return s_Fixture;
}

// Other benchmarks of the program draw on the same context through devices
// of their own, so what this device, the call filter and the texture units
// remember as bound may no longer hold: each run starts by forgetting it
// (without this, whichever side ran after another device bound its own
// target and program drew almost nothing).
void ForgetBoundState(GfxDevice& device)
{
    ResetGlesCallFilter();
    GetDeviceTextureUnitsGLES().ResetAll();
    device.InvalidateState();
}

void FinishRound(GfxDevice& device)
{
    glFinish();
    device.EndFrame();
    device.BeginFrame();
}

void BlitRenderTexture1024_Ours(benchmark::State& state)
{
    BlitFixture* fixture = GetFixture();
    if (fixture == nullptr || fixture->copy == nullptr)
    {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    SetGfxDevice(fixture->device);
    ForgetBoundState(*fixture->device);
    fixture->device->BeginFrame();
    for (auto _ : state)
    {
        ImageFilters::Blit(fixture->source, fixture->target);
        FinishRound(*fixture->device);
    }
    fixture->device->EndFrame();
    RenderTexture::SetActive(nullptr);
    SetGfxDevice(nullptr);
    state.SetItemsProcessed(int64_t(state.iterations()) * kBlitSize * kBlitSize);
}
BENCHMARK(BlitRenderTexture1024_Ours)->Unit(benchmark::kMillisecond);

void BlitRenderTexture1024_Peer(benchmark::State& state)
{
    BlitFixture* fixture = GetFixture();
    if (fixture == nullptr || fixture->copy == nullptr)
    {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    GfxDevice& device = *fixture->device;
    SetGfxDevice(fixture->device);
    // Looked up again for this run, as the engine's blit does: a device that
    // another benchmark of the program made since replaces the built-in copy
    // material, and the fixture's pointer would name a destroyed one (the
    // pair then measured a peer that drew nothing).
    Vantu::Material* copy = ImageFilters::GetBlitCopyMaterial();
    if (copy == nullptr)
    {
        state.SkipWithError("no copy material");
        SetGfxDevice(nullptr);
        return;
    }
    ForgetBoundState(device);
    device.BeginFrame();
    const int mainTex = FastPropertyName::Intern("_MainTex");
    for (auto _ : state)
    {
        RenderTexture::SetActive(fixture->target);
        const int viewport[4] = {0, 0, kBlitSize, kBlitSize};
        device.SetViewport(viewport);
        copy->SetTexture(mainTex, fixture->source);
        {
            SavedDeviceMatrices saved(device);
            SetupUnitOrthoProjection(false, device, -1.0f, 100.0f);
            if (const ChannelAssigns* channels = copy->SetPass(0, GetShaderGlobalState()))
                DrawBlitQuad(device, channels, false, 1.0f, 1.0f);
        }
        FinishRound(device);
    }
    device.EndFrame();
    RenderTexture::SetActive(nullptr);
    SetGfxDevice(nullptr);
    state.SetItemsProcessed(int64_t(state.iterations()) * kBlitSize * kBlitSize);
}
BENCHMARK(BlitRenderTexture1024_Peer)->Unit(benchmark::kMillisecond);
}  // namespace
