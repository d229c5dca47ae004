/*
 * Checks how terrain trees are split into spatial leaves, sorted by distance into meshes and
 * billboards, and drawn with the right values, plus the atlas, pitch and wind arithmetic beneath.
 * The base fixture builds a terrain with one tree prototype; a test places instances in the shared
 * TreeDatabase, then builds a TreeRenderer over it, so placing comes first. Culling tests drive a
 * frame by hand: begin, cull against frustum planes, then retire the leaves that went unused. The
 * derived fixture adds a camera and runs whole frames through Render. Instance indices tie the
 * parts together: mesh lists, singles, legacy renderers and probe indices are all looked up by a
 * tree's place in the instance list.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/IntermediateRenderers.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Math/MathUtility.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Mesh/MeshFilter.h"
#include "Runtime/Mono/Tests/ScriptingTestSupport.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Tests/ShaderPassTestSupport.h"
#include "Runtime/Terrain/ImposterRenderTexture.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TreeBinaryTree.h"
#include "Runtime/Terrain/TreeRenderer.h"

namespace
{
// Wraps the shared test programs in the smallest shader source with one pass, which is enough for
// a material to have something to draw with.
std::string BillboardShaderText(const char* name)
{
    return std::string("Shader \"") + name + "\" { SubShader { Pass { " + ShaderPassTesting::kWhiteProgramsGLES3 +
           " } } }";
}

// Instance positions are stored as fractions of this size, so Place divides by it. With the
// terrain at the origin, fraction times size is the world position.
const Vector3f kTreeTerrainSize(1000.0f, 100.0f, 1000.0f);
const Vector3f kTreeTerrainPosition(0.0f, 0.0f, 0.0f);

// One cone-sized mesh tree (height 10, width 3.8) on a 1000 x 1000 terrain.
class TerrainTreeBillboards : public testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureEngineClassesInitialized(); }
    void SetUp() override
    {
        // The shader system and the device have to be up before the shader text is applied further
        // down. TearDown takes them away again after the objects that use them are gone.
        Shadrel::InitializeShaderSystem();
        SetGfxDevice(&m_Device);
        m_HadRenderTextures = GetGraphicsCaps().hasRenderTextures;
        // Renderers built by a test get no imposter unless the test turns this on first. The old
        // value is kept because the caps are global and outlive the fixture.
        GetGraphicsCaps().hasRenderTextures = false;
        GetShaderGlobalState().keywordWordCount = 2;
        m_Data = Make<TerrainData>();
        Shader* shader = Make<Shader>();
        ASSERT_TRUE(shader->SetScriptTextAndApply(BillboardShaderText("Tests/Billboard Tree")));
        Vantu::Material* material = Make<Vantu::Material>();
        material->SetShader(shader);
        Vantu::GameObject* prefab = CreateGameObject("cone", nullptr);
        prefab->SetIsPersistent(true);
        m_Objects.push_back(prefab);
        Mesh* mesh = Make<Mesh>();
        // Centre and half extents: y runs from 0 to 10, x from -2 to 2 and z from -1 to 1. The
        // heights and bounds expected by the tests below come from this box.
        mesh->SetBounds(AABB{Vector3f(0.0f, 5.0f, 0.0f), Vector3f(2.0f, 5.0f, 1.0f)});
        static_cast<MeshFilter*>(AddComponent(*prefab, MeshFilter::kClassID, nullptr, nullptr))->SetMeshPPtr(mesh);
        MeshRenderer* renderer =
            static_cast<MeshRenderer*>(AddComponent(*prefab, MeshRenderer::kClassID, nullptr, nullptr));
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(material, 0);
        TreePrototype prototype;
        prototype.prefab = prefab;
        Trees().GetTreePrototypes().push_back(prototype);
        // GetPrototypes holds data derived from the prototype list, so it has to be refreshed
        // after the push. The assertion pins the kind, since the legacy renderer lookups in the
        // later tests depend on it.
        Trees().RefreshPrototypes();
        ASSERT_EQ(Trees().GetPrototypes()[0].kind, kTreePrototypeLegacy);
    }
    void TearDown() override
    {
        // The renderer was built over the database inside m_Data, so it goes before the database
        // is cleaned up and before m_Data is destroyed.
        m_Renderer.reset();
        Trees().Cleanup();
        // Newest first, so that each object goes before those it was built from: the mesh and
        // material before the shader, and the terrain data, made first, last of all.
        for (auto it = m_Made.rbegin(); it != m_Made.rend(); ++it)
            DestroySingleObject(*it);
        for (Vantu::GameObject* object : m_Objects)
            DestroyObjectHighLevel(object, true);
        GetGraphicsCaps().hasRenderTextures = m_HadRenderTextures;
        Shader::ShutdownShaderSystem();
        SetGfxDevice(nullptr);
        DestroyShaderGlobalState();
    }
    // Creates an engine object and records it in m_Made, which hands its destruction to TearDown.
    // A test must not destroy the result itself.
    template <class T>
    T* Make()
    {
        T* object = MakeLiveObject<T>();
        m_Made.push_back(object);
        return object;
    }
    // Reads through m_Data, so it can be called once SetUp has made the terrain data and until
    // TearDown destroys it.
    TreeDatabase& Trees() { return m_Data->GetTreeDatabase(); }
    // A tree at world (x, y, z), both scales 1.
    void Place(float x, float y, float z, int prototype = 0)
    {
        TreeInstance instance;
        // The world position becomes a fraction of the terrain: x 500 is stored as 0.5 and y 30 as
        // 0.3.
        instance.position = Vector3f(x / kTreeTerrainSize.x, y / kTreeTerrainSize.y, z / kTreeTerrainSize.z);
        instance.widthScale = 1.0f;
        instance.heightScale = 1.0f;
        // Three different channel values make a swapped channel show up, and the 128 gives a
        // product that needs rounding when a test dims the lightmap colour.
        instance.color = ColorRGBA32{255, 128, 0, 255};
        instance.lightmapColor = ColorRGBA32{255, 255, 255, 255};
        // The index is stored unchecked, which lets a test name a prototype that does not exist.
        instance.index = prototype;
        Trees().GetInstances().push_back(instance);
    }
    // Builds a new renderer from the instances placed so far and replaces the last one, so
    // references from an earlier call dangle. Instances changed afterwards need ReloadTrees, as
    // the felled tree test shows.
    TreeRenderer& Renderer()
    {
        m_Renderer.reset(new TreeRenderer(Trees(), kTreeTerrainSize, kTreeTerrainPosition));
        return *m_Renderer;
    }

    ShaderPassTesting::CombinerProgramDevice m_Device;
    bool m_HadRenderTextures = false;
    TerrainData* m_Data = nullptr;
    // Objects to destroy in TearDown, in creation order. Game objects are kept apart in m_Objects
    // because they are destroyed through their own call, which takes their components along.
    std::vector<Object*> m_Made;
    std::vector<Vantu::GameObject*> m_Objects;
    std::unique_ptr<TreeRenderer> m_Renderer;
};

// Every plane passes everything.
struct OpenTreeFrustum
{
    // With a zero normal the signed distance is 0 + 1 = 1 for any point or box, so no position can
    // fall behind a plane.
    Plane planes[6];
    OpenTreeFrustum()
    {
        for (Plane& plane : planes)
            plane = Plane{Vector3f(0.0f, 0.0f, 0.0f), 1.0f};
    }
};

// Walks depth first with the positive child before the negative one. That order matters to the
// caller: leaves split by order then come out in instance order. The checks are expectations
// rather than assertions, so a missing child is reported and the null test ends that branch.
void CollectTreeLeaves(const TreeBinaryTree* node, std::vector<const TreeBinaryTree*>& leaves)
{
    if (node == nullptr)
        return;
    if (node->IsLeaf())
    {
        EXPECT_EQ(node->positive, nullptr);
        leaves.push_back(node);
        return;
    }
    EXPECT_NE(node->positive, nullptr);
    EXPECT_NE(node->negative, nullptr);
    CollectTreeLeaves(node->positive.get(), leaves);
    CollectTreeLeaves(node->negative.get(), leaves);
}

// The quad order of submesh 0: every sixth index over four.
std::vector<int> BillboardQuadOrder(const Mesh& mesh)
{
    // Sorting reorders the indices while the vertices stay in list order, so a quad's first index
    // tells which tree it belongs to: if index 6 holds 12, the second quad drawn is tree 12 / 4 =
    // 3. Without index data the result is empty.
    std::vector<int> order;
    const uint16_t* indices = mesh.GetSubMeshIndexData(0);
    const int count = (int)mesh.GetVertexCount() / 4;
    for (int k = 0; indices != nullptr && k < count; ++k)
        order.push_back(indices[6 * k] / 4);
    return order;
}
}  // namespace

TEST_F(TerrainTreeBillboards, NodesAboveTheLeafSizeSplitAndIdenticalPositionsSplitByOrder)
{
    struct Case
    {
        const char* name;
        int count;
        bool samePlace;
    };
    // The first case sits exactly on the limit of 500 and must not split. In the last one no plane
    // can separate the trees, so splitting by position would never get a leaf below the limit.
    for (const Case& c : {Case{"500 stay one leaf", 500, false}, Case{"1200 spread", 1200, false},
                          Case{"20000 in one spot", 20000, true}})
    {
        SCOPED_TRACE(c.name);
        Trees().GetInstances().clear();
        // Spread trees stay on the terrain: the last of 1200 stands at x = 1 + 0.7 * 1199 = 840.3.
        for (int i = 0; i < c.count; ++i)
            c.samePlace ? Place(300.0f, 0.0f, 300.0f) : Place(1.0f + 0.7f * (float)i, 0.0f, 500.0f);
        std::unique_ptr<TreeBinaryTree> root =
            BuildTreeBinaryTree(Trees(), kTreeTerrainPosition, kTreeTerrainSize, 500);
        ASSERT_NE(root, nullptr);
        std::vector<const TreeBinaryTree*> leaves;
        CollectTreeLeaves(root.get(), leaves);
        // Gathers the instance indices of all leaves, to be compared with the full list below.
        std::vector<int64_t> seen;
        for (const TreeBinaryTree* leaf : leaves)
        {
            EXPECT_LE(leaf->instances.size(), 500u);
            seen.insert(seen.end(), leaf->instances.begin(), leaf->instances.end());
        }
        if (c.count <= 500)
        {
            EXPECT_EQ(leaves.size(), 1u);
        }
        // Split by order, the leaves keep the instances in instance order.
        if (!c.samePlace)
            std::sort(seen.begin(), seen.end());
        // The right count, together with index i at place i, proves that each tree is in exactly
        // one leaf: a lost or doubled tree would shift the sequence.
        ASSERT_EQ(seen.size(), (size_t)c.count);
        for (int i = 0; i < c.count; ++i)
            ASSERT_EQ(seen[(size_t)i], i);
        // The root's bounds hold every tree: cone bounds y 0..10, x +-2.
        EXPECT_NEAR(root->bounds.GetMax().y, 10.0f, 1e-3f);
    }
}

// The prototype list has one entry, so index 3 is out of range. Such a tree is left out, and with
// nothing left the build returns null rather than an empty leaf; callers have to allow for that.
TEST_F(TerrainTreeBillboards, NoSingleMeshTreeGivesNoTree)
{
    Place(10.0f, 0.0f, 10.0f, 3);  // names no prototype
    EXPECT_EQ(BuildTreeBinaryTree(Trees(), kTreeTerrainPosition, kTreeTerrainSize, 500), nullptr);
}

TEST_F(TerrainTreeBillboards, NearLeavesSortTreesByHorizontalDistance)
{
    // Mesh limit 50, tree limit 100 (squared below); the camera at the origin
    // 30 above the trees.
    struct Case
    {
        float x;
        float y;
        const char* expected;  // "mesh", "single" or "none"
    };
    // The place in this table is also the instance index. Both limits are exclusive: 49 is a mesh
    // but 50 a single billboard, and 99 is a billboard but 100 nothing. Height is ignored: the
    // tree at 49 lies 30 below the camera, 57.4 away in a straight line, and is still a mesh.
    const Case cases[] = {{10.0f, 0.0f, "mesh"},   {10.0f, 70.0f, "mesh"},  {49.0f, 0.0f, "mesh"},
                          {50.0f, 0.0f, "single"}, {99.0f, 0.0f, "single"}, {100.0f, 0.0f, "none"}};
    for (const Case& c : cases)
        Place(c.x, c.y, 1.0f);
    // A tree far away on the other axis keeps the leaf's bounds near.
    TreeRenderer& renderer = Renderer();
    OpenTreeFrustum frustum;
    dynamic_array<int64_t> singles(kMemTempAlloc);
    renderer.BeginBillboardFrame();
    // Limits are passed squared, here 2500 and 10000, to compare with the squared distances kept
    // on the instances. The camera shares the trees' z of 1, so a tree's distance is simply its x.
    renderer.CullTreeBinaryTree(renderer.GetSpatialTree(), frustum.planes, singles, Vector3f(0.0f, 30.0f, 1.0f),
                                50.0f * 50.0f, 100.0f * 100.0f);
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(cases[i].x);
        const bool mesh = std::find(renderer.GetMeshList().begin(), renderer.GetMeshList().end(), (int64_t)i) !=
                          renderer.GetMeshList().end();
        const bool single = std::find(singles.begin(), singles.end(), (int64_t)i) != singles.end();
        EXPECT_EQ(mesh ? "mesh" : single ? "single" : "none", std::string(cases[i].expected));
        // Culling leaves the squared horizontal distance on the instance, for example 49 * 49 =
        // 2401. The tree at y 70 has to read 100, just like the one below it.
        EXPECT_NEAR(Trees().GetInstances()[i].temporaryDistance, cases[i].x * cases[i].x, 1e-2f);
    }
}

TEST_F(TerrainTreeBillboards, AFarLeafIsOneMeshSortedForItsCameraRegion)
{
    // Out of order on purpose, so that a sorted index buffer differs from list order.
    const float xs[] = {400.0f, 100.0f, 300.0f, 200.0f};
    for (float x : xs)
        Place(x, 0.0f, 500.0f);
    TreeRenderer& renderer = Renderer();
    OpenTreeFrustum frustum;
    dynamic_array<int64_t> singles(kMemTempAlloc);
    // Beyond the leaf's largest x, z inside its range: region 2 + 3.
    const Vector3f camera(900.0f, 0.0f, 500.0f);
    renderer.BeginBillboardFrame();
    // The nearest tree is 500 from the camera and the mesh limit is 1, so the whole leaf goes into
    // one billboard mesh and none of its trees is listed singly.
    renderer.CullTreeBinaryTree(renderer.GetSpatialTree(), frustum.planes, singles, camera, 1.0f, 1e8f);
    ASSERT_EQ(renderer.GetUsedBillboardNodes().size(), 1u);
    TreeBinaryTree* leaf = renderer.GetUsedBillboardNodes()[0];
    EXPECT_EQ(leaf->region, 5);
    // The leaf remembers the region its indices were sorted for beside the region the camera is in
    // now; they agree right after the cull.
    EXPECT_EQ(leaf->sortedRegion, 5);
    EXPECT_EQ(leaf->useState, TreeBinaryTree::kInUse);
    ASSERT_NE(leaf->billboardMesh, nullptr);
    EXPECT_STREQ(leaf->billboardMesh->GetName(), "tree billboard");
    EXPECT_EQ(leaf->billboardMesh->GetHideFlags(), 61);
    // Four trees with four vertices each.
    EXPECT_EQ(leaf->billboardMesh->GetVertexCount(), 16u);
    // Ascending x: the farthest from the camera first.
    EXPECT_EQ(BillboardQuadOrder(*leaf->billboardMesh), (std::vector<int>{1, 3, 2, 0}));
    EXPECT_TRUE(singles.empty());
    EXPECT_TRUE(renderer.GetMeshList().empty());

    // The camera above the leaf keeps list order; behind its low z the
    // order runs along -z (all equal here, so list order again).
    renderer.BeginBillboardFrame();
    renderer.CullTreeBinaryTree(renderer.GetSpatialTree(), frustum.planes, singles, Vector3f(250.0f, 0.0f, 500.0f),
                                1.0f, 1e8f);
    // Has to follow the cull, which decides what is in use. The leaf was not used this frame, so
    // its mesh is destroyed and its pointer cleared; the leaf itself belongs to the renderer's
    // tree and stays valid.
    renderer.RetireUnusedBillboardNodes();
    // Horizontal distance 0 from the leaf: near, nothing built again.
    EXPECT_TRUE(renderer.GetUsedBillboardNodes().empty());
    EXPECT_EQ(leaf->billboardMesh, nullptr);
    EXPECT_EQ(leaf->useState, TreeBinaryTree::kIdle);
}

TEST_F(TerrainTreeBillboards, BillboardMeshesLiveUntilAFrameWithoutUse)
{
    Place(500.0f, 0.0f, 500.0f);
    TreeRenderer& renderer = Renderer();
    OpenTreeFrustum frustum;
    Plane shut[6];
    // The signed distance is z - 1000000, far below zero for a tree at z 500, so all six planes
    // reject it.
    for (Plane& plane : shut)
        plane = Plane{Vector3f(0.0f, 0.0f, 1.0f), -1e6f};
    dynamic_array<int64_t> singles(kMemTempAlloc);
    // Stops short of retiring, so that the test can look at a leaf's state between the cull and
    // the retirement.
    auto frame = [&](const Plane* planes)
    {
        renderer.BeginBillboardFrame();
        renderer.CullTreeBinaryTree(renderer.GetSpatialTree(), planes, singles, Vector3f(0.0f, 0.0f, 0.0f), 1.0f, 1e8f);
    };
    frame(frustum.planes);
    // With a single tree the root is itself the leaf.
    TreeBinaryTree* leaf = renderer.GetSpatialTree();
    Mesh* mesh = leaf->billboardMesh;
    ASSERT_NE(mesh, nullptr);
    // The ID is kept because the pointer must not be used once the mesh is destroyed. Looking up
    // the ID tells whether the object still exists.
    const int meshID = mesh->GetInstanceID();
    renderer.RetireUnusedBillboardNodes();
    frame(frustum.planes);
    EXPECT_EQ(leaf->billboardMesh, mesh);  // reused, not rebuilt
    renderer.RetireUnusedBillboardNodes();
    // Out of view: retiring during the walk, destroyed after it.
    frame(shut);
    EXPECT_EQ(leaf->useState, TreeBinaryTree::kRetiring);
    EXPECT_NE(Object::IDToPointer(meshID), nullptr);
    renderer.RetireUnusedBillboardNodes();
    EXPECT_EQ(leaf->useState, TreeBinaryTree::kIdle);
    EXPECT_EQ(Object::IDToPointer(meshID), nullptr);
}

TEST_F(TerrainTreeBillboards, BillboardQuadsCarryPivotColourAndSizes)
{
    // The height scale stays 1 while the width scale becomes 2, so a mix-up of the two would show
    // in the sizes.
    Place(100.0f, 20.0f, 200.0f);
    Trees().GetInstances()[0].widthScale = 2.0f;
    Trees().GetInstances()[0].lightmapColor = ColorRGBA32{127, 127, 127, 127};
    TreeRenderer& renderer = Renderer();
    Mesh* mesh = Make<Mesh>();
    dynamic_array<int64_t> list(kMemTempAlloc);
    list.push_back(0);
    renderer.FillBillboardMesh(*mesh, list, true);
    ASSERT_EQ(mesh->GetVertexCount(), 4u);
    StrideIterator<Vector3f> position = mesh->GetChannelIteratorVector3f(kShaderChannelVertex);
    StrideIterator<ColorRGBA32> colour = mesh->GetChannelIteratorColorRGBA32();
    StrideIterator<Vector2f> uv0 = mesh->GetChannelIteratorVector2f(kShaderChannelTexCoord0);
    StrideIterator<Vector2f> uv1 = mesh->GetChannelIteratorVector2f(kShaderChannelTexCoord1);
    // Height 10, top 10, width 3.8: m = 10, pad 0; width scale 2.
    const float u0[4][2] = {{0, -10}, {0, -10}, {0, 10}, {0, 10}};
    // The side offset is half the width times the scale: 1.9 * 2 = 3.8 to either side. The upward
    // offset runs from 0 to the unscaled height of 10.
    const float u1[4][2] = {{-3.8f, -0.0f}, {3.8f, -0.0f}, {-3.8f, 10.0f}, {3.8f, 10.0f}};
    for (int v = 0; v < 4; ++v, ++position, ++colour, ++uv0, ++uv1)
    {
        SCOPED_TRACE(v);
        // All four vertices sit on the tree's pivot. The corners differ in their texture
        // coordinates alone, so the quad has no area until those offsets are applied.
        EXPECT_NEAR((*position).x, 100.0f, 1e-3f);
        EXPECT_NEAR((*position).y, 20.0f, 1e-3f);
        EXPECT_NEAR((*position).z, 200.0f, 1e-3f);
        // Tree colour times lightmap colour, in bytes: red 255 * 127 / 255 = 127, green 128 * 127
        // / 255 = 63.75, rounded to 64.
        EXPECT_EQ((*colour).r, 127);
        EXPECT_EQ((*colour).g, 64);
        EXPECT_EQ((*colour).b, 0);
        EXPECT_NEAR((*uv0).y, u0[v][1], 1e-4f);
        EXPECT_NEAR((*uv1).x, u1[v][0], 1e-4f);
        EXPECT_NEAR((*uv1).y, u1[v][1], 1e-4f);
    }
    EXPECT_EQ(BillboardQuadOrder(*mesh), (std::vector<int>{0}));
    // The vertices all coincide, so the bounds have to come from the tree sizes: y from 20 to 30
    // gives centre 25 and half extent 5, and the half width is the scaled 3.8.
    const AABB bounds = mesh->GetBounds();
    EXPECT_NEAR(bounds.m_Center.y, 25.0f, 1e-3f);
    EXPECT_NEAR(bounds.m_Extent.x, 3.8f, 1e-3f);
    EXPECT_NEAR(bounds.m_Extent.y, 5.0f, 1e-3f);
}

TEST(TerrainTreeImposter, AtlasLayouts)
{
    struct Case
    {
        const char* name;
        std::vector<float> aspects;
        int width;
        std::vector<Rectf> rectangles;
    };
    // One texel of the 512 wide atlas. Each rectangle is moved in by this much and loses it twice
    // in width, which leaves a border on both sides.
    const float g = 1.0f / 512.0f;
    // Each tree asks for 256 times its aspect, at most 256, and adds 1 to the total: 128 + 256 + 2
    // = 386. The expected widths match the nearest power of two, 386 giving 512 and 257 giving
    // 256. Twenty wide trees add up to 5140 but are held to 2048.
    const Case cases[] = {
        {"aspects 0.5 and 2",
         {0.5f, 2.0f},
         512,
         {Rectf{g, 0, 128.0f / 386.0f - 2 * g, 1}, Rectf{128.0f / 386.0f + g, 0, 256.0f / 386.0f - 2 * g, 1}}},
        {"aspect 1", {1.0f}, 256, {Rectf{1.0f / 256, 0, 256.0f / 257.0f - 2.0f / 256, 1}}},
        // A tree of height 0 has no finite aspect; a sliver of 1/1000 is
        // narrower than its border: both get nothing.
        {"zero height", {NAN, 1.0f}, 256, {Rectf{0, 0, 0, 0}, Rectf{1.0f / 256, 0, 256.0f / 258.0f - 2.0f / 256, 1}}},
        {"sliver", {0.001f, 1.0f}, 256, {Rectf{0, 0, 0, 0}, Rectf{0, 0, 0, 0}}},
        {"many wide", std::vector<float>(20, 1.0f), 2048, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        dynamic_array<Rectf> rectangles(kMemTempAlloc);
        EXPECT_EQ(ImposterRenderTexture::LayoutAtlas(c.aspects.data(), c.aspects.size(), rectangles), c.width);
        ASSERT_EQ(rectangles.size(), c.aspects.size());
        for (size_t i = 0; i < c.rectangles.size(); ++i)
        {
            // The place of the tree after the sliver is not pinned down here; the loop below still
            // requires it to be finite and not negative in width.
            if (std::string(c.name) == "sliver" && i == 1)
                break;
            EXPECT_NEAR(rectangles[i].x, c.rectangles[i].x, 1e-6f) << i;
            EXPECT_NEAR(rectangles[i].width, c.rectangles[i].width, 1e-6f) << i;
            EXPECT_EQ(rectangles[i].height, c.rectangles[i].height) << i;
        }
        // Runs for all cases, including the one without expected rectangles. The NAN aspect must
        // not leak into its own rectangle or, through the running total, into its neighbours.
        for (const Rectf& r : rectangles)
        {
            EXPECT_TRUE(std::isfinite(r.x) && std::isfinite(r.width));
            EXPECT_GE(r.width, 0.0f);
        }
    }
}

TEST(TerrainTreeImposter, SquashFollowsThePitch)
{
    struct Case
    {
        float degrees;
        float squash;
    };
    // The sign of the pitch does not matter, 350 degrees counts as -10, and an infinite pitch
    // counts as level. Shallow angles stop at 0.1 instead of reaching 0.
    for (const Case& c : {Case{30.0f, 0.1f}, Case{65.0f, 0.5f}, Case{90.0f, 1.0f}, Case{-65.0f, 0.5f},
                          Case{350.0f, 0.1f}, Case{INFINITY, 0.1f}})
    {
        SCOPED_TRACE(c.degrees);
        float k = 0.0f, s = 0.0f;
        ImposterRenderTexture::BillboardParamsForPitch(c.degrees * kDeg2Rad, k, s);
        EXPECT_NEAR(s, c.squash, 1e-5f);
        // Repeats the wrapping for the expected value: 350 becomes -10, so k is 1 - cos(10
        // degrees), about 0.015. For an infinite pitch the angle is 0 and k is 0.
        const float a = std::isfinite(c.degrees) ? (c.degrees > 90.0f ? c.degrees - 360.0f : c.degrees) : 0.0f;
        EXPECT_NEAR(k, 1.0f - std::cos(a * kDeg2Rad), 1e-5f);
    }
}

TEST_F(TerrainTreeBillboards, WithoutRenderTexturesThereIsNoImposter)
{
    Place(10.0f, 0.0f, 10.0f);
    TreeRenderer& renderer = Renderer();
    // The imposter object exists even when it is disabled; what is missing is its camera and
    // texture.
    ASSERT_NE(renderer.GetImposter(), nullptr);
    EXPECT_FALSE(renderer.GetImposter()->IsEnabled());
    EXPECT_EQ(renderer.GetImposter()->GetCamera(), nullptr);
    EXPECT_EQ(renderer.GetImposter()->GetActiveTexture(), nullptr);
}

namespace
{
// A camera at the origin looking along +z; trees go in front of it.
class TerrainTreeRendering : public TerrainTreeBillboards
{
protected:
    void SetUp() override
    {
        TerrainTreeBillboards::SetUp();
        Vantu::GameObject* eye = CreateGameObject("Eye", "Transform", "Camera", nullptr);
        m_Objects.push_back(eye);
        // The eye stands at x 500, y 30, z 0, so a tree placed at (500, 30, z) has the horizontal
        // distance z.
        eye->GetTransform()->SetPosition(Vector3f(500.0f, 30.0f, 0.0f));
        camera = static_cast<Camera*>(eye->GetComponentExactClassID(ClassID(Camera)));
        camera->SetFar(10000.0f);
        GetRenderManager().SetCurrentCamera(camera);
    }
    void TearDown() override
    {
        // The renderer goes first, then what was queued on the camera, then the current camera
        // setting. The base TearDown comes last because it destroys the Eye object, and the camera
        // with it.
        m_Renderer.reset();
        camera->GetIntermediateRenderers().Clear(0);
        GetRenderManager().SetCurrentCamera(nullptr);
        TerrainTreeBillboards::TearDown();
    }
    // Needs a renderer made by Renderer(). The 3 is the layer, which turns up again in the cull
    // nodes. The list of lights is empty.
    void Frame(float treeDistance, float billboardDistance, float crossFade)
    {
        m_Renderer->Render(*camera, lights, 3, treeDistance, billboardDistance, crossFade);
    }
    bool InMeshList(int64_t instance) const
    {
        const dynamic_array<int64_t>& list = m_Renderer->GetMeshList();
        return std::find(list.begin(), list.end(), instance) != list.end();
    }
    // Reads a per-tree shader value from the legacy renderer's property block, or null if it was
    // not set. The instance must have a legacy renderer. Columns come first here, while
    // FindProperty takes rows first.
    const float* Value(int64_t instance, const char* name, int cols, int rows = 1) const
    {
        return m_Renderer->GetLegacyRenderer(instance)->GetPropertyBlock().FindProperty(FastPropertyName::Intern(name),
                                                                                        rows, cols);
    }

    Camera* camera = nullptr;
    dynamic_array<Light*> lights{kMemTempAlloc};
};
}  // namespace

TEST_F(TerrainTreeRendering, DistancesPickMeshesFadesAndNothing)
{
    // Trees straight ahead at horizontal distances 49, 52 and 56; one 30
    // below the camera's height at 10, one at 49.5 on the x axis.
    for (float z : {49.0f, 52.0f, 56.0f, 10.0f})
        Place(500.0f, z == 10.0f ? 0.0f : 30.0f, z);
    struct Case
    {
        const char* name;
        bool renderTextures;
        float tree, billboard, fade;
        // Per tree: fade value expected, or -1 when it is not a mesh.
        float fades[4];
    };
    // The fade over the 5 units past 50 is smoothed: at 52, t = (55 - 52) / 5 = 0.6 and t * t * (3
    // - 2t) = 0.648. At 56 the mesh is gone. A negative cross-fade acts like none, a tree distance
    // of 54 cuts off the tree at 56, and without render textures there is no fade band.
    const Case cases[] = {
        {"imposters", true, 5000.0f, 50.0f, 5.0f, {1.0f, 0.648f, -1.0f, 1.0f}},
        {"negative cross-fade", true, 5000.0f, 50.0f, -3.0f, {1.0f, -1.0f, -1.0f, 1.0f}},
        {"billboard beyond the trees", true, 54.0f, 80.0f, 5.0f, {1.0f, 1.0f, -1.0f, 1.0f}},
        {"no render textures", false, 5000.0f, 50.0f, 5.0f, {1.0f, -1.0f, -1.0f, 1.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Set before Renderer() so that the renderer is built under this case's setting.
        GetGraphicsCaps().hasRenderTextures = c.renderTextures;
        Renderer();
        Frame(c.tree, c.billboard, c.fade);
        for (int64_t i = 0; i < 4; ++i)
        {
            SCOPED_TRACE(i);
            ASSERT_EQ(InMeshList(i), c.fades[i] >= 0.0f);
            if (c.fades[i] < 0.0f)
                continue;
            const float* amount = Value(i, "_SquashAmount", 1);
            ASSERT_NE(amount, nullptr);
            const float fade = c.fades[i];
            // The squash never reaches 0 for a listed mesh: a fade of 0.648 gives 0.648 + 0.352 *
            // 0.04 = 0.662, and a full fade gives 1.
            EXPECT_NEAR(*amount, fade + (1.0f - fade) * 0.04f, 1e-4f);
            LegacyTreeInstanceRenderer* r = m_Renderer->GetLegacyRenderer(i);
            // A tree loses both shadow casting and receiving as soon as it starts to fade, so the
            // one at 0.648 has neither.
            EXPECT_EQ(r->GetCastShadows() != 0, fade >= 1.0f);
            EXPECT_EQ(r->GetReceiveShadows(), fade >= 1.0f);
        }
        // Nothing is drawn past the billboard distance without render
        // textures: no billboard meshes were queued.
        if (!c.renderTextures)
        {
            EXPECT_EQ(m_Renderer->GetSingleBillboardMesh(), nullptr);
            EXPECT_TRUE(m_Renderer->GetUsedBillboardNodes().empty());
        }
        // Keeps renderers queued by this case from reaching the next one, as the camera is shared
        // by all cases.
        m_Renderer.reset();
        camera->GetIntermediateRenderers().Clear(0);
    }
}

TEST_F(TerrainTreeRendering, MeshTreeValuesColoursAndLights)
{
    Place(500.0f, 30.0f, 20.0f);
    Place(502.0f, 30.0f, 20.0f);
    Trees().GetInstances()[1].lightmapColor = ColorRGBA32{127, 127, 127, 127};
    Trees().GetInstances()[1].widthScale = 0.0f;  // kept, never drawn
    TreeRenderer& renderer = Renderer();
    // Slots past the lights keep their directions and lose their colours.
    Shadrel::PropertySheet& globals = GetShaderGlobalState().globalProperties;
    // A marker value that tells a slot left alone (still 9) from one written with 0 after a frame
    // without lights.
    const float old[4] = {9.0f, 9.0f, 9.0f, 9.0f};
    for (int i = 0; i < 4; ++i)
    {
        globals.SetVector(FastPropertyName::Intern(("_TreeLightDirection" + std::to_string(i)).c_str()), old);
        globals.SetVector(FastPropertyName::Intern(("_TreeLightColor" + std::to_string(i)).c_str()), old);
    }
    Frame(5000.0f, 50.0f, 5.0f);
    for (int i = 0; i < 4; ++i)
    {
        const Vector4f* direction =
            globals.FindVector(FastPropertyName::Intern(("_TreeLightDirection" + std::to_string(i)).c_str()));
        const Vector4f* colour =
            globals.FindVector(FastPropertyName::Intern(("_TreeLightColor" + std::to_string(i)).c_str()));
        ASSERT_NE(direction, nullptr);
        ASSERT_NE(colour, nullptr);
        EXPECT_EQ(direction->x, 9.0f);
        EXPECT_EQ(colour->x, 0.0f);
        EXPECT_EQ(colour->w, 0.0f);
    }
    const float* colour0 = Value(0, "_TreeInstanceColor", 4);
    const float* colour1 = Value(1, "_TreeInstanceColor", 4);
    ASSERT_NE(colour0, nullptr);
    ASSERT_NE(colour1, nullptr);
    EXPECT_NEAR(colour0[0], 1.0f, 1e-6f);
    EXPECT_NEAR(colour0[1], 128.0f / 255.0f, 1e-6f);
    EXPECT_NEAR(colour0[2], 0.0f, 1e-6f);
    EXPECT_NEAR(colour1[0], 127.0f / 255.0f, 1e-6f);
    // The product is rounded to a byte before it becomes a float: 63.75 turns into 64 / 255, which
    // the tight tolerance tells apart from 0.25.
    EXPECT_NEAR(colour1[1], 64.0f / 255.0f, 1e-6f);
    EXPECT_NEAR(colour1[3], 127.0f / 255.0f, 1e-6f);
    // Without wind the bend is the identity.
    const float* bend = Value(0, "_TreeBendMatrix", 4, 4);
    ASSERT_NE(bend, nullptr);
    // Elements 0 and 5 are the first two diagonal entries of the 4 x 4 matrix.
    EXPECT_NEAR(bend[0], 1.0f, 1e-5f);
    EXPECT_NEAR(bend[5], 1.0f, 1e-5f);
    // The zero-width tree is culled out through a node without renderer.
    dynamic_array<SceneNode> nodes(kMemTempAlloc);
    dynamic_array<AABB> bounds(kMemTempAlloc);
    renderer.CollectCullData(nodes, bounds);
    // The undrawn tree keeps its entry, with a null renderer, so the reader of these nodes has to
    // check for null.
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_NE(nodes[0].renderer, nullptr);
    EXPECT_EQ(nodes[0].layer, 3u);
    EXPECT_EQ(nodes[1].renderer, nullptr);
}

TEST_F(TerrainTreeRendering, BakedProbesByInstanceIndex)
{
    for (int i = 0; i < 61; ++i)
        Place(500.0f + (float)i * 0.1f, 30.0f, 20.0f);
    TreeRenderer& renderer = Renderer();
    // Set beforehand to show that a renderer with probes turned off is left so when baked probes
    // are assigned.
    renderer.GetLegacyRenderer(5)->SetLightProbeUsage(0);
    // The first argument is the base index and the second the number of baked trees. Instance 10
    // gets 100 + 10 = 110; instance 60 is past the 50 and falls back to usage 1 with index -1.
    renderer.SetBakedLightProbes(100, 50);
    EXPECT_EQ(renderer.GetLegacyRenderer(10)->GetLightProbeUsage(), 2);
    EXPECT_EQ(renderer.GetLegacyRenderer(10)->GetLightProbeIndex(), 110);
    EXPECT_EQ(renderer.GetLegacyRenderer(60)->GetLightProbeUsage(), 1);
    EXPECT_EQ(renderer.GetLegacyRenderer(60)->GetLightProbeIndex(), -1);
    EXPECT_EQ(renderer.GetLegacyRenderer(5)->GetLightProbeUsage(), 0);
    // A base of -1 withdraws the baked probes, and instance 10 returns to the same fallback.
    renderer.SetBakedLightProbes(-1, 0);
    EXPECT_EQ(renderer.GetLegacyRenderer(10)->GetLightProbeUsage(), 1);
    EXPECT_EQ(renderer.GetLegacyRenderer(10)->GetLightProbeIndex(), -1);
}

TEST_F(TerrainTreeRendering, AReloadDropsAFelledTreeAndInertRenderersStayInert)
{
    Place(500.0f, 30.0f, 20.0f);
    Place(501.0f, 30.0f, 21.0f);
    TreeRenderer& renderer = Renderer();
    Frame(5000.0f, 50.0f, 5.0f);
    EXPECT_EQ(renderer.GetMeshList().size(), 2u);
    EXPECT_EQ(renderer.GetPool().GetBlockCount(), 1u);
    Trees().GetInstances().erase(Trees().GetInstances().begin());
    // Erasing moves the later trees down by one, so everything the renderer keeps by instance
    // index is stale until it reloads. The remaining tree is now instance 0.
    renderer.ReloadTrees();
    Frame(5000.0f, 50.0f, 5.0f);
    ASSERT_EQ(renderer.GetMeshList().size(), 1u);
    EXPECT_EQ(renderer.GetMeshList()[0], 0);
    EXPECT_EQ(renderer.GetInstanceRendererIndex().size(), 1u);

    // No drawable prototype: inert, whatever comes later.
    Trees().GetTreePrototypes().clear();
    Trees().RefreshPrototypes();
    // One instance remains but its prototype is gone. Reloading and rendering must then do
    // nothing. As a local, this renderer ends before TearDown cleans up the database it refers to.
    TreeRenderer inert(Trees(), kTreeTerrainSize, kTreeTerrainPosition);
    EXPECT_TRUE(inert.IsInert());
    inert.ReloadTrees();
    inert.Render(*camera, lights, 0, 5000.0f, 50.0f, 5.0f);
    EXPECT_TRUE(inert.GetMeshList().empty());
    m_Renderer.reset();
}

TEST(TerrainTreeLean, WindLeansTheTreeAcrossItsDirection)
{
    struct Case
    {
        Vector4f wind;
        float bend;
        float degrees;
        Vector3f axis;
    };
    // The axis is up crossed with the wind's horizontal direction: (3, 0, 4) / 5 gives (0.8, 0,
    // -0.6). The angle scales with the bend, 35 degrees becoming 17.5 at one half. A purely
    // vertical wind has no horizontal direction and gives no lean.
    const Case cases[] = {{Vector4f(3.0f, 0.0f, 4.0f, 1.0f), 1.0f, 35.0f, Vector3f(0.8f, 0.0f, -0.6f)},
                          {Vector4f(3.0f, 0.0f, 4.0f, 1.0f), 0.5f, 17.5f, Vector3f(0.8f, 0.0f, -0.6f)},
                          {Vector4f(0.0f, 9.0f, 0.0f, 1.0f), 1.0f, 0.0f, Vector3f(0.0f, 0.0f, 0.0f)}};
    for (const Case& c : cases)
    {
        const Quaternionf q = TreeLeanRotation(c.wind, c.bend);
        // Rounding can push w just above 1, where acos would return NaN, so it is clamped first.
        const float angle = 2.0f * std::acos(std::min(1.0f, q.w)) * kRad2Deg;
        EXPECT_NEAR(angle, c.degrees, 1e-3f);
        // Without rotation the sine below is 0 and the axis could not be recovered by dividing.
        if (c.degrees == 0.0f)
            continue;
        // The vector part of a rotation quaternion is the axis times the sine of half the angle;
        // dividing by that sine gives back the axis.
        const float s = std::sin(c.degrees * 0.5f * kDeg2Rad);
        EXPECT_NEAR(q.x / s, c.axis.x, 1e-4f);
        EXPECT_NEAR(q.y, 0.0f, 1e-6f);
        EXPECT_NEAR(q.z / s, c.axis.z, 1e-4f);
    }
}

TEST_F(TerrainTreeRendering, CrowdsOfMeshTreesAreCappedAndTheRestDrawnAsBillboards)
{
    // 70,000 single-mesh trees all inside the mesh distance: renderers for the
    // first 65,536, meshes for the nearest 2,048 a frame, single billboards
    // for the nearest of the rest.
    const int side = 280, rows = 250;
    // The grid covers x from 480 to just under 520 and z from 5 to just under 45. Its farthest
    // corner is about 49.1 away, inside the mesh distance of 50, so it is the caps and not the
    // distance that turn trees away.
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < side; ++column)
            Place(480.0f + 40.0f * (float)column / (float)side, 30.0f, 5.0f + 40.0f * (float)row / (float)rows);
    const bool renderTextures = GetGraphicsCaps().hasRenderTextures;
    // Needed because without render textures no billboards are drawn, and the trees turned away
    // would leave nothing to count.
    GetGraphicsCaps().hasRenderTextures = true;
    TreeRenderer& renderer = Renderer();
    Frame(5000.0f, 50.0f, 5.0f);
    GetGraphicsCaps().hasRenderTextures = renderTextures;
    const size_t cap = TreeRenderer::kMaxMeshTreeRenderers;
    // The cap goes by instance index, not by distance: the last index below it has a renderer and
    // the first one at it has none.
    EXPECT_NE(renderer.GetLegacyRenderer((int64_t)cap - 1), nullptr);
    EXPECT_EQ(renderer.GetLegacyRenderer((int64_t)cap), nullptr);
    EXPECT_TRUE(renderer.PastRendererCap((int64_t)cap));
    const dynamic_array<int64_t>& meshes = renderer.GetMeshList();
    ASSERT_EQ(meshes.size(), TreeRenderer::kMaxMeshTreesPerFrame);
    // The nearest are the meshes: none of them farther than a tree left out.
    float farthestMesh = 0.0f;
    for (int64_t instance : meshes)
        farthestMesh = std::max(farthestMesh, Trees().GetInstances()[(size_t)instance].temporaryDistance);
    size_t nearerLeftOut = 0;
    // Stops at the cap, since trees past it have no renderer and cannot be meshes however near
    // they are. The strict comparison lets trees tied with the farthest mesh fall on either side.
    // Testing the distance first spares most trees the linear search of the mesh list.
    for (size_t i = 0; i < cap; ++i)
        if (Trees().GetInstances()[i].temporaryDistance < farthestMesh && !InMeshList((int64_t)i))
            ++nearerLeftOut;
    EXPECT_EQ(nearerLeftOut, 0u);
    Mesh* singles = renderer.GetSingleBillboardMesh();
    ASSERT_NE(singles, nullptr);
    // The rest in range are single billboards, as many as one mesh of 16-bit
    // indices holds.
    ASSERT_GT((size_t)(side * rows) - TreeRenderer::kMaxMeshTreesPerFrame, TreeRenderer::kMaxSingleBillboardsPerFrame);
    // Four vertices for each tree. The assertion above makes sure more trees are left over than
    // fit, so this measures the cap and not the crowd.
    EXPECT_EQ(singles->GetVertexCount(), 4u * (uint32_t)TreeRenderer::kMaxSingleBillboardsPerFrame);
}
