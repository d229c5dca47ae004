// The renderer scene's refresh of 10,000 moved mesh renderers (each marked
// dirty, then the dirty-bounds pass through the renderers' transform
// update) against a plain glm loop computing the same world boxes from the
// matrices the objects' transforms hold, and against the same loop over a
// packed copy of those matrices (a bound: it reads no object); and 10,000
// one-frame mesh requests made from their pool and released by one clear,
// against the same requests made with new and freed with delete.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <vector>

#include "Benchmarks/BenchmarkDataSize.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Renderers/MeshRenderer.h"

namespace
{
// Mesh renderers spread over a grid, each turned and scaled, in the scene.
struct MovedRenderers
{
    // The three arrays run in parallel: entry i of each belongs to the same object.
    std::vector<MeshRenderer*> renderers;
    std::vector<Transform*> transforms;
    std::vector<glm::mat4> matrices;
    Mesh* mesh = nullptr;

    MovedRenderers()
    {
        EnsureEngineClassesInitialized();
        mesh = MakeLiveObject<Mesh>();
        // The two glm loops repeat this center and extent as constants, so a change here has to be
        // made there too.
        mesh->SetBounds(AABB{Vector3f(0.5f, 1.0f, 0.0f), Vector3f(1.0f, 2.0f, 0.5f)});
        const size_t count = BenchmarkDataSize(10000);
        for (size_t i = 0; i < count; ++i)
        {
            Vantu::GameObject* object = CreateGameObject("Moved", "Transform", "MeshRenderer", nullptr);
            Transform* transform = object->GetTransform();
            // Rows of 100 along x: object 250 stands at (50, 2, 3).
            transform->SetPosition(Vector3f(float(i % 100), float(i / 100), 3.0f));
            transform->SetLocalScale(Vector3f(1.0f, 2.0f, 0.5f));
            // The sine and cosine of 22.5 degrees, which is a turn of 45 degrees about y. It mixes
            // x and z, so a world box can't be found by scaling alone.
            transform->SetLocalRotation(Quaternionf(0.0f, 0.38268343f, 0.0f, 0.92387953f));
            MeshRenderer* renderer =
                static_cast<MeshRenderer*>(object->GetComponentExactClassID(ClassID(MeshRenderer)));
            renderer->SetSharedMesh(mesh);
            renderers.push_back(renderer);
            transforms.push_back(transform);
            // Read after position, scale and rotation are set, since the copy kept for the packed
            // loop doesn't follow later changes.
            Matrix4x4f world;
            transform->GetLocalToWorldMatrixAndKind(world);
            matrices.push_back(glm::make_mat4(world.GetPtr()));
        }
        // Runs once, after the last renderer has its mesh, and so stays outside the timed loops.
        Renderer::ProcessPendingRenderers();
    }
};

MovedRenderers& GetMovedRenderers()
{
    // Allocated and never deleted, so no destructor runs for it at exit, when engine state it
    // refers to may already be gone.
    static MovedRenderers* scene = new MovedRenderers();
    return *scene;
}

void MovedRenderers_Ours(benchmark::State& state)
{
    MovedRenderers& scene = GetMovedRenderers();
    RendererScene& rendererScene = GetRendererScene();
    for (auto _ : state)
    {
        // Marking is part of the measured work. It has to be repeated before each update, so that
        // every pass finds all the renderers dirty again.
        for (MeshRenderer* renderer : scene.renderers)
            renderer->SetTransformDirty();
        rendererScene.UpdateDirtyBounds();
        benchmark::DoNotOptimize(rendererScene.GetBounds());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(scene.renderers.size()));
}
BENCHMARK(MovedRenderers_Ours);

void MovedRenderers_Bound(benchmark::State& state)
{
    MovedRenderers& scene = GetMovedRenderers();
    const glm::vec3 center(0.5f, 1.0f, 0.0f), extent(1.0f, 2.0f, 0.5f);
    std::vector<glm::vec3> centers(scene.matrices.size()), extents(scene.matrices.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < scene.matrices.size(); ++i)
        {
            const glm::mat4& m = scene.matrices[i];
            // A w of 1 makes the center a point, so the matrix's translation applies to it.
            centers[i] = glm::vec3(m * glm::vec4(center, 1.0f));
            // The absolute values of the three axis columns turn the local extent into the half
            // size of the enclosing world box. For this turn and scale, (1, 2, 0.5) becomes about
            // (0.88, 4, 0.88).
            const glm::mat3 a(glm::abs(glm::vec3(m[0])), glm::abs(glm::vec3(m[1])), glm::abs(glm::vec3(m[2])));
            extents[i] = a * extent;
        }
        benchmark::DoNotOptimize(centers.data());
        benchmark::DoNotOptimize(extents.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(scene.matrices.size()));
}
BENCHMARK(MovedRenderers_Bound);

// What a hand-written loop over the same objects does: each one's world
// matrix read from its transform, its box computed with glm, and a flag per
// object saying its box changed.
void MovedRenderers_Peer(benchmark::State& state)
{
    MovedRenderers& scene = GetMovedRenderers();
    const glm::vec3 center(0.5f, 1.0f, 0.0f), extent(1.0f, 2.0f, 0.5f);
    const size_t count = scene.transforms.size();
    std::vector<glm::vec3> centers(count), extents(count);
    std::vector<uint8_t> changed(count);
    for (auto _ : state)
    {
        for (size_t i = 0; i < count; ++i)
        {
            Matrix4x4f world;
            // Fetching the matrix from the transform inside the loop is what sets this apart from
            // the packed loop, which reads its matrices from one array.
            scene.transforms[i]->GetLocalToWorldMatrixAndKind(world);
            const glm::mat4 m = glm::make_mat4(world.GetPtr());
            centers[i] = glm::vec3(m * glm::vec4(center, 1.0f));
            const glm::mat3 a(glm::abs(glm::vec3(m[0])), glm::abs(glm::vec3(m[1])), glm::abs(glm::vec3(m[2])));
            extents[i] = a * extent;
            changed[i] = 1;
        }
        benchmark::DoNotOptimize(centers.data());
        benchmark::DoNotOptimize(extents.data());
        benchmark::DoNotOptimize(changed.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(count));
}
BENCHMARK(MovedRenderers_Peer);

// Makes one mesh on first use, shared by both request benchmarks, so neither times its creation.
Mesh* GetRequestMesh()
{
    static Mesh* mesh = []
    {
        EnsureEngineClassesInitialized();
        Mesh* made = MakeLiveObject<Mesh>();
        made->SetBounds(AABB{Vector3f(0, 0, 0), Vector3f(1, 1, 1)});
        return made;
    }();
    return mesh;
}

// Writes only the translation column of an identity matrix: request 250 is placed at (50, 2, 0).
Matrix4x4f RequestMatrix(size_t i)
{
    Matrix4x4f matrix;
    matrix.SetIdentity();
    matrix.Get(0, 3) = float(i % 100);
    matrix.Get(1, 3) = float(i / 100);
    return matrix;
}

void IntermediateRequests_Ours(benchmark::State& state)
{
    Mesh* mesh = GetRequestMesh();
    const size_t count = BenchmarkDataSize(10000);
    for (auto _ : state)
    {
        for (size_t i = 0; i < count; ++i)
        {
            MeshIntermediateRenderer* request =
                AddMeshIntermediateRenderer(RequestMatrix(i), mesh, PPtr<Vantu::Material>(), 0, 1, true, 0, nullptr);
            benchmark::DoNotOptimize(request);
        }
        // Releases the whole batch in one call. Being inside the timed loop, it also stops
        // requests from piling up from one iteration to the next.
        GetRendererScene().ClearIntermediateRenderers();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(count));
}
BENCHMARK(IntermediateRequests_Ours);

void IntermediateRequests_Peer(benchmark::State& state)
{
    Mesh* mesh = GetRequestMesh();
    const size_t count = BenchmarkDataSize(10000);
    std::vector<MeshIntermediateRenderer*> requests;
    // Reserved up front so that push_back never reallocates while being timed.
    requests.reserve(count);
    for (auto _ : state)
    {
        for (size_t i = 0; i < count; ++i)
        {
            MeshIntermediateRenderer* request = new MeshIntermediateRenderer();
            // The mesh's bounds are passed explicitly here, whereas the pooled call above takes no
            // box.
            request->Initialize(RequestMatrix(i), mesh, mesh->GetBounds(), PPtr<Vantu::Material>(), 0, 1, true, 0);
            requests.push_back(request);
        }
        for (MeshIntermediateRenderer* request : requests)
            delete request;
        // Drops the pointers just deleted but keeps the capacity, so the next iteration neither
        // deletes them twice nor allocates for the array.
        requests.clear();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(count));
}
BENCHMARK(IntermediateRequests_Peer);
}  // namespace
