/*
 * Checks mesh draw requests that stay in a list until it is cleared: how they are filled in,
 * owned, culled, batched and released. Requests added without a camera go to the renderer scene's
 * list, those added with one go to that camera's own list. The scene list is global, so the
 * fixture clears it after each test, and tests that add requests in rounds clear it between
 * rounds. The heap requests used with a bare list write their ids to g_Released when destroyed,
 * which makes release order testable.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/CullingOutput.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/IntermediateRenderers.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Mesh/Tests/MeshTestSupport.h"

namespace
{
// Ids in the order their requests were destroyed. It outlives each test, so a test must empty it
// before comparing.
std::vector<int> g_Released;

// A heap request that notes its release.
class NotedRequest final : public IntermediateRenderer
{
public:
    explicit NotedRequest(int id) : m_ID(id) {}
    ~NotedRequest() override { g_Released.push_back(m_ID); }

private:
    int m_ID;
};

// The translation sits in column 3 and the rest stays identity, so a box moved by this matrix
// keeps its size.
Matrix4x4f At(float x, float y, float z)
{
    Matrix4x4f matrix;
    matrix.SetIdentity();
    matrix.Get(0, 3) = x;
    matrix.Get(1, 3) = y;
    matrix.Get(2, 3) = z;
    return matrix;
}

NotedRequest* MakeNoted(int id, float x)
{
    // The id is also passed as the layer, which lets a test tell scene nodes apart. The local box
    // is centred on the origin, so its world centre has exactly the given x. The list that takes
    // the request releases it.
    NotedRequest* request = VANTU_NEW(NotedRequest, kMemRenderer, id);
    request->Initialize(At(x, 0, 0), AABB{Vector3f(0, 0, 0), Vector3f(1, 1, 1)}, PPtr<Vantu::Material>(), id, 1, true);
    return request;
}

// A mesh of three sub-meshes, destroyed with the fixture unless a test did.
class CameraIntermediateRequests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureEngineClassesInitialized();
        mesh = MakeLiveObject<Mesh>();
        const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
        mesh->SetVertices(positions, 3);
        // With three sub-meshes the valid indices are 0 to 2, which makes 7 and -1 out of range in
        // the tests below.
        mesh->SetSubMeshCount(3, false);
        const uint16_t triangle[3] = {0, 1, 2};
        for (int i = 0; i < 3; ++i)
            mesh->SetTrianglesUInt16(triangle, 3, i, kPrimitiveTriangles);
        // The centre is off the origin so that a world box shows both parts: moved by (10, 0, 0),
        // it must be centred on (11, 2, 3).
        mesh->SetBounds(AABB{Vector3f(1, 2, 3), Vector3f(0.5f, 0.5f, 0.5f)});
    }
    void TearDown() override
    {
        // The requests go before the mesh they are registered with. Left in the global scene list
        // they would be counted by the next test.
        GetRendererScene().ClearIntermediateRenderers();
        if (mesh != nullptr)
            DestroySingleObject(mesh);
    }
    Mesh* mesh = nullptr;
};
}  // namespace

TEST_F(CameraIntermediateRequests, ClearReleasesFromTheIndexOnAndNeverGrowsTheArrays)
{
    g_Released.clear();
    {
        IntermediateRenderers list;
        for (int i = 0; i < 4; ++i)
            list.Add(MakeNoted(i, float(i)));
        // A null request is ignored, so the count stays 4.
        list.Add(nullptr);
        ASSERT_EQ(list.GetCount(), 4u);
        EXPECT_EQ(list.GetSceneNodes()[2].layer, 2u);
        EXPECT_EQ(list.GetSceneNodes()[2].staticIndex, -1);
        EXPECT_EQ(list.GetBoundingBoxes()[3].m_Center.x, 3.0f);
        // Keeps slots 0 and 1 and releases 2 and 3, in rising order.
        list.Clear(2);
        EXPECT_EQ(list.GetCount(), 2u);
        EXPECT_EQ(g_Released, (std::vector<int>{2, 3}));
        // Past the count: nothing released, and no unset nodes appear.
        for (size_t first : {size_t(2), size_t(5), size_t(1000)})
        {
            // The argument is where releasing starts, not a new size: 5 or 1000 must leave two
            // entries instead of stretching the arrays.
            list.Clear(first);
            EXPECT_EQ(list.GetCount(), 2u) << first;
        }
        // The next request takes slot 2, and its box must land in the same slot of the box array.
        list.Add(MakeNoted(7, 7.0f));
        EXPECT_EQ(list.GetBoundingBoxes()[2].m_Center.x, 7.0f);
    }
    // Leaving the scope destroyed the list, which released what it still held in slot order: 0, 1,
    // then 7.
    EXPECT_EQ(g_Released, (std::vector<int>{2, 3, 0, 1, 7}));
}

TEST_F(CameraIntermediateRequests, InitializeStoresLayersSubMeshesAndTheWorldBoxOnce)
{
    // Layers outside 0 to 31 fall back to 0, and the mask is 1 shifted by the stored layer, so 5
    // gives 32. A sub-mesh the mesh lacks falls back to 0; without a mesh there is no count to
    // check against, so 7 is kept.
    struct Case
    {
        int layer;
        bool withMesh;
        int subMesh;
        int expectedLayer;
        uint32_t expectedMask;
        int expectedSubMesh;
    } cases[] = {
        {40, true, 1, 0, 1u, 1}, {31, true, 7, 31, 0x80000000u, 0}, {5, true, -1, 5, 32u, 0}, {-3, false, 7, 0, 1u, 7},
        {0, true, 2, 0, 1u, 2},  {32, true, 0, 0, 1u, 0},
    };
    for (const Case& c : cases)
    {
        const Matrix4x4f matrix = At(10, 0, 0);
        MeshIntermediateRenderer* request = AddMeshIntermediateRenderer(
            matrix, c.withMesh ? mesh : nullptr, PPtr<Vantu::Material>(77), c.layer, 0, false, c.subMesh, nullptr);
        ASSERT_NE(request, nullptr);
        EXPECT_EQ(request->GetLayer(), c.expectedLayer) << c.layer;
        EXPECT_EQ(request->GetLayerMask(), c.expectedMask) << c.layer;
        // A request has one sub-mesh and one material, so the indices 5 and 9 asked for here do
        // not change the answer.
        EXPECT_EQ(request->GetSubsetIndex(5), c.expectedSubMesh) << c.subMesh;
        EXPECT_EQ(request->GetMaterial(9).GetInstanceID(), 77);
        EXPECT_EQ(request->GetMaterialCount(), 1);
        EXPECT_TRUE(request->IsVisibleInScene());
        EXPECT_FALSE(request->IsTransformInfoDirty() || request->IsBoundsDirty());
        EXPECT_EQ(request->GetCastShadows(), 0);
        EXPECT_EQ(request->SupportsBatchedDraw(), c.withMesh);
        AABB world;
        request->GetWorldAABB(world);
        if (c.withMesh)
            EXPECT_EQ(world.m_Center, Vector3f(11, 2, 3));
        else
            EXPECT_EQ(world.m_Center, Vector3f(10, 0, 0)) << "culled by an empty box at the translation";
        EXPECT_EQ(request->GetRendererType(), int(kRendererIntermediate));
    }
    // No case named a camera, so each request joined the scene's list.
    EXPECT_EQ(GetRendererScene().GetIntermediateRenderers().GetCount(), std::size(cases));

    // The order must keep its sign: read as an unsigned 16-bit value, -12 would become 65524 and
    // sort last.
    MeshIntermediateRendererWithDistanceSortingOrder* sorted = AddMeshIntermediateRendererWithDistanceSortingOrder(
        At(0, 0, 0), mesh, int16_t(-12), AABB::zero, PPtr<Vantu::Material>(), 3, 1, true, 0, nullptr);
    EXPECT_EQ(sorted->GetDistanceSortOrder(), -12) << "signed: canvas orders sort before the default";
}

TEST_F(CameraIntermediateRequests, ADestroyedMeshLeavesItsRequestsInPlaceDrawingNothing)
{
    MeshIntermediateRenderer* first =
        AddMeshIntermediateRenderer(At(0, 0, 0), mesh, PPtr<Vantu::Material>(), 0, 1, true, 1, nullptr);
    MeshIntermediateRenderer* second =
        AddMeshIntermediateRenderer(At(1, 0, 0), mesh, PPtr<Vantu::Material>(), 0, 1, true, 2, nullptr);
    // The mesh counts both requests as users. Once it is destroyed they must report no mesh, yet
    // keep their slots, so the list still holds 2.
    EXPECT_EQ(mesh->GetIntermediateUsers().Count(), 2u);
    DestroySingleObject(mesh);
    // Stops TearDown from destroying the mesh a second time.
    mesh = nullptr;
    for (MeshIntermediateRenderer* request : {first, second})
    {
        EXPECT_EQ(request->GetMesh(), nullptr);
        EXPECT_FALSE(request->SupportsBatchedDraw());
    }
    EXPECT_EQ(GetRendererScene().GetIntermediateRenderers().GetCount(), 2u);
}

TEST_F(CameraIntermediateRequests, PoolBlocksComeBackAtClearAndAreReused)
{
    // Blocks may already be in use, so counts are compared with this start. Three plain requests
    // and one with a sorting order make four more, so both kinds enter the same count.
    const size_t before = GetMeshIntermediateRendererPoolBlockCount();
    std::vector<void*> firstRound;
    for (int i = 0; i < 3; ++i)
        firstRound.push_back(
            AddMeshIntermediateRenderer(At(0, 0, 0), mesh, PPtr<Vantu::Material>(), 0, 1, true, 0, nullptr));
    AddMeshIntermediateRendererWithDistanceSortingOrder(At(0, 0, 0), mesh, 1, AABB::zero, PPtr<Vantu::Material>(), 0, 1,
                                                        true, 0, nullptr);
    EXPECT_EQ(GetMeshIntermediateRendererPoolBlockCount(), before + 4);
    GetRendererScene().ClearIntermediateRenderers();
    EXPECT_EQ(GetMeshIntermediateRendererPoolBlockCount(), before);
    EXPECT_EQ(mesh->GetIntermediateUsers().Count(), 0u) << "released requests leave the mesh's list";
    // Must land on an address from the first round. The sorted request's address was not recorded,
    // so one of the three plain blocks has to come back.
    void* reused = AddMeshIntermediateRenderer(At(0, 0, 0), mesh, PPtr<Vantu::Material>(), 0, 1, true, 0, nullptr);
    EXPECT_NE(std::find(firstRound.begin(), firstRound.end(), reused), firstRound.end());
}

TEST_F(CameraIntermediateRequests, ACamerasListIsCulledAndClearedAfterItRendersTheScenesListLasts)
{
    Vantu::GameObject* eye = CreateGameObject("Eye", "Transform", "Camera", nullptr);
    Camera* camera = static_cast<Camera*>(eye->GetComponentExactClassID(ClassID(Camera)));
    AddMeshIntermediateRenderer(At(0, 0, 5), mesh, PPtr<Vantu::Material>(), 0, 1, true, 0, camera);
    AddMeshIntermediateRenderer(At(0, 0, 6), mesh, PPtr<Vantu::Material>(), 0, 1, true, 0, camera);
    AddMeshIntermediateRenderer(At(0, 0, 7), mesh, PPtr<Vantu::Material>(), 0, 1, true, 0, nullptr);
    // The order of the flags matters. The first render keeps the camera's list, so the second cull
    // finds its 2 requests again; the second render lacks the keep flag and empties it. The
    // scene's single request survives both.
    for (int flags :
         {Camera::kRenderFlagSetupTarget | Camera::kRenderFlagKeepIntermediate, int(Camera::kRenderFlagSetupTarget)})
    {
        CullResults results;
        camera->Cull(results);
        EXPECT_EQ(results.output.visible[kCameraIntermediateRenderers].size, 2) << flags;
        EXPECT_EQ(results.output.visible[kSceneIntermediateRenderers].size, 1) << flags;
        camera->Render(results, flags);
    }
    EXPECT_EQ(camera->GetIntermediateRenderers().GetCount(), 0u);
    EXPECT_EQ(GetRendererScene().GetIntermediateRenderers().GetCount(), 1u);
    DestroyObjectHighLevel(eye);
}

// Requests over one mesh merge into one draw on the recording device; one
// without a mesh batches with nothing and draws nothing.
TEST_F(CameraIntermediateRequests, MeshRequestsBatchAndOnesWithoutAMeshDrawNothing)
{
    RecordingGfxDevice device;
    ScopedMeshTestDevice scopedDevice(device);
    ChannelAssigns pass;
    pass.Bind(kShaderChannelVertex, 0);
    // Three requests over the mesh become one draw that counts as 3 batched calls. A request
    // without a mesh between two others splits the run, leaving two single draws and no batch.
    struct Case
    {
        std::vector<bool> withMesh;
        size_t draws;
        int dynamicBatches;
        int batchedDraws;
    } cases[] = {
        {{true, true, true}, 1, 1, 3},
        {{true, false, true}, 2, 0, 0},
        {{false}, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        BatchRenderer batch(device);
        std::vector<MeshIntermediateRenderer*> requests;
        std::vector<VisibleNode> nodes;
        for (size_t i = 0; i < c.withMesh.size(); ++i)
        {
            MeshIntermediateRenderer* request =
                AddMeshIntermediateRenderer(At(float(i) * 3.0f, 0, 0), c.withMesh[i] ? mesh : nullptr,
                                            PPtr<Vantu::Material>(), 0, 0, false, 0, nullptr);
            VisibleNode node{};
            node.transformInfo = request->GetTransformInfo();
            requests.push_back(request);
            nodes.push_back(node);
        }
        device.draws.clear();
        // A copy from before the adds; the expectations are differences, so counts from earlier
        // cases do not matter.
        const GfxDeviceStats before = device.GetFrameStats();
        // Both vectors are complete before the first Add, so no node handed to the batch is moved
        // by a growing vector before Flush.
        for (size_t i = 0; i < requests.size(); ++i)
            batch.Add(*requests[i], nodes[i], 0, pass);
        batch.Flush();
        const GfxDeviceStats& after = device.GetFrameStats();
        EXPECT_EQ(device.draws.size(), c.draws) << c.withMesh.size();
        EXPECT_EQ(after.dynamicBatches - before.dynamicBatches, c.dynamicBatches);
        EXPECT_EQ(after.dynamicBatchedDrawCalls - before.dynamicBatchedDrawCalls, c.batchedDraws);
        GetRendererScene().ClearIntermediateRenderers();
    }
    // A request drawn alone hands the device its property block, when it uses one.
    for (bool withProperties : {false, true})
    {
        MeshIntermediateRenderer* request =
            AddMeshIntermediateRenderer(At(0, 0, 0), mesh, PPtr<Vantu::Material>(), 0, 0, false, 0, nullptr);
        if (withProperties)
            request->UsePropertyBlock();
        // Cleared after set-up, so that only calls made by Render are counted.
        device.calls.clear();
        request->Render(0, pass);
        EXPECT_EQ(std::count(device.calls.begin(), device.calls.end(), std::string("SetMaterialProperties")),
                  withProperties ? 1 : 0);
        GetRendererScene().ClearIntermediateRenderers();
    }
    // The mesh's buffers belong to this device.
    DestroySingleObject(mesh);
    // The scoped device ends before TearDown runs, hence the early destruction; the null tells
    // TearDown there is nothing left to destroy.
    mesh = nullptr;
}
