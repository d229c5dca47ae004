#pragma once

#include "Runtime/Geometry/Polygon2D.h"
#include "Runtime/Physics2D/Collider2D.h"

// Closed outlines, solid where an odd number of them cover the plane, cut
// into convex pieces of at most eight points, one fixture each.
class PolygonCollider2D : public Collider2D
{
    VANTU_DECLARE_OBJECT_CLASS(PolygonCollider2D, Collider2D, PolygonCollider2D)

public:
    PolygonCollider2D(MemLabelIdentifier label, ObjectCreationMode mode);

    void Reset() override;
    // A pentagon over the renderer's bounds, or the unit one without them.
    void PostReset() override;
    void Create(Rigidbody2D* leaveOut) override;

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // One path: a regular polygon of that many sides, the first point straight
    // up and the rest clockwise, scaled and moved; rebuilt when recreate is set.
    void CreatePrimitive(int sides, bool recreate, Vector2f scale, Vector2f offset);
    // The convex pieces of the paths moved by the offset and the matrix, each
    // a valid library polygon; paths with a point that is not finite or lies
    // too far away are left out. False (and no pieces) for an outline too
    // complex to decompose at a bounded cost.
    static bool Decompose(const Polygon2D& polygon, const Matrix4x4f& matrix, Vector2f offset,
                          std::vector<Box2DAdapter::ShapeDefinition>& pieces);
    Polygon2D& GetPolygon() { return m_Points; }
    const Polygon2D& GetPolygon() const { return m_Points; }

    static void InitializeClass();

private:
    Polygon2D m_Points;
};
