#pragma once

#include <cstdint>

// One nav-mesh tile as it is stored and loaded: a 72-byte header followed by
// six packed sections (vertices, polygons, polygon details, detail vertices,
// detail triangles, BV nodes), in native byte order, with no padding. The
// tile store points into the blob without copying it, so these records are
// the bytes themselves.

// "VNTL" as one multi-character constant; a little-endian blob starts 4C 54 4E 56.
constexpr uint32_t kNavTileMagic = 0x564E544Cu;
constexpr uint32_t kNavTileMagicSwapped = 0x4C544E56u;
constexpr int32_t kNavTileVersion = 16;
constexpr int32_t kNavTileVersionSwapped = 0x10000000;

constexpr int kNavMaxPolyVerts = 6;
// A neighbour code with this bit lies on the tile border; its low byte is the side.
constexpr uint16_t kNavBorderEdge = 0x8000;
// Detail and BV nodes count polygons in 16 bits, as references do.
constexpr int kNavMaxTilePolys = 0x10000;

struct NavTileHeader
{
    uint32_t magic;
    int32_t version;
    int32_t x;          // tile column along world x
    int32_t y;          // tile row along world z
    uint32_t reserved;  // carried, never interpreted
    int32_t polyCount;
    int32_t vertCount;
    int32_t detailMeshCount;  // one per polygon
    int32_t detailVertCount;
    int32_t detailTriCount;
    int32_t bvNodeCount;  // 0 without a tree
    float bmin[3];
    float bmax[3];
    float bvQuantFactor;  // world units to BV units
};
static_assert(sizeof(NavTileHeader) == 72, "the tile header is 72 bytes");

struct NavPoly
{
    uint16_t verts[kNavMaxPolyVerts];
    // Per edge j (verts[j] to verts[j + 1]): 0 solid, 1..0x7FFF polygon (value - 1)
    // of this tile, kNavBorderEdge | side on the tile border.
    uint16_t neis[kNavMaxPolyVerts];
    uint32_t flags;
    uint8_t vertCount;
    uint8_t area;
    uint8_t reserved[2];
};
static_assert(sizeof(NavPoly) == 32, "a polygon record is 32 bytes");

struct NavPolyDetail
{
    uint32_t vertBase;  // first extra vertex in the detail-vertex section
    uint32_t triBase;   // first triangle in the detail-triangle section
    uint16_t vertCount;
    uint16_t triCount;
};
static_assert(sizeof(NavPolyDetail) == 12, "a polygon detail is 12 bytes");

// Three polygon-local vertex indices and the outline flags of its edges.
struct NavDetailTri
{
    uint16_t index[3];
    uint16_t edgeFlags;
};
static_assert(sizeof(NavDetailTri) == 8, "a detail triangle is 8 bytes");

struct NavBVNode
{
    uint16_t bmin[3];
    uint16_t bmax[3];
    int32_t i;  // >= 0: leaf of polygon i; < 0: -i nodes to the one after this subtree
};
static_assert(sizeof(NavBVNode) == 16, "a BV node is 16 bytes");

// Where each section starts, from the header's counts.
struct NavTileLayout
{
    int64_t verts;
    int64_t polys;
    int64_t details;
    int64_t detailVerts;
    int64_t detailTris;
    int64_t bvNodes;
    int64_t end;
};

// False for a negative count. Offsets are 64-bit, so no count overflows them.
bool ComputeNavTileLayout(const NavTileHeader& header, NavTileLayout& layout);

// Reverses the 18 header words of a blob in either byte order (at least 72
// bytes); false, with nothing changed, unless the magic and version read
// right in one of the two orders.
bool SwapNavTileHeader(unsigned char* data);

// Reverses the sections of a blob whose header is in native order. False,
// with nothing changed, when the header is not native or its sections do not
// end exactly at size bytes.
bool SwapNavTileData(unsigned char* data, int size);
