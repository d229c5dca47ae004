// Reading the stored form of a mesh of one million vertices (position,
// normal, uv) and three million 16-bit indices, checks included, against
// copying the same bytes: the least a reader must do.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Benchmarks/BenchmarkDataSize.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"

namespace
{
// Serializes one mesh a single time and times two passes over the resulting bytes. Whichever
// benchmark runs first builds the mesh, outside its timed loop, and leaves the bytes in a static;
// the other gets the same buffer. One parses the bytes into a live Mesh, the other copies them
// with memcpy, and both report throughput from the buffer's size, so the two rates compare
// directly.
const std::vector<uint8_t>& StoredMesh()
{
    static std::vector<uint8_t>* s_Bytes = nullptr;
    if (s_Bytes != nullptr)
        return *s_Bytes;
    EnsureEngineClassesInitialized();
    Mesh* mesh = MakeLiveObject<Mesh>();
    const uint32_t n = uint32_t(BenchmarkDataSize(1000000));
    std::vector<Vector3f> positions(n), normals(n, Vector3f(0, 0, 1));
    std::vector<Vector2f> uvs(n);
    for (uint32_t i = 0; i < n; ++i)
    {
        // A grid 1000 vertices wide: i = 2345 gives position (345, 2, 0) and uv (0.345, 0.002).
        positions[i] = Vector3f(float(i % 1000), float(i / 1000), 0);
        uvs[i] = Vector2f(float(i % 1000) / 1000.0f, float(i / 1000) / 1000.0f);
    }
    mesh->SetVertices(positions.data(), n);
    mesh->SetNormals(normals.data(), n);
    mesh->SetUv(0, uvs.data(), n);
    std::vector<uint16_t> indices(size_t(n) * 3);
    // A 16-bit index can name 65536 vertices at most, so a larger mesh reuses its first 65536.
    // Entry i = 7 gives 7 / 3 + 7 % 3 = 3, the middle corner of triangle 2 (vertices 2, 3, 4); at
    // triangle 65535 the remainder wraps the corners to 65535, 0, 1.
    const uint32_t reach = n < 65536 ? n : 65536;
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = uint16_t((i / 3 + i % 3) % reach);
    mesh->SetTrianglesUInt16(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles);
    s_Bytes = new std::vector<uint8_t>(
        SerializeWriteWith(0, [&](StreamWriteTransfer& transfer) { mesh->TransferStreamWrite(transfer); }));
    DestroySingleObject(mesh);
    return *s_Bytes;
}

void MeshReadStored_Ours(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = StoredMesh();
    Mesh* mesh = MakeLiveObject<Mesh>();
    SerializeTestBytes source(bytes, bytes.size());
    for (auto _ : state)
    {
        // Each pass makes its own transfer and starts again at offset 0. The mesh is reused, so
        // later passes read over the data of the pass before.
        StreamReadTransfer transfer(0, kMemTempAlloc);
        transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
        mesh->TransferStreamRead(transfer);
        benchmark::DoNotOptimize(mesh->GetVertexCount());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
    DestroySingleObject(mesh);
}
BENCHMARK(MeshReadStored_Ours)->Unit(benchmark::kMillisecond);

void MeshReadStored_Peer(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = StoredMesh();
    // Warm memory, as the reader's allocator hands back memory it has used.
    std::vector<uint8_t> copy(bytes.size(), 1);
    for (auto _ : state)
    {
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(MeshReadStored_Peer)->Unit(benchmark::kMillisecond);
}  // namespace
