/*
 * Runs a camera's Cull and Render by hand and checks them through the text log that a script on
 * the same object writes. Cull fills a CullResults that Render then consumes, so the tests call
 * them in that order, except where a refusal is the point. Take hands over the log gathered so far
 * and empties it, so each expectation covers just the steps since the previous Take. The render
 * manager's window and current camera are state shared beyond a single camera.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/ScriptWorldFixture.h"

namespace
{
// A camera with a script that logs the camera's messages and events.
class CameraRender : public ScriptWorldTest
{
protected:
    void SetUp() override
    {
        ScriptWorldTest::SetUp();
        m_SavedWindow = GetRenderManager().GetWindowRect();
        GetRenderManager().SetWindowRect(Rectf{0, 0, 64, 32});
        m_Object = CreateGameObject("Eye", "Transform", "Camera", nullptr);
        m_GameObjects.push_back(m_Object->GetInstanceID());
        camera = static_cast<Camera*>(m_Object->GetComponentExactClassID(ClassID(Camera)));
        AddScript(*m_Object, "CameraEventUser");
        CallStatic("Subscribe");
        // Drops whatever attaching the script and subscribing have logged, so a test starts from
        // an empty log.
        Take();
    }
    void TearDown() override
    {
        CallStatic("Unsubscribe");
        // The mode is set through a static script method rather than on the object, so a test's
        // "disable" or "again" could otherwise carry over into the next test.
        CallStatic("SetMode", "plain");
        GetRenderManager().SetWindowRect(m_SavedWindow);
        ScriptWorldTest::TearDown();
    }

    static void CallStatic(const char* method, const char* argument = nullptr)
    {
        ScriptingInvocation call(FixtureMethod("CameraEventUser", method));
        // Null means a call without arguments; an empty string would still be passed as one.
        if (argument != nullptr)
            call.arguments.AddString(argument);
        call.InvokeNoOut();
    }

    Camera* camera = nullptr;
    Vantu::GameObject* m_Object = nullptr;
    Rectf m_SavedWindow{};
};
}  // namespace

TEST_F(CameraRender, MessagesAndEventsComeInTheRenderOrder)
{
    CullResults results;
    camera->Cull(results);
    EXPECT_TRUE(results.culled);
    EXPECT_FALSE(camera->IsCulling());
    camera->Render(results, Camera::kRenderFlagSetupTarget);
    EXPECT_FALSE(camera->IsRendering());
    EXPECT_EQ(Take(), "OnPreCull fire:PreCull OnPreRender fire:PreRender OnPostRender fire:PostRender OnRenderObject");
    EXPECT_EQ(GetRenderManager().GetCurrentCamera(), camera);
}

TEST_F(CameraRender, AReplacementRenderSendsNoPreOrPostMessages)
{
    CullResults results;
    camera->Cull(results);
    // Removes the entries of the cull, so the empty log expected below speaks for Render alone.
    Take();
    camera->Render(results, Camera::kRenderFlagReplacement | Camera::kRenderFlagExplicit);
    EXPECT_EQ(Take(), "");
}

TEST_F(CameraRender, UnculledResultsOrAnInvalidCameraRenderNothing)
{
    CullResults unculled;
    camera->Render(unculled, Camera::kRenderFlagSetupTarget);
    EXPECT_EQ(Take(), "");

    // With near equal to far the view volume has no depth. Cull gives up before OnPreCull, which
    // is why even that message is missing.
    camera->SetNear(camera->GetFar());
    CullResults results;
    camera->Cull(results);
    EXPECT_FALSE(results.culled);
    EXPECT_EQ(Take(), "");
}

TEST_F(CameraRender, ACameraDisabledInPreCullIsNotCulled)
{
    CallStatic("SetMode", "disable");
    CullResults results;
    camera->Cull(results);
    EXPECT_FALSE(results.culled);
    EXPECT_FALSE(camera->GetEnabled());
    // The pre-cull entries are present because the script has to run before it can disable the
    // camera; the cull stops after them.
    EXPECT_EQ(Take(), "OnPreCull fire:PreCull");
}

TEST_F(CameraRender, AnExplicitRenderDrawsADisabledCameraAndPutsTheCurrentCameraBack)
{
    Vantu::GameObject* other = CreateGameObject("Other", "Transform", "Camera", nullptr);
    m_GameObjects.push_back(other->GetInstanceID());
    Camera* current = static_cast<Camera*>(other->GetComponentExactClassID(ClassID(Camera)));
    // A second camera is made current so that restoring it can be told apart from leaving the
    // rendered camera in place.
    GetRenderManager().SetCurrentCamera(current);
    camera->SetEnabled(false);

    ScriptingInvocation call(FixtureMethod("CameraEventUser", "RenderNow"));
    call.arguments.AddObject(ScriptingWrapperFor(camera));
    call.InvokeNoOut();
    EXPECT_EQ(Take(), "OnPreCull fire:PreCull OnPreRender fire:PreRender OnPostRender fire:PostRender OnRenderObject");
    EXPECT_EQ(GetRenderManager().GetCurrentCamera(), current);
    EXPECT_FALSE(camera->IsRendering());
}

TEST_F(CameraRender, RenderingACameraFromItsOwnPostRenderWarnsAndDrawsNothing)
{
    CallStatic("SetMode", "again");
    LogEntryRecorder log;
    CullResults results;
    camera->Cull(results);
    camera->Render(results, Camera::kRenderFlagSetupTarget);
    // The inner render culls, then refuses: no second pre/post render.
    EXPECT_EQ(Take(),
              "OnPreCull fire:PreCull OnPreRender fire:PreRender OnPostRender OnPreCull fire:PreCull fire:PostRender "
              "OnRenderObject");
    EXPECT_TRUE(LogContains(log,
                            "Attempting to render from a camera that is currently rendering. Create a copy of the "
                            "camera (Camera.CopyFrom) if you wish to do this.",
                            kLogModeWarning));
    // The camera renders again once the outer render ended.
    CallStatic("SetMode", "plain");
    CullResults next;
    camera->Cull(next);
    camera->Render(next, Camera::kRenderFlagSetupTarget);
    // Cull logs OnPreCull even when the render is then refused, so OnPreRender is the entry that
    // proves Render went ahead.
    EXPECT_NE(Take().find("OnPreRender"), std::string::npos);
}
