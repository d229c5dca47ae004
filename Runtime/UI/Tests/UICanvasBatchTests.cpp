/*
 * Checks how canvas elements turn into batches: depth from overlap, sub-meshes by material and
 * texture, the split at the vertex limit, and the transforming and tinting of vertices. Most tests
 * list BatchQuads, and BatchScene makes elements with their own vertices from them. Depths() works
 * straight from the elements, while Materials() and MeshOf() read the batch map and so need
 * Rebuild() first. The remaining checks call the batch functions directly with hand-made values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Testing/ScopedModuleInterface.h"
#include "Runtime/UI/CanvasBatch.h"

using namespace UI;

namespace
{
// Filled by position in the tests, so the field order matters: {0, 0, 10, 10, 5, 4, 1} is material
// 5 with four vertices and texture 1. Material 0 stands for none.
struct BatchQuad
{
    float x, y, width, height;
    int32_t material;
    int32_t vertices = 4;
    int32_t texture = 0;
    uint8_t nested = 0;
};

// Elements as the canvas's synchronisation leaves them, in root space with
// identity matrices, each with its own vertex storage.
class BatchScene
{
public:
    explicit BatchScene(const std::vector<BatchQuad>& quads)
    {
        m_Storage.resize(quads.size());
        for (size_t i = 0; i < quads.size(); ++i)
        {
            const BatchQuad& quad = quads[i];
            std::vector<CanvasVertex>& vertices = m_Storage[i];
            vertices.resize(size_t(quad.vertices));
            const Vector3f corners[4] = {{quad.x, quad.y, 0},
                                         {quad.x, quad.y + quad.height, 0},
                                         {quad.x + quad.width, quad.y + quad.height, 0},
                                         {quad.x + quad.width, quad.y, 0}};
            CanvasElement element;
            element.matrix.SetIdentity();
            for (size_t v = 0; v < vertices.size(); ++v)
            {
                // Counts other than four go round the corners again: six vertices take corners 0,
                // 1, 2, 3, 0, 1. Even 40000 vertices therefore cover just the quad's own
                // rectangle.
                vertices[v] =
                    CanvasVertex{corners[v % 4], {0, 0, -1}, {255, 255, 255, 255}, {0, 0}, {0, 0}, {1, 0, 0, -1}};
                element.localBounds.Encapsulate(vertices[v].position);
            }
            element.materialID = quad.material;
            element.textureID = quad.texture;
            element.pairIndex = int32_t(i);
            // The element points into m_Storage, so a quad's vertex list must not be resized once
            // this is taken.
            element.vertices = vertices.empty() ? nullptr : vertices.data();
            element.vertexCount = quad.vertices;
            element.nestedCanvas = quad.nested;
            // A nested canvas can be listed with no vertices to grow its box, so the box is set
            // from the quad itself.
            if (quad.nested != 0)
            {
                element.localBounds.m_Min = Vector3f(quad.x, quad.y, 0);
                element.localBounds.m_Max = Vector3f(quad.x + quad.width, quad.y + quad.height, 0);
            }
            // Has to follow the matrix and the bounds, because the rectangle is worked out from
            // both.
            ComputeElementCanvasRect(element);
            m_Elements.push_back(element);
        }
    }
    ~BatchScene() { ClearCanvasBatches(batches); }

    std::vector<int32_t> Depths() const
    {
        std::vector<CanvasSortKey> keys(m_Elements.size());
        // One key is written for each element, and the tests read the depths back in the order of
        // the quads.
        ComputeElementDepths(m_Elements.data(), int32_t(m_Elements.size()), keys.data());
        std::vector<int32_t> depths;
        for (const CanvasSortKey& key : keys)
            depths.push_back(key.depth);
        return depths;
    }
    void Rebuild(float alpha = 1.0f)
    {
        UpdateCanvasBatches(m_Elements.data(), int32_t(m_Elements.size()), batches, alpha);
    }
    std::vector<int32_t> Materials(uint32_t batch) const
    {
        // at() throws for a batch that does not exist, where operator[] would quietly add an empty
        // one and change the count under test.
        const CanvasBatch& found = batches.at(batch);
        return std::vector<int32_t>(found.subMeshMaterials.begin(), found.subMeshMaterials.end());
    }
    // Only for a batch that has a mesh: one emptied by a rebuild holds none, and this dereferences
    // the pointer.
    Mesh& MeshOf(uint32_t batch) { return *static_cast<Mesh*>(batches.at(batch).mesh); }
    // Lets a test shrink or recolour the elements between rebuilds; the vertex storage stays as it
    // was.
    std::vector<CanvasElement>& Elements() { return m_Elements; }

    CanvasBatchMap batches;

private:
    std::vector<std::vector<CanvasVertex>> m_Storage;
    std::vector<CanvasElement> m_Elements;
};

class UICanvasBatching : public ::testing::Test
{
protected:
    void SetUp() override { EnsureEngineClassesInitialized(); }
};

// Takes the place of the player's setting, so a test can choose the colour space that the mesh
// writer sees.
class FixedCanvasColorSpace : public IActiveColorSpaceProvider
{
public:
    explicit FixedCanvasColorSpace(int space) : m_Space(space) {}
    int ProvideColorSpace() override { return m_Space; }

private:
    int m_Space;
};
}  // namespace

TEST_F(UICanvasBatching, DepthsGroupsAndSubMeshesFollowOverlapAndMaterial)
{
    // Depth rises when an element overlaps one it cannot share a draw with. In the second case, 6
    // lies over 5 and gets depth 1; the last 5 lies over that 6 and gets 2, so it cannot join the
    // first 5 and three sub-meshes remain. In the first case nothing overlaps, all depths are 0
    // and the two 5s merge. A depth of -1 marks an element that draws nothing.
    const struct
    {
        const char* name;
        std::vector<BatchQuad> quads;
        std::vector<int32_t> depths;
        std::vector<int32_t> subMeshMaterials;
    } cases[] = {
        {"same material apart, another between",
         {{0, 0, 10, 10, 5}, {100, 0, 10, 10, 6}, {200, 0, 10, 10, 5}},
         {0, 0, 0},
         {5, 6}},
        {"another material over the first, the first's over both",
         {{0, 0, 10, 10, 5}, {5, 5, 10, 10, 6}, {2, 2, 10, 10, 5}},
         {0, 1, 2},
         {5, 6, 5}},
        {"overlapping equals merge", {{0, 0, 10, 10, 5}, {5, 5, 10, 10, 5}}, {0, 0}, {5}},
        {"touching edges overlap", {{0, 0, 10, 10, 5}, {10, 0, 10, 10, 6}}, {0, 1}, {5, 6}},
        {"touching on the left overlaps", {{10, 0, 10, 10, 5}, {0, 0, 10, 10, 6}}, {0, 1}, {5, 6}},
        {"touching below overlaps", {{0, 10, 10, 10, 5}, {0, 0, 10, 10, 6}}, {0, 1}, {5, 6}},
        {"no material or no vertices draws nothing",
         {{0, 0, 10, 10, 0}, {0, 0, 10, 10, 6}, {0, 0, 10, 10, 7, 0}},
         {-1, 0, -1},
         {6}},
        {"a texture makes another pair", {{0, 0, 10, 10, 5, 4, 1}, {5, 5, 10, 10, 5, 4, 2}}, {0, 1}, {5, 5}},
        {"below and above do not overlap",
         {{0, 0, 10, 10, 5}, {0, 11, 10, 10, 6}, {0, -11, 10, 10, 7}},
         {0, 0, 0},
         {5, 6, 7}},
    };
    for (const auto& c : cases)
    {
        BatchScene scene(c.quads);
        EXPECT_EQ(c.depths, scene.Depths()) << c.name;
        scene.Rebuild();
        // Every case is small enough to fit in batch 0.
        EXPECT_EQ(c.subMeshMaterials, scene.Materials(0)) << c.name;
    }
}

TEST_F(UICanvasBatching, OverlapsAreFoundAcrossBoundingGroups)
{
    // Seventeen apart, then one over the very first: the first group's box
    // must not hide it.
    std::vector<BatchQuad> quads;
    for (int i = 0; i < 17; ++i)
        quads.push_back({float(i) * 100.0f, 0, 10, 10, 5});
    quads.push_back({1, 1, 5, 5, 6});
    quads.push_back({1601, 1, 5, 5, 6});
    quads.push_back({3000, 0, 5, 5, 6});
    BatchScene scene(quads);
    const std::vector<int32_t> depths = scene.Depths();
    // Quad 17 lies over quad 0, and quad 18 over quad 16, which spans 1600 to 1610. Quad 19, at
    // 3000, meets nothing and stays at depth 0.
    EXPECT_EQ(1, depths[17]);
    EXPECT_EQ(1, depths[18]);
    EXPECT_EQ(0, depths[19]);
}

TEST_F(UICanvasBatching, BatchesSplitAtTheSixteenBitLimit)
{
    {
        // Two materials make two groups, and 40000 + 30000 = 70000 vertices exceed 65535, so the
        // second group opens a new batch.
        BatchScene scene({{0, 0, 10, 10, 5, 40000}, {100, 0, 10, 10, 6, 30000}});
        scene.Rebuild();
        ASSERT_EQ(2u, scene.batches.size());
        EXPECT_EQ(40000u, scene.MeshOf(0).GetVertexCount());
        EXPECT_EQ(30000u, scene.MeshOf(1).GetVertexCount());
        EXPECT_EQ(std::vector<int32_t>{5}, scene.Materials(0));
        EXPECT_EQ(std::vector<int32_t>{6}, scene.Materials(1));
        // Rebuilt smaller: the second batch keeps its entry, emptied, and the
        // first refills the mesh it had.
        const int32_t firstMesh = scene.batches.at(0).mesh.GetInstanceID();
        scene.Elements().resize(1);
        scene.Rebuild();
        ASSERT_EQ(2u, scene.batches.size());
        EXPECT_EQ(firstMesh, scene.batches.at(0).mesh.GetInstanceID());
        EXPECT_EQ(nullptr, static_cast<Mesh*>(scene.batches.at(1).mesh));
        EXPECT_TRUE(scene.Materials(1).empty());
    }
    {
        // One group over the limit stands alone, after an empty batch, with
        // its tables but no vertices.
        BatchScene scene({{0, 0, 10, 10, 5, 40000}, {100, 0, 10, 10, 5, 30000}});
        // Here both quads share material 5 and lie apart, so they merge into one group of 70000
        // vertices, which is not divided. The capture has to begin before the rebuild that logs
        // the error.
        BaseClassesLogCapture log;
        scene.Rebuild();
        EXPECT_EQ(std::vector<std::string>{"Canvas element contains more than 65535 vertices. This is not supported"},
                  log.Errors());
        ASSERT_EQ(2u, scene.batches.size());
        EXPECT_TRUE(scene.Materials(0).empty());
        EXPECT_EQ(std::vector<int32_t>{5}, scene.Materials(1));
        EXPECT_EQ(0u, scene.MeshOf(1).GetVertexCount());
    }
}

TEST_F(UICanvasBatching, SubMeshesIndexTheWholeQuadsOfTheirOwnVertices)
{
    // Six vertices hold one whole quad and two left over. The nested canvas at 300 adds no
    // vertices, so the bounds run from 0 to 110 in x and their centre is at 55.
    BatchScene scene({{0, 0, 10, 10, 5, 6}, {100, 0, 10, 10, 6, 6}, {300, 0, 50, 50, 0, 0, 0, 1}});
    scene.Rebuild();
    Mesh& mesh = scene.MeshOf(0);
    ASSERT_EQ(3, mesh.GetSubMeshCount());
    // The left-over vertices are still written, 6 + 6, though no index uses them.
    EXPECT_EQ(12u, mesh.GetVertexCount());
    // The nested canvas (material 0) sorts first and indexes nothing.
    const CanvasBatch& batch = scene.batches.at(0);
    EXPECT_EQ((std::vector<bool>{true, false, false}),
              std::vector<bool>(batch.nestedFlags.begin(), batch.nestedFlags.end()));
    EXPECT_EQ(0u, mesh.GetSubMesh(0).indexCount);
    // Indices count from the start of the mesh, not of the sub-mesh: the second element's vertices
    // begin at 6, so its quad uses 6 to 9.
    const std::vector<uint16_t> expected[2] = {{0, 1, 2, 2, 3, 0}, {6, 7, 8, 8, 9, 6}};
    for (int j = 1; j < 3; ++j)
    {
        const uint16_t* indices = mesh.GetSubMeshIndexData(j);
        ASSERT_EQ(6u, mesh.GetSubMesh(j).indexCount) << j;
        EXPECT_EQ(expected[j - 1], std::vector<uint16_t>(indices, indices + 6)) << j;
    }
    // Positions are written in root space; the bounds hold all of them.
    EXPECT_EQ(Vector3f(55, 5, 0), mesh.GetBounds().m_Center);
}

TEST_F(UICanvasBatching, VerticesAreTransformedAndTinted)
{
    CanvasVertex source{{1, 1, 0}, {0, 0, -1}, {128, 64, 255, 200}, {0.25f, 0.5f}, {0.75f, 1}, {1, 0, 0, -1}};
    CanvasElement element;
    element.matrix.SetTRS(Vector3f(10, 20, 0), Quaternionf::Identity(), Vector3f(2, 2, 2));
    element.color = ColorRGBAf(1, 0.5f, 1, 0.5f);
    element.vertices = &source;
    element.vertexCount = 1;
    CanvasVertex out;
    MinMaxAABB box;
    WriteCanvasElementVertices(element, 255, false, &out, box);
    // Scaled by 2 and then moved: 1 * 2 + 10 = 12 and 1 * 2 + 20 = 22.
    EXPECT_EQ(Vector3f(12, 22, 0), out.position);
    // The normal matrix drops the uniform scale.
    EXPECT_EQ(Vector3f(0, 0, -1), out.normal);
    EXPECT_EQ(Vector4f(1, 0, 0, -1), out.tangent);
    EXPECT_EQ(Vector2f(0.25f, 0.5f), out.uv0);
    EXPECT_EQ(Vector2f(0.75f, 1), out.uv1);
    // Each channel is the vertex byte times the element's colour: 64 * 0.5 = 32 and 200 * 0.5 =
    // 100. The canvas alpha of 255 changes nothing.
    EXPECT_EQ(128, out.color.r);
    EXPECT_EQ(32, out.color.g);
    EXPECT_EQ(255, out.color.b);
    EXPECT_EQ(100, out.color.a);
    EXPECT_EQ(Vector3f(12, 22, 0), box.m_Min);

    // Linear space converts the element's and the vertex's r, g, b, never alpha.
    source.color = ColorRGBA32(255, 128, 0, 255);
    element.color = ColorRGBAf(0.5f, 1, 1, 0.5f);
    element.matrix.SetIdentity();
    WriteCanvasElementVertices(element, 255, true, &out, box);
    // Red comes from the element's 0.5 and green from the vertex's 128, and each converts to about
    // 0.21, which is 55 as a byte. Alpha stays plain: 0.5 * 255 = 127.5, written as 128.
    EXPECT_EQ(55, out.color.r);
    EXPECT_EQ(55, out.color.g);
    EXPECT_EQ(0, out.color.b);
    EXPECT_EQ(128, out.color.a);

    // The mesh writer reads the colour space from the player's setting.
    FixedCanvasColorSpace linear(kLinearColorSpace);
    // Must be in place before the rebuild, which takes no colour space argument and asks the
    // provider instead.
    ScopedModuleInterface<IActiveColorSpaceProvider> scoped(&linear);
    BatchScene scene({{0, 0, 10, 10, 5}});
    scene.Elements()[0].color = ColorRGBAf(0.5f, 0.5f, 0.5f, 1);
    scene.Rebuild();
    // The scene's vertices are white, so the element's 0.5 alone decides the result; without
    // conversion it would be near 128.
    const ColorRGBA32 written = *scene.MeshOf(0).GetChannelIteratorColorRGBA32();
    EXPECT_EQ(55, written.r);
}

TEST_F(UICanvasBatching, CanvasAlphaIsClampedBeforeItIsQuantised)
{
    // Clamping has to come first: 1.01 * 255 is about 257, which does not fit in a byte. In range,
    // 0.5 gives 127.5 and rounds up to 128.
    const struct
    {
        float alpha;
        int byte;
    } cases[] = {{1.0f, 255}, {0.5f, 128}, {0.2f, 51}, {2.0f, 255}, {1.01f, 255}, {-1.0f, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(c.byte, QuantizeCanvasAlpha(c.alpha)) << c.alpha;
    // The three values test three parts of the curve: the sRGB power section, the straight section
    // near black, and a plain power of 2.2 above 1.
    EXPECT_NEAR(0.214041f, CanvasGammaToLinear(0.5f), 1e-5f);
    EXPECT_NEAR(0.01f / 12.92f, CanvasGammaToLinear(0.01f), 1e-7f);
    EXPECT_NEAR(std::pow(1.5f, 2.2f), CanvasGammaToLinear(1.5f), 1e-5f);
}

TEST_F(UICanvasBatching, ElementRectsComeFromTheEightTransformedCorners)
{
    CanvasElement element;
    element.matrix.SetTRS(Vector3f(5, 0, 0), Quaternionf::Identity(), Vector3f(2, 3, 1));
    element.localBounds.m_Min = Vector3f(-1, -1, -1);
    element.localBounds.m_Max = Vector3f(1, 2, 1);
    ComputeElementCanvasRect(element);
    // In x the corners reach 5 - 2 = 3 and 5 + 2 = 7, so the width is 4. In y they reach -1 * 3 =
    // -3 and 2 * 3 = 6, so the height is 9. The depth in z plays no part.
    EXPECT_EQ(3.0f, element.rectX);
    EXPECT_EQ(-3.0f, element.rectY);
    EXPECT_EQ(4.0f, element.rectWidth);
    EXPECT_EQ(9.0f, element.rectHeight);
}
