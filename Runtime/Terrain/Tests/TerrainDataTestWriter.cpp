/*
 * Builds terrain assets with repeatable contents and turns them into bytes in two ways: through
 * the engine's own stream transfer, and through a big-endian walk that lists the fields by hand.
 * The asset filler sets the heights first, then fills the splat, detail and tree databases,
 * drawing patch and tree values from one shared sequence, so an added or removed draw shifts what
 * follows it. The big-endian writer appends to one buffer whose length also decides the padding,
 * so its statements have to stay in the order of the stored record.
 */
#include "Runtime/Terrain/Tests/TerrainDataTestWriter.h"

#include <cmath>
#include <cstring>

#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Terrain/TerrainData.h"

void FillTerrainTestHeights(Heightmap& heightmap, int levels, TerrainTestSurface surface)
{
    // Comes first because the side length and the patch indices below follow from the level count:
    // levels 1 gives 33 samples per side.
    heightmap.SetLevels(levels);
    const int side = heightmap.GetWidth();
    for (int x = 0; x < side; ++x)
        for (int z = 0; z < side; ++z)
        {
            // Dividing by side - 1 puts the first sample at 0 and the last exactly at 1; of 33
            // samples, number 16 lands on 0.5.
            const float value = surface((float)x / (float)(side - 1), (float)z / (float)(side - 1));
            // Rounds to the nearest step: 0.1 becomes 3276.6 and is stored as 3277. The surface
            // has to stay within 0 to 1 for the result to fit 16 bits.
            heightmap.SetRawHeight(x, z, (int16_t)std::lround(value * 32766.0f));
        }
    // Has to follow the sample loop, since the ranges are taken from the stored samples.
    heightmap.RecalculateMinMaxHeights();
    for (int level = 0; level <= levels; ++level)
    {
        // The patches per side halve with each level: levels 1 has 2 x 2 patches with error 1 at
        // level 0 and a single patch with error 2 at level 1.
        const int patches = 1 << (levels - level);
        for (int pz = 0; pz < patches; ++pz)
            for (int px = 0; px < patches; ++px)
                heightmap.SetPrecomputedError(heightmap.GetPatchIndex(px, pz, level), (float)(level + 1));
    }
}

namespace
{
// Stays between about 0.15 and 0.5 for u and v in 0 to 1, inside the range a surface may return;
// along u = 0 it is 0.25 for any v.
float Hill(float u, float v)
{
    return 0.25f + 0.5f * std::sin(3.0f * u) * std::cos(2.0f * v) * 0.5f;
}

// A fixed sequence in [0, 1): the same asset on every run.
struct Sequence
{
    uint32_t state = 12345u;
    float Next()
    {
        // Unsigned arithmetic wraps at 32 bits by definition, so the sequence does not depend on
        // overflow behaviour.
        state = state * 1664525u + 1013904223u;
        // Keeps the upper 24 bits, which a float holds exactly. The largest result is 16777215 /
        // 16777216, so 1 is never returned and a scaled draw stays below its scale.
        return (float)(state >> 8) / 16777216.0f;
    }
};
}  // namespace

// Expects an asset whose patches have empty lists, since layers and counts are appended to them.
// Layer numbers are stored in one byte, so up to 256 detail layers stay distinct.
void FillTerrainTestAsset(TerrainData& data, int levels, int splatLayers, int detailSide, int detailSamples,
                          int detailLayers, int trees)
{
    data.SetName("Meadow");
    Heightmap& heightmap = data.GetHeightmap();
    FillTerrainTestHeights(heightmap, levels, Hill);
    heightmap.SetScale(Vector3f(2.0f, 600.0f, 2.0f));
    Sequence sequence;
    SplatDatabase& splats = data.GetSplatDatabase();
    splats.m_Splats.resize((size_t)splatLayers);
    for (int i = 0; i < splatLayers; ++i)
    {
        splats.m_Splats[(size_t)i].tileSize = Vector2f(10.0f + (float)i, 12.0f);
        splats.m_Splats[(size_t)i].smoothness = 0.25f * (float)i;
    }
    // One alpha map serves four layers, rounded up: 4 layers need 1 map, 5 need 2 and 0 need none.
    splats.m_AlphaTextures.resize((size_t)(splatLayers + 3) / 4);
    DetailDatabase& details = data.GetDetailDatabase();
    details.m_PatchCount = detailSide;
    details.m_PatchSamples = detailSamples;
    details.m_DetailPrototypes.resize((size_t)detailLayers);
    for (int i = 0; i < detailLayers; ++i)
        details.m_DetailPrototypes[(size_t)i].noiseSpread = 5.0f + (float)i;
    // The patch count is per side, so the list holds its square; the casts make the product a
    // size_t.
    details.m_Patches.resize((size_t)detailSide * (size_t)detailSide);
    const size_t samples = (size_t)detailSamples * (size_t)detailSamples;
    for (DetailPatch& patch : details.m_Patches)
    {
        patch.bounds.m_Center = Vector3f(sequence.Next(), sequence.Next(), sequence.Next());
        patch.bounds.m_Extent = Vector3f(1.0f, 2.0f, 1.0f);
        for (int layer = 0; layer < detailLayers; ++layer)
            patch.layerIndices.push_back((uint8_t)layer);
        // One count per cell and layer, from 0 to 15 because the draw stays below 1.
        for (size_t i = 0; i < samples * (size_t)detailLayers; ++i)
            patch.numberOfObjects.push_back((uint8_t)(sequence.Next() * 16.0f));
    }
    TreeDatabase& treeDatabase = data.GetTreeDatabase();
    // Three prototypes, to match the indices 0 to 2 given to the trees below.
    treeDatabase.GetTreePrototypes().ResizeFilled(3, TreePrototype());
    dynamic_array<TreeInstance>& instances = treeDatabase.GetInstances();
    instances.clear();
    for (int i = 0; i < trees; ++i)
    {
        TreeInstance tree;
        tree.position = Vector3f(sequence.Next(), sequence.Next() * 0.5f, sequence.Next());
        tree.widthScale = 0.8f + sequence.Next() * 0.4f;
        tree.heightScale = 0.8f + sequence.Next() * 0.4f;
        tree.rotation = sequence.Next() * 6.28f;
        // Both remainders keep the values within a byte, 200 to 249 and 0 to 250, and the pair
        // repeats only after 50 * 251 = 12550 trees.
        tree.color = ColorRGBA32((uint8_t)(200 + i % 50), (uint8_t)(i % 251), 17, 255);
        tree.lightmapColor = ColorRGBA32(255, 254, (uint8_t)(i % 7), 1);
        tree.index = i % 3;
        instances.push_back(tree);
    }
}

// Runs the asset's own transfer function, so these bytes follow the engine's layout and not the
// field list restated below.
std::vector<uint8_t> WriteTerrainDataBytes(TerrainData& data)
{
    return SerializeWriteWith(0, [&](StreamWriteTransfer& transfer) { data.VirtualTransferStreamWrite(transfer); });
}

namespace
{
// Collects bytes with numbers reversed from memory order, which makes them big-endian on a
// little-endian host.
class BigEndianBytes
{
public:
    // Writes as many bytes as T has, so the argument's type sets the field's width and callers
    // cast where that matters. The int32_t 1 gives 00 00 00 01, and 1.0f gives 3F 80 00 00.
    template <class T>
    void Value(T value)
    {
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        for (size_t i = sizeof(T); i > 0; --i)
            m_Bytes.push_back(bytes[i - 1]);
    }
    // The cast makes a list size four bytes wide, whatever the width of size_t.
    void Count(size_t count) { Value((int32_t)count); }
    // Adds neither a count nor padding; the caller writes both where the record has them.
    void Raw(const void* data, size_t size)
    {
        const uint8_t* bytes = (const uint8_t*)data;
        m_Bytes.insert(m_Bytes.end(), bytes, bytes + size);
    }
    // Pads with zeros to a multiple of 4 counted from the start of the buffer: length 10 grows to
    // 12, and length 12 stays.
    void Align()
    {
        while (m_Bytes.size() % 4 != 0)
            m_Bytes.push_back(0);
    }
    // A reference the tests store as null.
    void NullReference()
    {
        // Twelve bytes in all, a 4-byte number followed by an 8-byte one.
        Value((int32_t)0);
        Value((int64_t)0);
    }
    void Vector(const Vector3f& v)
    {
        Value(v.x);
        Value(v.y);
        Value(v.z);
    }
    void Color(const ColorRGBAf& c)
    {
        Value(c.r);
        Value(c.g);
        Value(c.b);
        Value(c.a);
    }
    std::vector<uint8_t> m_Bytes;
};
}  // namespace

// Each list is preceded by its count. References are written as null whatever the asset holds, so
// the result matches the stream only for an asset without textures or prefabs.
std::vector<uint8_t> WriteTerrainDataBigEndian(const TerrainData& data)
{
    BigEndianBytes out;
    const char* name = data.GetName();
    // The length leaves out the terminating zero: "Meadow" takes 4 + 6 bytes and 2 of padding.
    out.Count(std::strlen(name));
    out.Raw(name, std::strlen(name));
    out.Align();
    const SplatDatabase& splats = data.GetSplatDatabase();
    out.Count(splats.m_Splats.size());
    for (const SplatPrototype& splat : splats.m_Splats)
    {
        out.NullReference();
        out.NullReference();
        out.Value(splat.tileSize.x);
        out.Value(splat.tileSize.y);
        out.Value(splat.tileOffset.x);
        out.Value(splat.tileOffset.y);
        for (int i = 0; i < 4; ++i)
            out.Value(splat.specularMetallic[i]);
        out.Value(splat.smoothness);
    }
    out.Count(splats.m_AlphaTextures.size());
    for (size_t i = 0; i < splats.m_AlphaTextures.size(); ++i)
        out.NullReference();
    out.Value(splats.m_AlphamapResolution);
    out.Value(splats.m_BaseMapResolution);
    out.Value(splats.m_ColorSpace);
    // Each flag is one byte, and the padding follows the pair, not each flag.
    out.Value((uint8_t)splats.m_MaterialRequiresMetallic);
    out.Value((uint8_t)splats.m_MaterialRequiresSmoothness);
    out.Align();
    const DetailDatabase& details = data.GetDetailDatabase();
    out.Count(details.m_Patches.size());
    for (const DetailPatch& patch : details.m_Patches)
    {
        out.Vector(patch.bounds.m_Center);
        out.Vector(patch.bounds.m_Extent);
        out.Count(patch.layerIndices.size());
        out.Raw(patch.layerIndices.data(), patch.layerIndices.size());
        // Each byte list is padded on its own: a single layer index takes 1 byte and 3 zeros,
        // while 64 cell counts need none.
        out.Align();
        out.Count(patch.numberOfObjects.size());
        out.Raw(patch.numberOfObjects.data(), patch.numberOfObjects.size());
        out.Align();
    }
    out.Count(details.m_DetailPrototypes.size());
    for (const DetailPrototype& prototype : details.m_DetailPrototypes)
    {
        out.NullReference();
        out.NullReference();
        for (float value : {prototype.minWidth, prototype.maxWidth, prototype.minHeight, prototype.maxHeight,
                            prototype.noiseSpread, prototype.bendFactor})
            out.Value(value);
        out.Color(prototype.healthyColor);
        out.Color(prototype.dryColor);
        out.Value(prototype.lightmapFactor);
        out.Value(prototype.renderMode);
        out.Value(prototype.usePrototypeMesh);
    }
    out.Value(details.m_PatchCount);
    out.Value(details.m_PatchSamples);
    out.Count(details.m_RandomRotations.size());
    for (const DetailRotation& rotation : details.m_RandomRotations)
        out.Vector(Vector3f(rotation.x, rotation.y, rotation.z));
    out.Color(details.m_WavingGrassTint);
    out.Value(details.m_WavingGrassStrength);
    out.Value(details.m_WavingGrassAmount);
    out.Value(details.m_WavingGrassSpeed);
    const TreeDatabase& trees = data.GetTreeDatabase();
    out.Count(trees.GetInstances().size());
    for (const TreeInstance& tree : trees.GetInstances())
    {
        out.Vector(tree.position);
        out.Value(tree.widthScale);
        out.Value(tree.heightScale);
        out.Value(tree.rotation);
        // Packed colours keep their memory order; passing them through Value as one number would
        // reverse the channels.
        out.Raw(&tree.color, 4);
        out.Raw(&tree.lightmapColor, 4);
        out.Value(tree.index);
    }
    out.Count(trees.GetTreePrototypes().size());
    for (const TreePrototype& prototype : trees.GetTreePrototypes())
    {
        out.NullReference();
        out.Value(prototype.bendFactor);
    }
    // This list belongs to the detail database but is stored after the trees.
    out.Count(details.m_PreloadTextureAtlasData.size());
    for (size_t i = 0; i < details.m_PreloadTextureAtlasData.size(); ++i)
        out.NullReference();
    const Heightmap& heightmap = data.GetHeightmap();
    const size_t samples = (size_t)heightmap.GetWidth() * (size_t)heightmap.GetHeight();
    // Without raw heights the count is 0, and the loop below tests the same pointer before it
    // reads a sample.
    out.Count(heightmap.GetRawHeights() != nullptr ? samples : 0);
    for (size_t i = 0; heightmap.GetRawHeights() != nullptr && i < samples; ++i)
        out.Value(heightmap.GetRawHeights()[i]);
    // An odd number of 16-bit samples ends off a 4-byte boundary: 33 x 33 samples take 2178 bytes
    // and 2 of padding.
    out.Align();
    out.Count(heightmap.GetPrecomputedErrors().size());
    for (float error : heightmap.GetPrecomputedErrors())
        out.Value(error);
    out.Count(heightmap.GetMinMaxPatchHeights().size());
    for (float value : heightmap.GetMinMaxPatchHeights())
        out.Value(value);
    out.Value((int32_t)heightmap.GetWidth());
    out.Value((int32_t)heightmap.GetHeight());
    out.Value(heightmap.GetThickness());
    out.Value((int32_t)heightmap.GetLevels());
    out.Vector(heightmap.GetScale());
    return out.m_Bytes;
}
