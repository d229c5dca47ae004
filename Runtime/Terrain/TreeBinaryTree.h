#pragma once

#include <cstdint>
#include <memory>

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Math/Vector3.h"

class Mesh;
class TreeDatabase;
struct TreeInstance;

// One node of the spatial tree over a terrain's single-mesh trees. Leaves
// hold instance indices and, once drawn far away, a mesh of billboard quads.
struct TreeBinaryTree
{
    enum UseState : int32_t
    {
        kRetiring = -1,
        kIdle = 0,
        kInUse = 1,
    };

    explicit TreeBinaryTree(const TreeDatabase* owner);
    ~TreeBinaryTree();
    TreeBinaryTree(const TreeBinaryTree&) = delete;
    TreeBinaryTree& operator=(const TreeBinaryTree&) = delete;

    bool IsLeaf() const { return !instances.empty(); }

    const TreeDatabase* database;
    dynamic_array<int64_t> instances;
    AABB bounds{Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)};
    Mesh* billboardMesh = nullptr;
    int32_t sortedRegion = -1;
    int32_t region = 0;
    int32_t useState = kIdle;
    Plane splitPlane{Vector3f(0.0f, 0.0f, 0.0f), 0.0f};
    std::unique_ptr<TreeBinaryTree> positive;
    std::unique_ptr<TreeBinaryTree> negative;
};

// The tree over the instances whose prototype is drawn as one mesh; null
// when there are none. Nodes above leafSize instances are split.
std::unique_ptr<TreeBinaryTree> BuildTreeBinaryTree(const TreeDatabase& database, const Vector3f& terrainPosition,
                                                    const Vector3f& terrainSize, int leafSize);

// Where an instance stands in the world.
inline Vector3f TreeWorldPosition(const TreeInstance& instance, const Vector3f& terrainPosition,
                                  const Vector3f& terrainSize);
// The prototype's bounds scaled by the instance and placed at its position.
AABB TreeWorldBounds(const TreeDatabase& database, const TreeInstance& instance, const Vector3f& worldPosition);

// The sort direction of a camera region (0 to 8): quads ordered by it run
// back to front for a camera in that region.
const Vector3f& TreeBillboardSortDirection(int region);
// The camera's region around a box, looking down: 4 is above it.
int TreeCameraRegion(const AABB& bounds, const Vector3f& cameraPosition);
// Squared horizontal distance from a point to a box (height ignored).
float TreeHorizontalDistanceSquared(const AABB& bounds, const Vector3f& point);

// Billboard quads: four vertices per instance, 32 bytes each.
uint32_t TreeBillboardChannels();
// Six indices per quad, in list order (order == null) or by the given order.
void SetTreeBillboardIndices(Mesh& mesh, uint32_t quads, const uint32_t* order);
// Indices sorted back to front for a camera region; region 4 keeps list order.
void SortTreeBillboardIndices(Mesh& mesh, const TreeDatabase& database, const dynamic_array<int64_t>& instances,
                              int region);

#include "Runtime/Terrain/TreeDatabase.h"

inline Vector3f TreeWorldPosition(const TreeInstance& instance, const Vector3f& terrainPosition,
                                  const Vector3f& terrainSize)
{
    return Vector3f(instance.position.x * terrainSize.x + terrainPosition.x,
                    instance.position.y * terrainSize.y + terrainPosition.y,
                    instance.position.z * terrainSize.z + terrainPosition.z);
}
