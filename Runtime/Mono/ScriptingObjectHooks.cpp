#include "Runtime/Mono/ScriptingObjectHooks.h"

#include "Runtime/BaseClasses/IScriptingObjects.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
class ScriptingObjectHooks final : public IScriptingObjects
{
public:
    int CreateStrongHandle(ScriptingObject* wrapper) override { return (int)ScriptingGCHandleNew(wrapper); }
    void FreeHandle(int handle) override { ScriptingGCHandleFree((ScriptingGCHandle)handle); }
    void SetWrapperInstanceID(ScriptingObject* wrapper, int instanceID) override
    {
        SetInstanceIDOnScriptingWrapper(wrapper, instanceID);
    }
    void SetWrapperNativeObject(ScriptingObject* wrapper, Object* object) override
    {
        SetCachedPtrOnScriptingWrapper(wrapper, object);
    }
    // Script behaviours keep their execution order with their script asset,
    // which the behaviour component reaches once it is built; until then every
    // behaviour runs in order 0.
    int GetScriptExecutionOrder(Object*) override { return 0; }
};

ScriptingObjectHooks s_Hooks;
}  // namespace

void InstallScriptingObjectHooks()
{
    SetModuleInterface<IScriptingObjects>(&s_Hooks);
}

void RemoveScriptingObjectHooks()
{
    if (GetModuleInterface<IScriptingObjects>() == &s_Hooks)
        SetModuleInterface<IScriptingObjects>(nullptr);
}
