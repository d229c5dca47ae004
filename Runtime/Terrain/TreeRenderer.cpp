#include "Runtime/Terrain/TreeRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/MeshDrawing.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Image/ImagePixelReads.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Math/MathUtility.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/PerlinNoise2D.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Terrain/DetailDatabase.h"
#include "Runtime/Terrain/TerrainMeshWriting.h"
#include "Runtime/Wind/WindZone.h"

namespace
{
constexpr int kHideAndDontSave = 61;

Shader* FindTreeShader(const char* name)
{
    ScriptMapper* mapper = GetScriptMapperPtr();
    return mapper != nullptr ? mapper->FindShader(name) : nullptr;
}

bool AnyDrawable(const TreeDatabase& database)
{
    for (const TreeDatabase::Prototype& p : database.GetPrototypes())
        if (p.kind != kTreePrototypeInvalid)
            return true;
    return false;
}

Mesh* ResolveMesh(int32_t instanceID)
{
    Object* object = Object::IDToPointer(instanceID);
    return object != nullptr && object->IsDerivedFromClassID(ClassID(Mesh)) ? static_cast<Mesh*>(object) : nullptr;
}

struct MeshTreeProperties
{
    int32_t bend = FastPropertyName::Intern("_TreeBendMatrix");
    int32_t colour = FastPropertyName::Intern("_TreeInstanceColor");
    int32_t scale = FastPropertyName::Intern("_TreeInstanceScale");
    int32_t squashPlane = FastPropertyName::Intern("_SquashPlaneNormal");
    int32_t squashAmount = FastPropertyName::Intern("_SquashAmount");
    int32_t wind = FastPropertyName::Intern("_Wind");
    int32_t directions[4] = {
        FastPropertyName::Intern("_TreeLightDirection0"), FastPropertyName::Intern("_TreeLightDirection1"),
        FastPropertyName::Intern("_TreeLightDirection2"), FastPropertyName::Intern("_TreeLightDirection3")};
    int32_t colours[4] = {FastPropertyName::Intern("_TreeLightColor0"), FastPropertyName::Intern("_TreeLightColor1"),
                          FastPropertyName::Intern("_TreeLightColor2"), FastPropertyName::Intern("_TreeLightColor3")};
};

const MeshTreeProperties& MeshTree()
{
    static MeshTreeProperties s_Properties;
    static uint64_t s_Generation = 0;
    if (s_Generation != FastPropertyName::GetGeneration())
    {
        s_Properties = MeshTreeProperties();
        s_Generation = FastPropertyName::GetGeneration();
    }
    return s_Properties;
}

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
    : m_Database(nullptr),
      m_TerrainSize(terrainSize),
      m_TerrainPosition(terrainPosition),
      m_MeshList(kMemTerrain),
      m_UsedBillboardNodes(kMemTerrain),
      m_RetiringNodes(kMemTerrain),
      m_InstanceRendererIndex(kMemTerrain),
      m_LegacyNodes(kMemTerrain),
      m_LegacyBounds(kMemTerrain),
      m_LegacyRenderers(kMemTerrain),
      m_LegacyEnabled(kMemTerrain)
{
    if (!AnyDrawable(database))
        return;
    m_Database = &database;
    m_Imposter.reset(new ImposterRenderTexture(database));
    Shader* shader = FindTreeShader("Hidden/Terrain/BillboardTree");
    if (shader == nullptr)
    {
        ErrorString(
            "Unable to find shaders used for the terrain engine. Please include Terrain/Diffuse shader in Graphics "
            "settings.");
        shader = FindTreeShader("Diffuse");
    }
    if (shader != nullptr)
        m_BillboardMaterial = Vantu::Material::CreateMaterial(shader, kHideAndDontSave);
    SetBillboardMaterialTexture();
    RebuildSpatialTree();
    CreateInstanceRenderers();
}

TreeRenderer::~TreeRenderer()
{
    ReleaseInstanceRenderers();
    m_UsedBillboardNodes.clear();
    m_RetiringNodes.clear();
    if (m_SingleBillboardMesh != nullptr)
        DestroySingleObject(m_SingleBillboardMesh);
    if (m_BillboardMaterial != nullptr)
        DestroySingleObject(m_BillboardMaterial);
    m_Imposter.reset();
    m_SpatialTree.reset();
}

void TreeRenderer::SetBillboardMaterialTexture()
{
    const int32_t mainTex = FastPropertyName::Intern("_MainTex");
    if (m_BillboardMaterial != nullptr && m_Imposter != nullptr && m_BillboardMaterial->HasProperty(mainTex))
        m_BillboardMaterial->SetTexture(mainTex, m_Imposter->GetActiveTexture());
}

Vector3f TreeRenderer::GetWorldPosition(int64_t instance) const
{
    return TreeWorldPosition(m_Database->GetInstances()[(size_t)instance], m_TerrainPosition, m_TerrainSize);
}

void TreeRenderer::RebuildSpatialTree()
{
    if (m_Database == nullptr)
        return;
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

TreeRendererPool::~TreeRendererPool()
{
    for (Block& block : m_Blocks)
        VANTU_FREE(kMemTerrain, block.storage);
}

void* TreeRendererPool::Allocate(size_t bytes, size_t alignment)
{
    if (!m_Blocks.empty())
    {
        Block& block = m_Blocks.back();
        const size_t start = (block.used + alignment - 1) & ~(alignment - 1);
        if (start <= block.size && bytes <= block.size - start)
        {
            block.used = start + bytes;
            return block.storage + start;
        }
    }
    const size_t size = std::max<size_t>(kBlockSize, bytes);
    uint8_t* storage = static_cast<uint8_t*>(VANTU_MALLOC_ALIGNED(kMemTerrain, size, 16));
    if (storage == nullptr)
        return nullptr;
    m_Blocks.push_back(Block{storage, size, bytes});
    return storage;
}

void TreeRendererPool::Reset()
{
    for (size_t i = 1; i < m_Blocks.size(); ++i)
        VANTU_FREE(kMemTerrain, m_Blocks[i].storage);
    if (m_Blocks.size() > 1)
        m_Blocks.resize(1);
    if (!m_Blocks.empty())
        m_Blocks[0].used = 0;
}

int TreeIntermediateRenderer::GetLayer() const
{
    return m_Owner->GetLayer() >= 0 ? m_Owner->GetLayer() : 0;
}

void LegacyTreeInstanceRenderer::Render(int subsetIndex, const ChannelAssigns& channels)
{
    if (m_Mesh == nullptr)
        return;
    GfxDevice* device = GetGfxDevice();
    if (device != nullptr && m_CustomProperties != nullptr)
        device->SetMaterialProperties(*m_CustomProperties);
    DrawMeshSubMesh(channels, m_Mesh, subsetIndex);
}

void LegacyTreeInstanceRenderer::DrawBatched(const BatchEntry* entries, int count, bool mergeMeshes,
                                             const ChannelAssigns& channels)
{
    DrawRequestsBatched(entries, count, mergeMeshes, channels,
                        [](const BatchEntry& entry) { return entry.subsetIndex; });
}

PPtr<Vantu::Material> LegacyTreeInstanceRenderer::GetMaterial(int i) const
{
    if (m_Materials == nullptr || i < 0 || (size_t)i >= m_Materials->size() || (*m_Materials)[(size_t)i] == nullptr)
        return PPtr<Vantu::Material>();
    return PPtr<Vantu::Material>((*m_Materials)[(size_t)i]);
}

Quaternionf TreeLeanRotation(const Vector4f& wind, float bend)
{
    const float q = std::sqrt(wind.x * wind.x + wind.z * wind.z);
    if (!(q > 0.00001f))
        return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    const float angle = bend * 7.0f * kDeg2Rad * q;
    const float s = std::sin(angle * 0.5f);
    return Quaternionf(wind.z / q * s, 0.0f, -wind.x / q * s, std::cos(angle * 0.5f));
}

LegacyTreeInstanceRenderer* TreeRenderer::GetLegacyRenderer(int64_t instance) const
{
    if (instance < 0 || (size_t)instance >= m_InstanceRendererIndex.size())
        return nullptr;
    const int32_t index = m_InstanceRendererIndex[(size_t)instance];
    return index >= 0 && (size_t)index < m_LegacyRenderers.size() ? m_LegacyRenderers[(size_t)index] : nullptr;
}

void TreeRenderer::ApplyProbe(BaseRenderer& renderer, int32_t instance) const
{
    if (renderer.GetLightProbeUsage() == 0)
        return;
    if (m_ProbeFirst >= 0 && instance < m_ProbeCount)
    {
        renderer.SetLightProbeUsage(2);
        renderer.SetLightProbeIndex(m_ProbeFirst + instance);
    }
    else
    {
        renderer.SetLightProbeUsage(1);
        renderer.SetLightProbeIndex(-1);
    }
}

void TreeRenderer::CreateInstanceRenderers()
{
    if (m_Database == nullptr || !AnyDrawable(*m_Database))
        return;
    const dynamic_array<TreeInstance>& all = m_Database->GetInstances();
    const std::vector<TreeDatabase::Prototype>& prototypes = m_Database->GetPrototypes();
    m_InstanceRendererIndex.resize_uninitialized(all.size());
    std::fill(m_InstanceRendererIndex.begin(), m_InstanceRendererIndex.end(), -1);
    for (size_t j = 0; j < all.size(); ++j)
    {
        const TreeInstance& instance = all[j];
        if (instance.index < 0 || (size_t)instance.index >= prototypes.size())
            continue;
        const TreeDatabase::Prototype& p = prototypes[(size_t)instance.index];
        if (p.kind != kTreePrototypeLegacy)
            continue;
        Mesh* mesh = ResolveMesh(p.mesh);
        if (mesh == nullptr)
            continue;
        void* memory = m_Pool.Allocate(sizeof(LegacyTreeInstanceRenderer), alignof(LegacyTreeInstanceRenderer));
        if (memory == nullptr)
            continue;
        LegacyTreeInstanceRenderer* renderer =
            new (memory) LegacyTreeInstanceRenderer(*this, (int32_t)j, mesh, &p.materials);
        const Vector3f w = TreeWorldPosition(instance, m_TerrainPosition, m_TerrainSize);
        Matrix4x4f matrix;
        matrix.SetIdentity();
        matrix.Get(0, 3) = w.x;
        matrix.Get(1, 3) = w.y;
        matrix.Get(2, 3) = w.z;
        const Vector3f scale(instance.widthScale, instance.heightScale, instance.widthScale);
        const AABB local{
            Vector3f(p.bounds.m_Center.x * scale.x, p.bounds.m_Center.y * scale.y, p.bounds.m_Center.z * scale.z),
            Vector3f(std::fabs(p.bounds.m_Extent.x * scale.x), std::fabs(p.bounds.m_Extent.y * scale.y),
                     std::fabs(p.bounds.m_Extent.z * scale.z))};
        renderer->Initialize(matrix, local, PPtr<Vantu::Material>(), 0, 1, true);
        renderer->Attach(mesh, mesh->GetIntermediateUsers());
        renderer->UsePropertyBlock();
        // Trees blend light probes unless baked ones are handed over.
        renderer->SetLightProbeUsage(1);
        ApplyProbe(*renderer, (int32_t)j);
        m_InstanceRendererIndex[j] = (int32_t)m_LegacyNodes.size();
        SceneNode node;
        node.renderer = renderer;
        node.layer = (uint32_t)renderer->GetLayer();
        m_LegacyNodes.push_back(node);
        m_LegacyEnabled.push_back(instance.widthScale != 0.0f && instance.heightScale != 0.0f ? 1 : 0);
        m_LegacyRenderers.push_back(renderer);
        AABB world;
        renderer->GetWorldAABB(world);
        m_LegacyBounds.push_back(world);
    }
}

void TreeRenderer::ReleaseInstanceRenderers()
{
    m_InstanceRendererIndex.clear();
    for (LegacyTreeInstanceRenderer* renderer : m_LegacyRenderers)
        renderer->Release();
    m_LegacyRenderers.clear();
    m_LegacyNodes.clear();
    m_LegacyBounds.clear();
    m_LegacyEnabled.clear();
    m_MeshList.clear();
    m_Pool.Reset();
}

void TreeRenderer::ReloadTrees()
{
    if (m_Database == nullptr)
        return;
    RebuildSpatialTree();
    m_Reload = true;
}

void TreeRenderer::SetBakedLightProbes(int first, int count)
{
    if (m_Database == nullptr || (first == m_ProbeFirst && count == m_ProbeCount))
        return;
    m_ProbeFirst = first;
    m_ProbeCount = count;
    for (LegacyTreeInstanceRenderer* renderer : m_LegacyRenderers)
        ApplyProbe(*renderer, renderer->GetInstanceIndex());
}

void TreeRenderer::CollectCullData(dynamic_array<SceneNode>& nodes, dynamic_array<AABB>& bounds)
{
    if (m_Database == nullptr)
        return;
    nodes.reserve(nodes.size() + m_MeshList.size());
    bounds.reserve(bounds.size() + m_MeshList.size());
    for (int64_t instance : m_MeshList)
    {
        const int32_t index = m_InstanceRendererIndex[(size_t)instance];
        SceneNode node = m_LegacyNodes[(size_t)index];
        // A tree scaled to nothing keeps its renderer but is never drawn.
        if (m_LegacyEnabled[(size_t)index] == 0)
            node.renderer = nullptr;
        nodes.push_back(node);
        bounds.push_back(m_LegacyBounds[(size_t)index]);
    }
}

void TreeRenderer::Render(Camera& camera, const dynamic_array<Light*>& lights, int layer, float treeDistance,
                          float billboardDistance, float crossFadeLength)
{
    if (m_Database == nullptr)
        return;
    if (m_Reload)
    {
        ReleaseInstanceRenderers();
        CreateInstanceRenderers();
        m_Reload = false;
    }
    m_Layer = layer;
    Plane planes[6];
    ExtractProjectionPlanes(camera.GetWorldToClipMatrix(), planes);
    if (m_SpatialTree == nullptr)
    {
        m_MeshList.clear();
        return;
    }
    const bool renderTextures = GetGraphicsCaps().hasRenderTextures;
    if (m_Imposter == nullptr || renderTextures != m_Imposter->IsEnabled())
    {
        m_Imposter.reset(new ImposterRenderTexture(*m_Database));
        // The old atlas's rectangles are baked into the far leaves' quads.
        m_SpatialTree = BuildTreeBinaryTree(*m_Database, m_TerrainPosition, m_TerrainSize, kLeafSize);
        m_UsedBillboardNodes.clear();
        m_RetiringNodes.clear();
        SetBillboardMaterialTexture();
    }
    const bool imposters = m_Imposter->IsEnabled();
    float T = treeDistance, S, L;
    if (imposters)
    {
        S = std::min(T, billboardDistance);
        L = crossFadeLength < 0.0f ? 0.0f : std::min(crossFadeLength, T - S);
    }
    else
    {
        T = billboardDistance;
        S = billboardDistance;
        L = 0.0f;
    }
    Vector3f P(0.0f, 0.0f, 0.0f), forward(0.0f, 0.0f, 1.0f);
    if (Vantu::GameObject* gameObject = camera.GetGameObject())
        if (Transform* transform = gameObject->GetTransform())
        {
            P = transform->GetPosition();
            forward = transform->TransformDirection(Vector3f(0.0f, 0.0f, 1.0f));
        }
    BeginBillboardFrame();
    dynamic_array<int64_t> singles(kMemTempAlloc);
    const float meshLimit = (S + L) * (S + L), treeLimit = T * T;
    CullTreeBinaryTree(m_SpatialTree.get(), planes, singles, P, meshLimit, treeLimit);
    RetireUnusedBillboardNodes();
    dynamic_array<TreeInstance>& all = const_cast<TreeDatabase*>(m_Database)->GetInstances();
    std::stable_sort(singles.begin(), singles.end(),
                     [&all](int64_t a, int64_t b)
                     { return all[(size_t)a].temporaryDistance > all[(size_t)b].temporaryDistance; });

    const MeshTreeProperties& names = MeshTree();
    Shadrel::PropertySheet& globals = GetShaderGlobalState().globalProperties;
    const size_t lit = std::min<size_t>(kTreeLightCount, lights.size());
    for (size_t i = 0; i < kTreeLightCount; ++i)
    {
        if (i < lit && lights[i] != nullptr)
        {
            Vector3f direction(0.0f, 0.0f, -1.0f);
            if (Vantu::GameObject* gameObject = lights[i]->GetGameObject())
                if (Transform* transform = gameObject->GetTransform())
                    direction = -transform->TransformDirection(Vector3f(0.0f, 0.0f, 1.0f));
            const float d[4] = {direction.x, direction.y, direction.z, 0.0f};
            const ColorRGBAf& c = lights[i]->GetFinalColor();
            const float colour[4] = {c.r, c.g, c.b, c.a};
            globals.SetVector(names.directions[i], d);
            globals.SetVector(names.colours[i], colour);
        }
        else
        {
            const float none[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            globals.SetVector(names.colours[i], none);
        }
    }
    if (imposters && m_Imposter->UpdateImposters(camera))
        SetBillboardMaterialTexture();
    SetBillboardCameraProperties(camera, treeLimit);
    for (TreeBinaryTree* node : m_UsedBillboardNodes)
        if (node->billboardMesh != nullptr)
            DrawBillboardMesh(node->billboardMesh, m_BillboardMaterial, layer, &camera, m_BillboardCameraProperties);
    if (imposters && !singles.empty())
    {
        if (m_SingleBillboardMesh == nullptr)
        {
            m_SingleBillboardMesh = CreateTerrainOwnedMesh();
            if (m_SingleBillboardMesh != nullptr)
                m_SingleBillboardMesh->MarkDynamic();
        }
        if (m_SingleBillboardMesh != nullptr)
        {
            FillBillboardMesh(*m_SingleBillboardMesh, singles, true);
            DrawBillboardMesh(m_SingleBillboardMesh, m_BillboardMaterial, layer, &camera, m_BillboardCameraProperties);
        }
    }

    TimeManager* timeManager = GetTimeManagerPtr();
    const float time = timeManager != nullptr ? (float)timeManager->GetTimeSinceLevelLoad() : 0.0f;
    float squash = 1.0f;
    if (imposters)
    {
        float k = 0.0f;
        m_Imposter->GetBillboardParams(k, squash);
    }
    size_t kept = 0;
    for (int64_t instance : m_MeshList)
    {
        if (GetLegacyRenderer(instance) == nullptr || !(all[(size_t)instance].temporaryDistance < meshLimit))
            continue;
        m_MeshList[kept++] = instance;
    }
    m_MeshList.resize_uninitialized(kept);
    for (int64_t instance : m_MeshList)
    {
        LegacyTreeInstanceRenderer* renderer = GetLegacyRenderer(instance);
        float fade = 1.0f;
        if (std::fabs(L) > 0.000001f)
        {
            float u = ((S + L) - std::sqrt(all[(size_t)instance].temporaryDistance)) / L;
            u = std::min(std::max(u, 0.0f), 1.0f);
            fade = 3.0f * u * u - 2.0f * u * u * u;
        }
        SetMeshTreeProperties(instance, *renderer, fade, time, squash, forward);
        renderer->SetCastShadows(fade >= 1.0f ? 1 : 0);
        renderer->SetReceiveShadows(fade >= 1.0f);
        m_LegacyNodes[(size_t)m_InstanceRendererIndex[(size_t)instance]].layer = (uint32_t)layer;
    }
}

void TreeRenderer::SetMeshTreeProperties(int64_t index, LegacyTreeInstanceRenderer& renderer, float fade, float time,
                                         float squash, const Vector3f& forward)
{
    const TreeInstance& instance = m_Database->GetInstances()[(size_t)index];
    const TreeDatabase::Prototype& p = m_Database->GetPrototypes()[(size_t)instance.index];
    const Vector3f w = TreeWorldPosition(instance, m_TerrainPosition, m_TerrainSize);
    const AABB windBounds{
        w, Vector3f(instance.widthScale * p.bounds.m_Extent.x, instance.heightScale * p.bounds.m_Extent.y,
                    instance.widthScale * p.bounds.m_Extent.z)};
    const uint8_t* c = &instance.color.r;
    const uint8_t* l = &instance.lightmapColor.r;
    float colour[4];
    for (int k = 0; k < 4; ++k)
        colour[k] = (float)(((uint32_t)c[k] * ((uint32_t)l[k] + 1u)) >> 8) / 255.0f;
    WindManager* windManager = WindManager::GetInstance();
    const Vector4f wind =
        windManager != nullptr ? windManager->ComputeWindForce(windBounds) : Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    const float bend = fade * p.bendFactor;
    const float a = bend * kDeg2Rad * wind.w;
    const float na = PerlinNoise2D(w.x * 0.22f - time * 4.7f, w.x * 9.005f);
    const float nb = PerlinNoise2D(w.z * 0.22f - time * 4.3f, w.z * 9.005f);
    const Quaternionf sway =
        EulerToQuaternion(Vector3f(a * (na + 0.69f) / 1.483f * 0.7f, 0.0f, a * (nb + 0.69f) / 1.483f * 0.5f));
    Matrix4x4f bendMatrix;
    QuaternionToMatrix4x4(TreeLeanRotation(wind, bend) * sway, bendMatrix);
    const MeshTreeProperties& names = MeshTree();
    MaterialPropertyBlock& block = renderer.GetPropertyBlock();
    block.Clear();
    block.AddMatrix(names.bend, bendMatrix);
    block.AddVector(names.colour, colour);
    const float scale[4] = {instance.widthScale, instance.heightScale, instance.widthScale, 1.0f};
    block.AddVector(names.scale, scale);
    const float plane[4] = {forward.x, forward.y, forward.z, p.treeWidth * instance.widthScale * 0.5f * squash};
    block.AddVector(names.squashPlane, plane);
    block.AddFloat(names.squashAmount, fade + (1.0f - fade) * 0.04f);
    const float windValues[4] = {wind.x, wind.y, wind.z, wind.w};
    block.AddVector(names.wind, windValues);
    block.ComputeHash();
}
