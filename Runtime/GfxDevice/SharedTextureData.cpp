/*
 * Fills the pixel block in two ways: one constructor sizes it for new contents, the other clones
 * an existing block so that the copy can be written independently.
 */
#include "Runtime/GfxDevice/SharedTextureData.h"

#include <cstring>

SharedTextureData::SharedTextureData(MemLabelIdentifier label, int width, int height, int format, int imageSize,
                                     int imageCount, bool mipMapped, size_t paddedSize, bool fill)
    : m_Data(label),
      m_Width(width),
      m_Height(height),
      m_Format(format),
      m_ImageSize(imageSize),
      m_ImageCount(imageCount),
      m_MipMapped(mipMapped)
{
    m_Data.resize_uninitialized(paddedSize);
    if (fill && paddedSize != 0)
        std::memset(m_Data.data(), 0xCD, paddedSize);
}

SharedTextureData::SharedTextureData(MemLabelIdentifier label, const SharedTextureData& other)
    : m_Data(label),
      m_Width(other.m_Width),
      m_Height(other.m_Height),
      m_Format(other.m_Format),
      m_ImageSize(other.m_ImageSize),
      m_ImageCount(other.m_ImageCount),
      m_MipMapped(other.m_MipMapped)
{
    // Sized without initialising because the copy overwrites every byte; an empty source skips
    // memcpy, whose pointers might then be null.
    m_Data.resize_uninitialized(other.m_Data.size());
    if (!m_Data.empty())
        std::memcpy(m_Data.data(), other.m_Data.data(), m_Data.size());
}
