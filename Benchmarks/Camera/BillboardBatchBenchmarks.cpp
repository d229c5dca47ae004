// Billboard batches: the geometry writer expanding 50,000 instances of an
// 8-vertex, 18-index outline, against a memcpy of the same vertex and index
// bytes (a bound) and a plain loop writing the same vertices and rebased
// indices; and the batch manager's camera hook over 200 placed, unchanged
// entries, against zlib's crc32 over the same asset data.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <vector>

#include "Benchmarks/BenchmarkDataSize.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Renderers/BillboardAsset.h"
#include "Runtime/Renderers/BillboardBatchManager.h"
#include "Runtime/Shaders/Material.h"

namespace
{
// Corner v lies at (v / 8, (v mod 4) / 4), so corner 5 is (0.625, 0.25). The fan runs from
// triangle 0, 1, 2 to 0, 6, 7. The scene's buffers and the writers' offsets assume these 8
// vertices and 18 indices, so a change here must be made there too.
BillboardData MakeOutline()
{
    BillboardData data(kMemTempAlloc);
    for (int v = 0; v < 8; ++v)
        data.vertices.push_back(BillboardVertex(Vector2f(float(v) * 0.125f, float(v & 3) * 0.25f)));
    // Six triangles of a fan over the eight corners.
    for (uint16_t t = 1; t < 7; ++t)
        for (uint16_t index : {uint16_t(0), t, uint16_t(t + 1)})
            data.indices.push_back(index);
    return data;
}

// Inputs and output buffers shared by the three geometry benchmarks. The member initializers run
// before the constructor's body, so count is already set when the loop and the resizes use it.
struct BillboardGeometryScene
{
    BillboardData outline = MakeOutline();
    std::vector<float> instances;
    std::vector<BillboardInstanceVertex> vertices;
    std::vector<uint16_t> indices;
    // Stand on the reading side of the bound's memcpy. Only their size matters, which must equal
    // that of the output buffers.
    std::vector<BillboardInstanceVertex> source;
    std::vector<uint16_t> sourceIndices;
    size_t count = BenchmarkDataSize(50000);
    BillboardGeometryScene()
    {
        for (size_t i = 0; i < count; ++i)
        {
            // The top byte cycles through 0 to 3, as many values as the records array in
            // BillboardGeometry_Ours has entries: instance 5 gives 1 << 24. It is copied into the
            // float bit for bit, since a conversion would change the pattern.
            const uint32_t slot = uint32_t(i & 3) << 24;
            float bits;
            std::memcpy(&bits, &slot, 4);
            // Eight floats an instance, the stride used by all readers. Places form a grid 100
            // wide: instance 250 stands at x = 50, z = 2, the row coming from an integer division.
            const float record[8] = {float(i % 100), 0.0f, float(i / 100), bits, 1.0f, 1.5f, 0.25f, 0.0f};
            instances.insert(instances.end(), record, record + 8);
        }
        vertices.resize(count * 8);
        indices.resize(count * 18);
        source.resize(count * 8);
        sourceIndices.resize(count * 18);
    }
};

BillboardGeometryScene& GetGeometryScene()
{
    static BillboardGeometryScene scene;
    return scene;
}

void BillboardGeometry_Ours(benchmark::State& state)
{
    BillboardGeometryScene& scene = GetGeometryScene();
    // Every slot points to the same outline, so all instances expand to the same number of
    // vertices and indices.
    const void* records[4] = {&scene.outline, &scene.outline, &scene.outline, &scene.outline};
    for (auto _ : state)
    {
        // The batch indexes with 16 bits: the writer is given runs of at
        // most 8192 outlines, as the renderers cut them.
        size_t written = 0;
        // 8192 outlines of 8 vertices make 65,536, so the highest index, 65,535, just fits. 50,000
        // instances give six full runs and a last one of 848.
        for (size_t first = 0; first < scene.count; first += 8192)
        {
            const size_t run = scene.count - first < 8192 ? scene.count - first : 8192;
            // Offsets advance by 8 vertices, 18 indices and 8 floats for each instance, so the
            // runs lie end to end in the buffers. The last argument counts floats, not instances.
            BillboardBatchCounts counts =
                WriteBillboardBatchGeometry(scene.vertices.data() + first * 8, scene.indices.data() + first * 18, 0,
                                            records, scene.instances.data() + first * 8, uint32_t(run * 8));
            written += counts.vertices;
        }
        benchmark::DoNotOptimize(written);
        benchmark::ClobberMemory();
    }
}

// Moves as many bytes as the writer produces, without any expanding or rebasing.
void BillboardGeometry_Bound(benchmark::State& state)
{
    BillboardGeometryScene& scene = GetGeometryScene();
    for (auto _ : state)
    {
        std::memcpy(scene.vertices.data(), scene.source.data(),
                    scene.vertices.size() * sizeof(BillboardInstanceVertex));
        std::memcpy(scene.indices.data(), scene.sourceIndices.data(), scene.indices.size() * 2);
        benchmark::DoNotOptimize(scene.vertices.data());
        benchmark::ClobberMemory();
    }
}

void BillboardGeometry_Peer(benchmark::State& state)
{
    BillboardGeometryScene& scene = GetGeometryScene();
    const BillboardData& outline = scene.outline;
    for (auto _ : state)
    {
        BillboardInstanceVertex* out = scene.vertices.data();
        uint16_t* index = scene.indices.data();
        for (size_t i = 0; i < scene.count; ++i)
        {
            const float* instance = scene.instances.data() + i * 8;
            // Starts again at 0 every 8192 instances, matching the runs given to the writer.
            // Instance 8191 has base 65,528, and its corner 7 gets index 65,535.
            const uint16_t base = uint16_t((i % 8192) * 8);
            for (uint16_t value : outline.indices)
                *index++ = uint16_t(value + base);
            for (const BillboardVertex& corner : outline.vertices)
            {
                // The first four floats, position and slot bits, go to the start of the vertex as
                // raw bytes. The corner follows, then the other four floats; all eight corners
                // repeat the same instance data.
                std::memcpy(reinterpret_cast<uint8_t*>(out), instance, 16);
                out->outline[0] = corner.x;
                out->outline[1] = corner.y;
                std::memcpy(out->instance, instance + 4, 16);
                ++out;
            }
        }
        benchmark::DoNotOptimize(scene.vertices.data());
        benchmark::ClobberMemory();
    }
}

// 200 assets of one image and an 8-vertex outline, all placed.
struct BillboardRefreshScene
{
    std::vector<BillboardAsset*> assets;
    BillboardRefreshScene()
    {
        EnsureEngineClassesInitialized();
        const BillboardData outline = MakeOutline();
        for (int i = 0; i < 200; ++i)
        {
            BillboardAsset* asset = static_cast<BillboardAsset*>(
                Object::Produce(ClassID(BillboardAsset), 0, kMemRenderer, kCreateObjectDefault));
            // Kept by an unused-asset collection another benchmark may run.
            asset->SetHideFlags(32);
            BillboardData& data = asset->GetWritableData();
            // The whole outline is assigned first, because this would overwrite the size, image
            // and material set after it.
            data = outline;
            // Widths run from 2 to 201, so no two assets hold the same data.
            data.width = 2.0f + float(i);
            data.height = 4.0f;
            data.imageTexCoords.push_back(BillboardRect(Vector4f(0.0f, 0.0f, 0.5f, 0.5f)));
            data.rotated.push_back(0);
            Vantu::Material* material = Vantu::Material::CreateMaterial(nullptr, 32);
            data.material = material;
            assets.push_back(asset);
            // Done once for each asset, after its data is complete. The scene is a static, so
            // repeated benchmark runs add no further references.
            BillboardBatchManager::Get()->AddReference(asset->GetInstanceID());
        }
    }
};

BillboardRefreshScene& GetRefreshScene()
{
    static BillboardRefreshScene scene;
    return scene;
}

void BillboardRefresh_Ours(benchmark::State& state)
{
    // Called for its effect: the first call creates the assets and registers them with the
    // manager.
    GetRefreshScene();
    BillboardBatchManager& manager = *BillboardBatchManager::Get();
    Matrix4x4f cameraToWorld;
    cameraToWorld.SetIdentity();
    for (auto _ : state)
    {
        // The camera matrix is the same each time and the assets are not touched, so this measures
        // the cost of finding nothing changed.
        manager.OnCameraWillRender(0xFFFFFFFFu, cameraToWorld);
        benchmark::DoNotOptimize(manager.GetCameraProperties().GetHash());
    }
}

void BillboardRefresh_Peer(benchmark::State& state)
{
    BillboardRefreshScene& scene = GetRefreshScene();
    for (auto _ : state)
    {
        uLong total = 0;
        for (const BillboardAsset* asset : scene.assets)
        {
            const BillboardData& data = asset->GetData();
            // With a null buffer, crc32 returns its starting value.
            uLong crc = crc32(0L, Z_NULL, 0);
            // Covers width and the fields stored directly after it, 12 bytes in all, so it depends
            // on their order in BillboardData.
            crc = crc32(crc, reinterpret_cast<const Bytef*>(&data.width), 12);
            crc = crc32(crc, reinterpret_cast<const Bytef*>(data.imageTexCoords.data()),
                        uInt(data.imageTexCoords.size() * 16));
            crc = crc32(crc, data.rotated.data(), uInt(data.rotated.size()));
            // The outline gets a checksum of its own: 8 * 8 bytes of vertices and 18 * 2 of
            // indices. Both checksums go into the total, so neither can be optimized away.
            uLong mesh = crc32(0L, Z_NULL, 0);
            mesh = crc32(mesh, reinterpret_cast<const Bytef*>(data.vertices.data()), uInt(data.vertices.size() * 8));
            mesh = crc32(mesh, reinterpret_cast<const Bytef*>(data.indices.data()), uInt(data.indices.size() * 2));
            total += crc ^ mesh;
        }
        benchmark::DoNotOptimize(total);
    }
}
}  // namespace

BENCHMARK(BillboardGeometry_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BillboardGeometry_Bound)->Unit(benchmark::kMicrosecond);
BENCHMARK(BillboardGeometry_Peer)->Unit(benchmark::kMicrosecond);
// Whichever of this pair runs first builds the shared scene, so either can also be run alone.
BENCHMARK(BillboardRefresh_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BillboardRefresh_Peer)->Unit(benchmark::kMicrosecond);
