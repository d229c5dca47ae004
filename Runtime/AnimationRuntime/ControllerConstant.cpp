/*
 * Walks a controller constant from its parameter values down through state machines, states and
 * blend trees to single nodes, and returns the first reason found to reject it, or null. Two entry
 * points are public: one checks a value array alone, the other calls it first and then checks the
 * whole controller. The checks lean on their order: a list's pointers are tested before its
 * elements are read, and an index is tested before anything is looked up with it. Nothing is
 * changed, and the reasons are string literals, so a caller has nothing to free.
 */
#include "Runtime/AnimationRuntime/ControllerConstant.h"

#include <cmath>
#include <vector>

namespace Kinemot
{
namespace
{
// An empty array passes with or without data; only a non-zero count with a null pointer fails.
// Elements are not looked at.
template <class T>
bool ArrayIntact(const BlobArray<T>& array)
{
    return array.m_Count == 0 || !array.m_Data.IsNull();
}

// For arrays whose elements are themselves offset pointers. One null element fails the whole list,
// so callers may dereference every element after a true result. The records behind the pointers
// still need their own checks.
template <class T>
bool PointersIntact(const BlobArray<OffsetPtr<T>>& array)
{
    // Must come first: the loop below reads through the data pointer.
    if (!ArrayIntact(array))
        return false;
    for (uint32_t i = 0; i < array.m_Count; ++i)
        if (array[i].IsNull())
            return false;
    return true;
}

bool ConditionsIntact(const BlobArray<OffsetPtr<ConditionConstant>>& conditions)
{
    return PointersIntact(conditions);
}

// A state below the selector encoding, a selector from it on.
bool DestinationInRange(uint32_t destination, const StateMachineConstant& stateMachine)
{
    // Destinations share one number space split at 30000. With 5 states and 3 selectors, 0 to 4
    // and 30000 to 30002 pass, while 5 and 30003 fail. The branch also keeps the subtraction below
    // from wrapping around.
    if (destination < kSelectorStateEncoding)
        return destination < stateMachine.m_StateConstantArray.m_Count;
    return destination - kSelectorStateEncoding < stateMachine.m_SelectorStateConstantArray.m_Count;
}

// Serves both a state's own transitions and the any-state list of a state machine, since both use
// the same destination encoding. An empty list passes.
const char* ValidateTransitions(const BlobArray<OffsetPtr<TransitionConstant>>& transitions,
                                const StateMachineConstant& stateMachine)
{
    if (!PointersIntact(transitions))
        return "a transition list is damaged";
    for (uint32_t i = 0; i < transitions.m_Count; ++i)
    {
        if (!ConditionsIntact(transitions[i]->m_ConditionConstantArray))
            return "a transition's condition list is damaged";
        if (!DestinationInRange(transitions[i]->m_DestinationState, stateMachine))
            return "a transition leads to a state the state machine does not have";
    }
    return nullptr;
}

// Checks one node against its position in the tree's node array. The caller has already made sure
// that the node list holds no null entries.
const char* ValidateBlendNode(const BlendTreeNodeConstant& node, uint32_t nodeIndex, uint32_t nodeCount)
{
    uint32_t children = node.m_ChildIndices.m_Count;
    if (!ArrayIntact(node.m_ChildIndices))
        return "a blend node's child list is missing";
    for (uint32_t c = 0; c < children; ++c)
    {
        // Children follow their parent: the weights flow down in array order.
        uint32_t child = node.m_ChildIndices[c];
        // Demanding a child index above the parent's also rules out cycles and self-references.
        // Node 2 of a 5-node tree may name only 3 or 4, and the last node can have no children at
        // all.
        if (child <= nodeIndex || child >= nodeCount)
            return "a blend node names a child outside its tree";
    }
    // A node without children has nothing to blend, so its type is not looked at and its blend
    // data may be null.
    if (children == 0)
        return nullptr;
    switch (node.m_BlendType)
    {
        case kBlend1D:
        {
            const Blend1dDataConstant* data = node.m_Blend1dData.Get();
            if (data == nullptr || !ArrayIntact(data->m_ChildThresholdArray) ||
                data->m_ChildThresholdArray.m_Count < children)
                return "a 1D blend node's thresholds do not match its children";
            return nullptr;
        }
        case kBlendSimpleDirectional2D:
        case kBlendFreeformDirectional2D:
        case kBlendFreeformCartesian2D:
        {
            const Blend2dDataConstant* data = node.m_Blend2dData.Get();
            // Widened before multiplying, because a 32-bit product would wrap: 65536 children
            // squared would come out as 0 and match an empty pair array.
            uint64_t pairs = (uint64_t)children * children;
            if (data == nullptr || !ArrayIntact(data->m_ChildPositionArray) ||
                data->m_ChildPositionArray.m_Count < children)
                return "a 2D blend node's positions do not match its children";
            // The simple directional type needs positions only; the magnitudes, pair arrays and
            // neighbour lists are demanded just for the two freeform types.
            if (node.m_BlendType == kBlendSimpleDirectional2D)
                return nullptr;
            if (!ArrayIntact(data->m_ChildMagnitudeArray) || data->m_ChildMagnitudeArray.m_Count != children ||
                !ArrayIntact(data->m_ChildPairVectorArray) || data->m_ChildPairVectorArray.m_Count != pairs ||
                !ArrayIntact(data->m_ChildPairAvgMagInvArray) || data->m_ChildPairAvgMagInvArray.m_Count != pairs ||
                !ArrayIntact(data->m_ChildNeighborListArray) || data->m_ChildNeighborListArray.m_Count != children)
                return "a 2D blend node's precomputed data does not match its children";
            for (uint32_t c = 0; c < children; ++c)
            {
                const BlobArray<uint32_t>& neighbors = data->m_ChildNeighborListArray[c].m_NeighborArray;
                if (!ArrayIntact(neighbors))
                    return "a 2D blend node's neighbour list is missing";
                // Neighbours are numbered by place in this node's child list, not by node index in
                // the tree, so the bound is the child count. An empty neighbour list passes.
                for (uint32_t n = 0; n < neighbors.m_Count; ++n)
                    if (neighbors[n] >= children)
                        return "a 2D blend node names a neighbour it does not have";
            }
            return nullptr;
        }
        case kBlendDirect:
        {
            const BlendDirectDataConstant* data = node.m_BlendDirectData.Get();
            if (data == nullptr || !ArrayIntact(data->m_ChildBlendEventIDArray) ||
                data->m_ChildBlendEventIDArray.m_Count != children)
                return "a direct blend node's parameters do not match its children";
            return nullptr;
        }
        default:
            // Other kinds weigh nothing and read no data.
            return nullptr;
    }
}

// Needs the owning state machine for two limits: the destinations its transitions may name and the
// number of motion sets it may fill.
const char* ValidateState(const StateConstant& state, const StateMachineConstant& stateMachine)
{
    if (const char* error = ValidateTransitions(state.m_TransitionConstantArray, stateMachine))
        return error;
    // The finiteness test is needed beside the limit because a NaN speed compares false against
    // anything and would slip past it. Negative speeds pass down to the same magnitude.
    if (!std::isfinite(state.m_Speed) || std::fabs(state.m_Speed) > kMaxStateSpeed ||
        !std::isfinite(state.m_CycleOffset))
        return "a state's speed or cycle offset is not a usable number";
    if (!ArrayIntact(state.m_BlendTreeConstantIndexArray) || !ArrayIntact(state.m_LeafInfoArray) ||
        !PointersIntact(state.m_BlendTreeConstantArray))
        return "a state's motion lists are damaged";
    // The two lists share one count: each is indexed by motion set.
    if (state.m_LeafInfoArray.m_Count != state.m_BlendTreeConstantIndexArray.m_Count)
        return "a state's blend tree and leaf lists differ in length";
    // One motion list per motion set of the state machine is all the
    // workspace holds.
    if (state.m_BlendTreeConstantIndexArray.m_Count > stateMachine.m_MotionSetCount)
        return "a state has more motion sets than its state machine";
    // One index serves both lists here, which holds only because their counts were found equal
    // above.
    for (uint32_t k = 0; k < state.m_LeafInfoArray.m_Count; ++k)
    {
        if (!ArrayIntact(state.m_LeafInfoArray[k].m_IDArray))
            return "a state's clip list is missing";
        int32_t tree = state.m_BlendTreeConstantIndexArray[k];
        // Minus one marks a motion set without a blend tree. The sign is tested before the cast,
        // so a negative index never turns into a huge unsigned one.
        if (tree < -1 || (tree >= 0 && (uint32_t)tree >= state.m_BlendTreeConstantArray.m_Count))
            return "a state names a blend tree it does not have";
    }
    for (uint32_t t = 0; t < state.m_BlendTreeConstantArray.m_Count; ++t)
    {
        const BlendTreeConstant& tree = *state.m_BlendTreeConstantArray[t];
        if (!PointersIntact(tree.m_NodeArray))
            return "a blend tree's node list is damaged";
        uint32_t leaves = 0;
        for (uint32_t n = 0; n < tree.m_NodeArray.m_Count; ++n)
        {
            if (const char* error = ValidateBlendNode(*tree.m_NodeArray[n], n, tree.m_NodeArray.m_Count))
                return error;
            // Any node with a clip id counts towards the limit, whether or not it has children. A
            // tree with exactly 16384 such nodes still passes.
            leaves += tree.m_NodeArray[n]->m_ClipID != kNoIndex ? 1u : 0u;
        }
        if (leaves > kMaxBlendTreeLeaves)
            return "a blend tree holds more leaves than a controller can blend";
    }
    return nullptr;
}

// Whether a walk from selector to selector can come back to one it passed:
// a depth-first walk over an explicit stack, each selector entered once.
// Called after every selector destination was checked to be in range.
bool SelectorsLoop(const StateMachineConstant& stateMachine)
{
    // Sizes the marks that are later indexed by destination, which is why the destinations must be
    // known to be in range. The walk is iterative, so a long selector chain grows the vector and
    // not the call stack.
    const uint32_t selectors = stateMachine.m_SelectorStateConstantArray.m_Count;
    // 0 unvisited, 1 on the walk's path, 2 done.
    std::vector<uint8_t> mark(selectors, 0);
    std::vector<std::pair<uint32_t, uint32_t>> stack;  // selector, next transition
    for (uint32_t start = 0; start < selectors; ++start)
    {
        if (mark[start] != 0)
            continue;
        mark[start] = 1;
        stack.push_back({start, 0});
        while (!stack.empty())
        {
            // Both names are references into the top stack entry. A push may move the stack's
            // storage, so neither may be used after the push below. Advancing next before the push
            // lets this selector resume at its following transition.
            auto& [selector, next] = stack.back();
            const auto& transitions = stateMachine.m_SelectorStateConstantArray[selector]->m_TransitionConstantArray;
            if (next == transitions.m_Count)
            {
                // Must precede the pop, since selector refers to the entry being removed.
                mark[selector] = 2;
                stack.pop_back();
                continue;
            }
            const uint32_t destination = transitions[next++]->m_Destination;
            // A state ends the walk along this transition, so it can't be part of a loop.
            if (destination < kSelectorStateEncoding)
                continue;
            const uint32_t target = destination - kSelectorStateEncoding;
            // Meeting a selector still on the path closes a loop. If selector 0 leads to 30001 and
            // selector 1 to 30000, the walk marks 0, then 1, then finds 0 marked 1. Reaching a
            // selector marked 2 is fine: two routes may join at it.
            if (mark[target] == 1)
                return true;
            if (mark[target] == 0)
            {
                mark[target] = 1;
                stack.push_back({target, 0});
            }
        }
    }
    return false;
}

const char* ValidateStateMachine(const StateMachineConstant& stateMachine)
{
    if (!PointersIntact(stateMachine.m_StateConstantArray))
        return "a state machine's state list is damaged";
    // A state machine without states has no default to check. Otherwise the default is compared as
    // a plain state index, without the selector encoding.
    if (stateMachine.m_StateConstantArray.m_Count != 0 &&
        stateMachine.m_DefaultState >= stateMachine.m_StateConstantArray.m_Count)
        return "a state machine's default state is not among its states";
    if (const char* error = ValidateTransitions(stateMachine.m_AnyStateTransitionConstantArray, stateMachine))
        return error;
    if (!PointersIntact(stateMachine.m_SelectorStateConstantArray))
        return "a state machine's selector list is damaged";
    for (uint32_t s = 0; s < stateMachine.m_SelectorStateConstantArray.m_Count; ++s)
    {
        const SelectorStateConstant& selector = *stateMachine.m_SelectorStateConstantArray[s];
        if (!PointersIntact(selector.m_TransitionConstantArray))
            return "a selector's transition list is damaged";
        for (uint32_t t = 0; t < selector.m_TransitionConstantArray.m_Count; ++t)
        {
            const SelectorTransitionConstant& transition = *selector.m_TransitionConstantArray[t];
            if (!ConditionsIntact(transition.m_ConditionConstantArray))
                return "a selector's transition list is damaged";
            if (!DestinationInRange(transition.m_Destination, stateMachine))
                return "a selector leads to a state the state machine does not have";
        }
    }
    // Has to follow the loop above, because the walk dereferences transitions and uses their
    // destinations as indexes without checking them.
    if (SelectorsLoop(stateMachine))
        return "selectors lead into each other in a loop";
    for (uint32_t s = 0; s < stateMachine.m_StateConstantArray.m_Count; ++s)
        if (const char* error = ValidateState(*stateMachine.m_StateConstantArray[s], stateMachine))
            return error;
    return nullptr;
}

// The section of a value's type in a value array, or -1 for types without
// a slot.
int64_t SectionCount(const ValueArray& values, uint32_t type)
{
    // Triggers share the bool section. The signed 64-bit result holds any 32-bit count and leaves
    // -1 free to mean no slot.
    switch (type)
    {
        case kFloatType:
            return values.m_FloatCount;
        case kIntType:
            return values.m_IntCount;
        case kBoolType:
        case kTriggerType:
            return values.m_BoolCount;
        case kPositionType:
            return values.m_PositionCount;
        case kQuaternionType:
            return values.m_QuaternionCount;
        case kScaleType:
            return values.m_ScaleCount;
        default:
            return -1;
    }
}

// The same rule as for blob arrays, for value sections whose count and pointer are separate
// fields.
template <class E>
bool ValuesIntact(uint32_t count, const OffsetPtr<E>& values)
{
    return count == 0 || !values.IsNull();
}

// Expects a parameter list that passed ValidateValueArrayConstant, since the entries are read here
// without a null test. Each parameter's slot is checked against the default array's own counts,
// which are stored apart from the parameter list.
const char* ValidateDefaultValues(const ValueArrayConstant& parameters, const ValueArray& defaults)
{
    if (!ValuesIntact(defaults.m_BoolCount, defaults.m_BoolValues) ||
        !ValuesIntact(defaults.m_IntCount, defaults.m_IntValues) ||
        !ValuesIntact(defaults.m_FloatCount, defaults.m_FloatValues) ||
        !ValuesIntact(defaults.m_PositionCount, defaults.m_PositionValues) ||
        !ValuesIntact(defaults.m_QuaternionCount, defaults.m_QuaternionValues) ||
        !ValuesIntact(defaults.m_ScaleCount, defaults.m_ScaleValues))
        return "the default values are damaged";
    for (uint32_t i = 0; i < parameters.m_Count; ++i)
    {
        const ValueConstant& value = parameters.m_ValueArray[i];
        int64_t section = SectionCount(defaults, value.m_Type);
        // Types without a slot give -1 and are passed over. A section may hold more defaults than
        // there are parameters, but not fewer than the highest slot needs.
        if (section >= 0 && value.m_Index >= (uint64_t)section)
            return "a parameter has no default value";
    }
    return nullptr;
}
}  // namespace

const char* ValidateValueArrayConstant(const ValueArrayConstant& values)
{
    if (values.m_Count != 0 && values.m_ValueArray.IsNull())
        return "the value list is missing";
    // No section sizes are stored with the values, so a section is as long as the number of
    // entries of its type. All entries have to be counted before any slot can be judged, hence two
    // passes.
    uint32_t sections[16] = {};
    const ValueConstant* entries = values.m_ValueArray.Get();
    // The bound keeps an unknown type from writing outside the table. Triggers are counted as
    // bools: two bools and one trigger make a section of three, in which slots 0 to 2 pass and 3
    // fails.
    for (uint32_t i = 0; i < values.m_Count; ++i)
        if (entries[i].m_Type < 16)
            ++sections[entries[i].m_Type == kTriggerType ? (uint32_t)kBoolType : entries[i].m_Type];
    for (uint32_t i = 0; i < values.m_Count; ++i)
    {
        uint32_t type = entries[i].m_Type;
        switch (type)
        {
            case kFloatType:
            case kIntType:
            case kBoolType:
            case kTriggerType:
            case kPositionType:
            case kQuaternionType:
            case kScaleType:
                if (entries[i].m_Index >= sections[type == kTriggerType ? (uint32_t)kBoolType : type])
                    return "a value's slot lies outside the section of its type";
                break;
            default:
                // Values of other types have no slot and are never read.
                break;
        }
    }
    return nullptr;
}

const char* ValidateControllerConstant(const ControllerConstant& controller)
{
    if (controller.m_Values.IsNull())
        return "the controller has no parameter list";
    if (const char* error = ValidateValueArrayConstant(*controller.m_Values))
        return error;
    if (controller.m_DefaultValues.IsNull())
        return "the controller has no default values";
    // Runs after the parameter list has passed and both pointers were found non-null, as both are
    // dereferenced here.
    if (const char* error = ValidateDefaultValues(*controller.m_Values, *controller.m_DefaultValues))
        return error;
    if (!PointersIntact(controller.m_LayerArray) || !PointersIntact(controller.m_StateMachineArray))
        return "the controller's layer or state machine list is damaged";
    for (uint32_t i = 0; i < controller.m_StateMachineArray.m_Count; ++i)
        if (const char* error = ValidateStateMachine(*controller.m_StateMachineArray[i]))
            return error;
    for (uint32_t i = 0; i < controller.m_LayerArray.m_Count; ++i)
    {
        const LayerConstant& layer = *controller.m_LayerArray[i];
        if (!layer.m_SkeletonMask.IsNull() && !ArrayIntact(layer.m_SkeletonMask->m_Data))
            return "a layer's skeleton mask is damaged";
        // A layer without a state machine is accepted, and its motion set index is then not
        // checked.
        if (layer.m_StateMachineIndex == kNoIndex)
            continue;
        if (layer.m_StateMachineIndex >= controller.m_StateMachineArray.m_Count)
            return "a layer names a state machine the controller does not have";
        // The lookup relies on the range check just above. A state machine with two motion sets
        // accepts 0 and 1; one with none can't be used by any layer.
        if (layer.m_StateMachineMotionSetIndex >=
            controller.m_StateMachineArray[layer.m_StateMachineIndex]->m_MotionSetCount)
            return "a layer names a motion set its state machine does not have";
    }
    return nullptr;
}
}  // namespace Kinemot
