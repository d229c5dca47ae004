// Lookups of live objects by instance id in the object table, against a
// std::unordered_map and an open-addressing map (tsl::robin_map) holding the
// same ids and objects.
#include <benchmark/benchmark.h>
#include <tsl/robin_map.h>

#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Startup/RegistrationLists.h"

namespace
{
const int kLookups = 1000000;

struct LookupSet
{
    std::vector<int> queries;
    std::unordered_map<int, Object*> peer;
    tsl::robin_map<int, Object*> openPeer;
};

// Objects made at run time, as a scene holds them: consecutive run-time ids.
const LookupSet& GetLookupSet(int liveObjects)
{
    static std::unordered_map<int, LookupSet> sets;
    auto found = sets.find(liveObjects);
    if (found != sets.end())
        return found->second;

    static bool classesReady = false;
    if (!classesReady)
    {
        RegisterAllClasses();
        InitializeAllClasses();
        classesReady = true;
    }
    LookupSet& set = sets[liveObjects];
    std::vector<int> ids;
    ids.reserve(liveObjects);
    for (int i = 0; i < liveObjects; ++i)
    {
        Object* object = Object::Produce(ClassID(EditorExtension), 0, kMemBaseObject, kCreateObjectDefault);
        ids.push_back(object->GetInstanceID());
        set.peer.emplace(object->GetInstanceID(), object);
        set.openPeer.emplace(object->GetInstanceID(), object);
    }
    std::mt19937 random(12345);
    std::uniform_int_distribution<size_t> pick(0, ids.size() - 1);
    set.queries.resize(kLookups);
    for (int& query : set.queries)
        query = ids[pick(random)];
    return set;
}

void ObjectLookup1M_Ours(benchmark::State& state)
{
    const LookupSet& set = GetLookupSet((int)state.range(0));
    for (auto _ : state)
    {
        uintptr_t sum = 0;
        for (int id : set.queries)
            sum += (uintptr_t)Object::IDToPointer(id);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kLookups);
}

// The same lookups in a map of the peer's.
template <class Map>
void LookUpInMap(benchmark::State& state, const Map LookupSet::*map)
{
    const LookupSet& set = GetLookupSet((int)state.range(0));
    const Map& peer = set.*map;
    for (auto _ : state)
    {
        uintptr_t sum = 0;
        for (int id : set.queries)
        {
            auto found = peer.find(id);
            sum += found == peer.end() ? 0 : (uintptr_t)found->second;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kLookups);
}

void ObjectLookup1M_Peer(benchmark::State& state)
{
    LookUpInMap(state, &LookupSet::peer);
}

void ObjectLookupOpenAddressing1M_Ours(benchmark::State& state)
{
    ObjectLookup1M_Ours(state);
}

void ObjectLookupOpenAddressing1M_Peer(benchmark::State& state)
{
    LookUpInMap(state, &LookupSet::openPeer);
}
}  // namespace

// A scene's worth of live objects, and a large one.
BENCHMARK(ObjectLookup1M_Ours)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(ObjectLookup1M_Peer)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(ObjectLookupOpenAddressing1M_Ours)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(ObjectLookupOpenAddressing1M_Peer)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
