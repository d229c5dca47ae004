/*
 * Checks physics functions as scripts reach them, by invoking fixture script methods and comparing
 * the text they return. The suite setup starts the shared scripting runtime and registers the
 * engine's internal calls a second time under the fixture class's names, so those methods run the
 * engine's own code. Each test starts with three boxes along z. Most invocations go through Call,
 * while the camera test builds its own because it passes the object before the floats.
 */
#include <string>

#include "Runtime/Mono/ScriptManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/ScriptingTestSupport.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/Tests/PhysicsWorldTestSupport.h"

namespace
{
// Script code calling the physics' internal calls through fixture methods
// bound to the engine's own functions.
class PhysicsBindings : public PhysicsWorldTest
{
protected:
    static void SetUpTestSuite()
    {
        PhysicsWorldTest::SetUpTestSuite();
        // On failure the assertion leaves this function, so no internal call is registered with a
        // runtime that did not start.
        ASSERT_TRUE(StartSharedScriptingRuntime());
        for (const char* name : {"INTERNAL_CALL_Internal_Raycast", "INTERNAL_CALL_RaycastAll"})
            RegisterInternalCall((std::string("Fixtures.PhysicsCalls::") + name).c_str(),
                                 FindInternalCall((std::string("VantuEngine.Physics::") + name).c_str()));
        RegisterInternalCall("Fixtures.PhysicsCalls::set_drag", FindInternalCall("VantuEngine.Rigidbody::set_drag"));
    }

    // Boxes of size 1 at z 5, 10 and 15.
    void SetUp() override
    {
        PhysicsWorldTest::SetUp();
        for (int i = 0; i < 3; ++i)
            boxes[i] = &Place<BoxCollider>("Box", Vector3f(0, 0, 5.0f * (float)(i + 1)));
    }

    static std::string Call(const char* method, std::initializer_list<float> floats, ScriptingObject* object = nullptr)
    {
        ScriptingInvocation invocation(FixtureMethod("PhysicsCalls", method));
        invocation.logException = false;
        // The floats go in first and the object last, so a fixture method called through here has
        // to declare its parameters in that order.
        for (float value : floats)
            invocation.arguments.AddFloat(value);
        if (object != nullptr)
            invocation.arguments.AddObject(object);
        ScriptingException* exception = nullptr;
        ScriptingObject* result = invocation.Invoke(&exception);
        // An exception that gets this far fails the test. One that a test expects has to be caught
        // in the script and come back as text.
        EXPECT_EQ(exception, nullptr) << method;
        return ScriptingStringToUTF8(reinterpret_cast<ScriptingString*>(result));
    }

    // The scripts print an object as its instance ID, so this is the text to look for when box i
    // is hit.
    std::string Id(int i) const { return std::to_string(boxes[i]->GetInstanceID()); }

    BoxCollider* boxes[3] = {};
};
}  // namespace

TEST_F(PhysicsBindings, RaycastsNormaliseTheDirectionAndHandBackTheColliderWrapper)
{
    // The box at z 5 is 1 deep, so its near face lies at 5 - 0.5 = 4.5, the number expected twice.
    const std::string first = "True 4.500 4.500 -1.0 -1 " + Id(0);
    EXPECT_EQ(Call("Raycast", {0, 0, 1}), first);
    EXPECT_EQ(Call("Raycast", {0, 0, 10}), first) << "a long direction casts as its unit one";
    EXPECT_EQ(Call("Raycast", {0, 0, 0}), "False 0.000 0.000 0.0 0 null");
    // A direction too short to normalise counts as no direction, and so does one with a NaN. Both
    // give the same text as a zero vector.
    EXPECT_EQ(Call("Raycast", {0, 0, 1e-6f}), "False 0.000 0.000 0.0 0 null");
    EXPECT_EQ(Call("Raycast", {0, 0, NAN}), "False 0.000 0.000 0.0 0 null");
}

TEST_F(PhysicsBindings, RaycastAllGivesEveryHitAndAnEmptyArrayForNoDirection)
{
    // The array's element is the engine assembly's RaycastHit; until the
    // scripting API declares it the call has no array to give.
    if (GetScriptingManager().GetEngineClass("RaycastHit", true) == nullptr)
    {
        EXPECT_EQ(Call("RaycastAll", {1}), "null");
        return;
    }
    const std::string all = Call("RaycastAll", {1});
    // The near faces are at 4.5, 9.5 and 14.5, put together here as 5 * i + 4 followed by ".5".
    // Searching for each entry leaves the order of the hits open.
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(all.find(Id(i) + "@" + std::to_string(5 * i + 4) + ".5"), std::string::npos) << all;
    EXPECT_EQ(all.substr(0, 2), "3 ");
    EXPECT_EQ(Call("RaycastAll", {0}), "0");
}

TEST_F(PhysicsBindings, ADestroyedBodyRaisesTheNullReferenceException)
{
    Vantu::GameObject& object = Make("Body");
    Rigidbody& body = Add<Rigidbody>(object);
    // Fetched while the body is alive, because the test needs a script object that outlasts its
    // native one.
    ScriptingObject* wrapper = ScriptingWrapperFor(&body);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(Call("SetDrag", {}, wrapper), "set");
    EXPECT_FLOAT_EQ(body.GetDrag(), 2.5f);
    DestroyObjectHighLevel(&body);
    EXPECT_EQ(Call("SetDrag", {}, wrapper), "NullReferenceException");
}

TEST_F(PhysicsBindings, ACameraPicksTheNearestObjectOnLayersItRendersAndHearsEventsFor)
{
    Vantu::GameObject& eye = Make("Eye");
    Vantu::Component* camera = AddComponentByName(eye, "Camera", nullptr);
    ASSERT_NE(camera, nullptr);
    auto pick = [&](float distance, float dz)
    {
        ScriptingInvocation call(FixtureMethod("CameraQueries", "Pick3D"));
        call.arguments.AddObject(ScriptingWrapperFor(camera));
        call.arguments.AddFloat(distance);
        call.arguments.AddFloat(dz);
        ScriptingException* exception = nullptr;
        const std::string answer = ScriptingStringToUTF8(reinterpret_cast<ScriptingString*>(call.Invoke(&exception)));
        EXPECT_EQ(exception, nullptr);
        return answer;
    };
    // The boxes stand at z 5, 10 and 15; the ray starts at z -10.
    EXPECT_EQ(pick(100.0f, 1.0f), "Box");
    EXPECT_EQ(pick(10.0f, 1.0f), "none") << "too short to reach the first box";
    EXPECT_EQ(pick(1e-8f, 1.0f), "none");
    EXPECT_EQ(pick(100.0f, 0.0f), "none");
    boxes[0]->GetGameObject()->SetLayer(2);
    EXPECT_EQ(pick(100.0f, 1.0f), "Box") << "the next box, behind the one on the ignored layer";
    // The three boxes share one name, so the answer turns to "none" only when the last two are on
    // the ignored layer as well.
    boxes[1]->GetGameObject()->SetLayer(2);
    boxes[2]->GetGameObject()->SetLayer(2);
    EXPECT_EQ(pick(100.0f, 1.0f), "none");
}
