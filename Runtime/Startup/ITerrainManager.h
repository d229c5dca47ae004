#pragma once

#include <cstddef>
#include <cstdint>

struct AABB;
struct SceneNode;
class Heightmap;
class Mesh;
class Object;
class Terrain;
class TerrainData;
struct Vector3f;
namespace Vantu
{
class GameObject;
class Material;
}  // namespace Vantu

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

    // What the GI input rendering and scene set-up ask of a terrain (an
    // object of class 218). Until the module answers, a terrain has no
    // material, mesh or bounds to give. The bounds come through an out
    // parameter: this layer cannot see the box's definition.
    virtual Vantu::Material* GetBasemapMaterial(Object& terrain) { return (void)terrain, nullptr; }
    // The shader property id of "_MainTex"; -1 until the module answers.
    virtual const int32_t& GetMainTexPropertyID()
    {
        static const int32_t none = -1;
        return none;
    }
    // The terrain's world bounds, for the GI scene set-up and for the
    // reflection-probe look-up; false leaves bounds as they were.
    virtual bool GetTerrainBounds(Object& terrain, AABB& bounds) { return (void)terrain, (void)bounds, false; }
    virtual bool GetTerrainBoundsForReflections(Object& terrain, AABB& bounds)
    {
        return (void)terrain, (void)bounds, false;
    }
    virtual Mesh* GetUnitQuadMesh(Object& terrain) { return (void)terrain, nullptr; }

    // Camera culling, before the scene is culled, for the current camera
    // (the render manager's) with a culling mask other than 0: every active
    // terrain on a layer of the mask selects its patches and hands them to
    // the camera as one-frame renderers.
    virtual void CullAllTerrains(uint32_t cullingMask) { (void)cullingMask; }
    // After CullAllTerrains: the current camera's tree renderers of this
    // frame as parallel nodes and bounds, valid until the next call.
    virtual size_t CollectTreeCullData(const SceneNode*& nodes, const AABB*& bounds)
    {
        nodes = nullptr;
        bounds = nullptr;
        return 0;
    }
    // Every terrain that is not persistent loses its lightmaps.
    virtual void ClearLightmapIndices() {}
    // Every renderer set of every active terrain gives its buffers back;
    // they return on demand at the next draw.
    virtual void UnloadTerrainsFromGfxDevice() {}
    virtual void ReloadTerrainsToGfxDevice() {}
    // A game object "Terrain" with a transform, a terrain showing the asset
    // (none for none) and, with terrain physics, its collider.
    virtual Vantu::GameObject* CreateTerrainGameObject(TerrainData* asset) { return (void)asset, nullptr; }
    // Terrains their asset no longer lists as users join again.
    virtual void ReattachTerrains() {}
};
