#pragma once

#include "Runtime/Startup/IPhysics.h"

struct PhysicsCollision;
struct MessageIdentifier;

// The physics module's IPhysics, published while the module runs. Until the
// physics kit is reached it cooks no shapes; collisions it reports become
// managed objects through the script runtime's registered converter.
class PhysicsModule final : public IPhysics
{
public:
    void* CreateCollisionMesh(Mesh* mesh, bool convex, const Matrix4x4f& transform, int options) override;
    void ReleaseTriangleMesh(void* shape) override;
    void ReleaseConvexMesh(void* shape) override;
    ScriptingObject* ConvertCollisionToScript(const PhysicsCollision& collision) override;
};

// Delivers one reported collision ("OnCollisionEnter", "OnCollisionStay" or
// "OnCollisionExit") with the record as its argument: first to side 0 with
// the flipped flag clear, then to side 1 with it set. Each side's receiver is
// the game object of its rigidbody, else that of its collider; a side whose
// receiver is gone (or was destroyed by the first delivery) is skipped.
void SendCollisionMessage(const MessageIdentifier& message, PhysicsCollision& collision);
