#include "Runtime/Physics2D/EdgeCollider2D.h"

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Camera/RendererBounds.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Physics2D/Collider2DShapeTransfer.h"
#include "Runtime/Serialize/VirtualTransfers.h"

EdgeCollider2D::EdgeCollider2D(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

void EdgeCollider2D::Reset()
{
    Super::Reset();
    m_Points.assign({Vector2f(-0.5f, 0.0f), Vector2f(0.5f, 0.0f)});
}

void EdgeCollider2D::PostReset()
{
    Super::PostReset();
    AABB bounds;
    if (GetGameObject() == nullptr || !GetRendererLocalAABB(*GetGameObject(), bounds))
        return;
    const Vector3f& c = bounds.m_Center;
    const Vector3f& e = bounds.m_Extent;
    if (e.x >= 5.0249997e-5f)
    {
        const float y = ((c.y - e.y) + (c.y + e.y)) / 2.0f;
        const Vector2f points[2] = {Vector2f(c.x - e.x, y), Vector2f(c.x + e.x, y)};
        SetPoints(points, 2);
    }
    else
        m_Points.assign({Vector2f(-0.5f, 0.0f), Vector2f(0.5f, 0.0f)});
}

bool EdgeCollider2D::SetPoints(const Vector2f* points, int count)
{
    if (points == nullptr || count < 2)
        return false;
    m_Points.assign(points, points + count);
    RecreateCollider(true, nullptr);
    return true;
}

void EdgeCollider2D::Create(Rigidbody2D* leaveOut)
{
    if (!IsGameObjectActive() || m_Points.size() < 2)
        return;
    Matrix4x4f matrix;
    b2Body* body = GetBodyAndMatrix(leaveOut, matrix);
    std::vector<Box2DAdapter::ShapeDefinition> segments;
    segments.reserve(m_Points.size() - 1);
    Vector2f last(0.0f, 0.0f);
    bool hasLast = false;
    for (const Vector2f& point : m_Points)
    {
        const Vector2f q = TransformShapePoint(matrix, point.x + m_Offset.x, point.y + m_Offset.y);
        if (!std::isfinite(q.x) || !std::isfinite(q.y))
            continue;
        if (hasLast)
        {
            const Vector2f delta = q - last;
            if (!(delta.x * delta.x + delta.y * delta.y > Box2DAdapter::kMinimumEdgeLengthSquared))
                continue;
            Box2DAdapter::ShapeDefinition segment;
            segment.kind = Box2DAdapter::ShapeDefinition::kEdge;
            segment.pointCount = 2;
            segment.points[0] = last;
            segment.points[1] = q;
            segments.push_back(segment);
        }
        last = q;
        hasLast = true;
    }
    if (segments.empty())
        return;
    CreateFixtures(matrix, segments.data(), (int)segments.size(), body);
}

template <class TransferFunction>
void EdgeCollider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TransferPointList(transfer, m_Points, "m_Points");
}

VANTU_INSTANTIATE_TRANSFER(EdgeCollider2D)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(EdgeCollider2D)

VANTU_IMPLEMENT_OBJECT_CLASS(EdgeCollider2D, "EdgeCollider2D")
