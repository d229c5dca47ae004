#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Camera/DeferredShared.h"
#include "Runtime/Camera/ILightingEnvironment.h"
#include "Runtime/Camera/Tests/CameraGLESTestSupport.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Testing/ScopedModuleInterface.h"

namespace
{
// Excluded layers in ascending order take channels 3, 2, 1, 0; a fifth is
// counted without a channel.
TEST(CameraDeferredShared, LightLayerChannelsAndStencilMasks)
{
    const uint32_t excluded = (1u << 2) | (1u << 5) | (1u << 9) | (1u << 12) | (1u << 20);
    const LightLayerTable table = BuildLightLayerChannels(excluded);
    EXPECT_EQ(int32_t(excluded), table.entries[0]);
    EXPECT_EQ(5, table.entries[33]);
    for (int layer = 0; layer < 32; ++layer)
    {
        int expected = -1;
        if (layer == 2)
            expected = 3;
        else if (layer == 5)
            expected = 2;
        else if (layer == 9)
            expected = 1;
        else if (layer == 12)
            expected = 0;
        EXPECT_EQ(expected, table.entries[1 + layer]) << layer;
    }

    struct Case
    {
        uint32_t cullingMask;
        uint32_t expected;
    };
    const Case cases[] = {
        {0xFFFFFFFFu, 0u},      // every layer: no bits
        {~(1u << 2), 1u << 3},  // layer 2 is channel 3
        {~((1u << 5) | (1u << 12)), (1u << 2) | 1u},
        {~(1u << 20), 0u},  // the fifth layer has no channel
        {~(1u << 7), 0u},   // a layer nobody excludes has none either
        {0u, 0xFu},         // a light of no layer excludes every channel
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, CalculateLightStencilMask(c.cullingMask, table)) << std::hex << c.cullingMask;

    const LightLayerTable none = BuildLightLayerChannels(0);
    EXPECT_EQ(0, none.entries[33]);
    EXPECT_EQ(0u, CalculateLightStencilMask(0x1u, none));
}

TEST(CameraDeferredShared, PointLightsUpToAQuarterOfTheScreenUseTheCoarseSphere)
{
    EXPECT_EQ(kLightShapeCoarseSphere, ChoosePointLightShape(0.1f));
    EXPECT_EQ(kLightShapeCoarseSphere, ChoosePointLightShape(0.25f));
    EXPECT_EQ(kLightShapeFineSphere, ChoosePointLightShape(0.2501f));
}

class CameraDeferredSharedGLES : public CameraGLESTest
{
};

// Each sphere's faces lie outside the unit sphere (so the volume covers the
// light's whole range) and not far outside; the pyramid spans the unit
// square at z = 1 from the origin.
TEST_F(CameraDeferredSharedGLES, LightShapesEncloseTheLightRange)
{
    const char* names[kLightShapeCount] = {"icosahedron.fbx", "icosphere.fbx", "pyramid.fbx"};
    for (int shape = 0; shape < kLightShapeCount; ++shape)
    {
        Mesh* mesh = GetLightShapeMesh(shape);
        ASSERT_NE(nullptr, mesh) << shape;
        EXPECT_EQ(mesh, GetLightShapeMesh(shape));
        EXPECT_STREQ(names[shape], mesh->GetName());
        std::vector<Vector3f> vertices(mesh->GetVertexCount());
        mesh->ExtractVertexArray(vertices.data());
        std::vector<uint32_t> triangles;
        mesh->GetTriangles(triangles);
        ASSERT_FALSE(triangles.empty());
        if (shape == kLightShapePyramid)
        {
            ASSERT_EQ(5u, vertices.size());
            for (const Vector3f& v : vertices)
                EXPECT_TRUE((v.x == 0 && v.y == 0 && v.z == 0) ||
                            (std::fabs(v.x) == 1 && std::fabs(v.y) == 1 && v.z == 1));
            continue;
        }
        float nearest = 10.0f;
        float farthest = 0.0f;
        for (size_t i = 0; i + 2 < triangles.size(); i += 3)
        {
            const Vector3f& a = vertices[triangles[i]];
            const Vector3f n = Normalize(Cross(vertices[triangles[i + 1]] - a, vertices[triangles[i + 2]] - a));
            nearest = std::min(nearest, std::fabs(Dot(n, a)));
        }
        for (const Vector3f& v : vertices)
            farthest = std::max(farthest, Magnitude(v));
        EXPECT_GE(nearest, 0.9999f) << shape;
        EXPECT_LT(farthest, shape == kLightShapeCoarseSphere ? 1.3f : 1.05f) << shape;
        EXPECT_EQ(shape == kLightShapeCoarseSphere ? 20u * 3 : 320u * 3, triangles.size());
    }
}

class SpotCookieLighting final : public ILightingEnvironment
{
public:
    void UpdateRealtimeReflectionProbes() override {}
    int GetSpotCookie() override { return cookie; }
    int cookie = 0;
};

// A light's own cookie; without one a spot light takes the render settings'
// spot cookie and any other light sets nothing.
TEST_F(CameraDeferredSharedGLES, LightCookies)
{
    Texture2D* own = m_Made->Make<Texture2D>();
    Texture2D* spotDefault = m_Made->Make<Texture2D>();
    SpotCookieLighting lighting;
    lighting.cookie = spotDefault->GetInstanceID();
    ScopedModuleInterface<ILightingEnvironment> scoped(&lighting);
    const int32_t name = FastPropertyName::Intern("_LightTexture0");
    Texture2D* marker = m_Made->Make<Texture2D>();

    struct Case
    {
        int type;
        bool hasCookie;
        Texture* expected;
    };
    const Case cases[] = {
        {kLightSpot, true, own},      {kLightSpot, false, spotDefault},   {kLightPoint, true, own},
        {kLightPoint, false, marker}, {kLightDirectional, false, marker},
    };
    for (const Case& c : cases)
    {
        Light* light = MakeLight(c.type, Vector3f(0, 0, 0), Vector3f(0, 0, 0), ColorRGBAf(1, 1, 1, 1), 5.0f);
        light->SetCookie(c.hasCookie ? PPtr<Texture>(own) : PPtr<Texture>());
        Vantu::Material* material = MakeShaderMaterial(R"(Shader "Tests/Cookie" {
Properties { _LightTexture0 ("Cookie", 2D) = "white" {} }
SubShader { Pass { SetTexture [_LightTexture0] { combine texture } } }
}
)",
                                                       ColorRGBAf(1, 1, 1, 1));
        material->SetTexture(name, marker);
        ASSERT_EQ(marker, material->GetTexture(name));
        SetLightCookie(*light, *material);
        EXPECT_EQ(c.expected, material->GetTexture(name)) << c.type << " " << c.hasCookie;
    }
}

// The layers some light leaves out; lights of no layer do not count.
TEST_F(CameraDeferredSharedGLES, LayersExcludedByLights)
{
    EXPECT_EQ(0u, CalculateLayersExcludedByLights());
    Light* a = MakeLight(kLightPoint, Vector3f(0, 0, 0), Vector3f(0, 0, 0), ColorRGBAf(1, 1, 1, 1), 5.0f);
    EXPECT_EQ(0u, CalculateLayersExcludedByLights());
    a->SetCullingMask(~(1u << 4));
    Light* b = MakeLight(kLightSpot, Vector3f(0, 0, 0), Vector3f(0, 0, 0), ColorRGBAf(1, 1, 1, 1), 5.0f);
    b->SetCullingMask(~(1u << 9));
    Light* c = MakeLight(kLightSpot, Vector3f(0, 0, 0), Vector3f(0, 0, 0), ColorRGBAf(1, 1, 1, 1), 5.0f);
    c->SetCullingMask(0);
    EXPECT_EQ((1u << 4) | (1u << 9), CalculateLayersExcludedByLights());
}
}  // namespace
