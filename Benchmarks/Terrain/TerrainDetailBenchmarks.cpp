// The waving-grass meshes of 64 detail patches (8 x 8 samples, counts up to
// 16, density 1, two grass-texture layers) built as engine meshes, against a
// straightforward loop generating the same quads (same seeds, heights and
// noise colours) into plain arrays.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "Benchmarks/BenchmarkDataSize.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Image/ImagePixelReads.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Managers/Rand.h"
#include "Runtime/Math/PerlinNoise2D.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/Tests/TerrainDataTestWriter.h"

namespace
{
// Times turning grass counts into quads, through BuildPatchMesh and through a plain loop over the
// same DetailDatabase. Grass() prepares one terrain on first use, with heights from this function
// between 0.1 and 0.5. In the plain loop a first pass counts quads to size the arrays; a second
// reseeds the generator per cell, draws a position and a turn for each quad, and takes its colour
// and size from noise. Comparing the sides depends on seeds and draw order staying alike.
float Slopes(float u, float v)
{
    return 0.3f + 0.2f * std::sin(5.0f * u) * std::cos(3.0f * v);
}

struct GrassSetup
{
    TerrainData* data = nullptr;
    Texture2D* texture = nullptr;
    Vector3f size;
    GrassSetup()
    {
        EnsureEngineClassesInitialized();
        data = MakeLiveObject<TerrainData>();
        // These heights are replaced on the next line, so the level count of 4 is given to both
        // calls. It makes (16 << 4) + 1 = 257 samples per side, 512 units across at the spacing of
        // 2.
        FillTerrainTestAsset(*data, 4, 0, 8, 8, 2, 0);
        FillTerrainTestHeights(data->GetHeightmap(), 4, Slopes);
        data->GetHeightmap().SetScale(Vector3f(2.0f, 100.0f, 2.0f));
        // Read after SetScale, because the size depends on the spacing; the plain loop multiplies
        // its 0 to 1 coordinates by it.
        size = data->GetHeightmap().GetSize();
        texture = MakeLiveObject<Texture2D>();
        texture->InitTexture(16, 16, kTexFormatARGB32, kTextureInitMipMap, 1);
        DetailDatabase& details = data->GetDetailDatabase();
        for (DetailPrototype& prototype : details.m_DetailPrototypes)
        {
            // Both layers refer to the one texture by its instance ID.
            prototype.prototypeTexture = PPtr<Texture2D>(texture->GetInstanceID());
            prototype.renderMode = (int32_t)DetailRenderMode::Grass;
        }
        // The writer's counts run 0 to 15; a few cells hold the full 16.
        for (DetailPatch& patch : details.m_Patches)
            for (size_t i = 0; i < patch.numberOfObjects.size(); i += 13)
                patch.numberOfObjects[i] = 16;
        // Runs last, once the textures, render modes and counts above are in place.
        details.RefreshPrototypes();
    }
};

GrassSetup& Grass()
{
    static GrassSetup setup;
    return setup;
}

void GrassPatchMeshes_Ours(benchmark::State& state)
{
    GrassSetup& setup = Grass();
    DetailDatabase& details = setup.data->GetDetailDatabase();
    for (auto _ : state)
    {
        uint32_t vertices = 0;
        for (int z = 0; z < 8; ++z)
            for (int x = 0; x < 8; ++x)
            {
                Mesh* mesh = details.BuildPatchMesh(x, z, DetailRenderMode::Grass, setup.size, 1.0f);
                // A patch can yield no mesh, which the plain loop mirrors by skipping a patch
                // whose total is zero.
                if (mesh == nullptr)
                    continue;
                vertices += mesh->GetVertexCount();
                // Destroying the mesh is part of the measured time, just as the plain arrays are
                // freed at the end of each patch.
                DestroySingleObject(mesh);
            }
        benchmark::DoNotOptimize(vertices);
    }
}
BENCHMARK(GrassPatchMeshes_Ours)->Unit(benchmark::kMillisecond);

// Returns a value strictly between 0 and 1: an entry of 1 gives 0.0078 and 64 gives 0.992. Added
// to a whole count and truncated, it leaves the count unchanged, so 16 stays 16. The mask repeats
// the table every 8 samples.
inline float PlainDither(int sx, int sz)
{
    static const uint8_t table[8][8] = {{1, 49, 13, 61, 4, 52, 16, 64}, {33, 17, 45, 29, 36, 20, 48, 32},
                                        {9, 57, 5, 53, 12, 60, 8, 56},  {41, 25, 37, 21, 44, 28, 40, 24},
                                        {3, 51, 15, 63, 2, 50, 14, 62}, {35, 19, 47, 31, 34, 18, 46, 30},
                                        {11, 59, 7, 55, 10, 58, 6, 54}, {43, 27, 39, 23, 42, 26, 38, 22}};
    return ((float)table[sx & 7][sz & 7] - 0.5f) * 0.015625f;
}

// One patch's quads as plain arrays.
struct PlainGrassPatch
{
    std::vector<Vector3f> positions, normals;
    std::vector<ColorRGBA32> colours;
    std::vector<Vector2f> uv0, uv1;
    std::vector<uint16_t> indices;
};

void GrassPatchMeshes_Peer(benchmark::State& state)
{
    GrassSetup& setup = Grass();
    const DetailDatabase& details = setup.data->GetDetailDatabase();
    const Heightmap& heights = setup.data->GetHeightmap();
    const int pc = details.m_PatchCount, samples = details.m_PatchSamples, cells = samples * samples;
    Rand random;
    for (auto _ : state)
    {
        uint32_t vertices = 0;
        for (int z = 0; z < pc; ++z)
            for (int x = 0; x < pc; ++x)
            {
                const DetailPatch& patch = details.m_Patches[(size_t)(x + z * pc)];
                int total = 0;
                // This first pass must use the same dither and truncation as the second, so that
                // the reserved space matches what is pushed. Splitting the cell index by remainder
                // and quotient gives back sx and sz.
                for (size_t k = 0; k < patch.layerIndices.size(); ++k)
                    for (int cell = 0; cell < cells; ++cell)
                    {
                        // Counts lie layer after layer. With 64 cells, layer 1 and cell 10 are at
                        // index 74.
                        const int c = patch.numberOfObjects[k * (size_t)cells + (size_t)cell];
                        if (c != 0)
                            total += (int)(PlainDither(cell % samples, cell / samples) + (float)c);
                    }
                if (total == 0)
                    continue;
                PlainGrassPatch out;
                // Each quad takes 4 vertices and 6 indices, two triangles.
                out.positions.reserve((size_t)total * 4);
                out.normals.reserve((size_t)total * 4);
                out.colours.reserve((size_t)total * 4);
                out.uv0.reserve((size_t)total * 4);
                out.uv1.reserve((size_t)total * 4);
                out.indices.reserve((size_t)total * 6);
                for (size_t k = 0; k < patch.layerIndices.size(); ++k)
                {
                    const DetailPrototype& p = details.m_DetailPrototypes[patch.layerIndices[k]];
                    for (int sz = 0; sz < samples; ++sz)
                        for (int sx = 0; sx < samples; ++sx)
                        {
                            const int cell = sz * samples + sx;
                            const int c = patch.numberOfObjects[k * (size_t)cells + (size_t)cell];
                            if (c == 0)
                                continue;
                            // Reseeding per cell makes its quads independent of what was generated
                            // before. For patch x = 1, z = 2, layer 1 and cell 10 the seed is (8 *
                            // 1 + 2) * 1013 + 74 = 10204. The in-patch part reaches 127 at most
                            // with two layers, below 1013, so no two cells share a seed.
                            random.SetSeed(((uint32_t)pc * (uint32_t)x + (uint32_t)z) * 1013u +
                                           (uint32_t)(k * (size_t)cells + (size_t)cell));
                            const int count = (int)(PlainDither(sx, sz) + (float)c);
                            for (int i = 0; i < count; ++i)
                            {
                                // The generator is drawn from in a fixed order, u, then w, then
                                // the angle; swapping them changes the grass. For x = 1, sx = 4
                                // and a draw of 0.5, u is (1 + 4.5 / 8) / 8 = 0.1953, or 100 units
                                // along a 512-unit side.
                                const float u =
                                    ((float)x + ((float)sx + RandomOutputToFloat(random.Get())) / (float)samples) /
                                    (float)pc;
                                const float w =
                                    ((float)z + ((float)sz + RandomOutputToFloat(random.Get())) / (float)samples) /
                                    (float)pc;
                                const Vector3f q(u * setup.size.x, heights.GetInterpolatedHeight(u, w),
                                                 w * setup.size.z);
                                // Maps noise of -0.69 to 0 and 0.793 to 1. The same t blends from
                                // dry to healthy colour and from minimum to maximum size, so
                                // healthier grass is also larger.
                                const float t =
                                    (PerlinNoise2D(p.noiseSpread * q.x, p.noiseSpread * q.z) + 0.69f) / 1.483f;
                                const ColorRGBA32 tint =
                                    ConvertColorToColor32(ColorRGBAf(p.healthyColor.r * t + p.dryColor.r * (1 - t),
                                                                     p.healthyColor.g * t + p.dryColor.g * (1 - t),
                                                                     p.healthyColor.b * t + p.dryColor.b * (1 - t),
                                                                     p.healthyColor.a * t + p.dryColor.a * (1 - t)));
                                const float angle = RandomOutputToFloat(random.Get()) * 6.283185f;
                                const float cosine = std::cos(angle), sine = std::sin(angle);
                                const float width = (1 - t) * p.minWidth + t * p.maxWidth;
                                const float height = (1 - t) * p.minHeight + t * p.maxHeight;
                                const Vector3f normal = heights.GetInterpolatedNormal(u, w);
                                // Taken before the four vertices are added, so it is the first
                                // one's index. Two layers of 64 cells with 16 quads each make 8192
                                // vertices, well within 16 bits.
                                const uint16_t base = (uint16_t)out.positions.size();
                                for (int j = 0; j < 4; ++j)
                                {
                                    const Vector3f& v = p.vertices[(size_t)j];
                                    // Turns the corner about the vertical axis, scaling it
                                    // sideways by width and upwards by height. At a quarter turn
                                    // (cosine 0, sine 1) a corner at x = 1 moves by -width along
                                    // Z.
                                    out.positions.push_back(Vector3f(q.x + cosine * width * v.x + sine * width * v.z,
                                                                     q.y + height * v.y,
                                                                     q.z - sine * width * v.x + cosine * width * v.z));
                                    out.normals.push_back(normal);
                                    const ColorRGBA32 s = p.colors[(size_t)j];
                                    // Adding 1 before the shift lets a tint of 255 leave the
                                    // prototype colour as it is; a tint of 127 turns 200 into 128
                                    // * 200 >> 8 = 100.
                                    out.colours.push_back(ColorRGBA32(
                                        (uint8_t)(((tint.r + 1) * s.r) >> 8), (uint8_t)(((tint.g + 1) * s.g) >> 8),
                                        (uint8_t)(((tint.b + 1) * s.b) >> 8), (uint8_t)(((tint.a + 1) * s.a) >> 8)));
                                    out.uv0.push_back(p.uvs[(size_t)j]);
                                    // The second uv set holds the quad's place on the terrain,
                                    // equal for its four corners.
                                    out.uv1.push_back(Vector2f(u, w));
                                }
                                for (int j = 0; j < 6; ++j)
                                    out.indices.push_back((uint16_t)(base + p.triangles[(size_t)j]));
                            }
                        }
                }
                vertices += (uint32_t)out.positions.size();
                benchmark::DoNotOptimize(out.positions.data());
                benchmark::DoNotOptimize(out.indices.data());
            }
        benchmark::DoNotOptimize(vertices);
    }
}
BENCHMARK(GrassPatchMeshes_Peer)->Unit(benchmark::kMillisecond);
}  // namespace
