// The state-machine pass with its blend trees over a crowd of animators:
// one engine job per animator against the same function run through TBB's
// parallel_for, and one animator's pass on one thread.
#include <benchmark/benchmark.h>
#include <tbb/parallel_for.h>

#include <cmath>
#include <vector>

#include "Benchmarks/BenchmarkDataSize.h"
#include "Runtime/AnimationRuntime/AnimatorBinding.h"
#include "Runtime/AnimationRuntime/ControllerBuilder.h"
#include "Runtime/AnimationRuntime/StateMachine.h"
#include "Runtime/Jobs/JobScheduler.h"

using namespace Kinemot;

namespace
{
const uint32_t kStates = 8;
const uint32_t kChildren = 8;
const uint32_t kX = 1, kY = 2;

// Eight states in a ring, each a freeform directional tree of eight clips
// on a circle; every state moves on to the next at 90% of its time.
ControllerDescription CrowdController()
{
    ControllerDescription description;
    description.parameters = {{kX, kFloatType, 0}, {kY, kFloatType, 0}};
    StateMachineDescription stateMachine;
    for (uint32_t s = 0; s < kStates; ++s)
    {
        StateDescription state;
        state.fullPathID = 100 + s;
        BlendTreeDescription tree;
        BlendNodeDescription root;
        root.blendType = kBlendFreeformDirectional2D;
        root.eventID = kX;
        root.eventYID = kY;
        tree.nodes.push_back(root);
        MotionSetDescription motionSet;
        motionSet.blendTree = 0;
        motionSet.indexOffset = s * kChildren;
        for (uint32_t c = 0; c < kChildren; ++c)
        {
            float angle = 6.2831853f * (float)c / kChildren;
            float radius = c % 2 == 0 ? 1.0f : 2.0f;
            tree.nodes[0].children.push_back(c + 1);
            tree.nodes[0].positions.push_back(radius * std::cos(angle));
            tree.nodes[0].positions.push_back(radius * std::sin(angle));
            BlendNodeDescription leaf;
            leaf.clipID = 1000 + s * kChildren + c;
            tree.nodes.push_back(leaf);
            motionSet.clipIDs.push_back(leaf.clipID);
        }
        state.blendTrees.push_back(tree);
        state.motionSets.push_back(motionSet);
        TransitionDescription next;
        next.destination = (s + 1) % kStates;
        next.hasExitTime = true;
        next.exitTime = 0.9f;
        next.duration = 0.2f;
        state.transitions.push_back(next);
        stateMachine.states.push_back(state);
    }
    description.stateMachines.push_back(stateMachine);
    description.layers.push_back(LayerDescription());
    return description;
}

struct Crowd
{
    explicit Crowd(uint32_t count) : blobs(1 << 16), records(kMemAnimation), animators(count)
    {
        controller = BuildControllerConstant(CrowdController(), blobs);
        set = BuildClipSetForLengths(*controller, std::vector<float>(kStates * kChildren, 1.0f), blobs, blobs);
        for (uint32_t i = 0; i < count; ++i)
        {
            AnimatorRecords& animator = animators[i];
            BindAvatarRecords(animator, nullptr, true, xform(), records);
            BindControllerRecords(animator, *controller, *set, *controller->m_Values, controller->m_DefaultValues.Get(),
                                  false, records);
            // Every animator walks its own direction at its own pace.
            ValueArray& values = *animator.m_AvatarMemory->m_ControllerMemory->m_Values;
            values.m_FloatValues[0] = 1.5f * std::cos((float)i);
            values.m_FloatValues[1] = 1.5f * std::sin((float)i * 0.7f);
            animator.m_AvatarInput->m_DeltaTime = 0.011f + 0.0001f * (float)(i % 17);
        }
    }
    ~Crowd()
    {
        for (AnimatorRecords& animator : animators)
            UnbindRecords(animator, records);
        ReleaseAnimationSet(set, blobs);
    }

    static void Update(void* userData, uint32_t index)
    {
        AnimatorRecords& animator = ((Crowd*)userData)->animators[index];
        UpdateStateMachines(animator.m_AvatarConstant, *animator.m_AvatarInput, animator.m_AvatarOutput,
                            *animator.m_AvatarMemory, *animator.m_AvatarWorkspace, animator.m_ControllerConstant,
                            animator.m_AnimationSet);
    }

    memory::ChainedAllocator blobs;
    memory::KinemotAllocator records;
    ControllerConstant* controller = nullptr;
    AnimationSet* set = nullptr;
    std::vector<AnimatorRecords> animators;
};

uint32_t CrowdSize()
{
    return (uint32_t)BenchmarkDataSize(1000u);
}

void StateMachineCrowd_Ours(benchmark::State& state)
{
    CreateJobScheduler();
    {
        Crowd crowd(CrowdSize());
        for (auto _ : state)
        {
            JobFence fence;
            ScheduleJobForEach(fence, &Crowd::Update, &crowd, (uint32_t)crowd.animators.size());
            SyncJobFence(fence);
        }
        state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)crowd.animators.size());
    }
    DestroyJobScheduler();
}
BENCHMARK(StateMachineCrowd_Ours)->UseRealTime();

void StateMachineCrowd_Peer(benchmark::State& state)
{
    Crowd crowd(CrowdSize());
    for (auto _ : state)
        tbb::parallel_for(0u, (uint32_t)crowd.animators.size(), [&crowd](uint32_t i) { Crowd::Update(&crowd, i); });
    state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)crowd.animators.size());
}
BENCHMARK(StateMachineCrowd_Peer)->UseRealTime();

// One animator's pass on the calling thread; the target is under 2 us.
void StateMachinePassOneAnimator(benchmark::State& state)
{
    Crowd crowd(1);
    for (auto _ : state)
        Crowd::Update(&crowd, 0);
}
BENCHMARK(StateMachinePassOneAnimator);
}  // namespace
