/*
 * Checks how box, sphere and capsule colliders turn their serialized sizes, the transform
 * hierarchy and object state into physics kit shapes. The tests change a collider or its transform
 * and then read the geometry, world bounds, pose, filter words or flags straight back, with no
 * simulation step between. Expected values are worked out by hand from scale, rotation and size,
 * including the smallest sizes used for degenerate input.
 */
#include <cfloat>
#include <cmath>
#include <cstring>

#include "Runtime/Managers/Tests/ManagersTestSupport.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/CapsuleCollider.h"
#include "Runtime/Physics/SphereCollider.h"
#include "Runtime/Physics/Tests/PhysicsWorldTestSupport.h"

namespace
{
class PhysicsColliders : public PhysicsWorldTest
{
};

void ExpectNear(const Vector3f& actual, const Vector3f& expected, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-4f) << what;
}
}  // namespace

TEST_F(PhysicsColliders, PrimitiveSizesFollowTheWorldScale)
{
    Vantu::GameObject& box = Make("Box");
    box.GetTransform()->SetLocalScale(Vector3f(1, -2, 0.5f));
    BoxCollider& boxCollider = Add<BoxCollider>(box);
    boxCollider.SetSize(Vector3f(2, 4, 6));
    // Half the size times the magnitude of the scale: y is 4 / 2 x |-2| = 4 and z is 6 / 2 x 0.5 =
    // 1.5, so a mirrored axis still gives a positive extent.
    const PhysicsKitVec3 half = boxCollider.GetShape()->getGeometry().halfExtents;
    EXPECT_FLOAT_EQ(half.x, 1.0f);
    EXPECT_FLOAT_EQ(half.y, 4.0f);
    EXPECT_FLOAT_EQ(half.z, 1.5f);
    box.GetTransform()->SetLocalScale(Vector3f(1, 0, 1));
    // A flattened axis is held at a tiny positive extent instead of zero.
    EXPECT_FLOAT_EQ(boxCollider.GetShape()->getGeometry().halfExtents.y, FLT_EPSILON);

    Vantu::GameObject& sphere = Make("Sphere");
    sphere.GetTransform()->SetLocalScale(Vector3f(1, 3, 2));
    SphereCollider& sphereCollider = Add<SphereCollider>(sphere);
    // A sphere can't be stretched, so the largest scale axis sets its size: the starting radius
    // 0.5 x 3 = 1.5.
    EXPECT_FLOAT_EQ(sphereCollider.GetShape()->getGeometry().radius, 1.5f);
    sphereCollider.SetRadius(-0.5f);
    EXPECT_FLOAT_EQ(sphereCollider.GetShape()->getGeometry().radius, 1.5f) << "the radius's magnitude";
    sphere.GetTransform()->SetLocalScale(Vector3f(0, 0, 0));
    // With no scale left the radius stops at a floor of 1e-5.
    EXPECT_FLOAT_EQ(sphereCollider.GetShape()->getGeometry().radius, 1e-5f);

    struct Case
    {
        Vector3f scale;
        // The height covers both caps, so the cylinder's half height is (height - 2 x radius) / 2
        // after scaling: (2 - 1) / 2 = 0.5 in the first case. In the next two the caps use up the
        // whole height and the cylinder length is held at 1e-5. The negative radius is subtracted
        // with its sign: (2 + 1) / 2 = 1.5.
        float radius, height;
        float kitRadius, kitHalfHeight;
    } cases[] = {{{1, 1, 1}, 0.5f, 2.0f, 0.5f, 0.5f},
                 {{1, 1, 1}, 0.5f, 0.6f, 0.5f, 0.5e-5f},
                 {{2, 1, 1}, 0.5f, 2.0f, 1.0f, 0.5e-5f},
                 // A negative radius: the smallest kit radius, and a longer cylinder.
                 {{1, 1, 1}, -0.5f, 2.0f, 1e-5f, 1.5f}};
    Vantu::GameObject& capsule = Make("Capsule");
    CapsuleCollider& capsuleCollider = Add<CapsuleCollider>(capsule);
    for (const Case& c : cases)
    {
        capsule.GetTransform()->SetLocalScale(c.scale);
        capsuleCollider.SetRadius(c.radius);
        capsuleCollider.SetHeight(c.height);
        const PhysicsKitGeometry geometry = capsuleCollider.GetShape()->getGeometry();
        // The tolerance must stay well under 1e-5, or a clamped size couldn't be told from zero.
        EXPECT_NEAR(geometry.radius, c.kitRadius, 1e-7f) << c.radius << " " << c.height;
        EXPECT_NEAR(geometry.halfHeight, c.kitHalfHeight, 1e-7f) << c.radius << " " << c.height;
    }
}

TEST_F(PhysicsColliders, WorldBoundsUnderAScaledRotatedParentMatchTheirClosedForm)
{
    // The parent: at (10, 0, 0), scaled (2, 3, 4), a quarter turn about y
    // (local x onto world -z, local z onto world x).
    Vantu::GameObject& parent = Make("Parent");
    parent.GetTransform()->SetLocalPosition(Vector3f(10, 0, 0));
    parent.GetTransform()->SetLocalRotation(Quaternionf(0, std::sqrt(0.5f), 0, std::sqrt(0.5f)));
    parent.GetTransform()->SetLocalScale(Vector3f(2, 3, 4));
    Vantu::GameObject& child = Make("Child", &parent);
    child.GetTransform()->SetLocalPosition(Vector3f(1, 0, 0));

    BoxCollider& box = Add<BoxCollider>(child);
    box.SetCenter(Vector3f(0, 0, 0.5f));
    // Centre: S (1, 0, 0.5) = (2, 0, 2), turned to (2, 0, -2); half extents (1, 1.5, 2) turned.
    AABB bounds = box.GetWorldBounds();
    // The parent's position is added last: (10, 0, 0) + (2, 0, -2).
    ExpectNear(bounds.m_Center, Vector3f(12, 0, -2), "box centre");
    // The quarter turn swaps the x and z half extents, so (1, 1.5, 2) becomes (2, 1.5, 1).
    ExpectNear(bounds.m_Extent, Vector3f(2, 1.5f, 1), "box extent");

    SphereCollider& sphere = Add<SphereCollider>(Make("Sphere child", &parent));
    bounds = sphere.GetWorldBounds();
    ExpectNear(bounds.m_Center, Vector3f(10, 0, 0), "sphere centre");
    ExpectNear(bounds.m_Extent, Vector3f(2, 2, 2), "sphere extent: 0.5 x the largest axis");

    // Along y: radius 0.5 x max(2, 4) = 2; length 2 x 3 = 6, cylinder 6 - 4 = 2 on world y.
    CapsuleCollider& capsule = Add<CapsuleCollider>(Make("Capsule child", &parent));
    capsule.SetRadius(0.5f);
    capsule.SetHeight(2.0f);
    bounds = capsule.GetWorldBounds();
    // Half the scaled length of 6 gives 3 on y; the radius of 2 gives the other two axes.
    ExpectNear(bounds.m_Extent, Vector3f(2, 3, 2), "capsule extent");

    // Moving the parent moves the shapes' actors.
    parent.GetTransform()->SetLocalPosition(Vector3f(0, 5, 0));
    // The child keeps its turned offset (2, 0, -2) from the parent, now added to (0, 5, 0).
    ExpectNear(box.GetWorldBounds().m_Center, Vector3f(2, 5, -2), "box after the move");
}

TEST_F(PhysicsColliders, ACapsuleDirectionOutOfRangeIsTakenAsY)
{
    CapsuleCollider& capsule = Place<CapsuleCollider>("Capsule", Vector3f(0, 0, 0));
    capsule.SetHeight(4.0f);
    const AABB alongY = capsule.GetWorldBounds();
    ExpectNear(alongY.m_Extent, Vector3f(0.5f, 2.0f, 0.5f), "direction 1");
    std::vector<uint8_t> stored = WriteObjectBytes(capsule);
    // The loop below overwrites four bytes at a fixed offset, so a change in the stored layout has
    // to stop the test here before it patches some other field.
    ASSERT_EQ(stored.size(), 52u) << "the stored layout the direction's offset assumes";
    // A stored direction out of range reads as it stands and lays the capsule along y.
    for (int direction : {0, 7, -3})
    {
        // Direction 0 is in range and serves as the contrast; 7 and -3 must both give the y
        // result. The getter returns the stored number unchanged, so the fallback applies only
        // where the shape is built.
        std::memcpy(stored.data() + 36, &direction, 4);
        ReadObjectBytes(capsule, stored);
        capsule.OnAfterLoad(0);
        EXPECT_EQ(capsule.GetDirection(), direction);
        ExpectNear(capsule.GetWorldBounds().m_Extent,
                   direction == 0 ? Vector3f(2.0f, 0.5f, 0.5f) : Vector3f(0.5f, 2.0f, 0.5f), "stored direction");
        const PhysicsKitQuat q = capsule.GetShape()->getWorldPose().q;
        // The kit's capsule lies along its own x axis, so the shape's pose must turn that axis
        // onto the chosen one. The sign doesn't matter, because a capsule is the same from both
        // ends.
        const PhysicsKitVec3 axis = PhysicsKitRotate(q, {1, 0, 0});
        EXPECT_NEAR(std::fabs(direction == 0 ? axis.x : axis.y), 1.0f, 1e-5f) << direction;
    }
}

TEST_F(PhysicsColliders, FilterWordsCarryLayerReportsAndActorBits)
{
    Vantu::GameObject& gameObject = Make("Reports");
    gameObject.SetLayer(5);
    BoxCollider& box = Add<BoxCollider>(gameObject);
    PhysicsKitFilterData words = box.GetShape()->getSimulationFilterData();
    // The low bits of word0 hold the object's layer.
    EXPECT_EQ(words.word0, 5u);
    EXPECT_EQ(words.word2, 1u) << "a static actor";
    EXPECT_EQ(box.GetShape()->getQueryFilterData().word2, 0u);
    struct Case
    {
        // Expected word0 is the report bits plus layer 5. Masks 1 and 3 give the same word, which
        // has all the bits of mask 2's and 0x800 besides. Mask 0 comes last and shows that earlier
        // report bits are cleared, not just added to.
        uint32_t mask, word0;
    } cases[] = {{2, 0x21400 + 5}, {1, 0x21C00 + 5}, {3, 0x21C00 + 5}, {0, 5}};
    for (const Case& c : cases)
    {
        box.SupportedMessagesDidChange(c.mask);
        EXPECT_EQ(box.GetShape()->getSimulationFilterData().word0, c.word0) << c.mask;
    }
    // Puts report bits back after the mask 0 case, so that the layer change has something to
    // preserve.
    box.SupportedMessagesDidChange(2);
    gameObject.SetLayer(9);
    EXPECT_EQ(box.GetShape()->getSimulationFilterData().word0, 0x21400u + 9) << "the layer changes, reports stay";
    EXPECT_EQ(box.GetShape()->getQueryFilterData().word0, 0x21400u + 9);

    box.SetCollisionsDisabled(true);
    // Disabling collisions adds bit 16 and leaves the static actor bit in place.
    EXPECT_EQ(box.GetShape()->getSimulationFilterData().word2, 1u | 16u);
    uint32_t flags = 0;
    // One side carrying the bit is enough: the other side's words don't have it, and the pair is
    // still suppressed.
    EXPECT_EQ(PhysicsFilterShader(0, box.GetShape()->getSimulationFilterData(), 1, {0, 0, 2, 0}, flags),
              (uint32_t)eSUPPRESS);
    box.SetCollisionsDisabled(false);
    EXPECT_EQ(box.GetShape()->getSimulationFilterData().word2, 1u);

    box.SetIsTrigger(true);
    // A trigger shape gives up simulation but stays visible to scene queries.
    EXPECT_EQ(box.GetShape()->getFlags() & (eSIMULATION_SHAPE | eTRIGGER_SHAPE | eSCENE_QUERY_SHAPE),
              eTRIGGER_SHAPE | eSCENE_QUERY_SHAPE);
    box.SetIsTrigger(false);
    EXPECT_EQ(box.GetShape()->getFlags() & (eSIMULATION_SHAPE | eTRIGGER_SHAPE), eSIMULATION_SHAPE);

    box.SetEnabled(false);
    // The shape exists only while the collider is enabled and its object is active; the steps
    // below restore the two conditions one at a time.
    EXPECT_EQ(box.GetShape(), nullptr);
    gameObject.SetActive(false);
    box.SetEnabled(true);
    EXPECT_EQ(box.GetShape(), nullptr) << "nothing until the object is active";
    gameObject.SetActive(true);
    EXPECT_NE(box.GetShape(), nullptr);
}
