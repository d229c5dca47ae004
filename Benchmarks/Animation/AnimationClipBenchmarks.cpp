// Reading animation clips and walking their events. Compressed rotation
// curves are decoded against the engine's stream read of the same curves
// stored plain; a clip with a large muscle clip is read, validator included,
// against a copy of its bytes; an event window of a clip without handlers is
// walked against a lower_bound pair over the same times.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Benchmarks/BenchmarkDataSize.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/AnimationRuntime/ClipBuilder.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Math/CompressedAnimationCurve.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"

namespace
{
// Each data set is a static that its accessor builds on the first call, before the timed loop
// starts, so setup is not measured and both sides of a pair work from the same input. The rotation
// data holds one set of curves twice, compressed and as a plain stream; the muscle clip data keeps
// only the bytes of a clip it wrote and destroyed; the event data keeps a live clip beside a bare
// array of its event times. The Ours functions run the engine's path over that data and the Peer
// and Bound functions run the yardstick.
const int kRotationCurves = 200;
const int kRotationKeys = 300;

std::vector<AnimationClip::QuaternionCurve> PatternRotationCurves()
{
    std::vector<AnimationClip::QuaternionCurve> curves(kRotationCurves);
    for (int c = 0; c < kRotationCurves; ++c)
    {
        std::vector<QuaternionCurve::KeyframeType> keys(kRotationKeys);
        for (int k = 0; k < kRotationKeys; ++k)
        {
            // The angle grows by 0.07 per key, and each curve starts 0.01 after the one before:
            // curve 2, key 10 gives 0.01 * 72 = 0.72. Neighbouring curves therefore differ in
            // their keys as well as in their paths.
            const float angle = 0.01f * float(k * 7 + c);
            keys[k].time = float(k) / 30.0f;
            // A turn about the Y axis; sin² + cos² = 1 keeps each key at unit length.
            keys[k].value = Quaternionf(0, std::sin(angle), 0, std::cos(angle));
            keys[k].inSlope = keys[k].outSlope = Quaternionf(0, std::cos(angle), 0, -std::sin(angle));
        }
        curves[c].curve.Assign(keys.data(), keys.data() + keys.size());
        curves[c].path = "Root/Bone" + std::to_string(c);
    }
    return curves;
}

struct RotationData
{
    std::vector<CompressedAnimationCurve> compressed;
    std::vector<uint8_t> plainBytes;
    RotationData()
    {
        std::vector<AnimationClip::QuaternionCurve> curves = PatternRotationCurves();
        compressed.resize(curves.size());
        for (size_t i = 0; i < curves.size(); ++i)
            CompressRotationCurve(compressed[i], curves[i].curve, curves[i].path);
        // The peer reads these bytes back with the same flags (0), element type and field name, so
        // a change to any of them here has to be made there too.
        plainBytes = SerializeWriteWith(0, [&](StreamWriteTransfer& t) { t.Transfer(curves, "m_RotationCurves"); });
    }
};

const RotationData& Rotations()
{
    static RotationData data;
    return data;
}

void CompressedRotationDecode_Ours(benchmark::State& state)
{
    const RotationData& data = Rotations();
    // The targets outlive the loop, so from the second iteration on each curve is decoded into an
    // object that already holds the previous result.
    std::vector<AnimationClip::QuaternionCurve> curves(data.compressed.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < data.compressed.size(); ++i)
            DecompressRotationCurve(data.compressed[i], curves[i].curve, curves[i].path);
        benchmark::DoNotOptimize(curves.data());
    }
}
BENCHMARK(CompressedRotationDecode_Ours);

void CompressedRotationDecode_Peer(benchmark::State& state)
{
    const RotationData& data = Rotations();
    SerializeTestBytes source(data.plainBytes, 1 << 16);
    for (auto _ : state)
    {
        std::vector<AnimationClip::QuaternionCurve> curves;
        StreamReadTransfer transfer(0, kMemTempAlloc);
        // A new transfer starts at offset 0 in each iteration, so the one source can be read over
        // and over.
        transfer.GetCachedReader().Init(source.Cacher(), 0, data.plainBytes.size());
        transfer.Transfer(curves, "m_RotationCurves");
        benchmark::DoNotOptimize(curves.data());
    }
}
BENCHMARK(CompressedRotationDecode_Peer);

struct MuscleClipData
{
    std::vector<uint8_t> bytes;
    MuscleClipData()
    {
        EnsureEngineClassesInitialized();
        AnimationClip* clip = MakeLiveObject<AnimationClip>();
        Kinemot::ClipDescription description;
        // 256 KiB of constant curve values.
        description.curves.constants.resize(256 * 1024 / 4 / 3);
        // The integer division above gives 21845 entries; each holds its own index, so the block
        // is not one repeated value.
        for (size_t i = 0; i < description.curves.constants.size(); ++i)
            description.curves.constants[i] = float(i);
        // The constant comes from the clip's own allocator, and it has to be set before the write
        // below for the bytes to contain it.
        clip->SetMuscleClip(Kinemot::BuildClipMuscleConstant(description, clip->GetAllocator()), 300 * 1024);
        bytes = SerializeWriteWith(0, [&](StreamWriteTransfer& t) { clip->VirtualTransferStreamWrite(t); });
        DestroySingleObject(clip);
    }
};

const MuscleClipData& MuscleClip()
{
    static MuscleClipData data;
    return data;
}

void MuscleClipRead_Ours(benchmark::State& state)
{
    const MuscleClipData& data = MuscleClip();
    SerializeTestBytes source(data.bytes, 1 << 16);
    for (auto _ : state)
    {
        // The clip is made and destroyed inside the loop, so the measured time covers both as well
        // as the read.
        AnimationClip* clip = MakeLiveObject<AnimationClip>();
        StreamReadTransfer transfer(0, kMemTempAlloc);
        transfer.GetCachedReader().Init(source.Cacher(), 0, data.bytes.size());
        clip->VirtualTransferStreamRead(transfer);
        benchmark::DoNotOptimize(clip->GetMuscleClip());
        DestroySingleObject(clip);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.bytes.size()));
}
BENCHMARK(MuscleClipRead_Ours);

void MuscleClipRead_Bound(benchmark::State& state)
{
    const MuscleClipData& data = MuscleClip();
    std::vector<uint8_t> copy(data.bytes.size());
    for (auto _ : state)
    {
        std::memcpy(copy.data(), data.bytes.data(), data.bytes.size());
        benchmark::DoNotOptimize(copy.data());
        // Makes the compiler assume the copied bytes are read; otherwise it could drop the
        // repeated copies as dead stores.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.bytes.size()));
}
BENCHMARK(MuscleClipRead_Bound);

struct EventData
{
    AnimationClip* clip = nullptr;
    Vantu::GameObject* gameObject = nullptr;
    std::vector<float> times;
    EventData()
    {
        EnsureEngineClassesInitialized();
        clip = MakeLiveObject<AnimationClip>();
        clip->m_Events.resize(1000);
        // Times run from 0 to 0.999 in rising order, which the peer's binary search depends on.
        // The peer's array takes the very same floats, so rounding cannot make the two sides
        // disagree.
        for (size_t i = 0; i < clip->m_Events.size(); ++i)
        {
            clip->m_Events[i].time = float(i) / 1000.0f;
            clip->m_Events[i].functionName = "OnStep";
            times.push_back(clip->m_Events[i].time);
        }
        gameObject = CreateGameObject("Walker", "Transform", nullptr);
    }
};

const EventData& Events()
{
    static EventData data;
    return data;
}

void FireAnimationEvents_Ours(benchmark::State& state)
{
    const EventData& data = Events();
    Component& receiver = data.gameObject->GetComponentAtIndex(0);
    for (auto _ : state)
    {
        data.clip->FireAnimationEvents(receiver, nullptr, nullptr, 0.25f, 0.75f, false, false);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(FireAnimationEvents_Ours);

void FireAnimationEvents_Peer(benchmark::State& state)
{
    const EventData& data = Events();
    for (auto _ : state)
    {
        // Two upper bounds give the window (0.25, 0.75]: an event at exactly 0.25 is left out and
        // one at 0.75 is taken. Here first is index 251 and last is 751, a window of 500 events.
        auto first = std::upper_bound(data.times.begin(), data.times.end(), 0.25f);
        // Starting at first is valid because 0.75 is not below 0.25, and it shortens the search.
        auto last = std::upper_bound(first, data.times.end(), 0.75f);
        benchmark::DoNotOptimize(first);
        benchmark::DoNotOptimize(last);
    }
}
BENCHMARK(FireAnimationEvents_Peer);
}  // namespace
