// The scripting API's value types in script loops against the same
// arithmetic written out on plain floats: vector add, scale, dot and cross,
// and a quaternion rotating a vector.
//
// The vector loop's float side is a bound, not a peer: the value type is a
// struct handed by value to its operators, and the runtime's code generator
// copies every such argument and result through the stack, where the float
// loop keeps its values in registers. A struct written by hand with the same
// operators is the engine's own code (inline fields, no constructor call, the
// operators marked for inlining), so no fairer peer exists on this runtime.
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

void VectorArithmetic_Bound(benchmark::State& state)
{
    RunLoop(state, "FloatArithmetic", kVectorSteps);
}
BENCHMARK(VectorArithmetic_Bound)->Unit(benchmark::kMillisecond);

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
