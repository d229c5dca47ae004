/*
 * Streams short-lived geometry through one vertex and one index buffer. A caller takes a chunk
 * with GetChunk, fills the returned pointers, reports the counts it really used to ReleaseChunk,
 * and can then draw it with DrawChunk. In mode 2 chunks are appended behind one another until a
 * buffer runs out; in the other modes each chunk starts at offset zero. Quads the device cannot
 * draw are rewritten as indexed triangles at release.
 */
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

namespace
{

// GetChunk and ReleaseChunk both ask this, and must get the same answer for one chunk: it decides
// whether an index write was opened or the scratch array used.
bool DeviceDrawsQuads()
{
    return GetGraphicsCaps().hasNativeQuads;
}
}  // namespace

GenericDynamicVBO::GenericDynamicVBO(GfxDevice& device, int mode, uint32_t vertexBytes, uint32_t indexBytes)
    : m_Device(device), m_Mode(mode), m_QuadScratch(kMemTempAlloc)
{
    m_IndexBuffer = m_Device.CreateIndexBuffer();
    EnsureCapacity(m_IndexBuffer, false, indexBytes);
    m_VertexBuffer = m_Device.CreateVertexBuffer();
    EnsureCapacity(m_VertexBuffer, true, vertexBytes);
}

GenericDynamicVBO::~GenericDynamicVBO()
{
    if (m_IndexBuffer != nullptr)
        m_Device.DeleteIndexBuffer(m_IndexBuffer);
    if (m_VertexBuffer != nullptr)
        m_Device.DeleteVertexBuffer(m_VertexBuffer);
}

// Modes 1 and 4 resize to the exact request, up or down; other modes only grow, to a power of two,
// so 600 bytes makes 1024. A request of zero leaves the size alone. Success is judged by the
// buffer's size afterwards, and a null buffer satisfies only a request for nothing.
bool GenericDynamicVBO::EnsureCapacity(GfxBuffer* buffer, bool isVertex, uint32_t bytes)
{
    if (buffer == nullptr)
        return bytes == 0;
    size_t newSize = buffer->m_Size;
    if (m_Mode == 1 || m_Mode == 4)
    {
        if (bytes != 0 && bytes != buffer->m_Size)
            newSize = bytes;
    }
    else if (buffer->m_Size < bytes)
        newSize = NextPowerOfTwo(bytes);
    if (newSize != buffer->m_Size)
    {
        if (isVertex)
            m_Device.UpdateVertexBuffer(static_cast<VertexBuffer*>(buffer), m_Mode, 1, newSize, nullptr, 0);
        else
            m_Device.UpdateIndexBuffer(static_cast<IndexBuffer*>(buffer), m_Mode, 1, newSize, nullptr, 0);
    }
    return buffer->m_Size >= bytes;
}

bool GenericDynamicVBO::Reserve(uint32_t vertexBytes, uint32_t indexBytes)
{
    if (!EnsureCapacity(m_VertexBuffer, true, vertexBytes) || !EnsureCapacity(m_IndexBuffer, false, indexBytes))
        return false;
    if (m_Mode == 2)
    {
        // Rounds up to a whole vertex, since DrawChunk passes the start as a vertex number: offset
        // 100 with stride 24 becomes 120, vertex 5.
        if (m_Stride != 0)
            m_VertexOffset = (m_VertexOffset + m_Stride - 1) / m_Stride * m_Stride;
        // A reservation of indices alone (quads converted at release) keeps
        // the vertices just written.
        if (vertexBytes != 0 && m_VertexOffset + vertexBytes >= m_VertexBuffer->m_Size)
        {
            m_VertexBuffer->DiscardContents();
            m_VertexOffset = 0;
        }
        if (!(m_IndexOffset + indexBytes < m_IndexBuffer->m_Size))
        {
            m_IndexBuffer->DiscardContents();
            m_IndexOffset = 0;
        }
    }
    else
    {
        m_VertexOffset = 0;
        m_IndexOffset = 0;
    }
    return true;
}

bool GenericDynamicVBO::GetChunk(uint32_t stride, uint32_t vertexCount, uint32_t indexCount, int topology,
                                 void** outVertices, uint16_t** outIndices)
{
    if (vertexCount == 0)
        return false;
    m_Stride = stride;
    m_Topology = topology;
    m_HasIndices = indexCount != 0;
    uint32_t indexBytes = indexCount * 2;
    // Indices of quads that need converting go to CPU memory, because ConvertQuads has to read
    // them back; no index buffer space is reserved until then.
    bool quadScratch = indexCount != 0 && topology == kPrimitiveQuads && !DeviceDrawsQuads();
    if (quadScratch)
    {
        m_QuadScratch.resize_uninitialized(indexCount);
        if (outIndices != nullptr)
            *outIndices = m_QuadScratch.data();
        indexBytes = 0;
    }
    uint32_t vertexBytes = vertexCount * stride;
    if (!Reserve(vertexBytes, indexBytes))
        return false;
    void* vertices = m_Device.BeginVertexBufferWrite(m_VertexBuffer, m_VertexOffset, vertexBytes);
    if (vertices == nullptr)
        return false;
    if (indexBytes != 0)
    {
        void* indices = m_Device.BeginIndexBufferWrite(m_IndexBuffer, m_IndexOffset, indexBytes);
        if (indices == nullptr)
        {
            // The vertex write is already open here, so it is closed with zero bytes before
            // failing.
            m_Device.EndVertexBufferWrite(m_VertexBuffer, 0);
            return false;
        }
        if (outIndices != nullptr)
            *outIndices = static_cast<uint16_t*>(indices);
    }
    else if (!quadScratch && outIndices != nullptr)
        *outIndices = nullptr;
    if (outVertices != nullptr)
        *outVertices = vertices;
    m_Locked = true;
    return true;
}

void GenericDynamicVBO::ReleaseChunk(uint32_t vertexCount, uint32_t indexCount)
{
    m_Locked = false;
    m_ChunkVertexCount = vertexCount;
    m_ChunkIndexCount = indexCount;
    m_Device.EndVertexBufferWrite(m_VertexBuffer, size_t(vertexCount) * m_Stride);
    // The start is kept before the offset moves on, as ConvertQuads may reserve again and change
    // m_VertexOffset.
    m_ChunkVertexStart = m_VertexOffset;
    m_VertexOffset += vertexCount * m_Stride;
    if (m_Topology == kPrimitiveQuads && !DeviceDrawsQuads())
    {
        ConvertQuads();
        m_QuadScratch.ClearAndFree();
        return;
    }
    if (m_HasIndices)
    {
        m_Device.EndIndexBufferWrite(m_IndexBuffer, size_t(indexCount) * 2);
        m_ChunkIndexStart = m_IndexOffset;
        m_IndexOffset += indexCount * 2;
    }
}

// Turns each four indices, or four consecutive vertices if there are none, into two triangles:
// 0,1,2,3 gives 0,1,2 and 0,2,3. A remainder is dropped, so 10 vertices make 2 quads and 24 index
// bytes.
void GenericDynamicVBO::ConvertQuads()
{
    uint32_t k = m_HasIndices ? m_ChunkIndexCount : m_ChunkVertexCount;
    if (k == 0)
        return;
    uint32_t quads = k / 4;
    uint32_t bytes = quads * 12;
    uint16_t* out = nullptr;
    if (bytes != 0 && Reserve(0, bytes))
        out = static_cast<uint16_t*>(m_Device.BeginIndexBufferWrite(m_IndexBuffer, m_IndexOffset, bytes));
    if (out == nullptr)
    {
        // Nothing of a chunk that could not be converted is drawn.
        m_ChunkIndexCount = 0;
        m_ChunkVertexCount = 0;
        return;
    }
    for (uint32_t q = 0; q < quads; ++q)
    {
        uint16_t a, b, c, d;
        if (m_HasIndices)
        {
            a = m_QuadScratch[q * 4];
            b = m_QuadScratch[q * 4 + 1];
            c = m_QuadScratch[q * 4 + 2];
            d = m_QuadScratch[q * 4 + 3];
        }
        else
        {
            // Generated indices count from the chunk's first vertex; baseVertex in DrawChunk adds
            // where the chunk lies in the buffer.
            uint16_t v = uint16_t(q * 4);
            a = v;
            b = uint16_t(v + 1);
            c = uint16_t(v + 2);
            d = uint16_t(v + 3);
        }
        uint16_t* six = out + q * 6;
        six[0] = a;
        six[1] = b;
        six[2] = c;
        six[3] = a;
        six[4] = c;
        six[5] = d;
    }
    m_Topology = kPrimitiveTriangles;
    m_HasIndices = true;
    m_ChunkIndexCount = quads * 6;
    m_Device.EndIndexBufferWrite(m_IndexBuffer, bytes);
    m_ChunkIndexStart = m_IndexOffset;
    m_IndexOffset += bytes;
}

void GenericDynamicVBO::DrawChunk(const ChannelAssigns& channels, VertexDeclaration* vertexDecl)
{
    // A failed conversion leaves both counts at zero and ends here; the stride test also guards
    // the divisions below.
    if ((m_HasIndices && m_ChunkIndexCount == 0) || m_ChunkVertexCount == 0 || m_Stride == 0)
        return;
    VertexStreamSource stream;
    stream.buffer = m_VertexBuffer;
    stream.stride = m_Stride;
    DrawBuffersRange range;
    range.topology = uint32_t(m_Topology);
    if (m_HasIndices)
    {
        range.firstIndexByte = m_ChunkIndexStart;
        range.indexCount = m_ChunkIndexCount;
        range.baseVertex = m_ChunkVertexStart / m_Stride;
        range.firstVertex = 0;
    }
    else
        range.firstVertex = m_ChunkVertexStart / m_Stride;
    range.vertexCount = m_ChunkVertexCount;
    m_Device.DrawBuffers(m_HasIndices ? m_IndexBuffer : nullptr, &stream, 1, &range, 1, vertexDecl, channels);
}
