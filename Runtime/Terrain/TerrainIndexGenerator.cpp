/*
 * Builds the triangles that draw a terrain patch for each combination of full and stitched edges,
 * and keeps the results in a table of 16 entries. GetPatchIndices is the way in: it creates the
 * table if needed, and on a mask's first use BuildEntry has BuildPatchTriangles write a 32-bit
 * list, passes that to the strip builder and stores the result as 16-bit indices. Later calls
 * return the stored array. The table owns the arrays, so returned pointers hold only until Cleanup
 * frees them.
 */
#include "Runtime/Terrain/TerrainIndexGenerator.h"

#include <new>

#include "Runtime/Geometry/TriangleStrip.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Startup/InitCleanupRegistry.h"

namespace TerrainIndexGenerator
{
namespace
{
// A slot is empty until BuildEntry fills it: `built`, not a non-null pointer, decides whether the
// mask still has to be built.
struct Entry
{
    uint32_t count = 0;
    uint16_t* indices = nullptr;
    bool isStrip = false;
    bool built = false;
};

Entry* g_Entries = nullptr;
StripBuilder g_StripBuilder = &Stripify;

inline uint32_t Vertex(int x, int z)
{
    return uint32_t(x * kVerticesPerSide + z);
}

// Appends triangles to a buffer the caller has made large enough; no bound is checked here.
// Swapping the first two corners reverses the winding, which a mirrored shape needs in order to
// face the same way as the rest.
struct ListWriter
{
    uint32_t* out;
    size_t count;
    void Triangle(int ax, int az, int bx, int bz, int cx, int cz, bool swapped = false)
    {
        if (swapped)
        {
            out[count++] = Vertex(bx, bz);
            out[count++] = Vertex(ax, az);
        }
        else
        {
            out[count++] = Vertex(ax, az);
            out[count++] = Vertex(bx, bz);
        }
        out[count++] = Vertex(cx, cz);
    }
};

// Fills the one-cell band along a clear edge between its two corner pieces, six steps of three
// triangles (54 indices). Each step spans two cells and skips the border vertex between them: for
// bit 1 and d = 0 the border side runs from (0, 2) straight to (0, 4), and (0, 3) is left out, so
// the edge matches a neighbour with half the vertices.
void StitchEdge(ListWriter& w, int bit)
{
    for (int d = 0; d <= 10; d += 2)
    {
        switch (bit)
        {
            case 1:
                w.Triangle(1, d + 2, 0, d + 2, 1, d + 3);
                w.Triangle(0, d + 2, 0, d + 4, 1, d + 3);
                w.Triangle(0, d + 4, 1, d + 4, 1, d + 3);
                break;
            case 2:
                w.Triangle(15, d + 2, 15, d + 3, 16, d + 2);
                w.Triangle(16, d + 2, 15, d + 3, 16, d + 4);
                w.Triangle(16, d + 4, 15, d + 3, 15, d + 4);
                break;
            case 4:
                w.Triangle(d + 2, 16, d + 3, 15, d + 2, 15);
                w.Triangle(d + 3, 15, d + 2, 16, d + 4, 16);
                w.Triangle(d + 4, 16, d + 4, 15, d + 3, 15);
                break;
            default:
                w.Triangle(d + 2, 0, d + 2, 1, d + 3, 1);
                w.Triangle(d + 3, 1, d + 4, 0, d + 2, 0);
                w.Triangle(d + 4, 0, d + 3, 1, d + 4, 1);
                break;
        }
    }
}

// `a` and `b` are the bits of the two edges that meet here, (cx, cz) is the inner vertex one cell
// in from both, and (sx, sz) points from it into the patch. Corners mirrored along just one axis
// have `swapped` set.
struct Corner
{
    int a, b, cx, cz, sx, sz;
    bool swapped;
};

const Corner kCorners[4] = {
    {1, 4, 1, 15, +1, -1, true},
    {2, 4, 15, 15, -1, -1, false},
    {1, 8, 1, 1, +1, +1, false},
    {2, 8, 15, 1, -1, +1, true},
};

// Closes the gap the edge bands leave at a corner. With both edges full the regular cells already
// cover it; with one full, three triangles skip the odd border vertex of the clear edge; with both
// clear, four triangles skip one on each.
void BuildCorner(ListWriter& w, int mask, const Corner& c)
{
    const bool aFull = (mask & c.a) != 0, bFull = (mask & c.b) != 0;
    if (aFull && bFull)
        return;
    auto px = [&](int i) { return c.cx + i * c.sx; };
    auto pz = [&](int j) { return c.cz + j * c.sz; };
    const int cx = c.cx, cz = c.cz;
    const bool s = c.swapped;
    if (aFull)
    {
        w.Triangle(cx, cz, px(-1), pz(-1), px(-1), pz(0), s);
        w.Triangle(px(1), pz(-1), cx, cz, px(1), pz(0), s);
        w.Triangle(cx, cz, px(1), pz(-1), px(-1), pz(-1), s);
    }
    else if (bFull)
    {
        w.Triangle(px(0), pz(1), cx, cz, px(-1), pz(1), s);
        w.Triangle(cx, cz, px(-1), pz(-1), px(-1), pz(1), s);
        w.Triangle(px(-1), pz(-1), cx, cz, px(0), pz(-1), s);
    }
    else
    {
        w.Triangle(cx, cz, px(-1), pz(1), px(0), pz(1), s);
        w.Triangle(px(1), pz(-1), cx, cz, px(1), pz(0), s);
        w.Triangle(cx, cz, px(-1), pz(-1), px(-1), pz(1), s);
        w.Triangle(cx, cz, px(1), pz(-1), px(-1), pz(-1), s);
    }
}

void BuildEntry(int mask, Entry& entry)
{
    uint32_t* list =
        static_cast<uint32_t*>(VANTU_MALLOC(kMemTempAlloc, sizeof(uint32_t) * size_t(kMaxTriangleListIndices)));
    const size_t listCount = BuildPatchTriangles(mask, list);
    dynamic_array<uint32_t> strip(kMemTempAlloc);
    const bool single = g_StripBuilder(list, listCount, strip);
    // Without one strip the list itself is kept: a mask that stored nothing
    // would leave a hole wherever a patch uses it.
    const uint32_t* source = single ? strip.data() : list;
    const size_t count = single ? strip.size() : listCount;
    // A count of zero still allocates one element. The narrowing below loses no value, as the
    // highest vertex index is 16 * 17 + 16 = 288.
    entry.indices = static_cast<uint16_t*>(VANTU_MALLOC(kMemTerrain, sizeof(uint16_t) * (count > 0 ? count : 1)));
    for (size_t i = 0; i < count; ++i)
        entry.indices[i] = uint16_t(source[i]);
    entry.count = uint32_t(count);
    entry.isStrip = single;
    entry.built = true;
    VANTU_FREE(kMemTempAlloc, list);
}

RegisterRuntimeInitializeAndCleanup s_IndexTableCallbacks(Initialize, Cleanup, 0);
}  // namespace

size_t BuildPatchTriangles(int mask, uint32_t* out)
{
    mask &= 15;
    ListWriter w{out, 0};
    for (int bit : {1, 2, 4, 8})
        if ((mask & bit) == 0)
            StitchEdge(w, bit);
    for (const Corner& corner : kCorners)
        BuildCorner(w, mask, corner);
    // The regular cells reach the border only on full edges. Mask 0 leaves 14 x 14 cells (1176
    // indices), to which four bands of 54 and four corners of 12 add up to 1440.
    const int zFirst = (mask & 8) ? 0 : 1, zLast = (mask & 4) ? 15 : 14;
    const int xFirst = (mask & 1) ? 0 : 1, xLast = (mask & 2) ? 15 : 14;
    for (int z = zFirst; z <= zLast; ++z)
        for (int x = xFirst; x <= xLast; ++x)
        {
            // Adding 1 steps along z and adding 17 steps along x, so a + 18 is the cell's opposite
            // corner, shared by both triangles.
            const uint32_t a = Vertex(x, z);
            out[w.count++] = a;
            out[w.count++] = a + 1;
            out[w.count++] = a + 18;
            out[w.count++] = a;
            out[w.count++] = a + 18;
            out[w.count++] = a + 17;
        }
    return w.count;
}

const uint16_t* GetPatchIndices(int mask, uint32_t& count, bool& isStrip)
{
    // Covers a call made before the start-up callback or after Cleanup.
    if (g_Entries == nullptr)
        Initialize();
    Entry& entry = g_Entries[mask & 15];
    if (!entry.built)
        BuildEntry(mask & 15, entry);
    count = entry.count;
    isStrip = entry.isStrip;
    return entry.indices;
}

// Null restores Stripify. Entries already built keep their indices, so a new builder affects only
// masks not yet used, or all of them after Cleanup.
StripBuilder SetStripBuilder(StripBuilder builder)
{
    StripBuilder previous = g_StripBuilder;
    g_StripBuilder = builder != nullptr ? builder : &Stripify;
    return previous;
}

void Initialize()
{
    if (g_Entries != nullptr)
        return;
    g_Entries = static_cast<Entry*>(VANTU_MALLOC(kMemTerrain, sizeof(Entry) * kMaskCount));
    for (int i = 0; i < kMaskCount; ++i)
        new (&g_Entries[i]) Entry();
}

void Cleanup()
{
    if (g_Entries == nullptr)
        return;
    for (int i = 0; i < kMaskCount; ++i)
        VANTU_FREE(kMemTerrain, g_Entries[i].indices);
    VANTU_FREE(kMemTerrain, g_Entries);
    g_Entries = nullptr;
}
}  // namespace TerrainIndexGenerator
