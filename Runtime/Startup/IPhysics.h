#pragma once

#include <cstdint>
#include <vector>

class Mesh;
class Matrix4x4f;
class Rigidbody;
class CapsuleCollider;
class Collider;
class MeshCollider;
namespace Vantu
{
class Cloth;
}
struct PhysicsKitHeightFieldDesc;
struct PhysicsCollision;
struct RigidbodyState;
struct ScriptingObject;
struct Vector3f;

// The physics module's interface, as the core and the other modules reach
// it: rigid-body state, gravity, collider data, collision-mesh cooking,
// height fields and cloth input, and the managed object a collision message
// hands to scripts. The module publishes it at start; without a physics
// module there is none. Operations a module of its own does not need have
// answers that do nothing.
class IPhysics
{
public:
    virtual ~IPhysics() {}
    virtual void SetRigidbodyState(Rigidbody& body, const RigidbodyState& state)
    {
        (void)body;
        (void)state;
    }
    // False (the state untouched) without a kit body.
    virtual bool GetRigidbodyState(Rigidbody& body, RigidbodyState& state)
    {
        (void)body;
        (void)state;
        return false;
    }
    virtual bool GetRigidbodyVelocity(Rigidbody& body, Vector3f& velocity)
    {
        (void)body;
        (void)velocity;
        return false;
    }
    virtual bool GetGravity(Vector3f& gravity)
    {
        (void)gravity;
        return false;
    }
    virtual void SetCapsuleColliderHeight(CapsuleCollider& capsule, float height)
    {
        (void)capsule;
        (void)height;
    }
    // The managed "Collision" for one delivery of a record the module sent
    // with a collision message; null when no script runtime can build it.
    virtual ScriptingObject* ConvertCollisionToScript(const PhysicsCollision& collision)
    {
        (void)collision;
        return nullptr;
    }
    // The instance ids of a collider's "m_Material" and a mesh collider's "m_Mesh".
    virtual int GetColliderMaterial(Collider& collider)
    {
        (void)collider;
        return 0;
    }
    virtual int GetMeshColliderSharedMesh(MeshCollider& collider)
    {
        (void)collider;
        return 0;
    }
    // A convex or a triangle shape cooked from the mesh, or null on failure.
    virtual void* CreateCollisionMesh(Mesh* mesh, bool convex, const Matrix4x4f& transform, int options) = 0;
    // The mesh cooked for a target platform into bytes; false (the bytes
    // emptied) when cooking fails.
    virtual bool CookCollisionMeshToBuffer(Mesh& mesh, bool convex, int targetPlatform, std::vector<uint8_t>& bytes)
    {
        (void)mesh;
        (void)convex;
        (void)targetPlatform;
        bytes.clear();
        return false;
    }
    virtual void SetClothSkinnedMeshData(Vantu::Cloth& cloth, const void* positions, const void* normals,
                                         const void* tangents, int stride, bool updateAtOnce)
    {
        (void)cloth;
        (void)positions;
        (void)normals;
        (void)tangents;
        (void)stride;
        (void)updateAtOnce;
    }
    virtual void ReleaseKitObject(void* object) { (void)object; }
    // A height field shape, or null when the description is not whole.
    virtual void* CreateHeightField(const PhysicsKitHeightFieldDesc& desc)
    {
        (void)desc;
        return nullptr;
    }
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
    virtual void FreeBlock(void* block) { (void)block; }
};
