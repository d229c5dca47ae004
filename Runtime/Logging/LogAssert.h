#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

// Mode bits of LogMessage. The message type and the console level are derived
// from them; the values are the engine's own and callers rely on them.
enum LogMessageFlags
{
    kError = 1 << 0,
    kAssert = 1 << 1,
    kLog = 1 << 2,
    kFatal = 1 << 4,
    kAssetImportError = 1 << 6,
    kAssetImportWarning = 1 << 7,
    kScriptingError = 1 << 8,
    kScriptingWarning = 1 << 9,
    kScriptingLog = 1 << 10,
    kScriptCompileError = 1 << 11,
    kScriptCompileWarning = 1 << 12,
    kStickyError = 1 << 13,
    kMayIgnoreLineNumber = 1 << 14,
    kReportBug = 1 << 15,
    kDisplayPreviousErrorInStatusBar = 1 << 16,
    kScriptingException = 1 << 17,
    kDontExtractStacktrace = 1 << 18,
    kGraphicsCompileError = 1 << 20,
};

// Well-known mode words.
enum
{
    kLogModeError = kError,               // 1
    kLogModeWarning = kScriptingWarning,  // 0x200
    kLogModeLog = kLog,                   // 4
    kLogModeErrorAtLogLevel = 0x804,      // an error written by the level-3 writer
    kLogModeOutOfMemory = 0x8011,
};

// Message types handed to log handlers and callbacks.
enum LogType
{
    LogType_Error = 0,
    LogType_Assert = 1,
    LogType_Warning = 2,
    LogType_Log = 3,
    LogType_Exception = 4,
};

LogType LogTypeFromMode(int mode);
int ConsoleLevelFromMode(int mode);

// The one reporting function of the engine.
void LogMessage(const std::string& message, int errorNum, const char* file, int line, int mode, int instanceID,
                int identifier = 0, void* extra = nullptr);
void LogMessageOnce(const std::string& message, int mode, int instanceID);
void ClearLogOnceRegistry();

// printf text to the console at level 5.
void PrintConsole(const char* format, ...) __attribute__((format(printf, 1, 2)));
void WriteToConsole(int level, const char* format, va_list args);
void PrintLongText(const std::string& text, int width);
// The same for a C string: each line of the text through PrintConsole, a
// line longer than width (-1: 1023) in pieces.
void PrintConsoleLines(const char* text, int width);

// printf-style formatting into a std::string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string VFormat(const char* format, va_list args);

typedef int (*ConsoleHook)(int level, const char* format, va_list args);
void SetConsoleHook(ConsoleHook hook);
// The output stream the console writes to when no hook takes the text; standard
// output unless replaced (tests replace it to read what was written).
void SetConsoleOutputStream(FILE* stream);

typedef void (*LogPreprocessHook)(const std::string& message, std::string& strippedStackTrace, std::string& stackTrace,
                                  int errorNum, std::string& file, int* line, int mode, int instanceID);
void SetLogPreprocessHook(LogPreprocessHook hook);
LogPreprocessHook GetLogPreprocessHook();

typedef void (*LogHandler)(LogType type, const char* format, va_list args);
void AddLogHandler(LogHandler handler);
void CallLogHandlers(LogType type, const char* format, ...);
void ClearLogHandlers();

typedef void (*LogEntryCallback)(const std::string& entry, int errorNum, const char* file, int line, int mode,
                                 int instanceID, int identifier, void* extra);
void SetLogEntryCallback(LogEntryCallback callback);
typedef void (*LogShortCallback)(const std::string& message, const std::string& strippedStackTrace, LogType type);
void SetLogShortCallback(LogShortCallback callback, bool onAnyThread);

// Shortcuts for the common modes, logged with the call site's file and line.
#define ErrorString(message) LogMessage(message, 0, __FILE__, __LINE__, kLogModeError, 0)
#define WarningString(message) LogMessage(message, 0, __FILE__, __LINE__, kLogModeWarning, 0)
#define LogString(message) LogMessage(message, 0, __FILE__, __LINE__, kLogModeLog, 0)

// The same for a message about one object: the log links the entry to the
// object with that instance id.
#define ErrorStringObject(message, instanceID) LogMessage(message, 0, __FILE__, __LINE__, kLogModeError, instanceID)
#define LogStringObject(message, instanceID) LogMessage(message, 0, __FILE__, __LINE__, kLogModeLog, instanceID)

// Any other mode word (the out-of-memory report, an error that also asks for
// a bug report ...), from the call site.
#define LogStringWithMode(message, mode) LogMessage(message, 0, __FILE__, __LINE__, mode, 0)

// A message known by a fixed line number rather than by where it is logged:
// it carries no file name, and the number stays whatever happens to the code
// around the call.
#define ErrorStringAtLine(message, line) LogMessage(message, 0, "", line, kLogModeError, 0)

// Guard and report: when the condition holds, logs the message as an error
// from the call site and returns the value (or just returns, in the _VOID
// form). The message is only built when the condition holds. For checks of
// outside input and of the caller's arguments; the engine's own invariants
// use VANTU_ASSERT.
#define VANTU_FAIL_IF(condition, returnValue, message) \
    do                                                 \
    {                                                  \
        if (condition)                                 \
        {                                              \
            ErrorString(message);                      \
            return returnValue;                        \
        }                                              \
    } while (0)
#define VANTU_FAIL_IF_VOID(condition, message) \
    do                                         \
    {                                          \
        if (condition)                         \
        {                                      \
            ErrorString(message);              \
            return;                            \
        }                                      \
    } while (0)

// Invariants of the engine's own state, checked in debug builds and in the
// sanitizer and fuzzing builds, where a failure should stop the run at the
// fault. Release builds (NDEBUG) compile the check out: the condition is not
// evaluated, only type-checked, so it must have no effect the code relies on.
#if !defined(NDEBUG) || defined(VANTU_ASAN) || defined(VANTU_TSAN) || defined(VANTU_FUZZ)
#define VANTU_ASSERTIONS_ENABLED 1
#else
#define VANTU_ASSERTIONS_ENABLED 0
#endif

// Logs "Assertion failed: '<condition>'", followed by ": <text>" when a text
// is given, with mode kAssert and the file and line, then aborts.
[[noreturn]] void ReportAssertionFailure(const char* condition, const char* text, const char* file, int line);

#if VANTU_ASSERTIONS_ENABLED
#define VANTU_ASSERT_MSG(condition, text)                                 \
    do                                                                    \
    {                                                                     \
        if (!(condition))                                                 \
            ReportAssertionFailure(#condition, text, __FILE__, __LINE__); \
    } while (0)
#else
#define VANTU_ASSERT_MSG(condition, text) \
    do                                    \
    {                                     \
        (void)sizeof(!(condition));       \
        (void)sizeof(text);               \
    } while (0)
#endif
#define VANTU_ASSERT(condition) VANTU_ASSERT_MSG(condition, nullptr)
