/*
 * Builds a controller from a description, binds animator records to it and steps its state
 * machines one frame at a time, so a test can set parameters, step, and read the resulting memory.
 * Small factory functions assemble the description from conditions, transitions, states and
 * parameters. Parameter setters and play requests only write into the bound records; the next step
 * evaluates them. Everything after construction depends on the binding having succeeded, so a test
 * checks that first.
 */
#pragma once

// An animator's records around a controller made by the builder, stepped
// the way the animator steps them, for tests of the controller evaluation.

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/AnimationRuntime/AnimatorBinding.h"
#include "Runtime/AnimationRuntime/ControllerBuilder.h"
#include "Runtime/AnimationRuntime/StateMachine.h"

namespace Kinemot
{
// Owns the controller constant, the clip set and the records bound to them. The accessors
// dereference the bound records without a check, so they are valid only while Bound() is true.
class ControllerHarness
{
public:
    // By default there is one clip of length 1 and no avatar. The label applies to the record
    // allocator alone, so a test can account for the records apart from the controller and clip
    // set.
    explicit ControllerHarness(const ControllerDescription& description, const std::vector<float>& clipLengths = {1},
                               const AvatarConstant* avatar = nullptr, MemLabelIdentifier recordLabel = kMemAnimation,
                               void (*damage)(ControllerConstant&) = nullptr)
        : m_Blobs(4096), m_Records(recordLabel)
    {
        m_Controller = BuildControllerConstant(description, m_Blobs);
        // A refused description leaves m_Set null and m_Bound false, so Constant() and Set() must
        // not be used either.
        if (m_Controller == nullptr)
            return;
        // Indexes the validator refuses, set after it ran, to show how the
        // evaluation copes on its own.
        if (damage != nullptr)
            damage(*m_Controller);
        // Runs after the damage callback, so the clip set and the binding below also see the
        // altered constant.
        m_Set = BuildClipSetForLengths(*m_Controller, clipLengths, m_Blobs, m_Blobs);
        // The controller records are bound only if the avatar records were; either failure leaves
        // m_Bound false.
        m_Bound = BindAvatarRecords(m_Bind, avatar, true, xform(), m_Records) &&
                  BindControllerRecords(m_Bind, *m_Controller, *m_Set, *m_Controller->m_Values,
                                        m_Controller->m_DefaultValues.Get(), false, m_Records);
    }
    ~ControllerHarness()
    {
        // The records go first because they were bound against the set released next.
        UnbindRecords(m_Bind, m_Records);
        ReleaseAnimationSet(m_Set, m_Blobs);
    }
    // A copy would hold the same raw pointers and release them a second time.
    ControllerHarness(const ControllerHarness&) = delete;
    ControllerHarness& operator=(const ControllerHarness&) = delete;

    bool Bound() const { return m_Bound; }

    // One frame the way the animator runs it: the first frame with time is
    // the first evaluation.
    void Step(float deltaTime)
    {
        ControllerMemory& memory = Controller();
        // Steps of 0, 0.1 and 0.1 evaluate with m_FirstEval at 0, 1 and 2: a zero step does not
        // use up the first evaluation, and the value 1 lasts for a single call.
        if (memory.m_FirstEval == 0 && deltaTime != 0.0f)
            memory.m_FirstEval = 1;
        m_Bind.m_AvatarInput->m_DeltaTime = deltaTime;
        UpdateStateMachines(m_Bind.m_AvatarConstant, *m_Bind.m_AvatarInput, m_Bind.m_AvatarOutput,
                            *m_Bind.m_AvatarMemory, *m_Bind.m_AvatarWorkspace, m_Controller, m_Set);
        if (m_Bind.m_AvatarMemory->m_ControllerMemory.IsNull())
            return;
        if (memory.m_FirstEval == 1)
            memory.m_FirstEval = 2;
    }

    // Only files the request; the switch is left to the next Step. A second Play on the same layer
    // before then overwrites the first.
    void Play(uint32_t layer, int32_t stateID, float normalizedTime = 0, float transitionDuration = 0)
    {
        GotoStateRequest& request = m_Bind.m_AvatarInput->m_GotoStateInfos[layer];
        request.m_StateID = stateID;
        request.m_NormalizedTime = normalizedTime;
        request.m_TransitionDuration = transitionDuration;
        // Requests are kept per layer but the flag per state machine, so the layer's index has to
        // be mapped: a layer whose m_StateMachineIndex is 0 flags Memory(0), whatever its own
        // number.
        Memory(m_Controller->m_LayerArray[layer]->m_StateMachineIndex).m_ActiveGotoState = true;
    }

    ControllerMemory& Controller() { return *m_Bind.m_AvatarMemory->m_ControllerMemory; }
    StateMachineMemory& Memory(uint32_t i = 0) { return *Controller().m_StateMachineMemory[i]; }
    StateMachineWorkspace& Workspace(uint32_t i = 0)
    {
        return *m_Bind.m_AvatarWorkspace->m_ControllerWorkspace->m_StateMachineWorkspaces[i];
    }
    StateMachineEvaluationContext& Context(uint32_t i = 0)
    {
        return *m_Bind.m_AvatarWorkspace->m_ControllerWorkspace->m_EvaluationContexts[i];
    }
    ValueArray& Values() { return *Controller().m_Values; }
    const ControllerConstant& Constant() const { return *m_Controller; }
    const AnimationSet& Set() const { return *m_Set; }
    AnimatorRecords& Records() { return m_Bind; }

    // Maps a parameter id to its place in the array for its type, which is m_Index and not the
    // position in m_ValueArray. The type is not checked, so the caller must pick the setter that
    // matches it. An unknown id fails the test without stopping it, and entry 0 stands in so that
    // -1 never becomes a huge unsigned index.
    uint32_t Slot(uint32_t id) const
    {
        int32_t index = FindValueIndex(m_Controller->m_Values.Get(), id);
        EXPECT_GE(index, 0) << "no parameter " << id;
        return m_Controller->m_Values->m_ValueArray[(uint32_t)(index < 0 ? 0 : index)].m_Index;
    }
    void SetFloat(uint32_t id, float value) { Values().m_FloatValues[Slot(id)] = value; }
    void SetInt(uint32_t id, int32_t value) { Values().m_IntValues[Slot(id)] = value; }
    void SetBool(uint32_t id, bool value) { Values().m_BoolValues[Slot(id)] = value ? 1 : 0; }
    bool GetBool(uint32_t id) { return Values().m_BoolValues[Slot(id)] != 0; }

private:
    // Both allocators are declared before the records, so they are destroyed after them.
    memory::ChainedAllocator m_Blobs;
    memory::KinemotAllocator m_Records;
    ControllerConstant* m_Controller = nullptr;
    AnimationSet* m_Set = nullptr;
    AnimatorRecords m_Bind;
    bool m_Bound = false;
};

inline ConditionDescription Condition(uint32_t mode, uint32_t id, float threshold = 0)
{
    ConditionDescription condition;
    condition.mode = mode;
    condition.eventID = id;
    condition.threshold = threshold;
    return condition;
}

inline TransitionDescription TransitionTo(uint32_t destination, std::vector<ConditionDescription> conditions,
                                          float duration = 0)
{
    TransitionDescription transition;
    transition.destination = destination;
    transition.conditions = std::move(conditions);
    transition.duration = duration;
    return transition;
}

// A state playing clip record `clip` (clip id 1000 + clip) in motion set 0.
inline StateDescription ClipState(uint32_t fullPathID, uint32_t clip)
{
    StateDescription state;
    state.fullPathID = fullPathID;
    state.nameID = fullPathID + 1;
    state.pathID = fullPathID + 2;
    MotionSetDescription motionSet;
    motionSet.blendTree = 0;
    motionSet.clipIDs = {1000 + clip};
    motionSet.indexOffset = clip;
    state.motionSets.push_back(motionSet);
    state.blendTrees.push_back(SingleClipTree(1000 + clip));
    return state;
}

// One layer over one state machine with the given states and parameters.
inline ControllerDescription SingleLayer(std::vector<StateDescription> states,
                                         std::vector<ParameterDescription> parameters = {})
{
    ControllerDescription description;
    description.parameters = std::move(parameters);
    StateMachineDescription stateMachine;
    stateMachine.states = std::move(states);
    description.stateMachines.push_back(stateMachine);
    description.layers.push_back(LayerDescription());
    return description;
}

// The value is handed over as a float whatever the type.
inline ParameterDescription Parameter(uint32_t id, uint32_t type, float value = 0)
{
    ParameterDescription parameter;
    parameter.id = id;
    parameter.type = type;
    parameter.value = value;
    return parameter;
}
}  // namespace Kinemot
