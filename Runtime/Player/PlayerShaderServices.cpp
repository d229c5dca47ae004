#include "Runtime/Player/PlayerShaderServices.h"

#include "Runtime/Player/BuiltinResourceManager.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderAssetServices.h"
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
        Object* object = resources.GetResource(ClassID(Shader), resourceName);
        return object != nullptr ? static_cast<Shader*>(object) : nullptr;
    }
};

PlayerBuiltinShaderResources s_BuiltinShaders;
}  // namespace

void RegisterPlayerShaderServices()
{
    SetModuleInterface<IBuiltinShaderResources>(&s_BuiltinShaders);
    RegisterShaderAssetServices();
}

void UnregisterPlayerShaderServices()
{
    UnregisterShaderAssetServices();
    ClearModuleInterface<IBuiltinShaderResources>(&s_BuiltinShaders);
}
