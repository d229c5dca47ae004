// A script's GetComponent<T>() by an engine type, as the engine answers it,
// against the walk a user would write in plain C++: the type's class id from
// a hash map, then the first component whose class derives from it.
#include <benchmark/benchmark.h>
#include <tsl/robin_map.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Mono/ScriptBehaviour.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/ScriptingTestSupport.h"

namespace
{
// Makes 256 game objects, each with a transform and a script, and looks up the Behaviour on each
// by two routes: the engine's fast path, and a hash lookup followed by a walk over the components.
// GetQueryWorld builds the objects once and both benchmarks share them; on a null return they
// leave without timing anything. An item is one query, so an iteration counts 256.
const int kHolders = 256;

struct QueryWorld
{
    std::vector<Vantu::GameObject*> holders;
    // System.Type of Behaviour: each holder's script is the match, after its transform.
    ScriptingObject* type = nullptr;
};

QueryWorld* GetQueryWorld(benchmark::State& state)
{
    static QueryWorld* s_World = nullptr;
    static bool s_Failed = false;
    if (s_World != nullptr || s_Failed)
    {
        if (s_Failed)
            state.SkipWithError("the component world was not made");
        return s_World;
    }
    // Counts as failed until the last holder is checked, so an early return below leaves the flag
    // set and later calls report the error instead of building a second world.
    s_Failed = true;
    if (!StartSharedScriptingRuntime())
    {
        state.SkipWithError("the script runtime did not start");
        return nullptr;
    }
    static QueryWorld world;
    world.type = ScriptingClassGetSystemType(GetEngineScriptingClass("Behaviour", false));
    if (world.type == nullptr)
        return nullptr;
    for (int i = 0; i < kHolders; ++i)
    {
        Vantu::GameObject* holder = CreateGameObject(("Holder " + std::to_string(i)).c_str(), "Transform", nullptr);
        std::string error;
        ScriptBehaviour* script = static_cast<ScriptBehaviour*>(
            AddComponent(*holder, ClassID(ScriptBehaviour), FixtureClass("RaiseTarget"), &error));
        // The fast path must give exactly the script's own managed instance for every holder
        // before anything is timed; a null or another component stops the set-up.
        if (script == nullptr || GetComponentFastPath(*holder, world.type) != script->GetInstance())
        {
            state.SkipWithError("the query did not find the holder's script");
            return nullptr;
        }
        world.holders.push_back(holder);
    }
    s_Failed = false;
    s_World = &world;
    return s_World;
}

void GetComponent_Ours(benchmark::State& state)
{
    QueryWorld* world = GetQueryWorld(state);
    if (world == nullptr)
        return;
    for (auto _ : state)
    {
        for (Vantu::GameObject* holder : world->holders)
            benchmark::DoNotOptimize(GetComponentFastPath(*holder, world->type));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kHolders);
}
BENCHMARK(GetComponent_Ours);

void GetComponent_Peer(benchmark::State& state)
{
    QueryWorld* world = GetQueryWorld(state);
    if (world == nullptr)
        return;
    // One entry is enough, as a single type is asked for. The find stays inside the holder loop so
    // that each query pays for its own lookup.
    tsl::robin_map<ScriptingObject*, int> classIDs;
    classIDs[world->type] = ClassID(Behaviour);
    for (auto _ : state)
    {
        for (Vantu::GameObject* holder : world->holders)
        {
            ScriptingObject* found = nullptr;
            auto entry = classIDs.find(world->type);
            if (entry != classIDs.end())
            {
                // The walk stops at the first match, so its cost depends on component order: the
                // transform is tested and passed over, then the script matches.
                for (int i = 0; i < holder->GetComponentCount(); ++i)
                {
                    Vantu::Component* component = holder->GetComponentPtrAtIndex(i);
                    if (component != nullptr &&
                        Object::IsDerivedFrom(holder->GetComponentClassIDAtIndex(i), entry->second))
                    {
                        // Turns the native component into its managed object, so both routes end
                        // with a ScriptingObject.
                        found = ScriptingWrapperFor(component);
                        break;
                    }
                }
            }
            benchmark::DoNotOptimize(found);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kHolders);
}
BENCHMARK(GetComponent_Peer);
}  // namespace
