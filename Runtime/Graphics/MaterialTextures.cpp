/*
 * Answers materials' questions about textures through one static object published in the module
 * interface registry: an instance ID becomes a texture pointer, and a texture gives its ID or
 * fills a TextureBindingSource. InitializeMaterialTextures publishes that object and
 * CleanupMaterialTextures withdraws the same one, so lookups belong between the two calls.
 */
#include "Runtime/Graphics/MaterialTextures.h"

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

// Materials sit below the textures: this is how they resolve their saved
// texture references and describe a texture to their property sheets.
namespace
{
class MaterialTextures : public IMaterialTextures
{
public:
    // Resolved through PPtr on each call, so no texture pointer is kept here that could outlive
    // its texture.
    Texture* FindTexture(int32_t instanceID) override { return PPtr<Texture>(instanceID); }
    int32_t GetTextureInstanceID(const Texture& texture) override { return texture.GetInstanceID(); }
    void DescribeTexture(const Texture& texture, TextureBindingSource& source) override
    {
        DescribeTextureBinding(texture, source);
    }
};
MaterialTextures s_MaterialTextures;
}  // namespace

void DescribeTextureBinding(const Texture& texture, TextureBindingSource& source)
{
    source.textureID = texture.GetTextureID();
    source.dimension = texture.GetDimension();
    source.texelWidth = texture.GetTexelSizeX();
    source.texelHeight = texture.GetTexelSizeY();
    source.dataWidth = texture.GetDataWidth();
    source.dataHeight = texture.GetDataHeight();
    source.usageMode = texture.GetUsageMode();
    source.colorSpace = texture.GetStoredColorSpace();
}

void InitializeMaterialTextures()
{
    SetModuleInterface<IMaterialTextures>(&s_MaterialTextures);
}

void CleanupMaterialTextures()
{
    ClearModuleInterface<IMaterialTextures>(&s_MaterialTextures);
}
