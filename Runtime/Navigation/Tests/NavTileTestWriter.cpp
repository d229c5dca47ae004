/*
 * Builds regular-grid navigation tiles as in-memory models and turns models into flat byte blobs.
 * Data flows from a NavTileGrid description through MakeNavTileGrid to a NavTileModel, and from
 * there through WriteNavTile to bytes. The two halves share only the model, so a caller can alter
 * it in between, and the element counts written follow the vectors as they are at that point. The
 * bounding tree is built last, since it needs the finished polygons, the tile bounds and the
 * quantisation factor.
 */
#include "Runtime/Navigation/Tests/NavTileTestWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Navigation/NavMeshAllocatorHooks.h"

namespace
{
// Appends fields one at a time, so struct padding never reaches the output. It keeps a reference
// to the vector, which must outlive the writer.
class FieldWriter
{
public:
    FieldWriter(std::vector<unsigned char>& out, bool swap) : m_Out(out), m_Swap(swap) {}
    void U32(uint32_t v) { Bytes(&v, 4); }
    void I32(int32_t v) { Bytes(&v, 4); }
    void F32(float v) { Bytes(&v, 4); }
    void U16(uint16_t v) { Bytes(&v, 2); }
    void U8(uint8_t v) { m_Out.push_back(v); }

private:
    // Copies the value in native order and reverses it within its own width when swapping. On a
    // little-endian machine 0x01020304 is stored as 04 03 02 01, or as 01 02 03 04 when swapped.
    // The buffer limits width to 4.
    void Bytes(const void* value, int width)
    {
        unsigned char bytes[4];
        memcpy(bytes, value, size_t(width));
        if (m_Swap)
            std::reverse(bytes, bytes + width);
        m_Out.insert(m_Out.end(), bytes, bytes + width);
    }
    std::vector<unsigned char>& m_Out;
    bool m_Swap;
};

// Bounds are in quantised units. The polygon index travels with them because sorting moves the
// items around.
struct BVItem
{
    int poly;
    int bmin[3];
    int bmax[3];
};

// Depth first, a parent before its children, inner nodes holding minus the
// size of their subtree.
void BuildBVTree(std::vector<BVItem>& items, int begin, int end, std::vector<NavBVNode>& nodes)
{
    // The range must hold at least one item: an empty one never meets the leaf test and would
    // recurse without end. A range of n items adds 2n - 1 nodes.
    NavBVNode node;
    for (int k = 0; k < 3; ++k)
    {
        int lo = 65535, hi = 0;
        for (int i = begin; i < end; ++i)
        {
            lo = std::min(lo, items[i].bmin[k]);
            hi = std::max(hi, items[i].bmax[k]);
        }
        node.bmin[k] = uint16_t(lo);
        node.bmax[k] = uint16_t(hi);
    }
    // The position is kept as an index because the recursive calls grow the vector and may move
    // its storage.
    const size_t at = nodes.size();
    if (end - begin == 1)
    {
        node.i = items[begin].poly;
        nodes.push_back(node);
        return;
    }
    node.i = 0;
    nodes.push_back(node);
    int axis = 0;
    // Starting below zero means axis 0 is chosen even when the box has no extent. On a tie the
    // earlier axis stays.
    int widest = -1;
    for (int k = 0; k < 3; ++k)
        if (node.bmax[k] - node.bmin[k] > widest)
        {
            widest = node.bmax[k] - node.bmin[k];
            axis = k;
        }
    // Min plus max is twice the centre, which orders the items the same way without a division.
    std::sort(items.begin() + begin, items.begin() + end,
              [axis](const BVItem& a, const BVItem& b)
              { return a.bmin[axis] + a.bmax[axis] < b.bmin[axis] + b.bmax[axis]; });
    const int middle = begin + (end - begin) / 2;
    BuildBVTree(items, begin, middle, nodes);
    BuildBVTree(items, middle, end, nodes);
    // The size is known only after both halves are in. Two items give a root of -3 followed by two
    // leaves; three items give -5 at the root, a leaf, then an inner node of -3.
    nodes[at].i = -int32_t(nodes.size() - at);
}

// Used for minimums, with QuantiseCeil for maximums, so rounding can only grow a box. The clamp
// keeps the result within the 16 bits of a node's bounds.
int QuantiseFloor(float v)
{
    return std::clamp(int(std::floor(v)), 0, 65535);
}

int QuantiseCeil(float v)
{
    return std::clamp(int(std::ceil(v)), 0, 65535);
}
}  // namespace

// The order of the writes is the layout: header, counts, bounds, then each array in turn. A reader
// has to consume the fields in the same sequence and widths.
std::vector<unsigned char> WriteNavTile(const NavTileModel& model, bool otherByteOrder)
{
    std::vector<unsigned char> out;
    FieldWriter w(out, otherByteOrder);
    const NavTileHeader& h = model.header;
    w.U32(h.magic);
    w.I32(h.version);
    w.I32(h.x);
    w.I32(h.y);
    w.U32(h.reserved);
    w.I32(int32_t(model.polys.size()));
    // Vertices are stored as flat x, y, z floats, so three entries make one vertex.
    w.I32(int32_t(model.verts.size() / 3));
    w.I32(int32_t(model.details.size()));
    w.I32(int32_t(model.detailVerts.size() / 3));
    w.I32(int32_t(model.detailTris.size()));
    w.I32(int32_t(model.bvNodes.size()));
    for (float v : h.bmin)
        w.F32(v);
    for (float v : h.bmax)
        w.F32(v);
    w.F32(h.bvQuantFactor);
    for (float v : model.verts)
        w.F32(v);
    for (const NavPoly& poly : model.polys)
    {
        for (uint16_t v : poly.verts)
            w.U16(v);
        for (uint16_t n : poly.neis)
            w.U16(n);
        w.U32(poly.flags);
        w.U8(poly.vertCount);
        w.U8(poly.area);
        w.U8(poly.reserved[0]);
        w.U8(poly.reserved[1]);
    }
    for (const NavPolyDetail& detail : model.details)
    {
        w.U32(detail.vertBase);
        w.U32(detail.triBase);
        w.U16(detail.vertCount);
        w.U16(detail.triCount);
    }
    for (float v : model.detailVerts)
        w.F32(v);
    for (const NavDetailTri& tri : model.detailTris)
    {
        for (uint16_t i : tri.index)
            w.U16(i);
        w.U16(tri.edgeFlags);
    }
    for (const NavBVNode& node : model.bvNodes)
    {
        for (uint16_t v : node.bmin)
            w.U16(v);
        for (uint16_t v : node.bmax)
            w.U16(v);
        w.I32(node.i);
    }
    return out;
}

NavTileModel MakeNavTileGrid(const NavTileGrid& grid)
{
    NavTileModel model;
    memset(&model.header, 0, sizeof(model.header));
    NavTileHeader& h = model.header;
    h.magic = kNavTileMagic;
    h.version = kNavTileVersion;
    h.x = grid.tileX;
    h.y = grid.tileY;
    h.reserved = grid.reserved;
    const int n = grid.cells;
    // A negative row count means every row from firstRow to the far side: 4 cells with firstRow 1
    // give 3 rows.
    const int rows = grid.rows < 0 ? n - grid.firstRow : grid.rows;
    const float cell = grid.tileSize / float(n);
    const float x0 = float(grid.tileX) * grid.tileSize;
    const float z0 = float(grid.tileY) * grid.tileSize;
    // Height depends on the world x, not the offset within the tile, so a slope carries on from
    // one tile to the next.
    auto heightAt = [&](float x) { return grid.height + grid.slope * x; };
    // The full lattice is written even when some rows get no polygons, which keeps vertex
    // numbering independent of firstRow.
    for (int iz = 0; iz <= n; ++iz)
        for (int ix = 0; ix <= n; ++ix)
        {
            const float x = x0 + float(ix) * cell;
            model.verts.insert(model.verts.end(), {x, heightAt(x), z0 + float(iz) * cell});
        }
    // With 4 cells, column 2 of row 1 is 1 * 5 + 2 = 7. Indices fit in 16 bits up to 255 cells a
    // side.
    auto vertex = [&](int ix, int iz) { return uint16_t(iz * (n + 1) + ix); };
    const int lastRow = grid.firstRow + rows - 1;
    // The code of a cell's edge: its neighbour polygon (+1), the border side, or solid.
    auto neighbour = [&](int column, int row, int dc, int dr, int side, int neighbourPart) -> uint16_t
    {
        const int c = column + dc, r = row + dr;
        // Leaving the tile gives a border code; a row inside the tile but outside the filled rows
        // gives 0, a solid edge. With firstRow 1, the south edge of row 1 is therefore solid, not
        // a border.
        if (c < 0 || c >= n || (dr != 0 && (r < 0 || r >= n)))
            return uint16_t(kNavBorderEdge | side);
        if (r < grid.firstRow || r > lastRow)
            return 0;
        // Polygons are numbered from the first filled row. With 4 cells and firstRow 1, column 2
        // of row 2 is cell 6, coded 7 as a quad; as triangles, its part 1 is polygon 13, coded 14.
        const int cellIndex = (r - grid.firstRow) * n + c;
        return uint16_t((grid.triangles ? cellIndex * 2 + neighbourPart : cellIndex) + 1);
    };
    auto addPoly = [&](std::initializer_list<uint16_t> verts, std::initializer_list<uint16_t> neis)
    {
        NavPoly poly;
        // Zeroing first leaves the unused slots of a triangle at 0.
        memset(&poly, 0, sizeof(poly));
        std::copy(verts.begin(), verts.end(), poly.verts);
        std::copy(neis.begin(), neis.end(), poly.neis);
        poly.vertCount = uint8_t(verts.size());
        poly.flags = grid.flags;
        poly.area = grid.area;
        model.polys.push_back(poly);
    };
    for (int row = grid.firstRow; row <= lastRow; ++row)
    {
        for (int column = 0; column < n; ++column)
        {
            // Clockwise seen from above with x right and z up: west, north, east, south edges.
            const uint16_t sw = vertex(column, row), nw = vertex(column, row + 1);
            const uint16_t ne = vertex(column + 1, row + 1), se = vertex(column + 1, row);
            // The last argument picks the triangle across the edge. Part 0 of a cell owns its west
            // and north edges and part 1 its east and south, so looking west or north meets part
            // 1, and looking east or south meets part 0.
            const uint16_t west = neighbour(column, row, -1, 0, 4, 1);
            const uint16_t north = neighbour(column, row, 0, 1, 2, 1);
            const uint16_t east = neighbour(column, row, 1, 0, 0, 0);
            const uint16_t south = neighbour(column, row, 0, -1, 6, 0);
            if (grid.triangles)
            {
                // The two halves link to each other over the diagonal. The codes are index plus
                // one, so the first half names first + 2 and the second names first + 1.
                const int first = int(model.polys.size());
                addPoly({sw, nw, ne}, {west, north, uint16_t(first + 2)});
                addPoly({sw, ne, se}, {uint16_t(first + 1), east, south});
            }
            else
                addPoly({sw, nw, ne, se}, {west, north, east, south});
        }
    }
    for (size_t i = 0; i < model.polys.size(); ++i)
    {
        const NavPoly& poly = model.polys[i];
        NavPolyDetail detail;
        // Both bases are taken before anything is appended for this polygon, so they point at its
        // own first entries.
        detail.vertBase = uint32_t(model.detailVerts.size() / 3);
        detail.triBase = uint32_t(model.detailTris.size());
        detail.vertCount = 0;
        if (grid.edgeDetailVertex && poly.vertCount == 4)
        {
            // Edge 0 runs from corner 0 to corner 1, the west side of the quad. Its midpoint,
            // raised by the lift, splits triangle 0, 1, 2 in two.
            const float* a = &model.verts[poly.verts[0] * 3];
            const float* b = &model.verts[poly.verts[1] * 3];
            model.detailVerts.insert(model.detailVerts.end(),
                                     {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2 + grid.edgeDetailLift, (a[2] + b[2]) / 2});
            detail.vertCount = 1;
            // Vertex 4 is the extra one, on edge 0.
            model.detailTris.push_back(NavDetailTri{{0, 4, 2}, 0});
            model.detailTris.push_back(NavDetailTri{{4, 1, 2}, 0});
            model.detailTris.push_back(NavDetailTri{{0, 2, 3}, 0});
        }
        else if (poly.vertCount == 4)
        {
            model.detailTris.push_back(NavDetailTri{{0, 1, 2}, 0});
            model.detailTris.push_back(NavDetailTri{{0, 2, 3}, 0});
        }
        else
            model.detailTris.push_back(NavDetailTri{{0, 1, 2}, 0});
        detail.triCount = uint16_t(model.detailTris.size() - detail.triBase);
        model.details.push_back(detail);
    }

    float ymin = model.verts[1], ymax = model.verts[1];
    for (size_t i = 1; i < model.verts.size(); i += 3)
    {
        ymin = std::min(ymin, model.verts[i]);
        ymax = std::max(ymax, model.verts[i]);
    }
    // A lifted midpoint can lie above or below every corner, so it has to widen the height range
    // too.
    for (size_t i = 1; i < model.detailVerts.size(); i += 3)
    {
        ymin = std::min(ymin, model.detailVerts[i]);
        ymax = std::max(ymax, model.detailVerts[i]);
    }
    const float bmin[3] = {x0, ymin, z0};
    const float bmax[3] = {x0 + grid.tileSize, ymax, z0 + grid.tileSize};
    memcpy(h.bmin, bmin, sizeof(bmin));
    memcpy(h.bmax, bmax, sizeof(bmax));
    // Gives four units per cell: with cells 2 wide the factor is 2, and column 3, spanning 6 to 8
    // from the tile edge, becomes 12 to 16.
    h.bvQuantFactor = 1.0f / (cell * 0.25f);
    if (grid.bvTree && !model.polys.empty())
    {
        std::vector<BVItem> items;
        for (size_t i = 0; i < model.polys.size(); ++i)
        {
            const NavPoly& poly = model.polys[i];
            // The box starts inside out, so the first vertex sets both ends.
            BVItem item{int(i), {65535, 65535, 65535}, {0, 0, 0}};
            for (int j = 0; j < poly.vertCount; ++j)
            {
                const float* v = &model.verts[poly.verts[j] * 3];
                for (int k = 0; k < 3; ++k)
                {
                    item.bmin[k] = std::min(item.bmin[k], QuantiseFloor((v[k] - bmin[k]) * h.bvQuantFactor));
                    item.bmax[k] = std::max(item.bmax[k], QuantiseCeil((v[k] - bmin[k]) * h.bvQuantFactor));
                }
            }
            items.push_back(item);
        }
        BuildBVTree(items, 0, int(items.size()), model.bvNodes);
    }
    return model;
}

// The allocation passes to the caller. The length is not returned, so the caller has to keep the
// blob's size.
unsigned char* CopyToNavTileMemory(const std::vector<unsigned char>& blob)
{
    unsigned char* copy = static_cast<unsigned char*>(NavMeshTileAlloc(blob.size()));
    memcpy(copy, blob.data(), blob.size());
    return copy;
}

// Tiles come out row by row, so tile (x, y) is at y * side + x: with side 3, tile (1, 2) is entry
// 7.
std::vector<std::vector<unsigned char>> WriteNavTileSquare(int side, float tileSize, int cells)
{
    std::vector<std::vector<unsigned char>> blobs;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
        {
            NavTileGrid grid;
            grid.tileX = x;
            grid.tileY = y;
            grid.tileSize = tileSize;
            grid.cells = cells;
            grid.bvTree = true;
            blobs.push_back(WriteNavTile(MakeNavTileGrid(grid)));
        }
    return blobs;
}
