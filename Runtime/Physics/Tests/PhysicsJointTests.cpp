#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/Physics/FixedJoint.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/SphereCollider.h"
#include "Runtime/Physics/Tests/PhysicsWorldTestSupport.h"

namespace
{
constexpr float kDt = 0.02f;

class PhysicsJoints : public PhysicsWorldTest
{
protected:
    // A ball with a body at a position; the joint is added by the test.
    Rigidbody& Ball(const char* name, const Vector3f& at)
    {
        SphereCollider& sphere = Place<SphereCollider>(name, at);
        sphere.SetRadius(0.25f);
        return Add<Rigidbody>(*sphere.GetGameObject());
    }
    void Step(int count)
    {
        for (int i = 0; i < count; ++i)
            manager->FixedUpdate(kDt);
    }
};

TEST_F(PhysicsJoints, AFixedJointToTheWorldHoldsItsBodyWhereItWasMade)
{
    Rigidbody& body = Ball("Held", Vector3f(1, 2, 3));
    FixedJoint& joint = Add<FixedJoint>(*body.GetGameObject());
    ASSERT_NE(joint.GetKitJoint(), nullptr);
    joint.SetAnchor(Vector3f(0, 0, 0));
    // With auto-configuration the connected anchor is the anchor's world point.
    EXPECT_NEAR(joint.GetConnectedAnchor().x, 1.0f, 1e-5f);
    EXPECT_NEAR(joint.GetConnectedAnchor().y, 2.0f, 1e-5f);
    EXPECT_NEAR(joint.GetConnectedAnchor().z, 3.0f, 1e-5f);
    Step(500);
    const Vector3f at = body.GetGameObject()->GetTransform()->GetPosition();
    EXPECT_LT(Magnitude(at - Vector3f(1, 2, 3)), 1e-3f);
}

TEST_F(PhysicsJoints, InfiniteThresholdsReachTheKitAsTheLargestFloat)
{
    Rigidbody& body = Ball("Body", Vector3f(0, 0, 0));
    FixedJoint& joint = Add<FixedJoint>(*body.GetGameObject());
    joint.SetBreakTorque(500.0f);
    joint.Create();
    float force = 0, torque = 0;
    joint.GetKitJoint()->getBreakForce(force, torque);
    EXPECT_EQ(force, FLT_MAX);
    EXPECT_EQ(torque, 500.0f);
}

TEST_F(PhysicsJoints, AJointPulledOverItsBreakForceIsDestroyedAfterTheStep)
{
    Rigidbody& body = Ball("Pulled", Vector3f(0, 0, 0));
    body.SetUseGravity(false);
    FixedJoint& joint = Add<FixedJoint>(*body.GetGameObject());
    joint.SetBreakForce(100.0f);
    joint.Create();
    const int id = joint.GetInstanceID();
    body.AddForce(Vector3f(200, 0, 0));
    Step(1);
    EXPECT_EQ(Object::IDToPointer(id), nullptr) << "the broken joint went in its first step";
    EXPECT_NE(body.GetGameObject()->GetComponentExactClassID(ClassID(Rigidbody)), nullptr);
    body.AddForce(Vector3f(200, 0, 0));
    Step(1);
    EXPECT_GT(body.GetGameObject()->GetTransform()->GetPosition().x, 0.0f) << "nothing holds the body now";
}

TEST_F(PhysicsJoints, TheSwitchesReachTheKitJointAndDeactivationReleasesIt)
{
    Rigidbody& body = Ball("Body", Vector3f(0, 5, 0));
    FixedJoint& joint = Add<FixedJoint>(*body.GetGameObject());
    ASSERT_NE(joint.GetKitJoint(), nullptr);
    joint.SetEnablePreprocessing(false);
    joint.SetEnableCollision(true);
    const uint32_t flags = joint.GetKitJoint()->getConstraintFlags();
    EXPECT_NE(flags & (uint32_t)PhysicsKitConstraintFlag::eDISABLE_PREPROCESSING, 0u);
    EXPECT_NE(flags & (uint32_t)PhysicsKitConstraintFlag::eCOLLISION_ENABLED, 0u);
    EXPECT_EQ(joint.GetKitJoint()->getConstraint()->getMinResponseThreshold(), 1e-8f);
    joint.SetEnablePreprocessing(true);
    EXPECT_EQ(joint.GetKitJoint()->getConstraint()->getMinResponseThreshold(), 0.0f);
    body.GetGameObject()->SetActive(false);
    EXPECT_EQ(joint.GetKitJoint(), nullptr);
}
}  // namespace
