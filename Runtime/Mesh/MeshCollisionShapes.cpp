/*
 * Cooks a mesh into physics shapes on demand and keeps each result until it is released.
 * PrepareShapes goes through the same getters as other callers, so a shape already cached is not
 * cooked again. Without a physics module the slot stays null and the next request tries again.
 */
#include "Runtime/Mesh/MeshCollisionShapes.h"

#include "Runtime/Math/Matrix4x4.h"

namespace
{
void* CookShape(Mesh& mesh, bool convex)
{
    IPhysics* physics = GetPhysicsInterface();
    if (physics == nullptr)
        return nullptr;
    Matrix4x4f identity;
    identity.SetIdentity();
    return physics->CreateCollisionMesh(&mesh, convex, identity, 0);
}
}  // namespace

void* MeshCollisionShapes::GetTriangleShape(Mesh& mesh)
{
    if (m_TriangleShape == nullptr)
        m_TriangleShape = CookShape(mesh, false);
    return m_TriangleShape;
}

void* MeshCollisionShapes::GetConvexShape(Mesh& mesh)
{
    if (m_ConvexShape == nullptr)
        m_ConvexShape = CookShape(mesh, true);
    return m_ConvexShape;
}

void MeshCollisionShapes::PrepareShapes(Mesh& mesh, uint32_t collisionUsage)
{
    if ((collisionUsage & kMeshWantsTriangleShape) != 0)
        GetTriangleShape(mesh);
    if ((collisionUsage & kMeshWantsConvexShape) != 0)
        GetConvexShape(mesh);
}

void MeshCollisionShapes::MarkStale()
{
    if (m_TriangleShape != nullptr || m_ConvexShape != nullptr)
        m_Stale = 1;
}

void MeshCollisionShapes::Release()
{
    IPhysics* physics = GetPhysicsInterface();
    if (m_TriangleShape != nullptr)
    {
        if (physics != nullptr)
            physics->ReleaseTriangleMesh(m_TriangleShape);
        // Cleared even when there is no physics module, so a second call finds nothing to release
        // and a later getter cooks anew.
        m_TriangleShape = nullptr;
    }
    if (m_ConvexShape != nullptr)
    {
        if (physics != nullptr)
            physics->ReleaseConvexMesh(m_ConvexShape);
        m_ConvexShape = nullptr;
    }
}
