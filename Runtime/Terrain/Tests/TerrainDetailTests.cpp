/*
 * Checks how terrain detail layers (grass quads, billboards and prototype meshes) become patch
 * meshes, how damaged detail data is refused on load, and how the grass atlas is packed. The
 * fixture swaps in a recording graphics device and makes one asset of 2 x 2 patches with zeroed
 * counts. Mesh tests write counts and prototype fields straight into the database, call Build,
 * which refreshes prototypes before building, and read the result back into plain vectors for
 * comparison. Loading tests damage or extend an asset, run the read, consistency or after-load
 * steps, and then compare log entries, remaining patches or atlas coordinates.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/RectTransform.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/PerlinNoise2D.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Mesh/MeshFilter.h"
#include "Runtime/Mono/Tests/ScriptingTestSupport.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/Tests/TerrainDataTestWriter.h"

namespace
{
// Indexed [sx][sz], x first, the opposite of the stored counts, where sz picks the row. The values
// 1 to 64 each occur once, so each step of 1/64 in density adds exactly one cell to a layer of
// count 1.
constexpr int kDetailDither[8][8] = {{1, 49, 13, 61, 4, 52, 16, 64}, {33, 17, 45, 29, 36, 20, 48, 32},
                                     {9, 57, 5, 53, 12, 60, 8, 56},  {41, 25, 37, 21, 44, 28, 40, 24},
                                     {3, 51, 15, 63, 2, 50, 14, 62}, {35, 19, 47, 31, 34, 18, 46, 30},
                                     {11, 59, 7, 55, 10, 58, 6, 54}, {43, 27, 39, 23, 42, 26, 38, 22}};

// Build makes a mesh for one mode at a time and takes only the layers in that mode. Tests use this
// to keep a layer out of a mesh by moving it to another mode.
const DetailRenderMode kDetailBillboard = DetailRenderMode::GrassBillboard;
const DetailRenderMode kDetailVertexLit = DetailRenderMode::VertexLit;
const DetailRenderMode kDetailGrass = DetailRenderMode::Grass;

// A copy of a mesh's channels in plain vectors, so that two builds can be compared without keeping
// pointers into mesh storage. Entry i of each vertex channel belongs to vertex i; tangents stays
// empty when the mesh has no tangent channel.
struct DetailMeshContents
{
    std::vector<Vector3f> positions, normals;
    std::vector<ColorRGBA32> colours;
    std::vector<Vector2f> uv0, uv1;
    std::vector<Vector4f> tangents;
    std::vector<uint16_t> indices;
    AABB bounds;
};

// Expects a non-null mesh whose indices all lie in submesh 0, because the total index count is
// read from that submesh's data. Callers therefore assert the mesh first.
DetailMeshContents ReadDetailMesh(Mesh& mesh)
{
    DetailMeshContents out;
    const uint32_t n = mesh.GetVertexCount();
    out.positions.resize(n);
    mesh.ExtractVertexArray(out.positions.data());
    out.colours.resize(n);
    mesh.ExtractColorArray(out.colours.data());
    out.uv0.resize(n);
    // Two floats are written per vertex straight into the Vector2f storage, so the vector must
    // already have its full size here.
    mesh.ExtractUvArray(0, reinterpret_cast<float*>(out.uv0.data()), 2);
    out.uv1.resize(n);
    mesh.ExtractUvArray(1, reinterpret_cast<float*>(out.uv1.data()), 2);
    for (StrideIterator<Vector3f> it = mesh.GetChannelIteratorVector3f(kShaderChannelNormal); out.normals.size() < n;
         ++it)
        out.normals.push_back(it.pointer != nullptr ? *it : Vector3f(9, 9, 9));
    StrideIterator<Vector4f> tangent = mesh.GetChannelIteratorVector4f(kShaderChannelTangent);
    if (tangent.pointer != nullptr)
        for (uint32_t i = 0; i < n; ++i, ++tangent)
            out.tangents.push_back(*tangent);
    const uint16_t* indices = mesh.GetSubMeshIndexData(0);
    out.indices.assign(indices, indices + mesh.GetTotalIndexCount());
    out.bounds = mesh.GetBounds();
    return out;
}

// Compares raw bytes channel by channel, so even a last-bit difference in a float counts, and 0
// differs from -0. The size check comes first so that memcmp never reads past the shorter vector;
// the bounds are not compared.
bool SameDetailMesh(const DetailMeshContents& a, const DetailMeshContents& b)
{
    auto bytes = [](const auto& x, const auto& y)
    { return x.size() == y.size() && (x.empty() || std::memcmp(x.data(), y.data(), x.size() * sizeof(x[0])) == 0); };
    return bytes(a.positions, b.positions) && bytes(a.normals, b.normals) && bytes(a.colours, b.colours) &&
           bytes(a.uv0, b.uv0) && bytes(a.uv1, b.uv1) && bytes(a.tangents, b.tangents) && bytes(a.indices, b.indices);
}

// Heights that differ along both axes and curve along v, so a mix-up of the axes or of the sample
// position shows in heights and normals. For u and v in 0..1 it runs from 0.2 to 0.35.
float DetailGentle(float u, float v)
{
    return 0.2f + 0.1f * u + 0.05f * v * v;
}

// A terrain asset with detail patches written by the asset writer, a device
// to upload the atlas to and the objects the test makes, destroyed after it.
class TerrainDetails : public testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureEngineClassesInitialized(); }
    void SetUp() override
    {
        // The device is global state: the old one is kept for TearDown, and the recording one is
        // installed before any asset is made, so that uploads during the test go to it.
        m_SavedDevice = GetGfxDevice();
        SetGfxDevice(&m_Device);
        data = Make<TerrainData>();
        // 2 x 2 patches of 8 x 8 samples over 2 layers, counts then set per test.
        FillTerrainTestAsset(*data, 1, 0, 2, 8, 2, 0);
        FillTerrainTestHeights(data->GetHeightmap(), 1, DetailGentle);
        data->GetHeightmap().SetScale(Vector3f(4.0f, 50.0f, 4.0f));
        // Read after SetScale, so that the world size handed to BuildPatchMesh and used for the
        // noise coordinates matches the scale set above.
        size = data->GetHeightmap().GetSize();
        grassTexture = Make<Texture2D>();
        grassTexture->InitTexture(8, 4, kTexFormatARGB32, kTextureInitMipMap, 1);
        // Each prototype gets a texture because a grass quad without one is reported as a missing
        // prototype and generates nothing.
        for (DetailPrototype& prototype : details().m_DetailPrototypes)
            prototype.prototypeTexture = PPtr<Texture2D>(grassTexture->GetInstanceID());
        SetAllCounts(0);
    }
    void TearDown() override
    {
        // Built meshes are tracked by pointer and go first. The other objects go in reverse order
        // of making, so materials and meshes go before the game object that refers to them, and
        // the terrain asset goes last.
        for (Mesh* mesh : m_Meshes)
            DestroySingleObject(mesh);
        for (auto it = m_Made.rbegin(); it != m_Made.rend(); ++it)
            if (Object* object = Object::IDToPointer(*it))
                DestroyObjectHighLevel(object, true);
        // The device goes back last, since destroying objects may still need one, and it must
        // happen before the fixture's m_Device member dies, or the global pointer would dangle.
        SetGfxDevice(m_SavedDevice);
    }
    template <class T>
    T* Make()
    {
        T* object = MakeLiveObject<T>();
        m_Made.push_back(object->GetInstanceID());
        return object;
    }
    DetailDatabase& details() { return data->GetDetailDatabase(); }
    // Touches the counts that exist and changes no sizes, so layers added later in a test need
    // their own fill. The value is cast to a byte: 256 would become 0.
    void SetAllCounts(int count)
    {
        for (DetailPatch& patch : details().m_Patches)
            std::fill(patch.numberOfObjects.begin(), patch.numberOfObjects.end(), (uint8_t)count);
    }
    // Count of cell (sx, sz) of layer entry k of patch (x, z).
    uint8_t& Count(int x, int z, int k, int sx, int sz)
    {
        DetailPatch& patch = details().m_Patches[(size_t)(x + z * details().m_PatchCount)];
        const int s = details().m_PatchSamples;
        return patch.numberOfObjects[(size_t)(k * s * s + sz * s + sx)];
    }
    // Returns null when no instance is generated, which several tests rely on. A mesh that is
    // returned belongs to the fixture, so earlier builds stay valid beside later ones until
    // TearDown.
    Mesh* Build(int x, int z, DetailRenderMode mode, float density)
    {
        // Must come before the build, which needs the prototypes set up. It only works when they
        // are marked dirty, so a test that edits prototype fields after an earlier build calls
        // RefreshPrototypes itself.
        details().RefreshPrototypesIfDirty();
        Mesh* mesh = details().BuildPatchMesh(x, z, mode, size, density);
        if (mesh != nullptr)
            m_Meshes.push_back(mesh);
        return mesh;
    }
    // A game object with a mesh filter and a mesh renderer holding the
    // given number of materials; the mesh is a strip of quads of 4 vertices
    // and extra vertices no triangle uses.
    Vantu::GameObject* MakeMeshPrototype(const char* name, int quads, int materials, int extra = 0)
    {
        Vantu::GameObject* object = CreateGameObject(name, "Transform", "MeshFilter", "MeshRenderer", nullptr);
        m_Made.push_back(object->GetInstanceID());
        Mesh* mesh = Make<Mesh>();
        std::vector<Vector3f> positions;
        std::vector<Vector2f> uvs;
        std::vector<uint16_t> triangles;
        for (int q = 0; q < quads; ++q)
        {
            // Indices are 16-bit, so the strip can have at most 16384 quads (65536 / 4) before
            // base wraps around. The largest used here is 750 quads, or 3000 vertices.
            const uint16_t base = (uint16_t)positions.size();
            for (int c = 0; c < 4; ++c)
            {
                // The bits of c choose the corner: 0 to 3 give (0,0), (1,0), (0,1) and (1,1). Each
                // quad is shifted by 0.01 in x, so no two quads have the same positions.
                positions.push_back(Vector3f((float)(c & 1) + 0.01f * (float)q, (float)(c >> 1), 0.25f));
                uvs.push_back(Vector2f((float)(c & 1), (float)(c >> 1)));
            }
            const uint16_t quad[6] = {base,
                                      (uint16_t)(base + 1),
                                      (uint16_t)(base + 2),
                                      (uint16_t)(base + 2),
                                      (uint16_t)(base + 1),
                                      (uint16_t)(base + 3)};
            triangles.insert(triangles.end(), quad, quad + 6);
        }
        // Extra vertices raise the vertex count without adding triangles. One quad with 2 extra
        // gives 6 vertices and 6 indices, a shape that billboards cannot take.
        for (int e = 0; e < extra; ++e)
        {
            positions.push_back(Vector3f(0.5f, 0.5f, (float)e));
            uvs.push_back(Vector2f(0.5f, 0.5f));
        }
        mesh->SetVertices(positions.data(), (uint32_t)positions.size());
        mesh->SetUv(0, uvs.data(), (uint32_t)uvs.size());
        mesh->SetTrianglesUInt16(triangles.data(), (uint32_t)triangles.size(), 0, kPrimitiveTriangles);
        static_cast<MeshFilter*>(object->GetComponentDerivedFrom(ClassID(MeshFilter)))
            ->SetMeshPPtr(PPtr<Mesh>(mesh->GetInstanceID()));
        Renderer* renderer = static_cast<Renderer*>(object->GetComponentDerivedFrom(ClassID(Renderer)));
        // The slots are made before they are filled. A count of 0 leaves the renderer without a
        // material, which one of the prototype problem cases needs.
        renderer->SetMaterialCount(materials);
        for (int i = 0; i < materials; ++i)
            renderer->SetMaterial(PPtr<Vantu::Material>(Make<Vantu::Material>()->GetInstanceID()), i);
        return object;
    }

    RecordingGfxDevice m_Device;
    GfxDevice* m_SavedDevice = nullptr;
    TerrainData* data = nullptr;
    Texture2D* grassTexture = nullptr;
    Vector3f size;
    std::vector<int> m_Made;
    std::vector<Mesh*> m_Meshes;
};
}  // namespace

TEST_F(TerrainDetails, DensityAndDitherDecideTheInstancesOfEachCell)
{
    struct Case
    {
        const char* name;
        int count;
        float density;
        // With count 255 the 64 cells ask for 16320 quads, or 65280 vertices. The budget of 50000
        // vertices stops them at 50000 / 4 = 12500 instances.
        int expectedInstances;  // over the 64 cells of layer 0 (layer 1 empty)
    };
    // 32 of the 64 dither entries are 33 or more.
    const Case cases[] = {
        {"density 0", 5, 0.0f, 0},        {"density 1", 3, 1.0f, 64 * 3}, {"density 1.5 as 1", 3, 1.5f, 64 * 3},
        {"density -1 as 0", 3, -1.0f, 0}, {"half of one", 1, 0.5f, 32},   {"full 255", 255, 1.0f, 12500}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetAllCounts(0);
        // Only layer entry 0 of patch (1, 0) is filled; layer 1 stays at zero although it may
        // share the mode, so the instance totals come from one layer.
        for (int sz = 0; sz < 8; ++sz)
            for (int sx = 0; sx < 8; ++sx)
                Count(1, 0, 0, sx, sz) = (uint8_t)c.count;
        Mesh* mesh = Build(1, 0, kDetailGrass, c.density);
        int vertices = 0, indices = 0;
        // The size is computed apart from the build, and the two must agree: a count that is too
        // small would leave less room than the build writes.
        details().ComputePatchMeshSize(*details().GetPatch(1, 0), kDetailGrass, c.density, vertices, indices);
        if (c.expectedInstances == 0)
        {
            EXPECT_EQ(mesh, nullptr);
            EXPECT_EQ(vertices, 0);
            // There is no mesh to read in this case, so the rest of the loop would dereference
            // null.
            continue;
        }
        ASSERT_NE(mesh, nullptr);
        // A grass quad is 4 vertices and 6 indices an instance; counting agrees.
        EXPECT_EQ(mesh->GetVertexCount(), (uint32_t)(4 * c.expectedInstances));
        EXPECT_EQ(mesh->GetTotalIndexCount(), (uint32_t)(6 * c.expectedInstances));
        EXPECT_EQ(vertices, 4 * c.expectedInstances);
        EXPECT_EQ(indices, 6 * c.expectedInstances);
        const DetailMeshContents contents = ReadDetailMesh(*mesh);
        if (c.count == 1 && c.density == 0.5f)
        {
            // The second coordinates name the cell each instance stands in.
            std::set<std::pair<int, int>> cells, expected;
            // The terrain has 2 * 8 = 16 samples a side and patch x = 1 starts at u = 0.5. An
            // instance at u = 0.70, w = 0.30 gives floor(0.20 * 16) = 3 and floor(0.30 * 16) = 4,
            // so cell (3, 4). The step of 4 takes one vertex per quad.
            for (size_t v = 0; v < contents.uv1.size(); v += 4)
                cells.insert(
                    {(int)std::floor((contents.uv1[v].x - 0.5f) * 16.0f), (int)std::floor(contents.uv1[v].y * 16.0f)});
            for (int sx = 0; sx < 8; ++sx)
                for (int sz = 0; sz < 8; ++sz)
                    if (kDetailDither[sx][sz] >= 33)
                        expected.insert({sx, sz});
            EXPECT_EQ(cells, expected);
        }
        for (size_t i = 0; i < contents.indices.size(); i += 6)
        {
            // Six indices and four vertices an instance: i = 12 is the third quad and starts at
            // vertex 8. With at most 50000 vertices the cast to 16 bits loses nothing.
            const uint16_t b = (uint16_t)(i / 6 * 4);
            const uint16_t quad[6] = {b, (uint16_t)(b + 1), (uint16_t)(b + 2), (uint16_t)(b + 2), (uint16_t)(b + 3), b};
            ASSERT_TRUE(std::equal(quad, quad + 6, contents.indices.begin() + (long)i)) << i;
        }
    }
}

TEST_F(TerrainDetails, EveryDitherEntrySetsTheDensityItsCellStartsAt)
{
    // Count 1 at density (65 - k) / 64 places an instance exactly where the
    // entry is k or more: over every k this pins each entry.
    SetAllCounts(0);
    for (int sz = 0; sz < 8; ++sz)
        for (int sx = 0; sx < 8; ++sx)
            Count(1, 0, 0, sx, sz) = 1;
    for (int k = 1; k <= 64; ++k)
    {
        SCOPED_TRACE(k);
        // Dividing by 64 is exact in float, so the threshold has no rounding slack. k = 1 gives
        // density 1 and all 64 cells; k = 64 gives 1/64 and only the cell whose entry is 64.
        Mesh* mesh = Build(1, 0, kDetailGrass, (float)(65 - k) / 64.0f);
        std::set<std::pair<int, int>> cells, expected;
        // Each k expects at least one cell, so a null mesh leaves the set empty and fails the
        // comparison below instead of crashing.
        if (mesh != nullptr)
        {
            const DetailMeshContents contents = ReadDetailMesh(*mesh);
            for (size_t v = 0; v < contents.uv1.size(); v += 4)
                cells.insert(
                    {(int)std::floor((contents.uv1[v].x - 0.5f) * 16.0f), (int)std::floor(contents.uv1[v].y * 16.0f)});
        }
        for (int sx = 0; sx < 8; ++sx)
            for (int sz = 0; sz < 8; ++sz)
                if (kDetailDither[sx][sz] >= k)
                    expected.insert({sx, sz});
        EXPECT_EQ(cells, expected);
    }
}

TEST_F(TerrainDetails, GrassQuadsStandOnTheTerrainWithNoiseColoursAndRegenerateIdentically)
{
    SetAllCounts(2);
    DetailPrototype& grass = details().m_DetailPrototypes[0];
    // With pure green for healthy and pure red for dry, the green channel of a top corner is the
    // noise blend itself times 255, and blue must stay 0.
    grass.healthyColor = ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f);
    grass.dryColor = ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f);
    // Takes layer 1 out of the grass mesh, so its vertices come from layer 0 alone: 64 cells * 2
    // instances * 4 corners = 512. The lit build at the end uses layer 1 instead.
    details().m_DetailPrototypes[1].renderMode = (int32_t)kDetailVertexLit;
    Mesh* first = Build(0, 1, kDetailGrass, 1.0f);
    ASSERT_NE(first, nullptr);
    const DetailMeshContents a = ReadDetailMesh(*first);
    ASSERT_EQ(a.positions.size(), 64u * 2u * 4u);
    const Heightmap& heights = data->GetHeightmap();
    for (size_t v = 0; v < a.positions.size(); v += 4)
    {
        // The second coordinates hold the instance's place on the whole terrain in 0..1, so
        // heights, normals and noise can be sampled again at exactly the same place.
        const Vector2f uv = a.uv1[v];
        // Patch (0, 1): u in [0, 0.5), w in [0.5, 1).
        ASSERT_GE(uv.x, 0.0f);
        ASSERT_LT(uv.x, 0.5f);
        ASSERT_GE(uv.y, 0.5f);
        ASSERT_LT(uv.y, 1.0f);
        // The quad's bottom corners stand at the terrain's height there.
        EXPECT_NEAR(a.positions[v].y, heights.GetInterpolatedHeight(uv.x, uv.y), 1e-3f);
        // Corners 0 and 3 are the bottom of the quad, 1 and 2 the top. Both bottom corners take
        // the height of the instance's centre, so the quad stays level on a slope.
        EXPECT_NEAR(a.positions[v + 3].y, a.positions[v].y, 1e-3f);
        const Vector3f normal = heights.GetInterpolatedNormal(uv.x, uv.y);
        EXPECT_EQ(a.normals[v].y, normal.y);
        // The top corners are dark-free and opaque, the bottom ones dark and clear.
        EXPECT_EQ(a.colours[v].a, 0);
        EXPECT_EQ(a.colours[v + 1].a, 255);
        EXPECT_EQ(a.colours[v + 1].b, 0);
        // Maps the noise to a blend factor, which is clamped before rounding. A noise value of 0
        // gives 0.69 / 1.483 = 0.465, so green is (int)(118.64 + 0.5) = 119; the check allows a
        // difference of 1.
        const float t =
            (PerlinNoise2D(grass.noiseSpread * uv.x * size.x, grass.noiseSpread * uv.y * size.z) + 0.69f) / 1.483f;
        const float clamped = std::min(std::max(t, 0.0f), 1.0f);
        EXPECT_NEAR(a.colours[v + 1].g, (int)(clamped * 255.0f + 0.5f), 1);
    }
    // Regenerated, the patch is the same byte for byte.
    Mesh* second = Build(0, 1, kDetailGrass, 1.0f);
    ASSERT_NE(second, nullptr);
    // Placement, size and colour must depend only on the patch and its data, so that a patch
    // dropped and built again looks unchanged.
    EXPECT_TRUE(SameDetailMesh(a, ReadDetailMesh(*second)));
    // A grass quad drawn lit per vertex faces up.
    Mesh* lit = Build(0, 1, kDetailVertexLit, 1.0f);
    ASSERT_NE(lit, nullptr);
    const DetailMeshContents l = ReadDetailMesh(*lit);
    for (const Vector3f& n : l.normals)
    {
        ASSERT_NEAR(n.y, 1.0f, 1e-6f);
        ASSERT_NEAR(n.x * n.x + n.z * n.z, 0.0f, 1e-6f);
    }
}

TEST_F(TerrainDetails, BillboardQuadsShareTheirPositionAndCarryTheirCornersInTheTangents)
{
    SetAllCounts(1);
    DetailPrototype& grass = details().m_DetailPrototypes[0];
    grass.renderMode = (int32_t)kDetailBillboard;
    details().m_DetailPrototypes[1].renderMode = (int32_t)kDetailVertexLit;
    // The widths and heights span a range so that instances differ; the half widths must then lie
    // between 0.5 and 1.5.
    grass.minWidth = 1.0f;
    grass.maxWidth = 3.0f;
    grass.minHeight = 0.5f;
    grass.maxHeight = 4.0f;
    Mesh* mesh = Build(1, 1, kDetailBillboard, 1.0f);
    ASSERT_NE(mesh, nullptr);
    const DetailMeshContents c = ReadDetailMesh(*mesh);
    ASSERT_EQ(c.positions.size(), 64u * 4u);
    ASSERT_EQ(c.tangents.size(), c.positions.size());
    Vector3f low(1e9f, 1e9f, 1e9f), high(-1e9f, -1e9f, -1e9f);
    float largestHalf = 0.0f, largestHeight = 0.0f;
    for (size_t v = 0; v < c.positions.size(); v += 4)
    {
        // Corner 2 is the top right one, whose tangent holds both +half width and height, so the
        // other three corners can be worked out from it.
        const float half = c.tangents[v + 2].x, height = c.tangents[v + 2].y;
        EXPECT_GE(half, 0.5f - 1e-4f);
        EXPECT_LE(half, 1.5f + 1e-4f);
        const Vector4f corners[4] = {Vector4f(-half, 0, 0, 0), Vector4f(-half, height, 0, 0),
                                     Vector4f(half, height, 0, 0), Vector4f(half, 0, 0, 0)};
        for (int j = 0; j < 4; ++j)
        {
            // The four positions must be identical to the last bit, because the corners are spread
            // only later from the tangents; a difference here would skew the quad.
            EXPECT_EQ(std::memcmp(&c.positions[v + j], &c.positions[v], sizeof(Vector3f)), 0);
            EXPECT_EQ(std::memcmp(&c.tangents[v + j], &corners[j], sizeof(Vector4f)), 0) << v << " " << j;
        }
        largestHalf = std::max(largestHalf, half);
        largestHeight = std::max(largestHeight, height);
        for (int a = 0; a < 3; ++a)
        {
            low[a] = std::min(low[a], c.positions[v][a]);
            high[a] = std::max(high[a], c.positions[v][a]);
        }
    }
    // The bounds of the positions, grown so that any facing fits.
    const float grow = std::max(largestHalf, largestHeight);
    EXPECT_NEAR(c.bounds.m_Extent.x, (high.x - low.x) / 2 + grow, 1e-4f);
    EXPECT_NEAR(c.bounds.m_Extent.z, (high.z - low.z) / 2 + grow, 1e-4f);
    // In y the extent and the centre both grow by half the largest height. The bottom therefore
    // stays at the lowest position and the top rises by the full height: 4 high adds 2 to each.
    EXPECT_NEAR(c.bounds.m_Extent.y, (high.y - low.y) / 2 + largestHeight / 2, 1e-4f);
    EXPECT_NEAR(c.bounds.m_Center.y, (high.y + low.y) / 2 + largestHeight / 2, 1e-4f);
    // Nothing of a billboard layer reaches the mesh modes.
    EXPECT_EQ(Build(1, 1, kDetailGrass, 1.0f), nullptr);
}

TEST_F(TerrainDetails, TheVertexBudgetStopsALayerAndCountingAgreesWithBuilding)
{
    // Layer 0: a 3000-vertex mesh, 20 in one cell; layer 1: grass quads,
    // 10 in every cell: 16 meshes (48000 vertices), then 500 quads.
    Vantu::GameObject* rock = MakeMeshPrototype("Rock", 750, 1);
    DetailPrototype& heavy = details().m_DetailPrototypes[0];
    heavy.prototype = PPtr<Vantu::GameObject>(rock->GetInstanceID());
    heavy.usePrototypeMesh = 1;
    heavy.renderMode = (int32_t)kDetailVertexLit;
    // Both layers share one mode here, so that they compete for the same vertex budget in one
    // mesh.
    details().m_DetailPrototypes[1].renderMode = (int32_t)kDetailVertexLit;
    Count(0, 0, 0, 3, 2) = 20;
    for (int sz = 0; sz < 8; ++sz)
        for (int sx = 0; sx < 8; ++sx)
            Count(0, 0, 1, sx, sz) = 10;
    Mesh* mesh = Build(0, 0, kDetailVertexLit, 1.0f);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetVertexCount(), 50000u);
    EXPECT_EQ(mesh->GetTotalIndexCount(), 16u * 4500u + 500u * 6u);
    const DetailMeshContents c = ReadDetailMesh(*mesh);
    EXPECT_LT(*std::max_element(c.indices.begin(), c.indices.end()), 50000);
    // Mesh normals are the prototype's, turned: the rock has none, so up.
    EXPECT_NEAR(c.normals[0].y, 1.0f, 1e-6f);

    // Near the budget with fractional densities, counting reserves exactly
    // what building writes.
    for (float density : {0.6f, 0.8f, 0.97f})
    {
        SCOPED_TRACE(density);
        for (int sz = 0; sz < 8; ++sz)
            for (int sx = 0; sx < 8; ++sx)
                Count(0, 0, 1, sx, sz) = (uint8_t)(190 + sx * 5 + sz * 3);
        int vertices = 0, indices = 0;
        details().ComputePatchMeshSize(*details().GetPatch(0, 0), kDetailVertexLit, density, vertices, indices);
        Mesh* near = Build(0, 0, kDetailVertexLit, density);
        ASSERT_NE(near, nullptr);
        EXPECT_EQ(near->GetVertexCount(), (uint32_t)vertices);
        EXPECT_EQ(near->GetTotalIndexCount(), (uint32_t)indices);
        // The upper limit shows that the budget holds, the lower one that the cases really come
        // close to it; without that, the agreement above would prove little.
        EXPECT_LE(vertices, 50000);
        EXPECT_GT(vertices, 45000);
    }
}

TEST_F(TerrainDetails, PrototypesThatCannotBeSetUpGenerateNothingAndSayWhy)
{
    // Each case sets up prototype 0 afresh. The cases cover too many and too few materials, no
    // game object although a texture is set, and no texture although a game object is set.
    struct Case
    {
        const char* name;
        int quads;  // 0: no game object
        int materials;
        int usePrototypeMesh;
        bool texture;
        DetailRenderMode mode;
        const char* problem;  // empty: it generates
    };
    const Case cases[] = {
        {"Bush", 2, 2, 1, false, kDetailVertexLit, "Bush must have exactly one material."},
        {"Fern", 2, 0, 1, false, kDetailVertexLit, "Fern must have exactly one material."},
        {"Stone", 2, 1, 1, false, kDetailVertexLit, ""},
        {"none", 0, 0, 1, true, kDetailVertexLit, "Missing prototype"},
        {"untextured", 0, 0, 0, false, kDetailGrass, "Missing prototype"},
        {"Twig", 2, 1, 0, false, kDetailGrass, "Missing prototype Twig"},
        // Billboard corners exist for four vertices only.
        {"Cross", 1, 1, 1, false, kDetailBillboard, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetAllCounts(1);
        DetailPrototype& prototype = details().m_DetailPrototypes[0];
        prototype.prototype = c.quads > 0
                                  ? PPtr<Vantu::GameObject>(MakeMeshPrototype(c.name, c.quads, c.materials,
                                                                              c.mode == kDetailBillboard ? 2 : 0)
                                                                ->GetInstanceID())
                                  : PPtr<Vantu::GameObject>();
        prototype.usePrototypeMesh = c.usePrototypeMesh;
        prototype.prototypeTexture = c.texture ? PPtr<Texture2D>(grassTexture->GetInstanceID()) : PPtr<Texture2D>();
        prototype.renderMode = (int32_t)c.mode;
        // Layer 1 also has counts of 1, so it is moved to a mode other than the case's. Otherwise
        // its quads would give a mesh even where prototype 0 generates nothing.
        details().m_DetailPrototypes[1].renderMode =
            (int32_t)(c.mode == kDetailGrass ? kDetailVertexLit : kDetailGrass);
        LogEntryRecorder log;
        // Forced, because the fields were assigned directly and Build refreshes only prototypes
        // that are marked dirty.
        details().RefreshPrototypes();
        EXPECT_EQ(details().GetPrototypeProblem(0), c.problem);
        // A setup problem is kept as text for the caller to ask for and is not logged, so repeated
        // refreshes do not fill the log.
        EXPECT_TRUE(log.Entries().empty()) << log.Describe();
        Mesh* mesh = Build(0, 0, c.mode, 1.0f);
        // Cross has no setup problem and still generates nothing: its six vertices do not match
        // the four corners of a billboard.
        const bool generates = std::string(c.problem).empty() && std::string(c.name) != "Cross";
        EXPECT_EQ(mesh != nullptr, generates);
        if (mesh != nullptr)
        {
            // Only Stone gets here: 2 quads are 8 vertices, placed once in each of the 64 cells.
            EXPECT_EQ(mesh->GetVertexCount(), 64u * 8u);
        }
    }
    // The six-vertex shape in a mesh mode does generate.
    SetAllCounts(1);
    DetailPrototype& cross = details().m_DetailPrototypes[0];
    cross.prototype = PPtr<Vantu::GameObject>(MakeMeshPrototype("Cross6", 1, 1, 2)->GetInstanceID());
    cross.usePrototypeMesh = 1;
    cross.renderMode = (int32_t)kDetailGrass;
    details().m_DetailPrototypes[1].renderMode = (int32_t)kDetailVertexLit;
    details().RefreshPrototypes();
    Mesh* mesh = Build(0, 0, kDetailGrass, 1.0f);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetVertexCount(), 64u * 6u);
}

namespace
{
// Runs the asset's own stream read over bytes in memory. The byte source is declared before the
// transfer, so it outlives the reader that points into it, and End closes what Init opened.
void ReadDetailAsset(TerrainData& target, const std::vector<uint8_t>& bytes)
{
    SerializeTestBytes source(bytes, 16, bytes.size());
    StreamReadTransfer transfer(0, kMemTempAlloc);
    transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
    target.VirtualTransferStreamRead(transfer);
    transfer.GetCachedReader().End();
}

// Counts log entries rather than occurrences: an entry that has the text twice adds one.
int CountDetailEntries(const LogEntryRecorder& log, const std::string& part)
{
    int found = 0;
    for (const LogEntryRecorder::Entry& entry : log.Entries())
        if (entry.text.find(part) != std::string::npos)
            ++found;
    return found;
}
}  // namespace

TEST_F(TerrainDetails, StoredCountsThatDoNotFitAreRefusedWithOneErrorEach)
{
    SetAllCounts(1);
    // A patch with two layers of 8 x 8 cells must hold 128 counts. 127 and 129 are both refused,
    // and a third layer index raises the need to 192. A bad patch is emptied alone, while a bad
    // patch list or sample count empties all four.
    struct Case
    {
        const char* name;
        void (*damage)(DetailDatabase&);
        const char* error;
        std::vector<bool> emptied;  // per patch, in stored order
    };
    const Case cases[] = {
        {"short counts",
         [](DetailDatabase& d) { d.m_Patches[1].numberOfObjects.resize_uninitialized(127); },
         "do not hold 8 x 8 counts",
         {false, true, false, false}},
        {"long counts",
         [](DetailDatabase& d) { d.m_Patches[2].numberOfObjects.push_back(1); },
         "do not hold 8 x 8 counts",
         {false, false, true, false}},
        {"layer without counts",
         [](DetailDatabase& d)
         {
             // Two patches are damaged here, yet a single error is expected that gives their
             // number, so one asset cannot flood the log.
             d.m_Patches[0].layerIndices.push_back(1);
             d.m_Patches[3].layerIndices.push_back(0);
         },
         "2 detail patches do not hold",
         {true, false, false, true}},
        // A count the list does not hold is refused whole: no walk of the
        // grid may cost what a count claims.
        {"short patch list",
         [](DetailDatabase& d) { d.m_Patches.resize(3); },
         "3 detail patches are stored where 2 x 2 are needed; no details are drawn.",
         {true, true, true, true}},
        {"claimed count",
         [](DetailDatabase& d) { d.m_PatchCount = 2147483647; },
         "4 detail patches are stored where 2147483647 x 2147483647 are needed",
         {true, true, true, true}},
        {"no samples",
         [](DetailDatabase& d) { d.m_PatchSamples = 0; },
         "0 detail samples per patch side",
         {true, true, true, true}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TerrainData* source = Make<TerrainData>();
        FillTerrainTestAsset(*source, 1, 0, 2, 8, 2, 0);
        source->SetName("Marsh");
        // The damage is done to the asset in memory before writing, so the bytes are well formed
        // and only the values in them disagree.
        c.damage(source->GetDetailDatabase());
        const std::vector<uint8_t> bytes = WriteTerrainDataBytes(*source);
        TerrainData* read = Make<TerrainData>();
        LogEntryRecorder log;
        ReadDetailAsset(*read, bytes);
        ASSERT_EQ(log.Entries().size(), 1u) << log.Describe();
        EXPECT_NE(log.Entries()[0].text.find("Terrain data 'Marsh'"), std::string::npos) << log.Describe();
        EXPECT_NE(log.Entries()[0].text.find(c.error), std::string::npos) << log.Describe();
        // The error must point to the asset being read, not to the one the bytes were written
        // from; both exist at this moment.
        EXPECT_EQ(log.Entries()[0].instanceID, read->GetInstanceID());
        const DetailDatabase& d = read->GetDetailDatabase();
        for (int index = 0; index < 4; ++index)
        {
            // Patches are stored row by row: index 2 is patch (0, 1) and index 3 is patch (1, 1).
            const int x = index % 2, z = index / 2;
            EXPECT_EQ(d.IsPatchEmpty(x, z), (bool)c.emptied[(size_t)index]) << index;
            int vertices = 0, indices = 0;
            // The sizes are not checked; the call shows that whatever patches remain after a
            // refusal can be walked without reading outside their counts.
            if (const DetailPatch* patch = d.GetPatch(x, z))
                d.ComputePatchMeshSize(*patch, kDetailGrass, 1.0f, vertices, indices);
        }
        // The consistency step finds nothing more to say.
        LogEntryRecorder again;
        read->CheckConsistency();
        // Only entries that mention details count, since the check may have other things to say
        // about an asset this small.
        EXPECT_EQ(CountDetailEntries(again, "detail"), 0) << again.Describe();
    }
}

TEST_F(TerrainDetails, InvalidLayersAreRemovedWithOneErrorPerIndex)
{
    // 5 prototypes; index 7 in every patch, index 9 in one.
    details().m_DetailPrototypes.resize(5);
    SetAllCounts(0);
    for (DetailPatch& patch : details().m_Patches)
    {
        patch.layerIndices.push_back(7);
        // A layer index and its 64 counts have to be added together. The new bytes are
        // uninitialised, hence the fill right after.
        patch.numberOfObjects.resize_uninitialized(patch.numberOfObjects.size() + 64);
        std::fill(patch.numberOfObjects.end() - 64, patch.numberOfObjects.end(), (uint8_t)3);
    }
    DetailPatch& last = details().m_Patches[3];
    const uint8_t nine = 9;
    // Index 9 goes to the front, so its counts must go to the front as well: block i of the counts
    // belongs to entry i of the layer list. The patch then holds layers 9, 0, 1, 7 and 256 counts.
    last.layerIndices.insert(last.layerIndices.begin(), &nine, &nine + 1);
    std::vector<uint8_t> counts(64, 5);
    last.numberOfObjects.insert(last.numberOfObjects.begin(), counts.data(), counts.data() + 64);
    // The invalid layers are never drawn, even before the check runs.
    int vertices = 0, indices = 0;
    // Layers 0 and 1 have zero counts, so any vertex reported here would have to come from layer 7
    // or 9.
    details().ComputePatchMeshSize(last, kDetailGrass, 1.0f, vertices, indices);
    EXPECT_EQ(vertices, 0);

    LogEntryRecorder log;
    data->CheckConsistency();
    // Layer 7 sits in four patches and is still reported once: errors are grouped by index and not
    // by patch.
    ASSERT_EQ(log.Entries().size(), 2u) << log.Describe();
    // rfind with position 0 matches only at the start of the text, so this is a prefix test; the
    // line break in it ensures that the index ends there.
    EXPECT_EQ(log.Entries()[0].text.rfind("Detail removed: invalid detail layer 7\n", 0), 0u) << log.Describe();
    EXPECT_EQ(log.Entries()[1].text.rfind("Detail removed: invalid detail layer 9\n", 0), 0u) << log.Describe();
    EXPECT_EQ(log.Entries()[0].instanceID, data->GetInstanceID());
    for (const DetailPatch& patch : details().m_Patches)
    {
        EXPECT_EQ(std::vector<uint8_t>(patch.layerIndices.begin(), patch.layerIndices.end()),
                  (std::vector<uint8_t>{0, 1}));
        ASSERT_EQ(patch.numberOfObjects.size(), 128u);
        // The removed layers held 3 and 5 and the kept ones 0. A maximum of 0 therefore shows that
        // the blocks taken out were the right ones, not merely the right number.
        EXPECT_EQ(*std::max_element(patch.numberOfObjects.begin(), patch.numberOfObjects.end()), 0);
    }
}

TEST_F(TerrainDetails, TheLoadingThreadAtlasGivesTheSamePlacesAsTheMainThreadOne)
{
    // Two grass textures of different sizes; both assets list them for preloading,
    // the second asset packs on the main thread (an empty preload list).
    Texture2D* wide = Make<Texture2D>();
    wide->InitTexture(32, 16, kTexFormatARGB32, kTextureInitMipMap, 1);
    wide->SetStoredColorSpace(1);
    details().m_DetailPrototypes[1].prototypeTexture = PPtr<Texture2D>(wide->GetInstanceID());
    details().m_PreloadTextureAtlasData = {PPtr<Texture2D>(grassTexture->GetInstanceID()),
                                           PPtr<Texture2D>(wide->GetInstanceID())};
    TerrainData* other = Make<TerrainData>();
    // Copied before either asset packs its atlas. Copied later, the prototypes would bring
    // finished coordinates along and the comparison below would prove nothing.
    other->GetDetailDatabase().m_DetailPrototypes = details().m_DetailPrototypes;

    data->OnAfterLoadThreaded();
    Texture2D* preloaded = details().GetAtlas();
    ASSERT_NE(preloaded, nullptr);
    // After the threaded step the atlas is packed but has no instance ID yet, and the database
    // still counts as dirty. The main-thread step below gives it an ID and adopts the same texture
    // instead of packing again.
    EXPECT_EQ(preloaded->GetInstanceID(), 0);
    EXPECT_TRUE(details().IsAtlasDirty());
    data->OnAfterLoad(0);
    EXPECT_FALSE(details().IsAtlasDirty());
    EXPECT_EQ(details().GetAtlas(), preloaded);
    EXPECT_NE(preloaded->GetInstanceID(), 0);
    EXPECT_EQ(preloaded->GetHideFlags(), 61);

    other->OnAfterLoad(0);
    Texture2D* built = other->GetDetailDatabase().GetAtlas();
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(built->GetDataWidth(), preloaded->GetDataWidth());
    EXPECT_EQ(built->GetDataHeight(), preloaded->GetDataHeight());
    EXPECT_EQ(built->GetStoredColorSpace(), 1);
    EXPECT_EQ(built->GetWrapMode(), 1);
    EXPECT_EQ(preloaded->GetWrapMode(), 1);
    EXPECT_EQ(preloaded->GetStoredColorSpace(), 1);
    for (size_t i = 0; i < 2; ++i)
    {
        const auto& a = details().m_DetailPrototypes[i].uvs;
        const auto& b = other->GetDetailDatabase().m_DetailPrototypes[i].uvs;
        ASSERT_EQ(a.size(), 4u);
        ASSERT_EQ(b.size(), 4u);
        for (size_t j = 0; j < 4; ++j)
        {
            // Exact equality is intended: both paths must pack the same rectangles, or details
            // would sample different places depending on how the asset was loaded.
            EXPECT_EQ(a[j].x, b[j].x);
            EXPECT_EQ(a[j].y, b[j].y);
        }
    }
    // The two textures sit apart in the atlas: coordinates are no longer 0..1.
    EXPECT_NE(details().m_DetailPrototypes[0].uvs[2].x, details().m_DetailPrototypes[1].uvs[2].x);
    // Corner 2 would be (1, 1) with product 1 if the texture filled the atlas; a smaller product
    // shows that it takes up only part of it.
    EXPECT_LT(details().m_DetailPrototypes[0].uvs[2].x * details().m_DetailPrototypes[0].uvs[2].y, 1.0f);
}
