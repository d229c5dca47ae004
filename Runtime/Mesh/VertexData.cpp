/*
 * Lays out vertex channels in up to four streams inside one memory block, and allocates, resizes,
 * converts and byte-swaps that block. UpdateStreams is the single place that turns channel masks,
 * formats and a vertex count into offsets, strides and a total size; it touches no vertex memory,
 * so the constructors, Resize and AdoptStoredChannels settle the layout first and memory follows.
 * CopyChannels then moves vertices between two layouts, converting formats where they differ.
 * Blocks carry their own size in a header and pass through one process-wide spare slot, which is
 * accessed by atomic exchange. A vertex data may also point at memory it does not own, tracked by
 * m_OwnsData.
 */
#include "Runtime/Mesh/VertexData.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mesh/VertexBlockCache.h"
#include "Runtime/Threads/AtomicOps.h"

// Indexed by channel number. AdoptStoredChannels falls back to these formats, and to the stream
// masks below, when the stored records describe no channel.
const ChannelFormat DefaultChannelFormats[kShaderChannelCount] = {
    {kChannelFormatFloat, 3}, {kChannelFormatFloat, 3}, {kChannelFormatColor, 4}, {kChannelFormatFloat, 2},
    {kChannelFormatFloat, 2}, {kChannelFormatFloat, 2}, {kChannelFormatFloat, 2}, {kChannelFormatFloat, 4},
};
// Everything interleaved in stream 0; the other three streams stay empty.
const uint32_t DefaultStreamMasks[kMaxVertexStreams] = {kAllShaderChannelsMask, 0, 0, 0};

namespace
{
// Bytes per component, indexed by channel format. A channel takes this times its dimension: three
// floats are 12 bytes.
const uint8_t kFormatSizes[kVertexChannelFormatCount] = {4, 2, 1, 1, 4};

// Stream offsets and the block start are aligned so that vector loads may
// read 16 bytes at the end of the last vertex.
const uint32_t kStreamAlign = 16;
// This is also the header size, so the vertex data that follows the header keeps the same 32-byte
// alignment as the allocation.
const int kBlockAlign = 32;
// Added to m_DataSize at each allocation and reallocation. The size in the block header therefore
// includes it, while m_DataSize does not.
const uint32_t kBlockSpare = 16;

// Rounds up to the next multiple of 16: 72 becomes 80, and 80 stays 80. The sum is done in 64 bits
// so that adding 15 cannot wrap before the result is narrowed.
uint32_t RoundUpToStreamAlign(uint64_t value)
{
    return uint32_t((value + kStreamAlign - 1) & ~uint64_t(kStreamAlign - 1));
}

// Every vertex block starts with a header holding its usable size, so that
// the block's size is known when it is freed whatever the layout says then.
const size_t kBlockHeader = kBlockAlign;

// The last large block a vertex data gave up is kept for the next large
// request: a mesh read or rebuilt over and over (a level reload, a streamed
// mesh) then writes into memory the system has already handed out, instead of
// faulting in and zeroing a fresh mapping page by page, which costs more than
// the copy itself. One block at most, and only blocks of 1 to 64 MB, so
// what is held back stays bounded. Sanitizer and fuzz builds keep nothing, so
// that a use after free of a vertex block is still reported.
uint8_t* volatile s_SpareBlock = nullptr;

}  // namespace

// Both bounds are inclusive. Allocation asks with the requested size and freeing asks with the
// block's recorded capacity, so both sides of the spare slot apply the same limits.
bool MayKeepSpareBlock(size_t bytes, size_t smallestKept)
{
#if defined(VANTU_ASAN) || defined(VANTU_FUZZ)
    (void)bytes;
    (void)smallestKept;
    return false;
#else
    const size_t kSpareMaxBytes = size_t(64) << 20;
    return bytes >= smallestKept && bytes <= kSpareMaxBytes;
#endif
}

namespace
{
// Takes the start of the allocation, where the header lies, not the vertex pointer handed out to
// callers.
size_t CapacityOf(const uint8_t* start)
{
    size_t capacity;
    std::memcpy(&capacity, start, sizeof(capacity));
    return capacity;
}

// Records the usable size, without the header itself, and returns the vertex pointer.
// FreeVertexBlock and ReallocateVertexBlock subtract the same header size to get back to the
// allocation.
uint8_t* WithHeader(uint8_t* start, size_t bytes)
{
    std::memcpy(start, &bytes, sizeof(bytes));
    return start + kBlockHeader;
}

// Returns uninitialised memory: a reused spare still holds the vertices of its former owner. The
// result is null when the allocation fails.
uint8_t* AllocateVertexBlock(size_t bytes)
{
    if (MayKeepSpareBlock(bytes))
    {
        // Taking the pointer and leaving null is one atomic step, so two threads asking at once
        // cannot both receive the same block.
        uint8_t* spare = AtomicExchange(&s_SpareBlock, (uint8_t*)nullptr);
        if (spare != nullptr)
        {
            // A block far larger than asked for would hold memory back for
            // as long as the vertices live.
            const size_t capacity = CapacityOf(spare);
            // The spare must be large enough and at most about twice the request. A 10 MB spare
            // serves a 5 MB request, but for 4 MB it is freed, since half of it exceeds the
            // request. A reused block keeps its old header, so its real capacity is still known
            // when it is given up again.
            if (capacity >= bytes && capacity / 2 <= bytes)
                return spare + kBlockHeader;
            VANTU_FREE(kMemVertexData, spare);
        }
    }
    uint8_t* start = static_cast<uint8_t*>(VANTU_MALLOC_ALIGNED(kMemVertexData, bytes + kBlockHeader, kBlockAlign));
    return start != nullptr ? WithHeader(start, bytes) : nullptr;
}

// Expects a non-null pointer that came from AllocateVertexBlock or from here, because the header
// is found by stepping back from it. The block may move, so the old pointer must not be used
// afterwards, and the header is rewritten with the new size.
uint8_t* ReallocateVertexBlock(uint8_t* data, size_t bytes)
{
    uint8_t* start = static_cast<uint8_t*>(ReallocateWithLabel(data - kBlockHeader, bytes + kBlockHeader, kBlockAlign,
                                                               kMemVertexData, kAllocateOptionNone, "", __LINE__));
    return start != nullptr ? WithHeader(start, bytes) : nullptr;
}

void FreeVertexBlock(uint8_t* data)
{
    if (data == nullptr)
        return;
    uint8_t* start = data - kBlockHeader;
    // The decision rests on the capacity in the header, not on the owner's m_DataSize, which may
    // already describe a new layout by now.
    if (!MayKeepSpareBlock(CapacityOf(start)))
    {
        VANTU_FREE(kMemVertexData, start);
        return;
    }
    // The newest block takes the slot and the one it displaces is freed, so at most one block
    // waits there. From this point another thread may take the block, so it must not be touched
    // again here.
    uint8_t* previous = AtomicExchange(&s_SpareBlock, start);
    if (previous != nullptr)
        VANTU_FREE(kMemVertexData, previous);
}
}  // namespace

void ReleaseSpareVertexBlock()
{
    // Emptying the slot by exchange means that a block is either freed here or handed to an
    // allocation, not both. With an empty slot the call does nothing.
    uint8_t* spare = AtomicExchange(&s_SpareBlock, (uint8_t*)nullptr);
    if (spare != nullptr)
        VANTU_FREE(kMemVertexData, spare);
}

// An unknown format counts as zero bytes, so it adds nothing to a stride and does not read past
// the size table.
uint32_t GetVertexFormatSize(int format)
{
    return format >= 0 && format < kVertexChannelFormatCount ? kFormatSizes[format] : 0;
}

// Widens a 16-bit float exactly, by moving its bit fields. The exponent bias goes from 15 to 127,
// hence the 112: 0x3C00 has exponent 15, which becomes 127 and gives 1.0. Exponent 31 marks
// infinity or NaN and maps to the all-ones exponent, with the mantissa kept.
float HalfBitsToFloat(uint16_t half)
{
    uint32_t sign = uint32_t(half & 0x8000) << 16;
    uint32_t exponent = (half >> 10) & 0x1F;
    uint32_t mantissa = half & 0x3FF;
    uint32_t bits;
    if (exponent == 0x1F)
        bits = sign | 0x7F800000u | (mantissa << 13);
    else if (exponent != 0)
        bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
    else if (mantissa == 0)
        bits = sign;
    else
    {
        // A subnormal half is a normal float: shift the leading one into place.
        int shift = 0;
        // The mantissa is not zero here, so the loop ends. For 0x0001 it shifts ten times, the
        // exponent becomes 113 - 10 = 103, and the value is 2 to the power -24.
        while ((mantissa & 0x400) == 0)
        {
            mantissa <<= 1;
            ++shift;
        }
        bits = sign | uint32_t(113 - shift) << 23 | ((mantissa & 0x3FF) << 13);
    }
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

VertexData::VertexData()
    : m_VertexSize(0), m_Data(nullptr), m_CurrentChannels(0), m_VertexCount(0), m_DataSize(0), m_OwnsData(true)
{
}

// Copies the requested channels that the source actually has, in the source's streams and formats.
// The copy owns its block even if the source only points at outside memory. A source without data
// yields the layout and vertex count but no block.
VertexData::VertexData(const VertexData& source, uint32_t channels) : VertexData()
{
    uint32_t masks[kMaxVertexStreams];
    ChannelFormat formats[kShaderChannelCount];
    source.GetStreamChannelMasks(masks);
    source.GetChannelFormats(formats);
    UpdateStreams(source.m_VertexCount, channels & source.m_CurrentChannels, 0, masks, formats);
    if (m_DataSize == 0 || source.m_Data == nullptr)
        return;
    AllocateBlock();
    if (m_DataSize == source.m_DataSize)
        std::memcpy(m_Data, source.m_Data, m_DataSize);
    else
        CopyChannels(m_VertexCount, m_CurrentChannels, source.m_Streams, source.m_Channels, source.m_Data, m_Streams,
                     m_Channels, m_Data);
}

VertexData::~VertexData()
{
    FreeBlock();
}

// Drops the block and leaves the layout and vertex count as they are. Memory that is not owned is
// merely forgotten. The ownership flag goes back to true so that a block allocated next will be
// freed.
void VertexData::FreeBlock()
{
    if (m_Data != nullptr && m_OwnsData)
        FreeVertexBlock(m_Data);
    m_Data = nullptr;
    m_OwnsData = true;
}

// The layout must be final before this call, since the size comes from m_DataSize. The old block
// is released first, so its vertices are lost; Resize goes another way to keep them.
void VertexData::AllocateBlock()
{
    FreeBlock();
    m_Data = AllocateVertexBlock(size_t(m_DataSize) + kBlockSpare);
}

void VertexData::Deallocate()
{
    FreeBlock();
}

// Exchanges pointers and layout without copying vertices. The ownership flag has to travel with
// the pointer, or an outside buffer would be freed and an owned one leaked.
void VertexData::Swap(VertexData& other)
{
    std::swap(m_Channels, other.m_Channels);
    std::swap(m_Streams, other.m_Streams);
    std::swap(m_VertexSize, other.m_VertexSize);
    std::swap(m_Data, other.m_Data);
    std::swap(m_CurrentChannels, other.m_CurrentChannels);
    std::swap(m_VertexCount, other.m_VertexCount);
    std::swap(m_DataSize, other.m_DataSize);
    std::swap(m_OwnsData, other.m_OwnsData);
}

// Recomputes the layout only; m_Data still has the old arrangement until the caller deals with it.
// Channels being added take their format from formats, while kept ones retain theirs. A channel
// both removed and added stays, with the new format. A stream's stride must fit in one byte and
// the total size in 32 bits.
void VertexData::UpdateStreams(uint32_t vertexCount, uint32_t channelsToAdd, uint32_t channelsToRemove,
                               const uint32_t streamMasks[kMaxVertexStreams],
                               const ChannelFormat formats[kShaderChannelCount])
{
    // A channel kept here still disappears if no entry of streamMasks names it, because
    // m_CurrentChannels is rebuilt from the streams below.
    uint32_t kept = ((m_CurrentChannels & ~channelsToRemove) | channelsToAdd) & kAllShaderChannelsMask;
    m_CurrentChannels = 0;
    m_VertexCount = vertexCount;
    m_VertexSize = 0;
    uint64_t running = 0;
    for (int s = 0; s < kMaxVertexStreams; ++s)
    {
        StreamInfo& stream = m_Streams[s];
        stream = StreamInfo();
        // A channel already placed in a lower stream is never placed twice.
        uint32_t mask = streamMasks[s] & kept & ~m_CurrentChannels;
        if (mask == 0)
            continue;
        m_CurrentChannels |= mask;
        stream.channelMask = mask;
        uint32_t stride = 0;
        for (int c = 0; c < kShaderChannelCount; ++c)
        {
            if ((mask & (1u << c)) == 0)
                continue;
            ChannelInfo& channel = m_Channels[c];
            if (channelsToAdd & (1u << c))
            {
                channel.format = formats[c].format;
                channel.dimension = formats[c].dimension;
            }
            channel.stream = uint8_t(s);
            channel.offset = uint8_t(stride);
            stride += GetVertexFormatSize(channel.format) * channel.dimension;
        }
        stream.stride = uint8_t(stride);
        // With two three-float channels in stream 0, the offsets are 0 and 12 and the stride is
        // 24. Three vertices take 72 bytes, so the next stream starts at 80. The end of the last
        // stream is not rounded up.
        running = RoundUpToStreamAlign(running);
        stream.offset = uint32_t(running);
        running += uint64_t(stream.stride) * vertexCount;
        m_VertexSize += stream.stride;
    }
    // Absent channels are reset so that a dimension of zero means "not there". CopyChannels tests
    // for that, and the byte comparison in Resize would otherwise see stale records as a layout
    // change.
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if ((m_CurrentChannels & (1u << c)) == 0)
            m_Channels[c] = ChannelInfo();
    }
    m_DataSize = uint32_t(running);
}

// Changes vertex count and channels while keeping the vertices that fit both. Nothing here fills
// in vertices beyond the old count or channels that were not there before; the caller writes
// those.
void VertexData::Resize(uint32_t vertexCount, uint32_t channelsToAdd, uint32_t channelsToRemove,
                        const uint32_t streamMasks[kMaxVertexStreams], const ChannelFormat formats[kShaderChannelCount])
{
    // UpdateStreams overwrites the members, and the old layout is still needed to read the old
    // block.
    ChannelInfo oldChannels[kShaderChannelCount];
    StreamInfo oldStreams[kMaxVertexStreams];
    std::copy(m_Channels, m_Channels + kShaderChannelCount, oldChannels);
    std::copy(m_Streams, m_Streams + kMaxVertexStreams, oldStreams);
    uint32_t oldMask = m_CurrentChannels;
    uint32_t oldCount = m_VertexCount;
    UpdateStreams(vertexCount, channelsToAdd, channelsToRemove, streamMasks, formats);
    if (vertexCount == 0)
    {
        FreeBlock();
        return;
    }
    bool sameLayout = std::memcmp(oldChannels, m_Channels, sizeof(oldChannels)) == 0;
    for (int s = 0; s < kMaxVertexStreams && sameLayout; ++s)
    {
        // Only the first stream may start anywhere but 0; the others move
        // with the vertex count, so their masks and strides decide.
        sameLayout = oldStreams[s].channelMask == m_Streams[s].channelMask &&
                     oldStreams[s].stride == m_Streams[s].stride && (s == 0 || m_Streams[s].channelMask == 0);
    }
    // Growing in place works when stream 0 is the sole stream, since its vertices then stay at the
    // same offsets. With a second stream, going from 3 to 4 vertices of stride 24 moves its start
    // from 80 to 96, so the data has to be copied. Memory that is not owned must not be
    // reallocated either.
    if (m_Data != nullptr && m_OwnsData && sameLayout)
    {
        m_Data = ReallocateVertexBlock(m_Data, size_t(m_DataSize) + kBlockSpare);
        return;
    }
    uint8_t* oldData = m_Data;
    bool ownedOld = m_OwnsData;
    // Old and new blocks exist side by side until the copy is done. From here on the data is
    // owned, even if it started out as an outside buffer.
    m_Data = AllocateVertexBlock(size_t(m_DataSize) + kBlockSpare);
    m_OwnsData = true;
    if (oldData != nullptr)
    {
        // Limited to the smaller count, so neither block is overrun, and to channels in both
        // layouts. A channel whose format changed is converted on the way.
        CopyChannels(std::min(oldCount, vertexCount), oldMask & m_CurrentChannels, oldStreams, oldChannels, oldData,
                     m_Streams, m_Channels, m_Data);
        if (ownedOld)
            FreeVertexBlock(oldData);
    }
}

// Points at the caller's array instead of copying it, so the array must outlive this use and the
// caller still frees it. Three floats for 100 vertices give a stride of 12 and a size of 1200. A
// later Resize to a non-zero count moves the data into an owned block.
void VertexData::InitSingleChannel(void* data, uint32_t vertexCount, int channel, int format, int dimension)
{
    FreeBlock();
    for (ChannelInfo& info : m_Channels)
        info = ChannelInfo();
    for (StreamInfo& stream : m_Streams)
        stream = StreamInfo();
    uint32_t stride = GetVertexFormatSize(format) * uint32_t(dimension);
    m_Channels[channel] = {0, 0, uint8_t(format), uint8_t(dimension)};
    m_Streams[0].channelMask = 1u << channel;
    m_Streams[0].stride = uint8_t(stride);
    m_CurrentChannels = 1u << channel;
    m_VertexCount = vertexCount;
    m_VertexSize = stride;
    m_DataSize = vertexCount * stride;
    m_Data = static_cast<uint8_t*>(data);
    m_OwnsData = false;
}

void VertexData::GetChannelFormats(ChannelFormat formats[kShaderChannelCount]) const
{
    for (int c = 0; c < kShaderChannelCount; ++c)
        formats[c] = {m_Channels[c].format, m_Channels[c].dimension};
}

void VertexData::GetStreamChannelMasks(uint32_t masks[kMaxVertexStreams]) const
{
    for (int s = 0; s < kMaxVertexStreams; ++s)
        masks[s] = m_Streams[s].channelMask;
}

// Works in place and per component: floats reverse four bytes and half floats two, and other
// formats are left alone. It relies on the layout already being in native order, and a second call
// undoes the first.
void VertexData::SwapEndianness()
{
    if (m_Data == nullptr)
        return;
    for (const StreamInfo& stream : m_Streams)
    {
        if (stream.channelMask == 0)
            continue;
        uint8_t* vertex = m_Data + stream.offset;
        for (uint32_t v = 0; v < m_VertexCount; ++v, vertex += stream.stride)
        {
            for (int c = 0; c < kShaderChannelCount; ++c)
            {
                if ((stream.channelMask & (1u << c)) == 0)
                    continue;
                const ChannelInfo& channel = m_Channels[c];
                uint8_t* component = vertex + channel.offset;
                for (int i = 0; i < channel.dimension; ++i)
                {
                    if (channel.format == kChannelFormatFloat)
                    {
                        std::swap(component[0], component[3]);
                        std::swap(component[1], component[2]);
                    }
                    else if (channel.format == kChannelFormatFloat16)
                        std::swap(component[0], component[1]);
                    component += GetVertexFormatSize(channel.format);
                }
            }
        }
    }
}

// Turns channel records read from stored data into a layout. UpdateStreams runs last, after the
// checks, so a false return leaves this object unchanged. The vertex block is neither allocated
// nor freed here.
bool VertexData::AdoptStoredChannels(const ChannelInfo* stored, uint32_t storedCount, uint32_t currentChannels,
                                     uint32_t vertexCount)
{
    ChannelInfo records[kShaderChannelCount];
    if (storedCount == 0)
    {
        // Older data without records: bit 5 was the tangent.
        currentChannels = (currentChannels & 0x1F) | ((currentChannels & 0x20) << 2);
    }
    else if (storedCount == 6)
    {
        // The six-record form has its last record at index 5, which belongs in slot 7; slots 5 and
        // 6 stay empty.
        for (int c = 0; c < 5; ++c)
            records[c] = stored[c];
        records[7] = stored[5];
        if (records[2].format == kChannelFormatColor)
            records[2].dimension = 4;
    }
    else if (storedCount == kShaderChannelCount)
    {
        for (int c = 0; c < kShaderChannelCount; ++c)
            records[c] = stored[c];
    }
    else
    {
        // An unfamiliar count is reported but does not end the load. The records that fit are
        // used, and the cleared mask means that no default channels are added if none of them is
        // present.
        ErrorString("Unknown shader channel count");
        currentChannels = 0;
        for (uint32_t c = 0; c < storedCount && c < kShaderChannelCount; ++c)
            records[c] = stored[c];
    }

    uint32_t masks[kMaxVertexStreams] = {0, 0, 0, 0};
    uint32_t present = 0;
    ChannelFormat formats[kShaderChannelCount];
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        const ChannelInfo& record = records[c];
        formats[c] = {record.format, record.dimension};
        if (record.dimension == 0)
            continue;
        // Stored data is outside input: a record the data model cannot hold
        // is refused before it indexes anything.
        if (record.stream >= kMaxVertexStreams)
        {
            ErrorString("Vertex data names a stream above 3");
            return false;
        }
        if (record.format >= kVertexChannelFormatCount)
        {
            ErrorString("Vertex data names an unknown channel format");
            return false;
        }
        masks[record.stream] |= 1u << c;
        present |= 1u << c;
    }
    const uint32_t* useMasks = masks;
    const ChannelFormat* useFormats = formats;
    uint32_t add = present;
    // Without a usable record the channel mask alone decides. An old mask of 0x23 has become 0x83
    // above, so channels 0, 1 and 7 get the default formats in stream 0.
    if (present == 0)
    {
        useMasks = DefaultStreamMasks;
        useFormats = DefaultChannelFormats;
        add = currentChannels & kAllShaderChannelsMask;
    }
    // Strides are one byte and the block is addressed in 32 bits: check both
    // before the layout is stored.
    uint64_t running = 0;
    for (int s = 0; s < kMaxVertexStreams; ++s)
    {
        uint32_t stride = 0;
        for (int c = 0; c < kShaderChannelCount; ++c)
        {
            if ((useMasks[s] & add & (1u << c)) != 0)
                stride += GetVertexFormatSize(useFormats[c].format) * useFormats[c].dimension;
        }
        if (stride > 255)
        {
            ErrorString("Vertex data has a stream stride above 255 bytes");
            return false;
        }
        if (stride != 0)
            running = ((running + 15) & ~uint64_t(15)) + uint64_t(stride) * vertexCount;
    }
    // The total repeats the arithmetic of UpdateStreams in 64 bits, so a huge vertex count cannot
    // wrap to a small size. A stride of 24 with 100 million vertices gives 2.4 billion bytes and
    // is refused.
    if (running > 0x7FFFFFFFu)
    {
        ErrorString("Vertex data size does not match its channel layout and vertex count");
        return false;
    }
    UpdateStreams(vertexCount, add, kAllShaderChannelsMask, useMasks, useFormats);
    return true;
}

namespace
{
// Clamps to 0..1 and rounds to nearest: 0.5 gives 127.5 + 0.5, which is stored as 128.
uint8_t FloatToColorByte(float value)
{
    if (value < 0.0f)
        return 0;
    if (value > 1.0f)
        return 255;
    return uint8_t(value * 255.0f + 0.5f);
}

// Clamps to -1..1 and maps onto -127..127, so -128 is not produced. The floor makes rounding work
// below zero, where a plain cast would truncate towards zero: -1 gives floor(-126.5) = -127.
int8_t FloatToSignedByte(float value)
{
    if (value > 1.0f)
        return 127;
    if (value < -1.0f)
        value = -1.0f;
    return int8_t(std::floor(value * 127.0f + 0.5f));
}

// Converts one component, and returns false without writing if the pair is not handled. Values go
// through memcpy because packed vertices need not be aligned for their type. The factor for signed
// bytes is about 1/127, the inverse of FloatToSignedByte.
bool ConvertComponent(int sourceFormat, const uint8_t* source, int destFormat, uint8_t* dest)
{
    if (destFormat == kChannelFormatFloat)
    {
        float value;
        if (sourceFormat == kChannelFormatFloat16)
        {
            uint16_t half;
            std::memcpy(&half, source, 2);
            value = HalfBitsToFloat(half);
        }
        else if (sourceFormat == kChannelFormatColor)
            value = float(*source) / 255.0f;
        else if (sourceFormat == kChannelFormatByte)
            value = float(int8_t(*source)) * 0.007874016f;
        else
            return false;
        std::memcpy(dest, &value, 4);
        return true;
    }
    if (sourceFormat != kChannelFormatFloat)
        return false;
    float value;
    std::memcpy(&value, source, 4);
    if (destFormat == kChannelFormatColor)
        *dest = FloatToColorByte(value);
    else if (destFormat == kChannelFormatByte)
        *dest = uint8_t(FloatToSignedByte(value));
    else
        return false;
    return true;
}

// With the size known at compile time, the memcpy can become a few plain moves instead of a
// library call for every vertex.
template <size_t N>
void CopyStrided(uint32_t count, const uint8_t* src, size_t srcStride, uint8_t* dst, size_t dstStride)
{
    for (uint32_t v = 0; v < count; ++v, src += srcStride, dst += dstStride)
        std::memcpy(dst, src, N);
}

// False means that nothing was copied. The pointers are passed by value, so the caller can go on
// with its own loop from the first vertex.
bool CopyFixedSize(uint32_t bytes, uint32_t count, const uint8_t* src, size_t srcStride, uint8_t* dst, size_t dstStride)
{
    switch (bytes)
    {
        case 4:
            CopyStrided<4>(count, src, srcStride, dst, dstStride);
            return true;
        case 8:
            CopyStrided<8>(count, src, srcStride, dst, dstStride);
            return true;
        case 12:
            CopyStrided<12>(count, src, srcStride, dst, dstStride);
            return true;
        case 16:
            CopyStrided<16>(count, src, srcStride, dst, dstStride);
            return true;
        default:
            return false;
    }
}

// Must accept the same pairs as ConvertComponent, whose result CopyChannels ignores after asking
// here once per channel. One side has to be full float; half floats can be read but not written.
bool IsSupportedConversion(int sourceFormat, int destFormat)
{
    if (destFormat == kChannelFormatFloat)
        return sourceFormat == kChannelFormatFloat16 || sourceFormat == kChannelFormatColor ||
               sourceFormat == kChannelFormatByte;
    return sourceFormat == kChannelFormatFloat &&
           (destFormat == kChannelFormatColor || destFormat == kChannelFormatByte);
}
}  // namespace

// Copies channel by channel, so the two layouts may differ in streams, offsets, formats and
// dimensions. Both blocks must hold at least vertexCount vertices and must not overlap.
// Destination channels outside the mask are left untouched.
void CopyChannels(uint32_t vertexCount, uint32_t channelMask, const StreamInfo* sourceStreams,
                  const ChannelInfo* sourceChannels, const uint8_t* sourceData, const StreamInfo* destStreams,
                  const ChannelInfo* destChannels, uint8_t* destData)
{
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if ((channelMask & (1u << c)) == 0)
            continue;
        const ChannelInfo& from = sourceChannels[c];
        const ChannelInfo& to = destChannels[c];
        if (to.dimension == 0)
            continue;
        const uint8_t* src = sourceData + sourceStreams[from.stream].offset + from.offset;
        uint32_t srcStride = sourceStreams[from.stream].stride;
        uint8_t* dst = destData + destStreams[to.stream].offset + to.offset;
        uint32_t dstStride = destStreams[to.stream].stride;
        uint32_t dstBytes = GetVertexFormatSize(to.format) * to.dimension;
        // The destination has this channel but the source does not, so it is filled with zeros
        // rather than left with whatever the block held.
        if (from.dimension == 0)
        {
            for (uint32_t v = 0; v < vertexCount; ++v, dst += dstStride)
                std::memset(dst, 0, dstBytes);
            continue;
        }
        if (from.format == to.format)
        {
            uint32_t srcBytes = GetVertexFormatSize(from.format) * from.dimension;
            uint32_t bytes = std::min(srcBytes, dstBytes);
            // Whole positions, normals, texture coordinates and colours are
            // copied as fixed-size words.
            if (bytes == dstBytes && CopyFixedSize(bytes, vertexCount, src, srcStride, dst, dstStride))
                continue;
            // Handles the remaining sizes and destinations wider than the source. Three floats
            // into four copy 12 bytes and zero the last 4; four into two copy just the first 8
            // bytes, which the fixed-size path above already covers.
            for (uint32_t v = 0; v < vertexCount; ++v, src += srcStride, dst += dstStride)
            {
                std::memcpy(dst, src, bytes);
                if (bytes < dstBytes)
                    std::memset(dst + bytes, 0, dstBytes - bytes);
            }
            continue;
        }
        // Checked before the vertex loop, so the error appears once per channel and not once per
        // vertex. That channel's destination bytes stay unwritten and the other channels still go
        // through.
        if (!IsSupportedConversion(from.format, to.format))
        {
            ErrorString("Unsupported conversion of vertex formats");
            continue;
        }
        uint32_t srcSize = GetVertexFormatSize(from.format);
        uint32_t dstSize = GetVertexFormatSize(to.format);
        // Components missing in the source become zero. Three floats into a four-component colour
        // convert three values and leave the fourth byte 0.
        int converted = std::min(from.dimension, to.dimension);
        for (uint32_t v = 0; v < vertexCount; ++v, src += srcStride, dst += dstStride)
        {
            for (int i = 0; i < converted; ++i)
                ConvertComponent(from.format, src + i * srcSize, to.format, dst + i * dstSize);
            if (converted < to.dimension)
                std::memset(dst + converted * dstSize, 0, (to.dimension - converted) * dstSize);
        }
    }
}

// Neither side is allocated or resized here: both need their block and layout in place, with room
// for vertexCount vertices.
void CopyVertexDataChannels(uint32_t vertexCount, uint32_t channelMask, const VertexData& source,
                            VertexData& destination)
{
    CopyChannels(vertexCount, channelMask, source.GetStreams(), source.GetChannels(), source.GetDataPtr(),
                 destination.GetStreams(), destination.GetChannels(), destination.GetDataPtr());
}

// Packs the channels of the mask into one interleaved vertex, in channel order and without
// padding, and returns its stride. With the default formats, channels 0, 1 and 3 get offsets 0, 12
// and 24 and a stride of 32. Entries for absent channels are not written, and offsets may be null
// if just the stride is wanted.
uint32_t ComputeVertexLayoutOffsets(uint32_t channelMask, const ChannelFormat formats[kShaderChannelCount],
                                    uint8_t* offsets)
{
    uint32_t stride = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if ((channelMask & (1u << c)) == 0)
            continue;
        if (offsets != nullptr)
            offsets[c] = uint8_t(stride);
        stride += GetVertexFormatSize(formats[c].format) * formats[c].dimension;
    }
    return stride;
}

// An empty second mask reduces the merged form to a single set of channels, so both share one
// packing rule.
uint32_t BuildVertexChannelInfos(uint32_t channelMask, const ChannelFormat formats[kShaderChannelCount],
                                 ChannelInfo channels[kShaderChannelCount])
{
    return BuildVertexChannelInfosMerged(channelMask, formats, 0, formats, channels);
}

// Builds records for one interleaved vertex in stream 0 from two channel sets. Records of channels
// in neither mask are left as the caller passed them, so the array should be initialised
// beforehand.
uint32_t BuildVertexChannelInfosMerged(uint32_t firstMask, const ChannelFormat firstFormats[kShaderChannelCount],
                                       uint32_t secondMask, const ChannelFormat secondFormats[kShaderChannelCount],
                                       ChannelInfo channels[kShaderChannelCount])
{
    uint32_t stride = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        uint32_t bit = 1u << c;
        if (((firstMask | secondMask) & bit) == 0)
            continue;
        // A channel in both sets appears once, with the first set's format.
        const ChannelFormat& format = (firstMask & bit) ? firstFormats[c] : secondFormats[c];
        channels[c] = {0, uint8_t(stride), format.format, format.dimension};
        stride += GetVertexFormatSize(format.format) * format.dimension;
    }
    return stride;
}
