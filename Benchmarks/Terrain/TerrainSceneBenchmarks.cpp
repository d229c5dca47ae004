// Terrains in the scene: 100,000 rays cast down onto a 1025 x 1025 terrain
// collider through the physics manager against Bullet's ray test on a height
// field made directly from the same samples; the tree colliders of 10,000
// trees (one box per prototype) against the same compound shapes added to a
// Bullet world directly; and one camera's terrain frame (culling, selection,
// neighbour levels, submission and the patch draws on the recording device)
// for two cameras flying a path over a 4-layer terrain.
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "Benchmarks/BenchmarkDataSize.h"
#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/IntermediateRenderers.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Geometry/RaycastHit.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainCollider.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainManager.h"
#include "Runtime/Terrain/TerrainRenderer.h"
#include "Runtime/Terrain/Tests/TerrainDataTestWriter.h"

namespace
{
float Dunes(float u, float v)
{
    return 0.45f + 0.2f * std::sin(9.0f * u) * std::cos(7.0f * v) + 0.1f * u * v;
}

const float kSide = 1024.0f, kHeight = 300.0f;

// The physics manager, the physics and terrain modules (the program's own
// when none runs) and the shared asset, made once for the whole program and
// kept: scene objects carry the keep flag.
struct SceneSetup
{
    // Registered by address when no other module is present, so they must live as long as the
    // interfaces point at them; the static in Scene() keeps them until the program exits.
    PhysicsModule physics;
    TerrainManager terrains;
    PhysicsManager* manager = nullptr;
    TerrainData* data = nullptr;
    int levels = 6;
    SceneSetup()
    {
        EnsureEngineClassesInitialized();
        // A manager already in the slot is reused. Otherwise a new one is put in the slot and then
        // given its after-load call.
        if (Object* existing = GetManagerFromTable(kPhysicsManagerSlot))
            manager = static_cast<PhysicsManager*>(existing);
        else
        {
            manager = MakeLiveObject<PhysicsManager>();
            SetManagerSlot(kPhysicsManagerSlot, manager);
            manager->OnAfterLoad(0);
        }
        if (GetPhysicsInterface() == nullptr)
            SetPhysicsInterface(&physics);
        if (GetTerrainManagerInterface() == nullptr)
            SetTerrainManagerInterface(&terrains);
        levels = BenchmarkDataSize(64) == 64 ? 6 : 3;
        data = MakeLiveObject<TerrainData>();
        data->SetHideFlags(61);
        FillTerrainTestHeights(data->GetHeightmap(), levels, Dunes);
        // The side length stays fixed and the spacing follows the level count: 6 levels give 1024
        // / 1024 = 1 unit, the reduced 3 levels give 1024 / 128 = 8.
        const float step = kSide / float(16 << levels);
        data->GetHeightmap().SetScale(Vector3f(step, kHeight, step));
    }
    Vantu::GameObject& MakeObject(const char* name)
    {
        Vantu::GameObject* object = CreateGameObject(name, "Transform", nullptr);
        object->SetHideFlags(61);
        return *object;
    }
};

SceneSetup& Scene()
{
    static SceneSetup setup;
    return setup;
}

// Ray origins over the terrain, the same for both sides.
std::vector<Vector3f> RayOrigins(size_t count)
{
    std::vector<Vector3f> origins(count);
    // The fixed seed repeats the same origins in each run, so timings of separate runs cover the
    // same rays.
    uint32_t seed = 12345;
    auto next = [&]()
    {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1 << 24);
    };
    // Starts at 1000, above the highest possible terrain point of 225, so a ray of length 2000
    // passes through the whole height range.
    for (Vector3f& origin : origins)
        origin = Vector3f(next() * kSide, 1000.0f, next() * kSide);
    return origins;
}

// Builds the engine collider first, then a Bullet world holding the same surface. The height
// array, shape and collision object are members because Bullet keeps raw pointers to them.
struct RaySetup
{
    TerrainCollider* collider = nullptr;
    std::vector<Vector3f> origins;
    // The peer: Bullet alone, the heights as the kit hands them over.
    std::vector<float> heights;
    std::unique_ptr<btDefaultCollisionConfiguration> configuration;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    std::unique_ptr<btDbvtBroadphase> broadphase;
    std::unique_ptr<btCollisionWorld> world;
    std::unique_ptr<btHeightfieldTerrainShape> shape;
    std::unique_ptr<btCollisionObject> object;
    RaySetup()
    {
        SceneSetup& scene = Scene();
        Vantu::GameObject& ground = scene.MakeObject("Ground");
        std::string error;
        collider = static_cast<TerrainCollider*>(AddComponentByName(ground, "TerrainCollider", &error));
        // Turned off before the data is assigned, which leaves the height field as the part of
        // this collider that rays can hit.
        collider->SetEnableTreeColliders(false);
        collider->SetTerrainData(PPtr<TerrainData>(scene.data));
        origins = RayOrigins(BenchmarkDataSize(100000));

        const Heightmap& heightmap = scene.data->GetHeightmap();
        const int side = heightmap.GetWidth();
        heights.resize(size_t(side) * size_t(side));
        float lowest = 1e30f, highest = -1e30f;
        // Row along X, column along Z: the library reads X fastest.
        for (int z = 0; z < side; ++z)
            for (int x = 0; x < side; ++x)
            {
                // Raw samples become world heights here, which is why the shape below gets a
                // height scale of 1.
                const float h = float(heightmap.GetHeight(x, z)) * (kHeight / 32766.0f);
                heights[size_t(z) * size_t(side) + size_t(x)] = h;
                // The exact range goes to the shape for its bounds and again into the pose, so
                // both must come from these same values.
                lowest = std::min(lowest, h);
                highest = std::max(highest, h);
            }
        configuration = std::make_unique<btDefaultCollisionConfiguration>();
        dispatcher = std::make_unique<btCollisionDispatcher>(configuration.get());
        broadphase = std::make_unique<btDbvtBroadphase>();
        world = std::make_unique<btCollisionWorld>(dispatcher.get(), broadphase.get(), configuration.get());
        // Bullet reads the samples in place and doesn't copy them. The 1 before PHY_FLOAT makes Y
        // the up axis, and the last argument flips the diagonal that splits each cell.
        shape = std::make_unique<btHeightfieldTerrainShape>(side, side, heights.data(), 1.0f, lowest, highest, 1,
                                                            PHY_FLOAT, true);
        const float step = heightmap.GetScale().x;
        // Only the horizontal axes are scaled to the sample spacing, as the heights are already in
        // world units.
        shape->setLocalScaling(btVector3(step, 1.0f, step));
        object = std::make_unique<btCollisionObject>();
        object->setCollisionShape(shape.get());
        btTransform pose;
        pose.setIdentity();
        // Bullet centres a height field on its own origin, so it is moved by half the side and by
        // the middle of its height range. Heights from 75 to 225 would put it at y = 150, leaving
        // the samples at their true heights.
        pose.setOrigin(btVector3(0.5f * kSide, 0.5f * (lowest + highest), 0.5f * kSide));
        object->setWorldTransform(pose);
        // The shape and the pose are set before this call, since the world computes the object's
        // bounds from them when it is added.
        world->addCollisionObject(object.get());
        world->updateAabbs();
    }
};

RaySetup& Rays()
{
    static RaySetup setup;
    return setup;
}

void TerrainRaycast_Ours(benchmark::State& state)
{
    RaySetup& setup = Rays();
    PhysicsManager& manager = *Scene().manager;
    double sum = 0.0;
    for (auto _ : state)
    {
        for (const Vector3f& origin : setup.origins)
        {
            // A fresh hit per ray, so a miss can't add the previous ray's point to the sum.
            RaycastHit hit;
            if (manager.Raycast(origin, Vector3f(0, -1, 0), hit, 0xFFFFFFFFu, 2000.0f))
                sum += hit.point.y;
        }
    }
    // The sum runs across all iterations, so handing it over once after the loop is enough to keep
    // the rays from being optimised away.
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(setup.origins.size()));
}
BENCHMARK(TerrainRaycast_Ours)->Unit(benchmark::kMillisecond);

void TerrainRaycast_Peer(benchmark::State& state)
{
    RaySetup& setup = Rays();
    double sum = 0.0;
    for (auto _ : state)
    {
        for (const Vector3f& origin : setup.origins)
        {
            // Bullet takes two end points where the engine takes a direction and a length, so the
            // end lies 2000 below the origin to match.
            const btVector3 from(origin.x, origin.y, origin.z), to(origin.x, origin.y - 2000.0f, origin.z);
            // The callback holds the closest hit found so far, so it must be made anew for each
            // ray.
            btCollisionWorld::ClosestRayResultCallback callback(from, to);
            setup.world->rayTest(from, to, callback);
            if (callback.hasHit())
                sum += callback.m_hitPointWorld.y();
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(setup.origins.size()));
}
BENCHMARK(TerrainRaycast_Peer)->Unit(benchmark::kMillisecond);

// 10,000 trees of one prototype whose root carries one box, spread evenly.
struct TreeSetup
{
    TerrainData* data = nullptr;
    TerrainCollider* collider = nullptr;
    size_t trees = 0;
    // The peer's cells: the same grid and the same boxes and local poses.
    std::vector<std::vector<btTransform>> cells;
    // Half of the 1 x 2 x 1 box given to the prefab below; change the two together.
    btVector3 halfExtents{0.5f, 1.0f, 0.5f};
    TreeSetup()
    {
        SceneSetup& scene = Scene();
        data = MakeLiveObject<TerrainData>();
        data->SetHideFlags(61);
        FillTerrainTestHeights(data->GetHeightmap(), 3, Dunes);
        // Three levels make 128 cells per side, so the spacing is 1024 / 128 = 8 units and the
        // terrain keeps its full side.
        data->GetHeightmap().SetScale(Vector3f(kSide / 128.0f, kHeight, kSide / 128.0f));
        Vantu::GameObject& prefab = scene.MakeObject("Tree");
        // The prefab is a live object with its own box, so it is parked far below the reach of the
        // rays.
        prefab.GetTransform()->SetPosition(Vector3f(0, -5000, 0));
        BoxCollider* box = static_cast<BoxCollider*>(AddComponentByName(prefab, "BoxCollider", nullptr));
        box->SetSize(Vector3f(1, 2, 1));
        // A box 2 high centred at 1 stands with its base on the tree's position. The Bullet side
        // adds the same 1 to its local Y.
        box->SetCenter(Vector3f(0, 1, 0));
        TreePrototype prototype;
        prototype.prefab = PPtr<Vantu::GameObject>(&prefab);
        data->GetTreeDatabase().GetTreePrototypes().push_back(prototype);
        trees = BenchmarkDataSize(10000);
        // Rounding up makes the square grid hold all the trees, so rows and columns stay below
        // perSide and positions below 1.
        const int perSide = int(std::ceil(std::sqrt(double(trees))));
        for (size_t i = 0; i < trees; ++i)
        {
            TreeInstance tree;
            // Positions are fractions of the terrain, at the middle of a grid square. With 100 per
            // side, tree 205 is in column 5, row 2, at x = 0.055 and z = 0.025.
            tree.position = Vector3f((float(i % size_t(perSide)) + 0.5f) / float(perSide), 0.3f,
                                     (float(i / size_t(perSide)) + 0.5f) / float(perSide));
            tree.widthScale = 1.0f;
            tree.heightScale = 1.0f;
            data->GetTreeDatabase().GetInstances().push_back(tree);
        }
        Vantu::GameObject& ground = scene.MakeObject("Forest");
        ground.GetTransform()->SetPosition(Vector3f(0, -10000, 0));
        collider = static_cast<TerrainCollider*>(AddComponentByName(ground, "TerrainCollider", nullptr));
        // Assigned after the prototype and all instances are in place, so the collider is handed a
        // finished tree database.
        collider->SetTerrainData(PPtr<TerrainData>(data));

        // Aims at about 64 trees per cell. Adding just under 1 before truncating rounds up but
        // leaves whole roots alone: 4096 trees give 8, while 10,000 give 12.5 and so 13, making
        // 169 cells.
        const int f = int(std::sqrt(double(trees) * 0.015625) + double(0.99999994f));
        cells.resize(size_t(f) * size_t(f));
        const Vector3f size = data->GetHeightmap().GetSize();
        for (const TreeInstance& tree : data->GetTreeDatabase().GetInstances())
        {
            // The column counts first, then rows of f cells: with f = 13, a tree at x 0.5 and z
            // 0.25 falls in column 6, row 3, cell 45. The clamp keeps an edge position of 1 from
            // running past the last cell.
            const int cell = std::min(int(float(f) * tree.position.x) + f * int(float(f) * tree.position.z), f * f - 1);
            btTransform local;
            local.setIdentity();
            // Local to the terrain; the depth of -10000 is applied to the whole body later.
            local.setOrigin(
                btVector3(size.x * tree.position.x, size.y * tree.position.y + 1.0f, size.z * tree.position.z));
            cells[size_t(cell)].push_back(local);
        }
    }
};

TreeSetup& Trees()
{
    static TreeSetup setup;
    return setup;
}

void TreeColliders_Ours(benchmark::State& state)
{
    TreeSetup& setup = Trees();
    for (auto _ : state)
    {
        // Releasing first means a round starts with no tree colliders and includes the cost of
        // removing the previous ones. The last round's colliders remain for the size read below.
        setup.collider->ReleaseTreeColliders();
        setup.collider->CreateTreeColliders();
    }
    benchmark::DoNotOptimize(setup.collider->GetTreeActors().size());
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(setup.trees));
}
BENCHMARK(TreeColliders_Ours)->Unit(benchmark::kMillisecond);

// The same work in Bullet: a static object per cell with one compound shape
// of the cell's boxes, added to a dynamics world; the previous round's
// objects are removed and freed first, as ours are.
void TreeColliders_Peer(benchmark::State& state)
{
    TreeSetup& setup = Trees();
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    // Declared after the parts it points to, so it is destroyed before them.
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
    // Members are destroyed in reverse, body first, then compound, then boxes, so a shape outlives
    // whatever refers to it.
    struct Cell
    {
        std::vector<std::unique_ptr<btBoxShape>> boxes;
        std::unique_ptr<btCompoundShape> compound;
        std::unique_ptr<btRigidBody> body;
    };
    std::vector<Cell> built;
    for (auto _ : state)
    {
        for (Cell& cell : built)
            world.removeRigidBody(cell.body.get());
        built.clear();
        built.resize(setup.cells.size());
        for (size_t i = 0; i < setup.cells.size(); ++i)
        {
            if (setup.cells[i].empty())
                continue;
            Cell& cell = built[i];
            cell.compound = std::make_unique<btCompoundShape>();
            for (const btTransform& local : setup.cells[i])
            {
                cell.boxes.push_back(std::make_unique<btBoxShape>(setup.halfExtents));
                // The compound keeps a raw pointer to the box. Each box has its own allocation, so
                // the pointer stays valid when the vector grows.
                cell.compound->addChildShape(local, cell.boxes.back().get());
            }
            // A mass of 0 makes the body static, so no inertia has to be computed and it needs no
            // motion state.
            btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, cell.compound.get());
            info.m_startWorldTransform.setIdentity();
            // Set before the body is made from this info, at the same depth as the engine's
            // forest.
            info.m_startWorldTransform.setOrigin(btVector3(0, -10000, 0));
            cell.body = std::make_unique<btRigidBody>(info);
            world.addRigidBody(cell.body.get());
        }
    }
    // The array is destroyed before the world, so the last round's bodies must be taken out first
    // or the world would be left pointing at freed ones.
    for (Cell& cell : built)
        if (cell.body != nullptr)
            world.removeRigidBody(cell.body.get());
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(setup.trees));
}
BENCHMARK(TreeColliders_Peer)->Unit(benchmark::kMillisecond);

// The recording device without its records: draws cost nothing (they are
// the driver's work), uploads are one copy into the buffer's bytes.
class UploadOnlyDevice : public RecordingGfxDevice
{
public:
    void UpdateVertexBuffer(VertexBuffer* buffer, int, int, size_t size, const void* data, uint32_t) override
    {
        // Relies on the buffer being the recording kind. Resizing keeps the capacity, so repeated
        // uploads of similar size cost a copy and no new allocation; null data sets only the size.
        std::vector<uint8_t>& bytes = static_cast<RecordingVertexBuffer*>(buffer)->bytes;
        bytes.resize(size);
        if (data != nullptr && size != 0)
            std::memcpy(bytes.data(), data, size);
    }
    void DrawBuffers(IndexBuffer*, const VertexStreamSource*, int, const DrawBuffersRange*, int, VertexDeclaration*,
                     const ChannelAssigns&) override
    {
        ++drawCalls;
    }
    size_t drawCalls = 0;
};

// Two cameras flying over a 1025 x 1025 terrain with 4 splat layers and a
// base-map distance of 200, each culling and drawing it once per frame.
struct FrameSetup
{
    UploadOnlyDevice device;
    Terrain* terrain = nullptr;
    Camera* cameras[2] = {nullptr, nullptr};
    std::vector<Vector3f> path;
    // The setup's device is current while the terrain and cameras are built, so graphics objects
    // made then belong to the device used for drawing later. The caller's device is put back at
    // the end.
    FrameSetup()
    {
        SceneSetup& scene = Scene();
        GfxDevice* saved = GetGfxDevice();
        SetGfxDevice(&device);
        TerrainData* data = MakeLiveObject<TerrainData>();
        data->SetHideFlags(61);
        FillTerrainTestAsset(*data, scene.levels, 4, 1, 1, 1, 0);
        // Replaces the heights of the test asset with the dunes while keeping its four splat
        // layers, so the level count must be the same in both calls.
        FillTerrainTestHeights(data->GetHeightmap(), scene.levels, Dunes);
        const float step = kSide / float(16 << scene.levels);
        data->GetHeightmap().SetScale(Vector3f(step, kHeight, step));
        Vantu::GameObject& object = scene.MakeObject("FlownTerrain");
        object.GetTransform()->SetPosition(Vector3f(0, -20000, 0));
        terrain = static_cast<Terrain*>(AddComponentByName(object, "Terrain", nullptr));
        // The program has no terrain shaders, so splat passes have no
        // material and are not drawn: with a base-map distance of 0 every
        // patch draws as a base-map patch, one renderer per patch, as the
        // four layers (one pass) near the camera and the base map beyond
        // 200 do with them.
        terrain->m_SplatMapDistance = 0.0f;
        terrain->SetTerrainData(PPtr<TerrainData>(data));
        for (int i = 0; i < 2; ++i)
        {
            Vantu::GameObject* eye = CreateGameObject(i == 0 ? "EyeA" : "EyeB", "Transform", "Camera", nullptr);
            eye->SetHideFlags(61);
            cameras[i] = static_cast<Camera*>(eye->GetComponentExactClassID(ClassID(Camera)));
        }
        const size_t count = BenchmarkDataSize(600);
        for (size_t i = 0; i < count; ++i)
        {
            // As t goes from 0 towards 1, x runs from 102 towards 922 and z swings around the
            // middle by up to 35% of the side, so the path stays over the terrain. The height
            // varies between 110 and 190 above its base.
            const float t = float(i) / float(count);
            path.push_back(Vector3f(kSide * (0.1f + 0.8f * t), -20000.0f + 150.0f + 40.0f * std::sin(6.0f * t),
                                    kSide * (0.5f + 0.35f * std::sin(5.0f * t))));
        }
        SetGfxDevice(saved);
    }
};

FrameSetup& Frame()
{
    static FrameSetup setup;
    return setup;
}

// For each camera the steps are move, make current, cull, draw, then clear the list. Device,
// window and current camera are process-wide state, so the device and window are saved here and
// put back after the loop.
void TerrainCameraFrame(benchmark::State& state)
{
    FrameSetup& setup = Frame();
    GfxDevice* saved = GetGfxDevice();
    SetGfxDevice(&setup.device);
    ITerrainManager* terrains = GetTerrainManagerInterface();
    RenderManager& render = GetRenderManager();
    const Rectf window = render.GetWindowRect();
    // A fixed window keeps the cameras' view, and with it the number of visible patches,
    // independent of the window in force before.
    render.SetWindowRect(Rectf{0.0f, 0.0f, 1920.0f, 1080.0f});
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, 0);
    channels.Bind(kShaderChannelNormal, 1);
    size_t step = 0, drawn = 0, submitted = 0;
    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
        {
            // The second camera flies half a path ahead and both wrap around: with 600 points, at
            // step 450 it uses point (450 + 300) % 600 = 150.
            const Vector3f& eye = setup.path[(step + size_t(c) * setup.path.size() / 2) % setup.path.size()];
            Transform* transform = setup.cameras[c]->GetGameObject()->GetTransform();
            transform->SetPositionAndRotation(eye, EulerToQuaternion(Vector3f(0.5f, 0.3f * float(c), 0.0f)));
            // CullAllTerrains takes no camera argument, so the current one must be set beforehand;
            // the patches then appear in that camera's list.
            render.SetCurrentCamera(setup.cameras[c]);
            terrains->CullAllTerrains(0xFFFFFFFFu);
            // The patches the camera's culling would keep are drawn.
            Plane planes[6];
            // Taken after the camera has moved, so the planes belong to this frame.
            ExtractProjectionPlanes(setup.cameras[c]->GetWorldToClipMatrix(), planes);
            IntermediateRenderers& list = setup.cameras[c]->GetIntermediateRenderers();
            for (size_t i = 0; i < list.GetCount(); ++i)
            {
                // Bounds and scene nodes run in parallel, so index i means the same patch in both
                // arrays.
                if (!IntersectAABBFrustum(list.GetBoundingBoxes()[i], planes))
                    continue;
                reinterpret_cast<BaseRenderer*>(list.GetSceneNodes()[i].renderer)->Render(0, channels);
                ++drawn;
            }
            submitted += list.GetCount();
            // Without this the next frame would draw and count this frame's patches again. It
            // follows the count, which needs the list still filled.
            list.Clear(0);
        }
        ++step;
    }
    render.SetCurrentCamera(nullptr);
    render.SetWindowRect(window);
    SetGfxDevice(saved);
    // At least one iteration is assumed, to avoid dividing by zero. Ten iterations with 4000
    // submitted patches report 4000 / 20 = 200 per camera.
    const double cameras = double(2 * std::max<int64_t>(int64_t(state.iterations()), 1));
    state.counters["patches per camera"] = benchmark::Counter(double(submitted) / cameras);
    state.counters["drawn per camera"] = benchmark::Counter(double(drawn) / cameras);
    // Two cameras per iteration: the time per camera is half the iteration's.
    state.counters["cameras"] = benchmark::Counter(2.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(TerrainCameraFrame)->Unit(benchmark::kMillisecond);
}  // namespace
