// Carving rebuilds tiles from baked bytes that come from data files: a
// tile's bytes, in either byte order, are carved by a box, a capsule and a
// tilted box placed from its own bounds; a tile that comes out is loaded
// into a store (its load checks must accept it) and carved once more.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Fuzz/FuzzTarget.h"
#include "Runtime/Navigation/NavCarvedTile.h"
#include "Runtime/Navigation/NavMeshAllocatorHooks.h"
#include "Runtime/Navigation/NavMeshCarving.h"
#include "Runtime/Navigation/NavTileStore.h"
#include "Runtime/Navigation/Tests/NavTileTestWriter.h"

namespace
{
// The carver and the store's Init both take these three values, so a carved tile is loaded under
// the same sizes it was cut with.
constexpr float kTileSize = 8.0f;
constexpr float kHeight = 2.0f;
constexpr float kRadius = 0.5f;

std::vector<CarveShape> ShapesOver(const NavTileHeader& header)
{
    std::vector<CarveShape> shapes(3);
    const float half = 0.70710677f;
    for (int i = 0; i < 3; ++i)
    {
        CarveShape& s = shapes[size_t(i)];
        s = CarveShape{};
        s.kind = i == 1 ? 0 : 1;
        // The centres run along the tile's diagonal, x growing while z falls. For bounds of 0 to 8
        // on both axes they are (2, 6), (4, 4) and (6, 2); y sits at the lower bound.
        const float t = 0.25f + 0.25f * float(i);
        s.center = Vector3f(header.bmin[0] + t * (header.bmax[0] - header.bmin[0]), header.bmin[1],
                            header.bmin[2] + (1.0f - t) * (header.bmax[2] - header.bmin[2]));
        s.extents = Vector3f(1.0f, 1.0f, 0.6f);
        s.xAxis = Vector3f(1, 0, 0);
        // The third shape is turned 45 degrees about z. Its x axis has to turn with y, which the
        // branch below does, so that the two stay perpendicular and of unit length.
        s.yAxis = i == 2 ? Vector3f(half, half, 0) : Vector3f(0, 1, 0);
        s.zAxis = Vector3f(0, 0, 1);
        if (i == 2)
            s.xAxis = Vector3f(half, -half, 0);
        // With the extents as half sizes, the turned box reaches 0.707 + 0.707 = 1.414 along x and
        // y, so 1.5 on each side still encloses it.
        s.bounds.m_Min = s.center - Vector3f(1.5f, 1.5f, 1.5f);
        s.bounds.m_Max = s.center + Vector3f(1.5f, 1.5f, 1.5f);
    }
    return shapes;
}

// The carved bytes of a tile, empty when nothing was cut.
std::vector<unsigned char> CarveOnce(const unsigned char* data, int size)
{
    std::vector<unsigned char> out;
    if (size < int(sizeof(NavTileHeader)))
        return out;
    NavTileHeader header;
    memcpy(&header, data, sizeof(header));
    // The shapes are placed by arithmetic on these bounds, so a NaN or an infinity would spread
    // into their centres; such a tile counts as not cut.
    for (int k = 0; k < 3; ++k)
    {
        if (!std::isfinite(header.bmin[k]) || !std::isfinite(header.bmax[k]))
            return out;
    }
    const std::vector<CarveShape> shapes = ShapesOver(header);
    unsigned char* carved = nullptr;
    int carvedSize = 0;
    BuildCarvedTile(carved, carvedSize, data, size, int(shapes.size()), shapes.data(), kHeight, kRadius, kTileSize);
    if (carved != nullptr)
    {
        // The carver's block is copied and given back to the navigation allocator here, so callers
        // own a plain vector and have nothing to release.
        out.assign(carved, carved + carvedSize);
        NavMeshTileFree(carved);
    }
    return out;
}

void InstallHooks()
{
    // A function-local static runs its initializer on the first call only. Both entry points call
    // this before touching a tile, because either may come first.
    static const bool hooks = []
    {
        NavMeshAllocatorHooks(&NavMeshLabelledAllocate, &NavMeshLabelledFree, &NavMeshLabelledTempAllocate,
                              &NavMeshLabelledTempFree, &NavMeshLabelledReallocate);
        return true;
    }();
    (void)hooks;
}

std::vector<NavTileGrid> SeedGrids()
{
    std::vector<NavTileGrid> grids(4);
    grids[0].cells = 4;
    grids[1].cells = 8;
    grids[1].triangles = true;
    grids[1].bvTree = true;
    grids[2].cells = 2;
    grids[2].edgeDetailVertex = true;
    grids[2].edgeDetailLift = 0.2f;
    grids[3].cells = 4;
    grids[3].slope = 0.3f;
    grids[3].tileY = -1;
    return grids;
}
}  // namespace

void VantuFuzzWriteSeeds(const char* folder)
{
    InstallHooks();
    int index = 0;
    for (const NavTileGrid& grid : SeedGrids())
    {
        const std::vector<unsigned char> baked = WriteNavTile(MakeNavTileGrid(grid));
        const std::vector<unsigned char> carved = CarveOnce(baked.data(), int(baked.size()));
        // An empty carved blob takes no number, so the names stay consecutive: a grid that is cut
        // gives three seeds, one that is not gives two.
        for (const std::vector<unsigned char>* blob : {&baked, &carved})
        {
            if (blob->empty())
                continue;
            const std::string name = "tile" + std::to_string(index++);
            VantuFuzzWriteSeed(folder, name.c_str(), blob->data(), blob->size());
        }
        const std::vector<unsigned char> swapped = WriteNavTile(MakeNavTileGrid(grid), true);
        const std::string name = "tile" + std::to_string(index++);
        VantuFuzzWriteSeed(folder, name.c_str(), swapped.data(), swapped.size());
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InstallHooks();
    if (size > (1u << 20))
        return 0;
    // The tile is read in place: give it the alignment a loaded asset's bytes have.
    std::vector<uint32_t> words((size + 3) / 4 + 1);
    // The spare word gives empty input storage too: 0 bytes make one word, 5 bytes make three.
    unsigned char* blob = reinterpret_cast<unsigned char*>(words.data());
    if (size > 0)
        memcpy(blob, data, size);
    if (size >= sizeof(NavTileHeader))
    {
        uint32_t magic;
        memcpy(&magic, blob, 4);
        if (magic == kNavTileMagicSwapped && SwapNavTileHeader(blob))
            SwapNavTileData(blob, int(size));
    }
    std::vector<unsigned char> carved = CarveOnce(blob, int(size));
    if (carved.empty())
        return 0;
    // The store works on this buffer in place, so it must outlive the store, which is destroyed
    // before the function returns.
    std::vector<uint32_t> aligned((carved.size() + 3) / 4 + 1);
    unsigned char* tile = reinterpret_cast<unsigned char*>(aligned.data());
    memcpy(tile, carved.data(), carved.size());
    NavTileStore* store = NavTileStore::Create();
    store->Init(NavMeshParams{kTileSize, kHeight, kRadius, 0.5f, 0.3f});
    NavRef ref = 0;
    if (!NavMeshStatusFailed(store->AddTile(tile, int(carved.size()), 0, 1, &ref)))
        store->RemoveTile(ref, nullptr, nullptr);
    NavTileStore::Destroy(store);
    CarveOnce(tile, int(carved.size()));
    return 0;
}
