/*
 * Keeps a box collider's kit shape in step with its size, centre and the transform's scale. The
 * setters store a value and pass it on at once, while Reset and Transfer write the fields alone;
 * PostReset and OnAfterLoad then go through the setters to bring the shape up to date. Creating
 * and refitting both take their measures from GetScaledHalfExtents, so the two can't disagree.
 */
#include "Runtime/Physics/BoxCollider.h"

#include <algorithm>
#include <cfloat>

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Camera/RendererBounds.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Serialize/VirtualTransfers.h"

BoxCollider::BoxCollider(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_Center(0.0f, 0.0f, 0.0f), m_Size(1.0f, 1.0f, 1.0f)
{
}

void BoxCollider::Reset()
{
    Super::Reset();
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
    m_Size = Vector3f(1.0f, 1.0f, 1.0f);
}

// Fits the box to the renderer's local bounds when there are some, else to a unit cube. Bounds
// hold half sizes, so an extent of (1, 2, 3) gives a size of (2, 4, 6).
void BoxCollider::PostReset()
{
    Super::PostReset();
    AABB bounds;
    if (GetGameObject() != nullptr && GetRendererLocalAABB(*GetGameObject(), bounds))
    {
        SetSize(bounds.m_Extent * 2.0f);
        SetCenter(bounds.m_Center);
        return;
    }
    SetSize(Vector3f(1.0f, 1.0f, 1.0f));
    SetCenter(Vector3f(0.0f, 0.0f, 0.0f));
}

void BoxCollider::OnAfterLoad(int mode)
{
    // Loading over a live collider changes the fields behind the shape's back, so they are sent
    // through the setters again. Without a shape there is nothing to update.
    if (GetShape() != nullptr)
    {
        SetSize(m_Size);
        SetCenter(m_Center);
    }
    Super::OnAfterLoad(mode);
}

template <class TransferFunction>
void BoxCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Align();
    Vector3fField size{m_Size};
    Vector3fField center{m_Center};
    if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
    {
        // The first version stored half the size.
        if (transfer.IsVersionAtMost(1))
        {
            // Starts from half the present size, so if the read leaves extents untouched, the
            // doubling below gives the same size back.
            Vector3f extents = m_Size * 0.5f;
            Vector3fField stored{extents};
            transfer.Transfer(stored, "m_Extents", 0x800);
            m_Size = extents * 2.0f;
        }
        else
            transfer.Transfer(size, "m_Size", 0x800);
    }
    else
        transfer.Transfer(size, "m_Size", 0x800);
    transfer.Transfer(center, "m_Center");
}

VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(BoxCollider)

Vector3f BoxCollider::GetScaledHalfExtents(const Vector3f& k) const
{
    const Vector3f s = GetScaledAbsoluteScale(k);
    // The floor keeps a flat box from reaching the kit with a zero half extent: scale (2, 1, 1)
    // with size (3, 0, 1) gives (3, FLT_EPSILON, 0.5).
    return Vector3f(std::max(std::fabs(s.x * m_Size.x * 0.5f), FLT_EPSILON),
                    std::max(std::fabs(s.y * m_Size.y * 0.5f), FLT_EPSILON),
                    std::max(std::fabs(s.z * m_Size.z * 0.5f), FLT_EPSILON));
}

void BoxCollider::CreateShape(Rigidbody* ignore)
{
    Cleanup();
    const Vector3f half = GetScaledHalfExtents(Vector3f(1.0f, 1.0f, 1.0f));
    BuildShape(PhysicsKitGeometry::Box({half.x, half.y, half.z}), ignore);
}

// Swaps the geometry without Cleanup or a new shape, unlike CreateShape.
void BoxCollider::RefitToScale()
{
    const Vector3f half = GetScaledHalfExtents(Vector3f(1.0f, 1.0f, 1.0f));
    ReplaceGeometry(PhysicsKitGeometry::Box({half.x, half.y, half.z}));
}

void BoxCollider::GetShapeWorldPose(Vector3f& position, Quaternionf& rotation) const
{
    GetPoseAtCenter(m_Center, position, rotation);
}

void BoxCollider::TransformChanged(int mask)
{
    RefitAndRepose(mask);
}

void BoxCollider::SetSize(const Vector3f& size)
{
    m_Size = size;
    RefitToScale();
}

void BoxCollider::SetCenter(const Vector3f& center)
{
    m_Center = center;
    CenterChanged();
}

VANTU_IMPLEMENT_OBJECT_CLASS(BoxCollider, "BoxCollider")
