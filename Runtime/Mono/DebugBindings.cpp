// The internal calls behind the scripting API's log: script messages at
// their three levels and logged exceptions.

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingInvocation.h"

namespace
{
// The origin every script message carries; the log's hook puts the script's
// own file and line in its place when the managed stack names them.
const char kScriptLogSource[] = "Runtime/Mono/DebugBindings.cpp";
const int kScriptLogLine = 56;

int ScriptLogMode(int level)
{
    if (level == 0)
        return kScriptingLog | kMayIgnoreLineNumber;
    if (level == 1)
        return kScriptingWarning | kMayIgnoreLineNumber;
    return kScriptingError | kMayIgnoreLineNumber;
}
}  // namespace

static void Debug_Internal_Log(int32_t level, ScriptingStringRef message, ScriptingObject* context)
{
    LogMessage(message.ToUTF8(), 0, kScriptLogSource, kScriptLogLine, ScriptLogMode(level),
               GetInstanceIDFromScriptingWrapper(context));
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Debug::Internal_Log", Debug_Internal_Log)

static void Debug_Internal_LogException(ScriptingException* exception, ScriptingObject* context)
{
    LogScriptingException(exception, GetInstanceIDFromScriptingWrapper(context), "");
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Debug::Internal_LogException", Debug_Internal_LogException)
