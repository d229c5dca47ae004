// One player frame over 10,000 native behaviours that do nothing, rendering
// off, against a bare loop making the same time update, delayed-call passes
// and behaviour-list passes directly; and a frame with nothing in it.
#include <benchmark/benchmark.h>

#include <new>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GameObjects/BaseBehaviourManager.h"
#include "Runtime/GameObjects/Behaviour.h"
#include "Runtime/Input/InputEventQueue.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Managers/DelayedCallManager.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/ScreenManager.h"

namespace
{
// The empty override leaves only the cost of walking the list and making the call. The node is
// built with a pointer to its own behaviour and is what links it into a manager's list.
class IdleBehaviour : public Behaviour
{
public:
    IdleBehaviour(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode), node(this) {}
    void Update() override {}
    BehaviourListNode node;
};

const int kBehaviourCount = 10000;

struct FrameWorld
{
    TimeManager* time = nullptr;
    DelayedCallManager* calls = nullptr;
    InputManager* input = nullptr;
    std::vector<IdleBehaviour*> behaviours;
};

// The object model and the frame's managers, made once as the player makes them.
FrameWorld& GetFrameWorld()
{
    // One world is shared by all the benchmarks here and is never torn down. A non-null time
    // manager marks it as built, so later calls return at once.
    static FrameWorld world;
    if (world.time != nullptr)
        return world;
    EnsureEngineClassesInitialized();
    InitializeManagerClassIDs();
    CreateScreenManager();
    world.time =
        static_cast<TimeManager*>(Object::Produce(ClassID(TimeManager), 0, kMemBaseObject, kCreateObjectDefault));
    world.calls = static_cast<DelayedCallManager*>(
        Object::Produce(ClassID(DelayedCallManager), 0, kMemBaseObject, kCreateObjectDefault));
    world.input =
        static_cast<InputManager*>(Object::Produce(ClassID(InputManager), 0, kMemBaseObject, kCreateObjectDefault));
    // The slots hold the same manager objects that the peer loop calls through the returned world.
    SetManagerSlot(kTimeManagerSlot, world.time);
    SetManagerSlot(kDelayedCallManagerSlot, world.calls);
    SetManagerSlot(kInputManagerSlot, world.input);
    for (int i = 0; i < kBehaviourCount; ++i)
    {
        // The behaviours are constructed in place in labelled memory instead of through Produce,
        // so the instance ID has to be assigned by hand.
        void* storage = AllocateWithLabel(sizeof(IdleBehaviour), 16, kMemBaseObject, kAllocateOptionNone, "", __LINE__);
        IdleBehaviour* behaviour = new (storage) IdleBehaviour(kMemBaseObject, kCreateObjectDefault);
        Object::AllocateAndAssignInstanceID(behaviour);
        world.behaviours.push_back(behaviour);
    }
    return world;
}

// The behaviours join the Update list for one benchmark and leave after it.
class BehavioursInList
{
public:
    // With join false nothing is added, which gives the empty frame its empty list.
    explicit BehavioursInList(FrameWorld& world, bool join) : m_World(world)
    {
        if (!join)
            return;
        for (IdleBehaviour* behaviour : world.behaviours)
            GetBehaviourManager().AddBehaviour(behaviour->node, 0);
    }
    // This runs over every behaviour even when none joined, so Unlink has to accept a node that is
    // in no list. Without it the behaviours would stay in the list and be updated in the empty
    // frame too.
    ~BehavioursInList()
    {
        for (IdleBehaviour* behaviour : m_World.behaviours)
            behaviour->node.Unlink();
    }

private:
    FrameWorld& m_World;
};

void PlayerFrame10k_Ours(benchmark::State& state)
{
    FrameWorld& world = GetFrameWorld();
    BehavioursInList joined(world, true);
    for (auto _ : state)
        PlayerLoop(true, false);
    // Each iteration counts as 10,000 items, so the reported rate is per behaviour: 100 frames
    // make 1,000,000 items.
    state.SetItemsProcessed(state.iterations() * kBehaviourCount);
}

// What the frame does for these behaviours, called directly.
void PlayerFrame10k_Peer(benchmark::State& state)
{
    FrameWorld& world = GetFrameWorld();
    BehavioursInList joined(world, true);
    for (auto _ : state)
    {
        // Time advances first, so the passes below work with the new frame's time.
        world.time->Update();
        world.input->StepInput();
        world.calls->Update(DelayedCallManager::kRunStartupFrame);
        // Fixed steps repeat until the time manager reports none left, so a frame may run this
        // body several times or not at all. The behaviours join only the Update list, so the fixed
        // pass finds none of them.
        while (world.time->StepFixedTime())
        {
            GetFixedBehaviourManager().Update();
            world.calls->Update(DelayedCallManager::kRunFixedFrameRate);
        }
        GetBehaviourManager().Update();
        // The dynamic delayed calls run twice per frame, once after the Update pass and again
        // after the late pass.
        world.calls->Update(DelayedCallManager::kRunDynamicFrameRate);
        GetLateBehaviourManager().Update();
        world.calls->Update(DelayedCallManager::kRunDynamicFrameRate);
        GetUpdateManager().Update();
        world.input->FinishInputFrame();
        GetInputEventQueue().Clear();
        // Makes the compiler treat memory as read and written here, so the frame's stores cannot
        // be dropped or carried across iterations.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBehaviourCount);
}

// A frame with nothing to update: the player's own cost per frame.
void PlayerEmptyFrame(benchmark::State& state)
{
    FrameWorld& world = GetFrameWorld();
    BehavioursInList none(world, false);
    // No item count is set, since no behaviour is updated; the time per iteration is the result.
    for (auto _ : state)
        PlayerLoop(true, false);
}

BENCHMARK(PlayerFrame10k_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlayerFrame10k_Peer)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlayerEmptyFrame)->Unit(benchmark::kMicrosecond);
}  // namespace
