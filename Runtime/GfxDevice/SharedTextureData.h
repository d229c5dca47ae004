#pragma once

#include <cstdint>

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Utilities/ThreadSharedObject.h"

// The pixel store of a 2D texture or cube map, reference-counted so an upload
// in flight on the render thread can keep reading it after the main thread
// moved on. All images follow one another, each a full mip chain when
// mip-mapped; the block carries the allocation padding beyond them.
// Writers make it private first (the texture's unshare step).
class SharedTextureData : public ThreadSharedObject
{
public:
    // With fill the bytes are set to 0xCD, otherwise left as they come.
    SharedTextureData(MemLabelIdentifier label, int width, int height, int format, int imageSize, int imageCount,
                      bool mipMapped, size_t paddedSize, bool fill);
    // A private copy: same bytes and fields.
    SharedTextureData(MemLabelIdentifier label, const SharedTextureData& other);

    uint8_t* GetData() { return m_Data.data(); }
    const uint8_t* GetData() const { return m_Data.data(); }
    size_t GetDataSize() const { return m_Data.size(); }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    int GetFormat() const { return m_Format; }
    int GetImageSize() const { return m_ImageSize; }
    int GetImageCount() const { return m_ImageCount; }
    bool IsMipMapped() const { return m_MipMapped; }
    uint8_t* GetImage(int image) { return m_Data.data() + size_t(image) * size_t(m_ImageSize); }
    const uint8_t* GetImage(int image) const { return m_Data.data() + size_t(image) * size_t(m_ImageSize); }

private:
    dynamic_array<uint8_t> m_Data;
    int32_t m_Width;
    int32_t m_Height;
    int32_t m_Format;
    int32_t m_ImageSize;
    int32_t m_ImageCount;
    bool m_MipMapped;
};
