#pragma once

#include <cstddef>
#include <cstdint>

// The two pixel formats screen shots use, by their texture format numbers.
enum TextureFormat
{
    kTexFormatRGB24 = 3,   // 3 bytes per pixel
    kTexFormatRGBA32 = 4,  // 4 bytes per pixel
};

// Bytes per pixel of the formats above; 0 for any other.
int GetBytesFromTextureFormat(int format);

// A view of pixels owned elsewhere, in rows of rowBytes.
class ImageReference
{
public:
    ImageReference() = default;
    ImageReference(int width, int height, int rowBytes, int format, uint8_t* pixels);

    int GetFormat() const { return m_Format; }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    int GetRowBytes() const { return m_RowBytes; }
    uint8_t* GetImageData() const { return m_Image; }
    uint8_t* GetRowPtr(int row) const { return m_Image + (size_t)row * (size_t)m_RowBytes; }

protected:
    int m_Format = 0;
    int m_Width = 0;
    int m_Height = 0;
    int m_RowBytes = 0;
    uint8_t* m_Image = nullptr;
};

// An image that owns its pixels, freed with the texture label.
class ImageBuffer : public ImageReference
{
public:
    ImageBuffer() = default;
    ~ImageBuffer();
    ImageBuffer(const ImageBuffer&) = delete;
    ImageBuffer& operator=(const ImageBuffer&) = delete;

    // Allocates width x height pixels of the format (earlier pixels are
    // freed). False, leaving the image empty, for an unknown format, a
    // negative size, or a size whose bytes do not fit the allocator's range
    // or are refused by it.
    bool Create(int width, int height, int format);
    // Converts the pixels in place to the format at the same size; nothing
    // happens when size and format are unchanged. Only RGBA32 to RGB24 is
    // known here; false for any other change.
    bool Reformat(int width, int height, int format);
    void Free();
};
