// Nav-mesh tiles come from data files: a tile's bytes, in either byte
// order, are brought into native order and loaded beside a tile of our own,
// so that border linking, box and nearest queries, polygon walks, off-mesh
// links, the path search and the surface walks, and removal all run over
// whatever the bytes describe.
#include <cstring>
#include <string>
#include <vector>

#include "Fuzz/FuzzTarget.h"
#include "Runtime/Navigation/NavMeshAllocatorHooks.h"
#include "Runtime/Navigation/NavMeshQuery.h"
#include "Runtime/Navigation/NavTileStore.h"
#include "Runtime/Navigation/Tests/NavTileTestWriter.h"

namespace
{
std::vector<NavTileGrid> SeedGrids()
{
    std::vector<NavTileGrid> grids(4);
    grids[0].cells = 2;
    grids[1].cells = 3;
    grids[1].triangles = true;
    grids[1].bvTree = true;
    grids[2].cells = 2;
    grids[2].edgeDetailVertex = true;
    grids[2].edgeDetailLift = 0.2f;
    grids[2].tileX = 1;
    grids[3].cells = 4;
    grids[3].bvTree = true;
    grids[3].slope = 0.3f;
    grids[3].tileY = -1;
    return grids;
}

// A search from the polygon nearest the tile's centre to its first polygon,
// the corners of that path, and the walks from there.
void ExerciseQueries(const NavTileStore& store, NavRef tileRef, const NavTileHeader& header, const float* centre,
                     const float* extents)
{
    // The query is tied to the caller's store, so it is created and destroyed within this call,
    // before the store goes away.
    NavMeshQuery* query = NavMeshQuery::Create(&store, 64);
    if (query == nullptr)
        return;
    const NavQueryFilter filter;
    NavRef start = 0;
    float startPos[3];
    query->FindNearestPoly(centre, extents, filter, &start, startPos);
    // A polygon's reference is the tile's reference with the polygon's index in the low bits, so
    // index 0 names the first polygon and the loop below uses tileRef | i.
    const NavRef end = tileRef | 0;
    if (start != 0 && header.polyCount > 0)
    {
        const float* endPos = header.bmin;
        NavMeshStatus status = query->BeginPathSearch(start, end, startPos, endPos, &filter);
        // At most 100 steps with a budget of 8 are taken, so a search over hostile links cannot
        // run on; one still in progress then is ended below all the same.
        for (int steps = 0; (status & kNavMeshInProgress) && steps < 100; ++steps)
            status = query->StepPathSearch(8, nullptr);
        NavRef path[32];
        int count = 0;
        // The count from the ending is overwritten by the number of references copied, for which
        // path has room for 32. A count of 0 skips the corner search.
        query->EndPathSearch(&count);
        query->CopyPathResult(path, &count, 32);
        float points[8 * 3];
        uint8_t flags[8];
        NavRef refs[8];
        int pointCount = 0;
        if (count > 0)
            query->BuildStraightPath(startPos, endPos, path, count, points, flags, refs, &pointCount, 8);
        NavRaycastHit hit;
        // The walks from here on reuse path and count for their own results, so the corners have
        // to be built before them.
        query->CastRay(start, startPos, endPos, filter, &hit, path, &count, 32);
        float reached[3];
        query->WalkAlongSurface(start, startPos, endPos, filter, reached, path, &count, 32);
        query->CollectLocalNeighbourhood(start, startPos, 4.0f, filter, path, refs, &count, 8);
    }
    for (int i = 0; i < header.polyCount && i < 64; ++i)
    {
        // A segment is two points of three floats, hence 6 floats for each of the 12.
        float segments[12 * 6];
        NavRef segmentRefs[12];
        int count = 0;
        query->PolyWallSegments(tileRef | NavRef(i), filter, segments, segmentRefs, &count, 12);
        float height;
        query->PolyHeight(tileRef | NavRef(i), centre, &height);
    }
    NavMeshQuery::Destroy(query);
}

void Exercise(unsigned char* data, int size)
{
    NavTileStore* store = NavTileStore::Create();
    store->Init(NavMeshParams{8.0f, 2.0f, 0.5f, 0.5f, 0.3f});
    // This tile lies at x -1, so a loaded tile at x 0 shares a border with it. Its bytes must live
    // until the store is destroyed.
    NavTileGrid neighbour;
    neighbour.tileX = -1;
    neighbour.cells = 3;
    std::vector<unsigned char> ours = WriteNavTile(MakeNavTileGrid(neighbour));
    store->AddTile(ours.data(), int(ours.size()), 0, 1, nullptr);

    NavRef tileRef = 0;
    if (!NavMeshStatusFailed(store->AddTile(data, size, 0, 1, &tileRef)))
    {
        const NavTile* tile = store->TileByRef(tileRef);
        // This reference points into the loaded tile, so its last use, for the link's end, comes
        // before RemoveTile.
        const NavTileHeader& header = *tile->header;
        float centre[3], extents[3];
        for (int k = 0; k < 3; ++k)
        {
            centre[k] = (header.bmin[k] + header.bmax[k]) * 0.5f;
            // Bounds of 0 to 8 give a centre of 4 and an extent of 5. The added 1 keeps the search
            // box from being flat when the tile has no height.
            extents[k] = (header.bmax[k] - header.bmin[k]) * 0.5f + 1.0f;
        }
        float point[3];
        store->FindNearestPoly(centre, extents, point);
        for (int i = 0; i < header.polyCount && i < 256; ++i)
        {
            float verts[kNavMaxPolyVerts * 3];
            // There is room for 4 neighbours on each edge, matching the limit passed below.
            NavRef neighbours[kNavMaxPolyVerts * 4];
            store->PolyVertsAndNeighbours(tileRef | NavRef(i), verts, neighbours, 4);
        }
        ExerciseQueries(*store, tileRef, header, centre, extents);
        NavOffMeshLinkParams link;
        memset(&link, 0, sizeof(link));
        memcpy(link.startPos, centre, sizeof(centre));
        memcpy(link.endPos, header.bmin, sizeof(centre));
        link.directionFlags = 1;
        const NavRef linkRef = store->AddOffMeshLink(link);
        // The tile goes first, so the link still exists while the tile is unloaded and is removed
        // afterwards.
        store->RemoveTile(tileRef, nullptr, nullptr);
        store->RemoveOffMeshLink(linkRef);
    }
    NavTileStore::Destroy(store);
}
}  // namespace

void VantuFuzzWriteSeeds(const char* folder)
{
    int index = 0;
    for (const NavTileGrid& grid : SeedGrids())
    {
        // Grid n gives tile 2n in native order and tile 2n+1 swapped, eight seeds in all.
        for (bool swapped : {false, true})
        {
            const std::vector<unsigned char> blob = WriteNavTile(MakeNavTileGrid(grid), swapped);
            const std::string name = "tile" + std::to_string(index++);
            VantuFuzzWriteSeed(folder, name.c_str(), blob.data(), blob.size());
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool hooks = []
    {
        NavMeshAllocatorHooks(&NavMeshLabelledAllocate, &NavMeshLabelledFree, &NavMeshLabelledTempAllocate,
                              &NavMeshLabelledTempFree, &NavMeshLabelledReallocate);
        return true;
    }();
    (void)hooks;
    if (size > (1u << 20))
        return 0;
    // The store reads the records in place: give them the alignment a loaded asset's bytes have.
    std::vector<uint32_t> words((size + 3) / 4 + 1);
    unsigned char* blob = reinterpret_cast<unsigned char*>(words.data());
    if (size > 0)
        memcpy(blob, data, size);
    if (size >= sizeof(NavTileHeader))
    {
        uint32_t magic;
        memcpy(&magic, blob, 4);
        // Bytes that are not swapped, or whose header swap fails, go on as they are, and the
        // store's load checks decide.
        if (magic == kNavTileMagicSwapped && SwapNavTileHeader(blob))
            SwapNavTileData(blob, int(size));
    }
    Exercise(blob, int(size));
    return 0;
}
