// A super-sized capture over the recording device: what it does to the
// cameras and textures while it renders the tiles, and that it puts
// everything back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Graphics/GLTextureSettings.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/Screenshot.h"

namespace
{
// Every pixel of a read-back holds the number of the tile rendered last.
class TileDevice : public RecordingGfxDevice
{
public:
    // Ignores the position and writes one 32-bit value per pixel, so the image must have four-byte
    // pixels and at least the given width and height.
    bool ReadbackImage(int, int, int width, int height, ImageRef& image) override
    {
        for (int row = 0; row < height; ++row)
        {
            uint32_t* pixels = reinterpret_cast<uint32_t*>(image.GetRowPtr(row));
            for (int column = 0; column < width; ++column)
                pixels[column] = tile;
        }
        return true;
    }
    uint32_t tile = 0;
};

// Lets a test choose whether the texture has mip maps and which dimension it reports, the two
// properties that decide whether a capture changes its mip bias.
class ShapedTexture : public Texture
{
public:
    ShapedTexture(MemLabelIdentifier label, ObjectCreationMode mode) : Texture(label, mode) {}
    bool HasMipMap() const override { return mipMaps; }
    int GetDimension() const override { return dimension; }
    bool mipMaps = true;
    int dimension = kTextureDimension2D;
};

// What the cameras and textures held while one tile was rendered. It has to be recorded at that
// moment, because the capture has put the values back by the time it returns.
struct TileSeen
{
    float perspective[2];   // elements 8 and 9 of the perspective camera
    float orthographic[2];  // elements 12 and 13 of the orthographic camera
    float mipBias[3];       // mip-mapped 2D, no mip maps, cube
    int anisoMinimum, anisoMaximum;
    int overlays;
};

// Hooks itself into the player loop: the capture calls RenderTile and CountOverlay through plain
// function pointers, and these reach the fixture through s_Self. The tests call Capture for a
// whole shot and then compare the recorded tiles, and the state left behind, with the values from
// before.
class PlayerScreenshotSuperSize : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureEngineClassesInitialized();
        s_Self = this;
        SetGfxDevice(&m_Device);
        m_SavedWindow = GetRenderManager().GetWindowRect();
        GetRenderManager().SetWindowRect(Rectf{0.0f, 0.0f, 8.0f, 4.0f});
        m_Perspective = MakeLiveObject<Camera>();
        m_Orthographic = MakeLiveObject<Camera>();
        m_Orthographic->SetOrthographic(true);
        m_Orthographic->SetDepth(1.0f);
        // The right half of the 8 x 4 window, so this camera's pixel rect is 4 x 4 and its shifts
        // differ from those of the full-window camera.
        m_Orthographic->SetNormalizedViewportRect(Rectf{0.5f, 0.0f, 0.5f, 1.0f});
        // As joining the manager through activation does.
        for (Camera* camera : {m_Perspective, m_Orthographic})
        {
            GetRenderManager().AddCamera(camera);
            camera->RecomputeImplicitAspect();
        }
        for (int i = 0; i < 3; ++i)
        {
            m_Textures[i] = MakeLiveObject<ShapedTexture>();
            // All three textures start from the same bias, so one that the capture leaves alone
            // still reads 0.25 during the tiles.
            m_Textures[i]->GetSettings().m_MipBias = 0.25f;
        }
        m_Textures[1]->mipMaps = false;
        m_Textures[2]->dimension = kTextureDimensionCube;
        // A maximum of 8 differs from the 16 used during a capture, so both the change and its
        // undoing can be seen.
        SetAnisoLimits(1, 8);
        GetPlayerLoopServices().renderCameras = &RenderTile;
        GetPlayerLoopHooks().canvasRenderOverlay = &CountOverlay;
    }
    void TearDown() override
    {
        // Waits first, because a store still in progress could write the file after it has been
        // removed below.
        WaitForScreenshotStore();
        GetPlayerLoopServices().renderCameras = nullptr;
        GetPlayerLoopHooks().canvasRenderOverlay = nullptr;
        SetAnisoLimits(1, 16);
        for (Camera* camera : {m_Perspective, m_Orthographic})
        {
            // RenderTile may already have destroyed the perspective camera and cleared the
            // pointer.
            if (camera == nullptr)
                continue;
            GetRenderManager().RemoveCamera(camera);
            DestroySingleObject(camera);
        }
        for (ShapedTexture* texture : m_Textures)
            DestroySingleObject(texture);
        GetRenderManager().SetWindowRect(m_SavedWindow);
        // The device is a member of this fixture, so the global pointer to it must be cleared
        // before the fixture is destroyed.
        SetGfxDevice(nullptr);
        std::remove(m_Path.c_str());
    }

    // Runs once for each tile in place of the cameras' own rendering. It records the current state
    // and then numbers the tile for the device, so the pixels read back after the first tile hold
    // 1.
    static void RenderTile()
    {
        PlayerScreenshotSuperSize& self = *s_Self;
        TileSeen seen = {};
        if (self.m_Perspective != nullptr)
        {
            const Matrix4x4f& p = self.m_Perspective->GetProjectionMatrix();
            seen.perspective[0] = p[8];
            seen.perspective[1] = p[9];
        }
        const Matrix4x4f& o = self.m_Orthographic->GetProjectionMatrix();
        seen.orthographic[0] = o[12];
        seen.orthographic[1] = o[13];
        for (int i = 0; i < 3; ++i)
            seen.mipBias[i] = self.m_Textures[i]->GetMipMapBias();
        GetAnisoLimits(seen.anisoMinimum, seen.anisoMaximum);
        seen.overlays = self.m_Overlays;
        self.m_Seen.push_back(seen);
        self.m_Device.tile = (uint32_t)self.m_Seen.size();
        // Removes the camera between the first tile and the second, while the capture is still
        // under way. Clearing the flag keeps this from happening twice.
        if (self.destroyPerspectiveAfterFirstTile)
        {
            // As a destroyed camera leaves its manager.
            GetRenderManager().RemoveCamera(self.m_Perspective);
            DestroySingleObject(self.m_Perspective);
            self.m_Perspective = nullptr;
            self.destroyPerspectiveAfterFirstTile = false;
        }
    }
    static void CountOverlay() { ++s_Self->m_Overlays; }

    void Capture(int factor)
    {
        // The process id keeps test processes that run side by side from writing the same file.
        m_Path = std::string(::testing::TempDir()) + "vantu-supersize-" + std::to_string(getpid()) + ".png";
        // Queueing comes first, since it sets the path and factor for the capture that follows.
        // The last call waits for the image to be stored, so a test sees a finished shot.
        QueueScreenshot(m_Path.c_str(), factor);
        CaptureScreenshot();
        WaitForScreenshotStore();
    }

    // The callbacks take no argument, so this pointer, set in SetUp, is how they find the running
    // test.
    static PlayerScreenshotSuperSize* s_Self;
    TileDevice m_Device;
    Rectf m_SavedWindow{};
    Camera* m_Perspective = nullptr;
    Camera* m_Orthographic = nullptr;
    ShapedTexture* m_Textures[3] = {};
    std::vector<TileSeen> m_Seen;
    int m_Overlays = 0;
    bool destroyPerspectiveAfterFirstTile = false;
    std::string m_Path;
};
PlayerScreenshotSuperSize* PlayerScreenshotSuperSize::s_Self = nullptr;

TEST_F(PlayerScreenshotSuperSize, TilesShiftTheCamerasBySubPixelStepsAndSharpenTextures)
{
    const Matrix4x4f perspectiveBefore = m_Perspective->GetProjectionMatrix();
    const Matrix4x4f orthographicBefore = m_Orthographic->GetProjectionMatrix();
    Capture(2);
    ASSERT_EQ(m_Seen.size(), 4u);
    // Row offset m outer, column offset i inner; the perspective camera's
    // pixel rect is 8 x 4, the orthographic one's 4 x 4.
    for (int tile = 0; tile < 4; ++tile)
    {
        SCOPED_TRACE(tile);
        const int m = tile / 2, i = tile % 2;
        const TileSeen& seen = m_Seen[tile];
        // The offset i / 2 - 0.5 is -0.5 or 0 pixels. Clip space is 2 units wide, so one of 8
        // pixels is 1/4: element 8 moves by -0.125 for i = 0 and not at all for i = 1. With 4 rows
        // a pixel is 1/2, hence the division by 2 for element 9.
        EXPECT_FLOAT_EQ(seen.perspective[0], perspectiveBefore[8] + (i / 2.0f - 0.5f) / 4.0f);
        EXPECT_FLOAT_EQ(seen.perspective[1], perspectiveBefore[9] + (m / 2.0f - 0.5f) / 2.0f);
        // The sign is reversed because element 12 is a plain translation, while element 8 is
        // multiplied by the view depth and then divided by its negative. Both cameras thus shift
        // the image the same way. With 4 pixels across, element 12 moves by +0.25 for i = 0.
        EXPECT_FLOAT_EQ(seen.orthographic[0], orthographicBefore[12] - (i / 2.0f - 0.5f) / 2.0f);
        EXPECT_FLOAT_EQ(seen.orthographic[1], orthographicBefore[13] - (m / 2.0f - 0.5f) / 2.0f);
        // Only the mip-mapped 2D texture: 0.25 + (-1 - log2 2).
        EXPECT_FLOAT_EQ(seen.mipBias[0], -1.75f);
        EXPECT_FLOAT_EQ(seen.mipBias[1], 0.25f);
        EXPECT_FLOAT_EQ(seen.mipBias[2], 0.25f);
        EXPECT_EQ(seen.anisoMinimum, 16);
        EXPECT_EQ(seen.anisoMaximum, 16);
        // The overlay draws after the cameras of every tile.
        EXPECT_EQ(seen.overlays, tile);
    }
    EXPECT_EQ(m_Overlays, 4);

    for (ShapedTexture* texture : m_Textures)
        EXPECT_FLOAT_EQ(texture->GetMipMapBias(), 0.25f);
    int minimum = 0, maximum = 0;
    GetAnisoLimits(minimum, maximum);
    EXPECT_EQ(minimum, 1);
    EXPECT_EQ(maximum, 8);
    // The projections must count as implicit again; a shifted matrix left in place would keep the
    // camera from following its own settings.
    for (Camera* camera : {m_Perspective, m_Orthographic})
        EXPECT_TRUE(camera->IsProjectionImplicit());
    // Compares all sixteen floats byte for byte, so the restored matrix must be identical and not
    // merely close.
    EXPECT_EQ(0, std::memcmp(m_Perspective->GetProjectionMatrix().GetPtr(), perspectiveBefore.GetPtr(), 64));
    EXPECT_EQ(m_Orthographic->GetNormalizedViewportRect(), (Rectf{0.5f, 0.0f, 0.5f, 1.0f}));
    EXPECT_FALSE(HasPendingScreenshot());
}

TEST_F(PlayerScreenshotSuperSize, CamerasDestroyedDuringTheCaptureAreSkipped)
{
    destroyPerspectiveAfterFirstTile = true;
    // Factor 3 takes 3 x 3 = 9 tiles. The camera is gone after the first, so the other eight are
    // rendered without it.
    Capture(3);
    EXPECT_EQ(m_Seen.size(), 9u);
    EXPECT_EQ(m_Perspective, nullptr);
    // Losing one camera must not stop the capture from restoring the other camera and the
    // textures.
    EXPECT_TRUE(m_Orthographic->IsProjectionImplicit());
    EXPECT_FLOAT_EQ(m_Textures[0]->GetMipMapBias(), 0.25f);
}

TEST_F(PlayerScreenshotSuperSize, FactorsBelowTwoLeaveCamerasAndTexturesAlone)
{
    Capture(1);
    // The frame is read as it is: nothing is rendered for the shot.
    EXPECT_TRUE(m_Seen.empty());
    EXPECT_EQ(m_Overlays, 0);
}
}  // namespace
