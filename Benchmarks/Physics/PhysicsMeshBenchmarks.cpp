// Collision meshes and the batch of segment casts: cooking a mesh into a
// kit triangle mesh against building the library's tree from the same
// arrays, and one batch of particle-sized segments against a single cast
// per segment over the same scene.
#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>

#include <memory>
#include <random>
#include <vector>

#include "Benchmarks/Physics/PhysicsBenchmarkManager.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Geometry/CollisionSegment.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/SphereCollider.h"
#include "Runtime/Startup/IRaycast.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
// A wavy 100 x 100 grid of quads: 20,000 triangles over 10,201 vertices.
struct GridArrays
{
    std::vector<Vector3f> positions;
    // Three indices per triangle; the highest vertex number is 10,200, so 16 bits are enough.
    std::vector<uint16_t> indices;
};

const GridArrays& Grid()
{
    static GridArrays grid;
    // Filled on the first call only. Later callers get the same arrays, and since nothing changes
    // them afterwards, pointers into them stay valid.
    if (grid.positions.empty())
    {
        // Counts quads, not vertices: the vertex loops run to n inclusive, giving 101 * 101.
        const int n = 100;
        for (int z = 0; z <= n; ++z)
            for (int x = 0; x <= n; ++x)
                grid.positions.push_back(
                    Vector3f((float)x, 0.3f * std::sin(0.4f * (float)x) * std::cos(0.3f * (float)z), (float)z));
        for (int z = 0; z < n; ++z)
            for (int x = 0; x < n; ++x)
            {
                // A row holds n + 1 = 101 vertices, so x = 1, z = 2 gives a = 203, b = 204, c =
                // 304, d = 305. The two triangles share the edge from b to c.
                const uint16_t a = (uint16_t)(z * (n + 1) + x), b = (uint16_t)(a + 1), c = (uint16_t)(a + n + 1),
                               d = (uint16_t)(c + 1);
                grid.indices.insert(grid.indices.end(), {a, c, b, b, c, d});
            }
    }
    return grid;
}

Mesh& GridMesh()
{
    // Made once and kept, so cooking is timed without the cost of filling the mesh.
    static Mesh* mesh = nullptr;
    if (mesh == nullptr)
    {
        // Sets up the engine and its physics manager before a live object is made.
        BenchmarkPhysicsManager();
        mesh = MakeLiveObject<Mesh>();
        const GridArrays& grid = Grid();
        mesh->SetVertices(grid.positions.data(), (uint32_t)grid.positions.size());
        mesh->SetIndices(grid.indices.data(), (uint32_t)grid.indices.size(), 0, kPrimitiveTriangles, kSetIndices16Bit);
    }
    return *mesh;
}

void CookMesh_Ours(benchmark::State& state)
{
    Mesh& mesh = GridMesh();
    PhysicsModule module;
    Matrix4x4f identity;
    // No scaling or turning, so the kit cooks the same shape the peer builds from the raw arrays.
    identity.SetIdentity();
    for (auto _ : state)
    {
        // Read-only: in the sanitized GCC build the read-write form of the
        // barrier handed a different pointer back, and the release below
        // then freed a wild address.
        void* const made = module.CreateCollisionMesh(&mesh, false, identity, 0);
        benchmark::DoNotOptimize(made);
        // Released inside the loop, so building and freeing are both timed; the peer's shape is
        // likewise destroyed at the end of each iteration.
        module.ReleaseTriangleMesh(made);
    }
}
BENCHMARK(CookMesh_Ours)->Unit(benchmark::kMillisecond);

// The tree the library builds from the mesh's own arrays, nothing checked or welded.
void CookMesh_Peer(benchmark::State& state)
{
    const GridArrays& grid = Grid();
    // The result is not needed. The call only brings the mesh and the physics manager into being
    // before the timing, whichever benchmark runs first.
    GridMesh();
    for (auto _ : state)
    {
        btIndexedMesh part;
        part.m_numTriangles = (int)(grid.indices.size() / 3);
        // Bullet reads the arrays in place and does not copy them, so they must outlive the shape.
        part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(grid.indices.data());
        // Three 16-bit indices per triangle, in line with PHY_SHORT below.
        part.m_triangleIndexStride = 6;
        part.m_numVertices = (int)grid.positions.size();
        part.m_vertexBase = reinterpret_cast<const unsigned char*>(grid.positions.data());
        part.m_vertexStride = sizeof(Vector3f);
        part.m_indexType = PHY_SHORT;
        part.m_vertexType = PHY_FLOAT;
        btTriangleIndexVertexArray array;
        // The index type is passed again because addIndexedMesh writes its own argument, by
        // default 32-bit integers, over the one in the part.
        array.addIndexedMesh(part, PHY_SHORT);
        // The flags ask for quantized bounds and for the tree to be built right here in the
        // constructor, which is the work being timed.
        btBvhTriangleMeshShape shape(&array, true, true);
        benchmark::DoNotOptimize(&shape);
    }
}
BENCHMARK(CookMesh_Peer)->Unit(benchmark::kMillisecond);

// Forty boxes and spheres in a room high above every other benchmark's
// scene, and 1,000 short segments through it as a particle step casts them.
struct SegmentScene
{
    std::vector<CollisionSegment> segments;
};

const SegmentScene& Segments()
{
    static SegmentScene scene;
    // Both segment benchmarks share this scene; the check keeps the second caller from adding the
    // obstacles again.
    if (scene.segments.empty())
    {
        BenchmarkPhysicsManager();
        const Vector3f room(0.0f, 1000.0f, 0.0f);
        for (int i = 0; i < 40; ++i)
        {
            Vantu::GameObject* object = CreateGameObject("Obstacle", "Transform", nullptr);
            // Eight columns by five rows at heights 0 to 2 above the room's origin. Obstacle 13 is
            // offset by (5 * 2.5 - 9, 1, 1 * 2.5 - 5) = (3.5, 1, -2.5).
            object->GetTransform()->SetPosition(
                room + Vector3f((float)(i % 8) * 2.5f - 9, (float)(i % 3), (float)(i / 8) * 2.5f - 5));
            std::string error;
            if (i % 2 == 0)
                static_cast<BoxCollider*>(AddComponentByName(*object, "BoxCollider", &error))
                    ->SetSize(Vector3f(1.2f, 1.2f, 1.2f));
            else
                static_cast<SphereCollider*>(AddComponentByName(*object, "SphereCollider", &error))->SetRadius(0.7f);
        }
        // The fixed seed makes repeated runs of the same build cast the same segments.
        std::mt19937 random(11);
        std::uniform_real_distribution<float> across(-10, 10), up(-1, 3), step(-0.4f, 0.4f);
        for (int i = 0; i < 1000; ++i)
        {
            const Vector3f start = room + Vector3f(across(random), up(random), across(random) * 0.6f);
            // The extra -0.2 tilts the steps downwards: the vertical part runs from -0.6 to 0.2.
            scene.segments.push_back({start, start + Vector3f(step(random), step(random) - 0.2f, step(random)), 0});
        }
    }
    return scene;
}

void BatchIntersect_Ours(benchmark::State& state)
{
    const SegmentScene& scene = Segments();
    IRaycast* raycast = GetRaycastInterface();
    // One hit slot per segment, allocated before the loop so that the allocation is not timed.
    std::vector<SegmentHit> hits(scene.segments.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(
            raycast->BatchIntersect(scene.segments.data(), scene.segments.size(), hits.data(), ~0u, false));
}
BENCHMARK(BatchIntersect_Ours)->Unit(benchmark::kMicrosecond);

void BatchIntersect_Peer(benchmark::State& state)
{
    const SegmentScene& scene = Segments();
    IRaycast* raycast = GetRaycastInterface();
    for (auto _ : state)
    {
        size_t found = 0;
        for (const CollisionSegment& segment : scene.segments)
        {
            const Vector3f delta = segment.end - segment.start;
            // Raycast takes a direction and a distance instead of two end points. The division
            // needs a segment of non-zero length, and this conversion is part of the measured
            // cost.
            const float length = Magnitude(delta);
            RaycastHit hit;
            found += raycast->Raycast(segment.start, delta / length, ~0u, hit, length) ? 1 : 0;
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BatchIntersect_Peer)->Unit(benchmark::kMicrosecond);
}  // namespace

#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/ScriptingTestSupport.h"

namespace
{
const int kScriptCasts = 1000;

// One box ahead of the origin, far from every other benchmark's scene.
void ScriptCastScene()
{
    static bool made = false;
    if (made)
        return;
    // The box stays in the shared physics scene for the rest of the program, so it must be added
    // only once however often the benchmarks call this.
    made = true;
    BenchmarkPhysicsManager();
    Vantu::GameObject* object = CreateGameObject("Target", "Transform", nullptr);
    object->GetTransform()->SetPosition(Vector3f(0, 0, 5));
    std::string error;
    AddComponentByName(*object, "BoxCollider", &error);
}

// Script code casting through the internal call, as a script's ray cast does.
void ScriptRaycast_Ours(benchmark::State& state)
{
    // Without a runtime there is nothing to measure, so the benchmark is reported as skipped and
    // returns before its loop.
    if (!StartSharedScriptingRuntime())
    {
        state.SkipWithError("the script runtime did not start");
        return;
    }
    ScriptCastScene();
    // Binds the fixture class's own declaration to the function the engine registered for its
    // Physics class, so the script reaches the same native code. This has to be done before the
    // method is invoked.
    RegisterInternalCall("Fixtures.PhysicsCalls::INTERNAL_CALL_Internal_Raycast",
                         FindInternalCall("VantuEngine.Physics::INTERNAL_CALL_Internal_Raycast"));
    ScriptingInvocation invocation(FixtureMethod("PhysicsCalls", "CastMany"));
    // Added once; the same argument list serves every Invoke in the loop.
    invocation.arguments.AddInt(kScriptCasts);
    for (auto _ : state)
    {
        ScriptingException* exception = nullptr;
        benchmark::DoNotOptimize(invocation.Invoke(&exception));
    }
}
BENCHMARK(ScriptRaycast_Ours)->Unit(benchmark::kMicrosecond);

// The native query the call wraps, as many times.
void ScriptRaycast_Peer(benchmark::State& state)
{
    ScriptCastScene();
    PhysicsManager& manager = BenchmarkPhysicsManager();
    for (auto _ : state)
    {
        int found = 0;
        for (int i = 0; i < kScriptCasts; ++i)
        {
            RaycastHit hit;
            // The ray runs along z from the origin towards the box centred at z = 5, well inside
            // the 100 range. Counting the hits keeps the casts from being optimised away.
            found += manager.Raycast(Vector3f(0, 0, 0), Vector3f(0, 0, 1), hit, ~0u, 100.0f) ? 1 : 0;
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(ScriptRaycast_Peer)->Unit(benchmark::kMicrosecond);
}  // namespace
