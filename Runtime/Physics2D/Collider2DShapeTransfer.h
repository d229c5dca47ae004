#pragma once

#include <cmath>
#include <vector>

#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Serialize/SafeReadTransfer.h"

// The box and circle write version 2; older data named the offset
// "m_Center", and a stored offset that is not finite becomes the origin.
template <class TransferFunction>
void TransferShapeVersion(TransferFunction& transfer, Vector2f& offset)
{
    transfer.SetVersion(2);
    if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
    {
        if (transfer.IsVersionAtMost(1))
        {
            Vector2fField center{offset};
            transfer.Transfer(center, "m_Center");
            if (!std::isfinite(offset.x) || !std::isfinite(offset.y))
                offset = Vector2f(0.0f, 0.0f);
        }
    }
}

// A point of the collider's local plane into the body's space.
inline Vector2f TransformShapePoint(const Matrix4x4f& matrix, float x, float y)
{
    return Vector2f(matrix.Get(0, 0) * x + matrix.Get(0, 1) * y + matrix.Get(0, 3),
                    matrix.Get(1, 0) * x + matrix.Get(1, 1) * y + matrix.Get(1, 3));
}

// One stored point of a point-list collider, under the vector's type name.
struct StoredPoint2D
{
    float x = 0.0f;
    float y = 0.0f;

    static const char* GetTypeString() { return "Vector2f"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
    }
};

// A point list through its stored form; reading replaces the list.
template <class TransferFunction, class PointList>
void TransferPointList(TransferFunction& transfer, PointList& points, const char* name)
{
    std::vector<StoredPoint2D> stored(points.size());
    for (size_t i = 0; i < points.size(); ++i)
        stored[i] = StoredPoint2D{points[i].x, points[i].y};
    transfer.Transfer(stored, name);
    points.resize(stored.size());
    for (size_t i = 0; i < stored.size(); ++i)
        points[i] = Vector2f(stored[i].x, stored[i].y);
}
