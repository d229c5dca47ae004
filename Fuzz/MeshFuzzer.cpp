// Stored meshes come in serialized files and bundles: every count, range,
// index, skin record, blend-shape record and packed array is outside input.
// Each input is read through the three reading kinds (stream, byte-swapped,
// safe against the Mesh's own tree, also in the other byte order). A mesh
// that accepted its data must agree with itself, and using it (triangles,
// compression, writing) must stay inside what it holds.
#include <string>
#include <vector>

#include "Fuzz/FuzzObjects.h"
#include "Fuzz/FuzzTarget.h"
#include "Runtime/Mesh/BlendShapes.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Mesh/MeshCompression.h"

namespace
{
void CheckMesh(Mesh& mesh)
{
    const uint32_t vertexCount = mesh.GetVertexCount();
    const dynamic_array<uint8_t>& indexBytes = mesh.GetIndexBytes();
    for (int s = 0; s < mesh.GetSubMeshCount(); ++s)
    {
        const SubMesh& subMesh = mesh.GetSubMesh(s);
        // Indices take 2 bytes each. The sum is done in 64 bits because in 32 bits a firstByte of
        // 0xFFFFFFFE with one index would wrap to 0 and pass. It must come before the loop, which
        // reads these indices.
        if (uint64_t(subMesh.firstByte) + uint64_t(subMesh.indexCount) * 2 > indexBytes.size())
            __builtin_trap();
        const uint16_t* indices = mesh.GetSubMeshIndexData(s);
        for (uint32_t i = 0; indices != nullptr && i < subMesh.indexCount; ++i)
        {
            // With 4 vertices, index 3 passes and index 4 traps.
            if (indices[i] >= vertexCount)
                __builtin_trap();
        }
    }
    // Skin is optional, but when present it needs one record per vertex.
    if (!mesh.GetSkin().empty() && mesh.GetSkin().size() != vertexCount)
        __builtin_trap();
    std::string reason;
    if (!IsBlendShapeDataValid(mesh.GetBlendShapeData(), vertexCount, &reason))
        __builtin_trap();
    // Larger meshes get only the checks above; the work below grows with the size of the mesh.
    if (vertexCount > 100000)
        return;
    std::vector<uint32_t> triangles;
    mesh.GetTriangles(triangles);
    CompressedMesh compressed;
    CompressMesh(compressed, mesh, GetMeshCompressionSettings(3));
    Mesh* copy = NewFuzzObject<Mesh>();
    // The bind poses are copied before decompressing, so DecompressMesh works on a mesh with as
    // many poses as the source.
    copy->GetWritableBindPoses().assign(mesh.GetBindPoses().begin(), mesh.GetBindPoses().end());
    DecompressMesh(compressed, *copy);
    DeleteFuzzObject(copy);
    // The bytes are dropped; the write only has to run through.
    WriteFuzzObject(mesh);
}

std::vector<uint8_t> SeedOf(void (*fill)(Mesh&))
{
    Mesh* mesh = NewFuzzObject<Mesh>();
    mesh->SetName("seed");
    fill(*mesh);
    std::vector<uint8_t> bytes = WriteFuzzObject(*mesh);
    DeleteFuzzObject(mesh);
    return bytes;
}

void FillSkinned(Mesh& mesh)
{
    const Vector3f positions[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 1}};
    mesh.SetVertices(positions, 4);
    const Vector3f normals[4] = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}};
    mesh.SetNormals(normals, 4);
    const uint16_t triangles[6] = {0, 1, 2, 2, 1, 3};
    mesh.SetTrianglesUInt16(triangles, 6, 0, kPrimitiveTriangles);
    // The resize leaves the two matrices unset, so each must be made identity before the mesh is
    // written.
    mesh.GetWritableBindPoses().resize_uninitialized(2);
    for (Matrix4x4f& pose : mesh.GetWritableBindPoses())
        pose.SetIdentity();
    dynamic_array<BoneInfluence>& skin = mesh.GetWritableSkin();
    // Even vertices get bones 0 and 1, odd ones 1 and 0, both within the two bind poses. The
    // weights add up to 1, and four records match the four vertices.
    for (int v = 0; v < 4; ++v)
        skin.push_back(BoneInfluence{{0.6f, 0.4f, 0, 0}, {v % 2, 1 - v % 2, 0, 0}});
    BlendShapeData& blend = mesh.GetWritableBlendShapeData();
    // The delta is for vertex 3, the last valid index of the four. The counts below agree with it:
    // one shape with one vertex, one full weight and one channel with one frame.
    blend.vertices.push_back(BlendShapeVertex{Vector3f(0, 0, 1), Vector3f(0, 0, 0), Vector3f(0, 0, 0), 3});
    MeshBlendShape shape;
    shape.vertexCount = 1;
    blend.shapes.push_back(shape);
    blend.fullWeights.push_back(100.0f);
    MeshBlendShapeChannel channel;
    channel.name.Assign("up", kMemVertexData);
    channel.frameCount = 1;
    blend.channels.push_back(channel);
}

// The geometry is the same as in the skinned seed, so the two differ only through the compression
// setting.
void FillCompressed(Mesh& mesh)
{
    FillSkinned(mesh);
    mesh.SetMeshCompression(2);
}
}  // namespace

void VantuFuzzWriteSeeds(const char* folder)
{
    // The order gives the names: mesh0 is empty, mesh1 skinned and mesh2 compressed.
    const std::vector<uint8_t> seeds[] = {SeedOf([](Mesh&) {}), SeedOf(FillSkinned), SeedOf(FillCompressed)};
    int index = 0;
    for (const std::vector<uint8_t>& bytes : seeds)
    {
        const std::string name = "mesh" + std::to_string(index++);
        VantuFuzzWriteSeed(folder, name.c_str(), bytes.data(), bytes.size());
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    ReadFuzzObjectEveryWay<Mesh>(bytes, CheckMesh);
    FuzzSafeReadObject<Mesh>(bytes, FuzzTreeOf<Mesh>(), TransferOption::SwapBytes, CheckMesh);
    return 0;
}
