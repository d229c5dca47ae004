/*
 * Builds one controller graph that uses nearly all record kinds, writes it to bytes, and checks
 * what the engine's readers make of those bytes. The fixture makes live controllers, writes them,
 * and reads the result back plainly, byte-swapped or guided by a type tree. Damaged, oversized and
 * truncated data must end in a console message and an empty graph. Small stand-alone structs lay
 * out older stored forms, each producing both its bytes and its tree, so that the tree-guided
 * reader can be checked on upgrades. The fixture keeps hold of each controller it makes until the
 * test ends.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/AnimationRuntime/AvatarConstant.h"
#include "Runtime/AnimationRuntime/BlobTransfer.h"
#include "Runtime/AnimationRuntime/ControllerBuilder.h"
#include "Runtime/AnimationRuntime/Tests/AnimationRuntimeControllerSupport.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Mono/ScriptBehaviour.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Serialize/Tests/SerializedFileTestWriter.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"
#include "Runtime/Testing/ConsoleCapture.h"

using namespace Kinemot;

namespace
{
// One number ties a parameter to the conditions, blend nodes and name table entries that refer to
// it. Parameters are looked up by this id, not by their position in the list.
enum : uint32_t
{
    kSpeed = 0x51,
    kCount = 0x52,
    kFlag = 0x53,
    kJump = 0x54,
    kBlendX = 0x55,
    kBlendY = 0x56,
};

// Two layers over two state machines: transitions with every condition mode
// and interruption code, an entry and an exit selector, a 1D, a 2D and a
// direct blend tree, parameters of all four types and a skeleton mask.
ControllerDescription RichDescription()
{
    ControllerDescription description;
    // The order here decides the default slots that the round trip expects. Slots count within a
    // type: the floats 1.5, -0.25 and 0.75 take float slots 0 to 2, the int takes int slot 0, and
    // the bool and the trigger share the bool section as slots 0 and 1.
    description.parameters = {Parameter(kSpeed, kFloatType, 1.5f),    Parameter(kCount, kIntType, 3),
                              Parameter(kFlag, kBoolType, 1),         Parameter(kJump, kTriggerType, 0),
                              Parameter(kBlendX, kFloatType, -0.25f), Parameter(kBlendY, kFloatType, 0.75f)};
    StateMachineDescription machine;
    StateDescription idle = ClipState(0x100, 0);
    idle.speed = 0.5f;
    idle.cycleOffset = 0.25f;
    idle.mirror = true;
    idle.ikOnFeet = true;
    // Transition i takes modes[i] and modes[i + 1], so five transitions use all six modes and the
    // last index read is 5. Adding a mode means raising the loop bound with it.
    uint32_t modes[] = {kConditionIf,   kConditionIfNot,  kConditionGreater,
                        kConditionLess, kConditionEquals, kConditionNotEqual};
    for (uint32_t i = 0; i < 5; ++i)
    {
        // Even transitions lead to state 1. Odd ones lead to selector 1, stored as 30000 + 1 =
        // 30001, since states and selectors share one destination number.
        TransitionDescription t =
            TransitionTo(i % 2 == 0 ? 1 : kSelectorStateEncoding + 1,
                         {Condition(modes[i], kCount, 1.5f + i), Condition(modes[i + 1], kFlag)}, 0.2f + i);
        t.interruptionSource = (int32_t)i;
        // A fresh transition has this flag set, so the even ones, which clear it, show that the
        // stored value is read and not the default.
        t.orderedInterruption = i % 2 == 1;
        t.hasExitTime = i % 3 == 0;
        t.exitTime = 0.75f;
        t.offset = 0.125f;
        t.fullPathID = 0x900 + i;
        t.id = 0x800 + i;
        idle.transitions.push_back(t);
    }
    StateDescription blend = ClipState(0x200, 1);
    BlendTreeDescription oneD;
    BlendNodeDescription root;
    root.blendType = kBlend1D;
    root.eventID = kSpeed;
    // Children are positions in the node list of the same tree: 1 is leafA and 2 is leafB once the
    // list below is filled.
    root.children = {1, 2};
    root.thresholds = {0, 1};
    BlendNodeDescription leafA, leafB;
    leafA.clipID = 1001;
    leafB.clipID = 1002;
    leafB.cycleOffset = 0.5f;
    leafB.mirror = true;
    oneD.nodes = {root, leafA, leafB};
    // A copy of the 1D tree, so the leaves, the thresholds and the first parameter stay as they
    // are and just the root's kind and its 2D inputs change.
    BlendTreeDescription twoD = oneD;
    twoD.nodes[0].blendType = kBlendFreeformCartesian2D;
    twoD.nodes[0].eventYID = kBlendY;
    // Flat x, y pairs, one pair for each child: (0, 1) for the first and (1, -1) for the second.
    // The round trip looks for that last -1 as the second child's y.
    twoD.nodes[0].positions = {0, 1, 1, -1};
    BlendTreeDescription direct = oneD;
    direct.nodes[0].blendType = kBlendDirect;
    // One parameter per child, in child order, in place of the single blend parameter of the other
    // two trees.
    direct.nodes[0].directEventIDs = {kBlendX, kBlendY};
    direct.nodes[0].normalizedBlendValues = true;
    // The damage cases reach the trees by these positions: 0 is 1D, 1 is 2D, 2 is direct. The
    // motion sets below name them by the same numbers, so reordering the list changes what both of
    // them test.
    blend.blendTrees = {oneD, twoD, direct};
    blend.motionSets[0].blendTree = 2;
    blend.motionSets[0].clipIDs = {1001, 1002};
    MotionSetDescription second;
    second.blendTree = 1;
    second.clipIDs = {1001, 1002};
    // The first motion set already lists two clips, so the second one's entries start at 2.
    second.indexOffset = 2;
    blend.motionSets.push_back(second);
    // Destinations and the default state are positions in this list: idle is 0 and blend is 1.
    // With two states, 2 is the first number out of range.
    machine.states = {idle, blend};
    machine.anyStateTransitions.push_back(TransitionTo(0, {Condition(kConditionIf, kJump)}));
    SelectorDescription entry;
    entry.fullPathID = 0x700;
    // Selector transitions carry a destination and its conditions. This one leads to blend when
    // speed is greater than 2; the next has no conditions and leads to idle.
    entry.transitions.push_back({1, {Condition(kConditionGreater, kSpeed, 2)}});
    entry.transitions.push_back({0, {}});
    SelectorDescription exit = entry;
    exit.isEntry = false;
    // The exit selector's second transition leads to selector 0 instead of a state. It is stored
    // as 30000, the lowest number that means a selector.
    exit.transitions[1].destination = kSelectorStateEncoding;
    machine.selectors = {entry, exit};
    machine.defaultState = 1;
    machine.motionSetCount = 2;
    // The same machine twice, so the round trip can look into the second one while the damage
    // cases change the first.
    description.stateMachines = {machine, machine};
    LayerDescription base;
    LayerDescription upper;
    // Machine 1 and motion set 1 are the highest valid indices here, as there are two of each.
    // They also differ from zero, so a layer whose indices were lost would show up.
    upper.stateMachineIndex = 1;
    upper.motionSetIndex = 1;
    upper.defaultWeight = 0.5f;
    upper.blendingMode = 1;
    upper.ikPass = true;
    upper.syncedLayerAffectsTiming = true;
    upper.bodyMask = HumanPoseMask{0x12345678u, 0x1u};
    description.layers = {base, upper};
    return description;
}

// Gives the second layer a skeleton mask of two transforms.
void AddSkeletonMask(ControllerConstant& controller, memory::Allocator& allocator)
{
    // The mask and its elements come from the allocator passed in. MakeRich passes the
    // controller's own, the one the rest of the graph was built with, so the mask lives as long as
    // the graph that points at it.
    SkeletonMask* mask = allocator.Construct<SkeletonMask>();
    SkeletonMaskElement* elements = allocator.ConstructArray<SkeletonMaskElement>(2);
    elements[0] = SkeletonMaskElement{0xAABBCCDDu, 1.0f};
    elements[1] = SkeletonMaskElement{0x01020304u, 0.25f};
    // Count and data pointer are separate fields and nothing here ties them together, so the count
    // must equal the length of the array set on the next line.
    mask->m_Data.m_Count = 2;
    mask->m_Data.m_Data.Set(elements);
    // Layer 0 gets no elements on purpose: the round trip checks that it comes back with an empty
    // mask next to this filled one.
    controller.m_LayerArray[1]->m_SkeletonMask.Set(mask);
}

// Shared steps of the tests: make a controller, write it to bytes, read bytes into a new one.
// Controllers returned by any of these methods belong to the fixture, so tests neither destroy
// them nor keep them past their end.
struct AnimationControllerFixture : testing::Test
{
    void SetUp() override { EnsureEngineClassesInitialized(); }
    void TearDown() override
    {
        for (AnimatorController* controller : m_Made)
            DestroySingleObject(controller);
    }

    // The controller is recorded as soon as it exists, so it is destroyed even when a failed
    // ASSERT leaves the test early; gtest still runs TearDown then.
    AnimatorController* Make()
    {
        m_Made.push_back(MakeLiveObject<AnimatorController>());
        return m_Made.back();
    }
    // The optional damage callback runs after the builder has made a sound graph and before the
    // controller takes it. It can therefore break a single value that the builder would have set
    // consistently, and the broken value goes into the bytes.
    AnimatorController* MakeRich(void (*damage)(ControllerConstant&) = nullptr)
    {
        AnimatorController* controller = Make();
        controller->SetName("Hero");
        ControllerConstant* constant = BuildControllerConstant(RichDescription(), controller->GetAllocator());
        EXPECT_NE(constant, nullptr);
        AddSkeletonMask(*constant, controller->GetAllocator());
        if (damage != nullptr)
            damage(*constant);
        // The size is the caller's word, not a measurement. The round trip expects the same 2048
        // back, while a refused graph reports 0.
        controller->SetControllerConstant(constant, 2048);
        controller->GetTOS().emplace(kSpeed, "Speed");
        controller->GetTOS().emplace(0x100u, "Base/Idle");
        // The key pairs state 0x100 with layer 1, and the range spans the two indices set next.
        // Those run 1, 0 so that a reader that sorted them would change the bytes.
        controller->GetStateMachineBehaviourVectorDescription().m_StateMachineBehaviourRanges.push_back(
            {StateKey{0x100, 1}, StateRange{0, 2}});
        controller->GetStateMachineBehaviourVectorDescription().m_StateMachineBehaviourIndices = {1, 0};
        // A new controller has this flag on, as the empty controller's last byte shows, so turning
        // it off proves that the field is stored and read.
        controller->SetMultiThreadedStateMachine(false);
        // References to nothing still take their place in the array, so two null clips are enough
        // to test its count and its size in the stream.
        controller->GetAnimationClips() = {PPtr<AnimationClip>(0), PPtr<AnimationClip>(0)};
        return controller;
    }

    // Goes through the same virtual entry point that the engine's writer uses, with no options
    // set. The bytes are in native order, and reads of them must therefore be unswapped unless a
    // test swaps them first.
    static std::vector<uint8_t> Write(AnimatorController& controller)
    {
        return SerializeWriteWith(0, [&](StreamWriteTransfer& t) { controller.VirtualTransferStreamWrite(t); });
    }
    AnimatorController* Read(const std::vector<uint8_t>& bytes, bool swapped = false)
    {
        AnimatorController* controller = Make();
        // Declared ahead of the transfer, and so destroyed after it: the transfer's reader works
        // through this object's cacher.
        SerializeTestBytes source(bytes, 64);
        if (swapped)
        {
            // Same bytes range and same set-up as the plain branch; the transfer type and its
            // option are what make each multi-byte value turn round.
            SwappedReadTransfer transfer(TransferOption::SwapBytes, kMemTempAlloc);
            transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
            controller->VirtualTransferSwappedRead(transfer);
        }
        else
        {
            StreamReadTransfer transfer(0, kMemTempAlloc);
            transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
            controller->VirtualTransferStreamRead(transfer);
        }
        return controller;
    }
    // Reads bytes against a tree: the controller's own unless one is given.
    AnimatorController* SafeRead(const std::vector<uint8_t>& bytes, TypeTree* given = nullptr)
    {
        // With no tree given, one is generated from the new controller itself, so stored and
        // current layout agree and the read should lose nothing. A given tree stands for an older
        // layout, and fields are then matched against that.
        AnimatorController* controller = Make();
        TypeTree own;
        if (given == nullptr)
            GenerateTypeTree(*controller, own, 0);
        // Both trees live to the end of the function, because the transfer below keeps working
        // from this tree's root.
        TypeTree& tree = given != nullptr ? *given : own;
        SerializeTestBytes source(bytes, 64);
        SafeReadTransfer transfer(tree.Root(), 0, bytes.size(), 0, kMemTempAlloc);
        transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
        controller->VirtualTransferSafeRead(transfer);
        return controller;
    }

    std::vector<AnimatorController*> m_Made;
};

// A blob record alone in a stream, written by the engine's writer.
template <class R>
std::vector<uint8_t> WriteRecord(R& record, memory::Allocator& allocator)
{
    // Writes through the same record transfer that the controller uses, so sizes measured here
    // hold inside a full controller too. A null pointer inside the record is written as a default
    // target, which is why the tests can pass freshly constructed records.
    return SerializeWriteWith(0,
                              [&](StreamWriteTransfer& t)
                              {
                                  BlobTransferContext context(allocator);
                                  TransferBlobRecord(t, context, record, "data");
                              });
}

// Every OffsetPtr's copy of its target equals the resolved target.
template <class T>
void ExpectCopyResolved(const OffsetPtr<T>& pointer)
{
    // Reads the raw pointer that sits 8 bytes into the OffsetPtr and compares it with what Get()
    // resolves. This depends on the memory layout of OffsetPtr and has to change along with it.
    const T* const* copy = reinterpret_cast<const T* const*>(reinterpret_cast<const uint8_t*>(&pointer) + 8);
    EXPECT_EQ(*copy, pointer.Get());
}
}  // namespace

// Each way of reading must give a graph that validates, prints nothing and writes the same bytes
// again. The field checks that follow are still needed: a field that both the writer and the
// reader left out would pass the byte comparison.
TEST_F(AnimationControllerFixture, RoundTripsInEveryKindWithTheSameBytes)
{
    AnimatorController* source = MakeRich();
    std::vector<uint8_t> bytes = Write(*source);
    TypeTree tree;
    GenerateTypeTree(*source, tree, 0);
    // The swap needs the tree to know how wide each value is. If it changed nothing, the swapped
    // read would prove no more than the plain one.
    std::vector<uint8_t> swapped = bytes;
    SwapObjectBytesForTests(tree, swapped);
    EXPECT_NE(swapped, bytes);
    // Each reference is a file id and a 64-bit path id, 12 bytes: two clips
    // after the name table.
    AnimatorController* withoutClips = MakeRich();
    withoutClips->GetAnimationClips().clear();
    EXPECT_EQ(bytes.size(), Write(*withoutClips).size() + 24);
    // Kind 0 is the plain read, 1 the swapped read and 2 the read guided by the controller's own
    // tree. The trace prints the kind with a failure.
    for (int kind = 0; kind < 3; ++kind)
    {
        SCOPED_TRACE(kind);
        // Has to exist before the read so that a message printed while reading is caught.
        ConsoleCapture console;
        AnimatorController* back = kind == 0 ? Read(bytes) : kind == 1 ? Read(swapped, true) : SafeRead(bytes);
        EXPECT_EQ(console.Text(), "");
        const ControllerConstant* read = back->GetControllerConstant();
        ASSERT_NE(read, nullptr);
        // The validator returns null for a sound graph and otherwise a text that gives the reason.
        EXPECT_EQ(ValidateControllerConstant(*read), nullptr);
        EXPECT_EQ(back->GetControllerSize(), 2048u);
        // All three kinds are written back in native order, so even the swapped source must end up
        // as the original bytes.
        EXPECT_EQ(Write(*back), bytes);
        EXPECT_FALSE(back->IsMultiThreadedStateMachine());
        EXPECT_EQ(back->GetAnimationClips().size(), 2u);
        EXPECT_EQ(back->GetTOS().at(0x100u), "Base/Idle");
        ASSERT_EQ(back->GetStateMachineBehaviourVectorDescription().m_StateMachineBehaviourRanges.size(), 1u);
        EXPECT_EQ(back->GetStateMachineBehaviourVectorDescription().m_StateMachineBehaviourRanges[0].first.m_LayerIndex,
                  1);

        // Codes read back exactly.
        const StateMachineConstant& machine = *read->m_StateMachineArray[1];
        const StateConstant& idle = *machine.m_StateConstantArray[0];
        ASSERT_EQ(idle.m_TransitionConstantArray.m_Count, 5u);
        for (uint32_t i = 0; i < 5; ++i)
        {
            const TransitionConstant& t = *idle.m_TransitionConstantArray[i];
            EXPECT_EQ(t.m_InterruptionSource, (int32_t)i);
            EXPECT_EQ(t.m_DestinationState, i % 2 == 0 ? 1u : 30001u);
            EXPECT_EQ(t.m_OrderedInterruption, i % 2 == 1);
            // The second condition uses modes[i + 1], whose stored codes are 2, 3, 4, 6 and 7.
            // Code 5 is not in use, hence the extra step from i = 3 on: 3 + 3 = 6.
            EXPECT_EQ(t.m_ConditionConstantArray[1]->m_ConditionMode, i < 3 ? i + 2 : i + 3);
            EXPECT_FLOAT_EQ(t.m_ConditionConstantArray[0]->m_EventThreshold, 1.5f + i);
            ExpectCopyResolved(idle.m_TransitionConstantArray[i]);
        }
        EXPECT_FLOAT_EQ(idle.m_CycleOffset, 0.25f);
        // Selector 1 is the exit selector, and its second transition was pointed at selector 0, so
        // the encoded 30000 must survive unchanged.
        EXPECT_EQ(machine.m_SelectorStateConstantArray[1]->m_TransitionConstantArray[1]->m_Destination, 30000u);
        const LayerConstant& upper = *read->m_LayerArray[1];
        EXPECT_EQ(upper.m_BodyMask.word0, 0x12345678u);
        EXPECT_EQ(upper.m_BodyMask.word1, 1u);
        EXPECT_EQ(upper.m_LayerBlendingMode, 1);
        ASSERT_EQ(upper.m_SkeletonMask->m_Data.m_Count, 2u);
        EXPECT_EQ(upper.m_SkeletonMask->m_Data[0].m_PathHash, 0xAABBCCDDu);
        EXPECT_FLOAT_EQ(upper.m_SkeletonMask->m_Data[1].m_Weight, 0.25f);
        // The layer without elements still has a mask object; it is the element array inside it
        // that is null. Code can read the mask's count without testing the mask pointer first.
        EXPECT_EQ(read->m_LayerArray[0]->m_SkeletonMask->m_Data.m_Count, 0u);
        EXPECT_TRUE(read->m_LayerArray[0]->m_SkeletonMask->m_Data.m_Data.IsNull());
        const BlendTreeNodeConstant& node2d =
            *machine.m_StateConstantArray[1]->m_BlendTreeConstantArray[1]->m_NodeArray[0];
        ASSERT_EQ(node2d.m_Blend2dData->m_ChildPositionArray.m_Count, 2u);
        EXPECT_FLOAT_EQ(node2d.m_Blend2dData->m_ChildPositionArray[1].y, -1.0f);
        // The description holds no neighbour lists; they are worked out when the graph is built.
        // With two children, the first one's neighbour can only be child 1.
        EXPECT_EQ(node2d.m_Blend2dData->m_ChildNeighborListArray[0].m_NeighborArray[0], 1u);
        const BlendTreeNodeConstant& leaf =
            *machine.m_StateConstantArray[1]->m_BlendTreeConstantArray[0]->m_NodeArray[2];
        EXPECT_TRUE(leaf.m_Mirror);
        EXPECT_EQ(leaf.m_ClipID, 1002u);
        // Defaults: float 1.5, int 3, bool set, trigger clear, in their sections.
        const ValueArray& defaults = *read->m_DefaultValues;
        EXPECT_EQ(defaults.m_FloatCount, 3u);
        // Float slot 1 is the second float parameter, kBlendX, though it is the fifth parameter in
        // the list.
        EXPECT_FLOAT_EQ(defaults.m_FloatValues[1], -0.25f);
        EXPECT_EQ(defaults.m_IntValues[0], 3);
        ASSERT_EQ(defaults.m_BoolCount, 2u);
        EXPECT_EQ(defaults.m_BoolValues[0], 1);
        EXPECT_EQ(defaults.m_BoolValues[1], 0);
        // The trigger keeps its own type but has no section of its own: its slot 1 is the one
        // behind the bool's in the bool section.
        EXPECT_EQ(read->m_Values->m_ValueArray[3].m_Type, (uint32_t)kTriggerType);
        EXPECT_EQ(read->m_Values->m_ValueArray[3].m_Index, 1u);
        // The stored copy has to follow the data to its new place in memory, so it is checked on
        // pointers that a read has just set.
        ExpectCopyResolved(read->m_DefaultValues);
        ExpectCopyResolved(read->m_LayerArray[1]->m_SkeletonMask);
    }
}

// Pins the number of bytes each record takes in a stream. A change here means that data already
// stored no longer lines up with the plain reader.
TEST_F(AnimationControllerFixture, RecordsTakeTheirStreamSizes)
{
    memory::ChainedAllocator allocator(4096);
    TransitionConstant transition;
    LayerConstant layer;
    ConditionConstant condition;
    BlendTreeNodeConstant node;
    StateConstant state;
    ValueArray values;
    // The older transition below takes 36 bytes: a condition count, six 4-byte values, a padded
    // flag and the interruption code. The exit time adds 4, and the two later flags with their
    // padding add 4 more, which gives 44.
    EXPECT_EQ(WriteRecord(transition, allocator).size(), 44u);
    // Seven 4-byte values make 28 bytes, the empty skeleton mask adds its 4-byte count, and the
    // two flags padded to 4 bytes bring it to 36.
    EXPECT_EQ(WriteRecord(layer, allocator).size(), 36u);
    EXPECT_EQ(WriteRecord(condition, allocator).size(), 16u);
    EXPECT_EQ(WriteRecord(node, allocator).size(), 64u);
    EXPECT_EQ(WriteRecord(state, allocator).size(), 44u);
    EXPECT_EQ(WriteRecord(values, allocator).size(), 24u);

    // Three bools take one padding byte before the int count; four take none.
    for (uint32_t bools : {3u, 4u})
    {
        ValueArray array;
        // The flags hold 1, 2, 3 and so on, so the last one equals their count and its position in
        // the stream can be recognised.
        uint8_t* flags = allocator.ConstructArray<uint8_t>(bools);
        for (uint32_t i = 0; i < bools; ++i)
            flags[i] = (uint8_t)(i + 1);
        array.m_BoolCount = bools;
        array.m_BoolValues.Set(flags);
        std::vector<uint8_t> bytes = WriteRecord(array, allocator);
        // The bool count fills bytes 0 to 3 and the flags start at byte 4. Three flags end at byte
        // 6 and byte 7 pads them; four end at byte 7. Either way the record grows by 4.
        ASSERT_EQ(bytes.size(), 24u + 4u);
        EXPECT_EQ(bytes[4 + bools - 1], (uint8_t)bools);
        if (bools == 3)
        {
            EXPECT_EQ(bytes[7], 0);
        }
    }

    // A controller that has no graph writes its size and an empty root.
    AnimatorController* empty = Make();
    std::vector<uint8_t> bytes = Write(*empty);
    // name (4), size (4), root (36), name table (4), clips (4), ranges and
    // indices (8), behaviours (4), the flag (1).
    ASSERT_EQ(bytes.size(), 65u);
    // The multi-threading flag comes last with no padding after it, so it is the single byte at
    // index 64. It is 1 because a new controller has it on.
    EXPECT_EQ(bytes[64], 1);
    // Reading such a stream does not leave the controller without a graph: it gets a root whose
    // arrays are empty and whose value list exists with a count of zero.
    AnimatorController* back = Read(bytes);
    ASSERT_NE(back->GetControllerConstant(), nullptr);
    EXPECT_EQ(back->GetControllerConstant()->m_LayerArray.m_Count, 0u);
    EXPECT_TRUE(back->GetControllerConstant()->m_LayerArray.m_Data.IsNull());
    EXPECT_EQ(back->GetControllerConstant()->m_Values->m_Count, 0u);
}

// Checks the values a record holds before anything is read into it. Several are not zero, so
// zero-filled memory is no substitute for a constructed record, and a field absent from older data
// falls back to these.
TEST_F(AnimationControllerFixture, FreshRecordsHoldTheStoredDefaults)
{
    memory::ChainedAllocator allocator(4096);
    // A state machine of one state whose records are all default.
    StateMachineConstant machine;
    StateConstant* state = allocator.Construct<StateConstant>();
    OffsetPtr<StateConstant>* states = allocator.ConstructArray<OffsetPtr<StateConstant>>(1);
    // The slot is counted but points at nothing. The writer has to put a default state in its
    // place, or the reader would find fewer bytes than the count of 1 promises.
    states[0].Set(nullptr);
    machine.m_StateConstantArray.m_Count = 1;
    machine.m_StateConstantArray.m_Data.Set(states);
    (void)state;
    std::vector<uint8_t> bytes = WriteRecord(machine, allocator);
    StateMachineConstant read;
    SerializeTestBytes source(bytes, 64);
    StreamReadTransfer transfer(0, kMemTempAlloc);
    transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
    BlobTransferContext context(allocator);
    TransferBlobRecord(transfer, context, read, "data");
    // Stops here on a damaged read, because the lines below look into a state that would then not
    // exist.
    ASSERT_FALSE(context.IsDamaged());
    const StateConstant& s = *read.m_StateConstantArray[0];
    EXPECT_FLOAT_EQ(s.m_Speed, 1.0f);
    EXPECT_TRUE(s.m_IKOnFeet);
    EXPECT_TRUE(s.m_WriteDefaultValues);
    EXPECT_FALSE(s.m_Loop);
    // Compared exactly and not within a tolerance: the default is the same float literal and goes
    // through no arithmetic.
    EXPECT_EQ(TransitionConstant().m_ExitTime, 0.9f);
    EXPECT_TRUE(TransitionConstant().m_OrderedInterruption);
    EXPECT_EQ(ConditionConstant().m_ConditionMode, 1u);
    EXPECT_TRUE(LayerConstant().m_IKPass);
    EXPECT_EQ(BlendTreeNodeConstant().m_BlendEventID, 0xffffffffu);
    EXPECT_EQ(BlendTreeNodeConstant().m_ClipID, 0xffffffffu);
}

namespace
{
// One way to break a sound graph, with the text the reader must give for it. The callback is a
// plain function pointer, so the lambdas in the table cannot capture anything.
struct DamageCase
{
    const char* name;
    void (*damage)(ControllerConstant&);
    // Compared word for word inside the console message, so rewording a validator text means
    // changing it here as well.
    const char* reason;
};

StateMachineConstant& Machine(ControllerConstant& c)
{
    return *c.m_StateMachineArray[0];
}
// State 1 is the blend state of the rich description and node 0 is the root of the chosen tree,
// with 0 for the 1D tree and 1 for the 2D tree.
BlendTreeNodeConstant& BlendRoot(ControllerConstant& c, uint32_t tree)
{
    return *Machine(c).m_StateConstantArray[1]->m_BlendTreeConstantArray[tree]->m_NodeArray[0];
}
}  // namespace

// Each case must be refused by the plain and the tree-guided reader alike, with the same reason,
// and leave an empty but usable graph behind.
TEST_F(AnimationControllerFixture, DamagedGraphsAreRefusedAndPlayNothing)
{
    // Each entry changes one value, mostly to the first one out of range. With two states and two
    // selectors, 2 and 30002 are the first bad destinations, while 29999 is still below 30000 and
    // so counts as a state. Three trees, three nodes and three float defaults make 3 the first bad
    // index for those. Two state machines with two motion sets each make 2 the first bad index in
    // a layer.
    const DamageCase cases[] = {
        {"a state destination past the states",
         [](ControllerConstant& c)
         { Machine(c).m_StateConstantArray[0]->m_TransitionConstantArray[0]->m_DestinationState = 2; },
         "a transition leads to a state the state machine does not have"},
        {"a selector destination past the selectors",
         [](ControllerConstant& c)
         { Machine(c).m_StateConstantArray[0]->m_TransitionConstantArray[1]->m_DestinationState = 30002; },
         "a transition leads to a state the state machine does not have"},
        {"an any-state destination past the states",
         [](ControllerConstant& c) { Machine(c).m_AnyStateTransitionConstantArray[0]->m_DestinationState = 29999; },
         "a transition leads to a state the state machine does not have"},
        {"a selector child past the states",
         [](ControllerConstant& c)
         { Machine(c).m_SelectorStateConstantArray[0]->m_TransitionConstantArray[0]->m_Destination = 5; },
         "a selector leads to a state the state machine does not have"},
        {"a default state past the states", [](ControllerConstant& c) { Machine(c).m_DefaultState = 2; },
         "a state machine's default state is not among its states"},
        {"a blend tree index past the trees",
         [](ControllerConstant& c) { Machine(c).m_StateConstantArray[1]->m_BlendTreeConstantIndexArray[0] = 3; },
         "a state names a blend tree it does not have"},
        {"a blend tree index below -1",
         [](ControllerConstant& c) { Machine(c).m_StateConstantArray[1]->m_BlendTreeConstantIndexArray[1] = -2; },
         "a state names a blend tree it does not have"},
        {"a blend child past the nodes", [](ControllerConstant& c) { BlendRoot(c, 0).m_ChildIndices[1] = 3; },
         "a blend node names a child outside its tree"},
        {"thresholds short of the children",
         [](ControllerConstant& c) { BlendRoot(c, 0).m_Blend1dData->m_ChildThresholdArray.m_Count = 1; },
         "a 1D blend node's thresholds do not match its children"},
        {"positions short of the children",
         [](ControllerConstant& c) { BlendRoot(c, 1).m_Blend2dData->m_ChildPositionArray.m_Count = 1; },
         "a 2D blend node's positions do not match its children"},
        {"a layer on a missing state machine",
         [](ControllerConstant& c) { c.m_LayerArray[1]->m_StateMachineIndex = 2; },
         "a layer names a state machine the controller does not have"},
        {"a layer on a missing motion set",
         [](ControllerConstant& c) { c.m_LayerArray[1]->m_StateMachineMotionSetIndex = 2; },
         "a layer names a motion set its state machine does not have"},
        {"a value slot past its section", [](ControllerConstant& c) { c.m_Values->m_ValueArray[0].m_Index = 3; },
         "a value's slot lies outside the section of its type"},
        {"a parameter without a default", [](ControllerConstant& c) { c.m_DefaultValues->m_IntCount = 0; },
         "a parameter has no default value"},
        {"unequal shared counts",
         [](ControllerConstant& c) { Machine(c).m_StateConstantArray[1]->m_LeafInfoArray.m_Count = 1; },
         "a state's blend tree and leaf lists differ in length"},
    };
    for (const DamageCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The writer has to put the damage out as it stands. If it corrected or refused the graph,
        // the reader would have nothing to report.
        std::vector<uint8_t> bytes = Write(*MakeRich(c.damage));
        for (bool safe : {false, true})
        {
            ConsoleCapture console;
            AnimatorController* back = safe ? SafeRead(bytes) : Read(bytes);
            // The message carries the controller's name as well as the reason, which also shows
            // that the name was kept although the graph was refused.
            EXPECT_NE(console.Text().find(std::string("The AnimatorController 'Hero' holds a damaged controller (") +
                                          c.reason + ") and plays nothing."),
                      std::string::npos)
                << console.Text();
            // The replacement is a real, empty graph that passes validation, so callers need no
            // null test after a refused read. The stored size of 2048 is dropped for 0 with it.
            const ControllerConstant* empty = back->GetControllerConstant();
            ASSERT_NE(empty, nullptr);
            EXPECT_EQ(empty->m_LayerArray.m_Count, 0u);
            EXPECT_EQ(empty->m_StateMachineArray.m_Count, 0u);
            EXPECT_EQ(ValidateControllerConstant(*empty), nullptr);
            EXPECT_EQ(back->GetControllerSize(), 0u);
        }
    }
}

TEST_F(AnimationControllerFixture, HostileSizesAndTruncationAreBounded)
{
    std::vector<uint8_t> bytes = Write(*MakeRich());
    // The size field only sizes the first reservation, capped by the bytes left.
    {
        std::vector<uint8_t> huge = bytes;
        uint32_t size = 0xFFFFFFF0u;
        // The name comes first: 4 bytes of length and the 4 letters of Hero. The size field
        // therefore starts at byte 8 and the graph at byte 12. A longer name would move both
        // offsets.
        std::memcpy(&huge[8], &size, 4);
        ConsoleCapture console;
        AnimatorController* back = Read(huge);
        // A wrong size is not damage. It must neither print a message nor change what is read, as
        // the two layers found below confirm.
        EXPECT_EQ(console.Text(), "");
        // The graph outgrows its stored bytes in memory: a few blocks, none huge.
        EXPECT_LE(back->GetAllocator().GetBlockCount(), 4u);
        EXPECT_LE(back->GetAllocator().GetTailCapacity(), 64u * 1024u);
        EXPECT_EQ(back->GetControllerConstant()->m_LayerArray.m_Count, 2u);
    }
    // A layer count of a billion in a stream of a few kilobytes.
    {
        std::vector<uint8_t> hostile = bytes;
        uint32_t count = 1000000000u;
        // Byte 12 is the start of the graph, and its first field is the layer count.
        std::memcpy(&hostile[12], &count, 4);
        ConsoleCapture console;
        AnimatorController* back = Read(hostile);
        // The count has to be weighed against the bytes that are left, and the reason given says
        // just that.
        EXPECT_NE(console.Text().find("(an array is longer than the data)"), std::string::npos) << console.Text();
        EXPECT_EQ(back->GetControllerConstant()->m_LayerArray.m_Count, 0u);
    }
    // Every truncation either reads a sound graph or reports and plays nothing.
    for (size_t length : {bytes.size() / 4, bytes.size() / 2, bytes.size() - 80})
    {
        SCOPED_TRACE(length);
        // Cuts at a quarter, at half and 80 bytes before the end. Even the last, with most of the
        // data present, must drop the whole graph and not keep the part that was read.
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + (long)length);
        ConsoleCapture console;
        AnimatorController* back = Read(cut);
        EXPECT_NE(console.Text().find("holds a damaged controller"), std::string::npos);
        EXPECT_EQ(back->GetControllerConstant()->m_StateMachineArray.m_Count, 0u);
    }
}

namespace
{
// A nested record's node: only the type tree has one, the stream has its
// fields alone.
template <class T>
void Open(T& transfer, const char* name, const char* type, const void* address)
{
    // The branch is discarded at compile time for stream transfers, which therefore add no bytes
    // for the nesting. Each Open needs its Close in reverse order, or later fields would end up
    // under the wrong node of the tree.
    if constexpr (kIsTypeTree<T>)
        transfer.BeginTransfer(name, type, address, 0);
}
template <class T>
void Close(T& transfer)
{
    if constexpr (kIsTypeTree<T>)
        transfer.EndTransfer();
}

// Older stored layouts, written and described by the same body: the bytes
// by the engine's stream writer, the stored tree by its type-tree transfer.
template <class Body>
struct StoredLayout
{
    // These two have to describe the same fields in the same order, since the reader finds its way
    // through the bytes by the tree alone. Running one Transfer body for both keeps them in step.
    std::vector<uint8_t> bytes;
    TypeTree tree;

    // The type name is that of the current record, so the stored root passes for an older form of
    // it. The body runs twice, and its Transfer must do the same thing both times.
    StoredLayout(Body& body, const char* typeName, int version)
    {
        bytes = SerializeWriteWith(0, [&](StreamWriteTransfer& t) { body.Transfer(t); });
        TypeTreeTransfer describe(tree, 0, &body, (int32_t)sizeof(body));
        describe.BeginTransfer("Base", typeName, &body, 0);
        // Set while the root node is open, so the version belongs to the record itself and not to
        // one of its fields. The reader picks its upgrade steps by it.
        describe.SetVersion(version);
        body.Transfer(describe);
        describe.EndTransfer();
    }
    template <class R>
    void ReadInto(R& record, memory::Allocator& allocator)
    {
        SerializeTestBytes source(bytes, 64);
        SafeReadTransfer transfer(tree.Root(), 0, bytes.size(), 0, kMemTempAlloc);
        transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
        BlobTransferContext context(allocator);
        // The name has to be the one the constructor gave the root node.
        TransferBlobRecord(transfer, context, record, "Base");
        // Missing or renamed fields are an older layout, not damage, and must not be reported as
        // such.
        EXPECT_FALSE(context.IsDamaged());
    }
};

// A version-1 node: the thresholds in the node, no data records.
struct NodeVersion1
{
    // The 7 has no parameter behind it; it is a value that is easy to recognise once it has been
    // carried over.
    uint32_t blendType = kBlend1D, eventID = kSpeed, eventYID = 7;
    std::vector<uint32_t> children{1, 2};
    std::vector<float> thresholds{-1, 2};
    uint32_t clipID = 1001;
    float duration = 2, cycleOffset = 0.5f;
    bool mirror = true;
    // Set for a version-2 body: stores a node-level array that must be ignored.
    bool withData = false;
    std::vector<float> storedIn1d{-1, 2};

    template <class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(blendType, "m_BlendType");
        transfer.Transfer(eventID, "m_BlendEventID");
        transfer.Transfer(eventYID, "m_BlendEventYID");
        transfer.Transfer(children, "m_ChildIndices");
        if (withData)
        {
            // The tree needs two levels, the pointer field and the record under it called data,
            // while the stream holds just the array. Both are closed below, inner one first.
            Open(transfer, "m_Blend1dData", "OffsetPtr", &storedIn1d);
            Open(transfer, "data", "Blend1dDataConstant", &storedIn1d);
            transfer.Transfer(storedIn1d, "m_ChildThresholdArray");
            Close(transfer);
            Close(transfer);
        }
        transfer.Transfer(clipID, "m_ClipID");
        transfer.Transfer(duration, "m_Duration");
        transfer.Transfer(cycleOffset, "m_CycleOffset");
        transfer.Transfer(mirror, "m_Mirror");
        // The flag takes a single byte, so the padding is needed for the array count after it to
        // start on a 4-byte boundary.
        transfer.Align();
        transfer.Transfer(thresholds, "m_ChildThresholdArray");
    }
};

// A transition stored before the exit time and the interruption flags.
struct TransitionWithoutLaterFields
{
    // Has to stay empty. Just its count of zero is stored, so it does not matter that the elements
    // are plain integers and not conditions.
    std::vector<uint32_t> conditions;
    uint32_t destination = 1, fullPath = 2, id = 3, user = 4;
    float duration = 0.5f, offset = 0.25f;
    bool hasExitTime = true;
    int32_t interruption = 3;
    template <class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(conditions, "m_ConditionConstantArray");
        transfer.Transfer(destination, "m_DestinationState");
        transfer.Transfer(fullPath, "m_FullPathID");
        transfer.Transfer(id, "m_ID");
        transfer.Transfer(user, "m_UserID");
        transfer.Transfer(duration, "m_TransitionDuration");
        transfer.Transfer(offset, "m_TransitionOffset");
        transfer.Transfer(hasExitTime, "m_HasExitTime");
        // Pads the one-byte flag. Without it the interruption code would sit at a different offset
        // from the one the current record uses.
        transfer.Align();
        transfer.Transfer(interruption, "m_InterruptionSource");
    }
};

// A layer stored without its two trailing flags.
struct LayerWithoutFlags
{
    uint32_t machine = 0, motionSet = 0, word0 = 1, word1 = 1, binding = 5;
    int32_t mode = 1;
    float weight = 0.75f;
    template <class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(machine, "m_StateMachineIndex");
        transfer.Transfer(motionSet, "m_StateMachineMotionSetIndex");
        // In the tree the two words sit under a mask node of their own; in the stream they simply
        // follow the motion set index.
        Open(transfer, "m_BodyMask", "HumanPoseMask", &word0);
        transfer.Transfer(word0, "word0");
        transfer.Transfer(word1, "word1");
        Close(transfer);
        transfer.Transfer(binding, "m_Binding");
        // The cast is part of the stored field name. Fields are matched by name, so tidying it up
        // would leave the blending mode at its default.
        transfer.Transfer(mode, "(int&)m_LayerBlendingMode");
        transfer.Transfer(weight, "m_DefaultWeight");
    }
};

// A state with its older path field name and a cycle offset.
struct StateWithOldNames
{
    uint32_t nameID = 11, oldPathID = 12, fullPathID = 13;
    float speed = 2, cycleOffset = 0.25f;
    template <class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(nameID, "m_NameID");
        // Stored under the older name. It reaches m_PathID through the registered renames and not
        // through anything in the record's own layout.
        transfer.Transfer(oldPathID, "m_ID");
        transfer.Transfer(fullPathID, "m_FullPathID");
        transfer.Transfer(speed, "m_Speed");
        transfer.Transfer(cycleOffset, "m_CycleOffset");
    }
};
}  // namespace

// Reads each older layout into a current record. Stored values must carry over, and fields that
// were not stored must hold the defaults of a fresh record.
TEST_F(AnimationControllerFixture, OlderLayoutsReadSafely)
{
    // Must come before the reads below, or the state's older path name would match no field and
    // its id of 12 would be lost.
    RegisterAnimationFieldRenames();
    memory::ChainedAllocator allocator(4096);

    // Version 1 thresholds land in the 1D data, as a version-2 node holds them.
    NodeVersion1 old;
    StoredLayout<NodeVersion1> v1(old, "BlendTreeNodeConstant", 1);
    BlendTreeNodeConstant upgraded;
    v1.ReadInto(upgraded, allocator);
    ASSERT_FALSE(upgraded.m_Blend1dData.IsNull());
    ASSERT_EQ(upgraded.m_Blend1dData->m_ChildThresholdArray.m_Count, 2u);
    EXPECT_FLOAT_EQ(upgraded.m_Blend1dData->m_ChildThresholdArray[1], 2.0f);
    EXPECT_EQ(upgraded.m_BlendEventYID, 7u);
    EXPECT_EQ(upgraded.m_ClipID, 1001u);
    EXPECT_TRUE(upgraded.m_Mirror);
    // The 2D data was not stored, yet the record exists and is empty, so the pointer can be
    // followed without a test.
    EXPECT_EQ(upgraded.m_Blend2dData->m_ChildPositionArray.m_Count, 0u);

    // A version-2 node reads its 1D data and never the node-level array.
    NodeVersion1 current;
    current.withData = true;
    // Three values against the two inside the 1D data, so count and content both tell which of the
    // arrays was read.
    current.thresholds = {5, 6, 7};
    StoredLayout<NodeVersion1> v2(current, "BlendTreeNodeConstant", 2);
    BlendTreeNodeConstant kept;
    v2.ReadInto(kept, allocator);
    ASSERT_EQ(kept.m_Blend1dData->m_ChildThresholdArray.m_Count, 2u);
    EXPECT_FLOAT_EQ(kept.m_Blend1dData->m_ChildThresholdArray[0], -1.0f);

    TransitionWithoutLaterFields oldTransition;
    StoredLayout<TransitionWithoutLaterFields> transitionLayout(oldTransition, "TransitionConstant", 0);
    TransitionConstant transition;
    transitionLayout.ReadInto(transition, allocator);
    // The older data has no exit time, so the fresh record's 0.9 stays. The same goes for the two
    // flags below, which differ from each other by default.
    EXPECT_FLOAT_EQ(transition.m_ExitTime, 0.9f);
    EXPECT_TRUE(transition.m_OrderedInterruption);
    EXPECT_FALSE(transition.m_CanTransitionToSelf);
    EXPECT_EQ(transition.m_InterruptionSource, 3);
    EXPECT_TRUE(transition.m_HasExitTime);
    EXPECT_EQ(transition.m_UserID, 4u);

    LayerWithoutFlags oldLayer;
    StoredLayout<LayerWithoutFlags> layerLayout(oldLayer, "LayerConstant", 0);
    LayerConstant layer;
    layerLayout.ReadInto(layer, allocator);
    EXPECT_TRUE(layer.m_IKPass);
    EXPECT_FALSE(layer.m_SyncedLayerAffectsTiming);
    EXPECT_EQ(layer.m_BodyMask.word1, 1u);
    EXPECT_EQ(layer.m_Binding, 5u);
    EXPECT_EQ(layer.m_LayerBlendingMode, 1);
    // The mask is there, empty, though none was stored.
    ASSERT_FALSE(layer.m_SkeletonMask.IsNull());
    EXPECT_EQ(layer.m_SkeletonMask->m_Data.m_Count, 0u);

    for (int version : {1, 2})
    {
        // Both passes store identical bytes, and just the version in the tree differs. Version 1
        // must ignore the stored cycle offset of 0.25 and leave 0, while version 2 keeps it.
        StateWithOldNames oldState;
        StoredLayout<StateWithOldNames> stateLayout(oldState, "StateConstant", version);
        StateConstant state;
        stateLayout.ReadInto(state, allocator);
        EXPECT_EQ(state.m_PathID, 12u);
        EXPECT_FLOAT_EQ(state.m_Speed, 2.0f);
        EXPECT_FLOAT_EQ(state.m_CycleOffset, version == 1 ? 0.0f : 0.25f);
        EXPECT_TRUE(state.m_IKOnFeet);
    }
}

namespace
{
// A version-4 controller: its behaviours in m_Behaviours.
struct ControllerVersion4
{
    std::string name = "Old";
    uint32_t size = 0;
    memory::ChainedAllocator allocator{4096};
    ControllerConstant* root = nullptr;
    TOSMap tos;
    std::vector<PPtr<AnimationClip>> clips;
    AnimatorBehaviourDescription description;
    // The ids run 42, 17 and not upwards, so a reader that sorted them or filled the list
    // backwards would fail the order check.
    std::vector<StateMachineBehaviourInfo> behaviours{{PPtr<ScriptBehaviour>(42)}, {PPtr<ScriptBehaviour>(17)}};
    // Stays empty, so behaviours found after the read can only have come from the older list.
    std::vector<PPtr<ScriptBehaviour>> current;
    bool multiThreaded = true;

    template <class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(name, "m_Name");
        transfer.Align();
        transfer.Transfer(size, "m_ControllerSize");
        // Transfer runs once for the bytes and once for the tree. The root is made on the first
        // run and used again on the second.
        if (root == nullptr)
            root = allocator.Construct<ControllerConstant>();
        BlobTransferContext context(allocator);
        TransferBlobRecord(transfer, context, *root, "m_Controller");
        TransferTOS(transfer, context, tos);
        transfer.Transfer(clips, "m_AnimationClips");
        transfer.Transfer(description, "m_StateMachineBehaviourVectorDescription");
        transfer.Transfer(behaviours, "m_Behaviours");
        transfer.Transfer(current, "m_StateMachineBehaviours");
        transfer.Align();
        transfer.Transfer(multiThreaded, "m_MultiThreadedStateMachine");
    }
};
}  // namespace

TEST_F(AnimationControllerFixture, AVersion4ControllerKeepsItsBehavioursInOrder)
{
    ControllerVersion4 old;
    // The 4 is what makes the reader move the older behaviour list into the current one.
    StoredLayout<ControllerVersion4> layout(old, "AnimatorController", 4);
    AnimatorController* back = SafeRead(layout.bytes, &layout.tree);
    ASSERT_EQ(back->GetStateMachineBehaviours().size(), 2u);
    EXPECT_EQ(back->GetStateMachineBehaviours()[0].GetInstanceID(), 42);
    EXPECT_EQ(back->GetStateMachineBehaviours()[1].GetInstanceID(), 17);
    EXPECT_EQ(back->GetControllerConstant()->m_LayerArray.m_Count, 0u);

    // A stored name table with a repeated key keeps the first text.
    old.tos.clear();
    ControllerVersion4 repeated;
    // Written by hand because a map cannot hold the same key twice. The fields follow the
    // controller's current stream order, without the older behaviour list.
    std::vector<uint8_t> bytes =
        SerializeWriteWith(0,
                           [&](StreamWriteTransfer& t)
                           {
                               t.Transfer(repeated.name, "m_Name");
                               t.Align();
                               t.Transfer(repeated.size, "m_ControllerSize");
                               repeated.root = repeated.allocator.Construct<ControllerConstant>();
                               BlobTransferContext context(repeated.allocator);
                               TransferBlobRecord(t, context, *repeated.root, "m_Controller");
                               // Stands for the map's count, followed by that many pairs of key
                               // and text. Both pairs use key 9.
                               uint32_t count = 2;
                               t.Transfer(count, "m_TOS");
                               for (const char* text : {"First", "Second"})
                               {
                                   uint32_t key = 9;
                                   std::string value = text;
                                   t.Transfer(key, "first");
                                   t.Transfer(value, "second");
                                   // The texts are 5 and 6 letters long, and each is padded to 8
                                   // bytes so that the next key or count starts on a 4-byte
                                   // boundary.
                                   t.Align();
                               }
                               t.Transfer(repeated.clips, "m_AnimationClips");
                               t.Transfer(repeated.description, "m_StateMachineBehaviourVectorDescription");
                               t.Transfer(repeated.current, "m_StateMachineBehaviours");
                               t.Align();
                               t.Transfer(repeated.multiThreaded, "m_MultiThreadedStateMachine");
                           });
    // These bytes come without a tree, so the plain reader is used and the fields above have to
    // match its layout exactly.
    AnimatorController* table = Read(bytes);
    // Two pairs were stored but one entry remains. The second text neither replaces the first nor
    // counts as damage to the table.
    ASSERT_EQ(table->GetTOS().size(), 1u);
    EXPECT_EQ(table->GetTOS().at(9u), "First");
}
