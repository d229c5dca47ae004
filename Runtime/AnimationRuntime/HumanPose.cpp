#include "Runtime/AnimationRuntime/HumanPose.h"

#include <cmath>

#include "Runtime/AnimationRuntime/Float4Math.h"

namespace Kinemot
{
const int32_t BoneMuscleTable[kHumanBoneCount][3] = {
    {-1, -1, -1}, {18, 19, 20}, {26, 27, 28}, {21, -1, 22}, {29, -1, 30}, {23, 24, -1}, {31, 32, -1}, {0, 1, 2},
    {3, 4, 5},    {6, 7, 8},    {9, 10, 11},  {34, 35, -1}, {43, 44, -1}, {36, 37, 38}, {45, 46, 47}, {39, -1, 40},
    {48, -1, 49}, {41, 42, -1}, {50, 51, -1}, {25, -1, -1}, {33, -1, -1}, {12, 13, -1}, {14, 15, -1}, {16, 17, -1}};

namespace
{
constexpr float kTwoPi = 6.28318530717958647692f;
constexpr float kPi = 3.14159265358979323846f;
constexpr float kHalfAngleLimit = 1.5707954f;

// f(z) = z (6.2831855 - 41.283184 z^2 + 76.03546 z^4): sine of a quarter
// turn offset, z in turns.
inline float TurnPolynomial(float z)
{
    float z2 = z * z;
    return z * (6.2831855f - 41.283184f * z2 + 76.03546f * z2 * z2);
}

// Adding and taking away 1.5 * 2^23 leaves x rounded to the nearest integer,
// ties to even, in the default rounding mode; beyond 2^22 every float is
// already an integer. Without SSE4.1 the library's rounding and floor are
// calls, each costing about as much as the polynomial.
inline float RoundHalfEven(float x)
{
    constexpr float kMagic = 12582912.0f;
    if (!(std::fabs(x) < 4194304.0f))
        return x;
    float shifted = x + kMagic;
    return shifted - kMagic;
}
// floor of a value that is not negative.
inline float FloorNonNegative(float x)
{
    return x < 8388608.0f ? (float)(int32_t)x : x;
}

float AngleToMuscle(float angle, float lower, float upper)
{
    if (angle < 0)
        return lower < 0 ? angle / -lower : (lower > 0 ? angle : 0.0f);
    return upper > 0 ? angle / upper : (upper < 0 ? angle : 0.0f);
}

float MuscleToAngle(float value, float lower, float upper)
{
    if (value < 0)
        return lower < 0 ? value * -lower : (lower > 0 ? value : 0.0f);
    return upper > 0 ? value * upper : (upper < 0 ? value : 0.0f);
}

// Tangent of half the wrapped angle, clamped short of a half turn.
float HalfAngleTangent(float angle)
{
    float magnitude = std::fabs(angle) + kPi;
    float wrapped = magnitude - kTwoPi * FloorNonNegative(magnitude / kTwoPi) - kPi;
    if (angle < 0)
        wrapped = -wrapped;
    float half = wrapped * 0.5f;
    if (half < -kHalfAngleLimit)
        half = -kHalfAngleLimit;
    if (half > kHalfAngleLimit)
        half = kHalfAngleLimit;
    float s, c;
    SinCosTurn(half, s, c);
    return s / c;
}

float Atan2Approx(float n, float m)
{
    float an = std::fabs(n), am = std::fabs(m);
    float largest = an > am ? an : am;
    if (largest < 1.17549435e-38f)
        largest = 1.17549435e-38f;
    float r = (an < am ? an : am) / largest;
    float p = r * (0.97056276f - 0.18951416f * r * r);
    if (an > am)
        p = 1.5707964f - p;
    if (m < 0)
        p = 3.1415927f - p;
    return n < 0 ? -p : p;
}

float AsinApprox(float s)
{
    float r = std::fabs(s);
    float v = 1.57046f - std::sqrt(1 - r) * (1.57046f - 0.202755f * r + 0.0472596f * r * r);
    return s < 0 ? -v : v;
}

// The axis quaternion of half the value about one axis.
float4 AxisQuat(float value, int axis)
{
    float s, c;
    SinCosTurn(value * 0.5f, s, c);
    float4 q{0, 0, 0, c};
    (&q.x)[axis] = s;
    return q;
}

const Axes* NodeAxes(const Skeleton& skeleton, int32_t node)
{
    int32_t id = skeleton.m_Node[node].m_AxesId;
    return id == -1 ? nullptr : &skeleton.m_AxesArray[id];
}

float4 MuscleVector(const int32_t row[3], const float* dof)
{
    // The table lists z, y, x.
    return {row[2] != -1 ? dof[row[2]] : 0.0f, row[1] != -1 ? dof[row[1]] : 0.0f, row[0] != -1 ? dof[row[0]] : 0.0f, 0};
}
}  // namespace

void SinCosTurn(float angle, float& sine, float& cosine)
{
    float x = angle / kTwoPi;
    float y = x - 0.25f;
    cosine = TurnPolynomial(0.25f - std::fabs(x - RoundHalfEven(x)));
    sine = TurnPolynomial(0.25f - std::fabs(y - RoundHalfEven(y)));
}

HandPose::HandPose()
{
    for (float& value : m_DoFArray)
        value = 0;
}

HumanPose::HumanPose()
{
    for (float& value : m_DoFArray)
        value = 0;
}

void HumanPoseCopy(HumanPose& destination, const HumanPose& source, bool skipTransforms)
{
    if (!skipTransforms)
    {
        destination.m_RootX = source.m_RootX;
        for (int g = 0; g < kGoalCount; ++g)
            destination.m_GoalArray[g].m_X = source.m_GoalArray[g].m_X;
    }
    for (int i = 0; i < kBodyMuscleCount; ++i)
        destination.m_DoFArray[i] = source.m_DoFArray[i];
    HandPoseCopyMuscles(source.m_LeftHandPose, destination.m_LeftHandPose);
    HandPoseCopyMuscles(source.m_RightHandPose, destination.m_RightHandPose);
}

void HandPoseCopyMuscles(const HandPose& source, HandPose& destination)
{
    for (int i = 0; i < kHandMuscleCount; ++i)
        destination.m_DoFArray[i] = source.m_DoFArray[i];
}

float4 SkeletonRotationToMuscles(const Skeleton& skeleton, const SkeletonPose& local, int32_t node)
{
    const float4& q = local.m_X[node].q;
    const Axes* axes = NodeAxes(skeleton, node);
    if (axes == nullptr)
    {
        float w = q.w != 0 ? q.w : 1e-6f;
        return {q.x / w, q.y / w, q.z / w, 0};
    }
    float4 u = math::NormalizeQuat(math::QuatMul(math::QuatMul(math::QuatConj(axes->m_PreQ), q), axes->m_PostQ));
    float4 angles;
    if (axes->m_Type == 3)
    {
        float d = u.x * u.z - u.w * u.y;
        if (d >= 0.499999f)
            angles = {Atan2Approx(u.w * u.x - u.y * u.z, -u.x * u.z - u.w * u.y), -kPi / 2, 0, 0};
        else if (d <= -0.499999f)
            angles = {Atan2Approx(u.x * u.y - u.w * u.z, u.y * u.y + u.w * u.w - 0.5f), kPi / 2, 0, 0};
        else
            angles = {Atan2Approx(u.w * u.x + u.y * u.z, u.z * u.z + u.w * u.w - 0.5f), AsinApprox(-2 * d),
                      Atan2Approx(u.x * u.y + u.w * u.z, u.x * u.x + u.w * u.w - 0.5f), 0};
    }
    else
    {
        float w = u.w != 0 ? u.w : 1e-6f;
        float x = u.x / w, y = u.y / w, z = u.z / w;
        float4 c{x, y, z, 0};
        if (axes->m_Type == 1)
            c = {x, (y - z * x) / (1 + x * x), (z + y * x) / (1 + x * x), 0};
        else if (axes->m_Type == 2)
            c = {x, (y + z * x) / (1 + x * x), (z - y * x) / (1 + x * x), 0};
        const float4& sign = axes->m_Sgn;
        if (sign.x < 0)
            c.x = -c.x;
        if (sign.y < 0)
            c.y = -c.y;
        if (sign.z < 0)
            c.z = -c.z;
        angles = {2 * std::atan(c.x), 2 * std::atan(c.y), 2 * std::atan(c.z), 0};
    }
    const Limit& limit = axes->m_Limit;
    return {AngleToMuscle(angles.x, limit.m_Min.x, limit.m_Max.x),
            AngleToMuscle(angles.y, limit.m_Min.y, limit.m_Max.y),
            AngleToMuscle(angles.z, limit.m_Min.z, limit.m_Max.z), 0};
}

void SkeletonMusclesToRotation(const Skeleton& skeleton, SkeletonPose& local, const float4& muscles, int32_t node)
{
    float4& q = local.m_X[node].q;
    const Axes* axes = NodeAxes(skeleton, node);
    if (axes == nullptr)
    {
        q = math::NormalizeQuat(float4{muscles.x, muscles.y, muscles.z, 1});
        return;
    }
    float4 u;
    if (axes->m_Type == 3)
        u = math::QuatMul(math::QuatMul(AxisQuat(muscles.z, 2), AxisQuat(muscles.y, 1)), AxisQuat(muscles.x, 0));
    else
    {
        const Limit& limit = axes->m_Limit;
        float4 t{HalfAngleTangent(MuscleToAngle(muscles.x, limit.m_Min.x, limit.m_Max.x)),
                 HalfAngleTangent(MuscleToAngle(muscles.y, limit.m_Min.y, limit.m_Max.y)),
                 HalfAngleTangent(MuscleToAngle(muscles.z, limit.m_Min.z, limit.m_Max.z)), 0};
        if (axes->m_Sgn.x < 0)
            t.x = -t.x;
        if (axes->m_Sgn.y < 0)
            t.y = -t.y;
        if (axes->m_Sgn.z < 0)
            t.z = -t.z;
        if (axes->m_Type == 1)
            u = math::NormalizeQuat(float4{t.x, t.y + t.x * t.z, t.z - t.x * t.y, 1});
        else if (axes->m_Type == 2)
            u = math::NormalizeQuat(float4{t.x, t.y - t.x * t.z, t.z + t.x * t.y, 1});
        else
            u = math::NormalizeQuat(float4{t.x, t.y, t.z, 1});
    }
    q = math::NormalizeQuat(math::QuatMul(math::QuatMul(axes->m_PreQ, u), math::QuatConj(axes->m_PostQ)));
}

void HumanBoneMusclesToSkeleton(const Human& human, const HumanPose& pose, SkeletonPose& local, int32_t bone)
{
    int32_t node = human.m_HumanBoneIndex[bone];
    if (node == -1)
        return;
    SkeletonMusclesToRotation(*human.m_Skeleton, local, MuscleVector(BoneMuscleTable[bone], pose.m_DoFArray), node);
}

void HumanPoseToSkeletonRotations(const Human& human, const HumanPose& pose, SkeletonPose& local)
{
    // The hips, bone 0, have no muscles and keep their transform.
    for (int32_t bone = 1; bone < kHumanBoneCount; ++bone)
        HumanBoneMusclesToSkeleton(human, pose, local, bone);
    if (human.m_HasLeftHand && !human.m_LeftHand.IsNull())
        HandPoseToSkeletonPose(*human.m_LeftHand, *human.m_Skeleton, pose.m_LeftHandPose, local);
    if (human.m_HasRightHand && !human.m_RightHand.IsNull())
        HandPoseToSkeletonPose(*human.m_RightHand, *human.m_Skeleton, pose.m_RightHandPose, local);
}

void HandPoseToSkeletonPose(const Hand& hand, const Skeleton& skeleton, const HandPose& pose, SkeletonPose& local)
{
    for (int finger = 0; finger < kFingerCount; ++finger)
        for (int phalanx = 0; phalanx < kPhalanxCount; ++phalanx)
        {
            int32_t node = hand.m_HandBoneIndex[3 * finger + phalanx];
            if (node == -1)
                continue;
            const float* dof = pose.m_DoFArray + 4 * finger;
            float4 muscles{0, 0, 0, 0};
            if (phalanx == 0)
            {
                muscles.z = dof[0];
                muscles.y = dof[1];
            }
            else
                muscles.z = dof[1 + phalanx];
            SkeletonMusclesToRotation(skeleton, local, muscles, node);
        }
}

void HumanFixMissingBones(const Human& human, HumanPose& pose)
{
    float* dof = pose.m_DoFArray;
    auto move = [dof](int from, int to, float factor)
    {
        dof[to] += factor * dof[from];
        dof[from] = 0;
    };
    if (human.m_HumanBoneIndex[9] < 0)
        for (int i = 0; i < 3; ++i)
            move(6 + i, 9 + i, 1.0f);
    if (human.m_HumanBoneIndex[8] < 0)
        for (int i = 0; i < 3; ++i)
            move(3 + i, 0 + i, 1.0f);
    if (human.m_HumanBoneIndex[11] < 0)
    {
        move(34, 36, 0.15f);
        move(35, 37, 0.28125f);
    }
    if (human.m_HumanBoneIndex[12] < 0)
    {
        move(43, 45, 0.15f);
        move(44, 46, 0.28125f);
    }
}
}  // namespace Kinemot
