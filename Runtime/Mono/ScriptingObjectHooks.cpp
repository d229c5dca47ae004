#include "Runtime/Mono/ScriptingObjectHooks.h"

#include "Runtime/BaseClasses/IScriptingObjects.h"
#include "Runtime/Mono/ScriptAsset.h"
#include "Runtime/Mono/ScriptBehaviour.h"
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
    // Script behaviours keep their execution order with their script asset.
    int GetScriptExecutionOrder(Object* behaviour) override
    {
        if (behaviour == nullptr || !behaviour->IsDerivedFromClassID(ClassID(ScriptBehaviour)))
            return 0;
        ScriptAsset* script = static_cast<ScriptBehaviour*>(behaviour)->GetScriptAsset();
        return script != nullptr ? script->GetExecutionOrder() : 0;
    }
};

ScriptingObjectHooks s_Hooks;
}  // namespace

void InstallScriptingObjectHooks()
{
    SetModuleInterface<IScriptingObjects>(&s_Hooks);
}

void RemoveScriptingObjectHooks()
{
    ClearModuleInterface<IScriptingObjects>(&s_Hooks);
}
