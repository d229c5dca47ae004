#include "Runtime/Physics/PhysicsModule.h"

#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/GameObjects/Component.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Modules/EngineModuleRegistry.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"
#include "Runtime/Startup/PhysicsCollision.h"
#include "Runtime/Startup/RegistrationLists.h"

namespace
{
PhysicsModule* g_Module = nullptr;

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
        if (GetPhysicsInterface() == g_Module)
            SetPhysicsInterface(nullptr);
        VANTU_DELETE(g_Module, kMemNewDelete);
        g_Module = nullptr;
    }
    return table;
}

int ReceiverInstanceID(const PhysicsCollision& collision, int side)
{
    Vantu::Component* owner =
        collision.rigidbody[side] != nullptr ? collision.rigidbody[side] : collision.collider[side];
    Vantu::GameObject* gameObject = owner != nullptr ? owner->GetGameObject() : nullptr;
    return gameObject != nullptr ? gameObject->GetInstanceID() : 0;
}
}  // namespace

void* PhysicsModule::CreateCollisionMesh(Mesh*, bool, const Matrix4x4f&, int)
{
    return nullptr;
}

void PhysicsModule::ReleaseTriangleMesh(void*) {}

void PhysicsModule::ReleaseConvexMesh(void*) {}

ScriptingObject* PhysicsModule::ConvertCollisionToScript(const PhysicsCollision& collision)
{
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
        Object* receiver = receivers[side] != 0 ? Object::IDToPointer(receivers[side]) : nullptr;
        if (receiver == nullptr)
            continue;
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
