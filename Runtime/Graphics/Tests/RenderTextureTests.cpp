/*
 * Runs render textures against a test device that records surfaces, setups, destroys and a byte
 * counter, so the tests can check what creation asked for without real graphics hardware. Each
 * test makes textures through the fixture, changes settings or device capabilities, and then calls
 * Create, because settings are frozen once a texture is created. Results are read from three
 * places: the texture's getters, the device's records, and the console text captured while a call
 * runs. The capabilities are shared global state, so they are reset before each test and again
 * wherever a test has changed them. The last test works on stored bytes instead, editing words at
 * fixed offsets and loading them back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Tests/RenderTargetTestDevice.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
// The search resumes one character after the last hit, so overlapping matches count too: "aa" is
// found twice in "aaa".
size_t CountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

class GraphicsRenderTexture : public ::testing::Test
{
protected:
    // The capabilities outlive a single test. Without this reset, a limit lowered by one test
    // would still hold in the next.
    void SetUp() override { SetRenderTextureCaps(GetGraphicsCaps()); }
    // Returns a texture that has its size but no surfaces yet, so a test can still change settings
    // before it calls Create. m_Made keeps track of the object, and the tests never destroy it
    // themselves.
    RenderTexture* Make(int width = 256, int height = 256)
    {
        RenderTexture* rt = m_Made.Make<RenderTexture>();
        rt->OnAfterLoad(0);
        rt->SetWidth(width);
        rt->SetHeight(height);
        return rt;
    }

    // Members are destroyed in reverse order: the textures go first, then the scope, then the
    // device. Keep this order, so that textures are torn down while the device they were made on
    // still exists.
    RenderTargetTestDevice m_Device;
    ScopedTextureDevice m_Scope{m_Device};
    MadeTextureObjects m_Made;
};

TEST_F(GraphicsRenderTexture, CreateRefusesWhatTheDeviceCannotMake)
{
    // One refusal: caps changes the device's abilities, settings changes the texture, and message
    // is the error expected from that combination. An empty lambda leaves that side at its
    // defaults.
    struct Row
    {
        const char* name;
        std::function<void(GraphicsCaps&)> caps;
        std::function<void(RenderTexture&)> settings;
        const char* message;
    };
    const Row rows[] = {
        {"zero width", [](GraphicsCaps&) {}, [](RenderTexture& rt) { rt.SetWidth(0); },
         "RenderTexture.Create failed: width & height must be larger than 0"},
        {"cube 256x128", [](GraphicsCaps&) {},
         [](RenderTexture& rt)
         {
             // 256 and 128 are both powers of two, so it is the unequal sides that trigger this
             // refusal.
             rt.SetHeight(128);
             rt.SetDimension(kTextureDimensionCube);
         },
         "RenderTexture.Create failed: cube maps must be power of two and width must match height"},
        {"npot too large", [](GraphicsCaps&) {},
         [](RenderTexture& rt)
         {
             // 3000 is above the 2048 limit and not a power of two. A power of two above the limit
             // is shrunk instead, as the next test shows with 4096.
             rt.SetWidth(3000);
             rt.SetHeight(3000);
         },
         "RenderTexture.Create failed: requested size is too large."},
        {"tiny device limit", [](GraphicsCaps& caps) { caps.maxRenderTextureSize = 3; }, [](RenderTexture&) {},
         "RenderTexture.Create failed: maxRenderTextureSize is too small"},
        {"format", [](GraphicsCaps& caps) { caps.supportsRenderTextureFormat[kRTFormatARGBHalf] = false; },
         [](RenderTexture& rt) { rt.SetColorFormat(kRTFormatARGBHalf); },
         "RenderTexture.Create failed: format unsupported."},
        {"npot", [](GraphicsCaps& caps) { caps.npotRenderTextureSupport = 0; },
         [](RenderTexture& rt) { rt.SetWidth(300); },
         "RenderTexture.Create failed: non-power-of-two sizes not supported."},
        {"no cube targets", [](GraphicsCaps& caps) { caps.hasRenderToCubemap = false; },
         [](RenderTexture& rt) { rt.SetDimension(kTextureDimensionCube); },
         "RenderTexture.Create failed: cubemap not supported."},
        {"depth cube", [](GraphicsCaps&) {},
         [](RenderTexture& rt)
         {
             // Cube targets are supported here, so it is the pairing with a depth format that is
             // refused, with the same message as a device that has no cube targets.
             rt.SetDimension(kTextureDimensionCube);
             rt.SetColorFormat(kRTFormatDepth);
         },
         "RenderTexture.Create failed: cubemap not supported."},
        {"volume", [](GraphicsCaps& caps) { caps.hasRenderTo3D = false; },
         [](RenderTexture& rt) { rt.SetDimension(kTextureDimension3D); },
         "RenderTexture.Create failed: volume texture not supported."},
    };
    for (const Row& row : rows)
    {
        // This has to come before row.caps, or the limits changed by earlier rows would add up and
        // a later row could fail for the wrong reason.
        SetRenderTextureCaps(GetGraphicsCaps());
        row.caps(GetGraphicsCaps());
        RenderTexture* rt = Make();
        row.settings(*rt);
        // Capturing starts after the settings are applied, so only what Create and the checks
        // print is counted.
        ConsoleCapture console;
        EXPECT_FALSE(rt->Create()) << row.name;
        EXPECT_FALSE(rt->IsCreated()) << row.name;
        // Expecting exactly one match also catches an error that is logged twice.
        EXPECT_EQ(1u, CountOf(console.Text(), row.message)) << row.name << ": " << console.Text();
    }
    // None of the rows got as far as asking the device for a surface, so the checks run before any
    // allocation.
    EXPECT_TRUE(m_Device.surfaces.empty());

    // Without render-texture support creation fails quietly.
    SetRenderTextureCaps(GetGraphicsCaps());
    // The reset above is needed because the last row left volume targets switched off.
    GetGraphicsCaps().hasRenderTextures = false;
    ConsoleCapture console;
    EXPECT_FALSE(Make()->Create());
    EXPECT_EQ("", console.Text());
}

TEST_F(GraphicsRenderTexture, PowerOfTwoRequestsShrinkSilentlyToTheDeviceLimit)
{
    // 4096 is a power of two above the limit, so Create reduces both sides to 2048 and succeeds
    // without a message.
    RenderTexture* rt = Make(4096, 4096);
    ConsoleCapture console;
    ASSERT_TRUE(rt->Create());
    EXPECT_EQ("", console.Text());
    // Create writes the reduced size back into the texture, so callers must read the size again
    // afterwards instead of relying on the one they requested.
    EXPECT_EQ(2048, rt->GetWidth());
    EXPECT_EQ(2048, rt->GetHeight());
    EXPECT_EQ(2048, m_Device.surfaces[0].width);
    // The texel size follows the size that was made.
    EXPECT_FLOAT_EQ(1.0f / 2048, rt->GetTexelSizeX());

    // The counterpart to the cube refusals above: a square power-of-two cube with a colour format
    // succeeds on the default capabilities.
    RenderTexture* cube = Make(256, 256);
    cube->SetDimension(kTextureDimensionCube);
    EXPECT_TRUE(cube->Create());
}

TEST_F(GraphicsRenderTexture, FailedSurfaceLeavesNothingBehind)
{
    RenderTexture* rt = Make();
    // Here the settings are valid and the device itself fails, so the error comes after surface
    // creation has begun. The single destroy and the zero byte count show that the failure path
    // cleans up.
    m_Device.failColor = true;
    ConsoleCapture console;
    EXPECT_FALSE(rt->Create());
    EXPECT_NE(std::string::npos, console.Text().find("RenderTexture.Create failed")) << console.Text();
    EXPECT_FALSE(rt->IsCreated());
    EXPECT_EQ(1, m_Device.destroyed);
    EXPECT_EQ(0, m_Device.GetFrameStats().renderTextureBytes);
}

TEST_F(GraphicsRenderTexture, DepthTargetsGetADepthBufferAndTheTextureOnTheDepthSurface)
{
    RenderTexture* rt = Make();
    // A depth colour format with no depth buffer contradicts itself. Create resolves it by
    // switching to 16 bits, with a message, rather than failing.
    rt->SetColorFormat(kRTFormatDepth);
    rt->SetDepthFormat(kDepthFormatNone);
    ConsoleCapture console;
    ASSERT_TRUE(rt->Create());
    EXPECT_NE(std::string::npos,
              console.Text().find("RenderTexture.Create: Depth|ShadowMap RenderTexture requested without a depth "
                                  "buffer. Changing to a 16 bit depth buffer."))
        << console.Text();
    EXPECT_EQ(kDepthFormat16, rt->GetDepthFormat());
    // This must stay an ASSERT, because the references below index into the list and would be
    // invalid if it were shorter.
    ASSERT_EQ(2u, m_Device.surfaces.size());
    const RenderTargetTestDevice::Surface& color = m_Device.surfaces[0];
    const RenderTargetTestDevice::Surface& depth = m_Device.surfaces[1];
    EXPECT_EQ(0u, color.texture);
    EXPECT_EQ(64u, color.flags & 64u);
    // For a depth target the texture id belongs to the depth surface, so sampling the texture
    // reads depth. The colour surface exists but has no texture.
    EXPECT_EQ(rt->GetTextureID(), depth.texture);
    EXPECT_EQ(kDepthFormat16, depth.format);
    // A depth target counts no colour bytes: 256 x 256 x 2.
    EXPECT_EQ(size_t(256 * 256 * 2), rt->GetMemorySize());

    // Multisampled, its colour surface is still marked as having no texture
    // and the depth surface gets none either.
    m_Device.surfaces.clear();
    // The color and depth references above pointed into the list that was just cleared, so they
    // must not be used from here on.
    RenderTexture* msaa = Make();
    msaa->SetColorFormat(kRTFormatDepth);
    msaa->SetAntiAliasing(2);
    ASSERT_TRUE(msaa->Create());
    EXPECT_EQ(64u, m_Device.surfaces[0].flags & 64u);
    EXPECT_EQ(0u, m_Device.surfaces.back().texture);
}

TEST_F(GraphicsRenderTexture, SurfaceTextureIdsFlagsAndSamples)
{
    // Plain 2D with a sampled depth buffer: colour on the texture id, depth on
    // the secondary id.
    RenderTexture* plain = Make(64, 64);
    // Mips are on and sRGB is off so that the colour flags can be compared as one exact value
    // below, where any additional flag would fail the test.
    plain->SetMipMap(true);
    plain->SetSRGBReadWrite(false);
    ASSERT_TRUE(plain->Create());
    EXPECT_EQ(plain->GetTextureID(), m_Device.surfaces[0].texture);
    EXPECT_EQ(2u | 128u, m_Device.surfaces[0].flags);
    EXPECT_EQ(plain->GetSecondaryTextureID(), m_Device.surfaces[1].texture);
    EXPECT_TRUE(plain->IsDepthBoundToTexture());

    // Multisampled without implicit resolve: the texture id moves to a
    // single-sample resolve surface; no mips, no sampled depth.
    m_Device.surfaces.clear();
    RenderTexture* msaa = Make(64, 64);
    msaa->SetAntiAliasing(4);
    msaa->SetMipMap(true);
    ASSERT_TRUE(msaa->Create());
    // The order is part of the check: multisampled colour first, then the resolve surface, then
    // depth.
    ASSERT_EQ(3u, m_Device.surfaces.size());
    EXPECT_EQ(0u, m_Device.surfaces[0].texture);
    EXPECT_EQ(4, m_Device.surfaces[0].samples);
    EXPECT_EQ(0u, m_Device.surfaces[0].flags & 2u);
    EXPECT_EQ(msaa->GetTextureID(), m_Device.surfaces[1].texture);
    EXPECT_EQ(1, m_Device.surfaces[1].samples);
    // The resolve surface takes over the colour surface's flags and adds one bit of its own.
    EXPECT_EQ(m_Device.surfaces[0].flags + 512u, m_Device.surfaces[1].flags);
    EXPECT_EQ(0u, m_Device.surfaces[2].texture);
    EXPECT_FALSE(msaa->IsDepthBoundToTexture());
    EXPECT_NE(nullptr, msaa->GetResolveSurface());

    // A cube never multisamples.
    m_Device.surfaces.clear();
    RenderTexture* cube = Make(64, 64);
    cube->SetDimension(kTextureDimensionCube);
    // The setter accepts 8 for a cube; the reduction to one sample shows up only in the surface
    // that Create requests.
    cube->SetAntiAliasing(8);
    ASSERT_TRUE(cube->Create());
    EXPECT_EQ(1, m_Device.surfaces[0].samples);

    // A mip-mapped non-power-of-two texture keeps its flag but gets no mips.
    m_Device.surfaces.clear();
    RenderTexture* npot = Make(100, 64);
    npot->SetMipMap(true);
    // The getter still reports the requested setting, so it does not tell whether the surface
    // really has mips. The flags below do.
    EXPECT_TRUE(npot->GetMipMap());
    ASSERT_TRUE(npot->Create());
    EXPECT_EQ(0u, m_Device.surfaces[0].flags & 2u);
}

TEST_F(GraphicsRenderTexture, MemoryIsCountedWhileCreated)
{
    // The size is computed from the settings, so it is already available before Create. For this
    // texture it is 131072 bytes.
    RenderTexture* rt = Make(128, 64);
    rt->SetAntiAliasing(2);
    // ARGB32 colour 4 + 24-bit depth 4 bytes a pixel, two samples.
    EXPECT_EQ(size_t(2 * 128 * 64 * 8), rt->GetMemorySize());
    // Cube faces times six plus a third for mips; volumes times their depth.
    EXPECT_EQ(128 * 64 * 8 * 6 * 4 / 3,
              CalculateRenderTextureMemorySize(128, 64, 1, kRTFormatARGBHalf, 0, kTextureDimensionCube, true));
    // Colour is 16 x 16 x 4 bytes x 4 slices = 4096, and the 16-bit depth adds 16 x 16 x 2 = 512,
    // for a total of 4608. Depth is counted once, not per slice.
    EXPECT_EQ(16 * 16 * 4 * 4 + 16 * 16 * 2,
              CalculateRenderTextureMemorySize(16, 16, 4, kRTFormatARGB32, 1, kTextureDimension3D, false));
    // Stored sizes are not checked first: the largest ones clamp, none overflows.
    EXPECT_EQ(INT32_MAX, CalculateRenderTextureMemorySize(INT32_MAX, INT32_MAX, INT32_MAX, kRTFormatARGBHalf, 2,
                                                          kTextureDimension3D, true));
    ASSERT_TRUE(rt->Create());
    // The device total must match the texture's own figure, or the subtraction on release would
    // not bring it back to zero.
    EXPECT_EQ(int64_t(rt->GetMemorySize()), m_Device.GetFrameStats().renderTextureBytes);
    rt->Release();
    EXPECT_EQ(0, m_Device.GetFrameStats().renderTextureBytes);
    EXPECT_FALSE(rt->IsCreated());
    // Released textures are made again on demand.
    EXPECT_TRUE(rt->Create());
}

TEST_F(GraphicsRenderTexture, SettersRefuseOnceCreatedAndCheckTheirValues)
{
    RenderTexture* rt = Make(64, 64);
    struct Row
    {
        std::function<void(RenderTexture&)> set;
        const char* message;
    };
    // 3 lies inside the range but is not an allowed sample count, while 16 is past the largest.
    // The colour formats are tried both above and below the valid range.
    const Row invalid[] = {
        {[](RenderTexture& t) { t.SetAntiAliasing(3); }, "Invalid antiAliasing value (must be 1, 2, 4 or 8)"},
        {[](RenderTexture& t) { t.SetAntiAliasing(16); }, "Invalid antiAliasing value (must be 1, 2, 4 or 8)"},
        {[](RenderTexture& t) { t.SetDepthFormat(3); }, "Invalid DepthBufferFormat!"},
        {[](RenderTexture& t) { t.SetColorFormat(22); }, "Invalid RenderTextureFormat!"},
        {[](RenderTexture& t) { t.SetColorFormat(-1); }, "Invalid RenderTextureFormat!"},
    };
    for (const Row& row : invalid)
    {
        ConsoleCapture console;
        row.set(*rt);
        EXPECT_NE(std::string::npos, console.Text().find(row.message)) << console.Text();
    }
    // A refused value is dropped, not clamped, so the defaults are still in place.
    EXPECT_EQ(1, rt->GetAntiAliasing());
    EXPECT_EQ(kDepthFormat24, rt->GetDepthFormat());
    EXPECT_EQ(kRTFormatARGB32, rt->GetColorFormat());
    rt->SetAntiAliasing(8);
    EXPECT_EQ(8, rt->GetAntiAliasing());
    // Back to one sample before creation: the frozen rows need 2 to be a change, and the check for
    // equal values further down needs 1 to be none.
    rt->SetAntiAliasing(1);

    ASSERT_TRUE(rt->Create());
    // The anti-aliasing, dimension, mip map and mip generation rows must use values that differ
    // from the current ones, because setting an equal value passes without a message.
    const Row frozen[] = {
        {[](RenderTexture& t) { t.SetWidth(32); }, "Can't resize already created RenderTexture"},
        {[](RenderTexture& t) { t.SetHeight(32); }, "Can't resize already created RenderTexture"},
        {[](RenderTexture& t) { t.SetAntiAliasing(2); },
         "Setting anti-aliasing of already created render texture is not supported!"},
        {[](RenderTexture& t) { t.SetDepthFormat(0); }, "Can't change depth format of already created RenderTexture"},
        {[](RenderTexture& t) { t.SetColorFormat(4); }, "Can't change color format of already created RenderTexture"},
        {[](RenderTexture& t) { t.SetDimension(4); },
         "Setting dimension of already created render texture is not supported!"},
        {[](RenderTexture& t) { t.SetMipMap(true); },
         "Setting mipmap mode of already render texture is not supported!"},
        {[](RenderTexture& t) { t.SetGenerateMips(false); },
         "Can't change mipmap generation of already created RenderTexture"},
        {[](RenderTexture& t) { t.SetSRGBReadWrite(true); }, "Can't change sRGB mode of already created RenderTexture"},
    };
    for (const Row& row : frozen)
    {
        ConsoleCapture console;
        row.set(*rt);
        EXPECT_EQ(1u, CountOf(console.Text(), row.message)) << console.Text();
    }
    // The message alone would not prove a refusal, so the old values are checked as well.
    EXPECT_EQ(64, rt->GetWidth());
    EXPECT_EQ(kTextureDimension2D, rt->GetDimension());
    EXPECT_FALSE(rt->GetMipMap());
    EXPECT_TRUE(rt->GetGenerateMips());

    // Equal values pass without a message, even while created.
    ConsoleCapture console;
    rt->SetAntiAliasing(1);
    rt->SetDimension(kTextureDimension2D);
    rt->SetMipMap(false);
    rt->SetGenerateMips(true);
    EXPECT_EQ("", console.Text());

    // Manual mips with a depth buffer are refused with a warning.
    rt->Release();
    // The order matters: mip mapping can be changed only after the release, and it has to be on
    // before manual generation is tried. The default 24-bit depth buffer then causes the refusal.
    rt->SetMipMap(true);
    ConsoleCapture warning;
    rt->SetGenerateMips(false);
    EXPECT_NE(std::string::npos,
              warning.Text().find("Mipmapped RenderTextures with manual mip generation can't have depth buffer"));
    EXPECT_TRUE(rt->GetGenerateMips());
}

TEST_F(GraphicsRenderTexture, ReleasingTheActiveTextureClearsIt)
{
    RenderTexture* rt = Make(64, 64);
    // The test never calls Create on this texture, yet it can be made active.
    ASSERT_TRUE(RenderTexture::SetActive(rt));
    EXPECT_EQ(rt, RenderTexture::GetActive());
    // Taken after activation, so the comparison at the end covers just the release. An equal count
    // means that Release cleared the active texture without setting up another target.
    const size_t bound = m_Device.setups.size();
    ConsoleCapture console;
    rt->Release();
    EXPECT_EQ(1u, CountOf(console.Text(), "Releasing render texture that is set to be RenderTexture.active!"));
    EXPECT_EQ(nullptr, RenderTexture::GetActive());
    EXPECT_EQ(bound, m_Device.setups.size());
}

TEST_F(GraphicsRenderTexture, StoredFormKeepsDepthBeforeColourAndClampsOnLoad)
{
    // Width and height differ, and the other settings are moved off their defaults, so fields read
    // in the wrong order would show.
    RenderTexture* written = Make(128, 32);
    written->SetName("rt");
    written->SetDepthFormat(kDepthFormat16);
    written->SetColorFormat(kRTFormatRGB565);
    written->SetAntiAliasing(4);
    const std::vector<uint8_t> bytes = WriteStoredObject(*written);
    // name (4 + 4), five ints, three bools + align, four settings words.
    ASSERT_EQ(8u + 20 + 4 + 16, bytes.size());
    // The name takes 8 bytes, then come width, height, samples, depth and colour. Depth is
    // therefore at byte 20 and colour at 24.
    int32_t depth = 0, color = 0;
    std::memcpy(&depth, &bytes[8 + 12], 4);
    std::memcpy(&color, &bytes[8 + 16], 4);
    EXPECT_EQ(kDepthFormat16, depth);
    EXPECT_EQ(kRTFormatRGB565, color);

    // Swapped words from a machine of the other byte order read the same.
    const std::vector<uint8_t> swapped = SwapWordsAt(bytes, {0, 8, 12, 16, 20, 24, 32, 36, 40, 44});
    // Bytes 4 and 28 are missing from the list above because they start the name's characters and
    // the three bools, which are single bytes and have no byte order.
    RenderTexture* other = Make();
    ReadStoredObject<SwappedReadTransfer>(*other, swapped);
    other->OnAfterLoad(0);
    EXPECT_EQ(128, other->GetWidth());
    EXPECT_EQ(kDepthFormat16, other->GetDepthFormat());
    EXPECT_EQ(kRTFormatRGB565, other->GetColorFormat());
    EXPECT_EQ(4, other->GetAntiAliasing());

    struct Row
    {
        int32_t antiAliasing, width;
        int expectedAntiAliasing, expectedWidth;
    };
    // Sample counts 0 and 12 become 1 and 8, and widths 0 and -5 become 1. The last row is valid
    // and has to come through unchanged.
    for (const Row& row : {Row{0, 0, 1, 1}, Row{12, -5, 8, 1}, Row{2, 300, 2, 300}})
    {
        std::vector<uint8_t> damaged = bytes;
        // Byte 8 is the width, the first word after the name, and byte 16 is the sample count.
        PutStoredWord(damaged, 8, row.width);
        PutStoredWord(damaged, 16, row.antiAliasing);
        RenderTexture* read = Make();
        ReadStoredObject<StreamReadTransfer>(*read, damaged);
        read->OnAfterLoad(0);
        EXPECT_EQ(row.expectedAntiAliasing, read->GetAntiAliasing());
        EXPECT_EQ(row.expectedWidth, read->GetWidth());
        // Non-power-of-two sizes never repeat.
        if (row.expectedWidth == 300)
        {
            EXPECT_EQ(1, read->GetWrapMode());
        }
    }
    // A stored repeat mode stays on power-of-two sizes; a non-power-of-two
    // height alone is enough to stop repeating.
    for (int height : {32, 300})
    {
        std::vector<uint8_t> repeat = bytes;
        // Byte 12 is the height and byte 44 the wrap mode, the last of the settings words. The
        // width stays at 128, so the height alone decides the outcome: 32 keeps mode 0 and 300
        // turns it into 1.
        PutStoredWord(repeat, 12, height);
        PutStoredWord(repeat, 44, 0);
        RenderTexture* read = Make();
        ReadStoredObject<StreamReadTransfer>(*read, repeat);
        read->OnAfterLoad(0);
        EXPECT_EQ(height == 300 ? 1 : 0, read->GetWrapMode()) << height;
    }
}
}  // namespace
