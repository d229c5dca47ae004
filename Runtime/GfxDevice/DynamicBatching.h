#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

// Small meshes are merged into one dynamic batch only while the CPU
// transform stays cheap: at most 300 vertices and 900 vertex attributes.
bool CanDynamicBatchMesh(const VertexDataSource* vertexData, uint32_t channelMask, uint32_t vertexCount);

enum
{
    kDynamicBatchingMaxVertices = 300,
    kDynamicBatchingMaxAttributes = 900,
};
