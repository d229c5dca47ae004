#pragma once

#include <cstdint>
#include <string>

struct BlendShapeData;

// Checks that the parts of blend-shape data agree with each other and with a
// mesh of vertexCount vertices: every vertex index below vertexCount, every
// shape's range inside the vertices, every channel's frames inside the
// shapes, one full weight per shape. On failure error names the first fault.
bool IsBlendShapeDataValid(const BlendShapeData& data, uint32_t vertexCount, std::string* error);

// Copies vertexCount vertices of stride bytes from source to output, then adds
// each channel's weighted frame offsets to the output's positions (offset
// positionOffset), normals and tangents. weights holds channelCount channel
// weights; channels past data's list are ignored.
void ApplyBlendShapes(const void* source, uint32_t vertexCount, uint32_t stride, uint32_t positionOffset,
                      uint32_t normalOffset, uint32_t tangentOffset, bool outputHasNormals, bool outputHasTangents,
                      const float* weights, int channelCount, const BlendShapeData& data, void* output);
