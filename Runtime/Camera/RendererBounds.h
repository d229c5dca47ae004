#pragma once

struct AABB;
namespace Vantu
{
class GameObject;
}

// The game object's renderer bounds in the space of the game object's own
// transform (its local bounds through the renderer's world matrix and the
// transform's world-to-local matrix), refreshing stale transform data
// first. False with a zero box when the object has no renderer or the
// renderer's local bounds are empty. Colliders, 2D colliders, navigation
// agents and LOD groups size themselves by it.
bool GetRendererWorldAABB(const Vantu::GameObject& gameObject, AABB& result);
// The same box under the name the colliders and joints use.
bool GetRendererLocalAABB(const Vantu::GameObject& gameObject, AABB& result);
