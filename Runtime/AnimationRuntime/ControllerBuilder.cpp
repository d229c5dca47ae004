/*
 * Turns plain description structs into the linked constant records that a controller is evaluated
 * from. BuildControllerConstant checks the parameter types, writes parameters, state machines and
 * layers through one Writer, and has the result validated once the Writer reports no failure. The
 * Write functions follow the nesting of the data, from state machine to state to blend tree and
 * transition, and set a link after its record was allocated. The remaining functions make
 * descriptions of a requested size, behaviour ranges, and clip sets whose clips have a length but
 * no curves.
 */
#include "Runtime/AnimationRuntime/ControllerBuilder.h"

#include <algorithm>
#include <cmath>

#include "Runtime/AnimationRuntime/ClipConstant.h"
#include "Runtime/AnimationRuntime/ControllerWorkspace.h"
#include "Runtime/Logging/LogAssert.h"

namespace Kinemot
{
namespace
{
// Builds into a failure-tracking allocator: writes go only through
// pointers that were given, and the caller checks the flag at the end.
class Writer
{
public:
    // Keeps a reference, so the allocator must outlive the writer. The writer frees nothing, and
    // its records stay with the allocator.
    explicit Writer(memory::Allocator& allocator) : m_Allocator(allocator) {}

    // Returns null on failure after raising the flag, so callers may skip the record and go on.
    template <class T>
    T* One()
    {
        return Track(m_Allocator.Construct<T>());
    }
    // Asking for no elements gives null without counting as a failure. The count is set to 0
    // whenever there is no storage, so the array never claims elements it lacks.
    template <class T>
    T* Many(BlobArray<T>& array, size_t count)
    {
        T* elements = count == 0 ? nullptr : Track(m_Allocator.ConstructArray<T>(count));
        array.m_Count = elements != nullptr ? (uint32_t)count : 0;
        array.m_Data.Set(elements);
        return elements;
    }
    // Converts the elements one by one with a cast, so source and target may differ in type.
    template <class T, class S>
    void Copy(BlobArray<T>& array, const std::vector<S>& source)
    {
        if (T* elements = Many(array, source.size()))
            for (size_t i = 0; i < source.size(); ++i)
                elements[i] = (T)source[i];
    }
    bool Failed() const { return m_Failed; }
    // For failures the writer cannot see itself, such as an allocation made directly from the
    // allocator.
    void Fail() { m_Failed = true; }

private:
    // The flag is sticky: a later success does not clear it, which is why one look at the end is
    // enough.
    template <class T>
    T* Track(T* pointer)
    {
        m_Failed = m_Failed || pointer == nullptr;
        return pointer;
    }
    memory::Allocator& m_Allocator;
    bool m_Failed = false;
};

// Shared by state, any-state and selector transitions. The conditions keep the order of the
// description.
void WriteConditions(Writer& writer, BlobArray<OffsetPtr<ConditionConstant>>& array,
                     const std::vector<ConditionDescription>& conditions)
{
    OffsetPtr<ConditionConstant>* links = writer.Many(array, conditions.size());
    for (size_t i = 0; links != nullptr && i < conditions.size(); ++i)
        if (ConditionConstant* condition = writer.One<ConditionConstant>())
        {
            condition->m_ConditionMode = conditions[i].mode;
            condition->m_EventID = conditions[i].eventID;
            condition->m_EventThreshold = conditions[i].threshold;
            links[i].Set(condition);
        }
}

void WriteTransitions(Writer& writer, BlobArray<OffsetPtr<TransitionConstant>>& array,
                      const std::vector<TransitionDescription>& transitions)
{
    OffsetPtr<TransitionConstant>* links = writer.Many(array, transitions.size());
    for (size_t i = 0; links != nullptr && i < transitions.size(); ++i)
    {
        const TransitionDescription& source = transitions[i];
        TransitionConstant* transition = writer.One<TransitionConstant>();
        // The loop goes on with the next transition, although the raised flag means that the
        // finished controller will be refused.
        if (transition == nullptr)
            continue;
        WriteConditions(writer, transition->m_ConditionConstantArray, source.conditions);
        transition->m_DestinationState = source.destination;
        transition->m_FullPathID = source.fullPathID;
        transition->m_ID = source.id;
        transition->m_TransitionDuration = source.duration;
        transition->m_TransitionOffset = source.offset;
        transition->m_ExitTime = source.exitTime;
        transition->m_HasExitTime = source.hasExitTime;
        transition->m_InterruptionSource = source.interruptionSource;
        transition->m_OrderedInterruption = source.orderedInterruption;
        transition->m_CanTransitionToSelf = source.canTransitionToSelf;
        links[i].Set(transition);
    }
}

// The angle in radians that turns a towards b, positive when counterclockwise: from (1, 0) to (0,
// 1) it is +pi/2, and the other way round -pi/2. A vector of length zero has no direction and
// gives 0, which also avoids a division by zero.
float SignedAngle(float ax, float ay, float bx, float by)
{
    float la = std::sqrt(ax * ax + ay * ay), lb = std::sqrt(bx * bx + by * by);
    if (la == 0.0f || lb == 0.0f)
        return 0.0f;
    // Rounding can push the quotient slightly past 1 for parallel vectors, and acos would then
    // return NaN.
    float cosine = std::clamp((ax * bx + ay * by) / (la * lb), -1.0f, 1.0f);
    float angle = std::acos(cosine);
    // acos gives 0 to pi without a side, so the sign comes from the cross product. Opposite
    // vectors with a cross product of zero give +pi.
    return ax * by - ay * bx < 0.0f ? -angle : angle;
}

// Precomputes what depends on the children's positions alone. The node must have at least one
// child, as n - 1 below would wrap otherwise; WriteBlendTree calls this for nodes with children.
void Write2dData(Writer& writer, Blend2dDataConstant& data, const BlendNodeDescription& node)
{
    size_t n = node.children.size();
    // Positions come as a flat list of x and y, so 6 floats make 3 points.
    if (Vector2f* positions = writer.Many(data.m_ChildPositionArray, node.positions.size() / 2))
        for (size_t i = 0; i < node.positions.size() / 2; ++i)
            positions[i] = Vector2f{node.positions[2 * i], node.positions[2 * i + 1]};
    // The simple directional type gets positions alone. The same goes for a node whose position
    // count does not fit its children, since the tables below read two floats per child.
    if (node.blendType == kBlendSimpleDirectional2D || node.positions.size() != 2 * n)
        return;
    const float* p = node.positions.data();
    float* magnitudes = writer.Many(data.m_ChildMagnitudeArray, n);
    // The pair tables hold n * n entries, so 3 children take 9 and 10 children take 100.
    Vector2f* pairs = writer.Many(data.m_ChildPairVectorArray, n * n);
    float* inverses = writer.Many(data.m_ChildPairAvgMagInvArray, n * n);
    MotionNeighborList* neighbors = writer.Many(data.m_ChildNeighborListArray, n);
    if (magnitudes == nullptr || pairs == nullptr || inverses == nullptr || neighbors == nullptr)
        return;
    for (size_t i = 0; i < n; ++i)
        magnitudes[i] = std::sqrt(p[2 * i] * p[2 * i] + p[2 * i + 1] * p[2 * i + 1]);
    for (size_t i = 0; i < n; ++i)
    {
        // The neighbour list names all the other children, with none pruned. Of three children,
        // child 1 lists 0 and 2.
        if (uint32_t* list = writer.Many(neighbors[i].m_NeighborArray, n - 1))
            for (size_t j = 0, k = 0; j < n; ++j)
                if (j != i)
                    list[k++] = (uint32_t)j;
        for (size_t j = 0; j < n; ++j)
        {
            // The vector runs from child i to child j, with i moving fastest: for n = 3 the pair
            // from 1 to 2 is entry 7. A reader of the table has to use the same order, because
            // swapping i and j flips the vector's sign.
            size_t pair = i + j * n;
            if (node.blendType == kBlendFreeformCartesian2D)
            {
                float dx = p[2 * j] - p[2 * i], dy = p[2 * j + 1] - p[2 * i + 1];
                float square = dx * dx + dy * dy;
                pairs[pair] = Vector2f{dx, dy};
                // Here the array holds the inverse of the squared distance. From (0, 0) to (2, 0)
                // the vector is (2, 0) and the inverse 0.25. A child paired with itself, or with
                // one at the same point, gets 0 in place of a division by zero.
                inverses[pair] = square > 0.0f ? 1.0f / square : 0.0f;
            }
            else
            {
                // Polar space: the angle between the children and their
                // magnitude difference scaled by the inverse mean magnitude.
                float sum = magnitudes[i] + magnitudes[j];
                // Twice the inverse of the sum is the inverse of the mean. Magnitudes 1 and 3 give
                // 0.5, and the second component becomes (3 - 1) * 0.5 = 1. Two children at the
                // origin give 0.
                float inverse = sum > 0.0f ? 2.0f / sum : 0.0f;
                pairs[pair] = Vector2f{SignedAngle(p[2 * i], p[2 * i + 1], p[2 * j], p[2 * j + 1]),
                                       (magnitudes[j] - magnitudes[i]) * inverse};
                inverses[pair] = inverse;
            }
        }
    }
}

// Nodes keep the order of the description, because children are named by their index in that list
// and the indexes are copied unchanged.
void WriteBlendTree(Writer& writer, BlendTreeConstant& tree, const BlendTreeDescription& source)
{
    OffsetPtr<BlendTreeNodeConstant>* nodes = writer.Many(tree.m_NodeArray, source.nodes.size());
    for (size_t n = 0; nodes != nullptr && n < source.nodes.size(); ++n)
    {
        const BlendNodeDescription& from = source.nodes[n];
        BlendTreeNodeConstant* record = writer.One<BlendTreeNodeConstant>();
        if (record == nullptr)
            continue;
        // The link is set before the node is filled. A failure further down raises the flag, and
        // BuildControllerConstant then drops the whole result.
        nodes[n].Set(record);
        BlendTreeNodeConstant& node = *record;
        node.m_BlendType = from.blendType;
        node.m_BlendEventID = from.eventID;
        node.m_BlendEventYID = from.eventYID;
        writer.Copy(node.m_ChildIndices, from.children);
        node.m_ClipID = from.clipID;
        node.m_Duration = from.duration;
        node.m_CycleOffset = from.cycleOffset;
        node.m_Mirror = from.mirror;
        // A node without children is a leaf and gets no blend data, whatever its blend type says.
        if (from.children.empty())
            continue;
        // A node gets one data record, picked by its blend type. Types other than 1D and direct
        // are written as 2D.
        if (from.blendType == kBlend1D)
        {
            if (Blend1dDataConstant* data = writer.One<Blend1dDataConstant>())
            {
                writer.Copy(data->m_ChildThresholdArray, from.thresholds);
                node.m_Blend1dData.Set(data);
            }
        }
        else if (from.blendType == kBlendDirect)
        {
            if (BlendDirectDataConstant* data = writer.One<BlendDirectDataConstant>())
            {
                writer.Copy(data->m_ChildBlendEventIDArray, from.directEventIDs);
                data->m_NormalizedBlendValues = from.normalizedBlendValues;
                node.m_BlendDirectData.Set(data);
            }
        }
        else if (Blend2dDataConstant* data = writer.One<Blend2dDataConstant>())
        {
            Write2dData(writer, *data, from);
            node.m_Blend2dData.Set(data);
        }
    }
}

void WriteState(Writer& writer, StateConstant& state, const StateDescription& source)
{
    WriteTransitions(writer, state.m_TransitionConstantArray, source.transitions);
    // The two arrays run in parallel, so entry k of both describes motion set k. They are filled
    // when both could be allocated.
    int32_t* treeIndexes = writer.Many(state.m_BlendTreeConstantIndexArray, source.motionSets.size());
    LeafInfoConstant* leafInfos = writer.Many(state.m_LeafInfoArray, source.motionSets.size());
    for (size_t k = 0; treeIndexes != nullptr && leafInfos != nullptr && k < source.motionSets.size(); ++k)
    {
        treeIndexes[k] = source.motionSets[k].blendTree;
        writer.Copy(leafInfos[k].m_IDArray, source.motionSets[k].clipIDs);
        leafInfos[k].m_IndexOffset = source.motionSets[k].indexOffset;
    }
    // Trees are stored in the order of the description, which the motion sets' tree indexes are
    // copied from.
    OffsetPtr<BlendTreeConstant>* trees = writer.Many(state.m_BlendTreeConstantArray, source.blendTrees.size());
    for (size_t t = 0; trees != nullptr && t < source.blendTrees.size(); ++t)
        if (BlendTreeConstant* tree = writer.One<BlendTreeConstant>())
        {
            WriteBlendTree(writer, *tree, source.blendTrees[t]);
            trees[t].Set(tree);
        }
    state.m_NameID = source.nameID;
    state.m_PathID = source.pathID;
    state.m_FullPathID = source.fullPathID;
    state.m_TagID = source.tagID;
    state.m_Speed = source.speed;
    state.m_CycleOffset = source.cycleOffset;
    state.m_IKOnFeet = source.ikOnFeet;
    state.m_WriteDefaultValues = source.writeDefaultValues;
    state.m_Loop = source.loop;
    state.m_Mirror = source.mirror;
}

// Writes the states, then the any-state transitions, then the selectors. Destinations are copied
// as plain numbers, so a transition may name a state that is written later.
void WriteStateMachine(Writer& writer, StateMachineConstant& stateMachine, const StateMachineDescription& source)
{
    OffsetPtr<StateConstant>* states = writer.Many(stateMachine.m_StateConstantArray, source.states.size());
    for (size_t s = 0; states != nullptr && s < source.states.size(); ++s)
        if (StateConstant* state = writer.One<StateConstant>())
        {
            WriteState(writer, *state, source.states[s]);
            states[s].Set(state);
        }
    WriteTransitions(writer, stateMachine.m_AnyStateTransitionConstantArray, source.anyStateTransitions);
    OffsetPtr<SelectorStateConstant>* selectors =
        writer.Many(stateMachine.m_SelectorStateConstantArray, source.selectors.size());
    for (size_t s = 0; selectors != nullptr && s < source.selectors.size(); ++s)
    {
        const SelectorDescription& from = source.selectors[s];
        SelectorStateConstant* selector = writer.One<SelectorStateConstant>();
        if (selector == nullptr)
            continue;
        selector->m_FullPathID = from.fullPathID;
        selector->m_IsEntry = from.isEntry;
        OffsetPtr<SelectorTransitionConstant>* links =
            writer.Many(selector->m_TransitionConstantArray, from.transitions.size());
        // Selector transitions carry a destination and conditions, without the timing fields of
        // state transitions, and so have a record type of their own.
        for (size_t t = 0; links != nullptr && t < from.transitions.size(); ++t)
            if (SelectorTransitionConstant* transition = writer.One<SelectorTransitionConstant>())
            {
                transition->m_Destination = from.transitions[t].destination;
                WriteConditions(writer, transition->m_ConditionConstantArray, from.transitions[t].conditions);
                links[t].Set(transition);
            }
        selectors[s].Set(selector);
    }
    stateMachine.m_DefaultState = source.defaultState;
    stateMachine.m_MotionSetCount = source.motionSetCount;
}

// Stores the parameter list with its slots first, then a value array sized from that list, and
// last the default values in those slots. The types must have been checked before, as any other
// type would be numbered as a float.
void WriteParameters(Writer& writer, ControllerConstant& controller, const std::vector<ParameterDescription>& source,
                     memory::Allocator& allocator)
{
    ValueArrayConstant* values = writer.One<ValueArrayConstant>();
    if (values == nullptr)
        return;
    // The entries come straight from the allocator, not through the writer, so a failure has to be
    // passed on with Fail.
    ValueConstant* entries = source.empty() ? nullptr : allocator.ConstructArray<ValueConstant>(source.size());
    if (!source.empty() && entries == nullptr)
    {
        writer.Fail();
        return;
    }
    values->m_Count = (uint32_t)source.size();
    values->m_ValueArray.Set(entries);
    // Slots are numbered per section in the order the parameters come.
    uint32_t bools = 0, ints = 0, floats = 0;
    for (size_t i = 0; i < source.size(); ++i)
    {
        entries[i].m_ID = source[i].id;
        entries[i].m_Type = source[i].type;
        entries[i].m_TypeID = 0;
        bool isBool = source[i].type == kBoolType || source[i].type == kTriggerType;
        // Bools and triggers draw from one counter. A float, an int, a bool and a trigger in this
        // order get slots 0, 0, 0 and 1.
        entries[i].m_Index = isBool ? bools++ : (source[i].type == kIntType ? ints++ : floats++);
    }
    controller.m_Values.Set(values);
    ValueArray* defaults = BuildValueArray(*values, allocator);
    // The defaults are written by slot without further range checks, so the sections must have
    // exactly the sizes counted above. A mismatch is handled like a failed allocation.
    if (defaults == nullptr || defaults->m_BoolCount != bools || defaults->m_IntCount != ints ||
        defaults->m_FloatCount != floats)
    {
        writer.Fail();
        return;
    }
    // Descriptions hold all values as floats. Any value other than zero turns a bool or trigger
    // on, and an int drops its fraction, so 2.9 becomes 2.
    for (size_t i = 0; i < source.size(); ++i)
    {
        uint32_t slot = entries[i].m_Index;
        if (source[i].type == kBoolType || source[i].type == kTriggerType)
            defaults->m_BoolValues[slot] = source[i].value != 0.0f ? 1 : 0;
        else if (source[i].type == kIntType)
            defaults->m_IntValues[slot] = (int32_t)source[i].value;
        else if (source[i].type == kFloatType)
            defaults->m_FloatValues[slot] = source[i].value;
    }
    controller.m_DefaultValues.Set(defaults);
}
}  // namespace

// One leaf and nothing else. SizedControllerDescription also takes the node out of it to use as a
// child in larger trees.
BlendTreeDescription SingleClipTree(uint32_t clipID, float duration)
{
    BlendNodeDescription leaf;
    leaf.clipID = clipID;
    leaf.duration = duration;
    BlendTreeDescription tree;
    tree.nodes.push_back(leaf);
    return tree;
}

// Generates a regular controller from four numbers, with one state machine per layer. The same
// numbers give the same description.
ControllerDescription SizedControllerDescription(uint32_t layers, uint32_t states, uint32_t transitionsPerState,
                                                 uint32_t blendTrees)
{
    ControllerDescription description;
    const uint32_t kSpeed = 1, kGo = 4;
    description.parameters = {{kSpeed, kFloatType, 0.5f}, {2, kIntType, 1}, {3, kBoolType, 0}, {kGo, kTriggerType, 0}};
    // Rounds up so that no state is lost: 10 states on 4 layers make 3 per machine, filled as 3,
    // 3, 3 and 1. Without layers it avoids a division by zero.
    const uint32_t perMachine = layers == 0 ? 0 : (states + layers - 1) / layers;
    uint32_t trees = 0;
    for (uint32_t l = 0; l < layers; ++l)
    {
        StateMachineDescription machine;
        for (uint32_t s = 0; s < perMachine && l * perMachine + s < states; ++s)
        {
            StateDescription state;
            state.fullPathID = 0x1000 + l * perMachine + s;
            state.nameID = state.fullPathID + 1;
            MotionSetDescription motionSet;
            motionSet.blendTree = 0;
            // Odd states get a blend tree until the requested number is reached. A single layer of
            // 4 states has two odd ones, so it holds at most 2 trees however many are asked for.
            if (trees < blendTrees && s % 2 == 1)
            {
                BlendNodeDescription root;
                // The kinds alternate across the whole controller, starting with 1D. Thresholds
                // and positions are both filled in, and the writer picks the one that fits the
                // type.
                root.blendType = trees++ % 2 == 0 ? kBlend1D : kBlendFreeformDirectional2D;
                root.eventID = kSpeed;
                root.eventYID = kSpeed;
                // Indexes into the tree's node list, where the root is node 0 and the three leaves
                // pushed below become 1, 2 and 3.
                root.children = {1, 2, 3};
                root.thresholds = {0, 0.5f, 1};
                root.positions = {0, 1, 1, 0, -1, 0};
                BlendTreeDescription tree;
                tree.nodes.push_back(root);
                for (uint32_t c = 0; c < 3; ++c)
                    tree.nodes.push_back(SingleClipTree(1000 + c).nodes[0]);
                state.blendTrees.push_back(tree);
                motionSet.clipIDs = {1000, 1001, 1002};
            }
            else
            {
                state.blendTrees.push_back(SingleClipTree(1000 + s % 3));
                motionSet.clipIDs = {1000 + s % 3};
            }
            state.motionSets.push_back(motionSet);
            machine.states.push_back(state);
        }
        // Rounding up can leave later machines without states: 5 states on 4 layers fill 2, 2, 1
        // and 0. Such a machine gets one default state with one default motion set.
        if (machine.states.empty())
        {
            machine.states.emplace_back();
            machine.states.back().motionSets.emplace_back();
        }
        uint32_t count = (uint32_t)machine.states.size();
        for (uint32_t s = 0; s < count; ++s)
            for (uint32_t t = 0; t < transitionsPerState; ++t)
            {
                TransitionDescription transition;
                // Spreads the targets round the machine. With 3 states, state 2 leads to 0, 1 and
                // then itself. The modulo keeps the index valid for any number of transitions.
                transition.destination = (s + t + 1) % count;
                // Both conditions use parameters declared above. The threshold grows by 0.1 per
                // transition, so the ones on the same state differ.
                transition.conditions = {{kConditionGreater, kSpeed, 0.1f * (float)t}, {kConditionIf, kGo, 0}};
                transition.duration = 0.25f;
                transition.interruptionSource = (int32_t)(t % 5);
                machine.states[s].transitions.push_back(transition);
            }
        description.stateMachines.push_back(machine);
        LayerDescription layer;
        layer.stateMachineIndex = l;
        description.layers.push_back(layer);
    }
    return description;
}

ControllerConstant* BuildControllerConstant(const ControllerDescription& description, memory::Allocator& allocator)
{
    // Checked before anything is allocated, because WriteParameters has slots for these four types
    // alone.
    for (const ParameterDescription& parameter : description.parameters)
        if (parameter.type != kBoolType && parameter.type != kTriggerType && parameter.type != kIntType &&
            parameter.type != kFloatType)
        {
            ErrorString("A controller parameter must be a float, an int, a bool or a trigger");
            return nullptr;
        }
    Writer writer(allocator);
    ControllerConstant* controller = writer.One<ControllerConstant>();
    // Without a controller record nothing else is written, and the failure check below returns
    // null.
    if (controller != nullptr)
    {
        WriteParameters(writer, *controller, description.parameters, allocator);
        OffsetPtr<StateMachineConstant>* machines =
            writer.Many(controller->m_StateMachineArray, description.stateMachines.size());
        for (size_t i = 0; machines != nullptr && i < description.stateMachines.size(); ++i)
            if (StateMachineConstant* stateMachine = writer.One<StateMachineConstant>())
            {
                WriteStateMachine(writer, *stateMachine, description.stateMachines[i]);
                machines[i].Set(stateMachine);
            }
        OffsetPtr<LayerConstant>* layers = writer.Many(controller->m_LayerArray, description.layers.size());
        for (size_t i = 0; layers != nullptr && i < description.layers.size(); ++i)
            if (LayerConstant* layer = writer.One<LayerConstant>())
            {
                const LayerDescription& from = description.layers[i];
                layer->m_StateMachineIndex = from.stateMachineIndex;
                layer->m_StateMachineMotionSetIndex = from.motionSetIndex;
                layer->m_DefaultWeight = from.defaultWeight;
                layer->m_LayerBlendingMode = from.blendingMode;
                layer->m_IKPass = from.ikPass;
                layer->m_SyncedLayerAffectsTiming = from.syncedLayerAffectsTiming;
                layer->m_BodyMask = from.bodyMask;
                layers[i].Set(layer);
            }
    }
    // This check has to come before the validation, which dereferences the controller and would
    // otherwise get a null pointer or a partly written one.
    if (writer.Failed())
    {
        ErrorString("Out of memory while building a controller");
        return nullptr;
    }
    // Indexes and counts were copied from the description as they are, so a description that fails
    // validation is reported here and gives null.
    if (const char* error = ValidateControllerConstant(*controller))
    {
        ErrorString(std::string("The controller cannot be evaluated: ") + error);
        return nullptr;
    }
    return controller;
}

// Flattens the ranges into one shared index array, with a start and a count per state and layer.
// Without ranges the description is still returned, with empty arrays.
StateMachineBehaviourVectorDescription* BuildBehaviourDescription(const std::vector<BehaviourRangeDescription>& ranges,
                                                                  memory::Allocator& allocator)
{
    std::vector<BehaviourRangeDescription> sorted = ranges;
    // Orders by state id, then by layer index. The sort is stable, so ranges with the same key
    // keep the caller's order, and it works on a copy that leaves the caller's list alone.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const BehaviourRangeDescription& a, const BehaviourRangeDescription& b)
                     { return a.stateID != b.stateID ? a.stateID < b.stateID : a.layerIndex < b.layerIndex; });
    std::vector<uint32_t> indices;
    // Must follow the sorted order, because the starts below are running sums over the same list.
    for (const BehaviourRangeDescription& range : sorted)
        indices.insert(indices.end(), range.behaviourIndices.begin(), range.behaviourIndices.end());
    Writer writer(allocator);
    StateMachineBehaviourVectorDescription* description = writer.One<StateMachineBehaviourVectorDescription>();
    if (description == nullptr)
        return nullptr;
    writer.Copy(description->m_StateMachineBehaviourIndices, indices);
    StateMachineBehaviourRange* entries = writer.Many(description->m_StateMachineBehaviourRanges, sorted.size());
    // Ranges of 2, 0 and 3 indexes start at 0, 2 and 2. An empty range takes no room and shares
    // its start with the next one.
    uint32_t start = 0;
    for (size_t i = 0; entries != nullptr && i < sorted.size(); ++i)
    {
        entries[i].first.m_StateID = sorted[i].stateID;
        entries[i].first.m_LayerIndex = sorted[i].layerIndex;
        entries[i].second.m_StartIndex = start;
        entries[i].second.m_Count = (uint32_t)sorted[i].behaviourIndices.size();
        start += entries[i].second.m_Count;
    }
    return writer.Failed() ? nullptr : description;
}

// The clips get a start time, a stop time and an empty Clip, while no values, masks or curve
// bindings are filled in here. The set in setAllocator points at clips in clipAllocator, so the
// clips' memory must last as long as the set is used.
AnimationSet* BuildClipSetForLengths(const ControllerConstant& controller, const std::vector<float>& lengths,
                                     memory::Allocator& clipAllocator, memory::Allocator& setAllocator)
{
    AnimationSet* set = BuildAnimationSet(controller, (uint32_t)lengths.size(), setAllocator);
    if (set == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < set->m_ClipCount; ++i)
    {
        ClipMuscleConstant* muscle = clipAllocator.Construct<ClipMuscleConstant>();
        Clip* clip = clipAllocator.Construct<Clip>();
        if (muscle == nullptr || clip == nullptr)
            continue;
        muscle->m_StartTime = 0.0f;
        // The start is 0, so the stop time equals the requested length.
        muscle->m_StopTime = lengths[i];
        muscle->m_Clip.Set(clip);
        set->m_Clips[i].m_Clip = muscle;
        set->m_Clips[i].m_ClipIndex = (int32_t)i;
    }
    return set;
}
}  // namespace Kinemot
