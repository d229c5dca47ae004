#pragma once

#include <cstdint>
#include <string>

#include "Runtime/Mono/ScriptingTypes.h"

class Object;

// What an add stored in argument slot i.
enum ScriptingArgumentKind
{
    kScriptingArgumentBoolean = 0,
    kScriptingArgumentInt = 1,
    kScriptingArgumentFloat = 2,
    kScriptingArgumentString = 3,
    kScriptingArgumentObject = 4,
    kScriptingArgumentStruct = 5,
    kScriptingArgumentArray = 6,
};

// The argument block of a prepared call: up to ten arguments. By-value kinds
// keep their value in a cell and pass the cell's address, so the block must
// stay where it is until the call returns (it lives on the caller's stack).
struct ScriptingArguments
{
    enum
    {
        kMaxArguments = 10
    };

    union Cell
    {
        int32_t intValue;
        float floatValue;
    };

    Cell values[kMaxArguments];
    void* arguments[kMaxArguments];
    int32_t kinds[kMaxArguments];
    int32_t count;

    ScriptingArguments() { Clear(); }
    // Copies point their by-value arguments at their own cells.
    ScriptingArguments(const ScriptingArguments& other);
    ScriptingArguments& operator=(const ScriptingArguments& other);

    void Clear();
    // An eleventh argument is refused with an error and changes nothing.
    void AddBoolean(bool value);
    void AddInt(int32_t value);
    void AddFloat(float value);
    void AddString(const char* utf8);
    void AddObject(ScriptingObject* object);
    void AddStruct(void* data);
    void AddArray(ScriptingArray* array);

    int32_t GetCount() const { return count; }
    // Drops surplus arguments from the end when the method takes fewer.
    void AdjustArgumentCount(ScriptingMethod method);
    bool CountMatches(ScriptingMethod method) const;

private:
    bool Reserve();
};

// A prepared call of a method without arguments. Build it on the stack, set
// its target, invoke it once. A managed exception never unwinds into native
// code: it is kept in the record, handed back and, unless switched off,
// logged with the instance id of the engine object the call is made for.
class ScriptingInvocationNoArgs
{
public:
    ScriptingInvocationNoArgs();
    explicit ScriptingInvocationNoArgs(ScriptingMethod method);
    virtual ~ScriptingInvocationNoArgs() = default;

    static ScriptingInvocationNoArgs ScriptingInvocationNoArgsForMethod(ScriptingMethod method)
    {
        return ScriptingInvocationNoArgs(method);
    }

    // The result (a value result comes boxed), or null when the call threw.
    virtual ScriptingObject* Invoke(ScriptingException** exception);
    virtual bool ArgumentCountMatches() const { return true; }

    // The exception still lands in the record's exception field.
    ScriptingObject* InvokeNoOut();
    // Null without calling when the arguments do not fit the method.
    ScriptingObject* InvokeIfArgumentsMatch();

    ScriptingMethod method;
    ScriptingObject* object;
    int objectInstanceIDContextForException;
    bool logException;
    ScriptingException* exception;

protected:
    ScriptingObject* InvokeWith(void** arguments, ScriptingException** exceptionOut);
};

// A prepared call with up to ten arguments.
class ScriptingInvocation : public ScriptingInvocationNoArgs
{
public:
    ScriptingInvocation();
    explicit ScriptingInvocation(ScriptingMethod method);

    static ScriptingInvocation ScriptingInvocationForMethod(ScriptingMethod method)
    {
        return ScriptingInvocation(method);
    }
    // The method by class and name, any parameter count, base classes
    // included; null (and nothing logged) when the class or method is missing.
    static ScriptingInvocation ScriptingInvocationByName(const char* assembly, const char* nameSpace,
                                                         const char* className, const char* methodName);
    static ScriptingInvocation ScriptingInvocationForClassMethod(ScriptingClass* klass, const char* methodName);
    // A static method found by class and name.
    static ScriptingInvocation CreateForClassMethod(ScriptingClass* klass, const char* methodName)
    {
        return ScriptingInvocationForClassMethod(klass, methodName);
    }

    ScriptingObject* Invoke(ScriptingException** exception) override;
    bool ArgumentCountMatches() const override { return arguments.CountMatches(method); }

    ScriptingObject* InvokeNoOut();
    void AdjustArgumentsToMethod() { arguments.AdjustArgumentCount(method); }
    // True exactly when the call did not throw and returned a boxed true.
    bool InvokeReturnsTrue(ScriptingException** exception);
    bool InvokeReturnsTrue();

    // Calls a static method with the managed wrapper of an engine object.
    static ScriptingObject* CallMethodWithEngineObject(ScriptingMethod method, Object* object);

    ScriptingArguments arguments;
};

// Logs the exception's message and stack traces as an exception entry (mode
// 0x20104) attributed to the instance id; a prefix goes right before the message.
void LogScriptingException(ScriptingException* exception, int instanceID, const std::string& prefix);
// The same for an exception that came back through a method's native entry
// (ScriptingMethodGetCachedUnmanagedThunk): the entry's own frame is left out
// of the traces, so they read as for a call through the runtime invoke.
void LogScriptingExceptionFromNativeEntry(ScriptingException* exception, int instanceID);
