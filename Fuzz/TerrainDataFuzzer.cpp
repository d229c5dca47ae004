// Terrain assets come in serialized files: the heightmap's grid and tables,
// the splat, detail and tree records are all outside input. Each input is
// read as an asset through the three reading kinds; whatever is taken must
// hold the grid's invariants (or be empty) and valid trees, and every height,
// normal, patch bound and patch vertex query over it stays inside the grid.
// A quadtree renderer over the asset selects, stitches and submits patches
// from a few cameras, and the base maps are computed from its splat records
// (sizes within what the fuzzer's memory allows). The asset is then written
// back.
#include <cmath>
#include <string>
#include <vector>

#include "Fuzz/FuzzObjects.h"
#include "Fuzz/FuzzTarget.h"
#include "Runtime/Camera/IntermediateRenderers.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainRenderer.h"
#include "Runtime/Terrain/Tests/TerrainDataTestWriter.h"

namespace
{
void CheckAsset(TerrainData& data)
{
    float sum0 = 0.0f;
    Heightmap& heightmap = data.GetHeightmap();
    if ((heightmap.GetWidth() != 0 && !heightmap.IsValid()) || !heightmap.HasUsableScale())
        __builtin_trap();
    // Counts the stored records cannot hold are refused on read.
    const DetailDatabase& details = data.GetDetailDatabase();
    if ((uint64_t)details.m_PatchCount * (uint64_t)details.m_PatchCount > (uint64_t)details.m_Patches.size() ||
        data.GetSplatDatabase().m_Splats.size() > SplatDatabase::kMaxLayers)
        __builtin_trap();
    // Far outside the grid, queries read its edge.
    sum0 += heightmap.GetInterpolatedHeight(1e30f, -1e30f) + heightmap.GetInterpolatedNormal(-1e30f, 1e30f).x;
    float sum = sum0;
    for (int i = 0; i <= 4; ++i)
        for (int j = 0; j <= 4; ++j)
        {
            sum += heightmap.GetInterpolatedHeight((float)i / 4.0f, (float)j / 4.0f);
            sum += heightmap.GetInterpolatedNormal((float)i / 4.0f, (float)j / 4.0f).y;
        }
    std::vector<float> vertices(289 * 8);
    uint8_t* base = (uint8_t*)vertices.data();
    for (int level = 0; level <= heightmap.GetLevels() + 1; ++level)
    {
        const int patches = level <= heightmap.GetLevels() ? 1 << (heightmap.GetLevels() - level) : 1;
        for (int pz = 0; pz <= patches; ++pz)
            for (int px = 0; px <= patches; ++px)
            {
                sum +=
                    heightmap.GetPatchBounds(px, pz, level).m_Extent.y + heightmap.GetPrecomputedError(px, pz, level);
                heightmap.FillPatchVertices({base, 32}, {base + 12, 32}, {base + 24, 32}, px, pz, level, nullptr);
            }
    }
    const TreeDatabase& trees = data.GetTreeDatabase();
    for (const TreeInstance& tree : trees.GetInstances())
    {
        if (tree.index < 0 || (size_t)tree.index >= trees.GetTreePrototypes().size())
            __builtin_trap();
        for (int axis = 0; axis < 3; ++axis)
            if (!(tree.position[axis] >= 0.0f && tree.position[axis] <= 1.0f))
                __builtin_trap();
    }
    // The renderer finds its asset by id: a registered asset lent the records.
    TerrainData* live = NewFuzzObject<TerrainData>();
    Object::AllocateAndAssignInstanceID(live);
    // Lent, not copied: the read may leave the samples in the input's bytes.
    live->GetHeightmap().SwapStoredFields(heightmap);
    live->GetSplatDatabase().SwapStoredFields(data.GetSplatDatabase());
    {
        TerrainRenderer renderer(PPtr<TerrainData>(live), Vector3f(0, 0, 0));
        const Vector3f size = live->GetHeightmap().GetSize();
        for (const Vector3f& eye : {Vector3f(0, 0, 0), Vector3f(size.x * 0.5f, size.y, size.z * 0.25f)})
        {
            renderer.SelectLOD(eye, 60.0f, 0.3f, 600.0f, 0, 5.0f, 100.0f);
            renderer.EnforceNeighbourLevels();
            renderer.Render(nullptr, 0, false, 0, nullptr, nullptr, 0, nullptr);
            sum += float(GetRendererScene().GetIntermediateRenderers().GetCount());
            GetRendererScene().ClearIntermediateRenderers();
        }
    }
    SplatDatabase& splats = live->GetSplatDatabase();
    if (splats.m_BaseMapResolution <= 256 && splats.m_AlphamapResolution <= 256 && splats.m_Splats.size() <= 64 &&
        splats.m_AlphaTextures.size() <= 64)
        splats.RecalculateBasemap(false);
    live->GetHeightmap().SwapStoredFields(heightmap);
    live->GetSplatDatabase().SwapStoredFields(data.GetSplatDatabase());
    DestroySingleObject(live);
    volatile float answers = sum;
    (void)answers;
    WriteFuzzObject(data);
}
}  // namespace

void VantuFuzzWriteSeeds(const char* folder)
{
    int index = 0;
    for (int levels : {0, 1})
    {
        TerrainData* data = NewFuzzObject<TerrainData>();
        FillTerrainTestAsset(*data, levels, 2, 2, 2, 2, 4);
        for (const std::vector<uint8_t>& bytes : {WriteTerrainDataBytes(*data), WriteTerrainDataBigEndian(*data)})
        {
            const std::string name = "terrain" + std::to_string(index++);
            VantuFuzzWriteSeed(folder, name.c_str(), bytes.data(), bytes.size());
        }
        DeleteFuzzObject(data);
    }
    // A scale that is not finite, more splat layers than can be drawn and a
    // detail patch count the list does not hold.
    const auto hostile = [](TerrainData& data, int kind)
    {
        if (kind == 0)
            data.GetHeightmap().SetScale(Vector3f(NAN, 1e38f, 0.0f));
        else if (kind == 1)
            data.GetSplatDatabase().m_Splats.resize(SplatDatabase::kMaxLayers + 8, data.GetSplatDatabase().m_Splats[0]);
        else
            data.GetDetailDatabase().m_PatchCount = 2147483647;
    };
    for (int kind = 0; kind < 3; ++kind)
    {
        TerrainData* data = NewFuzzObject<TerrainData>();
        FillTerrainTestAsset(*data, 0, 2, 2, 2, 2, 4);
        hostile(*data, kind);
        const std::vector<uint8_t> bytes = WriteTerrainDataBytes(*data);
        const std::string name = "terrain" + std::to_string(index++);
        VantuFuzzWriteSeed(folder, name.c_str(), bytes.data(), bytes.size());
        DeleteFuzzObject(data);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    ReadFuzzObjectEveryWay<TerrainData>(bytes, CheckAsset);
    return 0;
}
