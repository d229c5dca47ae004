// The kit's low-pass unit against a plain direct-form-II biquad with the same
// coefficients, and a pass-through effect through the plug-in adapter
// against its process callback called directly, both on 10 s of 48 kHz
// stereo in the mixer's blocks.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Platform/AudioKit/AudioKit.h"
#include "Platform/AudioKit/AudioKitEffects.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioPluginInterface.h"

namespace
{
constexpr int kRate = 48000;
constexpr unsigned int kBlock = 1024;
// Whole blocks covering 10 s.
constexpr unsigned int kFrames = (10 * kRate + kBlock - 1) / kBlock * kBlock;

std::vector<float> Noise()
{
    std::vector<float> samples(size_t(kFrames) * 2);
    uint32_t seed = 12345;
    for (float& s : samples)
    {
        seed = seed * 1664525u + 1013904223u;
        s = float(seed >> 8) / float(1u << 24) - 0.5f;
    }
    return samples;
}

// The pass-through pair is one copy of 3.84 MB a run on both sides, whose
// speed follows where the output lies against the input within a page
// (about 10 % between the heap's free slots here). Both sides take their
// buffers from this one layout, so the pair measures the adapter and not
// the heap's history: the input at a page's start, the output half a page
// past the next page after it.
struct SignalBuffers
{
    SignalBuffers()
    {
        const std::vector<float> noise = Noise();
        const size_t bytes = noise.size() * sizeof(float);
        const size_t outputAt = (bytes + kPage - 1) / kPage * kPage + kPage / 2;
        memory = static_cast<float*>(std::aligned_alloc(kPage, outputAt + bytes + kPage / 2));
        in = memory;
        out = memory + outputAt / sizeof(float);
        std::memcpy(in, noise.data(), bytes);
        std::memset(out, 0, bytes);
    }
    ~SignalBuffers() { std::free(memory); }
    // A pass-through that left any sample out fails the pair before timing.
    bool PassedThrough() const { return std::memcmp(in, out, size_t(kFrames) * 2 * sizeof(float)) == 0; }
    SignalBuffers(const SignalBuffers&) = delete;
    SignalBuffers& operator=(const SignalBuffers&) = delete;

    static constexpr size_t kPage = 4096;
    float* memory = nullptr;
    float* in = nullptr;
    float* out = nullptr;
};

void LowPass10s_Ours(benchmark::State& state)
{
    const std::vector<float> in = Noise();
    std::vector<float> out(in.size());
    AudioKit::EffectState effect;
    AudioKit::InitEffect(effect, AUDIOKIT_DSP_TYPE_LOWPASS);
    AudioKit::SetEffectParameter(effect, 0, 1000.0f);
    for (auto _ : state)
    {
        for (unsigned int first = 0; first < kFrames; first += kBlock)
            AudioKit::ProcessEffect(effect, &in[size_t(first) * 2], &out[size_t(first) * 2], kBlock, 2, kRate);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(LowPass10s_Ours)->Unit(benchmark::kMillisecond);

void LowPass10s_Peer(benchmark::State& state)
{
    const std::vector<float> in = Noise();
    std::vector<float> out(in.size());
    // The same cookbook coefficients.
    const double w0 = 2.0 * 3.14159265358979323846 * 1000.0 / kRate, alpha = std::sin(w0) / 2.0;
    const double a0 = 1.0 + alpha;
    const float b0 = float((1.0 - std::cos(w0)) / 2.0 / a0), b1 = 2.0f * b0, b2 = b0;
    const float a1 = float(-2.0 * std::cos(w0) / a0), a2 = float((1.0 - alpha) / a0);
    float w1[2] = {}, w2[2] = {};
    for (auto _ : state)
    {
        for (unsigned int first = 0; first < kFrames; first += kBlock)
            for (int c = 0; c < 2; ++c)
                for (unsigned int i = first; i < first + kBlock; ++i)
                {
                    // Direct form II: one state line, feedback first.
                    const float w = in[size_t(i) * 2 + size_t(c)] - a1 * w1[c] - a2 * w2[c];
                    out[size_t(i) * 2 + size_t(c)] = b0 * w + b1 * w1[c] + b2 * w2[c];
                    w2[c] = w1[c];
                    w1[c] = w;
                }
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(LowPass10s_Peer)->Unit(benchmark::kMillisecond);

int PassThrough(AudioPluginEffectState*, float* in, float* out, unsigned int length, int inchannels, int)
{
    memcpy(out, in, size_t(length) * size_t(inchannels) * sizeof(float));
    return 0;
}

AudioPluginDefinition PassThroughDefinition()
{
    AudioPluginDefinition definition = {};
    definition.structsize = sizeof(AudioPluginDefinition);
    definition.paramstructsize = sizeof(AudioPluginParameterDefinition);
    definition.process = PassThrough;
    return definition;
}

void PluginPassThrough10s_Ours(benchmark::State& state)
{
    AudioKit::System* system = nullptr;
    AudioKit::System_Create(&system);
    system->setOutput(AUDIOKIT_OUTPUTTYPE_NOSOUND);
    system->init(32, 0, nullptr);
    SignalBuffers buffers;
    {
        AudioPluginDSPFactory factory(PassThroughDefinition(), true);
        AudioKit::DSP* dsp = factory.CreateDSP(system, nullptr, nullptr);
        AUDIOKIT_DSP_STATE kitState = {dsp, nullptr};
        DSPClockBlock& clock = GetDSPClockBlock();
        const auto run = [&] {
            for (unsigned int first = 0; first < kFrames; first += kBlock)
            {
                clock.dspTick.store(first, std::memory_order_relaxed);
                AudioPluginDSPReadCallback(&kitState, &buffers.in[size_t(first) * 2], &buffers.out[size_t(first) * 2],
                                           kBlock, 2, 2);
            }
        };
        run();
        if (!buffers.PassedThrough())
            state.SkipWithError("the adapter did not pass the signal through");
        for (auto _ : state)
        {
            run();
            benchmark::DoNotOptimize(buffers.out);
        }
    }
    system->release();
}
BENCHMARK(PluginPassThrough10s_Ours)->Unit(benchmark::kMillisecond);

void PluginPassThrough10s_Peer(benchmark::State& state)
{
    SignalBuffers buffers;
    AudioPluginEffectState effect = {};
    const AudioPluginDefinition definition = PassThroughDefinition();
    const auto run = [&] {
        for (unsigned int first = 0; first < kFrames; first += kBlock)
            definition.process(&effect, &buffers.in[size_t(first) * 2], &buffers.out[size_t(first) * 2], kBlock, 2, 2);
    };
    run();
    if (!buffers.PassedThrough())
        state.SkipWithError("the effect did not pass the signal through");
    for (auto _ : state)
    {
        run();
        benchmark::DoNotOptimize(buffers.out);
    }
}
BENCHMARK(PluginPassThrough10s_Peer)->Unit(benchmark::kMillisecond);
}  // namespace
