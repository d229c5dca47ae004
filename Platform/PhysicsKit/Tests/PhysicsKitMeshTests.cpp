/*
 * Checks height fields, triangle meshes and convex hulls by casting rays, sweeping and overlapping
 * spheres, and dropping a box, then comparing the answers with distances worked out by hand. For
 * each test the fixture makes the foundation first, because physics and cooking take it by
 * reference, and TearDown releases the scene first and the foundation last. Meshes take two steps:
 * cooking writes its result into a byte stream, and physics reads the same stream back to build
 * the mesh. Height fields skip cooking and are built straight from samples.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/PhysicsKit/PhysicsKit.h"

namespace
{
class Errors : public PhysicsKitErrorCallback
{
public:
    // The text is copied into a std::string, so an entry stays valid after the kit's own message
    // buffer is gone.
    void reportError(int, const char* message, const char*, int) override { lines.push_back(message); }
    std::vector<std::string> lines;
};

// Cooked bytes in a vector, read back from the start.
class Bytes : public PhysicsKitOutputStream, public PhysicsKitInputData
{
public:
    uint32_t write(const void* source, uint32_t count) override
    {
        data.insert(data.end(), static_cast<const uint8_t*>(source), static_cast<const uint8_t*>(source) + count);
        return count;
    }
    uint32_t read(void* destination, uint32_t count) override
    {
        // Clamps a request to what is left: with 10 bytes stored and position 8, asking for 4
        // yields 2, and at the end it yields 0. Since position grows only by what was taken, it
        // never passes the size and the unsigned subtraction cannot wrap.
        const uint32_t taken = std::min<uint32_t>(count, (uint32_t)data.size() - position);
        std::memcpy(destination, data.data() + position, taken);
        position += taken;
        return taken;
    }
    uint32_t getLength() const override { return (uint32_t)data.size(); }
    uint32_t tell() const override { return position; }
    std::vector<uint8_t> data;
    // Only read moves this, so a stream just filled by cooking is read from its first byte without
    // a rewind; a second reader would carry on where the first stopped.
    uint32_t position = 0;
};

class PhysicsKitMeshes : public testing::Test
{
protected:
    void SetUp() override
    {
        foundation = PhysicsKitCreateFoundation(allocator, errors);
        ASSERT_NE(foundation, nullptr);
        physics = PhysicsKitCreatePhysics(*foundation, PhysicsKitTolerancesScale());
        cooking = PhysicsKitCreateCooking(*foundation, PhysicsKitCookingParams(PhysicsKitTolerancesScale()));
        material = physics->createMaterial(0.6f, 0.6f, 0.0f);
        scene = physics->createScene(PhysicsKitSceneDesc());
    }
    void TearDown() override
    {
        scene->release();
        cooking->release();
        physics->release();
        foundation->release();
    }

    // A flat square of two triangles, 2n on a side, at height 0.
    PhysicsKitTriangleMesh* Floor(float n)
    {
        const PhysicsKitVec3 points[] = {{-n, 0, -n}, {n, 0, -n}, {-n, 0, n}, {n, 0, n}};
        // Both triangles share the diagonal between points 1 and 2 and are wound so that their
        // normals point up, along +y. Points with x + z below 0 fall in the first, those above 0
        // in the second.
        const uint16_t triangles[] = {0, 2, 1, 1, 2, 3};
        // Numbers that differ from the triangles' own indices 0 and 1, so a hit that reports 9
        // proves the source was carried through cooking.
        const uint32_t sources[] = {7, 9};
        PhysicsKitTriangleMeshDesc desc;
        desc.points = {4, sizeof(PhysicsKitVec3), points};
        // The stride of 6 is three 16-bit indices and has to agree with the index flag set below.
        desc.triangles = {2, 6, triangles};
        desc.flags = e16_BIT_INDICES;
        desc.triangleSources = sources;
        Bytes bytes;
        EXPECT_TRUE(cooking->cookTriangleMesh(desc, bytes));
        return physics->createTriangleMesh(bytes);
    }

    // Places the geometry without rotation. The shape is attached before the actor enters the
    // scene, and carries both flags so that bodies rest on it and queries find it.
    PhysicsKitRigidStatic* AddStatic(const PhysicsKitGeometry& geometry, const PhysicsKitVec3& at)
    {
        PhysicsKitRigidStatic* actor = physics->createRigidStatic({{0, 0, 0, 1}, at});
        EXPECT_NE(actor->createShape(geometry, material, eSIMULATION_SHAPE | eSCENE_QUERY_SHAPE), nullptr);
        scene->addActor(*actor);
        return actor;
    }

    PhysicsKitAllocatorCallback allocator;
    Errors errors;
    PhysicsKitFoundation* foundation = nullptr;
    PhysicsKitPhysics* physics = nullptr;
    PhysicsKitCooking* cooking = nullptr;
    PhysicsKitMaterial* material = nullptr;
    PhysicsKitScene* scene = nullptr;
};
}  // namespace

TEST_F(PhysicsKitMeshes, HeightFieldsSplitCellsFromTheFirstCornerToTheOppositeOne)
{
    // Rows along X, columns along Z: row 2, column 0 is high; in cell (0, 0)
    // only the corner (1, 1) is raised.
    const int16_t heights[3][3] = {{0, 0, 0}, {0, 100, 0}, {300, 0, 0}};
    std::vector<PhysicsKitHeightFieldSample> samples;
    // Flattens row by row, so the sample at row r and column c sits at index 3r + c.
    for (const auto& row : heights)
        for (int16_t h : row)
            samples.push_back({h, 0x80, 0});
    PhysicsKitHeightFieldDesc desc;
    desc.nbRows = 3;
    desc.nbColumns = 3;
    desc.samples = {9, sizeof(PhysicsKitHeightFieldSample), samples.data()};
    PhysicsKitHeightField* field = physics->createHeightField(desc);
    ASSERT_NE(field, nullptr);
    const PhysicsKitGeometry geometry = PhysicsKitGeometry::HeightField(field, 0.01f, 2.0f, 1.0f);
    // Rows are 2 apart in x, columns 1 apart in z, and a sample counts 0.01 in height. The point
    // (1.5, 0.25) is 0.75 along the row axis and 0.25 along the column axis of cell (0, 0), where
    // the raised corner of height 1 contributes 0.25. The point (4, 0) is the corner sample
    // itself, 300 * 0.01 = 3, so the border must answer too.
    struct Case
    {
        float x, z, height;
    } cases[] = {
        // (fx, fz) = (0.75, 0.25) lies on the other diagonal: only this split raises it.
        {1.5f, 0.25f, 0.25f},
        {0.5f, 0.75f, 0.25f},
        {4.0f, 0.0f, 3.0f},
        {3.0f, 0.0f, 0.5f * 3.0f + 0.5f * 0.0f},
    };
    for (const Case& c : cases)
    {
        PhysicsKitQueryHit hit;
        ASSERT_TRUE(PhysicsKitRaycastGeometry(geometry, PhysicsKitIdentityTransform(), {c.x, 10, c.z}, {0, -1, 0},
                                              100.0f, ePOSITION | eNORMAL, hit))
            << c.x << " " << c.z;
        EXPECT_NEAR(hit.position.y, c.height, 1e-4f) << c.x << " " << c.z;
    }
    // A single row encloses no cell, so the call is expected to answer null. The first field is
    // untouched and still has to be released.
    desc.nbRows = 1;
    EXPECT_EQ(physics->createHeightField(desc), nullptr);
    field->release();
}

// A height field placed away from the origin meets sweeps and overlaps where
// rays meet it: over its own cells, and nowhere past its far edge.
TEST_F(PhysicsKitMeshes, SweepsAndOverlapsMeetAPlacedHeightFieldWhereRaysDo)
{
    std::vector<PhysicsKitHeightFieldSample> samples(25, PhysicsKitHeightFieldSample{100, 0x80, 0});
    PhysicsKitHeightFieldDesc desc;
    desc.nbRows = 5;
    desc.nbColumns = 5;
    desc.samples = {25, sizeof(PhysicsKitHeightFieldSample), samples.data()};
    PhysicsKitHeightField* field = physics->createHeightField(desc);
    ASSERT_NE(field, nullptr);
    // Four cells of 2 units a side at height 1, from (-10, -10) to (-2, -2).
    AddStatic(PhysicsKitGeometry::HeightField(field, 0.01f, 2.0f, 2.0f), {-10, 0, -10});
    PhysicsKitQueryFilterData filter;
    filter.flags = eSTATIC;
    struct Case
    {
        // The last two points lie at least 3 units past the far edge at -2, well beyond the
        // sphere's radius of 0.5, so even its rim cannot reach the field. At z = -2.5 the sphere
        // just reaches that edge while its centre is still over a cell.
        float x, z;
        bool over;
    } cases[] = {{-9, -9, true}, {-3, -3, true}, {-6, -2.5f, true}, {1, 1, false}, {3, 3, false}};
    for (const Case& c : cases)
    {
        // With no touch buffer, a query has only its single blocking hit to report.
        PhysicsKitHitCallback ray(nullptr, 0), swept(nullptr, 0), touching(nullptr, 0);
        EXPECT_EQ(scene->raycast({c.x, 5, c.z}, {0, -1, 0}, 10.0f, ray, ePOSITION, filter, nullptr), c.over)
            << c.x << " " << c.z;
        EXPECT_EQ(scene->sweep(PhysicsKitGeometry::Sphere(0.5f), {{0, 0, 0, 1}, {c.x, 5, c.z}}, {0, -1, 0}, 10.0f,
                               swept, ePOSITION, filter, nullptr),
                  c.over)
            << c.x << " " << c.z;
        if (c.over)
        {
            // The centre starts at 5 and stops one radius above the surface at 1: 5 - 1 - 0.5 =
            // 3.5.
            EXPECT_NEAR(swept.block.distance, 3.5f, 1e-3f) << c.x << " " << c.z;
        }
        // With its centre at 1.4 the sphere reaches down to 0.9, which is 0.1 below the surface.
        EXPECT_EQ(scene->overlap(PhysicsKitGeometry::Sphere(0.5f), {{0, 0, 0, 1}, {c.x, 1.4f, c.z}}, touching, filter,
                                 nullptr),
                  c.over)
            << c.x << " " << c.z;
    }
    field->release();
}

TEST_F(PhysicsKitMeshes, ABoxRestsOnAMeshAndQueriesMeetItsTriangles)
{
    PhysicsKitTriangleMesh* floor = Floor(5);
    ASSERT_NE(floor, nullptr);
    AddStatic(PhysicsKitGeometry::TriangleMesh(floor, PhysicsKitMeshScale()), {0, 0, 0});
    // A mirroring scale turns the box around, not inside out.
    PhysicsKitMeshScale mirrored;
    mirrored.scale = {-2, 1, 0.5f};
    PhysicsKitVec3 lo, hi;
    PhysicsKitGetWorldBounds(PhysicsKitGeometry::TriangleMesh(floor, mirrored), {{0, 0, 0, 1}, {1, 0, 0}}, 1.0f, lo,
                             hi);
    // The floor's x = 5 becomes 5 * -2 + 1 = -9 and x = -5 becomes 11, so the low bound comes from
    // the high corner. Without sorting after the scale, lo would exceed hi. In z, 5 * 0.5 gives
    // 2.5.
    EXPECT_FLOAT_EQ(lo.x, -9.0f);
    EXPECT_FLOAT_EQ(hi.x, 11.0f);
    EXPECT_FLOAT_EQ(lo.z, -2.5f);
    EXPECT_FLOAT_EQ(hi.z, 2.5f);
    // The shape keeps the mesh after its creator lets go.
    const int live = PhysicsKitMeshBase::getLiveCount();
    floor->release();
    // Compared with the count just before the release, not with a fixed number, since the counter
    // is static. The simulation and queries below then run on a mesh that only the shape still
    // holds.
    EXPECT_EQ(PhysicsKitMeshBase::getLiveCount(), live);

    PhysicsKitRigidDynamic* box = physics->createRigidDynamic({{0, 0, 0, 1}, {0, 1, 0}});
    box->createShape(PhysicsKitGeometry::Box({0.5f, 0.5f, 0.5f}), material, eSIMULATION_SHAPE | eSCENE_QUERY_SHAPE);
    // Follows createShape because the inertia is worked out from the shapes the body has by then.
    PhysicsKitRigidBodyExt::setMassAndUpdateInertia(*box, 1.0f);
    scene->addActor(*box);
    for (int i = 0; i < 120; ++i)
    {
        scene->simulate(1.0f / 60.0f);
        scene->fetchResults(true);
    }
    EXPECT_NEAR(box->getGlobalPose().p.y, 0.5f, 0.05f) << "the box came to rest on the floor";

    PhysicsKitHitCallback single(nullptr, 0);
    PhysicsKitQueryFilterData filter;
    // Restricts the queries to static actors, so the resting box cannot answer for the floor.
    filter.flags = eSTATIC;
    ASSERT_TRUE(scene->raycast({3, 4, 3}, {0, -1, 0}, 10.0f, single, ePOSITION | eNORMAL, filter, nullptr));
    EXPECT_NEAR(single.block.distance, 4.0f, 1e-5f);
    // At (3, 3) x + z is positive, so the ray lands in the second triangle, whose source is 9.
    EXPECT_EQ(single.block.faceIndex, 9) << "the triangle's source";
    PhysicsKitHitCallback touching(nullptr, 0);
    EXPECT_TRUE(
        scene->overlap(PhysicsKitGeometry::Sphere(0.5f), {{0, 0, 0, 1}, {2, 0.4f, 2}}, touching, filter, nullptr));
    PhysicsKitHitCallback clear(nullptr, 0);
    // The same sphere 0.2 higher clears the floor by 0.1, where the one above sank 0.1 into it.
    EXPECT_FALSE(
        scene->overlap(PhysicsKitGeometry::Sphere(0.5f), {{0, 0, 0, 1}, {2, 0.6f, 2}}, clear, filter, nullptr));
    PhysicsKitHitCallback swept(nullptr, 0);
    ASSERT_TRUE(scene->sweep(PhysicsKitGeometry::Sphere(0.5f), {{0, 0, 0, 1}, {-3, 3, -3}}, {0, -1, 0}, 10.0f, swept,
                             ePOSITION | eNORMAL, filter, nullptr));
    // The start at (-3, -3) lies over the first triangle, which the ray did not cover: 3 - 0.5 =
    // 2.5.
    EXPECT_NEAR(swept.block.distance, 2.5f, 1e-3f);
}

TEST_F(PhysicsKitMeshes, HullsKeepAtMost256VerticesAndAnswerRaysAtTheirScale)
{
    // 2,000 points on a sphere: the hull keeps the 256 farthest apart.
    std::vector<PhysicsKitVec3> points;
    for (int i = 0; i < 2000; ++i)
    {
        // Steps y evenly from 0.9995 down to -0.9995. The half-step offset keeps the points off
        // the poles, so the root's argument stays positive, and r puts each point at distance 1
        // from the origin.
        const float t = 0.5f + (float)i, y = 1.0f - 2.0f * t / 2000.0f, r = std::sqrt(1.0f - y * y);
        const float phi = 2.39996323f * (float)i;
        points.push_back({r * std::cos(phi), y, r * std::sin(phi)});
    }
    PhysicsKitConvexMeshDesc desc;
    desc.points = {(uint32_t)points.size(), sizeof(PhysicsKitVec3), points.data()};
    desc.flags = eCOMPUTE_CONVEX;
    Bytes bytes;
    ASSERT_TRUE(cooking->cookConvexMesh(desc, bytes));
    PhysicsKitConvexMesh* hull = physics->createConvexMesh(bytes);
    ASSERT_NE(hull, nullptr);
    EXPECT_LE(hull->getNbVertices(), 256u);
    // The lower bound catches a hull that respects the limit but throws away too many points to
    // resemble the sphere.
    EXPECT_GE(hull->getNbVertices(), 200u);
    PhysicsKitMeshScale scale;
    scale.scale = {2, 2, 2};
    PhysicsKitQueryHit hit;
    ASSERT_TRUE(PhysicsKitRaycastGeometry(PhysicsKitGeometry::ConvexMesh(hull, scale), PhysicsKitIdentityTransform(),
                                          {0, 0, -10}, {0, 0, 1}, 100.0f, ePOSITION | eNORMAL, hit));
    // Scaled by 2, the hull's surface is near z = -2, so the ray travels about 8. The tolerance
    // allows for flat faces lying slightly inside the sphere.
    EXPECT_NEAR(hit.distance, 8.0f, 0.05f);
    EXPECT_NEAR(hit.normal.z, -1.0f, 0.05f);
    EXPECT_EQ(hit.faceIndex, -1);
    hull->release();
}
