/*
 * Prepares calls into managed code, makes them and logs what they throw. Adds fill the argument
 * block slot by slot, and each form of invoke passes through InvokeWith, which hands the pointers
 * to the runtime and turns a managed exception into a null result plus a record of it. Unless
 * switched off, that exception is logged, with its own stack traces, against the engine object's
 * instance id. The target, the arguments and the context id must therefore be set before the
 * invoke.
 */
#include "Runtime/Mono/ScriptingInvocation.h"

#include <cstring>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"

// The argument block.

ScriptingArguments::ScriptingArguments(const ScriptingArguments& other)
{
    *this = other;
}

// Needed because the factory functions return invocations by value. With int 7 in slot 0 and an
// object in slot 1, the copied pointer in slot 0 still aims at the source's cell and is redirected
// to this block's own cell; slot 1 keeps the same object pointer.
ScriptingArguments& ScriptingArguments::operator=(const ScriptingArguments& other)
{
    std::memcpy(values, other.values, sizeof(values));
    std::memcpy(arguments, other.arguments, sizeof(arguments));
    std::memcpy(kinds, other.kinds, sizeof(kinds));
    count = other.count;
    // By-value arguments point at their own cells, never at the source's.
    for (int i = 0; i < count; ++i)
    {
        if (kinds[i] == kScriptingArgumentBoolean || kinds[i] == kScriptingArgumentInt ||
            kinds[i] == kScriptingArgumentFloat)
            arguments[i] = &values[i];
    }
    return *this;
}

void ScriptingArguments::Clear()
{
    std::memset(values, 0, sizeof(values));
    std::memset(arguments, 0, sizeof(arguments));
    std::memset(kinds, 0, sizeof(kinds));
    count = 0;
}

// Every add calls this before writing. With a count of 9 the last slot is free; at 10 it refuses,
// and the add returns with the block unchanged.
bool ScriptingArguments::Reserve()
{
    VANTU_FAIL_IF(count >= kMaxArguments, false,
                  "A script call takes at most 10 arguments; the eleventh is not added.");
    return true;
}

void ScriptingArguments::AddBoolean(bool value)
{
    if (!Reserve())
        return;
    values[count].intValue = value ? 1 : 0;
    arguments[count] = &values[count];
    // The count goes up last, after value, pointer and kind have been written to the same slot.
    kinds[count++] = kScriptingArgumentBoolean;
}

void ScriptingArguments::AddInt(int32_t value)
{
    if (!Reserve())
        return;
    values[count].intValue = value;
    arguments[count] = &values[count];
    kinds[count++] = kScriptingArgumentInt;
}

void ScriptingArguments::AddFloat(float value)
{
    if (!Reserve())
        return;
    values[count].floatValue = value;
    arguments[count] = &values[count];
    kinds[count++] = kScriptingArgumentFloat;
}

void ScriptingArguments::AddString(const char* utf8)
{
    if (!Reserve())
        return;
    arguments[count] = ScriptingStringNew(utf8);
    kinds[count++] = kScriptingArgumentString;
}

void ScriptingArguments::AddObject(ScriptingObject* object)
{
    if (!Reserve())
        return;
    arguments[count] = object;
    kinds[count++] = kScriptingArgumentObject;
}

// Keeps the caller's pointer and copies nothing, so the data must live until the call returns. A
// copied block shares it.
void ScriptingArguments::AddStruct(void* data)
{
    if (!Reserve())
        return;
    arguments[count] = data;
    kinds[count++] = kScriptingArgumentStruct;
}

void ScriptingArguments::AddArray(ScriptingArray* array)
{
    if (!Reserve())
        return;
    arguments[count] = array;
    kinds[count++] = kScriptingArgumentArray;
}

// Only ever lowers the count: three arguments for a method taking one leave one, while a method
// taking five leaves all three. CountMatches still fails in the second case.
void ScriptingArguments::AdjustArgumentCount(ScriptingMethod method)
{
    if (method.IsNull())
        return;
    int parameters = ScriptingMethodGetArgumentCount(method.method);
    if (parameters < count)
        count = parameters;
}

bool ScriptingArguments::CountMatches(ScriptingMethod method) const
{
    return !method.IsNull() && ScriptingMethodGetArgumentCount(method.method) == count;
}

// Invocations.

ScriptingInvocationNoArgs::ScriptingInvocationNoArgs()
    : object(nullptr), objectInstanceIDContextForException(0), logException(true), exception(nullptr)
{
}

ScriptingInvocationNoArgs::ScriptingInvocationNoArgs(ScriptingMethod m) : ScriptingInvocationNoArgs()
{
    method = m;
}

// The common path of all invokes. The exception is handed back through exceptionOut and also kept
// in the record. On success the record's field is not written, so it is null only if no earlier
// call on this record threw.
ScriptingObject* ScriptingInvocationNoArgs::InvokeWith(void** argumentPointers, ScriptingException** exceptionOut)
{
    *exceptionOut = nullptr;
    ScriptingObject* result = ScriptingMethodInvokeDirect(method, object, argumentPointers, exceptionOut);
    if (*exceptionOut == nullptr)
        return result;
    exception = *exceptionOut;
    // Switching logging off changes only this step; the exception is still returned and recorded.
    if (logException)
        LogScriptingException(exception, objectInstanceIDContextForException, std::string());
    return nullptr;
}

ScriptingObject* ScriptingInvocationNoArgs::Invoke(ScriptingException** exceptionOut)
{
    return InvokeWith(nullptr, exceptionOut);
}

ScriptingObject* ScriptingInvocationNoArgs::InvokeNoOut()
{
    ScriptingException* thrown = nullptr;
    // Invoke is virtual, so on a ScriptingInvocation this passes its arguments too.
    return Invoke(&thrown);
}

ScriptingObject* ScriptingInvocationNoArgs::InvokeIfArgumentsMatch()
{
    // Also virtual: with arguments, a null method or a different parameter count ends here. A null
    // result may thus mean not called, thrown or a null return.
    if (!ArgumentCountMatches())
        return nullptr;
    return InvokeNoOut();
}

ScriptingInvocation::ScriptingInvocation() {}

ScriptingInvocation::ScriptingInvocation(ScriptingMethod m) : ScriptingInvocationNoArgs(m) {}

ScriptingInvocation ScriptingInvocation::ScriptingInvocationByName(const char* assembly, const char* nameSpace,
                                                                   const char* className, const char* methodName)
{
    ScriptingClass* klass = GetScriptingClass(assembly, nameSpace, className);
    if (klass == nullptr)
        return ScriptingInvocation();
    // The -1 accepts any parameter count, so the arguments are not checked against the method
    // here.
    return ScriptingInvocation(ScriptingClassFindMethod(klass, methodName, -1, 0));
}

ScriptingInvocation ScriptingInvocation::ScriptingInvocationForClassMethod(ScriptingClass* klass,
                                                                           const char* methodName)
{
    if (klass == nullptr)
        return ScriptingInvocation();
    return ScriptingInvocation(ScriptingClassFindMethod(klass, methodName, -1, 0));
}

ScriptingObject* ScriptingInvocation::Invoke(ScriptingException** exceptionOut)
{
    return InvokeWith(arguments.arguments, exceptionOut);
}

ScriptingObject* ScriptingInvocation::InvokeNoOut()
{
    ScriptingException* thrown = nullptr;
    return Invoke(&thrown);
}

bool ScriptingInvocation::InvokeReturnsTrue(ScriptingException** exceptionOut)
{
    ScriptingObject* result = Invoke(exceptionOut);
    // A void method or a null return counts as false, as does a throw.
    if (*exceptionOut != nullptr || result == nullptr)
        return false;
    // Only the first byte of the boxed value is read, so the method must return a bool.
    return *static_cast<const uint8_t*>(ScriptingObjectUnbox(result)) != 0;
}

bool ScriptingInvocation::InvokeReturnsTrue()
{
    ScriptingException* thrown = nullptr;
    return InvokeReturnsTrue(&thrown);
}

// The target stays null, so the method must be static. No context id is set, so an exception is
// logged with instance id 0.
ScriptingObject* ScriptingInvocation::CallMethodWithEngineObject(ScriptingMethod method, Object* engineObject)
{
    ScriptingInvocation invocation(method);
    invocation.arguments.AddObject(ScriptingWrapperFor(engineObject));
    return invocation.InvokeNoOut();
}

namespace
{
// Drops the lines naming the runtime's native-to-managed wrapper, in the
// raw ("  at (wrapper ...") and the processed form alike.
void DropNativeEntryFrames(std::string& trace)
{
    static const char kWrapper[] = "(wrapper native-to-managed)";
    std::string kept;
    kept.reserve(trace.size());
    size_t start = 0;
    while (start < trace.size())
    {
        size_t end = trace.find('\n', start);
        // The line's end includes its newline, so kept lines are copied with their breaks and a
        // last line without one still works.
        size_t next = end == std::string::npos ? trace.size() : end + 1;
        size_t at = trace.find_first_not_of(" \t", start);
        // For "  at (wrapper native-to-managed) X" the position moves from 2 to 5, where the
        // wrapper text matches and the line is dropped. The processed form has no "at " and is
        // compared right after its indentation.
        if (at != std::string::npos && at < next && trace.compare(at, 3, "at ") == 0)
            at += 3;
        // A blank or short line fails the comparison and is kept. The position can reach the end
        // of the text after the step above, which compare still accepts.
        if (at == std::string::npos || at >= next || trace.compare(at, sizeof(kWrapper) - 1, kWrapper) != 0)
            kept.append(trace, start, next - start);
        start = next;
    }
    trace.swap(kept);
}

// The traces object must live across LogMessage, because the hook reads it during that call, and
// info must outlive it.
void LogExceptionInfo(ScriptingExceptionInfo& info, int instanceID, const std::string& prefix)
{
    std::string message = prefix.empty() ? info.message : prefix + info.message;
    // The entry carries the exception's own traces: the log's preprocess hook
    // takes them instead of the trace of the code that is logging.
    ScopedExceptionTraceForLog traces(info);
    LogMessage(message, info.errorNum, info.file.c_str(), info.line, kScriptingException | kScriptingError | kLog,
               instanceID);
}
}  // namespace

void LogScriptingException(ScriptingException* exception, int instanceID, const std::string& prefix)
{
    ScriptingExceptionInfo info;
    // If the extraction fails, info keeps its defaults, and an entry is still logged with the
    // prefix, no message text and line -1.
    ExtractScriptingExceptionInfo(exception, info);
    LogExceptionInfo(info, instanceID, prefix);
}

void LogScriptingExceptionFromNativeEntry(ScriptingException* exception, int instanceID)
{
    ScriptingExceptionInfo info;
    ExtractScriptingExceptionInfo(exception, info);
    // Both traces are filtered after the extraction fills them and before the log entry takes
    // them.
    DropNativeEntryFrames(info.stackTrace);
    DropNativeEntryFrames(info.processedStackTrace);
    LogExceptionInfo(info, instanceID, std::string());
}
