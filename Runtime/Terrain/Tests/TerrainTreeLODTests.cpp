/*
 * Checks how TreeRenderer turns LOD tree prefabs into scene nodes, culling data, wind properties
 * and billboard batches. A test calls MakePrefab, then Place for each tree, then Build, which
 * creates the renderer from the database, and finally Frame to run a frame for the fixture's
 * camera. CollectCullData then hands out the nodes and bounds that the wind update works on.
 * Billboards also depend on the global BillboardBatchManager, whose reference counts and
 * per-camera step the tests look at directly. One tree takes four consecutive nodes, so node n
 * belongs to tree n / 4, and n % 4 == 3 is its billboard.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/IntermediateRenderers.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Renderers/BillboardAsset.h"
#include "Runtime/Renderers/BillboardBatchManager.h"
#include "Runtime/Renderers/BillboardRenderer.h"
#include "Runtime/Renderers/LODGroup.h"
#include "Runtime/Renderers/LODGroupManager.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Tests/ShaderPassTestSupport.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/Tree.h"
#include "Runtime/Terrain/TreeRenderer.h"
#include "Runtime/Terrain/TreeWindAsset.h"
#include "Runtime/Terrain/TreeWindManager.h"
#include "Runtime/Utilities/HandleAllocator.h"
#include "Runtime/Wind/WindZone.h"

namespace
{
std::string LODShaderText(const char* name, const char* properties, const char* extra)
{
    return std::string("Shader \"") + name + "\" { Properties { " + properties + " } SubShader { Pass { " +
           ShaderPassTesting::kWhiteProgramsGLES3 + " } } " + extra + " }";
}

// Instance positions are stored as fractions of this size, so 20 world units in z become 0.02.
const Vector3f kLODTerrainSize(1000.0f, 100.0f, 1000.0f);

// Counts the dynamic batches the billboards' batch manager opens.
class BatchCountingDevice : public ShaderPassTesting::CombinerProgramDevice
{
public:
    void BeginDynamicBatching(const ChannelAssigns& channels, uint32_t channelMask, uint32_t stride,
                              VertexDeclaration* vertexDecl, uint32_t vertexCount, uint32_t indexCount,
                              int topology) override
    {
        // Counts first, then forwards, so the base device still records the draw that follows.
        ++batches;
        CombinerProgramDevice::BeginDynamicBatching(channels, channelMask, stride, vertexDecl, vertexCount, indexCount,
                                                    topology);
    }
    int batches = 0;
};

// LOD tree prefabs on a 1000 x 1000 terrain, the first LOD at screen
// height 0.5: LOD 0 holds renderer A, LOD 1 renderers A and B (B carries
// the wind asset), LOD 2 a billboard.
class TerrainTreeLOD : public testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureEngineClassesInitialized(); }
    void SetUp() override
    {
        Shadrel::InitializeShaderSystem();
        SetGfxDevice(&m_Device);
        GetShaderGlobalState().keywordWordCount = 2;
        // The billboard checks go through this global manager, so a missing one stops the test
        // here rather than at a null pointer later.
        ASSERT_NE(BillboardBatchManager::Get(), nullptr);
        m_Data = Make<TerrainData>();
        m_TreeShader = Make<Shader>();
        // "_WindQuality" has to be declared in the shader, as MakeMaterial sets it on the
        // materials it makes.
        ASSERT_TRUE(m_TreeShader->SetScriptTextAndApply(
            LODShaderText("Tests/LOD Tree", "_WindQuality (\"Wind\", Float) = 1", "")));
        m_Mesh = Make<Mesh>();
        m_Mesh->SetBounds(AABB{Vector3f(0.0f, 5.0f, 0.0f), Vector3f(2.0f, 5.0f, 2.0f)});
        m_WindAsset = Make<TreeWindAsset>();
        // Comes after the tree shader, because the billboard asset's material is created with it.
        m_Asset = MakeBillboardAsset();

        Vantu::GameObject* eye = MakeObject("Eye", "Camera");
        eye->GetTransform()->SetPosition(Vector3f(500.0f, 10.0f, 0.0f));
        m_Camera = static_cast<Camera*>(eye->GetComponentExactClassID(ClassID(Camera)));
        // Made current for the whole test. TearDown clears it before the camera's object is
        // destroyed.
        GetRenderManager().SetCurrentCamera(m_Camera);
    }
    void TearDown() override
    {
        // The renderer goes first: it was built on the database that is cleaned up below, and its
        // end gives back its billboard asset reference.
        m_Renderer.reset();
        m_Camera->GetIntermediateRenderers().Clear(0);
        GetRenderManager().SetCurrentCamera(nullptr);
        m_Data->GetTreeDatabase().Cleanup();
        // Game objects go before the made assets, so no renderer component outlives the mesh,
        // materials or billboard asset it points to.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroyObjectHighLevel(*it, true);
        Renderer::ProcessPendingRenderers();
        for (auto it = m_Made.rbegin(); it != m_Made.rend(); ++it)
            DestroySingleObject(*it);
        // Called once more after the assets are gone and before the shader system shuts down, so
        // the billboard code meets their loss while that system is still up.
        BillboardRenderer::OnCameraWillRender();
        Shader::ShutdownShaderSystem();
        SetGfxDevice(nullptr);
        DestroyShaderGlobalState();
    }
    template <class T>
    T* Make()
    {
        T* object = MakeLiveObject<T>();
        m_Made.push_back(object);
        return object;
    }
    template <class T>
    T* Add(Vantu::GameObject& object)
    {
        return static_cast<T*>(AddComponent(object, T::kClassID, nullptr, nullptr));
    }
    // The component list ends at the first null, so without a component name the object has a
    // Transform alone.
    Vantu::GameObject* MakeObject(const char* name, const char* component = nullptr)
    {
        Vantu::GameObject* object = CreateGameObject(name, "Transform", component, nullptr);
        m_Objects.push_back(object);
        return object;
    }
    BillboardAsset* MakeBillboardAsset()
    {
        BillboardAsset* asset = Make<BillboardAsset>();
        BillboardData& data = asset->GetWritableData();
        data.width = 2.0f;
        data.height = 4.0f;
        // One image rectangle and one rotated flag: the two arrays run in parallel, with an entry
        // per image.
        data.imageTexCoords.push_back(BillboardRect(Vector4f(0.0f, 0.0f, 0.5f, 0.5f)));
        data.rotated.push_back(0);
        // Bit 0 of v is x and bit 1 is y, which gives the corners (0,0), (1,0), (0,1) and (1,1).
        for (int v = 0; v < 4; ++v)
            data.vertices.push_back(BillboardVertex(Vector2f(float(v & 1), float(v >> 1))));
        // Two triangles, 0-1-2 and 2-1-3, share the diagonal from corner 1 to corner 2 and cover
        // the quad.
        for (uint16_t i : {0, 1, 2, 2, 1, 3})
            data.indices.push_back(i);
        data.material = MakeMaterial(1.0f);
        return asset;
    }
    Vantu::Material* MakeMaterial(float windQuality)
    {
        Vantu::Material* material = Make<Vantu::Material>();
        material->SetShader(m_TreeShader);
        material->SetFloat(FastPropertyName::Intern("_WindQuality"), windQuality);
        return material;
    }
    // Renderers share the mesh, but each gets a material of its own, so the wind quality can
    // differ between A and B.
    MeshRenderer* MakeMeshRenderer(const char* name, float windQuality)
    {
        Vantu::GameObject* holder = MakeObject(name);
        MeshRenderer* renderer = Add<MeshRenderer>(*holder);
        renderer->SetSharedMesh(PPtr<Mesh>(m_Mesh));
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(MakeMaterial(windQuality), 0);
        return renderer;
    }
    // The prefab described above; A's material has the given wind quality.
    void MakePrefab(float windQualityA = 1.0f)
    {
        Vantu::GameObject* prefab = MakeObject("lod tree");
        prefab->SetIsPersistent(true);
        // Uneven on purpose for the LOD size: the y factor of 3 can outweigh a tree's width scale.
        prefab->GetTransform()->SetLocalScale(Vector3f(1.0f, 3.0f, 1.0f));
        m_A = MakeMeshRenderer("A", windQualityA);
        m_B = MakeMeshRenderer("B", 1.0f);
        // The offset of 2 in y shows up again in B's local matrix and in the world bounds of its
        // instances.
        m_B->GetGameObject()->GetTransform()->SetLocalPosition(Vector3f(0.0f, 2.0f, 0.0f));
        // A tree on B only: LOD 0 has none, LOD 1's counts.
        Add<Tree>(*m_B->GetGameObject())->SetTreeWindAsset(PPtr<TreeWindAsset>(m_WindAsset));
        m_Billboard = Add<BillboardRenderer>(*MakeObject("billboard"));
        m_Billboard->SetBillboard(PPtr<BillboardAsset>(m_Asset));
        LODGroup* group = Add<LODGroup>(*prefab);
        group->SetSize(4.0f);
        std::vector<LOD> levels(3);
        const float heights[3] = {0.5f, 0.25f, 0.1f};
        for (int i = 0; i < 3; ++i)
            levels[(size_t)i].screenRelativeHeight = heights[i];
        levels[0].renderers = {LODRenderer{PPtr<Renderer>(m_A)}};
        // B is listed before A here, and the instance nodes keep this order: A for LOD 0, then B
        // and A for LOD 1.
        levels[1].renderers = {LODRenderer{PPtr<Renderer>(m_B)}, LODRenderer{PPtr<Renderer>(m_A)}};
        levels[2].renderers = {LODRenderer{PPtr<Renderer>(m_Billboard)}};
        group->GetLODs() = levels;
        TreeDatabase& trees = m_Data->GetTreeDatabase();
        TreePrototype prototype;
        prototype.prefab = prefab;
        trees.GetTreePrototypes().push_back(prototype);
        trees.RefreshPrototypes();
        ASSERT_EQ(trees.GetPrototypes()[0].kind, kTreePrototypeLOD);
    }
    // Takes world x and z and stores them as fractions of the terrain size; x = 500 becomes 0.5.
    // Place trees before Build, or call ReloadTrees after changing the instances.
    void Place(float x, float z, float widthScale = 1.0f, float heightScale = 1.0f)
    {
        TreeInstance instance;
        instance.position = Vector3f(x / kLODTerrainSize.x, 0.0f, z / kLODTerrainSize.z);
        instance.widthScale = widthScale;
        instance.heightScale = heightScale;
        m_Data->GetTreeDatabase().GetInstances().push_back(instance);
    }
    TreeRenderer& Build()
    {
        m_Renderer.reset(new TreeRenderer(m_Data->GetTreeDatabase(), kLODTerrainSize, Vector3f(0.0f, 0.0f, 0.0f)));
        return *m_Renderer;
    }
    // Needs Build first, since m_Renderer is empty until then. The layer is the one argument that
    // a test varies.
    void Frame(int layer = 0) { m_Renderer->Render(*m_Camera, m_Lights, layer, 5000.0f, 50.0f, 5.0f); }

    BatchCountingDevice m_Device;
    TerrainData* m_Data = nullptr;
    Shader* m_TreeShader = nullptr;
    Mesh* m_Mesh = nullptr;
    TreeWindAsset* m_WindAsset = nullptr;
    BillboardAsset* m_Asset = nullptr;
    MeshRenderer* m_A = nullptr;
    MeshRenderer* m_B = nullptr;
    BillboardRenderer* m_Billboard = nullptr;
    Camera* m_Camera = nullptr;
    dynamic_array<Light*> m_Lights{kMemTempAlloc};
    std::vector<Object*> m_Made;
    std::vector<Vantu::GameObject*> m_Objects;
    // Created by Build and released early by TearDown, or by a test that checks what its end gives
    // back.
    std::unique_ptr<TreeRenderer> m_Renderer;
};
}  // namespace

// One info per renderer with the LODs it is listed in; one instance
// renderer per listing, the billboard on the last LOD's bit only, the LOD
// size from both scales and the root scale, and a tree scaled to nothing
// keeps its renderers but culls nothing.
TEST_F(TerrainTreeLOD, RenderersMasksWindAndLODSize)
{
    MakePrefab();
    Place(500.0f, 20.0f, 2.0f, 1.0f);
    // Width scale 0 makes this the tree that is scaled to nothing. Its four nodes exist but are
    // expected to be disabled.
    Place(510.0f, 20.0f, 0.0f, 1.0f);
    TreeRenderer& renderer = Build();

    const LODTreePrototype& data = renderer.GetLODPrototypes()[0];
    ASSERT_EQ(data.renderers.size(), 2u);
    // The infos are ordered by renderer ID, not by LOD, so the checks below look them up with
    // Find.
    EXPECT_LT(data.renderers[0].rendererID, data.renderers[1].rendererID);
    // A is listed in LODs 0 and 1, so its mask is 1 + 2 = 3. B is in LOD 1 alone, which gives 2.
    EXPECT_EQ(data.Find(m_A->GetInstanceID())->lodMask, 3u);
    EXPECT_EQ(data.Find(m_B->GetInstanceID())->lodMask, 2u);
    EXPECT_EQ(data.Find(m_B->GetInstanceID())->localMatrix.Get(1, 3), 2.0f);
    EXPECT_EQ(data.windAssetID, m_WindAsset->GetInstanceID());
    EXPECT_EQ(data.rootScale, Vector3f(1.0f, 3.0f, 1.0f));

    // Per instance: A in LOD 0, then LOD 1's B and A, then the billboard.
    const dynamic_array<SceneNode>& nodes = renderer.GetLODNodes();
    // Two trees with four listings each. A counts twice, because it is listed in two LODs.
    ASSERT_EQ(nodes.size(), 8u);
    EXPECT_EQ(renderer.GetInstanceRendererIndex()[0], 0);
    EXPECT_EQ(renderer.GetInstanceRendererIndex()[1], 4);
    // Both of A's nodes carry its full mask of 3, not just the bit of the listing they came from.
    // The billboard's 4 is the bit of LOD 2.
    const uint32_t masks[4] = {3u, 2u, 3u, 4u};
    const uint16_t slot = (uint16_t)HandleAllocator::GetIndex(renderer.GetLODArray().GetHandle());
    EXPECT_NE(slot, 0u);
    for (size_t k = 0; k < 8; ++k)
    {
        SCOPED_TRACE(k);
        EXPECT_EQ(nodes[k].lodMask, masks[k % 4]);
        EXPECT_EQ(nodes[k].lodDataSet, slot);
        // Tree i uses LOD record i + 1. That is why two trees give a record count of 3 below.
        EXPECT_EQ(nodes[k].lodGroup, k < 4 ? 1u : 2u);
        const TreeIntermediateRenderer* r = renderer.GetLODRenderers()[k];
        EXPECT_EQ(r->GetKind(), k % 4 == 3 ? TreeIntermediateRenderer::kBillboard : TreeIntermediateRenderer::kLOD);
        EXPECT_EQ(r->GetInstanceIndex(), (int32_t)(k / 4));
        EXPECT_EQ(renderer.IsLODNodeEnabled(k), k < 4);
    }
    // 4 x max(2 x 1, 1 x 3) = 12 over the first LOD's height 0.5.
    ASSERT_EQ(renderer.GetLODArray().GetRecordCount(), 3u);
    EXPECT_FLOAT_EQ(renderer.GetLODArray().GetRecord(1).thresholds[0], 24.0f);
    // The stored fractions times the terrain size: 0.5 x 1000 and 0.02 x 1000.
    EXPECT_EQ(renderer.GetLODArray().GetRecord(1).referencePoint, Vector3f(500.0f, 0.0f, 20.0f));

    // Mesh renderers sit at the instance matrix times their local one.
    AABB world;
    // Node 1 is the first tree's B. The cast is needed because GetWorldAABB is not const.
    const_cast<TreeIntermediateRenderer*>(renderer.GetLODRenderers()[1])->GetWorldAABB(world);
    EXPECT_NEAR(world.m_Center.y, 2.0f + 5.0f, 1e-4f);
    // The mesh extent of 2 times the width scale of 2. The height scale is 1, so the centre above
    // is just B's offset plus the mesh centre.
    EXPECT_NEAR(world.m_Extent.x, 4.0f, 1e-4f);

    // One wind instance per tree, not per renderer, and the disabled tree has one too. Node 4 is
    // the second tree's first, so its wind index is 1.
    ASSERT_EQ(renderer.GetWindInstanceCount(), 2u);
    EXPECT_EQ(static_cast<const LODTreeInstanceRenderer*>(renderer.GetLODRenderers()[4])->GetWindIndex(), 1);
    ASSERT_EQ(renderer.GetBillboardAssets().size(), 1u);
    EXPECT_EQ(renderer.GetBillboardAssets()[0].nodes, (std::vector<int32_t>{3, 7}));

    dynamic_array<SceneNode> culled(kMemTempAlloc);
    dynamic_array<AABB> bounds(kMemTempAlloc);
    renderer.CollectCullData(culled, bounds);
    ASSERT_EQ(culled.size(), 8u);
    EXPECT_NE(culled[3].renderer, nullptr);
    // A disabled node keeps its place with a null renderer, so positions in the culling arrays
    // still match the LOD node indices.
    EXPECT_EQ(culled[4].renderer, nullptr);
    EXPECT_EQ(bounds.size(), 8u);

    // A new layer reaches every LOD node at the next frame.
    Frame(6);
    EXPECT_EQ(renderer.GetLODNodes()[5].layer, 6u);

    // The asset goes: the batch manager drops its material and mesh, and the
    // billboards are switched off at the next frame.
    m_Made.erase(std::find(m_Made.begin(), m_Made.end(), m_Asset));
    DestroySingleObject(m_Asset);
    Matrix4x4f view;
    view.SetIdentity();
    // The manager takes its camera step before the next frame, so that the frame finds the entry
    // already without material and mesh.
    BillboardBatchManager::Get()->OnCameraWillRender(0xFFFFFFFFu, view);
    Frame(6);
    EXPECT_FALSE(renderer.IsLODNodeEnabled(3));
    // Node 2 is the same tree's mesh renderer. Losing the billboard asset must not switch it off.
    EXPECT_TRUE(renderer.IsLODNodeEnabled(2));
    EXPECT_EQ(renderer.GetLODRenderers()[3]->GetMesh(), nullptr);
    EXPECT_EQ(renderer.GetBillboardAssets()[0].materialID, 0);
}

// Visible renderers get their tree's wind once per culling; a renderer whose
// material has wind quality 0 asks for none, and a mesh without wind data
// may batch again.
TEST_F(TerrainTreeLOD, VisibleRenderersTakeTheTreeWindOnce)
{
    // Wind quality 0 goes to A alone, so one tree holds a renderer without wind and one with it.
    MakePrefab(0.0f);
    Place(500.0f, 20.0f);
    Vantu::GameObject* zone = MakeObject("Wind");
    Add<WindZone>(*zone)->m_Mode = kWindZoneDirectional;
    zone->SetActive(true);
    // The directional zone alone is not enough: the asset gets non-zero responses, and
    // SetParamsChanged announces the direct writes to its parameters.
    m_WindAsset->m_Wind.m_Params.m_StrengthResponse = 1.0f;
    m_WindAsset->m_Wind.m_Params.m_DirectionResponse = 1.0f;
    m_WindAsset->SetParamsChanged();
    // The global wind reads zero until an update at a time other than 0.
    TreeWindManager* winds = TreeWindManager::GetInstance();
    ASSERT_NE(winds, nullptr);
    winds->Update(0.5f);
    TreeRenderer& renderer = Build();
    Frame();
    dynamic_array<SceneNode> nodes(kMemTempAlloc);
    dynamic_array<AABB> bounds(kMemTempAlloc);
    renderer.CollectCullData(nodes, bounds);
    ASSERT_EQ(nodes.size(), 4u);
    const int32_t visible[4] = {0, 1, 2, 3};
    // One flag per node. UpdateVisibleTreeWind sets it on a visit and skips nodes that already
    // have it.
    uint8_t done[4] = {0, 0, 0, 0};
    UpdateVisibleTreeWind(visible, 4, nodes.data(), nodes.size(), done);
    // A's nodes count as done too, although they take no wind, so they are not looked at again in
    // this culling.
    EXPECT_EQ(std::vector<uint8_t>(done, done + 4), std::vector<uint8_t>(4, 1));

    // Node 0 is A from LOD 0 and node 1 is B from LOD 1. Both belong to tree 0, whose wind
    // instance is read below.
    const LODTreeInstanceRenderer* a = static_cast<const LODTreeInstanceRenderer*>(renderer.GetLODRenderers()[0]);
    const LODTreeInstanceRenderer* b = static_cast<const LODTreeInstanceRenderer*>(renderer.GetLODRenderers()[1]);
    const TreeWindInstance* wind = renderer.GetWindInstance(0);
    ASSERT_NE(wind, nullptr);
    EXPECT_TRUE(a->GetNoWind());
    EXPECT_EQ(a->GetCustomProperties(), nullptr);
    EXPECT_TRUE(a->SupportsBatchedDraw());
    ASSERT_FALSE(b->GetNoWind());
    // Compared by address: the renderer points at the tree's own property block instead of holding
    // a copy.
    EXPECT_EQ(b->GetCustomProperties(), &wind->meshProperties);
    EXPECT_EQ(wind->flags, TreeWindInstance::kPrepared | TreeWindInstance::kHasWind);
    EXPECT_TRUE(b->HasWindData());
    // B now draws with a property block of its own tree, so it cannot be batched with other trees.
    EXPECT_FALSE(b->SupportsBatchedDraw());
    const float* enabled = wind->meshProperties.GetFloat(FastPropertyName::Intern("_WindEnabled"));
    // GetFloat gives a pointer that is null when the block lacks the property, so this comes
    // before the value is read.
    ASSERT_NE(enabled, nullptr);
    EXPECT_EQ(*enabled, 1.0f);
    // The billboard draws the batch manager's material: with wind quality it
    // takes the reduced wind block, without it keeps the default block.
    const BillboardTreeInstanceRenderer* board =
        static_cast<const BillboardTreeInstanceRenderer*>(renderer.GetLODRenderers()[3]);
    EXPECT_EQ(board->GetAssetID(), m_Asset->GetInstanceID());
    EXPECT_NE(board->GetMesh(), nullptr);
    EXPECT_EQ(board->GetCustomProperties(),
              board->GetNoWind() ? &BillboardBatchManager::Get()->GetCameraProperties() : &wind->billboardProperties);

    // Done nodes are not visited again; the next collection clears the flags.
    const_cast<LODTreeInstanceRenderer*>(b)->SetCustomProperties(nullptr);
    UpdateVisibleTreeWind(visible, 4, nodes.data(), nodes.size(), done);
    EXPECT_EQ(b->GetCustomProperties(), nullptr);
    nodes.clear();
    bounds.clear();
    renderer.CollectCullData(nodes, bounds);
    // The new collection resets the tree's flags to 0, so its wind is prepared afresh for the next
    // culling.
    EXPECT_EQ(wind->flags, 0u);

    // Without a wind index there is nothing to prepare.
    const TreeWindProperties none = renderer.GetWindProperties(-1, false);
    EXPECT_EQ(none.block, nullptr);
    EXPECT_FALSE(none.hasWind);
}

// A reload drops a felled tree's LOD nodes and frees its billboard asset
// reference with the rest; the renderer's end gives the last one back.
TEST_F(TerrainTreeLOD, AReloadDropsAFelledTreeAndItsReferences)
{
    MakePrefab();
    Place(500.0f, 20.0f);
    Place(520.0f, 20.0f);
    TreeRenderer& renderer = Build();
    const int32_t asset = m_Asset->GetInstanceID();
    const BillboardBatchEntry* entry = BillboardBatchManager::Get()->FindEntry(asset);
    ASSERT_NE(entry, nullptr);
    // Taken after Build, so it includes the reference that this tree renderer holds.
    const int32_t before = entry->referenceCount;
    Frame();
    // Removes the tree at x = 500. The renderer does not follow until ReloadTrees is called.
    m_Data->GetTreeDatabase().GetInstances().erase(m_Data->GetTreeDatabase().GetInstances().begin());
    renderer.ReloadTrees();
    Frame();
    dynamic_array<SceneNode> nodes(kMemTempAlloc);
    dynamic_array<AABB> bounds(kMemTempAlloc);
    renderer.CollectCullData(nodes, bounds);
    ASSERT_EQ(nodes.size(), 4u);
    // The remaining tree moves up to instance index 0. Its x of 520 in the bounds proves that the
    // right one was dropped.
    EXPECT_EQ(renderer.GetLODRenderers()[0]->GetInstanceIndex(), 0);
    EXPECT_NEAR(bounds[0].m_Center.x, 520.0f, 1e-3f);
    // One tree plus the record before the first tree's.
    EXPECT_EQ(renderer.GetLODArray().GetRecordCount(), 2u);
    EXPECT_EQ(renderer.GetPool().GetBlockCount(), 1u);
    // The entry is looked up again, so the check does not rest on the old pointer outliving the
    // reload. An unchanged count means the reload released its old reference when it took the new
    // one.
    EXPECT_EQ(BillboardBatchManager::Get()->FindEntry(asset)->referenceCount, before);
    m_Renderer.reset();
    const BillboardBatchEntry* after = BillboardBatchManager::Get()->FindEntry(asset);
    // The manager may drop the entry with its last reference; if others remain, the count is one
    // lower.
    EXPECT_TRUE(after == nullptr || after->referenceCount == before - 1);
}

// Tree billboards share their batch manager group through the tree
// material: several draw as one batch, not one call each.
TEST_F(TerrainTreeLOD, TreeBillboardsDrawAsOneBatchOfTheTreeMaterial)
{
    MakePrefab();
    // Three trees at x = 480, 500 and 520, far from the camera, which stands at z = 0.
    for (int i = 0; i < 3; ++i)
        Place(480.0f + 20.0f * float(i), 950.0f);
    TreeRenderer& renderer = Build();
    Frame();
    Matrix4x4f view;
    view.SetIdentity();
    // Lets the batch manager do its camera step before the billboards are drawn by hand.
    BillboardBatchManager::Get()->OnCameraWillRender(0xFFFFFFFFu, view);
    std::vector<BatchEntry> entries;
    // The billboards of the three trees, at 4 x i + 3.
    for (int node : {3, 7, 11})
    {
        BaseRenderer* board = renderer.GetLODRenderers()[(size_t)node];
        ASSERT_NE(board, nullptr);
        BatchEntry entry;
        entry.worldMatrix.SetIdentity();
        entry.renderer = board;
        entry.subsetIndex = 0;
        entry.transformType = 0;
        entries.push_back(entry);
    }
    ChannelAssigns channels;
    const size_t drawsBefore = m_Device.draws.size();
    // One renderer draws for the whole list; the other two take part through their entries alone.
    entries[0].renderer->DrawBatched(entries.data(), (int)entries.size(), true, channels);
    // The device is new for each test, so this is the total. Separate batches for the trees would
    // give 3.
    EXPECT_EQ(m_Device.batches, 1);
    EXPECT_EQ(m_Device.draws.size(), drawsBefore + 1) << "one draw for the three trees";
}
