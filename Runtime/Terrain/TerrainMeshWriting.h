#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Mesh/Mesh.h"

// Writes one mesh channel through its stride.
template <class T>
struct ChannelWriter
{
    uint8_t* at = nullptr;
    size_t stride = 0;
    void Put(const T& value)
    {
        *reinterpret_cast<T*>(at) = value;
        at += stride;
    }
};

// A writer for a float channel (bytes for the colour); empty when the mesh
// lacks it.
template <class T>
ChannelWriter<T> WriterFor(Mesh& mesh, int channel)
{
    StrideIterator<T> it =
        mesh.GetChannelIterator<T>(channel, channel == kShaderChannelColor ? kChannelFormatColor : kChannelFormatFloat,
                                   int(sizeof(T) / (channel == kShaderChannelColor ? 1 : 4)));
    ChannelWriter<T> writer;
    writer.at = static_cast<uint8_t*>(it.pointer);
    writer.stride = it.stride;
    return writer;
}
