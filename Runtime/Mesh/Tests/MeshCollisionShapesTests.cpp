/*
 * Checks that collision shapes are made once on demand, kept, and given back through the physics
 * interface, using a fake that logs each call as text. A second test runs the same calls with no
 * interface set and expects no shapes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Mesh/MeshCollisionShapes.h"

namespace
{
class RecordingPhysics : public IPhysics
{
public:
    void* CreateCollisionMesh(Mesh* mesh, bool convex, const Matrix4x4f& transform, int options) override
    {
        calls.push_back(std::string(convex ? "convex" : "triangle") + (transform.IsIdentity(0) ? " identity" : "") +
                        " " + std::to_string(options));
        lastMesh = mesh;
        // The addresses of two members serve as distinct non-null handles, so the release methods
        // can tell whether they got the right kind and log "?" if not.
        return convex ? (void*)&convexShape : (void*)&triangleShape;
    }
    void ReleaseTriangleMesh(void* shape) override
    {
        calls.push_back(shape == &triangleShape ? "release triangle" : "?");
    }
    void ReleaseConvexMesh(void* shape) override { calls.push_back(shape == &convexShape ? "release convex" : "?"); }

    std::vector<std::string> calls;
    Mesh* lastMesh = nullptr;
    int triangleShape = 0;
    int convexShape = 0;
};

class MeshCollisionShapesTest : public ::testing::Test
{
protected:
    // The interface is global and the fake lives on a test's stack, so the pointer must not
    // outlast the test.
    void TearDown() override { SetPhysicsInterface(nullptr); }
    Mesh m_Mesh{kMemBaseObject, kCreateObjectDefault};
    MeshCollisionShapes m_Shapes;
};
}  // namespace

TEST_F(MeshCollisionShapesTest, MeshCollisionShapesCookOnceAndReleaseThroughThePhysicsModule)
{
    RecordingPhysics physics;
    SetPhysicsInterface(&physics);
    EXPECT_EQ(m_Shapes.GetTriangleShape(m_Mesh), &physics.triangleShape);
    EXPECT_EQ(m_Shapes.GetTriangleShape(m_Mesh), &physics.triangleShape);
    EXPECT_EQ(physics.lastMesh, &m_Mesh);
    // The triangle shape already exists, so only the convex one adds a call.
    m_Shapes.PrepareShapes(m_Mesh, kMeshWantsConvexShape | kMeshWantsTriangleShape);
    EXPECT_EQ(physics.calls, (std::vector<std::string>{"triangle identity 0", "convex identity 0"}));
    m_Shapes.MarkStale();
    EXPECT_EQ(m_Shapes.m_Stale, 1);

    m_Shapes.Release();
    // The second release must log nothing: two creations and two releases make four calls.
    m_Shapes.Release();
    EXPECT_EQ(physics.calls.size(), 4u);
    EXPECT_EQ(physics.calls[2], "release triangle");
    EXPECT_EQ(physics.calls[3], "release convex");
    EXPECT_EQ(m_Shapes.m_TriangleShape, nullptr);
    EXPECT_EQ(m_Shapes.m_ConvexShape, nullptr);
}

TEST_F(MeshCollisionShapesTest, MeshCollisionShapesStayEmptyWithoutAPhysicsModule)
{
    EXPECT_EQ(m_Shapes.GetConvexShape(m_Mesh), nullptr);
    m_Shapes.PrepareShapes(m_Mesh, kMeshWantsConvexShape | kMeshWantsTriangleShape);
    m_Shapes.MarkStale();
    // With no shape held there is nothing to become stale, so the flag stays clear.
    EXPECT_EQ(m_Shapes.m_Stale, 0);
    m_Shapes.Release();
    EXPECT_EQ(m_Shapes.m_TriangleShape, nullptr);
}
