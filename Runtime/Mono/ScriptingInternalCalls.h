#pragma once

#include <cstddef>

// The scripting runtime's table of internal calls: native functions that
// managed code finds by name ("VantuEngine.Transform::INTERNAL_get_position").
// It is filled on the main thread before any script runs and only read after.

// Adds the pair, or replaces the function of a name already present.
void RegisterInternalCall(const char* name, const void* function);
// The function registered under the name, or null.
const void* FindInternalCall(const char* name);
// The function of a member's full signature text
// ("VantuEngine.Transform::INTERNAL_get_position(VantuEngine.Vector3&)"): the
// whole text first, then the name before its "("; null when neither is known.
const void* ResolveInternalCall(const char* signature);
size_t GetInternalCallCount();
// Calls the function with every name and function of the table.
void ForEachInternalCall(void (*function)(const char* name, const void* call));

// Marks a native function as an internal call. The build collects every such
// line into RegisterAllInternalCalls (see Runtime/Startup/RegistrationLists.h
// for the marker rules). The line defines the registration function
// RegisterBindingInternalCall_<Function>, so Function must be a plain
// identifier that is unique across the engine:
//
//   static int Animation_GetStateCount(MonoObject* self) { ... }
//   VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Animation::GetStateCount", Animation_GetStateCount)
#define VANTU_REGISTER_INTERNAL_CALL(name, Function)                            \
    void RegisterBindingInternalCall_##Function()                               \
    {                                                                           \
        RegisterInternalCall(name, reinterpret_cast<const void*>(&(Function))); \
    }
