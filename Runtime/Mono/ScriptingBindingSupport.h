#pragma once

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ScriptingAPI.h"

// What every binding file does with the wrappers it is handed.

// The native object behind a receiver, taken as the class the binding
// expects (the wrapper's managed class guarantees it); null after raising a
// NullReferenceException without text for a null or destroyed wrapper.
template <class T>
T* ScriptingReceiver(ScriptingObject* self)
{
    Object* object = GetCachedPtrFromScriptingWrapper(self);
    if (object == nullptr)
    {
        RaiseNullReferenceException();
        return nullptr;
    }
    return static_cast<T*>(object);
}

// A vector argument passed by reference, read as the runtime's code has just
// stored it: one 32-bit field at a time. A wider load over two of those
// stores cannot take their values from the store buffer and waits for them
// to retire (a dozen cycles and more per call), so each component is loaded
// on its own.
inline Vector3f ReadScriptingVector3(const Vector3f& value)
{
    const volatile float* components = &value.x;
    return Vector3f(components[0], components[1], components[2]);
}

// An optional object argument: null for a null or destroyed wrapper.
template <class T>
T* ScriptingOptionalArgument(ScriptingObject* wrapper)
{
    return static_cast<T*>(GetCachedPtrFromScriptingWrapper(wrapper));
}

// A managed array of the engine class's wrapper class holding the wrappers of
// the objects, in order.
ScriptingArray* NewScriptingWrapperArray(int classID, Object* const* objects, size_t count);

// Tracked references: managed handles (subclasses of the scripting API's
// TrackedReference, whose first field m_Ptr is the native address) made once
// per native record and kept alive by a strong handle that the record holds
// in handle. Releasing zeroes m_Ptr, so a managed handle that outlives its
// record tests false and is refused by every call.
ScriptingObject* GetOrCreateTrackedScriptingObject(ScriptingClass* klass, void* native, uint32_t& handle);
void ReleaseTrackedScriptingObject(uint32_t& handle);
// The native address of a tracked reference; null for a null or released one.
void* GetTrackedReferencePtr(ScriptingObject* reference);
