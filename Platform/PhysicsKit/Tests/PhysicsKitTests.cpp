/*
 * Tests the kit on primitive shapes: how materials combine, who owns memory blocks, what queries
 * hit, how pairs are filtered and reported, and how bodies move. Most tests share a fixture that
 * builds a foundation, physics, a material and a scene filtered by TestShader, then releases them
 * in reverse and demands that the allocator's count is back at zero, so those tests also check for
 * leaks. Simulating tests set up actors first, then step the scene and read poses, velocities or a
 * log written by event callbacks. Expected values are closed forms worked out from the sizes and
 * positions in the test.
 */
#include <gtest/gtest.h>

#include <LinearMath/btAlignedObjectArray.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "Platform/PhysicsKit/PhysicsKit.h"

namespace
{
// Counts blocks handed out and not yet returned, whatever their size, and leaves the real work to
// the base class. A count of 0 means each allocation was matched by a deallocation.
class CountingAllocator : public PhysicsKitAllocatorCallback
{
public:
    void* allocate(size_t size, const char* typeName, const char* file, int line) override
    {
        ++live;
        return PhysicsKitAllocatorCallback::allocate(size, typeName, file, line);
    }
    void deallocate(void* block) override
    {
        --live;
        PhysicsKitAllocatorCallback::deallocate(block);
    }
    int live = 0;
};

class RecordingErrors : public PhysicsKitErrorCallback
{
public:
    void reportError(int code, const char* message, const char*, int) override
    {
        // Puts the code in front of the message, so a test can compare both in one string.
        lines.push_back(std::to_string(code) + " " + message);
    }
    std::vector<std::string> lines;
};

// Keeps pairs whose word0 values differ from 7 and gives them the words' bits above 8.
uint32_t TestShader(uint32_t attributes0, PhysicsKitFilterData a, uint32_t attributes1, PhysicsKitFilterData b,
                    uint32_t& flags)
{
    // One shape with 7 is enough to suppress the pair; flags is left as the caller passed it.
    if (a.word0 == 7 || b.word0 == 7)
        return eSUPPRESS;
    // The words' upper bits are added to a base that depends on whether a trigger is involved. For
    // example, 0x1C00 against 0 gives 28, and 28 | 1025 = 1053 for an ordinary pair.
    flags = ((a.word0 | b.word0) >> 8) | (((attributes0 | attributes1) & eFILTER_TRIGGER) ? 20u : 1025u);
    return eKEEP;
}

class PhysicsKitScenes : public testing::Test
{
protected:
    void SetUp() override
    {
        foundation = PhysicsKitCreateFoundation(allocator, errors);
        ASSERT_NE(foundation, nullptr);
        physics = PhysicsKitCreatePhysics(*foundation, PhysicsKitTolerancesScale());
        ASSERT_NE(physics, nullptr);
        material = physics->createMaterial(0.6f, 0.6f, 0.0f);
        PhysicsKitSceneDesc desc;
        desc.filterShader = TestShader;
        scene = physics->createScene(desc);
    }
    void TearDown() override
    {
        // Tests leave most actors and shapes, and the material, to these releases. The count can
        // be judged only after the foundation is gone, since until then the kit may still hold
        // blocks.
        scene->release();
        physics->release();
        foundation->release();
        EXPECT_EQ(allocator.live, 0) << "every block the library took went back";
    }

    // Returns the shape and not the actor; callers that need the actor ask the shape for it.
    PhysicsKitShape* AddStatic(const PhysicsKitGeometry& geometry, const PhysicsKitVec3& at, uint32_t word0 = 0,
                               uint8_t flags = eSIMULATION_SHAPE | eSCENE_QUERY_SHAPE)
    {
        PhysicsKitRigidStatic* actor = physics->createRigidStatic({{0, 0, 0, 1}, at});
        PhysicsKitShape* shape = actor->createShape(geometry, material, flags);
        // Set before the actor joins the scene, so the filter shader sees this word when it first
        // judges a pair. Its answer is kept, so a later change could come too late.
        shape->setSimulationFilterData({word0, 0, 0, 0});
        scene->addActor(*actor);
        return shape;
    }

    CountingAllocator allocator;
    RecordingErrors errors;
    PhysicsKitFoundation* foundation = nullptr;
    PhysicsKitPhysics* physics = nullptr;
    PhysicsKitMaterial* material = nullptr;
    PhysicsKitScene* scene = nullptr;
};

// Gathers touches from a query through a buffer kept small on purpose, so that a handful of hits
// already forces several hand-overs. The received list is not cleared between queries and adds up
// when one object is used for several.
struct AllHits : PhysicsKitHitCallback
{
    // The base class is constructed before buffer, so it may take the address here but must not
    // store hits in it yet.
    AllHits() : PhysicsKitHitCallback(buffer, 4) {}
    bool processTouches(const PhysicsKitQueryHit* hits, uint32_t count) override
    {
        ++handOvers;
        // Copies the batch out, because the four slots are filled again for the next one.
        received.insert(received.end(), hits, hits + count);
        return true;
    }
    PhysicsKitQueryHit buffer[4];
    std::vector<PhysicsKitQueryHit> received;
    int handOvers = 0;
};

class TouchEverything : public PhysicsKitQueryFilterCallback
{
public:
    PhysicsKitQueryHitType preFilter(const PhysicsKitFilterData&, const PhysicsKitShape&,
                                     const PhysicsKitRigidActor&) override
    {
        // Calling each shape a touch keeps the query collecting; a blocking answer would end it at
        // the nearest shape.
        return eTOUCH;
    }
    PhysicsKitQueryHitType postFilter(const PhysicsKitFilterData&, const PhysicsKitQueryHit& hit) override
    {
        // Drops hits at distance 0, which come from shapes the query already starts in.
        return hit.distance > 0.0f ? eTOUCH : eNONE;
    }
};
}  // namespace

TEST(PhysicsKit, CombineModesTakeTheHigherModeAndAverageAnUnknownOne)
{
    // For 0.2 and 0.8 the average is 0.5, the minimum 0.2, the product 0.16 and the maximum 0.8,
    // so the result tells which mode was used. In the last two rows the unknown mode yields 0.5
    // although the other side asks for the maximum or the minimum.
    struct Case
    {
        int a, b;
        float expected;
    } cases[] = {{eAVERAGE, eAVERAGE, 0.5f},
                 {eMIN, eAVERAGE, 0.2f},
                 {eAVERAGE, eMULTIPLY, 0.16f},
                 {eMULTIPLY, eMAX, 0.8f},
                 {eMIN, eMIN, 0.2f},
                 {7, eMAX, 0.5f},
                 {-1, eMIN, 0.5f}};
    for (const Case& c : cases)
        EXPECT_NEAR(PhysicsKitCombine(c.a, c.b, 0.2f, 0.8f), c.expected, 1e-6f) << c.a << " " << c.b;
}

TEST(PhysicsKit, OneFoundationAtATimeAndAForcedFailure)
{
    CountingAllocator allocator;
    RecordingErrors errors;
    PhysicsKitFoundation* first = PhysicsKitCreateFoundation(allocator, errors);
    ASSERT_NE(first, nullptr);
    // Refused while the first foundation lives; it must be released before another can be made.
    EXPECT_EQ(PhysicsKitCreateFoundation(allocator, errors), nullptr);
    first->release();
    // The forced failure is used up by one attempt: the next create answers null and the one after
    // it succeeds.
    PhysicsKitFailNextFoundation();
    EXPECT_EQ(PhysicsKitCreateFoundation(allocator, errors), nullptr);
    PhysicsKitFoundation* again = PhysicsKitCreateFoundation(allocator, errors);
    ASSERT_NE(again, nullptr);
    again->release();
}

// Bullet's hooks are process-wide, and a host may use Bullet beside the kit:
// each block goes back to whoever made it, however the foundation changed
// between its making and its freeing.
TEST(PhysicsKit, BulletBlocksGoBackToTheAllocatorThatMadeThem)
{
    // Remembers the address of each block it made. A block it does not know is counted in foreign
    // and not passed on, so a misrouted free shows up as a failed check and not as a corrupted
    // heap.
    class OwnBlocks : public PhysicsKitAllocatorCallback
    {
    public:
        void* allocate(size_t size, const char* typeName, const char* file, int line) override
        {
            void* block = PhysicsKitAllocatorCallback::allocate(size, typeName, file, line);
            blocks.insert(block);
            return block;
        }
        void deallocate(void* block) override
        {
            if (blocks.erase(block) == 0)
                ++foreign;
            else
                PhysicsKitAllocatorCallback::deallocate(block);
        }
        std::set<void*> blocks;
        int foreign = 0;
    };
    // Declared before the arrays, so it is destroyed after them and can still take back a block
    // they hold.
    OwnBlocks allocator;
    RecordingErrors errors;
    btAlignedObjectArray<int> before, during;
    // Reserved before there is a foundation, so this block does not come from the allocator above.
    before.reserve(4);
    PhysicsKitFoundation* foundation = PhysicsKitCreateFoundation(allocator, errors);
    ASSERT_NE(foundation, nullptr);
    during.reserve(4);
    // The one block belongs to during, so making the foundation itself is expected to take none
    // from this allocator.
    EXPECT_EQ(allocator.blocks.size(), 1u);
    before.reserve(64);  // frees a block the C library made
    // The larger array for before now comes from the foundation's allocator, which makes two; the
    // old block must not reach it.
    EXPECT_EQ(allocator.blocks.size(), 2u);
    foundation->release();
    during.reserve(64);  // frees the foundation's block after its release
    // The new array is made without a foundation while the old one returns to its maker, so the
    // count falls from 2 to 1. The block left is the 64-element one held by before.
    EXPECT_EQ(allocator.blocks.size(), 1u);
    // Bullet's clear gives the memory back and does not merely reset the size, which is why the
    // set is empty afterwards.
    before.clear();
    during.clear();
    EXPECT_TRUE(allocator.blocks.empty());
    EXPECT_EQ(allocator.foreign, 0);
}

TEST_F(PhysicsKitScenes, RaysMeetEachPrimitiveAtItsClosedForm)
{
    // A box rotated a quarter turn about Y, a sphere and a capsule along X.
    const float s = std::sqrt(0.5f);
    // The quarter turn swaps the box's x and z extents in the world: it now reaches 3 along x and
    // 1 along z. Its near face is at z = 10 - 1 = 9.
    PhysicsKitRigidStatic* boxActor = physics->createRigidStatic({{0, s, 0, s}, {0, 0, 10}});
    boxActor->createShape(PhysicsKitGeometry::Box({1, 2, 3}), material, eSIMULATION_SHAPE | eSCENE_QUERY_SHAPE);
    scene->addActor(*boxActor);
    AddStatic(PhysicsKitGeometry::Sphere(2), {20, 0, 0});
    AddStatic(PhysicsKitGeometry::Capsule(0.5f, 1.0f), {0, 30, 0});
    // The other distances follow the same way: 10 - 3 = 7 to the box's side, 20 - 2 = 18 and 10 -
    // 2 = 8 to the sphere. The capsule ends at 1 + 0.5 = 1.5 along x, giving 8.5, and is 0.5 thick
    // at the side, giving 4.5.
    struct Case
    {
        PhysicsKitVec3 origin, direction;
        float distance;
        PhysicsKitVec3 normal;
    } cases[] = {
        // The box's local x (half extent 1) now lies along world -z.
        {{0, 0, 0}, {0, 0, 1}, 9.0f, {0, 0, -1}},
        {{10, 0, 10}, {-1, 0, 0}, 7.0f, {1, 0, 0}},
        {{0, 0, 0}, {1, 0, 0}, 18.0f, {-1, 0, 0}},
        {{20, 10, 0}, {0, -1, 0}, 8.0f, {0, 1, 0}},
        // The capsule's cap along +x, then its side.
        {{10, 30, 0}, {-1, 0, 0}, 8.5f, {1, 0, 0}},
        {{0.5f, 30, 5}, {0, 0, -1}, 4.5f, {0, 0, 1}},
    };
    for (const Case& c : cases)
    {
        PhysicsKitHitCallback hit(nullptr, 0);
        ASSERT_TRUE(scene->raycast(c.origin, c.direction, 100.0f, hit, ePOSITION | eNORMAL, PhysicsKitQueryFilterData(),
                                   nullptr));
        EXPECT_NEAR(hit.block.distance, c.distance, 1e-4f);
        EXPECT_NEAR(hit.block.normal.x, c.normal.x, 1e-4f);
        EXPECT_NEAR(hit.block.normal.y, c.normal.y, 1e-4f);
        EXPECT_NEAR(hit.block.normal.z, c.normal.z, 1e-4f);
        EXPECT_NEAR(hit.block.position.x, c.origin.x + c.direction.x * c.distance, 1e-3f);
        // Primitives have no triangles, so there is no face to name.
        EXPECT_EQ(hit.block.faceIndex, -1);
    }
    PhysicsKitHitCallback miss(nullptr, 0);
    // The box's face is 9 away, so a limit of 8.9 must miss it.
    EXPECT_FALSE(scene->raycast({0, 0, 0}, {0, 0, 1}, 8.9f, miss, 0, PhysicsKitQueryFilterData(), nullptr));
    // A NaN in the distance or the direction must give no hit, not one with NaN results.
    EXPECT_FALSE(scene->raycast({0, 0, 0}, {0, 0, 1}, NAN, miss, 0, PhysicsKitQueryFilterData(), nullptr));
    EXPECT_FALSE(scene->raycast({0, 0, 0}, {NAN, 0, 1}, 100.0f, miss, 0, PhysicsKitQueryFilterData(), nullptr));
    // Near 1e9 neighbouring floats are 64 apart, far more than the sphere's radius of 2. Only the
    // fact of a hit is checked, because the distance cannot be exact.
    EXPECT_TRUE(scene->raycast({20, 0, -1e9f}, {0, 0, 1}, INFINITY, miss, 0, PhysicsKitQueryFilterData(), nullptr));
}

// A thin capsule along any axis is met by a ray down that axis: the cap's
// distance must not vanish in the rounding of the ray's far origin.
TEST(PhysicsKit, RaysDownTheAxisOfAThinCapsuleMeetItsCap)
{
    // The capsule lies along its local x, so the second rotation turns x to y and the third turns
    // x to z; the rays then come straight down each axis. No foundation is needed, as the ray is
    // cast against the geometry alone.
    const float s = std::sqrt(0.5f);
    struct Case
    {
        const char* axis;
        PhysicsKitQuat rotation;
        PhysicsKitVec3 origin, direction;
    } cases[] = {
        {"x", {0, 0, 0, 1}, {10, 0, 0}, {-1, 0, 0}},
        {"y", {0, 0, s, s}, {0, 10, 0}, {0, -1, 0}},
        {"z", {0, -s, 0, s}, {0, 0, 10}, {0, 0, -1}},
    };
    // Squared, these radii are 1e-6 and 1e-10, while the origin's distance squared is 100, where
    // floats are about 8e-6 apart. A formula that subtracts the two loses the radius entirely.
    for (float radius : {0.001f, 1e-5f})
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.axis) + " " + std::to_string(radius));
            const PhysicsKitGeometry capsule = PhysicsKitGeometry::Capsule(radius, 1.5f);
            PhysicsKitQueryHit hit;
            ASSERT_TRUE(PhysicsKitRaycastGeometry(capsule, {c.rotation, {0, 0, 0}}, c.origin, c.direction, 100.0f,
                                                  ePOSITION | eNORMAL, hit));
            // For radius 0.001 this is 8.499: the origin's 10 less the half length of 1.5 and the
            // cap.
            EXPECT_NEAR(hit.distance, 10.0f - 1.5f - radius, 1e-4f);
            // Back along the ray, to the rounding of the rotation against the radius.
            EXPECT_NEAR(hit.normal.x * c.direction.x + hit.normal.y * c.direction.y + hit.normal.z * c.direction.z,
                        -1.0f, 1e-2f);
        }
    }
}

TEST_F(PhysicsKitScenes, TouchesAreHandedOverWhenTheBufferFillsAndAtTheEnd)
{
    // Ten unit cubes two apart leave a gap of 1 between neighbours, so the ray enters each one
    // separately.
    for (int i = 0; i < 10; ++i)
        AddStatic(PhysicsKitGeometry::Box({0.5f, 0.5f, 0.5f}), {0, 0, 2.0f * (float)i});
    AllHits hits;
    TouchEverything touch;
    PhysicsKitQueryFilterData filter;
    // Added to the default flags, since the callback's two filters are consulted only when asked
    // for.
    filter.flags |= ePREFILTER | ePOSTFILTER;
    // The ray starts inside the first box, which the post-filter drops.
    EXPECT_TRUE(scene->raycast({0, 0, 0}, {0, 0, 1}, 100.0f, hits, eDISTANCE, filter, &touch));
    EXPECT_EQ(hits.received.size(), 9u);
    // Nine touches through a buffer of four arrive as 4, 4 and 1, so the last, partly filled batch
    // must be handed over as well.
    EXPECT_EQ(hits.handOvers, 3);
}

TEST_F(PhysicsKitScenes, SweepsAndOverlapsAgreeWithClosedForms)
{
    // The sphere's near side is at x = 9 and the box's top face at y = -4, so the two downward and
    // sideways sweeps from the origin each have a single target.
    AddStatic(PhysicsKitGeometry::Sphere(1.0f), {10, 0, 0});
    AddStatic(PhysicsKitGeometry::Box({1, 1, 1}), {0, -5, 0});
    // A capsule along y (a quarter turn about z) swept along +x meets the sphere at 10 - 1 - 0.5.
    const float s = std::sqrt(0.5f);
    PhysicsKitHitCallback hit(nullptr, 0);
    ASSERT_TRUE(scene->sweep(PhysicsKitGeometry::Capsule(0.5f, 1.0f), {{0, 0, s, s}, {0, 0, 0}}, {1, 0, 0}, 50.0f, hit,
                             ePOSITION | eNORMAL, PhysicsKitQueryFilterData(), nullptr));
    EXPECT_NEAR(hit.block.distance, 8.5f, 1e-4f);
    EXPECT_NEAR(hit.block.normal.x, -1.0f, 1e-3f);
    // Down onto the box's top face: the capsule's lower cap sits 1.5 below its centre.
    ASSERT_TRUE(scene->sweep(PhysicsKitGeometry::Capsule(0.5f, 1.0f), {{0, 0, s, s}, {0, 0, 0}}, {0, -1, 0}, 50.0f, hit,
                             ePOSITION | eNORMAL, PhysicsKitQueryFilterData(), nullptr));
    EXPECT_NEAR(hit.block.distance, 2.5f, 1e-4f);
    EXPECT_NEAR(hit.block.normal.y, 1.0f, 1e-3f);
    // Nothing lies above the origin, so an upward sweep finds neither shape.
    EXPECT_FALSE(scene->sweep(PhysicsKitGeometry::Sphere(0.5f), {{0, 0, 0, 1}, {0, 0, 0}}, {0, 1, 0}, 50.0f, hit, 0,
                              PhysicsKitQueryFilterData(), nullptr));

    AllHits touches;
    TouchEverything touch;
    PhysicsKitQueryFilterData filter;
    filter.flags |= ePREFILTER;
    // The centres are 2 apart and the fixed sphere has radius 1, so contact begins at a radius of
    // 1; 0.99 and 1.01 test both sides of it.
    EXPECT_FALSE(
        scene->overlap(PhysicsKitGeometry::Sphere(0.99f), {{0, 0, 0, 1}, {10, 0, 2}}, touches, filter, &touch));
    EXPECT_TRUE(scene->overlap(PhysicsKitGeometry::Sphere(1.01f), {{0, 0, 0, 1}, {10, 0, 2}}, touches, filter, &touch));
    // The box's corner (1, -4, 1) is sqrt(3) from (2, -3, 2).
    EXPECT_FALSE(
        scene->overlap(PhysicsKitGeometry::Sphere(1.72f), {{0, 0, 0, 1}, {2, -3, 2}}, touches, filter, &touch));
    // The square root of 3 is about 1.732, so 1.74 reaches the corner and 1.72 does not. A test
    // against the box's faces alone would get this corner wrong.
    EXPECT_TRUE(scene->overlap(PhysicsKitGeometry::Sphere(1.74f), {{0, 0, 0, 1}, {2, -3, 2}}, touches, filter, &touch));
    // One touch from each of the two overlaps that hit; the misses must have added nothing.
    EXPECT_EQ(touches.received.size(), 2u);
}

TEST_F(PhysicsKitScenes, TheFilterShaderRunsOncePerNewPairAndItsAnswerHolds)
{
    // The word 0x100 shifts down to 1, which lets the test recognise the shader's output; the
    // floor's top is at height 0.
    PhysicsKitShape* floor = AddStatic(PhysicsKitGeometry::Box({10, 0.5f, 10}), {0, -0.5f, 0}, 0x100);
    PhysicsKitShape* wall = AddStatic(PhysicsKitGeometry::Box({10, 10, 0.5f}), {0, 0, 30}, 7);
    // Starts exactly one radius above the floor, so the pair exists from the beginning and stays.
    PhysicsKitRigidDynamic* body = physics->createRigidDynamic({{0, 0, 0, 1}, {0, 0.5f, 0}});
    body->createShape(PhysicsKitGeometry::Sphere(0.5f), material, eSIMULATION_SHAPE | eSCENE_QUERY_SHAPE);
    scene->addActor(*body);
    for (int i = 0; i < 20; ++i)
    {
        scene->simulate(0.02f);
        scene->fetchResults(true);
    }
    uint32_t flags = 0;
    ASSERT_TRUE(scene->getPairFlags(*body, *floor->getActor(), flags));
    // The bit 1 from the floor's word is already part of 1025, so the flags remain 1025.
    EXPECT_EQ(flags, 1025u | 1u);
    // Twenty steps with one call: the wall is 30 away, so it forms no pair with the body in this
    // phase.
    EXPECT_EQ(scene->getFilterShaderCalls(), 1u) << "the resting pair is not filtered again every step";
    EXPECT_NEAR(body->getGlobalPose().p.y, 0.5f, 0.05f) << "the kept pair is solved: the sphere rests on the floor";

    // The suppressed wall lets the body through.
    body->setGlobalPose({{0, 0, 0, 1}, {0, 5, 25}});
    // At speed 20 the body covers about 10 in the 25 steps of 0.02 s, from z = 25 to about 35.
    body->setLinearVelocity({0, 0, 20});
    for (int i = 0; i < 25; ++i)
        scene->simulate(0.02f);
    scene->fetchResults(true);
    EXPECT_FALSE(scene->getPairFlags(*body, *wall->getActor(), flags));
    // The wall's far face is at 30.5 and the sphere's radius is 0.5, so past 31 the body is wholly
    // through.
    EXPECT_GT(body->getGlobalPose().p.z, 31.0f);
}

TEST_F(PhysicsKitScenes, TriggersStillReportButDoNotPush)
{
    // Writes events into one string, so the check covers their order and number as well as their
    // kind. A contact report would add its own entry and fail the comparison.
    struct Events : PhysicsKitSimulationEventCallback
    {
        void onContact(const PhysicsKitContactPairHeader&, const PhysicsKitContactPair*, uint32_t count) override
        {
            log += "contact " + std::to_string(count) + ";";
        }
        void onTrigger(const PhysicsKitTriggerPair* pairs, uint32_t count) override
        {
            for (uint32_t i = 0; i < count; ++i)
                log += (pairs[i].status == eNOTIFY_TOUCH_FOUND ? "found " : "lost ") + std::to_string(pairs[i].flags) +
                       ";";
        }
        std::string log;
    } events;
    scene->setSimulationEventCallback(&events);
    // A slab from y = -1 to 0 that is a trigger instead of a simulation shape, so it should notice
    // the sphere without holding it.
    AddStatic(PhysicsKitGeometry::Box({5, 0.5f, 5}), {0, -0.5f, 0}, 0, eTRIGGER_SHAPE | eSCENE_QUERY_SHAPE);
    PhysicsKitRigidDynamic* body = physics->createRigidDynamic({{0, 0, 0, 1}, {0, 1, 0}});
    body->createShape(PhysicsKitGeometry::Sphere(0.5f), material, eSIMULATION_SHAPE | eSCENE_QUERY_SHAPE);
    scene->addActor(*body);
    for (int i = 0; i < 60; ++i)
    {
        scene->simulate(0.02f);
        scene->fetchResults(true);
    }
    // The sphere has left the slab once its centre is below -1.5, so -2 guarantees that the lost
    // event was due.
    EXPECT_LT(body->getGlobalPose().p.y, -2.0f) << "fell through the trigger";
    EXPECT_EQ(events.log, "found 0;lost 0;");
}

TEST_F(PhysicsKitScenes, TheKitRefusesMaterialsPastItsLimitAndBadShapes)
{
    // Affects the next create only: the first material is refused and the second is made.
    physics->failNextMaterials(1);
    EXPECT_EQ(physics->createMaterial(1, 1, 0), nullptr);
    EXPECT_NE(physics->createMaterial(1, 1, 0), nullptr);
    PhysicsKitRigidStatic* actor = physics->createRigidStatic(PhysicsKitIdentityTransform());
    // A half extent of zero has no volume and is refused, leaving the actor without a shape.
    EXPECT_EQ(actor->createShape(PhysicsKitGeometry::Box({1, 0, 1}), material, eSIMULATION_SHAPE), nullptr);
    // This actor never joined the scene, so the test releases it itself.
    actor->release();
    // Two refusals give two lines in order, the material first, which puts the shape's message at
    // index 1.
    ASSERT_EQ(errors.lines.size(), 2u);
    EXPECT_EQ(errors.lines[1], "4 PhysicsKitRigidActor::createShape: invalid geometry");
}

namespace
{
void Step(PhysicsKitScene& scene, int steps, float dt = 0.02f)
{
    for (int i = 0; i < steps; ++i)
    {
        scene.simulate(dt);
        scene.fetchResults(true);
    }
}

// Turns each contact report into one line: header flags after h, then for each pair its events
// after e, two flag bits after f and a point mark after p. Tests compare whole lines, so a
// report's number and order of pairs are checked too.
struct ContactLog : PhysicsKitSimulationEventCallback
{
    void onContact(const PhysicsKitContactPairHeader& header, const PhysicsKitContactPair* pairs,
                   uint32_t count) override
    {
        std::string line = "h" + std::to_string(header.flags);
        // Only the two lowest flag bits are kept and the point count is cut to 0 or 1, so the text
        // does not depend on how many contact points the solver found.
        for (uint32_t i = 0; i < count; ++i)
            line += " e" + std::to_string(pairs[i].events) + "f" + std::to_string(pairs[i].flags & 3u) + "p" +
                    std::to_string(pairs[i].pointCount > 0 ? 1 : 0);
        lines.push_back(line);
    }
    void onTrigger(const PhysicsKitTriggerPair*, uint32_t) override {}
    std::vector<std::string> lines;
};
}  // namespace

TEST_F(PhysicsKitScenes, ABodyFallsRestsSleepsAndWakesUnderAForce)
{
    AddStatic(PhysicsKitGeometry::Box({10, 0.5f, 10}), {0, -0.5f, 0});
    PhysicsKitRigidDynamic* body = physics->createRigidDynamic({{0, 0, 0, 1}, {0, 5, 0}});
    body->createShape(PhysicsKitGeometry::Sphere(0.5f), material, eSIMULATION_SHAPE);
    scene->addActor(*body);
    // Three seconds cover the fall of 4.5, the settling and the calm time the body needs before it
    // sleeps.
    Step(*scene, 150);
    EXPECT_NEAR(body->getGlobalPose().p.y, 0.5f, 0.02f);
    EXPECT_TRUE(body->isSleeping()) << "calm for longer than the delay";
    body->addForce({0, 0, 100});
    // The force wakes the body at once, before a step runs; left asleep, it would not respond to
    // the force.
    EXPECT_FALSE(body->isSleeping());
    Step(*scene, 1);
    EXPECT_GT(body->getLinearVelocity().z, 1.0f);
}

TEST_F(PhysicsKitScenes, ForceModesChangeVelocityByTheirClosedFormsOnceAndAreCleared)
{
    // A force is scaled by time and divided by mass, 4 * 0.02 / 2 = 0.04; an acceleration skips
    // the mass, 0.08; an impulse skips the time, 4 / 2 = 2; a velocity change skips both. Inertia
    // 2 equals the mass, so turning gives the same numbers.
    struct Case
    {
        PhysicsKitForceMode mode;
        float linear;   // dv of (0, 0, 4) on mass 2 over 0.02 s
        float angular;  // dw of (0, 0, 4) on inertia 2
    } cases[] = {{PhysicsKitForceMode::eFORCE, 0.04f, 0.04f},
                 {PhysicsKitForceMode::eACCELERATION, 0.08f, 0.08f},
                 {PhysicsKitForceMode::eIMPULSE, 2.0f, 2.0f},
                 {PhysicsKitForceMode::eVELOCITY_CHANGE, 4.0f, 4.0f}};
    for (const Case& c : cases)
    {
        PhysicsKitRigidDynamic* body = physics->createRigidDynamic({{0, 0, 0, 1}, {0, 50, 0}});
        body->createShape(PhysicsKitGeometry::Sphere(0.5f), material, eSIMULATION_SHAPE);
        body->setMass(2.0f);
        body->setMassSpaceInertiaTensor({2, 2, 2});
        // Damping would take a little off the spin in each step and spoil the exact comparison.
        body->setAngularDamping(0.0f);
        body->setActorFlag(eDISABLE_GRAVITY, true);
        scene->addActor(*body);
        body->addForce({0, 0, 4}, c.mode);
        body->addTorque({0, 0, 4}, c.mode);
        Step(*scene, 1);
        EXPECT_NEAR(body->getLinearVelocity().z, c.linear, 1e-4f) << (int)c.mode;
        EXPECT_NEAR(body->getAngularVelocity().z, c.angular, 1e-4f) << (int)c.mode;
        Step(*scene, 1);
        // A force that stayed would add its share again: the first row would read 0.08 instead of
        // 0.04.
        EXPECT_NEAR(body->getLinearVelocity().z, c.linear, 1e-4f) << "cleared after the step";
        // Removed before the next case, whose body starts at the same place and would otherwise
        // overlap it.
        body->release();
    }
}

TEST_F(PhysicsKitScenes, AnInertiaOfZeroIsInfiniteAndMassComesFromThePrincipalAxes)
{
    PhysicsKitRigidDynamic* body = physics->createRigidDynamic({{0, 0, 0, 1}, {0, 50, 0}});
    PhysicsKitShape* left = body->createShape(PhysicsKitGeometry::Box({0.5f, 0.5f, 0.5f}), material, eSIMULATION_SHAPE);
    PhysicsKitShape* right =
        body->createShape(PhysicsKitGeometry::Box({0.5f, 0.5f, 0.5f}), material, eSIMULATION_SHAPE);
    // Equal cubes centred at (1, 2, 0) and (3, 2, 0) share the mass of 2 as 1 each, which puts the
    // centre of mass at (2, 2, 0).
    left->setLocalPose({{0, 0, 0, 1}, {1, 2, 0}});
    right->setLocalPose({{0, 0, 0, 1}, {3, 2, 0}});
    ASSERT_TRUE(PhysicsKitRigidBodyExt::setMassAndUpdateInertia(*body, 2.0f));
    const PhysicsKitTransform massPose = body->getCMassLocalPose();
    EXPECT_NEAR(massPose.p.x, 2.0f, 1e-5f);
    EXPECT_NEAR(massPose.p.y, 2.0f, 1e-5f);
    // Each unit cube of mass 1 has 1/6 about its centre; 1 m off the axis adds 1 about y and z.
    const PhysicsKitVec3 inertia = body->getMassSpaceInertiaTensor();
    // The principal axes may come out in another order or direction. Turning the values back and
    // adding their magnitudes gives a sum that does not depend on that choice: 1/3 + 2 * (1/3 + 2)
    // = 5.
    const PhysicsKitVec3 principal = PhysicsKitRotate(massPose.q, inertia);
    EXPECT_NEAR(std::fabs(principal.x) + std::fabs(principal.y) + std::fabs(principal.z), 1.0f / 3 + 2 * (1.0f / 3 + 2),
                1e-3f);
    EXPECT_NEAR(body->getGlobalPose().p.y, 50.0f, 1e-5f) << "the actor stays where it was";

    // Zero stands for infinite inertia, so the torque below must leave the body without spin; a
    // plain division would blow up here.
    body->setMassSpaceInertiaTensor({0, 0, 0});
    body->setActorFlag(eDISABLE_GRAVITY, true);
    scene->addActor(*body);
    body->addTorque({5, 5, 5}, PhysicsKitForceMode::eFORCE);
    Step(*scene, 1);
    const PhysicsKitVec3 w = body->getAngularVelocity();
    EXPECT_EQ(w.x + w.y + w.z, 0.0f);
}

TEST_F(PhysicsKitScenes, KinematicTargetsMoveInTheNextStepWithTheImpliedVelocity)
{
    PhysicsKitRigidDynamic* body = physics->createRigidDynamic({{0, 0, 0, 1}, {0, 0, 0}});
    body->createShape(PhysicsKitGeometry::Box({2, 0.1f, 2}), material, eSIMULATION_SHAPE);
    body->setRigidBodyFlag(eKINEMATIC, true);
    scene->addActor(*body);
    body->setKinematicTarget({{0, 0, 0, 1}, {0.1f, 0, 0}});
    // Setting a target only stores it; the pose changes during the step.
    EXPECT_EQ(body->getGlobalPose().p.x, 0.0f);
    Step(*scene, 1);
    EXPECT_NEAR(body->getGlobalPose().p.x, 0.1f, 1e-6f);
    // Moving 0.1 in 0.02 s implies a speed of 5, which the body reports although it was placed and
    // not pushed.
    EXPECT_NEAR(body->getLinearVelocity().x, 5.0f, 1e-3f);
    PhysicsKitTransform target;
    EXPECT_FALSE(body->getKinematicTarget(target)) << "used up by the step";
}

TEST_F(PhysicsKitScenes, ContactsAreFoundPersistAndLostPerShapePairAndRemovedShapesAreFlagged)
{
    ContactLog log;
    scene->setSimulationEventCallback(&log);
    // The word shifts down to 28, which is 4 + 8 + 16: the events logged below as found,
    // persisting and lost.
    AddStatic(PhysicsKitGeometry::Box({10, 0.5f, 10}), {0, -0.5f, 0}, 0x1C00);
    // The spheres start 0.05 above the floor, so their first contact falls within the steps and is
    // reported as new.
    PhysicsKitRigidDynamic* body = physics->createRigidDynamic({{0, 0, 0, 1}, {0, 0.55f, 0}});
    PhysicsKitShape* a = body->createShape(PhysicsKitGeometry::Sphere(0.5f), material, eSIMULATION_SHAPE);
    PhysicsKitShape* b = body->createShape(PhysicsKitGeometry::Sphere(0.5f), material, eSIMULATION_SHAPE);
    // Moved to either side, so that both spheres touch the floor as separate pairs of one body.
    a->setLocalPose({{0, 0, 0, 1}, {-1, 0, 0}});
    b->setLocalPose({{0, 0, 0, 1}, {1, 0, 0}});
    scene->addActor(*body);
    Step(*scene, 10);
    ASSERT_GE(log.lines.size(), 2u);
    EXPECT_EQ(log.lines.front(), "h0 e4f0p1 e4f0p1") << "one report, a pair per child shape";
    EXPECT_EQ(log.lines.back(), "h0 e8f0p1 e8f0p1");
    // Cleared before each stage, so the lines that follow belong to the next step alone.
    log.lines.clear();
    body->detachShape(*b);
    Step(*scene, 1);
    ASSERT_EQ(log.lines.size(), 1u);
    // The removed shape's pair ends with a lost event while the other persists in the same report.
    // Its flag digits are left open by searching only for the start of the entry.
    EXPECT_NE(log.lines[0].find("e16f"), std::string::npos) << log.lines[0];
    EXPECT_NE(log.lines[0].find("e8f0p1"), std::string::npos) << log.lines[0];
    log.lines.clear();
    body->setGlobalPose({{0, 0, 0, 1}, {0, 5, 0}});
    Step(*scene, 1);
    ASSERT_EQ(log.lines.size(), 1u);
    // Lifting the body ends the one remaining pair, and a lost pair has no contact points, hence
    // p0.
    EXPECT_EQ(log.lines[0], "h0 e16f0p0");
    // The log is local to this test while the scene lives on until TearDown, so the scene has to
    // let go of it here.
    scene->setSimulationEventCallback(nullptr);
}
