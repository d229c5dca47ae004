/*
 * Calls static-style entry points of a managed "Bench" class by name, either once for set-up or
 * repeatedly under the timer. A timed run looks its methods up first, warms the measured one up,
 * checks the answer, and then reads the collection count on both sides of the loop. Managed
 * answers arrive boxed, so each method must return the type it is unboxed as here: bool for
 * set-up, int for checked work and collection counts.
 */
#include "Benchmarks/UI/ManagedBenchRunner.h"

#include <benchmark/benchmark.h>

#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Sprites/Sprite.h"

namespace UIBench
{
ScriptingInvocation BenchCall(const ManagedBench& bench, const char* method)
{
    return ScriptingInvocation::ScriptingInvocationByName(bench.assembly, bench.nameSpace, "Bench", method);
}

Sprite* MakeSlicedSprite()
{
    auto* texture =
        static_cast<Texture2D*>(Object::Produce(ClassID(Texture2D), 0, kMemBaseObject, kCreateObjectDefault));
    texture->InitTexture(64, 64, kTexFormatRGBA32, 0, 1);
    auto* sprite = static_cast<Sprite*>(Object::Produce(ClassID(Sprite), 0, kMemBaseObject, kCreateObjectDefault));
    SpriteRenderData& data = sprite->GetWritableRenderData();
    data.texture = texture;
    data.textureRect = Rectf{0, 0, 64, 64};
    sprite->SetRect(Rectf{0, 0, 64, 64});
    // Borders of 16 on each side of 64 leave a 32-pixel centre, so all nine slices have an area.
    sprite->SetBorder(Vector4f(16, 16, 16, 16));
    sprite->SetPixelsToUnits(100);
    return sprite;
}

bool CallBenchSetup(const ManagedBench& bench, const char* method, std::initializer_list<ScriptingObject*> arguments)
{
    ScriptingInvocation setup = BenchCall(bench, method);
    // A name that was not found leaves the default method, which must not be invoked.
    if (setup.method == ScriptingMethod())
        return false;
    for (ScriptingObject* argument : arguments)
        setup.arguments.AddObject(argument);
    ScriptingException* exception = nullptr;
    ScriptingObject* result = setup.Invoke(&exception);
    // The order matters: the result is unboxed only once it is known to be non-null.
    return exception == nullptr && result != nullptr && *static_cast<bool*>(ScriptingObjectUnbox(result));
}

void RunManagedBench(benchmark::State& state, const ManagedBench& bench, const char* method, int count, WarmUp check,
                     const char* noWorkMessage, int itemsPerCall)
{
    ScriptingInvocation call = BenchCall(bench, method);
    ScriptingInvocation collections = BenchCall(bench, "Collections");
    ScriptingException* exception = nullptr;
    // The count is added once, and the same invocation then serves the warm-up and each timed
    // call.
    call.arguments.AddInt(count);
    // First-use allocations and compilation stay out of the timed calls.
    ScriptingObject* warm = call.Invoke(&exception);
    // With kAnyAnswer the answer is not looked at, so noWorkMessage may be null.
    if (check != WarmUp::kAnyAnswer)
    {
        const int done = warm != nullptr ? *static_cast<int*>(ScriptingObjectUnbox(warm)) : 0;
        // For a count of 10, an answer of 4 passes kSomeWork but fails kEveryItem, which accepts
        // only 10.
        if (warm == nullptr || (check == WarmUp::kSomeWork ? done <= 0 : done != count))
        {
            state.SkipWithError(noWorkMessage);
            return;
        }
    }
    // Read after the warm-up, so collections it caused are not counted.
    int before = *static_cast<int*>(ScriptingObjectUnbox(collections.Invoke(&exception)));
    for (auto _ : state)
    {
        ScriptingObject* result = call.Invoke(&exception);
        benchmark::DoNotOptimize(result);
    }
    int after = *static_cast<int*>(ScriptingObjectUnbox(collections.Invoke(&exception)));
    // The collections the timed calls caused: a side that allocates per call shows here.
    state.counters["collections"] = after - before;
    // A count of 10 with 1,000 items per call adds 10,000 items per iteration.
    state.SetItemsProcessed(state.iterations() * count * itemsPerCall);
    if (exception != nullptr)
        state.SkipWithError("the managed benchmark threw");
}
}  // namespace UIBench
