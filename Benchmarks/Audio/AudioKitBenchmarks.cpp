// The kit's mixer against a plain loop doing the same resampling, gains and
// sums, and its Ogg Vorbis open against libvorbisfile's own float decode.

#include <benchmark/benchmark.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "Benchmarks/Audio/AudioBenchmarkManager.h"
#include "Platform/AudioKit/AudioKit.h"
#include "Platform/AudioKit/Tests/AudioKitTestSignals.h"

namespace
{
constexpr int kVoices = 64;
constexpr int kSourceRate = 22050;
constexpr int kOutputRate = 48000;
constexpr unsigned int kFrames = 10 * kOutputRate;

struct Voice
{
    float gain;
    float pan;
};

std::vector<float> SourceSignal()
{
    std::vector<float> samples(kSourceRate);
    for (int i = 0; i < kSourceRate; ++i)
        samples[size_t(i)] = 0.5f * std::sin(6.2831853f * 220.0f * float(i) / float(kSourceRate));
    return samples;
}

Voice VoiceFor(int index)
{
    return Voice{0.2f + 0.01f * float(index), -1.0f + 2.0f * float(index) / float(kVoices - 1)};
}

void Mix64Voices_Ours(benchmark::State& state)
{
    AudioKit::System* system = nullptr;
    AudioKit::System_Create(&system);
    system->setOutput(AUDIOKIT_OUTPUTTYPE_NOSOUND);
    system->setSoftwareFormat(kOutputRate, AUDIOKIT_SOUND_FORMAT_PCMFLOAT, 2, 8, AUDIOKIT_RESAMPLER_LINEAR);
    system->setSoftwareChannels(kVoices);
    system->init(kVoices, 0, nullptr);
    std::vector<float> source = SourceSignal();
    AUDIOKIT_CREATESOUNDEXINFO info = {};
    info.cbsize = sizeof(info);
    info.length = unsigned(source.size() * sizeof(float));
    info.numchannels = 1;
    info.defaultfrequency = kSourceRate;
    info.format = AUDIOKIT_SOUND_FORMAT_PCMFLOAT;
    AudioKit::Sound* sound = nullptr;
    system->createSound(reinterpret_cast<const char*>(source.data()),
                        AUDIOKIT_OPENMEMORY | AUDIOKIT_OPENRAW | AUDIOKIT_LOOP_NORMAL, &info, &sound);
    for (int v = 0; v < kVoices; ++v)
    {
        AudioKit::Channel* channel = nullptr;
        system->playSound(AUDIOKIT_CHANNEL_FREE, sound, true, &channel);
        channel->setVolume(VoiceFor(v).gain);
        channel->setPan(VoiceFor(v).pan);
        channel->setPaused(false);
    }
    std::vector<float> out(size_t(kFrames) * 2);
    for (auto _ : state)
    {
        system->renderFrames(kFrames, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    system->release();
}
BENCHMARK(Mix64Voices_Ours)->Unit(benchmark::kMillisecond);

void Mix64Voices_Peer(benchmark::State& state)
{
    std::vector<float> source = SourceSignal();
    const size_t length = source.size();
    std::vector<double> positions(kVoices, 0.0);
    std::vector<float> out(size_t(kFrames) * 2);
    const double step = double(kSourceRate) / double(kOutputRate);
    for (auto _ : state)
    {
        std::fill(out.begin(), out.end(), 0.0f);
        for (int v = 0; v < kVoices; ++v)
        {
            Voice voice = VoiceFor(v);
            float left = voice.gain * std::min(1.0f, 1.0f - voice.pan);
            float right = voice.gain * std::min(1.0f, 1.0f + voice.pan);
            double position = positions[size_t(v)];
            for (unsigned int i = 0; i < kFrames; ++i)
            {
                if (position >= double(length))
                    position -= double(length);
                size_t index = size_t(position);
                float frac = float(position - double(index));
                size_t next = index + 1 < length ? index + 1 : 0;
                float s = source[index] + (source[next] - source[index]) * frac;
                out[size_t(i) * 2] += s * left;
                out[size_t(i) * 2 + 1] += s * right;
                position += step;
            }
            positions[size_t(v)] = position;
        }
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(Mix64Voices_Peer)->Unit(benchmark::kMillisecond);

// One file per process (see TemporaryFile): under ./bench.sh other programs
// of the machine run these benchmarks too, and a shared name let one process
// rewrite the clip while another was decoding it. Empty when not written.
const std::string& SixtySecondClip()
{
    static TemporaryFile clip;
    static const bool written = []
    {
        const std::string path = "/tmp/vantu-bench-60s-" + std::to_string(::getpid()) + ".ogg";
        std::vector<uint8_t> bytes = AudioKitTestSignals::EncodeOggSine(60 * 44100, 1, 44100, 440.0f);
        FILE* out = fopen(path.c_str(), "wb");
        if (out == nullptr)
            return false;
        clip.path = path;
        const bool whole = fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
        return fclose(out) == 0 && whole;
    }();
    static const std::string none;
    return written ? clip.path : none;
}

void DecodeOgg60s_Ours(benchmark::State& state)
{
    const std::string& path = SixtySecondClip();
    if (path.empty())
    {
        state.SkipWithError("the clip could not be written");
        return;
    }
    AudioKit::System* system = nullptr;
    AudioKit::System_Create(&system);
    system->setOutput(AUDIOKIT_OUTPUTTYPE_NOSOUND);
    system->init(32, 0, nullptr);
    for (auto _ : state)
    {
        AudioKit::Sound* sound = nullptr;
        if (system->createSound(path.c_str(), AUDIOKIT_DEFAULT, nullptr, &sound) != AUDIOKIT_OK)
        {
            state.SkipWithError("the clip did not open");
            break;
        }
        benchmark::DoNotOptimize(sound);
        sound->release();
    }
    system->release();
}
BENCHMARK(DecodeOgg60s_Ours)->Unit(benchmark::kMillisecond);

void DecodeOgg60s_Peer(benchmark::State& state)
{
    const std::string& path = SixtySecondClip();
    if (path.empty())
    {
        state.SkipWithError("the clip could not be written");
        return;
    }
    for (auto _ : state)
    {
        OggVorbis_File file;
        if (ov_fopen(path.c_str(), &file) != 0)
        {
            state.SkipWithError("the clip did not open");
            break;
        }
        int channels = ov_info(&file, -1)->channels;
        std::vector<float> samples;
        samples.reserve(size_t(ov_pcm_total(&file, -1)) * size_t(channels));
        for (;;)
        {
            float** pcm = nullptr;
            int section = 0;
            long frames = ov_read_float(&file, &pcm, 4096, &section);
            if (frames <= 0)
                break;
            for (long f = 0; f < frames; ++f)
                for (int c = 0; c < channels; ++c)
                    samples.push_back(pcm[c][f]);
        }
        benchmark::DoNotOptimize(samples.data());
        ov_clear(&file);
    }
}
BENCHMARK(DecodeOgg60s_Peer)->Unit(benchmark::kMillisecond);
}  // namespace
