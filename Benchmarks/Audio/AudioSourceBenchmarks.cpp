// 10 s at 60 updates a second of 32 moving 3D sources through the audio
// manager, against the same 32 voices placed by direct kit calls from a
// plain loop; and 1,000 one-shots in one frame played to their end, against
// 1,000 direct kit plays of the same sound.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Benchmarks/Audio/AudioBenchmarkManager.h"
#include "Platform/AudioKit/AudioKitSoundBank.h"
#include "Platform/AudioKit/AudioKitTesting.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/sound/SoundHandle.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileSystemSetup.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Managers/Tests/ManagersTestSupport.h"

namespace
{
// Update rate, clip rate and buffer sizes hang together: the clip is written at kRate, and the
// sizes below are counted in frames of that rate.
constexpr int kRate = 48000;
constexpr int kUpdates = 600;
// 48000 / 60 gives exactly 800 frames, so 600 updates render 480,000 frames, which is 10 s with no
// remainder lost.
constexpr unsigned int kFramesPerUpdate = kRate / 60;
constexpr int kSources = 32;
constexpr int kOneShots = 1000;
// A tenth of a second at 48 kHz. The one-shot benchmarks render past this length to reach the
// clip's end, while the moving sources have to loop it.
constexpr uint32_t kClipFrames = 4800;

// Made for each benchmark run and taken down at its end: the manager is
// shared by every audio benchmark of the program, and sources left enabled
// in it keep their channel groups, which every later render of that system
// mixed (32 sources kept 64 groups, slowing the filter pair by half).
struct SourceWorld
{
    AudioManager* manager = nullptr;
    AudioClip* clip = nullptr;
    std::vector<Vantu::GameObject*> speakers;
    std::vector<AudioSource*> sources;
    // One update of interleaved stereo, 800 * 2 = 1600 floats, reused by every render that keeps
    // its samples.
    std::vector<float> out;

    SourceWorld() = default;
    SourceWorld(const SourceWorld&) = delete;
    SourceWorld& operator=(const SourceWorld&) = delete;
    // Speakers go before the clip, so that no source is left using it when it is destroyed. The
    // null checks let a world that MakeSourceWorld gave up on halfway be taken down the same way.
    // The manager is not owned here; it gets one update after the removals.
    ~SourceWorld()
    {
        for (Vantu::GameObject* speaker : speakers)
            DestroyObjectHighLevel(speaker);
        if (clip != nullptr)
            DestroySingleObject(clip);
        if (manager != nullptr)
            manager->Update();
    }
};

// The clip's bank, written once: clips name their data relative to the data
// folder, here the temporary folder.
struct ClipBank
{
    // Empty when the bank could not be written; MakeSourceWorld tests this before it uses the
    // size.
    std::string name;
    size_t size = 0;
};

// Both statics are set up on the first call and last until the program ends, so every later world
// loads the same file. A failure is kept as well: the empty bank is returned again and no second
// write is tried.
const ClipBank& WrittenClipBank()
{
    static TemporaryFile file;
    static const ClipBank bank = []
    {
        AudioKit::SoundBankWriter writer;
        std::vector<float> samples(size_t(kClipFrames) * 2);
        // A quiet sawtooth: value 0 gives -100 / 400 = -0.25 and value 199 gives 99 / 400 =
        // 0.2475. The index runs over interleaved values, so a period of 200 is 100 frames, or 480
        // Hz. The cast to int comes before the subtraction because an unsigned result would wrap
        // below 100.
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = float(int(i % 200) - 100) / 400.0f;
        writer.AddPCMFloat(samples.data(), kClipFrames, 2, kRate);
        const std::vector<uint8_t> bytes = writer.Write();
        // The process id keeps two benchmark programs running at once from writing the same file.
        std::string name = "vantu-source-bench-" + std::to_string(::getpid()) + ".vsbk";
        FILE* out = fopen(("/tmp/" + name).c_str(), "wb");
        if (out == nullptr)
            return ClipBank();
        file.path = "/tmp/" + name;
        const bool written = fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
        // fclose is called first, so the file is closed even after a short write, and an error
        // while flushing the last bytes also counts as a failure.
        return fclose(out) == 0 && written ? ClipBank{name, bytes.size()} : ClipBank();
    }();
    return bank;
}

// Builds the clip and 32 looping sources, all stopped, for both sides of each comparison. On
// failure it has already marked the state as skipped and returns null, so callers only need to
// return.
std::unique_ptr<SourceWorld> MakeSourceWorld(benchmark::State& state)
{
    EnsureEngineClassesInitialized();
    CreateFileSystem();
    auto world = std::make_unique<SourceWorld>();
    world->manager = &BenchmarkAudioManager();
    const ClipBank& bank = WrittenClipBank();
    if (bank.name.empty() || world->manager->GetAudioKitSystem() == nullptr)
    {
        state.SkipWithError("no audio system");
        return nullptr;
    }
    world->clip = MakeLiveObject<AudioClip>();
    world->clip->m_Resource.m_Source = bank.name;
    world->clip->m_Resource.m_Size = bank.size;
    world->clip->m_Channels = 2;
    world->clip->m_Frequency = kRate;
    // The clip names its bank without a folder, so the current directory must be /tmp while
    // LoadSound runs. The old one is put back at once, because other code shares this setting.
    const std::string previousDirectory = FileSystem::SetCurrentDirectory("/tmp");
    world->clip->LoadSound();
    FileSystem::SetCurrentDirectory(previousDirectory.c_str());
    for (int i = 0; i < kSources; ++i)
    {
        Vantu::GameObject* speaker = CreateGameObject("Speaker", "Transform", nullptr);
        // Recorded before the component is added, so that the early return below still leaves the
        // speaker to the world's destructor.
        world->speakers.push_back(speaker);
        std::string error;
        AudioSource* source = static_cast<AudioSource*>(AddComponentByName(*speaker, "AudioSource", &error));
        if (source == nullptr)
        {
            state.SkipWithError(error.c_str());
            return nullptr;
        }
        source->CheckConsistency();
        source->SetAudioClip(world->clip);
        // The clip lasts 0.1 s and the timed run 10 s; without looping the sources would fall
        // silent after six updates.
        source->SetLoop(true);
        world->sources.push_back(source);
    }
    world->out.resize(size_t(kFramesPerUpdate) * 2);
    const float zero[3] = {0, 0, 0}, up[3] = {0, 1, 0}, forward[3] = {0, 0, 1};
    // The listener stays at the origin facing +z, the side on which PathPoint places every source.
    world->manager->SetListenerAttributes(zero, zero, up, forward);
    return world;
}

// A circle of radius 5 around z = 6, so z stays between 1 and 11. Sources are one radian apart and
// move at one radian a second: source 0 starts at (0, 0, 11). Heights repeat every four sources as
// 0, 0.5, 1 and 1.5.
Vector3f PathPoint(int source, int update)
{
    const float t = float(update) / 60.0f + float(source);
    return Vector3f(5.0f * std::sin(t), 0.5f * float(source % 4), 5.0f * std::cos(t) + 6.0f);
}

// Once before timing: the sources play in the system the benchmark renders.
bool SourcesAudible(SourceWorld& world, benchmark::State& state)
{
    for (AudioSource* source : world.sources)
        source->Play(0.0);
    world.manager->Update();
    world.manager->GetAudioKitSystem()->renderFrames(kFramesPerUpdate, world.out.data());
    int playing = 0;
    world.manager->GetAudioKitSystem()->getChannelsPlaying(&playing);
    // Both tests are needed: channels can count as playing while the mix is silent. The count is a
    // minimum because the system is shared and may hold other channels.
    const bool heard = playing >= kSources && BlockHasSound(world.out.data(), world.out.size());
    // Stopped before the verdict is reported, so the timed loop starts with idle sources and a
    // failure leaves none playing.
    for (AudioSource* source : world.sources)
        source->Stop(true);
    world.manager->Update();
    if (!heard)
        state.SkipWithError("the sources were not heard");
    return heard;
}

// Each iteration starts the sources, runs the 600 updates and stops them again, so starting and
// stopping are part of the measured time.
void Sources3D10s_Ours(benchmark::State& state)
{
    const std::unique_ptr<SourceWorld> world = MakeSourceWorld(state);
    if (world == nullptr || !SourcesAudible(*world, state))
        return;
    for (auto _ : state)
    {
        for (AudioSource* source : world->sources)
            source->Play(0.0);
        for (int update = 0; update < kUpdates; ++update)
        {
            // Positions are set before the manager's update and the render follows it, so each
            // block is mixed from that update's places.
            for (int i = 0; i < kSources; ++i)
                world->speakers[size_t(i)]->GetTransform()->SetPosition(PathPoint(i, update));
            world->manager->Update();
            world->manager->GetAudioKitSystem()->renderFrames(kFramesPerUpdate, world->out.data());
        }
        for (AudioSource* source : world->sources)
            source->Stop(true);
        world->manager->Update();
        benchmark::DoNotOptimize(world->out.data());
    }
}

// Uses the same world for its clip and channel group but never plays the sources, so only the
// channels started here carry sound.
void Sources3D10s_Peer(benchmark::State& state)
{
    const std::unique_ptr<SourceWorld> world = MakeSourceWorld(state);
    if (world == nullptr)
        return;
    AudioKit::System* system = world->manager->GetAudioKitSystem();
    AudioKit::Sound* sound = world->clip->GetSound()->GetAudioKitSound();
    std::vector<AudioKit::Channel*> channels(kSources);
    std::vector<Vector3f> last(kSources);
    for (auto _ : state)
    {
        for (int i = 0; i < kSources; ++i)
        {
            // Started paused, so that loop mode, 3D mode and group are in place before the first
            // sample is mixed.
            system->playSound(AUDIOKIT_CHANNEL_FREE, sound, true, &channels[size_t(i)]);
            channels[size_t(i)]->setMode(AUDIOKIT_LOOP_NORMAL | AUDIOKIT_3D);
            channels[size_t(i)]->setChannelGroup(world->manager->GetChannelGroup_FX_UseVolume());
            channels[size_t(i)]->setPaused(false);
            // Makes the first velocity zero. Without it, a second iteration would measure the jump
            // from the path's last point back to its first as a huge speed.
            last[size_t(i)] = PathPoint(i, 0);
        }
        for (int update = 0; update < kUpdates; ++update)
        {
            for (int i = 0; i < kSources; ++i)
            {
                const Vector3f p = PathPoint(i, update);
                // Distance per update times 60 updates a second gives units a second: about 0.083
                // * 60 = 5 on this circle.
                const Vector3f v = (p - last[size_t(i)]) * 60.0f;
                last[size_t(i)] = p;
                const AUDIOKIT_VECTOR position = {p.x, p.y, p.z}, velocity = {v.x, v.y, v.z};
                channels[size_t(i)]->set3DAttributes(&position, &velocity);
            }
            system->update();
            system->renderFrames(kFramesPerUpdate, world->out.data());
        }
        // Looping channels do not end by themselves and would pile up over the iterations.
        for (AudioKit::Channel* channel : channels)
            channel->stop();
        system->update();
        benchmark::DoNotOptimize(world->out.data());
    }
}

void OneShots1000_Ours(benchmark::State& state)
{
    const std::unique_ptr<SourceWorld> world = MakeSourceWorld(state);
    if (world == nullptr)
        return;
    AudioSource* source = world->sources[0];
    for (auto _ : state)
    {
        // All the plays come from one source. At volume 0.001 a thousand overlapping copies of a
        // 0.25 peak add up to about 0.25 instead of clipping.
        for (int i = 0; i < kOneShots; ++i)
            source->PlayOneShot(*world->clip, 0.001f);
        world->manager->Update();
        // 5824 frames, the clip's 4800 and a margin, with no buffer because the samples are not
        // looked at. The update after it lets the manager see which voices have ended.
        world->manager->GetAudioKitSystem()->renderFrames(kClipFrames + 1024, nullptr);
        world->manager->Update();
        // Voices past the real-voice count wait as virtual voices: end them.
        source->Stop(true);
        world->manager->Update();
    }
}

void OneShots1000_Peer(benchmark::State& state)
{
    const std::unique_ptr<SourceWorld> world = MakeSourceWorld(state);
    if (world == nullptr)
        return;
    AudioKit::System* system = world->manager->GetAudioKitSystem();
    AudioKit::Sound* sound = world->clip->GetSound()->GetAudioKitSound();
    std::vector<AudioKit::Channel*> channels(kOneShots);
    for (auto _ : state)
    {
        for (int i = 0; i < kOneShots; ++i)
        {
            AudioKit::Channel*& channel = channels[size_t(i)];
            // Checked on every play, since the calls below need a channel. The index in the error
            // message tells how many plays had succeeded before it.
            const AUDIOKIT_RESULT result = system->playSound(AUDIOKIT_CHANNEL_FREE, sound, true, &channel);
            if (result != AUDIOKIT_OK)
            {
                state.SkipWithError(
                    (std::string(AudioKit_ErrorString(result)) + " after " + std::to_string(i)).c_str());
                return;
            }
            channel->setVolume(0.001f);
            channel->setChannelGroup(world->manager->GetChannelGroup_FX_UseVolume());
            channel->setPaused(false);
        }
        system->update();
        system->renderFrames(kClipFrames + 1024, nullptr);
        system->update();
        for (AudioKit::Channel* channel : channels)
            channel->stop();
        system->update();
    }
}
}  // namespace

// Each benchmark builds its own world, so they can run alone or in any order.
BENCHMARK(Sources3D10s_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(Sources3D10s_Peer)->Unit(benchmark::kMillisecond);
BENCHMARK(OneShots1000_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(OneShots1000_Peer)->Unit(benchmark::kMillisecond);
