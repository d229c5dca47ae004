/*
 * Connects shader code to the player's built-in resources through two small adapters placed in the
 * module interface registry. Callers ask the interfaces, and the adapters pass each request to the
 * built-in resource manager, fetched anew every time. Registration and removal mirror each other,
 * so the two functions are meant to be called as a pair.
 */
#include "Runtime/Player/PlayerShaderServices.h"

#include "Runtime/Player/BuiltinResourceManager.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderAssetServices.h"
#include "Runtime/Startup/IBuiltinResourceIDs.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
class PlayerBuiltinShaderResources : public IBuiltinShaderResources
{
public:
    Shader* GetBuiltinShader(const char* resourceName) override
    {
        BuiltinResourceManager& resources = GetBuiltinResourceManager();
        // Unlisted names are no fault here: the compiled-in text stands in.
        if (!resources.IsInitialized() || resources.GetResourceInstanceID(ClassID(Shader), resourceName) == 0)
            return nullptr;
        // Null is still possible for a listed name, and the caller sees it just as it sees an
        // unlisted one. The cast relies on having asked for the Shader class.
        Object* object = resources.GetResource(ClassID(Shader), resourceName);
        return object != nullptr ? static_cast<Shader*>(object) : nullptr;
    }
};

class PlayerBuiltinResourceIDs : public IBuiltinResourceIDs
{
public:
    int32_t GetBuiltinResourceInstanceID(int classID, const char* fileName) override
    {
        return GetBuiltinResourceManager().GetResourceInstanceID(classID, fileName);
    }
};

PlayerBuiltinShaderResources s_BuiltinShaders;
PlayerBuiltinResourceIDs s_BuiltinResourceIDs;
}  // namespace

void RegisterPlayerShaderServices()
{
    SetModuleInterface<IBuiltinShaderResources>(&s_BuiltinShaders);
    SetModuleInterface<IBuiltinResourceIDs>(&s_BuiltinResourceIDs);
    RegisterShaderAssetServices();
}

void UnregisterPlayerShaderServices()
{
    // Undone in reverse order: the asset services, registered last, go first, while both
    // interfaces are still in place.
    UnregisterShaderAssetServices();
    ClearModuleInterface<IBuiltinResourceIDs>(&s_BuiltinResourceIDs);
    ClearModuleInterface<IBuiltinShaderResources>(&s_BuiltinShaders);
}
