/*
 * Checks the fixed-function emulation of the OpenGL ES device: device state is condensed into a
 * FixedFunctionState key, the key yields GLSL text for a vertex and a fragment shader, and linked
 * programs are cached by it. Some tests stop at the key or at the built-in values that
 * BeforeDrawCall fills in; others draw a quad and look at the current program, the cache counters
 * or the centre pixel. The program cache and the capability record are shared between tests, so
 * the fixture clears the first on entry and restores the second on exit.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/FixedFunctionGLES.h"
#include "Runtime/GfxDevice/opengles/FixedFunctionGLSL.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlesCaps.h"
#include "Runtime/GfxDevice/opengles/GlesEntryTable.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/Testing/HeadlessGlesContext.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
const int kSize = VantuTesting::kHeadlessGlesSize;

// Packs a combiner stage into one word: scale from bit 24, the first operand at 18 and its source
// at 16, the operation at 8, the second operand at 2 and its source at 0. Nothing is masked, so a
// source must stay below 4 and an operand below 64 or it spills into its neighbour. Word(1, 1, 0,
// 0, 0) gives 0x01010100.
constexpr uint32_t Word(int op, int src0, int opnd0, int src1 = 0, int opnd1 = 0, int scale = 1)
{
    return uint32_t(scale) << 24 | uint32_t(opnd0) << 18 | uint32_t(src0) << 16 | uint32_t(op) << 8 |
           uint32_t(opnd1) << 2 | uint32_t(src1);
}
// Multiplies source 1, the texture, by source 0, the colour coming into the stage.
const uint32_t kModulateTexture = Word(1, 1, 0, 0, 0);
// Adds source 2, the stage's constant, to the incoming colour: 0x01000202.
const uint32_t kAddConstant = Word(2, 0, 0, 2, 0);

TextureCombinerDescription Stage(uint32_t color, uint32_t alpha, const float constant[4])
{
    // The property ids are all -1 because the tests pass plain values and no named material
    // properties.
    TextureCombinerDescription stage;
    stage.textureProperty = -1;
    stage.colorCombiner = color;
    stage.alphaCombiner = alpha;
    for (int c = 0; c < 4; ++c)
        stage.color[c] = {constant[c], -1};
    stage.colorVectorProperty = -1;
    return stage;
}

// The records the compile test runs through: every generator branch at
// least once, in both language versions.
std::vector<FixedFunctionState> CompileCases()
{
    std::vector<FixedFunctionState> states;
    // Colour combiners draw on all seven words, alpha combiners on the first five alone.
    const uint32_t words[] = {kModulateTexture, Word(0, 1, 3),         Word(2, 1, 0, 3, 0, 2), Word(4, 2, 2, 0, 1),
                              0x01018200u,      0x0101A000u | 3u << 8, Word(3, 1, 0)};
    const uint8_t L = FixedFunctionState::kFlagLighting;
    // Seven flag sets times five stage counts make 35 states. The running number n steers the
    // remaining fields, so they vary together without a full cross product.
    const uint8_t flagSets[] = {
        0,
        FixedFunctionState::kFlagNoVertexColor,
        L,
        uint8_t(L | FixedFunctionState::kFlagSpecular),
        uint8_t(L | FixedFunctionState::kFlagColorMaterialAmbientDiffuse),
        uint8_t(L | FixedFunctionState::kFlagColorMaterialEmission | FixedFunctionState::kFlagNoVertexColor),
        uint8_t(L | FixedFunctionState::kFlagDirectionalLightsOnly)};
    int n = 0;
    for (uint8_t flags : flagSets)
    {
        for (int stages = 0; stages <= 4; ++stages)
        {
            FixedFunctionState s;
            // Fields of unused stages and the trailing bytes stay all ones, which is also how
            // BuildFFKeyGLES leaves them.
            std::memset(&s, 0xFF, sizeof(s));
            s.flags = flags;
            s.stageCount = uint8_t(stages);
            // Counts run from 0 to 8 over the lit states; an unlit state has no lights, as in a
            // key built by the device.
            s.lightCount = uint8_t((flags & L) ? (n % 9) : 0);
            // The directional-only flag promises type 1 for every light.
            s.lightTypes = (flags & FixedFunctionState::kFlagDirectionalLightsOnly) ? 0x11111111u : 0x10210210u;
            s.cubeStageMask = uint8_t(n % 3 == 0 ? 0x5 : 0);
            s.fogMode = int8_t(n % 4);
            s.alphaTestFunc = uint8_t(n % 9);
            for (int i = 0; i < stages; ++i)
            {
                // Colour and alpha step through the table at different rates, so a stage often
                // pairs two different operations. With n = 4, stage 1 takes words[5] for colour
                // and words[1] for alpha.
                s.stageColorCombiner[i] = words[(n + i) % 7];
                s.stageAlphaCombiner[i] = words[(n + 2 * i) % 5];
            }
            states.push_back(s);
            ++n;
        }
    }
    return states;
}

// Owns a device on the headless context and the vertex buffers the tests draw from. Culling is
// off, so the quad's winding does not matter.
class openglesFixedFunction : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The context has to be current before the device is created, since creating and using the
        // device issues GL calls on it.
        ASSERT_TRUE(VantuTesting::MakeHeadlessGlesContextCurrent());
        m_Device = CreateGfxDeviceGLES30();
        ASSERT_NE(m_Device, nullptr);
        // Several tests compare exact numbers of compiled and linked objects, which holds only
        // when the caches start out empty.
        ClearFFCachesGLES();
        // Drains errors left by earlier work, so that a later glGetError check reports what the
        // test itself caused.
        while (gGles.glGetError() != GL_NO_ERROR)
        {
        }
        // Saved once the device exists, so tests can lower or raise capabilities and TearDown can
        // put them back.
        m_SavedCaps = GetGraphicsCapsGLES();
        m_Device->BeginFrame();
        GfxRasterState noCull;
        noCull.cullMode = kCullOff;
        m_Device->SetRasterState(m_Device->CreateRasterState(noCull));
    }
    void TearDown() override
    {
        // TearDown also runs when an ASSERT in SetUp failed, and then there may be no device.
        if (m_Device == nullptr)
            return;
        GetGraphicsCapsGLES() = m_SavedCaps;
        // The buffers belong to the device and have to go before it does.
        for (VertexBuffer* buffer : m_Buffers)
            m_Device->DeleteVertexBuffer(buffer);
        VANTU_DELETE(m_Device, kMemGfxDevice);
    }

    // A full-surface quad at depth 0.5 with normals facing the viewer.
    void DrawQuad(int times = 1)
    {
        // The vertex buffer and its declaration are made on the first draw and shared by later
        // ones. Each vertex is a position and a normal, six floats or 24 bytes, in strip order.
        if (m_Quad == nullptr)
        {
            const float v[] = {-1, -1, 0.5f, 0, 0, 1, 1, -1, 0.5f, 0, 0, 1, -1, 1, 0.5f, 0, 0, 1, 1, 1, 0.5f, 0, 0, 1};
            m_Quad = m_Device->CreateVertexBuffer();
            m_Buffers.push_back(m_Quad);
            m_Device->UpdateVertexBuffer(m_Quad, 0, 0, sizeof(v), v, 0);
            VertexChannelLayout layout;
            layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
            layout.channels[kShaderChannelNormal] = {0, 12, kChannelFormatFloat, 3};
            m_Declaration = m_Device->GetVertexDeclaration(&layout);
        }
        VertexStreamSource stream;
        stream.buffer = m_Quad;
        stream.stride = 24;
        ChannelAssigns channels;
        // Only position and normal are bound; the quad supplies no vertex colour and no texture
        // coordinates.
        channels.Bind(kShaderChannelVertex, 0);
        channels.Bind(kShaderChannelNormal, 2);
        DrawBuffersRange range;
        range.topology = kPrimitiveTriangleStrip;
        range.vertexCount = 4;
        for (int i = 0; i < times; ++i)
            m_Device->DrawBuffers(nullptr, &stream, 1, &range, 1, m_Declaration, channels);
    }

    std::vector<uint8_t> ReadCentre()
    {
        std::vector<uint8_t> pixels(kSize * kSize * 4, 0);
        ImageRef image(kSize, kSize, kSize * 4, kTexFormatRGBA32, pixels.data());
        EXPECT_TRUE(m_Device->ReadbackImage(0, 0, kSize, kSize, image));
        // The offset is row times width plus column, times four bytes. For a side of 64 that would
        // be (32 * 64 + 32) * 4 = 8320.
        const uint8_t* centre = &pixels[(kSize / 2 * kSize + kSize / 2) * 4];
        return std::vector<uint8_t>(centre, centre + 4);
    }

    TextureID SolidTexture(const uint8_t rgba[4])
    {
        // Static, so ids are not repeated across tests in one run. The starting value keeps them
        // far from small ids.
        static TextureID s_Next = 900000;
        const TextureID id = ++s_Next;
        // All four texels are equal, so neither the filter nor the texture coordinate can change
        // the sampled colour. The caller deletes the texture.
        uint8_t texels[16];
        for (int i = 0; i < 4; ++i)
            std::memcpy(texels + i * 4, rgba, 4);
        m_Device->UploadTexture2D(id, 2, texels, sizeof(texels), 2, 2, kTexFormatRGBA32, 1, 0, 0, 0);
        m_Device->SetTextureParams(id, 2, 0, 1, 1, false, 0);
        return id;
    }

    GfxDeviceGLES30* m_Device = nullptr;
    GraphicsCapsGLES m_SavedCaps;
    VertexBuffer* m_Quad = nullptr;
    VertexDeclaration* m_Declaration = nullptr;
    std::vector<VertexBuffer*> m_Buffers;
};

// Each state goes through three variants: version 200, version 300, and version 300 with the
// transforms in a uniform block. That makes 105 programs.
TEST_F(openglesFixedFunction, EveryGeneratedPairCompilesAndLinksOnMesa)
{
    const std::vector<FixedFunctionState> states = CompileCases();
    for (int block = 0; block < 2; ++block)
    {
        SetFixedFunctionTransformBlockOverrideGLSL(block);
        for (int version : {200, 300})
        {
            // Uniform blocks do not exist in GLSL ES before version 3.00.
            if (block && version < 300)
                continue;
            for (size_t i = 0; i < states.size(); ++i)
            {
                ConsoleCapture console;  // the unknown operation's error line
                const std::string vs = GenerateFixedFunctionVertexGLSL(states[i], version);
                const std::string fs = GenerateFixedFunctionFragmentGLSL(states[i], version);
                const GLuint vertex = gGles.glCreateShader(GL_VERTEX_SHADER);
                const GLuint fragment = gGles.glCreateShader(GL_FRAGMENT_SHADER);
                EXPECT_TRUE(CompileGlslShader(vertex, 1, vs.c_str())) << i << " " << version << "\n" << vs;
                EXPECT_TRUE(CompileGlslShader(fragment, 2, fs.c_str())) << i << " " << version << "\n" << fs;
                const GLuint program = gGles.glCreateProgram();
                // Linking finds what compiling the shaders alone cannot, such as a varying that
                // the fragment text reads but the vertex text does not declare alike.
                EXPECT_TRUE(LinkGlslProgram(program, vertex, fragment)) << i << " " << version << "\n" << vs << fs;
                gGles.glDeleteProgram(program);
                gGles.glDeleteShader(vertex);
                gGles.glDeleteShader(fragment);
            }
        }
    }
    // -1 lifts the override. It is global, so the tests that follow would otherwise keep
    // generating the block variant.
    SetFixedFunctionTransformBlockOverrideGLSL(-1);
}

TEST_F(openglesFixedFunction, MaterialShininessAndAlphas)
{
    // Shininess is clamped to 0-1 and then scaled by 128: 1.5 gives 128, -0.2 gives 0 and 0.25
    // gives 32.
    const struct
    {
        float shininess;
        float stored;
    } cases[] = {{1.5f, 128.0f}, {-0.2f, 0.0f}, {0.25f, 32.0f}};
    const float ambient[4] = {0.1f, 0.2f, 0.3f, 0.4f}, diffuse[4] = {0.5f, 0.6f, 0.7f, 0.25f};
    for (const auto& c : cases)
    {
        m_Device->SetMaterial(ambient, diffuse, ambient, ambient, c.shininess);
        EXPECT_EQ(m_Device->GetMaterialShininess(), c.stored);
    }
    m_Device->SetLightingFlags(true, false, false);
    // The built-in values are filled in before a draw, not by SetMaterial. The material seen here
    // is that of the last case, hence the 32 below.
    m_Device->BeforeDrawCall();
    int index;
    const BuiltinShaderValues& values = m_Device->GetBuiltinParamValues();
    ASSERT_TRUE(FindBuiltinVector("_glesFrontMaterial.ambient", &index));
    // The ambient alpha of 0.4 is replaced by 1, while the diffuse alpha passes through because it
    // becomes the alpha of the lit colour.
    EXPECT_EQ(values.vectors[index].w, 1.0f);
    EXPECT_EQ(values.vectors[index].x, 0.1f);
    ASSERT_TRUE(FindBuiltinVector("_glesFrontMaterial.diffuse", &index));
    EXPECT_EQ(values.vectors[index].w, 0.25f);
    ASSERT_TRUE(FindBuiltinVector("_glesFrontMaterial.shininess", &index));
    EXPECT_EQ(values.vectors[index].y, 32.0f);
}

TEST_F(openglesFixedFunction, FogParametersPerMode)
{
    // x is density / sqrt(ln 2) and y is density / ln 2, which lets a shader use base-2 exponents.
    // For linear fog z is -1 / (end - start) and w is end / (end - start), so 2 to 10 gives -1/8
    // and 10/8. When start equals end, both are 0 instead of a division by zero; in mode 2 they
    // are 0 as well.
    const struct
    {
        int mode;
        float start, end, density;
        float expected[4];
    } cases[] = {
        {1, 2.0f, 10.0f, 0.5f, {0.5f * 1.2011224f, 0.5f * 1.442695f, -1.0f / 8.0f, 10.0f / 8.0f}},
        {1, 3.0f, 3.0f, 0.0f, {0.0f, 0.0f, 0.0f, 0.0f}},
        {2, 2.0f, 10.0f, 2.0f, {2.0f * 1.2011224f, 2.0f * 1.442695f, 0.0f, 0.0f}},
    };
    int index;
    // The index is looked up once, as it does not depend on the fog mode.
    ASSERT_TRUE(FindBuiltinVector("_glesFogParams", &index));
    for (const auto& c : cases)
    {
        GfxFogParams fog;
        fog.mode = c.mode;
        fog.start = c.start;
        fog.end = c.end;
        fog.density = c.density;
        m_Device->EnableFog(fog);
        m_Device->BeforeDrawCall();
        const Vector4f& v = m_Device->GetBuiltinParamValues().vectors[index];
        EXPECT_FLOAT_EQ(v.x, c.expected[0]) << c.mode;
        EXPECT_FLOAT_EQ(v.y, c.expected[1]);
        EXPECT_FLOAT_EQ(v.z, c.expected[2]);
        EXPECT_FLOAT_EQ(v.w, c.expected[3]);
    }
    m_Device->DisableFog();
    // Disabling fog resets the density along with the mode, not just the mode.
    EXPECT_EQ(m_Device->GetFogParams().mode, 0);
    EXPECT_EQ(m_Device->GetFogParams().density, 0.0f);
}

// Three bits of the draw number choose the combiner set, lighting and fog. Each of the eight
// combinations comes round 50 times, so any link beyond the first eight would be a cache miss on a
// known key.
TEST_F(openglesFixedFunction, EightStatesOverManyDrawsLinkEightPrograms)
{
    const float white[4] = {1, 1, 1, 1};
    TextureCombinerDescription stages[2] = {Stage(kModulateTexture, kModulateTexture, white),
                                            Stage(kAddConstant, kAddConstant, white)};
    // Both sets are built from the same array; the first takes just its leading stage.
    TextureCombinersHandle* one = m_Device->CreateTextureCombiners(1, stages, nullptr, false, false);
    TextureCombinersHandle* two = m_Device->CreateTextureCombiners(2, stages, nullptr, false, false);
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    for (int draw = 0; draw < 400; ++draw)
    {
        const int state = draw % 8;
        m_Device->SetTextureCombiners((state & 1) ? two : one, nullptr, nullptr);
        m_Device->SetLightingFlags((state & 2) != 0, false, false);
        GfxFogParams fog;
        fog.mode = (state & 4) ? 2 : 0;
        m_Device->EnableFog(fog);
        DrawQuad();
        EXPECT_NE(m_Device->GetCurrentFFProgram(), nullptr);
    }
    const FFCacheStatsGLES stats = GetFFCacheStatsGLES();
    EXPECT_EQ(stats.programsLinked, 8);
    EXPECT_EQ(stats.programsCached, 8);
    // Fog and the stages reach both stages' texts; lighting only the vertex
    // text: 8 vertex shaders, 4 fragment shaders.
    EXPECT_EQ(stats.vertexShadersCompiled, 8);
    EXPECT_EQ(stats.fragmentShadersCompiled, 4);
    // Deletion goes through the handle's address and sets it to null.
    m_Device->DeleteTextureCombiners(&one);
    m_Device->DeleteTextureCombiners(&two);
    EXPECT_EQ(one, nullptr);
}

TEST_F(openglesFixedFunction, AlphaTestChangeSharesTheVertexShader)
{
    GfxBlendState blend;
    blend.alphaTest = kFuncGreater;
    // Drawn before the new blend state is set, so the first program is the one without an alpha
    // test.
    DrawQuad();
    const FFProgramGLES* first = m_Device->GetCurrentFFProgram();
    m_Device->SetBlendState(m_Device->CreateBlendState(blend), 0.5f);
    DrawQuad();
    const FFProgramGLES* second = m_Device->GetCurrentFFProgram();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    // The cache works on two levels: programs by the whole state, shaders by what reaches their
    // text. The alpha test appears in the fragment text alone, so the vertex shader is reused.
    EXPECT_EQ(first->vertexShader, second->vertexShader);
    EXPECT_NE(first->fragmentShader, second->fragmentShader);
    // Back to the first state: the cached program, no new link.
    m_Device->SetBlendState(m_Device->CreateBlendState(GfxBlendState()), 0.0f);
    DrawQuad();
    EXPECT_EQ(m_Device->GetCurrentFFProgram(), first);
    // Two links for three draws. The count is exact because SetUp emptied the cache.
    EXPECT_EQ(GetFFCacheStatsGLES().programsLinked, 2);
}

TEST_F(openglesFixedFunction, KeyFollowsTheDeviceState)
{
    GfxVertexLight spot;
    spot.type = 0;
    GfxVertexLight directional;
    directional.type = 1;
    m_Device->SetLight(0, directional);
    m_Device->SetLight(1, spot);
    // Turns off the lights from index 2 upwards, which leaves lights 0 and 1.
    m_Device->DisableLights(2);
    m_Device->SetLightingFlags(true, true, true);
    // An argument of -1 takes the fog mode from the device, which has no fog here. A value of 0 or
    // more is used in its place, as the call with 3 below shows.
    FixedFunctionState key = m_Device->BuildFFKeyGLES(-1);
    EXPECT_EQ(key.lightCount, 2);
    // Light 0 is directional (1) and fills the low digit, light 1 is a spot (0) in the next, which
    // gives 0x01.
    EXPECT_EQ(key.lightTypes & 0xFF, 0x01u);
    EXPECT_EQ(key.fogMode, 0);
    // With no mode set, colour material means ambient and diffuse.
    EXPECT_EQ(key.flags, FixedFunctionState::kFlagLighting | FixedFunctionState::kFlagSpecular |
                             FixedFunctionState::kFlagColorMaterialAmbientDiffuse);
    EXPECT_EQ(key.trailing[0], 0xFF);
    EXPECT_EQ(key.stageCount, 0);
    // Unused stages hold all ones, so equal states give equal keys whatever was set before.
    EXPECT_EQ(key.stageColorCombiner[0], 0xFFFFFFFFu);

    // Only directional lights: bit 2; a light count of 1 ignores light 1.
    m_Device->DisableLights(1);
    // Mode 1 selects emission. Light 1, the spot, has just been turned off, so the remaining light
    // also earns the directional-only flag.
    m_Device->SetColorMaterialModeGLES(1);
    key = m_Device->BuildFFKeyGLES(3);
    EXPECT_EQ(
        key.flags & (FixedFunctionState::kFlagDirectionalLightsOnly | FixedFunctionState::kFlagColorMaterialEmission),
        FixedFunctionState::kFlagDirectionalLightsOnly | FixedFunctionState::kFlagColorMaterialEmission);
    EXPECT_EQ(key.fogMode, 3);

    // Lighting off: no lights, light types all ones.
    m_Device->SetLightingFlags(false, true, true);
    key = m_Device->BuildFFKeyGLES(0);
    // The lights are still set on the device, but an unlit key leaves them out. Otherwise unlit
    // draws that differ only in their lights would need separate programs.
    EXPECT_EQ(key.lightCount, 0);
    EXPECT_EQ(key.lightTypes, 0xFFFFFFFFu);
    EXPECT_EQ(key.flags & FixedFunctionState::kFlagLighting, 0);

    // The alpha test is left to the QCOM extension when there is one.
    GfxBlendState blend;
    blend.alphaTest = kFuncLess;
    m_Device->SetBlendState(m_Device->CreateBlendState(blend), 0.5f);
    EXPECT_EQ(m_Device->BuildFFKeyGLES(0).alphaTestFunc, kFuncLess);
    // Only the capability changes; the blend state set above stays. TearDown restores the record.
    GetGraphicsCapsGLES().hasAlphaTestQCOM = 1;
    EXPECT_EQ(m_Device->BuildFFKeyGLES(0).alphaTestFunc, 0);
}

TEST_F(openglesFixedFunction, UnsupportedColorMaterialModeIsLoggedWhileBuildingTheKey)
{
    m_Device->SetLightingFlags(true, false, false);
    m_Device->SetColorMaterialModeGLES(3);
    ConsoleCapture console;
    const FixedFunctionState key = m_Device->BuildFFKeyGLES(0);
    // Searching backwards from position 0 matches at the very start only, so the message has to
    // come first but more text may follow it.
    EXPECT_EQ(console.Text().rfind("Unsupported color material mode\n", 0), 0u) << console.Text();
    EXPECT_EQ(key.flags & 0x30, 0);
    // Without lighting the mode is not read.
    m_Device->SetLightingFlags(false, false, false);
    m_Device->SetColorMaterialModeGLES(3);
    // A second capture starts empty, whereas the first one still holds the message from above.
    ConsoleCapture quiet;
    m_Device->BuildFFKeyGLES(0);
    EXPECT_EQ(quiet.Text(), "");
}

TEST_F(openglesFixedFunction, CombinerSetsNeedAnAttributePerStageAndKeepTheirOwnCopy)
{
    const float white[4] = {1, 1, 1, 1};
    TextureCombinerDescription stages[2] = {Stage(kModulateTexture, kModulateTexture, white),
                                            Stage(kAddConstant, Word(0, 0, 1), white)};
    // Two stages are refused with five attributes and accepted with six, which tests the limit
    // from both sides.
    GetGraphicsCapsGLES().maxVertexAttribs = 5;
    EXPECT_EQ(m_Device->CreateTextureCombiners(2, stages, nullptr, false, false), nullptr);
    GetGraphicsCapsGLES().maxVertexAttribs = 6;
    TextureCombinersHandle* set = m_Device->CreateTextureCombiners(2, stages, nullptr, false, false);
    ASSERT_NE(set, nullptr);
    // The caller's descriptions may change or go away once the set exists.
    stages[1].colorCombiner = 0xDEADBEEF;
    m_Device->SetTextureCombiners(set, nullptr, nullptr);
    const FixedFunctionState key = m_Device->BuildFFKeyGLES(0);
    EXPECT_EQ(key.stageCount, 2);
    // The key still shows the stage as it was when the set was created, and not 0xDEADBEEF.
    EXPECT_EQ(key.stageColorCombiner[1], kAddConstant);
    EXPECT_EQ(key.stageAlphaCombiner[1], Word(0, 0, 1));
    m_Device->DeleteTextureCombiners(&set);
}

// Lit by one directional light, two combiner stages (texture x lit colour,
// then + the stage's constant), linear fog: the centre pixel against the
// same arithmetic on the CPU.
TEST_F(openglesFixedFunction, LitFoggedTwoCombinerQuadMatchesTheFormula)
{
    const float ambient[4] = {0.1f, 0.05f, 0.0f, 1.0f};
    const float diffuse[4] = {0.6f, 0.4f, 0.8f, 0.75f};
    const float specular[4] = {0, 0, 0, 1};
    const float emission[4] = {0.05f, 0.1f, 0.0f, 1.0f};
    const float sceneAmbient[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    const float lightColor[4] = {1.2f, 1.0f, 0.6f, 1.0f};
    // As fractions the texel is 0.8, 0.6, 1 and 1.
    const uint8_t texel[4] = {204, 153, 255, 255};
    const float constant[4] = {0.1f, 0.2f, 0.05f, 0.1f};
    const float fogColor[4] = {0.2f, 0.4f, 0.6f, 1.0f};

    // Lights take the view at the time they are set.
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    m_Device->SetViewMatrix(identity);
    m_Device->SetWorldMatrix(identity);
    m_Device->SetProjectionMatrix(identity);
    m_Device->SetMaterial(ambient, diffuse, specular, emission, 0.2f);
    m_Device->SetAmbient(sceneAmbient);
    GfxVertexLight light;
    light.type = 1;
    light.position[2] = -1.0f;  // shining along -z, towards the quad's normal
    std::memcpy(light.color, lightColor, sizeof(lightColor));
    m_Device->SetLight(0, light);
    m_Device->DisableLights(1);
    m_Device->SetLightingFlags(true, false, false);
    GfxFogParams fog;
    fog.mode = 1;
    fog.start = 0.0f;
    fog.end = 2.0f;
    std::memcpy(fog.color, fogColor, sizeof(fogColor));
    m_Device->EnableFog(fog);

    TextureCombinerDescription stages[2] = {Stage(kModulateTexture, kModulateTexture, constant),
                                            Stage(kAddConstant, kAddConstant, constant)};
    TextureCombinersHandle* set = m_Device->CreateTextureCombiners(2, stages, nullptr, true, false);
    ASSERT_NE(set, nullptr);
    const TextureID texture = SolidTexture(texel);
    ASSERT_EQ(gGles.glGetError(), (GLenum)GL_NO_ERROR);
    // The bindings run is followed by the scale-and-offset vectors, as the
    // threaded stream carries them; the colours come apart.
    struct
    {
        // The two arrays must lie directly behind one another, because the call receives a single
        // pointer and finds the vectors after the last binding.
        Shadrel::TextureBinding bindings[2];
        float scaleOffsets[2][4];
    } block = {};
    for (Shadrel::TextureBinding& binding : block.bindings)
    {
        binding.textureID = texture;
        binding.flags = 2;
    }
    // Scale 1 and offset 0 for both stages, which leaves texture coordinates unchanged.
    block.scaleOffsets[0][0] = block.scaleOffsets[0][1] = block.scaleOffsets[1][0] = block.scaleOffsets[1][1] = 1.0f;
    // One constant per stage. The first stage only multiplies by the texture and never reads its
    // own, so zeros do there.
    const float colors[2][4] = {{0.0f, 0.0f, 0.0f, 0.0f}, {0.1f, 0.2f, 0.05f, 0.1f}};
    m_Device->SetTextureCombinersThreadable(set, &block, colors);

    const int viewport[4] = {0, 0, kSize, kSize};
    m_Device->SetViewport(viewport);
    const float black[4] = {0, 0, 0, 0};
    // Depth is cleared to 1, behind the quad at 0.5.
    m_Device->Clear(7, black, 1.0f, 0);
    // Errors are checked after each phase, so a failure points to the set-up, the clear or the
    // draw.
    ASSERT_EQ(gGles.glGetError(), (GLenum)GL_NO_ERROR);
    DrawQuad();
    ASSERT_EQ(gGles.glGetError(), (GLenum)GL_NO_ERROR);
    ASSERT_NE(m_Device->GetCurrentFFProgram(), nullptr);
    const std::vector<uint8_t> pixel = ReadCentre();

    // Lighting: emission + ambient x scene ambient + N.L (1) x diffuse x
    // half the light colour; alpha from the diffuse colour.
    float expected[4];
    for (int c = 0; c < 3; ++c)
    {
        // For red, 0.6 * 1.2 * 0.5 = 0.36. With emission 0.05 and ambient 0.1 * 0.5 this makes
        // 0.46; times 0.8 plus 0.1 gives 0.468, and after fog 0.351 + 0.05 = 0.401, or 102 of 255.
        const float lit = std::min(1.0f, diffuse[c] * lightColor[c] * 0.5f);
        float v = emission[c] + ambient[c] * sceneAmbient[c] + lit;
        v = v * (texel[c] / 255.0f) + colors[1][c];
        // Linear fog at depth 0.5 between 0 and 2 keeps three quarters.
        expected[c] = v * 0.75f + fogColor[c] * 0.25f;
    }
    // Fog leaves alpha alone: 0.75 * 1 + 0.1 = 0.85, or 217.
    expected[3] = diffuse[3] * (texel[3] / 255.0f) + colors[1][3];
    // The expected value is clamped to 1 as the surface does. Two steps of tolerance cover shader
    // precision and rounding to eight bits.
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(pixel[c], std::lround(std::min(1.0f, expected[c]) * 255.0f), 2) << c;
    // The set and the texture are not tracked by the fixture, so the test deletes them itself
    // while the device still exists.
    m_Device->DeleteTextureCombiners(&set);
    m_Device->DeleteTexture(texture);
}
}  // namespace
