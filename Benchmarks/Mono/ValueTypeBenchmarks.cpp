// The scripting API's value types in script loops against the same
// arithmetic written out on plain floats: vector add, scale, dot and cross,
// and a quaternion rotating a vector.
#include <benchmark/benchmark.h>

#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/ScriptingTestSupport.h"

namespace
{
const int kVectorSteps = 10000000;
const int kRotations = 1000000;

void RunLoop(benchmark::State& state, const char* method, int count)
{
    if (!StartSharedScriptingRuntime())
    {
        state.SkipWithError("the script runtime did not start");
        return;
    }
    ScriptingInvocation invocation(FixtureMethod("ValueLoops", method));
    invocation.arguments.AddInt(count);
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

void VectorArithmetic_Ours(benchmark::State& state)
{
    RunLoop(state, "VectorArithmetic", kVectorSteps);
}
BENCHMARK(VectorArithmetic_Ours)->Unit(benchmark::kMillisecond);

void VectorArithmetic_Peer(benchmark::State& state)
{
    RunLoop(state, "FloatArithmetic", kVectorSteps);
}
BENCHMARK(VectorArithmetic_Peer)->Unit(benchmark::kMillisecond);

void QuaternionRotateVector_Ours(benchmark::State& state)
{
    RunLoop(state, "QuaternionRotations", kRotations);
}
BENCHMARK(QuaternionRotateVector_Ours)->Unit(benchmark::kMillisecond);

void QuaternionRotateVector_Peer(benchmark::State& state)
{
    RunLoop(state, "FloatRotations", kRotations);
}
BENCHMARK(QuaternionRotateVector_Peer)->Unit(benchmark::kMillisecond);
}  // namespace
