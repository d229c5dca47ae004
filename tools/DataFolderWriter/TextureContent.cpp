#include "tools/DataFolderWriter/TextureContent.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Image/TextureFormat.h"
#include "tools/DataFolderWriter/ContentReading.h"

namespace ContentWriter
{
namespace
{
// The largest generated texture side: a description cannot make the writer
// allocate without bound.
constexpr int kMaxTextureSize = 2048;
}  // namespace

namespace
{
ColorRGBA32 RampColour(const std::vector<ColorRGBA32>& colours, float t)
{
    const float at = t * (float)(colours.size() - 1);
    const size_t low = std::min((size_t)at, colours.size() - 2);
    const float f = at - (float)low;
    const ColorRGBA32 a = colours[low], b = colours[low + 1];
    auto mix = [f](uint8_t x, uint8_t y) { return (uint8_t)std::lround(x + (y - x) * f); };
    return ColorRGBA32(mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), mix(a.a, b.a));
}

}  // namespace

// Procedural textures: a solid colour, a vertical ramp between two colours,
// checkers of two colours, an item icon (a coloured disc on clear), or a
// horizontal ramp through evenly spaced colours (read along x, one row as
// every other).
MadeAsset MakeTextureAsset(const AssetContext& context)
{
    const json& entry = context.entry;
    const std::string& file = context.file;
    const std::string& where = context.where;
    CheckKeys(entry, {"name", "pattern", "size", "colour", "colours", "cells"}, file, where);
    const std::string pattern = GetString(entry, "pattern", file, where);
    const int size = GetCount(entry, "size", 64, 1, kMaxTextureSize, file, where);
    std::vector<ColorRGBA32> colours;
    if (auto found = entry.find("colours"); found != entry.end() && found->is_array())
    {
        for (const json& colour : *found)
            colours.push_back(GetColour(colour, file, where, "colours"));
    }
    else if (auto one = entry.find("colour"); one != entry.end())
    {
        colours.push_back(GetColour(*one, file, where, "colour"));
    }
    const size_t needed = pattern == "gradient" || pattern == "checker" || pattern == "ramp" ? 2 : 1;
    if (pattern != "solid" && pattern != "gradient" && pattern != "checker" && pattern != "icon" && pattern != "ramp")
        Fail(file, where, "unknown texture pattern " + Quoted(pattern) + " (solid, gradient, checker, icon, ramp)");
    if (colours.size() < needed)
        Fail(file, where, "the pattern " + Quoted(pattern) + " needs " + std::to_string(needed) + " colour(s)");
    const int cells = GetCount(entry, "cells", 8, 1, kMaxTextureSize, file, where);
    const char* const patterns[] = {"solid", "gradient", "checker", "icon", "ramp"};
    int kind = 0;
    while (pattern != patterns[kind])
        ++kind;
    std::vector<ColorRGBA32> pixels((size_t)size * (size_t)size);
    for (int y = 0; y < size; ++y)
    {
        for (int x = 0; x < size; ++x)
        {
            ColorRGBA32& pixel = pixels[(size_t)y * (size_t)size + (size_t)x];
            if (kind == 0)
            {
                pixel = colours[0];
            }
            else if (kind == 1)
            {
                const float t = size > 1 ? (float)y / (float)(size - 1) : 0.0f;
                auto mix = [t](uint8_t a, uint8_t b) { return (uint8_t)std::lround(a + (b - a) * t); };
                pixel = ColorRGBA32(mix(colours[0].r, colours[1].r), mix(colours[0].g, colours[1].g),
                                    mix(colours[0].b, colours[1].b), mix(colours[0].a, colours[1].a));
            }
            else if (kind == 4)
            {
                pixel = RampColour(colours, size > 1 ? (float)x / (float)(size - 1) : 0.0f);
            }
            else if (kind == 2)
            {
                pixel = colours[(((x * cells) / size) + ((y * cells) / size)) % 2];
            }
            else
            {
                const float dx = (float)x + 0.5f - (float)size * 0.5f, dy = (float)y + 0.5f - (float)size * 0.5f;
                pixel = dx * dx + dy * dy <= (float)size * (float)size * 0.16f ? colours[0] : ColorRGBA32(0, 0, 0, 0);
            }
        }
    }
    Texture2D* texture =
        static_cast<Texture2D*>(Object::Produce(ClassID(Texture2D), 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    texture->InitTexture(size, size, kTexFormatRGBA32, 0);
    texture->SetPixels32(0, pixels.data(), (int)pixels.size());
    MadeAsset made;
    made.asset = texture;
    return made;
}
}  // namespace ContentWriter
