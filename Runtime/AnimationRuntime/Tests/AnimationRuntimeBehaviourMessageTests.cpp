/*
 * These tests check which behaviours receive a state or state machine message, in what order and
 * with what result. The fixture ties a fake sender, which supplies the behaviour list and the
 * description, to a fake invoker, registered as the module interface, that records the calls it
 * gets. A message goes from the context through the description's index ranges to the invoker,
 * which can throw, disable another behaviour or unbind the sender in the middle of a delivery. The
 * last test drives the same path from a running controller instead of by direct calls.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "Runtime/AnimationRuntime/StateMachineBehaviourMessages.h"
#include "Runtime/AnimationRuntime/Tests/AnimationRuntimeControllerSupport.h"
#include "Runtime/Jobs/Thread.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/ScopedModuleInterface.h"

using namespace Kinemot;

namespace
{
// An animator stand-in: its behaviours are the instance ids 500, 501, ...
class TestSender : public IStateMachineBehaviourSender
{
public:
    bool HasBoundController() override { return m_Bound; }
    StateMachineBehaviourList GetBehaviours() override
    {
        // The list points into the vector, so the vector must not grow or shrink while a delivery
        // is using it.
        return StateMachineBehaviourList{m_Behaviours.data(), (uint32_t)m_Behaviours.size()};
    }
    const StateMachineBehaviourVectorDescription* GetBehaviourDescription() override { return m_Description; }
    Object* GetAnimator() override { return nullptr; }

    bool m_Bound = true;
    std::vector<int32_t> m_Behaviours = {500, 501, 502, 503};
    const StateMachineBehaviourVectorDescription* m_Description = nullptr;
};

struct Call
{
    int32_t behaviour;
    int slot;
    int32_t layer;
    int32_t hash;
    bool operator==(const Call& other) const
    {
        return behaviour == other.behaviour && slot == other.slot && layer == other.layer && hash == other.hash;
    }
};

// Plays the script runtime: records each call, can throw from a behaviour
// or unbind the sender from one.
class TestInvoker : public IStateMachineBehaviourInvoker
{
public:
    bool IsBehaviourActive(int32_t id) override { return m_Disabled.count(id) == 0; }
    Outcome InvokeBehaviourMethod(int32_t id, int slot, const StateMachineBehaviourArguments& arguments) override
    {
        // State messages carry a state info, whose full path is recorded. State machine messages
        // have none, and the path hash is recorded in its place.
        int32_t hash =
            arguments.m_StateInfo != nullptr ? arguments.m_StateInfo->m_FullPath : arguments.m_StateMachinePathHash;
        // The call is recorded before its outcome is chosen, so a behaviour that throws still
        // appears in the list.
        m_Calls.push_back({id, slot, arguments.m_LayerIndex, hash});
        // The sender is unbound from inside the call, which is how a delivery in progress meets
        // it. The default of -1 matches none of the behaviour ids.
        if (id == m_UnbindIn && m_Sender != nullptr)
            m_Sender->m_Bound = false;
        auto disables = m_DisableWhenCalled.find(id);
        if (disables != m_DisableWhenCalled.end())
            m_Disabled.insert(disables->second);
        return m_Throwing.count(id) != 0 ? kThrew : kCompleted;
    }
    std::vector<Call> m_Calls;
    std::set<int32_t> m_Disabled, m_Throwing;
    int32_t m_UnbindIn = -1;
    std::map<int32_t, int32_t> m_DisableWhenCalled;
    TestSender* m_Sender = nullptr;
};

class AnimationRuntimeBehaviourMessages : public testing::Test
{
public:
    void SetUp() override
    {
        // State 7 on layer 1 lists behaviours 2, 0, 9 (beyond the list),
        // 1; state machine 40 lists behaviour 3 under layer 0.
        m_Description = BuildBehaviourDescription({{7, 1, {2, 0, 9, 1}}, {40, 0, {3}}, {7, 0, {1}}}, m_Blobs);
        // The description has to be in the sender before the context is built from it.
        m_Sender.m_Description = m_Description;
        m_Invoker.m_Sender = &m_Sender;
        BuildBehaviourMessageContext(m_Context, m_Sender);
    }
    bool SendState(uint32_t hash, int32_t layer, uint32_t message)
    {
        AnimatorStateInfo info;
        info.m_FullPath = (int32_t)hash;
        return SendStateMessage(m_Context, info, layer, message);
    }

    memory::ChainedAllocator m_Blobs{1024};
    StateMachineBehaviourVectorDescription* m_Description = nullptr;
    TestSender m_Sender;
    TestInvoker m_Invoker;
    // Declared after the invoker, so it is destroyed first and the registration never outlives the
    // object it points to.
    ScopedModuleInterface<IStateMachineBehaviourInvoker> m_Registered{&m_Invoker};
    BehaviourMessageContext m_Context;
    // Starts as true so that a worker that never ran fails the test as well.
    bool m_OffThreadResult = true;
};

TEST_F(AnimationRuntimeBehaviourMessages, RangeOrderSkipsIndexesBeyondTheList)
{
    EXPECT_TRUE(SendState(7, 1, kOnStateEnter));
    // The range 2, 0, 9, 1 gives 502, 500 and 501 in its own order. Index 9 is past the four
    // behaviours and is passed over without ending the delivery.
    EXPECT_EQ(m_Invoker.m_Calls, (std::vector<Call>{{502, 21, 1, 7}, {500, 21, 1, 7}, {501, 21, 1, 7}}));
    m_Invoker.m_Calls.clear();
    // The same state has a separate range under layer 0, so hash and layer together make the key.
    EXPECT_TRUE(SendState(7, 0, kOnStateIK));
    EXPECT_EQ(m_Invoker.m_Calls, (std::vector<Call>{{501, 25, 0, 7}}));
    m_Invoker.m_Calls.clear();
    // No exact key: nothing.
    EXPECT_FALSE(SendState(7, 2, kOnStateEnter));
    EXPECT_FALSE(SendState(8, 1, kOnStateEnter));
    EXPECT_TRUE(m_Invoker.m_Calls.empty());
}

TEST_F(AnimationRuntimeBehaviourMessages, EachMessageReachesItsMethodSlot)
{
    // Listed in the order of their slots, so message i must arrive at slot 21 + i.
    const uint32_t messages[] = {kOnStateEnter, kOnStateExit, kOnStateUpdate, kOnStateMove, kOnStateIK};
    for (int i = 0; i < 5; ++i)
        SendState(7, 0, messages[i]);
    ASSERT_EQ(m_Invoker.m_Calls.size(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(m_Invoker.m_Calls[(size_t)i].slot, 21 + i);
    EXPECT_EQ(StateMachineBehaviourMethodSlot(kOnStateMachineEnter), 26);
    EXPECT_EQ(StateMachineBehaviourMethodSlot(kOnStateMachineExit), 27);
}

TEST_F(AnimationRuntimeBehaviourMessages, DisabledBehavioursAndExceptions)
{
    // 502 disables 500 while it runs: 500 then misses the message, 501
    // still gets it; a throwing behaviour does not stop the others.
    m_Invoker.m_DisableWhenCalled[502] = 500;
    m_Invoker.m_Throwing = {502, 501};
    // The result is true only if at least one behaviour completes. Here 502 and 501 throw and 500
    // is disabled before its turn.
    EXPECT_FALSE(SendState(7, 1, kOnStateUpdate));
    EXPECT_EQ(m_Invoker.m_Calls, (std::vector<Call>{{502, 23, 1, 7}, {501, 23, 1, 7}}));
    m_Invoker.m_Throwing = {502};
    // 500 is still disabled from the first round and 502 throws again, so the completed call to
    // 501 alone makes the result true.
    EXPECT_TRUE(SendState(7, 1, kOnStateUpdate));
}

TEST_F(AnimationRuntimeBehaviourMessages, UnbindingStopsTheDelivery)
{
    m_Invoker.m_UnbindIn = 502;
    // 502 completed before the sender was found unbound, so the message counts as delivered
    // although 500 and 501 never get it.
    EXPECT_TRUE(SendState(7, 1, kOnStateEnter));
    EXPECT_EQ(m_Invoker.m_Calls, (std::vector<Call>{{502, 21, 1, 7}}));
}

TEST_F(AnimationRuntimeBehaviourMessages, UnknownMessagesWarnOncePerActiveBehaviour)
{
    m_Invoker.m_Disabled.insert(501);
    ConsoleCapture console;
    // The warning prints the id in hexadecimal: 128 is 80. With 501 disabled and index 9 beyond
    // the list, 502 and 500 remain, which makes two warnings.
    EXPECT_FALSE(SendState(7, 1, 128));
    EXPECT_TRUE(m_Invoker.m_Calls.empty());
    std::string text = console.Text();
    size_t count = 0;
    for (size_t at = text.find("Unknow Message ID: 80"); at != std::string::npos;
         at = text.find("Unknow Message ID: 80", at + 1))
        ++count;
    EXPECT_EQ(count, 2u);
}

TEST_F(AnimationRuntimeBehaviourMessages, StateMachineMessagesUseLayerZero)
{
    EXPECT_TRUE(SendStateMachineMessage(m_Context, 40, kOnStateMachineExit));
    // State machine 40 lists index 3, hence behaviour 503, and the recorded hash is the path hash
    // because there is no state info.
    EXPECT_EQ(m_Invoker.m_Calls, (std::vector<Call>{{503, 27, 0, 40}}));
}

TEST_F(AnimationRuntimeBehaviourMessages, NothingIsSentOffTheMainThread)
{
    struct Worker
    {
        static void* Run(void* data)
        {
            AnimationRuntimeBehaviourMessages* test = (AnimationRuntimeBehaviourMessages*)data;
            test->m_OffThreadResult = test->SendState(7, 1, kOnStateEnter);
            return nullptr;
        }
    };
    Thread thread;
    thread.Run(&Worker::Run, this);
    // The result and the call list are read only after the worker has ended, so the two threads
    // never use them at once.
    thread.WaitForExit();
    EXPECT_FALSE(m_OffThreadResult);
    EXPECT_TRUE(m_Invoker.m_Calls.empty());
}

// The pass sends the sub-state-machine messages while it resolves a
// selector, and a behaviour that unbinds the controller there ends it.
TEST_F(AnimationRuntimeBehaviourMessages, SelectorsSendStateMachineMessagesDuringThePass)
{
    for (bool unbind : {false, true})
    {
        StateDescription a = ClipState(100, 0);
        // The transition leads to a selector instead of a state, so the pass has to resolve the
        // selector to find the real destination.
        a.transitions.push_back(TransitionTo(kSelectorStateEncoding, {Condition(kConditionIf, 1)}, 10));
        ControllerDescription description = SingleLayer({a, ClipState(200, 1)}, {Parameter(1, kTriggerType)});
        SelectorDescription entry;
        entry.fullPathID = 40;
        // The selector's only transition has no conditions and leads to state 1. Its path id 40 is
        // the key under which behaviour 503 is listed.
        entry.transitions.push_back({1, {}});
        description.stateMachines[0].selectors = {entry};
        ControllerHarness harness(description, {1, 1});
        m_Invoker.m_Calls.clear();
        m_Invoker.m_UnbindIn = unbind ? 503 : -1;
        m_Sender.m_Bound = true;
        harness.Records().m_AvatarInput->m_MessageContext = &m_Context;
        harness.SetBool(1, true);
        harness.Step(0.1f);
        // The enter message arrives in both rounds, because the unbinding happens inside this very
        // call.
        EXPECT_EQ(m_Invoker.m_Calls, (std::vector<Call>{{503, 26, 0, 40}}));
        // Stopped before the transition took its destination or consumed
        // the trigger's flag into the values.
        EXPECT_EQ(harness.Memory().m_NextStateIndex, unbind ? 0u : 1u);
        // A completed transition uses up the trigger and it reads false; after an unbinding it is
        // still set.
        EXPECT_EQ(harness.GetBool(1), unbind);
        harness.Records().m_AvatarInput->m_MessageContext = nullptr;
    }
}
}  // namespace
