// The internal calls behind the scripting API's vectors, rotations and
// matrices: the numerically delicate operations run on the engine's own math
// kernels so scripts and engine agree to the last bit.

#include <cmath>

#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/MathUtility.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"

namespace
{
// The managed ray's layout.
struct ScriptingRay
{
    // Scripts pass a pointer straight to this memory, so the order and types of the two fields
    // must match the managed struct.
    Vector3f origin;
    Vector3f direction;
};

// Maps -0.5 to 0 and 1.5 to 1. A NaN fails both comparisons and comes back unchanged.
float Clamp01(float t)
{
    return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
}
}  // namespace

static Vector3f Vector3_INTERNAL_CALL_Slerp(const Vector3f* a, const Vector3f* b, float t)
{
    // Clamping rules out extrapolation: a t of 1.25 gives the same result as 1.
    return SlerpVector3(*a, *b, Clamp01(t));
}
// The string names the managed type and method this function stands behind; it has to change
// together with the managed declaration.
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Vector3::INTERNAL_CALL_Slerp", Vector3_INTERNAL_CALL_Slerp)

static Quaternionf Quaternion_INTERNAL_CALL_AngleAxis(float angle, const Vector3f* axis)
{
    float length = std::sqrt(axis->x * axis->x + axis->y * axis->y + axis->z * axis->z);
    // Written as a negated comparison so that a NaN length also ends here, along with axes too
    // short to divide by.
    if (!(length > 1e-6f))
        return Quaternionf::Identity();
    // Turns degrees into half the angle in radians: 90 / 360 * 2 * pi * 0.5 is about 0.7854.
    float half = angle / 360.0f * 2.0f * 3.14159265358979323846f * 0.5f;
    float s = std::sin(half);
    // Dividing by the length makes any usable axis a unit one, so 90 degrees about (0, 2, 0) gives
    // about (0, 0.7071, 0, 0.7071).
    return Quaternionf(axis->x / length * s, axis->y / length * s, axis->z / length * s, std::cos(half));
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Quaternion::INTERNAL_CALL_AngleAxis", Quaternion_INTERNAL_CALL_AngleAxis)

static Quaternionf Quaternion_INTERNAL_CALL_LookRotation(const Vector3f* forward, const Vector3f* up)
{
    // Three stages: a full look rotation from forward and up, then a rotation from forward alone,
    // then identity with a log message.
    Quaternionf result = Quaternionf::Identity();
    if (LookRotationToQuaternion(*forward, *up, result))
        return result;
    // Reached when forward and up together gave no rotation; from here on up is ignored.
    float length = std::sqrt(forward->x * forward->x + forward->y * forward->y + forward->z * forward->z);
    if (length > 1e-5f)
    {
        Matrix3x3f m;
        // The shortest description left is the turn that takes +Z onto forward. Forward is scaled
        // to unit length first, so (0, 0, 5) goes in as (0, 0, 1).
        m.SetFromToRotation(Vector3f(0.0f, 0.0f, 1.0f),
                            Vector3f(forward->x / length, forward->y / length, forward->z / length));
        return MatrixToQuaternion3x3(m);
    }
    // Forward is too short, or its length is NaN, so no direction can be read from it.
    LogString("Look rotation viewing vector is zero");
    return Quaternionf::Identity();
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Quaternion::INTERNAL_CALL_LookRotation",
                             Quaternion_INTERNAL_CALL_LookRotation)

static Quaternionf Quaternion_INTERNAL_CALL_Slerp(const Quaternionf* from, const Quaternionf* to, float t)
{
    return QuaternionSlerp(*from, *to, Clamp01(t));
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Quaternion::INTERNAL_CALL_Slerp", Quaternion_INTERNAL_CALL_Slerp)

static Quaternionf Quaternion_INTERNAL_CALL_Lerp(const Quaternionf* from, const Quaternionf* to, float t)
{
    // Has to come before the blend below, which would run past either end for a t outside 0 to 1.
    t = Clamp01(t);
    Quaternionf target = *to;
    // q and -q are the same rotation, and a negative dot product means the two lie on opposite
    // sides. Flipping the target takes the shorter way: from (0, 0, 0, 1) to (0, 0, 0, -1) the
    // blend then stays at identity instead of passing through zero at t = 0.5.
    if (Dot(*from, target) < 0.0f)
        target = Quaternionf(-target.x, -target.y, -target.z, -target.w);
    Quaternionf blended(from->x + t * (target.x - from->x), from->y + t * (target.y - from->y),
                        from->z + t * (target.z - from->z), from->w + t * (target.w - from->w));
    // A straight blend of unit quaternions cuts inside the unit sphere. Halfway from identity to
    // 90 degrees about Y it is about (0, 0.354, 0, 0.854), of length 0.924, so the length has to
    // be restored.
    return Normalize(blended);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Quaternion::INTERNAL_CALL_Lerp", Quaternion_INTERNAL_CALL_Lerp)

static Quaternionf Quaternion_INTERNAL_CALL_Inverse(const Quaternionf* rotation)
{
    // The conjugate equals the inverse for unit quaternions only; callers must pass a normalized
    // rotation, as no length is divided out.
    return Conjugate(*rotation);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Quaternion::INTERNAL_CALL_Inverse", Quaternion_INTERNAL_CALL_Inverse)

static Vector3f Quaternion_INTERNAL_CALL_Internal_ToEulerRad(const Quaternionf* rotation)
{
    float length = Magnitude(*rotation);
    // The conversion gets a unit quaternion. Lengths below 1e-5 are replaced by identity, which
    // avoids dividing by nearly nothing.
    Quaternionf unit = length < 1e-5f ? Quaternionf::Identity() : *rotation / length;
    return QuaternionToEuler(unit);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Quaternion::INTERNAL_CALL_Internal_ToEulerRad",
                             Quaternion_INTERNAL_CALL_Internal_ToEulerRad)

static Quaternionf Quaternion_INTERNAL_CALL_Internal_FromEulerRad(const Vector3f* euler)
{
    return EulerToQuaternion(*euler);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Quaternion::INTERNAL_CALL_Internal_FromEulerRad",
                             Quaternion_INTERNAL_CALL_Internal_FromEulerRad)

// A singular matrix gives the zero matrix, whatever the elimination left.
static Matrix4x4f Matrix4x4_INTERNAL_CALL_Inverse(const Matrix4x4f* m)
{
    Matrix4x4f result;
    // The kernel's false is turned into a recognizable value here because this call has no other
    // way to tell the script; Invert below returns the flag instead.
    if (!InvertMatrix4x4Full(*m, result))
    {
        for (float& element : result.m_Data)
            element = 0.0f;
    }
    return result;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Matrix4x4::INTERNAL_CALL_Inverse", Matrix4x4_INTERNAL_CALL_Inverse)

static Matrix4x4f Matrix4x4_INTERNAL_CALL_Transpose(const Matrix4x4f* m)
{
    // Transpose works in place, so it runs on a copy and the script's own matrix stays as it was.
    Matrix4x4f result = *m;
    result.Transpose();
    return result;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Matrix4x4::INTERNAL_CALL_Transpose", Matrix4x4_INTERNAL_CALL_Transpose)

static bool Matrix4x4_INTERNAL_CALL_Invert(const Matrix4x4f* in, Matrix4x4f* dest)
{
    // Writes straight into the script's matrix. On false nothing is zeroed here, unlike in
    // Inverse, so the caller has to check the result before using dest.
    return InvertMatrix4x4Full(*in, *dest);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Matrix4x4::INTERNAL_CALL_Invert", Matrix4x4_INTERNAL_CALL_Invert)

static bool Matrix4x4_get_isIdentity(const Matrix4x4f* self)
{
    // Compares with a tolerance, so a matrix that picked up small rounding errors still counts as
    // identity.
    return self->IsIdentity(1e-5f);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Matrix4x4::get_isIdentity", Matrix4x4_get_isIdentity)

static Matrix4x4f Matrix4x4_INTERNAL_CALL_TRS(const Vector3f* position, const Quaternionf* rotation,
                                              const Vector3f* scale)
{
    Matrix4x4f result;
    result.SetTRS(*position, *rotation, *scale);
    return result;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Matrix4x4::INTERNAL_CALL_TRS", Matrix4x4_INTERNAL_CALL_TRS)

static Matrix4x4f Matrix4x4_Ortho(float left, float right, float bottom, float top, float zNear, float zFar)
{
    Matrix4x4f result;
    result.SetOrtho(left, right, bottom, top, zNear, zFar);
    return result;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Matrix4x4::Ortho", Matrix4x4_Ortho)

static Matrix4x4f Matrix4x4_Perspective(float fov, float aspect, float zNear, float zFar)
{
    Matrix4x4f result;
    result.SetPerspective(fov, aspect, zNear, zFar);
    return result;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Matrix4x4::Perspective", Matrix4x4_Perspective)

static bool Bounds_INTERNAL_CALL_Internal_Contains(const AABB* bounds, const Vector3f* point)
{
    return bounds->IsInside(*point);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Bounds::INTERNAL_CALL_Internal_Contains",
                             Bounds_INTERNAL_CALL_Internal_Contains)

static float Bounds_INTERNAL_CALL_Internal_SqrDistance(const AABB* bounds, const Vector3f* point)
{
    // The kernel takes the point first and the bounds second, the reverse of the managed order.
    // The result is squared: a point 3 units away gives 9.
    return CalculateSqrDistance(*point, *bounds);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Bounds::INTERNAL_CALL_Internal_SqrDistance",
                             Bounds_INTERNAL_CALL_Internal_SqrDistance)

static bool Bounds_INTERNAL_CALL_Internal_IntersectRay(const ScriptingRay* ray, const AABB* bounds, float* distance)
{
    // The managed ray is repacked into the engine's type with its direction as given, not
    // normalized here. The distance goes back through the pointer, separately from the hit flag.
    return IntersectRayAABB(Ray{ray->origin, ray->direction}, *bounds, *distance);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Bounds::INTERNAL_CALL_Internal_IntersectRay",
                             Bounds_INTERNAL_CALL_Internal_IntersectRay)

static Vector3f Bounds_INTERNAL_CALL_Internal_GetClosestPoint(const AABB* bounds, const Vector3f* point)
{
    Vector3f closest;
    // The kernel also reports the squared distance; this call needs only the point and drops it.
    float sqrDistance;
    CalculateClosestPoint(*point, *bounds, closest, sqrDistance);
    return closest;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Bounds::INTERNAL_CALL_Internal_GetClosestPoint",
                             Bounds_INTERNAL_CALL_Internal_GetClosestPoint)

static void SphericalHarmonicsL2_INTERNAL_CALL_ClearInternal(SphericalHarmonicsL2* sh)
{
    // The pointer refers to the script's own value, so this call and the two below change it in
    // place and return nothing.
    sh->SetZero();
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Rendering.SphericalHarmonicsL2::INTERNAL_CALL_ClearInternal",
                             SphericalHarmonicsL2_INTERNAL_CALL_ClearInternal)

static void SphericalHarmonicsL2_INTERNAL_CALL_AddAmbientLightInternal(const ColorRGBAf* color,
                                                                       SphericalHarmonicsL2* sh)
{
    sh->AddAmbient(*color);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Rendering.SphericalHarmonicsL2::INTERNAL_CALL_AddAmbientLightInternal",
                             SphericalHarmonicsL2_INTERNAL_CALL_AddAmbientLightInternal)

static void SphericalHarmonicsL2_INTERNAL_CALL_AddDirectionalLightInternal(const Vector3f* direction,
                                                                           const ColorRGBAf* color,
                                                                           SphericalHarmonicsL2* sh)
{
    sh->AddDirectionalLight(*direction, *color);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Rendering.SphericalHarmonicsL2::INTERNAL_CALL_AddDirectionalLightInternal",
                             SphericalHarmonicsL2_INTERNAL_CALL_AddDirectionalLightInternal)
