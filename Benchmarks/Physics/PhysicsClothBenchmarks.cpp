// One step of a 32 x 32 cloth hanging from two corners over two spheres: the
// kit's own cloth solver with 10 passes against Bullet's soft body of the same
// patch with 10 position iterations and the spheres as static rigid bodies.
#include <BulletSoftBody/btSoftBodyHelpers.h>
#include <BulletSoftBody/btSoftBodyRigidBodyCollisionConfiguration.h>
#include <BulletSoftBody/btSoftRigidDynamicsWorld.h>
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

#include "Benchmarks/Physics/PhysicsBenchmarkManager.h"
#include "Platform/PhysicsKit/PhysicsKitCloth.h"

namespace
{
// Steps the same hanging patch in two solvers and times the steps. OurCloth and PeerCloth each
// build their whole scene in the constructor from PatchPoint, kSpheres and the shared constants,
// so a change to those reaches both sides. The benchmark functions construct one before the loop
// and only step it inside, so an iteration carries on from the state the previous one left. Both
// sides number points row by row, which lets both read the free far corner at kSide * kSide - 1.
constexpr int kSide = 32;
constexpr float kSize = 2.0f;
constexpr float kStep = 1.0f / 60.0f;
constexpr int kPasses = 10;
const PhysicsKitVec3 kGravity{0.0f, -9.81f, 0.0f};
const PhysicsKitClothCollisionSphere kSpheres[2] = {{{0.6f, -1.2f, 0.3f}, 0.4f}, {{1.4f, -1.2f, 0.3f}, 0.4f}};

// The patch lies flat at y = 0 from (0, 0, 0) to (kSize, 0, kSize); the two
// corners at z = 0 are fixed.
PhysicsKitVec3 PatchPoint(int row, int column)
{
    // Divides by kSide - 1 because 32 points span 31 gaps: column 31 gives x = 2.0 * 31 / 31 =
    // 2.0, exactly the far edge.
    return {kSize * float(column) / float(kSide - 1), 0.0f, kSize * float(row) / float(kSide - 1)};
}

struct OurCloth
{
    OurCloth()
    {
        std::vector<PhysicsKitClothParticle> particles;
        std::vector<uint16_t> indices;
        // An inverse weight of 0 fixes a particle in place; only particles 0 and 31 get it.
        for (int r = 0; r < kSide; ++r)
            for (int c = 0; c < kSide; ++c)
                particles.push_back({PatchPoint(r, c), r == 0 && (c == 0 || c == kSide - 1) ? 0.0f : 1.0f});
        for (int r = 0; r + 1 < kSide; ++r)
            for (int c = 0; c + 1 < kSide; ++c)
            {
                // For r = 1, c = 2 this gives a = 34, b = 35, d = 66, e = 67. The largest index is
                // 1023, well within 16 bits.
                const uint16_t a = uint16_t(r * kSide + c), b = uint16_t(a + 1), d = uint16_t(a + kSide),
                               e = uint16_t(d + 1);
                indices.insert(indices.end(), {a, d, b, b, d, e});
            }
        PhysicsKitClothMeshDesc desc;
        // Positions and inverse weights are interleaved in one array, so both views use the
        // particle's size as stride and differ only in their starting field.
        desc.points = {uint32_t(particles.size()), sizeof(PhysicsKitClothParticle), &particles[0].pos};
        desc.invMasses = {uint32_t(particles.size()), sizeof(PhysicsKitClothParticle), &particles[0].invWeight};
        // The stride of 6 is three 16-bit indices and has to agree with e16_BIT_INDICES.
        desc.triangles = {uint32_t(indices.size() / 3), 6, indices.data()};
        desc.flags = e16_BIT_INDICES;
        // Called for its side effect: the physics manager is set up before GetPxPhysics() is
        // dereferenced.
        BenchmarkPhysicsManager();
        PhysicsKitPhysics& physics = *GetPxPhysics();
        fabric = PhysicsKitClothFabricCreate(physics, desc, kGravity, true);
        cloth = physics.createCloth(PhysicsKitIdentityTransform(), *fabric, particles.data(), 0);
        // 10 / (1/60) = 600 solver passes a second, which is 10 in one step of kStep.
        cloth->setSolverFrequency(float(kPasses) / kStep);
        cloth->setTetherConfig({0.0f, 1.0f});
        // The soft body's patch has no bending links either (the cloth's default).
        cloth->setStretchConfig(PhysicsKitClothFabricPhaseType::eBENDING, {0.0f, 1.0f, 1.0f, 1.0f});
        cloth->setCollisionSpheres(kSpheres, 2);
    }
    ~OurCloth()
    {
        // The cloth was created from the fabric, so it goes first.
        cloth->release();
        fabric->release();
    }
    PhysicsKitClothFabric* fabric;
    PhysicsKitCloth* cloth;
};

struct PeerCloth
{
    PeerCloth() : dispatcher(&configuration), world(&dispatcher, &broadphase, &solver, &configuration)
    {
        world.setGravity(btVector3(0.0f, -9.81f, 0.0f));
        info.m_broadphase = &broadphase;
        info.m_dispatcher = &dispatcher;
        // Reads the gravity back from the world, so setGravity must come before; the soft body
        // takes its gravity from info.
        info.m_gravity = world.getGravity();
        info.m_sparsesdf.Initialize();
        for (const PhysicsKitClothCollisionSphere& s : kSpheres)
        {
            shapes.push_back(std::make_unique<btSphereShape>(s.radius));
            // Mass 0 makes the body static in Bullet, so it needs no inertia.
            btRigidBody::btRigidBodyConstructionInfo body(0.0f, nullptr, shapes.back().get(), btVector3(0, 0, 0));
            body.m_startWorldTransform.setOrigin(btVector3(s.pos.x, s.pos.y, s.pos.z));
            bodies.push_back(std::make_unique<btRigidBody>(body));
            world.addRigidBody(bodies.back().get());
        }
        const PhysicsKitVec3 p00 = PatchPoint(0, 0), p10 = PatchPoint(0, kSide - 1), p01 = PatchPoint(kSide - 1, 0),
                             p11 = PatchPoint(kSide - 1, kSide - 1);
        // The flags 1 + 2 fix the first two corners passed, p00 and p10, which are the two at z =
        // 0.
        cloth = btSoftBodyHelpers::CreatePatch(info, btVector3(p00.x, p00.y, p00.z), btVector3(p10.x, p10.y, p10.z),
                                               btVector3(p01.x, p01.y, p01.z), btVector3(p11.x, p11.y, p11.z), kSide,
                                               kSide, 1 + 2, true);
        cloth->m_cfg.piterations = kPasses;
        cloth->m_cfg.collisions = btSoftBody::fCollision::SDF_RS;
        // The total of 1024 is spread over the 1022 free nodes, about 1 each like the other side's
        // particles; the fixed corners keep their zero inverse mass.
        cloth->setTotalMass(float(kSide * kSide));
        world.addSoftBody(cloth);
    }
    ~PeerCloth()
    {
        // The world holds plain pointers, so everything is taken out of it before the soft body
        // and the rigid bodies are freed.
        world.removeSoftBody(cloth);
        delete cloth;
        for (auto& body : bodies)
            world.removeRigidBody(body.get());
    }
    // Members are initialised in this order: the world needs the four above it, so it must stay
    // below them.
    btSoftBodyRigidBodyCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher;
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btSoftRigidDynamicsWorld world;
    btSoftBodyWorldInfo info;
    std::vector<std::unique_ptr<btSphereShape>> shapes;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    btSoftBody* cloth = nullptr;
};

void ClothStep_Ours(benchmark::State& state)
{
    OurCloth cloth;
    for (auto _ : state)
    {
        cloth.cloth->simulate(kStep, kGravity);
        benchmark::DoNotOptimize(cloth.cloth->lockParticleData()->particles[kSide * kSide - 1]);
    }
}
BENCHMARK(ClothStep_Ours)->Unit(benchmark::kMicrosecond);

void ClothStep_Peer(benchmark::State& state)
{
    PeerCloth cloth;
    for (auto _ : state)
    {
        // With 0 as the maximum of substeps Bullet takes one step of exactly kStep, with no
        // accumulated time or interpolation.
        cloth.world.stepSimulation(kStep, 0, kStep);
        benchmark::DoNotOptimize(cloth.cloth->m_nodes[kSide * kSide - 1].m_x);
    }
}
BENCHMARK(ClothStep_Peer)->Unit(benchmark::kMicrosecond);
}  // namespace
