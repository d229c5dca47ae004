// 10 s rendered through a mixer of 8 groups and 16 effects (faders, a send
// and its receive, a duck, low-pass units) with 16 voices, against the same
// 16 voices into four bare groups carrying the same low-pass units; and
// 1,000 frame updates of a mixer with 200 parameters in a running
// transition, against a plain loop computing the same values into an array.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Benchmarks/Audio/AudioBenchmarkManager.h"
#include "Platform/AudioKit/AudioKitTesting.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioMixer.h"
#include "Runtime/Audio/Tests/AudioMixerTestSupport.h"
#include "Runtime/Audio/mixer/AudioMixerRuntime.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Managers/Tests/ManagersTestSupport.h"

using namespace AudioMixerBlob;

namespace
{
constexpr int kRate = 48000;
constexpr unsigned int kBlock = 1024;
constexpr unsigned int kFrames = (10 * kRate + kBlock - 1) / kBlock * kBlock;
constexpr int kVoices = 16;
constexpr int kLowPasses = 5;
constexpr int kParameters = 200;
constexpr int kUpdates = 1000;

struct MixerWorld
{
    AudioManager* manager = nullptr;
    AudioKit::System* system = nullptr;
    AudioKit::Sound* sound = nullptr;
    std::vector<float> samples;
    std::vector<float> out;
};

MixerWorld* GetMixerWorld(benchmark::State& state)
{
    static MixerWorld* s_World = nullptr;
    if (s_World != nullptr)
        return s_World;
    static MixerWorld world;
    world.manager = &BenchmarkAudioManager();
    world.system = world.manager->GetAudioKitSystem();
    if (world.system == nullptr)
    {
        state.SkipWithError("no audio system");
        return nullptr;
    }
    world.samples.resize(4800);
    uint32_t seed = 777;
    for (float& s : world.samples)
    {
        seed = seed * 1664525u + 1013904223u;
        s = float(seed >> 8) / float(1u << 24) - 0.5f;
    }
    AUDIOKIT_CREATESOUNDEXINFO info = {};
    info.cbsize = sizeof(info);
    info.length = unsigned(world.samples.size() * sizeof(float));
    info.numchannels = 1;
    info.defaultfrequency = kRate;
    info.format = AUDIOKIT_SOUND_FORMAT_PCMFLOAT;
    world.system->createSound(reinterpret_cast<const char*>(world.samples.data()),
                              AUDIOKIT_LOOP_NORMAL | AUDIOKIT_OPENMEMORY | AUDIOKIT_OPENRAW, &info, &world.sound);
    world.out.resize(size_t(kBlock) * 2);
    s_World = &world;
    return s_World;
}

std::vector<AudioKit::Channel*> PlayVoices(MixerWorld& world, const std::vector<AudioKit::ChannelGroup*>& groups)
{
    std::vector<AudioKit::Channel*> voices;
    for (int i = 0; i < kVoices; ++i)
    {
        AudioKit::Channel* channel = nullptr;
        world.system->playSound(AUDIOKIT_CHANNEL_FREE, world.sound, true, &channel);
        channel->setChannelGroup(groups[size_t(i) % groups.size()]);
        channel->setPaused(false);
        voices.push_back(channel);
    }
    return voices;
}

// Once before timing: every voice plays and the block rendered holds sound.
bool VoicesAudible(MixerWorld& world, benchmark::State& state)
{
    int playing = 0;
    world.system->getChannelsPlaying(&playing);
    if (playing >= kVoices && BlockHasSound(world.out.data(), world.out.size()))
        return true;
    state.SkipWithError("the voices were not heard");
    return false;
}

// Eight groups: master, three children, four grandchildren; a fader on each,
// the send on group 1 into the receive on the master, a duck on group 2 fed
// by the same send target's neighbour, and five low-pass units.
TestMixerDescription MakeRenderMixer()
{
    TestMixerDescription d;
    std::vector<float> values;
    for (uint32_t g = 0; g < 8; ++g)
    {
        const int32_t parent = g == 0 ? -1 : g < 4 ? 0 : int32_t(g - 3);
        d.groups.push_back({std::string("G").append(std::to_string(g)), parent, 2 * g, 2 * g + 1});
        values.insert(values.end(), {g == 0 ? 0.0f : -3.0f, 1.0f});
        d.effects.push_back({-2, g, kNoIndex, kNoIndex, kNoIndex, false, {}});
    }
    const uint32_t duck = uint32_t(values.size());
    values.insert(values.end(), {-10, 2, 0.1f, 0.3f, 0, 10, 1});
    const uint32_t cutoff = uint32_t(values.size());
    values.push_back(2000.0f);
    d.effects.push_back({-4, 0, kNoIndex, kNoIndex, kNoIndex, false, {}});
    d.effects.push_back({-5,
                         2,
                         kNoIndex,
                         kNoIndex,
                         kNoIndex,
                         false,
                         {duck, duck + 1, duck + 2, duck + 3, duck + 4, duck + 5, duck + 6}});
    d.effects.push_back({-3, 1, 8, 2, kNoIndex, false, {}});
    for (uint32_t k = 0; k < kLowPasses; ++k)
        d.effects.push_back({AUDIOKIT_DSP_TYPE_LOWPASS, 3 + k, kNoIndex, kNoIndex, kNoIndex, false, {cutoff}});
    d.sideChainBuffers = 2;
    d.snapshots = {{"Main", values, {}, {}}};
    return d;
}

void MixerRender10s_Ours(benchmark::State& state)
{
    MixerWorld* world = GetMixerWorld(state);
    if (world == nullptr)
        return;
    AudioMixer* mixer = MakeLiveObject<AudioMixer>();
    mixer->SetConstant(BuildTestMixerConstant(MakeRenderMixer(), mixer->GetAllocator()));
    mixer->m_EnableSuspend = false;
    mixer->OnAfterLoad(0);
    std::vector<AudioKit::ChannelGroup*> groups;
    for (uint32_t g = 0; g < 8; ++g)
        groups.push_back(mixer->GetGroupChannelGroup(TestMixerGroupGUID(g)));
    std::vector<AudioKit::Channel*> voices = PlayVoices(*world, groups);
    mixer->Update(float(kBlock) / kRate);
    world->system->renderFrames(kBlock, world->out.data());
    if (!VoicesAudible(*world, state))
        return;
    for (auto _ : state)
    {
        for (unsigned int first = 0; first < kFrames; first += kBlock)
        {
            mixer->Update(float(kBlock) / kRate);
            world->system->renderFrames(kBlock, world->out.data());
        }
        benchmark::DoNotOptimize(world->out.data());
    }
    for (AudioKit::Channel* voice : voices)
        voice->stop();
    world->manager->RemoveMixer(mixer);
    DestroySingleObject(mixer);
    world->system->update();
}
BENCHMARK(MixerRender10s_Ours)->Unit(benchmark::kMillisecond);

void MixerRender10s_Peer(benchmark::State& state)
{
    MixerWorld* world = GetMixerWorld(state);
    if (world == nullptr)
        return;
    std::vector<AudioKit::ChannelGroup*> groups;
    std::vector<AudioKit::DSP*> units;
    for (int g = 0; g < 4; ++g)
    {
        AudioKit::ChannelGroup* group = nullptr;
        world->system->createChannelGroup("Bare", &group);
        world->manager->GetChannelGroup_FX_UseVolume()->addGroup(group);
        groups.push_back(group);
    }
    for (int k = 0; k < kLowPasses; ++k)
    {
        AudioKit::DSP* unit = nullptr;
        world->system->createDSPByType(AUDIOKIT_DSP_TYPE_LOWPASS, &unit);
        unit->setParameter(0, 2000.0f);
        groups[size_t(k) % groups.size()]->addDSP(unit, nullptr);
        units.push_back(unit);
    }
    std::vector<AudioKit::Channel*> voices = PlayVoices(*world, groups);
    world->system->renderFrames(kBlock, world->out.data());
    if (!VoicesAudible(*world, state))
        return;
    for (auto _ : state)
    {
        for (unsigned int first = 0; first < kFrames; first += kBlock)
            world->system->renderFrames(kBlock, world->out.data());
        benchmark::DoNotOptimize(world->out.data());
    }
    for (AudioKit::Channel* voice : voices)
        voice->stop();
    for (AudioKit::DSP* unit : units)
        unit->release();
    for (AudioKit::ChannelGroup* group : groups)
        group->release();
    world->system->update();
}
BENCHMARK(MixerRender10s_Peer)->Unit(benchmark::kMillisecond);

// One group (parameters 0 and 1) and 198 parameters of their own, every one
// moving from snapshot A to snapshot B over a transition longer than the run.
TestMixerDescription MakeUpdateMixer()
{
    TestMixerDescription d;
    d.groups = {{"Master", -1, 0, 1}};
    std::vector<float> a(kParameters), b(kParameters);
    for (int i = 0; i < kParameters; ++i)
    {
        a[size_t(i)] = i == 1 ? 1.0f : -float(i % 40);
        b[size_t(i)] = i == 1 ? 1.0f : -float((i * 7) % 40) - 1.0f;
    }
    d.snapshots = {{"A", a, {}, {}}, {"B", b, {}, {}}};
    return d;
}

void MixerUpdate1000_Ours(benchmark::State& state)
{
    MixerWorld* world = GetMixerWorld(state);
    if (world == nullptr)
        return;
    Kinemot::memory::KinemotAllocator allocator(kMemAudio);
    AudioMixerConstant* c = BuildTestMixerConstant(MakeUpdateMixer(), allocator);
    AudioMixerMemory* m = CreateAudioMixerMemory(*c, world->system, allocator, 0, false);
    for (auto _ : state)
    {
        TransitionToSnapshot(*m, 0, 0.0f);
        UpdateAudioMixer(*c, *m, world->system, 0.0f, 0.0f);
        TransitionToSnapshot(*m, 1, 100.0f);
        for (int u = 0; u < kUpdates; ++u)
            UpdateAudioMixer(*c, *m, world->system, 0.016f, 0.0f);
        benchmark::DoNotOptimize(m->currentValues);
    }
    DestroyAudioMixerMemory(m, *c, world->system, allocator);
    DestroyAudioMixerConstant(c, allocator);
}
BENCHMARK(MixerUpdate1000_Ours)->Unit(benchmark::kMicrosecond);

void MixerUpdate1000_Peer(benchmark::State& state)
{
    const TestMixerDescription d = MakeUpdateMixer();
    const std::vector<float>& a = d.snapshots[0].values;
    const std::vector<float>& b = d.snapshots[1].values;
    std::vector<float> values(kParameters);
    for (auto _ : state)
    {
        float progress = 0.0f;
        for (int u = 0; u < kUpdates; ++u)
        {
            progress = std::min(progress + 0.016f / 100.0f, 1.0f);
            for (int i = 0; i < kParameters; ++i)
                values[size_t(i)] = a[size_t(i)] == b[size_t(i)]
                                        ? b[size_t(i)]
                                        : a[size_t(i)] + progress * (b[size_t(i)] - a[size_t(i)]);
            benchmark::DoNotOptimize(values.data());
        }
    }
}
BENCHMARK(MixerUpdate1000_Peer)->Unit(benchmark::kMicrosecond);
}  // namespace
