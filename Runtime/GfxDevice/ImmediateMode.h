#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDevice;

// One vertex of the immediate mode: position, normal, colour and four
// three-component texture coordinates; 88 bytes.
struct ImmediateVertexData
{
    float position[3];
    float normal[3];
    float color[4];
    float texCoords[4][3];
};
static_assert(sizeof(ImmediateVertexData) == 88, "the immediate vertex layout is 88 bytes");

// Begin a primitive, send vertices one at a time with a current normal,
// colour and texture coordinates, end: drawn through the device's own
// vertex buffer or its dynamic VBO, 768 vertices per flush.
class ImmediateModeBuffer
{
public:
    enum
    {
        kMaxVertices = 768,
        kVertexBufferBytes = kMaxVertices * 88,
        kQuadIndexCount = 1152,
    };

    explicit ImmediateModeBuffer(GfxDevice& device);
    ~ImmediateModeBuffer();
    ImmediateModeBuffer(const ImmediateModeBuffer&) = delete;
    ImmediateModeBuffer& operator=(const ImmediateModeBuffer&) = delete;

    void Begin(int topology, const ChannelAssigns* channels);
    void End();
    void Vertex(float x, float y, float z);
    void Normal(float x, float y, float z);
    void Color(float r, float g, float b, float a);
    void TexCoordAll(float x, float y, float z);
    void TexCoord(int unit, float x, float y, float z);
    void Shape(int shape, float x, float y, float z, float size);
    void ResetCurrentVertex();
    // The device's buffer slots are gone: drop the objects without them.
    void ForgetDeviceObjects();

    bool IsOpen() const { return m_WritePointer != nullptr; }
    const ImmediateVertexData& GetCurrentVertex() const { return m_Current; }
    const ChannelAssigns& GetDefaultBindings() const { return m_DefaultBindings; }
    VertexBuffer* GetVertexBuffer() const { return m_VertexBuffer; }
    IndexBuffer* GetQuadIndexBuffer() const { return m_QuadIndexBuffer; }

private:
    bool OpenWriteArea();
    void Flush();
    VertexDeclaration* GetDeclaration(uint32_t channelMask);

    GfxDevice& m_Device;
    ChannelAssigns m_Bindings;
    ChannelAssigns m_DefaultBindings;
    VertexBuffer* m_VertexBuffer = nullptr;
    IndexBuffer* m_QuadIndexBuffer = nullptr;
    uint8_t* m_WritePointer = nullptr;
    ImmediateVertexData m_Current;
    ImmediateVertexData m_Spare;
    int32_t m_Topology = kPrimitiveTriangles;
    uint32_t m_VertexCount = 0;
    bool m_UseDynamicVBO = false;
};
