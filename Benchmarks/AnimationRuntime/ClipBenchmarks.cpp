// Clip sampling and the batch evaluation of a crowd of animators. Sampling
// clips of streamed, dense and constant curves is measured against the same
// curves in flat arrays with a segment cache per curve (outputs compared
// first); the batch evaluator's jobs against the
// same per-animator function run through TBB's parallel_for, and against
// the batch on one thread.
#include <benchmark/benchmark.h>
#include <tbb/parallel_for.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Benchmarks/BenchmarkDataSize.h"
#include "Runtime/AnimationRuntime/AnimatorBatch.h"
#include "Runtime/AnimationRuntime/AnimatorBinding.h"
#include "Runtime/AnimationRuntime/ClipBuilder.h"
#include "Runtime/AnimationRuntime/ClipSampling.h"
#include "Runtime/AnimationRuntime/ControllerBuilder.h"
#include "Runtime/Jobs/JobScheduler.h"

using namespace Kinemot;

#if defined(__SANITIZE_THREAD__)
// GCC announces ThreadSanitizer with a macro and Clang through __has_feature. The Clang test sits
// in an #if of its own because a preprocessor without __has_feature could not parse the call, even
// behind a defined() check on the same line.
#define CLIP_BENCHMARKS_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define CLIP_BENCHMARKS_UNDER_TSAN 1
#endif
#endif

namespace
{
// Each clip: streamed curves of cubic keys, dense curves sampled at 30
// frames a second, constant curves.
const uint32_t kStreamedCurves = 36;
const uint32_t kDenseCurves = 16;
const uint32_t kConstantCurves = 8;
// 36 + 16 + 8 = 60 values per clip. Both samplers write them in this order: streamed first, then
// dense, then constant.
const uint32_t kCurvesPerClip = kStreamedCurves + kDenseCurves + kConstantCurves;
// Eleven keys a tenth apart span 0 to 1 second, both ends included. FlatClips::Evaluate relies on
// every streamed curve having exactly this many.
const uint32_t kKeysPerCurve = 11;
// 31 rows at 30 a second put the last row at exactly 1 second, so a time inside the loop has a row
// on both sides.
const uint32_t kDenseFrames = 31;
const float kDenseRate = 30.0f;

// Keys every tenth of a second with values and slopes from a fixed pattern.
std::vector<CurveKey> PatternKeys(uint32_t clip, uint32_t curve)
{
    std::vector<CurveKey> keys;
    for (uint32_t k = 0; k < kKeysPerCurve; ++k)
    {
        float phase = (float)(clip * 131 + curve * 17 + k * 7);
        // The incoming and outgoing slopes are equal, so the curve has no kink at a key.
        keys.push_back({0.1f * (float)k, std::sin(phase), std::cos(phase * 0.5f), std::cos(phase * 0.5f)});
    }
    return keys;
}

ClipCurvesDescription PatternClip(uint32_t clip)
{
    ClipCurvesDescription description;
    for (uint32_t i = 0; i < kStreamedCurves; ++i)
        description.streamed.push_back(PatternKeys(clip, i));
    description.denseSampleRate = kDenseRate;
    for (uint32_t f = 0; f < kDenseFrames; ++f)
    {
        std::vector<float> row;
        for (uint32_t i = 0; i < kDenseCurves; ++i)
            row.push_back(std::sin((float)(clip * 29 + i * 13 + f * 3)));
        // Each row holds one value per dense curve; FlatClips copies the rows end to end and finds
        // a value by row and column.
        description.denseFrames.push_back(row);
    }
    for (uint32_t i = 0; i < kConstantCurves; ++i)
        description.constants.push_back((float)(clip + i) * 0.25f);
    return description;
}

// The peer's clips, what a game would write by hand: per streamed curve its
// segments in one flat array ({start time, d^3, d^2, d, 1} coefficients of
// the Hermite cubic from each key to the next, the last key held), a cached
// segment per curve that moves forward with time, and flat frame and
// constant arrays.
struct FlatClips
{
    struct Segment
    {
        // The cubic is in time since the segment's start, not in a 0 to 1 fraction, so evaluation
        // needs no division.
        float time, coefficients[4];
    };
    std::vector<Segment> segments;
    // Per clip and streamed curve: its first segment and its cached one.
    std::vector<uint32_t> firstSegment, cachedSegment;
    std::vector<float> dense, constants;

    // Appends one clip. Evaluate computes all offsets from the clip number, so clips must be added
    // in that order and have the curve, key and frame counts of the constants above.
    void Add(const ClipCurvesDescription& description)
    {
        for (const std::vector<CurveKey>& keys : description.streamed)
        {
            firstSegment.push_back((uint32_t)segments.size());
            cachedSegment.push_back((uint32_t)segments.size());
            for (size_t k = 0; k < keys.size(); ++k)
            {
                const CurveKey& a = keys[k];
                // Starts as a constant segment, which is what the last key keeps: the curve holds
                // its value from there on.
                Segment segment = {a.time, {0, 0, 0, a.value}};
                if (k + 1 < keys.size())
                {
                    const CurveKey& b = keys[k + 1];
                    float dt = b.time - a.time;
                    // Slopes are per second; multiplying by the key distance gives the tangents of
                    // the unit Hermite form, and the divisions below turn the result back into
                    // seconds.
                    float m0 = a.outSlope * dt, m1 = b.inSlope * dt;
                    segment.coefficients[0] = dt > 0 ? (2 * a.value + m0 + m1 - 2 * b.value) / (dt * dt * dt) : 0;
                    segment.coefficients[1] = dt > 0 ? (3 * b.value - 3 * a.value - 2 * m0 - m1) / (dt * dt) : 0;
                    segment.coefficients[2] = a.outSlope;
                }
                segments.push_back(segment);
            }
        }
        for (const std::vector<float>& row : description.denseFrames)
            dense.insert(dense.end(), row.begin(), row.end());
        constants.insert(constants.end(), description.constants.begin(), description.constants.end());
    }

    // Writes kCurvesPerClip values to output. Time must not be negative: the dense part turns it
    // straight into a row index. The call also moves the clip's cached segments, so two threads
    // must not evaluate the same clip at once.
    void Evaluate(uint32_t clip, float time, float* output)
    {
        for (uint32_t i = 0; i < kStreamedCurves; ++i)
        {
            const uint32_t curve = clip * kStreamedCurves + i;
            const uint32_t first = firstSegment[curve];
            const uint32_t end = first + kKeysPerCurve;
            uint32_t at = cachedSegment[curve];
            // Time went back, as it does when the loop wraps: search again from the curve's first
            // segment.
            if (time < segments[at].time)
                at = first;
            // Steps to the last segment starting at or before time. Playing forward by 1/60 second
            // over keys 0.1 apart, this is at most one step on most frames. The bound keeps the
            // search from running into the next curve's segments.
            while (at + 1 < end && segments[at + 1].time <= time)
                ++at;
            cachedSegment[curve] = at;
            const Segment& segment = segments[at];
            const float d = time - segment.time;
            // Horner's scheme, from the cubic coefficient down to the constant.
            output[i] = segment.coefficients[3] +
                        d * (segment.coefficients[2] + d * (segment.coefficients[1] + d * segment.coefficients[0]));
        }
        const float position = time * kDenseRate;
        int frame = (int)position;
        // Past the last row both rows are the same, so the difference below is zero and the last
        // row is held whatever the fraction. Within the range, time 0.55 gives position 16.5: rows
        // 16 and 17, half each.
        if (frame > (int)kDenseFrames - 1)
            frame = (int)kDenseFrames - 1;
        const int next = frame + 1 < (int)kDenseFrames ? frame + 1 : frame;
        const float fraction = position - (float)frame;
        // Rows of all clips lie one after another: clip 1, frame 16 starts at (31 + 16) * 16 =
        // 752.
        const float* rowA = dense.data() + ((size_t)clip * kDenseFrames + (size_t)frame) * kDenseCurves;
        const float* rowB = dense.data() + ((size_t)clip * kDenseFrames + (size_t)next) * kDenseCurves;
        float* out = output + kStreamedCurves;
        for (uint32_t c = 0; c < kDenseCurves; ++c)
            out[c] = rowA[c] + fraction * (rowB[c] - rowA[c]);
        std::memcpy(out + kDenseCurves, constants.data() + (size_t)clip * kConstantCurves,
                    sizeof(float) * kConstantCurves);
    }
};

struct SampledClips
{
    explicit SampledClips(uint32_t count) : blobs(1 << 20), output(kCurvesPerClip)
    {
        // Both sides are built from one description and in one order, so index c means the same
        // clip in clips, memories and flat.
        for (uint32_t c = 0; c < count; ++c)
        {
            const ClipCurvesDescription description = PatternClip(c);
            Clip* clip = BuildClip(description, blobs);
            clips.push_back(clip);
            memories.push_back(BuildClipMemory(*clip, kCurvesPerClip, blobs));
            flat.Add(description);
        }
    }
    // Both samplers over two loops of the frame times, each clip's curves
    // compared; the memories and segment caches start over afterwards.
    bool SamplersAgree()
    {
        std::vector<float> theirs(kCurvesPerClip);
        float time = 0;
        bool agree = true;
        for (int frame = 0; frame < 120 && agree; ++frame)
        {
            if (frame > 0 && (time += 1.0f / 60.0f) >= 1.0f)
                time = 0.0f;
            const float t = time;
            for (uint32_t c = 0; c < clips.size() && agree; ++c)
            {
                EvaluateClip(*clips[c], t, *memories[c], output.data());
                flat.Evaluate(c, t, theirs.data());
                // The two evaluate their curves with different arithmetic, so they are held to a
                // small tolerance and not to equal bits.
                for (uint32_t i = 0; i < kCurvesPerClip; ++i)
                    agree = agree && std::fabs(output[i] - theirs[i]) <= 1e-5f;
            }
        }
        // Without this the timed loop would start from wherever the check left the caches.
        for (ClipMemory* memory : memories)
            ResetClipMemory(*memory);
        for (size_t i = 0; i < flat.cachedSegment.size(); ++i)
            flat.cachedSegment[i] = flat.firstSegment[i];
        return agree;
    }

    memory::ChainedAllocator blobs;
    std::vector<Clip*> clips;
    std::vector<ClipMemory*> memories;
    FlatClips flat;
    std::vector<float> output;
};

uint32_t ClipCount()
{
    // The division can give 0 for a small data size; the callers raise that to one clip.
    return (uint32_t)BenchmarkDataSize(200 * 64) / 64;
}

// Time moves on by a frame per iteration and wraps once a second, the way
// looping clips play.
float NextTime(float& time)
{
    // The step comes first, so a loop starting from 0 samples 1/60 second first. The result stays
    // below 1, within the keys and the dense rows.
    time += 1.0f / 60.0f;
    if (time >= 1.0f)
        time = 0.0f;
    return time;
}

void ClipSampling_Ours(benchmark::State& state)
{
    SampledClips set(ClipCount() == 0 ? 1 : ClipCount());
    // An error reported before the loop makes the loop run zero times, so no timing appears for
    // samplers that differ.
    if (!set.SamplersAgree())
        state.SkipWithError("the samplers disagree");
    float time = 0;
    for (auto _ : state)
    {
        float t = NextTime(time);
        for (size_t c = 0; c < set.clips.size(); ++c)
            EvaluateClip(*set.clips[c], t, *set.memories[c], set.output.data());
        benchmark::DoNotOptimize(set.output.data());
    }
    // One item is one curve value, so 200 clips count 12000 items per iteration.
    state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)(set.clips.size() * kCurvesPerClip));
}
BENCHMARK(ClipSampling_Ours);

void ClipSampling_Peer(benchmark::State& state)
{
    SampledClips set(ClipCount() == 0 ? 1 : ClipCount());
    if (!set.SamplersAgree())
        state.SkipWithError("the samplers disagree");
    float time = 0;
    for (auto _ : state)
    {
        float t = NextTime(time);
        for (uint32_t c = 0; c < (uint32_t)set.clips.size(); ++c)
            set.flat.Evaluate(c, t, set.output.data());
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
    // Four direct weights of 0.25, one per clip of a layer, which add up to 1.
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
        // Layer 1 uses clips 4 to 7 of the set, so its offset is 4. This, the clip IDs below and
        // the order of the entries in Crowd must agree.
        motionSet.indexOffset = layer * 4;
        for (uint32_t c = 0; c < 4; ++c)
        {
            // Node 0 is the root, so the leaf of clip c is node c + 1; the leaves are pushed after
            // the root in that order.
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
        // The controller comes first: the clip set is built from it, and the evaluation constant
        // from both.
        controller = BuildControllerConstant(CrowdController(), blobs);
        std::vector<ClipSetEntry> entries;
        // Eight clips for two layers of four, in the order of the controller's clip IDs.
        for (uint32_t c = 0; c < 8; ++c)
        {
            ClipDescription clip;
            clip.loopTime = true;
            ClipSetEntry entry;
            for (uint32_t v = 0; v < 8; ++v)
            {
                clip.curves.streamed.push_back(PatternKeys(c, v));
                // Every clip binds the same eight IDs, so all of them blend into the same values.
                entry.values.push_back({200 + v, kFloatType});
            }
            // The eight floats take curves 0 to 7, so this is curve 8. It climbs from 0 to 1 +
            // 0.1c over the second; clip 3 ends at 1.3.
            clip.curves.streamed.push_back({{0, 0, 1.0f + 0.1f * (float)c, 1.0f + 0.1f * (float)c},
                                            {1, 1.0f + 0.1f * (float)c, 1.0f + 0.1f * (float)c, 0}});
            clip.named.push_back({2, 8});
            entry.clip = BuildClipMuscleConstant(clip, blobs);
            entries.push_back(entry);
        }
        set = BuildClipSet(*controller, entries, blobs);
        for (uint32_t i = 0; i < count; ++i)
        {
            // This local hides the member of the same name, so the allocator is written
            // this->records below.
            AnimatorRecords& records = bindings[i];
            BindAvatarRecords(records, nullptr, true, xform(), this->records);
            // Built once, from the first animator after its avatar records are bound, and shared
            // by the rest. The controller records need its default values, hence the order of the
            // three steps.
            if (constant == nullptr)
                constant = BuildEvaluationConstant(*controller, *records.m_AvatarConstant, *set, blobs);
            BindControllerRecords(records, *controller, *set, *set->m_DynamicValueConstant, constant->m_DefaultValues,
                                  false, this->records);
            animators[i] = MakeAnimatorEvaluation(records, *constant);
        }
    }
    ~Crowd()
    {
        // Animators are unbound before the set they were bound to is released. Both allocators are
        // members and outlive this body.
        for (AnimatorRecords& animator : bindings)
            UnbindRecords(animator, records);
        ReleaseAnimationSet(set, blobs);
    }

    // Same signature as a job callback: the crowd as user data and the animator's index. Calls
    // with different indices may run side by side.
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
    // The caller creates the job scheduler before this and destroys it after; the crowd is gone by
    // then.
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
// Wall-clock time, because the calling thread's CPU time would leave out the work done on the
// workers.
BENCHMARK(AnimatorBatch_Ours)->UseRealTime();

void AnimatorBatch_Peer(benchmark::State& state)
{
    Crowd crowd(CrowdSize());
    uint32_t count = (uint32_t)crowd.animators.size();
    for (auto _ : state)
    {
        // Begin and end run in order on the calling thread; only the evaluation between them is
        // spread over threads. parallel_for returns when every index is done, so no animator ends
        // its frame early.
        for (AnimatorEvaluation& animator : crowd.animators)
            BeginAnimatorFrame(animator, 1.0f / 60.0f);
#if defined(CLIP_BENCHMARKS_UNDER_TSAN)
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
    // Same crowd and call as AnimatorBatch_Ours, so the ratio of the two times is the gain from
    // the workers.
    CreateJobSchedulerForProcessorCount(1);
    RunBatch(state);
    DestroyJobScheduler();
}
BENCHMARK(AnimatorBatchOneThread)->UseRealTime();
}  // namespace
