// Script behaviours' per-frame calls against the bare runtime invoking the
// same methods on the same instances.
#include <benchmark/benchmark.h>
#include <mono/metadata/object.h>

#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GameObjects/BaseBehaviourManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Managers/DelayedCallManager.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Managers/Tests/ManagersTestSupport.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Mono/ScriptAssetCache.h"
#include "Runtime/Mono/ScriptBehaviour.h"
#include "Runtime/Mono/ScriptManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/ScriptingTestSupport.h"

namespace
{
const int kBehaviours = 10000;

// One world for the whole run: the managers, and the behaviours made on first use.
struct World
{
    ManualRealClock clock;
    TimeManager* time = nullptr;
    DelayedCallManager* calls = nullptr;
    std::vector<ScriptBehaviour*> updaters;
    ScriptBehaviour* yielder = nullptr;
    std::vector<ScriptingObject*> enumerators;
};

World* GetWorld(benchmark::State& state)
{
    static World* s_World = nullptr;
    if (s_World != nullptr)
        return s_World;
    if (!StartSharedScriptingRuntime())
    {
        state.SkipWithError("the script runtime did not start");
        return nullptr;
    }
    s_World = new World();
    s_World->time = MakeLiveObject<TimeManager>();
    SetManagerSlot(kTimeManagerSlot, s_World->time);
    LoadTimeSettings(*s_World->time, 0.02f, 1.0f, 1.0f);
    s_World->time->Update();
    s_World->calls = MakeLiveObject<DelayedCallManager>();
    SetManagerSlot(kDelayedCallManagerSlot, s_World->calls);
    SetIsRuntimePlaying(true);
    return s_World;
}

void NextFrame(World& world)
{
    world.clock.Advance(0.02);
    world.time->Update();
}

bool MakeUpdaters(World& world)
{
    if (!world.updaters.empty())
        return true;
    ScriptingClass* klass = FixtureClass("EmptyUpdate");
    for (int i = 0; i < kBehaviours; ++i)
    {
        Vantu::GameObject* gameObject = CreateGameObject("Updater", "Transform", nullptr);
        Vantu::Component* added = AddComponent(*gameObject, ClassID(ScriptBehaviour), klass, nullptr);
        if (added == nullptr)
            return false;
        world.updaters.push_back(static_cast<ScriptBehaviour*>(added));
    }
    // The first pass runs the pending starts.
    GetBehaviourManager().Update();
    return true;
}

void UpdatePass_Ours(benchmark::State& state)
{
    World* world = GetWorld(state);
    if (world == nullptr || !MakeUpdaters(*world))
        return;
    for (auto _ : state)
        GetBehaviourManager().Update();
    state.SetItemsProcessed(state.iterations() * kBehaviours);
}
BENCHMARK(UpdatePass_Ours);

void UpdatePass_Peer(benchmark::State& state)
{
    World* world = GetWorld(state);
    if (world == nullptr || !MakeUpdaters(*world))
        return;
    std::vector<MonoMethod*> methods;
    std::vector<MonoObject*> instances;
    for (ScriptBehaviour* behaviour : world->updaters)
    {
        methods.push_back(reinterpret_cast<MonoMethod*>(behaviour->GetMethod(kUpdateEntry).method));
        instances.push_back(reinterpret_cast<MonoObject*>(behaviour->GetInstance()));
    }
    for (auto _ : state)
    {
        for (size_t i = 0; i < methods.size(); ++i)
        {
            MonoObject* exception = nullptr;
            benchmark::DoNotOptimize(mono_runtime_invoke(methods[i], instances[i], nullptr, &exception));
        }
    }
    state.SetItemsProcessed(state.iterations() * kBehaviours);
}
BENCHMARK(UpdatePass_Peer);

ScriptBehaviour* MakeYielder(World& world)
{
    if (world.yielder != nullptr)
        return world.yielder;
    Vantu::GameObject* gameObject = CreateGameObject("Yielder", "Transform", nullptr);
    world.yielder = static_cast<ScriptBehaviour*>(
        AddComponent(*gameObject, ClassID(ScriptBehaviour), FixtureClass("NullYielder"), nullptr));
    return world.yielder;
}

ScriptingObject* NewLoop(ScriptBehaviour& yielder)
{
    ScriptingInvocation loop(ScriptingClassFindMethod(yielder.GetClass(), "Loop", 0, 0));
    loop.object = yielder.GetInstance();
    return loop.InvokeNoOut();
}

void CoroutineStep_Ours(benchmark::State& state)
{
    World* world = GetWorld(state);
    ScriptBehaviour* yielder = world != nullptr ? MakeYielder(*world) : nullptr;
    if (yielder == nullptr)
        return;
    for (int i = 0; i < kBehaviours; ++i)
        yielder->CreateCoroutine(NewLoop(*yielder), ScriptingMethod());
    for (auto _ : state)
    {
        NextFrame(*world);
        world->calls->Update(DelayedCallManager::kRunDynamicFrameRate);
    }
    yielder->StopAllCoroutines();
    state.SetItemsProcessed(state.iterations() * kBehaviours);
}
BENCHMARK(CoroutineStep_Ours);

void CoroutineStep_Peer(benchmark::State& state)
{
    World* world = GetWorld(state);
    ScriptBehaviour* yielder = world != nullptr ? MakeYielder(*world) : nullptr;
    if (yielder == nullptr)
        return;
    const CommonScriptingClasses& common = GetScriptManager().GetCommonClasses();
    std::vector<MonoObject*> enumerators;
    std::vector<ScriptingGCHandle> handles;
    std::vector<MonoMethod*> moveNext;
    std::vector<MonoMethod*> current;
    for (int i = 0; i < kBehaviours; ++i)
    {
        ScriptingObject* enumerator = NewLoop(*yielder);
        handles.push_back(ScriptingGCHandleNew(enumerator));
        enumerators.push_back(reinterpret_cast<MonoObject*>(enumerator));
        moveNext.push_back(reinterpret_cast<MonoMethod*>(
            ScriptingObjectGetVirtualMethod(enumerator, common.enumeratorMoveNext).method));
        current.push_back(reinterpret_cast<MonoMethod*>(
            ScriptingObjectGetVirtualMethod(enumerator, common.enumeratorGetCurrent).method));
    }
    for (auto _ : state)
    {
        for (size_t i = 0; i < enumerators.size(); ++i)
        {
            MonoObject* exception = nullptr;
            MonoObject* more = mono_runtime_invoke(moveNext[i], enumerators[i], nullptr, &exception);
            if (more != nullptr && *static_cast<const uint8_t*>(mono_object_unbox(more)) != 0)
                benchmark::DoNotOptimize(mono_runtime_invoke(current[i], enumerators[i], nullptr, &exception));
        }
    }
    for (ScriptingGCHandle handle : handles)
        ScriptingGCHandleFree(handle);
    state.SetItemsProcessed(state.iterations() * kBehaviours);
}
BENCHMARK(CoroutineStep_Peer);
}  // namespace
