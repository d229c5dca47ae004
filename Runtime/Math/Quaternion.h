#pragma once

#include <cmath>

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

// x, y, z, w with w last; rotations are unit quaternions.
struct Quaternionf
{
    float x, y, z, w;

    Quaternionf() = default;
    constexpr Quaternionf(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}

    static constexpr Quaternionf Identity() { return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f); }

    float* GetPtr() { return &x; }
    const float* GetPtr() const { return &x; }
    float& operator[](int i) { return (&x)[i]; }
    float operator[](int i) const { return (&x)[i]; }

    bool operator==(const Quaternionf& q) const { return x == q.x && y == q.y && z == q.z && w == q.w; }
    bool operator!=(const Quaternionf& q) const { return !(*this == q); }
};

static_assert(sizeof(Quaternionf) == 16, "Quaternionf must stay four packed floats");

inline Quaternionf operator+(const Quaternionf& a, const Quaternionf& b)
{
    return Quaternionf(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w);
}
inline Quaternionf operator-(const Quaternionf& a, const Quaternionf& b)
{
    return Quaternionf(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w);
}
inline Quaternionf operator-(const Quaternionf& q)
{
    return Quaternionf(-q.x, -q.y, -q.z, -q.w);
}
inline Quaternionf operator*(const Quaternionf& q, float s)
{
    return Quaternionf(q.x * s, q.y * s, q.z * s, q.w * s);
}
inline Quaternionf operator/(const Quaternionf& q, float s)
{
    return Quaternionf(q.x / s, q.y / s, q.z / s, q.w / s);
}

// Hamilton product: (a * b) applied to a vector rotates by b first, then a.
inline Quaternionf operator*(const Quaternionf& a, const Quaternionf& b)
{
    return Quaternionf(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
                       a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}

inline float Dot(const Quaternionf& a, const Quaternionf& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}
inline float Magnitude(const Quaternionf& q)
{
    return std::sqrt(Dot(q, q));
}
inline Quaternionf Normalize(const Quaternionf& q)
{
    return q / Magnitude(q);
}
inline Quaternionf Conjugate(const Quaternionf& q)
{
    return Quaternionf(-q.x, -q.y, -q.z, q.w);
}

// Euler angles (x, y, z) in radians mean qY(y) * qX(x) * qZ(z): about Z first,
// then X, then Y.
// The vector turned by the unit rotation q.
inline Vector3f RotateVector(const Quaternionf& q, const Vector3f& v)
{
    const Vector3f u(q.x, q.y, q.z);
    const Vector3f t = Cross(u, v) * 2.0f;
    return v + t * q.w + Cross(u, t);
}

Quaternionf EulerToQuaternion(const Vector3f& angles);
Vector3f QuaternionToEuler(const Quaternionf& q);

// The rotation matrix of a unit quaternion; no normalisation is applied.
// Inline: transforms build matrices from quaternions in their hottest loops.
inline void QuaternionToMatrix3x3(const Quaternionf& q, Matrix3x3f& out)
{
    float x2 = q.x * 2.0f, y2 = q.y * 2.0f, z2 = q.z * 2.0f;
    float* m = out.m_Data;
    m[0] = 1.0f - (q.y * y2 + q.z * z2);
    m[1] = q.x * y2 + q.w * z2;
    m[2] = q.x * z2 - q.w * y2;
    m[3] = q.x * y2 - q.w * z2;
    m[4] = 1.0f - (q.x * x2 + q.z * z2);
    m[5] = q.y * z2 + q.w * x2;
    m[6] = q.x * z2 + q.w * y2;
    m[7] = q.y * z2 - q.w * x2;
    m[8] = 1.0f - (q.x * x2 + q.y * y2);
}

// As above with zero translation and w = 1.
inline void QuaternionToMatrix4x4(const Quaternionf& q, Matrix4x4f& out)
{
    float x2 = q.x * 2.0f, y2 = q.y * 2.0f, z2 = q.z * 2.0f;
    float* m = out.m_Data;
    m[0] = 1.0f - (q.y * y2 + q.z * z2);
    m[1] = q.x * y2 + q.w * z2;
    m[2] = q.x * z2 - q.w * y2;
    m[3] = 0.0f;
    m[4] = q.x * y2 - q.w * z2;
    m[5] = 1.0f - (q.x * x2 + q.z * z2);
    m[6] = q.y * z2 + q.w * x2;
    m[7] = 0.0f;
    m[8] = q.x * z2 + q.w * y2;
    m[9] = q.y * z2 - q.w * x2;
    m[10] = 1.0f - (q.x * x2 + q.y * y2);
    m[11] = 0.0f;
    m[12] = 0.0f;
    m[13] = 0.0f;
    m[14] = 0.0f;
    m[15] = 1.0f;
}

// The normalised quaternion of the rotation in the upper 3x3 part.
Quaternionf MatrixToQuaternion(const Matrix4x4f& m);
Quaternionf MatrixToQuaternion3x3(const Matrix3x3f& m);

// The rotation whose +Z axis is forward and whose +Y axis is as close to up as
// possible. Returns false, leaving out untouched, when forward is zero or
// parallel to up.
bool LookRotationToQuaternion(const Vector3f& forward, const Vector3f& up, Quaternionf& out);

Quaternionf QuaternionSlerp(const Quaternionf& a, const Quaternionf& b, float t);

// The angle in radians between two unit quaternions' rotations.
float QuaternionAngle(const Quaternionf& a, const Quaternionf& b);
