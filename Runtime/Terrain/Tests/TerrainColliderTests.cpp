/*
 * Builds small terrains with planted trees in a physics scene and checks the collision that a
 * terrain collider gives them. The fixture owns one terrain asset; a test fills its prototype and
 * instance lists first, then makes a collider, since assigning the asset is what builds the height
 * field shape and the tree actors. Results are read back through the actor grid, the kit's shapes
 * and ray casts, with the terrain manager or the heightmap giving the expected heights. Later
 * tests change the asset or make the kit fail, and check what is rebuilt, kept or released.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/Geometry/RaycastHit.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/Tests/ScriptingTestSupport.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/CapsuleCollider.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/SphereCollider.h"
#include "Runtime/Physics/Tests/PhysicsWorldTestSupport.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainCollider.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainManager.h"
#include "Runtime/Terrain/Tests/TerrainDataTestWriter.h"
#include "Runtime/Testing/ScopedModuleInterface.h"

namespace
{
// Takes normalised coordinates and gives a normalised height. For u and v in 0..1 the result runs
// from 0.1 to 0.75, so with the height scale of 50 the ground lies between 5 and 37.5. The slope
// varies along both axes, so mixing up u and v would change the answers.
float Ridge(float u, float v)
{
    return 0.1f + 0.5f * u * u + 0.3f * std::sin(3.0f * v) * 0.5f;
}

std::string FirstLine(const std::string& text)
{
    // Without a newline, find gives npos and substr then returns the whole text, so one-line
    // messages pass through unchanged.
    return text.substr(0, text.find('\n'));
}

// A 100 x 50 x 100 terrain asset (17 x 17 samples) in a physics scene, the
// height fields made by the physics module, heights and sizes answered by
// a terrain manager of the test's own.
class TerrainColliders : public PhysicsWorldTest
{
protected:
    void SetUp() override
    {
        PhysicsWorldTest::SetUp();
        data = MakeLiveObject<TerrainData>();
        FillTerrainTestHeights(data->GetHeightmap(), 0, Ridge);
        // Seventeen samples leave sixteen intervals, so a spacing of 100 / 16 = 6.25 makes the
        // terrain 100 units wide. Plant and the expected heights depend on this scale being set.
        data->GetHeightmap().SetScale(Vector3f(100.0f / 16.0f, 50, 100.0f / 16.0f));
    }
    void TearDown() override
    {
        // The base class tears down first, so the asset is still alive while the base's own
        // cleanup runs.
        PhysicsWorldTest::TearDown();
        DestroySingleObject(data);
    }

    // The collider takes up the trees present in the asset at this moment, so prototypes and
    // instances have to be in place before the call. The object is positioned before the component
    // is added.
    TerrainCollider& MakeCollider(const Vector3f& position = Vector3f(0, 0, 0))
    {
        Vantu::GameObject& object = Make("Ground");
        object.GetTransform()->SetPosition(position);
        TerrainCollider& collider = Add<TerrainCollider>(object);
        collider.SetTerrainData(PPtr<TerrainData>(data));
        return collider;
    }
    // A prototype whose root carries a box of size (1, 2, 1) centred at
    // (0, 1, 0); prefabs stand far below the terrain.
    Vantu::GameObject& AddBoxPrototype()
    {
        Vantu::GameObject& prefab = Make("Tree");
        prefab.GetTransform()->SetPosition(Vector3f(1000, -1000, 1000));
        // A layer of its own lets a test tell that tree shapes take their layer from the prefab
        // rather than from the terrain object.
        prefab.SetLayer(5);
        BoxCollider& box = Add<BoxCollider>(prefab);
        box.SetSize(Vector3f(1, 2, 1));
        box.SetCenter(Vector3f(0, 1, 0));
        AddPrototype(prefab);
        return prefab;
    }
    void AddPrototype(Vantu::GameObject& prefab)
    {
        TreePrototype prototype;
        prototype.prefab = PPtr<Vantu::GameObject>(&prefab);
        // Prototypes are numbered by the order in which they are added; Plant's index refers to
        // that number.
        data->GetTreeDatabase().GetTreePrototypes().push_back(prototype);
    }
    // On the ground at (u, v), as painted trees stand.
    void Plant(const Vector3f& p, int index = 0, float width = 1.0f, float height = 1.0f)
    {
        TreeInstance tree;
        tree.position = p;
        // Replaces the y passed in. Instance positions are normalised, so the height in world
        // units is divided by the height scale of 50.
        tree.position.y = data->GetHeightmap().GetInterpolatedHeight(p.x, p.z) / 50.0f;
        tree.widthScale = width;
        tree.heightScale = height;
        tree.index = index;
        data->GetTreeDatabase().GetInstances().push_back(tree);
    }
    // Gives the indices of the occupied grid slots. A null slot is a cell without an actor, so the
    // size of the grid and the number of actors are separate things to check.
    static std::vector<size_t> Cells(const TerrainCollider& collider)
    {
        std::vector<size_t> cells;
        for (size_t i = 0; i < collider.GetTreeActors().size(); ++i)
            if (collider.GetTreeActors()[i] != nullptr)
                cells.push_back(i);
        return cells;
    }
    bool CastDown(float x, float z, RaycastHit& hit)
    {
        // Starts above the highest ground and reaches down to y = -500, with every layer in the
        // mask. Prefabs parked at y = -1000 are out of its reach.
        return manager->Raycast(Vector3f(x, 500, z), Vector3f(0, -1, 0), hit, 0xFFFFFFFFu, 1000.0f);
    }

    // Members are destroyed in reverse order, so each scoped registration ends before the module
    // it points to is gone.
    PhysicsModule physics;
    ScopedModuleInterface<IPhysics> registeredPhysics{&physics};
    TerrainManager terrains;
    ScopedModuleInterface<ITerrainManager> registeredTerrains{&terrains};
    TerrainData* data = nullptr;
};
}  // namespace

TEST_F(TerrainColliders, RaysMeetTheHeightsTheTerrainManagerAnswers)
{
    TerrainCollider& collider = MakeCollider(Vector3f(-20, 3, 10));
    ASSERT_NE(collider.GetShape(), nullptr);
    EXPECT_EQ(collider.GetShape()->getGeometryType(), PhysicsKitGeometryType::eHEIGHTFIELD);
    // The terrain covers x from -20 to 80 and z from 10 to 110, so the outermost rays land one
    // unit inside its edges. An offset origin shows that the shape and the manager both take the
    // position into account.
    for (float x : {-19.0f, 0.5f, 33.3f, 79.0f})
        for (float z : {11.0f, 47.7f, 109.0f})
        {
            RaycastHit hit;
            ASSERT_TRUE(CastDown(x, z, hit)) << x << "," << z;
            float height = 0.0f;
            ASSERT_TRUE(terrains.GetInterpolatedHeight(data, Vector3f(-20, 3, 10), Vector3f(x, 0, z), height));
            EXPECT_NEAR(hit.point.y, height, 1e-3f) << x << "," << z;
            EXPECT_EQ(hit.collider, &collider);
        }
}

TEST_F(TerrainColliders, ASphereComesToRestOnTheTerrain)
{
    MakeCollider();
    SphereCollider& ball = Place<SphereCollider>("Ball", Vector3f(30, 45, 60));
    Add<Rigidbody>(*ball.GetGameObject());
    // Six seconds of simulated time. The ground under the start is about 14.6 high, so the ball
    // has some 30 units to fall and then time to settle.
    for (int i = 0; i < 300; ++i)
        manager->FixedUpdate(0.02f);
    float height = 0.0f;
    const Vector3f at = ball.GetGameObject()->GetTransform()->GetPosition();
    // Asked at the ball's final position, because it may have rolled away from where it was
    // dropped.
    ASSERT_TRUE(terrains.GetInterpolatedHeight(data, Vector3f(0, 0, 0), at, height));
    // Resting on a slope: the centre one radius above the surface, within
    // what the slope and the contact offset allow.
    EXPECT_GT(at.y, height + 0.5f);
    EXPECT_LT(at.y, height + 1.6f);
}

TEST_F(TerrainColliders, TheTreeGridHasAboutSixtyFourTreesACell)
{
    AddBoxPrototype();
    struct Case
    {
        int trees;
        // Cells along one side, which matches the square root of trees / 64 rounded up: 64 trees
        // give 1, 65 give 1.008 and so 2, 256 give exactly 2, and 257 give 2.002 and so 3.
        size_t side;
    } cases[] = {{0, 0}, {64, 1}, {65, 2}, {256, 2}, {257, 3}};
    for (const Case& c : cases)
    {
        data->GetTreeDatabase().GetInstances().clear();
        for (int i = 0; i < c.trees; ++i)
            Plant(Vector3f(0.1f, 0, 0.1f));
        TerrainCollider& collider = MakeCollider();
        EXPECT_EQ(collider.GetTreeActors().size(), c.side * c.side) << c.trees;
        // The trees all stand on one spot, so however large the grid is, just one slot is filled.
        EXPECT_EQ(Cells(collider).size(), c.trees == 0 ? 0u : 1u) << c.trees;
        // Removed before the next round, so colliders built from different tree counts never stand
        // in the scene together.
        DestroyObjectHighLevel(collider.GetGameObject());
    }
}

TEST_F(TerrainColliders, TreesOnTheFarEdgeFallIntoTheNextRowOrTheLastCell)
{
    AddBoxPrototype();
    // These 62 and the three below make 65 trees, one more than a single cell's 64, which forces a
    // 2 x 2 grid. They fall into cell 0.
    for (int i = 0; i < 62; ++i)
        Plant(Vector3f(0.2f, 0, 0.2f));
    Plant(Vector3f(1.0f, 0, 0.2f));    // 2 + 2 * 0: the first cell of the second row
    Plant(Vector3f(1.0f, 0, 0.7f));    // 2 + 2 * 1 = 4: past the end, the last cell
    Plant(Vector3f(-3.0f, 0, -3.0f));  // before the start: the first cell
    TerrainCollider& collider = MakeCollider();
    ASSERT_EQ(collider.GetTreeActors().size(), 4u);
    // Slot 1 stays null: x = 1.0 times 2 gives column 2, which runs over into index 2 instead of
    // being held at column 1. Only the final index is clamped, so 4 becomes 3 and a negative one
    // becomes 0.
    EXPECT_EQ(Cells(collider), (std::vector<size_t>{0, 2, 3}));
}

TEST_F(TerrainColliders, ATreeShapeSitsAtItsScaledOffsetInTheCell)
{
    AddBoxPrototype();
    Plant(Vector3f(0.5f, 0, 0.5f), 0, 2.0f, 3.0f);
    TerrainCollider& collider = MakeCollider();
    ASSERT_EQ(Cells(collider).size(), 1u);
    // One tree makes a 1 x 1 grid, so its actor is in slot 0.
    PhysicsKitRigidStatic* actor = collider.GetTreeActors()[0];
    ASSERT_EQ(actor->getNbShapes(), 1);
    const PhysicsKitShape* shape = actor->getShape(0);
    const PhysicsKitTransform pose = shape->getLocalPose();
    const float ground = data->GetHeightmap().GetInterpolatedHeight(0.5f, 0.5f);
    EXPECT_FLOAT_EQ(pose.p.x, 50.0f);
    // The box centre is 1 above the prefab's root and the height scale is 3, so it sits 3 above
    // the ground. The tolerance allows for the rounding of the height being divided by 50 and
    // multiplied back.
    EXPECT_NEAR(pose.p.y, ground + 3.0f, 1e-4f);
    EXPECT_FLOAT_EQ(pose.p.z, 50.0f);
    const PhysicsKitGeometry geometry = shape->getGeometry();
    EXPECT_EQ(geometry.type, PhysicsKitGeometryType::eBOX);
    // Width scale 2 applies to x and z, height scale 3 to y: a size of (1, 2, 1) becomes (2, 6,
    // 2), with half extents (1, 3, 1).
    EXPECT_FLOAT_EQ(geometry.halfExtents.x, 1.0f);
    EXPECT_FLOAT_EQ(geometry.halfExtents.y, 3.0f);
    EXPECT_FLOAT_EQ(geometry.halfExtents.z, 1.0f);
    // It answers as the terrain collider, on the tree's layer.
    EXPECT_EQ(shape->userData, &collider);
    EXPECT_EQ(shape->getQueryFilterData().word0 & 0xFFu, 5u);
    EXPECT_EQ(shape->getSimulationFilterData().word0 & 0xFFu, 5u);
    // The second filter word equals the terrain shape's; only the layer in the low byte of the
    // first comes from the tree.
    EXPECT_EQ(shape->getQueryFilterData().word1, collider.GetShape()->getQueryFilterData().word1);
    RaycastHit hit;
    ASSERT_TRUE(CastDown(50, 50, hit));
    EXPECT_EQ(hit.collider, &collider);
    EXPECT_NEAR(hit.point.y, ground + 6.0f, 1e-3f) << "the top of the box, not the ground";
}

TEST_F(TerrainColliders, UnsupportedDisabledAndInactivePrototypeCollidersAreLeftOut)
{
    // Prototype 0: a mesh collider only. Prototype 1: a disabled box and a
    // sphere on an inactive child. Prototype 2: a capsule.
    Vantu::GameObject& meshTree = Make("MeshTree");
    {
        // Takes up whatever adding the component logs, apart from the recorders below that count
        // the build's warnings.
        LogEntryRecorder quiet;
        Add<MeshCollider>(meshTree);
    }
    AddPrototype(meshTree);
    Vantu::GameObject& hidden = Make("Hidden");
    Add<BoxCollider>(hidden).SetEnabled(false);
    Vantu::GameObject& child = Make("Child", &hidden);
    Add<SphereCollider>(child);
    child.SetActive(false);
    AddPrototype(hidden);
    Plant(Vector3f(0.5f, 0, 0.5f), 0);
    Plant(Vector3f(0.5f, 0, 0.5f), 1);
    {
        LogEntryRecorder log;
        TerrainCollider& collider = MakeCollider();
        // The whole grid is left out, not just its slots: two trees are planted, yet there is not
        // even a null entry.
        EXPECT_TRUE(collider.GetTreeActors().empty()) << "no prototype has a usable collider";
        int warnings = 0;
        for (const LogEntryRecorder::Entry& entry : log.Entries())
            if (FirstLine(entry.text) == "TerrainCollider: MeshCollider is not supported on terrain at the moment.")
            {
                ++warnings;
                // The warning names the prefab that carries the mesh collider, not the terrain
                // collider.
                EXPECT_EQ(entry.instanceID, meshTree.GetInstanceID());
                EXPECT_NE(entry.mode & kLogModeWarning, 0);
            }
        EXPECT_EQ(warnings, 1);
        DestroyObjectHighLevel(collider.GetGameObject());
    }
    Vantu::GameObject& capsuleTree = Make("CapsuleTree");
    Add<CapsuleCollider>(capsuleTree);
    AddPrototype(capsuleTree);
    Plant(Vector3f(0.1f, 0, 0.1f), 2);
    LogEntryRecorder log;
    TerrainCollider& collider = MakeCollider();
    // The mesh tree's cell has its actor but no shape; the capsule tree's has one.
    ASSERT_EQ(Cells(collider).size(), 1u);
    PhysicsKitRigidStatic* actor = collider.GetTreeActors()[0];
    ASSERT_EQ(actor->getNbShapes(), 1);
    EXPECT_EQ(actor->getShape(0)->getGeometryType(), PhysicsKitGeometryType::eCAPSULE);
    int warnings = 0;
    for (const LogEntryRecorder::Entry& entry : log.Entries())
        warnings += entry.text.find("is not supported on terrain") != std::string::npos;
    // The earlier collider already warned about this prefab, and a new build warns again.
    EXPECT_EQ(warnings, 1) << "once per build";
}

// Prototypes as a level loads them: prefab assets, never active in the
// hierarchy. A trunk's capsule still stops a ray across the ground, unless
// the prefab itself is switched off.
TEST_F(TerrainColliders, PrefabAssetsGiveTheirTreesCollidersUnlessSwitchedOff)
{
    for (bool switchedOff : {false, true})
    {
        // Both lists are emptied so that index 0 means this round's prefab.
        data->GetTreeDatabase().GetTreePrototypes().clear();
        data->GetTreeDatabase().GetInstances().clear();
        Vantu::GameObject& prefab = Make("Broadleaf");
        prefab.GetTransform()->SetPosition(Vector3f(1000, -1000, 1000));
        CapsuleCollider& trunk = Add<CapsuleCollider>(prefab);
        trunk.SetRadius(0.35f);
        trunk.SetHeight(3.0f);
        trunk.SetCenter(Vector3f(0, 1.5f, 0));
        if (switchedOff)
            prefab.SetActive(false);
        prefab.SetIsPersistent(true);
        AddPrototype(prefab);
        Plant(Vector3f(0.5f, 0, 0.5f), 0, 2.0f, 1.0f);
        TerrainCollider& collider = MakeCollider();
        const float ground = data->GetHeightmap().GetInterpolatedHeight(0.5f, 0.5f);
        RaycastHit hit;
        // The ray runs from x = 40 to x = 60 towards a trunk at x = 50. One unit above the ground
        // there, it passes the straight part of the capsule, which after scaling has radius 0.7
        // and height 3.
        const bool met = manager->Raycast(Vector3f(40, ground + 1.0f, 50), Vector3f(1, 0, 0), hit, 0xFFFFFFFFu, 20.0f);
        if (switchedOff)
        {
            EXPECT_TRUE(Cells(collider).empty());
            // The ray may still hit something: the ground climbs along x and meets it near x =
            // 53.9. So only a hit where the trunk's near side would be counts as a failure.
            EXPECT_FALSE(met && hit.point.x > 49.0f && hit.point.x < 50.0f) << "a switched-off prefab blocks nothing";
        }
        else
        {
            ASSERT_TRUE(met);
            EXPECT_EQ(hit.collider, &collider);
            EXPECT_NEAR(hit.point.x, 50.0f - 0.7f, 1e-2f) << "the trunk's surface, twice as wide as the prefab's";
        }
        DestroyObjectHighLevel(collider.GetGameObject());
        prefab.SetIsPersistent(false);
    }
}

TEST_F(TerrainColliders, RotationAndScaleNeverReachTheColliderWhileMovesDo)
{
    AddBoxPrototype();
    Plant(Vector3f(0.5f, 0, 0.5f));
    TerrainCollider& collider = MakeCollider(Vector3f(3, 4, 5));
    Transform* transform = collider.GetGameObject()->GetTransform();
    transform->SetRotation(EulerToQuaternion(Vector3f(0.4f, 1.2f, 0.0f)));
    transform->SetLocalScale(Vector3f(2, 3, 4));
    // Set last and after the build, so the actors have to follow the transform. The result is the
    // new position itself, not a sum with the first one.
    transform->SetPosition(Vector3f(-7, 2, 9));
    for (const PhysicsKitRigidActor* actor : {static_cast<const PhysicsKitRigidActor*>(collider.GetShape()->getActor()),
                                              static_cast<const PhysicsKitRigidActor*>(collider.GetTreeActors()[0])})
    {
        const PhysicsKitTransform pose = actor->getGlobalPose();
        EXPECT_FLOAT_EQ(pose.p.x, -7.0f);
        EXPECT_FLOAT_EQ(pose.p.y, 2.0f);
        EXPECT_FLOAT_EQ(pose.p.z, 9.0f);
        EXPECT_FLOAT_EQ(pose.q.w, 1.0f);
    }
    const PhysicsKitGeometry geometry = collider.GetShape()->getGeometry();
    // The sample spacing is still 6.25, although the object is scaled by 2, 3 and 4.
    EXPECT_FLOAT_EQ(geometry.rowScale, 100.0f / 16.0f);
    EXPECT_FLOAT_EQ(geometry.heightScale, 50.0f / 32766.0f);
}

TEST_F(TerrainColliders, TheSameAssetDoesNotRebuildAndAChangedTreeListDoes)
{
    AddBoxPrototype();
    Plant(Vector3f(0.5f, 0, 0.5f));
    Plant(Vector3f(0.2f, 0, 0.2f));
    TerrainCollider& collider = MakeCollider();
    const PhysicsKitShape* shape = collider.GetShape();
    const uint32_t generation = collider.GetShapeGeneration();
    collider.SetTerrainData(PPtr<TerrainData>(data));
    // An unchanged generation shows that assigning the asset already in use does no work.
    EXPECT_EQ(collider.GetShapeGeneration(), generation);
    RaycastHit hit;
    ASSERT_TRUE(CastDown(50, 50, hit));
    // Box top at centre 1 plus half height 1. This proves that the tree blocks before it is
    // felled, or the later check would show nothing.
    ASSERT_NEAR(hit.point.y, data->GetHeightmap().GetInterpolatedHeight(0.5f, 0.5f) + 2.0f, 1e-3f);
    // A felled tree: the instances are replaced and the users told.
    data->GetTreeDatabase().GetInstances().erase(data->GetTreeDatabase().GetInstances().begin());
    // Called directly because this object has no Terrain component through which the asset could
    // reach it.
    collider.OnTerrainChanged(kTreeInstancesChanged);
    EXPECT_EQ(collider.GetShape(), shape) << "the terrain shape stays";
    ASSERT_TRUE(CastDown(50, 50, hit));
    float ground = 0.0f;
    ASSERT_TRUE(terrains.GetInterpolatedHeight(data, Vector3f(0, 0, 0), Vector3f(50, 0, 50), ground));
    EXPECT_NEAR(hit.point.y, ground, 1e-3f) << "the felled tree no longer blocks";
    ASSERT_TRUE(CastDown(20, 20, hit));
    EXPECT_NEAR(hit.point.y, data->GetHeightmap().GetInterpolatedHeight(0.2f, 0.2f) + 2.0f, 1e-3f)
        << "the other still does";
    // 257 is not the destruction flag alone: nothing changes; 256 drops everything.
    collider.OnTerrainChanged(257);
    EXPECT_EQ(collider.GetShape(), shape);
    EXPECT_EQ(Cells(collider).size(), 1u);
    collider.OnTerrainChanged(kAssetDestroyed);
    EXPECT_EQ(collider.GetShape(), nullptr);
    EXPECT_TRUE(collider.GetTreeActors().empty());
}

TEST_F(TerrainColliders, TheAssetsChangeMessageReachesTheColliderOfItsUsers)
{
    AddBoxPrototype();
    Plant(Vector3f(0.5f, 0, 0.5f));
    TerrainCollider& collider = MakeCollider();
    {
        LogEntryRecorder quiet;  // no terrain shaders here
        AddComponentByName(*collider.GetGameObject(), "Terrain", nullptr);
        static_cast<Terrain*>(collider.GetGameObject()->GetComponentExactClassID(ClassID(Terrain)))
            ->SetTerrainData(PPtr<TerrainData>(data));
    }
    // The asset knows its users as game objects. Giving the Terrain component the asset registers
    // the object, and the collider beside it then gets the messages sent to that object.
    ASSERT_TRUE(data->HasUser(collider.GetGameObject()));
    data->GetTreeDatabase().GetInstances().clear();
    data->NotifyUsers(kTreeInstancesChanged);
    EXPECT_TRUE(Cells(collider).empty());
    EXPECT_NE(collider.GetShape(), nullptr);
    data->NotifyUsers(kAssetDestroyed);
    EXPECT_EQ(collider.GetShape(), nullptr);
}

TEST_F(TerrainColliders, TreeColliderFailuresReleaseEveryTreeActorAndKeepTheTerrain)
{
    AddBoxPrototype();
    // 65 trees give a 2 x 2 grid. Even ones at x = 0.2 go to cell 0 and odd ones at 0.8 to cell 1,
    // so two actors are needed and the second can fail after the first exists.
    for (int i = 0; i < 65; ++i)
        Plant(Vector3f(i % 2 == 0 ? 0.2f : 0.8f, 0, 0.2f));
    {
        TerrainCollider& collider = MakeCollider();
        ASSERT_EQ(Cells(collider).size(), 2u);
        // The kit makes the first cell's actor and refuses the second's.
        collider.ReleaseTreeColliders();
        GetPxPhysics()->failNextRigidStatics(1, 1);
        LogEntryRecorder log;
        collider.CreateTreeColliders();
        // The actor already made for cell 0 must go as well: a failure leaves no half-built set of
        // trees.
        EXPECT_TRUE(collider.GetTreeActors().empty());
        EXPECT_NE(collider.GetShape(), nullptr);
        ASSERT_EQ(log.Entries().size(), 1u);
        EXPECT_EQ(FirstLine(log.Entries()[0].text),
                  "Could not create tree colliders. Maybe there are more trees than PhysicsKit can handle?");
        EXPECT_EQ(log.Entries()[0].instanceID, collider.GetInstanceID());
        DestroyObjectHighLevel(collider.GetGameObject());
    }
    // A tree whose scale is not a number gives a shape the kit refuses.
    data->GetTreeDatabase().GetInstances()[40].widthScale = NAN;
    LogEntryRecorder log;
    TerrainCollider& collider = MakeCollider();
    EXPECT_TRUE(collider.GetTreeActors().empty());
    EXPECT_NE(collider.GetShape(), nullptr);
    bool reported = false;
    for (const LogEntryRecorder::Entry& entry : log.Entries())
        if (FirstLine(entry.text) ==
            "Could not create tree colliders. Maybe there are more Trees than PhysicsKit can handle?")
        {
            reported = true;
            EXPECT_EQ(entry.instanceID, 0);
        }
    EXPECT_TRUE(reported);
}

TEST_F(TerrainColliders, TheTriggerFlagIsRefusedWithAWarning)
{
    TerrainCollider& collider = MakeCollider();
    LogEntryRecorder log;
    collider.SetIsTrigger(true);
    EXPECT_FALSE(collider.GetIsTrigger());
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(FirstLine(log.Entries()[0].text), "TerrainColliders can no longer act as triggers since Vantu 7.0");
    EXPECT_EQ(log.Entries()[0].instanceID, 0);
    // The shape keeps taking part in collisions, so the refused call changes neither the
    // component's flag nor the shape.
    EXPECT_NE(collider.GetShape()->getFlags() & eSIMULATION_SHAPE, 0);
}

TEST_F(TerrainColliders, WithoutAssetOrHeightFieldThereIsNoShape)
{
    Vantu::GameObject& object = Make("Ground");
    TerrainCollider& collider = Add<TerrainCollider>(object);
    EXPECT_EQ(collider.GetShape(), nullptr);
    {
        // With no terrain manager registered, assigning the asset builds no shape, but the
        // collider keeps the reference.
        ScopedModuleInterface<ITerrainManager> none(nullptr);
        collider.SetTerrainData(PPtr<TerrainData>(data));
        EXPECT_EQ(collider.GetShape(), nullptr);
    }
    // Switching off and on builds again from the asset assigned earlier, now that the manager is
    // back; no second assignment is needed.
    collider.SetEnabled(false);
    collider.SetEnabled(true);
    ASSERT_NE(collider.GetShape(), nullptr);
    // The heightmap rebuilding its field rebuilds every collider on it.
    const uint32_t generation = collider.GetShapeGeneration();
    data->GetHeightmap().UpdatePhysicsHeightField();
    ASSERT_NE(collider.GetShape(), nullptr);
    // Compares the generation rather than the shape's address, since a new shape could be
    // allocated where the old one was.
    EXPECT_NE(collider.GetShapeGeneration(), generation);
}
