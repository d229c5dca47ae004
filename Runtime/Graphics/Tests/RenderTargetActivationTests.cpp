/*
 * Drives RenderTexture activation, grabbing, discarding and sRGB state against a recording device
 * and checks what reached it. A test sets up textures through the fixture, makes a call and reads
 * the newest entry of one of the device's lists, so most checks depend on the call just before
 * them. The active texture and the graphics caps live outside the fixture, which is why it fills
 * in the caps before a test and clears the active texture after it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Tests/RenderTargetTestDevice.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Testing/ScopedModuleInterface.h"

namespace
{
// Reports one constant colour space. The sRGB test registers it with the value 1, under which
// ApplySRGBWrite(nullptr) turns sRGB writing on.
class FixedColorSpace : public IActiveColorSpaceProvider
{
public:
    explicit FixedColorSpace(int space) : m_Space(space) {}
    int ProvideColorSpace() override { return m_Space; }

private:
    int m_Space;
};

class GraphicsRenderTargetActivation : public ::testing::Test
{
protected:
    // Tests here switch caps off and do not restore them, so the full set has to be written again
    // before each test.
    void SetUp() override { SetRenderTextureCaps(GetGraphicsCaps()); }
    // gtest runs this before the fixture's members are destroyed, so the active texture is
    // released while it and the device still exist.
    void TearDown() override { RenderTexture::SetActive(nullptr); }
    // Only configures a square texture. Its surfaces do not exist until a test activates it, grabs
    // into it or calls Create.
    RenderTexture* Make(int size, bool mipMap = false, int antiAliasing = 1)
    {
        RenderTexture* rt = m_Made.Make<RenderTexture>();
        rt->OnAfterLoad(0);
        rt->SetWidth(size);
        rt->SetHeight(size);
        rt->SetMipMap(mipMap);
        rt->SetAntiAliasing(antiAliasing);
        return rt;
    }
    // Needs at least one earlier bind, since back() on an empty vector is undefined.
    const GfxRenderTargetSetup& LastSetup() const { return m_Device.setups.back(); }

    // Members are destroyed in reverse order: textures first, then the scope, then the device.
    // Keep the device first, because the scope refers to it and the textures hold surfaces it
    // made.
    RenderTargetTestDevice m_Device;
    ScopedTextureDevice m_Scope{m_Device};
    MadeTextureObjects m_Made;
};

TEST_F(GraphicsRenderTargetActivation, BackBufferAndUncreatableTexturesBindTheBackBuffer)
{
    EXPECT_TRUE(RenderTexture::SetActive(nullptr, 3));
    EXPECT_EQ(m_Device.BackColor(), LastSetup().color[0]);
    EXPECT_EQ(m_Device.BackDepth(), LastSetup().depth);
    // The requested level 3 is dropped, as the back buffer is bound at level 0.
    EXPECT_EQ(0, LastSetup().mipLevel);
    EXPECT_FALSE(m_Device.flips.back());
    EXPECT_EQ((std::vector<int>{0, 0, 640, 480}), m_Device.viewports.back());

    GetGraphicsCaps().supportsRenderTextureFormat[kRTFormatARGBHalf] = false;
    RenderTexture* rt = Make(64);
    rt->SetColorFormat(kRTFormatARGBHalf);
    // A texture that cannot be created makes SetActive return false, yet a bind still happens: the
    // back buffer takes its place and no texture is active.
    EXPECT_FALSE(RenderTexture::SetActive(rt));
    EXPECT_EQ(m_Device.BackColor(), LastSetup().color[0]);
    EXPECT_EQ(nullptr, RenderTexture::GetActive());

    // Without render-texture support every activation is the back buffer.
    GetGraphicsCaps().hasRenderTextures = false;
    EXPECT_FALSE(RenderTexture::SetActive(Make(64)));
    EXPECT_EQ(m_Device.BackColor(), LastSetup().color[0]);
}

TEST_F(GraphicsRenderTargetActivation, MipLevelIsClampedToTheChain)
{
    struct Row
    {
        bool mipMap;
        int requested, bound;
    };
    // A 16-texel chain has sides 16, 8, 4, 2 and 1, so its last level is 4. Request 5 becomes 4
    // with a viewport side of 16 >> 4 = 1, request -1 becomes 0, and a texture without mipmaps has
    // only level 0.
    const Row rows[] = {{true, 5, 4}, {true, 2, 2}, {true, -1, 0}, {false, 3, 0}};
    for (const Row& row : rows)
    {
        RenderTexture* rt = Make(16, row.mipMap);
        ASSERT_TRUE(RenderTexture::SetActive(rt, row.requested));
        EXPECT_EQ(row.bound, LastSetup().mipLevel) << row.requested;
        const int side = 16 >> row.bound;
        EXPECT_EQ((std::vector<int>{0, 0, side, side}), m_Device.viewports.back());
    }
}

TEST_F(GraphicsRenderTargetActivation, SwitchingAwayResolvesTheAntiAliasedTexture)
{
    RenderTexture* msaa = Make(64, false, 4);
    RenderTexture* other = Make(64);
    ASSERT_TRUE(RenderTexture::SetActive(msaa));
    EXPECT_TRUE(m_Device.resolves.empty());
    // The same target again: nothing to resolve ...
    ASSERT_TRUE(RenderTexture::SetActive(msaa));
    EXPECT_TRUE(m_Device.resolves.empty());
    // ... unless the depth-discard rebind asks for it.
    ASSERT_TRUE(RenderTexture::SetActive(msaa, 0, -1, kRTActivateDontLoadDepth));
    ASSERT_EQ(1u, m_Device.resolves.size());
    ASSERT_TRUE(RenderTexture::SetActive(other));
    // The rebind gave the first resolve while msaa stayed active; leaving it for another texture
    // gives the second, from its multisampled surface into its resolve surface.
    ASSERT_EQ(2u, m_Device.resolves.size());
    EXPECT_EQ(msaa->GetColorSurface(), m_Device.resolves.back().first);
    EXPECT_EQ(msaa->GetResolveSurface(), m_Device.resolves.back().second);
    // Leaving a single-sample texture resolves nothing.
    ASSERT_TRUE(RenderTexture::SetActive(nullptr));
    EXPECT_EQ(2u, m_Device.resolves.size());
}

TEST_F(GraphicsRenderTargetActivation, ProjectionFlipFollowsTheTargetAndTheDevice)
{
    RenderTexture* rt = Make(32);
    ASSERT_TRUE(RenderTexture::SetActive(rt));
    EXPECT_TRUE(m_Device.flips.back());
    rt->SetFlipWhenActive(false);
    ASSERT_TRUE(RenderTexture::SetActive(rt));
    EXPECT_FALSE(m_Device.flips.back());
    rt->SetFlipWhenActive(true);
    // The device setting wins over the texture's own request to flip.
    m_Device.m_NoRenderTextureFlip = true;
    ASSERT_TRUE(RenderTexture::SetActive(rt));
    EXPECT_FALSE(m_Device.flips.back());
    m_Device.m_NoRenderTextureFlip = false;

    // Keeping the viewport sets none, and the back buffer still turns the
    // flip off.
    const size_t viewports = m_Device.viewports.size();
    ASSERT_TRUE(RenderTexture::SetActive(nullptr, 0, -1, kRTActivateKeepViewport));
    EXPECT_EQ(viewports, m_Device.viewports.size());
    EXPECT_FALSE(m_Device.flips.back());
}

TEST_F(GraphicsRenderTargetActivation, PendingActionsAreUsedOnceAndFlagsMapToTheSetup)
{
    RenderTexture* rt = Make(32);
    ASSERT_TRUE(rt->Create());
    // These actions sit on the surfaces, so Create has to run first. The next bind takes them over
    // and sets them back to 0.
    rt->GetColorSurface()->loadAction = 1;
    rt->GetColorSurface()->storeAction = 3;
    rt->GetDepthSurface()->loadAction = 1;
    ASSERT_TRUE(RenderTexture::SetActive(rt, 0, 2, kRTActivateDontLoadDepth | kRTActivateForceRebind));
    EXPECT_EQ(1, LastSetup().colorLoadAction[0]);
    EXPECT_EQ(3, LastSetup().colorStoreAction[0]);
    // The flag beats the pending depth action: 1 was stored, but 2 is bound. The other 2, in
    // cubemapFace, comes from the third argument of SetActive.
    EXPECT_EQ(2, LastSetup().depthLoadAction);
    EXPECT_EQ(2, LastSetup().cubemapFace);
    EXPECT_EQ(0u, rt->GetColorSurface()->loadAction);
    EXPECT_EQ(0u, rt->GetColorSurface()->storeAction);
    EXPECT_EQ(0u, rt->GetDepthSurface()->loadAction);
    EXPECT_EQ(2u | 8u, LastSetup().flags);

    ASSERT_TRUE(RenderTexture::SetActive(rt, 0, -1, kRTActivateDontLoadColor));
    EXPECT_EQ(2, LastSetup().colorLoadAction[0]);
    // The stored 3 was used up by the previous bind, so this one gets 0.
    EXPECT_EQ(0, LastSetup().colorStoreAction[0]);
    EXPECT_EQ(1u, LastSetup().flags);

    // Binding surfaces directly substitutes nothing and leaves the active
    // texture, viewport and flip alone.
    rt->GetColorSurface()->loadAction = 1;
    const size_t flips = m_Device.flips.size();
    RenderSurfaceHandle none[2] = {rt->GetColorSurface(), nullptr};
    SetRenderTargetsFromSurfaces(m_Device, 2, none, nullptr, 7, 1, 0);
    // A null entry stays null here instead of becoming the back buffer, and level 7 goes through
    // unclamped although the texture has no mipmaps.
    EXPECT_EQ(nullptr, LastSetup().color[1]);
    EXPECT_EQ(nullptr, LastSetup().depth);
    EXPECT_EQ(7, LastSetup().mipLevel);
    EXPECT_EQ(1, LastSetup().colorLoadAction[0]);
    EXPECT_EQ(rt, RenderTexture::GetActive());
    EXPECT_EQ(flips, m_Device.flips.size());
}

TEST_F(GraphicsRenderTargetActivation, GrabClipsToTheTextureAndDiscardNeedsSurfaces)
{
    RenderTexture* rt = Make(64);
    RenderTexture::GrabFromCurrentTarget(rt, -10, 5, 100, 100);
    ASSERT_EQ(1u, m_Device.grabs.size());
    EXPECT_EQ(rt->GetColorSurface(), m_Device.grabs[0].color);
    EXPECT_EQ(0, m_Device.grabs[0].x);
    EXPECT_EQ(5, m_Device.grabs[0].y);
    // Horizontally, -10 to 90 loses its negative part, leaving 90, which is then cut to the
    // texture's 64. Vertically the start stays at 5 and only the height is cut, from 100 to 64.
    EXPECT_EQ(64, m_Device.grabs[0].width);
    EXPECT_EQ(64, m_Device.grabs[0].height);
    RenderTexture::GrabFromCurrentTarget(rt, -10, -4, 40, 10);
    // Cutting only the negative part leaves 40 - 10 = 30 by 10 - 4 = 6, both under 64.
    EXPECT_EQ(30, m_Device.grabs[1].width);
    EXPECT_EQ(6, m_Device.grabs[1].height);

    RenderTexture* msaa = Make(64, false, 2);
    RenderTexture::GrabFromCurrentTarget(msaa, 0, 0, 8, 8);
    // An antialiased texture receives the grab in its resolve surface. This grab also creates the
    // surfaces that the discard below relies on.
    EXPECT_EQ(msaa->GetResolveSurface(), m_Device.grabs.back().color);

    RenderTexture* fresh = Make(16);
    RenderTexture::DiscardContents(fresh);
    // The texture was never activated or created, so there is nothing to discard and no call is
    // made.
    EXPECT_TRUE(m_Device.discards.empty());
    RenderTexture::DiscardContents(msaa, true, false);
    // Discarding colour covers the multisampled surface and then the resolve surface; depth is
    // left out because the last argument is false.
    EXPECT_EQ((std::vector<RenderSurfaceHandle>{msaa->GetColorSurface(), msaa->GetResolveSurface()}),
              m_Device.discards);
    RenderTexture::DiscardContents(rt, false, true);
    EXPECT_EQ(rt->GetDepthSurface(), m_Device.discards.back());
}

TEST_F(GraphicsRenderTargetActivation, TexelHeightSignAndSRGBWrite)
{
    RenderTexture* rt = Make(64);
    SetTexelSizeYFlipped(*rt, true);
    // The repeated call shows that the sign is set, not toggled: the value stays -1/64.
    SetTexelSizeYFlipped(*rt, true);
    EXPECT_FLOAT_EQ(-1.0f / 64, rt->GetTexelSizeY());
    SetTexelSizeYFlipped(*rt, false);
    EXPECT_FLOAT_EQ(1.0f / 64, rt->GetTexelSizeY());
    m_Device.m_NoRenderTextureFlip = true;
    SetTexelSizeYFlipped(*rt, true);
    // On a device that does not flip render textures, the request for a negative height is
    // ignored.
    EXPECT_FLOAT_EQ(1.0f / 64, rt->GetTexelSizeY());

    RenderTexture::ApplySRGBWrite(nullptr);
    // No colour space provider has been registered by this test yet, and writing stays off.
    EXPECT_FALSE(m_Device.srgbWrites.back());
    FixedColorSpace linear(1);
    ScopedModuleInterface<IActiveColorSpaceProvider> scope(&linear);
    RenderTexture::ApplySRGBWrite(nullptr);
    EXPECT_TRUE(m_Device.srgbWrites.back());
    // Even with the provider returning 1, a texture that has not asked for sRGB gets linear
    // writes.
    RenderTexture::ApplySRGBWrite(rt);
    EXPECT_FALSE(m_Device.srgbWrites.back());
    // The device's default HDR format never reads or writes sRGB.
    rt->SetColorFormat(m_Device.GetDefaultHDRRenderTextureFormat());
    rt->SetSRGBReadWrite(true);
    EXPECT_FALSE(rt->GetSRGBReadWrite());
    rt->SetColorFormat(kRTFormatRGB565);
    rt->SetSRGBReadWrite(true);
    RenderTexture::ApplySRGBWrite(rt);
    EXPECT_TRUE(m_Device.srgbWrites.back());
}
}  // namespace
