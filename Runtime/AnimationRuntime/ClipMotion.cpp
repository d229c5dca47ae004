/*
 * Turns a leaf clip's normalized times into clip seconds and derives the root motion between two
 * evaluations. ComputeGenericMotion drives the path: it takes both clip times, reads four
 * reference xforms (start, stop, previous, current), forms their delta across any loop wraps,
 * restricts it and divides by the elapsed time. Start and stop come from stored values, while
 * previous and current are sampled through ClipMemory, whose streamed cache is cheapest to read
 * forward in time. The code indexes without checks, so a constant must first satisfy
 * ValidateClipMuscleConstant.
 */
#include "Runtime/AnimationRuntime/ClipMotion.h"

#include <cmath>

#include "Runtime/AnimationRuntime/Float4Math.h"

namespace Kinemot
{
namespace
{
float CurveAt(const ClipMuscleConstant& constant, ClipMemory& memory, int32_t entry, float clipTime, float unbound)
{
    int32_t index = constant.m_IndexArray[entry];
    return index == -1 ? unbound : EvaluateClipAtIndex(*constant.m_Clip, clipTime, memory, index);
}

// Seven consecutive entries hold translation x, y, z and then quaternion x, y, z, w. Only w
// defaults to 1, so a wholly unbound group gives the identity.
xform SampledX(const ClipMuscleConstant& constant, ClipMemory& memory, int32_t base, float clipTime)
{
    xform x;
    x.t = {CurveAt(constant, memory, base + 0, clipTime, 0), CurveAt(constant, memory, base + 1, clipTime, 0),
           CurveAt(constant, memory, base + 2, clipTime, 0), 0};
    // The four components are interpolated independently, so the sampled quaternion need not have
    // unit length.
    x.q = math::NormalizeQuat(
        {CurveAt(constant, memory, base + 3, clipTime, 0), CurveAt(constant, memory, base + 4, clipTime, 0),
         CurveAt(constant, memory, base + 5, clipTime, 0), CurveAt(constant, memory, base + 6, clipTime, 1)});
    return x;
}

// One bound entry of the seven is enough; the rest then take their identity defaults.
bool AnyBound(const ClipMuscleConstant& constant, int32_t base)
{
    for (int32_t i = 0; i < 7; ++i)
        if (constant.m_IndexArray[base + i] != -1)
            return true;
    return false;
}

// The rotation about the vertical axis by degrees.
float4 TurnY(float degrees)
{
    // A quaternion takes half the angle, and 0.017453292 converts degrees to radians: 90 degrees
    // gives about (0, 0.707, 0, 0.707).
    float half = degrees * 0.5f * 0.017453292f;
    return {0, std::sin(half), 0, std::cos(half)};
}

// 2 asin(x) for 0 <= x <= 1 from the polynomial the runtime has always used.
float TwiceArcSine(float x)
{
    // Rounding can push a unit quaternion's vector length just past 1, which would make the square
    // root below NaN.
    if (x > 1.0f)
        x = 1.0f;
    return 2.0f * (1.57046f - std::sqrt(1.0f - x) * (1.57046f - 0.202755f * x + 0.0472596f * x * x));
}
}  // namespace

// A looping clip plays the fraction of the shifted time: 2.25 with offset 0.5 is 2.75, so 2 cycles
// and 0.75, which in a clip from 1 s to 3 s is 2.5 s, or 1.5 s reversed. Without looping,
// normalizedTime itself is clamped to 0..1 and the offset reaches only the cycle count. NaN plays
// as 0 before any reversal.
ClipTime ComputeClipTime(bool loop, bool reverse, float normalizedTime, float startTime, float stopTime,
                         float cycleOffset)
{
    ClipTime result;
    float shifted = normalizedTime + cycleOffset;
    float whole = std::trunc(shifted);
    float fraction = shifted - whole;
    // A time beyond the integer range still wraps; only the count saturates.
    if (whole > 2.0e9f)
        result.cycles = 2000000000;
    else if (whole < -2.0e9f)
        result.cycles = -2000000000;
    else if (whole == whole)
        result.cycles = (int32_t)whole;
    float t;
    if (loop)
        t = fraction == fraction ? fraction : 0.0f;
    else
        t = normalizedTime < 0
                ? 0.0f
                : (normalizedTime > 1 ? 1.0f : (normalizedTime == normalizedTime ? normalizedTime : 0.0f));
    if (reverse)
        t = 1.0f - t;
    result.normalized = t;
    result.seconds = startTime + (stopTime - startTime) * t;
    return result;
}

ClipTime LeafClipTime(const ClipMuscleConstant& constant, const ClipInput& input, float normalizedTime)
{
    return ComputeClipTime(constant.m_LoopTime, input.timeScale < 0, normalizedTime, constant.m_StartTime,
                           constant.m_StopTime, constant.m_CycleOffset + input.cycleOffset);
}

xform LeafDeltaX(const ClipMuscleConstant& constant, const ClipInput& input, const ClipTime& previousTime,
                 const ClipTime& currentTime, const xform& previous, const xform& current, const xform& start,
                 const xform& stop)
{
    if (constant.m_LoopTime)
    {
        int32_t wraps = currentTime.cycles - previousTime.cycles;
        // Forward play with a positive wrap leaves through stop and re-enters at start. Reversed
        // play with a positive wrap runs down to start and re-enters at stop, so the two change
        // places; a negative wrap turns either case round.
        bool swap = (wraps < 0) != (input.timeScale < 0);
        return LoopDeltaX(current, previous, swap ? stop : start, swap ? start : stop, wraps < 0 ? -wraps : wraps);
    }
    if (input.previousTime != input.time)
        return DeltaX(previous, current);
    return xform();
}

bool HasMotionCurves(const ClipMuscleConstant& constant)
{
    return AnyBound(constant, kMotionCurveBase);
}

bool HasRootCurves(const ClipMuscleConstant& constant)
{
    return AnyBound(constant, kRootCurveBase);
}

xform GetMotionX(const ClipMuscleConstant& constant, ClipMemory& memory, float clipTime)
{
    return SampledX(constant, memory, kMotionCurveBase, clipTime);
}

xform GetRootX(const ClipMuscleConstant& constant, ClipMemory& memory, float clipTime)
{
    return SampledX(constant, memory, kRootCurveBase, clipTime);
}

xform GetGoalX(const ClipMuscleConstant& constant, ClipMemory& memory, int32_t goal, float clipTime)
{
    // Goal 0 reads entries 14 to 20, goal 1 entries 21 to 27.
    return SampledX(constant, memory, kGoalCurveBase + 7 * goal, clipTime);
}

// Uses the stored pairs instead of sampling, so it needs no ClipMemory and does not move the
// stream's read position.
xform DeltaValuesX(const ClipMuscleConstant& constant, int32_t base, bool stop)
{
    float v[7];
    for (int32_t i = 0; i < 7; ++i)
    {
        int32_t index = constant.m_IndexArray[base + i];
        if (index == -1)
            v[i] = i == 6 ? 1.0f : 0.0f;
        else
        {
            const ValueDelta& delta = constant.m_ValueArrayDelta[(uint32_t)index];
            v[i] = stop ? delta.m_Stop : delta.m_Start;
        }
    }
    xform x;
    x.t = {v[0], v[1], v[2], 0};
    x.q = math::NormalizeQuat({v[3], v[4], v[5], v[6]});
    return x;
}

xform GetMotionStartX(const ClipMuscleConstant& constant)
{
    return DeltaValuesX(constant, kMotionCurveBase, false);
}
xform GetMotionStopX(const ClipMuscleConstant& constant)
{
    return DeltaValuesX(constant, kMotionCurveBase, true);
}
xform GetRootStartX(const ClipMuscleConstant& constant)
{
    return DeltaValuesX(constant, kRootCurveBase, false);
}
xform GetRootStopX(const ClipMuscleConstant& constant)
{
    return DeltaValuesX(constant, kRootCurveBase, true);
}

// Applies b within a's frame, so the order of the arguments matters.
xform MulX(const xform& a, const xform& b)
{
    xform r;
    r.t = math::Add(a.t, math::Rotate(a.q, b.t));
    r.t.w = 0;
    r.q = math::QuatMul(a.q, b.q);
    return r;
}

xform InverseX(const xform& a)
{
    xform r;
    // The conjugate is the inverse only for a unit quaternion.
    r.q = math::QuatConj(a.q);
    r.t = math::Rotate(r.q, float4{-a.t.x, -a.t.y, -a.t.z, 0});
    return r;
}

// The translation comes out in the axes of from, not in world axes.
xform DeltaX(const xform& from, const xform& to)
{
    return MulX(InverseX(from), to);
}

float4 VerticalTurn(const float4& q)
{
    return math::NormalizeQuat({0, q.y, 0, q.w});
}

xform RepeatXform(const xform& x, int32_t count)
{
    xform r;
    for (int32_t i = 0; i < count; ++i)
        r = MulX(r, x);
    return r;
}

xform LoopDeltaX(const xform& current, const xform& previous, const xform& start, const xform& stop, int32_t wraps)
{
    if (wraps == 0)
        return DeltaX(previous, current);
    xform head = DeltaX(previous, stop);
    xform tail = DeltaX(start, current);
    if (wraps == 1)
        return MulX(head, tail);
    // Three wraps are the rest of the first cycle, two whole cycles and the part of the last one.
    // Rotations do not commute, so the factors must stay in playing order.
    return MulX(MulX(head, RepeatXform(DeltaX(start, stop), wraps - 1)), tail);
}

void AdjustRootReferences(const ClipMuscleConstant& constant, xform& start, xform* const* others, int count)
{
    // The offset and startTurn are taken from start before adjust changes it. With a level of 0.1,
    // a start height of 1.0 and m_KeepOriginalPositionY set, the offset is -0.9 and start ends at
    // 0.1.
    float4 offset{0, constant.m_Level, 0, 0};
    if (constant.m_KeepOriginalPositionY)
        offset.y -= start.t.y;
    if (constant.m_KeepOriginalPositionXZ)
    {
        offset.x = -start.t.x;
        offset.z = -start.t.z;
    }
    float4 startTurn = VerticalTurn(start.q);
    float4 orientationOffset = TurnY(constant.m_OrientationOffsetY);
    auto adjust = [&](xform& x)
    {
        x.q = VerticalTurn(x.q);
        x.t = math::Add(x.t, offset);
        // Removes start's own turn from every reference, so start itself is left with just the
        // orientation offset.
        if (constant.m_KeepOriginalOrientation)
            x.q = math::QuatMul(math::QuatConj(startTurn), x.q);
        x.q = math::NormalizeQuat(math::QuatMul(x.q, orientationOffset));
    };
    // Must precede the loop, which copies parts of the adjusted start into the others.
    adjust(start);
    for (int i = 0; i < count; ++i)
    {
        xform& x = *others[i];
        adjust(x);
        if (constant.m_LoopBlendOrientation)
            x.q = start.q;
        if (constant.m_LoopBlendPositionY)
            x.t.y = start.t.y;
        if (constant.m_LoopBlendPositionXZ)
        {
            x.t.x = start.t.x;
            x.t.z = start.t.z;
        }
    }
}

void RestrictDeltaX(const ClipMuscleConstant& constant, xform& delta, bool rootCurves)
{
    float4& q = delta.q;
    float w = q.w == 0.0f ? 1e-6f : q.w;
    q = {q.x / w, q.y / w, q.z / w, 1.0f};
    if (rootCurves)
    {
        q.x = 0;
        q.z = 0;
        if (constant.m_LoopBlendOrientation)
            q.y = 0;
        if (constant.m_LoopBlendPositionY)
            delta.t.y = 0;
        if (constant.m_LoopBlendPositionXZ)
        {
            delta.t.x = 0;
            delta.t.z = 0;
        }
    }
    q = math::NormalizeQuat(q);
}

// Moving from 0.25 to 0.5 in a 2 s clip at time scale 2 takes 0.25 s.
float LeafDeltaTime(const ClipMuscleConstant& constant, const ClipInput& input)
{
    if (input.timeScale == 0.0f)
        return 0.0f;
    return (input.time - input.previousTime) * (constant.m_StopTime - constant.m_StartTime) /
           std::fabs(input.timeScale);
}

void ComputeGenericMotion(const ClipMuscleConstant& constant, const ClipInput& input, MotionOutput& output,
                          ClipMemory& memory)
{
    // Cleared first, so a clip with neither motion nor root curves reports no movement.
    output.m_Velocity = {0, 0, 0, 0};
    output.m_AngularVelocity = {0, 0, 0, 0};
    output.m_MotionX = xform();
    bool motionCurves = HasMotionCurves(constant);
    bool rootCurves = HasRootCurves(constant);
    if (!motionCurves && !rootCurves)
        return;

    ClipTime previousTime = LeafClipTime(constant, input, input.previousTime);
    ClipTime currentTime = LeafClipTime(constant, input, input.time);

    xform start, stop, previous, current;
    // Motion curves win when both sets are bound, and they are used without the root adjustments.
    if (motionCurves)
    {
        start = GetMotionStartX(constant);
        stop = GetMotionStopX(constant);
        // Previous is sampled before current so that forward play only advances the streamed
        // cache; a step back replays the stream from its beginning.
        previous = GetMotionX(constant, memory, previousTime.seconds);
        current = GetMotionX(constant, memory, currentTime.seconds);
    }
    else
    {
        start = GetRootStartX(constant);
        stop = GetRootStopX(constant);
        previous = GetRootX(constant, memory, previousTime.seconds);
        current = GetRootX(constant, memory, currentTime.seconds);
        xform* others[] = {&stop, &previous, &current};
        AdjustRootReferences(constant, start, others, 3);
    }
    output.m_MotionX = current;
    output.m_MotionStartX = start;
    output.m_MotionStopX = stop;

    xform delta = LeafDeltaX(constant, input, previousTime, currentTime, previous, current, start, stop);
    // rootCurves tells whether root curves are bound, not which set gave the delta, so a clip with
    // both is restricted too.
    RestrictDeltaX(constant, delta, rootCurves);

    // Must be set before SetVelocities, which divides by it.
    output.m_DeltaTime = LeafDeltaTime(constant, input);
    SetVelocities(output, delta);
}

void ComputeHumanPrevReferences(const ClipMuscleConstant& constant, const ClipInput& input, MotionOutput& output,
                                ClipMemory& memory)
{
    // All four references share one time, so a single seek of the streamed curves serves them.
    // They are stored as sampled, without AdjustRootReferences.
    ClipTime previousTime = LeafClipTime(constant, input, input.previousTime);
    output.m_PrevMotionX = GetMotionX(constant, memory, previousTime.seconds);
    output.m_PrevRootX = GetRootX(constant, memory, previousTime.seconds);
    output.m_PrevLeftFootX = GetGoalX(constant, memory, 0, previousTime.seconds);
    output.m_PrevRightFootX = GetGoalX(constant, memory, 1, previousTime.seconds);
}

void SetVelocities(MotionOutput& output, const xform& delta)
{
    if (output.m_DeltaTime == 0.0f)
        output.m_Velocity = {0, 0, 0, 0};
    else
    {
        float inverse = 1.0f / output.m_DeltaTime;
        output.m_Velocity = {delta.t.x * inverse, delta.t.y * inverse, delta.t.z * inverse, 0};
    }
    SetAngularVelocity(output, delta.q);
}

void SetAngularVelocity(MotionOutput& output, const float4& rotation)
{
    float4 q = math::NormalizeQuat(rotation);
    float4 v{q.x, q.y, q.z, 0};
    float length = std::sqrt(math::Dot(v, v));
    // Either zero would be a divisor below; no rotation or no elapsed time means no angular
    // velocity.
    if (length == 0.0f || output.m_DeltaTime == 0.0f)
    {
        output.m_AngularVelocity = {0, 0, 0, 0};
        return;
    }
    // The vector part is the axis times the sine of half the angle, so this scales it to radians
    // per second. A 90 degree turn about y in 0.5 s has length 0.707 and gives about 3.14. The
    // sign of w is ignored, which is why RestrictDeltaX makes it positive first.
    float factor = TwiceArcSine(length) / (length * output.m_DeltaTime);
    output.m_AngularVelocity = {v.x * factor, v.y * factor, v.z * factor, 0};
}
}  // namespace Kinemot
