#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Navigation/NavTileFormat.h"

// Tiles for the navigation tests, fuzz seeds and benchmarks: a tile as
// editable sections, written out field by field in either byte order.
struct NavTileModel
{
    NavTileHeader header;  // magic, version, coordinates, bounds; the writer fills the counts
    std::vector<float> verts;
    std::vector<NavPoly> polys;
    std::vector<NavPolyDetail> details;
    std::vector<float> detailVerts;
    std::vector<NavDetailTri> detailTris;
    std::vector<NavBVNode> bvNodes;
};

std::vector<unsigned char> WriteNavTile(const NavTileModel& model, bool otherByteOrder = false);

// A square tile of cells x cells quads (or two triangles per cell) over
// world x and z, edges on the tile's outline marked with their side, with a
// detail mesh of the polygons' own vertices (two triangles per quad, one per
// triangle). rows limits the polygons to a band of rows from firstRow.
struct NavTileGrid
{
    int tileX = 0;
    int tileY = 0;
    float tileSize = 8.0f;
    int cells = 4;
    int firstRow = 0;
    int rows = -1;  // -1: every row
    bool triangles = false;
    bool bvTree = false;
    float height = 0.0f;  // a stepped tile sits higher than its neighbour
    float slope = 0.0f;   // rise per world unit along x
    uint32_t flags = 1;
    uint8_t area = 0;
    uint32_t reserved = 0;
    // An extra detail vertex on the middle of every quad's first edge, lifted by this much.
    bool edgeDetailVertex = false;
    float edgeDetailLift = 0.0f;
};

NavTileModel MakeNavTileGrid(const NavTileGrid& grid);

// side x side grid tiles of tileSize with cells x cells quads and BV trees,
// row by row from tile (0, 0): the benchmarks' worlds.
std::vector<std::vector<unsigned char>> WriteNavTileSquare(int side, float tileSize, int cells);

// The polygon index of a quad cell (column, row) in a grid of quads.
inline int NavGridCell(const NavTileGrid& grid, int column, int row)
{
    return (row - grid.firstRow) * grid.cells + column;
}

// A copy of a blob in memory from the navigation allocation hooks, for tiles
// the store owns.
unsigned char* CopyToNavTileMemory(const std::vector<unsigned char>& blob);
