#pragma once

#include "Runtime/Math/Vector3.h"

class Matrix3x3f;
struct Quaternionf;

// 4x4 matrix of 32-bit floats, column-major: element (row r, column c) is at
// index r + 4c and the translation is in elements 12, 13 and 14. Points are
// column vectors, so M * p transforms p and A * B applies B first.
class Matrix4x4f
{
public:
    float m_Data[16];

    float& Get(int row, int column) { return m_Data[row + column * 4]; }
    float Get(int row, int column) const { return m_Data[row + column * 4]; }
    float& operator[](int index) { return m_Data[index]; }
    float operator[](int index) const { return m_Data[index]; }
    float* GetPtr() { return m_Data; }
    const float* GetPtr() const { return m_Data; }

    Matrix4x4f& SetIdentity();
    Matrix4x4f& SetScale(const Vector3f& scale);
    Matrix4x4f& SetTranslate(const Vector3f& translation);
    // The 3x3 in the upper left, zero translation, bottom row (0, 0, 0, 1).
    Matrix4x4f& FromMatrix3x3(const Matrix3x3f& m);

    Matrix4x4f& SetTR(const Vector3f& position, const Quaternionf& rotation);
    Matrix4x4f& SetTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale);
    Matrix4x4f& SetTRInverse(const Vector3f& position, const Quaternionf& rotation);

    // this = this * translation(v).
    Matrix4x4f& Translate(const Vector3f& v);
    // this = this * scale(v).
    Matrix4x4f& ScaleColumns(const Vector3f& v);

    Matrix4x4f& SetAxes(const Vector3f& x, const Vector3f& y, const Vector3f& z);
    Matrix4x4f& SetRows3(const Vector3f& row0, const Vector3f& row1, const Vector3f& row2);
    Matrix4x4f& SetPositionAndAxes(const Vector3f& position, const Vector3f& x, const Vector3f& y, const Vector3f& z);

    Matrix4x4f& Transpose();
    // this = this * other.
    Matrix4x4f& MultiplyInPlace(const Matrix4x4f& other);

    // Projections in the OpenGL clip convention: the camera looks down -Z and
    // clip depth runs from -1 at near to 1 at far. Note the argument orders.
    Matrix4x4f& SetFrustum(float left, float right, float top, float bottom, float nearPlane, float farPlane);
    Matrix4x4f& SetPerspective(float fovyDegrees, float aspect, float nearPlane, float farPlane);
    Matrix4x4f& SetPerspectiveCotan(float cotanHalfFovy, float nearPlane, float farPlane);
    Matrix4x4f& SetOrtho(float left, float right, float bottom, float top, float nearPlane, float farPlane);

    // Inverse of an affine matrix; false and an all-zero output when the upper
    // 3x3 is near-singular. output must not be this matrix.
    bool InvertAffine(Matrix4x4f& output) const;

    double GetDeterminant() const;
    bool IsIdentity(float epsilon) const;

    enum ScaleKind
    {
        kNoScale = 0,
        kUniformScale = 1,
        kNonUniformScale = 2,
    };
    int ClassifyScale(float epsilon) const;
};

void TransposeMatrix4x4(const Matrix4x4f& in, Matrix4x4f& out);
void CopyMatrix4x4(const Matrix4x4f& in, Matrix4x4f& out);
// out = a * b; out may be a or b.
void MultiplyMatrices4x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out);
// out = a * b from the upper 3x4 parts only; out's bottom row is (0, 0, 0, 1).
void MultiplyAffineMatrices(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out);

// General inverse; false and an all-zero output when singular. out may be in.
bool InvertMatrix4x4Full(const Matrix4x4f& in, Matrix4x4f& out);

bool CompareApproximately(const Matrix4x4f& a, const Matrix4x4f& b, float epsilon);

// out[i] = upper 3x3 * in[i] over contiguous arrays.
void TransformVectors3x3(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, int count);
// The same with byte strides.
void TransformDirectionsByMatrix(const Matrix4x4f& m, const void* in, int inStride, void* out, int outStride,
                                 int count);
// out[i] = upper 3x3 * in[i] + translation (no projective divide), byte strides.
void TransformPointsByMatrix(const Matrix4x4f& m, const void* in, int inStride, void* out, int outStride, int count);
