#pragma once

// Transforms named by path hash, and the search for the transform below an
// animator that best matches an avatar's skeleton.

#include <cstdint>
#include <vector>

namespace Kinemot
{
struct Skeleton;
}
class Transform;

enum : uint32_t
{
    // The running state of the empty path.
    kPathHashStart = 0xFFFFFFFFu
};

// The running state after name is appended to the path of state: a '/' goes
// first unless the path is empty. The path hash is the state inverted.
uint32_t AppendPathHash(uint32_t state, const char* name);

// The child of transform whose path hash is pathHash, trying children from
// start (wrapping round), with its running state; null when none matches.
Transform* FindChildByPathHash(Transform& transform, uint32_t state, uint32_t pathHash, uint32_t start,
                               uint32_t* childState);

// Transforms below transform that sit where the skeleton puts its nodes
// below parentNode, with the transform at the node.
uint32_t CountPathMatches(Transform& transform, const Kinemot::Skeleton& skeleton, uint32_t parentNode, uint32_t state);
// Direct children whose name hash is among the first nodeCount name ids,
// each counted once per equal id.
uint32_t CountNameMatches(Transform& transform, uint32_t nodeCount, const uint32_t* nameIDs);
// transform, then each child followed by its own subtree.
void CollectTransformsDepthFirst(Transform& transform, std::vector<Transform*>& transforms);

// The transform at or below animatorTransform that matches the skeleton best
// (by paths when the animator keeps its hierarchy, else by names); null when
// nothing matches. Ties go to the one met first in pre-order.
Transform* FindAvatarRoot(const Kinemot::Skeleton& skeleton, const uint32_t* nameIDs, uint32_t nameIDCount,
                          Transform& animatorTransform, bool hasTransformHierarchy);
