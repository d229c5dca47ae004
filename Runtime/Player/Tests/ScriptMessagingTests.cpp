/*
 * Checks the queue that carries messages, addressed by object name, from any thread to scripts.
 * Add copies a value in, DeliverQueuedMessages finds each target and converts the value to a
 * managed object, and a replaceable sender receives the result. The first fixture installs a
 * sender that records into s_Deliveries; the second installs the script component's sender and
 * lets PlayerLoop do the delivery. Queue and sender are shared by the whole process, so both
 * fixtures clear them in TearDown. The last test covers the lookup of shader property ids by
 * managed string.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GameObjects/Tests/SceneTestSupport.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Jobs/Thread.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Mono/ScriptBehaviour.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Tests/ScriptWorldFixture.h"
#include "Runtime/Mono/Tests/ScriptingTestSupport.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/QueuedMessages.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Player/ShaderPropertyIDs.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
// What a managed argument holds, as text: "7", "2.5", "'text'", "[a, b]", "null".
std::string Describe(ScriptingObject* object)
{
    // Answered before the object's class is asked for. Values of an unknown type and values nested
    // too deeply arrive here as null.
    if (object == nullptr)
        return "null";
    const std::string name = ScriptingClassGetName(ScriptingObjectGetClass(object));
    // Managed class names: an int is Int32 and a float is Single. The cast after unboxing must
    // match the name, or the bits would be read as the wrong type.
    if (name == "Int32")
        return std::to_string(*static_cast<int32_t*>(ScriptingObjectUnbox(object)));
    if (name == "Single")
    {
        char text[32];
        snprintf(text, sizeof(text), "%g", *static_cast<float*>(ScriptingObjectUnbox(object)));
        return text;
    }
    if (name == "String")
        return "'" + ScriptingStringToUTF8(object) + "'";
    // Elements go through Describe again, so an array inside an array gives "[[5]]". The separator
    // is written before each element except the first.
    if (name == "Object[]")
    {
        std::string text = "[";
        for (uint32_t i = 0; i < GetScriptingArrayLength(object); ++i)
            text += (i ? ", " : "") + Describe(GetScriptingArrayObjectElement(object, i));
        return text + "]";
    }
    // Another class shows up by name, so a wrong conversion can be read in the failure text.
    return "<" + name + ">";
}

// Holds text alone. The argument is described during the call, so no record depends on a managed
// object staying alive.
struct Delivery
{
    std::string target, method, argument;
};
// Filled by RecordingSender and emptied in SetUp, so a test sees its own deliveries.
std::vector<Delivery> s_Deliveries;
// Names of messages a receiver queues while it is being delivered.
const char* s_QueueFromReceiver = nullptr;

// Stands in for the script runtime: every game object whose name starts with
// "R" has a receiver for every method.
bool RecordingSender(Vantu::GameObject& target, const char* method, ScriptingObject* argument)
{
    s_Deliveries.push_back({target.GetName(), method, Describe(argument)});
    // Works once: the pointer is cleared after the Add. A message queued during delivery is
    // delivered by the same call, so without the clearing each delivery would queue another and
    // the call would not end.
    if (s_QueueFromReceiver != nullptr)
    {
        QueuedMessageValue none = {};
        GetQueuedMessageQueue().Add(s_QueueFromReceiver, "Again", none);
        s_QueueFromReceiver = nullptr;
    }
    // The result says whether a receiver took the message. "Other" is recorded but answers false,
    // which leads to the "does not have receiver" line in the console.
    return target.GetName()[0] == 'R';
}

class PlayerQueuedMessages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Converting values creates managed objects, so the runtime must be up first. A failed
        // ASSERT in SetUp skips the test body, while TearDown still runs.
        ASSERT_TRUE(StartSharedScriptingRuntime());
        s_Deliveries.clear();
        SetQueuedMessageSender(&RecordingSender);
    }
    void TearDown() override
    {
        SetQueuedMessageSender(nullptr);
        // A test that stops before its delivery would otherwise leave messages for the next one.
        GetQueuedMessageQueue().RemoveAll();
    }
};

QueuedMessageValue Integer(int32_t value)
{
    // The other members start at zero, so no stray pointer or length travels with the number.
    QueuedMessageValue v = {};
    v.type = kQueuedMessageInteger;
    v.integerValue = value;
    return v;
}
}  // namespace

TEST_F(PlayerQueuedMessages, DeliversInOrderAndReportsMissingTargets)
{
    TestScene scene;
    scene.Build("Root(Receiver,Other)").Activate();
    scene.Build("Sleeping(Rested)");  // never activated

    QueuedMessageQueue& queue = GetQueuedMessageQueue();
    EXPECT_EQ(&queue, &GetQueuedMessageQueue());
    QueuedMessageValue text = {};
    text.type = kQueuedMessageString;
    text.stringData = const_cast<char*>("héllo there");
    // In UTF-8 "é" takes two bytes, so six bytes are "héllo". The length ends the text, not the
    // terminator.
    text.stringLength = 6;  // a prefix, cut inside no character
    QueuedMessageValue single = {};
    single.type = kQueuedMessageFloat;
    single.floatValue = 2.5f;
    QueuedMessageValue elements[3] = {Integer(1), single, {}};
    elements[2].type = 99;  // an unknown type converts to null
    QueuedMessageValue array = {};
    array.type = kQueuedMessageArray;
    array.elementCount = 3;
    array.elements = elements;

    // The first three calls reach the same object by bare name, by path with a leading slash and
    // by path without one.
    queue.Add("Receiver", "OnInteger", Integer(7));
    queue.Add("/Root/Receiver", "OnText", text);
    queue.Add("Root/Receiver", "OnArray", array);
    QueuedMessageValue missingText = {};
    missingText.type = kQueuedMessageString;
    missingText.stringLength = 5;  // no bytes: the empty string
    queue.Add("Receiver", "OnNoText", missingText);
    queue.Add("/Receiver", "Anchored", Integer(0));  // not a root: missing
    queue.Add("Nobody", "OnInteger", Integer(1));
    queue.Add("Other", "OnInteger", Integer(2));   // found, no receiver
    queue.Add("Rested", "OnInteger", Integer(3));  // inactive: no receiver
    // Null names are accepted and counted. The lookup then fails, and the name is printed as
    // empty.
    queue.Add(nullptr, nullptr, Integer(4));
    // The queue keeps its own copies.
    elements[0].integerValue = 100;
    // This moves only the local pointer. The element overwritten above is the stronger check:
    // delivery must still show 1 and not 100, so Add has copied the elements and not just their
    // address.
    text.stringData = const_cast<char*>("changed");
    EXPECT_EQ(queue.Count(), 9u);

    ConsoleCapture console;
    // Armed just before delivery, so the first message delivered, OnInteger(7), queues "Again"
    // while the queue is being worked through.
    s_QueueFromReceiver = "Receiver";
    DeliverQueuedMessages(queue);
    EXPECT_EQ(queue.Count(), 0u);

    std::vector<std::string> seen;
    for (const Delivery& d : s_Deliveries)
        seen.push_back(d.target + "." + d.method + "(" + d.argument + ")");
    // Ten messages, counting "Again", give six deliveries. The three targets that are not found
    // and the inactive "Rested" never reach the sender; "Rested" would have been recorded if they
    // did.
    EXPECT_EQ(seen, (std::vector<std::string>{"Receiver.OnInteger(7)", "Receiver.OnText('héllo')",
                                              "Receiver.OnArray([1, 2.5, null])", "Receiver.OnNoText('')",
                                              "Other.OnInteger(2)", "Receiver.Again(null)"}));
    // Problems are logged in queue order. The last line has two spaces because the null name
    // between them is printed as nothing.
    EXPECT_EQ(console.Text(),
              "SendMessage: object /Receiver not found!\n"
              "SendMessage: object Nobody not found!\n"
              "SendMessage: object Other does not have receiver for function OnInteger!\n"
              "SendMessage: object Rested does not have receiver for function OnInteger!\n"
              "SendMessage: object  not found!\n");

    // An empty queue delivers nothing and says nothing.
    DeliverQueuedMessages(queue);
    EXPECT_EQ(s_Deliveries.size(), 6u);
}

TEST_F(PlayerQueuedMessages, NestingBeyondTenLevelsConvertsToNull)
{
    // Arrays each holding the next, the innermost holding 5: ten levels of
    // values convert, anything deeper is null.
    struct Case
    {
        int arrays;
        int convertedArrays;
        const char* innermost;
    };
    // Nine arrays and the 5 make ten levels, so the 5 survives. With ten arrays the 5 would be
    // level eleven and becomes null. With eleven arrays the innermost array is itself null, which
    // leaves ten pairs of brackets.
    for (const Case& c : {Case{9, 9, "5"}, Case{10, 10, "null"}, Case{11, 10, "null"}})
    {
        // Sized once, with one slot more than there are arrays for the innermost value. The
        // elements point into this vector, so it must not grow afterwards.
        std::vector<QueuedMessageValue> levels(c.arrays + 1);
        levels[c.arrays] = Integer(5);
        for (int i = c.arrays - 1; i >= 0; --i)
        {
            levels[i] = {};
            levels[i].type = kQueuedMessageArray;
            levels[i].elementCount = 1;
            levels[i].elements = &levels[i + 1];
        }
        std::string expected = c.innermost;
        for (int i = 0; i < c.convertedArrays; ++i)
            expected = "[" + expected + "]";
        EXPECT_EQ(Describe(QueuedValueToScripting(levels[0])), expected) << c.arrays;
    }
    // The counter unwinds: a plain value converts again afterwards.
    EXPECT_EQ(Describe(QueuedValueToScripting(Integer(3))), "3");
}

TEST_F(PlayerQueuedMessages, ProducersOnOtherThreadsAppendWhole)
{
    QueuedMessageQueue& queue = GetQueuedMessageQueue();
    Thread producers[4];
    for (Thread& producer : producers)
        producer.Run(
            [](void* userData) -> void*
            {
                // The lambda captures nothing, so that it converts to the plain function pointer
                // Run takes; the queue comes in through userData.
                for (int i = 0; i < 250; ++i)
                    static_cast<QueuedMessageQueue*>(userData)->Add("Nobody", "Count", Integer(i));
                return nullptr;
            },
            &queue);
    // All four threads have ended before the count is taken, so nothing is appended while the loop
    // below walks the messages.
    for (Thread& producer : producers)
        producer.WaitForExit();
    EXPECT_EQ(queue.Count(), 1000u);
    int sum = 0;
    // One sum checks names and values together. The numbers 0 to 249 add up to 31125, four times
    // that is 124500, and a wrong name adds 100000. A lost or mixed-up value changes the total
    // too.
    for (const QueuedMessage& message : queue.GetMessages())
        sum += message.value.integerValue + (std::string(message.objectName) == "Nobody" ? 0 : 100000);
    EXPECT_EQ(sum, 4 * 249 * 250 / 2);
    queue.RemoveAll();
    EXPECT_EQ(queue.Count(), 0u);
}

namespace
{
// The player's own wiring: the script component's sender at the loop's
// delivery step, the rest of the frame empty.
class PlayerQueuedMessagesThroughTheLoop : public ScriptWorldTest
{
protected:
    void SetUp() override
    {
        // The base fixture goes first here and last in TearDown, so its script world exists for as
        // long as the objects made here.
        ScriptWorldTest::SetUp();
        m_PreviousInput = GetManagerFromTable(kInputManagerSlot);
        m_Input = MakeLiveObject<InputManager>();
        SetManagerSlot(kInputManagerSlot, m_Input);
        CreateScreenManager();
        ResetScreenVariables();
        ResetPlayerLoopState();
        GetPlayerLoopHooks() = PlayerLoopHooks();
        // Hooks and services are emptied before the delivery step is installed; the other way
        // round would wipe it out again.
        GetPlayerLoopServices() = PlayerLoopServices();
        SetQueuedMessageSender(&SendScriptMessage);
        GetPlayerLoopServices().deliverQueuedMessages = []() { DeliverQueuedMessages(GetQueuedMessageQueue()); };
    }
    void TearDown() override
    {
        GetPlayerLoopServices() = PlayerLoopServices();
        SetQueuedMessageSender(nullptr);
        GetQueuedMessageQueue().RemoveAll();
        ReleaseScreenManager();
        ResetScreenVariables();
        ResetPlayerLoopState();
        // The slot gets its earlier manager back before this one is destroyed, so the table does
        // not keep a pointer to a dead object.
        SetManagerSlot(kInputManagerSlot, m_PreviousInput);
        DestroySingleObject(m_Input);
        ScriptWorldTest::TearDown();
    }

    // Created in SetUp and destroyed in TearDown, unlike m_PreviousInput, which is only kept to be
    // put back.
    InputManager* m_Input = nullptr;
    Object* m_PreviousInput = nullptr;
};
}  // namespace

TEST_F(PlayerQueuedMessagesThroughTheLoop, AMessageQueuedOnAnotherThreadReachesItsScriptInTheNextFrame)
{
    AddScript(*MakeGameObject("Receiver"), "QueuedReceiver");
    // Discards what adding the script may have recorded, so the later checks see the message
    // alone.
    Take();
    Thread producer;
    producer.Run(
        [](void*) -> void*
        {
            // Only the Add happens on the other thread. The script method runs later, inside the
            // PlayerLoop call of the test's own thread.
            GetQueuedMessageQueue().Add("Receiver", "OnQueued", Integer(7));
            return nullptr;
        },
        nullptr);
    producer.WaitForExit();
    EXPECT_EQ(Take(), "") << "nothing is delivered outside the loop";
    PlayerLoop(true, false);
    EXPECT_EQ(Take(), "OnQueued 7");
    EXPECT_EQ(GetQueuedMessageQueue().Count(), 0u);
}

TEST(PlayerShaderPropertyIDs, NamesFromScripts)
{
    // There is no fixture here, so the test starts the runtime itself before it makes managed
    // strings.
    ASSERT_TRUE(StartSharedScriptingRuntime());
    // A null string has no id and gives -1, whereas the empty string further down is a name like
    // others and gets an id of its own.
    EXPECT_EQ(PropertyNameToID(ScriptingStringRef{nullptr}), -1);

    const int32_t color = PropertyNameToID(ScriptingStringRef{ScriptingStringNew("_QueuedTestColor")});
    EXPECT_GE(color, 0);
    // A second managed string with the same text gives the same id, so the text decides and not
    // the object.
    EXPECT_EQ(PropertyNameToID(ScriptingStringRef{ScriptingStringNew("_QueuedTestColor")}), color);
    EXPECT_STREQ(FastPropertyName::GetName(color), "_QueuedTestColor");

    const int32_t empty = PropertyNameToID(ScriptingStringRef{ScriptingStringNew("")});
    EXPECT_NE(empty, -1);
    EXPECT_EQ(PropertyNameToID(ScriptingStringRef{ScriptingStringNew("")}), empty);
    EXPECT_NE(empty, color);

    // Non-ASCII names are interned by their UTF-8 bytes.
    const int32_t accented = PropertyNameToID(ScriptingStringRef{ScriptingStringNew("_Tönung")});
    EXPECT_STREQ(FastPropertyName::GetName(accented), "_Tönung");
}
