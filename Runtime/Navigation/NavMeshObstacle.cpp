/*
 * Turns the obstacle component's settings and transform into a world-space shape, and decides when
 * that shape counts as changed. Transform messages only set bits in m_DirtyMask; UpdateState later
 * compares the live transform with the snapshot that StoreTransform took and raises m_CarveVersion
 * when the change is large enough. Edits through the setters, loading, fitting and joining the
 * manager set the forced bit, which skips that comparison. StoreTransform is the one place that
 * clears the mask, so snapshot and mask always change together.
 */
#include "Runtime/Navigation/NavMeshObstacle.h"

#include <algorithm>
#include <cmath>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Navigation/NavMeshCarving.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/NavObstacleGeometry.h"
#include "Runtime/Serialize/VirtualTransfers.h"

namespace
{
// Serves twice: as the smallest extent CheckConsistency accepts, and as the floor of the movement
// thresholds in UpdateState.
constexpr float kMinimumExtent = 0.00001f;

void HandleTransformChanged(Object* receiver, int, MessageData& data)
{
    static_cast<NavMeshObstacle*>(receiver)->OnTransformChanged(data.GetData<int>());
}

void HandleVelocityChanged(Object* receiver, int, MessageData& data)
{
    // The message carries a pointer, and a null one is ignored.
    if (const Vector3f* velocity = data.GetData<Vector3f*>())
        static_cast<NavMeshObstacle*>(receiver)->OnVelocityChanged(*velocity);
}

float LengthSqr(const Vector3f& v)
{
    return v.x * v.x + v.y * v.y + v.z * v.z;
}

float RoundToMillimetre(float v)
{
    // Adding a half before the floor rounds to the nearest step for both signs: 0.0126 becomes
    // 0.013 and -0.0126 becomes -0.013.
    return std::floor(v / 0.001f + 0.5f) * 0.001f;
}

// Clamping that also turns a stored NaN into the bound.
float AtLeast(float value, float bound)
{
    // Any comparison with NaN is false, so the test has to ask for the good case; asking value <
    // bound instead would let NaN through.
    return value >= bound ? value : bound;
}
}  // namespace

// An index of -1 means not registered. The mask starts as forced, so the first UpdateState takes a
// snapshot before the stored transform is compared with anything.
NavMeshObstacle::NavMeshObstacle(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode),
      m_ManagerIndex(-1),
      m_Shape(kBox),
      m_Center(0.0f, 0.0f, 0.0f),
      m_Extents(0.5f, 1.0f, 0.5f),
      m_Carve(false),
      m_CarveOnlyStationary(true),
      m_MoveThreshold(0.1f),
      m_TimeToStationary(0.5f),
      m_Velocity(0.0f, 0.0f, 0.0f),
      m_StoredPosition(0.0f, 0.0f, 0.0f),
      m_StoredRotation(Quaternionf::Identity()),
      m_StoredScale(1.0f, 1.0f, 1.0f),
      m_StoredSize(0.0f),
      m_DirtyMask(kDirtyForced),
      m_Moving(0),
      m_StillTime(0.0f),
      m_CarveVersion(0)
{
}

void NavMeshObstacle::InitializeClass()
{
    RegisterMessageHandler(ClassID(NavMeshObstacle), kOnTransformChanged, HandleTransformChanged,
                           MessageIdentifier::kIntParameter);
    RegisterMessageHandler(ClassID(NavMeshObstacle), kOnDidVelocityChange, HandleVelocityChanged,
                           MessageIdentifier::kVelocityParameter);
}

void NavMeshObstacle::Reset()
{
    Super::Reset();
    m_Shape = kBox;
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
    m_Extents = Vector3f(0.5f, 1.0f, 0.5f);
    m_MoveThreshold = 0.1f;
    m_TimeToStationary = 0.5f;
    m_Carve = false;
    m_CarveOnlyStationary = true;
}

// FitToBounds replaces the shape Reset has just set: the box's half height goes from 1.0 to 0.5,
// giving a unit cube.
void NavMeshObstacle::PostReset()
{
    Super::PostReset();
    // Renderer bounds are out of this area's reach: the shape's defaults.
    FitToBounds(nullptr, nullptr);
}

void NavMeshObstacle::CheckConsistency()
{
    Super::CheckConsistency();
    // Any stored value other than the box ends up as a capsule, so the two-way shape tests
    // elsewhere cover each case.
    if (m_Shape != kBox)
        m_Shape = kCapsule;
    m_Extents.x = AtLeast(m_Extents.x, kMinimumExtent);
    m_Extents.y = AtLeast(m_Extents.y, kMinimumExtent);
    m_Extents.z = AtLeast(m_Extents.z, kMinimumExtent);
    m_MoveThreshold = AtLeast(m_MoveThreshold, 0.0f);
    m_TimeToStationary = AtLeast(m_TimeToStationary, 0.0f);
}

template <class TransferFunction>
void NavMeshObstacle::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The fields below hold no object references, so a remapping pass is done after the base
    // class.
    if constexpr (std::is_same_v<TransferFunction, RemapPPtrTransfer>)
        return;
    else
    {
        transfer.SetVersion(3);
        if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
        {
            if (transfer.IsVersionAtMost(2))
            {
                // The older layouts read no such flag, so the default of true is replaced: these
                // obstacles carve while moving too.
                m_CarveOnlyStationary = false;
                if (transfer.IsVersion(1))
                {
                    // Version 1 knew only an upright capsule given by radius and full height.
                    // Radius 0.5 and height 2 become extents (0.5, 1, 0.5), and the centre rises
                    // to y = 1 so that the base stays at the origin.
                    float radius = m_Extents.x, height = m_Extents.y * 2.0f;
                    transfer.Transfer(radius, "m_Radius");
                    transfer.Transfer(height, "m_Height");
                    m_Shape = kCapsule;
                    m_Extents = Vector3f(radius, height * 0.5f, radius);
                    m_Center.y = height * 0.5f;
                }
                else
                {
                    transfer.Transfer(m_Shape, "m_Shape");
                    Vector3f size = m_Extents * 2.0f;
                    StoredVectorField<Vector3f> sizeField{size};
                    transfer.Transfer(sizeField, "m_Size");
                    if (m_Shape == kBox)
                        m_Extents = size * 0.5f;
                    else
                    {
                        // For a capsule the stored x and z are already radii and only y is a full
                        // height: (0.5, 2, 0.5) gives extents (0.5, 1, 0.5). A box of size (2, 2,
                        // 2) is halved on each axis instead.
                        m_Extents = Vector3f(size.x, size.y * 0.5f, size.z);
                        m_Center.y = size.y * 0.5f;
                    }
                }
                transfer.Transfer(m_MoveThreshold, "m_MoveThreshold");
                transfer.Transfer(m_Carve, "m_Carve");
                return;
            }
        }
        transfer.Transfer(m_Shape, "m_Shape");
        StoredVectorField<Vector3f> extents{m_Extents};
        transfer.Transfer(extents, "m_Extents");
        transfer.Transfer(m_MoveThreshold, "m_MoveThreshold");
        transfer.Transfer(m_Carve, "m_Carve");
        transfer.Transfer(m_CarveOnlyStationary, "m_CarveOnlyStationary");
        // Pads after the two flags, before the vector. Moving this or reordering the fields
        // changes the stored layout.
        transfer.Align();
        StoredVectorField<Vector3f> centre{m_Center};
        transfer.Transfer(centre, "m_Center");
        transfer.Transfer(m_TimeToStationary, "m_TimeToStationary");
    }
}

VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(NavMeshObstacle)

void NavMeshObstacle::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    // Loaded values send no transform message, so without this bit the next UpdateState would not
    // notice them.
    m_DirtyMask |= kDirtyForced;
}

void NavMeshObstacle::AddToManager()
{
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->RegisterObstacle(*this, m_ManagerIndex);
    m_DirtyMask |= kDirtyForced;
}

void NavMeshObstacle::RemoveFromManager()
{
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->UnregisterObstacle(m_ManagerIndex);
}

uint32_t NavMeshObstacle::GetSupportedMessages()
{
    return 32;
}

Transform* NavMeshObstacle::OwnTransform() const
{
    Vantu::GameObject* gameObject = GetGameObject();
    return gameObject != nullptr ? gameObject->GetTransform() : nullptr;
}

// Does no comparison itself, so many messages between two updates cost one check, and a move that
// is undone before the update counts as none.
void NavMeshObstacle::OnTransformChanged(int mask)
{
    if ((mask & kPositionChanged) != 0)
        m_DirtyMask |= kDirtyMoved;
    if ((mask & kRotationChanged) != 0)
        m_DirtyMask |= kDirtyTurned;
    if ((mask & kScaleChanged) != 0)
        m_DirtyMask |= kDirtyRescaled;
}

// Both pointers are needed; if either is null the shape gets its default size.
void NavMeshObstacle::FitToBounds(const Vector3f* centre, const Vector3f* extents)
{
    if (m_Shape != kBox && m_Shape != kCapsule)
    {
        ErrorStringObject("Unknown NavMeshObstacle shape", GetInstanceID());
        return;
    }
    if (centre != nullptr && extents != nullptr)
    {
        const Vector3f c(RoundToMillimetre(centre->x), RoundToMillimetre(centre->y), RoundToMillimetre(centre->z));
        const Vector3f e(RoundToMillimetre(extents->x), RoundToMillimetre(extents->y), RoundToMillimetre(extents->z));
        m_Center = c;
        if (m_Shape == kBox)
            m_Extents = e;
        else
        {
            // A capsule is round, so the wider horizontal side decides: (0.3, 1, 0.7) gives radius
            // 0.7.
            const float radius = std::max(e.x, e.z);
            m_Extents = Vector3f(radius, e.y, radius);
        }
    }
    else
    {
        m_Center = Vector3f(0.0f, 0.0f, 0.0f);
        m_Extents = m_Shape == kBox ? Vector3f(0.5f, 0.5f, 0.5f) : Vector3f(0.5f, 1.0f, 0.5f);
    }
    m_DirtyMask |= kDirtyForced;
}

// Leaves the mask and the snapshot alone, so small steps add up. With a threshold of 0.1, steps of
// 0.04 in one direction report a move at the third, when the distance from the snapshot is 0.12.
bool NavMeshObstacle::HasMoved(float threshold) const
{
    if (m_DirtyMask == 0)
        return false;
    if ((m_DirtyMask & kDirtyForced) != 0)
        return true;
    Transform* transform = OwnTransform();
    if (transform == nullptr)
        return false;
    const float thresholdSqr = threshold * threshold;
    if ((m_DirtyMask & kDirtyMoved) != 0 && LengthSqr(transform->GetPosition() - m_StoredPosition) > thresholdSqr)
        return true;
    if ((m_DirtyMask & kDirtyTurned) != 0)
    {
        // A quaternion and its negative are the same rotation, hence the absolute value. Rounding
        // can push the product just above 1, where acos would return NaN.
        const float cosine = std::min(std::fabs(Dot(m_StoredRotation, transform->GetRotation())), 1.0f);
        // The product is the cosine of half the angle between the rotations, so the result is
        // doubled.
        const float angle = 2.0f * std::acos(cosine);
        // The turn is weighed by the obstacle's size, so a large obstacle reacts to a smaller
        // angle than a small one. All factors are squared, which avoids a root.
        if (angle * angle * m_StoredSize * LengthSqr(m_StoredScale) > thresholdSqr)
            return true;
    }
    if ((m_DirtyMask & kDirtyRescaled) != 0 &&
        LengthSqr(m_StoredScale - transform->GetWorldScaleLossy()) * m_StoredSize > thresholdSqr)
        return true;
    return false;
}

void NavMeshObstacle::StoreTransform()
{
    if (Transform* transform = OwnTransform())
    {
        m_StoredPosition = transform->GetPosition();
        m_StoredRotation = transform->GetRotation();
        m_StoredScale = transform->GetWorldScaleLossy();
    }
    // Kept as a squared length: extents (0.5, 1, 0.5) at scale 1 give 1.5. It is refreshed even
    // without a transform.
    m_StoredSize = LengthSqr(GetScaledExtents());
    m_DirtyMask = 0;
}

void NavMeshObstacle::UpdateState(float dt)
{
    const float threshold = std::max(m_MoveThreshold, kMinimumExtent);
    // StoreTransform empties the mask, so the HasMoved calls below return false in this same
    // update and one forced change is not counted again as a move.
    if ((m_DirtyMask & kDirtyForced) != 0)
    {
        ++m_CarveVersion;
        StoreTransform();
    }
    if (m_CarveOnlyStationary)
    {
        if (m_Moving != 0)
        {
            // Once moving, a tenth of the threshold is enough to count as motion: 0.01 for the
            // default 0.1. A slow drift thus keeps the obstacle moving, and the new snapshot
            // restarts the measurement from its latest place.
            if (HasMoved(std::max(0.1f * m_MoveThreshold, kMinimumExtent)))
            {
                m_StillTime = 0.0f;
                StoreTransform();
            }
            else
            {
                m_StillTime += dt;
                // The comparison is strict: with a limit of 0.5 and steps of 0.25, the third still
                // update ends the motion, not the second.
                if (m_StillTime > m_TimeToStationary)
                {
                    m_Moving = 0;
                    ++m_CarveVersion;
                }
            }
        }
        else if (HasMoved(threshold))
        {
            m_Moving = 1;
            m_StillTime = 0.0f;
            // The version rises when a motion starts and again when it ends; movement in between
            // leaves it alone.
            ++m_CarveVersion;
            StoreTransform();
        }
    }
    else
    {
        if (HasMoved(threshold))
        {
            ++m_CarveVersion;
            StoreTransform();
        }
        // Cleared so that switching to stationary-only carving later starts from rest, not from an
        // old motion.
        m_Moving = 0;
        m_StillTime = 0.0f;
    }
}

Vector3f NavMeshObstacle::GetScaledExtents() const
{
    Transform* transform = OwnTransform();
    const Vector3f s = transform != nullptr ? transform->GetWorldScaleLossy() : Vector3f(1.0f, 1.0f, 1.0f);
    if (m_Shape == kBox)
        return Vector3f(m_Extents.x * std::fabs(s.x), m_Extents.y * std::fabs(s.y), m_Extents.z * std::fabs(s.z));
    // Mirrored scales count by size, and the larger horizontal one wins so that the capsule stays
    // round: radius 0.5 under scale (2, 1, -3) becomes 1.5.
    const float radius = m_Extents.x * std::max(std::fabs(s.x), std::fabs(s.z));
    return Vector3f(radius, m_Extents.y * std::fabs(s.y), radius);
}

void NavMeshObstacle::GetWorldShape(Vector3f& centre, Vector3f& axisX, Vector3f& axisY, Vector3f& axisZ) const
{
    Transform* transform = OwnTransform();
    if (transform == nullptr)
    {
        centre = m_Center;
        axisX = Vector3f(1.0f, 0.0f, 0.0f);
        axisY = Vector3f(0.0f, 1.0f, 0.0f);
        axisZ = Vector3f(0.0f, 0.0f, 1.0f);
        return;
    }
    centre = transform->TransformPoint(m_Center);
    const Quaternionf rotation = transform->GetRotation();
    // The axes take the rotation alone and stay unit length; the scale reaches the size through
    // GetScaledExtents.
    axisX = RotateVector(rotation, Vector3f(1.0f, 0.0f, 0.0f));
    axisY = RotateVector(rotation, Vector3f(0.0f, 1.0f, 0.0f));
    axisZ = RotateVector(rotation, Vector3f(0.0f, 0.0f, 1.0f));
}

void NavMeshObstacle::GetCarveShape(CarveShape& shape) const
{
    shape.kind = m_Shape;
    GetWorldShape(shape.center, shape.xAxis, shape.yAxis, shape.zAxis);
    shape.extents = GetScaledExtents();
    // The extents above run along the shape's own axes; these run along the world's, as the bounds
    // need.
    Vector3f halfExtents;
    if (m_Shape == kBox)
        BoxWorldExtents(halfExtents, shape.extents, shape.xAxis, shape.yAxis, shape.zAxis);
    else
        CapsuleWorldExtents(halfExtents, shape.extents, shape.yAxis);
    shape.bounds.m_Min = shape.center - halfExtents;
    shape.bounds.m_Max = shape.center + halfExtents;
}

// The check runs after the assignment, so a bad value is stored corrected: an extent of -1 becomes
// kMinimumExtent. The forced bit is set even if the value is unchanged, so the next UpdateState
// raises the carve version either way.
#define VANTU_NAV_OBSTACLE_SETTER(Name, Type, Member) \
    void NavMeshObstacle::Set##Name(Type value)       \
    {                                                 \
        Member = value;                               \
        CheckConsistency();                           \
        m_DirtyMask |= kDirtyForced;                  \
    }
VANTU_NAV_OBSTACLE_SETTER(Shape, int, m_Shape)
VANTU_NAV_OBSTACLE_SETTER(Center, const Vector3f&, m_Center)
VANTU_NAV_OBSTACLE_SETTER(Extents, const Vector3f&, m_Extents)
VANTU_NAV_OBSTACLE_SETTER(Carving, bool, m_Carve)
VANTU_NAV_OBSTACLE_SETTER(CarveOnlyStationary, bool, m_CarveOnlyStationary)
VANTU_NAV_OBSTACLE_SETTER(MoveThreshold, float, m_MoveThreshold)
VANTU_NAV_OBSTACLE_SETTER(TimeToStationary, float, m_TimeToStationary)
#undef VANTU_NAV_OBSTACLE_SETTER

VANTU_IMPLEMENT_OBJECT_CLASS(NavMeshObstacle, "NavMeshObstacle")
