#include "Runtime/Camera/ImageFilters.h"

#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/GfxDevice/BlitQuad.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Shaders/BuiltinShaders.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace ImageFilters
{
namespace
{
void DrawQuad(GfxDevice& device, Texture* source, Vantu::Material& material, int pass)
{
    if (source != nullptr)
        material.SetTexture(FastPropertyName::Intern("_MainTex"), source);
    SavedDeviceMatrices saved(device);
    SetupUnitOrthoProjection(false, device, -1.0f, 100.0f);
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetWorldMatrix(identity.GetPtr());
    const int first = pass < 0 ? 0 : pass;
    const int end = pass < 0 ? material.GetPassCount() : pass + 1;
    for (int p = first; p < end; ++p)
    {
        const ChannelAssigns* channels = material.SetPass(p, GetShaderGlobalState());
        if (channels != nullptr)
            DrawBlitQuad(device, channels, false, 1.0f, 1.0f);
    }
}
}  // namespace

void BlitWithMaterial(Texture* source, RenderTexture* destination, Vantu::Material& material, int pass, int cubeFace)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    RenderTexture::SetActive(destination, 0, cubeFace);
    if (destination != nullptr)
    {
        const int viewport[4] = {0, 0, destination->GetWidth(), destination->GetHeight()};
        device->SetViewport(viewport);
    }
    DrawQuad(*device, source, material, pass);
}

void BlitIntoViewport(Texture* source, Vantu::Material& material, const int viewport[4])
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    device->SetViewport(viewport);
    DrawQuad(*device, source, material, -1);
}

Vantu::Material* GetBuiltinMaterial(BuiltinMaterialSlot& slot, const char* shaderName, const char* resourceName)
{
    // The material and a shader made here keep programs of the device that
    // was current when they were made; a device made since needs its own.
    const uint32_t generation = GetGfxDeviceGeneration();
    if (generation != slot.generation)
    {
        for (const int32_t id : {slot.materialID, slot.compiledShaderID})
        {
            if (Object* stale = Object::IDToPointer(id))
                DestroySingleObject(stale);
        }
        slot.materialID = slot.compiledShaderID = 0;
        slot.generation = generation;
    }
    if (Object* made = Object::IDToPointer(slot.materialID))
        return static_cast<Vantu::Material*>(made);
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? mapper->FindShader(shaderName) : nullptr;
    if (shader == nullptr)
    {
        if (IBuiltinShaderResources* resources = GetModuleInterface<IBuiltinShaderResources>())
            shader = resources->GetBuiltinShader(resourceName);
    }
    // Without the player's resources the text compiled into the engine
    // still gives the shader.
    if (shader == nullptr)
    {
        const char* text = GetBuiltinShaderText(resourceName);
        Object* object =
            text != nullptr ? Object::Produce(ClassID(Shader), 0, kMemShader, kCreateObjectDefault) : nullptr;
        if (object == nullptr)
            return nullptr;
        shader = static_cast<Shader*>(object);
        shader->SetHideFlags(Vantu::Material::kDefaultMaterialHideFlags);
        shader->SetScriptTextAndApply(text);
        slot.compiledShaderID = shader->GetInstanceID();
    }
    Vantu::Material* material = Vantu::Material::CreateMaterial(shader, Vantu::Material::kDefaultMaterialHideFlags);
    slot.materialID = material != nullptr ? material->GetInstanceID() : 0;
    return material;
}

Vantu::Material* GetBlitCopyMaterial()
{
    static BuiltinMaterialSlot s_Slot;
    return GetBuiltinMaterial(s_Slot, "Hidden/BlitCopy", "Internal-BlitCopy.shader");
}

void Blit(Texture* source, RenderTexture* destination)
{
    if (Vantu::Material* material = GetBlitCopyMaterial())
        BlitWithMaterial(source, destination, *material, -1, -1);
}
}  // namespace ImageFilters
