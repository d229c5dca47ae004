#pragma once

// The kit's multi-sound container: one file holding several sounds, each
// opened as a sub-sound of the container.
//
// Layout (little endian): "VSBK", u32 version (1), u32 sound count, then per
// sound 24 bytes { u32 sound type (7 raw PCM, 6 Ogg Vorbis), u16 channels,
// u16 sample format (2 PCM16, 5 float), u32 rate, u32 data offset from the
// container start, u32 data size, u32 reserved 0 }, then the data.

#include <cstdint>
#include <vector>

namespace AudioKit
{
constexpr uint32_t kSoundBankVersion = 1;
constexpr uint32_t kSoundBankHeaderSize = 12;
constexpr uint32_t kSoundBankEntrySize = 24;
// More sounds than this in one container is refused as damaged.
constexpr uint32_t kSoundBankMaxSounds = 4096;

class SoundBankWriter
{
public:
    void AddPCM16(const int16_t* samples, uint32_t frames, int channels, int rate);
    void AddPCMFloat(const float* samples, uint32_t frames, int channels, int rate);
    // A complete Ogg Vorbis stream; channels and rate are read from it.
    void AddOggVorbis(const uint8_t* data, uint32_t size);
    std::vector<uint8_t> Write() const;

private:
    struct Entry
    {
        uint32_t type;
        uint16_t channels;
        uint16_t format;
        uint32_t rate;
        std::vector<uint8_t> data;
    };
    std::vector<Entry> m_Entries;
};
}  // namespace AudioKit
