// The heightmap's two hot queries against the obvious loops over the same
// 16-bit grid: interpolated heights at random points of a 1025 x 1025 map,
// and the vertices of every finest patch of a 513 x 513 map; and the stream
// read of a whole asset (1025 x 1025 heights, 4 splat layers, 64 x 64 detail
// patches of 8 x 8 samples over 2 layers, 10,000 trees) against copying its
// bytes (a lower bound) and against a hand-written parse of the same bytes
// into plain arrays.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Benchmarks/BenchmarkDataSize.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/Tests/TerrainDataTestWriter.h"

namespace
{
// Times engine terrain calls and plain loops over shared data. Heights() and Asset() each build
// their data on first use, before the timed loop, and later benchmarks read that same data, so
// both sides of a comparison see identical samples or bytes. The height pair sums results, the
// patch pair overwrites one vertex buffer, and the stream benchmarks start from bytes written once
// from a live asset. Results pass through DoNotOptimize so the compiler can't drop the work. This
// function shapes the maps, with values from 0.25 to 0.75.
float Hills(float u, float v)
{
    return 0.5f + 0.25f * std::sin(9.0f * u) * std::cos(7.0f * v);
}

struct HeightSetup
{
    Heightmap big{nullptr};
    Heightmap medium{nullptr};
    std::vector<float> points;
    HeightSetup()
    {
        // A data size between 1 and 63 selects 2 levels, giving (16 << 2) + 1 = 65 samples per
        // side; the full size selects 6 levels and 1025 samples.
        FillTerrainTestHeights(big, BenchmarkDataSize(64) >= 1 && BenchmarkDataSize(64) < 64 ? 2 : 6, Hills);
        big.SetScale(Vector3f(2.0f, 600.0f, 2.0f));
        FillTerrainTestHeights(medium, BenchmarkDataSize(64) < 64 ? 2 : 5, Hills);
        // X and Z spacing differ here, 2 against 3, so code that mixes up the two axes gives
        // visibly different vertices and normals.
        medium.SetScale(Vector3f(2.0f, 600.0f, 3.0f));
        const size_t count = BenchmarkDataSize(1000000);
        // Points are stored as interleaved pairs, x at even indices and z right after it, which is
        // why the query loops step by two.
        points.resize(count * 2);
        uint32_t state = 7u;
        for (float& value : points)
        {
            // Unsigned overflow wraps, and the fixed seed repeats the same points each run. The
            // top 24 bits fit a float exactly, so the largest value is 16777215 / 16777216 and 1
            // is never reached.
            state = state * 1664525u + 1013904223u;
            value = (float)(state >> 8) / 16777216.0f;
        }
    }
};

HeightSetup& Heights()
{
    static HeightSetup setup;
    return setup;
}

void InterpolatedHeight_Ours(benchmark::State& state)
{
    HeightSetup& setup = Heights();
    const Heightmap& heightmap = setup.big;
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (size_t i = 0; i < setup.points.size(); i += 2)
            sum += heightmap.GetInterpolatedHeight(setup.points[i], setup.points[i + 1]);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(InterpolatedHeight_Ours)->Unit(benchmark::kMillisecond);

void InterpolatedHeight_Peer(benchmark::State& state)
{
    HeightSetup& setup = Heights();
    const int16_t* heights = setup.big.GetRawHeights();
    const int width = setup.big.GetWidth(), height = setup.big.GetHeight();
    // A raw sample of 32766 stands for the full height. With a Y scale of 600, a raw 16383 becomes
    // 300.
    const float scale = setup.big.GetScale().y / 32766.0f;
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (size_t i = 0; i < setup.points.size(); i += 2)
        {
            const float fx = (float)(width - 1) * setup.points[i], fz = (float)(height - 1) * setup.points[i + 1];
            const int ix = (int)fx, iz = (int)fz;
            const float dx = fx - (float)ix, dz = fz - (float)iz;
            // At a coordinate of exactly 1 the base sample is already the last one, so the
            // neighbour is clamped to keep the index inside the grid.
            const int x1 = std::min(ix + 1, width - 1), z1 = std::min(iz + 1, height - 1);
            // Z runs fastest in the raw grid: x selects a run of height samples and z the sample
            // within it.
            const float h00 = heights[(size_t)ix * height + iz] * scale;
            const float h11 = heights[(size_t)x1 * height + z1] * scale;
            float h;
            // The cell is split along the diagonal from h00 to h11, and the larger fraction picks
            // the triangle. For dx 0.75, dz 0.25 and corners h00 = 0, h10 = 4, h11 = 8, the result
            // is 0 + 0.75 * 4 + 0.25 * 4 = 4. On the diagonal both branches agree.
            if (dx > dz)
            {
                const float h10 = heights[(size_t)x1 * height + iz] * scale;
                h = h00 + dx * (h10 - h00) + dz * (h11 - h10);
            }
            else
            {
                const float h01 = heights[(size_t)ix * height + z1] * scale;
                h = h00 + dx * (h11 - h01) + dz * (h01 - h00);
            }
            sum += h;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(InterpolatedHeight_Peer)->Unit(benchmark::kMillisecond);

struct Vertex
{
    // Eight floats make 32 bytes, with the normal at byte 12 and the uv at byte 24. The engine
    // call below hard-codes these offsets and the stride, so a changed layout must be changed
    // there too.
    float position[3], normal[3], uv[2];
};

void FillPatchVertices_Ours(benchmark::State& state)
{
    const Heightmap& heightmap = Heights().medium;
    const int patches = 1 << heightmap.GetLevels();
    // A patch has 17 x 17 vertices, since 16 cells need a closing row and column.
    std::vector<Vertex> vertices(289);
    uint8_t* base = (uint8_t*)vertices.data();
    for (auto _ : state)
    {
        for (int pz = 0; pz < patches; ++pz)
            for (int px = 0; px < patches; ++px)
            {
                heightmap.FillPatchVertices({base, 32}, {base + 12, 32}, {base + 24, 32}, px, pz, 0, nullptr);
                benchmark::DoNotOptimize(vertices.data());
                // The next patch overwrites the same buffer, so without this barrier the compiler
                // could discard stores that nothing reads.
                benchmark::ClobberMemory();
            }
    }
}
BENCHMARK(FillPatchVertices_Ours)->Unit(benchmark::kMillisecond);

void FillPatchVertices_Peer(benchmark::State& state)
{
    const Heightmap& heightmap = Heights().medium;
    const int16_t* heights = heightmap.GetRawHeights();
    const int width = heightmap.GetWidth(), height = heightmap.GetHeight();
    const Vector3f scale = heightmap.GetScale();
    const float sy = scale.y / 32766.0f;
    const int patches = 1 << heightmap.GetLevels();
    std::vector<Vertex> vertices(289);
    // Coordinates outside the map repeat the border sample, which lets the gradients below read
    // one step past an edge. The value stays raw; callers apply sy.
    auto at = [&](int x, int z)
    {
        x = std::clamp(x, 0, width - 1);
        z = std::clamp(z, 0, height - 1);
        return (float)heights[(size_t)x * height + z];
    };
    for (auto _ : state)
    {
        for (int pz = 0; pz < patches; ++pz)
            for (int px = 0; px < patches; ++px)
            {
                for (int i = 0; i <= 16; ++i)
                    for (int j = 0; j <= 16; ++j)
                    {
                        // Neighbouring patches share their border samples: i = 16 of one patch is
                        // i = 0 of the next. With 32 patches the last x is 31 * 16 + 16 = 512, the
                        // final sample of a 513-wide map.
                        const int x = px * 16 + i, z = pz * 16 + j;
                        Vertex& v = vertices[(size_t)(i * 17 + j)];
                        v.position[0] = scale.x * (float)x;
                        v.position[1] = at(x, z) * sy;
                        v.position[2] = scale.z * (float)z;
                        v.uv[0] = (float)x / (float)(width - 1);
                        v.uv[1] = (float)z / (float)(height - 1);
                        // The 1-2-1 weights across two sample steps give eight times the slope,
                        // which is why the normal's Y starts at 8 and its square, 64, sits under
                        // the root. A slope of 1 along X alone gives gx = 8, an inverse of 1 /
                        // sqrt(128), and the normal (-0.707, 0.707, 0).
                        const float gx = sy *
                                         ((at(x + 1, z - 1) + 2 * at(x + 1, z) + at(x + 1, z + 1)) -
                                          (at(x - 1, z - 1) + 2 * at(x - 1, z) + at(x - 1, z + 1))) /
                                         scale.x;
                        const float gz = sy *
                                         ((at(x - 1, z + 1) + 2 * at(x, z + 1) + at(x + 1, z + 1)) -
                                          (at(x - 1, z - 1) + 2 * at(x, z - 1) + at(x + 1, z - 1))) /
                                         scale.z;
                        const float inverse = 1.0f / std::sqrt(gx * gx + 64.0f + gz * gz);
                        v.normal[0] = -gx * inverse;
                        v.normal[1] = 8.0f * inverse;
                        v.normal[2] = -gz * inverse;
                    }
                benchmark::DoNotOptimize(vertices.data());
                benchmark::ClobberMemory();
            }
    }
}
BENCHMARK(FillPatchVertices_Peer)->Unit(benchmark::kMillisecond);

struct AssetSetup
{
    std::vector<uint8_t> bytes;
    AssetSetup()
    {
        EnsureEngineClassesInitialized();
        TerrainData* data = MakeLiveObject<TerrainData>();
        const bool full = BenchmarkDataSize(64) == 64;
        FillTerrainTestAsset(*data, full ? 6 : 2, 4, full ? 64 : 8, 8, 2, full ? 10000 : 100);
        // The bytes are held by this vector, so the object they came from can be destroyed
        // straight after.
        bytes = WriteTerrainDataBytes(*data);
        DestroySingleObject(data);
    }
};

AssetSetup& Asset()
{
    static AssetSetup setup;
    return setup;
}

void TerrainStreamRead_Ours(benchmark::State& state)
{
    AssetSetup& asset = Asset();
    SerializeTestBytes source(asset.bytes, 64 * 1024);
    for (auto _ : state)
    {
        state.PauseTiming();
        // A new object per iteration keeps a read from reusing arrays filled by the previous one.
        // Making and destroying it is left out of the time, while setting up the transfer is
        // counted.
        TerrainData* data = MakeLiveObject<TerrainData>();
        state.ResumeTiming();
        StreamReadTransfer transfer(0, kMemTerrain);
        transfer.GetCachedReader().Init(source.Cacher(), 0, asset.bytes.size());
        data->VirtualTransferStreamRead(transfer);
        transfer.GetCachedReader().End();
        benchmark::DoNotOptimize(data->GetHeightmap().GetRawHeights());
        state.PauseTiming();
        DestroySingleObject(data);
        state.ResumeTiming();
    }
}
BENCHMARK(TerrainStreamRead_Ours)->Unit(benchmark::kMillisecond);

void TerrainStreamRead_Bound(benchmark::State& state)
{
    AssetSetup& asset = Asset();
    // Allocated once outside the loop, so the bound times the copy alone.
    std::vector<uint8_t> copy(asset.bytes.size());
    for (auto _ : state)
    {
        std::memcpy(copy.data(), asset.bytes.data(), asset.bytes.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(TerrainStreamRead_Bound)->Unit(benchmark::kMillisecond);

// The same bytes parsed by hand into plain arrays: what a reader written for
// this one layout, without the engine's transfer machinery, does.
struct PlainReader
{
    const uint8_t* at;
    const uint8_t* end;
    // Stays set once raised, so the parser can run to its end and test it a single time.
    bool failed = false;
    // A short read fills the output with zeros and leaves the position where it was, so callers
    // never see uninitialised values.
    void Read(void* out, size_t size)
    {
        if ((size_t)(end - at) < size)
        {
            failed = true;
            std::memset(out, 0, size);
            return;
        }
        std::memcpy(out, at, size);
        at += size;
    }
    int32_t Int()
    {
        int32_t value;
        Read(&value, 4);
        return value;
    }
    // Checks that the counted elements fit in the remaining bytes before a caller allocates for
    // them. With 200 bytes left, a count of 5 at 60 bytes each needs 300, so it returns 0 and
    // marks failure. For elements of varying length, elementSize is the smallest size one can
    // have.
    uint32_t Count(size_t elementSize)
    {
        const int32_t count = Int();
        if (count < 0 || (size_t)count * elementSize > (size_t)(end - at))
        {
            failed = true;
            return 0;
        }
        return (uint32_t)count;
    }
    // Stops at the end of the data without marking failure, unlike Read.
    void Skip(size_t size) { at += std::min(size, (size_t)(end - at)); }
    // Pads to a multiple of 4 counted from the start of the data, not from the memory address:
    // offset 5 skips 3 bytes, offset 8 skips none.
    void Align(const uint8_t* begin) { Skip((size_t)(0u - (size_t)(at - begin)) & 3u); }
};

struct PlainPatch
{
    float bounds[6];
    std::vector<uint8_t> layers, objects;
};

struct PlainAsset
{
    std::vector<int16_t> heights;
    std::vector<float> errors, ranges;
    std::vector<PlainPatch> patches;
    std::vector<TreeInstance> trees;
    std::vector<uint8_t> splats, prototypes;
};

// The order of these steps is the layout itself, so adding, removing or resizing one shifts
// everything read after it. Parts not kept are stepped over by size.
void ParsePlain(const std::vector<uint8_t>& bytes, PlainAsset& asset)
{
    PlainReader in{bytes.data(), bytes.data() + bytes.size()};
    const uint8_t* begin = bytes.data();
    in.Skip(in.Count(1));
    in.Align(begin);
    asset.splats.resize(in.Count(60) * 60);
    in.Read(asset.splats.data(), asset.splats.size());
    in.Skip(in.Count(12) * 12 + 14);
    in.Align(begin);
    // 32 is the least a patch can take: 24 bytes of bounds and two 4-byte counts.
    asset.patches.resize(in.Count(32));
    for (PlainPatch& patch : asset.patches)
    {
        in.Read(patch.bounds, 24);
        patch.layers.resize(in.Count(1));
        in.Read(patch.layers.data(), patch.layers.size());
        in.Align(begin);
        patch.objects.resize(in.Count(1));
        in.Read(patch.objects.data(), patch.objects.size());
        in.Align(begin);
    }
    asset.prototypes.resize(in.Count(92) * 92);
    in.Read(asset.prototypes.data(), asset.prototypes.size());
    in.Skip(8);
    in.Skip(in.Count(12) * 12 + 28);
    asset.trees.resize(in.Count(36));
    // Copies straight into the engine's struct, which works while its first 36 bytes match the
    // stored tree.
    for (TreeInstance& tree : asset.trees)
        in.Read(&tree, 36);
    in.Skip(in.Count(16) * 16);
    in.Skip(in.Count(12) * 12);
    asset.heights.resize(in.Count(2));
    in.Read(asset.heights.data(), asset.heights.size() * 2);
    // Two-byte samples can end off a 4-byte boundary: 1025 x 1025 is odd, so 2 padding bytes
    // follow.
    in.Align(begin);
    asset.errors.resize(in.Count(4));
    in.Read(asset.errors.data(), asset.errors.size() * 4);
    asset.ranges.resize(in.Count(4));
    in.Read(asset.ranges.data(), asset.ranges.size() * 4);
    in.Skip(28);
    // A failed parse is reported by empty heights; the other arrays keep whatever they received.
    if (in.failed)
        asset.heights.clear();
}

void TerrainStreamRead_Peer(benchmark::State& state)
{
    AssetSetup& asset = Asset();
    for (auto _ : state)
    {
        PlainAsset plain;
        ParsePlain(asset.bytes, plain);
        benchmark::DoNotOptimize(plain.heights.data());
        state.PauseTiming();
        // Frees the arrays while the clock is stopped, as the engine side does with its object;
        // allocating them stays in the time.
        plain = PlainAsset();
        state.ResumeTiming();
    }
}
BENCHMARK(TerrainStreamRead_Peer)->Unit(benchmark::kMillisecond);
}  // namespace
