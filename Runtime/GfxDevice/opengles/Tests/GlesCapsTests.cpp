/*
 * Checks how the renderer's capabilities are detected and how format, depth and storage choices
 * follow from them. Most tests run on a fake driver: they set its strings, limits and symbols
 * through Fake(), run the loader and the version's own init, then read the process-wide records or
 * call the translation functions that depend on them. Fake values must be set before detection,
 * because the records are filled then. Tests of allocation also compare the log of GL calls. The
 * last test repeats detection for both renderers on a real headless context.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileSystemSetup.h"
#include "Runtime/Files/TemporaryCachePath.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TexEnv.h"
#include "Runtime/GfxDevice/opengles/GlesCaps.h"
#include "Runtime/GfxDevice/opengles/GlesEntryTable.h"
#include "Runtime/GfxDevice/opengles/GlesFormatValues.h"
#include "Runtime/Testing/HeadlessGlesContext.h"
#include "Runtime/GfxDevice/opengles/Tests/RecordingGles.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Testing/ConsoleCapture.h"

using GlesTest::Call;
using GlesTest::Fake;
using GlesTest::TakeCalls;

namespace
{
// Installs the fake driver around every test. The capabilities themselves live in the process-wide
// record, so they outlast a test and Detect has to start them afresh.
class openglesCaps : public ::testing::Test
{
protected:
    void SetUp() override { GlesTest::InstallFakeGles(); }
    void TearDown() override { GlesTest::UninstallFakeGles(); }
    // Device creation's order: the loader's steps, then the version's own.
    // The GLES code reads the process's record, so detection fills that one.
    void Detect(GfxRenderer renderer)
    {
        // Several tests detect twice. Clearing the record first keeps a flag from the earlier run
        // from satisfying a later check.
        m_Caps = GraphicsCaps();
        LoadGlesEntryPoints(renderer, m_Caps);
        if (renderer == kGfxRendererOpenGLES30)
            InitGLES30Caps(m_Caps);
        else
            InitGLES20Caps(m_Caps);
        // Loading and detection make GL calls of their own. Emptying the log here means a later
        // TakeCalls returns just what the test itself caused.
        TakeCalls();
    }
    // A reference, so the reset in Detect assigns into the process's record, which the functions
    // under test read, and not into a private copy.
    GraphicsCaps& m_Caps = GetGraphicsCaps();
};

// The major version comes from the string and not from the requested renderer: "OpenGL ES 3.0"
// gives 3 although detection runs as 2.0. Runs of spaces before the number and after it are
// skipped, but the double space inside the driver text is kept. The prefix has to stand at the
// start, so the WebGL string, which holds "OpenGL ES 2.0" further on, gives 0. Without any driver
// text the field reads "n/a".
TEST_F(openglesCaps, VersionStringGivesTheMajorVersionAndTheDriverText)
{
    struct Case
    {
        const char* version;
        int major;
        const char* driver;
    };
    const Case cases[] = {
        {"OpenGL ES 2.0 Build 1.9  of the driver", 2, "Build 1.9  of the driver"},
        {"OpenGL ES 3.0", 3, "n/a"},
        {"OpenGL  ES   3.1 x", 3, "x"},
        {"OpenGL ES-CM 1.1", 0, "n/a"},
        {"WebGL 1.0 (OpenGL ES 2.0)", 0, "n/a"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.version);
        Fake().version = c.version;
        Detect(kGfxRendererOpenGLES20);
        EXPECT_EQ(GetGraphicsCapsGLES().glesMajorVersion, c.major);
        EXPECT_EQ(m_Caps.driverString, c.driver);
        EXPECT_EQ(m_Caps.fixedVersionString, c.version);
    }
}

TEST_F(openglesCaps, ExtensionsCountOnlyAsWholeWords)
{
    // The first name merely begins with GL_OES_texture_npot, so a plain substring search would
    // wrongly raise npotSupport to 2. The second name ends the string with no space after it and
    // must still be found.
    Fake().extensions = "GL_OES_texture_npot_and_more GL_EXT_blend_minmax";
    Detect(kGfxRendererOpenGLES20);
    EXPECT_EQ(m_Caps.npotSupport, 1);
    EXPECT_TRUE(m_Caps.hasBlendMinMax);

    Fake().extensions = "GL_OES_texture_npot";
    Detect(kGfxRendererOpenGLES20);
    EXPECT_EQ(m_Caps.npotSupport, 2);
    EXPECT_FALSE(m_Caps.hasBlendMinMax);
}

TEST_F(openglesCaps, MissingStringsAreRecordedAndPrinted)
{
    Fake().noExtensionString = true;
    Fake().renderer = "Adreno (TM) 330";
    // The capture has to exist before Detect, since the loader prints the strings while it runs.
    ConsoleCapture console;
    Detect(kGfxRendererOpenGLES30);
    std::string text = console.Text();
    // The four lines are searched as one piece, so their order and adjacency are checked along
    // with their text.
    EXPECT_NE(text.find("Renderer: Adreno (TM) 330\nVendor:   Fake Vendor\nVersion:  OpenGL ES 3.0 Fake Driver\n"
                        "GLES:     3\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("glGetString(GL_EXTENSIONS) - failure"), std::string::npos) << text;
    EXPECT_FALSE(HasGLExtension("GL_OES_texture_npot"));
    // Adreno keeps its fixed-function transforms out of uniform buffers.
    EXPECT_FALSE(GetGraphicsCapsGLES().ffTransformsInUniformBuffer);
    // Under 3.0 the flag is set although no extension could be read, because framebuffer
    // invalidation belongs to the core version.
    EXPECT_TRUE(GetGraphicsCapsGLES().discardOnBind);
}

TEST_F(openglesCaps, VendorFlagsDecideHowTargetsAreLoadedAndKept)
{
    // Adreno discards on bind only with the discard extension (2.0).
    Fake().renderer = "Adreno (TM) 530";
    Detect(kGfxRendererOpenGLES20);
    EXPECT_TRUE(GetGraphicsCapsGLES().isAdreno);
    EXPECT_FALSE(GetGraphicsCapsGLES().discardOnBind);
    EXPECT_TRUE(GetGraphicsCapsGLES().clearOnBind);
    EXPECT_TRUE(GetGraphicsCapsGLES().useHighpInFragment);

    // The renderer string stays as set above, so the extension alone accounts for the flag
    // changing from false to true.
    Fake().extensions = "GL_EXT_discard_framebuffer";
    Detect(kGfxRendererOpenGLES20);
    EXPECT_TRUE(GetGraphicsCapsGLES().discardOnBind);
    // Every GPU is planned as a tiler.
    EXPECT_TRUE(GetGraphicsCapsGLES().isPowerVR);
    EXPECT_TRUE(m_Caps.hasTiledGPU);
}

// Texture units are held between 1 and 32: a driver reporting 48 gives 32, one reporting 0 gives
// 1, and 8 passes unchanged. One driver limit feeds all three unit counts. Vertex attributes are
// cut to 11 under 3.0, while 2.0 keeps the reported 16.
TEST_F(openglesCaps, LimitsAreClampedToWhatTheEngineAddresses)
{
    struct Case
    {
        int units, expectedUnits, attributes, expectedAttributes2, expectedAttributes3;
    };
    const Case cases[] = {{48, 32, 16, 16, 11}, {0, 1, 8, 8, 8}, {8, 8, 11, 11, 11}};
    for (const Case& c : cases)
    {
        Fake().integers[GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS] = c.units;
        Fake().integers[GL_MAX_VERTEX_ATTRIBS] = c.attributes;
        Detect(kGfxRendererOpenGLES20);
        EXPECT_EQ(m_Caps.maxTexUnits, c.expectedUnits);
        EXPECT_EQ(m_Caps.maxTexImageUnits, c.expectedUnits);
        EXPECT_EQ(m_Caps.maxTexCoords, c.expectedUnits);
        EXPECT_EQ(GetGraphicsCapsGLES().maxVertexAttribs, c.expectedAttributes2);
        // Runs on the same fake limits as the detection before it, so a different attribute count
        // can only come from the renderer.
        Detect(kGfxRendererOpenGLES30);
        EXPECT_EQ(GetGraphicsCapsGLES().maxVertexAttribs, c.expectedAttributes3);
    }
}

// A quarter of 1000 is 250, which rounds up to 256. 1025 gives 256.25, and the fraction counts: it
// goes on to 512, where integer division would have stopped at 256. 3 gives 0.75 and so 1, while 0
// stays 0 and is not lifted to the smallest power.
TEST(openglesCapsVideoMemory, IsAQuarterOfThePhysicalMemoryRoundedUpToAPowerOfTwo)
{
    EXPECT_EQ(VideoMemoryFromPhysicalMB(1000), 256.0f);
    EXPECT_EQ(VideoMemoryFromPhysicalMB(1025), 512.0f);
    EXPECT_EQ(VideoMemoryFromPhysicalMB(3), 1.0f);
    EXPECT_EQ(VideoMemoryFromPhysicalMB(0), 0.0f);
}

TEST_F(openglesCaps, TextureFormatsFollowTheExtensions)
{
    // The list offers PVRTC, red-green textures and half floats, but neither full floats nor any
    // of ETC, ETC2 or DXT, hence the false results below.
    Fake().extensions = "GL_IMG_texture_compression_pvrtc GL_EXT_texture_rg GL_OES_texture_half_float";
    Detect(kGfxRendererOpenGLES20);
    const bool* tex = m_Caps.supportsTextureFormat;
    EXPECT_TRUE(tex[kTexFormatPVRTC_RGBA2]);
    EXPECT_TRUE(tex[kTexFormatRHalf]);
    EXPECT_TRUE(tex[kTexFormatRGBAHalf]);
    EXPECT_FALSE(tex[kTexFormatRFloat]);
    EXPECT_FALSE(tex[kTexFormatETC2_RGB]);
    EXPECT_FALSE(tex[kTexFormatETC_RGB4]);
    EXPECT_FALSE(tex[kTexFormatARGB32]);
    EXPECT_FALSE(tex[kTexFormatDXT1]);

    // Intel does not filter half floats well enough.
    Fake().renderer = "Intel HD";
    // The half float extension is still listed from above, so the renderer string is what turns
    // RGBAHalf off.
    Detect(kGfxRendererOpenGLES30);
    EXPECT_FALSE(m_Caps.supportsTextureFormat[kTexFormatRGBAHalf]);
    EXPECT_TRUE(m_Caps.supportsTextureFormat[kTexFormatETC2_RGBA8]);
    // ETC2 is core in 3.0 and its decoders read ETC1 blocks, so the older format becomes available
    // without an extension.
    EXPECT_TRUE(m_Caps.supportsTextureFormat[kTexFormatETC_RGB4]);
    EXPECT_TRUE(m_Caps.supportsRenderTextureFormat[kRTFormatDepth]);
    EXPECT_TRUE(m_Caps.supportsRenderTextureFormat[kRTFormatR8]);
}

TEST_F(openglesCaps, FormatTranslationsHonourTheCapabilities)
{
    Fake().extensions = "GL_EXT_pvrtc_sRGB GL_EXT_sRGB GL_NV_sRGB_formats";
    Detect(kGfxRendererOpenGLES20);
    // The second argument asks for sRGB: the same PVRTC format gives one value with it and another
    // without.
    EXPECT_EQ(TextureFormatToGLInternalFormat(kTexFormatPVRTC_RGBA2, true), 0x8A56u);
    EXPECT_EQ(TextureFormatToGLInternalFormat(kTexFormatPVRTC_RGBA2, false), 0x8C03u);
    EXPECT_EQ(TextureFormatToGLInternalFormat(kTexFormatRGBA32, true), 0x8C42u);
    EXPECT_EQ(TextureFormatToGLInternalFormat(kTexFormatDXT5, true), 0x8C4Fu);
    EXPECT_EQ(TextureFormatToGLInternalFormat(kTexFormatETC_RGB4, false), 0x8D64u);
    EXPECT_EQ(TextureFormatToGLInternalFormat(kTexFormatASTC_RGBA_10x10, false), 0x93BBu);
    // Zero stands for a format that has no GL internal format, so callers can test the result.
    EXPECT_EQ(TextureFormatToGLInternalFormat(kTexFormatYUY2, false), 0u);
    // Unsized formats on 2.0; BGRA goes as RGBA without texture storage.
    EXPECT_EQ(GLInternalFormatForTexImage(GL_RGBA8), (uint32_t)GL_RGBA);
    EXPECT_EQ(GLInternalFormatForTexImage(kGLBGRA8), (uint32_t)GL_RGBA);

    Detect(kGfxRendererOpenGLES30);
    EXPECT_EQ(TextureFormatToGLInternalFormat(kTexFormatRGBA32, true), (uint32_t)GL_SRGB8_ALPHA8);
    // Under 2.0 the same format had a value of its own. Here it is sent as ETC2, which is a
    // superset of ETC1.
    EXPECT_EQ(TextureFormatToGLInternalFormat(kTexFormatETC_RGB4, false), (uint32_t)GL_COMPRESSED_RGB8_ETC2);
    EXPECT_EQ(GLInternalFormatForTexImage(GL_RGBA8), (uint32_t)GL_RGBA8);
    // No sized BGRA format is taken by glTexImage2D.
    EXPECT_EQ(GLInternalFormatForTexImage(kGLBGRA8), kGLBGRA);

    struct Reverse
    {
        uint32_t internalFormat;
        int format;
    };
    // The reverse mapping drops the colour space: GL_RGBA8 and GL_SRGB8_ALPHA8 both give RGBA32,
    // so a round trip does not tell whether the texture was sRGB.
    const Reverse reverse[] = {
        {GL_ALPHA, kTexFormatAlpha8},
        {kGLLuminance8Alpha8, kTexFormatR16},
        {GL_RGBA4, kTexFormatARGB4444},
        {GL_RGBA32F, kTexFormatRGBAFloat},
        {GL_COMPRESSED_RGB8_ETC2, kTexFormatETC2_RGB},
        {0x93B4, kTexFormatASTC_RGB_6x6},
        {kGLSRGBDXT3, kTexFormatDXT3},
        {GL_RGBA8, kTexFormatRGBA32},
        {GL_SRGB8_ALPHA8, kTexFormatRGBA32},
        {kGLBGRA8, kTexFormatBGRA32},
    };
    for (const Reverse& r : reverse)
        EXPECT_EQ(GLInternalFormatToTextureFormat(r.internalFormat), r.format) << std::hex << r.internalFormat;
    EXPECT_EQ(GLInternalFormatToRenderTextureFormat(GL_RGB10_A2), kRTFormatARGB2101010);
    // Render textures have their own format list. The same GL_RGBA8 that reads back as RGBA32 for
    // a texture is ARGB32 here.
    EXPECT_EQ(GLInternalFormatToRenderTextureFormat(GL_RGBA8), kRTFormatARGB32);
    EXPECT_EQ(RenderTextureFormatToGLInternalFormat(kRTFormatDefaultHDR), (uint32_t)GL_R11F_G11F_B10F);
    EXPECT_EQ(RenderTextureFormatToGLInternalFormat(22), 0u);
    EXPECT_EQ(GLInternalFormatToType(GL_RGBA16F), (uint32_t)GL_HALF_FLOAT);
    EXPECT_EQ(GLInternalFormatToFormat(GL_RG32I), (uint32_t)GL_RG_INTEGER);
}

// Request 0 means no depth buffer and gives 0. Request 2 takes the best the driver has: packed
// depth and stencil on 3.0, plain 24-bit depth when only GL_OES_depth24 is listed, and nonlinear
// 16-bit depth when that is the sole extension, where requests 1 and 2 end up equal.
TEST_F(openglesCaps, DepthFormatsFallBackStepByStep)
{
    Fake().extensions = "GL_OES_depth24";
    Detect(kGfxRendererOpenGLES20);
    EXPECT_EQ(GetDepthGLFormat(0), 0u);
    EXPECT_EQ(GetDepthGLFormat(2), (uint32_t)GL_DEPTH_COMPONENT24);
    Fake().extensions = "GL_NV_depth_nonlinear";
    Detect(kGfxRendererOpenGLES20);
    EXPECT_EQ(GetDepthGLFormat(1), kGLDepth16Nonlinear);
    EXPECT_EQ(GetDepthGLFormat(2), kGLDepth16Nonlinear);
    Detect(kGfxRendererOpenGLES30);
    EXPECT_EQ(GetDepthGLFormat(2), (uint32_t)GL_DEPTH24_STENCIL8);
}

TEST_F(openglesCaps, TexStorageAllocatesEveryLevelAndLimitsTheUploadedOnes)
{
    Fake().extensions = "GL_EXT_texture_storage GL_APPLE_texture_max_level";
    // The extension name alone is not enough, as the function must also resolve. Calls through the
    // EXT symbol are logged under the core name.
    Fake().symbols = {"glTexStorage2DEXT"};
    Detect(kGfxRendererOpenGLES20);
    // A 256x256 PVRTC 4-bit texture: levels below 8x8 are not uploaded.
    EXPECT_EQ(AllocateTexStorage(Shadrel::kTexDim2D, kGLPVRTC_RGBA4, 256, 256, 1, 9), 6);
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{
                               Call("glTexStorage2D", GL_TEXTURE_2D, 9, kGLPVRTC_RGBA4, 256, 256),
                               Call("glTexParameteri", GL_TEXTURE_2D, kGLTextureMaxLevel, 5),
                           }));
    EXPECT_EQ(AllocateTexStorage(Shadrel::kTexDim2D, GL_RGBA8, 4, 4, 1, 1), 1);
    // Already immutable: nothing more to allocate.
    Fake().textureImmutable = 1;
    // Throws away the calls of the 4x4 allocation, so the empty log below speaks for the immutable
    // texture alone.
    TakeCalls();
    EXPECT_EQ(AllocateTexStorage(Shadrel::kTexDim2D, GL_RGBA8, 64, 64, 1, 7), 7);
    EXPECT_TRUE(TakeCalls().empty());
    // Alpha and luminance need storage for them too (2.0 has it with the extension).
    EXPECT_TRUE(CanUseTexStorage(GL_ALPHA));
    Detect(kGfxRendererOpenGLES30);
    EXPECT_FALSE(CanUseTexStorage(GL_LUMINANCE_ALPHA));
    // The smallest size depends on the texture's dimension as well as its format: four-bit PVRTC
    // needs 16 on a cube, against 8 for the 2D texture above.
    EXPECT_EQ(GetGLFormatMinMipSize(Shadrel::kTexDimCube, kGLPVRTC_RGB4), 16);
    EXPECT_EQ(GetGLFormatMinMipSize(Shadrel::kTexDim2D, kGLPVRTC_RGB2), 16);
    EXPECT_EQ(GetGLFormatMinMipSize(Shadrel::kTexDim2D, GL_COMPRESSED_R11_EAC), 4);
    EXPECT_EQ(GetGLFormatMinMipSize(Shadrel::kTexDim2D, GL_RGBA8), 2);
}

// Even with the texture storage extension listed, BGRA is refused immutable storage. The third
// column is the internal format glTexImage2D must get: the EXT extension wants BGRA there, while
// the APPLE one wants RGBA and takes BGRA only as the pixel format.
TEST_F(openglesCaps, BGRATexturesTakeMutableStorageWithTheUnsizedFormat)
{
    struct Case
    {
        GfxRenderer renderer;
        const char* extensions;
        uint32_t imageFormat;
    };
    const Case cases[] = {
        {kGfxRendererOpenGLES30, "GL_EXT_texture_format_BGRA8888", kGLBGRA},
        {kGfxRendererOpenGLES20, "GL_EXT_texture_format_BGRA8888 GL_EXT_texture_storage", kGLBGRA},
        {kGfxRendererOpenGLES20, "GL_APPLE_texture_format_BGRA8888", GL_RGBA},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.extensions);
        Fake().extensions = c.extensions;
        Fake().symbols = {"glTexStorage2DEXT"};
        Detect(c.renderer);
        EXPECT_FALSE(CanUseTexStorage(kGLBGRA8));
        // Returns all five requested levels without a GL call. The single logged call has size
        // 16x8, so it belongs to the render texture allocation that follows.
        EXPECT_EQ(AllocateTexStorage(Shadrel::kTexDim2D, kGLBGRA8, 16, 16, 1, 5), 5);
        AllocateRenderTextureStorage(Shadrel::kTexDim2D, kGLBGRA8, 16, 8, false);
        EXPECT_EQ(TakeCalls(),
                  (std::vector<std::string>{
                      Call("glTexImage2D", GL_TEXTURE_2D, 0, c.imageFormat, 16, 8, kGLBGRA, GL_UNSIGNED_BYTE),
                  }));
    }
}

TEST_F(openglesCaps, TheProgramBinaryCacheNeedsTheFileSystem)
{
    // With one binary format reported, the missing file system is the only reason left to refuse
    // the cache. The second detection keeps this value and succeeds.
    Fake().integers[GL_NUM_PROGRAM_BINARY_FORMATS] = 1;
    // A tool or test that never made the file system gets no cache (this
    // called into a missing registry before).
    FileSystem* fileSystem = IsFileSystemCreated() ? &GetFileSystem() : nullptr;
    SetFileSystem(nullptr);
    Detect(kGfxRendererOpenGLES30);
    // Put back straight after detection so that later tests in the process find it again. The
    // checks below therefore read what detection recorded, not the current state.
    SetFileSystem(fileSystem);
    EXPECT_FALSE(GetGraphicsCapsGLES().useProgramBinaryCache);
    EXPECT_STREQ(GetProgramBinaryCacheFolder(), "");

    // The last argument 0 keeps a value that is already set, which is why the next line asks the
    // environment again instead of repeating the path.
    setenv("XDG_CACHE_HOME", "/tmp/vantu-gles-test-cache", 0);
    mkdir(getenv("XDG_CACHE_HOME"), 0700);
    CreateFileSystem();
    // mkdir makes one level at a time, so the parent comes first. The results are ignored because
    // the directories may exist already. The shader cache folder below this one is left to
    // detection.
    mkdir(GetTemporaryCachePath().c_str(), 0700);
    Detect(kGfxRendererOpenGLES30);
    EXPECT_TRUE(GetGraphicsCapsGLES().useProgramBinaryCache);
    const std::string folder = GetTemporaryCachePath() + "/VantuShaderCache/";
    EXPECT_EQ(GetProgramBinaryCacheFolder(), folder);
    EXPECT_TRUE(IsDirectoryCreated(folder));
}

TEST_F(openglesCaps, UnsupportedCompressedFormatsWarnByFamilyAndDecompress)
{
    Fake().extensions = "GL_KHR_texture_compression_astc_ldr";
    Detect(kGfxRendererOpenGLES20);
    // Starts after Detect so that the loader's own output does not end up in the text compared
    // below.
    ConsoleCapture console;
    EXPECT_TRUE(WarnIfTextureFormatNeedsDecompression(kTexFormatPVRTC_RGB4));
    EXPECT_TRUE(WarnIfTextureFormatNeedsDecompression(kTexFormatATC_RGBA8));
    EXPECT_TRUE(WarnIfTextureFormatNeedsDecompression(kTexFormatDXT1));
    EXPECT_TRUE(WarnIfTextureFormatNeedsDecompression(kTexFormatETC_RGB4));
    // ETC2 belongs to the same family as ETC. It still reports true, but prints nothing new, so
    // five true results leave four warnings.
    EXPECT_TRUE(WarnIfTextureFormatNeedsDecompression(kTexFormatETC2_RGB));
    EXPECT_FALSE(WarnIfTextureFormatNeedsDecompression(kTexFormatASTC_RGB_4x4));
    EXPECT_FALSE(WarnIfTextureFormatNeedsDecompression(kTexFormatRGBA32));
    EXPECT_EQ(console.Text(),
              "WARNING: PVRTC texture format is not supported, decompressing texture\n"
              "WARNING: ATC texture format is not supported, decompressing texture\n"
              "WARNING: DXT texture format is not supported, decompressing texture\n"
              "WARNING: ETC texture format is not supported, decompressing texture\n");
    // An unsupported compressed format is uploaded as RGBA32, while the supported ASTC one keeps
    // its format. The uncompressed ones below only change channel order and keep their size per
    // pixel.
    EXPECT_EQ(GetUploadTextureFormat(kTexFormatPVRTC_RGB4), kTexFormatRGBA32);
    EXPECT_EQ(GetUploadTextureFormat(kTexFormatASTC_RGB_4x4), kTexFormatASTC_RGB_4x4);
    EXPECT_EQ(GetUploadTextureFormat(kTexFormatARGB4444), kTexFormatRGBA4444);
    EXPECT_EQ(GetUploadTextureFormat(kTexFormatBGR24), kTexFormatRGB24);
    EXPECT_EQ(GetUploadTextureFormat(kTexFormatBGRA32), kTexFormatRGBA32);
}

TEST(openglesCapsOnMesa, BothVersionsDetectWhatMesaOffers)
{
    // Nothing below can run without a current context, so this ends the test instead of merely
    // recording a failure.
    ASSERT_TRUE(VantuTesting::MakeHeadlessGlesContextCurrent());
    GraphicsCaps& caps = GetGraphicsCaps();
    caps = GraphicsCaps();
    LoadGlesEntryPoints(kGfxRendererOpenGLES30, caps);
    InitGLES30Caps(caps);
    const GraphicsCapsGLES& gles = GetGraphicsCapsGLES();
    EXPECT_EQ(gles.glesMajorVersion, 3);
    EXPECT_NE(caps.rendererString.find("llvmpipe"), std::string::npos) << caps.rendererString;
    EXPECT_EQ(gles.shaderLanguageVersion, 300);
    // An exact value, because 3.0 guarantees at least 16 attributes and the engine's limit of 11
    // then always applies.
    EXPECT_EQ(gles.maxVertexAttribs, 11);
    EXPECT_TRUE(gles.hasUniformBuffers);
    EXPECT_GT(gles.maxUniformBlockSize, 0);
    EXPECT_GE(gles.maxSamples, 4);
    EXPECT_TRUE(caps.supportsRenderTextureFormat[kRTFormatARGB32]);
    EXPECT_TRUE(caps.supportsRenderTextureFormat[kRTFormatRGB565]);
    EXPECT_TRUE(caps.supportsRenderTextureFormat[kRTFormatARGBInt]);
    EXPECT_TRUE(caps.supportsTextureFormat[kTexFormatETC2_RGBA8]);
    EXPECT_FALSE(caps.supportsTextureFormat[kTexFormatPVRTC_RGB4]);
    EXPECT_GE(caps.maxMRTs, 4);
    // Detection must not leave an error pending, or the next code to call glGetError would take it
    // for its own.
    EXPECT_EQ(gGles.glGetError(), (GLenum)GL_NO_ERROR);

    // The same context stays current, so whatever is missing below was turned off by choosing the
    // 2.0 renderer and not by the driver.
    caps = GraphicsCaps();
    LoadGlesEntryPoints(kGfxRendererOpenGLES20, caps);
    InitGLES20Caps(caps);
    EXPECT_EQ(GetGraphicsCapsGLES().shaderLanguageVersion, 200);
    EXPECT_FALSE(GetGraphicsCapsGLES().hasUniformBuffers);
    EXPECT_FALSE(GetGraphicsCapsGLES().useSizedInternalFormats);
    EXPECT_FALSE(caps.hasGPUSkinning);
    EXPECT_FALSE(caps.supportsRenderTextureFormat[kRTFormatARGBInt]);
    EXPECT_EQ(gGles.glGetError(), (GLenum)GL_NO_ERROR);
}
}  // namespace
