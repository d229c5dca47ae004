#pragma once

// The state evaluation of a layer: every leaf clip of a layer's current or
// next state is sampled into one entry of the motion blend list (its values
// with their mask, its root motion and, for a humanoid, its pose), with its
// blend weight and a clip-info slot for the animator. Allocates nothing.

#include "Runtime/AnimationRuntime/ClipSetBuilder.h"
#include "Runtime/AnimationRuntime/HumanClip.h"

namespace Kinemot
{
// The modes of one animator's evaluation, fixed by its avatar and clip set.
struct EvaluationModes
{
    bool human = false;
    bool genericRoot = false;
    bool motion = false;
};
EvaluationModes GetEvaluationModes(const EvaluationConstant& constant);

void EvaluateState(const EvaluationConstant& constant, const AvatarInput& input, uint32_t layerIndex, bool additive,
                   bool isCurrentState, uint32_t& used, ControllerMemory& controllerMemory,
                   AvatarWorkspace& avatarWorkspace, float weight, ValueArray* outputValues,
                   AnimationSetMemory& setMemory, float* blendWeights);

// Appends a layer's kept result to the blend list with the given weight
// (the layer pass's step, shared with an empty state that keeps its pose).
void AddBlendingStateToList(const EvaluationConstant& constant, const BlendingState& state, uint32_t layerIndex,
                            float weight, uint32_t& used, ControllerWorkspace& workspace, ValueArray* outputValues);

void ValuesFromClip(const ValueArray& defaults, const float* clipValues, const ClipBindings& bindings,
                    int32_t entrySize, ValueArray& values, ValueArrayMask& mask, bool unboundFlag);
void ValueDeltasFromClip(const ClipMuscleConstant& constant, const ClipBindings& bindings, const ValueArrayMask& mask,
                         ValueArray& start, ValueArray& stop);
void SubtractReferenceValues(const ValueArray& reference, ValueArray& values, const ValueArrayMask& mask);
void LoopBlendValues(const ValueArray& start, const ValueArray& stop, ValueArray& values, const ValueArrayMask& mask,
                     float t);
void RemoveMotionFromRootBone(const EvaluationConstant& constant, const MotionOutput& motion, ValueArray& values,
                              AvatarWorkspace& workspace);
}  // namespace Kinemot
