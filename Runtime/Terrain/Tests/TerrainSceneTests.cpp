/*
 * Checks terrains in a running scene: how they join the terrain manager, how culling builds
 * per-camera renderer sets, and how lightmap, probe, tree and stored data reach them. Scene tests
 * share a fixture that publishes its own manager, then create assets, terrains and cameras and
 * call Cull, which makes one camera current before the manager runs. State such as the current
 * camera, the frame count and the pending changes carries over from one Cull to the next, so the
 * order of calls within a test matters. Storage tests work without the fixture: they write an
 * object to bytes, edit its type tree and read the bytes back. The height tests compare answers
 * given by jobs with those of the main thread.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/IntermediateRenderers.h"
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Managers/Tests/ManagersTestSupport.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Mesh/MeshFilter.h"
#include "Runtime/Modules/LevelIntegrationHooks.h"
#include "Runtime/Mono/Tests/ScriptingTestSupport.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Startup/ITerrainPhysics.h"
#include "Runtime/Terrain/SplatMaterials.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainCollider.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainManager.h"
#include "Runtime/Terrain/TerrainRenderer.h"
#include "Runtime/Terrain/Tests/TerrainDataTestWriter.h"
#include "Runtime/Terrain/TreeRenderer.h"
#include "Runtime/Testing/ScopedModuleInterface.h"

namespace
{
// For u and v between 0 and 1 the result lies between 0.2, at u = 0 or 1 with v = 0, and 0.525, at
// u = 0.5 with v = 1. The slope along v and the arch along u make heights differ across the
// terrain, so swapped or misplaced samples would show.
float Hill(float u, float v)
{
    return 0.2f + 0.3f * u * (1.0f - u) + 0.25f * v;
}

// Terrains on game objects of their own, the manager of the test published,
// a camera looking at them from above and a time manager whose frames the
// test counts. Patch renderers go to the recording device.
class TerrainScene : public testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureEngineClassesInitialized(); }
    // The device and window rectangle in use are remembered before they are replaced, because
    // TearDown has to hand both back to the tests that follow. The time manager goes into its slot
    // before the camera and any terrain exist.
    void SetUp() override
    {
        m_SavedDevice = GetGfxDevice();
        SetGfxDevice(&m_Device);
        m_SavedWindow = GetRenderManager().GetWindowRect();
        GetRenderManager().SetWindowRect(Rectf{0.0f, 0.0f, 800.0f, 600.0f});
        time = MakeLiveObject<TimeManager>();
        SetManagerSlot(kTimeManagerSlot, time);
        camera = MakeCamera("Eye", Vector3f(40, 300, 40));
    }
    // The order matters. The current camera is unset and the one-frame renderers are cleared while
    // the terrains and the recording device still exist, then the game objects go, and the assets
    // they used go last. Objects are looked up by instance ID, so one that a test has already
    // destroyed is skipped.
    void TearDown() override
    {
        GetRenderManager().SetCurrentCamera(nullptr);
        for (int id : m_Cameras)
            if (Camera* eye = static_cast<Camera*>(Object::IDToPointer(id)))
                eye->GetIntermediateRenderers().Clear(0);
        for (int id : m_Objects)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectHighLevel(object, true);
        // These are plain pointers with no lookup, so a test that destroys an asset itself must
        // first take it out of m_Assets or it would be destroyed twice.
        for (TerrainData* data : m_Assets)
            DestroySingleObject(data);
        // The slot is emptied before its object is destroyed, so it does not point at a dead
        // manager.
        SetManagerSlot(kTimeManagerSlot, nullptr);
        DestroySingleObject(time);
        SetGfxDevice(m_SavedDevice);
        GetRenderManager().SetWindowRect(m_SavedWindow);
    }

    // Registers the object for destruction and the camera for clearing its renderers, both by ID.
    // A test may therefore destroy the camera early, provided it clears that camera's renderers
    // itself.
    Camera* MakeCamera(const char* name, const Vector3f& position)
    {
        Vantu::GameObject* object = CreateGameObject(name, "Transform", "Camera", nullptr);
        m_Objects.push_back(object->GetInstanceID());
        object->GetTransform()->SetPosition(position);
        Camera* eye = static_cast<Camera*>(object->GetComponentExactClassID(ClassID(Camera)));
        m_Cameras.push_back(eye->GetInstanceID());
        return eye;
    }
    // The fixture owns the asset until TearDown. One level at a spacing of 2 and two levels at a
    // spacing of 1 both cover 64 units a side, which is what the height and neighbour tests rely
    // on.
    TerrainData* MakeAsset(int levels = 1)
    {
        TerrainData* data = MakeLiveObject<TerrainData>();
        m_Assets.push_back(data);
        FillTerrainTestHeights(data->GetHeightmap(), levels, Hill);
        data->GetHeightmap().SetScale(Vector3f(2, 100, 2));
        return data;
    }
    // The transform is placed before the component is added, and the asset is assigned last.
    // Adding the component to the active object is enough to join the manager; nothing here calls
    // AddTerrain.
    Terrain* MakeTerrain(const char* name, TerrainData* data, const Vector3f& position = Vector3f(0, 0, 0))
    {
        LogEntryRecorder quiet;  // no terrain shaders here: the splat materials report it
        Vantu::GameObject* object = CreateGameObject(name, "Transform", nullptr);
        m_Objects.push_back(object->GetInstanceID());
        object->GetTransform()->SetPosition(position);
        AddComponent(*object, ClassID(Terrain), nullptr, nullptr);
        Terrain* terrain = static_cast<Terrain*>(object->GetComponentExactClassID(ClassID(Terrain)));
        terrain->SetTerrainData(PPtr<TerrainData>(data));
        return terrain;
    }
    // As a frame would: the camera's one-frame renderers of its last
    // render are gone before it culls again.
    void Cull(Camera* eye = nullptr, uint32_t mask = 0xFFFFFFFFu)
    {
        if (eye == nullptr)
            eye = camera;
        eye->GetIntermediateRenderers().Clear(0);
        GetRenderManager().SetCurrentCamera(eye);
        manager.CullAllTerrains(mask);
    }
    // One Update counts as one frame. Culling does not advance the count, so two Cull calls in a
    // row happen within the same frame.
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
            time->Update();
    }

    RecordingGfxDevice m_Device;
    GfxDevice* m_SavedDevice = nullptr;
    Rectf m_SavedWindow{};
    TerrainManager manager;
    // Declared after the manager on purpose: members are destroyed in reverse order, so the
    // registration ends before the manager it points to is gone.
    ScopedModuleInterface<ITerrainManager> registered{&manager};
    TimeManager* time = nullptr;
    Camera* camera = nullptr;
    // Instance IDs rather than pointers, so that TearDown can tell which objects are still alive.
    std::vector<int> m_Objects;
    std::vector<int> m_Cameras;
    std::vector<TerrainData*> m_Assets;
};
}  // namespace

TEST_F(TerrainScene, JoiningTheManagerMakesSplatMaterialsAndLeavingDropsEverything)
{
    TerrainData* data = MakeAsset();
    Terrain* terrain = MakeTerrain("Ground", data);
    ASSERT_EQ(manager.GetActiveTerrain(), terrain);
    EXPECT_NE(terrain->GetSplatMaterials(), nullptr);
    EXPECT_TRUE(data->HasUser(terrain->GetGameObject()));
    // Sets are made by culling, not by joining: the first cull for a camera adds that camera's
    // set.
    Cull();
    EXPECT_EQ(terrain->GetRendererSets().size(), 1u);
    // Deactivating the object is the whole of leaving. It must take the terrain out of the
    // manager, release the splat materials, empty the sets and end its use of the asset, with no
    // further cull needed.
    terrain->GetGameObject()->Deactivate(0);
    EXPECT_EQ(manager.GetActiveTerrain(), nullptr);
    EXPECT_EQ(terrain->GetSplatMaterials(), nullptr);
    EXPECT_TRUE(terrain->GetRendererSets().empty());
    EXPECT_FALSE(data->HasUser(terrain->GetGameObject()));
}

TEST_F(TerrainScene, LightmapIndicesKeepNoneAndRefuseValuesOutOfRange)
{
    Terrain* terrain = MakeTerrain("Ground", MakeAsset());
    struct Case
    {
        int value;
        uint16_t stored;
        bool error;
    } cases[] = {{65535, 65535, false}, {-1, 65535, false},   {7, 7, false},
                 {0, 0, false},         {65536, 65535, true}, {-2, 65535, true}};
    for (const Case& c : cases)
    {
        // Starts each case from 12, so a refused value is seen to replace the old index with 65535
        // rather than leave it alone.
        terrain->SetLightmapIndex(12, 0);
        LogEntryRecorder log;
        terrain->SetLightmapIndex(c.value, 0);
        EXPECT_EQ(terrain->GetLightmapIndex(0), c.stored) << c.value;
        ASSERT_EQ(log.Entries().size(), c.error ? 1u : 0u) << c.value;
        if (c.error)
        {
            // The logged text may go on after the message, so the comparison stops at the first
            // line break.
            EXPECT_EQ(log.Entries()[0].text.substr(0, log.Entries()[0].text.find('\n')),
                      "Lightmap index must be less than 65535");
        }
    }
    // A terrain without a lightmap keeps none when a level's lightmaps are added.
    terrain->SetLightmapIndex(-1, 0);
    {
        LogEntryRecorder log;
        // Plain 16-bit addition would turn 65535 + 3 into 2, a valid-looking index. The value for
        // none has to be tested before the shift, and the shift must not log.
        terrain->ShiftLightmapIndex(3);
        EXPECT_EQ(terrain->GetLightmapIndex(0), 65535);
        EXPECT_TRUE(log.Entries().empty()) << log.Describe();
    }
    terrain->SetLightmapIndex(2, 0);
    terrain->ShiftLightmapIndex(3);
    EXPECT_EQ(terrain->GetLightmapIndex(0), 5);
}

TEST_F(TerrainScene, RendererSetsCarryTheLightmapDataAndFollowItsChanges)
{
    Terrain* terrain = MakeTerrain("Ground", MakeAsset());
    // Slot 0 is the baked lightmap and slot 1 the dynamic one. They get different values here so
    // that a mix-up between the two shows.
    terrain->SetLightmapIndex(4, 0);
    terrain->SetLightmapIndex(9, 1);
    terrain->SetLightmapTilingOffset(Vector4f(0.5f, 0.25f, 0.1f, 0.2f), 1);
    terrain->SetDynamicUVST(Vector4f(2, 4, 1, 1));
    Cull();
    TerrainRenderer* renderer = terrain->GetTerrainRendererForCurrentCamera();
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(renderer->m_LightmapIndex, 4);
    EXPECT_EQ(renderer->m_DynamicLightmapIndex, 9);
    // d = (0.5, 0.25, 0.1, 0.2), u = (2, 4, 1, 1): (1, 1, 0.6, 0.45).
    const Vector4f dynamic = renderer->m_DynamicLightmapScaleOffset;
    EXPECT_FLOAT_EQ(dynamic.x, 1.0f);
    EXPECT_FLOAT_EQ(dynamic.y, 1.0f);
    EXPECT_FLOAT_EQ(dynamic.z, 0.6f);
    EXPECT_FLOAT_EQ(dynamic.w, 0.45f);
    // No cull follows these setters. The values must be written through to the renderer that
    // already exists, since the pointer taken above is read again below.
    terrain->SetLightmapIndex(6, 0);
    terrain->SetLightmapTilingOffset(Vector4f(3, 3, 0, 0), 0);
    EXPECT_EQ(renderer->m_LightmapIndex, 6);
    EXPECT_FLOAT_EQ(renderer->m_LightmapScaleOffset.x, 3.0f);
}

TEST_F(TerrainScene, ACameraThatDoesNotSeeTheLayerGetsNoSetAndNoPatches)
{
    Terrain* terrain = MakeTerrain("Ground", MakeAsset());
    terrain->GetGameObject()->SetLayer(8);
    camera->SetCullingMask(~(1u << 8));
    IntermediateRenderers& list = camera->GetIntermediateRenderers();
    // The manager's mask lacks bit 8, so the terrain is dropped before any camera set is
    // considered and the culled list stays empty.
    Cull(camera, ~(1u << 8));
    EXPECT_TRUE(manager.GetCulledTerrains().empty());
    // Culled under a mask that holds the layer, the camera's own mask still refuses it.
    Cull(camera, 0xFFFFFFFFu);
    EXPECT_EQ(manager.GetCulledTerrains().size(), 1u);
    EXPECT_TRUE(terrain->GetRendererSets().empty());
    EXPECT_EQ(list.GetCount(), 0u);
}

TEST_F(TerrainScene, ASetUnusedForMoreThanAHundredFramesIsDropped)
{
    Terrain* terrain = MakeTerrain("Ground", MakeAsset());
    Camera* other = MakeCamera("Other", Vector3f(10, 200, 10));
    // Both sets are made in the same frame and so start with the same age. From here on only the
    // fixture's camera culls, so its set stays fresh while the other one grows old.
    Cull(other);
    Cull();
    ASSERT_EQ(terrain->GetRendererSets().size(), 2u);
    // 100 frames later the other camera's set is kept; at 101 it goes.
    Frames(100);
    Cull();
    EXPECT_EQ(terrain->GetRendererSets().size(), 2u);
    // The other set was last used 101 frames ago now, one past the limit. The fixture's own set
    // was used one frame ago and stays.
    Frames(1);
    Cull();
    ASSERT_EQ(terrain->GetRendererSets().size(), 1u);
    EXPECT_EQ(terrain->GetRendererSets()[0].camera.GetInstanceID(), camera->GetInstanceID());
    // A destroyed camera's set goes at the next culling.
    Cull(other);
    ASSERT_EQ(terrain->GetRendererSets().size(), 2u);
    // The camera's one-frame renderers are cleared before it is destroyed, because TearDown will
    // no longer find it by its ID.
    other->GetIntermediateRenderers().Clear(0);
    DestroyObjectHighLevel(other->GetGameObject(), true);
    Cull();
    EXPECT_EQ(terrain->GetRendererSets().size(), 1u);
}

TEST_F(TerrainScene, AMoveRebuildsTheSetsWhileRotationAndScaleChangeNothing)
{
    Terrain* terrain = MakeTerrain("Ground", MakeAsset(), Vector3f(5, 0, 5));
    Cull();
    const TerrainRenderer* first = terrain->GetTerrainRendererForCurrentCamera();
    ASSERT_NE(first, nullptr);
    Transform* transform = terrain->GetGameObject()->GetTransform();
    // Terrains ignore rotation and scale, so the same renderer object must survive this cull.
    // Rebuilding it would throw away its patches for a change that has no effect.
    transform->SetRotation(EulerToQuaternion(Vector3f(0.3f, 1.0f, 0.2f)));
    transform->SetLocalScale(Vector3f(3, 2, 5));
    Cull();
    EXPECT_EQ(terrain->GetTerrainRendererForCurrentCamera(), first);
    EXPECT_EQ(first->GetPosition(), Vector3f(5, 0, 5));
    transform->SetPosition(Vector3f(7, 1, 5));
    Cull();
    // After the move the position is compared and not the pointer, since a newly made renderer may
    // happen to get the address of the old one.
    ASSERT_NE(terrain->GetTerrainRendererForCurrentCamera(), nullptr);
    EXPECT_EQ(terrain->GetTerrainRendererForCurrentCamera()->GetPosition(), Vector3f(7, 1, 5));
    // The bounds follow the position only.
    const AABB bounds = terrain->GetWorldBounds();
    // The local bounds come from the heightmap. The world bounds are these with the centre moved
    // by (7, 1, 5) and the extent untouched, even though the transform still carries a rotation
    // and a scale.
    const AABB local = terrain->GetTerrainData()->GetHeightmap().GetBounds();
    EXPECT_EQ(bounds.m_Center, local.m_Center + Vector3f(7, 1, 5));
    EXPECT_EQ(bounds.m_Extent, local.m_Extent);
}

TEST_F(TerrainScene, AssetChangesAndRebuildsFlushTheSetsAndOtherChangesWait)
{
    TerrainData* data = MakeAsset();
    Terrain* terrain = MakeTerrain("Ground", data);
    Cull();
    ASSERT_EQ(terrain->GetRendererSets().size(), 1u);
    // Dirty details with a rebuild: everything goes at once.
    data->NotifyUsers(kDetailPatchesDirty | kRebuildAll);
    EXPECT_TRUE(terrain->GetRendererSets().empty());
    EXPECT_EQ(terrain->GetPendingChanges(), 0);
    Cull();
    // Without the rebuild flag the change is only noted: the flags gather in the pending changes
    // and the set stays alive. The next cull applies them and clears the pending value to 0.
    data->NotifyUsers(kHeightmapChanged | kPatchErrorsChanged);
    EXPECT_EQ(terrain->GetPendingChanges(), kHeightmapChanged | kPatchErrorsChanged);
    EXPECT_EQ(terrain->GetRendererSets().size(), 1u);
    Cull();
    EXPECT_EQ(terrain->GetPendingChanges(), 0);
    // Another asset, and then none: no set is made without an asset.
    terrain->SetTerrainData(PPtr<TerrainData>(MakeAsset()));
    EXPECT_TRUE(terrain->GetRendererSets().empty());
    EXPECT_FALSE(data->HasUser(terrain->GetGameObject()));
    Cull();
    EXPECT_EQ(terrain->GetRendererSets().size(), 1u);
    terrain->SetTerrainData(PPtr<TerrainData>());
    Cull();
    EXPECT_TRUE(terrain->GetRendererSets().empty());
}

TEST_F(TerrainScene, ALostAssetFlushesTheSetsAtTheNextCulling)
{
    TerrainData* data = MakeAsset();
    Terrain* terrain = MakeTerrain("Ground", data);
    Cull();
    ASSERT_EQ(terrain->GetRendererSets().size(), 1u);
    // Destroying the asset tells its users; a terrain that missed that (no
    // longer a user) still lets go at its next culling.
    data->RemoveUser(terrain->GetGameObject());
    m_Assets.erase(std::find(m_Assets.begin(), m_Assets.end(), data));
    DestroySingleObject(data);
    EXPECT_EQ(terrain->GetRendererSets().size(), 1u);
    Cull();
    EXPECT_TRUE(terrain->GetRendererSets().empty());
}

TEST_F(TerrainScene, TheUnitQuadIsMadeOnceAndGoesWithAReset)
{
    Terrain* terrain = MakeTerrain("Ground", MakeAsset());
    // Asking the manager makes the mesh and stores it on the terrain, so the terrain's own getter
    // returns the same pointer afterwards.
    Mesh* mesh = manager.GetUnitQuadMesh(*terrain);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(terrain->GetUnitQuadMesh(), mesh);
    EXPECT_EQ(mesh->GetHideFlags(), 61);
    EXPECT_EQ(mesh->GetVertexCount(), 4u);
    std::vector<uint32_t> triangles;
    mesh->GetTriangles(triangles);
    // The two triangles share the edge between vertices 1 and 2 and run along it in opposite
    // directions, which gives both the same winding.
    EXPECT_EQ(triangles, (std::vector<uint32_t>{0, 1, 2, 2, 1, 3}));
    // The ID is taken before Reset because the pointer may dangle afterwards. A lookup that gives
    // null proves the mesh was destroyed and not merely forgotten.
    const int id = mesh->GetInstanceID();
    terrain->Reset();
    EXPECT_EQ(Object::IDToPointer(id), nullptr);
}

TEST_F(TerrainScene, TheActiveTerrainIsTheFirstToJoinOfThoseStillActive)
{
    TerrainData* data = MakeAsset();
    Terrain* a = MakeTerrain("A", data);
    Terrain* b = MakeTerrain("B", data);
    Terrain* c = MakeTerrain("C", data);
    // Terrain b joined when it was made. Adding it again must not list it twice, so the count
    // stays 3.
    manager.AddTerrain(*b);
    ASSERT_EQ(manager.GetActiveTerrains().size(), 3u);
    EXPECT_EQ(manager.GetActiveTerrain(), a);
    a->GetGameObject()->Deactivate(0);
    // Deactivation has already removed a, so this second removal finds nothing and must leave the
    // other two alone.
    manager.RemoveTerrain(*a);
    EXPECT_EQ(manager.GetActiveTerrains().size(), 2u);
    EXPECT_EQ(manager.GetActiveTerrain(), b);
    // A terrain that comes back joins at the end of the list. The order becomes b, c, a, and b
    // stays the active terrain although a was made first.
    a->GetGameObject()->Activate();
    EXPECT_EQ(manager.GetActiveTerrain(), b);
    EXPECT_EQ(manager.GetActiveTerrains().back(), a);
    (void)c;
}

TEST_F(TerrainScene, HeightsAreAnsweredOnTheFarEdgeAndNotJustBeyondIt)
{
    TerrainData* data = MakeAsset();
    const Vector3f origin(10, 5, 20);  // the terrain covers 64 x 64 from there
    struct Case
    {
        // The covered area runs from (10, 20) to (74, 84) with both ends included. A thousandth of
        // a unit past an edge is outside. NaN fails every ordered comparison, so the range test
        // must be written so that it ends in false.
        float x, z;
        bool inside;
    } cases[] = {{10, 20, true},       {74, 84, true},      {74, 50, true},       {74.001f, 50, false},
                 {50, 84.001f, false}, {9.999f, 50, false}, {50, 19.999f, false}, {NAN, 50, false}};
    for (const Case& c : cases)
    {
        // The value -1 marks the output as untouched: a query that answers false must not write to
        // it.
        float height = -1.0f;
        EXPECT_EQ(manager.GetInterpolatedHeight(data, origin, Vector3f(c.x, 0, c.z), height), c.inside)
            << c.x << "," << c.z;
        if (c.inside)
        {
            // The height is the heightmap's own value plus the origin's y of 5. The point is
            // turned into fractions of the 64-unit sides first, so (74, 50) is read at u = 1 and v
            // = 30 / 64 = 0.46875.
            EXPECT_NEAR(height,
                        5.0f + data->GetHeightmap().GetInterpolatedHeight((c.x - 10) / 64.0f, (c.z - 20) / 64.0f),
                        1e-4f);
        }
        else
        {
            EXPECT_EQ(height, -1.0f);
        }
    }
    // No terrain data, and a terrain of no extent along x.
    float height = 0.0f;
    // The time manager is a live object of the wrong type. The query has to check what it was
    // given, not just whether it is null.
    EXPECT_FALSE(manager.GetInterpolatedHeight(time, origin, origin, height));
    EXPECT_FALSE(manager.GetInterpolatedHeight(nullptr, origin, origin, height));
    // With no width, turning x into a fraction would divide by zero, so the query must answer
    // false even for the origin itself.
    data->GetHeightmap().SetScale(Vector3f(0, 100, 2));
    EXPECT_FALSE(manager.GetInterpolatedHeight(data, origin, origin, height));
}

TEST_F(TerrainScene, FourNeighboursShareTheirRenderersAndStayWithinOneLevelAcrossBorders)
{
    // A 2 x 2 block of 64-unit terrains, the camera low over the shared corner.
    TerrainData* data = MakeAsset(2);
    data->GetHeightmap().SetScale(Vector3f(1, 100, 1));
    // In the array index, bit 0 is the step along x and bit 1 the step along z, so t[1] lies to
    // the right of t[0] and t[2] lies above it.
    Terrain* t[4] = {MakeTerrain("00", data, Vector3f(0, 0, 0)), MakeTerrain("10", data, Vector3f(64, 0, 0)),
                     MakeTerrain("01", data, Vector3f(0, 0, 64)), MakeTerrain("11", data, Vector3f(64, 0, 64))};
    // The arguments run left, top, right, bottom. Links are given from both sides; for example
    // t[0] names t[1] as its right neighbour and t[1] names t[0] as its left one.
    t[0]->SetNeighbors(PPtr<Terrain>(), t[2], t[1], PPtr<Terrain>());
    t[1]->SetNeighbors(t[0], t[3], PPtr<Terrain>(), PPtr<Terrain>());
    t[2]->SetNeighbors(PPtr<Terrain>(), PPtr<Terrain>(), t[3], t[0]);
    t[3]->SetNeighbors(t[2], PPtr<Terrain>(), PPtr<Terrain>(), t[1]);
    camera->GetGameObject()->GetTransform()->SetPosition(Vector3f(60, 30, 60));
    for (Terrain* terrain : t)
    {
        terrain->m_HeightmapPixelError = 30.0f;
        terrain->m_SplatMapDistance = 0.0f;  // one base-map patch renderer per drawn patch
    }
    // The right-hand pair would draw only its coarsest patches, two levels
    // above what the left-hand pair draws at their border.
    t[0]->m_HeightmapPixelError = t[2]->m_HeightmapPixelError = 0.5f;
    t[1]->m_HeightmapPixelError = t[3]->m_HeightmapPixelError = 1000.0f;
    Cull();
    TerrainRenderer* r[4];
    for (int i = 0; i < 4; ++i)
    {
        r[i] = t[i]->GetTerrainRendererForCurrentCamera();
        ASSERT_NE(r[i], nullptr);
    }
    // The renderers of one camera must be linked in the same pattern as the terrains, with null
    // where the block ends. Patch levels can only be matched across a border through these links.
    EXPECT_EQ(r[0]->GetNeighbour(TerrainNeighbourLinks::kRight), r[1]);
    EXPECT_EQ(r[0]->GetNeighbour(TerrainNeighbourLinks::kTop), r[2]);
    EXPECT_EQ(r[3]->GetNeighbour(TerrainNeighbourLinks::kLeft), r[2]);
    EXPECT_EQ(r[3]->GetNeighbour(TerrainNeighbourLinks::kBottom), r[1]);
    EXPECT_EQ(r[0]->GetNeighbour(TerrainNeighbourLinks::kLeft), nullptr);
    // Along every shared border a drawn patch meets a drawn patch at most one
    // level apart: no crack between the terrains.
    int levelsDrawn = 0;
    size_t drawn = 0;
    for (int i = 0; i < 4; ++i)
        for (const QuadTreeNode& node : r[i]->GetNodes())
        {
            if (node.state != QuadTreeNode::kDrawn)
                continue;
            levelsDrawn |= 1 << node.level;
            ++drawn;
            for (int direction = 0; direction < 4; ++direction)
            {
                TerrainRenderer* holder = nullptr;
                const int step = 1;
                const int dx = direction == TerrainRenderer::kDirLeft    ? -step
                               : direction == TerrainRenderer::kDirRight ? step
                                                                         : 0;
                const int dz = direction == TerrainRenderer::kDirBottom ? -step
                               : direction == TerrainRenderer::kDirTop  ? step
                                                                        : 0;
                // Looks up the node of the same level one step away and reports in holder which
                // renderer owns it. It is null beyond the outer edge of the block, and a holder
                // equal to r[i] means the step stayed inside this terrain; neither case is a
                // border between terrains.
                QuadTreeNode* across = r[i]->GetNodeAndRenderer(node.x + dx, node.z + dz, node.level, holder);
                if (across == nullptr || holder == r[i])
                    continue;
                // Coarser drawn ancestors of the neighbour's same-level node.
                const QuadTreeNode* n = across;
                int up = 0;
                // Climbs from the neighbour's node to its parent until it meets a drawn one,
                // halving both coordinates at each step: node (3, 2) of level 0 has the parent (1,
                // 1) in level 1. The number of steps is how much coarser the neighbour is. A finer
                // neighbour is measured when the outer loop reaches its own patches.
                while (n != nullptr && n->state != QuadTreeNode::kDrawn && n->level < holder->GetLevels())
                {
                    n = holder->GetNode(n->x / 2, n->z / 2, n->level + 1);
                    ++up;
                }
                EXPECT_LE(up, 1) << "terrain " << i << " patch " << node.x << "," << node.z << " level " << node.level;
            }
        }
    // If the whole view used a single level, the border check above would pass without proving
    // anything.
    EXPECT_GT(__builtin_popcount(levelsDrawn), 1) << "the view needs patches of more than one level";
    // Every drawn patch went to the camera.
    EXPECT_EQ(camera->GetIntermediateRenderers().GetCount(), drawn);
}

TEST_F(TerrainScene, AnAdditiveLevelShiftsItsTerrainsPastTheLightmapsAlreadyThere)
{
    // The slot is shared by the whole process, so its former manager is kept here and put back at
    // the end.
    Object* saved = GetManagerFromTable(kLightmapSettingsSlot);
    LightmapSettings* current = MakeLiveObject<LightmapSettings>();
    LightmapSettings* loaded = MakeLiveObject<LightmapSettings>();
    current->SetLightmaps(std::vector<LightmapData>(3));
    SetManagerSlot(kLightmapSettingsSlot, current);
    Terrain* lit = MakeTerrain("Lit", MakeAsset());
    Terrain* unlit = MakeTerrain("Unlit", MakeAsset());
    lit->SetLightmapIndex(1, 0);
    // The loaded level's settings are handed over only as one object among the others, so the
    // function has to find them in the array to learn whether that level brings lightmaps.
    Object* objects[] = {loaded, lit, unlit};
    struct Case
    {
        size_t loadedLightmaps;
        int kind;
        uint16_t lit;
    } cases[] = {{0, 1, 1}, {2, 0, 1}, {2, 2, 1}, {2, 1, 4}, {2, 5, 4}};
    for (const Case& c : cases)
    {
        // Shifting changes the index in place, so it is set again for each case; otherwise a
        // second shift would turn 4 into 7.
        lit->SetLightmapIndex(1, 0);
        loaded->SetLightmaps(std::vector<LightmapData>(c.loadedLightmaps));
        OffsetLoadedTerrainLightmapIndices("Level", objects, 3, c.kind);
        EXPECT_EQ(lit->GetLightmapIndex(0), c.lit) << c.loadedLightmaps << " " << c.kind;
        // A terrain without a lightmap passes through each case unchanged, including those that
        // shift its neighbour in the array.
        EXPECT_EQ(unlit->GetLightmapIndex(0), 65535);
    }
    // No lightmaps in the scene yet: nothing to shift past.
    current->SetLightmaps(std::vector<LightmapData>());
    lit->SetLightmapIndex(1, 0);
    OffsetLoadedTerrainLightmapIndices("Level", objects, 3, 1);
    EXPECT_EQ(lit->GetLightmapIndex(0), 1);
    SetManagerSlot(kLightmapSettingsSlot, saved);
    DestroySingleObject(current);
    DestroySingleObject(loaded);
}

TEST_F(TerrainScene, CreatedTerrainObjectsGetAColliderOnlyWithTerrainPhysics)
{
    TerrainData* data = MakeAsset();
    {
        // With no physics interface registered, the manager must still build a usable terrain
        // object and simply leave out the collider.
        ScopedModuleInterface<ITerrainPhysics> none(nullptr);
        LogEntryRecorder quiet;
        Vantu::GameObject* object = manager.CreateTerrainGameObject(data);
        ASSERT_NE(object, nullptr);
        m_Objects.push_back(object->GetInstanceID());
        EXPECT_STREQ(object->GetName(), "Terrain");
        Terrain* terrain = static_cast<Terrain*>(object->GetComponentExactClassID(ClassID(Terrain)));
        ASSERT_NE(terrain, nullptr);
        EXPECT_EQ(terrain->GetTerrainData(), data);
        EXPECT_EQ(object->GetComponentExactClassID(ClassID(TerrainCollider)), nullptr);
    }
    ScopedModuleInterface<ITerrainPhysics> cleared(nullptr);
    // Registers the physics interface, after which the same call also adds a collider. The cleanup
    // at the end must leave the interface null again.
    InitializeTerrainPhysicsModule(nullptr);
    ASSERT_NE(GetTerrainPhysicsInterface(), nullptr);
    {
        LogEntryRecorder quiet;
        Vantu::GameObject* object = manager.CreateTerrainGameObject(data);
        m_Objects.push_back(object->GetInstanceID());
        TerrainCollider* collider =
            static_cast<TerrainCollider*>(object->GetComponentExactClassID(ClassID(TerrainCollider)));
        ASSERT_NE(collider, nullptr);
        // The collider has to refer to the very asset that is drawn, or collisions and picture
        // would differ.
        EXPECT_EQ(collider->GetTerrainData().GetInstanceID(), data->GetInstanceID());
    }
    CleanupTerrainPhysicsModule(nullptr);
    EXPECT_EQ(GetTerrainPhysicsInterface(), nullptr);
}

TEST_F(TerrainScene, TheModuleStartsWithItsManagerAndStopsWithout)
{
    // Puts the fixture's manager aside, so the one found below can only come from the module's own
    // start.
    ScopedModuleInterface<ITerrainManager> cleared(nullptr);
    InitializeTerrainModule(nullptr);
    ITerrainManager* started = GetTerrainManagerInterface();
    ASSERT_NE(started, nullptr);
    // A second start must keep the manager that is already there. Replacing it would lose the
    // terrains that had joined it.
    InitializeTerrainModule(nullptr);
    EXPECT_EQ(GetTerrainManagerInterface(), started);
    CleanupTerrainModule(nullptr);
    EXPECT_EQ(GetTerrainManagerInterface(), nullptr);
}

namespace
{
// Writes with transfer flags 0 and returns the raw stream, whose size and offsets the tests below
// examine.
std::vector<uint8_t> StoredBytes(Object& object)
{
    return SerializeWriteWith(0, [&](StreamWriteTransfer& transfer) { object.VirtualTransferStreamWrite(transfer); });
}

// The tree describes how the bytes are laid out, while the object decides which fields it wants.
// This lets a test edit the tree to imitate older data without touching the bytes. The reader must
// be initialised before the transfer and ended after it.
void SafeReadObject(Object& object, const TypeTree& tree, const std::vector<uint8_t>& bytes)
{
    SerializeTestBytes source(bytes, 16);
    SafeReadTransfer transfer(tree.Root(), 0, bytes.size(), 0, kMemTempAlloc);
    transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
    object.VirtualTransferSafeRead(transfer);
    transfer.GetCachedReader().End();
}
}  // namespace

TEST(TerrainStoredTerrain, TheFieldsLieInTheirOrderWithTheirFlagsAndPadding)
{
    EnsureEngineClassesInitialized();
    Terrain* terrain = MakeLiveObject<Terrain>();
    terrain->Reset();
    terrain->m_LegacySpecular = ColorRGBA32(1, 2, 3, 4);
    terrain->SetLightmapIndex(0x1234, 0);
    const std::vector<uint8_t> bytes = StoredBytes(*terrain);
    // Behaviour 16, asset 12, nine numbers 36, three flags padded to 4,
    // two ints, the packed colour, shininess, the template 12, two indices,
    // two vectors, a flag padded to 4 and two more vectors.
    ASSERT_EQ(bytes.size(), 168u);
    // The colour starts after 16 + 12 + 36 + 4 + 8 = 76 bytes, and its four channels are stored in
    // the order red, green, blue, alpha.
    EXPECT_EQ((std::vector<uint8_t>(bytes.begin() + 76, bytes.begin() + 80)), (std::vector<uint8_t>{1, 2, 3, 4}));
    // The colour and shininess bring the offset to 84 and the template to 96, where the two
    // indices follow, low byte first. The second was never set, so it holds 0xFFFF after Reset.
    EXPECT_EQ(bytes[96] | (bytes[97] << 8), 0x1234);
    EXPECT_EQ(bytes[98] | (bytes[99] << 8), 0xFFFF);
    TypeTree tree;
    GenerateTypeTree(*terrain, tree, 0);
    EXPECT_EQ(tree.Root().GetNode().m_Version, 3);
    struct Case
    {
        const char* path;
        const char* type;
        uint32_t flags;
    } cases[] = {{"m_TerrainData", "PPtr<TerrainData>", 0},    {"m_LegacySpecular", "ColorRGBA", 0},
                 {"m_LightmapIndex", "UInt16", 0x800001},      {"m_LightmapTilingOffset", "Vector4f", 0x800001},
                 {"m_ChunkDynamicUVST", "Vector4f", 0x800001}, {"m_BakeLightProbesForTrees", "bool", 0x4000}};
    for (const Case& c : cases)
    {
        TypeTreeIterator node = tree.Root().FindByPath(c.path);
        ASSERT_FALSE(node.IsNull()) << c.path;
        EXPECT_STREQ(node.GetTypeName(), c.type) << c.path;
        // Only the two bits of 0x800001 are compared; other bits listed in a case take no part.
        EXPECT_EQ(node.GetNode().m_MetaFlag & 0x800001, c.flags & 0x800001) << c.path;
    }
    // The colour has a version of its own, separate from the terrain's 3, and holds its channels
    // in a single packed child.
    EXPECT_EQ(tree.Root().FindByPath("m_LegacySpecular").GetNode().m_Version, 2);
    EXPECT_STREQ(tree.Root().FindByPath("m_LegacySpecular.rgba").GetTypeName(), "unsigned int");
    DestroySingleObject(terrain);
}

TEST(TerrainStoredTerrain, DataOfVersionTwoTakesItsMaterialTypeFromTheTemplate)
{
    EnsureEngineClassesInitialized();
    struct Case
    {
        int version;
        int templateID;
        int materialType;
    } cases[] = {{2, 0, 1}, {2, 4242, 3}, {3, 0, 2}, {3, 4242, 2}};
    for (const Case& c : cases)
    {
        Terrain* source = MakeLiveObject<Terrain>();
        source->Reset();
        source->m_MaterialType = 2;
        // No material with ID 4242 is created here; what counts for the result is the stored ID.
        source->SetMaterialTemplate(PPtr<Vantu::Material>(c.templateID));
        TypeTree tree;
        GenerateTypeTree(*source, tree, 0);
        // Only the version in the tree changes. The bytes stay the same, so a different result can
        // come from nothing but the upgrade step.
        tree.GetNode(tree.Root()).m_Version = uint16_t(c.version);
        Terrain* read = MakeLiveObject<Terrain>();
        read->Reset();
        SafeReadObject(*read, tree, StoredBytes(*source));
        EXPECT_EQ(read->m_MaterialType, c.materialType) << c.version << " " << c.templateID;
        EXPECT_EQ(read->GetMaterialTemplate().GetInstanceID(), c.templateID);
        DestroySingleObject(source);
        DestroySingleObject(read);
    }
}

TEST(TerrainStoredTerrain, TheColliderStoresNoTriggerFlagAndReadsTheFormerTreeFlagName)
{
    EnsureEngineClassesInitialized();
    TerrainCollider* source = MakeLiveObject<TerrainCollider>();
    // False is the opposite of what a new collider holds, as the check before the read confirms,
    // so the value seen afterwards must have come from the bytes.
    source->SetEnableTreeColliders(false);
    TypeTree tree;
    GenerateTypeTree(*source, tree, 0);
    EXPECT_TRUE(tree.Root().FindByPath("m_IsTrigger").IsNull());
    EXPECT_FALSE(tree.Root().FindByPath("m_Material").IsNull());
    ASSERT_FALSE(tree.Root().FindByPath("m_EnableTreeColliders").IsNull());
    // Component 12, material 12, enabled padded to 4, asset 12, tree flag 1.
    const std::vector<uint8_t> bytes = StoredBytes(*source);
    // 12 + 12 + 4 + 12 + 1 = 41: the closing tree flag is not padded to 4 bytes.
    EXPECT_EQ(bytes.size(), 41u);
    // Renames the field in the tree alone, which makes the bytes look like data saved under the
    // former name. The reader has to map it to the present field.
    tree.SetFieldName(tree.Root().FindByPath("m_EnableTreeColliders"), "m_CreateTreeColliders");
    TerrainCollider* read = MakeLiveObject<TerrainCollider>();
    ASSERT_TRUE(read->GetEnableTreeColliders());
    SafeReadObject(*read, tree, bytes);
    EXPECT_FALSE(read->GetEnableTreeColliders());
    DestroySingleObject(source);
    DestroySingleObject(read);
}

namespace
{
// Eight jobs asking for heights over one asset at once, as the crowd's do.
struct HeightJobs
{
    TerrainManager* manager;
    const TerrainData* data;
    float heights[8][256];
    bool answered[8][256];
};

void AskHeights(void* userData, uint32_t job)
{
    HeightJobs& jobs = *static_cast<HeightJobs*>(userData);
    for (int i = 0; i < 256; ++i)
    {
        // Both coordinates are whole numbers from -3 to 66, so some points fall off either side of
        // the 64-unit terrain. Job 1 with i = 2 asks at x = (74 + 11) % 70 - 3 = 12 and z = 106 %
        // 70 - 3 = 33, which is inside; job 0 with i = 0 asks at (-3, -3), which is not.
        const Vector3f point(float((i * 37 + int(job) * 11) % 70) - 3.0f, 0.0f, float((i * 53) % 70) - 3.0f);
        jobs.answered[job][i] =
            jobs.manager->GetInterpolatedHeight(jobs.data, Vector3f(0, 0, 0), point, jobs.heights[job][i]);
    }
}
}  // namespace

TEST(TerrainHeightQueries, JobsAskForHeightsAtOnceAndGetTheMainThreadsAnswers)
{
    EnsureEngineClassesInitialized();
    TerrainData* data = MakeLiveObject<TerrainData>();
    FillTerrainTestHeights(data->GetHeightmap(), 1, Hill);
    data->GetHeightmap().SetScale(Vector3f(2, 100, 2));
    TerrainManager manager;
    // A scheduler that is already running is used as it is and left running. One is destroyed at
    // the end only if it was created here.
    const bool ownScheduler = GetJobScheduler() == nullptr;
    if (ownScheduler)
        CreateJobSchedulerForProcessorCount(5);
    static HeightJobs jobs;
    jobs.manager = &manager;
    jobs.data = data;
    JobFence fence;
    ScheduleJobForEach(fence, AskHeights, &jobs, 8);
    // The results may be read, and the scheduler destroyed, only after this wait, since the jobs
    // write straight into the shared struct.
    SyncJobFence(fence);
    if (ownScheduler)
        DestroyJobScheduler();
    // The copy brings along the manager and asset pointers. The main thread then answers the same
    // 2048 questions again in its own arrays.
    HeightJobs expected = jobs;
    for (uint32_t job = 0; job < 8; ++job)
        AskHeights(&expected, job);
    int inside = 0;
    for (int job = 0; job < 8; ++job)
        for (int i = 0; i < 256; ++i)
        {
            ASSERT_EQ(jobs.answered[job][i], expected.answered[job][i]);
            if (expected.answered[job][i])
            {
                // Exact equality is meant: the same code on the same input should give the same
                // bits on whichever thread it runs. Heights of points outside are not compared,
                // because a false answer leaves them unwritten.
                EXPECT_EQ(jobs.heights[job][i], expected.heights[job][i]);
                ++inside;
            }
        }
    EXPECT_GT(inside, 0);
    EXPECT_LT(inside, 8 * 256) << "points beyond the edges answer false";
    DestroySingleObject(data);
}

TEST_F(TerrainScene, PatchRenderersOfARemovedTerrainDrawNothing)
{
    Terrain* terrain = MakeTerrain("Ground", MakeAsset());
    terrain->m_SplatMapDistance = 0.0f;  // one base-map patch renderer per drawn patch
    Cull();
    IntermediateRenderers& list = camera->GetIntermediateRenderers();
    ASSERT_GT(list.GetCount(), 0u);
    // The terrain leaves before the camera draws what it was handed.
    terrain->GetGameObject()->Deactivate(0);
    ASSERT_TRUE(terrain->GetRendererSets().empty());
    const size_t before = m_Device.draws.size();
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, 0);
    for (size_t i = 0; i < list.GetCount(); ++i)
    {
        // The scene has one terrain and no trees, so the entries are patch renderers and the casts
        // hold. The way down goes through IntermediateRenderer, one class at a time.
        BaseRenderer* base = reinterpret_cast<BaseRenderer*>(list.GetSceneNodes()[i].renderer);
        const TerrainPatchRenderer* patch =
            static_cast<TerrainPatchRenderer*>(static_cast<IntermediateRenderer*>(base));
        EXPECT_EQ(patch->m_TerrainRenderer, nullptr);
        EXPECT_EQ(patch->m_Node, nullptr);
        base->Render(0, channels);
    }
    EXPECT_EQ(m_Device.draws.size(), before);
    // The list owns its renderers even after the terrain has gone. A live count of 0 shows that
    // clearing the list released the last of them.
    list.Clear(0);
    EXPECT_EQ(GetTerrainPatchRendererLiveCount(), 0u);
}

namespace
{
// Three single-mesh trees on the diagonal of a plain asset.
class TerrainSceneTrees : public TerrainScene
{
protected:
    void TearDown() override
    {
        // The mesh and material are separate objects, not components of the prefab, so destroying
        // the prefab would not remove them.
        for (Object* object : m_TreeObjects)
            DestroySingleObject(object);
        TerrainScene::TearDown();
    }
    TerrainData* MakeTreeAsset()
    {
        TerrainData* data = MakeAsset();
        Vantu::GameObject* prefab = CreateGameObject("cone", nullptr);
        prefab->SetIsPersistent(true);
        m_Objects.push_back(prefab->GetInstanceID());
        Mesh* mesh = MakeLiveObject<Mesh>();
        // Centre and extent describe a tree 4 units wide and 10 high that stands on its origin.
        mesh->SetBounds(AABB{Vector3f(0.0f, 5.0f, 0.0f), Vector3f(2.0f, 5.0f, 2.0f)});
        Vantu::Material* material = MakeLiveObject<Vantu::Material>();
        m_TreeObjects = {material, mesh};
        static_cast<MeshFilter*>(AddComponent(*prefab, MeshFilter::kClassID, nullptr, nullptr))->SetMeshPPtr(mesh);
        MeshRenderer* renderer =
            static_cast<MeshRenderer*>(AddComponent(*prefab, MeshRenderer::kClassID, nullptr, nullptr));
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(material, 0);
        TreeDatabase& trees = data->GetTreeDatabase();
        TreePrototype prototype;
        prototype.prefab = prefab;
        trees.GetTreePrototypes().push_back(prototype);
        for (float u : {0.25f, 0.5f, 0.75f})
        {
            TreeInstance instance;
            // Tree positions are fractions of the terrain's size. On 64 units the three trees
            // stand at 16, 32 and 48 along both axes.
            instance.position = Vector3f(u, 0.0f, u);
            instance.widthScale = instance.heightScale = 1.0f;
            trees.GetInstances().push_back(instance);
        }
        {
            LogEntryRecorder quiet;  // the material has no billboard shader
            // The runtime prototypes are built here from the prefab, so its mesh, its material and
            // the prototype entry must be in place first.
            trees.RefreshPrototypes();
        }
        // The probe test asks for legacy renderers by tree index, and those exist only if the
        // prefab was classified this way.
        EXPECT_EQ(trees.GetPrototypes()[0].kind, kTreePrototypeLegacy);
        return data;
    }
    void QuietCull()
    {
        LogEntryRecorder quiet;  // no billboard tree shader here
        Cull();
    }

    std::vector<Object*> m_TreeObjects;
};
}  // namespace

// The scene keeps baked probes per terrain: its GI key gives the probe set,
// whose range the trees index by instance.
TEST_F(TerrainSceneTrees, TreesTakeTheTerrainsBakedProbesThroughTheSceneMapping)
{
    Terrain* terrain = MakeTerrain("Terrain", MakeTreeAsset());
    Object* saved = GetManagerFromTable(kLightmapSettingsSlot);
    LightmapSettings* settings = MakeLiveObject<LightmapSettings>();
    LightProbes* probes = MakeLiveObject<LightProbes>();
    Hash128 key;
    key.bytes[0] = 7;
    LightProbeData& data = probes->GetWritableData();
    // The probe set below covers the indices 100 and 101, so the positions must reach beyond them;
    // 160 leaves room.
    for (int i = 0; i < 160; ++i)
        data.m_Positions.push_back(LightProbeVector());
    // The set starts at probe 100 and holds 2 probes. The map entry after it leads from the key to
    // this set, which is number 0 in the list.
    data.m_ProbeSets.push_back(ProbeSetIndex{key, 100, 2});
    data.m_NonTetrahedralizedProbeSetIndexMap.push_back({key, 0});
    settings->SetLightProbes(PPtr<LightProbes>(probes));
    GIRendererInformation entry;
    // Ties the terrain's instance ID to the key. The lookup runs from the terrain to the key, from
    // the key to the probe set, and from the set's start plus the tree's number to a probe.
    entry.renderer = PPtr<Object>(terrain->GetInstanceID());
    entry.instanceHash = key;
    GISystemInformation system;
    system.rendererSize = 1;
    ASSERT_TRUE(settings->GetWritableGISceneMapping().Assign({entry}, {system},
                                                             std::vector<GISystemAtlasInformation>(1), {}));
    SetManagerSlot(kLightmapSettingsSlot, settings);

    struct Case
    {
        const char* name;
        bool bake;
        bool withProbes;
        int use[3];
        int index[3];
    };
    const Case cases[] = {
        {"baked", true, true, {2, 2, 1}, {100, 101, -1}},
        {"not baked for trees", false, true, {1, 1, 1}, {-1, -1, -1}},
        {"no probes in the scene", true, false, {1, 1, 1}, {-1, -1, -1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Both settings change while the terrain lives on, so the following cull has to bring the
        // existing trees up to date.
        terrain->m_BakeLightProbesForTrees = c.bake;
        settings->SetLightProbes(PPtr<LightProbes>(c.withProbes ? probes : nullptr));
        QuietCull();
        GetRenderManager().SetCurrentCamera(camera);
        TreeRenderer* trees = terrain->GetTreeRendererForCurrentCamera();
        ASSERT_NE(trees, nullptr);
        for (int i = 0; i < 3; ++i)
        {
            ASSERT_NE(trees->GetLegacyRenderer(i), nullptr);
            EXPECT_EQ(trees->GetLegacyRenderer(i)->GetLightProbeUsage(), c.use[i]) << i;
            EXPECT_EQ(trees->GetLegacyRenderer(i)->GetLightProbeIndex(), c.index[i]) << i;
        }
    }
    // The former settings go back into the slot before these are destroyed, so the slot does not
    // point at a dead object.
    SetManagerSlot(kLightmapSettingsSlot, saved);
    DestroySingleObject(settings);
    DestroySingleObject(probes);
}

TEST_F(TerrainSceneTrees, AFelledTreeLeavesTheCameraTreeListAfterTheReload)
{
    TerrainData* data = MakeTreeAsset();
    Terrain* terrain = MakeTerrain("Terrain", data);
    TreeDatabase& trees = data->GetTreeDatabase();
    const SceneNode* nodes = nullptr;
    const AABB* bounds = nullptr;
    QuietCull();
    // Each tree has a single mesh, so three trees make three entries. Nodes and bounds run in
    // parallel: entry 1 in both is the middle tree.
    ASSERT_EQ(manager.CollectTreeCullData(nodes, bounds), 3u);
    const BaseRenderer* felled = nodes[1].renderer;
    ASSERT_NE(felled, nullptr);

    dynamic_array<TreeInstance>& instances = trees.GetInstances();
    instances.erase(instances.begin() + 1);
    // Erasing from the array alone does not tell the renderers anything; this call makes them load
    // the instances again.
    trees.UpdateTreeInstances();
    Cull();
    // The list is collected again after the cull, since the earlier pointers describe the trees
    // from before the change.
    ASSERT_EQ(manager.CollectTreeCullData(nodes, bounds), 2u);
    // The survivors stand where they stood; the middle one is gone.
    EXPECT_LT(bounds[0].m_Center.x, bounds[1].m_Center.x - 10.0f);
    // Trees off: no list.
    terrain->m_DrawTreesAndFoliage = false;
    Cull();
    EXPECT_EQ(manager.CollectTreeCullData(nodes, bounds), 0u);
}
