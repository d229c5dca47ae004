// The tile store's two hot paths: the nearest polygon in a 1,024-polygon
// tile through its BV tree, against a plain scan of the same polygons; and
// loading a 32 x 32 grid of 256-polygon tiles with validation and border
// linking, against copying the same bytes and indexing each tile in a hash
// map.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <random>
#include <unordered_map>
#include <vector>

#include "Benchmarks/BenchmarkDataSize.h"
#include "Runtime/Navigation/NavGeometry.h"
#include "Runtime/Navigation/NavMeshAllocatorHooks.h"
#include "Runtime/Navigation/NavTileStore.h"
#include "Runtime/Navigation/Tests/NavTileTestWriter.h"

namespace
{
// Times the tile store against plain hand-written loops over the same data. The two
// nearest-polygon benchmarks share one setup, so they ask about the same 1,024 points in the same
// order; the two loading benchmarks share a second setup that holds the serialized tiles. Both
// setups are built on first use, before any timed loop begins, and both install the allocator
// hooks before anything touches the store.
void InstallHooks()
{
    // The initializer of a function-local static runs once, so both setups can call this and the
    // hooks are still installed a single time.
    static const bool installed = []
    {
        NavMeshAllocatorHooks(&NavMeshLabelledAllocate, &NavMeshLabelledFree, &NavMeshLabelledTempAllocate,
                              &NavMeshLabelledTempFree, &NavMeshLabelledReallocate);
        return true;
    }();
    (void)installed;
}

const NavMeshParams kParams = {32.0f, 2.0f, 0.5f, 0.5f, 0.3f};

// One tile of 32 x 32 unit quads on a gentle slope, with its tree, and the
// query points over it.
struct NearestSetup
{
    // AddTile is handed a pointer into this buffer, so it lives as long as the store and is not
    // resized after that call.
    std::vector<unsigned char> blob;
    NavTileStore* store;
    NavRef tile;
    // Flat x, y, z triples: query i starts at element i * 3.
    std::vector<float> points;

    NearestSetup()
    {
        InstallHooks();
        NavTileGrid grid;
        grid.tileSize = 32.0f;
        grid.cells = 32;
        grid.bvTree = true;
        grid.slope = 0.05f;
        blob = WriteNavTile(MakeNavTileGrid(grid));
        store = NavTileStore::Create();
        store->Init(kParams);
        store->AddTile(blob.data(), int(blob.size()), 0, 1, &tile);
        // A fixed seed repeats the same points from run to run, which keeps timings comparable.
        std::mt19937 random(5);
        std::uniform_real_distribution<float> place(0.5f, 31.5f);
        for (int i = 0; i < 1024; ++i)
        {
            // The two declarators are evaluated left to right, so x always takes the earlier draw.
            const float x = place(random), z = place(random);
            // The height follows the 0.05 slope along x and adds 0.3. For x = 20 that gives y =
            // 1.3, and with a vertical reach of 1.0 the query box spans 0.3 to 2.3.
            points.insert(points.end(), {x, x * 0.05f + 0.3f, z});
        }
    }
};

const NearestSetup& Nearest()
{
    static NearestSetup setup;
    return setup;
}

// Half sizes, added to and subtracted from the query point. The box is 1.5 units wide over
// one-unit quads, so it meets two or three columns and as many rows, nine quads at most.
const float kExtents[3] = {0.75f, 1.0f, 0.75f};

void FindNearestPoly_Ours(benchmark::State& state)
{
    const NearestSetup& setup = Nearest();
    size_t next = 0;
    for (auto _ : state)
    {
        float point[3];
        const NavRef ref = setup.store->FindNearestPoly(&setup.points[next * 3], kExtents, point);
        benchmark::DoNotOptimize(ref);
        benchmark::DoNotOptimize(point);
        // Wraps from 1023 back to 0. The mask works because the number of points is a power of
        // two; another count needs another wrap.
        next = (next + 1) & 1023;
    }
}
BENCHMARK(FindNearestPoly_Ours);

// Every polygon's bounds against the box, and the nearest point of those that overlap.
void FindNearestPoly_Peer(benchmark::State& state)
{
    const NearestSetup& setup = Nearest();
    // Resolved once outside the timed loop, so the scan does not pay for the lookup.
    const NavTile* tile = setup.store->TileByRef(setup.tile);
    size_t next = 0;
    for (auto _ : state)
    {
        const float* centre = &setup.points[next * 3];
        float bmin[3], bmax[3];
        for (int k = 0; k < 3; ++k)
        {
            bmin[k] = centre[k] - kExtents[k];
            bmax[k] = centre[k] + kExtents[k];
        }
        NavRef best = 0;
        float bestDistance = 3.4e38f;
        float bestPoint[3] = {0, 0, 0};
        for (int i = 0; i < tile->header->polyCount; ++i)
        {
            const NavPoly& poly = tile->polys[i];
            float pmin[3], pmax[3];
            // The bounds start as the first vertex, which is why the loop below begins at 1.
            memcpy(pmin, &tile->verts[poly.verts[0] * 3], sizeof(pmin));
            memcpy(pmax, pmin, sizeof(pmax));
            for (int j = 1; j < poly.vertCount; ++j)
                for (int k = 0; k < 3; ++k)
                {
                    const float v = tile->verts[poly.verts[j] * 3 + k];
                    pmin[k] = v < pmin[k] ? v : pmin[k];
                    pmax[k] = v > pmax[k] ? v : pmax[k];
                }
            // A gap on one axis is enough to reject. The comparisons are strict, so boxes that
            // merely touch still count as overlapping.
            if (bmin[0] > pmax[0] || bmax[0] < pmin[0] || bmin[1] > pmax[1] || bmax[1] < pmin[1] || bmin[2] > pmax[2] ||
                bmax[2] < pmin[2])
                continue;
            const NavPolyDetail& detail = tile->details[i];
            for (int t = 0; t < detail.triCount; ++t)
            {
                const NavDetailTri& tri = tile->detailTris[detail.triBase + uint32_t(t)];
                const float* v[3];
                // An index below vertCount picks one of the polygon's own corners; higher ones
                // continue into the detail vertices. With four corners, index 5 reads detail
                // vertex vertBase + 1.
                for (int k = 0; k < 3; ++k)
                    v[k] = tri.index[k] < poly.vertCount
                               ? &tile->verts[poly.verts[tri.index[k]] * 3]
                               : &tile->detailVerts[(detail.vertBase + tri.index[k] - poly.vertCount) * 3];
                float closest[3];
                ClosestPointOnTriangle(closest, centre, v[0], v[1], v[2]);
                const float dx = closest[0] - centre[0], dy = closest[1] - centre[1], dz = closest[2] - centre[2];
                // Squared distance orders candidates just as the true distance would, without a
                // square root.
                const float d = dx * dx + dy * dy + dz * dz;
                if (d < bestDistance)
                {
                    bestDistance = d;
                    // The polygon's index goes into the low bits of the tile's reference. On equal
                    // distances the earlier polygon stays, since the test above is strict.
                    best = setup.tile | NavRef(i);
                    memcpy(bestPoint, closest, sizeof(closest));
                }
            }
        }
        benchmark::DoNotOptimize(best);
        benchmark::DoNotOptimize(bestPoint);
        next = (next + 1) & 1023;
    }
}
BENCHMARK(FindNearestPoly_Peer);

// The grid of 256-polygon tiles (a 4 x 4 grid in the smoke run).
struct GridSetup
{
    int side;
    std::vector<std::vector<unsigned char>> blobs;
    std::vector<unsigned char> copies;

    GridSetup()
    {
        InstallHooks();
        // Side of the square for the requested tile count: 1,024 gives 32 and 16 gives 4. Rounding
        // keeps a root that lands just under a whole number from losing a row.
        side = int(std::lround(std::sqrt(double(BenchmarkDataSize(32 * 32)))));
        size_t total = 0;
        blobs = WriteNavTileSquare(side, 32.0f, 16);
        for (const std::vector<unsigned char>& blob : blobs)
            total += blob.size();
        // Sized here so that the timed copy loop never allocates its destination.
        copies.resize(total);
    }
};

GridSetup& Grid()
{
    static GridSetup setup;
    return setup;
}

void AddTileGrid_Ours(benchmark::State& state)
{
    GridSetup& setup = Grid();
    for (auto _ : state)
    {
        // Every iteration loads the whole grid into a new store, so creation and Init are part of
        // the time.
        NavTileStore* store = NavTileStore::Create();
        store->Init(kParams);
        for (std::vector<unsigned char>& blob : setup.blobs)
            if (NavMeshStatusFailed(store->AddTile(blob.data(), int(blob.size()), 0, 1, nullptr)))
                state.SkipWithError("a tile was refused");
        benchmark::DoNotOptimize(store);
        // Tearing the store down is kept out of the measurement.
        state.PauseTiming();
        NavTileStore::Destroy(store);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(setup.blobs.size()));
}
BENCHMARK(AddTileGrid_Ours)->Unit(benchmark::kMillisecond);

void AddTileGrid_Bound(benchmark::State& state)
{
    GridSetup& setup = Grid();
    for (auto _ : state)
    {
        // The optional lets the map be destroyed by reset() while timing is paused; a plain local
        // would be destroyed at the end of the body, with the clock running.
        std::optional<std::unordered_map<uint64_t, unsigned char*>> tiles;
        tiles.emplace();
        size_t at = 0;
        for (const std::vector<unsigned char>& blob : setup.blobs)
        {
            unsigned char* copy = setup.copies.data() + at;
            memcpy(copy, blob.data(), blob.size());
            at += blob.size();
            // Tiles are packed end to end, so a header may start at an unaligned address; copying
            // it out avoids reading it in place.
            NavTileHeader header;
            memcpy(&header, copy, sizeof(header));
            // x fills the upper 32 bits and y the lower. Going through uint32_t first stops a
            // negative y from sign-extending over x.
            tiles->emplace((uint64_t(uint32_t(header.x)) << 32) | uint32_t(header.y), copy);
        }
        benchmark::DoNotOptimize(tiles->size());
        benchmark::ClobberMemory();
        state.PauseTiming();
        tiles.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(setup.blobs.size()));
}
BENCHMARK(AddTileGrid_Bound)->Unit(benchmark::kMillisecond);
}  // namespace
