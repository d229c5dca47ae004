/*
 * Checks height lookups over triangle meshes and terrains, built from small generated floors whose
 * answers can be worked out by hand. Grid tiles are turned into height meshes, with or without a
 * bounding volume tree, and handed to a query under a surface id; a lookup then moves a point's y
 * onto a floor within reach. A fake terrain module supplies heights where terrain and mesh
 * compete. The fixture keeps the mesh arrays alive while its query refers to them, and the last
 * tests cover the triangle clipping alone and trees whose numbers point outside their arrays.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <random>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Navigation/HeightMeshQuery.h"
#include "Runtime/Navigation/Tests/NavTileTestWriter.h"
#include "Runtime/Startup/ITerrainManager.h"
#include "Runtime/Testing/ScopedModuleInterface.h"

namespace
{
// The triangles of a grid tile's polygons as a height mesh, with a tree of
// leaves of up to eight triangles under one root when asked.
HeightMeshData HeightMeshFromGrid(const NavTileGrid& grid, bool tree)
{
    const NavTileModel model = MakeNavTileGrid(grid);
    HeightMeshData mesh;
    for (size_t i = 0; i < model.verts.size(); i += 3)
        mesh.vertices.push_back(Vector3f(model.verts[i], model.verts[i + 1], model.verts[i + 2]));
    // Each polygon becomes a fan around its first vertex: a quad 0 1 2 3 gives triangles 0 1 2 and
    // 0 2 3. A polygon with fewer than three vertices adds nothing.
    for (const NavPoly& poly : model.polys)
        for (int k = 1; k + 1 < poly.vertCount; ++k)
            for (int v : {0, k, k + 1})
                mesh.indices.push_back(poly.verts[v]);
    // Starting from a real vertex needs no sentinel values, but the grid must yield at least one
    // vertex.
    Vector3f lo = mesh.vertices[0], hi = mesh.vertices[0];
    for (const Vector3f& v : mesh.vertices)
        for (int k = 0; k < 3; ++k)
        {
            lo[k] = std::fmin(lo[k], v[k]);
            hi[k] = std::fmax(hi[k], v[k]);
        }
    mesh.bounds.m_Center = Vector3f((lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2);
    mesh.bounds.m_Extent = Vector3f((hi.x - lo.x) / 2, (hi.y - lo.y) / 2, (hi.z - lo.z) / 2);
    if (tree)
    {
        const int triangles = int(mesh.indices.size() / 3);
        const int leaves = (triangles + 7) / 8;
        // A negative index marks an inner node, and its magnitude is how many nodes to step to get
        // past its subtree. With 20 triangles there are 3 leaves, so the root holds -4 and
        // skipping it lands just past the last node.
        mesh.nodes.push_back(HeightMeshBVNode{lo, hi, -(leaves + 1), 0});
        for (int first = 0; first < triangles; first += 8)
        {
            const int n = std::min(8, triangles - first);
            // A leaf stores its first triangle and a triangle count, not index positions, hence
            // the factors of 3. With 20 triangles the last leaf is first 16, count 4. Its box
            // starts as a single point, the leaf's first vertex, and grows below.
            HeightMeshBVNode leaf{mesh.vertices[size_t(mesh.indices[size_t(first) * 3])],
                                  mesh.vertices[size_t(mesh.indices[size_t(first) * 3])], first, n};
            for (int i = first * 3; i < (first + n) * 3; ++i)
                for (int k = 0; k < 3; ++k)
                {
                    leaf.min[k] = std::fmin(leaf.min[k], mesh.vertices[size_t(mesh.indices[size_t(i)])][k]);
                    leaf.max[k] = std::fmax(leaf.max[k], mesh.vertices[size_t(mesh.indices[size_t(i)])][k]);
                }
            mesh.nodes.push_back(leaf);
        }
    }
    return mesh;
}

// The slope is the rise per unit of x: Floor(10, 0.5) is at height 11 where x is 2.
NavTileGrid Floor(float height, float slope = 0.0f)
{
    NavTileGrid grid;
    grid.height = height;
    grid.slope = slope;
    return grid;
}

// A flat terrain over x and z from its corner to 8 units beyond, for one terrain data object.
class FakeTerrains : public ITerrainManager
{
public:
    void* GetPhysicsHeightField(Heightmap&) override { return nullptr; }
    Vector3f GetHeightmapSize(const Heightmap&) override { return Vector3f(8, 0, 8); }
    bool GetInterpolatedHeight(const Object* terrainData, const Vector3f& terrainPosition,
                               const Vector3f& worldPosition, float& height) override
    {
        // Counted before any check, so that a test can tell a refused request from one that was
        // never made.
        ++calls;
        if (terrainData == nullptr || terrainData != expected)
            return false;
        // u and v run from 0 to 1 over the 8 units, both edges included. Outside them the height
        // is left untouched.
        const float u = (worldPosition.x - terrainPosition.x) / 8, v = (worldPosition.z - terrainPosition.z) / 8;
        if (u < 0 || u > 1 || v < 0 || v > 1)
            return false;
        height = terrainPosition.y + ground;
        return true;
    }
    void AddTerrain(Terrain&) override {}
    void RemoveTerrain(Terrain&) override {}
    Terrain* GetActiveTerrain() override { return nullptr; }
    const Object* expected = nullptr;
    float ground = 0.0f;
    int calls = 0;
};

class NavigationHeightMeshQuery : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureEngineClassesInitialized(); }
    // The upward reach is 0.525 and the sample square extends 0.3 to each side; the expected
    // heights below depend on both.
    void SetUp() override { m_Query.Init(0.5f * 1.05f, 0.3f); }

    // Moves the given meshes into a list the fixture owns, leaving the caller's objects moved
    // from. The query is given a pointer into that list, so the list must not be relocated or
    // freed while the surface is in use.
    void AddMeshes(int surface, std::initializer_list<HeightMeshData*> meshes)
    {
        m_Lists.emplace_back();
        for (HeightMeshData* mesh : meshes)
            m_Lists.back().push_back(std::move(*mesh));
        m_Query.SetData(surface, m_Lists.back().data(), int(m_Lists.back().size()), nullptr, 0);
    }

    // Returns the y after the lookup, which is the y passed in when nothing is found. Callers that
    // must tell a miss from a hit at the same height pass found.
    float Lift(float x, float y, float z, bool* found = nullptr) const
    {
        Vector3f position(x, y, z);
        const bool ok = m_Query.GetHeight(position);
        if (found != nullptr)
            *found = ok;
        return position.y;
    }

    HeightMeshQuery m_Query;
    // A deque, because adding at its end leaves references to the earlier lists valid.
    std::deque<std::vector<HeightMeshData>> m_Lists;
};
}  // namespace

TEST_F(NavigationHeightMeshQuery, InitAndEmptyData)
{
    HeightMeshQuery query;
    query.Init(1.0f, 0.0f);
    // A zero half size is raised to 0.001, so the sample square never collapses to a point.
    EXPECT_FLOAT_EQ(query.GetSampleHalfSize(), 0.001f);
    query.Init(1.0f, 0.25f);
    EXPECT_FLOAT_EQ(query.GetSampleHalfSize(), 0.25f);

    Vector3f position(1, 2, 3);
    EXPECT_FALSE(query.GetHeight(position));
    EXPECT_EQ(position.y, 2.0f);
    query.SetData(1, nullptr, 0, nullptr, 0);
    EXPECT_FALSE(query.HasData());
}

TEST_F(NavigationHeightMeshQuery, FloorsBelowTheRaisedPoint)
{
    for (bool tree : {false, true})
    {
        SCOPED_TRACE(tree ? "with a tree" : "without a tree");
        // On the first pass these ids are not registered yet, so removing an unknown id has to be
        // harmless. On the second pass they drop the treeless meshes.
        m_Query.RemoveData(1);
        m_Query.RemoveData(2);
        HeightMeshData ground = HeightMeshFromGrid(Floor(0.0f), tree);
        HeightMeshData upper = HeightMeshFromGrid(Floor(1.0f), tree);
        HeightMeshData slope = HeightMeshFromGrid(Floor(10.0f, 0.5f), tree);
        AddMeshes(2, {&ground, &upper});
        AddMeshes(1, {&slope});
        struct Case
        {
            const char* name;
            float x, y, z;
            bool found;
            float height;
        };
        // A floor counts when it is no higher than y + 0.525. From -0.2 the limit is 0.325 and
        // floor 0 is found; from -0.53 it is -0.005 and the floor is missed. From 0.4 it is 0.925,
        // which leaves out the floor at 1. On the slope the square around x 2 reaches 2.3, giving
        // 11.15.
        const Case cases[] = {
            {"0.2 below the floor rises onto it", 3, -0.2f, 3, true, 0.0f},
            {"more than 1.05 x climb below", 3, -0.53f, 3, false, -0.53f},
            {"above both stacked floors", 3, 1.2f, 3, true, 1.0f},
            {"between the stacked floors", 3, 0.4f, 3, true, 0.0f},
            {"a slope gives its highest point in the square", 2, 11.5f, 2, true, 10.0f + 0.5f * 2.3f},
            {"beside every mesh", 30, 0.0f, 3, false, 0.0f},
        };
        for (const Case& c : cases)
        {
            bool found = false;
            const float height = Lift(c.x, c.y, c.z, &found);
            EXPECT_EQ(found, c.found) << c.name;
            EXPECT_NEAR(height, c.height, 1e-4f) << c.name;
        }
    }
}

TEST_F(NavigationHeightMeshQuery, TheTreeFindsWhatAScanFinds)
{
    NavTileGrid bumpy = Floor(0.0f, 0.3f);
    bumpy.cells = 8;
    HeightMeshData scanned = HeightMeshFromGrid(bumpy, false);
    HeightMeshData treed = HeightMeshFromGrid(bumpy, true);
    HeightMeshQuery scan, tree;
    scan.Init(0.525f, 0.3f);
    tree.Init(0.525f, 0.3f);
    scan.SetData(1, &scanned, 1, nullptr, 0);
    tree.SetData(1, &treed, 1, nullptr, 0);
    // The fixed seed repeats the same 500 points on each run.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> along(-1.0f, 9.0f), up(-1.0f, 3.0f);
    for (int i = 0; i < 500; ++i)
    {
        Vector3f a(along(random), up(random), along(random));
        // GetHeight writes to its argument, so each query needs its own copy of the start point.
        Vector3f b = a;
        ASSERT_EQ(scan.GetHeight(a), tree.GetHeight(b)) << i;
        // Exact equality is intended: the tree may only leave out triangles that cannot matter,
        // never change the arithmetic. On a miss both keep the same starting y.
        ASSERT_EQ(a.y, b.y) << i;
    }
}

TEST_F(NavigationHeightMeshQuery, MeshesAgainstTerrains)
{
    HeightMeshData ground = HeightMeshFromGrid(Floor(0.0f), true);
    AddMeshes(1, {&ground});
    FakeTerrains terrains;
    Object* terrainData = Object::Produce(ClassID(GameObject), 0, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(terrainData, nullptr);
    terrains.expected = terrainData;
    const HeightmapData heightmaps[] = {{Vector3f(0, 0, 0), terrainData->GetInstanceID()},
                                        {Vector3f(0, 0, 0), 0}};  // an id nothing has
    m_Query.SetData(2, nullptr, 0, heightmaps, 2);
    // Id 0 resolves to no object, so just the first of the two entries counts.
    EXPECT_EQ(m_Query.ResolvedTerrainCount(), 1u);

    {
        // Without a module the terrain at 0.3 would otherwise win from y 0.4, as the first case
        // below shows. The inner scope ends this registration before the fake one begins.
        ScopedModuleInterface<ITerrainManager> none(nullptr);
        terrains.ground = 0.3f;
        EXPECT_NEAR(Lift(3, 0.4f, 3), 0.0f, 1e-5f) << "no terrain module: the mesh alone";
    }
    ScopedModuleInterface<ITerrainManager> registered(&terrains);
    struct Case
    {
        const char* name;
        float ground, y, expected;
    };
    // The surface nearer to y wins. From 0.2 the mesh at 0 is 0.2 away and the terrain at -0.4 is
    // 0.6 away. From -0.6 the limit is -0.075, so the mesh is out of reach and the terrain
    // answers.
    const Case cases[] = {
        {"terrain nearer", 0.3f, 0.4f, 0.3f},
        {"mesh nearer", -0.4f, 0.2f, 0.0f},
        {"terrain alone beyond the mesh's reach", -0.4f, -0.6f, -0.4f},
        {"equal heights", 0.0f, 0.1f, 0.0f},
    };
    for (const Case& c : cases)
    {
        terrains.ground = c.ground;
        EXPECT_NEAR(Lift(3, c.y, 3), c.expected, 1e-5f) << c.name;
    }

    // Destroyed between two crowd updates: the next resolve drops it and the
    // jobs never hand the terrain module a stale object.
    DestroySingleObject(terrainData);
    // The old pointer dangles after the destruction, so the fake must no longer compare against
    // it.
    terrains.expected = nullptr;
    m_Query.ResolveTerrains();
    EXPECT_EQ(m_Query.ResolvedTerrainCount(), 0u);
    // Reset after the cases above, so that the count covers just the lookup that follows.
    terrains.calls = 0;
    bool found = true;
    Lift(30, 0.0f, 3, &found);
    EXPECT_FALSE(found);
    EXPECT_EQ(terrains.calls, 0);

    m_Query.RemoveData(2);
    m_Query.RemoveData(1);
    EXPECT_FALSE(m_Query.HasData());
}

TEST(NavigationHeightMeshClip, TriangleHeightInASquare)
{
    // The triangle lies in the plane y = x, so the expected height is the largest x shared by the
    // square and the triangle. Around (1, 1) with half size 0.5 that is 1.5; around the vertex at
    // x 4 the triangle itself ends at 4.
    const Vector3f a(0, 0, 0), b(4, 4, 0), c(0, 0, 4);
    struct Case
    {
        const char* name;
        Vector3f q;
        float r;
        bool found;
        float height;
    };
    const Case cases[] = {
        {"inside", {1, 9, 1}, 0.5f, true, 1.5f},
        {"outside", {5, 9, 5}, 0.5f, false, 0.0f},
        {"square around a vertex", {4, 9, 0}, 0.5f, true, 4.0f},
    };
    for (const Case& k : cases)
    {
        float height = 0.0f;
        EXPECT_EQ(ClipTriangleHeight(k.q, a, b, c, k.r, height), k.found) << k.name;
        if (k.found)
        {
            EXPECT_NEAR(height, k.height, 1e-5f) << k.name;
        }
    }
}

TEST_F(NavigationHeightMeshQuery, HostileTreesAndIndicesStayInTheirArrays)
{
    HeightMeshData mesh = HeightMeshFromGrid(Floor(0.0f), false);
    // The three values form one whole extra triangle with two indices outside the vertex array. It
    // has to be passed over while the valid triangles still answer.
    mesh.indices.push_back(-1);
    mesh.indices.push_back(1000000);
    mesh.indices.push_back(2);
    // The box from lo to hi contains the query point, so its node is entered; the box at far does
    // not, so its node is skipped.
    const Vector3f lo(-100, -100, -100), hi(100, 100, 100), far(500, 500, 500);
    struct Case
    {
        const char* name;
        std::vector<HeightMeshBVNode> nodes;
        bool found;
    };
    // The extreme values would overflow 32-bit arithmetic if used directly: INT32_MAX times 3, a
    // first triangle plus its count, or the negation of INT32_MIN. An oversized count is cut to
    // the triangles present, while a start or skip past the end finds nothing. A skip of -1 moves
    // to the very next node, whose leaf then answers.
    const Case cases[] = {
        {"a leaf claiming every triangle", {{lo, hi, 0, INT32_MAX}}, true},
        {"a leaf past the triangles", {{lo, hi, INT32_MAX, 5}}, false},
        {"a skip past the end", {{far, far, INT32_MIN, 0}, {lo, hi, 0, 40}}, false},
        {"an inner node skipping one", {{far, far, -1, 0}, {lo, hi, 0, 40}}, true},
    };
    for (const Case& c : cases)
    {
        mesh.nodes.clear();
        for (const HeightMeshBVNode& node : c.nodes)
            mesh.nodes.push_back(node);
        HeightMeshQuery query;
        query.Init(0.525f, 0.3f);
        query.SetData(1, &mesh, 1, nullptr, 0);
        Vector3f position(3, -0.1f, 3);
        EXPECT_EQ(query.GetHeight(position), c.found) << c.name;
    }
}
