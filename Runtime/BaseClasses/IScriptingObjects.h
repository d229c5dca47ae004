#pragma once

#include "Runtime/BaseClasses/Object.h"

// What the object code needs of the script runtime: a strong
// garbage-collector handle that keeps an object's managed wrapper alive, the
// two wrapper fields it clears when the object goes away, and the execution
// order of script behaviours for the after-load queue. Implemented by the
// script runtime (Runtime/Mono), which registers it in the module interface
// registry when it starts. Without it handles are 0, wrappers are left alone
// and every script behaviour has execution order 0.
class IScriptingObjects
{
public:
    // A strong handle that keeps the wrapper alive until it is freed.
    virtual int CreateStrongHandle(ScriptingObject* wrapper) = 0;
    virtual void FreeHandle(int handle) = 0;
    // The wrapper's instance id field (0 once its object is destroyed).
    virtual void SetWrapperInstanceID(ScriptingObject* wrapper, int instanceID) = 0;
    // The wrapper's native-object pointer (null once the object drops it).
    virtual void SetWrapperNativeObject(ScriptingObject* wrapper, Object* object) = 0;
    // "m_ExecutionOrder" of the behaviour's "m_Script"; 0 for a behaviour
    // without a script.
    virtual int GetScriptExecutionOrder(Object* behaviour) = 0;

protected:
    ~IScriptingObjects() = default;
};
