/*
 * Calls managed fixture methods through ScriptingInvocation and checks results, exceptions,
 * argument passing and the log entries made on the way. An invocation is built for a method, its
 * arguments are added in parameter order, and one of the Invoke variants runs it; its exception
 * member then holds what was thrown. LogEntryRecorder collects the entries made while it is in
 * scope, so where it is declared decides what a test counts. The stack trace tests go the other
 * way, from a script into native logging and through the preprocess hook.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Jobs/Thread.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/LogPreprocessHook.h"
#include "Runtime/Mono/ScriptManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/ScriptingTestSupport.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

TEST(MonoScriptingInvocation, AThrowingMethodComesBackThroughTheOutSlotAndIsLoggedOnce)
{
    // With logException off, the exception must still arrive in the slot and in the record, but no
    // entry may be written.
    for (bool logException : {true, false})
    {
        // Declared inside the loop, so each pass starts with no entries.
        LogEntryRecorder log;
        ScriptingInvocation invocation(FixtureMethod("Calls", "Throw"));
        invocation.objectInstanceIDContextForException = -808;
        invocation.logException = logException;
        ScriptingException* exception = nullptr;
        EXPECT_EQ(invocation.Invoke(&exception), nullptr);
        ASSERT_NE(exception, nullptr);
        EXPECT_EQ(invocation.exception, exception);
        EXPECT_STREQ(ScriptingClassGetName(ScriptingObjectGetClass(exception)), "InvalidOperationException");
        if (!logException)
        {
            EXPECT_TRUE(log.Entries().empty()) << log.Describe();
            continue;
        }
        ASSERT_EQ(log.Entries().size(), 1u) << log.Describe();
        const LogEntryRecorder::Entry& entry = log.Entries()[0];
        EXPECT_EQ(entry.mode, 0x20104);
        // The ID set on the invocation before the call ties the entry to that object. The source
        // position appears only in the text; the entry's own line stays -1.
        EXPECT_EQ(entry.instanceID, -808);
        EXPECT_EQ(entry.line, -1);
        // The message, then the processed trace naming the throwing method and its line.
        EXPECT_EQ(entry.text.rfind("InvalidOperationException: thrown on purpose\n", 0), 0u) << entry.text;
        EXPECT_TRUE(Contains(entry.text, "Fixtures.Calls.Throw () (at ")) << entry.text;
        EXPECT_TRUE(Contains(entry.text, "ScriptTestFixtures.cs:")) << entry.text;
    }

    // A no-argument record keeps the exception though the caller passes no slot.
    LogEntryRecorder log;
    ScriptingInvocationNoArgs noArgs(FixtureMethod("Calls", "Throw"));
    EXPECT_EQ(noArgs.InvokeNoOut(), nullptr);
    EXPECT_NE(noArgs.exception, nullptr);
    ASSERT_EQ(log.Entries().size(), 1u);
    // No context ID was set on this record, so the entry carries 0.
    EXPECT_EQ(log.Entries()[0].instanceID, 0);
}

TEST(MonoScriptingInvocation, ExceptionTextsNameInnerExceptionsAndPrefixes)
{
    ScriptingInvocation invocation(FixtureMethod("Calls", "ThrowWrapped"));
    invocation.logException = false;
    invocation.InvokeNoOut();
    ASSERT_NE(invocation.exception, nullptr);

    ScriptingExceptionInfo info;
    // The message is taken from the inner exception, while the outer one shows up only in the
    // trace, as a "Rethrow as" line.
    ExtractScriptingExceptionInfo(invocation.exception, info);
    EXPECT_EQ(info.message, "InvalidOperationException: thrown on purpose");
    EXPECT_TRUE(Contains(info.stackTrace, "Rethrow as ArgumentException: outer")) << info.stackTrace;
    EXPECT_EQ(info.errorNum, 0);
    EXPECT_EQ(info.line, -1);
    EXPECT_FALSE(info.file.empty());

    struct Case
    {
        const char* prefix;
        const char* start;
    };
    // The prefix goes in front of the class name without a separator, so it has to bring its own
    // colon and space.
    const Case cases[] = {{"", "InvalidOperationException: thrown"},
                          {"Calling Update: ", "Calling Update: InvalidOperationException: thrown"}};
    for (const Case& c : cases)
    {
        LogEntryRecorder log;
        LogScriptingException(invocation.exception, 12, c.prefix);
        ASSERT_EQ(log.Entries().size(), 1u);
        // rfind with position 0 can match only at the very start, which makes it a starts-with
        // test.
        EXPECT_EQ(log.Entries()[0].text.rfind(c.start, 0), 0u) << log.Entries()[0].text;
        EXPECT_EQ(log.Entries()[0].instanceID, 12);
    }
}

TEST(MonoScriptingInvocation, AFailingExtractionIsReportedByTheSecondExceptionsClass)
{
    // Not an exception at all: the extraction itself throws.
    ScriptingObject* notAnException = ScriptingObjectNew(FixtureClass("PlainClass"));
    ScriptingExceptionInfo info;
    // Set beforehand to show that a failed extraction leaves the message as it was.
    info.message = "kept";
    LogEntryRecorder log;
    ExtractScriptingExceptionInfo(notAnException, info);
    EXPECT_EQ(info.message, "kept");
    ASSERT_EQ(log.Entries().size(), 1u) << log.Describe();
    EXPECT_EQ(log.Entries()[0].text,
              "Couldn't extract exception string from exception (another exception of class 'ArgumentException' was "
              "thrown while processing the stack trace)\n");
    // The reported line number is pinned here, so it must stay 393 even when the logging code
    // moves.
    EXPECT_EQ(log.Entries()[0].line, 393);
    EXPECT_EQ(log.Entries()[0].mode, kLogModeError);
}

TEST(MonoScriptingInvocation, ArgumentsOfEveryKind)
{
    ScriptingClass* int32 = ScriptingClassFromName(GetCorlibImage(), "System", "Int32");
    // Four-byte elements, three of them. Describe reports the length, which is the 3 in the
    // expected text.
    ScriptingArray* values = ScriptingArrayNew(int32, 4, 3);
    struct Point
    {
        int32_t x, y;
    } point = {5, -6};

    // Describe has one parameter of each kind and returns a text of what it received. Arguments
    // bind by position, so the Add calls have to follow its parameter list.
    ScriptingInvocation describe(FixtureMethod("Calls", "Describe"));
    describe.arguments.AddBoolean(true);
    describe.arguments.AddInt(-12);
    describe.arguments.AddFloat(2.5f);
    describe.arguments.AddString("text");
    describe.arguments.AddObject(ScriptingObjectNew(FixtureClass("PlainClass")));
    describe.arguments.AddArray(values);
    describe.arguments.AddStruct(&point);
    EXPECT_EQ(describe.arguments.GetCount(), 7);
    EXPECT_TRUE(describe.ArgumentCountMatches());
    EXPECT_EQ(ScriptingStringToUTF8(describe.InvokeNoOut()), "True -12 2.50 text PlainClass 3 5,-6");

    // A null string goes in through AddObject. The string and the object read back as null and the
    // null array as length -1; the struct is a value and so has no null form.
    ScriptingInvocation nulls(FixtureMethod("Calls", "Describe"));
    nulls.arguments.AddBoolean(false);
    nulls.arguments.AddInt(0);
    nulls.arguments.AddFloat(0);
    nulls.arguments.AddObject(nullptr);
    nulls.arguments.AddObject(nullptr);
    nulls.arguments.AddArray(nullptr);
    nulls.arguments.AddStruct(&point);
    EXPECT_EQ(ScriptingStringToUTF8(nulls.InvokeNoOut()), "False 0 0.00 null null -1 5,-6");

    // The same arguments boxed for the runtime to unbox.
    ScriptingInvocation add(FixtureMethod("Calls", "Add"));
    add.arguments.AddInt(40);
    add.arguments.AddInt(2);
    ScriptingException* exception = nullptr;
    ScriptingObject* sum = ScriptingMethodInvoke(add.method, nullptr, add.arguments, &exception, true);
    ASSERT_EQ(exception, nullptr);
    // Unboxing yields the address of the value inside the box, which is read as the method's own
    // return type: 40 + 2 = 42.
    EXPECT_EQ(*static_cast<int32_t*>(ScriptingObjectUnbox(sum)), 42);

    // A copied block points at its own cells.
    ScriptingArguments copy = add.arguments;
    // Changing the source tells the two blocks apart: had the copy kept the old pointers, it would
    // read 1000 here and not 40.
    add.arguments.values[0].intValue = 1000;
    EXPECT_EQ(*static_cast<int32_t*>(copy.arguments[0]), 40);
}

TEST(MonoScriptingInvocation, BooleansReturnsAndInstanceTargets)
{
    ScriptingInvocation asInt(FixtureMethod("Calls", "BoolAsInt"));
    // The cast already turns 7 into true. The argument cell, and the number the managed side makes
    // of it, must then be exactly 1.
    asInt.arguments.AddBoolean(static_cast<bool>(7));
    EXPECT_EQ(asInt.arguments.values[0].intValue, 1);
    EXPECT_EQ(*static_cast<int32_t*>(ScriptingObjectUnbox(asInt.InvokeNoOut())), 1);

    struct Case
    {
        int value;
        bool result;
    };
    for (Case c : {Case{3, true}, Case{-3, false}})
    {
        ScriptingInvocation positive(FixtureMethod("Calls", "IsPositive"));
        positive.arguments.AddInt(c.value);
        EXPECT_EQ(positive.InvokeReturnsTrue(), c.result) << c.value;
    }
    ScriptingInvocation throws(FixtureMethod("Calls", "Throw"));
    throws.logException = false;
    // A call that throws has no result to test, so it counts as false.
    EXPECT_FALSE(throws.InvokeReturnsTrue());

    ScriptingObject* calls = ScriptingObjectNew(FixtureClass("Calls"));
    ScriptingObjectInit(calls);
    // An instance method needs a target, which is created, initialised and stored in object before
    // the call. The fixture's static methods are called with none.
    ScriptingInvocation field(ScriptingClassFindMethod(FixtureClass("Calls"), "InstanceField", 0, 0));
    field.object = calls;
    EXPECT_EQ(*static_cast<int32_t*>(ScriptingObjectUnbox(field.InvokeNoOut())), 7);
    EXPECT_EQ(ScriptingInvocation(FixtureMethod("Calls", "Empty")).InvokeNoOut(), nullptr);
}

TEST(MonoScriptingInvocation, ArgumentCountsAreMatchedAndAdjusted)
{
    ScriptingMethod two = FixtureMethod("Calls", "TwoParameters");

    // One argument for a two-parameter method: the call is not made, so both the result and the
    // exception stay null. The caller learns of the mismatch only through ArgumentCountMatches,
    // since nothing is logged either.
    ScriptingInvocation one(two);
    one.arguments.AddInt(1);
    EXPECT_FALSE(one.ArgumentCountMatches());
    LogEntryRecorder log;
    EXPECT_EQ(one.InvokeIfArgumentsMatch(), nullptr);
    EXPECT_EQ(one.exception, nullptr);
    // A record without arguments always calls.
    ScriptingInvocationNoArgs noArgs(FixtureMethod("Calls", "Throw"));
    noArgs.logException = false;
    noArgs.InvokeIfArgumentsMatch();
    EXPECT_NE(noArgs.exception, nullptr);

    // Surplus arguments are dropped from the end. Of 5, -1 and -2 only the 5 is left for the
    // single parameter, and the result true proves that it was the one kept.
    ScriptingInvocation three(FixtureMethod("Calls", "IsPositive"));
    three.arguments.AddInt(5);
    three.arguments.AddInt(-1);
    three.arguments.AddInt(-2);
    three.AdjustArgumentsToMethod();
    EXPECT_EQ(three.arguments.GetCount(), 1);
    EXPECT_TRUE(three.InvokeReturnsTrue());

    // Adjusting only shortens: one argument for two parameters stays one, and nothing is filled
    // in.
    ScriptingInvocation fewer(two);
    fewer.arguments.AddInt(1);
    fewer.AdjustArgumentsToMethod();
    EXPECT_EQ(fewer.arguments.GetCount(), 1);

    // Ten fit; an eleventh is refused and changes nothing.
    ScriptingArguments arguments;
    for (int i = 0; i < 10; ++i)
        arguments.AddInt(i);
    // The recorder has been running since the first mismatch, so this covers every call and
    // adjustment above.
    EXPECT_TRUE(log.Entries().empty());
    arguments.AddString("eleventh");
    EXPECT_EQ(arguments.GetCount(), 10);
    EXPECT_EQ(*static_cast<int32_t*>(arguments.arguments[9]), 9);
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].text, "A script call takes at most 10 arguments; the eleventh is not added.\n");
}

// The assembly name x.dll matches no assembly used here, yet the first lookup succeeds, so that
// name does not limit the search. An unknown class or method gives a null method without a log
// entry, which leaves the IsNull test to the caller.
TEST(MonoScriptingInvocation, ByNameConstructorsFindNothingQuietly)
{
    LogEntryRecorder log;
    EXPECT_FALSE(ScriptingInvocation::ScriptingInvocationByName("x.dll", "Fixtures", "Calls", "Add").method.IsNull());
    EXPECT_TRUE(ScriptingInvocation::ScriptingInvocationByName("x.dll", "Fixtures", "Nope", "Add").method.IsNull());
    EXPECT_TRUE(ScriptingInvocation::ScriptingInvocationByName("x.dll", "Fixtures", "Calls", "Nope").method.IsNull());
    // OnlyInBase is declared in the base class of Lookup, so this lookup has to climb the
    // hierarchy.
    EXPECT_FALSE(ScriptingInvocation::CreateForClassMethod(FixtureClass("Lookup"), "OnlyInBase").method.IsNull());
    EXPECT_TRUE(log.Entries().empty());
}

// Passes the log mode to NativeLog, because the managed caller hands over only the message. The
// test sets it before each call and puts 0x4400 back afterwards.
int s_NativeLogMode = 0x4400;

void NativeLog(ScriptingString* message)
{
    LogMessage(ScriptingStringToUTF8(message), 0, "Native.cpp", 56, s_NativeLogMode, 0);
}

struct ThreadLog
{
    std::string stripped;
    std::string trace;
};

// Thread entry point. data points to a ThreadLog on the test's stack, which stays valid because
// the test waits for the thread to exit before it goes on.
void* LogFromThread(void* data)
{
    ThreadLog& result = *static_cast<ThreadLog*>(data);
    std::string file = "File.cpp";
    int line = 3;
    ScriptingLogPreprocessHook("from a thread", result.stripped, result.trace, 0, file, &line, 0x4400, 0);
    return nullptr;
}

TEST(MonoScriptingStackTraces, LogEntriesFromScriptsCarryTheManagedStack)
{
    // Has to precede the first run of LogThroughEngine, since the runtime finds the native
    // function by this name.
    RegisterInternalCall("Fixtures.Calls::NativeLog", reinterpret_cast<const void*>(&NativeLog));
    // The traces checked below are added by this hook, so there is no point in going on without
    // it.
    ASSERT_EQ(GetLogPreprocessHook(), &ScriptingLogPreprocessHook);

    struct Case
    {
        int mode;
        bool traced;
        bool lineAdded;
    };
    // 0x4000 leaves the line out, 0x40000 the whole trace.
    for (Case c : {Case{0x400, true, true}, Case{0x400 | 0x4000, true, false}, Case{0x400 | 0x40000, false, false}})
    {
        s_NativeLogMode = c.mode;
        LogEntryRecorder log;
        ConsoleCapture console;
        ScriptingInvocation(FixtureMethod("Calls", "LogThroughEngine")).InvokeNoOut();
        ASSERT_EQ(log.Entries().size(), 1u);
        // The entry carries the processed trace, the console the raw one with
        // the native caller's file and line.
        const std::string& entry = log.Entries()[0].text;
        EXPECT_EQ(entry.rfind("logged from a script\n", 0), 0u) << entry;
        EXPECT_EQ(Contains(entry, "Fixtures.Calls:LogThroughEngine() (at "), c.traced) << entry;
        EXPECT_EQ(Contains(entry, "ScriptTestFixtures.cs:"), c.traced) << entry;
        std::string printed = console.Text();
        EXPECT_EQ(Contains(printed, "Fixtures.Calls:LogThroughEngine"), c.traced) << printed;
        EXPECT_EQ(Contains(printed, "[Native.cpp line 56]"), c.lineAdded) << printed;
    }
    s_NativeLogMode = 0x4400;

    // Another thread, attached or not, gets no managed trace.
    ThreadLog fromThread = {"untouched", "untouched"};
    Thread thread;
    thread.Run(LogFromThread, &fromThread);
    thread.WaitForExit();
    // Both strings unchanged means that the hook left its outputs alone, and did not merely clear
    // them.
    EXPECT_EQ(fromThread.stripped, "untouched");
    EXPECT_EQ(fromThread.trace, "untouched");
}

TEST(MonoScriptingStackTraces, PostprocessingCleansTraceLines)
{
    struct Case
    {
        const char* raw;
        const char* processed;
    };
    // In the first case the leading "at " and the [0x0000a] offset go, "in path:line" becomes "(at
    // path:line)" and the trailing blank is trimmed. In the second, an unknown file name keeps its
    // form and the whole wrapper line is dropped.
    const Case cases[] = {
        {"  at Game.Player.Jump () [0x0000a] in /src/Player.cs:12 \n", "Game.Player.Jump () (at /src/Player.cs:12)\n"},
        {"at A.B () in <filename unknown>:0\n(wrapper managed-to-native) X:Y ()\n", "A.B () in <filename unknown>:0\n"},
        {"", ""},
    };
    for (const Case& c : cases)
    {
        // Filled beforehand, so the empty case shows that the output is replaced and not appended
        // to.
        std::string out = "unchanged";
        PostprocessStackTrace(c.raw, out);
        EXPECT_EQ(out, c.processed) << c.raw;
    }
}
}  // namespace
