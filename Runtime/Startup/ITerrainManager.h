#pragma once

class Heightmap;
class Object;
class Terrain;
struct Vector3f;

// The terrain module's interface, as the layers below it reach it; the module
// implements it and publishes it (GetTerrainManagerInterface). The first
// operations are in the module's own order; the rest follow with the module.
class ITerrainManager
{
public:
    virtual ~ITerrainManager() {}
    // The physics height field of a heightmap, made on first use; null without physics.
    virtual void* GetPhysicsHeightField(Heightmap& heightmap) = 0;
    virtual Vector3f GetHeightmapSize(const Heightmap& heightmap) = 0;
    // The terrain height under a world position, for a terrain data object
    // placed with its corner at terrainPosition; false for none, for an object
    // that is not terrain data, and for a point beyond the terrain.
    virtual bool GetInterpolatedHeight(const Object* terrainData, const Vector3f& terrainPosition,
                                       const Vector3f& worldPosition, float& height) = 0;
    // The active terrains: each enabled terrain between joining and leaving,
    // in the order they joined, at most once.
    virtual void AddTerrain(Terrain& terrain) = 0;
    virtual void RemoveTerrain(Terrain& terrain) = 0;
    // The first active terrain, or null.
    virtual Terrain* GetActiveTerrain() = 0;
};
