#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Physics/Collider.h"

class PhysicsKitRigidStatic;
struct EngineModuleCallbacks;
class TerrainData;

// The terrain's heights as one height-field shape, and the colliders of
// the trees painted on it as static actors, one per cell of a grid of about
// 64 trees each. Both follow the game object's position only: the
// transform's rotation and scale never reach them. Every hit on a tree
// shape reports this collider. Main thread only.
class TerrainCollider : public Collider
{
    VANTU_DECLARE_OBJECT_CLASS(TerrainCollider, Collider, TerrainCollider)

public:
    TerrainCollider(MemLabelIdentifier label, ObjectCreationMode mode);
    ~TerrainCollider() override;

    void CleanupBeforeDestroy() override;
    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    bool AcceptsTrigger() const override { return false; }
    void SetIsTrigger(bool trigger) override;
    bool GetIsTrigger() const override { return false; }
    // Rebuilds from nothing: the terrain shape, its place in the heightmap's
    // collider list and the tree colliders.
    void CreateShape(Rigidbody* ignore) override;
    void RefitToScale() override {}
    void Cleanup() override;
    void GetShapeWorldPose(Vector3f& position, Quaternionf& rotation) const override;
    void TransformChanged(int mask) override;
    void SyncStaticActorPose() override;

    // A new asset rebuilds at once, whatever the enabled and active state;
    // the same asset changes nothing.
    void SetTerrainData(PPtr<TerrainData> data);
    PPtr<TerrainData> GetTerrainData() const { return m_TerrainData; }
    void SetEnableTreeColliders(bool enable) { m_EnableTreeColliders = enable; }
    bool GetEnableTreeColliders() const { return m_EnableTreeColliders; }

    void CreateTreeColliders();
    void ReleaseTreeColliders();
    // The handler of "OnTerrainChanged".
    void OnTerrainChanged(int flags);

    // One entry per grid cell; null where no tree fell.
    const dynamic_array<PhysicsKitRigidStatic*>& GetTreeActors() const { return m_TreeActors; }

private:
    void UnlinkFromHeightmap();

    PPtr<TerrainData> m_TerrainData;
    bool m_EnableTreeColliders = true;
    // The asset whose heightmap lists this collider; 0 when in no list.
    int32_t m_LinkedAsset = 0;
    dynamic_array<PhysicsKitRigidStatic*> m_TreeActors;
};

// The class's initialize callback: the stored field's former name and the
// "OnTerrainChanged" handler.
void InitializeTerrainColliderClass();

// The terrain physics module's start (its ITerrainPhysics made and
// published) and stop (freed, the interface cleared).
EngineModuleCallbacks* InitializeTerrainPhysicsModule(EngineModuleCallbacks* table);
EngineModuleCallbacks* CleanupTerrainPhysicsModule(EngineModuleCallbacks* table);
