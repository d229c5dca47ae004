#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Terrain/Heightmap.h"
#include "Runtime/Terrain/TreeDatabase.h"

namespace Vantu
{
class GameObject;
}

// What changed in a terrain asset, as its users are told ("OnTerrainChanged").
enum TerrainChangedFlags : int32_t
{
    kHeightmapChanged = 1,
    kTreeInstancesChanged = 2,
    kPatchErrorsChanged = 4,
    kRebuildAll = 8,
    kDetailPatchesDirty = 16,
    kAssetDestroyed = 256,
};

// The asset a terrain stands on: its heightmap and its trees, and the game
// objects that show it, told of every change.
class TerrainData : public NamedObject
{
    VANTU_DECLARE_OBJECT_CLASS(TerrainData, NamedObject, TerrainData)

public:
    TerrainData(MemLabelIdentifier label, ObjectCreationMode mode);

    void CleanupBeforeDestroy() override;
    void CheckConsistency() override;

    Heightmap& GetHeightmap() { return m_Heightmap; }
    const Heightmap& GetHeightmap() const { return m_Heightmap; }
    TreeDatabase& GetTreeDatabase() { return m_TreeDatabase; }

    // The users are kept as instance ids, sorted ascending without duplicates
    // (0 for a null game object); a user may be gone when it is next looked up.
    bool AddUser(Vantu::GameObject* user);
    bool RemoveUser(Vantu::GameObject* user);
    bool HasUser(Vantu::GameObject* user) const;
    // Tells every live user, in ascending id order: its first terrain
    // component, then every component through "OnTerrainChanged".
    void NotifyUsers(int32_t flags);

private:
    TreeDatabase m_TreeDatabase;
    Heightmap m_Heightmap;
    dynamic_array<int32_t, 16> m_Users;
};
