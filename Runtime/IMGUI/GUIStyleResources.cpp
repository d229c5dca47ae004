#include "Runtime/IMGUI/GUIStyleResources.h"

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/MaterialTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/IMGUI/IGUIPlayerServices.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
constexpr int kBuiltinHideFlags = 61;
constexpr int kClipTextureSize = 16;

// Opaque inside, transparent on the one-texel border the clip matrix maps
// everything outside the clip rectangle onto.
void ClipTexel(Texture2D*, uint8_t* texel, int x, int y, int width, int height)
{
    *texel = x != 0 && y != 0 && x != width - 1 && y != height - 1 ? 255 : 0;
}

// Objects of the run, found again by id so that a shut-down that destroyed
// them leaves nothing dangling; materials keep the programs of the device
// current when they were made, so a device made since gets new ones.
struct MaterialSlot
{
    int32_t materialID = 0;
    uint32_t generation = 0;
};
int32_t s_ClipTextureID = 0;
uint32_t s_ClipTextureGeneration = 0;
MaterialSlot s_Materials[IMGUI::kGUIMaterialCount];
const char* const kShaderNames[IMGUI::kGUIMaterialCount] = {
    "Internal-GUITextureClip.shader", "Internal-GUITextureBlit.shader", "Internal-GUITextureClipText.shader"};

void BindClipTexture(Texture2D& texture)
{
    TextureBindingSource source;
    DescribeTextureBinding(texture, source);
    GetShaderGlobalState().globalProperties.SetTextureWithScaleOffset(FastPropertyName::Intern("_GUIClipTexture"),
                                                                      &source, 1.0f, 1.0f, 0.0f, 0.0f);
}
}  // namespace

namespace IMGUI
{
Texture2D* GetGUIClipTexture()
{
    // Its texels live on the device that was current when it was made: a
    // device made since gets a texture of its own.
    const uint32_t generation = GetGfxDeviceGeneration();
    Object* existing = Object::IDToPointer(s_ClipTextureID);
    if (existing != nullptr && s_ClipTextureGeneration != generation)
    {
        DestroySingleObject(existing);
        existing = nullptr;
    }
    if (existing != nullptr && existing->IsDerivedFromClassID(ClassID(Texture2D)))
        return static_cast<Texture2D*>(existing);
    s_ClipTextureGeneration = generation;
    Texture2D* texture = CreateTextureFromCode("VantuGUIClip", kClipTextureSize, kClipTextureSize, kTexFormatAlpha8,
                                               ClipTexel, 0, false);
    texture->GetSettings().m_FilterMode = 0;
    texture->GetSettings().m_WrapMode = 1;
    texture->ApplySettings();
    s_ClipTextureID = texture->GetInstanceID();
    return texture;
}

Vantu::Material* GetGUIMaterial(GUIMaterial which)
{
    MaterialSlot& slot = s_Materials[which];
    const uint32_t generation = GetGfxDeviceGeneration();
    if (slot.generation != generation)
    {
        if (Object* stale = Object::IDToPointer(slot.materialID))
            DestroySingleObject(stale);
        slot = MaterialSlot();
        slot.generation = generation;
    }
    if (Object* existing = Object::IDToPointer(slot.materialID))
        return static_cast<Vantu::Material*>(existing);
    BindClipTexture(*GetGUIClipTexture());
    IGUIPlayerServices* player = GetModuleInterface<IGUIPlayerServices>();
    Object* found = player != nullptr ? player->GetBuiltinResource(ClassID(Shader), kShaderNames[which]) : nullptr;
    if (found == nullptr || !found->IsDerivedFromClassID(ClassID(Shader)))
        return nullptr;
    Vantu::Material* material = Vantu::Material::CreateMaterial(static_cast<Shader*>(found), kBuiltinHideFlags);
    slot.materialID = material != nullptr ? material->GetInstanceID() : 0;
    return material;
}
}  // namespace IMGUI
