#pragma once

#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Mono/ScriptingTypes.h"

struct ScriptingObject;

// The native values behind the managed wrappers of curves, gradients, rect
// offsets and GUI styles. A wrapper's finaliser runs on the runtime's
// finaliser thread, which may not free engine memory the main thread could be
// reading: it only hands the value over, and the main thread frees what was
// handed over once a frame. Values whose wrappers outlive the runtime are
// freed when it stops.

// Frees the values whose wrappers were collected since the last call (main thread).
void ProcessReleasedScriptWrapperValues();
// Frees every value still held, collected or not; the runtime calls it once
// it has stopped, when no wrapper can be used again.
void FreeAllScriptWrapperValues();
// Where wrappers made from now on allocate their values; a negative label
// restores each type's own. A value is freed with the label it was made with.
void SetScriptWrapperValueLabel(MemLabelIdentifier label);

// The same hand-over for the wrappers of the areas above the script runtime
// (events, style states, keyboards): stores value as the wrapper's first field
// and holds it until the wrapper's Cleanup, which clears the field and frees
// the value with free: at once on the main thread, else (a finaliser) through
// the main thread's queue. A Cleanup of a wrapper
// whose field holds no value stored here (null, or a pointer into another
// record) releases nothing.
typedef void (*ScriptWrapperValueFree)(void* value);
void StoreScriptWrapperValue(ScriptingObject* wrapper, void* value, ScriptWrapperValueFree free);
void ReleaseScriptWrapperValue(ScriptingObject* wrapper);
// What the wrapper's first field points at; null for a null wrapper.
void* GetScriptWrapperValue(ScriptingObject* wrapper);
