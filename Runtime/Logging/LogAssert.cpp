/*
 * Carries log messages to the installed sinks. LogMessage takes a per-thread guard and lets the
 * preprocess hook supply stack traces and adjust the file and line. DispatchLogMessage then serves
 * the short callback, the handler list, the console and the entry callback, in that order. Console
 * text goes to the console hook first, which may keep it, and otherwise to a stream flushed after
 * each write. Hooks and callbacks are read atomically, but the handler list is made of plain
 * pointers, so it must not change while another thread logs.
 */
#include "Runtime/Logging/LogAssert.h"

#include <cstdlib>
#include <new>

#include "Runtime/Memory/MemoryLog.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Startup/InitCleanupRegistry.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"
#include "Runtime/Threads/AtomicOps.h"
#include "Runtime/Threads/ThreadUtility.h"

namespace
{
// Hooks and callbacks are installed on the main thread during start-up and
// read from any thread; atomics keep those reads well defined at no cost.
ConsoleHook s_ConsoleHook = nullptr;
// Null means no stream has been chosen. GetConsoleOutput then falls back to stdout and stores it.
FILE* s_ConsoleOutput = nullptr;
LogPreprocessHook s_PreprocessHook = nullptr;
LogEntryCallback s_EntryCallback = nullptr;
LogShortCallback s_ShortCallback = nullptr;
bool s_ShortCallbackOnAnyThread = false;

// The nodes belong to the list: AddLogHandler allocates them and ClearLogHandlers frees them.
struct LogHandlerNode
{
    LogHandler handler;
    LogHandlerNode* next;
};
LogHandlerNode* s_LogHandlers = nullptr;

// Set while this thread is inside LogMessage. Anything logged from there (a
// hook, a callback, an out-of-memory report of logging's own strings) is
// dropped instead of recursing.
thread_local bool t_InsideLogging = false;

// Only the outermost guard on a thread acquires, and only that one clears the flag. If a nested
// guard cleared it too, the rest of the outer message would be open to recursion.
class ReentrancyGuard
{
public:
    // The member is initialized before the body runs, so it records the flag as it was before this
    // guard set it.
    ReentrancyGuard() : m_Acquired(!t_InsideLogging) { t_InsideLogging = true; }
    ~ReentrancyGuard()
    {
        if (m_Acquired)
            t_InsideLogging = false;
    }
    bool Acquired() const { return m_Acquired; }

private:
    bool m_Acquired;
};

FILE* GetConsoleOutput()
{
    FILE* stream = AtomicLoad<kAtomicAcquire>(&s_ConsoleOutput);
    if (stream == nullptr)
    {
        stream = stdout;
        if (stream != nullptr)
            AtomicStore<kAtomicRelease>(&s_ConsoleOutput, stream);
    }
    return stream;
}

// The format attribute in this trailing position is accepted on a declaration but not on a
// definition, hence the separate prototype.
void WriteToConsoleAtLevel(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void WriteToConsoleAtLevel(int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    WriteToConsole(level, format, args);
    va_end(args);
}

// The console receives the full stack trace, the two callbacks the stripped one, and the handlers
// just the message with any error number.
void DispatchLogMessage(const std::string& message, const std::string& strippedStackTrace,
                        const std::string& stackTrace, int errorNum, const char* file, int line, int mode,
                        int instanceID, int identifier, void* extra)
{
    LogType type = LogTypeFromMode(mode);

    LogShortCallback shortCallback = AtomicLoad<kAtomicAcquire>(&s_ShortCallback);
    // Unless it was registered for any thread, the callback is skipped for messages from other
    // threads; they are not queued for it. The flag can be read relaxed because the acquire load
    // of the callback comes first.
    if (shortCallback != nullptr && (AtomicLoad<kAtomicRelaxed>(&s_ShortCallbackOnAnyThread) || IsMainThread()))
        shortCallback(message, strippedStackTrace, type);

    std::string consoleText;
    consoleText.reserve(message.size() + 1 + stackTrace.size());
    consoleText += message;
    consoleText += '\n';
    consoleText += stackTrace;

    // The message is passed as an argument and never as the format, so a text such as "50% done"
    // prints unchanged.
    if (errorNum != 0)
        CallLogHandlers(type, "%s (Error: %d)\n\n", message.c_str(), errorNum);
    else
        CallLogHandlers(type, "%s\n\n", message.c_str());

    int level = ConsoleLevelFromMode(mode);
    if (errorNum != 0)
        WriteToConsoleAtLevel(level, "%s \n(Error: %i Filename: %s Line: %i)\n\n", consoleText.c_str(), errorNum, file,
                              line);
    else
        WriteToConsoleAtLevel(level, "%s \n(Filename: %s Line: %i)\n\n", consoleText.c_str(), file, line);

    LogEntryCallback entryCallback = AtomicLoad<kAtomicAcquire>(&s_EntryCallback);
    if (entryCallback != nullptr)
    {
        std::string entryText;
        entryText.reserve(message.size() + 1 + strippedStackTrace.size());
        entryText += message;
        entryText += '\n';
        entryText += strippedStackTrace;
        entryCallback(entryText, errorNum, file, line, mode, instanceID, identifier, extra);
    }
}
}  // namespace

// The tests run from most to least severe, and the first match wins. kLogModeErrorAtLogLevel,
// 0x804, holds kScriptCompileError and kLog and therefore counts as an error.
LogType LogTypeFromMode(int mode)
{
    if (mode & kScriptingException)
        return LogType_Exception;
    if (mode & (kError | kFatal | kAssetImportError | kScriptingError | kScriptCompileError | kStickyError |
                kGraphicsCompileError))
        return LogType_Error;
    if (mode & kAssert)
        return LogType_Assert;
    if (mode & (kAssetImportWarning | kScriptingWarning | kScriptCompileWarning))
        return LogType_Warning;
    return LogType_Log;
}

// Here the log bits are tested first, the reverse of LogTypeFromMode, so 0x804 is an error by type
// yet gets level 3. Whatever matches no test, plain errors and exceptions among them, gets 0.
int ConsoleLevelFromMode(int mode)
{
    if (mode & (kLog | kScriptingLog))
        return 3;
    if (mode & (kAssetImportWarning | kScriptingWarning))
        return 2;
    if (mode & kAssert)
        return 1;
    return 0;
}

void LogMessage(const std::string& message, int errorNum, const char* file, int line, int mode, int instanceID,
                int identifier, void* extra)
{
    // The guard covers the preprocess hook as well: a hook that logs, or whose
    // strings fail to allocate during an out-of-memory report, must not re-enter.
    ReentrancyGuard guard;
    // A nested message is dropped without a trace, and the flag stays set for the outer call.
    if (!guard.Acquired())
        return;

    // A null name would be undefined behaviour in the std::string built from it below.
    if (file == nullptr)
        file = "";

    // Logging never fails visibly: a message whose texts cannot be allocated
    // is lost, and the caller carries on.
    try
    {
        // Only bad_alloc is swallowed. Any other exception from a hook or callback reaches the
        // caller, and the guard's destructor still clears the flag on the way.
        LogPreprocessHook hook = AtomicLoad<kAtomicAcquire>(&s_PreprocessHook);
        if (hook == nullptr)
        {
            DispatchLogMessage(message, std::string(), std::string(), errorNum, file, line, mode, instanceID,
                               identifier, extra);
            return;
        }

        std::string messageCopy(message);
        std::string strippedStackTrace;
        std::string stackTrace;
        // The hook may rewrite this copy of the name, and the line through its pointer. The
        // message is dispatched as the caller passed it.
        std::string fileText(file);
        hook(messageCopy, strippedStackTrace, stackTrace, errorNum, fileText, &line, mode, instanceID);
        // The file pointer refers to a local string, so a callback that needs the name after it
        // returns has to copy it.
        DispatchLogMessage(message, strippedStackTrace, stackTrace, errorNum, fileText.c_str(), line, mode, instanceID,
                           identifier, extra);
    }
    catch (const std::bad_alloc&)
    {
    }
}

// An empty text is treated like none. The abort does not depend on the message getting out: an
// assertion failing inside a log callback has its text dropped by the guard, and the process still
// stops.
void ReportAssertionFailure(const char* condition, const char* text, const char* file, int line)
{
    if (text != nullptr && text[0] != 0)
        LogMessage(Format("Assertion failed: '%s': %s", condition, text), 0, file, line, kAssert, 0);
    else
        LogMessage(Format("Assertion failed: '%s'", condition), 0, file, line, kAssert, 0);
    // Stopping here, at the fault, is what sanitizer and fuzzing runs report.
    abort();
}

// A hook that returns 0 has taken the text, and nothing goes to the stream. The level matters only
// to the hook.
void WriteToConsole(int level, const char* format, va_list args)
{
    ConsoleHook hook = AtomicLoad<kAtomicAcquire>(&s_ConsoleHook);
    if (hook != nullptr)
    {
        va_list hookArgs;
        // The hook consumes the list it is given, so it gets a copy, and args stays usable for
        // vfprintf below.
        va_copy(hookArgs, args);
        int passOn = hook(level, format, hookArgs);
        va_end(hookArgs);
        if (passOn == 0)
            return;
    }

    FILE* stream = GetConsoleOutput();
    if (stream == nullptr)
        return;
    vfprintf(stream, format, args);
    // Flushing each time gets the text out even when the process aborts next, as
    // ReportAssertionFailure does.
    fflush(stream);
}

// Goes straight to the console: no guard, handlers or callbacks are involved.
void PrintConsole(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    WriteToConsole(5, format, args);
    va_end(args);
}

// Runs of line breaks count as one, so blank lines vanish and "\r\n" does not add an empty line.
// With a width of 3, "ab\n\ncdefg" prints as "ab", "cde" and "fg". The width counts bytes.
void PrintLongText(const std::string& text, int width)
{
    // Any width that cannot make progress takes the default, as -1 does.
    const size_t pieceWidth = width > 0 ? (size_t)width : 1023;
    const size_t length = text.size();
    auto isLineBreak = [](char c) { return c == '\n' || c == '\r'; };

    size_t position = 0;
    while (position < length && isLineBreak(text[position]))
        ++position;

    std::string piece;
    while (position < length)
    {
        size_t lineEnd = position;
        while (lineEnd < length && !isLineBreak(text[lineEnd]))
            ++lineEnd;

        for (size_t start = position; start < lineEnd; start += pieceWidth)
        {
            size_t count = lineEnd - start < pieceWidth ? lineEnd - start : pieceWidth;
            piece.assign(text, start, count);
            PrintConsole("%s\n", piece.c_str());
        }

        position = lineEnd;
        while (position < length && isLineBreak(text[position]))
            ++position;
    }
}

void PrintConsoleLines(const char* text, int width)
{
    // The check must come first, because building the std::string argument from null is undefined.
    if (text != nullptr)
        PrintLongText(text, width);
}

std::string VFormat(const char* format, va_list args)
{
    char buffer[512];
    va_list measureArgs;
    va_copy(measureArgs, args);
    // The first attempt also measures, on a copy, so that args is still unread if a second pass is
    // needed. The return value is the full length without the terminator.
    int length = vsnprintf(buffer, sizeof(buffer), format, measureArgs);
    va_end(measureArgs);
    // A negative length reports a formatting error, which becomes an empty string.
    if (length < 0)
        return std::string();
    // A length of 511 still fits the buffer with its terminator; 512 does not and takes the second
    // pass.
    if ((size_t)length < sizeof(buffer))
        return std::string(buffer, (size_t)length);

    std::string result((size_t)length, '\0');
    // The extra byte lets vsnprintf put its terminator on the string's own, at index length.
    vsnprintf(result.data(), (size_t)length + 1, format, args);
    return result;
}

std::string Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string result = VFormat(format, args);
    va_end(args);
    return result;
}

void SetConsoleHook(ConsoleHook hook)
{
    AtomicStore<kAtomicRelease>(&s_ConsoleHook, hook);
}

// Passing null brings back stdout at the next write. The stream is not closed here, so it stays
// the caller's.
void SetConsoleOutputStream(FILE* stream)
{
    AtomicStore<kAtomicRelease>(&s_ConsoleOutput, stream);
}

void SetLogPreprocessHook(LogPreprocessHook hook)
{
    AtomicStore<kAtomicRelease>(&s_PreprocessHook, hook);
}

LogPreprocessHook GetLogPreprocessHook()
{
    return AtomicLoad<kAtomicAcquire>(&s_PreprocessHook);
}

// Appending at the tail makes handlers run in the order they were added. A handler added twice is
// called twice.
void AddLogHandler(LogHandler handler)
{
    LogHandlerNode* node = VANTU_NEW(LogHandlerNode, kMemUtility);
    node->handler = handler;
    node->next = nullptr;

    LogHandlerNode** tail = &s_LogHandlers;
    while (*tail != nullptr)
        tail = &(*tail)->next;
    *tail = node;
}

void CallLogHandlers(LogType type, const char* format, ...)
{
    for (LogHandlerNode* node = s_LogHandlers; node != nullptr; node = node->next)
    {
        va_list args;
        // Each handler uses up its argument list, so the list is started again for every node.
        va_start(args, format);
        node->handler(type, format, args);
        va_end(args);
    }
}

void ClearLogHandlers()
{
    LogHandlerNode* node = s_LogHandlers;
    s_LogHandlers = nullptr;
    while (node != nullptr)
    {
        // The link is read before the node that holds it is deleted.
        LogHandlerNode* next = node->next;
        VANTU_DELETE(node, kMemUtility);
        node = next;
    }
}

void SetLogEntryCallback(LogEntryCallback callback)
{
    AtomicStore<kAtomicRelease>(&s_EntryCallback, callback);
}

void SetLogShortCallback(LogShortCallback callback, bool onAnyThread)
{
    // The flag is stored before the callback's release store, so a thread that sees the new
    // callback also sees its flag.
    AtomicStore<kAtomicRelaxed>(&s_ShortCallbackOnAnyThread, onAnyThread);
    AtomicStore<kAtomicRelease>(&s_ShortCallback, callback);
}

namespace
{
// The allocators sit below this area and report through this interface.
class MemoryLogThroughConsole final : public IMemoryLog
{
public:
    // The text is passed through "%s", so percent signs in an allocator's report are not read as
    // conversions.
    void Print(const char* text) override { ::PrintConsole("%s", text); }
    void Error(const char* text, int line) override { ErrorStringAtLine(text, line); }
    // Mode 0x8011 includes kError and kFatal, so the report has the error type and console level
    // 0.
    void OutOfMemory(const char* text, int line) override { LogMessage(text, 0, "", line, kLogModeOutOfMemory, 0); }
};

// The interface registry is given this object's address, so the object has static lifetime.
MemoryLogThroughConsole s_MemoryLog;

void RegisterMemoryLog()
{
    SetModuleInterface<IMemoryLog>(&s_MemoryLog);
}

// Clearing the interface ends the allocators' access to the console when the runtime shuts down.
void UnregisterMemoryLog()
{
    SetModuleInterface<IMemoryLog>(nullptr);
}

// First of all init callbacks and last of all cleanups, so the allocators
// report through the console for as long as the runtime runs.
RegisterRuntimeInitializeAndCleanup s_MemoryLogRegistration(RegisterMemoryLog, UnregisterMemoryLog, -1000);
}  // namespace
