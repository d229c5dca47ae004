#pragma once

#include <vector>

#include "Runtime/Physics2D/Collider2D.h"

// An open polyline; each segment is a two-sided fixture, all of them one collider.
class EdgeCollider2D : public Collider2D
{
    VANTU_DECLARE_OBJECT_CLASS(EdgeCollider2D, Collider2D, EdgeCollider2D)

public:
    typedef std::vector<Vector2f, stl_allocator<Vector2f, kMemPhysics2D>> PointList;

    EdgeCollider2D(MemLabelIdentifier label, ObjectCreationMode mode);

    void Reset() override;
    // Spans the renderer's bounds with one level segment through their middle.
    void PostReset() override;
    void Create(Rigidbody2D* leaveOut) override;

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Fewer than 2 points are refused and change nothing; otherwise the
    // collider is rebuilt with its contacts kept.
    bool SetPoints(const Vector2f* points, int count);
    const PointList& GetPoints() const { return m_Points; }

private:
    PointList m_Points;
};
