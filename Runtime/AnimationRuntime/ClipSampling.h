#pragma once

// Sampling of a clip's float curves: streamed curves (cubic keys read from a
// key stream as time moves forward), dense curves (frames at a fixed rate,
// interpolated linearly) and constant curves. Curves are numbered streamed
// first, then dense, then constant. The sampler trusts the clip's tables,
// so every clip that comes from outside passes ValidateClip first; a clip
// that fails is not played at all.

#include "Runtime/AnimationRuntime/ClipConstant.h"
#include "Runtime/AnimationRuntime/ControllerWorkspace.h"

namespace Kinemot
{
// Null when the clip's tables are sound, else what is wrong: every streamed
// frame lies inside the data with at least one key and curve indexes below
// the streamed count, the stream holds at least one frame when it has
// curves; dense samples number frames x curves with at least one frame;
// counts add up to a sane total.
const char* ValidateClip(const Clip& clip);
// The clip's own checks plus its muscle data: curve-name indexes are -1 or
// below the curve count, and one start/stop record exists per curve.
const char* ValidateClipMuscleConstant(const ClipMuscleConstant& constant);

// A fresh memory for one clip: its streamed cache cleared, no frame read.
// sampledCurves is the number of curves the animator samples (the constant
// count is what is left of it after streamed and dense curves, never more
// than the clip holds).
ClipMemory* BuildClipMemory(const Clip& clip, uint32_t sampledCurves, memory::Allocator& allocator);
void ReleaseClipMemory(ClipMemory* memory, memory::Allocator& allocator);
// Back to the state of a fresh memory.
void ResetClipMemory(ClipMemory& memory);

void StreamedClipSeek(const Clip& clip, ClipMemory& memory, float time);
// Writes every streamed and dense curve and the memory's constant count of
// constant curves, in curve order.
void EvaluateClip(const Clip& clip, float time, ClipMemory& memory, float* output);
// One curve by its index; the index comes from the clip's own tables.
float EvaluateClipAtIndex(const Clip& clip, float time, ClipMemory& memory, int32_t index);
}  // namespace Kinemot
