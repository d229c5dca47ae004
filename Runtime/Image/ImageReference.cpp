/*
 * Implements views of uncompressed pixels, buffers that own such pixels, and the size and copy
 * helpers for raw texture data. ImageRef borrows its memory and passes each operation on to
 * Blitter as a BlitterImage built for that call. ImageBuffer adds a block it allocates and frees
 * itself, with a null m_Image standing for an empty buffer. The free functions compute level
 * sizes, build mip chains through ImageRef blits and move compressed data block by block. Sizes
 * are worked out in 64 bits, and results that do not fit become 0 or a null block.
 */
#include "Runtime/Image/ImageReference.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Math/Half.h"
#include "Runtime/Memory/MemoryManager.h"

namespace
{
BlitterImage ToBlitterImage(const ImageRef& image)
{
    BlitterImage result;
    BlitterImage::Init(result, (uint64_t)image.GetWidth(), (uint64_t)image.GetHeight(), (uint64_t)image.GetRowBytes(),
                       GetBlitterPixelFormat(image.GetFormat()), image.GetImageData());
    return result;
}

// Rounds up: 5 pixels need (5 + 3) / 4 = 2 blocks, and 0 pixels need none.
uint32_t CeilDiv(uint32_t value, uint32_t divisor)
{
    return (value + divisor - 1) / divisor;
}

// Sizes beyond 32 bits answer 0: callers then make nothing instead of a
// block shorter than the data they are about to write.
uint32_t Fit32(uint64_t value)
{
    return value > UINT32_MAX ? 0 : (uint32_t)value;
}

// The image buffers' memory label.
MemLabelIdentifier ImageLabel()
{
    return kMemTexture;
}
}  // namespace

// The pixels are borrowed and not freed here. Bad arguments drop only the pointer; width, height,
// row size and format stay as given.
ImageRef::ImageRef(int32_t width, int32_t height, int32_t rowBytes, TextureFormat format, void* pixels)
    : m_Format(format), m_Width(width), m_Height(height), m_RowBytes(rowBytes), m_Image((uint8_t*)pixels)
{
    if (pixels == nullptr || width <= 0 || height <= 0 || !IsUncompressedLayoutTextureFormat(format))
        m_Image = nullptr;
}

void ImageRef::BlitImage(const ImageRef& source, BlitMode mode) const
{
    if (!IsValid() || !source.IsValid())
        return;
    Blitter::Blit(ToBlitterImage(*this), ToBlitterImage(source), mode);
}

void ImageRef::BlitImageAt(int32_t x, int32_t y, const ImageRef& source) const
{
    if (!IsValid() || !source.IsValid())
        return;
    Blitter::BlitAt(ToBlitterImage(*this), x, y, ToBlitterImage(source));
}

void ImageRef::FlipImageY() const
{
    if (IsValid())
        Blitter::FlipVertical(ToBlitterImage(*this));
}

void ImageRef::ClearImage(const uint8_t colour[4], int channelFlags) const
{
    if (!IsValid())
        return;
    // Packs red, green, blue, alpha bytes into the BGRA32 word that Clear expects: {0x11, 0x22,
    // 0x33, 0x44} becomes 0x44112233.
    uint32_t word =
        (uint32_t)colour[2] | ((uint32_t)colour[1] << 8) | ((uint32_t)colour[0] << 16) | ((uint32_t)colour[3] << 24);
    Blitter::Clear(ToBlitterImage(*this), word, channelFlags);
}

ImageRef ImageRef::ClipRect(int32_t x, int32_t y, int32_t width, int32_t height) const
{
    if (!IsValid())
        return ImageRef(0, 0, 0, m_Format, nullptr);
    // The corner is clamped first and the size is then counted from the clamped corner: in a 10
    // wide image, x = -2 with width 5 covers columns 0 to 4. The sums are 64-bit so that large
    // arguments cannot overflow. The result shares the pixels and row size of this image, and an
    // empty result loses its pointer in the constructor.
    int64_t cx = std::clamp<int64_t>(x, 0, m_Width);
    int64_t cy = std::clamp<int64_t>(y, 0, m_Height);
    int64_t w = std::max<int64_t>(std::min<int64_t>(cx + width, m_Width) - cx, 0);
    int64_t h = std::max<int64_t>(std::min<int64_t>(cy + height, m_Height) - cy, 0);
    uint8_t* pixels = m_Image + cy * m_RowBytes + cx * (int64_t)GetBytesPerPixel(m_Format);
    return ImageRef((int32_t)w, (int32_t)h, m_RowBytes, m_Format, pixels);
}

ImageBuffer::~ImageBuffer()
{
    Release();
}

// Clearing the pointer keeps the destructor from freeing the block a second time. Size and format
// are left as they were.
void ImageBuffer::Release()
{
    if (m_Image != nullptr)
        VANTU_FREE(ImageLabel(), m_Image);
    m_Image = nullptr;
}

// Touches no pixels or size of the buffer, which lets ResizeAndBlit call it while the old block is
// still in use. rowBytes is set on every path, to 0 if a row does not fit.
uint8_t* ImageBuffer::AllocateBlock(int32_t width, int32_t height, TextureFormat format, int32_t& rowBytes)
{
    uint64_t row = (uint64_t)std::max(width, 0) * GetBytesPerPixel(format);
    rowBytes = row > INT32_MAX ? 0 : (int32_t)row;
    if (width <= 0 || height <= 0 || !IsUncompressedLayoutTextureFormat(format))
        return nullptr;
    uint64_t bytes = row * (uint64_t)height;
    // The row test comes first: only with a row within 31 bits is the 64-bit product above certain
    // not to have wrapped.
    if (row > INT32_MAX || bytes + GetImageAllocationPadding() > UINT32_MAX)
        return nullptr;
    return (uint8_t*)VANTU_MALLOC_ALIGNED(ImageLabel(), (size_t)bytes + GetImageAllocationPadding(), 16);
}

void ImageBuffer::Allocate(int32_t width, int32_t height, TextureFormat format)
{
    // The old pixels are gone before the new block exists. If the allocation is refused, the
    // buffer is empty but reports the requested size.
    Release();
    m_Format = format;
    m_Width = width;
    m_Height = height;
    m_Image = AllocateBlock(width, height, format, m_RowBytes);
}

void ImageBuffer::Reformat(int32_t width, int32_t height, TextureFormat format, bool exact)
{
    // Both sizes include one spare pixel. A 64x64 RGBA32 buffer counts 16388 bytes and a 32x32 one
    // 4100, so shrinking keeps the block unless exact is set. The old size comes from the current
    // dimensions, so growing back after a shrink allocates again. Kept pixels are not converted;
    // their bytes are merely seen in the new layout.
    uint64_t oldBytes = (uint64_t)m_RowBytes * (uint64_t)std::max(m_Height, 0) + GetBytesPerPixel(m_Format);
    uint64_t newRow = (uint64_t)std::max(width, 0) * GetBytesPerPixel(format);
    uint64_t newBytes = newRow * (uint64_t)std::max(height, 0) + GetBytesPerPixel(format);
    bool valid = width > 0 && height > 0 && IsUncompressedLayoutTextureFormat(format) && newRow <= INT32_MAX &&
                 newBytes + GetImageAllocationPadding() <= UINT32_MAX;
    bool keep = m_Image != nullptr && valid && (exact ? oldBytes == newBytes : oldBytes >= newBytes);
    if (keep)
    {
        m_Format = format;
        m_Width = width;
        m_Height = height;
        m_RowBytes = (int32_t)newRow;
        return;
    }
    Allocate(width, height, format);
}

void ImageBuffer::AssignFrom(const ImageRef& source, bool exact)
{
    if (&source == this)
        return;
    // May free the current block, so source must not be a view of this buffer's own pixels.
    Reformat(source.GetWidth(), source.GetHeight(), source.GetFormat(), exact);
    BlitImage(source, kBlitCopy);
}

void ImageBuffer::ResizeAndBlit(const ImageRef& source, int32_t width, int32_t height, TextureFormat format,
                                BlitMode mode)
{
    int32_t rowBytes;
    // The new block is filled before the old one is released because source may be this buffer
    // itself, as it is when called from Resize. If no block can be had, the blit does nothing and
    // the buffer ends up empty with the new size.
    uint8_t* block = AllocateBlock(width, height, format, rowBytes);
    ImageRef target(width, height, rowBytes, format, block);
    target.BlitImage(source, mode);
    Release();
    m_Format = format;
    m_Width = width;
    m_Height = height;
    m_RowBytes = rowBytes;
    m_Image = block;
}

void ImageBuffer::Resize(int32_t width, int32_t height, TextureFormat format, BlitMode mode)
{
    if (width == m_Width && height == m_Height && format == m_Format)
        return;
    ResizeAndBlit(*this, width, height, format, mode);
}

int CalculateMipMapCount3D(int width, int height, int depth)
{
    // Counts the bits of the largest side: 256 gives 9 levels, and 5 gives 3 (5, 2, 1). Zero is
    // handled apart because __builtin_clz is undefined for it.
    uint32_t largest = (uint32_t)std::max({width, height, depth, 0});
    return largest == 0 ? 0 : 32 - __builtin_clz(largest);
}

uint32_t CalculateImageSize(int width, int height, TextureFormat format)
{
    if (width < 0 || height < 0)
        return 0;
    const uint64_t w = (uint32_t)width, h = (uint32_t)height;
    const uint64_t blocks4 = (uint64_t)CeilDiv((uint32_t)w, 4) * CeilDiv((uint32_t)h, 4);
    switch (format)
    {
        case kTexFormatDXT3:
        case kTexFormatDXT5:
        case kTexFormatATC_RGBA8:
        case kTexFormatEAC_RG:
        case kTexFormatEAC_RG_SIGNED:
        case kTexFormatETC2_RGBA8:
            return Fit32(blocks4 * 16);
        case kTexFormatDXT1:
        case kTexFormatATC_RGB4:
        case kTexFormatETC_RGB4:
        case kTexFormatEAC_R:
        case kTexFormatEAC_R_SIGNED:
        case kTexFormatETC2_RGB:
        case kTexFormatETC2_RGBA1:
            // ETC and EAC levels count whole 4x4 blocks, as the decoders and
            // devices read them.
            return Fit32(blocks4 * 8);
        case kTexFormatPVRTC_RGB2:
        case kTexFormatPVRTC_RGBA2:
            // Small levels are padded to a minimum, here 16 by 8 pixels at 2 bits each: an 8x8
            // level takes (8 * 32 + 7) / 8 = 32 bytes.
            return Fit32((std::max<uint64_t>(h, 8) * (w < 16 ? 32 : 2 * w) + 7) / 8);
        case kTexFormatPVRTC_RGB4:
        case kTexFormatPVRTC_RGBA4:
            return Fit32((std::max<uint64_t>(h, 8) * (w < 8 ? 32 : 4 * w) + 7) / 8);
        case kTexFormatYUY2:
            return Fit32(w * h * 2);
        default:
            break;
    }
    // An ASTC block takes 16 bytes whatever its footprint: 10x10 pixels in 6x6 blocks need 2 * 2 *
    // 16 = 64.
    if (int n = GetASTCBlockSize(format))
        return Fit32((uint64_t)CeilDiv((uint32_t)w, n) * CeilDiv((uint32_t)h, n) * 16);
    return Fit32(h * w * GetBytesPerPixel(format));
}

uint32_t CalculateImageMipMapSize(int width, int height, TextureFormat format, int levelCount)
{
    if (width <= 0 || height <= 0 || levelCount <= 0)
        return 0;
    uint64_t total = 0;
    // Sides halve down to 1, so three RGBA32 levels from 4x4 take 64 + 16 + 4 = 84 bytes. The
    // bound of 32 keeps the shift within the width of an int.
    for (int i = 0; i < levelCount && i < 32; ++i)
    {
        uint32_t level = CalculateImageSize(std::max(width >> i, 1), std::max(height >> i, 1), format);
        // For a format with a known size, 0 means the level did not fit in 32 bits; the whole
        // chain then answers 0 rather than a total that is too short.
        if (level == 0 && (GetBytesPerPixel(format) != 0 || IsCompressedTextureFormat(format)))
            return 0;
        total += level;
    }
    return Fit32(total);
}

uint32_t CalculateMipChainSize(int width, int height, TextureFormat format)
{
    return CalculateImageMipMapSize(width, height, format, CalculateMipMapCount3D(width, height, 1));
}

// pixels must have room for the full chain, since each level is written directly behind the one
// before it without row padding. Each level is made from the previous one, not from level 0.
void CreateMipMaps(uint8_t* pixels, int width, int height, int depth, TextureFormat format)
{
    const int bpp = (int)GetBytesPerPixel(format);
    if (pixels == nullptr || !IsUncompressedLayoutTextureFormat(format) || width <= 0 || height <= 0 || depth <= 0)
        return;
    const int levels = CalculateMipMapCount3D(width, height, depth);
    uint8_t* previous = pixels;
    int w = width, h = height, d = depth;
    uint8_t* scratch = nullptr;
    for (int level = 1; level < levels; ++level)
    {
        int nw = std::max(w / 2, 1), nh = std::max(h / 2, 1), nd = std::max(d / 2, 1);
        uint8_t* next = previous + (size_t)bpp * w * h * d;
        if (d < 2)
        {
            ImageRef(nw, nh, nw * bpp, format, next)
                .BlitImage(ImageRef(w, h, w * bpp, format, previous), kBlitBilinearScale);
        }
        else
        {
            const size_t sliceBytes = (size_t)bpp * nw * nh;
            // Allocated at the first level that needs it; later slices are no larger, so the same
            // block serves them all.
            if (scratch == nullptr)
                scratch = (uint8_t*)VANTU_MALLOC(kMemTempAlloc, sliceBytes + bpp);
            // Averages slices 2j and 2j + 1 after scaling each one down. With an odd depth the
            // last slice is not used: a depth of 5 gives 2 slices, made from 0 to 3.
            for (int j = 0; j < nd; ++j)
            {
                uint8_t* slice = next + sliceBytes * j;
                ImageRef target(nw, nh, nw * bpp, format, slice);
                target.BlitImage(ImageRef(w, h, w * bpp, format, previous + (size_t)bpp * w * h * (2 * j)),
                                 kBlitBilinearScale);
                ImageRef(nw, nh, nw * bpp, format, scratch)
                    .BlitImage(ImageRef(w, h, w * bpp, format, previous + (size_t)bpp * w * h * (2 * j + 1)),
                               kBlitBilinearScale);
                for (size_t b = 0; b < sliceBytes; ++b)
                    slice[b] = (uint8_t)((scratch[b] + slice[b]) >> 1);
            }
        }
        previous = next;
        w = nw;
        h = nh;
        d = nd;
    }
    if (scratch != nullptr)
        VANTU_FREE(kMemTempAlloc, scratch);
}

int GetCompressedBlockBytes(TextureFormat format)
{
    switch (format)
    {
        case kTexFormatDXT1:
        case kTexFormatETC_RGB4:
        case kTexFormatATC_RGB4:
        case kTexFormatEAC_R:
        case kTexFormatEAC_R_SIGNED:
        case kTexFormatETC2_RGB:
        case kTexFormatETC2_RGBA1:
            return 8;
        // Formats not listed also answer 16, even uncompressed ones, so callers check the format
        // first.
        default:
            return 16;
    }
}

// Copies whole rows of 4x4 blocks between levels of different width. The destination must have
// room for all the source's block rows, as only the row length is limited. With 8-byte blocks and
// widths 8 and 16, each row copies 16 bytes and zeroRest clears the next 16.
void CopyCompressedBlockRows(TextureFormat format, const uint8_t* source, int width, int height, uint8_t* destination,
                             int destinationWidth, int destinationHeight, bool zeroRest)
{
    const size_t blockBytes = GetCompressedBlockBytes(format);
    const size_t sourceRow = blockBytes * CeilDiv(std::max(width, 0), 4);
    const size_t destinationRow = blockBytes * CeilDiv(std::max(destinationWidth, 0), 4);
    const uint32_t rows = CeilDiv(std::max(height, 0), 4);
    for (uint32_t row = 0; row < rows; ++row)
    {
        uint8_t* d = destination + row * destinationRow;
        std::memcpy(d, source + row * sourceRow, std::min(sourceRow, destinationRow));
        if (zeroRest && destinationRow > sourceRow)
            std::memset(d + sourceRow, 0, destinationRow - sourceRow);
    }
    uint32_t destinationRows = CeilDiv(std::max(destinationHeight, 0), 4);
    if (zeroRest && destinationRows > rows)
        std::memset(destination + rows * destinationRow, 0, (destinationRows - rows) * destinationRow);
}

const uint8_t* ConvertDXT1BlocksToDXT5(const uint8_t* source, int width, int height, uint8_t* destination,
                                       int destinationWidth)
{
    const uint32_t blocksAcross = CeilDiv(std::max(width, 0), 4), rows = CeilDiv(std::max(height, 0), 4);
    const size_t destinationRow = 16 * (size_t)CeilDiv(std::max(destinationWidth, 0), 4);
    for (uint32_t row = 0; row < rows; ++row)
    {
        uint8_t* d = destination + row * destinationRow;
        for (uint32_t i = 0; i < blocksAcross; ++i, d += 16, source += 8)
        {
            // A DXT5 block is 8 alpha bytes followed by 8 colour bytes. With all alpha bytes 0xFF
            // both end points are 255 and each index is 7, which decodes to opaque.
            std::memset(d, 0xFF, 8);
            std::memcpy(d + 8, source, 8);
        }
    }
    // Points just past the blocks read, so a caller can go on with the data that follows.
    return source;
}

void ReplicateImageEdges(const ImageRef& image, int usedWidth, int usedHeight)
{
    const int bpp = (int)GetBytesPerPixel(image.GetFormat());
    if (!image.IsValid() || bpp == 0 || usedWidth < 1 || usedHeight < 1 || usedWidth > image.GetWidth() ||
        usedHeight > image.GetHeight())
        return;
    // Columns come before rows: the last used row is then complete, and copying it downwards also
    // fills the corner. With 3x3 used of 4x4, column 3 repeats column 2 in rows 0 to 2, then row 3
    // repeats row 2.
    for (int row = 0; row < usedHeight; ++row)
    {
        uint8_t* line = image.GetRowPtr(row);
        const uint8_t* last = line + (size_t)(usedWidth - 1) * bpp;
        for (int x = usedWidth; x < image.GetWidth(); ++x)
            std::memcpy(line + (size_t)x * bpp, last, bpp);
    }
    const uint8_t* lastRow = image.GetRowPtr(usedHeight - 1);
    for (int row = usedHeight; row < image.GetHeight(); ++row)
        std::memcpy(image.GetRowPtr(row), lastRow, (size_t)image.GetWidth() * bpp);
}

void FloatToHalfArray(int count, const float* floats, uint16_t* halves)
{
    // Checked once ahead of the loop, so the tables exist before the first conversion.
    if (!gHalfFloatTables.built)
        BuildHalfFloatTables();
    for (int i = 0; i < count; ++i)
        halves[i] = FloatToHalf(floats[i]);
}
