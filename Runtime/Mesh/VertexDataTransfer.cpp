/*
 * Describes and reads the stored form of a mesh's vertices by field name. Both functions go
 * through the same order: channel mask, vertex count, channel records, then the data block's size
 * and bytes. The type tree pass only declares that shape, while the safe read gathers loose
 * values, makes them into a layout in a separate VertexData and swaps it in as its last step. A
 * return before that swap leaves the object as it was.
 */
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mesh/VertexData.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"

namespace
{
// A channel record as stored: four bytes named after its fields.
struct StoredChannelInfo : ChannelInfo
{
    static const char* GetTypeString() { return "ChannelInfo"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(stream, "stream");
        transfer.Transfer(offset, "offset");
        transfer.Transfer(format, "format");
        transfer.Transfer(dimension, "dimension");
    }
};
}  // namespace

void VertexData::TransferTypeTree(TypeTreeTransfer& transfer)
{
    transfer.Transfer(m_CurrentChannels, "m_CurrentChannels", 1);
    transfer.Transfer(m_VertexCount, "m_VertexCount", 1);
    dynamic_array<StoredChannelInfo> channels(kMemTempAlloc);
    transfer.Transfer(channels, "m_Channels", 1);
    uint32_t size = 0;
    transfer.TransferTypelessDataHeader(size, "m_DataSize");
    // Size zero and a null pointer: the field is declared without handing over vertex bytes.
    transfer.TransferTypelessData(0, nullptr);
}

void VertexData::TransferSafeRead(SafeReadTransfer& transfer)
{
    CachedReader& reader = transfer.GetCachedReader();
    uint32_t currentChannels = m_CurrentChannels, vertexCount = m_VertexCount;
    transfer.Transfer(currentChannels, "m_CurrentChannels", 1);
    transfer.Transfer(vertexCount, "m_VertexCount", 1);
    dynamic_array<StoredChannelInfo> channels(kMemTempAlloc);
    transfer.Transfer(channels, "m_Channels", 1);
    if (reader.HasError())
        return;
    ChannelInfo stored[kShaderChannelCount];
    // With 10 stored records the last two are dropped here, yet AdoptStoredChannels is still told
    // 10.
    for (size_t c = 0; c < channels.size() && c < kShaderChannelCount; ++c)
        stored[c] = channels[c];
    // Built aside and swapped in only when sound, as the byte kinds do.
    VertexData incoming;
    if (!incoming.AdoptStoredChannels(stored, uint32_t(channels.size()), currentChannels, vertexCount))
    {
        reader.MarkError();
        return;
    }
    uint32_t size = 0;
    transfer.TransferTypelessDataHeader(size, "m_DataSize");
    if (reader.HasError())
        return;
    // Absent bytes leave the layout without a block, as a freed CPU copy would.
    if (transfer.DidReadLastProperty())
    {
        // AllocateBlock takes no size, so the stored size has to equal the layout's before that
        // many bytes are read into the block.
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
    }
    Swap(incoming);
}
