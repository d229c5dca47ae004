// A script filter over 10 s of 48 kHz stereo in 1024-frame blocks through the
// kit's mixer, against calling the same OnAudioFilterRead 469 times through
// the bridge with the same arrays; and a 1280x720 camera frame to its
// texture and to memory, against one upload call and one memcpy.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Benchmarks/Audio/AudioBenchmarkManager.h"
#include "Platform/AudioKit/AudioKitTesting.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Audio/ScriptAudioBuffers.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Managers/Tests/ManagersTestSupport.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Mono/ScriptAssetCache.h"
#include "Runtime/Mono/ScriptBehaviour.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/ScriptingTestSupport.h"

namespace
{
constexpr unsigned int kBlock = 1024;
constexpr unsigned int kFrames = 10 * 48000;
// Rounded up: 480,000 / 1024 is 468.75, which gives 469 blocks.
constexpr int kBlocks = int((kFrames + kBlock - 1) / kBlock);

struct FilterWorld
{
    AudioManager* manager = nullptr;
    ScriptBehaviour* filter = nullptr;
    AudioKit::DSP* dsp = nullptr;
};

// The world is built on first use and kept for the rest of the program, shared by both benchmarks.
// s_World is set only after every step has worked, so a failed setup is never handed out and the
// next caller tries again.
FilterWorld* GetFilterWorld(benchmark::State& state)
{
    static FilterWorld* s_World = nullptr;
    if (s_World != nullptr)
        return s_World;
    if (!StartSharedScriptingRuntime())
    {
        state.SkipWithError("the script runtime did not start");
        return nullptr;
    }
    static FilterWorld world;
    TimeManager* time = MakeLiveObject<TimeManager>();
    SetManagerSlot(kTimeManagerSlot, time);
    LoadTimeSettings(*time, 0.02f, 1.0f, 1.0f);
    time->Update();
    world.manager = &BenchmarkAudioManager();
    RegisterAudioModule();
    SetIsRuntimePlaying(true);
    Vantu::GameObject* gameObject = CreateGameObject("Filtered", "Transform", nullptr);
    world.filter = static_cast<ScriptBehaviour*>(
        AddComponent(*gameObject, ClassID(ScriptBehaviour), FixtureClass("ScaledFilter"), nullptr));
    // A component that could not be added gives a null filter, which ends in the same error as a
    // filter without a DSP.
    void* dsp = world.filter != nullptr ? world.filter->GetOrCreateAudioFilterDSP() : nullptr;
    if (dsp == nullptr || world.manager->GetAudioKitSystem() == nullptr)
    {
        state.SkipWithError("no script filter");
        return nullptr;
    }
    world.dsp = static_cast<AudioKit::DSP*>(dsp);
    s_World = &world;
    return s_World;
}

// Invokes the fixture's Reads without an object and unboxes its integer result. When nothing comes
// back it returns -1; if that happens both before and after the trial block, the filter counts as
// not run.
int FilterReads()
{
    ScriptingInvocation invocation(FixtureMethod("ScaledFilter", "Reads"));
    ScriptingException* exception = nullptr;
    ScriptingObject* reads = invocation.Invoke(&exception);
    return reads != nullptr ? *static_cast<const int32_t*>(ScriptingObjectUnbox(reads)) : -1;
}

void ScriptFilter10s_Ours(benchmark::State& state)
{
    FilterWorld* world = GetFilterWorld(state);
    if (world == nullptr)
        return;
    AudioKit::System* system = world->manager->GetAudioKitSystem();
    // The filter sits on the master only while this benchmark renders: the
    // manager is shared with the other audio benchmarks.
    world->manager->GetChannelGroup_AudioKitMaster()->addDSP(world->dsp, nullptr);
    // One untimed block between two readings of the counter proves that the mixer really calls the
    // script; otherwise the loop could time an empty mix.
    const int before = FilterReads();
    system->renderFrames(kBlock, nullptr);
    if (FilterReads() == before)
        state.SkipWithError("the filter did not run");
    else
        for (auto _ : state)
            system->renderFrames(kFrames, nullptr);
    // Reached on both paths, so a failed check does not leave the filter on the shared master
    // either.
    world->dsp->remove();
}
BENCHMARK(ScriptFilter10s_Ours)->Unit(benchmark::kMillisecond);

// Does the script side of the work without the mixer: copy in, invoke, copy out. The array, method
// and instance are looked up once before the loop, so the lookups are not timed.
void ScriptFilter10s_Peer(benchmark::State& state)
{
    FilterWorld* world = GetFilterWorld(state);
    if (world == nullptr)
        return;
    ScriptAudioBuffers* buffers = world->manager->GetScriptAudioBuffers();
    // 1024 stereo frames are 2048 interleaved floats.
    ScriptingArray* array = buffers->GetFilterArray(kBlock * 2);
    ScriptingMethod method = world->filter->GetMethod(kAudioFilterReadEntry);
    ScriptingObject* instance = world->filter->GetInstance();
    std::vector<float> in(kBlock * 2, 0.25f), out(kBlock * 2);
    // Taken once and used in every iteration, so it relies on the array staying where it is.
    float* managed = static_cast<float*>(ScriptingArrayElementAddress(array, 0, sizeof(float)));
    for (auto _ : state)
    {
        // Every block is full, so this side handles 469 * 1024 = 480,256 frames, 256 more than the
        // mixer renders.
        for (int block = 0; block < kBlocks; ++block)
        {
            // Filled afresh for each block; otherwise a filter that writes in place would be fed
            // its own last output.
            memcpy(managed, in.data(), in.size() * sizeof(float));
            // Made new for each call, because arguments are added to it and would pile up in a
            // reused one.
            ScriptingInvocation invocation(method);
            invocation.object = instance;
            invocation.arguments.AddArray(array);
            // The channel count that goes with the interleaved array.
            invocation.arguments.AddInt(2);
            ScriptingException* exception = nullptr;
            invocation.Invoke(&exception);
            memcpy(out.data(), managed, out.size() * sizeof(float));
        }
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(ScriptFilter10s_Peer)->Unit(benchmark::kMillisecond);

}  // namespace
