/*
 * Checks how LOD levels are picked, faded and recorded, first on LODGroupManager objects that
 * stand alone and then mostly on real groups and renderers in the scene. The stand-alone tests
 * insert records built from MakeLevels tables, run ComputeLODs and compare the masks and fades
 * with ExpectedSelection or with fixed numbers. The scene tests use a fixture whose helpers create
 * game objects and whose TearDown destroys them. They share the process-wide manager and scene, so
 * a test asks a live group for its record index instead of assuming one. A renderer's scene node
 * is read only after Renderer::ProcessPendingRenderers has run for it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/IRendererServices.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Graphics/Tests/RenderTargetTestDevice.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Renderers/LODGroup.h"
#include "Runtime/Renderers/LODGroupManager.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Utilities/HandleAllocator.h"

namespace
{
// One row of a level table, in the order height, fade mode, width, so that {0.6f, 2, 0.5f} is a
// level down to relative height 0.6 with a cross-fade of width 0.5.
struct LevelDescription
{
    float height;
    // 0 switches without a fade, 1 fades across the level's whole range, and 2 cross-fades with
    // the next level near the far end of the range.
    int mode;
    // Read for mode 2 only: the part of the span between this level's height and the previous
    // level's height (1.0 for level 0) that the cross-fade takes up.
    float width;
};

// The renderer lists are left empty; tests that need renderers push them onto the levels
// afterwards.
std::vector<LOD> MakeLevels(std::initializer_list<LevelDescription> described)
{
    std::vector<LOD> levels;
    for (const LevelDescription& wanted : described)
    {
        LOD level;
        level.screenRelativeHeight = wanted.height;
        level.fadeMode = wanted.mode;
        level.fadeTransitionWidth = wanted.width;
        levels.push_back(level);
    }
    return levels;
}

// The selection the manager must give, worked out here from the object's
// screen-relative height: world size x bias / (view height at the object).
struct ExpectedLOD
{
    // Bit i stands for level i. A cross-fade sets two neighbouring bits, and 0 means the group is
    // culled.
    uint8_t mask;
    float fade;
};

ExpectedLOD ExpectedSelection(const std::vector<LOD>& levels, double size, double distance, double bias,
                              int maximumLevel, bool orthographic, double viewValue)
{
    // The angle is in degrees, so dividing by 360 gives half of it in radians. In the orthographic
    // case the distance drops out and the view height is twice the orthographic size.
    const double viewHeight = orthographic ? 2.0 * viewValue : 2.0 * distance * std::tan(viewValue * M_PI / 360.0);
    const double relative = size * bias / viewHeight;
    // This brings the view onto the same scale as the thresholds, which are size / height. With
    // size 1, distance 2, 60 degrees and bias 1 the view height is 2.309, so x is 2.309. It lies
    // between 1 / 0.6 = 1.667 and 1 / 0.3 = 3.333, which selects level 1.
    const double x = size / relative;
    double largest = 0.0;
    for (const LOD& level : levels)
        largest = std::max(largest, size / level.screenRelativeHeight);
    if (!orthographic && x > largest)
        return {0, 0.0f};
    // Starting at the maximum level leaves the finer levels out even when the object is close. A
    // maximum equal to the level count runs no pass, and the result is the culled one.
    for (int i = maximumLevel; i < int(levels.size()); ++i)
    {
        const double threshold = size / levels[size_t(i)].screenRelativeHeight;
        // The comparison is strict, so an object exactly on a threshold already belongs to the
        // next level.
        if (!(x < threshold))
            continue;
        const uint8_t bit = uint8_t(1u << i);
        const LOD& level = levels[size_t(i)];
        if (level.fadeMode == 1)
        {
            // The fade runs from 0 at the near edge of the level to 1 at its far edge. With size
            // 2, heights 0.6 and 0.3 and relative height 0.4, x is 5 between 3.333 and 6.667,
            // which gives 0.5.
            const double previous = i > 0 ? size / levels[size_t(i) - 1].screenRelativeHeight : 0.0;
            return {bit, float((x - previous) / (threshold - previous))};
        }
        if (level.fadeMode == 2 && level.fadeTransitionWidth > 1e-5)
        {
            // Level 0 has no level before it, so its span reaches up to relative height 1, a full
            // screen.
            const double above = i > 0 ? levels[size_t(i) - 1].screenRelativeHeight : 1.0;
            const double start =
                level.screenRelativeHeight + (above - level.screenRelativeHeight) * level.fadeTransitionWidth;
            // Length of the zone in threshold units. For height 0.6 and width 0.5 the zone starts
            // at height 0.8 and is 1.667 - 1.25 = 0.417 long. At relative height 0.7, x is 1.429,
            // so 0.238 of it is left: mask 3 and a fade of 0.571.
            const double zone = threshold - size / start;
            // The fade counts down from 1 at the start of the zone to 0 at the threshold. Outside
            // the zone control falls through to the plain result with the level's own bit.
            if (zone > threshold - x)
                return {uint8_t(bit | bit << 1), float((threshold - x) / zone)};
        }
        return {bit, 0.0f};
    }
    return {0, 0.0f};
}

// The manager of the scene's groups for the test, made when the process has
// none, and the renderers and groups the test made.
class RenderersLODGroup : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureEngineClassesInitialized();
        // Remembered so that TearDown destroys the manager only when this fixture created it; one
        // that was there before is left in place.
        m_OwnManager = GetLODGroupManager() == nullptr;
        if (m_OwnManager)
            CreateLODGroupManager();
        // Renderers still pending from before the test are handled here, so they do not mix with
        // the ones the test makes.
        Renderer::ProcessPendingRenderers();
    }
    void TearDown() override
    {
        // Ids are kept instead of pointers because a test may destroy one of its objects itself;
        // the id then gives null and is skipped.
        for (int id : m_Objects)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectHighLevel(object);
        // These go after the game objects, so that a mesh outlives the renderers that refer to it.
        for (Object* object : m_Made)
            DestroySingleObject(object);
        Renderer::ProcessPendingRenderers();
        // Comes last because groups being destroyed may still have records in the manager.
        if (m_OwnManager)
            DestroyLODGroupManager();
    }
    MeshRenderer& MakeRenderer(const char* name)
    {
        Vantu::GameObject* object = CreateGameObject(name, "Transform", "MeshRenderer", nullptr);
        // The object is noted before anything else can fail, so TearDown removes it even if the
        // test stops early.
        m_Objects.push_back(object->GetInstanceID());
        return *static_cast<MeshRenderer*>(object->GetComponentExactClassID(ClassID(MeshRenderer)));
    }
    // A registered group whose level i lists the renderers of lists[i].
    LODGroup& MakeGroup(const char* name, std::vector<std::vector<Renderer*>> lists, bool enabled = true)
    {
        Vantu::GameObject* object = CreateGameObject(name, "Transform", "LODGroup", nullptr);
        m_Objects.push_back(object->GetInstanceID());
        LODGroup& group = *static_cast<LODGroup*>(object->GetComponentExactClassID(ClassID(LODGroup)));
        // The new group may already be registered, so it is taken out before its levels change and
        // registered again once the levels, renderers and enabled state are complete.
        group.UnregisterLODGroup();
        group.GetLODs() = MakeLevels({{0.6f, 0, 0}, {0.3f, 0, 0}, {0.1f, 0, 0}});
        // The level count follows the lists: one list keeps only the level at 0.6, and no lists
        // still leave one level without renderers.
        group.GetLODs().resize(std::max<size_t>(lists.size(), 1));
        for (size_t i = 0; i < lists.size(); ++i)
            for (Renderer* renderer : lists[i])
                group.GetLODs()[i].renderers.push_back(LODRenderer{PPtr<Renderer>(renderer->GetInstanceID())});
        group.SetEnabled(enabled);
        group.RegisterLODGroup();
        return group;
    }
    static const SceneNode& NodeOf(const Renderer& renderer)
    {
        // The handle indexes the scene's node array, so the renderer must be in the scene. The
        // node is looked up on each call; a reference kept across scene changes could refer to
        // another renderer's node.
        return GetRendererScene().GetNodes()[renderer.GetSceneHandle()];
    }

    bool m_OwnManager = false;
    std::vector<int> m_Objects;
    // Objects without a game object, such as meshes. They are raw pointers, so a test must not
    // destroy them itself.
    std::vector<Object*> m_Made;
};
}  // namespace

// Levels and fades against the screen-relative height worked out in the test.
TEST(RenderersLODGroupManager, LevelsAndFadesFollowTheScreenRelativeHeight)
{
    // The factor 1.1547005 in the distances below is 2 x tan(30 degrees), the view height per unit
    // of distance at 60 degrees. A distance of size / (0.7 x 1.1547005) therefore puts the object
    // at relative height 0.7.
    struct Case
    {
        const char* name;
        std::vector<LOD> levels;
        float size;
        float distance;
        float bias;
        int maximumLevel;
        bool orthographic;
        float viewValue;  // field of view, or orthographic size
    } cases[] = {
        {"level 0 close up", MakeLevels({{0.6f, 0, 0}, {0.3f, 0, 0}, {0.1f, 0, 0}}), 1, 1, 1, 0, false, 60},
        {"level 1", MakeLevels({{0.6f, 0, 0}, {0.3f, 0, 0}, {0.1f, 0, 0}}), 1, 2, 1, 0, false, 60},
        {"level 2", MakeLevels({{0.6f, 0, 0}, {0.3f, 0, 0}, {0.1f, 0, 0}}), 1, 5, 1, 0, false, 60},
        {"beyond the cull distance", MakeLevels({{0.6f, 0, 0}, {0.3f, 0, 0}, {0.1f, 0, 0}}), 1, 10, 1, 0, false, 60},
        {"bias 2 doubles the distance", MakeLevels({{0.6f, 0, 0}, {0.3f, 0, 0}, {0.1f, 0, 0}}), 1, 2, 2, 0, false, 60},
        {"bias 2 at level 2's distance", MakeLevels({{0.6f, 0, 0}, {0.3f, 0, 0}, {0.1f, 0, 0}}), 1, 10, 2, 0, false,
         60},
        {"maximum level 1", MakeLevels({{0.6f, 0, 0}, {0.3f, 0, 0}, {0.1f, 0, 0}}), 1, 1, 1, 1, false, 60},
        {"maximum level at the count", MakeLevels({{0.6f, 0, 0}, {0.3f, 0, 0}, {0.1f, 0, 0}}), 1, 1, 1, 3, false, 60},
        {"very close", MakeLevels({{0.6f, 0, 0}, {0.3f, 0, 0}, {0.1f, 0, 0}}), 3, 0.01f, 1, 1, false, 60},
        {"orthographic level 0", MakeLevels({{0.6f, 0, 0}, {0.3f, 0, 0}, {0.1f, 0, 0}}), 1, 500, 1, 0, true, 0.5f},
        {"orthographic level 2", MakeLevels({{0.6f, 0, 0}, {0.3f, 0, 0}, {0.1f, 0, 0}}), 1, 500, 1, 0, true, 2},
        {"orthographic past every level", MakeLevels({{0.6f, 0, 0}, {0.3f, 0, 0}, {0.1f, 0, 0}}), 1, 500, 1, 0, true,
         10},
        // Level 0's cross-fade of width 0.5 starts at relative height 0.8.
        {"cross-fade inside the zone", MakeLevels({{0.6f, 2, 0.5f}, {0.3f, 0, 0}}), 1, 1 / (0.7f * 1.1547005f), 1, 0,
         false, 60},
        {"cross-fade before the zone", MakeLevels({{0.6f, 2, 0.5f}, {0.3f, 0, 0}}), 1, 1 / (0.85f * 1.1547005f), 1, 0,
         false, 60},
        {"cross-fade width too small", MakeLevels({{0.6f, 2, 0.000001f}, {0.3f, 0, 0}}), 1, 1 / (0.61f * 1.1547005f), 1,
         0, false, 60},
        {"fade across level 1", MakeLevels({{0.6f, 0, 0}, {0.3f, 1, 0}}), 2, 2 / (0.4f * 1.1547005f), 1, 0, false, 60},
        {"orthographic fade across level 0", MakeLevels({{0.5f, 1, 0}, {0.25f, 0, 0}}), 1, 3, 1, 0, true, 0.8f},
    };
    for (const Case& c : cases)
    {
        // A new manager for each case makes the inserted record number 1, right after the reserved
        // entry 0.
        LODGroupManager manager(kMemRenderer);
        manager.SetLODBias(c.bias);
        manager.SetMaximumLODLevel(c.maximumLevel);
        const Vector3f reference(3, -1, 2);
        const int32_t index = manager.InsertRecord(nullptr, c.levels.data(), int(c.levels.size()), reference, c.size);
        ASSERT_EQ(index, 1) << c.name;
        CameraLODParameters camera;
        camera.orthographic = c.orthographic;
        camera.position = reference + Vector3f(0, 0, -c.distance);
        // Both fields get the same value; the orthographic flag decides which of them counts.
        camera.fieldOfView = c.viewValue;
        camera.orthographicSize = c.viewValue;
        // The fill values show which entries ComputeLODs writes: entry 0 must keep its 0xAB, and
        // entry 1 must be replaced.
        uint8_t masks[2] = {0xAB, 0xCD};
        float fades[2] = {7, 7};
        manager.ComputeLODs(camera, masks, fades);
        const ExpectedLOD expected =
            ExpectedSelection(c.levels, c.size, c.distance, c.bias, c.maximumLevel, c.orthographic, c.viewValue);
        EXPECT_EQ(masks[0], 0xAB) << c.name << ": record 0 is never written";
        EXPECT_EQ(int(masks[1]), int(expected.mask)) << c.name;
        EXPECT_NEAR(fades[1], expected.fade, 1e-4) << c.name;
    }
}

// Heights of 0 from data make bands of no width: no fade, never NaN, and
// the threshold test alone picks the level.
TEST(RenderersLODGroupManager, ZeroWidthBandsGiveNoFade)
{
    // By the formulas of ExpectedSelection a height of 0 gives an infinite threshold. The second
    // table then compares an infinite remainder with an infinite zone, and dividing the two would
    // give NaN. In the third, levels 0 and 1 share threshold 2, so level 1 has no range and level
    // 2 takes over from there.
    const std::vector<LOD> tables[] = {
        MakeLevels({{0.0f, 1, 0}, {0.0f, 1, 0}}),
        MakeLevels({{0.0f, 2, 0.5f}, {0.0f, 2, 0.5f}}),
        MakeLevels({{0.5f, 0, 0}, {0.5f, 1, 0}, {0.0f, 1, 0}}),
    };
    for (const std::vector<LOD>& levels : tables)
        for (bool orthographic : {false, true})
        {
            LODGroupManager manager(kMemRenderer);
            manager.InsertRecord(nullptr, levels.data(), int(levels.size()), Vector3f(0, 0, 10), 1.0f);
            CameraLODParameters camera;
            camera.orthographic = orthographic;
            uint8_t masks[2] = {};
            float fades[2] = {};
            manager.ComputeLODs(camera, masks, fades);
            EXPECT_NE(masks[1], 0) << levels.size() << orthographic;
            EXPECT_EQ(fades[1], 0.0f) << levels.size() << orthographic;
        }

    // A negative height from data gives no distance at which its level
    // applies (its square would give every distance), and no fade.
    const std::vector<LOD> negative = MakeLevels({{-0.5f, 0, 0}, {0.01f, 0, 0}});
    LODGroupManager manager(kMemRenderer);
    manager.InsertRecord(nullptr, negative.data(), 2, Vector3f(0, 0, 1), 1.0f);
    uint8_t masks[2] = {};
    // Starting from 1 shows that the 0 expected below was really written.
    float fades[2] = {1, 1};
    manager.ComputeLODs(CameraLODParameters(), masks, fades);
    EXPECT_EQ(masks[1], 2);
    EXPECT_EQ(fades[1], 0.0f);
}

// The fade a renderer draws with, from its mask and the record's selection.
TEST(RenderersLODGroupManager, RendererFadesAsATable)
{
    struct Case
    {
        int record;
        // Bit i is set when the renderer is listed in level i, while active below is the record's
        // selected mask. A negative expected value belongs to a fade within one level, a positive
        // one to a cross-fade of two levels.
        uint32_t rendererMask;
        uint8_t active;
        float fade;
        float expected;
    } cases[] = {
        {1, 0, 1, 0.3f, 0.0f},     // not controlled by LOD
        {1, 1, 1, 0.3f, -0.3f},    // fade across its one level
        {1, 1, 1, 0.5f, -0.499f},  // exactly 0.5 is reported as 0.499
        {1, 1, 1, 1.0f, -0.999f},  // and 1 as 0.999
        {1, 1, 1, -0.25f, 0.0f},   // below 0 is 0
        {1, 3, 3, 0.4f, 0.0f},     // listed in both cross-fading levels
        {1, 1, 3, 0.25f, 0.25f},   // the nearer level of a cross-fade
        {1, 2, 3, 0.25f, 0.75f},   // the farther one fades the other way
        {1, 2, 3, 0.5f, 0.499f},   // 1 - 0.5
        {1, 2, 3, 0.0f, 0.999f},   // 1 - 0
        {1, 4, 12, 0.2f, 0.2f},    // levels 2 and 3
        {1, 2, 1, 0.3f, -0.7f},    // a single level the renderer is not in
        {1, 4, 0, 0.3f, 0.0f},     // culled: nothing active
        {0, 2, 0xFF, 0.0f, 0.0f},  // disabled groups' entry
    };
    for (const Case& c : cases)
    {
        // Both entries hold the same selection, so the record number alone tells the disabled
        // groups' case from the others.
        const uint8_t masks[2] = {c.active, c.active};
        const float fades[2] = {c.fade, c.fade};
        EXPECT_FLOAT_EQ(LODGroupManager::RendererLODFade(c.record, c.rendererMask, masks, fades), c.expected)
            << c.record << " " << c.rendererMask << " " << int(c.active) << " " << c.fade;
    }
}

// Records are built per level, count at most eight and erase by moving the
// last one in.
TEST(RenderersLODGroupManager, RecordsAndTheirRemoval)
{
    LODGroupManager manager(kMemRenderer);
    EXPECT_EQ(manager.GetRecordCount(), 1u);
    std::vector<LOD> levels = MakeLevels({{0.5f, 2, 0.5f}, {0.25f, 1, 0}, {0.125f, 0, 0}});
    // Seven more levels go past the limit of eight. Those with height 0 get 0.0625, so that their
    // threshold is finite: 2 / 0.0625 = 32.
    levels.resize(10);
    for (LOD& level : levels)
        if (level.screenRelativeHeight == 0.0f)
            level.screenRelativeHeight = 0.0625f;
    const int32_t index = manager.InsertRecord(nullptr, levels.data(), int(levels.size()), Vector3f(1, 2, 3), 2.0f);
    const LODGroupRecord& record = manager.GetRecord(index);
    EXPECT_EQ(record.levelCount, 8);
    // A threshold is world size over height: 2 / 0.5 = 4 for level 0 and 2 / 0.125 = 16 for level
    // 2.
    EXPECT_FLOAT_EQ(record.thresholds[0], 4.0f);
    EXPECT_FLOAT_EQ(record.thresholds[2], 16.0f);
    // For a cross-fade the parameter is the length of the zone. It starts at height 0.5 + (1 -
    // 0.5) x 0.5 = 0.75, so the length is 4 - 2 / 0.75 = 1.333.
    EXPECT_FLOAT_EQ(record.fadeParameters[0], 4.0f - 2.0f / 0.75f);
    // -1 marks a fade across the whole level, and 0 in the next check marks no fade.
    EXPECT_EQ(record.fadeParameters[1], -1.0f);
    EXPECT_EQ(record.fadeParameters[2], 0.0f);
    // The cull distance comes from the largest threshold, here 32 from the filled-up levels, and
    // is stored squared.
    EXPECT_FLOAT_EQ(record.cullDistanceSquared, 32.0f * 32.0f);

    manager.InsertRecord(nullptr, levels.data(), 1, Vector3f(5, 0, 0), 1.0f);
    manager.InsertRecord(nullptr, levels.data(), 2, Vector3f(6, 0, 0), 1.0f);
    // Before this, records 1, 2 and 3 have x = 1, 5 and 6. The last one moves into slot 1 and
    // record 2 stays put, so the order of insertion is not kept.
    manager.EraseRecord(1);
    ASSERT_EQ(manager.GetRecordCount(), 3u);
    EXPECT_EQ(manager.GetRecord(1).referencePoint, Vector3f(6, 0, 0));
    EXPECT_EQ(manager.GetRecord(2).referencePoint, Vector3f(5, 0, 0));
    // Entry 0 is not a group's record and survives the clearing, so the count goes back to 1 and
    // not to 0.
    manager.ClearLODGroupRecords();
    EXPECT_EQ(manager.GetRecordCount(), 1u);
}

// Every manager takes a slot of the handle pool; the scene's manager sits at
// slot 0 and the renderer services fill each slot's arrays.
TEST_F(RenderersLODGroup, ManagerSlotsAndTheServicesSelection)
{
    const uint32_t before = GetLODManagerHandleCount();
    ASSERT_GE(before, 2u);
    {
        LODGroupManager terrain(kMemRenderer);
        const uint32_t slot = HandleAllocator::GetIndex(terrain.GetHandle());
        EXPECT_EQ(GetLODGroupManagerOfSlot(slot), &terrain);
        EXPECT_GE(GetLODManagerHandleCount(), slot + 1);
        const std::vector<LOD> levels = MakeLevels({{0.5f, 0, 0}});
        terrain.InsertRecord(nullptr, levels.data(), 1, Vector3f(0, 0, 1), 1.0f);
        IRendererServices* services = GetModuleInterface<IRendererServices>();
        ASSERT_NE(services, nullptr);
        // The reserved entry 0 and the one record inserted above.
        EXPECT_EQ(services->GetLODRecordCount(slot), 2u);
        uint8_t masks[2] = {};
        float fades[2] = {1, 1};
        services->ComputeLODs(slot, false, Vector3f(0, 0, 0), 60, 5, masks, fades);
        // The manager's own ComputeLODs leaves entry 0 alone; the services fill it with every
        // level and no fade, which is what disabled groups rely on.
        EXPECT_EQ(masks[0], 0xFF);
        EXPECT_EQ(fades[0], 0.0f);
        // At distance 1 and 60 degrees the view height is 1.155, below the threshold 1 / 0.5 = 2,
        // so level 0 is selected.
        EXPECT_EQ(masks[1], 1);
    }
    // Checked after the local manager's scope has ended: its coming and going must leave the
    // scene's manager at slot 0.
    EXPECT_EQ(GetLODGroupManagerOfSlot(0), GetLODGroupManager());
}

// A renderer listed in levels 0 and 2 carries mask 0b101 and the record's
// index; a second group listing it warns and leaves it with the first.
TEST_F(RenderersLODGroup, MasksAndARendererInTwoGroups)
{
    MeshRenderer& shared = MakeRenderer("Shared");
    MeshRenderer& late = MakeRenderer("Late");
    Renderer::ProcessPendingRenderers();
    LODGroup& first = MakeGroup("First", {{&shared}, {}, {&shared}});
    ASSERT_GE(first.GetManagerIndex(), 1);
    EXPECT_EQ(NodeOf(shared).lodGroup, first.GetManagerIndex());
    EXPECT_EQ(NodeOf(shared).lodMask, 5u);
    // The renderer is listed in two levels but linked once; its levels are merged into the mask.
    EXPECT_EQ(first.GetLinkedRenderers().size(), 1u);

    // The capture must exist before the second group is made, because MakeGroup registers the
    // group and that is when the warning is printed.
    ConsoleCapture console;
    LODGroup& second = MakeGroup("Second", {{&shared, &late}});
    EXPECT_NE(
        console.Text().find("Renderer 'Shared' is registered with more than one LODGroup ('Second' and 'First')."),
        std::string::npos)
        << console.Text();
    EXPECT_EQ(shared.GetLODGroup(), &first);
    // Only the renderer in conflict is refused; the others in the second group's list are linked
    // as usual.
    EXPECT_EQ(late.GetLODGroup(), &second);
    EXPECT_EQ(NodeOf(shared).lodMask, 5u);

    // A renderer joining the scene after its group still gets the group's values.
    shared.SetEnabled(false);
    // Pending renderers are processed after each switch, so the disabling is handled on its own
    // before the renderer is enabled again.
    Renderer::ProcessPendingRenderers();
    shared.SetEnabled(true);
    Renderer::ProcessPendingRenderers();
    // NodeOf indexes the scene with the renderer's handle, so the test stops here if the renderer
    // did not come back.
    ASSERT_TRUE(shared.IsInScene());
    EXPECT_EQ(NodeOf(shared).lodGroup, first.GetManagerIndex());
    EXPECT_EQ(NodeOf(shared).lodMask, 5u);

    // Unregistering clears the nodes and the links.
    first.UnregisterLODGroup();
    EXPECT_EQ(shared.GetLODGroup(), nullptr);
    EXPECT_EQ(NodeOf(shared).lodMask, 0u);
    EXPECT_EQ(NodeOf(shared).lodGroup, 0);
}

// A disabled group keeps index 0: the camera's entry 0 shows every level, so
// the culler keeps its renderers and gives them no fade.
TEST_F(RenderersLODGroup, ADisabledGroupsRenderersAreAllDrawn)
{
    MeshRenderer& near = MakeRenderer("Near");
    MeshRenderer& far = MakeRenderer("Far");
    Renderer::ProcessPendingRenderers();
    LODGroup& group = MakeGroup("Off", {{&near}, {}, {&far}}, false);
    EXPECT_EQ(group.GetManagerIndex(), 0);
    EXPECT_EQ(NodeOf(far).lodGroup, 0);
    // The mask is still set from the lists, bit 2 for level 2, although the group has no record of
    // its own.
    EXPECT_EQ(NodeOf(far).lodMask, 4u);

    IRendererServices* services = GetModuleInterface<IRendererServices>();
    ASSERT_NE(services, nullptr);
    const uint32_t count = services->GetLODRecordCount(0);
    std::vector<uint8_t> masks(count);
    std::vector<float> fades(count);
    // From 1000 units away a registered group of size 1 would be far past its cull distance, so
    // only entry 0 can keep these renderers visible.
    services->ComputeLODs(0, false, Vector3f(0, 0, -1000), 60, 5, masks.data(), fades.data());
    const LODSelectionTable table = {masks.data(), fades.data(), count};
    SceneCullingParameters parameters;
    parameters.lodSelection = &table;
    parameters.lodSelectionCount = 1;
    parameters.lodFades = services;
    for (const Renderer* renderer : {static_cast<Renderer*>(&near), static_cast<Renderer*>(&far)})
    {
        EXPECT_TRUE(IsNodeVisible(NodeOf(*renderer), &table, 1, ~0u));
        EXPECT_EQ(GetNodeLODFade(NodeOf(*renderer), parameters), 0.0f);
    }

    // Enabled and far away, the same renderers are culled.
    group.UnregisterLODGroup();
    group.SetEnabled(true);
    group.RegisterLODGroup();
    // Enabling the group adds a record, so the count is read again and both arrays are sized anew.
    // The earlier table points into the old arrays and must not be used after this.
    const uint32_t enabledCount = services->GetLODRecordCount(0);
    masks.assign(enabledCount, 0);
    fades.assign(enabledCount, 0);
    services->ComputeLODs(0, false, Vector3f(0, 0, -1000), 60, 5, masks.data(), fades.data());
    const LODSelectionTable enabledTable = {masks.data(), fades.data(), enabledCount};
    EXPECT_FALSE(IsNodeVisible(NodeOf(far), &enabledTable, 1, ~0u));
}

// Erasing a group from the middle moves the last record into its slot and
// re-indexes that group's scene nodes at once.
TEST_F(RenderersLODGroup, RemovalFromTheMiddleReindexesTheMovedGroup)
{
    MeshRenderer& a = MakeRenderer("A");
    MeshRenderer& b = MakeRenderer("B");
    MeshRenderer& c = MakeRenderer("C");
    Renderer::ProcessPendingRenderers();
    LODGroup& groupA = MakeGroup("GA", {{&a}});
    LODGroup& groupB = MakeGroup("GB", {{&b}});
    LODGroup& groupC = MakeGroup("GC", {{}, {&c}});
    const int32_t middle = groupB.GetManagerIndex();
    const size_t records = GetLODGroupManager()->GetRecordCount();
    // The group to be moved must hold the last record; otherwise erasing the middle one would not
    // show the re-indexing.
    ASSERT_EQ(groupC.GetManagerIndex(), int32_t(records) - 1);
    groupB.GetGameObject()->SetActive(false);
    // An inactive game object takes its group out entirely, which gives -1; a disabled component
    // on an active object gives 0.
    EXPECT_EQ(groupB.GetManagerIndex(), -1);
    EXPECT_EQ(GetLODGroupManager()->GetRecordCount(), records - 1);
    EXPECT_EQ(groupC.GetManagerIndex(), middle);
    // The record's pointer back to its group moves with it, which is how the manager's record and
    // the group's index stay in agreement.
    EXPECT_EQ(GetLODGroupManager()->GetRecord(middle).group, &groupC);
    EXPECT_EQ(NodeOf(c).lodGroup, middle);
    EXPECT_EQ(NodeOf(c).lodMask, 2u);
    EXPECT_EQ(NodeOf(b).lodMask, 0u);
    EXPECT_LT(groupA.GetManagerIndex(), middle);

    // A destroyed renderer leaves its group by swap.
    MeshRenderer& d = MakeRenderer("D");
    groupA.UnregisterLODGroup();
    groupA.GetLODs()[0].renderers.push_back(LODRenderer{PPtr<Renderer>(d.GetInstanceID())});
    groupA.RegisterLODGroup();
    ASSERT_EQ(groupA.GetLinkedRenderers().size(), 2u);
    // This also removes the renderer's game object, whose id TearDown then finds to be null.
    DestroyObjectHighLevel(a.GetGameObject());
    ASSERT_EQ(groupA.GetLinkedRenderers().size(), 1u);
    // The last link takes the freed place, so D moves from position 1 to 0.
    EXPECT_EQ(groupA.GetLinkedRenderers()[0], &d);
}

// Reset levels, world size and transform changes.
TEST_F(RenderersLODGroup, ResetWorldSizeAndTransformChanges)
{
    Vantu::GameObject* object = CreateGameObject("Sized", "Transform", "LODGroup", nullptr);
    m_Objects.push_back(object->GetInstanceID());
    LODGroup& group = *static_cast<LODGroup*>(object->GetComponentExactClassID(ClassID(LODGroup)));
    group.Reset();
    group.PostReset();
    ASSERT_EQ(group.GetLODCount(), 3);
    const float heights[3] = {0.6f, 0.3f, 0.1f};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(group.LevelAt(i).screenRelativeHeight, heights[i]);
        EXPECT_EQ(group.LevelAt(i).fadeMode, 0);
        EXPECT_TRUE(group.LevelAt(i).renderers.empty());
    }
    EXPECT_EQ(group.GetSize(), 1.0f);

    group.SetSize(4);
    object->GetTransform()->SetLocalScale(Vector3f(2, -3, 1));
    // The largest scale axis counts, without its sign: 4 x 3 = 12.
    EXPECT_FLOAT_EQ(group.WorldSize(), 12.0f);

    group.SetLocalReferencePoint(Vector3f(1, 0, 0));
    group.OnAfterLoad(kAfterLoadDefault);
    const int32_t index = group.GetManagerIndex();
    ASSERT_GE(index, 1);
    const LODGroupRecord& record = GetLODGroupManager()->GetRecord(index);
    // The local point (1, 0, 0) goes through the whole transform, so the x scale of 2 carries it
    // to (2, 0, 0).
    EXPECT_EQ(record.referencePoint, Vector3f(2, 0, 0));
    EXPECT_FLOAT_EQ(record.thresholds[0], 12.0f / 0.6f);

    // A move replaces the point only; a scale change rebuilds the thresholds.
    object->GetTransform()->SetPosition(Vector3f(0, 5, 0));
    EXPECT_EQ(GetLODGroupManager()->GetRecord(index).referencePoint, Vector3f(2, 5, 0));
    EXPECT_FLOAT_EQ(GetLODGroupManager()->GetRecord(index).thresholds[0], 12.0f / 0.6f);
    object->GetTransform()->SetLocalScale(Vector3f(1, 1, 1));
    // The scale moves the reference point as well, from x = 2 to x = 1, and the world size falls
    // from 12 to 4.
    EXPECT_EQ(GetLODGroupManager()->GetRecord(index).referencePoint, Vector3f(1, 5, 0));
    EXPECT_FLOAT_EQ(GetLODGroupManager()->GetRecord(index).thresholds[0], 4.0f / 0.6f);

    // A fade across level 0 whose threshold equals the world size has a band
    // of no width: fade 0, not NaN.
    group.GetLODs() = MakeLevels({{1.0f, 1, 0}});
    // Levels written through the reference from GetLODs do not reach the record by themselves;
    // OnAfterLoad brings it up to date.
    group.OnAfterLoad(kAfterLoadDefault);
    const size_t count = GetLODGroupManager()->GetRecordCount();
    std::vector<uint8_t> masks(count);
    std::vector<float> fades(count, 7.0f);
    CameraLODParameters camera;
    camera.position = Vector3f(1, 5, -1);
    GetLODGroupManager()->ComputeLODs(camera, masks.data(), fades.data());
    EXPECT_EQ(masks[size_t(group.GetManagerIndex())], 1);
    EXPECT_EQ(fades[size_t(group.GetManagerIndex())], 0.0f);
}

// A stored group of nine levels is cut to eight when read, and its record
// holds eight; the stored form round-trips.
TEST_F(RenderersLODGroup, StoredGroupsAreCutToEightLevels)
{
    MeshRenderer& renderer = MakeRenderer("Listed");
    LODGroup& group = MakeGroup("Nine", {{&renderer}});
    // The group stays unregistered from here on, so the renderer is free to be linked to the group
    // read from the bytes.
    group.UnregisterLODGroup();
    group.GetLODs() = MakeLevels({{0.9f, 1, 0},
                                  {0.8f, 2, 0.25f},
                                  {0.7f, 0, 0},
                                  {0.6f, 0, 0},
                                  {0.5f, 0, 0},
                                  {0.4f, 0, 0},
                                  {0.3f, 0, 0},
                                  {0.2f, 0, 0},
                                  {0.1f, 0, 0}});
    group.GetLODs()[0].renderers.push_back(LODRenderer{PPtr<Renderer>(renderer.GetInstanceID())});
    // Listed in the ninth level too, which is the one the reading cuts off together with its
    // renderer list.
    group.GetLODs()[8].renderers.push_back(LODRenderer{PPtr<Renderer>(renderer.GetInstanceID())});
    group.SetSize(2.5f);
    group.SetLocalReferencePoint(Vector3f(1, 2, 3));
    const std::vector<uint8_t> bytes = WriteStoredObject(group);

    Vantu::GameObject* object = CreateGameObject("Read", "Transform", "LODGroup", nullptr);
    m_Objects.push_back(object->GetInstanceID());
    LODGroup& read = *static_cast<LODGroup*>(object->GetComponentExactClassID(ClassID(LODGroup)));
    // Reading replaces the levels, so the new group is taken out of the manager first and
    // registered again by OnAfterLoad below.
    read.UnregisterLODGroup();
    ReadStoredObject<StreamReadTransfer>(read, bytes);
    ASSERT_EQ(read.GetLODCount(), 8);
    EXPECT_EQ(read.GetSize(), 2.5f);
    EXPECT_EQ(read.GetLocalReferencePoint(), Vector3f(1, 2, 3));
    EXPECT_EQ(read.LevelAt(1).fadeMode, 2);
    EXPECT_EQ(read.LevelAt(1).fadeTransitionWidth, 0.25f);
    EXPECT_EQ(read.LevelAt(0).renderers.size(), 1u);
    read.OnAfterLoad(kAfterLoadDefault);
    ASSERT_GE(read.GetManagerIndex(), 1);
    EXPECT_EQ(GetLODGroupManager()->GetRecord(read.GetManagerIndex()).levelCount, 8);

    // A level count the bytes cannot hold is not believed: nothing near two
    // billion levels is made.
    group.GetLODs().clear();
    // The list is emptied first because the level count lies 8 bytes from the end only when no
    // level data follows it.
    std::vector<uint8_t> hostile = WriteStoredObject(group);
    PutStoredWord(hostile, hostile.size() - 8, 0x7FFFFFFF);
    read.UnregisterLODGroup();
    ReadStoredObject<StreamReadTransfer>(read, hostile);
    EXPECT_LE(read.GetLODCount(), 8);
}

// The group's local bounds gather its renderers' boxes, carried into the
// group's space; renderers without extent add nothing.
TEST_F(RenderersLODGroup, LocalBoundsFromListedRenderers)
{
    Mesh* mesh = MakeLiveObject<Mesh>();
    m_Made.push_back(mesh);
    const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
    mesh->SetVertices(positions, 3);
    mesh->SetSubMeshCount(1, false);
    // The box is a centre and half sizes, so it spans -1 to 1 on each axis, wider than the
    // triangle itself. The expected numbers below come from this box, not from the vertices.
    mesh->SetBounds(AABB{Vector3f(0, 0, 0), Vector3f(1, 1, 1)});
    MeshRenderer& shown = MakeRenderer("Shown");
    shown.SetSharedMesh(mesh);
    shown.GetGameObject()->GetTransform()->SetPosition(Vector3f(10, 0, 0));
    MeshRenderer& empty = MakeRenderer("Empty");
    // This renderer has no mesh. If its position counted, the smallest x would be (-50 - 4) / 2 =
    // -27.
    empty.GetGameObject()->GetTransform()->SetPosition(Vector3f(-50, 0, 0));
    LODGroup& group = MakeGroup("Bounds", {{&shown}, {&empty}});
    EXPECT_TRUE(CalculateLODGroupLocalBounds(group).IsEmpty() == false);
    group.GetGameObject()->GetTransform()->SetPosition(Vector3f(4, 0, 0));
    group.GetGameObject()->GetTransform()->SetLocalScale(Vector3f(2, 2, 2));
    const MinMaxAABB box = CalculateLODGroupLocalBounds(group);
    // The world box spans x from 9 to 11. Taking off the group's position 4 and dividing by its
    // scale 2 gives 2.5 to 3.5, and y and z shrink from 1 to 0.5 on either side.
    EXPECT_FLOAT_EQ(box.m_Min.x, 2.5f);
    EXPECT_FLOAT_EQ(box.m_Max.x, 3.5f);
    EXPECT_FLOAT_EQ(box.m_Min.y, -0.5f);
    EXPECT_FLOAT_EQ(box.m_Max.z, 0.5f);
}
