// Outlines are traced from whatever pixels a sprite's texture holds, with the
// rectangle, pivot and settings the sprite stores: all of it is outside
// input. The first eight bytes choose the image size (up to 48 x 48), the
// rectangle's corner and size, the alpha threshold, the hole flag, the
// extrusion and the detail; the rest are the alpha values, row by row. Every
// traced point must be a finite number.
#include <cmath>
#include <vector>

#include "Fuzz/FuzzObjects.h"
#include "Fuzz/FuzzTarget.h"
#include "Runtime/Geometry/Polygon2D.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Sprites/Sprite.h"

namespace
{
constexpr size_t kHeaderBytes = 8;

std::vector<uint8_t> Seed(int width, int height, const char* pattern)
{
    std::vector<uint8_t> bytes = {uint8_t(width), uint8_t(height), 0, 0, 200, 1, 0, 64};
    for (int i = 0; i < width * height; ++i)
        bytes.push_back(pattern[i % int(std::char_traits<char>::length(pattern))] == '#' ? 255 : 0);
    return bytes;
}
}  // namespace

void VantuFuzzWriteSeeds(const char* folder)
{
    const std::vector<uint8_t> seeds[] = {Seed(6, 6, "#"), Seed(12, 12, "##....#"), Seed(9, 7, "#.."),
                                          Seed(16, 16, "#####...##.#.")};
    int index = 0;
    for (const std::vector<uint8_t>& bytes : seeds)
    {
        const std::string name = "outline" + std::to_string(index++);
        VantuFuzzWriteSeed(folder, name.c_str(), bytes.data(), bytes.size());
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < kHeaderBytes)
        return 0;
    const int width = 1 + data[0] % 48;
    const int height = 1 + data[1] % 48;
    Texture2D* texture = NewFuzzObject<Texture2D>();
    if (texture->InitTexture(width, height, kTexFormatRGBA32, 0, 1))
    {
        std::vector<ColorRGBA32> pixels(size_t(width) * size_t(height), ColorRGBA32(0, 0, 0, 0));
        for (size_t i = 0; i < pixels.size() && kHeaderBytes + i < size; ++i)
            pixels[i].a = data[kHeaderBytes + i];
        texture->SetPixels32(0, pixels.data(), int(pixels.size()));
        // The rectangle may reach outside the texture on either side.
        const Rectf rect{float(int(data[2] % 16) - 2), float(int(data[3] % 16) - 2), float(width - data[2] % 8),
                         float(height - data[3] % 8) + 0.5f};
        Polygon2D paths;
        GenerateSpriteOutline(texture, rect, Vector2f(0.5f, -1), data[4], data[5], int(data[6] % 40) - 4, 1, paths,
                              1.0f + float(data[6] % 3), float(data[7]) / 200.0f);
        for (const Polygon2D::Path& path : paths.GetPaths())
            for (const Vector2f& point : path)
                if (!std::isfinite(point.x) || !std::isfinite(point.y))
                    __builtin_trap();
    }
    DeleteFuzzObject(texture);
    return 0;
}
