/*
 * Tests the order in which RenderManager visits cameras, custom render objects and linked
 * behaviours, above all when a callback changes those collections during the walk. The CameraLists
 * fixture replaces the manager's cull and render steps with recorders, so the steps draw nothing:
 * each appends to g_Log, and Frame returns the log of one RenderAllCameras call. The manager is
 * shared by the whole process, so each test must take its cameras, objects and links out again and
 * the default steps must be put back.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/ILightingEnvironment.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Testing/ScopedModuleInterface.h"

namespace
{
// What the loops did, in order: "c<name>" for a cull, "r<name>" for a render.
std::vector<std::string> g_Log;
// Runs at the end of each recorded cull, which lets a test change the manager in the middle of its
// loop. Empty means do nothing. The lambdas may capture a test's locals, so TearDown clears it.
std::function<void(Camera&)> g_DuringCull;

std::vector<std::pair<Camera*, std::string>> g_Names;

std::string NameOf(Camera& camera)
{
    for (const auto& named : g_Names)
        if (named.first == &camera)
            return named.second;
    return "?";
}

void RecordCull(Camera& camera, CullResults&)
{
    // The manager must make a camera current before it calls the cull step.
    EXPECT_EQ(GetRenderManager().GetCurrentCamera(), &camera);
    g_Log.push_back("c" + NameOf(camera));
    if (g_DuringCull)
        g_DuringCull(camera);
}

void RecordRender(Camera& camera, CullResults&, int flags)
{
    EXPECT_EQ(flags, 2);
    g_Log.push_back("r" + NameOf(camera));
}

// Logs its update among the camera steps, so a test can check when it happens as well as how
// often.
class ProbeCounter final : public ILightingEnvironment
{
public:
    void UpdateRealtimeReflectionProbes() override
    {
        ++updates;
        g_Log.push_back("probes");
    }
    float GetHaloStrength() override { return 0.5f; }
    float GetFlareStrength() override { return 1.0f; }
    float GetFlareFadeSpeed() override { return 3.0f; }
    int GetSpotCookie() override { return 0; }
    int updates = 0;
};

class CameraLists : public ::testing::Test
{
public:
    void SetUp() override
    {
        EnsureEngineClassesInitialized();
        g_Log.clear();
        g_Names.clear();
        g_DuringCull = nullptr;
        GetRenderManager().SetCameraSteps({&RecordCull, &RecordRender});
    }
    void TearDown() override
    {
        // The default steps return first, then each camera leaves the manager before it is
        // destroyed, so the manager keeps no pointer to it. RemoveCamera also runs here for
        // cameras that a test has already removed.
        GetRenderManager().SetCameraSteps(RenderManager::GetDefaultCameraSteps());
        for (Camera* camera : m_Cameras)
        {
            // Destroy leaves null in the slot of a camera that is already gone.
            if (camera == nullptr)
                continue;
            GetRenderManager().RemoveCamera(camera);
            DestroySingleObject(camera);
        }
        g_DuringCull = nullptr;
    }
    // Only creates and names the camera; the test adds it to the manager itself, as the order of
    // adding matters.
    Camera* Make(const char* name, float depth)
    {
        Camera* camera = MakeLiveObject<Camera>();
        camera->SetDepth(depth);
        m_Cameras.push_back(camera);
        g_Names.push_back({camera, name});
        return camera;
    }
    // As a destroyed camera leaves its manager: queued while a loop runs.
    void Destroy(Camera* camera)
    {
        GetRenderManager().RemoveCamera(camera);
        // Taken by reference so that the slot itself becomes null and TearDown does not destroy
        // the camera twice.
        for (Camera*& owned : m_Cameras)
            if (owned == camera)
                owned = nullptr;
        DestroySingleObject(camera);
    }
    std::vector<std::string> Frame()
    {
        g_Log.clear();
        RenderAllCameras();
        return g_Log;
    }

    std::vector<Camera*> m_Cameras;
};

typedef std::vector<std::string> Log;

TEST_F(CameraLists, DepthOrderWithTiesInEnableOrder)
{
    RenderManager& manager = GetRenderManager();
    Camera* a = Make("A", 0);
    Camera* b = Make("B", 0);
    Camera* early = Make("E", -1);
    for (Camera* camera : {a, b, early})
        manager.AddCamera(camera);
    // E comes first with depth -1; A and B tie at 0 and keep the order they were added in. Each
    // camera culls and renders before the next one starts. The parentheses keep the commas inside
    // the braces from splitting the macro's arguments.
    EXPECT_EQ(Frame(), (Log{"cE", "rE", "cA", "rA", "cB", "rB"}));
    EXPECT_EQ(manager.GetCurrentCamera(), b);  // the last one rendered stays current
    EXPECT_EQ(manager.GetCameraCount(), 3);
}

TEST_F(CameraLists, ChangesInsideALoopWaitForItsEnd)
{
    // Each row: what the camera named 'trigger' does while it culls during
    // the first frame, the first frame's log and the next frame's.
    struct Row
    {
        const char* what;
        std::function<void(CameraLists&, Camera* a, Camera* b, Camera* c)> act;
        Log first;
        Log next;
    };
    // A camera removed during the loop still finishes that frame, and an added one starts in the
    // next. A destroyed camera is the exception: it must drop out of the running loop at once, as
    // there is no object left to cull.
    const Row rows[] = {
        {"disable B while A culls",
         [](CameraLists&, Camera*, Camera* b, Camera*) { GetRenderManager().RemoveCamera(b); },
         {"cA", "rA", "cB", "rB", "cC", "rC"},
         {"cA", "rA", "cC", "rC"}},
        {"enable C while A culls",
         [](CameraLists&, Camera*, Camera*, Camera* c) { GetRenderManager().AddCamera(c); },
         {"cA", "rA", "cB", "rB"},
         {"cA", "rA", "cB", "rB", "cC", "rC"}},
        {"remove and re-add B while A culls",
         [](CameraLists&, Camera*, Camera* b, Camera*)
         {
             GetRenderManager().RemoveCamera(b);
             // The running frame keeps the old order; depth -5 puts B ahead of A only in the next
             // one.
             b->SetDepth(-5);
             GetRenderManager().AddCamera(b);
         },
         {"cA", "rA", "cB", "rB", "cC", "rC"},
         {"cB", "rB", "cA", "rA", "cC", "rC"}},
        {"destroy B while A culls",
         [](CameraLists& test, Camera*, Camera* b, Camera*) { test.Destroy(b); },
         {"cA", "rA", "cC", "rC"},
         {"cA", "rA", "cC", "rC"}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        // The framework runs SetUp and TearDown once per test, so each row repeats them by hand.
        // The list must be emptied in between, as TearDown leaves its pointers to destroyed
        // cameras there and a later TearDown would destroy them again.
        TearDown();
        m_Cameras.clear();
        SetUp();
        Camera* a = Make("A", 0);
        Camera* b = Make("B", 1);
        Camera* c = Make("C", 2);
        GetRenderManager().AddCamera(a);
        GetRenderManager().AddCamera(b);
        // The row is recognised by its text, so rewording that row's description would change its
        // starting cameras.
        if (std::string(row.what).find("enable C") == std::string::npos)
            GetRenderManager().AddCamera(c);
        // Limits the change to the first frame; A culls again in the second.
        bool done = false;
        g_DuringCull = [&](Camera& camera)
        {
            if (&camera == a && !done)
            {
                done = true;
                row.act(*this, a, b, c);
            }
        };
        EXPECT_EQ(Frame(), row.first);
        EXPECT_EQ(Frame(), row.next);
    }
}

TEST_F(CameraLists, CurrentCameraFallsBackAtOnceDuringALoop)
{
    RenderManager& manager = GetRenderManager();
    Camera* a = Make("A", 0);
    Camera* b = Make("B", 1);
    manager.AddCamera(a);
    manager.AddCamera(b);
    Camera* seenCurrent = nullptr;
    g_DuringCull = [&](Camera& camera)
    {
        if (&camera == b)
        {
            // B removes itself while it is current. The list change waits for the end of the loop,
            // but the current camera must be A as soon as the call returns.
            manager.RemoveCamera(b);
            seenCurrent = manager.GetCurrentCamera();
        }
    };
    manager.RenderCameras();
    EXPECT_EQ(seenCurrent, a);
    EXPECT_EQ(manager.GetOnscreenCameras(), std::vector<int32_t>{a->GetInstanceID()});
}

TEST_F(CameraLists, CameraDisabledWhileCullingIsNotRendered)
{
    Camera* a = Make("A", 0);
    GetRenderManager().AddCamera(a);
    // The camera is disabled between its two steps, so the loop has to check it again after the
    // cull: the log has cA and no rA.
    g_DuringCull = [](Camera& camera) { camera.SetEnabled(false); };
    EXPECT_EQ(Frame(), (Log{"cA"}));
}

TEST_F(CameraLists, OffscreenLoopRestoresThePixelRectAndUpdatesProbes)
{
    ProbeCounter probes;
    // Declared after probes, so the registration ends before the object it points to does.
    ScopedModuleInterface<ILightingEnvironment> scoped(&probes);
    RenderManager& manager = GetRenderManager();
    const int before[4] = {1, 2, 3, 4};
    manager.SetCurrentCameraPixelRect(before);
    Camera* onscreen = Make("S", 0);
    manager.AddCamera(onscreen);
    g_DuringCull = [](Camera&)
    {
        const int changed[4] = {9, 9, 9, 9};
        GetRenderManager().SetCurrentCameraPixelRect(changed);
    };
    EXPECT_EQ(Frame(), (Log{"probes", "cS", "rS"}));
    EXPECT_EQ(probes.updates, 1);
    // The cull inside Frame left the rect at nines, so the known values go back before the
    // offscreen loop runs alone. That call updates the probes once more, taking the count from 1
    // to 2.
    manager.SetCurrentCameraPixelRect(before);
    manager.RenderOffscreenCameras();
    EXPECT_EQ(std::vector<int>(manager.GetCurrentCameraPixelRect(), manager.GetCurrentCameraPixelRect() + 4),
              (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(probes.updates, 2);
}

TEST_F(CameraLists, OtherDisplaysNeverRender)
{
    Camera* a = Make("A", 0);
    Camera* other = Make("D", 0);
    // Both cameras have depth 0 and both are added, so the display is all that sets them apart.
    other->SetTargetDisplay(1);
    GetRenderManager().AddCamera(a);
    GetRenderManager().AddCamera(other);
    EXPECT_EQ(Frame(), (Log{"cA", "rA"}));
}

// Logs its name and the queue it was called for, then runs onRender, through which a test can
// change the manager's list during the walk.
class RecordingRenderObject final : public CustomRenderObject
{
public:
    RecordingRenderObject(std::string name, std::vector<std::string>& log) : m_Name(std::move(name)), m_Log(log) {}
    void RenderCustom(int queue) override
    {
        m_Log.push_back(m_Name + std::to_string(queue));
        if (onRender)
            onRender();
    }
    std::function<void()> onRender;

private:
    std::string m_Name;
    std::vector<std::string>& m_Log;
};

TEST_F(CameraLists, CustomRenderObjectsByQueueInInsertionOrder)
{
    RenderManager& manager = GetRenderManager();
    std::vector<std::string> log;
    RecordingRenderObject halo("H", log), first("P", log), second("Q", log);
    manager.AddCustomRenderObject(&halo, 3000);
    manager.AddCustomRenderObject(&first, 2501);
    manager.AddCustomRenderObject(&second, 2501);
    // The same object may be registered at several queues; this one is called at 2501 and again at
    // 4000.
    manager.AddCustomRenderObject(&first, 4000);
    // The first object removes the second while the walk runs.
    first.onRender = [&] { manager.RemoveCustomRenderObject(&second); };
    manager.RenderCustomObjects(0, 5000);
    EXPECT_EQ(log, (std::vector<std::string>{"P2501", "H3000", "P4000"}));
    // Four entries less the removed one. The hook runs again at queue 4000, where removing the
    // absent object changes nothing.
    EXPECT_EQ(manager.GetCustomRenderObjectCount(), 3u);
    log.clear();
    first.onRender = nullptr;
    // The range includes its lower bound and excludes its upper one: 2501 is called and 4000 is
    // not.
    manager.RenderCustomObjects(2501, 4000);
    EXPECT_EQ(log, (std::vector<std::string>{"P2501", "H3000"}));
    // Removes both of the object's entries, so 3 becomes 1, and the next call brings it to 0.
    manager.RemoveCustomRenderObject(&first);
    manager.RemoveCustomRenderObject(&halo);
    EXPECT_EQ(manager.GetCustomRenderObjectCount(), 0u);
}
}  // namespace

namespace
{
std::vector<Object*> g_Invoked;
RenderObjectBehaviourLink* g_UnlinkOnCall = nullptr;
RenderObjectBehaviourLink* g_LinkOnCall = nullptr;

// Records the call, then carries out the pending unlink and link. Each pointer is cleared after
// use, so the changes happen in the first call only.
void InvokeRecorder(Object* behaviour)
{
    g_Invoked.push_back(behaviour);
    if (g_UnlinkOnCall != nullptr)
    {
        g_UnlinkOnCall->Unlink();
        g_UnlinkOnCall = nullptr;
    }
    if (g_LinkOnCall != nullptr)
    {
        GetRenderManager().AddRenderObjectBehaviour(*g_LinkOnCall);
        g_LinkOnCall = nullptr;
    }
}

TEST(CameraRenderObjectBehaviours, WalkSurvivesUnlinkingAndLinkingDuringCalls)
{
    // Stand-ins for behaviours: only their addresses are compared.
    Object* const a = reinterpret_cast<Object*>(0x10);
    Object* const b = reinterpret_cast<Object*>(0x20);
    Object* const c = reinterpret_cast<Object*>(0x30);
    RenderObjectBehaviourLink la{nullptr, nullptr, a, &InvokeRecorder};
    RenderObjectBehaviourLink lb{nullptr, nullptr, b, &InvokeRecorder};
    RenderObjectBehaviourLink lc{nullptr, nullptr, c, &InvokeRecorder};
    RenderManager& manager = GetRenderManager();
    manager.AddRenderObjectBehaviour(la);
    manager.AddRenderObjectBehaviour(lb);

    // a unlinks b before b's turn; c joins during the walk and waits.
    g_Invoked.clear();
    g_UnlinkOnCall = &lb;
    g_LinkOnCall = &lc;
    manager.InvokeOnRenderObject();
    EXPECT_EQ(g_Invoked, (std::vector<Object*>{a}));

    g_Invoked.clear();
    manager.InvokeOnRenderObject();
    EXPECT_EQ(g_Invoked, (std::vector<Object*>{a, c}));

    // The links are locals and the manager outlives them, so those still linked must come off
    // before the test returns. The link for b already left during the first walk.
    la.Unlink();
    lc.Unlink();
    EXPECT_FALSE(la.IsLinked());
    g_Invoked.clear();
    manager.InvokeOnRenderObject();
    EXPECT_TRUE(g_Invoked.empty());
}
}  // namespace
