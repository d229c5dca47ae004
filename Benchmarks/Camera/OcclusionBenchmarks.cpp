// The occlusion query and the occlusion-buffer filter for a camera in a baked
// maze of 20,000 static objects, against frustum culling the same static list
// with the plane test; and loading a 16 MiB occlusion data set against a
// memcpy of its bytes (a lower bound: loading copies them too).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Benchmarks/BenchmarkDataSize.h"
#include "Platform/OcclusionKit/OcclusionKit.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/OcclusionBaker.h"
#include "Runtime/Camera/OcclusionModule.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Memory/MemoryManager.h"

namespace
{
// Square rooms of 6 units with a doorway in every inner wall, a floor tile
// and crates filling the object count.
struct MazeBenchmarkScene
{
    OcclusionBakeInput input;
    std::vector<AABB> bounds;
    OcclusionModule module;
    OcclusionKit::DataSet* data = nullptr;
    SceneCullingParameters parameters;

    // Builds the maze, bakes it, loads the result and sets up a camera, in that order, because the
    // later stages read what the earlier ones left in the members.
    explicit MazeBenchmarkScene(size_t objects)
    {
        // Allows about 22 objects to a room: 20,000 objects give the square root of 909, cut to 30
        // rooms a side. The minimum of 2 keeps inner walls, and so doorways, in a tiny scene.
        const int rooms = std::max(2, int(std::sqrt(double(objects) / 22.0)));
        const float size = 6.0f, height = 3.0f, h = 0.1f, door = 0.6f;
        auto& list = input.objects;
        // Each i is one grid line, used twice: for the walls standing at that x and, with the two
        // axes swapped, for the walls standing at that z.
        for (int i = 0; i <= rooms; ++i)
            for (int j = 0; j < rooms; ++j)
            {
                const float x = float(i) * size, z0 = float(j) * size, mid = z0 + size * 0.5f;
                const float zx = float(i) * size;
                // The first and last grid lines are the outside of the maze, so their walls have
                // no gap.
                if (i == 0 || i == rooms)
                {
                    list.push_back(MakeOcclusionBoxObject(Vector3f(x - h, 0, z0), Vector3f(x + h, height, z0 + size)));
                    list.push_back(
                        MakeOcclusionBoxObject(Vector3f(z0, 0, zx - h), Vector3f(z0 + size, height, zx + h)));
                    continue;
                }
                // An inner wall is two boxes with a gap of twice door between them. A wall running
                // from 0 to 6 is covered from 0 to 2.4 and from 3.6 to 6.
                list.push_back(MakeOcclusionBoxObject(Vector3f(x - h, 0, z0), Vector3f(x + h, height, mid - door)));
                list.push_back(
                    MakeOcclusionBoxObject(Vector3f(x - h, 0, mid + door), Vector3f(x + h, height, z0 + size)));
                list.push_back(MakeOcclusionBoxObject(Vector3f(z0, 0, zx - h), Vector3f(mid - door, height, zx + h)));
                list.push_back(
                    MakeOcclusionBoxObject(Vector3f(mid + door, 0, zx - h), Vector3f(z0 + size, height, zx + h)));
            }
        for (int i = 0; i < rooms; ++i)
            for (int j = 0; j < rooms; ++j)
                list.push_back(MakeOcclusionBoxObject(Vector3f(float(i) * size, -0.1f, float(j) * size),
                                                      Vector3f(float(i + 1) * size, 0, float(j + 1) * size)));
        // Crates are dealt to the rooms in turn until the list reaches the requested count. With
        // 30 rooms a side, walls and floors take 4,500 entries and 15,500 crates follow.
        for (size_t k = 0; list.size() < objects; ++k)
        {
            const int room = int(k % size_t(rooms * rooms));
            // The number of full rounds already dealt: with 900 rooms, k = 1000 is room 100, slot
            // 1. Slots fill a 4 by 4 grid whose last crate ends 5.1 units into the room, clear of
            // the walls, and slot 16 wraps to the first place.
            const int slot = int(k / size_t(rooms * rooms));
            const float x = float(room % rooms) * size + 0.8f + float(slot % 4) * 1.3f;
            const float z = float(room / rooms) * size + 0.8f + float((slot / 4) % 4) * 1.3f;
            list.push_back(MakeOcclusionBoxObject(Vector3f(x, 0, z), Vector3f(x + 0.4f, 0.6f, z + 0.4f)));
        }
        OcclusionBakeVolume volume;
        // Center and extent are equal, so the volume starts at 0 on each axis and ends at the
        // maze's far side and at the top of the walls.
        volume.bounds.m_Center = Vector3f(float(rooms) * size * 0.5f, height * 0.5f, float(rooms) * size * 0.5f);
        volume.bounds.m_Extent = Vector3f(float(rooms) * size * 0.5f, height * 0.5f, float(rooms) * size * 0.5f);
        input.viewVolumes.push_back(volume);
        OcclusionBakeSettings settings;
        settings.cellSize = 2.0f;
        settings.cellsPerClusterSide = 6;
        settings.raysPerClusterPair = 16;
        OcclusionBakeResult baked;
        std::string error;
        // A constructor has no benchmark state to report an error through, so a failed bake or
        // load ends the process.
        if (!BakeOcclusionData(input, settings, baked, error))
            abort();
        data = module.LoadOcclusionData(baked.data.data(), baked.data.size());
        if (data == nullptr)
            abort();
        // Keeps the order of input.objects, so an index names the same object in the bake and in
        // this array.
        for (const OcclusionBakeObject& object : input.objects)
            bounds.push_back(object.bounds);

        // In a room near the middle, looking along the corridor of doorways.
        const Vector3f position(float(rooms / 2) * size + 1.0f, 1.6f, float(rooms / 2) * size + 3.0f);
        const Vector3f forward = Normalize(Vector3f(1.0f, -0.05f, 0.15f));
        const Vector3f right = Normalize(Cross(forward, Vector3f(0, 1, 0)));
        // Needs no Normalize: right and forward are unit vectors at right angles to each other.
        const Vector3f up = Cross(right, forward);
        Matrix4x4f view;
        view.SetIdentity();
        // View space looks down its negative z axis, so the third row is forward negated. The last
        // column, filled below, takes the camera position to the origin.
        const Vector3f rows[3] = {right, up, -forward};
        for (int r = 0; r < 3; ++r)
        {
            view.Get(r, 0) = rows[r].x;
            view.Get(r, 1) = rows[r].y;
            view.Get(r, 2) = rows[r].z;
            view.Get(r, 3) = -Dot(rows[r], position);
        }
        Matrix4x4f projection;
        // With 30 rooms a side the maze's diagonal is about 255 units, well within the far
        // distance of 500, so the far plane cuts nothing off.
        projection.SetPerspective(60.0f, 16.0f / 9.0f, 0.1f, 500.0f);
        MultiplyMatrices4x4(projection, view, parameters.worldToClipMatrix);
        Plane planes[6];
        ExtractProjectionPlanes(parameters.worldToClipMatrix, planes);
        // The plane-test benchmark reads its planes from these same parameters, so both benchmarks
        // cull for one view.
        parameters.SetCullingPlanes(planes, 6);
        parameters.position = position;
        parameters.occlusionData = data;
    }
    // The destructor's body runs before the members are destroyed, so module still exists when it
    // gives the data back.
    ~MazeBenchmarkScene() { module.UnloadOcclusionData(data); }
};

MazeBenchmarkScene& GetMazeBenchmarkScene()
{
    // Built on the first call and shared afterwards. Both benchmarks ask for it before their timed
    // loop, which keeps the bake out of the measurement.
    static MazeBenchmarkScene scene(BenchmarkDataSize(20000));
    return scene;
}

void OcclusionQuery_Ours(benchmark::State& state)
{
    MazeBenchmarkScene& scene = GetMazeBenchmarkScene();
    // One entry per object, enough for the case where nothing is hidden.
    std::vector<int32_t> storage(scene.bounds.size());
    OcclusionKit::Visibility* visibility = scene.module.CreateVisibility(scene.data, storage.data(), kMemTempAlloc);
    int64_t kept = 0;
    for (auto _ : state)
    {
        scene.module.QueryPortalVisibility(visibility, scene.parameters, 0, 0, 1);
        // Wraps the storage the visibility was created over. It is set up again in every pass
        // because the filter takes the list by reference and the size it leaves is read as the
        // kept count.
        IndexList list;
        list.indices = storage.data();
        list.size = visibility->objectCount;
        list.reservedSize = int32_t(storage.size());
        scene.module.FilterBoxesByOcclusionBuffer(scene.bounds.data(), visibility->occlusionBuffer, list);
        kept = list.size;
        benchmark::DoNotOptimize(kept);
    }
    state.counters["kept"] = double(kept);
    scene.module.DestroyVisibility(visibility, 0, kMemTempAlloc);
}
BENCHMARK(OcclusionQuery_Ours);

void OcclusionQuery_Peer(benchmark::State& state)
{
    MazeBenchmarkScene& scene = GetMazeBenchmarkScene();
    std::vector<int32_t> out(scene.bounds.size());
    int64_t kept = 0;
    for (auto _ : state)
    {
        // Kept indices are packed at the front of out, which has room for every object, so n needs
        // no bounds check.
        int32_t n = 0;
        const int32_t count = int32_t(scene.bounds.size());
        for (int32_t i = 0; i < count; ++i)
            if (IntersectAABBOptimizedPlanes(scene.bounds[size_t(i)], scene.parameters.optimizedPlanes,
                                             scene.parameters.optimizedPlaneCount))
                out[size_t(n++)] = i;
        kept = n;
        // Exposing the pointer and then clobbering memory makes the index writes count as used, so
        // they can't be dropped.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.counters["kept"] = double(kept);
}
BENCHMARK(OcclusionQuery_Peer);

// A 16 MiB set: objects, their cluster lists and a cluster visibility block.
const std::vector<uint8_t>& GetLargeDataSet()
{
    static const std::vector<uint8_t> bytes = []
    {
        const size_t target = BenchmarkDataSize(16u << 20);
        OcclusionKit::DataSetDescription d;
        const uint32_t clusters = 1024;
        for (uint32_t c = 0; c < clusters; ++c)
        {
            const float x = float(c % 32) * 4.0f, z = float(c / 32) * 4.0f;
            d.cells.push_back({{{x, 0, z}, {x + 4, 3, z + 4}}, c});
            d.clusters.push_back({{{x, 0, z}, {x + 4, 3, z + 4}}, 0, 0});
        }
        // One bit for each ordered pair of clusters: 1,024 times 1,024 over 32 is 32,768 words.
        // The pattern sets every other bit.
        d.visibleClusters.assign(size_t(clusters) * clusters / 32, 0x55555555u);
        d.visibleClustersDoorsClosed = d.visibleClusters;
        // The bytes that don't depend on the object count. For each cluster that is a 28-byte
        // cell, a 32-byte cluster and 256 bytes of visibility, which is 1,024 bits in each of the
        // two blocks.
        const size_t fixed = OcclusionKit::kDataSetHeaderSize + size_t(clusters) * (28 + 32 + clusters / 4);
        // An object is budgeted at 32 bytes: 28 for its box and number, 4 for its entry in a
        // cluster's list. The comparison comes first because the unsigned subtraction would wrap
        // for a small target.
        const size_t objects = target > fixed ? (target - fixed) / 32 : 1;
        // Objects are dealt to clusters in turn, so those of one cluster are 1,024 apart.
        // Gathering them here lets each cluster's list be written as one unbroken run.
        std::vector<std::vector<uint32_t>> home(clusters);
        for (size_t o = 0; o < objects; ++o)
        {
            const uint32_t c = uint32_t(o % clusters);
            const float x = float(c % 32) * 4.0f + float(o % 7) * 0.5f, z = float(c / 32) * 4.0f + 1.0f;
            d.objects.push_back({{{x, 0, z}, {x + 0.4f, 1, z + 0.4f}}, uint32_t(o)});
            home[c].push_back(uint32_t(o));
        }
        for (uint32_t c = 0; c < clusters; ++c)
        {
            // Must be read before the insert below, while the size is still the end of the
            // previous run. With 502 objects in each cluster, cluster 1 starts at 502.
            d.clusters[c].objectStart = uint32_t(d.clusterObjects.size());
            d.clusters[c].objectCount = uint32_t(home[c].size());
            d.clusterObjects.insert(d.clusterObjects.end(), home[c].begin(), home[c].end());
        }
        return OcclusionKit::WriteDataSet(d);
    }();
    return bytes;
}

void OcclusionDataLoad_Ours(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = GetLargeDataSet();
    OcclusionModule module;
    for (auto _ : state)
    {
        // Read-only: the read-write form lets the compiler treat the pointer as
        // changed, and it is freed right after.
        OcclusionKit::DataSet* const data = module.LoadOcclusionData(bytes.data(), bytes.size());
        benchmark::DoNotOptimize(data);
        // Unloading is timed too, as the free is in the memcpy benchmark, and it keeps one copy
        // alive at a time.
        module.UnloadOcclusionData(data);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(OcclusionDataLoad_Ours);

void OcclusionDataLoad_Bound(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = GetLargeDataSet();
    for (auto _ : state)
    {
        // The same labelled block a load places the copy in.
        void* copy = VANTU_MALLOC_ALIGNED(kMemCulling, bytes.size(), 16);
        std::memcpy(copy, bytes.data(), bytes.size());
        // The copy is freed without being read, so without these two calls the memcpy could be
        // removed.
        benchmark::DoNotOptimize(copy);
        benchmark::ClobberMemory();
        VANTU_FREE(kMemCulling, copy);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(OcclusionDataLoad_Bound);
}  // namespace
