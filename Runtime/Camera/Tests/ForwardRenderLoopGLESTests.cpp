/*
 * Checks the forward and vertex-lit camera paths on a real GLES context, then the draw-state
 * comparison on its own. Each camera test adds stack- or heap-held renderers to the global
 * renderer scene, culls into a CullResults, renders from it, and takes the nodes out again before
 * the first assertion, since a failing ASSERT returns at once and would leave the scene pointing
 * at dead objects. The renderers double as probes: at draw time they copy device state or append
 * to a log, and the test compares those notes, or the pixels read back, with values worked out in
 * the test body. The lighting and quality modules are swapped for the length of a test through
 * scoped interfaces.
 */
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/ForwardRenderLoop.h"
#include "Runtime/Camera/ILightingEnvironment.h"
#include "Runtime/Camera/IQualityOptions.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderTexturePool.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/Tests/CameraGLESTestSupport.h"
#include "Runtime/Camera/Tests/CameraTestShaders.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mono/Tests/ScriptingTestSupport.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Tests/ShadersStoredObjectSupport.h"
#include "Runtime/Testing/HeadlessGlesContext.h"
#include "Runtime/Testing/ScopedModuleInterface.h"

namespace
{
const int kWidth = kCameraGLESTestWidth;
const int kHeight = kCameraGLESTestHeight;
// Slightly more than the half height of about 2.89 that the pixel check computes for the view, so
// the plane fills the picture from top to bottom.
const float kQuadHalfSize = 3.0f;

// A base pass lit by the main directional light and the SH ambient term, and
// an additive pass lit by one point light with the engine's attenuation; the
// surface is a plane facing the camera (normal -z).
std::string LitShader()
{
    // Both passes use ZTest Always and ZWrite Off, so the additive pass lands on the same plane
    // whatever the depth buffer holds, and Blend One One sums it onto the base pass. The ambient
    // term reads just the w of the three SH vectors, which suffices for an environment without
    // directional terms.
    return TestShader(
        "Tests/ForwardLit",
        TestGLES3Pass("Tags { \"LightMode\" = \"ForwardBase\" } ZTest Always ZWrite Off Cull Off", TestMvpVertex(),
                      "uniform highp vec4 _Color;\n"
                      "uniform highp vec4 _WorldSpaceLightPos0;\n"
                      "uniform highp vec4 _LightColor0;\n"
                      "uniform highp vec4 vantu_SHAr;\n"
                      "uniform highp vec4 vantu_SHAg;\n"
                      "uniform highp vec4 vantu_SHAb;\n"
                      "void main() {\n"
                      "  highp float ndl = max(0.0, dot(vec3(0.0, 0.0, -1.0), _WorldSpaceLightPos0.xyz));\n"
                      "  highp vec3 ambient = vec3(vantu_SHAr.w, vantu_SHAg.w, vantu_SHAb.w);\n"
                      "  _glesFragData = vec4(_Color.rgb * (_LightColor0.rgb * ndl + ambient), 1.0);\n"
                      "}") +
            TestGLES3Pass("Tags { \"LightMode\" = \"ForwardAdd\" } Blend One One ZTest Always ZWrite Off Cull Off",
                          TestMvpWorldVertex(), TestPointLitFragment(TestPointLightFalloff())),
        TestColorProperty());
}

// A square of side 2 x kQuadHalfSize in the plane z = 0, facing the camera;
// it notes whether the scissor test was on at each draw.
class PlaneRenderer final : public BaseRenderer
{
public:
    explicit PlaneRenderer(Vantu::Material* material) : BaseRenderer(kRendererMesh), m_Material(material)
    {
        // The matrix and the world box must agree: culling and light assignment have the box to go
        // by, while the square is placed by the matrix. The box keeps a small depth so that it
        // isn't flat.
        TransformInfo& info = GetWritableTransformInfo();
        info.worldMatrix.SetScale(Vector3f(kQuadHalfSize, kQuadHalfSize, 1.0f));
        info.worldAABB = AABB{Vector3f(0, 0, 0), Vector3f(kQuadHalfSize, kQuadHalfSize, 0.1f)};
        info.localAABB = AABB{Vector3f(0, 0, 0), Vector3f(1, 1, 0.1f)};
    }
    void Render(int, const ChannelAssigns& channels) override
    {
        // The box is queried even with the test off, where its contents mean nothing for the draw;
        // the enable flag decides whether it is stored. An entry is pushed either way, so the size
        // of the list is also the draw count.
        GLint box[4] = {};
        glGetIntegerv(GL_SCISSOR_BOX, box);
        draws.push_back(glIsEnabled(GL_SCISSOR_TEST) ? std::vector<int>{box[0], box[1], box[2], box[3]}
                                                     : std::vector<int>{});
        DrawTestSquare(*GetGfxDevice(), channels);
    }
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 1; }
    PPtr<Vantu::Material> GetMaterial(int) const override { return m_Material; }
    // Left empty because the constructor has already written the final transform; there is no
    // Transform behind this renderer to read one from.
    void UpdateTransformInfo() override {}
    // Per draw: the scissor box when the test was on, else empty.
    std::vector<std::vector<int>> draws;

private:
    // Not owned: the fixture's object factory makes it, and it has to outlive the renderer.
    Vantu::Material* m_Material;
};

// Lighting that answers a constant ambient term as SH.
class AmbientLighting final : public ILightingEnvironment
{
public:
    void UpdateRealtimeReflectionProbes() override {}
    float GetHaloStrength() override { return 0.5f; }
    float GetFlareStrength() override { return 1.0f; }
    float GetFlareFadeSpeed() override { return 3.0f; }
    int GetSpotCookie() override { return 0; }
    // The 27 floats are three runs of nine, one run per colour channel. With the defaults this
    // sets sh[0] = 0.1, sh[9] = 0.05 and sh[18] = 0.2 and leaves the directional terms at zero, so
    // the ambient light is the same for any normal.
    void GetAmbientSH(float sh[27]) override
    {
        std::fill(sh, sh + 27, 0.0f);
        for (int channel = 0; channel < 3; ++channel)
            sh[9 * channel] = ambient[channel];
    }
    // Public because the pixel check adds the same numbers to its expected shading.
    float ambient[3] = {0.1f, 0.05f, 0.2f};
};

class CameraForwardLoopGLES : public CameraGLESTest
{
protected:
    // The temporary string lives until the end of the full expression, so the pointer from c_str()
    // is valid throughout the MakeShaderMaterial call, though not after it.
    Vantu::Material* MakeMaterial(const ColorRGBAf& color) { return MakeShaderMaterial(LitShader().c_str(), color); }
};

// Logs its draws by name into a shared list, batched or one by one.
class NamedRenderer final : public BaseRenderer
{
public:
    NamedRenderer(std::vector<std::string>& log, const char* name, Vantu::Material* material, float z)
        : BaseRenderer(kRendererMesh), m_Log(log), m_Name(name), m_Material(material)
    {
        TransformInfo& info = GetWritableTransformInfo();
        info.worldMatrix.SetIdentity();
        // Row 2, column 3 is the z translation; the world box below is centred on the same z, so
        // the sorter and the culling see the renderer at one depth.
        info.worldMatrix.Get(2, 3) = z;
        info.worldAABB = AABB{Vector3f(0, 0, z), Vector3f(1, 1, 0.1f)};
        info.localAABB = AABB{Vector3f(0, 0, 0), Vector3f(1, 1, 0.1f)};
    }
    // A single draw logs the bare name and a batched one a line starting with "batch", so the log
    // shows which route the loop took.
    void Render(int, const ChannelAssigns&) override { m_Log.push_back(m_Name); }
    bool SupportsBatchedDraw() const override { return true; }
    void DrawBatched(const BatchEntry* entries, int count, bool, const ChannelAssigns&) override
    {
        // The cast relies on every entry of the batch being a NamedRenderer, which holds as long
        // as the test adds no other renderer type to the scene.
        std::string line = "batch";
        for (int i = 0; i < count; ++i)
            line += " " + static_cast<NamedRenderer*>(entries[i].renderer)->m_Name;
        m_Log.push_back(line);
    }
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 1; }
    PPtr<Vantu::Material> GetMaterial(int) const override { return m_Material; }
    void UpdateTransformInfo() override {}

private:
    // A reference, so the list has to be declared before the renderers that write to it.
    std::vector<std::string>& m_Log;
    std::string m_Name;
    Vantu::Material* m_Material;
};

// Notes the first two fixed-function light colours the device holds at its draw.
class LightNotingRenderer final : public BaseRenderer
{
public:
    explicit LightNotingRenderer(Vantu::Material* material) : BaseRenderer(kRendererMesh), m_Material(material)
    {
        TransformInfo& info = GetWritableTransformInfo();
        info.worldMatrix.SetIdentity();
        info.worldAABB = AABB{Vector3f(0, 0, 0), Vector3f(1, 1, 0.1f)};
        info.localAABB = info.worldAABB;
    }
    void Render(int, const ChannelAssigns&) override
    {
        // The device's values change as the loop goes on, so the six components are copied during
        // the draw; reading them after the render would give whatever was set last.
        const Vector4f* v = GetGfxDevice()->GetBuiltinParamValues().vectors;
        colors.push_back({v[0].x, v[0].y, v[0].z, v[1].x, v[1].y, v[1].z});
    }
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 1; }
    PPtr<Vantu::Material> GetMaterial(int) const override { return m_Material; }
    void UpdateTransformInfo() override {}
    std::vector<std::vector<float>> colors;

private:
    Vantu::Material* m_Material;
};

// Notes "_LightColor0" at each draw.
class LightColorRenderer final : public BaseRenderer
{
public:
    explicit LightColorRenderer(Vantu::Material* material) : BaseRenderer(kRendererMesh), m_Material(material)
    {
        TransformInfo& info = GetWritableTransformInfo();
        info.worldMatrix.SetIdentity();
        info.worldAABB = AABB{Vector3f(0, 0, 0), Vector3f(1, 1, 0.1f)};
        info.localAABB = info.worldAABB;
    }
    void Render(int, const ChannelAssigns&) override
    {
        // Stored by value for each draw, which lets the test tell the base pass's light from the
        // additive one's.
        colors.push_back(GetGfxDevice()->GetBuiltinParamValues().vectors[34]);
    }
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 1; }
    PPtr<Vantu::Material> GetMaterial(int) const override { return m_Material; }
    void UpdateTransformInfo() override {}
    std::vector<Vector4f> colors;

private:
    Vantu::Material* m_Material;
};

// Writes into the same list as the renderers, so its place among their draws can be read from the
// order of the lines.
class LoggedCustomObject final : public CustomRenderObject
{
public:
    explicit LoggedCustomObject(std::vector<std::string>& log) : m_Log(log) {}
    void RenderCustom(int queue) override { m_Log.push_back("custom " + std::to_string(queue)); }

private:
    std::vector<std::string>& m_Log;
};

// Stands in for the clamp to 0..1 that a normalised colour target applies to what is written.
float Saturate(float v)
{
    return std::min(1.0f, std::max(0.0f, v));
}
}  // namespace

// A plane lit by a tilted sun, SH ambient and one point light: every pixel
// against the shading computed here, and the point light's pass drawn under
// its scissor, which the loop switches off again.
TEST_F(CameraForwardLoopGLES, ALitPlaneMatchesTheAnalyticShading)
{
    AmbientLighting lighting;
    // Declared after the lighting object, so it is destroyed first and the module pointer never
    // outlives what it points to.
    ScopedModuleInterface<ILightingEnvironment> scopedLighting(&lighting);
    const ColorRGBAf surface(0.8f, 0.6f, 0.9f, 1.0f);
    PlaneRenderer plane(MakeMaterial(surface));
    RendererScene& scene = GetRendererScene();
    const SceneHandle handle = scene.AddRenderer(plane);
    plane.SetSceneHandle(handle);
    const float tilt = 30.0f;
    MakeLight(kLightDirectional, Vector3f(0, 0, -10), Vector3f(tilt, 0, 0), ColorRGBAf(0.7f, 0.5f, 0.3f, 1), 10);
    // The lamp sits one unit in front of the plane. With a range of 3 its sphere cuts the plane in
    // a circle of radius sqrt(9 - 1), about 2.83, around (1, 0.5).
    const Vector3f lamp(1.0f, 0.5f, -1.0f);
    const float range = 3.0f;
    MakeLight(kLightPoint, lamp, Vector3f(0, 0, 0), ColorRGBAf(0.2f, 0.9f, 0.4f, 1), range);
    Camera* camera = MakeCamera();

    CullResults results;
    // Cull has to come first: Render draws from the lists it leaves in the results.
    camera->Cull(results);
    camera->Render(results, Camera::kRenderFlagSetupTarget);
    scene.RemoveNode(handle);

    // One base and one additive draw. This is an ASSERT because the next lines index both entries.
    ASSERT_EQ(2u, plane.draws.size());
    EXPECT_TRUE(plane.draws[0].empty());
    EXPECT_EQ(4u, plane.draws[1].size()) << "the additive pass draws under the light's scissor";
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));

    // Four bytes per pixel, rows packed without padding. glReadPixels returns the bottom row
    // first, which is why py grows with world y in the loop below.
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // The sun is turned 30 degrees about x away from the plane's axis, so the shader's dot product
    // comes to cos 30, about 0.866.
    const float sunFacing = std::cos(tilt * 3.14159265f / 180.0f);
    const float sun[3] = {0.7f, 0.5f, 0.3f}, point[3] = {0.2f, 0.9f, 0.4f};
    // Half the view's height on the plane, for a camera 5 units away with a vertical field of view
    // of 60 degrees: 5 x tan 30, about 2.89.
    const float halfHeight = 5.0f * std::tan(30.0f * 3.14159265f / 180.0f);
    const float halfWidth = halfHeight * float(kWidth) / float(kHeight);
    int matching = 0, covered = 0;
    float strongestPoint = 0.0f;
    for (int py = 0; py < kHeight; ++py)
        for (int px = 0; px < kWidth; ++px)
        {
            // The half-pixel offset samples at the pixel's centre, as the rasteriser does; without
            // it the shading would be compared half a pixel off.
            const float wx = ((px + 0.5f) / kWidth * 2.0f - 1.0f) * halfWidth;
            const float wy = ((py + 0.5f) / kHeight * 2.0f - 1.0f) * halfHeight;
            // Pixels beyond the quad keep this black as their expected colour.
            float expected[3] = {0, 0, 0};
            if (std::fabs(wx) < kQuadHalfSize && std::fabs(wy) < kQuadHalfSize)
            {
                ++covered;
                // The plane lies at z = 0, so the z difference is just lamp.z.
                const Vector3f toLamp(lamp.x - wx, lamp.y - wy, lamp.z);
                const float d2 = toLamp.x * toLamp.x + toLamp.y * toLamp.y + toLamp.z * toLamp.z;
                // The attenuation takes squared distance over squared range. Right under the lamp
                // d2 is 1, so the argument is 1/9, and facing is 1.
                const float attenuation = CalculateLightAttenuation(d2 / (range * range));
                const float facing = -toLamp.z / std::sqrt(d2);
                strongestPoint = std::max(strongestPoint, point[1] * facing * attenuation);
                // The base term is clamped before the point light is added, because the target has
                // already clamped the first pass when blending reads it back. The sum is clamped
                // again at the comparison.
                for (int c = 0; c < 3; ++c)
                    expected[c] = Saturate(surface[c] * (sun[c] * sunFacing + lighting.ambient[c])) +
                                  surface[c] * point[c] * facing * attenuation;
            }
            const uint8_t* got = &pixels[size_t(py * kWidth + px) * 4];
            bool close = true;
            // Two steps out of 255 leave room for the rounding of two passes written one over the
            // other.
            for (int c = 0; c < 3; ++c)
                close = close && std::fabs(got[c] - Saturate(expected[c]) * 255.0f) <= 2.0f;
            matching += close ? 1 : 0;
        }
    // Keeps the match from being won by black background alone.
    EXPECT_GT(covered, kWidth * kHeight / 2);
    // The point light is bright enough that leaving its pass out would show.
    EXPECT_GT(strongestPoint, 0.2f);
    // One pixel in a thousand may differ, which allows for disagreement along an edge.
    EXPECT_GE(matching, int(std::ceil(0.999 * kWidth * kHeight))) << matching << " of " << kWidth * kHeight;
}

// Runs of one material draw as one batch after one pass set-up; a shader
// without a forward subshader draws its vertex-lit pass; custom render
// objects come in at their queue.
TEST_F(CameraForwardLoopGLES, RunsOfOneStateShareASetupAndCustomObjectsDrawAtTheirQueue)
{
    std::vector<std::string> log;
    Shader* unlit = m_Made->Make<Shader>();
    unlit->SetScriptTextAndApply(TestUnlitShader().c_str());
    Shader* vertexOnly = m_Made->Make<Shader>();
    vertexOnly->SetScriptTextAndApply(TestUnlitShader("\"LightMode\" = \"Vertex\"").c_str());
    // Every call makes a new material, even for the same shader and queue.
    const auto material = [&](Shader* shader, int queue)
    {
        Vantu::Material* made = m_Made->Make<Vantu::Material>();
        made->SetShader(shader);
        made->SetCustomRenderQueue(queue);
        return made;
    };
    // These two share shader and queue but are separate materials, so they must end up in separate
    // batches.
    Vantu::Material* first = material(unlit, 2000);
    Vantu::Material* second = material(unlit, 2000);
    Vantu::Material* vertexLit = material(vertexOnly, 2000);
    Vantu::Material* late = material(unlit, 2450);
    std::vector<std::unique_ptr<NamedRenderer>> renderers;
    const auto add = [&](const char* name, Vantu::Material* used, float z)
    {
        renderers.push_back(std::make_unique<NamedRenderer>(log, name, used, z));
        renderers.back()->SetSceneHandle(GetRendererScene().AddRenderer(*renderers.back()));
    };
    // The materials are interleaved both in the order of adding and in depth. A batch such as "a1
    // a2 a3" can therefore come only from sorting by material, not from neighbours that happened
    // to match.
    add("a1", first, 1);
    add("b1", second, 2);
    add("a2", first, 3);
    add("v", vertexLit, 4);
    add("b2", second, 5);
    add("a3", first, 6);
    add("late", late, 7);
    LoggedCustomObject custom(log);
    // Queue 2100 falls between the materials at 2000 and the one at 2450, so the object should
    // draw after the first three groups and before "late".
    GetRenderManager().AddCustomRenderObject(&custom, 2100);
    Camera* camera = MakeCamera();
    // Reset just before the camera runs, so that the count at the end covers this render alone.
    m_Device->GetFrameStats().setPassCalls = 0;
    CullResults results;
    camera->Cull(results);
    camera->Render(results, Camera::kRenderFlagSetupTarget);
    GetRenderManager().RemoveCustomRenderObject(&custom);
    // The scene has to let go of the nodes before the vector frees the renderers.
    for (auto it = renderers.rbegin(); it != renderers.rend(); ++it)
        GetRendererScene().RemoveNode((*it)->GetSceneHandle());

    // The forward opaque order groups by material; which of the two comes
    // first is the sorter's, so the check allows either.
    ASSERT_EQ(5u, log.size());
    std::vector<std::string> groups(log.begin(), log.begin() + 3);
    std::sort(groups.begin(), groups.end());
    EXPECT_EQ((std::vector<std::string>{"batch a1 a2 a3", "batch b1 b2", "v"}), groups);
    EXPECT_EQ("custom 2100", log[3]);
    EXPECT_EQ("late", log[4]);
    // One set-up for each of the four materials: six renderers at queue 2000 share three, and
    // "late" takes the fourth. The custom object only logs and adds none.
    EXPECT_EQ(4, m_Device->GetFrameStats().setPassCalls);
}

// The vertex-lit path hands each object's lights to the fixed-function
// lights, most important first, in their colours.
TEST_F(CameraForwardLoopGLES, TheVertexLitPathSetsTheObjectsFixedFunctionLights)
{
    Shader* vertexOnly = m_Made->Make<Shader>();
    vertexOnly->SetScriptTextAndApply(TestUnlitShader("\"LightMode\" = \"Vertex\"").c_str());
    Vantu::Material* material = m_Made->Make<Vantu::Material>();
    material->SetShader(vertexOnly);
    LightNotingRenderer renderer(material);
    const SceneHandle handle = GetRendererScene().AddRenderer(renderer);
    renderer.SetSceneHandle(handle);
    MakeLight(kLightDirectional, Vector3f(0, 0, -10), Vector3f(30, 0, 0), ColorRGBAf(0.7f, 0.5f, 0.3f, 1), 10);
    MakeLight(kLightPoint, Vector3f(0.5f, 0, -1), Vector3f(0, 0, 0), ColorRGBAf(0.2f, 0.9f, 0.4f, 1), 3);
    Camera* camera = MakeCamera();
    // Chosen on the camera here, so the vertex-lit path runs by request and not as a fallback
    // within the forward path.
    camera->SetRenderingPath(Camera::kRenderPathVertexLit);
    CullResults results;
    camera->Cull(results);
    camera->Render(results, Camera::kRenderFlagSetupTarget);
    GetRendererScene().RemoveNode(handle);

    ASSERT_EQ(1u, renderer.colors.size());
    // Elements 0 to 2 are the first light's colour and 3 to 5 the second's. Both are expected
    // unscaled, with no attenuation folded into the point light's colour.
    const std::vector<float>& c = renderer.colors[0];
    // The sun outranks the point light.
    EXPECT_NEAR(0.7f, c[0], 1e-5f);
    EXPECT_NEAR(0.5f, c[1], 1e-5f);
    EXPECT_NEAR(0.3f, c[2], 1e-5f);
    EXPECT_NEAR(0.2f, c[3], 1e-5f);
    EXPECT_NEAR(0.9f, c[4], 1e-5f);
    EXPECT_NEAR(0.4f, c[5], 1e-5f);
}

// With one pixel light the brighter point light is drawn additively with the
// fade its importance gives against its neighbours in the object's list.
TEST_F(CameraForwardLoopGLES, TheLastAdditiveLightIsDrawnWithTheBlocksFade)
{
    CameraTestQuality quality;
    // Leaves room for one additive light, so of the two point lights just one gets its own pass.
    quality.pixelLightCount = 1;
    ScopedModuleInterface<IQualityOptions> scopedQuality(&quality);
    LightColorRenderer renderer(MakeMaterial(ColorRGBAf(1, 1, 1, 1)));
    const SceneHandle handle = GetRendererScene().AddRenderer(renderer);
    renderer.SetSceneHandle(handle);
    MakeLight(kLightDirectional, Vector3f(0, 0, -10), Vector3f(0, 0, 0), ColorRGBAf(0.5f, 0.5f, 0.5f, 1), 10);
    // The two point lights mirror each other about the object and have equal range, so their
    // colours alone decide which is more important.
    MakeLight(kLightPoint, Vector3f(0.5f, 0, -1), Vector3f(0, 0, 0), ColorRGBAf(0.2f, 0.8f, 0.4f, 1), 4);
    MakeLight(kLightPoint, Vector3f(-0.5f, 0, -1), Vector3f(0, 0, 0), ColorRGBAf(0.1f, 0.2f, 0.3f, 1), 4);
    Camera* camera = MakeCamera();
    CullResults results;
    camera->Cull(results);
    camera->Render(results, Camera::kRenderFlagSetupTarget);
    GetRendererScene().RemoveNode(handle);

    // The fade below needs all three entries, read as the main light, the light drawn additively
    // and the one left out.
    ASSERT_EQ(3u, results.lightEntries.size());
    const float p = results.lightEntries[0].importance, q = results.lightEntries[1].importance,
                s = results.lightEntries[2].importance;
    // The fade is where q lies between s and p: with importances 1, 0.5 and 0.2 it would be 0.3 /
    // 0.801, about 0.37. It nears zero as the drawn light approaches the one left out, so the two
    // can trade places without a jump. The 0.001 keeps the divisor above zero when p equals s.
    const float fade = std::min(1.0f, std::max(0.0f, (q - s) / (p - s + 0.001f)));
    ASSERT_EQ(2u, renderer.colors.size());
    EXPECT_NEAR(0.5f, renderer.colors[0].x, 1e-5f);  // the base pass's main light
    // The entry holds an index into the active lights, not the light itself; going through it
    // takes the colour from whichever light was ranked second.
    const ActiveLight& added = results.activeLights.lights[size_t(results.lightEntries[1].activeLightIndex)];
    const ColorRGBAf& color = added.light->GetFinalColor();
    EXPECT_NEAR(color.g * fade, renderer.colors[1].y, 1e-5f);
    // With a fade of 1 the check above would pass even if no fade were applied.
    EXPECT_LT(fade, 1.0f);
}

// The fade is compared in steps of 1/16, rounded down. 0.50 and 0.53 give 8 and 8.48, the same
// step, while 0.57 gives 9.12, the next one. -0.5 is exactly -8 and -0.5001 falls just below it
// into step -9, which truncation toward zero would miss. The sign counts too, as 0.25 against
// -0.25 shows.
TEST(CameraDrawState, DiffersOnMaterialLightmapAndLODFadeSixteenths)
{
    RenderObjectData base{};
    VisibleNode node;
    base.node = &node;
    struct Case
    {
        float fadeA, fadeB;
        uint32_t lightmapB;
        bool differs;
    } cases[] = {
        {0.0f, 0.0f, 0, false},     {0.50f, 0.53f, 0, false}, {0.50f, 0.57f, 0, true},         {-0.5f, -0.5f, 0, false},
        {-0.5f, -0.5001f, 0, true}, {0.25f, -0.25f, 0, true}, {0.0f, 0.0f, 0xFFFF0000u, true},
    };
    for (const Case& c : cases)
    {
        // The copy still points at the first node, so it is given its own; otherwise both states
        // would see one fade.
        RenderObjectData other = base;
        VisibleNode otherNode;
        other.node = &otherNode;
        other.lightmapIndices = c.lightmapB;
        // The fades are written before Init, so both states are built from this case's values and
        // not the previous one's.
        node.lodFade = c.fadeA;
        otherNode.lodFade = c.fadeB;
        DrawState a, b;
        a.Init(base);
        b.Init(other);
        EXPECT_EQ(c.differs, a.Differs(b)) << c.fadeA << " " << c.fadeB;
    }
}
