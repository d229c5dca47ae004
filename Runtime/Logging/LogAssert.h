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

// Shortcuts for the common modes. The line is the call site's.
#define ErrorString(message) LogMessage(message, 0, "", __LINE__, kLogModeError, 0)
#define WarningString(message) LogMessage(message, 0, "", __LINE__, kLogModeWarning, 0)
#define LogString(message) LogMessage(message, 0, "", __LINE__, kLogModeLog, 0)
