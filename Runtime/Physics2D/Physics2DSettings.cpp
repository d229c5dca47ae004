/*
 * Keeps the project's 2D physics values, repairs them after reading and hands gravity and tuning
 * to the simulation library. The setters only store, so a change reaches the library when
 * ApplyGravity or ApplyBox2DTuning runs, as OnAfterLoad does for loaded data. The tuning values
 * sit in one array indexed by the Tuning enum, and the name table, the defaults and the library's
 * array share that order. Class initialization and cleanup also make and destroy the 2D world.
 */
#include "Runtime/Physics2D/Physics2DSettings.h"

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Physics2D/Box2DAdapter.h"
#include "Runtime/Physics2D/Physics2DValues.h"
#include "Runtime/Physics2D/Physics2DWorld.h"
#include "Runtime/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/VirtualTransfers.h"
#include "Runtime/Strings/StringUtility.h"

namespace
{
// Entry i names m_Tuning[i] in stored data, so a new tuning value must take the same index here,
// in the enum and in kTuningDefaults.
const char* const kTuningNames[Physics2DSettings::kTuningCount] = {
    "m_VelocityThreshold", "m_MaxLinearCorrection",      "m_MaxAngularCorrection", "m_MaxTranslationSpeed",
    "m_MaxRotationSpeed",  "m_MinPenetrationForPenalty", "m_BaumgarteScale",       "m_BaumgarteTimeOfImpactScale",
    "m_TimeToSleep",       "m_LinearSleepTolerance",     "m_AngularSleepTolerance"};

// Stored in degrees, run in radians.
bool IsAngle(int value)
{
    return value == Physics2DSettings::kMaxAngularCorrection || value == Physics2DSettings::kMaxRotationSpeed ||
           value == Physics2DSettings::kAngularSleepTolerance;
}

const Vector2f kDefaultGravity(0.0f, -9.81f);
}  // namespace

const float Physics2DSettings::kTuningDefaults[kTuningCount] = {1.0f, 0.2f,  8.0f, 100.0f, 360.0f, 0.01f,
                                                                0.2f, 0.75f, 0.5f, 0.01f,  2.0f};

Physics2DSettings::Physics2DSettings(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode),
      m_Gravity(kDefaultGravity),
      m_VelocityIterations(8),
      m_PositionIterations(3),
      m_RaycastsHitTriggers(true),
      m_RaycastsStartInColliders(true),
      m_ChangeStopsCallbacks(false)
{
    for (int i = 0; i < kTuningCount; ++i)
        m_Tuning[i] = kTuningDefaults[i];
    // One row of 32 bits per layer with every bit set: all pairs of layers collide until a bit is
    // cleared.
    m_LayerCollisionMatrix.assign(kLayerCount, 0xFFFFFFFFu);
}

Physics2DSettings::~Physics2DSettings() {}

void Physics2DSettings::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    // The world was made with the default gravity; the loaded one replaces it here.
    ApplyGravity();
    ApplyBox2DTuning();
}

void Physics2DSettings::CheckConsistency()
{
    Super::CheckConsistency();
    if (m_VelocityIterations < 1)
        m_VelocityIterations = 1;
    if (m_PositionIterations < 1)
        m_PositionIterations = 1;
    // A NaN takes the value's default: the library would carry it into
    // every step.
    for (int i = 0; i < kTuningCount; ++i)
    {
        // The floor of 0.0001 keeps zero and negative values from the library: a stored
        // m_TimeToSleep of 0 becomes 0.0001, and a m_MinPenetrationForPenalty of 5 becomes 1.
        const float high = i == kMinPenetrationForPenalty ? 1.0f : 1000000.0f;
        m_Tuning[i] = ClampOrDefault(m_Tuning[i], 0.0001f, high, kTuningDefaults[i]);
    }
}

void Physics2DSettings::Reset()
{
    Super::Reset();
    m_VelocityIterations = 8;
    m_PositionIterations = 3;
    m_Gravity = kDefaultGravity;
    m_RaycastsHitTriggers = true;
    m_RaycastsStartInColliders = true;
    m_ChangeStopsCallbacks = false;
    for (int i = 0; i < kTuningCount; ++i)
        m_Tuning[i] = kTuningDefaults[i];
    ApplyBox2DTuning();
    // Rows that existed keep their bits.
    m_LayerCollisionMatrix.resize(kLayerCount, 0xFFFFFFFFu);
}

void Physics2DSettings::ApplyGravity()
{
    b2World* world = GetBox2DWorld();
    if (world == nullptr)
        return;
    Box2DAdapter::SetGravity(world, m_Gravity);
    // The solver skips sleeping bodies, so without the wake they would hang still under the new
    // gravity. Zero gravity gives them no new push, so they may sleep on.
    if (m_Gravity.x != 0.0f || m_Gravity.y != 0.0f)
        Box2DAdapter::WakeBodiesAffectedByGravity(world);
}

void Physics2DSettings::GetBox2DTuningValues(float (&values)[kTuningCount]) const
{
    // With the defaults, 8 degrees of angular correction becomes about 0.14 radians and 360
    // degrees of rotation speed about 6.28, while the linear correction of 0.2 passes unchanged.
    for (int i = 0; i < kTuningCount; ++i)
        values[i] = IsAngle(i) ? m_Tuning[i] * kDegreesToRadians2D : m_Tuning[i];
}

void Physics2DSettings::ApplyBox2DTuning()
{
    // The library takes the values by position, so both enums must have the same length.
    static_assert((int)kTuningCount == (int)Box2DAdapter::kTuningValueCount, "one library value per setting");
    float values[kTuningCount];
    GetBox2DTuningValues(values);
    Box2DAdapter::ApplyTuning(GetBox2DWorld(), values);
}

// A set bit means the layers collide, so the answer is true when the bit is clear. With row 8 at
// 0xFFFFFDFF, layer 9 tests 1u << 9 = 0x200, finds it clear and returns true. Only layerA's row is
// read; the swapped pair is answered from the other row.
bool Physics2DSettings::GetIgnoreLayerCollision(int layerA, int layerB) const
{
    if (layerA < 0 || layerA >= kLayerCount || layerB < 0 || layerB >= kLayerCount)
    {
        ErrorString(
            FormatString("Failed GetIgnoreLayerCollision : layer numbers must be between 0 and %d", kLayerCount - 1));
        return false;
    }
    // Loaded data may hold fewer than 32 rows; a layer without a row collides with everything.
    if ((size_t)layerA >= m_LayerCollisionMatrix.size())
        return false;
    return (m_LayerCollisionMatrix[(size_t)layerA] & (1u << layerB)) == 0;
}

template <class TransferFunction>
void Physics2DSettings::Transfer(TransferFunction& transfer)
{
    // The manager part stores nothing.
    Vector2fField gravity{m_Gravity};
    transfer.Transfer(gravity, "m_Gravity");
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
    transfer.Transfer(m_VelocityIterations, "m_VelocityIterations");
    transfer.Transfer(m_PositionIterations, "m_PositionIterations");
    for (int i = 0; i < kTuningCount; ++i)
        transfer.Transfer(m_Tuning[i], kTuningNames[i]);
    transfer.Transfer(m_RaycastsHitTriggers, "m_RaycastsHitTriggers");
    transfer.Transfer(m_RaycastsStartInColliders, "m_RaycastsStartInColliders");
    transfer.Transfer(m_ChangeStopsCallbacks, "m_ChangeStopsCallbacks");
    // The bools can leave the stream off its alignment, so the padding must come before the matrix
    // in reading and writing alike.
    transfer.Align();
    transfer.Transfer(m_LayerCollisionMatrix, "m_LayerCollisionMatrix");
}

void Physics2DSettings::InitializeClass()
{
    // Values stored under the first field name are read into the second.
    RegisterFieldRename("Physics2DSettings", "m_DeleteStopsCallbacks", "m_ChangeStopsCallbacks");
    Physics2DWorld::Initialize();
}

void Physics2DSettings::CleanupClass()
{
    Physics2DWorld::Shutdown();
}

Physics2DSettings* GetPhysics2DSettingsPtr()
{
    return static_cast<Physics2DSettings*>(GetManagerSlotOfClass(kPhysics2DSettingsSlot, ClassID(Physics2DSettings)));
}

VANTU_INSTANTIATE_TRANSFER(Physics2DSettings)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(Physics2DSettings)

VANTU_IMPLEMENT_OBJECT_CLASS(Physics2DSettings, "Physics2DSettings")
