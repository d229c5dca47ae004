#pragma once

#include <cstdint>

class MeshVertexFormat;
class VertexDeclaration;

// The vertex formats of fixed channel masks, kept by the mesh side's format
// cache. The mesh side registers this in the module interface registry while
// its cache exists.
class IChannelVertexFormats
{
public:
    virtual ~IChannelVertexFormats() = default;
    virtual MeshVertexFormat* GetVertexFormat(uint32_t channelMask) = 0;
    // The declaration of the wanted channels in that format.
    virtual VertexDeclaration* GetVertexDeclaration(MeshVertexFormat* format, uint32_t wantedChannels) = 0;
};

// A fixed vertex layout by channel mask whose format is looked up on first
// use and kept.
struct ChannelVertexDeclaration
{
    uint32_t channelMask;
    MeshVertexFormat* format;

    explicit ChannelVertexDeclaration(uint32_t mask) : channelMask(mask), format(nullptr) {}
    // Null while nothing provides the formats.
    MeshVertexFormat* Get();
};
