/*
 * Checks how shadow maps are sized, fitted to memory, given a format and split into cascades, and
 * how the shadow keywords, fade values and caster sort keys are worked out. The sizing tests are
 * plain calculations: a device or quality record goes in and numbers come out. The keyword,
 * support and fade tests also depend on global state, namely the graphics caps and the registered
 * quality options, so they run on a fixture that saves the caps before a test and puts them back
 * after. The last test parses the built-in collector shader and needs the shader system started
 * first and shut down at the end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/IQualityOptions.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/Shadows.h"
#include "Runtime/Camera/Tests/CameraTestShaders.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Shaders/BuiltinShaders.h"
#include "Runtime/Shaders/ShaderErrors.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderParser.h"
#include "Runtime/Shaders/ShaderSystem.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Testing/ScopedModuleInterface.h"

namespace
{
// Limits high enough that a test lowers just the one it wants to see take effect. The other fields
// keep the defaults of ShadowMapDevice.
ShadowMapDevice BigDevice()
{
    ShadowMapDevice device;
    device.videoMemoryMB = 2048.0f;
    device.maxRenderTextureSize = 8192;
    device.maxCubeMapSize = 8192;
    return device;
}
}  // namespace

TEST(CameraShadowMaps, MapSizesFromTheScreenAndTheLimits)
{
    struct Case
    {
        const char* name;
        int type;
        float width, height;
        // Part of the view in fractions of width and height: a 100 x 100 view with a height of 0.5
        // covers 100 x 50 pixels.
        Rectf rect;
        // Number of halvings: the same point light gets 128 at 0 and 64 at 1.
        int shift;
        float videoMB;
        int maxSize;
        int expected;
    };
    const Rectf full{0, 0, 1, 1};
    // Sizes are powers of two. A spot light on a quarter of 800 pixels covers 200, doubled to 400
    // and rounded up to 512. For the directional light the shift comes before the clamp: 8192
    // halved once is 4096, which the limit leaves alone, while clamping first would have given
    // 2048. Halved three times it is 1024. The point light stops at 1024 although the device takes
    // cube maps of 8192, so that limit does not come from the device.
    const Case cases[] = {
        {"point 100 x 50 pixels, level 3", kLightPoint, 100, 100, {0, 0, 1.0f, 0.5f}, 0, 2048, 8192, 128},
        {"point 100 x 50 pixels, level 2", kLightPoint, 100, 100, {0, 0, 1.0f, 0.5f}, 1, 2048, 8192, 64},
        {"directional 640 x 1136: 8192, clamped to 4096", kLightDirectional, 640, 1136, full, 0, 2048, 8192, 4096},
        {"directional 640 x 1136 on little memory: 2048", kLightDirectional, 640, 1136, full, 0, 256, 8192, 2048},
        {"directional 640 x 1136, shift 1: still above the limit", kLightDirectional, 640, 1136, full, 1, 2048, 8192,
         4096},
        {"directional 640 x 1136, shift 3: 1024", kLightDirectional, 640, 1136, full, 3, 2048, 8192, 1024},
        {"directional, device limit below", kLightDirectional, 640, 1136, full, 0, 2048, 1024, 1024},
        {"directional tiny view: the smallest", kLightDirectional, 4, 4, full, 0, 2048, 8192, 32},
        {"spot: twice the rectangle", kLightSpot, 800, 600, {0, 0, 0.25f, 0.25f}, 0, 2048, 8192, 512},
        {"spot on little memory", kLightSpot, 800, 600, full, 0, 256, 8192, 1024},
        {"spot tiny: the smallest", kLightSpot, 800, 600, {0, 0, 0.001f, 0.001f}, 0, 2048, 8192, 16},
        {"point at the cube limit", kLightPoint, 4000, 4000, full, 0, 2048, 8192, 1024},
        {"area lights: 128", kLightArea, 4000, 4000, full, 0, 2048, 8192, 128},
    };
    for (const Case& c : cases)
    {
        // Built anew for each case, so that a lowered limit does not carry over to the next one.
        ShadowMapDevice device = BigDevice();
        device.videoMemoryMB = c.videoMB;
        device.maxRenderTextureSize = c.maxSize;
        EXPECT_EQ(c.expected, CalculateShadowMapSize(c.type, c.width, c.height, c.rect, c.shift, device)) << c.name;
    }
}

TEST(CameraShadowMaps, MemoryBudgetHalvesTheMap)
{
    ShadowMapDevice device = BigDevice();
    // Both sizes are passed in and changed in place, so they are set again before each new budget.
    int width = 1024, height = 1024;
    FitShadowMapToMemory(width, height, kRTFormatShadowMap, false, device);
    EXPECT_EQ(1024, width) << "a map far below the budget stays";
    // 4 MB of video memory, 3 of them used: a budget of about 300 KB.
    device.videoMemoryMB = 4.0f;
    // Even at one byte per texel a 1024 x 1024 map takes 1 MB, which is over the budget, so at
    // least one halving has to happen.
    device.renderTextureBytes = 3u * 1024u * 1024u;
    width = height = 1024;
    FitShadowMapToMemory(width, height, kRTFormatShadowMap, false, device);
    EXPECT_LT(width, 1024);
    EXPECT_EQ(width, height);
    // Still above 4, the size that the zero budget below ends at: here the halving stopped because
    // the map fitted, not because it ran out of texels.
    EXPECT_GT(width, 4);
    // No memory at all: halved down past 10 texels, then once more.
    device.videoMemoryMB = 0.0f;
    device.renderTextureBytes = 0;
    width = height = 64;
    FitShadowMapToMemory(width, height, kRTFormatShadowMap, false, device);
    // The steps are 64, 32, 16, 8 and then 4. The loop has to end by size here, since no map fits
    // a budget of zero.
    EXPECT_EQ(4, width);
    EXPECT_EQ(4, height);
}

// The device gains one ability at a time and keeps the earlier ones, so the order of the steps
// matters: every new format has to win over those already supported. A result of -1 means that the
// light gets no shadow map format.
TEST(CameraShadowMaps, FormatsPerLightAndDevice)
{
    ShadowMapDevice device;
    EXPECT_EQ(kRTFormatDepth, ChooseShadowMapFormat(kLightDirectional, device));
    device.hasNativeShadowMaps = true;
    EXPECT_EQ(kRTFormatShadowMap, ChooseShadowMapFormat(kLightSpot, device));
    EXPECT_EQ(-1, ChooseShadowMapFormat(kLightPoint, device)) << "no cube render textures";
    device.hasCubeRenderTextures = true;
    EXPECT_EQ(-1, ChooseShadowMapFormat(kLightPoint, device)) << "no usable cube format";
    // The least preferred of the three float formats comes first. RGFloat then replaces RHalf, and
    // RFloat replaces RGFloat, while the weaker ones stay supported.
    device.supportsRHalf = true;
    EXPECT_EQ(kRTFormatRHalf, ChooseShadowMapFormat(kLightPoint, device));
    device.supportsRGFloat = true;
    EXPECT_EQ(kRTFormatRGFloat, ChooseShadowMapFormat(kLightPoint, device));
    device.supportsRFloat = true;
    EXPECT_EQ(kRTFormatRFloat, ChooseShadowMapFormat(kLightPoint, device));
    // With cube shadows stored as colour the float formats no longer count, even though all three
    // are still supported, so the answer falls back to -1 until ARGB32 is there.
    device.cubeShadowsAsColor = true;
    EXPECT_EQ(-1, ChooseShadowMapFormat(kLightPoint, device));
    device.supportsARGB32 = true;
    EXPECT_EQ(kRTFormatARGB32, ChooseShadowMapFormat(kLightPoint, device));
}

// Counts outside 1, 2 and 4 are clamped before splitting, so every split is
// set; entries past the count repeat the one before times 1.01.
TEST(CameraShadowMaps, CascadeSplitsWithClampedCounts)
{
    ShadowQuality quality;
    quality.cascade2Split = 0.25f;
    quality.cascade4Split = Vector3f(0.1f, 0.2f, 0.5f);
    struct Case
    {
        // The count asked for, which may be out of range: 3 falls to 2, 7 falls to 4, and zero or
        // less becomes 1.
        int count;
        int used;
        // Holds one entry more than the cascades used, because the splits are borders: two
        // cascades have a start, a middle and an end.
        std::vector<float> fractions;
    };
    const Case cases[] = {
        {1, 1, {0.0f, 1.0f}},
        {2, 2, {0.0f, 0.25f, 1.0f}},
        {3, 2, {0.0f, 0.25f, 1.0f}},
        {4, 4, {0.0f, 0.1f, 0.2f, 0.5f, 1.0f}},
        {7, 4, {0.0f, 0.1f, 0.2f, 0.5f, 1.0f}},
        {0, 1, {0.0f, 1.0f}},
        {-3, 1, {0.0f, 1.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(c.used, ClampShadowCascadeCount(c.count));
        float distances[5], fractions[5];
        // NaN compares unequal to everything, itself included, so an entry that the call leaves
        // unwritten fails the checks below.
        std::fill_n(distances, 5, std::numeric_limits<float>::quiet_NaN());
        std::fill_n(fractions, 5, std::numeric_limits<float>::quiet_NaN());
        // Near is 1 and far is 81, a range of 80, so a fraction of 0.25 lies at distance 1 + 80 *
        // 0.25 = 21.
        CalculateCascadeSplits(c.count, distances, fractions, 1.0f, 81.0f, quality);
        for (int i = 0; i <= c.used; ++i)
        {
            EXPECT_FLOAT_EQ(c.fractions[size_t(i)], fractions[i]);
            EXPECT_FLOAT_EQ(1.0f + 80.0f * c.fractions[size_t(i)], distances[i]);
        }
        // With one cascade the fractions go on as 1.01, 1.0201 and so on, and the distances as
        // 81.81 and up. The unused borders therefore keep rising and lie beyond the far end.
        for (int i = c.used + 1; i < 5; ++i)
        {
            EXPECT_FLOAT_EQ(fractions[i - 1] * 1.01f, fractions[i]);
            EXPECT_FLOAT_EQ(distances[i - 1] * 1.01f, distances[i]);
        }
    }
}

namespace
{
// Lets a test change the global graphics caps and the quality options freely. The test framework
// builds a new fixture for every test, so the quality settings start from their defaults each
// time, while the caps outlive the fixture and have to be restored by hand.
class CameraShadowKeywords : public testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureEngineClassesInitialized(); }
    void SetUp() override { m_SavedCaps = GetGraphicsCaps(); }
    void TearDown() override { GetGraphicsCaps() = m_SavedCaps; }
    static bool On(const ShaderKeywordSet& set, const char* name)
    {
        return set.IsEnabled(ShaderKeywordRegistry::GetOrCreate(name));
    }
    // Gives the enabled shadow keywords in the order of the table, not in the order they were
    // switched on, so expected lists must follow the table's order too.
    static std::vector<const char*> Enabled(const ShaderKeywordSet& set)
    {
        static const char* const names[] = {"SHADOWS_OFF",    "SHADOWS_DEPTH",         "SHADOWS_SCREEN",
                                            "SHADOWS_CUBE",   "SHADOWS_SOFT",          "SHADOWS_SPLIT_SPHERES",
                                            "SHADOWS_NATIVE", "SHADOWS_SINGLE_CASCADE"};
        std::vector<const char*> on;
        for (const char* name : names)
            if (On(set, name))
                on.push_back(name);
        return on;
    }
    CameraTestQuality quality;
    // Declared after the quality object it points to: members are destroyed in reverse order, so
    // the registration ends before the object does.
    ScopedModuleInterface<IQualityOptions> m_Quality{&quality};
    GraphicsCaps m_SavedCaps;
};
}  // namespace

TEST_F(CameraShadowKeywords, ExactlyOneKindPerShadowedLight)
{
    ShaderKeywordSet set;
    set.Reset();
    // Two leftovers from an earlier light. Choosing no shadows must switch both off as well as
    // switching SHADOWS_OFF on.
    set.Enable(ShaderKeywordRegistry::GetOrCreate("SHADOWS_CUBE"));
    set.Enable(ShaderKeywordRegistry::GetOrCreate("SHADOWS_SINGLE_CASCADE"));
    SetNoShadowKeywords(set);
    EXPECT_EQ(std::vector<const char*>{"SHADOWS_OFF"}, Enabled(set));

    GraphicsCaps& caps = GetGraphicsCaps();
    // Shadow samplers, the shadow map format and no collector pass together let SHADOWS_NATIVE
    // appear in the cases below.
    caps.hasShadowSamplers2 = true;
    caps.supportsRenderTextureFormat[kRTFormatShadowMap] = true;
    caps.hasShadowCollectorPass = false;
    struct Case
    {
        const char* name;
        // Quality setting: 1 is the stable projection, which adds SHADOWS_SPLIT_SPHERES for the
        // directional light but changes nothing for the point light.
        int projection;
        int type;
        // The light's own wish: 1 for hard shadows, 2 for soft ones.
        int shadowType;
        bool screen;
        // Whether soft shadows are permitted. SHADOWS_SOFT needs both this and a light that asks
        // for them, as the first three spot cases show.
        bool soft;
        std::vector<const char*> expected;
    };
    const Case cases[] = {
        {"spot, hard", 0, kLightSpot, 1, false, true, {"SHADOWS_DEPTH", "SHADOWS_NATIVE"}},
        {"spot, soft", 0, kLightSpot, 2, false, true, {"SHADOWS_DEPTH", "SHADOWS_SOFT", "SHADOWS_NATIVE"}},
        {"spot, soft not allowed", 0, kLightSpot, 2, false, false, {"SHADOWS_DEPTH", "SHADOWS_NATIVE"}},
        {"point", 1, kLightPoint, 1, false, false, {"SHADOWS_CUBE"}},
        {"directional, stable",
         1,
         kLightDirectional,
         1,
         false,
         false,
         {"SHADOWS_DEPTH", "SHADOWS_SPLIT_SPHERES", "SHADOWS_NATIVE"}},
        {"directional, screen",
         0,
         kLightDirectional,
         2,
         true,
         true,
         {"SHADOWS_SCREEN", "SHADOWS_SOFT", "SHADOWS_NATIVE"}},
    };
    for (const Case& c : cases)
    {
        quality.quality.projection = c.projection;
        ShaderKeywordSet keywords;
        keywords.Reset();
        // Starting from SHADOWS_OFF proves that choosing a shadow kind also switches that keyword
        // off again.
        SetNoShadowKeywords(keywords);
        SetShadowKeywords(keywords, c.type, c.shadowType, c.screen, c.soft);
        EXPECT_EQ(c.expected, Enabled(keywords)) << c.name;
    }
    // With a collector pass the screen-space texture holds the result: no native sampling there.
    caps.hasShadowCollectorPass = true;
    ShaderKeywordSet keywords;
    keywords.Reset();
    SetShadowKeywords(keywords, kLightDirectional, 1, true, false);
    // No SHADOWS_SPLIT_SPHERES either, since the projection is still 0 from the last case above.
    EXPECT_EQ(std::vector<const char*>{"SHADOWS_SCREEN"}, Enabled(keywords));
}

TEST_F(CameraShadowKeywords, SupportAndSoftShadowQueries)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.hasRenderTextures = true;
    caps.hasShadowSamplers = true;
    caps.noSoftShadows = false;
    quality.quality.shadows = 2;
    quality.quality.distance = 0.0f;
    EXPECT_TRUE(AreShadowsSupported(0));
    // An argument of 1 also asks for a shadow distance above zero. With 0 the distance does not
    // matter, so the same settings passed just before.
    EXPECT_FALSE(AreShadowsSupported(1)) << "no shadow distance";
    EXPECT_FALSE(IsSoftShadowAllowed());
    quality.quality.distance = 40.0f;
    EXPECT_TRUE(AreShadowsSupported(1));
    EXPECT_TRUE(IsSoftShadowAllowed());
    // The shadow levels are 0 for none, 1 for hard and 2 for hard and soft.
    quality.quality.shadows = 1;
    EXPECT_FALSE(IsSoftShadowAllowed()) << "hard shadows only";
    caps.noSoftShadows = true;
    // Back to a level that permits soft shadows, so that the caps flag alone is what refuses them.
    quality.quality.shadows = 2;
    EXPECT_FALSE(IsSoftShadowAllowed());
    quality.quality.shadows = 0;
    EXPECT_FALSE(AreShadowsSupported(0));
    // Shadows are switched on again first, which leaves the lack of render textures as the one
    // reason for the refusal.
    quality.quality.shadows = 2;
    caps.hasRenderTextures = false;
    EXPECT_FALSE(AreShadowsSupported(0));
}

TEST_F(CameraShadowKeywords, ShadowFadeData)
{
    Vantu::GameObject* object = CreateGameObject("Eye", "Transform", "Camera", nullptr);
    Camera& camera = *static_cast<Camera*>(object->GetComponentExactClassID(ClassID(Camera)));
    camera.SetFar(200.0f);
    Vector4f data;
    CalculateLightShadowData(camera, data, 0.75f, 50.0f, 0.0f);
    // The x value is one minus the strength: 1 - 0.75 = 0.25, and 0 for full strength below.
    EXPECT_FLOAT_EQ(0.25f, data.x);
    EXPECT_EQ(std::numeric_limits<float>::infinity(), data.y);
    // A zero slope and an offset of 1 give the same value at every distance, and no division by
    // the zero argument reaches z or w.
    EXPECT_EQ(0.0f, data.z);
    EXPECT_EQ(1.0f, data.w);
    CalculateLightShadowData(camera, data, 1.0f, 50.0f, 40.0f);
    EXPECT_FLOAT_EQ(0.0f, data.x);
    EXPECT_FLOAT_EQ(4.0f, data.y);
    // Slope and offset of a linear fade: z times a distance plus w is 0 at 30 and reaches 1 at 40.
    EXPECT_FLOAT_EQ(0.1f, data.z);
    EXPECT_FLOAT_EQ(-3.0f, data.w) << "-(40 - 10) / 10";

    quality.quality.distance = 50.0f;
    Vector3f centre;
    // A value the call does not return, so the check for 0 fails if the flag is left unwritten.
    int stable = -1;
    float distance = 0.0f, radius = 0.0f;
    GetShadowFadeSphere(camera, centre, stable, distance, radius);
    EXPECT_EQ(0, stable);
    EXPECT_EQ(50.0f, distance);
    EXPECT_EQ(50.0f, radius);
    quality.quality.projection = 1;
    GetShadowFadeSphere(camera, centre, stable, distance, radius);
    EXPECT_EQ(1, stable);
    // With the stable projection a smaller sphere is used, with its centre moved forward, instead
    // of one with the full shadow distance as its radius.
    EXPECT_LT(radius, 50.0f);
    EXPECT_GT(centre.z, 0.0f) << "moved ahead along the view";
    DestroyObjectHighLevel(object);
}

// The key: two-sided first, then state hash (bit 31 dropped), static-batch
// value, and the depth band from near to far.
TEST(CameraShadowCasterKeys, KeyLayoutAndOrder)
{
    // The depth is the fourth argument divided by the fifth, limited to 0 to 1 and scaled to 14
    // bits, so the bands run from 0 to 0x3fff.
    EXPECT_EQ(0u, CalculateShadowCasterSortKey(false, 0, 0, -0.5f, 1.0f)) << "behind the near plane: band 0";
    EXPECT_EQ(0x3fffu, CalculateShadowCasterSortKey(false, 0, 0, 2.0f, 1.0f)) << "beyond the far plane";
    // Half of 16383 is 8191.5, cut to 8191 and not rounded up.
    EXPECT_EQ(uint64_t(int(0.5f * 16383.0f)), CalculateShadowCasterSortKey(false, 0, 0, 1.0f, 2.0f));
    EXPECT_EQ(0x3fffu, CalculateShadowCasterSortKey(false, 0, 0, 1.0f, 1.0f)) << "exactly 1: the last band";
    EXPECT_EQ(0u, CalculateShadowCasterSortKey(false, 0, 0, 0.0f, 0.0f)) << "w of 0";
    EXPECT_EQ(uint64_t(1) << 63, CalculateShadowCasterSortKey(true, 0, 0, 0.0f, 1.0f));
    EXPECT_EQ(uint64_t(0x7fffffffu) << 32, CalculateShadowCasterSortKey(false, 0xffffffffu, 0, 0.0f, 1.0f));
    // Just the low 16 bits of the static-batch value are kept: 0x1beef becomes 0xbeef, so the
    // extra bit cannot spill into the state hash above it.
    EXPECT_EQ(uint64_t(0xbeefu) << 16, CalculateShadowCasterSortKey(false, 0, 0x1beefu, 0.0f, 1.0f));

    // A fixed seed repeats the same number sequence on every run.
    std::mt19937 random(3);
    std::vector<ShadowCasterSortEntry> entries;
    for (uint32_t i = 0; i < 500; ++i)
    {
        // Few states and batch values make many entries share their upper bits, so the depth order
        // within a group is really tested. Depths reach 999 / 900 = 1.11, so some lie past the far
        // plane and fall into the last band.
        const uint64_t key = CalculateShadowCasterSortKey(random() % 2 == 0, random() % 4, random() % 3,
                                                          float(random() % 1000) / 900.0f, 1.0f);
        entries.push_back(ShadowCasterSortEntry{key, i, i});
    }
    SortShadowCasterEntries(entries.data(), entries.size());
    for (size_t i = 1; i < entries.size(); ++i)
    {
        const ShadowCasterSortEntry& a = entries[i - 1];
        const ShadowCasterSortEntry& b = entries[i];
        ASSERT_LE(a.key, b.key);
        // One-sided casters come first; within one state, near before far.
        if ((a.key >> 16) == (b.key >> 16))
        {
            ASSERT_LE(a.key & 0x3fff, b.key & 0x3fff);
        }
    }
    // Bit 63 is the two-sided flag, so with both kinds among the 500 entries the first is
    // one-sided and the last two-sided.
    EXPECT_EQ(0u, entries.front().key >> 63);
    EXPECT_EQ(1u, entries.back().key >> 63);
}

// The collector keeps its built-in resource name; subshader 1 is the soft
// one, found by its filter tag.
TEST(CameraScreenSpaceShadows, CollectorShaderHasTheHardAndTheSoftSubshader)
{
    using namespace Shadrel;
    InitializeShaderSystem();
    // The text has to parse to the same two subshaders for both renderer values.
    for (int renderer : {8, 11})
    {
        SCOPED_TRACE(renderer);
        const char* text = GetBuiltinShaderText("Internal-PrePassCollectShadows.shader");
        ASSERT_NE(nullptr, text);
        EXPECT_NE(nullptr, std::strstr(text, "Shader \"Hidden/ScreenSpaceShadows\""));
        ShaderErrors errors;
        // Starts as a value other than acceptance, so the parser has to report success itself.
        int result = -1;
        ParserShader* tree = ParseShaderText(text, std::strlen(text), renderer, errors, &result);
        ASSERT_EQ(kParseAccepted, result);
        EXPECT_TRUE(errors.GetErrors().empty());
        // Stops the test here on a wrong count, because the lines below index both subshaders.
        ASSERT_EQ(2u, tree->subShaders.size());
        // The hard subshader carries no tags, so a search for the filter tag can match just the
        // soft one.
        EXPECT_TRUE(tree->subShaders[0]->tags.empty());
        const ParserTagMap& tags = tree->subShaders[1]->tags;
        const auto found = tags.find(ShaderTag::GetOrCreate("ShadowFilter"));
        ASSERT_NE(tags.end(), found);
        EXPECT_EQ(ShaderTag::GetOrCreate("Soft5x5"), found->second);
        // The parsed tree belongs to the caller and is freed before the next renderer value makes
        // another.
        DeleteParserShader(tree);
    }
    CleanupShaderSystem();
}
