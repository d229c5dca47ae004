// Shader assets on the real OpenGL ES 3.0 device over Mesa's surfaceless EGL:
// the clear shader's partial clears, the error shader's magenta in place of a
// variant that does not compile, and variant warm-up's program links.
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlesCaps.h"
#include "Runtime/GfxDevice/opengles/GlesEntryTable.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Shaders/RenderTargetClear.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderAssetServices.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/HeadlessGlesContext.h"

namespace
{
const int kSize = 16;
// The device's clear flags.
enum
{
    kClearColor = 1,
    kClearDepth = 2,
    kClearAll = 7,
};

int g_Links = 0;
PFNGLLINKPROGRAMPROC g_RealLinkProgram = nullptr;
void GL_APIENTRY CountingLinkProgram(GLuint program)
{
    ++g_Links;
    g_RealLinkProgram(program);
}

// A vertex and fragment program for OpenGL ES 3 whose colour is `colour`
// (a GLSL vec4), marked so that every variant is a text of its own.
std::string Variant(const std::string& mark, const std::string& keywords, const char* colour)
{
    return "SubProgram \"gles3 \" { Keywords { " + keywords +
           " } Bind \"vertex\" Vertex \"!!GLES3#version 300 es\n// " + mark +
           "\n#ifdef VERTEX\nin highp vec4 _glesVertex;\nuniform highp mat4 glstate_matrix_mvp;\n"
           "void main() { gl_Position = glstate_matrix_mvp * _glesVertex; }\n#endif\n#ifdef FRAGMENT\n"
           "out lowp vec4 _glesFragData;\nvoid main() { _glesFragData = " +
           colour + "; }\n#endif\n\" }";
}

const char kFragmentProgram[] = "Program \"fp\" { SubProgram \"gles3 \" { \"!!GLES3\" } }";

class ShadersAssetOnGLES : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        if (!VantuTesting::MakeHeadlessGlesContextCurrent(kSize, kSize))
            GTEST_SKIP() << "no surfaceless EGL context";
        m_Caps = GetGraphicsCaps();
        EnsureEngineClassesInitialized();
        {
            ConsoleCapture quiet;
            m_Device = CreateGfxDeviceGLES30();
        }
        ASSERT_NE(nullptr, m_Device);
        // The error shader is built once, for the device current then: one an
        // earlier test built for its own device has nothing to draw with here.
        if (Shader* earlier = Shader::GetErrorShader())
            DestroySingleObject(earlier);
        Shader::DeleteDefaultRuntimeShader();
        // Links are counted: no program comes from an earlier run's binaries.
        GetGraphicsCapsGLES().useProgramBinaryCache = 0;
        g_RealLinkProgram = gGles.glLinkProgram;
        gGles.glLinkProgram = &CountingLinkProgram;
        SetGfxDevice(m_Device);
        m_Device->BeginFrame();
        GfxRasterState noCull;
        noCull.cullMode = kCullOff;
        m_Device->SetRasterState(m_Device->CreateRasterState(noCull));
        GetShaderGlobalState().keywordWordCount = 2;
        m_Services.emplace();
    }
    void TearDown() override
    {
        if (m_Device == nullptr)
            return;
        std::vector<Object*> objects;
        Object::FindAllDerivedObjects(ClassID(Shader), &objects, false);
        for (Object* object : objects)
            DestroySingleObject(object);
        Shader::DeleteDefaultRuntimeShader();
        Shader::ClearQueuedShaders();
        m_Services.reset();
        gGles.glLinkProgram = g_RealLinkProgram;
        SetGfxDevice(nullptr);
        DestroyShaderGlobalState();
        VANTU_DELETE(m_Device, kMemGfxDevice);
        GetGraphicsCaps() = m_Caps;
    }

    Shader* Make(const std::string& text)
    {
        Shader* shader = MakeLiveObject<Shader>();
        shader->SetScriptTextAndApply(text);
        return shader;
    }

    std::vector<uint8_t> Read()
    {
        std::vector<uint8_t> pixels(kSize * kSize * 4, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }
    // The pixel at column x of the bottom row.
    static void ExpectPixel(const std::vector<uint8_t>& pixels, int x, int r, int g, int b)
    {
        const uint8_t* pixel = &pixels[size_t(x) * 4];
        EXPECT_NEAR(pixel[0], r, 2) << "x " << x;
        EXPECT_NEAR(pixel[1], g, 2) << "x " << x;
        EXPECT_NEAR(pixel[2], b, 2) << "x " << x;
    }

    // A quad over the whole target at depth 0.5, drawn with the shader's
    // first pass.
    void DrawQuad(Shader& shader)
    {
        const VertexChannelBindings* channels =
            shader.ApplyPass(0, 0, 0, shader.GetRuntimeShader()->GetDefaultProperties(), GetShaderGlobalState());
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        m_Device->SetWorldMatrix(identity);
        m_Device->SetViewMatrix(identity);
        m_Device->SetProjectionMatrix(identity);
        m_Device->ImmediateBegin(kPrimitiveQuads, channels);
        m_Device->ImmediateVertex(-1, -1, 0);
        m_Device->ImmediateVertex(-1, 1, 0);
        m_Device->ImmediateVertex(1, 1, 0);
        m_Device->ImmediateVertex(1, -1, 0);
        m_Device->ImmediateEnd();
    }

    GraphicsCaps m_Caps;
    GfxDeviceGLES30* m_Device = nullptr;
    std::optional<ScopedShaderAssetServices> m_Services;
};

TEST_F(ShadersAssetOnGLES, PartialClearsGoThroughTheClearShader)
{
    const float blue[4] = {0, 0, 1, 1};
    const float red[4] = {1, 0, 0, 1};
    m_Device->Clear(kClearAll, blue, 0.0f, 0);
    const int left[4] = {0, 0, kSize / 2, kSize};
    m_Device->SetViewport(left);

    // Colour only, over the left half.
    ClearCurrentTarget(kClearColor, red, 1.0f, 0, 0);
    std::vector<uint8_t> pixels = Read();
    ExpectPixel(pixels, 0, 255, 0, 0);
    ExpectPixel(pixels, kSize - 1, 0, 0, 255);

    // Depth only: the colour stays, and the left half's depth goes to the far
    // plane, so that a quad at middle depth lands there and nowhere else.
    ClearCurrentTarget(kClearDepth, blue, 1.0f, 0, 0);
    EXPECT_EQ(pixels, Read());
    const int whole[4] = {0, 0, kSize, kSize};
    m_Device->SetViewport(whole);
    Shader* green = Make("Shader \"Tests/Green\" { SubShader { Pass { ZTest Less Program \"vp\" { " +
                         Variant("green", "", "vec4(0.0, 1.0, 0.0, 1.0)") + " } " + kFragmentProgram + " } } }");
    ASSERT_TRUE(green->IsSupported());
    DrawQuad(*green);
    pixels = Read();
    ExpectPixel(pixels, 0, 0, 255, 0);
    ExpectPixel(pixels, kSize - 1, 0, 0, 255);
}

TEST_F(ShadersAssetOnGLES, AVariantThatDoesNotCompileDrawsMagentaThroughTheErrorShader)
{
    const float black[4] = {0, 0, 0, 1};
    m_Device->Clear(kClearAll, black, 1.0f, 0);
    ASSERT_NE(nullptr, Shader::GetErrorShader());
    // The shader's first variant builds, so the shader is supported; the
    // keyword's variant fails only when a draw asks for it. Its failure takes
    // the fragment program's only variant with it, which leaves the pass
    // nothing to draw with but the error shader.
    Shader* broken = Make(std::string("Shader \"Tests/Broken\" { SubShader { Pass { Program \"vp\" { ") +
                          Variant("fine", "", "vec4(0.0, 1.0, 0.0, 1.0)") + " " +
                          Variant("broken", "\"BROKEN\"", "vec4(0.0, 1.0, 0.0, 1.0) +* nonsense") +
                          " } Program \"fp\" { SubProgram \"gles3 \" { Keywords { \"BROKEN\" } \"!!GLES3\" } } } } }");
    ASSERT_TRUE(broken->IsSupported());
    ShaderKeywordSet brokenKeyword;
    ShaderKeywordSetFromString("BROKEN", brokenKeyword);
    ShaderGlobalState& state = GetShaderGlobalState();
    state.globalKeywords[0] = brokenKeyword.words[0];
    state.globalKeywords[1] = brokenKeyword.words[1];
    {
        ConsoleCapture compilerLog;
        DrawQuad(*broken);
    }
    state.globalKeywords[0] = 0;
    state.globalKeywords[1] = 0;
    ExpectPixel(Read(), kSize / 2, 255, 0, 255);
    ASSERT_EQ(1u, Shader::GetErrorShaderQueue().size());
    Shader::ProcessQueuedShaders();
    EXPECT_FALSE(broken->IsSupported());
    EXPECT_EQ(Shader::GetDefaultRuntimeShader(), broken->GetRuntimeShader());
}

TEST_F(ShadersAssetOnGLES, WarmUpLinksEachVariantOnceAndNothingTheSecondTime)
{
    const char* const keywordSets[] = {"", "\"WARM_A\"", "\"WARM_B\"", "\"WARM_A\" \"WARM_B\""};
    ShaderVariantCollection* collection = MakeLiveObject<ShaderVariantCollection>();
    for (int s = 0; s < 5; ++s)
    {
        const std::string name = "Tests/Warm" + std::to_string(s);
        std::string programs;
        for (int k = 0; k < 4; ++k)
            programs += Variant(name + " set " + std::to_string(k), keywordSets[k], "vec4(1.0)") + " ";
        Shader* shader = Make("Shader \"" + name +
                              "\" { SubShader { Pass { Tags { \"LightMode\" = \"ForwardBase\" } Program \"vp\" { " +
                              programs + "} " + kFragmentProgram + " } } }");
        ASSERT_TRUE(shader->IsSupported()) << name;
        for (const char* keywords : {"", "WARM_A", "WARM_B", "WARM_A WARM_B"})
        {
            ShaderVariantCollection::VariantInfo variant;
            ShaderKeywordSetFromString(keywords, variant.keywords);
            variant.passType = 4;
            collection->GetShaders()[PPtr<Shader>(shader)].variants.push_back(variant);
        }
    }
    // Each shader's first variant was linked when the shader was built; the
    // warm-up links the other three of each.
    g_Links = 0;
    collection->WarmUp();
    EXPECT_EQ(15, g_Links);
    g_Links = 0;
    collection->WarmUp();
    EXPECT_EQ(0, g_Links);
    DestroySingleObject(collection);
}
}  // namespace
