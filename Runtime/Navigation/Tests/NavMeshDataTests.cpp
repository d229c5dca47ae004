/*
 * Tests how the area table and the nav-mesh asset are stored and read back. Bytes are made by hand
 * or by the test writer, then run through the stream, swapped and safe readers, and the resulting
 * object is compared with the source or with the documented fallback. Damaged input is covered as
 * well: streams cut short, counts far too large and tiles that can't be turned. Errors are part of
 * the expected result, so a log capture is set up just before the calls whose messages matter. The
 * fixtures own the live objects and destroy them after each test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Managers/Tests/ManagersTestSupport.h"
#include "Runtime/Navigation/NavMeshAreas.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/NavTileFormat.h"
#include "Runtime/Navigation/Tests/NavMeshDataTestWriter.h"
#include "Runtime/Navigation/Tests/NavTileTestWriter.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Serialize/TransferOptions.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"

namespace
{
// Stored values in native order, as the stream kinds lay them out.
struct StoredAreas
{
    std::vector<uint8_t> bytes;
    // Appends the four bytes as they lie in memory, so the result is in the host's own order.
    void Word(uint32_t value)
    {
        const uint8_t* b = (const uint8_t*)&value;
        bytes.insert(bytes.end(), b, b + 4);
    }
    // One record is the name length, the characters, zeros up to a multiple of four and the cost.
    // "Default" has 7 characters and takes 4 + 8 + 4 = 16 bytes; an empty name takes 8. The
    // padding is counted from the start of the buffer, so earlier content must end on a multiple
    // of four.
    void Entry(const std::string& name, float cost)
    {
        Word((uint32_t)name.size());
        bytes.insert(bytes.end(), name.begin(), name.end());
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
        // Copies the bits of the float, since converting it to uint32_t would store the rounded
        // number.
        uint32_t word;
        std::memcpy(&word, &cost, 4);
        Word(word);
    }
};

// Reads through a type tree generated from the object itself, so the stored layout is described as
// identical to the current one. Big-endian bytes need the SwapBytes option. The source has to
// outlive the transfer's reading, which goes through its cacher between Init and End.
template <class T>
void SafeReadObject(T& object, const std::vector<uint8_t>& bytes, uint32_t options)
{
    TypeTree tree;
    GenerateTypeTree(object, tree, 0);
    SerializeTestBytes source(bytes, 8);
    SafeReadTransfer transfer(tree.Root(), 0, bytes.size(), options, kMemTempAlloc);
    transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
    object.VirtualTransferSafeRead(transfer);
    transfer.GetCachedReader().End();
}

// Reads big-endian bytes without a type tree: fields are taken in the order of the object's own
// transfer, so the bytes must follow it exactly.
template <class T>
void SwappedReadObject(T& object, const std::vector<uint8_t>& bytes)
{
    SerializeTestBytes source(bytes, 8);
    SwappedReadTransfer transfer(0, kMemTempAlloc);
    transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
    object.VirtualTransferSwappedRead(transfer);
    transfer.GetCachedReader().End();
}

// Gives each test its own table. The engine classes are initialised once for the suite, before the
// first live object is made.
class NavigationAreas : public testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureEngineClassesInitialized(); }
    void SetUp() override { m_Areas = MakeLiveObject<NavMeshAreas>(); }
    void TearDown() override { DestroySingleObject(m_Areas); }
    NavMeshAreas* m_Areas = nullptr;
};

TEST_F(NavigationAreas, CostsAreReadInsideTheTableOnly)
{
    m_Areas->Reset();
    // 31 is the last valid index and 32 the first one past the table; 0xFFFFFFFF is what -1
    // becomes as an unsigned index. Both invalid reads return 0 and log one error each.
    m_Areas->SetArea(31, "Deep", 7.0f);
    EXPECT_EQ(m_Areas->GetAreaCost(31), 7.0f);
    EXPECT_EQ(m_Areas->GetAreaCost(2), 2.0f);
    BaseClassesLogCapture log;
    EXPECT_EQ(m_Areas->GetAreaCost(32), 0.0f);
    EXPECT_EQ(m_Areas->GetAreaCost(0xFFFFFFFFu), 0.0f);
    EXPECT_EQ(log.Errors(), (std::vector<std::string>{"Index out of bounds", "Index out of bounds"}));
}

TEST_F(NavigationAreas, ResetRestoresTheBuiltInNamesAndEveryCost)
{
    // Reset treats names and costs differently. Area 1 gets its built-in name back, while area 5
    // keeps "Mud" and only its cost returns to 1. Area 2 is the one whose default cost is 2.
    m_Areas->SetArea(1, "Lava", 9.0f);
    m_Areas->SetArea(5, "Mud", 4.0f);
    m_Areas->Reset();
    EXPECT_EQ(m_Areas->GetArea(1).name, "Not Walkable");
    EXPECT_EQ(m_Areas->GetArea(5).name, "Mud");
    for (int i = 0; i < NavMeshAreas::kAreaCount; ++i)
        EXPECT_EQ(m_Areas->GetAreaCost((unsigned)i), i == 2 ? 2.0f : 1.0f) << i;

    // A fresh table writes 32 records.
    StoredAreas expected;
    expected.Word(32);
    expected.Entry("Walkable", 1.0f);
    expected.Entry("Not Walkable", 1.0f);
    expected.Entry("Jump", 2.0f);
    // A new object is needed here because m_Areas still holds the name "Mud", which Reset does not
    // clear.
    NavMeshAreas* fresh = MakeLiveObject<NavMeshAreas>();
    fresh->Reset();
    for (int i = 3; i < 32; ++i)
        expected.Entry("", 1.0f);
    EXPECT_EQ(WriteObjectBytes(*fresh), expected.bytes);
    DestroySingleObject(fresh);
}

TEST_F(NavigationAreas, StoredTablesFillTheEntriesTheyHold)
{
    struct Case
    {
        const char* what;
        int count;
        const char* first;
        const char* firstAfter;
    };
    // The name of entry 0 is replaced only when it is exactly "Default". A table of 3 leaves the
    // later entries as they were, and one of 40 fills the 32 entries and drops the rest.
    const Case cases[] = {
        {"the old first name", 32, "Default", "Walkable"},
        {"lower case stays", 32, "default", "default"},
        {"short table", 3, "Road", "Road"},
        {"long table", 40, "Road", "Road"},
    };
    for (bool safe : {false, true})
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.what) + (safe ? ", safe read" : ", stream read"));
            // The same object serves all rows, so the state is rebuilt first. Entry 10 is given a
            // name and cost of its own to show whether the read reached it.
            m_Areas->Reset();
            m_Areas->SetArea(10, "Kept", 5.0f);
            StoredAreas stored;
            stored.Word((uint32_t)c.count);
            // Entry i costs 3 + i, so a full read leaves 3 + 31 = 34 in the last entry, while the
            // short table leaves the 1 set by Reset.
            for (int i = 0; i < c.count; ++i)
                stored.Entry(i == 0 ? c.first : "Area", 3.0f + (float)i);
            if (safe)
                SafeReadObject(*m_Areas, stored.bytes, 0);
            else
                ReadObjectBytes(*m_Areas, stored.bytes);
            EXPECT_EQ(m_Areas->GetArea(0).name, c.firstAfter);
            EXPECT_EQ(m_Areas->GetAreaCost(0), 3.0f);
            EXPECT_EQ(m_Areas->GetArea(10).name, c.count > 10 ? "Area" : "Kept");
            EXPECT_EQ(m_Areas->GetAreaCost(31), c.count > 31 ? 34.0f : 1.0f);
        }
    }
}

// Keeps a list of the assets a test makes and destroys them in TearDown, which also runs when a
// failed ASSERT ends the test body early. Tests must not destroy them themselves.
class NavigationDataAsset : public testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureEngineClassesInitialized(); }
    NavMeshData* Make()
    {
        NavMeshData* data = MakeLiveObject<NavMeshData>();
        m_Objects.push_back(data);
        return data;
    }
    void TearDown() override
    {
        for (NavMeshData* data : m_Objects)
            DestroySingleObject(data);
    }
    std::vector<NavMeshData*> m_Objects;
};

// Compares contents byte for byte, so floats have to match exactly. The sizes are asserted first
// because the loops and memcmp use the sizes of a for both sides. A failed ASSERT leaves only this
// helper; the calling test goes on. Heightmaps are left to the caller.
void ExpectSameAsset(const NavMeshData& a, const NavMeshData& b)
{
    ASSERT_EQ(a.GetNavMeshTiles().size(), b.GetNavMeshTiles().size());
    for (size_t i = 0; i < a.GetNavMeshTiles().size(); ++i)
    {
        const dynamic_array<uint8_t>& x = a.GetNavMeshTiles()[i].m_MeshData;
        const dynamic_array<uint8_t>& y = b.GetNavMeshTiles()[i].m_MeshData;
        ASSERT_EQ(x.size(), y.size()) << i;
        // An empty array may have no storage, and memcmp must not be given a null pointer even for
        // zero bytes.
        EXPECT_TRUE(x.empty() || std::memcmp(x.data(), y.data(), x.size()) == 0) << i;
    }
    EXPECT_EQ(std::memcmp(&a.GetNavMeshParams(), &b.GetNavMeshParams(), sizeof(NavMeshParams)), 0);
    ASSERT_EQ(a.GetHeightMeshes().size(), b.GetHeightMeshes().size());
    for (size_t i = 0; i < a.GetHeightMeshes().size(); ++i)
    {
        const HeightMeshData& x = a.GetHeightMeshes()[i];
        const HeightMeshData& y = b.GetHeightMeshes()[i];
        ASSERT_EQ(x.vertices.size(), y.vertices.size());
        EXPECT_EQ(std::memcmp(x.vertices.data(), y.vertices.data(), x.vertices.size() * sizeof(Vector3f)), 0);
        ASSERT_EQ(x.indices.size(), y.indices.size());
        ASSERT_EQ(x.nodes.size(), y.nodes.size());
        EXPECT_EQ(std::memcmp(x.nodes.data(), y.nodes.data(), x.nodes.size() * sizeof(HeightMeshBVNode)), 0);
        EXPECT_EQ(std::memcmp(&x.bounds, &y.bounds, sizeof(AABB)), 0);
    }
    ASSERT_EQ(a.GetOffMeshLinks().size(), b.GetOffMeshLinks().size());
    for (size_t i = 0; i < a.GetOffMeshLinks().size(); ++i)
        EXPECT_EQ(std::memcmp(&a.GetOffMeshLinks()[i], &b.GetOffMeshLinks()[i], sizeof(AutoOffMeshLinkData)), 0);
}

TEST_F(NavigationDataAsset, EveryReadKindGivesBackWhatWasWritten)
{
    NavMeshData* source = Make();
    FillNavMeshDataGrid(*source, 2, 2);
    // The heightmap has the ID 0 because the big-endian writer stores a null reference; another ID
    // could make the two byte streams differ.
    source->GetHeightmaps().push_back(HeightmapData{Vector3f(1.0f, 2.0f, 3.0f), 0});
    const std::vector<uint8_t> native = WriteNavMeshDataBytes(*source);
    const std::vector<uint8_t> big = WriteNavMeshDataBigEndian(*source);
    // Equal sizes show that the handwritten record has as many bytes as the native one before any
    // reader is tried on it.
    ASSERT_EQ(native.size(), big.size());

    struct Case
    {
        const char* what;
        int kind;  // 0 stream, 1 swapped, 2 safe little-endian, 3 safe big-endian
    };
    const Case cases[] = {{"stream", 0}, {"swapped", 1}, {"safe", 2}, {"safe big-endian", 3}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        NavMeshData* read = Make();
        BaseClassesLogCapture log;
        if (c.kind == 0)
            ReadObjectBytes(*read, native);
        else if (c.kind == 1)
            SwappedReadObject(*read, big);
        else
            SafeReadObject(*read, c.kind == 3 ? big : native, c.kind == 3 ? (uint32_t)TransferOption::SwapBytes : 0u);
        EXPECT_TRUE(log.Errors().empty());
        ExpectSameAsset(*source, *read);
        ASSERT_EQ(read->GetHeightmaps().size(), 1u);
        EXPECT_EQ(read->GetHeightmaps()[0].position.z, 3.0f);
        // Writing the asset again covers the whole record, including the index values and the
        // heightmaps.
        EXPECT_EQ(WriteNavMeshDataBytes(*read), native);
    }
}

// A failed read must not leave a partly filled asset. Even when the last byte alone is missing,
// the tiles, settings and meshes read before it have to be gone, with tileSize and cellSize back
// at 0.
TEST_F(NavigationDataAsset, AStreamThatEndsEarlyLeavesTheAssetEmpty)
{
    NavMeshData* source = Make();
    FillNavMeshDataGrid(*source, 1, 2);
    const std::vector<uint8_t> native = WriteNavMeshDataBytes(*source);
    const std::vector<uint8_t> big = WriteNavMeshDataBigEndian(*source);
    const size_t tileBytes = source->GetNavMeshTiles()[0].m_MeshData.size();
    // Inside the tile, inside the bake settings, inside the height mesh and
    // one byte short of the end.
    const size_t cuts[] = {12 + tileBytes / 2, 12 + tileBytes + 10, 12 + tileBytes + 40, native.size() - 1};
    for (size_t cut : cuts)
        for (int kind = 0; kind < 4; ++kind)
        {
            SCOPED_TRACE(testing::Message() << cut << " " << kind);
            // Both forms have the same field widths, so one set of cuts serves them both.
            const std::vector<uint8_t>& whole = kind == 1 || kind == 3 ? big : native;
            const std::vector<uint8_t> bytes(whole.begin(), whole.begin() + std::ptrdiff_t(cut));
            NavMeshData* read = Make();
            BaseClassesLogCapture log;
            if (kind == 0)
                ReadObjectBytes(*read, bytes);
            else if (kind == 1)
                SwappedReadObject(*read, bytes);
            else
                SafeReadObject(*read, bytes, kind == 3 ? (uint32_t)TransferOption::SwapBytes : 0u);
            EXPECT_FALSE(log.Errors().empty());
            EXPECT_TRUE(read->GetNavMeshTiles().empty());
            EXPECT_EQ(read->GetNavMeshParams().tileSize, 0.0f);
            EXPECT_EQ(read->GetNavMeshParams().cellSize, 0.0f);
            EXPECT_TRUE(read->GetHeightMeshes().empty());
            EXPECT_TRUE(read->GetHeightmaps().empty());
            EXPECT_TRUE(read->GetOffMeshLinks().empty());
        }
}

// Covers the three kinds of tile bytes that are no real tile: none at all, a block whose size is
// not a multiple of four, and a longer block without a tile header. They must survive both writers
// and the swapped read unchanged.
TEST_F(NavigationDataAsset, TileBytesArePaddedAndOnlyRealTilesAreTurned)
{
    NavMeshData* source = Make();
    std::vector<NavMeshTileData>& tiles = source->GetNavMeshTiles();
    // Tile 0 is left empty on purpose.
    tiles.resize(3);
    const uint8_t five[5] = {1, 2, 3, 4, 5};
    tiles[1].m_MeshData.assign(five, five + 5);
    // 80 bytes whose first word is no tile magic in either order.
    std::vector<uint8_t> junk(80, 0x11);
    tiles[2].m_MeshData.assign(junk.data(), junk.data() + junk.size());
    const std::vector<uint8_t> bytes = WriteNavMeshDataBytes(*source);
    // Name, tile count, then 0; then 5, five bytes and three zeros.
    const uint8_t expected[] = {0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 1, 2, 3, 4, 5, 0, 0, 0, 80, 0, 0, 0};
    // Without this check the range built below could run past the end of a stream that is too
    // short.
    ASSERT_GE(bytes.size(), sizeof(expected));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + sizeof(expected)),
              std::vector<uint8_t>(expected, expected + sizeof(expected)));

    NavMeshData* read = Make();
    BaseClassesLogCapture log;
    SwappedReadObject(*read, WriteNavMeshDataBigEndian(*source));
    // The empty tile is left alone; the two others fail both steps.
    const std::vector<std::string> twice = {"!SwapNavTileHeader (&data[0])",
                                            "!SwapNavTileData (&data[0], data.size ())"};
    // Two tiles with two messages each make four errors. The header message comes before the data
    // message, so the second step is tried even after the first has failed.
    std::vector<std::string> expectedErrors = twice;
    expectedErrors.insert(expectedErrors.end(), twice.begin(), twice.end());
    EXPECT_EQ(log.Errors(), expectedErrors);
    // A failed turn only logs; the tile bytes stay in the asset as they were stored.
    ExpectSameAsset(*source, *read);
}

TEST_F(NavigationDataAsset, TheReferenceWalkVisitsEachTerrainInOrder)
{
    NavMeshData* data = Make();
    data->GetHeightmaps().push_back(HeightmapData{Vector3f(0.0f, 0.0f, 0.0f), 41});
    data->GetHeightmaps().push_back(HeightmapData{Vector3f(0.0f, 0.0f, 0.0f), 43});
    // Records the IDs in the order the transfer asks for them. It hands back a different ID each
    // time, but the test looks only at the visits.
    struct Collect : GenerateIDFunctor
    {
        std::vector<int32_t> ids;
        int32_t GenerateInstanceID(int32_t id, uint32_t) override
        {
            ids.push_back(id);
            return id + 1000;
        }
    } collect;
    RemapPPtrTransfer transfer(0, false);
    transfer.SetGenerateIDFunctor(&collect);
    data->VirtualTransferRemapPPtrs(transfer);
    EXPECT_EQ(collect.ids, (std::vector<int32_t>{41, 43}));
}
}  // namespace

namespace
{
// Counts the stored bytes cannot hold are refused before anything is made of them.
TEST_F(NavigationDataAsset, ClaimedCountsBeyondTheBytesAreRefused)
{
    NavMeshData* source = Make();
    FillNavMeshDataGrid(*source, 1, 2);
    const uint32_t tileBytes = (uint32_t)source->GetNavMeshTiles()[0].m_MeshData.size();
    const std::vector<uint8_t> bytes = WriteNavMeshDataBytes(*source);
    // Name, tile count, tile byte count, tile, params (20), heightmap count,
    // mesh count, then the mesh's vertex count; the link count sits 36 bytes
    // before the end.
    const size_t meshStart = 12 + tileBytes + 20 + 8;
    struct Case
    {
        const char* what;
        size_t offset;
    };
    // The link count is found from the end: 4 bytes for the count and 32 for the single link,
    // which is two points (24), the radius (4) and 4 bytes for the last three fields.
    const Case cases[] = {
        {"tile count", 4},
        {"tile byte count", 8},
        {"heightmap count", 12 + tileBytes + 20},
        {"height mesh count", meshStart - 4},
        {"vertex count", meshStart},
        {"link count", bytes.size() - 36},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> hostile = bytes;
        // The largest positive 32-bit signed value, over two billion entries, so it can't fit the
        // stream whatever the entry size.
        const uint32_t huge = 0x7FFFFFFFu;
        std::memcpy(&hostile[c.offset], &huge, 4);
        NavMeshData* read = Make();
        BaseClassesLogCapture log;
        ReadObjectBytes(*read, hostile);
        EXPECT_FALSE(log.Errors().empty());
        // The source holds at most one entry in each of these lists, so a longer list could only
        // come from the false count.
        EXPECT_LE(read->GetNavMeshTiles().size(), 1u);
        EXPECT_LE(read->GetHeightmaps().size(), 1u);
        EXPECT_LE(read->GetHeightMeshes().size(), 1u);
        EXPECT_LE(read->GetOffMeshLinks().size(), 1u);
        for (const HeightMeshData& mesh : read->GetHeightMeshes())
            EXPECT_LE(mesh.vertices.size(), bytes.size() / 12);
    }
}
}  // namespace
