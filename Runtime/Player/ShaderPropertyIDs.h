#pragma once

#include <cstdint>

#include "Runtime/Mono/ScriptingAPI.h"

// The interned property id of a shader property name given by a script, as
// materials and shaders use it; -1 for a null name, which registers nothing.
// The empty name is a name like any other. Main thread.
int32_t PropertyNameToID(ScriptingStringRef name);
