// A pass's temporary render texture: taken from the pool, which finds a free
// texture of the same description, and given back; against making that
// render texture, creating its surfaces on the device and destroying it, as
// a caller without the pool would every time.
#include <benchmark/benchmark.h>

#include "Benchmarks/GfxDevice/GlesBenchmarkContext.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Camera/RenderTexturePool.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Image/TextureFormat.h"

namespace
{
const int kSize = 256;

// The device made once for both, installed for the caller; false (and the
// benchmark skipped) without a context.
bool UseDevice(benchmark::State& state)
{
    static GfxDevice* s_Device = nullptr;
    if (s_Device == nullptr && MakeGlesContext())
        s_Device = CreateGfxDeviceGLES30();
    if (s_Device == nullptr)
    {
        state.SkipWithError("no OpenGL ES context");
        return false;
    }
    EnsureEngineClassesInitialized();
    SetGfxDevice(s_Device);
    return true;
}

void TemporaryRenderTexture_Ours(benchmark::State& state)
{
    if (!UseDevice(state))
        return;
    RenderTexturePool pool;
    // The first request makes the texture and its surfaces; every later one
    // finds it free.
    RenderTexture* first = pool.GetTemporaryTexture(kSize, kSize, kDepthFormat24, kRTFormatARGB32, 0, 1, 1);
    first->Create();
    pool.ReleaseTemporaryTexture(first);
    for (auto _ : state)
    {
        RenderTexture* texture = pool.GetTemporaryTexture(kSize, kSize, kDepthFormat24, kRTFormatARGB32, 0, 1, 1);
        benchmark::DoNotOptimize(RenderTexture::EnsureCreated(texture));
        pool.ReleaseTemporaryTexture(texture);
    }
    pool.DestroyAllBuffers();
    SetGfxDevice(nullptr);
}
BENCHMARK(TemporaryRenderTexture_Ours);

void TemporaryRenderTexture_Peer(benchmark::State& state)
{
    if (!UseDevice(state))
        return;
    for (auto _ : state)
    {
        RenderTexture* texture =
            static_cast<RenderTexture*>(Object::Produce(ClassID(RenderTexture), 0, kMemTexture, kCreateObjectDefault));
        texture->Reset();
        texture->SetWidth(kSize);
        texture->SetHeight(kSize);
        texture->SetColorFormat(kRTFormatARGB32);
        texture->SetDepthFormat(kDepthFormat24);
        texture->OnAfterLoad(4);
        benchmark::DoNotOptimize(texture->Create());
        DestroySingleObject(texture);
    }
    SetGfxDevice(nullptr);
}
BENCHMARK(TemporaryRenderTexture_Peer);
}  // namespace
