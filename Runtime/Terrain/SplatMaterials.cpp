/*
 * Builds and updates the materials that draw a terrain's splat layers, four per pass, and the one
 * that draws its base maps. FindShaders chooses three shaders, and UpdateMaterials then creates or
 * refreshes the materials from the layers, alphamaps and an optional template. Terrain data and
 * template are kept as ids and resolved at each use. Control also flows back: once the materials
 * exist, their properties tell the splat database what its base maps must contain. Materials are
 * owned and destroyed here, shaders are only referenced.
 */
#include "Runtime/Terrain/SplatMaterials.h"

#include <string>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Terrain/SplatDatabase.h"
#include "Runtime/Terrain/TerrainData.h"

static_assert(SplatDatabase::kMaxLayers == 4 * SplatMaterials::kMaxPasses, "every readable layer has a pass");

namespace
{
const int kHideAndDontSave = 61;

// These names are a second choice, used where the template or the first-pass shader does not
// supply a shader.
const SplatShaderNames kStandardNames = {"Terrain/Standard", "Hidden/Terrain/Splatmap/Standard-AddPass", "Diffuse"};
const SplatShaderNames kDiffuseNames = {"Terrain/Diffuse", "Hidden/Terrain/Splatmap/Diffuse-AddPass", "Diffuse"};
const SplatShaderNames kSpecularNames = {"Terrain/Specular", "Hidden/Terrain/Splatmap/Specular-AddPass",
                                         "Hidden/Terrain/Splatmap/Specular-Base"};

// Gives null when there is no script mapper or no name, so callers can go on to their next choice.
Shader* FindShaderByName(const char* name)
{
    ScriptMapper* mapper = GetScriptMapperPtr();
    return mapper != nullptr && name != nullptr ? mapper->FindShader(name) : nullptr;
}

}  // namespace

// Property ids are taken when used: a restarted shader system numbers them anew.
struct SplatProperties
{
    int32_t mainTex = FastPropertyName::Intern("_MainTex");
    int32_t control = FastPropertyName::Intern("_Control");
    int32_t splat[4], normal[4], specular[4], metallic[4], smoothness[4];
    int32_t metallicTex = FastPropertyName::Intern("_MetallicTex");
    int32_t specularTex = FastPropertyName::Intern("_SpecularTex");
    int32_t specColor = FastPropertyName::Intern("_SpecColor");
    int32_t shininess = FastPropertyName::Intern("_Shininess");
    SplatProperties()
    {
        // Slot j of pass i stands for layer 4 * i + j; each pass uses the same four sets of names.
        for (int j = 0; j < 4; ++j)
        {
            const std::string n = std::to_string(j);
            splat[j] = FastPropertyName::Intern(("_Splat" + n).c_str());
            normal[j] = FastPropertyName::Intern(("_Normal" + n).c_str());
            specular[j] = FastPropertyName::Intern(("_Specular" + n).c_str());
            metallic[j] = FastPropertyName::Intern(("_Metallic" + n).c_str());
            smoothness[j] = FastPropertyName::Intern(("_Smoothness" + n).c_str());
        }
    }
};

namespace
{
// Can give null, so the callers test the result before use.
TerrainData* ResolveTerrainData(int32_t id)
{
    return PPtr<TerrainData>(id);
}

// Takes the pointer by reference and clears it, so the slot can be refilled and a second call does
// nothing.
void DestroyMaterial(Vantu::Material*& material)
{
    if (material != nullptr)
        DestroySingleObject(material);
    material = nullptr;
}
}  // namespace

// Types other than 0 and 2 get the diffuse names. The result refers to a constant that lives as
// long as the program, so its address can be stored and compared.
const SplatShaderNames& GetSplatShaderNames(int materialType)
{
    switch (materialType)
    {
        case 0:
            return kStandardNames;
        case 2:
            return kSpecularNames;
        default:
            return kDiffuseNames;
    }
}

SplatMaterials::SplatMaterials(int32_t terrainDataID, int32_t templateID, const SplatShaderNames* shaderNames,
                               ColorRGBA32 legacySpecular, float legacyShininess)
    : m_TerrainData(terrainDataID),
      m_MaterialTemplate(templateID),
      m_ShaderNames(shaderNames != nullptr ? shaderNames : &kDiffuseNames),
      m_LegacySpecular(legacySpecular),
      m_LegacyShininess(legacyShininess)
{
    // Has to come before UpdateMaterials, which creates materials from the shaders found here.
    FindShaders();
    UpdateMaterials();
}

SplatMaterials::~SplatMaterials()
{
    // The shaders are not owned, so they are only forgotten; Cleanup destroys the materials.
    for (Shader*& shader : m_Shaders)
        shader = nullptr;
    m_TerrainData = 0;
    m_MaterialTemplate = 0;
    Cleanup();
}

void SplatMaterials::Cleanup()
{
    for (Vantu::Material*& material : m_PassMaterials)
        DestroyMaterial(material);
    DestroyMaterial(m_BasemapMaterial);
    // Forgets the template's hash so that the next UpdateMaterials copies its properties into the
    // newly made materials. A hash left unchanged would suppress the copy.
    m_TemplateHash = -1;
}

// The shaders do not depend on the terrain data, so the existing materials are kept and only
// refreshed.
void SplatMaterials::SetTerrainData(int32_t terrainDataID)
{
    if (terrainDataID == m_TerrainData)
        return;
    m_TerrainData = terrainDataID;
    UpdateMaterials();
}

void SplatMaterials::SetMaterialTemplate(int32_t templateID, const SplatShaderNames* shaderNames)
{
    if (shaderNames == nullptr)
        shaderNames = &kDiffuseNames;
    // Name sets are compared by address, which works for the constants returned by
    // GetSplatShaderNames.
    if (templateID == m_MaterialTemplate && shaderNames == m_ShaderNames)
        return;
    m_MaterialTemplate = templateID;
    m_ShaderNames = shaderNames;
    // Existing materials are reused by the update, so without destroying them first they would
    // keep the old shaders.
    Cleanup();
    FindShaders();
    UpdateMaterials();
}

// Tries sources in order: the template's shader or the named one for the first pass, then that
// shader's declared dependencies for the other two, then their names, and last the plain Diffuse
// shader.
void SplatMaterials::FindShaders()
{
    Vantu::Material* materialTemplate = PPtr<Vantu::Material>(m_MaterialTemplate);
    Shader* firstPass = materialTemplate != nullptr ? materialTemplate->GetShaderPPtr() : nullptr;
    if (firstPass == nullptr)
        firstPass = FindShaderByName(m_ShaderNames->firstPass);
    Shader* addPass = nullptr;
    Shader* basemap = nullptr;
    if (firstPass != nullptr)
    {
        addPass = firstPass->GetDependency("AddPassShader");
        basemap = firstPass->GetDependency("BaseMapShader");
    }
    if (addPass == nullptr)
        addPass = FindShaderByName(m_ShaderNames->addPass);
    if (basemap == nullptr)
        basemap = FindShaderByName(m_ShaderNames->basemap);
    bool fellBack = false;
    // Fills the gaps through the addresses of the locals and reports once, however many were
    // missing. If Diffuse is not found either, the entry stays null and its materials are not
    // made.
    for (Shader** shader : {&basemap, &firstPass, &addPass})
        if (*shader == nullptr)
        {
            *shader = FindShaderByName("Diffuse");
            fellBack = true;
        }
    if (fellBack)
        ErrorString(
            "Unable to find shaders used for the terrain engine. Please include Terrain/Diffuse shader in "
            "Graphics settings.");
    // Index 0 is the base map, 1 the first pass and 2 the additional passes; the update methods
    // rely on this order.
    m_Shaders[0] = basemap;
    m_Shaders[1] = firstPass;
    m_Shaders[2] = addPass;
}

void SplatMaterials::UpdateMaterials()
{
    Vantu::Material* materialTemplate = PPtr<Vantu::Material>(m_MaterialTemplate);
    const int32_t hash = materialTemplate != nullptr ? int32_t(materialTemplate->ComputeCRC()) : 0;
    // Non-null only when the template's contents differ from the last update, so an unchanged
    // template is not copied again.
    Vantu::Material* copyFrom = hash != m_TemplateHash ? materialTemplate : nullptr;
    const bool noTemplate = materialTemplate == nullptr;
    // The pass materials come first because the base-map update asks them which properties they
    // have.
    UpdateSplatMaterials(copyFrom, noTemplate);
    UpdateBasemapMaterial(copyFrom, noTemplate);
    if (TerrainData* data = ResolveTerrainData(m_TerrainData))
    {
        SplatProperties ids;
        // Slot 0 answers for all four. A changed answer marks the base maps dirty; they are
        // recomputed later into the same texture objects, so the materials need no new pointers.
        data->GetSplatDatabase().SetMaterialRequiresSmoothness(AnyMaterialHasProperty(ids.smoothness[0]));
        data->GetSplatDatabase().SetMaterialRequiresMetallic(AnyMaterialHasProperty(ids.metallic[0]));
    }
    if (hash != m_TemplateHash)
        m_TemplateHash = hash;
}

void SplatMaterials::UpdateSplatMaterials(Vantu::Material* copyFrom, bool noTemplate)
{
    TerrainData* data = ResolveTerrainData(m_TerrainData);
    SplatDatabase* db = data != nullptr ? &data->GetSplatDatabase() : nullptr;
    // One pass per alphamap, and at least one even without any, so a terrain with no layers still
    // has a material.
    const int passCount = db != nullptr && !db->m_AlphaTextures.empty() ? int(db->m_AlphaTextures.size()) : 1;
    const SplatProperties ids;
    const int normalKeyword = ShaderKeywordRegistry::GetOrCreate("TERRAIN_NORMALS");
    // Runs over all slots and not just passCount, so passes left over from a longer alphamap list
    // are destroyed.
    for (int i = 0; i < kMaxPasses; ++i)
    {
        Vantu::Material*& material = m_PassMaterials[i];
        if (i >= passCount)
        {
            DestroyMaterial(material);
            continue;
        }
        if (material == nullptr)
        {
            Shader* shader = m_Shaders[i == 0 ? 1 : 2];
            // Without even the fallback shader this pass has no material:
            // a material needs a shader, and the pass is skipped.
            if (shader == nullptr)
                continue;
            material = Vantu::Material::CreateMaterial(shader, kHideAndDontSave);
            if (material == nullptr)
                continue;
            // Each further pass is queued one later, so the additive passes draw after the first
            // and in order. This happens only at creation; repeating it on each update could push
            // the queue further every time.
            material->SetCustomRenderQueue(material->GetActualRenderQueue() + i);
        }
        if (copyFrom != nullptr)
        {
            material->CopyPropertiesFromMaterial(*copyFrom);
            material->SetShaderKeywordsFromString(copyFrom->GetShaderKeywordsString());
        }
        // Without a terrain the textures are cleared, so a reused material does not go on
        // referring to those of the previous terrain.
        if (db == nullptr)
        {
            for (int32_t id : {ids.mainTex, ids.control, ids.splat[0], ids.splat[1], ids.splat[2], ids.splat[3],
                               ids.normal[0], ids.normal[1], ids.normal[2], ids.normal[3]})
                if (material->HasProperty(id))
                    material->SetTexture(id, nullptr);
        }
        else
        {
            if (material->HasProperty(ids.mainTex))
                material->SetTexture(ids.mainTex, db->GetBasemap());
            // Only a shader that declares four splats gets the per-layer values; others just
            // receive the base map as main texture.
            if (material->GetTag("SplatCount", 0, "") == "4")
            {
                const Vector3f size = data->GetHeightmap().GetSize();
                if (material->HasProperty(ids.control))
                    material->SetTexture(ids.control,
                                         size_t(i) < db->m_AlphaTextures.size() ? db->GetAlphaTexture(i) : nullptr);
                ShaderKeywordSet keywords = material->GetShaderKeywords();
                // Switched off first and on again only if one of this pass's layers has a normal
                // map; otherwise the keyword would outlast the last normal map removed.
                if (ShaderKeywordSet::IsValidIndex(normalKeyword))
                    keywords.Disable(normalKeyword);
                for (int j = 0; j < 4; ++j)
                {
                    // Pass 1, slot 2 is layer 6, matching channel 2 of alphamap 1.
                    const size_t layer = size_t(4 * i + j);
                    if (layer < db->m_Splats.size())
                    {
                        const SplatPrototype& splat = db->m_Splats[layer];
                        Texture2D* texture = splat.texture;
                        if (material->HasProperty(ids.splat[j]))
                        {
                            // The scale is the number of tiles across the terrain: 1000 / 15 is
                            // 66.67. The offset comes out in tiles, 7.5 giving 0.5, as in the base
                            // map, so near and distant patches line up.
                            const Vector2f scale(size.x / splat.tileSize.x, size.z / splat.tileSize.y);
                            const Vector2f offset(scale.x * splat.tileOffset.x / size.x,
                                                  scale.y * splat.tileOffset.y / size.z);
                            material->SetTexture(ids.splat[j], texture);
                            material->SetTextureScale(ids.splat[j], scale);
                            material->SetTextureOffset(ids.splat[j], offset);
                        }
                        if (material->HasProperty(ids.normal[j]))
                        {
                            Texture2D* normalMap = splat.normalMap;
                            if (normalMap != nullptr && ShaderKeywordSet::IsValidIndex(normalKeyword))
                                keywords.Enable(normalKeyword);
                            material->SetTexture(ids.normal[j], normalMap);
                        }
                        if (material->HasProperty(ids.specular[j]))
                            material->SetColor(ids.specular[j],
                                               ColorRGBAf(splat.specularMetallic.x, splat.specularMetallic.y,
                                                          splat.specularMetallic.z, 0.0f));
                        if (material->HasProperty(ids.metallic[j]))
                            material->SetFloat(ids.metallic[j], splat.specularMetallic.w);
                        if (material->HasProperty(ids.smoothness[j]))
                        {
                            // -1 stands for no texture and keeps the alpha test below from being
                            // asked about it.
                            const int format = texture == nullptr                     ? -1
                                               : texture->GetTextureData() != nullptr ? texture->GetTextureFormat()
                                                                                      : int(kTexFormatARGB32);
                            const bool alpha = format >= 0 && HasAlphaTextureFormat(TextureFormat(format));
                            // A texture with alpha carries its own smoothness, so the constant
                            // becomes 1. The base map draws the same line: it writes the layer's
                            // smoothness only into texels without an alpha channel.
                            material->SetFloat(ids.smoothness[j], alpha ? 1.0f : splat.smoothness);
                        }
                    }
                    else
                    {
                        // Materials are reused, so empty slots must be cleared or a removed layer
                        // would stay visible. With 6 layers these are slots 2 and 3 of pass 1.
                        if (material->HasProperty(ids.splat[j]))
                            material->SetTexture(ids.splat[j], nullptr);
                        if (material->HasProperty(ids.normal[j]))
                            material->SetTexture(ids.normal[j], nullptr);
                        if (material->HasProperty(ids.specular[j]))
                            material->SetColor(ids.specular[j], ColorRGBAf(0, 0, 0, 0));
                        if (material->HasProperty(ids.metallic[j]))
                            material->SetFloat(ids.metallic[j], 0.0f);
                    }
                }
                // The edits above were made on a local set and take effect only here.
                material->SetShaderKeywords(keywords);
            }
        }
        // A template brings its own specular values, so the legacy ones apply only without it.
        if (noTemplate)
            SetLegacySpecularProperties(*material, ids);
    }
}

void SplatMaterials::UpdateBasemapMaterial(Vantu::Material* copyFrom, bool noTemplate)
{
    TerrainData* data = ResolveTerrainData(m_TerrainData);
    // Without a shader or terrain there is nothing to show, so an existing material is destroyed
    // instead of being left with old textures.
    if (m_Shaders[0] == nullptr || data == nullptr)
    {
        DestroyMaterial(m_BasemapMaterial);
        return;
    }
    if (m_BasemapMaterial == nullptr)
        m_BasemapMaterial = Vantu::Material::CreateMaterial(m_Shaders[0], kHideAndDontSave);
    if (m_BasemapMaterial == nullptr)
        return;
    const SplatProperties ids;
    // The same test sets the database's metallic flag, so the texture is bound under the name that
    // fits its contents.
    const int32_t property = AnyMaterialHasProperty(ids.metallic[0]) ? ids.metallicTex : ids.specularTex;
    if (copyFrom != nullptr)
    {
        m_BasemapMaterial->CopyPropertiesFromMaterial(*copyFrom);
        Shadrel::VantuPropertySheet& saved = m_BasemapMaterial->GetSavedProperties();
        // The copied properties are the template's and may lack the two base-map textures, so
        // entries for them are added before the SetTexture calls below.
        saved.texEnvs.emplace(ids.mainTex, Shadrel::VantuTexEnv());
        saved.texEnvs.emplace(property, Shadrel::VantuTexEnv());
        m_BasemapMaterial->SetShaderKeywordsFromString(copyFrom->GetShaderKeywordsString());
    }
    SplatDatabase& db = data->GetSplatDatabase();
    // GetBasemap goes first because it may recompute both maps after a colour space change;
    // GetMetallicBasemap only returns what is there.
    m_BasemapMaterial->SetTexture(ids.mainTex, db.GetBasemap());
    m_BasemapMaterial->SetTexture(property, db.GetMetallicBasemap());
    if (noTemplate)
        SetLegacySpecularProperties(*m_BasemapMaterial, ids);
}

void SplatMaterials::SetLegacySpecularProperties(Vantu::Material& material, const SplatProperties& ids) const
{
    if (material.HasProperty(ids.specColor))
        material.SetColor(ids.specColor, ColorRGBAf(m_LegacySpecular.r / 255.0f, m_LegacySpecular.g / 255.0f,
                                                    m_LegacySpecular.b / 255.0f, m_LegacySpecular.a / 255.0f));
    if (material.HasProperty(ids.shininess))
        material.SetFloat(ids.shininess, m_LegacyShininess);
}

// Looks only at the pass materials, not at the base-map material, and gives false while none
// exist.
bool SplatMaterials::AnyMaterialHasProperty(int32_t property) const
{
    for (Vantu::Material* material : m_PassMaterials)
        if (material != nullptr && material->HasProperty(property))
            return true;
    return false;
}

// Appends without clearing the list. The materials stay owned by this object, so the pointers hold
// only until the next Cleanup or an update that drops passes.
void SplatMaterials::GetSplatMaterials(std::vector<Vantu::Material*>& out) const
{
    for (Vantu::Material* material : m_PassMaterials)
    {
        // Stops at the first gap, so what is returned is an unbroken run of passes starting at
        // pass 0.
        if (material == nullptr)
            break;
        out.push_back(material);
    }
}
