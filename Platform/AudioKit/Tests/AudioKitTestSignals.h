#pragma once

// Signals and clips the audio tests make for themselves: sines, DC and
// impulses as PCM, and Ogg Vorbis streams encoded with libvorbisenc.

#include <cmath>
#include <cstdint>
#include <vector>

#include "Platform/AudioKit/AudioKitOggEncoder.h"

namespace AudioKitTestSignals
{
inline std::vector<int16_t> SinePCM16(int frames, int channels, int rate, float frequency, float amplitude)
{
    std::vector<int16_t> out(size_t(frames) * size_t(channels));
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            out[size_t(f) * size_t(channels) + size_t(c)] =
                int16_t(std::lround(32767.0f * amplitude * std::sin(6.2831853f * frequency * float(f) / float(rate))));
    return out;
}

// An Ogg Vorbis stream of a sine in every channel.
inline std::vector<uint8_t> EncodeOggSine(int frames, int channels, int rate, float frequency)
{
    std::vector<float> samples(size_t(frames) * size_t(channels));
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            samples[size_t(f) * size_t(channels) + size_t(c)] =
                0.5f * std::sin(6.2831853f * frequency * float(f) / float(rate));
    return AudioKit::EncodeOggVorbis(samples.data(), size_t(frames), channels, rate, 0.4f);
}
}  // namespace AudioKitTestSignals
