#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderSystem.h"
#include "Runtime/Shaders/Tests/ShadersStoredObjectSupport.h"
#include "Runtime/Testing/ScopedModuleInterface.h"

using Vantu::Material;

namespace
{
const int kSize = 16;

// A full-surface triangle in the colour of _Color, through the
// fixed-function emulation's constant colour.
const char kFixedFunctionShader[] = R"(Shader "Tests/DrawFixed" {
Properties { _Color ("Color", Color) = (1, 1, 1, 1) }
SubShader { Pass { Cull Off ZTest Always ZWrite Off
    SetTexture [_Dummy] { constantColor [_Color] combine constant }
} }
}
)";

// A surfaceless pbuffer context, made once per process and kept current.
bool MakeHeadlessContext()
{
    static int s_State = 0;
    if (s_State != 0)
        return s_State > 0;
    s_State = -1;
    auto getPlatformDisplay = (PFNEGLGETPLATFORMDISPLAYEXTPROC)eglGetProcAddress("eglGetPlatformDisplayEXT");
    if (getPlatformDisplay == nullptr)
        return false;
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr))
        return false;
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE,
                                       EGL_PBUFFER_BIT,
                                       EGL_RENDERABLE_TYPE,
                                       EGL_OPENGL_ES3_BIT,
                                       EGL_RED_SIZE,
                                       8,
                                       EGL_GREEN_SIZE,
                                       8,
                                       EGL_BLUE_SIZE,
                                       8,
                                       EGL_ALPHA_SIZE,
                                       8,
                                       EGL_NONE};
    EGLConfig config;
    EGLint count = 0;
    if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count == 0)
        return false;
    const EGLint surfaceAttributes[] = {EGL_WIDTH, kSize, EGL_HEIGHT, kSize, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(display, config, surfaceAttributes);
    eglBindAPI(EGL_OPENGL_ES_API);
    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 3, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (surface == EGL_NO_SURFACE || context == EGL_NO_CONTEXT || !eglMakeCurrent(display, surface, surface, context))
        return false;
    s_State = 1;
    return true;
}

class FixedColorSpace : public IActiveColorSpaceProvider
{
public:
    explicit FixedColorSpace(int space) : m_Space(space) {}
    int ProvideColorSpace() override { return m_Space; }

private:
    int m_Space;
};

class ShadersMaterialDrawGLES : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!MakeHeadlessContext())
            GTEST_SKIP() << "no surfaceless EGL context";
        m_Caps = GetGraphicsCaps();
        m_Device = CreateGfxDeviceGLES30();
        ASSERT_NE(nullptr, m_Device);
        Shadrel::InitializeShaderSystem();
        SetGfxDevice(m_Device);
        GetShaderGlobalState().keywordWordCount = 2;
        m_Device->BeginFrame();
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        m_Device->SetViewMatrix(identity);
        m_Device->SetWorldMatrix(identity);
        m_Device->SetProjectionMatrix(identity);
        const int viewport[4] = {0, 0, kSize, kSize};
        m_Device->SetViewport(viewport);
    }
    void TearDown() override
    {
        m_Made.reset();
        if (m_Device != nullptr)
        {
            Shader::ShutdownShaderSystem();
            SetGfxDevice(nullptr);
            DestroyShaderGlobalState();
            VANTU_DELETE(m_Device, kMemGfxDevice);
            GetGraphicsCaps() = m_Caps;
        }
    }
    Shader* MakeShader(const char* text)
    {
        Shader* shader = m_Made->Make<Shader>();
        shader->SetScriptTextAndApply(text);
        return shader;
    }
    Material* MakeMaterial(Shader* shader)
    {
        Material* material = m_Made->Make<Material>();
        material->SetShader(shader);
        return material;
    }
    void Clear()
    {
        const float black[4] = {0, 0, 0, 0};
        m_Device->Clear(7, black, 1.0f, 0);
    }
    // Sets the material's pass and draws the full-surface triangle; answers
    // the pixel at the centre.
    uint32_t Draw(Material& material)
    {
        const ChannelAssigns* channels = material.SetPass(0, GetShaderGlobalState(), 0);
        EXPECT_NE(nullptr, channels);
        if (channels == nullptr)
            return 0;
        m_Device->ImmediateBegin(kPrimitiveTriangles, channels);
        m_Device->ImmediateVertex(-1, -1, 0.5f);
        m_Device->ImmediateVertex(3, -1, 0.5f);
        m_Device->ImmediateVertex(-1, 3, 0.5f);
        m_Device->ImmediateEnd();
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
        uint8_t pixel[4] = {};
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(kSize / 2, kSize / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        return uint32_t(pixel[0]) | uint32_t(pixel[1]) << 8 | uint32_t(pixel[2]) << 16 | uint32_t(pixel[3]) << 24;
    }
    static void ExpectPixel(uint32_t pixel, int r, int g, int b, int a, const char* what = "")
    {
        const int got[4] = {int(pixel & 255), int(pixel >> 8 & 255), int(pixel >> 16 & 255), int(pixel >> 24)};
        const int want[4] = {r, g, b, a};
        for (int i = 0; i < 4; ++i)
            EXPECT_LE(std::abs(got[i] - want[i]), 2) << what << ": pixel " << std::hex << pixel << " channel " << i;
    }

    GraphicsCaps m_Caps;
    GfxDeviceGLES30* m_Device = nullptr;
    std::unique_ptr<MadeObjects> m_Made = std::make_unique<MadeObjects>();
};

TEST_F(ShadersMaterialDrawGLES, AlternatingMaterialsDrawTheirOwnColours)
{
    const int32_t color = FastPropertyName::Intern("_Color");
    Shader* shader = MakeShader(kFixedFunctionShader);
    ASSERT_TRUE(shader->IsSupported());
    Material* red = MakeMaterial(shader);
    red->SetColor(color, ColorRGBAf(1, 0, 0, 1));
    Material* blue = MakeMaterial(shader);
    blue->SetColor(color, ColorRGBAf(0, 0, 1, 1));
    Clear();
    ExpectPixel(Draw(*red), 255, 0, 0, 255, "red");
    ExpectPixel(Draw(*blue), 0, 0, 255, 255, "blue");
    ExpectPixel(Draw(*red), 255, 0, 0, 255, "red again");
    red->SetColorComponent(color, 1, 1.0f);
    ExpectPixel(Draw(*red), 255, 255, 0, 255, "red changed");
}

TEST_F(ShadersMaterialDrawGLES, LinearProjectsDrawGammaColoursConverted)
{
    FixedColorSpace linear(1);
    ScopedModuleInterface<IActiveColorSpaceProvider> scope(&linear);
    Material* material = MakeMaterial(MakeShader(kFixedFunctionShader));
    material->SetColor(FastPropertyName::Intern("_Color"), ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f));
    Clear();
    // No sRGB framebuffer here: the linear value reaches the pixels as is.
    const int converted = int(std::lround(std::pow((0.5 + 0.055) / 1.055, 2.4) * 255.0));
    ExpectPixel(Draw(*material), converted, converted, converted, 128);
}
}  // namespace
