/*
 * Times three CPU-side jobs of the graphics layer, each against a plain implementation of the same
 * work: batching small meshes, reading material properties and looking up property names. The
 * batching pair runs one cube scene through the device's dynamic batching and through a
 * hand-written transform loop, and the device's draw call merely adds up index counts. The
 * property pair reads the same 50 ids from a property sheet and from a hash map. The name pair
 * looks up 10,000 names that are registered beforehand. Input data is built before the timed
 * loops, so set-up stays out of the figures.
 */
#include <benchmark/benchmark.h>
#include <tsl/robin_map.h>

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/TransformVertices.h"

namespace
{
// A device whose draws only count, as an API device hands them on.
class CountingDevice : public RecordingGfxDevice
{
public:
    void DrawBuffers(IndexBuffer*, const VertexStreamSource*, int, const DrawBuffersRange* ranges, int rangeCount,
                     VertexDeclaration*, const ChannelAssigns&) override
    {
        // Only the first range is counted, and an empty list adds nothing, so ranges is not read
        // when rangeCount is 0.
        drawnIndices += rangeCount > 0 ? ranges[0].indexCount : 0;
    }
    // Runs on over all passes without a reset. It gives the benchmark a result that depends on the
    // draws.
    uint64_t drawnIndices = 0;
};

// 10,000 cubes of 24 vertices (position, normal, uv), each with its matrix.
struct CubeScene
{
    // 24 vertices are four for each of six faces, 36 indices are two triangles for each face, and
    // the stride is eight floats. A batch holds 2,500 * 24 = 60,000 vertices, within the 65,536
    // that a 16-bit index can reach; 2,731 cubes would be too many.
    enum
    {
        kCubes = 10000,
        kVertices = 24,
        kIndices = 36,
        kStride = 32,
        // Cubes per batch: the 16-bit index space of one chunk.
        kCubesPerBatch = 2500,
    };
    std::vector<float> vertices;
    std::vector<uint16_t> indices;
    std::vector<float> matrices;
    // Points into the vertices vector of this same object. The vector must not grow afterwards,
    // and a copied scene would still point at the original's data.
    VertexDataSource source;

    CubeScene()
    {
        for (int v = 0; v < kVertices; ++v)
        {
            // The low three bits of v pick the corner: v = 5 gives (1, 0, 1). From v = 8 on the
            // corners repeat, which is enough here because only the amount of work matters.
            const float values[8] = {float(v & 1), float((v >> 1) & 1), float((v >> 2) & 1), 0, 1, 0, 0.5f, 0.25f};
            vertices.insert(vertices.end(), values, values + 8);
        }
        for (int face = 0; face < 6; ++face)
        {
            const uint16_t c = uint16_t(face * 4);
            // Two triangles share the face's diagonal: face 2 starts at vertex 8 and gives 8, 9,
            // 10 and 8, 10, 11.
            const uint16_t six[6] = {c, uint16_t(c + 1), uint16_t(c + 2), c, uint16_t(c + 2), uint16_t(c + 3)};
            indices.insert(indices.end(), six, six + 6);
        }
        for (int cube = 0; cube < kCubes; ++cube)
        {
            // Column-major, with the translation in elements 12 to 14: cube 10 moves by (10, 3,
            // 2). The rest is the identity.
            const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, float(cube), float(cube % 7), 2, 1};
            matrices.insert(matrices.end(), m, m + 16);
        }
        // Taken only after the vector is filled, since an insert may move its storage.
        source.data = reinterpret_cast<const uint8_t*>(vertices.data());
        source.stride = kStride;
        // Byte offsets within a vertex: three floats of position at 0, three of normal at 12 and
        // two of uv at 24, which ends at the stride of 32.
        source.layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
        source.layout.channels[kShaderChannelNormal] = {0, 12, kChannelFormatFloat, 3};
        source.layout.channels[kShaderChannelTexCoord0] = {0, 24, kChannelFormatFloat, 2};
    }
};

void DynamicBatchCubes_Ours(benchmark::State& state)
{
    CubeScene scene;
    CountingDevice device;
    ChannelAssigns channels;
    const uint32_t mask = 1 | 2 | 8;
    for (auto _ : state)
    {
        // Emptied on every pass so that recorded calls do not pile up over the iterations.
        device.calls.clear();
        for (int first = 0; first < CubeScene::kCubes; first += CubeScene::kCubesPerBatch)
        {
            int count = std::min<int>(CubeScene::kCubesPerBatch, CubeScene::kCubes - first);
            // The batch is opened with its full size, 60,000 vertices and 90,000 indices for 2,500
            // cubes, so the meshes added below must not exceed count.
            device.BeginDynamicBatching(channels, mask, CubeScene::kStride, nullptr, count * CubeScene::kVertices,
                                        count * CubeScene::kIndices, kPrimitiveTriangles);
            for (int cube = first; cube < first + count; ++cube)
                device.DynamicBatchMesh(&scene.matrices[cube * 16], &scene.source, 0, CubeScene::kVertices,
                                        scene.indices.data(), CubeScene::kIndices, 0);
            device.EndDynamicBatching(0);
        }
        benchmark::DoNotOptimize(device.drawnIndices);
    }
}

// The same vertices transformed by the same matrices into one buffer, and
// the indices rebased, by a plain loop.
void DynamicBatchCubes_Peer(benchmark::State& state)
{
    CubeScene scene;
    // Sized for one batch and allocated before timing. Every batch overwrites the same memory.
    std::vector<float> out(size_t(CubeScene::kCubesPerBatch) * CubeScene::kVertices * 8);
    std::vector<uint16_t> indices(size_t(CubeScene::kCubesPerBatch) * CubeScene::kIndices);
    for (auto _ : state)
    {
        for (int first = 0; first < CubeScene::kCubes; first += CubeScene::kCubesPerBatch)
        {
            int count = std::min<int>(CubeScene::kCubesPerBatch, CubeScene::kCubes - first);
            float* o = out.data();
            uint16_t* idx = indices.data();
            for (int cube = first; cube < first + count; ++cube)
            {
                const float* m = &scene.matrices[cube * 16];
                // Restarts at 0 with each batch. The last cube has base 2,499 * 24 = 59,976, so
                // its highest index, 59,999, still fits 16 bits.
                uint16_t base = uint16_t((cube - first) * CubeScene::kVertices);
                for (int i = 0; i < CubeScene::kIndices; ++i)
                    *idx++ = uint16_t(scene.indices[i] + base);
                const float* v = scene.vertices.data();
                for (int i = 0; i < CubeScene::kVertices; ++i, v += 8, o += 8)
                {
                    o[0] = m[0] * v[0] + m[4] * v[1] + m[8] * v[2] + m[12];
                    o[1] = m[1] * v[0] + m[5] * v[1] + m[9] * v[2] + m[13];
                    o[2] = m[2] * v[0] + m[6] * v[1] + m[10] * v[2] + m[14];
                    // Normals are directions, so the translation is left out, and they are not
                    // renormalised. With the scene's unrotated, unscaled matrices they come out
                    // unchanged.
                    o[3] = m[0] * v[3] + m[4] * v[4] + m[8] * v[5];
                    o[4] = m[1] * v[3] + m[5] * v[4] + m[9] * v[5];
                    o[5] = m[2] * v[3] + m[6] * v[4] + m[10] * v[5];
                    o[6] = v[6];
                    o[7] = v[7];
                }
            }
            // Marks the results as used. Without this the compiler could drop stores that the next
            // batch overwrites.
            benchmark::DoNotOptimize(out.data());
            benchmark::DoNotOptimize(indices.data());
        }
    }
}

// 50 float and vector reads per draw.
struct SheetScene
{
    // Position matters: ids at even positions are stored as floats and those at odd positions as
    // vectors, and PropertySheetReads_Ours picks its lookup by the same parity.
    std::vector<int> ids;
    Shadrel::PropertySheet sheet;
    tsl::robin_map<int, Vector4f> peer;
    SheetScene()
    {
        for (int i = 0; i < 50; ++i)
        {
            int id = FastPropertyName::Intern(("_BenchProperty" + std::to_string(i)).c_str());
            ids.push_back(id);
            Vector4f value(float(i), 1, 2, 3);
            if (i % 2 == 0)
                sheet.SetFloat(id, float(i));
            else
                sheet.SetVector(id, value);
            // The map holds a vector for every id, with i in x. Both benchmarks therefore add up
            // the same numbers, 0 to 49, for a sum of 1,225.
            peer[id] = value;
        }
    }
};

void PropertySheetReads_Ours(benchmark::State& state)
{
    SheetScene scene;
    for (auto _ : state)
    {
        float sum = 0;
        int kind;
        for (size_t i = 0; i < scene.ids.size(); ++i)
        {
            const float* value =
                i % 2 == 0 ? Shadrel::PropertySheet::FindFloatSource(&scene.sheet, nullptr, scene.ids[i], &kind)
                           : Shadrel::PropertySheet::FindVectorSource(&scene.sheet, nullptr, scene.ids[i], &kind);
            // Reads the float itself or the vector's first component. There is no null check, so
            // every id has to be present in the sheet under the type asked for.
            sum += *value;
        }
        benchmark::DoNotOptimize(sum);
    }
}

void PropertySheetReads_Peer(benchmark::State& state)
{
    SheetScene scene;
    for (auto _ : state)
    {
        float sum = 0;
        for (int id : scene.ids)
            sum += scene.peer.find(id)->second.x;
        benchmark::DoNotOptimize(sum);
    }
}

std::vector<std::string> KnownNames()
{
    std::vector<std::string> names;
    for (int i = 0; i < 10000; ++i)
        names.push_back("_BenchKnown" + std::to_string(i));
    return names;
}

void PropertyNameInit_Ours(benchmark::State& state)
{
    std::vector<std::string> names = KnownNames();
    // Registers every name beforehand, so the timed loop finds existing names and never adds one.
    for (const std::string& name : names)
        FastPropertyName::Intern(name.c_str());
    for (auto _ : state)
    {
        for (const std::string& name : names)
        {
            // A fresh object for each name, so no index from an earlier lookup can be reused.
            FastPropertyName property;
            property.Init(name.c_str());
            benchmark::DoNotOptimize(property.index);
        }
    }
}

void PropertyNameInit_Peer(benchmark::State& state)
{
    std::vector<std::string> names = KnownNames();
    std::unordered_map<std::string, int> map;
    for (size_t i = 0; i < names.size(); ++i)
        map[names[i]] = int(i);
    for (auto _ : state)
    {
        // Each find builds a temporary std::string from the C string before hashing it, and that
        // conversion is part of the measured cost.
        for (const std::string& name : names)
        {
            // The caller holds a C string, as FastPropertyName::Init's callers do.
            int id = map.find(name.c_str())->second;
            benchmark::DoNotOptimize(id);
        }
    }
}
}  // namespace

BENCHMARK(DynamicBatchCubes_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(DynamicBatchCubes_Peer)->Unit(benchmark::kMicrosecond);
BENCHMARK(PropertySheetReads_Ours);
BENCHMARK(PropertySheetReads_Peer);
BENCHMARK(PropertyNameInit_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(PropertyNameInit_Peer)->Unit(benchmark::kMicrosecond);
