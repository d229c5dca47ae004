#include <string>

#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/ScriptingTestSupport.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/Tests/PhysicsWorldTestSupport.h"

namespace
{
// Script code asking the scene through the scripting API's own classes.
class PhysicsScriptApi : public PhysicsWorldTest
{
protected:
    static void SetUpTestSuite()
    {
        PhysicsWorldTest::SetUpTestSuite();
        ASSERT_TRUE(StartSharedScriptingRuntime());
    }

    // Unit boxes on the +z axis: "Near" at 5 on layer 2 ("Ignore Raycast"),
    // "Mid" at 10 and "Far" at 15; "Aside" at (0, 2.5, 10), off the axis.
    void SetUp() override
    {
        PhysicsWorldTest::SetUp();
        Place<BoxCollider>("Near", Vector3f(0, 0, 5)).GetGameObject()->SetLayer(2);
        Place<BoxCollider>("Mid", Vector3f(0, 0, 10));
        Place<BoxCollider>("Far", Vector3f(0, 0, 15));
        Place<BoxCollider>("Aside", Vector3f(0, 2.5f, 10));
    }

    static std::string Call(const char* method, Object* argument = nullptr)
    {
        ScriptingInvocation invocation(FixtureMethod("PhysicsApi", method));
        invocation.logException = false;
        if (argument != nullptr)
            invocation.arguments.AddObject(ScriptingWrapperFor(argument));
        ScriptingException* exception = nullptr;
        ScriptingObject* result = invocation.Invoke(&exception);
        EXPECT_EQ(exception, nullptr) << method;
        return ScriptingStringToUTF8(reinterpret_cast<ScriptingString*>(result));
    }
};
}  // namespace

TEST_F(PhysicsScriptApi, RaysSkipTheIgnoreRaycastLayerUnlessAskedAndMissesLeaveNoCollider)
{
    EXPECT_EQ(Call("Rays"), "True Mid 9.5|True Near|True Mid|False True|False null|False null|Far,Mid 0");
}

TEST_F(PhysicsScriptApi, TheSphereSweepsAlongTheRayAndTheOverlapTakesEveryLayer)
{
    // The ray passes 0.3 above "Mid"; a sphere of radius 0.5 meets it, one of 0.25 does not.
    EXPECT_EQ(Call("Spheres"), "False True Mid False null|Aside,Far,Mid,Near 3");
}

TEST_F(PhysicsScriptApi, ScriptsPushABodyAndReadItsVelocity)
{
    Vantu::GameObject& ball = Make("Ball");
    Add<BoxCollider>(ball);
    Rigidbody& body = Add<Rigidbody>(ball);
    body.SetUseGravity(false);
    EXPECT_EQ(Call("Push", &body), "pushed");
    manager->FixedUpdate(0.02f);
    EXPECT_EQ(Call("Velocity", &body), "0,0,2");
}
