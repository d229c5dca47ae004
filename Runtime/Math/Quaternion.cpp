/*
 * Converts between quaternions, Euler angles and matrices, and interpolates and compares
 * rotations. The 4x4 conversion and the look rotation both end in MatrixToQuaternion3x3, and
 * QuaternionToEuler also goes through a 3x3 matrix. The results of the matrix conversions are
 * normalised, while the comparison and the interpolation expect unit inputs.
 */
#include "Runtime/Math/Quaternion.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"

Quaternionf EulerToQuaternion(const Vector3f& angles)
{
    float sx = std::sin(angles.x * 0.5f), cx = std::cos(angles.x * 0.5f);
    float sy = std::sin(angles.y * 0.5f), cy = std::cos(angles.y * 0.5f);
    float sz = std::sin(angles.z * 0.5f), cz = std::cos(angles.z * 0.5f);
    Quaternionf qX(sx, 0.0f, 0.0f, cx);
    Quaternionf qY(0.0f, sy, 0.0f, cy);
    Quaternionf qZ(0.0f, 0.0f, sz, cz);
    return (qY * qX) * qZ;
}

Vector3f QuaternionToEuler(const Quaternionf& q)
{
    Matrix3x3f m;
    QuaternionToMatrix3x3(q, m);
    Vector3f angles;
    MatrixToEuler(m, angles);
    return angles;
}

Quaternionf MatrixToQuaternion(const Matrix4x4f& m)
{
    Matrix3x3f m3;
    m3.FromMatrix4x4(m);
    return MatrixToQuaternion3x3(m3);
}

Quaternionf MatrixToQuaternion3x3(const Matrix3x3f& m)
{
    Quaternionf q;
    float trace = m.Get(0, 0) + m.Get(1, 1) + m.Get(2, 2);
    // A positive trace means w is above 0.5, so dividing by it is accurate. Otherwise the largest
    // diagonal element picks the component to divide by. A half turn about X has the diagonal (1,
    // -1, -1): i is 0, s is 2, x becomes 1 and w 0.
    if (trace > 0.0f)
    {
        float s = std::sqrt(trace + 1.0f);
        q.w = s * 0.5f;
        s = 0.5f / s;
        q.x = (m.Get(2, 1) - m.Get(1, 2)) * s;
        q.y = (m.Get(0, 2) - m.Get(2, 0)) * s;
        q.z = (m.Get(1, 0) - m.Get(0, 1)) * s;
    }
    else
    {
        static const int kNext[3] = {1, 2, 0};
        int i = m.Get(1, 1) > m.Get(0, 0) ? 1 : 0;
        if (m.Get(2, 2) > m.Get(i, i))
            i = 2;
        int j = kNext[i];
        int k = kNext[j];
        float s = std::sqrt(m.Get(i, i) - m.Get(j, j) - m.Get(k, k) + 1.0f);
        q[i] = s * 0.5f;
        s = 0.5f / s;
        q.w = (m.Get(k, j) - m.Get(j, k)) * s;
        q[j] = (m.Get(j, i) + m.Get(i, j)) * s;
        q[k] = (m.Get(k, i) + m.Get(i, k)) * s;
    }
    return Normalize(q);
}

bool LookRotationToQuaternion(const Vector3f& forward, const Vector3f& up, Quaternionf& out)
{
    Matrix3x3f m;
    if (!LookRotationToMatrix(forward, up, m))
        return false;
    out = MatrixToQuaternion3x3(m);
    return true;
}

Quaternionf QuaternionSlerp(const Quaternionf& a, const Quaternionf& b, float t)
{
    Quaternionf target = b;
    float d = Dot(a, b);
    // q and -q are the same rotation: take the shorter arc.
    if (d < 0.0f)
    {
        target = -target;
        d = -d;
    }
    // The limit is about 18 degrees between the quaternions, or 36 between the rotations. t is not
    // clamped, and t = 1 may yield -b.
    if (d < 0.95f)
    {
        float angle = std::acos(d);
        return (a * std::sin((1.0f - t) * angle) + target * std::sin(t * angle)) / std::sin(angle);
    }
    // Nearly equal rotations: sin(angle) is too small to divide by.
    return Normalize(a + (target - a) * t);
}

float QuaternionAngle(const Quaternionf& a, const Quaternionf& b)
{
    // The absolute value treats q and -q as one rotation, and the cap stops rounding from making
    // acos return NaN. A dot product of 0.7071 gives a quarter turn.
    return 2.0f * std::acos(std::min(std::fabs(Dot(a, b)), 1.0f));
}
