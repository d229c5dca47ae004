/*
 * Turns the sampled curve values of one humanoid clip into a pose and a motion record, and
 * supplies the pose arithmetic for it. EvaluateHumanClip drives the work: it reads the pose in the
 * clip's space, picks a motion frame, applies the loop blend, then re-expresses body and goals
 * relative to that frame. The motion argument is both input and output, so its previous root,
 * motion and foot transforms must be filled in before the call. Mirroring comes last, so the steps
 * before it work on unmirrored data.
 */
#include "Runtime/AnimationRuntime/HumanClip.h"

#include <algorithm>
#include <cmath>

#include "Runtime/AnimationRuntime/Float4Math.h"

namespace Kinemot
{
namespace
{
using namespace math;

// Half turns about y for feet and about z for hands, multiplied onto the right of a mirrored goal
// rotation. MirrorRotation negates both of them, which is why mirroring a goal twice gives back
// the rotation it started with.
const float4 kFootTurn{0, 1, 0, 0};
const float4 kHandTurn{0, 0, 1, 0};

// Read maps a curve index to a number, so the same layout walk serves live samples and stored
// start or stop values.
template <class Read>
void PoseFromCurves(const ClipMuscleConstant& constant, HumanPose& pose, Read read)
{
    auto at = [&](int32_t entry, float unbound)
    {
        // The index array translates a fixed pose entry to the clip's own curve number; -1 means
        // the clip has no such curve, and read must not be called with it.
        int32_t index = constant.m_IndexArray[entry];
        return index == -1 ? unbound : read(index);
    };
    auto x = [&](int32_t base, xform& out)
    {
        out.t = {at(base, 0), at(base + 1, 0), at(base + 2, 0), 0};
        // Only w falls back to 1, so a rotation without curves becomes the identity. Sampled
        // components are normalized because separately interpolated curves don't keep unit length.
        out.q = NormalizeQuat({at(base + 3, 0), at(base + 4, 0), at(base + 5, 0), at(base + 6, 1)});
    };
    x(kRootCurveBase, pose.m_RootX);
    // Only the root's scale is set here; the goals keep whatever scale the caller's pose already
    // had.
    pose.m_RootX.s = {1, 1, 1, 1};
    // A goal takes seven consecutive entries, three for translation and four for rotation, so goal
    // 2 starts 14 entries after the base.
    for (int32_t g = 0; g < kGoalCount; ++g)
        x(kGoalCurveBase + 7 * g, pose.m_GoalArray[g].m_X);
    for (int32_t i = 0; i < kBodyMuscleCount; ++i)
        pose.m_DoFArray[i] = at(kCurveFirstMuscle + i, 0);
    for (int32_t i = 0; i < kHandMuscleCount; ++i)
    {
        pose.m_LeftHandPose.m_DoFArray[i] = at(kCurveFirstLeftFinger + i, 0);
        pose.m_RightHandPose.m_DoFArray[i] = at(kCurveFirstRightFinger + i, 0);
    }
}

// Each element is read before its slot is written, so d may be the same pose as a or b.
template <class Function>
void ForEachMuscle(HumanPose& d, const HumanPose& a, const HumanPose& b, Function function)
{
    for (int i = 0; i < kBodyMuscleCount; ++i)
        d.m_DoFArray[i] = function(a.m_DoFArray[i], b.m_DoFArray[i]);
    for (int i = 0; i < kHandMuscleCount; ++i)
    {
        d.m_LeftHandPose.m_DoFArray[i] = function(a.m_LeftHandPose.m_DoFArray[i], b.m_LeftHandPose.m_DoFArray[i]);
        d.m_RightHandPose.m_DoFArray[i] = function(a.m_RightHandPose.m_DoFArray[i], b.m_RightHandPose.m_DoFArray[i]);
    }
}

// Reflects a point or a linear velocity across the x = 0 plane.
float4 MirrorT(const float4& t)
{
    return {-t.x, t.y, t.z, t.w};
}

// The body height replaced by the lowest of itself and its two feet.
void HeightFromFeet(xform& body, const xform& leftFoot, const xform& rightFoot)
{
    // The feet are given in the body's space, so both world heights must be taken before body.t.y
    // changes. With the body at 1.0 and the feet at 0.1 and 0.05, the height becomes 0.05.
    float left = MulX(body, leftFoot).t.y, right = MulX(body, rightFoot).t.y;
    body.t.y = std::min(body.t.y, std::min(left, right));
}

// The references of a clip without motion curves: its start, stop and any
// other, with the height rule and the bake settings applied.
struct RootReferences
{
    xform start, stop;
};

// Applies the height rule only. The callers pass the result on to AdjustRootReferences for the
// remaining settings.
RootReferences AdjustedStartStop(const ClipMuscleConstant& constant)
{
    RootReferences r;
    r.start = constant.m_StartX;
    r.start.s = {1, 1, 1, 1};
    // The delta root is inv(stop) * start, so start * inv(delta) gives stop. This has to use the
    // start as stored, before the height rule moves it.
    r.stop = MulX(r.start, InverseX(constant.m_DeltaPose.m_RootX));
    if (constant.m_HeightFromFeet)
    {
        HeightFromFeet(r.start, constant.m_LeftFootStartX, constant.m_RightFootStartX);
        HeightFromFeet(r.stop, constant.m_LeftFootStartX, constant.m_RightFootStartX);
    }
    return r;
}
}  // namespace

// Keeps the turn about x and reverses those about y and z, as a reflection across x = 0 does: 30
// degrees about y becomes -30.
float4 MirrorRotation(const float4& q)
{
    return {q.x, -q.y, -q.z, q.w};
}

void HumanPoseFromClipValues(const ClipMuscleConstant& constant, const float* values, HumanPose& pose)
{
    PoseFromCurves(constant, pose, [values](int32_t index) { return values[index]; });
}

void HumanPoseFromDeltaValues(const ClipMuscleConstant& constant, bool stop, HumanPose& pose)
{
    PoseFromCurves(constant, pose,
                   [&](int32_t index)
                   {
                       const ValueDelta& delta = constant.m_ValueArrayDelta[(uint32_t)index];
                       return stop ? delta.m_Stop : delta.m_Start;
                   });
}

void HumanPoseAdd(HumanPose& destination, const HumanPose& a, const HumanPose& b)
{
    // Composes y in x's frame, so the operand order matters. The result is built in r first
    // because d may refer to x or y.
    auto add = [](xform& d, const xform& x, const xform& y)
    {
        xform r;
        r.t = Add(x.t, Rotate(x.q, Mul(y.t, x.s)));
        r.q = NormalizeQuat(QuatMul(x.q, y.q));
        r.s = Mul(x.s, y.s);
        d = r;
    };
    add(destination.m_RootX, a.m_RootX, b.m_RootX);
    for (int g = 0; g < kGoalCount; ++g)
        add(destination.m_GoalArray[g].m_X, a.m_GoalArray[g].m_X, b.m_GoalArray[g].m_X);
    ForEachMuscle(destination, a, b, [](float x, float y) { return x + y; });
}

// The transforms give a as seen from b, inv(b) * a, so with unit scales HumanPoseAdd(d, b,
// difference) leads back to a.
void HumanPoseSub(HumanPose& destination, const HumanPose& a, const HumanPose& b)
{
    destination.m_RootX = DeltaX(b.m_RootX, a.m_RootX);
    for (int g = 0; g < kGoalCount; ++g)
        destination.m_GoalArray[g].m_X = DeltaX(b.m_GoalArray[g].m_X, a.m_GoalArray[g].m_X);
    ForEachMuscle(destination, a, b, [](float x, float y) { return x - y; });
}

void HumanPoseWeight(HumanPose& destination, const HumanPose& pose, float weight)
{
    auto scale = [weight](xform& d, const xform& x)
    {
        d.t = Scale(x.t, weight);
        d.t.w = 0;
        // Scaling x, y and z but not w multiplies the tangent of the half angle by the weight. A
        // 90 degree turn at weight 0.5 becomes about 53 degrees, not 45; weight 0 gives the
        // identity and weight 1 the full turn.
        d.q = NormalizeQuat({x.q.x * weight, x.q.y * weight, x.q.z * weight, x.q.w});
        d.s = {1, 1, 1, 1};
    };
    scale(destination.m_RootX, pose.m_RootX);
    for (int g = 0; g < kGoalCount; ++g)
        scale(destination.m_GoalArray[g].m_X, pose.m_GoalArray[g].m_X);
    ForEachMuscle(destination, pose, pose, [weight](float x, float) { return x * weight; });
}

void HumanPoseMirror(HumanPose& pose)
{
    // The first 18 muscles have no left and right twin, so they stay in place and those with -1
    // change direction.
    static const float kSigns[18] = {1, -1, -1, 1, -1, -1, 1, -1, -1, 1, -1, -1, 1, -1, 1, -1, 1, -1};
    for (int i = 0; i < 18; ++i)
        pose.m_DoFArray[i] *= kSigns[i];
    // The paired muscles follow in side blocks: 18-25 with 26-33, then 34-42 with 43-51. They
    // trade places without a sign change.
    for (int i = 0; i < 8; ++i)
        std::swap(pose.m_DoFArray[18 + i], pose.m_DoFArray[26 + i]);
    for (int i = 0; i < 9; ++i)
        std::swap(pose.m_DoFArray[34 + i], pose.m_DoFArray[43 + i]);
    for (int i = 0; i < kHandMuscleCount; ++i)
        std::swap(pose.m_LeftHandPose.m_DoFArray[i], pose.m_RightHandPose.m_DoFArray[i]);
    std::swap(pose.m_GoalArray[0].m_X, pose.m_GoalArray[1].m_X);
    std::swap(pose.m_GoalArray[2].m_X, pose.m_GoalArray[3].m_X);
    for (int g = 0; g < kGoalCount; ++g)
    {
        xform& x = pose.m_GoalArray[g].m_X;
        x.t = MirrorT(x.t);
        // Goals 0 and 1 are the feet, the others the hands; each kind needs its own half turn
        // after the reflection.
        x.q = QuatMul(MirrorRotation(x.q), g < 2 ? kFootTurn : kHandTurn);
    }
    pose.m_RootX.t = MirrorT(pose.m_RootX.t);
    pose.m_RootX.q = MirrorRotation(pose.m_RootX.q);
}

void EvaluateHumanClip(const ClipMuscleConstant& constant, const ClipInput& input, const float* values,
                       MotionOutput& motion, HumanPose& pose, ClipMemory& memory)
{
    float cycleOffset = constant.m_CycleOffset + input.cycleOffset;
    bool loop = constant.m_LoopTime;
    ClipTime previousTime = LeafClipTime(constant, input, input.previousTime);
    ClipTime currentTime = LeafClipTime(constant, input, input.time);
    float t = currentTime.normalized;
    // Two mirror requests cancel out, so a mirrored clip played mirrored comes out as authored.
    bool mirror = constant.m_Mirror != input.mirror;

    HumanPoseFromClipValues(constant, values, pose);
    // Kept as a copy because pose.m_RootX is later overwritten with the body relative to the
    // motion frame.
    const xform root = pose.m_RootX;

    bool motionCurves = HasMotionCurves(constant);
    xform start, stop, previous, current;
    if (motionCurves)
    {
        start = GetMotionStartX(constant);
        stop = GetMotionStopX(constant);
        previous = motion.m_PrevMotionX;
        current = GetMotionX(constant, memory, currentTime.seconds);
        motion.m_PivotXZWeight = 0;
    }
    else
    {
        RootReferences references = AdjustedStartStop(constant);
        start = references.start;
        stop = references.stop;
        previous = motion.m_PrevRootX;
        current = root;
        // This reads the previous feet while they are still in body space; further down they are
        // rewritten relative to the previous frame. It also has to precede AdjustRootReferences,
        // which works on the lowered heights.
        if (constant.m_HeightFromFeet)
        {
            HeightFromFeet(previous, motion.m_PrevLeftFootX, motion.m_PrevRightFootX);
            HeightFromFeet(current, pose.m_GoalArray[0].m_X, pose.m_GoalArray[1].m_X);
        }
        xform* others[] = {&stop, &previous, &current};
        AdjustRootReferences(constant, start, others, 3);
        motion.m_PivotXZWeight = constant.m_LoopBlendPositionXZ ? 0.0f : 1.0f;
    }
    const xform& frame = current;
    const xform& previousFrame = previous;

    // Loop blend: the muscles and the goals' rotations take the weighted
    // start-to-stop difference; goal translations stay as read. For the body
    // we keep the pose relative to the motion frame, inv(M).R, and turn it by
    // the tilt left in the weighted delta root once its vertical turn is
    // taken out (the motion frame already carries turns): an untilted delta
    // root then changes nothing, and a tilted one tilts the body by its
    // weighted amount without moving it.
    float4 loopTilt{0, 0, 0, 1};
    if (loop && constant.m_LoopBlend)
    {
        HumanPose weighted;
        // The weight is the normalized time, so the correction is zero at the clip's start and
        // grows to the full delta at its end.
        HumanPoseWeight(weighted, constant.m_DeltaPose, t);
        for (int i = 0; i < kBodyMuscleCount; ++i)
            pose.m_DoFArray[i] += weighted.m_DoFArray[i];
        for (int i = 0; i < kHandMuscleCount; ++i)
        {
            pose.m_LeftHandPose.m_DoFArray[i] += weighted.m_LeftHandPose.m_DoFArray[i];
            pose.m_RightHandPose.m_DoFArray[i] += weighted.m_RightHandPose.m_DoFArray[i];
        }
        for (int g = 0; g < kGoalCount; ++g)
        {
            float4& q = pose.m_GoalArray[g].m_X.q;
            q = NormalizeQuat(QuatMul(q, weighted.m_GoalArray[g].m_X.q));
        }
        const float4& turned = weighted.m_RootX.q;
        loopTilt = NormalizeQuat(QuatMul(QuatConj(VerticalTurn(turned)), turned));
    }

    pose.m_RootX = DeltaX(frame, root);
    pose.m_RootX.q = NormalizeQuat(QuatMul(pose.m_RootX.q, loopTilt));
    pose.m_RootX.s = {1, 1, 1, 1};
    // Takes the goals from body space to the motion frame, through the body that already carries
    // the loop tilt. The product would also combine the scales, so the goal's own scale is put
    // back.
    for (HumanGoal& goal : pose.m_GoalArray)
    {
        float4 scale = goal.m_X.s;
        goal.m_X = MulX(pose.m_RootX, goal.m_X);
        goal.m_X.s = scale;
    }

    xform previousFrameInverse = InverseX(previousFrame);
    // The previous feet go the same way, from the previous body into the previous motion frame.
    // Running this twice on one motion record would transform them twice.
    motion.m_PrevLeftFootX = MulX(MulX(previousFrameInverse, motion.m_PrevRootX), motion.m_PrevLeftFootX);
    motion.m_PrevRightFootX = MulX(MulX(previousFrameInverse, motion.m_PrevRootX), motion.m_PrevRightFootX);

    motion.m_MotionX = frame;
    xform delta = LeafDeltaX(constant, input, previousTime, currentTime, previousFrame, frame, start, stop);
    RestrictDeltaX(constant, delta, !motionCurves && HasRootCurves(constant));
    motion.m_DeltaTime = LeafDeltaTime(constant, input);
    SetVelocities(motion, delta);

    // Match target, in the clip's space first.
    int32_t index = input.targetIndex;
    // Target 0 is the motion frame, 1 the body, and from 2 on a goal: index 3 means goal 1. When
    // mirrored, the opposite side is read, here goal 0, because the mirroring at the end turns it
    // into the requested side.
    int32_t goal = index >= 2 ? index - 2 : 0;
    if (mirror && index >= 2)
        goal ^= 1;
    xform target;
    if (input.targetTime == 1.0f)
    {
        target = stop;
        if (index >= 2)
            target = MulX(stop, GetGoalX(constant, memory, goal, constant.m_StopTime));
    }
    else
    {
        ClipTime targetTime = LeafClipTime(constant, input, input.targetTime);
        if (index == 0)
        {
            if (motionCurves)
                target = GetMotionX(constant, memory, targetTime.seconds);
            else
            {
                // The target frame follows the same height rule as every
                // other reference: the lowest of the body and its two feet.
                RootReferences references = AdjustedStartStop(constant);
                target = GetRootX(constant, memory, targetTime.seconds);
                if (constant.m_HeightFromFeet)
                    HeightFromFeet(target, GetGoalX(constant, memory, 0, targetTime.seconds),
                                   GetGoalX(constant, memory, 1, targetTime.seconds));
                xform* others[] = {&target};
                AdjustRootReferences(constant, references.start, others, 1);
            }
        }
        else if (index == 1)
            target = GetRootX(constant, memory, targetTime.seconds);
        else
            target = MulX(GetRootX(constant, memory, targetTime.seconds),
                          GetGoalX(constant, memory, goal, targetTime.seconds));
    }
    if (loop && constant.m_LoopBlend)
    {
        float whole = std::trunc(input.targetTime + cycleOffset);
        // The range test also rejects NaN, keeping the integer conversion defined. Target time
        // 2.25 with offset 0.5 gives 2 whole cycles; if the clip is in cycle 1, one start-to-stop
        // delta is appended.
        int32_t cycles = (whole > -1e9f && whole < 1e9f ? (int32_t)whole : 0) - currentTime.cycles;
        target = MulX(target, RepeatXform(DeltaX(start, stop), cycles));
    }
    motion.m_TargetX = MulX(InverseX(frame), target);

    if (mirror)
    {
        HumanPoseMirror(pose);
        // The sides swap along with the pose's goals, so the previous and current foot of one side
        // still belong together.
        std::swap(motion.m_PrevLeftFootX, motion.m_PrevRightFootX);
        for (xform* foot : {&motion.m_PrevLeftFootX, &motion.m_PrevRightFootX})
        {
            foot->t = MirrorT(foot->t);
            foot->q = QuatMul(MirrorRotation(foot->q), kFootTurn);
        }
        xform& x = motion.m_TargetX;
        x.t = MirrorT(x.t);
        if (index == 2 || index == 3)
            x.q = QuatMul(MirrorRotation(x.q), kFootTurn);
        else if (index >= 4)
            x.q = QuatMul(MirrorRotation(x.q), kHandTurn);
        else
            x.q = MirrorRotation(x.q);
        motion.m_Velocity = MirrorT(motion.m_Velocity);
        // Angular velocity mirrors like a rotation axis, keeping x and negating y and z, the
        // opposite of the linear velocity above.
        motion.m_AngularVelocity = {motion.m_AngularVelocity.x, -motion.m_AngularVelocity.y,
                                    -motion.m_AngularVelocity.z, 0};
    }
}
}  // namespace Kinemot
