#pragma once

#include <cstdint>

// Deterministic values in [-1, 1) for the skinning tests' and benchmarks'
// meshes and poses.
struct SkinningTestRandom
{
    uint32_t state;
    float Next()
    {
        state = state * 1664525u + 1013904223u;
        return float(state >> 8) / float(1u << 23) - 1.0f;
    }
};
