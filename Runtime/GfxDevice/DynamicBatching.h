#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

// Small meshes are merged into one dynamic batch only while the CPU
// transform stays cheap: at most 300 vertices and 900 vertex attributes.
enum
{
    kDynamicBatchingMaxVertices = 300,
    kDynamicBatchingMaxAttributes = 900,
};
