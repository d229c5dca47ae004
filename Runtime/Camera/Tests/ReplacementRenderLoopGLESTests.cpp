#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderTexturePool.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/ReplacementRenderLoop.h"
#include "Runtime/Camera/Tests/CameraGLESTestSupport.h"
#include "Runtime/Camera/Tests/CameraTestShaders.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Shaders/BuiltinShaders.h"
#include "Runtime/Testing/ScopedModuleInterface.h"

namespace
{
uint32_t Bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Each field of the key on its own, and what falls outside its bits.
TEST(CameraReplacementSortKey, PacksEachFieldIntoItsBits)
{
    struct Case
    {
        int subShader;
        int32_t staticBatchKey;
        float distance;
        int32_t material;
        uint32_t expected;
    };
    const Case cases[] = {
        {0, 0, 0.0f, 0, 0u},
        {1, 0, 0.0f, 0, 1u << 27},
        {31, 0, 0.0f, 0, 31u << 27},
        {33, 0, 0.0f, 0, 1u << 27},                    // only the low 5 bits of the subshader
        {0, 0xFF, 0.0f, 0, 0xFFu << 19},               // the low 8 bits of the batch key
        {0, 0x1FF, 0.0f, 0, 0xFFu << 19},              // bit 8 would reach the subshader
        {0, 0, -1.0f, 0, (Bits(-1.0f) >> 22) << 9},    // sign, exponent, top mantissa bit
        {0, 0, -1.75f, 0, (Bits(-1.75f) >> 22) << 9},  // lower mantissa bits dropped
        {0, 0, 0.0f, 0x3E, 0x1Fu << 4},                // material bits 1-5
        {0, 0, 0.0f, 1, 0u},                           // bit 0 of the material is not kept
        {0, 0, 0.0f, 0x40, 0u},                        // nor bit 6
        {2, 3, 8.0f, 6, (2u << 27) | (3u << 19) | ((Bits(8.0f) >> 22) << 9) | (3u << 4)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, CalculateReplacementSortKey(c.subShader, c.staticBatchKey, c.distance, c.material))
            << c.subShader << " " << c.staticBatchKey << " " << c.distance << " " << c.material;
}

TEST(CameraReplacementSortKey, AnEmptyTagNameIsNoTag)
{
    EXPECT_EQ(-1, GetReplacementTagID(""));
    EXPECT_EQ(-1, GetReplacementTagID(nullptr));
    EXPECT_EQ(GetReplacementTagID("RenderType"), GetReplacementTagID("RenderType"));
    EXPECT_GE(GetReplacementTagID("RenderType"), 0);
}

// A caster pass and a base pass that shows the camera's depth texture at its
// pixel as eye depth / 10.
std::string DepthReadingShader()
{
    return TestShader("Tests/DepthReading",
                      TestGLES3Pass("Tags { \"LightMode\" = \"ShadowCaster\" } Cull Off", TestMvpVertex(),
                                    "void main() { _glesFragData = vec4(0.0); }") +
                          TestGLES3Pass("Tags { \"LightMode\" = \"ForwardBase\" } Cull Off", TestMvpVertex(),
                                        "uniform highp sampler2D _SceneDepthTexture;\n"
                                        "uniform highp vec4 _ProjectionParams;\n"
                                        "void main() {\n"
                                        "  highp float d = texture(_SceneDepthTexture, gl_FragCoord.xy / vec2(64.0, "
                                        "32.0)).r * 2.0 - 1.0;\n"
                                        "  highp float n = _ProjectionParams.y;\n"
                                        "  highp float f = _ProjectionParams.z;\n"
                                        "  highp float eye = 2.0 * f * n / (f + n - d * (f - n));\n"
                                        "  _glesFragData = vec4(eye / 10.0, 0.0, 0.0, 1.0);\n"
                                        "}"),
                      "", "\"RenderType\" = \"Opaque\"");
}

// A base pass that shows the depth-normals texture at its pixel; tagged or not.
std::string NormalsReadingShader(bool tagged)
{
    return TestShader(
        "Tests/NormalsReading",
        TestGLES3Pass("Tags { \"LightMode\" = \"ForwardBase\" } Cull Off", TestMvpVertex(),
                      "uniform highp sampler2D _SceneDepthNormalsTexture;\n"
                      "void main() { _glesFragData = texture(_SceneDepthNormalsTexture, gl_FragCoord.xy / "
                      "vec2(64.0, 32.0)); }"),
        "", tagged ? "\"RenderType\" = \"Opaque\"" : "");
}

// A shader with (optionally) a caster pass in a subshader of the given tag.
std::string TaggedShader(const char* renderType, bool caster)
{
    std::string text = "Shader \"Tests/Tagged\" {\nSubShader {\n";
    if (renderType != nullptr)
        text += std::string("  Tags { \"RenderType\" = \"") + renderType + "\" }\n";
    text += "  Pass { SetTexture [_Dummy] { combine primary } }\n";
    if (caster)
        text += "  Pass { Tags { \"LightMode\" = \"ShadowCaster\" } SetTexture [_Dummy] { combine primary } }\n";
    return text + "}\n}\n";
}

// The engine's built-in depth-normals shader made from its compiled-in text.
class CompiledInShaders final : public IBuiltinShaderResources
{
public:
    explicit CompiledInShaders(Shader* depthNormals) : m_DepthNormals(depthNormals) {}
    Shader* GetBuiltinShader(const char* resourceName) override
    {
        return std::strcmp(resourceName, kDepthNormalsShaderResourceName) == 0 ? m_DepthNormals : nullptr;
    }

private:
    Shader* m_DepthNormals;
};

class CameraReplacementGLES : public CameraGLESTest
{
protected:
    Vantu::Material* MakeMaterial(const std::string& shaderText)
    {
        return MakeShaderMaterial(shaderText.c_str(), ColorRGBAf(1, 1, 1, 1));
    }
    static VisibleNode NodeOf(QuadRenderer& renderer)
    {
        VisibleNode node;
        node.transformInfo = renderer.GetTransformInfo();
        node.renderer = &renderer;
        return node;
    }
    void AddToScene(QuadRenderer& renderer) { renderer.SetSceneHandle(GetRendererScene().AddRenderer(renderer)); }
    void RemoveFromScene(QuadRenderer& renderer) { GetRendererScene().RemoveNode(renderer.GetSceneHandle()); }
};

// What the depth list takes: opaque slots whose drawing subshader casts
// shadows, of renderers that are drawn; the queue limit is the material's.
TEST_F(CameraReplacementGLES, TheDepthListKeepsOpaqueCastersOnly)
{
    struct Case
    {
        const char* name;
        bool caster;
        int customQueue;
        int castShadows;
        bool kept;
    };
    const Case cases[] = {
        {"opaque caster", true, -1, 1, true}, {"queue 2500", true, 2500, 1, true},
        {"queue 2501", true, 2501, 1, false}, {"no caster pass", false, -1, 1, false},
        {"shadows only", true, -1, 3, false}, {"casts no shadows", true, -1, 0, true},
    };
    Matrix4x4f worldToCamera;
    worldToCamera.SetIdentity();
    for (const Case& c : cases)
    {
        Vantu::Material* material = MakeMaterial(TaggedShader("Opaque", c.caster));
        material->SetCustomRenderQueue(c.customQueue);
        QuadRenderer renderer(material, 1.0f, 0.0f);
        renderer.SetCastShadows(c.castShadows);
        dynamic_array<VisibleNode> nodes(kMemTempAlloc);
        nodes.push_back(NodeOf(renderer));
        dynamic_array<ReplacementRenderRecord> list(kMemTempAlloc);
        BuildDepthPassList(nodes, worldToCamera, ShaderReplacement(), list);
        EXPECT_EQ(c.kept ? 1u : 0u, list.size()) << c.name;

        // The queue form reads the same rule from the records.
        dynamic_array<RenderObjectData> records(kMemTempAlloc);
        RenderObjectData record = {};
        record.material = material;
        record.node = &nodes[0];
        record.shader = material->GetShader();
        records.push_back(record);
        BuildDepthPassListForQueue(records, ShaderReplacement(), list);
        EXPECT_EQ(c.kept ? 1u : 0u, list.size()) << c.name << " (queue)";
    }
}

// A tag-matched replacement draws a material with the replacement subshader
// of the same tag value and skips a material without the tag, although the
// replacement has an untagged subshader; without a tag every material takes
// the first subshader.
TEST_F(CameraReplacementGLES, TagMatchingChoosesTheSubshaderOrSkips)
{
    Shader* replacement = MakeShader(R"(Shader "Tests/Replacement" {
SubShader { Pass { SetTexture [_Dummy] { combine primary } } }
SubShader { Tags { "RenderType" = "Transparent" } Pass { SetTexture [_Dummy] { combine primary } } }
SubShader { Tags { "RenderType" = "Opaque" } Pass { SetTexture [_Dummy] { combine primary } } }
}
)");
    QuadRenderer opaque(MakeMaterial(TaggedShader("Opaque", false)), 1.0f, 0.0f);
    QuadRenderer untagged(MakeMaterial(TaggedShader(nullptr, false)), 1.0f, 0.0f);
    QuadRenderer other(MakeMaterial(TaggedShader("Grass", false)), 1.0f, 0.0f);
    dynamic_array<VisibleNode> nodes(kMemTempAlloc);
    nodes.push_back(NodeOf(opaque));
    nodes.push_back(NodeOf(untagged));
    nodes.push_back(NodeOf(other));
    Matrix4x4f worldToCamera;
    worldToCamera.SetIdentity();

    dynamic_array<ReplacementRenderRecord> list(kMemTempAlloc);
    BuildReplacementList(nodes, worldToCamera, ShaderReplacement{replacement, GetReplacementTagID("RenderType")}, list);
    ASSERT_EQ(1u, list.size());
    EXPECT_EQ(&opaque, list[0].node->renderer);
    EXPECT_EQ(2, list[0].subShaderIndex);
    EXPECT_EQ(replacement, list[0].shader);

    BuildReplacementList(nodes, worldToCamera, ShaderReplacement{replacement, -1}, list);
    ASSERT_EQ(3u, list.size());
    for (const ReplacementRenderRecord& record : list)
        EXPECT_EQ(0, record.subShaderIndex);
}

// Sorting key first; equal keys fall back to the distance sorting order,
// larger first. The depth list sorts by its key alone.
TEST_F(CameraReplacementGLES, ListsSortByTheirKeys)
{
    Shader* replacement = MakeShader(TaggedShader(nullptr, true).c_str());
    Vantu::Material* material = MakeMaterial(TaggedShader(nullptr, true));
    QuadRenderer low(material, 1.0f, 0.0f, 1);
    QuadRenderer high(material, 1.0f, 0.0f, 7);
    QuadRenderer layered(material, 1.0f, 0.0f, 9);
    layered.SetSortingKey(0x80018000u);
    dynamic_array<VisibleNode> nodes(kMemTempAlloc);
    nodes.push_back(NodeOf(layered));
    nodes.push_back(NodeOf(low));
    nodes.push_back(NodeOf(high));
    Matrix4x4f worldToCamera;
    worldToCamera.SetIdentity();
    dynamic_array<ReplacementRenderRecord> list(kMemTempAlloc);
    BuildReplacementList(nodes, worldToCamera, ShaderReplacement{replacement, -1}, list);
    SortReplacementList(list);
    ASSERT_EQ(3u, list.size());
    EXPECT_EQ(&high, list[0].node->renderer);
    EXPECT_EQ(&low, list[1].node->renderer);
    EXPECT_EQ(&layered, list[2].node->renderer);

    // Orders compare signed: a negative one sorts after the default.
    QuadRenderer negative(material, 1.0f, 0.0f, -12);
    QuadRenderer plain(material, 1.0f, 0.0f, 0);
    nodes.clear();
    nodes.push_back(NodeOf(negative));
    nodes.push_back(NodeOf(plain));
    BuildReplacementList(nodes, worldToCamera, ShaderReplacement{replacement, -1}, list);
    SortReplacementList(list);
    ASSERT_EQ(2u, list.size());
    EXPECT_EQ(&plain, list[0].node->renderer);
    EXPECT_EQ(&negative, list[1].node->renderer);

    // Nearer (larger view z: smaller negative bit patterns sort first for
    // positive distances) by the coarse distance bits.
    QuadRenderer near(material, 1.0f, 1.0f);
    QuadRenderer far(material, 1.0f, 64.0f);
    nodes.clear();
    nodes.push_back(NodeOf(far));
    nodes.push_back(NodeOf(near));
    BuildDepthPassList(nodes, worldToCamera, ShaderReplacement(), list);
    SortDepthPassList(list);
    ASSERT_EQ(2u, list.size());
    EXPECT_EQ(&near, list[0].node->renderer);
    EXPECT_LT(list[0].sortKey, list[1].sortKey);
}

float EyeDepthAt(int px, int py, float frontHalf)
{
    // The camera at z = -5 with a 60 degree vertical field of view and
    // aspect 2; the front square at z = -2, the back one at z = 0.
    const float tanHalf = std::tan(30.0f * 3.14159265f / 180.0f);
    const float nx = ((px + 0.5f) / kCameraGLESTestWidth * 2.0f - 1.0f) * tanHalf * 2.0f;
    const float ny = ((py + 0.5f) / kCameraGLESTestHeight * 2.0f - 1.0f) * tanHalf;
    if (std::fabs(nx * 3.0f) < frontHalf && std::fabs(ny * 3.0f) < frontHalf)
        return 3.0f;
    if (std::fabs(nx * 5.0f) < 3.0f && std::fabs(ny * 5.0f) < 3.0f)
        return 5.0f;
    return -1.0f;
}

// The depth texture is rendered before the scene and bound under its global
// name: the scene's own pass reads it back as eye depth, which matches the
// analytic depth of two squares, the nearer one in front.
TEST_F(CameraReplacementGLES, TheDepthTextureHoldsTheSceneDepthBeforeTheSceneDraws)
{
    Vantu::Material* material = MakeMaterial(DepthReadingShader());
    const float frontHalf = 0.5f;
    QuadRenderer back(material, 3.0f, 0.0f);
    QuadRenderer front(material, frontHalf, -2.0f);
    AddToScene(back);
    AddToScene(front);
    Camera* camera = MakeCamera();
    camera->SetDepthTextureMode(1);
    CullResults results;
    camera->Cull(results);
    camera->Render(results, Camera::kRenderFlagSetupTarget);
    RemoveFromScene(back);
    RemoveFromScene(front);
    // One caster draw and one scene draw each.
    EXPECT_EQ(2, back.draws);
    EXPECT_EQ(2, front.draws);
    EXPECT_EQ(0u, GetRenderTexturePool()->GetTakenCount());

    const std::vector<uint8_t> pixels = ReadPixels();
    int compared = 0;
    for (int py = 0; py < kCameraGLESTestHeight; ++py)
        for (int px = 0; px < kCameraGLESTestWidth; ++px)
        {
            // Pixels on an edge may be either surface.
            bool edge = false;
            const float centre = EyeDepthAt(px, py, frontHalf);
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    edge |= EyeDepthAt(px + dx, py + dy, frontHalf) != centre;
            if (edge)
                continue;
            const int expected = centre < 0.0f ? 0 : int(std::lround(centre / 10.0f * 255.0f));
            EXPECT_NEAR(expected, pixels[size_t(py * kCameraGLESTestWidth + px) * 4], 2) << px << ", " << py;
            ++compared;
        }
    EXPECT_GT(compared, kCameraGLESTestWidth * kCameraGLESTestHeight / 2);
}

// The depth-normals texture is drawn with the built-in shader for the tag
// "RenderType": a tagged object shows a camera-facing normal and its depth,
// an untagged one the clear value.
TEST_F(CameraReplacementGLES, TheDepthNormalsTextureSkipsObjectsWithoutTheTag)
{
    const char* text = GetBuiltinShaderText(kDepthNormalsShaderResourceName);
    ASSERT_NE(nullptr, text);
    Shader* depthNormals = MakeShader(text);
    ASSERT_TRUE(depthNormals->IsSupported());
    CompiledInShaders resources(depthNormals);
    ScopedModuleInterface<IBuiltinShaderResources> scoped(&resources);

    QuadRenderer tagged(MakeMaterial(NormalsReadingShader(true)), 1.0f, 0.0f);
    tagged.GetWritableTransformInfo().worldMatrix.Get(0, 3) = -1.5f;
    tagged.GetWritableTransformInfo().worldAABB.m_Center.x = -1.5f;
    QuadRenderer untagged(MakeMaterial(NormalsReadingShader(false)), 1.0f, 0.0f);
    untagged.GetWritableTransformInfo().worldMatrix.Get(0, 3) = 1.5f;
    untagged.GetWritableTransformInfo().worldAABB.m_Center.x = 1.5f;
    AddToScene(tagged);
    AddToScene(untagged);
    Camera* camera = MakeCamera();
    camera->SetDepthTextureMode(2);
    CullResults results;
    camera->Cull(results);
    camera->Render(results, Camera::kRenderFlagSetupTarget);
    RemoveFromScene(tagged);
    RemoveFromScene(untagged);
    EXPECT_EQ(2, tagged.draws);
    EXPECT_EQ(1, untagged.draws);
    EXPECT_EQ(0u, GetRenderTexturePool()->GetTakenCount());

    const std::vector<uint8_t> pixels = ReadPixels();
    // Centres of the two squares: x = -1.5 and 1.5 at distance 5.
    const float tanHalf = std::tan(30.0f * 3.14159265f / 180.0f);
    const int row = kCameraGLESTestHeight / 2;
    const int leftColumn = int((-1.5f / (5.0f * tanHalf * 2.0f) + 1.0f) * 0.5f * kCameraGLESTestWidth);
    const int rightColumn = int((1.5f / (5.0f * tanHalf * 2.0f) + 1.0f) * 0.5f * kCameraGLESTestWidth);
    const uint8_t* left = &pixels[size_t(row * kCameraGLESTestWidth + leftColumn) * 4];
    const uint8_t* right = &pixels[size_t(row * kCameraGLESTestWidth + rightColumn) * 4];
    // Depth 5 over the far plane of 1000, in two 8-bit halves.
    const float depth = 5.0f / 1000.0f;
    const float high = depth * 255.0f - std::floor(depth * 255.0f);
    const float low = depth - high / 255.0f;
    const int expectedTagged[4] = {128, 128, int(std::lround(low * 255.0f)), int(std::lround(high * 255.0f))};
    const int expectedUntagged[4] = {128, 128, 255, 255};
    for (int channel = 0; channel < 4; ++channel)
    {
        EXPECT_NEAR(expectedTagged[channel], left[channel], 2) << channel;
        EXPECT_NEAR(expectedUntagged[channel], right[channel], 2) << channel;
    }
}
std::string ShowTextureShader()
{
    return TestShader(
        "Tests/ShowTexture",
        TestGLES3Pass("Cull Off ZTest Always ZWrite Off", TestMvpVertex(),
                      "uniform highp sampler2D _Shown;\n"
                      "void main() { _glesFragData = texture(_Shown, gl_FragCoord.xy / vec2(64.0, 32.0)); }"),
        "_Shown (\"Shown\", 2D) = \"white\" {}");
}

// What a deferred path's leftover objects add to its depth texture: only
// when the camera's mode asks for depth, not with the skip flag, and nothing
// without records.
TEST_F(CameraReplacementGLES, DeferredDepthTexturesAreCompletedWithTheLeftovers)
{
    Vantu::Material* material = MakeMaterial(DepthReadingShader());
    Vantu::Material* show = MakeMaterial(ShowTextureShader());
    QuadRenderer quad(material, 1.0f, 0.0f);
    VisibleNode node = NodeOf(quad);
    dynamic_array<RenderObjectData> records(kMemTempAlloc);
    RenderObjectData record = {};
    record.material = material;
    record.shader = material->GetShader();
    record.node = &node;
    records.push_back(record);
    const dynamic_array<RenderObjectData> none(kMemTempAlloc);
    Camera* camera = MakeCamera();
    RenderTexturePool& pool = *GetRenderTexturePool();
    // On a deferred path the camera renders into a texture.
    RenderTexture* target =
        pool.GetTemporaryTexture(kCameraGLESTestWidth, kCameraGLESTestHeight, kDepthFormat24, kRTFormatARGB32, 0, 1, 1);
    ASSERT_NE(nullptr, target);

    // The centre pixel of a texture as the screen shows it.
    auto centreOf = [&](RenderTexture* texture)
    {
        camera->SetTargetTexture(nullptr);
        camera->StandaloneSetup();
        m_Device->InvalidateState();
        show->SetTexture(FastPropertyName::Intern("_Shown"), texture);
        const ChannelAssigns* pass = show->SetPass(0, GetShaderGlobalState());
        Matrix4x4f world;
        world.SetScale(Vector3f(10.0f, 10.0f, 1.0f));
        m_Device->SetWorldMatrix(world.GetPtr());
        DrawTestSquare(*m_Device, *pass);
        const std::vector<uint8_t> pixels = ReadPixels();
        const size_t at = size_t((kCameraGLESTestHeight / 2) * kCameraGLESTestWidth + kCameraGLESTestWidth / 2) * 4;
        return std::vector<int>(pixels.begin() + std::ptrdiff_t(at), pixels.begin() + std::ptrdiff_t(at + 4));
    };
    // Window depth of eye depth 5 with the camera's planes 0.3 and 1000.
    const float ndc = (1000.3f / 999.7f) - 2.0f * 1000.0f * 0.3f / (999.7f * 5.0f);
    const int drawnDepth = int(std::lround((ndc + 1.0f) * 0.5f * 255.0f));

    struct Case
    {
        int mode;
        bool skipDepth;
        bool withRecords;
        bool depthDrawn;
    };
    const Case cases[] = {
        {1, false, true, true},  {3, false, true, true},   {3, true, true, false},
        {2, false, true, false}, {1, false, false, false},
    };
    for (const Case& c : cases)
    {
        camera->SetDepthTextureMode(c.mode);
        RenderTexture* depth = pool.GetTemporaryTexture(kCameraGLESTestWidth, kCameraGLESTestHeight, kDepthFormat24,
                                                        kRTFormatDepth, 0, 1, 1);
        RenderTexture* normals = pool.GetTemporaryTexture(kCameraGLESTestWidth, kCameraGLESTestHeight, kDepthFormatNone,
                                                          kRTFormatARGB32, 0, 1, 1);
        ASSERT_NE(nullptr, depth);
        ASSERT_NE(nullptr, normals);
        // As the deferred paths make them.
        depth->SetFilterMode(0);
        normals->SetFilterMode(0);
        const float clear[4] = {0.5f, 0.5f, 1.0f, 1.0f};
        RenderTexture::SetActive(depth);
        m_Device->Clear(7, clear, 1.0f, 0);
        RenderTexture::SetActive(normals);
        m_Device->Clear(7, clear, 1.0f, 0);
        camera->SetTargetTexture(target);
        camera->StandaloneSetup();
        m_Device->Clear(7, clear, 1.0f, 0);

        CompleteDeferredDepthTextures(*camera, depth, normals, c.withRecords ? records : none, ShaderReplacement(),
                                      true, c.skipDepth, false);
        const std::vector<int> depthPixel = centreOf(depth);
        EXPECT_NEAR(c.depthDrawn ? drawnDepth : 255, depthPixel[0], 1) << c.mode << " " << c.skipDepth;
        pool.ReleaseTemporaryTexture(depth);
        pool.ReleaseTemporaryTexture(normals);
    }
    camera->SetTargetTexture(nullptr);
    pool.ReleaseTemporaryTexture(target);
    EXPECT_EQ(0u, pool.GetTakenCount());
}
}  // namespace
