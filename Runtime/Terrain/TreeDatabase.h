#pragma once

#include <cstdint>

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Math/ColorRGBA.h"
#include "Runtime/Math/Vector3.h"

class TerrainData;

// A prefab a tree can look like.
struct TreePrototype
{
    int32_t prefab = 0;  // the prefab game object's instance id
    float bendFactor = 0.0f;
};

// One tree placed on a terrain: the 40-byte record scripts copy as one block.
struct TreeInstance
{
    Vector3f position;  // inside the terrain, each axis 0 to 1 of its size
    float widthScale;
    float heightScale;
    float rotation;  // radians about the vertical axis
    ColorRGBA32 color;
    ColorRGBA32 lightmapColor;
    int32_t index;  // into the prototypes
    // Not stored: the tree renderer's squared horizontal distance to the camera.
    float temporaryDistance;
};
static_assert(sizeof(TreeInstance) == 40, "scripts copy tree instances as 40-byte blocks");

// The trees of one terrain asset: the prototypes and the placed instances.
class TreeDatabase
{
public:
    explicit TreeDatabase(TerrainData* owner);

    dynamic_array<TreePrototype>& GetTreePrototypes() { return m_TreePrototypes; }
    const dynamic_array<TreePrototype>& GetTreePrototypes() const { return m_TreePrototypes; }
    dynamic_array<TreeInstance>& GetInstances() { return m_TreeInstances; }
    const dynamic_array<TreeInstance>& GetInstances() const { return m_TreeInstances; }

    // Clamps every position into the terrain and removes the instances that
    // name no prototype, keeping the rest in order; each distinct bad index
    // is reported once against the asset.
    void ValidateTrees();
    // After the instances were replaced: validates them and tells the
    // asset's users that the trees changed.
    void UpdateTreeInstances();

private:
    TerrainData* m_Owner;
    dynamic_array<TreePrototype> m_TreePrototypes;
    dynamic_array<TreeInstance> m_TreeInstances;
};
