#pragma once

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Startup/ITerrainManager.h"

// The terrain module's one implementation of the core's terrain interface:
// the active terrains and the height queries of the layers below.
class TerrainManager : public ITerrainManager
{
public:
    TerrainManager();

    void* GetPhysicsHeightField(Heightmap& heightmap) override;
    Vector3f GetHeightmapSize(const Heightmap& heightmap) override;
    bool GetInterpolatedHeight(const Object* terrainData, const Vector3f& terrainPosition,
                               const Vector3f& worldPosition, float& height) override;
    void AddTerrain(Terrain& terrain) override;
    void RemoveTerrain(Terrain& terrain) override;
    Terrain* GetActiveTerrain() override;

    const dynamic_array<Terrain*>& GetActiveTerrains() const { return m_ActiveTerrains; }

private:
    dynamic_array<Terrain*> m_ActiveTerrains;
};
