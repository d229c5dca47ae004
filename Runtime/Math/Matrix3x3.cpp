/*
 * Sets up 3x3 rotations and scales in place, multiplies and inverts them, reads Euler angles out
 * of a rotation and builds a rotation from a look direction. The setters overwrite all nine
 * elements and return the matrix, so calls can be chained. Inversion borrows the 4x4 routine and
 * copies the upper-left part back through FromMatrix4x4. SetAxisAngle and SetFromToRotation rely
 * on unit input, while LookRotationToMatrix normalises forward itself.
 */
#include "Runtime/Math/Matrix3x3.h"

#include <cmath>

#include "Runtime/Math/MathUtility.h"
#include "Runtime/Math/Matrix4x4.h"

Matrix3x3f& Matrix3x3f::SetIdentity()
{
    return SetScale(Vector3f(1.0f, 1.0f, 1.0f));
}

Matrix3x3f& Matrix3x3f::SetScale(const Vector3f& scale)
{
    for (float& element : m_Data)
        element = 0.0f;
    m_Data[0] = scale.x;
    m_Data[4] = scale.y;
    m_Data[8] = scale.z;
    return *this;
}

Matrix3x3f& Matrix3x3f::FromMatrix4x4(const Matrix4x4f& m)
{
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            Get(row, column) = m.Get(row, column);
    return *this;
}

// Rodrigues' formula; a longer axis would add scale to the rotation. A quarter turn about Z has c
// = 0, s = 1, t = 1, so element (1, 0) is 1 and (0, 1) is -1: X goes to Y.
Matrix3x3f& Matrix3x3f::SetAxisAngle(const Vector3f& axis, float angle)
{
    float s = std::sin(angle);
    float c = std::cos(angle);
    float t = 1.0f - c;
    float x = axis.x, y = axis.y, z = axis.z;
    Get(0, 0) = c + t * x * x;
    Get(1, 1) = c + t * y * y;
    Get(2, 2) = c + t * z * z;
    Get(0, 1) = t * x * y - s * z;
    Get(0, 2) = t * x * z + s * y;
    Get(1, 0) = t * x * y + s * z;
    Get(1, 2) = t * y * z - s * x;
    Get(2, 0) = t * x * z - s * y;
    Get(2, 1) = t * y * z + s * x;
    return *this;
}

Matrix3x3f& Matrix3x3f::SetFromToRotation(const Vector3f& from, const Vector3f& to)
{
    double e = Dot(from, to);
    if (e > 0.999999)
        return SetIdentity();

    if (e < -0.999999)
    {
        // Opposite vectors: any half turn about an axis perpendicular to from
        // will do. Build an orthonormal basis (from, u, w) and turn about w.
        Vector3f u = Cross(from, Vector3f(1.0f, 0.0f, 0.0f));
        // When from lies along X the cross product vanishes, so Y is used instead. For from = (1,
        // 0, 0) this gives u = Z, w = Y and the result diag(-1, 1, -1).
        if (SqrMagnitude(u) < 1e-6f)
            u = Cross(from, Vector3f(0.0f, 1.0f, 0.0f));
        u = Normalize(u);
        Vector3f w = Cross(u, from);
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                Get(row, column) = w[row] * w[column] - from[row] * from[column] - u[row] * u[column];
        return *this;
    }

    float fe = (float)e;
    Vector3f v = Cross(from, to);
    // For unit vectors Dot(v, v) is 1 - fe * fe, so h equals 1 / (1 + fe). The early returns above
    // keep this from becoming 0 / 0 when v is near zero.
    float h = (1.0f - fe) / Dot(v, v);
    Get(0, 0) = fe + h * v.x * v.x;
    Get(1, 1) = fe + h * v.y * v.y;
    Get(2, 2) = fe + h * v.z * v.z;
    Get(0, 1) = h * v.x * v.y - v.z;
    Get(1, 0) = h * v.x * v.y + v.z;
    Get(0, 2) = h * v.x * v.z + v.y;
    Get(2, 0) = h * v.x * v.z - v.y;
    Get(1, 2) = h * v.y * v.z - v.x;
    Get(2, 1) = h * v.y * v.z + v.x;
    return *this;
}

Matrix3x3f& Matrix3x3f::MultiplyInPlace(const Matrix3x3f& other)
{
    // Collected apart because each element needs a whole row of the old matrix; this also lets
    // other be this same matrix.
    float result[9];
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            result[row + column * 3] = Get(row, 0) * other.Get(0, column) + Get(row, 1) * other.Get(1, column) +
                                       Get(row, 2) * other.Get(2, column);
    for (int i = 0; i < 9; ++i)
        m_Data[i] = result[i];
    return *this;
}

bool Matrix3x3f::Invert()
{
    Matrix4x4f m;
    m.FromMatrix3x3(*this);
    bool success = InvertMatrix4x4Full(m, m);
    // A failed inverse leaves m all zeros, which is what this matrix becomes.
    FromMatrix4x4(m);
    return success;
}

bool Matrix3x3f::InvertTranspose()
{
    bool success = Invert();
    // Visiting only the elements above the diagonal swaps each pair once; a full loop would swap
    // them back. After a failed inverse this merely swaps zeros.
    for (int row = 0; row < 3; ++row)
        for (int column = row + 1; column < 3; ++column)
        {
            float t = Get(row, column);
            Get(row, column) = Get(column, row);
            Get(column, row) = t;
        }
    return success;
}

namespace
{
// Brings an angle into [0, 2pi) up to the tolerances that keep values near 0
// and 2pi from flipping across the boundary.
inline float WrapEulerAngle(float angle)
{
    if (angle < -0.0001f)
        return angle + kTwoPI;
    // The limit is 2pi - 0.0001, so a result can be slightly negative: -0.00005 stays as it is,
    // while -pi/2 becomes 3pi/2.
    if (angle > 6.2830853f)
        return angle - kTwoPI;
    return angle;
}
}  // namespace

bool MatrixToEuler(const Matrix3x3f& m, Vector3f& outAngles)
{
    // With the order Z, X, Y this element is -sin(x). The other elements read below carry a factor
    // cos(x), which cancels in atan2 but fades to nothing near a quarter turn.
    float m12 = m.Get(1, 2);
    if (m12 < 0.999f && m12 > -0.999f)
    {
        outAngles.x = WrapEulerAngle(std::asin(-m12));
        outAngles.y = WrapEulerAngle(std::atan2(m.Get(0, 2), m.Get(2, 2)));
        outAngles.z = WrapEulerAngle(std::atan2(m.Get(1, 0), m.Get(1, 1)));
        return true;
    }
    // Gimbal lock: X is a quarter turn, so Y and Z turn about the same axis;
    // all of that rotation goes to Y.
    if (m12 >= 0.999f)
    {
        // Here sin(x) is -1, and the first row holds only the sum y + z; in the other branch it
        // holds y - z.
        outAngles.x = kPI * 1.5f;
        outAngles.y = WrapEulerAngle(std::atan2(-m.Get(0, 1), m.Get(0, 0)));
    }
    else
    {
        outAngles.x = kPI * 0.5f;
        outAngles.y = WrapEulerAngle(std::atan2(m.Get(0, 1), m.Get(0, 0)));
    }
    outAngles.z = 0.0f;
    return false;
}

bool LookRotationToMatrix(const Vector3f& forward, const Vector3f& up, Matrix3x3f& out)
{
    float forwardLength = Magnitude(forward);
    if (forwardLength < 1e-5f)
    {
        out.SetIdentity();
        return false;
    }
    Vector3f z = forward / forwardLength;
    // up need not have unit length or be perpendicular to forward, but a zero up or one parallel
    // to forward gives no right axis and fails below.
    Vector3f x = Cross(up, z);
    float rightLength = Magnitude(x);
    if (rightLength < 1e-5f)
    {
        out.SetIdentity();
        return false;
    }
    x /= rightLength;
    Vector3f y = Cross(z, x);
    // This return leaves out untouched, whereas the two failures above set it to identity.
    if (std::fabs(SqrMagnitude(y) - 1.0f) > 1e-6f)
        return false;
    for (int row = 0; row < 3; ++row)
    {
        out.Get(row, 0) = x[row];
        out.Get(row, 1) = y[row];
        out.Get(row, 2) = z[row];
    }
    return true;
}
