#pragma once

#include <cstdint>

class Mesh;
class Matrix4x4f;

// The physics module's interface, as far as the mesh reaches it: cooking a
// mesh into a shape and releasing the shapes it cooked. The module publishes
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
};
