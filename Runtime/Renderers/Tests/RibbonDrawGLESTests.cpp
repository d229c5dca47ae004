#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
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
#include "Runtime/Renderers/LineRenderer.h"
#include "Runtime/Renderers/TrailRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/Tests/ShadersStoredObjectSupport.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/HeadlessGlesContext.h"

namespace
{
const int kRibbonWidth = 64;
const int kRibbonHeight = 32;

// Paints each vertex's colour.
const char kRibbonColorShader[] = R"(Shader "Tests/RibbonColor" {
SubShader { Pass { Cull Off ZWrite Off ZTest Always
    Program "vp" {
        SubProgram "gles " { Bind "vertex" Vertex Bind "color" Color "!!GLES
#ifdef VERTEX
attribute highp vec4 _glesVertex;
attribute lowp vec4 _glesColor;
varying lowp vec4 color;
uniform highp mat4 glstate_matrix_mvp;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; color = _glesColor; }
#endif
#ifdef FRAGMENT
varying lowp vec4 color;
void main() { gl_FragColor = color; }
#endif
" }
        SubProgram "gles3 " { Bind "vertex" Vertex Bind "color" Color "!!GLES3#version 300 es
#ifdef VERTEX
in highp vec4 _glesVertex;
in lowp vec4 _glesColor;
out lowp vec4 color;
uniform highp mat4 glstate_matrix_mvp;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; color = _glesColor; }
#endif
#ifdef FRAGMENT
in lowp vec4 color;
out lowp vec4 _glesFragData;
void main() { _glesFragData = color; }
#endif
" }
    }
    Program "fp" { SubProgram "gles " { "!!GLES" } SubProgram "gles3 " { "!!GLES3" } }
} }
}
)";

// A line and a trail drawn by a forward camera on the OpenGL ES 3 device over
// the shared headless context.
class RenderersRibbonDrawGLES : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!VantuTesting::MakeHeadlessGlesContextCurrent(kRibbonWidth, kRibbonHeight))
            GTEST_SKIP() << "no surfaceless EGL context";
        ResetGlesContextState(kRibbonWidth, kRibbonHeight);
        EnsureEngineClassesInitialized();
        ClearLogOnceRegistry();
        Renderer::ProcessPendingRenderers();
        m_Caps = GetGraphicsCaps();
        {
            ConsoleCapture quiet;
            m_Device = CreateGfxDeviceGLES30();
        }
        ASSERT_NE(nullptr, m_Device);
        SetGfxDevice(m_Device);
        GetShaderGlobalState().keywordWordCount = 2;
        m_OwnPool = GetRenderTexturePool() == nullptr;
        if (m_OwnPool)
            CreateRenderTexturePool();
        m_Device->BeginFrame();
        m_SavedWindow = GetRenderManager().GetWindowRect();
        GetRenderManager().SetWindowRect(Rectf{0, 0, float(kRibbonWidth), float(kRibbonHeight)});
    }
    void TearDown() override
    {
        if (m_Device == nullptr)
            return;
        for (Vantu::GameObject* object : m_Objects)
            DestroyObjectHighLevel(object);
        Renderer::ProcessPendingRenderers();
        m_Made.reset();
        GetRenderManager().SetCurrentCamera(nullptr);
        GetRenderManager().SetWindowRect(m_SavedWindow);
        if (m_OwnPool)
        {
            GetRenderTexturePool()->DestroyAllBuffers();
            DestroyRenderTexturePool();
        }
        m_Device->EndFrame();
        SetGfxDevice(nullptr);
        VANTU_DELETE(m_Device, kMemGfxDevice);
        ResetGlesContextState(kRibbonWidth, kRibbonHeight);
        GetGraphicsCaps() = m_Caps;
        GetShaderGlobalState().globalKeywords[0] = GetShaderGlobalState().globalKeywords[1] = 0;
    }
    template <class T>
    T& Make(const char* name, const char* component, const Vector3f& position)
    {
        Vantu::GameObject* object = CreateGameObject(name, "Transform", component, nullptr);
        m_Objects.push_back(object);
        object->GetTransform()->SetPosition(position);
        return *static_cast<T*>(object->GetComponentExactClassID(T::kClassID));
    }
    Vantu::Material* MakeRibbonMaterial()
    {
        Shader* shader = m_Made->Make<Shader>();
        shader->SetScriptTextAndApply(kRibbonColorShader);
        Vantu::Material* material = m_Made->Make<Vantu::Material>();
        material->SetShader(shader);
        return material;
    }
    static void ExpectRibbonPixel(int x, int y, int r, int g, int b)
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
    std::unique_ptr<MadeObjects> m_Made = std::make_unique<MadeObjects>();
};
}  // namespace

// A red line from x = -3 to -1 and a green trail from x = 1 to 3, both one
// unit wide at depth 5 before a 60 degree view: about 5.5 pixels a unit, so
// each ribbon is some 5 pixels high around the centre row.
TEST_F(RenderersRibbonDrawGLES, ALineAndATrailDrawnByACamera)
{
    Vantu::Material* material = MakeRibbonMaterial();
    LineRenderer& line = Make<LineRenderer>("Line", "LineRenderer", Vector3f(0, 0, 0));
    const Vector3f points[2] = {Vector3f(-3, 0, 0), Vector3f(-1, 0, 0)};
    line.SetPositions(points, 2);
    line.GetWritableParameters().startColor = ColorRGBA32(255, 0, 0, 255);
    line.GetWritableParameters().endColor = ColorRGBA32(255, 0, 0, 255);
    line.SetMaterial(PPtr<Vantu::Material>(material->GetInstanceID()), 0);
    line.OnAfterLoad(kAfterLoadDefault);

    TrailRenderer& trail = Make<TrailRenderer>("Trail", "TrailRenderer", Vector3f(1, 0, 0));
    for (ColorRGBA32& color : trail.GetWritableColors().colors)
        color = ColorRGBA32(0, 255, 0, 255);
    trail.SetMaterial(PPtr<Vantu::Material>(material->GetInstanceID()), 0);
    Renderer::ProcessPendingRenderers();
    trail.GetGameObject()->GetTransform()->SetPosition(Vector3f(3, 0, 0));
    Renderer::ProcessPendingRenderers();
    ASSERT_EQ(trail.GetPointCount(), 2u);
    ASSERT_TRUE(line.IsInScene());
    ASSERT_TRUE(trail.IsInScene());

    Camera& camera = Make<Camera>("Eye", "Camera", Vector3f(0, 0, -5));
    camera.SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    camera.SetClearFlags(2);
    camera.SetRenderingPath(Camera::kRenderPathForward);
    CullResults results;
    camera.Cull(results);
    camera.Render(results, Camera::kRenderFlagSetupTarget);

    const int centreX = kRibbonWidth / 2, centreY = kRibbonHeight / 2;
    ExpectRibbonPixel(centreX - 11, centreY, 255, 0, 0);
    ExpectRibbonPixel(centreX - 11, centreY + 1, 255, 0, 0);
    ExpectRibbonPixel(centreX - 11, centreY - 2, 255, 0, 0);
    ExpectRibbonPixel(centreX - 11, centreY + 5, 0, 0, 0);
    ExpectRibbonPixel(centreX + 11, centreY, 0, 255, 0);
    ExpectRibbonPixel(centreX + 11, centreY - 5, 0, 0, 0);
    ExpectRibbonPixel(centreX, centreY, 0, 0, 0);
    ExpectRibbonPixel(centreX - 20, centreY, 0, 0, 0);
    ExpectRibbonPixel(centreX + 20, centreY, 0, 0, 0);
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}
