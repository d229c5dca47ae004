#include "Runtime/Mono/LogPreprocessHook.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/ThreadUtility.h"

namespace
{
// Asks the scripting runtime for the managed stack trace of the calling code.
// Without a runtime there is no trace to make.
bool ExtractScriptStackTrace(std::string& trace)
{
    trace.clear();
    return false;
}
}  // namespace

bool IsScriptingRuntimeRunning()
{
    return false;
}

void ScriptingLogPreprocessHook(const std::string&, std::string& strippedStackTrace, std::string& stackTrace, int,
                                std::string& file, int* line, int mode, int)
{
    if (!IsMainThread() || !IsScriptingRuntimeRunning() || (mode & kDontExtractStacktrace) != 0)
        return;

    std::string trace;
    if (!ExtractScriptStackTrace(trace))
    {
        PrintConsole("Could not extract the run-time stack trace from the log message.\n");
        strippedStackTrace.clear();
        stackTrace.clear();
        return;
    }
    if (trace.empty())
        return;

    if ((mode & kMayIgnoreLineNumber) == 0)
        stackTrace = Format("%s\n[%s line %d]", trace.c_str(), file.c_str(), *line);
    else
        stackTrace = trace;
    // The runtime shortens the trace for the entry text once it can post-process traces.
    strippedStackTrace = stackTrace;
}
