// Canvases drawn on the headless OpenGL ES device and read back: overlays
// over a camera's output, masks clipping through the stencil buffer.

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Tests/CameraGLESTestSupport.h"
#include "Runtime/GameObjects/RectTransform.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Startup/IScreenSize.h"
#include "Runtime/Testing/ScopedModuleInterface.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"

using UI::Canvas;
using UI::CanvasRenderer;

namespace
{
class GlesCanvasScreen final : public IScreenSize
{
public:
    void GetScreenSize(int& width, int& height) override
    {
        width = kCameraGLESTestWidth;
        height = kCameraGLESTestHeight;
    }
};

const uint32_t kBlack = 0x000000;
const uint32_t kRed = 0x0000FF;
const uint32_t kGreen = 0x00FF00;
const uint32_t kBlue = 0xFF0000;

class UICanvasGLES : public CameraGLESTest
{
protected:
    void SetUp() override
    {
        CameraGLESTest::SetUp();
        if (m_Device == nullptr)
            return;
        ASSERT_NE(nullptr, GetDefaultCanvasMaterial());
    }
    void TearDown() override
    {
        if (m_Device != nullptr)
            UI::GetCanvasManager()->ClearDirtyRenderers();
        for (int32_t id : m_Copies)
            if (Object* copy = Object::IDToPointer(id))
                DestroySingleObject(copy);
        CameraGLESTest::TearDown();
    }

    Vantu::GameObject& MakeRectObject(const char* name, Vantu::GameObject* parent)
    {
        Vantu::GameObject* object = CreateGameObject(name, "RectTransform", nullptr);
        if (parent != nullptr)
            object->GetTransform()->SetParent(parent->GetTransform(), false);
        else
            m_Objects.push_back(object);
        return *object;
    }
    Canvas* MakeOverlay(const char* name, int order)
    {
        Vantu::GameObject& object = MakeRectObject(name, nullptr);
        std::string error;
        Canvas* canvas = static_cast<Canvas*>(AddComponent(object, ClassID(Canvas), nullptr, &error));
        canvas->SetEnabled(false);
        canvas->SetRenderMode(UI::kScreenSpaceOverlay);
        canvas->SetSortingOrder(order);
        canvas->SetEnabled(true);
        return canvas;
    }
    // A quad over screen pixels [x0, x1) x [y0, y1) of an overlay whose
    // origin the canvas places at the screen's centre.
    CanvasRenderer* MakeQuad(const char* name, Vantu::GameObject& parent, float x0, float y0, float x1, float y1,
                             ColorRGBA32 color, Vantu::Material* material)
    {
        Vantu::GameObject& object = MakeRectObject(name, &parent);
        std::string error;
        CanvasRenderer* renderer =
            static_cast<CanvasRenderer*>(AddComponent(object, ClassID(CanvasRenderer), nullptr, &error));
        const float cx = kCameraGLESTestWidth / 2.0f, cy = kCameraGLESTestHeight / 2.0f;
        x0 -= cx, x1 -= cx, y0 -= cy, y1 -= cy;
        const UI::CanvasVertex quad[4] = {
            {{x0, y0, 0}, {0, 0, -1}, {color.r, color.g, color.b, color.a}, {0, 0}, {0, 0}, {1, 0, 0, -1}},
            {{x0, y1, 0}, {0, 0, -1}, {color.r, color.g, color.b, color.a}, {0, 1}, {0, 0}, {1, 0, 0, -1}},
            {{x1, y1, 0}, {0, 0, -1}, {color.r, color.g, color.b, color.a}, {1, 1}, {0, 0}, {1, 0, 0, -1}},
            {{x1, y0, 0}, {0, 0, -1}, {color.r, color.g, color.b, color.a}, {1, 0}, {0, 0}, {1, 0, 0, -1}},
        };
        renderer->SetVertices(quad, 4);
        // What graphics without a texture of their own draw with.
        renderer->SetMaterial(material->GetInstanceID(), White()->GetInstanceID());
        return renderer;
    }
    Texture2D* White()
    {
        if (m_White == nullptr)
        {
            m_White = m_Made->Make<Texture2D>();
            m_White->InitTexture(2, 2, kTexFormatRGBA32, 0, 1);
            const ColorRGBA32 pixels[4] = {
                {255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}};
            m_White->SetPixels32(0, pixels, 4);
            m_White->Apply(false, false);
        }
        return m_White;
    }
    // What a maskable graphic under `depth` masks draws with.
    Vantu::Material* StencilCopy(int depth)
    {
        Vantu::Material* copy = Vantu::Material::CreateMaterialCopy(*GetDefaultCanvasMaterial(),
                                                                    Vantu::Material::kDefaultMaterialHideFlags);
        m_Copies.push_back(copy->GetInstanceID());
        copy->SetFloat(FastPropertyName::Intern("_Stencil"), float((1 << depth) - 1));
        copy->SetFloat(FastPropertyName::Intern("_StencilComp"), 3.0f);
        return copy;
    }
    // Each frame begins as the player's do: the back buffer is cleared when
    // the frame's first draw binds it.
    void DrawFrame(Camera* camera)
    {
        m_Device->BeginFrame();
        glClearColor(0, 0, 0, 1);
        glClearStencil(0);
        glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        UI::CanvasManager::EarlyUpdate();
        if (camera != nullptr)
        {
            CullResults results;
            camera->Cull(results);
            camera->Render(results, Camera::kRenderFlagSetupTarget);
        }
        UI::CanvasManager::RenderOverlays();
    }
    static uint32_t PixelAt(int x, int y)
    {
        uint8_t pixel[4] = {};
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        return uint32_t(pixel[0]) | uint32_t(pixel[1]) << 8 | uint32_t(pixel[2]) << 16;
    }
    GlesCanvasScreen m_Screen;
    ScopedModuleInterface<IScreenSize> m_ScreenScope{&m_Screen};
    std::vector<int32_t> m_Copies;
    Texture2D* m_White = nullptr;
};
}  // namespace

TEST_F(UICanvasGLES, OverlaysDrawOverTheCamerasOutputInSortingOrder)
{
    Camera* camera = MakeCamera();
    camera->SetBackgroundColor(ColorRGBAf(0, 0, 1, 1));
    Vantu::Material* material = GetDefaultCanvasMaterial();
    // The later order draws on top where the two overlap.
    Canvas* top = MakeOverlay("Top", 1);
    MakeQuad("Green", *top->GetGameObject(), 20, 8, 40, 24, ColorRGBA32(0, 255, 0, 255), material);
    Canvas* bottom = MakeOverlay("Bottom", 0);
    MakeQuad("Red", *bottom->GetGameObject(), 4, 8, 30, 24, ColorRGBA32(255, 0, 0, 255), material);
    DrawFrame(camera);
    EXPECT_EQ(kBlue, PixelAt(2, 2));
    EXPECT_EQ(kRed, PixelAt(10, 16));
    EXPECT_EQ(kGreen, PixelAt(25, 16));
    EXPECT_EQ(kGreen, PixelAt(35, 16));
    EXPECT_EQ(kBlue, PixelAt(50, 16));
    // Drawn with the overlay's depth test: always.
    EXPECT_EQ(float(kCanvasZTestAlways),
              *GetShaderGlobalState().globalProperties.FindFloat(FastPropertyName::Intern(kCanvasZTestModeName)));
}

TEST_F(UICanvasGLES, MasksClipTheirDescendantsToTheirShape)
{
    // The mask covers x 8-32 and shows its own graphic; its child reaches
    // from x 0 to 20 and shows only inside the mask.
    Canvas* canvas = MakeOverlay("Masked", 0);
    CanvasRenderer* mask = MakeQuad("Mask", *canvas->GetGameObject(), 8, 4, 32, 28, ColorRGBA32(0, 255, 0, 255),
                                    GetDefaultCanvasMaterial());
    mask->SetIsMask(true);
    MakeQuad("Child", *mask->GetGameObject(), 0, 12, 20, 20, ColorRGBA32(255, 0, 0, 255), StencilCopy(1));
    DrawFrame(nullptr);
    EXPECT_EQ(kRed, PixelAt(14, 16));
    EXPECT_EQ(kBlack, PixelAt(4, 16));
    EXPECT_EQ(kGreen, PixelAt(26, 16));
    EXPECT_EQ(kBlack, PixelAt(40, 16));
    // The pop element cleared the mask's bit: a later canvas is not clipped.
    Canvas* after = MakeOverlay("After", 1);
    MakeQuad("Free", *after->GetGameObject(), 36, 4, 60, 28, ColorRGBA32(255, 0, 0, 255), StencilCopy(1));
    DrawFrame(nullptr);
    EXPECT_EQ(kBlack, PixelAt(48, 16));
}

TEST_F(UICanvasGLES, AMaskWithItsGraphicHiddenStillClipsItsChild)
{
    // What a mask that hides its graphic gives it: a copy of the graphic's
    // material writing no colour. Its push and pop copies inherit that.
    Vantu::Material* hidden =
        Vantu::Material::CreateMaterialCopy(*GetDefaultCanvasMaterial(), Vantu::Material::kDefaultMaterialHideFlags);
    m_Copies.push_back(hidden->GetInstanceID());
    hidden->SetFloat(FastPropertyName::Intern("_ColorMask"), 0.0f);
    Canvas* canvas = MakeOverlay("Hidden", 0);
    CanvasRenderer* mask =
        MakeQuad("Mask", *canvas->GetGameObject(), 8, 4, 32, 28, ColorRGBA32(0, 255, 0, 255), hidden);
    mask->SetIsMask(true);
    MakeQuad("Child", *mask->GetGameObject(), 0, 12, 20, 20, ColorRGBA32(255, 0, 0, 255), StencilCopy(1));
    // The mask is the frame's first draw, the one that clears the target:
    // the clear must not leave its colour writes on. A second frame starts
    // with the pop copy's writes still off.
    for (int frame = 0; frame < 2; ++frame)
    {
        SCOPED_TRACE(frame);
        DrawFrame(nullptr);
        EXPECT_EQ(kRed, PixelAt(14, 16));
        EXPECT_EQ(kBlack, PixelAt(4, 16));
        EXPECT_EQ(kBlack, PixelAt(26, 16));
        EXPECT_EQ(kBlack, PixelAt(26, 6));
        EXPECT_EQ(kBlack, PixelAt(40, 16));
    }
}

TEST_F(UICanvasGLES, NestedMasksClipToTheirIntersection)
{
    Canvas* canvas = MakeOverlay("Nested", 0);
    Vantu::Material* base = GetDefaultCanvasMaterial();
    // Outer x 4-36, inner x 20-60 (itself clipped by the outer), the child
    // everywhere: it shows in x 20-36 only.
    CanvasRenderer* outer =
        MakeQuad("Outer", *canvas->GetGameObject(), 4, 4, 36, 28, ColorRGBA32(0, 255, 0, 255), base);
    outer->SetIsMask(true);
    CanvasRenderer* inner =
        MakeQuad("Inner", *outer->GetGameObject(), 20, 4, 60, 28, ColorRGBA32(0, 0, 255, 255), StencilCopy(1));
    inner->SetIsMask(true);
    MakeQuad("Child", *inner->GetGameObject(), 0, 0, 64, 32, ColorRGBA32(255, 0, 0, 255), StencilCopy(2));
    DrawFrame(nullptr);
    EXPECT_EQ(kBlack, PixelAt(2, 16));
    EXPECT_EQ(kGreen, PixelAt(12, 16));
    EXPECT_EQ(kRed, PixelAt(24, 16));
    EXPECT_EQ(kRed, PixelAt(34, 16));
    // The inner mask's own graphic is clipped by the outer one.
    EXPECT_EQ(kBlack, PixelAt(44, 16));
    EXPECT_EQ(kBlack, PixelAt(24, 30));
}

TEST_F(UICanvasGLES, DefaultMaterialsCarryTheMaskAndDepthProperties)
{
    for (Vantu::Material* material : {GetDefaultCanvasMaterial(), GetDefaultCanvasTextMaterial()})
    {
        ASSERT_NE(nullptr, material);
        EXPECT_TRUE(material->GetShader()->IsSupported()) << material->GetName();
        for (const char* name : {"_MainTex", "_Color", "_Stencil", "_StencilComp", "_StencilOp", "_StencilReadMask",
                                 "_StencilWriteMask", "_ColorMask"})
            EXPECT_TRUE(material->HasProperty(FastPropertyName::Intern(name))) << material->GetName() << " " << name;
        EXPECT_EQ(15.0f, material->GetFloat(FastPropertyName::Intern("_ColorMask")));
        EXPECT_EQ(8.0f, material->GetFloat(FastPropertyName::Intern("_StencilComp")));
    }
    EXPECT_EQ(GetDefaultCanvasMaterial(), GetDefaultCanvasMaterial());
}
