// Script code's hottest engine calls against the bare runtime doing the same
// managed work: a transform's position read against the same read written by
// hand over a plain native record (and against an empty internal call of the
// same signature, which reads nothing: a bound), and the wrapper's null test
// against a plain reference compare.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/ScriptingTestSupport.h"

namespace
{
const int kReads = 1000000;
const size_t kWrappers = 1000000;

void EmptyPositionCall(ScriptingObject*, Vector3f*) {}

// What a hand-written engine would keep of a transform for this read.
struct PlainTransform
{
    Vector3f localPosition;
    Quaternionf localRotation;
    Vector3f localScale;
    const PlainTransform* parent;
};
int g_PlainOffset = 0;

// The receiver's record through its field, refused when missing, and its
// position through its parents, as the engine's read does.
void PlainPositionCall(ScriptingObject* self, Vector3f* value)
{
    const PlainTransform* transform = nullptr;
    if (self != nullptr)
        std::memcpy(&transform, reinterpret_cast<char*>(self) + g_PlainOffset, sizeof(transform));
    if (transform == nullptr)
    {
        RaiseNullReferenceException();
        return;
    }
    if (transform->parent == nullptr)
    {
        *value = transform->localPosition;
        return;
    }
    Vector3f position = transform->localPosition;
    for (const PlainTransform* p = transform->parent; p != nullptr; p = p->parent)
        position = RotateVector(p->localRotation, Scale(position, p->localScale)) + p->localPosition;
    *value = position;
}

struct APIWorld
{
    ScriptingObject* transform = nullptr;
    ScriptingObject* loops = nullptr;
    ScriptingArray* wrappers = nullptr;
    ScriptingArray* references = nullptr;
    ScriptingArray* handles = nullptr;
};

APIWorld* GetAPIWorld(benchmark::State& state)
{
    static APIWorld* s_World = nullptr;
    if (s_World != nullptr)
        return s_World;
    if (!StartSharedScriptingRuntime())
    {
        state.SkipWithError("the script runtime did not start");
        return nullptr;
    }
    RegisterInternalCall("Fixtures.ApiLoops::INTERNAL_get_position", reinterpret_cast<const void*>(&EmptyPositionCall));
    RegisterInternalCall("Fixtures.ApiLoops::INTERNAL_get_plainPosition",
                         reinterpret_cast<const void*>(&PlainPositionCall));
    static APIWorld world;
    Vantu::GameObject* gameObject = CreateGameObject("Measured", "Transform", nullptr);
    gameObject->GetTransform()->SetLocalPosition(Vector3f(1.0f, 2.0f, 3.0f));
    world.transform = ScriptingWrapperFor(gameObject->GetTransform());
    world.loops = ScriptingObjectNew(FixtureClass("ApiLoops"));
    ScriptingGCHandleNew(world.loops);
    static PlainTransform plain{Vector3f(1.0f, 2.0f, 3.0f), Quaternionf::Identity(), Vector3f(1.0f, 1.0f, 1.0f),
                                nullptr};
    g_PlainOffset = ScriptingFieldGetOffset(ScriptingClassGetFieldByName(FixtureClass("ApiLoops"), "native"));
    const PlainTransform* plainAddress = &plain;
    std::memcpy(reinterpret_cast<char*>(world.loops) + g_PlainOffset, &plainAddress, sizeof(plainAddress));

    // Live wrappers whose objects the test never reads: the comparison only
    // looks at the wrapper's own fields.
    ScriptingClass* objectClass = GetEngineScriptingClass("Object", false);
    ScriptingClass* systemObject = ScriptingClassGetParent(objectClass);
    world.wrappers = ScriptingArrayNew(objectClass, sizeof(ScriptingObject*), kWrappers);
    world.references = ScriptingArrayNew(systemObject, sizeof(ScriptingObject*), kWrappers);
    ScriptingGCHandleNew(world.wrappers);
    ScriptingGCHandleNew(world.references);
    {
        ScriptingInvocation make(FixtureMethod("ApiLoops", "MakeHandles"));
        make.arguments.AddInt((int)kWrappers);
        ScriptingException* exception = nullptr;
        world.handles = reinterpret_cast<ScriptingArray*>(make.Invoke(&exception));
        if (exception != nullptr || world.handles == nullptr)
        {
            state.SkipWithError("the handles were not made");
            return nullptr;
        }
        ScriptingGCHandleNew(world.handles);
    }
    Object* native = gameObject;
    for (size_t i = 0; i < kWrappers; ++i)
    {
        ScriptingObject* wrapper = ScriptingObjectNew(objectClass);
        SetInstanceIDOnScriptingWrapper(wrapper, (int)(2 * i + 2));
        SetCachedPtrOnScriptingWrapper(wrapper, native);
        SetScriptingArrayObjectElement(world.wrappers, i, wrapper);
        SetScriptingArrayObjectElement(world.references, i, wrapper);
    }
    s_World = &world;
    return s_World;
}

void RunLoop(benchmark::State& state, const char* method, ScriptingObject* first, int count)
{
    ScriptingInvocation invocation(FixtureMethod("ApiLoops", method));
    invocation.arguments.AddObject(first);
    if (count >= 0)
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

// Both reads sum the x of a position whose x is 1 before they are timed.
bool ReadsOnes(benchmark::State& state, const char* method, ScriptingObject* first)
{
    ScriptingInvocation invocation(FixtureMethod("ApiLoops", method));
    invocation.arguments.AddObject(first);
    invocation.arguments.AddInt(kReads);
    ScriptingException* exception = nullptr;
    ScriptingObject* result = invocation.Invoke(&exception);
    if (exception != nullptr || result == nullptr || *static_cast<float*>(ScriptingObjectUnbox(result)) != kReads)
    {
        state.SkipWithError("the reads did not see the position");
        return false;
    }
    return true;
}

void TransformPositionRead_Ours(benchmark::State& state)
{
    if (APIWorld* world = GetAPIWorld(state); world != nullptr && ReadsOnes(state, "ReadPositions", world->transform))
        RunLoop(state, "ReadPositions", world->transform, kReads);
}
BENCHMARK(TransformPositionRead_Ours)->Unit(benchmark::kMillisecond);

void TransformPositionRead_Peer(benchmark::State& state)
{
    if (APIWorld* world = GetAPIWorld(state); world != nullptr && ReadsOnes(state, "ReadPlainPositions", world->loops))
        RunLoop(state, "ReadPlainPositions", world->loops, kReads);
}
BENCHMARK(TransformPositionRead_Peer)->Unit(benchmark::kMillisecond);

// The transition alone: the call reads no object and writes nothing.
void TransformPositionRead_Bound(benchmark::State& state)
{
    if (APIWorld* world = GetAPIWorld(state))
        RunLoop(state, "ReadEmptyCalls", world->loops, kReads);
}
BENCHMARK(TransformPositionRead_Bound)->Unit(benchmark::kMillisecond);

void ObjectCompareNull_Ours(benchmark::State& state)
{
    if (APIWorld* world = GetAPIWorld(state))
        RunLoop(state, "CountLiveWrappers", world->wrappers, -1);
}
BENCHMARK(ObjectCompareNull_Ours)->Unit(benchmark::kMillisecond);

// The same check written by hand over plain objects of the wrapper's size
// and layout.
void ObjectCompareNull_Peer(benchmark::State& state)
{
    if (APIWorld* world = GetAPIWorld(state))
        RunLoop(state, "CountLiveHandles", world->handles, -1);
}
BENCHMARK(ObjectCompareNull_Peer)->Unit(benchmark::kMillisecond);

// A reference check alone, which cannot see a destroyed object: a lower bound.
void ObjectCompareNull_Bound(benchmark::State& state)
{
    if (APIWorld* world = GetAPIWorld(state))
        RunLoop(state, "CountReferences", world->references, -1);
}
BENCHMARK(ObjectCompareNull_Bound)->Unit(benchmark::kMillisecond);
}  // namespace
