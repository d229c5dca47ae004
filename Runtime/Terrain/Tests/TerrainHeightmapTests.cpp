/*
 * Compares a heightmap with surfaces whose heights, slopes and bounds can be worked out by hand. A
 * Grid is filled from a function of (u, v) on the unit square and then scaled, so an expected
 * world height is the function's value times scale.y. These surfaces serve the tests of heights,
 * normals, patch bounds and patch vertices, and the last test turns one into a physics height
 * field and casts rays at it. That test has to register KitPhysics before it asks for a field,
 * because the heightmap creates the field through IPhysics.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Startup/IPhysics.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/Tests/TerrainDataTestWriter.h"
#include "Runtime/Testing/ScopedModuleInterface.h"

namespace
{
float TiltedPlane(float u, float v)
{
    // Runs from 0.1 at (0, 0) to 0.85 at (1, 1). Being linear, it is reproduced by flat triangles
    // at any resolution, apart from the rounding of heights to raw steps.
    return 0.1f + 0.5f * u + 0.25f * v;
}
float Paraboloid(float u, float v)
{
    // 0 at the centre and 0.45 at the four corners; the patch bounds below rely on both values.
    return 0.9f * ((u - 0.5f) * (u - 0.5f) + (v - 0.5f) * (v - 0.5f));
}
float Flat(float, float)
{
    return 0.5f;
}

// A filled and scaled heightmap. It has 16 * 2^levels + 1 samples a side: 17 for level count 0, 33
// for 1, 65 for 2.
struct Grid
{
    Heightmap heightmap{nullptr};
    Grid(int levels, TerrainTestSurface surface, Vector3f scale)
    {
        FillTerrainTestHeights(heightmap, levels, surface);
        heightmap.SetScale(scale);
    }
};

void ExpectNear(const Vector3f& a, const Vector3f& b, float tolerance)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// A random point of the unit square from a fixed sequence.
struct Points
{
    uint32_t state = 99u;
    float Next()
    {
        // The multiplication wraps modulo 2^32, which is well defined for unsigned values.
        // Dropping the low 8 bits leaves 24, which a float holds exactly, so the result is at
        // least 0 and stays below 1.
        state = state * 1664525u + 1013904223u;
        return (float)(state >> 8) / 16777216.0f;
    }
};
}  // namespace

TEST(TerrainHeightmap, InterpolatedHeightsFollowPlanesAndParaboloids)
{
    struct Case
    {
        const char* what;
        TerrainTestSurface surface;
        int levels;
    };
    // The curved surface needs the finer grid. Flat triangles miss it by up to 0.9 * h * h / 2 for
    // a sample spacing h: about 4.4e-4 at 1/32, over the tolerance, but only 7e-6 at the 1/256 of
    // four levels.
    const Case cases[] = {{"plane", TiltedPlane, 1}, {"paraboloid", Paraboloid, 4}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Grid grid(c.levels, c.surface, Vector3f(1.0f, 1.0f, 1.0f));
        Points points;
        for (int i = 0; i < 200; ++i)
        {
            const float u = points.Next(), v = points.Next();
            EXPECT_NEAR(grid.heightmap.GetInterpolatedHeight(u, v), c.surface(u, v), 1e-4f) << u << "," << v;
        }
        // One beyond the grid is clamped: (1, 1) is the last sample.
        EXPECT_EQ(grid.heightmap.GetInterpolatedHeight(1.0f, 1.0f),
                  grid.heightmap.GetHeight(grid.heightmap.GetWidth() - 1, grid.heightmap.GetHeight() - 1));
    }
}

TEST(TerrainHeightmap, CellsSplitAlongTheirDiagonal)
{
    Heightmap heightmap(nullptr);
    heightmap.SetLevels(0);
    heightmap.SetRawHeight(1, 0, 32766);  // h10 = 1
    heightmap.SetRawHeight(1, 1, 16383);  // h11 = 0.5
    const float step = 1.0f / 16.0f;
    struct Case
    {
        float dx, dz, height;
    };
    // dx > dz uses h10; dx <= dz uses h01 (0); on the diagonal both give h11 * t.
    const Case cases[] = {{0.5f, 0.5f, 0.25f},
                          {0.75f, 0.25f, 0.75f + 0.25f * -0.5f},
                          {0.25f, 0.75f, 0.25f * 0.5f},
                          {0.0f, 0.0f, 0.0f},
                          {1.0f, 0.0f, 1.0f}};
    // The values tell a triangle split from a bilinear blend: at (0.5, 0.5) the blend would give
    // 0.25 * 1 + 0.25 * 0.5 = 0.375, not 0.25, and at (0.75, 0.25) about 0.656, not 0.625.
    for (const Case& c : cases)
        EXPECT_NEAR(heightmap.GetInterpolatedHeight(c.dx * step, c.dz * step), c.height, 1e-4f) << c.dx << "," << c.dz;
}

TEST(TerrainHeightmap, NormalsOfAPlaneAndItsClampedEdges)
{
    const Vector3f scale(2.0f, 600.0f, 3.0f);
    Grid grid(1, TiltedPlane, scale);
    // World slopes: the surface rises 0.5 and 0.25 of 600 over 32 samples.
    const float slopeX = 0.5f * 600.0f / (32.0f * 2.0f), slopeZ = 0.25f * 600.0f / (32.0f * 3.0f);
    // A surface y = h(x, z) has the normal (-dh/dx, 1, -dh/dz). Here the slopes are 300 / 64 =
    // 4.6875 and 150 / 96 = 1.5625.
    const Vector3f inside = Normalize(Vector3f(-slopeX, 1.0f, -slopeZ));
    ExpectNear(grid.heightmap.CalculateNormal(10, 20), inside, 2e-3f);
    ExpectNear(grid.heightmap.GetInterpolatedNormal(0.4f, 0.6f), inside, 2e-3f);
    // The outermost row repeats: the difference across it is half.
    ExpectNear(grid.heightmap.CalculateNormal(0, 20), Normalize(Vector3f(-slopeX / 2, 1.0f, -slopeZ)), 2e-3f);
    ExpectNear(grid.heightmap.CalculateNormal(32, 32), Normalize(Vector3f(-slopeX / 2, 1.0f, -slopeZ / 2)), 2e-3f);

    // Coordinates far outside the grid (past the int range once scaled) read
    // the nearest edge, as the heights do.
    struct Far
    {
        float u, v;
        int x, z;
    };
    // Converting a float beyond the int range, or a NaN, to int is undefined in C++, so the clamp
    // has to come before the conversion. A NaN compares false with everything, and the expected
    // result for it is sample 0.
    const Far far[] = {{1e30f, 0.5f, 32, 16}, {-1e30f, 1e12f, 0, 32}, {0.5f, -INFINITY, 16, 0}, {NAN, NAN, 0, 0}};
    for (const Far& f : far)
    {
        SCOPED_TRACE(testing::Message() << f.u << "," << f.v);
        ExpectNear(grid.heightmap.GetInterpolatedNormal(f.u, f.v), grid.heightmap.CalculateNormal(f.x, f.z), 1e-5f);
        EXPECT_EQ(grid.heightmap.GetInterpolatedHeight(f.u, f.v), grid.heightmap.GetHeight(f.x, f.z));
    }
}

TEST(TerrainHeightmap, PatchIndicesAndBounds)
{
    Heightmap heightmap(nullptr);
    heightmap.SetLevels(2);
    struct Case
    {
        int px, pz, level, index;
    };
    // Patches are numbered row by row, finest level first: 16 of level 0, then 4, then 1. So (1,
    // 1) of level 1 is 16 + 1 * 2 + 1 = 19, and the total of 21 is the number of errors, with two
    // heights, minimum and maximum, for each patch.
    const Case cases[] = {{0, 0, 0, 0},  {3, 0, 0, 3},  {1, 1, 0, 5}, {3, 3, 0, 15},
                          {0, 0, 1, 16}, {1, 1, 1, 19}, {0, 0, 2, 20}};
    for (const Case& c : cases)
        EXPECT_EQ(heightmap.GetPatchIndex(c.px, c.pz, c.level), c.index) << c.px << "," << c.pz << "," << c.level;
    EXPECT_EQ(heightmap.GetPrecomputedErrors().size(), 21u);
    EXPECT_EQ(heightmap.GetMinMaxPatchHeights().size(), 42u);

    Grid single(0, Flat, Vector3f(2.0f, 600.0f, 3.0f));
    EXPECT_EQ(single.heightmap.GetWidth(), 17);
    EXPECT_EQ(single.heightmap.GetPatchIndex(0, 0, 0), 0);
    const AABB flat = single.heightmap.GetBounds();
    // 16 quads of 2 x 3 units make 32 x 48, and half of 600 is 300. The flat surface still gets a
    // small vertical extent, so the box is never of zero thickness.
    ExpectNear(flat.m_Center, Vector3f(16.0f, 300.0f, 24.0f), 1e-3f);
    ExpectNear(flat.m_Extent, Vector3f(16.0f, 0.0001f, 24.0f), 1e-6f);

    Grid hill(2, Paraboloid, Vector3f(1.0f, 100.0f, 1.0f));
    // The test fill gives each patch the error level + 1.
    EXPECT_EQ(hill.heightmap.GetPrecomputedError(1, 0, 1), 2.0f);
    // Patch (1, 0) of level 1 spans x 32 to 64, z 0 to 32: heights 0 to 0.45 of 100.
    const AABB box = hill.heightmap.GetPatchBounds(1, 0, 1);
    // The lowest point is the patch's corner at sample (32, 32), the centre of the grid; the
    // highest is the grid's corner at (64, 0).
    ExpectNear(box.GetMin(), Vector3f(32.0f, 0.0f, 0.0f), 1e-2f);
    ExpectNear(box.GetMax(), Vector3f(64.0f, 45.0f, 32.0f), 1e-2f);
}

namespace
{
// A row of terrains: each knows its neighbours to the left and right.
struct Neighbour : TerrainNeighbourLinks
{
    // Borrowed pointers: the heightmaps and the linked neighbours must outlive their use through
    // this struct.
    const Heightmap* heightmap = nullptr;
    const Neighbour* left = nullptr;
    const Neighbour* right = nullptr;
    const TerrainNeighbourLinks* GetNeighbour(Side side) const override
    {
        return side == kLeft ? left : (side == kRight ? right : nullptr);
    }
    const Heightmap* GetNeighbourHeightmap() const override { return heightmap; }
};

float RampLeft(float u, float)
{
    // Ends at 0.5 where RampRight begins, with the same slope, so the two terrains side by side
    // form one unbroken ramp.
    return 0.5f * u;
}
float RampRight(float u, float)
{
    return 0.5f + 0.5f * u;
}
}  // namespace

TEST(TerrainHeightmap, PatchVerticesCarryPositionsCoordinatesAndBorderNormals)
{
    struct Vertex
    {
        Vector3f position, normal;
        float uv[2];
    };
    static_assert(sizeof(Vertex) == 32, "the patch vertex layout");
    Grid left(1, RampLeft, Vector3f(2.0f, 100.0f, 3.0f));
    Grid right(1, RampRight, Vector3f(2.0f, 100.0f, 3.0f));
    std::vector<Vertex> vertices(289);
    // Writes one patch into the shared buffer through three strided views of it, at byte offsets
    // 0, 12 and 24. Each call overwrites the previous patch, and null links mean a terrain without
    // neighbours.
    auto fill = [&](const Heightmap& heightmap, int px, int pz, int level, const TerrainNeighbourLinks* links)
    {
        uint8_t* base = (uint8_t*)vertices.data();
        heightmap.FillPatchVertices({base, 32}, {base + 12, 32}, {base + 24, 32}, px, pz, level, links);
    };
    for (int level : {0, 1})
    {
        // Level 0 takes the second patch, so a wrong start offset would show; level 1 has a single
        // patch covering the whole grid.
        fill(left.heightmap, level == 0 ? 1 : 0, 0, level, nullptr);
        const int step = 1 << level, x0 = level == 0 ? 16 : 0;
        for (int i = 0; i <= 16; i += 4)
            for (int j = 0; j <= 16; j += 8)
            {
                SCOPED_TRACE(std::to_string(level) + ": " + std::to_string(i) + "," + std::to_string(j));
                const Vertex& vertex = vertices[(size_t)(i * 17 + j)];
                // Vertices run along z first, 17 to a column, and skip samples at coarser levels:
                // at level 1, i = 4 is sample x = 8. The normal is still expected to be that of
                // the full-resolution sample.
                const int x = x0 + i * step, z = j * step;
                ExpectNear(vertex.position, Vector3f(2.0f * x, left.heightmap.GetHeight(x, z), 3.0f * z), 1e-4f);
                EXPECT_NEAR(vertex.uv[0], x / 32.0f, 1e-6f);
                EXPECT_NEAR(vertex.uv[1], z / 32.0f, 1e-6f);
                ExpectNear(vertex.normal, left.heightmap.CalculateNormal(x, z), 1e-5f);
            }
    }
    // With the left terrain beside it, the right one's border continues the slope.
    Neighbour leftLinks, rightLinks;
    leftLinks.heightmap = &left.heightmap;
    rightLinks.heightmap = &right.heightmap;
    rightLinks.left = &leftLinks;
    fill(right.heightmap, 0, 0, 0, &rightLinks);
    // Vertex 8 lies on the shared border at sample (0, 8). With the left heights available its
    // slope is the full 50 / 64, as at sample 1; alone it would be halved, giving a normal x of
    // about -0.36 instead of -0.62.
    ExpectNear(vertices[8].normal, right.heightmap.CalculateNormal(1, 8), 1e-5f);
    EXPECT_GT(std::fabs(vertices[8].normal.x - right.heightmap.CalculateNormal(0, 8).x), 1e-3f);
    // A patch outside the grid writes nothing.
    vertices[0].position = Vector3f(-7.0f, -7.0f, -7.0f);
    // With one level above the finest, level 0 has 2 x 2 patches, so px = 2 is out of range, and
    // level 2 does not exist. The -7 is a marker that no real position can equal.
    fill(left.heightmap, 2, 0, 0, nullptr);
    fill(left.heightmap, 0, 0, 2, nullptr);
    EXPECT_EQ(vertices[0].position.x, -7.0f);
}

namespace
{
// The physics module's height fields, made by a kit of the test's own.
class KitPhysics : public IPhysics
{
public:
    // The kit has one foundation at a time: the physics module's when it is
    // running, otherwise one of the test's own.
    KitPhysics()
    {
        // A physics object found here is borrowed. The foundation then stays null, which tells the
        // destructor to release nothing.
        physics = GetPxPhysics();
        if (physics != nullptr)
            return;
        foundation = PhysicsKitCreateFoundation(allocator, errors);
        if (foundation != nullptr)
            physics = PhysicsKitCreatePhysics(*foundation, PhysicsKitTolerancesScale());
    }
    ~KitPhysics() override
    {
        if (foundation == nullptr)
            return;
        // The physics object was created on the foundation, so it goes first. The allocator and
        // error callbacks are members and outlive both.
        physics->release();
        foundation->release();
    }
    void* CreateCollisionMesh(Mesh*, bool, const Matrix4x4f&, int) override { return nullptr; }
    void ReleaseTriangleMesh(void*) override {}
    void ReleaseConvexMesh(void*) override {}
    void* CreateHeightField(const PhysicsKitHeightFieldDesc& desc) override
    {
        // Copying the description copies only the pointer to the samples, so the material bytes
        // are read during the call. A step of 97 visits 12 of the 1089 samples of a 33 x 33 grid,
        // in varying columns.
        last = desc;
        firstMaterials.clear();
        const PhysicsKitHeightFieldSample* samples = (const PhysicsKitHeightFieldSample*)desc.samples.data;
        for (uint32_t i = 0; i < desc.samples.count; i += 97)
            firstMaterials.push_back(samples[i].materialIndex0);
        ++created;
        return physics->createHeightField(desc);
    }
    void ReleaseKitObject(void* object) override
    {
        ++released;
        static_cast<PhysicsKitMeshBase*>(object)->release();
    }

    PhysicsKitAllocatorCallback allocator;
    PhysicsKitErrorCallback errors;
    PhysicsKitFoundation* foundation = nullptr;
    PhysicsKitPhysics* physics = nullptr;
    PhysicsKitHeightFieldDesc last;
    std::vector<uint8_t> firstMaterials;
    int created = 0, released = 0;
};
}  // namespace

TEST(TerrainHeightmap, TheHeightFieldMatchesTheInterpolatedHeights)
{
    EnsureEngineClassesInitialized();
    KitPhysics kit;
    ASSERT_NE(kit.physics, nullptr);
    {
        // No physics interface is registered by the test yet, and the request must give null
        // instead of failing.
        Heightmap none(nullptr);
        FillTerrainTestHeights(none, 0, TiltedPlane);
        EXPECT_EQ(none.GetPhysicsHeightField(), nullptr);
    }
    // Locals are destroyed in reverse order: the grid goes first, while the interface it uses is
    // still registered, and the kit last.
    ScopedModuleInterface<IPhysics> registered(&kit);
    Grid grid(1, Paraboloid, Vector3f(2.0f, 300.0f, 3.0f));
    // Has to precede the first request, which builds the field; later requests return the same
    // one. The description carries the thickness negated.
    grid.heightmap.SetThickness(4.0f);
    void* field = grid.heightmap.GetPhysicsHeightField();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(grid.heightmap.GetPhysicsHeightField(), field);
    EXPECT_EQ(kit.last.nbRows, 33u);
    EXPECT_EQ(kit.last.nbColumns, 33u);
    EXPECT_EQ(kit.last.samples.stride, 4u);
    EXPECT_EQ(kit.last.thickness, -4.0f);
    EXPECT_EQ(kit.last.convexEdgeThreshold, 4.0f);
    EXPECT_EQ(kit.firstMaterials, std::vector<uint8_t>(kit.firstMaterials.size(), 0x80));
    // The field stores raw heights, where 32766 is full height, so the vertical scale is 300 /
    // 32766. Rows follow x at 2 units and columns follow z at 3.
    const PhysicsKitGeometry geometry =
        PhysicsKitGeometry::HeightField((PhysicsKitHeightField*)field, 300.0f / 32766.0f, 2.0f, 3.0f);
    // Both triangles of a few cells: dx > dz, dx < dz and the diagonal.
    const float cells[][2] = {{3.7f, 5.2f}, {3.2f, 5.7f}, {10.5f, 10.5f}, {30.9f, 0.1f}, {0.1f, 31.8f}};
    for (const auto& cell : cells)
    {
        const float x = cell[0] * 2.0f, z = cell[1] * 3.0f;
        PhysicsKitQueryHit hit;
        // The surface reaches at most 0.45 * 300 = 135, so a ray from 1000 down to -1000 starts
        // above it and passes through.
        ASSERT_TRUE(PhysicsKitRaycastGeometry(geometry, PhysicsKitIdentityTransform(), {x, 1000.0f, z}, {0, -1, 0},
                                              2000.0f, ePOSITION, hit));
        EXPECT_NEAR(hit.position.y, grid.heightmap.GetInterpolatedHeight(cell[0] / 32.0f, cell[1] / 32.0f), 1e-3f)
            << cell[0] << "," << cell[1];
    }
    // Made again, the old one is released; an emptied grid has none.
    grid.heightmap.CreatePhysicsHeightField();
    EXPECT_EQ(kit.created, 2);
    EXPECT_EQ(kit.released, 1);
    grid.heightmap.MakeEmpty();
    EXPECT_EQ(kit.released, 2);
    EXPECT_EQ(grid.heightmap.GetPhysicsHeightField(), nullptr);
    // Asking an emptied grid for its field creates nothing, so creations and releases balance at
    // two each.
    EXPECT_EQ(kit.created, 2);
}
