/*
 * Keeps the loaded navigation surfaces in one tile store, with the queries, crowd and carving
 * driver working on it. The first load creates the store from its bake settings, later loads must
 * match them, and unloading the last surface destroys it while crowd and carving driver stay.
 * Before the scripts, a frame applies finished carving, refreshes off-mesh links and moves the
 * agents; after them it updates obstacles and schedules carving. Baked tiles are used in place, so
 * pending carving is finished before surfaces change. Hook scopes record components that
 * unregister during these steps.
 */
#include "Runtime/Navigation/NavMeshManager.h"

#include <algorithm>
#include <cmath>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Navigation/CrowdManager.h"
#include "Runtime/Navigation/HeightMeshQuery.h"
#include "Runtime/Navigation/NavMeshAgent.h"
#include "Runtime/Navigation/NavMeshAllocatorHooks.h"
#include "Runtime/Navigation/NavMeshCarving.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/NavMeshObstacle.h"
#include "Runtime/Navigation/NavMeshQuery.h"
#include "Runtime/Navigation/NavTileStore.h"
#include "Runtime/Navigation/OffMeshLink.h"
#include "Runtime/Strings/StringUtility.h"

namespace
{
// The one manager; null before InitializeNavMeshManager and after CleanupNavMeshManager, so users
// of GetNavMeshManager have to check it.
NavMeshManager* s_Manager = nullptr;

constexpr int kQueryNodes = 4096;
constexpr float kBakeSettingsTolerance = 1e-5f;

// Tile coordinates may be negative. The casts through uint32_t stop the sign of x from spreading
// into the upper half: x = -1, y = 2 packs to 0x00000002FFFFFFFF, and TileX and TileY give back -1
// and 2.
inline uint64_t PackTile(int32_t x, int32_t y)
{
    return uint64_t(uint32_t(x)) | (uint64_t(uint32_t(y)) << 32);
}
inline int32_t TileX(uint64_t packed)
{
    return int32_t(uint32_t(packed));
}
inline int32_t TileY(uint64_t packed)
{
    return int32_t(uint32_t(packed >> 32));
}

// Null for an empty tile or a blob shorter than a header, so that callers never read past the end
// of the bytes.
const NavTileHeader* HeaderOf(const NavMeshTileData& tile)
{
    if (tile.m_MeshData.size() < sizeof(NavTileHeader))
        return nullptr;
    return reinterpret_cast<const NavTileHeader*>(tile.m_MeshData.data());
}
}  // namespace

NavMeshManager::NavMeshManager()
    : m_BakeSettings{0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
      m_AvoidancePredictionTime(2.0f),
      m_PathIterationBudget(100),
      m_Agents(kMemAI),
      m_Obstacles(kMemAI),
      m_Links(kMemAI),
      m_HookDepth(0),
      m_RemovedNotes(kMemAI),
      m_RemovedCount(0),
      m_StepAgents(kMemAI),
      m_StepTransforms(kMemAI),
      m_StepMasks(kMemAI),
      m_Crowd(nullptr),
      m_Carving(nullptr),
      m_Store(nullptr),
      m_Query(nullptr),
      m_HeightQuery(nullptr),
      m_NextSurfaceId(0)
{
    // The allocation hooks are set before the manager creates any nav-mesh object, and the
    // destructor clears them only after the last one is gone.
    NavMeshAllocatorHooks(&NavMeshLabelledAllocate, &NavMeshLabelledFree, &NavMeshLabelledTempAllocate,
                          &NavMeshLabelledTempFree, &NavMeshLabelledReallocate);
}

NavMeshManager::~NavMeshManager()
{
    // The order matters: the cleanup still applies pending carving and releases the agents from
    // the crowd, so the carving driver and the crowd have to outlive it.
    CleanupNavMesh();
    VANTU_DELETE(m_Carving, kMemAI);
    m_Carving = nullptr;
    VANTU_DELETE(m_Crowd, kMemAI);
    m_Crowd = nullptr;
    NavMeshAllocatorHooks(nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Compares each setting by absolute difference, since the values come from separately stored
// bakes. A tile size of 10.0 against 10.5 is refused.
bool NavMeshManager::HasSameBakeSettings(const NavMeshParams& params) const
{
    // The cell size only tunes matching across borders: it may differ.
    return std::fabs(params.tileSize - m_BakeSettings.tileSize) <= kBakeSettingsTolerance &&
           std::fabs(params.walkableHeight - m_BakeSettings.walkableHeight) <= kBakeSettingsTolerance &&
           std::fabs(params.walkableRadius - m_BakeSettings.walkableRadius) <= kBakeSettingsTolerance &&
           std::fabs(params.walkableClimb - m_BakeSettings.walkableClimb) <= kBakeSettingsTolerance;
}

// Returns the new surface's ID, or 0 on failure. Only the first load creates the store; the same
// asset may be loaded more than once, and each load gets its own ID.
int NavMeshManager::LoadData(NavMeshData& data)
{
    // Carving jobs may still be reading baked tiles and settings, so they are finished before the
    // store or the surfaces change.
    ApplyPendingCarving();
    if (m_Store == nullptr)
    {
        if (!CreateNavMesh(data))
            return 0;
    }
    else if (!HasSameBakeSettings(data.GetNavMeshParams()))
    {
        ErrorString("Loading additional NavMesh failed. NavMeshes must be baked using identical bake settings.");
        return 0;
    }
    const int id = LoadTiles(data);
    if (id == 0)
    {
        // A failed first load must not leave a store without surfaces, as its settings would then
        // bind later loads. When other surfaces are loaded, the store stays for them.
        if (m_Surfaces.empty())
            CleanupNavMesh();
        return 0;
    }
    if (m_Carving != nullptr)
        m_Carving->AddSurface(id);
    // Agents may have been registered while there was no nav mesh to place them on, so each gets
    // another chance now.
    for (size_t i = 0; i < m_Agents.size(); ++i)
        m_Agents[i]->EnsureCrowdAgent();
    return id;
}

bool NavMeshManager::CreateNavMesh(const NavMeshData& data)
{
    CleanupNavMesh();
    // An asset without tiles creates nothing and reports no error; LoadData then returns 0.
    if (data.GetNavMeshTiles().empty())
        return false;
    m_BakeSettings = data.GetNavMeshParams();
    m_Store = NavTileStore::Create();
    if (m_Store == nullptr)
    {
        ReportCreateFailure("Out of memory");
        return false;
    }
    if (NavMeshStatusFailed(m_Store->Init(m_BakeSettings)))
    {
        ReportCreateFailure("Initialization");
        return false;
    }
    m_Query = NavMeshQuery::Create(m_Store, kQueryNodes);
    if (m_Query == nullptr)
    {
        ReportCreateFailure("Query allocation");
        return false;
    }
    m_HeightQuery = VANTU_NEW(HeightMeshQuery, kMemAI);
    if (m_HeightQuery == nullptr)
    {
        ReportCreateFailure("Height query allocation");
        return false;
    }
    // The height query gets the climb with a margin of 5 percent: a climb of 0.4 becomes 0.42.
    m_HeightQuery->Init(m_BakeSettings.walkableClimb * 1.05f, m_BakeSettings.cellSize);
    // The largest agent radius the crowd is set up for is ten times the baked one, so a bake for
    // 0.5 allows 5.0.
    if (!InitializeCrowd(m_BakeSettings.walkableRadius * 10.0f))
    {
        ReportCreateFailure("Crowd initialization");
        return false;
    }
    // Comes last, when nothing can fail any more. A driver left from an earlier nav mesh is kept.
    CreateCarving();
    return true;
}

// Also undoes the half-finished creation: the members made so far are destroyed and set back to
// null, so the next load starts afresh.
void NavMeshManager::ReportCreateFailure(const char* step)
{
    if (step != nullptr && step[0] != 0)
        ErrorString(FormatString("Creating NavMesh failed: '%s'", step));
    else
        ErrorString("Creating NavMesh failed");
    CleanupNavMesh();
}

// The crowd is made once and outlives each nav mesh, while its queries are set up again for each
// new store. A false return makes CreateNavMesh undo the rest.
bool NavMeshManager::InitializeCrowd(float maxAgentRadius)
{
    if (m_Crowd == nullptr)
    {
        CrowdManager* crowd = VANTU_NEW(CrowdManager, kMemAI);
        if (crowd == nullptr || !crowd->Init(4))
        {
            VANTU_DELETE(crowd, kMemAI);
            return false;
        }
        // The member is set only after Init succeeded, so a crowd that failed to start is never
        // seen by the null checks elsewhere.
        m_Crowd = crowd;
        static const uint8_t kAdaptive[4][3] = {{5, 2, 1}, {5, 2, 2}, {7, 2, 3}, {7, 3, 3}};
        for (int preset = 1; preset <= 4; ++preset)
        {
            // Presets 1 to 4 start as copies of preset 0 and differ from it only in the three
            // sampling numbers. Preset 3, for example, takes the third row: 7 divisions, 2 rings,
            // depth 3.
            AvoidanceQualityParams params = m_Crowd->GetAvoidanceParams(0);
            params.divisions = kAdaptive[preset - 1][0];
            params.rings = kAdaptive[preset - 1][1];
            params.depth = kAdaptive[preset - 1][2];
            m_Crowd->SetAvoidanceParams(preset, params);
        }
    }
    // Set again for a crowd that is reused, which would otherwise go on with values from the
    // previous nav mesh.
    m_Crowd->SetPredictionTime(m_AvoidancePredictionTime);
    m_Crowd->SetPathIterationBudget(m_PathIterationBudget);
    return m_Crowd->InitQueries(m_Store, m_HeightQuery, kQueryNodes, maxAgentRadius);
}

// Tiles are looked up by coordinates, not by a kept reference: carving swaps tiles in and out of
// the store, so the one at a place may no longer be the one first loaded. A place with no tile is
// skipped.
void NavMeshManager::RemoveTiles(int surfaceId, const dynamic_array<uint64_t>& tiles)
{
    for (size_t i = 0; i < tiles.size(); ++i)
    {
        const NavRef ref = m_Store->TileRefAt(uint32_t(surfaceId), TileX(tiles[i]), TileY(tiles[i]));
        if (ref != 0)
            m_Store->RemoveTile(ref, nullptr, nullptr);
    }
}

int NavMeshManager::LoadTiles(NavMeshData& data)
{
    // Zero is the failure value of LoadData, so IDs start at 1. The counter moves on even when the
    // load fails, and CleanupNavMesh sets it back.
    const int id = m_NextSurfaceId == 0 ? 1 : m_NextSurfaceId;
    m_NextSurfaceId = id + 1;

    NavMeshSurfaceRecord record;
    record.source = &data;
    record.tiles.set_memory_label(kMemAI);
    record.connections.set_memory_label(kMemAI);
    std::vector<NavMeshTileData>& tiles = data.GetNavMeshTiles();
    record.tiles.reserve(tiles.size());
    for (size_t i = 0; i < tiles.size(); ++i)
    {
        dynamic_array<uint8_t>& bytes = tiles[i].m_MeshData;
        // Empty tiles are allowed and get no entry in the record, so unloading does not look for
        // them.
        if (bytes.empty())
            continue;
        NavRef ref = 0;
        // The store takes the size as an int, so a larger blob counts as failed before the cast
        // could cut it. The tile is added without the kNavTileFreeData flag, as its bytes belong
        // to the asset.
        const NavMeshStatus status = bytes.size() > (size_t)INT32_MAX
                                         ? kNavMeshFailure
                                         : m_Store->AddTile(bytes.data(), int(bytes.size()), 0, uint32_t(id), &ref);
        if (NavMeshStatusFailed(status))
        {
            if (status & (kNavMeshWrongMagic | kNavMeshWrongVersion))
                ErrorString("Loading NavMesh failed - wrong format. Please rebake the NavMesh.");
            else if (status & kNavMeshOutOfMemory)
                ErrorString("Loading NavMesh failed - out of memory.");
            else
                ErrorString(FormatString("Loading NavMesh tile #%i failed. Error code: %x", int(i), status));
            // The tiles added so far point into this asset's bytes, which no
            // surface record will keep alive: they leave now.
            RemoveTiles(id, record.tiles);
            return 0;
        }
        const NavTileHeader* header = HeaderOf(tiles[i]);
        // Only the coordinates are remembered, which is enough to find the tile again together
        // with the surface ID.
        record.tiles.push_back(PackTile(header->x, header->y));
    }

    const std::vector<HeightMeshData>& meshes = data.GetHeightMeshes();
    const dynamic_array<HeightmapData>& heightmaps = data.GetHeightmaps();
    // Passes pointers to the asset's arrays. UnloadSurface has to withdraw them before the asset
    // frees or changes those arrays.
    m_HeightQuery->SetData(id, meshes.data(), int(meshes.size()), heightmaps.data(), int(heightmaps.size()));

    for (const AutoOffMeshLinkData& link : data.GetOffMeshLinks())
    {
        NavOffMeshLinkParams params;
        params.startPos[0] = link.m_Start.x;
        params.startPos[1] = link.m_Start.y;
        params.startPos[2] = link.m_Start.z;
        params.endPos[0] = link.m_End.x;
        params.endPos[1] = link.m_End.y;
        params.endPos[2] = link.m_End.z;
        params.radius = link.m_Radius;
        params.costOverride = -1.0f;
        params.directionFlags = link.m_LinkDirection;
        // Each area has its own flag bit: area 2 gives 1 << 2 = 4. The mask keeps the shift within
        // the 32 bits whatever the asset holds.
        params.polyFlags = 1u << (link.m_Area & 31);
        params.area = link.m_Area;
        params.linkType = link.m_LinkType;
        // Zero marks a link with no component behind it; Update skips such links when it notes
        // which agents are on one.
        params.userId = 0;
        const NavRef ref = m_Store->AddOffMeshLink(params);
        // A link that could not be added is left out without failing the load, so the surface may
        // have fewer connections than the asset has links.
        if (ref != 0)
            record.connections.push_back(ref);
    }
    m_Surfaces[id] = std::move(record);
    return id;
}

void NavMeshManager::UnloadSurface(int surfaceId)
{
    // Jobs of the current pass may be reading this surface's tiles, so they are finished while the
    // bytes still exist. An unknown ID then does nothing more.
    ApplyPendingCarving();
    auto found = m_Surfaces.find(surfaceId);
    if (found == m_Surfaces.end())
        return;
    m_HeightQuery->RemoveData(surfaceId);
    RemoveTiles(surfaceId, found->second.tiles);
    for (size_t i = 0; i < found->second.connections.size(); ++i)
        m_Store->RemoveOffMeshLink(found->second.connections[i]);
    m_Surfaces.erase(found);
    // With the last surface gone the store goes too, so the next asset may bring different bake
    // settings.
    if (m_Surfaces.empty())
        CleanupNavMesh();
}

void NavMeshManager::UnloadData(const NavMeshData* data)
{
    // The IDs are gathered first because UnloadSurface erases from the map this loop walks. One
    // asset can stand behind several surfaces.
    dynamic_array<int32_t> ids(kMemTempAlloc);
    for (const auto& surface : m_Surfaces)
    {
        if (surface.second.source == data)
            ids.push_back(surface.first);
    }
    for (size_t i = 0; i < ids.size(); ++i)
        UnloadSurface(ids[i]);
}

// Makes the agents and links let go of what they hold in the crowd and the store. It has to run
// while both still exist.
void NavMeshManager::NotifyCleanup()
{
    for (size_t i = 0; i < m_Agents.size(); ++i)
        m_Agents[i]->ReleaseCrowdAgent();
    // Crowd obstacle slots stay valid: the crowd outlives the nav mesh.
    for (size_t i = 0; i < m_Links.size(); ++i)
        m_Links[i]->RemoveConnection();
}

// May run with nothing loaded or with a half-created nav mesh. Carving is finished and the
// components are notified before anything is destroyed, and the query goes before the store it was
// created on.
void NavMeshManager::CleanupNavMesh()
{
    ApplyPendingCarving();
    NotifyCleanup();
    NavMeshQuery::Destroy(m_Query);
    m_Query = nullptr;
    VANTU_DELETE(m_HeightQuery, kMemAI);
    m_HeightQuery = nullptr;
    NavTileStore::Destroy(m_Store);
    m_Store = nullptr;
    m_NextSurfaceId = 0;
    m_Surfaces.clear();
    m_AvoidancePredictionTime = 2.0f;
    m_PathIterationBudget = 100;
}

void NavMeshManager::CollectLoadedData(std::set<int32_t>& instanceIDs) const
{
    // The set drops duplicates, so an asset loaded as two surfaces is listed once.
    for (const auto& surface : m_Surfaces)
        instanceIDs.insert(surface.second.source->GetInstanceID());
}

// Appends to the list and keeps what was there. The bounds come from the baked headers, not from
// the store, so a tile is listed with its full baked bounds even while a carved one replaces it.
void NavMeshManager::CollectTileBounds(dynamic_array<NavMeshTileBounds>& bounds) const
{
    // Existing entries count towards the reservation: 3 entries and two surfaces of 4 and 5 tiles
    // reserve 12. Tiles without a header make the result shorter.
    size_t total = bounds.size();
    for (const auto& surface : m_Surfaces)
        total += surface.second.source->GetNavMeshTiles().size();
    bounds.reserve(total);
    for (const auto& surface : m_Surfaces)
    {
        for (const NavMeshTileData& tile : surface.second.source->GetNavMeshTiles())
        {
            const NavTileHeader* header = HeaderOf(tile);
            if (header == nullptr)
                continue;
            NavMeshTileBounds entry;
            for (int k = 0; k < 3; ++k)
            {
                entry.bmin[k] = header->bmin[k];
                entry.bmax[k] = header->bmax[k];
            }
            entry.tileX = header->x;
            entry.tileY = header->y;
            entry.surfaceId = surface.first;
            bounds.push_back(entry);
        }
    }
}

// Searches the surface's baked tiles one by one. The pointer leads into the asset and holds only
// while its tile array is unchanged.
const NavMeshTileData* NavMeshManager::FindSourceTile(int surfaceId, int x, int y) const
{
    auto found = m_Surfaces.find(surfaceId);
    if (found == m_Surfaces.end())
        return nullptr;
    for (const NavMeshTileData& tile : found->second.source->GetNavMeshTiles())
    {
        const NavTileHeader* header = HeaderOf(tile);
        if (header != nullptr && header->x == x && header->y == y)
            return &tile;
    }
    return nullptr;
}

// Takes the tile out of the store only; the baked bytes stay in the asset, so RestoreSourceTile
// can bring the tile back.
void NavMeshManager::RemoveTileAt(int surfaceId, int x, int y)
{
    if (m_Store == nullptr)
        return;
    const NavRef ref = m_Store->TileRefAt(uint32_t(surfaceId), x, y);
    if (ref != 0)
        m_Store->RemoveTile(ref, nullptr, nullptr);
}

// Puts the baked tile back in place of whatever the store holds there. Having no baked tile or no
// store counts as success, as there is nothing to restore.
NavMeshStatus NavMeshManager::RestoreSourceTile(int surfaceId, int x, int y)
{
    const NavMeshTileData* source = FindSourceTile(surfaceId, x, y);
    if (source == nullptr || source->m_MeshData.empty() || m_Store == nullptr)
        return kNavMeshSuccess;
    unsigned char* bytes = const_cast<unsigned char*>(source->m_MeshData.data());
    const NavRef ref = m_Store->TileRefAt(uint32_t(surfaceId), x, y);
    if (ref != 0)
    {
        const NavTile* tile = m_Store->TileByRef(ref);
        // The same data pointer means that the baked tile is already in place. Leaving it alone
        // keeps its references valid and avoids a needless remove and add.
        if (tile != nullptr && tile->data == bytes)
            return kNavMeshSuccess;
        m_Store->RemoveTile(ref, nullptr, nullptr);
    }
    // As in LoadTiles the flags are 0: the store must not free bytes that belong to the asset.
    return m_Store->AddTile(bytes, int(source->m_MeshData.size()), 0, uint32_t(surfaceId), nullptr);
}

// Takes over the data in every case. On success the store owns it through kNavTileFreeData; on
// failure, a missing store included, it is freed here, so the caller must not touch it again. The
// place has to be cleared first with RemoveTileAt if a tile is there.
NavMeshStatus NavMeshManager::AddCarvedTile(unsigned char* data, int size, int surfaceId)
{
    const NavMeshStatus status = m_Store != nullptr
                                     ? m_Store->AddTile(data, size, kNavTileFreeData, uint32_t(surfaceId), nullptr)
                                     : NavMeshStatus(kNavMeshFailure | kNavMeshInvalidParam);
    if (NavMeshStatusFailed(status))
        NavMeshTileFree(data);
    return status;
}

namespace
{
constexpr int kMaxTransformJobs = 16;
constexpr int kAgentsPerTransformJob = 10;

// Looks on the same game object for a component of the other class that is registered with the
// manager. A manager index of -1 means not registered, so disabled ones do not count. The class
// test has to come before the cast.
template <class Other>
bool HasRegistered(const Vantu::Component& component, int otherClassID)
{
    const Vantu::GameObject* gameObject = component.GetGameObject();
    if (gameObject == nullptr)
        return false;
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Vantu::Component* other = gameObject->GetComponentPtrAtIndex(i);
        if (other != nullptr && other->IsDerivedFromClassID(otherClassID) &&
            static_cast<Other*>(other)->GetManagerIndex() != -1)
            return true;
    }
    return false;
}

void WarnAgentAndObstacle(const Vantu::Component& component)
{
    const Vantu::GameObject* gameObject = component.GetGameObject();
    LogMessage(
        "NavMeshAgent and NavMeshObstacle components are active at the same time. This can lead to erroneous "
        "behavior.",
        0, __FILE__, __LINE__, kLogModeWarning, gameObject != nullptr ? gameObject->GetInstanceID() : 0);
}

// One job's share of the agent write-back.
struct AgentTransformJob
{
    NavMeshAgent* const* agents;
    Transform** transforms;
    // Holds per agent what ApplyCrowdResult returned, 0 when there is no change to announce, or
    // kDeferredAgentMask until the main thread has done the write.
    uint32_t* masks;
    int count;
    float dt;
};

// The mask of an agent left to the main thread: it moves with an agent above
// it. Real masks have only the low bits.
constexpr uint32_t kDeferredAgentMask = 0x80000000u;

bool NestedBelowAgent(const Transform& transform);

struct AgentTransformJobs
{
    AgentTransformJob jobs[kMaxTransformJobs];
};

// Each job writes only its own slice of the transform and mask arrays. Every entry is set, even
// for agents that are skipped, because the arrays are resized without being initialized.
void UpdateAgentTransformsJob(void* userData, uint32_t index)
{
    // The look-ups only read what no job writes (game objects, their
    // components, parents and the agents' crowd handles), so they run here
    // rather than one by one before the jobs.
    const AgentTransformJob& job = static_cast<AgentTransformJobs*>(userData)->jobs[index];
    for (int i = 0; i < job.count; ++i)
    {
        NavMeshAgent* agent = job.agents[i];
        const Vantu::GameObject* gameObject = agent->GetGameObject();
        Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
        job.transforms[i] = nullptr;
        job.masks[i] = 0;
        if (transform == nullptr || !agent->InCrowd())
            continue;
        // Two jobs might otherwise write a parent and its child at the same time. The parent test
        // is a quick way out for agents at the root.
        if (transform->GetParent() != nullptr && NestedBelowAgent(*transform))
        {
            job.masks[i] = kDeferredAgentMask;
            continue;
        }
        job.transforms[i] = transform;
        job.masks[i] = agent->ApplyCrowdResult(job.dt);
    }
}

// The nearest agent above the transform, if any: its write moves this one.
bool NestedBelowAgent(const Transform& transform)
{
    for (const Transform* above = transform.GetParent(); above != nullptr; above = above->GetParent())
    {
        const Vantu::GameObject* gameObject = above->GetGameObject();
        if (gameObject == nullptr)
            continue;
        for (int i = 0; i < gameObject->GetComponentCount(); ++i)
        {
            Vantu::Component* other = gameObject->GetComponentPtrAtIndex(i);
            // An agent outside the crowd is not moved by this step, so it is no reason to defer
            // the ones below it.
            if (other != nullptr && other->IsDerivedFromClassID(ClassID(NavMeshAgent)) &&
                static_cast<NavMeshAgent*>(other)->GetManagerIndex() != -1 &&
                static_cast<NavMeshAgent*>(other)->InCrowd())
                return true;
        }
    }
    return false;
}
}  // namespace

// Scopes nest: Update opens one and the steps it calls open their own. Removals are noted while
// the depth is above zero.
NavMeshManager::HookScope::HookScope(NavMeshManager& owner) : manager(owner)
{
    // Reserved first: a failed reservation leaves no hook counted.
    manager.ReserveRemovalNotes(0);
    ++manager.m_HookDepth;
}

NavMeshManager::HookScope::~HookScope()
{
    // Only the outermost scope forgets the notes. If an inner one did, the loops of the outer one
    // could use a component that has gone.
    if (--manager.m_HookDepth == 0)
        manager.m_RemovedCount = 0;
}

void NavMeshManager::ReserveRemovalNotes(size_t extra)
{
    // Each removal takes a registered component's slot, so the notes never
    // outgrow what is reserved here.
    const size_t needed = m_RemovedCount + m_Agents.size() + m_Obstacles.size() + m_Links.size() + extra;
    if (m_RemovedNotes.size() < needed)
        m_RemovedNotes.resize_uninitialized(needed, true);
}

// Compares addresses only and never follows the pointer, since the component may already be
// destroyed.
bool NavMeshManager::RemovedDuringHook(const void* component) const
{
    // Removals inside a hook are rare: the list stays short.
    const uintptr_t* notes = m_RemovedNotes.data();
    return std::find(notes, notes + m_RemovedCount, reinterpret_cast<uintptr_t>(component)) != notes + m_RemovedCount;
}

void NavMeshManager::WarnIfBothRegistered(const NavMeshAgent& agent) const
{
    if (HasRegistered<NavMeshObstacle>(agent, ClassID(NavMeshObstacle)))
        WarnAgentAndObstacle(agent);
}

void NavMeshManager::RegisterObstacle(NavMeshObstacle& obstacle, int& index)
{
    if (index != -1)
        return;
    if (!m_Agents.empty() && HasRegistered<NavMeshAgent>(obstacle, ClassID(NavMeshAgent)))
        WarnAgentAndObstacle(obstacle);
    // A component added inside a hook can also be removed inside it, which the reservation made at
    // the start of the scope did not count.
    if (m_HookDepth != 0)
        ReserveRemovalNote();
    m_Obstacles.Append(obstacle, index);
}

void NavMeshManager::UnregisterObstacle(int& index)
{
    if (index >= 0 && size_t(index) < m_Obstacles.size())
    {
        // The handles are kept with the registry slot, so the carving and crowd entries have to be
        // released before Remove gives up the slot. An index out of range skips this part.
        ObstacleHandles& handles = m_Obstacles.ExtraAt(size_t(index));
        if (handles.carvingHandle != -1 && m_Carving != nullptr)
            m_Carving->RemoveObstacle(handles.carvingHandle);
        handles.carvingHandle = -1;
        if (handles.crowdHandle != -1 && m_Crowd != nullptr)
            m_Crowd->RemoveObstacle(handles.crowdHandle);
        handles.crowdHandle = -1;
    }
    const NavMeshObstacle* removed = m_Obstacles.Remove(index);
    if (removed != nullptr && m_HookDepth > 0)
        NoteRemoved(removed);
}

// Adds a link for a component and returns its reference, or 0 without a store or with an area
// outside 0 to 31. That range test is why the shift below needs no mask. The radius is the one the
// nav mesh was baked for.
uint64_t NavMeshManager::AddOffMeshLink(const Vector3f& start, const Vector3f& end, int32_t userId, bool bidirectional,
                                        int area)
{
    if (m_Store == nullptr || area < 0 || area >= 32)
        return 0;
    NavOffMeshLinkParams params;
    params.startPos[0] = start.x;
    params.startPos[1] = start.y;
    params.startPos[2] = start.z;
    params.endPos[0] = end.x;
    params.endPos[1] = end.y;
    params.endPos[2] = end.z;
    params.radius = m_BakeSettings.walkableRadius;
    params.costOverride = -1.0f;
    params.directionFlags = bidirectional ? 1 : 0;
    params.polyFlags = 1u << area;
    params.area = uint8_t(area);
    params.linkType = 0;
    params.userId = userId;
    return m_Store->AddOffMeshLink(params);
}

void NavMeshManager::SetOffMeshLinkCostOverride(uint64_t ref, float cost)
{
    if (m_Store != nullptr)
        m_Store->SetOffMeshLinkCostOverride(ref, cost);
}

// A link with no flags is the deactivated one. Activating restores the bit of its area, so area 3
// gets the flags 8. Nothing is written when the link is already in the wanted state.
void NavMeshManager::SetOffMeshLinkActivated(uint64_t ref, bool activated)
{
    if (m_Store == nullptr)
        return;
    const NavOffMeshLink* link = m_Store->OffMeshLinkByRef(ref);
    if (link == nullptr)
        return;
    if (activated && link->polyFlags == 0)
        m_Store->SetOffMeshLinkFlags(ref, 1u << (link->area & 31));
    else if (!activated && link->polyFlags != 0)
        m_Store->SetOffMeshLinkFlags(ref, 0);
}

void NavMeshManager::RemoveOffMeshLink(uint64_t ref)
{
    if (m_Store != nullptr)
        m_Store->RemoveOffMeshLink(ref);
}

// Returns false without a store or for a reference that names no link, and then leaves the outputs
// as they were.
bool NavMeshManager::GetOffMeshLinkEndpoints(uint64_t ref, Vector3f& start, Vector3f& end, float& radius) const
{
    const NavOffMeshLink* link = m_Store != nullptr ? m_Store->OffMeshLinkByRef(ref) : nullptr;
    if (link == nullptr)
        return false;
    start = Vector3f(link->ends[0].pos[0], link->ends[0].pos[1], link->ends[0].pos[2]);
    end = Vector3f(link->ends[1].pos[0], link->ends[1].pos[1], link->ends[1].pos[2]);
    radius = link->radius;
    return true;
}

void NavMeshManager::Update(float dt)
{
    // Without a query no nav mesh is loaded, so there is nothing to step.
    if (m_Query == nullptr)
        return;
    HookScope scope(*this);
    ApplyPendingCarving();

    struct LinkRider
    {
        NavMeshAgent* agent;
        int32_t userId;
    };
    // Refreshing the links can give them new references. The component's ID outlasts that, so it
    // is noted for each agent on a link and used afterwards to find the link's current reference.
    dynamic_array<LinkRider> riders(kMemTempAlloc);
    for (size_t i = 0; i < m_Agents.size(); ++i)
    {
        const uint64_t ref = m_Agents[i]->GetCurrentOffMeshLink();
        int32_t userId = 0;
        if (ref != 0 && NavMeshStatusSucceeded(m_Store->OffMeshLinkUserId(ref, &userId)) && userId != 0)
            riders.push_back(LinkRider{m_Agents[i], userId});
    }
    UpdateOffMeshLinks();
    for (const LinkRider& rider : riders)
    {
        // A link's update can cause an agent to unregister, so the pointer is checked before it is
        // used.
        if (RemovedDuringHook(rider.agent))
            continue;
        Object* object = Object::IDToPointer(rider.userId);
        if (object == nullptr || !object->IsDerivedFromClassID(ClassID(OffMeshLink)))
            continue;
        // Zero means the link has no connection at the moment; the agent then keeps the reference
        // it had.
        const uint64_t ref = static_cast<OffMeshLink*>(object)->GetLinkReference();
        if (ref != 0)
            rider.agent->SetCurrentOffMeshLink(ref);
    }
    UpdateCrowd(dt);
}

void NavMeshManager::UpdateOffMeshLinks()
{
    HookScope scope(*this);
    // Works on a copy, as the calls below may add or remove links and so change the registry under
    // the loop. Links added meanwhile wait for the next update.
    dynamic_array<OffMeshLink*> links(kMemTempAlloc);
    links.reserve(m_Links.size());
    for (size_t i = 0; i < m_Links.size(); ++i)
        links.push_back(m_Links[i]);
    const bool playing = IsRuntimePlaying();
    for (OffMeshLink* link : links)
    {
        if (RemovedDuringHook(link))
            continue;
        if (playing)
            link->UpdatePositions();
        else
            link->Rebuild();
    }
}

void NavMeshManager::UpdateCrowd(float dt)
{
    // A zero time step, as in a paused game, leaves agents and transforms as they are.
    if (dt == 0.0f || m_Agents.empty() || m_Crowd == nullptr)
        return;
    HookScope scope(*this);
    m_Crowd->Update(dt);
    WriteAgentTransforms(dt);
}

// Writes the crowd's results to the transforms in three steps: jobs for independent agents, the
// main thread for nested ones, then the change messages. Messages come last because their handlers
// may run other code, which must not meet half-written transforms.
void NavMeshManager::WriteAgentTransforms(float dt)
{
    const size_t count = m_Agents.size();
    m_StepAgents.resize_uninitialized(count);
    // The list is copied, so agents that unregister during the messages do not shift the indices
    // shared by the three arrays.
    for (size_t i = 0; i < count; ++i)
        m_StepAgents[i] = m_Agents[i];
    m_StepTransforms.resize_uninitialized(count);
    m_StepMasks.resize_uninitialized(count);

    AgentTransformJobs jobs;
    // One job for every ten agents begun, up to 16: 25 agents give 25 / 10 + 1 = 3 jobs, and from
    // 150 agents on the limit holds.
    const int jobCount = std::min(int(count) / kAgentsPerTransformJob + 1, kMaxTransformJobs);
    size_t first = 0;
    for (int j = 0; j < jobCount; ++j)
    {
        // Dividing what is left by the jobs left spreads the remainder and covers every agent: 25
        // agents in 3 jobs give 25 / 3 = 8, 17 / 2 = 8 and 9 / 1 = 9.
        const size_t share = (count - first) / size_t(jobCount - j);
        jobs.jobs[j] = AgentTransformJob{m_StepAgents.data() + first, m_StepTransforms.data() + first,
                                         m_StepMasks.data() + first, int(share), dt};
        first += share;
    }
    JobFence fence;
    ScheduleJobForEach(fence, &UpdateAgentTransformsJob, &jobs, uint32_t(jobCount));
    // The job records are on this stack frame and the next step reads the masks, so all jobs have
    // to end here.
    SyncJobFence(fence);

    // An agent below another agent moves with it: its write waits for the
    // jobs and then runs here, shallow before deep, so that no two writes
    // touch one chain of transforms at once.
    struct Deferred
    {
        int depth;
        size_t index;
    };
    dynamic_array<Deferred> deferred(kMemTempAlloc);
    for (size_t i = 0; i < count; ++i)
    {
        if (m_StepMasks[i] != kDeferredAgentMask)
            continue;
        // Cleared so that the marker is never taken for a real change mask. The job saw a
        // transform on this agent, so its depth can be read directly.
        m_StepMasks[i] = 0;
        deferred.push_back(Deferred{m_StepAgents[i]->GetGameObject()->GetTransform()->GetDepth(), i});
    }
    // An agent at depth 1 is written before one at depth 3 below it, so the lower one starts from
    // its parent's final place.
    std::stable_sort(deferred.begin(), deferred.end(),
                     [](const Deferred& a, const Deferred& b) { return a.depth < b.depth; });
    for (const Deferred& entry : deferred)
    {
        Vantu::GameObject* gameObject = m_StepAgents[entry.index]->GetGameObject();
        m_StepTransforms[entry.index] = gameObject->GetTransform();
        m_StepMasks[entry.index] = m_StepAgents[entry.index]->ApplyCrowdResult(dt);
    }

    // The agents' own handling is off: an agent does not follow its own move.
    MessageHandlerTable& messages = GetMessageHandlerTable();
    messages.SetMessageSupported(ClassID(NavMeshAgent), kOnTransformChanged, false);
    for (size_t i = 0; i < count; ++i)
    {
        // A handler for an earlier agent may have removed this one, so its transform is not
        // touched. A zero mask also covers the entries whose transform is null.
        if (m_StepMasks[i] == 0 || RemovedDuringHook(m_StepAgents[i]))
            continue;
        m_StepTransforms[i]->SendTransformChanged(int(m_StepMasks[i]));
    }
    messages.SetMessageSupported(ClassID(NavMeshAgent), kOnTransformChanged, true);
}

void NavMeshManager::UpdateObstacles(float dt)
{
    HookScope scope(*this);
    // A copy again, since UpdateState may register or unregister obstacles while the loop runs.
    dynamic_array<NavMeshObstacle*> obstacles(kMemTempAlloc);
    obstacles.reserve(m_Obstacles.size());
    for (size_t i = 0; i < m_Obstacles.size(); ++i)
        obstacles.push_back(m_Obstacles[i]);
    for (NavMeshObstacle* obstacle : obstacles)
    {
        if (RemovedDuringHook(obstacle))
            continue;
        obstacle->UpdateState(dt);
        // Asked a second time because UpdateState itself may have removed the obstacle. Without a
        // crowd there is no nav mesh to place it in yet.
        if (m_Crowd == nullptr || RemovedDuringHook(obstacle))
            continue;
        // Looked up only after UpdateState, and by the obstacle's current index, because registry
        // slots may have moved since the list was copied.
        ObstacleHandles& entry = m_Obstacles.ExtraAt(size_t(obstacle->GetManagerIndex()));
        // A carving obstacle that stands still is cut out of the tiles; the
        // crowd only steers around the others.
        const bool carves = obstacle->GetCarving() && !obstacle->IsMoving();
        if (m_Carving != nullptr)
        {
            // Only a change of state reaches the driver: a handle of -1 means not carving yet, so
            // an obstacle that keeps still is added once and one that starts to move is removed
            // once.
            if (carves && entry.carvingHandle == -1)
                m_Carving->AddObstacle(*obstacle, entry.carvingHandle);
            else if (!carves && entry.carvingHandle != -1)
                m_Carving->RemoveObstacle(entry.carvingHandle);
        }
        if (carves)
        {
            // An obstacle that now cuts the tiles leaves the crowd, so agents do not meet it both
            // as a hole and as something to steer around.
            if (entry.crowdHandle != -1)
                m_Crowd->RemoveObstacle(entry.crowdHandle);
            continue;
        }
        // When the crowd has no room the handle goes back to -1, so the next update tries again.
        if (entry.crowdHandle == -1 && !m_Crowd->AddObstacle(entry.crowdHandle))
        {
            entry.crowdHandle = -1;
            continue;
        }
        Vector3f centre, axisX, axisY, axisZ;
        obstacle->GetWorldShape(centre, axisX, axisY, axisZ);
        const Vector3f extents = obstacle->GetScaledExtents();
        // Position, velocity and shape are sent anew each update, so a moved or resized obstacle
        // needs no change tracking here.
        m_Crowd->SetObstaclePosition(entry.crowdHandle, centre, obstacle->GetVelocity());
        if (obstacle->GetShape() == NavMeshObstacle::kBox)
            m_Crowd->SetObstacleBox(entry.crowdHandle, extents, axisX, axisY, axisZ);
        else
            m_Crowd->SetObstacleCapsule(entry.crowdHandle, extents, axisX, axisY, axisZ);
    }
}

void NavMeshManager::CreateCarving()
{
    if (m_Carving == nullptr)
        m_Carving = VANTU_NEW(NavMeshCarving, kMemAI, *this);
}

// Waits for a pass that is under way and puts its tiles in place. Does nothing before the first
// nav mesh has created the driver.
void NavMeshManager::ApplyPendingCarving()
{
    if (m_Carving != nullptr)
        m_Carving->ApplyCarveResults();
}

void NavMeshManager::UpdateCarving()
{
    if (m_Carving == nullptr)
        return;
    // Preparing picks the tiles that scheduling then turns into jobs, so the two calls keep this
    // order.
    m_Carving->PrepareCarving();
    m_Carving->ScheduleCarving();
    // Outside play nothing waits for the next navigation update: the new
    // tiles take effect within the frame.
    if (!IsRuntimePlaying())
        m_Carving->ApplyCarveResults();
}

void InitializeNavMeshManager()
{
    if (s_Manager == nullptr)
        s_Manager = VANTU_NEW(NavMeshManager, kMemAI);
}

// Until the delete returns, GetNavMeshManager still gives the manager. Afterwards it gives null,
// and an asset destroyed later skips its unloading.
void CleanupNavMeshManager()
{
    VANTU_DELETE(s_Manager, kMemAI);
    s_Manager = nullptr;
}

NavMeshManager* GetNavMeshManager()
{
    return s_Manager;
}

namespace
{
// Without a time manager the step is zero, for which UpdateCrowd does nothing.
float FrameDeltaTime()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetDeltaTime() : 0.0f;
}
}  // namespace

// Runs before the scripts, so they see this frame's agent positions and the tiles carved since the
// last update.
void NavMeshUpdateBeforeScripts()
{
    if (s_Manager != nullptr)
        s_Manager->Update(FrameDeltaTime());
}

void NavMeshUpdateAfterScripts()
{
    if (s_Manager == nullptr)
        return;
    // Obstacles go first: this call adds them to or removes them from the carving driver, and the
    // pass scheduled next takes those changes into account in the same frame.
    s_Manager->UpdateObstacles(FrameDeltaTime());
    s_Manager->UpdateCarving();
}
