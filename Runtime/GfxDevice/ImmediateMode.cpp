/*
 * Gathers vertices given one at a time and draws them in batches. Begin opens a write area, in the
 * device's dynamic VBO or in a vertex buffer owned here, Vertex copies the current attributes into
 * it, and Flush closes and draws it when it is full or at End. A non-null m_WritePointer marks an
 * open batch; while it is null, Vertex and End do nothing. Shape draws its solids through the same
 * calls.
 */
#include "Runtime/GfxDevice/ImmediateMode.h"

#include <cmath>
#include <cstring>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"

ImmediateModeBuffer::ImmediateModeBuffer(GfxDevice& device) : m_Device(device)
{
    m_DefaultBindings.Bind(kShaderChannelVertex, 0);
    m_DefaultBindings.Bind(kShaderChannelColor, 1);
    m_DefaultBindings.Bind(kShaderChannelNormal, 2);
    for (int unit = 0; unit < 4; ++unit)
        m_DefaultBindings.Bind(kShaderChannelTexCoord0 + unit, 4 + unit);
    m_Bindings = m_DefaultBindings;
    m_UseDynamicVBO = GetGraphicsCaps().useDynamicVBOForImmediateMode;
    ResetCurrentVertex();
    m_Spare = m_Current;
}

ImmediateModeBuffer::~ImmediateModeBuffer()
{
    if (m_VertexBuffer != nullptr)
        m_Device.DeleteVertexBuffer(m_VertexBuffer);
    if (m_QuadIndexBuffer != nullptr)
        m_Device.DeleteIndexBuffer(m_QuadIndexBuffer);
}

void ImmediateModeBuffer::ForgetDeviceObjects()
{
    // Nothing is deleted here, so the destructor will not hand these old pointers to the device.
    // An open batch is dropped undrawn.
    m_VertexBuffer = nullptr;
    m_QuadIndexBuffer = nullptr;
    m_WritePointer = nullptr;
}

void ImmediateModeBuffer::ResetCurrentVertex()
{
    std::memset(&m_Current, 0, sizeof(m_Current));
    for (float& c : m_Current.color)
        c = 1.0f;
}

VertexDeclaration* ImmediateModeBuffer::GetDeclaration(uint32_t channelMask)
{
    // Byte offsets and float counts by channel. They must match the layout of ImmediateVertexData,
    // which Vertex copies raw: the four floats at 24 put the next channel at 40. A count of 0
    // leaves the channel out of the declaration.
    static const uint8_t kOffsets[kShaderChannelCount] = {0, 12, 24, 40, 52, 64, 76, 0};
    static const uint8_t kDimensions[kShaderChannelCount] = {3, 3, 4, 3, 3, 3, 3, 0};
    VertexChannelLayout layout;
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        if ((channelMask & (1u << channel)) == 0 || kDimensions[channel] == 0)
            continue;
        layout.channels[channel].offset = kOffsets[channel];
        layout.channels[channel].format = kChannelFormatFloat;
        layout.channels[channel].dimension = kDimensions[channel];
    }
    return m_Device.GetVertexDeclaration(&layout);
}

bool ImmediateModeBuffer::OpenWriteArea()
{
    void* pointer = nullptr;
    if (m_UseDynamicVBO)
    {
        if (!m_Device.GetDynamicVBO().GetChunk(sizeof(ImmediateVertexData), kMaxVertices, 0, m_Topology, &pointer,
                                               nullptr))
            pointer = nullptr;
    }
    else
        pointer = m_Device.BeginVertexBufferWrite(m_VertexBuffer, 0, 0);
    m_WritePointer = static_cast<uint8_t*>(pointer);
    return m_WritePointer != nullptr;
}

void ImmediateModeBuffer::Begin(int topology, const ChannelAssigns* channels)
{
    // A Begin inside an open batch is ignored, so the first one's topology and channels stay in
    // force.
    if (m_WritePointer != nullptr)
        return;
    if (!m_UseDynamicVBO && m_VertexBuffer == nullptr)
    {
        m_VertexBuffer = m_Device.CreateVertexBuffer();
        if (m_VertexBuffer != nullptr)
            m_Device.UpdateVertexBuffer(m_VertexBuffer, 1, 1, kVertexBufferBytes, nullptr, 0);
    }
    m_Bindings = channels != nullptr ? *channels : m_DefaultBindings;
    m_Topology = topology;
    m_VertexCount = 0;
    OpenWriteArea();
    // Attributes set before Begin do not carry in: each batch starts with white and with zeros
    // elsewhere.
    ResetCurrentVertex();
}

void ImmediateModeBuffer::Normal(float x, float y, float z)
{
    // Like the colour and texture coordinates, the normal holds for the vertices that follow until
    // it is set again or reset.
    m_Current.normal[0] = x;
    m_Current.normal[1] = y;
    m_Current.normal[2] = z;
}

void ImmediateModeBuffer::Color(float r, float g, float b, float a)
{
    m_Current.color[0] = r;
    m_Current.color[1] = g;
    m_Current.color[2] = b;
    m_Current.color[3] = a;
}

void ImmediateModeBuffer::TexCoordAll(float x, float y, float z)
{
    for (float* coord : m_Current.texCoords)
    {
        coord[0] = x;
        coord[1] = y;
        coord[2] = z;
    }
}

void ImmediateModeBuffer::TexCoord(int unit, float x, float y, float z)
{
    if (unit < 0 || unit > 3)
        return;
    m_Current.texCoords[unit][0] = x;
    m_Current.texCoords[unit][1] = y;
    m_Current.texCoords[unit][2] = z;
}

void ImmediateModeBuffer::Vertex(float x, float y, float z)
{
    if (m_WritePointer == nullptr)
        return;
    m_Current.position[0] = x;
    m_Current.position[1] = y;
    m_Current.position[2] = z;
    std::memcpy(m_WritePointer, &m_Current, sizeof(m_Current));
    m_WritePointer += sizeof(m_Current);
    ++m_VertexCount;
    bool strip = m_Topology == kPrimitiveTriangleStrip || m_Topology == kPrimitiveLineStrip;
    // Keeps the last vertex but one, which a strip needs along with the last to go on in a fresh
    // area.
    if (strip && m_VertexCount == kMaxVertices - 1)
        m_Spare = m_Current;
    if (m_VertexCount < kMaxVertices)
        return;
    ImmediateVertexData last = m_Current;
    Flush();
    // Flush has cleared the write pointer, so a new area is needed; if none opens, the batch's
    // remaining vertices are dropped.
    if (!OpenWriteArea())
        return;
    // Other topologies restart empty, so a triangle or quad stays whole across the break only when
    // kMaxVertices is a multiple of its vertex count.
    if (strip)
    {
        // The strip goes on from its last two vertices.
        std::memcpy(m_WritePointer, &m_Spare, sizeof(m_Spare));
        std::memcpy(m_WritePointer + sizeof(m_Spare), &last, sizeof(last));
        m_WritePointer += 2 * sizeof(last);
        m_VertexCount = 2;
    }
}

void ImmediateModeBuffer::Flush()
{
    uint32_t n = m_VertexCount;
    uint32_t primitives = GetPrimitiveCount(n, m_Topology);
    VertexDeclaration* declaration = GetDeclaration(m_Bindings.channelMask);
    if (m_UseDynamicVBO)
    {
        DynamicVBO& vbo = m_Device.GetDynamicVBO();
        // The chunk is released even when the vertices make no whole primitive, since
        // OpenWriteArea has already taken it.
        vbo.ReleaseChunk(n, 0);
        if (primitives > 0)
            vbo.DrawChunk(m_Bindings, declaration);
    }
    else if (m_VertexBuffer != nullptr)
    {
        m_Device.EndVertexBufferWrite(m_VertexBuffer, size_t(n) * sizeof(ImmediateVertexData));
        if (primitives > 0)
        {
            VertexStreamSource stream;
            stream.buffer = m_VertexBuffer;
            stream.stride = sizeof(ImmediateVertexData);
            DrawBuffersRange range;
            IndexBuffer* indexBuffer = nullptr;
            if (m_Topology == kPrimitiveQuads && !GetGraphicsCaps().hasNativeQuads)
            {
                // Built once and reused, as the pattern does not depend on the vertices. Quad 1
                // has c = 4 and gives the triangles 5, 6, 4 and 6, 7, 4.
                if (m_QuadIndexBuffer == nullptr)
                {
                    m_QuadIndexBuffer = m_Device.CreateIndexBuffer();
                    if (m_QuadIndexBuffer != nullptr)
                    {
                        uint16_t indices[kQuadIndexCount];
                        for (int q = 0; q < kQuadIndexCount / 6; ++q)
                        {
                            uint16_t c = uint16_t(q * 4);
                            uint16_t* six = indices + q * 6;
                            six[0] = uint16_t(c + 1);
                            six[1] = uint16_t(c + 2);
                            six[2] = c;
                            six[3] = uint16_t(c + 2);
                            six[4] = uint16_t(c + 3);
                            six[5] = c;
                        }
                        m_Device.UpdateIndexBuffer(m_QuadIndexBuffer, 0, 1, sizeof(indices), indices, 0);
                    }
                }
                indexBuffer = m_QuadIndexBuffer;
                range.topology = kPrimitiveTriangles;
                // Counts whole quads: 10 vertices give 2 quads and 12 indices, and the last two
                // vertices go undrawn.
                range.indexCount = (n / 4) * 6;
                range.firstVertex = 0;
                range.vertexCount = n;
            }
            else
            {
                range.topology = uint32_t(m_Topology);
                range.vertexCount = n;
            }
            // False only for quads that need the index buffer when there is none; drawn as plain
            // triangles, their vertices would be grouped in threes instead of fours.
            if (indexBuffer != nullptr || range.topology != kPrimitiveTriangles || m_Topology != kPrimitiveQuads)
                m_Device.DrawBuffers(indexBuffer, &stream, 1, &range, 1, declaration, m_Bindings);
        }
    }
    // Null again, so that a new Begin is accepted. Topology and bindings are kept, because Vertex
    // may reopen an area in the middle of a batch.
    m_WritePointer = nullptr;
    m_VertexCount = 0;
}

void ImmediateModeBuffer::End()
{
    if (m_WritePointer == nullptr)
        return;
    Flush();
}

// Call this outside Begin and End: in an open batch its own Begin returns at once, and the
// vertices would join that batch under the wrong topology.
void ImmediateModeBuffer::Shape(int shape, float x, float y, float z, float size)
{
    if (shape == 0)
    {
        Begin(kPrimitiveQuads, nullptr);
        Normal(0, 0, 0);
        float lo[3] = {x - size, y - size, z - size};
        float hi[3] = {x + size, y + size, z + size};
        // Per face four corners, as (x, y, z) picks of lo (0) or hi (1).
        static const uint8_t kCorners[24][3] = {
            {1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1},
            {0, 1, 0}, {0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1},
            {0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}, {1, 1, 0}, {0, 1, 0}, {0, 1, 1}, {1, 1, 1},
        };
        // Here size is half the edge: around the origin with size 1, the corner {1, 0, 0} becomes
        // (1, -1, -1).
        for (const uint8_t* corner : kCorners)
            Vertex(corner[0] ? hi[0] : lo[0], corner[1] ? hi[1] : lo[1], corner[2] ? hi[2] : lo[2]);
        End();
        return;
    }
    if (shape == 1)
    {
        Begin(kPrimitiveTriangles, nullptr);
        Normal(0, 0, 0);
        // A dodecahedron with one face up: four rings of five directions.
        float directions[20][3];
        // Each row holds a ring's radius, an unused zero and its height, together about one unit
        // from the centre. A negative radius turns the ring by half a turn: the third ring starts
        // at 180 degrees, midway between the second ring's 144 and 216.
        static const float kRings[4][3] = {
            {0.607f, 0.0f, 0.795f}, {0.982f, 0.0f, 0.188f}, {-0.982f, 0.0f, -0.188f}, {-0.607f, 0.0f, -0.795f}};
        for (int ring = 0; ring < 4; ++ring)
        {
            for (int i = 0; i < 5; ++i)
            {
                float angle = float(i) * 72.0f * 3.14159265358979f / 180.0f;
                float c = std::cos(angle), s = std::sin(angle);
                directions[ring * 5 + i][0] = kRings[ring][0] * c;
                directions[ring * 5 + i][1] = kRings[ring][0] * s;
                directions[ring * 5 + i][2] = kRings[ring][2];
            }
        }
        // Faces: the top and bottom pentagons, and ten around the middle.
        static const uint8_t kFaces[12][5] = {
            {0, 1, 2, 3, 4},     {15, 19, 18, 17, 16}, {0, 5, 13, 6, 1},    {1, 6, 14, 7, 2},
            {2, 7, 10, 8, 3},    {3, 8, 11, 9, 4},     {4, 9, 12, 5, 0},    {5, 12, 17, 18, 13},
            {6, 13, 18, 19, 14}, {7, 14, 19, 15, 10},  {8, 10, 15, 16, 11}, {9, 11, 16, 17, 12},
        };
        // Scales the solid so that size is about the distance from the centre to the top face:
        // 0.795 * 1.258408 is roughly 1.0. The corners therefore lie further out than size.
        const float radius = size * 1.258408f;
        for (const uint8_t* face : kFaces)
        {
            // Splits the pentagon into a fan from its first corner, by position (0, 1, 2), (0, 2,
            // 3) and (0, 3, 4), so the twelve faces take 108 vertices.
            for (int t = 1; t < 4; ++t)
            {
                const uint8_t corners[3] = {face[0], face[t], face[t + 1]};
                for (uint8_t corner : corners)
                    Vertex(x + directions[corner][0] * radius, y + directions[corner][1] * radius,
                           z + directions[corner][2] * radius);
            }
        }
        End();
        return;
    }
    // Any other shape number draws nothing and leaves the batch state untouched.
    ErrorString("Unknown ImmediateShape");
}
