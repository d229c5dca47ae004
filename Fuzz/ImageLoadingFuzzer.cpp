// PNG and JPEG bytes handed over at run time are outside input. Each input
// is loaded into a texture; whatever the bytes, the texture ends with a store
// that matches its size and format (the decoded image or the question mark).
#include <vector>

#include "Fuzz/FuzzObjects.h"
#include "Fuzz/FuzzTarget.h"
#include "Runtime/GfxDevice/SharedTextureData.h"
#include "Runtime/Graphics/ImageLoading.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Image/ImageConversion.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Image/TextureFormat.h"

namespace
{
uint32_t BigEndian32(const uint8_t* bytes)
{
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
}

// The fuzzer's memory limit is below what a header may honestly ask for
// (16384 x 16384 pixels); such inputs only measure the allocator.
bool ClaimsAHugeImage(const uint8_t* data, size_t size)
{
    const uint64_t limit = 1u << 22;
    if (size >= 24 && data[0] == 0x89)
        return uint64_t(BigEndian32(data + 16)) * BigEndian32(data + 20) > limit;
    for (size_t i = 0; i + 9 < size; ++i)
    {
        if (data[i] == 0xFF && data[i + 1] >= 0xC0 && data[i + 1] <= 0xCF && data[i + 1] != 0xC4 &&
            data[i + 1] != 0xC8 && data[i + 1] != 0xCC)
        {
            const uint64_t height = (uint64_t(data[i + 5]) << 8) | data[i + 6];
            const uint64_t width = (uint64_t(data[i + 7]) << 8) | data[i + 8];
            if (width * height > limit)
                return true;
        }
    }
    return false;
}
}  // namespace

void VantuFuzzWriteSeeds(const char* folder)
{
    const int formats[] = {kTexFormatRGB24, kTexFormatRGBA32};
    int index = 0;
    for (int format : formats)
    {
        ImageBuffer image(5, 3, format);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < image.GetRowBytes(); ++x)
                image.GetRowPtr(y)[x] = uint8_t(x * 17 + y * 5);
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        if (EncodeImageToPNG(image, bytes))
        {
            const char* name = index++ == 0 ? "rgb.png" : "rgba.png";
            VantuFuzzWriteSeed(folder, name, bytes.data(), bytes.size());
        }
    }
    // The smallest JPEG header start, so the JPEG path is reached.
    const uint8_t jpeg[] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
    VantuFuzzWriteSeed(folder, "start.jpg", jpeg, sizeof(jpeg));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (ClaimsAHugeImage(data, size))
        return 0;
    Texture2D* texture = NewFuzzObject<Texture2D>();
    LoadImageIntoTexture(*texture, data, size, false, false);
    const SharedTextureData* store = texture->GetTextureData();
    if (store == nullptr ||
        store->GetDataSize() < CalculateImageSize(store->GetWidth(), store->GetHeight(), store->GetFormat()))
        __builtin_trap();
    DeleteFuzzObject(texture);
    return 0;
}
