/*
 * Gives log entries their managed stack trace, either from an exception already being logged or by
 * calling into managed code on the current thread. ScriptingLogPreprocessHook first checks a
 * thread-local pointer, which ScopedExceptionTraceForLog sets for its lifetime, and copies the
 * traces found there. Without one it tries a single managed call that yields both the full and the
 * stripped trace, and falls back to a plain extraction followed by PostprocessStackTrace.
 * ExtractScriptingExceptionInfo builds the exception record and uses the same postprocessing.
 */
#include "Runtime/Mono/LogPreprocessHook.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/ScriptManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Threads/ThreadUtility.h"

namespace
{
// No project folder is known at run time: a marker that no real path holds
// keeps the managed side from cutting anything from file names.
const char kProjectFolderPlaceholder[] = "<project folder none>";
// sizeof also counts the terminating zero, hence the - 1.
static_assert(sizeof(kProjectFolderPlaceholder) - 1 == 21, "the placeholder is 21 characters");

// Marks the first attempt, not a success: a missing setter also counts as done.
bool s_ProjectFolderSet = false;

// Borrowed from the active scope on this thread, never owned; null means no exception is being
// logged here.
constinit thread_local const ScriptingExceptionInfo* t_ExceptionTrace = nullptr;

const CommonScriptingClasses* GetCommon()
{
    ScriptManager* manager = GetScriptManagerPtr();
    return manager != nullptr ? &manager->GetCommonClasses() : nullptr;
}

// The managed side learns the project folder before the first trace it
// cuts.
void EnsureProjectFolder(const CommonScriptingClasses& common)
{
    if (!s_ProjectFolderSet)
    {
        // Set before the call: if the managed setter logs, the hook can come back here and must
        // not start the call again.
        s_ProjectFolderSet = true;
        if (!common.setProjectFolder.IsNull())
        {
            ScriptingInvocation invocation(common.setProjectFolder);
            invocation.arguments.AddString(kProjectFolderPlaceholder);
            invocation.InvokeNoOut();
        }
    }
}

// A message that takes no file and line of its own: the trace and its
// stripped form come from one managed call. False when that call is missing.
bool ExtractLogStackTrace(const CommonScriptingClasses& common, std::string& strippedStackTrace,
                          std::string& stackTrace)
{
    // Both strings are still untouched on this exit, so the caller can go on to its slower path.
    if (common.extractStackTraceForLog.IsNull() || !IsScriptingRuntimeStarted())
        return false;
    EnsureProjectFolder(common);
    ScriptingString* stripped = nullptr;
    // The managed method returns the full trace and writes the stripped one through this address.
    void* arguments[1] = {&stripped};
    ScriptingException* exception = nullptr;
    ScriptingObject* result =
        ScriptingMethodInvokeDirect(common.extractStackTraceForLog, nullptr, arguments, &exception);
    if (exception != nullptr)
    {
        PrintConsole("Could not extract the run-time stack trace from the log message.\n");
        // Still true, because the call did exist: false would make the hook try a second managed
        // extraction after this one threw.
        return true;
    }
    stackTrace = ScriptingStringToUTF8(result);
    if (!stackTrace.empty() && stripped != nullptr)
        strippedStackTrace = ScriptingStringToUTF8(stripped);
    return true;
}
}  // namespace

// Keeps the outer pointer so that scopes can nest; the info must outlive the scope, as only its
// address is stored.
ScopedExceptionTraceForLog::ScopedExceptionTraceForLog(const ScriptingExceptionInfo& info)
    : m_Previous(t_ExceptionTrace)
{
    t_ExceptionTrace = &info;
}

ScopedExceptionTraceForLog::~ScopedExceptionTraceForLog()
{
    t_ExceptionTrace = m_Previous;
}

// On every early exit and on a managed exception, out keeps the value the caller gave it.
void PostprocessStackTrace(const char* text, std::string& out)
{
    const CommonScriptingClasses* common = GetCommon();
    if (common == nullptr || !IsScriptingRuntimeStarted())
        return;
    EnsureProjectFolder(*common);
    if (common->postprocessStacktrace.IsNull())
        return;

    ScriptingInvocation invocation(common->postprocessStacktrace);
    // The failure is reported by the console line below; logging it would start another entry
    // while this trace is still being prepared.
    invocation.logException = false;
    invocation.arguments.AddString(text);
    invocation.arguments.AddBoolean(true);
    ScriptingException* exception = nullptr;
    ScriptingObject* result = invocation.Invoke(&exception);
    if (exception != nullptr)
    {
        PrintConsole("Failed to postprocess stacktrace\n");
        return;
    }
    out = ScriptingStringToUTF8(result);
}

void ExtractScriptingExceptionInfo(ScriptingException* exception, ScriptingExceptionInfo& info)
{
    std::string message;
    std::string stackTrace;
    std::string processed;
    const CommonScriptingClasses* common = GetCommon();
    if (common != nullptr && !common->extractStringFromExceptionInternal.IsNull())
    {
        ScriptingString* managedMessage = nullptr;
        ScriptingString* managedTrace = nullptr;
        // The exception goes in as the object reference itself, the two strings as addresses for
        // the managed side to fill.
        void* arguments[3] = {exception, &managedMessage, &managedTrace};
        ScriptingException* second = nullptr;
        ScriptingMethodInvokeDirect(common->extractStringFromExceptionInternal, nullptr, arguments, &second);
        if (second != nullptr)
        {
            ErrorStringAtLine("Couldn't extract exception string from exception (another exception of class '" +
                                  std::string(ScriptingClassGetName(ScriptingObjectGetClass(second))) +
                                  "' was thrown while processing the stack trace)",
                              393);
            // Leaves info exactly as the caller passed it; the fields are assigned only at the
            // end.
            return;
        }
        if (managedMessage != nullptr)
            message = ScriptingStringToUTF8(managedMessage);
        if (managedTrace != nullptr)
        {
            stackTrace = ScriptingStringToUTF8(managedTrace);
            PostprocessStackTrace(stackTrace.c_str(), processed);
        }
    }
    // Without the managed extractor the three texts are empty, but the remaining fields still get
    // their fixed values.
    info.message = message;
    info.processedStackTrace = processed;
    info.stackTrace = stackTrace;
    info.errorNum = 0;
    info.file = "<No file information available on this runtime>";
    info.line = -1;
}

void ScriptingLogPreprocessHook(const std::string&, std::string& strippedStackTrace, std::string& stackTrace, int,
                                std::string& file, int* line, int mode, int)
{
    // Comes before the thread and mode checks, since copying ready-made strings needs no managed
    // call.
    if (const ScriptingExceptionInfo* exceptionTrace = t_ExceptionTrace)
    {
        strippedStackTrace = exceptionTrace->processedStackTrace;
        stackTrace = exceptionTrace->stackTrace;
        return;
    }
    if (!IsMainThread() || GetCurrentScriptingThread() == nullptr || (mode & kDontExtractStacktrace) != 0)
        return;

    // The script manager found the method when it loaded the engine's
    // assembly; a log call does not look it up by name again.
    const CommonScriptingClasses* common = GetCommon();
    if ((mode & kMayIgnoreLineNumber) != 0 && common != nullptr &&
        ExtractLogStackTrace(*common, strippedStackTrace, stackTrace))
        return;
    ScriptingMethod extract;
    if (common != nullptr)
        extract = common->extractStackTrace;
    // Only when the common classes offer no such method is it looked up by name, and then on each
    // log call that gets this far.
    if (extract.IsNull())
        if (ScriptingClass* utility = GetScriptingClass("VantuEngine.dll", "VantuEngine", "StackTraceUtility"))
            extract = ScriptingClassFindMethod(utility, "ExtractStackTrace", 0, 0);
    if (extract.IsNull())
        return;

    ScriptingException* exception = nullptr;
    ScriptingObject* result = ScriptingMethodInvokeDirect(extract, nullptr, nullptr, &exception);
    if (exception != nullptr)
    {
        PrintConsole("Could not extract the run-time stack trace from the log message.\n");
        return;
    }
    stackTrace = ScriptingStringToUTF8(result);
    if (stackTrace.empty())
        return;
    if ((mode & kMayIgnoreLineNumber) == 0)
        stackTrace = Format("%s\n[%s line %d]", stackTrace.c_str(), file.c_str(), *line);
    PostprocessStackTrace(stackTrace.c_str(), strippedStackTrace);
}
