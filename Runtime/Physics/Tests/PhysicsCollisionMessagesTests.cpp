/*
 * Checks how one collision record is delivered to the scripts on both of its sides. SetUp builds
 * two objects and a hand-made record with a single contact, so no simulation runs.
 * SendCollisionMessage then passes the record on, and Take returns the text the scripts wrote,
 * which shows the order of delivery and each side's view of the data.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Mono/ScriptManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/ScriptWorldFixture.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Startup/PhysicsCollision.h"
#include "Runtime/Testing/ScopedModuleInterface.h"

namespace
{
// Side 0: a rigidbody on "A" with a sphere on its child (which has no script:
// side 0 is heard where its rigidbody is); side 1: a box on "B" without a
// rigidbody. "A" and "B" carry a script that writes down what it hears.
class PhysicsCollisionMessages : public ScriptWorldTest
{
protected:
    void SetUp() override
    {
        ScriptWorldTest::SetUp();
        a = MakeGameObject("A");
        b = MakeGameObject("B");
        body = AddComponentByName(*a, "Rigidbody", nullptr);
        sphere = AddComponentByName(*MakeGameObject("A shape", true, a), "SphereCollider", nullptr);
        box = AddComponentByName(*b, "BoxCollider", nullptr);
        ASSERT_NE(body, nullptr);
        ASSERT_NE(sphere, nullptr);
        ASSERT_NE(box, nullptr);
        AddScript(*a, "CollisionRecorder");
        AddScript(*b, "CollisionRecorder");
        contact = {nullptr, nullptr, {sphere, box}, {4, 5, 6}, {0, 1, 0}, 0};
        // The contacts form a ring, and a single contact links to itself both ways.
        contact.next = &contact;
        contact.previous = &contact;
        // The record points at the contact member, so both live as long as the fixture. The null
        // body marks side 1 as having no rigidbody.
        record = {0, 7, {body, nullptr}, {sphere, box}, {1, -2, 3}, &contact, 1};
        // Drops whatever was written during setup, so each test reads only its own messages.
        Take();
    }

    // Builds the expected text for one contact as the listener sees it: its own collider first,
    // then the other one.
    std::string Contact(Vantu::Component* self, Vantu::Component* other, const char* normal)
    {
        return " c=" + std::to_string(self->GetInstanceID()) + ">" + std::to_string(other->GetInstanceID()) +
               " n=" + normal;
    }

    PhysicsModule module;
    Vantu::GameObject* a = nullptr;
    Vantu::GameObject* b = nullptr;
    Vantu::Component* body = nullptr;
    Vantu::Component* sphere = nullptr;
    Vantu::Component* box = nullptr;
    PhysicsContact contact;
    PhysicsCollision record;
};
}  // namespace

TEST_F(PhysicsCollisionMessages, EachSideHearsTheOtherSideThroughTheScriptConverter)
{
    ASSERT_NE(GetModuleInterface<IScriptCollisionConverter>(), nullptr) << "published when the assemblies opened";
    ScopedModuleInterface<IPhysics> physics(&module);
    SendCollisionMessage(kOnCollisionEnter, record);
    // Side 0 hears first, with the velocity negated and the normal as stored; side 1 gets the
    // stored velocity and the negated normal. Each is told the other side's collider and
    // rigidbody, hence the null for the box.
    EXPECT_EQ(Take(), "enter BoxCollider null v=-1,2,-3" + Contact(sphere, box, "0,1,0") +
                          " enter SphereCollider Rigidbody v=1,-2,3" + Contact(box, sphere, "0,-1,0"));
    // The record itself is only read.
    EXPECT_EQ(record.relativeVelocity[0], 1.0f);
    // Side 1 heard this normal as -1, so the flip must have been made on a copy.
    EXPECT_EQ(contact.normal[1], 1.0f);
}

TEST_F(PhysicsCollisionMessages, WithoutAConverterOrAPhysicsModuleScriptsHearNull)
{
    // The converter is missing in both passes and the module only in the second. Both sides must
    // still get the message, with null as its argument.
    for (bool withModule : {true, false})
    {
        ScopedModuleInterface<IPhysics> physics(withModule ? &module : nullptr);
        ScopedModuleInterface<IScriptCollisionConverter> converter(nullptr);
        SendCollisionMessage(kOnCollisionEnter, record);
        EXPECT_EQ(Take(), "enter null enter null") << withModule;
    }
}

TEST_F(PhysicsCollisionMessages, ASideDestroyedByTheFirstDeliveryIsSkipped)
{
    ScopedModuleInterface<IPhysics> physics(&module);
    // The API has no GameObject class yet: the script gets a plain object wrapper for "B".
    ScriptingObject* wrapper = ScriptingObjectNew(GetScriptingManager().GetCommonClasses().engineObject);
    ASSERT_NE(wrapper, nullptr);
    SetInstanceIDOnScriptingWrapper(wrapper, b->GetInstanceID());
    SetCachedPtrOnScriptingWrapper(wrapper, b);
    // Ties the wrapper to "B" in both directions, so that the script can be handed the object it
    // is to destroy.
    b->SetCachedScriptingObject(wrapper);
    ScriptingInvocation destroy(FixtureMethod("CollisionRecorder", "DestroyOnCollision"));
    destroy.arguments.AddObject(wrapper);
    destroy.InvokeNoOut();
    // The ID and the expected text are taken before sending, because the first delivery destroys
    // "B" along with its box, and neither pointer may be used afterwards.
    const int bID = b->GetInstanceID();
    const std::string heardByA = "enter BoxCollider null v=-1,2,-3" + Contact(sphere, box, "0,1,0");
    SendCollisionMessage(kOnCollisionEnter, record);
    EXPECT_EQ(Take(), heardByA);
    EXPECT_EQ(Object::IDToPointer(bID), nullptr);
}
