/*
 * Pins down how GLTextureSettings clamps its own fields, how the anisotropy level in effect is
 * worked out from them, and what Apply passes to a graphics device. The anisotropy limits are
 * global state shared by the tests, so the fixture sets them back to 1 and 16 after each one. A
 * small recording device keeps the last parameters it was handed.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Graphics/GLTextureSettings.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
class GraphicsTextureSamplerSettings : public ::testing::Test
{
protected:
    // Runs after a failed assertion too, so changed limits cannot reach the next test.
    void TearDown() override { SetAnisoLimits(1, 16); }
};

TEST_F(GraphicsTextureSamplerSettings, DefaultsAndConsistencyClamp)
{
    GLTextureSettings s;
    EXPECT_EQ(1, s.m_FilterMode);
    EXPECT_EQ(1, s.m_Aniso);
    EXPECT_EQ(0.0f, s.m_MipBias);
    EXPECT_EQ(0, s.m_WrapMode);
    static_assert(sizeof(GLTextureSettings) == 16, "four 32-bit fields");

    struct Row
    {
        int filter, wrap, expectedFilter, expectedWrap;
    };
    const Row rows[] = {{-1, -3, 0, 0}, {7, 5, 2, 1}, {2, 1, 2, 1}, {0, 0, 0, 0}};
    for (const Row& row : rows)
    {
        s.m_FilterMode = row.filter;
        s.m_WrapMode = row.wrap;
        // 33 is above the upper limit, yet it must survive: the limits act only when the effective
        // level is computed.
        s.m_Aniso = 33;
        s.m_MipBias = -2.5f;
        s.CheckConsistency();
        EXPECT_EQ(row.expectedFilter, s.m_FilterMode);
        EXPECT_EQ(row.expectedWrap, s.m_WrapMode);
        EXPECT_EQ(33, s.m_Aniso);
        EXPECT_EQ(-2.5f, s.m_MipBias);
    }
}

TEST_F(GraphicsTextureSamplerSettings, EffectiveAnisotropyFollowsTheLimits)
{
    struct Row
    {
        int filter, aniso, minimum, maximum, expected;
    };
    // Filter 0 gives 1 whatever the level; other filters clamp the level to the limits, so 20
    // becomes 16 and 2 with a minimum of 4 becomes 4.
    const Row rows[] = {
        {0, 8, 1, 16, 1}, {1, 0, 1, 16, 1}, {1, 20, 1, 16, 16}, {1, 2, 4, 16, 4},
        {2, 9, 1, 16, 9}, {1, 9, 1, 1, 1},  {1, 16, 1, 16, 16}, {1, 4, 4, 16, 4},
    };
    for (const Row& row : rows)
    {
        SetAnisoLimits(row.minimum, row.maximum);
        GLTextureSettings s;
        s.m_FilterMode = row.filter;
        s.m_Aniso = row.aniso;
        EXPECT_EQ(row.expected, s.GetEffectiveAniso()) << row.filter << " " << row.aniso;
    }
}

class ParamsRecordingDevice : public RecordingGfxDevice
{
public:
    void SetTextureParams(TextureID texture, int dimension, int filterMode, int wrapMode, int anisoLevel,
                          bool hasMipMaps, int colorSpace) override
    {
        int values[7] = {(int)texture, dimension, filterMode, wrapMode, anisoLevel, hasMipMaps, colorSpace};
        std::memcpy(recorded, values, sizeof(values));
        ++calls;
    }
    int recorded[7] = {};
    int calls = 0;
};

TEST_F(GraphicsTextureSamplerSettings, ApplyHandsTheDeviceTheEffectiveLevel)
{
    ParamsRecordingDevice device;
    GLTextureSettings s;
    s.m_FilterMode = 2;
    s.m_WrapMode = 1;
    s.m_Aniso = 20;
    SetAnisoLimits(1, 8);
    s.Apply(device, 42, 2, true, 1);
    // The requested level 20 arrives as 8, the maximum just set, and true as 1.
    const int expected[7] = {42, 2, 2, 1, 8, 1, 1};
    EXPECT_EQ(1, device.calls);
    EXPECT_EQ(0, std::memcmp(expected, device.recorded, sizeof(expected)));
}

TEST_F(GraphicsTextureSamplerSettings, LimitsAreStoredEvenWhenTheChecksComplain)
{
    {
        ConsoleCapture console;
        SetAnisoLimits(0, 17);
        std::string text = console.Text();
        EXPECT_NE(std::string::npos, text.find("gUserMinAniso < 1"));
        EXPECT_NE(std::string::npos, text.find("gUserMaxAniso > 16"));
    }
    // Neither limit was set to this value, so both must have been written.
    int minimum = -1, maximum = -1;
    GetAnisoLimits(minimum, maximum);
    EXPECT_EQ(0, minimum);
    EXPECT_EQ(17, maximum);
    ConsoleCapture console;
    SetAnisoLimits(1, 16);
    EXPECT_EQ("", console.Text());
}
}  // namespace
