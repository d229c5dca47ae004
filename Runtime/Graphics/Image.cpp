/*
 * Owns and converts screen shot pixels in tightly packed rows. Create frees the old pixels before
 * checking the new request, so a failure leaves an empty image, and Reformat drops the alpha byte
 * within the same allocation.
 */
#include "Runtime/Graphics/Image.h"

#include <cstdint>

#include "Runtime/Memory/MemoryManager.h"

namespace
{
// The largest image in bytes: row offsets and the encoders' sizes are 32-bit.
const uint64_t kMaxImageBytes = 0x7FFFFFFFu;
}  // namespace

int GetBytesFromTextureFormat(int format)
{
    switch (format)
    {
        case kTexFormatRGB24:
            return 3;
        case kTexFormatRGBA32:
            return 4;
        default:
            return 0;
    }
}

ImageReference::ImageReference(int width, int height, int rowBytes, int format, uint8_t* pixels)
    : m_Format(format), m_Width(width), m_Height(height), m_RowBytes(rowBytes), m_Image(pixels)
{
}

ImageBuffer::~ImageBuffer()
{
    Free();
}

void ImageBuffer::Free()
{
    if (m_Image != nullptr)
        VANTU_FREE(kMemTexture, m_Image);
    m_Image = nullptr;
    m_Width = m_Height = m_RowBytes = 0;
}

bool ImageBuffer::Create(int width, int height, int format)
{
    Free();
    const int bytesPerPixel = GetBytesFromTextureFormat(format);
    if (bytesPerPixel == 0 || width < 0 || height < 0)
        return false;
    // The sums are done in 64 bits so that the limit test sees the true size: 40000 x 40000 x 4 is
    // 6,400,000,000, which would wrap in 32 bits.
    const uint64_t rowBytes = (uint64_t)width * (uint64_t)bytesPerPixel;
    const uint64_t size = rowBytes * (uint64_t)height;
    if (size > kMaxImageBytes)
        return false;
    // An empty image still gets one byte, so its pixel pointer is not null and Create succeeds.
    uint8_t* pixels = static_cast<uint8_t*>(AllocateWithLabel(
        size != 0 ? (size_t)size : 1, 16, kMemTexture, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    if (pixels == nullptr)
        return false;
    m_Image = pixels;
    m_Format = format;
    m_Width = width;
    m_Height = height;
    m_RowBytes = (int)rowBytes;
    return true;
}

bool ImageBuffer::Reformat(int width, int height, int format)
{
    if (width == m_Width && height == m_Height && format == m_Format)
        return true;
    if (width != m_Width || height != m_Height || m_Format != kTexFormatRGBA32 || format != kTexFormatRGB24)
        return false;
    // Each 3-byte pixel lands at or before the 4-byte one it came from, so
    // the conversion runs forwards in place.
    const int rowBytes = width * 3;
    uint8_t* destination = m_Image;
    for (int y = 0; y < height; ++y)
    {
        // GetRowPtr steps by m_RowBytes, so that field must keep the 4-byte stride until the loop
        // ends. At width 2, row 1 is read from offset 8 and written from offset 6.
        const uint8_t* source = GetRowPtr(y);
        for (int x = 0; x < width; ++x, source += 4, destination += 3)
        {
            destination[0] = source[0];
            destination[1] = source[1];
            destination[2] = source[2];
        }
    }
    m_Format = format;
    m_RowBytes = rowBytes;
    return true;
}
