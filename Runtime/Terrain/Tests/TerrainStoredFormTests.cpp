/*
 * Checks the serialized form of TerrainData from both ends: the bytes and type tree it writes, and
 * what the readers make of whole, old, renamed, cut and damaged data. Most tests write an asset to
 * a byte vector, read it into a second asset and compare the two through a text dump. The stream
 * and swapped readers take the bytes in a fixed order, while the safe reader is guided by a type
 * tree, so tests of old or renamed data edit only the tree. Engine classes must be initialized
 * before the first asset or tree is made, which the fixture does once for the suite.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Serialize/TransferOptions.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/Tests/TerrainDataTestWriter.h"
#include "Runtime/Testing/SanitizerTimeScale.h"

namespace
{
// Values in native order, as the stream kinds lay them out.
struct Bytes
{
    std::vector<uint8_t> bytes;
    // Appends the object representation of the value, so the type argument decides the width:
    // Add<uint16_t>(0) gives two bytes where a plain Add(0) would give four. Nothing is aligned
    // here; callers spell out the padding themselves.
    template <class T>
    Bytes& Add(T value)
    {
        const uint8_t* b = (const uint8_t*)&value;
        bytes.insert(bytes.end(), b, b + sizeof(T));
        return *this;
    }
};

// Owns the assets the tests make. Everything from Make and MakeExample is destroyed in TearDown,
// so a test that destroys one earlier must also take it out of m_Assets, or it would be destroyed
// twice.
class TerrainStoredForm : public testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureEngineClassesInitialized(); }
    void TearDown() override
    {
        for (TerrainData* data : m_Assets)
            DestroySingleObject(data);
    }
    TerrainData* Make()
    {
        m_Assets.push_back(MakeLiveObject<TerrainData>());
        return m_Assets.back();
    }
    TerrainData* MakeExample(int trees = 5)
    {
        TerrainData* data = Make();
        FillTerrainTestAsset(*data, 1, 2, 2, 4, 2, trees);
        return data;
    }

    // The current layout, generated once from a short-lived asset and then shared by the tests of
    // this process. It is built on first use because a live TerrainData needs the engine classes.
    // Tests that change a tree generate their own, since an edit here would leak into the others.
    static const TypeTree& Tree()
    {
        static TypeTree tree;
        static bool made = false;
        if (!made)
        {
            made = true;
            TerrainData* data = MakeLiveObject<TerrainData>();
            GenerateTypeTree(*data, tree, 0);
            DestroySingleObject(data);
        }
        return tree;
    }
    // Paths are field names joined by dots, and the elements of an array are reached through
    // "Array.data". A path that leads nowhere gives a null iterator, which some checks rely on.
    static TypeTreeIterator Node(const TypeTree& tree, const char* path) { return tree.Root().FindByPath(path); }

    // Runs one of the two readers that use no type tree. A length below bytes.size() makes the
    // stream end early, which is how the cut streams are made.
    template <class Kind>
    static void Read(TerrainData& data, const std::vector<uint8_t>& bytes, uint64_t length)
    {
        SerializeTestBytes source(bytes, 16, length);
        Kind transfer(0, kMemTempAlloc);
        transfer.GetCachedReader().Init(source.Cacher(), 0, length);
        if constexpr (std::is_same_v<Kind, StreamReadTransfer>)
            data.VirtualTransferStreamRead(transfer);
        else
            data.VirtualTransferSwappedRead(transfer);
        transfer.GetCachedReader().End();
    }
    // Reads by the names and types in the given tree, which describes the bytes and may differ
    // from the current layout. Big-endian bytes need TransferOption::SwapBytes in the options; the
    // tree is the same for both orders.
    static void SafeRead(TerrainData& data, const TypeTree& tree, const std::vector<uint8_t>& bytes, uint32_t options)
    {
        SerializeTestBytes source(bytes, 16);
        SafeReadTransfer transfer(tree.Root(), 0, bytes.size(), options, kMemTempAlloc);
        transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
        data.VirtualTransferSafeRead(transfer);
        transfer.GetCachedReader().End();
    }

    std::vector<TerrainData*> m_Assets;
};

// Everything the asset stores, field by field, as text: two assets print the
// same when every stored value is the same.
std::string Describe(const TerrainData& data)
{
    std::string text = std::string(data.GetName()) + "|";
    // Numbers pass through std::to_string, which prints six decimals, so differences well below
    // 0.000001 do not show in the text.
    auto add = [&](double value) { text += std::to_string(value) + ","; };
    const SplatDatabase& splats = data.GetSplatDatabase();
    for (const SplatPrototype& splat : splats.m_Splats)
    {
        add(splat.tileSize.x), add(splat.tileSize.y), add(splat.tileOffset.x), add(splat.specularMetallic.w);
        add(splat.smoothness);
    }
    add((double)splats.m_AlphaTextures.size()), add(splats.m_AlphamapResolution), add(splats.m_ColorSpace);
    add(splats.m_MaterialRequiresMetallic), add(splats.m_MaterialRequiresSmoothness);
    const DetailDatabase& details = data.GetDetailDatabase();
    for (const DetailPatch& patch : details.m_Patches)
    {
        add(patch.bounds.m_Center.y), add(patch.bounds.m_Extent.z);
        for (uint8_t b : patch.layerIndices)
            add(b);
        // The separator keeps the two arrays apart: layers {1} with counts {2} must not print like
        // layers {1, 2} with no counts.
        text += "/";
        for (uint8_t b : patch.numberOfObjects)
            add(b);
    }
    for (const DetailPrototype& prototype : details.m_DetailPrototypes)
        add(prototype.noiseSpread), add(prototype.dryColor.g), add(prototype.renderMode),
            add(prototype.usePrototypeMesh);
    add(details.m_PatchCount), add(details.m_PatchSamples), add(details.m_WavingGrassTint.b);
    add(details.m_WavingGrassSpeed);
    for (const TreeInstance& tree : data.GetTreeDatabase().GetInstances())
    {
        add(tree.position.x), add(tree.position.y), add(tree.widthScale), add(tree.rotation), add(tree.index);
        text += std::to_string(tree.color.r) + "." + std::to_string(tree.color.g) + "." + std::to_string(tree.color.a) +
                "." + std::to_string(tree.lightmapColor.r) + "." + std::to_string(tree.lightmapColor.b) + ",";
    }
    for (const TreePrototype& prototype : data.GetTreeDatabase().GetTreePrototypes())
        add(prototype.bendFactor);
    const Heightmap& heightmap = data.GetHeightmap();
    add(heightmap.GetWidth()), add(heightmap.GetHeight()), add(heightmap.GetLevels()), add(heightmap.GetThickness());
    add(heightmap.GetScale().y);
    // Takes a sample of the grid, not the whole of it: for 33 x 33 the points are (0, 0), (3, 1),
    // (6, 3) and so on up to (30, 15).
    for (int x = 0; x < heightmap.GetWidth(); x += 3)
        add(heightmap.GetHeight(x, x / 2));
    for (float value : heightmap.GetPrecomputedErrors())
        add(value);
    for (float value : heightmap.GetMinMaxPatchHeights())
        add(value);
    return text;
}
}  // namespace

// Pins the exact stream of an empty asset, 128 bytes: 4 for the name, 24 for the splats, 60 for
// the details and trees, 40 for the heightmap. A field added, moved or resized shows up here, as
// does a changed default such as the 512 resolutions or the 0.7, 0.6, 0.5 tint.
TEST_F(TerrainStoredForm, ANewAssetWritesTheListedBytes)
{
    TerrainData* data = Make();
    Bytes expected;
    expected.Add<int32_t>(0);                                                      // the name
    expected.Add<int32_t>(0).Add<int32_t>(0).Add<int32_t>(512).Add<int32_t>(512);  // splats
    // The two flags take one byte each, and the two zero bytes after them are padding that brings
    // the next record back to a multiple of four.
    expected.Add<int32_t>(-1).Add<uint8_t>(1).Add<uint8_t>(1).Add<uint16_t>(0);
    expected.Add<int32_t>(0).Add<int32_t>(0).Add<int32_t>(0).Add<int32_t>(8).Add<int32_t>(0);  // details
    expected.Add(0.7f).Add(0.6f).Add(0.5f).Add(0.0f).Add(0.5f).Add(0.5f).Add(0.5f);
    expected.Add<int32_t>(0).Add<int32_t>(0).Add<int32_t>(0);
    expected.Add<int32_t>(0).Add<int32_t>(0).Add<int32_t>(0);  // heightmap
    // Width, height, thickness 1, levels, then the scale. The thickness comes before the levels,
    // and a reader without a type tree depends on that order.
    expected.Add<int32_t>(0).Add<int32_t>(0).Add(1.0f).Add<int32_t>(0).Add(1.0f).Add(1.0f).Add(1.0f);
    EXPECT_EQ(WriteTerrainDataBytes(*data), expected.bytes);
}

TEST_F(TerrainStoredForm, AlignedFieldsArePaddedToFourBytes)
{
    // Samples: 9 of them are 18 bytes and 2 of padding, 4 need none.
    for (int side : {3, 2})
    {
        TerrainData* data = Make();
        data->GetHeightmap().SetResolution(side, side);
        const size_t samples = (size_t)(side * side) * 2;
        // 128 is the size of the empty asset. Side 3 adds 18 bytes of samples and 2 of padding for
        // 148, side 2 adds 8 for 136. The remainder can stand for the padding because 16-bit
        // samples always make an even size, and a remainder of 2 also lacks 2.
        EXPECT_EQ(WriteTerrainDataBytes(*data).size(), 128 + samples + (samples % 4)) << side;
    }
    DetailPatch patch;
    patch.layerIndices.assign((const uint8_t*)"\1\2\3\4\5", (const uint8_t*)"\1\2\3\4\5" + 5);
    patch.numberOfObjects.push_back(9);
    Bytes expected;
    for (float value : {0.f, 0.f, 0.f, 0.f, 0.f, 0.f})
        expected.Add(value);
    // The word 0x04030201 is the bytes 1, 2, 3, 4 in little-endian order. The fifth byte is
    // followed by three of padding, so the next count starts on a multiple of four.
    expected.Add<int32_t>(5).Add<uint32_t>(0x04030201u).Add<uint8_t>(5).Add<uint8_t>(0).Add<uint16_t>(0);
    // A count of 1, then the byte 9 with its three padding bytes, written together as one word.
    expected.Add<int32_t>(1).Add<uint32_t>(9);
    EXPECT_EQ(SerializeWrite(patch), expected.bytes);
}

// Compares chosen nodes of the generated tree with their type, size, version and flags. The size
// is -1 for nodes whose length depends on the data, such as arrays and whatever contains them. The
// tree is what the safe reader matches against, so names and versions here are part of the stored
// format.
TEST_F(TerrainStoredForm, TheTypeTreeCarriesTheLayoutsFlags)
{
    const TypeTree& tree = Tree();
    struct Case
    {
        const char* path;
        const char* type;
        int32_t size;
        int version;
        // Bits that must be present, followed by bits that must be absent. Bits in neither mask
        // are not checked.
        uint32_t set;
        uint32_t clear;
    };
    const char* patch = "m_DetailDatabase.m_Patches.Array.data.";
    // These strings stay named locals because the table keeps only their c_str() pointers;
    // temporaries would be gone before the loop reads them.
    const std::string layers = std::string(patch) + "layerIndices";
    const std::string layersArray = layers + ".Array";
    const std::string objectsArray = std::string(patch) + "numberOfObjects.Array";
    const char* tree0 = "m_DetailDatabase.m_TreeInstances.Array.data";
    const std::string color = std::string(tree0) + ".color";
    const std::string rgba = color + ".rgba";
    // Bit 0x4000 is expected on the nodes that the byte tests show being padded, and 0x8000 on
    // parents that have such a node below them. The place differs by field: layerIndices has
    // 0x4000 on its inner Array, m_Heights on the vector itself.
    const Case cases[] = {
        {"m_SplatDatabase", "SplatDatabase", -1, 1, 0x1 | 0x8000, 0x4000},
        {"m_SplatDatabase.m_Splats.Array.data", "SplatPrototype", 60, 1, 0x1, 0x4000},
        {"m_SplatDatabase.m_Splats.Array.data.tileSize", "Vector2f", 8, 1, 0x200001, 0},
        {"m_SplatDatabase.m_Splats.Array.data.specularMetallic", "Vector4f", 16, 1, 0x200001, 0},
        {"m_SplatDatabase.m_MaterialRequiresSmoothness", "bool", 1, 1, 0x4001, 0},
        {"m_SplatDatabase.m_MaterialRequiresMetallic", "bool", 1, 1, 0x1, 0x4000},
        {layers.c_str(), "vector", -1, 1, 0x8001, 0x4000},
        {layersArray.c_str(), "Array", -1, 1, 0x4001, 0},
        {objectsArray.c_str(), "Array", -1, 1, 0x4001, 0},
        {"m_DetailDatabase.m_Patches.Array.data.bounds", "AABB", 24, 1, 0x1, 0},
        {"m_DetailDatabase.m_Patches.Array.data.bounds.m_Center", "Vector3f", 12, 1, 0x200001, 0},
        {"m_DetailDatabase.m_DetailPrototypes.Array.data", "DetailPrototype", 92, 2, 0x1, 0},
        {"m_DetailDatabase.m_DetailPrototypes.Array.data.dryColor", "ColorRGBA", 16, 1, 0x200001, 0},
        {"m_DetailDatabase.m_RandomRotations.Array.data", "Vector3f", 12, 1, 0x200001, 0},
        {"m_DetailDatabase.WavingGrassTint", "ColorRGBA", 16, 1, 0x200001, 0},
        {tree0, "TreeInstance", 36, 1, 0x1, 0},
        {color.c_str(), "ColorRGBA", 4, 2, 0x1, 0x200000},
        {rgba.c_str(), "unsigned int", 4, 1, 0x1, 0},
        {"m_DetailDatabase.m_TreePrototypes.Array.data", "TreePrototype", 16, 1, 0x1, 0},
        {"m_DetailDatabase.m_TreePrototypes.Array.data.prefab", "PPtr<GameObject>", 12, 1, 0x1, 0},
        {"m_DetailDatabase.m_PreloadTextureAtlasData.Array.data", "PPtr<Texture2D>", 12, 1, 0x1, 0},
        {"m_Heightmap", "Heightmap", -1, 1, 0x8001, 0x4000},
        {"m_Heightmap.m_Heights", "vector", -1, 1, 0x4001, 0},
        {"m_Heightmap.m_Heights.Array", "Array", -1, 1, 0x1, 0x4000},
        {"m_Heightmap.m_Heights.Array.data", "SInt16", 2, 1, 0x1, 0},
        {"m_Heightmap.m_Scale", "Vector3f", 12, 1, 0x200001, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        TypeTreeIterator node = Node(tree, c.path);
        ASSERT_FALSE(node.IsNull());
        EXPECT_STREQ(node.GetTypeName(), c.type);
        EXPECT_EQ(node.GetNode().m_ByteSize, c.size);
        EXPECT_EQ(node.GetNode().m_Version, c.version);
        EXPECT_EQ(node.GetNode().m_MetaFlag & c.set, c.set);
        EXPECT_EQ(node.GetNode().m_MetaFlag & c.clear, 0u);
    }
    // The float colour has four float children, the packed one a single word.
    EXPECT_STREQ(Node(tree, "m_DetailDatabase.WavingGrassTint").FirstChild().NextSibling().GetFieldName(), "g");
    EXPECT_TRUE(Node(tree, rgba.c_str()).NextSibling().IsNull());
    // The stored order puts the thickness before the levels.
    EXPECT_STREQ(Node(tree, "m_Heightmap.m_Thickness").NextSibling().GetFieldName(), "m_Levels");
    // The stored name is WavingGrassTint although the member is m_WavingGrassTint. Storing it
    // under the member's name would stop the safe reader from matching data that has the stored
    // one.
    EXPECT_TRUE(Node(tree, "m_DetailDatabase.m_WavingGrassTint").IsNull());
}

// Sends one asset through the stream, swapped and safe readers, the last in both byte orders, and
// expects the same text each time.
TEST_F(TerrainStoredForm, EveryReadKindGivesBackWhatWasWritten)
{
    TerrainData* source = MakeExample();
    // The text dump does not print the random rotations. They are covered by the byte comparison
    // at the end, which needs at least one element to say anything.
    source->GetDetailDatabase().m_RandomRotations.push_back(DetailRotation{1.0f, 2.0f, 3.0f});
    const std::string expected = Describe(*source);
    const std::vector<uint8_t> native = WriteTerrainDataBytes(*source);
    const std::vector<uint8_t> big = WriteTerrainDataBigEndian(*source);
    ASSERT_EQ(native.size(), big.size());
    // Guards the rest of the test: if the big-endian writer did not swap, the swapped reads would
    // prove nothing.
    EXPECT_NE(native, big);

    TerrainData* stream = Make();
    Read<StreamReadTransfer>(*stream, native, native.size());
    EXPECT_EQ(Describe(*stream), expected);
    TerrainData* swapped = Make();
    Read<SwappedReadTransfer>(*swapped, big, big.size());
    EXPECT_EQ(Describe(*swapped), expected);
    TerrainData* safe = Make();
    SafeRead(*safe, Tree(), native, 0);
    EXPECT_EQ(Describe(*safe), expected);
    TerrainData* safeBig = Make();
    SafeRead(*safeBig, Tree(), big, TransferOption::SwapBytes);
    EXPECT_EQ(Describe(*safeBig), expected);
    // Packed colours are bytes: the big-endian file holds them in the same order.
    const ColorRGBA32 color = swapped->GetTreeDatabase().GetInstances()[1].color;
    EXPECT_EQ(color.r, 201);
    EXPECT_EQ(color.g, 1);
    EXPECT_EQ(color.b, 17);
    EXPECT_EQ(color.a, 255);
    // Writing the swapped copy again in native order must give the first bytes exactly, which also
    // covers fields the text leaves out.
    EXPECT_EQ(WriteTerrainDataBytes(*swapped), native);
}

// Version 1 data has its mesh flag replaced on reading: 1 when the prototype object exists, 0 when
// it does not. Version 2 data keeps the stored flag.
TEST_F(TerrainStoredForm, OlderDetailPrototypesTakeTheMeshFlagFromTheirPrototype)
{
    Vantu::GameObject* live = CreateGameObject("Grass", nullptr);
    Vantu::GameObject* doomed = CreateGameObject("Gone", nullptr);
    // The ID is taken while the object still exists, because it is used after the destruction
    // below as a reference to nothing.
    const int doomedID = doomed->GetInstanceID();
    struct Case
    {
        int storedVersion;
        bool alive;
        int stored;
        int expected;
    };
    // In each row the stored flag is the opposite of what the prototype's state would give, so the
    // two rules cannot be confused. A live prototype stored with 0 reads as 1 in version 1 and
    // stays 0 in version 2.
    const Case cases[] = {{1, true, 0, 1}, {1, false, 1, 0}, {2, true, 0, 0}, {2, false, 1, 1}};
    DestroyObjectHighLevel(doomed, true);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.storedVersion) + (c.alive ? " live" : " gone"));
        TerrainData* source = Make();
        DetailPrototype prototype;
        prototype.prototype.SetInstanceID(c.alive ? live->GetInstanceID() : doomedID);
        prototype.usePrototypeMesh = c.stored;
        source->GetDetailDatabase().m_DetailPrototypes.push_back(prototype);
        source->GetHeightmap().SetLevels(0);
        TypeTree tree;
        GenerateTypeTree(*source, tree, 0);
        // Only the version in the tree is changed. The bytes are written in the current layout for
        // both versions, so the version alone decides the outcome.
        tree.GetNode(Node(tree, "m_DetailDatabase.m_DetailPrototypes.Array.data")).m_Version =
            (uint16_t)c.storedVersion;
        TerrainData* read = Make();
        SafeRead(*read, tree, WriteTerrainDataBytes(*source), 0);
        ASSERT_EQ(read->GetDetailDatabase().m_DetailPrototypes.size(), 1u);
        EXPECT_EQ(read->GetDetailDatabase().m_DetailPrototypes[0].usePrototypeMesh, c.expected);
    }
    // This object is not in m_Assets, so TearDown would not destroy it.
    DestroyObjectHighLevel(live, true);
}

// Fields the stored tree does not name keep their present values in a safe read, and the fields
// after them are still found.
TEST_F(TerrainStoredForm, ASafeReadKeepsWhatTheDataLacks)
{
    TerrainData* source = MakeExample();
    source->GetHeightmap().SetThickness(3.0f);
    TypeTree tree;
    GenerateTypeTree(*source, tree, 0);
    // Renaming the node makes the whole detail record unknown to the reader while its bytes stay
    // in the stream. The heightmap lies behind it, so reading thickness 3 proves that the unknown
    // record was stepped over by its stored size.
    tree.SetFieldName(Node(tree, "m_DetailDatabase"), "m_Other");
    const std::vector<uint8_t> bytes = WriteTerrainDataBytes(*source);
    TerrainData* kept = MakeExample(2);
    // The values set here and the tree count of 2 differ from the source, so a detail record read
    // by mistake would show.
    kept->GetDetailDatabase().m_PatchSamples = 13;
    kept->GetTreeDatabase().GetTreePrototypes()[0].bendFactor = 0.25f;
    SafeRead(*kept, tree, bytes, 0);
    EXPECT_EQ(kept->GetHeightmap().GetThickness(), 3.0f);
    EXPECT_EQ(kept->GetDetailDatabase().m_PatchSamples, 13);
    EXPECT_EQ(kept->GetTreeDatabase().GetInstances().size(), 2u);
    EXPECT_EQ(kept->GetTreeDatabase().GetTreePrototypes()[0].bendFactor, 0.25f);

    // Stored under another type with no conversion: nothing is read.
    TypeTree other;
    GenerateTypeTree(*source, other, 0);
    // The root type is changed while every field below it still matches. The thickness must stay
    // at the default 1 and not become the stored 3.
    other.SetTypeName(other.Root(), "TerrainLayer");
    TerrainData* untouched = Make();
    SafeRead(*untouched, other, bytes, 0);
    EXPECT_EQ(untouched->GetHeightmap().GetThickness(), 1.0f);
    EXPECT_TRUE(untouched->GetTreeDatabase().GetInstances().empty());
}

// A stream that ends early must change nothing, including the fields that came before the cut. The
// cuts run from inside the first count to one byte short of the end, so writing fields into the
// asset as they are read would be caught by the changed name or tree count.
TEST_F(TerrainStoredForm, DamagedStreamsLeaveTheAssetAsItWas)
{
    TerrainData* source = MakeExample();
    const std::vector<uint8_t> bytes = WriteTerrainDataBytes(*source);
    // The target has 3 trees and its own name where the source has 5 trees, so even a partly
    // applied read changes the text. It is reused for all the cuts and must survive each one.
    TerrainData* target = MakeExample(3);
    target->SetName("Before");
    const std::string before = Describe(*target);
    for (size_t cut : {(size_t)1, (size_t)40, bytes.size() / 2, bytes.size() - 1})
    {
        SCOPED_TRACE(cut);
        BaseClassesLogCapture log;
        Read<StreamReadTransfer>(*target, bytes, cut);
        EXPECT_EQ(Describe(*target), before);
        bool refused = false;
        for (const std::string& error : log.Errors())
            refused = refused || error.find("stored data of terrain data") != std::string::npos;
        EXPECT_TRUE(refused);
    }
}

// The stream kind gives every patch a slice of one block: editing one patch
// must leave its neighbours alone, and copies must outlive the asset and a
// second read into it.
TEST_F(TerrainStoredForm, StreamReadPatchesAreEditedAndCopiedOnTheirOwn)
{
    TerrainData* source = MakeExample();
    const std::vector<uint8_t> bytes = WriteTerrainDataBytes(*source);
    TerrainData* target = Make();
    Read<StreamReadTransfer>(*target, bytes, bytes.size());
    ASSERT_EQ(Describe(*target), Describe(*source));
    std::vector<DetailPatch>& patches = target->GetDetailDatabase().m_Patches;
    ASSERT_GE(patches.size(), 3u);
    const std::vector<DetailPatch>& written = source->GetDetailDatabase().m_Patches;
    auto same = [](const dynamic_array<uint8_t>& a, const dynamic_array<uint8_t>& b)
    { return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin()); };
    // What a patch borrows lies in the block its own database keeps (freed
    // memory still reads as before, so a lost block shows only here).
    auto borrowsFromItsDatabase = [](const DetailDatabase& details)
    {
        const uint8_t* begin = details.m_PatchBytes.begin();
        const uint8_t* end = details.m_PatchBytes.end();
        // Arrays that own their data pass without a check, since their memory does not depend on
        // the block.
        bool inside = true;
        for (const DetailPatch& patch : details.m_Patches)
            for (const dynamic_array<uint8_t>* array : {&patch.layerIndices, &patch.numberOfObjects})
                if (!array->owns_data())
                    inside = inside && array->begin() >= begin && array->end() <= end;
        return inside;
    };
    EXPECT_TRUE(borrowsFromItsDatabase(target->GetDetailDatabase()));

    // Growing a borrowed array has to give it memory of its own first; writing past its end in
    // place would run into the bytes that follow in the shared block. The checks below look at the
    // untouched arrays of patches 1 and 2 for such damage.
    patches[0].layerIndices.push_back(99);
    patches[0].numberOfObjects[0] = 77;
    patches[1].numberOfObjects.erase(patches[1].numberOfObjects.begin());
    EXPECT_EQ(patches[0].layerIndices.back(), 99);
    EXPECT_EQ(patches[0].numberOfObjects[0], 77);
    EXPECT_EQ(patches[1].numberOfObjects.size(), written[1].numberOfObjects.size() - 1);
    EXPECT_TRUE(same(patches[1].layerIndices, written[1].layerIndices));
    EXPECT_TRUE(same(patches[2].layerIndices, written[2].layerIndices));
    EXPECT_TRUE(same(patches[2].numberOfObjects, written[2].numberOfObjects));

    // The copies are taken after the edits and before the second read. Copy 0 must keep the edited
    // 77, while copy 2 comes from a patch that was never edited, so it must not depend on the
    // block that the read replaces and the destruction frees.
    const std::vector<DetailPatch> copies = patches;
    Read<StreamReadTransfer>(*target, bytes, bytes.size());
    EXPECT_EQ(Describe(*target), Describe(*source));
    EXPECT_TRUE(borrowsFromItsDatabase(target->GetDetailDatabase()));
    DestroySingleObject(target);
    // The asset is already destroyed, so its pointer has to leave the list before TearDown walks
    // it.
    m_Assets.erase(std::find(m_Assets.begin(), m_Assets.end(), target));
    EXPECT_EQ(copies[0].numberOfObjects[0], 77);
    EXPECT_TRUE(same(copies[2].numberOfObjects, written[2].numberOfObjects));
}

// Hand-written heightmap records, each but the first breaking one rule. A record that can be read
// but is inconsistent empties the heightmap alone, while a sample count beyond the stream's end
// refuses the whole asset.
TEST_F(TerrainStoredForm, AHeightmapBreakingItsInvariantsIsEmptied)
{
    struct Case
    {
        const char* what;
        int32_t samples, errors, minMax, width, height, levels;
        Vector3f scale = Vector3f(2.0f, 600.0f, 2.0f);
    };
    // Levels 1 is 33 x 33 samples and 5 patches.
    const Case cases[] = {
        {"whole", 33 * 33, 5, 10, 33, 33, 1},
        {"width", 33 * 33, 5, 10, 34, 33, 1},
        {"height", 33 * 33, 5, 10, 33, 32, 1},
        {"levels", 33 * 33, 5, 10, 33, 33, 2},
        {"levels beyond 10", 33 * 33, 5, 10, 33, 33, 11},
        {"negative levels", 33 * 33, 5, 10, 33, 33, -1},
        {"samples", 33 * 32, 5, 10, 33, 33, 1},
        {"errors", 33 * 33, 4, 10, 33, 33, 1},
        {"height ranges", 33 * 33, 5, 9, 33, 33, 1},
        {"a huge grid claimed", 33 * 33, 5, 10, 65500, 65500, 10},
        {"a huge sample count claimed", 0x7FFFFFFF, 5, 10, 33, 33, 1},
        // A scale that is not finite, positive and at most 1e6 would give NaN
        // or infinite sizes, bounds and normals (or divide by zero).
        {"scale NaN", 33 * 33, 5, 10, 33, 33, 1, Vector3f(NAN, 600.0f, 2.0f)},
        {"scale infinite", 33 * 33, 5, 10, 33, 33, 1, Vector3f(2.0f, INFINITY, 2.0f)},
        {"scale 1e38", 33 * 33, 5, 10, 33, 33, 1, Vector3f(2.0f, 600.0f, 1e38f)},
        {"scale zero", 33 * 33, 5, 10, 33, 33, 1, Vector3f(0.0f, 600.0f, 2.0f)},
        {"scale negative", 33 * 33, 5, 10, 33, 33, 1, Vector3f(2.0f, -600.0f, 2.0f)},
    };
    TerrainData* source = MakeExample();
    const std::vector<uint8_t> written = WriteTerrainDataBytes(*source);
    // The heightmap is the last record: 4 + 2178 + 2, 4 + 20, 4 + 40 and 28 bytes.
    const std::vector<uint8_t> prefix(written.begin(), written.end() - 2280);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Bytes stored;
        stored.bytes = prefix;
        stored.Add(c.samples);
        // At most 1,089 samples are written whatever the count claims, so the claim of 0x7FFFFFFF
        // runs past the end of the stream. The smaller wrong counts are written in full, which
        // leaves the stream readable and only the counts inconsistent.
        for (int32_t i = 0; i < std::min(c.samples, 33 * 33); ++i)
            stored.Add<int16_t>((int16_t)(i % 1000));
        while (stored.bytes.size() % 4 != 0)
            stored.Add<uint8_t>(0);
        stored.Add(c.errors);
        for (int i = 0; i < c.errors; ++i)
            stored.Add(1.0f);
        stored.Add(c.minMax);
        for (int i = 0; i < c.minMax; ++i)
            stored.Add(0.5f * (float)(i % 2));
        stored.Add(c.width).Add(c.height).Add(1.0f).Add(c.levels).Add(c.scale.x).Add(c.scale.y).Add(c.scale.z);
        TerrainData* target = Make();
        BaseClassesLogCapture log;
        // The sizes must be checked before any work is done for them: 65500 x 65500 would be about
        // 4.29 billion samples. Thread CPU time is measured so that a busy machine does not fail
        // the test.
        const double start = ThreadCPUSeconds();
        Read<StreamReadTransfer>(*target, stored.bytes, stored.bytes.size());
        EXPECT_LT(ThreadCPUSeconds() - start, 2.0 * kSanitizerTimeScale);
        const Heightmap& heightmap = target->GetHeightmap();
        const bool whole = std::string(c.what) == "whole";
        const bool refused = c.samples > 33 * 33;
        EXPECT_EQ(heightmap.GetWidth(), whole ? 33 : 0);
        // Sample (1, 1) has index 1 * 33 + 1 = 34 and so holds 34. Heights are the sample times
        // the y scale over 32766, here about 0.62.
        EXPECT_EQ(heightmap.GetHeight(1, 1), whole ? 34.0f * 600.0f / 32766.0f : 0.0f);
        // The limits written are 0 and 0.5 in turn, so with a y scale of 600 the patch spans 0 to
        // 300 and its half height is 150. An emptied heightmap answers with a tiny extent of
        // 0.0001.
        EXPECT_EQ(heightmap.GetPatchBounds(0, 0, 0).m_Extent.y, whole ? 150.0f : 0.0001f);
        EXPECT_EQ(heightmap.GetPrecomputedError(0, 0, 0), whole ? 1.0f : 0.0f);
        // The trees are stored before the heightmap, so their five instances survive an emptied
        // heightmap but not a refused asset.
        EXPECT_EQ(target->GetTreeDatabase().GetInstances().size(), refused ? 0u : 5u);
        const Vector3f size = heightmap.GetSize();
        EXPECT_TRUE(std::isfinite(size.x) && std::isfinite(size.y) && std::isfinite(size.z));
        // This holds for the rows with a bad scale too, so emptying must also replace the stored
        // scale with a usable one.
        EXPECT_TRUE(heightmap.HasUsableScale());
        // A count past the stream's end is the reader's report first.
        ASSERT_EQ(log.Errors().size(), whole ? 0u : (refused ? 2u : 1u));
        if (!whole)
        {
            EXPECT_NE(log.Errors().back().find(refused ? "is damaged; nothing of it is read"
                                                       : "The heightmap of terrain data 'Meadow' is damaged"),
                      std::string::npos)
                << log.Errors().back();
        }
    }
}

// Going over the limit drops all splat layers and the alphamaps with them; the list is not
// shortened to the first 32. Exactly 32 must still load without an error.
TEST_F(TerrainStoredForm, MoreSplatLayersThanCanBeDrawnAreRefused)
{
    // 5,000 stored layers would make 1,250 alphamaps and a weight buffer of
    // layers x resolution squared bytes; 32 (eight passes of four) are kept.
    for (size_t layers : {SplatDatabase::kMaxLayers, (size_t)5000})
    {
        SCOPED_TRACE(layers);
        TerrainData* source = MakeExample();
        SplatDatabase& splats = source->GetSplatDatabase();
        ASSERT_FALSE(splats.m_Splats.empty());
        splats.m_Splats.resize(layers, splats.m_Splats[0]);
        const std::vector<uint8_t> written = WriteTerrainDataBytes(*source);
        TerrainData* target = Make();
        BaseClassesLogCapture log;
        Read<StreamReadTransfer>(*target, written, written.size());
        const bool refused = layers > SplatDatabase::kMaxLayers;
        EXPECT_EQ(target->GetSplatDatabase().m_Splats.size(), refused ? 0u : layers);
        ASSERT_EQ(log.Errors().size(), refused ? 1u : 0u);
        if (refused)
        {
            EXPECT_NE(log.Errors()[0].find("Terrain data 'Meadow': 5000 splat layers are stored where at most 32 can "
                                           "be drawn"),
                      std::string::npos)
                << log.Errors()[0];
            EXPECT_TRUE(target->GetSplatDatabase().m_AlphaTextures.empty());
        }
    }
}

// With the resource image armed, the stream holds a count and an offset for the patches, and the
// elements are read from the image. The detail database is transferred directly, without a whole
// asset around it.
TEST_F(TerrainStoredForm, ArraysKeptInTheResourceImageAreFilledFromIt)
{
    // Two patches in their stream form, 8 bytes into the image.
    TreeDatabase trees(nullptr);
    DetailDatabase written(nullptr, &trees);
    written.m_PatchSamples = 6;
    // Eight filler bytes in front make the offset matter: a read from the start of the image would
    // pick up 0xEE bytes.
    std::vector<uint8_t> image(8, 0xEE);
    for (int i = 0; i < 2; ++i)
    {
        DetailPatch patch;
        patch.bounds.m_Center = Vector3f((float)i, 2.0f, 3.0f);
        patch.layerIndices.push_back((uint8_t)(7 + i));
        patch.numberOfObjects.push_back(4);
        const std::vector<uint8_t> bytes = SerializeWrite(patch);
        image.insert(image.end(), bytes.begin(), bytes.end());
    }
    const std::vector<uint8_t> rest = SerializeWrite(written);
    struct Case
    {
        uint32_t count, offset;
        bool filled;
    };
    // A patch here takes 24 + 8 + 8 = 40 bytes, so the image is 8 + 2 * 40 = 88 bytes long and the
    // first row ends exactly at its end. A third patch would start at 88, and 4000 lies far
    // outside. In the last row 0x40000000 * 40 is a multiple of 2^32, so a size kept in 32 bits
    // would come out as 0 and seem to fit.
    const Case cases[] = {{2, 8, true}, {3, 8, false}, {1, 4000, false}, {0x40000000, 8, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.count) + " at " + std::to_string(c.offset));
        Bytes stream;
        stream.Add(c.count).Add(c.offset);
        // The first four bytes of the database written without patches are its zero patch count.
        // They give way to the count and offset added above, and the other fields follow
        // unchanged.
        stream.bytes.insert(stream.bytes.end(), rest.begin() + 4, rest.end());
        ResourceImageRecord record{image.data(), image.size()};
        SerializeTestBytes bytes(stream.bytes, 16);
        StreamReadTransfer transfer(0, kMemTempAlloc);
        transfer.GetCachedReader().Init(bytes.Cacher(), 0, stream.bytes.size());
        transfer.GetCachedReader().SetResourceImageRecord(&record);
        transfer.ArmResourceImage();
        TreeDatabase readTrees(nullptr);
        DetailDatabase read(nullptr, &readTrees);
        BaseClassesLogCapture log;
        read.Transfer(transfer);
        // Has to be asked before End(), while the reader is still in use.
        EXPECT_EQ(transfer.GetCachedReader().HasError(), !c.filled);
        transfer.GetCachedReader().End();
        ASSERT_EQ(read.m_Patches.size(), c.filled ? 2u : 0u);
        if (c.filled)
        {
            EXPECT_EQ(read.m_Patches[1].bounds.m_Center.x, 1.0f);
            EXPECT_EQ(read.m_Patches[1].layerIndices.size(), 1u);
            EXPECT_EQ(read.m_Patches[1].layerIndices[0], 8);
            EXPECT_EQ(read.m_Patches[0].numberOfObjects[0], 4);
            // This field comes from the stream after the patches, so it shows that filling from
            // the image left the stream position right.
            EXPECT_EQ(read.m_PatchSamples, 6);
        }
        else
            EXPECT_FALSE(log.Errors().empty());
    }
}

// Each kind of reader must end with the same check of the trees: instances whose prototype index
// is out of range are removed, and positions are clamped to 0 to 1.
TEST_F(TerrainStoredForm, TreesAreValidatedAtTheEndOfEveryRead)
{
    TerrainData* source = MakeExample(4);
    dynamic_array<TreeInstance>& trees = source->GetTreeDatabase().GetInstances();
    trees[1].index = 7;
    trees[2].position = Vector3f(1.5f, -2.0f, 0.5f);
    trees[3].index = -1;
    const std::vector<uint8_t> native = WriteTerrainDataBytes(*source);
    const std::vector<uint8_t> big = WriteTerrainDataBigEndian(*source);
    for (int kind = 0; kind < 3; ++kind)
    {
        SCOPED_TRACE(kind);
        TerrainData* read = Make();
        BaseClassesLogCapture log;
        if (kind == 0)
            Read<StreamReadTransfer>(*read, native, native.size());
        else if (kind == 1)
            Read<SwappedReadTransfer>(*read, big, big.size());
        else
            SafeRead(*read, Tree(), native, 0);
        const dynamic_array<TreeInstance>& kept = read->GetTreeDatabase().GetInstances();
        ASSERT_EQ(kept.size(), 2u);
        // Trees 1 and 3 are gone, so the second one kept is the former tree 2. Its x of 1.5 became
        // 1 and its y of -2 became 0.
        EXPECT_EQ(kept[1].position.x, 1.0f);
        EXPECT_EQ(kept[1].position.y, 0.0f);
        // The -1 of tree 3 is reported before the 7 of tree 1, so the order of the messages
        // depends on the instances being checked from last to first.
        EXPECT_EQ(log.Errors(), (std::vector<std::string>{"Tree removed: invalid prototype -1",
                                                          "Tree removed: invalid prototype 7"}));
    }
}
