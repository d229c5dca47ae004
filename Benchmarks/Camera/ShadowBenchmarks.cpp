// Shadow hot paths against what a user would write instead: caster culling
// of a large scene for one directional light against a plain SSE loop over
// the same boxes and the same planes; and the sort of caster draws by their
// 64-bit keys against std::sort of the bare keys.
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
#include "Runtime/Camera/ShadowCulling.h"
#include "Runtime/Camera/Shadows.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Math/Quaternion.h"

namespace
{
// Measures two steps of shadow drawing on fixed random data: choosing the casters for one light,
// and sorting caster draws by key. For culling, a scene built once holds boxes, nodes and light
// planes; the engine's path runs a plane test and then a caster filter over the surviving indices,
// while the SSE loop does the plane test alone. For sorting, a second scene holds the same keys
// twice, as full entries and bare, and each iteration sorts a fresh copy. The class here is a stub
// renderer with no materials that draws nothing, there so that scene nodes have something to point
// to.
class BenchCaster final : public BaseRenderer
{
public:
    BenchCaster() : BaseRenderer(kRendererMesh) { SetCastShadows(1); }
    void Render(int, const ChannelAssigns&) override {}
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 0; }
    PPtr<Vantu::Material> GetMaterial(int) const override { return PPtr<Vantu::Material>(); }
    void UpdateTransformInfo() override {}
};

// 50,000 boxes around a camera at the origin looking down +z, a sun shining
// down at an angle, and the light's culling planes.
struct CasterScene
{
    std::vector<AABB> boxes;
    // Parallel to boxes: node i and box i describe the same caster.
    std::vector<SceneNode> nodes;
    BenchCaster caster;
    ShadowCullData data;
    SceneCullingParameters parameters;
    // Only the first planeCount entries are filled in.
    Plane planes[kMaxShadowCullPlanes];
    int planeCount = 0;

    CasterScene()
    {
        const size_t count = size_t(BenchmarkDataSize(50000));
        boxes.resize(count);
        nodes.resize(count);
        std::mt19937 random(5);
        // Boxes also lie behind the camera and far to its sides, so the planes have plenty to
        // reject.
        std::uniform_real_distribution<float> xy(-150.0f, 150.0f), z(-50.0f, 200.0f), size(0.2f, 3.0f);
        for (size_t i = 0; i < count; ++i)
        {
            boxes[i] =
                AABB{Vector3f(xy(random), xy(random), z(random)), Vector3f(size(random), size(random), size(random))};
            // All nodes share the one caster stored in this struct, so the scene must stay where
            // it was built. The accessor returns a reference for that reason among others.
            nodes[i].renderer = &caster;
        }
        Matrix4x4f clip;
        clip.SetPerspective(60.0f, 1.5f, 0.5f, 200.0f);
        Matrix4x4f flip;
        // The projection looks down negative z and this camera looks down positive z, so z is
        // negated first: a point at z = 10 reaches the projection at -10.
        flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
        Matrix4x4f worldToClip;
        MultiplyMatrices4x4(clip, flip, worldToClip);
        // Taken from the full projection with its far distance of 200. Only the far plane is
        // shortened afterwards, not this matrix.
        InvertMatrix4x4Full(worldToClip, data.clipToWorld);
        ExtractProjectionPlanes(worldToClip, data.shadowPlanes);
        // Far plane pulled in to a shadow distance of 60.
        data.shadowPlanes[kPlaneFrustumFar].d = 60.0f;
        data.eyePosition = Vector3f(0.0f, 0.0f, 0.0f);
        data.viewDirection = Vector3f(0.0f, 0.0f, 1.0f);
        Matrix4x4f sun;
        sun.SetTR(Vector3f(0.0f, 0.0f, 0.0f), EulerToQuaternion(Vector3f(0.9f, 0.4f, 0.0f)));
        // Fills planes and planeCount from the camera's planes and the sun's direction. The last
        // argument is the shadow distance as a fraction of the far distance, 0.3.
        SetupShadowCullPlanes(false, data.shadowPlanes, data.clipToWorld, data.eyePosition, 1, sun, planes, planeCount,
                              1.0f, 60.0f / 200.0f);
        // The SSE loop reads planes directly and the engine reads parameters, so both test the
        // same set.
        parameters.SetCullingPlanes(planes, planeCount);
    }
};

const CasterScene& GetCasterScene()
{
    static const CasterScene scene;
    return scene;
}

void ShadowCasterCulling_Ours(benchmark::State& state)
{
    const CasterScene& scene = GetCasterScene();
    std::vector<int32_t> indices(scene.boxes.size());
    CasterTestData test;
    test.shadowData = &scene.data;
    for (auto _ : state)
    {
        // Starts empty in every iteration, with room for all the boxes.
        IndexList list{indices.data(), 0, int32_t(indices.size())};
        CullBoxRangeByPlanes(scene.parameters, scene.boxes.data(), 0, int64_t(scene.boxes.size()), list);
        // Goes second because it works on the list of indices that the plane test has just filled.
        FilterCasters(test, scene.nodes.data(), scene.boxes.data(), list);
        benchmark::DoNotOptimize(list.size);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(scene.boxes.size()));
}
BENCHMARK(ShadowCasterCulling_Ours);

// The same boxes against the same planes, four planes a step, writing the
// kept indices.
void ShadowCasterCulling_Peer(benchmark::State& state)
{
    const CasterScene& scene = GetCasterScene();
    // Rounds up to whole groups of four: 10 planes make 3 groups.
    const int blocks = (scene.planeCount + 3) / 4;
    // _mm_load_ps needs addresses aligned to 16 bytes, and steps of four floats keep them so. The
    // arrays hold at most 12 planes.
    alignas(16) float a[12], b[12], c[12], d[12];
    for (int i = 0; i < 12; ++i)
    {
        // Spare lanes repeat the last plane, which can't change the answer. With 10 planes, lanes
        // 10 and 11 hold plane 9 again. At least one plane is needed for the index to be valid.
        const Plane& plane = scene.planes[std::min(i, scene.planeCount - 1)];
        a[i] = plane.normal.x;
        b[i] = plane.normal.y;
        c[i] = plane.normal.z;
        d[i] = plane.d;
    }
    std::vector<int32_t> indices(scene.boxes.size());
    // Negative zero has just the sign bit set, so andnot with it gives an absolute value.
    const __m128 signMask = _mm_set1_ps(-0.0f);
    for (auto _ : state)
    {
        int32_t kept = 0;
        for (size_t k = 0; k < scene.boxes.size(); ++k)
        {
            const AABB& box = scene.boxes[k];
            const __m128 cx = _mm_set1_ps(box.m_Center.x), cy = _mm_set1_ps(box.m_Center.y),
                         cz = _mm_set1_ps(box.m_Center.z);
            const __m128 ex = _mm_set1_ps(box.m_Extent.x), ey = _mm_set1_ps(box.m_Extent.y),
                         ez = _mm_set1_ps(box.m_Extent.z);
            bool inside = true;
            // Stops at the first group that rejects the box.
            for (int i = 0; i < blocks * 4 && inside; i += 4)
            {
                const __m128 pa = _mm_load_ps(a + i), pb = _mm_load_ps(b + i), pc = _mm_load_ps(c + i);
                const __m128 distance =
                    _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(pa, cx), _mm_mul_ps(pb, cy)), _mm_mul_ps(pc, cz)),
                               _mm_load_ps(d + i));
                // How far the box extends along each plane's normal, measured from its center.
                const __m128 reach = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_andnot_ps(signMask, pa), ex),
                                                           _mm_mul_ps(_mm_andnot_ps(signMask, pb), ey)),
                                                _mm_mul_ps(_mm_andnot_ps(signMask, pc), ez));
                // A box is rejected when even its nearest corner is behind some plane. With normal
                // (0, 0, -1) and d = 60, a box at z = 61 reaching 2 gives -1 + 2 = 1 and stays; at
                // z = 63 it gives -1 and goes. A box that just touches gives 0 and stays.
                inside = _mm_movemask_ps(_mm_cmplt_ps(_mm_add_ps(distance, reach), _mm_setzero_ps())) == 0;
            }
            if (inside)
                indices[size_t(kept++)] = int32_t(k);
        }
        benchmark::DoNotOptimize(kept);
        benchmark::DoNotOptimize(indices.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(scene.boxes.size()));
}
BENCHMARK(ShadowCasterCulling_Peer);

// 10,000 caster draws of 40 material states at random depths.
struct SortScene
{
    // Entry i and keys[i] carry the same key, so both sorts face the same order of values.
    std::vector<ShadowCasterSortEntry> entries;
    std::vector<uint64_t> keys;
    SortScene()
    {
        const size_t count = size_t(BenchmarkDataSize(10000));
        std::mt19937 random(9);
        std::uniform_real_distribution<float> depth(0.0f, 1.0f);
        for (size_t i = 0; i < count; ++i)
        {
            // Multiplying by an odd constant spreads the 40 small state numbers over 32 bits,
            // wrapping on overflow, and still keeps them distinct.
            const uint64_t key = CalculateShadowCasterSortKey(random() % 10 == 0, uint32_t(random() % 40) * 2654435761u,
                                                              0, depth(random), 1.0f);
            entries.push_back(ShadowCasterSortEntry{key, uint32_t(i), uint32_t(i)});
            keys.push_back(key);
        }
    }
};

const SortScene& GetSortScene()
{
    static const SortScene scene;
    return scene;
}

void ShadowCasterSort_Ours(benchmark::State& state)
{
    const SortScene& scene = GetSortScene();
    std::vector<ShadowCasterSortEntry> entries(scene.entries.size());
    for (auto _ : state)
    {
        // Copies into memory allocated before the loop, so the timing covers the copy and the sort
        // but no allocation.
        std::copy(scene.entries.begin(), scene.entries.end(), entries.begin());
        SortShadowCasterEntries(entries.data(), entries.size());
        benchmark::DoNotOptimize(entries.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(scene.entries.size()));
}
BENCHMARK(ShadowCasterSort_Ours);

// Sorts bare 8-byte keys with no indices attached, so it moves less data than the entry sort, and
// its result doesn't say which draw a key came from.
void ShadowCasterSort_Peer(benchmark::State& state)
{
    const SortScene& scene = GetSortScene();
    std::vector<uint64_t> keys(scene.keys.size());
    for (auto _ : state)
    {
        std::copy(scene.keys.begin(), scene.keys.end(), keys.begin());
        std::sort(keys.begin(), keys.end());
        benchmark::DoNotOptimize(keys.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(scene.keys.size()));
}
BENCHMARK(ShadowCasterSort_Peer);
}  // namespace
