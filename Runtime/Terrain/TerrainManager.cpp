#include "Runtime/Terrain/TerrainManager.h"

#include <algorithm>

#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Modules/EngineModuleRegistry.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"
#include "Runtime/Startup/RegistrationLists.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainData.h"

TerrainManager::TerrainManager() : m_ActiveTerrains(kMemTerrain) {}

void* TerrainManager::GetPhysicsHeightField(Heightmap& heightmap)
{
    return heightmap.GetPhysicsHeightField();
}

Vector3f TerrainManager::GetHeightmapSize(const Heightmap& heightmap)
{
    return heightmap.GetSize();
}

bool TerrainManager::GetInterpolatedHeight(const Object* terrainData, const Vector3f& terrainPosition,
                                           const Vector3f& worldPosition, float& height)
{
    if (terrainData == nullptr || !Object::IsDerivedFrom(terrainData->GetCachedClassID(), ClassID(TerrainData)))
        return false;
    const Heightmap& heightmap = static_cast<const TerrainData*>(terrainData)->GetHeightmap();
    if (heightmap.GetWidth() < 2 || heightmap.GetHeight() < 2)
        return false;
    const Vector3f size = heightmap.GetSize();
    const float u = (worldPosition.x - terrainPosition.x) * (1.0f / size.x);
    const float v = (worldPosition.z - terrainPosition.z) * (1.0f / size.z);
    // Written so that a NaN coordinate is outside as well.
    if (!(u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f))
        return false;
    height = terrainPosition.y + heightmap.GetInterpolatedHeight(u, v);
    return true;
}

void TerrainManager::AddTerrain(Terrain& terrain)
{
    if (std::find(m_ActiveTerrains.begin(), m_ActiveTerrains.end(), &terrain) == m_ActiveTerrains.end())
        m_ActiveTerrains.push_back(&terrain);
}

void TerrainManager::RemoveTerrain(Terrain& terrain)
{
    Terrain** found = std::find(m_ActiveTerrains.begin(), m_ActiveTerrains.end(), &terrain);
    if (found != m_ActiveTerrains.end())
        m_ActiveTerrains.erase(found);
}

Terrain* TerrainManager::GetActiveTerrain()
{
    return m_ActiveTerrains.size() != 0 ? m_ActiveTerrains[0] : nullptr;
}

namespace
{
TerrainManager* g_TerrainManager = nullptr;

EngineModuleCallbacks* InitializeTerrainModule(EngineModuleCallbacks* table)
{
    if (g_TerrainManager == nullptr)
    {
        g_TerrainManager = VANTU_NEW(TerrainManager, kMemTerrain);
        SetTerrainManagerInterface(g_TerrainManager);
    }
    return table;
}

EngineModuleCallbacks* CleanupTerrainModule(EngineModuleCallbacks* table)
{
    if (g_TerrainManager != nullptr)
    {
        if (GetTerrainManagerInterface() == g_TerrainManager)
            SetTerrainManagerInterface(nullptr);
        VANTU_DELETE(g_TerrainManager, kMemTerrain);
        g_TerrainManager = nullptr;
    }
    return table;
}
}  // namespace

VANTU_MODULE_REGISTRATION(Terrain)
{
    AddEngineModuleCallbacks(GetEngineModuleCallbacks(), InitializeTerrainModule, DoNothingEngineModuleCallback,
                             CleanupTerrainModule);
}
