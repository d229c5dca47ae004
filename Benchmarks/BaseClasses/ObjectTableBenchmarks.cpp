// Lookups of live objects by instance id in the object table, against a
// std::unordered_map and an open-addressing map (tsl::robin_map) holding the
// same ids and objects with the same hash and starting size.
#include <benchmark/benchmark.h>
#include <tsl/robin_map.h>

#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/InstanceIDToObjectMap.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Startup/RegistrationLists.h"

namespace
{
const int kLookups = 1000000;

// The engine's hash and starting bucket count, so that the peers differ from
// the object table only in the table itself.
typedef std::unordered_map<int, Object*, InstanceIDHash> PlainPeer;
typedef tsl::robin_map<int, Object*, InstanceIDHash> OpenPeer;

// Objects made at run time, as a scene holds them: consecutive run-time ids.
// Each benchmark argument makes its own and destroys them when it ends, so
// the object table holds only what that argument measures.
struct LookupSet
{
    explicit LookupSet(int liveObjects)
    {
        static bool classesReady = false;
        if (!classesReady)
        {
            RegisterAllClasses();
            InitializeAllClasses();
            classesReady = true;
        }
        peer.rehash(InstanceIDToObjectMap::kInitialBucketCount);
        openPeer.rehash(InstanceIDToObjectMap::kInitialBucketCount);
        objects.reserve(liveObjects);
        for (int i = 0; i < liveObjects; ++i)
        {
            Object* object = Object::Produce(ClassID(EditorExtension), 0, kMemBaseObject, kCreateObjectDefault);
            objects.push_back(object);
            peer.emplace(object->GetInstanceID(), object);
            openPeer.emplace(object->GetInstanceID(), object);
        }
        std::mt19937 random(12345);
        std::uniform_int_distribution<size_t> pick(0, objects.size() - 1);
        queries.resize(kLookups);
        for (int& query : queries)
            query = objects[pick(random)]->GetInstanceID();
    }
    ~LookupSet()
    {
        for (Object* object : objects)
            DestroySingleObject(object);
    }
    LookupSet(const LookupSet&) = delete;
    LookupSet& operator=(const LookupSet&) = delete;

    std::vector<Object*> objects;
    std::vector<int> queries;
    PlainPeer peer;
    OpenPeer openPeer;
};

void ObjectLookup1M_Ours(benchmark::State& state)
{
    const LookupSet set((int)state.range(0));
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
    const LookupSet set((int)state.range(0));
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
