#pragma once

// Vertex layouts as the OpenGL ES device sees them, and the attribute set-up
// each draw makes from a layout, the program's inputs and the vertex streams.

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"

class GfxDevice;

class VertexDeclarationGLES : public VertexDeclaration
{
public:
    VertexDeclarationGLES();
    explicit VertexDeclarationGLES(const VertexChannelLayout& layout) : m_Layout(layout) {}

    VertexChannelLayout m_Layout;
};

class VertexDeclarationCacheGLES : public VertexDeclarationCache
{
protected:
    VertexDeclaration* CreateVertexDeclaration(const void* layout) override;
    void DestroyVertexDeclaration(VertexDeclaration* declaration) override;
};

enum
{
    // The 32-bit unsigned integer channel format, read with integer attributes.
    kChannelFormatUInt32 = 4,
};

// Points every attribute the program reads at its channel's stream. A
// channel in the stream one past the last reads the device's default values
// (for vertexCount vertices). Attributes are enabled and set through the
// call filter, so an unchanged set-up costs no GL call.
// baseVertex: the vertex an index of 0 names (the attributes start that many
// strides into their buffers), for indexed draws of a range further in.
void SetupVertexAttributesGLES(GfxDevice& device, const ChannelAssigns& assigns, const VertexDeclaration* declaration,
                               const VertexStreamSource* streams, int streamCount, uint32_t vertexCount,
                               uint32_t baseVertex = 0);
