/*
 * Cooks square particle grids into fabrics, steps the cloths made from them and checks the results
 * against numbers worked out from the grid. Grid supplies particles and triangles; the fixture's
 * Make turns one into a fabric and a cloth, which TearDown releases. Particles are stored row by
 * row from the top, so index 20 in a grid of side 6 is row 3, column 2. Some tests call simulate
 * on a cloth directly, while the last two let a scene do the stepping.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "Platform/PhysicsKit/PhysicsKitCloth.h"
#include "Platform/PhysicsKit/Tests/PhysicsKitTestSupport.h"

namespace
{
class CountingErrors : public PhysicsKitErrorCallback
{
public:
    void reportError(int, const char*, const char*, int) override { ++count; }
    int count = 0;
};

constexpr float kSpacing = 0.1f;
const PhysicsKitVec3 kGravity{0.0f, -9.81f, 0.0f};

// A vertical grid of side x side particles in the x-y plane, the top row at y = 0.
struct Grid
{
    // An inverse weight of 0 makes a particle immovable, 1 lets it move. A pinned grid of 3 has
    // particles 0 to 2 fixed and 3 to 8 free.
    explicit Grid(int side, bool pinTop = true) : side(side)
    {
        for (int r = 0; r < side; ++r)
            for (int c = 0; c < side; ++c)
                particles.push_back({{c * kSpacing, -r * kSpacing, 0.0f}, pinTop && r == 0 ? 0.0f : 1.0f});
        for (int r = 0; r + 1 < side; ++r)
            for (int c = 0; c + 1 < side; ++c)
            {
                // In a grid of 3 the first cell has a = 0, b = 1, d = 3, e = 4 and gives the
                // triangles 0-3-1 and 1-3-4, which share the diagonal b-d. The 16-bit casts hold
                // up to a side of 256, whose last index is 65535.
                const uint16_t a = uint16_t(r * side + c), b = uint16_t(a + 1), d = uint16_t(a + side),
                               e = uint16_t(d + 1);
                indices.insert(indices.end(), {a, d, b, b, d, e});
            }
    }
    // The descriptor points into this grid's vectors: the grid must outlive its use, the vectors
    // must not grow meanwhile, and there must be at least one particle.
    PhysicsKitClothMeshDesc Desc() const
    {
        PhysicsKitClothMeshDesc desc;
        desc.points = {uint32_t(particles.size()), sizeof(PhysicsKitClothParticle), &particles[0].pos};
        desc.invMasses = {uint32_t(particles.size()), sizeof(PhysicsKitClothParticle), &particles[0].invWeight};
        // The stride of 6 bytes is one triangle of three 16-bit indices.
        desc.triangles = {uint32_t(indices.size() / 3), 6, indices.data()};
        desc.flags = e16_BIT_INDICES;
        return desc;
    }
    int side;
    std::vector<PhysicsKitClothParticle> particles;
    std::vector<uint16_t> indices;
};

class PhysicsKitClothTest : public testing::Test
{
protected:
    void SetUp() override
    {
        foundation = PhysicsKitCreateFoundation(allocator, errors);
        ASSERT_NE(foundation, nullptr);
        physics = PhysicsKitCreatePhysics(*foundation, PhysicsKitTolerancesScale());
    }
    void TearDown() override
    {
        for (PhysicsKitCloth* cloth : cloths)
        {
            // The fabric is fetched first, since the cloth pointer can't be used after its
            // release. Cloths and fabrics go before the physics object that made them, and that
            // before the foundation.
            PhysicsKitClothFabric* fabric = cloth->getFabric();
            cloth->release();
            fabric->release();
        }
        physics->release();
        foundation->release();
    }
    // Fabric and cloth are built from the same particles, so indices agree between all three. A
    // test that changes weights or positions must do so before this call.
    PhysicsKitCloth* Make(const Grid& grid, bool geodesic = true)
    {
        PhysicsKitClothFabric* fabric = PhysicsKitClothFabricCreate(*physics, grid.Desc(), kGravity, geodesic);
        EXPECT_NE(fabric, nullptr);
        PhysicsKitCloth* cloth = physics->createCloth(PhysicsKitIdentityTransform(), *fabric, grid.particles.data(), 0);
        EXPECT_NE(cloth, nullptr);
        cloths.push_back(cloth);
        return cloth;
    }
    // Gives the largest relative lengthening: an edge of rest length 0.1 that is now 0.105 long
    // yields 0.05. Bending constraints are left out, and as worst starts at 0, shortened edges
    // don't show.
    static float MaxStretch(PhysicsKitCloth& cloth)
    {
        const PhysicsKitClothParticle* x = cloth.lockParticleData()->particles;
        float worst = 0.0f;
        for (auto phase : {PhysicsKitClothFabricPhaseType::eVERTICAL, PhysicsKitClothFabricPhaseType::eHORIZONTAL})
            for (const PhysicsKitClothConstraint& c : cloth.getFabric()->getPhase(phase))
            {
                const PhysicsKitVec3 a = x[c.first].pos, b = x[c.second].pos;
                const float length =
                    std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
                worst = std::max(worst, length / c.restLength - 1.0f);
            }
        return worst;
    }
    // MaxStretch can't stand in for this check: std::max(worst, NaN) keeps worst, so a particle
    // that is not a number would go unnoticed there.
    static bool AllFinite(PhysicsKitCloth& cloth)
    {
        const PhysicsKitClothParticle* x = cloth.lockParticleData()->particles;
        for (uint32_t i = 0; i < cloth.getNbParticles(); ++i)
            if (!std::isfinite(x[i].pos.x) || !std::isfinite(x[i].pos.y) || !std::isfinite(x[i].pos.z))
                return false;
        return true;
    }

    PhysicsKitAllocatorCallback allocator;
    CountingErrors errors;
    PhysicsKitFoundation* foundation = nullptr;
    PhysicsKitPhysics* physics = nullptr;
    std::vector<PhysicsKitCloth*> cloths;
};

TEST_F(PhysicsKitClothTest, FabricHasStretchBendAndGeodesicTetherSets)
{
    Grid grid(3);
    PhysicsKitClothFabric* fabric = PhysicsKitClothFabricCreate(*physics, grid.Desc(), kGravity, true);
    ASSERT_NE(fabric, nullptr);
    // 3 x 3 grid: 6 vertical and 6 horizontal edges, 4 diagonals (horizontal:
    // 45 degrees is not more aligned than 45 degrees).
    EXPECT_EQ(fabric->getPhase(PhysicsKitClothFabricPhaseType::eVERTICAL).size(), 6u);
    EXPECT_EQ(fabric->getPhase(PhysicsKitClothFabricPhaseType::eHORIZONTAL).size(), 10u);
    // Of the 16 edges 8 lie on the border; the other 8, each shared by two triangles, match this
    // count.
    EXPECT_EQ(fabric->getPhase(PhysicsKitClothFabricPhaseType::eBENDING).size(), 8u);
    // One tether for each of the 6 free particles in rows 1 and 2.
    EXPECT_EQ(fabric->getNbTethers(), 6u);
    // The bottom corner's tether runs along the mesh to its nearest fixed particle.
    EXPECT_NE(fabric->getTetherAnchors()[8], ~0u);
    // Particle 6 is the bottom left corner, two edges straight below pinned particle 0, hence 0.2.
    EXPECT_NEAR(fabric->getTetherLengths()[6], 2 * kSpacing, 1e-5f);
    EXPECT_EQ(fabric->getTetherAnchors()[0], ~0u);
    fabric->release();
}

TEST_F(PhysicsKitClothTest, FabricRefusesWhatItCannotCook)
{
    Grid grid(3);
    struct Case
    {
        const char* name;
        void (*damage)(Grid&, PhysicsKitClothMeshDesc&);
    } cases[] = {
        {"no triangles", [](Grid&, PhysicsKitClothMeshDesc& d) { d.triangles.count = 0; }},
        {"no points", [](Grid&, PhysicsKitClothMeshDesc& d) { d.points.count = 0; }},
        {"index out of range", [](Grid& g, PhysicsKitClothMeshDesc&) { g.indices[4] = 9; }},
        {"point not finite", [](Grid& g, PhysicsKitClothMeshDesc&) { g.particles[2].pos.y = NAN; }},
        {"quads", [](Grid&, PhysicsKitClothMeshDesc& d) { d.quads.count = 1; }},
        {"short stride", [](Grid&, PhysicsKitClothMeshDesc& d) { d.points.stride = 8; }},
    };
    for (const Case& c : cases)
    {
        // A fresh copy keeps the damage from adding up. The descriptor must come from that copy,
        // because it points into it: an element that damage overwrites afterwards, such as index 9
        // in a grid of 9 particles, is then seen through desc.
        Grid damaged = grid;
        PhysicsKitClothMeshDesc desc = damaged.Desc();
        c.damage(damaged, desc);
        const int before = errors.count;
        EXPECT_EQ(PhysicsKitClothFabricCreate(*physics, desc, kGravity, true), nullptr) << c.name;
        EXPECT_EQ(errors.count, before + 1) << c.name;
    }
}

TEST_F(PhysicsKitClothTest, PinnedClothHangsWithLittleStretchAndStaysStable)
{
    // Step times frequency is 2, 12 and 20 in the first three cases, which share the 5 percent
    // bound.
    struct Case
    {
        float step;
        float frequency;
        float seconds;
        float stretch;
    } cases[] = {{1.0f / 60.0f, 120.0f, 2.0f, 0.05f},
                 {0.1f, 120.0f, 2.0f, 0.05f},
                 {1.0f / 30.0f, 600.0f, 2.0f, 0.05f},
                 // One solver pass per 0.1 s: loose, but no explosion.
                 {0.1f, 1.0f, 2.0f, 0.2f}};
    for (const Case& c : cases)
    {
        Grid grid(10);
        PhysicsKitCloth* cloth = Make(grid);
        cloth->setSolverFrequency(c.frequency);
        cloth->setTetherConfig({1.0f, 1.0f});
        cloth->setDampingCoefficient({0.1f, 0.1f, 0.1f});
        for (float t = 0.0f; t < c.seconds; t += c.step)
            cloth->simulate(c.step, kGravity);
        ASSERT_TRUE(AllFinite(*cloth)) << c.step;
        EXPECT_LE(MaxStretch(*cloth), c.stretch) << c.step << " " << c.frequency;
        const PhysicsKitClothParticle* x = cloth->lockParticleData()->particles;
        // The pinned row stays; the rest hangs below it.
        EXPECT_FLOAT_EQ(x[3].pos.y, 0.0f);
        // Particle 95 lies in the bottom row and rests at y = -0.9. It may sink to -0.945, and the
        // loose last case has to stay in the same window.
        EXPECT_LT(x[95].pos.y, -0.8f);
        EXPECT_GT(x[95].pos.y, -0.9f * 1.05f);
    }
}

TEST_F(PhysicsKitClothTest, FreeAndFixedClothStayFinite)
{
    for (bool pinAll : {false, true})
    {
        Grid grid(6, false);
        if (pinAll)
            for (PhysicsKitClothParticle& p : grid.particles)
                p.invWeight = 0.0f;
        PhysicsKitCloth* cloth = Make(grid);
        // A vector with one NaN or infinite component is refused, so x still reads 0 after both
        // calls.
        cloth->setExternalAcceleration({NAN, 0.0f, 0.0f});
        cloth->setExternalAcceleration({INFINITY, 1.0f, 0.0f});
        EXPECT_EQ(cloth->getExternalAcceleration().x, 0.0f);
        for (int i = 0; i < 20; ++i)
            cloth->simulate(0.1f, kGravity);
        ASSERT_TRUE(AllFinite(*cloth));
        // Particle 20 starts at y = -0.3. Without drag, 2 s would drop it by 0.5 * 9.81 * 4 =
        // 19.6, so the bound of -10 leaves room for damping and step error.
        const float y = cloth->lockParticleData()->particles[20].pos.y;
        if (pinAll)
        {
            EXPECT_FLOAT_EQ(y, grid.particles[20].pos.y);
        }
        else
        {
            EXPECT_LT(y, -10.0f);  // 2 s of free fall
        }
        EXPECT_LE(MaxStretch(*cloth), 0.05f);
    }
}

TEST_F(PhysicsKitClothTest, NoParticleEndsInsideASphereOrCapsule)
{
    for (bool capsule : {false, true})
    {
        Grid grid(12, false);
        // Lay the grid flat above the colliders.
        for (PhysicsKitClothParticle& p : grid.particles)
            p.pos = {p.pos.x - 0.55f, 0.5f, p.pos.y + 0.55f};
        // The grid now spans -0.55 to 0.55 in x and z, 0.2 above the top of the larger sphere.
        PhysicsKitCloth* cloth = Make(grid);
        cloth->setFrictionCoefficient(0.5f);
        const PhysicsKitClothCollisionSphere spheres[] = {{{-0.2f, 0.0f, 0.0f}, 0.2f}, {{0.2f, 0.0f, 0.0f}, 0.3f}};
        cloth->setCollisionSpheres(spheres, 2);
        if (capsule)
        {
            ASSERT_TRUE(cloth->addCollisionCapsule(0, 1));
        }
        // Two spheres were set, so index 2 names none and the capsule is refused.
        EXPECT_FALSE(cloth->addCollisionCapsule(0, 2));
        // In this one second a particle that met nothing would fall about 4.9 from its height of
        // 0.5. The last check, y above 0 near the middle of the grid, thus needs the colliders to
        // have held the cloth.
        for (int i = 0; i < 60; ++i)
            cloth->simulate(1.0f / 60.0f, kGravity);
        const PhysicsKitClothParticle* x = cloth->lockParticleData()->particles;
        for (uint32_t i = 0; i < cloth->getNbParticles(); ++i)
        {
            const PhysicsKitVec3 p = x[i].pos;
            for (const auto& s : spheres)
            {
                const float d = std::sqrt((p.x - s.pos.x) * (p.x - s.pos.x) + (p.y - s.pos.y) * (p.y - s.pos.y) +
                                          (p.z - s.pos.z) * (p.z - s.pos.z));
                EXPECT_GE(d, s.radius * 0.99f) << i;
            }
            if (capsule && p.x > -0.2f && p.x < 0.2f)
            {
                // The capsule tapers, so t blends the radius from 0.2 at x = -0.2 to 0.3 at x =
                // 0.2. At x = 0 that is 0.25, and the particle must be at least 0.245 from the
                // axis.
                const float t = (p.x + 0.2f) / 0.4f;
                EXPECT_GE(std::sqrt(p.y * p.y + p.z * p.z), (0.2f + 0.1f * t) * 0.98f) << i;
            }
        }
        // The cloth draped: something rests on top.
        EXPECT_GT(x[6 * 12 + 6].pos.y, 0.0f);
    }
}

TEST_F(PhysicsKitClothTest, MotionConstraintsHoldParticlesNearTheirTarget)
{
    Grid grid(5, false);
    PhysicsKitCloth* cloth = Make(grid);
    // setMotionConstraints takes no count, so the array needs an entry for each particle, in
    // particle order.
    std::vector<PhysicsKitClothParticleMotionConstraint> motion;
    for (const PhysicsKitClothParticle& p : grid.particles)
        motion.push_back({p.pos, 0.05f});
    // With scale 2 and bias 0 a radius of 0.05 becomes 0.1, while 0 stays 0 and ties this particle
    // to its target.
    motion[0].radius = 0.0f;
    cloth->setMotionConstraints(motion.data());
    cloth->setMotionConstraintScaleBias(2.0f, 0.0f);
    for (int i = 0; i < 60; ++i)
        cloth->simulate(1.0f / 60.0f, kGravity);
    const PhysicsKitClothParticle* x = cloth->lockParticleData()->particles;
    EXPECT_FLOAT_EQ(x[0].pos.y, 0.0f);
    // Particle 24 is later asked to drop by more than 0.06, which the unscaled radius of 0.05
    // would not permit.
    for (uint32_t i = 1; i < cloth->getNbParticles(); ++i)
        EXPECT_GE(x[i].pos.y, grid.particles[i].pos.y - 0.1f - 1e-4f) << i;
    // The scale doubles the allowed distance.
    EXPECT_LT(x[24].pos.y, grid.particles[24].pos.y - 0.06f);
    cloth->setMotionConstraints(nullptr);
    EXPECT_EQ(cloth->getNbMotionConstraints(), 0u);
}

TEST_F(PhysicsKitClothTest, SleepsAtRestAndWakesWhenTheFrameMoves)
{
    Grid grid(6);
    PhysicsKitCloth* cloth = Make(grid);
    cloth->setDampingCoefficient({0.5f, 0.5f, 0.5f});
    cloth->setSleepLinearVelocity(0.1f);
    int steps = 0;
    // The cap of 600 steps, 10 s, ends the loop for a cloth that never settles; the check after it
    // then fails.
    while (!cloth->isSleeping() && steps < 600)
    {
        cloth->simulate(1.0f / 60.0f, kGravity);
        ++steps;
    }
    EXPECT_TRUE(cloth->isSleeping());
    const float y = cloth->lockParticleData()->particles[30].pos.y;
    cloth->simulate(1.0f / 60.0f, kGravity);
    EXPECT_EQ(cloth->lockParticleData()->particles[30].pos.y, y);
    // A teleport of the frame wakes the cloth; its particles feel the jump.
    cloth->setTargetPose({{0.0f, 0.0f, 0.0f, 1.0f}, {5.0f, 0.0f, 0.0f}});
    EXPECT_FALSE(cloth->isSleeping());
    cloth->simulate(1.0f / 60.0f, kGravity);
    EXPECT_FLOAT_EQ(cloth->getGlobalPose().p.x, 5.0f);
    // Particle positions are relative to the cloth's frame. The frame jumps by 5 while particle 30
    // lags behind, so its local x drops. The world bounds beyond 4 show that the cloth came along
    // nonetheless.
    EXPECT_LT(cloth->lockParticleData()->particles[30].pos.x, grid.particles[30].pos.x - 0.1f);
    const PhysicsKitBounds3 bounds = cloth->getWorldBounds(1.0f);
    EXPECT_GT(bounds.minimum.x, 4.0f);
}

TEST_F(PhysicsKitClothTest, SettersKeepTheirRanges)
{
    PhysicsKitCloth* cloth = Make(Grid(3));
    cloth->setStretchConfig(PhysicsKitClothFabricPhaseType::eBENDING, {2.0f, 1.0f, 1.0f, 0.5f});
    EXPECT_EQ(cloth->getStretchConfig(PhysicsKitClothFabricPhaseType::eBENDING).stiffness, 1.0f);
    EXPECT_EQ(cloth->getStretchConfig(PhysicsKitClothFabricPhaseType::eBENDING).stretchLimit, 1.0f);
    cloth->setSolverFrequency(0.0f);
    EXPECT_EQ(cloth->getSolverFrequency(), 1.0f);
    // Components are clamped one by one to the range 0 to 1.
    cloth->setDampingCoefficient({-1.0f, 0.5f, 3.0f});
    EXPECT_EQ(cloth->getDampingCoefficient().x, 0.0f);
    EXPECT_EQ(cloth->getDampingCoefficient().z, 1.0f);
    cloth->setSleepLinearVelocity(-2.0f);
    EXPECT_EQ(cloth->getSleepLinearVelocity(), 0.0f);
    // The two index sets differ in one entry: a grid of 3 has particles 0 to 8, so 9 names none.
    // Such a set is refused, not clamped as the values above are.
    const uint32_t bad[] = {0, 1, 9, 0};
    const PhysicsKitVec3 third{1.0f / 3, 1.0f / 3, 1.0f / 3};
    EXPECT_FALSE(cloth->setVirtualParticles(1, bad, 1, &third));
    const uint32_t good[] = {0, 1, 3, 0};
    EXPECT_TRUE(cloth->setVirtualParticles(1, good, 1, &third));
    EXPECT_EQ(cloth->getNbVirtualParticles(), 1u);
}

// Counts the calls and forwards submit to the base class, which does the work. wait is not
// forwarded, so the stepping must not depend on the base's wait.
struct CountingDispatcher : PhysicsKitClothTaskDispatcher
{
    void submit(void (*run)(void*, uint32_t), void* context, uint32_t count) override
    {
        ++submits;
        tasks += count;
        PhysicsKitClothTaskDispatcher::submit(run, context, count);
    }
    void wait() override { ++waits; }
    int submits = 0, waits = 0;
    uint32_t tasks = 0;
};

TEST_F(PhysicsKitClothTest, SceneStepsEachClothAsOneTask)
{
    PhysicsKitClothScene* scene = physics->createClothScene(kGravity);
    // The scene is given this object's address, so it has to live until the scene is released
    // below.
    CountingDispatcher dispatcher;
    scene->setTaskDispatcher(&dispatcher);
    PhysicsKitCloth* a = Make(Grid(3, false));
    PhysicsKitCloth* b = Make(Grid(3));
    scene->addActor(*a);
    scene->addActor(*b);
    // Adding b twice must not step it twice, as the task count of 2 confirms.
    scene->addActor(*b);
    EXPECT_EQ(scene->getNbActors(), 2u);
    // A step of zero time hands out no work, so the later counts come from the one real step.
    scene->simulate(0.0f);
    EXPECT_EQ(dispatcher.submits, 0);
    scene->simulate(1.0f / 60.0f);
    EXPECT_TRUE(scene->fetchResults(true));
    EXPECT_EQ(dispatcher.tasks, 2u);
    EXPECT_EQ(dispatcher.waits, 1);
    // Particle 4 starts at exactly -kSpacing and nothing is pinned, so any fall takes it below.
    EXPECT_LT(a->lockParticleData()->particles[4].pos.y, -kSpacing);
    PhysicsKitCloth* listed[4] = {};
    EXPECT_EQ(scene->getActors(listed, 4), 2u);
    EXPECT_EQ(listed[1], b);
    scene->removeActor(*a);
    EXPECT_EQ(a->getScene(), nullptr);
    // This detaches b but leaves it alive, so TearDown can still release both cloths.
    scene->release();
    EXPECT_EQ(b->getScene(), nullptr);
}

TEST_F(PhysicsKitClothTest, DispatcherLeftAsItIsStepsAsWithoutOne)
{
    PhysicsKitClothScene* plain = physics->createClothScene(kGravity);
    PhysicsKitClothScene* bare = physics->createClothScene(kGravity);
    PhysicsKitClothTaskDispatcher dispatcher;
    plain->setTaskDispatcher(&dispatcher);
    PhysicsKitCloth* a = Make(Grid(4, false));
    PhysicsKitCloth* b = Make(Grid(4, false));
    plain->addActor(*a);
    bare->addActor(*b);
    for (int step = 0; step < 10; ++step)
    {
        plain->simulate(1.0f / 60.0f);
        bare->simulate(1.0f / 60.0f);
        EXPECT_TRUE(plain->fetchResults(true));
        EXPECT_TRUE(bare->fetchResults(true));
    }
    const PhysicsKitClothParticle* x = a->lockParticleData()->particles;
    const PhysicsKitClothParticle* y = b->lockParticleData()->particles;
    // Two cloths that never moved would also compare equal, so the fall is checked first. The
    // positions must then match without tolerance.
    EXPECT_LT(x[0].pos.y, -kSpacing) << "the cloth fell";
    for (uint32_t i = 0; i < a->getNbParticles(); ++i)
    {
        EXPECT_EQ(x[i].pos.x, y[i].pos.x) << i;
        EXPECT_EQ(x[i].pos.y, y[i].pos.y) << i;
    }
    plain->release();
    bare->release();
}
}  // namespace
