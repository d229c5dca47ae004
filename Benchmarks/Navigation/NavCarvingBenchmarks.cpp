// Carving: the polygon differences of eight box footprints over a tile of
// 256 quads (the cut alone, before merging) against the same differences
// through the polygon clipping library; and a carve pass over 16 tiles with
// 4 obstacles each on the engine's workers against the same per-tile work
// through TBB's parallel_for, with a one-thread run for the speed-up.
#include <benchmark/benchmark.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <polyclipping/clipper.hpp>
#include <vector>

#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Navigation/DynamicMesh.h"
#include "Runtime/Navigation/NavCarvedTile.h"
#include "Runtime/Navigation/NavMeshAllocatorHooks.h"
#include "Runtime/Navigation/NavMeshCarving.h"
#include "Runtime/Navigation/Tests/NavTileTestWriter.h"

namespace
{
// Cuts box footprints out of a tile's quads and rebuilds whole carved tiles, each beside a library
// counterpart. Both scenes are built once, on first use, and only read afterwards, so the sides
// work on identical input and parallel tasks can share it without locks. The cut benchmarks walk
// precomputed lists of the quads each box overlaps and sum the pieces produced, which keeps the
// work from being optimised away. The pass benchmarks run one routine per tile index, reached
// through a job callback on one side and a lambda on the other.
constexpr float kTileSize = 8.0f;
constexpr float kHeight = 2.0f;
constexpr float kRadius = 0.5f;
constexpr int kCells = 16;
// Clipper works on integer coordinates, so positions are scaled by 65536: 0.5 becomes 32768.
constexpr double kClipperScale = 1 << 16;

void InstallCarvingHooks()
{
    static const bool installed = []
    {
        NavMeshAllocatorHooks(&NavMeshLabelledAllocate, &NavMeshLabelledFree, &NavMeshLabelledTempAllocate,
                              &NavMeshLabelledTempFree, &NavMeshLabelledReallocate);
        return true;
    }();
    (void)installed;
}

struct Footprint
{
    // Minimum corner first, then maximum. The overlap test and the planes in CutScene rely on this
    // order.
    float x0, z0, x1, z1;
};

// The 256 quads of a tile and the eight boxes, with the quads each box touches.
struct CutScene
{
    std::vector<DynamicMesh::Polygon> quads;
    std::vector<Footprint> boxes;
    std::vector<dynamic_array<Plane>> planes;
    std::vector<std::vector<int>> touched;

    CutScene()
    {
        // 8 / 16 = 0.5 per cell. The quad at a given row and column has index row * 16 + column.
        const float cell = kTileSize / kCells;
        for (int row = 0; row < kCells; ++row)
            for (int column = 0; column < kCells; ++column)
            {
                const float x0 = column * cell, z0 = row * cell;
                DynamicMesh::Polygon quad(kMemAI);
                // The minimum corner goes first because the overlap test below reads corner 0 as
                // the quad's origin.
                quad.push_back(Vector3f(x0, 0, z0));
                quad.push_back(Vector3f(x0, 0, z0 + cell));
                quad.push_back(Vector3f(x0 + cell, 0, z0 + cell));
                quad.push_back(Vector3f(x0 + cell, 0, z0));
                quads.push_back(std::move(quad));
            }
        for (int i = 0; i < 8; ++i)
        {
            // Since 3 and 8 share no factor, (i * 3) % 8 takes each value from 0 to 7 once, which
            // gives the boxes eight different z centres. With these half sizes they all stay
            // inside the 8 x 8 tile.
            const float cx = 1.0f + 0.8f * float(i), cz = 1.2f + 0.7f * float((i * 3) % 8);
            const float hx = 0.45f + 0.05f * float(i % 3), hz = 0.5f + 0.04f * float(i % 4);
            const Footprint box{cx - hx, cz - hz, cx + hx, cz + hz};
            boxes.push_back(box);
            dynamic_array<Plane> p(kMemAI);
            // Normals point out of the box, so with normal . p + distance a point inside is
            // negative for all four planes. For box 0, x0 = 0.55 and a point at x = 1 gives -1 +
            // 0.55 = -0.45.
            p.push_back(Plane{Vector3f(-1, 0, 0), box.x0});
            p.push_back(Plane{Vector3f(0, 0, 1), -box.z1});
            p.push_back(Plane{Vector3f(1, 0, 0), -box.x1});
            p.push_back(Plane{Vector3f(0, 0, -1), box.z0});
            planes.push_back(std::move(p));
            std::vector<int> list;
            for (int q = 0; q < int(quads.size()); ++q)
            {
                const Vector3f& a = quads[size_t(q)][0];
                // Strict comparisons leave out quads that merely share an edge with the box. Box 0
                // spans x 0.55 to 1.45 and z 0.7 to 1.7, so it touches columns 1 and 2 in rows 1
                // to 3: quads 17, 18, 33, 34, 49 and 50.
                if (a.x < box.x1 && a.x + cell > box.x0 && a.z < box.z1 && a.z + cell > box.z0)
                    list.push_back(q);
            }
            touched.push_back(std::move(list));
        }
    }
};

const CutScene& Scene()
{
    static const CutScene scene;
    return scene;
}

void CarveCut_Ours(benchmark::State& state)
{
    const CutScene& scene = Scene();
    // The working containers live outside the loops and are reused from quad to quad.
    DynamicMesh::Polygon intersection(kMemAI);
    dynamic_array<uint8_t> codes(kMemAI);
    DynamicMesh::PolygonContainer pieces;
    // Scales with the tile: 8 * 6.1035156e-5 is about 0.00049 units.
    const float tolerance = kTileSize * 6.1035156e-5f;
    for (auto _ : state)
    {
        size_t produced = 0;
        for (size_t b = 0; b < scene.boxes.size(); ++b)
        {
            for (int q : scene.touched[b])
            {
                // Fills both the intersection and the codes that SubtractPolygon takes below, so
                // the two calls must be given the same quad, planes and tolerance. Each box cuts
                // the untouched quads of the scene, not the leftovers of the box before.
                DynamicMesh::IntersectPolygon(intersection, codes, scene.quads[size_t(q)], scene.planes[b], tolerance);
                // An empty intersection means there is nothing to subtract, so the quad adds no
                // pieces.
                if (intersection.empty())
                    continue;
                // Emptied for each quad, so that the count below adds the pieces of this quad
                // alone.
                pieces.clear();
                DynamicMesh::SubtractPolygon(pieces, scene.quads[size_t(q)], intersection, codes, scene.planes[b],
                                             tolerance);
                produced += pieces.size();
            }
        }
        benchmark::DoNotOptimize(produced);
    }
}
BENCHMARK(CarveCut_Ours);

void CarveCut_Peer(benchmark::State& state)
{
    const CutScene& scene = Scene();
    ClipperLib::Clipper clipper;
    ClipperLib::Paths solution;
    ClipperLib::Path subject(4), clip(4);
    // The conversion drops the fraction after scaling, so a coordinate moves by less than 1/65536
    // of a unit.
    auto fixed = [](float v) { return ClipperLib::cInt(double(v) * kClipperScale); };
    for (auto _ : state)
    {
        size_t produced = 0;
        for (size_t b = 0; b < scene.boxes.size(); ++b)
        {
            const Footprint& box = scene.boxes[b];
            // The clip outline depends on the box alone, so it is converted once and used for all
            // quads the box touches.
            clip[0] = ClipperLib::IntPoint(fixed(box.x0), fixed(box.z0));
            clip[1] = ClipperLib::IntPoint(fixed(box.x0), fixed(box.z1));
            clip[2] = ClipperLib::IntPoint(fixed(box.x1), fixed(box.z1));
            clip[3] = ClipperLib::IntPoint(fixed(box.x1), fixed(box.z0));
            for (int q : scene.touched[b])
            {
                const DynamicMesh::Polygon& quad = scene.quads[size_t(q)];
                for (int k = 0; k < 4; ++k)
                    subject[size_t(k)] = ClipperLib::IntPoint(fixed(quad[size_t(k)].x), fixed(quad[size_t(k)].z));
                // Clipper keeps the paths added to it. Without this call, earlier quads and boxes
                // would take part in the next difference.
                clipper.Clear();
                clipper.AddPath(subject, ClipperLib::ptSubject, true);
                clipper.AddPath(clip, ClipperLib::ptClip, true);
                // Under the non-zero rule a simple outline is filled whichever way it winds, so
                // the corner order of quads and boxes does not matter.
                clipper.Execute(ClipperLib::ctDifference, solution, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
                produced += solution.size();
            }
        }
        benchmark::DoNotOptimize(produced);
    }
}
BENCHMARK(CarveCut_Peer);

// 16 tiles of 8 x 8 quads with 4 boxes each, the shapes sorted as the jobs sort them.
struct PassScene
{
    std::vector<std::vector<unsigned char>> tiles;
    std::vector<std::vector<CarveShape>> shapes;

    PassScene()
    {
        for (int t = 0; t < 16; ++t)
        {
            NavTileGrid grid;
            // Lays the tiles out 4 by 4: tile 6 gets x = 2 and y = 1.
            grid.tileX = t % 4;
            grid.tileY = t / 4;
            grid.cells = 8;
            tiles.push_back(WriteNavTile(MakeNavTileGrid(grid)));
            std::vector<CarveShape> list;
            for (int i = 0; i < 4; ++i)
            {
                CarveShape s{};
                // Three shapes of kind 1 and a last one of kind 0 in each tile, so a pass meets
                // both kinds.
                s.kind = i == 3 ? 0 : 1;
                // Centres are in world units, offset by the tile's corner. Shape 1 of tile 6 lies
                // at x = 16 + 1.5 + 1.7 = 19.2 and z = 8 + 2 + 1.3 = 11.3.
                s.center = Vector3f(float(grid.tileX) * kTileSize + 1.5f + 1.7f * float(i), 0.0f,
                                    float(grid.tileY) * kTileSize + 2.0f + 1.3f * float(i));
                s.extents = Vector3f(0.6f, 1.0f, 0.8f);
                s.xAxis = Vector3f(1, 0, 0);
                s.yAxis = Vector3f(0, 1, 0);
                s.zAxis = Vector3f(0, 0, 1);
                // Centre plus or minus extents bounds the box exactly because its axes are the
                // world axes. A rotated box would need wider bounds.
                s.bounds.m_Min = s.center - s.extents;
                s.bounds.m_Max = s.center + s.extents;
                list.push_back(s);
            }
            std::sort(list.begin(), list.end(), CarveShapeLess);
            shapes.push_back(list);
        }
    }

    // Reads the shared scene and keeps its output in locals, so different indices can run at the
    // same time. The carved tile is freed at once, which makes allocation and release part of the
    // timing on both sides.
    void CarveTile(size_t i) const
    {
        unsigned char* data = nullptr;
        int size = 0;
        BuildCarvedTile(data, size, tiles[i].data(), int(tiles[i].size()), int(shapes[i].size()), shapes[i].data(),
                        kHeight, kRadius, kTileSize);
        NavMeshTileFree(data);
    }
};

const PassScene& Pass()
{
    // Both pass benchmarks reach the scene through this function, so the hooks are in place before
    // a tile is written or carved.
    InstallCarvingHooks();
    static const PassScene scene;
    return scene;
}

void CarveJob(void* userData, uint32_t index)
{
    static_cast<const PassScene*>(userData)->CarveTile(index);
}

// The scene is fetched before the scheduler is created, which keeps its construction outside the
// timed loop. Zero processors selects the default scheduler.
void RunPassOurs(benchmark::State& state, int processors)
{
    const PassScene& scene = Pass();
    if (processors > 0)
        CreateJobSchedulerForProcessorCount(processors);
    else
        CreateJobScheduler();
    for (auto _ : state)
    {
        JobFence fence;
        // The job interface takes a plain void pointer, hence the const_cast. CarveJob casts back
        // to const, so the scene is not modified.
        ScheduleJobForEach(fence, &CarveJob, const_cast<PassScene*>(&scene), uint32_t(scene.tiles.size()), nullptr,
                           kScheduleJobDirect);
        // Waits for all 16 tiles, so an iteration ends with its own work done and no job is left
        // when the scheduler is destroyed.
        SyncJobFence(fence);
    }
    state.counters["workers"] = double(GetJobWorkerCount());
    DestroyJobScheduler();
}

void CarvePass_Ours(benchmark::State& state)
{
    RunPassOurs(state, 0);
}
BENCHMARK(CarvePass_Ours)->UseRealTime()->Unit(benchmark::kMicrosecond);

void CarvePass_Peer(benchmark::State& state)
{
    const PassScene& scene = Pass();
    for (auto _ : state)
        tbb::parallel_for(size_t(0), scene.tiles.size(), [&scene](size_t i) { scene.CarveTile(i); });
}
BENCHMARK(CarvePass_Peer)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The same pass without workers, for the speed-up the workers give.
void CarvePassOneThread(benchmark::State& state)
{
    RunPassOurs(state, 1);
}
BENCHMARK(CarvePassOneThread)->UseRealTime()->Unit(benchmark::kMicrosecond);
}  // namespace
