// Nav-mesh assets and the area table come in serialized files: tile bytes,
// height meshes, terrain references and off-mesh links are all outside
// input. Each input is read as an asset through the three reading kinds
// (the swapped one turns the tiles' words), loaded as a surface of a
// manager of its own beside a grid asset, unloaded and written back; it is
// also read as the area table, which must keep exactly its 32 entries.
#include <string>
#include <vector>

#include "Fuzz/FuzzObjects.h"
#include "Fuzz/FuzzTarget.h"
#include "Runtime/Navigation/NavMeshAreas.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/Tests/NavMeshDataTestWriter.h"

namespace
{
NavMeshManager& Manager()
{
    static NavMeshManager* manager = []
    {
        InitializeNavMeshManager();
        return GetNavMeshManager();
    }();
    return *manager;
}

void CheckAsset(NavMeshData& data)
{
    NavMeshManager& manager = Manager();
    NavMeshData* grid = NewFuzzObject<NavMeshData>();
    FillNavMeshDataGrid(*grid, 1, 2);
    manager.LoadData(*grid);
    manager.LoadData(data);
    dynamic_array<NavMeshTileBounds> bounds(kMemTempAlloc);
    manager.CollectTileBounds(bounds);
    manager.UnloadData(&data);
    manager.UnloadData(grid);
    if (manager.GetStore() != nullptr || !manager.GetSurfaces().empty())
        __builtin_trap();
    DeleteFuzzObject(grid);
    WriteFuzzObject(data);
}

void CheckAreas(NavMeshAreas& areas)
{
    for (unsigned i = 0; i < NavMeshAreas::kAreaCount; ++i)
        areas.GetAreaCost(i);
    WriteFuzzObject(areas);
}
}  // namespace

void VantuFuzzWriteSeeds(const char* folder)
{
    Manager();
    std::vector<std::vector<uint8_t>> seeds;
    for (int side : {1, 2})
    {
        NavMeshData* data = NewFuzzObject<NavMeshData>();
        FillNavMeshDataGrid(*data, side, 2, side == 2);
        seeds.push_back(WriteNavMeshDataBytes(*data));
        seeds.push_back(WriteNavMeshDataBigEndian(*data));
        DeleteFuzzObject(data);
    }
    NavMeshAreas* areas = NewFuzzObject<NavMeshAreas>();
    areas->Reset();
    seeds.push_back(WriteFuzzObject(*areas));
    DeleteFuzzObject(areas);
    int index = 0;
    for (const std::vector<uint8_t>& bytes : seeds)
    {
        const std::string name = "navmesh" + std::to_string(index++);
        VantuFuzzWriteSeed(folder, name.c_str(), bytes.data(), bytes.size());
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Manager();
    std::vector<uint8_t> bytes(data, data + size);
    ReadFuzzObjectEveryWay<NavMeshData>(bytes, CheckAsset);
    ReadFuzzObjectEveryWay<NavMeshAreas>(bytes, CheckAreas);
    return 0;
}
