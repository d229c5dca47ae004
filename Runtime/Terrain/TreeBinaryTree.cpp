/*
 * Builds a binary tree over the terrain trees that are drawn as one mesh, and orders the quads of
 * far trees from back to front. BuildTreeBinaryTree gathers the instance indices, then SplitNode
 * and GiveChildren pass them down until a leaf holds few enough. Nodes keep indices into the
 * database's instance list, so the tree is out of date once that list changes. For a far leaf the
 * camera's region from TreeCameraRegion goes to SortTreeBillboardIndices, which rewrites the index
 * buffer and leaves the vertices alone.
 */
#include "Runtime/Terrain/TreeBinaryTree.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Mesh/Mesh.h"

namespace
{
// Indexed by the region from TreeCameraRegion: columns stand for a camera at low, middle and high
// x, rows for one at high, middle and low z. The outer entries point from the box towards the
// camera, so a smaller dot product means farther away. Entry 4 is zero and gives no order.
const Vector3f kSortDirections[9] = {
    Vector3f(-1.0f, 0.0f, 1.0f),  Vector3f(0.0f, 0.0f, 1.0f),  Vector3f(1.0f, 0.0f, 1.0f),
    Vector3f(-1.0f, 0.0f, 0.0f),  Vector3f(0.0f, 0.0f, 0.0f),  Vector3f(1.0f, 0.0f, 0.0f),
    Vector3f(-1.0f, 0.0f, -1.0f), Vector3f(0.0f, 0.0f, -1.0f), Vector3f(1.0f, 0.0f, -1.0f)};

const TreeDatabase::Prototype* LegacyPrototype(const TreeDatabase& database, const TreeInstance& instance)
{
    const std::vector<TreeDatabase::Prototype>& prototypes = database.GetPrototypes();
    if (instance.index < 0 || (size_t)instance.index >= prototypes.size())
        return nullptr;
    const TreeDatabase::Prototype& p = prototypes[(size_t)instance.index];
    return p.kind == kTreePrototypeLegacy ? &p : nullptr;
}

AABB FromMinMax(const Vector3f& low, const Vector3f& high)
{
    return AABB{(low + high) * 0.5f, (high - low) * 0.5f};
}

struct SplitContext
{
    const TreeDatabase& database;
    Vector3f position;
    Vector3f size;
    size_t leafSize;
};

void SplitNode(TreeBinaryTree& node, const SplitContext& context);

// Turns a node into an inner one. Its own list is emptied because IsLeaf tests nothing but that
// list, and the two lists are swapped into the children, which leaves the caller's lists empty.
void GiveChildren(TreeBinaryTree& node, dynamic_array<int64_t>& positiveList, dynamic_array<int64_t>& negativeList,
                  const SplitContext& context)
{
    node.instances.clear();
    node.instances.shrink_to_fit();
    node.positive.reset(new TreeBinaryTree(node.database));
    node.negative.reset(new TreeBinaryTree(node.database));
    node.positive->instances.swap(positiveList);
    node.negative->instances.swap(negativeList);
    SplitNode(*node.positive, context);
    SplitNode(*node.negative, context);
}

// Needs at least one instance, since the boxes start from instances[0]. BuildTreeBinaryTree
// returns before an empty root gets here, and GiveChildren is reached with two filled lists.
void SplitNode(TreeBinaryTree& node, const SplitContext& context)
{
    const dynamic_array<TreeInstance>& all = context.database.GetInstances();
    const Vector3f first = TreeWorldPosition(all[(size_t)node.instances[0]], context.position, context.size);
    Vector3f low = first, high = first, positionLow = first, positionHigh = first;
    for (int64_t index : node.instances)
    {
        const TreeInstance& instance = all[(size_t)index];
        const Vector3f w = TreeWorldPosition(instance, context.position, context.size);
        const AABB box = TreeWorldBounds(context.database, instance, w);
        const Vector3f boxLow = box.GetMin(), boxHigh = box.GetMax();
        for (int axis = 0; axis < 3; ++axis)
        {
            low[axis] = std::min(low[axis], boxLow[axis]);
            high[axis] = std::max(high[axis], boxHigh[axis]);
            positionLow[axis] = std::min(positionLow[axis], w[axis]);
            positionHigh[axis] = std::max(positionHigh[axis], w[axis]);
        }
    }
    node.bounds = FromMinMax(low, high);
    const size_t count = node.instances.size();
    if (count <= context.leafSize)
        return;

    const Vector3f extent = positionHigh - positionLow;
    const Vector3f centre = (positionLow + positionHigh) * 0.5f;
    const Vector3f normal = extent.x > extent.z ? Vector3f(1.0f, 0.0f, 0.0f) : Vector3f(0.0f, 0.0f, 1.0f);
    node.splitPlane.normal = normal;
    // The plane goes through the middle of the positions. For x from 10 to 30 the centre is 20 and
    // d is -20: a tree at 30 has distance 10 and goes to the positive list, one at 10 has -10 and
    // goes to the negative list, as does one at exactly 20.
    node.splitPlane.d = -Dot(normal, centre);
    dynamic_array<int64_t> positiveList(kMemTerrain), negativeList(kMemTerrain);
    if (!(extent.x <= 0.000001f && extent.z <= 0.000001f))
    {
        for (int64_t index : node.instances)
        {
            const Vector3f w = TreeWorldPosition(all[(size_t)index], context.position, context.size);
            (node.splitPlane.GetDistanceToPoint(w) > 0.0f ? positiveList : negativeList).push_back(index);
        }
        // Rounding can put the centre on the highest position and leave the positive list empty.
        // The split is taken when both sides have trees; otherwise the recursion would go on with
        // the same list.
        if (!positiveList.empty() && !negativeList.empty())
        {
            GiveChildren(node, positiveList, negativeList, context);
            return;
        }
        positiveList.clear();
        negativeList.clear();
    }
    // No plane parts these trees (they share one spot): halve them by order
    // so that no leaf outgrows what 16-bit billboard indices can reach.
    const size_t half = count - count / 2;
    // The first list takes the odd tree: 5 become 3 and 2. The count is at least 2 here, so both
    // halves are filled and smaller than the whole, which ends the recursion.
    positiveList.assign(node.instances.begin(), node.instances.begin() + (ptrdiff_t)half);
    negativeList.assign(node.instances.begin() + (ptrdiff_t)half, node.instances.end());
    GiveChildren(node, positiveList, negativeList, context);
}
}  // namespace

TreeBinaryTree::TreeBinaryTree(const TreeDatabase* owner) : database(owner), instances(kMemTerrain) {}

TreeBinaryTree::~TreeBinaryTree()
{
    if (billboardMesh != nullptr)
        DestroySingleObject(billboardMesh);
    billboardMesh = nullptr;
    positive.reset();
    negative.reset();
}

// Both ends of an axis are scaled and then sorted, as a negative scale would swap them. At x 10
// with width scale 2, centre 0.5 and extent 1 they are 9 and 13. The tree's rotation is not
// applied, and an index outside the prototypes gives a box of no size at the position.
AABB TreeWorldBounds(const TreeDatabase& database, const TreeInstance& instance, const Vector3f& w)
{
    const std::vector<TreeDatabase::Prototype>& prototypes = database.GetPrototypes();
    if (instance.index < 0 || (size_t)instance.index >= prototypes.size())
        return AABB{w, Vector3f(0.0f, 0.0f, 0.0f)};
    const AABB& b = prototypes[(size_t)instance.index].bounds;
    const Vector3f scale(instance.widthScale, instance.heightScale, instance.widthScale);
    Vector3f low, high;
    for (int axis = 0; axis < 3; ++axis)
    {
        const float a = w[axis] + scale[axis] * (b.m_Center[axis] - b.m_Extent[axis]);
        const float c = w[axis] + scale[axis] * (b.m_Center[axis] + b.m_Extent[axis]);
        low[axis] = std::min(a, c);
        high[axis] = std::max(a, c);
    }
    return FromMinMax(low, high);
}

std::unique_ptr<TreeBinaryTree> BuildTreeBinaryTree(const TreeDatabase& database, const Vector3f& terrainPosition,
                                                    const Vector3f& terrainSize, int leafSize)
{
    std::unique_ptr<TreeBinaryTree> root(new TreeBinaryTree(&database));
    const dynamic_array<TreeInstance>& all = database.GetInstances();
    for (size_t i = 0; i < all.size(); ++i)
        if (LegacyPrototype(database, all[i]) != nullptr)
            root->instances.push_back((int64_t)i);
    if (root->instances.empty())
        return nullptr;
    // A leaf size below 1 is raised to 1; with 0 a single tree would be split again into one tree
    // and none.
    SplitNode(*root, SplitContext{database, terrainPosition, terrainSize, (size_t)std::max(leafSize, 1)});
    return root;
}

const Vector3f& TreeBillboardSortDirection(int region)
{
    return kSortDirections[region >= 0 && region < 9 ? region : 4];
}

// A camera exactly on the low edge counts as below it. For a box from 0 to 10 on x and z, a camera
// at x 15, z 5 gives 2 + 3 = 5, whose sort direction is (1, 0, 0).
int TreeCameraRegion(const AABB& bounds, const Vector3f& p)
{
    const Vector3f low = bounds.GetMin(), high = bounds.GetMax();
    const int x = p.x > high.x ? 2 : (p.x > low.x ? 1 : 0);
    const int z = p.z > high.z ? 0 : (p.z > low.z ? 3 : 6);
    return x + z;
}

float TreeHorizontalDistanceSquared(const AABB& bounds, const Vector3f& p)
{
    float d = 0.0f;
    for (int axis = 0; axis < 3; axis += 2)
    {
        const float low = bounds.m_Center[axis] - bounds.m_Extent[axis];
        const float high = bounds.m_Center[axis] + bounds.m_Extent[axis];
        const float outside = p[axis] < low ? low - p[axis] : (p[axis] > high ? p[axis] - high : 0.0f);
        d += outside * outside;
    }
    return d;
}

uint32_t TreeBillboardChannels()
{
    return (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0) |
           (1u << kShaderChannelTexCoord1);
}

void SetTreeBillboardIndices(Mesh& mesh, uint32_t quads, const uint32_t* order)
{
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    indices.resize_uninitialized((size_t)quads * 6);
    uint16_t* out = indices.data();
    for (uint32_t i = 0; i < quads; ++i)
    {
        const uint32_t k = order != nullptr ? order[i] : i;
        // Vertex numbers are 16-bit, so k may go up to 16383: 4 * 16383 + 3 = 65535. Quad 2 has
        // base 8 and the triangles 8, 9, 10 and 10, 9, 11, both wound the same way.
        const uint16_t base = (uint16_t)(4 * k);
        out[0] = base;
        out[1] = (uint16_t)(base + 1);
        out[2] = (uint16_t)(base + 2);
        out[3] = (uint16_t)(base + 2);
        out[4] = (uint16_t)(base + 1);
        out[5] = (uint16_t)(base + 3);
        out += 6;
    }
    mesh.SetIndices(indices.data(), (uint32_t)indices.size(), 0, kPrimitiveTriangles, kSetIndices16Bit);
}

void SortTreeBillboardIndices(Mesh& mesh, const TreeDatabase& database, const dynamic_array<int64_t>& instances,
                              int region)
{
    const dynamic_array<TreeInstance>& all = database.GetInstances();
    const Vector3f& direction = TreeBillboardSortDirection(region);
    // The second half of a key is the quad's place in the instances list, not the instance index,
    // because FillBillboardMesh writes the vertices in that list's order.
    std::vector<std::pair<float, uint32_t>> keys(instances.size());
    for (size_t k = 0; k < instances.size(); ++k)
        keys[k] = std::make_pair(Dot(direction, all[(size_t)instances[k]].position), (uint32_t)k);
    if (region != 4)
        std::stable_sort(keys.begin(), keys.end(),
                         [](const std::pair<float, uint32_t>& a, const std::pair<float, uint32_t>& b)
                         { return a.first < b.first; });
    std::vector<uint32_t> order(keys.size());
    for (size_t k = 0; k < keys.size(); ++k)
        order[k] = keys[k].second;
    SetTreeBillboardIndices(mesh, (uint32_t)order.size(), order.data());
}
