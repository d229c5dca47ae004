// The 2D joints, the constant force and the effectors come in serialized
// files: every setting is outside input. Each input is read as every class
// through the three reading kinds; after the load-time check every setting
// must be one the simulation may take (finite, inside its bounds), and the
// object must write back.
#include <cmath>
#include <string>
#include <vector>

#include "Fuzz/FuzzObjects.h"
#include "Fuzz/FuzzTarget.h"
#include "Runtime/Physics2D/AreaEffector2D.h"
#include "Runtime/Physics2D/ConstantForce2D.h"
#include "Runtime/Physics2D/DistanceJoint2D.h"
#include "Runtime/Physics2D/HingeJoint2D.h"
#include "Runtime/Physics2D/PlatformEffector2D.h"
#include "Runtime/Physics2D/PointEffector2D.h"
#include "Runtime/Physics2D/SliderJoint2D.h"
#include "Runtime/Physics2D/SpringJoint2D.h"
#include "Runtime/Physics2D/SurfaceEffector2D.h"
#include "Runtime/Physics2D/WheelJoint2D.h"

namespace
{
// Unlike assert, this still stops the process when NDEBUG is defined.
void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// Both ends are inclusive. NaN fails both comparisons and so counts as outside, which is why
// callers need no separate finite test.
bool Within(float value, float low, float high)
{
    return value >= low && value <= high;
}

bool Finite(Vector2f value)
{
    return std::isfinite(value.x) && std::isfinite(value.y);
}

// The consistency check runs before any getter, so what is tested is the corrected value and not
// the stored one. The joint checks below call this first for the same reason and then test their
// own settings.
template <class T>
void CheckAnchors(T& joint)
{
    joint.CheckConsistency();
    Require(Finite(joint.GetAnchor()) && Finite(joint.GetConnectedAnchor()));
}

// Zero is not an allowed distance: a stored 0 must come out of the consistency check as at least
// 0.005.
void CheckDistance(DistanceJoint2D& joint)
{
    CheckAnchors(joint);
    Require(Within(joint.GetDistance(), 0.005f, 1000000.0f));
    // The returned bytes are dropped; what counts is that writing the corrected object runs
    // through.
    WriteFuzzObject(joint);
}

void CheckSpring(SpringJoint2D& joint)
{
    CheckAnchors(joint);
    Require(Within(joint.GetDistance(), 0.005f, 1000000.0f) && Within(joint.GetFrequency(), 0.0f, 1000000.0f) &&
            Within(joint.GetDampingRatio(), 0.0f, 1.0f));
    WriteFuzzObject(joint);
}

void CheckHinge(HingeJoint2D& joint)
{
    CheckAnchors(joint);
    Require(Within(joint.GetMotor().m_MaximumMotorForce, 0.0f, 1000000.0f) &&
            Within(joint.GetLimits().m_LowerAngle, -1000000.0f, 1000000.0f));
    WriteFuzzObject(joint);
}

// Equal limits pass. NaN in either limit makes the comparison false and so traps.
void CheckSlider(SliderJoint2D& joint)
{
    CheckAnchors(joint);
    Require(std::isfinite(joint.GetAngle()) &&
            joint.GetLimits().m_UpperTranslation >= joint.GetLimits().m_LowerTranslation);
    WriteFuzzObject(joint);
}

void CheckWheel(WheelJoint2D& joint)
{
    CheckAnchors(joint);
    Require(Within(joint.GetSuspension().m_DampingRatio, 0.0f, 1.0f) && std::isfinite(joint.GetSuspension().m_Angle));
    WriteFuzzObject(joint);
}

void CheckForce(ConstantForce2D& force)
{
    force.CheckConsistency();
    Require(Finite(force.GetForce()) && Finite(force.GetRelativeForce()) && std::isfinite(force.GetTorque()));
    WriteFuzzObject(force);
}

void CheckArea(AreaEffector2D& effector)
{
    effector.CheckConsistency();
    Require(effector.m_ForceTarget <= 1 && Within(effector.m_Drag, 0.0f, 1000000.0f));
    WriteFuzzObject(effector);
}

// Stored data can put other numbers into these fields, so after the check each must lie within its
// choices: up to 2 for the mode, up to 1 for the source and the target.
void CheckPoint(PointEffector2D& effector)
{
    effector.CheckConsistency();
    Require(effector.m_ForceMode <= 2 && effector.m_ForceSource <= 1 && effector.m_ForceTarget <= 1);
    WriteFuzzObject(effector);
}

// A variance of exactly 90 already fails; the limit lies just below it.
void CheckPlatform(PlatformEffector2D& effector)
{
    effector.CheckConsistency();
    Require(Within(effector.m_SideAngleVariance, 0.0f, 89.9999f));
    WriteFuzzObject(effector);
}

// The two negated comparisons trap only on a value that is really below 0 or above 1. NaN passes
// them, while Within would refuse it, so the two forms are not interchangeable.
void CheckSurface(SurfaceEffector2D& effector)
{
    effector.CheckConsistency();
    Require(!(effector.m_ForceScale < 0.0f) && !(effector.m_ForceScale > 1.0f));
    WriteFuzzObject(effector);
}

// The bytes are held in their own vector, so they stay valid after the object is deleted. The seed
// therefore has the layout the class itself writes.
template <class T>
std::vector<uint8_t> SeedOf(void (*fill)(T&))
{
    T* object = NewFuzzObject<T>();
    fill(*object);
    std::vector<uint8_t> bytes = WriteFuzzObject(*object);
    DeleteFuzzObject(object);
    return bytes;
}

// The lower angle is above the upper one on purpose of the test data: 90 against -90, so this seed
// starts with limits in reverse order.
void FillHinge(HingeJoint2D& joint)
{
    joint.SetUseLimits(true);
    joint.GetLimits().m_LowerAngle = 90.0f;
    joint.GetLimits().m_UpperAngle = -90.0f;
    joint.SetAnchor(Vector2f(0.5f, -0.5f));
}

void FillWheel(WheelJoint2D& joint)
{
    joint.SetUseMotor(true);
    joint.GetMotor().m_MotorSpeed = 180.0f;
}

void FillPoint(PointEffector2D& effector)
{
    effector.m_ForceMode = PointEffector2D::kInverseSquared;
    effector.m_DistanceScale = 2.0f;
}

void FillForce(ConstantForce2D& force)
{
    force.SetForce(Vector2f(1, 2));
    force.SetTorque(180.0f);
}
}  // namespace

void VantuFuzzWriteSeeds(const char* folder)
{
    // The position in this array becomes the number in the seed's name: hinge 0, wheel 1, point
    // effector 2, force 3. A seed added in the middle renames those after it.
    const std::vector<uint8_t> seeds[] = {SeedOf<HingeJoint2D>(FillHinge), SeedOf<WheelJoint2D>(FillWheel),
                                          SeedOf<PointEffector2D>(FillPoint), SeedOf<ConstantForce2D>(FillForce)};
    int index = 0;
    for (const std::vector<uint8_t>& bytes : seeds)
    {
        const std::string name = "jointeffector2d" + std::to_string(index++);
        VantuFuzzWriteSeed(folder, name.c_str(), bytes.data(), bytes.size());
    }
}

// No byte of the input selects a class. The same bytes are read as all ten classes, so a seed
// written from a hinge also serves as odd data for the other nine. A new class needs its own check
// function and a call here.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    ReadFuzzObjectEveryWay<DistanceJoint2D>(bytes, CheckDistance);
    ReadFuzzObjectEveryWay<SpringJoint2D>(bytes, CheckSpring);
    ReadFuzzObjectEveryWay<HingeJoint2D>(bytes, CheckHinge);
    ReadFuzzObjectEveryWay<SliderJoint2D>(bytes, CheckSlider);
    ReadFuzzObjectEveryWay<WheelJoint2D>(bytes, CheckWheel);
    ReadFuzzObjectEveryWay<ConstantForce2D>(bytes, CheckForce);
    ReadFuzzObjectEveryWay<AreaEffector2D>(bytes, CheckArea);
    ReadFuzzObjectEveryWay<PointEffector2D>(bytes, CheckPoint);
    ReadFuzzObjectEveryWay<PlatformEffector2D>(bytes, CheckPlatform);
    ReadFuzzObjectEveryWay<SurfaceEffector2D>(bytes, CheckSurface);
    return 0;
}
