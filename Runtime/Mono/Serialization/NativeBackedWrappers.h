#pragma once

#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Mono/ScriptingTypes.h"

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

// The same hand-over for wrappers of the areas above, whose values this area
// cannot free itself: the value sits in the wrapper's first field and is
// freed by the function given.
typedef void (*ScriptWrapperValueFreeFunction)(void* value, MemLabelIdentifier label);
void HoldScriptWrapperValue(ScriptingObject* wrapper, void* value, MemLabelIdentifier label,
                            ScriptWrapperValueFreeFunction freeFunction);
// Zeroes the wrapper's first field and frees its value: at once on the main
// thread, through the hand-over elsewhere (a finaliser). Nothing for a value
// already released.
void ReleaseScriptWrapperValue(ScriptingObject* wrapper);
