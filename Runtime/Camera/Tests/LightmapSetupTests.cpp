/*
 * Checks which keywords, texture slots and decode vectors a renderer's lightmap indices and the
 * scene's lightmap settings produce. TwoLightmaps builds the settings, SetupLightmaps or
 * SetLightmapDecodeValues writes into a fresh BuiltinShaderValues, and the helpers turn a
 * builtin's name into the index at which the result is read. The lightmap mode and the two indices
 * vary per row, so one table covers valid, absent and out-of-range entries.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Testing/ScopedModuleInterface.h"

namespace
{
class FixedColorSpace final : public IActiveColorSpaceProvider
{
public:
    explicit FixedColorSpace(int space) : m_Space(space) {}
    int ProvideColorSpace() override { return m_Space; }

private:
    int m_Space;
};

int BuiltinTexture(const char* name)
{
    int index = -1;
    // This is EXPECT because GoogleTest's ASSERT macros only work in functions that return void.
    EXPECT_TRUE(FindBuiltinTexture(name, &index)) << name;
    return index;
}

int BuiltinVector(const char* name)
{
    int index = -1;
    EXPECT_TRUE(FindBuiltinVector(name, &index)) << name;
    return index;
}

std::string Keywords(const ShaderKeywordSet& set)
{
    std::string text;
    ShaderKeywordSetToString(set, text);
    return text;
}

LightmapSetupData TwoLightmaps(int mode, int runtimeState = 0)
{
    LightmapSetupData settings;
    // The ids tell their source: the tens digit names the entry and the units digit the slot, so
    // 22 is the second texture of baked entry 1. Only one realtime entry exists, which makes 0 its
    // only valid index.
    settings.lightmaps = {{{11, 12, 0}}, {{21, 22, 0}}};
    settings.realtimeLightmaps = {{{31, 32, 33}}};
    settings.defaultEntry = {{91, 92, 93}};
    settings.lightmapsMode = mode;
    settings.runtimeState = runtimeState;
    return settings;
}

TEST(CameraLightmapSetup, KeywordsFollowTheIndicesTheModeAndTheRuntimeState)
{
    // Both 0xFFFF and 0xFFFE mean no baked lightmap. Mode 1 selects COMBINED and mode 2 SEPARATE,
    // but only with a baked lightmap; the unknown mode 7 keeps LIGHTMAP_ON and leaves the
    // directional part off.
    struct Case
    {
        int mode, runtimeState;
        uint16_t baked, dynamic;
        const char* expected;
    } cases[] = {
        {1, 0, 0xFFFF, 0xFFFF, "DIRLIGHTMAP_OFF DYNAMICLIGHTMAP_OFF LIGHTMAP_OFF"},
        {2, 0, 0xFFFE, 0xFFFF, "DIRLIGHTMAP_OFF DYNAMICLIGHTMAP_OFF LIGHTMAP_OFF"},
        {1, 0, 0, 0xFFFF, "DIRLIGHTMAP_COMBINED DYNAMICLIGHTMAP_OFF LIGHTMAP_ON"},
        {2, 0, 1, 0, "DIRLIGHTMAP_SEPARATE DYNAMICLIGHTMAP_ON LIGHTMAP_ON"},
        {0, 0, 0xFFFF, 0, "DIRLIGHTMAP_OFF DYNAMICLIGHTMAP_ON LIGHTMAP_OFF"},
        {7, 0, 0, 0xFFFF, "DIRLIGHTMAP_OFF DYNAMICLIGHTMAP_OFF LIGHTMAP_ON"},
        // The mode query of that state answers 0.
        {1, 2, 0, 0xFFFF, "DIRLIGHTMAP_OFF DYNAMICLIGHTMAP_OFF LIGHTMAP_ON"},
        {2, 2, 0, 0, "DIRLIGHTMAP_OFF DYNAMICLIGHTMAP_ON LIGHTMAP_ON"},
    };
    for (const Case& c : cases)
    {
        // Keywords left from the previous object are cleared.
        ShaderKeywordSet keywords;
        // SPOT has nothing to do with lightmaps and has to survive the call, which shows that only
        // the lightmap keywords are replaced.
        ShaderKeywordSetFromString("DIRLIGHTMAP_COMBINED DIRLIGHTMAP_SEPARATE LIGHTMAP_ON DYNAMICLIGHTMAP_ON SPOT",
                                   keywords);
        auto builtins = std::make_unique<BuiltinShaderValues>();
        SetupLightmaps(TwoLightmaps(c.mode, c.runtimeState), c.baked, c.dynamic, keywords, *builtins);
        EXPECT_EQ(Keywords(keywords), std::string(c.expected) + " SPOT") << c.mode << " " << c.baked;
    }
}

TEST(CameraLightmapSetup, TexturesComeFromTheIndexedEntryOrTheDefault)
{
    // Indices past the lists, such as 5 and 3, take the default entry's 91 and 92. The baked pair
    // is bound in each mode, the dynamic directionality only in modes 1 and 2, and the dynamic
    // normal only in mode 2, so mode 0 gives 31, 0, 0.
    struct Case
    {
        int mode;
        uint16_t baked, dynamic;
        TextureID lightmap, indirect, dynamicColour, directionality, normal;
    } cases[] = {
        {2, 1, 0, 21, 22, 31, 32, 33},
        {1, 5, 3, 91, 92, 91, 92, 0},
        {0, 0, 0, 11, 12, 31, 0, 0},
    };
    for (const Case& c : cases)
    {
        ShaderKeywordSet keywords;
        auto builtins = std::make_unique<BuiltinShaderValues>();
        SetupLightmaps(TwoLightmaps(c.mode), c.baked, c.dynamic, keywords, *builtins);
        EXPECT_EQ(builtins->textures[BuiltinTexture("vantu_Lightmap")].textureID, c.lightmap);
        EXPECT_EQ(builtins->textures[BuiltinTexture("vantu_LightmapInd")].textureID, c.indirect);
        EXPECT_EQ(builtins->textures[BuiltinTexture("vantu_DynamicLightmap")].textureID, c.dynamicColour);
        EXPECT_EQ(builtins->textures[BuiltinTexture("vantu_DynamicDirectionality")].textureID, c.directionality);
        EXPECT_EQ(builtins->textures[BuiltinTexture("vantu_DynamicNormal")].textureID, c.normal);
    }
}

TEST(CameraLightmapSetup, DecodeValuesFollowTheColourSpaces)
{
    // The second component is an exponent that depends on the active space: realtime uses 1 / 2.2
    // = 0.4545 in gamma and 1 in linear, while the baked one is 1 in gamma and 2.2 in linear.
    struct Case
    {
        int space;
        bool lightmaps;
        Vector4f baked, realtime;
    } cases[] = {
        {0, true, Vector4f(1.0f, 1.0f, 0.0f, 0.0f), Vector4f(5.0f, 0.45454547f, 0.0f, 0.0f)},
        {1, true, Vector4f(1.0f, 2.2f, 0.0f, 0.0f), Vector4f(5.0f, 1.0f, 0.0f, 0.0f)},
        {1, false, Vector4f(1.0f, 1.0f, 0.0f, 0.0f), Vector4f(5.0f, 1.0f, 0.0f, 0.0f)},
    };
    for (const Case& c : cases)
    {
        FixedColorSpace space(c.space);
        ScopedModuleInterface<IActiveColorSpaceProvider> scope(&space);
        LightmapSetupData settings = TwoLightmaps(1);
        // With no lightmaps the usage and colour space set below must be ignored, so the baked
        // exponent is back at 1.
        if (!c.lightmaps)
            settings.lightmaps.clear();
        // An encoded HDR lightmap stored in linear space.
        settings.firstLightmapUsageMode = 2;
        settings.firstLightmapColorSpace = 1;
        auto builtins = std::make_unique<BuiltinShaderValues>();
        SetLightmapDecodeValues(settings, *builtins);
        const Vector4f& baked = builtins->vectors[BuiltinVector("vantu_Lightmap_HDR")];
        const Vector4f& realtime = builtins->vectors[BuiltinVector("vantu_DynamicLightmap_HDR")];
        EXPECT_FLOAT_EQ(baked.x, c.baked.x) << c.space << c.lightmaps;
        EXPECT_FLOAT_EQ(baked.y, c.baked.y) << c.space << c.lightmaps;
        EXPECT_FLOAT_EQ(realtime.x, c.realtime.x);
        EXPECT_FLOAT_EQ(realtime.y, c.realtime.y);
    }
}
}  // namespace
