#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Containers/dynamic_array.h"

// Conversions between triangle strips and triangle lists of vertex indices.
// In a strip every three consecutive indices form a triangle whose winding
// flips on odd positions; a triangle with two equal indices joins strips and
// produces nothing.

// The number of triangles of the strip that are not degenerate.
size_t CountTrianglesInStrip(const uint16_t* strip, size_t count);
// Writes the strip's triangles as index triples; output holds
// 3 * CountTrianglesInStrip indices.
void StripToTriangles(const uint16_t* strip, size_t count, uint16_t* output);
void StripToTriangles32(const uint16_t* strip, size_t count, uint32_t* output);
// Grows the array once by the strip's triangles and writes them at its end.
void AppendStripAsTriangles(const uint16_t* strip, size_t count, dynamic_array<uint16_t>& output);
void AppendStripAsTriangles32(const uint16_t* strip, size_t count, dynamic_array<uint32_t>& output);

// Turns a triangle list (index count / 3 triangles) into one strip through
// TriangleStripper. False, with the output empty, for a list without a whole
// triangle, a failed build (an edge of three or more triangles) or a result of
// more than one strip; otherwise the output holds the strip with no spare
// capacity.
bool Stripify(const uint32_t* indices, size_t indexCount, dynamic_array<uint32_t>& output);
