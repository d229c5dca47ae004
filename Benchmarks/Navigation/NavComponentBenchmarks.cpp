// The component side of navigation: the crowd step's write-back of 1,000
// agents into their transforms (at most 16 jobs on the engine's workers,
// then the change notifications in agent order) against the same
// ApplyCrowdResult calls through TBB's parallel_for followed by the same
// notifications; and registering and unregistering 10,000 components in
// random order against std::vector push_back and swap-and-pop of the same
// pointers with the same stored indices.
#include <benchmark/benchmark.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <random>
#include <vector>

#include "Benchmarks/BenchmarkDataSize.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Navigation/CrowdManager.h"
#include "Runtime/Navigation/NavMeshAgent.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/Tests/NavMeshDataTestWriter.h"

namespace
{
// Measures two costs of navigation components: copying crowd results into transforms, and adding
// agents to and removing them from the manager's list. The write-back sides build the same scene
// under a scheduler of the same size, and nudge the crowd records before each pass so that there
// is something new to write. The registration sides share one set of agents and one shuffled
// removal order. Each of their iterations empties the list again, so the next one starts from the
// same state.
constexpr float kStep = 1.0f / 30.0f;

// 1,000 agents standing on a 4 x 4 grid of tiles, each moved a little by
// "the crowd" before every write-back.
struct AgentScene
{
    NavMeshData* data = nullptr;
    std::vector<Vantu::GameObject*> owners;
    std::vector<NavMeshAgent*> agents;
    int frame = 0;

    // The order matters: engine classes come before any object, and a fresh manager has the mesh
    // data loaded before the agents are created on it.
    AgentScene()
    {
        EnsureEngineClassesInitialized();
        SetIsRuntimePlaying(true);
        CleanupNavMeshManager();
        InitializeNavMeshManager();
        data = MakeLiveObject<NavMeshData>();
        FillNavMeshDataGrid(*data, 4, 4, false);
        GetNavMeshManager()->LoadData(*data);
        // An unchanged data size gives 1,000 agents, as the 64 cancels out.
        const int count = int(BenchmarkDataSize(1000 * 64) / 64);
        for (int i = 0; i < count; ++i)
        {
            Vantu::GameObject* owner = CreateGameObject("Walker", "Transform", nullptr);
            // Rows of 30, 1 unit apart in x and 0.9 in z. Agent 65 stands at x = 1 + 5 = 6 and z =
            // 1 + 2 * 0.9 = 2.8.
            owner->GetTransform()->SetPosition(Vector3f(1.0f + float(i % 30), 0.0f, 1.0f + float(i / 30) * 0.9f));
            NavMeshAgent* agent = static_cast<NavMeshAgent*>(AddComponentByName(*owner, "NavMeshAgent", nullptr));
            // Owners and agents are pushed together, so the same index names an agent and its
            // object. The TBB side depends on this when it pairs masks with transforms.
            owners.push_back(owner);
            agents.push_back(agent);
        }
    }
    ~AgentScene()
    {
        // The owners go while their manager still exists. The mesh data goes last, after the
        // manager that loaded it has been replaced.
        for (Vantu::GameObject* owner : owners)
            DestroyObjectHighLevel(owner);
        // The other benchmarks of this program keep using a manager, and the
        // allocation hooks it installs: leave a fresh one behind.
        CleanupNavMeshManager();
        InitializeNavMeshManager();
        DestroySingleObject(data);
    }
    // Writes straight into the crowd's records in place of a simulation step. It runs inside the
    // timed loop on both sides, so it adds the same work to each.
    void Walk()
    {
        // Odd frames step by +0.01 and even ones by -0.01, so agents swing around their start and
        // do not drift off the mesh in a long run.
        const float dx = (++frame & 1) != 0 ? 0.01f : -0.01f;
        CrowdManager* crowd = GetNavMeshManager()->GetCrowd();
        for (NavMeshAgent* agent : agents)
        {
            CrowdAgentRecord* record = crowd->GetAgent(agent->GetAgentHandle());
            record->position.x += dx;
            // Matches the step: 0.01 units in 1/30 second is a speed of 0.3.
            record->velocity = Vector3f(dx * 30.0f, 0.0f, 0.3f);
        }
    }
};

void AgentWriteBack_Ours(benchmark::State& state)
{
    // As many threads as TBB may use here, so that both sides run on the same.
    CreateJobSchedulerForProcessorCount(tbb::this_task_arena::max_concurrency());
    {
        // The inner block ends the scene's life before DestroyJobScheduler, so its objects and
        // manager are torn down while the scheduler still exists.
        AgentScene scene;
        for (auto _ : state)
        {
            scene.Walk();
            GetNavMeshManager()->WriteAgentTransforms(kStep);
        }
        state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(scene.agents.size()));
        state.counters["workers"] = double(GetJobWorkerCount());
    }
    DestroyJobScheduler();
}
BENCHMARK(AgentWriteBack_Ours)->UseRealTime()->Unit(benchmark::kMicrosecond);

void AgentWriteBack_Peer(benchmark::State& state)
{
    CreateJobSchedulerForProcessorCount(tbb::this_task_arena::max_concurrency());
    {
        AgentScene scene;
        const int count = int(scene.agents.size());
        // One slot per agent. Each parallel call writes its own element, so no locking is needed.
        std::vector<uint32_t> masks(scene.agents.size(), 0u);
        std::vector<Transform*> transforms(scene.agents.size());
        for (int i = 0; i < count; ++i)
            transforms[size_t(i)] = scene.owners[size_t(i)]->GetTransform();
        for (auto _ : state)
        {
            scene.Walk();
            tbb::parallel_for(0, count,
                              [&](int i) { masks[size_t(i)] = scene.agents[size_t(i)]->ApplyCrowdResult(kStep); });
            MessageHandlerTable& messages = GetMessageHandlerTable();
            // Agents stop receiving transform messages while their own results are announced, and
            // start again right after the loop. Leaving the flag off would silence later transform
            // changes for them too.
            messages.SetMessageSupported(ClassID(NavMeshAgent), kOnTransformChanged, false);
            // Serial and in agent order, after the parallel part has finished. A zero mask means
            // there is no change to announce for that agent.
            for (int i = 0; i < count; ++i)
                if (masks[size_t(i)] != 0)
                    transforms[size_t(i)]->SendTransformChanged(int(masks[size_t(i)]));
            messages.SetMessageSupported(ClassID(NavMeshAgent), kOnTransformChanged, true);
        }
        state.SetItemsProcessed(int64_t(state.iterations()) * count);
    }
    DestroyJobScheduler();
}
BENCHMARK(AgentWriteBack_Peer)->UseRealTime()->Unit(benchmark::kMicrosecond);

// 10,000 components and one random removal order, shared by both sides.
struct RegistryData
{
    std::vector<NavMeshAgent*> agents;
    std::vector<size_t> order;
    RegistryData()
    {
        EnsureEngineClassesInitialized();
        const size_t count = size_t(BenchmarkDataSize(10000 * 64) / 64);
        for (size_t i = 0; i < count; ++i)
            agents.push_back(MakeLiveObject<NavMeshAgent>());
        order.resize(count);
        // Starts as 0, 1, 2 and so on and is then shuffled with a fixed seed, so it is a
        // permutation: each agent is removed exactly once, in the same order in each iteration.
        for (size_t i = 0; i < count; ++i)
            order[i] = i;
        std::shuffle(order.begin(), order.end(), std::mt19937(7));
    }
    ~RegistryData()
    {
        for (NavMeshAgent* agent : agents)
            DestroySingleObject(agent);
    }
};

// Created on first use and kept until the program ends, so the cost of making the objects stays
// out of both timing loops.
RegistryData& Registry()
{
    static RegistryData data;
    return data;
}

void RegisterComponents_Ours(benchmark::State& state)
{
    RegistryData& data = Registry();
    // Creates a manager only if none exists, so one left by an earlier benchmark is reused.
    if (GetNavMeshManager() == nullptr)
        InitializeNavMeshManager();
    NavMeshManager& manager = *GetNavMeshManager();
    for (auto _ : state)
    {
        for (NavMeshAgent* agent : data.agents)
            manager.RegisterAgent(*agent, agent->ManagerIndex());
        // The index is read at the moment of removal and not remembered from registration, since
        // it may have changed by then.
        for (size_t i : data.order)
            manager.UnregisterAgent(data.agents[i]->ManagerIndex());
    }
    // One item is a registration together with its removal.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(data.agents.size()));
}
BENCHMARK(RegisterComponents_Ours)->Unit(benchmark::kMicrosecond);

void RegisterComponents_Peer(benchmark::State& state)
{
    RegistryData& data = Registry();
    std::vector<NavMeshAgent*> list;
    for (auto _ : state)
    {
        for (NavMeshAgent* agent : data.agents)
        {
            // The index is the size before the push, which is the slot the agent is about to take.
            agent->ManagerIndex() = int(list.size());
            list.push_back(agent);
        }
        for (size_t i : data.order)
        {
            // A reference into the agent, so the final assignment below updates the agent itself.
            int& index = data.agents[i]->ManagerIndex();
            // The last entry fills the gap and its stored index follows. Removing A from A, B, C
            // puts C in slot 0, sets C's index to 0 and drops the tail. If the agent is itself the
            // last entry, it is copied onto itself and then popped.
            list[size_t(index)] = list.back();
            list[size_t(index)]->ManagerIndex() = index;
            list.pop_back();
            // Has to come last: the lines above still use index to find the slot, and -1 would
            // reach outside the list.
            index = -1;
        }
        benchmark::DoNotOptimize(list.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(data.agents.size()));
}
BENCHMARK(RegisterComponents_Peer)->Unit(benchmark::kMicrosecond);
}  // namespace
