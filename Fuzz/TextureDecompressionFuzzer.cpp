// Compressed texture levels as they arrive in texture data: a format id and
// sizes from the input, then blocks. Whatever they hold, decoding and the
// pixel reads over them stay inside the level's blocks and the destination.
//
// Input: format (1 byte), width, height, destination width, destination
// height (2 bytes each, little-endian), a rectangle x, y, w, h (1 byte each),
// then the blocks.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Fuzz/FuzzTarget.h"
#include "Runtime/Image/ImagePixelReads.h"
#include "Runtime/Image/TextureDecompression.h"

namespace
{
const size_t kHeaderSize = 13;

uint16_t Read16(const uint8_t* p)
{
    return (uint16_t)(p[0] | (p[1] << 8));
}

std::vector<uint8_t> MakeInput(int format, int width, int height, int destinationWidth, int destinationHeight)
{
    std::vector<uint8_t> input(kHeaderSize);
    input[0] = (uint8_t)format;
    const int sizes[4] = {width, height, destinationWidth, destinationHeight};
    for (int i = 0; i < 4; ++i)
    {
        input[1 + 2 * i] = (uint8_t)sizes[i];
        input[2 + 2 * i] = (uint8_t)(sizes[i] >> 8);
    }
    input[9] = 1;
    input[10] = 1;
    input[11] = 2;
    input[12] = 2;
    uint32_t bytes = GetDecompressSourceSize(format, width, height);
    for (uint32_t i = 0; i < bytes; ++i)
        input.push_back((uint8_t)(i * 151 + format));
    return input;
}
}  // namespace

void VantuFuzzWriteSeeds(const char* folder)
{
    struct Seed
    {
        const char* name;
        int format, width, height;
    };
    const Seed seeds[] = {{"dxt1", 10, 8, 8},       {"dxt5", 12, 6, 5},         {"etc1", 34, 4, 4},
                          {"etc2-rgba8", 47, 6, 6}, {"etc2-rgba1", 46, 8, 4},   {"eac-rg-signed", 44, 4, 8},
                          {"atc-rgba", 36, 5, 5},   {"pvrtc-2bit", 31, 16, 8},  {"pvrtc-4bit", 33, 8, 8},
                          {"astc-6x6", 56, 13, 7},  {"astc-rgb-12", 53, 12, 12}};
    for (const Seed& seed : seeds)
    {
        std::vector<uint8_t> input = MakeInput(seed.format, seed.width, seed.height, seed.width, seed.height);
        VantuFuzzWriteSeed(folder, seed.name, input.data(), input.size());
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < kHeaderSize)
        return 0;
    const int format = data[0];
    const int width = Read16(data + 1), height = Read16(data + 3);
    const int destinationWidth = Read16(data + 5), destinationHeight = Read16(data + 7);
    // Bound what the target itself allocates; the decoder's own checks see
    // the full range.
    if ((uint64_t)destinationWidth * destinationHeight > (1u << 20) || (uint64_t)width * height > (1u << 22))
        return 0;
    const uint32_t needed = GetDecompressSourceSize(format, width, height);
    if (needed == 0 || size - kHeaderSize < needed)
        return 0;
    // The blocks in a block of their own exact size, so a read past them is
    // seen by the address checker.
    std::vector<uint8_t> blocks(data + kHeaderSize, data + kHeaderSize + needed);
    std::vector<uint8_t> destination((size_t)destinationWidth * destinationHeight * 4 + 1, 0);
    bool decoded = DecompressTextureData(format, width, height, 0, blocks.data(), destinationWidth, destinationHeight,
                                         destination.data());
    if (!decoded && destination.size() > 1 && destination[0] != 0)
        abort();
    if (destination.back() != 0)
        abort();
    if ((uint64_t)width * height <= (1u << 16))
    {
        std::vector<ColorRGBA32> colours(255 * 255);
        int x = data[9], y = data[10], w = data[11], h = data[12];
        GetImagePixelBlock32(blocks.data(), width, height, format, x, y, w, h, colours.data());
        GetImagePixel(blocks.data(), width, height, format, false, x - 128, y - 128);
    }
    return 0;
}
