#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Terrain/DetailDatabase.h"
#include "Runtime/Terrain/Heightmap.h"
#include "Runtime/Terrain/SplatDatabase.h"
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

class TerrainData;

// The stored records of an asset, read beside it and taken when whole.
struct TerrainDataStoredFields
{
    explicit TerrainDataStoredFields(TerrainData* owner)
        : splats(owner), trees(owner), details(owner, &trees), heightmap(owner)
    {
    }
    void CopyFrom(const TerrainData& data);
    void SwapInto(TerrainData& data);

    SplatDatabase splats;
    TreeDatabase trees;
    DetailDatabase details;
    Heightmap heightmap;
};

// The asset a terrain stands on: its heightmap, splats, details and trees,
// and the game objects that show it, told of every change.
class TerrainData : public NamedObject
{
    VANTU_DECLARE_OBJECT_CLASS(TerrainData, NamedObject, TerrainData)

public:
    TerrainData(MemLabelIdentifier label, ObjectCreationMode mode);

    void CleanupBeforeDestroy() override;
    void OnAfterLoad(int mode) override;
    // Runs on the loading thread: looks objects up without loading and
    // never touches the device.
    void OnAfterLoadThreaded() override;
    void CheckConsistency() override;

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    Heightmap& GetHeightmap() { return m_Heightmap; }
    const Heightmap& GetHeightmap() const { return m_Heightmap; }
    TreeDatabase& GetTreeDatabase() { return m_TreeDatabase; }
    const TreeDatabase& GetTreeDatabase() const { return m_TreeDatabase; }
    SplatDatabase& GetSplatDatabase() { return m_SplatDatabase; }
    const SplatDatabase& GetSplatDatabase() const { return m_SplatDatabase; }
    DetailDatabase& GetDetailDatabase() { return m_DetailDatabase; }
    const DetailDatabase& GetDetailDatabase() const { return m_DetailDatabase; }

    // The users are kept as instance ids, sorted ascending without duplicates
    // (0 for a null game object); a user may be gone when it is next looked up.
    bool AddUser(Vantu::GameObject* user);
    bool RemoveUser(Vantu::GameObject* user);
    bool HasUser(Vantu::GameObject* user) const;
    const dynamic_array<int32_t, 16>& GetUsers() const { return m_Users; }
    // Tells every live user, in ascending id order: its first terrain
    // component, then every component through "OnTerrainChanged".
    void NotifyUsers(int32_t flags);

private:
    friend struct TerrainDataStoredFields;
    template <class TransferFunction>
    void TransferName(TransferFunction& transfer);
    // What every read ends with: stored data is outside input, and the
    // patch writer and the tree renderer index by what it holds.
    void CheckAfterRead();

    SplatDatabase m_SplatDatabase;
    TreeDatabase m_TreeDatabase;
    DetailDatabase m_DetailDatabase;
    Heightmap m_Heightmap;
    dynamic_array<int32_t, 16> m_Users;
};
