#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/ForwardShadows.h"
#include "Runtime/Camera/IQualityOptions.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderTexturePool.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/RenderingCommandBuffer.h"
#include "Runtime/Camera/ShadowCulling.h"
#include "Runtime/Camera/Shadows.h"
#include "Runtime/Camera/Tests/CameraGLESTestSupport.h"
#include "Runtime/Camera/Tests/CameraTestShaders.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Shaders/BuiltinShaders.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/Tests/ShadersStoredObjectSupport.h"
#include "Runtime/Testing/HeadlessGlesContext.h"
#include "Runtime/Testing/ScopedModuleInterface.h"

namespace
{
// A depth-only caster pass and nothing else.
std::string CasterShader(const char* cull = "Cull Back")
{
    return TestCasterShader("Tests/ShadowCaster", (std::string("ZWrite On ZTest LEqual ") + cull).c_str());
}

// A unit square in its local x-z plane, drawn as two triangles; counts its draws.
class SquareCaster final : public BaseRenderer
{
public:
    SquareCaster(Vantu::Material* material, const Vector3f& centre, float half, int type = kRendererMesh)
        : BaseRenderer(type), m_Material(material)
    {
        SetCastShadows(1);
        TransformInfo& info = GetWritableTransformInfo();
        info.worldMatrix.SetTRS(centre, Quaternionf::Identity(), Vector3f(half, 1.0f, half));
        info.localAABB = AABB{Vector3f(0, 0, 0), Vector3f(1, 0.01f, 1)};
        info.worldAABB = AABB{centre, Vector3f(half, 0.01f, half)};
    }
    void Render(int, const ChannelAssigns& channels) override
    {
        ++draws;
        if (log != nullptr)
            log->push_back({name, GetGfxDevice()->GetForceCullMode()});
        DrawTestSquare(*GetGfxDevice(), channels, 1.0f, true);
    }
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 1; }
    PPtr<Vantu::Material> GetMaterial(int) const override { return m_Material; }
    void UpdateTransformInfo() override {}
    int draws = 0;
    // Each draw: the caster's name and the forced cull mode it drew with.
    std::vector<std::pair<char, int>>* log = nullptr;
    char name = '?';

private:
    Vantu::Material* m_Material;
};

const int kWidth = 64;
const int kHeight = 48;

class CameraShadowMapsGLES : public CameraGLESTest
{
protected:
    CameraShadowMapsGLES()
    {
        m_Width = kWidth;
        m_Height = kHeight;
    }
    void SetUp() override
    {
        CameraGLESTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_Quality = std::make_unique<ScopedModuleInterface<IQualityOptions>>(&quality);
        quality.quality.shadows = 2;
        quality.quality.distance = 40.0f;
        quality.quality.cascades = 4;
        quality.quality.resolution = 3;

        Vantu::GameObject* eye = CreateGameObject("Eye", "Transform", "Camera", nullptr);
        m_Objects.push_back(eye);
        eye->GetTransform()->SetPositionAndRotation(Vector3f(0, 8, -12), EulerToQuaternion(Vector3f(0.5f, 0.0f, 0.0f)));
        camera = static_cast<Camera*>(eye->GetComponentExactClassID(ClassID(Camera)));
        camera->SetNear(0.5f);
        camera->SetFar(60.0f);

        material = MakeMaterial(CasterShader());
    }
    void TearDown() override
    {
        cull.reset();
        m_Quality.reset();
        CameraGLESTest::TearDown();
    }
    Light& MakeLight(int type, const Vector3f& position, const Vector3f& eulerRadians, float range)
    {
        Vantu::GameObject* object = CreateGameObject("Lamp", "Transform", "Light", nullptr);
        m_Objects.push_back(object);
        object->GetTransform()->SetPositionAndRotation(position, EulerToQuaternion(eulerRadians));
        Light& light = *static_cast<Light*>(object->GetComponentExactClassID(ClassID(Light)));
        light.SetType(type);
        light.SetRange(range);
        light.SetSpotAngle(90.0f);
        light.GetShadows().m_Type = 1;
        light.UpdateTransformCache();
        light.RecalculateDerivedData();
        return light;
    }
    // A scene node and its bounds per caster.
    void SetNodes(const std::vector<SquareCaster*>& casters)
    {
        nodes.clear();
        bounds.clear();
        for (SquareCaster* caster : casters)
        {
            SceneNode node;
            node.renderer = caster;
            nodes.push_back(node);
            bounds.push_back(caster->GetTransformInfo().worldAABB);
        }
    }
    // The camera's shadow cull data, made afresh.
    ShadowCullData& CameraCullData()
    {
        cull = std::make_unique<CullResults>();
        cull->parameters.cullLights = 1;
        PrepareCameraShadowCulling(*camera, Vector3f(0, 8, -12), *cull);
        EXPECT_NE(nullptr, cull->shadowCullData);
        return *cull->shadowCullData;
    }
    // The light's shadowed record with every caster in the dynamic list.
    void PrepareLight(Light& light, std::vector<SquareCaster*> casters)
    {
        SetNodes(casters);
        indices.resize(nodes.size());
        for (size_t i = 0; i < indices.size(); ++i)
            indices[i] = int32_t(i);
        shadowed = ShadowedLight();
        shadowed.parameters.renderers[kDynamicRenderers] =
            RendererList{bounds.data(), nodes.data(), uint64_t(nodes.size())};
        shadowed.casters[kDynamicRenderers] =
            IndexList{indices.data(), int32_t(indices.size()), int32_t(indices.size())};
        active = ActiveLight();
        active.light = &light;
        active.shadowedLight = &shadowed;
        active.lightType = light.GetType();
        active.screenRect = Rectf{0, 0, 1, 1};
        data = CameraCullData();
    }
    RenderTexture* Render(const MinMaxAABB& receivers)
    {
        return RenderShadowMap(data, active, receivers, GetShaderGlobalState(), matrices);
    }
    // One caster record and one draw per caster, for drawing them directly.
    void MakeDrawLists(const std::vector<SquareCaster*>& casters)
    {
        SetNodes(casters);
        records.clear();
        draws.clear();
        for (size_t i = 0; i < casters.size(); ++i)
        {
            ShadowCasterRecord record;
            record.node = &nodes[i];
            record.worldBox = &bounds[i];
            record.firstDraw = uint64_t(i);
            record.endDraw = uint64_t(i + 1);
            records.push_back(record);
            ShadowCasterDraw draw;
            Vantu::Material* m = casters[i]->GetMaterial(0);
            draw.material = m;
            draw.shader = m->GetShader();
            draw.subShaderIndex = 0;
            draws.push_back(draw);
        }
    }
    // The camera's cull data seen from the origin down +z, so that the
    // casters' depth bands follow their z.
    ShadowCullData& DepthAlongZ()
    {
        ShadowCullData& shadow = CameraCullData();
        shadow.viewProjection.SetPerspective(60.0f, 1.0f, 1.0f, 100.0f);
        Matrix4x4f flip;
        flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
        shadow.viewProjection.MultiplyInPlace(flip);
        return shadow;
    }
    Vantu::Material* MakeMaterial(const std::string& shaderText)
    {
        return MakeShaderMaterial(shaderText.c_str(), ColorRGBAf(1, 1, 1, 1));
    }
    // The target made active and its buffers (the clear flags) cleared to
    // black and far, over the whole of it.
    void ClearTarget(RenderTexture* target, int width, int height, uint32_t buffers)
    {
        RenderTexture::SetActive(target);
        const int viewport[4] = {0, 0, width, height};
        m_Device->SetViewport(viewport);
        const float black[4] = {0, 0, 0, 1};
        m_Device->Clear(buffers, black, 1.0f, 0);
    }
    static MinMaxAABB Ground()
    {
        MinMaxAABB box;
        box.Encapsulate(Vector3f(-10, -0.1f, -10));
        box.Encapsulate(Vector3f(10, 0.1f, 10));
        return box;
    }

    CameraTestQuality quality;
    std::unique_ptr<ScopedModuleInterface<IQualityOptions>> m_Quality;
    Camera* camera = nullptr;
    Vantu::Material* material = nullptr;
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    std::vector<int32_t> indices;
    ShadowedLight shadowed;
    ActiveLight active;
    ShadowCullData data;
    Matrix4x4f matrices[kMaxShadowCascades];
    std::vector<ShadowCasterRecord> records;
    std::vector<ShadowCasterDraw> draws;
    std::unique_ptr<CullResults> cull;
};
}  // namespace

TEST_F(CameraShadowMapsGLES, EachLightTypeRendersItsMapAndRestoresTheDevice)
{
    SquareCaster caster(material, Vector3f(0, 2, 0), 1.0f);
    struct Case
    {
        const char* name;
        int type;
        Vector3f position;
        Vector3f euler;
        int expectedDraws;
        int dimension;
    };
    const Case cases[] = {
        {"spot pointing down", kLightSpot, Vector3f(0, 6, 0), Vector3f(1.5707964f, 0, 0), 1, 2},
        {"point above", kLightPoint, Vector3f(0, 6, 0), Vector3f(0, 0, 0), 1, 4},
        {"directional, one cascade without a collector", kLightDirectional, Vector3f(0, 0, 0), Vector3f(1.2f, 0.3f, 0),
         1, 2},
    };
    RenderTexturePool& pool = *GetRenderTexturePool();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Light& light = MakeLight(c.type, c.position, c.euler, 20.0f);
        PrepareLight(light, {&caster});
        caster.draws = 0;
        const int viewport[4] = {3, 4, 20, 10};
        m_Device->SetViewport(viewport);
        m_Device->SetForceCullMode(2);
        m_Device->SetUserBackfaceMode(false);
        const size_t takenBefore = pool.GetTakenCount();
        RenderTexture* map = Render(Ground());
        ASSERT_NE(nullptr, map);
        EXPECT_TRUE(pool.IsTaken(map));
        EXPECT_EQ(takenBefore + 1, pool.GetTakenCount());
        EXPECT_STREQ("Shadowmap", map->GetName());
        EXPECT_EQ(c.dimension, map->GetDimension());
        EXPECT_EQ(map->GetWidth(), map->GetHeight()) << "one cascade: a square map";
        EXPECT_GE(map->GetWidth(), 16);
        // Once, or on the faces of the cube that see it.
        if (c.type == kLightPoint)
        {
            EXPECT_GE(caster.draws, 1);
            EXPECT_LE(caster.draws, 6);
        }
        else
        {
            EXPECT_EQ(c.expectedDraws, caster.draws);
        }
        int after[4];
        m_Device->GetViewport(after);
        EXPECT_EQ(std::vector<int>(viewport, viewport + 4), std::vector<int>(after, after + 4));
        EXPECT_EQ(2, m_Device->GetForceCullMode());
        EXPECT_FALSE(m_Device->GetUserBackfaceMode());
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
        pool.ReleaseTemporaryTexture(map);
    }
}

TEST_F(CameraShadowMapsGLES, FailuresReturnNullAndLeaveNoTextureTaken)
{
    RenderTexturePool& pool = *GetRenderTexturePool();
    Light& light = MakeLight(kLightSpot, Vector3f(0, 6, 0), Vector3f(1.5707964f, 0, 0), 20.0f);
    const size_t takenBefore = pool.GetTakenCount();

    PrepareLight(light, {});
    EXPECT_EQ(nullptr, Render(Ground())) << "no casters";
    EXPECT_EQ(takenBefore, pool.GetTakenCount());

    // A caster without a caster pass adds no draw.
    Vantu::Material* noCasterMaterial = MakeMaterial("Shader \"Tests/NoCaster\" { SubShader { Pass { } } }");
    SquareCaster without(noCasterMaterial, Vector3f(0, 2, 0), 1.0f);
    PrepareLight(light, {&without});
    EXPECT_EQ(nullptr, Render(Ground()));
    EXPECT_EQ(takenBefore, pool.GetTakenCount());
    EXPECT_EQ(0, without.draws);

    SquareCaster caster(material, Vector3f(0, 2, 0), 1.0f);
    PrepareLight(light, {&caster});
    EXPECT_EQ(nullptr, Render(MinMaxAABB())) << "no receivers";
    EXPECT_EQ(takenBefore, pool.GetTakenCount());
    EXPECT_EQ(0, caster.draws);
}

// Two cascades on a device with a collector pass share one map of half the
// height, each in its own tile; the matrices map into the tiles.
TEST_F(CameraShadowMapsGLES, TwoCascadesShareOneMapInTiles)
{
    GetGraphicsCaps().hasShadowCollectorPass = true;
    quality.quality.cascades = 2;
    quality.quality.cascade2Split = 0.3f;
    SquareCaster near(material, Vector3f(0, 1, -6), 1.0f);
    SquareCaster far(material, Vector3f(0, 1, 15), 1.0f);
    Light& sun = MakeLight(kLightDirectional, Vector3f(0, 0, 0), Vector3f(1.3f, 0.2f, 0), 20.0f);
    PrepareLight(sun, {&near, &far});
    RenderTexture* map = Render(Ground());
    ASSERT_NE(nullptr, map);
    EXPECT_EQ(map->GetWidth() / 2, map->GetHeight());
    EXPECT_EQ(2, data.cascadeCount);
    EXPECT_FLOAT_EQ(0.5f, data.splitDistances[0]);
    EXPECT_FLOAT_EQ(0.5f + 39.5f * 0.3f, data.splitDistances[1]);
    EXPECT_FLOAT_EQ(40.0f, data.splitDistances[2]);
    // The near caster projects into the left tile of cascade 0.
    const Vector3f centre(0, 1, -6);
    const float u = matrices[0][0] * centre.x + matrices[0][4] * centre.y + matrices[0][8] * centre.z + matrices[0][12];
    EXPECT_GE(u, 0.0f);
    EXPECT_LE(u, 0.5f);
    // Every cascade's matrix maps the far caster into that cascade's tile.
    const Vector3f farCentre(0, 1, 15);
    const float u1 =
        matrices[1][0] * farCentre.x + matrices[1][4] * farCentre.y + matrices[1][8] * farCentre.z + matrices[1][12];
    EXPECT_GE(u1, 0.5f);
    EXPECT_LE(u1, 1.0f);
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    GetRenderTexturePool()->ReleaseTemporaryTexture(map);
}

// Draws sort one-sided before two-sided and, within one material state, near
// before far; the forced cull mode is off only for the two-sided caster and
// ends at -1. A cascade bit no caster carries draws nothing.
TEST_F(CameraShadowMapsGLES, CasterDrawOrderAndCullModeSwitches)
{
    Vantu::Material* other = MakeMaterial(CasterShader("Cull Front"));

    std::vector<std::pair<char, int>> log;
    SquareCaster farA(material, Vector3f(0, 0, 30), 1.0f);
    SquareCaster nearA(material, Vector3f(0, 0, 5), 1.0f);
    SquareCaster twoSided(other, Vector3f(0, 0, 2), 1.0f);
    SquareCaster farB(other, Vector3f(0, 0, 20), 1.0f);
    twoSided.SetCastShadows(2);
    SquareCaster* all[] = {&farA, &twoSided, &nearA, &farB};
    const char names[] = {'F', 'T', 'N', 'B'};
    for (int i = 0; i < 4; ++i)
    {
        all[i]->log = &log;
        all[i]->name = names[i];
    }
    MakeDrawLists({&farA, &twoSided, &nearA, &farB});
    ShadowCullData& shadow = DepthAlongZ();

    m_Device->SetForceCullMode(-1);
    const int statsBefore = m_Device->GetFrameStats().shadowCounters[0];
    RenderShadowCasters(0, records.data(), records.size(), draws.data(), shadow, GetShaderGlobalState());
    ASSERT_EQ(4u, log.size());
    // The one-sided draws first, by material, near before far inside one.
    const bool materialFirst = log[0].first == 'N';
    const std::vector<char> expected =
        materialFirst ? std::vector<char>{'N', 'F', 'B', 'T'} : std::vector<char>{'B', 'N', 'F', 'T'};
    std::vector<char> order;
    for (const auto& entry : log)
        order.push_back(entry.first);
    EXPECT_EQ(expected, order);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(-1, log[i].second) << "one-sided caster " << log[i].first;
    EXPECT_EQ(0, log[3].second) << "the two-sided caster draws with culling off";
    EXPECT_EQ(-1, m_Device->GetForceCullMode());
    EXPECT_EQ(statsBefore + 4, m_Device->GetFrameStats().shadowCounters[0]);

    // A bit no caster carries: nothing drawn, the device as it was.
    log.clear();
    m_Device->SetForceCullMode(2);
    float view[16];
    std::memcpy(view, m_Device->GetViewMatrix(), sizeof(view));
    RenderShadowCasters(3, records.data(), records.size(), draws.data(), shadow, GetShaderGlobalState());
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(2, m_Device->GetForceCullMode());
    EXPECT_EQ(0, std::memcmp(view, m_Device->GetViewMatrix(), sizeof(view)));
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

namespace
{
// Shows the normal bias each caster draws with in red and the depth bias
// in green.
std::string BiasCasterShader()
{
    return TestShader(
        "Tests/BiasCaster",
        TestGLES3Pass(
            "Name \"CASTER\" Tags { \"LightMode\" = \"ShadowCaster\" } ZWrite Off ZTest Always Cull Off",
            TestMvpVertex(),
            "uniform highp vec4 vantu_LightShadowBias;\n"
            "void main() { _glesFragData = vec4(vantu_LightShadowBias.z, vantu_LightShadowBias.x, 0.0, 1.0); }"));
}
}  // namespace

// Particles, trails, lines and particle systems cast without normal bias,
// also when they share a material with a mesh drawn just before or after
// them; the mesh keeps the bias, and the value set before the casters is
// the one left afterwards.
TEST_F(CameraShadowMapsGLES, LegacyEffectCastersDrawWithoutNormalBias)
{
    Vantu::Material* biasMaterial = MakeMaterial(BiasCasterShader());
    int biasIndex = -1;
    ASSERT_TRUE(FindBuiltinVector("vantu_LightShadowBias", &biasIndex));
    const Vector4f bias(0.25f, 1.0f, 0.5f, 0.0f);
    struct Case
    {
        int type;
        bool effectNearer;
        bool withoutNormalBias;
    };
    const Case cases[] = {
        {kRendererLegacyParticles, true, true}, {kRendererTrail, false, true},  {kRendererLine, true, true},
        {kRendererParticleSystem, false, true}, {kRendererSprite, true, false}, {kRendererBillboard, false, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        // Depth follows z: the nearer caster draws first. The device maps
        // world x and z to the screen.
        SquareCaster mesh(biasMaterial, Vector3f(-4, 0, c.effectNearer ? 6.0f : 2.0f), 1.5f);
        SquareCaster effect(biasMaterial, Vector3f(4, 0, c.effectNearer ? 2.0f : 6.0f), 1.5f, c.type);
        MakeDrawLists({&mesh, &effect});
        ShadowCullData& shadow = DepthAlongZ();
        ClearTarget(nullptr, kWidth, kHeight, 1);
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        const float topDown[16] = {0.125f, 0, 0, 0, 0, 0, 0, 0, 0, 0.125f, 0, 0, 0, 0, 0, 1};
        m_Device->SetProjectionMatrix(identity);
        m_Device->SetViewMatrix(topDown);
        Vector4f& value = m_Device->GetBuiltinParamValues().vectors[biasIndex];
        value = bias;

        RenderShadowCasters(0, records.data(), records.size(), draws.data(), shadow, GetShaderGlobalState());
        EXPECT_EQ(1, mesh.draws);
        EXPECT_EQ(1, effect.draws);
        EXPECT_EQ(bias.x, value.x);
        EXPECT_EQ(bias.y, value.y);
        EXPECT_EQ(bias.z, value.z) << "the normal bias other casters see";
        EXPECT_EQ(bias.w, value.w);
        uint8_t meshPixel[4] = {}, effectPixel[4] = {};
        auto at = [](float world, int size) { return int((world / 8.0f * 0.5f + 0.5f) * float(size)); };
        glReadPixels(at(-4, kWidth), at(c.effectNearer ? 6.0f : 2.0f, kHeight), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                     meshPixel);
        glReadPixels(at(4, kWidth), at(c.effectNearer ? 2.0f : 6.0f, kHeight), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                     effectPixel);
        EXPECT_NEAR(128, meshPixel[0], 2) << "the mesh casts with the normal bias";
        EXPECT_NEAR(64, meshPixel[1], 2);
        EXPECT_NEAR(c.withoutNormalBias ? 0 : 128, effectPixel[0], 2) << "the effect's normal bias";
        EXPECT_NEAR(64, effectPixel[1], 2) << "its depth bias is kept";
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    }
}

namespace
{
// The ground seen from above: world x and z to the view's x and y; each
// pixel samples the light's map at its world position.
const char kGroundVertex[] =
    "in highp vec4 _glesVertex;\n"
    "out highp vec4 worldPosition;\n"
    "void main() { worldPosition = _glesVertex; gl_Position = vec4(_glesVertex.x / 8.0, _glesVertex.z / 8.0, 0.0, "
    "1.0); }";

std::string ReceiverShader()
{
    return TestShader("Tests/ShadowReceiver",
                      TestGLES3Pass("ZTest Always ZWrite Off Cull Off", kGroundVertex,
                                    "uniform highp mat4 _World2Shadow;\n"
                                    "uniform highp sampler2DShadow _LightShadowMap;\n"
                                    "in highp vec4 worldPosition;\n"
                                    "void main() {\n"
                                    "  highp float lit = textureProj(_LightShadowMap, _World2Shadow * worldPosition);\n"
                                    "  _glesFragData = vec4(lit, lit, lit, 1.0);\n"
                                    "}"));
}

// The same ground under a point light: the cube map holds each direction's
// nearest caster distance in units of the light's range.
std::string CubeReceiverShader()
{
    return TestShader(
        "Tests/CubeShadowReceiver",
        TestGLES3Pass("ZTest Always ZWrite Off Cull Off", kGroundVertex,
                      "uniform highp vec4 _LightPositionRange;\n"
                      "uniform highp samplerCube _LightShadowMap;\n"
                      "in highp vec4 worldPosition;\n"
                      "void main() {\n"
                      "  highp vec3 toPixel = worldPosition.xyz - _LightPositionRange.xyz;\n"
                      "  highp float nearest = texture(_LightShadowMap, toPixel).r;\n"
                      "  highp float lit = length(toPixel) * _LightPositionRange.w - 0.01 < nearest ? 1.0 : 0.0;\n"
                      "  _glesFragData = vec4(lit, lit, lit, 1.0);\n"
                      "}"));
}

// A caster pass for every light type: depth for spot and directional maps,
// and the distance from the light in units of its range for cube maps.
std::string DistanceCasterPass()
{
    return TestGLES3Pass("Name \"CASTER\" Tags { \"LightMode\" = \"ShadowCaster\" } ZWrite On ZTest LEqual Cull Off",
                         TestMvpWorldVertex(),
                         "uniform highp vec4 _LightPositionRange;\n"
                         "in highp vec3 worldPosition;\n"
                         "void main() { _glesFragData = vec4(length(worldPosition - _LightPositionRange.xyz) * "
                         "_LightPositionRange.w); }");
}

const int kFootprintSize = 64;

// A square on the ground: centre x and z and half the side.
struct Footprint
{
    float x, z, half;
};

// Pixels whose centre lies in the shadow, against the analytic footprints:
// intersection over union.
double FootprintIoU(const std::vector<uint8_t>& pixels, const std::vector<Footprint>& footprints)
{
    int both = 0, either = 0;
    for (int y = 0; y < kFootprintSize; ++y)
        for (int x = 0; x < kFootprintSize; ++x)
        {
            const float wx = ((float(x) + 0.5f) / kFootprintSize * 2.0f - 1.0f) * 8.0f;
            const float wz = ((float(y) + 0.5f) / kFootprintSize * 2.0f - 1.0f) * 8.0f;
            bool expected = false;
            for (const Footprint& f : footprints)
                expected = expected || (std::fabs(wx - f.x) <= f.half && std::fabs(wz - f.z) <= f.half);
            const bool shadowed = pixels[size_t(y * kFootprintSize + x) * 4] < 128;
            both += expected && shadowed ? 1 : 0;
            either += expected || shadowed ? 1 : 0;
        }
    return either == 0 ? 0.0 : double(both) / double(either);
}
}  // namespace

// Squares over the ground: the shadow their map gives the ground matches
// the analytic footprint for a directional light overhead (the square
// itself), and for spot and point lights above them (each square scaled
// from the light by its height). The point light's squares lie off its
// axis, so that their shadows fall on several faces of its cube and a face
// in the wrong place or orientation shows.
TEST_F(CameraShadowMapsGLES, FootprintsOfSquaresOnTheGround)
{
    ASSERT_TRUE(VantuTesting::MakeHeadlessGlesContextCurrent(kFootprintSize, kFootprintSize));
    Vantu::Material* casterMaterial = MakeMaterial(TestShader("Tests/DistanceCaster", DistanceCasterPass()));
    Vantu::Material* receivers[2];
    for (int i = 0; i < 2; ++i)
    {
        receivers[i] = MakeMaterial(i == 0 ? ReceiverShader() : CubeReceiverShader());
    }
    GetRenderManager().SetWindowRect(Rectf{0, 0, float(kFootprintSize), float(kFootprintSize)});

    struct Square
    {
        Vector3f centre;
        float half;
    };
    struct Case
    {
        const char* name;
        int type;
        Vector3f position;
        std::vector<Square> squares;
        std::vector<Footprint> footprints;
    };
    const Case cases[] = {
        {"directional overhead", kLightDirectional, Vector3f(0, 0, 0), {{Vector3f(0, 2, 0), 2.0f}}, {{0, 0, 2.0f}}},
        {"spot 6 above the ground", kLightSpot, Vector3f(0, 6, 0), {{Vector3f(0, 2, 0), 2.0f}}, {{0, 0, 3.0f}}},
        // Two thirds of the way down from the light: shadows 1.5 times the squares.
        {"point 3 above the ground",
         kLightPoint,
         Vector3f(0, 3, 0),
         {{Vector3f(3, 1, 0.5f), 1.0f}, {Vector3f(-2, 1, -2), 1.0f}, {Vector3f(1, 1, 3), 1.0f}},
         {{4.5f, 0.75f, 1.5f}, {-3, -3, 1.5f}, {1.5f, 4.5f, 1.5f}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<SquareCaster>> squares;
        std::vector<SquareCaster*> casters;
        for (const Square& square : c.squares)
        {
            squares.push_back(std::make_unique<SquareCaster>(casterMaterial, square.centre, square.half));
            casters.push_back(squares.back().get());
        }
        Light& light = MakeLight(c.type, c.position, Vector3f(1.5707964f, 0, 0), 20.0f);
        PrepareLight(light, casters);
        // A cube face of 256 texels: its edges land well inside a ground pixel.
        if (c.type == kLightPoint)
            active.screenRect = Rectf{0, 0, 4, 4};
        RenderTexture* map = Render(Ground());
        ASSERT_NE(nullptr, map);
        for (const SquareCaster* caster : casters)
            EXPECT_GT(caster->draws, 0);

        ClearTarget(nullptr, kFootprintSize, kFootprintSize, 1);
        SetupShadowReceiver(active, *map, matrices[0], *camera, 40.0f, 40.0f);
        Vantu::Material& receiver = *receivers[c.type == kLightPoint ? 1 : 0];
        const ChannelAssigns* channels = receiver.SetPass(0, GetShaderGlobalState(), 0);
        ASSERT_NE(nullptr, channels);
        DrawTestSquare(*m_Device, *channels, 8.0f, true);
        std::vector<uint8_t> pixels(size_t(kFootprintSize * kFootprintSize * 4));
        glReadPixels(0, 0, kFootprintSize, kFootprintSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        EXPECT_GE(FootprintIoU(pixels, c.footprints), 0.97);
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
        GetRenderTexturePool()->ReleaseTemporaryTexture(map);
    }
}

namespace
{
// A forward base pass that shows the main light's shadow term, and a
// caster pass; the ground and the floating square both use it.
std::string ForwardReceiverShader()
{
    return TestShader(
        "Tests/ForwardShadowed",
        TestGLES3Pass("Tags { \"LightMode\" = \"ForwardBase\" } ZTest LEqual ZWrite On Cull Off", TestMvpWorldVertex(),
                      "uniform highp mat4 _World2Shadow;\n"
                      "uniform highp sampler2DShadow _LightShadowMap;\n"
                      "in highp vec3 worldPosition;\n"
                      "void main() {\n"
                      "  highp float lit = textureProj(_LightShadowMap, _World2Shadow * vec4(worldPosition, 1.0));\n"
                      "  _glesFragData = vec4(lit, lit, lit, 1.0);\n"
                      "}") +
            DistanceCasterPass());
}
}  // namespace

// A whole camera render: the cull finds the square as the sun's caster, the
// forward loop renders the sun's map before the opaque queue and keeps it
// in the camera's store for the render, and the ground shows the shadow
// under the square and none beside it.
TEST_F(CameraShadowMapsGLES, ACameraRenderShadowsTheGroundUnderACaster)
{
    Vantu::Material* shadowed = MakeMaterial(ForwardReceiverShader());
    SquareCaster ground(shadowed, Vector3f(0, 0, 0), 8.0f);
    ground.SetReceiveShadows(true);
    ground.SetCastShadows(0);
    SquareCaster square(shadowed, Vector3f(0, 2, 0), 1.5f);
    RendererScene& scene = GetRendererScene();
    const SceneHandle groundHandle = scene.AddRenderer(ground);
    ground.SetSceneHandle(groundHandle);
    const SceneHandle squareHandle = scene.AddRenderer(square);
    square.SetSceneHandle(squareHandle);
    Light& sun = MakeLight(kLightDirectional, Vector3f(0, 10, 0), Vector3f(1.5707964f, 0, 0), 10.0f);
    sun.SetColor(ColorRGBAf(1, 1, 1, 1));
    sun.SetIntensity(1.0f);
    sun.RecalculateDerivedData();
    GetGraphicsCaps().hasRenderTextures = true;
    camera->SetRenderingPath(Camera::kRenderPathForward);
    camera->SetClearFlags(2);
    camera->SetBackgroundColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 1));

    CullResults results;
    camera->Cull(results);
    ASSERT_EQ(1u, results.shadowedLights.size());
    camera->Render(results, Camera::kRenderFlagSetupTarget);
    // Last added first: removing a node moves the last one into its slot.
    scene.RemoveNode(squareHandle);
    scene.RemoveNode(groundHandle);
    EXPECT_EQ(0u, camera->GetShadowMapCache().GetCount()) << "the maps go back to the pool after the render";
    EXPECT_GT(square.draws, 1) << "drawn into the map and into the view";

    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    auto pixelAt = [&](const Vector3f& world)
    {
        const Vector3f screen = camera->WorldToScreenPoint(world);
        const int x = std::clamp(int(screen.x), 0, kWidth - 1), y = std::clamp(int(screen.y), 0, kHeight - 1);
        return pixels[size_t(y * kWidth + x) * 4];
    };
    // Under the square but seen past its edge (the camera looks from -z).
    EXPECT_LT(pixelAt(Vector3f(0.0f, 0.0f, 1.2f)), 64) << "the ground under the square is in shadow";
    EXPECT_GT(pixelAt(Vector3f(5.0f, 0.0f, 3.0f)), 192) << "the ground beside it is lit";
    EXPECT_GT(pixelAt(Vector3f(-5.0f, 0.0f, -2.0f)), 192);
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

// A forward camera asks for the scene depth on its own when a shadowed
// directional light is collected into screen space, and only then: the
// depth texture's camera event tells whether the texture was rendered.
TEST_F(CameraShadowMapsGLES, ScreenSpaceCollectionAsksForTheDepthTexture)
{
    SquareCaster square(material, Vector3f(0, 2, 0), 1.5f);
    RendererScene& scene = GetRendererScene();
    const SceneHandle handle = scene.AddRenderer(square);
    square.SetSceneHandle(handle);
    MakeLight(kLightDirectional, Vector3f(0, 10, 0), Vector3f(1.5707964f, 0, 0), 10.0f);
    GetGraphicsCaps().hasRenderTextures = true;
    camera->SetRenderingPath(Camera::kRenderPathForward);
    camera->SetDepthTextureMode(0);
    const int32_t marker = FastPropertyName::Intern("_DepthEventMarker");
    RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create("depth marker");
    buffer->SetGlobalFloat(marker, 1.0f);
    ASSERT_TRUE(camera->AddCommandBuffer(kCameraEventBeforeDepthTexture, buffer));
    for (const bool collector : {false, true})
    {
        GetGraphicsCaps().hasShadowCollectorPass = collector;
        GetShaderGlobalState().globalProperties.SetFloat(marker, 0.0f);
        CullResults results;
        camera->Cull(results);
        camera->Render(results, Camera::kRenderFlagSetupTarget);
        const float* seen = GetShaderGlobalState().globalProperties.FindFloat(marker);
        ASSERT_NE(seen, nullptr);
        EXPECT_EQ(*seen, collector ? 1.0f : 0.0f) << "collector " << collector;
    }
    camera->RemoveAllCommandBuffers();
    buffer->Release();
    scene.RemoveNode(handle);
}

// Four cascades tile the map 2 x 2; an orthographic camera always gets one;
// the receiver values follow the cascades the map was made with.
TEST_F(CameraShadowMapsGLES, CascadeCountsTilesAndReceiverValues)
{
    GetGraphicsCaps().hasShadowCollectorPass = true;
    quality.quality.cascade4Split = Vector3f(0.1f, 0.25f, 0.5f);
    SquareCaster square(material, Vector3f(0, 1, 0), 1.0f);
    Light& sun = MakeLight(kLightDirectional, Vector3f(0, 0, 0), Vector3f(1.3f, 0.2f, 0), 20.0f);
    struct Case
    {
        int qualityCascades;
        bool orthographic;
        int cascades;
    };
    const Case cases[] = {{4, false, 4}, {3, false, 2}, {8, false, 4}, {4, true, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.qualityCascades);
        quality.quality.cascades = c.qualityCascades;
        camera->SetOrthographic(c.orthographic);
        PrepareLight(sun, {&square});
        RenderTexture* map = Render(Ground());
        ASSERT_NE(nullptr, map);
        EXPECT_EQ(c.cascades, data.cascadeCount);
        EXPECT_EQ(c.cascades == 2 ? map->GetWidth() / 2 : map->GetWidth(), map->GetHeight());
        for (int k = c.cascades + 1; k <= kMaxShadowCascades; ++k)
            EXPECT_FLOAT_EQ(data.splitDistances[k - 1] * 1.01f, data.splitDistances[k]) << k;

        SetupCascadeReceiverParams(matrices, data, GetShaderGlobalState());
        const BuiltinShaderValues& values = m_Device->GetBuiltinParamValues();
        int nearIndex = -1, farIndex = -1, scalesIndex = -1;
        ASSERT_TRUE(FindBuiltinVector("_LightSplitsNear", &nearIndex));
        ASSERT_TRUE(FindBuiltinVector("_LightSplitsFar", &farIndex));
        ASSERT_TRUE(FindBuiltinVector("vantu_ShadowCascadeScales", &scalesIndex));
        EXPECT_FLOAT_EQ(data.splitDistances[0], values.vectors[nearIndex].x);
        EXPECT_FLOAT_EQ(data.splitDistances[1], values.vectors[farIndex].x);
        EXPECT_FLOAT_EQ(data.splitDistances[4], values.vectors[farIndex].w);
        EXPECT_FLOAT_EQ(1.0f, values.vectors[scalesIndex].x);
        ShaderKeywordSet keywords;
        keywords.words[0] = GetShaderGlobalState().globalKeywords[0];
        keywords.words[1] = GetShaderGlobalState().globalKeywords[1];
        const bool single = keywords.IsEnabled(ShaderKeywordRegistry::GetOrCreate("SHADOWS_SINGLE_CASCADE"));
        EXPECT_EQ(c.cascades < 2, single);
        GetRenderTexturePool()->ReleaseTemporaryTexture(map);
    }
    camera->SetOrthographic(false);
}

// The light's map goes back to the pool whether or not the screen-space
// texture could be made, and the receivers that follow get the screen-space
// keywords, soft ones for a soft-shadowed light.
TEST_F(CameraShadowMapsGLES, CollectionGivesTheMapBackAndSetsTheScreenKeywords)
{
    RenderTexturePool& pool = *GetRenderTexturePool();
    for (int shadowType : {1, 2})
    {
        SCOPED_TRACE(shadowType);
        RenderTexture* map = pool.GetTemporaryTexture(64, 64, 1, kRTFormatDepth, 0, 1, 1);
        ASSERT_NE(nullptr, map);
        RenderTexture* screen = CollectScreenSpaceShadows(*camera, map, shadowType, GetShaderGlobalState());
        EXPECT_FALSE(pool.IsTaken(map));
        if (screen != nullptr)
        {
            EXPECT_STREQ("Screenspace ShadowMap", screen->GetName());
            EXPECT_TRUE(pool.IsTaken(screen));
            pool.ReleaseTemporaryTexture(screen);
        }
        ShaderKeywordSet keywords;
        keywords.words[0] = GetShaderGlobalState().globalKeywords[0];
        keywords.words[1] = GetShaderGlobalState().globalKeywords[1];
        EXPECT_TRUE(keywords.IsEnabled(ShaderKeywordRegistry::GetOrCreate("SHADOWS_SCREEN")));
        EXPECT_FALSE(keywords.IsEnabled(ShaderKeywordRegistry::GetOrCreate("SHADOWS_DEPTH")));
        EXPECT_EQ(shadowType == 2, keywords.IsEnabled(ShaderKeywordRegistry::GetOrCreate("SHADOWS_SOFT")));
    }
}

// The collector on a device that reports a collector pass: a camera looks
// down at the ground under a square and an overhead sun; the collected
// texture holds the light's attenuation where the square's shadow falls and
// full light around it, with the hard subshader and the soft one, and from
// the cascade that covers each pixel.
TEST_F(CameraShadowMapsGLES, TheCollectedTextureShadowsTheGroundUnderACaster)
{
    GetGraphicsCaps().hasShadowCollectorPass = true;
    ASSERT_GE(GetGraphicsCaps().shaderLevel, 30);
    const char* collectorText = GetBuiltinShaderText("Internal-PrePassCollectShadows.shader");
    ASSERT_NE(nullptr, collectorText);
    Shader* collector = m_Made->Make<Shader>();
    collector->SetScriptTextAndApply(collectorText);
    ASSERT_TRUE(collector->IsSupported());
    ScriptMapper* mapper = m_Made->Make<ScriptMapper>();
    mapper->AddShader(collector, "Hidden/ScreenSpaceShadows");
    // The project's shader list for this test only.
    struct ScopedMapper
    {
        explicit ScopedMapper(Object* mapper) : previous(GetManagerSlot(kScriptMapperSlot))
        {
            SetManagerSlot(kScriptMapperSlot, mapper);
        }
        ~ScopedMapper() { SetManagerSlot(kScriptMapperSlot, previous); }
        Object* previous;
    } scopedMapper(mapper);
    Vantu::Material* depthMaterial = MakeMaterial(TestShader("Tests/DistanceCaster", DistanceCasterPass()));

    camera->GetGameObject()->GetTransform()->SetPositionAndRotation(Vector3f(0, 10, -4),
                                                                    EulerToQuaternion(Vector3f(1.2f, 0.0f, 0.0f)));
    GetRenderManager().SetCurrentCamera(camera);
    const float kHalf = 2.0f;
    SquareCaster square(material, Vector3f(0, 2, 0), kHalf);
    RenderTexturePool& pool = *GetRenderTexturePool();
    struct Case
    {
        int shadowType;
        int cascades;
    };
    // Four cascades split at view depths 4.45, 9.8 and 14.3: the first
    // sees no ground, the second the nearest rows and the third the square's
    // shadow and the rows up to the top.
    quality.quality.cascade4Split = Vector3f(0.1f, 0.2354f, 0.349f);
    const Case cases[] = {{1, 1}, {2, 1}, {1, 4}};
    // Per case: pixels neither in shadow nor lit.
    int blended[3] = {0, 0, 0};
    for (size_t i = 0; i < 3; ++i)
    {
        const int shadowType = cases[i].shadowType;
        SCOPED_TRACE(testing::Message() << "shadow type " << shadowType << ", cascades " << cases[i].cascades);
        quality.quality.cascades = cases[i].cascades;
        Light& sun = MakeLight(kLightDirectional, Vector3f(0, 0, 0), Vector3f(1.5707964f, 0, 0), 20.0f);
        sun.GetShadows().m_Type = shadowType;
        sun.GetShadows().m_Strength = 0.75f;
        PrepareLight(sun, {&square});
        active.shadowType = shadowType;
        RenderTexture* map = Render(Ground());
        ASSERT_NE(nullptr, map);
        EXPECT_EQ(cases[i].cascades, data.cascadeCount);

        // The scene's depth: the ground alone, as the camera sees it.
        RenderTexture* depth = pool.GetTemporaryTexture(kWidth, kHeight, kDepthFormat24, kRTFormatDepth, 0, 1, 1);
        ASSERT_NE(nullptr, depth);
        camera->SetupRender(0);
        ClearTarget(depth, kWidth, kHeight, 2);
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        m_Device->SetWorldMatrix(identity);
        const ChannelAssigns* channels = depthMaterial->SetPass(0, GetShaderGlobalState(), 0);
        ASSERT_NE(nullptr, channels);
        DrawTestSquare(*m_Device, *channels, 40.0f, true);
        SetGlobalTextureProperty(depth, FastPropertyName::Intern("_SceneDepthTexture"));

        camera->SetupRender(0);
        SetupShadowReceiver(active, *map, matrices[0], *camera, 40.0f, 40.0f);
        SetupCascadeReceiverParams(matrices, data, GetShaderGlobalState());
        RenderTexture* screen = CollectScreenSpaceShadows(*camera, map, shadowType, GetShaderGlobalState());
        ASSERT_NE(nullptr, screen);
        EXPECT_FALSE(pool.IsTaken(map));
        ASSERT_EQ(kWidth, screen->GetWidth());
        ASSERT_EQ(kHeight, screen->GetHeight());
        RenderTexture::SetActive(screen);
        std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());

        // Each pixel against the ground point it sees: clear of the square's
        // edge, in shadow (the attenuation, 1 - strength) or lit.
        int inside = 0, outside = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
            {
                const Vector3f nearPoint = camera->ScreenToWorldPoint(Vector3f(float(x) + 0.5f, float(y) + 0.5f, 1.0f));
                const Vector3f farPoint = camera->ScreenToWorldPoint(Vector3f(float(x) + 0.5f, float(y) + 0.5f, 2.0f));
                const Vector3f direction = farPoint - nearPoint;
                if (direction.y >= 0.0f)
                    continue;
                const Vector3f ground = nearPoint - direction * (nearPoint.y / direction.y);
                if (std::fabs(ground.x) > 8.0f || std::fabs(ground.z) > 8.0f)
                    continue;
                const float edge = std::max(std::fabs(ground.x), std::fabs(ground.z)) - kHalf;
                const uint8_t value = pixels[size_t(y * kWidth + x) * 4];
                blended[i] += value > 72 && value < 247 ? 1 : 0;
                if (edge < -0.5f)
                {
                    EXPECT_NEAR(64, value, 3) << x << ", " << y;
                    ++inside;
                }
                else if (edge > 0.5f)
                {
                    EXPECT_EQ(255, value) << x << ", " << y;
                    ++outside;
                }
            }
        EXPECT_GT(inside, 20);
        EXPECT_GT(outside, 200);
        RenderTexture::SetActive(nullptr);
        pool.ReleaseTemporaryTexture(screen);
        pool.ReleaseTemporaryTexture(depth);
    }
    // The soft subshader filters the map over 5 x 5 texels: a wider band
    // between shadow and light.
    EXPECT_GT(blended[1], blended[0] + 8);
}
