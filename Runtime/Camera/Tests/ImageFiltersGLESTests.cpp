#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/Tests/CameraGLESTestSupport.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
const int kSize = 32;

class CameraImageFiltersGLES : public CameraGLESTest
{
protected:
    CameraImageFiltersGLES()
    {
        m_Width = kSize;
        m_Height = kSize;
    }
    void SetUp() override
    {
        CameraGLESTest::SetUp();
        if (m_Device == nullptr)
            return;
        GetGraphicsCaps().hasRenderTextures = true;
        GetGraphicsCaps().npotRenderTextureSupport = 1;
        GetGraphicsCaps().supportsRenderTextureFormat[kRTFormatARGB32] = true;
    }
    RenderTexture* MakeTarget(int width, int height)
    {
        RenderTexture* target = m_Made->Make<RenderTexture>();
        target->SetWidth(width);
        target->SetHeight(height);
        target->SetColorFormat(kRTFormatARGB32);
        target->SetDepthFormat(kDepthFormat24);
        EXPECT_TRUE(target->Create());
        return target;
    }
    void Fill(RenderTexture* target, const ColorRGBAf& color)
    {
        RenderTexture::SetActive(target);
        const float rgba[4] = {color.r, color.g, color.b, color.a};
        m_Device->Clear(7, rgba, 1.0f, 0);
    }
    // Point-sampled, clamped: the lower row one colour, the upper another.
    Texture2D* MakeTwoRowTexture(const ColorRGBA32& lower, const ColorRGBA32& upper)
    {
        Texture2D* texture = m_Made->Make<Texture2D>();
        texture->InitTexture(2, 2, kTexFormatRGBA32, 0);
        const ColorRGBA32 pixels[4] = {lower, lower, upper, upper};
        texture->SetPixels32(0, pixels, 4);
        texture->SetFilterMode(0);
        texture->SetWrapMode(1);
        texture->Apply(false, false);
        return texture;
    }
    // A pixel of the texture (null: the back buffer); the active target
    // comes back afterwards.
    uint32_t Read(RenderTexture* texture, int x, int y)
    {
        RenderTexture* active = RenderTexture::GetActive();
        RenderTexture::SetActive(texture);
        uint8_t rgba[4] = {};
        ImageRef image(1, 1, 4, kTexFormatRGBA32, rgba);
        EXPECT_TRUE(m_Device->ReadbackImage(x, y, 1, 1, image));
        RenderTexture::SetActive(active);
        return uint32_t(rgba[0]) | uint32_t(rgba[1]) << 8 | uint32_t(rgba[2]) << 16;
    }
};

const uint32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000;
const ColorRGBAf kRedColor(1, 0, 0, 1), kGreenColor(0, 1, 0, 1), kBlueColor(0, 0, 1, 1);

// The copy reaches a render texture or the back buffer; a source whose
// texel height is flipped is drawn the other way up.
TEST_F(CameraImageFiltersGLES, BlitsCopyTheSourceTheRightWayUp)
{
    Texture2D* source = MakeTwoRowTexture(ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 255, 0, 255));
    RenderTexture* destination = MakeTarget(kSize, kSize);
    Fill(destination, kBlueColor);
    Fill(nullptr, kBlueColor);

    ImageFilters::Blit(source, destination);
    EXPECT_EQ(RenderTexture::GetActive(), destination);
    EXPECT_EQ(Read(destination, 4, 4), kRed);
    EXPECT_EQ(Read(destination, 4, kSize - 4), kGreen);

    ImageFilters::Blit(source, nullptr);
    EXPECT_EQ(RenderTexture::GetActive(), nullptr);
    EXPECT_EQ(Read(nullptr, 4, 4), kRed);
    EXPECT_EQ(Read(nullptr, 4, kSize - 4), kGreen);

    SetTexelSizeYFlipped(*source, true);
    ImageFilters::Blit(source, nullptr);
    EXPECT_EQ(Read(nullptr, 4, 4), kGreen);
    EXPECT_EQ(Read(nullptr, 4, kSize - 4), kRed);
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

// With neither source nor destination the copy material still draws over
// the back buffer.
TEST_F(CameraImageFiltersGLES, ABlitWithoutSourceOrDestinationDrawsTheCopyOverTheBackBuffer)
{
    Fill(nullptr, kBlueColor);
    ImageFilters::Blit(nullptr, nullptr);
    EXPECT_NE(Read(nullptr, kSize / 2, kSize / 2), kBlue);
}

// A bad pass draws nothing, says why, and leaves the destination bound and
// the device's matrices as they were.
TEST_F(CameraImageFiltersGLES, AnInvalidPassIsReportedAndDrawsNothing)
{
    Vantu::Material* copy = ImageFilters::GetBlitCopyMaterial();
    ASSERT_NE(copy, nullptr);
    copy->SetName("Copier");
    RenderTexture* source = MakeTarget(kSize, kSize);
    RenderTexture* destination = MakeTarget(kSize, kSize);
    Fill(source, kRedColor);
    Fill(destination, kBlueColor);
    RenderTexture::SetActive(nullptr);
    float view[16], projection[16];
    std::memcpy(view, m_Device->GetViewMatrix(), sizeof(view));
    std::memcpy(projection, m_Device->GetProjectionMatrix(), sizeof(projection));

    ConsoleCapture capture;
    ImageFilters::BlitWithMaterial(source, destination, *copy, 1, true, -1);
    EXPECT_NE(capture.Text().find("Invalid pass number (1) for Graphics.Blit. Material=Copier, npasses=1"),
              std::string::npos)
        << capture.Text();
    EXPECT_EQ(RenderTexture::GetActive(), destination);
    EXPECT_EQ(0, std::memcmp(view, m_Device->GetViewMatrix(), sizeof(view)));
    EXPECT_EQ(0, std::memcmp(projection, m_Device->GetProjectionMatrix(), sizeof(projection)));
    EXPECT_EQ(Read(destination, 4, 4), kBlue);
    // The material's texture is not left pointing at the source.
    EXPECT_EQ(copy->GetTexture(FastPropertyName::Intern("_MainTex")), nullptr);
}

// Without a source the destination gets the current camera's rectangle of
// what is bound.
TEST_F(CameraImageFiltersGLES, ABlitWithoutSourceGrabsTheCurrentCamerasRectangle)
{
    Camera* camera = MakeCamera();
    camera->SetNormalizedViewportRect(Rectf{0.5f, 0, 0.5f, 1});
    RenderTexture* destination = MakeTarget(kSize / 2, kSize);
    Fill(destination, kBlueColor);
    // The whole screen red, then the camera's right half green.
    Fill(nullptr, kRedColor);
    GetRenderManager().SetCurrentCamera(camera);
    camera->StandaloneSetup();
    camera->Clear(true);
    camera->SetBackgroundColor(kGreenColor);
    camera->Clear(true);

    ImageFilters::Blit(nullptr, destination);
    EXPECT_EQ(Read(destination, 1, 1), kGreen);
    EXPECT_EQ(Read(destination, kSize / 2 - 2, kSize - 2), kGreen);
}
}  // namespace
