// Clip sampling and the batch evaluation of a crowd of animators. Sampling
// streamed clips is measured against the engine's general curve, evaluated
// over curves with the same keys; the batch evaluator's jobs against the
// same per-animator function run through TBB's parallel_for, and against
// the batch on one thread.
#include <benchmark/benchmark.h>
#include <tbb/parallel_for.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Benchmarks/BenchmarkDataSize.h"
#include "Runtime/AnimationRuntime/AnimatorBatch.h"
#include "Runtime/AnimationRuntime/AnimatorBinding.h"
#include "Runtime/AnimationRuntime/ClipBuilder.h"
#include "Runtime/AnimationRuntime/ClipSampling.h"
#include "Runtime/AnimationRuntime/ControllerBuilder.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Math/AnimationCurve.h"

using namespace Kinemot;

namespace
{
const uint32_t kCurvesPerClip = 60;
const uint32_t kKeysPerCurve = 11;

// Keys every tenth of a second with values and slopes from a fixed pattern.
std::vector<CurveKey> PatternKeys(uint32_t clip, uint32_t curve)
{
    std::vector<CurveKey> keys;
    for (uint32_t k = 0; k < kKeysPerCurve; ++k)
    {
        float phase = (float)(clip * 131 + curve * 17 + k * 7);
        keys.push_back({0.1f * (float)k, std::sin(phase), std::cos(phase * 0.5f), std::cos(phase * 0.5f)});
    }
    return keys;
}

struct SampledClips
{
    explicit SampledClips(uint32_t count) : blobs(1 << 20), output(kCurvesPerClip)
    {
        for (uint32_t c = 0; c < count; ++c)
        {
            ClipCurvesDescription description;
            for (uint32_t i = 0; i < kCurvesPerClip; ++i)
                description.streamed.push_back(PatternKeys(c, i));
            Clip* clip = BuildClip(description, blobs);
            clips.push_back(clip);
            memories.push_back(BuildClipMemory(*clip, kCurvesPerClip, blobs));
            for (uint32_t i = 0; i < kCurvesPerClip; ++i)
            {
                curves.push_back(std::make_unique<AnimationCurve>());
                for (const CurveKey& key : description.streamed[i])
                {
                    Keyframe frame(key.time, key.value);
                    frame.inSlope = key.inSlope;
                    frame.outSlope = key.outSlope;
                    curves.back()->AddKey(frame);
                }
                curves.back()->SetPostInfinity(kCurveWrapClamp);
            }
        }
    }
    memory::ChainedAllocator blobs;
    std::vector<Clip*> clips;
    std::vector<ClipMemory*> memories;
    std::vector<std::unique_ptr<AnimationCurve>> curves;
    std::vector<float> output;
};

uint32_t ClipCount()
{
    return (uint32_t)BenchmarkDataSize(200 * 64) / 64;
}

// Time moves on by a frame per iteration and wraps once a second, the way
// looping clips play.
float NextTime(float& time)
{
    time += 1.0f / 60.0f;
    if (time >= 1.0f)
        time = 0.0f;
    return time;
}

void ClipSampling_Ours(benchmark::State& state)
{
    SampledClips set(ClipCount() == 0 ? 1 : ClipCount());
    float time = 0;
    for (auto _ : state)
    {
        float t = NextTime(time);
        for (size_t c = 0; c < set.clips.size(); ++c)
            EvaluateClip(*set.clips[c], t, *set.memories[c], set.output.data());
        benchmark::DoNotOptimize(set.output.data());
    }
    state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)(set.clips.size() * kCurvesPerClip));
}
BENCHMARK(ClipSampling_Ours);

void ClipSampling_Peer(benchmark::State& state)
{
    SampledClips set(ClipCount() == 0 ? 1 : ClipCount());
    float time = 0;
    for (auto _ : state)
    {
        float t = NextTime(time);
        for (size_t c = 0; c < set.clips.size(); ++c)
            for (uint32_t i = 0; i < kCurvesPerClip; ++i)
                set.output[i] = set.curves[c * kCurvesPerClip + i]->Evaluate(t);
        benchmark::DoNotOptimize(set.output.data());
    }
    state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)(set.clips.size() * kCurvesPerClip));
}
BENCHMARK(ClipSampling_Peer);

// Two layers, each one state blending four clips directly; every clip
// drives eight floats and the walk of the generic root.
ControllerDescription CrowdController()
{
    ControllerDescription description;
    for (uint32_t p = 0; p < 4; ++p)
        description.parameters.push_back({10 + p, kFloatType, 0.25f});
    for (uint32_t layer = 0; layer < 2; ++layer)
    {
        StateMachineDescription stateMachine;
        StateDescription state;
        state.fullPathID = 100 + layer;
        BlendTreeDescription tree;
        BlendNodeDescription root;
        root.blendType = kBlendDirect;
        MotionSetDescription motionSet;
        motionSet.blendTree = 0;
        motionSet.indexOffset = layer * 4;
        for (uint32_t c = 0; c < 4; ++c)
        {
            root.children.push_back(c + 1);
            root.directEventIDs.push_back(10 + c);
        }
        tree.nodes.push_back(root);
        for (uint32_t c = 0; c < 4; ++c)
        {
            BlendNodeDescription leaf;
            leaf.clipID = 1000 + layer * 4 + c;
            tree.nodes.push_back(leaf);
            motionSet.clipIDs.push_back(leaf.clipID);
        }
        state.blendTrees.push_back(tree);
        state.motionSets.push_back(motionSet);
        stateMachine.states.push_back(state);
        description.stateMachines.push_back(stateMachine);
        LayerDescription layerDescription;
        layerDescription.stateMachineIndex = layer;
        layerDescription.defaultWeight = 0.5f;
        description.layers.push_back(layerDescription);
    }
    return description;
}

struct Crowd
{
    explicit Crowd(uint32_t count) : blobs(1 << 20), records(kMemAnimation), bindings(count), animators(count)
    {
        controller = BuildControllerConstant(CrowdController(), blobs);
        std::vector<ClipSetEntry> entries;
        for (uint32_t c = 0; c < 8; ++c)
        {
            ClipDescription clip;
            clip.loopTime = true;
            ClipSetEntry entry;
            for (uint32_t v = 0; v < 8; ++v)
            {
                clip.curves.streamed.push_back(PatternKeys(c, v));
                entry.values.push_back({200 + v, kFloatType});
            }
            clip.curves.streamed.push_back({{0, 0, 1.0f + 0.1f * (float)c, 1.0f + 0.1f * (float)c},
                                            {1, 1.0f + 0.1f * (float)c, 1.0f + 0.1f * (float)c, 0}});
            clip.named.push_back({2, 8});
            entry.clip = BuildClipMuscleConstant(clip, blobs);
            entries.push_back(entry);
        }
        set = BuildClipSet(*controller, entries, blobs);
        for (uint32_t i = 0; i < count; ++i)
        {
            AnimatorRecords& records = bindings[i];
            BindAvatarRecords(records, nullptr, true, xform(), this->records);
            if (constant == nullptr)
                constant = BuildEvaluationConstant(*controller, *records.m_AvatarConstant, *set, blobs);
            BindControllerRecords(records, *controller, *set, *set->m_DynamicValueConstant, constant->m_DefaultValues,
                                  false, this->records);
            animators[i] = MakeAnimatorEvaluation(records, *constant);
        }
    }
    ~Crowd()
    {
        for (AnimatorRecords& animator : bindings)
            UnbindRecords(animator, records);
        ReleaseAnimationSet(set, blobs);
    }

    static void Evaluate(void* userData, uint32_t index) { EvaluateAnimator(((Crowd*)userData)->animators[index]); }

    memory::ChainedAllocator blobs;
    memory::KinemotAllocator records;
    ControllerConstant* controller = nullptr;
    AnimationSet* set = nullptr;
    EvaluationConstant* constant = nullptr;
    std::vector<AnimatorRecords> bindings;
    std::vector<AnimatorEvaluation> animators;
};

uint32_t CrowdSize()
{
    uint32_t size = (uint32_t)BenchmarkDataSize(200 * 64) / 64;
    return size == 0 ? 1 : size;
}

void RunBatch(benchmark::State& state)
{
    Crowd crowd(CrowdSize());
    for (auto _ : state)
        UpdateAnimatorBatch(crowd.animators.data(), (uint32_t)crowd.animators.size(), 1.0f / 60.0f);
    state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)crowd.animators.size());
}

void AnimatorBatch_Ours(benchmark::State& state)
{
    CreateJobScheduler();
    RunBatch(state);
    DestroyJobScheduler();
}
BENCHMARK(AnimatorBatch_Ours)->UseRealTime();

void AnimatorBatch_Peer(benchmark::State& state)
{
    Crowd crowd(CrowdSize());
    uint32_t count = (uint32_t)crowd.animators.size();
    for (auto _ : state)
    {
        for (AnimatorEvaluation& animator : crowd.animators)
            BeginAnimatorFrame(animator, 1.0f / 60.0f);
#if defined(__SANITIZE_THREAD__)
        // TBB is not instrumented for ThreadSanitizer: its work stealing
        // reads as races, so the peer runs in order there.
        for (uint32_t i = 0; i < count; ++i)
            Crowd::Evaluate(&crowd, i);
#else
        tbb::parallel_for(0u, count, [&crowd](uint32_t i) { Crowd::Evaluate(&crowd, i); });
#endif
        for (AnimatorEvaluation& animator : crowd.animators)
            EndAnimatorFrame(animator);
    }
    state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)count);
}
BENCHMARK(AnimatorBatch_Peer)->UseRealTime();

// The same batch without workers: the base of the speed-up.
void AnimatorBatchOneThread(benchmark::State& state)
{
    CreateJobSchedulerForProcessorCount(1);
    RunBatch(state);
    DestroyJobScheduler();
}
BENCHMARK(AnimatorBatchOneThread)->UseRealTime();
}  // namespace
