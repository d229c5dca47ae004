#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Image/ImageBlitter.h"
#include "Runtime/Image/TextureFormat.h"

// A view of pixels in memory, bottom row first. It keeps its pixel pointer
// only for a positive size and an uncompressed format with a layout;
// otherwise the view is empty and every operation on it does nothing.
class ImageRef
{
public:
    ImageRef() : m_Format(0), m_Width(0), m_Height(0), m_RowBytes(0), m_Image(nullptr) {}
    ImageRef(int32_t width, int32_t height, int32_t rowBytes, TextureFormat format, void* pixels);

    TextureFormat GetFormat() const { return m_Format; }
    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    int32_t GetRowBytes() const { return m_RowBytes; }
    uint8_t* GetImageData() const { return m_Image; }
    uint8_t* GetRowPtr(int32_t row) const { return m_Image + (ptrdiff_t)row * m_RowBytes; }
    bool IsValid() const { return m_Image != nullptr; }

    // This view is the destination throughout.
    void BlitImage(const ImageRef& source, BlitMode mode = kBlitCopy) const;
    // Places the source with its bottom-left corner at (x, y), clipped.
    void BlitImageAt(int32_t x, int32_t y, const ImageRef& source) const;
    void FlipImageY() const;
    // colour in red, green, blue, alpha byte order; flag 1 writes the colour
    // channels, flag 2 alpha.
    void ClearImage(const uint8_t colour[4], int channelFlags = 3) const;
    ImageRef ClipRect(int32_t x, int32_t y, int32_t width, int32_t height) const;

protected:
    TextureFormat m_Format;
    int32_t m_Width;
    int32_t m_Height;
    int32_t m_RowBytes;
    uint8_t* m_Image;
};

// An image that owns its pixel block: rows unpadded, 16 spare bytes after the
// pixels, 16-byte aligned. Sizes whose byte count does not fit 32 bits give an
// empty image, never a short block.
class ImageBuffer : public ImageRef
{
public:
    ImageBuffer() {}
    ImageBuffer(int32_t width, int32_t height, TextureFormat format) { Allocate(width, height, format); }
    ~ImageBuffer();
    ImageBuffer(const ImageBuffer&) = delete;
    ImageBuffer& operator=(const ImageBuffer&) = delete;

    void Allocate(int32_t width, int32_t height, TextureFormat format);
    void Create(int32_t width, int32_t height, TextureFormat format) { Allocate(width, height, format); }
    // Pixel contents are undefined afterwards.
    void Reformat(int32_t width, int32_t height, TextureFormat format, bool exact = false);
    void AssignFrom(const ImageRef& source, bool exact = false);
    // The source may be this image: its pixels are read before they are freed.
    void ResizeAndBlit(const ImageRef& source, int32_t width, int32_t height, TextureFormat format, BlitMode mode);
    void Resize(int32_t width, int32_t height, TextureFormat format, BlitMode mode);

private:
    void Release();
    static uint8_t* AllocateBlock(int32_t width, int32_t height, TextureFormat format, int32_t& rowBytes);
};

// Level count of a chain: index of the highest set bit of the largest side
// plus one; 0 when all are 0.
int CalculateMipMapCount3D(int width, int height, int depth);
// Bytes of one image of the format; 0 for negative sizes or when the count
// does not fit 32 bits.
uint32_t CalculateImageSize(int width, int height, TextureFormat format);
uint32_t CalculateImageMipMapSize(int width, int height, TextureFormat format, int levelCount);
uint32_t CalculateMipChainSize(int width, int height, TextureFormat format);

// Fills levels 1 and up of a chain whose level 0 starts the block.
void CreateMipMaps(uint8_t* pixels, int width, int height, int depth, TextureFormat format);

// Bytes of one 4x4 block of a block format.
int GetCompressedBlockBytes(TextureFormat format);
void CopyCompressedBlockRows(TextureFormat format, const uint8_t* source, int width, int height, uint8_t* destination,
                             int destinationWidth, int destinationHeight, bool zeroRest);
const uint8_t* ConvertDXT1BlocksToDXT5(const uint8_t* source, int width, int height, uint8_t* destination,
                                       int destinationWidth);
// Repeats the last used column and row out to the view's edges.
void ReplicateImageEdges(const ImageRef& image, int usedWidth, int usedHeight);
// Truncating conversion through the shared half tables.
void FloatToHalfArray(int count, const float* floats, uint16_t* halves);
