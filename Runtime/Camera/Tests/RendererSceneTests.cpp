/*
 * Exercises a renderer's defaults and the scene's bookkeeping: nodes addressed by index, swap
 * removal, deferred removal, queued bounds and visibility events. ScriptedRenderer writes its
 * visibility changes to the shared g_Events list and can run a handler that alters the scene in
 * the middle of a notification. SeenList plays the result of a cull and is handed to
 * NotifyVisible, after which the tests compare node order, handles and events. The last test takes
 * the same renderer through the engine's own scene and RenderAllCameras.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullingOutput.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
// Holds "+name" for became visible and "-name" for became invisible, in call order. It outlives a
// single test, so the fixture clears it in SetUp and a test without the fixture has to clear it
// itself.
std::vector<std::string> g_Events;

// A render node whose bounds are set by the test and whose visibility
// handlers record and may act on the scene.
class ScriptedRenderer final : public BaseRenderer
{
public:
    explicit ScriptedRenderer(std::string name, float x = 0.0f) : BaseRenderer(kRendererMesh), m_Name(std::move(name))
    {
        m_TransformInfo.localAABB = AABB{Vector3f(x, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)};
    }
    void Render(int, const ChannelAssigns&) override {}
    int GetLayer() const override { return 3; }
    int GetMaterialCount() const override { return 0; }
    PPtr<Vantu::Material> GetMaterial(int) const override { return PPtr<Vantu::Material>(); }
    void UpdateTransformInfo() override
    {
        // The count shows how often the bounds were really recomputed. The world box is simply the
        // local one, so the x given to the constructor is the world centre a test expects.
        ++updates;
        m_TransformInfo.worldAABB = m_TransformInfo.localAABB;
    }
    void RendererBecameVisible() override
    {
        BaseRenderer::RendererBecameVisible();
        g_Events.push_back("+" + m_Name);
        // Called from a copy, last: the handler may destroy this renderer.
        if (std::function<void()> handler = onVisible)
            handler();
    }
    void RendererBecameInvisible() override
    {
        BaseRenderer::RendererBecameInvisible();
        g_Events.push_back("-" + m_Name);
    }

    // As a destroyed renderer leaves its scene: a test's renderers go out of
    // scope before the fixture's scene, which must never reach them after.
    ~ScriptedRenderer() override
    {
        // The handle alone proves nothing: after a swap removal its slot may be gone or belong to
        // another renderer. Only a node that still names this renderer is removed, and a renderer
        // without a scene pointer is left alone.
        const SceneHandle handle = GetSceneHandle();
        if (scene != nullptr && handle >= 0 && size_t(handle) < scene->GetNodeCount() &&
            scene->GetNodes()[handle].renderer == this)
            scene->RemoveDestroyedRenderer(handle);
    }

    int updates = 0;
    std::function<void()> onVisible;
    RendererScene* scene = nullptr;

private:
    std::string m_Name;
};

// A cull that saw the given dynamic node indices.
struct SeenList
{
    explicit SeenList(std::vector<int32_t> seen) : indices(std::move(seen))
    {
        // Taken from the member, since the parameter has been moved from. The output points into
        // this object's vector, so the SeenList has to stay alive while the output is in use, and
        // a copy would still point at the original's storage.
        output.visible[kDynamicRenderers].indices = indices.data();
        output.visible[kDynamicRenderers].size = int32_t(indices.size());
    }
    std::vector<int32_t> indices;
    CullingOutput output;
};

class CameraRendererScene : public ::testing::Test
{
public:
    void SetUp() override { g_Events.clear(); }

    // Registers the renderer and records both handle and scene on it; the destructor needs the two
    // to take the node out again. On an empty scene the handles come out as 0, 1, 2 in order of
    // addition.
    SceneHandle Add(ScriptedRenderer& renderer)
    {
        const SceneHandle handle = scene.AddRenderer(renderer);
        renderer.SetSceneHandle(handle);
        renderer.scene = &scene;
        return handle;
    }
    // Lists the renderers in node order, with nullptr for a node that has none, so one comparison
    // checks count, order and emptied slots.
    std::vector<BaseRenderer*> Renderers() const
    {
        std::vector<BaseRenderer*> result;
        for (size_t i = 0; i < scene.GetNodeCount(); ++i)
            result.push_back(scene.GetNodes()[i].renderer);
        return result;
    }

    RendererScene scene;
};
}  // namespace

TEST(CameraBaseRenderer, DefaultsAndLazyBounds)
{
    ScriptedRenderer renderer("a", 2.0f);
    EXPECT_EQ(renderer.GetLightmapIndex(kLightmapBaked), -1);
    // No lightmap reads as -1 through GetLightmapIndex but is kept as 0xFFFF in the raw 16-bit
    // value.
    EXPECT_EQ(renderer.GetRawLightmapIndex(kLightmapDynamic), 0xFFFF);
    EXPECT_EQ(renderer.GetSortingKey(), 0x80008000u);
    EXPECT_EQ(renderer.GetCastShadows(), 1);
    EXPECT_TRUE(renderer.GetReceiveShadows());
    EXPECT_EQ(renderer.GetLightProbeIndex(), -1);
    EXPECT_FALSE(renderer.IsVisibleInScene());
    EXPECT_EQ(renderer.GetDistanceSortOrder(), 0);
    const Vector4f& scaleOffset = renderer.GetLightmapScaleOffset(kLightmapDynamic);
    EXPECT_EQ(scaleOffset.x, 1.0f);
    EXPECT_EQ(scaleOffset.z, 0.0f);

    AABB bounds;
    renderer.GetWorldAABB(bounds);
    renderer.GetWorldAABB(bounds);
    // Two reads cost one update because the box is cached; only SetBoundsDirty makes the next read
    // compute it again.
    EXPECT_EQ(renderer.updates, 1);
    EXPECT_EQ(bounds.m_Center.x, 2.0f);
    renderer.SetBoundsDirty();
    renderer.GetWorldAABB(bounds);
    EXPECT_EQ(renderer.updates, 2);
}

// The index is stored in 16 bits with 0xFFFF meaning none. Values above 65535 are logged and
// stored as none instead of being cut down: 65536 would otherwise become 0, a usable index. 65535
// and -1 give none without a message, and 65534 is kept as it is.
TEST(CameraBaseRenderer, LightmapIndexRange)
{
    struct Case
    {
        int value;
        int which;
        uint16_t stored;
        bool logs;
    } cases[] = {
        {70000, kLightmapBaked, 0xFFFF, true},  {65536, kLightmapDynamic, 0xFFFF, true},
        {65535, kLightmapBaked, 0xFFFF, false}, {65534, kLightmapBaked, 0xFFFE, false},
        {3, kLightmapDynamic, 3, false},        {-1, kLightmapBaked, 0xFFFF, false},
    };
    for (const Case& c : cases)
    {
        ScriptedRenderer renderer("a");
        // A valid index first, so that a refused value is seen to replace the old one. The console
        // is captured only afterwards and hears just the call under test.
        renderer.SetLightmapIndex(7, c.which);
        ConsoleCapture console;
        renderer.SetLightmapIndex(c.value, c.which);
        EXPECT_EQ(renderer.GetRawLightmapIndex(c.which), c.stored) << c.value;
        EXPECT_EQ(console.Text().find("Lightmap index must be less than 65535") != std::string::npos, c.logs)
            << c.value;
    }
}

// Usage 1 follows the baked flag, usage 2 the realtime flag, and usage 0 takes no probes. A
// lightmap of either kind rules probes out, index 0 included, while a baked index of 0xFFFE does
// not count as a lightmap here.
TEST(CameraBaseRenderer, LightProbesOnlyWithoutLightmaps)
{
    struct Case
    {
        int usage;
        int bakedIndex;
        int dynamicIndex;
        bool baked;
        bool realtime;
        bool uses;
    } cases[] = {
        {1, -1, -1, true, false, true},    {1, -1, -1, false, true, false}, {2, -1, -1, false, true, true},
        {2, -1, -1, true, false, false},   {1, 3, -1, true, true, false},   {1, -1, 0, true, true, false},
        {1, 0xFFFE, -1, true, true, true}, {0, -1, -1, true, true, false},
    };
    for (const Case& c : cases)
    {
        ScriptedRenderer renderer("a");
        renderer.SetLightProbeUsage(c.usage);
        renderer.SetLightmapIndex(c.bakedIndex, kLightmapBaked);
        renderer.SetLightmapIndex(c.dynamicIndex, kLightmapDynamic);
        EXPECT_EQ(RendererUsesLightProbes(renderer, c.baked, c.realtime), c.uses)
            << c.usage << " " << c.bakedIndex << " " << c.dynamicIndex;
    }
}

TEST_F(CameraRendererScene, SwapRemovalRewritesHandles)
{
    ScriptedRenderer a("a"), b("b"), c("c");
    Add(a);
    Add(b);
    Add(c);
    EXPECT_EQ(scene.GetBounds()[2].m_Center.x, 0.0f);
    // The renderer's own box has its centre at 0, so 9 marks the stored copy: it shows whether the
    // box was carried along by the move or computed afresh.
    scene.GetWritableBounds()[2].m_Center.x = 9.0f;
    scene.QueueBoundsUpdate(2);
    SeenList seen({2});
    scene.NotifyVisible(seen.output);

    // The last node fills the gap, so a, b, c becomes c, b and c's handle goes from 2 to 0 while b
    // keeps 1.
    EXPECT_EQ(scene.RemoveNode(0), &a);
    EXPECT_EQ(Renderers(), (std::vector<BaseRenderer*>{&c, &b}));
    EXPECT_EQ(c.GetSceneHandle(), 0);
    EXPECT_EQ(scene.GetBounds()[0].m_Center.x, 9.0f);
    // Seen this frame and notified: carried over as seen, not notified.
    EXPECT_EQ(scene.GetVisibility()[0], kVisibleThisFrame);
    // The moved node's queued refresh follows it to its new handle.
    scene.UpdateDirtyBounds();
    EXPECT_EQ(scene.GetBounds()[0].m_Center.x, 0.0f);

    // b is now the last node, so nothing has to move and c's handle stays the same.
    EXPECT_EQ(scene.RemoveNode(1), &b);
    EXPECT_EQ(Renderers(), (std::vector<BaseRenderer*>{&c}));
    EXPECT_EQ(c.GetSceneHandle(), 0);
}

TEST_F(CameraRendererScene, InvalidHandleLogsAndChangesNothing)
{
    ScriptedRenderer a("a");
    Add(a);
    // With one node only handle 0 is valid; these are one below the range, one just past its end
    // and one far beyond it.
    for (SceneHandle handle : {-1, 1, 100})
    {
        ConsoleCapture console;
        EXPECT_EQ(scene.RemoveNode(handle), nullptr);
        EXPECT_NE(console.Text().find("Invalid SceneHandle"), std::string::npos);
        EXPECT_EQ(scene.GetNodeCount(), 1u);
    }
}

TEST_F(CameraRendererScene, LastNodeMovesEvenWithoutRenderer)
{
    ScriptedRenderer a("a"), b("b");
    Add(a);
    Add(b);
    // A node without a renderer has no handle to rewrite, yet it must still be moved when it is
    // the last one.
    scene.AddNode(nullptr, 0, AABB::zero);
    EXPECT_EQ(scene.RemoveNode(0), &a);
    // The placeholder took the removed node's place; a is gone.
    EXPECT_EQ(Renderers(), (std::vector<BaseRenderer*>{nullptr, &b}));
    EXPECT_EQ(b.GetSceneHandle(), 1);
}

TEST_F(CameraRendererScene, LockRefusesAdditionsAndDefersRemovals)
{
    ScriptedRenderer a("a"), b("b"), c("c"), d("d");
    Add(a);
    Add(b);
    Add(c);
    scene.SetCullLock(true);
    EXPECT_EQ(scene.AddRenderer(d), kInvalidSceneHandle);
    EXPECT_EQ(scene.RemoveNode(0), &a);
    EXPECT_EQ(scene.RemoveNode(2), &c);
    // Asking again for a node that is already waiting returns the same renderer and does no
    // further harm: the node count stays at 3 and one pass clears everything.
    EXPECT_EQ(scene.RemoveNode(2), &c);
    EXPECT_EQ(scene.GetNodeCount(), 3u);
    EXPECT_TRUE(scene.GetNodes()[0].pendingRemoval);
    scene.SetCullLock(false);
    scene.ApplyPendingRemovals();
    EXPECT_EQ(Renderers(), (std::vector<BaseRenderer*>{&b}));
    EXPECT_EQ(b.GetSceneHandle(), 0);
    EXPECT_FALSE(scene.GetNodes()[0].pendingRemoval);
    EXPECT_EQ(scene.GetPendingRemovalCount(), 0u);
}

TEST_F(CameraRendererScene, ChangesInsideBecameVisible)
{
    ScriptedRenderer a("a"), b("b"), c("c"), late("late");
    Add(a);
    Add(b);
    Add(c);
    // 0 is a handle the scene can give out, so the check after the notification proves that the
    // handler ran and its addition was refused. No cull lock is set here: the notification itself
    // holds additions back.
    SceneHandle lateHandle = 0;
    // a disables b, destroys c and tries to add a renderer.
    a.onVisible = [&]
    {
        scene.RemoveNode(b.GetSceneHandle());
        scene.RemoveDestroyedRenderer(c.GetSceneHandle());
        lateHandle = scene.AddRenderer(late);
    };
    SeenList seen({0, 1, 2});
    scene.NotifyVisible(seen.output);
    EXPECT_EQ(lateHandle, kInvalidSceneHandle);
    // b's removal waits; c's node stopped naming it at once, so neither
    // is notified after a.
    EXPECT_EQ(g_Events, (std::vector<std::string>{"+a"}));
    // The two removals differ: RemoveNode leaves b's pointer in place until the pending pass,
    // while RemoveDestroyedRenderer clears c's at once because that object may be about to vanish.
    // Neither shifts a node, so the indices being walked stay valid.
    EXPECT_EQ(Renderers(), (std::vector<BaseRenderer*>{&a, &b, nullptr}));
    scene.ApplyPendingRemovals();
    EXPECT_EQ(Renderers(), (std::vector<BaseRenderer*>{&a}));
}

TEST_F(CameraRendererScene, VisibilityEventsOverFrames)
{
    ScriptedRenderer a("a"), b("b");
    Add(a);
    Add(b);
    // Each frame: the two cameras' seen lists, then the next frame's start.
    struct Frame
    {
        std::vector<int32_t> first;
        std::vector<int32_t> second;
        std::vector<std::string> events;
    } frames[] = {
        {{0}, {0, 1}, {"+a", "+b"}}, {{0, 1}, {}, {}}, {{}, {1}, {}}, {{}, {}, {"-a"}}, {{0}, {}, {"-b", "+a"}},
    };
    int frameIndex = 0;
    for (const Frame& frame : frames)
    {
        g_Events.clear();
        // Settles the previous frame, so its "-" events land in this frame's list. Node a goes
        // unseen in frame 2 and "-a" comes at the start of frame 3; b goes unseen in frame 3 and
        // "-b" opens frame 4, ahead of "+a". In frame 0 both cameras see a, but it is told once.
        scene.EndOfFrameVisibility();
        SeenList first(frame.first), second(frame.second);
        scene.NotifyVisible(first.output);
        scene.NotifyVisible(second.output);
        EXPECT_EQ(g_Events, frame.events) << "frame " << frameIndex;
        ++frameIndex;
    }
}

TEST_F(CameraRendererScene, QueuedBoundsRefreshBeforeTheNextCullOrAStaticRebuild)
{
    ScriptedRenderer a("a"), b("b");
    Add(a);
    Add(b);
    for (bool throughRebuild : {false, true})
    {
        // The two rounds use different values, so the second cannot pass on the box left by the
        // first.
        b.GetWritableTransformInfo().localAABB.m_Center.x = throughRebuild ? 8.0f : 4.0f;
        // Both sides need telling: the renderer recomputes its world box only when dirty, and the
        // scene rereads the box of a queued node. Queueing the same handle twice is allowed.
        b.SetBoundsDirty();
        scene.QueueBoundsUpdate(b.GetSceneHandle());
        scene.QueueBoundsUpdate(b.GetSceneHandle());
        if (throughRebuild)
        {
            scene.SetStaticDataDirty();
            scene.RebuildIfNeeded();
        }
        else
            scene.UpdateDirtyBounds();
        EXPECT_EQ(scene.GetBounds()[1].m_Center.x, throughRebuild ? 8.0f : 4.0f);
        EXPECT_FALSE(scene.GetNodes()[1].boundsQueued);
    }
    EXPECT_EQ(Renderers(), (std::vector<BaseRenderer*>{&a, &b}));
}

TEST_F(CameraRendererScene, DestroyingTheFirstNodeInsideACallbackNullsIt)
{
    ScriptedRenderer a("a"), b("b");
    Add(a);
    Add(b);
    // Node 0 is emptied, not filled by swapping, so b keeps index 1 while the notification is
    // running. The pending pass then drops the empty node and b moves to 0.
    b.onVisible = [&] { scene.RemoveDestroyedRenderer(a.GetSceneHandle()); };
    SeenList seen({1});
    scene.NotifyVisible(seen.output);
    EXPECT_EQ(Renderers(), (std::vector<BaseRenderer*>{nullptr, &b}));
    scene.ApplyPendingRemovals();
    EXPECT_EQ(Renderers(), (std::vector<BaseRenderer*>{&b}));
    EXPECT_EQ(b.GetSceneHandle(), 0);
}

TEST_F(CameraRendererScene, AQueuedRemovalFollowsItsNodeWhenAnotherIsRemovedAtOnce)
{
    ScriptedRenderer a("a"), b("b"), c("c"), d("d");
    Add(a);
    Add(b);
    Add(c);
    Add(d);
    scene.SetCullLock(true);
    // Queues d under the lock. Releasing the lock does not carry out the removal, so d is still a
    // node when a is removed at once.
    scene.RemoveNode(3);
    scene.SetCullLock(false);
    // d moves into a's slot with its removal still queued.
    scene.RemoveNode(0);
    ASSERT_EQ(Renderers(), (std::vector<BaseRenderer*>{&d, &b, &c}));
    // A queued node removed at once leaves nothing queued that could name
    // the node moved into its slot.
    scene.SetCullLock(true);
    scene.RemoveNode(1);
    scene.SetCullLock(false);
    // b is queued and then removed directly, and c moves from slot 2 into slot 1. An entry left
    // behind for slot 1 would take c out in the pending pass.
    scene.RemoveNode(1);
    ASSERT_EQ(Renderers(), (std::vector<BaseRenderer*>{&d, &c}));
    ConsoleCapture console;
    scene.ApplyPendingRemovals();
    // An entry still naming an old index such as 3 would be out of range by now and log an invalid
    // handle.
    EXPECT_EQ(console.Text(), "");
    EXPECT_EQ(Renderers(), (std::vector<BaseRenderer*>{&c}));
    EXPECT_EQ(c.GetSceneHandle(), 0);
    EXPECT_FALSE(scene.GetNodes()[0].pendingRemoval);
    EXPECT_EQ(scene.GetPendingRemovalCount(), 0u);
}

namespace
{
// The engine's one scene, culled by a camera step that sees every node.
void CullSeeingEverything(Camera&, CullResults&)
{
    RendererScene& scene = GetRendererScene();
    std::vector<int32_t> all;
    for (int32_t i = 0; i < scene.GetDynamicCount(); ++i)
        all.push_back(i);
    SeenList seen(all);
    // Held around the notification as during a real cull, so a handler's RemoveNode only queues
    // the node.
    scene.SetCullLock(true);
    scene.NotifyVisible(seen.output);
    scene.SetCullLock(false);
}
void RenderNothing(Camera&, CullResults&, int) {}
}  // namespace

// A renderer disabled in its became-visible handler (its node waits, and the
// renderer forgets its handle at once), destroyed after the frame or within
// the handler itself: the next frame's start must not reach it.
TEST(CameraRendererSceneFrames, ARendererDisabledWhileACameraCullsLeavesTheSceneBeforeItIsDestroyed)
{
    EnsureEngineClassesInitialized();
    RendererScene& scene = GetRendererScene();
    // The engine's scene is shared and may already hold nodes, so the test compares with this
    // count instead of zero.
    const size_t nodesBefore = scene.GetNodeCount();
    RenderManager& manager = GetRenderManager();
    manager.SetCameraSteps({&CullSeeingEverything, &RenderNothing});
    Camera* camera = MakeLiveObject<Camera>();
    manager.AddCamera(camera);

    for (bool destroyedInTheHandler : {false, true})
    {
        SCOPED_TRACE(destroyedInTheHandler ? "destroyed in the handler" : "destroyed after the frame");
        g_Events.clear();
        auto doomed = std::make_unique<ScriptedRenderer>("doomed");
        doomed->SetSceneHandle(scene.AddRenderer(*doomed));
        doomed->scene = &scene;
        // Captures the owning pointer by reference, so the handler can destroy the very renderer
        // that is calling it.
        doomed->onVisible = [&]
        {
            scene.RemoveNode(doomed->GetSceneHandle());
            // With its handle cleared, the renderer's destructor no longer finds its node, so the
            // removal queued just before has to be enough to keep the scene away from it.
            doomed->SetSceneHandle(kInvalidSceneHandle);
            if (destroyedInTheHandler)
                doomed.reset();
        };
        RenderAllCameras();
        EXPECT_EQ(g_Events, (std::vector<std::string>{"+doomed"}));
        EXPECT_EQ(scene.GetNodeCount(), nodesBefore);
        EXPECT_EQ(scene.GetPendingRemovalCount(), 0u);
        // Destroys the renderer in the first round; in the second the handler has already done so
        // and this does nothing.
        doomed.reset();
        // This frame's end and the next: the second would tell a renderer
        // still listed that it became invisible.
        scene.EndOfFrameVisibility();
        scene.EndOfFrameVisibility();
        EXPECT_EQ(g_Events, (std::vector<std::string>{"+doomed"}));
    }

    // The manager lets go of the camera before it is destroyed, and the default steps are put back
    // because the manager is shared with whatever runs next.
    manager.RemoveCamera(camera);
    DestroySingleObject(camera);
    manager.SetCameraSteps(RenderManager::GetDefaultCameraSteps());
}
