#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Mono/Tests/ScriptingTestSupport.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/Tests/ShaderPassTestSupport.h"
#include "Runtime/Terrain/SplatMaterials.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/Tests/TerrainDataTestWriter.h"

namespace
{
const char* const kSplatPrograms = ShaderPassTesting::kWhiteProgramsGLES3;

// The layer properties of a four-layer splat pass.
std::string LayerProperties(bool metallic)
{
    std::string text = "_Control (\"Control\", 2D) = \"red\" {} _MainTex (\"Base\", 2D) = \"white\" {} ";
    for (int j = 0; j < 4; ++j)
    {
        const std::string n = std::to_string(j);
        text += "_Splat" + n + " (\"Layer\", 2D) = \"white\" {} _Normal" + n + " (\"Normal\", 2D) = \"bump\" {} ";
        text += "_Specular" + n + " (\"Specular\", Color) = (1,1,1,1) _Smoothness" + n +
                " (\"Smoothness\", Range(0,1)) = 0.5 ";
        if (metallic)
            text += "_Metallic" + n + " (\"Metallic\", Range(0,1)) = 0.25 ";
    }
    return text;
}

std::string TerrainShaderText(const std::string& name, const std::string& properties, const std::string& tags,
                              const std::string& extra)
{
    return "Shader \"" + name + "\" { Properties { " + properties + " } SubShader { Tags { " + tags + " } Pass { " +
           kSplatPrograms + " } } " + extra + " }";
}

float Level(float, float)
{
    return 0.0f;
}

// Passes without texture stages still need a combiner handle to count as supported.
using SplatDevice = ShaderPassTesting::CombinerProgramDevice;

class TerrainSplatMaterials : public testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureEngineClassesInitialized(); }
    void SetUp() override
    {
        Shadrel::InitializeShaderSystem();
        SetGfxDevice(&m_Device);
        GetShaderGlobalState().keywordWordCount = 2;
        m_PreviousMapper = GetManagerSlot(kScriptMapperSlot);
        m_BaseMapper = m_Mapper = MakeLiveObject<ScriptMapper>();
        SetManagerSlot(kScriptMapperSlot, m_Mapper);
        m_Data = Make<TerrainData>();
        FillTerrainTestHeights(m_Data->GetHeightmap(), 0, Level);
        m_Data->GetHeightmap().SetScale(Vector3f(8, 10, 4));
    }
    void TearDown() override
    {
        m_Materials.reset();
        for (auto it = m_Made.rbegin(); it != m_Made.rend(); ++it)
            DestroySingleObject(*it);
        SetManagerSlot(kScriptMapperSlot, m_PreviousMapper);
        DestroySingleObject(m_BaseMapper);
        Shader::ShutdownShaderSystem();
        SetGfxDevice(nullptr);
        DestroyShaderGlobalState();
    }
    template <class T>
    T* Make()
    {
        T* object = MakeLiveObject<T>();
        m_Made.push_back(object);
        return object;
    }
    Shader* AddShader(const std::string& name, const std::string& properties, const std::string& tags = "",
                      const std::string& extra = "")
    {
        Shader* shader = Make<Shader>();
        EXPECT_TRUE(shader->SetScriptTextAndApply(TerrainShaderText(name, properties, tags, extra)));
        m_Mapper->AddShader(PPtr<Shader>(shader), name);
        return shader;
    }
    // The three shaders of the standard material type and "Diffuse".
    void AddStandardShaders(bool metallic = true, const std::string& firstExtra = "")
    {
        AddShader("Terrain/Standard", LayerProperties(metallic), "\"SplatCount\" = \"4\" \"Queue\" = \"Geometry-100\"",
                  firstExtra);
        AddShader("Hidden/Terrain/Splatmap/Standard-AddPass", LayerProperties(metallic),
                  "\"SplatCount\" = \"4\" \"Queue\" = \"Geometry-99\"");
        AddShader("Diffuse",
                  "_MainTex (\"Base\", 2D) = \"white\" {} _MetallicTex (\"M\", 2D) = \"black\" {} "
                  "_SpecularTex (\"S\", 2D) = \"black\" {} _SpecColor (\"Specular colour\", Color) = (1,1,1,1) "
                  "_Shininess (\"Shininess\", Float) = 0.5");
    }
    Texture2D* MakeTexture(int format)
    {
        Texture2D* texture = Make<Texture2D>();
        texture->InitTexture(4, 4, format, kTextureInitMipMap, 1);
        return texture;
    }
    // Layers of RGBA32 textures tiled (16, 8) offset (4, 2), each with
    // its own specular colour and metallic value; alphamaps as given.
    void AddLayers(int layers, int alphamaps)
    {
        SplatDatabase& db = m_Data->GetSplatDatabase();
        for (int i = 0; i < layers; ++i)
        {
            SplatPrototype layer;
            layer.texture = PPtr<Texture2D>(MakeTexture(kTexFormatRGBA32));
            layer.tileSize = Vector2f(16, 8);
            layer.tileOffset = Vector2f(4, 2);
            layer.specularMetallic = Vector4f(0.1f * float(i), 0.2f, 0.3f, 0.05f * float(i));
            layer.smoothness = 0.375f;
            db.m_Splats.push_back(layer);
        }
        for (int i = 0; i < alphamaps; ++i)
        {
            Texture2D* alpha = Make<Texture2D>();
            alpha->InitTexture(db.m_AlphamapResolution, db.m_AlphamapResolution, kTexFormatARGB32, kTextureInitMipMap,
                               1);
            db.m_AlphaTextures.push_back(PPtr<Texture2D>(alpha));
        }
    }
    SplatMaterials& Build(int materialType = 0, int32_t templateID = 0)
    {
        m_Materials =
            std::make_unique<SplatMaterials>(m_Data->GetInstanceID(), templateID, &GetSplatShaderNames(materialType),
                                             ColorRGBA32(255, 128, 0, 51), 0.75f);
        return *m_Materials;
    }
    // A mapper of its own for shaders under names already taken.
    void UseFreshMapper()
    {
        m_Mapper = Make<ScriptMapper>();
        SetManagerSlot(kScriptMapperSlot, m_Mapper);
    }
    static int32_t Id(const char* name) { return FastPropertyName::Intern(name); }
    static bool HasNormalKeyword(Vantu::Material* material)
    {
        return material->GetShaderKeywords().IsEnabled(ShaderKeywordRegistry::GetOrCreate("TERRAIN_NORMALS"));
    }

    SplatDevice m_Device;
    Object* m_PreviousMapper = nullptr;
    ScriptMapper* m_Mapper = nullptr;
    ScriptMapper* m_BaseMapper = nullptr;
    TerrainData* m_Data = nullptr;
    std::vector<Object*> m_Made;
    std::unique_ptr<SplatMaterials> m_Materials;
};
}  // namespace

// Five layers over two alphamaps: two passes; pass 1 holds layer 4 and
// clears the other slots; every pass queue is the shader's plus its index.
TEST_F(TerrainSplatMaterials, PassesFollowTheAlphamaps)
{
    AddStandardShaders();
    AddLayers(5, 2);
    SplatMaterials& materials = Build();
    std::vector<Vantu::Material*> passes;
    materials.GetSplatMaterials(passes);
    ASSERT_EQ(passes.size(), 2u);
    EXPECT_EQ(passes[0]->GetShader()->GetName(), std::string("Terrain/Standard"));
    EXPECT_EQ(passes[1]->GetShader()->GetName(), std::string("Hidden/Terrain/Splatmap/Standard-AddPass"));
    EXPECT_EQ(passes[0]->GetActualRenderQueue(), 1900);
    EXPECT_EQ(passes[1]->GetActualRenderQueue(), 1902);
    EXPECT_EQ(passes[0]->GetHideFlags(), 61);
    const SplatDatabase& db = m_Data->GetSplatDatabase();
    EXPECT_EQ(passes[0]->GetTexture(Id("_Control")), db.GetAlphaTexture(0));
    EXPECT_EQ(passes[1]->GetTexture(Id("_Control")), db.GetAlphaTexture(1));
    EXPECT_EQ(passes[1]->GetTexture(Id("_Splat0")), static_cast<Texture2D*>(db.m_Splats[4].texture));
    for (const char* name : {"_Splat1", "_Splat2", "_Splat3"})
        EXPECT_EQ(passes[1]->GetTexture(Id(name)), nullptr) << name;
    for (const char* name : {"_Specular1", "_Specular2", "_Specular3"})
    {
        const ColorRGBAf c = passes[1]->GetColor(Id(name));
        EXPECT_EQ(c.r + c.g + c.b + c.a, 0.0f) << name;
    }
    EXPECT_FLOAT_EQ(passes[1]->GetFloat(Id("_Metallic1")), 0.0f);
    EXPECT_FLOAT_EQ(passes[1]->GetFloat(Id("_Metallic0")), 0.2f);
    const ColorRGBAf specular = passes[0]->GetColor(Id("_Specular2"));
    EXPECT_FLOAT_EQ(specular.r, 0.2f);
    EXPECT_FLOAT_EQ(specular.a, 0.0f);
    // Terrain 128 x 64: scale (8, 8), offset (8 * 4 / 128, 8 * 2 / 64).
    const Shadrel::VantuTexEnv& env = passes[0]->GetSavedProperties().texEnvs.at(Id("_Splat0"));
    EXPECT_FLOAT_EQ(env.scale[0], 8.0f);
    EXPECT_FLOAT_EQ(env.scale[1], 8.0f);
    EXPECT_FLOAT_EQ(env.offset[0], 0.25f);
    EXPECT_FLOAT_EQ(env.offset[1], 0.25f);
    EXPECT_EQ(passes[0]->GetTexture(Id("_MainTex")), m_Data->GetSplatDatabase().GetColorBasemapObject());

    // One alphamap fewer: the extra pass goes at once.
    m_Data->GetSplatDatabase().m_AlphaTextures.resize(1);
    materials.UpdateMaterials();
    passes.clear();
    materials.GetSplatMaterials(passes);
    EXPECT_EQ(passes.size(), 1u);
}

TEST_F(TerrainSplatMaterials, NoAlphamapsStillGiveOnePass)
{
    AddStandardShaders();
    AddLayers(2, 0);
    SplatMaterials& materials = Build();
    std::vector<Vantu::Material*> passes;
    materials.GetSplatMaterials(passes);
    ASSERT_EQ(passes.size(), 1u);
    EXPECT_EQ(passes[0]->GetTexture(Id("_Control")), nullptr);
    EXPECT_NE(passes[0]->GetTexture(Id("_Splat1")), nullptr);
}

// The normal-map keyword is set on a pass with a normal map and cleared on
// one without, whatever the template's keywords hold; smoothness is 1 for
// a layer format with alpha and the layer's value otherwise.
TEST_F(TerrainSplatMaterials, NormalKeywordPerPassAndSmoothnessByFormat)
{
    // The template's shader names its add pass: type 3 would look for the
    // diffuse one by name.
    AddStandardShaders(true, "Dependency \"AddPassShader\" = \"Hidden/Terrain/Splatmap/Standard-AddPass\"");
    AddLayers(6, 2);
    SplatDatabase& db = m_Data->GetSplatDatabase();
    db.m_Splats[1].normalMap = PPtr<Texture2D>(MakeTexture(kTexFormatRGBA32));
    db.m_Splats[2].texture = PPtr<Texture2D>(MakeTexture(kTexFormatRGB24));
    Vantu::Material* materialTemplate = Make<Vantu::Material>();
    materialTemplate->SetShader(m_Mapper->FindShader("Terrain/Standard"));
    materialTemplate->SetShaderKeywordsFromString("TERRAIN_NORMALS");
    SplatMaterials& materials = Build(3, materialTemplate->GetInstanceID());
    std::vector<Vantu::Material*> passes;
    materials.GetSplatMaterials(passes);
    ASSERT_EQ(passes.size(), 2u);
    EXPECT_EQ(materials.GetShader(2), m_Mapper->FindShader("Hidden/Terrain/Splatmap/Standard-AddPass"));
    EXPECT_TRUE(HasNormalKeyword(passes[0]));
    EXPECT_FALSE(HasNormalKeyword(passes[1]));
    EXPECT_EQ(passes[0]->GetTexture(Id("_Normal1")), static_cast<Texture2D*>(db.m_Splats[1].normalMap));
    EXPECT_FLOAT_EQ(passes[0]->GetFloat(Id("_Smoothness0")), 1.0f);
    EXPECT_FLOAT_EQ(passes[0]->GetFloat(Id("_Smoothness2")), 0.375f);
    // Layers past the last leave smoothness as it was.
    EXPECT_FLOAT_EQ(passes[1]->GetFloat(Id("_Smoothness3")), 0.5f);
}

// The specular type takes its own base-map shader unless its first pass
// names another; the standard type with none of its shaders falls back to
// "Diffuse" for all three with one error.
TEST_F(TerrainSplatMaterials, ShaderSearchAndFallbacks)
{
    AddStandardShaders();
    Shader* specularBase = AddShader("Hidden/Terrain/Splatmap/Specular-Base", "_MainTex (\"B\", 2D) = \"white\" {}");
    Shader* otherBase = AddShader("Tests/Other Base", "_MainTex (\"B\", 2D) = \"white\" {}");
    AddShader("Terrain/Specular", LayerProperties(false), "\"SplatCount\" = \"4\"");
    AddLayers(1, 1);
    EXPECT_EQ(Build(2).GetShader(0), specularBase);
    Shader* diffuse = m_Mapper->FindShader("Diffuse");
    EXPECT_EQ(m_Materials->GetShader(2), diffuse);

    UseFreshMapper();
    m_Mapper->AddShader(PPtr<Shader>(otherBase), "Tests/Other Base");
    m_Mapper->AddShader(PPtr<Shader>(specularBase), "Hidden/Terrain/Splatmap/Specular-Base");
    AddShader("Terrain/Specular", LayerProperties(false), "\"SplatCount\" = \"4\"",
              "Dependency \"BaseMapShader\" = \"Tests/Other Base\"");
    EXPECT_EQ(Build(2).GetShader(0), otherBase);

    UseFreshMapper();
    m_Mapper->AddShader(PPtr<Shader>(diffuse), "Diffuse");
    {
        LogEntryRecorder log;
        SplatMaterials& materials = Build(0);
        int errors = 0;
        for (const LogEntryRecorder::Entry& entry : log.Entries())
            if ((entry.mode & kLogModeError) != 0)
            {
                ++errors;
                EXPECT_EQ(entry.text.substr(0, entry.text.find('\n')),
                          "Unable to find shaders used for the terrain engine. Please include Terrain/Diffuse shader "
                          "in Graphics settings.");
            }
        EXPECT_EQ(errors, 1);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(materials.GetShader(i), diffuse) << i;
        // "Diffuse" has no "SplatCount": only its main texture and the legacy specular values.
        Vantu::Material* pass = materials.GetPassMaterial(0);
        ASSERT_NE(pass, nullptr);
        const ColorRGBAf specular = pass->GetColor(Id("_SpecColor"));
        EXPECT_FLOAT_EQ(specular.g, 128.0f / 255.0f);
        EXPECT_FLOAT_EQ(pass->GetFloat(Id("_Shininess")), 0.75f);
    }
    // Not even "Diffuse": no pass material and no base-map material.
    UseFreshMapper();
    {
        LogEntryRecorder log;
        SplatMaterials& materials = Build(0);
        std::vector<Vantu::Material*> passes;
        materials.GetSplatMaterials(passes);
        EXPECT_TRUE(passes.empty());
        EXPECT_EQ(materials.GetBasemapMaterial(), nullptr);
    }
}

// A first pass with "_Metallic0" gives the base-map material the metallic
// base map in "_MetallicTex" and makes the splat database want metallic
// values, which dirties the base map; without it the map goes to
// "_SpecularTex".
class TerrainSplatMaterialsMetallic : public TerrainSplatMaterials, public testing::WithParamInterface<bool>
{
};

TEST_P(TerrainSplatMaterialsMetallic, PropertySwitchesTheBasemap)
{
    const bool metallic = GetParam();
    AddStandardShaders(metallic);
    AddLayers(1, 1);
    SplatDatabase& db = m_Data->GetSplatDatabase();
    db.m_MaterialRequiresMetallic = !metallic;
    db.RecalculateBasemap(false);
    ASSERT_FALSE(db.IsBasemapDirty());
    SplatMaterials& materials = Build();
    EXPECT_EQ(db.m_MaterialRequiresMetallic, metallic);
    EXPECT_TRUE(db.IsBasemapDirty());
    Vantu::Material* base = materials.GetBasemapMaterial();
    ASSERT_NE(base, nullptr);
    EXPECT_NE(db.GetMetallicBasemap(), nullptr);
    EXPECT_EQ(base->GetTexture(Id(metallic ? "_MetallicTex" : "_SpecularTex")), db.GetMetallicBasemap());
    EXPECT_EQ(base->GetTexture(Id(metallic ? "_SpecularTex" : "_MetallicTex")), nullptr);
    EXPECT_EQ(base->GetTexture(Id("_MainTex")), db.GetBasemap());
}

INSTANTIATE_TEST_SUITE_P(TerrainSplatMaterials, TerrainSplatMaterialsMetallic, testing::Bool());
