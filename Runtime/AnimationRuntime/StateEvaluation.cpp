/*
 * Samples the clips of one layer's current or next state and appends each as an entry of the
 * shared blend list, with its values, motion, human pose and weight. EvaluateState drives the
 * work: it samples a clip, spreads the curves over value slots, takes root motion out, then
 * applies the additive and loop corrections. The workspace's scratch value arrays and leaf mask
 * are reused from clip to clip, so those steps must finish for one clip before the next begins.
 * The layer mask gathers what the entries drive, and the caller's used counter carries the list
 * position from one call to the next.
 */
#include "Runtime/AnimationRuntime/StateEvaluation.h"

#include <cstring>

#include "Runtime/AnimationRuntime/Float4Math.h"
#include "Runtime/AnimationRuntime/MotionBlending.h"
#include "Runtime/AnimationRuntime/SkeletonPose.h"

namespace Kinemot
{
namespace
{
using namespace math;

// Previous time given to an entered clip whose stop time is 0. Being negative, it lies before the
// clip's only instant.
const float kEnteredPreviousTime = -0.02f;

// Calls function(slot, curve) for every slot of a section the mask selects
// and the clip drives.
template <class Function>
void ForBoundMasked(const uint16_t* curves, const OffsetPtr<uint8_t>& mask, uint32_t count, Function function)
{
    if (curves == nullptr)
        return;
    for (uint32_t j = 0; j < count; ++j)
        if (mask[j] != 0 && curves[j] != kNoClipCurve)
            function(j, (int32_t)curves[j]);
}

// Curve k of a clip: sampled into out, or, past the sampled ones, one of the
// clip's constant values.
float CurveValue(const float* out, const ClipBindings& bindings, int32_t k)
{
    // With 10 evaluated curves, 10 fixed curves and 4 constants, k = 12 reads constant 2, while k
    // = 14 is past the table and gives 0.
    const uint32_t curve = (uint32_t)k;
    if (curve < bindings.m_EvaluatedCurves)
        return out[curve];
    // This subtraction wraps when curve is below m_FixedCurves; the first test of the return keeps
    // the wrapped index from being used.
    const uint32_t constant = curve - bindings.m_FixedCurves;
    return curve >= bindings.m_FixedCurves && constant < bindings.m_ConstantCount ? bindings.m_ConstantValues[constant]
                                                                                  : 0.0f;
}

template <class Function>
void ForMasked(const OffsetPtr<uint8_t>& mask, uint32_t count, Function function)
{
    for (uint32_t j = 0; j < count; ++j)
        if (mask[j] != 0)
            function(j);
}

// Gathers the local transforms of the root-motion chain from the value slots. A part without a
// slot comes from the avatar's stored pose, so the chain is complete even when few of its bones
// are animated. Node 0 is not written here.
void BoneChainLocalPose(const AvatarConstant& avatar, const EvaluationConstant& constant, const ValueArray& values,
                        SkeletonPose& local)
{
    const Skeleton& chain = *avatar.m_RootMotionSkeleton;
    const SkeletonPose& avatarPose = *avatar.m_AvatarSkeletonPose;
    for (int32_t node = (int32_t)chain.m_Count - 1; node > 0; --node)
    {
        int32_t a = avatar.m_RootMotionSkeletonIndexArray[(uint32_t)node];
        const xform& fallback = avatarPose.m_X[(uint32_t)a];
        const SkeletonValueIndexes* indexes =
            (uint32_t)a < constant.m_NodeCount ? &constant.m_NodeValueIndexes[(uint32_t)a] : nullptr;
        xform& x = local.m_X[(uint32_t)node];
        x.t = indexes != nullptr && indexes->position != -1 ? values.m_PositionValues[(uint32_t)indexes->position]
                                                            : fallback.t;
        x.q = indexes != nullptr && indexes->rotation != -1 ? values.m_QuaternionValues[(uint32_t)indexes->rotation]
                                                            : fallback.q;
        x.s = indexes != nullptr && indexes->scale != -1 ? values.m_ScaleValues[(uint32_t)indexes->scale] : fallback.s;
    }
}

// The reverse of BoneChainLocalPose: parts that have a slot are written back, and those that came
// from the stored pose are dropped.
void BoneChainToValues(const AvatarConstant& avatar, const EvaluationConstant& constant, const SkeletonPose& local,
                       ValueArray& values)
{
    const Skeleton& chain = *avatar.m_RootMotionSkeleton;
    for (uint32_t node = 1; node < chain.m_Count; ++node)
    {
        uint32_t a = (uint32_t)avatar.m_RootMotionSkeletonIndexArray[node];
        if (a >= constant.m_NodeCount)
            continue;
        const SkeletonValueIndexes& indexes = constant.m_NodeValueIndexes[a];
        const xform& x = local.m_X[node];
        if (indexes.position != -1)
            values.m_PositionValues[(uint32_t)indexes.position] = x.t;
        if (indexes.rotation != -1)
            values.m_QuaternionValues[(uint32_t)indexes.rotation] = x.q;
        if (indexes.scale != -1)
            values.m_ScaleValues[(uint32_t)indexes.scale] = x.s;
    }
}

// Re-expresses the last bone of the chain under parents moved by x, so that adding the motion
// later puts the bone back where the clip had it. Without rotation or scale, and with node 0 at
// the origin, a bone at (0, 1, 5) and a motion of (0, 0, 5) leave (0, 1, 0) in the bone's slot.
void RemoveMotionFromBoneChain(const EvaluationConstant& constant, ValueArray& values, const xform& x,
                               AvatarWorkspace& workspace)
{
    const AvatarConstant& avatar = *constant.m_AvatarConstant;
    const Skeleton* chain = avatar.m_RootMotionSkeleton.Get();
    SkeletonPose* local = workspace.m_RootPoseA;
    SkeletonPose* global = workspace.m_RootPoseB;
    // A chain needs a bone below node 0 to take motion out of; otherwise the values stay as
    // sampled.
    if (chain == nullptr || chain->m_Count < 2 || local == nullptr || global == nullptr ||
        avatar.m_AvatarSkeletonPose.IsNull())
        return;
    int32_t last = (int32_t)chain->m_Count - 1;
    BoneChainLocalPose(avatar, constant, values, *local);
    SkeletonPoseComputeGlobal(*chain, *local, *global);
    // From here the global pose is mixed on purpose: the parents up to last - 1 are recomputed
    // under x, while the last bone keeps its global transform from before. The conversion back to
    // local turns that difference into the new local transform of the last bone.
    local->m_X[0] = x;
    if (avatar.m_RootMotionBoneIndex >= 1)
        SkeletonPoseComputeGlobalChain(*chain, *local, *global, last - 1, 0);
    SkeletonPoseComputeLocalChain(*chain, *global, *local, last, last);
    // Node 0 held the motion only for this computation; the shared pose must not carry it into the
    // next call.
    local->m_X[0] = xform();
    BoneChainToValues(avatar, constant, *local, values);
}
}  // namespace

// human and genericRoot are never both true: a human skeleton wins over a root-motion bone or a
// set with root motion. Without an avatar, no mode is on.
EvaluationModes GetEvaluationModes(const EvaluationConstant& constant)
{
    EvaluationModes modes;
    const AvatarConstant* avatar = constant.m_AvatarConstant;
    modes.human = avatar != nullptr && avatar->HasHumanSkeleton();
    modes.genericRoot = !modes.human && avatar != nullptr &&
                        (avatar->m_RootMotionBoneIndex != -1 ||
                         (constant.m_AnimationSet != nullptr && constant.m_AnimationSet->m_HasRootMotion));
    modes.motion = modes.human || modes.genericRoot;
    return modes;
}

// Fills each slot of values from the clip's curve or from defaults, and records in mask which
// slots count as driven. A slot without a curve gets unboundFlag, so the caller decides whether
// its fallback value takes part in blending or is merely present.
void ValuesFromClip(const ValueArray& defaults, const float* out, const ClipBindings& bindings, int32_t entrySize,
                    ValueArray& values, ValueArrayMask& mask, bool unboundFlag)
{
    uint8_t unbound = unboundFlag ? 1 : 0;
    auto vectors = [&](const uint16_t* curves, OffsetPtr<float4>& slots, const OffsetPtr<float4>& fallback,
                       OffsetPtr<uint8_t>& flags, uint32_t count, int kind)
    {
        for (uint32_t j = 0; j < count; ++j)
        {
            int32_t k = ClipCurveOf(curves, j);
            if (k == -1)
            {
                slots[j] = fallback[j];
                flags[j] = unbound;
                continue;
            }
            flags[j] = 1;
            // Rotations have a fourth curve. Positions and scales have three, and their w is set
            // to 0 and 1.
            const float w = kind == 1 ? CurveValue(out, bindings, k + 3) : kind == 0 ? 0.0f : 1.0f;
            slots[j] = {CurveValue(out, bindings, k), CurveValue(out, bindings, k + 1),
                        CurveValue(out, bindings, k + 2), w};
        }
    };
    vectors(bindings.m_PositionCurves, values.m_PositionValues, defaults.m_PositionValues, mask.m_PositionValues,
            values.m_PositionCount, 0);
    vectors(bindings.m_RotationCurves, values.m_QuaternionValues, defaults.m_QuaternionValues, mask.m_QuaternionValues,
            values.m_QuaternionCount, 1);
    vectors(bindings.m_ScaleCurves, values.m_ScaleValues, defaults.m_ScaleValues, mask.m_ScaleValues,
            values.m_ScaleCount, 2);
    for (uint32_t j = 0; j < values.m_FloatCount; ++j)
    {
        int32_t k = ClipCurveOf(bindings.m_FloatCurves, j);
        values.m_FloatValues[j] = k == -1 ? defaults.m_FloatValues[j] : CurveValue(out, bindings, k);
        mask.m_FloatValues[j] = k == -1 ? unbound : 1;
    }
    // An integer's curve picks an entry of the clip's object-reference
    // table; a curve value outside the table is treated as no curve at all.
    const uint8_t* table = reinterpret_cast<const uint8_t*>(bindings.m_ObjectReferences);
    for (uint32_t j = 0; j < values.m_IntCount; ++j)
    {
        int32_t k = ClipCurveOf(bindings.m_IntCurves, j);
        // The -1 given to a slot without a curve fails the range test below, so both cases share
        // the fallback path.
        float entry = k == -1 ? -1.0f : CurveValue(out, bindings, k);
        // The entry size is in bytes while the reference count is in 4-byte units. With entries of
        // 8 bytes and 4 references, entry 1 ends at byte 12 of 16 and is taken, but entry 2 would
        // end at byte 20 and is refused. The casts come after the range tests, so a negative or
        // NaN curve value is never converted; a fraction is dropped, so 1.7 picks entry 1.
        bool inside = entry >= 0 && entry < (float)bindings.m_ObjectReferenceCount && entrySize >= 4 &&
                      (uint64_t)entrySize * (uint32_t)entry + 4 <= (uint64_t)bindings.m_ObjectReferenceCount * 4;
        if (!inside)
        {
            values.m_IntValues[j] = defaults.m_IntValues[j];
            mask.m_IntValues[j] = unbound;
            continue;
        }
        int32_t reference;
        // Copied bytewise because the stride is any byte count of at least 4, which need not keep
        // the integer aligned.
        std::memcpy(&reference, table + (uint64_t)entrySize * (uint32_t)entry, sizeof(reference));
        values.m_IntValues[j] = reference;
        mask.m_IntValues[j] = 1;
    }
}

// Reads, for the slots that have a curve, the values stored for the clip's start and stop, indexed
// by the same curve numbers as the samples. Integers are left out, since neither
// SubtractReferenceValues nor LoopBlendValues touches them.
void ValueDeltasFromClip(const ClipMuscleConstant& constant, const ClipBindings& bindings, const ValueArrayMask& mask,
                         ValueArray& start, ValueArray& stop)
{
    const ValueDelta* deltas = constant.m_ValueArrayDelta.m_Data.Get();
    // w fills the fourth component for three-curve values, matching what ValuesFromClip stores; a
    // rotation reads four entries and overwrites it.
    auto read = [deltas](int32_t k, int n, float w, bool fromStop)
    {
        float v[4] = {0, 0, 0, w};
        for (int i = 0; i < n; ++i)
            v[i] = fromStop ? deltas[k + i].m_Stop : deltas[k + i].m_Start;
        return float4{v[0], v[1], v[2], v[3]};
    };
    ForBoundMasked(bindings.m_PositionCurves, mask.m_PositionValues, start.m_PositionCount,
                   [&](uint32_t j, int32_t k)
                   {
                       start.m_PositionValues[j] = read(k, 3, 0, false);
                       stop.m_PositionValues[j] = read(k, 3, 0, true);
                   });
    ForBoundMasked(bindings.m_RotationCurves, mask.m_QuaternionValues, start.m_QuaternionCount,
                   [&](uint32_t j, int32_t k)
                   {
                       start.m_QuaternionValues[j] = read(k, 4, 0, false);
                       stop.m_QuaternionValues[j] = read(k, 4, 0, true);
                   });
    ForBoundMasked(bindings.m_ScaleCurves, mask.m_ScaleValues, start.m_ScaleCount,
                   [&](uint32_t j, int32_t k)
                   {
                       start.m_ScaleValues[j] = read(k, 3, 1, false);
                       stop.m_ScaleValues[j] = read(k, 3, 1, true);
                   });
    ForBoundMasked(bindings.m_FloatCurves, mask.m_FloatValues, start.m_FloatCount,
                   [&](uint32_t j, int32_t k)
                   {
                       start.m_FloatValues[j] = deltas[k].m_Start;
                       stop.m_FloatValues[j] = deltas[k].m_Stop;
                   });
}

// Turns values into offsets from reference. Scales are subtracted, not divided: 1.2 against a
// reference of 1 leaves 0.2. A rotation becomes the turn that, multiplied on the right of the
// reference, gives the value back, so whoever applies the offset must keep that order.
void SubtractReferenceValues(const ValueArray& reference, ValueArray& values, const ValueArrayMask& mask)
{
    ForMasked(mask.m_PositionValues, values.m_PositionCount,
              [&](uint32_t j)
              { values.m_PositionValues[j] = Sub(values.m_PositionValues[j], reference.m_PositionValues[j]); });
    ForMasked(mask.m_QuaternionValues, values.m_QuaternionCount,
              [&](uint32_t j)
              {
                  values.m_QuaternionValues[j] =
                      NormalizeQuat(QuatMul(QuatConj(reference.m_QuaternionValues[j]), values.m_QuaternionValues[j]));
              });
    ForMasked(mask.m_ScaleValues, values.m_ScaleCount,
              [&](uint32_t j) { values.m_ScaleValues[j] = Sub(values.m_ScaleValues[j], reference.m_ScaleValues[j]); });
    ForMasked(mask.m_FloatValues, values.m_FloatCount,
              [&](uint32_t j) { values.m_FloatValues[j] -= reference.m_FloatValues[j]; });
}

// Spreads the gap between the clip's end and its start over the cycle, so that the last frame
// meets the first. With start 0 and stop 2, a value gets 0 added at t = 0, -1 at t = 0.5 and -2 at
// t = 1, where a sampled 2 becomes 0.
void LoopBlendValues(const ValueArray& start, const ValueArray& stop, ValueArray& values, const ValueArrayMask& mask,
                     float t)
{
    auto offset = [t](const float4& a, const float4& b) { return Scale(Sub(a, b), t); };
    ForMasked(mask.m_PositionValues, values.m_PositionCount,
              [&](uint32_t j)
              {
                  values.m_PositionValues[j] =
                      Add(values.m_PositionValues[j], offset(start.m_PositionValues[j], stop.m_PositionValues[j]));
              });
    ForMasked(mask.m_QuaternionValues, values.m_QuaternionCount,
              [&](uint32_t j)
              {
                  float4 q = QuatMul(QuatConj(stop.m_QuaternionValues[j]), start.m_QuaternionValues[j]);
                  // Scaling x, y and z but not w, then normalizing, gives part of the turn without
                  // trigonometry. Both ends are exact, but the middle is not linear in angle: half
                  // of a 90 degree turn comes out near 53 degrees.
                  float4 weighted = NormalizeQuat({t * q.x, t * q.y, t * q.z, q.w});
                  values.m_QuaternionValues[j] = NormalizeQuat(QuatMul(values.m_QuaternionValues[j], weighted));
              });
    ForMasked(mask.m_ScaleValues, values.m_ScaleCount,
              [&](uint32_t j) {
                  values.m_ScaleValues[j] =
                      Add(values.m_ScaleValues[j], offset(start.m_ScaleValues[j], stop.m_ScaleValues[j]));
              });
    ForMasked(mask.m_FloatValues, values.m_FloatCount,
              [&](uint32_t j) { values.m_FloatValues[j] += t * (start.m_FloatValues[j] - stop.m_FloatValues[j]); });
}

// The start and stop values in the scratch arrays lose their own motion too. Otherwise
// LoopBlendValues would see the distance travelled over the cycle as a gap to close and would pull
// the root bone back. This must therefore run after ValueDeltasFromClip and before
// LoopBlendValues.
void RemoveMotionFromRootBone(const EvaluationConstant& constant, const MotionOutput& motion, ValueArray& values,
                              AvatarWorkspace& workspace)
{
    ControllerWorkspace* controllerWorkspace = workspace.m_ControllerWorkspace;
    if (controllerWorkspace == nullptr)
        return;
    RemoveMotionFromBoneChain(constant, *controllerWorkspace->m_ScratchValuesA, motion.m_MotionStartX, workspace);
    RemoveMotionFromBoneChain(constant, *controllerWorkspace->m_ScratchValuesB, motion.m_MotionStopX, workspace);
    RemoveMotionFromBoneChain(constant, values, motion.m_MotionX, workspace);
}

// Appends a layer's stored blending state as if it were one more clip. When the list is full
// nothing is added and used stays unchanged.
void AddBlendingStateToList(const EvaluationConstant& constant, const BlendingState& state, uint32_t layerIndex,
                            float weight, uint32_t& used, ControllerWorkspace& workspace, ValueArray* outputValues)
{
    MotionBlendList& list = *workspace.m_BlendList;
    if (used >= list.m_Capacity)
        return;
    // The very first entry can go straight into the caller's array instead of the list's own
    // storage; later entries use the list. EvaluateState picks its target by the same rule, so
    // both agree on where entry 0 lives.
    ValueArray& values = outputValues != nullptr && used == 0 ? *outputValues : *list.m_Values[used];
    CopyValues(*state.m_DynamicValuesBlending, values);
    MaskCopy(*workspace.m_InterruptedMask, *state.m_DynamicValuesBlendingMask);
    MaskUnion(*workspace.m_LayerMask, *workspace.m_InterruptedMask);
    EvaluationModes modes = GetEvaluationModes(constant);
    const LayerConstant& layer = *constant.m_ControllerConstant->m_LayerArray[layerIndex];
    // The list's motions and poses and the stored ones may each be absent, so the matching part is
    // copied only when both sides exist.
    if (modes.motion && list.m_Motions != nullptr && !state.m_MotionBlending.IsNull())
        CopyMotion(*list.m_Motions[used], *state.m_MotionBlending, modes.genericRoot, modes.human, layer.m_BodyMask);
    if (modes.human && list.m_HumanPoses != nullptr && !state.m_HumanPoseBlending.IsNull())
        *list.m_HumanPoses[used] = *state.m_HumanPoseBlending;
    list.m_Weights[used] = weight;
    ++used;
}

// weight is the share of the whole state and scales the weight of each of its motions. used is
// read and advanced, so evaluating the current state and then the next one with the same counter
// puts their entries side by side. A layer without a state machine, or a block without motion
// lists, adds nothing.
void EvaluateState(const EvaluationConstant& constant, const AvatarInput& input, uint32_t layerIndex, bool additive,
                   bool isCurrentState, uint32_t& used, ControllerMemory& controllerMemory,
                   AvatarWorkspace& avatarWorkspace, float weight, ValueArray* outputValues,
                   AnimationSetMemory& setMemory, float* blendWeights)
{
    const ControllerConstant& controller = *constant.m_ControllerConstant;
    const LayerConstant& layer = *controller.m_LayerArray[layerIndex];
    if (layer.m_StateMachineIndex == kNoIndex)
        return;
    uint32_t motionSet = layer.m_StateMachineMotionSetIndex;
    const AvatarConstant& avatar = *constant.m_AvatarConstant;
    const AnimationSet& set = *constant.m_AnimationSet;
    EvaluationModes modes = GetEvaluationModes(constant);
    bool rootBone = !modes.human && avatar.m_RootMotionBoneIndex != -1;

    ControllerWorkspace& workspace = *avatarWorkspace.m_ControllerWorkspace;
    StateMachineWorkspace& machine = *workspace.m_StateMachineWorkspaces[layer.m_StateMachineIndex];
    const StateMachineMemory& machineMemory = *controllerMemory.m_StateMachineMemory[layer.m_StateMachineIndex];
    const StateBlock& block = isCurrentState ? machine.m_CurrentBlock : machine.m_NextBlock;
    if (block.m_MotionLists == nullptr || motionSet >= machine.m_MotionSetCount)
        return;
    const MotionList& motions = block.m_MotionLists[motionSet];
    const BlendingState& blending = controllerMemory.m_BlendingStateArray[layerIndex];
    MotionBlendList& list = *workspace.m_BlendList;
    // Borrows the mask that AddBlendingStateToList also uses. ValuesFromClip rewrites it for each
    // clip, and only its union into the layer mask outlives the iteration.
    ValueArrayMask& leafMask = *workspace.m_InterruptedMask;
    float* clipValues = setMemory.m_ClipOutput->m_Values;

    // A full list ends the loop and the remaining motions are left out. Motions skipped below do
    // not advance used, so the entries stay contiguous.
    for (uint32_t i = 0; i < motions.m_Count && used < list.m_Capacity; ++i)
    {
        int32_t c = motions.m_ClipIndex[i];
        if (c < 0 || (uint32_t)c >= set.m_ClipCount || (uint32_t)c >= setMemory.m_ClipCount)
            continue;
        const AnimationSetClip& record = set.m_Clips[(uint32_t)c];
        ClipMemory* clipMemory = setMemory.m_ClipMemory[(uint32_t)c];
        if (record.m_Clip == nullptr || clipMemory == nullptr)
            continue;
        const ClipMuscleConstant& clip = *record.m_Clip;
        float timeScale = motions.m_TimeScale[i];
        bool reverse = timeScale < 0;
        // ComputeClipTime takes one offset, so the clip's and the motion's are summed here.
        // clipInput carries the motion's own offset alone, since the functions that take it also
        // receive the clip.
        float cycleOffset = clip.m_CycleOffset + motions.m_CycleOffset[i];

        ClipInput clipInput;
        clipInput.time = block.m_Time;
        clipInput.previousTime = block.m_PreviousTime;
        clipInput.timeScale = timeScale;
        clipInput.mirror = motions.m_Mirror[i] != 0;
        clipInput.cycleOffset = motions.m_CycleOffset[i];
        MotionOutput* motion = modes.motion && list.m_Motions != nullptr ? list.m_Motions[used] : nullptr;
        // Generic motion is computed here in one call. For a human only the previous references
        // are made now, because EvaluateHumanClip needs the curve values sampled further down.
        if (motion != nullptr)
        {
            if (modes.human)
                ComputeHumanPrevReferences(clip, clipInput, *motion, *clipMemory);
            else
                ComputeGenericMotion(clip, clipInput, *motion, *clipMemory);
        }

        ValueArray& values = outputValues != nullptr && used == 0 ? *outputValues : *list.m_Values[used];
        ClipTime time =
            ComputeClipTime(clip.m_LoopTime, reverse, block.m_Time, clip.m_StartTime, clip.m_StopTime, cycleOffset);
        EvaluateClip(*clip.m_Clip, time.seconds, *clipMemory, clipValues);

        // A state that does not write defaults fills slots without a curve from the layer's
        // blended values and marks them as driven, so they hold their value. A state that writes
        // defaults puts the default there but leaves the slot unmarked.
        const ValueArray& defaults =
            block.m_WriteDefaultValues ? *constant.m_DefaultValues : *blending.m_DynamicValuesBlending;
        ValuesFromClip(defaults, clipValues, record.m_CurveBindings, set.m_ObjectReferenceEntrySize, values, leafMask,
                       !block.m_WriteDefaultValues);
        MaskUnion(*workspace.m_LayerMask, leafMask);

        bool loopBlend = clip.m_LoopTime && clip.m_LoopBlend;
        // An additive clip needs the start values as its reference, a loop-blended one needs both
        // ends. This comes before the motion step, which may rewrite the scratch arrays.
        if (additive || loopBlend)
            ValueDeltasFromClip(clip, record.m_CurveBindings, leafMask, *workspace.m_ScratchValuesA,
                                *workspace.m_ScratchValuesB);

        if (motion != nullptr)
        {
            if (modes.human && list.m_HumanPoses != nullptr)
            {
                ClipInput targetInput = clipInput;
                // Limits the index to 0 through 5: the input's default of -1 becomes 0, and 7
                // becomes 5.
                targetInput.targetIndex =
                    input.m_TargetIndex < 0 ? 0 : (input.m_TargetIndex > 5 ? 5 : input.m_TargetIndex);
                targetInput.targetTime = input.m_TargetTime;
                HumanPose& pose = *list.m_HumanPoses[used];
                EvaluateHumanClip(clip, targetInput, clipValues, *motion, pose, *clipMemory);
                if (additive && avatarWorkspace.m_HumanPose != nullptr)
                {
                    HumanPose& reference = *avatarWorkspace.m_HumanPose;
                    HumanPoseFromStartValues(clip, reference);
                    if (clip.m_Mirror)
                        HumanPoseMirror(reference);
                    // The motion is folded back into the root before the start pose is subtracted,
                    // because ResetMotion then clears it. An additive entry thus carries its
                    // movement in the pose difference and not as root motion.
                    pose.m_RootX = MulX(motion->m_MotionX, pose.m_RootX);
                    HumanPoseSub(pose, pose, reference);
                    for (HumanGoal& goal : pose.m_GoalArray)
                        goal.m_X = xform();
                    ResetMotion(*motion);
                }
            }
            else if (rootBone)
            {
                // An additive clip contributes no root motion of its own here, so its motion is
                // cleared instead of being taken out of the bone.
                if (additive)
                    ResetMotion(*motion);
                else
                    RemoveMotionFromRootBone(constant, *motion, values, avatarWorkspace);
            }
            // A driven gravity slot decides the weight; otherwise humans and root bones follow the
            // clip's vertical setting, and the rest get 1. The slot is read before the additive
            // and loop corrections below change it, so the weight is the sampled value and not an
            // offset.
            int32_t gravity = set.m_GravityWeightIndex;
            if (gravity != -1 && (uint32_t)gravity < values.m_FloatCount && leafMask.m_FloatValues[(uint32_t)gravity])
                motion->m_GravityWeight = values.m_FloatValues[(uint32_t)gravity];
            else if (modes.human || rootBone)
                motion->m_GravityWeight = clip.m_LoopBlendPositionY ? 1.0f : 0.0f;
            else
                motion->m_GravityWeight = 1.0f;
            // Without linear velocity blending, the entry carries movement over its own time step
            // instead of speed: a velocity of 2 with a step of 0.5 becomes 1. Readers of the
            // blended motion must know which form they get.
            if (!input.m_LinearVelocityBlending)
            {
                motion->m_Velocity = Scale(motion->m_Velocity, motion->m_DeltaTime);
                motion->m_AngularVelocity = Scale(motion->m_AngularVelocity, motion->m_DeltaTime);
            }
        }

        if (additive)
            SubtractReferenceValues(*workspace.m_ScratchValuesA, values, leafMask);
        if (loopBlend)
            LoopBlendValues(*workspace.m_ScratchValuesA, *workspace.m_ScratchValuesB, values, leafMask,
                            time.normalized);

        // A motion weighing 0.25 in a state weighing 0.5 enters the list with 0.125.
        blendWeights[used] = motions.m_Weight[i] * weight;

        // The clip info slots have their own capacity. When they run out the clip is still
        // blended, but no record of it is kept.
        if (workspace.m_ClipInfoCount < workspace.m_ClipInfoCapacity)
        {
            ClipInfoSlot& slot = workspace.m_ClipInfoSlots[workspace.m_ClipInfoCount];
            slot.m_ClipIndex = record.m_ClipIndex;
            slot.m_LayerIndex = (int32_t)layerIndex;
            slot.m_Weight = blendWeights[used];
            slot.m_TimeScale = timeScale;
            slot.m_StateID = block.m_ID;
            slot.m_FirstEval = controllerMemory.m_FirstEval == 1 ? 1 : 0;
            slot.m_Time = time.seconds;
            slot.m_PreviousTime = ComputeClipTime(clip.m_LoopTime, reverse, block.m_PreviousTime, clip.m_StartTime,
                                                  clip.m_StopTime, cycleOffset)
                                      .seconds;
            // While the flags are undecided, their bits mean nothing and the clip counts as
            // neither entered nor exiting.
            bool entered = block.m_MessageFlags != kStateMessagesUndecided && (block.m_MessageFlags & 1u) != 0;
            bool exiting = block.m_MessageFlags != kStateMessagesUndecided && (block.m_MessageFlags & 2u) != 0;
            if (entered && !clip.m_LoopTime && slot.m_Time == 0.0f)
                // Entering at the very start still reports the first frame's
                // events: the previous time lies just before it.
                slot.m_PreviousTime = clip.m_StopTime == 0.0f
                                          ? kEnteredPreviousTime
                                          : ComputeClipTime(true, reverse, block.m_PreviousTime, clip.m_StartTime,
                                                            clip.m_StopTime, cycleOffset)
                                                .seconds;
            else if (exiting && clip.m_LoopTime)
            {
                // A looping clip in a state being left is reported up to the end of the
                // transition. If the transition began at 0.6 in the clip and lasts 0.3, the time
                // becomes 0.9 and a later previous time is pulled back to it. If the end lies
                // beyond the stop time, the slot keeps the times computed above.
                float end = ComputeClipTime(true, reverse, machineMemory.m_TransitionStartTime, clip.m_StartTime,
                                            clip.m_StopTime, cycleOffset)
                                .seconds +
                            machineMemory.m_TransitionDuration;
                if (end <= clip.m_StopTime)
                {
                    slot.m_Time = end;
                    if (slot.m_PreviousTime > end)
                        slot.m_PreviousTime = end;
                }
            }
            ++workspace.m_ClipInfoCount;
        }
        ++used;
    }

    // A state without motions that does not write defaults still has weight to place. The layer's
    // blended values stand in for it as one entry, so the layer holds its pose. A weight of 0 adds
    // no entry.
    if (!block.m_WriteDefaultValues && motions.m_Count == 0 && weight > 0)
        AddBlendingStateToList(constant, blending, layerIndex, weight, used, workspace, outputValues);
}
}  // namespace Kinemot
