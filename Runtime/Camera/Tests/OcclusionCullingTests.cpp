/*
 * Tests occlusion culling from the baked bytes up to the scene that uses them. Mazes are built and
 * baked, loaded through the module, and queried from test views; a reference render of the same
 * boxes tells which objects are really seen. The checks are mostly one-sided: whatever the render
 * shows must be kept, while hidden objects may survive up to a limit or as long as some are
 * dropped. Object ids are indices into the maze's object list throughout, so query results,
 * renders and static lists can be compared directly. The scene fixture adds settings and a rebuilt
 * static part around the same module.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "Platform/OcclusionKit/OcclusionKit.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/IQualityOptions.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/OcclusionArea.h"
#include "Runtime/Camera/OcclusionModule.h"
#include "Runtime/Camera/OcclusionPortal.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/SceneSettings.h"
#include "Runtime/Camera/ShadowCulling.h"
#include "Runtime/Camera/Tests/CameraTestShaders.h"
#include "Runtime/Camera/Tests/CullingTestSupport.h"
#include "Runtime/Camera/Tests/OcclusionTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Tests/RenderTargetTestDevice.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/ScopedModuleInterface.h"

namespace
{
// The module registered for one test.
class CameraOcclusion : public ::testing::Test
{
protected:
    // Engine classes have to be set up before a test creates objects of them.
    static void SetUpTestSuite() { EnsureEngineClassesInitialized(); }
    // Declared before the registration, so it is constructed first and destroyed last; the
    // interface never points at a dead module.
    OcclusionModule module;
    ScopedModuleInterface<IOcclusion> registered{&module};

    OcclusionKit::DataSet* Load(const std::vector<uint8_t>& bytes)
    {
        return module.LoadOcclusionData(bytes.data(), bytes.size());
    }
};

// A visibility query for one view, single job.
std::set<int> QueryVisible(IOcclusion& occlusion, const OcclusionKit::DataSet* data, const TestView& view,
                           const uint8_t* portalStates, bool* failed = nullptr)
{
    SceneCullingParameters parameters;
    FillParameters(view, parameters);
    parameters.occlusionData = data;
    parameters.portalStates = portalStates;
    OcclusionKit::Visibility* visibility = occlusion.CreateVisibility(data, nullptr, kMemTempAlloc);
    // The query answers true when it fails, for example when the view lies in no cell.
    const bool didFail = occlusion.QueryPortalVisibility(visibility, parameters, 0, 0, 1);
    if (failed != nullptr)
        *failed = didFail;
    // The indices are copied out here because the visibility's object list is destroyed on the
    // next line.
    std::set<int> visible(visibility->objects, visibility->objects + visibility->objectCount);
    occlusion.DestroyVisibility(visibility, kOcclusionDestroyObjectList, kMemTempAlloc);
    return visible;
}

Maze BakedMaze(OcclusionBakeResult& baked, int roomsX, int roomsZ, bool portals = false)
{
    Maze maze = BuildMaze(roomsX, roomsZ, 6.0f, portals);
    std::string error;
    // Only records a failed bake; callers that load the result stop at their own null check.
    EXPECT_TRUE(BakeOcclusionData(maze.input, OcclusionBakeSettings(), baked, error)) << error;
    return maze;
}

// Compares the query with a render from six views. Keeping a hidden object only costs work, so
// that is limited by a ratio, but dropping a seen one is an error in any view.
TEST_F(CameraOcclusion, MazeKeepsEverySeenObjectAndDropsMostHiddenOnes)
{
    OcclusionBakeResult baked;
    const Maze maze = BakedMaze(baked, 5, 5);
    OcclusionKit::DataSet* data = Load(baked.data);
    ASSERT_NE(data, nullptr);
    // Equal counts are what allow a query's ids to be used as indices into the maze's objects.
    EXPECT_EQ(module.GetStaticObjectCount(data), int(maze.input.objects.size()));
    EXPECT_GT(baked.occluderCount, 0);
    // Rooms are 6 units wide, so the maze covers 0 to 30 in x and z and (15, 15) is the centre of
    // the middle room. The other positions lie in corner rooms, at walls and at differing heights.
    const struct
    {
        Vector3f position, forward;
    } views[] = {
        {{3.0f, 1.6f, 3.0f}, {1.0f, 0.0f, 0.3f}},     {{15.0f, 1.6f, 15.0f}, {0.0f, 0.0f, 1.0f}},
        {{15.0f, 1.6f, 15.0f}, {-1.0f, -0.2f, 0.0f}}, {{27.0f, 1.6f, 3.5f}, {-1.0f, 0.0f, 1.0f}},
        {{9.0f, 2.5f, 20.0f}, {1.0f, -0.5f, -1.0f}},  {{3.0f, 1.2f, 27.0f}, {1.0f, 0.0f, 0.0f}},
    };
    // The totals run over all views, so one open view that hides little can be balanced by the
    // others.
    size_t hiddenTotal = 0, removedTotal = 0;
    for (const auto& v : views)
    {
        const TestView view = MakeView(v.position, v.forward);
        const std::set<int> visible = QueryVisible(module, data, view, nullptr);
        const std::set<int> seen = RenderObjectIDs(maze.input.objects, view, 256);
        for (int id : seen)
            EXPECT_TRUE(visible.count(id))
                << "object " << id << " is seen from (" << v.position.x << ", " << v.position.z << ") but culled";
        // Counts the objects the render does not show and how many of those the query dropped.
        for (size_t o = 0; o < maze.input.objects.size(); ++o)
            if (!seen.count(int(o)))
            {
                ++hiddenTotal;
                removedTotal += visible.count(int(o)) == 0 ? 1 : 0;
            }
    }
    // With 100 hidden objects over all views, at least 60 must have been dropped; without this, a
    // query that keeps everything would pass.
    EXPECT_GE(double(removedTotal), 0.6 * double(hiddenTotal));
    module.UnloadOcclusionData(data);
}

// Changes one word of a good set at a time and expects a refusal. The offsets are computed from
// the header's counts, so the test has to follow any change to the stored layout.
TEST_F(CameraOcclusion, DataRefusesDamagedSets)
{
    OcclusionBakeResult baked;
    // Two rooms with a door give the set at least one portal, which some of the damages below
    // need.
    BakedMaze(baked, 2, 1, true);
    const std::vector<uint8_t>& good = baked.data;
    // The undamaged bytes must load, or the refusals below would prove nothing.
    ASSERT_NE(Load(good), nullptr);
    // The header is 16 words, 64 bytes, and the object boxes start right behind it. A damage at
    // byte offset n changes header word n / 4.
    uint32_t h[16];
    std::memcpy(h, good.data(), sizeof h);
    // Each section starts where the previous one ends. With 10 objects of 28 bytes, the cells
    // begin at 64 + 280 = 344.
    const size_t objects = 64, cells = objects + size_t(h[4]) * 28, clusters = cells + size_t(h[5]) * 28;
    const size_t clusterObjects = clusters + size_t(h[6]) * 32;
    // One bit per cluster, rounded up to whole words: 32 clusters need one word and 33 need two.
    const size_t visibleWords = (h[6] + 31) / 32;
    // The last term has one row per cluster and 8 bytes per word, because there are two tables of
    // 4-byte words: one for open doors and one for closed ones.
    const size_t portals = clusterObjects + size_t(h[7]) * 4 + size_t(h[8]) * 4 + size_t(h[6]) * visibleWords * 8;
    // After the portals and occluders: the spanning objects' cluster lists
    // and the clusters' occluder lists, each a start array and its entries.
    const size_t spanningStart = portals + size_t(h[9]) * 36 + size_t(h[10]) * 24;
    // A start array has one entry more than it has lists, so the last entry is the end of the
    // final list.
    const size_t spanningClusters = spanningStart + (size_t(h[8]) + 1) * 4;
    const size_t occluderStart = spanningClusters + size_t(h[11]) * 4;
    // This start array is two longer than the cluster count: it describes one list beyond those of
    // the clusters and then the end.
    const size_t clusterOccluders = occluderStart + (size_t(h[6]) + 2) * 4;
    // If the computed end were not the size of the data, the offsets would be wrong and the
    // damages would hit other fields than their names say.
    ASSERT_EQ(clusterOccluders + size_t(h[12]) * 4, good.size());
    // The damages overwrite the second cluster object and the first portal, spanning cluster and
    // occluder entry, so these must exist.
    ASSERT_GT(h[7], 1u);
    ASSERT_GT(h[9], 0u);
    ASSERT_GT(h[11], 0u);
    ASSERT_GT(h[12], 0u);
    // NaN compares false with every number, so a box check that only looks for min above max would
    // let it through.
    const float nan = std::nanf("");
    struct Damage
    {
        const char* name;
        size_t at;
        uint32_t value;
        bool truncate;
    };
    uint32_t nanBits, farBits;
    std::memcpy(&nanBits, &nan, 4);
    // A finite value far outside the maze, to break the rule that a cell lies inside its cluster
    // while the number itself is valid.
    const float far = -1000.0f;
    std::memcpy(&farBits, &far, 4);
    // Limits are tested close to the edge where possible: h[10] as an occluder index is one past
    // the last, and the list ends are off by one. The huge starts such as 0xFFFFFFF0 test that
    // adding to an offset cannot wrap around 32 bits unnoticed.
    const Damage damages[] = {
        {"truncated", 0, 0, true},
        {"other mark", 0, 0x12345678u, false},
        {"unknown version", 4, OcclusionKit::kDataSetVersion + 1, false},
        {"size field", 8, h[2] + 4, false},
        {"object count past the bytes", 16, 0x7FFFFFFFu, false},
        {"cluster count past the limit", 24, 9000, false},
        {"cell's cluster", cells + 24, 77, false},
        {"cell outside its cluster", cells, farBits, false},
        {"object box", objects, nanBits, false},
        {"cluster object range", clusters + 24, 0xFFFFFF00u, false},
        {"object listed twice", clusterObjects + 4, 0, false},
        {"portal's cluster", portals + 24, 1000, false},
        {"spanning lists' end", spanningStart + size_t(h[8]) * 4, h[11] + 1, false},
        {"spanning list going back", spanningStart + 4, 0xFFFFFFF0u, false},
        {"spanning object's cluster", spanningClusters, 1000, false},
        {"occluder lists' end", occluderStart + (size_t(h[6]) + 1) * 4, h[12] - 1, false},
        {"cluster's occluder", clusterOccluders, h[10], false},
    };
    for (const Damage& damage : damages)
    {
        // Each damage starts from a new copy, so a refusal has a single cause.
        std::vector<uint8_t> bytes = good;
        // One byte less is enough, as the data then no longer has the size its header states.
        if (damage.truncate)
            bytes.pop_back();
        else
            std::memcpy(&bytes[damage.at], &damage.value, 4);
        // Created inside the loop so that the captured text belongs to this load alone.
        ConsoleCapture console;
        EXPECT_EQ(Load(bytes), nullptr) << damage.name;
        EXPECT_NE(console.Text().find("The occlusion culling data is damaged"), std::string::npos) << damage.name;
    }
    // A header claiming millions of everything in a few bytes is refused
    // before anything is placed.
    std::vector<uint8_t> hostile(good.begin(), good.begin() + 64);
    // Words 4 to 10 are the counts of the sections. The mark and version before them stay valid,
    // so the header is still recognised as one of this format.
    for (int field = 4; field <= 10; ++field)
        std::memcpy(&hostile[size_t(field) * 4], &OcclusionKit::kMaxObjects, 4);
    // The size query signals a refusal with 0, before memory for the set is needed.
    EXPECT_EQ(OcclusionKit::GetLoadedDataSetSize(hostile.data(), hostile.size()), 0u);
    {
        ConsoleCapture console;
        EXPECT_EQ(Load(hostile), nullptr);
    }
    // Older versions, in the current layout and in the one before the
    // spanning objects' and occluders' lists.
    std::vector<uint8_t> old = good;
    // Byte 4 is the low byte of the version word on a little-endian machine, so this writes
    // version 1.
    old[4] = 1;
    std::vector<uint8_t> before = good;
    before[4] = 2;
    // The spanning and occluder lists are the last sections, so cutting at their start leaves the
    // earlier layout.
    before.resize(spanningStart);
    const uint32_t beforeSize = uint32_t(before.size());
    // The size word has to match the shortened data, so that the version is the reason for the
    // refusal and not the size.
    std::memcpy(&before[8], &beforeSize, 4);
    // Bytes 44 to 51 are words 11 and 12, the entry counts of the two lists that were cut off.
    std::memset(&before[44], 0, 8);
    // An old version gets the message that asks for a new bake, not the one for damaged data.
    for (const std::vector<uint8_t>* bytes : {&old, &before})
    {
        ConsoleCapture console;
        EXPECT_EQ(Load(*bytes), nullptr);
        EXPECT_NE(console.Text().find("Loading deprecated Occlusion Culling is not supported. Please rebake the "
                                      "occlusion culling data."),
                  std::string::npos);
    }
    // A null pointer and a size of 0 are each enough to get no set.
    EXPECT_EQ(module.LoadOcclusionData(nullptr, 0), nullptr);
    EXPECT_EQ(module.LoadOcclusionData(good.data(), 0), nullptr);
}

// A renderer of the static list: only its box matters.
class BoxRenderer final : public BaseRenderer
{
public:
    // The overrides below do nothing or return empty values: the cull works from the boxes in the
    // lists, and nothing is drawn.
    BoxRenderer() : BaseRenderer(kRendererMesh) {}
    void Render(int, const ChannelAssigns&) override {}
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 0; }
    PPtr<Vantu::Material> GetMaterial(int) const override { return PPtr<Vantu::Material>(); }
    void UpdateTransformInfo() override {}
};

// A whole cull over hand-made static and dynamic lists of the maze's boxes.
struct MazeCull
{
    // Nodes and bounds are parallel arrays in the order of the maze's objects, so a static index
    // in the result is also an object id of the baked data.
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    std::vector<SceneNode> dynamicNodes;
    std::vector<AABB> dynamicBounds;
    // All nodes point at this member, so a copied or moved MazeCull would hold nodes that point
    // into the old one.
    BoxRenderer renderer;

    explicit MazeCull(const Maze& maze)
    {
        for (const OcclusionBakeObject& object : maze.input.objects)
        {
            SceneNode node;
            node.renderer = &renderer;
            nodes.push_back(node);
            bounds.push_back(object.bounds);
        }
        // Dynamic boxes: one per room, at head height.
        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < 5; ++j)
            {
                SceneNode node;
                node.renderer = &renderer;
                dynamicNodes.push_back(node);
                // Each box is one unit wide in the centre of its room: i = 1, j = 2 gives x 8.5 to
                // 9.5 and z 14.5 to 15.5 around the centre (9, 15).
                dynamicBounds.push_back(BoxFromMinMax(Vector3f(float(i) * 6 + 2.5f, 1.0f, float(j) * 6 + 2.5f),
                                                      Vector3f(float(i) * 6 + 3.5f, 2.0f, float(j) * 6 + 3.5f)));
            }
    }

    // The visible static and dynamic indices, sorted.
    std::pair<std::vector<int>, std::vector<int>> Cull(const TestView& view, const void* data, bool* used = nullptr,
                                                       std::vector<Light*>* lights = nullptr)
    {
        CullResults results;
        FillParameters(view, results.parameters);
        // Lights are culled only when the caller wants them, so the other tests do not depend on
        // lights in the scene.
        results.parameters.cullLights = lights != nullptr ? 1 : 0;
        // 1000 is far more than the maze's 30 units, so no object is dropped for its distance and
        // only frustum and occlusion matter.
        for (float& distance : results.parameters.layerCullDistances)
            distance = 1000.0f;
        RendererList lists[kRendererListCount];
        lists[kStaticRenderers] = {bounds.data(), nodes.data(), nodes.size()};
        lists[kDynamicRenderers] = {dynamicBounds.data(), dynamicNodes.data(), dynamicNodes.size()};
        // The order is fixed: the output is prepared from the data and lists, the cull starts, and
        // SyncAll waits for its jobs. Results read before that could be incomplete.
        PrepareCullingOutput(results, data, lists);
        CullScene(results);
        results.SyncAll();
        if (used != nullptr)
            *used = results.output.useOcclusion;
        if (lights != nullptr)
            for (const ActiveLight& light : results.activeLights.lights)
                lights->push_back(light.light);
        std::pair<std::vector<int>, std::vector<int>> out;
        for (int k = 0; k < 2; ++k)
        {
            const IndexList& list = results.output.visible[k];
            std::vector<int>& into = k == 0 ? out.first : out.second;
            // Copied because the index lists belong to the results, which end with this call.
            into.assign(list.indices, list.indices + list.size);
            // Sorting makes lists comparable whatever order the jobs finished in, and the binary
            // search in the test below requires it.
            std::sort(into.begin(), into.end());
        }
        return out;
    }
};

// Covers both ends of the cull: a view the data knows nothing about, and one where several jobs
// must give the same answer as one.
TEST_F(CameraOcclusion, CullOutsideEveryCellFallsBackToFrustumAndJobsMergeToOneQuery)
{
    OcclusionBakeResult baked;
    const Maze maze = BakedMaze(baked, 5, 5);
    OcclusionKit::DataSet* data = Load(baked.data);
    ASSERT_NE(data, nullptr);
    MazeCull cull(maze);

    // Outside the maze: the query fails and the cull is the frustum cull.
    const TestView outside = MakeView(Vector3f(-10.0f, 1.6f, 15.0f), Vector3f(1.0f, 0.0f, 0.1f));
    // Starts false, and the view at x = -10 lies outside the maze, which begins at 0, so the query
    // itself has to report the failure.
    bool failed = false;
    QueryVisible(module, data, outside, nullptr, &failed);
    EXPECT_TRUE(failed);
    // Starts true so that the false expected below can only come from the cull.
    bool used = true;
    const auto fallback = cull.Cull(outside, data, &used);
    EXPECT_FALSE(used);
    // A failed query must cost nothing in correctness: the result equals a cull without data.
    EXPECT_EQ(fallback, cull.Cull(outside, nullptr));

    // Inside: the same visible sets from one query and from six merged ones.
    const TestView inside = MakeView(Vector3f(15.0f, 1.6f, 15.0f), Vector3f(0.3f, 0.0f, 1.0f));
    std::pair<std::vector<int>, std::vector<int>> single, merged;
    {
        // The worker count is set only for the block, so the two culls differ in nothing else.
        ScopedWorkers workers(0);
        single = cull.Cull(inside, data, &used);
        EXPECT_TRUE(used);
    }
    {
        ScopedWorkers workers(4);
        merged = cull.Cull(inside, data, &used);
        EXPECT_TRUE(used);
    }
    EXPECT_EQ(single, merged);
    const auto frustum = cull.Cull(inside, nullptr);
    // Strictly fewer, or the equality above could hold simply because occlusion removed nothing.
    EXPECT_LT(single.first.size(), frustum.first.size());
    EXPECT_LT(single.second.size(), frustum.second.size());
    // Occlusion only removes: every kept index passes the frustum cull too.
    for (int index : single.first)
        EXPECT_TRUE(std::binary_search(frustum.first.begin(), frustum.first.end(), index));
    module.UnloadOcclusionData(data);
}

// Compares the lights kept with and without data, so a lamp missing from the second list can only
// have been dropped by occlusion.
TEST_F(CameraOcclusion, LightSelectionDropsALightHiddenBehindTheWalls)
{
    OcclusionBakeResult baked;
    const Maze maze = BakedMaze(baked, 5, 5);
    OcclusionKit::DataSet* data = Load(baked.data);
    ASSERT_NE(data, nullptr);
    MazeCull cull(maze);
    std::vector<int> made;
    auto place = [&](const Vector3f& position, int shadows)
    {
        Vantu::GameObject* gameObject = CreateGameObject("lamp", "Transform", "Light", nullptr);
        // Ids are kept instead of pointers, so the cleanup can look up whether an object still
        // exists.
        made.push_back(gameObject->GetInstanceID());
        gameObject->GetTransform()->SetPosition(position);
        // Components follow the order of the names given above, so index 0 is the Transform and 1
        // the Light.
        Light& light = *static_cast<Light*>(gameObject->GetComponentPtrAtIndex(1));
        light.SetType(kLightPoint);
        // A range of 1 keeps each lamp inside its room: the one at (10, 27) reaches x 9 to 11 and
        // z 26 to 28, within the room from 6 to 12 and 24 to 30.
        light.SetRange(1.0f);
        light.SetColor(ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
        light.GetShadows().m_Type = shadows;
        // The light's cached transform and derived values are refreshed by hand after the setters,
        // since the cull follows with no frame in between.
        light.UpdateTransformCache();
        light.RecalculateDerivedData();
        return &light;
    };
    // One lamp in the camera's room, two two rooms ahead behind the walls
    // (in view, but no line of sight reaches them), with and without shadows.
    Light* near = place(Vector3f(16.0f, 1.5f, 17.0f), 0);
    Light* hidden = place(Vector3f(10.0f, 1.5f, 27.0f), 0);
    Light* hiddenShadowed = place(Vector3f(9.0f, 1.5f, 26.0f), 1);
    const TestView view = MakeView(Vector3f(15.0f, 1.6f, 13.0f), Vector3f(0.0f, 0.0f, 1.0f));
    std::vector<Light*> plain, occluded;
    // The run without data proves that all three lamps pass the frustum and that distance or range
    // did not remove them.
    cull.Cull(view, nullptr, nullptr, &plain);
    cull.Cull(view, data, nullptr, &occluded);
    auto has = [](const std::vector<Light*>& list, Light* light)
    { return std::find(list.begin(), list.end(), light) != list.end(); };
    EXPECT_TRUE(has(plain, near));
    EXPECT_TRUE(has(plain, hidden));
    EXPECT_TRUE(has(plain, hiddenShadowed));
    EXPECT_TRUE(has(occluded, near));
    EXPECT_FALSE(has(occluded, hidden));
    EXPECT_FALSE(has(occluded, hiddenShadowed));
    for (int id : made)
        if (Object* object = Object::IDToPointer(id))
            DestroyObjectHighLevel(object);
    module.UnloadOcclusionData(data);
}

// A sun's casters culled with the data keep every caster standing between a
// point the camera sees and the sun, and drop casters whose shadows fall
// only in rooms it cannot see.
TEST_F(CameraOcclusion, SunCastersKeepEveryShadowOnASeenPoint)
{
    OcclusionBakeResult baked;
    const Maze maze = BakedMaze(baked, 5, 5);
    OcclusionKit::DataSet* data = Load(baked.data);
    ASSERT_NE(data, nullptr);
    MazeCull cull(maze);
    // These options have to be registered before the cull, as shadow culling for the camera needs
    // shadows enabled and a shadow distance; 200 matches the far plane.
    CameraTestQuality quality;
    quality.quality.resolution = 3;
    quality.quality.shadows = 1;
    quality.quality.distance = 200.0f;
    ScopedModuleInterface<IQualityOptions> qualityScope(&quality);
    // The capabilities are global, so they are saved here and written back at the end for the
    // tests that follow.
    const GraphicsCaps savedCaps = GetGraphicsCaps();
    GetGraphicsCaps().hasRenderTextures = true;
    GetGraphicsCaps().hasShadowSamplers = true;
    std::vector<int> made;
    const Vector3f eye(15.0f, 1.6f, 13.0f);
    Vantu::GameObject* eyeObject = CreateGameObject("Eye", "Transform", "Camera", nullptr);
    made.push_back(eyeObject->GetInstanceID());
    eyeObject->GetTransform()->SetPosition(eye);
    Camera& camera = *static_cast<Camera*>(eyeObject->GetComponentExactClassID(ClassID(Camera)));
    camera.SetNear(0.1f);
    camera.SetFar(200.0f);
    camera.SetFieldOfView(60.0f);
    camera.SetAspect(1.0f);
    camera.SetRenderingPath(1);
    Vantu::GameObject* sunObject = CreateGameObject("Sun", "Transform", "Light", nullptr);
    made.push_back(sunObject->GetInstanceID());
    // Only the rotation is set, because a directional light has no meaningful position.
    sunObject->GetTransform()->SetRotation(EulerToQuaternion(Vector3f(0.7f, 0.4f, 0.0f)));
    Light& sun = *static_cast<Light*>(sunObject->GetComponentPtrAtIndex(1));
    sun.SetType(kLightDirectional);
    sun.SetColor(ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
    sun.GetShadows().m_Type = 1;
    sun.UpdateTransformCache();
    sun.RecalculateDerivedData();

    // Runs the same camera cull with or without occlusion data and returns the static casters kept
    // for the sun.
    auto casters = [&](const void* occlusionData)
    {
        CullResults results;
        SceneCullingParameters& parameters = results.parameters;
        Plane planes[6];
        // The planes come from the camera itself, so the scene cull and the shadow setup work with
        // the same view.
        ExtractProjectionPlanes(camera.GetWorldToClipMatrix(), planes);
        parameters.SetCullingPlanes(planes, 6);
        parameters.worldToClipMatrix = camera.GetWorldToClipMatrix();
        parameters.position = eye;
        parameters.forward = Vector3f(0.0f, 0.0f, 1.0f);
        parameters.nearClip = 0.1f;
        parameters.farClip = 200.0f;
        parameters.cullLights = 1;
        parameters.renderPath = 1;
        parameters.isForwardPath = 1;
        for (float& distance : parameters.layerCullDistances)
            distance = 1000.0f;
        RendererList lists[kRendererListCount];
        lists[kStaticRenderers] = {cull.bounds.data(), cull.nodes.data(), cull.nodes.size()};
        lists[kDynamicRenderers] = {cull.dynamicBounds.data(), cull.dynamicNodes.data(), cull.dynamicNodes.size()};
        PrepareCullingOutput(results, occlusionData, lists);
        // Has to come after the output is prepared and before CullScene, which does the work set
        // up here.
        PrepareCameraShadowCulling(camera, eye, results);
        CullScene(results);
        results.SyncAll();
        std::set<int> kept;
        EXPECT_EQ(results.output.useOcclusion, occlusionData != nullptr);
        // EXPECT with an early return, because the lambda returns a value and ASSERT could not be
        // used here.
        EXPECT_EQ(results.shadowedLights.size(), 1u);
        if (results.shadowedLights.empty())
            return kept;
        // The caster lists are synchronised separately from the visible lists, so this must come
        // before reading them.
        SyncShadowCasters(results.shadowedLights[0]);
        // The occlusion buffer for casters exists exactly when there is data to fill it.
        EXPECT_EQ(results.shadowedLights[0].occlusionBuffer != nullptr, occlusionData != nullptr);
        const IndexList& list = results.shadowedLights[0].casters[kStaticRenderers];
        kept.insert(list.indices, list.indices + list.size);
        return kept;
    };
    const std::set<int> withData = casters(data);
    const std::set<int> withoutData = casters(nullptr);
    // Proves that the data removed some casters; the checks below then show that none of those was
    // needed.
    EXPECT_LT(withData.size(), withoutData.size());
    // Occlusion only removes casters the light's planes keep.
    for (int index : withData)
        EXPECT_EQ(withoutData.count(index), 1u) << "object " << index;

    Matrix4x4f lightToWorld;
    ASSERT_TRUE(sun.GetWorldToLightMatrix().InvertAffine(lightToWorld));
    // Elements 8 to 10 are the light's forward axis in world space, the direction its rays travel,
    // so the negated vector points at the sun.
    const Vector3f towardsSun = -Normalize(Vector3f(lightToWorld[8], lightToWorld[9], lightToWorld[10]));
    const TestView view = MakeView(eye, Vector3f(0.0f, 0.0f, 1.0f));
    int checked = 0;
    // Follows a ray from each rendered point towards the sun; every box it hits casts a shadow on
    // something seen and must have been kept.
    for (const RenderedPixel& pixel : RenderObjectPixels(maze.input.objects, view, 64))
        for (size_t i = 0; i < maze.input.objects.size(); ++i)
        {
            float entry = 0.0f;
            // The pixel's own object is left out because the ray starts on its surface and would
            // hit it at once.
            if (int(i) == pixel.object || !RayHitsBox(maze.input.objects[i].bounds, pixel.point, towardsSun, entry))
                continue;
            ++checked;
            EXPECT_EQ(withData.count(int(i)), 1u) << "object " << i << " shadows a seen point but was dropped";
        }
    // Without a single hit the loop would pass while checking nothing.
    EXPECT_GT(checked, 0);
    for (int id : made)
        if (Object* object = Object::IDToPointer(id))
            DestroyObjectHighLevel(object);
    // Restored after the objects are gone, so camera and light live entirely under the changed
    // capabilities.
    GetGraphicsCaps() = savedCaps;
    module.UnloadOcclusionData(data);
}

// The scene settings in the manager table for one test, and the renderer
// scene's static part rebuilt from them.
class CameraOcclusionScene : public CameraOcclusion
{
protected:
    void SetUp() override
    {
        // The slot is shared by the whole test program, so its former content is kept for
        // TearDown.
        m_Previous = GetManagerFromTable(kSceneSettingsSlot);
        settings = static_cast<SceneSettings*>(
            Object::Produce(ClassID(SceneSettings), 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerSlot(kSceneSettingsSlot, settings);
    }
    // The order matters. Objects go first while scene and settings still exist, then the settings,
    // then the old slot value returns. The final rebuild makes the scene forget the data it took
    // from the destroyed settings, and the module, a fixture member, is still registered during
    // all of it.
    void TearDown() override
    {
        for (int id : m_Objects)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectHighLevel(object);
        settings->CleanupBeforeDestroy();
        DestroySingleObject(settings);
        SetManagerSlot(kSceneSettingsSlot, m_Previous);
        GetRendererScene().SetStaticDataDirty();
        GetRendererScene().RebuildIfNeeded();
    }
    Vantu::GameObject& Make(const char* component)
    {
        Vantu::GameObject* gameObject = CreateGameObject("occlusion", "Transform", component, nullptr);
        // Only the id is kept, so a test may destroy the object early and TearDown passes over it.
        m_Objects.push_back(gameObject->GetInstanceID());
        return *gameObject;
    }
    SceneSettings* settings = nullptr;

private:
    Object* m_Previous = nullptr;
    std::vector<int> m_Objects;
};

// Follows one portal through its states: unlisted, open, closed, and closed but inactive. Seeing
// through the door is expected for open and for inactive.
TEST_F(CameraOcclusionScene, PortalClosingHidesTheRoomBehindAndDeactivatingOpensIt)
{
    OcclusionBakeResult baked;
    Maze maze = BuildMaze(2, 1, 6.0f, true);
    ASSERT_EQ(maze.input.portals.size(), 1u);
    Vantu::GameObject& door = Make("OcclusionPortal");
    OcclusionPortal& portal = *static_cast<OcclusionPortal*>(door.GetComponentPtrAtIndex(1));
    // The component must be assigned before the bake, which copies it into the portal list handed
    // to the settings below.
    maze.input.portals[0].portal = &portal;
    std::string error;
    ASSERT_TRUE(BakeOcclusionData(maze.input, OcclusionBakeSettings(), baked, error)) << error;
    ASSERT_EQ(baked.portals.size(), 1u);
    // -1 means the portal has no place in the scene yet; the rebuild below gives it its index in
    // the baked list, 0.
    EXPECT_EQ(portal.GetPortalIndex(), -1);
    settings->SetOcclusionData(baked.data.data(), baked.data.size(), baked.objects, baked.portals);
    RendererScene& scene = GetRendererScene();
    scene.RebuildIfNeeded();
    ASSERT_NE(scene.GetOcclusionData(), nullptr);
    ASSERT_NE(scene.GetPortalStates(), nullptr);
    EXPECT_EQ(scene.GetStaticCount(), int(maze.input.objects.size()));
    EXPECT_EQ(portal.GetPortalIndex(), 0);

    // The crates of the far room (x beyond 8) are its own.
    std::set<int> farCrates;
    for (size_t o = 0; o < maze.input.objects.size(); ++o)
    {
        const AABB& box = maze.input.objects[o].bounds;
        // The far room starts at x = 6. The height limits keep boxes that stand between 0 and 1,
        // so taller ones such as walls are not counted.
        if (box.GetMin().x > 8.0f && box.GetMax().y < 1.0f && box.GetMin().y >= 0.0f)
            farCrates.insert(int(o));
    }
    ASSERT_FALSE(farCrates.empty());
    const TestView view = MakeView(Vector3f(3.0f, 1.0f, 3.0f), Vector3f(1.0f, -0.08f, 0.16f));
    const std::set<int> seen = RenderObjectIDs(maze.input.objects, view, 256);
    auto countFar = [&](const std::set<int>& set)
    {
        int n = 0;
        for (int id : set)
            n += farCrates.count(id) ? 1 : 0;
        return n;
    };
    // If no far crate were visible with the door open, the count of 0 expected after closing would
    // say nothing.
    ASSERT_GT(countFar(seen), 0) << "the test view must see a crate through the door";
    const OcclusionKit::DataSet* data = scene.GetOcclusionData();
    // The states are fetched from the scene for each query, so a change made through the component
    // shows up.
    std::set<int> open = QueryVisible(module, data, view, scene.GetPortalStates());
    for (int id : seen)
        EXPECT_TRUE(open.count(id)) << id;

    portal.SetOpen(false);
    // Called after the setter so that the closed state is in the scene's portal states before the
    // next query.
    portal.OnAfterLoad(kAfterLoadDefault);
    EXPECT_EQ(countFar(QueryVisible(module, data, view, scene.GetPortalStates())), 0);

    door.SetActive(false);
    // The stored flag is still closed, but a portal that is not active counts as open.
    EXPECT_TRUE(portal.IsOpen());
    open = QueryVisible(module, data, view, scene.GetPortalStates());
    for (int id : seen)
        EXPECT_TRUE(open.count(id)) << id;

    // An index past the data's portals changes nothing.
    ConsoleCapture console;
    // A copy of the state bytes, since the pointer leads to the live ones.
    const std::vector<uint8_t> before(scene.GetPortalStates(),
                                      scene.GetPortalStates() + OcclusionKit::GetPortalStateSize(*data));
    // The count is the first index past the end: with one portal, index 1.
    scene.SetPortalState(int(OcclusionKit::GetPortalCount(*data)), false);
    EXPECT_NE(console.Text().find("Invalid portal index"), std::string::npos);
    EXPECT_EQ(std::vector<uint8_t>(scene.GetPortalStates(), scene.GetPortalStates() + before.size()), before);
}

TEST_F(CameraOcclusionScene, StaticPrefixGetsAPlaceholderForEveryUnclaimedObject)
{
    // Objects 0-4 name: renderer A, renderer B, a stale entry, renderer B
    // again and an index past the list.
    OcclusionKit::DataSetDescription d;
    // Each value is the object's index into the renderer list handed to the settings; 99 lies past
    // its four entries.
    const uint32_t users[] = {0, 1, 2, 3, 99};
    for (uint32_t i = 0; i < 5; ++i)
    {
        // Unit boxes in a row along x, the i-th from i to i + 1.
        d.objects.push_back({{{float(i), 0, 0}, {float(i) + 1, 1, 1}}, users[i]});
        // All objects are listed as spanning, so the single cluster below can have an empty object
        // range.
        d.spanning.push_back(i);
    }
    d.cells.push_back({{{-1, -1, -1}, {10, 10, 10}}, 0});
    d.clusters.push_back({{{-1, -1, -1}, {10, 10, 10}}, 0, 0});
    // Bit 0 is set: the only cluster sees itself, with doors open as well as closed.
    d.visibleClusters = {1u};
    d.visibleClustersDoorsClosed = {1u};
    const std::vector<uint8_t> bytes = OcclusionKit::WriteDataSet(d);

    RendererScene& scene = GetRendererScene();
    // The scene is shared and may already hold nodes, so the counts below are relative to this
    // one.
    const size_t nodesBefore = scene.GetNodeCount();
    Vantu::GameObject& a = Make("MeshRenderer");
    Vantu::GameObject& b = Make("MeshRenderer");
    BaseRenderer* ra = dynamic_cast<BaseRenderer*>(a.GetComponentPtrAtIndex(1));
    BaseRenderer* rb = dynamic_cast<BaseRenderer*>(b.GetComponentPtrAtIndex(1));
    ASSERT_NE(ra, nullptr);
    ASSERT_NE(rb, nullptr);
    // Adds the renderer only if creating the object did not already do so, because it must not be
    // in the scene twice.
    if (!ra->IsInScene())
        ra->SetSceneHandle(scene.AddRenderer(*ra));
    if (!rb->IsInScene())
        rb->SetSceneHandle(scene.AddRenderer(*rb));
    dynamic_array<RendererReference> objects(kMemTempAlloc);
    objects.push_back(RendererReference(a.GetComponentPtrAtIndex(1)->GetInstanceID()));
    objects.push_back(RendererReference(b.GetComponentPtrAtIndex(1)->GetInstanceID()));
    // An id that belongs to no object, standing for a renderer deleted since the bake.
    objects.push_back(RendererReference(-987654));
    // The same renderer a second time: the first object claims it, so object 3 gets a placeholder.
    objects.push_back(objects[1]);
    settings->SetOcclusionData(bytes.data(), bytes.size(), objects,
                               dynamic_array<PPtr<OcclusionPortal>>(kMemTempAlloc));
    scene.RebuildIfNeeded();
    ASSERT_EQ(scene.GetStaticCount(), 5);
    const SceneNode* nodes = scene.GetNodes();
    EXPECT_EQ(nodes[0].renderer, ra);
    EXPECT_EQ(nodes[1].renderer, rb);
    // The stale entry, the repeated renderer and the index past the list all end as nodes without
    // a renderer, so code that walks the static part has to expect null.
    for (int i = 2; i < 5; ++i)
        EXPECT_EQ(nodes[i].renderer, nullptr) << i;
    // Placeholders are numbered too; a gap would shift later nodes against the object ids in the
    // baked data.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(nodes[i].staticIndex, i);
    EXPECT_EQ(ra->GetSceneHandle(), 0);
    EXPECT_EQ(rb->GetSceneHandle(), 1);
    // Five more and not seven: the two renderers moved into the static part and were not added
    // again.
    EXPECT_EQ(scene.GetNodeCount(), nodesBefore + 5);

    // Without the data the placeholders go and the renderers stay.
    settings->SetOcclusionData(nullptr, 0, objects, dynamic_array<PPtr<OcclusionPortal>>(kMemTempAlloc));
    // The rebuild has to move both renderers back among the ordinary nodes, which leaves
    // nodesBefore + 2.
    scene.RebuildIfNeeded();
    EXPECT_EQ(scene.GetStaticCount(), 0);
    EXPECT_EQ(scene.GetNodeCount(), nodesBefore + 2);
}

// Stores the settings, reads them into a second object and compares bytes, then reads again over
// live settings to see how the scene reacts.
TEST_F(CameraOcclusionScene, SceneSettingsRoundTripsTheDataSetAndItsLists)
{
    OcclusionBakeResult baked;
    BakedMaze(baked, 2, 1, true);
    dynamic_array<RendererReference> objects(kMemTempAlloc);
    // The maze's boxes have no renderers behind them, so the list gets null references, one for
    // each baked object.
    for (size_t i = 0; i < baked.objects.size(); ++i)
        objects.push_back(RendererReference(0));
    settings->SetOcclusionData(baked.data.data(), baked.data.size(), objects, baked.portals);
    ASSERT_TRUE(settings->HasSceneData());
    const std::vector<uint8_t> stored = WriteStoredObject(*settings);
    // The array's count, exactly the set's bytes, then the two lists.
    uint32_t count;
    // The stored form starts with a 4-byte count, so the set's bytes begin at offset 4.
    std::memcpy(&count, stored.data(), 4);
    EXPECT_EQ(count, module.GetOcclusionDataSize(settings->GetOcclusionData()));
    EXPECT_EQ(std::vector<uint8_t>(stored.begin() + 4, stored.begin() + 4 + count), baked.data);
    // A size that is a multiple of 4 leaves the lists that follow aligned without padding.
    EXPECT_EQ(count % 4, 0u);

    // This second object is never put into the manager slot, so reading it leaves the scene's own
    // settings alone.
    SceneSettings* read =
        static_cast<SceneSettings*>(Object::Produce(ClassID(SceneSettings), 0, kMemBaseObject, kCreateObjectDefault));
    ReadStoredObject<StreamReadTransfer>(*read, stored);
    ASSERT_NE(read->GetOcclusionData(), nullptr);
    EXPECT_EQ(read->GetPVSObjectsArray().size(), baked.objects.size());
    EXPECT_EQ(read->GetPVSPortalsArray().size(), 1u);
    // Writing the copy again must give identical bytes, which also covers fields without a check
    // of their own.
    EXPECT_EQ(WriteStoredObject(*read), stored);
    // A re-read replaces the set; an empty one leaves none and writes none.
    SceneSettings* empty =
        static_cast<SceneSettings*>(Object::Produce(ClassID(SceneSettings), 0, kMemBaseObject, kCreateObjectDefault));
    const std::vector<uint8_t> emptyStored = WriteStoredObject(*empty);
    // Twelve zero bytes are three empty arrays, each just a 4-byte count: the data, the objects
    // and the portals.
    EXPECT_EQ(emptyStored, std::vector<uint8_t>(12, 0));
    // Reading the empty form over loaded settings must release the old set and not leave it in
    // place.
    ReadStoredObject<StreamReadTransfer>(*read, emptyStored);
    EXPECT_EQ(read->GetOcclusionData(), nullptr);
    EXPECT_FALSE(read->HasSceneData());
    DestroySingleObject(empty);
    DestroySingleObject(read);

    // Re-reading the scene's own settings makes the scene drop its static
    // part before the next camera.
    RendererScene& scene = GetRendererScene();
    scene.RebuildIfNeeded();
    EXPECT_EQ(scene.GetStaticCount(), int(baked.objects.size()));
    ReadStoredObject<StreamReadTransfer>(*settings, stored);
    // The count is 0 without a rebuild in between, because reading replaced the set that the
    // static part was built from.
    EXPECT_EQ(scene.GetStaticCount(), 0);
    // After loading has finished, the next rebuild brings the static part back from the new set.
    settings->OnAfterLoad(kAfterLoadDefault);
    scene.RebuildIfNeeded();
    EXPECT_EQ(scene.GetStaticCount(), int(baked.objects.size()));
}

// Checks the defaults, the byte order and a round trip of both components. The values are all
// different, so two swapped fields would be noticed.
TEST_F(CameraOcclusion, ComponentsStoreTheirFieldsInOrder)
{
    OcclusionArea* area = MakeLiveObject<OcclusionArea>();
    // A fresh area is empty and no view volume; Reset gives the useful defaults of size 1 and the
    // flag set.
    EXPECT_EQ(area->GetSize(), Vector3f(0, 0, 0));
    EXPECT_FALSE(area->GetIsViewVolume());
    area->Reset();
    EXPECT_EQ(area->GetSize(), Vector3f(1, 1, 1));
    EXPECT_EQ(area->GetCenter(), Vector3f(0, 0, 0));
    EXPECT_TRUE(area->GetIsViewVolume());
    area->SetSize(Vector3f(2, 3, 4));
    area->SetCenter(Vector3f(5, 6, 7));
    area->SetIsViewVolume(false);
    std::vector<uint8_t> bytes = WriteStoredObject(*area);
    // Game object reference (12), size, centre, the flag and its padding.
    ASSERT_EQ(bytes.size(), 40u);
    // 12 + 12 + 12 + 1 + 3 = 40 bytes. The size comes before the centre, so byte 12 holds the
    // size's x, 2.
    float first;
    std::memcpy(&first, &bytes[12], 4);
    EXPECT_EQ(first, 2.0f);
    OcclusionArea* areaRead = MakeLiveObject<OcclusionArea>();
    ReadStoredObject<StreamReadTransfer>(*areaRead, bytes);
    EXPECT_EQ(areaRead->GetSize(), Vector3f(2, 3, 4));
    EXPECT_EQ(areaRead->GetCenter(), Vector3f(5, 6, 7));
    EXPECT_FALSE(areaRead->GetIsViewVolume());

    OcclusionPortal* portal = MakeLiveObject<OcclusionPortal>();
    EXPECT_EQ(portal->GetPortalIndex(), -1);
    EXPECT_TRUE(portal->GetOpen());
    // Unlike the area, a portal already has size 1 before Reset.
    EXPECT_EQ(portal->GetSize(), Vector3f(1, 1, 1));
    portal->Reset();
    EXPECT_EQ(portal->GetSize(), Vector3f(1, 1, 1));
    portal->SetOpen(false);
    portal->SetCenter(Vector3f(1, 2, 3));
    portal->SetSize(Vector3f(4, 5, 6));
    bytes = WriteStoredObject(*portal);
    // Game object reference, the flag and its padding, centre, size.
    ASSERT_EQ(bytes.size(), 40u);
    // The portal stores its flag first, then the centre and the size, so the closed flag is at
    // byte 12 and the centre's x at 16 after three bytes of padding.
    EXPECT_EQ(bytes[12], 0);
    std::memcpy(&first, &bytes[16], 4);
    EXPECT_EQ(first, 1.0f);
    OcclusionPortal* portalRead = MakeLiveObject<OcclusionPortal>();
    ReadStoredObject<StreamReadTransfer>(*portalRead, bytes);
    EXPECT_FALSE(portalRead->GetOpen());
    EXPECT_EQ(portalRead->GetCenter(), Vector3f(1, 2, 3));
    EXPECT_EQ(portalRead->GetSize(), Vector3f(4, 5, 6));
    // Not attached: effectively open. Unlisted: it never reaches the scene.
    EXPECT_TRUE(portalRead->IsOpen());
    ConsoleCapture console;
    // The index is still -1, so neither call may pass a state to the scene; an empty console shows
    // that no invalid index was reported.
    portalRead->OnAfterLoad(kAfterLoadDefault);
    portalRead->Deactivate(kDeactivateNormal);
    EXPECT_EQ(console.Text(), "");
    // These objects belong to no game object and no fixture list, so the test destroys them
    // itself.
    for (Object* object : std::initializer_list<Object*>{area, areaRead, portal, portalRead})
        DestroySingleObject(object);
}

// Calls the light and caster queries directly, without a full cull. Both rest on one finished
// visibility query, and both are judged by the points the reference render shows.
TEST_F(CameraOcclusion, LightAndCasterQueriesKeepWhatTouchesTheVisibleReceivers)
{
    OcclusionBakeResult baked;
    const Maze maze = BakedMaze(baked, 5, 5);
    OcclusionKit::DataSet* data = Load(baked.data);
    ASSERT_NE(data, nullptr);
    const TestView view = MakeView(Vector3f(15.0f, 1.6f, 15.0f), Vector3f(0.4f, -0.1f, 1.0f));
    SceneCullingParameters parameters;
    FillParameters(view, parameters);
    parameters.occlusionData = data;
    OcclusionKit::Visibility* visibility = module.CreateVisibility(data, nullptr, kMemTempAlloc);
    // False means success here; the queries below depend on the visibility it fills.
    ASSERT_FALSE(module.QueryPortalVisibility(visibility, parameters, 0, 0, 1));
    const std::vector<RenderedPixel> pixels = RenderObjectPixels(maze.input.objects, view, 128);
    ASSERT_FALSE(pixels.empty());

    // Lights on a grid over the maze, small enough that many touch nothing seen.
    std::vector<Vector4f> spheres;
    std::vector<int32_t> flags;
    std::vector<int32_t> indices;
    // Lights stand 2 units apart from 1 to 29, 225 in all, each with a radius of 1.2.
    for (int i = 0; i < 15; ++i)
        for (int j = 0; j < 15; ++j)
        {
            spheres.push_back(Vector4f(1.0f + float(i) * 2.0f, 1.5f, 1.0f + float(j) * 2.0f, 1.2f));
            // The flags alternate like a chessboard, so both values occur all over the maze.
            flags.push_back(int32_t((i + j) % 2));
            indices.push_back(int32_t(indices.size()));
        }
    OcclusionLightCullData lights;
    lights.parameters = &parameters;
    lights.visibility = visibility;
    lights.spheres = spheres.data();
    lights.flags = flags.data();
    lights.indices = indices.data();
    OcclusionIndexRange range;
    // The count goes both ways: it holds the number of candidates before the call and the number
    // of kept lights after it.
    range.count = int32_t(indices.size());
    module.CullLights(lights, range);
    // CullLights moves the survivors to the front of the index array; what lies behind range.count
    // no longer matters.
    const std::set<int> keptLights(indices.begin(), indices.begin() + range.count);
    EXPECT_LT(keptLights.size(), spheres.size());
    for (size_t l = 0; l < spheres.size(); ++l)
    {
        // The box around the sphere is used, so a light also has to stay when a seen point lies
        // only in a corner of that box.
        const AABB lightBox =
            BoxFromMinMax(Vector3f(spheres[l].x, spheres[l].y, spheres[l].z) - Vector3f(1.2f, 1.2f, 1.2f),
                          Vector3f(spheres[l].x, spheres[l].y, spheres[l].z) + Vector3f(1.2f, 1.2f, 1.2f));
        // It matters when it lights a point the render shows.
        bool touches = false;
        for (const RenderedPixel& pixel : pixels)
            touches = touches || lightBox.IsInside(pixel.point);
        // One-sided: a light that touches nothing seen may be kept, but one that touches a seen
        // point must not be dropped.
        EXPECT_TRUE(!touches || keptLights.count(int(l)))
            << "light " << l << " lights a visible receiver but was dropped";
    }

    // A low sun: every static caster whose shadow can fall on a seen object stays.
    const Vector3f sun = Normalize(Vector3f(0.6f, -0.5f, 0.2f));
    void* casterBuffer = module.CreateShadowCasterBuffer();
    // Fills the buffer from the visibility for this sun direction, so it has to run before
    // CullShadowCasters uses the buffer.
    EXPECT_EQ(module.QueryShadowCasterVisibility(casterBuffer, visibility, parameters, sun, nullptr, 0), 0);
    std::vector<AABB> bounds;
    for (const OcclusionBakeObject& object : maze.input.objects)
        bounds.push_back(object.bounds);
    IndexList list;
    // The index list only points at this storage, which has room for every caster because all of
    // them could be kept.
    std::vector<int32_t> storage(bounds.size());
    list.indices = storage.data();
    list.reservedSize = int32_t(bounds.size());
    OcclusionShadowCasterCullData casters;
    casters.parameters = &parameters;
    casters.shadowCasterBuffer = casterBuffer;
    casters.bounds = bounds.data();
    casters.output = &list;
    OcclusionIndexRange all;
    all.count = int32_t(bounds.size());
    // The return value is the number of kept casters, whose indices are at the start of the
    // storage.
    const int kept = module.CullShadowCasters(casters, all, kOcclusionCastersStaticList);
    const std::set<int> keptCasters(storage.begin(), storage.begin() + kept);
    EXPECT_LT(keptCasters.size(), bounds.size());
    for (size_t c = 0; c < bounds.size(); ++c)
    {
        // It matters when it stands between a point the render shows and the sun.
        bool shades = false;
        for (const RenderedPixel& pixel : pixels)
        {
            float t;
            // The sun vector is the direction the light travels, downwards here, so the ray
            // towards the sun uses its negative.
            const Vector3f towardsSun = -sun;
            // The ray starts 0.001 off the surface, and the pixel's own object is skipped, so a
            // receiver does not count as its own caster.
            shades = shades ||
                     (pixel.object != int(c) && RayHitsBox(bounds[c], pixel.point + towardsSun * 1e-3f, towardsSun, t));
            if (shades)
                break;
        }
        EXPECT_TRUE(!shades || keptCasters.count(int(c)))
            << "caster " << c << " shades a visible receiver but was dropped";
    }
    // Released in the reverse order of creation: the buffer was filled from the visibility, and
    // the visibility was created for the data.
    module.DestroyShadowCasterBuffer(casterBuffer);
    module.DestroyVisibility(visibility, kOcclusionDestroyObjectList, kMemTempAlloc);
    module.UnloadOcclusionData(data);
}

// Uses no fixture, because the fixture would register a module of its own.
TEST(CameraOcclusionModule, RegistrationEntersAndClearsTheInterface)
{
    // Starts with an empty interface, so the pointer found below can only come from
    // CreateOcclusionModule.
    ScopedModuleInterface<IOcclusion> none(nullptr);
    CreateOcclusionModule();
    ASSERT_NE(GetOcclusionInterface(), nullptr);
    EXPECT_EQ(GetIOcclusion(), GetOcclusionInterface());
    DestroyOcclusionModule();
    EXPECT_EQ(GetOcclusionInterface(), nullptr);
}
}  // namespace
