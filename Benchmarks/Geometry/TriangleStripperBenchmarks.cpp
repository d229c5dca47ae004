// One strip out of a 100,000-triangle grid, against meshoptimizer's strip
// builder on the same list (joined with degenerate triangles, as ours are).
#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include <vector>

#include "Benchmarks/BenchmarkDataSize.h"
#include "Runtime/Geometry/TriangleStripper.h"

namespace
{
// Times turning one indexed triangle grid into a strip with TriangleStripper and with
// meshopt_stripify. Both benchmarks read the same constant index list, which Grid builds on its
// first call, ahead of the timed loops. Our side makes a new stripper and result in every
// iteration, while the peer writes into one buffer allocated beforehand. Both count input
// triangles as items.
struct StripGrid
{
    std::vector<uint32_t> indices;
    uint32_t vertexCount;

    StripGrid()
    {
        // 250 x 200 quads make 100,000 triangles (three rows in the smoke run).
        const uint32_t quadsAcross = 250;
        // The full size is 200 * 64 = 12,800, and dividing by 64 turns it back into 200 rows.
        const uint32_t rows = (uint32_t)BenchmarkDataSize(200 * 64) / 64;
        const uint32_t width = quadsAcross + 1;
        vertexCount = width * (rows + 1);
        for (uint32_t y = 0; y < rows; ++y)
        {
            for (uint32_t x = 0; x < quadsAcross; ++x)
            {
                // For the first quad a = 0, b = 1, c = 251 and d = 252, giving triangles (0, 251,
                // 1) and (1, 251, 252). They share the edge b-c and wind the same way.
                uint32_t a = y * width + x, b = a + 1, c = a + width, d = c + 1;
                indices.insert(indices.end(), {a, c, b, b, c, d});
            }
        }
    }
};

const StripGrid& Grid()
{
    static StripGrid grid;
    return grid;
}

void TriangleStripper_Ours(benchmark::State& state)
{
    const StripGrid& grid = Grid();
    for (auto _ : state)
    {
        TriangleStripper stripper;
        TriangleStripper::Result result;
        if (!stripper.Init((uint32_t)(grid.indices.size() / 3), nullptr, grid.indices.data()) ||
            !stripper.Compute(result))
            state.SkipWithError("the grid does not strip");
        benchmark::DoNotOptimize(result.indices);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(grid.indices.size() / 3));
}
BENCHMARK(TriangleStripper_Ours)->Unit(benchmark::kMillisecond);

void TriangleStripper_Peer(benchmark::State& state)
{
    const StripGrid& grid = Grid();
    // The bound is the worst-case strip length for this index count, so meshopt_stripify cannot
    // write past the buffer.
    std::vector<uint32_t> strip(meshopt_stripifyBound(grid.indices.size()));
    for (auto _ : state)
    {
        size_t length = meshopt_stripify(strip.data(), grid.indices.data(), grid.indices.size(), grid.vertexCount, 0);
        benchmark::DoNotOptimize(length);
        benchmark::DoNotOptimize(strip.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(grid.indices.size() / 3));
}
BENCHMARK(TriangleStripper_Peer)->Unit(benchmark::kMillisecond);
}  // namespace
