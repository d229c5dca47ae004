#pragma once

#include "Runtime/BaseClasses/Object.h"

// What the object code needs of the script runtime to keep an object's
// managed wrapper: a strong garbage-collector handle, and the two wrapper
// fields it clears when the object goes away. The script runtime installs its
// functions when it starts; until then handles are 0 and wrappers are left
// alone.
struct ScriptingObjectHooks
{
    // A strong handle that keeps the wrapper alive until it is freed.
    int (*createStrongHandle)(ScriptingObject* wrapper);
    void (*freeHandle)(int handle);
    // The wrapper's instance id field (0 once its object is destroyed).
    void (*setWrapperInstanceID)(ScriptingObject* wrapper, int instanceID);
    // The wrapper's native-object pointer (null once the object drops it).
    void (*setWrapperNativeObject)(ScriptingObject* wrapper, Object* object);
};

// Installs the hooks; null restores the state without a script runtime.
void SetScriptingObjectHooks(const ScriptingObjectHooks* hooks);
