// A GI system's chart map comes from a file beside the scene: its sizes and
// ids are outside input. A map that reads must hold exactly width x height
// ids, and dilating an image of its size (and of twice it) by it must stay
// inside the image.
#include <cstring>
#include <vector>

#include "Fuzz/FuzzTarget.h"
#include "Runtime/GI/ChartMap.h"
#include "Runtime/GI/GIInputImage.h"

namespace
{
std::vector<uint8_t> ChartMapBytes(int32_t width, int32_t height)
{
    std::vector<uint8_t> bytes(8 + size_t(width) * size_t(height) * 4);
    std::memcpy(bytes.data(), &width, 4);
    std::memcpy(bytes.data() + 4, &height, 4);
    for (int32_t i = 0; i < width * height; ++i)
    {
        const int32_t chart = (i % width) < width / 2 ? 1 : 2;
        std::memcpy(bytes.data() + 8 + size_t(i) * 4, &chart, 4);
    }
    return bytes;
}
}  // namespace

void VantuFuzzWriteSeeds(const char* folder)
{
    const struct
    {
        const char* name;
        int32_t width, height;
    } seeds[] = {{"chartmap-4x2", 4, 2}, {"chartmap-1x1", 1, 1}, {"chartmap-empty", 0, 3}, {"chartmap-8x8", 8, 8}};
    for (const auto& seed : seeds)
    {
        const std::vector<uint8_t> bytes = ChartMapBytes(seed.width, seed.height);
        VantuFuzzWriteSeed(folder, seed.name, bytes.data(), bytes.size());
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ChartMap* map = ChartMap::Create(0, 0);
    GIMemoryReadStream stream(data, size);
    if (map->Read(stream) && map->width > 0 && map->height > 0)
    {
        if (size_t(map->width) * size_t(map->height) * 4 + 8 > size)
            __builtin_trap();
        // The ids select neighbours only; any values must be safe.
        if (size_t(map->width) * size_t(map->height) <= 4096)
        {
            for (int scale : {1, 2})
            {
                const int w = map->width * scale, h = map->height * scale;
                std::vector<uint8_t> image(size_t(w) * size_t(h) * 4, 0);
                image[3] = 255;
                image[0] = 77;
                std::vector<uint8_t> out(size_t(w / 2) * size_t(h / 2) * 4 + 4);
                PostProcessGIInputImage(image.data(), w, h, 1, 2, out.data(), map);
            }
        }
    }
    ChartMap::Destroy(map);
    return 0;
}
