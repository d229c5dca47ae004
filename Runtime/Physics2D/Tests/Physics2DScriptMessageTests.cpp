/*
 * Checks that scripts hear 2D collisions and can cast rays, by running real script components and
 * comparing the text they write down. The fixture joins a script world with a physics world and
 * places a crate exactly on top of a ground box. A test steps the physics, then calls Take for the
 * text written since the last call, so a Take whose result is ignored serves to clear the record.
 * Messages are told apart by receiver and kind, which come first in each entry.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/ScriptWorldFixture.h"
#include "Runtime/Physics2D/Box2DAdapter.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Tests/Physics2DWorldFixture.h"

namespace
{
// A crate with its rigid body falls onto a ground box without one; both carry
// a script that writes down the 2D collision messages it hears.
class Physics2DScriptMessages : public ScriptWorldTest
{
protected:
    void SetUp() override
    {
        ScriptWorldTest::SetUp();
        // The physics world starts after the script world, and TearDown ends them in the opposite
        // order.
        world.Start();
        ground = MakeGameObject("ground");
        crate = MakeGameObject("crate");
        // Both boxes are 1 high, so the crate's lower face at 0.5 meets the ground's upper face at
        // 0.5 and they touch in the first step.
        crate->GetTransform()->SetPosition(Vector3f(0, 1.0f, 0));
        groundBox = AddComponentByName(*ground, "BoxCollider2D", nullptr);
        crateBox = AddComponentByName(*crate, "BoxCollider2D", nullptr);
        body = static_cast<Rigidbody2D*>(AddComponentByName(*crate, "Rigidbody2D", nullptr));
        ASSERT_NE(groundBox, nullptr);
        ASSERT_NE(body, nullptr);
        // Moving down from the start, so the sign of the relative velocity in the first message is
        // known.
        Box2DAdapter::SetLinearVelocity(body->GetBody(), Vector2f(0, -2));
        for (Vantu::GameObject* object : {ground, crate})
        {
            ScriptBehaviour* script = AddScript(*object, "Collision2DRecorder");
            ASSERT_NE(script, nullptr);
            ScriptingException* exception = nullptr;
            // The recorder puts this name before each entry; without it the two sides could not be
            // told apart in the shared text.
            CallScript(*script, "SetName", &exception, object->GetName());
            ASSERT_EQ(exception, nullptr);
        }
        // Drops whatever was written during the set-up, so a test starts with an empty record.
        Take();
    }

    void TearDown() override
    {
        ScriptWorldTest::TearDown();
        world.Stop();
    }

    // What one side heard, as the recorder writes it.
    std::string Heard(const char* receiver, const char* kind, Vantu::Component* other, const char* normalY,
                      Vantu::Component* own, const char* velocity)
    {
        // Two points, because the boxes meet along a whole edge, which gives a contact point at
        // either end.
        return std::string(receiver) + ":" + kind + " other=" + std::to_string(other->GetInstanceID()) +
               " points=2 ny=" + normalY + " own=" + std::to_string(own->GetInstanceID()) + " " + velocity;
    }

    static int Count(const std::string& text, const std::string& part)
    {
        int count = 0;
        // The search resumes one character after the last match, so overlapping matches would be
        // counted as well.
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++count;
        return count;
    }

    Physics2DTestWorld world;
    Vantu::GameObject* ground = nullptr;
    Vantu::GameObject* crate = nullptr;
    Vantu::Component* groundBox = nullptr;
    Vantu::Component* crateBox = nullptr;
    Rigidbody2D* body = nullptr;
};
}  // namespace

TEST_F(Physics2DScriptMessages, EachSideHearsEnterStayAndExitOnceSeenFromItself)
{
    world.manager->Step(0.02f);
    const std::string enter = Take();
    // The normal points towards the receiver; the velocity is the receiver's
    // minus the other's. The crate hears it once, through its rigid body.
    EXPECT_EQ(Count(enter, Heard("crate", "enter", groundBox, "1", crateBox, "v<0")), 1) << enter;
    // The ground sees the same contact reversed: the crate is above it, so the normal is -1, and
    // its velocity less the crate's is 0 - (-2), which is not negative.
    EXPECT_EQ(Count(enter, Heard("ground", "enter", crateBox, "-1", groundBox, "v>=0")), 1) << enter;
    // An entry holds one colon, so this counts all messages and rules out an extra one of another
    // kind.
    EXPECT_EQ(Count(enter, ":"), 2) << enter;

    world.manager->Step(0.02f);
    const std::string stay = Take();
    EXPECT_EQ(Count(stay, "crate:stay"), 1) << stay;
    EXPECT_EQ(Count(stay, "ground:stay"), 1) << stay;

    // Set far above the ground, the crate has lost contact by the next step, which reports the
    // exit.
    crate->GetTransform()->SetPosition(Vector3f(0, 10, 0));
    world.manager->Step(0.02f);
    const std::string exit = Take();
    EXPECT_EQ(Count(exit, "crate:exit"), 1) << exit;
    EXPECT_EQ(Count(exit, "ground:exit"), 1) << exit;
    world.manager->Step(0.02f);
    // The exit is not repeated while the two stay apart.
    EXPECT_EQ(Take(), "");
}

TEST_F(Physics2DScriptMessages, AColliderDisabledBeforeTheReportSendsNothing)
{
    // The touch begins and the collider goes within one step: no enter, no exit.
    world.manager->Step(0.02f);
    Take();
    // Disabled between two steps, while the boxes touch. The following step must stay silent,
    // without even an exit.
    static_cast<Behaviour*>(crateBox)->SetEnabled(false);
    world.manager->Step(0.02f);
    EXPECT_EQ(Take(), "");
    static_cast<Behaviour*>(crateBox)->SetEnabled(true);
    world.manager->Step(0.02f);
    // Enabled again in the same place, the touch counts as a new one, and both sides hear one
    // enter.
    EXPECT_EQ(Count(Take(), ":enter"), 2);
}

TEST_F(Physics2DScriptMessages, ScriptsCastRaysIntoTheWorld)
{
    ScriptBehaviour* caster = AddScript(*MakeGameObject("caster"), "Raycaster2D");
    ASSERT_NE(caster, nullptr);
    // The crate's top is at 1.5, the ground's at 0.5.
    struct Case
    {
        // From y = 5 downwards, the crate's top at 1.5 is 3.5 away, and 3.5 / 10 gives f = 0.35. A
        // start at 0.75 is inside the crate, so f is 0 and the normal points up against the ray.
        // The misses start beside the boxes, or stop at y = 3, above the crate.
        float x, y, distance;
        const char* heard;
    } cases[] = {
        {0.0f, 5.0f, 10.0f, "hit BoxCollider2D body=Rigidbody2D at crate y=1.5 f=0.35 ny=1 all crate ground"},
        {0.0f, 0.75f, 10.0f, "hit BoxCollider2D body=Rigidbody2D at crate y=0.75 f=0 ny=1 all crate ground"},
        {10.0f, 5.0f, 10.0f, "miss 0,0 0 True True"},
        {0.0f, 5.0f, 2.0f, "miss 0,0 0 True True"},
    };
    for (const Case& c : cases)
    {
        // Looked up by name and number of parameters. The five floats added below follow the order
        // of the script method: origin x and y, direction (0, -1), distance.
        ScriptingInvocation cast(ScriptingClassFindMethod(caster->GetClass(), "Cast", 5, 0));
        cast.object = caster->GetInstance();
        for (float value : {c.x, c.y, 0.0f, -1.0f, c.distance})
            cast.arguments.AddFloat(value);
        ScriptingException* exception = nullptr;
        cast.Invoke(&exception);
        ASSERT_EQ(exception, nullptr);
        EXPECT_EQ(Take(), c.heard) << c.x << "," << c.y;
    }
}
