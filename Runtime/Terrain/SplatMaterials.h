#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Math/ColorRGBA.h"

class Shader;
struct SplatProperties;
namespace Vantu
{
class Material;
}

// The three shader names of a terrain material type: first pass, add pass
// and base map.
struct SplatShaderNames
{
    const char* firstPass;
    const char* addPass;
    const char* basemap;
};

// The names of material type 0 (standard), 1 (diffuse), 2 (specular);
// any other type takes those of type 1.
const SplatShaderNames& GetSplatShaderNames(int materialType);

// The materials a terrain is drawn with: one pass material per alphamap (up
// to eight; pass 0 with the first-pass shader, the others with the add-pass
// shader), each blending four layers, and the base-map material for distant
// patches. Made from the terrain's asset and an optional custom template;
// owned here and destroyed with it. Main thread only.
class SplatMaterials
{
public:
    enum
    {
        kMaxPasses = 8,
    };

    SplatMaterials(int32_t terrainDataID, int32_t templateID, const SplatShaderNames* shaderNames,
                   ColorRGBA32 legacySpecular, float legacyShininess);
    ~SplatMaterials();
    SplatMaterials(const SplatMaterials&) = delete;
    SplatMaterials& operator=(const SplatMaterials&) = delete;

    void Cleanup();
    void SetTerrainData(int32_t terrainDataID);
    void SetMaterialTemplate(int32_t templateID, const SplatShaderNames* shaderNames);
    void UpdateMaterials();
    // Appends the pass materials in pass order up to the first absent one.
    void GetSplatMaterials(std::vector<Vantu::Material*>& out) const;
    Vantu::Material* GetBasemapMaterial() const { return m_BasemapMaterial; }

    Vantu::Material* GetPassMaterial(int pass) const { return m_PassMaterials[pass]; }
    // 0 base map, 1 first pass, 2 add pass.
    Shader* GetShader(int index) const { return m_Shaders[index]; }

private:
    void FindShaders();
    void UpdateSplatMaterials(Vantu::Material* copyFrom, bool noTemplate);
    void UpdateBasemapMaterial(Vantu::Material* copyFrom, bool noTemplate);
    bool AnyMaterialHasProperty(int32_t property) const;
    void SetLegacySpecularProperties(Vantu::Material& material, const SplatProperties& ids) const;

    int32_t m_TerrainData;
    int32_t m_MaterialTemplate;
    int32_t m_TemplateHash = -1;
    const SplatShaderNames* m_ShaderNames;
    ColorRGBA32 m_LegacySpecular;
    float m_LegacyShininess;
    Shader* m_Shaders[3] = {nullptr, nullptr, nullptr};
    Vantu::Material* m_PassMaterials[kMaxPasses] = {};
    Vantu::Material* m_BasemapMaterial = nullptr;
};
