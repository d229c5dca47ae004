#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Containers/dynamic_array.h"

// The index sequences of one 17 x 17 terrain patch (vertex (x, z) has index
// 17 * x + z), one per edge mask: a set bit draws that edge at full
// resolution, a clear bit stitches it to a coarser neighbour (1: x = 0,
// 2: x = 16, 4: z = 16, 8: z = 0). Each mask is built once, on first use,
// and shared by every terrain and camera for the whole run. Main thread only.
namespace TerrainIndexGenerator
{
enum
{
    kMaskCount = 16,
    kVerticesPerSide = 17,
    kMaxTriangleListIndices = 1734,
};

// The mask's indices, built on first use from its low four bits; `count`
// receives their number and `isStrip` whether they form one triangle strip
// (the usual case) or, when the strip builder could not make exactly one
// strip, the triangle list itself.
const uint16_t* GetPatchIndices(int mask, uint32_t& count, bool& isStrip);

// Writes the triangle list of a mask (1440 + 24 per full edge indices) and
// returns its index count; `out` holds kMaxTriangleListIndices.
size_t BuildPatchTriangles(int mask, uint32_t* out);

// What turns a triangle list into one strip (Stripify unless a test swaps it).
typedef bool (*StripBuilder)(const uint32_t* indices, size_t indexCount, dynamic_array<uint32_t>& strip);
StripBuilder SetStripBuilder(StripBuilder builder);

// The start-up and shut-down steps: an empty table, and every entry freed.
void Initialize();
void Cleanup();
}  // namespace TerrainIndexGenerator
