// The terrain physics module: its collider class, registered when the module
// is linked, and the entry the terrain module adds colliders through.

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Modules/EngineModuleRegistry.h"
#include "Runtime/Startup/ITerrainPhysics.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"
#include "Runtime/Startup/RegistrationLists.h"
#include "Runtime/Terrain/TerrainCollider.h"
#include "Runtime/Terrain/TerrainData.h"

namespace
{
class TerrainPhysicsModule final : public ITerrainPhysics
{
public:
    // The collider is created by class name, so this code needs no constructor of it; the terrain
    // data is assigned afterwards through a PPtr.
    void AddTerrainCollider(Vantu::GameObject& gameObject, TerrainData* terrainData) override
    {
        Vantu::Component* component = AddComponentByName(gameObject, "TerrainCollider", nullptr);
        // The class test guards the static_cast: if nothing was added, or the component is of
        // another class, the terrain data is not assigned and the call ends silently.
        if (component != nullptr && component->IsDerivedFromClassID(ClassID(TerrainCollider)))
            static_cast<TerrainCollider*>(component)->SetTerrainData(PPtr<TerrainData>(terrainData));
    }
};

TerrainPhysicsModule* g_TerrainPhysics = nullptr;
}  // namespace

EngineModuleCallbacks* InitializeTerrainPhysicsModule(EngineModuleCallbacks* table)
{
    // A repeated start keeps the first instance, so an interface pointer fetched earlier stays
    // valid.
    if (g_TerrainPhysics == nullptr)
    {
        g_TerrainPhysics = VANTU_NEW(TerrainPhysicsModule, kMemTerrainPhysics);
        SetTerrainPhysicsInterface(g_TerrainPhysics);
    }
    return table;
}

EngineModuleCallbacks* CleanupTerrainPhysicsModule(EngineModuleCallbacks* table)
{
    if (g_TerrainPhysics != nullptr)
    {
        // The published pointer is withdrawn before the delete, so that nobody can fetch a freed
        // module. The comparison leaves an interface that someone else has published in the
        // meantime in place.
        if (GetTerrainPhysicsInterface() == g_TerrainPhysics)
            SetTerrainPhysicsInterface(nullptr);
        VANTU_DELETE(g_TerrainPhysics, kMemTerrainPhysics);
        g_TerrainPhysics = nullptr;
    }
    return table;
}

VANTU_MODULE_CLASS_LIST(TerrainPhysics)
{
    RegisterClassCallbacks(ClassID(TerrainCollider), &TerrainCollider::RegisterClassRecord,
                           &InitializeTerrainColliderClass, nullptr, nullptr);
}

VANTU_MODULE_REGISTRATION(TerrainPhysics)
{
    // Only start and stop have work to do here; the callback between them is the shared one that
    // does nothing.
    AddEngineModuleCallbacks(GetEngineModuleCallbacks(), InitializeTerrainPhysicsModule, DoNothingEngineModuleCallback,
                             CleanupTerrainPhysicsModule);
}
