#include "Runtime/Navigation/NavMeshManager.h"

#include <cmath>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Navigation/CrowdManager.h"
#include "Runtime/Navigation/HeightMeshQuery.h"
#include "Runtime/Navigation/NavMeshAgent.h"
#include "Runtime/Navigation/NavMeshAllocatorHooks.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/NavMeshQuery.h"
#include "Runtime/Navigation/NavTileStore.h"
#include "Runtime/Strings/StringUtility.h"

namespace
{
NavMeshManager* s_Manager = nullptr;

constexpr int kQueryNodes = 4096;
constexpr float kBakeSettingsTolerance = 1e-5f;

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
      m_Crowd(nullptr),
      m_Store(nullptr),
      m_Query(nullptr),
      m_HeightQuery(nullptr),
      m_NextSurfaceId(0)
{
    NavMeshAllocatorHooks(&NavMeshLabelledAllocate, &NavMeshLabelledFree, &NavMeshLabelledTempAllocate,
                          &NavMeshLabelledTempFree, &NavMeshLabelledReallocate);
}

NavMeshManager::~NavMeshManager()
{
    CleanupNavMesh();
    VANTU_DELETE(m_Crowd, kMemAI);
    m_Crowd = nullptr;
    NavMeshAllocatorHooks(nullptr, nullptr, nullptr, nullptr, nullptr);
}

bool NavMeshManager::HasSameBakeSettings(const NavMeshParams& params) const
{
    // The cell size only tunes matching across borders: it may differ.
    return std::fabs(params.tileSize - m_BakeSettings.tileSize) <= kBakeSettingsTolerance &&
           std::fabs(params.walkableHeight - m_BakeSettings.walkableHeight) <= kBakeSettingsTolerance &&
           std::fabs(params.walkableRadius - m_BakeSettings.walkableRadius) <= kBakeSettingsTolerance &&
           std::fabs(params.walkableClimb - m_BakeSettings.walkableClimb) <= kBakeSettingsTolerance;
}

int NavMeshManager::LoadData(NavMeshData& data)
{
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
        if (m_Surfaces.empty())
            CleanupNavMesh();
        return 0;
    }
    for (size_t i = 0; i < m_Agents.size(); ++i)
    {
        if (!m_Agents[i]->InCrowd())
            m_Agents[i]->AddToCrowd();
    }
    return id;
}

bool NavMeshManager::CreateNavMesh(const NavMeshData& data)
{
    CleanupNavMesh();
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
    m_HeightQuery->Init(m_BakeSettings.walkableClimb * 1.05f, m_BakeSettings.cellSize);
    if (!InitializeCrowd(m_BakeSettings.walkableRadius * 10.0f))
    {
        ReportCreateFailure("Crowd initialization");
        return false;
    }
    // Carving joins here once it exists: its driver is made after the crowd.
    return true;
}

void NavMeshManager::ReportCreateFailure(const char* step)
{
    if (step != nullptr && step[0] != 0)
        ErrorString(FormatString("Creating NavMesh failed: '%s'", step));
    else
        ErrorString("Creating NavMesh failed");
    CleanupNavMesh();
}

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
        m_Crowd = crowd;
        static const uint8_t kAdaptive[4][3] = {{5, 2, 1}, {5, 2, 2}, {7, 2, 3}, {7, 3, 3}};
        for (int preset = 1; preset <= 4; ++preset)
        {
            AvoidanceQualityParams params = m_Crowd->GetAvoidanceParams(0);
            params.divisions = kAdaptive[preset - 1][0];
            params.rings = kAdaptive[preset - 1][1];
            params.depth = kAdaptive[preset - 1][2];
            m_Crowd->SetAvoidanceParams(preset, params);
        }
    }
    m_Crowd->SetPredictionTime(m_AvoidancePredictionTime);
    m_Crowd->SetPathIterationBudget(m_PathIterationBudget);
    return m_Crowd->InitQueries(m_Store, m_HeightQuery, kQueryNodes, maxAgentRadius);
}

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
        if (bytes.empty())
            continue;
        NavRef ref = 0;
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
        record.tiles.push_back(PackTile(header->x, header->y));
    }

    const std::vector<HeightMeshData>& meshes = data.GetHeightMeshes();
    const dynamic_array<HeightmapData>& heightmaps = data.GetHeightmaps();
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
        params.polyFlags = 1u << (link.m_Area & 31);
        params.area = link.m_Area;
        params.linkType = link.m_LinkType;
        params.userId = 0;
        const NavRef ref = m_Store->AddOffMeshLink(params);
        if (ref != 0)
            record.connections.push_back(ref);
    }
    m_Surfaces[id] = std::move(record);
    return id;
}

void NavMeshManager::UnloadSurface(int surfaceId)
{
    ApplyPendingCarving();
    auto found = m_Surfaces.find(surfaceId);
    if (found == m_Surfaces.end())
        return;
    m_HeightQuery->RemoveData(surfaceId);
    RemoveTiles(surfaceId, found->second.tiles);
    for (size_t i = 0; i < found->second.connections.size(); ++i)
        m_Store->RemoveOffMeshLink(found->second.connections[i]);
    m_Surfaces.erase(found);
    if (m_Surfaces.empty())
        CleanupNavMesh();
}

void NavMeshManager::UnloadData(const NavMeshData* data)
{
    dynamic_array<int32_t> ids(kMemTempAlloc);
    for (const auto& surface : m_Surfaces)
    {
        if (surface.second.source == data)
            ids.push_back(surface.first);
    }
    for (size_t i = 0; i < ids.size(); ++i)
        UnloadSurface(ids[i]);
}

void NavMeshManager::NotifyCleanup()
{
    for (size_t i = 0; i < m_Agents.size(); ++i)
    {
        if (m_Agents[i]->InCrowd())
            m_Agents[i]->RemoveFromCrowd();
    }
}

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
    for (const auto& surface : m_Surfaces)
        instanceIDs.insert(surface.second.source->GetInstanceID());
}

void NavMeshManager::CollectTileBounds(dynamic_array<NavMeshTileBounds>& bounds) const
{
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

void NavMeshManager::RemoveTileAt(int surfaceId, int x, int y)
{
    if (m_Store == nullptr)
        return;
    const NavRef ref = m_Store->TileRefAt(uint32_t(surfaceId), x, y);
    if (ref != 0)
        m_Store->RemoveTile(ref, nullptr, nullptr);
}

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
        if (tile != nullptr && tile->data == bytes)
            return kNavMeshSuccess;
        m_Store->RemoveTile(ref, nullptr, nullptr);
    }
    return m_Store->AddTile(bytes, int(source->m_MeshData.size()), 0, uint32_t(surfaceId), nullptr);
}

NavMeshStatus NavMeshManager::AddCarvedTile(unsigned char* data, int size, int surfaceId)
{
    const NavMeshStatus status = m_Store != nullptr
                                     ? m_Store->AddTile(data, size, kNavTileFreeData, uint32_t(surfaceId), nullptr)
                                     : NavMeshStatus(kNavMeshFailure | kNavMeshInvalidParam);
    if (NavMeshStatusFailed(status))
        NavMeshTileFree(data);
    return status;
}

void NavMeshManager::RegisterAgent(NavMeshAgent& agent)
{
    for (size_t i = 0; i < m_Agents.size(); ++i)
    {
        if (m_Agents[i] == &agent)
            return;
    }
    m_Agents.push_back(&agent);
}

void NavMeshManager::UnregisterAgent(NavMeshAgent& agent)
{
    for (size_t i = 0; i < m_Agents.size(); ++i)
    {
        if (m_Agents[i] == &agent)
        {
            m_Agents.erase(m_Agents.begin() + i);
            return;
        }
    }
}

void InitializeNavMeshManager()
{
    if (s_Manager == nullptr)
        s_Manager = VANTU_NEW(NavMeshManager, kMemAI);
}

void CleanupNavMeshManager()
{
    VANTU_DELETE(s_Manager, kMemAI);
    s_Manager = nullptr;
}

NavMeshManager* GetNavMeshManager()
{
    return s_Manager;
}

void NavMeshUpdateBeforeScripts() {}

void NavMeshUpdateAfterScripts() {}
