// Script behaviours' per-frame calls against the bare runtime invoking the
// same methods on the same instances.
#include <benchmark/benchmark.h>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/object.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <queue>
#include <unordered_map>
#include <vector>

#include "Benchmarks/PeerIDTable.h"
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
// Times the engine's script calls (update passes, coroutine steps, messages by name, calls with
// arguments, adding a component) beside hand-written code on the Mono embedding API. GetWorld
// starts the runtime and managers once, and small helpers add the fixture behaviours when a
// benchmark first needs them. Benchmarks therefore share objects, and those that start coroutines
// or add components to the target take them away again. The update, message and coroutine peers
// look up their methods before the timed loop, which leaves the loop little beyond the calls
// themselves.
const int kBehaviours = 10000;

// One world for the whole run: the managers, and the behaviours made on first use.
struct World
{
    // Moves only when NextFrame advances it, so frame length does not depend on how fast the
    // benchmark runs.
    ManualRealClock clock;
    TimeManager* time = nullptr;
    DelayedCallManager* calls = nullptr;
    std::vector<ScriptBehaviour*> updaters;
    ScriptBehaviour* yielder = nullptr;
    std::vector<ScriptingObject*> enumerators;
    ScriptBehaviour* target = nullptr;
    ScriptBehaviour* waiter = nullptr;
};

World* GetWorld(benchmark::State& state)
{
    // Set only once the runtime has started. After a failed start it stays null, so the next
    // benchmark tries again and reports the error on its own state.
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
    // The slot is how code without this World finds the manager, so it is filled before the
    // manager is first used.
    SetManagerSlot(kTimeManagerSlot, s_World->time);
    LoadTimeSettings(*s_World->time, 0.02f, 1.0f, 1.0f);
    s_World->time->Update();
    s_World->calls = MakeLiveObject<DelayedCallManager>();
    SetManagerSlot(kDelayedCallManagerSlot, s_World->calls);
    // Set before any behaviour exists: the helpers that add them all need a World from this
    // function first.
    SetIsRuntimePlaying(true);
    return s_World;
}

// One frame of 0.02 s. The clock has to move before the time manager updates, or the update would
// see no time pass and waiting coroutines would not come due.
void NextFrame(World& world)
{
    world.clock.Advance(0.02);
    world.time->Update();
}

// The list doubles as the record that the updaters exist: the second benchmark to ask finds it
// filled and times the same objects, with their starts already run.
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

// One Update call covers the whole behaviour manager, while the item count assumes kBehaviours of
// them. The set-up adds no behaviours other than the updaters, which keeps the two in step.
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
    // Methods and instances are gathered into plain arrays first, so the timed loop does no lookup
    // through the behaviours.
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
            // With somewhere to put it, Mono hands a managed exception back through this pointer
            // instead of treating it as unhandled. It is cleared for each call.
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

// Calls the fixture's Loop and returns its result, which both coroutine benchmarks use as an
// enumerator. They call it once per coroutine, since an enumerator carries its own position and
// cannot be shared.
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
    // The coroutines are started before the timed loop, so only their resumption on later frames
    // is measured.
    for (int i = 0; i < kBehaviours; ++i)
        yielder->CreateCoroutine(NewLoop(*yielder), ScriptingMethod());
    for (auto _ : state)
    {
        // The order matters: time moves on first, then the delayed calls that have come due at the
        // new time are run.
        NextFrame(*world);
        world->calls->Update(DelayedCallManager::kRunDynamicFrameRate);
    }
    // The library may call this function several times with growing iteration counts, and the
    // yielder is shared. Coroutines left running would add up, with 20,000 stepped on the second
    // call while the item count still said 10,000.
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
        // Mono's collector does not look for references in a vector's heap storage, so the handle
        // is what keeps each enumerator alive until the loop is over.
        handles.push_back(ScriptingGCHandleNew(enumerator));
        enumerators.push_back(reinterpret_cast<MonoObject*>(enumerator));
        // mono_runtime_invoke runs exactly the method it is given, without virtual dispatch. The
        // interface's MoveNext and Current must therefore be resolved to the enumerator's own
        // implementations first.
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
            // MoveNext returns a boxed bool, and unboxing gives a pointer to its single byte. The
            // result is null when the call threw; Current is read only after a true result, as the
            // enumerator contract asks.
            if (more != nullptr && *static_cast<const uint8_t*>(mono_object_unbox(more)) != 0)
                benchmark::DoNotOptimize(mono_runtime_invoke(current[i], enumerators[i], nullptr, &exception));
        }
    }
    // Frees one handle per enumerator; without this each call of the benchmark would keep another
    // 10,000 objects alive.
    for (ScriptingGCHandle handle : handles)
        ScriptingGCHandleFree(handle);
    state.SetItemsProcessed(state.iterations() * kBehaviours);
}
BENCHMARK(CoroutineStep_Peer);

// Puts each behaviour on a game object of its own. The target and the waiter share a class but not
// an object, so a message to one does not reach the other, and stopping the waiter's coroutines
// leaves the target alone.
ScriptBehaviour* MakeBehaviour(const char* name)
{
    Vantu::GameObject* gameObject = CreateGameObject(name, "Transform", nullptr);
    return static_cast<ScriptBehaviour*>(
        AddComponent(*gameObject, ClassID(ScriptBehaviour), FixtureClass("BenchmarkTarget"), nullptr));
}

// Gives the one target shared by the message, invocation and add-component benchmarks, made on
// first use. Null means the runtime did not start or the component could not be added, and callers
// must leave without timing.
ScriptBehaviour* GetTarget(benchmark::State& state)
{
    World* world = GetWorld(state);
    if (world == nullptr)
        return nullptr;
    if (world->target == nullptr)
        world->target = MakeBehaviour("Target");
    return world->target;
}

// SendMessage finds the receivers' method by name on every call; a user who
// calls one method often keeps it.
void SendMessageByName_Ours(benchmark::State& state)
{
    ScriptBehaviour* target = GetTarget(state);
    if (target == nullptr)
        return;
    // The target's own instance serves as the argument, which needs no extra managed object; the
    // peer passes the same one.
    ScriptingObject* argument = target->GetInstance();
    for (auto _ : state)
        benchmark::DoNotOptimize(SendScriptMessage(*target->GetGameObject(), "OnPing", argument));
}
BENCHMARK(SendMessageByName_Ours);

void SendMessageByName_Peer(benchmark::State& state)
{
    ScriptBehaviour* target = GetTarget(state);
    if (target == nullptr)
        return;
    // The single lookup happens here, outside the loop. The difference between the pair therefore
    // includes what finding the method by name costs on each call.
    MonoMethod* method = reinterpret_cast<MonoMethod*>(target->FindInstanceMethod("OnPing").method);
    MonoObject* instance = reinterpret_cast<MonoObject*>(target->GetInstance());
    void* arguments[] = {instance};
    for (auto _ : state)
    {
        MonoObject* exception = nullptr;
        benchmark::DoNotOptimize(mono_runtime_invoke(method, instance, arguments, &exception));
    }
}
BENCHMARK(SendMessageByName_Peer);

void InvokeWithArguments_Ours(benchmark::State& state)
{
    ScriptBehaviour* target = GetTarget(state);
    if (target == nullptr)
        return;
    // The invocation and its three arguments are built once and reused, so the loop measures
    // Invoke and not the filling of the argument list. The peer likewise keeps its argument array.
    ScriptingInvocation invocation(ScriptingClassFindMethod(target->GetClass(), "Three", 3, 0));
    invocation.object = target->GetInstance();
    invocation.arguments.AddInt(2);
    invocation.arguments.AddFloat(0.5f);
    invocation.arguments.AddObject(target->GetInstance());
    for (auto _ : state)
    {
        ScriptingException* exception = nullptr;
        benchmark::DoNotOptimize(invocation.Invoke(&exception));
    }
}
BENCHMARK(InvokeWithArguments_Ours);

void InvokeWithArguments_Peer(benchmark::State& state)
{
    ScriptBehaviour* target = GetTarget(state);
    if (target == nullptr)
        return;
    MonoMethod* method =
        reinterpret_cast<MonoMethod*>(ScriptingClassFindMethod(target->GetClass(), "Three", 3, 0).method);
    MonoObject* instance = reinterpret_cast<MonoObject*>(target->GetInstance());
    int32_t a = 2;
    float b = 0.5f;
    // Mono takes value types as pointers to their storage and reference types as the object
    // pointer itself, hence &a and &b but plain instance. The order and types must match the
    // managed parameters, as nothing converts them.
    void* arguments[] = {&a, &b, instance};
    for (auto _ : state)
    {
        MonoObject* exception = nullptr;
        benchmark::DoNotOptimize(mono_runtime_invoke(method, instance, arguments, &exception));
    }
}
BENCHMARK(InvokeWithArguments_Peer);

// The fixture's count of the calls it received.
int Pings(ScriptingObject* instance)
{
    MonoObject* object = reinterpret_cast<MonoObject*>(instance);
    MonoClassField* field = mono_class_get_field_from_name(mono_object_get_class(object), "pings");
    // Remains -1 if the class has no such field, a value that a count of calls cannot take, so the
    // callers' comparison with 2 fails in that case too.
    int32_t value = -1;
    if (field != nullptr)
        mono_field_get_value(object, field, &value);
    return value;
}

// A script component added at run time and removed again: the engine makes
// the native component and its wrapper and runs Awake and OnEnable, then
// takes the component down.
void AddScriptComponent_Ours(benchmark::State& state)
{
    ScriptBehaviour* target = GetTarget(state);
    if (target == nullptr)
        return;
    Vantu::GameObject& gameObject = *target->GetGameObject();
    ScriptingClass* klass = FixtureClass("BenchmarkTarget");
    // A trial add outside the timing. Awake and OnEnable are expected to count one ping each, so 2
    // shows that both ran; a failed add gives -1. The count has to be read before the component is
    // destroyed.
    Vantu::Component* first = AddComponent(gameObject, ClassID(ScriptBehaviour), klass, nullptr);
    const int pings = first != nullptr ? Pings(static_cast<ScriptBehaviour*>(first)->GetInstance()) : -1;
    DestroyObjectHighLevel(first);
    if (pings != 2)
        return state.SkipWithError("Awake and OnEnable did not both run");
    for (auto _ : state)
    {
        Vantu::Component* added = AddComponent(gameObject, ClassID(ScriptBehaviour), klass, nullptr);
        benchmark::DoNotOptimize(added);
        // Removing the component in the same iteration keeps the game object at the same number of
        // components, so the cost per iteration does not grow.
        DestroyObjectHighLevel(added);
    }
}
BENCHMARK(AddScriptComponent_Ours);

// What a host written by hand takes for the same add and removal: a native
// record for the component, its id in a live-object table (a dense hash map
// with the engine's hash, under a lock, filled to as many entries as the
// engine's table holds), its memory counted, on its game object's list of
// components, whose handled messages are worked out again from each
// component's; the class's methods and messages found in a table of kept
// classes (under its lock, as loading threads add to it); the managed object made, constructed,
// told its record's id and address and held by a strong handle; Awake and
// OnEnable. Then the removal: off the list, the messages worked out again, the
// managed object's link cleared, the handle freed, out of the table, the
// record deleted and its memory uncounted.
struct HandComponent
{
    // The key in the host's table, negative once assigned; 0 marks a record that has not been
    // entered, such as the host's own transform and script.
    int32_t id = 0;
    uint32_t handle = 0;
    // A bit mask from HandledMessages; the game object's mask is the OR of these.
    uint32_t messages = 0;
    MonoObject* instance = nullptr;
};

// The per-frame and event messages a host delivers, one bit each.
uint32_t HandledMessages(MonoClass* klass)
{
    // A name's position is its bit, so reordering the list changes the meaning of every mask. A
    // class with OnPing (4), Awake (5) and OnEnable (6) gives 16 + 32 + 64 = 112.
    static const char* const kMessages[] = {"Update",    "LateUpdate", "FixedUpdate",      "OnGUI",
                                            "OnPing",    "Awake",      "OnEnable",         "OnDisable",
                                            "OnDestroy", "Start",      "OnCollisionEnter", "OnTriggerEnter"};
    uint32_t mask = 0;
    for (size_t i = 0; i < sizeof(kMessages) / sizeof(kMessages[0]); ++i)
    {
        // Climbing through the parents makes an inherited message count as handled. The first hit
        // settles the bit, so the search ends there.
        for (MonoClass* at = klass; at != nullptr; at = mono_class_get_parent(at))
        {
            // A parameter count of -1 accepts any signature, as some of these messages take an
            // argument and others take none.
            if (mono_class_get_method_from_name(at, kMessages[i], -1) != nullptr)
            {
                mask |= 1u << i;
                break;
            }
        }
    }
    return mask;
}

// Holds the state behind the hand-written add and removal. One lock covers the object table and
// the id counter, another the class records, so looking up a class does not hold up the table. The
// byte count is atomic and needs neither.
struct HandHost
{
    std::mutex lock;
    PeerIDTable<HandComponent*> table;
    int32_t nextID = 0;
    std::atomic<int64_t> countedBytes{0};
    struct ClassRecord
    {
        MonoMethod* awake = nullptr;
        MonoMethod* onEnable = nullptr;
        uint32_t messages = 0;
    };
    std::mutex classesLock;
    std::unordered_map<MonoClass*, ClassRecord> classes;

    // Works a class out on its first request and answers later ones from the map. The record is
    // returned by value, so the caller can go on using it after the lock is released, whatever
    // other threads then add.
    ClassRecord FindClass(MonoClass* klass)
    {
        std::lock_guard<std::mutex> locked(classesLock);
        auto found = classes.find(klass);
        if (found == classes.end())
        {
            ClassRecord record;
            record.awake = mono_class_get_method_from_name(klass, "Awake", 0);
            record.onEnable = mono_class_get_method_from_name(klass, "OnEnable", 0);
            record.messages = HandledMessages(klass);
            found = classes.emplace(klass, record).first;
        }
        return found->second;
    }
    // The target's game object: its transform and its script component.
    std::vector<HandComponent*> components;
    uint32_t gameObjectMessages = 0;
    HandComponent transform, script;

    // Rebuilds the mask from nothing, because a removed component's bits cannot simply be cleared:
    // if two components handle OnPing and one goes, the bit must stay for the other.
    void UpdateMessages()
    {
        uint32_t mask = 0;
        for (const HandComponent* component : components)
            mask |= component->messages;
        gameObjectMessages = mask;
    }

    // Starts with two components, so each timed add makes a third. The list points at this
    // object's own members, which is sound because the mutexes already prevent a HandHost from
    // being copied or moved.
    HandHost(MonoClass* klass)
    {
        script.messages = HandledMessages(klass);
        components = {&transform, &script};
        UpdateMessages();
        table.MatchObjectTableFill();
    }
};

void AddScriptComponent_Peer(benchmark::State& state)
{
    // Called for its effects: it starts the runtime and makes the target. The target itself is not
    // used here, as the host keeps its own stand-alone game object.
    if (GetTarget(state) == nullptr)
        return;
    MonoClass* klass = reinterpret_cast<MonoClass*>(FixtureClass("BenchmarkTarget"));
    MonoMethod* awake = mono_class_get_method_from_name(klass, "Awake", 0);
    MonoMethod* onEnable = mono_class_get_method_from_name(klass, "OnEnable", 0);
    MonoClassField* instanceIDField = mono_class_get_field_from_name(klass, "m_InstanceID");
    MonoClassField* cachedPtrField = mono_class_get_field_from_name(klass, "m_CachedPtr");
    // Checked once before the host is built, so the lambda can use the methods and fields without
    // testing them on each pass.
    if (awake == nullptr || onEnable == nullptr || instanceIDField == nullptr || cachedPtrField == nullptr)
        return state.SkipWithError("the fixture class lacks a method or a wrapper field");
    HandHost host(klass);
    // One add and removal; when checked, gives the calls the new object received.
    const auto addAndRemove = [&](bool check)
    {
        const HandHost::ClassRecord record = host.FindClass(klass);
        HandComponent* component = new HandComponent;
        host.countedBytes.fetch_add(int64_t(sizeof(HandComponent)), std::memory_order_relaxed);
        component->messages = record.messages;
        {
            std::lock_guard<std::mutex> locked(host.lock);
            // Steps down by two, giving -2, -4, -6 and so on. Taking the id and entering it under
            // one lock keeps two adds from getting the same number.
            host.nextID -= 2;
            component->id = host.nextID;
            host.table.insert(std::make_pair(component->id, component));
        }
        host.components.push_back(component);
        host.UpdateMessages();
        // Allocates the object without running its constructor; mono_runtime_object_init does that
        // below. The id and address are written in between, so constructor code already finds the
        // link in place.
        MonoObject* instance = mono_object_new(mono_domain_get(), klass);
        mono_field_set_value(instance, instanceIDField, &component->id);
        // mono_field_set_value wants a pointer to the value to store. The value here is itself a
        // pointer, so it needs a variable whose address can be passed.
        void* address = component;
        mono_field_set_value(instance, cachedPtrField, &address);
        mono_runtime_object_init(instance);
        component->instance = instance;
        // False asks for a handle that does not pin the object; it still keeps the object alive
        // until it is freed in the removal.
        component->handle = mono_gchandle_new(instance, false);
        MonoObject* exception = nullptr;
        mono_runtime_invoke(record.awake, instance, nullptr, &exception);
        mono_runtime_invoke(record.onEnable, instance, nullptr, &exception);
        // The field is looked up and read only on the checked pass, which keeps that cost out of
        // the timed loop.
        const int pings = check ? Pings(reinterpret_cast<ScriptingObject*>(instance)) : 0;

        host.components.erase(std::find(host.components.begin(), host.components.end(), component));
        host.UpdateMessages();
        // The managed object can outlive its record until the collector takes it. Clearing its
        // pointer first means it does not go on holding the address of a deleted HandComponent.
        address = nullptr;
        mono_field_set_value(instance, cachedPtrField, &address);
        mono_gchandle_free(component->handle);
        {
            std::lock_guard<std::mutex> locked(host.lock);
            // The entry leaves the table before the record is deleted, so the table does not hold
            // a dangling pointer in between.
            host.table.erase(component->id);
        }
        delete component;
        host.countedBytes.fetch_sub(int64_t(sizeof(HandComponent)), std::memory_order_relaxed);
        return pings;
    };
    if (addAndRemove(true) != 2)
        return state.SkipWithError("Awake and OnEnable did not both run");
    for (auto _ : state)
        benchmark::DoNotOptimize(addAndRemove(false));
}
BENCHMARK(AddScriptComponent_Peer);

// The managed half alone: the object made and constructed, Awake and
// OnEnable; no native component, no id, no handle and no removal.
void AddScriptComponent_Bound(benchmark::State& state)
{
    if (GetTarget(state) == nullptr)
        return;
    MonoClass* klass = reinterpret_cast<MonoClass*>(FixtureClass("BenchmarkTarget"));
    MonoMethod* awake = mono_class_get_method_from_name(klass, "Awake", 0);
    MonoMethod* onEnable = mono_class_get_method_from_name(klass, "OnEnable", 0);
    for (auto _ : state)
    {
        // Nothing refers to the object once its iteration ends, so each pass leaves garbage and
        // collections may fall inside the timed loop.
        MonoObject* instance = mono_object_new(mono_domain_get(), klass);
        mono_runtime_object_init(instance);
        MonoObject* exception = nullptr;
        mono_runtime_invoke(awake, instance, nullptr, &exception);
        mono_runtime_invoke(onEnable, instance, nullptr, &exception);
        benchmark::DoNotOptimize(instance);
    }
}
BENCHMARK(AddScriptComponent_Bound);

// Coroutines waiting 0.01 s on frames of 0.02 s: every one wakes every frame.
// The peer steps the same enumerators from a queue of wake-up times.
ScriptBehaviour* GetWaiter(World& world)
{
    // Kept apart from the target so that StopAllCoroutines affects only the coroutines of the
    // timed wait.
    if (world.waiter == nullptr)
        world.waiter = MakeBehaviour("Waiter");
    return world.waiter;
}

ScriptingObject* NewWait(ScriptBehaviour& waiter)
{
    ScriptingInvocation wait(ScriptingClassFindMethod(waiter.GetClass(), "Wait", 0, 0));
    wait.object = waiter.GetInstance();
    return wait.InvokeNoOut();
}

void CoroutineTimedWait_Ours(benchmark::State& state)
{
    World* world = GetWorld(state);
    ScriptBehaviour* waiter = world != nullptr ? GetWaiter(*world) : nullptr;
    if (waiter == nullptr)
        return;
    // Each coroutine gets the result of its own Wait call and so its own progress; all are started
    // before timing begins.
    for (int i = 0; i < kBehaviours; ++i)
        waiter->CreateCoroutine(NewWait(*waiter), ScriptingMethod());
    for (auto _ : state)
    {
        NextFrame(*world);
        world->calls->Update(DelayedCallManager::kRunDynamicFrameRate);
    }
    waiter->StopAllCoroutines();
    state.SetItemsProcessed(state.iterations() * kBehaviours);
}
BENCHMARK(CoroutineTimedWait_Ours);

void CoroutineTimedWait_Peer(benchmark::State& state)
{
    World* world = GetWorld(state);
    ScriptBehaviour* waiter = world != nullptr ? GetWaiter(*world) : nullptr;
    if (waiter == nullptr)
        return;
    const CommonScriptingClasses& common = GetScriptManager().GetCommonClasses();
    struct Wake
    {
        double time;
        size_t index;
        // std::greater turns the priority queue, which otherwise has the largest element on top,
        // into one with the earliest wake-up on top.
        bool operator>(const Wake& other) const { return time > other.time; }
    };
    std::priority_queue<Wake, std::vector<Wake>, std::greater<Wake>> queue;
    std::vector<MonoObject*> enumerators;
    std::vector<ScriptingGCHandle> handles;
    // One pair serves all the enumerators, since they come from the same Wait method; the loop
    // below merely stores it again on each round.
    MonoMethod* moveNext = nullptr;
    MonoMethod* current = nullptr;
    for (int i = 0; i < kBehaviours; ++i)
    {
        ScriptingObject* enumerator = NewWait(*waiter);
        handles.push_back(ScriptingGCHandleNew(enumerator));
        enumerators.push_back(reinterpret_cast<MonoObject*>(enumerator));
        moveNext = reinterpret_cast<MonoMethod*>(
            ScriptingObjectGetVirtualMethod(enumerator, common.enumeratorMoveNext).method);
        current = reinterpret_cast<MonoMethod*>(
            ScriptingObjectGetVirtualMethod(enumerator, common.enumeratorGetCurrent).method);
        // A wake-up time of 0 is already due on the first frame, so every enumerator takes its
        // first step there.
        queue.push(Wake{0.0, (size_t)i});
    }
    double now = 0.0;
    for (auto _ : state)
    {
        now += 0.02;
        // Entries put back during the frame are due at now + 0.01, later than now, so the loop
        // ends and each enumerator steps at most once. Woken at 0.02, one is due at 0.03 and steps
        // again in the frame at 0.04.
        while (!queue.empty() && queue.top().time <= now)
        {
            const size_t index = queue.top().index;
            queue.pop();
            MonoObject* exception = nullptr;
            MonoObject* more = mono_runtime_invoke(moveNext, enumerators[index], nullptr, &exception);
            if (more != nullptr && *static_cast<const uint8_t*>(mono_object_unbox(more)) != 0)
            {
                benchmark::DoNotOptimize(mono_runtime_invoke(current, enumerators[index], nullptr, &exception));
                // Only an enumerator that has more to give goes back in the queue; one that
                // finished or threw drops out. The wait is the fixed 0.01 s, not read from the
                // yielded object.
                queue.push(Wake{now + 0.01, index});
            }
        }
    }
    for (ScriptingGCHandle handle : handles)
        ScriptingGCHandleFree(handle);
    state.SetItemsProcessed(state.iterations() * kBehaviours);
}
BENCHMARK(CoroutineTimedWait_Peer);
}  // namespace
