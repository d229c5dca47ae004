/*
 * Renders small frames with cameras on a GLES device and checks them by reading pixels back, by
 * counting draws and filter calls, and by looking at the state the set-up leaves for shaders. Test
 * squares go into the renderer scene, a camera culls the scene into results, and its render loop
 * draws from these. Graphics caps are switched by hand before a render, so that one device can
 * play several. Image filters are plain functions and report through globals, which a test resets
 * before its frame. Squares are owned by the test and leave the scene before they are destroyed.
 */
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/IQualityOptions.h"
#include "Runtime/Camera/RenderLoop.h"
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
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mono/Tests/ScriptingTestSupport.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderSystem.h"
#include "Runtime/Shaders/Tests/ShadersStoredObjectSupport.h"
#include "Runtime/Testing/HeadlessGlesContext.h"
#include "Runtime/Testing/ScopedModuleInterface.h"

namespace
{
// Twice as wide as high, so half the width gives a square viewport of 32 x 32, and swapped
// dimensions show up.
const int kWidth = 64;
const int kHeight = 32;

// A square of side 2 around its position, facing +z.
class LayeredQuad final : public BaseRenderer
{
public:
    // There is no transform behind this renderer, so its matrix and boxes are written here by
    // hand. A box is a centre and its extents, half the size: 1 each way for a side of 2, with a
    // little depth so that it is not flat. The material is borrowed and must outlive the square.
    LayeredQuad(Vantu::Material* material, int layer, const Vector3f& position)
        : BaseRenderer(kRendererMesh), m_Material(material), m_Layer(layer)
    {
        TransformInfo& info = GetWritableTransformInfo();
        info.worldMatrix.SetIdentity();
        info.worldMatrix.Get(0, 3) = position.x;
        info.worldMatrix.Get(1, 3) = position.y;
        info.worldMatrix.Get(2, 3) = position.z;
        info.worldAABB = AABB{position, Vector3f(1, 1, 0.1f)};
        info.localAABB = AABB{Vector3f(0, 0, 0), Vector3f(1, 1, 0.1f)};
    }
    void Render(int, const ChannelAssigns& channels) override
    {
        DrawTestSquare(*GetGfxDevice(), channels);
        // Lets a test tell that an object was drawn once, or culled, without looking at pixels.
        ++draws;
    }
    int GetLayer() const override { return m_Layer; }
    int GetMaterialCount() const override { return 1; }
    PPtr<Vantu::Material> GetMaterial(int) const override { return m_Material; }
    // Left empty so that the matrix and boxes set by the constructor, or later by a test, are not
    // overwritten.
    void UpdateTransformInfo() override {}
    int draws = 0;

private:
    Vantu::Material* m_Material;
    int m_Layer;
};

class CameraRenderGLES : public CameraGLESTest
{
protected:
    // Sets the size in the constructor because googletest runs it before SetUp.
    CameraRenderGLES()
    {
        m_Width = kWidth;
        m_Height = kHeight;
    }
    // A camera at (0, 0, -5) looking along its forward axis, +z, at the origin.
    Camera* MakeCamera(const Rectf& viewport, uint32_t cullingMask, const ColorRGBAf& background)
    {
        Vantu::GameObject* object = CreateGameObject("Eye", "Transform", "Camera", nullptr);
        m_Objects.push_back(object);
        static_cast<Transform*>(object->GetComponentExactClassID(ClassID(Transform)))->SetPosition(Vector3f(0, 0, -5));
        Camera* camera = static_cast<Camera*>(object->GetComponentExactClassID(ClassID(Camera)));
        camera->SetNormalizedViewportRect(viewport);
        // Bit n of the mask lets the camera see layer n.
        camera->SetCullingMask(cullingMask);
        camera->SetBackgroundColor(background);
        camera->SetClearFlags(2);
        return camera;
    }
    Vantu::Material* MakeMaterial(const ColorRGBAf& color)
    {
        // The shader is made on first use and shared by the materials of a test, which differ only
        // in colour.
        if (m_Shader == nullptr)
        {
            m_Shader = m_Made->Make<Shader>();
            m_Shader->SetScriptTextAndApply(TestUnlitShader().c_str());
        }
        Vantu::Material* material = m_Made->Make<Vantu::Material>();
        material->SetShader(m_Shader);
        material->SetColor(FastPropertyName::Intern("_Color"), color);
        return material;
    }
    // Culling has to come first, since the render draws from what it found. The results live only
    // as long as this call, so nothing may hold on to them afterwards.
    static void RenderFrame(Camera& camera)
    {
        CullResults results;
        camera.Cull(results);
        camera.Render(results, Camera::kRenderFlagSetupTarget);
    }
    // Packs red into the lowest byte, then green and blue, and drops alpha, so blue reads as
    // 0xFF0000. It reads the framebuffer bound at the moment, counting y from the bottom; a test
    // that rendered into textures has to activate the right target first.
    static uint32_t PixelAt(int x, int y)
    {
        uint8_t pixel[4] = {};
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        return uint32_t(pixel[0]) | uint32_t(pixel[1]) << 8 | uint32_t(pixel[2]) << 16;
    }

    Shader* m_Shader = nullptr;
};

const uint32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kBlack = 0;
}  // namespace

// Two cameras side by side, each seeing one layer: each viewport shows its
// own clear colour around its own object, and neither draws into the other.
TEST_F(CameraRenderGLES, UnlitObjectsInTwoCamerasWithTheirOwnViewports)
{
    Vantu::Material* red = MakeMaterial(ColorRGBAf(1, 0, 0, 1));
    Vantu::Material* green = MakeMaterial(ColorRGBAf(0, 1, 0, 1));
    // Both squares stand in the same place, so only the layers and the cameras' masks keep them
    // apart.
    LayeredQuad redQuad(red, 0, Vector3f(0, 0, 0));
    LayeredQuad greenQuad(green, 1, Vector3f(0, 0, 0));
    RendererScene& scene = GetRendererScene();
    const SceneHandle redHandle = scene.AddRenderer(redQuad);
    const SceneHandle greenHandle = scene.AddRenderer(greenQuad);
    redQuad.SetSceneHandle(redHandle);
    greenQuad.SetSceneHandle(greenHandle);

    // Takes the left 32 columns and sees only layer 0; the other camera takes the right 32 and
    // sees only layer 1.
    Camera* left = MakeCamera(Rectf{0, 0, 0.5f, 1}, 1u << 0, ColorRGBAf(0, 0, 1, 1));
    Camera* right = MakeCamera(Rectf{0.5f, 0, 0.5f, 1}, 1u << 1, ColorRGBAf(0, 0, 0, 1));
    RenderFrame(*left);
    RenderFrame(*right);

    // The centre of the left viewport, (16, 16). At distance 5 with the default field of view of
    // 60 degrees, half the view is 5 * tan(30) = 2.89 high, so the square reaches about 5.5 pixels
    // from there and leaves the corners to the background.
    EXPECT_EQ(PixelAt(kWidth / 4, kHeight / 2), kRed);
    EXPECT_EQ(PixelAt(1, 1), kBlue);
    EXPECT_EQ(PixelAt(kWidth * 3 / 4, kHeight / 2), kGreen);
    EXPECT_EQ(PixelAt(kWidth - 2, kHeight - 2), kBlack);
    EXPECT_EQ(redQuad.draws, 1);
    EXPECT_EQ(greenQuad.draws, 1);
    // The scene holds two renderers, but the one on layer 1 never got into this camera's queue.
    EXPECT_EQ(left->GetRenderLoop().GetOpaqueQueue().size(), 1u);
    // The queue outlives the frame, the pointer to the results does not: they were a local of
    // RenderFrame.
    EXPECT_EQ(left->GetRenderLoop().GetCullResults(), nullptr);
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());

    // Removal moves the last node into the freed place: last first.
    scene.RemoveNode(greenHandle);
    scene.RemoveNode(redHandle);
}

namespace
{
// The callbacks have no place for a test's own data, so what they saw is kept here. The counter
// carries over between tests and is set to 0 before use.
int g_FilterCalls = 0;
// Kept to compare addresses, also from one frame to the next; neither object is owned.
Object* g_FilterSource = nullptr;
Object* g_FilterDestination = nullptr;

// Paints the whole destination magenta where the scene was.
void PaintMagenta(Object*, Object* source, Object* destination)
{
    ++g_FilterCalls;
    g_FilterSource = source;
    g_FilterDestination = destination;
    const float magenta[4] = {1, 0, 1, 1};
    // Clears whatever target is set on the device, so the colour ends up in the destination only
    // if the chain has made that the target before the call.
    GetGfxDevice()->Clear(1, magenta, 1.0f, 0);
}
}  // namespace

// A camera with an image filter renders the scene into a texture of the
// pool; the filter turns it into the screen, and the texture goes back.
TEST_F(CameraRenderGLES, AnImageFilterReadsTheSceneFromThePoolAndWritesTheTarget)
{
    // The scene can only go through a pool texture if the device claims to have render textures
    // and this format, so both are set before the render.
    GetGraphicsCaps().hasRenderTextures = true;
    GetGraphicsCaps().supportsRenderTextureFormat[m_Device->GetDefaultRenderTextureFormat()] = true;
    Camera* camera = MakeCamera(Rectf{0, 0, 1, 1}, 0xFFFFFFFFu, ColorRGBAf(0, 0, 1, 1));
    camera->AddImageFilter({camera, &PaintMagenta, false, false});
    RenderTexturePool& pool = *GetRenderTexturePool();
    // Compared after the frame: a higher count would mean a temporary texture was never given
    // back.
    const size_t taken = pool.GetTakenCount();
    g_FilterCalls = 0;

    RenderFrame(*camera);
    EXPECT_EQ(g_FilterCalls, 1);
    ASSERT_NE(g_FilterSource, nullptr);
    // Checked before the cast below, which itself checks nothing.
    EXPECT_TRUE(g_FilterSource->IsDerivedFromClassID(ClassID(RenderTexture)));
    EXPECT_EQ(static_cast<RenderTexture*>(g_FilterSource)->GetWidth(), kWidth);
    // A null destination stands for the screen, as this camera has no target texture.
    EXPECT_EQ(g_FilterDestination, nullptr);
    EXPECT_EQ(pool.GetTakenCount(), taken);
    // Makes the screen the framebuffer PixelAt reads from.
    RenderTexture::SetActive(nullptr);
    EXPECT_EQ(PixelAt(kWidth / 2, kHeight / 2), 0xFF00FFu);

    // The next render reuses the same texture.
    Object* first = g_FilterSource;
    RenderFrame(*camera);
    // A texture of the same size and format was given back after the first frame, so the pool has
    // no need to make another.
    EXPECT_EQ(g_FilterSource, first);
    EXPECT_EQ(pool.GetTakenCount(), taken);
}

namespace
{
// Tells the filter which camera to change; set before the frame and cleared after it, so it does
// not outlast the camera.
Camera* g_ChangedCamera = nullptr;
int g_ChangerCalls = 0, g_AddedCalls = 0;

void CountAdded(Object*, Object*, Object*)
{
    // Paints nothing, so the count is the only sign that it ran.
    ++g_AddedCalls;
}

// Paints its output green, then takes the next filter off its camera and
// adds enough new ones that the camera's list moves.
void PaintGreenAndChangeTheFilters(Object*, Object*, Object*)
{
    ++g_ChangerCalls;
    const float green[4] = {0, 1, 0, 1};
    GetGfxDevice()->Clear(1, green, 1.0f, 0);
    // The filter is identified by the same pair of owner and callback it was added with.
    g_ChangedCamera->RemoveImageFilter(g_ChangedCamera, &PaintMagenta);
    for (int i = 0; i < 32; ++i)
        g_ChangedCamera->AddImageFilter({g_ChangedCamera, &CountAdded, false, false});
}
}  // namespace

// A filter's script may change its camera's filters while the chain runs:
// a filter removed meanwhile is not called, one added waits for the next
// frame, and what the chain made still reaches the target.
TEST_F(CameraRenderGLES, FiltersChangedByAFilterCallbackDuringTheChain)
{
    GetGraphicsCaps().hasRenderTextures = true;
    GetGraphicsCaps().supportsRenderTextureFormat[m_Device->GetDefaultRenderTextureFormat()] = true;
    Camera* camera = MakeCamera(Rectf{0, 0, 1, 1}, 0xFFFFFFFFu, ColorRGBAf(0, 0, 1, 1));
    // The order matters: the filter that makes the changes has to run before the one it takes
    // away.
    camera->AddImageFilter({camera, &PaintGreenAndChangeTheFilters, false, false});
    camera->AddImageFilter({camera, &PaintMagenta, false, false});
    g_ChangedCamera = camera;
    g_ChangerCalls = g_AddedCalls = g_FilterCalls = 0;
    RenderTexturePool& pool = *GetRenderTexturePool();
    const size_t taken = pool.GetTakenCount();

    RenderFrame(*camera);
    EXPECT_EQ(g_ChangerCalls, 1);
    EXPECT_EQ(g_FilterCalls, 0);
    EXPECT_EQ(g_AddedCalls, 0);
    // One changer plus 32 added filters make 33. The magenta one is gone from the list, and the
    // added ones are there although they did not run.
    EXPECT_EQ(camera->GetImageFilters().GetFinalFilters().size(), 33u);
    EXPECT_EQ(pool.GetTakenCount(), taken);
    RenderTexture::SetActive(nullptr);
    // Green was painted by a filter that was not the last when the chain began. It still has to
    // reach the screen, though the filter after it is gone.
    EXPECT_EQ(PixelAt(kWidth / 2, kHeight / 2), kGreen);
    g_ChangedCamera = nullptr;
}

// The set-up's keywords follow the HDR decision and the colour space.
TEST_F(CameraRenderGLES, TheSetupSetsTheHDRKeywordOnlyWhenTheFormatIsSupported)
{
    Camera* camera = MakeCamera(Rectf{0, 0, 1, 1}, 0xFFFFFFFFu, ColorRGBAf(0, 0, 0, 1));
    const int hdrKeyword = GetCameraShaderNames().hdrKeyword;
    // Copies both words of global keywords on each call, so it shows the state after the latest
    // set-up rather than the one at the time it was defined.
    auto hdrOn = [&]
    {
        ShaderKeywordSet keywords;
        keywords.words[0] = GetShaderGlobalState().globalKeywords[0];
        keywords.words[1] = GetShaderGlobalState().globalKeywords[1];
        return keywords.IsEnabled(hdrKeyword);
    };
    const int hdrFormat = m_Device->GetDefaultHDRRenderTextureFormat();
    camera->SetHDR(true);
    // HDR was asked for just above, but without the format the keyword has to stay off. The camera
    // is not touched before the next set-up, which shows that the caps are looked at each time and
    // not once in SetHDR.
    GetGraphicsCaps().supportsRenderTextureFormat[hdrFormat] = false;
    camera->SetupRender(0);
    EXPECT_FALSE(hdrOn());
    GetGraphicsCaps().supportsRenderTextureFormat[hdrFormat] = true;
    camera->SetupRender(0);
    EXPECT_TRUE(hdrOn());
    camera->SetHDR(false);
    camera->SetupRender(0);
    EXPECT_FALSE(hdrOn());
}

namespace
{
// A wall of the room around the origin: the square turned to face the
// centre from one axis, at distance 1.
Matrix4x4f WallMatrix(int axis, float side)
{
    // Starts from the identity for the sake of its last row and clears only the 3 x 3 part, which
    // gets a new set of axes.
    Matrix4x4f m;
    m.SetIdentity();
    // The square's own z goes along the axis; its x and y fill the wall.
    const int x = (axis + 1) % 3, y = (axis + 2) % 3;
    for (int row = 0; row < 3; ++row)
        m.Get(row, 0) = m.Get(row, 1) = m.Get(row, 2) = 0.0f;
    // The axes are passed on in a cycle, which turns the square without mirroring it. For axis 0
    // its x goes to the world's y, its y to z and its z to x.
    m.Get(x, 0) = 1.0f;
    m.Get(y, 1) = 1.0f;
    m.Get(axis, 2) = 1.0f;
    m.Get(axis, 3) = side;
    return m;
}
}  // namespace

// A room of six coloured walls rendered into a cube map: each face's centre
// shows the wall on its side, a face left out of the mask keeps its pixels,
// and the temporary texture goes back to the pool.
TEST_F(CameraRenderGLES, ARoomOfSixWallsRendersIntoTheFacesOfACubeMap)
{
    GetGraphicsCaps().hasRenderTextures = true;
    GetGraphicsCaps().supportsRenderTextureFormat[kRTFormatARGB32] = true;
    // In the order of the faces: +x, -x, +y, -y, +z, -z.
    const ColorRGBAf colors[6] = {ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 1, 0, 1), ColorRGBAf(0, 0, 1, 1),
                                  ColorRGBAf(1, 1, 0, 1), ColorRGBAf(0, 1, 1, 1), ColorRGBAf(1, 0, 1, 1)};
    // Each wall has its own allocation, so the address given to the scene stays the same while the
    // vector grows.
    std::vector<std::unique_ptr<LayeredQuad>> walls;
    std::vector<SceneHandle> handles;
    for (int face = 0; face < 6; ++face)
    {
        // Two faces share an axis and the even one is on the positive side: face 3 has axis 1 and
        // side -1, the wall at (0, -1, 0).
        const int axis = face / 2;
        const float side = face % 2 == 0 ? 1.0f : -1.0f;
        Vector3f center(0, 0, 0);
        (&center.x)[axis] = side;
        walls.push_back(std::make_unique<LayeredQuad>(MakeMaterial(colors[face]), 0, center));
        // Replaces the constructor's values, which fit only a wall across the z axis. For a wall
        // across x, a box 0.1 deep in z would be too small, so the extents are 1 on each axis.
        walls.back()->GetWritableTransformInfo().worldMatrix = WallMatrix(axis, side);
        walls.back()->GetWritableTransformInfo().worldAABB = AABB{center, Vector3f(1, 1, 1)};
        handles.push_back(GetRendererScene().AddRenderer(*walls.back()));
    }
    Camera* camera = MakeCamera(Rectf{0, 0, 1, 1}, 0xFFFFFFFFu, ColorRGBAf(0, 0, 0, 1));
    // Moves the camera from z = -5 to the middle of the room. From there a wall of side 2 at
    // distance 1 exactly fills the 90 degrees of one cube face.
    static_cast<Transform*>(camera->GetGameObject()->GetComponentExactClassID(ClassID(Transform)))
        ->SetPosition(Vector3f(0, 0, 0));
    // Neither the default of 60 nor the 90 a cube face needs, so the check at the end can tell
    // that this very value was put back.
    camera->SetFieldOfView(40.0f);

    const int size = 16;
    Cubemap* cubemap = m_Made->Make<Cubemap>();
    ASSERT_TRUE(cubemap->InitTexture(size, size, kTexFormatARGB32, 0, 6));
    cubemap->SetIsReadable(true);
    ColorRGBA32 untouched;
    // The pixel's value before the render is not known, so it is read here and serves as the
    // expected value for the face left out.
    ASSERT_TRUE(cubemap->GetPixels(size / 2, size / 2, 1, 1, 0, &untouched, 5));
    const size_t taken = GetRenderTexturePool()->GetTakenCount();

    // Faces 0-4: the last face is left out.
    ASSERT_TRUE(camera->RenderToCubemap(cubemap, 0x1F));
    for (int face = 0; face < 6; ++face)
    {
        ColorRGBA32 pixel;
        ASSERT_TRUE(cubemap->GetPixels(size / 2, size / 2, 1, 1, 0, &pixel, face));
        // Five faces must show their wall's colour, the sixth the pixel read before the render.
        const ColorRGBA32 want = face < 5 ? ColorRGBA32(uint8_t(colors[face].r * 255), uint8_t(colors[face].g * 255),
                                                        uint8_t(colors[face].b * 255), 255)
                                          : untouched;
        EXPECT_EQ(pixel.r, want.r) << "face " << face;
        EXPECT_EQ(pixel.g, want.g) << "face " << face;
        EXPECT_EQ(pixel.b, want.b) << "face " << face;
    }
    EXPECT_EQ(GetRenderTexturePool()->GetTakenCount(), taken);
    // The camera's own settings came back.
    EXPECT_FLOAT_EQ(camera->GetFieldOfView(), 40.0f);
    // A cube face needs an aspect of 1. Had that been left on the camera, its aspect would no
    // longer follow the viewport.
    EXPECT_TRUE(camera->IsAspectImplicit());
    EXPECT_EQ((RenderTexture*)camera->GetTargetTexture(), nullptr);
    EXPECT_EQ(cubemap->GetStoredColorSpace(), 1);

    // Goes from the last handle to the first, so that no removal moves a node whose handle is
    // still needed. The test comes before the decrement, so the unsigned index runs from 5 down to
    // 0 and stops. It has to happen while the walls still exist.
    for (size_t i = handles.size(); i-- > 0;)
        GetRendererScene().RemoveNode(handles[i]);
}

// Textures a cube render refuses, with their messages; nothing changes.
TEST_F(CameraRenderGLES, CubeRendersRefuseTexturesTheyCannotFill)
{
    Camera* camera = MakeCamera(Rectf{0, 0, 1, 1}, 0xFFFFFFFFu, ColorRGBAf(0, 0, 0, 1));
    // This one has a usable format and fails only on being unreadable, while the next is readable
    // and fails only on its format. Each row thus reaches its own message.
    Cubemap* unreadable = m_Made->Make<Cubemap>();
    ASSERT_TRUE(unreadable->InitTexture(16, 16, kTexFormatARGB32, 0, 6));
    unreadable->SetIsReadable(false);
    Cubemap* wrongFormat = m_Made->Make<Cubemap>();
    ASSERT_TRUE(wrongFormat->InitTexture(16, 16, kTexFormatAlpha8, 0, 6));
    wrongFormat->SetIsReadable(true);
    RenderTexture* flat = m_Made->Make<RenderTexture>();
    Texture2D* plain = m_Made->Make<Texture2D>();
    struct Case
    {
        Texture* texture;
        const char* message;
    } cases[] = {
        {unreadable, "Unable to render to cubemap, make sure it's marked as'Readable'"},
        {wrongFormat, "Unsupported cubemap format - needs to be ARGB32 or RGB24"},
        {flat, "Render texture must be a cubemap"},
        {plain, "A valid Cubemap texture or render texture must be provided"},
        {nullptr, "A valid Cubemap texture or render texture must be provided"},
    };
    for (const Case& c : cases)
    {
        // A new capture for each row, so the single error counted below belongs to that row. The
        // mask 63 asks for all six faces.
        BaseClassesLogCapture log;
        EXPECT_FALSE(camera->RenderToCubemap(c.texture, 63));
        ASSERT_EQ(log.Errors().size(), 1u) << c.message;
        EXPECT_EQ(log.Errors()[0], c.message);
    }
    // Still the default, so a refused render has not left the field of view of a cube face behind.
    EXPECT_FLOAT_EQ(camera->GetFieldOfView(), 60.0f);
}

namespace
{
const char kMultisampleWarning[] =
    "HDR and MultisampleAntiAliasing (in Forward Rendering Path) is not supported. This camera will render without "
    "HDR buffers. Disable Antialiasing in the Quality settings if you want to use HDR.";
const char kFormatWarning[] =
    "HDR RenderTexture format is not supported on this platform. This camera will render without HDR buffers.";
const char kMixedBitDepthWarning[] =
    "HDR in combination with Deferred Shading Rendering Path requires mixed bit depth MRTs, which are not available "
    "on this platform. This camera will render without HDR buffers.";
}  // namespace

// The path a render uses and the HDR decision with its load warnings, over
// faked device caps and quality levels.
TEST_F(CameraRenderGLES, PathsFallBackToForwardAndHDRWarnsOnLoadWhenUnavailable)
{
    // Declared before the scope that registers it, so it exists for as long as it can be asked.
    CameraTestQuality quality;
    ScopedModuleInterface<IQualityOptions> scope(&quality);
    Camera* camera = MakeCamera(Rectf{0, 0, 1, 1}, 0xFFFFFFFFu, ColorRGBAf(0, 0, 0, 1));
    const int hdrFormat = m_Device->GetDefaultHDRRenderTextureFormat();
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.hasRenderTextures = true;
    // Path 2 needs deferred lighting and a perspective camera, path 3 deferred shading; otherwise
    // they fall back to 1, and -1 comes out as 1 too. HDR is lost without the format, on path 1
    // with anti-aliasing, and on path 3 for lack of mixed bit depths. If two reasons hold, as in
    // the third row, both warn, anti-aliasing first.
    struct Case
    {
        int path;
        bool orthographic, deferredLighting, deferredShading;
        int antiAliasing;
        bool formatSupported;
        int expectedPath;
        bool expectedHDR;
        std::vector<std::string> warnings;
    };
    const Case cases[] = {
        {1, false, false, false, 0, true, 1, true, {}},
        {1, false, false, false, 2, true, 1, false, {kMultisampleWarning}},
        {1, false, false, false, 2, false, 1, false, {kMultisampleWarning, kFormatWarning}},
        {-1, false, false, false, 0, true, 1, true, {}},
        {0, false, true, true, 0, true, 0, true, {}},
        // Deferred lighting keeps HDR with anti-aliasing on.
        {2, false, true, false, 4, true, 2, true, {}},
        {2, true, true, false, 0, true, 1, true, {}},
        {3, false, false, false, 0, true, 1, true, {}},
        {3, false, true, true, 0, true, 3, false, {kMixedBitDepthWarning}},
    };
    for (const Case& c : cases)
    {
        camera->SetRenderingPath(c.path);
        camera->SetOrthographic(c.orthographic);
        caps.supportsDeferredLighting = c.deferredLighting;
        caps.supportsDeferredShading = c.deferredShading;
        caps.supportsRenderTextureFormat[hdrFormat] = c.formatSupported;
        quality.antiAliasing = c.antiAliasing;
        // Set in each row, because the end of the row before turned it off.
        camera->SetHDR(true);
        EXPECT_EQ(camera->CalculateRenderingPath(), c.expectedPath) << c.path;
        EXPECT_EQ(camera->GetUsingHDR(), c.expectedHDR) << c.path << " aa " << c.antiAliasing;
        BaseClassesLogCapture errors;
        LogEntryRecorder log;
        camera->OnAfterLoad(0);
        std::vector<std::string> warnings;
        // Keeps the order in which the warnings came, which the comparison below depends on.
        // Entries of other kinds are passed over.
        for (const LogEntryRecorder::Entry& entry : log.Entries())
        {
            if (entry.mode == kLogModeWarning)
            {
                // Only the first line is compared. Without a line break, find gives npos and
                // substr keeps the whole text.
                warnings.push_back(entry.text.substr(0, entry.text.find('\n')));
                EXPECT_EQ(entry.instanceID, camera->GetInstanceID());
            }
        }
        EXPECT_EQ(warnings, c.warnings) << c.path << " aa " << c.antiAliasing;
        // Without HDR asked for, nothing is said.
        camera->SetHDR(false);
        // A second recorder, so the warnings logged earlier in this row do not count against the
        // silence expected here.
        LogEntryRecorder quiet;
        camera->OnAfterLoad(0);
        EXPECT_TRUE(quiet.Entries().empty());
    }
}

// The built-in values a camera's set-up publishes to shaders.
TEST_F(CameraRenderGLES, TheSetupPublishesTheCameraValuesShadersRead)
{
    Camera* camera = MakeCamera(Rectf{0, 0, 0.5f, 1}, 0xFFFFFFFFu, ColorRGBAf(0, 0, 0, 1));
    camera->SetNear(0.5f);
    camera->SetFar(100.0f);
    camera->SetupRender(Camera::kSetupActivateTarget);
    const BuiltinShaderValues& values = m_Device->GetBuiltinParamValues();
    // The fourth component gets the tighter tolerance because it can be as small as 0.01.
    auto expectVector = [&](int index, float x, float y, float z, float w)
    {
        const Vector4f& v = values.vectors[index];
        EXPECT_NEAR(v.x, x, 1e-3f) << index;
        EXPECT_NEAR(v.y, y, 1e-3f) << index;
        EXPECT_NEAR(v.z, z, 1e-3f) << index;
        EXPECT_NEAR(v.w, w, 1e-4f) << index;
    };
    expectVector(35, 0, 0, -5, 0);
    // Near and far as set, then 1 / far = 0.01.
    expectVector(36, 1, 0.5f, 100, 0.01f);
    // The viewport is the left half, 32 x 32, and the last two are 1 + 1 / size: 1 + 2 / 64 and 1
    // + 1 / 32 are both 1.03125.
    expectVector(37, kWidth / 2, kHeight, 1 + 2.0f / kWidth, 1 + 1.0f / kHeight);
    // With far / near = 200 these are 1 - 200, 200 and the same two divided by far: -199, 200,
    // -1.99 and 2. They make a depth buffer value d linear as 1 / (x * d + y): 1 stays 1, and 0
    // gives 1 / 200 = near / far.
    expectVector(38, 1 - 200, 200, (1 - 200) / 100.0f, 2);
    // The camera space published to shaders looks down +z: the origin is
    // 5 ahead; its inverse carries the camera's position.
    const float* view = values.matrices[3];
    // Element 14 is the z translation. GetWorldToCameraMatrix looks down -z and would have -5
    // here, so the published matrix has its z turned round.
    EXPECT_NEAR(view[14], 5.0f, 1e-4f);
    EXPECT_NEAR(values.matrices[4][14], -5.0f, 1e-4f);
}

namespace
{
// Notes each queue it is called for and whether the render loop was at that queue at the time.
// camera must be set before the first render, since the callback goes through it to the loop.
class NotedCustomObject final : public CustomRenderObject
{
public:
    void RenderCustom(int renderQueue) override
    {
        queues.push_back(renderQueue);
        // Drawn inside the loop's range of that queue.
        const RenderLoop& loop = camera->GetRenderLoop();
        // The end of the range is exclusive. The result is combined with the earlier ones, so one
        // call outside the range is not covered up by a later good one.
        inRange = inRange && renderQueue >= loop.GetQueueRangeStart() && renderQueue < loop.GetQueueRangeEnd();
    }
    Camera* camera = nullptr;
    std::vector<int> queues;
    bool inRange = true;
};
}  // namespace

// The loop draws the custom render objects with their queue, and its
// built-in slots hand their textures back.
TEST_F(CameraRenderGLES, TheRenderLoopsCustomObjectsAndBuiltinTextures)
{
    Camera* camera = MakeCamera(Rectf{0, 0, 1, 1}, 0xFFFFFFFFu, ColorRGBAf(0, 0, 0, 1));
    NotedCustomObject opaque, transparent;
    opaque.camera = transparent.camera = camera;
    // The manager is given the address of a local, so both objects are taken out again before the
    // test ends.
    GetRenderManager().AddCustomRenderObject(&opaque, 2500);
    GetRenderManager().AddCustomRenderObject(&transparent, 3000);
    RenderFrame(*camera);
    // Equality with a one-element list also shows that the object was called just once in the
    // frame.
    EXPECT_EQ(opaque.queues, std::vector<int>{2500});
    EXPECT_EQ(transparent.queues, std::vector<int>{3000});
    EXPECT_TRUE(opaque.inRange && transparent.inRange);
    GetRenderManager().RemoveCustomRenderObject(&opaque);
    GetRenderManager().RemoveCustomRenderObject(&transparent);

    GetGraphicsCaps().hasRenderTextures = true;
    GetGraphicsCaps().supportsRenderTextureFormat[kRTFormatARGB32] = true;
    RenderTexturePool& pool = *GetRenderTexturePool();
    const size_t taken = pool.GetTakenCount();
    RenderTexture* texture = pool.GetTemporaryTexture(8, 8, kDepthFormatNone, kRTFormatARGB32, 0, 0, 1);
    ASSERT_NE(texture, nullptr);
    RenderLoop& loop = camera->GetRenderLoop();
    // From here on the loop gives the texture back, not the test: ReleaseBuiltinTextures below
    // brings the pool's count down again.
    loop.SetBuiltinTexture(kBuiltinTextureDepthNormals, texture);
    EXPECT_EQ(loop.GetBuiltinTexture(kBuiltinTextureDepthNormals), texture);
    RenderTexture::SetActive(texture);
    // Slot 1 is whatever is active, not a stored texture.
    EXPECT_EQ(loop.GetBuiltinTexture(kBuiltinTextureActive), texture);
    // Deactivated before its release, so that no texture already back in the pool stays active.
    RenderTexture::SetActive(nullptr);
    EXPECT_EQ(loop.GetBuiltinTexture(kBuiltinTextureActive), nullptr);
    // One below and one past the valid slots: both give null instead of reading outside the array.
    EXPECT_EQ(loop.GetBuiltinTexture(-1), nullptr);
    EXPECT_EQ(loop.GetBuiltinTexture(kRenderLoopBuiltinTextures), nullptr);
    loop.ReleaseBuiltinTextures();
    EXPECT_EQ(loop.GetBuiltinTexture(kBuiltinTextureDepthNormals), nullptr);
    EXPECT_EQ(pool.GetTakenCount(), taken);
}

// Drawing with a camera's view outside a render: it becomes current and
// its target and viewport are set; slot 2 answers its current target.
TEST_F(CameraRenderGLES, AStandaloneSetupMakesTheCameraCurrentWithItsViewport)
{
    Camera* camera = MakeCamera(Rectf{0.5f, 0, 0.5f, 1}, 0xFFFFFFFFu, ColorRGBAf(0, 0, 0, 1));
    // Cleared first, so that the check below can only succeed through the set-up.
    GetRenderManager().SetCurrentCamera(nullptr);
    camera->StandaloneSetup();
    EXPECT_EQ(GetRenderManager().GetCurrentCamera(), camera);
    int viewport[4];
    m_Device->GetViewport(viewport);
    // The right half in pixels: x = 32, width 32 and the full height of 32.
    EXPECT_EQ((std::vector<int>(viewport, viewport + 4)), (std::vector<int>{kWidth / 2, 0, kWidth / 2, kHeight}));
    // The camera draws to the screen, which has no texture to answer with.
    EXPECT_EQ(camera->GetBuiltinRenderTexture(kBuiltinTextureCurrentTarget), nullptr);
    EXPECT_EQ(camera->GetBuiltinRenderTexture(kBuiltinTextureDepthNormals), nullptr);
}

// An opaque-stage filter runs between the queues: it reads a copy of the
// opaque objects and writes the camera's target, and the transparent
// objects draw over its output.
TEST_F(CameraRenderGLES, AnOpaqueStageFilterRunsBetweenTheQueues)
{
    GetGraphicsCaps().hasRenderTextures = true;
    GetGraphicsCaps().supportsRenderTextureFormat[kRTFormatARGB32] = true;
    Vantu::Material* red = MakeMaterial(ColorRGBAf(1, 0, 0, 1));
    // Puts the square after the opaque stage, so the filter has already run when it is drawn.
    red->SetCustomRenderQueue(3000);
    LayeredQuad transparentQuad(red, 0, Vector3f(0, 0, 0));
    const SceneHandle handle = GetRendererScene().AddRenderer(transparentQuad);
    Camera* camera = MakeCamera(Rectf{0, 0, 1, 1}, 0xFFFFFFFFu, ColorRGBAf(0, 0, 1, 1));
    RenderTexture* target = m_Made->Make<RenderTexture>();
    // The height serves as the width too: a 32 x 32 target gives an aspect of 1.
    target->SetWidth(kHeight);
    target->SetHeight(kHeight);
    target->SetColorFormat(kRTFormatARGB32);
    target->SetDepthFormat(kDepthFormat24);
    ASSERT_TRUE(target->Create());
    camera->SetTargetTexture(target);
    // The last flag is what makes this an opaque-stage filter; the filters added in the tests
    // above leave it false.
    camera->AddImageFilter({camera, &PaintMagenta, false, true});
    RenderTexturePool& pool = *GetRenderTexturePool();
    const size_t taken = pool.GetTakenCount();
    g_FilterCalls = 0;

    RenderFrame(*camera);
    EXPECT_EQ(g_FilterCalls, 1);
    ASSERT_NE(g_FilterSource, nullptr);
    // The source has to be a copy, since reading a texture while drawing into it has no defined
    // result in OpenGL ES.
    EXPECT_NE(g_FilterSource, target);
    EXPECT_EQ(g_FilterDestination, target);
    EXPECT_EQ(transparentQuad.draws, 1);
    EXPECT_EQ(pool.GetTakenCount(), taken);
    RenderTexture::SetActive(target);
    // Red over magenta proves the order. A filter run after the square would have left magenta
    // here, and one that did not run would have left the blue background in the corner.
    EXPECT_EQ(PixelAt(kHeight / 2, kHeight / 2), kRed);
    EXPECT_EQ(PixelAt(1, 1), 0xFF00FFu);
    // The target is deactivated, then detached from the camera, before the fixture takes either of
    // them down.
    RenderTexture::SetActive(nullptr);
    camera->SetTargetTexture(nullptr);
    GetRendererScene().RemoveNode(handle);
}
