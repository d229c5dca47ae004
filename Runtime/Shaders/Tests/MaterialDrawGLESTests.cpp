/*
 * Draws real pixels through the GLES 3.0 device to show that a material's colour reaches the
 * framebuffer. The fixture makes a headless context, builds the device and the shader system on
 * it, and hands out shaders and materials from a MadeObjects that must go before both. Draw sets
 * pass 0, optionally lays a property block over it, draws one triangle and returns the centre
 * pixel as a packed word, which ExpectPixel compares channel by channel. The tests take that path
 * with two materials on one shader, in a linear colour space, and with blocks that must not
 * outlast their draw.
 */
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
#include "Runtime/GfxDevice/MaterialPropertyBlock.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderSystem.h"
#include "Runtime/Shaders/Tests/ColorProgramShader.h"
#include "Runtime/Testing/HeadlessGlesContext.h"
#include "Runtime/Shaders/Tests/ShadersStoredObjectSupport.h"
#include "Runtime/Testing/ScopedModuleInterface.h"

using Vantu::Material;

namespace
{
// Width and height of both the surface and the viewport; the pixel read back is at (8, 8).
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

// Answers one fixed colour space while a ScopedModuleInterface has it installed; 1 selects the
// linear conversion.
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
        // The skip leaves SetUp with m_Device still null, and TearDown runs all the same; its null
        // check keeps it from shutting down a shader system that was not started.
        if (!VantuTesting::MakeHeadlessGlesContextCurrent(kSize, kSize))
            GTEST_SKIP() << "no surfaceless EGL context";
        // Copied before the device is created, so that TearDown can undo whatever the device
        // changes in the caps.
        m_Caps = GetGraphicsCaps();
        m_Device = CreateGfxDeviceGLES30();
        ASSERT_NE(nullptr, m_Device);
        Shadrel::InitializeShaderSystem();
        SetGfxDevice(m_Device);
        GetShaderGlobalState().keywordWordCount = 2;
        m_Device->BeginFrame();
        // With identity matrices the vertices in Draw are clip-space positions already.
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        m_Device->SetViewMatrix(identity);
        m_Device->SetWorldMatrix(identity);
        m_Device->SetProjectionMatrix(identity);
        const int viewport[4] = {0, 0, kSize, kSize};
        m_Device->SetViewport(viewport);
    }
    void TearDown() override
    {
        // Shaders and materials go first, while the shader system and the device still exist. A
        // plain member would be destroyed only after TearDown, too late for that, so the objects
        // are held through a pointer.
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
    uint32_t Draw(Material& material, const MaterialPropertyBlock* block = nullptr)
    {
        const ChannelAssigns* channels = material.SetPass(0, GetShaderGlobalState(), 0);
        EXPECT_NE(nullptr, channels);
        if (channels == nullptr)
            return 0;
        // The block goes in after SetPass, on top of the values the material has just set.
        if (block != nullptr)
            m_Device->SetMaterialProperties(*block);
        m_Device->ImmediateBegin(kPrimitiveTriangles, channels);
        // The corners reach out to 3 so that one triangle covers the whole clip square: its long
        // edge runs from (3, -1) to (-1, 3) and meets the square only at its corner (1, 1).
        m_Device->ImmediateVertex(-1, -1, 0.5f);
        m_Device->ImmediateVertex(3, -1, 0.5f);
        m_Device->ImmediateVertex(-1, 3, 0.5f);
        m_Device->ImmediateEnd();
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
        uint8_t pixel[4] = {};
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(kSize / 2, kSize / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        // Red takes the lowest byte: opaque red packs to 0xff0000ff, opaque blue to 0xffff0000.
        return uint32_t(pixel[0]) | uint32_t(pixel[1]) << 8 | uint32_t(pixel[2]) << 16 | uint32_t(pixel[3]) << 24;
    }
    // Unpacks the word and allows a difference of 2 per channel, which absorbs rounding such as
    // 0.5 becoming 127 or 128.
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
    // Red after blue shows that setting the pass sends the material's own colour again, not the
    // last one drawn.
    ExpectPixel(Draw(*red), 255, 0, 0, 255, "red again");
    // Component 1 is green, so red turns yellow.
    red->SetColorComponent(color, 1, 1.0f);
    ExpectPixel(Draw(*red), 255, 255, 0, 255, "red changed");
}

TEST_F(ShadersMaterialDrawGLES, LinearProjectsDrawGammaColoursConverted)
{
    FixedColorSpace linear(1);
    // Declared after the provider, so it is destroyed first and does not outlive the object it
    // points to.
    ScopedModuleInterface<IActiveColorSpaceProvider> scope(&linear);
    Material* material = MakeMaterial(MakeShader(kFixedFunctionShader));
    material->SetColor(FastPropertyName::Intern("_Color"), ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f));
    Clear();
    // No sRGB framebuffer here: the linear value reaches the pixels as is.
    const int converted = int(std::lround(std::pow((0.5 + 0.055) / 1.055, 2.4) * 255.0));
    // 0.5 converts to about 0.214, which is 55 of 255. Alpha is not converted, hence 128.
    ExpectPixel(Draw(*material), converted, converted, converted, 128);
}

TEST_F(ShadersMaterialDrawGLES, ProgrammableMaterialsDrawTheirColourAndTakeABlockPerDraw)
{
    const int32_t color = FastPropertyName::Intern("_Color");
    Shader* shader = MakeShader(kColorProgramShader);
    ASSERT_TRUE(shader->IsSupported());
    Material* red = MakeMaterial(shader);
    red->SetColor(color, ColorRGBAf(1, 0, 0, 1));
    Material* green = MakeMaterial(shader);
    green->SetColor(color, ColorRGBAf(0, 1, 0, 1));
    MaterialPropertyBlock block;
    block.AddColor(color, ColorRGBAf(0, 0, 1, 1));
    Clear();
    ExpectPixel(Draw(*red), 255, 0, 0, 255, "red");
    ExpectPixel(Draw(*green), 0, 255, 0, 255, "green");
    // The block overrides the material for its own draw only.
    ExpectPixel(Draw(*red, &block), 0, 0, 255, 255, "red under the block");
    // A value left over from the block would show up here as blue.
    ExpectPixel(Draw(*red), 255, 0, 0, 255, "red again");
    ExpectPixel(Draw(*green, &block), 0, 0, 255, 255, "green under the block");
    ExpectPixel(Draw(*green), 0, 255, 0, 255, "green again");
}
}  // namespace
