/*
 * Builds unit vectors, perpendicular vectors and direction blends, with a fallback wherever a
 * length or an angle is too small to divide by. SlerpVector3 and OrthoNormalize both rely on
 * OrthoNormalVector when their inputs do not determine a perpendicular.
 */
#include "Runtime/Math/Vector3.h"

#include <cmath>

#include "Runtime/Math/MathUtility.h"
#include "Runtime/Math/Matrix3x3.h"

Vector3f NormalizeRobust(const Vector3f& v, float& outInverseLength)
{
    float components[3];
    float magnitudes[3];
    for (int i = 0; i < 3; ++i)
    {
        float a = std::fabs(v[i]);
        // Tiny components would only add noise once divided by the major one.
        components[i] = a < 1e-5f ? 0.0f : v[i];
        magnitudes[i] = a < 1e-5f ? 0.0f : a;
    }

    int major = 0;
    if (magnitudes[1] > magnitudes[major])
        major = 1;
    if (magnitudes[2] > magnitudes[major])
        major = 2;

    float m = magnitudes[major];
    if (m == 0.0f)
    {
        outInverseLength = 0.0f;
        return Vector3f(0.0f, 1.0f, 0.0f);
    }

    // For (3, 0, 4) the major axis is z and m is 4. The ratios are 0.75 and 0, s is 0.8, the
    // result is (0.6, 0, 0.8) and the inverse length 0.2.
    int minorA = (major + 1) % 3;
    int minorB = (major + 2) % 3;
    float a = components[minorA] / m;
    float b = components[minorB] / m;
    // Both ratios are at most 1, so the sum cannot overflow; the square root
    // is taken in double to keep the last bit of the result.
    float s = (float)(1.0 / std::sqrt(1.0 + (double)a * a + (double)b * b));

    Vector3f result;
    result[major] = components[major] < 0.0f ? -s : s;
    result[minorA] = a * s;
    result[minorB] = b * s;
    outInverseLength = s / m;
    return result;
}

Vector3f OrthoNormalVector(const Vector3f& v)
{
    // Whichever branch runs, the squares under the root sum to about 0.5 or more for a unit v, so
    // the division is well conditioned.
    if (std::fabs(v.z) > 0.70710677f)
    {
        float k = 1.0f / std::sqrt(v.y * v.y + v.z * v.z);
        return Vector3f(0.0f, -v.z * k, v.y * k);
    }
    float k = 1.0f / std::sqrt(v.x * v.x + v.y * v.y);
    return Vector3f(-v.y * k, v.x * k, 0.0f);
}

void OrthoNormalize(Vector3f& a, Vector3f& b)
{
    float lengthA = Magnitude(a);
    if (lengthA > 1e-5f)
        a /= lengthA;
    else
        a = Vector3f(1.0f, 0.0f, 0.0f);

    // Removes b's part along a. If almost nothing is left, b was parallel to a or near zero.
    b -= a * Dot(a, b);
    float lengthB = Magnitude(b);
    if (lengthB < 1e-5f)
        b = OrthoNormalVector(a);
    else
        b /= lengthB;
}

Vector3f SlerpVector3(const Vector3f& a, const Vector3f& b, float t)
{
    float lengthA = Magnitude(a);
    float lengthB = Magnitude(b);
    if (lengthA < 1e-5f || lengthB < 1e-5f)
        return a * (1.0f - t) + b * t;

    float cosine = Dot(a, b) / (lengthA * lengthB);
    if (cosine > 0.99999f)
        return a * (1.0f - t) + b * t;

    Vector3f direction = a / lengthA;
    Matrix3x3f rotation;
    // Opposite vectors have no usable cross product, so any perpendicular axis serves for the half
    // turn.
    if (cosine < -0.99999f)
        rotation.SetAxisAngle(OrthoNormalVector(direction), t * kPI);
    else
        rotation.SetAxisAngle(Normalize(Cross(a, b)), std::acos(cosine) * t);

    return rotation.MultiplyVector3(direction) * ((1.0f - t) * lengthA + t * lengthB);
}
