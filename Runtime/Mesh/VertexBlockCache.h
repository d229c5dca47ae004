#pragma once

#include <cstddef>

// Vertex blocks keep the last large block given up for the next large
// request (VertexData.cpp); the mesh classes' clean-up hands it back.
void ReleaseSpareVertexBlock();
// Whether a block of this many bytes given up may be kept for the next
// request: at most 64 MB, and never in sanitizer and fuzz builds, which must
// see a use after free.
bool MayKeepSpareBlock(size_t bytes, size_t smallestKept = size_t(1) << 20);
