// Cached procedural outputs: a file is read only when its stored size is
// exactly its record's mip chain and the file holds exactly that much.
#include <cstring>
#include <vector>

#include "Fuzz/FuzzTarget.h"
#include "Runtime/Graphics/ProceduralKitArchive.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Image/TextureFormat.h"

// Builds and reads files made of a format byte, 16 bytes of record, a 4-byte pixel size and the
// pixels. The seed writer computes that size with the same mip functions the fuzz entry uses to
// work out how many bytes an accepted record must own.
void VantuFuzzWriteSeeds(const char* folder)
{
    const struct
    {
        const char* name;
        uint16_t size;
        uint8_t mips;
        // Zero mips stands for the full chain: 8x8 has 4 levels, 64 + 16 + 4 + 1 = 85 pixels, so
        // 340 bytes in RGBA32.
        int format;
    } seeds[] = {{"rgba-chain", 8, 0, kTexFormatRGBA32}, {"pvrtc-level", 16, 1, kTexFormatPVRTC_RGBA4}};
    for (const auto& seed : seeds)
    {
        const uint32_t bytes =
            CalculateImageMipMapSize(seed.size, seed.size, (TextureFormat)seed.format,
                                     seed.mips ? seed.mips : CalculateMipMapCount3D(seed.size, seed.size, 1));
        std::vector<uint8_t> file(1 + 20 + bytes, 0x3C);
        file[0] = seed.format == kTexFormatRGBA32 ? 0 : 1;
        ProceduralKitOutputRecord record{};
        record.width = record.height = seed.size;
        record.mipCount = seed.mips;
        // Only the record's first 16 bytes are stored; the size follows at offset 17.
        memcpy(file.data() + 1, &record, 16);
        memcpy(file.data() + 17, &bytes, 4);
        VantuFuzzWriteSeed(folder, seed.name, file.data(), file.size());
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The low bit alone decides, so any odd byte selects PVRTC.
    const int format = (data[0] & 1) ? kTexFormatPVRTC_RGBA4 : kTexFormatRGBA32;
    ProceduralKitOutputRecord record{};
    if (ReadProceduralKitCacheBytes(data + 1, size - 1, format, record))
    {
        const int mips = record.mipCount ? record.mipCount : CalculateMipMapCount3D(record.width, record.height, 1);
        const uint32_t bytes = CalculateImageMipMapSize(record.width, record.height, (TextureFormat)format, mips);
        // Touch every byte the record claims: ASan catches a short buffer.
        volatile uint8_t sum = 0;
        for (uint32_t i = 0; i < bytes; ++i)
            sum = sum + ((const uint8_t*)record.pixels)[i];
        // After a successful read the pixels are the caller's to free.
        ProceduralKitSystem::OnFree(record.pixels);
    }
    return 0;
}
