#include "Runtime/Shaders/Material.h"

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Serialize/VirtualTransfers.h"
#include "Runtime/Shaders/StoredDataReading.h"

namespace Vantu
{
Material::Material(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

Material::~Material()
{
    ReleaseProperties();
}

void Material::CleanupBeforeDestroy()
{
    Super::CleanupBeforeDestroy();
}

void Material::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
}

void Material::Reset()
{
    Super::Reset();
}

size_t Material::GetMemorySize() const
{
    return Super::GetMemorySize();
}

template <class TransferFunction>
void Material::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

Shader* Material::GetShader() const
{
    return m_Shader;
}

void Material::SetShader(Shader* shader)
{
    m_Shader = shader;
}

int Material::GetPassCount()
{
    return 0;
}

int Material::GetActualRenderQueue() const
{
    return m_CustomRenderQueue;
}

const VertexChannelBindings* Material::SetPass(int, ShaderGlobalState&, int)
{
    return nullptr;
}

const VertexChannelBindings* Material::SetPassWithShader(int, Shader*, ShaderGlobalState&, int)
{
    return nullptr;
}

const VertexChannelBindings* Material::SetShadowCasterPass(int, ShaderGlobalState&)
{
    return nullptr;
}

const VertexChannelBindings* Material::SetShadowCasterPassWithShader(Shader*, ShaderGlobalState&, int)
{
    return nullptr;
}

std::string Material::GetTag(const std::string&, int, const std::string& defaultValue)
{
    return defaultValue;
}

int32_t Material::GetTagValueID(int32_t, int)
{
    return -1;
}

void Material::SetFloat(int32_t, float) {}
void Material::SetColor(int32_t, const ColorRGBAf&) {}
void Material::SetColorComponent(int32_t, int, float) {}
void Material::SetMatrix(int32_t, const Matrix4x4f&) {}
void Material::SetTexture(int32_t, Texture*) {}
void Material::SetTextureOffset(int32_t, const Vector2f&) {}
void Material::SetTextureScale(int32_t, const Vector2f&) {}
void Material::SetTextureScaleOffsetComponent(int32_t, int, float) {}

float Material::GetFloat(int32_t)
{
    return 0.0f;
}

ColorRGBAf Material::GetColor(int32_t)
{
    return ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
}

Texture* Material::GetTexture(int32_t)
{
    return nullptr;
}

bool Material::HasProperty(int32_t)
{
    return false;
}

void Material::SetShaderKeywordsFromString(const std::string&) {}
void Material::SetShaderKeywords(const ShaderKeywordSet&) {}
void Material::EnableKeyword(const std::string&) {}
void Material::DisableKeyword(const std::string&) {}

Material* Material::CreateMaterial(Shader*, int)
{
    return nullptr;
}

Material* Material::CreateMaterialCopy(const Material&, int)
{
    return nullptr;
}

void Material::CopyPropertiesFromMaterial(Material&) {}

Material* Material::GetInstantiatedMaterial(Material* material, int32_t, int)
{
    return material;
}

Material* Material::GetDefault()
{
    return nullptr;
}

Material* Material::GetDefaultStandard()
{
    return nullptr;
}

uint32_t Material::ComputeCRC() const
{
    return 0;
}

void Material::InvalidateProperties()
{
    ReleaseProperties();
}

void Material::MarkDependencies(std::vector<int32_t>&) const {}

void Material::BuildProperties() {}
void Material::UpdateHashes() {}
void Material::OnPropertyChanged(int32_t) {}

Shadrel::PropertySheet* Material::GetOrBuildProperties()
{
    return m_Properties;
}

void Material::MarkAllHashesDirty() {}
void Material::InvalidateAllProperties() {}

Material* Material::CloneForInstance()
{
    return nullptr;
}

void Material::ReleaseProperties()
{
    if (m_Properties != nullptr)
        m_Properties->Release(kMemShader);
    m_Properties = nullptr;
}

void Material::RefreshSavedTextureBindings() {}
void Material::CopyStateFrom(const Material&) {}
}  // namespace Vantu

VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(Vantu::Material)
VANTU_IMPLEMENT_OBJECT_CLASS(Vantu::Material, "Material")

VANTU_CORE_CLASS_REGISTRATION(Material)
{
    RegisterClassCallbacks(ClassID(Material), &Vantu::Material::RegisterClassRecord, nullptr, nullptr, nullptr);
}
