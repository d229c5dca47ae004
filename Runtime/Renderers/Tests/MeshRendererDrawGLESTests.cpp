/*
 * Renders small scenes through a forward camera on real OpenGL ES devices and checks the pixels
 * read back. The fixture makes a device on a shared context for each test, saves the global state
 * it changes and puts it back in TearDown. Helpers build cameras, meshes, sprites and materials,
 * recording scene objects in one list and assets in another holder so that they can be released in
 * order. A test creates its renderers, calls ProcessPendingRenderers to bring them into the scene,
 * then culls and renders a frame and samples it.
 */
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderTexturePool.h"
#include "Runtime/Camera/Tests/CameraGLESTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Renderers/BillboardAsset.h"
#include "Runtime/Renderers/BillboardRenderer.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/SpriteRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/Tests/ShadersStoredObjectSupport.h"
#include "Runtime/Sprites/Sprite.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/HeadlessGlesContext.h"

namespace
{
// The expected pixel positions depend on this size. With a 60 degree vertical view, half the
// height at depth 5 is 5 * tan(30) = 2.89 units over 16 pixels, about 5.5 pixels per unit. A point
// at x = 2 therefore lands 11 pixels right of the centre.
const int kWidth = 64;
const int kHeight = 32;

// Places each outline corner at the billboard's origin plus the corner times
// its scale: batched vertices carry origin and scale, a single draw has them
// in its world matrix and "_InstanceData" (scale 1 there, 0 in the batch
// material).
const char kBillboardShader[] = R"(Shader "Tests/Billboard" {
SubShader { Pass { Cull Off ZWrite Off ZTest Always
    Program "vp" {
        SubProgram "gles3 " { Bind "vertex" Vertex Bind "texcoord" TexCoord0 Bind "texcoord1" TexCoord1 "!!GLES3#version 300 es
#ifdef VERTEX
in highp vec4 _glesVertex;
in highp vec4 _glesMultiTexCoord0;
in highp vec4 _glesMultiTexCoord1;
uniform highp mat4 glstate_matrix_mvp;
uniform highp vec4 _InstanceData;
void main()
{
    highp vec2 scale = _glesMultiTexCoord1.xy + _InstanceData.xy;
    gl_Position = glstate_matrix_mvp * vec4(_glesVertex.xyz + vec3(_glesMultiTexCoord0.xy * scale, 0.0), 1.0);
}
#endif
#ifdef FRAGMENT
out lowp vec4 _glesFragData;
void main() { _glesFragData = vec4(1.0, 1.0, 1.0, 1.0); }
#endif
" }
    }
    Program "fp" { SubProgram "gles3 " { "!!GLES3" } }
} }
}
)";

// Mesh renderers drawn by a forward camera on each OpenGL ES device kind
// over the shared headless context.
class RenderersMeshDrawGLES : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        // Skipping here leaves m_Device null, which TearDown takes as the sign that nothing was
        // set up.
        if (!VantuTesting::MakeHeadlessGlesContextCurrent(kWidth, kHeight))
            GTEST_SKIP() << "no surfaceless EGL context";
        ResetGlesContextState(kWidth, kHeight);
        EnsureEngineClassesInitialized();
        ClearLogOnceRegistry();
        // Drains renderers still pending from earlier work, so they do not enter the scene along
        // with this test's own.
        Renderer::ProcessPendingRenderers();
        // Saved before the device is created and written back after it is deleted, so one device
        // kind's capabilities do not carry over to the next test.
        m_Caps = GetGraphicsCaps();
        {
            // The device lists the context's extensions as it starts.
            ConsoleCapture quiet;
            if (GetParam() == kGfxRendererOpenGLES20)
                m_Device = CreateGfxDeviceGLES20();
            else
                m_Device = CreateGfxDeviceGLES30();
        }
        ASSERT_NE(nullptr, m_Device);
        SetGfxDevice(m_Device);
        GetShaderGlobalState().keywordWordCount = 2;
        // Only a pool made here is destroyed in TearDown; one that already existed is left alone.
        m_OwnPool = GetRenderTexturePool() == nullptr;
        if (m_OwnPool)
            CreateRenderTexturePool();
        // Opens one frame for the whole test, closed in TearDown. Several RenderFrame calls can
        // share it, so statistics have to be compared as differences.
        m_Device->BeginFrame();
        m_SavedWindow = GetRenderManager().GetWindowRect();
        GetRenderManager().SetWindowRect(Rectf{0, 0, float(kWidth), float(kHeight)});
    }
    // Releases in dependency order: scene objects first, then the assets they refer to, then the
    // pool, and the device last. Moving the device deletion earlier would leave the others to be
    // released without it.
    void TearDown() override
    {
        if (m_Device == nullptr)
            return;
        for (Vantu::GameObject* object : m_Objects)
            DestroyObjectHighLevel(object);
        // Runs after the objects are destroyed and before their assets go, so the pending list is
        // handled while meshes and materials still exist.
        Renderer::ProcessPendingRenderers();
        m_Made.reset();
        // The test's camera was destroyed with the objects above, so the manager must not keep it
        // as current.
        GetRenderManager().SetCurrentCamera(nullptr);
        GetRenderManager().SetWindowRect(m_SavedWindow);
        if (m_OwnPool)
        {
            // The buffers are released while the device is still set, before the pool itself goes.
            GetRenderTexturePool()->DestroyAllBuffers();
            DestroyRenderTexturePool();
        }
        m_Device->EndFrame();
        // The global device is cleared before the deletion, so it never refers to a deleted
        // device.
        SetGfxDevice(nullptr);
        VANTU_DELETE(m_Device, kMemGfxDevice);
        ResetGlesContextState(kWidth, kHeight);
        GetGraphicsCaps() = m_Caps;
        // Keywords are global too; both words covered by the count set in SetUp are cleared.
        GetShaderGlobalState().globalKeywords[0] = GetShaderGlobalState().globalKeywords[1] = 0;
    }
    // A forward camera at (0, 0, -5) looking down +z, clearing to black.
    Camera& MakeCamera()
    {
        Vantu::GameObject* object = CreateGameObject("Eye", "Transform", "Camera", nullptr);
        // Recorded for TearDown, which destroys the object and with it the camera returned here by
        // reference.
        m_Objects.push_back(object);
        object->GetTransform()->SetPosition(Vector3f(0, 0, -5));
        Camera* camera = static_cast<Camera*>(object->GetComponentExactClassID(ClassID(Camera)));
        camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
        camera->SetClearFlags(2);
        camera->SetRenderingPath(Camera::kRenderPathForward);
        return *camera;
    }
    // A square of side 2 in the x-y plane, in one colour when one is given.
    Mesh* MakeSquare(const ColorRGBA32* color)
    {
        // Owned by m_Made, so the pointer stays valid until TearDown resets that holder.
        Mesh* mesh = m_Made->Make<Mesh>();
        const Vector3f corners[4] = {Vector3f(-1, -1, 0), Vector3f(1, -1, 0), Vector3f(1, 1, 0), Vector3f(-1, 1, 0)};
        mesh->SetVertices(corners, 4);
        if (color != nullptr)
        {
            const ColorRGBA32 colors[4] = {*color, *color, *color, *color};
            // The helpers use EXPECT because GoogleTest's ASSERT macros need a function returning
            // void.
            EXPECT_TRUE(mesh->SetColors(colors, 4));
        }
        const uint16_t triangles[6] = {0, 1, 2, 0, 2, 3};
        // The submesh has to exist before triangles are assigned to index 0.
        mesh->SetSubMeshCount(1, false);
        EXPECT_TRUE(mesh->SetTrianglesUInt16(triangles, 6, 0, kPrimitiveTriangles));
        return mesh;
    }
    // A mesh holding only the colour channel of the square's four corners.
    Mesh* MakeColorStream(const ColorRGBA32& color)
    {
        Mesh* mesh = m_Made->Make<Mesh>();
        const ColorRGBA32 colors[4] = {color, color, color, color};
        // The mask has only the colour bit set, so the mesh has no positions of its own. Its four
        // vertices match the square's four corners one to one.
        EXPECT_TRUE(mesh->ResizeVertices(4, 1u << kShaderChannelColor));
        EXPECT_TRUE(mesh->SetColors(colors, 4));
        return mesh;
    }
    // Builds a renderer at (x, 0, 0) that refers to its mesh and material by instance ID, so both
    // must outlive it. Tests still have to call ProcessPendingRenderers before they expect it in
    // the scene.
    MeshRenderer& MakeRenderer(Mesh* mesh, float x, Vantu::Material* material)
    {
        Vantu::GameObject* object = CreateGameObject("Drawn", "Transform", "MeshRenderer", nullptr);
        m_Objects.push_back(object);
        object->GetTransform()->SetPosition(Vector3f(x, 0, 0));
        MeshRenderer* renderer = static_cast<MeshRenderer*>(object->GetComponentExactClassID(ClassID(MeshRenderer)));
        renderer->SetSharedMesh(PPtr<Mesh>(mesh->GetInstanceID()));
        // Makes room for slot 0 before the material is put there.
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(PPtr<Vantu::Material>(material->GetInstanceID()), 0);
        return *renderer;
    }
    Vantu::Material* MakeVertexColorMaterial()
    {
        Shader* shader = m_Made->Make<Shader>();
        shader->SetScriptTextAndApply(TestVertexColorShader());
        Vantu::Material* material = m_Made->Make<Vantu::Material>();
        material->SetShader(shader);
        return material;
    }
    // A sprite renderer showing a square of side 2 about its pivot, tinted.
    SpriteRenderer& MakeSpriteRenderer(float x, const ColorRGBAf& tint, Vantu::Material* material)
    {
        Sprite* sprite = m_Made->Make<Sprite>();
        sprite->SetRect(Rectf{0, 0, 200, 200});
        sprite->SetOffset(Vector2f(100, 100));
        // The geometry is written straight into the render data, centred on the origin. The
        // vertices carry no colour, so the renderer's tint is what tells two sprites apart.
        SpriteRenderData& data = sprite->GetWritableRenderData();
        const Vector3f corners[4] = {Vector3f(-1, -1, 0), Vector3f(1, -1, 0), Vector3f(1, 1, 0), Vector3f(-1, 1, 0)};
        for (const Vector3f& corner : corners)
            data.vertices.push_back({corner, Vector2f(0, 0)});
        for (uint16_t index : {0, 1, 2, 0, 2, 3})
            data.indices.push_back(index);
        Vantu::GameObject* object = CreateGameObject("Sprite", "Transform", "SpriteRenderer", nullptr);
        m_Objects.push_back(object);
        object->GetTransform()->SetPosition(Vector3f(x, 0, 0));
        SpriteRenderer* renderer =
            static_cast<SpriteRenderer*>(object->GetComponentExactClassID(ClassID(SpriteRenderer)));
        renderer->SetSprite(PPtr<Sprite>(sprite->GetInstanceID()));
        renderer->SetColor(tint);
        renderer->SetMaterial(PPtr<Vantu::Material>(material->GetInstanceID()), 0);
        return *renderer;
    }
    static void RenderFrame(Camera& camera)
    {
        // Fresh results for each call, so a transform changed between two frames is culled and
        // drawn at its new place.
        CullResults results;
        camera.Cull(results);
        camera.Render(results, Camera::kRenderFlagSetupTarget);
    }
    // Compares one pixel of the current framebuffer, counted from the bottom left as OpenGL does.
    // Each of red, green and blue may be off by up to 3 to allow for rounding; alpha is not
    // compared.
    static void ExpectPixelNear(int x, int y, int r, int g, int b)
    {
        uint8_t pixel[4] = {};
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        const int expected[3] = {r, g, b};
        for (int c = 0; c < 3; ++c)
            EXPECT_LE(std::abs(int(pixel[c]) - expected[c]), 3)
                << "pixel (" << x << ", " << y << ") channel " << c << " is " << int(pixel[c]);
    }

    GraphicsCaps m_Caps;
    GfxDeviceGLES* m_Device = nullptr;
    bool m_OwnPool = false;
    Rectf m_SavedWindow{};
    std::vector<Vantu::GameObject*> m_Objects;
    // Created with the fixture but reset by hand in TearDown, so the assets are released before
    // the device is deleted.
    std::unique_ptr<MadeObjects> m_Made = std::make_unique<MadeObjects>();
};
}  // namespace

// Two mesh renderers joined the scene through the drain: one draws its mesh's
// own colours, the other a mesh without colours whose colour channel comes
// from its additional vertex streams. Each square shows in its own place and
// colour around the cleared background.
TEST_P(RenderersMeshDrawGLES, MeshesAndAdditionalStreamsDrawnByACamera)
{
    // Both renderers share this material, so a difference in colour can only come from their
    // vertex data.
    Vantu::Material* material = MakeVertexColorMaterial();
    const ColorRGBA32 red(255, 0, 0, 255), green(0, 255, 0, 255);
    MeshRenderer& left = MakeRenderer(MakeSquare(&red), -2, material);
    MeshRenderer& right = MakeRenderer(MakeSquare(nullptr), 2, material);
    right.SetAdditionalVertexStreams(PPtr<Mesh>(MakeColorStream(green)->GetInstanceID()));
    // Both renderers must be in the scene before culling; the assertions stop the test here if the
    // drain did not add them.
    Renderer::ProcessPendingRenderers();
    ASSERT_TRUE(left.IsInScene());
    ASSERT_TRUE(right.IsInScene());

    Camera& camera = MakeCamera();
    RenderFrame(camera);

    // The squares span x = -3 .. -1 and 1 .. 3 at depth 5 before a 60 degree
    // view: about 11 pixels left and right of the centre.
    ExpectPixelNear(kWidth / 2 - 11, kHeight / 2, 255, 0, 0);
    ExpectPixelNear(kWidth / 2 + 11, kHeight / 2, 0, 255, 0);
    // The gap between the squares runs from x = -1 to 1, so the centre must show the background.
    ExpectPixelNear(kWidth / 2, kHeight / 2, 0, 0, 0);
    ExpectPixelNear(1, 1, 0, 0, 0);
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());

    // A moved square is drawn where its transform now is.
    left.GetGameObject()->GetTransform()->SetPosition(Vector3f(-2, 5, 0));
    // At y = 5 the square spans 4 to 6, above the 2.89 units visible at this depth, so its old
    // place turns black while the other square stays.
    RenderFrame(camera);
    ExpectPixelNear(kWidth / 2 - 11, kHeight / 2, 0, 0, 0);
    ExpectPixelNear(kWidth / 2 + 11, kHeight / 2, 0, 255, 0);
}

// Two tinted sprites drawn by a camera, each in its place and tint.
TEST_P(RenderersMeshDrawGLES, SpritesDrawnInTheirPlaceAndTint)
{
    Vantu::Material* material = MakeVertexColorMaterial();
    SpriteRenderer& left = MakeSpriteRenderer(-2, ColorRGBAf(1, 0, 0, 1), material);
    SpriteRenderer& right = MakeSpriteRenderer(2, ColorRGBAf(0, 0, 1, 1), material);
    // Sprite renderers enter the scene through the same drain as mesh renderers.
    Renderer::ProcessPendingRenderers();
    ASSERT_TRUE(left.IsInScene());
    ASSERT_TRUE(right.IsInScene());
    Camera& camera = MakeCamera();
    RenderFrame(camera);
    ExpectPixelNear(kWidth / 2 - 11, kHeight / 2, 255, 0, 0);
    ExpectPixelNear(kWidth / 2 + 11, kHeight / 2, 0, 0, 255);
    ExpectPixelNear(kWidth / 2, kHeight / 2, 0, 0, 0);
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

// Three billboards of one group drawn by a camera as one batch and then one
// by one give the same pixels.
TEST_P(RenderersMeshDrawGLES, BillboardsDrawnBatchedAndOneByOneAlike)
{
    // The shader holds only a "gles3 " program, so the other device kind has nothing to run.
    if (GetParam() != kGfxRendererOpenGLES30)
        GTEST_SKIP() << "the billboard test shader is written for kind 11";
    Shader* shader = m_Made->Make<Shader>();
    shader->SetScriptTextAndApply(kBillboardShader);
    Vantu::Material* material = m_Made->Make<Vantu::Material>();
    material->SetShader(shader);
    BillboardAsset* asset = m_Made->Make<BillboardAsset>();
    BillboardData& data = asset->GetWritableData();
    // The outline below runs from (0, 0) to (1, 1), so with the test shader a billboard extends
    // right and up from its position instead of being centred on it.
    data.width = 1.0f;
    data.height = 1.0f;
    data.imageTexCoords.push_back(BillboardRect(Vector4f(0, 0, 1, 1)));
    data.rotated.push_back(0);
    for (const Vector2f corner : {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1)})
        data.vertices.push_back(BillboardVertex(corner));
    for (uint16_t index : {0, 1, 2, 0, 2, 3})
        data.indices.push_back(index);
    data.material = material;
    // Each row is x, y and a uniform scale: {0, 0, 2} covers 0 to 2 on both axes. The three areas
    // do not overlap and all lie inside the view.
    const float places[3][3] = {{-3, -1, 1}, {0, 0, 2}, {2.5f, -0.5f, 1}};
    for (const auto& place : places)
    {
        Vantu::GameObject* object = CreateGameObject("Tree", "Transform", "BillboardRenderer", nullptr);
        m_Objects.push_back(object);
        object->GetTransform()->SetPosition(Vector3f(place[0], place[1], 0));
        object->GetTransform()->SetLocalScale(Vector3f(place[2], place[2], 1));
        static_cast<BillboardRenderer*>(object->GetComponentExactClassID(ClassID(BillboardRenderer)))
            ->SetBillboard(PPtr<BillboardAsset>(asset->GetInstanceID()));
    }
    Renderer::ProcessPendingRenderers();
    Camera& camera = MakeCamera();
    // Renders one frame with dynamic batching on or off and returns how many dynamic batches it
    // added, together with all its pixels. The switch is global, so it is turned back on straight
    // after the frame.
    auto render = [&](bool batching)
    {
        SetBuildAllowsDynamicBatching(batching);
        // The counter keeps running across both calls, since they share one device frame, so only
        // the difference belongs to this render.
        const int before = m_Device->GetFrameStats().dynamicBatches;
        RenderFrame(camera);
        SetBuildAllowsDynamicBatching(true);
        std::vector<uint8_t> pixels(size_t(kWidth * kHeight * 4));
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return std::make_pair(m_Device->GetFrameStats().dynamicBatches - before, pixels);
    };
    const auto batched = render(true);
    const auto single = render(false);
    // The counts prove that the two frames really took different paths; without them, equal pixels
    // could come from the same path used twice.
    EXPECT_EQ(1, batched.first);
    EXPECT_EQ(0, single.first);
    // Red alone is enough, since the shader writes white over black. The areas add up to 6 square
    // units at about 30 pixels each, roughly 184 lit pixels, well above the limit of 100 even with
    // edge losses.
    size_t lit = 0, differing = 0;
    for (size_t i = 0; i < batched.second.size(); i += 4)
    {
        lit += batched.second[i] > 128 ? 1 : 0;
        differing += std::abs(int(batched.second[i]) - int(single.second[i])) > 3 ? 1 : 0;
    }
    // About 5.5 pixels per unit: 1, 4 and 1 square units.
    EXPECT_GT(lit, 100u);
    EXPECT_EQ(0u, differing);
    // Five pixels are about 0.9 units, inside the middle billboard's 0 to 2 span.
    ExpectPixelNear(kWidth / 2 + 5, kHeight / 2 + 5, 255, 255, 255);
    // About half a unit left of the same billboard's origin. It would be lit if the outline were
    // centred on the position, so black here confirms the corner placement.
    ExpectPixelNear(kWidth / 2 - 3, kHeight / 2 + 3, 0, 0, 0);
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

INSTANTIATE_TEST_SUITE_P(RenderersMeshDrawGLES, RenderersMeshDrawGLES,
                         ::testing::Values(int(kGfxRendererOpenGLES20), int(kGfxRendererOpenGLES30)),
                         [](const ::testing::TestParamInfo<int>& info) {
                             // Gives each device kind a readable suffix in place of the
                             // parameter's index.
                             return info.param == kGfxRendererOpenGLES20 ? std::string("Kind8") : std::string("Kind11");
                         });
