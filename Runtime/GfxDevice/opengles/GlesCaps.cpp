/*
 * Finds out what the current OpenGL ES context can do and records it in two places: the engine's
 * GraphicsCaps passed in by the caller, and one static GLES block shared by the functions here.
 * LoadGlesEntryPoints drives the first part: it fills the core function table, runs the common
 * step that zeroes the block, then the extension step for the chosen version, then the texture
 * format step. InitGLES20Caps or InitGLES30Caps comes later and builds on values those steps
 * stored, so the order matters. Answers come from extension names, integer queries, loaded
 * function pointers and, for render targets, trial framebuffers. A context must be current
 * throughout.
 */
#include "Runtime/GfxDevice/opengles/GlesCaps.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/TemporaryCachePath.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TexEnv.h"
#include "Runtime/GfxDevice/opengles/GlesEntryTable.h"
#include "Runtime/GfxDevice/opengles/GlesFormatValues.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"
#include "Runtime/System/SystemInfo.h"

namespace
{
GraphicsCapsGLES s_CapsGLES;
// Stays null until InitGLESCapsCommon reaches its end.
GraphicsCapsGLES* s_CapsGLESPointer = nullptr;
// A function-local static is constructed on first use, so the folder string is valid even if it is
// asked for during static initialization of another source.
std::string& BinaryCacheFolder()
{
    static std::string s_Folder;
    return s_Folder;
}

// The value starts at 0 because glGetIntegerv leaves its output untouched when it rejects the
// name. An unsupported query therefore reads as 0, which callers that need at least 1 correct with
// Clamp.
GLint QueryInt(GLenum name)
{
    GLint value = 0;
    gGles.glGetIntegerv(name, &value);
    return value;
}

int Clamp(int value, int low, int high)
{
    return value < low ? low : (value > high ? high : value);
}

// GL returns null on failure, and std::string must not be built from null. The placeholder matches
// none of the GPU names searched for later, and as a version text it parses to major version 0.
std::string GLString(GLenum name)
{
    const GLubyte* text = gGles.glGetString(name);
    return text != nullptr ? std::string(reinterpret_cast<const char*>(text)) : std::string("<unknown>");
}

// The GL_EXTENSIONS string of the loaded tables, for the extension-word search.
class GlesExtensionSource : public IGLExtensionSource
{
public:
    const char* GetExtensionString() override
    {
        // The table entry is checked first so that a search made before the GL functions are
        // loaded gets null instead of a call through a null pointer.
        if (gGles.glGetString == nullptr)
            return nullptr;
        return reinterpret_cast<const char*>(gGles.glGetString(GL_EXTENSIONS));
    }
};
GlesExtensionSource s_ExtensionSource;

// Answers depend on the registered extension source and its cache, so this is meaningful only
// after InitGLESCapsCommon has installed the source and reset the cache for the current context.
bool Has(const char* name)
{
    return HasGLExtension(name);
}

// This rule and the two below share one pattern: the feature is core in ES 3.0, so the extension
// is searched for only on 2.0.
bool RedGreenTextures(bool gles3)
{
    return gles3 || Has("GL_EXT_texture_rg");
}
bool FloatTextures(bool gles3)
{
    return gles3 || Has("GL_OES_texture_float");
}
bool HalfFloatTextures(bool gles3)
{
    return gles3 || Has("GL_OES_texture_half_float");
}

// Doubles from 1 until the value is reached: 3000 gives 4096, 4096 stays 4096, and zero or a
// negative value gives 1. The stop at 1 << 30 keeps the shift from overflowing a signed int, so
// larger inputs also return 1 << 30.
int NextPowerOfTwo(int value)
{
    int result = 1;
    while (result < value && result < (1 << 30))
        result <<= 1;
    return result;
}

// Splits "OpenGL ES 3.2 Mesa 22.3.6" into its first three words and the rest.
void ParseVersionString(const std::string& version, GraphicsCaps& caps, GraphicsCapsGLES& gles)
{
    // Three slots for the leading words and a fourth for the unsplit remainder. The loop stops at
    // three, so a driver text with blanks in it stays in one piece.
    std::string tokens[4];
    int count = 0;
    size_t position = 0;
    while (count < 3)
    {
        // Skipping runs of blanks keeps an extra space from producing an empty word and shifting
        // the version number out of the third slot.
        while (position < version.size() && version[position] == ' ')
            ++position;
        if (position >= version.size())
            break;
        size_t end = version.find(' ', position);
        if (end == std::string::npos)
            end = version.size();
        tokens[count++] = version.substr(position, end - position);
        position = end;
    }
    // Here position rests on the blank after the third word. For "OpenGL ES 3.2" it equals the
    // string's size instead, so count stays 3 and the caller's "n/a" driver string survives.
    if (count == 3 && position < version.size())
    {
        // The rest after the third word's blank, blanks included.
        tokens[3] = version.substr(position + 1);
        count = 4;
    }
    // Any text that does not begin with the words OpenGL and ES leaves the major version at 0 and
    // the driver string unchanged.
    gles.glesMajorVersion = 0;
    if (count >= 3 && tokens[0] == "OpenGL" && tokens[1] == "ES")
    {
        // atoi stops at the dot, so "3.2" yields 3 and the minor version is dropped.
        gles.glesMajorVersion = std::atoi(tokens[2].c_str());
        if (count == 4)
            caps.driverString = tokens[3];
    }
}
}  // namespace

// Both branches lead to the same static block. A call before InitGLESCapsCommon is therefore
// legal, but reads zeros. The reference stays valid for the life of the program, though its
// contents are wiped whenever the common step runs again.
GraphicsCapsGLES& GetGraphicsCapsGLES()
{
    return s_CapsGLESPointer != nullptr ? *s_CapsGLESPointer : s_CapsGLES;
}

float VideoMemoryFromPhysicalMB(int physicalMB)
{
    // The division is done on integers before the cast: 3000 MB rounds up to 4096 and gives 1024,
    // while 1 or 2 MB gives 0.
    return (float)(NextPowerOfTwo(physicalMB) / 4);
}

// Must run before the other detection steps, because it clears the block they write to and sets up
// the extension search and GPU flags they read. It needs the core GL entries to be loaded already.
void InitGLESCapsCommon(GraphicsCaps& caps)
{
    GraphicsCapsGLES& gles = s_CapsGLES;
    // Clearing everything lets later code set a flag only when a feature is found. It also means
    // running this step alone discards what the extension steps stored before. The struct must
    // stay plain data for memset to be valid.
    std::memset(&gles, 0, sizeof(gles));
    // A new context has its own extension string.
    SetModuleInterface<IGLExtensionSource>(&s_ExtensionSource);
    ResetGLExtensionCache();

    caps.vendorId = 0;
    caps.rendererString = GLString(GL_RENDERER);
    caps.vendorString = GLString(GL_VENDOR);
    caps.versionString = GLString(GL_VERSION);
    // Set before parsing, since ParseVersionString replaces it only when the version text has
    // something after its third word.
    caps.driverString = "n/a";
    ParseVersionString(caps.versionString, caps, gles);
    caps.fixedVersionString = caps.versionString;

    gles.maxVertexAttribs = QueryInt(GL_MAX_VERTEX_ATTRIBS);
    gles.maxVaryingVectors = QueryInt(GL_MAX_VARYING_VECTORS);
    gles.maxVertexTextureUnits = QueryInt(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS);
    caps.maxTextureSize = QueryInt(GL_MAX_TEXTURE_SIZE);
    caps.maxCubeMapSize = QueryInt(GL_MAX_CUBE_MAP_TEXTURE_SIZE);
    caps.maxRenderTextureSize = QueryInt(GL_MAX_RENDERBUFFER_SIZE);
    // A context reporting 96 combined units is recorded as 32, and a failed query as 1. The same
    // figure serves all three engine limits.
    int units = Clamp(QueryInt(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS), 1, 32);
    caps.maxTexUnits = caps.maxTexImageUnits = caps.maxTexCoords = units;

    // Level 1 means no anisotropy. The maximum is queried only when an extension defines that
    // enum, because GL raises an error for it otherwise.
    caps.maxAnisoLevel = 1;
    caps.hasAnisoFilter = Has("GL_EXT_texture_filter_anisotropic") || Has("WEBKIT_EXT_texture_filter_anisotropic");
    if (caps.hasAnisoFilter)
        caps.maxAnisoLevel = QueryInt(kGLMaxAnisotropy);

    caps.shaderLevel = 30;
    caps.alwaysPresentVertexChannels = 4;
    caps.maxLights = 8;

    // GPU families are recognised by a case-sensitive substring of the renderer name. These flags
    // steer later choices, such as half float formats on Intel and depth cube maps on Adreno.
    const std::string& renderer = caps.rendererString;
    gles.isPowerVR = renderer.find("PowerVR") != std::string::npos;
    gles.isMali = renderer.find("Mali") != std::string::npos;
    gles.isAdreno = renderer.find("Adreno") != std::string::npos;
    gles.isTegra = renderer.find("Tegra") != std::string::npos;
    gles.isIntel = renderer.find("Intel") != std::string::npos;
    caps.hasTiledGPU = gles.isPowerVR || gles.isAdreno || gles.isMali;
    // Every GPU is treated as a tiler: loads and stores of targets are
    // planned as on the tile-based parts this engine ships on.
    gles.isPowerVR = 1;
    caps.hasTiledGPU = true;
    // An Adreno starts with both discard and clear on bind set. InitGLES20ExtensionCaps withdraws
    // the discard half if the context lacks the discard extension.
    gles.discardOnBind = gles.isAdreno;
    gles.clearOnBind = gles.isPowerVR ? 1 : gles.isMali;
    gles.skipWeakAlphaTest = 1;

    // An advertised extension is not enough: the functions must also have been resolved, because
    // code that trusts the flag would otherwise call through a null pointer. The label, alpha test
    // and KHR debug flags follow the same rule.
    gles.hasDebugMarkers =
        Has("GL_EXT_debug_marker") && gGlesExt.pushGroupMarker != nullptr && gGlesExt.popGroupMarker != nullptr;
    gles.hasDebugLabels =
        Has("GL_EXT_debug_label") && gGlesExt.labelObject != nullptr && gGlesExt.getObjectLabel != nullptr;
    gles.hasAlphaTestQCOM = Has("GL_QCOM_alpha_test") && gGlesExt.alphaFunc != nullptr;
    gles.hasKHRDebug =
        Has("GL_KHR_debug") && gGlesExt.debugMessageControl != nullptr && gGlesExt.debugMessageCallback != nullptr;
    gles.hasDepthNonlinear = Has("GL_NV_depth_nonlinear");
    gles.hasCoverageSample = Has("GL_NV_coverage_sample");
    gles.hasRenderToMipLevels = 1;

    caps.videoMemoryMB = VideoMemoryFromPhysicalMB(GetPhysicalMemoryMB());

    PrintConsole("Renderer: %s\n", caps.rendererString.c_str());
    PrintConsole("Vendor:   %s\n", caps.vendorString.c_str());
    PrintConsole("Version:  %s\n", caps.versionString.c_str());
    PrintConsole("GLES:     %d\n", gles.glesMajorVersion);
    // Asks GL directly instead of going through the extension cache, and allows for null, which is
    // logged as a failure without stopping initialization.
    const GLubyte* extensions = gGles.glGetString(GL_EXTENSIONS);
    if (extensions != nullptr)
        PrintConsoleLines(reinterpret_cast<const char*>(extensions), -1);
    else
        PrintConsole("glGetString(GL_EXTENSIONS) - failure");

    s_CapsGLESPointer = &s_CapsGLES;
}

// The ES 2.0 counterpart of InitGLES30ExtensionCaps. Nearly everything here is optional in 2.0, so
// each feature is tied to an extension, and multisampling functions are resolved on the spot.
// InitGLESCapsCommon must have run first.
void InitGLES20ExtensionCaps(GraphicsCaps& caps)
{
    GraphicsCapsGLES& gles = s_CapsGLES;
    // The slot in the core function table that receives the multisampled renderbuffer storage
    // function. Whichever extension family supplies it, callers reach it through this one entry.
    void** storageEntry = GlesEntryAt(gGles, 106);
    // Multisampling, in this order: a later family replaces the storage
    // entry of an earlier one; a family missing one of its pair clears both.
    if (Has("GL_APPLE_framebuffer_multisample"))
    {
        void* storage = ResolveGlesEntry("glRenderbufferStorageMultisampleAPPLE");
        void* resolve = ResolveGlesEntry("glResolveMultisampleFramebufferAPPLE");
        bool present = storage != nullptr && resolve != nullptr;
        *storageEntry = present ? storage : nullptr;
        gGlesExt.resolveMultisampleFramebuffer =
            present ? reinterpret_cast<PFNGLRESOLVEMULTISAMPLEFRAMEBUFFERAPPLEPROC>(resolve) : nullptr;
        // Storage and resolve are accepted only as a pair, since multisampled contents that cannot
        // be resolved are of no use to a later texture read.
        gles.hasAppleMultisample = present;
        if (present)
            gles.maxSamplesQuery = GL_MAX_SAMPLES;
    }
    // Only one function is looked up here, as the blit extension provides the resolve. If the
    // lookup fails, the slot and flags from the previous family are left as they were.
    if (Has("GL_NV_framebuffer_multisample") && Has("GL_NV_framebuffer_blit"))
    {
        void* storage = ResolveGlesEntry("glRenderbufferStorageMultisampleNV");
        if (storage != nullptr)
        {
            *storageEntry = storage;
            gles.hasNVMultisample = 1;
            gles.maxSamplesQuery = GL_MAX_SAMPLES;
        }
    }
    // When both variants are advertised the IMG one wins. The choice must stay consistent through
    // both function names and the sample count enum, because the IMG extension has its own value
    // for that query.
    bool img = Has("GL_IMG_multisampled_render_to_texture");
    if (img || Has("GL_EXT_multisampled_render_to_texture"))
    {
        void* storage =
            ResolveGlesEntry(img ? "glRenderbufferStorageMultisampleIMG" : "glRenderbufferStorageMultisampleEXT");
        void* texture =
            ResolveGlesEntry(img ? "glFramebufferTexture2DMultisampleIMG" : "glFramebufferTexture2DMultisampleEXT");
        bool present = storage != nullptr && texture != nullptr;
        *storageEntry = present ? storage : nullptr;
        gGlesExt.framebufferTexture2DMultisample =
            present ? reinterpret_cast<PFNGLFRAMEBUFFERTEXTURE2DMULTISAMPLEEXTPROC>(texture) : nullptr;
        gles.hasMultisampledRenderToTexture = present;
        if (present)
            gles.maxSamplesQuery = img ? kGLMaxSamplesIMG : GL_MAX_SAMPLES;
    }

    caps.hasMultisampleAutoResolve = gles.hasMultisampledRenderToTexture;
    // The logical ors bind tighter than the conditional, so any one of the three families is
    // enough. Automatic resolve above is narrower and needs render-to-texture.
    caps.hasMultisampleRenderTargets =
        gles.hasMultisampledRenderToTexture || gles.hasAppleMultisample ? true : gles.hasNVMultisample != 0;
    caps.has3DTextures = Has("GL_OES_texture_3D");
    // Each branch that turns on a multisample flag also stores a query enum, so maxSamplesQuery is
    // never 0 here. Without multisampling the query is skipped and maxSamples keeps the 0 from the
    // common step.
    if (caps.hasMultisampleRenderTargets)
        gles.maxSamples = QueryInt(gles.maxSamplesQuery);

    gles.halfFloatVertexType = kGLHalfFloatOES;
    gles.etcInternalFormat = kGLETC1;
    gles.hasSRGB = Has("GL_EXT_sRGB");
    gles.srgbAlphaInternalFormat = kGLSRGBAlpha_EXT;
    gles.srgbInternalFormat = kGLSRGB_EXT;
    gles.hasNVsRGBFormats = Has("GL_NV_sRGB_formats");
    gles.hasPVRTCsRGB = Has("GL_EXT_pvrtc_sRGB");
    // The extension is tested first, so on a context without it no cache folder is created.
    gles.useProgramBinaryCache = Has("GL_OES_get_program_binary") && InitProgramBinaryCache();
    gles.hasUniformBuffers = 0;
    gles.ffTransformsInUniformBuffer = 0;

    gles.hasDiscardFramebuffer = Has("GL_EXT_discard_framebuffer");
    gles.hasBlitFramebuffer = Has("GL_NV_framebuffer_blit");
    gles.hasDrawBuffersOnDefaultFramebuffer = 0;
    gles.hasDrawBuffers = Has("GL_NV_draw_buffers") || Has("WEBGL_draw_buffers");
    gles.hasReadBuffer = Has("GL_NV_read_buffer");
    gles.hasDepth24 = Has("GL_OES_depth24");
    gles.hasTexStorage = Has("GL_EXT_texture_storage");
    // The ES 2.0 storage extension defines sized alpha and luminance formats, so they follow the
    // main flag. Core ES 3.0 storage does not accept them, which is why the 3.0 step sets this to
    // 0.
    gles.texStorageForAlphaLuminance = gles.hasTexStorage;
    gles.useSizedInternalFormats = 0;
    gles.hasMapBuffer = Has("GL_OES_mapbuffer");
    gles.hasMapBufferRange = Has("GL_EXT_map_buffer_range");

    caps.maxMRTs = 1;
    // The attachment limit is queried only where an extension defines it. A report of 16 is stored
    // as 8, and a failed query still leaves one target.
    if ((gles.hasDrawBuffers && Has("GL_NV_fbo_color_attachments")) || Has("WEBGL_draw_buffers"))
        caps.maxMRTs = Clamp(QueryInt(GL_MAX_COLOR_ATTACHMENTS), 1, 8);

    gles.useHighpInFragment = gles.isTegra || gles.isAdreno;
    // Without the discard extension old target contents cannot be dropped, so the bind falls back
    // to clearing, which also spares a tile-based GPU from loading them.
    if (gles.discardOnBind && !gles.hasDiscardFramebuffer)
    {
        gles.discardOnBind = 0;
        gles.clearOnBind = 1;
    }
}

// Most values are constants because ES 3.0 makes the features core. Extensions are consulted only
// for the sRGB additions that remain optional.
void InitGLES30ExtensionCaps(GraphicsCaps& caps)
{
    GraphicsCapsGLES& gles = s_CapsGLES;
    // The pointer is only read here, not resolved, so the renderer's entries must be filled before
    // this step. LoadGlesEntryPoints does so.
    gles.hasMultisampledRenderToTexture = gGlesExt.framebufferTexture2DMultisample != nullptr;
    caps.hasMultisampleAutoResolve = gles.hasMultisampledRenderToTexture;
    caps.hasMultisampleRenderTargets = true;
    caps.has3DTextures = true;
    gles.maxSamplesQuery = GL_MAX_SAMPLES;
    gles.maxSamples = QueryInt(GL_MAX_SAMPLES);
    // The vertex declarations never use more; larger counts only make the
    // call filter's caches bigger.
    if (gles.maxVertexAttribs > 11)
        gles.maxVertexAttribs = 11;

    gles.halfFloatVertexType = GL_HALF_FLOAT;
    gles.etcInternalFormat = GL_COMPRESSED_RGB8_ETC2;
    gles.hasSRGB = 1;
    gles.srgbAlphaInternalFormat = GL_SRGB8_ALPHA8;
    gles.srgbInternalFormat = GL_SRGB8;
    gles.hasNVsRGBFormats = Has("GL_NV_sRGB_formats");
    gles.hasPVRTCsRGB = Has("GL_EXT_pvrtc_sRGB");
    // Program binaries are core in ES 3.0, so there is no extension test. The call can still
    // return false for lack of functions, binary formats or a usable folder.
    gles.useProgramBinaryCache = InitProgramBinaryCache();
    gles.hasUniformBuffers = 1;
    gles.ffTransformsInUniformBuffer = 1;

    gles.hasDiscardFramebuffer = 1;
    gles.hasBlitFramebuffer = 1;
    gles.hasDrawBuffersOnDefaultFramebuffer = 1;
    gles.hasDrawBuffers = 1;
    gles.hasReadBuffer = 1;
    gles.hasDepth24 = 1;
    gles.hasTexStorage = 1;
    gles.texStorageForAlphaLuminance = 0;
    gles.useSizedInternalFormats = 1;
    // Core ES 3.0 has only the range form of buffer mapping, so the whole-buffer flag is off while
    // the range flag is on.
    gles.hasMapBuffer = 0;
    gles.hasMapBufferRange = 1;
    gles.useHighpInFragment = 1;

    caps.maxMRTs = Clamp(QueryInt(GL_MAX_COLOR_ATTACHMENTS), 1, 8);
}

// Decides separately which formats can be sampled and which can be rendered to. It needs the GPU
// flags from the common step, and its trial framebuffers change GL bindings, so it belongs to
// setup and not to the middle of rendering.
void InitGLESTextureFormatCaps(GraphicsCaps& caps, GfxRenderer renderer)
{
    const GraphicsCapsGLES& gles = s_CapsGLES;
    bool gles3 = renderer == kGfxRendererOpenGLES30;
    bool* tex = caps.supportsTextureFormat;
    tex[kTexFormatARGB4444] = tex[kTexFormatARGB32] = tex[kTexFormatR16] = false;
    tex[kTexFormatARGBFloat] = tex[kTexFormatBGR24] = false;

    // One of these extensions covers all the DXT formats at once. Otherwise each format is looked
    // up on its own, and hasS3TC is not set even if all three are found.
    if (Has("GL_EXT_texture_compression_s3tc") || Has("WEBGL_compressed_texture_s3tc") ||
        Has("WEBKIT_WEBGL_compressed_texture_s3tc"))
    {
        caps.hasS3TC = true;
        tex[kTexFormatDXT1] = tex[kTexFormatDXT3] = tex[kTexFormatDXT5] = true;
    }
    else
    {
        tex[kTexFormatDXT1] = Has("GL_EXT_texture_compression_dxt1") || Has("GL_ANGLE_texture_compression_dxt1");
        tex[kTexFormatDXT3] = Has("GL_CHROMIUM_texture_compression_dxt3") || Has("GL_ANGLE_texture_compression_dxt3");
        tex[kTexFormatDXT5] = Has("GL_CHROMIUM_texture_compression_dxt5") || Has("GL_ANGLE_texture_compression_dxt5");
    }
    tex[kTexFormatBGRA32] = Has("GL_APPLE_texture_format_BGRA8888") || Has("GL_EXT_texture_format_BGRA8888") ||
                            Has("GL_IMG_texture_format_BGRA8888");
    bool rg = RedGreenTextures(gles3);
    bool floats = FloatTextures(gles3);
    bool halves = HalfFloatTextures(gles3);
    // One and two channel formats need the red-green rule as well as the half float rule. Intel
    // GPUs are excluded from sampled half formats; the render texture tests further down do not
    // repeat that exclusion.
    tex[kTexFormatRHalf] = tex[kTexFormatRGHalf] = rg && halves && !gles.isIntel;
    tex[kTexFormatRGBAHalf] = halves && !gles.isIntel;
    tex[kTexFormatRFloat] = tex[kTexFormatRGFloat] = floats && rg;
    tex[kTexFormatRGBAFloat] = floats;
    bool pvrtc = Has("GL_IMG_texture_compression_pvrtc") || Has("WEBGL_compressed_texture_pvrtc");
    // This loop and the two like it below rely on each family's enum values being contiguous. A
    // format inserted between the end points would silently take on the family's answer.
    for (int format = kTexFormatPVRTC_RGB2; format <= kTexFormatPVRTC_RGBA4; ++format)
        tex[format] = pvrtc;
    tex[kTexFormatETC_RGB4] =
        gles3 || Has("GL_OES_compressed_ETC1_RGB8_texture") || Has("WEBGL_compressed_texture_etc1");
    bool atc = Has("GL_AMD_compressed_ATC_texture") || Has("GL_ATI_texture_compression_atitc") ||
               Has("WEBGL_compressed_texture_atc");
    tex[kTexFormatATC_RGB4] = tex[kTexFormatATC_RGBA8] = atc;
    for (int format = kTexFormatEAC_R; format <= kTexFormatETC2_RGBA8; ++format)
        tex[format] = gles3;
    bool astc = Has("GL_KHR_texture_compression_astc_ldr");
    for (int format = kTexFormatASTC_RGB_4x4; format <= kTexFormatASTC_RGBA_12x12; ++format)
        tex[format] = astc;

    bool* rt = caps.supportsRenderTextureFormat;
    rt[kRTFormatARGB32] = true;
    // The version caps steps that set the depth and shadow flags run after
    // this one: take their rules here, not their not-yet-set values.
    bool depthTextures = gles3 || Has("GL_OES_depth_texture") || Has("GL_GOOGLE_depth_texture") ||
                         Has("WEBGL_depth_texture") || Has("GL_WEBGL_depth_texture");
    rt[kRTFormatDepth] = depthTextures;
    // The cheap tests come first so that short-circuiting avoids creating a trial framebuffer for
    // a format the context does not advertise. Both must pass, as an advertised format can still
    // fail the completeness check.
    rt[kRTFormatARGBHalf] =
        halves && Has("GL_EXT_color_buffer_half_float") && IsRenderTextureFormatRenderable(kRTFormatARGBHalf);
    rt[kRTFormatShadowMap] = gles3 || Has("GL_EXT_shadow_samplers");
    // These three packed formats have no extension condition: the trial framebuffer alone decides.
    rt[kRTFormatRGB565] = IsRenderTextureFormatRenderable(kRTFormatRGB565);
    rt[kRTFormatARGB4444] = IsRenderTextureFormatRenderable(kRTFormatARGB4444);
    rt[kRTFormatARGB1555] = IsRenderTextureFormatRenderable(kRTFormatARGB1555);
    rt[kRTFormatARGB2101010] =
        (gles3 || Has("GL_EXT_texture_type_2_10_10_10_REV")) && IsRenderTextureFormatRenderable(kRTFormatARGB2101010);
    rt[10] = false;
    bool colorFloat = Has("GL_EXT_color_buffer_float");
    bool colorHalf = Has("GL_EXT_color_buffer_half_float");
    rt[kRTFormatARGBFloat] = floats && colorFloat && IsRenderTextureFormatRenderable(kRTFormatARGBFloat);
    bool rgFloat = floats && rg && colorFloat;
    rt[kRTFormatRGFloat] = rgFloat && IsRenderTextureFormatRenderable(kRTFormatRGFloat);
    rt[kRTFormatRFloat] = rgFloat && IsRenderTextureFormatRenderable(kRTFormatRFloat);
    bool rgHalf = halves && rg && colorHalf;
    rt[kRTFormatRGHalf] = rgHalf && IsRenderTextureFormatRenderable(kRTFormatRGHalf);
    rt[kRTFormatRHalf] = rgHalf && IsRenderTextureFormatRenderable(kRTFormatRHalf);
    // Taken from the red-green rule without a trial, since both ES 3.0 and the extension make R8
    // renderable.
    rt[kRTFormatR8] = rg;
    // Integer formats exist only from ES 3.0, so on 2.0 the trial is skipped altogether.
    rt[kRTFormatARGBInt] = gles3 && IsRenderTextureFormatRenderable(kRTFormatARGBInt);
    rt[kRTFormatRGInt] = gles3 && IsRenderTextureFormatRenderable(kRTFormatRGInt);
    rt[kRTFormatRInt] = gles3 && IsRenderTextureFormatRenderable(kRTFormatRInt);
}

namespace
{
// Both versions attach cube faces and build mips of power-of-two targets;
// the surfaces here make no volume targets.
void SetGLESRenderTextureCaps(GraphicsCaps& caps, bool halfFloatLinear)
{
    caps.hasRenderToCubemap = true;
    caps.hasRenderTo3D = false;
    caps.hasMipMappedRenderTextures = true;
    caps.noCubemapRenderTextureMips = false;
    caps.noVolumeRenderTextureMips = true;
    // Copies a flag the version steps set, so hasDepthTextures must have its final value before
    // this helper is called. Both callers call it last.
    caps.hasSampledRenderTextureDepth = caps.hasDepthTextures;
    caps.refusesDepthTextureBinding = false;
    caps.hasFilterableHalfRenderTextures = halfFloatLinear;
}
}  // namespace

// Runs after the common and extension steps and reads the Adreno flag they leave in the block.
// Optional features come from extensions, while the constants below hold for every 2.0 context.
void InitGLES20Caps(GraphicsCaps& caps)
{
    GraphicsCapsGLES& gles = s_CapsGLES;
    gles.shaderLanguageVersion = 200;
    gles.maxUniformBlockSize = 0;
    // ES 2.0 reports four-component vectors, whereas ES 3.0 is asked for components. Multiplying
    // keeps the field in one unit: 128 vectors become 512.
    gles.maxVertexUniformComponents = 4 * QueryInt(GL_MAX_VERTEX_UNIFORM_VECTORS);
    caps.hasMipLevelBias = Has("GL_EXT_texture_lod_bias");
    caps.hasMipMaxLevel = Has("GL_APPLE_texture_max_level");
    caps.hasBlendMinMax = Has("GL_EXT_blend_minmax");
    // The conditional applies to the whole or-expression: either extension gives 2, the level the
    // 3.0 step assigns unconditionally, and neither gives 1.
    int npot = Has("GL_OES_texture_npot") || Has("GL_ARB_texture_non_power_of_two") ? 2 : 1;
    caps.npotSupport = caps.npotRenderTextureSupport = npot;
    caps.hasDepthTextures = Has("GL_OES_depth_texture") || Has("GL_GOOGLE_depth_texture") ||
                            Has("WEBGL_depth_texture") || Has("GL_WEBGL_depth_texture");
    caps.hasShadowSamplers = caps.hasShadowSamplers2 = Has("GL_EXT_shadow_samplers");
    bool packed = Has("GL_OES_packed_depth_stencil");
    caps.hasPackedDepthStencil = caps.hasDepthStencilRenderTargets = packed;
    // Adreno must also advertise depth cube maps before a packed depth-stencil cube is reported.
    // The next line builds on this result, so an Adreno without that extension loses depth-stencil
    // textures too.
    caps.hasDepthStencilCube = packed && (!gles.isAdreno || Has("GL_OES_depth_texture_cube_map"));
    caps.hasDepthStencilTextures = caps.hasDepthStencilCube && caps.hasDepthTextures;
    caps.hasHalfFloatVertex = Has("GL_OES_vertex_half_float");
    caps.hasSRGBTextures = Has("GL_EXT_sRGB") && Has("GL_NV_sRGB_formats");
    gles.hasHalfFloatLinear = Has("GL_OES_texture_half_float_linear");
    caps.hasGPUSkinning = false;

    caps.hasBlendSrcDstColor = caps.hasSeparateAlphaBlend = caps.hasBlendSubtract = true;
    caps.flagE = false;
    caps.flagF = true;
    caps.flagG = true;
    caps.hasRenderTextures = true;
    caps.flagM = true;
    caps.flagO = false;
    caps.flagQ = false;
    caps.flagR = true;
    caps.flagS = false;
    caps.flagV = true;
    caps.noSoftShadows = true;
    SetGLESRenderTextureCaps(caps, gles.hasHalfFloatLinear != 0);
}

// Runs after InitGLES30ExtensionCaps and partly overrides it, so swapping the two would undo the
// Adreno exception below.
void InitGLES30Caps(GraphicsCaps& caps)
{
    GraphicsCapsGLES& gles = s_CapsGLES;
    gles.shaderLanguageVersion = 300;
    gles.hasHalfFloatLinear = 1;
    caps.hasGPUSkinning = true;
    gles.maxUniformBlockSize = QueryInt(GL_MAX_UNIFORM_BLOCK_SIZE);
    gles.maxVertexUniformComponents = QueryInt(GL_MAX_VERTEX_UNIFORM_COMPONENTS);
    // The extension step has set this to 1 for all GPUs; Adreno alone goes back to keeping those
    // transforms outside a uniform buffer.
    if (gles.isAdreno)
        gles.ffTransformsInUniformBuffer = 0;
    caps.hasMipLevelBias = caps.hasMipMaxLevel = caps.hasBlendMinMax = true;
    caps.npotSupport = caps.npotRenderTextureSupport = 2;
    caps.hasDepthTextures = true;
    caps.hasShadowSamplers = caps.hasShadowSamplers2 = true;
    caps.hasPackedDepthStencil = caps.hasDepthStencilRenderTargets = true;
    caps.hasDepthStencilCube = caps.hasDepthStencilTextures = true;
    caps.hasHalfFloatVertex = true;
    caps.hasSRGBTextures = false;

    caps.gles30Flag = true;
    caps.hasBlendSrcDstColor = caps.hasSeparateAlphaBlend = caps.hasBlendSubtract = true;
    caps.flagE = false;
    caps.flagF = true;
    caps.hasRenderTextures = true;
    caps.flagM = true;
    caps.flagO = false;
    caps.flagQ = false;
    caps.flagS = false;
    caps.flagV = false;
    caps.noSoftShadows = false;
    SetGLESRenderTextureCaps(caps, true);
}

// Attaches a small texture of the format to a temporary framebuffer and asks GL whether the result
// is complete. On return the 2D texture and framebuffer bindings are 0, not what they were before,
// so a caller must rebind whatever it needs.
bool IsRenderTextureFormatRenderable(int renderTextureFormat)
{
    GLuint framebuffer = 0;
    GLuint texture = 0;
    gGles.glGenFramebuffers(1, &framebuffer);
    gGles.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    uint32_t internalFormat = RenderTextureFormatToGLInternalFormat(renderTextureFormat);
    uint32_t format = GLInternalFormatToFormat(internalFormat);
    uint32_t type = GLInternalFormatToType(internalFormat);
    gGles.glGenTextures(1, &texture);
    gGles.glBindTexture(GL_TEXTURE_2D, texture);
    // Only level 0 is allocated, and the default minification filter expects mipmaps, so nearest
    // filtering keeps the texture itself complete.
    gGles.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gGles.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gGles.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gGles.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Null data allocates the 16 by 16 level without uploading pixels; the contents do not matter
    // for the check.
    gGles.glTexImage2D(GL_TEXTURE_2D, 0, (GLint)GLInternalFormatForTexImage(internalFormat), 16, 16, 0, format, type,
                       nullptr);
    gGles.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    // The status describes the framebuffer bound at this moment, so it has to be read before the
    // unbinding and deletion that follow.
    GLenum status = gGles.glCheckFramebufferStatus(GL_FRAMEBUFFER);
    gGles.glBindTexture(GL_TEXTURE_2D, 0);
    gGles.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gGles.glDeleteTextures(1, &texture);
    gGles.glDeleteFramebuffers(1, &framebuffer);
    return status == GL_FRAMEBUFFER_COMPLETE;
}

// Goes through the reasons to refuse from GL to the file system and stores the folder only once
// all have passed. May create directories on disk.
bool InitProgramBinaryCache()
{
    const GLubyte* rendererText = gGles.glGetString(GL_RENDERER);
    std::string renderer = rendererText != nullptr ? reinterpret_cast<const char*>(rendererText) : "";
    // Renderers with either text in their name get no binary cache, whatever they advertise.
    if (renderer.find("Immersion") != std::string::npos || renderer.find("GC1000") != std::string::npos)
        return false;
    if (gGles.getProgramBinary == nullptr || gGles.programBinary == nullptr)
        return false;
    // A driver may expose the functions yet support no binary format, in which case there would be
    // nothing to save or load.
    if (QueryInt(GL_NUM_PROGRAM_BINARY_FORMATS) <= 0)
        return false;
    // The cache lives in the engine's caches folder through the file system:
    // without either (a tool or test that never set them up) there is no
    // cache, rather than a folder at the root or a call into nothing.
    BinaryCacheFolder().clear();
    // From here on a failure leaves the folder empty, so a path from an earlier successful run is
    // not mistaken for a usable one.
    if (!IsFileSystemCreated())
        return false;
    // A first run with a fresh home folder has no caches folder yet, nor its
    // parents.
    if (GetCachesFolderCreated().empty())
        return false;
    std::string caches = GetTemporaryCachePath();
    if (caches.empty())
        return false;
    // The trailing slash is part of the stored value, so a file name can be appended directly.
    std::string folder = caches + "/VantuShaderCache/";
    // Creation is attempted only if the directory is missing, so a folder left by an earlier run
    // is reused.
    if (!IsDirectoryCreated(folder) && !CreateDirectory(folder))
        return false;
    BinaryCacheFolder() = folder;
    return true;
}

const char* GetProgramBinaryCacheFolder()
{
    // The pointer refers to the shared string's own buffer. InitProgramBinaryCache may change that
    // string, so copy the text instead of keeping the pointer across such a call.
    return BinaryCacheFolder().c_str();
}

void LoadGlesEntryPoints(GfxRenderer renderer, GraphicsCaps& caps)
{
    // Comes first because every query in the common step goes through this table.
    FillGlesCoreEntries();
    InitGLESCapsCommon(caps);
    // The 2.0 multisampling entries are looked up with their extensions, by
    // the version's extension step.
    FillGlesRendererEntries(renderer);
    if (renderer == kGfxRendererOpenGLES30)
        InitGLES30ExtensionCaps(caps);
    else
        InitGLES20ExtensionCaps(caps);
    // Needs the GPU flags from the common step, and must precede the version caps steps, which
    // this function does not run.
    InitGLESTextureFormatCaps(caps, renderer);
    // Left until last so the filter is sized with the final attribute count: on ES 3.0 a reported
    // 16 has been lowered to 11 by now, while on 2.0 the reported number is passed on.
    InstallGlesCallFilter(GetGraphicsCapsGLES().maxVertexAttribs);
}
