#include "Runtime/Camera/ImageFilters.h"

#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/GfxDevice/BlitQuad.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"

namespace ImageFilters
{
void BlitWithMaterial(Texture* source, RenderTexture* destination, Vantu::Material& material, int pass, int cubeFace)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    RenderTexture::SetActive(destination, 0, cubeFace);
    if (source != nullptr)
        material.SetTexture(FastPropertyName::Intern("_MainTex"), source);
    if (destination != nullptr)
    {
        const int viewport[4] = {0, 0, destination->GetWidth(), destination->GetHeight()};
        device->SetViewport(viewport);
    }
    SavedDeviceMatrices saved(*device);
    SetupUnitOrthoProjection(false, *device, -1.0f, 100.0f);
    Matrix4x4f identity;
    identity.SetIdentity();
    device->SetWorldMatrix(identity.GetPtr());
    const int first = pass < 0 ? 0 : pass;
    const int end = pass < 0 ? material.GetPassCount() : pass + 1;
    for (int p = first; p < end; ++p)
    {
        const ChannelAssigns* channels = material.SetPass(p, GetShaderGlobalState());
        if (channels != nullptr)
            DrawBlitQuad(*device, channels, false, 1.0f, 1.0f);
    }
}

Vantu::Material* GetBlitCopyMaterial()
{
    static PPtr<Vantu::Material> s_Material;
    if (Vantu::Material* material = s_Material)
        return material;
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? mapper->FindShader("Hidden/BlitCopy") : nullptr;
    if (shader == nullptr)
        return nullptr;
    Vantu::Material* material = Vantu::Material::CreateMaterial(shader, Vantu::Material::kDefaultMaterialHideFlags);
    s_Material = material;
    return material;
}

void Blit(Texture* source, RenderTexture* destination)
{
    if (Vantu::Material* material = GetBlitCopyMaterial())
        BlitWithMaterial(source, destination, *material, -1, -1);
}
}  // namespace ImageFilters
