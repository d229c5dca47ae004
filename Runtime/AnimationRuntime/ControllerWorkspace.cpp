/*
 * Sizes, allocates and frees the working memory for evaluating a controller. BuildAnimationSet
 * comes first, because it stores the largest blend count, which BuildControllerWorkspace then uses
 * as the capacity of its motion lists, leaf arrays and blend list. A builder returns null when its
 * outer record can't be allocated; when an inner array fails it mostly keeps the record and sets
 * the matching count to 0, so loops over that count do nothing. The release functions walk those
 * same counts, so the counts must not change in between, and the allocator must be the one used to
 * build.
 */
#include "Runtime/AnimationRuntime/ControllerWorkspace.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "Runtime/AnimationRuntime/ClipConstant.h"
#include "Runtime/AnimationRuntime/ClipSampling.h"

namespace Kinemot
{
namespace
{
// Null means either a count of zero or a failed allocation, so callers that derive their stored
// count from the pointer end up with 0 in both cases. No constructor runs and the memory isn't
// cleared: each element must be written before it is read.
template <class T>
T* AllocateArray(uint32_t count, memory::Allocator& allocator)
{
    return count == 0 ? nullptr : (T*)allocator.Allocate(sizeof(T) * count, alignof(T));
}

// Leaves a tree can weigh at once, computed from the last node back. Each
// node is weighed once however many parents list it, so the count never
// passes the tree's leaf nodes: counting paths through shared children would
// double per level.
uint32_t TreeLeafCount(const BlendTreeConstant& tree, memory::Allocator& allocator)
{
    uint32_t nodes = tree.m_NodeArray.m_Count;
    if (nodes == 0)
        return 0;
    // The number of leaf nodes in the whole tree is the ceiling for every sum below. It is taken
    // first because the backward pass needs it from its first node.
    uint64_t leafNodes = 0;
    for (uint32_t n = 0; n < nodes; ++n)
        leafNodes += tree.m_NodeArray[n]->m_ClipID != kNoIndex ? 1 : 0;
    uint64_t* counts = AllocateArray<uint64_t>(nodes, allocator);
    if (counts == nullptr)
        return 0;
    // Going from the last node to the first means that the count of a child is final before a
    // parent reads it, so one pass is enough and no recursion is needed.
    for (uint32_t n = nodes; n-- > 0;)
    {
        const BlendTreeNodeConstant& node = *tree.m_NodeArray[n];
        uint64_t own = node.m_ClipID != kNoIndex ? 1 : 0;
        uint64_t result = own;
        uint64_t previous = 0;
        for (uint32_t c = 0; c < node.m_ChildIndices.m_Count; ++c)
        {
            uint32_t child = node.m_ChildIndices[c];
            // A child that is the node itself, an earlier node or past the end counts as 0.
            // Entries at or below n haven't been computed yet, and this test also keeps a loop in
            // the links from being followed.
            uint64_t count = child > n && child < nodes ? counts[child] : 0;
            // For children with counts 1, 3 and 2 the neighbouring sums are 1 + 3 = 4 and 3 + 2 =
            // 5, so a 1D node needs 5. Other blend types can weigh all children together and need
            // 6.
            if (node.m_BlendType == kBlend1D)
            {
                // Only two neighbouring children of a 1D node are ever weighted.
                if (previous + count > result)
                    result = previous + count;
                previous = count;
            }
            else
                result += count;
            // Capped as it goes: the sums stay far from wrapping.
            result = std::min(result, leafNodes);
        }
        counts[n] = result;
    }
    // Node 0 is the root, so its count stands for the whole tree. It has to be copied out before
    // the scratch array is freed.
    uint64_t result = counts[0];
    allocator.Deallocate(counts);
    return uint32_t(std::min<uint64_t>(result, kMaxBlendTreeLeaves));
}

// Five parallel arrays that share one index. If one is missing the capacity becomes 0, which marks
// the whole list as unusable, while the arrays that were made stay in the list for
// ReleaseMotionList. Their contents are unset until a motion is written.
void BuildMotionList(MotionList& list, uint32_t capacity, memory::Allocator& allocator)
{
    list.m_ClipIndex = AllocateArray<int32_t>(capacity, allocator);
    list.m_Weight = AllocateArray<float>(capacity, allocator);
    list.m_TimeScale = AllocateArray<float>(capacity, allocator);
    list.m_Mirror = AllocateArray<uint8_t>(capacity, allocator);
    list.m_CycleOffset = AllocateArray<float>(capacity, allocator);
    bool complete = list.m_ClipIndex != nullptr && list.m_Weight != nullptr && list.m_TimeScale != nullptr &&
                    list.m_Mirror != nullptr && list.m_CycleOffset != nullptr;
    list.m_Capacity = complete ? capacity : 0;
}

void ReleaseMotionList(MotionList& list, memory::Allocator& allocator)
{
    ReleaseRecord(list.m_ClipIndex, allocator);
    ReleaseRecord(list.m_Weight, allocator);
    ReleaseRecord(list.m_TimeScale, allocator);
    ReleaseRecord(list.m_Mirror, allocator);
    ReleaseRecord(list.m_CycleOffset, allocator);
}

// A failed array of lists leaves the pointer null, and the loop condition then skips the fill. A
// single list that fails isn't reported here; it shows as a capacity of 0 in that list.
void BuildStateBlock(StateBlock& block, uint32_t motionSets, uint32_t capacity, memory::Allocator& allocator)
{
    block.m_MotionLists = allocator.ConstructArray<MotionList>(motionSets);
    for (uint32_t k = 0; block.m_MotionLists != nullptr && k < motionSets; ++k)
        BuildMotionList(block.m_MotionLists[k], capacity, allocator);
}

// The block doesn't store how many lists it has, so the caller must pass the number it was built
// with. The early return lets BuildStateMachineWorkspace call this for a pair of which only one
// block was made.
void ReleaseStateBlock(StateBlock& block, uint32_t motionSets, memory::Allocator& allocator)
{
    if (block.m_MotionLists == nullptr)
        return;
    for (uint32_t k = 0; k < motionSets; ++k)
        ReleaseMotionList(block.m_MotionLists[k], allocator);
    allocator.Deallocate(block.m_MotionLists);
}

// Bool parameters count as well as triggers, so m_TriggerConsumed is sized for both types.
bool HasTriggerSlot(const ValueConstant& value)
{
    return value.m_Type == kBoolType || value.m_Type == kTriggerType;
}
}  // namespace

// State machines are reached through the layers, so one that no layer names adds nothing. Two
// layers sharing a machine walk it twice, which costs time but can't change a maximum.
uint32_t ComputeMaxBlendCount(const ControllerConstant& controller)
{
    // Scratch for the per-tree counts; the clip set is built once per
    // controller, never during an evaluation.
    memory::KinemotAllocator scratch(kMemAnimation);
    uint32_t largest = 0;
    for (uint32_t l = 0; l < controller.m_LayerArray.m_Count; ++l)
    {
        uint32_t index = controller.m_LayerArray[l]->m_StateMachineIndex;
        if (index >= controller.m_StateMachineArray.m_Count)
            continue;
        const StateMachineConstant& stateMachine = *controller.m_StateMachineArray[index];
        for (uint32_t s = 0; s < stateMachine.m_StateConstantArray.m_Count; ++s)
        {
            const StateConstant& state = *stateMachine.m_StateConstantArray[s];
            // Goes through all the trees a state holds, whether or not a motion set selects them,
            // unlike ComputeMaxNodeCount.
            for (uint32_t t = 0; t < state.m_BlendTreeConstantArray.m_Count; ++t)
            {
                uint32_t count = TreeLeafCount(*state.m_BlendTreeConstantArray[t], scratch);
                if (count > largest)
                    largest = count;
            }
        }
    }
    // A largest tree of 5 leaves gives 10. Without any leaves the result is 2 rather than 0, so
    // arrays sized by it still have room.
    return largest == 0 ? 2 : 2 * largest;
}

// Gives the node capacity for the blend tree scratch arrays. Only trees named by an entry of the
// state's index array are measured, so an unused tree doesn't enlarge the scratch.
uint32_t ComputeMaxNodeCount(const StateMachineConstant& stateMachine)
{
    uint32_t largest = 0;
    // Without motion sets no blend tree workspace is made, so no node capacity is needed.
    if (stateMachine.m_MotionSetCount == 0)
        return 0;
    for (uint32_t s = 0; s < stateMachine.m_StateConstantArray.m_Count; ++s)
    {
        const StateConstant& state = *stateMachine.m_StateConstantArray[s];
        for (uint32_t k = 0; k < state.m_BlendTreeConstantIndexArray.m_Count; ++k)
        {
            int32_t tree = state.m_BlendTreeConstantIndexArray[k];
            // The sign is tested before the cast, since -1 as an unsigned number would be
            // 4294967295. Either kind of bad index means that this entry adds no tree.
            if (tree < 0 || (uint32_t)tree >= state.m_BlendTreeConstantArray.m_Count)
                continue;
            uint32_t nodes = state.m_BlendTreeConstantArray[(uint32_t)tree]->m_NodeArray.m_Count;
            if (nodes > largest)
                largest = nodes;
        }
    }
    return largest;
}

// The current and the next block get the same shape. They exist together or not at all: if either
// array of lists fails, both are released and the workspace comes back with a motion set count of
// 0.
StateMachineWorkspace* BuildStateMachineWorkspace(const StateMachineConstant& stateMachine, uint32_t capacity,
                                                  memory::Allocator& allocator)
{
    StateMachineWorkspace* workspace = allocator.Construct<StateMachineWorkspace>();
    if (workspace == nullptr)
        return nullptr;
    uint32_t motionSets = stateMachine.m_MotionSetCount;
    BuildStateBlock(workspace->m_CurrentBlock, motionSets, capacity, allocator);
    BuildStateBlock(workspace->m_NextBlock, motionSets, capacity, allocator);
    bool complete =
        workspace->m_CurrentBlock.m_MotionLists != nullptr && workspace->m_NextBlock.m_MotionLists != nullptr;
    workspace->m_MotionSetCount = complete ? motionSets : 0;
    if (!complete)
    {
        // The local motionSets is passed here because m_MotionSetCount has already been set to 0,
        // and the lists of the block that did succeed still have to be freed.
        ReleaseStateBlock(workspace->m_CurrentBlock, motionSets, allocator);
        ReleaseStateBlock(workspace->m_NextBlock, motionSets, allocator);
        // Cleared so that ReleaseStateMachineWorkspace later returns early for both blocks instead
        // of freeing the same arrays again.
        workspace->m_CurrentBlock.m_MotionLists = workspace->m_NextBlock.m_MotionLists = nullptr;
    }
    return workspace;
}

void ReleaseStateMachineWorkspace(StateMachineWorkspace* workspace, memory::Allocator& allocator)
{
    if (workspace == nullptr)
        return;
    ReleaseStateBlock(workspace->m_CurrentBlock, workspace->m_MotionSetCount, allocator);
    ReleaseStateBlock(workspace->m_NextBlock, workspace->m_MotionSetCount, allocator);
    allocator.Deallocate(workspace);
}

// Motion set k uses entry k of the inputs, outputs and workspaces. Leaf capacity and node capacity
// are separate numbers, since a tree also has inner nodes that yield no leaf themselves.
BlendTreeEvaluationSet* BuildBlendTreeEvaluationSet(uint32_t motionSetCount, uint32_t leafCapacity,
                                                    uint32_t nodeCapacity, memory::Allocator& allocator)
{
    BlendTreeEvaluationSet* set = allocator.Construct<BlendTreeEvaluationSet>();
    if (set == nullptr)
        return nullptr;
    set->m_Inputs = allocator.ConstructArray<BlendTreeInput>(motionSetCount);
    set->m_Outputs = allocator.ConstructArray<BlendTreeOutput>(motionSetCount);
    set->m_Workspaces = allocator.ConstructArray<BlendTreeWorkspace>(motionSetCount);
    bool complete = set->m_Inputs != nullptr && set->m_Outputs != nullptr && set->m_Workspaces != nullptr;
    // With one of the three arrays missing the count is 0, and the loop below touches none of
    // them. The arrays that were made keep their pointers and are freed with the set.
    set->m_Count = complete ? motionSetCount : 0;
    for (uint32_t k = 0; k < set->m_Count; ++k)
    {
        BlendTreeOutput& output = set->m_Outputs[k];
        output.m_Leaves = allocator.ConstructArray<BlendTreeLeaf>(leafCapacity);
        // Tied to the pointer, so a failed leaf array reads as an output with no room.
        output.m_Capacity = output.m_Leaves != nullptr ? leafCapacity : 0;
        BlendTreeWorkspace& workspace = set->m_Workspaces[k];
        workspace.m_NodeWeights = allocator.ConstructArray<float>(nodeCapacity);
        workspace.m_ChildWeights = allocator.ConstructArray<float>(nodeCapacity);
        workspace.m_NodeScratch = allocator.ConstructArray<uint32_t>(nodeCapacity);
        // Two floats per node: a capacity of 6 nodes makes 12 entries. m_NodeCapacity still counts
        // nodes, not floats.
        workspace.m_ChildPairs = allocator.ConstructArray<float>(2 * nodeCapacity);
        bool nodes = workspace.m_NodeWeights != nullptr && workspace.m_ChildWeights != nullptr &&
                     workspace.m_NodeScratch != nullptr && workspace.m_ChildPairs != nullptr;
        // One capacity speaks for all four scratch arrays, so it is 0 unless all of them exist.
        workspace.m_NodeCapacity = nodes ? nodeCapacity : 0;
    }
    return set;
}

void ReleaseBlendTreeEvaluationSet(BlendTreeEvaluationSet* set, memory::Allocator& allocator)
{
    if (set == nullptr)
        return;
    // The inner arrays go first, because their pointers are stored in m_Outputs and m_Workspaces,
    // which are released after the loop.
    for (uint32_t k = 0; k < set->m_Count; ++k)
    {
        ReleaseRecord(set->m_Outputs[k].m_Leaves, allocator);
        ReleaseRecord(set->m_Workspaces[k].m_NodeWeights, allocator);
        ReleaseRecord(set->m_Workspaces[k].m_ChildWeights, allocator);
        ReleaseRecord(set->m_Workspaces[k].m_NodeScratch, allocator);
        ReleaseRecord(set->m_Workspaces[k].m_ChildPairs, allocator);
    }
    ReleaseRecord(set->m_Inputs, allocator);
    ReleaseRecord(set->m_Outputs, allocator);
    ReleaseRecord(set->m_Workspaces, allocator);
    allocator.Deallocate(set);
}

StateMachineEvaluationContext* BuildStateMachineEvaluationContext(const StateMachineConstant& stateMachine,
                                                                  uint32_t capacity, memory::Allocator& allocator)
{
    StateMachineEvaluationContext* context = allocator.Construct<StateMachineEvaluationContext>();
    if (context == nullptr)
        return nullptr;
    // The result isn't tested: the context is returned even when its set is null, so users of
    // m_BlendTreeSet have to allow for that. Release passes the pointer on, and
    // ReleaseBlendTreeEvaluationSet accepts null.
    context->m_BlendTreeSet = BuildBlendTreeEvaluationSet(stateMachine.m_MotionSetCount, capacity,
                                                          ComputeMaxNodeCount(stateMachine), allocator);
    return context;
}

void ReleaseStateMachineEvaluationContext(StateMachineEvaluationContext* context, memory::Allocator& allocator)
{
    if (context == nullptr)
        return;
    ReleaseBlendTreeEvaluationSet(context->m_BlendTreeSet, allocator);
    allocator.Deallocate(context);
}

// Makes the arrays of pointers but not the objects behind them; BuildControllerWorkspace fills the
// slots. Motions and human poses are optional, and their arrays are allocated only when asked for.
MotionBlendList* BuildMotionBlendList(uint32_t capacity, bool humanPresent, bool rootMotionNeeded,
                                      memory::Allocator& allocator)
{
    MotionBlendList* list = allocator.Construct<MotionBlendList>();
    if (list == nullptr)
        return nullptr;
    list->m_Values = allocator.ConstructArray<ValueArray*>(capacity);
    if (rootMotionNeeded)
        list->m_Motions = allocator.ConstructArray<MotionOutput*>(capacity);
    if (humanPresent)
        list->m_HumanPoses = allocator.ConstructArray<HumanPose*>(capacity);
    list->m_Weights = allocator.ConstructArray<float>(capacity);
    // An optional array counts against completeness only if it was requested, so a list without
    // human poses is still complete.
    bool complete = list->m_Values != nullptr && list->m_Weights != nullptr &&
                    (!rootMotionNeeded || list->m_Motions != nullptr) &&
                    (!humanPresent || list->m_HumanPoses != nullptr);
    list->m_Capacity = complete ? capacity : 0;
    // A partial list is emptied and reset rather than dropped, so the caller gets a valid record
    // with a capacity of 0. The reset also clears the released pointers, which
    // ReleaseMotionBlendList would otherwise see again.
    if (!complete)
    {
        ReleaseRecord(list->m_Values, allocator);
        ReleaseRecord(list->m_Motions, allocator);
        ReleaseRecord(list->m_HumanPoses, allocator);
        ReleaseRecord(list->m_Weights, allocator);
        *list = MotionBlendList();
    }
    return list;
}

void ReleaseMotionBlendList(MotionBlendList* list, memory::Allocator& allocator)
{
    if (list == nullptr)
        return;
    // The list owns the objects in its slots as well as the arrays, so the objects are released
    // while the arrays can still be read. The optional arrays are tested for null before they are
    // indexed.
    for (uint32_t i = 0; i < list->m_Capacity; ++i)
    {
        ReleaseValueArray(list->m_Values[i], allocator);
        if (list->m_Motions != nullptr)
            ReleaseRecord(list->m_Motions[i], allocator);
        if (list->m_HumanPoses != nullptr)
            ReleaseRecord(list->m_HumanPoses[i], allocator);
    }
    ReleaseRecord(list->m_Values, allocator);
    ReleaseRecord(list->m_Motions, allocator);
    ReleaseRecord(list->m_HumanPoses, allocator);
    ReleaseRecord(list->m_Weights, allocator);
    allocator.Deallocate(list);
}

// Null is returned only when the outer record fails. Other failures leave a null pointer or a zero
// count inside the workspace, so a non-null result doesn't mean that each part is present.
ControllerWorkspace* BuildControllerWorkspace(const ControllerConstant& controller, const AvatarConstant& avatar,
                                              const AnimationSet& animationSet,
                                              const ValueArrayConstant& dynamicConstant, bool rootMotionNeeded,
                                              memory::Allocator& allocator)
{
    ControllerWorkspace* workspace = allocator.Construct<ControllerWorkspace>();
    if (workspace == nullptr)
        return nullptr;
    // Taken from the animation set rather than computed again, so the set must have been built
    // from this same controller.
    uint32_t capacity = animationSet.m_MaxBlendCount;
    bool human = HasHumanPresent(avatar);
    uint32_t stateMachines = controller.m_StateMachineArray.m_Count;
    workspace->m_EvaluationContexts = allocator.ConstructArray<StateMachineEvaluationContext*>(stateMachines);
    workspace->m_StateMachineWorkspaces = allocator.ConstructArray<StateMachineWorkspace*>(stateMachines);
    bool lists = workspace->m_EvaluationContexts != nullptr && workspace->m_StateMachineWorkspaces != nullptr;
    // Both pointer arrays are filled in the same loop, so the count covers them together and drops
    // to 0 if either is missing.
    workspace->m_StateMachineCount = lists ? stateMachines : 0;
    uint32_t largestMotionSets = 0;
    for (uint32_t i = 0; i < workspace->m_StateMachineCount; ++i)
    {
        const StateMachineConstant& stateMachine = *controller.m_StateMachineArray[i];
        workspace->m_StateMachineWorkspaces[i] = BuildStateMachineWorkspace(stateMachine, capacity, allocator);
        workspace->m_EvaluationContexts[i] = BuildStateMachineEvaluationContext(stateMachine, capacity, allocator);
        // One timing array serves all the machines, so it is sized for the largest: machines with
        // 1, 3 and 2 motion sets need 3 floats.
        if (stateMachine.m_MotionSetCount > largestMotionSets)
            largestMotionSets = stateMachine.m_MotionSetCount;
    }
    workspace->m_TimingWeights = allocator.ConstructArray<float>(largestMotionSets);
    workspace->m_TimingWeightCount = workspace->m_TimingWeights != nullptr ? largestMotionSets : 0;

    workspace->m_BlendList = BuildMotionBlendList(capacity, human, rootMotionNeeded, allocator);
    // The list may be null, or empty after a failed allocation; in both cases no slot is written.
    // The tests on rootMotionNeeded and human match those used to build the list, so the optional
    // arrays exist when they are indexed.
    if (MotionBlendList* list = workspace->m_BlendList)
        for (uint32_t i = 0; i < list->m_Capacity; ++i)
        {
            list->m_Values[i] = BuildValueArray(dynamicConstant, allocator);
            if (rootMotionNeeded)
                list->m_Motions[i] = BuildMotionOutput(allocator);
            if (human)
                list->m_HumanPoses[i] = BuildHumanPose(allocator);
        }

    // The layer results have their own storage, apart from the slots of the blend list, and follow
    // the same two conditions for motion and human pose.
    workspace->m_LayerValues.Set(BuildValueArray(dynamicConstant, allocator));
    if (rootMotionNeeded)
        workspace->m_LayerMotion.Set(BuildMotionOutput(allocator));
    if (human)
        workspace->m_LayerHumanPose.Set(BuildHumanPose(allocator));
    workspace->m_ScratchValuesA = BuildValueArray(dynamicConstant, allocator);
    workspace->m_ScratchValuesB = BuildValueArray(dynamicConstant, allocator);
    // Multiplied in 64 bits: 70000 layers at a capacity of 70000 make 4900000000 slots, which 32
    // bits would wrap to 605032704. A product that doesn't fit gives no array and a capacity of 0.
    uint64_t slots = (uint64_t)controller.m_LayerArray.m_Count * capacity;
    workspace->m_ClipInfoSlots =
        slots > 0xffffffffu ? nullptr : allocator.ConstructArray<ClipInfoSlot>((uint32_t)slots);
    workspace->m_ClipInfoCapacity = workspace->m_ClipInfoSlots != nullptr ? (uint32_t)slots : 0;
    // The three masks are built from the same dynamicConstant as the value arrays above, so masks
    // and values describe the same set of values.
    workspace->m_InterruptedMask = BuildValueArrayMask(dynamicConstant, allocator);
    workspace->m_LayerMask = BuildValueArrayMask(dynamicConstant, allocator);
    workspace->m_PendingMask = BuildValueArrayMask(dynamicConstant, allocator);

    // Parameters of type float, bool, trigger and int give 2 slots. A controller with a null
    // m_Values gives none.
    uint32_t triggers = 0;
    if (const ValueArrayConstant* parameters = controller.m_Values.Get())
        for (uint32_t i = 0; i < parameters->m_Count; ++i)
            triggers += HasTriggerSlot(parameters->m_ValueArray[i]) ? 1 : 0;
    workspace->m_TriggerConsumed = allocator.ConstructArray<uint8_t>(triggers);
    workspace->m_TriggerCount = workspace->m_TriggerConsumed != nullptr ? triggers : 0;
    return workspace;
}

// Frees the parts in no fixed order except where one is reached through another: the per-machine
// records go before the two arrays that point to them, and the workspace itself goes last.
void ReleaseControllerWorkspace(ControllerWorkspace* workspace, memory::Allocator& allocator)
{
    if (workspace == nullptr)
        return;
    for (uint32_t i = 0; i < workspace->m_StateMachineCount; ++i)
    {
        ReleaseStateMachineWorkspace(workspace->m_StateMachineWorkspaces[i], allocator);
        ReleaseStateMachineEvaluationContext(workspace->m_EvaluationContexts[i], allocator);
    }
    ReleaseRecord(workspace->m_EvaluationContexts, allocator);
    ReleaseRecord(workspace->m_StateMachineWorkspaces, allocator);
    ReleaseRecord(workspace->m_TimingWeights, allocator);
    ReleaseMotionBlendList(workspace->m_BlendList, allocator);
    // The workspace owns what its layer members point to, so they are taken out with Get and
    // released here one by one.
    ReleaseValueArray(workspace->m_LayerValues.Get(), allocator);
    ReleaseRecord(workspace->m_LayerMotion.Get(), allocator);
    ReleaseRecord(workspace->m_LayerHumanPose.Get(), allocator);
    ReleaseValueArray(workspace->m_ScratchValuesA, allocator);
    ReleaseValueArray(workspace->m_ScratchValuesB, allocator);
    ReleaseRecord(workspace->m_ClipInfoSlots, allocator);
    ReleaseValueArrayMask(workspace->m_InterruptedMask, allocator);
    ReleaseValueArrayMask(workspace->m_LayerMask, allocator);
    ReleaseValueArrayMask(workspace->m_PendingMask, allocator);
    ReleaseRecord(workspace->m_TriggerConsumed, allocator);
    allocator.Deallocate(workspace);
}

// Prepares the tables without binding any clip: clip entries and layer masks are left as
// constructed, and the value map starts with nothing mapped.
AnimationSet* BuildAnimationSet(const ControllerConstant& controller, uint32_t clipCount, memory::Allocator& allocator)
{
    AnimationSet* set = allocator.Construct<AnimationSet>();
    if (set == nullptr)
        return nullptr;
    // Stored in the set so that workspaces built from it later share one capacity and needn't walk
    // the trees again.
    set->m_MaxBlendCount = ComputeMaxBlendCount(controller);
    set->m_Clips = allocator.ConstructArray<AnimationSetClip>(clipCount);
    set->m_ClipCount = set->m_Clips != nullptr ? clipCount : 0;
    set->m_LayerMasks = allocator.ConstructArray<ValueArrayMask*>(controller.m_LayerArray.m_Count);
    set->m_LayerCount = set->m_LayerMasks != nullptr ? controller.m_LayerArray.m_Count : 0;
    uint32_t values = controller.m_Values.IsNull() ? 0 : controller.m_Values->m_Count;
    set->m_ValueMap = AllocateArray<int32_t>(values, allocator);
    set->m_ValueMapSize = set->m_ValueMap != nullptr ? values : 0;
    // AllocateArray leaves the memory unset, so the map must be filled. -1 can't be an index,
    // which tells an unmapped parameter from one mapped to 0.
    for (uint32_t i = 0; i < set->m_ValueMapSize; ++i)
        set->m_ValueMap[i] = -1;
    return set;
}

void ReleaseAnimationSet(AnimationSet* set, memory::Allocator& allocator)
{
    if (set == nullptr)
        return;
    // The set owns its layer masks, clip bindings and curve arrays. The m_Clip pointers aren't
    // released, since the set merely refers to the clips.
    for (uint32_t i = 0; i < set->m_LayerCount; ++i)
        ReleaseValueArrayMask(set->m_LayerMasks[i], allocator);
    for (uint32_t i = 0; i < set->m_ClipCount; ++i)
    {
        ReleaseRecord(set->m_Clips[i].m_Bindings, allocator);
        ClipBindings& bindings = set->m_Clips[i].m_CurveBindings;
        // The braced list holds copies of the five pointers, so the fields in bindings keep their
        // old values after the loop. They must not be used again before m_Clips is freed below.
        for (uint16_t* curves : {bindings.m_PositionCurves, bindings.m_RotationCurves, bindings.m_ScaleCurves,
                                 bindings.m_FloatCurves, bindings.m_IntCurves})
            ReleaseRecord(curves, allocator);
        ReleaseRecord(bindings.m_ObjectReferences, allocator);
    }
    ReleaseRecord(set->m_Clips, allocator);
    ReleaseRecord(set->m_ValueMap, allocator);
    ReleaseRecord(set->m_LayerMasks, allocator);
    // BuildAnimationSet doesn't set this constant, so a set may be released without one.
    if (set->m_DynamicValueConstant != nullptr)
        ReleaseValueArrayConstant(set->m_DynamicValueConstant, allocator);
    allocator.Deallocate(set);
}

// Makes one memory record per clip, plus a single output buffer shared by the whole set. The clip
// entries must already hold their clips and binding counts, as both are read here for the sizes.
AnimationSetMemory* BuildAnimationSetMemory(const AnimationSet& set, bool useBindingCounts,
                                            memory::Allocator& allocator)
{
    AnimationSetMemory* memory = allocator.Construct<AnimationSetMemory>();
    if (memory == nullptr)
        return nullptr;
    memory->m_ClipMemory = allocator.ConstructArray<ClipMemory*>(set.m_ClipCount);
    memory->m_ClipCount = memory->m_ClipMemory != nullptr ? set.m_ClipCount : 0;
    uint32_t largest = 0;
    for (uint32_t i = 0; i < memory->m_ClipCount; ++i)
    {
        const ClipMuscleConstant* muscle = set.m_Clips[i].m_Clip;
        const Clip* clip = muscle != nullptr ? muscle->m_Clip.Get() : nullptr;
        if (clip == nullptr)
            continue;
        // With useBindingCounts the clip memory is sized by the bindings of the set; otherwise by
        // all the curves of the clip.
        uint32_t curves = useBindingCounts ? set.m_Clips[i].m_BindingCount : clip->GetCurveCount();
        ClipMemory* clipMemory = BuildClipMemory(*clip, curves, allocator);
        if (clipMemory == nullptr)
            continue;
        memory->m_ClipMemory[i] = clipMemory;
        // Sampling writes every streamed and dense curve, however few the
        // set reads.
        const uint32_t written = std::max(curves, clip->m_StreamedClip.curveCount + clip->m_DenseClip.m_CurveCount);
        // With 10 bindings, 30 streamed and 20 dense curves, 50 values are written, so 10 would be
        // too few. With 80 bindings the need is 80.
        if (written > largest)
            largest = written;
    }
    // The buffer fits the largest clip rather than the sum of all, so it holds the values of one
    // clip at a time and sampling the next one overwrites them.
    memory->m_ClipOutput = allocator.Construct<ClipOutput>();
    if (memory->m_ClipOutput != nullptr)
    {
        memory->m_ClipOutput->m_Values = AllocateArray<float>(largest, allocator);
        // When no clip needs any values, largest is 0, the pointer is null and the count is 0,
        // just as after a failed allocation.
        memory->m_ClipOutput->m_Count = memory->m_ClipOutput->m_Values != nullptr ? largest : 0;
    }
    return memory;
}

void ReleaseAnimationSetMemory(AnimationSetMemory* memory, memory::Allocator& allocator)
{
    if (memory == nullptr)
        return;
    for (uint32_t i = 0; i < memory->m_ClipCount; ++i)
        ReleaseClipMemory(memory->m_ClipMemory[i], allocator);
    ReleaseRecord(memory->m_ClipMemory, allocator);
    // The output record can be missing even though the rest was built. Its values are freed first,
    // because their pointer is stored in that record.
    if (memory->m_ClipOutput != nullptr)
    {
        ReleaseRecord(memory->m_ClipOutput->m_Values, allocator);
        allocator.Deallocate(memory->m_ClipOutput);
    }
    allocator.Deallocate(memory);
}
}  // namespace Kinemot
