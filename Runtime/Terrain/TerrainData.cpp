/*
 * Keeps a terrain asset's four parts (splats, trees, details and heightmap) in step with one
 * another and tells the game objects that use it about changes. After loading, the parts are
 * refreshed first and the users notified next; on destruction the users are told before anything
 * is freed. Data that has been read is checked part by part, and a damaged part is emptied and
 * reported rather than failing the asset. Users are held as a sorted list of instance ids, which
 * each lookup, insertion and notification relies on.
 */
#include "Runtime/Terrain/TerrainData.h"

#include <algorithm>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Terrain/Terrain.h"

// The detail database also receives the address of the tree database. That member is declared
// earlier, so it is already constructed, and both live as long as the asset.
TerrainData::TerrainData(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode),
      m_SplatDatabase(this),
      m_TreeDatabase(this),
      m_DetailDatabase(this, &m_TreeDatabase),
      m_Heightmap(this),
      m_Users(kMemTerrain)
{
}

void TerrainData::CleanupBeforeDestroy()
{
    // The users hear of it while everything the asset made still exists.
    NotifyUsers(kAssetDestroyed);
    m_SplatDatabase.DestroyBasemaps();
    m_DetailDatabase.DestroyAtlas();
    m_TreeDatabase.Cleanup();
    Super::CleanupBeforeDestroy();
}

void TerrainData::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    m_SplatDatabase.OnAfterLoad();
    m_DetailDatabase.OnAfterLoad();
    m_TreeDatabase.RefreshPrototypes();
    // Users may rebuild from the asset during this call, so it comes after the databases and tree
    // prototypes have been refreshed.
    NotifyUsers(kRebuildAll);
    m_Heightmap.UpdatePhysicsHeightField();
}

void TerrainData::OnAfterLoadThreaded()
{
    Super::OnAfterLoadThreaded();
    m_SplatDatabase.OnAfterLoadThreaded();
    m_DetailDatabase.OnAfterLoadThreaded();
}

void TerrainData::CheckConsistency()
{
    Super::CheckConsistency();
    m_TreeDatabase.ValidateTrees();
    m_DetailDatabase.ValidatePatches();
    m_DetailDatabase.RemoveInvalidLayers();
}

void TerrainData::CheckAfterRead()
{
    if (!m_Heightmap.IsValid())
    {
        ErrorStringObject(Format("The heightmap of terrain data '%s' is damaged (%d x %d samples, %d levels); it is "
                                 "left empty.",
                                 GetName(), m_Heightmap.GetWidth(), m_Heightmap.GetHeight(), m_Heightmap.GetLevels()),
                          GetInstanceID());
        m_Heightmap.MakeEmpty();
    }
    // Tested separately from the sample layout, so a heightmap emptied just above still has its
    // scale examined.
    if (!m_Heightmap.HasUsableScale())
    {
        const Vector3f& scale = m_Heightmap.GetScale();
        // The scale is held by reference, so the report is written before SetScale replaces the
        // values it prints.
        ErrorStringObject(Format("The heightmap of terrain data '%s' is damaged (scale (%g, %g, %g)); it is left "
                                 "empty.",
                                 GetName(), scale.x, scale.y, scale.z),
                          GetInstanceID());
        m_Heightmap.MakeEmpty();
        m_Heightmap.SetScale(Vector3f(1.0f, 1.0f, 1.0f));
    }
    // Exactly kMaxLayers layers pass. Beyond that the list is not cut short but dropped, together
    // with the alpha textures that go with it.
    if (m_SplatDatabase.m_Splats.size() > SplatDatabase::kMaxLayers)
    {
        ErrorStringObject(Format("Terrain data '%s': %zu splat layers are stored where at most %zu can be drawn; no "
                                 "splat layer is kept.",
                                 GetName(), m_SplatDatabase.m_Splats.size(), SplatDatabase::kMaxLayers),
                          GetInstanceID());
        m_SplatDatabase.m_Splats.clear();
        m_SplatDatabase.m_AlphaTextures.clear();
    }
    m_TreeDatabase.ValidateTrees();
    m_DetailDatabase.ResolveStoredMeshFlags();
    m_DetailDatabase.ValidatePatches();
}

void TerrainDataStoredFields::CopyFrom(const TerrainData& data)
{
    splats.CopyStoredFields(data.m_SplatDatabase);
    trees.CopyStoredLists(data.m_TreeDatabase);
    details.CopyStoredFields(data.m_DetailDatabase);
    heightmap.CopyStoredFields(data.m_Heightmap);
}

// The counterpart of CopyFrom. Because the records are swapped rather than copied, the asset's
// former ones end up in this struct.
void TerrainDataStoredFields::SwapInto(TerrainData& data)
{
    splats.SwapStoredFields(data.m_SplatDatabase);
    trees.SwapStoredLists(data.m_TreeDatabase);
    details.SwapStoredFields(data.m_DetailDatabase);
    heightmap.SwapStoredFields(data.m_Heightmap);
}

namespace
{
int32_t UserID(Vantu::GameObject* user)
{
    return user != nullptr ? user->GetInstanceID() : 0;
}
}  // namespace

bool TerrainData::AddUser(Vantu::GameObject* user)
{
    const int32_t id = UserID(user);
    int32_t* place = std::lower_bound(m_Users.begin(), m_Users.end(), id);
    if (place != m_Users.end() && *place == id)
        return false;
    // Inserting at the lower bound keeps the order: adding 5 to {3, 8} stops at 8 and gives {3, 5,
    // 8}. Adding 8 again finds it there and returns false.
    m_Users.insert(place, &id, &id + 1);
    return true;
}

bool TerrainData::RemoveUser(Vantu::GameObject* user)
{
    const int32_t id = UserID(user);
    int32_t* place = std::lower_bound(m_Users.begin(), m_Users.end(), id);
    // The lower bound is only the first id not less than the one sought: looking for 5 in {3, 8}
    // yields 8, so equality must be checked before erasing.
    if (place == m_Users.end() || *place != id)
        return false;
    m_Users.erase(place);
    return true;
}

bool TerrainData::HasUser(Vantu::GameObject* user) const
{
    return std::binary_search(m_Users.begin(), m_Users.end(), UserID(user));
}

void TerrainData::NotifyUsers(int32_t flags)
{
    // The scripts told may add or remove users: the walk is over the users
    // of its start, each told only while it still is one.
    const dynamic_array<int32_t, 16> users(m_Users);
    for (const int32_t id : users)
    {
        // If one user's handler removes a later user, that one is skipped here; a user added
        // meanwhile hears only of the next change.
        if (!std::binary_search(m_Users.begin(), m_Users.end(), id))
            continue;
        Vantu::GameObject* user = PPtr<Vantu::GameObject>(id);
        // An id whose object no longer exists is passed over but stays in the list.
        if (user == nullptr)
            continue;
        if (Terrain* terrain = static_cast<Terrain*>(user->GetComponentDerivedFrom(ClassID(Terrain))))
            terrain->OnTerrainChanged(flags);
        MessageData data;
        data.SetData(flags, MessageIdentifier::kIntParameter);
        // This message is how a TerrainCollider on the same game object learns of the change, and
        // its handler reads the flags as the int set above.
        user->SendMessageAny(kOnTerrainChanged, data);
    }
}

VANTU_IMPLEMENT_OBJECT_CLASS(TerrainData, "TerrainData")
