/*
 * Adjusts an animated human pose so that gaze, hands and feet move toward their targets.
 * HumanIKSolve runs the look-at first, then position and hint limb by limb, and last the end
 * rotations, so the limbs are solved on a trunk that has already turned. The local pose carries
 * the result from step to step, while the global pose is a working form of it: a helper updates
 * few of the global transforms its change affects, so the next step rebuilds the chain it is about
 * to measure.
 */
#include "Runtime/AnimationRuntime/HumanIK.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "Runtime/AnimationRuntime/Float4Math.h"
#include "Runtime/AnimationRuntime/HumanBones.h"
#include "Runtime/AnimationRuntime/HumanTwist.h"
#include "Runtime/AnimationRuntime/SkeletonPose.h"

namespace Kinemot
{
namespace
{
const float kDegreeToRadian = 0.017453292f;
// A fraction of the limb's total length: with two segments of 0.5 the middle joint must stand more
// than 0.05 off the top-end axis before a hint counts.
const float kHintThresholdFactor = 0.05f;

float Clamp01(float value)
{
    return value < 0 ? 0.0f : (value > 1 ? 1.0f : value);
}

// Has no lower bound: the callers reach it only with a weight already tested to be above 0.
float Min1(float value)
{
    return value < 1 ? value : 1.0f;
}

// The node must own axes, since its m_AxesId goes into the array without a test.
const Axes& NodeAxes(const Skeleton& skeleton, int32_t node)
{
    return skeleton.m_AxesArray[skeleton.m_Node[node].m_AxesId];
}

// acos from the same polynomial as the arcsine of the muscle conversion.
float AcosApprox(float x)
{
    // The polynomial gives the arcsine of |x|; the sign is put back and the result taken from
    // pi/2. x must lie in [-1, 1], or the root is of a negative number. At x = 1 the root is 0 and
    // the result about 0.0003, not exactly 0.
    float r = std::fabs(x);
    float v = 1.57046f - std::sqrt(1 - r) * (1.57046f - 0.202755f * r + 0.0472596f * x * x);
    return 1.5707964f - (x < 0 ? -v : v);
}

// log2 x ~ e + 1.4379071 m + m^2 (0.19438113 m - 0.63228822), x = (1 + m) 2^e.
float Log2Approx(float x)
{
    // Reads exponent and mantissa from the float's bits and ignores the sign, so x must not be
    // negative. x = 0 has both fields 0 and gives -127 instead of minus infinity, which
    // AimRemainder relies on at weight 1.
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof(bits));
    float exponent = (float)((int32_t)((bits >> 23) & 255u) - 127);
    float mantissa = (float)(bits & 0x7fffffu) * (1.0f / 8388608.0f);
    return exponent + 1.4379071f * mantissa + mantissa * mantissa * (0.19438113f * mantissa - 0.63228822f);
}

// 2^v ~ 2^n (1 + 0.68227011 f + 0.31772992 f^2), v = n + f.
float Exp2Approx(float v)
{
    // floor keeps f in [0, 1) for negative v too: -2.25 splits into -3 and 0.75. The two
    // coefficients add up to 1, so the pieces join at whole numbers.
    float n = std::floor(v);
    float f = v - n;
    return std::ldexp(1.0f + 0.68227011f * f + 0.31772992f * f * f, (int)n);
}

// (1 - w)^4, as the aim of the top bone is weighted.
float AimRemainder(float weight)
{
    // Weight 0.5 gives 4 * -1 = -4 and so 0.0625. At weight 1 the product is -508; the floor of
    // -127 makes it about 6e-39, in effect no remainder.
    float v = 4.0f * Log2Approx(1.0f - weight);
    if (v < -127.0f)
        v = -127.0f;
    return Exp2Approx(v);
}

// q and -q are the same rotation; flipping one lets a blend take the shorter way round.
float4 Neg(const float4& q)
{
    return {-q.x, -q.y, -q.z, -q.w};
}

// Turns node's global rotation by the look-at delta; its local rotation
// follows. A target on the bone itself gives no direction to turn to: the
// bone keeps its pose.
void TurnToward(const Skeleton& skeleton, int32_t node, const float4& origin, const float4& lookRotation,
                const float4& lookAxis, const float4& target, float weight, SkeletonPose& local, SkeletonPose& global)
{
    const float4 position = global.m_X[node].t;
    if (math::Length(math::Sub(target, position)) == 0)
        return;
    float4 delta = LookAtDelta(position, origin, lookRotation, lookAxis, target, weight);
    // The delta is a turn in global space, so it multiplies from the left. Bones below node keep
    // their old global transforms until the caller rebuilds the chain.
    global.m_X[node].q = math::NormalizeQuat(math::QuatMul(delta, global.m_X[node].q));
    SkeletonPoseComputeLocalRotationChain(skeleton, global, local, node, node);
}

// Works out where the head or an eye looks from the global pose passed in, so a call after a turn
// sees the new state. The eye members may be negative for missing bones; head must be a valid
// node.
struct LookFrame
{
    const Human& human;
    const Skeleton& skeleton;
    int32_t head;
    int32_t leftEye;
    int32_t rightEye;

    float4 HeadRotation(const SkeletonPose& global) const
    {
        // m_PostQ takes the bone's rotation into its axes frame, in which the head looks along -y.
        return math::NormalizeQuat(math::QuatMul(global.m_X[head].q, NodeAxes(skeleton, head).m_PostQ));
    }
    float4 EyeRotation(const SkeletonPose& global, int32_t eye) const
    {
        // In its own axes frame the eye looks along +x, hence the look axis (-1, 0, 0) that
        // SolveLookAt passes for it.
        return math::NormalizeQuat(math::QuatMul(global.m_X[eye].q, NodeAxes(skeleton, eye).m_PostQ));
    }
    // The eye centre when both eyes exist, else the head.
    float4 Origin(const SkeletonPose& global) const
    {
        const xform& headX = global.m_X[head];
        if (leftEye < 0 || rightEye < 0)
            return headX.t;
        const xform* defaults = human.m_SkeletonPose->m_X.Get();
        // The eye positions come from the avatar's stored pose and are used as offsets in the
        // head's frame, so the centre follows the head but not the eyes' own rotation.
        float4 centre = math::Scale(math::Add(defaults[leftEye].t, defaults[rightEye].t), 0.5f);
        return math::Add(headX.t, math::Rotate(headX.q, math::Mul(headX.s, centre)));
    }
};

// Keeps the look direction within a cone of (1 - clamp) half turns about
// the current one; the shortened rotation is left unnormalized.
float4 ClampLookTarget(const LookFrame& look, const SkeletonPose& global, const float4& target, float clamp)
{
    float4 origin = look.Origin(global);
    float4 toTarget = math::Sub(target, origin);
    float distance = math::Length(toTarget);
    float4 current = math::Rotate(look.HeadRotation(global), float4{0, -distance, 0, 0});
    float4 q = math::FromTo(current, toTarget);
    if (q.w < 0)
        q = Neg(q);
    float sine, limit;
    // limit is the cosine of half the cone angle, so it compares directly with q.w: clamp 0.5
    // allows a turn of 90 degrees and gives cos 45 = 0.707.
    SinCosTurn((1 - clamp) * 180.0f * kDegreeToRadian * 0.5f, sine, limit);
    if (!(limit > q.w))
        return target;
    // limit exceeds a non-negative q.w here, so the divisor is positive. The turn is not held at
    // the cone's edge but fades with the excess: at limit 0.707 a 120 degree turn (w 0.5) gives t
    // 0.293 and about 75 degrees, and as w nears 0 the target moves back to straight ahead.
    float t = (limit - q.w) / limit;
    q = {q.x * (1 - t), q.y * (1 - t), q.z * (1 - t), limit + (1 - limit) * t};
    return math::Add(origin, math::Rotate(q, current));
}

// Turns parents before children, as each turn moves the bones below it. The weights are clamp in
// x, body in y, head in z and eyes in w. Chest, neck and eyes may be missing; spine and head are
// indexed without a test.
void SolveLookAt(const Human& human, const HumanPose& pose, SkeletonPose& local, SkeletonPose& global)
{
    const Skeleton& skeleton = *human.m_Skeleton;
    const int32_t* bones = human.m_HumanBoneIndex;
    const float4& weights = pose.m_LookAtWeight;
    const float clamp = Clamp01(weights.x), body = Clamp01(weights.y), head = Clamp01(weights.z),
                eyes = Clamp01(weights.w);
    if (!(clamp > 0 || body > 0 || head > 0 || eyes > 0))
        return;
    LookFrame look{human, skeleton, bones[kHead], bones[kLeftEye], bones[kRightEye]};
    const int32_t spine = bones[kSpine], chest = bones[kChest], neck = bones[kNeck], headNode = bones[kHead];
    const float4 up{0, 1, 0, 0};

    float4 target = pose.m_LookAtPosition;
    if (clamp > 0)
        target = ClampLookTarget(look, global, target, clamp);

    if (body > 0)
    {
        // The body turns about the head position even when the eyes exist.
        float spineWeight = chest >= 0 ? body * 0.5f : body;
        // With a chest, the spine takes half the body weight and the chest then turns by the full
        // weight over what is left; without one the spine does it all.
        TurnToward(skeleton, spine, global.m_X[headNode].t, look.HeadRotation(global), up, target, spineWeight, local,
                   global);
        if (chest >= 0)
        {
            // The spine's turn moved the chest and head, and the chest has to measure from their
            // new places.
            SkeletonPoseComputeGlobalChain(skeleton, local, global, headNode, spine);
            TurnToward(skeleton, chest, global.m_X[headNode].t, look.HeadRotation(global), up, target, body, local,
                       global);
        }
    }

    if (head > 0)
    {
        SkeletonPoseComputeGlobalChain(skeleton, local, global, headNode, spine);
        if (neck >= 0)
        {
            TurnToward(skeleton, neck, look.Origin(global), look.HeadRotation(global), up, target, head * 0.5f, local,
                       global);
        }
        // Turning the head also moves the eye centre it looks from, so the aim is measured again
        // in each pass. The weight is squared: 0.5 gives 0.25 a pass, which for small turns leaves
        // about 0.75^3 = 0.42 of the angle the passes start with.
        for (int iteration = 0; iteration < 3; ++iteration)
        {
            TurnToward(skeleton, headNode, look.Origin(global), look.HeadRotation(global), up, target, head * head,
                       local, global);
            SkeletonPoseComputeGlobalChain(skeleton, local, global, headNode, headNode);
        }
    }

    if (eyes > 0)
    {
        for (int32_t eye : {look.leftEye, look.rightEye})
        {
            if (eye < 0)
                continue;
            // Each eye aims from its own position, which the turns above it have moved.
            SkeletonPoseComputeGlobalChain(skeleton, local, global, eye, spine);
            TurnToward(skeleton, eye, global.m_X[eye].t, look.EyeRotation(global, eye), float4{-1, 0, 0, 0}, target,
                       eyes, local, global);
        }
    }
}

struct LimbNodes
{
    int32_t top, middle, end;
};

LimbNodes GoalLimb(const Human& human, int32_t goal)
{
    const HumanGoalInfo& info = HumanGoalTable[goal];
    return {human.m_HumanBoneIndex[info.topBone], human.m_HumanBoneIndex[info.middleBone],
            human.m_HumanBoneIndex[info.endBone]};
}
}  // namespace

float4 LookAtDelta(const float4& bonePosition, const float4& origin, const float4& lookRotation, const float4& lookAxis,
                   const float4& target, float weight)
{
    float distance = math::Length(math::Sub(target, origin));
    // The point now looked at, taken at the target's distance and seen from the bone. Comparing it
    // with the target from the same bone allows for eyes that sit away from the pivot.
    float4 current =
        math::Sub(math::Sub(origin, math::Rotate(lookRotation, math::Scale(lookAxis, distance))), bonePosition);
    float4 wanted = math::Sub(target, bonePosition);
    float4 d = math::FromTo(current, wanted);
    // Scaling x, y and z but not w weights the tangent of the half angle: a 90 degree turn at
    // weight 0.5 becomes 2 atan(0.5), about 53 degrees, not 45.
    return math::NormalizeQuat(float4{weight * d.x, weight * d.y, weight * d.z, d.w});
}

// Measures in the global pose but writes only local translations; the caller rebuilds the global
// chain before the new lengths are used.
void LimbStretch(const Skeleton& skeleton, int32_t top, int32_t middle, int32_t end, const float4& target,
                 float stretch, SkeletonPose& local, SkeletonPose& global)
{
    (void)skeleton;
    const xform* g = global.m_X.Get();
    float reach = math::Length(math::Sub(g[middle].t, g[top].t)) + math::Length(math::Sub(g[end].t, g[middle].t));
    // A limb of no length cannot reach anything by stretching.
    if (!(reach > 0))
        return;
    float ratio = math::Length(math::Sub(target, g[top].t)) / reach;
    if (!(ratio > 1 - stretch))
        return;
    // u runs from 0 at 1 - stretch to 1 at 1 + stretch, and its square lets the stretch set in
    // gently. With stretch 0.1 a target at exactly full reach gives u 0.5 and a factor of 1.025.
    // With stretch 0 a ratio above 1 divides to infinity, which clamps to 1 and leaves the factor
    // at 1.
    float u = (ratio - (1 - stretch)) / (2 * stretch);
    u = Clamp01(u);
    float factor = 1 + stretch * u * u;
    local.m_X[middle].t = math::Scale(local.m_X[middle].t, factor);
    local.m_X[end].t = math::Scale(local.m_X[end].t, factor);
}

// Needs current global transforms for the limb. On return the top's global rotation is the full
// aim while local holds the blended one, so the chain must be rebuilt from local before it is read
// again.
void LimbSolve(const Skeleton& skeleton, int32_t top, int32_t middle, int32_t end, const float4& goal, float weight,
               SkeletonPose& local, SkeletonPose& global)
{
    xform* g = global.m_X.Get();
    xform* l = local.m_X.Get();
    // The joint-angle formula divides by both segment lengths: a limb with a
    // segment of no length keeps its pose instead of taking a NaN.
    if (!(math::Length(math::Sub(g[middle].t, g[top].t)) > 0) || !(math::Length(math::Sub(g[end].t, g[middle].t)) > 0))
        return;
    // Kept so that the weight blends from the rotations on entry, not from the eased one set
    // below.
    const float4 topRotation = l[top].q;
    const float4 middleRotation = l[middle].q;

    // The bend starts from the middle joint with its side swing cleared and
    // its bend eased.
    float4 muscles = SkeletonRotationToMuscles(skeleton, local, middle);
    muscles = {muscles.x, 0, 0.9f * muscles.z, 0};
    SkeletonMusclesToRotation(skeleton, local, muscles, middle);
    SkeletonPoseComputeGlobalChain(skeleton, local, global, end, middle);

    const float4 a = math::Sub(g[middle].t, g[top].t);
    const float4 b = math::Sub(g[end].t, g[middle].t);
    const float4 c = math::Sub(g[end].t, g[top].t);
    const float4 d = math::Sub(goal, g[top].t);
    const float alpha = math::Length(a), beta = math::Length(b);
    auto jointAngle = [alpha, beta](float squared)
    {
        // Law of cosines: the angle between the segments for a squared top-end distance. With both
        // lengths 1, a goal at distance 1 gives cosine 0.5, or 60 degrees; one at distance 3 gives
        // -3.5, clamped to -1, so the limb straightens toward a goal beyond its reach.
        float cosine = (alpha * alpha + beta * beta - squared) / (alpha * beta) / 2;
        cosine = cosine < -1 ? -1.0f : (cosine > 1 ? 1.0f : cosine);
        return AcosApprox(cosine);
    };
    const float current = jointAngle(math::Dot(c, c));
    const float desired = jointAngle(math::Dot(d, d));

    float4 axis = math::NormalizeVector(math::Cross(a, b));
    float sine, cosine;
    // Turning b about a x b folds the joint further, so a positive difference closes it: going
    // from 120 to 90 degrees is a turn of 30, halved for the quaternion.
    SinCosTurn((current - desired) * 0.5f, sine, cosine);
    float4 bend{axis.x * sine, axis.y * sine, axis.z * sine, cosine};
    g[middle].q = math::NormalizeQuat(math::QuatMul(bend, g[middle].q));
    SkeletonPoseComputeLocalChain(skeleton, global, local, middle, middle);

    float4 bent = l[middle].q;
    if (math::Dot(bent, middleRotation) < 0)
        bent = Neg(bent);
    l[middle].q = math::NormalizeQuat(math::Add(middleRotation, math::Scale(math::Sub(bent, middleRotation), weight)));
    // The aim has to start from where the end lies after the blended bend.
    SkeletonPoseComputeGlobalChain(skeleton, local, global, end, middle);

    float4 aim = math::FromTo(math::Sub(g[end].t, g[top].t), d);
    g[top].q = math::NormalizeQuat(math::QuatMul(aim, g[top].q));
    SkeletonPoseComputeLocalChain(skeleton, global, local, top, top);

    const float4 aimed = l[top].q;
    float4 before = math::Dot(topRotation, aimed) < 0 ? Neg(topRotation) : topRotation;
    // The top keeps (1 - weight)^4 of its entry rotation, so it follows the goal sooner than the
    // middle joint does: at weight 0.5 only 0.0625 of the difference remains.
    l[top].q = math::NormalizeQuat(math::Add(aimed, math::Scale(math::Sub(before, aimed), AimRemainder(weight))));
}

// Both offsets are taken square to the top-end axis, so the turn runs about that axis and leaves
// the end where it was. A hint or middle joint on the axis gives no direction, and the limb stays
// as it is.
void LimbHintSolve(const Skeleton& skeleton, int32_t top, int32_t middle, int32_t end, const float4& hint, float weight,
                   SkeletonPose& local, SkeletonPose& global, float thresholdFactor)
{
    xform* g = global.m_X.Get();
    float4 axis = math::Sub(g[end].t, g[top].t);
    float axisLength = math::Length(axis);
    if (axisLength == 0)
        return;
    axis = math::Scale(axis, 1.0f / axisLength);
    auto offAxis = [&axis](const float4& v) { return math::Sub(v, math::Scale(axis, math::Dot(v, axis))); };
    float4 knee = offAxis(math::Sub(g[middle].t, g[top].t));
    float kneeLength = math::Length(knee);
    if (kneeLength == 0)
        return;
    float4 toHint = offAxis(math::Sub(hint, g[top].t));
    if (math::Length(toHint) == 0)
        return;
    float threshold =
        (math::Length(math::Sub(g[middle].t, g[top].t)) + math::Length(math::Sub(g[end].t, g[middle].t))) *
        thresholdFactor;
    if (!(kneeLength > threshold))
        return;
    // Fades the hint in between one and two thresholds so that the limb does not snap round: with
    // threshold 0.05 and the joint 0.075 off the axis, u is 0.5.
    float u = kneeLength > 2 * threshold ? 1.0f : 1 - (2 * threshold - kneeLength) / threshold;
    u *= weight;
    float4 turn = math::Scale(math::Cross(knee, toHint), u);
    // The cross product with this w is the unnormalized quaternion of the turn from knee to hint.
    // u scaled the vector part alone, which shortens the turn.
    turn.w = math::Dot(knee, toHint) + math::Sqrt(math::Dot(knee, knee) * math::Dot(toHint, toHint));
    g[top].q = math::NormalizeQuat(math::QuatMul(math::NormalizeQuat(turn), g[top].q));
    SkeletonPoseComputeLocalChain(skeleton, global, local, top, top);
}

// The parent's global rotation must be current, since the local one is derived from it. The global
// pose is only read, so it does not show the new rotation.
void GoalRotationSolve(const Human& human, const float4& target, int32_t goal, SkeletonPose& local,
                       SkeletonPose& global, SkeletonPose& scratch)
{
    const Skeleton& skeleton = *human.m_Skeleton;
    const HumanGoalInfo& info = HumanGoalTable[goal];
    const int32_t node = human.m_HumanBoneIndex[info.endBone];
    const int32_t parent = skeleton.m_Node[node].m_ParentId;
    // A bone at a root of its own: its local rotation is its global one.
    const float4 relative = parent < 0 ? target : math::QuatMul(math::QuatConj(global.m_X[parent].q), target);
    local.m_X[node].q = math::NormalizeQuat(relative);
    TwistTransfer(human, local, scratch, info.middleBone, info.endBone);
}

void HumanIKSolve(const Human& human, const HumanPose& pose, SkeletonPose& local, SkeletonPose& global,
                  SkeletonPose& scratch)
{
    const Skeleton& skeleton = *human.m_Skeleton;
    const int32_t hips = human.m_HumanBoneIndex[kHips];
    SolveLookAt(human, pose, local, global);

    for (int32_t goal = 0; goal < kGoalCount; ++goal)
    {
        const HumanGoal& g = pose.m_GoalArray[goal];
        const LimbNodes limb = GoalLimb(human, goal);
        if (g.m_WeightT > 0)
        {
            float weight = Min1(g.m_WeightT);
            // The look-at may have turned bones above the limb, so the chain is rebuilt from the
            // hips.
            SkeletonPoseComputeGlobalChain(skeleton, local, global, limb.end, hips);
            const float4& endPosition = global.m_X[limb.end].t;
            float4 target = math::Add(endPosition, math::Scale(math::Sub(g.m_X.t, endPosition), weight));
            // Goals 0 and 1 are the feet, 2 and 3 the hands, by the row order of HumanGoalTable.
            float stretch = weight * (goal < 2 ? human.m_LegStretch : human.m_ArmStretch);
            LimbStretch(skeleton, limb.top, limb.middle, limb.end, target, stretch, local, global);
            SkeletonPoseComputeGlobalChain(skeleton, local, global, limb.end, limb.top);
            // The bend aims at the goal itself, not at the weighted target of
            // the stretch: the weight enters through the blends.
            LimbSolve(skeleton, limb.top, limb.middle, limb.end, g.m_X.t, weight, local, global);
        }
        if (g.m_HintWeightT > 0)
        {
            SkeletonPoseComputeGlobalChain(skeleton, local, global, limb.end, limb.top);
            LimbHintSolve(skeleton, limb.top, limb.middle, limb.end, g.m_HintT, Min1(g.m_HintWeightT), local, global,
                          kHintThresholdFactor);
        }
    }

    // Runs once the limbs are placed, because the end's local rotation depends on its parent's
    // final global one.
    for (int32_t goal = 0; goal < kGoalCount; ++goal)
    {
        const HumanGoal& g = pose.m_GoalArray[goal];
        if (!(g.m_WeightR > 0))
            continue;
        const float weight = Min1(g.m_WeightR);
        const int32_t end = GoalLimb(human, goal).end;
        SkeletonPoseComputeGlobalChain(skeleton, local, global, end, hips);
        const float4& post = NodeAxes(skeleton, end).m_PostQ;
        // The goal rotation is given in the axes frame, so the blend happens there; the conjugate
        // of post then leads back to the bone's own rotation.
        float4 current = math::NormalizeQuat(math::QuatMul(global.m_X[end].q, post));
        float4 wanted = g.m_X.q;
        if (math::Dot(wanted, current) < 0)
            wanted = Neg(wanted);
        float4 blended = math::NormalizeQuat(math::Add(current, math::Scale(math::Sub(wanted, current), weight)));
        GoalRotationSolve(human, math::NormalizeQuat(math::QuatMul(blended, math::QuatConj(post))), goal, local, global,
                          scratch);
    }
}
}  // namespace Kinemot
