// The halo manager's draw of 3,000 halos in front of a camera on the
// recording device: the chunk request, each halo's camera-space fan of 21
// vertices with its near fade and layer test, the pass and the draw. The
// peer is the loop a hand-written renderer would run: the same 21 vertices
// per halo written into a buffer of its own.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Renderers/HaloManager.h"

namespace
{
const int kHaloCount = 3000;

class HaloBenchProgram : public GpuProgram
{
public:
    void ApplyGpuProgram(const GpuProgramParameters&, const uint8_t*) override {}
};

// The recording device with programs, so the halo pass sets.
class HaloBenchDevice : public RecordingGfxDevice
{
public:
    HaloBenchDevice() { activeShaders = (1u << kShaderVertex) | (1u << kShaderFragment); }
    GpuProgram* CreateGpuProgram(const std::string&, CreateGpuProgramOutput&) override
    {
        return VANTU_NEW(HaloBenchProgram, kMemGfxDevice);
    }
    // A pass with programs still asks for its (empty) combiners; any handle
    // marks it supported, and none is ever read.
    TextureCombinersHandle* CreateTextureCombiners(int, const TextureCombinerDescription*,
                                                   const Shadrel::PropertySheet*, bool, bool) override
    {
        return reinterpret_cast<TextureCombinersHandle*>(&m_Combiners);
    }

private:
    int m_Combiners = 0;
};

struct HaloFixture
{
    HaloBenchDevice device;
    HaloManager* halos = nullptr;
    Camera* camera = nullptr;
};

// Made once and kept for the program (the keep flag guards the objects from
// unused-asset collection).
HaloFixture& GetFixture()
{
    static HaloFixture* s_Fixture = []
    {
        EnsureEngineClassesInitialized();
        // The recording device copies each draw's 1.5 MB of vertices into a
        // fresh block; left to glibc's thresholds, that block is mapped and
        // faulted in anew every round, which is not the draw's cost.
        mallopt(M_TRIM_THRESHOLD, 512 << 20);
        mallopt(M_MMAP_THRESHOLD, 64 << 20);
        HaloFixture* fixture = VANTU_NEW(HaloFixture, kMemDefault);
        SetGfxDevice(&fixture->device);
        GetShaderGlobalState().keywordWordCount = 2;
        Vantu::GameObject* eye = CreateGameObjectWithHideFlags("HaloEye", true, 61, "Transform", "Camera", nullptr);
        fixture->camera = static_cast<Camera*>(eye->GetComponentExactClassID(ClassID(Camera)));
        fixture->halos =
            static_cast<HaloManager*>(Object::Produce(ClassID(HaloManager), 0, kMemBaseObject, kCreateObjectDefault));
        fixture->halos->SetHideFlags(61);
        for (int i = 0; i < kHaloCount; ++i)
        {
            const float x = float(i % 60) - 30.0f, y = float(i / 60) - 25.0f;
            // Every tenth near enough to fade.
            const float z = i % 10 == 0 ? 1.5f : 40.0f + float(i % 7);
            fixture->halos->UpdateHalo(fixture->halos->AddHalo(), ColorRGBA32(200, 150, 100, 255), 1, Vector3f(x, y, z),
                                       1.0f);
        }
        GetHaloMaterial();
        SetGfxDevice(nullptr);
        return fixture;
    }();
    return *s_Fixture;
}

void HaloRender3000_Ours(benchmark::State& state)
{
    HaloFixture& fixture = GetFixture();
    SetGfxDevice(&fixture.device);
    RenderManager& manager = GetRenderManager();
    Camera* saved = manager.GetCurrentCamera();
    manager.SetCurrentCamera(fixture.camera);
    fixture.device.BeginFrame();
    fixture.halos->RenderCustom(HaloManager::kRenderQueue);
    // Every halo in front of the camera reaches the one draw.
    if (fixture.device.draws.size() != 1 ||
        fixture.device.draws[0].vertices.size() != size_t(kHaloCount) * 21 * sizeof(HaloVertex))
        state.SkipWithError("the halos were not drawn");
    fixture.device.draws.clear();
    fixture.device.calls.clear();
    for (auto _ : state)
    {
        fixture.halos->RenderCustom(HaloManager::kRenderQueue);
        benchmark::DoNotOptimize(fixture.device.draws.data());
        fixture.device.draws.clear();
        fixture.device.calls.clear();
    }
    fixture.device.EndFrame();
    manager.SetCurrentCamera(saved);
    SetGfxDevice(nullptr);
    state.SetItemsProcessed(int64_t(state.iterations()) * kHaloCount);
}
BENCHMARK(HaloRender3000_Ours)->Unit(benchmark::kMicrosecond);

void HaloRender3000_Peer(benchmark::State& state)
{
    HaloFixture& fixture = GetFixture();
    const std::vector<HaloEntry>& entries = fixture.halos->GetHalos();
    const Matrix4x4f m = fixture.camera->GetWorldToCameraMatrix();
    const uint32_t cullingMask = fixture.camera->GetCullingMask();
    std::vector<HaloVertex> buffer(size_t(kHaloCount) * 21);
    for (auto _ : state)
    {
        HaloVertex* out = buffer.data();
        for (const HaloEntry& e : entries)
        {
            const Vector3f& p = e.position;
            const float s = e.size;
            const float z = m.Get(2, 0) * p.x + m.Get(2, 1) * p.y + m.Get(2, 2) * p.z + m.Get(2, 3);
            if (z > -s || (e.layerMask & cullingMask) == 0)
                continue;
            const float x = m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 2) * p.z + m.Get(0, 3);
            const float y = m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 2) * p.z + m.Get(1, 3);
            ColorRGBA32 c = e.color;
            if (z > -2.0f * s)
            {
                float t = z * -255.0f / s - 255.0f + 0.5f;
                if (t < 0.0f)
                    t -= 0.99999994f;
                const uint32_t f = uint32_t(int(t) + 1);
                c = ColorRGBA32(uint8_t((c.r * f) >> 8), uint8_t((c.g * f) >> 8), uint8_t((c.b * f) >> 8),
                                uint8_t((c.a * f) >> 8));
            }
            const HaloVertex centre = {x, y, z + 0.333f * s, c, 0.5f, 0.5f};
            const HaloVertex rim[8] = {
                {x - s, y, z, c, 0.0f, 0.5f},     {x - s, y - s, z, c, 0.0f, 0.0f}, {x, y - s, z, c, 0.5f, 0.0f},
                {x + s, y - s, z, c, 1.0f, 0.0f}, {x + s, y, z, c, 1.0f, 0.5f},     {x + s, y + s, z, c, 1.0f, 1.0f},
                {x, y + s, z, c, 0.5f, 1.0f},     {x - s, y + s, z, c, 0.0f, 1.0f},
            };
            *out++ = centre;
            for (int k = 0; k < 9; ++k)
            {
                *out++ = centre;
                *out++ = rim[k % 8];
            }
            *out++ = centre;
            *out++ = centre;
        }
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kHaloCount);
}
BENCHMARK(HaloRender3000_Peer)->Unit(benchmark::kMicrosecond);
}  // namespace
