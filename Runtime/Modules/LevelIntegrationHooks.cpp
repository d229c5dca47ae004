#include "Runtime/Modules/LevelIntegrationHooks.h"

namespace
{
constexpr int kMaxHooks = 8;
// Registered from module registration on the main thread, before any level loads.
LevelIntegrationHook s_Hooks[kMaxHooks] = {};
}  // namespace

bool RegisterLevelIntegrationHook(LevelIntegrationHook hook)
{
    if (hook == nullptr)
        return false;
    for (LevelIntegrationHook existing : s_Hooks)
    {
        if (existing == hook)
            return true;
    }
    for (LevelIntegrationHook& slot : s_Hooks)
    {
        if (slot == nullptr)
        {
            slot = hook;
            return true;
        }
    }
    return false;
}

void UnregisterLevelIntegrationHook(LevelIntegrationHook hook)
{
    for (LevelIntegrationHook& slot : s_Hooks)
    {
        if (slot == hook)
            slot = nullptr;
    }
}

void RunLevelIntegrationHooks(const char* levelName, Object* const* loadedObjects, size_t count, int loadKind)
{
    for (LevelIntegrationHook hook : s_Hooks)
    {
        if (hook != nullptr)
            hook(levelName, loadedObjects, count, loadKind);
    }
}
