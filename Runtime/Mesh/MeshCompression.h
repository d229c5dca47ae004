#pragma once

#include <cstdint>

#include "Runtime/Math/PackedBitVector.h"

class Mesh;

// A mesh's index bytes, vertex channels and skin quantised into packed bit
// arrays: what a mesh stored with compression carries instead of its plain data.
struct CompressedMesh
{
    PackedBitVectorFloat m_Vertices;
    PackedBitVectorFloat m_UV;
    PackedBitVectorFloat m_Normals;
    PackedBitVectorInt m_NormalSigns;
    PackedBitVectorFloat m_Tangents;
    PackedBitVectorInt m_TangentSigns;
    PackedBitVectorFloat m_FloatColors;
    PackedBitVectorInt m_Weights;
    PackedBitVectorInt m_BoneIndices;
    PackedBitVectorInt m_Triangles;
    // 4 bits per texture-coordinate set s at bits 4s: value 4 marks the set
    // present, the low two bits hold its dimension - 1. 0 for older data.
    uint32_t m_UVInfo = 0;

    // The arrays agree with each other and decode within the mesh they
    // describe: counts per vertex, bit sizes, data lengths, the texture sets,
    // triangle indices below the vertex count and a skin that decodes exactly.
    bool IsConsistent() const;

    static const char* GetTypeString() { return "CompressedMesh"; }
    static constexpr uint64_t kMinStoredBytes =
        5 * PackedBitVectorFloat::kMinStoredBytes + 5 * PackedBitVectorInt::kMinStoredBytes + 4;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Vertices, "m_Vertices");
        transfer.Transfer(m_UV, "m_UV");
        transfer.Transfer(m_Normals, "m_Normals");
        transfer.Transfer(m_Tangents, "m_Tangents");
        transfer.Transfer(m_Weights, "m_Weights");
        transfer.Transfer(m_NormalSigns, "m_NormalSigns");
        transfer.Transfer(m_TangentSigns, "m_TangentSigns");
        transfer.Transfer(m_FloatColors, "m_FloatColors");
        transfer.Transfer(m_BoneIndices, "m_BoneIndices");
        transfer.Transfer(m_Triangles, "m_Triangles");
        transfer.Transfer(m_UVInfo, "m_UVInfo");
    }
};

// Bits per item of one compression level; -1 everywhere for level 0, which
// stores the mesh plain.
struct MeshCompressionSettings
{
    int positionBits;
    int normalBits;
    int uvBits;
    int colorBits;
};

enum
{
    kMeshCompressionLevelCount = 4
};

// The row of the level table; levels outside 0..3 give level 0's row.
MeshCompressionSettings GetMeshCompressionSettings(int level);
void CompressMesh(CompressedMesh& compressed, const Mesh& mesh, const MeshCompressionSettings& settings);
// Rebuilds the mesh's index bytes, vertex channels and skin. Data that fail
// the consistency check, or bone indices beyond the mesh's bind poses, log
// "Corrupt compressed mesh" and leave the mesh as it was.
bool DecompressMesh(const CompressedMesh& compressed, Mesh& mesh);
