/*
 * Builds a kit D6 joint whose three linear axes are locked and whose twist and two swings are
 * limited, and keeps the stored limits and the kit's copy in step. Each limit setter stores and
 * corrects its value first, then reads the kit's current limit, changes its own part and writes it
 * back, or stops after storing when there is no kit joint yet. Create runs the stored values
 * through those same setters, so loaded data and script changes take one path. Stored angles are
 * in degrees and the kit's are in radians.
 */
#include "Runtime/Physics/CharacterJoint.h"

#include <algorithm>
#include <type_traits>

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Physics/JointTransfer.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/VirtualTransfers.h"

namespace
{
constexpr int kCharacterJointVersion = 2;
// The largest twist the kit is given, ±177°, in radians.
constexpr float kTwistBound = 3.0892329f;

// The automatic contact distance and the floor every limit's distance gets.
float ContactDistance(float storedDegrees, float range)
{
    // A stored 30 degrees gives about 0.52 and is used as it is, while 5 degrees gives about 0.087
    // and is raised to 0.2 by the next line.
    const float c = storedDegrees > 0.0f ? JointRadians(storedDegrees) : std::min(0.49f * range, 0.1f);
    return std::max(c, 0.2f);
}

// The comparison is false for a NaN too, so a NaN becomes zero here, where std::max(value, 0.0f)
// would hand it on.
float PositiveOrZero(float value)
{
    return value > 0.0f ? value : 0.0f;
}
}  // namespace

// The limits start at zero width; usable ranges come from Reset or from the stored data.
CharacterJoint::CharacterJoint(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode),
      m_SwingAxis(0.0f, 1.0f, 0.0f),
      m_TwistLimitSpring{0.0f, 0.0f},
      m_LowTwistLimit{0.0f, 0.0f, 0.0f},
      m_HighTwistLimit{0.0f, 0.0f, 0.0f},
      m_SwingLimitSpring{0.0f, 0.0f},
      m_Swing1Limit{0.0f, 0.0f, 0.0f},
      m_Swing2Limit{0.0f, 0.0f, 0.0f},
      m_EnableProjection(false),
      m_ProjectionDistance(0.0f),
      m_ProjectionAngle(0.0f)
{
}

// The order and names of the transfers are the stored layout, so moving or renaming one changes
// how existing data is read.
template <class TransferFunction>
void CharacterJoint::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kCharacterJointVersion);
    TransferHead(transfer, true);
    StoredVectorField<Vector3f> swingAxis{m_SwingAxis};
    transfer.Transfer(swingAxis, "m_SwingAxis", 0x200000);
    bool legacy = false;
    // Only the safe read compares versions; other transfer types compile without the IsVersion
    // call and take the current layout.
    if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
        legacy = transfer.IsVersion(1);
    if (legacy)
    {
        // Each old limit held its own spring: the twist pair and the cone now
        // share one, the stiffer of each pair's two.
        LegacySoftJointLimitField low, high, swing1, swing2;
        transfer.Transfer(low, "m_LowTwistLimit");
        transfer.Transfer(high, "m_HighTwistLimit");
        transfer.Transfer(swing1, "m_Swing1Limit");
        transfer.Transfer(swing2, "m_Swing2Limit");
        // Spring and damper are chosen separately: low {10, 3} and high {25, 1} become {25, 3}, a
        // pair that neither limit held.
        m_TwistLimitSpring = {std::max(low.spring, high.spring), std::max(low.damper, high.damper)};
        m_SwingLimitSpring = {std::max(swing1.spring, swing2.spring), std::max(swing1.damper, swing2.damper)};
        // The old layout had no contact distance; zero makes ContactDistance choose one by itself.
        m_LowTwistLimit = {low.limit, low.bounciness, 0.0f};
        m_HighTwistLimit = {high.limit, high.bounciness, 0.0f};
        m_Swing1Limit = {swing1.limit, swing1.bounciness, 0.0f};
        m_Swing2Limit = {swing2.limit, swing2.bounciness, 0.0f};
    }
    else
    {
        SoftJointLimitSpringField twistSpring{m_TwistLimitSpring}, swingSpring{m_SwingLimitSpring};
        SoftJointLimitField low{m_LowTwistLimit}, high{m_HighTwistLimit}, swing1{m_Swing1Limit}, swing2{m_Swing2Limit};
        transfer.Transfer(twistSpring, "m_TwistLimitSpring");
        transfer.Transfer(low, "m_LowTwistLimit");
        transfer.Transfer(high, "m_HighTwistLimit");
        transfer.Transfer(swingSpring, "m_SwingLimitSpring");
        transfer.Transfer(swing1, "m_Swing1Limit");
        transfer.Transfer(swing2, "m_Swing2Limit");
    }
    transfer.Transfer(m_EnableProjection, "m_EnableProjection");
    transfer.Align();
    transfer.Transfer(m_ProjectionDistance, "m_ProjectionDistance");
    transfer.Transfer(m_ProjectionAngle, "m_ProjectionAngle");
    TransferTail(transfer);
}

VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(CharacterJoint)

void CharacterJoint::Reset()
{
    // The contact distances of zero stand for the automatic choice, and the angles are degrees.
    Super::Reset();
    m_TwistLimitSpring = {0.0f, 0.0f};
    m_LowTwistLimit = {-20.0f, 0.0f, 0.0f};
    m_HighTwistLimit = {70.0f, 0.0f, 0.0f};
    m_SwingLimitSpring = {0.0f, 0.0f};
    m_Swing1Limit = {40.0f, 0.0f, 0.0f};
    m_Swing2Limit = {40.0f, 0.0f, 0.0f};
    m_ProjectionDistance = 0.1f;
    m_ProjectionAngle = 180.0f;
}

// Brings the stored values into range without touching the kit joint. Swing limits may be stored
// from 0 to 180 degrees, although SetSwingLimit hands the kit a narrower angle.
void CharacterJoint::CheckConsistency()
{
    Super::CheckConsistency();
    OrderTwistLimits();
    m_Swing1Limit.limit = std::clamp(m_Swing1Limit.limit, 0.0f, 180.0f);
    m_Swing2Limit.limit = std::clamp(m_Swing2Limit.limit, 0.0f, 180.0f);
}

void CharacterJoint::OrderTwistLimits()
{
    OrderJointTwistLimits(m_LowTwistLimit, m_HighTwistLimit);
}

void CharacterJoint::GetGlobalFrame(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const
{
    GetGlobalFrameWithNormal(m_SwingAxis, anchor, axis, normal);
}

void CharacterJoint::SetSwingAxis(const Vector3f& axis)
{
    m_SwingAxis = axis;
    UpdateFrames(kFrameRotations);
}

// Motions and projection are set on the joint directly, since no setter passes projection on; the
// limits then go through their setters, which may turn a limited axis into a locked one.
void CharacterJoint::Create()
{
    if (PhysicsKitD6Joint* d6 = EnsureD6Joint())
    {
        d6->setMotion(PhysicsKitD6Axis::eX, PhysicsKitD6Motion::eLOCKED);
        d6->setMotion(PhysicsKitD6Axis::eY, PhysicsKitD6Motion::eLOCKED);
        d6->setMotion(PhysicsKitD6Axis::eZ, PhysicsKitD6Motion::eLOCKED);
        d6->setMotion(PhysicsKitD6Axis::eTWIST, PhysicsKitD6Motion::eLIMITED);
        d6->setMotion(PhysicsKitD6Axis::eSWING1, PhysicsKitD6Motion::eLIMITED);
        d6->setMotion(PhysicsKitD6Axis::eSWING2, PhysicsKitD6Motion::eLIMITED);
        d6->setProjectionLinearTolerance(m_ProjectionDistance);
        d6->setProjectionAngularTolerance(JointRadians(m_ProjectionAngle));
        d6->setConstraintFlag(PhysicsKitConstraintFlag::ePROJECTION, m_EnableProjection);
    }
    // Each setter gets its own member as argument, which is harmless because it only assigns the
    // member to itself before correcting it. The low limit is pushed while the kit still has its
    // earlier upper bound; the high setter then completes the pair. The twist spring comes after
    // both, so the contact distance left on the pair follows the low limit.
    SetLowTwistLimit(m_LowTwistLimit);
    SetHighTwistLimit(m_HighTwistLimit);
    SetSwing1Limit(m_Swing1Limit);
    SetSwing2Limit(m_Swing2Limit);
    SetTwistLimitSpring(m_TwistLimitSpring);
    SetSwingLimitSpring(m_SwingLimitSpring);
    FinalizeCreateJoint(0);
}

float CharacterJoint::TwistContactDistance(float lower, float upper) const
{
    return ContactDistance(m_LowTwistLimit.contactDistance, upper - lower);
}

// Ordering runs before the kit is updated, so the bound sent is the corrected one.
void CharacterJoint::SetLowTwistLimit(const SoftJointLimit& limit)
{
    m_LowTwistLimit = limit;
    OrderTwistLimits();
    PhysicsKitD6Joint* d6 = D6();
    if (d6 == nullptr)
        return;
    // Starting from the kit's own pair keeps the upper bound and the spring that other setters put
    // there.
    PhysicsKitJointAngularLimitPair pair = d6->getTwistLimit();
    pair.restitution = m_LowTwistLimit.bounciness;
    // A limit of -20 becomes about -0.349 radians; -180 is held at the bound of -177 degrees.
    pair.lower = m_LowTwistLimit.limit <= -177.0f ? -kTwistBound : JointRadians(m_LowTwistLimit.limit);
    pair.contactDistance = TwistContactDistance(pair.lower, pair.upper);
    // Limited comes first so that an axis locked by an earlier equal pair opens again. Only a
    // range of zero width is then locked.
    d6->setMotion(PhysicsKitD6Axis::eTWIST, PhysicsKitD6Motion::eLIMITED);
    d6->setTwistLimit(pair);
    if (pair.upper == pair.lower)
        d6->setMotion(PhysicsKitD6Axis::eTWIST, PhysicsKitD6Motion::eLOCKED);
}

void CharacterJoint::SetHighTwistLimit(const SoftJointLimit& limit)
{
    m_HighTwistLimit = limit;
    OrderTwistLimits();
    PhysicsKitD6Joint* d6 = D6();
    if (d6 == nullptr)
        return;
    PhysicsKitJointAngularLimitPair pair = d6->getTwistLimit();
    pair.restitution = m_HighTwistLimit.bounciness;
    // The mirror of the low side: 70 becomes about 1.222 radians, and 177 or more becomes the
    // upper bound.
    pair.upper = m_HighTwistLimit.limit >= 177.0f ? kTwistBound : JointRadians(m_HighTwistLimit.limit);
    pair.contactDistance = ContactDistance(m_HighTwistLimit.contactDistance, pair.upper - pair.lower);
    d6->setMotion(PhysicsKitD6Axis::eTWIST, PhysicsKitD6Motion::eLIMITED);
    d6->setTwistLimit(pair);
    if (pair.upper == pair.lower)
        d6->setMotion(PhysicsKitD6Axis::eTWIST, PhysicsKitD6Motion::eLOCKED);
}

// Serves both swings; `stored` is the member to update and `first` selects the matching cone angle
// and axis.
void CharacterJoint::SetSwingLimit(SoftJointLimit& stored, const SoftJointLimit& limit, bool first)
{
    stored = limit;
    stored.limit = std::clamp(stored.limit, 0.0f, 180.0f);
    PhysicsKitD6Joint* d6 = D6();
    if (d6 == nullptr)
        return;
    PhysicsKitJointLimitCone cone = d6->getSwingLimit();
    cone.restitution = stored.bounciness;
    // The kit's angle stays within 3 to 177 degrees while the stored limit keeps its value: a
    // stored 1 is sent as 3. A stored 0 is sent as 3 as well, but the axis is locked below, so no
    // swing remains.
    const float angle = JointRadians(std::clamp(stored.limit, 3.0f, 177.0f));
    (first ? cone.yAngle : cone.zAngle) = angle;
    // The cone has one contact distance for both swings, so the smaller angle decides the
    // automatic value, and the swing set last decides which stored distance counts.
    cone.contactDistance = ContactDistance(stored.contactDistance, std::min(cone.yAngle, cone.zAngle));
    const PhysicsKitD6Axis axis = first ? PhysicsKitD6Axis::eSWING1 : PhysicsKitD6Axis::eSWING2;
    d6->setMotion(axis, PhysicsKitD6Motion::eLIMITED);
    d6->setSwingLimit(cone);
    if (stored.limit == 0.0f)
        d6->setMotion(axis, PhysicsKitD6Motion::eLOCKED);
}

void CharacterJoint::SetSwing1Limit(const SoftJointLimit& limit)
{
    SetSwingLimit(m_Swing1Limit, limit, true);
}

void CharacterJoint::SetSwing2Limit(const SoftJointLimit& limit)
{
    SetSwingLimit(m_Swing2Limit, limit, false);
}

// Negative springs and dampers are stored as zero. The pair is read back first, so both bounds and
// the bounce survive.
void CharacterJoint::SetTwistLimitSpring(const SoftJointLimitSpring& spring)
{
    m_TwistLimitSpring = {PositiveOrZero(spring.spring), PositiveOrZero(spring.damper)};
    PhysicsKitD6Joint* d6 = D6();
    if (d6 == nullptr)
        return;
    PhysicsKitJointAngularLimitPair pair = d6->getTwistLimit();
    pair.stiffness = m_TwistLimitSpring.spring;
    pair.damping = m_TwistLimitSpring.damper;
    pair.contactDistance = TwistContactDistance(pair.lower, pair.upper);
    d6->setTwistLimit(pair);
}

// Changes the cone's spring alone; its angles and contact distance stay as the swing setters left
// them.
void CharacterJoint::SetSwingLimitSpring(const SoftJointLimitSpring& spring)
{
    m_SwingLimitSpring = {PositiveOrZero(spring.spring), PositiveOrZero(spring.damper)};
    PhysicsKitD6Joint* d6 = D6();
    if (d6 == nullptr)
        return;
    PhysicsKitJointLimitCone cone = d6->getSwingLimit();
    cone.stiffness = m_SwingLimitSpring.spring;
    cone.damping = m_SwingLimitSpring.damper;
    d6->setSwingLimit(cone);
}

VANTU_IMPLEMENT_OBJECT_CLASS(CharacterJoint, "CharacterJoint")
