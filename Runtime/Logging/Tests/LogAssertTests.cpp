/*
 * Checks the logging calls by their visible results: the console text, the hook and callback
 * arguments, and the entries recorded. The fixture sends the console to a memory stream, so tests
 * can compare exact text, and detaches its hooks afterwards. Hooks are plain functions without a
 * context argument, so they record into file-level variables, which the tests that read them clear
 * first. Other tests cover log-once filtering, long-text splitting, formatting, the guard macros
 * and the assertions, the last with different expectations for checked and release builds.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/Jobs/Thread.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogOnceRegistry.h"

namespace
{
// Captures what the console writes and leaves the logging state as it found it.
class LoggingConsole : public testing::Test
{
protected:
    // The preprocess hook is saved and removed, so messages carry no stack trace unless a test
    // sets a hook of its own.
    void SetUp() override
    {
        m_Stream = open_memstream(&m_Buffer, &m_Size);
        ASSERT_NE(m_Stream, nullptr);
        SetConsoleOutputStream(m_Stream);
        m_PreviousPreprocessHook = GetLogPreprocessHook();
        SetLogPreprocessHook(nullptr);
    }

    void TearDown() override
    {
        SetConsoleHook(nullptr);
        SetLogPreprocessHook(m_PreviousPreprocessHook);
        SetLogEntryCallback(nullptr);
        SetLogShortCallback(nullptr, false);
        ClearLogHandlers();
        // The console lets go of the stream before it is closed. The buffer is freed last, because
        // open_memstream leaves it to the caller and fclose may still write to it.
        SetConsoleOutputStream(nullptr);
        fclose(m_Stream);
        free(m_Buffer);
    }

    // open_memstream brings the buffer pointer and size up to date only on a flush or close. The
    // result holds everything written since SetUp, so tests that check step by step skip what they
    // have already seen.
    std::string Output()
    {
        fflush(m_Stream);
        return std::string(m_Buffer, m_Size);
    }

    // Counts matches that don't overlap: "aa" is found twice in "aaaa". The searched text must not
    // be empty, since the search moves on by its length.
    static size_t CountOccurrences(const std::string& text, const std::string& what)
    {
        size_t count = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
            ++count;
        return count;
    }

    FILE* m_Stream = nullptr;
    char* m_Buffer = nullptr;
    size_t m_Size = 0;
    LogPreprocessHook m_PreviousPreprocessHook = nullptr;
};

std::string FormatArgs(const char* format, va_list args)
{
    return VFormat(format, args);
}

// Adapts a plain function to the thread entry signature; the function itself travels as the user
// data.
void* CallFunction(void* function)
{
    reinterpret_cast<void (*)()>(function)();
    return nullptr;
}

// Returns only after the thread has ended, so its output can be read at once. A lambda passed here
// must capture nothing, or it would not convert to a function pointer.
void RunOnOtherThread(void (*function)())
{
    Thread thread;
    thread.Run(CallFunction, reinterpret_cast<void*>(function));
    thread.WaitForExit();
}

TEST(LoggingMode, TypeAndLevelComeFromTheModeWord)
{
    struct Case
    {
        int mode;
        LogType type;
        int level;
    };
    // Type and level are worked out separately: 0x20001 and 0x20004 are both exceptions, yet their
    // levels are 0 and 3. In the same way 0x2 alone gives level 1, while 0x6 stays an assert but
    // moves to level 3.
    const Case cases[] = {
        {0x1, LogType_Error, 0},         {0x200, LogType_Warning, 2},  {0x4, LogType_Log, 3},
        {0x804, LogType_Error, 3},       {0x8011, LogType_Error, 0},   {0x20001, LogType_Exception, 0},
        {0x20004, LogType_Exception, 3}, {0x2, LogType_Assert, 1},     {0x6, LogType_Assert, 3},
        {0x80, LogType_Warning, 2},      {0x1000, LogType_Warning, 0}, {0x400, LogType_Log, 3},
        {0x100000, LogType_Error, 0},    {0x2000, LogType_Error, 0},   {0x40, LogType_Error, 0},
        {0x0, LogType_Log, 0},           {0x4000, LogType_Log, 0},     {0x40000, LogType_Log, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(LogTypeFromMode(c.mode), c.type) << std::hex << "mode 0x" << c.mode;
        EXPECT_EQ(ConsoleLevelFromMode(c.mode), c.level) << std::hex << "mode 0x" << c.mode;
    }
}

TEST_F(LoggingConsole, EntryFormsWithoutHooks)
{
    struct Case
    {
        const char* message;
        int errorNum;
        const char* file;
        int line;
        int mode;
        const char* expected;
    };
    // A nonzero error number, negative ones included, adds an Error field: 5 prints "(Error: 5
    // Filename: a.cpp Line: 3)", while 0 leaves the field out. A null file prints like an empty
    // one.
    const Case cases[] = {
        {"Foo", 0, "", 12, kLogModeError, "Foo\n \n(Filename:  Line: 12)\n\n"},
        {"two\nlines", 0, "", 7, kLogModeLog, "two\nlines\n \n(Filename:  Line: 7)\n\n"},
        {"Bar", 5, "a.cpp", 3, kLogModeWarning, "Bar\n \n(Error: 5 Filename: a.cpp Line: 3)\n\n"},
        {"Neg", -2, "", 0, kLogModeErrorAtLogLevel, "Neg\n \n(Error: -2 Filename:  Line: 0)\n\n"},
        {"Null file", 0, nullptr, 1, kLogModeError, "Null file\n \n(Filename:  Line: 1)\n\n"},
    };
    // The stream keeps growing across the cases, so each comparison starts where the previous
    // output ended.
    size_t consumed = 0;
    for (const Case& c : cases)
    {
        LogMessage(c.message, c.errorNum, c.file, c.line, c.mode, 0);
        std::string output = Output();
        EXPECT_EQ(output.substr(consumed), c.expected);
        consumed = output.size();
    }
}

std::vector<std::pair<int, std::string>> s_HookCalls;
// What the recording hook returns: 0 keeps the text off the stream, 1 lets it be written as well.
int s_HookResult = 0;

int RecordingConsoleHook(int level, const char* format, va_list args)
{
    s_HookCalls.emplace_back(level, FormatArgs(format, args));
    return s_HookResult;
}

TEST_F(LoggingConsole, HookGetsTheLevelAndDecidesWhetherTheStreamIsWritten)
{
    s_HookCalls.clear();
    SetConsoleHook(RecordingConsoleHook);

    s_HookResult = 0;
    LogMessage("at log level", 0, "", 1, kLogModeErrorAtLogLevel, 0);
    PrintConsole("plain %d\n", 42);
    // The hook returned 0 for both calls, so nothing reached the stream.
    EXPECT_EQ(Output(), "");

    s_HookResult = 1;
    LogMessage("warned", 0, "", 2, kLogModeWarning, 0);
    EXPECT_EQ(Output(), "warned\n \n(Filename:  Line: 2)\n\n");

    ASSERT_EQ(s_HookCalls.size(), 3u);
    // The entry logged with kLogModeErrorAtLogLevel arrives at level 3, and PrintConsole text at
    // level 5.
    EXPECT_EQ(s_HookCalls[0], std::make_pair(3, std::string("at log level\n \n(Filename:  Line: 1)\n\n")));
    EXPECT_EQ(s_HookCalls[1], std::make_pair(5, std::string("plain 42\n")));
    EXPECT_EQ(s_HookCalls[2].first, 2);
}

// Logs from inside logging. Without the guard this call would enter the hook again and recurse
// without end.
int LoggingConsoleHook(int, const char*, va_list)
{
    LogMessage("from the hook", 0, "", 1, kLogModeError, 0);
    return 1;
}

TEST_F(LoggingConsole, MessageLoggedWhileLoggingIsDropped)
{
    SetConsoleHook(LoggingConsoleHook);
    LogMessage("outer", 0, "", 1, kLogModeError, 0);
    // A second message must get through, which shows that the guard is lifted once the outer call
    // is done.
    LogMessage("again", 0, "", 2, kLogModeError, 0);

    std::string output = Output();
    EXPECT_EQ(output, "outer\n \n(Filename:  Line: 1)\n\nagain\n \n(Filename:  Line: 2)\n\n");
    EXPECT_EQ(CountOccurrences(output, "from the hook"), 0u);
}

// Logs from a second thread while the main thread is inside logging: the guard
// belongs to the main thread only.
int HookLoggingFromAnotherThread(int, const char* format, va_list)
{
    // Starts the worker once, on the first format that contains the location part.
    if (std::string(format).find("Filename") != std::string::npos && s_HookCalls.empty())
    {
        // The mark goes in before the worker starts, because the worker's message comes through
        // this same hook and would otherwise start yet another thread.
        s_HookCalls.emplace_back(0, "");
        RunOnOtherThread([] { LogMessage("from another thread", 0, "", 5, kLogModeError, 0); });
    }
    return 1;
}

TEST_F(LoggingConsole, GuardIsPerThread)
{
    s_HookCalls.clear();
    SetConsoleHook(HookLoggingFromAnotherThread);
    LogMessage("main", 0, "", 1, kLogModeError, 0);
    // The worker's text comes first: the main thread's hook waits for the worker to finish, and
    // the main message is written only after that hook returns.
    EXPECT_EQ(Output(), "from another thread\n \n(Filename:  Line: 5)\n\nmain\n \n(Filename:  Line: 1)\n\n");
}

// Both handlers append here with their own number in front, so the contents also show the order of
// the calls.
std::vector<std::string> s_HandlerCalls;

void FirstHandler(LogType type, const char* format, va_list args)
{
    s_HandlerCalls.push_back("1:" + std::to_string(type) + ":" + FormatArgs(format, args));
}

void SecondHandler(LogType type, const char* format, va_list args)
{
    s_HandlerCalls.push_back("2:" + std::to_string(type) + ":" + FormatArgs(format, args));
}

TEST_F(LoggingConsole, HandlersGetTheShortFormInListOrder)
{
    s_HandlerCalls.clear();
    AddLogHandler(FirstHandler);
    AddLogHandler(SecondHandler);

    LogMessage("Foo", 0, "f.cpp", 1, kLogModeError, 0);
    LogMessage("Bar", 7, "f.cpp", 2, kLogModeWarning, 0);
    ClearLogHandlers();
    LogMessage("Baz", 0, "", 3, kLogModeError, 0);

    // Handlers get no file or line, and a nonzero error number is put in brackets after the
    // message. The middle field is the LogType value, 0 for the error and 2 for the warning. "Baz"
    // is absent because the list was emptied before it was logged.
    const std::vector<std::string> expected = {"1:0:Foo\n\n", "2:0:Foo\n\n", "1:2:Bar (Error: 7)\n\n",
                                               "2:2:Bar (Error: 7)\n\n"};
    EXPECT_EQ(s_HandlerCalls, expected);
}

// Writes its inputs into its outputs, so the test can tell what was passed in: error 0, mode 1 and
// id 1234 give "long trace 0 1 1234".
void RewritingPreprocessHook(const std::string& message, std::string& strippedStackTrace, std::string& stackTrace,
                             int errorNum, std::string& file, int* line, int mode, int instanceID)
{
    strippedStackTrace = "short " + message;
    stackTrace =
        "long trace " + std::to_string(errorNum) + " " + std::to_string(mode) + " " + std::to_string(instanceID);
    file = "Script.cs";
    *line = 99;
}

// Holds its own copies of the texts, so they can be checked after LogMessage has returned.
struct EntryRecord
{
    std::string entry;
    int errorNum;
    std::string file;
    int line;
    int mode;
    int instanceID;
    int identifier;
    void* extra;
};
std::vector<EntryRecord> s_Entries;
std::vector<std::string> s_ShortCalls;

void RecordingEntryCallback(const std::string& entry, int errorNum, const char* file, int line, int mode,
                            int instanceID, int identifier, void* extra)
{
    // The file becomes a std::string here, so it must not be null while this callback is set.
    s_Entries.push_back({entry, errorNum, file, line, mode, instanceID, identifier, extra});
}

void RecordingShortCallback(const std::string& message, const std::string& strippedStackTrace, LogType type)
{
    s_ShortCalls.push_back(message + "|" + strippedStackTrace + "|" + std::to_string(type));
}

TEST_F(LoggingConsole, PreprocessHookFillsTheTextsAndMovesTheLocation)
{
    s_Entries.clear();
    s_ShortCalls.clear();
    SetLogPreprocessHook(RewritingPreprocessHook);
    SetLogEntryCallback(RecordingEntryCallback);
    SetLogShortCallback(RecordingShortCallback, false);

    int marker = 0;
    // The identifier and the address of marker should reach the entry callback unchanged.
    LogMessage("msg", 0, "orig.cpp", 10, kLogModeError, 1234, 77, &marker);

    // The two traces go different ways: the console prints the long one, while the entry and short
    // callbacks receive the stripped one. The hook's file and line replace "orig.cpp" and 10 for
    // both the console and the entry.
    EXPECT_EQ(Output(), "msg\nlong trace 0 1 1234 \n(Filename: Script.cs Line: 99)\n\n");
    ASSERT_EQ(s_Entries.size(), 1u);
    EXPECT_EQ(s_Entries[0].entry, "msg\nshort msg");
    EXPECT_EQ(s_Entries[0].file, "Script.cs");
    EXPECT_EQ(s_Entries[0].line, 99);
    EXPECT_EQ(s_Entries[0].mode, kLogModeError);
    EXPECT_EQ(s_Entries[0].instanceID, 1234);
    EXPECT_EQ(s_Entries[0].identifier, 77);
    EXPECT_EQ(s_Entries[0].extra, &marker);
    EXPECT_EQ(s_ShortCalls, std::vector<std::string>{"msg|short msg|0"});
}

TEST_F(LoggingConsole, ShortCallbackRunsOffTheMainThreadOnlyWhenAllowed)
{
    s_ShortCalls.clear();
    // Without permission for other threads the callback is skipped, but the message still reaches
    // the console. Two passes therefore give one callback and two console entries.
    for (bool anyThread : {false, true})
    {
        SetLogShortCallback(RecordingShortCallback, anyThread);
        RunOnOtherThread([] { LogMessage("worker", 0, "", 1, kLogModeWarning, 0); });
    }
    EXPECT_EQ(s_ShortCalls, std::vector<std::string>{"worker||2"});
    EXPECT_EQ(CountOccurrences(Output(), "worker\n \n(Filename:  Line: 1)"), 2u);
}

TEST_F(LoggingConsole, LogOnceShowsEachTripleOnce)
{
    const char* const kMessage = "LoggingConsole once";
    struct Step
    {
        const char* message;
        int mode;
        int instanceID;
        bool shown;
    };
    // The id, the mode and the whole text all count. A longer text and a shorter one that share
    // the same beginning are separate messages, and going back to an earlier triple later still
    // shows nothing. The fixture does not clear the registry, so these texts must not have been
    // logged once by another test.
    const Step steps[] = {
        {kMessage, kLogModeWarning, 5, true},
        {kMessage, kLogModeWarning, 5, false},
        {kMessage, kLogModeWarning, 6, true},
        {kMessage, kLogModeError, 5, true},
        {"LoggingConsole once longer", kLogModeWarning, 5, true},
        {"LoggingConsole onc", kLogModeWarning, 5, true},
        {"LoggingConsole once longer", kLogModeWarning, 5, false},
        {"LoggingConsole onc", kLogModeWarning, 5, false},
        {kMessage, kLogModeError, 5, false},
    };
    size_t consumed = 0;
    for (const Step& step : steps)
    {
        LogMessageOnce(step.message, step.mode, step.instanceID);
        std::string output = Output();
        std::string expected = step.shown ? std::string(step.message) + "\n \n(Filename:  Line: 0)\n\n" : "";
        EXPECT_EQ(output.substr(consumed), expected) << step.message << " " << step.mode << " " << step.instanceID;
        consumed = output.size();
    }

    // After clearing, the first triple counts as new again: of the two calls below only one is
    // shown.
    ClearLogOnceRegistry();
    LogMessageOnce(kMessage, kLogModeWarning, 5);
    LogMessageOnce(kMessage, kLogModeWarning, 5);
    EXPECT_EQ(CountOccurrences(Output().substr(consumed), kMessage), 1u);
}

TEST_F(LoggingConsole, LogOnceWithoutRegistryLogsEveryTime)
{
    // With no registry both calls below are shown.
    DestroyLogOnceRegistry();
    LogMessageOnce("LoggingConsole no registry", kLogModeError, 0);
    LogMessageOnce("LoggingConsole no registry", kLogModeError, 0);
    // Clearing without a registry must do nothing.
    ClearLogOnceRegistry();
    // The registry is put back for the tests that follow. Of the next two calls only the first is
    // shown, which makes three in all.
    CreateLogOnceRegistry();
    LogMessageOnce("LoggingConsole no registry", kLogModeError, 0);
    LogMessageOnce("LoggingConsole no registry", kLogModeError, 0);

    EXPECT_EQ(CountOccurrences(Output(), "LoggingConsole no registry"), 3u);
}

TEST_F(LoggingConsole, LogOnceFromManyThreadsShowsEachMessageOnce)
{
    const int kMessages = 300;
    // kMessages is a compile-time constant, so the lambda can use it without a capture and still
    // convert to a plain function pointer.
    auto logAll = [](void*) -> void*
    {
        for (int i = 0; i < kMessages; ++i)
            LogMessageOnce("LoggingConsole concurrent " + std::to_string(i) + ";", kLogModeLog, 0);
        return nullptr;
    };
    Thread threads[4];
    for (Thread& thread : threads)
        thread.Run(logAll, nullptr);
    // All threads must be done before the output is read. They make 1200 calls between them, of
    // which 300 should show.
    for (Thread& thread : threads)
        thread.WaitForExit();

    std::string output = Output();
    for (int i = 0; i < kMessages; ++i)
    {
        // The semicolon closes the number, so the search for message 1 does not also match message
        // 10.
        EXPECT_EQ(CountOccurrences(output, "LoggingConsole concurrent " + std::to_string(i) + ";"), 1u) << i;
    }
}

std::vector<std::string> s_Pieces;

int CollectPiecesHook(int level, const char* format, va_list args)
{
    EXPECT_EQ(level, 5);
    EXPECT_STREQ(format, "%s\n");
    std::string piece = FormatArgs(format, args);
    // The format ends in a newline, so there is at least one character to drop.
    s_Pieces.push_back(piece.substr(0, piece.size() - 1));
    return 0;
}

TEST_F(LoggingConsole, PrintLongTextSplitsLinesAndLongPieces)
{
    SetConsoleHook(CollectPiecesHook);
    // With width -1 a line is cut after 1023 characters, so these 3000 come out as 1023, 1023 and
    // 954. The letter changes at each expected cut, so a shifted cut would show.
    const std::string longLine = std::string(1023, 'a') + std::string(1023, 'b') + std::string(954, 'c');
    struct Case
    {
        std::string text;
        int width;
        std::vector<std::string> pieces;
    };
    // Both line-break characters end a piece, and empty pieces are dropped. The width counts
    // afresh on every line: at width 3, "abcdefg" gives "abc", "def" and "g", then "hi" stands
    // alone. "abcdef" divides evenly and leaves no empty tail. Width 0 leaves "xyz" whole.
    const Case cases[] = {
        {longLine, -1, {std::string(1023, 'a'), std::string(1023, 'b'), std::string(954, 'c')}},
        {"\n\r\nfirst\r\n\nsecond\rthird\n\n", -1, {"first", "second", "third"}},
        {"abcdefg\nhi", 3, {"abc", "def", "g", "hi"}},
        {"abcdef", 3, {"abc", "def"}},
        {"\n\n\r", -1, {}},
        {"", 10, {}},
        {"xyz", 0, {"xyz"}},
    };
    for (const Case& c : cases)
    {
        s_Pieces.clear();
        PrintLongText(c.text, c.width);
        EXPECT_EQ(s_Pieces, c.pieces) << "width " << c.width << " text size " << c.text.size();
    }
}

TEST(LoggingFormat, ResultsOfAnyLength)
{
    // The lengths run from empty, past both sides of 512, to 5000. The suffix adds three
    // characters, so 512 gives a result of 515.
    for (size_t length : {0u, 1u, 511u, 512u, 513u, 5000u})
    {
        std::string expected = std::string(length, 'x') + "|42";
        EXPECT_EQ(Format("%s|%d", std::string(length, 'x').c_str(), 42), expected);
    }
}

// Must equal the path the logging macros record for this file, so it has to change if the file
// moves or the build passes paths in another form.
const char* const kThisFile = "Runtime/Logging/Tests/LogAssertTests.cpp";

TEST_F(LoggingConsole, ShortFormsCarryTheirModeIdAndLocation)
{
    s_Entries.clear();
    SetLogEntryCallback(RecordingEntryCallback);
    struct Case
    {
        void (*log)();
        int line;
        const char* file;
        int mode;
        int instanceID;
    };
    // Each call sits on the line its case names.
    const Case cases[] = {
        {[] { ErrorString("short"); }, __LINE__, kThisFile, kLogModeError, 0},
        {[] { WarningString("short"); }, __LINE__, kThisFile, kLogModeWarning, 0},
        {[] { LogString("short"); }, __LINE__, kThisFile, kLogModeLog, 0},
        {[] { ErrorStringObject("short", 31); }, __LINE__, kThisFile, kLogModeError, 31},
        {[] { LogStringObject("short", 32); }, __LINE__, kThisFile, kLogModeLog, 32},
        {[] { LogStringWithMode("short", kLogModeOutOfMemory); }, __LINE__, kThisFile, kLogModeOutOfMemory, 0},
        {[] { ErrorStringAtLine("short", 963); }, 963, "", kLogModeError, 0},
    };
    for (const Case& c : cases)
    {
        s_Entries.clear();
        c.log();
        ASSERT_EQ(s_Entries.size(), 1u) << c.line;
        // An entry is the message, a newline and the stripped trace, which is empty here because
        // no preprocess hook is set.
        EXPECT_EQ(s_Entries[0].entry, "short\n");
        EXPECT_EQ(s_Entries[0].file, c.file) << c.line;
        EXPECT_EQ(s_Entries[0].line, c.line);
        EXPECT_EQ(s_Entries[0].mode, c.mode) << c.line;
        EXPECT_EQ(s_Entries[0].instanceID, c.instanceID) << c.line;
    }
    // The fixed-line form prints exactly as a hand-written call with an empty file did.
    EXPECT_NE(Output().find("short\n \n(Filename:  Line: 963)\n\n"), std::string::npos);
}

int s_GuardLine = 0;
// Counts how often the guard evaluates its condition, which must be once per call.
int s_GuardCounter = 0;
int s_MessagesBuilt = 0;

std::string BuildMessage(int value)
{
    ++s_MessagesBuilt;
    return Format("odd value %d", value);
}

int HalfOfEven(int value)
{
    // The guard has to stay on the very next line, because the number stored here is the one its
    // entry is checked against.
    s_GuardLine = __LINE__ + 1;
    // The counter starts at 0 for each case, so the increment yields 1 and the test of the value
    // always runs.
    VANTU_FAIL_IF(++s_GuardCounter && value % 2 != 0, -1, BuildMessage(value));
    return value / 2;
}

// Covers the guard form for functions that return nothing; the count goes up only if the guard
// lets the value through.
void CountEven(int value, int* evens)
{
    s_GuardLine = __LINE__ + 1;
    VANTU_FAIL_IF_VOID(value % 2 != 0, BuildMessage(value));
    ++*evens;
}

TEST_F(LoggingConsole, GuardReportsFromItsCallSiteAndReturns)
{
    s_Entries.clear();
    SetLogEntryCallback(RecordingEntryCallback);
    struct Case
    {
        int value;
        int half;
        bool reported;
    };
    // Half of 4 is 2 and half of 0 is 0. The odd values return -1 instead, and -7 is caught too,
    // because -7 % 2 is -1 and the guard compares with 0.
    const Case cases[] = {{4, 2, false}, {3, -1, true}, {0, 0, false}, {-7, -1, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        s_Entries.clear();
        s_GuardCounter = 0;
        s_MessagesBuilt = 0;
        EXPECT_EQ(HalfOfEven(c.value), c.half);
        EXPECT_EQ(s_GuardCounter, 1);
        // Saved now, because CountEven overwrites s_GuardLine with its own line.
        int guardLine = s_GuardLine;
        int evens = 0;
        CountEven(c.value, &evens);
        EXPECT_EQ(evens, c.reported ? 0 : 1);
        // The message is built only when it is logged.
        EXPECT_EQ(s_MessagesBuilt, c.reported ? 2 : 0);

        // An odd value is reported once by each function. The assertion ends the test on a wrong
        // count, before the entries are indexed below.
        ASSERT_EQ(s_Entries.size(), c.reported ? 2u : 0u);
        for (size_t i = 0; i < s_Entries.size(); ++i)
        {
            EXPECT_EQ(s_Entries[i].entry, Format("odd value %d\n", c.value));
            EXPECT_EQ(s_Entries[i].file, kThisFile);
            EXPECT_EQ(s_Entries[i].mode, kLogModeError);
            EXPECT_EQ(s_Entries[i].instanceID, 0);
        }
        if (c.reported)
        {
            EXPECT_EQ(s_Entries[0].line, guardLine);
            EXPECT_EQ(s_Entries[1].line, s_GuardLine);
        }
    }
}

// Checked builds (debug, sanitizers, fuzzing) stop at a failed invariant;
// release builds compile the check out without evaluating it.
TEST(LoggingAssertDeathTest, FailedAssertionLogsAndAbortsOnlyInCheckedBuilds)
{
    int evaluations = 0;
#if VANTU_ASSERTIONS_ENABLED
    // Each condition has a side effect, so a final count of 2 proves that both were evaluated
    // exactly once.
    VANTU_ASSERT(++evaluations == 1);
    VANTU_ASSERT_MSG(++evaluations == 2, "never shown");
    EXPECT_EQ(evaluations, 2);

    // In this style the child process runs the test again from its start instead of continuing
    // from a bare fork. The count therefore reaches 2 there as well, and the check against 3 fails
    // as intended.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The console writes to standard output; the death test reads standard error.
    EXPECT_EXIT(
        {
            SetConsoleOutputStream(stderr);
            VANTU_ASSERT_MSG(evaluations == 3, "the count moved");
        },
        testing::KilledBySignal(SIGABRT),
        "Assertion failed: 'evaluations == 3': the count moved\n \n\\(Filename: "
        "Runtime/Logging/Tests/LogAssertTests.cpp Line: [0-9]+\\)");
    // Without a message, the text ends right after the quoted condition, with no colon.
    EXPECT_EXIT(
        {
            SetConsoleOutputStream(stderr);
            VANTU_ASSERT(evaluations < 0);
        },
        testing::KilledBySignal(SIGABRT), "Assertion failed: 'evaluations < 0'\n \n");
#else
    // Neither condition would hold if it were evaluated; the count staying at 0 shows that they
    // never run.
    VANTU_ASSERT(++evaluations == 5);
    VANTU_ASSERT_MSG(++evaluations == 5, "not evaluated either");
    EXPECT_EQ(evaluations, 0);
#endif
}
}  // namespace
