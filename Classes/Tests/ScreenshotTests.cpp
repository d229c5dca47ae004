#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Classes/GLESContextServices.h"
#include "Platform/Host/HostDisplay.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Player/Screenshot.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
struct DecodedPNG
{
    bool ok = false;
    int width = 0, height = 0, colorType = -1, bitDepth = 0;
    std::vector<uint8_t> pixels;  // rows of width * 3 bytes
};

DecodedPNG DecodePNG(const std::string& path)
{
    DecodedPNG result;
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return result;
    result.width = (int)image.width;
    result.height = (int)image.height;
    result.colorType = (image.format & PNG_FORMAT_FLAG_ALPHA) ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB;
    image.format = PNG_FORMAT_RGB;
    result.pixels.resize(PNG_IMAGE_SIZE(image));
    result.ok = png_image_finish_read(&image, nullptr, result.pixels.data(), 0, nullptr) != 0;
    return result;
}

std::string TempPath(const char* name)
{
    return std::string(::testing::TempDir()) + "vantu-screenshot-" + std::to_string(getpid()) + "-" + name;
}

// A headless 5x3 surface cleared to one colour, with the shell's device and
// a screen of the same size; the cameras' step clears it to the next colour
// of a list, so every tile of a super-sized shot is told apart.
class ClassesScreenshot : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Host::DisplayOptions options;
        options.headless = true;
        options.width = kWidth;
        options.height = kHeight;
        ASSERT_TRUE(m_Display.Open(options)) << m_Display.GetError();
        m_Services.Register(true);
        m_Device = CreateGfxDeviceGLES30();
        ASSERT_NE(m_Device, nullptr);
        m_PreviousDevice = GetGfxDeviceInstance();
        SetGfxDevice(m_Device);
        CreateScreenManager();
        SetScreenSizeFromSurface(kWidth, kHeight);
        Clear(40, 80, 120);
        s_Self = this;
        s_TileColor = 0;
    }
    void TearDown() override
    {
        WaitForScreenshotStore();
        GetPlayerLoopServices().renderCameras = nullptr;
        ReleaseScreenManager();
        ResetScreenVariables();
        SetGfxDevice(m_PreviousDevice);
        if (m_Device != nullptr)
            VANTU_DELETE(m_Device, kMemGfxDevice);
        m_Services.Register(false);
        for (const std::string& path : m_Files)
            std::remove(path.c_str());
    }

    void Clear(int r, int g, int b)
    {
        const float color[4] = {r / 255.0f, g / 255.0f, b / 255.0f, 1.0f};
        m_Device->Clear(7, color, 1.0f, 0);
        m_Device->FinishRendering();
    }
    std::string File(const char* name)
    {
        m_Files.push_back(TempPath(name));
        std::remove(m_Files.back().c_str());
        return m_Files.back();
    }
    static void ClearToNextTileColor()
    {
        ++s_TileColor;
        s_Self->Clear(s_TileColor * 10, 0, 255 - s_TileColor * 10);
    }

    static constexpr int kWidth = 5, kHeight = 3;
    static ClassesScreenshot* s_Self;
    static int s_TileColor;
    Host::HostDisplay m_Display;
    GLESContextServices m_Services{&m_Display};
    GfxDeviceGLES30* m_Device = nullptr;
    GfxDevice* m_PreviousDevice = nullptr;
    std::vector<std::string> m_Files;
};
ClassesScreenshot* ClassesScreenshot::s_Self = nullptr;
int ClassesScreenshot::s_TileColor = 0;
}  // namespace

TEST_F(ClassesScreenshot, FrameAtItsOwnSizeForFactorsBelowTwo)
{
    for (int factor : {0, 1, -3})
    {
        SCOPED_TRACE(factor);
        const std::string path = File(("plain" + std::to_string(factor) + ".png").c_str());
        QueueScreenshot(path.c_str(), factor);
        EXPECT_TRUE(HasPendingScreenshot());
        // The device's prepare-to-present step takes it.
        m_Device->PresentFrame();
        EXPECT_FALSE(HasPendingScreenshot());
        WaitForScreenshotStore();
        const DecodedPNG png = DecodePNG(path);
        ASSERT_TRUE(png.ok) << path;
        EXPECT_EQ(png.width, kWidth);
        EXPECT_EQ(png.height, kHeight);
        EXPECT_EQ(png.colorType, PNG_COLOR_TYPE_RGB);
        for (size_t i = 0; i < png.pixels.size(); i += 3)
        {
            EXPECT_EQ(png.pixels[i + 0], 40);
            EXPECT_EQ(png.pixels[i + 1], 80);
            EXPECT_EQ(png.pixels[i + 2], 120);
        }
    }
}

TEST_F(ClassesScreenshot, TheShotOfAFrameIsItsReadBackAndLeavesItAsItWas)
{
    // Every pixel a colour of its own, so that a flipped, shifted or swizzled
    // shot shows.
    for (int y = 0; y < kHeight; ++y)
    {
        for (int x = 0; x < kWidth; ++x)
        {
            const int rect[4] = {x, y, 1, 1};
            m_Device->SetScissorRect(rect);
            Clear(20 + 40 * x, 30 + 70 * y, 250 - 15 * (x + kWidth * y));
        }
    }
    m_Device->DisableScissor();
    ImageBuffer before(kWidth, kHeight, kTexFormatRGBA32), after(kWidth, kHeight, kTexFormatRGBA32);
    ASSERT_TRUE(m_Device->ReadbackImage(0, 0, kWidth, kHeight, before));

    const std::string path = File("frame.png");
    QueueScreenshot(path.c_str(), 1);
    m_Device->PresentFrame();
    WaitForScreenshotStore();
    ASSERT_TRUE(m_Device->ReadbackImage(0, 0, kWidth, kHeight, after));

    const DecodedPNG png = DecodePNG(path);
    ASSERT_TRUE(png.ok) << path;
    ASSERT_EQ(png.width, kWidth);
    ASSERT_EQ(png.height, kHeight);
    for (int row = 0; row < kHeight; ++row)
    {
        // The read-back's rows run from the bottom, the file's from the top.
        const uint8_t* read = before.GetRowPtr(kHeight - 1 - row);
        const uint8_t* kept = after.GetRowPtr(kHeight - 1 - row);
        for (int column = 0; column < kWidth; ++column)
        {
            for (int channel = 0; channel < 3; ++channel)
            {
                const uint8_t shot = png.pixels[(size_t)(row * kWidth + column) * 3 + channel];
                EXPECT_EQ(shot, read[column * 4 + channel]) << row << "," << column << " channel " << channel;
                EXPECT_EQ(kept[column * 4 + channel], read[column * 4 + channel]) << row << "," << column;
            }
        }
    }
    // The pattern really is in the frame: its corners differ.
    EXPECT_NE(png.pixels[0], png.pixels[(size_t)(kWidth * kHeight - 1) * 3]);
}

TEST_F(ClassesScreenshot, SuperSizedTilesInterleave)
{
    GetPlayerLoopServices().renderCameras = &ClearToNextTileColor;
    const std::string path = File("super.png");
    QueueScreenshot(path.c_str(), 2);
    CaptureScreenshot();
    WaitForScreenshotStore();
    EXPECT_EQ(s_TileColor, 4);
    const DecodedPNG png = DecodePNG(path);
    ASSERT_TRUE(png.ok);
    ASSERT_EQ(png.width, 2 * kWidth);
    ASSERT_EQ(png.height, 2 * kHeight);
    // Tiles render row offset m outer, column offset i inner: tile m * 2 + i
    // (colour number m * 2 + i + 1) lands on columns k * 2 + i of rows j * 2 + m,
    // rows counted from the bottom as read back; the file holds them top down.
    for (int row = 0; row < png.height; ++row)
    {
        const int readRow = png.height - 1 - row;
        for (int column = 0; column < png.width; ++column)
        {
            const int tile = (readRow % 2) * 2 + (column % 2) + 1;
            const uint8_t* pixel = &png.pixels[(size_t)(row * png.width + column) * 3];
            EXPECT_EQ(pixel[0], tile * 10) << row << "," << column;
            EXPECT_EQ(pixel[2], 255 - tile * 10) << row << "," << column;
        }
    }
}

TEST_F(ClassesScreenshot, FailuresAreReportedAndConsumeTheRequest)
{
    struct Case
    {
        const char* name;
        int factor;
        bool unwritablePath;
        const char* message;
    };
    const Case cases[] = {
        // 5 x 3 pixels times 30,000 squared is far beyond what an image may hold.
        {"oversized factor", 30000, false, "Failed to capture screen shot"},
        {"factor overflowing int", 1 << 30, false, "Failed to capture screen shot"},
        {"unwritable path", 1, true, "Failed to store screen shot"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        const std::string path = test.unwritablePath ? "/nonexistent-folder/shot.png" : File(test.name);
        ConsoleCapture console;
        QueueScreenshot(path.c_str(), test.factor);
        CaptureScreenshot();
        WaitForScreenshotStore();
        EXPECT_FALSE(HasPendingScreenshot());
        EXPECT_NE(console.Text().find(test.message), std::string::npos) << console.Text();
        EXPECT_NE(access(path.c_str(), F_OK), 0);
    }

    // Without a window size nothing can be read; without a request nothing
    // happens at all.
    SetScreenSizeFromSurface(0, 0);
    ConsoleCapture console;
    QueueScreenshot(File("empty.png").c_str(), 1);
    CaptureScreenshot();
    const std::string reported = console.Text();
    EXPECT_NE(reported.find("Failed to capture screen shot"), std::string::npos);
    CaptureScreenshot();
    EXPECT_EQ(console.Text(), reported);
}

TEST_F(ClassesScreenshot, ASecondCaptureWaitsForTheFirstStore)
{
    const std::string first = File("first.png");
    const std::string second = File("second.png");
    QueueScreenshot(first.c_str(), 1);
    CaptureScreenshot();
    Clear(1, 2, 3);
    QueueScreenshot(second.c_str(), 1);
    CaptureScreenshot();
    // The second store started only after the first had finished: the
    // first file is complete once the second capture returns.
    const DecodedPNG firstPNG = DecodePNG(first);
    ASSERT_TRUE(firstPNG.ok);
    EXPECT_EQ(firstPNG.pixels[0], 40);
    WaitForScreenshotStore();
    const DecodedPNG secondPNG = DecodePNG(second);
    ASSERT_TRUE(secondPNG.ok);
    EXPECT_EQ(secondPNG.pixels[0], 1);
}
