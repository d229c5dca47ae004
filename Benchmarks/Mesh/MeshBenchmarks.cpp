// A mesh of one million vertices (position, normal, uv) and three million
// indices: its first draw through the mesh's upload path against the bare
// glBufferData of the same bytes, and its editing against the same edit by
// hand (and a memcpy of the given arrays as its bound).
#include <EGL/egl.h>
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
// The smoke run of the test command keeps the mesh small.
uint32_t VertexCount()
{
    return std::getenv("VANTU_BENCHMARK_SMOKE") != nullptr ? 4096u : 1000000u;
}

struct MeshSource
{
    std::vector<Vector3f> positions, normals;
    std::vector<Vector2f> uvs;
    // 16-bit meshes address their first 65536 vertices.
    std::vector<uint32_t> indices;
};

const MeshSource& Source()
{
    static MeshSource* s_Source = nullptr;
    if (s_Source != nullptr)
        return *s_Source;
    s_Source = new MeshSource();
    uint32_t n = VertexCount();
    s_Source->positions.resize(n);
    s_Source->normals.resize(n);
    s_Source->uvs.resize(n);
    for (uint32_t i = 0; i < n; ++i)
    {
        s_Source->positions[i] = Vector3f(float(i % 1000), float(i / 1000), 0);
        s_Source->normals[i] = Vector3f(0, 0, 1);
        s_Source->uvs[i] = Vector2f(float(i % 1000) / 1000.0f, float(i / 1000) / 1000.0f);
    }
    s_Source->indices.resize(size_t(n) * 3);
    uint32_t reach = n < 65536 ? n : 65536;
    for (size_t i = 0; i < s_Source->indices.size(); ++i)
        s_Source->indices[i] = uint32_t((i / 3 + i % 3) % reach);
    return *s_Source;
}

void FillMesh(Mesh& mesh, const MeshSource& source)
{
    uint32_t n = uint32_t(source.positions.size());
    mesh.SetVertices(source.positions.data(), n);
    mesh.SetNormals(source.normals.data(), n);
    mesh.SetUv(0, source.uvs.data(), n);
    mesh.SetIndices(source.indices.data(), uint32_t(source.indices.size()), 0, kPrimitiveTriangles,
                    kSetIndicesMarkCollisionDirty);
}

Mesh* MakeMesh()
{
    EnsureEngineClassesInitialized();
    return MakeLiveObject<Mesh>();
}

GfxDevice* MakeDevice()
{
    static GfxDevice* s_Device = nullptr;
    if (s_Device == nullptr && MakeGlesContext())
    {
        s_Device = CreateGfxDeviceGLES30();
        SetGfxDevice(s_Device);
    }
    return s_Device;
}

const uint32_t kDrawChannels =
    (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelTexCoord0);

void MeshFirstDraw_Ours(benchmark::State& state)
{
    if (MakeDevice() == nullptr)
    {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    Mesh* mesh = MakeMesh();
    FillMesh(*mesh, Source());
    MeshBuffers buffers;
    for (auto _ : state)
    {
        // A fresh mesh's first draw: every byte goes to the device.
        mesh->ReleaseDeviceBuffers();
        mesh->SetChannelsDirty(kDrawChannels, true);
        mesh->GetMeshBuffers(buffers, kDrawChannels);
        gGles.glFinish();
    }
    DestroySingleObject(mesh);
    state.SetBytesProcessed(int64_t(state.iterations()) *
                            int64_t(Source().positions.size() * 32 + Source().indices.size() * 2));
}
BENCHMARK(MeshFirstDraw_Ours)->Unit(benchmark::kMillisecond);

void MeshFirstDraw_Peer(benchmark::State& state)
{
    if (MakeDevice() == nullptr)
    {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    // The bytes the mesh holds: interleaved vertices and 16-bit indices.
    const MeshSource& source = Source();
    size_t n = source.positions.size();
    std::vector<uint8_t> vertices(n * 32);
    for (size_t i = 0; i < n; ++i)
    {
        std::memcpy(&vertices[i * 32], &source.positions[i], 12);
        std::memcpy(&vertices[i * 32 + 12], &source.normals[i], 12);
        std::memcpy(&vertices[i * 32 + 24], &source.uvs[i], 8);
    }
    std::vector<uint16_t> indices(source.indices.begin(), source.indices.end());
    for (auto _ : state)
    {
        GLuint names[2];
        glGenBuffers(2, names);
        glBindBuffer(GL_ARRAY_BUFFER, names[0]);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size()), vertices.data(), GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, names[1]);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * 2), indices.data(), GL_STATIC_DRAW);
        glFinish();
        glDeleteBuffers(2, names);
    }
    // The device's call filter remembers bindings: tell it what changed here.
    ResetGlesCallFilter();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(vertices.size() + indices.size() * 2));
}
BENCHMARK(MeshFirstDraw_Peer)->Unit(benchmark::kMillisecond);

void MeshSetVerticesAndTriangles_Ours(benchmark::State& state)
{
    const MeshSource& source = Source();
    Mesh* mesh = MakeMesh();
    FillMesh(*mesh, source);
    for (auto _ : state)
        FillMesh(*mesh, source);
    DestroySingleObject(mesh);
}
BENCHMARK(MeshSetVerticesAndTriangles_Ours)->Unit(benchmark::kMillisecond);

// What a hand-written mesh holds after the same edit: its vertices
// interleaved as the mesh lays them out (position, normal, uv in 32 bytes),
// its indices narrowed to 16 bits while their largest is found and checked
// against the vertex count, and the sub-mesh's bounds taken from the vertices
// they name. Every array given at once, where the mesh takes each channel in
// its own call.
void MeshSetVerticesAndTriangles_Peer(benchmark::State& state)
{
    const MeshSource& source = Source();
    const size_t n = source.positions.size(), count = source.indices.size();
    std::vector<uint8_t> vertices(n * 32);
    std::vector<uint16_t> indices(count);
    AABB bounds;
    auto fill = [&]
    {
        uint8_t* out = vertices.data();
        for (size_t i = 0; i < n; ++i, out += 32)
        {
            std::memcpy(out, &source.positions[i], 12);
            std::memcpy(out + 12, &source.normals[i], 12);
            std::memcpy(out + 24, &source.uvs[i], 8);
        }
        uint32_t largest = 0;
        const uint32_t* from = source.indices.data();
        for (size_t i = 0; i < count; ++i)
        {
            largest = from[i] > largest ? from[i] : largest;
            indices[i] = uint16_t(from[i]);
        }
        if (largest >= n || largest > 0xFFFF)
            return false;
        // The sub-mesh's bounds: the box of the vertices its triangles name.
        const Vector3f* positions = source.positions.data();
        float low[3] = {positions[indices[0]].x, positions[indices[0]].y, positions[indices[0]].z};
        float high[3] = {low[0], low[1], low[2]};
        for (size_t i = 1; i < count; ++i)
        {
            const float* p = &positions[indices[i]].x;
            for (int k = 0; k < 3; ++k)
            {
                low[k] = p[k] < low[k] ? p[k] : low[k];
                high[k] = p[k] > high[k] ? p[k] : high[k];
            }
        }
        bounds = {Vector3f((low[0] + high[0]) * 0.5f, (low[1] + high[1]) * 0.5f, (low[2] + high[2]) * 0.5f),
                  Vector3f((high[0] - low[0]) * 0.5f, (high[1] - low[1]) * 0.5f, (high[2] - low[2]) * 0.5f)};
        return true;
    };
    // The same bytes as the mesh's own, checked once before the timing.
    Mesh* mesh = MakeMesh();
    FillMesh(*mesh, source);
    const bool same = fill() && mesh->GetVertexData().GetDataPtr() != nullptr &&
                      std::memcmp(mesh->GetVertexData().GetDataPtr(), vertices.data(), vertices.size()) == 0 &&
                      mesh->GetIndexBytes().size() == count * 2 &&
                      std::memcmp(mesh->GetIndexBytes().data(), indices.data(), count * 2) == 0 &&
                      mesh->GetSubMesh(0).localAABB.m_Center == bounds.m_Center &&
                      mesh->GetSubMesh(0).localAABB.m_Extent == bounds.m_Extent;
    DestroySingleObject(mesh);
    if (!same)
    {
        state.SkipWithError("the hand-written mesh differs from the mesh's bytes");
        return;
    }
    for (auto _ : state)
    {
        bool valid = fill();
        benchmark::DoNotOptimize(valid);
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(indices.data());
        benchmark::DoNotOptimize(bounds);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(MeshSetVerticesAndTriangles_Peer)->Unit(benchmark::kMillisecond);

// The given arrays copied as they are: no layout, no index check.
void MeshSetVerticesAndTriangles_Bound(benchmark::State& state)
{
    const MeshSource& source = Source();
    size_t n = source.positions.size();
    std::vector<uint8_t> destination(n * 32 + source.indices.size() * 4);
    for (auto _ : state)
    {
        uint8_t* out = destination.data();
        std::memcpy(out, source.positions.data(), n * 12);
        std::memcpy(out + n * 12, source.normals.data(), n * 12);
        std::memcpy(out + n * 24, source.uvs.data(), n * 8);
        std::memcpy(out + n * 32, source.indices.data(), source.indices.size() * 4);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(MeshSetVerticesAndTriangles_Bound)->Unit(benchmark::kMillisecond);
}  // namespace
