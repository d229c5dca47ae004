/*
 * Runs fixture scripts through the engine and compares the calls they log with expected strings.
 * Take returns the calls logged since it was last asked, and Frame runs one frame and returns the
 * calls made in it, with a letter before the colon for the pass they ran in. The tests cover a
 * behaviour's life from constructor to OnDestroy, the steps, waits and ends of coroutines, the
 * release of coroutine handles, message masks, and reading a behaviour back from bytes. Since
 * calls pile up until taken, each check depends on the earlier ones having emptied the log.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/GameObjects/CloneObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Jobs/Thread.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/ScriptAsset.h"
#include "Runtime/Mono/ScriptAssetCache.h"
#include "Runtime/Mono/ScriptBehaviour.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/ScriptWorldFixture.h"
#include "Runtime/Startup/IScriptBehaviourHosts.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

class MonoScriptBehaviourLifeCycle : public ScriptWorldTest
{
};

// Follows one behaviour through its whole life. Start appears in the first frame only, ahead of
// FixedUpdate, and neither a later frame nor reactivating the game object repeats it.
TEST_F(MonoScriptBehaviourLifeCycle, RunsInOrderFromCreationToDestruction)
{
    Vantu::GameObject* gameObject = MakeGameObject("Player");
    ScriptBehaviour* behaviour = AddScript(*gameObject, "LifeCycle");
    EXPECT_EQ(Take(), "Awake OnEnable");
    EXPECT_EQ(Frame(), "I:Start F:FixedUpdate U:Update L:LateUpdate");
    EXPECT_EQ(Frame(), "F:FixedUpdate U:Update L:LateUpdate");
    EXPECT_TRUE(behaviour->IsStartCalled());

    gameObject->SetActive(false);
    EXPECT_EQ(Take(), "OnDisable");
    // An inactive game object keeps its behaviour, but none of the frame's passes reaches it.
    EXPECT_EQ(Frame(), "");
    gameObject->SetActive(true);
    EXPECT_EQ(Take(), "OnEnable");
    EXPECT_EQ(Frame(), "F:FixedUpdate U:Update L:LateUpdate");

    DestroyObjectHighLevel(behaviour);
    EXPECT_EQ(Take(), "OnDisable OnDestroy");
    EXPECT_EQ(Frame(), "");
}

// A behaviour joins the list of a pass only if its script has the matching method, and it leaves
// all three lists when disabled. OnlyLateUpdate is thus in one list, and LifeCycle is in three and
// then in none.
TEST_F(MonoScriptBehaviourLifeCycle, JoinsOnlyTheListsOfItsMethods)
{
    Vantu::GameObject* gameObject = MakeGameObject("Lists");
    ScriptBehaviour* late = AddScript(*gameObject, "OnlyLateUpdate");
    EXPECT_FALSE(late->IsInUpdateList());
    EXPECT_FALSE(late->IsInFixedUpdateList());
    EXPECT_TRUE(late->IsInLateUpdateList());
    ScriptBehaviour* all = AddScript(*gameObject, "LifeCycle");
    EXPECT_TRUE(all->IsInUpdateList() && all->IsInFixedUpdateList() && all->IsInLateUpdateList());
    all->SetEnabled(false);
    EXPECT_FALSE(all->IsInUpdateList() || all->IsInFixedUpdateList() || all->IsInLateUpdateList());
}

// A failed Awake stops the sequence: neither OnEnable nor OnDisable is logged, the behaviour ends
// up disabled, and the later frames stay empty.
TEST_F(MonoScriptBehaviourLifeCycle, AnAwakeThatThrowsDisablesTheBehaviour)
{
    LogEntryRecorder log;
    Vantu::GameObject* gameObject = MakeGameObject("Thrower");
    ScriptBehaviour* behaviour = AddScript(*gameObject, "AwakeThrows");
    EXPECT_EQ(Take(), "Awake");
    EXPECT_FALSE(behaviour->GetEnabled());
    EXPECT_TRUE(LogContains(log, "awake failed", kScriptingException)) << log.Describe();
    // Must be an ASSERT, because the next lines index the first entry. The failure is to be logged
    // once and tied to the behaviour that threw.
    ASSERT_EQ(log.Entries().size(), 1u) << log.Describe();
    EXPECT_EQ(log.Entries()[0].instanceID, behaviour->GetInstanceID());
    // The trace names the script's frames only, not how the engine called it.
    EXPECT_EQ(log.Entries()[0].text.find("(wrapper"), std::string::npos) << log.Describe();
    EXPECT_EQ(Frame(), "");
    EXPECT_EQ(Frame(), "");
}

// The constructor runs through its native entry from the second instance of
// a class on: a new behaviour and a clone run the whole chain once each, and
// a throwing one is logged and leaves the behaviour bound.
TEST_F(MonoScriptBehaviourLifeCycle, EachInstanceRunsItsConstructorChainOnce)
{
    // Derived initialisers run before base ones, and both before the constructor bodies, as C#
    // orders them. Comparing the whole string also catches a part that runs twice.
    const char* chain = "init:derived init:base ctor:base ctor:7:base";
    Vantu::GameObject* first = MakeGameObject("First");
    AddScript(*first, "Constructed");
    EXPECT_EQ(Take(), chain);
    Vantu::GameObject* second = MakeGameObject("Second");
    AddScript(*second, "Constructed");
    EXPECT_EQ(Take(), chain);
    // The clone is made from the second object, so the script's constructor has already run twice
    // when the clone's own chain is checked.
    Object* clone = Instantiate(*second, Vector3f(0, 0, 0), Quaternionf::Identity());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(Take(), chain);
    DestroyObjectHighLevel(clone);

    // Two passes cover both routes: the first instance of the class, and a later one that goes
    // through the native entry.
    for (int pass = 0; pass < 2; ++pass)
    {
        LogEntryRecorder log;
        Vantu::GameObject* thrower = MakeGameObject("Thrower");
        ScriptBehaviour* behaviour = AddScript(*thrower, "ConstructorThrows");
        // Awake still follows the failed constructor, because the behaviour keeps its instance.
        EXPECT_EQ(Take(), "ctor Awake") << pass;
        EXPECT_NE(behaviour->GetInstance(), nullptr) << pass;
        EXPECT_TRUE(LogContains(log, "constructor failed", kScriptingException)) << log.Describe();
        for (const LogEntryRecorder::Entry& entry : log.Entries())
            EXPECT_EQ(entry.text.find("(wrapper native-to-managed)"), std::string::npos) << entry.text;
    }
}

// Adding a script to an inactive game object binds it without any call. Activation then delivers
// Awake and OnEnable together, and Start waits for the next frame as usual.
TEST_F(MonoScriptBehaviourLifeCycle, AnInactiveGameObjectDefersAwakeToActivation)
{
    Vantu::GameObject* gameObject = MakeGameObject("Later", false);
    ScriptBehaviour* behaviour = AddScript(*gameObject, "LifeCycle");
    EXPECT_EQ(Take(), "");
    EXPECT_FALSE(behaviour->IsAwakeCalled());
    gameObject->SetActive(true);
    EXPECT_EQ(Take(), "Awake OnEnable");
    EXPECT_EQ(Frame(), "I:Start F:FixedUpdate U:Update L:LateUpdate");
}

// Each enable or disable is reported at once, while Start waits for a frame that finds the
// behaviour enabled. Three toggles before the first frame therefore give no Start, and the later
// enable gives exactly one.
TEST_F(MonoScriptBehaviourLifeCycle, StartRunsOnceAcrossEnableAndDisableBeforeIt)
{
    Vantu::GameObject* gameObject = MakeGameObject("Toggle");
    ScriptBehaviour* behaviour = AddScript(*gameObject, "LifeCycle");
    behaviour->SetEnabled(false);
    behaviour->SetEnabled(true);
    behaviour->SetEnabled(false);
    EXPECT_EQ(Take(), "Awake OnEnable OnDisable OnEnable OnDisable");
    // Disabled: the pending Start is cancelled.
    EXPECT_EQ(Frame(), "");
    EXPECT_FALSE(behaviour->IsStartCalled());
    behaviour->SetEnabled(true);
    EXPECT_EQ(Take(), "OnEnable");
    EXPECT_EQ(Frame(), "I:Start F:FixedUpdate U:Update L:LateUpdate");
    EXPECT_EQ(Frame(), "F:FixedUpdate U:Update L:LateUpdate");
}

TEST_F(MonoScriptBehaviourLifeCycle, DestroyingItselfInUpdateEndsItsCallsAtOnce)
{
    Vantu::GameObject* gameObject = MakeGameObject("Self");
    ScriptBehaviour* behaviour = AddScript(*gameObject, "DestroysItselfInUpdate");
    // The id and the instance are fetched now because the behaviour is gone after the frame, and
    // its pointer must not be used from then on.
    int id = behaviour->GetInstanceID();
    ScriptingObject* instance = behaviour->GetInstance();
    Take();
    // OnDisable and OnDestroy follow inside the Update pass, so they carry no pass letter of their
    // own, and no LateUpdate comes after them.
    EXPECT_EQ(Frame(), "U:Update OnDisable OnDestroy");
    EXPECT_EQ(Object::IDToPointer(id), nullptr);
    EXPECT_FALSE(IsScriptInstanceBound(instance));
    EXPECT_EQ(Frame(), "");
}

// The first step runs where an ordinary Start would, and the next one in the update pass of the
// following frame. After that the enumerator has ended and the frames are empty.
TEST_F(MonoScriptBehaviourLifeCycle, AStartWrittenAsAnEnumeratorRunsAsACoroutine)
{
    Vantu::GameObject* gameObject = MakeGameObject("Enumerated");
    AddScript(*gameObject, "EnumeratorStart");
    EXPECT_EQ(Frame(), "I:Start0");
    EXPECT_EQ(Frame(), "U:Start1");
    EXPECT_EQ(Frame(), "");
}

// The same script class is tried as a persistent and as a non-persistent object. Only the
// persistent one counts as a state machine asset, and it gets neither Awake nor OnEnable.
TEST_F(MonoScriptBehaviourLifeCycle, StateMachineAssetsReceiveNoCalls)
{
    struct Case
    {
        bool persistent;
        const char* expected;
    };
    const Case cases[] = {{true, ""}, {false, "state.Awake state.OnEnable"}};
    for (const Case& test : cases)
    {
        ScriptBehaviour* behaviour = static_cast<ScriptBehaviour*>(
            Object::Produce(ClassID(ScriptBehaviour), 0, kMemBaseObject, kCreateObjectDefault));
        // Set before the class is bound and the object initialised, so that both steps already see
        // the state under test.
        behaviour->SetIsPersistent(test.persistent);
        behaviour->SetScriptClass(FixtureClass("PlainStateScript"));
        InitializeCreatedObject(behaviour);
        EXPECT_EQ(behaviour->IsStateMachineAsset(), test.persistent);
        EXPECT_EQ(Take(), test.expected) << "persistent " << test.persistent;
        behaviour->SetIsPersistent(false);
        DestroyObjectHighLevel(behaviour);
        // Destroying may log calls as well; dropping them keeps them out of the next case.
        Take();
    }
}

// Gives each coroutine test one behaviour with the Waits script, whose Run method starts the
// coroutine chosen by name.
class MonoCoroutines : public ScriptWorldTest
{
protected:
    ScriptBehaviour* Waits()
    {
        // Made on first use and then kept, so that the runs of a test share one behaviour, its
        // coroutine count and the handle its script holds.
        if (m_Waits == nullptr)
            m_Waits = AddScript(*MakeGameObject("Waits"), "Waits");
        return m_Waits;
    }
    // Tells whether the script got a handle back. The tests expect false for a coroutine that is
    // over within its first step, and for one that is refused.
    bool Run(const char* which) { return CallScriptReturnsTrue(*Waits(), "Run", which); }

    ScriptBehaviour* m_Waits = nullptr;
};

// The first step runs inside Run itself, so its call is taken before any frame. The next call must
// come in the first frame under the letter of the right pass, such as F for the fixed wait and E
// for the end of the frame.
TEST_F(MonoCoroutines, EachWaitResumesInItsPass)
{
    struct Case
    {
        const char* which;
        const char* started;
        const char* firstFrame;
        const char* secondFrame;
    };
    const Case cases[] = {
        {"null", "n0", "U:n1", ""},
        {"int", "i0", "U:i1", ""},
        // Zero seconds still waits for the next frame.
        {"seconds0", "s0", "U:s1", ""},
        {"fixed", "f0", "F:f1", ""},
        {"end", "e0", "E:e1", ""},
        // No native operation behind it: the next frame.
        {"async", "a0", "U:a1", ""},
        // The waiter resumes in the same step as the coroutine it waits for ends.
        {"waiter", "twice0 w0", "U:twice1 w1", ""},
    };
    for (const Case& test : cases)
    {
        EXPECT_TRUE(Run(test.which)) << test.which;
        EXPECT_EQ(Take(), test.started) << test.which;
        EXPECT_EQ(Frame(), test.firstFrame) << test.which;
        EXPECT_EQ(Frame(), test.secondFrame) << test.which;
        // A leftover here would mean that a finished coroutine is still held, and it would also
        // spill into the next case, which uses the same behaviour.
        EXPECT_EQ(Waits()->CountCoroutines(), 0u) << test.which;
    }
}

// The long wait starts first (l0 before s0) but ends last (s1 before l1), so waits are served by
// the time they fall due and not by the order in which they began.
TEST_F(MonoCoroutines, TimedWaitsResumeOnTheFirstFrameAtTheirDelayInTimeOrder)
{
    // Frames of 0.02 s: the longer wait, started first, resumes a frame after the shorter.
    EXPECT_TRUE(Run("timed"));
    EXPECT_EQ(Take(), "l0 s0");
    EXPECT_EQ(Frame(), "");
    EXPECT_EQ(Frame(), "U:s1");
    EXPECT_EQ(Frame(), "U:l1");
    EXPECT_EQ(Waits()->CountCoroutines(), 0u);
}

// The step's own call, x, is still logged; only the handle is withheld, since nothing is left to
// wait for or stop.
TEST_F(MonoCoroutines, ACoroutineThatEndsInItsFirstStepGivesNoHandle)
{
    EXPECT_FALSE(Run("nothing"));
    EXPECT_EQ(Take(), "x");
    EXPECT_EQ(Waits()->CountCoroutines(), 0u);
}

TEST_F(MonoCoroutines, YieldingAFinishedCoroutineResumesAtOnce)
{
    EXPECT_TRUE(Run("waiter"));
    Take();
    EXPECT_EQ(Frame(), "U:twice1 w1");
    // The held waiter is done: waiting for it goes on in the same step.
    EXPECT_FALSE(Run("finished"));
    // Both steps come out of the call to Run, with no frame between them, which is also why that
    // run gives no handle.
    EXPECT_EQ(Take(), "w0 w1");
}

// Two coroutines, a and b, wait for the same third one. Only the first waiter is accepted: b0 is
// logged before the refusal, and b1 never follows, while a1 comes as soon as the awaited coroutine
// ends.
TEST_F(MonoCoroutines, ASecondWaiterIsRefusedAndNeverResumes)
{
    LogEntryRecorder log;
    // The refused waiter ends at once, so it gets no handle.
    EXPECT_FALSE(Run("two waiters"));
    EXPECT_EQ(Take(), "twice0 a0 b0");
    EXPECT_TRUE(
        LogContains(log,
                    "Another coroutine is already waiting for this coroutine!\nCurrently only one coroutine can wait "
                    "for another coroutine!",
                    kLog))
        << log.Describe();
    EXPECT_EQ(Frame(), "U:twice1 a1");
    EXPECT_EQ(Frame(), "");
}

// Stopping the waiter must not reach through to the coroutine it waits for: twice1 still arrives
// in the next frame, but without w1 after it.
TEST_F(MonoCoroutines, AStoppedWaiterLeavesTheAwaitedCoroutineRunning)
{
    EXPECT_TRUE(Run("waiter"));
    EXPECT_EQ(Take(), "twice0 w0");
    ScriptingException* exception = nullptr;
    CallScript(*Waits(), "StopHeld", &exception);
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(Frame(), "U:twice1");
    EXPECT_EQ(Frame(), "");
    EXPECT_EQ(Waits()->CountCoroutines(), 0u);
}

// Being disabled ends the frame calls of a behaviour but not its coroutines, so tick1 still comes.
// Deactivating the game object removes them at once, before any further frame.
TEST_F(MonoCoroutines, DisablingKeepsCoroutinesDeactivatingStopsThem)
{
    EXPECT_TRUE(Run("forever"));
    EXPECT_EQ(Take(), "tick0");
    Waits()->SetEnabled(false);
    EXPECT_EQ(Frame(), "U:tick1");
    // Enabled again first, so that the stop below can come only from the game object.
    Waits()->SetEnabled(true);
    Waits()->GetGameObject()->SetActive(false);
    EXPECT_EQ(Waits()->CountCoroutines(), 0u);
    EXPECT_EQ(Frame(), "");
}

TEST_F(MonoCoroutines, AnExceptionInAStepEndsTheCoroutine)
{
    LogEntryRecorder log;
    EXPECT_TRUE(Run("throws"));
    // The failing step logs no call of its own, so the exception entry and the empty count are
    // what show its end.
    EXPECT_EQ(Frame(), "");
    EXPECT_TRUE(LogContains(log, "step failed", kScriptingException)) << log.Describe();
    EXPECT_EQ(Waits()->CountCoroutines(), 0u);
}

// Hand-written enumerators of both kinds of type step like compiler-made
// ones, and an exception in either step method ends the coroutine with one
// exception entry for the behaviour.
TEST_F(MonoCoroutines, HandWrittenEnumeratorsStepAndReportTheirExceptions)
{
    struct Case
    {
        const char* which;
        const char* firstFrame;
        const char* secondFrame;
        const char* thrown;
    };
    // With a throwing current value the step itself has already run, so c1 is logged before the
    // coroutine ends. With a throwing move nothing is logged at all.
    const Case cases[] = {
        {"class enumerator", "U:c1", "U:c2", nullptr},
        {"struct enumerator", "U:v1", "U:v2", nullptr},
        {"current throws", "U:c1", "", "current failed"},
        {"move throws", "", "", "move failed"},
        {"throws", "", "", "step failed"},
    };
    for (const Case& test : cases)
    {
        LogEntryRecorder log;
        EXPECT_TRUE(Run(test.which)) << test.which;
        // The table lists frames only, so the calls made while starting are dropped.
        Take();
        EXPECT_EQ(Frame(), test.firstFrame) << test.which;
        EXPECT_EQ(Frame(), test.secondFrame) << test.which;
        EXPECT_EQ(Frame(), "") << test.which;
        EXPECT_EQ(Waits()->CountCoroutines(), 0u) << test.which;
        int exceptions = 0;
        for (const LogEntryRecorder::Entry& entry : log.Entries())
        {
            // The mode is a set of bits, and an entry counts as an exception only if it has all
            // the bits of kScriptingException.
            if ((entry.mode & kScriptingException) != kScriptingException)
                continue;
            ++exceptions;
            // The search needs a real string, so "?" takes the place of null in cases that expect
            // no exception. Such an entry also fails the count below.
            EXPECT_NE(entry.text.find(test.thrown != nullptr ? test.thrown : "?"), std::string::npos)
                << test.which << ": " << entry.text;
            EXPECT_EQ(entry.instanceID, Waits()->GetInstanceID()) << test.which;
            // However the step was called, the trace names only script frames.
            EXPECT_EQ(entry.text.find("(wrapper"), std::string::npos) << entry.text;
        }
        EXPECT_EQ(exceptions, test.thrown != nullptr ? 1 : 0) << test.which << "\n" << log.Describe();
    }
}

// The refusal reaches the script as a missing handle and the log as an error; it is not thrown as
// an exception.
TEST_F(MonoCoroutines, StartingOnAnInactiveGameObjectIsRefused)
{
    LogEntryRecorder log;
    Waits()->GetGameObject()->SetActive(false);
    ScriptingException* exception = nullptr;
    // Called directly and not through Run, so that the test can look at the exception as well as
    // the result.
    ScriptingObject* result = CallScript(*Waits(), "Run", &exception, "forever");
    EXPECT_EQ(exception, nullptr);
    // The result is a boxed bool, whose value is read as a single byte.
    EXPECT_FALSE(*static_cast<const uint8_t*>(ScriptingObjectUnbox(result)));
    EXPECT_TRUE(
        LogContains(log, "Coroutine couldn't be started because the the game object 'Waits' is inactive!", kError))
        << log.Describe();
}

// The handle is only the script's way to refer to the coroutine. Once it is forgotten and a
// collection has run, the ticks go on until the game object is deactivated.
TEST_F(MonoCoroutines, DroppingTheHandleKeepsTheCoroutineRunning)
{
    EXPECT_TRUE(Run("forever"));
    EXPECT_EQ(Take(), "tick0");
    ScriptingException* exception = nullptr;
    CallScript(*Waits(), "Forget", &exception);
    ScriptingInvocation collect(FixtureMethod("Boxes", "Collect"));
    collect.InvokeNoOut();
    // The waiting coroutine keeps running without its handle.
    EXPECT_EQ(Frame(), "U:tick1");
    EXPECT_EQ(Frame(), "U:tick2");
    Waits()->GetGameObject()->SetActive(false);
    EXPECT_EQ(Frame(), "");
}

namespace
{
// Thread entry that gives up the handle's hold on the record passed to it.
void* ReleaseFromThread(void* record)
{
    CoroutineRecord::ReleaseHandle(static_cast<CoroutineRecord*>(record));
    return nullptr;
}
}  // namespace

// A record is shared by its handle and the running coroutine. A release from another thread is
// only queued, and the memory is freed when the main thread processes the queue after the
// coroutine, too, has let go.
TEST_F(MonoCoroutines, AHandleReleasedOnAnotherThreadIsFreedOnTheMainThread)
{
    // Calling the method directly only creates the enumerator. StartCoroutine then returns the
    // handle to native code, where the test can reach its record.
    ScriptingInvocation forever(ScriptingClassFindMethod(Waits()->GetClass(), "Forever", 0, 0));
    forever.object = Waits()->GetInstance();
    ScriptingObject* enumerator = forever.InvokeNoOut();
    ScriptingObject* handle = Waits()->StartCoroutine(enumerator);
    // Fetched before m_Ptr is cleared below, because the handle no longer leads to the record
    // after that.
    CoroutineRecord* record = CoroutineRecord::FromHandle(handle);
    ASSERT_NE(record, nullptr);
    // The test stands in for the handle's finalizer, which must then find no record.
    ScriptingField* pointer = ScriptingClassGetFieldByName(ScriptingObjectGetClass(handle), "m_Ptr");
    std::memset(reinterpret_cast<char*>(handle) + ScriptingFieldGetOffset(pointer), 0, sizeof(void*));
    Take();
    // Handles that earlier tests left to the collector queue their releases
    // from its finalizer thread at any time: let them arrive and be freed
    // first, so that the count below moves by this record alone.
    ScriptingInvocation collect(FixtureMethod("Boxes", "Collect"));
    collect.InvokeNoOut();
    ProcessReleasedCoroutineHandles();

    Thread thread;
    thread.Run(ReleaseFromThread, record);
    // The release must be in the queue before the coroutine is stopped, so the thread has to end
    // first.
    thread.WaitForExit();
    size_t freedBefore = GetFreedCoroutineRecordCount();
    // Stopping drops the last reference; the queued release frees it next.
    Waits()->StopAllCoroutines();
    // Still unchanged: dropping the last reference does not free the record until the queue is
    // processed.
    EXPECT_EQ(GetFreedCoroutineRecordCount(), freedBefore);
    ProcessReleasedCoroutineHandles();
    EXPECT_EQ(GetFreedCoroutineRecordCount(), freedBefore + 1);
}

// The mask combines one bit for each supported message method a script has. CollisionEnterAndIK
// has two, 2 | 128 = 130, whereas the methods of LifeCycle add none.
TEST_F(MonoScriptBehaviourLifeCycle, SupportedMessagesFollowTheScriptsMethods)
{
    struct Case
    {
        const char* className;
        uint32_t mask;
    };
    const Case cases[] = {
        {"LifeCycle", 0},
        {"CollisionStay", 1},
        {"CollisionEnterAndIK", 2 | 128},
        {"Collision2DExit", 256},
    };
    Vantu::GameObject* gameObject = MakeGameObject("Messages");
    for (const Case& test : cases)
    {
        // The behaviours pile up on one game object, so this also shows that a mask reflects only
        // the behaviour's own script.
        ScriptBehaviour* behaviour = AddScript(*gameObject, test.className);
        EXPECT_EQ(behaviour->GetSupportedMessages(), test.mask) << test.className;
    }
    Take();
}

// Writes a behaviour with a script to bytes and reads them into a blank one. The script reference
// has to take effect during the read, because the script's fields need a bound instance to go
// into.
TEST_F(MonoScriptBehaviourLifeCycle, ReadingBindsTheStoredScriptBeforeTheFields)
{
    ScriptAsset* script = ScriptAsset::CreateForClass(FixtureClass("LifeCycle"));
    ASSERT_NE(script, nullptr);
    ScriptBehaviour* written = static_cast<ScriptBehaviour*>(
        Object::Produce(ClassID(ScriptBehaviour), 0, kMemBaseObject, kCreateObjectDefault));
    // The reference is stored by instance ID, so the script asset must stay alive until the read
    // is done.
    written->SetScript(script->GetInstanceID());
    written->SetName("Stored");
    std::vector<uint8_t> bytes = WriteObjectBytes(*written);

    // No script is set on this object, so the class and instance it has after the read can only
    // come from the stored reference.
    ScriptBehaviour* read = static_cast<ScriptBehaviour*>(
        Object::Produce(ClassID(ScriptBehaviour), 0, kMemBaseObject, kCreateObjectDefault));
    ReadObjectBytes(*read, bytes);
    EXPECT_EQ(read->GetScriptInstanceID(), script->GetInstanceID());
    EXPECT_EQ(read->GetClass(), FixtureClass("LifeCycle"));
    ASSERT_NE(read->GetInstance(), nullptr);
    // The link must hold in both directions: the behaviour has its instance, and the instance
    // leads back to this behaviour, not to the one that was written.
    EXPECT_EQ(GetCachedPtrFromScriptingWrapper(read->GetInstance()), read);
    EXPECT_STREQ(read->GetName(), "Stored");
    EXPECT_EQ(read->GetScriptClassName(), "LifeCycle");

    // Both behaviours go before the script asset they refer to.
    DestroyObjectHighLevel(written);
    DestroyObjectHighLevel(read);
    DestroyObjectHighLevel(script);
    Take();
}
