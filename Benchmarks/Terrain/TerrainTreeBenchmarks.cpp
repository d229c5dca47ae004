// Culling 100,000 single-mesh trees along a camera path through the spatial
// tree, against a brute-force loop testing every instance's horizontal
// distance and frustum; far-tree billboard meshes against plain arrays; and
// the terrain module's main-thread work of one frame over a terrain with
// details and 20,000 trees, half of them LOD trees with wind.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/IntermediateRenderers.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Image/ImagePixelReads.h"
#include "Runtime/Managers/Rand.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Mesh/MeshFilter.h"
#include "Runtime/Mono/Tests/ScriptingTestSupport.h"
#include "Runtime/Renderers/BillboardAsset.h"
#include "Runtime/Renderers/BillboardRenderer.h"
#include "Runtime/Renderers/LODGroup.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Tests/ShaderPassTestSupport.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"
#include "Runtime/Terrain/DetailDatabase.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainManager.h"
#include "Runtime/Terrain/Tests/TerrainDataTestWriter.h"
#include "Runtime/Terrain/Tree.h"
#include "Runtime/Terrain/TreeRenderer.h"
#include "Runtime/Terrain/TreeWindAsset.h"
#include "Runtime/Terrain/TreeWindManager.h"
#include "Runtime/Wind/WindZone.h"

namespace
{
// Tree positions are stored as fractions of this size. The renderer receives it as an argument,
// while the plain loops multiply by it themselves, so both sides work in the same world units.
const Vector3f kForestSize(2000.0f, 100.0f, 2000.0f);
const Vector3f kForestPosition(0.0f, 0.0f, 0.0f);
constexpr int kForestTrees = 100000;
constexpr int kPathSteps = 16;

// Keeps 24 random bits, which a float holds exactly, and divides by 2 to the 24th. The largest
// result is 16777215 / 16777216, so 1 is never returned and a position stays inside the terrain.
float RandomUnit(Rand& random)
{
    return (float)(random.Get() & 0xFFFFFF) / 16777216.0f;
}

// Shared by the culling and billboard mesh benchmarks, so both sides of a comparison see the same
// instances. The views and positions lists run in parallel, one entry per path step.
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
        // Centre and half-size: a box 4 wide and 10 tall with its foot at y = 0, so a tree stands
        // on the ground at its instance position.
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
        // A fixed seed gives the same forest in each run, which keeps timings comparable.
        Rand random(7);
        for (int i = 0; i < kForestTrees; ++i)
        {
            TreeInstance instance;
            instance.position = Vector3f(RandomUnit(random), 0.0f, RandomUnit(random));
            instance.widthScale = instance.heightScale = 1.0f;
            trees.GetInstances().push_back(instance);
        }
        // Comes after the prototype and the instances are in place and before the renderer is
        // created. The plain loops later take bounds and tree sizes from GetPrototypes()[0].
        trees.RefreshPrototypes();
        renderer.reset(new TreeRenderer(trees, kForestSize, kForestPosition));
        // A camera flying across and turning, a 60-degree view to 500 m.
        for (int step = 0; step < kPathSteps; ++step)
        {
            // Moves 2 m in x and 1.5 m in z, so 2.5 m a step, while the yaw grows by 0.01 radian.
            // Successive views overlap heavily, as they do in a real flight.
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
            // The last column is minus the rotated eye, which sends the eye itself to the origin.
            // At step 0 the yaw is 0 and the column is (-900, -20, -900). The signs must match the
            // rotation terms above, or the view would turn about the wrong point.
            view.Get(0, 3) = -(c * eye.x - s * eye.z);
            view.Get(1, 3) = -eye.y;
            view.Get(2, 3) = -(s * eye.x + c * eye.z);
            MultiplyMatrices4x4(projection, view, clip);
            // What is stored is the combined world-to-clip matrix, not the bare view, because the
            // benchmarks extract world-space frustum planes straight from it.
            views.push_back(clip);
            positions.push_back(eye);
        }
    }
};

// Built on the first call, which the benchmarks make before their timed loops, so planting the
// 100,000 trees is not measured.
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
    // Squared distances, so that no square root is needed: 55 m becomes 3025 and 500 m becomes
    // 250000. The outer limit equals the far plane of the views and the limit used by the
    // brute-force loop.
    const float meshLimit = 55.0f * 55.0f, treeLimit = 500.0f * 500.0f;
    for (auto _ : state)
    {
        size_t drawn = 0;
        for (int step = 0; step < kPathSteps; ++step)
        {
            Plane planes[6];
            ExtractProjectionPlanes(forest.views[(size_t)step], planes);
            singles.clear();
            // The billboard frame is opened before the cull and unused nodes are retired after it,
            // with the lists read last. Keep this order for each step, since the renderer carries
            // its billboard nodes from one step to the next.
            renderer.BeginBillboardFrame();
            renderer.CullTreeBinaryTree(renderer.GetSpatialTree(), planes, singles, forest.positions[(size_t)step],
                                        meshLimit, treeLimit);
            renderer.RetireUnusedBillboardNodes();
            // Adds up single trees, meshes and billboard nodes, so it is not a number of trees and
            // cannot be compared with the peer's count. It serves to keep the results in use.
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
    // One prototype serves the whole forest, so its bounds are looked up once, outside the loop.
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
                // Turns the stored fraction into world units. The forest's position is zero, so no
                // offset is added here; moving the forest would require one.
                const Vector3f w(instance.position.x * kForestSize.x, instance.position.y * kForestSize.y,
                                 instance.position.z * kForestSize.z);
                const float dx = w.x - p.x, dz = w.z - p.z;
                // Height is left out, as the limit is a horizontal one. This cheap test runs
                // before the frustum test, and a tree exactly at the limit is dropped.
                if (!(dx * dx + dz * dz < treeLimit))
                    continue;
                // The prototype's box is moved but not scaled, which is right because the setup
                // gives all instances a scale of 1.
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

// Takes the first 10,000 instances, the same ones the peer reads, and fills one mesh with them. No
// culling is involved.
void TreeBillboardMesh_Ours(benchmark::State& state)
{
    Forest& forest = TheForest();
    dynamic_array<int64_t> list(kMemTempAlloc);
    for (int i = 0; i < kBillboardTrees; ++i)
        list.push_back(i);
    for (auto _ : state)
    {
        // The mesh is created and destroyed inside the timed loop. The peer likewise allocates its
        // arrays in each iteration, so both sides pay for fresh storage.
        Mesh* mesh = CreateTerrainOwnedMesh();
        forest.renderer->FillBillboardMesh(*mesh, list, true);
        benchmark::DoNotOptimize(mesh->GetVertexCount());
        DestroySingleObject(mesh);
    }
}
BENCHMARK(TreeBillboardMesh_Ours)->Unit(benchmark::kMillisecond);

// 12 bytes of position, 4 of colour and four floats make 32 with no padding. Adding a field or
// reordering them may change the size, which the assertion below would catch.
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
        // Starting from inverted infinite bounds lets the first instance set both ends without a
        // special case.
        Vector3f low(INFINITY, INFINITY, INFINITY), high(-INFINITY, -INFINITY, -INFINITY);
        for (int k = 0; k < kBillboardTrees; ++k)
        {
            const TreeInstance& instance = all[(size_t)k];
            const Vector3f w(instance.position.x * kForestSize.x, instance.position.y * kForestSize.y,
                             instance.position.z * kForestSize.z);
            const float ws = instance.widthScale, hs = instance.heightScale, h = p.treeHeight, wd = p.treeWidth;
            // A tree wider than tall is padded above and below until the quad is as tall as it is
            // wide. With height 4 and width 10, m is 10 and pad is 3; with height 10 and width 4,
            // pad is 0.
            const float m = std::max(h, wd), pad = (m - h) * 0.5f;
            const ColorRGBA32 colour =
                ConvertColorToColor32(ColorRGBAf(instance.color.r / 255.0f * (instance.lightmapColor.r / 255.0f),
                                                 instance.color.g / 255.0f * (instance.lightmapColor.g / 255.0f),
                                                 instance.color.b / 255.0f * (instance.lightmapColor.b / 255.0f),
                                                 instance.color.a / 255.0f * (instance.lightmapColor.a / 255.0f)));
            for (int corner = 0; corner < 4; ++corner)
            {
                PlainBillboardVertex& v = vertices[(size_t)(4 * k + corner)];
                // Bit 0 of the corner selects right, and corners 2 and 3 are the top, giving the
                // order bottom left, bottom right, top left, top right that the indices below
                // expect.
                const bool right = (corner & 1) != 0, top = corner >= 2;
                // All four corners hold the same world position. What sets them apart are the
                // offsets in x and y, so the quad has no size until those are applied.
                v.position = w;
                v.colour = colour;
                v.u = right ? 0.5f : 0.0f;
                v.v = (top ? 0.5f : -0.5f) * ws * m;
                v.x = (right ? 0.5f : -0.5f) * ws * wd;
                // Top and bottom are measured from the tree's position and lie hs x (h + 2 x pad)
                // = hs x m apart. With treeTop and h both 10, no padding and scale 1, the quad
                // reaches from 0 to 10.
                v.y = top ? hs * (p.treeTop + pad) : -hs * (h - p.treeTop + pad);
            }
            // The bounds follow the tree's own height and width, without the padding of the quad.
            // With treeTop and h at 10 the centre is 5 up and the half-height 5.
            const Vector3f centre(w.x, w.y + hs * (p.treeTop - h * 0.5f), w.z);
            const Vector3f extent(ws * wd * 0.5f, hs * h * 0.5f, ws * wd * 0.5f);
            for (int axis = 0; axis < 3; ++axis)
            {
                low[axis] = std::min(low[axis], centre[axis] - extent[axis]);
                high[axis] = std::max(high[axis], centre[axis] + extent[axis]);
            }
            uint16_t* out = &indices[(size_t)(6 * k)];
            // The last tree starts at vertex 39,996 and ends at 39,999, below the 65,536 that 16
            // bits can address. More than 16,384 trees would overflow this index.
            const uint16_t base = (uint16_t)(4 * k);
            // Two triangles, 0-1-2 and 2-1-3, share the edge from corner 1 to corner 2 and wind
            // the same way.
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

// A 1024 x 1024 terrain (4 splat layers, two grass layers drawn to 80 m) with
// 10,000 single-mesh trees and 10,000 LOD trees (a mesh with a wind asset,
// then a billboard), one camera flying 20 m above it under a directional
// wind, turning all the while.
// Compiles the programs, so that the trunk's shader is supported, and hands
// out render surfaces, so that the imposters' texture is made once and drawn
// into as the turns ask instead of failing again every frame.
class ForestDevice : public ShaderPassTesting::CombinerProgramDevice
{
public:
    RenderSurfaceHandle CreateRenderColorSurface(TextureID texture, int width, int height, int samples, int, int,
                                                 int, uint32_t) override
    {
        return m_Surfaces.Make(texture, width, height, samples, true);
    }
    RenderSurfaceHandle CreateRenderDepthSurface(TextureID texture, int width, int height, int samples, int, int,
                                                 uint32_t) override
    {
        return m_Surfaces.Make(texture, width, height, samples, false);
    }
    // The handle is passed to Free before it is set to null, since the store needs it to find the
    // surface. The caller is left without a stale handle.
    void DestroyRenderSurface(RenderSurfaceHandle* surface) override
    {
        m_Surfaces.Free(*surface);
        *surface = nullptr;
    }

private:
    OwnedRenderSurfaces m_Surfaces;
};

// Builds the scene once and then advances it frame by frame through Step. It owns the device, and
// possibly the terrain manager, that the engine is pointed at, so it has to outlive their use;
// ForestFrame keeps it in a static for that reason.
struct ForestFrameSetup
{
    ForestDevice device;
    // Registered with the engine just when no terrain manager exists yet. Otherwise it stays idle
    // and the existing one does the work.
    TerrainManager ownManager;
    ITerrainManager* terrains = nullptr;
    TerrainManager* manager = nullptr;
    Terrain* terrain = nullptr;
    Camera* camera = nullptr;
    TerrainData* data = nullptr;
    // Kept between frames so that Step can reuse their storage. Their contents are rebuilt in each
    // call.
    dynamic_array<int32_t> visible{kMemTempAlloc};
    dynamic_array<uint8_t> done{kMemTempAlloc};
    // Drives the camera path and the wind time. It is not reset, so warm-up and repeated runs of
    // the benchmark continue the same flight.
    int frame = 0;

    static Vantu::GameObject& MakeObject(const char* name, const char* component = nullptr)
    {
        // The names form a list ended by null. Without a component, the null default ends the list
        // early and the object gets just its Transform.
        Vantu::GameObject* object = CreateGameObject(name, "Transform", component, nullptr);
        object->SetHideFlags(61);
        return *object;
    }
    static float Hills(float u, float v) { return 0.3f + 0.15f * std::sin(6.0f * u) * std::cos(5.0f * v); }
    // The LOD prefab: a wind-driven mesh in LOD 0, a billboard in LOD 1.
    static Vantu::GameObject* MakeLODPrefab(Mesh* mesh)
    {
        Vantu::GameObject& prefab = MakeObject("lod tree");
        Vantu::GameObject& trunk = MakeObject("trunk");
        MeshRenderer* meshRenderer = static_cast<MeshRenderer*>(AddComponent(trunk, MeshRenderer::kClassID, nullptr, nullptr));
        meshRenderer->SetSharedMesh(PPtr<Mesh>(mesh));
        meshRenderer->SetMaterialCount(1);
        // A shader that declares the wind quality: the trunk asks for wind.
        Shader* shader = MakeLiveObject<Shader>();
        shader->SetScriptTextAndApply(
            std::string("Shader \"Bench/LOD Tree\" { Properties { _WindQuality (\"Wind\", Float) = 1 } SubShader { Pass { ") +
            ShaderPassTesting::kWhiteProgramsGLES3 + " } } }");
        Vantu::Material* material = MakeLiveObject<Vantu::Material>();
        material->SetShader(shader);
        material->SetFloat(FastPropertyName::Intern("_WindQuality"), 1.0f);
        meshRenderer->SetMaterial(material, 0);
        TreeWindAsset* wind = MakeLiveObject<TreeWindAsset>();
        // Ones in the first oscillation curve and in both responses give the wind parameters
        // non-zero values to work on. SetParamsChanged has to come after these writes.
        for (int j = 0; j < kTreeWindCurveSamples; ++j)
            wind->m_Wind.m_Params.m_Oscillation[0][j] = 1.0f;
        wind->m_Wind.m_Params.m_StrengthResponse = 1.0f;
        wind->m_Wind.m_Params.m_DirectionResponse = 1.0f;
        wind->SetParamsChanged();
        static_cast<Tree*>(AddComponent(trunk, Tree::kClassID, nullptr, nullptr))
            ->SetTreeWindAsset(PPtr<TreeWindAsset>(wind));
        BillboardAsset* asset = MakeLiveObject<BillboardAsset>();
        BillboardData& board = asset->GetWritableData();
        // The card is 4 wide and 10 tall, the size of the mesh bounds used for the first level, so
        // both levels describe a tree of the same size.
        board.width = 4.0f;
        board.height = 10.0f;
        for (int i = 0; i < 8; ++i)
        {
            // Eight images lie side by side, an eighth of the texture wide each: image 3 starts at
            // 0.375. The rotated list gets one entry per image and must stay the same length.
            board.imageTexCoords.push_back(BillboardRect(Vector4f(0.125f * float(i), 0.0f, 0.125f, 1.0f)));
            board.rotated.push_back(0);
        }
        // Bit 0 of v is x and bit 1 is y, which gives the corners (0, 0), (1, 0), (0, 1) and (1,
        // 1). The indices below join them into two triangles.
        for (int v = 0; v < 4; ++v)
            board.vertices.push_back(BillboardVertex(Vector2f(float(v & 1), float(v >> 1))));
        for (uint16_t i : {0, 1, 2, 2, 1, 3})
            board.indices.push_back(i);
        board.material = MakeLiveObject<Vantu::Material>();
        Vantu::GameObject& card = MakeObject("card");
        BillboardRenderer* billboard =
            static_cast<BillboardRenderer*>(AddComponent(card, BillboardRenderer::kClassID, nullptr, nullptr));
        billboard->SetBillboard(PPtr<BillboardAsset>(asset));
        // The group sits on the root object and reaches the trunk and the card through its
        // renderer lists; nothing here makes them children of the root.
        LODGroup* group = static_cast<LODGroup*>(AddComponent(prefab, LODGroup::kClassID, nullptr, nullptr));
        group->SetSize(10.0f);
        std::vector<LOD> levels(2);
        // Thresholds are fractions of the screen height and must fall from level to level: the
        // mesh is used down to 20%, the billboard from there down to 1%.
        levels[0].screenRelativeHeight = 0.2f;
        levels[0].renderers = {LODRenderer{PPtr<Renderer>(meshRenderer)}};
        levels[1].screenRelativeHeight = 0.01f;
        levels[1].renderers = {LODRenderer{PPtr<Renderer>(billboard)}};
        group->GetLODs() = levels;
        // Left until the last component has been added, for the same reason as with the cone
        // below.
        prefab.SetIsPersistent(true);
        return &prefab;
    }

    ForestFrameSetup()
    {
        EnsureEngineClassesInitialized();
        // The engine's device is swapped for the duration of the build, so that resources are made
        // on this setup's own device, and put back at the end. The benchmark swaps it in again for
        // its frames.
        GfxDevice* saved = GetGfxDevice();
        SetGfxDevice(&device);
        terrains = GetTerrainManagerInterface();
        if (terrains == nullptr)
        {
            SetTerrainManagerInterface(&ownManager);
            terrains = &ownManager;
        }
        manager = static_cast<TerrainManager*>(terrains);
        data = MakeLiveObject<TerrainData>();
        data->SetHideFlags(61);
        FillTerrainTestAsset(*data, 5, 4, 64, 8, 2, 0);
        FillTerrainTestHeights(data->GetHeightmap(), 5, Hills);
        // With 5 levels and a spacing of 2, the terrain is 1024 m on a side. Step relies on that
        // number when it divides by 1024, so the two must change together.
        data->GetHeightmap().SetScale(Vector3f(2.0f, 100.0f, 2.0f));
        Texture2D* grass = MakeLiveObject<Texture2D>();
        grass->InitTexture(16, 16, kTexFormatARGB32, kTextureInitMipMap, 1);
        DetailDatabase& details = data->GetDetailDatabase();
        for (DetailPrototype& prototype : details.m_DetailPrototypes)
        {
            prototype.prototypeTexture = PPtr<Texture2D>(grass->GetInstanceID());
            prototype.renderMode = (int32_t)DetailRenderMode::Grass;
        }
        // Follows the edits to texture and render mode, so that what is derived from the
        // prototypes reflects them.
        details.RefreshPrototypes();

        Mesh* mesh = MakeLiveObject<Mesh>();
        mesh->SetBounds(AABB{Vector3f(0.0f, 5.0f, 0.0f), Vector3f(2.0f, 5.0f, 2.0f)});
        Vantu::GameObject& cone = MakeObject("cone");
        static_cast<MeshFilter*>(AddComponent(cone, MeshFilter::kClassID, nullptr, nullptr))->SetMeshPPtr(mesh);
        MeshRenderer* coneRenderer =
            static_cast<MeshRenderer*>(AddComponent(cone, MeshRenderer::kClassID, nullptr, nullptr));
        coneRenderer->SetMaterialCount(1);
        coneRenderer->SetMaterial(MakeLiveObject<Vantu::Material>(), 0);
        // Prefabs take no components once they are assets.
        cone.SetIsPersistent(true);
        TreeDatabase& trees = data->GetTreeDatabase();
        TreePrototype single, lod;
        single.prefab = &cone;
        lod.prefab = MakeLODPrefab(mesh);
        // The filled asset's prototypes have no prefabs.
        trees.GetTreePrototypes().clear();
        trees.GetInstances().clear();
        // The order fixes the numbering: index 0 is the single mesh and index 1 the LOD tree,
        // which the alternating instance index below depends on.
        trees.GetTreePrototypes().push_back(single);
        trees.GetTreePrototypes().push_back(lod);
        Rand random(11);
        const Heightmap& heights = data->GetHeightmap();
        for (int i = 0; i < 20000; ++i)
        {
            TreeInstance instance;
            const float u = RandomUnit(random), v = RandomUnit(random);
            // Tree positions are fractions on all three axes, so the interpolated height is
            // divided by the terrain's height. That puts the foot of a tree on the ground.
            instance.position = Vector3f(u, heights.GetInterpolatedHeight(u, v) / heights.GetSize().y, v);
            // One random number sets both scales, from 0.8 to just under 1.2, so trees vary in
            // size but keep their proportions.
            instance.widthScale = instance.heightScale = 0.8f + 0.4f * RandomUnit(random);
            instance.rotation = 6.28f * RandomUnit(random);
            instance.color = instance.lightmapColor = ColorRGBA32{255, 255, 255, 255};
            // Alternates between the two prototypes, giving exactly 10,000 trees of each kind,
            // mixed over the whole terrain.
            instance.index = i & 1;
            trees.GetInstances().push_back(instance);
        }
        {
            LogEntryRecorder quiet;  // the benchmark's materials have no tree shaders
            trees.RefreshPrototypes();
        }

        Vantu::GameObject& ground = MakeObject("Forest floor");
        terrain = static_cast<Terrain*>(AddComponentByName(ground, "Terrain", nullptr));
        terrain->m_SplatMapDistance = 0.0f;
        terrain->m_DetailObjectDistance = 80.0f;
        // The data is handed over once heights, details and trees are complete and the terrain's
        // distances are set, so the terrain does not see a half-filled asset.
        terrain->SetTerrainData(PPtr<TerrainData>(data));
        Vantu::GameObject& zone = MakeObject("Wind");
        static_cast<WindZone*>(AddComponent(zone, WindZone::kClassID, nullptr, nullptr))->m_Mode =
            kWindZoneDirectional;
        Vantu::GameObject& eye = MakeObject("Eye", "Camera");
        camera = static_cast<Camera*>(eye.GetComponentExactClassID(ClassID(Camera)));
        camera->SetFar(1000.0f);
        SetGfxDevice(saved);
    }

    // One frame of the terrain module for the camera: its culling step, the
    // tree list, the wind of the trees the camera's culling keeps (a frustum
    // test here, counted though culling is not the module's) and the wind
    // update.
    size_t Step()
    {
        // A circle of radius 250 about the middle, 0.5 m a frame, the view
        // along it swinging 20 degrees either side.
        const float t = float(frame), angle = 0.002f * t;
        // The path keeps between 262 and 762 on both axes, well inside the terrain, and a full
        // circle takes about 3,142 frames. The height is filled in below, once the ground under
        // the eye is known.
        const Vector3f eye(512.0f + 250.0f * std::cos(angle), 0.0f, 512.0f + 250.0f * std::sin(angle));
        const float ground = data->GetHeightmap().GetInterpolatedHeight(eye.x / 1024.0f, eye.z / 1024.0f);
        // 0.35 radian is about 20 degrees, and one full swing takes about 419 frames.
        const float yaw = -angle + 0.35f * std::sin(0.015f * t);
        Transform* transform = camera->GetGameObject()->GetTransform();
        transform->SetPositionAndRotation(Vector3f(eye.x, ground + 20.0f, eye.z),
                                          EulerToQuaternion(Vector3f(0.1f, yaw, 0.0f)));
        // Culling takes no camera argument, so the current camera has to be set, and already
        // moved, before it is called.
        GetRenderManager().SetCurrentCamera(camera);
        terrains->CullAllTerrains(0xFFFFFFFFu);
        const SceneNode* nodes = nullptr;
        const AABB* bounds = nullptr;
        // Nodes and bounds are parallel arrays of count entries, asked for after the culling step.
        // The indices gathered in visible refer to both.
        const size_t count = terrains->CollectTreeCullData(nodes, bounds);
        Plane planes[6];
        ExtractProjectionPlanes(camera->GetWorldToClipMatrix(), planes);
        visible.clear();
        for (size_t i = 0; i < count; ++i)
            if (nodes[i].renderer != nullptr && IntersectAABBFrustum(bounds[i], planes))
                visible.push_back((int32_t)i);
        // One flag byte per node, not per visible entry. The resize leaves the memory unset, so
        // the bytes are cleared before the wind update reads them.
        done.resize_uninitialized(count);
        std::fill(done.begin(), done.end(), 0);
        UpdateVisibleTreeWind(visible.data(), visible.size(), nodes, count, done.data());
        // Time advances by 0.02 a frame and starts at 0.02 rather than 0. The manager may be
        // absent, in which case there is nothing to update.
        if (TreeWindManager* winds = TreeWindManager::GetInstance())
            winds->Update(0.02f * (t + 1.0f));
        // Drops what this frame submitted for the camera. Otherwise the records would pile up from
        // frame to frame and later frames would cost more.
        camera->GetIntermediateRenderers().Clear(0);
        ++frame;
        return visible.size();
    }
};

ForestFrameSetup& ForestFrame()
{
    static ForestFrameSetup setup;
    return setup;
}

// Device and capability flags are saved, changed for the run and put back afterwards, so other
// benchmarks in the program see them unchanged. The counters that depend on the camera are read
// before that.
void TerrainTreeFrame(benchmark::State& state)
{
    ForestFrameSetup& setup = ForestFrame();
    GfxDevice* saved = GetGfxDevice();
    SetGfxDevice(&setup.device);
    LogEntryRecorder quiet;  // no terrain or tree shaders in the program
    // Imposters render on the device's render textures as the turns ask.
    GraphicsCaps& caps = GetGraphicsCaps();
    const bool hadRenderTextures = caps.hasRenderTextures;
    const bool hadColorFormat = caps.supportsRenderTextureFormat[kRTFormatARGB32];
    caps.hasRenderTextures = true;
    caps.supportsRenderTextureFormat[kRTFormatARGB32] = true;
    // Warm-up: the renderer set, the instance renderers and the first patches.
    for (int i = 0; i < 30; ++i)
        setup.Step();
    // Counting starts after the warm-up, so the average covers the timed frames alone.
    size_t visible = 0;
    for (auto _ : state)
        visible += setup.Step();
    // Read outside the timed loop, so it describes the last frame, not an average. The lookup goes
    // through the current camera and therefore has to come before the camera is reset below.
    size_t winds = 0;
    if (TreeRenderer* trees = setup.terrain->GetTreeRendererForCurrentCamera())
        for (size_t i = 0; i < trees->GetWindInstanceCount(); ++i)
            winds += (trees->GetWindInstance((int32_t)i)->flags & TreeWindInstance::kHasWind) != 0 ? 1 : 0;
    const ImposterRenderTexture* imposter = nullptr;
    if (TreeRenderer* trees = setup.terrain->GetTreeRendererForCurrentCamera())
        imposter = trees->GetImposter();
    state.counters["imposters"] = benchmark::Counter(imposter != nullptr && imposter->IsEnabled() ? 1.0 : 0.0);
    caps.supportsRenderTextureFormat[kRTFormatARGB32] = hadColorFormat;
    caps.hasRenderTextures = hadRenderTextures;
    GetRenderManager().SetCurrentCamera(nullptr);
    SetGfxDevice(saved);
    state.counters["visible tree renderers"] =
        benchmark::Counter(double(visible) / double(std::max<int64_t>(int64_t(state.iterations()), 1)));
    state.counters["winds last frame"] = benchmark::Counter(double(winds));
}
BENCHMARK(TerrainTreeFrame)->Unit(benchmark::kMillisecond);
}  // namespace
