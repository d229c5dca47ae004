/*
 * Sends state machine messages from a hand-built behaviour description to script objects and
 * compares what the scripts logged. The description names behaviours by index, and the sender
 * lists their instance ids in the order they were made, so the order of the MakeBehaviour calls
 * decides which script a state runs first. Each message needs a context built from the sender
 * beforehand.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/AnimationRuntime/ControllerBuilder.h"
#include "Runtime/AnimationRuntime/StateMachineBehaviourMessages.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/ScriptBehaviour.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/ScriptWorldFixture.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

using namespace Kinemot;

namespace
{
// An animator without a scene: its behaviours are the given script objects.
class ScriptedSender : public IStateMachineBehaviourSender
{
public:
    bool HasBoundController() override { return true; }
    StateMachineBehaviourList GetBehaviours() override
    {
        // Hands out the vector's data pointer and count. A later push_back may move the storage,
        // so a list taken before it must not be used after it.
        return StateMachineBehaviourList{m_Behaviours.data(), (uint32_t)m_Behaviours.size()};
    }
    const StateMachineBehaviourVectorDescription* GetBehaviourDescription() override { return m_Description; }
    Object* GetAnimator() override { return nullptr; }

    std::vector<int32_t> m_Behaviours;
    const StateMachineBehaviourVectorDescription* m_Description = nullptr;
};

class MonoStateMachineBehaviours : public ScriptWorldTest
{
protected:
    void SetUp() override
    {
        ScriptWorldTest::SetUp();
        // State 7 of layer 1 runs behaviours 0 and 1 in that order; state
        // machine 40 of layer 0 runs behaviour 0.
        m_Sender.m_Description = BuildBehaviourDescription({{7, 1, {0, 1}}, {40, 0, {0}}}, m_Blobs);
    }
    void TearDown() override
    {
        // These objects are not in m_GameObjects, so the base class would not clean them up. They
        // go first, while its managers are still in their slots; ids that no longer resolve are
        // skipped.
        for (int32_t id : m_Sender.m_Behaviours)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectHighLevel(object);
        Take();
        ScriptWorldTest::TearDown();
    }
    int32_t MakeBehaviour(const char* className)
    {
        ScriptingObject* instance =
            CreateScriptableObjectFromType(ScriptingClassGetSystemType(FixtureClass(className)));
        int32_t id = GetInstanceIDFromScriptingWrapper(instance);
        m_Sender.m_Behaviours.push_back(id);
        return id;
    }
    bool Enter(const AnimatorStateInfo& info, int32_t layer)
    {
        // Built afresh for each call, so it sees the sender's list as it stands. State 7 names
        // indexes 0 and 1, so both behaviours have to exist by then.
        BehaviourMessageContext context;
        BuildBehaviourMessageContext(context, m_Sender);
        return SendStateMessage(context, info, layer, kOnStateEnter);
    }

    // Declared before m_Sender and so destroyed after it: the sender's description is built with
    // this allocator.
    memory::ChainedAllocator m_Blobs{1024};
    ScriptedSender m_Sender;
};

TEST_F(MonoStateMachineBehaviours, AStateScriptGetsTheAnimatorsRecordAndLayer)
{
    ASSERT_NE(GetModuleInterface<IStateMachineBehaviourInvoker>(), nullptr);
    // Two scripts of one class fill indexes 0 and 1, so the same entry is expected twice for state
    // 7.
    MakeBehaviour("StateRecorder");
    MakeBehaviour("StateRecorder");
    Take();

    AnimatorStateInfo info;
    info.m_FullPath = 7;
    info.m_Path = -12;
    info.m_Name = 13;
    info.m_NormalizedTime = 0.5f;
    info.m_Length = 2.25f;
    info.m_Tag = 99;
    info.m_Loop = 1;
    EXPECT_TRUE(Enter(info, 1));
    // The entry runs through the record: no animator (the sender gives null), full path 7, path
    // -12, name 13, time 0.5, length 2.25, tag 99, True for m_Loop 1, and last the layer 1.
    EXPECT_EQ(Take(), "Enter:none:7:-12:13:0.5:2.25:99:True:1 Enter:none:7:-12:13:0.5:2.25:99:True:1");

    BehaviourMessageContext context;
    BuildBehaviourMessageContext(context, m_Sender);
    EXPECT_TRUE(SendStateMachineMessage(context, 40, kOnStateMachineEnter));
    // State machine 40 lists only behaviour 0, so one of the two recorders answers.
    EXPECT_EQ(Take(), "MachineEnter:40");
}

TEST_F(MonoStateMachineBehaviours, MissingMethodsDisabledScriptsAndExceptions)
{
    // Made first, the recorder takes index 0 and the throwing script index 1.
    int32_t recorder = MakeBehaviour("StateRecorder");
    int32_t throwing = MakeBehaviour("ThrowingStateScript");
    Take();
    IStateMachineBehaviourInvoker& invoker = *GetModuleInterface<IStateMachineBehaviourInvoker>();
    EXPECT_TRUE(invoker.IsBehaviourActive(recorder));
    EXPECT_FALSE(invoker.IsBehaviourActive(0));

    // The recorder has no exit method: nothing runs, nothing is logged.
    StateMachineBehaviourArguments arguments;
    AnimatorStateInfo info;
    arguments.m_StateInfo = &info;
    EXPECT_EQ(invoker.InvokeBehaviourMethod(recorder, StateMachineBehaviourMethodSlot(kOnStateExit), arguments),
              IStateMachineBehaviourInvoker::kNotInvoked);
    EXPECT_EQ(invoker.InvokeBehaviourMethod(recorder, -1, arguments), IStateMachineBehaviourInvoker::kNotInvoked);

    // The exception is logged against the script that threw; the delivery
    // goes on and counts the recorder's run.
    info.m_FullPath = 7;
    {
        LogEntryRecorder log;
        EXPECT_TRUE(Enter(info, 1));
        bool attributed = false;
        // Id and text have to match in the same entry; the right message logged against another
        // object does not count.
        for (const LogEntryRecorder::Entry& entry : log.Entries())
            attributed |= entry.instanceID == throwing && entry.text.find("state script failed") != std::string::npos;
        EXPECT_TRUE(attributed) << log.Describe();
    }
    // Only the full path 7 and the layer 1 were given values; the other fields show the record's
    // defaults.
    EXPECT_EQ(Take(), "Enter:none:7:0:0:0:0:0:False:1");

    // Disabled, the recorder hears nothing and only the throwing script runs.
    static_cast<ScriptBehaviour*>(Object::IDToPointer(recorder))->SetEnabled(false);
    EXPECT_FALSE(invoker.IsBehaviourActive(recorder));
    LogEntryRecorder log;
    // False means that no behaviour finished its method: the recorder is disabled, and a script
    // that throws does not count as run.
    EXPECT_FALSE(Enter(info, 1));
    EXPECT_EQ(Take(), "");
}
}  // namespace
