// The 3D physics against Bullet used directly on the same shapes: ray casts
// into a field of static boxes and spheres, and building static colliders
// under scaled, rotated parents.
#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>

#include <memory>
#include <random>
#include <vector>

#include "Benchmarks/BenchmarkDataSize.h"
#include "Benchmarks/Physics/PhysicsBenchmarkManager.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/SphereCollider.h"

namespace
{
// Cells along one side of the field: i % kGrid picks the column along x and i / kGrid the row
// along z.
const int kGrid = 100;  // 100 x 100 = 10,000 colliders
// Wider than the largest shape in the field, so neighbours never overlap: the biggest box edge is
// 1.5 and the biggest sphere is 1.8 across (radius 0.9).
const float kSpacing = 3.0f;

// Cell i holds a box of edge 1 + (i % 3) * 0.25 or a sphere of radius 0.5 + (i % 5) * 0.1.
bool IsBox(int i)
{
    return i % 2 == 0;
}
float BoxEdge(int i)
{
    return 1.0f + (float)(i % 3) * 0.25f;
}
float SphereRadius(int i)
{
    return 0.5f + (float)(i % 5) * 0.1f;
}
// Heights cycle through seven levels from 0 to 1.8, so the tops are uneven. Cell 205 is column 5,
// row 2, level 205 % 7 = 2, which gives (15, 0.6, 6).
Vector3f CellPosition(int i)
{
    return Vector3f((float)(i % kGrid) * kSpacing, (float)(i % 7) * 0.3f, (float)(i / kGrid) * kSpacing);
}

// Rays() stores the direction at unit length, so the 50 used by both benchmarks is the same
// distance on each side.
struct Ray
{
    Vector3f origin, direction;
};

// Rays from above the field, slanted down across it; about half hit something.
const std::vector<Ray>& Rays()
{
    // Filled on the first call and shared afterwards, so both benchmarks trace the same rays in
    // the same order. Callers hold a reference into it, so it must not change once filled.
    static std::vector<Ray> rays;
    if (rays.empty())
    {
        // The fixed seed makes the generator produce the same sequence in each run.
        std::mt19937 random(7);
        std::uniform_real_distribution<float> across(0.0f, kGrid * kSpacing);
        std::uniform_real_distribution<float> slant(-0.5f, 0.5f);
        for (uint64_t i = 0, n = BenchmarkDataSize(100000); i < n; ++i)
        {
            // With y at -1 before scaling, each ray goes down. The longest unscaled vector is
            // sqrt(1.5), about 1.22, so a ray from height 5 is below the lowest shape, at about
            // -0.9, after some 7.2 units, far short of the 50 cast.
            Vector3f direction(slant(random), -1.0f, slant(random));
            direction = direction / Magnitude(direction);
            rays.push_back({Vector3f(across(random), 5.0f, across(random)), direction});
        }
    }
    return rays;
}

// The game objects' ids.
std::vector<int> MakeOurField()
{
    BenchmarkPhysicsManager();
    // Ids are kept instead of pointers; the caller turns each back into an object when it destroys
    // the field.
    std::vector<int> ids;
    {
        for (int i = 0; i < kGrid * kGrid; ++i)
        {
            Vantu::GameObject* gameObject = CreateGameObject("Cell", "Transform", nullptr);
            ids.push_back(gameObject->GetInstanceID());
            // The cell is placed before its collider is added, so the collider starts out at its
            // final position.
            gameObject->GetTransform()->SetPosition(CellPosition(i));
            std::string error;
            if (IsBox(i))
            {
                auto* box = static_cast<BoxCollider*>(AddComponent(*gameObject, ClassID(BoxCollider), nullptr, &error));
                box->SetSize(Vector3f(BoxEdge(i), BoxEdge(i), BoxEdge(i)));
            }
            else
            {
                auto* sphere =
                    static_cast<SphereCollider*>(AddComponent(*gameObject, ClassID(SphereCollider), nullptr, &error));
                sphere->SetRadius(SphereRadius(i));
            }
        }
    }
    return ids;
}

// Bullet's copy of the field, built from the same cell helpers. The world and the objects hold raw
// pointers to what the vectors own; moving a unique_ptr when a vector grows leaves the shape or
// object at its address.
struct PeerField
{
    PeerField() : dispatcher(&configuration), world(&dispatcher, &broadphase, &configuration)
    {
        for (int i = 0; i < kGrid * kGrid; ++i)
        {
            // Bullet takes half extents: an edge of 1.25 becomes 0.625. Sphere cells compute the
            // value too but don't use it.
            const float half = BoxEdge(i) * 0.5f;
            shapes.push_back(IsBox(i) ? std::unique_ptr<btCollisionShape>(new btBoxShape(btVector3(half, half, half)))
                                      : std::unique_ptr<btCollisionShape>(new btSphereShape(SphereRadius(i))));
            auto object = std::make_unique<btCollisionObject>();
            object->setCollisionShape(shapes.back().get());
            const Vector3f p = CellPosition(i);
            object->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z)));
            // Statics are kept from pairing with each other, which would be wasted work for 10,000
            // fixed objects. The mask still contains the default group that ray callbacks use, so
            // rays do hit them.
            world.addCollisionObject(object.get(), btBroadphaseProxy::StaticFilter,
                                     btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
            objects.push_back(std::move(object));
        }
    }
    // Members are destroyed in reverse order, objects before world, so the world has to let go of
    // its raw pointers here, while the objects still exist.
    ~PeerField()
    {
        for (auto& object : objects)
            world.removeCollisionObject(object.get());
    }
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher;
    btDbvtBroadphase broadphase;
    btCollisionWorld world;
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> objects;
};

// Each side's field lives for its own benchmark only: a scene left behind
// would slow the other benchmarks' insertions.
void Raycast_Ours(benchmark::State& state)
{
    std::vector<int> field = MakeOurField();
    PhysicsManager& manager = BenchmarkPhysicsManager();
    // The first call generates the list, so it is made before the timed loop.
    const std::vector<Ray>& rays = Rays();
    for (auto _ : state)
    {
        int hits = 0;
        for (const Ray& ray : rays)
        {
            RaycastHit hit;
            hits += manager.Raycast(ray.origin, ray.direction, hit, ~0u, 50.0f) ? 1 : 0;
        }
        // Keeps the count observable, so the compiler can't drop the casts.
        benchmark::DoNotOptimize(hits);
    }
    for (int id : field)
        DestroyObjectHighLevel(Object::IDToPointer(id));
    // Counts one item per ray, so the reported rate is rays per second.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(rays.size()));
}
BENCHMARK(Raycast_Ours)->Unit(benchmark::kMillisecond);

void Raycast_Peer(benchmark::State& state)
{
    BenchmarkPhysicsManager();
    PeerField field;
    const std::vector<Ray>& rays = Rays();
    for (auto _ : state)
    {
        int hits = 0;
        for (const Ray& ray : rays)
        {
            const btVector3 from(ray.origin.x, ray.origin.y, ray.origin.z);
            // Bullet takes two end points, so the 50 unit reach becomes the end of a segment.
            const btVector3 to = from + btVector3(ray.direction.x, ray.direction.y, ray.direction.z) * 50.0f;
            // Needs to be fresh for each ray: it remembers the closest fraction and the object
            // hit, and a reused one would carry an earlier hit into the next test.
            btCollisionWorld::ClosestRayResultCallback closest(from, to);
            field.world.rayTest(from, to, closest);
            hits += closest.hasHit() ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(rays.size()));
}
BENCHMARK(Raycast_Peer)->Unit(benchmark::kMillisecond);

// 1,000 children, each under its own parent scaled (1, 2, 0.5) and turned
// about a slanted axis; half boxes, half spheres. Both sides build the
// shapes at the same world sizes and poses and put them in their scene.
const int kCreated = 1000;

Quaternionf ParentRotation(int i)
{
    // This is half the turn, as a quaternion stores it: i = 100 gives 1.0 here and a rotation of 2
    // radians. The axis (0.6, 0.8, 0) already has unit length, so normalizing only removes
    // rounding error.
    const float angle = 0.01f * (float)i;
    return Normalize(Quaternionf(std::sin(angle) * 0.6f, std::sin(angle) * 0.8f, 0.0f, std::cos(angle)));
}

void CreateColliders_Ours(benchmark::State& state)
{
    BenchmarkPhysicsManager();
    std::vector<Vantu::GameObject*> parents, children;
    for (int i = 0; i < kCreated; ++i)
    {
        Vantu::GameObject* parent = CreateGameObject("Parent", "Transform", nullptr);
        parent->GetTransform()->SetLocalPosition(Vector3f((float)i, 1000.0f, 0.0f));
        parent->GetTransform()->SetLocalRotation(ParentRotation(i));
        parent->GetTransform()->SetLocalScale(Vector3f(1.0f, 2.0f, 0.5f));
        Vantu::GameObject* child = CreateGameObject("Child", "Transform", nullptr);
        child->GetTransform()->SetParent(parent->GetTransform(), false);
        // Set after parenting, so it is relative to the parent. The parent's x scale is 1, so the
        // offset stays 0.5 long in the world.
        child->GetTransform()->SetLocalPosition(Vector3f(0.5f, 0.0f, 0.0f));
        parents.push_back(parent);
        children.push_back(child);
    }
    // Sized up front so that the timed loop stores pointers without growing the vector.
    std::vector<Vantu::Component*> added((size_t)kCreated);
    for (auto _ : state)
    {
        std::string error;
        for (int i = 0; i < kCreated; ++i)
            added[(size_t)i] = AddComponent(*children[(size_t)i],
                                            IsBox(i) ? ClassID(BoxCollider) : ClassID(SphereCollider), nullptr, &error);
        // Removal is not timed, but it must happen in each iteration so that the next one again
        // adds to children without a collider.
        state.PauseTiming();
        for (Vantu::Component* component : added)
            DestroyObjectHighLevel(component);
        state.ResumeTiming();
    }
    for (Vantu::GameObject* parent : parents)
        DestroyGameObject(*parent);
    state.SetItemsProcessed(int64_t(state.iterations()) * kCreated);
}
BENCHMARK(CreateColliders_Ours)->Unit(benchmark::kMicrosecond);

void CreateColliders_Peer(benchmark::State& state)
{
    BenchmarkPhysicsManager();
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btCollisionWorld world(&dispatcher, &broadphase, &configuration);
    std::vector<std::unique_ptr<btCollisionShape>> shapes((size_t)kCreated);
    std::vector<std::unique_ptr<btCollisionObject>> objects((size_t)kCreated);
    for (auto _ : state)
    {
        for (int i = 0; i < kCreated; ++i)
        {
            // The same world pose and scaled sizes the collider works out.
            const Quaternionf q = ParentRotation(i);
            const btQuaternion rotation(q.x, q.y, q.z, q.w);
            // The child's offset turned by the parent and added to the parent's position; for i =
            // 0 this is (0.5, 1000, 0).
            const btVector3 position =
                btVector3((float)i, 1000.0f, 0.0f) + btMatrix3x3(rotation) * btVector3(0.5f, 0.0f, 0.0f);
            // A unit box scaled by (1, 2, 0.5) has these half extents. A sphere can't be
            // stretched, so radius 0.5 takes the largest factor, 2, and becomes 1.
            shapes[(size_t)i] = IsBox(i)
                                    ? std::unique_ptr<btCollisionShape>(new btBoxShape(btVector3(0.5f, 1.0f, 0.25f)))
                                    : std::unique_ptr<btCollisionShape>(new btSphereShape(1.0f));
            objects[(size_t)i] = std::make_unique<btCollisionObject>();
            btCollisionObject& object = *objects[(size_t)i];
            object.setCollisionShape(shapes[(size_t)i].get());
            object.setWorldTransform(btTransform(rotation, position));
            world.addCollisionObject(&object, btBroadphaseProxy::StaticFilter,
                                     btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
        }
        // The world holds raw pointers, so objects leave it before they are freed, and each object
        // goes before the shape it points to. Emptying the slots here also means the next timed
        // pass frees nothing when it assigns to them.
        state.PauseTiming();
        for (auto& object : objects)
            world.removeCollisionObject(object.get());
        for (size_t i = 0; i < objects.size(); ++i)
        {
            objects[i].reset();
            shapes[i].reset();
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCreated);
}
BENCHMARK(CreateColliders_Peer)->Unit(benchmark::kMicrosecond);
}  // namespace
