#pragma once

#include <string>

#include "Runtime/Mono/ScriptingTypes.h"

// A managed exception as the log shows it.
struct ScriptingExceptionInfo
{
    std::string message;
    std::string processedStackTrace;
    std::string stackTrace;
    int errorNum = 0;
    std::string file;
    int line = -1;
};

// Asks the engine assembly's StackTraceUtility for the exception's message and
// stack trace. When that call throws too, logs an error naming the second
// exception's class and leaves the info untouched.
void ExtractScriptingExceptionInfo(ScriptingException* exception, ScriptingExceptionInfo& info);
// The stack trace as the log shows it; out is unchanged when it cannot be made.
void PostprocessStackTrace(const char* text, std::string& out);

// While it lives, the log's preprocess hook on this thread attaches the
// exception's traces to the entry instead of the current managed stack.
class ScopedExceptionTraceForLog
{
public:
    explicit ScopedExceptionTraceForLog(const ScriptingExceptionInfo& info);
    ~ScopedExceptionTraceForLog();
    ScopedExceptionTraceForLog(const ScopedExceptionTraceForLog&) = delete;
    ScopedExceptionTraceForLog& operator=(const ScopedExceptionTraceForLog&) = delete;

private:
    const ScriptingExceptionInfo* m_Previous;
};
