/*
 * Checks the binary form of a navigation tile from both ends: how a model is laid out and
 * byte-swapped, and which blobs the store accepts. Models come from MakeNavTileGrid, are altered
 * where a case needs it, and are turned into bytes by WriteNavTile. The data swap reads its
 * section counts from a header in native order, so header and data must be swapped in a fixed
 * sequence. A refused blob must be left byte for byte as it was, and the store must stay
 * unchanged. Tests of refusals therefore keep a copy to compare with and look at the tile count
 * afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "Runtime/Navigation/Tests/NavigationTestFixture.h"

namespace
{
// Grids that between them cover the optional parts of a tile: triangles in place of quads, a tree,
// extra detail vertices, a slope, negative coordinates and a filled reserved field. The first
// keeps its defaults. The round-trip tests run over them all, so a new section or header field
// should get a variant here.
std::vector<NavTileGrid> GridVariants()
{
    std::vector<NavTileGrid> grids(5);
    grids[1].triangles = true;
    grids[2].bvTree = true;
    grids[2].cells = 5;
    grids[3].edgeDetailVertex = true;
    grids[3].edgeDetailLift = 0.25f;
    grids[3].slope = 0.5f;
    grids[4].tileX = -3;
    grids[4].tileY = 7;
    grids[4].height = 2.5f;
    grids[4].reserved = 0xA1B2C3D4u;
    grids[4].triangles = true;
    grids[4].bvTree = true;
    return grids;
}

// Copies the bytes instead of casting the pointer, so the offset needs no alignment; the value is
// read in the machine's own byte order, and the caller must keep at + 4 within the blob.
uint32_t ReadU32(const std::vector<unsigned char>& blob, size_t at)
{
    uint32_t v;
    memcpy(&v, blob.data() + at, 4);
    return v;
}

int32_t ReadI32(const std::vector<unsigned char>& blob, size_t at)
{
    int32_t v;
    memcpy(&v, blob.data() + at, 4);
    return v;
}
}  // namespace

// Two by two cells give 9 vertices, 4 polygons, 4 detail records, no extra detail vertices, 8
// detail triangles and 7 nodes. After the 72-byte header the sections start at 72, 180, 308, 356,
// 356 and 420, and the blob ends at 532.
TEST(NavigationTileFormat, BlobLayoutFollowsTheHeaderCounts)
{
    NavTileGrid grid;
    grid.cells = 2;
    grid.bvTree = true;
    const NavTileModel model = MakeNavTileGrid(grid);
    const std::vector<unsigned char> blob = WriteNavTile(model);
    // The magic's bytes in a little-endian blob, then version 16.
    EXPECT_EQ(blob[0], 0x4C);
    EXPECT_EQ(blob[1], 0x54);
    EXPECT_EQ(blob[2], 0x4E);
    EXPECT_EQ(blob[3], 0x56);
    EXPECT_EQ(ReadI32(blob, 4), 16);
    const size_t nodes = model.bvNodes.size();
    EXPECT_EQ(nodes, 7u);  // four leaves under three inner nodes
    EXPECT_EQ(blob.size(), 72 + 12 * 9 + 32 * 4 + 12 * 4 + 12 * 0 + 8 * 8 + 16 * nodes);

    NavTileHeader header;
    // The header is copied out, so the damage done to it below leaves the blob alone.
    memcpy(&header, blob.data(), sizeof(header));
    NavTileLayout layout;
    ASSERT_TRUE(ComputeNavTileLayout(header, layout));
    EXPECT_EQ(layout.verts, 72);
    EXPECT_EQ(layout.polys, 72 + 12 * 9);
    EXPECT_EQ(layout.details, layout.polys + 32 * 4);
    EXPECT_EQ(layout.detailVerts, layout.details + 12 * 4);
    // With no extra detail vertices that section is empty, so the triangles start at the same
    // offset.
    EXPECT_EQ(layout.detailTris, layout.detailVerts);
    EXPECT_EQ(layout.bvNodes, layout.detailTris + 8 * 8);
    EXPECT_EQ(layout.end, int64_t(blob.size()));
    // A negative count must make the layout fail as a whole, since the offsets after it would run
    // backwards.
    header.detailTriCount = -1;
    EXPECT_FALSE(ComputeNavTileLayout(header, layout));
}

// The header swap is its own inverse: it takes a header in either byte order and turns it into the
// other. It must not go beyond the first 72 bytes, which is why header and remainder are compared
// separately.
TEST(NavigationTileFormat, HeaderSwapRoundTripsAndAcceptsBothOrders)
{
    for (const NavTileGrid& grid : GridVariants())
    {
        const NavTileModel model = MakeNavTileGrid(grid);
        const std::vector<unsigned char> native = WriteNavTile(model);
        const std::vector<unsigned char> twin = WriteNavTile(model, true);
        std::vector<unsigned char> blob = native;
        ASSERT_TRUE(SwapNavTileHeader(blob.data()));
        EXPECT_EQ(ReadU32(blob, 0), kNavTileMagicSwapped);
        EXPECT_EQ(0, memcmp(blob.data(), twin.data(), 72));
        EXPECT_EQ(0, memcmp(blob.data() + 72, native.data() + 72, native.size() - 72)) << "only the header moves";
        ASSERT_TRUE(SwapNavTileHeader(blob.data()));
        EXPECT_EQ(blob, native);
    }
}

// The data swap finds its sections through the counts in the header, so it runs while the header
// is native: before the header swap when writing the other order, after it when reading. In the
// wrong sequence it refuses, as the first case of the next test shows.
TEST(NavigationTileFormat, DataSwapGivesTheOtherByteOrderAndBack)
{
    for (const NavTileGrid& grid : GridVariants())
    {
        const NavTileModel model = MakeNavTileGrid(grid);
        const std::vector<unsigned char> native = WriteNavTile(model);
        const std::vector<unsigned char> twin = WriteNavTile(model, true);
        // Writing the other order: data first, then the header.
        std::vector<unsigned char> blob = native;
        ASSERT_TRUE(SwapNavTileData(blob.data(), int(blob.size())));
        ASSERT_TRUE(SwapNavTileHeader(blob.data()));
        EXPECT_EQ(blob, twin);
        // Reading it: header first, then the data.
        ASSERT_TRUE(SwapNavTileHeader(blob.data()));
        ASSERT_TRUE(SwapNavTileData(blob.data(), int(blob.size())));
        EXPECT_EQ(blob, native);
    }
}

// Every case damages a fresh blob, then expects the data swap to return false without changing a
// byte. A swap that stopped halfway would leave a mix of both byte orders that cannot be told
// apart afterwards.
TEST(NavigationTileFormat, SwapsRefuseWithoutTouchingTheBlob)
{
    NavTileGrid grid;
    grid.bvTree = true;
    const NavTileModel model = MakeNavTileGrid(grid);
    struct Case
    {
        const char* name;
        std::function<void(std::vector<unsigned char>&)> damage;
        // Added to the size passed to the swap, not to the blob, so -1 claims one byte less while
        // all the bytes are still there.
        int sizeChange;
        // False means that the header swap must refuse the blob as well. True only skips that
        // check: the header swap takes no size, so it must not be called on the blob cut to 40
        // bytes.
        bool headerSwapAccepts;
    };
    const Case cases[] = {
        {"header in the other order", [](std::vector<unsigned char>& b) { SwapNavTileHeader(b.data()); }, 0, true},
        {"wrong magic", [](std::vector<unsigned char>& b) { b[0] ^= 1; }, 0, false},
        {"version 15", [](std::vector<unsigned char>& b) { b[4] = 15; }, 0, false},
        {"one byte more", [](std::vector<unsigned char>& b) { b.push_back(0); }, 0, true},
        {"one byte less", [](std::vector<unsigned char>&) {}, -1, true},
        {"sections past the end", [](std::vector<unsigned char>& b) { b[20] += 1; }, 0, true},
        {"negative count", [](std::vector<unsigned char>& b) { memset(&b[32], 0xFF, 4); }, 0, true},
        {"shorter than a header", [](std::vector<unsigned char>& b) { b.resize(40); }, 0, true},
    };
    for (const Case& c : cases)
    {
        std::vector<unsigned char> blob = WriteNavTile(model);
        c.damage(blob);
        // Taken after the damage, because the comparison is with what the swap was given and not
        // with the good tile.
        const std::vector<unsigned char> before = blob;
        EXPECT_FALSE(SwapNavTileData(blob.data(), int(blob.size()) + c.sizeChange)) << c.name;
        EXPECT_EQ(blob, before) << c.name;
        if (!c.headerSwapAccepts)
        {
            EXPECT_FALSE(SwapNavTileHeader(blob.data())) << c.name;
            EXPECT_EQ(blob, before) << c.name;
        }
    }
    EXPECT_FALSE(SwapNavTileData(nullptr, 100));
    EXPECT_FALSE(SwapNavTileHeader(nullptr));
}

class NavigationTileLoading : public NavigationStoreFixture
{
};

// A tile may consist of its header alone. It takes a slot and gets a non-zero reference, yet that
// reference does not resolve as a polygon, because a tile reference has the same value as that of
// its polygon 0.
TEST_F(NavigationTileLoading, AnEmptyTileIs72BytesAndLoads)
{
    NavTileModel empty;
    // Clears the whole header, so every count is zero and only the magic and the version have to
    // be set.
    memset(&empty.header, 0, sizeof(empty.header));
    empty.header.magic = kNavTileMagic;
    empty.header.version = kNavTileVersion;
    const std::vector<unsigned char> blob = WriteNavTile(empty);
    ASSERT_EQ(blob.size(), 72u);
    const NavRef ref = Add(blob);
    EXPECT_NE(ref, 0u);
    EXPECT_EQ(m_Store->GetTileCount(), 1);
    EXPECT_EQ(m_Store->TileRefAt(1, 0, 0), ref);
    EXPECT_FALSE(m_Store->IsValidRef(ref)) << "a tile without polygons has no polygon 0";
    EXPECT_EQ(m_Store->RemoveTile(ref, nullptr, nullptr), kNavMeshSuccess);
}

// One good tile is loaded on surface 1 first. The cases then load onto surface 2, where nothing is
// in the way, except the last, which repeats the occupied coordinate and surface. Wrong magic and
// wrong version have status bits of their own; the other refusals return the bare failure.
TEST_F(NavigationTileLoading, LoadStatuses)
{
    NavTileGrid grid;
    AddGrid(grid, 1);
    const NavTileModel model = MakeNavTileGrid(grid);
    struct Case
    {
        const char* name;
        std::vector<unsigned char> blob;
        int sizeChange;
        uint32_t surface;
        NavMeshStatus expected;
    };
    std::vector<unsigned char> version15 = WriteNavTile(model);
    version15[4] = 15;
    std::vector<unsigned char> longer = WriteNavTile(model);
    longer.push_back(0);
    std::vector<unsigned char> shortHeader = WriteNavTile(model);
    // One byte short of the 72-byte header, so not even the counts can be read.
    shortHeader.resize(71);
    std::vector<unsigned char> negative = WriteNavTile(model);
    memset(&negative[28], 0xFF, 4);
    const Case cases[] = {
        {"other byte order, not swapped", WriteNavTile(model, true), 0, 2, kNavMeshFailure | kNavMeshWrongMagic},
        {"version 15", version15, 0, 2, kNavMeshFailure | kNavMeshWrongVersion},
        {"one byte more", longer, 0, 2, kNavMeshFailure},
        {"one byte less", WriteNavTile(model), -1, 2, kNavMeshFailure},
        {"shorter than a header", shortHeader, 0, 2, kNavMeshFailure},
        {"negative count", negative, 0, 2, kNavMeshFailure},
        {"same coordinate and surface", WriteNavTile(model), 0, 1, kNavMeshFailure},
    };
    for (const Case& c : cases)
    {
        std::vector<unsigned char> blob = c.blob;
        // An arbitrary marker: a refused load must leave the caller's reference as it was.
        NavRef ref = 12345;
        EXPECT_EQ(m_Store->AddTile(blob.data(), int(blob.size()) + c.sizeChange, 0, c.surface, &ref), c.expected)
            << c.name;
        EXPECT_EQ(blob, c.blob) << c.name;
        EXPECT_EQ(ref, 12345u) << c.name;
        EXPECT_EQ(m_Store->GetTileCount(), 1) << c.name;
        // Looks at a surface that must still be empty. For the clash case surface 1 holds the
        // first tile, so surface 2 is checked instead.
        EXPECT_EQ(m_Store->TileRefAt(c.surface == 1 ? 2 : c.surface, 0, 0), 0u) << c.name;
    }
    // Records are read in place: bytes that do not start on a 4-byte boundary are refused.
    const std::vector<unsigned char> good = WriteNavTile(model);
    std::vector<unsigned char> shifted(good.size() + 1);
    memcpy(shifted.data() + 1, good.data(), good.size());
    EXPECT_EQ(m_Store->AddTile(shifted.data() + 1, int(good.size()), 0, 2, nullptr), kNavMeshFailure);
    EXPECT_EQ(m_Store->GetTileCount(), 1);

    // The swapped twin loads once brought into native order.
    std::vector<unsigned char>& twin = Keep(WriteNavTile(model, true));
    ASSERT_TRUE(SwapNavTileHeader(twin.data()));
    ASSERT_TRUE(SwapNavTileData(twin.data(), int(twin.size())));
    EXPECT_EQ(m_Store->AddTile(twin.data(), int(twin.size()), 0, 2, nullptr), kNavMeshSuccess);
    EXPECT_EQ(m_Store->GetTileCount(), 2);
}

// Lets the allocation for a fifth slot fail and expects the tile to be absent. The same blob must
// then load once memory is available, which shows that the failed attempt left nothing behind.
TEST_F(NavigationTileLoading, NoTileSlotIsOutOfMemoryAndChangesNothing)
{
    NavTileGrid grid;
    for (int i = 0; i < 4; ++i)
    {
        grid.tileX = i;
        AddGrid(grid);
    }
    // The pool holds four slots; the fifth needs it to grow.
    grid.tileX = 4;
    std::vector<unsigned char>& blob = Keep(WriteNavTile(MakeNavTileGrid(grid)));
    NavTestHooks::AllocationsLeft() = 0;
    EXPECT_EQ(m_Store->AddTile(blob.data(), int(blob.size()), 0, 1, nullptr), kNavMeshFailure | kNavMeshOutOfMemory);
    // Lifts the limit again. The counter is shared by all code that allocates through the hook, so
    // it must be reset before anything else needs memory.
    NavTestHooks::AllocationsLeft() = -1;
    EXPECT_EQ(m_Store->GetTileCount(), 4);
    EXPECT_EQ(m_Store->TileRefAt(1, 4, 0), 0u);
    EXPECT_EQ(m_Store->AddTile(blob.data(), int(blob.size()), 0, 1, nullptr), kNavMeshSuccess);
}

// Indices that would lead the store outside the blob: every one is refused
// as a wrongly formed tile, the blob and the store unchanged.
TEST_F(NavigationTileLoading, DamagedIndicesAreRefused)
{
    NavTileGrid grid;
    grid.cells = 3;
    grid.bvTree = true;
    grid.edgeDetailVertex = true;
    // Three by three cells: nine polygons, with polygon 4 in the middle, and an extra detail
    // vertex. Each case below breaks one value of a copy, so a refusal can be traced to that
    // value.
    const NavTileModel good = MakeNavTileGrid(grid);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* name;
        std::function<void(NavTileModel&)> damage;
    };
    // Most values are the first one outside their range. Neighbours are stored as index plus one,
    // so with nine polygons 9 is the last valid entry and 10 is refused. A neighbour with the top
    // bit set names a border side, which must be even and below 8. A negative node value is an
    // escape distance, and the smallest int has no positive counterpart in 32 bits. A quad with
    // one extra detail vertex allows triangle indices 0 to 4, so 5 is refused.
    const Case cases[] = {
        {"two vertices", [](NavTileModel& m) { m.polys[4].vertCount = 2; }},
        {"seven vertices", [](NavTileModel& m) { m.polys[4].vertCount = 7; }},
        {"vertex index past the vertices", [](NavTileModel& m) { m.polys[4].verts[3] = uint16_t(m.verts.size() / 3); }},
        {"neighbour past the polygons", [](NavTileModel& m) { m.polys[4].neis[1] = uint16_t(m.polys.size() + 1); }},
        {"odd border side", [](NavTileModel& m) { m.polys[4].neis[1] = 0x8001; }},
        {"border side 8", [](NavTileModel& m) { m.polys[4].neis[1] = 0x8008; }},
        {"detail vertices past the section", [](NavTileModel& m) { m.details.back().vertBase += 1; }},
        {"detail triangles past the section", [](NavTileModel& m) { m.details.back().triCount += 1; }},
        {"detail triangle index past the polygon's vertices", [](NavTileModel& m) { m.detailTris[0].index[2] = 5; }},
        {"BV escape past the nodes", [](NavTileModel& m) { m.bvNodes[0].i = -int32_t(m.bvNodes.size()) - 1; }},
        {"BV escape of the smallest int",
         [](NavTileModel& m) { m.bvNodes[0].i = std::numeric_limits<int32_t>::min(); }},
        {"BV leaf past the polygons", [](NavTileModel& m) { m.bvNodes.back().i = int32_t(m.polys.size()); }},
        {"fewer details than polygons", [](NavTileModel& m) { m.details.pop_back(); }},
        {"bounds not a number", [nan](NavTileModel& m) { m.header.bmin[1] = nan; }},
        {"infinite bounds", [infinity](NavTileModel& m) { m.header.bmax[2] = infinity; }},
        {"infinite BV quantisation", [infinity](NavTileModel& m) { m.header.bvQuantFactor = infinity; }},
    };
    for (const Case& c : cases)
    {
        NavTileModel damaged = good;
        c.damage(damaged);
        std::vector<unsigned char> blob = WriteNavTile(damaged);
        const std::vector<unsigned char> before = blob;
        EXPECT_EQ(m_Store->AddTile(blob.data(), int(blob.size()), 0, 1, nullptr), kNavMeshFailure) << c.name;
        EXPECT_EQ(blob, before) << c.name;
        EXPECT_EQ(m_Store->GetTileCount(), 0) << c.name;
        EXPECT_EQ(m_Store->TileRefAt(1, 0, 0), 0u) << c.name;
    }
    // The undamaged tile, edge cases at their limits included, loads.
    NavTileModel limits = good;
    limits.polys[4].neis[1] = uint16_t(limits.polys.size());  // the last polygon
    limits.detailTris[0].index[2] = 4;                        // the extra detail vertex
    Add(WriteNavTile(limits));
    EXPECT_EQ(m_Store->GetTileCount(), 1);
}

// Counts come from the file: each is held against the bytes there are before
// anything is read, swapped or allocated.
TEST_F(NavigationTileLoading, HostileCountsAreRefusedBeforeAnyWork)
{
    NavTileModel empty;
    memset(&empty.header, 0, sizeof(empty.header));
    empty.header.magic = kNavTileMagic;
    empty.header.version = kNavTileVersion;
    const std::vector<unsigned char> base = WriteNavTile(empty);
    // Walks over the six 32-bit counts in the header, at offsets 20 to 40. The base tile is only a
    // header, so any positive claim asks for bytes that do not exist.
    for (size_t field = 20; field <= 40; field += 4)
    {
        // The large claims would overflow 32-bit size arithmetic: 0x7FFFFFFF records of 32 bytes
        // wrap round to -32, which could pass for a small size. The middle one, 2,096,000,000,
        // still fits in an int32_t.
        for (int32_t claim : {0x7FFFFFFF, 65500 * 32000, -1})
        {
            std::vector<unsigned char> blob = base;
            memcpy(&blob[field], &claim, 4);
            const std::vector<unsigned char> before = blob;
            EXPECT_EQ(m_Store->AddTile(blob.data(), int(blob.size()), 0, 1, nullptr), kNavMeshFailure) << field;
            EXPECT_FALSE(SwapNavTileData(blob.data(), int(blob.size()))) << field;
            EXPECT_EQ(blob, before);
        }
    }
    // More polygons than a reference can name, the sizes all adding up.
    NavTileModel many = MakeNavTileGrid(NavTileGrid{});
    // Polygons and details grow together, so the section sizes agree with the blob and only the
    // limit on polygons per tile is left to refuse it.
    many.polys.resize(kNavMaxTilePolys + 1, many.polys[0]);
    many.details.resize(many.polys.size(), many.details[0]);
    std::vector<unsigned char> blob = WriteNavTile(many);
    EXPECT_EQ(m_Store->AddTile(blob.data(), int(blob.size()), 0, 1, nullptr), kNavMeshFailure);
    EXPECT_EQ(m_Store->GetTileCount(), 0);
}
