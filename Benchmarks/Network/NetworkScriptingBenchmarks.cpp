// Script code's network reads against empty internal calls of the same
// signatures: the view id of a network view and whether this peer serves.
#include <benchmark/benchmark.h>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/ScriptingTestSupport.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"

namespace
{
const int kReads = 100000;

void EmptyGetViewID(ScriptingObject*, int32_t*) {}
bool EmptyIsServer()
{
    return false;
}

ScriptingObject* GetMeasuredView(benchmark::State& state)
{
    static ScriptingObject* s_View = nullptr;
    if (s_View != nullptr)
        return s_View;
    if (!StartSharedScriptingRuntime())
    {
        state.SkipWithError("the script runtime did not start");
        return nullptr;
    }
    RegisterInternalCall("Fixtures.NetworkLoops::EmptyGetViewID", reinterpret_cast<const void*>(&EmptyGetViewID));
    RegisterInternalCall("Fixtures.NetworkLoops::EmptyIsServer", reinterpret_cast<const void*>(&EmptyIsServer));
    SetManagerSlot(kNetworkManagerSlot, MakeLiveObject<NetworkManager>());
    s_View = ScriptingWrapperFor(MakeLiveObject<NetworkView>());
    ScriptingGCHandleNew(s_View);
    return s_View;
}

void RunLoop(benchmark::State& state, const char* method)
{
    ScriptingObject* view = GetMeasuredView(state);
    if (view == nullptr)
        return;
    ScriptingInvocation invocation(FixtureMethod("NetworkLoops", method));
    invocation.arguments.AddObject(view);
    invocation.arguments.AddInt(kReads);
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
}

void NetworkViewIDRead_Ours(benchmark::State& state)
{
    RunLoop(state, "ReadViewIDs");
}
BENCHMARK(NetworkViewIDRead_Ours)->Unit(benchmark::kMillisecond);

void NetworkViewIDRead_Peer(benchmark::State& state)
{
    RunLoop(state, "ReadEmptyViewIDs");
}
BENCHMARK(NetworkViewIDRead_Peer)->Unit(benchmark::kMillisecond);

void NetworkIsServerRead_Ours(benchmark::State& state)
{
    RunLoop(state, "ReadIsServer");
}
BENCHMARK(NetworkIsServerRead_Ours)->Unit(benchmark::kMillisecond);

void NetworkIsServerRead_Peer(benchmark::State& state)
{
    RunLoop(state, "ReadEmptyIsServer");
}
BENCHMARK(NetworkIsServerRead_Peer)->Unit(benchmark::kMillisecond);
}  // namespace
