#include "Runtime/Player/PlayerGfxResources.h"

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
class PlayerGfxResources : public IGfxResourceRecreation
{
public:
    // Uploads without unloading first: the old device names belong to the
    // lost state, and deleting one could free a name the new state already
    // handed to another texture.
    void ReloadTextures() override { Texture::ReloadAll(false, true, false, true); }
    void ReloadShaders() override { Shader::ReloadAllShaders(); }
    void ReleaseRenderTextures() override { RenderTexture::ReleaseAll(); }
};

PlayerGfxResources s_GfxResources;
}  // namespace

void RegisterPlayerGfxResources()
{
    SetModuleInterface<IGfxResourceRecreation>(&s_GfxResources);
}

void UnregisterPlayerGfxResources()
{
    ClearModuleInterface<IGfxResourceRecreation>(&s_GfxResources);
}
