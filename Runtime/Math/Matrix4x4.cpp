/*
 * Builds 4x4 transforms and projections, composes and inverts them, and tests them for identity,
 * equality and kind of scale. Storage is column-major, element (r, c) at index r + 4c, so
 * translation sits at 12 to 14, and vectors are columns multiplied from the right. The setters and
 * in-place operations return the matrix for chaining. Several builders lean on one another: a
 * helper fills the matrix first and the caller then overwrites or adjusts some elements, so that
 * order matters. InvertAffine and MultiplyAffineMatrices assume a bottom row of (0, 0, 0, 1)
 * without checking it.
 */
#include "Runtime/Math/Matrix4x4.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Math/MathUtility.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Quaternion.h"

Matrix4x4f& Matrix4x4f::SetIdentity()
{
    return SetScale(Vector3f(1.0f, 1.0f, 1.0f));
}

Matrix4x4f& Matrix4x4f::SetScale(const Vector3f& scale)
{
    std::memset(m_Data, 0, sizeof(m_Data));
    m_Data[0] = scale.x;
    m_Data[5] = scale.y;
    m_Data[10] = scale.z;
    m_Data[15] = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTranslate(const Vector3f& translation)
{
    // Only the translation is written below, so the rest must be made identity first.
    SetIdentity();
    m_Data[12] = translation.x;
    m_Data[13] = translation.y;
    m_Data[14] = translation.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::FromMatrix3x3(const Matrix3x3f& m)
{
    for (int column = 0; column < 3; ++column)
    {
        for (int row = 0; row < 3; ++row)
            Get(row, column) = m.Get(row, column);
        Get(3, column) = 0.0f;
    }
    m_Data[12] = 0.0f;
    m_Data[13] = 0.0f;
    m_Data[14] = 0.0f;
    m_Data[15] = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTR(const Vector3f& position, const Quaternionf& rotation)
{
    QuaternionToMatrix4x4(rotation, *this);
    m_Data[12] = position.x;
    m_Data[13] = position.y;
    m_Data[14] = position.z;
    return *this;
}

// Builds translation * rotation * scale: a point is scaled along its own axes, then rotated, then
// moved. Scaling column c by scale[c] puts the scale on the right of the rotation, and the
// position is stored afterwards, unscaled.
Matrix4x4f& Matrix4x4f::SetTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
    QuaternionToMatrix4x4(rotation, *this);
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            Get(row, column) *= scale[column];
    m_Data[12] = position.x;
    m_Data[13] = position.y;
    m_Data[14] = position.z;
    return *this;
}

// The inverse of T * R is R^-1 * T^-1, hence the conjugate first and the negated translation
// multiplied on the right. The conjugate is the inverse only for a unit quaternion. Without
// rotation, position (1, 2, 3) gives the translation (-1, -2, -3).
Matrix4x4f& Matrix4x4f::SetTRInverse(const Vector3f& position, const Quaternionf& rotation)
{
    QuaternionToMatrix4x4(Conjugate(rotation), *this);
    return Translate(-position);
}

// Multiplies by a translation on the right, so v is measured in the matrix's own axes. Only column
// 3 changes and it is computed from the other three, so no copy is needed. Row 3 is included,
// which keeps the result right for projections too.
Matrix4x4f& Matrix4x4f::Translate(const Vector3f& v)
{
    for (int row = 0; row < 4; ++row)
        Get(row, 3) += Get(row, 0) * v.x + Get(row, 1) * v.y + Get(row, 2) * v.z;
    return *this;
}

// Equals multiplying by a scale matrix on the right; translation stays as it is, and the bottom
// row is scaled along with the others.
Matrix4x4f& Matrix4x4f::ScaleColumns(const Vector3f& v)
{
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 4; ++row)
            Get(row, column) *= v[column];
    return *this;
}

Matrix4x4f& Matrix4x4f::SetAxes(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    return SetPositionAndAxes(Vector3f(0.0f, 0.0f, 0.0f), x, y, z);
}

Matrix4x4f& Matrix4x4f::SetRows3(const Vector3f& row0, const Vector3f& row1, const Vector3f& row2)
{
    // The rows go in as columns and are then transposed. With zero translation and a zero bottom
    // row apart from the corner, the transpose leaves the last row and column as in identity.
    SetAxes(row0, row1, row2);
    return Transpose();
}

Matrix4x4f& Matrix4x4f::SetPositionAndAxes(const Vector3f& position, const Vector3f& x, const Vector3f& y,
                                           const Vector3f& z)
{
    const Vector3f* columns[4] = {&x, &y, &z, &position};
    for (int column = 0; column < 4; ++column)
    {
        for (int row = 0; row < 3; ++row)
            Get(row, column) = (*columns[column])[row];
        Get(3, column) = column == 3 ? 1.0f : 0.0f;
    }
    return *this;
}

Matrix4x4f& Matrix4x4f::Transpose()
{
    TransposeMatrix4x4(*this, *this);
    return *this;
}

Matrix4x4f& Matrix4x4f::MultiplyInPlace(const Matrix4x4f& other)
{
    // This matrix is both an operand and the destination, so the function must cope with an output
    // that aliases its input.
    MultiplyMatrices4x4(*this, other, *this);
    return *this;
}

// Takes top before bottom, the reverse of SetOrtho. The camera looks down -Z, and row 3 puts -z
// into w. Depth maps near to -1 and far to 1: with planes 1 and 3, row 2 holds -2 and -3, so z =
// -3 gives 3 / 3 = 1.
Matrix4x4f& Matrix4x4f::SetFrustum(float left, float right, float top, float bottom, float nearPlane, float farPlane)
{
    std::memset(m_Data, 0, sizeof(m_Data));
    Get(0, 0) = 2.0f * nearPlane / (right - left);
    Get(0, 2) = (right + left) / (right - left);
    Get(1, 1) = 2.0f * nearPlane / (top - bottom);
    Get(1, 2) = (top + bottom) / (top - bottom);
    Get(2, 2) = -(farPlane + nearPlane) / (farPlane - nearPlane);
    Get(2, 3) = -(2.0f * farPlane * nearPlane) / (farPlane - nearPlane);
    Get(3, 2) = -1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPerspective(float fovyDegrees, float aspect, float nearPlane, float farPlane)
{
    float cotangent = 1.0f / std::tan(Deg2Rad(fovyDegrees) * 0.5f);
    SetPerspectiveCotan(cotangent, nearPlane, farPlane);
    // Must follow the call, which clears the matrix and stores the cotangent for both axes. A 90
    // degree field of view with aspect 2 gives 0.5 here and 1 for Y.
    Get(0, 0) = cotangent / aspect;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPerspectiveCotan(float cotanHalfFovy, float nearPlane, float farPlane)
{
    std::memset(m_Data, 0, sizeof(m_Data));
    // Negative when far exceeds near, which gives the depth terms the same signs as in SetFrustum.
    float depth = nearPlane - farPlane;
    Get(0, 0) = cotanHalfFovy;
    Get(1, 1) = cotanHalfFovy;
    Get(2, 2) = (nearPlane + farPlane) / depth;
    Get(2, 3) = 2.0f * nearPlane * farPlane / depth;
    Get(3, 2) = -1.0f;
    return *this;
}

// The bottom row stays (0, 0, 0, 1), so there is no perspective divide. For left 0 and right 10
// the X scale is 0.2 and the offset -1, taking 0 to -1 and 10 to 1.
Matrix4x4f& Matrix4x4f::SetOrtho(float left, float right, float bottom, float top, float nearPlane, float farPlane)
{
    std::memset(m_Data, 0, sizeof(m_Data));
    Get(0, 0) = 2.0f / (right - left);
    Get(0, 3) = -(right + left) / (right - left);
    Get(1, 1) = 2.0f / (top - bottom);
    Get(1, 3) = -(top + bottom) / (top - bottom);
    Get(2, 2) = -2.0f / (farPlane - nearPlane);
    Get(2, 3) = -(farPlane + nearPlane) / (farPlane - nearPlane);
    Get(3, 3) = 1.0f;
    return *this;
}

// Inverts the upper 3x3 part by cofactors, then derives the translation. The output must be a
// different matrix, because m is still read while o is being filled.
bool Matrix4x4f::InvertAffine(Matrix4x4f& output) const
{
    const Matrix4x4f& m = *this;
    // Positive and negative products are summed apart and added last, which
    // loses less to cancellation than a running sum.
    float positive = 0.0f, negative = 0.0f;
    const float products[6] = {
        m.Get(0, 0) * m.Get(1, 1) * m.Get(2, 2),  m.Get(1, 0) * m.Get(2, 1) * m.Get(0, 2),
        m.Get(2, 0) * m.Get(0, 1) * m.Get(1, 2),  -m.Get(2, 0) * m.Get(1, 1) * m.Get(0, 2),
        -m.Get(1, 0) * m.Get(0, 1) * m.Get(2, 2), -m.Get(0, 0) * m.Get(2, 1) * m.Get(1, 2),
    };
    for (float t : products)
    {
        if (t >= 0.0f)
            positive += t;
        else
            negative += t;
    }
    float det = positive + negative;
    // Squaring drops the sign, so mirrored matrices pass. The limit is |det| of about 3e-13: a
    // uniform scale of 0.0001 (det 1e-12) still inverts, 0.00001 does not.
    if ((double)det * (double)det < 1e-25)
    {
        std::memset(output.m_Data, 0, sizeof(output.m_Data));
        return false;
    }

    float inverseDet = 1.0f / det;
    Matrix4x4f& o = output;
    o.Get(0, 0) = (m.Get(1, 1) * m.Get(2, 2) - m.Get(2, 1) * m.Get(1, 2)) * inverseDet;
    o.Get(0, 1) = -(m.Get(0, 1) * m.Get(2, 2) - m.Get(2, 1) * m.Get(0, 2)) * inverseDet;
    o.Get(0, 2) = (m.Get(0, 1) * m.Get(1, 2) - m.Get(1, 1) * m.Get(0, 2)) * inverseDet;
    o.Get(1, 0) = -(m.Get(1, 0) * m.Get(2, 2) - m.Get(2, 0) * m.Get(1, 2)) * inverseDet;
    o.Get(1, 1) = (m.Get(0, 0) * m.Get(2, 2) - m.Get(2, 0) * m.Get(0, 2)) * inverseDet;
    o.Get(1, 2) = -(m.Get(0, 0) * m.Get(1, 2) - m.Get(1, 0) * m.Get(0, 2)) * inverseDet;
    o.Get(2, 0) = (m.Get(1, 0) * m.Get(2, 1) - m.Get(2, 0) * m.Get(1, 1)) * inverseDet;
    o.Get(2, 1) = -(m.Get(0, 0) * m.Get(2, 1) - m.Get(2, 0) * m.Get(0, 1)) * inverseDet;
    o.Get(2, 2) = (m.Get(0, 0) * m.Get(1, 1) - m.Get(1, 0) * m.Get(0, 1)) * inverseDet;

    // The new translation is minus the old one taken through the inverse just computed, so this
    // has to come after it. A scale of 2 with X offset 4 gives 0.5 and -2.
    for (int row = 0; row < 3; ++row)
        o.Get(row, 3) = -(m.Get(0, 3) * o.Get(row, 0) + m.Get(1, 3) * o.Get(row, 1) + m.Get(2, 3) * o.Get(row, 2));
    o.Get(3, 0) = 0.0f;
    o.Get(3, 1) = 0.0f;
    o.Get(3, 2) = 0.0f;
    o.Get(3, 3) = 1.0f;
    return true;
}

double Matrix4x4f::GetDeterminant() const
{
    double m[16];
    for (int i = 0; i < 16; ++i)
        m[i] = m_Data[i];
    // Expansion along the first column with 2x2 minors of the lower two rows.
    auto at = [&m](int row, int column) { return m[row + column * 4]; };
    double minor23[6];  // (rows 2, 3) x column pairs 01 02 03 12 13 23
    const int pairs[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
    for (int p = 0; p < 6; ++p)
        minor23[p] = at(2, pairs[p][0]) * at(3, pairs[p][1]) - at(2, pairs[p][1]) * at(3, pairs[p][0]);
    // Cofactors of row 0 via row 1 and the lower minors.
    double c0 = at(1, 1) * minor23[5] - at(1, 2) * minor23[4] + at(1, 3) * minor23[3];
    // Each cofactor skips its own column: c1 uses columns 0, 2 and 3, whose pairs 23, 03 and 02
    // are entries 5, 2 and 1.
    double c1 = at(1, 0) * minor23[5] - at(1, 2) * minor23[2] + at(1, 3) * minor23[1];
    double c2 = at(1, 0) * minor23[4] - at(1, 1) * minor23[2] + at(1, 3) * minor23[0];
    double c3 = at(1, 0) * minor23[3] - at(1, 1) * minor23[1] + at(1, 2) * minor23[0];
    return at(0, 0) * c0 - at(0, 1) * c1 + at(0, 2) * c2 - at(0, 3) * c3;
}

bool Matrix4x4f::IsIdentity(float epsilon) const
{
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            if (!CompareApproximately(Get(row, column), row == column ? 1.0f : 0.0f, epsilon))
                return false;
    return true;
}

// Judges scale by the lengths of the first three columns, so translation has no effect and a
// mirrored axis counts like a plain one: scale (-1, 1, 1) is kNoScale.
int Matrix4x4f::ClassifyScale(float epsilon) const
{
    double lengths[3];
    for (int column = 0; column < 3; ++column)
        lengths[column] = Magnitude(Vector3f(Get(0, column), Get(1, column), Get(2, column)));
    double minLength = std::min(lengths[0], std::min(lengths[1], lengths[2]));
    double maxLength = std::max(lengths[0], std::max(lengths[1], lengths[2]));
    double e = epsilon;
    if (minLength >= 1.0 - e && maxLength <= 1.0 + e)
        return kNoScale;
    // Tested before the division below, which a column of length zero would break.
    if (minLength == 0.0)
        return kNonUniformScale;
    if (maxLength / minLength < 1.0 + e)
        return kUniformScale;
    return kNonUniformScale;
}

void MultiplyAffineMatrices(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out)
{
    // A local result lets out be the same matrix as a or b. Two translations of 1 and 2 along X
    // give 1 * 2 + 1 = 3.
    float result[16];
    for (int column = 0; column < 4; ++column)
    {
        for (int row = 0; row < 3; ++row)
        {
            float sum =
                a.Get(row, 0) * b.Get(0, column) + a.Get(row, 1) * b.Get(1, column) + a.Get(row, 2) * b.Get(2, column);
            // Only the translation column picks up a's translation: b's bottom
            // row is taken to be (0, 0, 0, 1).
            if (column == 3)
                sum += a.Get(row, 3);
            result[row + column * 4] = sum;
        }
        result[3 + column * 4] = column == 3 ? 1.0f : 0.0f;
    }
    std::memcpy(out.m_Data, result, sizeof(result));
}

// The tolerance is absolute and applies to each element alone, so large translations get no extra
// slack; a NaN element makes the matrices differ.
bool CompareApproximately(const Matrix4x4f& a, const Matrix4x4f& b, float epsilon)
{
    for (int i = 0; i < 16; ++i)
        if (!CompareApproximately(a.m_Data[i], b.m_Data[i], epsilon))
            return false;
    return true;
}

void TransformVectors3x3(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, int count)
{
    // Both strides are the size of one vector, meaning tightly packed arrays.
    TransformDirectionsByMatrix(m, in, sizeof(Vector3f), out, sizeof(Vector3f), count);
}
