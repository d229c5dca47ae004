#pragma once

#include "Runtime/Mono/ScriptingTypes.h"

// A walk over the managed objects reachable from the statics of the loaded
// script images and from given roots, through reference fields, value-type
// fields and array elements. Each object is visited once (cycles end there);
// the walk keeps its own stack, so deep graphs cannot overflow the native
// stack, and it allocates nothing managed and runs no managed code.
//
// Reachable objects of the filter class (or of classes derived from it) are
// handed to the callback in batches of at most the maximum count.
typedef void (*ScriptingLivenessCallback)(ScriptingObject** objects, int count, void* userData);

struct ScriptingLivenessState;

ScriptingLivenessState* ScriptingLivenessBegin(ScriptingClass* filter, int maxObjectCount,
                                               ScriptingLivenessCallback callback, void* userData);
// From every static reference field of every class of the script manager's images.
void ScriptingLivenessFromStatics(ScriptingLivenessState* state);
void ScriptingLivenessFromRoot(ScriptingObject* root, ScriptingLivenessState* state);
// Reports what is left and frees the state.
void ScriptingLivenessEnd(ScriptingLivenessState* state);
