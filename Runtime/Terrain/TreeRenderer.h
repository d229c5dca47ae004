#pragma once

#include <cstdint>
#include <memory>

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/MaterialPropertyBlock.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Terrain/ImposterRenderTexture.h"
#include "Runtime/Terrain/TreeBinaryTree.h"

class Camera;
class Mesh;
struct Plane;
namespace Vantu
{
class Material;
}

// Draws the trees of one terrain for one camera. Single-mesh trees near the
// camera are meshes, farther ones billboards from the imposter atlas: whole
// far leaves of the spatial tree as one mesh each, the rest one by one.
// Main thread only.
class TreeRenderer
{
public:
    // The billboard side of the renderer over a database; the terrain's size
    // and position place the instances.
    TreeRenderer(const TreeDatabase& database, const Vector3f& terrainSize, const Vector3f& terrainPosition);
    ~TreeRenderer();
    TreeRenderer(const TreeRenderer&) = delete;
    TreeRenderer& operator=(const TreeRenderer&) = delete;

    enum
    {
        kLeafSize = 500
    };

    // Sorts single-mesh trees into the mesh list, whole far leaves and the
    // single-billboard list; every visited near instance gets its view
    // distance. Limits are squared horizontal distances.
    void CullTreeBinaryTree(TreeBinaryTree* node, const Plane planes[6], dynamic_array<int64_t>& singleBillboards,
                            const Vector3f& cameraPosition, float meshLimitSquared, float treeLimitSquared);
    void UseBillboardNode(TreeBinaryTree& node);
    void FillBillboardMesh(Mesh& mesh, const dynamic_array<int64_t>& instances, bool withIndices);
    void DrawBillboardMesh(Mesh* mesh, Vantu::Material* material, int layer, Camera* camera,
                           const MaterialPropertyBlock& properties);
    void SetBillboardCameraProperties(Camera& camera, float treeLimitSquared);

    // Marks last frame's far leaves retiring and forgets them; the caller
    // culls, then RetireUnusedBillboardNodes destroys the meshes of those
    // left unused.
    void BeginBillboardFrame();
    void RetireUnusedBillboardNodes();
    // A new spatial tree; the old nodes destroy their meshes.
    void RebuildSpatialTree();

    TreeBinaryTree* GetSpatialTree() const { return m_SpatialTree.get(); }
    const dynamic_array<int64_t>& GetMeshList() const { return m_MeshList; }
    const dynamic_array<TreeBinaryTree*>& GetUsedBillboardNodes() const { return m_UsedBillboardNodes; }
    ImposterRenderTexture* GetImposter() const { return m_Imposter.get(); }
    const MaterialPropertyBlock& GetBillboardCameraProperties() const { return m_BillboardCameraProperties; }
    const TreeDatabase* GetDatabase() const { return m_Database; }
    Vector3f GetWorldPosition(int64_t instance) const;

private:
    const TreeDatabase* m_Database;
    MaterialPropertyBlock m_BillboardCameraProperties;
    Vector3f m_TerrainSize;
    Vector3f m_TerrainPosition;
    std::unique_ptr<TreeBinaryTree> m_SpatialTree;
    dynamic_array<int64_t> m_MeshList;
    dynamic_array<TreeBinaryTree*> m_UsedBillboardNodes;
    dynamic_array<TreeBinaryTree*> m_RetiringNodes;
    std::unique_ptr<ImposterRenderTexture> m_Imposter;
};
