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

namespace
{
// What each filter call read and wrote, by name.
struct ChainRecord
{
    std::vector<std::pair<Object*, Object*>> calls;
    std::vector<int> sourceFormats;
};
ChainRecord* g_Record = nullptr;

void RecordCall(Object*, Object* source, Object* destination)
{
    g_Record->calls.emplace_back(source, destination);
    g_Record->sourceFormats.push_back(source != nullptr ? static_cast<RenderTexture*>(source)->GetColorFormat() : -1);
}

class CameraImageFilterChainGLES : public CameraImageFiltersGLES
{
protected:
    void SetUp() override
    {
        CameraImageFiltersGLES::SetUp();
        if (m_Device == nullptr)
            return;
        GetGraphicsCaps().supportsRenderTextureFormat[m_Device->GetDefaultRenderTextureFormat()] = true;
        GetGraphicsCaps().supportsRenderTextureFormat[m_Device->GetDefaultHDRRenderTextureFormat()] = true;
        m_Camera = MakeCamera();
        GetRenderManager().SetCurrentCamera(m_Camera);
        const int rect[4] = {0, 0, kSize, kSize};
        GetRenderManager().SetCurrentCameraPixelRect(rect);
        g_Record = &m_Record;
    }
    void TearDown() override
    {
        g_Record = nullptr;
        CameraImageFiltersGLES::TearDown();
    }
    // Each texture by the name it first appeared under: A, B, the final
    // target, then T1, T2 ... for temporaries of the chain.
    std::string Name(Object* texture)
    {
        if (texture == nullptr)
            return "screen";
        if (texture == m_A)
            return "A";
        if (texture == m_B)
            return "B";
        if (texture == m_Final)
            return "final";
        for (size_t i = 0; i < m_Others.size(); ++i)
        {
            if (m_Others[i] == texture)
                return "T" + std::to_string(i + 1);
        }
        m_Others.push_back(texture);
        return "T" + std::to_string(m_Others.size());
    }
    std::string Sequence()
    {
        std::string text;
        for (const auto& [source, destination] : m_Record.calls)
            text += Name(source) + ">" + Name(destination) + " ";
        return text;
    }
    void Prepare(ImageFilters& filters, bool force, bool hdr)
    {
        ImageFilters::Prepare(filters, force, hdr, 1);
        m_A = filters.GetBufferA();
        m_B = filters.GetBufferB();
    }

    Camera* m_Camera = nullptr;
    ChainRecord m_Record;
    Object* m_A = nullptr;
    Object* m_B = nullptr;
    Object* m_Final = nullptr;
    std::vector<Object*> m_Others;
};

Object* const kBehaviour = nullptr;

// The buffers each filter reads and writes, stage by stage, against the
// chain's rules; every temporary is back in the pool after the camera's end.
TEST_F(CameraImageFilterChainGLES, FiltersRunOverTheBuffersInTheirOrder)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<bool, bool>> filters;  // after opaque, to LDR
        bool hdr, intermediate, opaqueDirect;
        const char* sequence;
    } cases[] = {
        // The first source is the second destination; the spare goes back.
        {"three final", {{false, false}, {false, false}, {false, false}}, false, false, false, "A>T1 T1>A A>final "},
        // From the LDR filter on, every buffer is LDR.
        {"HDR to LDR", {{false, false}, {false, true}, {false, false}}, true, false, false, "A>T1 T1>T2 T2>final "},
        // After opaque into B, the final stage from B.
        {"after opaque then final", {{true, false}, {false, false}}, false, false, false, "A>B B>final "},
        {"after opaque, intermediate", {{true, false}}, false, true, false, "A>B "},
        // Opaque-direct: straight into the final target, the final stage from A.
        {"opaque direct", {{true, false}, {false, false}}, false, false, true, "A>final A>final "},
    };
    RenderTexturePool& pool = *GetRenderTexturePool();
    for (const Case& c : cases)
    {
        const size_t taken = pool.GetTakenCount();
        m_Record = {};
        m_Others.clear();
        m_Final = MakeTarget(kSize, kSize);
        ImageFilters filters;
        for (const auto& [opaque, toLDR] : c.filters)
            filters.AddFilter({kBehaviour, RecordCall, toLDR, opaque});
        // Equal behaviours keep add order, so the list is as written.
        Prepare(filters, c.intermediate, c.hdr);
        ASSERT_NE(m_A, nullptr) << c.name;
        ImageFilters::Render(filters, static_cast<RenderTexture*>(m_Final), c.intermediate, true, c.opaqueDirect,
                             c.hdr);
        ImageFilters::Render(filters, static_cast<RenderTexture*>(m_Final), c.intermediate, false, c.opaqueDirect,
                             c.hdr);
        EXPECT_EQ(Sequence(), c.sequence) << c.name;
        EXPECT_EQ(pool.GetTakenCount(), taken) << c.name;
        EXPECT_EQ(filters.GetBufferA(), nullptr) << c.name;
        if (c.hdr)
        {
            const int hdrFormat = m_Device->GetDefaultHDRRenderTextureFormat();
            const int ldrFormat = m_Device->GetDefaultRenderTextureFormat();
            EXPECT_EQ(m_Record.sourceFormats, (std::vector<int>{hdrFormat, hdrFormat, ldrFormat})) << c.name;
        }
    }
}

// An intermediate target without filters still reaches the destination;
// without non-power-of-two targets nothing is taken, said once per run.
TEST_F(CameraImageFilterChainGLES, IntermediateImagesAndUnsupportedTargets)
{
    RenderTexture* final = MakeTarget(kSize, kSize);
    Fill(final, kBlueColor);
    {
        ImageFilters filters;
        Prepare(filters, true, false);
        ASSERT_NE(m_A, nullptr);
        Fill(static_cast<RenderTexture*>(m_A), kGreenColor);
        ImageFilters::Render(filters, final, true, false, false, false);
        EXPECT_EQ(filters.GetLastTarget(), final);
        EXPECT_EQ(Read(final, 4, 4), kGreen);
        RenderTexture::SetActive(nullptr);
    }
    GetGraphicsCaps().npotRenderTextureSupport = 0;
    ImageFilters filters;
    filters.AddFilter({kBehaviour, RecordCall, false, false});
    ConsoleCapture capture;
    for (int frame = 0; frame < 2; ++frame)
    {
        Prepare(filters, false, false);
        ImageFilters::Render(filters, final, false, false, false, false);
    }
    EXPECT_EQ(m_A, nullptr);
    EXPECT_TRUE(m_Record.calls.empty());
    const std::string text = capture.Text();
    const std::string message = "can't use image filters (npot-RT are not supported or RT are disabled completely)";
    const size_t first = text.find(message);
    EXPECT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find(message, first + 1), std::string::npos) << text;
}

ImageFilters* g_Inner = nullptr;
RenderSurfaceBase* g_DepthAfterInner = nullptr;
RenderTexture* g_OuterDestination = nullptr;

// Runs another camera's chain inside its own call, then asks for its
// destination's surfaces as a blit would.
void RenderAnotherChain(Object*, Object*, Object* destination)
{
    ImageFilters::Prepare(*g_Inner, true, false, 1);
    ImageFilters::Render(*g_Inner, nullptr, false, false, false, false);
    RenderSurfaceBase* color = nullptr;
    ImageFilters::GetTargetSurfaces(static_cast<RenderTexture*>(destination), color, g_DepthAfterInner);
    g_OuterDestination = static_cast<RenderTexture*>(destination);
}

// A filter that renders another camera leaves the outer chain as it was:
// its destination still borrows the outer source's depth.
TEST_F(CameraImageFilterChainGLES, AFilterRenderingAnotherCameraKeepsTheOuterChain)
{
    ImageFilters inner;
    inner.AddFilter({kBehaviour, RecordCall, false, false});
    g_Inner = &inner;
    ImageFilters outer;
    outer.AddFilter({kBehaviour, RenderAnotherChain, false, true});
    outer.AddFilter({kBehaviour, RecordCall, false, false});
    Prepare(outer, false, false);
    ImageFilters::Render(outer, nullptr, false, true, false, false);
    ASSERT_EQ(g_OuterDestination, m_B);
    EXPECT_EQ(g_DepthAfterInner, static_cast<RenderTexture*>(m_A)->GetDepthSurface());
    EXPECT_EQ(m_Record.calls.size(), 1u);
    ImageFilters::Render(outer, nullptr, false, false, false, false);
    EXPECT_EQ(m_Record.calls.size(), 2u);
    g_Inner = nullptr;
}
}  // namespace
