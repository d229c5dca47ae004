// The terrain surface against the obvious loops: one camera's patch
// selection, neighbour levels and submission over a 1025 x 1025 terrain
// (6 levels) at 1,000 positions along a path, against testing every patch of
// every level and repeating passes over the drawn patches until none borders
// one two levels coarser; and a 512 x 512 base map from 8 layers of
// 1024 x 1024 textures against sampling each layer with float coordinates
// (floor, wrap) and summing weight x colour per channel.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "Benchmarks/BenchmarkDataSize.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Camera/IntermediateRenderers.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainRenderer.h"
#include "Runtime/Terrain/Tests/TerrainDataTestWriter.h"

namespace
{
// The sine and cosine product stays within -1 to 1, so heights run from 0.3 to 0.7. Having no
// random part, it gives both benchmarks of a pair the same ground on any run.
float Ridges(float u, float v)
{
    return 0.5f + 0.2f * std::sin(11.0f * u) * std::cos(8.0f * v);
}

// Both selection benchmarks use these: one passes them to SelectLOD, the other folds them into a
// single distance scale. Changing them here keeps the two comparable.
const float kFov = 60.0f, kNear = 0.3f, kPixelHeight = 1080.0f, kPixelError = 6.0f;

struct SurfaceSetup
{
    TerrainData* data = nullptr;
    std::unique_ptr<TerrainRenderer> renderer;
    std::vector<Vector3f> path;
    int levels = 6;
    // Order matters: heights and scale come first, then the hand-set errors, then the renderer,
    // then the path, which needs the scaled side length. The error factor cycles through 1.0 to
    // 1.4 so that neighbouring patches differ. For example, patch (1, 0) at level 3 has (7 + 0) %
    // 5 = 2 and gets 0.4 x 8 x 1.2 = 3.84.
    SurfaceSetup()
    {
        EnsureEngineClassesInitialized();
        data = MakeLiveObject<TerrainData>();
        data->SetHideFlags(61);
        // Levels halve the patch grid from 1 << levels per side at level 0 down to one patch at
        // the top: 64 per side for 6 levels, 8 for the reduced size with 3.
        levels = BenchmarkDataSize(64) == 64 ? 6 : 3;
        Heightmap& heightmap = data->GetHeightmap();
        FillTerrainTestHeights(heightmap, levels, Ridges);
        heightmap.SetScale(Vector3f(1, 300, 1));
        // An error that doubles per level, as real terrains' roughly do.
        for (int level = 0; level <= levels; ++level)
            for (int z = 0; z < (1 << (levels - level)); ++z)
                for (int x = 0; x < (1 << (levels - level)); ++x)
                    heightmap.SetPrecomputedError(heightmap.GetPatchIndex(x, z, level),
                                                  0.4f * float(1 << level) * (1.0f + 0.1f * float((x * 7 + z) % 5)));
        renderer = std::make_unique<TerrainRenderer>(PPtr<TerrainData>(data), Vector3f(0, 0, 0));
        const float side = heightmap.GetSize().x;
        const size_t count = BenchmarkDataSize(1000);
        for (size_t i = 0; i < count; ++i)
        {
            // t runs from 0 to just below 1, so x moves from 10% to 90% of the side while z swings
            // between the same limits. The eye stays over the terrain, at heights from 140 to 200.
            const float t = float(i) / float(count);
            path.push_back(Vector3f(side * (0.1f + 0.8f * t), 170.0f + 30.0f * std::sin(6.0f * t),
                                    side * (0.5f + 0.4f * std::sin(5.0f * t))));
        }
    }
};

// The setup is built on the first call and then shared. Both selection benchmarks call this before
// their timed loop, so building the terrain is not measured.
SurfaceSetup& Surface()
{
    static SurfaceSetup setup;
    return setup;
}

// One iteration walks the whole path, so the reported time is for all eye positions together,
// while the patches counter is the mean for one position.
void TerrainSelection_Ours(benchmark::State& state)
{
    SurfaceSetup& setup = Surface();
    TerrainRenderer& renderer = *setup.renderer;
    size_t submitted = 0;
    for (auto _ : state)
    {
        for (const Vector3f& eye : setup.path)
        {
            renderer.SelectLOD(eye, kFov, kNear, kPixelHeight, 0, kPixelError, 0.0f);
            // The terrain stands alone, so all four neighbours are null. The plain version treats
            // the border the same way, through the null that At returns outside the grid.
            renderer.SetNeighbors(nullptr, nullptr, nullptr, nullptr);
            renderer.EnforceNeighbourLevels();
            renderer.Render(nullptr, 0, false, 0, nullptr, nullptr, 0, nullptr);
            // The count has to be read before the clear on the next line. Without that clear,
            // records of earlier positions would be counted again: 100 patches at each of three
            // positions would add 100, 200 and 300.
            submitted += GetRendererScene().GetIntermediateRenderers().GetCount();
            GetRendererScene().ClearIntermediateRenderers();
        }
    }
    benchmark::DoNotOptimize(submitted);
    state.counters["patches"] = double(submitted) / double(state.iterations() * setup.path.size());
}
BENCHMARK(TerrainSelection_Ours)->Unit(benchmark::kMillisecond);

// The straightforward selection: every patch of every level is tested with
// the error rule; a patch is drawn when it stops and every ancestor splits.
// Then passes over all drawn patches split any coarser neighbour two levels
// up, until a pass changes nothing. Drawn patches are submitted as records.
struct NaiveSelection
{
    // Bounds and error are copied once at construction. The two flags belong to a single Run,
    // which sets them afresh for the whole grid before reading them.
    struct Patch
    {
        AABB bounds;
        float error;
        uint8_t split;
        uint8_t drawn;
    };
    // A bit of mask is set where the neighbour on that side is not coarser. Bits 0 to 3 stand for
    // -x, +x, +z and -z, the order of the dx and dz tables in Run.
    struct Submitted
    {
        int x, z, level, mask;
    };
    int levels;
    // One row-major grid per level, x running fastest. The parent of patch (x, z) is at (x >> 1, z
    // >> 1) one level up, which the walks below rely on.
    std::vector<std::vector<Patch>> byLevel;
    std::vector<Submitted> out;

    // Copies what the error rule needs for the full pyramid, so Run does not touch the heightmap.
    // With 6 levels that is 4096 + 1024 + 256 + 64 + 16 + 4 + 1 = 5461 patches.
    NaiveSelection(const Heightmap& heightmap, int levelCount) : levels(levelCount), byLevel(size_t(levelCount) + 1)
    {
        for (int level = 0; level <= levels; ++level)
        {
            const int side = 1 << (levels - level);
            byLevel[size_t(level)].resize(size_t(side) * size_t(side));
            for (int z = 0; z < side; ++z)
                for (int x = 0; x < side; ++x)
                {
                    Patch& p = byLevel[size_t(level)][size_t(z) * size_t(side) + size_t(x)];
                    p.bounds = heightmap.GetPatchBounds(x, z, level);
                    p.error = heightmap.GetPrecomputedError(x, z, level);
                }
        }
    }
    // Coordinates outside the level's grid give null, so callers can probe neighbours across the
    // terrain border without checking first.
    Patch* At(int x, int z, int level)
    {
        const int side = 1 << (levels - level);
        if (level < 0 || level > levels || x < 0 || z < 0 || x >= side || z >= side)
            return nullptr;
        return &byLevel[size_t(level)][size_t(z) * size_t(side) + size_t(x)];
    }
    // Squared distance from a point to the nearest spot of the box, 0 inside it. On an axis with
    // centre 10 and extent 4, a point at 17 is |7| - 4 = 3 outside and adds 9; a negative
    // difference means it lies within the slab and adds nothing.
    static float Distance2(const Vector3f& p, const AABB& box)
    {
        float sum = 0;
        for (int axis = 0; axis < 3; ++axis)
        {
            const float d = std::fabs(p[axis] - box.m_Center[axis]) - box.m_Extent[axis];
            if (d > 0)
                sum += d * d;
        }
        return sum;
    }
    // The drawn patch covering the spot of (x, z, level), or null.
    Patch* DrawnCover(int x, int z, int level, int& coverLevel)
    {
        // Climbs from the spot to its parents and stops at the first drawn patch. Null therefore
        // has two meanings: the spot is off the terrain, or finer patches cover it. In both cases
        // coverLevel is left as the caller set it.
        for (int l = level; l <= levels; ++l, x >>= 1, z >>= 1)
        {
            Patch* p = At(x, z, l);
            if (p == nullptr)
                return nullptr;
            if (p->drawn)
            {
                coverLevel = l;
                return p;
            }
        }
        return nullptr;
    }
    // Works in three stages: mark the patches that split and derive the drawn set, split coarse
    // neighbours until levels differ by at most one across an edge, then write the records. The
    // later stages read the drawn flags left by the earlier ones.
    void Run(const Vector3f& eye, float scale)
    {
        for (int level = levels; level >= 0; --level)
            for (Patch& p : byLevel[size_t(level)])
            {
                const float limit = scale * p.error;
                // A patch splits when the eye is no farther than scale times its error; squaring
                // the limit avoids a square root. With a scale of about 155.9, an error of 3.2
                // splits within about 499 units. Level 0 has no children, so it cannot split.
                p.split = level > 0 && !(Distance2(eye, p.bounds) > limit * limit);
            }
        for (int level = levels; level >= 0; --level)
        {
            const int side = 1 << (levels - level);
            for (int z = 0; z < side; ++z)
                for (int x = 0; x < side; ++x)
                {
                    Patch& p = *At(x, z, level);
                    bool ancestorsSplit = true;
                    // Walks up to the root. Parents of a valid patch are valid too, so At cannot
                    // return null here. Since level 0 stops at the latest, exactly one patch is
                    // drawn on any way down from the root, and the drawn set covers the terrain
                    // without overlap.
                    for (int l = level + 1, px = x >> 1, pz = z >> 1; l <= levels; ++l, px >>= 1, pz >>= 1)
                        ancestorsSplit = ancestorsSplit && At(px, pz, l)->split;
                    p.drawn = ancestorsSplit && !p.split;
                }
        }
        static const int dx[4] = {-1, 1, 0, 0}, dz[4] = {0, 0, 1, -1};
        // One pass is not enough: the four children put in place of a coarse patch may themselves
        // border something two levels coarser. The loop ends because a change always swaps one
        // patch for finer ones, and a patch it splits is at level 2 or above.
        for (bool changed = true; changed;)
        {
            changed = false;
            for (int level = 0; level <= levels; ++level)
            {
                const int side = 1 << (levels - level);
                for (int z = 0; z < side; ++z)
                    for (int x = 0; x < side; ++x)
                    {
                        if (!At(x, z, level)->drawn)
                            continue;
                        for (int d = 0; d < 4; ++d)
                        {
                            int coverLevel = 0;
                            Patch* cover = DrawnCover(x + dx[d], z + dz[d], level, coverLevel);
                            // A null cover is the border or finer ground, which the finer patch
                            // deals with when its own turn comes. One level of difference is
                            // allowed.
                            if (cover == nullptr || coverLevel < level + 2)
                                continue;
                            cover->drawn = 0;
                            cover->split = 1;
                            // Brings the neighbour's coordinate up to the level just below the
                            // cover; clearing the low bit then gives the cover's first child. From
                            // level 0 with neighbour x = 8 and a cover at level 2, cx is 8 >> 1 =
                            // 4, so children 4 and 5 replace patch 2.
                            const int cx = (x + dx[d]) >> (coverLevel - 1 - level),
                                      cz = (z + dz[d]) >> (coverLevel - 1 - level);
                            for (int c = 0; c < 4; ++c)
                                At((cx & ~1) + (c & 1), (cz & ~1) + (c >> 1), coverLevel - 1)->drawn = 1;
                            changed = true;
                        }
                    }
            }
        }
        out.clear();
        for (int level = 0; level <= levels; ++level)
        {
            const int side = 1 << (levels - level);
            for (int z = 0; z < side; ++z)
                for (int x = 0; x < side; ++x)
                    if (At(x, z, level)->drawn)
                    {
                        // A bit stays clear just where the cover is coarser. If that is so on the
                        // +x side alone, the mask is 15 - 2 = 13.
                        int mask = 0;
                        for (int d = 0; d < 4; ++d)
                        {
                            const Patch* nb = At(x + dx[d], z + dz[d], level);
                            int coverLevel = level;
                            if (nb == nullptr || DrawnCover(x + dx[d], z + dz[d], level, coverLevel) == nullptr ||
                                coverLevel <= level)
                                mask |= 1 << d;
                        }
                        out.push_back({x, z, level, mask});
                    }
        }
    }
};

void TerrainSelection_Peer(benchmark::State& state)
{
    SurfaceSetup& setup = Surface();
    NaiveSelection naive(setup.data->GetHeightmap(), setup.levels);
    const float t = std::tan(kFov * 0.5f / 360.0f * 2.0f * 3.1415927f);
    // Distance per unit of error at which it spans the allowed pixels: 1080 / (2 x 6 x 0.577) is
    // about 155.9. It is computed once because the view settings do not change along the path.
    const float scale = kPixelHeight / (2.0f * kPixelError * t);
    size_t submitted = 0;
    for (auto _ : state)
    {
        for (const Vector3f& eye : setup.path)
        {
            naive.Run(eye, scale);
            submitted += naive.out.size();
        }
    }
    benchmark::DoNotOptimize(submitted);
    state.counters["patches"] = double(submitted) / double(state.iterations() * setup.path.size());
}
BENCHMARK(TerrainSelection_Peer)->Unit(benchmark::kMillisecond);

// Packs four byte ramps, lowest byte first, that differ by layer and wrap at 256. Layer 0 at (100,
// 3) gives 300 & 255 = 44, then 15, 100 ^ 3 = 103, and 200 on top.
uint32_t LayerTexel(int layer, int x, int y)
{
    return uint32_t((x * (layer + 3)) & 255) | (uint32_t((y * (layer + 5)) & 255) << 8) |
           (uint32_t((x ^ y) & 255) << 16) | (uint32_t(200 + layer) << 24);
}

struct BasemapSetup
{
    TerrainData* data = nullptr;
    std::vector<Texture2D*> layers;
    std::vector<Texture2D*> alphamaps;
    BasemapSetup()
    {
        EnsureEngineClassesInitialized();
        data = MakeLiveObject<TerrainData>();
        data->SetHideFlags(61);
        FillTerrainTestHeights(data->GetHeightmap(), 0, Ridges);
        data->GetHeightmap().SetScale(Vector3f(64, 300, 64));
        SplatDatabase& db = data->GetSplatDatabase();
        const bool full = BenchmarkDataSize(64) == 64;
        const int side = full ? 1024 : 128;
        db.m_BaseMapResolution = full ? 512 : 64;
        db.m_AlphamapResolution = full ? 512 : 64;
        for (int i = 0; i < 8; ++i)
        {
            Texture2D* texture = MakeLiveObject<Texture2D>();
            texture->SetHideFlags(61);
            texture->InitTexture(side, side, kTexFormatRGBA32, kTextureInitMipMap, 1);
            ImageRef image;
            texture->GetWritableImage(image, 0, 0);
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x)
                {
                    const uint32_t texel = LayerTexel(i, x, y);
                    std::memcpy(image.GetRowPtr(y) + x * 4, &texel, 4);
                }
            // Has to follow the writes to level 0, because the base map reads smaller mips and
            // these would not match the new texels otherwise.
            texture->RebuildMipMap();
            layers.push_back(texture);
            SplatPrototype layer;
            layer.texture = PPtr<Texture2D>(texture);
            // Tile sizes differ by layer and by axis, from 128 x 96 for layer 0 to 240 x 152 for
            // layer 7, so the layers repeat at different rates and can need different mips.
            layer.tileSize = Vector2f(128.0f + 16.0f * float(i), 96.0f + 8.0f * float(i));
            layer.tileOffset = Vector2f(3.0f * float(i), 5.0f);
            // Appended in step with layers, so index i means the same layer in both lists.
            // Basemap_Peer takes the texture from one and the tiling from the other.
            db.m_Splats.push_back(layer);
        }
        const int res = db.m_AlphamapResolution;
        for (int a = 0; a < 2; ++a)
        {
            Texture2D* alpha = MakeLiveObject<Texture2D>();
            alpha->SetHideFlags(61);
            alpha->InitTexture(res, res, kTexFormatARGB32, kTextureInitMipMap, 1);
            ImageRef image;
            alpha->GetWritableImage(image, 0, 0);
            for (int y = 0; y < res; ++y)
                for (int x = 0; x < res; ++x)
                {
                    // Eight weights over two maps adding up to at most 255.
                    const int phase = (x / 16 + y / 16 + a * 2) % 4;
                    uint8_t* p = image.GetRowPtr(y) + x * 4;
                    p[0] = 0;
                    for (int k = 0; k < 4; ++k)
                        p[1 + k] = uint8_t(k == phase ? 90 : 10);
                }
            alphamaps.push_back(alpha);
            db.m_AlphaTextures.push_back(PPtr<Texture2D>(alpha));
        }
        db.m_MaterialRequiresSmoothness = false;
    }
};

BasemapSetup& Basemap()
{
    static BasemapSetup setup;
    return setup;
}

void Basemap_Ours(benchmark::State& state)
{
    SplatDatabase& db = Basemap().data->GetSplatDatabase();
    for (auto _ : state)
    {
        db.RecalculateBasemap(false);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(Basemap_Ours)->Unit(benchmark::kMillisecond);

// The same layer mips and alphamaps read, then every pixel samples each
// layer at float coordinates (floor, wrap) and sums weight x colour per
// channel in floats.
void Basemap_Peer(benchmark::State& state)
{
    BasemapSetup& setup = Basemap();
    const SplatDatabase& db = setup.data->GetSplatDatabase();
    const int R = db.m_BaseMapResolution, A = db.m_AlphamapResolution;
    const Vector3f size = setup.data->GetHeightmap().GetSize();
    std::vector<uint32_t> out(size_t(R) * size_t(R));
    const size_t n = setup.layers.size();
    std::vector<std::vector<uint32_t>> texels(n);
    std::vector<int> widths(n), heights(n);
    std::vector<std::vector<uint32_t>> weights(setup.alphamaps.size(), std::vector<uint32_t>(size_t(A) * size_t(A)));
    for (auto _ : state)
    {
        for (size_t i = 0; i < n; ++i)
        {
            Texture2D* t = setup.layers[i];
            const SplatPrototype& s = db.m_Splats[i];
            // Base map pixels that one tile spans, at least 1. On a terrain 1024 wide with R =
            // 512, a tile of 128 spans 512 / 8 = 64 pixels.
            const int pxX = std::max(1, int(float(R) / (size.x / s.tileSize.x)));
            const int pxZ = std::max(1, int(float(R) / (size.z / s.tileSize.y)));
            const long ratio = long(t->GetDataWidth()) * t->GetDataHeight() / (long(pxX) * pxZ);
            // A mip step quarters the texel count, hence half the base-2 logarithm. For 1024 x
            // 1024 texels over 64 x 48 pixels the ratio is 341, half of log2 is 4.2, and mip 4 is
            // read. A ratio of 0 means the texture is already the smaller one, and skips the
            // logarithm of zero.
            const int mip = ratio > 0 ? std::min(int(0.5 * std::log2(double(ratio))), t->CountMipmaps() - 1) : 0;
            widths[i] = std::max(t->GetDataWidth() >> mip, 1);
            heights[i] = std::max(t->GetDataHeight() >> mip, 1);
            texels[i].resize(size_t(widths[i]) * size_t(heights[i]));
            t->GetPixels32(mip, reinterpret_cast<ColorRGBA32*>(texels[i].data()), int(texels[i].size()));
        }
        for (size_t a = 0; a < setup.alphamaps.size(); ++a)
            setup.alphamaps[a]->GetPixels32(0, reinterpret_cast<ColorRGBA32*>(weights[a].data()), A * A);
        for (int row = 0; row < R; ++row)
            for (int column = 0; column < R; ++column)
            {
                float acc[4] = {0, 0, 0, 0};
                // Nearest alphamap pixel in integer arithmetic. With equal resolutions, as set up
                // here, it is the pixel at the same row and column.
                const size_t alphaPixel = size_t(row * A / R) * size_t(A) + size_t(column * A / R);
                for (size_t i = 0; i < n; ++i)
                {
                    const SplatPrototype& s = db.m_Splats[i];
                    // Takes the pixel's centre in world units, adds the offset and divides by the
                    // tile size, so the whole part counts repeats and the fraction is the place
                    // inside the tile.
                    const float u = ((float(column) + 0.5f) / float(R) * size.x + s.tileOffset.x) / s.tileSize.x;
                    const float v = ((float(row) + 0.5f) / float(R) * size.z + s.tileOffset.y) / s.tileSize.y;
                    const float fu = u - std::floor(u), fv = v - std::floor(v);
                    // The modulo keeps the index in range should the scaled fraction round up to
                    // the full width.
                    const int tx = int(std::floor(fu * float(widths[i]))) % widths[i];
                    const int ty = int(std::floor(fv * float(heights[i]))) % heights[i];
                    const uint32_t texel = texels[i][size_t(ty) * size_t(widths[i]) + size_t(tx)];
                    // Four layers share a map, one per byte: layer 5 reads map 1, shifted by 8
                    // bits. The factor turns the byte into a weight from 0 to 1.
                    const float w = float((weights[i / 4][alphaPixel] >> (8 * (i % 4))) & 0xFFu) * (1.0f / 255.0f);
                    for (int k = 0; k < 4; ++k)
                        acc[k] += w * float((texel >> (8 * k)) & 0xFFu);
                }
                uint32_t packed = 0;
                // The sums cannot be negative, so an upper clamp is enough to fit a byte. The
                // conversion drops the fraction: 254.9 becomes 254.
                for (int k = 0; k < 4; ++k)
                    packed |= uint32_t(std::min(acc[k], 255.0f)) << (8 * k);
                out[size_t(row) * size_t(R) + size_t(column)] = packed;
            }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(Basemap_Peer)->Unit(benchmark::kMillisecond);
}  // namespace
