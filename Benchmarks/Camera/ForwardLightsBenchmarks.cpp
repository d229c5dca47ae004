// One forward light split per object for 1,000 objects with 12 lights each,
// against the plain importance partial sort and copy of the same entries.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Camera/ActiveLights.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/ForwardLights.h"
#include "Runtime/Camera/Light.h"

namespace
{
// Both benchmarks read one scene, built once: a flat entry list in which every object owns 12
// consecutive entries, so object 3 reads entries 36 to 47. The first benchmark passes each
// object's slice, with its node and the active lights, to BuildForwardLightsBlock, which appends
// to one shared buffer. The second copies each slice aside, puts its most important entries first
// and stores pointers to their lights. The scene is handed out as const, so neither side can
// change the other's input.
const int kObjectCount = 1000;
const int kLightsPerObject = 12;
const int kActiveLightCount = 32;
// Must not exceed kLightsPerObject: the peer uses it as the middle of a partial sort over an array
// of that size.
const int kKeptLights = 9;

class BenchRenderer final : public BaseRenderer
{
public:
    BenchRenderer() : BaseRenderer(kRendererMesh) {}
    void Render(int, const ChannelAssigns&) override {}
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 0; }
    PPtr<Vantu::Material> GetMaterial(int) const override { return PPtr<Vantu::Material>(); }
    void UpdateTransformInfo() override {}
};

struct LightScene
{
    ActiveLights active;
    std::vector<Light*> lights;
    // All 1,000 nodes point at this one member, so a copied or moved scene would leave them
    // pointing into the old one.
    BenchRenderer renderer;
    std::vector<VisibleNode> nodes;
    std::vector<LightEntry> entries;

    LightScene()
    {
        EnsureEngineClassesInitialized();
        // The fixed seed repeats the same sequence on each run. Adding or reordering a draw
        // changes every value drawn after it.
        std::mt19937 random(63);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (int i = 0; i < kActiveLightCount; ++i)
        {
            Light* light = MakeLiveObject<Light>();
            light->SetType(i < 2 ? kLightDirectional : kLightPoint);
            light->SetRange(10.0f + 10.0f * unit(random));
            light->SetColor(ColorRGBAf(unit(random), unit(random), unit(random), 1.0f));
            lights.push_back(light);
            ActiveLight record;
            record.light = light;
            record.lightType = light->GetType();
            record.cullingMask = 0xFFFFFFFFu;
            active.lights.push_back(record);
        }
        active.hasMainLight = true;
        for (int i = 0; i < kObjectCount; ++i)
        {
            VisibleNode node;
            node.renderer = &renderer;
            node.transformInfo.worldAABB = AABB{Vector3f(unit(random) * 50, 0, unit(random) * 50), Vector3f(1, 1, 1)};
            nodes.push_back(node);
            std::vector<LightEntry> own;
            // Light 0 leads each slice. Its importance of 100 beats the others, which lie between
            // 0 and 1, so the sort below starts at the second entry and the whole slice still
            // descends.
            own.push_back(LightEntry{0, 100.0f});
            for (int j = 1; j < kLightsPerObject; ++j)
                own.push_back(LightEntry{int32_t(1 + random() % (kActiveLightCount - 1)), unit(random)});
            std::sort(own.begin() + 1, own.end(),
                      [](const LightEntry& a, const LightEntry& b) { return a.importance > b.importance; });
            entries.insert(entries.end(), own.begin(), own.end());
        }
    }
};

const LightScene& GetLightScene()
{
    static const LightScene scene;
    return scene;
}

void BuildForwardLightsBlock_Ours(benchmark::State& state)
{
    const LightScene& scene = GetLightScene();
    ForwardLightsParams params;
    params.pixelLightLimit = 4;
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    // Reserved before the clock runs: one block header and 13 pointers for each object.
    buffer.reserve(kObjectCount * (sizeof(ForwardLightsBlock) + sizeof(void*) * (kLightsPerObject + 1)));
    for (auto _ : state)
    {
        buffer.clear();
        for (int i = 0; i < kObjectCount; ++i)
            BuildForwardLightsBlock(buffer, scene.entries.data() + i * kLightsPerObject, kLightsPerObject, scene.active,
                                    scene.nodes[size_t(i)], params);
        benchmark::DoNotOptimize(buffer.data());
    }
}
BENCHMARK(BuildForwardLightsBlock_Ours);

void BuildForwardLightsBlock_Peer(benchmark::State& state)
{
    const LightScene& scene = GetLightScene();
    std::vector<const ActiveLight*> output;
    // Room for all 9,000 pointers, and clear() keeps it, so no push_back reallocates while timed.
    output.reserve(size_t(kObjectCount) * kKeptLights);
    LightEntry scratch[kLightsPerObject];
    for (auto _ : state)
    {
        output.clear();
        for (int i = 0; i < kObjectCount; ++i)
        {
            // partial_sort reorders in place, so it works on a copy and leaves the shared entries
            // alone.
            std::copy_n(scene.entries.data() + i * kLightsPerObject, kLightsPerObject, scratch);
            std::partial_sort(scratch, scratch + kKeptLights, scratch + kLightsPerObject,
                              [](const LightEntry& a, const LightEntry& b) { return a.importance > b.importance; });
            for (int j = 0; j < kKeptLights; ++j)
                output.push_back(&scene.active.lights[size_t(scratch[j].activeLightIndex)]);
        }
        benchmark::DoNotOptimize(output.data());
    }
}
BENCHMARK(BuildForwardLightsBlock_Peer);
}  // namespace
