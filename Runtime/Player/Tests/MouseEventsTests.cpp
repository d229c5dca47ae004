/*
 * Checks through real script calls which 2D collider a camera picks and which mouse messages the
 * picked object's script hears. The fixture supplies one object carrying a camera. The first test
 * calls a script query and reads back the name of the object hit. The second plays pointer frames
 * into a substitute input manager, invokes the engine's mouse dispatch method and compares what
 * the recorder script noted. That test replaces the input manager slot and the window rectangle,
 * which other code reads too, so it puts both back at its end.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Mono/ScriptManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/ScriptWorldFixture.h"
#include "Runtime/Physics2D/Tests/Physics2DWorldFixture.h"

namespace
{
// A camera looking down z at the 2D world, asked from a script.
class Physics2DCameraPick : public ScriptWorldTest
{
protected:
    void SetUp() override
    {
        ScriptWorldTest::SetUp();
        m_Object = CreateGameObject("Eye", "Transform", "Camera", nullptr);
        camera = static_cast<Camera*>(m_Object->GetComponentExactClassID(ClassID(Camera)));
    }
    void TearDown() override
    {
        // The object goes before the base takes its world down, and the camera goes with it as its
        // component.
        DestroyObjectHighLevel(m_Object);
        ScriptWorldTest::TearDown();
    }

    Camera* camera = nullptr;
    Vantu::GameObject* m_Object = nullptr;
};
}  // namespace

TEST_F(Physics2DCameraPick, ThePickNeedsADistanceADirectionAndAPickableLayer)
{
    auto pick = [&](float distance, float dz)
    {
        ScriptingInvocation call(FixtureMethod("CameraQueries", "Pick"));
        call.arguments.AddObject(ScriptingWrapperFor(camera));
        call.arguments.AddFloat(distance);
        call.arguments.AddFloat(dz);
        ScriptingException* exception = nullptr;
        const std::string answer = ScriptingStringToUTF8(call.Invoke(&exception));
        EXPECT_EQ(exception, nullptr);
        return answer;
    };
    Physics2DTestWorld world;
    world.Start();
    Vantu::GameObject* crate = CreateGameObject("Crate", "Transform", "BoxCollider2D", nullptr);
    Vantu::GameObject* hidden = CreateGameObject("Hidden", "Transform", "BoxCollider2D", nullptr);
    // Five units to the side, off the ray along z. Its collider stays pickable, so the last "none"
    // also shows that the ray does not reach it.
    hidden->GetTransform()->SetPosition(Vector3f(5, 0, 0));
    EXPECT_EQ(pick(100.0f, 1.0f), "Crate");
    // A tiny distance or a zero direction picks nothing; nor does the layer
    // the built-in "Ignore Raycast" names.
    EXPECT_EQ(pick(1e-8f, 1.0f), "none");
    EXPECT_EQ(pick(100.0f, 0.0f), "none");
    crate->SetLayer(2);
    EXPECT_EQ(pick(100.0f, 1.0f), "none");
    DestroyObjectHighLevel(crate);
    DestroyObjectHighLevel(hidden);
    world.Stop();
}

TEST_F(Physics2DCameraPick, TheObjectUnderThePointerHearsTheMouseMessagesInOrder)
{
    Object* previousInput = GetManagerFromTable(kInputManagerSlot);
    InputManager* input = MakeLiveObject<InputManager>();
    SetManagerSlot(kInputManagerSlot, input);
    const Rectf savedWindow = GetRenderManager().GetWindowRect();
    GetRenderManager().SetWindowRect(Rectf{0, 0, 200, 100});
    m_Object->GetTransform()->SetPosition(Vector3f(0, 0, -10));
    Physics2DTestWorld world;
    world.Start();
    Vantu::GameObject* crate = CreateGameObject("Crate", "Transform", "BoxCollider2D", nullptr);
    ASSERT_NE(AddScript(*crate, "MouseRecorder"), nullptr);
    // Drops whatever was recorded while the script was being added, so the first step hears its
    // own messages alone.
    Take();

    const ScriptingMethod dispatch = GetScriptManager().GetCommonClasses().doSendMouseEvents;
    ASSERT_FALSE(dispatch.IsNull());
    auto frame = [&](float x, bool down, bool held)
    {
        // Closes the previous step's input first, so a press or release counts as new in one step
        // and not in the next.
        input->FinishInputFrame();
        input->mousePosition = Vector2f(x, 50.0f);
        // A press and a hold send the same key event. What tells them apart is the state left by
        // the step before: "Down" is heard in step two, where the button was up, and not in step
        // three, where it was already down.
        if (down || held)
            input->ApplyKeyEvent(InputManager::kMouseButton0KeyCode, true);
        if (!down && !held)
            input->ApplyKeyEvent(InputManager::kMouseButton0KeyCode, false);
        ScriptingInvocation call(dispatch);
        call.arguments.AddInt(0);
        call.arguments.AddInt(1);
        ScriptingException* exception = nullptr;
        call.Invoke(&exception);
        EXPECT_EQ(exception, nullptr);
        return Take();
    };
    struct Step
    {
        float x;
        bool down, held;
        const char* heard;
    } steps[] = {
        {100.0f, false, false, "Enter Over"},  // the pointer arrives over the crate
        {100.0f, true, false, "Down Over"},    // pressed on it
        {190.0f, false, true, "Drag Exit"},    // dragged away
        {190.0f, false, false, "Up"},          // released elsewhere: no button press
        {100.0f, true, false, "Down Enter Over"},
        {100.0f, false, false, "UpAsButton Up Over"},
    };
    // The steps form one story and cannot be reordered: the "Up" at x = 190 is heard by the crate
    // because it was pressed there two steps earlier.
    for (const Step& step : steps)
        EXPECT_EQ(frame(step.x, step.down, step.held), step.heard) << step.heard;

    DestroyObjectHighLevel(crate);
    EXPECT_EQ(frame(100.0f, false, false), "") << "a destroyed object hears nothing";
    world.Stop();
    GetRenderManager().SetWindowRect(savedWindow);
    // The slot gets its old manager back before the substitute is destroyed, so it never points to
    // a dead object.
    SetManagerSlot(kInputManagerSlot, previousInput);
    DestroySingleObject(input);
}
