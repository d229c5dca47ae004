#pragma once

// Weighs the leaves of one blend tree for the current parameter values, and
// derives the tree's effective duration from the weighted clips' lengths.

#include "Runtime/AnimationRuntime/ControllerWorkspace.h"

namespace Kinemot
{
// Fills output with the weighted leaves in node order, ending at the first
// entry whose clip id is -1, and with the duration. clipBase is the motion
// set's first clip record in the set. Allocates nothing.
void ComputeBlendTreeLeaves(const BlendTreeConstant& tree, const BlendTreeInput& input, BlendTreeOutput& output,
                            BlendTreeWorkspace& workspace, const AnimationSet* animationSet, uint32_t clipBase);

// The node's child weights into childWeights (one per child).
void ChildWeights(const BlendTreeNodeConstant& node, BlendTreeWorkspace& workspace, float* childWeights, float x,
                  float y);
void Weights1D(const float* thresholds, uint32_t count, float* weights, float x);
float WeightOf1DChild(const float* thresholds, uint32_t count, uint32_t i, float x);
void WeightsSimpleDirectional(const Blend2dDataConstant& data, float* weights, uint32_t count, float x, float y);
void WeightsFreeformDirectional(const Blend2dDataConstant& data, BlendTreeWorkspace& workspace, float* weights,
                                uint32_t count, float x, float y);
void WeightsFreeformCartesian(const Blend2dDataConstant& data, float* weights, uint32_t count, float x, float y);
}  // namespace Kinemot
