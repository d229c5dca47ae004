/*
 * Draws lens flares, halos and projectors through a forward camera and checks single pixels read
 * back from the framebuffer. The fixture puts its own halo manager into the global manager table
 * for each test and restores the previous one afterwards, so halo counts start from nothing. Tests
 * build their objects with the helpers, change one setting at a time and render again, so that a
 * changed pixel points to that setting. Flares and projectors are reached through their
 * components, halos through the component or directly through the manager.
 */
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/Tests/CameraGLESTestSupport.h"
#include "Runtime/Camera/Tests/CameraTestShaders.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Renderers/Flare.h"
#include "Runtime/Renderers/FlareLayer.h"
#include "Runtime/Renderers/FlareManager.h"
#include "Runtime/Renderers/Halo.h"
#include "Runtime/Renderers/HaloManager.h"
#include "Runtime/Renderers/LensFlare.h"
#include "Runtime/Renderers/Projector.h"

namespace
{
const int kCentreX = kCameraGLESTestWidth / 2;
const int kCentreY = kCameraGLESTestHeight / 2;

// Flares, halos and projectors drawn by a forward camera at (0, 0, -5)
// looking along +z, on the headless context.
class RenderersSceneEffectsGLES : public CameraGLESTest
{
protected:
    void SetUp() override
    {
        CameraGLESTest::SetUp();
        // Without a device nothing below is set up. TearDown tests the same condition, so it
        // neither touches a null m_Halos nor writes an unset m_OldHalos into the slot.
        if (m_Device == nullptr)
            return;
        m_OldHalos = GetManagerFromTable(kHaloManagerSlot);
        m_Halos = m_Made->Make<HaloManager>();
        SetManagerSlot(kHaloManagerSlot, m_Halos);
        m_Halos->OnAfterLoad(0);
    }
    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            // The objects go first, while the manager that their halos registered with is still in
            // the slot. Clearing the list leaves no destroyed pointers in it for the base
            // teardown.
            for (Vantu::GameObject* object : m_Objects)
                DestroyObjectHighLevel(object);
            m_Objects.clear();
            m_Halos->CleanupBeforeDestroy();
            SetManagerSlot(kHaloManagerSlot, m_OldHalos);
        }
        CameraGLESTest::TearDown();
    }
    Camera* MakeFlareCamera()
    {
        // The flare layer sits on the camera's own object, which is where the flare test looks it
        // up to disable it. The black background makes an untouched pixel read as 0.
        Vantu::GameObject* object = CreateGameObject("Eye", "Transform", "Camera", "FlareLayer", nullptr);
        m_Objects.push_back(object);
        object->GetTransform()->SetPosition(Vector3f(0, 0, -5));
        Camera* camera = static_cast<Camera*>(object->GetComponentExactClassID(ClassID(Camera)));
        camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
        camera->SetClearFlags(2);
        camera->SetRenderingPath(Camera::kRenderPathForward);
        return camera;
    }
    Vantu::GameObject* MakeObject(const char* component, const Vector3f& position)
    {
        Vantu::GameObject* object = CreateGameObject("Effect", "Transform", component, nullptr);
        m_Objects.push_back(object);
        object->GetTransform()->SetPosition(position);
        return object;
    }
    Texture2D* MakeWhiteTexture()
    {
        Texture2D* texture = m_Made->Make<Texture2D>();
        texture->InitTexture(2, 2, kTexFormatRGBA32, 0);
        // One entry for each of the 2 x 2 texels. White leaves the element and light colours
        // unchanged when they are multiplied in.
        const ColorRGBA32 white[4] = {
            {255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}};
        texture->SetPixels32(0, white, 4);
        texture->Apply(false, false);
        return texture;
    }
    static void RenderFrame(Camera& camera)
    {
        // The results live for one frame only, so each call culls afresh and picks up layers,
        // masks and enabled states changed since the last one.
        CullResults results;
        camera.Cull(results);
        camera.Render(results, Camera::kRenderFlagSetupTarget);
    }
    // Packs red into the lowest byte and drops alpha: (255, 128, 0) gives 0x0080FF. OpenGL counts
    // rows from the bottom, so a larger y is higher in the image.
    static uint32_t PixelAt(int x, int y)
    {
        uint8_t pixel[4] = {};
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        return uint32_t(pixel[0]) | uint32_t(pixel[1]) << 8 | uint32_t(pixel[2]) << 16;
    }

    HaloManager* m_Halos = nullptr;

private:
    Object* m_OldHalos = nullptr;
};

// A flare in front of a camera with a flare layer fades in over the
// renders and draws its element after the scene; with the layer disabled
// the camera draws none.
TEST_F(RenderersSceneEffectsGLES, FlaresDrawForCamerasWithAnEnabledFlareLayer)
{
    Camera* camera = MakeFlareCamera();
    Flare* flare = m_Made->Make<Flare>();
    flare->Reset();
    flare->SetTexture(MakeWhiteTexture());
    flare->SetUseFog(false);
    // Reset leaves a single element, with size 0.5 and a colour of alpha 0, so both are replaced.
    // The flare is 10 units from the camera, where size 20 reaches 20 * 10 / 100 = 2 units to each
    // side.
    flare->GetElements()[0].m_Size = 20.0f;
    flare->GetElements()[0].m_Color = ColorRGBAf(1, 1, 1, 1);
    LensFlare* lens = static_cast<LensFlare*>(
        MakeObject("LensFlare", Vector3f(0, 0, 5))->GetComponentExactClassID(ClassID(LensFlare)));
    lens->SetFlare(flare);
    lens->SetColor(ColorRGBAf(1, 1, 1, 1));
    lens->SetFadeSpeed(1000.0f);
    // Brings the manager's entry up to date with the fields set above before the first frame uses
    // it.
    lens->Refresh();

    RenderFrame(*camera);
    // Visibility is kept for each camera and flare. The first frame only has to raise it above 0;
    // the full white is checked after the second.
    EXPECT_GT(FlareManager::Get().GetVisibility(*camera, lens->GetHandle()), 0.0f);
    RenderFrame(*camera);
    EXPECT_EQ(PixelAt(kCentreX, kCentreY), 0xFFFFFFu);
    EXPECT_EQ(PixelAt(1, 1), 0u);

    FlareLayer* layer =
        static_cast<FlareLayer*>(camera->GetGameObject()->GetComponentExactClassID(ClassID(FlareLayer)));
    // The lens flare itself stays enabled, so the black centre that follows is due to the layer
    // alone.
    layer->SetEnabled(false);
    RenderFrame(*camera);
    EXPECT_EQ(PixelAt(kCentreX, kCentreY), 0u);
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

// A halo component's glow reaches the image at the transparent queue.
TEST_F(RenderersSceneEffectsGLES, HaloComponentsGlowAroundTheirObject)
{
    Camera* camera = MakeCamera();
    RenderSettings* settings = m_Made->Make<RenderSettings>();
    settings->ApplyHaloTexture();
    Halo* halo = static_cast<Halo*>(MakeObject("Halo", Vector3f(0, 0, 5))->GetComponentExactClassID(ClassID(Halo)));
    halo->SetColor(ColorRGBA32(255, 255, 255, 255));
    halo->SetSize(2.0f);
    halo->Refresh();
    ASSERT_EQ(m_Halos->GetHalos().size(), 1u);

    RenderFrame(*camera);
    const uint32_t centre = PixelAt(kCentreX, kCentreY);
    // Only a lower bound on red is checked, since the exact value depends on the halo texture.
    EXPECT_GT(centre & 0xFF, 100u) << std::hex << centre;
    EXPECT_EQ(PixelAt(1, 1), 0u);
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

// One chunk holds the first 3120 halos: those skipped behind the camera
// still count, so the 3121st is not drawn until one before it goes.
TEST_F(RenderersSceneEffectsGLES, HalosPastTheFirst3120AreNotDrawn)
{
    Camera* camera = MakeCamera();
    RenderSettings* settings = m_Made->Make<RenderSettings>();
    settings->ApplyHaloTexture();
    // At z = -50 these lie behind the camera at z = -5, so they fill the chunk without drawing
    // anything themselves.
    for (int i = 0; i < HaloManager::kMaxHalos; ++i)
        m_Halos->UpdateHalo(m_Halos->AddHalo(), ColorRGBA32(255, 255, 255, 255), 1, Vector3f(0, 0, -50), 1.0f);
    const int last = m_Halos->AddHalo();
    m_Halos->UpdateHalo(last, ColorRGBA32(255, 255, 255, 255), 1, Vector3f(0, 0, 5), 2.0f);
    RenderFrame(*camera);
    EXPECT_EQ(PixelAt(kCentreX, kCentreY), 0u);
    // Removing any earlier entry brings the count from 3121 down to 3120, which takes in the
    // visible halo. The handle is read from the entry, as it need not equal the index.
    m_Halos->DeleteHalo(m_Halos->GetHalos()[0].handle);
    RenderFrame(*camera);
    EXPECT_GT(PixelAt(kCentreX, kCentreY) & 0xFF, 100u);
}

// Where the fragment lies in the projector's frustum, as a 2 x 2 checker
// of blue and green; nothing outside.
std::string ProjectedCheckerShader()
{
    // The projected position runs from 0 to 1 across the frustum, and the cell is the parity of
    // the two halves. At (0.75, 0.75) it is (1 + 1) mod 2 = 0, blue; at (0.75, 0.25) it is 1,
    // green. Discarding outside that range keeps the colour the renderer drew before.
    return TestShader("Tests/ProjectedChecker",
                      TestGLES3Pass("Cull Off ZTest Always ZWrite Off",
                                    "in highp vec4 _glesVertex;\nuniform highp mat4 glstate_matrix_mvp;\n"
                                    "uniform highp mat4 _Projector;\nout highp vec4 projected;\n"
                                    "void main() { gl_Position = glstate_matrix_mvp * _glesVertex; "
                                    "projected = _Projector * _glesVertex; }",
                                    "in highp vec4 projected;\n"
                                    "void main() { highp vec2 uv = projected.xy / projected.w;\n"
                                    "  if (uv.x < 0.0 || uv.x > 1.0 || uv.y < 0.0 || uv.y > 1.0) discard;\n"
                                    "  highp float cell = mod(floor(uv.x * 2.0) + floor(uv.y * 2.0), 2.0);\n"
                                    "  _glesFragData = vec4(0.0, cell, 1.0 - cell, 1.0); }"));
}

// An orthographic projector of half size 1 casts the checker onto a red
// quad: its four cells around the centre, red beyond it; a renderer whose
// shader ignores projectors keeps its colour.
TEST_F(RenderersSceneEffectsGLES, AProjectorCastsItsMaterialOntoTheRenderersInItsFrustum)
{
    Camera* camera = MakeCamera();
    Vantu::Material* red = MakeShaderMaterial(TestUnlitShader().c_str(), ColorRGBAf(1, 0, 0, 1));
    const std::string ignoring =
        TestShader("Tests/Ignoring",
                   "  Pass { Cull Off ZTest Always ZWrite Off\n"
                   "    SetTexture [_Dummy] { constantColor [_Color] combine constant }\n  }\n",
                   TestColorProperty(), "\"IgnoreProjector\" = \"True\"");
    Vantu::Material* ignored = MakeShaderMaterial(ignoring.c_str(), ColorRGBAf(1, 0, 0, 1));
    // The quad covers x from -2 to 2 and the other one -2.9 to -2.1, so they do not overlap.
    QuadRenderer quad(red, Vector3f(0, 0, 0), 2.0f);
    QuadRenderer other(ignored, Vector3f(-2.5f, 0, 0), 0.4f);
    RendererScene& scene = GetRendererScene();
    // Both quads are locals, so the scene must let go of them before the test returns. The checks
    // from here on are EXPECTs, which do not return early and skip the removal at the end.
    quad.SetSceneHandle(scene.AddRenderer(quad));
    other.SetSceneHandle(scene.AddRenderer(other));

    Projector* projector = static_cast<Projector*>(
        MakeObject("Projector", Vector3f(0, 0, -5))->GetComponentExactClassID(ClassID(Projector)));
    projector->SetOrthographic(true);
    projector->SetOrthographicSize(1.0f);
    projector->SetNearClipPlane(0.1f);
    projector->SetFarClipPlane(20.0f);
    projector->SetMaterial(MakeShaderMaterial(ProjectedCheckerShader().c_str(), ColorRGBAf(1, 1, 1, 1)));
    // The queue is fixed at the moment of enabling, and the material was set after that, so the
    // projector is switched off and on to take it up. A material in queue 2000 registers at 2501.
    projector->SetEnabled(false);
    projector->SetEnabled(true);
    EXPECT_EQ(projector->GetRegisteredQueue(), 2501);

    RenderFrame(*camera);
    const uint32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000;
    // At about 5.5 pixels a unit, 3 pixels fall inside the projector's half size of 1, one sample
    // in each cell. The sample 8 pixels out is about 1.5 units off, beyond the projector but still
    // on the quad.
    EXPECT_EQ(PixelAt(kCentreX + 3, kCentreY + 3), kBlue);
    EXPECT_EQ(PixelAt(kCentreX + 3, kCentreY - 3), kGreen);
    EXPECT_EQ(PixelAt(kCentreX - 3, kCentreY - 3), kBlue);
    EXPECT_EQ(PixelAt(kCentreX - 3, kCentreY + 3), kGreen);
    EXPECT_EQ(PixelAt(kCentreX + 8, kCentreY), kRed);
    EXPECT_EQ(PixelAt(1, 1), 0u);
    // One draw is the camera's own; a second would mean that the projector had drawn this renderer
    // too.
    EXPECT_EQ(other.draws, 1);

    // A renderer on an ignored layer is left as it is.
    projector->SetIgnoreLayers(1u << 0);
    RenderFrame(*camera);
    EXPECT_EQ(PixelAt(kCentreX + 3, kCentreY + 3), kRed);
    // Cleared so that the next check depends on the culling mask alone.
    projector->SetIgnoreLayers(0);

    // On a layer the camera does not render, the projector draws nothing.
    projector->GetGameObject()->SetLayer(5);
    // Only bit 5 is cleared, so the quad is still drawn and shows its own red.
    camera->SetCullingMask(~(1u << 5));
    RenderFrame(*camera);
    EXPECT_EQ(PixelAt(kCentreX + 3, kCentreY + 3), kRed);
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    scene.RemoveNode(other.GetSceneHandle());
    scene.RemoveNode(quad.GetSceneHandle());
}
}  // namespace
