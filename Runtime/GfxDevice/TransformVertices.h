#pragma once

#include <cstdint>

// Pre-transformed vertices for dynamic batches.

enum
{
    // Normals by the inverse transpose of the matrix's 3x3 part.
    kTransformNormalsInverseTranspose = 16,
};

// Per vertex: position (M x (p, 1)); normal (when normalOffset >= 0); the
// other channels' bytes (byteCount / 4 words, from others with its own
// stride); tangent (when tangentOffset >= 0; xyz by M's 3x3 part, w copied).
// Writes packed output and returns the end of it.
uint8_t* TransformVerticesStrided(uint8_t* destination, const float matrix[16], uint32_t vertexCount,
                                  const uint8_t* source, int normalOffset, int tangentOffset, uint32_t sourceStride,
                                  const uint8_t* others, uint32_t otherBytes, uint32_t otherStride, uint32_t flags);

// Per 20-byte sprite vertex (position, uv): position, normal (-z axis of M)
// when wanted, the colour, the uv, tangent (x axis of M, w -1) when wanted
// together with normals.
uint8_t* TransformSpriteVertices(uint8_t* destination, const float matrix[16], const uint8_t* source,
                                 uint32_t sourceBytes, uint32_t color, bool normals, bool tangents);
