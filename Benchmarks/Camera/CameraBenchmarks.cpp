// The per-frame hot paths of the cameras: boxes against prepared frustum
// plane blocks, against a plain SSE loop over the same boxes and planes; and
// world-to-screen conversion of many points on a camera whose matrices are
// clean, against a hand-written per-point conversion that keeps the same
// state and makes the same checks (and against the bare 4x4 multiply and
// divide with the matrix taken once, which checks nothing: a bound).
#include <benchmark/benchmark.h>
#include <xmmintrin.h>

#include <cmath>
#include <random>
#include <vector>

#include "Benchmarks/BenchmarkDataSize.h"
#include "Benchmarks/Camera/PlainScreenConversion.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Geometry/Intersection.h"

namespace
{
// Times box culling and point projection on random data drawn from fixed seeds, so the sides of a
// comparison work on the same input. The culling pair shares one scene of boxes and planes, built
// on first use. The conversion benchmarks build their own camera and points for a run, and the two
// with hand-written arithmetic first have their coordinate sum compared with the engine's; a
// mismatch ends the run with an error before timing starts. Results go through DoNotOptimize so
// that the compiler can't drop the loops.
const int kBoxCount = 10000;
const int kPointCount = 100000;

// Boxes scattered around a camera at the origin looking down -z, about half
// of them in view; the six planes of its view-projection.
struct CullingScene
{
    std::vector<AABB> boxes;
    Plane planes[6];

    CullingScene() : boxes(kBoxCount)
    {
        std::mt19937 random(13);
        std::uniform_real_distribution<float> place(-60.0f, 60.0f), size(0.1f, 3.0f);
        for (AABB& box : boxes)
        {
            // The shift puts z between -100 and 20, so centres with z above 0 lie behind the
            // camera.
            box.m_Center = Vector3f(place(random), place(random), place(random) - 40.0f);
            box.m_Extent = Vector3f(size(random), size(random), size(random));
        }
        Matrix4x4f projection;
        // With the camera at the origin and unrotated, the projection alone yields the planes in
        // world space.
        projection.SetPerspective(60.0f, 1.5f, 0.3f, 100.0f);
        ExtractProjectionPlanes(projection, planes);
    }
};

const CullingScene& GetCullingScene()
{
    static const CullingScene scene;
    return scene;
}

void IntersectAABBOptimizedPlanes_Ours(benchmark::State& state)
{
    const CullingScene& scene = GetCullingScene();
    // Six planes at four to a block need two blocks. They are prepared before the timed loop, as
    // the peer's arrays are.
    OptimizedPlaneBlock blocks[2];
    const int prepared = PrepareOptimizedPlanes(scene.planes, 6, blocks);
    for (auto _ : state)
    {
        int visible = 0;
        for (const AABB& box : scene.boxes)
            visible += IntersectAABBOptimizedPlanes(box, blocks, prepared) ? 1 : 0;
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBoxCount);
}
BENCHMARK(IntersectAABBOptimizedPlanes_Ours);

// What a user writes by hand: the planes' components in SSE registers, four
// planes a step, the box's centre and extent broadcast.
void IntersectAABBOptimizedPlanes_Peer(benchmark::State& state)
{
    const CullingScene& scene = GetCullingScene();
    // _mm_load_ps needs 16-byte aligned addresses; the alignment holds for both a and a + 4.
    alignas(16) float a[8], b[8], c[8], d[8];
    for (int i = 0; i < 8; ++i)
    {
        // Six planes leave two of the eight lanes over. Lanes 6 and 7 repeat plane 5, which can't
        // change the result, because a box that passes a plane once passes it again.
        const Plane& plane = scene.planes[i < 6 ? i : 5];
        a[i] = plane.normal.x;
        b[i] = plane.normal.y;
        c[i] = plane.normal.z;
        d[i] = plane.d;
    }
    // -0.0f has only its sign bit set, so andnot with this mask clears the sign and gives the
    // absolute value.
    const __m128 signMask = _mm_set1_ps(-0.0f);
    for (auto _ : state)
    {
        int visible = 0;
        for (const AABB& box : scene.boxes)
        {
            const __m128 cx = _mm_set1_ps(box.m_Center.x), cy = _mm_set1_ps(box.m_Center.y),
                         cz = _mm_set1_ps(box.m_Center.z);
            const __m128 ex = _mm_set1_ps(box.m_Extent.x), ey = _mm_set1_ps(box.m_Extent.y),
                         ez = _mm_set1_ps(box.m_Extent.z);
            bool inside = true;
            // A box rejected by the first four planes skips the second step.
            for (int i = 0; i < 8 && inside; i += 4)
            {
                const __m128 pa = _mm_load_ps(a + i), pb = _mm_load_ps(b + i), pc = _mm_load_ps(c + i);
                const __m128 distance =
                    _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(pa, cx), _mm_mul_ps(pb, cy)), _mm_mul_ps(pc, cz)),
                               _mm_load_ps(d + i));
                // How far the box extends along the plane normal, the sum of |normal| times
                // extent. With normal (0, 0, -1), d = -0.3, centre z = 1 and extent 2, the
                // distance is -1.3 and the reach 2; their sum, 0.7, isn't negative, so the box
                // still crosses the plane and is kept.
                const __m128 reach = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_andnot_ps(signMask, pa), ex),
                                                           _mm_mul_ps(_mm_andnot_ps(signMask, pb), ey)),
                                                _mm_mul_ps(_mm_andnot_ps(signMask, pc), ez));
                // One negative lane is enough to reject the box, as it then lies wholly behind
                // that plane. A sum of exactly 0 counts as inside.
                inside = _mm_movemask_ps(_mm_cmplt_ps(_mm_add_ps(distance, reach), _mm_setzero_ps())) == 0;
            }
            visible += inside ? 1 : 0;
        }
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBoxCount);
}
BENCHMARK(IntersectAABBOptimizedPlanes_Peer);

std::vector<Vector3f> MakePoints(size_t count)
{
    std::vector<Vector3f> points(count);
    std::mt19937 random(21);
    std::uniform_real_distribution<float> place(-50.0f, 50.0f);
    // z falls between -110 and -10, which keeps the points in front of a camera at the origin that
    // looks down -z.
    for (Vector3f& p : points)
        p = Vector3f(place(random), place(random), place(random) - 60.0f);
    return points;
}

// A camera that owns nothing else, with its matrices computed once.
struct ScreenCamera
{
    // Owned: the destructor destroys it. Hand this struct on by reference, because a copy would
    // destroy the same camera again.
    Camera* camera;
    ScreenCamera()
    {
        EnsureEngineClassesInitialized();
        // WorldToScreenPoint_Bound repeats 1280 and 720 as constants, so a change here must be
        // made there too.
        GetRenderManager().SetWindowRect(Rectf{0.0f, 0.0f, 1280.0f, 720.0f});
        camera = MakeLiveObject<Camera>();
        camera->SetNormalizedViewportRect(Rectf{0.0f, 0.0f, 1.0f, 1.0f});
        // The results are dropped; the two calls are made so that the matrices are already
        // computed when timing starts.
        camera->GetWorldToClipMatrix();
        camera->GetCameraToWorldMatrix();
    }
    ~ScreenCamera() { DestroySingleObject(camera); }
};

// The three sides sum the same coordinates; each checks its sum against the
// engine's before it is timed.
template <class Convert>
float SumScreenPoints(const std::vector<Vector3f>& points, Convert convert)
{
    float sum = 0.0f;
    for (const Vector3f& p : points)
        sum += convert(p);
    return sum;
}

bool SameSum(benchmark::State& state, float sum, float expected)
{
    // The tolerance is relative: an expected sum of 5,000,000 allows a difference of 500. A NaN
    // sum fails the comparison and so is reported as an error.
    if (std::fabs(sum - expected) <= 1e-4f * std::fabs(expected))
        return true;
    // This doesn't leave the benchmark by itself; the caller has to return when it gets false.
    state.SkipWithError("the conversion gave other points");
    return false;
}

float EngineSum(const ScreenCamera& eye, const std::vector<Vector3f>& points)
{
    return SumScreenPoints(points,
                           [&](const Vector3f& p)
                           {
                               const Vector3f s = eye.camera->WorldToScreenPoint(p);
                               return s.x + s.y + s.z;
                           });
}

void WorldToScreenPoint_Ours(benchmark::State& state)
{
    ScreenCamera eye;
    const std::vector<Vector3f> points = MakePoints(BenchmarkDataSize(kPointCount));
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (const Vector3f& p : points)
        {
            const Vector3f s = eye.camera->WorldToScreenPoint(p);
            sum += s.x + s.y + s.z;
        }
        benchmark::DoNotOptimize(sum);
    }
    // Counts the points really made, since BenchmarkDataSize decides the number.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(points.size()));
}
BENCHMARK(WorldToScreenPoint_Ours);

void WorldToScreenPoint_Peer(benchmark::State& state)
{
    ScreenCamera eye;
    const std::vector<Vector3f> points = MakePoints(BenchmarkDataSize(kPointCount));
    PlainScreenConversion conversion(*eye.camera);
    // Its owner may mark it stale at any time, as the engine's camera can be.
    benchmark::DoNotOptimize(conversion);
    const auto convert = [&](const Vector3f& p)
    {
        const Vector3f s = conversion.Convert(p);
        return s.x + s.y + s.z;
    };
    // Runs both conversions over all points once, outside the timed loop.
    if (!SameSum(state, SumScreenPoints(points, convert), EngineSum(eye, points)))
        return;
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (const Vector3f& p : points)
        {
            const Vector3f s = conversion.Convert(p);
            sum += s.x + s.y + s.z;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(points.size()));
}
BENCHMARK(WorldToScreenPoint_Peer);

void WorldToScreenPoint_Bound(benchmark::State& state)
{
    ScreenCamera eye;
    const std::vector<Vector3f> points = MakePoints(BenchmarkDataSize(kPointCount));
    // Elements are stored by column: 12 to 14 hold the translation and 8 to 10 the third axis.
    // That is why x below takes elements 0, 4, 8 and 12.
    const Matrix4x4f m = eye.camera->GetWorldToClipMatrix();
    const Matrix4x4f& cameraToWorld = eye.camera->GetCameraToWorldMatrix();
    const Vector3f position(cameraToWorld[12], cameraToWorld[13], cameraToWorld[14]);
    const Vector3f axis(cameraToWorld[8], cameraToWorld[9], cameraToWorld[10]);
    const float width = 1280.0f, height = 720.0f;
    const auto convert = [&](const Vector3f& p)
    {
        const float x = m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12];
        const float y = m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13];
        const float w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
        const float inverseW = 1.0f / w;
        // Maps -1..1 to pixels and adds the depth in front of the camera, which is the negated dot
        // product because the camera looks against its third axis. A point straight ahead at 10
        // units gives 640 + 360 + 10 = 1010.
        return (x * inverseW + 1.0f) * width * 0.5f + (y * inverseW + 1.0f) * height * 0.5f - Dot(p - position, axis);
    };
    if (!SameSum(state, SumScreenPoints(points, convert), EngineSum(eye, points)))
        return;
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (const Vector3f& p : points)
        {
            // The same arithmetic as in convert, written out. Only convert is checked against the
            // engine, so the two must be changed together.
            const float x = m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12];
            const float y = m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13];
            const float w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
            const float inverseW = 1.0f / w;
            sum +=
                (x * inverseW + 1.0f) * width * 0.5f + (y * inverseW + 1.0f) * height * 0.5f - Dot(p - position, axis);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(points.size()));
}
BENCHMARK(WorldToScreenPoint_Bound);
}  // namespace
