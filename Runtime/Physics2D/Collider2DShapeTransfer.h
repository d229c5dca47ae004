#pragma once

#include <cmath>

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
