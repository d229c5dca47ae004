/*
 * Finds the transform whose descendants best fit an avatar skeleton. FindAvatarRoot lists the
 * animator's transform and everything below it, scores each one and keeps the highest score. The
 * path score walks transforms and skeleton nodes together, handing a running CRC from parent to
 * child so that no path is hashed again from its start; the name score looks at direct children
 * alone. The child lists or the sorted name ids are prepared before the loop and shared by the
 * candidates.
 */
#include "Runtime/Animation/AvatarRootSearch.h"

#include <algorithm>
#include <cstring>

#include "Runtime/AnimationRuntime/AvatarConstant.h"
#include "Runtime/AnimationRuntime/CRC32.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"

using namespace Kinemot;

namespace
{
// A transform with no game object gets an empty name, not null, because AppendPathHash calls
// strlen on the result.
const char* NameOf(Transform& transform)
{
    Vantu::GameObject* gameObject = transform.GetGameObject();
    return gameObject != nullptr ? gameObject->GetName() : "";
}

// Per skeleton node, its child nodes in node order: the skeleton comes from
// a file, so only a parent listed before its child counts (no loops).
struct SkeletonChildren
{
    // A counting sort: the children of node p are nodes[first[p]] up to, but not including,
    // nodes[first[p + 1]]. Parents -1, 0, 0, 1 give first = 0, 2, 3, 3, 3 and nodes = 1, 2, 3.
    explicit SkeletonChildren(const Skeleton& skeleton)
    {
        uint32_t count = skeleton.m_Count;
        std::vector<uint32_t> parents(count, kNoParent);
        std::vector<uint32_t> counts(count + 1, 0);
        for (uint32_t j = 0; j < count; ++j)
        {
            int32_t parent = skeleton.m_Node[j].m_ParentId;
            if (parent >= 0 && (uint32_t)parent < j)
            {
                parents[j] = (uint32_t)parent;
                ++counts[parents[j] + 1];
            }
        }
        for (uint32_t j = 0; j < count; ++j)
            counts[j + 1] += counts[j];
        // Copied before the fill below, which advances counts[p] as the write position for node p.
        first = counts;
        nodes.resize(counts[count]);
        for (uint32_t j = 0; j < count; ++j)
            if (parents[j] != kNoParent)
                nodes[counts[parents[j]]++] = j;
    }
    static constexpr uint32_t kNoParent = 0xFFFFFFFFu;
    std::vector<uint32_t> first;
    std::vector<uint32_t> nodes;
};

struct PathFrame
{
    Transform* transform;
    uint32_t node;
    uint32_t state;
};

// The given transform stands for parentNode and is not scored itself. A node has at most one
// parent, so it is pushed at most once and the sum stays below m_Count.
uint32_t CountPathMatchesWith(Transform& transform, const Skeleton& skeleton, const SkeletonChildren& children,
                              uint32_t parentNode, uint32_t state, std::vector<PathFrame>& work)
{
    // Covers an empty skeleton too, where node 0 has no entry in the child lists.
    if (parentNode >= skeleton.m_Count)
        return 0;
    // Each matched child adds one and its own matches; the sum does not
    // depend on the order the subtrees are counted in, so a work list
    // stands in for the recursion (a file sets the skeleton's depth).
    uint32_t sum = 0;
    work.clear();
    work.push_back(PathFrame{&transform, parentNode, state});
    while (!work.empty())
    {
        PathFrame frame = work.back();
        work.pop_back();
        uint32_t matched = 0;
        for (uint32_t k = children.first[frame.node]; k < children.first[frame.node + 1]; ++k)
        {
            uint32_t j = children.nodes[k];
            uint32_t childState = 0;
            // Starting at the number matched so far finds siblings kept in skeleton order at the
            // first try; another order only costs more hashing.
            Transform* child =
                FindChildByPathHash(*frame.transform, frame.state, skeleton.m_ID[j], matched, &childState);
            // A node without a transform drops its whole subtree, as the paths below it have no
            // state to continue from.
            if (child == nullptr)
                continue;
            ++sum;
            ++matched;
            work.push_back(PathFrame{child, j, childState});
        }
    }
    return sum;
}

uint32_t CountNameMatchesSorted(Transform& transform, const std::vector<uint32_t>& sortedNameIDs)
{
    uint32_t count = 0;
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
    {
        uint32_t hash = ComputeCRC32(NameOf(transform.GetChild(i)));
        auto range = std::equal_range(sortedNameIDs.begin(), sortedNameIDs.end(), hash);
        // With ids 5, 5, 9, a child hashing to 5 adds 2.
        count += (uint32_t)(range.second - range.first);
    }
    return count;
}
}  // namespace

uint32_t AppendPathHash(uint32_t state, const char* name)
{
    if (state != kPathHashStart)
        state = UpdateCRC32(state, "/", 1);
    return UpdateCRC32(state, name, std::strlen(name));
}

Transform* FindChildByPathHash(Transform& transform, uint32_t state, uint32_t pathHash, uint32_t start,
                               uint32_t* childState)
{
    uint32_t n = (uint32_t)transform.GetChildrenCount();
    // With start 2 and three children the order is 2, 0, 1. Without children the loop is skipped,
    // so n is never a zero divisor.
    for (uint32_t k = 0; k < n; ++k)
    {
        Transform& child = transform.GetChild((int)((start + k) % n));
        uint32_t s = AppendPathHash(state, NameOf(child));
        // Only the comparison uses the inverted value; the caller gets the raw state, from which
        // the next level down continues.
        if (~s == pathHash)
        {
            *childState = s;
            return &child;
        }
    }
    return nullptr;
}

uint32_t CountPathMatches(Transform& transform, const Skeleton& skeleton, uint32_t parentNode, uint32_t state)
{
    SkeletonChildren children(skeleton);
    std::vector<PathFrame> work;
    return CountPathMatchesWith(transform, skeleton, children, parentNode, state, work);
}

uint32_t CountNameMatches(Transform& transform, uint32_t nodeCount, const uint32_t* nameIDs)
{
    std::vector<uint32_t> sorted(nameIDs, nameIDs + nodeCount);
    std::sort(sorted.begin(), sorted.end());
    return CountNameMatchesSorted(transform, sorted);
}

// Appends without clearing the vector. The reverse push makes the first child the next one popped,
// so a root with children A (holding A1) and B gives root, A, A1, B.
void CollectTransformsDepthFirst(Transform& transform, std::vector<Transform*>& transforms)
{
    // Pre-order through a work list: children pushed last to first.
    std::vector<Transform*> work{&transform};
    while (!work.empty())
    {
        Transform* next = work.back();
        work.pop_back();
        transforms.push_back(next);
        for (int i = next->GetChildrenCount(); i-- > 0;)
            work.push_back(&next->GetChild(i));
    }
}

Transform* FindAvatarRoot(const Skeleton& skeleton, const uint32_t* nameIDs, uint32_t nameIDCount,
                          Transform& animatorTransform, bool hasTransformHierarchy)
{
    std::vector<Transform*> candidates;
    candidates.reserve(2 * (size_t)skeleton.m_Count);
    CollectTransformsDepthFirst(animatorTransform, candidates);

    // Built once for all candidates.
    static const Skeleton kNoSkeleton;
    // The name search never reads the child lists, so the real skeleton is indexed for the path
    // search alone.
    SkeletonChildren children(hasTransformHierarchy ? skeleton : kNoSkeleton);
    std::vector<PathFrame> work;
    std::vector<uint32_t> sortedNameIDs;
    if (!hasTransformHierarchy)
    {
        uint32_t count = std::min(skeleton.m_Count, nameIDCount);
        sortedNameIDs.assign(nameIDs, nameIDs + count);
        std::sort(sortedNameIDs.begin(), sortedNameIDs.end());
    }

    Transform* best = nullptr;
    uint32_t bestCount = 0;
    size_t n = candidates.size();
    // Pre-order puts a candidate's descendants after it, so later candidates have ever fewer
    // transforms left to match. With n = 10 and i = 3, six remain, and a best count of 6 or more
    // ends the loop.
    for (size_t i = 0; i < n; ++i)
    {
        uint32_t count = hasTransformHierarchy
                             ? CountPathMatchesWith(*candidates[i], skeleton, children, 0, kPathHashStart, work)
                             : CountNameMatchesSorted(*candidates[i], sortedNameIDs);
        if (count > bestCount)
        {
            best = candidates[i];
            bestCount = count;
        }
        // No candidate left could overtake the best.
        if (!(bestCount < n - 1 - i && i + 1 < n))
            break;
    }
    return best;
}
