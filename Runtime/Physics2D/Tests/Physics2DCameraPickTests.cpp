/*
 * Checks through a script call which 2D collider a camera's pick finds. The fixture supplies a
 * scripting world with one camera, and the test adds a physics world with two boxes, then varies
 * distance, direction and layer one at a time.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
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
        // The scripting world has to be up before the camera object is made; TearDown undoes the
        // two in reverse order.
        ScriptWorldTest::SetUp();
        m_Object = CreateGameObject("Eye", "Transform", "Camera", nullptr);
        // Belongs to m_Object and goes away with it, so it is not destroyed separately.
        camera = static_cast<Camera*>(m_Object->GetComponentExactClassID(ClassID(Camera)));
    }
    void TearDown() override
    {
        DestroyObjectHighLevel(m_Object);
        ScriptWorldTest::TearDown();
    }

    Camera* camera = nullptr;
    Vantu::GameObject* m_Object = nullptr;
};
}  // namespace

TEST_F(Physics2DCameraPick, ThePickNeedsADistanceADirectionAndAPickableLayer)
{
    // Builds a fresh invocation for each call, with the arguments in the order camera, distance,
    // dz. A script exception fails the test here, so it cannot pass for an answer.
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
    // Moved aside so that the two boxes do not overlap and the answer can only name one of them.
    hidden->GetTransform()->SetPosition(Vector3f(5, 0, 0));
    EXPECT_EQ(pick(100.0f, 1.0f), "Crate");
    // A tiny distance or a zero direction picks nothing; nor does the layer
    // the built-in "Ignore Raycast" names.
    EXPECT_EQ(pick(1e-8f, 1.0f), "none");
    EXPECT_EQ(pick(100.0f, 0.0f), "none");
    crate->SetLayer(2);
    // The same arguments found the crate above, so only the layer change can account for the
    // different answer.
    EXPECT_EQ(pick(100.0f, 1.0f), "none");
    DestroyObjectHighLevel(crate);
    DestroyObjectHighLevel(hidden);
    world.Stop();
}
