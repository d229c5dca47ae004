/*
 * Tests the helpers that the deferred light passes share, from layer channels and stencil masks
 * through light volumes and cookies to the depth copy and the depth pass for forward-drawn
 * objects. The first two tests are plain calculations. The others use a fixture that supplies a
 * graphics device, a camera and lights; two of them draw, read the pixels back and compare them
 * with outlines or values worked out by hand. Device capabilities and pooled textures outlive a
 * single test, so a test that changes or takes them puts them back before it ends.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Camera/ActiveLights.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/DeferredShared.h"
#include "Runtime/Camera/ILightingEnvironment.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/RenderTexturePool.h"
#include "Runtime/Camera/Tests/CameraGLESTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Testing/ScopedModuleInterface.h"

namespace
{
// Excluded layers in ascending order take channels 3, 2, 1, 0; a fifth is
// counted without a channel.
TEST(CameraDeferredShared, LightLayerChannelsAndStencilMasks)
{
    const uint32_t excluded = (1u << 2) | (1u << 5) | (1u << 9) | (1u << 12) | (1u << 20);
    // The table is one flat array: entry 0 holds the excluded mask itself, entries 1 to 32 the
    // channel of layers 0 to 31 or -1, and entry 33 the number of excluded layers. That number is
    // 5 here although four channels exist, so it must not be used as a count of channels.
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

    // A light's culling mask and the stencil bits it should give with the table above.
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
    // Bit n of the result is set when the layer that holds channel n is missing from the light's
    // culling mask. In the third case layers 5 and 12 are missing; they hold channels 2 and 0, so
    // the result is 4 + 1 = 5.
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, CalculateLightStencilMask(c.cullingMask, table)) << std::hex << c.cullingMask;

    // With nothing excluded no layer has a channel, so even a light that leaves out 31 layers gets
    // an empty mask.
    const LightLayerTable none = BuildLightLayerChannels(0);
    EXPECT_EQ(0, none.entries[33]);
    EXPECT_EQ(0u, CalculateLightStencilMask(0x1u, none));
}

TEST(CameraDeferredShared, PointLightsUpToAQuarterOfTheScreenUseTheCoarseSphere)
{
    // The limit itself still belongs to the coarse sphere: 0.25 is coarse and 0.2501 is fine.
    EXPECT_EQ(kLightShapeCoarseSphere, ChoosePointLightShape(0.1f));
    EXPECT_EQ(kLightShapeCoarseSphere, ChoosePointLightShape(0.25f));
    EXPECT_EQ(kLightShapeFineSphere, ChoosePointLightShape(0.2501f));
}

// Adds nothing to its base; the derived name gives these tests a suite of their own.
class CameraDeferredSharedGLES : public CameraGLESTest
{
};

// Each sphere's faces lie outside the unit sphere (so the volume covers the
// light's whole range) and not far outside; the pyramid spans the unit
// square at z = 1 from the origin.
TEST_F(CameraDeferredSharedGLES, LightShapesEncloseTheLightRange)
{
    // Indexed by shape number, so the order here has to follow the shape constants.
    const char* names[kLightShapeCount] = {"icosahedron.fbx", "icosphere.fbx", "pyramid.fbx"};
    for (int shape = 0; shape < kLightShapeCount; ++shape)
    {
        Mesh* mesh = GetLightShapeMesh(shape);
        ASSERT_NE(nullptr, mesh) << shape;
        // A second request returns the same mesh object, so callers share it and must not change
        // it.
        EXPECT_EQ(mesh, GetLightShapeMesh(shape));
        EXPECT_STREQ(names[shape], mesh->GetName());
        std::vector<Vector3f> vertices(mesh->GetVertexCount());
        mesh->ExtractVertexArray(vertices.data());
        std::vector<uint32_t> triangles;
        mesh->GetTriangles(triangles);
        // Without this check an empty index list would pass the loops below, since they would have
        // nothing to look at.
        ASSERT_FALSE(triangles.empty());
        // A closed surface: every edge is shared by exactly two faces, and no
        // face is degenerate.
        std::map<std::pair<uint32_t, uint32_t>, int> edges;
        for (size_t i = 0; i + 2 < triangles.size(); i += 3)
        {
            const Vector3f& a = vertices[triangles[i]];
            // The length of the cross product is twice the triangle's area, so a face with
            // repeated or collinear corners gives about zero.
            EXPECT_GT(Magnitude(Cross(vertices[triangles[i + 1]] - a, vertices[triangles[i + 2]] - a)), 1e-4f);
            for (int e = 0; e < 3; ++e)
            {
                const uint32_t u = triangles[i + e], v = triangles[i + (e + 1) % 3];
                // The smaller index goes first, so that the two neighbours of an edge, which may
                // run along it in opposite directions, add to the same entry. Edges are matched by
                // vertex index and not by position: a mesh that repeats a corner for separate
                // normals would show edges with a count of 1 and fail.
                ++edges[std::make_pair(std::min(u, v), std::max(u, v))];
            }
        }
        for (const auto& edge : edges)
            EXPECT_EQ(2, edge.second) << shape << ": " << edge.first.first << "-" << edge.first.second;
        // Every face wound the same way round as seen from inside: the light
        // passes tell the near side from the far side by winding.
        Vector3f inside(0, 0, 0);
        // The average of the corners lies strictly inside a convex shape. The origin would not do
        // for the pyramid, because its apex is there and the side faces pass through it, which
        // would make their dot products zero.
        for (const Vector3f& v : vertices)
            inside = inside + v * (1.0f / float(vertices.size()));
        // Faces whose normal points away from the inside count +1 and the others -1, so the total
        // reaches the face count in size only when they all agree. One flipped face out of 20
        // gives 19 - 1 = 18. Taking the absolute value accepts either winding, as long as it is
        // uniform.
        int outward = 0;
        for (size_t i = 0; i + 2 < triangles.size(); i += 3)
        {
            const Vector3f& a = vertices[triangles[i]];
            const Vector3f n = Cross(vertices[triangles[i + 1]] - a, vertices[triangles[i + 2]] - a);
            outward += Dot(n, (a + vertices[triangles[i + 1]] + vertices[triangles[i + 2]]) * (1.0f / 3) - inside) > 0 ? 1 : -1;
        }
        EXPECT_EQ(int(triangles.size() / 3), std::abs(outward)) << shape;
        // Five corners and 18 indices make six triangles: four sides and two halves of the base.
        // The sphere checks further down do not apply, hence the continue.
        if (shape == kLightShapePyramid)
        {
            ASSERT_EQ(5u, vertices.size());
            EXPECT_EQ(18u, triangles.size());
            for (const Vector3f& v : vertices)
                EXPECT_TRUE((v.x == 0 && v.y == 0 && v.z == 0) ||
                            (std::fabs(v.x) == 1 && std::fabs(v.y) == 1 && v.z == 1));
            continue;
        }
        // Both start beyond what the shapes can reach, so the first face and the first vertex
        // replace them.
        float nearest = 10.0f;
        float farthest = 0.0f;
        for (size_t i = 0; i + 2 < triangles.size(); i += 3)
        {
            const Vector3f& a = vertices[triangles[i]];
            const Vector3f n = Normalize(Cross(vertices[triangles[i + 1]] - a, vertices[triangles[i + 2]] - a));
            // With a unit normal this is the distance from the origin to the face's plane. If the
            // smallest such distance is at least 1, no face cuts into the unit sphere.
            nearest = std::min(nearest, std::fabs(Dot(n, a)));
        }
        for (const Vector3f& v : vertices)
            farthest = std::max(farthest, Magnitude(v));
        // The small allowance below 1 is for rounding. A face that cut deeper would leave pixels
        // near the edge of the light's range undrawn.
        EXPECT_GE(nearest, 0.9999f) << shape;
        // The corners stick out further than the faces. For an icosahedron around the unit sphere
        // they lie at about 1.26, hence the bound of 1.3; the finer sphere hugs the range more
        // closely and must stay under 1.1.
        EXPECT_LT(farthest, shape == kLightShapeCoarseSphere ? 1.3f : 1.1f) << shape;
        // The coarse sphere has 20 triangles, the fine one 80, which is four for each coarse face.
        EXPECT_EQ(shape == kLightShapeCoarseSphere ? 20u * 3 : 80u * 3, triangles.size());
    }
}

// Stands in for the render settings and hands out whatever spot cookie the test has set.
class SpotCookieLighting final : public ILightingEnvironment
{
public:
    void UpdateRealtimeReflectionProbes() override {}
    int GetSpotCookie() override { return cookie; }
    // The instance ID of a texture, not a pointer.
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
    // Declared after the stub, so it is destroyed first and the registration does not outlast the
    // object it points to.
    ScopedModuleInterface<ILightingEnvironment> scoped(&lighting);
    const int32_t name = FastPropertyName::Intern("_LightTexture0");
    // A third texture, different from both cookies. Finding it still on the material shows that
    // SetLightCookie wrote nothing.
    Texture2D* marker = m_Made->Make<Texture2D>();

    struct Case
    {
        int type;
        bool hasCookie;
        Texture* expected;
    };
    // The spot light appears with and without a cookie of its own, because it is the type that has
    // a fallback; for the other types a missing cookie has to leave the marker alone.
    const Case cases[] = {
        {kLightSpot, true, own},      {kLightSpot, false, spotDefault},   {kLightPoint, true, own},
        {kLightPoint, false, marker}, {kLightDirectional, false, marker},
    };
    for (const Case& c : cases)
    {
        Light* light = MakeLight(c.type, Vector3f(0, 0, 0), Vector3f(0, 0, 0), ColorRGBAf(1, 1, 1, 1), 5.0f);
        light->SetCookie(c.hasCookie ? PPtr<Texture>(own) : PPtr<Texture>());
        // A new material for each case keeps the texture of one case from passing for the result
        // of the next.
        Vantu::Material* material = MakeShaderMaterial(R"(Shader "Tests/Cookie" {
Properties { _LightTexture0 ("Cookie", 2D) = "white" {} }
SubShader { Pass { SetTexture [_LightTexture0] { combine texture } } }
}
)",
                                                       ColorRGBAf(1, 1, 1, 1));
        material->SetTexture(name, marker);
        // Proves that the material really stores this property. Otherwise a lookup after the call
        // could not tell an untouched slot from a missing one.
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
    // A light fresh from MakeLight reaches all layers and so adds nothing.
    EXPECT_EQ(0u, CalculateLayersExcludedByLights());
    a->SetCullingMask(~(1u << 4));
    Light* b = MakeLight(kLightSpot, Vector3f(0, 0, 0), Vector3f(0, 0, 0), ColorRGBAf(1, 1, 1, 1), 5.0f);
    b->SetCullingMask(~(1u << 9));
    Light* c = MakeLight(kLightSpot, Vector3f(0, 0, 0), Vector3f(0, 0, 0), ColorRGBAf(1, 1, 1, 1), 5.0f);
    // Inverting this mask would give all 32 bits and swamp the result, which is why a light of no
    // layer has to be skipped.
    c->SetCullingMask(0);
    // The result is the union over the lights: layer 4 from the first and layer 9 from the second.
    EXPECT_EQ((1u << 4) | (1u << 9), CalculateLayersExcludedByLights());
}
// Paints white wherever the geometry lands. Culling, depth test and depth writes are off, so the
// picture shows the outline of the volume whatever its winding and whatever depth was there
// before.
const std::string kWhiteShader = TestShader(
    "Tests/White",
    TestGLES3Pass("Cull Off ZTest Always ZWrite Off", TestMvpVertex(), "void main() { _glesFragData = vec4(1.0); }"));

// A point light's volume covers its range and little more: lit inside the
// projected sphere, dark outside; a directional light covers its rectangle.
TEST_F(CameraDeferredSharedGLES, LightShapesCoverTheLightOnScreen)
{
    Vantu::Material* white = MakeShaderMaterial(kWhiteShader.c_str(), ColorRGBAf(1, 1, 1, 1));
    Camera* camera = MakeCamera();
    camera->StandaloneSetup();
    // Tangent of half a 60 degree vertical field of view. The expected outlines below hold only
    // for a camera with that angle, 5 units from the origin.
    const float tanHalf = std::tan(30.0f * 3.14159265f / 180.0f);
    struct Case
    {
        int type;
        float screenHeight;
        float range;
        float outer;  // how far past the range the volume may reach
    };
    // The two heights lie on either side of the 0.25 limit between the coarse and the fine sphere.
    // The outer factors follow from the shapes: the coarse one may reach 1.3 times the range, the
    // fine one 1.05.
    const Case cases[] = {{kLightPoint, 0.2f, 1.0f, 1.3f}, {kLightPoint, 0.6f, 2.0f, 1.05f}};
    for (const Case& c : cases)
    {
        const float clear[4] = {0, 0, 0, 1};
        m_Device->Clear(7, clear, 1.0f, 0);
        ActiveLight light;
        light.lightType = c.type;
        light.range = c.range;
        light.screenRect = Rectf{0.0f, 0.0f, 1.0f, c.screenHeight};
        Matrix4x4f identity;
        identity.SetIdentity();
        const ChannelAssigns* pass = white->SetPass(0, GetShaderGlobalState());
        ASSERT_NE(nullptr, pass);
        // The pass set just above is handed on, since the shape is drawn with whatever shader is
        // current.
        DrawLightShape(camera->GetRenderLoop(), light, Vector3f(0, 0, 0), identity, false, *pass);
        const std::vector<uint8_t> pixels = ReadPixels();
        // The silhouette of a sphere of radius r at distance 5, in pixels.
        auto projected = [&](float r)
        { return r / std::sqrt(25.0f - r * r) / tanHalf * (kCameraGLESTestHeight * 0.5f); };
        // A sphere's outline is wider than r / 5, because the line of sight touches it in front of
        // its centre. For range 1 it is 1 / sqrt(24) / 0.577, about 0.354 of half the target's
        // height. The pixel taken off here and the one added below leave room for rasterisation at
        // the edge; pixels between the two radii may be either colour.
        const float inside = projected(c.range) - 1.0f;
        const float outside = projected(c.range * c.outer) + 1.0f;
        int lit = 0;
        for (int py = 0; py < kCameraGLESTestHeight; ++py)
            for (int px = 0; px < kCameraGLESTestWidth; ++px)
            {
                // Distances are measured from pixel centres, hence the added half.
                const float dx = px + 0.5f - kCameraGLESTestWidth * 0.5f;
                const float dy = py + 0.5f - kCameraGLESTestHeight * 0.5f;
                const float d = std::sqrt(dx * dx + dy * dy);
                // Four bytes per pixel; the first is enough because the shader writes the same
                // value to all channels.
                const uint8_t value = pixels[size_t(py * kCameraGLESTestWidth + px) * 4];
                lit += value > 128;
                if (d < inside)
                {
                    EXPECT_EQ(255, value) << px << ", " << py << " range " << c.range;
                }
                else if (d > outside)
                {
                    EXPECT_EQ(0, value) << px << ", " << py << " range " << c.range;
                }
            }
        EXPECT_GT(lit, 0);
    }

    // A spot light's pyramid from its position along its forward axis: a
    // right-angled cone (cotangent 1) of range 4 from (0.5, 0, 0) away from
    // the camera covers the square of its base, 9 units from the camera.
    {
        const float black[4] = {0, 0, 0, 1};
        m_Device->Clear(7, black, 1.0f, 0);
        ActiveLight spot;
        spot.lightType = kLightSpot;
        spot.range = 4.0f;
        spot.spotCotangent = 1.0f;
        Matrix4x4f lightMatrix;
        lightMatrix.SetIdentity();
        // The fourth column holds the translation. It has to match the position passed to
        // DrawLightShape, which gets both.
        lightMatrix.Get(0, 3) = 0.5f;
        const ChannelAssigns* pass = white->SetPass(0, GetShaderGlobalState());
        ASSERT_NE(nullptr, pass);
        DrawLightShape(camera->GetRenderLoop(), spot, Vector3f(0.5f, 0, 0), lightMatrix, false, *pass);
        const std::vector<uint8_t> pixels = ReadPixels();
        // The base is 5 + 4 = 9 units from the camera, where half the view is 9 * 0.577, about 5.2
        // units high. The base forms the whole outline, because z / (5 + z) grows with the
        // distance z from the light, so nearer slices of the pyramid project inside it.
        const float pixelsPerUnit = (kCameraGLESTestHeight * 0.5f) / (9.0f * tanHalf);
        const float centreX = kCameraGLESTestWidth * 0.5f + 0.5f * pixelsPerUnit;
        // At cotangent 1 the base's half width equals the range, so 4 units, or about 0.77 of half
        // the target's height.
        const float half = 4.0f * pixelsPerUnit;
        for (int py = 0; py < kCameraGLESTestHeight; ++py)
            for (int px = 0; px < kCameraGLESTestWidth; ++px)
            {
                const float dx = std::fabs(px + 0.5f - centreX);
                const float dy = std::fabs(py + 0.5f - kCameraGLESTestHeight * 0.5f);
                const uint8_t value = pixels[size_t(py * kCameraGLESTestWidth + px) * 4];
                // Pixels within one pixel of the border are left unchecked on both sides of it.
                if (dx < half - 1.0f && dy < half - 1.0f)
                {
                    EXPECT_EQ(255, value) << px << ", " << py << " spot";
                }
                else if (dx > half + 1.0f || dy > half + 1.0f)
                {
                    EXPECT_EQ(0, value) << px << ", " << py << " spot";
                }
            }
    }

    // The directional form: a quad over the light's screen rectangle.
    const float clear[4] = {0, 0, 0, 1};
    m_Device->Clear(7, clear, 1.0f, 0);
    ActiveLight sun;
    sun.lightType = kLightDirectional;
    // The right half of the screen. With an even width its edge falls between two pixel columns,
    // so the check below needs no tolerance.
    sun.screenRect = Rectf{0.5f, 0.0f, 0.5f, 1.0f};
    Matrix4x4f identity;
    identity.SetIdentity();
    const ChannelAssigns* pass = white->SetPass(0, GetShaderGlobalState());
    ASSERT_NE(nullptr, pass);
    DrawLightShape(camera->GetRenderLoop(), sun, Vector3f(0, 0, 0), identity, false, *pass);
    const std::vector<uint8_t> pixels = ReadPixels();
    for (int py = 0; py < kCameraGLESTestHeight; ++py)
        for (int px = 0; px < kCameraGLESTestWidth; ++px)
            EXPECT_EQ(px >= kCameraGLESTestWidth / 2 ? 255 : 0, pixels[size_t(py * kCameraGLESTestWidth + px) * 4])
                << px << ", " << py;
}
// Shows a depth texture as grey, mapping depth 0 to 0.25 and depth 1 to 0.75. Even the extreme
// depths thus differ from plain black and white. The divisor 64 by 32 has to equal the size of the
// target, or the lookup no longer matches the pixel being drawn.
const std::string kShowDepthShader =
    TestShader("Tests/ShowDepth",
               TestGLES3Pass("Cull Off ZTest Always ZWrite Off", TestMvpVertex(),
                             "uniform highp sampler2D _Copy;\n"
                             "void main() { _glesFragData = vec4(texture(_Copy, gl_FragCoord.xy / vec2(64.0, "
                             "32.0)).r * 0.5 + 0.25); }"),
               "_Copy (\"Copy\", 2D) = \"white\" {}");

// On the OpenGL ES 3 device the copy holds the current target's depth, sits
// in slot 5 and is a depth texture of its own.
TEST_F(CameraDeferredSharedGLES, TheDepthCopyHoldsTheTargetsDepth)
{
    Camera* camera = MakeCamera();
    camera->StandaloneSetup();
    RenderTexturePool& pool = *GetRenderTexturePool();
    RenderTexture* source =
        pool.GetTemporaryTexture(kCameraGLESTestWidth, kCameraGLESTestHeight, kDepthFormat24, kRTFormatARGB32, 0, 1, 1);
    ASSERT_NE(nullptr, source);
    RenderTexture::SetActive(source);
    const float clear[4] = {0, 0, 0, 0};
    // A depth that is neither end of the range, so a copy that was merely cleared or left blank
    // would not match it.
    m_Device->Clear(7, clear, 0.25f, 0);

    RenderLoop& loop = camera->GetRenderLoop();
    TextureID id;
    bool alone = false;
    // Empties the queue of errors left by earlier calls, so that the check after the copy reports
    // that call alone.
    while (glGetError() != GL_NO_ERROR)
    {
    }
    // Works from the active target, which is why the source was made active and cleared first. The
    // last two arguments are outputs: the copy's texture ID and whether it is a depth texture of
    // its own.
    RenderTexture* copy = CreateDeferredDepthCopy(loop, kDepthFormat24, id, alone);
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    ASSERT_NE(nullptr, copy);
    EXPECT_TRUE(alone);
    EXPECT_EQ(copy, loop.GetBuiltinTexture(kBuiltinTextureDeferredDepth));
    EXPECT_EQ(copy->GetTextureID(), id);
    EXPECT_STREQ("Deferred Depth", copy->GetName());

    Vantu::Material* show = MakeShaderMaterial(kShowDepthShader.c_str(), ColorRGBAf(1, 1, 1, 1));
    show->SetTexture(FastPropertyName::Intern("_Copy"), copy);
    // The source was made the active target above, so the camera is set up again before the copy
    // is drawn for reading back.
    camera->StandaloneSetup();
    const ChannelAssigns* pass = show->SetPass(0, GetShaderGlobalState());
    ASSERT_NE(nullptr, pass);
    Matrix4x4f world;
    // Scales the square far past the view, because the loop below checks every pixel.
    world.SetScale(Vector3f(10.0f, 10.0f, 1.0f));
    m_Device->SetWorldMatrix(world.GetPtr());
    DrawTestSquare(*m_Device, *pass);
    const std::vector<uint8_t> pixels = ReadPixels();
    // Depth 0.25 becomes 0.25 * 0.5 + 0.25 = 0.375, and 0.375 * 255 is 95.6, stored as 96.
    for (size_t i = 0; i < pixels.size(); i += 4)
        ASSERT_NEAR(96, pixels[i], 1) << i / 4;
    // The copy goes back through the loop's builtin slots and the source directly. The count of
    // zero shows that neither is still held by the pool's books.
    loop.ReleaseBuiltinTextures();
    pool.ReleaseTemporaryTexture(source);
    EXPECT_EQ(0u, pool.GetTakenCount());
}
// Without a camera depth texture only shadow receivers with a forward
// subshader reach the pre-pass; with one every caster does.
TEST_F(CameraDeferredSharedGLES, TheForwardObjectsDepthPassKeepsReceiversUnlessTheCameraWantsDepth)
{
    // One pass makes it a forward shader, the other lets it cast shadows. Both quads share it, so
    // shadow receiving is the one thing that sets them apart.
    const char kForwardCaster[] = R"(Shader "Tests/ForwardCaster" {
SubShader {
  Pass { Tags { "LightMode" = "ForwardBase" } SetTexture [_Dummy] { combine primary } }
  Pass { Tags { "LightMode" = "ShadowCaster" } SetTexture [_Dummy] { combine primary } }
}
}
)";
    Vantu::Material* material = MakeShaderMaterial(kForwardCaster, ColorRGBAf(1, 1, 1, 1));
    Camera* camera = MakeCamera();
    camera->StandaloneSetup();
    QuadRenderer receiver(material, 1.0f, 0.0f);
    QuadRenderer other(material, 1.0f, 0.0f);
    other.SetReceiveShadows(false);
    dynamic_array<VisibleNode> nodes(kMemTempAlloc);
    for (QuadRenderer* renderer : {&receiver, &other})
    {
        VisibleNode node;
        node.transformInfo = renderer->GetTransformInfo();
        node.renderer = renderer;
        nodes.push_back(node);
    }
    // The records keep pointers into nodes, so that array must be complete before this loop; a
    // later push_back could move its elements.
    dynamic_array<RenderObjectData> records(kMemTempAlloc);
    for (VisibleNode& node : nodes)
    {
        RenderObjectData record = {};
        record.material = material;
        record.shader = material->GetShader();
        record.node = &node;
        records.push_back(record);
    }
    // The last argument says whether the camera wants a depth texture. It is false in this call
    // and true in the next.
    RenderForwardObjectsDepth(camera->GetRenderLoop(), nullptr, records, m_Device->GetBackBufferColorSurface(),
                              m_Device->GetBackBufferDepthSurface(), false);
    EXPECT_EQ(1, receiver.draws);
    EXPECT_EQ(0, other.draws);
    RenderForwardObjectsDepth(camera->GetRenderLoop(), nullptr, records, m_Device->GetBackBufferColorSurface(),
                              m_Device->GetBackBufferDepthSurface(), true);
    // The draw counts carry on from the first call: the receiver goes from 1 to 2, the other quad
    // from 0 to 1.
    EXPECT_EQ(2, receiver.draws);
    EXPECT_EQ(1, other.draws);
}
// The deferred paths draw their leftovers' depth for a requested depth
// texture or a shadowed directional main light, and only where the device
// reads depth textures.
TEST_F(CameraDeferredSharedGLES, TheForwardObjectsNeedDepthForADepthTextureOrAShadowedSun)
{
    Camera* camera = MakeCamera();
    GraphicsCaps& caps = GetGraphicsCaps();
    // The capabilities are global, so the old value is kept for the end. The loop uses EXPECT and
    // not ASSERT, so a failed case still reaches the lines that restore it.
    const bool hadDepthTextures = caps.hasDepthTextures;
    struct Case
    {
        const char* name;
        bool depthTextures;
        // 1 asks for a depth texture and 2 for depth with normals, which does not count as a
        // request here.
        int depthMode;
        bool mainLight;
        int type;
        // 0 means no shadows; other values name a kind of shadow.
        int shadows;
        bool expected;
    };
    const Case cases[] = {
        {"nothing asks", true, 0, false, kLightDirectional, 1, false},
        {"depth texture", true, 1, false, kLightDirectional, 0, true},
        {"depth-normals only", true, 2, false, kLightDirectional, 0, false},
        {"shadowed sun", true, 0, true, kLightDirectional, 1, true},
        {"unshadowed sun", true, 0, true, kLightDirectional, 0, false},
        {"shadowed spot", true, 0, true, kLightSpot, 1, false},
        {"no main light", true, 0, false, kLightDirectional, 2, false},
        {"no depth textures", false, 1, true, kLightDirectional, 1, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        caps.hasDepthTextures = c.depthTextures;
        camera->SetDepthTextureMode(c.depthMode);
        ActiveLights lights;
        ActiveLight light;
        light.lightType = c.type;
        light.shadowType = c.shadows;
        // The light is in the list in every case. Whether it counts as the main light depends on
        // hasMainLight alone, which is how the first case can hold a shadowed directional light
        // and still expect false.
        lights.lights.push_back(light);
        lights.hasMainLight = c.mainLight;
        EXPECT_EQ(ForwardObjectsNeedDepth(*camera, lights), c.expected);
    }
    caps.hasDepthTextures = hadDepthTextures;
    camera->SetDepthTextureMode(0);
}
}  // namespace
