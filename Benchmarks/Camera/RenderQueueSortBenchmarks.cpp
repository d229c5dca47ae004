// Sorting a forward opaque pass list of 10,000 records: the engine's order
// against std::sort with a comparator written here from the same keys.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Camera/RenderObjectQueues.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
// Builds one shuffled list of passes over randomly filled objects, then times two ways of ordering
// it. The scene is made once and never changed; both benchmarks copy its pass list in every
// iteration and sort the copy, so the cost of the copy is in both figures. The passes refer to
// objects by index, so sorting moves the small pass records while the objects stay put. The
// comparator spells out the order key by key, and a later key matters only when the earlier ones
// tie.
const int kRecordCount = 10000;

struct SortScene
{
    std::vector<RenderObjectData> objects;
    std::vector<RenderPassData> passes;

    SortScene()
    {
        // Engine classes are set up before the first material or shader is made.
        EnsureEngineClassesInitialized();
        // A fixed seed gives the same scene in each run, so timings can be compared.
        std::mt19937 random(61);
        std::vector<Vantu::Material*> materials;
        std::vector<Shader*> shaders;
        for (int i = 0; i < 16; ++i)
        {
            materials.push_back(MakeLiveObject<Vantu::Material>());
            shaders.push_back(MakeLiveObject<Shader>());
        }
        std::uniform_real_distribution<float> distance(-2500.0f, -0.5f);
        for (int i = 0; i < kRecordCount; ++i)
        {
            RenderObjectData o{};
            o.material = materials[random() % 16];
            // Four of the sixteen shaders are used, so many objects tie on shader and go on to be
            // compared by material.
            o.shader = shaders[random() % 4];
            // About one object in eight goes to queue 2450, the rest to 2000.
            o.queue = int16_t(2000 + (random() % 8 == 0 ? 450 : 0));
            // The same for every object, so the comparator's first key always ties here.
            o.sortingKey = 0x80008000u;
            o.sortDistance = distance(random);
            o.lightmapIndices = random() % 2 != 0 ? 0xFFFFFFFFu : uint32_t(random() % 4);
            o.staticBatchKey = random() % 3 == 0 ? int32_t(random() % 5) : 0;
            o.materialIndex = uint16_t(random() % 2);
            objects.push_back(o);
            passes.push_back({i, kForwardFirstPassBit});
        }
        // The list was filled in index order, which is the final tie-break, so it is mixed to
        // avoid giving the sorts a partly ordered input.
        std::shuffle(passes.begin(), passes.end(), random);
    }
};

const SortScene& GetSortScene()
{
    static const SortScene scene;
    return scene;
}

// Keeps the sign and the upper seven exponent bits, so one value spans a factor of four: -0.5 and
// -1 give 0xBF, -2 gives 0xC0 and -10 gives 0xC1. For negative distances, ascending bytes put
// those nearer zero first.
uint32_t TopByte(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits >> 24;
}

void SortForwardOpaque_Ours(benchmark::State& state)
{
    const SortScene& scene = GetSortScene();
    std::vector<RenderPassData> passes;
    for (auto _ : state)
    {
        // The sort works in place, so each iteration starts again from the shuffled list. After
        // the first one the vector reuses its memory.
        passes = scene.passes;
        SortRenderPasses(passes.data(), passes.size(), scene.objects.data(), kSortForwardOpaque);
        benchmark::DoNotOptimize(passes.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRecordCount);
}
BENCHMARK(SortForwardOpaque_Ours);

void SortForwardOpaque_Peer(benchmark::State& state)
{
    const SortScene& scene = GetSortScene();
    const RenderObjectData* objects = scene.objects.data();
    std::vector<RenderPassData> passes;
    for (auto _ : state)
    {
        passes = scene.passes;
        std::sort(passes.begin(), passes.end(),
                  [objects](const RenderPassData& pa, const RenderPassData& pb)
                  {
                      const RenderObjectData& a = objects[pa.objectIndex];
                      const RenderObjectData& b = objects[pb.objectIndex];
                      if (a.sortingKey != b.sortingKey)
                          return a.sortingKey < b.sortingKey;
                      if (a.queue != b.queue)
                          return a.queue < b.queue;
                      const uint32_t firstA = pa.passWord & kForwardFirstPassBit,
                                     firstB = pb.passWord & kForwardFirstPassBit;
                      if (firstA != firstB)
                          return firstA > firstB;
                      // Distance is compared coarsely before the state keys, so objects in the
                      // same band can still be grouped by lightmap, batch, shader and material.
                      // The exact distance comes later.
                      if (TopByte(a.sortDistance) != TopByte(b.sortDistance))
                          return TopByte(a.sortDistance) < TopByte(b.sortDistance);
                      if (a.lightmapIndices != b.lightmapIndices)
                          return a.lightmapIndices < b.lightmapIndices;
                      if (a.staticBatchKey != b.staticBatchKey)
                          return a.staticBatchKey > b.staticBatchKey;
                      // Ordering by instance ID rather than by address keeps the result
                      // independent of where the objects were allocated.
                      if (a.shader != b.shader)
                          return reinterpret_cast<const Object*>(a.shader)->GetInstanceID() <
                                 reinterpret_cast<const Object*>(b.shader)->GetInstanceID();
                      if (a.material != b.material)
                          return reinterpret_cast<const Object*>(a.material)->GetInstanceID() <
                                 reinterpret_cast<const Object*>(b.material)->GetInstanceID();
                      if ((pa.passWord & 0xFF) != (pb.passWord & 0xFF))
                          return (pa.passWord & 0xFF) < (pb.passWord & 0xFF);
                      if (a.sortDistance != b.sortDistance)
                          return a.sortDistance > b.sortDistance;
                      if (a.distanceSortOrder != b.distanceSortOrder)
                          return int16_t(a.distanceSortOrder) > int16_t(b.distanceSortOrder);
                      // Object indices are unique in this scene, so no two passes compare equal
                      // and std::sort's lack of stability can't change the result.
                      return pa.objectIndex < pb.objectIndex;
                  });
        benchmark::DoNotOptimize(passes.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRecordCount);
}
BENCHMARK(SortForwardOpaque_Peer);
}  // namespace
