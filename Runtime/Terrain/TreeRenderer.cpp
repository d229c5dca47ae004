#include "Runtime/Terrain/TreeRenderer.h"

#include <algorithm>
#include <cmath>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Image/ImagePixelReads.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Terrain/DetailDatabase.h"
#include "Runtime/Terrain/TerrainMeshWriting.h"

namespace
{
struct BillboardProperties
{
    int32_t right, up, front, position, distances;
    BillboardProperties()
        : right(FastPropertyName::Intern("_TreeBillboardViewRight")),
          up(FastPropertyName::Intern("_TreeBillboardViewUp")),
          front(FastPropertyName::Intern("_TreeBillboardViewFront")),
          position(FastPropertyName::Intern("_TreeBillboardViewPos")),
          distances(FastPropertyName::Intern("_TreeBillboardDistances"))
    {
    }
};

const BillboardProperties& Billboard()
{
    // Looked up again when the shader system restarts and numbers anew.
    static BillboardProperties s_Properties;
    static uint64_t s_Generation = 0;
    if (s_Generation != FastPropertyName::GetGeneration())
    {
        s_Properties = BillboardProperties();
        s_Generation = FastPropertyName::GetGeneration();
    }
    return s_Properties;
}
}  // namespace

TreeRenderer::TreeRenderer(const TreeDatabase& database, const Vector3f& terrainSize, const Vector3f& terrainPosition)
    : m_Database(&database),
      m_TerrainSize(terrainSize),
      m_TerrainPosition(terrainPosition),
      m_MeshList(kMemTerrain),
      m_UsedBillboardNodes(kMemTerrain),
      m_RetiringNodes(kMemTerrain)
{
    m_Imposter.reset(new ImposterRenderTexture(database));
    RebuildSpatialTree();
}

TreeRenderer::~TreeRenderer()
{
    m_SpatialTree.reset();
    m_Imposter.reset();
}

Vector3f TreeRenderer::GetWorldPosition(int64_t instance) const
{
    return TreeWorldPosition(m_Database->GetInstances()[(size_t)instance], m_TerrainPosition, m_TerrainSize);
}

void TreeRenderer::RebuildSpatialTree()
{
    m_UsedBillboardNodes.clear();
    m_RetiringNodes.clear();
    m_MeshList.clear();
    m_SpatialTree = BuildTreeBinaryTree(*m_Database, m_TerrainPosition, m_TerrainSize, kLeafSize);
}

void TreeRenderer::BeginBillboardFrame()
{
    m_RetiringNodes.swap(m_UsedBillboardNodes);
    for (TreeBinaryTree* node : m_RetiringNodes)
        node->useState = TreeBinaryTree::kRetiring;
    m_UsedBillboardNodes.clear();
    m_MeshList.clear();
}

void TreeRenderer::RetireUnusedBillboardNodes()
{
    for (TreeBinaryTree* node : m_RetiringNodes)
        if (node->useState == TreeBinaryTree::kRetiring)
        {
            if (node->billboardMesh != nullptr)
                DestroySingleObject(node->billboardMesh);
            node->billboardMesh = nullptr;
            node->useState = TreeBinaryTree::kIdle;
        }
    m_RetiringNodes.clear();
}

void TreeRenderer::CullTreeBinaryTree(TreeBinaryTree* node, const Plane planes[6],
                                      dynamic_array<int64_t>& singleBillboards, const Vector3f& p, float meshLimit,
                                      float treeLimit)
{
    if (node == nullptr)
        return;
    const float d = TreeHorizontalDistanceSquared(node->bounds, p);
    if (d > treeLimit)
        return;
    if (!node->IsLeaf())
    {
        if (node->splitPlane.GetDistanceToPoint(p) > 0.0f)
        {
            CullTreeBinaryTree(node->negative.get(), planes, singleBillboards, p, meshLimit, treeLimit);
            CullTreeBinaryTree(node->positive.get(), planes, singleBillboards, p, meshLimit, treeLimit);
        }
        else
        {
            CullTreeBinaryTree(node->positive.get(), planes, singleBillboards, p, meshLimit, treeLimit);
            CullTreeBinaryTree(node->negative.get(), planes, singleBillboards, p, meshLimit, treeLimit);
        }
        return;
    }
    dynamic_array<TreeInstance>& all = const_cast<TreeDatabase*>(m_Database)->GetInstances();
    if (d <= meshLimit)
    {
        for (int64_t index : node->instances)
        {
            TreeInstance& instance = all[(size_t)index];
            const Vector3f w = TreeWorldPosition(instance, m_TerrainPosition, m_TerrainSize);
            const float dx = w.x - p.x, dz = w.z - p.z;
            const float distance = dx * dx + dz * dz;
            instance.temporaryDistance = distance;
            if (!(distance < treeLimit))
                continue;
            if (distance >= meshLimit && IntersectAABBFrustum(TreeWorldBounds(*m_Database, instance, w), planes))
                singleBillboards.push_back(index);
            else
                m_MeshList.push_back(index);
        }
        return;
    }
    if (!IntersectAABBFrustum(node->bounds, planes))
        return;
    const int region = TreeCameraRegion(node->bounds, p);
    node->region = region;
    UseBillboardNode(*node);
    if (region != node->sortedRegion && node->billboardMesh != nullptr)
    {
        node->sortedRegion = region;
        SortTreeBillboardIndices(*node->billboardMesh, *m_Database, node->instances, region);
    }
}

void TreeRenderer::UseBillboardNode(TreeBinaryTree& node)
{
    if (node.useState == TreeBinaryTree::kIdle)
    {
        if (node.billboardMesh != nullptr)
            DestroySingleObject(node.billboardMesh);
        node.billboardMesh = CreateTerrainOwnedMesh();
        if (node.billboardMesh != nullptr)
        {
            node.billboardMesh->SetName("tree billboard");
            FillBillboardMesh(*node.billboardMesh, node.instances, false);
        }
        node.sortedRegion = -1;
    }
    node.useState = TreeBinaryTree::kInUse;
    m_UsedBillboardNodes.push_back(&node);
}

void TreeRenderer::FillBillboardMesh(Mesh& mesh, const dynamic_array<int64_t>& instances, bool withIndices)
{
    const uint32_t channels = TreeBillboardChannels();
    const size_t count = instances.size();
    mesh.ResizeVertices((uint32_t)(count * 4), channels);
    ChannelWriter<Vector3f> positions = WriterFor<Vector3f>(mesh, kShaderChannelVertex);
    ChannelWriter<ColorRGBA32> colours = WriterFor<ColorRGBA32>(mesh, kShaderChannelColor);
    ChannelWriter<Vector2f> uv0 = WriterFor<Vector2f>(mesh, kShaderChannelTexCoord0);
    ChannelWriter<Vector2f> uv1 = WriterFor<Vector2f>(mesh, kShaderChannelTexCoord1);
    if (count > 0 && (positions.at == nullptr || colours.at == nullptr || uv0.at == nullptr || uv1.at == nullptr))
        return;
    const dynamic_array<TreeInstance>& all = m_Database->GetInstances();
    const std::vector<TreeDatabase::Prototype>& prototypes = m_Database->GetPrototypes();
    const dynamic_array<Rectf>* rectangles = m_Imposter != nullptr ? &m_Imposter->GetAtlasRectangles() : nullptr;
    Vector3f low(0.0f, 0.0f, 0.0f), high(0.0f, 0.0f, 0.0f);
    for (size_t k = 0; k < count; ++k)
    {
        const TreeInstance& instance = all[(size_t)instances[k]];
        const size_t index = (size_t)instance.index;
        const TreeDatabase::Prototype* p = index < prototypes.size() ? &prototypes[index] : nullptr;
        const float h = p != nullptr ? p->treeHeight : 0.0f, top = p != nullptr ? p->treeTop : 0.0f;
        const float wd = p != nullptr ? p->treeWidth : 0.0f;
        const Rectf r =
            rectangles != nullptr && index < rectangles->size() ? (*rectangles)[index] : Rectf{0.0f, 0.0f, 0.0f, 0.0f};
        const float ws = instance.widthScale, hs = instance.heightScale;
        const float m = std::max(h, wd), pad = (m - h) * 0.5f;
        const Vector3f w = TreeWorldPosition(instance, m_TerrainPosition, m_TerrainSize);
        const ColorRGBA32 colour =
            ConvertColorToColor32(ColorRGBAf((instance.color.r / 255.0f) * (instance.lightmapColor.r / 255.0f),
                                             (instance.color.g / 255.0f) * (instance.lightmapColor.g / 255.0f),
                                             (instance.color.b / 255.0f) * (instance.lightmapColor.b / 255.0f),
                                             (instance.color.a / 255.0f) * (instance.lightmapColor.a / 255.0f)));
        const float left = r.x, right = r.x + r.width, bottom = -ws * m * 0.5f, topV = ws * m * 0.5f;
        const float x0 = -ws * wd * 0.5f, x1 = ws * wd * 0.5f;
        const float y0 = -hs * (h - top + pad), y1 = hs * (top + pad);
        const Vector2f first[4] = {Vector2f(left, bottom), Vector2f(right, bottom), Vector2f(left, topV),
                                   Vector2f(right, topV)};
        const Vector2f second[4] = {Vector2f(x0, y0), Vector2f(x1, y0), Vector2f(x0, y1), Vector2f(x1, y1)};
        for (int v = 0; v < 4; ++v)
        {
            positions.Put(w);
            colours.Put(colour);
            uv0.Put(first[v]);
            uv1.Put(second[v]);
        }
        const Vector3f centre(w.x, w.y + hs * (top - h * 0.5f), w.z);
        const Vector3f extent(std::fabs(ws * wd * 0.5f), std::fabs(hs * h * 0.5f), std::fabs(ws * wd * 0.5f));
        const Vector3f a = centre - extent, b = centre + extent;
        for (int axis = 0; axis < 3; ++axis)
        {
            low[axis] = k == 0 ? a[axis] : std::min(low[axis], a[axis]);
            high[axis] = k == 0 ? b[axis] : std::max(high[axis], b[axis]);
        }
    }
    if (withIndices)
        SetTreeBillboardIndices(mesh, (uint32_t)count, nullptr);
    mesh.SetBounds(AABB{(low + high) * 0.5f, (high - low) * 0.5f});
    mesh.SetChannelsDirty(channels, false);
}

void TreeRenderer::DrawBillboardMesh(Mesh* mesh, Vantu::Material* material, int layer, Camera* camera,
                                     const MaterialPropertyBlock& properties)
{
    Matrix4x4f identity;
    identity.SetIdentity();
    MeshIntermediateRenderer* renderer =
        AddMeshIntermediateRenderer(identity, mesh, PPtr<Vantu::Material>(material), layer, 1, true, 0, camera);
    if (renderer == nullptr)
        return;
    renderer->GetPropertyBlock() = properties;
    renderer->UsePropertyBlock();
}

void TreeRenderer::SetBillboardCameraProperties(Camera& camera, float treeLimitSquared)
{
    if (m_Imposter == nullptr || !m_Imposter->IsEnabled())
        return;
    const Matrix4x4f& m = m_Imposter->GetCameraMatrix();
    float k = 0.0f, s = 0.0f;
    m_Imposter->GetBillboardParams(k, s);
    Vector3f p(0.0f, 0.0f, 0.0f);
    if (Vantu::GameObject* gameObject = camera.GetGameObject())
        if (Transform* transform = gameObject->GetTransform())
            p = transform->GetPosition();
    const BillboardProperties& names = Billboard();
    const float right[4] = {m.Get(0, 0), m.Get(1, 0), m.Get(2, 0), 0.0f};
    const float up[4] = {m.Get(0, 1), m.Get(1, 1), m.Get(2, 1), s};
    const float front[4] = {m.Get(0, 2), m.Get(1, 2), m.Get(2, 2), 0.0f};
    const float position[4] = {p.x, p.y, p.z, k};
    const float distances[4] = {treeLimitSquared, 0.0f, 0.0f, 0.0f};
    m_BillboardCameraProperties.Clear();
    m_BillboardCameraProperties.AddVector(names.right, right);
    m_BillboardCameraProperties.AddVector(names.up, up);
    m_BillboardCameraProperties.AddVector(names.front, front);
    m_BillboardCameraProperties.AddVector(names.position, position);
    m_BillboardCameraProperties.AddVector(names.distances, distances);
}
