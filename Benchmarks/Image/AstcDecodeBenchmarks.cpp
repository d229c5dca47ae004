// The engine's ASTC decode of a whole level against the bare decoder it
// calls, with the same blocks, block size and channel order: the peer keeps
// one decode-only context and writes straight into its pixels, which is what
// a user of the library would do.
#define ASTCENC_DYNAMIC_LIBRARY 1
#include <astcenc.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Runtime/Image/TextureDecompression.h"

namespace
{
const int kAstcSize = 1024;

// A level with gradients, edges and noise, so that the encoder picks a mix of
// partitions and weight grids rather than constant blocks.
std::vector<uint8_t> AstcSourcePixels()
{
    std::vector<uint8_t> pixels((size_t)kAstcSize * kAstcSize * 4);
    uint32_t seed = 2024;
    for (int y = 0; y < kAstcSize; ++y)
        for (int x = 0; x < kAstcSize; ++x)
        {
            seed = seed * 1664525u + 1013904223u;
            uint8_t* p = &pixels[((size_t)y * kAstcSize + x) * 4];
            const bool stripe = ((x / 24) + (y / 40)) % 2 == 0;
            p[0] = (uint8_t)(x / 4);
            p[1] = (uint8_t)(stripe ? y / 4 : 255 - y / 4);
            p[2] = (uint8_t)((x ^ y) + (seed >> 28));
            p[3] = (uint8_t)(stripe ? 255 : 96 + (seed >> 27));
        }
    return pixels;
}

astcenc_image ImageOver(void** slice, int size)
{
    astcenc_image image;
    image.dim_x = (unsigned)size;
    image.dim_y = (unsigned)size;
    image.dim_z = 1;
    image.data_type = ASTCENC_TYPE_U8;
    image.data = slice;
    return image;
}

const astcenc_swizzle kIdentity = {ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};

// The blocks of the level at one block size, encoded at the fastest preset
// (the decode cost does not depend on how hard the encoder searched).
std::vector<uint8_t> AstcBlocks(int blockSize)
{
    std::vector<uint8_t> pixels = AstcSourcePixels();
    astcenc_config config;
    astcenc_context* context = nullptr;
    const int blocksPerSide = (kAstcSize + blockSize - 1) / blockSize;
    std::vector<uint8_t> blocks((size_t)blocksPerSide * blocksPerSide * 16);
    if (astcenc_config_init(ASTCENC_PRF_LDR, blockSize, blockSize, 1, ASTCENC_PRE_FASTEST, 0, &config) !=
            ASTCENC_SUCCESS ||
        astcenc_context_alloc(&config, 1, &context) != ASTCENC_SUCCESS)
        return {};
    void* slice[1] = {pixels.data()};
    astcenc_image image = ImageOver(slice, kAstcSize);
    const bool ok =
        astcenc_compress_image(context, &image, &kIdentity, blocks.data(), blocks.size(), 0) == ASTCENC_SUCCESS;
    astcenc_context_free(context);
    return ok ? blocks : std::vector<uint8_t>();
}

TextureFormat AstcFormat(int blockSize)
{
    switch (blockSize)
    {
        case 4:
            return kTexFormatASTC_RGBA_4x4;
        case 6:
            return kTexFormatASTC_RGBA_6x6;
        default:
            return kTexFormatASTC_RGBA_8x8;
    }
}

// One decode-only context, as the library's user keeps it.
struct PeerDecoder
{
    explicit PeerDecoder(int blockSize)
    {
        astcenc_config config;
        if (astcenc_config_init(ASTCENC_PRF_LDR, blockSize, blockSize, 1, ASTCENC_PRE_FASTEST,
                                ASTCENC_FLG_DECOMPRESS_ONLY, &config) != ASTCENC_SUCCESS ||
            astcenc_context_alloc(&config, 1, &context) != ASTCENC_SUCCESS)
            context = nullptr;
    }
    ~PeerDecoder()
    {
        if (context != nullptr)
            astcenc_context_free(context);
    }
    PeerDecoder(const PeerDecoder&) = delete;
    PeerDecoder& operator=(const PeerDecoder&) = delete;

    bool Decode(const std::vector<uint8_t>& blocks, uint8_t* pixels)
    {
        void* slice[1] = {pixels};
        astcenc_image image = ImageOver(slice, kAstcSize);
        // One thread: no reset between images is needed.
        return astcenc_decompress_image(context, blocks.data(), blocks.size(), &image, &kIdentity, 0) ==
               ASTCENC_SUCCESS;
    }

    astcenc_context* context = nullptr;
};

bool DecodeOurs(int blockSize, const std::vector<uint8_t>& blocks, uint8_t* pixels)
{
    return DecompressTextureData(AstcFormat(blockSize), kAstcSize, kAstcSize, 0, blocks.data(), kAstcSize, kAstcSize,
                                 pixels);
}

// Both sides decode the blocks once and must agree byte for byte before
// either is timed.
bool CheckSameOutput(benchmark::State& state, int blockSize, const std::vector<uint8_t>& blocks)
{
    if (blocks.empty())
    {
        state.SkipWithError("the encoder made no blocks");
        return false;
    }
    std::vector<uint8_t> ours((size_t)kAstcSize * kAstcSize * 4), peer(ours.size());
    PeerDecoder decoder(blockSize);
    if (decoder.context == nullptr || !decoder.Decode(blocks, peer.data()) ||
        !DecodeOurs(blockSize, blocks, ours.data()))
    {
        state.SkipWithError("a decoder failed");
        return false;
    }
    if (std::memcmp(ours.data(), peer.data(), ours.size()) != 0)
    {
        state.SkipWithError("the decoders disagree");
        return false;
    }
    return true;
}

void SetPixelCounts(benchmark::State& state)
{
    state.SetItemsProcessed((int64_t)state.iterations() * kAstcSize * kAstcSize);
}

void DecodeASTC_Ours(benchmark::State& state)
{
    const int blockSize = (int)state.range(0);
    const std::vector<uint8_t> blocks = AstcBlocks(blockSize);
    if (!CheckSameOutput(state, blockSize, blocks))
        return;
    std::vector<uint8_t> pixels((size_t)kAstcSize * kAstcSize * 4);
    for (auto _ : state)
    {
        const bool ok = DecodeOurs(blockSize, blocks, pixels.data());
        benchmark::DoNotOptimize(ok);
        benchmark::ClobberMemory();
    }
    SetPixelCounts(state);
}
BENCHMARK(DecodeASTC_Ours)->Arg(4)->Arg(6)->Arg(8)->Unit(benchmark::kMillisecond);

void DecodeASTC_Peer(benchmark::State& state)
{
    const int blockSize = (int)state.range(0);
    const std::vector<uint8_t> blocks = AstcBlocks(blockSize);
    if (!CheckSameOutput(state, blockSize, blocks))
        return;
    std::vector<uint8_t> pixels((size_t)kAstcSize * kAstcSize * 4);
    PeerDecoder decoder(blockSize);
    for (auto _ : state)
    {
        const bool ok = decoder.Decode(blocks, pixels.data());
        benchmark::DoNotOptimize(ok);
        benchmark::ClobberMemory();
    }
    SetPixelCounts(state);
}
BENCHMARK(DecodeASTC_Peer)->Arg(4)->Arg(6)->Arg(8)->Unit(benchmark::kMillisecond);
}  // namespace
