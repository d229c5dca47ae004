/*
 * Turns a size and an offset into a four-cornered polygon fixture on a 2D body. CheckConsistency
 * keeps the size finite and positive, Reset and PostReset choose starting values, and Create reads
 * the size and offset to build the shape. Transfer passes the size through serialization.
 */
#include "Runtime/Physics2D/BoxCollider2D.h"

#include <cmath>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Camera/RendererBounds.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Physics2D/Collider2DShapeTransfer.h"
#include "Runtime/Serialize/VirtualTransfers.h"

BoxCollider2D::BoxCollider2D(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode), m_Size(0, 0) {}

void BoxCollider2D::CheckConsistency()
{
    Super::CheckConsistency();
    // One bad axis resets both, so (NaN, 3) becomes (1, 1).
    if (!std::isfinite(m_Size.x) || !std::isfinite(m_Size.y))
    {
        m_Size = Vector2f(1.0f, 1.0f);
        return;
    }
    // Zero and negative sizes end up at 0.0001 rather than being mirrored.
    if (!(m_Size.x > 0.0001f))
        m_Size.x = 0.0001f;
    if (!(m_Size.y > 0.0001f))
        m_Size.y = 0.0001f;
}

void BoxCollider2D::Reset()
{
    Super::Reset();
    m_Size = Vector2f(1.0f, 1.0f);
}

void BoxCollider2D::PostReset()
{
    Super::PostReset();
    AABB bounds;
    if (GetGameObject() == nullptr || !GetRendererLocalAABB(*GetGameObject(), bounds))
        return;
    // Extents are half sizes: an extent of 0.5 gives a width of 1.
    m_Size = Vector2f(bounds.m_Extent.x * 2.0f, bounds.m_Extent.y * 2.0f);
    SetOffset(Vector2f(bounds.m_Center.x, bounds.m_Center.y));
}

void BoxCollider2D::Create(Rigidbody2D* leaveOut)
{
    if (!IsGameObjectActive())
        return;
    Matrix4x4f matrix;
    b2Body* body = GetBodyAndMatrix(leaveOut, matrix);
    const float hx = m_Size.x * 0.5f;
    const float hy = m_Size.y * 0.5f;
    const float ox = m_Offset.x;
    const float oy = m_Offset.y;
    Box2DAdapter::ShapeDefinition shape;
    shape.kind = Box2DAdapter::ShapeDefinition::kPolygon;
    shape.pointCount = 4;
    // The offset is added before the matrix applies. Size (2, 1) with offset (0.5, 0) spans x from
    // -0.5 to 1.5 and y from -0.5 to 0.5.
    shape.points[0] = TransformShapePoint(matrix, ox - hx, oy - hy);
    shape.points[1] = TransformShapePoint(matrix, ox + hx, oy - hy);
    shape.points[2] = TransformShapePoint(matrix, ox + hx, oy + hy);
    shape.points[3] = TransformShapePoint(matrix, ox - hx, oy + hy);
    // Corners closer than 0.05 are welded, so a box too thin after the transform gets no fixture.
    if (!IsValidPolygon(shape.points, 4))
        return;
    CreateFixtures(matrix, &shape, 1, body);
}

template <class TransferFunction>
void BoxCollider2D::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    Super::Transfer(transfer);
    Vector2fField size{m_Size};
    transfer.Transfer(size, "m_Size");
    TransferShapeVersion(transfer, m_Offset);
}

VANTU_INSTANTIATE_TRANSFER(BoxCollider2D)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(BoxCollider2D)

VANTU_IMPLEMENT_OBJECT_CLASS(BoxCollider2D, "BoxCollider2D")
