// The per-draw cost of the Metal device's constant ring when no constant
// changes: each draw starts its block as a copy of the previous one. The peer
// does the same block copies with memcpy into four buffers of the ring's
// size. 100,000 draws are spread over 100 frames of 1,000 with the GPU one
// frame behind, as a game would run them.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Benchmarks/BenchmarkDataSize.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"

namespace
{
const int kDraws = 100000;
const int kDrawsPerFrame = 1000;
// A vertex stage with the model-view-projection and object matrices and a
// fragment stage with a few colours: 128 + 64 bytes, one 192-byte block.
const int kVertexBytes = 128;
const int kFragmentBytes = 64;

void MetalConstantRing_Ours(benchmark::State& state)
{
    const int draws = int(BenchmarkDataSize(kDraws));
    MetalKit::Ref<MetalKit::Device> device = MetalKit::NewDevice("bench");
    MetalConstantBufferRing ring;
    ring.SetDevice(device.Get());
    int frame = 0;
    ring.StartFrame(frame);
    for (auto _ : state)
    {
        for (int done = 0; done < draws; done += kDrawsPerFrame)
        {
            // The GPU is one frame behind.
            ring.SetCompletedFrame(frame - 1);
            ring.StartFrame(++frame);
            ring.BeginLayout();
            ring.Reserve(kShaderVertex, kVertexBytes);
            ring.Reserve(kShaderFragment, kFragmentBytes);
            ring.EndLayout();
            std::memset(ring.StageData(kShaderVertex), 1, kVertexBytes + kFragmentBytes);
            for (int draw = 0; draw < kDrawsPerFrame; ++draw)
                ring.Advance();
        }
        benchmark::DoNotOptimize(ring.StageData(kShaderVertex));
    }
    ring.Reset();
    state.SetItemsProcessed(state.iterations() * draws);
}

void MetalConstantRing_Peer(benchmark::State& state)
{
    const int draws = int(BenchmarkDataSize(kDraws));
    const int block = kVertexBytes + kFragmentBytes;
    std::vector<std::vector<uint8_t>> buffers(4, std::vector<uint8_t>(MetalConstantBufferRing::kBufferSize));
    int index = 0;
    for (auto _ : state)
    {
        uint8_t* contents = nullptr;
        for (int done = 0; done < draws; done += kDrawsPerFrame)
        {
            index = (index + 1) % 4;
            contents = buffers[index].data();
            int offset = 0;
            std::memset(contents, 1, block);
            for (int draw = 0; draw < kDrawsPerFrame; ++draw)
            {
                const uint8_t* previous = contents + offset;
                offset += block;
                std::memcpy(contents + offset, previous, block);
            }
        }
        benchmark::DoNotOptimize(contents);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * draws);
}

BENCHMARK(MetalConstantRing_Ours);
BENCHMARK(MetalConstantRing_Peer);
}  // namespace
