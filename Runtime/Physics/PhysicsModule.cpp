/*
 * Publishes one PhysicsModule object as the engine's physics interface while the module runs, and
 * withdraws it at clean-up. Its methods pass requests on to bodies, colliders, cloths, the physics
 * manager or the process-wide kit objects; where the kit, the manager or a body's actor is needed
 * but absent, they answer false or null. Mesh cooking runs in two steps: cooked bytes go into a
 * MemoryStream, then the kit reads them back to build the mesh. Collision records travel the other
 * way, as messages to the game objects of both sides.
 */
#include "Runtime/Physics/PhysicsModule.h"

#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/GameObjects/Component.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Modules/EngineModuleRegistry.h"
#include "Runtime/Physics/CapsuleCollider.h"
#include "Runtime/Physics/Cloth.h"
#include "Runtime/Physics/CollisionMeshCooking.h"
#include "Runtime/Physics/MemoryStream.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"
#include "Runtime/Startup/PhysicsCollision.h"
#include "Runtime/Startup/RegistrationLists.h"

namespace
{
// Set from the first initialize callback until clean-up. Both callbacks test it, so a repeated
// call of either does nothing.
PhysicsModule* g_Module = nullptr;

// The callback table is handed back unchanged; the work is creating and publishing the module.
EngineModuleCallbacks* InitializePhysicsModule(EngineModuleCallbacks* table)
{
    if (g_Module == nullptr)
    {
        g_Module = VANTU_NEW(PhysicsModule, kMemNewDelete);
        SetPhysicsInterface(g_Module);
    }
    return table;
}

EngineModuleCallbacks* CleanupPhysicsModule(EngineModuleCallbacks* table)
{
    if (g_Module != nullptr)
    {
        // Withdrawn before the delete, so the interface slot never holds a deleted module. The
        // comparison leaves another implementation in place if one was published in the meantime.
        if (GetPhysicsInterface() == g_Module)
            SetPhysicsInterface(nullptr);
        VANTU_DELETE(g_Module, kMemNewDelete);
        g_Module = nullptr;
    }
    return table;
}

// Gives an id rather than a pointer, because an id can be looked up again after scripts have run.
// 0 means that this side has nobody to tell.
int ReceiverInstanceID(const PhysicsCollision& collision, int side)
{
    Vantu::Component* owner =
        collision.rigidbody[side] != nullptr ? collision.rigidbody[side] : collision.collider[side];
    Vantu::GameObject* gameObject = owner != nullptr ? owner->GetGameObject() : nullptr;
    return gameObject != nullptr ? gameObject->GetInstanceID() : 0;
}
}  // namespace

// Writes go through the body's own setters, while GetRigidbodyState reads the kit actor directly.
void PhysicsModule::SetRigidbodyState(Rigidbody& body, const RigidbodyState& state)
{
    body.SetPosition(state.position);
    body.SetRotation(state.rotation);
    body.SetVelocity(state.velocity);
    body.SetAngularVelocity(state.angularVelocity);
}

bool PhysicsModule::GetRigidbodyState(Rigidbody& body, RigidbodyState& state)
{
    // Without an actor there is no simulated state: the result is false and the caller's state
    // keeps its old contents.
    PhysicsKitRigidDynamic* actor = body.GetActor();
    if (actor == nullptr)
        return false;
    const PhysicsKitTransform pose = actor->getGlobalPose();
    const PhysicsKitVec3 velocity = actor->getLinearVelocity();
    const PhysicsKitVec3 angular = actor->getAngularVelocity();
    state.position = Vector3f(pose.p.x, pose.p.y, pose.p.z);
    state.rotation = Quaternionf(pose.q.x, pose.q.y, pose.q.z, pose.q.w);
    state.velocity = Vector3f(velocity.x, velocity.y, velocity.z);
    state.angularVelocity = Vector3f(angular.x, angular.y, angular.z);
    return true;
}

bool PhysicsModule::GetRigidbodyVelocity(Rigidbody& body, Vector3f& velocity)
{
    PhysicsKitRigidDynamic* actor = body.GetActor();
    if (actor == nullptr)
        return false;
    const PhysicsKitVec3 v = actor->getLinearVelocity();
    velocity = Vector3f(v.x, v.y, v.z);
    return true;
}

bool PhysicsModule::GetGravity(Vector3f& gravity)
{
    // Before the global managers load there is no manager, and the caller's vector is left as it
    // was.
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager == nullptr)
        return false;
    gravity = manager->GetGravity();
    return true;
}

void PhysicsModule::SetCapsuleColliderHeight(CapsuleCollider& capsule, float height)
{
    capsule.SetHeight(height);
}

// Returns the instance id of the reference, not the material itself; resolving it is left to the
// caller.
int PhysicsModule::GetColliderMaterial(Collider& collider)
{
    return collider.GetMaterialReference().GetInstanceID();
}

int PhysicsModule::GetMeshColliderSharedMesh(MeshCollider& collider)
{
    return collider.GetSharedMesh().GetInstanceID();
}

// The flag "convex" decides which kit type the returned pointer has, a convex mesh or a triangle
// mesh. The void pointer does not carry that, so the caller must remember it to choose between
// ReleaseConvexMesh and ReleaseTriangleMesh. Null means no mesh, no kit or failed cooking.
void* PhysicsModule::CreateCollisionMesh(Mesh* mesh, bool convex, const Matrix4x4f& transform, int options)
{
    PhysicsKitPhysics* physics = GetPxPhysics();
    if (mesh == nullptr || physics == nullptr)
        return nullptr;
    MemoryStream stream;
    if (!CookCollisionMesh(*mesh, convex, transform, options, stream))
        return nullptr;
    // A second stream reads from the start of what the first one wrote, bounded by the written
    // length. The first stream stays in scope until the kit has built the mesh.
    MemoryStream input(stream.GetData(), stream.GetWrittenLength());
    if (convex)
        return physics->createConvexMesh(input);
    return physics->createTriangleMesh(input);
}

bool PhysicsModule::CookCollisionMeshToBuffer(Mesh& mesh, bool convex, int targetPlatform, std::vector<uint8_t>& bytes)
{
    // Cleared before anything can fail, so a false result comes with an empty buffer and not with
    // the bytes of an earlier call.
    bytes.clear();
    PhysicsKitCooking* cooking = GetPhysicsCooking();
    if (cooking == nullptr)
        return false;
    // The target platform is a setting of the cooking object, not of one call, so its parameters
    // are copied here and put back below. A return added between the two setParams calls would
    // leave the platform changed for later cooking.
    const PhysicsKitCookingParams remembered = cooking->getParams();
    PhysicsKitCookingParams params = remembered;
    params.targetPlatform = targetPlatform;
    cooking->setParams(params);
    Matrix4x4f identity;
    identity.SetIdentity();
    MemoryStream stream;
    const bool cooked = CookCollisionMesh(mesh, convex, identity, 0, stream);
    if (cooked)
        bytes.assign(stream.GetData(), stream.GetData() + stream.GetWrittenLength());
    cooking->setParams(remembered);
    return cooked;
}

// The pointer must be a kit mesh, since the cast relies on it. Null is accepted and ignored.
void PhysicsModule::ReleaseKitObject(void* object)
{
    if (object != nullptr)
        static_cast<PhysicsKitMeshBase*>(object)->release();
}

void* PhysicsModule::CreateHeightField(const PhysicsKitHeightFieldDesc& desc)
{
    PhysicsKitPhysics* physics = GetPxPhysics();
    return physics != nullptr ? physics->createHeightField(desc) : nullptr;
}

void PhysicsModule::ReleaseTriangleMesh(void* shape)
{
    if (shape != nullptr)
        static_cast<PhysicsKitTriangleMesh*>(shape)->release();
}

void PhysicsModule::ReleaseConvexMesh(void* shape)
{
    if (shape != nullptr)
        static_cast<PhysicsKitConvexMesh*>(shape)->release();
}

// The flag "convex" must be the one the bytes were cooked with, because it selects the kit call
// that reads them. Null comes back without a kit or without bytes.
void* PhysicsModule::CreateCollisionMeshFromCookedData(bool convex, const void* bytes, uint32_t size)
{
    PhysicsKitPhysics* physics = GetPxPhysics();
    if (physics == nullptr || bytes == nullptr)
        return nullptr;
    MemoryStream input(bytes, size);
    if (convex)
        return physics->createConvexMesh(input);
    return physics->createTriangleMesh(input);
}

// Only for blocks allocated under the physics memory label, which the free names again.
void PhysicsModule::FreeBlock(void* block)
{
    if (block != nullptr)
        FreeWithLabel(block, kMemPhysics);
}

ScriptingObject* PhysicsModule::ConvertCollisionToScript(const PhysicsCollision& collision)
{
    // The converter is looked up on every call, so it may be registered after this module starts;
    // without one the result is null.
    IScriptCollisionConverter* scripts = GetModuleInterface<IScriptCollisionConverter>();
    return scripts != nullptr ? scripts->ConvertCollision(collision) : nullptr;
}

void SendCollisionMessage(const MessageIdentifier& message, PhysicsCollision& collision)
{
    // Both receivers are named before the first delivery: a script of side 0
    // may destroy side 1, whose pointers in the record are then stale.
    const int receivers[2] = {ReceiverInstanceID(collision, 0), ReceiverInstanceID(collision, 1)};
    for (int side = 0; side < 2; ++side)
    {
        // The lookup sits inside the loop so that side 1 is resolved only after the scripts of
        // side 0 have run.
        Object* receiver = receivers[side] != 0 ? Object::IDToPointer(receivers[side]) : nullptr;
        if (receiver == nullptr)
            continue;
        // Both sides receive the same record, so the flag must be set before each delivery.
        // Afterwards it keeps the value of the last side that was reached.
        collision.flipped = (uint8_t)side;
        MessageData data;
        data.SetData(&collision, MessageIdentifier::kCollisionParameter);
        static_cast<Vantu::GameObject*>(receiver)->SendMessageAny(message, data);
    }
}

VANTU_MODULE_REGISTRATION(Physics)
{
    AddEngineModuleCallbacks(GetEngineModuleCallbacks(), InitializePhysicsModule, DoNothingEngineModuleCallback,
                             CleanupPhysicsModule);
}

// The new vertex data must be set before the update that works from it. One stride serves
// positions, normals and tangents alike.
void PhysicsModule::SetClothSkinnedMeshData(Vantu::Cloth& cloth, const void* positions, const void* normals,
                                            const void* tangents, int stride, bool updateAtOnce)
{
    cloth.SetSkinnedMeshData(positions, normals, tangents, stride);
    if (updateAtOnce)
        cloth.UpdateSkinnedMeshFromSimulation();
}
