// The three avatar passes over a crowd of humanoid animators (a 55-node
// human skeleton inside an 80-node avatar, look-at and four goals set from
// the IK callback): one engine job per animator and pass against the same
// per-animator functions run through TBB's parallel_for, and one animator's
// passes on one thread.
#include <benchmark/benchmark.h>
#include <tbb/parallel_for.h>

#include <memory>
#include <vector>

#include "Benchmarks/BenchmarkDataSize.h"
#include "Runtime/AnimationRuntime/AvatarPassBatch.h"
#include "Runtime/AnimationRuntime/ControllerWorkspace.h"
#include "Runtime/AnimationRuntime/Tests/AnimationRuntimeHumanBodySupport.h"
#include "Runtime/Jobs/JobScheduler.h"

using namespace Kinemot;

namespace
{
const uint32_t kAvatarNodes = 80;

struct Crowd
{
    explicit Crowd(uint32_t count) : blobs(1 << 20)
    {
        HumanBodyOptions options;
        options.hands = true;
        options.extraAvatarNodes = kAvatarNodes - 1 - (1 + kHumanBoneCount + 2 * kHandBoneCount);
        avatar = BuildHumanBody(blobs, options);
        for (uint32_t i = 0; i < count; ++i)
        {
            xform x;
            x.t = {(float)(i % 20), 0, (float)(i / 20), 0};
            animators.emplace_back(new AvatarHarness(avatar, {true}, false, x));
            AvatarHarness& h = *animators.back();
            HumanPose& pose = h.PoseA();
            for (int m = 0; m < kBodyMuscleCount; ++m)
                pose.m_DoFArray[m] = 0.3f * std::sin(0.7f * (float)m + 0.01f * (float)i);
            pose.m_RootX.t = {0, 1.0f, 0, 0};
            sets.push_back(h.Set());
        }
    }

    // Pose B as the layers leave it; the IK callback sets the look-at and
    // the goals.
    void Prepare()
    {
        for (auto& h : animators)
            h->PoseB() = h->PoseA();
    }
    static void SetGoals(void* userData, uint32_t animator, uint32_t)
    {
        Crowd& crowd = *(Crowd*)userData;
        HumanPose& pose = crowd.animators[animator]->PoseB();
        pose.m_LookAtPosition = {0.5f, 1.6f, 2, 0};
        pose.m_LookAtWeight = {0.5f, 0.3f, 1, 1};
        const float4 goals[kGoalCount] = {
            {-0.1f, 0.15f, 0.1f, 0}, {0.12f, 0.1f, -0.05f, 0}, {-0.4f, 1.2f, 0.3f, 0}, {0.35f, 1.3f, 0.25f, 0}};
        for (int g = 0; g < kGoalCount; ++g)
        {
            pose.m_GoalArray[g].m_X.t = goals[g];
            pose.m_GoalArray[g].m_WeightT = 1;
            pose.m_GoalArray[g].m_WeightR = 0.5f;
            pose.m_GoalArray[g].m_HintWeightT = 0.5f;
        }
    }

    memory::ChainedAllocator blobs;
    AvatarConstant* avatar = nullptr;
    std::vector<std::unique_ptr<AvatarHarness>> animators;
    std::vector<AnimatorEvaluation> sets;
};

uint32_t CrowdSize()
{
    return (uint32_t)BenchmarkDataSize(200u);
}

void AvatarPasses_Ours(benchmark::State& state)
{
    CreateJobScheduler();
    {
        Crowd crowd(CrowdSize());
        for (auto _ : state)
        {
            crowd.Prepare();
            EvaluateAvatarPasses(crowd.sets.data(), (uint32_t)crowd.sets.size(), Crowd::SetGoals, &crowd);
        }
        state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)crowd.sets.size());
    }
    DestroyJobScheduler();
}
BENCHMARK(AvatarPasses_Ours)->UseRealTime();

// The same flags, passes, waits and callbacks, with TBB doing the fan-out.
void AvatarPasses_Peer(benchmark::State& state)
{
    Crowd crowd(CrowdSize());
    const uint32_t count = (uint32_t)crowd.sets.size();
    auto run = [&crowd, count](void (*pass)(AnimatorEvaluation&))
    { tbb::parallel_for(0u, count, [&crowd, pass](uint32_t i) { pass(crowd.sets[i]); }); };
    for (auto _ : state)
    {
        crowd.Prepare();
        for (AnimatorEvaluation& set : crowd.sets)
        {
            ControllerWorkspace& flags = *set.m_AvatarWorkspace->m_ControllerWorkspace;
            flags.m_FirstIKPass = flags.m_IKPending = flags.m_WriteOutPending = true;
        }
        run(AvatarPassHumanPose);
        run(AvatarPassIKAndWriteOut);
        for (uint32_t i = 0; i < count; ++i)
        {
            Crowd::SetGoals(&crowd, i, 0);
            ControllerWorkspace& flags = *crowd.sets[i].m_AvatarWorkspace->m_ControllerWorkspace;
            flags.m_FirstIKPass = false;
            flags.m_IKPending = flags.m_WriteOutPending = true;
        }
        run(AvatarPassIKAndWriteOut);
    }
    state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)count);
}
BENCHMARK(AvatarPasses_Peer)->UseRealTime();

// One animator's passes, with its IK round, on the calling thread.
void AvatarPassesOneAnimator(benchmark::State& state)
{
    CreateJobSchedulerForProcessorCount(1);
    {
        Crowd crowd(1);
        for (auto _ : state)
        {
            crowd.Prepare();
            EvaluateAvatarPasses(crowd.sets.data(), 1, Crowd::SetGoals, &crowd);
        }
    }
    DestroyJobScheduler();
}
BENCHMARK(AvatarPassesOneAnimator);
}  // namespace
