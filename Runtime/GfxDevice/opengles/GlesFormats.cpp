/*
 * Translates between engine texture, render-texture and depth formats and GL enums, then allocates
 * texture and renderbuffer memory with the result. The GL internal format is the central key: from
 * it come the pixel format and type for glTexImage2D, the choice of immutable storage and the
 * smallest usable mip. Capability flags are read at call time, so one engine format can give
 * different GL formats on different devices. The allocation functions act on the texture or
 * renderbuffer that is bound, so the caller must bind it first.
 */
#include <GLES3/gl3.h>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TexEnv.h"
#include "Runtime/GfxDevice/opengles/GlesCaps.h"
#include "Runtime/GfxDevice/opengles/GlesEntryTable.h"
#include "Runtime/GfxDevice/opengles/GlesFormatValues.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{

// ASTC block sizes 4, 5, 6, 8, 10 and 12 (square blocks only).
const uint32_t kGLASTC[6] = {0x93B0, 0x93B2, 0x93B4, 0x93B7, 0x93BB, 0x93BD};

const GraphicsCapsGLES& Gles()
{
    return GetGraphicsCapsGLES();
}

bool IsASTC(uint32_t format)
{
    for (uint32_t astc : kGLASTC)
    {
        if (astc == format)
            return true;
    }
    return false;
}

bool IsDXT(uint32_t f)
{
    return f == kGLDXT1 || f == kGLDXT3 || f == kGLDXT5 || f == kGLSRGBDXT1 || f == kGLSRGBDXT3 || f == kGLSRGBDXT5;
}

// The range test relies on the ten EAC and ETC2 enums of ES 3.0 being consecutive, with R11 first
// and the sRGB RGBA8 format last.
bool IsEACOrETC2(uint32_t f)
{
    return f >= GL_COMPRESSED_R11_EAC && f <= GL_COMPRESSED_SRGB8_ALPHA8_ETC2_EAC;
}

// Linear and sRGB variants count alike, because the mip limit in GetGLFormatMinMipSize depends on
// the bits per pixel and not on the colour space.
bool IsPVRTC4(uint32_t f)
{
    return f == kGLPVRTC_RGB4 || f == kGLPVRTC_RGBA4 || f == kGLSRGBPVRTC4 || f == kGLSRGBAlphaPVRTC4;
}
bool IsPVRTC2(uint32_t f)
{
    return f == kGLPVRTC_RGB2 || f == kGLPVRTC_RGBA2 || f == kGLSRGBPVRTC2 || f == kGLSRGBAlphaPVRTC2;
}

// Any dimension other than 3D and cube gives the 2D target, so an unknown value is not reported.
GLenum TargetOfDimension(int dimension)
{
    switch (dimension)
    {
        case Shadrel::kTexDim3D:
            return GL_TEXTURE_3D;
        case Shadrel::kTexDimCube:
            return GL_TEXTURE_CUBE_MAP;
        default:
            return GL_TEXTURE_2D;
    }
}
}  // namespace

// Returns 0 for a format with no GL counterpart, so callers must test for it. The sRGB flag
// matters for RGB24, RGBA32, DXT and PVRTC alone, and even there it is dropped silently when the
// device lacks the matching capability.
uint32_t TextureFormatToGLInternalFormat(int format, bool sRGB)
{
    const GraphicsCapsGLES& gles = Gles();
    switch (format)
    {
        case kTexFormatAlpha8:
            // glTexStorage takes sized formats only, so the sized enum is chosen where storage
            // accepts alpha textures; otherwise the unsized ES 2 enum serves glTexImage2D.
            return gles.texStorageForAlphaLuminance ? kGLAlpha8 : GL_ALPHA;
        case kTexFormatARGB4444:
        case kTexFormatRGBA4444:
            return GL_RGBA4;
        case kTexFormatRGB24:
            return sRGB && gles.hasSRGB ? gles.srgbInternalFormat : GL_RGB8;
        case kTexFormatRGBA32:
            return sRGB && gles.hasSRGB ? gles.srgbAlphaInternalFormat : GL_RGBA8;
        case kTexFormatARGBFloat:
        case kTexFormatRGBAFloat:
            return GL_RGBA32F;
        case kTexFormatRGB565:
            return GL_RGB565;
        case kTexFormatR16:
            // The 16 bits travel as two 8-bit channels, luminance and alpha.
            return gles.texStorageForAlphaLuminance ? kGLLuminance8Alpha8 : GL_LUMINANCE_ALPHA;
        case kTexFormatDXT1:
            return sRGB && gles.hasNVsRGBFormats ? kGLSRGBDXT1 : kGLDXT1;
        case kTexFormatDXT3:
            return sRGB && gles.hasNVsRGBFormats ? kGLSRGBDXT3 : kGLDXT3;
        case kTexFormatDXT5:
            return sRGB && gles.hasNVsRGBFormats ? kGLSRGBDXT5 : kGLDXT5;
        case kTexFormatBGRA32:
            return kGLBGRA8;
        case kTexFormatRHalf:
            return GL_R16F;
        case kTexFormatRGHalf:
            return GL_RG16F;
        case kTexFormatRGBAHalf:
            return GL_RGBA16F;
        case kTexFormatRFloat:
            return GL_R32F;
        case kTexFormatRGFloat:
            return GL_RG32F;
        case kTexFormatPVRTC_RGB2:
            return sRGB && gles.hasPVRTCsRGB ? kGLSRGBPVRTC2 : kGLPVRTC_RGB2;
        case kTexFormatPVRTC_RGBA2:
            return sRGB && gles.hasPVRTCsRGB ? kGLSRGBAlphaPVRTC2 : kGLPVRTC_RGBA2;
        case kTexFormatPVRTC_RGB4:
            return sRGB && gles.hasPVRTCsRGB ? kGLSRGBPVRTC4 : kGLPVRTC_RGB4;
        case kTexFormatPVRTC_RGBA4:
            return sRGB && gles.hasPVRTCsRGB ? kGLSRGBAlphaPVRTC4 : kGLPVRTC_RGBA4;
        case kTexFormatETC_RGB4:
            // The enum comes from the capabilities and is not fixed here, which is why the reverse
            // lookup treats this format specially.
            return gles.etcInternalFormat;
        case kTexFormatATC_RGB4:
            return kGLATC_RGB;
        case kTexFormatATC_RGBA8:
            return kGLATC_RGBA;
        case kTexFormatEAC_R:
            return GL_COMPRESSED_R11_EAC;
        case kTexFormatEAC_R_SIGNED:
            return GL_COMPRESSED_SIGNED_R11_EAC;
        case kTexFormatEAC_RG:
            return GL_COMPRESSED_RG11_EAC;
        case kTexFormatEAC_RG_SIGNED:
            return GL_COMPRESSED_SIGNED_RG11_EAC;
        case kTexFormatETC2_RGB:
            return GL_COMPRESSED_RGB8_ETC2;
        case kTexFormatETC2_RGBA1:
            return GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2;
        case kTexFormatETC2_RGBA8:
            return GL_COMPRESSED_RGBA8_ETC2_EAC;
        default:
            // The modulo assumes six consecutive RGB block sizes followed by the same six for
            // RGBA. An offset of 8 from the first gives index 2, the same 6x6 enum as offset 2,
            // since GL does not separate RGB from RGBA here.
            if (format >= kTexFormatASTC_RGB_4x4 && format <= kTexFormatASTC_RGBA_12x12)
                return kGLASTC[(format - kTexFormatASTC_RGB_4x4) % 6];
            return 0;
    }
}

// Special cases come first, then a search that runs the forward mapping on each candidate. Zero
// and anything unmatched give RGBA32, so the result alone does not show whether a match was found.
int GLInternalFormatToTextureFormat(uint32_t internalFormat)
{
    // The first texture format of a shared internal format wins, so the
    // search walks the formats in order.
    if (internalFormat == GL_ALPHA || internalFormat == kGLAlpha8)
        return kTexFormatAlpha8;
    if (internalFormat == GL_LUMINANCE_ALPHA || internalFormat == kGLLuminance8Alpha8)
        return kTexFormatR16;
    // The search below asks for the linear mapping only, so the sRGB DXT enums would never be
    // found there and need their own answers.
    if (internalFormat == kGLSRGBDXT1)
        return kTexFormatDXT1;
    if (internalFormat == kGLSRGBDXT3)
        return kTexFormatDXT3;
    if (internalFormat == kGLSRGBDXT5)
        return kTexFormatDXT5;
    if (internalFormat == kGLETC1)
        return kTexFormatETC_RGB4;
    // ARGBFloat and RGBAFloat both map to this enum; answering here fixes the result to RGBAFloat
    // whatever their order in the enumeration.
    if (internalFormat == GL_RGBA32F)
        return kTexFormatRGBAFloat;
    for (int format = 1; format < kTexFormatTotalCount; ++format)
    {
        // The ETC entry depends on the device and may equal another format's enum. Skipping it
        // lets that other format claim the enum, while kGLETC1 itself was answered above.
        if (format == kTexFormatETC_RGB4)
            continue;
        if (internalFormat != 0 && TextureFormatToGLInternalFormat(format, false) == internalFormat)
            return format;
    }
    return kTexFormatRGBA32;
}

// Not an exact inverse of the table below: enums without a case, GL_RGBA8 among them, are reported
// as ARGB32.
int GLInternalFormatToRenderTextureFormat(uint32_t internalFormat)
{
    switch (internalFormat)
    {
        case kGLBGRA8:
            return 20;  // BGRA32
        case GL_RGBA4:
            return kRTFormatARGB4444;
        case GL_RGB5_A1:
            return kRTFormatARGB1555;
        case GL_RGB10_A2:
            return kRTFormatARGB2101010;
        case GL_RGBA32I:
            return kRTFormatARGBInt;
        case GL_RGB565:
            return kRTFormatRGB565;
        case GL_RGBA32F:
            return kRTFormatARGBFloat;
        case GL_RGBA16F:
            return kRTFormatARGBHalf;
        case GL_RG32I:
            return kRTFormatRGInt;
        case GL_R8:
            return kRTFormatR8;
        case GL_R16F:
            return kRTFormatRHalf;
        case GL_R32F:
            return kRTFormatRFloat;
        case GL_RG16F:
            return kRTFormatRGHalf;
        case GL_RG32F:
            return kRTFormatRGFloat;
        case GL_R32I:
            return kRTFormatRInt;
        default:
            return kRTFormatARGB32;
    }
}

uint32_t RenderTextureFormatToGLInternalFormat(int renderTextureFormat)
{
    // Indexed directly by the render texture format, so the order must follow that enumeration.
    // Index 2 gives GL_RGBA16F and index 20 gives kGLBGRA8, matching the literal 20 returned
    // above; a 0 marks a format with no colour enum.
    static const uint32_t kTable[22] = {
        GL_RGBA8,          0,        GL_RGBA16F, 0,        GL_RGB565, GL_RGBA4, GL_RGB5_A1, 0,     GL_RGB10_A2,
        GL_R11F_G11F_B10F, GL_RGBA8, GL_RGBA32F, GL_RG32F, GL_RG16F,  GL_R32F,  GL_R16F,    GL_R8, GL_RGBA32I,
        GL_RG32I,          GL_R32I,  kGLBGRA8,   0,
    };
    if (renderTextureFormat < 0 || renderTextureFormat >= 22)
        return 0;
    return kTable[renderTextureFormat];
}

// Gives the pixel format argument that goes with an internal format in glTexImage2D. Compressed
// and unknown formats give 0, so the result is usable for uncompressed data only.
uint32_t GLInternalFormatToFormat(uint32_t internalFormat)
{
    switch (internalFormat)
    {
        case GL_ALPHA:
        case kGLAlpha8:
            return GL_ALPHA;
        case GL_LUMINANCE_ALPHA:
        case kGLLuminance8Alpha8:
            return GL_LUMINANCE_ALPHA;
        case GL_RGB8:
        case GL_RGB565:
        case GL_R11F_G11F_B10F:
        case kGLSRGB_EXT:
        case GL_SRGB8:
            return GL_RGB;
        case GL_RGBA8:
        case GL_RGBA4:
        case GL_RGB5_A1:
        case GL_RGB10_A2:
        case GL_RGBA16F:
        case GL_RGBA32F:
        case kGLSRGBAlpha_EXT:
        case GL_SRGB8_ALPHA8:
            return GL_RGBA;
        case GL_R8:
        case GL_R16F:
        case GL_R32F:
            return GL_RED;
        case GL_RG16F:
        case GL_RG32F:
            return GL_RG;
        case GL_R32I:
            return GL_RED_INTEGER;
        case GL_RG32I:
            return GL_RG_INTEGER;
        case GL_RGBA32I:
            return GL_RGBA_INTEGER;
        case kGLBGRA8:
            return kGLBGRA;
        case GL_DEPTH_COMPONENT16:
        case kGLDepth16Nonlinear:
        case GL_DEPTH_COMPONENT24:
            return GL_DEPTH_COMPONENT;
        case kGLDepthStencilOES:
        case GL_DEPTH24_STENCIL8:
            return GL_DEPTH_STENCIL;
        default:
            return 0;
    }
}

// Companion of GLInternalFormatToFormat: GL accepts only certain triples of internal format,
// format and type, so a format added to one switch needs a matching entry in the other.
uint32_t GLInternalFormatToType(uint32_t internalFormat)
{
    switch (internalFormat)
    {
        case GL_ALPHA:
        case kGLAlpha8:
        case GL_LUMINANCE_ALPHA:
        case kGLLuminance8Alpha8:
        case GL_RGB8:
        case GL_RGBA8:
        case GL_R8:
        case kGLSRGB_EXT:
        case GL_SRGB8:
        case kGLSRGBAlpha_EXT:
        case GL_SRGB8_ALPHA8:
        case kGLBGRA8:
            return GL_UNSIGNED_BYTE;
        case GL_RGBA4:
            return GL_UNSIGNED_SHORT_4_4_4_4;
        case GL_RGB5_A1:
            return GL_UNSIGNED_SHORT_5_5_5_1;
        case GL_RGB10_A2:
            return GL_UNSIGNED_INT_2_10_10_10_REV;
        case GL_RGB565:
            return GL_UNSIGNED_SHORT_5_6_5;
        case GL_R11F_G11F_B10F:
            return GL_UNSIGNED_INT_10F_11F_11F_REV;
        case GL_R16F:
        case GL_RG16F:
        case GL_RGBA16F:
            // The OES extension and core ES 3 use different enum values for half floats, so the
            // value must come from the capabilities.
            return Gles().halfFloatVertexType;
        case GL_R32F:
        case GL_RG32F:
        case GL_RGBA32F:
            return GL_FLOAT;
        case GL_R32I:
        case GL_RG32I:
        case GL_RGBA32I:
            return GL_INT;
        case GL_DEPTH_COMPONENT16:
        case kGLDepth16Nonlinear:
            return GL_UNSIGNED_SHORT;
        case GL_DEPTH_COMPONENT24:
            return GL_UNSIGNED_INT;
        case kGLDepthStencilOES:
        case GL_DEPTH24_STENCIL8:
            return GL_UNSIGNED_INT_24_8;
        default:
            return 0;
    }
}

uint32_t GLInternalFormatForTexImage(uint32_t internalFormat)
{
    const GraphicsCapsGLES& gles = Gles();
    // BGRA has no sized format glTexImage2D accepts: the unsized one stands
    // for it even where sized formats are used.
    if (internalFormat == kGLBGRA8)
        return gles.hasTexStorage ? kGLBGRA : GL_RGBA;
    // Without sized formats, as in plain ES 2, the internal format has to equal the pixel format:
    // GL_RGBA8 becomes GL_RGBA.
    if (gles.useSizedInternalFormats)
        return internalFormat;
    return GLInternalFormatToFormat(internalFormat);
}

bool IsCompressedGLFormat(uint32_t f)
{
    return IsDXT(f) || f == kGLPVRTC_RGB2 || f == kGLPVRTC_RGBA2 || f == kGLPVRTC_RGB4 || f == kGLPVRTC_RGBA4 ||
           f == kGLATC_RGB || f == kGLATC_RGBA || f == kGLETC1 || IsEACOrETC2(f) || IsASTC(f);
}

// Takes 1 for 16-bit depth and 2 for 24-bit depth with stencil where packed formats exist. Any
// other value gives 0, meaning no depth buffer.
uint32_t GetDepthGLFormat(int depthFormat)
{
    const GraphicsCapsGLES& gles = Gles();
    uint32_t depth16 = gles.hasDepthNonlinear ? kGLDepth16Nonlinear : GL_DEPTH_COMPONENT16;
    switch (depthFormat)
    {
        case 1:
            return depth16;
        case 2:
            if (GetGraphicsCaps().hasPackedDepthStencil)
                return GL_DEPTH24_STENCIL8;
            // Without packed depth-stencil the result has no stencil bits, and without 24-bit
            // depth it drops to the 16-bit choice.
            return gles.hasDepth24 ? GL_DEPTH_COMPONENT24 : depth16;
        default:
            return 0;
    }
}

// Returns true when the data must be decompressed before upload. Uncompressed formats leave
// through the default case with false.
bool WarnIfTextureFormatNeedsDecompression(int format)
{
    const char* family = nullptr;
    switch (format)
    {
        case kTexFormatDXT1:
        case kTexFormatDXT3:
        case kTexFormatDXT5:
            family = "DXT";
            break;
        case kTexFormatPVRTC_RGB2:
        case kTexFormatPVRTC_RGBA2:
        case kTexFormatPVRTC_RGB4:
        case kTexFormatPVRTC_RGBA4:
            family = "PVRTC";
            break;
        case kTexFormatETC_RGB4:
            family = "ETC";
            break;
        case kTexFormatATC_RGB4:
        case kTexFormatATC_RGBA8:
            family = "ATC";
            break;
        default:
            // EAC, ETC2 and ASTC decompress without a word.
            if (!(format >= kTexFormatEAC_R && format <= kTexFormatASTC_RGBA_12x12))
                return false;
            break;
    }
    // Reached only by the compressed formats accepted above, so an arbitrary format value never
    // indexes the support table.
    if (GetGraphicsCaps().supportsTextureFormat[format])
        return false;
    if (family != nullptr)
        PrintConsole("WARNING: %s texture format is not supported, decompressing texture\n", family);
    return true;
}

// Picks the format in which pixels are handed to GL. A result that differs from the argument means
// the caller has to convert the data first, for example from ARGB4444 to RGBA4444 or from an
// unsupported DXT1 to RGBA32.
int GetUploadTextureFormat(int format)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // The two range tests rely on the order of the texture format enumeration, so a new format
    // placed inside either range is treated as compressed.
    bool compressed = format == kTexFormatDXT1 || format == kTexFormatDXT3 || format == kTexFormatDXT5 ||
                      (format >= kTexFormatPVRTC_RGB2 && format <= kTexFormatATC_RGBA8) ||
                      (format >= kTexFormatEAC_R && format <= kTexFormatASTC_RGBA_12x12);
    if (compressed && !caps.supportsTextureFormat[format])
        return kTexFormatRGBA32;
    switch (format)
    {
        case kTexFormatARGB4444:
            return kTexFormatRGBA4444;
        case kTexFormatARGB32:
            return kTexFormatRGBA32;
        case kTexFormatARGBFloat:
            return caps.supportsTextureFormat[format] ? format : kTexFormatRGBA32;
        case kTexFormatBGR24:
            return kTexFormatRGB24;
        case kTexFormatBGRA32:
            return caps.supportsTextureFormat[format] ? format : kTexFormatRGBA32;
        default:
            return format;
    }
}

bool CanUseTexStorage(uint32_t internalFormat)
{
    // Drivers refuse BGRA as immutable storage (Mesa does, whatever the
    // extensions say); mutable storage with the unsized format works.
    if (internalFormat == kGLBGRA8)
        return false;
    bool alphaLuminance = internalFormat == GL_ALPHA || internalFormat == kGLAlpha8 ||
                          internalFormat == GL_LUMINANCE_ALPHA || internalFormat == kGLLuminance8Alpha8;
    return !alphaLuminance || Gles().texStorageForAlphaLuminance;
}

// Returns the edge length of the smallest mip to be sampled, which AllocateTexStorage turns into a
// level count. For 4-bit PVRTC the limit is 8 on 2D textures and 16 on other dimensions.
int GetGLFormatMinMipSize(int dimension, uint32_t f)
{
    if (IsDXT(f) || f == kGLATC_RGB || f == kGLATC_RGBA || f == kGLETC1 || IsEACOrETC2(f) || IsASTC(f))
        return 4;
    if (IsPVRTC4(f))
        return dimension == Shadrel::kTexDim2D ? 8 : 16;
    if (IsPVRTC2(f))
        return 16;
    return 2;
}

// Returns how many levels the caller may use. When storage is not allocated here, because it is
// unavailable, refused for the format or already present, the count comes back unchanged.
int AllocateTexStorage(int dimension, uint32_t internalFormat, int width, int height, int depth, int levels)
{
    const GraphicsCapsGLES& gles = Gles();
    if (!gles.hasTexStorage || !CanUseTexStorage(internalFormat))
        return levels;
    GLenum target = TargetOfDimension(dimension);
    // Immutable storage can be given to a texture only once; a second glTexStorage call on it is a
    // GL error.
    GLint immutable = 0;
    gGles.glGetTexParameteriv(target, kGLTextureImmutableFormat, &immutable);
    if (immutable)
        return levels;
    int usable = levels;
    if (levels >= 2)
    {
        int minSize = GetGLFormatMinMipSize(dimension, internalFormat);
        int m = CalculateMipMapCount3D(minSize, minSize, 1);
        // Drops the levels smaller than minSize. For a 256x256 DXT texture with 9 levels, minSize
        // is 4 and a full 4x4 chain has 3 levels, so 9 - 3 + 1 = 7 remain, ending at 4x4. A chain
        // shorter than m keeps one level.
        usable = levels < m ? 1 : levels - m + 1;
    }
    if (dimension == Shadrel::kTexDim3D)
    {
        if (gGles.texStorage3D != nullptr)
            gGles.texStorage3D(GL_TEXTURE_3D, levels, internalFormat, width, height, depth);
    }
    else if (gGles.texStorage2D != nullptr)
        gGles.texStorage2D(target, levels, internalFormat, width, height);
    // All levels were allocated, so the sampler is limited to the usable ones. GL counts from
    // zero: 7 usable levels give a maximum level of 6.
    if (GetGraphicsCaps().hasMipMaxLevel)
        gGles.glTexParameteri(target, kGLTextureMaxLevel, usable - 1);
    return usable;
}

void AllocateRenderTextureStorage(int dimension, uint32_t internalFormat, int width, int height, bool mipMaps)
{
    int levels = mipMaps ? CalculateMipMapCount3D(width, height, 1) : 1;
    GLenum target = TargetOfDimension(dimension);
    const GraphicsCapsGLES& gles = Gles();
    // Immutable storage reserves the whole mip chain at once and, for a cube map, all six faces.
    // The other branch defines level 0 only and leaves the rest to glGenerateMipmap.
    if (gles.hasTexStorage && CanUseTexStorage(internalFormat))
        AllocateTexStorage(dimension, internalFormat, width, height, 1, levels);
    else
    {
        GLint texImageFormat = (GLint)GLInternalFormatForTexImage(internalFormat);
        GLenum format = GLInternalFormatToFormat(internalFormat);
        GLenum type = GLInternalFormatToType(internalFormat);
        if (dimension == Shadrel::kTexDimCube)
        {
            // The six face targets are consecutive enums starting at positive X. Each face must be
            // defined with the same size and format, or the cube map is incomplete.
            for (int face = 0; face < 6; ++face)
                gGles.glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, texImageFormat, width, height, 0, format,
                                   type, nullptr);
        }
        else
            gGles.glTexImage2D(GL_TEXTURE_2D, 0, texImageFormat, width, height, 0, format, type, nullptr);
    }
    if (mipMaps)
        gGles.glGenerateMipmap(target);
}

// A sample count of 0 or 1, a missing capability or a missing entry point all give single-sampled
// storage, and the caller is not told which it got.
void AllocateRenderbufferStorage(uint32_t internalFormat, int width, int height, int samples)
{
    if (samples > 1 && GetGraphicsCaps().hasMultisampleRenderTargets && gGles.renderbufferStorageMultisample != nullptr)
        gGles.renderbufferStorageMultisample(GL_RENDERBUFFER, samples, internalFormat, width, height);
    else
        gGles.glRenderbufferStorage(GL_RENDERBUFFER, internalFormat, width, height);
}
