// The kit's decoders: Ogg Vorbis through libvorbisfile, raw PCM, and the
// multi-sound container with its writer.

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>

#include "Platform/AudioKit/AudioKitInternal.h"
#include "Platform/AudioKit/AudioKitSoundBank.h"

namespace AudioKit
{
namespace
{
// A read cursor over bytes it does not own, handed to libvorbisfile as its data source. position
// stays between 0 and size: MemorySeek refuses any other target and MemoryRead advances by no more
// than what is left, so the subtraction there cannot wrap.
struct MemoryStream
{
    const uint8_t* data;
    size_t size;
    size_t position;
};

// Follows fread: copies what remains, up to the amount asked for, and returns complete items, 0 at
// the end of the data. Asked for 8500 items of 1 byte with 300 left, it copies 300 and returns
// 300.
size_t MemoryRead(void* buffer, size_t size, size_t count, void* source)
{
    MemoryStream* stream = static_cast<MemoryStream*>(source);
    size_t wanted = size * count;
    size_t left = stream->size - stream->position;
    size_t n = wanted < left ? wanted : left;
    memcpy(buffer, stream->data + stream->position, n);
    stream->position += n;
    return size != 0 ? n / size : 0;
}

// Follows fseek: 0 on success, -1 with the position untouched when the target lies outside the
// data. Landing exactly on size is allowed, because the decoder seeks to the end to learn the
// length.
int MemorySeek(void* source, ogg_int64_t offset, int whence)
{
    MemoryStream* stream = static_cast<MemoryStream*>(source);
    ogg_int64_t base = whence == SEEK_SET   ? 0
                       : whence == SEEK_CUR ? ogg_int64_t(stream->position)
                                            : ogg_int64_t(stream->size);
    ogg_int64_t target = base + offset;
    if (target < 0 || target > ogg_int64_t(stream->size))
        return -1;
    stream->position = size_t(target);
    return 0;
}

long MemoryTell(void* source)
{
    return long(static_cast<MemoryStream*>(source)->position);
}

// Puts little-endian bytes together one at a time, so p needs no alignment and the host's byte
// order does not matter. The caller must already know that four bytes are there.
uint32_t ReadU32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

uint16_t ReadU16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}

// Low byte first, the order ReadU32 expects: 0x01020304 goes out as 04 03 02 01.
void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

void PutU16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

// The 0 for any other format doubles as a refusal: DecodeRawPCM tests for it before dividing by
// the result.
int BytesPerSample(AUDIOKIT_SOUND_FORMAT format)
{
    switch (format)
    {
        case AUDIOKIT_SOUND_FORMAT_PCM8:
            return 1;
        case AUDIOKIT_SOUND_FORMAT_PCM16:
            return 2;
        case AUDIOKIT_SOUND_FORMAT_PCMFLOAT:
            return 4;
        default:
            return 0;
    }
}
// The links of an Ogg stream, counted from its pages' beginning-of-stream
// flags before the decoder opens it (it keeps every link's headers). Bytes
// between pages are skipped to the next capture pattern, as the decoder does.
uint32_t CountOggLinks(const uint8_t* data, size_t size, uint32_t stopAt)
{
    uint32_t links = 0;
    size_t at = 0;
    // 27 bytes is the fixed part of a page header, so the reads at offsets 5 and 26 stay in
    // bounds. DecodeOggVorbis passes 257 as stopAt: one link past the 256 allowed settles the
    // matter, and the rest need not be walked.
    while (at + 27 <= size && links < stopAt)
    {
        if (memcmp(data + at, "OggS", 4) != 0)
        {
            // The search starts one byte further on, so every mismatch moves the walk forward.
            const void* next = memmem(data + at + 1, size - at - 1, "OggS", 4);
            if (next == nullptr)
                break;
            at = size_t(static_cast<const uint8_t*>(next) - data);
            continue;
        }
        const uint8_t headerType = data[at + 5];
        const uint8_t segments = data[at + 26];
        if (at + 27 + segments > size)
            break;
        // The segment table holds one length byte per segment and their sum is the body's length.
        // Segments of 255, 255 and 10 make 520 bytes, which puts the next page 27 + 3 + 520 = 550
        // bytes on.
        size_t body = 0;
        for (uint8_t i = 0; i < segments; ++i)
            body += data[at + 27 + i];
        if ((headerType & 0x02) != 0)
            ++links;
        at += 27 + size_t(segments) + body;
    }
    return links;
}
}  // namespace

// Decodes the whole stream in one call, so data has to stay valid only until it returns. A failure
// inside the loop leaves the samples decoded so far in out; the result code tells the caller
// whether they are complete.
AUDIOKIT_RESULT DecodeOggVorbis(const uint8_t* data, size_t size, DecodedSound& out)
{
    if (CountOggLinks(data, size, kMaxOggLinks + 1) > kMaxOggLinks)
        return AUDIOKIT_ERR_FORMAT;
    MemoryStream stream = {data, size, 0};
    // No close callback: the bytes belong to the caller, and ov_clear frees just the decoder's own
    // memory.
    ov_callbacks callbacks = {MemoryRead, MemorySeek, nullptr, MemoryTell};
    OggVorbis_File file;
    if (ov_open_callbacks(&stream, &file, nullptr, 0, callbacks) != 0)
        return AUDIOKIT_ERR_FORMAT;
    vorbis_info* info = ov_info(&file, -1);
    if (info == nullptr || info->channels < 1 || info->channels > kMaxSoundChannels || info->rate < kMinSoundRate ||
        info->rate > kMaxSoundRate)
    {
        ov_clear(&file);
        return AUDIOKIT_ERR_FORMAT;
    }
    out.channels = info->channels;
    out.rate = int(info->rate);
    out.type = AUDIOKIT_SOUND_TYPE_OGGVORBIS;
    out.samples.clear();
    // What the stream may decode to: the kit's limit, and no more than its
    // size can honestly hold.
    const uint64_t limit = std::min(kMaxDecodedSamples, uint64_t(size) * kMaxOggSamplesPerByte);
    AUDIOKIT_RESULT result = AUDIOKIT_OK;
    for (;;)
    {
        float** pcm = nullptr;
        int section = 0;
        long frames = ov_read_float(&file, &pcm, 4096, &section);
        if (frames == 0)
            break;
        if (frames < 0)
        {
            // A hole is a gap in the data, after which libvorbisfile can go on decoding. Other
            // negative results end the sound as damaged.
            if (frames == OV_HOLE)
                continue;
            result = AUDIOKIT_ERR_FILE_BAD;
            break;
        }
        // Each chained link has its own header and may change the channel count. The interleaved
        // output has one fixed count, and the copy below indexes pcm by it, so a different one
        // must stop here.
        vorbis_info* now = ov_info(&file, section);
        if (now == nullptr || now->channels != out.channels)
        {
            result = AUDIOKIT_ERR_FORMAT;
            break;
        }
        const uint64_t needed = out.samples.size() + uint64_t(frames) * out.channels;
        // A 1,000-byte stream may give at most 1,024,000 samples; from 65,536 bytes upward the
        // fixed limit of 64 Mi is the smaller one.
        if (needed > limit)
        {
            result = AUDIOKIT_ERR_MEMORY;
            break;
        }
        if (needed > out.samples.capacity())
        {
            // Grown from what was decoded, never from the stream's length
            // claim (its last granule may say anything), and checked before
            // the growth: while the samples move, the old and the new block
            // together stay within the limit.
            const uint64_t grown = std::max<uint64_t>(needed, out.samples.capacity() + out.samples.capacity() / 2);
            const uint64_t capacity = std::min<uint64_t>(grown, limit);
            if (out.samples.capacity() + capacity > kMaxDecodedSamples)
            {
                result = AUDIOKIT_ERR_MEMORY;
                break;
            }
            // capacity is at least needed, as needed has passed the limit check, so the resize
            // below does not move the samples a second time.
            out.samples.reserve(size_t(capacity));
        }
        size_t base = out.samples.size();
        out.samples.resize(base + size_t(frames) * out.channels);
        float* dest = out.samples.data() + base;
        // libvorbisfile returns one array per channel; this interleaves them frame by frame.
        for (long f = 0; f < frames; ++f)
            for (int c = 0; c < out.channels; ++c)
                *dest++ = pcm[c][f];
    }
    ov_clear(&file);
    return result;
}

AUDIOKIT_RESULT DecodeRawPCM(const uint8_t* data, size_t size, AUDIOKIT_SOUND_FORMAT format, int channels, int rate,
                             DecodedSound& out)
{
    int bytes = BytesPerSample(format);
    if (bytes == 0 || channels < 1 || channels > kMaxSoundChannels || rate < kMinSoundRate || rate > kMaxSoundRate)
        return AUDIOKIT_ERR_FORMAT;
    // Whole samples first, then whole frames: 11 bytes of 16-bit stereo give 5 samples, cut to 4,
    // and the last 3 bytes are ignored.
    size_t count = size / size_t(bytes);
    count -= count % size_t(channels);
    if (count > kMaxDecodedSamples)
        return AUDIOKIT_ERR_MEMORY;
    out.channels = channels;
    out.rate = rate;
    out.type = AUDIOKIT_SOUND_TYPE_RAW;
    out.samples.resize(count);
    for (size_t i = 0; i < count; ++i)
    {
        // memcpy for floats because p may be unaligned: sounds in a container follow each other
        // without padding. 8-bit data is centred on 128, so 0 becomes -1, 128 becomes 0 and 255
        // about 0.992.
        const uint8_t* p = data + i * size_t(bytes);
        if (format == AUDIOKIT_SOUND_FORMAT_PCM8)
            out.samples[i] = (float(p[0]) - 128.0f) / 128.0f;
        else if (format == AUDIOKIT_SOUND_FORMAT_PCM16)
            out.samples[i] = float(int16_t(ReadU16(p))) / 32768.0f;
        else
            memcpy(&out.samples[i], p, 4);
    }
    return AUDIOKIT_OK;
}

bool LooksLikeSoundBank(const uint8_t* data, size_t size)
{
    return size >= 4 && memcmp(data, "VSBK", 4) == 0;
}

// The views point into data, which must outlive them. One bad entry voids the whole list, so
// callers never see a partial one.
AUDIOKIT_RESULT ParseSoundBank(const uint8_t* data, size_t size, KitVector<SoundBankEntryView>& entries)
{
    entries.clear();
    if (!LooksLikeSoundBank(data, size))
        return AUDIOKIT_ERR_FORMAT;
    // The size test must come first: the signature check vouches for only four bytes. It also
    // keeps the subtraction in the table check below from wrapping.
    if (size < kSoundBankHeaderSize || ReadU32(data + 4) != kSoundBankVersion)
        return AUDIOKIT_ERR_FILE_BAD;
    uint32_t count = ReadU32(data + 8);
    // The table must fit in the bytes present before anything is reserved.
    if (count > kSoundBankMaxSounds || uint64_t(count) * kSoundBankEntrySize > size - kSoundBankHeaderSize)
        return AUDIOKIT_ERR_FILE_BAD;
    entries.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint8_t* e = data + kSoundBankHeaderSize + size_t(i) * kSoundBankEntrySize;
        SoundBankEntryView view;
        view.type = ReadU32(e);
        view.channels = ReadU16(e + 4);
        view.format = AUDIOKIT_SOUND_FORMAT(ReadU16(e + 6));
        view.rate = int(ReadU32(e + 8));
        uint32_t offset = ReadU32(e + 12);
        view.size = ReadU32(e + 16);
        // Offsets count from the start of the container. The sum is taken in 64 bits, as
        // 0xFFFFFFF0 + 0x20 would wrap to 0x10 in 32 and pass.
        if (uint64_t(offset) + view.size > size ||
            (view.type != AUDIOKIT_SOUND_TYPE_RAW && view.type != AUDIOKIT_SOUND_TYPE_OGGVORBIS))
        {
            entries.clear();
            return AUDIOKIT_ERR_FILE_BAD;
        }
        view.data = data + offset;
        entries.push_back(view);
    }
    return AUDIOKIT_OK;
}

void SoundBankWriter::AddPCM16(const int16_t* samples, uint32_t frames, int channels, int rate)
{
    Entry entry{AUDIOKIT_SOUND_TYPE_RAW, uint16_t(channels), AUDIOKIT_SOUND_FORMAT_PCM16, uint32_t(rate), {}};
    for (size_t i = 0; i < size_t(frames) * size_t(channels); ++i)
        PutU16(entry.data, uint16_t(samples[i]));
    m_Entries.push_back(std::move(entry));
}

void SoundBankWriter::AddPCMFloat(const float* samples, uint32_t frames, int channels, int rate)
{
    Entry entry{AUDIOKIT_SOUND_TYPE_RAW, uint16_t(channels), AUDIOKIT_SOUND_FORMAT_PCMFLOAT, uint32_t(rate), {}};
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(samples);
    entry.data.assign(bytes, bytes + size_t(frames) * size_t(channels) * 4);
    m_Entries.push_back(std::move(entry));
}

// Channels, format and rate stay 0, since DecodeOggVorbis takes them from the stream's own
// headers.
void SoundBankWriter::AddOggVorbis(const uint8_t* data, uint32_t size)
{
    m_Entries.push_back(Entry{AUDIOKIT_SOUND_TYPE_OGGVORBIS, 0, 0, 0, std::vector<uint8_t>(data, data + size)});
}

std::vector<uint8_t> SoundBankWriter::Write() const
{
    std::vector<uint8_t> out;
    for (const char* magic = "VSBK"; *magic != 0; ++magic)
        out.push_back(uint8_t(*magic));
    PutU32(out, kSoundBankVersion);
    PutU32(out, uint32_t(m_Entries.size()));
    // Sound data begins right after the table, and each offset adds the sizes before it: with
    // sounds of 100 and 50 bytes, the second starts 100 bytes after the first. The data loop below
    // must therefore keep the same order as the table loop.
    uint32_t offset = kSoundBankHeaderSize + uint32_t(m_Entries.size()) * kSoundBankEntrySize;
    for (const Entry& entry : m_Entries)
    {
        PutU32(out, entry.type);
        PutU16(out, entry.channels);
        PutU16(out, entry.format);
        PutU32(out, entry.rate);
        PutU32(out, offset);
        PutU32(out, uint32_t(entry.data.size()));
        // Pads the entry to 24 bytes; ParseSoundBank does not read this word.
        PutU32(out, 0);
        offset += uint32_t(entry.data.size());
    }
    for (const Entry& entry : m_Entries)
        out.insert(out.end(), entry.data.begin(), entry.data.end());
    return out;
}
}  // namespace AudioKit
