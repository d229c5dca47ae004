// Welding a collision mesh's vertices, against meshoptimizer's vertex remap
// and the obvious weld through a standard hash map keyed by the coordinates.
#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include <cstring>
#include <random>
#include <unordered_map>
#include <vector>

#include "Runtime/Geometry/VertexWelding.h"

namespace
{
// 1M vertices of which half repeat an earlier one. The 16-bit indices of a
// mesh address at most 65,536 vertices, so the work is done as 16 meshes of
// 65,536 vertices each, as a large scene's colliders would come.
const int kMeshCount = 16;
const int kVerticesPerMesh = 65536;

struct WeldInput
{
    dynamic_array<Vector3f> vertices[kMeshCount];
    dynamic_array<uint16_t> indices[kMeshCount];

    WeldInput()
    {
        std::mt19937 random(19);
        std::uniform_real_distribution<float> place(-100.0f, 100.0f);
        for (int mesh = 0; mesh < kMeshCount; ++mesh)
        {
            vertices[mesh].set_memory_label(kMemTempAlloc);
            indices[mesh].set_memory_label(kMemTempAlloc);
            for (int i = 0; i < kVerticesPerMesh; ++i)
            {
                if (i % 2 == 1)
                    vertices[mesh].push_back(vertices[mesh][random() % (i)]);
                else
                    vertices[mesh].push_back(Vector3f(place(random), place(random), place(random)));
                indices[mesh].push_back((uint16_t)i);
            }
        }
    }
};

const WeldInput& Input()
{
    static WeldInput input;
    return input;
}

struct PositionKey
{
    float x, y, z;
    bool operator==(const PositionKey& other) const { return x == other.x && y == other.y && z == other.z; }
};

struct PositionKeyHash
{
    size_t operator()(const PositionKey& key) const
    {
        uint32_t bits[3];
        std::memcpy(bits, &key, sizeof(bits));
        size_t h = bits[0];
        h = h * 1000003u ^ bits[1];
        h = h * 1000003u ^ bits[2];
        return h;
    }
};

// Runs weld over fresh copies of every mesh, copying off the clock.
template <class Weld>
void RunWelds(benchmark::State& state, Weld weld)
{
    const WeldInput& input = Input();
    dynamic_array<Vector3f> vertices(kMemTempAlloc);
    dynamic_array<uint16_t> indices(kMemTempAlloc), remap(kMemTempAlloc);
    for (auto _ : state)
    {
        for (int mesh = 0; mesh < kMeshCount; ++mesh)
        {
            state.PauseTiming();
            vertices = input.vertices[mesh];
            indices = input.indices[mesh];
            state.ResumeTiming();
            benchmark::DoNotOptimize(weld(vertices, indices, remap));
        }
    }
    state.SetItemsProcessed(state.iterations() * kMeshCount * kVerticesPerMesh);
}

void WeldVertices_Ours(benchmark::State& state)
{
    RunWelds(state, &WeldVertices);
}
BENCHMARK(WeldVertices_Ours)->Unit(benchmark::kMillisecond);

// The same weld through a standard hash map from position to output index.
bool WeldWithHashMap(dynamic_array<Vector3f>& vertices, dynamic_array<uint16_t>& indices,
                     dynamic_array<uint16_t>& remap)
{
    std::unordered_map<PositionKey, uint16_t, PositionKeyHash> seen;
    seen.reserve(vertices.size());
    remap.resize_uninitialized(vertices.size());
    size_t output = 0;
    for (size_t i = 0; i < vertices.size(); ++i)
    {
        const Vector3f v = vertices[i];
        auto inserted = seen.emplace(PositionKey{v.x, v.y, v.z}, (uint16_t)output);
        if (inserted.second)
            vertices[output++] = v;
        remap[i] = inserted.first->second;
    }
    if (output == vertices.size())
        return false;
    vertices.resize_uninitialized(output);
    for (uint16_t& index : indices)
        index = remap[index];
    return true;
}

// The same weld through meshoptimizer's vertex remap (exact position
// matches, first occurrence kept, in order), what a user would reach for.
bool WeldWithMeshoptimizer(dynamic_array<Vector3f>& vertices, dynamic_array<uint16_t>& indices,
                           dynamic_array<uint16_t>& remap)
{
    static std::vector<unsigned int> table;
    table.resize(vertices.size());
    const size_t output = meshopt_generateVertexRemap(table.data(), nullptr, vertices.size(), vertices.data(),
                                                      vertices.size(), sizeof(Vector3f));
    if (output == vertices.size())
        return false;
    meshopt_remapVertexBuffer(vertices.data(), vertices.data(), vertices.size(), sizeof(Vector3f), table.data());
    vertices.resize_uninitialized(output);
    remap.resize_uninitialized(table.size());
    for (size_t i = 0; i < table.size(); ++i)
        remap[i] = (uint16_t)table[i];
    for (uint16_t& index : indices)
        index = remap[index];
    return true;
}

void WeldVertices_Peer(benchmark::State& state)
{
    RunWelds(state, &WeldWithMeshoptimizer);
}
BENCHMARK(WeldVertices_Peer)->Unit(benchmark::kMillisecond);

// The obvious weld through a standard hash map, kept as a second reference.
void WeldVerticesHashMap_Peer(benchmark::State& state)
{
    RunWelds(state, &WeldWithHashMap);
}
BENCHMARK(WeldVerticesHashMap_Peer)->Unit(benchmark::kMillisecond);

void WeldVerticesHashMap_Ours(benchmark::State& state)
{
    WeldVertices_Ours(state);
}
BENCHMARK(WeldVerticesHashMap_Ours)->Unit(benchmark::kMillisecond);
}  // namespace
