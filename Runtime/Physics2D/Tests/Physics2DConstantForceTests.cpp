/*
 * Checks that a constant force component pushes its body just as the same forces added by hand
 * before each step would. Gravity is off, so the velocities read back come from those forces
 * alone. The component acts through the FixedUpdate list, which is why the fixture runs that list
 * and then the world for every step. A second test covers values that are not finite.
 */
#include <gtest/gtest.h>

#include <limits>

#include "Runtime/GameObjects/BaseBehaviourManager.h"
#include "Runtime/Physics2D/Box2DAdapter.h"
#include "Runtime/Physics2D/CircleCollider2D.h"
#include "Runtime/Physics2D/ConstantForce2D.h"
#include "Runtime/Physics2D/Physics2DWorld.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Tests/Physics2DWorldFixture.h"

class Physics2DConstantForce : public Physics2DWorldTest
{
protected:
    void SetUp() override
    {
        Physics2DWorldTest::SetUp();
        Box2DAdapter::SetGravity(GetBox2DWorld(), Vector2f(0, 0));
    }

    Rigidbody2D& MakeBody(Vector3f position, float angle)
    {
        Vantu::GameObject& object = MakeObject("body", position);
        object.GetTransform()->SetRotation(RotationAboutZ(angle));
        Add<CircleCollider2D>(object, "CircleCollider2D");
        return Add<Rigidbody2D>(object, "Rigidbody2D");
    }

    // The player's fixed step: the FixedUpdate list, then the world.
    void FixedSteps(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            // The list must run before the world: forces added here act in the step that follows.
            // The other way round, the component's body would lag one step behind a twin pushed by
            // hand.
            GetFixedBehaviourManager().Update();
            manager->Step(0.02f);
        }
    }
};

TEST_F(Physics2DConstantForce, PushesLikeTheSameForcesAddedByHandEachStep)
{
    const float quarterTurn = 1.5707964f;
    Rigidbody2D& pushed = MakeBody(Vector3f(0, 0, 0), quarterTurn);
    // Ten units away, so the two circles do not touch and disturb each other.
    Rigidbody2D& twin = MakeBody(Vector3f(10, 0, 0), quarterTurn);
    ConstantForce2D& force = Add<ConstantForce2D>(*pushed.GetGameObject(), "ConstantForce2D");
    force.SetForce(Vector2f(2, 0));
    force.SetRelativeForce(Vector2f(1, 0));
    // The component takes its torque in degrees, while AddTorque below takes radians: 180 here
    // matches 3.1415927 there.
    force.SetTorque(180.0f);
    for (int i = 0; i < 3; ++i)
    {
        // An added force lasts for one step, so the twin needs its pushes again before each one.
        twin.AddForce(Vector2f(2, 0), false);
        twin.AddRelativeForce(Vector2f(1, 0), false);
        twin.AddTorque(3.1415927f, false);
        FixedSteps(1);
    }
    const Vector2f velocity = pushed.GetVelocity();
    EXPECT_NEAR(velocity.x, twin.GetVelocity().x, 1e-5f);
    EXPECT_NEAR(velocity.y, twin.GetVelocity().y, 1e-5f);
    // The body-space push on a body turned a quarter acts along world +y.
    // (The torque turns the body a little as it goes.)
    EXPECT_NEAR(velocity.x, 2.0f * 0.06f, 2e-3f);
    EXPECT_NEAR(velocity.y, 1.0f * 0.06f, 2e-3f);
    EXPECT_NEAR(pushed.GetAngularVelocityDegrees(), twin.GetAngularVelocityDegrees(), 1e-3f);
    EXPECT_GT(pushed.GetAngularVelocityDegrees(), 0.0f);

    // Disabled, it leaves the list and pushes no more.
    force.SetEnabled(false);
    EXPECT_FALSE(force.IsInFixedUpdateList());
    const Vector2f before = pushed.GetVelocity();
    FixedSteps(2);
    EXPECT_NEAR(pushed.GetVelocity().x, before.x, 1e-6f);
    force.SetEnabled(true);
    EXPECT_TRUE(force.IsInFixedUpdateList());
}

TEST_F(Physics2DConstantForce, StoredValuesThatAreNotFiniteBecomeZero)
{
    Rigidbody2D& body = MakeBody(Vector3f(0, 0, 0), 0.0f);
    ConstantForce2D& force = Add<ConstantForce2D>(*body.GetGameObject(), "ConstantForce2D");
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // One bad component clears the whole vector: the finite y of 1 is expected to become 0 as
    // well, while the finite relative force keeps its values.
    force.SetForce(Vector2f(nan, 1));
    force.SetRelativeForce(Vector2f(3, 4));
    force.SetTorque(inf);
    force.CheckConsistency();
    EXPECT_EQ(force.GetForce(), Vector2f(0, 0));
    EXPECT_EQ(force.GetRelativeForce(), Vector2f(3, 4));
    EXPECT_EQ(force.GetTorque(), 0.0f);
}
