/*
 * Keeps a capsule collider's kit shape in step with its radius, height, axis, centre and the
 * transform's scale. GetScaledDimensions turns the stored full height into the kit's radius and
 * cylinder half height, and creating, refitting and world bounds all use it. The kit knows one
 * capsule direction, so the axis enters the pose as an extra rotation. The direction has no
 * setter; code that changes it must call TransformChanged to refresh both geometry and pose.
 */
#include "Runtime/Physics/CapsuleCollider.h"

#include <algorithm>
#include <cmath>

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Camera/RendererBounds.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Serialize/VirtualTransfers.h"

namespace
{
// The kit's capsule lies along its local X axis: these turn it onto each axis.
const Quaternionf kAxisRotations[3] = {Quaternionf(0.0f, 0.0f, 0.0f, 1.0f),
                                       Quaternionf(0.0f, 0.0f, -0.70710677f, 0.70710677f),
                                       Quaternionf(0.0f, 0.70710677f, 0.0f, 0.70710677f)};
}  // namespace

CapsuleCollider::CapsuleCollider(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_Radius(0.5f), m_Height(1.0f), m_Direction(1), m_Center(0.0f, 0.0f, 0.0f)
{
}

void CapsuleCollider::Reset()
{
    Super::Reset();
    m_Radius = 0.5f;
    m_Height = 1.0f;
    m_Direction = 1;
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
}

void CapsuleCollider::PostReset()
{
    Super::PostReset();
    AABB bounds;
    if (GetGameObject() != nullptr && GetRendererLocalAABB(*GetGameObject(), bounds))
    {
        // The capsule is fitted upright: the wider of X and Z gives the radius and Y the full
        // height. An extent of (0.5, 1, 0.3) gives radius 0.5 and height 2.
        SetRadius(std::max(bounds.m_Extent.x, bounds.m_Extent.z));
        SetHeight(bounds.m_Extent.y * 2.0f);
        SetCenter(bounds.m_Center);
    }
    else
    {
        SetRadius(0.5f);
        SetHeight(1.0f);
        SetCenter(Vector3f(0.0f, 0.0f, 0.0f));
    }
    // The setters above measured along the previous axis. Once the axis is Y, the shape has to be
    // refitted and posed again, or it would keep the old direction's dimensions and turn.
    m_Direction = 1;
    TransformChanged(kColliderGeometryChanged);
}

void CapsuleCollider::OnAfterLoad(int mode)
{
    if (GetShape() != nullptr)
    {
        SetRadius(m_Radius);
        SetHeight(m_Height);
        SetCenter(m_Center);
        // The loaded direction reaches the shape through this call; the three setters don't carry
        // it.
        TransformChanged(kColliderGeometryChanged);
    }
    Super::OnAfterLoad(mode);
}

template <class TransferFunction>
void CapsuleCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Align();
    transfer.Transfer(m_Radius, "m_Radius", 0x800);
    transfer.Transfer(m_Height, "m_Height", 0x800);
    transfer.Transfer(m_Direction, "m_Direction");
    Vector3fField center{m_Center};
    transfer.Transfer(center, "m_Center");
}

VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(CapsuleCollider)

CapsuleCollider::Dimensions CapsuleCollider::GetScaledDimensions(const Vector3f& k) const
{
    const Vector3f s = GetScaledAbsoluteScale(k);
    const int i = GetAxis();
    // Reads x, y and z as an array, which relies on them lying next to each other in Vector3f.
    const float* axes = &s.x;
    // The radius follows the larger scale of the two axes across the capsule, the height the scale
    // along it. Radius 0.5 and height 2 along Y at scale (1, 3, 2) give radius 1, height 6,
    // cylinder 4 and so a half height of 2.
    const float radius = m_Radius * std::max(axes[(i + 1) % 3], axes[(i + 2) % 3]);
    const float height = std::max(std::fabs(m_Height * axes[i]), 1e-5f);
    // When the caps alone are as long as the height or longer, a sliver of cylinder remains and
    // the capsule is nearly a sphere.
    const float cylinder = std::max(height - 2.0f * radius, 1e-5f);
    return {std::max(radius, 1e-5f), cylinder * 0.5f};
}

AABB CapsuleCollider::GetWorldBounds() const
{
    Transform* transform = GetOwnTransform();
    if (GetShape() == nullptr || transform == nullptr)
        return Super::GetWorldBounds();
    const Dimensions dimensions = GetScaledDimensions(Vector3f(1.0f, 1.0f, 1.0f));
    // The capsule is a segment swollen by its radius, so the box is the turned half segment plus
    // the radius on each axis. Radius 0.5 and half height 1 lying along world X give (1.5, 0.5,
    // 0.5).
    Vector3f axis(0.0f, 0.0f, 0.0f);
    (&axis.x)[GetAxis()] = dimensions.halfHeight;
    const Vector3f turned = transform->TransformDirection(axis);
    return {transform->TransformPoint(m_Center),
            Vector3f(dimensions.radius + std::fabs(turned.x), dimensions.radius + std::fabs(turned.y),
                     dimensions.radius + std::fabs(turned.z))};
}

void CapsuleCollider::CreateShape(Rigidbody* ignore)
{
    Cleanup();
    const Dimensions dimensions = GetScaledDimensions(Vector3f(1.0f, 1.0f, 1.0f));
    BuildShape(PhysicsKitGeometry::Capsule(dimensions.radius, dimensions.halfHeight), ignore);
}

void CapsuleCollider::RefitToScale()
{
    const Dimensions dimensions = GetScaledDimensions(Vector3f(1.0f, 1.0f, 1.0f));
    ReplaceGeometry(PhysicsKitGeometry::Capsule(dimensions.radius, dimensions.halfHeight));
}

void CapsuleCollider::GetShapeWorldPose(Vector3f& position, Quaternionf& rotation) const
{
    GetPoseAtCenter(m_Center, position, rotation);
    // The axis turn stands on the right, so it applies first, in the capsule's own space, before
    // the collider's rotation.
    rotation = rotation * kAxisRotations[GetAxis()];
}

void CapsuleCollider::TransformChanged(int mask)
{
    RefitAndRepose(mask);
}

void CapsuleCollider::SetRadius(float radius)
{
    m_Radius = radius;
    if (PhysicsKitShape* shape = GetShape())
    {
        // The half height stays until SetHeight, which every caller sends next.
        PhysicsKitGeometry geometry = shape->getGeometry();
        geometry.radius = GetScaledDimensions(Vector3f(1.0f, 1.0f, 1.0f)).radius;
        ReplaceGeometry(geometry);
    }
}

// The half height depends on the radius too, so this must follow SetRadius. With height 4, going
// from radius 0.5 to 1 leaves 1.5 in the shape until this call makes it 1.
void CapsuleCollider::SetHeight(float height)
{
    m_Height = height;
    if (PhysicsKitShape* shape = GetShape())
    {
        PhysicsKitGeometry geometry = shape->getGeometry();
        geometry.halfHeight = GetScaledDimensions(Vector3f(1.0f, 1.0f, 1.0f)).halfHeight;
        ReplaceGeometry(geometry);
    }
}

void CapsuleCollider::SetCenter(const Vector3f& center)
{
    m_Center = center;
    CenterChanged();
}

VANTU_IMPLEMENT_OBJECT_CLASS(CapsuleCollider, "CapsuleCollider")
