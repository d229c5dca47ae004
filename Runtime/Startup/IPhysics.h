#pragma once

#include <cstdint>

class Mesh;
class Matrix4x4f;
struct PhysicsCollision;
struct ScriptingObject;

// The physics module's interface, as the mesh and the script runtime reach
// it: cooking a mesh into a shape, releasing the shapes it cooked, and the
// managed object a collision message hands to scripts. The module publishes
// it at registration; without a physics module there is none.
class IPhysics
{
public:
    virtual ~IPhysics() {}
    // A convex or a triangle shape cooked from the mesh, or null on failure.
    virtual void* CreateCollisionMesh(Mesh* mesh, bool convex, const Matrix4x4f& transform, int options) = 0;
    virtual void ReleaseTriangleMesh(void* shape) = 0;
    virtual void ReleaseConvexMesh(void* shape) = 0;
    // A shape made from collision data cooked ahead in the physics kit's own
    // format (stored with a mesh), or null when the module cannot use it.
    virtual void* CreateCollisionMeshFromCookedData(bool convex, const void* bytes, uint32_t size)
    {
        (void)convex;
        (void)bytes;
        (void)size;
        return nullptr;
    }
    // The managed "Collision" for one delivery of a record the module sent
    // with a collision message; null when no script runtime can build it.
    virtual ScriptingObject* ConvertCollisionToScript(const PhysicsCollision& collision)
    {
        (void)collision;
        return nullptr;
    }
};
