/*
 * Creates, fills, configures and deletes GL textures for engine texture IDs. An ID is mapped to a
 * GL name, the name is bound on unit 0, and each mip level is then uploaded as it is, decompressed
 * or converted, depending on what the format needs. A shadow copy of the unit bindings lets
 * repeated binds be skipped, so code that binds or deletes textures has to keep that copy in step
 * with GL. The functions need a current GL context.
 */
#include "Runtime/GfxDevice/opengles/TexturesGLES.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GlesCaps.h"
#include "Runtime/GfxDevice/opengles/GlesEntryTable.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Image/TextureDecompression.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Utilities/TextureIdMap.h"

namespace
{
// An extension parameter, so it is set only where the caps report anisotropic filtering.
const uint32_t kMaxAnisotropyEXT = 0x84FE;

// The upload entry point and UploadLevel both ask this for the same format and must get the same
// answer: storage made by AllocateTexStorage is immutable and accepts only sub-image uploads.
bool UsesTexStorage(uint32_t internalFormat)
{
    return GetGraphicsCapsGLES().hasTexStorage && CanUseTexStorage(internalFormat);
}

uint64_t LevelByteSize(int width, int height, int depth, int format)
{
    // Multiplied in 64 bits, because a volume can pass 4 GiB: 2048 x 2048 x 512 at 4 bytes per
    // pixel is 8 GiB. A depth of 0 counts as one slice.
    return uint64_t(CalculateImageSize(width, height, format)) * uint64_t(std::max(depth, 1));
}

void UploadSubLevel(int dimension, uint32_t target, uint32_t internalFormat, int level, int x, int y, int width,
                    int height, int depth, const void* data, uint32_t byteSize)
{
    // Compressed data needs its byte size passed along. For other formats GL works out the size
    // from the dimensions, format and type, and byteSize goes unused.
    if (IsCompressedGLFormat(internalFormat))
    {
        gGles.glCompressedTexSubImage2D(target, level, x, y, width, height, internalFormat, GLsizei(byteSize), data);
        return;
    }
    GLenum format = GLInternalFormatToFormat(internalFormat);
    GLenum type = GLInternalFormatToType(internalFormat);
    if (dimension == 3)
    {
        // Without the 3D entry the level is silently left out. The z offset is fixed at 0, so a
        // volume level is written from its first slice.
        if (gGles.texSubImage3D != nullptr)
            gGles.texSubImage3D(target, level, x, y, 0, width, height, depth, format, type, data);
        return;
    }
    gGles.glTexSubImage2D(target, level, x, y, width, height, format, type, data);
}

void UploadLevel(int dimension, uint32_t target, uint32_t internalFormat, int level, int width, int height, int depth,
                 const void* data, uint32_t byteSize)
{
    // A texture with immutable storage already has all its levels, so this one is filled in place.
    // Otherwise the TexImage calls below both define the level and fill it.
    if (UsesTexStorage(internalFormat))
    {
        UploadSubLevel(dimension, target, internalFormat, level, 0, 0, width, height, depth, data, byteSize);
        return;
    }
    if (IsCompressedGLFormat(internalFormat))
    {
        gGles.glCompressedTexImage2D(target, level, internalFormat, width, height, 0, GLsizei(byteSize), data);
        return;
    }
    GLenum format = GLInternalFormatToFormat(internalFormat);
    GLenum type = GLInternalFormatToType(internalFormat);
    GLint imageFormat = GLint(GLInternalFormatForTexImage(internalFormat));
    if (dimension == 3)
    {
        if (gGles.texImage3D != nullptr)
            gGles.texImage3D(target, level, imageFormat, width, height, depth, 0, format, type, data);
        return;
    }
    gGles.glTexImage2D(target, level, imageFormat, width, height, 0, format, type, data);
}
}  // namespace

namespace
{
// Borrowed, not owned: the units must stay alive for as long as they are set here. Setting null
// brings back the fallback.
TextureUnitsGLES* s_DeviceUnits = nullptr;
TextureUnitsGLES* s_FallbackUnits = nullptr;
}  // namespace

void SetDeviceTextureUnitsGLES(TextureUnitsGLES* units)
{
    s_DeviceUnits = units;
}

TextureUnitsGLES& GetDeviceTextureUnitsGLES()
{
    if (s_DeviceUnits != nullptr)
        return *s_DeviceUnits;
    // Created on first use and then kept, so bindings tracked without a device carry over from one
    // call to the next.
    if (s_FallbackUnits == nullptr)
        s_FallbackUnits = VANTU_NEW(TextureUnitsGLES, kMemGfxDevice);
    return *s_FallbackUnits;
}

// Fills the state with values chosen to match no real setting, so the next bind isn't skipped.
// boundName becomes -1 rather than 0, because 0 is what SetTextureGLES stores for an ID without a
// texture.
void TextureUnitStateGLES::Reset()
{
    for (int i = 0; i < 4; ++i)
    {
        combinerColor[i] = -1.0f;
        combinerScale[i] = -1.0f;
    }
    combinerBias = 1000000.0f;
    combinerColorMode = -1;
    combinerAlphaMode = -1;
    boundName = -1;
    dimension = 0;
}

// Forgets the bindings without calling GL; activeUnit and unitsInUse keep their values.
void TextureUnitsGLES::ResetAll()
{
    for (TextureUnitStateGLES& unit : units)
        unit.Reset();
}

uint32_t GetGLTextureTarget(int dimension)
{
    switch (dimension)
    {
        case 2:
            return GL_TEXTURE_2D;
        case 3:
            return GL_TEXTURE_3D;
        case 4:
            return GL_TEXTURE_CUBE_MAP;
        default:
            // 0 is no GL target, so callers take it as a sign to leave the bind or the parameters
            // out.
            return 0;
    }
}

uint32_t FindGLTextureName(TextureID texture)
{
    uint64_t value = 0;
    // An unknown ID gives 0 and nothing is created. In GL, binding 0 unbinds the target.
    if (!GetTextureIdMap().Find(texture, &value))
        return 0;
    return uint32_t(value);
}

uint32_t EnsureGLTextureName(TextureID texture)
{
    uint32_t name = FindGLTextureName(texture);
    if (name != 0)
        return name;
    // This only reserves a name; GL creates the texture object, and fixes its target, at the first
    // bind.
    gGles.glGenTextures(1, &name);
    GetTextureIdMap().Insert(texture, name);
    return name;
}

void SetTextureGLES(TextureUnitsGLES& units, int unit, TextureID texture, int dimension)
{
    if (unit < 0 || unit >= TextureUnitsGLES::kUnitCount)
        return;
    uint32_t name = FindGLTextureName(texture);
    // Done before the test for a repeated bind, so the requested unit is active even when the bind
    // itself is skipped. The parameter and upload functions rely on this for their GL calls on
    // unit 0.
    if (unit != units.activeUnit)
    {
        gGles.glActiveTexture(GL_TEXTURE0 + unit);
        units.activeUnit = unit;
    }
    TextureUnitStateGLES& state = units.units[unit];
    // A unit above the highest one used so far is always bound, whatever its shadow state says:
    // with unitsInUse at 1, binding unit 3 raises it to 4. Below that mark, a matching name ends
    // the call.
    if (unit >= units.unitsInUse)
        units.unitsInUse = unit + 1;
    else if (state.boundName == int32_t(name))
        return;
    uint32_t target = GetGLTextureTarget(dimension);
    if (target != 0)
        gGles.glBindTexture(target, name);
    state.boundName = int32_t(name);
    state.dimension = dimension;
}

void SetTextureParamsGLES(TextureUnitsGLES& units, TextureID texture, int dimension, int filterMode, int wrapMode,
                          int anisoLevel, bool hasMipMaps)
{
    // Must come before the bind, which only looks names up and would bind 0 for a new ID.
    EnsureGLTextureName(texture);
    SetTextureGLES(units, 0, texture, dimension);
    uint32_t target = GetGLTextureTarget(dimension);
    if (target == 0)
        return;
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (caps.hasAnisoFilter)
        gGles.glTexParameteri(target, kMaxAnisotropyEXT, std::min(caps.maxAnisoLevel, anisoLevel));
    // Mode 0 repeats and any other value clamps to the edge.
    GLint wrap = wrapMode == 0 ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    gGles.glTexParameteri(target, GL_TEXTURE_WRAP_S, wrap);
    gGles.glTexParameteri(target, GL_TEXTURE_WRAP_T, wrap);
    if (!hasMipMaps && filterMode == 2)
        filterMode = 1;
    GLint magnification = filterMode == 0 ? GL_NEAREST : GL_LINEAR;
    // Without mipmaps the minification filter must not be a mipmap one, or GL treats the texture
    // as incomplete and it can't be sampled properly. With them, filterMode 1 gives
    // GL_LINEAR_MIPMAP_NEAREST and 2 blends between levels.
    GLint minification = magnification;
    if (hasMipMaps)
    {
        if (filterMode == 0)
            minification = GL_NEAREST_MIPMAP_NEAREST;
        else if (filterMode == 1)
            minification = GL_LINEAR_MIPMAP_NEAREST;
        else
            minification = GL_LINEAR_MIPMAP_LINEAR;
    }
    gGles.glTexParameteri(target, GL_TEXTURE_MAG_FILTER, magnification);
    gGles.glTexParameteri(target, GL_TEXTURE_MIN_FILTER, minification);
}

// Expects faces faceDataSize bytes apart and, within each, the levels packed one after another
// from the largest down. Data that ends early uploads the levels that are complete.
void UploadTextureGLES(TextureUnitsGLES& units, TextureID texture, int dimension, int format, const uint8_t* data,
                       size_t dataSize, size_t faceDataSize, int width, int height, int depth, int mipCount,
                       int colorSpace)
{
    if (dimension != 2 && dimension != 3 && dimension != 4)
        return;
    if (width <= 0 || height <= 0 || depth <= 0 || mipCount <= 0)
        return;
    EnsureGLTextureName(texture);
    SetTextureGLES(units, 0, texture, dimension);
    // Rows in the source and scratch buffers are tightly packed. With GL's default alignment of 4,
    // a 15-byte row would be read as 16 and the image would slant.
    gGles.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

    const bool sRGB = colorSpace == 1 || colorSpace == 2;
    const int uploadFormat = GetUploadTextureFormat(format);
    const bool decompress = WarnIfTextureFormatNeedsDecompression(format);
    const uint32_t internalFormat =
        TextureFormatToGLInternalFormat(decompress ? int(kTexFormatRGBA32) : uploadFormat, sRGB);
    if (internalFormat == 0)
        return;
    // The storage call returns the number of levels to fill, and the loop follows that rather than
    // mipCount.
    const int levels = UsesTexStorage(internalFormat)
                           ? AllocateTexStorage(dimension, internalFormat, width, height, depth, mipCount)
                           : mipCount;

    const int faces = dimension == 4 ? 6 : 1;
    for (int face = 0; face < faces; ++face)
    {
        const size_t faceStart = size_t(face) * faceDataSize;
        // This test must come before the subtraction below, which is unsigned and would wrap. With
        // null data, any storage allocated above stays but is not filled.
        if (faceStart > dataSize || data == nullptr)
            break;
        const uint8_t* source = data + faceStart;
        size_t remaining = dataSize - faceStart;
        // The six cube face targets are consecutive values, so adding the face index gives the
        // right one.
        const uint32_t target = dimension == 4 ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : GetGLTextureTarget(dimension);
        dynamic_array<uint8_t> scratch(kMemTexture);
        int w = width, h = height, d = depth;
        for (int level = 0; level < levels; ++level)
        {
            const uint64_t sourceSize = LevelByteSize(w, h, dimension == 3 ? d : 1, format);
            // A short or unsized level ends this face, since the smaller levels lie behind it in
            // the data.
            if (sourceSize == 0 || sourceSize > remaining)
                break;
            if (decompress)
            {
                // Decoded per slice into RGBA32 at the level's own size.
                const uint64_t sliceSource = CalculateImageSize(w, h, format);
                const int slices = dimension == 3 ? d : 1;
                // Four bytes per pixel at the level's size, so a 4 x 4 level needs 64 bytes per
                // slice.
                scratch.resize_uninitialized(size_t(w) * size_t(h) * 4 * size_t(slices));
                for (int slice = 0; slice < slices; ++slice)
                    DecompressTextureData(format, w, h, level, source + sliceSource * slice, w, h,
                                          scratch.data() + size_t(w) * size_t(h) * 4 * size_t(slice));
                UploadLevel(dimension, target, internalFormat, level, w, h, d, scratch.data(),
                            uint32_t(scratch.size()));
            }
            else if (uploadFormat == format)
            {
                UploadLevel(dimension, target, internalFormat, level, w, h, d, source, uint32_t(sourceSize));
            }
            else
            {
                // The format has no direct upload, so each slice is converted by a blit into a
                // tightly packed image of the upload format. The two row sizes can differ, so
                // source and scratch step at their own pace.
                const int slices = dimension == 3 ? d : 1;
                const uint32_t sourceRow = GetRowBytesFromWidthAndFormat(uint32_t(w), format);
                const uint32_t destinationRow = GetRowBytesFromWidthAndFormat(uint32_t(w), uploadFormat);
                const size_t destinationSlice = size_t(destinationRow) * size_t(h);
                scratch.resize_uninitialized(destinationSlice * size_t(slices));
                for (int slice = 0; slice < slices; ++slice)
                {
                    ImageRef from(w, h, int32_t(sourceRow), format,
                                  const_cast<uint8_t*>(source) + size_t(sourceRow) * size_t(h) * size_t(slice));
                    ImageRef to(w, h, int32_t(destinationRow), uploadFormat,
                                scratch.data() + destinationSlice * size_t(slice));
                    to.BlitImage(from);
                }
                UploadLevel(dimension, target, internalFormat, level, w, h, d, scratch.data(),
                            uint32_t(scratch.size()));
            }
            // Moves on by the size in the source format, not by what was uploaded after a
            // conversion.
            source += sourceSize;
            remaining -= size_t(sourceSize);
            // Halves and rounds down but never below 1: 5 x 3 becomes 2 x 1, then 1 x 1.
            w = std::max(w / 2, 1);
            h = std::max(h / 2, 1);
            d = std::max(d / 2, 1);
        }
    }
}

void UploadTextureSubData2DGLES(TextureUnitsGLES& units, TextureID texture, const uint8_t* data, size_t dataSize,
                                int mipLevel, int x, int y, int width, int height, int format, int colorSpace)
{
    if (data == nullptr || width <= 0 || height <= 0)
        return;
    EnsureGLTextureName(texture);
    SetTextureGLES(units, 0, texture, 2);
    gGles.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const bool sRGB = colorSpace == 1 || colorSpace == 2;
    const uint64_t sourceSize = CalculateImageSize(width, height, format);
    if (sourceSize == 0 || sourceSize > dataSize)
        return;
    const int uploadFormat = GetUploadTextureFormat(format);
    if (uploadFormat == format)
    {
        // Uses the sub-image path directly, as UploadLevel could redefine the whole level at the
        // size of the region. The level must already exist in GL.
        UploadSubLevel(2, GL_TEXTURE_2D, TextureFormatToGLInternalFormat(format, sRGB), mipLevel, x, y, width, height,
                       1, data, uint32_t(sourceSize));
        return;
    }
    // Compressed blocks aren't converted by the blit below, so a compressed format that needs
    // another upload format is left without an upload.
    if (IsCompressedTextureFormat(format))
        return;
    const uint32_t sourceRow = GetRowBytesFromWidthAndFormat(uint32_t(width), format);
    const uint32_t destinationRow = GetRowBytesFromWidthAndFormat(uint32_t(width), uploadFormat);
    dynamic_array<uint8_t> scratch(kMemTexture);
    scratch.resize_uninitialized(size_t(destinationRow) * size_t(height));
    ImageRef from(width, height, int32_t(sourceRow), format, const_cast<uint8_t*>(data));
    ImageRef to(width, height, int32_t(destinationRow), uploadFormat, scratch.data());
    to.BlitImage(from);
    UploadSubLevel(2, GL_TEXTURE_2D, TextureFormatToGLInternalFormat(uploadFormat, sRGB), mipLevel, x, y, width, height,
                   1, scratch.data(), uint32_t(scratch.size()));
}

void DeleteTextureGLES(TextureUnitsGLES& units, TextureID texture)
{
    uint32_t name = FindGLTextureName(texture);
    if (name == 0)
        return;
    // GL unbinds a deleted texture from the current context and may hand out its name again. The
    // matching units are therefore reset below; otherwise a new texture with the same name would
    // look already bound and its bind would be skipped.
    gGles.glDeleteTextures(1, &name);
    int count = std::min<int>(GetGraphicsCaps().maxTexImageUnits, TextureUnitsGLES::kUnitCount);
    for (int i = 0; i < count; ++i)
    {
        if (units.units[i].boundName == int32_t(name))
            units.units[i].Reset();
    }
    // After this the ID counts as unknown, and the next EnsureGLTextureName gives it a new name.
    GetTextureIdMap().Erase(texture);
}
