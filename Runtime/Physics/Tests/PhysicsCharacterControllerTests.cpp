/*
 * Tests the character controller against the capsule the physics kit keeps for it, on a wide floor
 * whose top is at y = 0. The fixture puts its own time manager in the slot before the scene is
 * built, since velocities are checked against its delta time, and restores the former one at the
 * end. Character places a capsule just above the floor. The tests then scale, move or teleport it
 * and compare the transform, the kit's position, the collision flags and the logged text.
 */
#include <cmath>

#include "Platform/PhysicsKit/PhysicsKitCharacter.h"
#include "Runtime/Managers/Tests/ManagersTestSupport.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Mono/Tests/ScriptingTestSupport.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/Tests/PhysicsWorldTestSupport.h"

namespace
{
class PhysicsCharacterController : public PhysicsWorldTest
{
protected:
    void SetUp() override
    {
        PhysicsWorldTest::SetUp();
        // Remembered before the slot is overwritten, so that TearDown can put it back.
        m_PreviousTime = GetManagerFromTable(kTimeManagerSlot);
        time = MakeLiveObject<TimeManager>();
        SetManagerSlot(kTimeManagerSlot, time);
        LoadTimeSettings(*time, 0.02f, 1.0f, 1.0f);
        time->Update();
        // A height of 1 around y = -0.5 puts the top face at y = 0, the level the resting heights
        // below are measured from.
        BoxCollider& floor = Place<BoxCollider>("Floor", Vector3f(0.0f, -0.5f, 0.0f));
        floor.SetSize(Vector3f(100.0f, 1.0f, 100.0f));
    }
    void TearDown() override
    {
        // The world goes while the time manager is still in place. The slot gets its former object
        // back before this one is destroyed, so it never points at a dead manager.
        PhysicsWorldTest::TearDown();
        SetManagerSlot(kTimeManagerSlot, m_PreviousTime);
        DestroySingleObject(time);
    }
    TimeManager* time = nullptr;
    Object* m_PreviousTime = nullptr;

    // A character whose capsule (height 2, radius 0.5 after the reset, skin 0.08) stands on the floor at x.
    CharacterController& Character(float x = 0.0f)
    {
        // Half the height plus the skin, 1 + 0.08, leaves the foot of the capsule one skin width
        // above the floor.
        return Place<CharacterController>("Character", Vector3f(x, 1.08f, 0.0f));
    }
};

TEST_F(PhysicsCharacterController, KitDimensionsFollowTheScale)
{
    struct Case
    {
        Vector3f scale;
        float radius, height;
    };
    // The radius follows the larger of the x and z scales, and the height is the straight part
    // without the caps. For (1, -3, 0.5) the radius stays 0.5 and the height is 2 * 3 - 2 * 0.5 =
    // 5. For (2, 1, 2) it would be 2 - 2 = 0 and is held at 1e-5.
    const Case cases[] = {
        {Vector3f(1, 1, 1), 0.5f, 1.0f}, {Vector3f(2, 1, 2), 1.0f, 1e-5f}, {Vector3f(1, -3, 0.5f), 0.5f, 5.0f}};
    for (const Case& c : cases)
    {
        CharacterController& controller = Character();
        controller.SetRadius(0.5f);
        controller.SetHeight(2.0f);
        controller.GetGameObject()->GetTransform()->SetLocalScale(c.scale);
        float radius, height;
        controller.GetScaledDimensions(radius, height);
        EXPECT_FLOAT_EQ(radius, c.radius);
        EXPECT_FLOAT_EQ(height, c.height);
        ASSERT_NE(controller.GetKitController(), nullptr);
        auto* capsule = static_cast<PhysicsKitCapsuleController*>(controller.GetKitController());
        EXPECT_FLOAT_EQ(capsule->getRadius(), c.radius);
        EXPECT_FLOAT_EQ(capsule->getHeight(), c.height);
        const AABB bounds = controller.GetWorldBounds();
        // The caps count again here: a straight part of 5 with radius 0.5 reaches 2.5 + 0.5 = 3 up
        // and down.
        EXPECT_FLOAT_EQ(bounds.m_Extent.y, c.height * 0.5f + c.radius);
    }
}

TEST_F(PhysicsCharacterController, AScaleThatShrinksTheCapsuleBelowTheStepIsRefused)
{
    Vantu::GameObject& gameObject = Make("Small");
    // Scaled before the component is added, so that the first attempt to build the capsule already
    // meets a total height of only 0.2.
    gameObject.GetTransform()->SetLocalScale(Vector3f(0.1f, 0.1f, 0.1f));
    LogEntryRecorder log;
    CharacterController& controller = Add<CharacterController>(gameObject);
    // Each attempt to build the capsule on the way in says so.
    ASSERT_FALSE(log.Entries().empty());
    for (const auto& entry : log.Entries())
    {
        EXPECT_EQ(entry.text, "CharacterController settings are invalid.\n");
        EXPECT_EQ(entry.instanceID, controller.GetInstanceID());
    }
    EXPECT_EQ(controller.GetShape(), nullptr);
    const Vector3f before = gameObject.GetTransform()->GetPosition();
    // With no capsule to move, the call reports no collision and leaves the transform where it is.
    EXPECT_EQ(controller.Move(Vector3f(1, 0, 0)), 0u);
    EXPECT_EQ(gameObject.GetTransform()->GetPosition().x, before.x);
}

TEST_F(PhysicsCharacterController, MovesAnswerBelowOnTheGroundAndSidesAtAWall)
{
    BoxCollider& wall = Place<BoxCollider>("Wall", Vector3f(2.0f, 1.0f, 0.0f));
    // A width of 1 around x = 2 puts the near face at 1.5, well inside the 3 units the character
    // is asked to travel.
    wall.SetSize(Vector3f(1.0f, 4.0f, 10.0f));
    CharacterController& controller = Character();
    ASSERT_NE(controller.GetShape(), nullptr);
    EXPECT_EQ(controller.Move(Vector3f(0.0f, -0.5f, 0.0f)), (uint32_t)kCollidedBelow);
    Transform& transform = *controller.GetGameObject()->GetTransform();
    EXPECT_NEAR(transform.GetPosition().y, 1.08f, 1e-3f);
    EXPECT_EQ(controller.GetCollisionFlags(), (uint32_t)kCollidedBelow);

    const float dt = time->GetDeltaTime();
    ASSERT_GT(dt, 0.0f);
    const uint32_t flags = controller.Move(Vector3f(3.0f, 0.0f, 0.0f));
    // Masked, because a character on the ground may report contact below in the same move.
    EXPECT_EQ(flags & kCollidedSides, (uint32_t)kCollidedSides);
    // Stopped a skin short of the wall's face at x = 1.5; the velocity is
    // the displacement made, not the one asked for.
    const float reached = transform.GetPosition().x;
    EXPECT_NEAR(reached, 1.5f - 0.5f - 0.08f, 1e-3f);
    // The character started at x = 0, so the place reached, about 0.92, is also the distance
    // covered. The tolerance is one percent of the expected speed.
    EXPECT_NEAR(controller.GetVelocity().x, reached / dt, 1e-2f * std::fabs(reached / dt));
}

TEST_F(PhysicsCharacterController, RefusesTriggersAndNonFiniteMoves)
{
    CharacterController& controller = Character();
    LogEntryRecorder log;
    controller.SetIsTrigger(true);
    // An assertion and not an expectation, since the next line indexes the first entry.
    ASSERT_EQ(log.Entries().size(), 1u) << log.Describe();
    EXPECT_EQ(log.Entries()[0].text, "A Character Controller cannot be a trigger.\n");
    EXPECT_FALSE(controller.GetIsTrigger());
    EXPECT_EQ(controller.GetShape()->getFlags() & eTRIGGER_SHAPE, 0);

    // An ordinary move comes first, to set the velocity that the refused moves have to leave
    // alone.
    controller.Move(Vector3f(0.0f, -0.1f, 0.0f));
    const Vector3f velocity = controller.GetVelocity();
    const Vector3f before = controller.GetGameObject()->GetTransform()->GetPosition();
    // Only y is bad while x is a valid 1, so a move that merely dropped the bad component would
    // show up as a shift in x.
    for (float bad : {NAN, INFINITY})
        EXPECT_EQ(controller.Move(Vector3f(1.0f, bad, 0.0f)), 0u);
    EXPECT_EQ(controller.GetGameObject()->GetTransform()->GetPosition().x, before.x);
    EXPECT_EQ(controller.GetVelocity().x, velocity.x);
}

TEST_F(PhysicsCharacterController, TransformMovesTeleportButItsOwnMovesDoNot)
{
    CharacterController& controller = Character();
    Transform& transform = *controller.GetGameObject()->GetTransform();
    transform.SetPosition(Vector3f(5.0f, 3.0f, 0.0f));
    // Read without a Move in between: setting the transform has to reach the kit at once.
    PhysicsKitExtendedVec3 at = controller.GetKitController()->getPosition();
    EXPECT_NEAR(at.x, 5.0, 1e-6);
    EXPECT_NEAR(at.y, 3.0, 1e-6);
    controller.Move(Vector3f(0.0f, -10.0f, 0.0f));
    EXPECT_NEAR(transform.GetPosition().y, 1.08f, 1e-3f);
    at = controller.GetKitController()->getPosition();
    EXPECT_NEAR(at.y, 1.08, 1e-3);

    // A centre offset: the transform's point m_Center lands on the capsule.
    controller.SetCenter(Vector3f(0.0f, 1.0f, 0.0f));
    // With the centre 1 above the transform, a transform at 0.08 puts the capsule at 1.08, its
    // resting height.
    transform.SetPosition(Vector3f(0.0f, 0.08f, 0.0f));
    controller.Move(Vector3f(0.0f, -0.2f, 0.0f));
    EXPECT_NEAR(transform.GetPosition().y, 0.08f, 1e-3f);
    EXPECT_NEAR(controller.GetKitController()->getPosition().y, 1.08, 1e-3);
}

TEST_F(PhysicsCharacterController, CollidersBelowTheCharacterNeverBlockIt)
{
    CharacterController& controller = Character();
    Vantu::GameObject& child = Make("Shield", controller.GetGameObject());
    // The box spans x from 0.5 to 0.7, right against the capsule's side and in the way of the
    // move. Being a child of the character is what keeps it from blocking.
    child.GetTransform()->SetPosition(Vector3f(0.6f, 1.0f, 0.0f));
    Add<BoxCollider>(child).SetSize(Vector3f(0.2f, 1.0f, 1.0f));
    EXPECT_EQ(controller.Move(Vector3f(1.0f, 0.0f, 0.0f)) & kCollidedSides, 0u);
    EXPECT_NEAR(controller.GetGameObject()->GetTransform()->GetPosition().x, 1.0f, 1e-3f);
}

TEST_F(PhysicsCharacterController, RootMotionMovesAnEnabledControllerOnly)
{
    CharacterController& controller = Character();
    AnimatorRootMotion motion{{0.5f, 0.0f, 0.0f}, {0, 0, 0, 1}, 0.0f, false};
    controller.SetEnabled(false);
    controller.ApplyRootMotion(motion);
    EXPECT_FALSE(motion.handled);
    controller.SetEnabled(true);
    // The same motion is applied again. Ending at 0.5 and not at 1 shows that the disabled
    // controller took none of it.
    controller.ApplyRootMotion(motion);
    EXPECT_TRUE(motion.handled);
    EXPECT_NEAR(controller.GetGameObject()->GetTransform()->GetPosition().x, 0.5f, 1e-3f);
}
}  // namespace
