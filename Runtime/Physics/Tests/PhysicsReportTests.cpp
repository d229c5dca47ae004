/*
 * Steps a physics scene in which a moving body, a trigger and a wall carry scripts, and checks the
 * messages those scripts write down. Step() advances the manager by 0.02 s, collects the log with
 * Take() and swaps instance IDs for names, so the tests can search plain strings. SetUp puts its
 * own manager into the manager table and TearDown gives the slot back. Other tests use the same
 * body for root motion, for breaking joints and for destruction asked for inside a collision
 * handler.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Mono/ScriptManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/ScriptWorldFixture.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/FixedJoint.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/SphereCollider.h"
#include "Runtime/Testing/ScopedModuleInterface.h"

namespace
{
// A body on "Body" whose sphere sits on its child "Shape" flies along x at
// 10 m/s through a trigger box "Trigger" into a wall "Wall". Every object
// but the child carries a script that writes down the physics messages.
class PhysicsReports : public ScriptWorldTest
{
protected:
    void SetUp() override
    {
        ScriptWorldTest::SetUp();
        ASSERT_NE(GetPhysicsScene(), nullptr);
        // Kept so that TearDown can give the slot back to the manager that held it before.
        m_Previous = GetManagerFromTable(kPhysicsManagerSlot);
        manager = MakeLiveObject<PhysicsManager>();
        SetManagerSlot(kPhysicsManagerSlot, manager);
        manager->OnAfterLoad(0);
        physics = std::make_unique<ScopedModuleInterface<IPhysics>>(&module);
        material = GetPxPhysics()->getMaterial(0);
        // With restitution 1 the body leaves the wall as fast as it came. The material is obtained
        // from the physics SDK and not created here, so TearDown sets the value back to 0.
        material->setRestitution(1.0f);

        wall = MakeGameObject("Wall");
        wall->GetTransform()->SetPosition(Vector3f(5, 0, 0));
        wallBox = static_cast<BoxCollider*>(AddComponentByName(*wall, "BoxCollider", nullptr));
        wallBox->SetSize(Vector3f(1, 10, 10));
        trigger = MakeGameObject("Trigger");
        trigger->GetTransform()->SetPosition(Vector3f(2, 0, 0));
        triggerBox = static_cast<BoxCollider*>(AddComponentByName(*trigger, "BoxCollider", nullptr));
        triggerBox->SetSize(Vector3f(1, 10, 10));
        triggerBox->SetIsTrigger(true);
        bodyObject = MakeGameObject("Body");
        // The sphere sits on a child without a script, which lets a test tell whether messages go
        // to the collider's object or to the body's.
        shapeObject = MakeGameObject("Shape", true, bodyObject);
        sphere = static_cast<SphereCollider*>(AddComponentByName(*shapeObject, "SphereCollider", nullptr));
        body = static_cast<Rigidbody*>(AddComponentByName(*bodyObject, "Rigidbody", nullptr));
        for (Vantu::GameObject* gameObject : {wall, trigger, bodyObject})
            AddScript(*gameObject, "PhysicsMessageLog");
        // Without gravity the body keeps its line along x and covers 0.2 m in each step of 0.02 s.
        body->SetUseGravity(false);
        body->SetVelocity(Vector3f(10, 0, 0));
        // Filled once the components exist, because their IDs are the keys.
        names = {{wall->GetInstanceID(), "Wall"},       {wallBox->GetInstanceID(), "WallBox"},
                 {trigger->GetInstanceID(), "Trigger"}, {triggerBox->GetInstanceID(), "TriggerBox"},
                 {bodyObject->GetInstanceID(), "Body"}, {shapeObject->GetInstanceID(), "Shape"},
                 {sphere->GetInstanceID(), "Sphere"}};
        // Drops what the scripts logged during setup, so that the first Step() returns only its
        // own messages.
        Take();
    }
    void TearDown() override
    {
        material->setRestitution(0.0f);
        // A test may already have destroyed an object, so the pointer serves only as a key until
        // its recorded ID still leads to a live object. An object whose ID the test did not record
        // is looked up under 0, the value operator[] inserts.
        for (Vantu::GameObject* gameObject : {wall, trigger, shapeObject, bodyObject})
            if (Object::IDToPointer(ids[gameObject]) != nullptr)
                DestroyObjectHighLevel(gameObject);
        // The slot is switched back before the manager is destroyed, so the table does not point
        // at a dead object.
        SetManagerSlot(kPhysicsManagerSlot, m_Previous);
        DestroySingleObject(manager);
        physics.reset();
        ScriptWorldTest::TearDown();
    }

    // What the scripts heard in one step, with ids turned into names.
    std::string Step()
    {
        manager->FixedUpdate(0.02f);
        std::istringstream words(Take());
        std::string word, out;
        // Entries are separated by spaces and their fields by colons. If 12 is the trigger object
        // and 34 the sphere, "12:TriggerEnter:34" becomes "Trigger:TriggerEnter:Sphere".
        while (words >> word)
        {
            std::string named;
            size_t start = 0;
            // The last field has no colon after it: the loop still runs for it because text is
            // left, and the break ends it. A word that ends in a colon stops at the condition
            // instead.
            for (size_t colon; (colon = word.find(':', start)) != std::string::npos || start < word.size();)
            {
                const std::string part =
                    word.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
                char* end = nullptr;
                const long id = std::strtol(part.c_str(), &end, 10);
                // A field is replaced only if all of it is a number and that number is a known ID.
                // So "v=10,0,0" and an unknown 0 stay as they are, and count() keeps the lookup
                // from adding empty names.
                named += (end != part.c_str() && *end == '\0' && names.count((int)id) != 0) ? names[(int)id] : part;
                if (colon == std::string::npos)
                    break;
                named += ":";
                start = colon + 1;
            }
            out += (out.empty() ? "" : " ") + named;
        }
        return out;
    }

    // Declared before the scoped interface that holds its address, so it is destroyed after it.
    PhysicsModule module;
    std::unique_ptr<ScopedModuleInterface<IPhysics>> physics;
    PhysicsManager* manager = nullptr;
    PhysicsKitMaterial* material = nullptr;
    Vantu::GameObject* wall = nullptr;
    Vantu::GameObject* trigger = nullptr;
    Vantu::GameObject* bodyObject = nullptr;
    Vantu::GameObject* shapeObject = nullptr;
    BoxCollider* wallBox = nullptr;
    BoxCollider* triggerBox = nullptr;
    SphereCollider* sphere = nullptr;
    Rigidbody* body = nullptr;
    std::map<int, std::string> names;
    // Filled by the tests and read in TearDown, where the object itself may be gone.
    std::map<Vantu::GameObject*, int> ids;

private:
    Object* m_Previous = nullptr;
};

// Counts occurrences and not steps, so two in one step count as two. The entry matches as a
// substring: "Body:TriggerEnter" counts whatever the body entered.
int Count(const std::vector<std::string>& steps, const std::string& entry)
{
    int count = 0;
    for (const std::string& step : steps)
        for (size_t at = step.find(entry); at != std::string::npos; at = step.find(entry, at + 1))
            ++count;
    return count;
}
}  // namespace

TEST_F(PhysicsReports, ABodyCrossesATriggerAndHitsAWall)
{
    for (Vantu::GameObject* gameObject : {wall, trigger, shapeObject, bodyObject})
        ids[gameObject] = gameObject->GetInstanceID();
    std::vector<std::string> steps;
    // Thirty steps at 0.2 m each make 6 m of travel, enough to reach the wall's face at x = 4.5
    // and come back off it.
    for (int i = 0; i < 30; ++i)
        steps.push_back(Step());
    size_t entered = 0;
    while (entered < steps.size() && steps[entered].find("TriggerEnter") == std::string::npos)
        ++entered;
    // If no step matched, the index equals the size, and this stops the test before the steps are
    // read out of range.
    ASSERT_LT(entered, steps.size());
    // Each side hears the other's collider; the child's sphere speaks for the body's object.
    EXPECT_EQ(steps[entered],
              "Trigger:TriggerEnter:Sphere Body:TriggerEnter:TriggerBox Trigger:TriggerStay:Sphere "
              "Body:TriggerStay:TriggerBox");
    size_t hit = entered;
    while (hit < steps.size() && steps[hit].find("CollisionEnter") == std::string::npos)
        ++hit;
    ASSERT_LT(hit, steps.size());
    // On the way to the wall (the bounce brings the body back through the trigger later).
    const std::vector<std::string> before(steps.begin(), steps.begin() + (long)hit);
    EXPECT_EQ(Count(before, "Body:TriggerEnter"), 1);
    EXPECT_EQ(Count(before, "Body:TriggerExit:TriggerBox"), 1);
    EXPECT_EQ(Count(before, "Trigger:TriggerExit:Sphere"), 1);
    // The number of stays depends on the depth of trigger and sphere, so the two sides are
    // compared with each other and only a lower bound is fixed.
    EXPECT_EQ(Count(before, "Body:TriggerStay"), Count(before, "Trigger:TriggerStay")) << "a stay per step inside";
    EXPECT_GE(Count(before, "Body:TriggerStay"), 4);
    EXPECT_EQ(Count(steps, "Body:CollisionEnter:WallBox"), 1);
    // The bounce sends the body back at 10 m/s: each side sees the other's velocity minus its own.
    EXPECT_EQ(Count(steps, "Body:CollisionEnter:WallBox:v=10,0,0"), 1);
    // The velocities are those after the bounce: for the body 0 - (-10) = 10, for the wall -10 - 0
    // = -10.
    EXPECT_EQ(Count(steps, "Wall:CollisionEnter:Sphere:v=-10,0,0"), 1);
    EXPECT_EQ(Count(steps, "Shape:"), 0) << "a child collider's messages go to its body's object";
    EXPECT_EQ(Count(steps, "Body:CollisionExit:WallBox"), 1) << "bounced off";
}

TEST_F(PhysicsReports, AHandlerMayDeferButNotForceTheDestructionOfTheOtherObject)
{
    LogEntryRecorder log;
    ids[bodyObject] = bodyObject->GetInstanceID();
    // The wrapper is tied to the wall in both directions, by ID and pointer on its side and as the
    // cached object on the wall's, so the scripts can be handed the wall as their target.
    ScriptingObject* wrapper = ScriptingObjectNew(GetScriptingManager().GetCommonClasses().engineObject);
    ASSERT_NE(wrapper, nullptr);
    SetInstanceIDOnScriptingWrapper(wrapper, wall->GetInstanceID());
    SetCachedPtrOnScriptingWrapper(wrapper, wall);
    wall->SetCachedScriptingObject(wrapper);
    ScriptingInvocation later(FixtureMethod("PhysicsMessageLog", "DestroyLaterOnEnter"));
    later.arguments.AddObject(wrapper);
    later.InvokeNoOut();
    AddScript(*bodyObject, "CollisionRecorder");
    ScriptingInvocation now(FixtureMethod("CollisionRecorder", "DestroyOnCollision"));
    now.arguments.AddObject(wrapper);
    now.InvokeNoOut();
    std::string heard;
    // Stops at the first step with a collision, so the checks below see the state right after the
    // handlers ran.
    for (int i = 0; i < 30 && heard.find("CollisionEnter") == std::string::npos; ++i)
        heard = Step();
    EXPECT_NE(heard.find("Wall:CollisionEnter"), std::string::npos) << heard;
    EXPECT_NE(Object::IDToPointer(ids[bodyObject]), nullptr);
    EXPECT_NE(Object::IDToPointer(wall->GetInstanceID()), nullptr) << "immediate destruction is refused";
    // The ban on immediate destruction has to end with the dispatch, or later code could not
    // destroy anything at once.
    EXPECT_FALSE(IsImmediateDestroyForbidden());
    EXPECT_FALSE(log.Entries().empty());
}

TEST_F(PhysicsReports, RootMotionSetsTheVelocityAndGravityWeightKeepsOrReplacesTheFall)
{
    const float k = GetTimeManager().GetInvDeltaTime();
    ASSERT_GT(k, 0.0f);
    // Weight 1 keeps the fall and adds one step of gravity: -2 - 9.81 * 0.02 = -2.1962. Weight 0
    // takes the animation's +1, and the step's gravity does not show in the result.
    struct Case
    {
        float weight;
        float vy;  // after one step from a fall of -2 m/s with the animation asking for +1 m/s
    } cases[] = {{1.0f, -2.0f - 9.81f * 0.02f}, {0.0f, 1.0f}};
    for (const Case& c : cases)
    {
        body->SetUseGravity(true);
        // Far from the trigger and the wall, so that no contact changes the velocity.
        body->SetPosition(Vector3f(-20, 0, 0));
        body->SetVelocity(Vector3f(0, -2, 0));
        // The motion is a distance per frame. Dividing by the inverse frame time here makes it
        // come out as 0.5 and 1 m/s whatever the frame time is.
        AnimatorRootMotion motion{{0.5f / k, 1.0f / k, 0.0f}, {0, 0, 0, 1}, c.weight, false};
        body->OnAnimatorMoveBuiltin(motion);
        EXPECT_TRUE(motion.handled);
        EXPECT_NEAR(body->GetVelocity().x, 0.5f, 1e-4f);
        manager->FixedUpdate(0.02f);
        EXPECT_NEAR(body->GetVelocity().y, c.vy, 1e-3f) << c.weight;
    }
}

namespace
{
// The flying body is held by a fixed joint to the world that gives way at
// 100 N: stopping 10 m/s in one step takes far more.
TEST_F(PhysicsReports, AJointThatBreaksTellsItsObjectTheForceAndIsGone)
{
    for (Vantu::GameObject* gameObject : {wall, trigger, shapeObject, bodyObject})
        ids[gameObject] = gameObject->GetInstanceID();
    FixedJoint* joint = static_cast<FixedJoint*>(AddComponentByName(*bodyObject, "FixedJoint", nullptr));
    ASSERT_NE(joint, nullptr);
    joint->SetBreakForce(100.0f);
    joint->Create();
    // Taken before the step, because the pointer cannot be used once the joint is gone.
    const int id = joint->GetInstanceID();
    // Losing 10 m/s in 0.02 s is 500 m/s², or 500 N for each kilogram.
    const std::string heard = Step();
    const std::string prefix = "Body:JointBreak:0:f=";
    // Searching backwards from position 0 can match only at the start, so the break has to be the
    // first message of the step.
    ASSERT_EQ(heard.rfind(prefix, 0), 0u) << heard;
    const double force = std::stod(heard.substr(prefix.size()));
    EXPECT_GT(force, 100.0) << "the force of the step, not the threshold";
    EXPECT_EQ(Object::IDToPointer(id), nullptr);
    EXPECT_EQ(Step().find("JointBreak"), std::string::npos) << "reported once";
}

// Breaking while the object is inactive sends nothing, yet the joint goes.
TEST_F(PhysicsReports, AJointBrokenOnAnInactiveObjectGoesWithoutAMessage)
{
    FixedJoint* joint = static_cast<FixedJoint*>(AddComponentByName(*bodyObject, "FixedJoint", nullptr));
    ASSERT_NE(joint, nullptr);
    const int id = joint->GetInstanceID();
    bodyObject->SetActive(false);
    // Called directly with the ID, so no simulation step is needed to break the joint.
    ProcessBrokenJoints({id});
    EXPECT_EQ(Object::IDToPointer(id), nullptr);
    EXPECT_EQ(Take().find("JointBreak"), std::string::npos);
    bodyObject->SetActive(true);
}
}  // namespace
