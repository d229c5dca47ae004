// A renderer's GI entry found by its instance id in a scene's mapping of
// 10,000 renderers, against a binary search over a sorted vector of the same
// (id, index) pairs; and the per-camera lighting set-up: the ambient values
// and a fog switch off and on, as the deferred loops do around forward
// objects.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "Benchmarks/GfxDevice/GlesBenchmarkContext.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Lighting/GISceneMapping.h"
#include "Runtime/Lighting/RenderSettings.h"

namespace
{
// Also the size of the one system in the mapping and the range of the indices in the sorted pairs,
// so the three agree as long as they all use this constant.
const int kRenderers = 10000;
const int kLookups = 100000;

struct MappingData
{
    // The mapping and the sorted vector are built from the same ids, so one query list serves both
    // benchmarks.
    GISceneMapping mapping;
    std::vector<std::pair<int32_t, int32_t>> sorted;
    std::vector<int32_t> queries;
};

// Ids spread over a wide range, in no order; the queries hit and miss.
MappingData MakeMappingData()
{
    MappingData made;
    MappingData* data = &made;
    {
        std::mt19937 random(1234);
        std::vector<GIRendererInformation> renderers(kRenderers);
        std::vector<GISystemInformation> systems(1);
        systems[0].rendererSize = kRenderers;
        std::vector<GISystemAtlasInformation> atlases(1);
        std::vector<int32_t> ids;
        for (int i = 0; i < kRenderers; ++i)
        {
            // Gives even ids from 2 to 4,000,000: a draw of 0 becomes 2 and a draw of 1,999,999
            // becomes 4,000,000. Zero cannot occur, but the same id can be drawn twice.
            const int32_t id = int32_t(random() % 2000000) * 2 + 2;
            renderers[size_t(i)].renderer = PPtr<Object>(id);
            ids.push_back(id);
        }
        data->mapping.Assign(renderers, systems, atlases, {});
        for (int i = 0; i < kRenderers; ++i)
            data->sorted.emplace_back(ids[size_t(i)], i);
        // Stability matters for repeated ids: their pairs stay in index order, so lower_bound
        // lands on the lowest index.
        std::stable_sort(data->sorted.begin(), data->sorted.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        // Three queries in four repeat an id that is present. The fourth is drawn from 1 to
        // 4,000,000; an odd value there is a certain miss because the stored ids are even, while
        // an even one may hit by chance.
        for (int i = 0; i < kLookups; ++i)
            data->queries.push_back(i % 4 == 3 ? int32_t(random() % 4000000) + 1 : ids[random() % ids.size()]);
    }
    return made;
}

const MappingData& GetMappingData()
{
    // Built on the first call, which both lookups make before their timed loop, so the set-up is
    // not measured.
    static const MappingData s_Data = MakeMappingData();
    return s_Data;
}

void RendererLookup_Ours(benchmark::State& state)
{
    const MappingData& data = GetMappingData();
    for (auto _ : state)
    {
        uintptr_t sum = 0;
        // Summing the returned pointers gives the lookups a result that DoNotOptimize can keep
        // alive; the sum itself has no meaning and may wrap.
        for (int32_t id : data.queries)
            sum += reinterpret_cast<uintptr_t>(data.mapping.GetRendererInformation(id));
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLookups);
}
BENCHMARK(RendererLookup_Ours);

void RendererLookup_Peer(benchmark::State& state)
{
    const MappingData& data = GetMappingData();
    const GIRendererInformation* entries = data.mapping.GetRenderers().data();
    for (auto _ : state)
    {
        uintptr_t sum = 0;
        for (int32_t id : data.queries)
        {
            auto it =
                std::lower_bound(data.sorted.begin(), data.sorted.end(), id,
                                 [](const std::pair<int32_t, int32_t>& pair, int32_t key) { return pair.first < key; });
            // lower_bound gives the first id not below the key, so a miss shows as the end or as a
            // different id. The index counts positions in the vector given to Assign, so this
            // pointer is right only while GetRenderers keeps that order.
            const GIRendererInformation* found =
                it != data.sorted.end() && it->first == id ? entries + it->second : nullptr;
            sum += reinterpret_cast<uintptr_t>(found);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLookups);
}
BENCHMARK(RendererLookup_Peer);

// The budget: about 2 us per camera.
void CameraLightingSetup(benchmark::State& state)
{
    // Kept between calls, since the library may run this function several times while it settles
    // the iteration count.
    static GfxDevice* s_Device = nullptr;
    if (s_Device == nullptr && MakeGlesContext())
        s_Device = CreateGfxDeviceGLES30();
    if (s_Device == nullptr)
    {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    EnsureEngineClassesInitialized();
    GfxDevice* saved = GetGfxDevice();
    SetGfxDevice(s_Device);
    RenderSettings* settings = MakeLiveObject<RenderSettings>();
    settings->Reset();
    // Fog starts on and is on again after each pass, so both switches in the loop are real
    // changes.
    settings->SetUseFog(true);
    for (auto _ : state)
    {
        settings->SetupAmbient();
        settings->SetUseFog(false);
        settings->SetUseFog(true);
    }
    settings->SetUseFog(false);
    // The settings are destroyed while the benchmark's device is still current; the previous
    // device comes back last.
    DestroySingleObject(settings);
    SetGfxDevice(saved);
}
BENCHMARK(CameraLightingSetup);
}  // namespace
