/*
 * Runs the controller's layers in order and folds each one into the animator's outputs. For a
 * layer, state evaluation fills a shared list of motions and weights, which is reduced to one set
 * of values, one root motion and one human pose; these are also stored as the layer's blending
 * state, so that an interrupted transition can fade out from them. The workspace list, layer mask
 * and layer buffers are reused by every layer, so a layer's result must be blended out before the
 * next one is evaluated. A pending mask carries from layer to layer which output values still need
 * a default, and the feet pivot step comes after root motion is final.
 */
#include "Runtime/AnimationRuntime/LayerEvaluation.h"

#include <cmath>
#include <initializer_list>

#include "Runtime/AnimationRuntime/MotionBlending.h"

namespace Kinemot
{
namespace
{
// A weight computed by blending may miss 1 by rounding. Within this tolerance a lone motion is
// copied and not blended.
const float kFullWeightTolerance = 1e-6f;

bool IsFullWeight(float weight)
{
    return std::fabs(weight - 1.0f) <= kFullWeightTolerance;
}

// Freezes one blending state into another. Motion and human pose are copied just where the modes
// use them and both sides have storage. The helpers differ in argument order: CopyValues takes the
// source first, MaskCopy and CopyMotion the destination first.
void SaveBlendingState(const BlendingState& from, BlendingState& to, const EvaluationModes& modes, bool genericRoot,
                       const HumanPoseMask& mask)
{
    CopyValues(*from.m_DynamicValuesBlending, *to.m_DynamicValuesBlending);
    MaskCopy(*to.m_DynamicValuesBlendingMask, *from.m_DynamicValuesBlendingMask);
    if (modes.motion && !from.m_MotionBlending.IsNull() && !to.m_MotionBlending.IsNull())
        CopyMotion(*to.m_MotionBlending, *from.m_MotionBlending, genericRoot, modes.human, mask);
    if (modes.human && !from.m_HumanPoseBlending.IsNull() && !to.m_HumanPoseBlending.IsNull())
        *to.m_HumanPoseBlending = *from.m_HumanPoseBlending;
}

// Reduces the list to the layer's values and records the snapshot. It returns true when the values
// already stand in outputValues and layerValues was not written, so the caller must not blend
// layerValues in that case.
bool FinishLayerValues(const ValueArray& defaults, const ValueArrayMask& layerMask, MotionBlendList& list,
                       uint32_t used, ValueArray& layerValues, BlendingState& current, ValueArray* outputValues,
                       bool additive)
{
    bool direct = false;
    if (used == 0)
        CopyWhereMasked(defaults, layerValues, layerMask);
    else if (used == 1 && IsFullWeight(list.m_Weights[0]))
    {
        // With outputValues given, the first motion was evaluated straight into it, so a lone
        // motion at full weight needs no copy.
        direct = true;
        if (outputValues == nullptr)
        {
            CopyWhereMasked(*list.m_Values[0], layerValues, layerMask);
            direct = false;
        }
    }
    else
    {
        // Entry 0 of the list is pointed at outputValues for the blend, because that is where the
        // first motion's values are. The pointer is put back afterwards, since later layers use
        // the same list with their own buffers.
        ValueArray* first = list.m_Values[0];
        if (outputValues != nullptr)
            list.m_Values[0] = outputValues;
        WeightedValueBlend(additive ? nullptr : &defaults, layerValues, list.m_Values, list.m_Weights, used, layerMask);
        list.m_Values[0] = first;
    }
    // The snapshot has to be complete, because a later interruption may fade from it under a
    // different layer mask. Values this layer did not touch are therefore filled with defaults,
    // and the whole mask is set.
    ValueArray& snapshot = *current.m_DynamicValuesBlending;
    CopyWhereUnmasked(defaults, snapshot, layerMask);
    CopyWhereMasked(direct ? *outputValues : layerValues, snapshot, layerMask);
    MaskSetAll(*current.m_DynamicValuesBlendingMask, true);
    return direct;
}
}  // namespace

uint32_t EvaluateLayer(const EvaluationConstant& constant, const AvatarInput& input, uint32_t layerIndex,
                       AvatarMemory& memory, AvatarWorkspace& avatarWorkspace, AvatarOutput* output,
                       AnimationSetMemory& setMemory, bool& direct)
{
    const LayerConstant& layer = *constant.m_ControllerConstant->m_LayerArray[layerIndex];
    ControllerMemory& controllerMemory = *memory.m_ControllerMemory;
    ControllerWorkspace& workspace = *avatarWorkspace.m_ControllerWorkspace;
    uint32_t machineIndex = layer.m_StateMachineIndex;
    const StateMachineMemory& machineMemory = *controllerMemory.m_StateMachineMemory[machineIndex];
    const StateMachineWorkspace& machine = *workspace.m_StateMachineWorkspaces[machineIndex];
    MotionBlendList& list = *workspace.m_BlendList;
    BlendingState& current = controllerMemory.m_BlendingStateArray[layerIndex];
    BlendingState& interrupted = controllerMemory.m_InteruptedTransitionsBlendingStateArray[layerIndex];
    EvaluationModes modes = GetEvaluationModes(constant);
    // The layer's own result keeps its root motion; whether the mask lets it
    // through is decided when the layer is blended into the output.
    bool genericRoot = modes.genericRoot;
    bool additive = layer.m_LayerBlendingMode == 1;
    ValueArray* outputValues = output != nullptr ? output->m_DynamicValuesOutput : nullptr;
    uint32_t motionSet = layer.m_StateMachineMotionSetIndex;
    float nextWeight = machine.m_NextWeight;

    uint32_t used = 0;
    // The mask starts empty and is read after the states have run, so it describes this layer
    // alone.
    MaskSetAll(*workspace.m_LayerMask, false);

    // This must come before FinishLayerValues and the copies further down, which overwrite
    // current. At this point current still holds the result of the previous evaluation, the pose
    // the interrupted transition had reached.
    if (machine.m_Interrupted)
        SaveBlendingState(current, interrupted, modes, genericRoot, layer.m_BodyMask);

    auto hasMotion = [motionSet](const StateBlock& block)
    { return block.m_MotionLists != nullptr && block.m_MotionLists[motionSet].m_Count > 0; };
    const StateBlock& next = machine.m_NextBlock;
    // In an interrupted transition the frozen snapshot takes the place of the first state pass,
    // with the same fading weight 1 - nextWeight.
    if (machineMemory.m_InInterruptedTransition)
        AddBlendingStateToList(constant, interrupted, layerIndex, 1.0f - nextWeight, used, workspace, outputValues);
    else
    {
        // The two passes normally share the weight: a nextWeight of 0.25 gives 0.75 here and 0.25
        // below. If the tested block writes defaults but has no motion in this motion set, the
        // pass gets the full weight 1.
        float weight = !next.m_WriteDefaultValues || hasMotion(next) ? 1.0f - nextWeight : 1.0f;
        EvaluateState(constant, input, layerIndex, additive, true, used, controllerMemory, avatarWorkspace, weight,
                      outputValues, setMemory, list.m_Weights);
    }
    {
        const StateBlock& currentBlock = machine.m_CurrentBlock;
        float weight =
            !currentBlock.m_WriteDefaultValues || hasMotion(currentBlock) || machineMemory.m_InInterruptedTransition
                ? nextWeight
                : 1.0f;
        EvaluateState(constant, input, layerIndex, additive, false, used, controllerMemory, avatarWorkspace, weight,
                      outputValues, setMemory, list.m_Weights);
    }

    direct = FinishLayerValues(*constant.m_DefaultValues, *workspace.m_LayerMask, list, used, *workspace.m_LayerValues,
                               current, outputValues, additive);

    if (modes.motion && list.m_Motions != nullptr && !workspace.m_LayerMotion.IsNull())
    {
        MotionOutput& layerMotion = *workspace.m_LayerMotion;
        if (used == 1 && IsFullWeight(list.m_Weights[0]))
            CopyMotion(layerMotion, *list.m_Motions[0], genericRoot, modes.human, layer.m_BodyMask);
        else if (used > 0)
            BlendMotions(layerMotion, list.m_Motions, list.m_Weights, used, genericRoot, modes.human, layer.m_BodyMask);
        if (!current.m_MotionBlending.IsNull())
            CopyMotion(*current.m_MotionBlending, layerMotion, genericRoot, modes.human, layer.m_BodyMask);
    }
    if (modes.human && list.m_HumanPoses != nullptr && !workspace.m_LayerHumanPose.IsNull())
    {
        HumanPose& layerPose = *workspace.m_LayerHumanPose;
        if (used == 1 && IsFullWeight(list.m_Weights[0]))
            layerPose = *list.m_HumanPoses[0];
        else if (used > 0)
            BlendHumanPoses(layerPose, list.m_HumanPoses, list.m_Weights, used);
        if (!current.m_HumanPoseBlending.IsNull())
            *current.m_HumanPoseBlending = layerPose;
    }
    return used;
}

void EvaluateLayers(const EvaluationConstant& constant, const AvatarInput& input, AvatarOutput& output,
                    AvatarMemory& memory, AvatarWorkspace& avatarWorkspace, AnimationSetMemory& setMemory)
{
    EvaluationModes modes = GetEvaluationModes(constant);
    ControllerWorkspace* workspace = avatarWorkspace.m_ControllerWorkspace;
    ControllerMemory* controllerMemory = memory.m_ControllerMemory.Get();
    if (workspace == nullptr || controllerMemory == nullptr || output.m_DynamicValuesOutput == nullptr)
        return;
    // Every value begins as pending, meaning no layer has supplied it yet.
    MaskSetAll(*workspace->m_PendingMask, true);
    workspace->m_ClipInfoCount = 0;
    MotionOutput* motion = modes.motion ? output.m_MotionOutput : nullptr;
    if (motion != nullptr)
        ResetMotion(*motion);
    const Human* human = modes.human ? constant.m_AvatarConstant->m_Human.Get() : nullptr;
    bool posesReady = human != nullptr && output.m_HumanPoseOutput != nullptr &&
                      output.m_HumanPoseBaseOutput != nullptr && !workspace->m_LayerHumanPose.IsNull();

    const ControllerConstant* controller = constant.m_ControllerConstant;
    const AnimationSet& set = *constant.m_AnimationSet;
    if (controller != nullptr && controllerMemory->m_StateMachineCount > 0)
    {
        const float* layerWeights = controllerMemory->m_LayerWeights.Get();
        uint32_t layers = controller->m_LayerArray.m_Count;
        // Weights and blending states exist for m_LayerCount layers of the memory, so a controller
        // with more layers is cut to that number.
        if (layers > controllerMemory->m_LayerCount)
            layers = controllerMemory->m_LayerCount;
        for (uint32_t i = 0; i < layers; ++i)
        {
            const LayerConstant& layer = *controller->m_LayerArray[i];
            if (layer.m_StateMachineIndex == kNoIndex)
                continue;
            // Layer 0 is the base and runs at weight 1 whatever m_LayerWeights holds for it. For
            // the others a layer weight of 0.5 and an auto weight of 0.8 give 0.4.
            float weight = 1.0f;
            if (i > 0)
            {
                const StateMachineMemory& machine = *controllerMemory->m_StateMachineMemory[layer.m_StateMachineIndex];
                weight = layerWeights[i] * machine.m_MotionSetAutoWeightArray[layer.m_StateMachineMotionSetIndex];
            }
            bool additive = layer.m_LayerBlendingMode == 1;
            bool direct = false;
            uint32_t used = EvaluateLayer(constant, input, i, memory, avatarWorkspace, i == 0 ? &output : nullptr,
                                          setMemory, direct);
            // The set's mask is applied after EvaluateLayer, so it limits what reaches the output
            // but not what the layer's snapshot keeps.
            if (i < set.m_LayerCount && set.m_LayerMasks[i] != nullptr)
                MaskIntersect(*workspace->m_LayerMask, *set.m_LayerMasks[i]);
            if (direct)
            {
                // The masked values are already in the output, so just the rest stays pending.
                // Anything the motion wrote outside the mask is replaced by a default at the end,
                // unless a later layer supplies it.
                MaskCopy(*workspace->m_PendingMask, *workspace->m_LayerMask);
                MaskInvert(*workspace->m_PendingMask);
            }
            else
                LayerValueBlend(*constant.m_DefaultValues, *workspace->m_LayerValues, *workspace->m_LayerMask, additive,
                                *output.m_DynamicValuesOutput, *workspace->m_PendingMask, weight);
            if (motion != nullptr && !workspace->m_LayerMotion.IsNull())
            {
                bool genericRoot =
                    modes.genericRoot && i < constant.m_LayerCount && constant.m_RootMotionThroughMask[i] != 0;
                // Layer 0 would copy its whole layer motion to the output, and without a used
                // motion that buffer was not refreshed. The output is reset instead.
                if (i > 0 || used > 0)
                    BlendLayerMotion(*workspace->m_LayerMotion, i, additive, *motion, genericRoot, modes.human,
                                     layer.m_BodyMask, weight);
                else
                    ResetMotion(*motion);
            }
            if (posesReady)
            {
                if (i > 0 || used > 0)
                    BlendLayerHumanPose(*human, *workspace->m_LayerHumanPose, layer.m_BodyMask, i, additive,
                                        *output.m_HumanPoseOutput, *output.m_HumanPoseBaseOutput, weight);
                else
                {
                    ResetHumanPose(*output.m_HumanPoseOutput);
                    ResetHumanPose(*output.m_HumanPoseBaseOutput);
                }
            }
        }
        // Values still pending after the last layer take their defaults. This comes before the
        // parameters are read back, so they see a complete set of values.
        CopyWhereMasked(*constant.m_DefaultValues, *output.m_DynamicValuesOutput, *workspace->m_PendingMask);
        if (!controller->m_Values.IsNull() && !controllerMemory->m_Values.IsNull() && set.m_ValueMap != nullptr)
            ParametersFromValues(*constant.m_DynamicValueConstant, *output.m_DynamicValuesOutput, *controller->m_Values,
                                 *controllerMemory->m_Values, set.m_ValueMap);
    }

    if (motion != nullptr)
    {
        // Set after the loop, because layer 0 assigns a whole MotionOutput and would overwrite it.
        motion->m_DeltaTime = input.m_DeltaTime;
        // Without linear velocity blending, the blended fields hold movement per step and are
        // turned into rates here: 0.05 over a step of 0.02 becomes 2.5. A zero step gives zero
        // rates and avoids the division.
        if (!input.m_LinearVelocityBlending)
        {
            if (input.m_DeltaTime == 0.0f)
            {
                motion->m_Velocity = {0, 0, 0, 0};
                motion->m_AngularVelocity = {0, 0, 0, 0};
            }
            else
            {
                float inverse = 1.0f / input.m_DeltaTime;
                for (float4* v : {&motion->m_Velocity, &motion->m_AngularVelocity})
                    *v = {v->x * inverse, v->y * inverse, v->z * inverse, 0};
            }
        }
    }
    // Runs last because it reads the finished velocity and time step, and may write the velocity
    // again.
    if (posesReady && motion != nullptr)
        IntegrateFeetPivot(*constant.m_AvatarConstant, input, output, memory, avatarWorkspace);
}
}  // namespace Kinemot
