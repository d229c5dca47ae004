/*
 * Turns a radius and the inherited offset into one circle fixture. Create gets the carrying body
 * and the matrix into its space from the base, puts the centre through that matrix, scales the
 * radius separately and hands the single shape to CreateFixtures, which owns the result. The other
 * methods only change the stored values, so a new radius shows in the simulation once Create runs
 * again.
 */
#include "Runtime/Physics2D/CircleCollider2D.h"

#include <algorithm>
#include <cmath>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Camera/RendererBounds.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Physics2D/Collider2DShapeTransfer.h"
#include "Runtime/Physics2D/Physics2DValues.h"
#include "Runtime/Serialize/VirtualTransfers.h"

CircleCollider2D::CircleCollider2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_Radius(0.5f)
{
}

void CircleCollider2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Radius = ClampKeepingNaN(m_Radius, 0.0001f, 1000000.0f);
}

void CircleCollider2D::Reset()
{
    Super::Reset();
    m_Radius = 0.5f;
}

void CircleCollider2D::PostReset()
{
    Super::PostReset();
    AABB bounds;
    if (GetGameObject() == nullptr || !GetRendererLocalAABB(*GetGameObject(), bounds))
        return;
    // The larger extent wins, so the circle spans the longer side: extents of 2 by 1 give a radius
    // of 2.
    m_Radius = std::clamp(std::max(bounds.m_Extent.x, bounds.m_Extent.y), 0.0001f, 1000000.0f);
    SetOffset(Vector2f(bounds.m_Center.x, bounds.m_Center.y));
}

void CircleCollider2D::Create(Rigidbody2D* leaveOut)
{
    if (!IsGameObjectActive())
        return;
    Matrix4x4f matrix;
    b2Body* body = GetBodyAndMatrix(leaveOut, matrix);
    Box2DAdapter::ShapeDefinition shape;
    shape.kind = Box2DAdapter::ShapeDefinition::kCircle;
    shape.centre = TransformShapePoint(matrix, m_Offset.x, m_Offset.y);
    Transform* transform = GetGameObject()->GetTransform();
    const Vector3f scale = transform != nullptr ? transform->GetWorldScaleLossy() : Vector3f(1.0f, 1.0f, 1.0f);
    // The matrix places only the centre. A radius of 0.5 under a scale of (-3, 2) becomes 1.5.
    float radius = m_Radius * std::max(std::fabs(scale.x), std::fabs(scale.y));
    // Also turns a NaN radius into the smallest one.
    if (!(radius > 0.0001f))
        radius = 0.0001f;
    shape.radius = radius > 1000000.0f ? 1000000.0f : radius;
    CreateFixtures(matrix, &shape, 1, body);
}

template <class TransferFunction>
void CircleCollider2D::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    Super::Transfer(transfer);
    transfer.Transfer(m_Radius, "m_Radius");
    // Must follow the base transfer, so that an old "m_Center" replaces what the base left in
    // m_Offset.
    TransferShapeVersion(transfer, m_Offset);
}

VANTU_INSTANTIATE_TRANSFER(CircleCollider2D)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(CircleCollider2D)

VANTU_IMPLEMENT_OBJECT_CLASS(CircleCollider2D, "CircleCollider2D")
