#pragma once

#include "Runtime/Math/Vector3.h"

class Matrix4x4f;

// 3x3 matrix of 32-bit floats, column-major: element (row r, column c) is at
// index r + 3c.
class Matrix3x3f
{
public:
    float m_Data[9];

    float& Get(int row, int column) { return m_Data[row + column * 3]; }
    float Get(int row, int column) const { return m_Data[row + column * 3]; }
    float& operator[](int index) { return m_Data[index]; }
    float operator[](int index) const { return m_Data[index]; }

    Matrix3x3f& SetIdentity();
    Matrix3x3f& SetScale(const Vector3f& scale);
    // The upper-left 3x3 part of a 4x4 matrix.
    Matrix3x3f& FromMatrix4x4(const Matrix4x4f& m);
    // Rotation by angle radians about the unit axis.
    Matrix3x3f& SetAxisAngle(const Vector3f& axis, float angle);
    // The rotation taking the unit vector from onto the unit vector to.
    Matrix3x3f& SetFromToRotation(const Vector3f& from, const Vector3f& to);

    // this = this * other.
    Matrix3x3f& MultiplyInPlace(const Matrix3x3f& other);

    // On failure the matrix becomes all zeros.
    bool Invert();
    bool InvertTranspose();

    Vector3f MultiplyVector3(const Vector3f& v) const
    {
        return Vector3f(m_Data[0] * v.x + m_Data[3] * v.y + m_Data[6] * v.z,
                        m_Data[1] * v.x + m_Data[4] * v.y + m_Data[7] * v.z,
                        m_Data[2] * v.x + m_Data[5] * v.y + m_Data[8] * v.z);
    }
};

// Euler angles (radians, each in [0, 2pi)) of a rotation matrix for the order
// Z, then X, then Y. Returns false in the gimbal cases, where z is set to 0.
bool MatrixToEuler(const Matrix3x3f& m, Vector3f& outAngles);

// A basis with forward as its Z column and up (made perpendicular) as its Y
// column; right = up x forward.
bool LookRotationToMatrix(const Vector3f& forward, const Vector3f& up, Matrix3x3f& out);
