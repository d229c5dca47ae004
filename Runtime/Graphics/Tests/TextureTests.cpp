/*
 * Checks the texture base class, the 2D upload helper and the size helpers, mostly through a
 * device that records calls, so the expectations are about what reached the device. The fixture
 * installs that device before a test body runs, which lets textures built there obtain an id, and
 * resets the global device, caps and anisotropic state afterwards. Tests that loop over a table
 * clear the record for each row, so a count refers to that row alone.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TexEnv.h"
#include "Runtime/Graphics/Tests/TextureTestDevice.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Image/TextureFormat.h"

namespace
{
// A texture kind with no pixels of its own: the base's behaviour alone.
class PlainTexture : public Texture
{
public:
    PlainTexture() : Texture(kMemBaseObject, kCreateObjectDefault) {}
};

class GraphicsTextureBase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedCaps = GetGraphicsCaps();
        SetGfxDevice(&m_Device);
    }
    void TearDown() override
    {
        SetGfxDevice(nullptr);
        GetGraphicsCaps() = m_SavedCaps;
        Texture::SetAnisoMode(1);
        // SetAnisoMode returns early when the mode is already 1, so the limits are also set
        // directly.
        SetAnisoLimits(1, 16);
    }
    TextureRecordingDevice m_Device;
    GraphicsCaps m_SavedCaps;
};

TEST_F(GraphicsTextureBase, SettersApplyOnlyChangedValues)
{
    PlainTexture texture;
    EXPECT_NE(0u, texture.GetTextureID());
    // These five values equal the ones a new texture starts with, so each setter returns before it
    // reaches the device.
    texture.SetFilterMode(1);
    texture.SetWrapMode(0);
    texture.SetMipMapBias(0.0f);
    texture.SetUsageMode(0);
    texture.SetStoredColorSpace(0);
    EXPECT_TRUE(m_Device.params.empty());
    texture.SetFilterMode(0);
    texture.SetWrapMode(1);
    texture.SetStoredColorSpace(1);
    // Filter, wrap and colour space each changed once, and each change makes one SetTextureParams
    // call.
    EXPECT_EQ(3u, m_Device.params.size());
    texture.SetStoredColorSpaceNoApply(0);
    EXPECT_EQ(3u, m_Device.params.size());
}

TEST_F(GraphicsTextureBase, UserSlotsKeepIndicesAndReceiveMipBias)
{
    PlainTexture texture;
    Shadrel::TexEnv slots[3];
    for (Shadrel::TexEnv& slot : slots)
        texture.AddTexEnvUser(&slot);
    EXPECT_EQ(&texture, slots[2].texture);
    EXPECT_EQ(2, slots[2].textureUserIndex);

    // Removal moves the last slot into the gap: slots[2] goes from index 2 to 0, while slots[1]
    // stays at 1.
    texture.RemoveTexEnvUser(&slots[0], slots[0].textureUserIndex);
    EXPECT_EQ(nullptr, slots[0].texture);
    EXPECT_EQ(-1, slots[0].textureUserIndex);
    ASSERT_EQ(2u, texture.GetTexEnvUserCount());
    EXPECT_EQ(&slots[2], texture.GetTexEnvUser(0));
    EXPECT_EQ(0, slots[2].textureUserIndex);

    // The bias reaches the slots through ApplySettings; slots[0] has been removed and keeps its
    // old 0.
    texture.SetMipMapBias(-1.5f);
    EXPECT_EQ(-1.5f, slots[1].mipBias);
    EXPECT_EQ(-1.5f, slots[2].mipBias);
    EXPECT_EQ(0.0f, slots[0].mipBias);

    texture.SetUVScale(0.5f, 0.25f);
    // SetUVScale only stores the two numbers, so the slots see them after this call.
    texture.NotifyUVScaleChanged();
    EXPECT_EQ(0.25f, slots[1].uvScale[1]);

    texture.DetachAllTexEnvUsers();
    EXPECT_EQ(0u, texture.GetTexEnvUserCount());
    EXPECT_EQ(nullptr, slots[1].texture);
    EXPECT_EQ(-1, slots[2].textureUserIndex);
}

// The built-in textures are made once and outlive the device whose slots
// show them.
TEST_F(GraphicsTextureBase, ADestroyedDeviceLeavesTheUserListsOfItsBuiltinSlots)
{
    Shadrel::TexEnv other;
    PlainTexture texture;
    texture.AddTexEnvUser(&other);
    {
        TextureRecordingDevice gone;
        // Two slots inside the short-lived device join the list after the outer one, giving
        // indices 1 and 2.
        gone.GetBuiltinParamValues().textures[0].SetTextureWithBuiltins(&texture, nullptr, -1, nullptr, -1);
        gone.GetBuiltinParamValues().textures[1].SetTextureWithBuiltins(&texture, nullptr, -1, nullptr, -1);
        ASSERT_EQ(3u, texture.GetTexEnvUserCount());
    }
    ASSERT_EQ(1u, texture.GetTexEnvUserCount());
    EXPECT_EQ(&other, texture.GetTexEnvUser(0));
    EXPECT_EQ(0, other.textureUserIndex);
    // Setting the bias walks the whole list, so an entry left behind by the destroyed device would
    // be written through here.
    texture.SetMipMapBias(-2.0f);
    EXPECT_EQ(-2.0f, other.mipBias);
}

TEST_F(GraphicsTextureBase, AnisoModeSetsTheEngineRange)
{
    struct Row
    {
        int mode, filter, aniso, expected;
    };
    // Mode 2 lifts a level of 1 to 9, but filter 0 or level 0 still yields 1. Mode 0 turns 8 into
    // 1. Mode 1 keeps 4 and cuts 20 to 16.
    const Row rows[] = {
        {2, 1, 1, 9}, {2, 0, 4, 1}, {2, 1, 0, 1}, {0, 2, 8, 1}, {1, 1, 4, 4}, {1, 1, 20, 16},
    };
    for (const Row& row : rows)
    {
        Texture::SetAnisoMode(row.mode);
        PlainTexture texture;
        // Writing through GetSettings bypasses the setters, so the explicit ApplySettings below is
        // the one call counted.
        texture.GetSettings().m_FilterMode = row.filter;
        texture.GetSettings().m_Aniso = row.aniso;
        m_Device.params.clear();
        texture.ApplySettings();
        ASSERT_EQ(1u, m_Device.params.size());
        EXPECT_EQ(row.expected, m_Device.params[0].second) << row.mode << " " << row.aniso;
    }
    // An unchanged mode touches no texture.
    PlainTexture live;
    m_Device.params.clear();
    Texture::SetAnisoMode(1);
    EXPECT_TRUE(m_Device.params.empty());
}

TEST_F(GraphicsTextureBase, UploadSkipsLevelsForTheMasterLimitAndTheDeviceSize)
{
    struct Row
    {
        int size, mips, limit, maxSize, expectedSize, expectedMips;
    };
    // In the last three rows, 1024 drops one level to fit 512 and keeps 10 of 11; 256 drops two to
    // fit 64 and keeps 7 of 9; limit 10 is first capped to 6, then lowered to 3 because 64 >> 3 is
    // 8.
    const Row rows[] = {
        {64, 7, 3, 4096, 8, 4},  // 64 -> 8
        {32, 6, 3, 4096, 8, 4},  // two levels only: 8 remains
        {4, 3, 3, 4096, 4, 3},   // already below 8: uploaded whole
        {1024, 11, 0, 512, 512, 10}, {256, 9, 0, 64, 64, 7}, {64, 7, 10, 4096, 8, 4},
    };
    for (const Row& row : rows)
    {
        GetGraphicsCaps().maxTextureSize = row.maxSize;
        std::vector<uint8_t> pixels(CalculateMipChainSize(row.size, row.size, kTexFormatAlpha8), 0);
        m_Device.uploads.clear();
        UploadTexture2DData(7, pixels.data(), int(pixels.size()), row.size, row.size, row.mips, kTexFormatAlpha8, 0, 0,
                            0, row.limit);
        ASSERT_EQ(1u, m_Device.uploads.size());
        const TextureRecordingDevice::Upload& upload = m_Device.uploads[0];
        EXPECT_EQ(row.expectedSize, upload.width) << row.size;
        EXPECT_EQ(row.expectedMips, upload.mipCount) << row.size;
        // For the first row the skipped levels 64, 32 and 16 take 4096 + 1024 + 256 = 5376 bytes,
        // and the reported size must shrink by the same amount.
        const ptrdiff_t skippedBytes = upload.data - pixels.data();
        EXPECT_EQ(int(pixels.size() - skippedBytes), upload.dataSize);
    }
}

TEST_F(GraphicsTextureBase, TooLargeWithoutMipsBecomesTheFallbackPixel)
{
    GetGraphicsCaps().maxTextureSize = 512;
    std::vector<uint8_t> pixels(1024u * 1024u, 0);
    // With a mip count of 1 there is no smaller level to move to, so a side of 1024 can't be
    // brought under 512.
    UploadTexture2DData(7, pixels.data(), int(pixels.size()), 1024, 1024, 1, kTexFormatAlpha8, 0, 0, 0, 0);
    ASSERT_EQ(1u, m_Device.uploads.size());
    EXPECT_EQ(1, m_Device.uploads[0].width);
    EXPECT_EQ(kTexFormatARGB32, m_Device.uploads[0].format);
    EXPECT_EQ((std::vector<uint8_t>{0xff, 0x80, 0x80, 0xff}), m_Device.firstBytes);
}

TEST(GraphicsTextureHelpers, SourceMipLevelAndPadding)
{
    struct Row
    {
        int sw, sh, dw, dh, expected;
    };
    // For 64x256 to 64x32 the width asks for level 0 and the height for 8 - 5 = 3, and the larger
    // wins. 60 and 64 both round up to 2^6, which gives level 0.
    const Row rows[] = {{256, 256, 64, 64, 2}, {256, 64, 64, 64, 2}, {64, 256, 64, 32, 3},
                        {60, 60, 64, 64, 0},   {100, 50, 30, 30, 2}, {16, 16, 64, 64, 0}};
    for (const Row& row : rows)
        EXPECT_EQ(row.expected, ChooseSourceMipLevel(row.sw, row.sh, row.dw, row.dh)) << row.sw << "x" << row.sh;
    EXPECT_EQ(0, GetTextureAllocationPadding(kTexFormatDXT1));
    EXPECT_EQ(4, GetTextureAllocationPadding(kTexFormatRGBA32));
    EXPECT_EQ(16, GetTextureAllocationPadding(kTexFormatRGBAFloat));
}
}  // namespace
