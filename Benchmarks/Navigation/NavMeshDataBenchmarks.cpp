// Loading and unloading a nav-mesh asset of 32 x 32 tiles of 256 polygons
// through the manager, with its surface record, height data and links,
// against the bare tile loops over the same blobs on a fresh store; and the
// stream read of the asset against copying its bytes (a lower bound).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Benchmarks/BenchmarkDataSize.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/NavTileStore.h"
#include "Runtime/Navigation/Tests/NavMeshDataTestWriter.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"

namespace
{
// Times three operations on one shared nav-mesh asset: loading it, unloading it and reading it
// from its serialized bytes. The asset is built once, on first use, and the benchmarks here borrow
// it through a function-local static, so its construction stays out of the timed loops. The load
// and unload pairs pause the timer around the opposite operation, so that each iteration starts
// from the same state. The read pair reports bytes processed, which lets the stream read be set
// beside a plain memcpy of the same buffer.
struct AssetSetup
{
    NavMeshData* data;
    std::vector<uint8_t> bytes;

    AssetSetup()
    {
        EnsureEngineClassesInitialized();
        if (GetNavMeshManager() == nullptr)
            InitializeNavMeshManager();
        data = MakeLiveObject<NavMeshData>();
        // The grid is 32 x 32 = 1,024 tiles when the scaled size reaches 32, and 4 x 4 = 16 tiles
        // below that.
        const int side = BenchmarkDataSize(64) >= 32 ? 32 : 4;
        FillNavMeshDataGrid(*data, side, 16);
        bytes = WriteNavMeshDataBytes(*data);
    }
};

AssetSetup& Asset()
{
    static AssetSetup setup;
    return setup;
}

void LoadData_Ours(benchmark::State& state)
{
    AssetSetup& asset = Asset();
    NavMeshManager& manager = *GetNavMeshManager();
    for (auto _ : state)
    {
        const int id = manager.LoadData(*asset.data);
        benchmark::DoNotOptimize(id);
        state.PauseTiming();
        // Unloading untimed keeps surfaces from piling up in the manager, so each load meets the
        // same state as the one before.
        manager.UnloadSurface(id);
        state.ResumeTiming();
    }
}
BENCHMARK(LoadData_Ours)->Unit(benchmark::kMillisecond);

void LoadData_Peer(benchmark::State& state)
{
    AssetSetup& asset = Asset();
    for (auto _ : state)
    {
        NavTileStore* store = NavTileStore::Create();
        store->Init(asset.data->GetNavMeshParams());
        // No tile refs are asked for, since the teardown below destroys the whole store instead of
        // removing tiles one by one.
        for (NavMeshTileData& tile : asset.data->GetNavMeshTiles())
            store->AddTile(tile.m_MeshData.data(), int(tile.m_MeshData.size()), 0, 1, nullptr);
        benchmark::DoNotOptimize(store);
        state.PauseTiming();
        NavTileStore::Destroy(store);
        state.ResumeTiming();
    }
}
BENCHMARK(LoadData_Peer)->Unit(benchmark::kMillisecond);

void UnloadData_Ours(benchmark::State& state)
{
    AssetSetup& asset = Asset();
    NavMeshManager& manager = *GetNavMeshManager();
    for (auto _ : state)
    {
        state.PauseTiming();
        const int id = manager.LoadData(*asset.data);
        state.ResumeTiming();
        manager.UnloadSurface(id);
    }
}
BENCHMARK(UnloadData_Ours)->Unit(benchmark::kMillisecond);

void UnloadData_Peer(benchmark::State& state)
{
    AssetSetup& asset = Asset();
    // Kept outside the loop so that its storage is reused; clear() empties it before each refill.
    std::vector<NavRef> refs;
    for (auto _ : state)
    {
        state.PauseTiming();
        NavTileStore* store = NavTileStore::Create();
        store->Init(asset.data->GetNavMeshParams());
        refs.clear();
        for (NavMeshTileData& tile : asset.data->GetNavMeshTiles())
        {
            NavRef ref = 0;
            store->AddTile(tile.m_MeshData.data(), int(tile.m_MeshData.size()), 0, 1, &ref);
            refs.push_back(ref);
        }
        state.ResumeTiming();
        // Tiles go one at a time through the refs gathered while the timer was paused; destroying
        // the emptied store is part of the measured time too.
        for (NavRef ref : refs)
            store->RemoveTile(ref, nullptr, nullptr);
        NavTileStore::Destroy(store);
    }
}
BENCHMARK(UnloadData_Peer)->Unit(benchmark::kMillisecond);

void AssetRead_Ours(benchmark::State& state)
{
    AssetSetup& asset = Asset();
    // One object takes every read, so iterations after the first overwrite tiles that are already
    // there, and creating the object is not timed.
    NavMeshData* read = MakeLiveObject<NavMeshData>();
    // Blocks of the size the engine's file cache reads in.
    SerializeTestBytes source(asset.bytes, 1 << 18);
    for (auto _ : state)
    {
        // A new transfer per iteration starts again at offset 0; its reader's Init and End bracket
        // the read and are timed with it.
        StreamReadTransfer transfer(0, kMemAI);
        transfer.GetCachedReader().Init(source.Cacher(), 0, asset.bytes.size());
        read->VirtualTransferStreamRead(transfer);
        transfer.GetCachedReader().End();
        benchmark::DoNotOptimize(read->GetNavMeshTiles().data());
    }
    DestroySingleObject(read);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(asset.bytes.size()));
}
BENCHMARK(AssetRead_Ours)->Unit(benchmark::kMillisecond);

void AssetRead_Bound(benchmark::State& state)
{
    AssetSetup& asset = Asset();
    // Allocated before the loop so that only the copy is timed.
    std::vector<uint8_t> copy(asset.bytes.size());
    for (auto _ : state)
    {
        std::memcpy(copy.data(), asset.bytes.data(), asset.bytes.size());
        benchmark::DoNotOptimize(copy.data());
        // Makes the compiler treat the copied bytes as observed, so the memcpy can't be dropped.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(asset.bytes.size()));
}
BENCHMARK(AssetRead_Bound)->Unit(benchmark::kMillisecond);
}  // namespace
