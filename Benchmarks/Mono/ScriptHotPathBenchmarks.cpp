// Script-side costs the game pays on every raise and every name look-up: an
// event raised to one stored listener against the C# delegate call it comes
// down to, and the animator's name hash from script code against zlib's
// crc32 over the same bytes.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Mono/ScriptBehaviour.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/ScriptingTestSupport.h"

namespace
{
const int kRaises = 1000000;
const int kNames = 64;
const int kHashRounds = 10000;

// Objects are passed first, in list order, then the count if it is zero or more. A negative count
// leaves the argument out, for methods that take only objects, so a count of 0 still reaches the
// script.
ScriptingObject* CallLoops(const char* method, std::initializer_list<ScriptingObject*> objects, int count,
                           ScriptingException** exception)
{
    ScriptingInvocation invocation(FixtureMethod("HotPathLoops", method));
    for (ScriptingObject* object : objects)
        invocation.arguments.AddObject(object);
    if (count >= 0)
        invocation.arguments.AddInt(count);
    return invocation.Invoke(exception);
}

// A null result reads as -1, so a call that returned nothing cannot pass for a count of 0 in the
// collection test below.
int UnboxInt(ScriptingObject* boxed)
{
    return boxed != nullptr ? *static_cast<const int32_t*>(ScriptingObjectUnbox(boxed)) : -1;
}

// Holds raw pointers to managed objects, so GetRaiseWorld takes a GC handle on the event and on
// the delegate before the world is handed out.
struct RaiseWorld
{
    ScriptBehaviour* target = nullptr;
    ScriptingObject* event = nullptr;
    ScriptingObject* call = nullptr;
};

// Drops any exception; callers compare two readings taken around the raises rather than trust one
// value.
int TargetSum(const RaiseWorld& world)
{
    ScriptingException* exception = nullptr;
    return UnboxInt(CallLoops("TargetSum", {world.target->GetInstance()}, -1, &exception));
}

// Both sides must reach the listener before either is timed, and the raise
// must leave the collector idle.
RaiseWorld* GetRaiseWorld(benchmark::State& state)
{
    static RaiseWorld* s_World = nullptr;
    // Remembers a failed set-up, so later benchmarks skip at once instead of building a second
    // holder object.
    static bool s_Failed = false;
    if (s_World != nullptr || s_Failed)
    {
        if (s_Failed)
            state.SkipWithError("the event world was not made");
        return s_World;
    }
    // Set before any work, so each early return below leaves the failure recorded; only the
    // success path clears it.
    s_Failed = true;
    if (!StartSharedScriptingRuntime())
    {
        state.SkipWithError("the script runtime did not start");
        return nullptr;
    }
    // Static because s_World keeps its address after this call returns.
    static RaiseWorld world;
    Vantu::GameObject* holder = CreateGameObject("Raised", "Transform", nullptr);
    std::string error;
    world.target = static_cast<ScriptBehaviour*>(
        AddComponent(*holder, ClassID(ScriptBehaviour), FixtureClass("RaiseTarget"), &error));
    ScriptingException* exception = nullptr;
    if (world.target != nullptr)
        world.event = CallLoops("MakePersistentEvent", {world.target->GetInstance()}, -1, &exception);
    if (world.event != nullptr && exception == nullptr)
        world.call = CallLoops("MakeDelegate", {world.target->GetInstance()}, -1, &exception);
    if (world.event == nullptr || world.call == nullptr || exception != nullptr)
    {
        state.SkipWithError("the event or the delegate was not made");
        return nullptr;
    }
    // Nothing here frees these handles: the event and the delegate must outlive every later
    // benchmark that uses the world.
    ScriptingGCHandleNew(world.event);
    ScriptingGCHandleNew(world.call);
    // Read before the first raise, because the check below works on the difference and not on the
    // total.
    const int before = TargetSum(world);
    CallLoops("RaiseEvent", {world.event}, 1000, &exception);
    CallLoops("RaiseDelegate", {world.call}, 1000, &exception);
    // Runs after 1000 raises of each kind, and itself raises the event kRaises times, which the
    // expected sum has to include.
    const int collections = UnboxInt(CallLoops("CollectionsOverRaises", {world.event}, kRaises, &exception));
    // The listener's sum must grow by one per raise: 1000 by event, 1000 by delegate and 1,000,000
    // in the collection run, 1,002,000 in all. A lost or doubled raise breaks the equality.
    if (exception != nullptr || TargetSum(world) - before != 2000 + kRaises)
    {
        state.SkipWithError("a raise did not reach its listener");
        return nullptr;
    }
    if (collections != 0)
    {
        state.SkipWithError("raising the event allocates");
        return nullptr;
    }
    s_Failed = false;
    s_World = &world;
    return s_World;
}

// The loop over kRaises runs inside the script method, so one native-to-script call is spread over
// a million raises. Both sides go through here and differ only in the method and the object
// raised.
void RaiseLoop(benchmark::State& state, const char* method, ScriptingObject* raised)
{
    ScriptingInvocation invocation(FixtureMethod("HotPathLoops", method));
    invocation.arguments.AddObject(raised);
    invocation.arguments.AddInt(kRaises);
    for (auto _ : state)
    {
        ScriptingException* exception = nullptr;
        benchmark::DoNotOptimize(invocation.Invoke(&exception));
        if (exception != nullptr)
        {
            state.SkipWithError("the loop threw");
            return;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRaises);
}

void PersistentEventRaise_Ours(benchmark::State& state)
{
    // A null world has already marked the state as skipped, so nothing more is reported here.
    if (RaiseWorld* world = GetRaiseWorld(state))
        RaiseLoop(state, "RaiseEvent", world->event);
}
BENCHMARK(PersistentEventRaise_Ours)->Unit(benchmark::kMillisecond);

void PersistentEventRaise_Peer(benchmark::State& state)
{
    if (RaiseWorld* world = GetRaiseWorld(state))
        RaiseLoop(state, "RaiseDelegate", world->call);
}
BENCHMARK(PersistentEventRaise_Peer)->Unit(benchmark::kMillisecond);

// Gives "Base Layer.Run 0" to "Base Layer.Run 63". The names must hash as those of the script's
// MakeNames do, or ScriptNames refuses both benchmarks.
std::vector<std::string> NativeNames()
{
    std::vector<std::string> names;
    for (int i = 0; i < kNames; ++i)
        names.push_back("Base Layer.Run " + std::to_string(i));
    return names;
}

int NativeHashRound(const std::vector<std::string>& names)
{
    int sum = 0;
    // The unsigned CRC is taken as a signed 32-bit value to match the script's int, so 0xFFFFFFFF
    // adds -1. The length leaves out the terminating zero.
    for (const std::string& name : names)
        sum += (int32_t)crc32(0, reinterpret_cast<const Bytef*>(name.data()), (uInt)name.size());
    return sum;
}

// The script array of names, once both sides are seen to hash them alike.
ScriptingObject* ScriptNames(benchmark::State& state)
{
    // Only success is cached; after a failure the next caller tries again.
    static ScriptingObject* s_Names = nullptr;
    if (s_Names != nullptr)
        return s_Names;
    if (!StartSharedScriptingRuntime())
    {
        state.SkipWithError("the script runtime did not start");
        return nullptr;
    }
    ScriptingException* exception = nullptr;
    ScriptingObject* names = CallLoops("MakeNames", {}, kNames, &exception);
    // One round over the 64 names, to compare with the single round of NativeHashRound.
    const int scripted = names != nullptr ? UnboxInt(CallLoops("HashNames", {names}, 1, &exception)) : 0;
    if (exception != nullptr || names == nullptr || scripted != NativeHashRound(NativeNames()))
    {
        state.SkipWithError("script hashing differs from crc32 of the same bytes");
        return nullptr;
    }
    ScriptingGCHandleNew(names);
    s_Names = names;
    return s_Names;
}

void StringToHash_Ours(benchmark::State& state)
{
    ScriptingObject* names = ScriptNames(state);
    if (names == nullptr)
        return;
    ScriptingInvocation invocation(FixtureMethod("HotPathLoops", "HashNames"));
    invocation.arguments.AddObject(names);
    invocation.arguments.AddInt(kHashRounds);
    for (auto _ : state)
    {
        ScriptingException* exception = nullptr;
        benchmark::DoNotOptimize(invocation.Invoke(&exception));
        if (exception != nullptr)
        {
            state.SkipWithError("the loop threw");
            return;
        }
    }
    // One iteration hashes 64 names 10,000 times, 640,000 items; the cast comes first so the
    // product is formed in 64 bits.
    state.SetItemsProcessed(int64_t(state.iterations()) * kNames * kHashRounds);
}
BENCHMARK(StringToHash_Ours)->Unit(benchmark::kMillisecond);

void StringToHash_Peer(benchmark::State& state)
{
    // The script array is not used here; the call makes this side run only when both hashes agree.
    if (ScriptNames(state) == nullptr)
        return;
    const std::vector<std::string> names = NativeNames();
    for (auto _ : state)
    {
        int sum = 0;
        for (int round = 0; round < kHashRounds; ++round)
        {
            // Makes the compiler assume the names may have been touched, so it cannot hash once
            // and reuse the result for every round.
            benchmark::DoNotOptimize(names.data());
            sum += NativeHashRound(names);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kNames * kHashRounds);
}
BENCHMARK(StringToHash_Peer)->Unit(benchmark::kMillisecond);
}  // namespace
