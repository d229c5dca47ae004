// The skinning pass's CPU side: 200 renderers of 4,000 vertices (two bones,
// normals, tangents) skinned by the pass on four workers into the device's
// locked vertex buffers, against TBB's parallel_for calling the same
// deformation on the same prepared records into plain buffers on as many
// threads: TBB's caller works in its arena, while the pass's main thread
// only waits for the jobs the workers took.
#include <benchmark/benchmark.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Mesh/Skinning.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"
#include "Runtime/Testing/HeadlessGlesContext.h"
#include "Runtime/Testing/ScopedModuleInterface.h"

namespace
{
constexpr int kPassRenderers = 200;
constexpr uint32_t kPassVertices = 4000;

// The player setting off: every renderer skins on the CPU.
class CpuSkinningOnly : public ISkinningSettings
{
public:
    // Two matches the mesh, where each vertex carries two nonzero weights.
    int GetQualityBonesPerVertex() const override { return 2; }
    bool GetGPUSkinningEnabled() const override { return false; }
};

// Builds what both benchmarks skin: one shared mesh and, for each renderer, its own pair of bones.
// If the context or the device can't be had, the constructor returns early and renderers stays
// empty, which is what callers must test.
struct PassScene
{
    GfxDevice* device = nullptr;
    // Set when the device was made here; a device that already existed is borrowed and outlives
    // the scene.
    bool ownDevice = false;
    Mesh* mesh = nullptr;
    // Instance IDs rather than pointers, so the destructor can look each object up and pass over
    // one that is already gone.
    std::vector<int> objects;
    std::vector<SkinnedMeshRenderer*> renderers;

    PassScene()
    {
        if (!VantuTesting::MakeHeadlessGlesContextCurrent(64, 64))
            return;
        EnsureEngineClassesInitialized();
        if (GetGfxDevice() == nullptr)
        {
            SetGfxDevice(CreateGfxDeviceGLES30());
            ownDevice = true;
        }
        device = GetGfxDevice();
        if (device == nullptr)
            return;
        const uint32_t channels =
            (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelTangent);
        mesh = static_cast<Mesh*>(Object::Produce(ClassID(Mesh), 0, kMemBaseObject, kCreateObjectDefault));
        mesh->ResizeVertices(kPassVertices, channels);
        StrideIterator<Vector3f> positions = mesh->GetChannelIteratorVector3f(kShaderChannelVertex);
        StrideIterator<Vector3f> normals = mesh->GetChannelIteratorVector3f(kShaderChannelNormal);
        StrideIterator<Vector4f> tangents = mesh->GetChannelIteratorVector4f(kShaderChannelTangent);
        std::vector<uint16_t> triangles;
        // Triangles start at every third vertex with two more after it: 0, 3, up to 3996, which
        // gives 1333 triangles and leaves vertex 3999 in none. Every index fits in 16 bits.
        for (uint32_t i = 0; i < kPassVertices; ++i)
        {
            const float t = float(i) / float(kPassVertices);
            positions[int(i)] = Vector3f(t, 2.0f * t, -t);
            normals[int(i)] = Vector3f(0.0f, 1.0f, 0.0f);
            tangents[int(i)] = Vector4f(1.0f, 0.0f, 0.0f, 1.0f);
            if (i + 2 < kPassVertices && i % 3 == 0)
                triangles.insert(triangles.end(), {uint16_t(i), uint16_t(i + 1), uint16_t(i + 2)});
        }
        mesh->SetChannelsDirty(channels, false);
        mesh->SetTrianglesUInt16(triangles.data(), uint32_t(triangles.size()), 0, kPrimitiveTriangles);
        dynamic_array<Matrix4x4f>& bindPoses = mesh->GetWritableBindPoses();
        // The resize leaves the matrices unset, so both must be written before use.
        bindPoses.resize_uninitialized(2);
        bindPoses[0].SetIdentity();
        // Cancels bone B's height of 1, so its skinning matrix moves a vertex by (r, 0, 0.5) in
        // world space, against (r, 0, 0) for bone A. An even vertex, 0.7 on A and 0.3 on B, shifts
        // by 0.15 in z; an odd one, with the bones swapped, by 0.35.
        bindPoses[1].SetTR(Vector3f(0.0f, -1.0f, 0.0f), Quaternionf::Identity());
        mesh->GetBoneNameHashes().resize_uninitialized(2);
        mesh->GetBoneNameHashes()[0] = 1;
        mesh->GetBoneNameHashes()[1] = 2;
        dynamic_array<BoneInfluence>& skin = mesh->GetWritableSkin();
        skin.resize_uninitialized(kPassVertices);
        for (uint32_t i = 0; i < kPassVertices; ++i)
            skin[i] = BoneInfluence{{0.7f, 0.3f, 0, 0}, {int(i % 2), int((i + 1) % 2), 0, 0}};

        for (int r = 0; r < kPassRenderers; ++r)
        {
            Vantu::GameObject* a = CreateGameObject("SkinPassBoneA", "Transform", nullptr);
            Vantu::GameObject* b = CreateGameObject("SkinPassBoneB", "Transform", nullptr);
            a->GetTransform()->SetPosition(Vector3f(float(r), 0.0f, 0.0f));
            b->GetTransform()->SetPosition(Vector3f(float(r), 1.0f, 0.5f));
            Vantu::GameObject* owner =
                CreateGameObject("SkinPassRenderer", "Transform", "SkinnedMeshRenderer", nullptr);
            objects.insert(objects.end(), {a->GetInstanceID(), b->GetInstanceID(), owner->GetInstanceID()});
            SkinnedMeshRenderer* renderer =
                static_cast<SkinnedMeshRenderer*>(owner->GetComponentExactClassID(ClassID(SkinnedMeshRenderer)));
            renderer->SetMesh(mesh);
            // The order matters: the skin's bone indices 0 and 1 and the two bind poses refer to
            // these positions.
            renderer->SetBones({a->GetTransform(), b->GetTransform()});
            // No camera draws in this benchmark, so the renderer is told by hand that it is
            // visible.
            renderer->HandleBecameVisible();
            renderers.push_back(renderer);
        }
    }
    // The renderers go before the mesh they share, and the device goes last.
    ~PassScene()
    {
        for (int id : objects)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectHighLevel(object);
        if (mesh != nullptr)
            DestroySingleObject(mesh);
        if (ownDevice)
        {
            // Unset first, so the global pointer never refers to a deleted device.
            SetGfxDevice(nullptr);
            VANTU_DELETE(device, kMemGfxDevice);
        }
    }
};

// The scheduler is created before the inner block and destroyed after it, so the scene is torn
// down while the scheduler still exists. Each timed round covers the whole pass, from its start on
// the main thread to the end of the last renderer's job.
void SkinnedMeshCpuPass_Ours(benchmark::State& state)
{
    // A count of five gives four workers, leaving one processor for the main thread.
    CreateJobSchedulerForProcessorCount(5);
    {
        CpuSkinningOnly settings;
        ScopedModuleInterface<ISkinningSettings> registered(&settings);
        PassScene scene;
        if (scene.renderers.empty())
            state.SkipWithError("no headless device");
        for (auto _ : state)
        {
            if (scene.renderers.empty())
                break;
            SkinnedMeshRenderer::UpdateAllSkinnedMeshes(true, nullptr);
            // What the draws would do: wait for each renderer's job.
            for (SkinnedMeshRenderer* renderer : scene.renderers)
                SkinnedMeshRenderer::FinishPendingSkin(*renderer);
        }
        // Items are vertices: 200 x 4,000, or 800,000 a round.
        state.SetItemsProcessed(state.iterations() * int64_t(kPassRenderers) * int64_t(kPassVertices));
    }
    DestroyJobScheduler();
}
// Real time, because the work is on other threads and the main thread's CPU time would miss it.
BENCHMARK(SkinnedMeshCpuPass_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();

// Records and output buffers are prepared once, off the clock, so a round times the deformation
// and TBB's scheduling alone.
void SkinnedMeshCpuPass_Peer(benchmark::State& state)
{
    CpuSkinningOnly settings;
    ScopedModuleInterface<ISkinningSettings> registered(&settings);
    PassScene scene;
    // This marks the run as failed but does not return. With no renderers the record loop adds
    // nothing, and the benchmark loop runs no rounds.
    if (scene.renderers.empty())
        state.SkipWithError("no headless device");
    std::vector<SkinningInfo*> records;
    std::vector<std::vector<uint8_t>> outputs;
    for (SkinnedMeshRenderer* renderer : scene.renderers)
    {
        SkinningInfo* record = SkinnedMeshRenderer::BuildSkinningRecord(
            *renderer, SkinnedMeshRenderer::kSkinNoVertexBuffer | SkinnedMeshRenderer::kSkinIntoCPUOutput, nullptr);
        if (record == nullptr)
            continue;
        // Growing the outer vector moves the inner ones, which keep their storage, so addresses
        // already handed to earlier records stay valid.
        outputs.emplace_back(size_t(record->outStride) * size_t(record->vertexCount));
        record->outVertices = outputs.back().data();
        records.push_back(record);
    }
    // The four slots include the calling thread, so the caller and up to three TBB workers share
    // the loop.
    tbb::task_arena arena(4);
    for (auto _ : state)
    {
        // Each index deforms one record into that record's own buffer, so the parallel calls need
        // no lock between them.
        arena.execute(
            [&records]
            { tbb::parallel_for(size_t(0), records.size(), [&records](size_t i) { ApplyCpuSkinning(*records[i]); }); });
        benchmark::DoNotOptimize(outputs.data());
        benchmark::ClobberMemory();
    }
    // Done by hand because the vector holds plain pointers, and before the scene they were built
    // from is destroyed on return.
    for (SkinningInfo* record : records)
        SkinningInfo::Release(record);
    state.SetItemsProcessed(state.iterations() * int64_t(kPassRenderers) * int64_t(kPassVertices));
}
BENCHMARK(SkinnedMeshCpuPass_Peer)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace
