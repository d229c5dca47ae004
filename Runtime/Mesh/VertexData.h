#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryLabels.h"

class StreamWriteTransfer;
class TypeTreeTransfer;
class SafeReadTransfer;

// The vertices of a mesh: up to eight shader channels in up to four
// interleaved streams, all in one block of bytes. Channel records and
// component formats are the device's (ChannelInfo, VertexChannelFormat).

enum
{
    kMaxVertexStreams = 4,
    kChannelFormatWord32 = 4,
    kVertexChannelFormatCount = 5,
    // The texture-coordinate channels 3 to 6.
    kTexCoordChannelsMask = 0x78,
    kAllShaderChannelsMask = 0xFF,
};

struct ChannelFormat
{
    uint8_t format = 0;
    uint8_t dimension = 0;
};

// Format and dimension of each channel when nothing else is asked for.
extern const ChannelFormat DefaultChannelFormats[kShaderChannelCount];
// Every channel in stream 0.
extern const uint32_t DefaultStreamMasks[kMaxVertexStreams];

struct StreamInfo
{
    uint32_t channelMask = 0;
    uint32_t offset = 0;
    uint16_t frequency = 0;
    uint8_t stride = 0;
    uint8_t spare = 0;

    bool operator==(const StreamInfo& other) const
    {
        return channelMask == other.channelMask && offset == other.offset && stride == other.stride;
    }
    bool operator!=(const StreamInfo& other) const { return !(*this == other); }
};

// Bytes of one component of the format; 0 for an unknown format.
uint32_t GetVertexFormatSize(int format);

class VertexData
{
public:
    VertexData();
    // A copy holding only the given channels of the source, with its streams and formats.
    VertexData(const VertexData& source, uint32_t channels);
    ~VertexData();
    VertexData(const VertexData&) = delete;
    VertexData& operator=(const VertexData&) = delete;

    // New layout only; the data block is not touched.
    void UpdateStreams(uint32_t vertexCount, uint32_t channelsToAdd, uint32_t channelsToRemove,
                       const uint32_t streamMasks[kMaxVertexStreams], const ChannelFormat formats[kShaderChannelCount]);
    // New layout plus a data block that keeps the surviving channels.
    void Resize(uint32_t vertexCount, uint32_t channelsToAdd, uint32_t channelsToRemove,
                const uint32_t streamMasks[kMaxVertexStreams], const ChannelFormat formats[kShaderChannelCount]);
    void Deallocate();
    void Swap(VertexData& other);
    // A view over caller-owned memory holding one channel in stream 0.
    void InitSingleChannel(void* data, uint32_t vertexCount, int channel, int format, int dimension);
    void GetChannelFormats(ChannelFormat formats[kShaderChannelCount]) const;
    void GetStreamChannelMasks(uint32_t masks[kMaxVertexStreams]) const;
    // Byte order of every multi-byte component reversed.
    void SwapEndianness();

    const ChannelInfo& GetChannel(int channel) const { return m_Channels[channel]; }
    const ChannelInfo* GetChannels() const { return m_Channels; }
    const StreamInfo& GetStream(int stream) const { return m_Streams[stream]; }
    const StreamInfo* GetStreams() const { return m_Streams; }
    uint32_t GetChannelMask() const { return m_CurrentChannels; }
    bool HasChannel(int channel) const { return (m_CurrentChannels & (1u << channel)) != 0; }
    uint32_t GetVertexCount() const { return m_VertexCount; }
    uint32_t GetDataSize() const { return m_DataSize; }
    size_t GetVertexSize() const { return m_VertexSize; }
    uint8_t* GetDataPtr() { return m_Data; }
    const uint8_t* GetDataPtr() const { return m_Data; }
    // The channel's first byte, or null when it or the block is absent.
    uint8_t* GetChannelDataPtr(int channel)
    {
        if (m_Data == nullptr || !HasChannel(channel))
            return nullptr;
        return m_Data + m_Streams[m_Channels[channel].stream].offset + m_Channels[channel].offset;
    }
    uint32_t GetChannelStride(int channel) const { return m_Streams[m_Channels[channel].stream].stride; }

    // The stored form: byte kinds only (write, read, swapped read).
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    void FreeBlock();
    void AllocateBlock();
    // The stored channel records made into a layout; false (with the reason
    // logged) when they name what the data model cannot hold.
    bool AdoptStoredChannels(const ChannelInfo* stored, uint32_t storedCount, uint32_t currentChannels,
                             uint32_t vertexCount);

    ChannelInfo m_Channels[kShaderChannelCount];
    StreamInfo m_Streams[kMaxVertexStreams];
    size_t m_VertexSize;
    uint8_t* m_Data;
    uint32_t m_CurrentChannels;
    uint32_t m_VertexCount;
    uint32_t m_DataSize;
    // A view made by InitSingleChannel never frees the caller's memory.
    bool m_OwnsData;

public:
    // The stored form's type tree and its reader by field name
    // (VertexDataTransfer.cpp); the byte kinds go through Transfer.
    void TransferTypeTree(TypeTreeTransfer& transfer);
    void TransferSafeRead(SafeReadTransfer& transfer);
};

// Copies or converts count vertices of the masked channels between two layouts.
void CopyChannels(uint32_t vertexCount, uint32_t channelMask, const StreamInfo* sourceStreams,
                  const ChannelInfo* sourceChannels, const uint8_t* sourceData, const StreamInfo* destStreams,
                  const ChannelInfo* destChannels, uint8_t* destData);
void CopyVertexDataChannels(uint32_t vertexCount, uint32_t channelMask, const VertexData& source,
                            VertexData& destination);

// Packed single-stream layouts for callers that build vertices themselves.
uint32_t ComputeVertexLayoutOffsets(uint32_t channelMask, const ChannelFormat formats[kShaderChannelCount],
                                    uint8_t* offsets = nullptr);
uint32_t BuildVertexChannelInfos(uint32_t channelMask, const ChannelFormat formats[kShaderChannelCount],
                                 ChannelInfo channels[kShaderChannelCount]);
uint32_t BuildVertexChannelInfosMerged(uint32_t firstMask, const ChannelFormat firstFormats[kShaderChannelCount],
                                       uint32_t secondMask, const ChannelFormat secondFormats[kShaderChannelCount],
                                       ChannelInfo channels[kShaderChannelCount]);

// Exact IEEE half to single conversion.
float HalfBitsToFloat(uint16_t half);

template <class TransferFunction>
void VertexData::Transfer(TransferFunction& transfer)
{
    constexpr bool kReading = !std::is_same_v<TransferFunction, StreamWriteTransfer>;
    if constexpr (!kReading)
    {
        transfer.Transfer(m_CurrentChannels, "m_CurrentChannels", 1);
        transfer.Transfer(m_VertexCount, "m_VertexCount", 1);
        uint32_t count = kShaderChannelCount;
        transfer.Transfer(count, "m_Channels", 1);
        for (ChannelInfo& channel : m_Channels)
        {
            transfer.Transfer(channel.stream, "stream");
            transfer.Transfer(channel.offset, "offset");
            transfer.Transfer(channel.format, "format");
            transfer.Transfer(channel.dimension, "dimension");
        }
        uint32_t size = m_Data != nullptr ? m_DataSize : 0;
        transfer.TransferTypelessDataHeader(size, "m_DataSize");
        transfer.TransferTypelessData(size, m_Data);
    }
    else
    {
        auto& reader = transfer.GetCachedReader();
        uint32_t currentChannels = 0, vertexCount = 0, count = 0;
        transfer.Transfer(currentChannels, "m_CurrentChannels", 1);
        transfer.Transfer(vertexCount, "m_VertexCount", 1);
        transfer.Transfer(count, "m_Channels", 1);
        if (reader.HasError() || !reader.CheckBounds(reader.GetPosition(), uint64_t(count) * 4))
            return;
        // Only the first eight records can mean anything; the rest of an
        // odd-sized array is read past, never kept.
        ChannelInfo stored[kShaderChannelCount];
        for (uint32_t i = 0; i < count; ++i)
        {
            ChannelInfo record;
            transfer.Transfer(record.stream, "stream");
            transfer.Transfer(record.offset, "offset");
            transfer.Transfer(record.format, "format");
            transfer.Transfer(record.dimension, "dimension");
            if (i < kShaderChannelCount)
                stored[i] = record;
        }
        if (reader.HasError())
            return;
        // Built aside and swapped in only when all of it is sound, so bad
        // data leaves this vertex data as it was.
        VertexData incoming;
        if (!incoming.AdoptStoredChannels(stored, count, currentChannels, vertexCount))
        {
            reader.MarkError();
            return;
        }
        uint32_t size = 0;
        transfer.TransferTypelessDataHeader(size, "m_DataSize");
        if (reader.HasError())
            return;
        if (size != incoming.m_DataSize)
        {
            ErrorString("Vertex data size does not match its channel layout and vertex count");
            reader.MarkError();
            return;
        }
        if (size > 0)
        {
            incoming.AllocateBlock();
            transfer.TransferTypelessData(size, incoming.m_Data);
            if (reader.HasError())
                return;
        }
        Swap(incoming);
    }
}
