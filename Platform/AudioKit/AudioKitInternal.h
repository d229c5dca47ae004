#pragma once

// What the kit's own files share: its memory routing and the decoded form of
// a sound.

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "Platform/AudioKit/AudioKit.h"

namespace AudioKit
{
void* KitAllocate(size_t size, AUDIOKIT_MEMORY_TYPE type);
void KitFree(void* p, AUDIOKIT_MEMORY_TYPE type);
void KitLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

template <class T, AUDIOKIT_MEMORY_TYPE Type>
struct KitAllocator
{
    typedef T value_type;
    KitAllocator() = default;
    template <class U>
    KitAllocator(const KitAllocator<U, Type>&)
    {
    }
    template <class U>
    struct rebind
    {
        typedef KitAllocator<U, Type> other;
    };
    T* allocate(size_t n)
    {
        void* p = KitAllocate(n * sizeof(T), Type);
        if (p == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t) { KitFree(p, Type); }
    bool operator==(const KitAllocator&) const { return true; }
    bool operator!=(const KitAllocator&) const { return false; }
};

template <class T>
using KitVector = std::vector<T, KitAllocator<T, AUDIOKIT_MEMORY_NORMAL>>;
typedef std::vector<float, KitAllocator<float, AUDIOKIT_MEMORY_SAMPLEDATA>> SampleVector;
typedef std::vector<uint8_t, KitAllocator<uint8_t, AUDIOKIT_MEMORY_STREAM_FILE>> FileBytes;

template <class T, class... Args>
T* KitNew(Args&&... args)
{
    void* p = KitAllocate(sizeof(T), AUDIOKIT_MEMORY_NORMAL);
    return p != nullptr ? new (p) T(static_cast<Args&&>(args)...) : nullptr;
}
template <class T>
void KitDelete(T* p)
{
    if (p != nullptr)
    {
        p->~T();
        KitFree(p, AUDIOKIT_MEMORY_NORMAL);
    }
}

// A sound decoded to interleaved floats.
struct DecodedSound
{
    int channels = 0;
    int rate = 0;
    SampleVector samples;
    AUDIOKIT_SOUND_TYPE type = AUDIOKIT_SOUND_TYPE_UNKNOWN;
};

// Limits every decoder holds data to before it allocates.
constexpr int kMaxSoundChannels = 8;
constexpr int kMinSoundRate = 1000;
constexpr int kMaxSoundRate = 192000;
// 64 Mi samples (256 MiB of floats) in one sound.
constexpr uint64_t kMaxDecodedSamples = uint64_t(64) << 20;
// The most samples one byte of Ogg Vorbis decodes to (a long silence at the
// lowest bitrate stays far below): a cap tied to the stream's size.
constexpr uint64_t kMaxOggSamplesPerByte = 1024;
// The most chained links one Ogg Vorbis sound may hold: each keeps its own
// headers for as long as the sound is open.
constexpr uint32_t kMaxOggLinks = 256;
// The most bytes one file read may bring in (the float size of the largest sound).
constexpr size_t kMaxFileBytes = size_t(kMaxDecodedSamples) * 4;
// A file is read in pieces of this size: what it holds grows with what
// arrives, not with the size it claims.
constexpr size_t kFileReadChunk = size_t(256) << 10;

// Ogg Vorbis through libvorbisfile.
AUDIOKIT_RESULT DecodeOggVorbis(const uint8_t* data, size_t size, DecodedSound& out);
// Raw PCM: format 1 (8-bit unsigned), 2 (16-bit) or 5 (float).
AUDIOKIT_RESULT DecodeRawPCM(const uint8_t* data, size_t size, AUDIOKIT_SOUND_FORMAT format, int channels, int rate,
                             DecodedSound& out);

struct SoundBankEntryView
{
    uint32_t type;
    int channels;
    AUDIOKIT_SOUND_FORMAT format;
    int rate;
    const uint8_t* data;
    uint32_t size;
};
// Checks a container and lists its sounds; AUDIOKIT_ERR_FORMAT when the data
// is not one, AUDIOKIT_ERR_FILE_BAD when it is damaged.
AUDIOKIT_RESULT ParseSoundBank(const uint8_t* data, size_t size, KitVector<SoundBankEntryView>& entries);
bool LooksLikeSoundBank(const uint8_t* data, size_t size);
}  // namespace AudioKit
