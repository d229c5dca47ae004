// Culling 100,000 single-mesh trees along a camera path through the spatial
// tree, against a brute-force loop testing every instance's horizontal
// distance and frustum; and far-tree billboard meshes against plain arrays.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Image/ImagePixelReads.h"
#include "Runtime/Managers/Rand.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Mesh/MeshFilter.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Terrain/DetailDatabase.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TreeRenderer.h"

namespace
{
const Vector3f kForestSize(2000.0f, 100.0f, 2000.0f);
const Vector3f kForestPosition(0.0f, 0.0f, 0.0f);
constexpr int kForestTrees = 100000;
constexpr int kPathSteps = 16;

float RandomUnit(Rand& random)
{
    return (float)(random.Get() & 0xFFFFFF) / 16777216.0f;
}

struct Forest
{
    TerrainData* data = nullptr;
    std::unique_ptr<TreeRenderer> renderer;
    std::vector<Matrix4x4f> views;
    std::vector<Vector3f> positions;
    Forest()
    {
        EnsureEngineClassesInitialized();
        data = MakeLiveObject<TerrainData>();
        Vantu::GameObject* prefab = CreateGameObject("cone", nullptr);
        prefab->SetIsPersistent(true);
        Mesh* mesh = MakeLiveObject<Mesh>();
        mesh->SetBounds(AABB{Vector3f(0.0f, 5.0f, 0.0f), Vector3f(2.0f, 5.0f, 2.0f)});
        static_cast<MeshFilter*>(AddComponent(*prefab, MeshFilter::kClassID, nullptr, nullptr))->SetMeshPPtr(mesh);
        MeshRenderer* meshRenderer =
            static_cast<MeshRenderer*>(AddComponent(*prefab, MeshRenderer::kClassID, nullptr, nullptr));
        meshRenderer->SetMaterialCount(1);
        meshRenderer->SetMaterial(MakeLiveObject<Vantu::Material>(), 0);
        TreeDatabase& trees = data->GetTreeDatabase();
        TreePrototype prototype;
        prototype.prefab = prefab;
        trees.GetTreePrototypes().push_back(prototype);
        Rand random(7);
        for (int i = 0; i < kForestTrees; ++i)
        {
            TreeInstance instance;
            instance.position = Vector3f(RandomUnit(random), 0.0f, RandomUnit(random));
            instance.widthScale = instance.heightScale = 1.0f;
            trees.GetInstances().push_back(instance);
        }
        trees.RefreshPrototypes();
        renderer.reset(new TreeRenderer(trees, kForestSize, kForestPosition));
        // A camera flying across and turning, a 60-degree view to 500 m.
        for (int step = 0; step < kPathSteps; ++step)
        {
            const Vector3f eye(900.0f + 2.0f * (float)step, 20.0f, 900.0f + 1.5f * (float)step);
            const float yaw = 0.01f * (float)step;
            Matrix4x4f projection, view, clip;
            projection.SetPerspective(60.0f, 1.5f, 0.3f, 500.0f);
            view.SetIdentity();
            const float c = std::cos(yaw), s = std::sin(yaw);
            // World to camera: turn by -yaw about y, then move the eye to the origin; looking down -z.
            view.Get(0, 0) = c;
            view.Get(0, 2) = -s;
            view.Get(2, 0) = s;
            view.Get(2, 2) = c;
            view.Get(0, 3) = -(c * eye.x - s * eye.z);
            view.Get(1, 3) = -eye.y;
            view.Get(2, 3) = -(s * eye.x + c * eye.z);
            MultiplyMatrices4x4(projection, view, clip);
            views.push_back(clip);
            positions.push_back(eye);
        }
    }
};

Forest& TheForest()
{
    static Forest forest;
    return forest;
}

void TreeCulling_Ours(benchmark::State& state)
{
    Forest& forest = TheForest();
    TreeRenderer& renderer = *forest.renderer;
    dynamic_array<int64_t> singles(kMemTempAlloc);
    const float meshLimit = 55.0f * 55.0f, treeLimit = 500.0f * 500.0f;
    for (auto _ : state)
    {
        size_t drawn = 0;
        for (int step = 0; step < kPathSteps; ++step)
        {
            Plane planes[6];
            ExtractProjectionPlanes(forest.views[(size_t)step], planes);
            singles.clear();
            renderer.BeginBillboardFrame();
            renderer.CullTreeBinaryTree(renderer.GetSpatialTree(), planes, singles, forest.positions[(size_t)step],
                                        meshLimit, treeLimit);
            renderer.RetireUnusedBillboardNodes();
            drawn += singles.size() + renderer.GetMeshList().size() + renderer.GetUsedBillboardNodes().size();
        }
        benchmark::DoNotOptimize(drawn);
    }
}
BENCHMARK(TreeCulling_Ours)->Unit(benchmark::kMillisecond);

void TreeCulling_Peer(benchmark::State& state)
{
    Forest& forest = TheForest();
    const TreeDatabase& trees = forest.data->GetTreeDatabase();
    const dynamic_array<TreeInstance>& all = trees.GetInstances();
    const AABB& prototypeBounds = trees.GetPrototypes()[0].bounds;
    std::vector<int64_t> visible;
    const float treeLimit = 500.0f * 500.0f;
    for (auto _ : state)
    {
        size_t drawn = 0;
        for (int step = 0; step < kPathSteps; ++step)
        {
            Plane planes[6];
            ExtractProjectionPlanes(forest.views[(size_t)step], planes);
            const Vector3f& p = forest.positions[(size_t)step];
            visible.clear();
            for (size_t i = 0; i < all.size(); ++i)
            {
                const TreeInstance& instance = all[i];
                const Vector3f w(instance.position.x * kForestSize.x, instance.position.y * kForestSize.y,
                                 instance.position.z * kForestSize.z);
                const float dx = w.x - p.x, dz = w.z - p.z;
                if (!(dx * dx + dz * dz < treeLimit))
                    continue;
                const AABB box{w + prototypeBounds.m_Center, prototypeBounds.m_Extent};
                if (IntersectAABBFrustum(box, planes))
                    visible.push_back((int64_t)i);
            }
            drawn += visible.size();
        }
        benchmark::DoNotOptimize(drawn);
    }
}
BENCHMARK(TreeCulling_Peer)->Unit(benchmark::kMillisecond);

// Billboard quads of 10,000 instances into a mesh, against a plain loop
// writing the same 32-byte vertices and 16-bit indices into arrays.
constexpr int kBillboardTrees = 10000;

void TreeBillboardMesh_Ours(benchmark::State& state)
{
    Forest& forest = TheForest();
    dynamic_array<int64_t> list(kMemTempAlloc);
    for (int i = 0; i < kBillboardTrees; ++i)
        list.push_back(i);
    for (auto _ : state)
    {
        Mesh* mesh = CreateTerrainOwnedMesh();
        forest.renderer->FillBillboardMesh(*mesh, list, true);
        benchmark::DoNotOptimize(mesh->GetVertexCount());
        DestroySingleObject(mesh);
    }
}
BENCHMARK(TreeBillboardMesh_Ours)->Unit(benchmark::kMillisecond);

struct PlainBillboardVertex
{
    Vector3f position;
    ColorRGBA32 colour;
    float u, v, x, y;
};
static_assert(sizeof(PlainBillboardVertex) == 32, "the billboard vertex is 32 bytes");

void TreeBillboardMesh_Peer(benchmark::State& state)
{
    Forest& forest = TheForest();
    const TreeDatabase& trees = forest.data->GetTreeDatabase();
    const dynamic_array<TreeInstance>& all = trees.GetInstances();
    const TreeDatabase::Prototype& p = trees.GetPrototypes()[0];
    for (auto _ : state)
    {
        std::vector<PlainBillboardVertex> vertices(kBillboardTrees * 4);
        std::vector<uint16_t> indices(kBillboardTrees * 6);
        Vector3f low(INFINITY, INFINITY, INFINITY), high(-INFINITY, -INFINITY, -INFINITY);
        for (int k = 0; k < kBillboardTrees; ++k)
        {
            const TreeInstance& instance = all[(size_t)k];
            const Vector3f w(instance.position.x * kForestSize.x, instance.position.y * kForestSize.y,
                             instance.position.z * kForestSize.z);
            const float ws = instance.widthScale, hs = instance.heightScale, h = p.treeHeight, wd = p.treeWidth;
            const float m = std::max(h, wd), pad = (m - h) * 0.5f;
            const ColorRGBA32 colour =
                ConvertColorToColor32(ColorRGBAf(instance.color.r / 255.0f * (instance.lightmapColor.r / 255.0f),
                                                 instance.color.g / 255.0f * (instance.lightmapColor.g / 255.0f),
                                                 instance.color.b / 255.0f * (instance.lightmapColor.b / 255.0f),
                                                 instance.color.a / 255.0f * (instance.lightmapColor.a / 255.0f)));
            for (int corner = 0; corner < 4; ++corner)
            {
                PlainBillboardVertex& v = vertices[(size_t)(4 * k + corner)];
                const bool right = (corner & 1) != 0, top = corner >= 2;
                v.position = w;
                v.colour = colour;
                v.u = right ? 0.5f : 0.0f;
                v.v = (top ? 0.5f : -0.5f) * ws * m;
                v.x = (right ? 0.5f : -0.5f) * ws * wd;
                v.y = top ? hs * (p.treeTop + pad) : -hs * (h - p.treeTop + pad);
            }
            const Vector3f centre(w.x, w.y + hs * (p.treeTop - h * 0.5f), w.z);
            const Vector3f extent(ws * wd * 0.5f, hs * h * 0.5f, ws * wd * 0.5f);
            for (int axis = 0; axis < 3; ++axis)
            {
                low[axis] = std::min(low[axis], centre[axis] - extent[axis]);
                high[axis] = std::max(high[axis], centre[axis] + extent[axis]);
            }
            uint16_t* out = &indices[(size_t)(6 * k)];
            const uint16_t base = (uint16_t)(4 * k);
            out[0] = base;
            out[1] = (uint16_t)(base + 1);
            out[2] = (uint16_t)(base + 2);
            out[3] = (uint16_t)(base + 2);
            out[4] = (uint16_t)(base + 1);
            out[5] = (uint16_t)(base + 3);
        }
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(indices.data());
        benchmark::DoNotOptimize(low);
        benchmark::DoNotOptimize(high);
    }
}
BENCHMARK(TreeBillboardMesh_Peer)->Unit(benchmark::kMillisecond);
}  // namespace
