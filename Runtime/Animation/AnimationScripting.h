#pragma once

#include "Runtime/Mono/ScriptingTypes.h"

class AnimationState;

// The managed object of a legacy animation state: made on first request and
// reused while the native state lives; null without the scripting class.
ScriptingObject* GetAnimationStateScriptingObject(AnimationState* state);
