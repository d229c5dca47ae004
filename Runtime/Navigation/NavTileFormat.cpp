/*
 * Works out where the packed sections of a tile blob start and turns such blobs from one byte
 * order to the other in place. Both swap functions take a blob on the strength of its magic and
 * version, and the section swap reads its counts from a header in native order. A foreign blob
 * therefore has its header swapped before its sections, while a native blob being turned foreign
 * needs its sections swapped first.
 */
#include "Runtime/Navigation/NavTileFormat.h"

#include <cstddef>
#include <cstring>

namespace
{
void Swap16(unsigned char* p)
{
    const unsigned char a = p[0];
    p[0] = p[1];
    p[1] = a;
}

void Swap32(unsigned char* p)
{
    unsigned char a = p[0];
    p[0] = p[3];
    p[3] = a;
    a = p[1];
    p[1] = p[2];
    p[2] = a;
}

void Swap32Run(unsigned char* p, int64_t words)
{
    for (int64_t i = 0; i < words; ++i)
        Swap32(p + 4 * i);
}

void Swap16Run(unsigned char* p, int64_t halves)
{
    for (int64_t i = 0; i < halves; ++i)
        Swap16(p + 2 * i);
}
}  // namespace

bool ComputeNavTileLayout(const NavTileHeader& header, NavTileLayout& layout)
{
    if (header.polyCount < 0 || header.vertCount < 0 || header.detailMeshCount < 0 || header.detailVertCount < 0 ||
        header.detailTriCount < 0 || header.bvNodeCount < 0)
        return false;
    // Each start is the previous start plus count times record size, so the sections abut. With 10
    // vertices polys is 72 + 120 = 192, and 4 polygons then put details at 192 + 128 = 320.
    layout.verts = int64_t(sizeof(NavTileHeader));
    layout.polys = layout.verts + 12 * int64_t(header.vertCount);
    layout.details = layout.polys + int64_t(sizeof(NavPoly)) * header.polyCount;
    layout.detailVerts = layout.details + int64_t(sizeof(NavPolyDetail)) * header.detailMeshCount;
    layout.detailTris = layout.detailVerts + 12 * int64_t(header.detailVertCount);
    layout.bvNodes = layout.detailTris + int64_t(sizeof(NavDetailTri)) * header.detailTriCount;
    layout.end = layout.bvNodes + int64_t(sizeof(NavBVNode)) * header.bvNodeCount;
    return true;
}

bool SwapNavTileHeader(unsigned char* data)
{
    if (data == nullptr)
        return false;
    uint32_t magic;
    int32_t version;
    // memcpy reads the two words whatever the alignment of data.
    memcpy(&magic, data, 4);
    memcpy(&version, data + 4, 4);
    const bool native = magic == kNavTileMagic && version == kNavTileVersion;
    const bool swapped = magic == kNavTileMagicSwapped && version == kNavTileVersionSwapped;
    // Either order passes, since the swap is its own inverse: a second call brings the first bytes
    // back.
    if (!native && !swapped)
        return false;
    Swap32Run(data, int64_t(sizeof(NavTileHeader) / 4));
    return true;
}

bool SwapNavTileData(unsigned char* data, int size)
{
    if (data == nullptr || size < int(sizeof(NavTileHeader)))
        return false;
    NavTileHeader header;
    memcpy(&header, data, sizeof(header));
    if (header.magic != kNavTileMagic || header.version != kNavTileVersion)
        return false;
    NavTileLayout layout;
    // Every section is checked against the byte count before a byte moves.
    if (!ComputeNavTileLayout(header, layout) || layout.end != size)
        return false;

    Swap32Run(data + layout.verts, 3 * int64_t(header.vertCount));
    for (int32_t i = 0; i < header.polyCount; ++i)
    {
        unsigned char* poly = data + layout.polys + int64_t(sizeof(NavPoly)) * i;
        // verts and neis lie back to back, so one run of 12 halves covers both. The single-byte
        // fields behind flags need no swap.
        Swap16Run(poly + offsetof(NavPoly, verts), 2 * kNavMaxPolyVerts);
        Swap32(poly + offsetof(NavPoly, flags));
    }
    for (int32_t i = 0; i < header.detailMeshCount; ++i)
    {
        unsigned char* detail = data + layout.details + int64_t(sizeof(NavPolyDetail)) * i;
        Swap32Run(detail + offsetof(NavPolyDetail, vertBase), 2);
        Swap16Run(detail + offsetof(NavPolyDetail, vertCount), 2);
    }
    Swap32Run(data + layout.detailVerts, 3 * int64_t(header.detailVertCount));
    Swap16Run(data + layout.detailTris, 4 * int64_t(header.detailTriCount));
    for (int32_t i = 0; i < header.bvNodeCount; ++i)
    {
        unsigned char* node = data + layout.bvNodes + int64_t(sizeof(NavBVNode)) * i;
        // Six halves take in bmin and bmax together.
        Swap16Run(node + offsetof(NavBVNode, bmin), 6);
        Swap32(node + offsetof(NavBVNode, i));
    }
    return true;
}
