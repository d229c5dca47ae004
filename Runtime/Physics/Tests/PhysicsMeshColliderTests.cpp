/*
 * Tests mesh colliders from raw mesh to ray hit: triangle extraction, cooking and loading, shape
 * building on colliders, and scene queries against them. Helpers build small meshes with known
 * indices, and a fixture publishes a physics module, places colliders and destroys the kept meshes
 * once the world is gone. A live count of cooked meshes runs through several tests to show when a
 * shared or private mesh is created and released. A derived fixture fills a scene with seeded
 * random segments and computes the nearest solid hits with single rays. Batch results are held
 * against that reference, against one-segment batches, and across eight concurrent jobs.
 */
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Geometry/CollisionSegment.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Mesh/MeshFilter.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/CollisionMeshCooking.h"
#include "Runtime/Physics/MemoryStream.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicsKitRaycast.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/SphereCollider.h"
#include "Runtime/Physics/Tests/PhysicsWorldTestSupport.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/ScopedModuleInterface.h"

namespace
{
// One sub-mesh to build; its place in the list becomes its sub-mesh number.
struct SubMeshDescription
{
    int topology;
    std::vector<uint16_t> indices;
};

// A mesh made through the mesh API; a sub-mesh with no indices is left empty.
Mesh* MakeMesh(const std::vector<Vector3f>& positions, const std::vector<SubMeshDescription>& subMeshes,
               const char* name = "Ground")
{
    Mesh* mesh = MakeLiveObject<Mesh>();
    mesh->SetName(name);
    if (!positions.empty())
        mesh->SetVertices(positions.data(), (uint32_t)positions.size());
    // The count is set before the loop because each SetIndices call addresses a sub-mesh by
    // number. One whose indices are empty still counts, which is how the extraction test gets a
    // sub-mesh 1 with nothing in it.
    mesh->SetSubMeshCount((uint32_t)subMeshes.size(), false);
    for (size_t s = 0; s < subMeshes.size(); ++s)
        if (!subMeshes[s].indices.empty())
            mesh->SetIndices(subMeshes[s].indices.data(), (uint32_t)subMeshes[s].indices.size(), (int)s,
                             subMeshes[s].topology, kSetIndices16Bit | kSetIndicesMarkCollisionDirty);
    return mesh;
}

// A flat grid of quads (two triangles each) in the x-z plane, size n x n, centred.
Mesh* MakeGrid(int n, float cell)
{
    std::vector<Vector3f> positions;
    std::vector<uint16_t> indices;
    // Moves the grid so that its middle is the origin: n = 4 with cell 1 gives half = 2, so x and
    // z run from -2 to 2.
    const float half = 0.5f * (float)n * cell;
    for (int z = 0; z <= n; ++z)
        for (int x = 0; x <= n; ++x)
            positions.push_back(Vector3f((float)x * cell - half, 0.0f, (float)z * cell - half));
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x)
        {
            // A row holds n + 1 vertices, so c, the vertex one row on in z, is a + n + 1. For n =
            // 4 the quad at x = 1, z = 2 has a = 11, b = 12, c = 16, d = 17. Indices are 16 bits
            // wide, so n can be at most 255, which gives 65536 vertices.
            const uint16_t a = (uint16_t)(z * (n + 1) + x), b = (uint16_t)(a + 1), c = (uint16_t)(a + n + 1),
                           d = (uint16_t)(c + 1);
            // The winding makes both triangles face +y: from a, the edge to c is +z and the edge
            // to b is +x, and z cross x is y. Swapping two corners would turn the faces downwards,
            // away from the rays the tests cast from above.
            indices.insert(indices.end(), {a, c, b, b, c, d});
        }
    return MakeMesh(positions, {{kPrimitiveTriangles, indices}});
}

// Fixture for tests that put mesh colliders in a physics world. It owns the meshes handed to Keep;
// game objects and components are made through the base fixture's helpers.
class PhysicsMeshColliders : public PhysicsWorldTest
{
protected:
    void TearDown() override
    {
        // The world goes first, so no collider still uses a mesh when the loop below destroys it.
        PhysicsWorldTest::TearDown();
        for (Mesh* mesh : m_Meshes)
            DestroySingleObject(mesh);
    }
    // Hands the mesh to TearDown for destruction and returns it, so calls can be nested. A mesh
    // that a test destroys itself must not be passed here, or it would be destroyed twice.
    Mesh* Keep(Mesh* mesh)
    {
        m_Meshes.push_back(mesh);
        return mesh;
    }
    MeshCollider& PlaceMesh(const char* name, Mesh* mesh, const Vector3f& position, bool convex = false,
                            Vantu::GameObject* parent = nullptr)
    {
        Vantu::GameObject& gameObject = Make(name, parent);
        gameObject.GetTransform()->SetPosition(position);
        MeshCollider& collider = Add<MeshCollider>(gameObject);
        // Convexity is chosen before the mesh is assigned, so the collider already knows which
        // kind of collision mesh to use when the mesh arrives.
        collider.SetConvex(convex);
        collider.SetSharedMesh(mesh);
        return collider;
    }

    PhysicsModule module;
    // Declared after module because it takes its address; members are destroyed in reverse order,
    // so the registration ends while the module still exists.
    ScopedModuleInterface<IPhysics> published{&module};

private:
    std::vector<Mesh*> m_Meshes;
};
}  // namespace

TEST_F(PhysicsMeshColliders, ExtractionGivesWeldedTrianglesOrTheReason)
{
    // Four corners of a unit square in the x-z plane, so the index lists below can be checked by
    // hand.
    const Vector3f p0(0, 0, 0), p1(1, 0, 0), p2(0, 0, 1), p3(1, 0, 1);
    struct Case
    {
        const char* what;
        std::vector<Vector3f> positions;
        std::vector<SubMeshDescription> subMeshes;
        bool readable;
        // The expected return value. When it is false, the arrays and the vertex count below are
        // not checked.
        bool extracted;
        // Expected welded indices. In a strip every odd position has its first two corners swapped
        // to keep the facing: {0, 1, 2, 3} gives (0, 1, 2) and then (2, 1, 3) instead of (1, 2,
        // 3).
        std::vector<uint16_t> indices;
        // For each extracted triangle, its number in the source mesh, with dropped strip positions
        // still counted. In the joined strip {0, 1, 2, 2, 3, 1} positions 1 and 2 repeat an index
        // and vanish; positions 0 and 3 follow the one triangle of sub-mesh 0, so they become 1
        // and 4.
        std::vector<uint32_t> sources;
        // Vertex count after welding; four positions with one repeated leave 3.
        size_t vertices;
        std::string message;
    } cases[] = {
        {"no vertices", {}, {{kPrimitiveTriangles, {}}}, true, false, {}, {}, 0, ""},
        {"not readable",
         {p0, p1, p2},
         {{kPrimitiveTriangles, {0, 1, 2}}},
         false,
         false,
         {},
         {},
         0,
         "CollisionMeshData couldn't be created because the mesh has been marked as non-accessible. , Mesh asset "
         "path \"\" Mesh name \"Ground\""},
        {"sub-mesh without indices",
         {p0, p1, p2},
         {{kPrimitiveTriangles, {0, 1, 2}}, {kPrimitiveTriangles, {}}},
         true,
         false,
         {},
         {},
         0,
         "Failed getting triangles. Submesh 1 has no indices. , Mesh asset path \"\" Mesh name \"Ground\""},
        {"quads",
         {p0, p1, p2, p3},
         {{kPrimitiveQuads, {0, 1, 3, 2}}},
         true,
         false,
         {},
         {},
         0,
         "Failed to extract collision data: Submesh 0 uses unsupported primitive type \"Quads\". Please use either "
         "\"TriangleStrip\" or \"Triangles\". Please make sure you have unchecked \"Keep Quads\" on your model's "
         "Import Settings. , Mesh asset path \"\" Mesh name \"Ground\""},
        {"lines",
         {p0, p1},
         {{kPrimitiveLines, {0, 1}}},
         true,
         false,
         {},
         {},
         0,
         "Failed to extract collision data: Submesh 0 uses unsupported primitive type \"Lines\". Please use either "
         "\"TriangleStrip\" or \"Triangles\". , Mesh asset path \"\" Mesh name \"Ground\""},
        {"a strip of four",
         {p0, p1, p2, p3},
         {{kPrimitiveTriangleStrip, {0, 1, 2, 3}}},
         true,
         true,
         {0, 1, 2, 2, 1, 3},
         {0, 1},
         4,
         ""},
        // The strip after a triangle sub-mesh: its positions count on from there,
        // and its joining triangle is dropped.
        {"a triangle then a joined strip",
         {p0, p1, p2, p3},
         {{kPrimitiveTriangles, {0, 1, 2}}, {kPrimitiveTriangleStrip, {0, 1, 2, 2, 3, 1}}},
         true,
         true,
         {0, 1, 2, 0, 1, 2, 3, 2, 1},
         {0, 1, 4},
         4,
         ""},
        {"a repeated position welds to the first",
         {p0, p1, p2, p1},
         {{kPrimitiveTriangles, {0, 3, 2}}},
         true,
         true,
         {0, 1, 2},
         {0},
         3,
         ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Mesh* mesh = Keep(MakeMesh(c.positions, c.subMeshes));
        mesh->SetIsReadable(c.readable);
        dynamic_array<Vector3f> vertices;
        dynamic_array<uint16_t> indices, remap;
        dynamic_array<uint32_t> sources;
        // Capture starts after the mesh is built, so text printed while building it is not
        // mistaken for output of the extraction.
        ConsoleCapture console;
        EXPECT_EQ(ExtractCollisionMeshData(*mesh, vertices, indices, remap, &sources), c.extracted);
        const std::string text = console.Text();
        // An empty message demands complete silence, which also covers the mesh without vertices:
        // it fails without printing a reason. Any other message has to appear somewhere in the
        // captured text.
        if (c.message.empty())
            EXPECT_EQ(text, "");
        else
            EXPECT_NE(text.find(c.message), std::string::npos) << text;
        if (!c.extracted)
            continue;
        EXPECT_EQ(vertices.size(), c.vertices);
        EXPECT_EQ(std::vector<uint16_t>(indices.begin(), indices.end()), c.indices);
        EXPECT_EQ(std::vector<uint32_t>(sources.begin(), sources.end()), c.sources);
    }
}

TEST_F(PhysicsMeshColliders, CookedBytesComeBackAndDamagedOnesAreRefused)
{
    // Four by four quads: 5 x 5 = 25 vertices and 4 x 4 x 2 = 32 triangles, or 96 indices. The
    // counts and byte offsets below rest on these numbers.
    Mesh* grid = Keep(MakeGrid(4, 1.0f));
    std::vector<uint8_t> triangles, convex;
    ASSERT_TRUE(module.CookCollisionMeshToBuffer(*grid, false, 3, triangles));
    ASSERT_TRUE(module.CookCollisionMeshToBuffer(*grid, true, 3, convex));
    // Taken after cooking, so the comparisons below measure just the meshes created from the
    // cooked bytes.
    const int live = PhysicsKitMeshBase::getLiveCount();
    {
        // The first argument picks the kind of mesh created, so it has to agree with the cast and
        // with the release function used for the result.
        auto* mesh = static_cast<PhysicsKitTriangleMesh*>(
            module.CreateCollisionMeshFromCookedData(false, triangles.data(), (uint32_t)triangles.size()));
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->getNbTriangles(), 32u);
        EXPECT_EQ(mesh->getNbVertices(), 25u);
        module.ReleaseTriangleMesh(mesh);
        auto* hull = static_cast<PhysicsKitConvexMesh*>(
            module.CreateCollisionMeshFromCookedData(true, convex.data(), (uint32_t)convex.size()));
        ASSERT_NE(hull, nullptr);
        EXPECT_EQ(hull->getNbVertices(), 4u) << "a flat grid's hull keeps its corners";
        module.ReleaseConvexMesh(hull);
    }
    EXPECT_EQ(PhysicsKitMeshBase::getLiveCount(), live);

    // Applies one change to a fresh copy of the good triangle bytes, so each case differs from
    // valid data in a single respect and the shared buffer stays intact.
    auto damaged = [&](auto change)
    {
        std::vector<uint8_t> bytes = triangles;
        change(bytes);
        return bytes;
    };
    // Copies through memcpy because a byte vector cannot be written through a uint32_t pointer
    // without breaking the aliasing rules. The value lands in the machine's own byte order.
    auto put32 = [](std::vector<uint8_t>& bytes, size_t at, uint32_t value) { std::memcpy(&bytes[at], &value, 4); };
    // Indices follow the header and the 25 vertices, each three 4-byte floats, so 300 bytes of
    // vertices are skipped.
    const size_t firstIndex = kPhysicsKitCookedHeaderSize + 25 * 12;
    // The changes aim at different checks. A count of 60000 needs 720000 vertex bytes and runs
    // past the end, while 0xFFFFFFF0 times 12 would wrap in 32 bits, so it has to be refused as a
    // count and not by a size comparison. An index count of 95 is one short of the real 96 and
    // does not divide by 3.
    struct Case
    {
        const char* what;
        bool convex;
        std::vector<uint8_t> bytes;
        const char* message;
    } cases[] = {
        {"truncated", false, damaged([](std::vector<uint8_t>& b) { b.resize(b.size() - 1); }), "truncated"},
        {"only a header", false, damaged([](std::vector<uint8_t>& b) { b.resize(10); }), "truncated"},
        {"another kit's bytes", false, damaged([&](std::vector<uint8_t>& b) { put32(b, 0, 0x48534D4Eu); }),
         "not cooked by this physics kit"},
        {"another version", false, damaged([](std::vector<uint8_t>& b) { b[4] = 9; }), "unknown version"},
        {"a vertex count past the bytes", false, damaged([&](std::vector<uint8_t>& b) { put32(b, 8, 60000); }),
         "truncated"},
        {"a huge vertex count", false, damaged([&](std::vector<uint8_t>& b) { put32(b, 8, 0xFFFFFFF0u); }),
         "invalid counts"},
        {"an index count not of whole triangles", false, damaged([&](std::vector<uint8_t>& b) { put32(b, 12, 95); }),
         "invalid counts"},
        {"an index past the vertices", false,
         damaged(
             [&](std::vector<uint8_t>& b)
             {
                 // Overwrites the first 16-bit index, low byte first, with 25: the smallest
                 // invalid value, since 25 vertices allow 0 to 24.
                 b[firstIndex] = 25;
                 b[firstIndex + 1] = 0;
             }),
         "not below the vertex count"},
        {"triangle bytes as a hull", true, triangles, "not a convex mesh"},
        {"hull bytes as triangles", false, convex, "not a triangle mesh"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ConsoleCapture console;
        EXPECT_EQ(module.CreateCollisionMeshFromCookedData(c.convex, c.bytes.data(), (uint32_t)c.bytes.size()),
                  nullptr);
        EXPECT_NE(console.Text().find(c.message), std::string::npos) << console.Text();
        // A refused buffer must not leave a half-built mesh behind.
        EXPECT_EQ(PhysicsKitMeshBase::getLiveCount(), live);
    }
}

TEST_F(PhysicsMeshColliders, MemoryStreamReadsStopAtTheWrittenBytes)
{
    MemoryStream stream;
    const uint8_t bytes[5] = {1, 2, 3, 4, 5};
    EXPECT_EQ(stream.write(bytes, 5), 5u);
    // Five bytes already take a whole block of 4096, so the block size and the written length
    // differ from here on.
    EXPECT_EQ(stream.GetBlockSize(), 4096u);
    uint8_t out[16] = {};
    EXPECT_EQ(stream.read(out, 16), 5u) << "the block's spare room was never written";
    // The read position has reached the written length, so a further read returns nothing instead
    // of failing or starting over.
    EXPECT_EQ(stream.read(out, 16), 0u);
    // More than the 4091 bytes left in the first block, which forces the stream to grow.
    std::vector<uint8_t> large(5000, 7);
    EXPECT_EQ(stream.write(large.data(), 5000), 5000u);
    // Growth added twice the size of the write, 2 x 5000, to the 4096 already there, whereas the
    // written length below counts just 5 + 5000.
    EXPECT_EQ(stream.GetBlockSize(), 4096u + 10000u);
    EXPECT_EQ(stream.GetWrittenLength(), 5005u);
    // This form reads from memory given by the caller; the length of 3 bounds it even though the
    // array holds 5 bytes.
    MemoryStream over(bytes, 3);
    EXPECT_EQ(over.read(out, 16), 3u);
    EXPECT_EQ(out[2], 3);
}

TEST_F(PhysicsMeshColliders, RayHitsOnAStripNameTheSourceTriangle)
{
    // Sub-mesh 0: one triangle far away; sub-mesh 1: a strip whose middle is a
    // joining (degenerate) triangle, over x 0..2 at y 0.
    const std::vector<Vector3f> positions = {{0, 0, 50}, {1, 0, 50}, {0, 0, 51}, {0, 0, 0}, {0, 0, 1},
                                             {1, 0, 0},  {1, 0, 1},  {2, 0, 0},  {2, 0, 1}};
    Mesh* mesh = Keep(
        MakeMesh(positions, {{kPrimitiveTriangles, {0, 2, 1}}, {kPrimitiveTriangleStrip, {3, 4, 5, 6, 6, 6, 7, 8}}}));
    // Strip positions: 0 (3,4,5), 1 (4,5,6), 2 and 3 joining, 4 (6,6,7) joining too,
    // 5 (6,7,8): sources 1 + position.
    PlaceMesh("Strip", mesh, Vector3f(0, 0, 0));
    struct Case
    {
        float x, z;
        // Expected source triangle, not the position in the compacted mesh. The point (1.8, 0.8)
        // lies in strip position 5, which is the fourth triangle kept, index 3, but must be
        // reported as 1 + 5 = 6.
        int face;
    } cases[] = {{0.2f, 0.2f, 1}, {0.8f, 0.8f, 2}, {1.8f, 0.8f, 6}, {0.2f, 50.2f, 0}};
    for (const Case& c : cases)
    {
        RaycastHit hit{};
        ASSERT_TRUE(manager->Raycast(Vector3f(c.x, 5, c.z), Vector3f(0, -1, 0), hit, ~0u, 100.0f)) << c.x;
        EXPECT_EQ(hit.faceID, c.face) << c.x << " " << c.z;
        EXPECT_NEAR(hit.distance, 5.0f, 1e-4f);
        // Strip positions 1 and 5 are odd, so their corners must have been swapped for these faces
        // to point up like the others.
        EXPECT_NEAR(hit.normal.y, 1.0f, 1e-5f);
    }
    // Placed above the strip's corner, so the ray from y = 10 meets the sphere before the mesh.
    SphereCollider& ball = Place<SphereCollider>("Ball", Vector3f(0, 5, 0));
    RaycastHit hit{};
    ASSERT_TRUE(manager->Raycast(Vector3f(0, 10, 0), Vector3f(0, -1, 0), hit, ~0u, 100.0f));
    EXPECT_EQ(hit.collider, &ball);
    EXPECT_EQ(hit.faceID, -1) << "primitives have no face";
}

TEST_F(PhysicsMeshColliders, ScalesAMeshScaleCannotHoldCookPrivateMeshesThatGoWithTheShape)
{
    Mesh* grid = Keep(MakeGrid(2, 1.0f));
    const int before = PhysicsKitMeshBase::getLiveCount();
    MeshCollider& uniform = PlaceMesh("Uniform", grid, Vector3f(0, 0, 0));
    // The scale changes after the collider is placed, so the shape has to follow the transform.
    uniform.GetGameObject()->GetTransform()->SetLocalScale(Vector3f(2, 2, 2));
    ASSERT_NE(uniform.GetShape(), nullptr);
    EXPECT_TRUE(uniform.SharesMeshData());
    const PhysicsKitMeshScale shared = uniform.GetShape()->getGeometry().meshScale;
    EXPECT_FLOAT_EQ(shared.scale.x, 2.0f);
    EXPECT_FLOAT_EQ(shared.scale.y, 2.0f);
    EXPECT_EQ(PhysicsKitMeshBase::getLiveCount(), before + 1) << "the mesh's shared triangle mesh";

    Vantu::GameObject& skewParent = Make("Skew");
    skewParent.GetTransform()->SetLocalScale(Vector3f(1, 3, 1));
    // Quaternions take the sine and cosine of half the angle: 0.25 here is a turn of 0.5 radians
    // about z, and 0.2 below is one of 0.4.
    skewParent.GetTransform()->SetLocalRotation(Quaternionf(0.0f, 0.0f, std::sin(0.25f), std::cos(0.25f)));
    // A turn under a parent of uneven scale: the world scale is skewed.
    Vantu::GameObject& skewObject = Make("Skewed", &skewParent);
    skewObject.GetTransform()->SetLocalRotation(Quaternionf(0.0f, 0.0f, std::sin(0.2f), std::cos(0.2f)));
    MeshCollider& skewed = Add<MeshCollider>(skewObject);
    skewed.SetSharedMesh(grid);
    // Ten units along x keeps this grid clear of the other two, so the ray below can meet no other
    // collider.
    MeshCollider& mirrored = PlaceMesh("Mirrored", grid, Vector3f(10, 0, 0));
    mirrored.GetGameObject()->GetTransform()->SetLocalScale(Vector3f(1, -1, 1));
    for (MeshCollider* collider : {&skewed, &mirrored})
    {
        ASSERT_NE(collider->GetShape(), nullptr);
        EXPECT_TRUE(collider->NeedsBakedScale());
        EXPECT_FALSE(collider->SharesMeshData());
        const PhysicsKitMeshScale scale = collider->GetShape()->getGeometry().meshScale;
        // Exactly one, not nearly: the scale is already in the private mesh's vertices, and
        // applying it again in the geometry would count it twice.
        EXPECT_EQ(scale.scale.x, 1.0f);
        EXPECT_EQ(scale.scale.y, 1.0f);
    }
    // One mesh shared through the grid, plus a private one each for the skewed and the mirrored
    // collider.
    EXPECT_EQ(PhysicsKitMeshBase::getLiveCount(), before + 3);
    // The mirrored grid still faces up where rays meet it.
    RaycastHit hit{};
    // Scaling y by -1 reverses the winding of every triangle, so the baked mesh has to turn it
    // back for a ray from above to meet a front face.
    ASSERT_TRUE(manager->Raycast(Vector3f(10.2f, 5, 0.3f), Vector3f(0, -1, 0), hit, ~0u, 100.0f));
    EXPECT_EQ(hit.collider, &mirrored);

    // A scale the mesh scale holds again lets the private mesh go at once.
    mirrored.GetGameObject()->GetTransform()->SetLocalScale(Vector3f(1, 1, 1));
    ASSERT_NE(mirrored.GetShape(), nullptr);
    EXPECT_TRUE(mirrored.SharesMeshData());
    // The shared mesh and the skewed collider's private one remain.
    EXPECT_EQ(PhysicsKitMeshBase::getLiveCount(), before + 2);
    skewed.SetEnabled(false);
    // Disabling drops the shape and the private mesh with it; the shared mesh stays, as the
    // uniform collider still uses it.
    EXPECT_EQ(PhysicsKitMeshBase::getLiveCount(), before + 1);
}

TEST_F(PhysicsMeshColliders, ConcaveMeshesRefuseTriggersAndNonKinematicBodies)
{
    Mesh* grid = Keep(MakeGrid(2, 1.0f));
    Vantu::GameObject& bodyObject = Make("Body");
    Rigidbody& body = Add<Rigidbody>(bodyObject);
    MeshCollider& child = PlaceMesh("Child", grid, Vector3f(0, 0, 0), false, &bodyObject);
    // The collider is under a non-kinematic body and not convex, so it gets no shape, though it
    // keeps its mesh.
    EXPECT_EQ(child.GetShape(), nullptr);
    {
        ConsoleCapture console;
        // The complaint is expected during the physics step, and the second step below must stay
        // silent about it.
        manager->FixedUpdate(0.02f);
        const std::string text = console.Text();
        EXPECT_NE(text.find("Non-convex MeshCollider with non-kinematic Rigidbody is no longer supported in Vantu 7.\n"
                            "If you want to use a non-convex mesh either make the Rigidbody kinematic or remove the "
                            "Rigidbody component."),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("Mesh name \"Ground\""), std::string::npos) << text;
    }
    {
        ConsoleCapture console;
        manager->FixedUpdate(0.02f);
        EXPECT_EQ(console.Text().find("Non-convex"), std::string::npos) << "printed once";
    }
    // Lifting the restriction is enough to bring the shape back; the mesh is not assigned again.
    body.SetIsKinematic(true);
    ASSERT_NE(child.GetShape(), nullptr);
    EXPECT_EQ(child.GetShape()->getGeometryType(), PhysicsKitGeometryType::eTRIANGLEMESH);

    MeshCollider& hull = PlaceMesh("Hull", grid, Vector3f(5, 0, 0), true);
    hull.SetIsTrigger(true);
    ASSERT_TRUE(hull.GetIsTrigger());
    {
        ConsoleCapture console;
        // A trigger may not turn concave, so the setter has to refuse, say why, and leave the
        // collider with its convex shape.
        hull.SetConvex(false);
        EXPECT_NE(console.Text().find("Triggers on concave MeshColliders are not supported"), std::string::npos);
    }
    EXPECT_TRUE(hull.GetConvex());
    ASSERT_NE(hull.GetShape(), nullptr);
    EXPECT_EQ(hull.GetShape()->getGeometryType(), PhysicsKitGeometryType::eCONVEXMESH);
}

TEST_F(PhysicsMeshColliders, DeletingTheMeshReleasesTheShape)
{
    // Not passed to Keep, because the test destroys this mesh itself.
    Mesh* grid = MakeGrid(2, 1.0f);
    const int before = PhysicsKitMeshBase::getLiveCount();
    MeshCollider& collider = PlaceMesh("Ground", grid, Vector3f(0, 0, 0));
    ASSERT_NE(collider.GetShape(), nullptr);
    DestroySingleObject(grid);
    EXPECT_EQ(collider.GetShape(), nullptr);
    // Losing the mesh takes the shape away but leaves the component switched on.
    EXPECT_TRUE(collider.GetEnabled());
    EXPECT_EQ(PhysicsKitMeshBase::getLiveCount(), before);
}

namespace
{
// A scene of boxes, spheres, a mesh and a trigger, and random segments through it.
class PhysicsBatchIntersect : public PhysicsMeshColliders
{
protected:
    void SetUp() override
    {
        // The base set-up comes first, since colliders can be placed only once the world exists.
        PhysicsMeshColliders::SetUp();
        PlaceMesh("Ground", Keep(MakeGrid(8, 2.0f)), Vector3f(0, 0, 0));
        for (int i = 0; i < 12; ++i)
        {
            // Twelve boxes in four columns and three rows, 4 apart: i = 5 gives column 1, row 1
            // and so x = -2, z = 0. Each is 2 high with its centre at y = 1, so it stands on the
            // ground. The balls are shifted by 2 in x and z to hang over the gaps.
            BoxCollider& box = Place<BoxCollider>("Box", Vector3f((float)(i % 4) * 4 - 6, 1, (float)(i / 4) * 4 - 4));
            box.SetSize(Vector3f(1.5f, 2, 1.5f));
            Place<SphereCollider>("Ball", Vector3f((float)(i % 4) * 4 - 4, 3, (float)(i / 4) * 4 - 2));
        }
        // Spans -3 to 3 in x and z and 0 to 4 in y, so many segments cross it or start inside it,
        // and it must not show up as a hit.
        BoxCollider& trigger = Place<BoxCollider>("Trigger", Vector3f(0, 2, 0));
        trigger.SetSize(Vector3f(6, 4, 6));
        trigger.SetIsTrigger(true);
        // A fixed seed gives the same segments on each run with a given standard library.
        std::mt19937 random(1234);
        std::uniform_real_distribution<float> across(-9, 9), up(-1, 6);
        segments.resize(5000);
        for (CollisionSegment& s : segments)
        {
            s.start = Vector3f(across(random), up(random), across(random));
            // The factor 0.3 keeps segments short, at most 2.7 along x or z, so a good share of
            // them miss everything.
            s.end = s.start + Vector3f(across(random), up(random) - 3, across(random)) * 0.3f;
            s.userWord = 0xABCDu;
        }
    }

    // The nearest solid hit of each segment through single scene rays that,
    // like the batch, also meet a shape they start inside.
    std::vector<SegmentHit> Expected()
    {
        // Reports each shape as a touch and not as a blocking hit, so a trigger in front cannot
        // hide the solid behind it; the choice of the nearest is left to the callback below.
        struct Everything final : PhysicsKitQueryFilterCallback
        {
            PhysicsKitQueryHitType preFilter(const PhysicsKitFilterData&, const PhysicsKitShape&,
                                             const PhysicsKitRigidActor&) override
            {
                return eTOUCH;
            }
            PhysicsKitQueryHitType postFilter(const PhysicsKitFilterData&, const PhysicsKitQueryHit&) override
            {
                return eTOUCH;
            }
        } everything;
        // Keeps the nearest non-trigger hit over the whole ray. The buffer holds 16 hits and
        // touches may arrive in several calls, so the best one so far lives in the object and not
        // in a local variable.
        struct Nearest final : PhysicsKitHitCallback
        {
            Nearest(PhysicsKitQueryHit* buffer) : PhysicsKitHitCallback(buffer, 16) {}
            bool processTouches(const PhysicsKitQueryHit* found, uint32_t count) override
            {
                for (uint32_t i = 0; i < count; ++i)
                    if (!static_cast<Collider*>(found[i].shape->userData)->GetIsTrigger() &&
                        (!has || found[i].distance < nearest.distance))
                    {
                        // Copied out, because the buffer's entries can be overwritten by the next
                        // group of touches. On equal distances the first one found stays.
                        nearest = found[i];
                        has = true;
                    }
                // True asks the query to go on; stopping early could miss a nearer hit in a later
                // group.
                return true;
            }
            PhysicsKitQueryHit nearest;
            // Guards the first comparison, as nearest holds nothing meaningful until a solid hit
            // is found.
            bool has = false;
        };
        PhysicsKitQueryFilterData filter;
        filter.flags = eSTATIC | eDYNAMIC | ePREFILTER;
        std::vector<SegmentHit> expected;
        for (size_t i = 0; i < segments.size(); ++i)
        {
            const Vector3f delta = segments[i].end - segments[i].start;
            const float length = Magnitude(delta);
            // Needs a segment of non-zero length. The test that adds zero-length and non-finite
            // segments compares with one-segment batches and does not come through here.
            const Vector3f d = delta / length;
            PhysicsKitQueryHit buffer[16];
            Nearest hits(buffer);
            GetPhysicsScene()->raycast({segments[i].start.x, segments[i].start.y, segments[i].start.z}, {d.x, d.y, d.z},
                                       length, hits, ePOSITION | eNORMAL, filter, &everything);
            // Misses leave no entry, so the result is shorter than the input and each hit carries
            // the index of its segment.
            if (!hits.has)
                continue;
            // No collider in this scene belongs to a Rigidbody, so the collider's own id is
            // expected in the rigidbody field as well.
            const int id = static_cast<Collider*>(hits.nearest.shape->userData)->GetInstanceID();
            expected.push_back({(int32_t)i,
                                Vector3f(hits.nearest.position.x, hits.nearest.position.y, hits.nearest.position.z),
                                Vector3f(hits.nearest.normal.x, hits.nearest.normal.y, hits.nearest.normal.z), id, id});
        }
        return expected;
    }

    static void ExpectSame(const std::vector<SegmentHit>& expected, const SegmentHit* hits, size_t count)
    {
        // Stops this helper on a mismatch, which keeps the loop from reading past the shorter
        // array. The ASSERT leaves this function and not the calling test.
        ASSERT_EQ(count, expected.size());
        for (size_t i = 0; i < count; ++i)
        {
            EXPECT_EQ(hits[i].segmentIndex, expected[i].segmentIndex);
            EXPECT_EQ(hits[i].colliderInstanceID, expected[i].colliderInstanceID) << i;
            EXPECT_EQ(hits[i].rigidbodyInstanceID, expected[i].colliderInstanceID);
            EXPECT_NEAR(Magnitude(hits[i].point - expected[i].point), 0.0f, 1e-3f) << i;
        }
    }

    std::vector<CollisionSegment> segments;
};
}  // namespace

TEST_F(PhysicsBatchIntersect, AgreesWithSingleRays)
{
    IRaycast* raycast = GetRaycastInterface();
    ASSERT_NE(raycast, nullptr);
    const std::vector<SegmentHit> expected = Expected();
    // Makes sure the comparison has substance: if nearly all segments missed, two empty results
    // would agree too.
    EXPECT_GT(expected.size(), 500u);
    // One slot per segment is enough, since a segment yields at most one hit.
    std::vector<SegmentHit> hits(segments.size());
    ExpectSame(expected, hits.data(),
               raycast->BatchIntersect(segments.data(), segments.size(), hits.data(), ~0u, false));
    // More shapes than one word of the batch's meeting bits holds, all among
    // the segments.
    for (int i = 0; i < 64; ++i)
        Place<SphereCollider>("Pebble", Vector3f((float)(i % 8) * 2 - 7, 0.5f, (float)(i / 8) * 2 - 7)).SetRadius(0.4f);
    // The reference is computed again because a pebble can now be the nearest hit. The scene has
    // grown from 26 shapes to 90.
    const std::vector<SegmentHit> crowded = Expected();
    ExpectSame(crowded, hits.data(),
               raycast->BatchIntersect(segments.data(), segments.size(), hits.data(), ~0u, false));
    // Past the batch's shape buffer every segment is cast on its own, with the same answers.
    for (int i = 0; i < PhysicsKitRaycast::kBatchShapes; ++i)
        Place<SphereCollider>("Far", Vector3f(100.0f + (float)i, 0, 100.0f)).SetRadius(0.1f);
    // The random segments stay within about 12 units of the origin, far from the new balls. This
    // one runs out to 150 in x and z, so the region covered by the batch takes in the far balls as
    // well.
    segments.push_back({Vector3f(0, -0.5f, 0), Vector3f(150, 0.5f, 150), 0});
    const std::vector<SegmentHit> wide = Expected();
    // The extra segment needs its own result slot before the batch writes.
    hits.resize(segments.size());
    ExpectSame(wide, hits.data(), raycast->BatchIntersect(segments.data(), segments.size(), hits.data(), ~0u, false));
}

TEST_F(PhysicsBatchIntersect, EachSegmentHitsTheSameBitsInABatchAsAlone)
{
    // Several blocks of the batch's segment groups and a remainder, with
    // segments too short to cast and segments that are not finite among them.
    IRaycast* raycast = GetRaycastInterface();
    // 203 leaves 3 over in groups of 4 or 8, so the tail of a batch is exercised too.
    segments.resize(203);
    segments[5].end = segments[5].start;
    // The offset is so small that it may round away when added to a larger start coordinate;
    // either way the segment is too short to cast.
    segments[130].end = segments[130].start + Vector3f(1e-7f, 0.0f, 0.0f);
    segments[77].start.y = NAN;
    segments[140].end.x = INFINITY;
    std::vector<SegmentHit> hits(segments.size());
    const size_t found = raycast->BatchIntersect(segments.data(), segments.size(), hits.data(), ~0u, false);
    EXPECT_GT(found, 20u);
    // Walks the batch's hits in step with the segments. A segment that misses alone does not
    // advance it, so a wrong extra hit in the batch shows up as an index mismatch or in the final
    // count.
    size_t h = 0;
    for (size_t i = 0; i < segments.size(); ++i)
    {
        SegmentHit alone{};
        if (raycast->BatchIntersect(&segments[i], 1, &alone, ~0u, false) == 0)
            continue;
        ASSERT_LT(h, found);
        SCOPED_TRACE(i);
        // Compared with i, because a batch of one numbers its segment 0.
        EXPECT_EQ(hits[h].segmentIndex, (int32_t)i);
        EXPECT_EQ(hits[h].colliderInstanceID, alone.colliderInstanceID);
        // Compares the bits, not the values, so even a difference in the last place or between 0
        // and -0 fails.
        EXPECT_EQ(std::memcmp(&hits[h].point, &alone.point, sizeof(Vector3f)), 0);
        EXPECT_EQ(std::memcmp(&hits[h].normal, &alone.normal, sizeof(Vector3f)), 0);
        h++;
    }
    // Catches hits left over at the end of the batch that no single segment produced.
    EXPECT_EQ(h, found);
}

TEST_F(PhysicsBatchIntersect, EightJobsAtOnceGiveTheSameHits)
{
    IRaycast* raycast = GetRaycastInterface();
    const std::vector<SegmentHit> expected = Expected();
    // Shared by all eight jobs. The scene and segments are just read, and each job writes to the
    // hits and count of its own index, so no lock is needed.
    struct Work
    {
        IRaycast* raycast;
        const std::vector<CollisionSegment>* segments;
        std::vector<SegmentHit> hits[8];
        size_t counts[8];
    } work{raycast, &segments, {}, {}};
    // Sized before any job runs, so no job has to reallocate a result buffer.
    for (auto& hits : work.hits)
        hits.resize(segments.size());
    // Nine threads: the main thread helps while eight jobs cast at once.
    CreateJobSchedulerForProcessorCount(9);
    JobFence fence;
    ScheduleJobForEach(
        fence,
        [](void* data, uint32_t index)
        {
            // The lambda captures nothing, so it can be passed as a plain function; its data
            // arrives through this pointer instead.
            Work& w = *static_cast<Work*>(data);
            w.counts[index] =
                w.raycast->BatchIntersect(w.segments->data(), w.segments->size(), w.hits[index].data(), ~0u, false);
        },
        &work, 8);
    // Must come before the results are read and before the scheduler goes: the jobs write into
    // work, which lives on this function's stack.
    SyncJobFence(fence);
    DestroyJobScheduler();
    for (int j = 0; j < 8; ++j)
        ExpectSame(expected, work.hits[j].data(), work.counts[j]);
}

TEST_F(PhysicsBatchIntersect, ASegmentStartingInsideATriggerReportsTheSolidBehindIt)
{
    // The segment starts at the centre of the trigger and leaves it at z = 3. The wall is 1 thick
    // around z = 5, so its near face is at 4.5 with a normal of -z, back towards the start.
    BoxCollider& wall = Place<BoxCollider>("Wall", Vector3f(0, 2, 5));
    wall.SetSize(Vector3f(10, 10, 1));
    const CollisionSegment segment{Vector3f(0, 2, 0), Vector3f(0, 2, 8), 7};
    SegmentHit hit{};
    ASSERT_EQ(GetRaycastInterface()->BatchIntersect(&segment, 1, &hit, ~0u, false), 1u);
    EXPECT_EQ(hit.colliderInstanceID, wall.GetInstanceID());
    EXPECT_NEAR(hit.point.z, 4.5f, 1e-4f);
    EXPECT_NEAR(hit.normal.z, -1.0f, 1e-5f);
}

TEST_F(PhysicsMeshColliders, TheSameMeshKeepsItsShapeAndResetTakesTheMeshFiltersMesh)
{
    Mesh* grid = Keep(MakeGrid(2, 1.0f));
    Mesh* other = Keep(MakeGrid(3, 1.0f));
    MeshCollider& collider = PlaceMesh("Ground", grid, Vector3f(0, 0, 0));
    // Kept to compare addresses: assigning the same mesh must leave this very shape in place.
    const PhysicsKitShape* shape = collider.GetShape();
    ASSERT_NE(shape, nullptr);
    collider.SetSharedMesh(grid);
    EXPECT_EQ(collider.GetShape(), shape) << "the mesh in use is not rebuilt";
    collider.SetSharedMesh(other);
    ASSERT_NE(collider.GetShape(), nullptr);
    // The new shape points to the collision mesh held by the new mesh, not to a private copy.
    EXPECT_EQ(collider.GetShape()->getGeometry().triangleMesh, other->GetTriangleCollisionMesh());
    EXPECT_EQ(module.GetMeshColliderSharedMesh(collider), other->GetInstanceID());

    Vantu::GameObject& filtered = Make("Filtered");
    // The filter gets its mesh before the collider is reset, as that is where Reset takes the mesh
    // from.
    Add<MeshFilter>(filtered).SetMeshPPtr(grid);
    MeshCollider& fitted = Add<MeshCollider>(filtered);
    fitted.Reset();
    EXPECT_EQ(fitted.GetSharedMesh().GetInstanceID(), grid->GetInstanceID());
    EXPECT_FALSE(fitted.GetConvex());
    ASSERT_NE(fitted.GetShape(), nullptr);
}

TEST_F(PhysicsMeshColliders, TheModuleReadsAndSetsBodyStateAndRestoresTheCookingPlatform)
{
    Vantu::GameObject& bodyObject = Make("Body");
    bodyObject.GetTransform()->SetPosition(Vector3f(1, 2, 3));
    Rigidbody& body = Add<Rigidbody>(bodyObject);
    Add<SphereCollider>(bodyObject);
    RigidbodyState state{};
    ASSERT_TRUE(module.GetRigidbodyState(body, state));
    EXPECT_EQ(state.position, Vector3f(1, 2, 3));
    // The state was read first and just two fields change, so the others go back as they were.
    state.position = Vector3f(4, 5, 6);
    state.velocity = Vector3f(0, 0, 2);
    module.SetRigidbodyState(body, state);
    Vector3f velocity;
    ASSERT_TRUE(module.GetRigidbodyVelocity(body, velocity));
    EXPECT_EQ(velocity, Vector3f(0, 0, 2));
    ASSERT_TRUE(module.GetRigidbodyState(body, state));
    EXPECT_EQ(state.position, Vector3f(4, 5, 6));
    Vector3f gravity;
    ASSERT_TRUE(module.GetGravity(gravity));
    EXPECT_EQ(gravity, manager->GetGravity());

    // A child collider's hit target is its body's game object.
    SphereCollider& child = Place<SphereCollider>("Child", Vector3f(0, 0, 0));
    child.GetGameObject()->GetTransform()->SetParent(bodyObject.GetTransform(), true);
    IRaycast* raycast = GetRaycastInterface();
    ASSERT_NE(raycast, nullptr);
    EXPECT_EQ(raycast->GetHitTarget(&child), &bodyObject);
    EXPECT_EQ(raycast->GetHitTarget(nullptr), nullptr);

    Mesh* grid = Keep(MakeGrid(1, 1.0f));
    PhysicsKitCooking* cooking = GetPhysicsCooking();
    ASSERT_NE(cooking, nullptr);
    const int platform = cooking->getParams().targetPlatform;
    std::vector<uint8_t> bytes;
    // Cooks for a platform other than the current one; with the same value, a setting that was not
    // restored would go unnoticed.
    EXPECT_TRUE(module.CookCollisionMeshToBuffer(*grid, false, platform + 1, bytes));
    EXPECT_EQ(cooking->getParams().targetPlatform, platform);
    Mesh* empty = Keep(MakeMesh({}, {}));
    // Filled with stale bytes so that the check below proves a failed cook empties the buffer, and
    // does not merely leave an empty one alone.
    bytes.assign(3, 1);
    EXPECT_FALSE(module.CookCollisionMeshToBuffer(*empty, false, platform, bytes));
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(cooking->getParams().targetPlatform, platform);
}
