/*
 * Advances the state machines of a controller by one time step and leaves each state's time, clip
 * list and transition weight in the workspace for later blending. UpdateStateMachines builds a
 * pass per machine and hands it to UpdateStateMachine, which times the current state, starts a
 * requested play or searches the transition lists, then times the next state and completes the
 * transition once its time reaches 1. Progress persists in the memory record, while the workspace
 * is refilled by the update. Used triggers are just marked on the way and cleared after the last
 * machine, and an unbound controller ends the whole pass at once.
 */
#include "Runtime/AnimationRuntime/StateMachine.h"

#include <cmath>

#include "Runtime/AnimationRuntime/StateMachineBehaviourMessages.h"

namespace Kinemot
{
namespace
{
// The message sets a state block can carry. A started transition or play gives the next block the
// enter set, a completed transition gives the current block the exit set, and TimeState fills in a
// block that is still undecided.
enum
{
    kBitsEnter = 25,
    kBitsExit = 26,
    kBitsUpdate = 28,
};

// Everything the transition functions of one state machine update share.
struct UpdateScope
{
    // Borrowed for the length of one UpdateStateMachine call. The memory and workspace records
    // behind these references can disappear while a behaviour message runs, so ControllerUnbound
    // has to be asked before they are used again.
    const StateMachineConstant& stateMachine;
    StateMachinePass& pass;
    StateMachineWorkspace& workspace;
    StateMachineMemory& memory;
    StateMachineEvaluationContext& context;
    const AnimationSet* animationSet;
};

// Without a message context or a sender no behaviour can have run, so the controller counts as
// bound.
bool ControllerUnbound(const StateMachinePass& pass)
{
    return pass.m_MessageContext != nullptr && pass.m_MessageContext->m_Sender != nullptr &&
           !pass.m_MessageContext->m_Sender->HasBoundController();
}

uint32_t StateCount(const StateMachineConstant& stateMachine)
{
    return stateMachine.m_StateConstantArray.m_Count;
}

// Needs at least one state, because the fallback still reads entry 0. UpdateStateMachine returns
// before its first call here when the array is empty.
const StateConstant& StateAt(const StateMachineConstant& stateMachine, uint32_t index)
{
    // An index that names no state is state 0.
    return *stateMachine.m_StateConstantArray[index < StateCount(stateMachine) ? index : 0];
}

// Returns null for an id that the parameter table does not hold, which callers treat as a failed
// condition or as nothing to consume.
const ValueConstant* FindParameter(const ValueArrayConstant* parameters, uint32_t id)
{
    int32_t index = FindValueIndex(parameters, id);
    return index < 0 ? nullptr : &parameters->m_ValueArray[(uint32_t)index];
}

// An empty list holds. A selector transition without conditions is therefore taken
// unconditionally, unlike a state transition without exit time and conditions, which
// CheckTransition rejects.
bool AllConditions(const BlobArray<OffsetPtr<ConditionConstant>>& conditions, const ValueArrayConstant* parameters,
                   const ValueArray& values)
{
    for (uint32_t i = 0; i < conditions.m_Count; ++i)
        if (!EvaluateCondition(*conditions[i], parameters, values))
            return false;
    return true;
}

// Every If on a trigger marks it consumed; the pass clears it at its end.
void ConsumeTriggers(const BlobArray<OffsetPtr<ConditionConstant>>& conditions, const ValueArrayConstant* parameters,
                     uint8_t* flags, uint32_t flagCount)
{
    // The flags share their index with the bool values: flag i belongs to m_BoolValues[i], which
    // is how UpdateStateMachines finds the trigger to reset.
    if (flags == nullptr)
        return;
    for (uint32_t i = 0; i < conditions.m_Count; ++i)
    {
        const ConditionConstant& condition = *conditions[i];
        if (condition.m_ConditionMode != kConditionIf)
            continue;
        const ValueConstant* parameter = FindParameter(parameters, condition.m_EventID);
        if (parameter != nullptr && parameter->m_Type == kTriggerType && parameter->m_Index < flagCount)
            flags[parameter->m_Index] = 1;
    }
}

// Turns a transition's destination into a real state index. Values below kSelectorStateEncoding
// are states, and kSelectorStateEncoding + 2 is selector 2, whose own transitions then give the
// next destination. A dead end, such as no index, an unknown selector or no passing transition,
// yields state 0. When a behaviour unbinds the controller, stopped is set and the returned 0 has
// no meaning.
uint32_t ResolveDestination(UpdateScope& scope, uint32_t destination, bool& stopped)
{
    const StateMachineConstant& stateMachine = scope.stateMachine;
    uint32_t selectors = stateMachine.m_SelectorStateConstantArray.m_Count;
    const ValueArrayConstant* parameters = scope.context.m_Parameters;
    // A controller whose selectors lead into each other must still end:
    // after as many steps as there are selectors the walk gives up.
    for (uint32_t step = 0; step <= selectors; ++step)
    {
        // With 2 selectors the loop has 3 rounds: a chain through both uses two, and the third
        // turns the last destination into a state.
        if (ControllerUnbound(scope.pass))
        {
            stopped = true;
            return 0;
        }
        if (destination == kNoIndex)
            return 0;
        if (destination < kSelectorStateEncoding)
            return destination < StateCount(stateMachine) ? destination : 0;
        uint32_t index = destination - kSelectorStateEncoding;
        if (index >= selectors)
            return 0;
        const SelectorStateConstant& selector = *stateMachine.m_SelectorStateConstantArray[index];
        // Adds to the 1 that TryTransitions stored just before. A path over an exit selector and
        // then an entry selector ends as 1 | 4 | 2 = 7.
        scope.memory.m_TransitionType |= selector.m_IsEntry ? 2u : 4u;
        if (scope.pass.m_MessageContext != nullptr)
        {
            SendStateMachineMessage(*scope.pass.m_MessageContext, selector.m_FullPathID,
                                    selector.m_IsEntry ? kOnStateMachineEnter : kOnStateMachineExit);
            // The message may have run a behaviour that unbound the controller, so this test has
            // to come before the selector or the memory is read again.
            if (ControllerUnbound(scope.pass))
            {
                stopped = true;
                return 0;
            }
        }
        const SelectorTransitionConstant* taken = nullptr;
        // The first passing transition in array order wins. Without parameter values none can
        // pass, and the walk ends in state 0.
        for (uint32_t t = 0; t < selector.m_TransitionConstantArray.m_Count && taken == nullptr; ++t)
        {
            const SelectorTransitionConstant& candidate = *selector.m_TransitionConstantArray[t];
            if (scope.pass.m_Values != nullptr &&
                AllConditions(candidate.m_ConditionConstantArray, parameters, *scope.pass.m_Values))
                taken = &candidate;
        }
        if (taken == nullptr)
            return 0;
        // Marking leaves the trigger's value set, so a later selector in the same chain, or a
        // later state machine in the same pass, still sees it as true.
        ConsumeTriggers(taken->m_ConditionConstantArray, parameters, scope.context.m_TriggerConsumed,
                        scope.pass.m_Values != nullptr ? scope.pass.m_Values->m_BoolCount : 0);
        destination = taken->m_Destination;
    }
    return 0;
}

// Empties both blocks' motion lists.
void ClearMotionLists(StateBlock& block, uint32_t motionSets)
{
    // Works on the one block it is given and resets just the counts. Entries past a count are left
    // over from earlier updates and must not be read.
    if (block.m_MotionLists == nullptr)
        return;
    for (uint32_t k = 0; k < motionSets; ++k)
        block.m_MotionLists[k].m_Count = 0;
}

bool HasMotions(const StateBlock& block, uint32_t k)
{
    return block.m_MotionLists != nullptr && block.m_MotionLists[k].m_Count > 0;
}

// Evaluates the blend tree of each motion set, appends its leaves to the block's motion lists and
// returns the combined duration before the state's speed is applied. The lists must have been
// cleared first, as entries are added at the current count.
float StateDuration(UpdateScope& scope, const StateConstant& state, StateBlock& block)
{
    BlendTreeEvaluationSet* set = scope.context.m_BlendTreeSet;
    uint32_t motionSets = state.m_BlendTreeConstantIndexArray.m_Count;
    if (set == nullptr || block.m_MotionLists == nullptr)
        return 0.0f;
    // The index k runs through the set's inputs and outputs, the block's lists and the state's
    // leaf infos alike, so the smallest of their counts is the limit.
    if (motionSets > set->m_Count)
        motionSets = set->m_Count;
    if (motionSets > scope.workspace.m_MotionSetCount)
        motionSets = scope.workspace.m_MotionSetCount;
    if (motionSets > state.m_LeafInfoArray.m_Count)
        motionSets = state.m_LeafInfoArray.m_Count;

    float duration = 0.0f;
    // Later motion sets of synced layers that affect timing take their
    // share of the duration first, so walk from the last.
    float remainingShare = 1.0f;
    // With durations 2 and 4 for sets 0 and 1 and timing weights 1 and 0.25, set 1 adds 4 * 0.25 =
    // 1 and leaves a share of 0.75, then set 0 adds 0.75 * 2 = 1.5, for a total of 2.5. A set at
    // weight 1 leaves nothing to the sets below it.
    for (uint32_t k = motionSets; k-- > 0;)
    {
        int32_t treeIndex = state.m_BlendTreeConstantIndexArray[k];
        // A set without a valid tree keeps an empty list and takes no share of the duration, so
        // the remaining share passes on unchanged to the lower sets.
        if (treeIndex < 0 || (uint32_t)treeIndex >= state.m_BlendTreeConstantArray.m_Count)
            continue;
        const BlendTreeConstant& tree = *state.m_BlendTreeConstantArray[(uint32_t)treeIndex];
        const LeafInfoConstant& leafInfo = state.m_LeafInfoArray[k];
        BlendTreeInput& input = set->m_Inputs[k];
        input.m_Parameters = scope.context.m_Parameters;
        input.m_Values = scope.pass.m_Values;
        BlendTreeOutput& output = set->m_Outputs[k];
        ComputeBlendTreeLeaves(tree, input, output, set->m_Workspaces[k], scope.animationSet, leafInfo.m_IndexOffset);

        MotionList& list = block.m_MotionLists[k];
        // Searching on from the last match keeps duplicate clips apart. With ids {7, 9, 7} and
        // leaves 7, 7 the first leaf gets position 0 and the second position 2. This relies on the
        // leaves coming in the order of the id array: a leaf that isn't found from there on ends
        // the list.
        uint32_t search = 0;
        for (uint32_t l = 0; l < output.m_Capacity && output.m_Leaves[l].m_ClipID != -1; ++l)
        {
            const BlendTreeLeaf& leaf = output.m_Leaves[l];
            uint32_t position = search;
            while (position < leafInfo.m_IDArray.m_Count && leafInfo.m_IDArray[position] != (uint32_t)leaf.m_ClipID)
                ++position;
            if (position >= leafInfo.m_IDArray.m_Count)
                break;
            search = position + 1;
            if (list.m_Count >= list.m_Capacity)
                break;
            uint32_t entry = list.m_Count++;
            list.m_ClipIndex[entry] = (int32_t)(leafInfo.m_IndexOffset + position);
            list.m_Weight[entry] = leaf.m_Weight;
            list.m_TimeScale[entry] = leaf.m_TimeScale * state.m_Speed;
            // Two mirrors cancel out: a mirrored leaf in a mirrored state plays unmirrored.
            list.m_Mirror[entry] = (state.m_Mirror ? 1 : 0) ^ (leaf.m_Mirror != 0 ? 1 : 0);
            // A mirrored state is shifted by half a cycle. The leaf's own mirror flag adds no such
            // shift here.
            list.m_CycleOffset[entry] = leaf.m_CycleOffset + state.m_CycleOffset + (state.m_Mirror ? 0.5f : 0.0f);
        }
        float weight = k < scope.pass.m_TimingWeightCount ? scope.pass.m_TimingWeights[k] : 0.0f;
        duration += remainingShare * output.m_Duration * weight;
        remainingShare *= 1.0f - weight;
    }
    return duration;
}

// Refills one block for its state and moves the state's time forward. Times count cycles of the
// state, so 1.5 is the middle of the second cycle. The time comes from a pending start, from a
// start point already in memory, or from the last update plus this step, and is stored as the
// starting point of the next update.
float TimeState(UpdateScope& scope, const StateConstant& state, bool isCurrent, bool placeAtDestination)
{
    StateMachineMemory& memory = scope.memory;
    StateBlock& block = isCurrent ? scope.workspace.m_CurrentBlock : scope.workspace.m_NextBlock;
    ClearMotionLists(block, scope.workspace.m_MotionSetCount);
    block.m_IKOnFeet = state.m_IKOnFeet;
    block.m_WriteDefaultValues = state.m_WriteDefaultValues;

    float duration = StateDuration(scope, state, block);
    // A state at speed 0 never ends: its duration is infinite and time
    // stands still in it.
    duration = state.m_Speed == 0.0f ? INFINITY : duration / std::fabs(state.m_Speed);
    // A duration of 0 would divide by zero, so the step is then used as it is. With an infinite
    // duration dt / g is 0, which is what holds the time still.
    float g = duration == 0.0f ? 1.0f : duration;
    float dt = scope.pass.m_DeltaTime;

    float time, previous;
    GotoStateRequest* request = scope.pass.m_GotoRequest;
    // A request with state id 0 names no target and places whichever state is being timed. For the
    // next state it carries the start written by TryTransitions; a request with another id is left
    // for UpdateStateMachine to resolve. With normalized time 0.2, 0.5 seconds and a duration of 2
    // the state starts at 0.2 + 0.25 = 0.45.
    if (memory.m_ActiveGotoState && request != nullptr && request->m_StateID == 0)
    {
        time = request->m_NormalizedTime + request->m_TimeInSeconds / g;
        // The previous time is set back by one step, so that the interval still spans this frame's
        // delta even though the state has just jumped.
        previous = time - dt / g;
        memory.m_ActiveGotoState = false;
        // The seconds are used up here, so a later use of the same request does not add them
        // again.
        request->m_TimeInSeconds = 0.0f;
    }
    else if (placeAtDestination)
    {
        // UpdateStateMachine has already stored the start of a requested play in this field, so
        // this frame stands at that point instead of stepping past it.
        time = memory.m_NextStatePreviousTime;
        previous = time - dt / g;
    }
    else
    {
        previous = isCurrent ? memory.m_CurrentStatePreviousTime : memory.m_NextStatePreviousTime;
        time = previous + dt / g;
    }
    block.m_Time = time;
    block.m_PreviousTime = previous;
    if (isCurrent)
    {
        memory.m_CurrentStatePreviousTime = time;
        memory.m_CurrentStateDuration = duration;
    }
    else
    {
        memory.m_NextStatePreviousTime = time;
        memory.m_NextStateDuration = duration;
    }
    block.m_ID = state.m_FullPathID;
    // Flags decided earlier must survive: TryTransitions and a started play set the enter set
    // before the next state is timed.
    if (block.m_MessageFlags == kStateMessagesUndecided)
        block.m_MessageFlags = scope.pass.m_FirstEval == 1 ? kBitsEnter : kBitsUpdate;
    return duration;
}

// Returns false when the controller was unbound while resolving.
bool TryTransitions(UpdateScope& scope, const BlobArray<OffsetPtr<TransitionConstant>>& list, uint32_t count,
                    const TransitionTest& test, TransitionResult& result, int32_t owner)
{
    // Fires the first transition among the first count entries that passes and isn't a barred self
    // transition, then records it in the memory. The return value tells whether the controller is
    // still bound; whether something fired is in result.m_Fired.
    StateMachineMemory& memory = scope.memory;
    for (uint32_t i = 0; i < count && i < list.m_Count; ++i)
    {
        const TransitionConstant& transition = *list[i];
        CheckTransition(transition, test, scope.context.m_Parameters, result);
        if (!result.m_Passed)
            continue;
        // The raw destination is compared, before selectors are resolved, so a selector that leads
        // back to the current state is not held back here. The test does not apply while a
        // transition is running.
        if (!transition.m_CanTransitionToSelf && !memory.m_InTransition &&
            transition.m_DestinationState == memory.m_CurrentStateIndex)
        {
            result.m_Passed = false;
            continue;
        }
        ConsumeTriggers(transition.m_ConditionConstantArray, scope.context.m_Parameters,
                        scope.context.m_TriggerConsumed, test.m_Values != nullptr ? test.m_Values->m_BoolCount : 0);
        // Has to be read before the next line sets m_InTransition, or a first transition would
        // count as an interruption.
        memory.m_InInterruptedTransition = memory.m_InTransition;
        memory.m_InTransition = true;
        // Set before ResolveDestination, which adds its selector bits to this value.
        memory.m_TransitionType = 1;
        bool stopped = false;
        uint32_t next = ResolveDestination(scope, transition.m_DestinationState, stopped);
        // Leaves without another write, since the memory record may be gone by now.
        if (stopped)
            return false;
        memory.m_NextStateIndex = next;
        memory.m_TransitionIndex = (int32_t)i;
        // The owner and the index together let ActiveTransition find this transition again in
        // later updates. An owner of -1 stands for the any-state list.
        memory.m_TransitionSourceStateIndex = owner;
        memory.m_TransitionDuration = transition.m_TransitionDuration;
        memory.m_TransitionOffset = transition.m_TransitionOffset;
        memory.m_TransitionTime = 0.0f;
        memory.m_TransitionStartTime = transition.m_HasExitTime ? transition.m_ExitTime : test.m_CurrentTime;
        // The next state's start travels through the layer's play request.
        memory.m_ActiveGotoState = true;
        if (GotoStateRequest* request = scope.pass.m_GotoRequest)
        {
            request->m_StateID = 0;
            request->m_NormalizedTime = transition.m_TransitionOffset;
            // The remainder counts cycles of the current state, and the next state may have
            // another length, so it travels in seconds. A remainder of 0.1 in a state of 2 seconds
            // is 0.2 seconds, which is 0.4 of a next state lasting 0.5. An infinite duration would
            // give infinity or, times 0, NaN, so it sends 0.
            request->m_TimeInSeconds =
                std::isinf(memory.m_CurrentStateDuration) ? 0.0f : result.m_Remainder * memory.m_CurrentStateDuration;
        }
        scope.workspace.m_NextBlock.m_ID = StateAt(scope.stateMachine, next).m_FullPathID;
        scope.workspace.m_NextBlock.m_MessageFlags = kBitsEnter;
        result.m_Fired = true;
        return true;
    }
    return true;
}

// How many transition lists a running transition lets the search try.
uint32_t ListCount(const TransitionConstant* active)
{
    // The count includes the any-state list, which is tried first. Without an active transition
    // the other one is the current state's list.
    if (active == nullptr)
        return 2;
    switch (active->m_InterruptionSource)
    {
        case kInterruptionSource:
        case kInterruptionDestination:
            return 2;
        case kInterruptionSourceThenDestination:
        case kInterruptionDestinationThenSource:
            return 3;
        default:
            // Any other interruption source lets nothing interrupt the transition, not even the
            // any-state list.
            return 0;
    }
}

// The state whose list is list i (1 or 2) under the active transition.
uint32_t ListOwner(const TransitionConstant* active, uint32_t i, const StateMachineMemory& memory)
{
    // The current state is the default, which also serves the case without an active transition.
    // For source then destination, list 1 belongs to the current state and list 2 to the next.
    bool next = false;
    if (active != nullptr)
    {
        switch (active->m_InterruptionSource)
        {
            case kInterruptionDestination:
                next = true;
                break;
            case kInterruptionSourceThenDestination:
                next = i == 2;
                break;
            case kInterruptionDestinationThenSource:
                next = i == 1;
                break;
            default:
                break;
        }
    }
    return next ? memory.m_NextStateIndex : memory.m_CurrentStateIndex;
}

// Where the active transition's own list sits among the lists tried.
void OrderedPosition(const TransitionConstant& active, const StateMachineMemory& memory, int32_t& position,
                     int32_t& own)
{
    // Position is the index of the list at which an ordered search ends, and own tells where the
    // transition came from: 0 for any state, 1 for the current state, 2 for another one. A
    // position of -1 stops the search before its first list.
    int32_t source = memory.m_TransitionSourceStateIndex;
    if (source == -1)
    {
        position = 0;
        own = 0;
        return;
    }
    // A source that isn't the current state was the next state when this transition interrupted an
    // earlier one.
    bool fromCurrent = (uint32_t)source == memory.m_CurrentStateIndex;
    own = fromCurrent ? 1 : 2;
    switch (active.m_InterruptionSource)
    {
        case kInterruptionSource:
            position = fromCurrent ? 1 : -1;
            break;
        case kInterruptionDestination:
            position = fromCurrent ? -1 : 1;
            break;
        case kInterruptionSourceThenDestination:
            position = fromCurrent ? 1 : 2;
            break;
        case kInterruptionDestinationThenSource:
            position = fromCurrent ? 2 : 1;
            break;
        default:
            position = -1;
            break;
    }
}
}  // namespace

// A missing parameter, a wrong type or a slot out of range fails the condition in every mode. The
// negated modes are no exception: IfNot on an unknown parameter is false, not true.
bool EvaluateCondition(const ConditionConstant& condition, const ValueArrayConstant* parameters,
                       const ValueArray& values)
{
    const ValueConstant* parameter = FindParameter(parameters, condition.m_EventID);
    if (parameter == nullptr)
        return false;
    uint32_t slot = parameter->m_Index;
    uint32_t type = parameter->m_Type;
    bool isBool = type == kBoolType || type == kTriggerType;
    switch (condition.m_ConditionMode)
    {
        case kConditionIf:
        case kConditionIfNot:
        {
            if (!isBool || slot >= values.m_BoolCount)
                return false;
            bool set = values.m_BoolValues[slot] != 0;
            return condition.m_ConditionMode == kConditionIf ? set : !set;
        }
        case kConditionGreater:
        case kConditionLess:
        {
            float value;
            if (type == kFloatType && slot < values.m_FloatCount)
                value = values.m_FloatValues[slot];
            else if (type == kIntType && slot < values.m_IntCount)
                value = (float)values.m_IntValues[slot];
            else
                return false;
            return condition.m_ConditionMode == kConditionGreater ? value > condition.m_EventThreshold
                                                                  : value < condition.m_EventThreshold;
        }
        case kConditionEquals:
        case kConditionNotEqual:
        {
            if (type != kIntType || slot >= values.m_IntCount)
                return false;
            // The integer is converted to float before the comparison, which is exact for
            // magnitudes up to 16777216.
            bool equal = (float)values.m_IntValues[slot] == condition.m_EventThreshold;
            return condition.m_ConditionMode == kConditionEquals ? equal : !equal;
        }
        default:
            return false;
    }
}

// Passes when the exit time, if there is one, was crossed in this step and all conditions hold. A
// transition with neither exit time nor conditions does not pass. The remainder is the part of the
// step that lies beyond the exit time, in cycles of the state.
void CheckTransition(const TransitionConstant& transition, const TransitionTest& test,
                     const ValueArrayConstant* parameters, TransitionResult& result)
{
    result.m_Passed = transition.m_ConditionConstantArray.m_Count > 0;
    result.m_Remainder = 0.0f;
    if (transition.m_HasExitTime)
    {
        result.m_Passed = false;
        float e = transition.m_ExitTime, c = test.m_CurrentTime, p = test.m_PreviousTime;
        // An exit time above 1 is compared with the full time and so is crossed once as the state
        // plays on, while one up to 1 is compared with the fraction and can be crossed again in
        // each cycle. The interval excludes its start and includes its end, so two adjoining steps
        // don't both claim the same exit time.
        if (e > 1.0f)
        {
            if (p < e && e <= c)
            {
                result.m_Passed = true;
                result.m_Remainder = c - e;
            }
        }
        else
        {
            float u = p - std::trunc(p), v = c - std::trunc(c);
            float a = u, b = v;
            // The fraction wrapped, so the step is tried on both sides of the cycle's end. From
            // 0.9 to 1.1, u is 0.9 and v is 0.1, giving a = -0.1 and b = 1.1. An exit time of 0.05
            // passes the first test with remainder 0.05, and one of 0.95 passes the second with
            // remainder 0.15.
            if (u > v)
            {
                a = u - 1.0f;
                b = v + 1.0f;
            }
            if (a < e && e <= v)
            {
                result.m_Passed = true;
                result.m_Remainder = v - e;
            }
            else if (u < e && e <= b)
            {
                result.m_Passed = true;
                result.m_Remainder = b - e;
            }
        }
        if (!result.m_Passed)
            return;
    }
    // Without conditions the exit time's verdict stands; otherwise the first failing condition
    // ends the check.
    for (uint32_t i = 0; i < transition.m_ConditionConstantArray.m_Count; ++i)
    {
        result.m_Passed = test.m_Values != nullptr &&
                          EvaluateCondition(*transition.m_ConditionConstantArray[i], parameters, *test.m_Values);
        if (!result.m_Passed)
            return;
    }
}

// Accepts a full path, path or name id. When several states match, such as states sharing a name,
// the first in array order is returned, and -1 means no match.
int32_t FindStateByID(const StateMachineConstant& stateMachine, uint32_t id)
{
    for (uint32_t i = 0; i < StateCount(stateMachine); ++i)
    {
        const StateConstant& state = *stateMachine.m_StateConstantArray[i];
        if (state.m_FullPathID == id || state.m_PathID == id || state.m_NameID == id)
            return (int32_t)i;
    }
    return -1;
}

// Looks the running transition up from the indices in memory. Null means that none is running,
// that it was started by a play request and so has no constant, or that the stored indices don't
// fit this state machine.
const TransitionConstant* ActiveTransition(const StateMachineConstant& stateMachine, const StateMachineMemory& memory)
{
    if (memory.m_TransitionIndex < 0)
        return nullptr;
    uint32_t index = (uint32_t)memory.m_TransitionIndex;
    const BlobArray<OffsetPtr<TransitionConstant>>* list = &stateMachine.m_AnyStateTransitionConstantArray;
    if (memory.m_TransitionSourceStateIndex != -1)
    {
        uint32_t source = (uint32_t)memory.m_TransitionSourceStateIndex;
        if (source >= StateCount(stateMachine))
            return nullptr;
        list = &stateMachine.m_StateConstantArray[source]->m_TransitionConstantArray;
    }
    return index < list->m_Count ? (*list)[index].Get() : nullptr;
}

// Returns false when a behaviour unbound the controller during the update; the caller must then
// leave the memory and workspace alone.
bool UpdateStateMachine(const StateMachineConstant& stateMachine, StateMachinePass& pass,
                        StateMachineWorkspace& workspace, StateMachineMemory& memory,
                        StateMachineEvaluationContext& context, const AnimationSet* animationSet)
{
    UpdateScope scope{stateMachine, pass, workspace, memory, context, animationSet};
    uint32_t motionSets = workspace.m_MotionSetCount;
    workspace.m_NextWeight = 0.0f;
    workspace.m_Interrupted = false;
    ClearMotionLists(workspace.m_CurrentBlock, motionSets);
    ClearMotionLists(workspace.m_NextBlock, motionSets);
    float* autoWeights = memory.m_MotionSetAutoWeightArray.Get();
    uint32_t autoWeightCount = autoWeights != nullptr ? memory.m_MotionSetCount : 0;
    // The loops below write autoWeights[k] for these sets, so the count is cut to the array's
    // size, or to 0 without an array.
    if (motionSets > autoWeightCount)
        motionSets = autoWeightCount;
    if (StateCount(stateMachine) == 0)
    {
        for (uint32_t k = 0; k < autoWeightCount; ++k)
            autoWeights[k] = 0.0f;
        return true;
    }
    if (memory.m_CurrentStateIndex >= StateCount(stateMachine))
        memory.m_CurrentStateIndex = 0;
    if (memory.m_NextStateIndex >= StateCount(stateMachine))
        memory.m_NextStateIndex = 0;

    workspace.m_CurrentBlock.m_MessageFlags = kStateMessagesUndecided;
    workspace.m_NextBlock.m_MessageFlags = kStateMessagesUndecided;
    // Comes before the transition search because exit times are tested against the interval this
    // call computes.
    float currentDuration = TimeState(scope, StateAt(stateMachine, memory.m_CurrentStateIndex), true, false);

    TransitionTest test;
    test.m_Values = pass.m_Values;
    test.m_CurrentTime = workspace.m_CurrentBlock.m_Time;
    test.m_PreviousTime = workspace.m_CurrentBlock.m_PreviousTime;
    TransitionResult result;
    // Kept now, since both a started play and a fired transition set m_InTransition, and an
    // interruption is recognized by the old value.
    bool wasInTransition = memory.m_InTransition;

    for (uint32_t k = 0; k < autoWeightCount; ++k)
        autoWeights[k] = k < motionSets && HasMotions(workspace.m_CurrentBlock, k) ? 1.0f : 0.0f;

    bool playStarted = false;
    GotoStateRequest* request = pass.m_GotoRequest;
    if (memory.m_ActiveGotoState && request != nullptr)
    {
        int32_t found = FindStateByID(stateMachine, (uint32_t)request->m_StateID);
        if (found >= 0)
        {
            playStarted = true;
            memory.m_ActiveGotoState = false;
            memory.m_InTransition = true;
            memory.m_InDynamicTransition = true;
            memory.m_NextStateIndex = (uint32_t)found;
            // With index -1 ActiveTransition finds no constant, and m_InDynamicTransition keeps
            // the search below from running until this transition ends.
            memory.m_TransitionIndex = -1;
            memory.m_TransitionSourceStateIndex = -1;
            memory.m_TransitionDuration = request->m_TransitionDuration;
            memory.m_TransitionOffset = request->m_NormalizedTime;
            memory.m_TransitionTime = request->m_TransitionTime;
            memory.m_NextStatePreviousTime = request->m_TransitionTime + request->m_NormalizedTime;
            memory.m_InInterruptedTransition = wasInTransition;
            workspace.m_Interrupted = wasInTransition;
            workspace.m_NextBlock.m_ID = (uint32_t)request->m_StateID;
            workspace.m_NextBlock.m_MessageFlags = kBitsEnter;
        }
    }

    // Looked up before the search, because TryTransitions overwrites the stored index and owner.
    // The ordering below needs those of the transition that was already running.
    const TransitionConstant* active = ActiveTransition(stateMachine, memory);
    uint32_t lists = ListCount(active);
    int32_t position = 0, own = 0;
    bool ordered = active != nullptr && wasInTransition && active->m_OrderedInterruption;
    if (ordered)
        OrderedPosition(*active, memory, position, own);
    int32_t activeIndex = memory.m_TransitionIndex;

    if (!memory.m_InDynamicTransition && !playStarted)
    {
        for (uint32_t i = 0; i < lists && !result.m_Fired && !memory.m_InDynamicTransition; ++i)
        {
            if (ordered && (int32_t)i > position)
                break;
            const BlobArray<OffsetPtr<TransitionConstant>>* list;
            int32_t owner = -1;
            if (i == 0)
                list = &stateMachine.m_AnyStateTransitionConstantArray;
            else
            {
                uint32_t state = ListOwner(active, i, memory);
                owner = (int32_t)state;
                list = &StateAt(stateMachine, state).m_TransitionConstantArray;
            }
            uint32_t count = list->m_Count;
            // In its own list the running transition yields just to the entries before it: at
            // index 3, entries 0 to 2 are tried. When it came from a state that is no longer in
            // play here, its index says nothing about the list at hand, and the whole list is
            // tried.
            if (ordered && (int32_t)i == position && own != 2)
                count = (uint32_t)activeIndex;
            if (!TryTransitions(scope, *list, count, test, result, owner))
                return false;
        }
        workspace.m_Interrupted = result.m_Fired && wasInTransition;
    }

    if (memory.m_InTransition)
    {
        // Transition durations are fractions of the current state's duration. With a state of 2
        // seconds, a step of 0.1 and a transition duration of 0.25, each update adds 0.05 / 0.25 =
        // 0.2. On the update that fires a transition just the remainder past its exit time counts,
        // as the rest of the step came before it. A duration of 0 completes at once.
        float b = result.m_Passed ? 0.0f : pass.m_DeltaTime / (currentDuration == 0.0f ? 1.0f : currentDuration);
        float v = memory.m_TransitionDuration == 0.0f ? 1.0f : (b + result.m_Remainder) / memory.m_TransitionDuration;
        memory.m_TransitionTime += v;
        float next = memory.m_TransitionTime;
        workspace.m_NextWeight = next < 0.0f ? 0.0f : (next > 1.0f ? 1.0f : next);
        // Has to follow the search, which fills the request holding the next state's start. The
        // last argument is true on the update that starts a play, so that its start point isn't
        // stepped past.
        TimeState(scope, StateAt(stateMachine, memory.m_NextStateIndex), false,
                  memory.m_InDynamicTransition && (result.m_Fired || playStarted));
        for (uint32_t k = 0; k < motionSets; ++k)
        {
            // A set with motions on one side fades with the transition. With motions on both sides
            // it keeps the 1 set above, and with none the 0.
            bool current = HasMotions(workspace.m_CurrentBlock, k), nextHas = HasMotions(workspace.m_NextBlock, k);
            if (current && !nextHas)
                autoWeights[k] = 1.0f - workspace.m_NextWeight;
            else if (!current && nextHas)
                autoWeights[k] = workspace.m_NextWeight;
        }
        if (memory.m_TransitionTime >= 1.0f)
        {
            // The exit fields take their values before the current ones are overwritten below.
            memory.m_ExitStateIndex = memory.m_CurrentStateIndex;
            memory.m_ExitStateDuration = memory.m_CurrentStateDuration;
            workspace.m_CurrentBlock.m_MessageFlags = kBitsExit;
            memory.m_InTransition = false;
            memory.m_TransitionTime = 0.0f;
            memory.m_TransitionIndex = -1;
            memory.m_TransitionSourceStateIndex = -1;
            memory.m_TransitionOffset = 0.0f;
            memory.m_CurrentStateIndex = memory.m_NextStateIndex;
            memory.m_InInterruptedTransition = false;
            memory.m_InDynamicTransition = false;
            // The new current state goes on from the time the next state has reached, so its
            // playback does not jump. The blocks are not swapped: in this update the next block
            // still holds the new state, and its weight of 1 shows it in full.
            memory.m_CurrentStatePreviousTime = memory.m_NextStatePreviousTime;
            memory.m_CurrentStateDuration = memory.m_NextStateDuration;
            workspace.m_NextWeight = 1.0f;
        }
    }
    return true;
}

void UpdateStateMachines(const AvatarConstant*, AvatarInput& input, AvatarOutput*, AvatarMemory& avatarMemory,
                         AvatarWorkspace& avatarWorkspace, const ControllerConstant* controller,
                         const AnimationSet* animationSet)
{
    ControllerMemory* memory = avatarMemory.m_ControllerMemory.Get();
    ControllerWorkspace* workspace = avatarWorkspace.m_ControllerWorkspace;
    if (controller == nullptr || memory == nullptr || workspace == nullptr)
        return;
    ValueArray* values = memory->m_Values.Get();
    avatarWorkspace.m_IKOnFeet = false;
    for (uint32_t i = 0; i < workspace->m_TriggerCount; ++i)
        workspace->m_TriggerConsumed[i] = 0;

    uint32_t stateMachines = controller->m_StateMachineArray.m_Count;
    // The controller, memory and workspace each bring their own count, and the loops run to the
    // smallest.
    if (stateMachines > memory->m_StateMachineCount)
        stateMachines = memory->m_StateMachineCount;
    if (stateMachines > workspace->m_StateMachineCount)
        stateMachines = workspace->m_StateMachineCount;
    uint32_t layers = controller->m_LayerArray.m_Count;
    if (layers > memory->m_LayerCount)
        layers = memory->m_LayerCount;
    const float* layerWeights = memory->m_LayerWeights.Get();

    for (uint32_t i = 0; i < stateMachines; ++i)
    {
        StateMachineMemory* stateMachineMemory = memory->m_StateMachineMemory[i].Get();
        StateMachineWorkspace* stateMachineWorkspace = workspace->m_StateMachineWorkspaces[i];
        StateMachineEvaluationContext* context = workspace->m_EvaluationContexts[i];
        if (stateMachineMemory == nullptr || stateMachineWorkspace == nullptr || context == nullptr)
            continue;
        StateMachinePass pass;
        // Without a layer on motion set 0 a transition still hands the next
        // state its start through a request that lives for this pass.
        GotoStateRequest passRequest;
        pass.m_GotoRequest = &passRequest;
        // The weights are shared by all state machines of the workspace, so those of the previous
        // machine are cleared first.
        for (uint32_t k = 0; k < workspace->m_TimingWeightCount; ++k)
            workspace->m_TimingWeights[k] = 0.0f;
        for (uint32_t j = 0; j < layers; ++j)
        {
            const LayerConstant& layer = *controller->m_LayerArray[j];
            uint32_t motionSet = layer.m_StateMachineMotionSetIndex;
            if (layer.m_StateMachineIndex != i || motionSet >= workspace->m_TimingWeightCount)
                continue;
            // The layer on motion set 0 sets the base timing with weight 1 and supplies the play
            // request. Layers on other sets change the duration just when they affect timing, by
            // their layer weight.
            if (motionSet == 0)
            {
                workspace->m_TimingWeights[0] = 1.0f;
                if (input.m_GotoStateInfos != nullptr)
                    pass.m_GotoRequest = &input.m_GotoStateInfos[j];
            }
            else
                workspace->m_TimingWeights[motionSet] = layer.m_SyncedLayerAffectsTiming ? layerWeights[j] : 0.0f;
        }
        pass.m_DeltaTime = input.m_DeltaTime;
        pass.m_Values = values;
        pass.m_TimingWeights = workspace->m_TimingWeights;
        pass.m_TimingWeightCount = workspace->m_TimingWeightCount;
        pass.m_FirstEval = memory->m_FirstEval;
        pass.m_MessageContext = input.m_MessageContext;
        context->m_Parameters = controller->m_Values.Get();
        context->m_TriggerConsumed = workspace->m_TriggerConsumed;

        // A behaviour that unbinds the controller releases these records:
        // nothing of them may be touched afterwards.
        if (!UpdateStateMachine(*controller->m_StateMachineArray[i], pass, *stateMachineWorkspace, *stateMachineMemory,
                                *context, animationSet))
            return;
        if (ControllerUnbound(pass))
            return;
        avatarWorkspace.m_IKOnFeet = avatarWorkspace.m_IKOnFeet || stateMachineWorkspace->m_CurrentBlock.m_IKOnFeet ||
                                     stateMachineWorkspace->m_NextBlock.m_IKOnFeet;
    }
    if (values == nullptr)
        return;
    // Cleared after all machines have run, so that one trigger can fire transitions in several of
    // them during the same pass.
    for (uint32_t i = 0; i < workspace->m_TriggerCount && i < values->m_BoolCount; ++i)
        if (workspace->m_TriggerConsumed[i] != 0)
            values->m_BoolValues[i] = 0;
}
}  // namespace Kinemot
