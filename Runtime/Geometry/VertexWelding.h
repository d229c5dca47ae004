#pragma once

#include <cstdint>

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Math/Vector3.h"

// Merges vertices of equal position before a mesh is cooked into a collision
// shape, so that touching triangles share their corners. The vertices are
// compacted in place in the order of their first occurrence, the triangle
// indices are rewritten, and remap receives the new index of every input
// vertex. Returns true when anything merged; otherwise the vertices and
// indices are exactly as they were and remap is the identity.
//
// A weld that cannot be represented (an index not below the vertex count, or
// more vertices than a 16-bit remap addresses) is refused with an error and
// leaves all three arrays untouched.
bool WeldVertices(dynamic_array<Vector3f>& vertices, dynamic_array<uint16_t>& indices, dynamic_array<uint16_t>& remap);
