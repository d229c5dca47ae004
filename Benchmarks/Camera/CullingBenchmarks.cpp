// Scene culling of 50,000 nodes with layers and layer distances, against a
// plain loop doing the layer test and the SSE plane test into an index list;
// the same cull on four workers against our own cull without workers; and
// the per-renderer light lists of 5,000 visible nodes and 32 point lights
// against a plain sphere-box test and std::sort by importance.
#include <benchmark/benchmark.h>
#include <xmmintrin.h>

#include <algorithm>
#include <random>
#include <vector>

#include "Benchmarks/BenchmarkDataSize.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Jobs/JobScheduler.h"

namespace
{
// Measures scene culling and per-object light selection on two fixed random scenes, each built on
// first use and then shared by the benchmarks that need it. The engine's side runs under a job
// scheduler that lives only for that benchmark run, while the hand-written peers are plain loops
// on the calling thread. The four-worker pair runs one and the same cull function and differs only
// in the worker count. Scene nodes point at stub renderers that draw nothing and have no
// materials, so the time goes into selection alone.
class BenchmarkRenderer final : public BaseRenderer
{
public:
    BenchmarkRenderer() : BaseRenderer(kRendererMesh) {}
    void Render(int, const ChannelAssigns&) override {}
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 0; }
    PPtr<Vantu::Material> GetMaterial(int) const override { return PPtr<Vantu::Material>(); }
    void UpdateTransformInfo() override {}
};

// Nodes scattered around a camera at the origin looking down +z, about a
// third of them in view; layer 31 masked off, every third layer with a
// spherical cull distance.
struct CullingBenchmarkScene
{
    // Parallel to bounds: index i names the same object in both. The nodes also point at the
    // renderer member below, so the scene must stay where it was built.
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    BenchmarkRenderer renderer;
    Plane planes[6];
    // One limit per layer; 0 means the layer has no distance limit.
    float distances[32];
    uint32_t mask = ~(1u << 31);

    explicit CullingBenchmarkScene(size_t count) : nodes(count), bounds(count)
    {
        std::mt19937 random(21);
        std::uniform_real_distribution<float> place(-100.0f, 100.0f), size(0.1f, 3.0f);
        for (size_t i = 0; i < count; ++i)
        {
            nodes[i].renderer = &renderer;
            nodes[i].layer = random() % 32;
            // The shift puts z between -40 and 160, so centres with negative z lie behind the
            // camera.
            bounds[i].m_Center = Vector3f(place(random), place(random), place(random) + 60.0f);
            bounds[i].m_Extent = Vector3f(size(random), size(random), size(random));
        }
        Matrix4x4f projection;
        projection.SetIdentity();
        projection.Get(2, 2) = 1.002f;
        projection.Get(2, 3) = -0.6f;
        // Makes w equal to z, which gives a view down +z with 90 degrees between the side planes:
        // a point at (10, 0, 20) is inside because 10 is less than 20. With depth running from -w
        // to w, the third row puts the near plane at about 0.3 and the far plane at 300.
        projection.Get(3, 2) = 1.0f;
        projection.Get(3, 3) = 0.0f;
        ExtractProjectionPlanes(projection, planes);
        for (int layer = 0; layer < 32; ++layer)
            distances[layer] = layer % 3 == 0 ? 80.0f : 0.0f;
    }

    void Fill(SceneCullingParameters& parameters) const
    {
        parameters.SetCullingPlanes(planes, 6);
        parameters.cullingMask = mask;
        parameters.layerCullMode = kLayerCullSpherical;
        std::copy(distances, distances + 32, parameters.layerCullDistances);
    }
};

const CullingBenchmarkScene& GetCullingBenchmarkScene()
{
    static const CullingBenchmarkScene scene(BenchmarkDataSize(50000));
    return scene;
}

// The scheduler of one benchmark run; none is left behind.
class BenchmarkWorkers
{
public:
    // The scheduler takes a processor count one above the number of workers: 4 workers ask for 5,
    // and 0 ask for 1.
    explicit BenchmarkWorkers(int workers) { CreateJobSchedulerForProcessorCount(workers + 1); }
    ~BenchmarkWorkers() { DestroyJobScheduler(); }
};

void RunOurCull(benchmark::State& state, int workers)
{
    const CullingBenchmarkScene& scene = GetCullingBenchmarkScene();
    BenchmarkWorkers scheduler(workers);
    RendererList lists[kRendererListCount];
    // Only this list is filled. It refers to the scene's own arrays, which outlive the run because
    // the scene is static.
    lists[kDynamicRenderers] = {scene.bounds.data(), scene.nodes.data(), scene.nodes.size()};
    for (auto _ : state)
    {
        // Results start fresh in each round, so setting the parameters and preparing the output
        // are timed along with the cull. CullScene takes only the results, so the lists have to
        // reach it through PrepareCullingOutput first.
        CullResults results;
        scene.Fill(results.parameters);
        PrepareCullingOutput(results, lists);
        CullScene(results);
        benchmark::DoNotOptimize(results.visibleNodes.size());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(scene.nodes.size()));
}

void CullScene_Ours(benchmark::State& state)
{
    RunOurCull(state, 0);
}
BENCHMARK(CullScene_Ours);

void CullScene_Peer(benchmark::State& state)
{
    const CullingBenchmarkScene& scene = GetCullingBenchmarkScene();
    OptimizedPlaneBlock blocks[2];
    const int prepared = PrepareOptimizedPlanes(scene.planes, 6, blocks);
    // Sized for the case that all nodes are visible, so the timed loop never grows it.
    std::vector<int32_t> visible(scene.nodes.size());
    for (auto _ : state)
    {
        int32_t count = 0;
        for (size_t i = 0; i < scene.nodes.size(); ++i)
        {
            const SceneNode& node = scene.nodes[i];
            // The cheapest test comes first: a node on layer 31 is dropped before its box is
            // loaded.
            if ((scene.mask & (1u << node.layer)) == 0)
                continue;
            const AABB& box = scene.bounds[i];
            const __m128 cx = _mm_set1_ps(box.m_Center.x), cy = _mm_set1_ps(box.m_Center.y);
            const __m128 cz = _mm_set1_ps(box.m_Center.z), ex = _mm_set1_ps(box.m_Extent.x);
            const __m128 ey = _mm_set1_ps(box.m_Extent.y), ez = _mm_set1_ps(box.m_Extent.z);
            const __m128 sign = _mm_set1_ps(-0.0f);
            bool inside = true;
            // The prepared count is in planes, and a block holds four of them.
            for (int b = 0; b < prepared / 4 && inside; ++b)
            {
                const __m128 a = _mm_load_ps(blocks[b].a), bb = _mm_load_ps(blocks[b].b), c = _mm_load_ps(blocks[b].c);
                const __m128 d =
                    _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(a, cx), _mm_mul_ps(bb, cy)), _mm_mul_ps(c, cz)),
                               _mm_load_ps(blocks[b].d));
                const __m128 reach = _mm_add_ps(
                    _mm_add_ps(_mm_mul_ps(_mm_andnot_ps(sign, a), ex), _mm_mul_ps(_mm_andnot_ps(sign, bb), ey)),
                    _mm_mul_ps(_mm_andnot_ps(sign, c), ez));
                // The box is out as soon as one plane has even its nearest corner behind it;
                // touching a plane counts as inside.
                inside = _mm_movemask_ps(_mm_cmplt_ps(_mm_add_ps(d, reach), _mm_setzero_ps())) == 0;
            }
            const float distance = scene.distances[node.layer];
            // The limit is measured from the origin, where the camera stands, to the box's centre,
            // and compared squared to avoid a root. On layer 3 a centre at (0, 0, 90) gives 8100
            // against 6400 and is dropped; on layer 1 it is kept.
            if (inside && (distance == 0.0f || SqrMagnitude(box.m_Center) <= distance * distance))
                visible[size_t(count++)] = int32_t(i);
        }
        benchmark::DoNotOptimize(count);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(scene.nodes.size()));
}
BENCHMARK(CullScene_Peer);

void CullSceneFourWorkers_Ours(benchmark::State& state)
{
    RunOurCull(state, 4);
}
// Wall time is needed here, since the CPU time of the calling thread leaves out what the workers
// do. The peer is registered the same way so that the two figures compare.
BENCHMARK(CullSceneFourWorkers_Ours)->UseRealTime();

// Our own cull without workers: four must take at most half its time.
void CullSceneFourWorkers_Peer(benchmark::State& state)
{
    RunOurCull(state, 0);
}
BENCHMARK(CullSceneFourWorkers_Peer)->UseRealTime();

// 5,000 visible boxes on a grid and 32 point lights among them.
struct LightBenchmarkScene
{
    // One per node, and the nodes keep pointers into this vector, so it must not grow after
    // construction.
    std::vector<BenchmarkRenderer> renderers;
    dynamic_array<VisibleNode> nodes;
    std::vector<Vector4f> spheres;
    ActiveLights active;

    explicit LightBenchmarkScene(size_t count) : renderers(count), nodes(kMemTempAlloc)
    {
        std::mt19937 random(5);
        std::uniform_real_distribution<float> place(-50.0f, 50.0f), radius(5.0f, 20.0f);
        for (size_t i = 0; i < count; ++i)
        {
            VisibleNode& node = nodes.push_back(VisibleNode());
            node.renderer = &renderers[i];
            node.transformInfo.worldMatrix.SetIdentity();
            node.transformInfo.localAABB =
                AABB{Vector3f(place(random), place(random), place(random)), Vector3f(0.5f, 0.5f, 0.5f)};
            // The world matrix is the identity, so the local box is the world box as well.
            node.transformInfo.worldAABB = node.transformInfo.localAABB;
        }
        for (int l = 0; l < 32; ++l)
        {
            // The reference is used only until the next push_back, which may move the array.
            ActiveLight& light = active.lights.push_back(ActiveLight());
            light.lightType = 2;
            // Lets all layers through. The peer has no mask test, so a narrower mask would make
            // the two sides pick different lights.
            light.cullingMask = 0xFFFFFFFFu;
            light.position = Vector3f(place(random), place(random), place(random));
            light.range = radius(random);
            // Cycles through seven values from 0.5 to 6.5, so brightness as well as distance
            // decides the order.
            light.luminance = 0.5f + float(l % 7);
            light.bounds = AABB{light.position, Vector3f(light.range, light.range, light.range)};
            // Kept at the same index as the light, because the peer tests spheres[l] and then
            // reads lights[l].
            spheres.push_back(Vector4f(light.position.x, light.position.y, light.position.z, light.range));
        }
        active.counts[kOnScreenPointLights] = 32;
    }
};

LightBenchmarkScene& GetLightBenchmarkScene()
{
    static LightBenchmarkScene scene(BenchmarkDataSize(5000));
    return scene;
}

void PerObjectLights_Ours(benchmark::State& state)
{
    LightBenchmarkScene& scene = GetLightBenchmarkScene();
    BenchmarkWorkers scheduler(0);
    dynamic_array<LightEntry> entries(kMemTempAlloc);
    dynamic_array<uint32_t> offsets(kMemTempAlloc);
    for (auto _ : state)
    {
        JobFence fence;
        CullPerObjectLights(fence, 1, false, false, scene.nodes, scene.active, entries, offsets);
        // The jobs must have finished before the entries are read.
        SyncJobFence(fence);
        benchmark::DoNotOptimize(entries.size());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(scene.nodes.size()));
}
BENCHMARK(PerObjectLights_Ours);

void PerObjectLights_Peer(benchmark::State& state)
{
    LightBenchmarkScene& scene = GetLightBenchmarkScene();
    std::vector<LightEntry> entries;
    // Node i owns the entries from offsets[i] up to offsets[i + 1], hence one element more than
    // there are nodes. Three lights on the first node and none on the second give 0, 3, 3.
    std::vector<uint32_t> offsets(scene.nodes.size() + 1);
    for (auto _ : state)
    {
        // Keeps the capacity, so later rounds don't allocate again.
        entries.clear();
        for (size_t i = 0; i < scene.nodes.size(); ++i)
        {
            offsets[i] = uint32_t(entries.size());
            const AABB& box = scene.nodes[i].transformInfo.worldAABB;
            for (size_t l = 0; l < scene.spheres.size(); ++l)
            {
                const Vector4f& s = scene.spheres[l];
                const Vector3f centre(s.x, s.y, s.z);
                if (!IntersectAABBSphere(box, centre, s.w))
                    continue;
                const float squared = SqrMagnitude(centre - box.m_Center);
                // Full luminance at the box's centre, falling to 1/26 of it at the light's range:
                // luminance 6.5 with range 10 at distance 10 gives 6.5 / 26 = 0.25. The range is
                // at least 5, so the division is defined.
                const float importance = scene.active.lights[l].luminance / (1.0f + 25.0f * squared / (s.w * s.w));
                entries.push_back(LightEntry{int32_t(l), importance});
            }
            // Sorts only the entries added for this node, brightest first; for a node without
            // lights the range is empty.
            std::sort(entries.begin() + offsets[i], entries.end(),
                      [](const LightEntry& a, const LightEntry& b) { return a.importance > b.importance; });
        }
        // Closes the last node's range.
        offsets.back() = uint32_t(entries.size());
        benchmark::DoNotOptimize(entries.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(scene.nodes.size()));
}
BENCHMARK(PerObjectLights_Peer);
}  // namespace
