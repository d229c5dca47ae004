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
    t = std::clamp(t, 0.0f, 1.0f);
    const float at = t * (float)(colours.size() - 1);
    const size_t low = std::min((size_t)at, colours.size() - 2);
    const float f = at - (float)low;
    const ColorRGBA32 a = colours[low], b = colours[low + 1];
    auto mix = [f](uint8_t x, uint8_t y) { return (uint8_t)std::lround(x + (y - x) * f); };
    return ColorRGBA32(mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), mix(a.a, b.a));
}

// A lattice value in [0, 1) of a cell, from the seed: the same content makes
// the same pictures on every machine.
float Lattice(int x, int y, uint32_t seed)
{
    uint32_t h = (uint32_t)x * 374761393u + (uint32_t)y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return (float)((h ^ (h >> 16)) & 0xffffu) / 65536.0f;
}

// Value noise of period cells across the unit square, so that the picture
// tiles; u and v in [0, 1).
float PeriodicNoise(float u, float v, int cells, uint32_t seed)
{
    const float x = u * (float)cells, y = v * (float)cells;
    const int x0 = (int)std::floor(x), y0 = (int)std::floor(y);
    const float fx = x - (float)x0, fy = y - (float)y0;
    auto wrap = [cells](int i) { return ((i % cells) + cells) % cells; };
    auto smooth = [](float t) { return t * t * (3.0f - 2.0f * t); };
    const float a = Lattice(wrap(x0), wrap(y0), seed), b = Lattice(wrap(x0 + 1), wrap(y0), seed);
    const float c = Lattice(wrap(x0), wrap(y0 + 1), seed), d = Lattice(wrap(x0 + 1), wrap(y0 + 1), seed);
    const float sx = smooth(fx), sy = smooth(fy);
    return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

// Four octaves, each of twice the cells and half the weight of the last.
float Octaves(float u, float v, int cells, uint32_t seed)
{
    float sum = 0, weight = 0.5f, total = 0;
    for (int octave = 0; octave < 4; ++octave)
    {
        sum += PeriodicNoise(u, v, cells << octave, seed + (uint32_t)octave) * weight;
        total += weight;
        weight *= 0.5f;
    }
    return sum / total;
}

// The surface patterns of the world's materials, at u, v in [0, 1): noise
// through the colour ramp (ground, foliage, cloth), wood grain along v
// (rings bent by noise) and courses of bricks or stone blocks in mortar,
// the last colour.
ColorRGBA32 SurfaceColour(int kind, const std::vector<ColorRGBA32>& colours, float u, float v, int cells, uint32_t seed)
{
    if (kind == 5)
        return RampColour(colours, Octaves(u, v, cells, seed) * 1.6f - 0.3f);
    if (kind == 6)
    {
        const float bend = Octaves(u * 0.25f, v, cells, seed) * 3.0f;
        const float ring = (float)cells * u + bend;
        const float stripe = 0.5f + 0.5f * std::cos(ring * 6.2831853f);
        const float fleck = PeriodicNoise(u, v, cells * 8, seed + 7u) * 0.25f;
        return RampColour(colours, stripe * 0.8f + fleck);
    }
    const std::vector<ColorRGBA32> faces(colours.begin(), colours.end() - 1);
    const float row = v * (float)cells;
    const int course = (int)row;
    // Every other course shifts by half a brick; bricks are twice as wide
    // as they are high.
    const float column = u * (float)cells * 0.5f + (course % 2 == 1 ? 0.5f : 0.0f);
    const float inRow = row - (float)course, inColumn = column - std::floor(column);
    const float joint = 0.06f;
    if (inRow < joint * 2.0f || inColumn < joint)
        return colours.back();
    const int brick = (int)std::floor(column) % std::max(1, cells / 2) + course * 131;
    const float shade = Lattice(brick, course, seed) * 0.6f + PeriodicNoise(u, v, cells * 4, seed + 3u) * 0.4f;
    return faces.size() == 1 ? faces[0] : RampColour(faces, shade);
}

// A box-filtered half of a square level.
std::vector<ColorRGBA32> HalfLevel(const std::vector<ColorRGBA32>& level, int size)
{
    const int half = std::max(1, size / 2);
    std::vector<ColorRGBA32> out((size_t)half * (size_t)half);
    for (int y = 0; y < half; ++y)
    {
        for (int x = 0; x < half; ++x)
        {
            int sum[4] = {};
            for (int dy = 0; dy < 2; ++dy)
            {
                for (int dx = 0; dx < 2; ++dx)
                {
                    const int sx = std::min(size - 1, x * 2 + dx), sy = std::min(size - 1, y * 2 + dy);
                    const ColorRGBA32& p = level[(size_t)sy * (size_t)size + (size_t)sx];
                    sum[0] += p.r;
                    sum[1] += p.g;
                    sum[2] += p.b;
                    sum[3] += p.a;
                }
            }
            out[(size_t)y * (size_t)half + (size_t)x] =
                ColorRGBA32((uint8_t)((sum[0] + 2) / 4), (uint8_t)((sum[1] + 2) / 4), (uint8_t)((sum[2] + 2) / 4),
                            (uint8_t)((sum[3] + 2) / 4));
        }
    }
    return out;
}
}  // namespace

// Procedural textures: a solid colour, a vertical ramp between two colours,
// checkers of two colours, an item icon (a coloured disc on clear), or a
// horizontal ramp through evenly spaced colours (read along x, one row as
// every other); and the surfaces of the world, which tile and carry their
// mipmaps: noise, wood grain and bricks.
MadeAsset MakeTextureAsset(const AssetContext& context)
{
    const json& entry = context.entry;
    const std::string& file = context.file;
    const std::string& where = context.where;
    CheckKeys(entry, {"name", "pattern", "size", "colour", "colours", "cells", "seed"}, file, where);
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
    const char* const patterns[] = {"solid", "gradient", "checker", "icon", "ramp", "noise", "grain", "bricks"};
    int kind = 0;
    while (kind < 8 && pattern != patterns[kind])
        ++kind;
    if (kind == 8)
        Fail(file, where,
             "unknown texture pattern " + Quoted(pattern) +
                 " (solid, gradient, checker, icon, ramp, noise, grain, bricks)");
    const size_t needed = kind == 1 || kind == 2 || kind >= 4 ? 2 : 1;
    if (colours.size() < needed)
        Fail(file, where, "the pattern " + Quoted(pattern) + " needs " + std::to_string(needed) + " colour(s)");
    const int cells = GetCount(entry, "cells", 8, 1, kMaxTextureSize, file, where);
    const uint32_t seed = (uint32_t)GetCount(entry, "seed", 1, 0, 1 << 30, file, where);
    const bool surface = kind >= 5;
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
            else if (surface)
            {
                pixel = SurfaceColour(kind, colours, ((float)x + 0.5f) / (float)size, ((float)y + 0.5f) / (float)size,
                                      cells, seed);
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
    texture->InitTexture(size, size, kTexFormatRGBA32, surface ? kTextureInitMipMap : 0);
    texture->SetPixels32(0, pixels.data(), (int)pixels.size());
    if (surface)
    {
        // Each smaller level from the one above it, so that distant ground
        // averages its pattern rather than shimmering; trilinear between them.
        int levelSize = size;
        for (int mip = 1; levelSize > 1; ++mip)
        {
            pixels = HalfLevel(pixels, levelSize);
            levelSize = std::max(1, levelSize / 2);
            texture->SetPixels32(mip, pixels.data(), (int)pixels.size());
        }
        texture->GetSettings().m_FilterMode = 2;
    }
    MadeAsset made;
    made.asset = texture;
    return made;
}
}  // namespace ContentWriter
