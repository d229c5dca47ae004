/*
 * Keeps a sphere shape in the physics kit in step with a stored radius and centre. Shapes built or
 * refitted here take their size from GetScaledRadius, while the centre reaches the kit through the
 * pose, in GetShapeWorldPose. The setters store first and push afterwards, because the refit reads
 * the field and not the argument.
 */
#include "Runtime/Physics/SphereCollider.h"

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

SphereCollider::SphereCollider(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_Radius(0.5f), m_Center(0.0f, 0.0f, 0.0f)
{
}

void SphereCollider::Reset()
{
    Super::Reset();
    m_Radius = 0.5f;
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
}

void SphereCollider::PostReset()
{
    Super::PostReset();
    AABB bounds;
    // The radius is the largest half extent, so extents of (1, 2, 0.5) give 2. Such a sphere
    // reaches every face of the box, though not always its corners.
    if (GetGameObject() != nullptr && GetRendererLocalAABB(*GetGameObject(), bounds))
    {
        const Vector3f& extent = bounds.m_Extent;
        SetRadius(std::max(extent.x, std::max(extent.y, extent.z)));
        SetCenter(bounds.m_Center);
        return;
    }
    SetRadius(0.5f);
    SetCenter(Vector3f(0.0f, 0.0f, 0.0f));
}

void SphereCollider::OnAfterLoad(int mode)
{
    // A transfer writes the fields directly, so a shape that already exists still has its former
    // size. Passing the fields through their own setters pushes them to it.
    if (GetShape() != nullptr)
    {
        SetRadius(m_Radius);
        SetCenter(m_Center);
    }
    Super::OnAfterLoad(mode);
}

template <class TransferFunction>
void SphereCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Align();
    transfer.Transfer(m_Radius, "m_Radius", 0x800);
    Vector3fField center{m_Center};
    transfer.Transfer(center, "m_Center");
}

VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(SphereCollider)

float SphereCollider::GetScaledRadius(const Vector3f& k) const
{
    const Vector3f s = GetScaledAbsoluteScale(k);
    // A radius of 0.5 under the scale (1, 3, 2) gives 1.5. The lower bound keeps a zero radius or
    // scale from producing a sphere of no size.
    return std::max(std::fabs(m_Radius) * std::max(s.x, std::max(s.y, s.z)), 1e-5f);
}

AABB SphereCollider::GetWorldBounds() const
{
    Transform* transform = GetOwnTransform();
    if (GetShape() == nullptr || transform == nullptr)
        return Super::GetWorldBounds();
    const float radius = GetScaledRadius(Vector3f(1.0f, 1.0f, 1.0f));
    // The half extents equal the radius on each axis whatever the rotation, since turning a sphere
    // does not change its bounds.
    return {transform->TransformPoint(m_Center), Vector3f(radius, radius, radius)};
}

void SphereCollider::CreateShape(Rigidbody* ignore)
{
    Cleanup();
    BuildShape(PhysicsKitGeometry::Sphere(GetScaledRadius(Vector3f(1.0f, 1.0f, 1.0f))), ignore);
}

void SphereCollider::RefitToScale()
{
    ReplaceGeometry(PhysicsKitGeometry::Sphere(GetScaledRadius(Vector3f(1.0f, 1.0f, 1.0f))));
}

void SphereCollider::GetShapeWorldPose(Vector3f& position, Quaternionf& rotation) const
{
    GetPoseAtCenter(m_Center, position, rotation);
}

void SphereCollider::TransformChanged(int mask)
{
    RefitAndRepose(mask);
}

void SphereCollider::SetRadius(float radius)
{
    m_Radius = radius;
    RefitToScale();
}

void SphereCollider::SetCenter(const Vector3f& center)
{
    m_Center = center;
    CenterChanged();
}

VANTU_IMPLEMENT_OBJECT_CLASS(SphereCollider, "SphereCollider")
