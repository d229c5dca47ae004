#pragma once

class TerrainData;
namespace Vantu
{
class GameObject;
}

// The terrain physics module's entry, published while the module runs
// (GetTerrainPhysicsInterface): the terrain module reaches colliders only
// through it.
class ITerrainPhysics
{
public:
    // Adds a "TerrainCollider" to the game object and gives it the asset
    // (none for null).
    virtual void AddTerrainCollider(Vantu::GameObject& gameObject, TerrainData* terrainData) = 0;

protected:
    ~ITerrainPhysics() = default;
};
