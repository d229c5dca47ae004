/*
 * Runs the GLES texture and render-surface code on a real context and judges it by the pixels that
 * come back or by the GL calls it issues. The fixture supplies a recording device, fresh
 * texture-unit records and back-buffer surfaces, and its helpers form one path: create a target,
 * make it current, clear or draw, read back. Pixel tests pass textures through Sample, while call
 * tests install wrappers and compare WrappedCalls with text built by Call. Targets are set lazily,
 * so a set target takes effect on GL once it is bound. Tests clear the wrapped calls before the
 * step they measure and destroy the surfaces they create.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GlesResourceFixture.h"
#include "Runtime/GfxDevice/opengles/TexturesGLES.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Image/TextureDecompression.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Testing/ConsoleCapture.h"

using GlesTest::Call;
using GlesTest::WrappedCalls;

namespace
{
// Each wrapper starts to log once its Install runs in a test, so the moment of that call decides
// which GL calls are counted.
GLES_TEST_WRAP(glBindTexture, void, (GLenum target, GLuint name), target, name);
GLES_TEST_WRAP(glActiveTexture, void, (GLenum unit), unit);
GLES_TEST_WRAP(glTexParameteri, void, (GLenum target, GLenum name, GLint value), target, name, value);
GLES_TEST_WRAP(glGenFramebuffers, void, (GLsizei count, GLuint* names), count, names);
GLES_TEST_WRAP(blitFramebuffer, void,
               (GLint a, GLint b, GLint c, GLint d, GLint e, GLint f, GLint g, GLint h, GLbitfield mask, GLenum filter),
               a, b, c, d, e, f, g, h, mask, filter);

enum
{
    // Eight is a whole number of 4x4 blocks, so the block-compressed formats need no padding, and
    // a full mip chain has four levels: 8, 4, 2 and 1.
    kSize = 8
};

// Draws a texture over the whole bound target, one texel per pixel.
const char* const kSampleProgram =
    "#version 300 es\n"
    "#ifdef VERTEX\n"
    "in highp vec4 _glesVertex;\n"
    "out highp vec2 uv;\n"
    "void main() { gl_Position = _glesVertex; uv = _glesVertex.xy * 0.5 + 0.5; }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "uniform sampler2D _MainTex;\n"
    "in highp vec2 uv;\n"
    "out lowp vec4 color;\n"
    "void main() { color = texture(_MainTex, uv); }\n"
    "#endif\n";

class openglesTextures : public GlesTest::RealGlesFixture
{
protected:
    void SetUp() override
    {
        RealGlesFixture::SetUp();
        // A skip in the base SetUp leaves just that function, so it has to be checked here before
        // anything touches GL.
        if (IsSkipped())
            return;
        SetRealGfxDevice(&m_Device);
        m_Units.ResetAll();
        m_Units.unitsInUse = 0;
        // With -1 no unit counts as active, so the first bind has to issue glActiveTexture even
        // for unit 0.
        m_Units.activeUnit = -1;
        SetDeviceTextureUnitsGLES(&m_Units);
        RenderSurfaceHandle color, depth;
        InitBackBufferSurfacesGLES(&color, &depth);
        // The back-buffer surfaces are given the size of the headless surface that the tests draw
        // on.
        GetBackBufferColorSurfaceGLES()->width = VantuTesting::kHeadlessGlesSize;
        GetBackBufferColorSurfaceGLES()->height = VantuTesting::kHeadlessGlesSize;
        // Taken before the test body runs, so that TearDown can undo what a test changes in these
        // caps.
        m_SavedCaps = GetGraphicsCapsGLES();
    }
    void TearDown() override
    {
        // TearDown also runs for skipped tests. SetUp then stopped before filling m_SavedCaps, and
        // restoring it would overwrite the caps with values that were never saved.
        if (!IsSkipped())
        {
            GetGraphicsCapsGLES() = m_SavedCaps;
            gGles.glBindFramebuffer(GL_FRAMEBUFFER, 0);
            // The globals point at members of this fixture, which is destroyed after each test, so
            // they must be cleared before that.
            SetDeviceTextureUnitsGLES(nullptr);
            SetRealGfxDevice(nullptr);
        }
        RealGlesFixture::TearDown();
    }

    TextureID NewTexture() { return m_Device.CreateTextureID(); }

    RenderSurfaceHandle NewColorTarget(int width = kSize, int height = kSize, int samples = 1)
    {
        // A multisampled surface is created without a texture, as its samples live in a
        // renderbuffer; it has to be resolved before it can be sampled.
        return CreateRenderColorSurfaceGLES(samples > 1 ? 0 : NewTexture(), width, height, samples, 1, 2,
                                            kRTFormatARGB32, 0);
    }

    // Setting the targets just notes them as pending; the second call makes GL follow. Tests about
    // the lazy part call SetRenderTargetsGLES on its own instead.
    void Target(RenderSurfaceHandle color, RenderSurfaceHandle depth = nullptr)
    {
        GfxRenderTargetSetup setup;
        MakeRenderTargetSetup(setup, color, depth);
        SetRenderTargetsGLES(setup);
        BindPendingRenderTargets();
    }

    void ClearTo(float r, float g, float b, float a)
    {
        // The raw clear below acts on whatever framebuffer GL has bound. Without this bind, a
        // target that is still pending would be missed and the previous one cleared.
        BindPendingRenderTargets();
        gGles.glClearColor(r, g, b, a);
        gGles.glClear(GL_COLOR_BUFFER_BIT);
    }

    std::vector<uint8_t> Read(int width = kSize, int height = kSize)
    {
        // Four bytes per pixel and no row padding, so the red of pixel (x, y) is at (y * width +
        // x) * 4. A failed read-back fails the test but still returns the buffer.
        std::vector<uint8_t> pixels(size_t(width) * height * 4);
        ImageRef image(width, height, width * 4, kTexFormatRGBA32, pixels.data());
        EXPECT_TRUE(ReadbackImageGLES(0, 0, width, height, image));
        return pixels;
    }

    // The texture drawn into an 8x8 target, read back as RGBA.
    std::vector<uint8_t> Sample(TextureID texture)
    {
        // Compiled at the first use and kept for the rest of the test, so a loop over many formats
        // builds the program once.
        if (m_Program == nullptr)
        {
            m_Program.reset(new GlslGpuProgramGLES(std::string(kSampleProgram), m_ProgramOutput));
        }
        RenderSurfaceHandle target = NewColorTarget();
        Target(target);
        // Starts from transparent black, so pixels that the draw misses do not look like texels.
        ClearTo(0, 0, 0, 0);
        UseGlesProgram(m_Program->GetGLName());
        // Nearest filtering, clamped, without mipmaps: each pixel then shows a single unblended
        // texel, which exact comparison needs.
        SetTextureParamsGLES(m_Units, texture, 2, 0, 1, 0, false);
        SetTextureGLES(m_Units, 0, texture, 2);
        // One triangle with corners at (-1, -1), (3, -1) and (-1, 3) covers the whole target
        // without a diagonal seam. The shader maps x = -1 to uv 0 and x = 1 to uv 1. The centre of
        // the first of 8 pixels lies at x = -0.875, giving uv 0.0625, which is the centre of texel
        // 0.
        static const float kTriangle[] = {-1, -1, 0, 1, 3, -1, 0, 1, -1, 3, 0, 1};
        ResetGlesCallFilter();
        // With no array buffer bound, GL reads kTriangle as client memory; with one bound, the
        // pointer would be taken as an offset into it.
        gGles.glBindBuffer(GL_ARRAY_BUFFER, 0);
        gGles.glEnableVertexAttribArray(0);
        gGles.glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, kTriangle);
        // Blending, depth test and culling may be left on by earlier work and would change or drop
        // the pixels drawn here.
        gGles.glDisable(GL_BLEND);
        gGles.glDisable(GL_DEPTH_TEST);
        gGles.glDisable(GL_CULL_FACE);
        gGles.glDrawArrays(GL_TRIANGLES, 0, 3);
        // Has to come before the target is destroyed, since it reads the current target.
        std::vector<uint8_t> pixels = Read();
        DestroyRenderSurfaceGLES(&target);
        // Leaves the back buffer as the target. A caller that needs its own target again must set
        // it after sampling.
        Target(GetBackBufferColorSurfaceGLES(), GetBackBufferDepthSurfaceGLES());
        return pixels;
    }

    RecordingGfxDevice m_Device;
    TextureUnitsGLES m_Units;
    GraphicsCapsGLES m_SavedCaps;
    CreateGpuProgramOutput m_ProgramOutput;
    std::unique_ptr<GlslGpuProgramGLES> m_Program;
};

// Finds the largest difference and reports that byte alone, so a wrong image gives one message
// instead of hundreds. The index leads back to the pixel: byte 13 is 3 * 4 + 1, the green of pixel
// 3.
void ExpectNear(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected, int tolerance,
                const char* what)
{
    // Stops at a size mismatch, because the loop indexes both vectors with the size of the first.
    ASSERT_EQ(actual.size(), expected.size()) << what;
    int worst = 0;
    size_t at = 0;
    for (size_t i = 0; i < actual.size(); ++i)
    {
        int difference = std::abs(int(actual[i]) - int(expected[i]));
        if (difference > worst)
        {
            worst = difference;
            at = i;
        }
    }
    EXPECT_LE(worst, tolerance) << what << ": byte " << at << " is " << int(actual[at]) << ", expected "
                                << int(expected[at]);
}

TEST_F(openglesTextures, BindsAreFilteredPerUnitAndUnitsInUseGrow)
{
    Wrap_glBindTexture::Install();
    Wrap_glActiveTexture::Install();
    TextureID texture = NewTexture();
    // The GL name is made before the log is cleared, so calls issued while creating it are not
    // counted as binds.
    EnsureGLTextureName(texture);
    uint32_t name = FindGLTextureName(texture);
    WrappedCalls().clear();
    SetTextureGLES(m_Units, 0, texture, 2);
    SetTextureGLES(m_Units, 0, texture, 2);
    // Two identical requests lead to one select and one bind: the second is dropped because the
    // unit's record already holds the name.
    EXPECT_EQ(WrappedCalls(), (std::vector<std::string>{Call("glActiveTexture", GL_TEXTURE0),
                                                        Call("glBindTexture", GL_TEXTURE_2D, name)}));
    SetTextureGLES(m_Units, 1, texture, 2);
    // The count is the highest unit used plus one.
    EXPECT_EQ(m_Units.unitsInUse, 2);
    // A unit beyond those in use is bound even when its record names the texture.
    m_Units.units[5].boundName = int32_t(name);
    WrappedCalls().clear();
    SetTextureGLES(m_Units, 5, texture, 2);
    EXPECT_EQ(m_Units.unitsInUse, 6);
    EXPECT_EQ(WrappedCalls(), (std::vector<std::string>{Call("glActiveTexture", GL_TEXTURE0 + 5),
                                                        Call("glBindTexture", GL_TEXTURE_2D, name)}));
    DeleteTextureGLES(m_Units, texture);
    EXPECT_EQ(FindGLTextureName(texture), 0u);
    // The record must be forgotten along with the texture. GL may hand the same name to a new
    // texture, and a stale record would then filter out a bind that is needed.
    EXPECT_EQ(m_Units.units[5].boundName, -1);
}

TEST_F(openglesTextures, SamplerSettingsFollowFilterWrapAndMipmaps)
{
    Wrap_glTexParameteri::Install();
    TextureID texture = NewTexture();
    struct Case
    {
        int filter;
        int wrap;
        bool mips;
        GLint magnification;
        GLint minification;
    };
    // Filter 0 is nearest and 1 and 2 are linear. With mipmaps, 2 also blends between levels while
    // 0 and 1 take the nearest one. Wrap 0 repeats and 1 clamps.
    const Case cases[] = {
        {2, 0, false, GL_LINEAR, GL_LINEAR},
        {0, 1, false, GL_NEAREST, GL_NEAREST},
        {0, 0, true, GL_NEAREST, GL_NEAREST_MIPMAP_NEAREST},
        {1, 0, true, GL_LINEAR, GL_LINEAR_MIPMAP_NEAREST},
        {2, 1, true, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR},
    };
    // The expected list has exactly four calls, which leaves no room for an anisotropy setting
    // although level 4 is passed below.
    GetGraphicsCaps().hasAnisoFilter = false;
    for (const Case& c : cases)
    {
        // Each case must send all four settings again, even those it shares with the case before:
        // the third and fourth both repeat, yet both wrap calls are expected twice.
        WrappedCalls().clear();
        SetTextureParamsGLES(m_Units, texture, 2, c.filter, c.wrap, 4, c.mips);
        GLint wrap = c.wrap == 0 ? GL_REPEAT : GL_CLAMP_TO_EDGE;
        EXPECT_EQ(WrappedCalls(), (std::vector<std::string>{
                                      Call("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap),
                                      Call("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap),
                                      Call("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, c.magnification),
                                      Call("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, c.minification)}))
            << c.filter << (c.mips ? " with mipmaps" : "");
    }
    DeleteTextureGLES(m_Units, texture);
}

TEST_F(openglesTextures, UploadedFormatsSampleAsTheirCPUDecodes)
{
    struct Case
    {
        int format;
        int tolerance;
    };
    // The tolerance is the allowed difference per byte. It covers rounding where a GPU and the CPU
    // expand short channels differently: one step of a 4-bit channel is 255 / 15 = 17, one of a
    // 5-bit channel about 8.
    const Case cases[] = {
        {kTexFormatRGBA32, 0},        {kTexFormatARGB32, 0},     {kTexFormatRGB24, 0},      {kTexFormatBGRA32, 0},
        {kTexFormatRGB565, 8},        {kTexFormatRGBA4444, 17},  {kTexFormatARGB4444, 17},  {kTexFormatDXT1, 6},
        {kTexFormatDXT5, 6},          {kTexFormatETC_RGB4, 2},   {kTexFormatETC2_RGBA8, 2}, {kTexFormatEAC_R, 2},
        {kTexFormatPVRTC_RGBA4, 1},   {kTexFormatPVRTC_RGB2, 1}, {kTexFormatATC_RGBA8, 1},  {kTexFormatATC_RGB4, 1},
        {kTexFormatASTC_RGBA_4x4, 4},
    };
    // Opened ahead of the loop because the warnings checked at the end are printed while textures
    // are uploaded.
    ConsoleCapture console;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format);
        const bool compressed = IsCompressedTextureFormat(c.format);
        // PVRTC at 2 bits per pixel uses blocks of 8x4 texels and needs at least two each way, so
        // 16x8 is its smallest level here.
        const int width = c.format == kTexFormatPVRTC_RGB2 ? 16 : kSize;
        uint32_t size = CalculateImageSize(width, kSize, c.format);
        std::vector<uint8_t> data(size);
        // The seed depends on the format alone, so a failure repeats with the same bytes. Bits 16
        // to 23 are taken because the low bits of such a generator repeat quickly.
        uint32_t seed = 12345u + uint32_t(c.format);
        for (uint8_t& byte : data)
        {
            seed = seed * 1103515245u + 12345u;
            byte = uint8_t(seed >> 16);
        }
        // Opaque alpha where a format keeps it apart, so blending plays no part.
        std::vector<uint8_t> expected(size_t(width) * kSize * 4);
        // The expected texels come from the CPU: the decoder for block formats, a blit to RGBA32
        // for the others. A mismatch can therefore lie in either path, not just in the upload.
        if (compressed)
        {
            ASSERT_TRUE(DecompressTextureData(c.format, width, kSize, 0, data.data(), width, kSize, expected.data()));
        }
        else
        {
            ImageRef from(width, kSize, int32_t(GetRowBytesFromWidthAndFormat(width, c.format)), c.format, data.data());
            ImageRef to(width, kSize, width * 4, kTexFormatRGBA32, expected.data());
            to.BlitImage(from);
        }
        TextureID texture = NewTexture();
        UploadTextureGLES(m_Units, texture, 2, c.format, data.data(), data.size(), data.size(), width, kSize, 1, 1, 0);
        std::vector<uint8_t> sampled = Sample(texture);
        if (width != kSize)
        {
            // The 16-texel-wide level is drawn into 8 pixels: every other texel.
            std::vector<uint8_t> every(size_t(kSize) * kSize * 4);
            // Pixel x has its centre at (x + 0.5) / 8, which is 2x + 1 in a 16-texel row, and
            // nearest sampling rounds down to that texel. Pixel 3 thus shows texel 7, hence the +
            // 1.
            for (int y = 0; y < kSize; ++y)
                for (int x = 0; x < kSize; ++x)
                    std::memcpy(&every[(y * kSize + x) * 4], &expected[(y * width + x * 2 + 1) * 4], 4);
            expected.swap(every);
        }
        ExpectNear(sampled, expected, c.tolerance, "sampled texels");
        DeleteTextureGLES(m_Units, texture);
    }
    std::string printed = console.Text();
    // The search finds one copy of the warning and does not count them. Both checks expect a
    // driver that lacks PVRTC and ATC, where the upload falls back to the CPU decoder.
    EXPECT_NE(printed.find("WARNING: PVRTC texture format is not supported, decompressing texture\n"),
              std::string::npos);
    EXPECT_NE(printed.find("WARNING: ATC texture format is not supported, decompressing texture\n"), std::string::npos);
}

TEST_F(openglesTextures, SubDataAndMipChainsLandInTheirLevels)
{
    TextureID texture = NewTexture();
    // Four levels one after another: 256 + 64 + 16 + 4 = 340 bytes.
    std::vector<uint8_t> chain(size_t(kSize) * kSize * 4 + 4 * 4 * 4 + 2 * 2 * 4 + 4, 0);
    // Just the top level is filled with 200. The smaller ones stay 0, so data that lands in the
    // wrong level shows up in the sampled red.
    std::memset(chain.data(), 200, size_t(kSize) * kSize * 4);
    UploadTextureGLES(m_Units, texture, 2, kTexFormatRGBA32, chain.data(), chain.size(), chain.size(), kSize, kSize, 1,
                      4, 0);
    const uint8_t patch[4 * 2 * 4] = {10, 20, 30, 255, 10, 20, 30, 255, 10, 20, 30, 255, 10, 20, 30, 255,
                                      10, 20, 30, 255, 10, 20, 30, 255, 10, 20, 30, 255, 10, 20, 30, 255};
    // Writes a patch 4 wide and 2 high at (2, 3) of level 0, which takes all 32 bytes.
    UploadTextureSubData2DGLES(m_Units, texture, patch, sizeof(patch), 0, 2, 3, 4, 2, kTexFormatRGBA32, 0);
    // Data too short for the rectangle uploads nothing.
    UploadTextureSubData2DGLES(m_Units, texture, patch, 8, 0, 0, 0, 4, 2, kTexFormatRGBA32, 0);
    std::vector<uint8_t> sampled = Sample(texture);
    for (int y = 0; y < kSize; ++y)
    {
        for (int x = 0; x < kSize; ++x)
        {
            // Texel (2, 3) must be 10 and (6, 3) must be 200. The refused upload aimed at (0, 0),
            // so had it gone through, the texels there would read 10 and fail.
            bool inPatch = x >= 2 && x < 6 && y >= 3 && y < 5;
            EXPECT_EQ(sampled[(y * kSize + x) * 4], inPatch ? 10 : 200) << x << "," << y;
        }
    }
    DeleteTextureGLES(m_Units, texture);
}

TEST_F(openglesTextures, TargetsBindLazilyAndReadbackReadsTheTargetTheCallerSet)
{
    RenderSurfaceHandle color = NewColorTarget();
    RenderSurfaceHandle depth = CreateRenderDepthSurfaceGLES(0, kSize, kSize, 1, 2, 2, 0);
    Target(color, depth);
    ClearTo(1, 0, 0, 1);
    GLint bits = 0;
    // The query answers for the framebuffer now bound, so it relies on ClearTo having bound the
    // target with its depth surface.
    gGles.glGetIntegerv(GL_DEPTH_BITS, &bits);
    EXPECT_GE(bits, 16);

    // Counting starts after the first target is bound, so the later checks see just the changes
    // made from here on.
    int changes = m_Device.GetFrameStats().renderTargetChanges;
    GfxRenderTargetSetup setup;
    MakeRenderTargetSetup(setup, color, depth);
    setup.colorLoadAction[0] = 2;
    SetRenderTargetsGLES(setup);
    EXPECT_EQ(m_Device.GetFrameStats().renderTargetChanges, changes) << "load actions are no change";

    // The back buffer is only pending: the read-back must read it, not the target.
    SetRenderTargetsGLES(GetBackBufferSetupGLES());
    EXPECT_FALSE(IsRenderTargetBoundGLES());
    ClearTo(0, 0, 1, 1);
    std::vector<uint8_t> pixels = Read(4, 4);
    EXPECT_EQ(pixels[0], 0);
    // Byte 2 is blue: the back buffer was cleared to blue and the texture target to red, so one
    // pixel tells which of them was read.
    EXPECT_EQ(pixels[2], 255);
    Target(color, depth);
    pixels = Read(4, 4);
    EXPECT_EQ(pixels[0], 255);
    EXPECT_EQ(pixels[2], 0);
    // One change to the back buffer and one back again. Setting the same surfaces with another
    // load action added none.
    EXPECT_EQ(m_Device.GetFrameStats().renderTargetChanges, changes + 2);

    // Two setups that differ only in the mip level get two framebuffers.
    GfxRenderTargetSetup mip1 = setup;
    mip1.mipLevel = 1;
    // Framebuffers are kept per setup, and the mip level is part of what tells setups apart. If it
    // were ignored, drawing to level 1 would land in level 0.
    EXPECT_NE(GetFramebufferForSetup(setup), GetFramebufferForSetup(mip1));
    EXPECT_EQ(GetFramebufferForSetup(setup), GetFramebufferForSetup(setup));
    // The back buffer has neither: a setup of its surfaces as a caller builds
    // it, with any level or face, is the back buffer's own framebuffer.
    for (int face : {0, 3})
    {
        GfxRenderTargetSetup back;
        back.color[0] = GetBackBufferColorSurfaceGLES();
        back.depth = GetBackBufferDepthSurfaceGLES();
        back.colorCount = 1;
        back.cubemapFace = face;
        back.mipLevel = face;
        EXPECT_EQ(GetFramebufferForSetup(back), GetFramebufferForSetup(GetBackBufferSetupGLES())) << face;
    }

    // The back buffer becomes the target first, because destroying a surface still in use prints a
    // warning and switches targets by itself.
    Target(GetBackBufferColorSurfaceGLES(), GetBackBufferDepthSurfaceGLES());
    DestroyRenderSurfaceGLES(&color);
    DestroyRenderSurfaceGLES(&depth);
    // Destroying clears the caller's handle through the pointer it is given.
    EXPECT_EQ(color, nullptr);
}

TEST_F(openglesTextures, DestroyingAPendingTargetFallsBackToTheBackBuffer)
{
    RenderSurfaceHandle color = NewColorTarget();
    GfxRenderTargetSetup setup;
    MakeRenderTargetSetup(setup, color, nullptr);
    // Set but not bound: BindPendingRenderTargets is left out on purpose, so GL has not seen this
    // target when it is destroyed.
    SetRenderTargetsGLES(setup);
    // Installed just before the destruction, so the empty log at the end speaks for that step: no
    // framebuffer was generated for a surface about to vanish.
    Wrap_glGenFramebuffers::Install();
    ConsoleCapture console;
    DestroyRenderSurfaceGLES(&color);
    EXPECT_NE(console.Text().find("RenderTexture warning: Destroying active render texture. Switching to main "
                                  "context."),
              std::string::npos);
    EXPECT_FALSE(IsRenderTargetBoundGLES()) << "nothing is bound for a target that was only pending";
    EXPECT_EQ(GetPendingRenderTargetsGLES().color[0], GetBackBufferColorSurfaceGLES());
    EXPECT_TRUE(WrappedCalls().empty());
}

TEST_F(openglesTextures, AnIncompleteFramebufferIsReportedOncePerSetup)
{
    // A texture without storage cannot be drawn into.
    RenderSurfaceGLES* bare = CreateRenderSurfaceGLES(true, 2, NewTexture(), 0, GL_RGBA8, 0, kSize, kSize, 1);
    GfxRenderTargetSetup setup;
    MakeRenderTargetSetup(setup, bare, nullptr);
    ConsoleCapture console;
    // Asked for twice with the same setup: the first call reports the failure, the second must
    // stay quiet, or a broken target would fill the log each frame.
    GetFramebufferForSetup(setup);
    GetFramebufferForSetup(setup);
    std::string printed = console.Text();
    size_t first = printed.find("OpenGL ES framebuffer incomplete");
    ASSERT_NE(first, std::string::npos);
    // The second search starts one character past the first hit, so it finds a repeated message
    // but not the first one again.
    EXPECT_EQ(printed.find("OpenGL ES framebuffer incomplete", first + 1), std::string::npos);
    RenderSurfaceHandle handle = bare;
    DestroyRenderSurfaceGLES(&handle);
}

TEST_F(openglesTextures, MultisampledTargetsResolveAndGrabsOfPartsGoThroughATemporarySurface)
{
    RenderSurfaceHandle msaa = NewColorTarget(kSize, kSize, 4);
    EXPECT_EQ(msaa->samples, 4);
    EXPECT_NE(static_cast<RenderSurfaceGLES*>(msaa)->renderbuffer, 0u);
    RenderSurfaceHandle resolved = NewColorTarget();
    RenderSurfaceHandle grabbed = NewColorTarget();
    RenderSurfaceHandle part = NewColorTarget();
    // Both destinations start black, so green found in them later can only come from the grabs.
    Target(grabbed);
    ClearTo(0, 0, 0, 0);
    Target(part);
    ClearTo(0, 0, 0, 0);

    Target(msaa);
    ClearTo(0, 1, 0, 1);
    ResolveColorSurfaceGLES(msaa, resolved);

    // Installed after the explicit resolve above, whose own blit would otherwise be counted with
    // those of the grabs.
    Wrap_blitFramebuffer::Install();
    GrabIntoRenderTextureGLES(grabbed, 0, 0, kSize, kSize);
    EXPECT_EQ(WrappedCalls().size(), 1u) << "a whole-target grab resolves straight into the surface";
    WrappedCalls().clear();
    // Takes the 4x4 square at (2, 2) of the current target. The log shows a single blit, so the
    // step from the temporary surface to the texture does not go through blitFramebuffer.
    GrabIntoRenderTextureGLES(part, 2, 2, 4, 4);
    EXPECT_EQ(WrappedCalls().size(), 1u) << "a part resolves into a temporary surface first";

    for (RenderSurfaceHandle surface : {resolved, grabbed})
    {
        Target(surface);
        std::vector<uint8_t> pixels = Read();
        EXPECT_EQ(pixels[1], 255);
        // Checks the green of the last pixel, byte 63 * 4 + 1 = 253, so together with the first
        // pixel both far corners are covered.
        EXPECT_EQ(pixels[(kSize * kSize - 1) * 4 + 1], 255);
    }
    Target(part);
    std::vector<uint8_t> pixels = Read();
    EXPECT_EQ(pixels[1], 255) << "the grabbed part lands at the texture's origin";
    // Pixel (3, 3) is the last one inside the grabbed square and (4, 4) the first outside on the
    // diagonal, so the pair pins down its size.
    EXPECT_EQ(pixels[(3 * kSize + 3) * 4 + 1], 255);
    EXPECT_EQ(pixels[(4 * kSize + 4) * 4 + 1], 0) << "outside the 4x4 part";

    ConsoleCapture console;
    // The source has a single sample and so nothing to resolve; the call has to report this
    // instead of copying.
    ResolveColorSurfaceGLES(resolved, grabbed);
    EXPECT_NE(console.Text().find("RenderTexture: Resolving NULL buffers."), std::string::npos);

    Target(GetBackBufferColorSurfaceGLES(), GetBackBufferDepthSurfaceGLES());
    // The loop variable is a copy, so the four locals keep their old handles and must not be used
    // after this.
    for (RenderSurfaceHandle surface : {msaa, resolved, grabbed, part})
        DestroyRenderSurfaceGLES(&surface);
}

TEST_F(openglesTextures, ReadbackToTextureTakesOnlyItsFormats)
{
    RenderSurfaceHandle color = NewColorTarget();
    Target(color);
    ClearTo(0, 0, 1, 1);
    std::vector<uint8_t> pixels(16 * 16 * 2, 0);
    ImageRef argb4444(16, 16, 32, kTexFormatARGB4444, pixels.data());
    // Refuses a 16-bit image and, as the next check shows, leaves its memory as it was.
    EXPECT_FALSE(ReadbackImageToTextureGLES(argb4444, 0, 0, 4, 4, 0, 0));
    EXPECT_EQ(pixels, std::vector<uint8_t>(pixels.size(), 0));

    std::vector<uint8_t> rgba(16 * 16 * 4, 0);
    ImageRef image(16, 16, 64, kTexFormatRGBA32, rgba.data());
    EXPECT_TRUE(ReadbackImageToTextureGLES(image, 0, 0, 4, 4, 8, 8));
    // The 4x4 read goes to (8, 8) in a 16-wide image: byte (8 * 16 + 8) * 4 + 2 = 546 is the blue
    // of its first pixel. The row below that index must stay untouched.
    EXPECT_EQ(rgba[(8 * 16 + 8) * 4 + 2], 255);
    EXPECT_EQ(rgba[(7 * 16 + 8) * 4 + 2], 0);
    Target(GetBackBufferColorSurfaceGLES(), GetBackBufferDepthSurfaceGLES());
    DestroyRenderSurfaceGLES(&color);
}
TEST_F(openglesTextures, AFramebufferTakesTheLabelItsAttachmentsShare)
{
    if (!HasGLExtension("GL_EXT_debug_label"))
        GTEST_SKIP() << "no debug labels";
    // The loader found the extension's entries, which the library does not
    // export.
    ASSERT_TRUE(GetGraphicsCapsGLES().hasDebugLabels);
    RenderSurfaceHandle first = NewColorTarget();
    RenderSurfaceHandle second = NewColorTarget();
    // Labels the GL texture behind a surface. A length of 0 tells the extension to read the text
    // up to its null.
    auto label = [](RenderSurfaceHandle surface, const char* text)
    { gGlesExt.labelObject(0x1702, FindGLTextureName(surface->textureID), 0, text); };
    auto framebufferLabel = [](uint32_t framebuffer)
    {
        char text[64] = {};
        GLsizei length = 0;
        gGlesExt.getObjectLabel(0x8D40, framebuffer, sizeof(text), &length, text);
        // Uses the length that GL reports, so a framebuffer without a label gives an empty string.
        return std::string(text, size_t(length));
    };
    // The labels have to be in place before the framebuffer is first asked for, since that is when
    // it takes its name.
    label(first, "Shadow");
    label(second, "Shadow");
    GfxRenderTargetSetup setup;
    MakeRenderTargetSetup(setup, first, nullptr);
    setup.color[1] = second;
    setup.colorCount = 2;
    EXPECT_EQ(framebufferLabel(GetFramebufferForSetup(setup)), "Shadow");
    label(second, "Other");
    setup.mipLevel = 0;
    // Another face makes this a different setup. With the old one, the framebuffer already named
    // "Shadow" would come back and the changed label would go unnoticed.
    setup.cubemapFace = 1;
    EXPECT_EQ(framebufferLabel(GetFramebufferForSetup(setup)), "") << "labels that differ name nothing";
    DestroyRenderSurfaceGLES(&first);
    DestroyRenderSurfaceGLES(&second);
}

TEST_F(openglesTextures, BGRARenderTexturesAreAllocatedAndSampled)
{
    // Drivers refuse BGRA as immutable storage: the texture takes mutable
    // storage with the unsized format, and what is drawn into it samples back.
    const int kRenderTextureBGRA32 = 20;
    // GL hands out one pending error per call, so the loop runs until none is left. Otherwise an
    // error from earlier work would fail the check after the clear.
    while (gGles.glGetError() != GL_NO_ERROR)
    {
    }
    TextureID texture = NewTexture();
    RenderSurfaceHandle color = CreateRenderColorSurfaceGLES(texture, kSize, kSize, 1, 1, 2, kRenderTextureBGRA32, 0);
    ASSERT_NE(color, nullptr);
    Target(color);
    ClearTo(1.0f, 0.5f, 0.25f, 1.0f);
    EXPECT_EQ(gGles.glGetError(), (GLenum)GL_NO_ERROR);
    // Takes the texture off the render target before it is sampled; reading a texture while
    // drawing into it is undefined in GL.
    Target(GetBackBufferColorSurfaceGLES(), GetBackBufferDepthSurfaceGLES());
    std::vector<uint8_t> expected;
    for (int i = 0; i < kSize * kSize; ++i)
        expected.insert(expected.end(), {255, 128, 64, 255});
    // 0.5 and 0.25 become 127.5 and 63.75 on the 0 to 255 scale, so a tolerance of 1 absorbs the
    // rounding. Red 255 and blue 64 lie far apart, so swapped channels would fail.
    ExpectNear(Sample(texture), expected, 1, "BGRA render texture");
    DestroyRenderSurfaceGLES(&color);
}
}  // namespace
