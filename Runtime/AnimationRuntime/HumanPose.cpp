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
// Turns are counted by multiplying with the reciprocal: a division costs
// several multiplications, and both the one-node and the four-lane paths
// use the same product, so they still agree bit for bit.
constexpr float kInverseTwoPi = 0.159154943091895335769f;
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

// Sine and cosine of half the wrapped angle, the half clamped short of a
// quarter turn. The half lies within a quarter turn, so both polynomials take
// their argument directly: no rounding to the nearest turn, and the sine of a
// small angle keeps its low bits.
void HalfAngleSinCos(float angle, float& sine, float& cosine)
{
    float magnitude = std::fabs(angle) + kPi;
    float wrapped = magnitude - kTwoPi * FloorNonNegative(magnitude * kInverseTwoPi) - kPi;
    if (angle < 0)
        wrapped = -wrapped;
    float half = wrapped * 0.5f;
    if (half < -kHalfAngleLimit)
        half = -kHalfAngleLimit;
    if (half > kHalfAngleLimit)
        half = kHalfAngleLimit;
    float turns = half * kInverseTwoPi;
    cosine = TurnPolynomial(0.25f - std::fabs(turns));
    sine = TurnPolynomial(turns);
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

#if KINEMOT_SSE
// Four nodes at a time, one node per lane: each lane does exactly the
// operations of the one-node path above, in the same order, so the batch
// gives the same bits. A human's conversion is a long serial chain per node
// (tangents, normalisations, two products); across lanes four chains run at
// once.
namespace lanes
{
inline __m128 Splat(float v)
{
    return _mm_set1_ps(v);
}
inline __m128 Abs(__m128 v)
{
    return _mm_and_ps(v, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff)));
}
inline __m128 Negate(__m128 v)
{
    return _mm_xor_ps(v, _mm_castsi128_ps(_mm_set1_epi32((int)0x80000000u)));
}
inline __m128 Select(__m128 mask, __m128 whenSet, __m128 whenClear)
{
    return _mm_or_ps(_mm_and_ps(mask, whenSet), _mm_andnot_ps(mask, whenClear));
}

inline __m128 TurnPolynomial(__m128 z)
{
    __m128 z2 = _mm_mul_ps(z, z);
    __m128 sum = _mm_sub_ps(Splat(6.2831855f), _mm_mul_ps(Splat(41.283184f), z2));
    sum = _mm_add_ps(sum, _mm_mul_ps(_mm_mul_ps(Splat(76.03546f), z2), z2));
    return _mm_mul_ps(z, sum);
}
inline __m128 RoundHalfEven(__m128 x)
{
    const __m128 magic = Splat(12582912.0f);
    __m128 rounded = _mm_sub_ps(_mm_add_ps(x, magic), magic);
    return Select(_mm_cmplt_ps(Abs(x), Splat(4194304.0f)), rounded, x);
}
inline __m128 FloorNonNegative(__m128 x)
{
    __m128 truncated = _mm_cvtepi32_ps(_mm_cvttps_epi32(x));
    return Select(_mm_cmplt_ps(x, Splat(8388608.0f)), truncated, x);
}
inline void SinCosTurn(__m128 angle, __m128& sine, __m128& cosine)
{
    __m128 x = _mm_mul_ps(angle, Splat(kInverseTwoPi));
    __m128 y = _mm_sub_ps(x, Splat(0.25f));
    cosine = TurnPolynomial(_mm_sub_ps(Splat(0.25f), Abs(_mm_sub_ps(x, RoundHalfEven(x)))));
    sine = TurnPolynomial(_mm_sub_ps(Splat(0.25f), Abs(_mm_sub_ps(y, RoundHalfEven(y)))));
}
// v with its sign flipped in the lanes of mask.
inline __m128 NegateWhere(__m128 mask, __m128 v)
{
    return _mm_xor_ps(v, _mm_and_ps(mask, _mm_castsi128_ps(_mm_set1_epi32((int)0x80000000u))));
}
// The one-node rule with the limit picked first: below zero the lower limit
// negated, else the upper. A picked limit above zero scales, one below zero
// passes the value through, zero or NaN gives 0, as the one-node branches do.
inline __m128 MuscleToAngle(__m128 value, __m128 lower, __m128 upper)
{
    const __m128 zero = _mm_setzero_ps();
    __m128 limit = Select(_mm_cmplt_ps(value, zero), Negate(lower), upper);
    return Select(_mm_cmpgt_ps(limit, zero), _mm_mul_ps(value, limit), _mm_and_ps(_mm_cmplt_ps(limit, zero), value));
}
inline void HalfAngleSinCos(__m128 angle, __m128& sine, __m128& cosine)
{
    __m128 magnitude = _mm_add_ps(Abs(angle), Splat(kPi));
    __m128 turns = FloorNonNegative(_mm_mul_ps(magnitude, Splat(kInverseTwoPi)));
    __m128 wrapped = _mm_sub_ps(_mm_sub_ps(magnitude, _mm_mul_ps(Splat(kTwoPi), turns)), Splat(kPi));
    wrapped = NegateWhere(_mm_cmplt_ps(angle, _mm_setzero_ps()), wrapped);
    __m128 half = _mm_mul_ps(wrapped, Splat(0.5f));
    // max and min return their second operand when either is NaN: written
    // this way round, a NaN passes through as the one-node clamps let it.
    half = _mm_max_ps(Splat(-kHalfAngleLimit), half);
    half = _mm_min_ps(Splat(kHalfAngleLimit), half);
    __m128 x = _mm_mul_ps(half, Splat(kInverseTwoPi));
    cosine = TurnPolynomial(_mm_sub_ps(Splat(0.25f), Abs(x)));
    sine = TurnPolynomial(x);
}

// Quaternions with one lane per node.
struct Quats
{
    __m128 x, y, z, w;
};

inline __m128 RSqrt(__m128 d)
{
    __m128 r = _mm_rsqrt_ps(d);
    const __m128 three = Splat(3.0f), half = Splat(0.5f);
    r = _mm_mul_ps(_mm_mul_ps(r, _mm_sub_ps(three, _mm_mul_ps(_mm_mul_ps(d, r), r))), half);
    r = _mm_mul_ps(_mm_mul_ps(r, _mm_sub_ps(three, _mm_mul_ps(_mm_mul_ps(d, r), r))), half);
    return r;
}
inline Quats NormalizeQuat(const Quats& q)
{
    __m128 d = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(q.x, q.x), _mm_mul_ps(q.y, q.y)), _mm_mul_ps(q.z, q.z)),
                          _mm_mul_ps(q.w, q.w));
    __m128 r = RSqrt(d);
    // A lane whose length is not positive becomes the identity.
    __m128 valid = _mm_cmpgt_ps(d, _mm_setzero_ps());
    const __m128 zero = _mm_setzero_ps();
    return {Select(valid, _mm_mul_ps(q.x, r), zero), Select(valid, _mm_mul_ps(q.y, r), zero),
            Select(valid, _mm_mul_ps(q.z, r), zero), Select(valid, _mm_mul_ps(q.w, r), Splat(1.0f))};
}
// The Hamilton product with the sums in the order of math::QuatMul.
inline Quats QuatMul(const Quats& a, const Quats& b)
{
    Quats r;
    r.x = _mm_sub_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(a.w, b.x), _mm_mul_ps(a.x, b.w)), _mm_mul_ps(a.y, b.z)),
                     _mm_mul_ps(a.z, b.y));
    r.y = _mm_add_ps(_mm_add_ps(_mm_sub_ps(_mm_mul_ps(a.w, b.y), _mm_mul_ps(a.x, b.z)), _mm_mul_ps(a.y, b.w)),
                     _mm_mul_ps(a.z, b.x));
    r.z = _mm_add_ps(_mm_sub_ps(_mm_add_ps(_mm_mul_ps(a.w, b.z), _mm_mul_ps(a.x, b.y)), _mm_mul_ps(a.y, b.x)),
                     _mm_mul_ps(a.z, b.w));
    r.w = _mm_sub_ps(_mm_sub_ps(_mm_sub_ps(_mm_mul_ps(a.w, b.w), _mm_mul_ps(a.x, b.x)), _mm_mul_ps(a.y, b.y)),
                     _mm_mul_ps(a.z, b.z));
    return r;
}
inline Quats Gather(const float4* const v[4])
{
    __m128 r0 = math::Load(*v[0]), r1 = math::Load(*v[1]), r2 = math::Load(*v[2]), r3 = math::Load(*v[3]);
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    return {r0, r1, r2, r3};
}
}  // namespace lanes

// One node waiting for its rotation: where it goes, its axes, its muscles.
struct PendingRotation
{
    float4 muscles;
    int32_t node;
    const Axes* axes;
};

// Converts nodes 0 .. count - 1 of pending, four to a group (count 1 to
// 4 * groups); a group's unused lanes repeat its first node and are not
// stored. Every step runs for all groups before the next: one group's chain
// is mostly waiting on its own previous step, so two chains side by side
// fill those waits.
template <int groups>
void ConvertRotations(SkeletonPose& local, const PendingRotation* pending, int count)
{
    const PendingRotation* lane[groups][4];
    for (int g = 0; g < groups; ++g)
    {
        int first = 4 * g, inGroup = count - first < 4 ? count - first : 4;
        for (int i = 0; i < 4; ++i)
            lane[g][i] = &pending[first + (i < inGroup ? i : 0)];
    }
    // Built in registers: lanes stored one by one and loaded as a whole
    // would wait for the stores to reach the cache.
    auto gather = [&lane](int g, auto member)
    {
        const float4* rows[4];
        for (int i = 0; i < 4; ++i)
            rows[i] = member(*lane[g][i]);
        return lanes::Gather(rows);
    };
    __m128 mx[groups], my[groups], mz[groups], fingerMask[groups];
    __m128i types[groups];
    // Which lanes are fingers, one bit each (no population count: without
    // -mpopcnt that is a library call).
    int fingerBits = 0, bodyBits = 0;
    for (int g = 0; g < groups; ++g)
    {
        lanes::Quats muscles = gather(g, [](const PendingRotation& p) { return &p.muscles; });
        mx[g] = muscles.x, my[g] = muscles.y, mz[g] = muscles.z;
        const PendingRotation* const* l = lane[g];
        types[g] = _mm_set_epi32((int)l[3]->axes->m_Type, (int)l[2]->axes->m_Type, (int)l[1]->axes->m_Type,
                                 (int)l[0]->axes->m_Type);
        fingerMask[g] = _mm_castsi128_ps(_mm_cmpeq_epi32(types[g], _mm_set1_epi32(3)));
        int bits = _mm_movemask_ps(fingerMask[g]);
        fingerBits |= bits;
        bodyBits |= bits ^ 0xF;
    }

    lanes::Quats u[groups] = {};
    if (bodyBits != 0)
    {
        const __m128 zero = _mm_setzero_ps();
        __m128 sx[groups], cx[groups], sy[groups], cy[groups], sz[groups], cz[groups];
        for (int g = 0; g < groups; ++g)
        {
            lanes::Quats lower = gather(g, [](const PendingRotation& p) { return &p.axes->m_Limit.m_Min; });
            lanes::Quats upper = gather(g, [](const PendingRotation& p) { return &p.axes->m_Limit.m_Max; });
            lanes::HalfAngleSinCos(lanes::MuscleToAngle(mx[g], lower.x, upper.x), sx[g], cx[g]);
            lanes::HalfAngleSinCos(lanes::MuscleToAngle(my[g], lower.y, upper.y), sy[g], cy[g]);
            lanes::HalfAngleSinCos(lanes::MuscleToAngle(mz[g], lower.z, upper.z), sz[g], cz[g]);
        }
        for (int g = 0; g < groups; ++g)
        {
            lanes::Quats sign = gather(g, [](const PendingRotation& p) { return &p.axes->m_Sgn; });
            sx[g] = lanes::NegateWhere(_mm_cmplt_ps(sign.x, zero), sx[g]);
            sy[g] = lanes::NegateWhere(_mm_cmplt_ps(sign.y, zero), sy[g]);
            sz[g] = lanes::NegateWhere(_mm_cmplt_ps(sign.z, zero), sz[g]);
            __m128 isType1 = _mm_castsi128_ps(_mm_cmpeq_epi32(types[g], _mm_set1_epi32(1)));
            __m128 isType2 = _mm_castsi128_ps(_mm_cmpeq_epi32(types[g], _mm_set1_epi32(2)));
            // The one-node path's terms, in its order.
            __m128 cyz = _mm_mul_ps(cy[g], cz[g]);
            __m128 w = _mm_mul_ps(cx[g], cyz), x = _mm_mul_ps(sx[g], cyz);
            __m128 y = _mm_mul_ps(sy[g], _mm_mul_ps(cx[g], cz[g])), z = _mm_mul_ps(sz[g], _mm_mul_ps(cx[g], cy[g]));
            __m128 xz = _mm_mul_ps(_mm_mul_ps(sx[g], sz[g]), cy[g]), xy = _mm_mul_ps(_mm_mul_ps(sx[g], sy[g]), cz[g]);
            __m128 y1 = _mm_add_ps(y, xz), z1 = _mm_sub_ps(z, xy);
            __m128 y2 = _mm_sub_ps(y, xz), z2 = _mm_add_ps(z, xy);
            y = lanes::Select(isType1, y1, lanes::Select(isType2, y2, y));
            z = lanes::Select(isType1, z1, lanes::Select(isType2, z2, z));
            u[g] = {x, y, z, w};
        }
    }
    if (fingerBits != 0)
    {
        // Type 3: the axis rotations of the halved values, z then y then x.
        const __m128 half = lanes::Splat(0.5f), zero = _mm_setzero_ps();
        for (int g = 0; g < groups; ++g)
        {
            __m128 sx, cx, sy, cy, sz, cz;
            lanes::SinCosTurn(_mm_mul_ps(mx[g], half), sx, cx);
            lanes::SinCosTurn(_mm_mul_ps(my[g], half), sy, cy);
            lanes::SinCosTurn(_mm_mul_ps(mz[g], half), sz, cz);
            lanes::Quats euler =
                lanes::QuatMul(lanes::QuatMul({zero, zero, sz, cz}, {zero, sy, zero, cy}), {sx, zero, zero, cx});
            const __m128 mask = fingerMask[g];
            u[g] = {lanes::Select(mask, euler.x, u[g].x), lanes::Select(mask, euler.y, u[g].y),
                    lanes::Select(mask, euler.z, u[g].z), lanes::Select(mask, euler.w, u[g].w)};
        }
    }

    lanes::Quats q[groups];
    for (int g = 0; g < groups; ++g)
    {
        lanes::Quats pre = gather(g, [](const PendingRotation& p) { return &p.axes->m_PreQ; });
        lanes::Quats post = gather(g, [](const PendingRotation& p) { return &p.axes->m_PostQ; });
        post = {lanes::Negate(post.x), lanes::Negate(post.y), lanes::Negate(post.z), post.w};
        q[g] = lanes::QuatMul(lanes::QuatMul(pre, u[g]), post);
    }
    for (int g = 0; g < groups; ++g)
    {
        lanes::Quats r = lanes::NormalizeQuat(q[g]);
        _MM_TRANSPOSE4_PS(r.x, r.y, r.z, r.w);
        const __m128 out[4] = {r.x, r.y, r.z, r.w};
        for (int i = 0; i < 4 && 4 * g + i < count; ++i)
            _mm_store_ps(&local.m_X[pending[4 * g + i].node].q.x, out[i]);
    }
}
#endif

// Collects the nodes of one conversion and converts them eight at a time,
// in two groups of four lanes (one at a time without SSE). Nodes without axes convert on their own.
class RotationBatch
{
public:
    RotationBatch(const Skeleton& skeleton, SkeletonPose& local) : m_Skeleton(skeleton), m_Local(local) {}
    ~RotationBatch() { Flush(); }
    RotationBatch(const RotationBatch&) = delete;
    RotationBatch& operator=(const RotationBatch&) = delete;

    void Add(int32_t node, const float4& muscles)
    {
#if KINEMOT_SSE
        const Axes* axes = NodeAxes(m_Skeleton, node);
        if (axes != nullptr)
        {
            PendingRotation& pending = m_Pending[m_Count++];
            pending.node = node;
            pending.axes = axes;
            pending.muscles = muscles;
            if (m_Count == kPendingCapacity)
                Flush();
            return;
        }
        // Written in order: a node converted on its own must not overtake a
        // pending one.
        Flush();
#endif
        SkeletonMusclesToRotation(m_Skeleton, m_Local, muscles, node);
    }

    void Flush()
    {
#if KINEMOT_SSE
        if (m_Count > 4)
            ConvertRotations<2>(m_Local, m_Pending, m_Count);
        else if (m_Count > 0)
            ConvertRotations<1>(m_Local, m_Pending, m_Count);
        m_Count = 0;
#endif
    }

private:
    const Skeleton& m_Skeleton;
    SkeletonPose& m_Local;
#if KINEMOT_SSE
    static const int kPendingCapacity = 8;
    PendingRotation m_Pending[kPendingCapacity];
    int m_Count = 0;
#endif
};

void AddHandRotations(RotationBatch& batch, const Hand& hand, const HandPose& pose)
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
            batch.Add(node, muscles);
        }
}
}  // namespace

void SinCosTurn(float angle, float& sine, float& cosine)
{
    float x = angle * kInverseTwoPi;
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
        // The rotation of the three half-angle tangents, (t, 1), scaled
        // through by the three cosines: the same direction with no division.
        // The cosines are positive, the halves lying within a quarter turn, so
        // the scale keeps the sign; every term stays below 2 in magnitude and
        // the w term above zero, so the one normalisation of the final product
        // is enough.
        const Limit& limit = axes->m_Limit;
        float4 s, c;
        HalfAngleSinCos(MuscleToAngle(muscles.x, limit.m_Min.x, limit.m_Max.x), s.x, c.x);
        HalfAngleSinCos(MuscleToAngle(muscles.y, limit.m_Min.y, limit.m_Max.y), s.y, c.y);
        HalfAngleSinCos(MuscleToAngle(muscles.z, limit.m_Min.z, limit.m_Max.z), s.z, c.z);
        if (axes->m_Sgn.x < 0)
            s.x = -s.x;
        if (axes->m_Sgn.y < 0)
            s.y = -s.y;
        if (axes->m_Sgn.z < 0)
            s.z = -s.z;
        float cyz = c.y * c.z;
        float4 v{s.x * cyz, s.y * (c.x * c.z), s.z * (c.x * c.y), c.x * cyz};
        float xz = (s.x * s.z) * c.y, xy = (s.x * s.y) * c.z;
        if (axes->m_Type == 1)
            v = {v.x, v.y + xz, v.z - xy, v.w};
        else if (axes->m_Type == 2)
            v = {v.x, v.y - xz, v.z + xy, v.w};
        u = v;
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
    const Skeleton& skeleton = *human.m_Skeleton;
    RotationBatch batch(skeleton, local);
    // The hips, bone 0, have no muscles and keep their transform.
    for (int32_t bone = 1; bone < kHumanBoneCount; ++bone)
    {
        int32_t node = human.m_HumanBoneIndex[bone];
        if (node != -1)
            batch.Add(node, MuscleVector(BoneMuscleTable[bone], pose.m_DoFArray));
    }
    if (human.m_HasLeftHand && !human.m_LeftHand.IsNull())
        AddHandRotations(batch, *human.m_LeftHand, pose.m_LeftHandPose);
    if (human.m_HasRightHand && !human.m_RightHand.IsNull())
        AddHandRotations(batch, *human.m_RightHand, pose.m_RightHandPose);
}

void HandPoseToSkeletonPose(const Hand& hand, const Skeleton& skeleton, const HandPose& pose, SkeletonPose& local)
{
    RotationBatch batch(skeleton, local);
    AddHandRotations(batch, hand, pose);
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
