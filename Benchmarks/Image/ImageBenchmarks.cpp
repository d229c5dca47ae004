/*
 * Times three kinds of image work, an RGB to RGBA copy, a halving and a DXT5 decode, through the
 * engine and through a plain loop or a library doing the same job. Each benchmark fills its own
 * input from one seeded pattern before the timed loop, so the sides of a pair read identical
 * bytes. The loop then repeats the work into a single destination buffer, which keeps allocation
 * and pattern generation out of the measured time.
 */
#include <benchmark/benchmark.h>
#include <omp.h>
#include <squish.h>
#include <stb/stb_image_resize.h>

#include <cstring>
#include <vector>

#include "Runtime/Image/ImageReference.h"
#include "Runtime/Image/TextureDecompression.h"

namespace
{
// Repeatable bytes from a linear congruential generator with a fixed seed, so two calls with the
// same size give the same content. The halved top byte is at most 127 and i % 97 at most 96, so
// the sum peaks at 223 and the cast never wraps. A size of zero gives an empty vector.
std::vector<uint8_t> Pattern(size_t bytes)
{
    std::vector<uint8_t> out(bytes);
    uint32_t seed = 12345;
    for (size_t i = 0; i < bytes; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        out[i] = (uint8_t)((seed >> 24) / 2 + (i % 97));
    }
    return out;
}

const int kBlitSize = 4096;

void BlitRGB24ToRGBA32_Ours(benchmark::State& state)
{
    std::vector<uint8_t> source = Pattern((size_t)kBlitSize * kBlitSize * 3);
    std::vector<uint8_t> destination((size_t)kBlitSize * kBlitSize * 4);
    ImageRef from(kBlitSize, kBlitSize, kBlitSize * 3, kTexFormatRGB24, source.data());
    ImageRef to(kBlitSize, kBlitSize, kBlitSize * 4, kTexFormatRGBA32, destination.data());
    for (auto _ : state)
    {
        to.BlitImage(from, kBlitCopy);
        // Handing out the pointer makes the buffer visible to the outside, and the clobber below
        // then counts as a read of it. Without the pair the compiler could drop stores that
        // nothing reads.
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BlitRGB24ToRGBA32_Ours)->Unit(benchmark::kMillisecond);

// The obvious per-pixel loop a user would write instead.
void BlitRGB24ToRGBA32_Peer(benchmark::State& state)
{
    std::vector<uint8_t> source = Pattern((size_t)kBlitSize * kBlitSize * 3);
    std::vector<uint8_t> destination((size_t)kBlitSize * kBlitSize * 4);
    for (auto _ : state)
    {
        for (int y = 0; y < kBlitSize; ++y)
        {
            const uint8_t* s = source.data() + (size_t)y * kBlitSize * 3;
            uint8_t* d = destination.data() + (size_t)y * kBlitSize * 4;
            for (int x = 0; x < kBlitSize; ++x, s += 3, d += 4)
            {
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
                // The source has no alpha, so the copy makes the pixel opaque.
                d[3] = 255;
            }
        }
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BlitRGB24ToRGBA32_Peer)->Unit(benchmark::kMillisecond);

void BilinearHalving_Ours(benchmark::State& state)
{
    std::vector<uint8_t> source = Pattern((size_t)kBlitSize * kBlitSize * 4);
    std::vector<uint8_t> destination((size_t)kBlitSize * kBlitSize);
    ImageRef from(kBlitSize, kBlitSize, kBlitSize * 4, kTexFormatRGBA32, source.data());
    // Half the side in both directions: 2048 pixels of 4 bytes make a row of 8192, which is
    // kBlitSize * 2. The 2048 rows then fill exactly the kBlitSize * kBlitSize bytes allocated
    // above.
    ImageRef to(kBlitSize / 2, kBlitSize / 2, kBlitSize * 2, kTexFormatRGBA32, destination.data());
    for (auto _ : state)
    {
        to.BlitImage(from, kBlitBilinearScale);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BilinearHalving_Ours)->Unit(benchmark::kMillisecond);

// What a user halving an image writes: the rounded average of each 2 x 2 block.
void BilinearHalving_Peer(benchmark::State& state)
{
    std::vector<uint8_t> source = Pattern((size_t)kBlitSize * kBlitSize * 4);
    std::vector<uint8_t> destination((size_t)kBlitSize * kBlitSize);
    const int half = kBlitSize / 2;
    const size_t row = (size_t)kBlitSize * 4;
    for (auto _ : state)
    {
        for (int y = 0; y < half; ++y)
        {
            const uint8_t* top = source.data() + (size_t)(2 * y) * row;
            const uint8_t* bottom = top + row;
            uint8_t* out = destination.data() + (size_t)y * half * 4;
            for (int x = 0; x < half * 4; ++x)
            {
                // x counts bytes, not pixels: c is the channel and p the same channel in the left
                // of the two source pixels. For x = 5, c is 1 and p is 1 * 8 + 1 = 9, so green is
                // averaged from bytes 9 and 13 of both rows.
                const int c = x & 3;
                const int p = (x >> 2) * 8 + c;
                // Adding 2 before the shift rounds to nearest: a sum of 3 gives 1 rather than 0.
                out[x] = (uint8_t)((top[p] + top[p + 4] + bottom[p] + bottom[p + 4] + 2) >> 2);
            }
        }
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BilinearHalving_Peer)->Unit(benchmark::kMillisecond);

// The library resampler, a general filter: a bound of another kind, kept for
// reference.
void BilinearHalvingResampler_Bound(benchmark::State& state)
{
    std::vector<uint8_t> source = Pattern((size_t)kBlitSize * kBlitSize * 4);
    std::vector<uint8_t> destination((size_t)kBlitSize * kBlitSize);
    for (auto _ : state)
    {
        stbir_resize_uint8(source.data(), kBlitSize, kBlitSize, kBlitSize * 4, destination.data(), kBlitSize / 2,
                           kBlitSize / 2, kBlitSize * 2, 4);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BilinearHalvingResampler_Bound)->Unit(benchmark::kMillisecond);

const int kDecodeSize = 2048;

std::vector<uint8_t> DXT5Blocks()
{
    // Encoding takes long; the blocks are any valid bytes, so a pattern
    // covers every alpha and colour mode.
    return Pattern(CalculateImageSize(kDecodeSize, kDecodeSize, kTexFormatDXT5));
}

void DecodeDXT5_Ours(benchmark::State& state)
{
    std::vector<uint8_t> blocks = DXT5Blocks();
    std::vector<uint8_t> pixels((size_t)kDecodeSize * kDecodeSize * 4);
    for (auto _ : state)
    {
        DecompressTextureData(kTexFormatDXT5, kDecodeSize, kDecodeSize, 0, blocks.data(), kDecodeSize, kDecodeSize,
                              pixels.data());
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(DecodeDXT5_Ours)->Unit(benchmark::kMillisecond);

// Debian's libsquish spreads its blocks over OpenMP threads; the decoder is
// single-threaded, so the peer gets one thread too.
void DecodeDXT5_Peer(benchmark::State& state)
{
    // Must come before the timed loop; the setting stays in force for parallel regions this thread
    // starts later.
    omp_set_num_threads(1);
    std::vector<uint8_t> blocks = DXT5Blocks();
    std::vector<uint8_t> pixels((size_t)kDecodeSize * kDecodeSize * 4);
    for (auto _ : state)
    {
        squish::DecompressImage(pixels.data(), kDecodeSize, kDecodeSize, blocks.data(), squish::kDxt5);
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(DecodeDXT5_Peer)->Unit(benchmark::kMillisecond);
}  // namespace
