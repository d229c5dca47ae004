#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Math/ColorRGBA.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

class ParticleArrays;

enum ParticleRenderMode
{
    kParticleRenderBillboard = 0,
    kParticleRenderStretched = 1,
    kParticleRenderHorizontal = 2,
    kParticleRenderVertical = 3,
    kParticleRenderMesh = 4,
};

// One corner of a particle quad: camera-space position, world-space normal,
// colour, the corner in the current sheet frame and, in the tangent channel,
// the corner in the next frame with the blend towards it.
struct ParticleBillboardVertex
{
    float position[3];
    float normal[3];
    ColorRGBA32 color;
    float uv[2];
    float tangent[4];
};
static_assert(sizeof(ParticleBillboardVertex) == 52, "billboard vertices are 52 bytes");

// Position, normal, colour, first texture coordinate and tangent.
constexpr uint32_t kParticleBillboardChannelMask = 143;
constexpr size_t kMaxBillboardsPerChunk = 5333;

// What every quad of one draw shares.
struct BillboardConstants
{
    // World to camera, and particle space to camera.
    Matrix4x4f view;
    Matrix4x4f modelView;
    bool orthographic = false;
    float nearPlane = 0.3f;
    // The world distance across the viewport on the near plane.
    float viewportWorldWidth = 1.0f;
    Vector3f cameraVelocity{0.0f, 0.0f, 0.0f};
    int tilesX = 1;
    int tilesY = 1;
    int renderMode = kParticleRenderBillboard;
    float maxParticleSize = 0.5f;
    float cameraVelocityScale = 0.0f;
    float velocityScale = 0.0f;
    float lengthScale = 2.0f;
    float normalDirection = 1.0f;
};

// Writes four vertices for each of count particles from first on, into out
// (count * 4 vertices). sheet may be null (no sheet animation). A render
// mode outside 0-3 writes nothing and returns false.
bool WriteBillboards(const BillboardConstants& constants, const ParticleArrays& particles, const ColorRGBA32* colors,
                     const float* sizes, const float* sheet, ParticleBillboardVertex* out, size_t first, size_t count);

// One cached mesh as mesh particles read it: each channel as its first byte
// and stride, null where the mesh lacks it.
struct ParticleMeshSource
{
    struct Channel
    {
        const uint8_t* data = nullptr;
        uint32_t stride = 0;
    };
    static constexpr int kMaxTexCoordSets = 4;

    Channel positions;
    Channel normals;
    Channel tangents;
    Channel colors;
    Channel texCoords[kMaxTexCoordSets];
    int texCoordDimensions[kMaxTexCoordSets] = {0, 0, 0, 0};
    uint32_t vertexCount = 0;
    const uint16_t* indices = nullptr;
    uint32_t indexCount = 0;
};

// What one mesh-particle draw writes per vertex: which of normal (2) and
// normal with tangent (0x82), how many texture sets and each set's
// dimension in the vertex format.
struct MeshParticleFormat
{
    uint32_t normalTangentMask = 0;
    int texCoordCount = 0;
    int texCoordDimensions[ParticleMeshSource::kMaxTexCoordSets] = {0, 0, 0, 0};
    uint32_t stride = 0;
};

// The normal-and-tangent part of a pass's channel mask: a requested tangent
// always brings the normal.
inline uint32_t MeshParticleNormalTangentMask(uint32_t passMask)
{
    return (passMask & 0x82u) | ((passMask >> 6) & 2u);
}
// Position and colour always, the normal-tangent part and texCount sets.
inline uint32_t MeshParticleVertexMask(uint32_t normalTangentMask, int texCount)
{
    return normalTangentMask | ((8u << texCount) - 8u) | 5u;
}

// Writes the mesh's vertices for one particle placed by placement (position
// and rotation) and scaled (the same with its axes times the size), tinted
// by color, in the format's layout. Returns the bytes written; 0 with an
// error for a normal-tangent mask other than 0, 2 and 0x82.
size_t WriteMeshVertices(const MeshParticleFormat& format, const ParticleMeshSource& mesh, const Matrix4x4f& placement,
                         const Matrix4x4f& scaled, ColorRGBA32 color, uint8_t* out);
