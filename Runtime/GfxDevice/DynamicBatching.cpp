#include "Runtime/GfxDevice/DynamicBatching.h"

#include <cstring>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/TransformVertices.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/System/TimeSinceStartup.h"

int GetApiKindSlot(int renderer)
{
    switch (renderer)
    {
        case kGfxRendererOpenGLES20:
            return 0;
        case kGfxRendererOpenGLES30:
            return 1;
        case kGfxRendererMetal:
            return 2;
        default:
            return -1;
    }
}

uint32_t NextPowerOfTwo(uint32_t value)
{
    uint32_t result = 1;
    while (result < value && result < 0x80000000u)
        result <<= 1;
    return result < value ? value : result;
}

uint32_t GetPrimitiveCount(uint32_t count, int topology)
{
    switch (topology)
    {
        case kPrimitiveTriangles:
            return count / 3;
        case kPrimitiveTriangleStrip:
            return count > 2 ? count - 2 : 0;
        case kPrimitiveQuads:
            return (count / 4) * 2;
        case kPrimitiveLines:
            return count / 2;
        case kPrimitiveLineStrip:
            return count > 1 ? count - 1 : 0;
        case kPrimitivePoints:
            return count;
        default:
            return 0;
    }
}

void VertexChannelBindings::Reset()
{
    inputMask = 0;
    channelMask = 0;
    std::memset(channelForInput, kUnbound, sizeof(channelForInput));
}

void VertexChannelBindings::Bind(uint32_t channel, int input)
{
    if (input >= 0 && input < kMaxInputs)
    {
        channelForInput[input] = uint8_t(channel);
        inputMask |= 1u << input;
    }
    if (channel < 32)
        channelMask |= 1u << channel;
}

void VertexChannelBindings::Unbind(int input)
{
    if (input < 0 || input >= kMaxInputs)
        return;
    inputMask &= ~(1u << input);
    channelForInput[input] = kUnbound;
}

bool VertexChannelBindings::operator==(const VertexChannelBindings& other) const
{
    return inputMask == other.inputMask && channelMask == other.channelMask &&
           std::memcmp(channelForInput, other.channelForInput, sizeof(channelForInput)) == 0;
}

int GetShaderChannelFromName(const char* name)
{
    static const char* const kNames[kShaderChannelCount] = {"VERTEX",    "NORMAL",    "COLOR",     "TEXCOORD",
                                                            "TEXCOORD1", "TEXCOORD2", "TEXCOORD3", "TANGENT"};
    if (name == nullptr)
        return -1;
    char upper[16];
    size_t length = std::strlen(name);
    if (length >= sizeof(upper))
        return -1;
    for (size_t i = 0; i <= length; ++i)
        upper[i] = (name[i] >= 'a' && name[i] <= 'z') ? char(name[i] - 'a' + 'A') : name[i];
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        if (std::strcmp(upper, kNames[channel]) == 0)
            return channel;
    }
    return -1;
}

uint32_t GetChannelFormatSize(int format)
{
    switch (format)
    {
        case kChannelFormatFloat:
            return 4;
        case kChannelFormatFloat16:
            return 2;
        default:
            return 1;
    }
}

namespace
{
uint32_t ChannelBytes(const ChannelInfo& info)
{
    // A colour of format Color is one 32-bit word whatever its dimension.
    if (info.format == kChannelFormatColor)
        return info.dimension != 0 ? 4 : 0;
    return GetChannelFormatSize(info.format) * info.dimension;
}
}  // namespace

uint32_t GetBatchVertexStride(const VertexChannelLayout& layout, uint32_t channelMask)
{
    uint32_t stride = 0;
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        if (channelMask & (1u << channel))
            stride += ChannelBytes(layout.channels[channel]);
    }
    return stride;
}

namespace
{
// The one dynamic batch of a thread: the threaded client collects batches on
// the main thread while the render thread writes the billboard batches it
// forwards.
struct DynamicBatchState
{
    ChannelAssigns channels;
    uint32_t channelMask = 0;
    uint32_t plannedVertices = 0;
    uint32_t plannedIndices = 0;
    uint32_t writtenVertices = 0;
    uint32_t writtenIndices = 0;
    uint32_t meshCount = 0;
    int topology = kPrimitiveTriangles;
    uint32_t stride = 0;
    VertexDeclaration* vertexDecl = nullptr;
    uint8_t* vertexWrite = nullptr;
    uint16_t* indexWrite = nullptr;
    double startTime = 0.0;
    bool open = false;
};
thread_local DynamicBatchState s_Batch;

// Indices of one mesh, rebased to the vertices already written; strips join
// the previous one with two repeated indices.
void AppendIndices(const uint16_t* indices, uint32_t count, uint32_t firstVertex)
{
    DynamicBatchState& b = s_Batch;
    uint16_t* out = b.indexWrite;
    const int base = int(b.writtenVertices) - int(firstVertex);
    if (b.topology == kPrimitiveTriangleStrip && b.meshCount > 0 && count > 0)
    {
        out[0] = out[-1];
        out[1] = uint16_t(indices[0] + base);
        out += 2;
    }
    for (uint32_t i = 0; i < count; ++i)
        out[i] = uint16_t(indices[i] + base);
    out += count;
    if (b.topology == kPrimitiveTriangleStrip && (count & 1) != 0)
    {
        out[0] = out[-1];
        ++out;
    }
    b.writtenIndices += uint32_t(out - b.indexWrite);
    b.indexWrite = out;
}
}  // namespace

void GfxDevice::BeginDynamicBatching(const ChannelAssigns& channels, uint32_t channelMask, uint32_t stride,
                                     VertexDeclaration* vertexDecl, uint32_t vertexCount, uint32_t indexCount,
                                     int topology)
{
    DynamicBatchState& b = s_Batch;
    b.startTime = GetTimeSinceStartup();
    b.channels = channels;
    b.channelMask = channelMask;
    b.stride = stride;
    b.vertexDecl = vertexDecl;
    b.topology = topology;
    b.plannedVertices = vertexCount;
    b.plannedIndices = topology == kPrimitiveQuads ? (indexCount / 4) * 6 : indexCount;
    b.writtenVertices = b.writtenIndices = b.meshCount = 0;
    void* vertices = nullptr;
    uint16_t* indices = nullptr;
    int chunkTopology = topology == kPrimitiveQuads ? int(kPrimitiveTriangles) : topology;
    b.open = GetDynamicVBO().GetChunk(stride, vertexCount, b.plannedIndices, chunkTopology, &vertices, &indices);
    b.vertexWrite = b.open ? static_cast<uint8_t*>(vertices) : nullptr;
    b.indexWrite = b.open ? indices : nullptr;
}

void GfxDevice::DynamicBatchMesh(const float matrix[16], const void* vertexData, uint32_t firstVertex,
                                 uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount, uint32_t flags)
{
    DynamicBatchState& b = s_Batch;
    const VertexDataSource* source = static_cast<const VertexDataSource*>(vertexData);
    if (!b.open || source == nullptr || source->data == nullptr)
        return;
    // Nothing is written past the chunk the batch planned.
    if (b.writtenVertices + vertexCount > b.plannedVertices)
        return;
    if (b.topology == kPrimitiveQuads)
    {
        uint32_t quads = indexCount / 4;
        if (b.writtenIndices + quads * 6 > b.plannedIndices)
            return;
        uint16_t triangles[6];
        const int base = int(b.writtenVertices) - int(firstVertex);
        for (uint32_t q = 0; q < quads; ++q)
        {
            const uint16_t* quad = indices + q * 4;
            const uint16_t order[6] = {quad[0], quad[1], quad[2], quad[0], quad[2], quad[3]};
            for (int i = 0; i < 6; ++i)
                triangles[i] = uint16_t(order[i] + base);
            std::memcpy(b.indexWrite, triangles, sizeof(triangles));
            b.indexWrite += 6;
        }
        b.writtenIndices += quads * 6;
    }
    else
    {
        uint32_t needed = indexCount;
        if (b.topology == kPrimitiveTriangleStrip)
            needed += (b.meshCount > 0 ? 2 : 0) + (indexCount & 1);
        if (b.writtenIndices + needed > b.plannedIndices)
            return;
        AppendIndices(indices, indexCount, firstVertex);
    }

    const VertexChannelLayout& layout = source->layout;
    const uint8_t* first = source->data + size_t(firstVertex) * source->stride;
    int normalOffset = (b.channelMask & (1u << kShaderChannelNormal)) && layout.channels[kShaderChannelNormal].dimension
                           ? layout.channels[kShaderChannelNormal].offset
                           : -1;
    int tangentOffset =
        (b.channelMask & (1u << kShaderChannelTangent)) && layout.channels[kShaderChannelTangent].dimension
            ? layout.channels[kShaderChannelTangent].offset
            : -1;
    // The colour and texture coordinates go through as bytes; when they lie
    // one after another in the source they are copied as one run.
    uint32_t otherBytes = 0;
    int otherStart = -1;
    bool contiguous = true;
    for (int channel = kShaderChannelColor; channel <= kShaderChannelTexCoord3; ++channel)
    {
        const ChannelInfo& info = layout.channels[channel];
        if (!(b.channelMask & (1u << channel)) || info.dimension == 0)
            continue;
        uint32_t bytes = ChannelBytes(info);
        if (otherStart < 0)
            otherStart = info.offset;
        else if (uint32_t(otherStart) + otherBytes != info.offset)
            contiguous = false;
        otherBytes += bytes;
    }
    uint32_t transformFlags = flags & kTransformNormalsInverseTranspose;
    if (contiguous)
    {
        b.vertexWrite = TransformVerticesStrided(b.vertexWrite, matrix, vertexCount, first, normalOffset, tangentOffset,
                                                 source->stride, otherStart >= 0 ? first + otherStart : nullptr,
                                                 otherBytes, source->stride, transformFlags);
    }
    else
    {
        for (uint32_t v = 0; v < vertexCount; ++v)
        {
            const uint8_t* vertex = first + size_t(v) * source->stride;
            uint8_t* out = TransformVerticesStrided(b.vertexWrite, matrix, 1, vertex, normalOffset, -1, source->stride,
                                                    nullptr, 0, 0, transformFlags);
            for (int channel = kShaderChannelColor; channel <= kShaderChannelTexCoord3; ++channel)
            {
                const ChannelInfo& info = layout.channels[channel];
                if (!(b.channelMask & (1u << channel)) || info.dimension == 0)
                    continue;
                uint32_t bytes = ChannelBytes(info);
                std::memcpy(out, vertex + info.offset, bytes);
                out += bytes;
            }
            if (tangentOffset >= 0)
            {
                // Tangents turn with the rotation part only.
                float t[4];
                std::memcpy(t, vertex + tangentOffset, 16);
                float r[3] = {matrix[0] * t[0] + matrix[4] * t[1] + matrix[8] * t[2],
                              matrix[1] * t[0] + matrix[5] * t[1] + matrix[9] * t[2],
                              matrix[2] * t[0] + matrix[6] * t[1] + matrix[10] * t[2]};
                std::memcpy(out, r, 12);
                std::memcpy(out + 12, &t[3], 4);
                out += 16;
            }
            b.vertexWrite = out;
        }
    }
    b.writtenVertices += vertexCount;
    b.meshCount += 1;
}

void GfxDevice::EndDynamicBatching(uint32_t transformType)
{
    DynamicBatchState& b = s_Batch;
    if (!b.open)
        return;
    DynamicVBO& vbo = GetDynamicVBO();
    vbo.ReleaseChunk(b.writtenVertices, b.writtenIndices);
    float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    SetWorldMatrixAndType(identity, transformType);
    vbo.DrawChunk(b.channels, b.vertexDecl);
    int countTopology = b.topology == kPrimitiveQuads ? int(kPrimitiveTriangles) : b.topology;
    uint32_t primitives = GetPrimitiveCount(b.writtenIndices, countTopology);
    m_Stats.dynamicBatchingTime += int64_t((GetTimeSinceStartup() - b.startTime) * 1e9);
    m_Stats.dynamicBatches += 1;
    m_Stats.dynamicBatchedDrawCalls += int32_t(b.meshCount);
    m_Stats.dynamicBatchedTriangles += int32_t(primitives);
    m_Stats.dynamicBatchedVertices += int32_t(b.writtenVertices);
    b.open = false;
}

void GfxDevice::DynamicBatchSprite(const float matrix[16], const void* spriteData, uint32_t color, int count)
{
    DynamicBatchState& b = s_Batch;
    const SpriteBatchData* sprites = static_cast<const SpriteBatchData*>(spriteData);
    if (!b.open || sprites == nullptr)
        return;
    const bool normals = (b.channelMask & (1u << kShaderChannelNormal)) != 0;
    const bool tangents = (b.channelMask & (1u << kShaderChannelTangent)) != 0;
    for (int s = 0; s < count; ++s)
    {
        const SpriteBatchData& sprite = sprites[s];
        if (b.writtenVertices + sprite.vertexCount > b.plannedVertices ||
            b.writtenIndices + sprite.indexCount > b.plannedIndices)
            return;
        if (b.topology == kPrimitiveTriangleStrip)
            AppendIndices(sprite.indices, sprite.indexCount, 0);
        else
        {
            // Lists need no joins: every sprite pays this loop alone.
            uint16_t* out = b.indexWrite;
            const uint16_t* in = sprite.indices;
            const uint32_t indexCount = sprite.indexCount;
            const uint16_t base = uint16_t(b.writtenVertices);
            for (uint32_t i = 0; i < indexCount; ++i)
                out[i] = uint16_t(in[i] + base);
            b.indexWrite = out + indexCount;
            b.writtenIndices += indexCount;
        }
        b.vertexWrite = TransformSpriteVertices(b.vertexWrite, matrix, sprite.vertices, sprite.vertexCount * 20, color,
                                                normals, tangents);
        b.writtenVertices += sprite.vertexCount;
        b.meshCount += 1;
    }
}

void GfxDevice::DynamicBatchMeshIndexed(const float matrix[16], const void* vertexData, uint32_t vertexCount,
                                        const uint16_t* indices, uint32_t indexCount, uint32_t)
{
    DynamicBatchState& b = s_Batch;
    if (!b.open || vertexData == nullptr)
        return;
    if (b.writtenVertices + vertexCount > b.plannedVertices || b.writtenIndices + indexCount > b.plannedIndices)
        return;
    AppendIndices(indices, indexCount, 0);
    bool normals = (b.channelMask & (1u << kShaderChannelNormal)) != 0;
    bool tangents = (b.channelMask & (1u << kShaderChannelTangent)) != 0;
    b.vertexWrite = TransformSpriteVertices(b.vertexWrite, matrix, static_cast<const uint8_t*>(vertexData),
                                            vertexCount * 20, 0xFFFFFFFFu, normals, tangents);
    b.writtenVertices += vertexCount;
    b.meshCount += 1;
}

void GfxDevice::DynamicBatchBillboards(BillboardBatchWriter writer, const void* const* memberRecords, int recordCount,
                                       const float* instanceData, uint32_t floatCount)
{
    if (writer == nullptr || memberRecords == nullptr || recordCount < 4 ||
        (instanceData == nullptr && floatCount != 0))
        return;
    if (m_BillboardBatchForwarder != nullptr)
        m_BillboardBatchForwarder(*this, writer, memberRecords, instanceData, floatCount);
    else
        WriteBillboardBatch(writer, memberRecords, instanceData, floatCount);
}

void GfxDevice::WriteBillboardBatch(BillboardBatchWriter writer, const void* const* memberRecords,
                                    const float* instanceData, uint32_t floatCount)
{
    DynamicBatchState& b = s_Batch;
    if (!b.open)
        return;
    const BillboardBatchCounts counts =
        writer(b.vertexWrite, b.indexWrite, b.writtenVertices, memberRecords, instanceData, floatCount);
    // The chunk was sized from the same records, which the caller's fence
    // keeps unchanged until the batch is written.
    VANTU_ASSERT(b.writtenVertices + counts.vertices <= b.plannedVertices &&
                 b.writtenIndices + counts.indices <= b.plannedIndices);
    b.vertexWrite += size_t(counts.vertices) * b.stride;
    b.indexWrite += counts.indices;
    b.writtenVertices += counts.vertices;
    b.writtenIndices += counts.indices;
    b.meshCount += counts.instances;
}

void GfxDevice::AbandonDynamicBatching()
{
    DynamicBatchState& b = s_Batch;
    if (!b.open)
        return;
    GetDynamicVBO().ReleaseChunk(0, 0);
    b.open = false;
}
