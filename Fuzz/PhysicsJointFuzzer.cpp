// The 3D joints come in serialized files: every limit, drive, motion and
// switch is outside input, and the character and configurable joints also
// read their class-version-1 layout. Each input is read as each of the five
// joint classes through the three reading kinds (and as an old character
// joint through a version-1 tree); after the consistency pass the limits must
// be in their bounds and ordered, and every object must write back.
#include <string>
#include <vector>

#include "Fuzz/FuzzObjects.h"
#include "Fuzz/FuzzTarget.h"
#include "Runtime/Physics/CharacterJoint.h"
#include "Runtime/Physics/ConfigurableJoint.h"
#include "Runtime/Physics/FixedJoint.h"
#include "Runtime/Physics/HingeJoint.h"
#include "Runtime/Physics/JointTransfer.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/SpringJoint.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"

namespace
{
void StartPhysics()
{
    static bool started = false;
    if (!started)
    {
        started = true;
        InitializePhysics();
    }
}

// Comparisons that a NaN passes: it is handed to the kit, which refuses it.
bool Outside(float value, float lo, float hi)
{
    return value < lo || value > hi;
}

void CheckTwist(const SoftJointLimit& low, const SoftJointLimit& high)
{
    if (Outside(low.limit, -180.0f, 180.0f) || Outside(high.limit, -180.0f, 180.0f) || high.limit < low.limit)
        __builtin_trap();
}

void CheckCharacter(CharacterJoint& joint)
{
    joint.CheckConsistency();
    CheckTwist(joint.GetLowTwistLimit(), joint.GetHighTwistLimit());
    if (Outside(joint.GetSwing1Limit().limit, 0.0f, 180.0f) || Outside(joint.GetSwing2Limit().limit, 0.0f, 180.0f))
        __builtin_trap();
    WriteFuzzObject(joint);
}

void CheckConfigurable(ConfigurableJoint& joint)
{
    joint.CheckConsistency();
    CheckTwist(joint.m_LowAngularXLimit, joint.m_HighAngularXLimit);
    if (joint.m_LinearLimit.limit < 0.0f || Outside(joint.m_AngularYLimit.limit, 0.0f, 180.0f) ||
        Outside(joint.m_AngularZLimit.limit, 0.0f, 180.0f))
        __builtin_trap();
    WriteFuzzObject(joint);
}

void CheckHinge(HingeJoint& joint)
{
    joint.CheckConsistency();
    if (Outside(joint.GetSpring().targetPosition, -180.0f, 180.0f))
        __builtin_trap();
    WriteFuzzObject(joint);
}

template <class T>
void CheckWrites(T& joint)
{
    joint.CheckConsistency();
    WriteFuzzObject(joint);
}

// The character joint's class-version-1 layout: limits that each held a
// spring and damper, and no spring records.
struct CharacterJointVersion1
{
    LegacySoftJointLimitField low, high, swing1, swing2;
    bool enableProjection = false;
    float projectionDistance = 0.1f, projectionAngle = 180.0f;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(low, "m_LowTwistLimit");
        transfer.Transfer(high, "m_HighTwistLimit");
        transfer.Transfer(swing1, "m_Swing1Limit");
        transfer.Transfer(swing2, "m_Swing2Limit");
        transfer.Transfer(enableProjection, "m_EnableProjection");
        transfer.Align();
        transfer.Transfer(projectionDistance, "m_ProjectionDistance");
        transfer.Transfer(projectionAngle, "m_ProjectionAngle");
    }
};

const TypeTree& CharacterVersion1Tree()
{
    static TypeTree tree;
    static bool made = false;
    if (!made)
    {
        CharacterJointVersion1 stored;
        TypeTreeTransfer generate(tree, 0, &stored, (int32_t)sizeof(stored));
        generate.BeginTransfer("Base", "CharacterJoint", &stored, 0);
        stored.Transfer(generate);
        generate.EndTransfer();
        made = true;
    }
    return tree;
}

template <class T>
std::vector<uint8_t> SeedOf()
{
    T* object = NewFuzzObject<T>();
    object->Reset();
    std::vector<uint8_t> bytes = WriteFuzzObject(*object);
    DeleteFuzzObject(object);
    return bytes;
}
}  // namespace

void VantuFuzzWriteSeeds(const char* folder)
{
    StartPhysics();
    CharacterJointVersion1 old;
    old.low = {-20.0f, 0.0f, 5.0f, 1.0f};
    old.high = {70.0f, 0.0f, 8.0f, 0.5f};
    old.swing1 = {40.0f, 0.0f, 0.0f, 0.0f};
    old.swing2 = {40.0f, 0.0f, 0.0f, 0.0f};
    const std::vector<uint8_t> seeds[] = {SeedOf<HingeJoint>(),     SeedOf<FixedJoint>(),        SeedOf<SpringJoint>(),
                                          SeedOf<CharacterJoint>(), SeedOf<ConfigurableJoint>(), SerializeWrite(old)};
    int index = 0;
    for (const std::vector<uint8_t>& bytes : seeds)
    {
        const std::string name = "joint" + std::to_string(index++);
        VantuFuzzWriteSeed(folder, name.c_str(), bytes.data(), bytes.size());
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartPhysics();
    std::vector<uint8_t> bytes(data, data + size);
    ReadFuzzObjectEveryWay<HingeJoint>(bytes, CheckHinge);
    ReadFuzzObjectEveryWay<FixedJoint>(bytes, CheckWrites<FixedJoint>);
    ReadFuzzObjectEveryWay<SpringJoint>(bytes, CheckWrites<SpringJoint>);
    ReadFuzzObjectEveryWay<CharacterJoint>(bytes, CheckCharacter);
    ReadFuzzObjectEveryWay<ConfigurableJoint>(bytes, CheckConfigurable);
    FuzzSafeReadObject<CharacterJoint>(bytes, CharacterVersion1Tree(), 0, CheckCharacter);
    return 0;
}
