// A dynamic mesh of 10,000 vertices (position, normal, uv) whose positions
// change every frame: SetVertices and the draw's buffer update, against
// glBufferSubData of the same interleaved bytes into the buffer already
// there.
#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Benchmarks/GfxDevice/GlesBenchmarkContext.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlesEntryTable.h"
#include "Runtime/Mesh/Mesh.h"

namespace
{
// Measures the cost of changing a mesh's positions every frame, once through Mesh and once with
// hand-interleaved vertices sent by glBufferSubData. Both sides get their data from MeshData and
// move it with FramePositions inside the timed loop, so that cost is common to both. Buffers are
// created before timing starts, and glFinish ends each pass so that the device's work is counted.
const uint32_t kVertices = 10000;
const uint32_t kChannels =
    (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelTexCoord0);

// Creates the context and device on the first successful call and returns the same device
// afterwards. If no context can be made it returns null, which callers must check, and the next
// call tries again.
GfxDevice* Device()
{
    static GfxDevice* s_Device = nullptr;
    if (s_Device == nullptr && MakeGlesContext())
    {
        s_Device = CreateGfxDeviceGLES30();
        SetGfxDevice(s_Device);
    }
    return s_Device;
}

// The frame's positions: a wave moving along the grid.
void FramePositions(int frame, std::vector<Vector3f>& positions)
{
    // Vertices lie on a grid 100 wide, and only z depends on the frame. Vertex 250 in frame 3 gets
    // x 50, y 2 and, as 253 % 7 is 1, z 0.1.
    for (uint32_t i = 0; i < kVertices; ++i)
        positions[i] = Vector3f(float(i % 100), float(i / 100), float((i + (uint32_t)frame) % 7) * 0.1f);
}

struct MeshData
{
    std::vector<Vector3f> positions = std::vector<Vector3f>(kVertices);
    std::vector<Vector3f> normals = std::vector<Vector3f>(kVertices, Vector3f(0, 0, 1));
    std::vector<Vector2f> uvs = std::vector<Vector2f>(kVertices, Vector2f(0.5f, 0.5f));
    std::vector<uint32_t> indices;
    MeshData()
    {
        FramePositions(0, positions);
        // The bound keeps i + 2 inside the vertex array: the last triangle starts at 9996, giving
        // 9999 indices and leaving vertex 9999 unused.
        for (uint32_t i = 0; i + 2 < kVertices; i += 3)
            indices.insert(indices.end(), {i, i + 1, i + 2});
    }
};

void MeshUpdatedInPlace_Ours(benchmark::State& state)
{
    if (Device() == nullptr)
    {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    EnsureEngineClassesInitialized();
    MeshData data;
    Mesh* mesh = MakeLiveObject<Mesh>();
    mesh->MarkDynamic();
    mesh->SetVertices(data.positions.data(), kVertices);
    mesh->SetNormals(data.normals.data(), kVertices);
    mesh->SetUv(0, data.uvs.data(), kVertices);
    mesh->SetIndices(data.indices.data(), (uint32_t)data.indices.size(), 0, kPrimitiveTriangles, 0);
    MeshBuffers buffers;
    // This first request happens outside the loop, so the timed calls measure updates and not the
    // initial upload.
    mesh->GetMeshBuffers(buffers, kChannels);
    int frame = 0;
    for (auto _ : state)
    {
        // The constructor filled in frame 0, so counting from 1 gives the first timed pass
        // positions that differ from those already uploaded.
        FramePositions(++frame, data.positions);
        mesh->SetVertices(data.positions.data(), kVertices);
        mesh->GetMeshBuffers(buffers, kChannels);
        glFinish();
    }
    DestroySingleObject(mesh);
    state.SetItemsProcessed(state.iterations() * kVertices);
}

void MeshUpdatedInPlace_Peer(benchmark::State& state)
{
    if (Device() == nullptr)
    {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    MeshData data;
    std::vector<uint8_t> interleaved((size_t)kVertices * 32);
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    // Reserves 320,000 bytes without filling them; glBufferSubData can only write into storage
    // that already exists.
    glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)interleaved.size(), nullptr, GL_DYNAMIC_DRAW);
    int frame = 0;
    for (auto _ : state)
    {
        FramePositions(++frame, data.positions);
        // Normals and uvs do not change but are packed again with the positions, so whole 32-byte
        // vertices are rebuilt. Vertex 2 has its position at byte 64, its normal at 76 and its uv
        // at 88.
        for (uint32_t i = 0; i < kVertices; ++i)
        {
            std::memcpy(&interleaved[(size_t)i * 32], &data.positions[i], 12);
            std::memcpy(&interleaved[(size_t)i * 32 + 12], &data.normals[i], 12);
            std::memcpy(&interleaved[(size_t)i * 32 + 24], &data.uvs[i], 8);
        }
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glBufferSubData(GL_ARRAY_BUFFER, 0, (GLsizeiptr)interleaved.size(), interleaved.data());
        glFinish();
    }
    glDeleteBuffers(1, &buffer);
    // The device's call filter remembers bindings: tell it what changed here.
    ResetGlesCallFilter();
    state.SetItemsProcessed(state.iterations() * kVertices);
}
}  // namespace

BENCHMARK(MeshUpdatedInPlace_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(MeshUpdatedInPlace_Peer)->Unit(benchmark::kMicrosecond);
