/*
 * Runs fixture scripts in a test world and checks how messages, delayed calls, GUI passes,
 * component queries, object creation and destruction, and thread attachment behave. The scripts
 * note their calls as text; Take returns that trace and empties it, and Frame advances the world
 * and returns what the frame added. A step whose trace does not matter therefore needs a Take
 * before the next comparison. Expected errors are caught by a LogEntryRecorder that has to exist
 * before the call that logs them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Jobs/Thread.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Managers/DelayedCallManager.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Mono/ScriptBehaviour.h"
#include "Runtime/Mono/ScriptManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Mono/Tests/ScriptWorldFixture.h"
#include "Runtime/Startup/IScriptBehaviourHosts.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"
#include "Runtime/Testing/ScopedModuleInterface.h"
#include "Runtime/Threads/AtomicOps.h"
#include "Runtime/Threads/Semaphore.h"

namespace
{

// Has the fixture make an argument by the name of its kind. As the tables below show, "int" is 3,
// "float" is -2.9 and "double" is 2.75, while "none" counts as no argument at all.
ScriptingObject* Box(const char* kind)
{
    ScriptingInvocation make(FixtureMethod("Boxes", "Make"));
    make.arguments.AddString(kind);
    return make.InvokeNoOut();
}

ScriptingObject* SystemType(const char* className)
{
    return ScriptingClassGetSystemType(FixtureClass(className));
}
}  // namespace

class MonoScriptMessages : public ScriptWorldTest
{
};

// Sends one boxed value per case and compares the trace, which names the parameter type the method
// received and the converted value.
TEST_F(MonoScriptMessages, SendMessageConvertsItsArgumentToTheParameter)
{
    Vantu::GameObject* gameObject = MakeGameObject("Receiver");
    AddScript(*gameObject, "Receiver");
    // An empty trace in called means that the method must not have run. A null error means that
    // the log must stay empty.
    struct Case
    {
        const char* method;
        const char* argument;
        const char* called;
        const char* error;
    };
    // The values are chosen to tell truncation from rounding: 2.75 has to become 2, not 3, and
    // -2.9 has to become -2, not -3.
    const Case cases[] = {
        {"TakeDouble", "float", "double -2.9", nullptr},
        {"TakeDouble", "int", "double 3", nullptr},
        {"TakeFloat", "double", "float 2.75", nullptr},
        {"TakeFloat", "int", "float 3", nullptr},
        // Toward zero.
        {"TakeInt", "double", "int 2", nullptr},
        {"TakeInt", "float", "int -2", nullptr},
        {"TakeInt", "int", "int 3", nullptr},
        {"TakeString", "string", "string text", nullptr},
        {"TakeObject", "int", "object 3", nullptr},
        {"TakeNone", "int", "none", nullptr},
        {"TakeInt", "none", "",
         "Failed to call function TakeInt of class Receiver\nCalling function TakeInt with no parameters but the "
         "function requires 1."},
        {"TakeTwo", "int", "",
         "Failed to call function TakeTwo of class Receiver\nCalling function TakeTwo with 1 parameter but the "
         "function requires 2."},
    };
    for (const Case& test : cases)
    {
        // A recorder per case keeps an earlier case's error from satisfying or spoiling this one.
        LogEntryRecorder log;
        // The result is true even where the parameter count does not fit: it tells that a receiver
        // had the method, not that the call succeeded.
        EXPECT_TRUE(SendScriptMessage(*gameObject, test.method, Box(test.argument)));
        EXPECT_EQ(Take(), test.called) << test.method << " " << test.argument;
        if (test.error != nullptr)
            EXPECT_TRUE(LogContains(log, test.error, kError)) << log.Describe();
        else
            EXPECT_TRUE(log.Entries().empty()) << log.Describe();
    }
}

// Reference parameters, results and exceptions, each sent twice: the first
// send finds the method, the second uses what the first kept.
TEST_F(MonoScriptMessages, SendMessageWithReferencesKeepsItsRulesOnRepeatedSends)
{
    Vantu::GameObject* gameObject = MakeGameObject("Receiver");
    ScriptBehaviour* receiver = AddScript(*gameObject, "Receiver");
    AddScript(*gameObject, "SecondReceiver");
    // The bits in mode must be set in the logged entry, which may carry others too. Where logged
    // is null, mode is not looked at.
    struct Case
    {
        const char* method;
        const char* argument;
        const char* called;
        const char* logged;
        int mode;
    };
    const Case cases[] = {
        {"TakeBehaviour", "behaviour", "behaviour", nullptr, 0},
        {"TakeObject", "behaviour", "object Receiver (Receiver)", nullptr, 0},
        {"TakeObject", "string", "object text", nullptr, 0},
        {"TakeNone", "behaviour", "none", nullptr, 0},
        {"TakeNone", "none", "none", nullptr, 0},
        {"Echo", "string", "echo text", nullptr, 0},
        {"TakeObject", "none", "",
         "Failed to call function TakeObject of class Receiver\nCalling function TakeObject with no parameters but "
         "the function requires 1.",
         kError},
        // The receiver's exception is logged for it; the others still hear the message.
        {"Throws", "int", "throws", "message failed", kScriptingException},
        // An enumerator result starts a coroutine.
        {"Steps", "int", "steps0", nullptr, 0},
        // A string parameter takes only a string, a class parameter only what
        // derives from it: the runtime's own conversion finds no such method.
        {"TakeString", "int", "", "Method 'Fixtures.Receiver.TakeString' not found.", kScriptingException},
        {"TakeBehaviour", "string", "", "Method 'Fixtures.Receiver.TakeBehaviour' not found.", kScriptingException},
    };
    // The "behaviour" argument is the receiver's own script instance, which lives in the world and
    // so cannot come from Box.
    auto argument = [&](const char* kind)
    { return std::strcmp(kind, "behaviour") == 0 ? receiver->GetInstance() : Box(kind); };
    for (const Case& test : cases)
    {
        for (int send = 0; send < 2; ++send)
        {
            LogEntryRecorder log;
            EXPECT_TRUE(SendScriptMessage(*gameObject, test.method, argument(test.argument)));
            EXPECT_EQ(Take(), test.called) << test.method << " " << test.argument << " " << send;
            if (test.logged == nullptr)
            {
                EXPECT_TRUE(log.Entries().empty()) << log.Describe();
                // The checks below index the first entry, which does not exist when nothing was
                // logged.
                continue;
            }
            // Exactly one entry also rules out that a failed call is reported twice, or by the
            // second receiver as well.
            ASSERT_EQ(log.Entries().size(), 1u) << log.Describe();
            EXPECT_NE(log.Entries()[0].text.find(test.logged), std::string::npos) << log.Describe();
            EXPECT_EQ(log.Entries()[0].mode & test.mode, test.mode);
            EXPECT_EQ(log.Entries()[0].instanceID, receiver->GetInstanceID());
            // Mono marks the frames of its generated wrapper methods this way in a stack trace;
            // they must not show up in the logged text.
            EXPECT_EQ(log.Entries()[0].text.find("(wrapper"), std::string::npos) << log.Describe();
        }
    }
    // The "Steps" case was sent twice, and each send started its own coroutine and ran it as far
    // as "steps0". The next frame resumes both, which gives two "steps1", and they then end,
    // leaving a count of 0.
    EXPECT_EQ(receiver->CountCoroutines(), 2u);
    EXPECT_EQ(Frame(), "U:steps1 steps1");
    EXPECT_EQ(receiver->CountCoroutines(), 0u);
}

// Follows one pair of receivers through a destroyed script, an unknown name and an inactive
// object. The result of a send is true as soon as one receiver takes the message, and false when
// none does.
TEST_F(MonoScriptMessages, SendMessageReachesEveryActiveReceiver)
{
    Vantu::GameObject* gameObject = MakeGameObject("Two");
    AddScript(*gameObject, "Receiver");
    AddScript(*gameObject, "SecondReceiver");
    EXPECT_TRUE(SendScriptMessage(*gameObject, "TakeInt", Box("int")));
    // The trace also fixes the order: scripts hear a message in the order they were added.
    EXPECT_EQ(Take(), "int 3 second 3");
    // A receiver that destroys itself does not stop the others.
    EXPECT_TRUE(SendScriptMessage(*gameObject, "DestroyOwner", Box("int")));
    EXPECT_EQ(Take(), "destroy");
    EXPECT_TRUE(SendScriptMessage(*gameObject, "TakeInt", Box("int")));
    EXPECT_EQ(Take(), "second 3");
    // Each class keeps what a name found, a miss included.
    for (int repeat = 0; repeat < 2; ++repeat)
        EXPECT_FALSE(SendScriptMessage(*gameObject, "Missing", nullptr));
    // Remembering that "Missing" was not found must not affect the lookup of other names in the
    // same class.
    EXPECT_TRUE(SendScriptMessage(*gameObject, "TakeInt", Box("int")));
    EXPECT_EQ(Take(), "second 3");

    // Deactivating may leave a trace of its own, so it is dropped before the send. The method
    // still exists, but an inactive object delivers nothing and the send reports false.
    gameObject->SetActive(false);
    Take();
    EXPECT_FALSE(SendScriptMessage(*gameObject, "TakeInt", Box("int")));
    EXPECT_EQ(Take(), "");
}

// Calls the handler directly on one behaviour, without a game object choosing the receivers, so
// the checks tested here are those made by HandleMessage itself.
TEST_F(MonoScriptMessages, EngineMessagesFollowTheirOptionsAndParameterClass)
{
    Vantu::GameObject* gameObject = MakeGameObject("Target");
    ScriptBehaviour* target = AddScript(*gameObject, "MessageTarget");
    ScriptBehaviour* receiver = AddScript(*gameObject, "Receiver");
    MessageHandlerTable& table = GetMessageHandlerTable();
    int preRender = table.MessageNameToID("OnPreRender");
    int hit = table.MessageNameToID("OnControllerColliderHit");
    // A negative number would mean that the table has no such message, and the calls below could
    // not prove anything with it.
    ASSERT_GE(preRender, 0);
    ASSERT_GE(hit, 0);

    MessageData none;
    ScriptBehaviour::HandleMessage(target, preRender, none);
    EXPECT_EQ(Take(), "OnPreRender");
    // The target stays disabled from here on. That the collider hit below still arrives shows that
    // this message ignores the enabled state.
    target->SetEnabled(false);
    ScriptBehaviour::HandleMessage(target, preRender, none);
    EXPECT_EQ(Take(), "");

    // Not restricted to enabled behaviours; checked against the parameter class.
    MessageData matching;
    matching.parameterType = MessageIdentifier::kScriptObjectParameter;
    matching.scriptParameter = receiver->GetInstance();
    ScriptBehaviour::HandleMessage(target, hit, matching);
    EXPECT_EQ(Take(), "hit");

    LogEntryRecorder log;
    // Copying the matching data keeps the parameter type, so the class of the passed instance is
    // the only difference: MessageTarget where Receiver is expected.
    MessageData wrong = matching;
    wrong.scriptParameter = target->GetInstance();
    ScriptBehaviour::HandleMessage(target, hit, wrong);
    EXPECT_EQ(Take(), "");
    EXPECT_TRUE(
        LogContains(log,
                    "OnControllerColliderHit couldn't be called because the expected parameter Receiver doesn't "
                    "match MessageTarget.",
                    kError))
        << log.Describe();
}

// Starts a repeating call at three rates and counts the calls seen over two frames. A rate of
// 0.000001 lies below the limit of 0.00001 and raises, 0 stands for a single call, and 0.02 has to
// repeat.
TEST_F(MonoScriptMessages, InvokeRepeatingTakesZeroOrARateAboveTheLimit)
{
    Vantu::GameObject* gameObject = MakeGameObject("Invoker");
    ScriptBehaviour* receiver = AddScript(*gameObject, "Receiver");
    // Lets the new script get through its first frame, so that start-up work does not mix with the
    // frames counted below.
    Frame();
    // The pings are given as a range because their number depends on how much time the two frames
    // cover. Equal bounds, as for rate 0, demand an exact count.
    struct Case
    {
        float rate;
        bool raises;
        int fewestPings;
        int mostPings;
    };
    const Case cases[] = {
        {0.000001f, true, 0, 0},
        {0.0f, false, 1, 1},
        {0.02f, false, 2, 100},
    };
    for (const Case& test : cases)
    {
        ScriptingInvocation repeat(ScriptingClassFindMethod(receiver->GetClass(), "Repeat", 1, 0));
        repeat.object = receiver->GetInstance();
        // The exception is wanted back through the pointer given to Invoke, to be examined here
        // instead of being logged.
        repeat.logException = false;
        repeat.arguments.AddFloat(test.rate);
        ScriptingException* exception = nullptr;
        repeat.Invoke(&exception);
        EXPECT_EQ(exception != nullptr, test.raises) << test.rate;
        if (exception != nullptr)
        {
            ScriptingInvocation message(
                ScriptingClassFindMethod(ScriptingObjectGetClass(exception), "get_Message", 0, 0));
            message.object = exception;
            EXPECT_EQ(ScriptingStringToUTF8(message.InvokeNoOut()),
                      "Invoke repeat rate has to be larger than 0.00001F)");
        }
        // Mode 3 runs in the passes after the fixed step and after the updates.
        std::string frames = Frame() + " " + Frame();
        int pings = 0;
        // Searching on from one past the last match counts each occurrence once, so "Ping Ping"
        // gives 2.
        for (size_t at = frames.find("Ping"); at != std::string::npos; at = frames.find("Ping", at + 1))
            ++pings;
        EXPECT_GE(pings, test.fewestPings) << test.rate << " " << frames;
        EXPECT_LE(pings, test.mostPings) << test.rate << " " << frames;
        if (test.fewestPings > 0)
        {
            EXPECT_NE(frames.find("F:Ping"), std::string::npos) << frames;
        }
        // Clears what this case started, so that a call still pending cannot ping during the next
        // case. The final Take drops whatever the switching off and on has traced.
        receiver->GetGameObject()->SetActive(false);
        receiver->GetGameObject()->SetActive(true);
        m_Calls->CancelCallDelayed(receiver->GetInstanceID(), ScriptBehaviour::InvokeDelayedCallback, nullptr, nullptr);
        Take();
    }
}

namespace
{
// Takes the place of the GUI module and writes down how each pass begins and ends. It hands out
// the address of its own member as the state, so there is nothing to free, and a pass begun with
// another pointer shows up as "begin? ".
class FakeGUIHost : public IScriptGUIHost
{
public:
    void* CreateObjectGUIState() override { return &m_State; }
    void DestroyObjectGUIState(void*) override {}
    void BeginObjectGUIState(void* state) override { m_Log += state == &m_State ? "begin " : "begin? "; }
    void EndObjectGUIState() override { m_Log += "end"; }
    void EndObjectGUIStateAfterException() override { m_Log += "end after exception"; }
    int GetCurrentEventType() override { return m_EventType; }
    bool IsPassSkinSelected() override { return false; }

    // Only the address of this member matters; its value is not read.
    int m_State = 0;
    int m_EventType = 0;
    std::string m_Log;
};
}  // namespace

// Runs one GUI pass per case with a chosen event type and a chosen behaviour of the script. The
// exit signal ends the pass early without a log entry and keeps the result that the event type
// gives, while another exception is logged and makes the result false even for event type 12.
TEST_F(MonoScriptMessages, OnGUIEndsQuietlyOnTheExitSignalAndReportsOtherExceptions)
{
    FakeGUIHost host;
    // Being declared after the host, the registration is destroyed before the host it points to.
    ScopedModuleInterface<IScriptGUIHost> registered(&host);
    struct Case
    {
        const char* mode;
        int eventType;
        bool result;
        bool errorLogged;
        const char* passes;
    };
    // A pass that threw ends through the host's exception form, which
    // clears the clip stack instead of checking it.
    const Case cases[] = {
        {"plain", 0, false, false, "begin end"},
        {"plain", 12, true, false, "begin end"},
        {"exit", 12, true, false, "begin end after exception"},
        {"exit", 0, false, false, "begin end after exception"},
        {"throw", 12, false, true, "begin end after exception"},
    };
    // An OnGUI that returns nothing and one that returns a wide struct are
    // called in different ways; both end their passes alike.
    for (const char* script : {"GUIUser", "GUIUserWithResult"})
    {
        Vantu::GameObject* gameObject = MakeGameObject(script);
        ScriptBehaviour* behaviour = AddScript(*gameObject, script);
        ASSERT_NE(behaviour, nullptr) << script;
        EXPECT_TRUE(behaviour->IsInGUIList()) << script;
        Take();
        for (const Case& test : cases)
        {
            LogEntryRecorder log;
            host.m_EventType = test.eventType;
            // The host serves all cases, so its record has to be emptied before each one for the
            // exact comparison with passes.
            host.m_Log.clear();
            // No object is set, so SetMode runs as a static method. It is looked up on GUIUser for
            // both scripts, since the one mode stored there steers them both.
            ScriptingInvocation setMode(ScriptingClassFindMethod(FixtureClass("GUIUser"), "SetMode", 1, 0));
            setMode.arguments.AddString(test.mode);
            setMode.InvokeNoOut();
            EXPECT_EQ(behaviour->DoGUI(0, 0), test.result) << script << " " << test.mode << " " << test.eventType;
            EXPECT_EQ(host.m_Log, test.passes) << script << " " << test.mode;
            EXPECT_EQ(LogContains(log, "gui failed", kScriptingException), test.errorLogged)
                << script << " " << log.Describe();
            // One DoGUI must call the script exactly once; a second call would add another "OnGUI"
            // to the trace.
            EXPECT_EQ(Take(), "OnGUI") << script << " " << test.mode;
        }
    }
    // The mode is static and survives the game objects, so it is put back for whatever uses these
    // scripts later.
    ScriptingInvocation setMode(ScriptingClassFindMethod(FixtureClass("GUIUser"), "SetMode", 1, 0));
    setMode.arguments.AddString("plain");
    setMode.InvokeNoOut();
}

class MonoScriptObjects : public ScriptWorldTest
{
};

// Asks the same hierarchy by script class, interface and engine class, once for an array and once
// into a list, and expects equal counts from both.
TEST_F(MonoScriptObjects, ComponentQueriesMatchClassesInterfacesAndEngineTypes)
{
    Vantu::GameObject* root = MakeGameObject("Root");
    Vantu::GameObject* child = MakeGameObject("Child", true, root);
    Vantu::GameObject* grandchild = MakeGameObject("Grandchild", true, child);
    AddScript(*root, "Marked");
    AddScript(*child, "MarkedChild");
    AddScript(*grandchild, "Marked");
    AddScript(*grandchild, "LifeCycle");
    // The grandchild stays active itself but becomes inactive through its parent. The trace of the
    // switch is not of interest and is dropped.
    child->SetActive(false);
    Take();

    struct Case
    {
        const char* type;
        bool engineType;
        bool recursive;
        bool includeInactive;
        uint32_t found;
    };
    // With inactive objects included, "Marked" finds three because MarkedChild derives from it.
    // "Behaviour" finds four, as it also matches the LifeCycle script.
    const Case cases[] = {
        {"Marked", false, false, false, 1},
        // The inactive child contributes nothing, nor do its children.
        {"Marked", false, true, false, 1},
        {"Marked", false, true, true, 3},
        {"IMarked", false, true, true, 3},
        {"MarkedChild", false, true, true, 1},
        {"Behaviour", true, true, true, 4},
    };
    for (const Case& test : cases)
    {
        GetComponentsQuery query;
        query.gameObject = root;
        query.type = test.engineType ? ScriptingClassGetSystemType(GetEngineScriptingClass(test.type, false))
                                     : SystemType(test.type);
        query.recursive = test.recursive;
        query.includeInactive = test.includeInactive;
        ScriptingObject* array = GetComponentsImplementation(query);
        EXPECT_EQ(GetScriptingArrayLength(array), test.found) << test.type << " " << test.includeInactive;

        // Into a list: the list's own fields, found by name.
        ScriptingInvocation makeList(FixtureMethod("ComponentLists", "Components"));
        // With a list set, the query fills the list and returns null instead of an array.
        query.resultList = makeList.InvokeNoOut();
        EXPECT_EQ(GetComponentsImplementation(query), nullptr);
        ScriptingClass* listClass = ScriptingObjectGetClass(query.resultList);
        // The fields belong to the runtime's generic List class: "_size" is the number of used
        // items and "_version" counts changes, by which a running enumeration notices them.
        ScriptingField* size = ScriptingClassGetFieldByName(listClass, "_size");
        ScriptingField* version = ScriptingClassGetFieldByName(listClass, "_version");
        int32_t value = 0;
        std::memcpy(&value, reinterpret_cast<char*>(query.resultList) + ScriptingFieldGetOffset(size), 4);
        EXPECT_EQ((uint32_t)value, test.found);
        std::memcpy(&value, reinterpret_cast<char*>(query.resultList) + ScriptingFieldGetOffset(version), 4);
        // The list is new in each case, so one fill must leave the version at exactly 1.
        EXPECT_EQ(value, 1);
    }

    GetComponentsQuery single;
    single.gameObject = root;
    single.type = SystemType("IMarked");
    single.singleResult = true;
    // A single-result query returns the component's instance itself, not an array. Index 0 on the
    // game object is its Transform, so the first script sits at index 1.
    EXPECT_EQ(GetComponentsImplementation(single),
              static_cast<ScriptBehaviour&>(root->GetComponentAtIndex(1)).GetInstance());
}

// A restarted script runtime comes with a new manager and class table: what
// a class mapped to under the old one must not outlive it.
TEST_F(MonoScriptObjects, EngineTypeQueriesFollowTheCurrentClassTable)
{
    // Looks up one engine class before a table rebuild, after it, under an empty manager and under
    // the first manager again. A remembered class ID that outlived its table would fail one of
    // these steps.
    Vantu::GameObject* root = MakeGameObject("Root");
    ScriptingClass* transformClass = GetEngineScriptingClass("Transform", false);
    ScriptingObject* transformType = ScriptingClassGetSystemType(transformClass);
    ScriptingObject* transformWrapper = ScriptingWrapperFor(root->GetTransform());
    ASSERT_NE(transformWrapper, nullptr);
    ScriptManager* shared = GetScriptManagerPtr();
    ASSERT_EQ(ScriptingClassToExactClassID(transformClass), ClassID(Transform));
    ASSERT_EQ(GetComponentFastPath(*root, transformType), transformWrapper);

    const uint64_t before = shared->GetClassTableGeneration();
    shared->RebuildClassIDToScriptingClass();
    // The number must change even though the rebuilt table maps the classes as before, because it
    // is the sign that a remembered answer is out of date.
    EXPECT_NE(shared->GetClassTableGeneration(), before);
    EXPECT_EQ(ScriptingClassToExactClassID(transformClass), ClassID(Transform));

    // A manager whose table holds no classes: the engine class is then no
    // engine type, and a component search by it finds nothing.
    ScriptManager* fresh =
        static_cast<ScriptManager*>(Object::Produce(ClassID(ScriptManager), 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(fresh, nullptr);
    // The numbers have to differ between managers too. If both had the same one, an answer
    // remembered under the first would look current under the second.
    EXPECT_NE(fresh->GetClassTableGeneration(), shared->GetClassTableGeneration());
    SetManagerSlot(kScriptManagerSlot, fresh);
    // A class that is missing from the current table yields -1, although it was found a moment ago
    // under the other manager.
    EXPECT_EQ(ScriptingClassToExactClassID(transformClass), -1);
    EXPECT_EQ(GetComponentFastPath(*root, transformType), nullptr);
    // The first manager goes back into its slot before the fresh one is destroyed; otherwise the
    // slot would point to a destroyed object.
    SetManagerSlot(kScriptManagerSlot, shared);
    DestroySingleObject(fresh);

    EXPECT_EQ(ScriptingClassToExactClassID(transformClass), ClassID(Transform));
    EXPECT_EQ(GetComponentFastPath(*root, transformType), transformWrapper);
    // Script classes and interfaces still go through the full search.
    ScriptBehaviour* marked = AddScript(*root, "Marked");
    EXPECT_EQ(GetComponentFastPath(*root, SystemType("IMarked")), marked->GetInstance());
    // The object carries a Marked, the base of MarkedChild. A search for the derived class must
    // not accept its base.
    EXPECT_EQ(GetComponentFastPath(*root, SystemType("MarkedChild")), nullptr);
}

// A list refilled with fewer matches keeps its leading slots and clears the
// ones it used past the new count; every fill counts as a change.
TEST_F(MonoScriptObjects, RefilledListsClearTheSlotsTheyNoLongerUse)
{
    // One list is filled from an object with three matches and then twice from an object with one.
    Vantu::GameObject* many = MakeGameObject("Many");
    Vantu::GameObject* one = MakeGameObject("One");
    ScriptBehaviour* first = AddScript(*many, "Marked");
    AddScript(*many, "Marked");
    AddScript(*many, "Marked");
    ScriptBehaviour* single = AddScript(*one, "Marked");

    ScriptingInvocation makeList(FixtureMethod("ComponentLists", "Components"));
    ScriptingObject* list = makeList.InvokeNoOut();
    ScriptingClass* listClass = ScriptingObjectGetClass(list);
    auto field = [&](const char* name)
    {
        int32_t value = 0;
        std::memcpy(
            &value,
            reinterpret_cast<char*>(list) + ScriptingFieldGetOffset(ScriptingClassGetFieldByName(listClass, name)), 4);
        return value;
    };
    // The array is fetched again on each call, because a list replaces it when it has to grow and
    // an older pointer would then show stale items.
    auto items = [&]()
    {
        ScriptingArray* array = nullptr;
        std::memcpy(
            &array,
            reinterpret_cast<char*>(list) + ScriptingFieldGetOffset(ScriptingClassGetFieldByName(listClass, "_items")),
            sizeof(array));
        return array;
    };

    GetComponentsQuery query;
    query.type = SystemType("Marked");
    query.resultList = list;
    query.includeInactive = true;
    query.gameObject = many;
    EXPECT_EQ(GetComponentsImplementation(query), nullptr);
    ASSERT_EQ(field("_size"), 3);
    // The array may be longer than the used size, so only a lower bound is checked. It also makes
    // the reads of slots 1 and 2 below valid.
    ASSERT_GE(GetScriptingArrayLength(items()), 3u);
    EXPECT_EQ(GetScriptingArrayObjectElement(items(), 0), first->GetInstance());

    query.gameObject = one;
    // The loop variable is the expected version. The fill from the first object made it 1, so
    // these two fills make it 2 and 3, the last one although the content stays the same.
    for (int32_t fill = 2; fill <= 3; ++fill)
    {
        GetComponentsImplementation(query);
        EXPECT_EQ(field("_size"), 1);
        EXPECT_EQ(field("_version"), fill);
        EXPECT_EQ(GetScriptingArrayObjectElement(items(), 0), single->GetInstance());
        // Slots 1 and 2 lie beyond the size of 1 but are still in the array. Left filled, they
        // would keep the former components' instances reachable for the garbage collector.
        EXPECT_EQ(GetScriptingArrayObjectElement(items(), 1), nullptr);
        EXPECT_EQ(GetScriptingArrayObjectElement(items(), 2), nullptr);
    }
}

// Three objects carry the same script: one active, one inactive and one whose script is marked
// persistent. Only the first may be found, so the array has exactly one element.
TEST_F(MonoScriptObjects, FindObjectsOfTypeSkipsInactiveAndPersistentObjectsButNotScriptableObjects)
{
    Vantu::GameObject* active = MakeGameObject("Active");
    Vantu::GameObject* inactive = MakeGameObject("Inactive", false);
    ScriptBehaviour* found = AddScript(*active, "Marked");
    AddScript(*inactive, "Marked");
    Vantu::GameObject* stored = MakeGameObject("Stored");
    ScriptBehaviour* persistent = AddScript(*stored, "Marked");
    persistent->SetIsPersistent(true);

    ScriptingArray* marked = FindObjectsOfTypeImplementation(SystemType("Marked"));
    ASSERT_EQ(GetScriptingArrayLength(marked), 1u);
    EXPECT_EQ(GetScriptingArrayObjectElement(marked, 0), found->GetInstance());
    persistent->SetIsPersistent(false);

    // This object belongs to no game object, so there is no active state to pass, and the search
    // must find it all the same.
    ScriptingObject* asset = CreateScriptableObjectFromType(SystemType("Asset"));
    ScriptingArray* assets = FindObjectsOfTypeImplementation(SystemType("Asset"));
    ASSERT_EQ(GetScriptingArrayLength(assets), 1u);
    EXPECT_EQ(GetScriptingArrayObjectElement(assets, 0), asset);
    // No game object takes it along when it goes, so the test destroys it itself.
    DestroyObjectHighLevel(GetCachedPtrFromScriptingWrapper(asset));

    LogEntryRecorder log;
    // A class outside the engine's object hierarchy gives null and an error, unlike a valid type
    // without matches.
    EXPECT_EQ(FindObjectsOfTypeImplementation(ScriptingClassGetSystemType(FixtureClass("PlainClass"))), nullptr);
    EXPECT_TRUE(LogContains(
        log, "FindAllObjectsOfType: The type has to be derived from VantuEngine.Object. Type is PlainClass.", kError))
        << log.Describe();
}

// Checks the time between the request and the actual destruction: the scripts on the root and its
// direct children are disabled at once, deeper ones are left alone until the object goes.
TEST_F(MonoScriptObjects, DestroyWithoutDelayDisablesTwoLevelsAtOnce)
{
    Vantu::GameObject* root = MakeGameObject("Root");
    Vantu::GameObject* child = MakeGameObject("Child", true, root);
    Vantu::GameObject* grandchild = MakeGameObject("Grandchild", true, child);
    ScriptBehaviour* rootScript = AddScript(*root, "LifeCycle");
    ScriptBehaviour* childScript = AddScript(*child, "LifeCycle");
    ScriptBehaviour* grandchildScript = AddScript(*grandchild, "LifeCycle");
    // The ID is taken now because the pointer is dead after the frame below, while the ID can
    // still be looked up.
    int rootID = root->GetInstanceID();
    Take();
    DestroyObjectFromScript(rootID, 0.0f);
    // The two entries come from the root and the child. The grandchild's script would add a third
    // if the disabling went deeper.
    EXPECT_EQ(Take(), "OnDisable OnDisable");
    EXPECT_FALSE(rootScript->GetEnabled());
    EXPECT_FALSE(childScript->GetEnabled());
    EXPECT_TRUE(grandchildScript->GetEnabled());
    // The destruction itself happens during the frame; afterwards the ID leads to nothing.
    Frame();
    EXPECT_EQ(Object::IDToPointer(rootID), nullptr);

    LogEntryRecorder log;
    // Outside play mode the request must be refused. Play mode is switched on again before the
    // next frame, so that a request queued by mistake would be carried out there and be noticed.
    SetIsRuntimePlaying(false);
    Vantu::GameObject* kept = MakeGameObject("Kept");
    DestroyObjectFromScript(kept->GetInstanceID(), 0.0f);
    SetIsRuntimePlaying(true);
    EXPECT_TRUE(LogContains(log, "Destroy may not be called from edit mode! Use DestroyImmediate instead.", kError));
    EXPECT_EQ(Frame(), "");
    EXPECT_NE(Object::IDToPointer(kept->GetInstanceID()), nullptr);
}

// Compares the ways a script object comes into being. Creation by type and by new must both end
// with a native object and the same two start-up calls, and an unknown name gives null and an
// error.
TEST_F(MonoScriptObjects, ScriptableObjectsAreMadeByTypeByNameAndByNew)
{
    ScriptingObject* byType = CreateScriptableObjectFromType(SystemType("Asset"));
    ASSERT_NE(byType, nullptr);
    EXPECT_NE(GetInstanceIDFromScriptingWrapper(byType), 0);
    EXPECT_EQ(Take(), "Asset.Awake Asset.OnEnable");

    LogEntryRecorder log;
    EXPECT_EQ(CreateScriptableObjectByName("NoSuchScript"), nullptr);
    EXPECT_TRUE(LogContains(
        log, "Instance of NoSuchScript couldn't be created because there is no script with that name.", kError));

    ScriptingInvocation made(FixtureMethod("Asset", "MadeWithNew"));
    ScriptingObject* byNew = made.InvokeNoOut();
    ASSERT_NE(byNew, nullptr);
    EXPECT_TRUE(
        LogContains(log,
                    "Fixtures.Asset must be instantiated using the ScriptableObject.CreateInstance method instead "
                    "of new Asset.",
                    kLogModeWarning))
        << log.Describe();
    // Despite the warning, an object made with new is complete: it has a native counterpart, and
    // both sides agree on the instance ID.
    Object* native = GetCachedPtrFromScriptingWrapper(byNew);
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(GetInstanceIDFromScriptingWrapper(byNew), native->GetInstanceID());
    EXPECT_EQ(Take(), "Asset.Awake Asset.OnEnable");

    // The two objects are destroyed one at a time, so this trace holds the shutdown calls of just
    // one.
    DestroyObjectHighLevel(native);
    EXPECT_EQ(Take(), "Asset.OnDisable Asset.OnDestroy");
    DestroyObjectHighLevel(GetCachedPtrFromScriptingWrapper(byType));
    Take();
}

namespace
{
// Shared by the test and its threads. The first semaphore reports that a thread has made its
// attempt, the second keeps it from ending until the test has looked at the count.
struct AttachRace
{
    Semaphore attempted;
    Semaphore release;
    volatile int32_t attached = 0;
};

void* AttachAndHold(void* data)
{
    AttachRace& race = *static_cast<AttachRace*>(data);
    bool attached = ScriptingThreadAttach(GetScriptingDomain()) != nullptr;
    if (attached)
        AtomicAdd(&race.attached, 1);
    // The signal comes after the count has been raised, so once the test has received all the
    // signals the number is final.
    race.attempted.Signal();
    // Holding the attachment is what makes the threads compete. Without the wait an early thread
    // could detach and leave its slot to a later one, and all five might succeed.
    race.release.WaitForSignal();
    if (attached)
        ScriptingThreadDetach();
    return nullptr;
}
}  // namespace

// Five threads try to attach while none lets go, and four must succeed. The threads are native
// ones that the script runtime does not know beforehand.
TEST(MonoScriptingThreads, AFifthForeignThreadGetsNoAttachment)
{
    ASSERT_TRUE(StartSharedScriptingRuntime());
    const int kThreads = 5;
    AttachRace race;
    Thread threads[kThreads];
    for (Thread& thread : threads)
        thread.Run(AttachAndHold, &race);
    for (int i = 0; i < kThreads; ++i)
        race.attempted.WaitForSignal();
    // This check must not leave the test on failure: the threads would still be waiting on
    // semaphores that live on this stack.
    EXPECT_EQ(AtomicLoad(&race.attached), 4);
    // The thread that got no attachment waits as well, so there is one signal per thread, not one
    // per attachment.
    for (int i = 0; i < kThreads; ++i)
        race.release.Signal();
    // The threads use the race object until they exit, so they are joined before it goes out of
    // scope.
    for (Thread& thread : threads)
        thread.WaitForExit();
    // Every slot is free again, and a thread without one detaches nothing.
    EXPECT_FALSE(ScriptingThreadDetach());
}
