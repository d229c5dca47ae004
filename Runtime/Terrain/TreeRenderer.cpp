/*
 * Draws a terrain's trees, near ones as meshes and far ones as billboards. The constructor builds
 * a spatial tree over the one-mesh trees and creates renderers for the placed trees. Render culls,
 * sorts and caps them for a camera, queues the billboard quads and fills the mesh trees' property
 * blocks. CollectCullData then passes on the mesh trees that Render left in its list together with
 * the LOD nodes, and UpdateVisibleTreeWind gives the visible LOD nodes their wind. Trees are named
 * by index throughout, so a changed instance list needs ReloadTrees before the next Render.
 */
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
#include "Runtime/Renderers/BillboardAsset.h"
#include "Runtime/Renderers/BillboardBatchManager.h"
#include "Runtime/Renderers/BillboardRenderer.h"
#include "Runtime/Renderers/LODGroup.h"
#include "Runtime/Renderers/LODGroupManager.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Terrain/DetailDatabase.h"
#include "Runtime/Terrain/TerrainMeshWriting.h"
#include "Runtime/Terrain/Tree.h"
#include "Runtime/Terrain/TreeWindAsset.h"
#include "Runtime/Terrain/TreeWindManager.h"
#include "Runtime/Utilities/HandleAllocator.h"
#include "Runtime/Wind/WindZone.h"

namespace
{
constexpr int kHideAndDontSave = 61;

Shader* FindTreeShader(const char* name)
{
    ScriptMapper* mapper = GetScriptMapperPtr();
    return mapper != nullptr ? mapper->FindShader(name) : nullptr;
}

// The constructor stores the database pointer only if this is true. Without it m_Database stays
// null and the public steps return at once.
bool AnyDrawable(const TreeDatabase& database)
{
    for (const TreeDatabase::Prototype& p : database.GetPrototypes())
        if (p.kind != kTreePrototypeInvalid)
            return true;
    return false;
}

// Records hold ids instead of pointers, so the object is looked up when it is needed, and its
// class is checked before the cast.
Mesh* ResolveMesh(int32_t instanceID)
{
    Object* object = Object::IDToPointer(instanceID);
    return object != nullptr && object->IsDerivedFromClassID(ClassID(Mesh)) ? static_cast<Mesh*>(object) : nullptr;
}

// The class to check comes from T::kClassID. Id 0 stands for no object and gives null without a
// lookup.
template <class T>
T* Resolve(int32_t instanceID)
{
    Object* object = instanceID != 0 ? Object::IDToPointer(instanceID) : nullptr;
    return object != nullptr && object->IsDerivedFromClassID(T::kClassID) ? static_cast<T*>(object) : nullptr;
}

int32_t WindQualityName()
{
    return FastPropertyName::Intern("_WindQuality");
}

// True when the material asks for no wind: no "_WindQuality", or 0.
bool MaterialHasNoWind(Vantu::Material* material)
{
    const int32_t quality = WindQualityName();
    return material == nullptr || !material->HasProperty(quality) || material->GetFloat(quality) == 0.0f;
}

// What the batch manager would accept of an asset: a material and between
// one and its image limit of views, with an outline to draw.
bool BillboardAssetIsValid(const BillboardAsset* asset)
{
    if (asset == nullptr)
        return false;
    const BillboardData& data = asset->GetData();
    const size_t images = data.imageTexCoords.size();
    return data.material.GetInstanceID() != 0 && images > 0 && images <= BillboardBatchManager::kMaxImages &&
           data.vertices.size() >= 3 && data.indices.size() >= 3 && data.indices.size() % 3 == 0;
}

// The prototype's billboard renderer when its asset can be drawn.
BillboardRenderer* ValidBillboardRenderer(const TreeDatabase::Prototype& p)
{
    BillboardRenderer* renderer = Resolve<BillboardRenderer>(p.billboardRenderer);
    if (renderer == nullptr)
        return nullptr;
    PPtr<BillboardAsset> asset = renderer->GetBillboard();
    return BillboardAssetIsValid(asset) ? renderer : nullptr;
}

// Carries the position and nothing else. Renderers placed with it get their scale through shader
// properties, which is why their bounds are scaled separately by ScaledPrototypeBounds.
Matrix4x4f TranslationMatrix(const Vector3f& w)
{
    Matrix4x4f matrix;
    matrix.SetIdentity();
    matrix.Get(0, 3) = w.x;
    matrix.Get(1, 3) = w.y;
    matrix.Get(2, 3) = w.z;
    return matrix;
}

// The box is relative to the tree's position, in contrast to TreeWorldBounds. A negative scale may
// mirror the centre, but the extent is made positive, as it is half a size: extent 2 with scale
// -1.5 gives 3.
AABB ScaledPrototypeBounds(const TreeDatabase::Prototype& p, const TreeInstance& instance)
{
    const Vector3f scale(instance.widthScale, instance.heightScale, instance.widthScale);
    return AABB{Vector3f(p.bounds.m_Center.x * scale.x, p.bounds.m_Center.y * scale.y, p.bounds.m_Center.z * scale.z),
                Vector3f(std::fabs(p.bounds.m_Extent.x * scale.x), std::fabs(p.bounds.m_Extent.y * scale.y),
                         std::fabs(p.bounds.m_Extent.z * scale.z))};
}

// The ids are looked up by the member initialisers, so making a new object is all it takes to
// refresh them.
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

// The ids are kept between calls and looked up again when the name table's generation differs from
// the one they were read in. Reusing them after that could address other properties.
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

// The order matters from here on: the atlas and the material have to exist before the texture is
// set, and the instance renderers come last. A database with nothing to draw leaves the object
// empty, with a null m_Database.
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
      m_LegacyEnabled(kMemTerrain),
      m_LODArray(new LODGroupManager(kMemTerrain)),
      m_LODNodes(kMemTerrain),
      m_LODBounds(kMemTerrain),
      m_LODRenderers(kMemTerrain),
      m_LODNodeOff(kMemTerrain)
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
        // The fallback is tried after the error has been logged. If this shader is missing too,
        // the billboard material stays null.
        shader = FindTreeShader("Diffuse");
    }
    if (shader != nullptr)
        m_BillboardMaterial = Vantu::Material::CreateMaterial(shader, kHideAndDontSave);
    SetBillboardMaterialTexture();
    RebuildSpatialTree();
    CreateInstanceRenderers();
}

// The two node lists point into the spatial tree, so they are emptied before it goes. The instance
// renderers are released first, while the pool that holds their memory still exists.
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

// Has to be called again whenever the atlas object or its active texture may have changed: Render
// does so after replacing m_Imposter and after UpdateImposters returns true.
void TreeRenderer::SetBillboardMaterialTexture()
{
    const int32_t mainTex = FastPropertyName::Intern("_MainTex");
    if (m_BillboardMaterial != nullptr && m_Imposter != nullptr && m_BillboardMaterial->HasProperty(mainTex))
        m_BillboardMaterial->SetTexture(mainTex, m_Imposter->GetActiveTexture());
}

// Reads the database without a check, so the renderer must have one and the index must lie inside
// the instance list.
Vector3f TreeRenderer::GetWorldPosition(int64_t instance) const
{
    return TreeWorldPosition(m_Database->GetInstances()[(size_t)instance], m_TerrainPosition, m_TerrainSize);
}

// The node lists hold raw pointers into the old tree and the mesh list holds indices into the old
// instances. They are emptied before the assignment destroys the old nodes together with their
// billboard meshes.
void TreeRenderer::RebuildSpatialTree()
{
    if (m_Database == nullptr)
        return;
    m_UsedBillboardNodes.clear();
    m_RetiringNodes.clear();
    m_MeshList.clear();
    m_SpatialTree = BuildTreeBinaryTree(*m_Database, m_TerrainPosition, m_TerrainSize, kLeafSize);
}

// First of three steps: last frame's nodes are marked as retiring, the cull marks those it meets
// again as in use, and RetireUnusedBillboardNodes drops the rest. A leaf that stays in view thus
// keeps its mesh from frame to frame.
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
    // A node still marked as retiring was not met by this frame's cull. Its mesh is destroyed and
    // it goes back to idle, which makes UseBillboardNode build a new one the next time.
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

// Both limits are squared distances, like the values they are compared with. A leaf that reaches
// into mesh range is sorted out tree by tree, while a leaf wholly beyond it is drawn as one
// billboard mesh.
void TreeRenderer::CullTreeBinaryTree(TreeBinaryTree* node, const Plane planes[6],
                                      dynamic_array<int64_t>& singleBillboards, const Vector3f& p, float meshLimit,
                                      float treeLimit)
{
    if (node == nullptr)
        return;
    // Height is left out, so a camera high above the terrain selects the same trees as one on the
    // ground at that spot.
    const float d = TreeHorizontalDistanceSquared(node->bounds, p);
    if (d > treeLimit)
        return;
    if (!node->IsLeaf())
    {
        // The child on the camera's far side is visited first. The leaves therefore enter
        // m_UsedBillboardNodes roughly from back to front, the order in which Render queues them.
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
    // The const is cast away because the cull writes temporaryDistance into the database's own
    // instances. The later steps of Render sort, cap and fade by that value.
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
            // Written as a negated comparison so that a NaN distance is skipped too.
            if (!(distance < treeLimit))
                continue;
            // Say meshLimit is 2500, for 50 units. A tree at 60 has 3600 and becomes a single
            // billboard if it is in view. Out of view it lands in m_MeshList, where Render drops
            // it because 3600 is not below 2500. Trees nearer than the limit are listed without a
            // view test, which is left to the culling of the collected nodes.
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
    // Has to come before the comparison below. For a new mesh it sets sortedRegion to -1, which
    // differs from the regions 0 to 8 and so forces a sort. That sort writes the mesh's first
    // indices, as the mesh was filled without them.
    UseBillboardNode(*node);
    if (region != node->sortedRegion && node->billboardMesh != nullptr)
    {
        node->sortedRegion = region;
        SortTreeBillboardIndices(*node->billboardMesh, *m_Database, node->instances, region);
    }
}

// An idle node has no usable mesh and gets a new one. A retiring node was drawn last frame and
// keeps the mesh it has. The node is listed even if no mesh could be made, so users of the list
// test for null.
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

// Writes one quad per tree in list order, with the corners as left bottom, right bottom, left top,
// right top, which is what SetTreeBillboardIndices expects. The four vertices share the tree's
// position; the corner offsets travel in the second texture coordinate.
void TreeRenderer::FillBillboardMesh(Mesh& mesh, const dynamic_array<int64_t>& instances, bool withIndices)
{
    const uint32_t channels = TreeBillboardChannels();
    const size_t count = instances.size();
    // The vertices are sized before the writers are made, because the writers point into the
    // mesh's channel memory.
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
        // A negative index turns into a huge unsigned value and fails the range checks below. Such
        // a tree gets a quad of no size.
        const size_t index = (size_t)instance.index;
        const TreeDatabase::Prototype* p = index < prototypes.size() ? &prototypes[index] : nullptr;
        const float h = p != nullptr ? p->treeHeight : 0.0f, top = p != nullptr ? p->treeTop : 0.0f;
        const float wd = p != nullptr ? p->treeWidth : 0.0f;
        const Rectf r =
            rectangles != nullptr && index < rectangles->size() ? (*rectangles)[index] : Rectf{0.0f, 0.0f, 0.0f, 0.0f};
        const float ws = instance.widthScale, hs = instance.heightScale;
        // The quad covers a tile of side m, the larger of height and width, and pad centres the
        // tree in it vertically. With h 4, width 6, top 4 and scales of 1, m is 6 and pad is 1, so
        // y runs from -1 to 5 and x from -3 to 3.
        const float m = std::max(h, wd), pad = (m - h) * 0.5f;
        const Vector3f w = TreeWorldPosition(instance, m_TerrainPosition, m_TerrainSize);
        // The tree's colour is multiplied by its lightmap colour, channel by channel in the range
        // 0 to 1, so 255 leaves the other factor as it is and 0 makes the channel 0.
        const ColorRGBA32 colour =
            ConvertColorToColor32(ColorRGBAf((instance.color.r / 255.0f) * (instance.lightmapColor.r / 255.0f),
                                             (instance.color.g / 255.0f) * (instance.lightmapColor.g / 255.0f),
                                             (instance.color.b / 255.0f) * (instance.lightmapColor.b / 255.0f),
                                             (instance.color.a / 255.0f) * (instance.lightmapColor.a / 255.0f)));
        // The first coordinate mixes two things: x is the left or right edge in the atlas, while y
        // is half the width-scaled tile size with a sign. Width scale 2 and m 6 give -6 and 6.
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
        // The bounds follow the tree without the padding. With top 6, height 6 and scale 1 the
        // centre lies 3 above the position and the extent is 3. Absolute values keep the extent
        // positive for negative scales.
        const Vector3f centre(w.x, w.y + hs * (top - h * 0.5f), w.z);
        const Vector3f extent(std::fabs(ws * wd * 0.5f), std::fabs(hs * h * 0.5f), std::fabs(ws * wd * 0.5f));
        const Vector3f a = centre - extent, b = centre + extent;
        for (int axis = 0; axis < 3; ++axis)
        {
            // The first tree sets the box; starting from the zero values would stretch it to the
            // world origin.
            low[axis] = k == 0 ? a[axis] : std::min(low[axis], a[axis]);
            high[axis] = k == 0 ? b[axis] : std::max(high[axis], b[axis]);
        }
    }
    // Leaves pass false because SortTreeBillboardIndices gives them their indices. The single
    // billboards are sorted before they get here, so list order is right for them.
    if (withIndices)
        SetTreeBillboardIndices(mesh, (uint32_t)count, nullptr);
    mesh.SetBounds(AABB{(low + high) * 0.5f, (high - low) * 0.5f});
    mesh.SetChannelsDirty(channels, false);
}

// The matrix is identity because the quads already hold world positions. The properties are
// assigned to the queued renderer's own block, and that block is then switched on.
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

// Packs the values the billboard shader takes into four-component vectors. The first three columns
// of the imposter's camera matrix become right, up and front, and the two billboard parameters
// ride in the spare last components of position and up. Without working imposters the block keeps
// its former content.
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

// Gives back the memory and runs no destructors, so the objects in it have to be released before.
TreeRendererPool::~TreeRendererPool()
{
    for (Block& block : m_Blocks)
        VANTU_FREE(kMemTerrain, block.storage);
}

// Hands out memory from the last block by moving its used mark, and starts a new block when the
// rest is too small. Single objects cannot be given back. The alignment must be a power of two of
// at most 16, as the blocks themselves are aligned to 16. Returns null when no memory is left.
void* TreeRendererPool::Allocate(size_t bytes, size_t alignment)
{
    if (!m_Blocks.empty())
    {
        Block& block = m_Blocks.back();
        // Rounds up to the alignment: with 100 bytes used and an alignment of 16, (100 + 15) with
        // the low four bits cleared gives 112.
        const size_t start = (block.used + alignment - 1) & ~(alignment - 1);
        // The start is compared first, since the unsigned subtraction would wrap round if it lay
        // past the end.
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

// Keeps the first block for the next fill and frees the others. Whatever was placed in the pool
// must be released by now, as the memory will be handed out again.
void TreeRendererPool::Reset()
{
    for (size_t i = 1; i < m_Blocks.size(); ++i)
        VANTU_FREE(kMemTerrain, m_Blocks[i].storage);
    // Erased rather than resized: the compiler sees resize grow the vector
    // and warns of bounds it cannot reach.
    if (m_Blocks.size() > 1)
        m_Blocks.erase(m_Blocks.begin() + 1, m_Blocks.end());
    if (!m_Blocks.empty())
        m_Blocks[0].used = 0;
}

// A negative layer on the owner is reported as 0, so the value can go into the unsigned layer of a
// scene node.
int TreeIntermediateRenderer::GetLayer() const
{
    return m_Owner->GetLayer() >= 0 ? m_Owner->GetLayer() : 0;
}

// The renderer's own properties are set on the device before the draw that is to use them. Without
// a mesh neither happens.
void TreeIntermediateRenderer::DrawTreeMesh(Mesh* mesh, int subsetIndex, const ChannelAssigns& channels)
{
    if (mesh == nullptr)
        return;
    GfxDevice* device = GetGfxDevice();
    if (device != nullptr && m_CustomProperties != nullptr)
        device->SetMaterialProperties(*m_CustomProperties);
    DrawMeshSubMesh(channels, mesh, subsetIndex);
}

void TreeIntermediateRenderer::DrawTreeMeshesBatched(const BatchEntry* entries, int count, bool mergeMeshes,
                                                     const ChannelAssigns& channels)
{
    DrawRequestsBatched(entries, count, mergeMeshes, channels,
                        [](const BatchEntry& entry) { return entry.subsetIndex; });
}

void LegacyTreeInstanceRenderer::Render(int subsetIndex, const ChannelAssigns& channels)
{
    DrawTreeMesh(m_Mesh, subsetIndex, channels);
}

void LegacyTreeInstanceRenderer::DrawBatched(const BatchEntry* entries, int count, bool mergeMeshes,
                                             const ChannelAssigns& channels)
{
    DrawTreeMeshesBatched(entries, count, mergeMeshes, channels);
}

// The list belongs to the database's prototype record, not to this renderer, so the pointer holds
// no longer than that record. An index outside the list or a null copy gives an empty reference.
PPtr<Vantu::Material> LegacyTreeInstanceRenderer::GetMaterial(int i) const
{
    if (m_Materials == nullptr || i < 0 || (size_t)i >= m_Materials->size() || (*m_Materials)[(size_t)i] == nullptr)
        return PPtr<Vantu::Material>();
    return PPtr<Vantu::Material>((*m_Materials)[(size_t)i]);
}

// Tilts a tree downwind about the level axis at right angles to the wind. The angle is 7 degrees
// times the bend and the horizontal wind strength: wind (1, 0, 0) with bend 1 gives 7 degrees
// about (0, 0, -1), which moves the top towards +x. Near-zero or NaN wind returns no rotation
// before the division by q.
Quaternionf TreeLeanRotation(const Vector4f& wind, float bend)
{
    const float q = std::sqrt(wind.x * wind.x + wind.z * wind.z);
    if (!(q > 0.00001f))
        return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    const float angle = bend * 7.0f * kDeg2Rad * q;
    const float s = std::sin(angle * 0.5f);
    return Quaternionf(wind.z / q * s, 0.0f, -wind.x / q * s, std::cos(angle * 0.5f));
}

// One index table serves both kinds of tree, so the result is checked against the renderer's own
// instance. If LOD tree 7 has node 2 and legacy renderer 2 belongs to tree 4, then 4 differs from
// 7 and the answer is null.
LegacyTreeInstanceRenderer* TreeRenderer::GetLegacyRenderer(int64_t instance) const
{
    if (instance < 0 || (size_t)instance >= m_InstanceRendererIndex.size())
        return nullptr;
    const int32_t index = m_InstanceRendererIndex[(size_t)instance];
    if (index < 0 || (size_t)index >= m_LegacyRenderers.size())
        return nullptr;
    // LOD instances index the LOD nodes instead.
    LegacyTreeInstanceRenderer* renderer = m_LegacyRenderers[(size_t)index];
    return renderer->GetInstanceIndex() == instance ? renderer : nullptr;
}

// A renderer with usage 0 is left alone, so the usage must be set before this call. With first 100
// and count 50, tree 7 reads baked probe 107. Tree 60 is past the count and goes back to usage 1
// with no index.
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

// Prepares the LOD data and the billboard assets first, because CreateLODTreeRenderers reads both.
// Trees that cannot be drawn are skipped and keep -1 in the index table, while the others hold
// their position in the node list of their kind.
void TreeRenderer::CreateInstanceRenderers()
{
    if (m_Database == nullptr || !AnyDrawable(*m_Database))
        return;
    BuildLODPrototypeData();
    RegisterBillboardAssets();
    const dynamic_array<TreeInstance>& all = m_Database->GetInstances();
    const std::vector<TreeDatabase::Prototype>& prototypes = m_Database->GetPrototypes();
    m_LODArray->ReserveLODGroupRecords(all.size() + 1);
    m_InstanceRendererIndex.resize_uninitialized(all.size());
    std::fill(m_InstanceRendererIndex.begin(), m_InstanceRendererIndex.end(), -1);
    for (size_t j = 0; j < all.size(); ++j)
    {
        const TreeInstance& instance = all[j];
        if (instance.index < 0 || (size_t)instance.index >= prototypes.size())
            continue;
        const TreeDatabase::Prototype& p = prototypes[(size_t)instance.index];
        // A LOD prototype whose group no longer resolves falls through to the kind test below and
        // gets no renderer.
        if (p.kind == kTreePrototypeLOD && Resolve<LODGroup>(p.lodGroup) != nullptr)
        {
            CreateLODTreeRenderers((int32_t)j);
            continue;
        }
        if (p.kind != kTreePrototypeLegacy)
            continue;
        if (m_LegacyRenderers.size() >= kMaxMeshTreeRenderers)
        {
            // This mark differs from the -1 of an undrawable tree, so LimitMeshTrees can still
            // show the tree as a billboard when it is in mesh range.
            m_InstanceRendererIndex[j] = kPastRendererCap;
            continue;
        }
        Mesh* mesh = ResolveMesh(p.mesh);
        if (mesh == nullptr)
            continue;
        void* memory = m_Pool.Allocate(sizeof(LegacyTreeInstanceRenderer), alignof(LegacyTreeInstanceRenderer));
        if (memory == nullptr)
            continue;
        LegacyTreeInstanceRenderer* renderer =
            new (memory) LegacyTreeInstanceRenderer(*this, (int32_t)j, mesh, &p.materials);
        const Vector3f w = TreeWorldPosition(instance, m_TerrainPosition, m_TerrainSize);
        renderer->Initialize(TranslationMatrix(w), ScaledPrototypeBounds(p, instance), PPtr<Vantu::Material>(), 0, 1,
                             true);
        renderer->Attach(mesh, mesh->GetIntermediateUsers());
        renderer->UsePropertyBlock();
        // Trees blend light probes unless baked ones are handed over.
        renderer->SetLightProbeUsage(1);
        // Comes after the usage is set to 1, as ApplyProbe does nothing at usage 0. Probes handed
        // over before a rebuild reach the new renderers this way.
        ApplyProbe(*renderer, (int32_t)j);
        // The index is taken before the push and so names the node added next. Nodes, enabled
        // flags, renderers and bounds grow together from here; the exits above come earlier, which
        // keeps the four lists in step.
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

// Undoes CreateInstanceRenderers. Renderers are released before the wind instances whose property
// blocks they may point to, and the pool is reset last because it holds their memory. They are not
// deleted, as they were built in place.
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
    m_LODArray->ClearLODGroupRecords();
    for (TreeIntermediateRenderer* renderer : m_LODRenderers)
        renderer->Release();
    m_LODRenderers.clear();
    m_LODNodes.clear();
    m_LODBounds.clear();
    m_LODNodeOff.clear();
    // One release for each entry matches the one reference RegisterBillboardAssets added for it,
    // also when two entries name the same asset.
    if (BillboardBatchManager* manager = BillboardBatchManager::Get())
        for (const TreeBillboardAsset& entry : m_BillboardAssets)
            manager->Release(entry.assetID);
    m_BillboardAssets.clear();
    m_WindInstances.clear();
    m_LODPrototypes.clear();
    m_Pool.Reset();
}

// The spatial tree is rebuilt at once, while the renderers wait for the next Render. In between
// m_MeshList is empty, so CollectCullData does not use an old index for a mesh tree.
void TreeRenderer::ReloadTrees()
{
    if (m_Database == nullptr)
        return;
    RebuildSpatialTree();
    m_Reload = true;
}

// Returns early when the range is unchanged, which saves the walk over the renderers. Otherwise
// existing ones are updated here, and those made later read the stored range through ApplyProbe.
void TreeRenderer::SetBakedLightProbes(int first, int count)
{
    if (m_Database == nullptr || (first == m_ProbeFirst && count == m_ProbeCount))
        return;
    m_ProbeFirst = first;
    m_ProbeCount = count;
    for (LegacyTreeInstanceRenderer* renderer : m_LegacyRenderers)
        ApplyProbe(*renderer, renderer->GetInstanceIndex());
    for (TreeIntermediateRenderer* renderer : m_LODRenderers)
        ApplyProbe(*renderer, renderer->GetInstanceIndex());
}

// Appends nodes and bounds in pairs, so entry i of one belongs to entry i of the other. A tree
// that is switched off keeps its place with a null renderer instead of being left out.
void TreeRenderer::CollectCullData(dynamic_array<SceneNode>& nodes, dynamic_array<AABB>& bounds)
{
    if (m_Database == nullptr)
        return;
    nodes.reserve(nodes.size() + m_MeshList.size() + m_LODNodes.size());
    bounds.reserve(bounds.size() + m_MeshList.size() + m_LODNodes.size());
    for (int64_t instance : m_MeshList)
    {
        // The index is used unchecked: Render has already removed the trees without a legacy
        // renderer from this list, so collecting must come after it.
        const int32_t index = m_InstanceRendererIndex[(size_t)instance];
        SceneNode node = m_LegacyNodes[(size_t)index];
        // A tree scaled to nothing keeps its renderer but is never drawn.
        if (m_LegacyEnabled[(size_t)index] == 0)
            node.renderer = nullptr;
        nodes.push_back(node);
        bounds.push_back(m_LegacyBounds[(size_t)index]);
    }
    for (size_t k = 0; k < m_LODNodes.size(); ++k)
    {
        SceneNode node = m_LODNodes[k];
        if (m_LODNodeOff[k] != 0)
            node.renderer = nullptr;
        nodes.push_back(node);
        bounds.push_back(m_LODBounds[k]);
    }
    // Clearing the flags makes GetWindProperties fetch fresh wind the next time a tree is asked
    // for, once per collection.
    for (std::unique_ptr<TreeWindInstance>& wind : m_WindInstances)
        wind->flags = 0;
}

// Prepares one camera's trees in a fixed order: bring renderers and shared state up to date, cull,
// cap the meshes, sort the single billboards, set the light globals, queue the billboards, then
// write the properties of the remaining mesh trees. LOD trees take no part in the distance cull
// here.
void TreeRenderer::Render(Camera& camera, const dynamic_array<Light*>& lights, int layer, float treeDistance,
                          float billboardDistance, float crossFadeLength)
{
    if (m_Database == nullptr)
        return;
    // Creating the renderers reads the wind assets anew, so the refresh is needed only when there
    // was no reload.
    if (m_Reload)
    {
        ReleaseInstanceRenderers();
        CreateInstanceRenderers();
        m_Reload = false;
    }
    else
        RefreshWindAssets();
    // Must run before m_Layer is assigned, since it compares the new layer with the old one to
    // decide whether the LOD nodes need changing.
    SyncFrameState(layer);
    m_Layer = layer;
    Plane planes[6];
    ExtractProjectionPlanes(camera.GetWorldToClipMatrix(), planes);
    // Null when the terrain has no one-mesh trees. LOD trees need nothing further from this method
    // and are handed on by CollectCullData.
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
    // T is the far limit, S the distance up to which a tree is a full mesh, and L the length of
    // the cross-fade after it. Distances of 2000 and 50 with a fade of 5 give a squared mesh limit
    // of 55 * 55 = 3025. With a tree distance of 52 the fade shrinks to 2, so that it ends at the
    // far limit.
    float T = treeDistance, S, L;
    if (imposters)
    {
        S = std::min(T, billboardDistance);
        L = crossFadeLength < 0.0f ? 0.0f : std::min(crossFadeLength, T - S);
    }
    else
    {
        // Without imposters both limits are the billboard distance. The squared mesh and tree
        // limits are then equal, so trees are drawn as meshes up to there and none as billboards.
        T = billboardDistance;
        S = billboardDistance;
        L = 0.0f;
    }
    // A camera without a transform is taken to stand at the origin and look along +z.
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
    // Stands between the two steps that mark and retire billboard nodes; without the cull in the
    // middle the leaves still in view would lose their meshes.
    CullTreeBinaryTree(m_SpatialTree.get(), planes, singles, P, meshLimit, treeLimit);
    RetireUnusedBillboardNodes();
    LimitMeshTrees(singles, meshLimit, imposters);
    dynamic_array<TreeInstance>& all = const_cast<TreeDatabase*>(m_Database)->GetInstances();
    // Sorted from far to near, so nearer quads come later in the index buffer. The sort is stable,
    // which keeps trees at equal distance in the same order from frame to frame as long as the
    // cull lists them alike.
    std::stable_sort(singles.begin(), singles.end(),
                     [&all](int64_t a, int64_t b)
                     { return all[(size_t)a].temporaryDistance > all[(size_t)b].temporaryDistance; });
    // Farthest first: the nearest ones are kept.
    if (singles.size() > kMaxSingleBillboardsPerFrame)
        singles.erase(singles.begin(), singles.end() - (long)kMaxSingleBillboardsPerFrame);

    const MeshTreeProperties& names = MeshTree();
    Shadrel::PropertySheet& globals = GetShaderGlobalState().globalProperties;
    // Lights beyond the supported count are ignored. Slots without a light are still written
    // below, or they would go on using the colour of an earlier call.
    const size_t lit = std::min<size_t>(kTreeLightCount, lights.size());
    for (size_t i = 0; i < kTreeLightCount; ++i)
    {
        if (i < lit && lights[i] != nullptr)
        {
            // The stored direction points towards the light, against its forward axis. The default
            // is the same value for an unrotated light.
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
            // A black colour switches the slot off, so its direction can keep the old value.
            globals.SetVector(names.colours[i], none);
        }
    }
    // The imposters are brought up to date before the quads are queued, and the camera matrix read
    // in the next step is then the current one.
    if (imposters && m_Imposter->UpdateImposters(camera))
        SetBillboardMaterialTexture();
    SetBillboardCameraProperties(camera, treeLimit);
    for (TreeBinaryTree* node : m_UsedBillboardNodes)
        if (node->billboardMesh != nullptr)
            DrawBillboardMesh(node->billboardMesh, m_BillboardMaterial, layer, &camera, m_BillboardCameraProperties);
    if (imposters && !singles.empty())
    {
        // This mesh is made once and refilled on each call that has single billboards, which is
        // why it is marked as dynamic. The leaf meshes in contrast keep their vertices while they
        // stay in use.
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
    // Packs the list in place and keeps the trees that have a legacy renderer and lie in mesh
    // range. The loop below and CollectCullData use the entries without checking them again.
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
            // Runs from 1 at distance S to 0 at S + L and is then smoothed at both ends. With S 50
            // and L 5, a tree at 52.5 has u = 0.5 and fade 0.75 - 0.25 = 0.5. When L is 0 the
            // division is skipped and fade stays 1.
            float u = ((S + L) - std::sqrt(all[(size_t)instance].temporaryDistance)) / L;
            u = std::min(std::max(u, 0.0f), 1.0f);
            fade = 3.0f * u * u - 2.0f * u * u * u;
        }
        SetMeshTreeProperties(instance, *renderer, fade, time, squash, forward);
        // Shadows are cast and received by full meshes only; a tree in its cross-fade has neither.
        renderer->SetCastShadows(fade >= 1.0f ? 1 : 0);
        renderer->SetReceiveShadows(fade >= 1.0f);
        m_LegacyNodes[(size_t)m_InstanceRendererIndex[(size_t)instance]].layer = (uint32_t)layer;
    }
}

// Splits the list into three groups and caps the first. Mesh trees over the cap join the single
// billboards, together with trees in range that got no renderer. It has to run before the singles
// are sorted, so that those added here are sorted as well.
void TreeRenderer::LimitMeshTrees(dynamic_array<int64_t>& singleBillboards, float meshLimit, bool imposters)
{
    const dynamic_array<TreeInstance>& all = m_Database->GetInstances();
    const auto inRange = [&](int64_t instance) { return all[(size_t)instance].temporaryDistance < meshLimit; };
    // Mesh candidates first, then those in range left without a renderer by
    // the cap, then the rest (LOD trees, trees outside the range: dropped
    // later as before).
    auto candidates = std::stable_partition(m_MeshList.begin(), m_MeshList.end(),
                                            [&](int64_t instance)
                                            { return inRange(instance) && GetLegacyRenderer(instance) != nullptr; });
    const size_t meshes = (size_t)(candidates - m_MeshList.begin());
    auto withoutRenderer = std::stable_partition(
        candidates, m_MeshList.end(), [&](int64_t instance) { return inRange(instance) && PastRendererCap(instance); });
    size_t kept = meshes;
    if (meshes > kMaxMeshTreesPerFrame)
    {
        // Puts the nearest trees in front without sorting them. With a cap of 2 and the distances
        // 9, 1 and 4, the trees at 1 and 4 stay in any order and the one at 9 is passed on.
        std::nth_element(m_MeshList.begin(), m_MeshList.begin() + (long)kMaxMeshTreesPerFrame, candidates,
                         [&all](int64_t a, int64_t b)
                         { return all[(size_t)a].temporaryDistance < all[(size_t)b].temporaryDistance; });
        kept = kMaxMeshTreesPerFrame;
    }
    // The range covers the mesh trees over the cap and the trees without a renderer, which follow
    // each other after the partitions. Without imposters there is no quad to show them with, and
    // they are dropped for this frame.
    if (imposters)
        for (auto it = m_MeshList.begin() + (long)kept; it != withoutRenderer; ++it)
            singleBillboards.push_back(*it);
    m_MeshList.erase(m_MeshList.begin() + (long)kept, withoutRenderer);
}

// Rebuilds the tree's property block from its stored data, the wind at its place and the fade. The
// renderer's matrix holds nothing but the position, so scale, lean and flattening reach the shader
// through this block.
void TreeRenderer::SetMeshTreeProperties(int64_t index, LegacyTreeInstanceRenderer& renderer, float fade, float time,
                                         float squash, const Vector3f& forward)
{
    const TreeInstance& instance = m_Database->GetInstances()[(size_t)index];
    const TreeDatabase::Prototype& p = m_Database->GetPrototypes()[(size_t)instance.index];
    const Vector3f w = TreeWorldPosition(instance, m_TerrainPosition, m_TerrainSize);
    const AABB windBounds{
        w, Vector3f(instance.widthScale * p.bounds.m_Extent.x, instance.heightScale * p.bounds.m_Extent.y,
                    instance.widthScale * p.bounds.m_Extent.z)};
    // Walks from r over the four bytes of the colour, which relies on r, g, b and a lying next to
    // each other.
    const uint8_t* c = &instance.color.r;
    const uint8_t* l = &instance.lightmapColor.r;
    float colour[4];
    for (int k = 0; k < 4; ++k)
        colour[k] = (float)(((uint32_t)c[k] * ((uint32_t)l[k] + 1u)) >> 8) / 255.0f;
    WindManager* windManager = WindManager::GetInstance();
    const Vector4f wind =
        windManager != nullptr ? windManager->ComputeWindForce(windBounds) : Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    // The bend goes down with the fade, so a tree stands upright by the time only its billboard is
    // left.
    const float bend = fade * p.bendFactor;
    const float a = bend * kDeg2Rad * wind.w;
    // The noise input moves with time, which makes the tree sway, and it depends on the position,
    // so neighbours do not move in step.
    const float na = PerlinNoise2D(w.x * 0.22f - time * 4.7f, w.x * 9.005f);
    const float nb = PerlinNoise2D(w.z * 0.22f - time * 4.3f, w.z * 9.005f);
    // The noise is shifted and scaled before use: -0.69 gives 0 and 0.793 gives 1, which is then
    // 0.7 of the angle a about x and 0.5 of it about z.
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
    // The last component is half the scaled tree width times the squash factor: width 3.8, scale 2
    // and squash 1 give 3.8.
    const float plane[4] = {forward.x, forward.y, forward.z, p.treeWidth * instance.widthScale * 0.5f * squash};
    block.AddVector(names.squashPlane, plane);
    // A full mesh gets 1, a tree at the end of its fade 0.04, and one halfway 0.52. The mesh is
    // thus flattened towards the view plane as the billboard takes over.
    block.AddFloat(names.squashAmount, fade + (1.0f - fade) * 0.04f);
    const float windValues[4] = {wind.x, wind.y, wind.z, wind.w};
    block.AddVector(names.wind, windValues);
    // Computed after the last value is added, so that the hash covers the whole block.
    block.ComputeHash();
}

// Reads the database's current list by index. The renderer is therefore valid only for the list it
// was created from.
const TreeInstance& TreeIntermediateRenderer::GetTreeInstance() const
{
    return m_Owner->GetDatabase()->GetInstances()[(size_t)m_Instance];
}

// A binary search, which works because BuildLODPrototypeData inserts the entries in ascending
// order of id. The result points into the vector and is lost when that changes.
const LODTreeRendererInfo* LODTreePrototype::Find(int32_t rendererID) const
{
    auto found = std::lower_bound(renderers.begin(), renderers.end(), rendererID,
                                  [](const LODTreeRendererInfo& info, int32_t id) { return info.rendererID < id; });
    return found != renderers.end() && found->rendererID == rendererID ? &*found : nullptr;
}

void LODTreeInstanceRenderer::Render(int subsetIndex, const ChannelAssigns& channels)
{
    DrawTreeMesh(m_Mesh, subsetIndex, channels);
}

void LODTreeInstanceRenderer::DrawBatched(const BatchEntry* entries, int count, bool mergeMeshes,
                                          const ChannelAssigns& channels)
{
    DrawTreeMeshesBatched(entries, count, mergeMeshes, channels);
}

// In contrast to the legacy renderer the list is that of the prefab's own renderer, so the
// materials are shared and not copies.
PPtr<Vantu::Material> LODTreeInstanceRenderer::GetMaterial(int i) const
{
    if (m_Materials == nullptr || i < 0 || (size_t)i >= m_Materials->size())
        return PPtr<Vantu::Material>();
    return (*m_Materials)[(size_t)i];
}

namespace
{
// The batch manager's camera block, then the renderer's own when it is
// another one.
void ApplyBillboardProperties(GfxDevice& device, const BaseRenderer& renderer)
{
    const BillboardBatchManager* manager = BillboardBatchManager::Get();
    const MaterialPropertyBlock* camera = manager != nullptr ? &manager->GetCameraProperties() : nullptr;
    if (camera != nullptr)
        device.SetMaterialProperties(*camera);
    const MaterialPropertyBlock* own = renderer.GetCustomProperties();
    if (own != nullptr && own != camera)
        device.SetMaterialProperties(*own);
}
}  // namespace

// The no-wind flag is worked out from the material, so the two are set together; changing the
// material alone would leave an outdated flag.
void BillboardTreeInstanceRenderer::SetMaterialAndMesh(Vantu::Material* material, Mesh* mesh)
{
    m_Material = PPtr<Vantu::Material>(material);
    m_Mesh = mesh;
    m_NoWind = MaterialHasNoWind(material) ? 1 : 0;
}

// Sets the tree's scales, rotation and wind time in a block of their own and draws the quad. The
// shared billboard properties must be on the device by now: Render and DrawBatched apply them
// first.
void BillboardTreeInstanceRenderer::DrawOne(const ChannelAssigns& channels)
{
    GfxDevice* device = GetGfxDevice();
    if (m_Mesh == nullptr || device == nullptr)
        return;
    {
        const TreeInstance& instance = GetTreeInstance();
        MaterialPropertyBlock block(kMemTempAlloc);
        const float value[4] = {instance.widthScale, instance.heightScale, instance.rotation, m_WindTime};
        block.AddVector(FastPropertyName::Intern("_InstanceData"), value);
        block.ComputeHash();
        device->SetMaterialProperties(block);
    }
    DrawMeshSubMesh(channels, m_Mesh, 0);
}

void BillboardTreeInstanceRenderer::Render(int, const ChannelAssigns& channels)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    ApplyBillboardProperties(*device, *this);
    DrawOne(channels);
}

void BillboardTreeInstanceRenderer::DrawBatched(const BatchEntry* entries, int count, bool mergeMeshes,
                                                const ChannelAssigns& channels)
{
    GfxDevice* device = GetGfxDevice();
    if (entries == nullptr || count <= 0 || device == nullptr)
        return;
    // The properties of the first entry are applied once and serve the whole call. What differs
    // from tree to tree goes through the instance data.
    ApplyBillboardProperties(*device, *entries[0].renderer);
    BillboardBatchManager* manager = BillboardBatchManager::Get();
    auto drawRun = [&](int first, int n)
    {
        BillboardTreeInstanceRenderer* head = static_cast<BillboardTreeInstanceRenderer*>(entries[first].renderer);
        if (n > 1 && manager != nullptr && manager->BeginBatch(head->m_Material, channels))
        {
            for (int i = first; i < first + n; ++i)
            {
                const BillboardTreeInstanceRenderer* r =
                    static_cast<const BillboardTreeInstanceRenderer*>(entries[i].renderer);
                const TreeInstance& instance = r->GetTreeInstance();
                // The position is read from the matrix's last column. The matrix was made by
                // TranslationMatrix and holds nothing else, so scales and rotation are taken from
                // the instance.
                const Matrix4x4f& world = entries[i].worldMatrix;
                manager->AddInstance(r->m_AssetID, Vector3f(world.Get(0, 3), world.Get(1, 3), world.Get(2, 3)),
                                     instance.widthScale, instance.heightScale, instance.rotation, r->m_WindTime);
            }
            manager->FlushBatch();
            return;
        }
        // One node, or a material no batch group owns: one by one.
        for (int i = first; i < first + n; ++i)
        {
            // Trees drawn one by one need their own object matrix on the device; in a merged batch
            // the position is passed to the manager instead.
            SetupObjectMatrix(*device, entries[i].worldMatrix, entries[i].transformType);
            static_cast<BillboardTreeInstanceRenderer*>(entries[i].renderer)->DrawOne(channels);
        }
    };
    if (!mergeMeshes)
    {
        for (int i = 0; i < count; ++i)
            drawRun(i, 1);
        return;
    }
    int runStart = 0;
    uint32_t vertexTotal = 0, indexTotal = 0;
    for (int i = 0; i < count; ++i)
    {
        const Mesh* mesh = static_cast<const BillboardTreeInstanceRenderer*>(entries[i].renderer)->m_Mesh;
        const uint32_t vertices = mesh != nullptr ? mesh->GetVertexCount() : 0;
        const uint32_t indices = mesh != nullptr && mesh->GetSubMeshCount() > 0 ? mesh->GetSubMesh(0).indexCount : 0;
        // Closed before a node that would take the run past the 16-bit
        // index range as well as after the one reaching a limit.
        if (i > runStart && vertexTotal + vertices > kMaxRunVertices)
        {
            drawRun(runStart, i - runStart);
            runStart = i;
            vertexTotal = indexTotal = 0;
        }
        vertexTotal += vertices;
        indexTotal += indices;
        if (vertexTotal >= kMaxRunVertices || indexTotal >= kMaxRunIndices)
        {
            drawRun(runStart, i + 1 - runStart);
            runStart = i + 1;
            vertexTotal = indexTotal = 0;
        }
    }
    // Draws what is left after the last full run. If that run ended on the last entry, runStart
    // equals count and nothing remains.
    if (runStart < count)
        drawRun(runStart, count - runStart);
}

// Builds one entry per prototype at the same index; prototypes without a LOD group keep an empty
// entry. An entry holds the group's mesh renderers with their LODs and local matrices, the wind
// asset and the scale of the root.
void TreeRenderer::BuildLODPrototypeData()
{
    const std::vector<TreeDatabase::Prototype>& prototypes = m_Database->GetPrototypes();
    m_LODPrototypes.assign(prototypes.size(), LODTreePrototype());
    for (size_t i = 0; i < prototypes.size(); ++i)
    {
        const TreeDatabase::Prototype& p = prototypes[i];
        LODGroup* group = p.kind == kTreePrototypeLOD ? Resolve<LODGroup>(p.lodGroup) : nullptr;
        if (group == nullptr)
            continue;
        LODTreePrototype& data = m_LODPrototypes[i];
        for (int k = 0; k < group->GetLODCount(); ++k)
            for (const LODRenderer& listed : group->LevelAt(k).renderers)
            {
                Renderer* renderer = listed.renderer;
                if (renderer == nullptr || !renderer->IsDerivedFromClassID(ClassID(MeshRenderer)))
                    continue;
                const int32_t id = renderer->GetInstanceID();
                // Finds the sorted place for the id. If the renderer is already there from an
                // earlier LOD, its entry is reused and just gains another bit.
                auto at =
                    std::lower_bound(data.renderers.begin(), data.renderers.end(), id,
                                     [](const LODTreeRendererInfo& info, int32_t v) { return info.rendererID < v; });
                if (at == data.renderers.end() || at->rendererID != id)
                {
                    LODTreeRendererInfo info;
                    info.rendererID = id;
                    info.lodMask = 0;
                    info.localMatrix.SetIdentity();
                    if (Vantu::GameObject* holder = renderer->GetGameObject())
                        if (Transform* transform = holder->GetTransform())
                            info.localMatrix.SetTRS(transform->GetLocalPosition(), transform->GetLocalRotation(),
                                                    transform->GetLocalScale());
                    at = data.renderers.insert(at, info);
                }
                // Bit k stands for LOD k, so a renderer listed in LOD 0 and LOD 2 ends up with 1 +
                // 4 = 5.
                at->lodMask |= 1u << (uint32_t(k) & 31u);
            }
        // The first tree met per LOD decides it; one without an asset lets
        // the search go on with the next LOD.
        for (int k = 0; k < group->GetLODCount() && data.windAssetID == 0; ++k)
            for (const LODRenderer& listed : group->LevelAt(k).renderers)
            {
                Renderer* renderer = listed.renderer;
                Vantu::GameObject* holder = renderer != nullptr ? renderer->GetGameObject() : nullptr;
                Tree* tree =
                    holder != nullptr ? static_cast<Tree*>(holder->GetComponentExactClassID(ClassID(Tree))) : nullptr;
                if (tree == nullptr)
                    continue;
                data.windAssetID = tree->GetTreeWindAsset().GetInstanceID();
                break;
            }
        // The id is kept beside the pointer, so RefreshWindAssets can resolve it again and notice
        // when the asset has been replaced or has gone.
        data.windAsset = Resolve<TreeWindAsset>(data.windAssetID);
        if (Vantu::GameObject* root = group->GetGameObject())
            if (Transform* transform = root->GetTransform())
                data.rootScale = transform->GetWorldScaleLossy();
    }
}

// Takes a reference for each LOD prototype with a drawable billboard. The ids of the material and
// mesh are noted so that SyncFrameState can tell when the manager has others.
void TreeRenderer::RegisterBillboardAssets()
{
    BillboardBatchManager* manager = BillboardBatchManager::Get();
    if (manager == nullptr)
        return;
    for (const TreeDatabase::Prototype& p : m_Database->GetPrototypes())
    {
        BillboardRenderer* renderer = p.kind == kTreePrototypeLOD ? ValidBillboardRenderer(p) : nullptr;
        if (renderer == nullptr)
            continue;
        TreeBillboardAsset entry;
        entry.assetID = renderer->GetBillboard().GetInstanceID();
        manager->AddReference(entry.assetID);
        Vantu::Material* material = manager->GetTreeMaterial(entry.assetID);
        Mesh* mesh = manager->GetMesh(entry.assetID);
        entry.materialID = material != nullptr ? material->GetInstanceID() : 0;
        entry.meshID = mesh != nullptr ? mesh->GetInstanceID() : 0;
        m_BillboardAssets.push_back(std::move(entry));
    }
}

// Creates what one LOD tree needs: a LOD record, wind state if its prototype has a wind asset, a
// node for the mesh renderers of its levels and one for the billboard. On the early returns the
// tree's entry in the index table stays at -1.
void TreeRenderer::CreateLODTreeRenderers(int32_t j)
{
    const TreeInstance& instance = m_Database->GetInstances()[(size_t)j];
    const TreeDatabase::Prototype& p = m_Database->GetPrototypes()[(size_t)instance.index];
    LODGroup* group = Resolve<LODGroup>(p.lodGroup);
    if (group == nullptr || group->GetLODCount() == 0)
        return;
    // Scene nodes carry the LOD index in 16 bits: later trees would pick
    // another tree's levels.
    if (m_LODArray->GetRecordCount() > 0xFFFF)
        return;
    const LODTreePrototype& data = m_LODPrototypes[(size_t)instance.index];
    // The tree's first node will have this index. Legacy indices share the table, which is why
    // GetLegacyRenderer compares the instance.
    m_InstanceRendererIndex[(size_t)j] = (int32_t)m_LODNodes.size();
    const Vector3f w = TreeWorldPosition(instance, m_TerrainPosition, m_TerrainSize);
    Matrix4x4f matrix;
    matrix.SetTRS(w, EulerToQuaternion(Vector3f(0.0f, instance.rotation, 0.0f)),
                  Vector3f(instance.widthScale, instance.heightScale, instance.widthScale));
    BillboardRenderer* billboard = ValidBillboardRenderer(p);
    // A drawable billboard takes up the last level: of 3 LODs, 2 are then searched for meshes.
    // Without one the search covers all 3 levels.
    const int meshLODs = group->GetLODCount() - (billboard != nullptr ? 1 : 0);

    int32_t windIndex = -1;
    if (data.windAsset != nullptr)
    {
        // Each wind instance is allocated on its own, so the property blocks inside stay at their
        // address while the vector grows. Renderers are later given pointers to these blocks.
        std::unique_ptr<TreeWindInstance> wind(new TreeWindInstance());
        wind->prototype = (uint16_t)instance.index;
        TransformAABB(p.bounds, matrix, wind->bounds);
        wind->windAsset = data.windAsset;
        wind->clocks.Clear();
        // A block is laid out only if the tree has a part that uses it, and GetWindProperties
        // fills only the blocks that are laid out.
        if (meshLODs > 0)
        {
            TreeWindManager::SetupPropertyBlock(wind->meshProperties, false);
            wind->meshLaidOut = true;
        }
        if (billboard != nullptr)
        {
            TreeWindManager::SetupPropertyBlock(wind->billboardProperties, true);
            wind->billboardLaidOut = true;
        }
        windIndex = (int32_t)m_WindInstances.size();
        m_WindInstances.push_back(std::move(wind));
    }

    const Vector3f& root = data.rootScale;
    // The group's size grows with the larger of the tree's two scales, each multiplied by the
    // scale of the prefab's root. Size 5 with width scale 1.2, height scale 1.5 and a root scale
    // of 1 gives 7.5.
    const float size =
        group->GetSize() * std::max(instance.widthScale * std::max(root.x, root.z), instance.heightScale * root.y);
    const int32_t lodIndex = m_LODArray->InsertRecord(nullptr, &group->LevelAt(0), group->GetLODCount(), w, size);
    const uint16_t lodSet = (uint16_t)HandleAllocator::GetIndex(m_LODArray->GetHandle());
    // Bit 1 marks a tree scaled to nothing, and bit 2, added for billboards below, a missing
    // material or mesh. CollectCullData hides the node if either is set.
    const uint8_t scaledAway = instance.widthScale == 0.0f || instance.heightScale == 0.0f ? 1 : 0;
    // Adds to the four LOD lists at once, so one index stands for the same node in all of them.
    // The bounds are read from the renderer, which must be initialised and placed before.
    auto appendNode = [&](TreeIntermediateRenderer* renderer, uint32_t mask, uint8_t off)
    {
        SceneNode node;
        node.renderer = renderer;
        node.layer = (uint32_t)renderer->GetLayer();
        node.lodDataSet = lodSet;
        node.lodGroup = (uint16_t)lodIndex;
        node.lodMask = mask;
        m_LODNodes.push_back(node);
        m_LODNodeOff.push_back(off);
        m_LODRenderers.push_back(renderer);
        AABB world;
        renderer->GetWorldAABB(world);
        m_LODBounds.push_back(world);
    };

    for (int k = 0; k < meshLODs; ++k)
        for (const LODRenderer& listed : group->LevelAt(k).renderers)
        {
            Renderer* source = listed.renderer;
            if (source == nullptr || !source->IsDerivedFromClassID(ClassID(MeshRenderer)))
                continue;
            Mesh* mesh = static_cast<MeshRenderer*>(source)->GetSharedMesh();
            const LODTreeRendererInfo* info = data.Find(source->GetInstanceID());
            if (mesh == nullptr || info == nullptr)
                continue;
            void* memory = m_Pool.Allocate(sizeof(LODTreeInstanceRenderer), alignof(LODTreeInstanceRenderer));
            if (memory == nullptr)
                continue;
            const std::vector<PPtr<Vantu::Material>>& materials = source->GetMaterials();
            // The first material decides for the whole renderer; one without materials counts as
            // having no wind.
            const bool noWind = materials.empty() || MaterialHasNoWind(materials[0]);
            LODTreeInstanceRenderer* renderer =
                new (memory) LODTreeInstanceRenderer(*this, j, mesh, &materials, windIndex, noWind);
            Matrix4x4f placed;
            // Combines the tree's placement with the renderer's local matrix from the prefab, so
            // parts set off from the root keep their offset, turned and scaled with the tree.
            MultiplyMatrices4x4(matrix, info->localMatrix, placed);
            renderer->Initialize(placed, mesh->GetBounds(), PPtr<Vantu::Material>(), 0, source->GetCastShadows(),
                                 source->GetReceiveShadows());
            renderer->Attach(mesh, mesh->GetIntermediateUsers());
            // Copied from the prefab before ApplyProbe runs, since that call leaves a renderer
            // with usage 0 without probes.
            renderer->SetLightProbeUsage(source->GetLightProbeUsage());
            renderer->SetReflectionProbeUsage(source->GetReflectionProbeUsage());
            ApplyProbe(*renderer, j);
            appendNode(renderer, info->lodMask, scaledAway);
        }

    if (billboard == nullptr)
        return;
    const int32_t assetID = billboard->GetBillboard().GetInstanceID();
    TreeBillboardAsset* entry = nullptr;
    for (TreeBillboardAsset& candidate : m_BillboardAssets)
        if (candidate.assetID == assetID)
        {
            entry = &candidate;
            break;
        }
    // Without a registered asset nothing is allocated, and the tree is left with its mesh levels.
    void* memory = entry != nullptr
                       ? m_Pool.Allocate(sizeof(BillboardTreeInstanceRenderer), alignof(BillboardTreeInstanceRenderer))
                       : nullptr;
    if (memory == nullptr)
        return;
    BillboardTreeInstanceRenderer* renderer = new (memory) BillboardTreeInstanceRenderer(*this, j, assetID, windIndex);
    // Just the position goes into the matrix; scale and rotation are read from the instance when
    // the billboard is drawn. It neither casts nor receives shadows.
    renderer->Initialize(TranslationMatrix(w), ScaledPrototypeBounds(p, instance), PPtr<Vantu::Material>(), 0, 0,
                         false);
    renderer->SetLightProbeUsage(billboard->GetLightProbeUsage() == 1 ? 1 : 0);
    BillboardBatchManager* manager = BillboardBatchManager::Get();
    // The manager's camera properties are the starting value. UpdateVisibleTreeWind puts the wind
    // block in their place when the tree has one.
    renderer->SetCustomProperties(manager != nullptr ? &manager->GetCameraProperties() : nullptr);
    Vantu::Material* material = Resolve<Vantu::Material>(entry->materialID);
    Mesh* mesh = Resolve<Mesh>(entry->meshID);
    renderer->SetMaterialAndMesh(material, mesh);
    ApplyProbe(*renderer, j);
    // Taken before appendNode, so the size is the index of the node about to be added.
    // SyncFrameState casts the renderers of these nodes to the billboard type, so no other node
    // may enter this list.
    entry->nodes.push_back((int32_t)m_LODNodes.size());
    const uint8_t missing = material == nullptr || mesh == nullptr ? 2 : 0;
    // The billboard belongs to the last level alone: with 3 LODs the mask is 1 << 2 = 4.
    appendNode(renderer, 1u << (uint32_t(group->GetLODCount() - 1) & 31u), (uint8_t)(scaledAway | missing));
}

// Resolves the wind assets again and passes changed pointers on to the trees' wind instances
// through their prototype index. The renderers hold indices into that list and need no change.
void TreeRenderer::RefreshWindAssets()
{
    bool changed = false;
    for (LODTreePrototype& data : m_LODPrototypes)
    {
        TreeWindAsset* asset = Resolve<TreeWindAsset>(data.windAssetID);
        changed |= asset != data.windAsset;
        data.windAsset = asset;
    }
    if (!changed)
        return;
    for (std::unique_ptr<TreeWindInstance>& wind : m_WindInstances)
        wind->windAsset = m_LODPrototypes[wind->prototype].windAsset;
}

// Copies the global LOD bias and maximum level into the trees' own LOD array, moves the LOD nodes
// to a new layer and picks up billboard materials or meshes the manager has replaced.
void TreeRenderer::SyncFrameState(int layer)
{
    if (LODGroupManager* global = GetLODGroupManager())
    {
        m_LODArray->SetLODBias(global->GetLODBias());
        m_LODArray->SetMaximumLODLevel(global->GetMaximumLODLevel());
    }
    if (layer != m_Layer)
        for (SceneNode& node : m_LODNodes)
            node.layer = (uint32_t)layer;
    BillboardBatchManager* manager = BillboardBatchManager::Get();
    if (manager == nullptr)
        return;
    for (TreeBillboardAsset& entry : m_BillboardAssets)
    {
        Vantu::Material* material = manager->GetTreeMaterial(entry.assetID);
        Mesh* mesh = manager->GetMesh(entry.assetID);
        const int32_t materialID = material != nullptr ? material->GetInstanceID() : 0;
        const int32_t meshID = mesh != nullptr ? mesh->GetInstanceID() : 0;
        if (materialID == entry.materialID && meshID == entry.meshID)
            continue;
        entry.materialID = materialID;
        entry.meshID = meshID;
        const bool missing = material == nullptr || mesh == nullptr;
        for (int32_t node : entry.nodes)
        {
            // Keeps the scaled-to-nothing bit and rewrites the other. A flag of 1 becomes 3 while
            // the material or mesh is missing and 1 again when both are back.
            m_LODNodeOff[(size_t)node] = (uint8_t)((m_LODNodeOff[(size_t)node] & 1) | (missing ? 2 : 0));
            static_cast<BillboardTreeInstanceRenderer*>(m_LODRenderers[(size_t)node])
                ->SetMaterialAndMesh(material, mesh);
        }
    }
}

// Works out a tree's wind on the first request after CollectCullData and answers later ones from
// the stored blocks. An index outside the list, such as the -1 of a renderer without wind, or a
// missing asset gives the default result.
TreeWindProperties TreeRenderer::GetWindProperties(int32_t index, bool billboard)
{
    TreeWindProperties result;
    if (index < 0 || (size_t)index >= m_WindInstances.size() || m_WindInstances[(size_t)index]->windAsset == nullptr)
        return result;
    TreeWindInstance& wind = *m_WindInstances[(size_t)index];
    if ((wind.flags & TreeWindInstance::kPrepared) == 0)
    {
        TreeWindManager* manager = TreeWindManager::GetInstance();
        const TreeWindManager::WindData* data =
            manager != nullptr ? manager->GetWindData(wind.clocks, wind.bounds, *wind.windAsset) : nullptr;
        if (data != nullptr)
            wind.flags |= TreeWindInstance::kHasWind;
        // Set even when the manager had no data, so the other renderers of the tree do not ask
        // again in the same round.
        wind.flags |= TreeWindInstance::kPrepared;
        // Both blocks are filled from the same data and clocks on the first request, whichever
        // kind asked. Mesh levels and billboard of a tree thus move alike.
        if (wind.meshLaidOut)
            TreeWindManager::ApplyToPropertyBlock(wind.meshProperties, true, false, data, wind.clocks);
        if (wind.billboardLaidOut)
            TreeWindManager::ApplyToPropertyBlock(wind.billboardProperties, true, true, data, wind.clocks);
    }
    result.block = billboard ? &wind.billboardProperties : &wind.meshProperties;
    result.time = wind.clocks.m_Clocks[0];
    result.hasWind = (wind.flags & TreeWindInstance::kHasWind) != 0;
    return result;
}

// Gives the visible LOD and billboard nodes their wind properties. The done array needs one entry
// per node and has to be zeroed by the caller before the first list; it may then be passed with
// several lists, and a node that appears in more than one is handled once.
void UpdateVisibleTreeWind(const int32_t* visible, size_t visibleCount, const SceneNode* nodes, size_t nodeCount,
                           uint8_t* done)
{
    if (visible == nullptr || nodes == nullptr || done == nullptr)
        return;
    for (size_t v = 0; v < visibleCount; ++v)
    {
        const int32_t index = visible[v];
        if (index < 0 || (size_t)index >= nodeCount || done[index] != 0)
            continue;
        // The tree list holds nothing but tree renderers.
        TreeIntermediateRenderer* renderer = static_cast<TreeIntermediateRenderer*>(nodes[index].renderer);
        if (renderer != nullptr && renderer->GetKind() == TreeIntermediateRenderer::kLOD)
        {
            LODTreeInstanceRenderer& lod = static_cast<LODTreeInstanceRenderer&>(*renderer);
            // A renderer whose material wants no wind asks with -1, so it gets the default result
            // and does not cause the tree's wind to be worked out.
            const TreeWindProperties wind =
                lod.GetOwner().GetWindProperties(lod.GetNoWind() ? -1 : lod.GetWindIndex(), false);
            lod.SetCustomProperties(wind.block);
            lod.SetHasWindData(wind.hasWind);
        }
        else if (renderer != nullptr && renderer->GetKind() == TreeIntermediateRenderer::kBillboard)
        {
            BillboardTreeInstanceRenderer& board = static_cast<BillboardTreeInstanceRenderer&>(*renderer);
            const TreeWindProperties wind =
                board.GetOwner().GetWindProperties(board.GetNoWind() ? -1 : board.GetWindIndex(), true);
            const BillboardBatchManager* manager = BillboardBatchManager::Get();
            // The camera properties of the manager stand in when there is no wind block, so a
            // billboard that loses its wind does not keep pointing to the old block.
            board.SetCustomProperties(wind.block != nullptr ? wind.block
                                      : manager != nullptr  ? &manager->GetCameraProperties()
                                                            : nullptr);
            board.SetWindTime(wind.time);
        }
        // Also marks nodes of other kinds and those without a renderer, as there is nothing more
        // to do for them.
        done[index] = 1;
    }
}
