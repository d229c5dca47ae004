#pragma once

// The UI's managed benchmarks: a class "Bench" in an assembly of their own
// whose measured methods take a count and answer how much work they did, and
// whose "Collections" answers the collector's count so far.

#include <initializer_list>

#include "Runtime/Mono/ScriptingInvocation.h"

namespace benchmark
{
class State;
}
class Sprite;

namespace UIBench
{
struct ManagedBench
{
    const char* assembly;
    // The namespace of the assembly's class "Bench".
    const char* nameSpace;
};

ScriptingInvocation BenchCall(const ManagedBench& bench, const char* method);

// Calls a set-up method with those arguments: true when it exists, throws
// nothing and answers true.
bool CallBenchSetup(const ManagedBench& bench, const char* method,
                    std::initializer_list<ScriptingObject*> arguments = {});

// A 64-pixel sprite with 16-pixel borders, made once per call and never
// unloaded: nothing in the benchmark program unloads unused assets.
Sprite* MakeSlicedSprite();

// What the warm-up call must answer before the calls are timed.
enum class WarmUp
{
    kAnyAnswer,
    kSomeWork,
    kEveryItem,
};

// Warms the method up with count, then times calls of it; the items are
// count times itemsPerCall per call. A warm-up answer short of the check
// skips the benchmark with noWorkMessage.
void RunManagedBench(benchmark::State& state, const ManagedBench& bench, const char* method, int count, WarmUp check,
                     const char* noWorkMessage, int itemsPerCall = 1);
}  // namespace UIBench
