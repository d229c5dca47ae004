#pragma once

// The kit's precompute: world triangles with system-space lightmap
// coordinates become a system's data objects and files, probe positions a
// probe set's. Rays are traced through Embree in a fixed order with fixed
// directions, so the same scene gives the same bytes every time.

#include <array>
#include <cstdint>
#include <vector>

#include "Platform/GIKit/GIKit.h"

namespace GIKit
{
namespace Precompute
{
struct Triangle
{
    float position[3][3];
    // System-space lightmap coordinates in [0, 1]; v runs down the rows.
    float uv[3][2];
    int32_t chart = 0;
    // Index into SystemInput::instanceHashes, or -1.
    int32_t instance = -1;
};

struct SystemInput
{
    Guid guid;
    int32_t inputWidth = 16;
    int32_t inputHeight = 16;
    int32_t outputWidth = 8;
    int32_t outputHeight = 8;
    int32_t environmentResolution = 8;
    int32_t raysPerSample = 256;
    std::vector<Triangle> triangles;
    std::vector<std::array<uint8_t, 16>> instanceHashes;
};

// The data of one system; frees its objects when it goes.
struct SystemResult
{
    SystemResult() = default;
    SystemResult(const SystemResult&) = delete;
    SystemResult& operator=(const SystemResult&) = delete;
    ~SystemResult();

    SystemCore* core = nullptr;
    InputWorkspace* workspace = nullptr;
    VisibilityData* visibility = nullptr;
    AlbedoWorkspace* albedo = nullptr;
    // Per input texel: the packed normal (bytes x, y, z as n x 0.5 + 0.5,
    // alpha 255 where a sample is) and the chart id (-1 where none is).
    std::vector<uint32_t> normalTexels;
    std::vector<int32_t> chartIds;
    // The sample of every input texel, -1 where none is.
    std::vector<int32_t> sampleOfTexel;
};

// false when Embree cannot be started or the sizes are out of range.
bool PrecomputeSystem(const SystemInput& input, SystemResult& result);

// A probe set over the systems' geometry: probes gather the samples they
// see and the sky through the cube faces.
ProbeSetCore* PrecomputeProbeSet(const Guid& guid, const std::vector<std::array<float, 3>>& positions,
                                 const std::vector<const SystemInput*>& systems,
                                 const std::vector<const SystemResult*>& results, int32_t raysPerProbe = 512,
                                 int32_t environmentResolution = 8);

// A cube map at a position: each face texel sees the sky or the geometry.
CubeMapCore* PrecomputeCubeMap(const Guid& guid, const float position[3], int32_t faceResolution,
                               const std::vector<const SystemInput*>& systems, int32_t environmentResolution = 8);

// The data files' bytes.
void WriteInputWorkspace(const InputWorkspace& object, std::vector<uint8_t>& out);
void WriteSystemCore(const SystemCore& object, std::vector<uint8_t>& out);
void WriteAlbedoWorkspace(const AlbedoWorkspace& object, std::vector<uint8_t>& out);
void WriteProbeSetCore(const ProbeSetCore& object, std::vector<uint8_t>& out);
void WriteVisibilityData(const VisibilityData& object, std::vector<uint8_t>& out);
// int32 width, int32 height, then the texels or ids.
void WriteNormalTexture(int32_t width, int32_t height, const uint32_t* texels, std::vector<uint8_t>& out);
void WriteChartMap(int32_t width, int32_t height, const int32_t* ids, std::vector<uint8_t>& out);
// The container: magic, version, header, then per block its words, length and bytes.
void WriteContainer(const void* header, size_t headerBytes, const DataBlock* blocks, int blockCount,
                    std::vector<uint8_t>& out);
}  // namespace Precompute
}  // namespace GIKit
