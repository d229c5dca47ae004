#pragma once

// The layer pass: after the state machines have decided, every layer's
// current, next and interrupted motions are blended into the layer's result,
// kept as the layer's blending state, and blended into the animator's output
// values, root motion and human poses by the layer's weight, blending mode
// and masks. Runs in the animator's job; allocates nothing.

#include "Runtime/AnimationRuntime/StateEvaluation.h"

namespace Kinemot
{
void EvaluateLayers(const EvaluationConstant& constant, const AvatarInput& input, AvatarOutput& output,
                    AvatarMemory& memory, AvatarWorkspace& workspace, AnimationSetMemory& setMemory);

// One layer; output is the animator's output for layer 0 and null for the
// others. direct is set when layer 0 played one motion at full weight
// straight into the output values.
uint32_t EvaluateLayer(const EvaluationConstant& constant, const AvatarInput& input, uint32_t layerIndex,
                       AvatarMemory& memory, AvatarWorkspace& workspace, AvatarOutput* output,
                       AnimationSetMemory& setMemory, bool& direct);
}  // namespace Kinemot
