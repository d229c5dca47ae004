// 2D gradient noise at a million points against glm's 2D Perlin noise over
// the same points.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <glm/gtc/noise.hpp>
#include <vector>

#include "Benchmarks/BenchmarkDataSize.h"
#include "Runtime/Math/PerlinNoise2D.h"

namespace
{
// Both benchmarks sum noise over one shared list of x, y pairs, so they differ only in the noise
// function called. The list is built on the first call, which comes before either timed loop, and
// then reused. Its length is a multiple of two, so the loops can step by two and read i + 1.
const std::vector<float>& NoisePoints()
{
    static const std::vector<float> points = []
    {
        std::vector<float> values(BenchmarkDataSize(1000000) * 2);
        uint32_t state = 11u;
        for (float& value : values)
        {
            state = state * 1664525u + 1013904223u;
            // The top 24 bits fit a float exactly, so values fall in [0, 300): the first state,
            // 1032213998, shifts to 4032085 and gives about 72.1.
            value = (float)(state >> 8) / 16777216.0f * 300.0f;
        }
        return values;
    }();
    return points;
}

void PerlinNoise2D_Ours(benchmark::State& state)
{
    const std::vector<float>& points = NoisePoints();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (size_t i = 0; i < points.size(); i += 2)
            sum += PerlinNoise2D(points[i], points[i + 1]);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(PerlinNoise2D_Ours)->Unit(benchmark::kMillisecond);

void PerlinNoise2D_Peer(benchmark::State& state)
{
    const std::vector<float>& points = NoisePoints();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (size_t i = 0; i < points.size(); i += 2)
            sum += glm::perlin(glm::vec2(points[i], points[i + 1]));
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(PerlinNoise2D_Peer)->Unit(benchmark::kMillisecond);
}  // namespace
