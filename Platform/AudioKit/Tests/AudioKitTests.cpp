/*
 * Drives the kit through its public interface, with the no-sound output in place of a device. The
 * fixture installs a counting allocator and a log collector, creates a System and, after the test,
 * checks that every block came back. Most tests call Open, play generated sounds, pull frames with
 * Render and compare samples, clock and positions with worked values. The log, the channel events
 * and the block counts are globals filled by plain callbacks, so SetUp clears them before each
 * test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Platform/AudioKit/AudioKit.h"
#include "Platform/AudioKit/AudioKitSoundBank.h"
#include "Platform/AudioKit/AudioKitTesting.h"
#include "Platform/AudioKit/Tests/AudioKitTestSignals.h"

namespace
{
using namespace AudioKit;

std::vector<std::string> g_KitLog;
void CollectLog(const char* line)
{
    g_KitLog.push_back(line);
}

// Every kit block, counted by memory type, so that a test can see the kit
// give back what it took.
std::map<void*, AUDIOKIT_MEMORY_TYPE> g_Blocks;
// Counts allocations by type. Freeing does not lower it, so it tells that a type was used, not how
// much of it is still held; g_Blocks answers that.
std::map<AUDIOKIT_MEMORY_TYPE, int> g_BlocksByType;
// The largest block of decoded samples, and of file bytes, asked for.
unsigned int g_LargestSampleBlock = 0;
unsigned int g_LargestFileBlock = 0;
// A size of 0 is raised to 1 because malloc(0) may return null, and each block needs an address of
// its own as its key in g_Blocks.
void* CountingAlloc(unsigned int size, AUDIOKIT_MEMORY_TYPE type)
{
    void* p = malloc(size != 0 ? size : 1);
    g_Blocks[p] = type;
    ++g_BlocksByType[type];
    if (type == AUDIOKIT_MEMORY_SAMPLEDATA)
        g_LargestSampleBlock = std::max(g_LargestSampleBlock, size);
    if (type == AUDIOKIT_MEMORY_STREAM_FILE)
        g_LargestFileBlock = std::max(g_LargestFileBlock, size);
    return p;
}
// The old address is dropped before realloc, which may move the block; the address it returns is
// entered again even when it is the same. A null p works too: nothing is erased and realloc
// allocates.
void* CountingRealloc(void* p, unsigned int size, AUDIOKIT_MEMORY_TYPE type)
{
    g_Blocks.erase(p);
    void* q = realloc(p, size);
    g_Blocks[q] = type;
    return q;
}
void CountingFree(void* p, AUDIOKIT_MEMORY_TYPE)
{
    g_Blocks.erase(p);
    free(p);
}

std::vector<AUDIOKIT_CHANNEL_CALLBACKTYPE> g_ChannelEvents;
// Keeps only the type of each event, in the order of arrival, so a test can tell both what was
// reported and during which call.
AUDIOKIT_RESULT RecordChannelEvent(Channel*, AUDIOKIT_CHANNEL_CALLBACKTYPE type, void*, void*)
{
    g_ChannelEvents.push_back(type);
    return AUDIOKIT_OK;
}

// Owns one System per test. A test that needs the mixer calls Open itself, since some choose other
// voice counts or put forced results or a capture in place before init.
class AudioKitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_KitLog.clear();
        g_ChannelEvents.clear();
        g_Blocks.clear();
        g_BlocksByType.clear();
        g_LargestSampleBlock = 0;
        g_LargestFileBlock = 0;
        Testing_SetLogCallback(CollectLog);
        // The counting functions go in before the System is created, so that its own blocks are
        // counted too and are later freed by the function that matches their allocation.
        Memory_Initialize(nullptr, 0, CountingAlloc, CountingRealloc, CountingFree, AUDIOKIT_MEMORY_ALL);
        ASSERT_EQ(AUDIOKIT_OK, System_Create(&m_System));
        ASSERT_EQ(AUDIOKIT_OK, m_System->setOutput(AUDIOKIT_OUTPUTTYPE_NOSOUND));
    }
    // The order matters: the System is released first, as its blocks are live until then, then the
    // block list is checked, and only then do the default allocators return. m_System is null when
    // a test has already released it.
    void TearDown() override
    {
        if (m_System != nullptr)
            m_System->release();
        EXPECT_TRUE(g_Blocks.empty()) << g_Blocks.size() << " kit blocks were not given back";
        Memory_Initialize(nullptr, 0, nullptr, nullptr, nullptr, AUDIOKIT_MEMORY_ALL);
        Testing_SetLogCallback(nullptr);
        // A result forced with a negative count would otherwise go on answering calls in later
        // tests.
        Testing_ClearForcedResults();
    }
    // Sets rate, block size and real voice count before init. voices is the number of channels
    // that can be played at once, realVoices the number that can be heard; a test that makes them
    // differ gets silent voices.
    void Open(int rate = 48000, int voices = 32, int realVoices = 32, unsigned int block = 256)
    {
        ASSERT_EQ(AUDIOKIT_OK,
                  m_System->setSoftwareFormat(rate, AUDIOKIT_SOUND_FORMAT_PCMFLOAT, 0, 8, AUDIOKIT_RESAMPLER_LINEAR));
        ASSERT_EQ(AUDIOKIT_OK, m_System->setDSPBufferSize(block, 4));
        ASSERT_EQ(AUDIOKIT_OK, m_System->setSoftwareChannels(realVoices));
        ASSERT_EQ(AUDIOKIT_OK, m_System->init(voices, 0, nullptr));
    }
    // OPENRAW data has no header, so the info must give channels, rate, format and the length in
    // bytes: 4800 samples are 19200 bytes. Many callers pass a temporary vector that is gone
    // before the first Render, so the tests need the sound not to depend on it after createSound.
    Sound* MonoSound(const std::vector<float>& samples, int rate, AUDIOKIT_MODE mode = AUDIOKIT_DEFAULT)
    {
        AUDIOKIT_CREATESOUNDEXINFO info = {};
        info.cbsize = sizeof(info);
        info.length = unsigned(samples.size() * sizeof(float));
        info.numchannels = 1;
        info.defaultfrequency = rate;
        info.format = AUDIOKIT_SOUND_FORMAT_PCMFLOAT;
        Sound* sound = nullptr;
        EXPECT_EQ(AUDIOKIT_OK, m_System->createSound(reinterpret_cast<const char*>(samples.data()),
                                                     mode | AUDIOKIT_OPENMEMORY | AUDIOKIT_OPENRAW, &info, &sound));
        return sound;
    }
    // Hands the result back instead of expecting success, since many tests want the refusal. The
    // sound starts as null, so an open that fails without setting it returns null.
    Sound* FromMemory(const std::vector<uint8_t>& bytes, AUDIOKIT_MODE mode, AUDIOKIT_RESULT* result,
                      AUDIOKIT_SOUND_TYPE suggested = AUDIOKIT_SOUND_TYPE_UNKNOWN)
    {
        AUDIOKIT_CREATESOUNDEXINFO info = {};
        info.cbsize = sizeof(info);
        info.length = unsigned(bytes.size());
        info.suggestedsoundtype = suggested;
        Sound* sound = nullptr;
        *result = m_System->createSound(reinterpret_cast<const char*>(bytes.data()), mode | AUDIOKIT_OPENMEMORY, &info,
                                        &sound);
        return sound;
    }
    // Two floats to a frame, left first: the tests' Render(16)[10] is the left sample of frame 5.
    // Each call goes on from where the last one ended.
    std::vector<float> Render(unsigned int frames)
    {
        std::vector<float> out(size_t(frames) * 2);
        EXPECT_EQ(AUDIOKIT_OK, m_System->renderFrames(frames, out.data()));
        return out;
    }
    // The clock comes as two 32-bit halves; the high one is widened before the shift, so hi = 1
    // and lo = 5 give 4294967301 instead of losing the high half.
    uint64_t Clock()
    {
        unsigned int hi = 0, lo = 0;
        m_System->getDSPClock(&hi, &lo);
        return (uint64_t(hi) << 32) | lo;
    }
    System* m_System = nullptr;
};

// A download still arriving claims the largest 32-bit size: what the kit
// holds follows the bytes the reads deliver, not the claim.
struct ArrivingFile
{
    static constexpr unsigned int kArrived = 5000;
    // userdata is a counter of the bytes already read, allocated here and deleted in Close. The
    // handle is a made-up non-null value that no callback dereferences.
    static AUDIOKIT_RESULT Open(const char*, int, unsigned int* size, void** handle, void** userdata)
    {
        *size = 0xFFFFFFFFu;
        *handle = reinterpret_cast<void*>(1);
        *userdata = new unsigned int(0);
        return AUDIOKIT_OK;
    }
    static AUDIOKIT_RESULT Close(void*, void* userdata)
    {
        delete static_cast<unsigned int*>(userdata);
        return AUDIOKIT_OK;
    }
    // position never passes kArrived, so the subtraction cannot wrap. A first read of 4096 bytes
    // is filled and answers OK; the next one gets the last 904 with the end-of-file result, and
    // later ones get 0 bytes with the same result.
    static AUDIOKIT_RESULT Read(void*, void* buffer, unsigned int size, unsigned int* got, void* userdata)
    {
        unsigned int& position = *static_cast<unsigned int*>(userdata);
        const unsigned int n = std::min(size, kArrived - position);
        memset(buffer, 0x4F, n);
        position += n;
        *got = n;
        return n < size ? AUDIOKIT_ERR_FILE_EOF : AUDIOKIT_OK;
    }
    static AUDIOKIT_RESULT Seek(void*, unsigned int, void*) { return AUDIOKIT_OK; }
};

TEST_F(AudioKitTest, FileOfClaimedSizeHoldsOnlyTheBytesThatArrived)
{
    Open();
    ASSERT_EQ(AUDIOKIT_OK, m_System->setFileSystem(ArrivingFile::Open, ArrivingFile::Close, ArrivingFile::Read,
                                                   ArrivingFile::Seek, nullptr, nullptr, -1));
    AUDIOKIT_CREATESOUNDEXINFO info = {};
    info.cbsize = sizeof(info);
    info.suggestedsoundtype = AUDIOKIT_SOUND_TYPE_OGGVORBIS;
    Sound* sound = nullptr;
    // The result is not checked, since the test is about the memory asked for on the way, whether
    // or not the open succeeds.
    m_System->createSound("arriving.ogg", AUDIOKIT_CREATESTREAM, &info, &sound);
    if (sound != nullptr)
        sound->release();
    // The lower bound shows that file blocks were asked for at all; without it, an open that gave
    // up early would pass the upper bound.
    EXPECT_GT(g_LargestFileBlock, 0u);
    EXPECT_LE(g_LargestFileBlock, 1u << 20) << "the kit sized its buffer from the claimed length";
}

TEST_F(AudioKitTest, GroupTreeAnswersParentQueriesAndReleaseMovesChildrenToMaster)
{
    Open();
    ChannelGroup* master = nullptr;
    ASSERT_EQ(AUDIOKIT_OK, m_System->getMasterChannelGroup(&master));
    ChannelGroup *a = nullptr, *b = nullptr;
    ASSERT_EQ(AUDIOKIT_OK, m_System->createChannelGroup("A", &a));
    ASSERT_EQ(AUDIOKIT_OK, m_System->createChannelGroup("B", &b));
    ASSERT_EQ(AUDIOKIT_OK, a->addGroup(b));
    ChannelGroup* parent = nullptr;
    b->getParentGroup(&parent);
    EXPECT_EQ(a, parent);
    a->getParentGroup(&parent);
    EXPECT_EQ(master, parent);
    master->getParentGroup(&parent);
    EXPECT_EQ(nullptr, parent);
    int count = 0;
    master->getNumGroups(&count);
    // B now hangs under A, so the master counts only its direct child A.
    EXPECT_EQ(1, count);
    // A group cannot hold its own ancestor.
    EXPECT_EQ(AUDIOKIT_ERR_INVALID_PARAM, b->addGroup(a));
    ASSERT_EQ(AUDIOKIT_OK, a->release());
    // Releasing A must neither release B nor leave it pointing at a parent that is gone; its name
    // is read afterwards to show that it is still whole.
    b->getParentGroup(&parent);
    EXPECT_EQ(master, parent);
    char name[8];
    b->getName(name, sizeof(name));
    EXPECT_STREQ("B", name);
}

TEST_F(AudioKitTest, ClockAdvancesByExactlyTheFramesRendered)
{
    Open(48000, 32, 32, 256);
    uint64_t expected = 0;
    // The sizes fall around the block of 256: 1 and 255 fill the first block together, 257 and
    // 1000 end inside one, and 0 must not move the clock. The total is 1769.
    for (unsigned int frames : {1u, 255u, 256u, 257u, 1000u, 0u})
    {
        Render(frames);
        expected += frames;
        EXPECT_EQ(expected, Clock()) << frames;
    }
}

TEST_F(AudioKitTest, DCVoiceIsResampledGainedAndPanned)
{
    Open(48000);
    // A constant signal is unchanged by interpolation, so the output shows gain and pan alone: 0.8
    // * 0.5 = 0.4 on the left and nothing on the right. The voice starts paused so that both are
    // set before its first frame.
    Sound* dc = MonoSound(std::vector<float>(22050, 0.8f), 22050, AUDIOKIT_LOOP_NORMAL);
    Channel* channel = nullptr;
    ASSERT_EQ(AUDIOKIT_OK, m_System->playSound(AUDIOKIT_CHANNEL_FREE, dc, true, &channel));
    channel->setVolume(0.5f);
    channel->setPan(-1.0f);
    channel->setPaused(false);
    std::vector<float> out = Render(4800);
    for (size_t f = 0; f < 4800; f += 97)
    {
        EXPECT_NEAR(0.4f, out[f * 2], 1e-6f);
        EXPECT_NEAR(0.0f, out[f * 2 + 1], 1e-6f);
    }
    // 4800 output frames at 48 kHz read 2205 source frames at 22,050 Hz.
    unsigned int position = 0;
    channel->getPosition(&position, AUDIOKIT_TIMEUNIT_PCM);
    EXPECT_NEAR(2205.0, double(position), 1.0);
}

TEST_F(AudioKitTest, ImpulseIsInterpolatedLinearly)
{
    Open(48000);
    std::vector<float> impulse(64, 0.0f);
    impulse[1] = 1.0f;
    Sound* sound = MonoSound(impulse, 24000);
    Channel* channel = nullptr;
    ASSERT_EQ(AUDIOKIT_OK, m_System->playSound(AUDIOKIT_CHANNEL_FREE, sound, false, &channel));
    // Each output frame moves half a source frame: frame 1 reads position 0.5, between 0 and 1,
    // and gives 0.5; frame 2 reads the impulse itself; frame 3 reads position 1.5 and gives 0.5
    // again.
    std::vector<float> out = Render(8);
    // Half-rate source: every other output frame falls between two samples.
    const float expected[] = {0.0f, 0.5f, 1.0f, 0.5f, 0.0f, 0.0f};
    for (size_t f = 0; f < 6; ++f)
        EXPECT_NEAR(expected[f], out[f * 2], 1e-6f) << f;
}

TEST_F(AudioKitTest, GroupVolumeScalesTheSignalAndPausedGroupsHoldTheirVoices)
{
    Open(48000);
    ChannelGroup* group = nullptr;
    m_System->createChannelGroup("G", &group);
    Sound* dc = MonoSound(std::vector<float>(48000, 1.0f), 48000, AUDIOKIT_LOOP_NORMAL);
    Channel* channel = nullptr;
    m_System->playSound(AUDIOKIT_CHANNEL_FREE, dc, false, &channel);
    channel->setChannelGroup(group);
    group->setVolume(0.5f);
    // The mixer volume never reaches the direct signal.
    group->setVolume2(0.5f);
    EXPECT_NEAR(0.5f, Render(16)[10], 1e-6f);
    group->setPaused(true);
    EXPECT_EQ(0.0f, Render(16)[10]);
    unsigned int position = 0;
    channel->getPosition(&position, AUDIOKIT_TIMEUNIT_PCM);
    // Still the 16 frames of the first render: the paused render was silent and did not move the
    // voice on.
    EXPECT_EQ(16u, position);
}

TEST_F(AudioKitTest, GroupPitchMultipliesDownTheTreeAndMixerVolumeIsClamped)
{
    Open(48000);
    ChannelGroup* parent = nullptr;
    ChannelGroup* child = nullptr;
    m_System->createChannelGroup("parent", &parent);
    m_System->createChannelGroup("child", &child);
    parent->addGroup(child);
    std::vector<float> ramp(4800);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = float(i) / 4800.0f;
    Sound* sound = MonoSound(ramp, 48000, AUDIOKIT_LOOP_OFF);
    Channel* channel = nullptr;
    m_System->playSound(AUDIOKIT_CHANNEL_FREE, sound, false, &channel);
    channel->setChannelGroup(child);
    parent->setPitch(2.0f);
    child->setPitch(1.5f);
    // The pitches multiply to 2 * 1.5 = 3, so 100 output frames read 300 source frames.
    Render(100);
    unsigned int position = 0;
    channel->getPosition(&position, AUDIOKIT_TIMEUNIT_PCM);
    EXPECT_EQ(300u, position);
    Channel* found = nullptr;
    EXPECT_EQ(AUDIOKIT_OK, child->getChannel(0, &found));
    EXPECT_EQ(channel, found);
    // The child holds one voice, so index 1 is past its end; the parent holds none of its own,
    // since voices of child groups do not count for it.
    EXPECT_NE(AUDIOKIT_OK, child->getChannel(1, &found));
    EXPECT_NE(AUDIOKIT_OK, parent->getChannel(0, &found));
    EXPECT_NE(AUDIOKIT_OK, child->setPitch(-1.0f));
    // Each pair is the value set and the value read back: above 1000 gives 1000, below 0 gives 0,
    // NaN gives 0, and 2.5 is kept.
    const float cases[][2] = {{5000.0f, 1000.0f}, {-3.0f, 0.0f}, {std::nanf(""), 0.0f}, {2.5f, 2.5f}};
    for (const auto& c : cases)
    {
        child->setVolume2(c[0]);
        // Starts at a value that no case expects, so a getter that wrote nothing would fail.
        float got = -1.0f;
        child->getVolume2(&got);
        EXPECT_EQ(c[1], got) << c[0];
    }
}

TEST_F(AudioKitTest, VoiceThatRunsOutEndsAtTheNextUpdate)
{
    Open(48000);
    Sound* sound = MonoSound(std::vector<float>(100, 0.5f), 48000);
    Channel* channel = nullptr;
    m_System->playSound(AUDIOKIT_CHANNEL_FREE, sound, false, &channel);
    channel->setCallback(RecordChannelEvent);
    // The sound has 100 frames, so it runs out inside this render of 256.
    Render(256);
    // Never from the mixer: the end waits for the caller's update.
    EXPECT_TRUE(g_ChannelEvents.empty());
    // Between running out and the update the handle still answers, with playing already false. The
    // update reports the end and gives the channel up, so the setVolume after it finds an invalid
    // handle.
    bool playing = true;
    EXPECT_EQ(AUDIOKIT_OK, channel->isPlaying(&playing));
    EXPECT_FALSE(playing);
    m_System->update();
    ASSERT_EQ(1u, g_ChannelEvents.size());
    EXPECT_EQ(AUDIOKIT_CHANNEL_CALLBACKTYPE_END, g_ChannelEvents[0]);
    EXPECT_EQ(AUDIOKIT_ERR_INVALID_HANDLE, channel->setVolume(1.0f));
}

TEST_F(AudioKitTest, StopReportsTheEndAtOnce)
{
    Open(48000);
    Sound* sound = MonoSound(std::vector<float>(1000, 0.5f), 48000);
    Channel* channel = nullptr;
    m_System->playSound(AUDIOKIT_CHANNEL_FREE, sound, false, &channel);
    channel->setCallback(RecordChannelEvent);
    // No update or render comes between stop and the check, so the event must have been reported
    // from inside stop itself. The handle is invalid from then on, and a second stop is refused.
    EXPECT_EQ(AUDIOKIT_OK, channel->stop());
    EXPECT_EQ(1u, g_ChannelEvents.size());
    EXPECT_EQ(AUDIOKIT_ERR_INVALID_HANDLE, channel->stop());
}

// Stops in any order, without a mix between them, leave every other voice
// counted, found and heard, and a voice started afterwards in a high slot too.
TEST_F(AudioKitTest, StoppedVoicesLeaveTheOthersCountedFoundAndHeard)
{
    Open(48000, 8, 8);
    ChannelGroup* group = nullptr;
    m_System->createChannelGroup("G", &group);
    Sound* dc = MonoSound(std::vector<float>(4800, 1.0f), 48000, AUDIOKIT_LOOP_NORMAL);
    Channel* voices[4] = {};
    for (int i = 0; i < 4; ++i)
    {
        ASSERT_EQ(AUDIOKIT_OK, m_System->playSound(AUDIOKIT_CHANNEL_FREE, dc, true, &voices[i]));
        voices[i]->setChannelGroup(group);
        // The volumes are 1, 2, 4 and 8 sixteenths, so every set of voices has a sum of its own
        // and one rendered sample tells which are heard.
        voices[i]->setVolume(float(1 << i) / 16.0f);
        voices[i]->setPaused(false);
    }
    auto count = [&]
    {
        int n = -1;
        group->getNumChannels(&n);
        return n;
    };
    // Starts from null, so an index the group refuses does not pass for a voice left over from an
    // earlier query.
    auto found = [&](int index)
    {
        Channel* channel = nullptr;
        group->getChannel(index, &channel);
        return channel;
    };
    voices[3]->stop();
    EXPECT_EQ(3, count());
    voices[1]->stop();
    EXPECT_EQ(2, count());
    // Voices 0 and 2 are left, and index 1 is the second of them: the index counts the group's
    // remaining voices, not their slots.
    EXPECT_EQ(voices[2], found(1));
    // The highest voice left goes: the walk must stop above the lowest.
    voices[2]->stop();
    EXPECT_EQ(1, count());
    EXPECT_EQ(voices[0], found(0));
    EXPECT_NEAR(1.0f / 16.0f, Render(16)[10], 1e-6f);
    Channel* high = nullptr;
    // Asks for slot 6 of 8 by number, leaving empty slots between it and voice 0, so a walk that
    // stops at the first gap would miss it.
    ASSERT_EQ(AUDIOKIT_OK, m_System->playSound(6, dc, false, &high));
    high->setChannelGroup(group);
    EXPECT_EQ(2, count());
    EXPECT_EQ(high, found(1));
    // Both voices are heard: 1.0 from the new one at full volume and 1/16 from voice 0.
    EXPECT_NEAR(1.0f + 1.0f / 16.0f, Render(16)[10], 1e-6f);
    voices[0]->stop();
    high->stop();
    EXPECT_EQ(0, count());
    EXPECT_EQ(0.0f, Render(16)[10]);
}

TEST_F(AudioKitTest, VirtualVoicesPastTheRealCountStaySilentAndAllocationStopsAtTheVirtualCount)
{
    // Two channels can play but only one can be heard, so the third playSound has no channel left
    // to take.
    Open(48000, 2, 1);
    Sound* dc = MonoSound(std::vector<float>(4800, 1.0f), 48000, AUDIOKIT_LOOP_NORMAL);
    Channel *low = nullptr, *high = nullptr, *third = nullptr;
    m_System->playSound(AUDIOKIT_CHANNEL_FREE, dc, false, &low);
    m_System->playSound(AUDIOKIT_CHANNEL_FREE, dc, false, &high);
    // A lower number is more important: 10 wins over 200. Were both heard, the sample below would
    // be 1.25 instead of 1.0.
    low->setPriority(200);
    low->setVolume(0.25f);
    high->setPriority(10);
    EXPECT_EQ(AUDIOKIT_ERR_CHANNEL_ALLOC, m_System->playSound(AUDIOKIT_CHANNEL_FREE, dc, false, &third));
    EXPECT_EQ(nullptr, third);
    // Only the more important voice is heard; the other keeps its place.
    EXPECT_NEAR(1.0f, Render(32)[20], 1e-6f);
    unsigned int position = 0;
    low->getPosition(&position, AUDIOKIT_TIMEUNIT_PCM);
    // The silent voice moves on through its sound like an audible one, so it would be at the right
    // place if it were heard again.
    EXPECT_EQ(32u, position);
}

TEST_F(AudioKitTest, DelaysStartAndEndOnTheDSPClock)
{
    Open(48000);
    Sound* dc = MonoSound(std::vector<float>(4800, 1.0f), 48000, AUDIOKIT_LOOP_NORMAL);
    Channel* channel = nullptr;
    m_System->playSound(AUDIOKIT_CHANNEL_FREE, dc, true, &channel);
    // The two numbers are the high and low halves of a clock value. The start is included and the
    // end is not: frames 100 to 299 sound, 99 and 300 are silent. The voice is paused until both
    // are set.
    channel->setDelay(AUDIOKIT_DELAYTYPE_DSPCLOCK_START, 0, 100);
    channel->setDelay(AUDIOKIT_DELAYTYPE_DSPCLOCK_END, 0, 300);
    channel->setPaused(false);
    std::vector<float> out = Render(400);
    EXPECT_EQ(0.0f, out[99 * 2]);
    EXPECT_EQ(1.0f, out[100 * 2]);
    EXPECT_EQ(1.0f, out[299 * 2]);
    EXPECT_EQ(0.0f, out[300 * 2]);
}

// Adds up the frames it is given in the counter that the description passed as userdata, which
// arrives here as plugindata. It also doubles the signal, so the output shows that the mix went
// through it.
AUDIOKIT_RESULT CountFrames(AUDIOKIT_DSP_STATE* state, float* in, float* out, unsigned int length, int inchannels, int)
{
    *static_cast<uint64_t*>(state->plugindata) += length;
    for (size_t i = 0; i < size_t(length) * size_t(inchannels); ++i)
        out[i] = in[i] * 2.0f;
    return AUDIOKIT_OK;
}

TEST_F(AudioKitTest, UnitAddedAtTheMasterHeadSeesEveryFrameAndTheWholeMix)
{
    Open(48000, 32, 32, 256);
    uint64_t frames = 0;
    AUDIOKIT_DSP_DESCRIPTION description = {};
    strcpy(description.name, "Counter");
    description.read = CountFrames;
    description.userdata = &frames;
    DSP* unit = nullptr;
    ASSERT_EQ(AUDIOKIT_OK, m_System->createDSP(&description, &unit));
    ChannelGroup* master = nullptr;
    m_System->getMasterChannelGroup(&master);
    ASSERT_EQ(AUDIOKIT_OK, master->addDSP(unit, nullptr));
    DSP* head = nullptr;
    master->getDSPHead(&head);
    // The unit added last is now the head, the final stage of the master, so it works on the sum
    // of all voices.
    EXPECT_EQ(unit, head);
    Sound* dc = MonoSound(std::vector<float>(4800, 0.25f), 48000, AUDIOKIT_LOOP_NORMAL);
    Channel* channel = nullptr;
    m_System->playSound(AUDIOKIT_CHANNEL_FREE, dc, false, &channel);
    std::vector<float> out = Render(1000);
    // 1000 is not a multiple of the 256-frame block, so this also shows that the unit is given no
    // frames beyond those rendered.
    EXPECT_EQ(1000u, frames);
    EXPECT_NEAR(0.5f, out[900], 1e-6f);
    unit->setBypass(true);
    // A bypassed unit hands its input on unchanged, so the level falls back from 0.5 to the
    // voice's 0.25.
    EXPECT_NEAR(0.25f, Render(10)[4], 1e-6f);
}

TEST_F(AudioKitTest, OggVorbisDecodesToItsLengthChannelsAndLevel)
{
    Open(48000);
    std::vector<uint8_t> ogg = AudioKitTestSignals::EncodeOggSine(44100, 2, 44100, 440.0f);
    AUDIOKIT_RESULT result;
    Sound* sound = FromMemory(ogg, AUDIOKIT_DEFAULT, &result);
    ASSERT_EQ(AUDIOKIT_OK, result);
    unsigned int frames = 0, ms = 0;
    sound->getLength(&frames, AUDIOKIT_TIMEUNIT_PCM);
    sound->getLength(&ms, AUDIOKIT_TIMEUNIT_MS);
    EXPECT_EQ(44100u, frames);
    EXPECT_EQ(1000u, ms);
    AUDIOKIT_SOUND_TYPE type;
    int channels = 0;
    sound->getFormat(&type, nullptr, &channels, nullptr);
    EXPECT_EQ(AUDIOKIT_SOUND_TYPE_OGGVORBIS, type);
    EXPECT_EQ(2, channels);
    // A 440 Hz period is about 100 frames at 44100 Hz, so 200 frames hold two of them and must
    // reach the peak of 0.5. The tolerance is wide because Vorbis does not restore samples
    // exactly.
    std::vector<float> data(200 * 2);
    unsigned int read = 0;
    sound->readData(1000, data.data(), 200, &read);
    float peak = 0.0f;
    for (float v : data)
        peak = std::max(peak, std::fabs(v));
    EXPECT_NEAR(0.5f, peak, 0.05f);
    EXPECT_GT(g_BlocksByType[AUDIOKIT_MEMORY_SAMPLEDATA], 0);
}

// The last page's granule claims 60,000,000 samples: nothing is reserved
// from the claim, only from what decodes. A chain of more links than a sound
// may hold is refused before the decoder opens it.
TEST_F(AudioKitTest, OggVorbisReservesFromWhatDecodesAndRefusesLongChains)
{
    Open(48000);
    std::vector<uint8_t> ogg = AudioKitTestSignals::EncodeOggSine(4096, 1, 22050, 440.0f);
    size_t last = 0;
    // Each Ogg page begins with these four bytes, so the last match is the start of the last page.
    for (size_t at = 0; at + 4 <= ogg.size(); ++at)
        if (memcmp(&ogg[at], "OggS", 4) == 0)
            last = at;
    ogg_page page;
    page.header = &ogg[last];
    // An Ogg page header is 27 bytes plus one byte for each segment, and byte 26 holds the segment
    // count. The body is the rest of the stream, as this is its last page.
    page.header_len = 27 + ogg[last + 26];
    page.body = &ogg[last] + page.header_len;
    page.body_len = long(ogg.size() - last) - page.header_len;
    const int64_t claimed = 60000000;
    // The granule position takes the eight bytes from offset 6 of the page header.
    memcpy(&ogg[last + 6], &claimed, 8);
    // The page checksum covers the granule, so it has to be computed again after the change; with
    // the old one a decoder would drop the page as damaged.
    ogg_page_checksum_set(&page);
    AUDIOKIT_RESULT result;
    Sound* sound = FromMemory(ogg, AUDIOKIT_DEFAULT, &result);
    ASSERT_EQ(AUDIOKIT_OK, result);
    unsigned int frames = 0;
    sound->getLength(&frames, AUDIOKIT_TIMEUNIT_PCM);
    EXPECT_LT(frames, 10000u);
    EXPECT_GT(g_LargestSampleBlock, 0u);
    // A mono float sample takes 4 bytes, and a growing buffer may be up to twice what it holds:
    // 4096 decoded frames allow 32768 bytes, where the claim would need 240,000,000.
    EXPECT_LE(g_LargestSampleBlock, 4u * 2u * frames) << frames;
    sound->release();

    const std::vector<uint8_t> link = AudioKitTestSignals::EncodeOggSine(64, 1, 22050, 440.0f);
    std::vector<uint8_t> chain;
    // Complete streams placed one after another form a chained Ogg file; here each copy is one
    // link.
    for (int i = 0; i < 257; ++i)
        chain.insert(chain.end(), link.begin(), link.end());
    EXPECT_EQ(nullptr, FromMemory(chain, AUDIOKIT_DEFAULT, &result));
    EXPECT_EQ(AUDIOKIT_ERR_FORMAT, result);
}

TEST_F(AudioKitTest, ContainerOpensItsSubSoundsBlockingAndThroughTheLoadStates)
{
    Open(48000);
    SoundBankWriter writer;
    // The three sounds differ in length, and in rate or channels, so a sub-sound that read
    // another's entry or data would show the wrong length.
    std::vector<int16_t> a = AudioKitTestSignals::SinePCM16(100, 1, 22050, 100.0f, 0.5f);
    std::vector<int16_t> b = AudioKitTestSignals::SinePCM16(200, 2, 44100, 100.0f, 0.5f);
    std::vector<uint8_t> ogg = AudioKitTestSignals::EncodeOggSine(3000, 1, 32000, 300.0f);
    writer.AddPCM16(a.data(), 100, 1, 22050);
    writer.AddPCM16(b.data(), 200, 2, 44100);
    writer.AddOggVorbis(ogg.data(), uint32_t(ogg.size()));
    std::vector<uint8_t> bank = writer.Write();

    AUDIOKIT_RESULT result;
    Sound* blocking = FromMemory(bank, AUDIOKIT_DEFAULT, &result, AUDIOKIT_SOUND_TYPE_SOUNDBANK);
    ASSERT_EQ(AUDIOKIT_OK, result);
    int count = 0;
    blocking->getNumSubSounds(&count);
    ASSERT_EQ(3, count);
    const unsigned int expectedFrames[] = {100, 200, 3000};
    for (int i = 0; i < 3; ++i)
    {
        Sound* sub = nullptr;
        ASSERT_EQ(AUDIOKIT_OK, blocking->getSubSound(i, &sub));
        unsigned int frames = 0;
        sub->getLength(&frames, AUDIOKIT_TIMEUNIT_PCM);
        EXPECT_EQ(expectedFrames[i], frames) << i;
    }

    // A non-blocking open answers OK before anything is loaded. Until an update does the work the
    // state is LOADING, and asking for a sub-sound answers NOTREADY.
    Sound* loading = FromMemory(bank, AUDIOKIT_NONBLOCKING, &result, AUDIOKIT_SOUND_TYPE_SOUNDBANK);
    ASSERT_EQ(AUDIOKIT_OK, result);
    AUDIOKIT_OPENSTATE state;
    loading->getOpenState(&state, nullptr, nullptr, nullptr);
    EXPECT_EQ(AUDIOKIT_OPENSTATE_LOADING, state);
    Sound* sub = nullptr;
    EXPECT_EQ(AUDIOKIT_ERR_NOTREADY, loading->getSubSound(2, &sub));
    m_System->update();
    loading->getOpenState(&state, nullptr, nullptr, nullptr);
    EXPECT_EQ(AUDIOKIT_OPENSTATE_READY, state);
    // The sub-sound of a non-blocking container has a load state of its own: it starts as LOADING
    // although the container is ready, and needs a further update.
    ASSERT_EQ(AUDIOKIT_OK, loading->getSubSound(2, &sub));
    sub->getOpenState(&state, nullptr, nullptr, nullptr);
    EXPECT_EQ(AUDIOKIT_OPENSTATE_LOADING, state);
    m_System->update();
    sub->getOpenState(&state, nullptr, nullptr, nullptr);
    EXPECT_EQ(AUDIOKIT_OPENSTATE_READY, state);
}

TEST_F(AudioKitTest, DamagedContainersAreRefusedBeforeAnythingIsReserved)
{
    Open(48000);
    SoundBankWriter writer;
    std::vector<int16_t> a = AudioKitTestSignals::SinePCM16(100, 1, 22050, 100.0f, 0.5f);
    writer.AddPCM16(a.data(), 100, 1, 22050);
    const std::vector<uint8_t> good = writer.Write();
    // Each row overwrites four bytes of a good container. The header is 12 bytes: version at 4,
    // count at 8. The first entry follows it, with its data offset at 12 + 12 and its data size at
    // 12 + 16.
    struct Case
    {
        const char* what;
        size_t offset;
        uint32_t value;
    } cases[] = {
        {"count far past the bytes present", 8, 0x7FFFFFFF},
        {"count past the sound limit", 8, 5000},
        {"data offset past the end", 12 + 12, 0xFFFFFF00},
        {"data size past the end", 12 + 16, 0x10000000},
        {"unknown version", 4, 9},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bad = good;
        memcpy(bad.data() + c.offset, &c.value, 4);
        AUDIOKIT_RESULT result;
        Sound* sound = FromMemory(bad, AUDIOKIT_DEFAULT, &result);
        EXPECT_EQ(AUDIOKIT_ERR_FILE_BAD, result) << c.what;
        EXPECT_EQ(nullptr, sound) << c.what;
    }
    // A non-blocking open reports the damage as its error state.
    std::vector<uint8_t> bad = good;
    // Only the low byte of the count changes, so it goes from 1 to 255: a table of 255 * 24 = 6120
    // bytes, where the container has one entry and 200 bytes of samples.
    bad[8] = 0xFF;
    AUDIOKIT_RESULT result;
    Sound* sound = FromMemory(bad, AUDIOKIT_NONBLOCKING, &result);
    ASSERT_EQ(AUDIOKIT_OK, result);
    m_System->update();
    AUDIOKIT_OPENSTATE state;
    sound->getOpenState(&state, nullptr, nullptr, nullptr);
    EXPECT_EQ(AUDIOKIT_OPENSTATE_ERROR, state);
}

TEST_F(AudioKitTest, TypesWithoutADecoderAnswerTheFormatErrorWithOneLogLine)
{
    Open(48000);
    // Each row holds just enough leading bytes to tell the type, and no playable data. The noise
    // row matches no type and gets a message of its own.
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* line;
    } cases[] = {
        {"WAV",
         {'R', 'I', 'F', 'F', 36, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '},
         "AudioKit: WAV data is not supported (memory)"},
        {"MPEG with a tag", {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0}, "AudioKit: MPEG data is not supported (memory)"},
        {"MPEG frame", {0xFF, 0xFB, 0x90, 0x64, 0, 0}, "AudioKit: MPEG data is not supported (memory)"},
        {"noise", {1, 2, 3, 4, 5}, "AudioKit: the data is of no known sound type (memory)"},
    };
    for (const Case& c : cases)
    {
        // Cleared for each row, so that the count of one line belongs to this open alone.
        g_KitLog.clear();
        AUDIOKIT_RESULT result;
        Sound* sound = FromMemory(c.bytes, AUDIOKIT_DEFAULT, &result);
        EXPECT_EQ(AUDIOKIT_ERR_FORMAT, result) << c.what;
        EXPECT_EQ(nullptr, sound);
        ASSERT_EQ(1u, g_KitLog.size()) << c.what;
        EXPECT_EQ(c.line, g_KitLog[0]);
    }
    // Asked for a container, plain Ogg data is the format error without a log line.
    g_KitLog.clear();
    AUDIOKIT_RESULT result;
    FromMemory(AudioKitTestSignals::EncodeOggSine(100, 1, 22050, 100.0f), AUDIOKIT_DEFAULT, &result,
               AUDIOKIT_SOUND_TYPE_SOUNDBANK);
    EXPECT_EQ(AUDIOKIT_ERR_FORMAT, result);
    EXPECT_TRUE(g_KitLog.empty());
}

TEST_F(AudioKitTest, ForcedResultsAnswerTheGivenNumberOfCalls)
{
    // Count 1 spends the forced result on the first init. That call does nothing, so the same
    // System can still be started by the second one.
    Testing_ForceResult("System::init", AUDIOKIT_ERR_NET_SOCKET_ERROR, 1);
    EXPECT_EQ(AUDIOKIT_ERR_NET_SOCKET_ERROR, m_System->init(32, AUDIOKIT_INIT_ENABLE_PROFILE, nullptr));
    EXPECT_EQ(AUDIOKIT_OK, m_System->init(32, 0, nullptr));
    EXPECT_STREQ("No errors.", AudioKit_ErrorString(AUDIOKIT_OK));
    EXPECT_STREQ("Unknown error.", AudioKit_ErrorString(96));
}
}  // namespace

TEST_F(AudioKitTest, UnitsByTypeFilterTheMixAndInactiveUnitsGiveSilence)
{
    Open(48000);
    DSP* lowpass = nullptr;
    ASSERT_EQ(AUDIOKIT_OK, m_System->createDSPByType(AUDIOKIT_DSP_TYPE_LOWPASS, &lowpass));
    int count = 0;
    lowpass->getNumParameters(&count);
    EXPECT_EQ(2, count);
    // Refused as out of range; the valid value set next is the one that must be read back.
    EXPECT_EQ(AUDIOKIT_ERR_INVALID_PARAM, lowpass->setParameter(0, 30000.0f));
    ASSERT_EQ(AUDIOKIT_OK, lowpass->setParameter(0, 100.0f));
    float cutoff = 0.0f;
    lowpass->getParameter(0, &cutoff, nullptr, 0);
    EXPECT_EQ(100.0f, cutoff);
    ChannelGroup* master = nullptr;
    m_System->getMasterChannelGroup(&master);
    ASSERT_EQ(AUDIOKIT_OK, master->addDSP(lowpass, nullptr));
    // A 12 kHz square-ish alternation is filtered away; DC passes.
    std::vector<float> alternating(4800);
    // The sign changes with every sample, so a period is two samples, 24 kHz at this rate, far
    // above the cutoff of 100 Hz.
    for (size_t i = 0; i < alternating.size(); ++i)
        alternating[i] = (i & 1) != 0 ? 0.5f : -0.5f;
    Sound* sound = MonoSound(alternating, 48000, AUDIOKIT_LOOP_NORMAL);
    Channel* channel = nullptr;
    m_System->playSound(AUDIOKIT_CHANNEL_FREE, sound, false, &channel);
    std::vector<float> out = Render(4800);
    // Frame 4000 is late enough for the filter's start to have died away.
    EXPECT_LT(std::fabs(out[2 * 4000]), 0.001f);
    lowpass->setActive(false);
    bool active = true;
    lowpass->getActive(&active);
    EXPECT_FALSE(active);
    // Inactive is not the same as bypassed: an inactive unit gives silence instead of its input,
    // and at the head of the master that silences the whole mix.
    EXPECT_EQ(0.0f, Render(16)[6]);
    EXPECT_EQ(AUDIOKIT_ERR_INVALID_PARAM, m_System->createDSPByType(AUDIOKIT_DSP_TYPE_UNKNOWN, &lowpass));
}

namespace
{
// Makes its signal without reading its input, so it can be played as a source.
AUDIOKIT_RESULT WriteTenth(AUDIOKIT_DSP_STATE*, float*, float* out, unsigned int length, int, int outchannels)
{
    for (unsigned int i = 0; i < length * unsigned(outchannels); ++i)
        out[i] = 0.1f;
    return AUDIOKIT_OK;
}
}  // namespace

TEST_F(AudioKitTest, AVoiceThatPlaysAUnitMixesItsOutputUntilTheUnitIsReleased)
{
    Open(48000);
    AUDIOKIT_DSP_DESCRIPTION description = {};
    description.read = WriteTenth;
    DSP* unit = nullptr;
    ASSERT_EQ(AUDIOKIT_OK, m_System->createDSP(&description, &unit));
    Channel* channel = nullptr;
    ASSERT_EQ(AUDIOKIT_OK, m_System->playDSP(AUDIOKIT_CHANNEL_FREE, unit, false, &channel));
    channel->setVolume(0.5f);
    std::vector<float> out = Render(64);
    // The unit's 0.1 at the channel volume of 0.5 gives 0.05, checked on both sides of frame 5.
    EXPECT_NEAR(0.05f, out[10], 1e-6f);
    EXPECT_NEAR(0.05f, out[11], 1e-6f);
    unit->release();
    bool playing = true;
    // Releasing the unit ends the voice at once: the handle is invalid without an update in
    // between, and the next render must not call the unit again.
    EXPECT_EQ(AUDIOKIT_ERR_INVALID_HANDLE, channel->isPlaying(&playing));
    EXPECT_EQ(0.0f, Render(16)[4]);
    EXPECT_EQ(AUDIOKIT_ERR_INVALID_PARAM, m_System->playDSP(AUDIOKIT_CHANNEL_FREE, nullptr, false, &channel));
}

namespace
{
// Reads the input with the output's channel count, so it needs both to be the same.
AUDIOKIT_RESULT Doubling(AUDIOKIT_DSP_STATE*, float* in, float* out, unsigned int length, int, int outchannels)
{
    for (unsigned int i = 0; i < length * unsigned(outchannels); ++i)
        out[i] = 2.0f * in[i];
    return AUDIOKIT_OK;
}
}  // namespace

TEST_F(AudioKitTest, VoicesOfPassThroughGroupsKeepEveryGainAndUnitOnTheirWay)
{
    Open(48000);
    ChannelGroup* parent = nullptr;
    ChannelGroup* child = nullptr;
    ChannelGroup* grandchild = nullptr;
    m_System->createChannelGroup("parent", &parent);
    m_System->createChannelGroup("child", &child);
    m_System->createChannelGroup("grandchild", &grandchild);
    parent->addGroup(child);
    child->addGroup(grandchild);
    parent->setVolume(0.5f);
    Sound* dc = MonoSound(std::vector<float>(4800, 0.25f), 48000, AUDIOKIT_LOOP_NORMAL);
    Channel* channel = nullptr;
    m_System->playSound(AUDIOKIT_CHANNEL_FREE, dc, false, &channel);
    channel->setChannelGroup(grandchild);
    // No group has a unit yet; the parent's 0.5 must still reach a voice two levels below: 0.25 *
    // 0.5 = 0.125.
    EXPECT_NEAR(0.125f, Render(64)[10], 1e-6f);
    // A unit on the middle group now processes the voice.
    AUDIOKIT_DSP_DESCRIPTION description = {};
    description.read = Doubling;
    DSP* unit = nullptr;
    ASSERT_EQ(AUDIOKIT_OK, m_System->createDSP(&description, &unit));
    child->addDSP(unit, nullptr);
    // 0.25 doubled by the unit and halved by the parent. The unit was added while the voice was
    // playing, so its path through the groups has to be worked out anew.
    EXPECT_NEAR(0.25f, Render(64)[10], 1e-6f);
    grandchild->setVolume(0.5f);
    // A gain below the unit counts as well: 0.25 * 0.5 * 2 * 0.5 = 0.125.
    EXPECT_NEAR(0.125f, Render(64)[10], 1e-6f);
    grandchild->setMute(true);
    EXPECT_EQ(0.0f, Render(64)[10]);
}

namespace
{
// The time the capture sees, in seconds. It moves only when the test adds to it, so the number of
// frames mixed is exact.
double g_CaptureNow = 0.0;
double CaptureNow()
{
    return g_CaptureNow;
}

AUDIOKIT_RESULT Halving(AUDIOKIT_DSP_STATE*, float* in, float* out, unsigned int length, int, int outchannels)
{
    for (unsigned int i = 0; i < length * unsigned(outchannels); ++i)
        out[i] = 0.5f * in[i];
    return AUDIOKIT_OK;
}

// Cuts each line at its newline, or at its end if it has none. A file that cannot be opened gives
// no lines, so the comparison fails instead of the test crashing.
std::vector<std::string> ReadLines(const std::string& path)
{
    std::vector<std::string> lines;
    FILE* file = fopen(path.c_str(), "r");
    char line[256];
    while (file != nullptr && fgets(line, sizeof(line), file) != nullptr)
        lines.push_back(std::string(line, strcspn(line, "\n")));
    if (file != nullptr)
        fclose(file);
    return lines;
}
}  // namespace

// The no-sound output with a capture file mixes at each update what its
// clock says elapsed, and writes every sounding group's levels before and
// after its units, with the master's line in every update.
TEST_F(AudioKitTest, NoSoundCaptureMixesByTheClockAndMetersEachGroupAroundItsUnits)
{
    const std::string path = ::testing::TempDir() + "AudioKitCapture.txt";
    // Removes what an earlier run may have left, so that the lines read at the end are this run's.
    remove(path.c_str());
    // The variable is set only around Open, so this System captures and those of later tests do
    // not. The clock must be in place by then too.
    setenv("VANTU_AUDIO_CAPTURE", path.c_str(), 1);
    g_CaptureNow = 100.0;
    Testing_SetCaptureClock(CaptureNow);
    Open(48000);
    unsetenv("VANTU_AUDIO_CAPTURE");
    ChannelGroup* steps = nullptr;
    m_System->createChannelGroup("Foot steps", &steps);
    AUDIOKIT_DSP_DESCRIPTION description = {};
    description.read = Halving;
    DSP* fader = nullptr;
    ASSERT_EQ(AUDIOKIT_OK, m_System->createDSP(&description, &fader));
    ASSERT_EQ(AUDIOKIT_OK, steps->addDSP(fader, nullptr));
    // No time has passed since Open, so this update mixes 0 frames, yet it still writes a master
    // line.
    m_System->update();
    // 4800 frames of 0.8, then silence.
    Sound* sound = MonoSound(std::vector<float>(4800, 0.8f), 48000);
    Channel* channel = nullptr;
    m_System->playSound(AUDIOKIT_CHANNEL_FREE, sound, true, &channel);
    channel->setChannelGroup(steps);
    channel->setCallback(RecordChannelEvent);
    channel->setPaused(false);
    g_CaptureNow += 0.05;
    m_System->update();
    // 0.05 s at 48 kHz is 2400 frames, half of the sound.
    EXPECT_EQ(2400u, Clock());
    // Another 4800 frames: the sound's last 2400, then silence, which brings the clock to 7200.
    g_CaptureNow += 0.1;
    m_System->update();
    // The voice ran out in that mix: its end is reported in the same update.
    EXPECT_EQ(1u, g_ChannelEvents.size());
    g_CaptureNow += 20.0;
    m_System->update();
    // 20 seconds would be 960,000 frames, but one update mixes 480,000 at most, which is 10
    // seconds.
    EXPECT_EQ(7200u + 480000u, Clock());
    // Released here so that the capture is finished before the file is read; the null pointer then
    // keeps TearDown from releasing the System again.
    m_System->release();
    m_System = nullptr;
    Testing_SetCaptureClock(nullptr);
    // The columns are update, frames mixed, peak before the units, peak after them, RMS after
    // them, and the name, last because it may hold spaces. The fader halves 0.8 to 0.4; with half
    // of update 2 silent, the RMS is 0.4 * sqrt(0.5) = 0.282843. In update 3 the group is silent
    // and has no line.
    const std::vector<std::string> expected = {
        "0 0 0.000000 0.000000 0.000000 master",
        "1 2400 0.400000 0.400000 0.400000 master",
        "1 2400 0.800000 0.400000 0.400000 Foot steps",
        // 2400 frames of the voice and 2400 of silence.
        "2 4800 0.400000 0.400000 0.282843 master",
        "2 4800 0.800000 0.400000 0.282843 Foot steps",
        "3 480000 0.000000 0.000000 0.000000 master",
    };
    EXPECT_EQ(expected, ReadLines(path));
    remove(path.c_str());
}
