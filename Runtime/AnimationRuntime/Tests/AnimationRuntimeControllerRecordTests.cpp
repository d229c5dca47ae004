/*
 * Checks how the records behind a controller and an avatar are sized, filled, allocated and
 * released. Tests build constants from a description, bind records to them directly or through
 * ControllerHarness, and compare counts, null pointers and starting values with what the
 * description calls for. LoggingAllocator serves as the record allocator where the order of
 * requests, a refused request or a leak matters; the constants then come from other allocators, so
 * its live count speaks for the records alone. The last test damages built controllers and expects
 * the validator to refuse them.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <map>
#include <vector>

#include "Runtime/AnimationRuntime/ClipConstant.h"
#include "Runtime/AnimationRuntime/Tests/AnimationRuntimeControllerSupport.h"
#include "Runtime/AnimationRuntime/Tests/AnimationRuntimeTestSupport.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/TestAllocators.h"

using namespace Kinemot;

namespace
{
// Parameter ids, used both to declare the parameters in TwoStates and to find or set their values
// later. They are not slots: a value's slot is its place among the values of its own type.
enum
{
    kGo = 1,
    kFlag = 2,
    kSpeed = 3,
    kCount = 4,
};

// Keeps every allocation and release in order; can refuse from the n-th
// request on.
class LoggingAllocator : public memory::Allocator
{
public:
    struct Event
    {
        bool allocation;
        void* pointer;
    };
    void* Allocate(size_t size, size_t alignment) override
    {
        // Requests are counted from 0 and a refused one counts too. With m_FailFrom at 3, the
        // first three succeed and every later one returns null.
        if (m_Requests++ >= m_FailFrom)
            return nullptr;
        void* pointer = nullptr;
        // posix_memalign rejects alignments below the size of a pointer, so smaller ones are
        // raised to it.
        if (posix_memalign(&pointer, alignment < sizeof(void*) ? sizeof(void*) : alignment, size) != 0)
            return nullptr;
        m_Events.push_back({true, pointer});
        m_Live[pointer] = true;
        return pointer;
    }
    void Deallocate(void* pointer) override
    {
        // Erasing returns 1 only for a pointer that is live. A second release, a foreign pointer
        // or a null one therefore fails the test here.
        EXPECT_EQ(m_Live.erase(pointer), 1u) << "released twice or never allocated";
        m_Events.push_back({false, pointer});
        free(pointer);
    }
    // Position of the pointer's event of that kind; -1 when absent.
    int Position(const void* pointer, bool allocation) const
    {
        // Finds the earliest match. An address that is freed and handed out again would match its
        // first event, so the order checks suit records that live through the whole binding.
        for (size_t i = 0; i < m_Events.size(); ++i)
            if (m_Events[i].pointer == pointer && m_Events[i].allocation == allocation)
                return (int)i;
        return -1;
    }
    size_t Live() const { return m_Live.size(); }
    // The default is the largest size_t, so no request is refused unless a test lowers it.
    size_t m_FailFrom = (size_t)-1;
    size_t m_Requests = 0;
    std::vector<Event> m_Events;
    std::map<void*, bool> m_Live;
};

// Checks that the events of the given records come in the listed order. Other events may lie
// between them: positions 0, 3 and 4 pass, while 0, 4 and 3 fail at the third record. A record
// without an event ends this function but not the test that called it.
void ExpectInOrder(const LoggingAllocator& log, const std::vector<const void*>& records, bool allocation)
{
    int previous = -1;
    for (size_t i = 0; i < records.size(); ++i)
    {
        int position = log.Position(records[i], allocation);
        ASSERT_GE(position, 0) << "record " << i;
        EXPECT_GT(position, previous) << "record " << i << " out of order";
        previous = position;
    }
}

// One layer that goes back and forth between two single-clip states: the trigger leads from the
// first to the second, and an exit time of 0.5 without a condition leads back. The parameter
// defaults 1, 0.5 and 7 are the numbers later tests look for in the bound values.
ControllerDescription TwoStates()
{
    StateDescription a = ClipState(100, 0);
    a.transitions.push_back(TransitionTo(1, {Condition(kConditionIf, kGo)}, 0.25f));
    StateDescription b = ClipState(200, 1);
    TransitionDescription back = TransitionTo(0, {}, 0.25f);
    back.hasExitTime = true;
    back.exitTime = 0.5f;
    b.transitions.push_back(back);
    return SingleLayer({a, b}, {Parameter(kGo, kTriggerType), Parameter(kFlag, kBoolType, 1),
                                Parameter(kSpeed, kFloatType, 0.5f), Parameter(kCount, kIntType, 7)});
}

TEST(AnimationRuntimeControllerRecords, LargestBlendCountFollowsTheTreeShapes)
{
    struct Case
    {
        uint32_t rootType;
        uint32_t children;
        bool leavesHaveClips;
        uint32_t expected;
    };
    // The count is twice the number of leaves that can carry weight at once. A 1D blend uses at
    // most two neighbours, so 3 children give 2 * 2 = 4 and a single child gives 2. The freeform
    // and direct types can use all 3 children and give 6. Without clips on the leaves the count
    // stays at 2, as for one leaf.
    for (Case c : {Case{kBlend1D, 3, true, 4}, Case{kBlendFreeformCartesian2D, 3, true, 6},
                   Case{kBlendDirect, 3, true, 6}, Case{kBlend1D, 1, true, 2}, Case{kBlendDirect, 3, false, 2}})
    {
        BlendTreeDescription tree;
        BlendNodeDescription root;
        root.blendType = c.rootType;
        tree.nodes.push_back(root);
        for (uint32_t i = 0; i < c.children; ++i)
        {
            BlendNodeDescription leaf;
            leaf.clipID = c.leavesHaveClips ? 1000 + i : kNoIndex;
            // The root is node 0, so leaf i is node i + 1. The root is reached by index each time
            // because adding a leaf may move the nodes in memory.
            tree.nodes[0].children.push_back(i + 1);
            // Thresholds, positions and event ids are filled for every type, one entry per child,
            // so the same loop serves each root type. A position takes two floats.
            tree.nodes[0].thresholds.push_back((float)i);
            tree.nodes[0].positions.insert(tree.nodes[0].positions.end(), {(float)i, 1.0f});
            tree.nodes[0].directEventIDs.push_back(kNoIndex);
            tree.nodes.push_back(leaf);
        }
        StateDescription state;
        state.blendTrees.push_back(tree);
        memory::ChainedAllocator blobs(4096);
        ControllerConstant* controller = BuildControllerConstant(SingleLayer({state}), blobs);
        ASSERT_NE(controller, nullptr);
        EXPECT_EQ(ComputeMaxBlendCount(*controller), c.expected) << "type " << c.rootType;
    }
}

// Trees that list a child several times are sized by their leaf nodes, not
// by the paths through them, which double per level and wrap in 32 bits.
TEST(AnimationRuntimeControllerRecords, SharedChildrenCountOnceInTheBlendCount)
{
    struct Case
    {
        uint32_t type;
        uint32_t depth, listings;
    };
    // The direct case has 4 listings over 24 levels, which makes 4^24 = 2^48 paths to a single
    // leaf; the other two have 2^64 and 2^40. None of these fits in 32 bits.
    for (Case c : {Case{kBlendDirect, 24, 4}, Case{kBlend1D, 64, 2}, Case{kBlendFreeformCartesian2D, 40, 2}})
    {
        BlendTreeDescription tree;
        for (uint32_t n = 0; n < c.depth; ++n)
        {
            BlendNodeDescription node;
            node.blendType = c.type;
            for (uint32_t i = 0; i < c.listings; ++i)
            {
                // Node n lists node n + 1 several times over, and the last of these nodes points
                // at the leaf added after the loop.
                node.children.push_back(n + 1);
                node.thresholds.push_back((float)i);
                node.positions.insert(node.positions.end(), {(float)i, 1.0f});
                node.directEventIDs.push_back(kNoIndex);
            }
            tree.nodes.push_back(node);
        }
        BlendNodeDescription leaf;
        leaf.clipID = 1000;
        tree.nodes.push_back(leaf);
        StateDescription state;
        state.blendTrees.push_back(tree);
        memory::ChainedAllocator blobs(4096);
        ControllerConstant* controller = BuildControllerConstant(SingleLayer({state}), blobs);
        ASSERT_NE(controller, nullptr);
        // One leaf gives 2 * 1 = 2, whatever the depth.
        EXPECT_EQ(ComputeMaxBlendCount(*controller), 2u) << "type " << c.type;
    }
    // A tree of more leaves than a controller blends is refused: one at the
    // limit passes, and one more leaf (the root given a clip) does not.
    BlendTreeDescription tree;
    tree.nodes.resize(1);
    tree.nodes[0].blendType = kBlendDirect;
    for (uint32_t i = 0; i < kMaxBlendTreeLeaves; ++i)
    {
        tree.nodes[0].children.push_back(i + 1);
        tree.nodes[0].directEventIDs.push_back(kNoIndex);
        BlendNodeDescription leaf;
        leaf.clipID = 1000 + i;
        tree.nodes.push_back(leaf);
    }
    StateDescription state;
    state.blendTrees.push_back(tree);
    memory::ChainedAllocator blobs(1 << 24);
    ControllerConstant* controller = BuildControllerConstant(SingleLayer({state}), blobs);
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(ComputeMaxBlendCount(*controller), 2 * kMaxBlendTreeLeaves);
    // The clip is written into the built controller, so it is the validator that meets the extra
    // leaf and not the builder. The root now counts as a leaf besides its children, one more than
    // the limit.
    controller->m_StateMachineArray[0]->m_StateConstantArray[0]->m_BlendTreeConstantArray[0]->m_NodeArray[0]->m_ClipID =
        999;
    EXPECT_STREQ(ValidateControllerConstant(*controller), "a blend tree holds more leaves than a controller can blend");
}

TEST(AnimationRuntimeControllerRecords, WorkspacesAreSizedFromTheConstants)
{
    ControllerDescription description = TwoStates();
    // A second state machine without motion sets, and a second layer that
    // plays no state machine.
    StateMachineDescription empty;
    empty.motionSetCount = 0;
    empty.states.push_back(StateDescription());
    description.stateMachines.push_back(empty);
    LayerDescription second;
    // The layer still counts as a layer and has a weight, but no state machine stands behind it.
    second.stateMachineIndex = kNoIndex;
    second.defaultWeight = 0.25f;
    description.layers.push_back(second);
    ControllerHarness harness(description, {1, 1});
    ASSERT_TRUE(harness.Bound());
    const ControllerWorkspace& workspace = *harness.Records().m_AvatarWorkspace->m_ControllerWorkspace;
    // Each state plays one clip, so the largest blend count is 2 * 1, and the blend list and the
    // motion lists get that capacity.
    EXPECT_EQ(harness.Set().m_MaxBlendCount, 2u);
    EXPECT_EQ(workspace.m_StateMachineCount, 2u);
    // Only the first state machine has a motion set, so the second adds nothing here.
    EXPECT_EQ(workspace.m_TimingWeightCount, 1u);
    EXPECT_EQ(workspace.m_BlendList->m_Capacity, 2u);
    EXPECT_NE(workspace.m_BlendList->m_Values[1], nullptr);
    EXPECT_EQ(workspace.m_BlendList->m_HumanPoses, nullptr);
    // Triggers and bools only.
    EXPECT_EQ(workspace.m_TriggerCount, 2u);
    ASSERT_EQ(workspace.m_ClipInfoCapacity, 4u);
    // The last of the four slots, so the starting values are seen to reach the end of the array.
    // An index of -1 means that no clip or layer is set.
    const ClipInfoSlot& slot = workspace.m_ClipInfoSlots[3];
    EXPECT_EQ(slot.m_ClipIndex, -1);
    EXPECT_EQ(slot.m_LayerIndex, -1);
    EXPECT_EQ(slot.m_TimeScale, 1.0f);
    EXPECT_EQ(slot.m_Time, 0.0f);

    const MotionList& list = harness.Workspace(0).m_CurrentBlock.m_MotionLists[0];
    EXPECT_EQ(list.m_Capacity, 2u);
    EXPECT_EQ(harness.Workspace(0).m_CurrentBlock.m_MessageFlags, 128u);
    EXPECT_TRUE(harness.Workspace(0).m_CurrentBlock.m_WriteDefaultValues);
    EXPECT_EQ(harness.Context(0).m_BlendTreeSet->m_Workspaces[0].m_NodeCapacity, 1u);
    // No motion sets: nothing to list, weigh or blend.
    EXPECT_EQ(harness.Workspace(1).m_CurrentBlock.m_MotionLists, nullptr);
    EXPECT_EQ(harness.Workspace(1).m_NextBlock.m_MotionLists, nullptr);
    EXPECT_TRUE(harness.Memory(1).m_MotionSetAutoWeightArray.IsNull());
    EXPECT_EQ(harness.Context(1).m_BlendTreeSet->m_Count, 0u);

    ControllerMemory& memory = harness.Controller();
    EXPECT_EQ(memory.m_LayerCount, 2u);
    EXPECT_FLOAT_EQ(memory.m_LayerWeights[1], 0.25f);
    // Still 0 because the harness has been bound but not stepped.
    EXPECT_EQ(memory.m_FirstEval, 0);
    // The only int and the only float sit in slot 0 of their own arrays. The bool is looked up
    // through Slot because the test does not assume how it and the trigger are laid out.
    EXPECT_EQ(harness.Values().m_IntValues[0], 7);
    EXPECT_FLOAT_EQ(harness.Values().m_FloatValues[0], 0.5f);
    EXPECT_EQ(harness.Values().m_BoolValues[harness.Slot(kFlag)], 1);
    // No avatar: no root motion and no human anywhere.
    EXPECT_TRUE(memory.m_BlendingStateArray[0].m_MotionBlending.IsNull());
    EXPECT_TRUE(memory.m_BlendingStateArray[0].m_HumanPoseBlending.IsNull());
    // The second layer has blending records as well, although it plays no state machine.
    EXPECT_FALSE(memory.m_InteruptedTransitionsBlendingStateArray[1].m_DynamicValuesBlendingMask.IsNull());
    EXPECT_EQ(harness.Records().m_AvatarOutput->m_MotionOutput, nullptr);
    EXPECT_EQ(harness.Records().m_AvatarOutput->m_SkeletonPoseOutput, nullptr);
    EXPECT_EQ(harness.Records().m_AvatarWorkspace->m_HumanPoseA, nullptr);
    // Defaults reach the output values and the blending snapshots.
    EXPECT_EQ(harness.Records().m_AvatarOutput->m_DynamicValuesOutput->m_IntValues[0], 7);
    EXPECT_EQ(memory.m_BlendingStateArray[1].m_DynamicValuesBlending->m_IntValues[0], 7);
    // The snapshot for interrupted transitions starts at 0, not at the default of 7 that the other
    // one gets.
    EXPECT_EQ(memory.m_InteruptedTransitionsBlendingStateArray[1].m_DynamicValuesBlending->m_IntValues[0], 0);
}

TEST(AnimationRuntimeControllerRecords, AControllerWithoutLayersOrParametersHasNullArrays)
{
    // An empty description has to bind as well, so null arrays are a regular state that the
    // evaluation must cope with.
    ControllerHarness harness(ControllerDescription{});
    ASSERT_TRUE(harness.Bound());
    ControllerMemory& memory = harness.Controller();
    EXPECT_TRUE(memory.m_LayerWeights.IsNull());
    EXPECT_TRUE(memory.m_BlendingStateArray.IsNull());
    EXPECT_EQ(harness.Records().m_AvatarInput->m_GotoStateInfos, nullptr);
    const ControllerWorkspace& workspace = *harness.Records().m_AvatarWorkspace->m_ControllerWorkspace;
    EXPECT_EQ(workspace.m_TriggerConsumed, nullptr);
    EXPECT_EQ(workspace.m_ClipInfoSlots, nullptr);
    // Nothing is compared after this; the step only has to get through the null arrays.
    harness.Step(0.1f);
}

TEST(AnimationRuntimeControllerRecords, AHumanoidGetsPosesAndRootMotion)
{
    // Declared before the harness, so that it is destroyed after it and the avatar outlives the
    // records bound to it.
    memory::ChainedAllocator avatarBlobs(4096);
    AvatarConstant* avatar = BuildTestHumanoid(avatarBlobs);
    ControllerHarness harness(TwoStates(), {1, 1}, avatar);
    ASSERT_TRUE(harness.Bound());
    AnimatorRecords& records = harness.Records();
    ASSERT_NE(records.m_AvatarWorkspace->m_HumanPoseC, nullptr);
    EXPECT_EQ(records.m_AvatarWorkspace->m_HumanPoseC->m_Count, (uint32_t)kHumanBoneCount);
    EXPECT_NE(records.m_AvatarWorkspace->m_HumanPose, nullptr);
    // A human avatar uses the human poses, so the root poses stay null.
    EXPECT_EQ(records.m_AvatarWorkspace->m_RootPoseA, nullptr);
    ASSERT_NE(records.m_AvatarOutput->m_SkeletonPoseOutput, nullptr);
    EXPECT_NE(records.m_AvatarOutput->m_HumanPoseOutput, nullptr);
    ASSERT_NE(records.m_AvatarOutput->m_MotionOutput, nullptr);
    // A w of 1 is what an identity rotation has, so the root motion starts without a turn.
    EXPECT_FLOAT_EQ(records.m_AvatarOutput->m_MotionOutput->m_MotionX.q.w, 1.0f);
    EXPECT_FALSE(harness.Controller().m_BlendingStateArray[0].m_HumanPoseBlending.IsNull());
    EXPECT_FALSE(harness.Controller().m_BlendingStateArray[0].m_MotionBlending.IsNull());
    const ControllerWorkspace& workspace = *records.m_AvatarWorkspace->m_ControllerWorkspace;
    // Entry 1 is the last of the two that the blend count of these single-clip states calls for.
    EXPECT_NE(workspace.m_BlendList->m_HumanPoses[1], nullptr);
    EXPECT_NE(workspace.m_BlendList->m_Motions[1], nullptr);
    EXPECT_FALSE(workspace.m_LayerHumanPose.IsNull());
}

TEST(AnimationRuntimeControllerRecords, AvatarWorkspacePosesFollowTheAvatar)
{
    memory::ChainedAllocator blobs(4096);
    LoggingAllocator log;
    // A generic avatar with a root-motion bone gets the two root poses.
    AvatarConstant* generic = BuildTestHumanoid(blobs);
    // Without its human the test avatar counts as generic. The root-motion skeleton is the
    // avatar's own, which is why the root poses below have kHumanBoneCount bones.
    generic->m_Human.Set(nullptr);
    generic->m_RootMotionBoneIndex = 0;
    generic->m_RootMotionSkeleton.Set(generic->m_AvatarSkeleton.Get());
    AvatarWorkspace* workspace = BuildAvatarWorkspace(*generic, log);
    ASSERT_NE(workspace->m_RootPoseB, nullptr);
    EXPECT_EQ(workspace->m_RootPoseB->m_Count, (uint32_t)kHumanBoneCount);
    EXPECT_EQ(workspace->m_HumanPoseA, nullptr);
    ReleaseAvatarWorkspace(workspace, log);
    // A human without an avatar skeleton gets neither kind.
    AvatarConstant* human = BuildTestHumanoid(blobs);
    human->m_RootMotionBoneIndex = 0;
    // Has to come before the next line, which clears the pointer that is copied here.
    human->m_RootMotionSkeleton.Set(human->m_AvatarSkeleton.Get());
    human->m_AvatarSkeleton.Set(nullptr);
    workspace = BuildAvatarWorkspace(*human, log);
    EXPECT_EQ(workspace->m_RootPoseA, nullptr);
    EXPECT_EQ(workspace->m_HumanPoseA, nullptr);
    ReleaseAvatarWorkspace(workspace, log);
    // Both workspaces were given back in full, including whatever they had allocated inside.
    EXPECT_EQ(log.Live(), 0u);
}

TEST(AnimationRuntimeControllerRecords, ClipMemoriesOnlyForClipsWithConstants)
{
    memory::ChainedAllocator blobs(4096);
    ControllerConstant* controller = BuildControllerConstant(TwoStates(), blobs);
    ASSERT_NE(controller, nullptr);
    AnimationSet* set = BuildClipSetForLengths(*controller, {1, 1, 1}, blobs, blobs);
    // One entry for each of the four parameters; -1 marks one that is not mapped.
    EXPECT_EQ(set->m_ValueMapSize, 4u);
    EXPECT_EQ(set->m_ValueMap[3], -1);
    EXPECT_EQ(set->m_GravityWeightIndex, -1);
    // A record without a clip must give a null clip memory and leave its neighbours at their
    // index.
    set->m_Clips[1].m_Clip = nullptr;
    // The set hands out its clips as const, so the cast is needed to give this one curves by hand.
    Clip* clip = const_cast<Clip*>(set->m_Clips[2].m_Clip->m_Clip.Get());
    clip->m_StreamedClip.curveCount = 2;
    clip->m_DenseClip.m_CurveCount = 1;
    // Three constants: the bindings sample two of them.
    clip->m_ConstantClip.data.m_Data.Set(blobs.ConstructArray<float>(3));
    clip->m_ConstantClip.data.m_Count = 3;
    set->m_Clips[2].m_BindingCount = 5;
    // Without bindings all curves are sampled: 2 streamed, 1 dense and 3 constant make 6. With 5
    // bindings, 5 - 2 - 1 leaves 2 constants and the output has 5 values.
    for (bool useBindings : {false, true})
    {
        LoggingAllocator log;
        AnimationSetMemory* memory = BuildAnimationSetMemory(*set, useBindings, log);
        ASSERT_EQ(memory->m_ClipCount, 3u);
        EXPECT_NE(memory->m_ClipMemory[0], nullptr);
        EXPECT_EQ(memory->m_ClipMemory[1], nullptr);
        const ClipMemory& third = *memory->m_ClipMemory[2];
        EXPECT_EQ(third.m_StreamedCurveCount, 2u);
        EXPECT_NE(third.m_StreamedCache, nullptr);
        EXPECT_EQ(third.m_ConstantCurveCount, useBindings ? 2u : 3u);
        // Negative infinity differs from every finite time, so a first sample cannot be mistaken
        // for a repeat of the last one.
        EXPECT_TRUE(std::isinf(third.m_LastTime) && third.m_LastTime < 0);
        EXPECT_EQ(memory->m_ClipOutput->m_Count, useBindings ? 5u : 6u);
        ReleaseAnimationSetMemory(memory, log);
        EXPECT_EQ(log.Live(), 0u);
    }
    // A clip that samples fewer curves than it streams still has room for
    // every streamed and dense one in the shared output.
    set->m_Clips[2].m_BindingCount = 1;
    LoggingAllocator log;
    AnimationSetMemory* memory = BuildAnimationSetMemory(*set, true, log);
    // One binding is fewer than the 3 streamed and dense curves, so the constants stop at 0
    // instead of wrapping below it, and the output keeps 2 + 1 = 3 values.
    EXPECT_EQ(memory->m_ClipMemory[2]->m_ConstantCurveCount, 0u);
    EXPECT_EQ(memory->m_ClipOutput->m_Count, 3u);
    ReleaseAnimationSetMemory(memory, log);
    ReleaseAnimationSet(set, blobs);
}

TEST(AnimationRuntimeControllerRecords, BindingBuildsAndReleasesInOrder)
{
    memory::ChainedAllocator blobs(4096);
    ControllerConstant* controller = BuildControllerConstant(TwoStates(), blobs);
    AnimationSet* set = BuildClipSetForLengths(*controller, {1, 1}, blobs, blobs);
    LoggingAllocator log;
    AnimatorRecords records;
    ASSERT_TRUE(BindAvatarRecords(records, nullptr, true, xform(), log));
    ASSERT_TRUE(BindControllerRecords(records, *controller, *set, *controller->m_Values,
                                      controller->m_DefaultValues.Get(), false, log));
    // UnbindRecords clears the pointers in records, so a copy is kept to look the addresses up in
    // the log afterwards.
    AnimatorRecords kept = records;
    // Read now, while the records that hold these two pointers are still alive.
    const void* controllerMemory = records.m_AvatarMemory->m_ControllerMemory.Get();
    const void* workspace = records.m_AvatarWorkspace->m_ControllerWorkspace;
    ExpectInOrder(log,
                  {kept.m_OwnedAvatarConstant, kept.m_AvatarMemory, kept.m_AvatarInput, kept.m_AvatarWorkspace,
                   kept.m_AvatarOutput, controllerMemory, kept.m_AnimationSetMemory, workspace,
                   kept.m_AvatarInput->m_GotoStateInfos},
                  true);
    UnbindRecords(records, log);
    // The release is not the plain reverse of the build. A record goes after what it points to:
    // the controller memory before the avatar memory, and the controller workspace before the
    // avatar workspace. The kept pointers are compared as addresses and no longer followed.
    ExpectInOrder(log,
                  {kept.m_AnimationSetMemory, workspace, kept.m_AvatarOutput, kept.m_AvatarInput, controllerMemory,
                   kept.m_AvatarMemory, kept.m_AvatarWorkspace, kept.m_OwnedAvatarConstant},
                  false);
    EXPECT_EQ(log.Live(), 0u);
    // Cleared pointers keep a later user of the records from reaching freed memory.
    EXPECT_EQ(records.m_AvatarMemory, nullptr);
    EXPECT_EQ(records.m_AvatarWorkspace, nullptr);
    ReleaseAnimationSet(set, blobs);
}

TEST(AnimationRuntimeControllerRecords, ABindingThatRunsOutOfMemoryFailsAndLeavesNothing)
{
    memory::ChainedAllocator blobs(4096);
    memory::ChainedAllocator avatarBlobs(4096);
    // The humanoid brings in poses and root motion, so their allocations get their turn to fail as
    // well.
    AvatarConstant* avatar = BuildTestHumanoid(avatarBlobs);
    ControllerConstant* controller = BuildControllerConstant(TwoStates(), blobs);
    AnimationSet* set = BuildClipSetForLengths(*controller, {1, 1}, blobs, blobs);
    // Every request in turn is the first to fail.
    size_t total = 0;
    // The loop has no bound of its own: it ends at the first round in which nothing is refused. As
    // failFrom grows by one a round, it then equals the number of requests that a full binding
    // makes.
    for (size_t failFrom = 0;; ++failFrom)
    {
        // A new log and new records for each round, so that nothing left by one round can show up
        // in the next.
        LoggingAllocator log;
        log.m_FailFrom = failFrom;
        AnimatorRecords records;
        ConsoleCapture console;
        // When the avatar part fails, the && skips the controller part, which needs its records.
        bool bound = BindAvatarRecords(records, avatar, false, xform(), log) &&
                     BindControllerRecords(records, *controller, *set, *controller->m_Values,
                                           controller->m_DefaultValues.Get(), false, log);
        if (bound)
        {
            total = failFrom;
            UnbindRecords(records, log);
            EXPECT_EQ(log.Live(), 0u);
            break;
        }
        // The failed binding has to clean up by itself: this path never calls UnbindRecords, yet
        // nothing may stay live.
        EXPECT_NE(console.Text().find("The animator could not allocate its evaluation records"), std::string::npos)
            << "failing from request " << failFrom;
        EXPECT_EQ(log.Live(), 0u) << "failing from request " << failFrom;
        EXPECT_EQ(records.m_AvatarMemory, nullptr);
    }
    // Guards against a loop that ends early, for example if the binding stopped using the given
    // allocator and succeeded in round 0.
    EXPECT_GT(total, 50u);
    ReleaseAnimationSet(set, blobs);
}

TEST(AnimationRuntimeControllerRecords, EvaluationAllocatesNothing)
{
    // Declared outside the inner block, which destroys the harness first, so that the live blocks
    // can be counted after its release.
    RecordingAllocator recording;
    {
        // Transitions, exit times, triggers and a 2D tree every frame.
        ControllerDescription description = TwoStates();
        BlendTreeDescription tree;
        BlendNodeDescription root;
        root.blendType = kBlendFreeformDirectional2D;
        root.eventID = kSpeed;
        root.eventYID = kSpeed;
        for (uint32_t i = 0; i < 4; ++i)
        {
            BlendNodeDescription leaf;
            leaf.clipID = 1000 + i;
            // Counts on the root being inserted in front of the leaves further down, which moves
            // leaf i to index i + 1.
            root.children.push_back(i + 1);
            // Angles of 0, 1.5, 3 and 4.5 radians spread the four leaves around the unit circle.
            root.positions.insert(root.positions.end(), {std::cos((float)i * 1.5f), std::sin((float)i * 1.5f)});
            tree.nodes.push_back(leaf);
        }
        tree.nodes.insert(tree.nodes.begin(), root);
        description.stateMachines[0].states[1].blendTrees[0] = tree;
        // The motion set has to list the clips that the new leaves refer to, in place of the one
        // clip it had.
        description.stateMachines[0].states[1].motionSets[0].clipIDs = {1000, 1001, 1002, 1003};
        ControllerHarness harness(description, {1, 2, 3, 4, 5}, nullptr, recording.Label());
        ASSERT_TRUE(harness.Bound());
        // Taken after binding, so what is compared at the end is only what the steps add.
        size_t requests = recording.Requests().size();
        EXPECT_GT(requests, 0u);
        // The trigger is set again every 7 frames, and the speed runs through 0, 0.3, 0.6, 0.9 and
        // 1.2. Over 200 frames of 1/30 second, about 6.7 seconds, this gives the transitions room
        // to start and end repeatedly.
        for (int frame = 0; frame < 200; ++frame)
        {
            if (frame % 7 == 0)
                harness.SetBool(kGo, true);
            harness.SetFloat(kSpeed, (float)(frame % 5) * 0.3f);
            harness.Step(1.0f / 30);
        }
        EXPECT_EQ(recording.Requests().size(), requests);
    }
    EXPECT_EQ(recording.LiveBlocks(), 0u);
}

TEST(AnimationRuntimeControllerRecords, TheValidatorRefusesControllersThatWouldIndexOutside)
{
    struct Case
    {
        const char* name;
        // A plain function pointer, so a case can only use a lambda that captures nothing.
        void (*damage)(ControllerConstant&);
    };
    const Case cases[] = {
        {"a value slot beyond its section", [](ControllerConstant& c) { c.m_Values->m_ValueArray[0].m_Index = 5; }},
        {"a layer on a missing state machine",
         [](ControllerConstant& c) { c.m_LayerArray[0]->m_StateMachineIndex = 3; }},
        {"a layer on a missing motion set",
         [](ControllerConstant& c) { c.m_LayerArray[0]->m_StateMachineMotionSetIndex = 1; }},
        {"a child before its parent",
         [](ControllerConstant& c)
         {
             // Index 0 is the root itself. A child must have a higher index than its parent, which
             // rules out a tree that loops back.
             c.m_StateMachineArray[0]
                 ->m_StateConstantArray[0]
                 ->m_BlendTreeConstantArray[0]
                 ->m_NodeArray[0]
                 ->m_ChildIndices[0] = 0;
         }},
        {"a child outside the tree",
         [](ControllerConstant& c)
         {
             // The tree has 3 nodes, so the valid indices end at 2.
             c.m_StateMachineArray[0]
                 ->m_StateConstantArray[0]
                 ->m_BlendTreeConstantArray[0]
                 ->m_NodeArray[0]
                 ->m_ChildIndices[1] = 9;
         }},
        {"thresholds short of the children",
         [](ControllerConstant& c)
         {
             // Leaves 1 threshold for 2 children.
             c.m_StateMachineArray[0]
                 ->m_StateConstantArray[0]
                 ->m_BlendTreeConstantArray[0]
                 ->m_NodeArray[0]
                 ->m_Blend1dData->m_ChildThresholdArray.m_Count = 1;
         }},
        {"more motion sets than the state machine",
         [](ControllerConstant& c) { c.m_StateMachineArray[0]->m_MotionSetCount = 0; }},
        {"a missing transition", [](ControllerConstant& c)
         { c.m_StateMachineArray[0]->m_StateConstantArray[0]->m_TransitionConstantArray[0].Set(nullptr); }},
        {"a speed that is not a number", [](ControllerConstant& c)
         { c.m_StateMachineArray[0]->m_StateConstantArray[0]->m_Speed = std::numeric_limits<float>::quiet_NaN(); }},
        {"a speed past any clip's",
         [](ControllerConstant& c) { c.m_StateMachineArray[0]->m_StateConstantArray[0]->m_Speed = -1e38f; }},
        {"an infinite cycle offset",
         [](ControllerConstant& c) {
             c.m_StateMachineArray[0]->m_StateConstantArray[0]->m_CycleOffset = std::numeric_limits<float>::infinity();
         }},
    };
    for (const Case& c : cases)
    {
        // Made anew for each case, because the damage stays in the controller. It has one layer,
        // one state machine, one bool parameter, one transition and a tree of three nodes, so the
        // indices 5, 3 and 1 that the first cases write lie outside.
        StateDescription state = ClipState(1, 0);
        BlendTreeDescription tree;
        BlendNodeDescription root;
        root.children = {1, 2};
        // The children and the thresholds are parallel arrays, which the threshold case breaks.
        root.thresholds = {0, 1};
        tree.nodes = {root, BlendNodeDescription(), BlendNodeDescription()};
        tree.nodes[1].clipID = 1000;
        tree.nodes[2].clipID = 1001;
        state.blendTrees[0] = tree;
        state.transitions.push_back(TransitionTo(0, {Condition(kConditionIf, kFlag)}));
        memory::ChainedAllocator blobs(4096);
        ControllerConstant* controller =
            BuildControllerConstant(SingleLayer({state}, {Parameter(kFlag, kBoolType)}), blobs);
        ASSERT_NE(controller, nullptr);
        // The controller is accepted before the damage, so the refusal after it can only come from
        // the damage.
        EXPECT_EQ(ValidateControllerConstant(*controller), nullptr);
        c.damage(*controller);
        // Only the refusal is checked, not which reason is given.
        EXPECT_NE(ValidateControllerConstant(*controller), nullptr) << c.name;
    }
}
}  // namespace
