/*
 * Tests scene culling from both ends. The parameterised suite feeds random renderer lists straight
 * to PrepareCullingOutput and CullScene and compares the index lists with a slow double-precision
 * reference. The fixture-based tests add real renderers to the shared RendererScene, or build a
 * small list by hand, and check which callbacks fire, in what order, and which nodes come out.
 * Callbacks and cull results are logged as strings in one global event list, so an expected vector
 * states both content and order; the fixture clears it before each test, and tests clear it again
 * between frames.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/IRendererServices.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/Tests/CullingTestSupport.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Testing/ScopedModuleInterface.h"

namespace
{
std::vector<std::string> g_CullEvents;

// Renderer stub whose world box is its local box, so a test places it by its bounds alone. It logs
// its visibility callbacks as "+name" and "-name", and offers hooks through which a test can
// change the scene in the middle of a cull.
class CullTestRenderer final : public BaseRenderer
{
public:
    CullTestRenderer(std::string name, const AABB& bounds, int layer = 0)
        : BaseRenderer(kRendererMesh), m_Name(std::move(name)), m_Layer(layer)
    {
        m_TransformInfo.localAABB = bounds;
        // Marks the transform stale so that the world box is computed from the bounds just stored;
        // UpdateTransformInfo counts how often that happens.
        SetTransformInfoDirty();
    }
    ~CullTestRenderer() override
    {
        // The scene refers to the renderer by address, so one that is still joined has to be taken
        // out before its memory goes. A renderer that never joined, or whose handle was reset,
        // skips this.
        if (IsInScene())
            GetRendererScene().RemoveDestroyedRenderer(GetSceneHandle());
    }
    void Render(int, const ChannelAssigns&) override {}
    int GetLayer() const override { return m_Layer; }
    int GetMaterialCount() const override { return 0; }
    PPtr<Vantu::Material> GetMaterial(int) const override { return PPtr<Vantu::Material>(); }
    void UpdateTransformInfo() override
    {
        ++updates;
        m_TransformInfo.worldMatrix.SetIdentity();
        m_TransformInfo.worldAABB = m_TransformInfo.localAABB;
    }
    void RendererBecameVisible() override
    {
        BaseRenderer::RendererBecameVisible();
        // Logged before the hook runs, so anything the hook triggers appears after this renderer's
        // own entry. An empty std::function throws when called, hence the check.
        g_CullEvents.push_back("+" + m_Name);
        if (onVisible)
            onVisible();
    }
    void RendererBecameInvisible() override
    {
        BaseRenderer::RendererBecameInvisible();
        g_CullEvents.push_back("-" + m_Name);
    }
    void Join()
    {
        SetSceneHandle(GetRendererScene().AddRenderer(*this));
        ASSERT_TRUE(IsInScene());
    }

    const std::string& GetName() const { return m_Name; }
    int updates = 0;
    std::function<void()> onVisible;
    std::function<void()> onWillRender;

private:
    std::string m_Name;
    int m_Layer;
};

class RecordingRendererServices final : public IRendererServices
{
public:
    void SendWillRenderObject(BaseRenderer& renderer) override
    {
        // The cast is unchecked: it relies on each renderer that reaches this service being a
        // CullTestRenderer.
        CullTestRenderer& test = static_cast<CullTestRenderer&>(renderer);
        g_CullEvents.push_back("will " + test.GetName());
        if (test.onWillRender)
            test.onWillRender();
    }
    int AddHalo() override { return 0; }
    void UpdateHalo(int, const ColorRGBA32&, uint32_t, const Vector3f&, float) override {}
    void DeleteHalo(int) override {}
    int AddFlare() override { return -1; }
    void UpdateFlare(int, int, const Vector3f&, bool, const ColorRGBAf&, uint32_t, uint32_t, float, float) override {}
    void DeleteFlare(int) override {}
};

// A camera at the origin looking down +z, 90 degrees wide, depth 1 to 100.
void SetCameraPlanes(SceneCullingParameters& parameters)
{
    Matrix4x4f projection;
    projection.SetIdentity();
    const float nearPlane = 1.0f, farPlane = 100.0f;
    // Maps z = 1 to -1 and z = 100 to 1 after the divide by w, which is z here. At z = 1 the row
    // gives (101 - 200) / 99 = -1; at z = 100 it gives (10100 - 200) / 99 = 100, divided by 100.
    // The untouched x and y rows keep |x| <= z and |y| <= z, the 90 degree view.
    projection.Get(2, 2) = (farPlane + nearPlane) / (farPlane - nearPlane);
    projection.Get(2, 3) = -2.0f * farPlane * nearPlane / (farPlane - nearPlane);
    projection.Get(3, 2) = 1.0f;
    projection.Get(3, 3) = 0.0f;
    Plane planes[6];
    ExtractProjectionPlanes(projection, planes);
    parameters.SetCullingPlanes(planes, 6);
    parameters.position = Vector3f(0.0f, 0.0f, 0.0f);
}

// Culling of random scenes against the same rules in double precision.
struct BruteForceCase
{
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
};

// Signed distance, for a unit normal, of the box corner that lies farthest along the plane normal.
// A negative value means the whole box is outside. For normal (-1, 0, 0), d = 1 and a box at x = 5
// with extent 0.5, it is -5 + 1 + 0.5 = -3.5, so the box is culled.
double PlaneReach(const Plane& plane, const AABB& box)
{
    return double(plane.normal.x) * box.m_Center.x + double(plane.normal.y) * box.m_Center.y +
           double(plane.normal.z) * box.m_Center.z + double(plane.d) +
           std::fabs(double(plane.normal.x)) * box.m_Extent.x + std::fabs(double(plane.normal.y)) * box.m_Extent.y +
           std::fabs(double(plane.normal.z)) * box.m_Extent.z;
}

// The margins of every test the box takes part in; a box too close to one
// of them is replaced, so single and double precision cannot disagree.
bool IsFarFromEveryBoundary(const SceneCullingParameters& parameters, const SceneNode& node, const AABB& box)
{
    // Both the spherical and the planar distance margins are checked below whatever the mode,
    // which rejects a few more boxes than needed but keeps the function independent of it.
    for (int p = 0; p < parameters.cullingPlaneCount; ++p)
        if (std::fabs(PlaneReach(parameters.cullingPlanes[p], box)) < 1e-2)
            return false;
    const double d = parameters.layerCullDistances[node.layer & 31];
    const Vector3f c = box.m_Center;
    const double squared = double(c.x) * c.x + double(c.y) * c.y + double(c.z) * c.z;
    if (std::fabs(squared - d * d) < 1e-1)
        return false;
    const Plane farPlane = {parameters.cullingPlanes[kPlaneFrustumFar].normal, float(d)};
    return std::fabs(PlaneReach(farPlane, box)) > 1e-2;
}

// Reference verdict for one node. The cheap rejections come first: layer mask, missing renderer,
// pending removal. Then come LOD, the culling planes, and last the layer's cull distance.
bool BruteForceVisible(const SceneCullingParameters& parameters, const SceneNode& node, const AABB& box)
{
    if ((parameters.cullingMask >> (node.layer & 31) & 1) == 0 || node.renderer == nullptr || node.pendingRemoval)
        return false;
    // A zero lodMask means the node belongs to no LOD group and skips this test. Otherwise one of
    // its levels must be active in its group: mask 1 in a group whose active mask is 2 is hidden,
    // while in a group with 3 it passes.
    if (node.lodMask != 0)
    {
        const LODSelectionTable& table = parameters.lodSelection[node.lodDataSet];
        if ((table.activeLevelMasks[node.lodGroup] & node.lodMask) == 0)
            return false;
    }
    for (int p = 0; p < parameters.cullingPlaneCount; ++p)
        if (PlaneReach(parameters.cullingPlanes[p], box) < 0.0)
            return false;
    const double d = parameters.layerCullDistances[node.layer & 31];
    if (parameters.layerCullMode == kLayerCullSpherical)
    {
        // Spherical mode measures to the box centre and ignores the extent; distance 0 means no
        // limit. Leaving out the camera position works only because the camera sits at the origin.
        const Vector3f c = box.m_Center;
        return d == 0.0 || double(c.x) * c.x + double(c.y) * c.y + double(c.z) * c.z <= d * d;
    }
    // Planar mode moves the far plane to the layer's distance, again counting on a camera at the
    // origin. With normal (0, 0, -1) and distance 23, a box at z = 25 with extent 3 gives -25 + 23
    // + 3 = 1 and stays visible.
    const Plane farPlane = {parameters.cullingPlanes[kPlaneFrustumFar].normal, float(d)};
    return PlaneReach(farPlane, box) >= 0.0;
}

class CameraSceneCullingWorkers : public testing::TestWithParam<int>
{
};

TEST_P(CameraSceneCullingWorkers, VisibleSetsOfRandomScenesMatchABruteForceCuller)
{
    ScopedWorkers workers(GetParam());
    // A fixed seed per worker count makes a failing scene reproducible.
    std::mt19937 random(1234u + unsigned(GetParam()));
    std::uniform_real_distribution<float> position(-120.0f, 120.0f);
    std::uniform_real_distribution<float> extent(0.0f, 6.0f);
    CullTestRenderer renderer("r", AABB::zero);
    // Active masks for four groups: level 0 only, level 1 only, both, and none. A node with a LOD
    // mask in the last group is never visible, so its fade of 1 is never expected.
    const uint8_t activeLevels[4] = {1, 2, 3, 0};
    const float fades[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    const LODSelectionTable lodTable = {activeLevels, fades, 4};

    for (int scene = 0; scene < 6; ++scene)
    {
        CullResults results;
        SceneCullingParameters& parameters = results.parameters;
        SetCameraPlanes(parameters);
        parameters.cullingMask = 0xFFFFFFFFu & ~(1u << 5) & ~(1u << 30);
        parameters.layerCullMode = scene % 2 == 0 ? kLayerCullSpherical : kLayerCullPlanar;
        for (int layer = 0; layer < 32; ++layer)
            parameters.layerCullDistances[layer] = layer % 3 == 0 ? 0.0f : float(20 + layer * 3);
        // Zero means unlimited only in spherical mode. In planar mode it would put the far plane
        // through the camera and cull nearly everything in front, so those layers get the camera's
        // own far distance of 100.
        if (parameters.layerCullMode == kLayerCullPlanar)
            for (float& distance : parameters.layerCullDistances)
                distance = distance == 0.0f ? 100.0f : distance;
        parameters.lodSelection = &lodTable;
        parameters.lodSelectionCount = 1;

        // Sizes around the job split: below, at and above a few ranges.
        const size_t counts[kRendererListCount] = {0, size_t(4000 + scene * 977), size_t(255 + scene), 1, 600};
        BruteForceCase lists[kRendererListCount];
        RendererList rendererLists[kRendererListCount];
        for (int k = 0; k < kRendererListCount; ++k)
        {
            for (size_t i = 0; i < counts[k]; ++i)
            {
                SceneNode node;
                AABB box;
                // Draws the whole node again until its box is clear of the boundaries, since the
                // layer decides which cull distance applies.
                do
                {
                    node = SceneNode();
                    node.renderer = random() % 17 == 0 ? nullptr : &renderer;
                    node.layer = random() % 32;
                    node.pendingRemoval = random() % 13 == 0;
                    node.lodMask = random() % 4 == 0 ? 1u << (random() % 2) : 0u;
                    node.lodGroup = uint16_t(random() % 4);
                    // Depth runs from -10 to 110, so boxes fall on both sides of the near and far
                    // planes.
                    box.m_Center = Vector3f(position(random), position(random), position(random) * 0.5f + 50.0f);
                    box.m_Extent = Vector3f(extent(random), extent(random), extent(random));
                } while (!IsFarFromEveryBoundary(parameters, node, box));
                lists[k].nodes.push_back(node);
                lists[k].bounds.push_back(box);
            }
            // Taken only once the vectors are full, because push_back may move their storage.
            rendererLists[k].nodes = lists[k].nodes.data();
            rendererLists[k].bounds = lists[k].bounds.data();
            rendererLists[k].count = counts[k];
        }
        PrepareCullingOutput(results, rendererLists);
        CullScene(results);

        size_t visibleAt = 0;
        for (int k = 0; k < kRendererListCount; ++k)
        {
            std::vector<int32_t> expected;
            for (size_t i = 0; i < counts[k]; ++i)
                if (BruteForceVisible(parameters, lists[k].nodes[i], lists[k].bounds[i]))
                    expected.push_back(int32_t(i));
            const IndexList& list = results.output.visible[k];
            // The expected indices ascend, so the culler has to deliver them in list order however
            // the work was split among jobs.
            ASSERT_EQ(expected, std::vector<int32_t>(list.indices, list.indices + list.size))
                << "scene " << scene << " list " << k;
            for (const int32_t index : expected)
            {
                ASSERT_LT(visibleAt, results.visibleNodes.size());
                const SceneNode& node = lists[k].nodes[size_t(index)];
                // The visible nodes follow the lists one after another, each in index order, so a
                // single running position matches them all. Nodes without a LOD mask carry a fade
                // of 0.
                EXPECT_EQ(node.lodMask != 0 ? fades[node.lodGroup] : 0.0f, results.visibleNodes[visibleAt].lodFade);
                ++visibleAt;
            }
            if (k == kDynamicRenderers)
            {
                // Guards against a comparison that passes only because both sides are almost
                // empty.
                EXPECT_GT(expected.size(), 50u) << "the scene should see a fair share";
            }
        }
        EXPECT_EQ(visibleAt, results.visibleNodes.size());
    }
}

INSTANTIATE_TEST_SUITE_P(CameraSceneCulling, CameraSceneCullingWorkers, testing::Values(0, 1, 4));

class CameraSceneCulling : public testing::Test
{
protected:
    void SetUp() override { g_CullEvents.clear(); }
    ScopedWorkers m_Workers{2};
    void TearDown() override
    {
        // The scene is shared between tests, so leftovers are flushed here, after the test's local
        // renderers are gone. A renderer counts as unseen only after a full frame without being
        // culled in, so two frame ends are needed to run out the visibility a test left.
        GetRendererScene().ApplyPendingRemovals();
        GetRendererScene().EndOfFrameVisibility();
        GetRendererScene().EndOfFrameVisibility();
    }

    // One camera's cull of the scene: the camera sees x in [minX, maxX].
    void Cull(float minX, float maxX)
    {
        CullResults results;
        SetCameraPlanes(results.parameters);
        // Narrow the view with two extra planes.
        Plane planes[8];
        for (int i = 0; i < 6; ++i)
            planes[i] = results.parameters.cullingPlanes[i];
        // Each plane keeps the side where its value is not negative: x - minX >= 0 and maxX - x >=
        // 0. They go after the six frustum planes so that kPlaneFrustumFar still indexes the far
        // plane. A box reaching over the edge still counts: Cull(-1, 6) would keep one centred at
        // -1.2 with extent 0.5.
        planes[6] = {Vector3f(1.0f, 0.0f, 0.0f), -minX};
        planes[7] = {Vector3f(-1.0f, 0.0f, 0.0f), maxX};
        results.parameters.SetCullingPlanes(planes, 8);
        results.parameters.layerCullMode = kLayerCullSpherical;
        RendererList lists[kRendererListCount];
        GetRendererScene().GetRendererLists(lists[kStaticRenderers], lists[kDynamicRenderers]);
        PrepareCullingOutput(results, lists);
        CullScene(results);
        std::string seen;
        for (const VisibleNode& node : results.visibleNodes)
        {
            // Reads the name through the renderer pointer, so a destroyed renderer must not be
            // left among the visible nodes. The entry is logged while the results are still alive.
            seen += static_cast<CullTestRenderer*>(node.renderer)->GetName() + " ";
            EXPECT_EQ(node.renderer->GetTransformInfo().worldAABB.m_Center.x, node.transformInfo.worldAABB.m_Center.x);
        }
        g_CullEvents.push_back("seen " + seen);
    }
};

AABB BoxAt(float x)
{
    return AABB{Vector3f(x, 0.0f, 20.0f), Vector3f(0.5f, 0.5f, 0.5f)};
}

TEST_F(CameraSceneCulling, TwoCameraFramesSendVisibilityOnceAndInvisibilityAfterAFrameUnseen)
{
    CullTestRenderer a("a", BoxAt(-5.0f)), b("b", BoxAt(0.0f)), c("c", BoxAt(5.0f));
    a.Join();
    b.Join();
    c.Join();
    RendererScene& scene = GetRendererScene();

    Cull(-6.0f, 1.0f);  // a, b
    Cull(-1.0f, 6.0f);  // b, c
    scene.EndOfFrameVisibility();
    // The second camera reports only c as newly visible, since b was already announced by the
    // first. The frame end adds no "-a", because a was seen during this frame.
    EXPECT_EQ((std::vector<std::string>{"+a", "+b", "seen a b ", "+c", "seen b c "}), g_CullEvents);

    // Frame two: only the second camera's view; a goes unseen, which the
    // start of the next frame reports.
    g_CullEvents.clear();
    Cull(-1.0f, 6.0f);
    scene.EndOfFrameVisibility();
    EXPECT_EQ((std::vector<std::string>{"seen b c ", "-a"}), g_CullEvents);

    g_CullEvents.clear();
    Cull(4.0f, 6.0f);
    scene.EndOfFrameVisibility();
    EXPECT_EQ((std::vector<std::string>{"seen c ", "-b"}), g_CullEvents);
    EXPECT_FALSE(a.IsVisibleInScene());
    EXPECT_TRUE(c.IsVisibleInScene());
    EXPECT_EQ(1, b.updates) << "transform data is refreshed once, while dirty";
}

TEST_F(CameraSceneCulling, RemovalsAndDestructionsInsideCallbacksKeepTheCullSound)
{
    RecordingRendererServices services;
    ScopedModuleInterface<IRendererServices> scoped(&services);
    RendererScene& scene = GetRendererScene();
    auto first = std::make_unique<CullTestRenderer>("first", BoxAt(-2.0f));
    auto second = std::make_unique<CullTestRenderer>("second", BoxAt(0.0f));
    CullTestRenderer third("third", BoxAt(2.0f));
    CullTestRenderer late("late", BoxAt(1.0f));
    first->Join();
    second->Join();
    third.Join();
    for (CullTestRenderer* renderer : {first.get(), second.get(), static_cast<CullTestRenderer*>(&third)})
        scene.GetWritableNodes()[renderer->GetSceneHandle()].needsWillRender = true;

    // Became-visible of the first removes the third (deferred) and tries to
    // add a renderer (refused); will-render of the first destroys the second.
    first->onVisible = [&]
    {
        scene.RemoveNode(third.GetSceneHandle());
        // The node was removed through the scene directly, so the renderer's handle is reset by
        // hand; otherwise its destructor would remove it a second time.
        third.SetSceneHandle(kInvalidSceneHandle);
        EXPECT_EQ(kInvalidSceneHandle, scene.AddRenderer(late));
    };
    // Counts are compared with this value rather than with a fixed number, as the scene is shared.
    const size_t nodesBefore = scene.GetNodeCount();
    first->onWillRender = [&]
    {
        // The hook fires again in the second cull, when the second renderer is already gone.
        if (second == nullptr)
            return;
        second.reset();
        EXPECT_EQ(nodesBefore, scene.GetNodeCount()) << "removals wait while culling runs";
    };
    Cull(-10.0f, 10.0f);
    // The third, removed before its turn, gets no became-visible but was
    // seen by the cull; the second, destroyed before its turn, gets no
    // will-render and is not among the visible nodes.
    EXPECT_EQ((std::vector<std::string>{"+first", "+second", "will first", "will third", "seen first third "}),
              g_CullEvents);

    // Applied as the cull's results went.
    EXPECT_EQ(nodesBefore - 2, scene.GetNodeCount());
    EXPECT_EQ(0u, scene.GetPendingRemovalCount());
    g_CullEvents.clear();
    Cull(-10.0f, 10.0f);
    // No "+first" this time: no frame has ended since the first cull, so it is still visible.
    // Will-render, in contrast, is sent for each cull.
    EXPECT_EQ((std::vector<std::string>{"will first", "seen first "}), g_CullEvents);
}

TEST_F(CameraSceneCulling, MaskedLayersAndEmptyListsGetNoIndices)
{
    CullResults results;
    SetCameraPlanes(results.parameters);
    // Clears bit 0, which drops layer 0. Only the middle node is moved to layer 1, so index 1 is
    // the single survivor although all three boxes are the same and in view.
    results.parameters.cullingMask = ~1u;
    results.parameters.layerCullMode = kLayerCullSpherical;
    std::vector<SceneNode> nodes(3);
    CullTestRenderer renderer("r", AABB::zero);
    for (SceneNode& node : nodes)
        node.renderer = &renderer;
    nodes[1].layer = 1;
    const std::vector<AABB> bounds(3, BoxAt(0.0f));
    RendererList lists[kRendererListCount];
    lists[kCameraIntermediateRenderers] = {bounds.data(), nodes.data(), 3};
    EXPECT_EQ(1, CountNonEmptyRendererLists(lists));
    PrepareCullingOutput(results, lists);
    CullScene(results);
    const IndexList& visible = results.output.visible[kCameraIntermediateRenderers];
    ASSERT_EQ(1, visible.size);
    EXPECT_EQ(1, visible.indices[0]);
    for (int k : {0, 1, 2, 4})
        EXPECT_EQ(0, results.output.visible[k].size);
}
}  // namespace
