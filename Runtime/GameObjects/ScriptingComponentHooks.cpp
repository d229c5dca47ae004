/*
 * Holds one shared copy of the script runtime's hooks; installing null clears every function.
 */
#include "Runtime/GameObjects/ScriptingComponentHooks.h"

namespace
{
ScriptingComponentHooks g_Hooks = {};
}

void SetScriptingComponentHooks(const ScriptingComponentHooks* hooks)
{
    g_Hooks = hooks != nullptr ? *hooks : ScriptingComponentHooks{};
}

const ScriptingComponentHooks& GetScriptingComponentHooks()
{
    return g_Hooks;
}
