#pragma once

#include "Runtime/Math/RigidbodyState.h"
#include "Runtime/Startup/IPhysics.h"

struct PhysicsCollision;
struct MessageIdentifier;

// The physics module's IPhysics, published while the module runs: it cooks
// meshes into kit meshes, reads and sets rigid-body state, and turns the
// collisions it reports into managed objects through the script runtime's
// registered converter.
class PhysicsModule final : public IPhysics
{
public:
    void SetRigidbodyState(Rigidbody& body, const RigidbodyState& state) override;
    bool GetRigidbodyState(Rigidbody& body, RigidbodyState& state) override;
    bool GetRigidbodyVelocity(Rigidbody& body, Vector3f& velocity) override;
    bool GetGravity(Vector3f& gravity) override;
    void SetCapsuleColliderHeight(CapsuleCollider& capsule, float height) override;
    ScriptingObject* ConvertCollisionToScript(const PhysicsCollision& collision) override;
    int GetColliderMaterial(Collider& collider) override;
    int GetMeshColliderSharedMesh(MeshCollider& collider) override;
    void* CreateCollisionMesh(Mesh* mesh, bool convex, const Matrix4x4f& transform, int options) override;
    bool CookCollisionMeshToBuffer(Mesh& mesh, bool convex, int targetPlatform, std::vector<uint8_t>& bytes) override;
    void ReleaseKitObject(void* object) override;
    void SetClothSkinnedMeshData(Vantu::Cloth& cloth, const void* positions, const void* normals, const void* tangents,
                                 int stride, bool updateAtOnce) override;
    void* CreateHeightField(const PhysicsKitHeightFieldDesc& desc) override;
    void ReleaseTriangleMesh(void* shape) override;
    void ReleaseConvexMesh(void* shape) override;
    void* CreateCollisionMeshFromCookedData(bool convex, const void* bytes, uint32_t size) override;
    void FreeBlock(void* block) override;
};

// Delivers one reported collision ("OnCollisionEnter", "OnCollisionStay" or
// "OnCollisionExit") with the record as its argument: first to side 0 with
// the flipped flag clear, then to side 1 with it set. Each side's receiver is
// the game object of its rigidbody, else that of its collider; a side whose
// receiver is gone (or was destroyed by the first delivery) is skipped.
void SendCollisionMessage(const MessageIdentifier& message, PhysicsCollision& collision);
