/*
 * Tests how an object's lights are divided into a main light, pixel lights, vertex lights and
 * spherical harmonics, and how the result reaches the device as shader values, fixed-function
 * lights, scissor rectangles and light matrices. The fixture installs a recording device, and
 * MakeLights fills parallel lists of active lights, importance entries and one-letter names.
 * BuildForwardLightsBlock turns these into a block whose light pointers lead back into the active
 * list, so that list must stay unchanged while a block is in use. Expected results are written as
 * strings of names.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Camera/ActiveLights.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/ForwardLights.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/Tests/ForwardTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Graphics/Tests/RenderTargetTestDevice.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
// One light of a test case. The importance is given by hand and not computed from the light, so a
// case controls the order exactly.
struct LightSetup
{
    char name;
    int type;
    int renderMode;
    // The tables list lights by falling importance, except that a main directional light comes
    // first whatever its value. Important lights carry values above 1000, which puts them ahead of
    // automatic ones.
    float importance;
    int lightmapping;
};

// Lights and settings for one call, then the expected split. The three expect strings name the
// lights in order, and an empty string means none.
struct SplitCase
{
    const char* what;
    std::vector<LightSetup> lights;
    // Copied to hasMainLight. When false, a directional light can still become the main light, as
    // the cases expecting C and B show.
    bool firstIsMain;
    uint8_t flags;
    int pixelLimit;
    const char* expectMain;
    const char* expectPixel;
    const char* expectVertex;
    // 1 means no fade. A smaller value is the share of the last pixel light that is still drawn
    // per pixel.
    float pixelFade;
    float vertexFade;
    // True when lights are folded into the harmonics, so that their first coefficient must exceed
    // the ambient one.
    bool shFromLights;
};

const int D = kLightDirectional, P = kLightPoint, S = kLightSpot;
const int Auto = kLightRenderAuto, Imp = kLightRenderImportant, Not = kLightRenderNotImportant;
const int Mixed = kActiveLightMixed;
// About 0.4975. In the first case 0.1 is the gap between B at 0.8 and C at 0.7, the lights on
// either side of the pixel limit, and 0.2 is the gap between A at 0.9 and C.
const float kWorkedFade = 0.1f / 0.201f;

// In the first case the main light D does not use up the limit of 2, so A and B become pixel
// lights. B is faded to about 0.4975 and therefore appears among the vertex lights too, where it
// supplies the remaining 0.5025. TheBasePassWeightsItsVertexLightsByTheFades relies on this entry
// being first. In the last case the ninth light, J, is dropped: vertex-lit objects take eight at
// most and fold nothing into the harmonics.
const SplitCase kSplitCases[] = {
    {"the worked example",
     {{'D', D, Auto, 3.0f, 0}, {'A', P, Auto, 0.9f, 0}, {'B', P, Auto, 0.8f, 0}, {'C', P, Auto, 0.7f, 0}},
     true,
     0,
     2,
     "D",
     "AB",
     "BC",
     kWorkedFade,
     kWorkedFade,
     false},
    {"lightmapped: vertex lights dropped, the fade still computed",
     {{'D', D, Auto, 3.0f, Mixed},
      {'A', P, Auto, 0.9f, Mixed},
      {'B', P, Auto, 0.8f, Mixed},
      {'C', P, Auto, 0.7f, Mixed}},
     true,
     kForwardLightsLightmapped,
     2,
     "D",
     "AB",
     "",
     kWorkedFade,
     1.0f,
     false},
    {"a real-time main light on a lightmapped object is also drawn as a pixel light",
     {{'D', D, Auto, 3.0f, 0}, {'A', P, Auto, 0.9f, 0}},
     true,
     kForwardLightsLightmapped,
     2,
     "D",
     "DA",
     "",
     1.0f,
     1.0f,
     false},
    {"Important lights are pixel lit beyond the limit",
     {{'A', P, Imp, 1000.9f, 0}, {'B', S, Imp, 1000.8f, 0}, {'C', P, Auto, 0.7f, 0}},
     false,
     0,
     1,
     "",
     "AB",
     "C",
     1.0f,
     1.0f,
     false},
    {"without an additive pass every light is vertex lit or in SH",
     {{'A', P, Imp, 1000.9f, 0}, {'B', P, Auto, 0.8f, 0}, {'C', D, Auto, 0.7f, 0}, {'E', S, Auto, 0.6f, 0}},
     false,
     kForwardLightsNoAdditive,
     4,
     "C",
     "",
     "ABE",
     1.0f,
     kWorkedFade,
     false},
    {"a fifth vertex light and a second directional light go into SH",
     {{'A', P, Not, 0.9f, 0},
      {'B', P, Not, 0.8f, 0},
      {'C', P, Not, 0.7f, 0},
      {'E', P, Not, 0.6f, 0},
      {'F', P, Not, 0.5f, 0},
      {'G', D, Not, 0.4f, 0}},
     false,
     0,
     4,
     "",
     "",
     "ABCE",
     1.0f,
     kWorkedFade,
     true},
    {"a NotImportant directional light is never the main light",
     {{'A', D, Not, 0.9f, 0}, {'B', D, Auto, 0.8f, 0}},
     false,
     0,
     0,
     "B",
     "",
     "",
     1.0f,
     1.0f,
     true},
    {"an Important light next to the cut-off gives no fade",
     {{'D', D, Auto, 3.0f, 0}, {'A', P, Imp, 1000.9f, 0}, {'B', P, Auto, 0.8f, 0}, {'C', P, Auto, 0.7f, 0}},
     true,
     0,
     2,
     "D",
     "AB",
     "C",
     1.0f,
     1.0f,
     false},
    {"vertex-lit objects take the first eight lights as vertex lights",
     {{'A', D, Auto, 9, 0},
      {'B', P, Auto, 8, 0},
      {'C', P, Auto, 7, 0},
      {'E', P, Auto, 6, 0},
      {'F', P, Auto, 5, 0},
      {'G', P, Auto, 4, 0},
      {'H', P, Auto, 3, 0},
      {'I', P, Auto, 2, 0},
      {'J', P, Auto, 1, 0}},
     true,
     kForwardLightsVertexLit,
     4,
     "",
     "",
     "ABCEFGHI",
     1.0f,
     1.0f,
     false},
};

// The least a visible node needs as its renderer: it has no materials and draws nothing.
class PlainRenderer final : public BaseRenderer
{
public:
    PlainRenderer() : BaseRenderer(kRendererMesh) {}
    void Render(int, const ChannelAssigns&) override {}
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 0; }
    PPtr<Vantu::Material> GetMaterial(int) const override { return PPtr<Vantu::Material>(); }
    void UpdateTransformInfo() override {}
};

// Holds the device, node and lights for these tests and undoes the global changes afterwards.
class CameraForwardLights : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureEngineClassesInitialized(); }
    void SetUp() override
    {
        // Saved before anything else, because tests lower or raise maxLights in the global
        // capabilities.
        m_Caps = GetGraphicsCaps();
        SetGfxDevice(&m_Device);
        m_Node.renderer = &m_Renderer;
        // A box one unit wide, 5 units from the origin. Lights are made without a position and act
        // from the origin, so with range 10 they reach it.
        m_Node.transformInfo.worldAABB = AABB{Vector3f(0, 0, 5), Vector3f(0.5f, 0.5f, 0.5f)};
    }
    void TearDown() override
    {
        // The global device pointer leads to a member of this fixture, so it is cleared before the
        // fixture goes away.
        SetGfxDevice(nullptr);
        GetGraphicsCaps() = m_Caps;
        for (Light* light : m_Made)
            DestroySingleObject(light);
    }
    // Replaces the lists of the previous case. Index i means the same light in m_Active, m_Entries
    // and m_Names. m_Made is not cleared, so that TearDown also destroys the lights of earlier
    // cases.
    void MakeLights(const std::vector<LightSetup>& setups, bool firstIsMain)
    {
        m_Active.Clear();
        m_Entries.clear();
        m_Names.clear();
        for (const LightSetup& setup : setups)
        {
            Light* light = MakeLiveObject<Light>();
            m_Made.push_back(light);
            light->SetType(setup.type);
            light->SetRange(10.0f);
            light->SetColor(ColorRGBAf(1, 1, 1, 1));
            ActiveLight active;
            active.light = light;
            active.lightType = setup.type;
            active.renderMode = setup.renderMode;
            active.lightmappingMode = setup.lightmapping;
            // All layers, so that no light is left out because of the object's layer.
            active.cullingMask = 0xFFFFFFFFu;
            m_Active.lights.push_back(active);
            // The entry refers to its light by position in m_Active.lights, and the size before
            // the push is that position.
            m_Entries.push_back(LightEntry{int32_t(m_Entries.size()), setup.importance});
            m_Names.push_back(setup.name);
        }
        m_Active.hasMainLight = firstIsMain;
    }
    // Turns light pointers back into letters by their distance from the start of m_Active.lights.
    // In the worked example a pointer to element 2 gives B. Pointers from a list that has since
    // been refilled would give wrong letters.
    std::string Names(const ActiveLight* const* lights, int count) const
    {
        std::string names;
        for (int i = 0; i < count; ++i)
            names += m_Names[size_t(lights[i] - m_Active.lights.data())];
        return names;
    }

    GraphicsCaps m_Caps;
    ForwardRecordingDevice m_Device;
    PlainRenderer m_Renderer;
    VisibleNode m_Node;
    ActiveLights m_Active;
    std::vector<LightEntry> m_Entries;
    std::vector<char> m_Names;
    std::vector<Light*> m_Made;
};
}  // namespace

TEST_F(CameraForwardLights, SplitsLightsIntoMainPixelVertexAndSH)
{
    // Set explicitly because the last case expects exactly eight vertex lights.
    GetGraphicsCaps().maxLights = 8;
    for (const SplitCase& c : kSplitCases)
    {
        MakeLights(c.lights, c.firstIsMain);
        ForwardLightsParams params;
        params.flags = c.flags;
        params.pixelLightLimit = c.pixelLimit;
        // A recognisable ambient value: finding exactly 0.25 later means that no light was added
        // to it.
        params.ambientSH[0] = 0.25f;
        dynamic_array<uint8_t> buffer(kMemTempAlloc);
        // A block before this one shows the offset addressing.
        BuildForwardLightsBlock(buffer, m_Entries.data(), 1, m_Active, m_Node, params);
        // Blocks are addressed by offset because the buffer may move when it grows; the reference
        // below is therefore taken after the last build.
        const size_t offset =
            BuildForwardLightsBlock(buffer, m_Entries.data(), int(m_Entries.size()), m_Active, m_Node, params);
        ASSERT_GT(offset, 0u) << c.what;
        const ForwardLightsBlock& block = *GetForwardLightsBlock(buffer, offset);
        // The pointers to pixel and vertex lights follow directly after the block. In the first
        // case that is 2 + 2 = 4 pointers; the main light has its own field and is not counted.
        EXPECT_EQ(buffer.size(), offset + sizeof(ForwardLightsBlock) +
                                     sizeof(void*) * size_t(block.pixelLightCount + block.vertexLightCount))
            << c.what;
        EXPECT_EQ(std::string(c.expectMain), Names(&block.mainLight, block.mainLight != nullptr ? 1 : 0)) << c.what;
        EXPECT_EQ(std::string(c.expectPixel), Names(block.GetLights(), block.pixelLightCount)) << c.what;
        EXPECT_EQ(std::string(c.expectVertex), Names(block.GetVertexLights(), block.vertexLightCount)) << c.what;
        EXPECT_NEAR(c.pixelFade, block.pixelLightFade, 1e-5f) << c.what;
        EXPECT_NEAR(c.vertexFade, block.vertexLightFade, 1e-5f) << c.what;
        const bool vertexLit = (c.flags & kForwardLightsVertexLit) != 0;
        // Ambient alone, or more where lights were folded in.
        if (c.shFromLights)
        {
            EXPECT_GT(block.sh[0], 0.25f) << c.what;
        }
        else
        {
            // A vertex-lit object does not even get the ambient term in its block, so the
            // coefficient stays at zero.
            EXPECT_EQ(vertexLit ? 0.0f : 0.25f, block.sh[0]) << c.what;
        }
    }
}

TEST_F(CameraForwardLights, OffScreenLightsLightOnlyVertexLitObjects)
{
    MakeLights({{'A', P, Auto, 0.9f, 0}, {'B', P, Auto, 0.8f, 0}}, false);
    // Both marks are needed for this setup: the light is flagged as off screen, and the node is
    // flagged as having such lights.
    m_Active.lights[0].isOffScreen = 1;
    m_Node.hasOffscreenLights = 1;
    ForwardLightsParams params;
    // Room for both lights, so A is missing because it is off screen and not because of the limit.
    params.pixelLightLimit = 4;
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    const ForwardLightsBlock* block =
        GetForwardLightsBlock(buffer, BuildForwardLightsBlock(buffer, m_Entries.data(), 2, m_Active, m_Node, params));
    EXPECT_EQ("B", Names(block->GetLights(), block->pixelLightCount));
    params.flags = kForwardLightsVertexLit;
    // The second build appends to the same buffer, so the pointer is fetched anew from the
    // returned offset.
    block =
        GetForwardLightsBlock(buffer, BuildForwardLightsBlock(buffer, m_Entries.data(), 2, m_Active, m_Node, params));
    EXPECT_EQ("AB", Names(block->GetVertexLights(), block->vertexLightCount));
}

// A light at the box centre has no direction: nothing that depends on the
// direction's sign or its x and y grows.
TEST_F(CameraForwardLights, ALightAtTheBoxCentreAddsOnlyTheConstantTerm)
{
    MakeLights({{'A', S, Auto, 1.0f, 0}}, false);
    m_Node.transformInfo.worldAABB = AABB{Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)};
    // Nine coefficients for each of three colour channels, one channel after another.
    float sh[27] = {};
    AddLightToSH(m_Node, *m_Made[0], sh, 1.0f);
    for (int channel = 0; channel < 3; ++channel)
    {
        EXPECT_GT(sh[9 * channel], 0.0f);
        // Coefficient 6 is not in the list, so this test does not pin its value.
        for (int i : {1, 2, 3, 4, 5, 7, 8})
            EXPECT_FLOAT_EQ(0.0f, sh[9 * channel + i]) << channel << " " << i;
    }
}

TEST_F(CameraForwardLights, TheBasePassWeightsItsVertexLightsByTheFades)
{
    GetGraphicsCaps().maxLights = 8;
    // Uses the worked example, so the numbers below depend on the first table entry and on the
    // limit of 2.
    MakeLights(kSplitCases[0].lights, true);
    ForwardLightsParams params;
    params.pixelLightLimit = 2;
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    const ForwardLightsBlock& block =
        *GetForwardLightsBlock(buffer, BuildForwardLightsBlock(buffer, m_Entries.data(), 4, m_Active, m_Node, params));
    ShaderGlobalState& state = GetShaderGlobalState();
    // Keywords are global and survive other tests; leftover light bits would spoil the checks
    // further down.
    state.globalKeywords[0] = 0;
    SetupForwardBaseLights(m_Device, block);
    // The pointer is read again after the second setup call, so the later checks see the values
    // written by that call.
    const Vector4f* v = m_Device.GetBuiltinParamValues().vectors;
    // The vertex lights are B and C in slots 0 and 1. White times 1 - 0.4975 leaves about 0.5025
    // for B, while C is weighted by the vertex fade of 0.4975.
    EXPECT_NEAR(1.0f - kWorkedFade, v[0].x, 1e-5f);  // B, the faded pixel light's remainder
    EXPECT_NEAR(kWorkedFade, v[1].x, 1e-5f);         // C, the last vertex light
    EXPECT_EQ(0.0f, v[2].x);
    // One component per vertex light. 0.25 belongs to range 10, as does the quadAtten in the
    // fixed-function test, and unused slots hold 1.
    EXPECT_EQ(Vector4f(0.25f, 0.25f, 1, 1), v[76]);  // two lights of range 10, then empty slots
    ShaderKeywordSet keywords;
    keywords.words[0] = state.globalKeywords[0];
    keywords.words[1] = state.globalKeywords[1];
    EXPECT_TRUE(keywords.IsEnabled(GetVertexLightKeyword()));
    // The main directional light's keyword is the only light-type one on.
    EXPECT_EQ(uint64_t(1) << kLightKeywordDirectional, state.globalKeywords[0] & 0x1F);
    // This slot follows the main light: white while D is set, and zero after the empty block
    // below.
    EXPECT_EQ(Vector4f(1, 1, 1, 1), v[34]);

    // No main light and zero counts. The fades are set to 1 by hand, since zeroed memory would
    // mean fully faded. The setup has to overwrite the earlier values and switch the vertex light
    // keyword off again.
    ForwardLightsBlock empty = {};
    empty.pixelLightFade = empty.vertexLightFade = 1.0f;
    SetupForwardBaseLights(m_Device, empty);
    EXPECT_EQ(Vector4f(0, 0, 0, 0), v[34]);
    keywords.words[0] = state.globalKeywords[0];
    keywords.words[1] = state.globalKeywords[1];
    EXPECT_FALSE(keywords.IsEnabled(GetVertexLightKeyword()));
    // Clears both words so that later tests start without light keywords.
    state.globalKeywords[0] = state.globalKeywords[1] = 0;
}

TEST_F(CameraForwardLights, FixedFunctionLightsStopAtTheDeviceMaximum)
{
    GetGraphicsCaps().maxLights = 2;
    MakeLights({{'A', D, Auto, 3, 0}, {'B', P, Auto, 2, 0}, {'C', P, Auto, 1, 0}}, false);
    // Half strength, to show that the fade scales the colour.
    m_Active.lights[1].fade = 0.5f;
    const ActiveLight* list[3] = {&m_Active.lights[0], &m_Active.lights[1], &m_Active.lights[2]};
    SetupFixedFunctionLights(m_Device, 3, list);
    // With a maximum of 2 the third light is dropped, and the disabling call names the first
    // unused index.
    EXPECT_EQ((std::vector<std::string>{"SetLight 0", "SetLight 1", "DisableLights 2"}), m_Device.calls);
    ASSERT_EQ(2u, m_Device.lights.size());
    EXPECT_EQ(kLightDirectional, m_Device.lights[0].type);
    // A directional light has no falloff with distance. For the point light that follows, a spot
    // angle of -1 marks that there is no cone.
    EXPECT_EQ(0.0f, m_Device.lights[0].quadAtten);
    EXPECT_FLOAT_EQ(0.25f, m_Device.lights[1].quadAtten);
    EXPECT_EQ(-1.0f, m_Device.lights[1].spotAngle);
    EXPECT_FLOAT_EQ(0.5f, m_Device.lights[1].color[0]);
    // The fade scales the colour channels but leaves alpha at 1.
    EXPECT_EQ(1.0f, m_Device.lights[1].color[3]);
}

TEST_F(CameraForwardLights, AnUnknownLightTypeIsReportedAndKeepsItsRecord)
{
    MakeLights({{'A', P, Auto, 1, 0}}, false);
    Light& light = *m_Made[0];
    SetupFixedFunctionLight(m_Device, light, 0, 1.0f);
    // A copy, because the record lives in the light and the second setup call changes it in place.
    const GfxVertexLight before = light.GetFixedFunctionRecord();
    // A number that the setup does not recognise as a light type.
    light.SetType(7);
    light.SetRange(20.0f);
    // Any change of the light makes the record stale.
    light.SetColor(ColorRGBAf(1, 0, 0, 1));
    ConsoleCapture console;
    SetupFixedFunctionLight(m_Device, light, 0, 1.0f);
    EXPECT_NE(std::string::npos, console.Text().find("Unsupported light type"));
    const GfxVertexLight& after = light.GetFixedFunctionRecord();
    // The falloff and the angle depend on the type, so they keep their old values even though the
    // range has doubled. Range and type themselves are still written.
    EXPECT_EQ(before.quadAtten, after.quadAtten);
    EXPECT_EQ(before.spotAngle, after.spotAngle);
    EXPECT_EQ(20.0f, after.range);
    EXPECT_EQ(7, after.type);
}

TEST_F(CameraForwardLights, TheScissorCoversTheLightInsideTheViewportAndIsRestored)
{
    const Rectf viewport{10, 20, 200, 100};
    // The rectangle is given in fractions of the viewport. x is 10 + 0.25 * 200 = 60, y is 20 +
    // 0.5 * 100 = 70, and the size is 100 by 25. With 1 as the last argument the viewport's origin
    // is left out, giving 50, 50.
    SetLightScissorRect(m_Device, Rectf{0.25f, 0.5f, 0.5f, 0.25f}, viewport, 0);
    SetLightScissorRect(m_Device, Rectf{0.25f, 0.5f, 0.5f, 0.25f}, viewport, 1);
    const int saved[4] = {1, 2, 3, 4};
    // True brings back the saved rectangle; false means that no scissor was on, so it is switched
    // off and the saved values are ignored.
    RestoreScissorRect(m_Device, true, saved);
    RestoreScissorRect(m_Device, false, saved);
    EXPECT_EQ((std::vector<std::string>{"SetScissorRect 60 70 100 25", "SetScissorRect 50 50 100 25",
                                        "SetScissorRect 1 2 3 4", "DisableScissor"}),
              m_Device.calls);
}

// The light texture's matrix by light kind, at a point 2 units in front of
// a light at the origin looking along +z.
TEST_F(CameraForwardLights, TheLightMatrixMapsByKind)
{
    struct Case
    {
        int type;
        bool cookie;
        // Whether ComputeLightMatrix should return true. When false, the expected vector is not
        // looked at.
        bool written;
        Vector4f expected;
    } cases[] = {
        // Point: scaled by 1 / range.
        {kLightPoint, false, true, Vector4f(0.1f, 0.05f, 0.2f, 1.0f)},
        // Spot: scaled, then w = 2 z / cotangent.
        {kLightSpot, false, true, Vector4f(0.1f, 0.05f, 0.2f, 0.0f)},
        // Directional with a cookie: x y over the cookie size, shifted by a half.
        {kLightDirectional, true, true, Vector4f(0.75f, 0.625f, 0.0f, 1.0f)},
        {kLightDirectional, false, false, Vector4f(0, 0, 0, 0)},
    };
    MadeTextureObjects textures;
    Texture2D* cookie = textures.Make<Texture2D>();
    for (const Case& c : cases)
    {
        Light* light = MakeLiveObject<Light>();
        m_Made.push_back(light);
        light->SetType(c.type);
        light->SetRange(10.0f);
        light->SetCookieSize(4.0f);
        if (c.cookie)
            light->SetCookie(PPtr<Texture>(cookie->GetInstanceID()));
        light->SetColor(ColorRGBAf(1, 1, 1, 1));
        Matrix4x4f m;
        m.SetIdentity();
        ASSERT_EQ(c.written, ComputeLightMatrix(*light, m)) << c.type;
        if (!c.written)
            continue;
        // With range 10 the point maps to 0.1, 0.05, 0.2. With a cookie of size 4 it maps to 1 / 4
        // + 0.5 = 0.75 and 0.5 / 4 + 0.5 = 0.625.
        const Vector4f p(1.0f, 0.5f, 2.0f, 1.0f);
        Vector4f r;
        // Multiplies matrix by column vector, one row at a time, treating the four floats of r as
        // an array.
        for (int row = 0; row < 4; ++row)
            (&r.x)[row] = m.Get(row, 0) * p.x + m.Get(row, 1) * p.y + m.Get(row, 2) * p.z + m.Get(row, 3) * p.w;
        // The spot light's w depends on its cone angle, which this test does not set, so it is
        // worked out from the light's own cotangent. 0.2 is the scaled z, and the zero in the
        // table is not used.
        const float w = c.type == kLightSpot ? 2.0f * 0.2f / light->GetSpotCotangent() : c.expected.w;
        EXPECT_NEAR(c.expected.x, r.x, 1e-5f) << c.type;
        EXPECT_NEAR(c.expected.y, r.y, 1e-5f) << c.type;
        EXPECT_NEAR(c.expected.z, r.z, 1e-5f) << c.type;
        EXPECT_NEAR(w, r.w, 1e-5f) << c.type;
    }
}
