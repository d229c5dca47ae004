#pragma once

// Clip time and the root motion of one leaf clip: normalized state time to
// clip seconds, the reference transforms read from a clip's motion, root and
// goal curves, and the motion a clip gives a generic avatar between two
// evaluations. Products of the xforms here ignore scale (it is always 1).

#include "Runtime/AnimationRuntime/ClipSampling.h"
#include "Runtime/AnimationRuntime/RuntimeMemory.h"

namespace Kinemot
{
struct ClipInput
{
    float time = 0;
    float previousTime = 0;
    int32_t targetIndex = 0;
    float targetTime = 1;
    float timeScale = 1;
    bool mirror = false;
    float cycleOffset = 0;
};

struct ClipTime
{
    float seconds = 0;
    // The normalized time actually played, after wrapping or clamping and
    // reversing.
    float normalized = 0;
    int32_t cycles = 0;
};

ClipTime ComputeClipTime(bool loop, bool reverse, float normalizedTime, float startTime, float stopTime,
                         float cycleOffset);
// ComputeClipTime with the clip's loop, the leaf's direction and both cycle
// offsets.
ClipTime LeafClipTime(const ClipMuscleConstant& constant, const ClipInput& input, float normalizedTime);

enum
{
    kMotionCurveBase = 0,
    kRootCurveBase = 7,
    kGoalCurveBase = 14,
};

bool HasMotionCurves(const ClipMuscleConstant& constant);
bool HasRootCurves(const ClipMuscleConstant& constant);
xform GetMotionX(const ClipMuscleConstant& constant, ClipMemory& memory, float clipTime);
xform GetRootX(const ClipMuscleConstant& constant, ClipMemory& memory, float clipTime);
xform GetGoalX(const ClipMuscleConstant& constant, ClipMemory& memory, int32_t goal, float clipTime);
xform GetMotionStartX(const ClipMuscleConstant& constant);
xform GetMotionStopX(const ClipMuscleConstant& constant);
xform GetRootStartX(const ClipMuscleConstant& constant);
xform GetRootStopX(const ClipMuscleConstant& constant);
// The xform read from the seven curves of curve-name entries base .. base+6
// at their start (stop clear) or stop values.
xform DeltaValuesX(const ClipMuscleConstant& constant, int32_t base, bool stop);

// Scale-free products: a.b, inv(a) and the delta inv(a).b.
xform MulX(const xform& a, const xform& b);
xform InverseX(const xform& a);
xform DeltaX(const xform& from, const xform& to);
float4 VerticalTurn(const float4& q);

xform LoopDeltaX(const xform& current, const xform& previous, const xform& start, const xform& stop, int32_t wraps);
xform RepeatXform(const xform& x, int32_t count);
// The delta from the previous to the current reference of one leaf: loop
// wraps pass through the stop and start (swapped when the wraps run against
// the playing direction); equal times give the identity.
xform LeafDeltaX(const ClipMuscleConstant& constant, const ClipInput& input, const ClipTime& previousTime,
                 const ClipTime& currentTime, const xform& previous, const xform& current, const xform& start,
                 const xform& stop);

// Root curves only: the adjustments the clip's bake and offset settings
// make to its start reference and to every other reference (turn about the
// vertical only, level and kept-original offsets, orientation offset, loop
// blend replacements). start is adjusted in place; others follow it.
void AdjustRootReferences(const ClipMuscleConstant& constant, xform& start, xform* const* others, int count);
// The delta's rotation brought to w >= 0 and, for a clip with root curves,
// reduced to what its loop-blend settings let through.
void RestrictDeltaX(const ClipMuscleConstant& constant, xform& delta, bool rootCurves);

void ComputeGenericMotion(const ClipMuscleConstant& constant, const ClipInput& input, MotionOutput& output,
                          ClipMemory& memory);
void ComputeHumanPrevReferences(const ClipMuscleConstant& constant, const ClipInput& input, MotionOutput& output,
                                ClipMemory& memory);

void SetVelocities(MotionOutput& output, const xform& delta);
void SetAngularVelocity(MotionOutput& output, const float4& rotation);
// (time - previousTime) x duration / |timeScale|, 0 for a time scale of 0.
float LeafDeltaTime(const ClipMuscleConstant& constant, const ClipInput& input);
}  // namespace Kinemot
