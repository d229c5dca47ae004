/*
 * Checks the camera and light functions that scripts call, by running methods of a script class
 * and comparing the text or the native state they leave behind. The fixture starts the script
 * world, fixes the window size and creates one camera; Ask invokes a query, expects no exception
 * and returns its answer as UTF-8.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/ScriptWorldFixture.h"

namespace
{
class CameraBindings : public ScriptWorldTest
{
protected:
    void SetUp() override
    {
        ScriptWorldTest::SetUp();
        // The window rectangle belongs to the shared render manager, so it is saved here and put
        // back in TearDown.
        m_SavedWindow = GetRenderManager().GetWindowRect();
        GetRenderManager().SetWindowRect(Rectf{0, 0, 200, 100});
        m_Object = CreateGameObject("Eye", "Transform", "Camera", nullptr);
        camera = static_cast<Camera*>(m_Object->GetComponentExactClassID(ClassID(Camera)));
    }
    void TearDown() override
    {
        DestroyObjectHighLevel(m_Object);
        GetRenderManager().SetWindowRect(m_SavedWindow);
        ScriptWorldTest::TearDown();
    }

    // For methods that take the camera or nothing; those with further arguments build their own
    // invocation.
    std::string Ask(const char* method, bool withCamera)
    {
        ScriptingInvocation call(FixtureMethod("CameraQueries", method));
        call.logException = false;
        if (withCamera)
            call.arguments.AddObject(ScriptingWrapperFor(camera));
        ScriptingException* exception = nullptr;
        const std::string answer = ScriptingStringToUTF8(call.Invoke(&exception));
        EXPECT_EQ(exception, nullptr) << method;
        return answer;
    }

    Camera* camera = nullptr;
    Vantu::GameObject* m_Object = nullptr;
    Rectf m_SavedWindow{};
};
}  // namespace

TEST_F(CameraBindings, ScriptsReadTheCameraAndConvertPoints)
{
    // The viewport's middle is (10 + 50, 20 + 25) = (60, 45), the pixel position expected for the
    // point at depth 5.
    const std::string answer = Ask("Describe", true);
    // A 100 x 50 viewport at (10, 20) of a 200 x 100 window; the point on the
    // axis lands in the viewport's middle.
    EXPECT_EQ(answer, "90 0.3 1000 0 2|-1 -1 Skybox|10,20,100,50 100x50|True|0.5,0.5,7|60,45,5|0,0,1|not main")
        << answer;
    EXPECT_FLOAT_EQ(camera->GetFieldOfView(), 90.0f);
    m_Object->SetTag(5);
    // The leading bar matters: without it the search would also match "not main".
    EXPECT_NE(Ask("Describe", true).find("|main"), std::string::npos);
}

TEST_F(CameraBindings, TheCameraListFillsArraysLongEnoughAndClearsTheRest)
{
    // The expected text is built from the current count, so other cameras in the world do no harm.
    // At least one is needed for an array to be too short.
    const int count = GetRenderManager().GetCameraCount();
    ASSERT_GE(count, 1);
    const std::string n = std::to_string(count);
    EXPECT_EQ(Ask("Lists", false),
              n +
                  "|NullReferenceException: (null)|ArgumentException: Passed in array to fill with cameras is to "
                  "small to hold the number of cameras. Use Camera.allCamerasCount to get the needed size.|" +
                  n + " True");
}

TEST_F(CameraBindings, WithoutATwoDimensionalModuleThePickFindsNothing)
{
    ScriptingInvocation call(FixtureMethod("CameraQueries", "Pick"));
    call.arguments.AddObject(ScriptingWrapperFor(camera));
    call.arguments.AddFloat(100.0f);
    call.arguments.AddFloat(1.0f);
    ScriptingException* exception = nullptr;
    // Finding nothing is a normal answer, not an exception.
    EXPECT_EQ(ScriptingStringToUTF8(call.Invoke(&exception)), "none");
    EXPECT_EQ(exception, nullptr);
}

TEST_F(CameraBindings, ScriptsSetALightsColour)
{
    Vantu::GameObject* lamp = CreateGameObject("Lamp", "Transform", "Light", nullptr);
    Light* light = static_cast<Light*>(lamp->GetComponentExactClassID(ClassID(Light)));
    ScriptingInvocation call(FixtureMethod("CameraQueries", "Tint"));
    call.arguments.AddObject(ScriptingWrapperFor(light));
    ScriptingException* exception = nullptr;
    call.Invoke(&exception);
    EXPECT_EQ(exception, nullptr);
    // The three channels differ, so a mix-up between them would show.
    EXPECT_FLOAT_EQ(light->GetColor().r, 0.25f);
    EXPECT_FLOAT_EQ(light->GetColor().g, 0.5f);
    EXPECT_FLOAT_EQ(light->GetColor().b, 1.0f);
    // The lamp is not the fixture's object, so the test removes it itself.
    DestroyObjectHighLevel(lamp);
}
