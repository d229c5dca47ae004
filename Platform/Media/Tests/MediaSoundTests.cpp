/*
 * Covers the sound path: decoding a track to the output format, the null output's timing, loading
 * an asset on a worker, and route change notifications. Nothing here waits for real playback,
 * since the output runs on a clock the test moves by hand. Work meant for the main thread stays
 * queued until the test itself calls RunMainQueue, which is how the tests tell posting from
 * running.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>
#include <vector>

#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Media/MediaAsset.h"
#include "Platform/Media/MediaAudio.h"
#include "Platform/Media/MediaPlayer.h"
#include "Platform/Media/Tests/MediaTestClips.h"

namespace
{
// Starts away from zero, so an output that took a clock reading for an elapsed time would give
// wrong results.
struct SoundTestClock : Media::Clock
{
    double Now() const override { return now; }
    double now = 10;
};

// Reads on from the reader's current position to its end. ReadChunk appends interleaved samples to
// the vector, so the total is divided by the channel count to give frames.
size_t FramesFrom(Media::AudioTrackReader& reader)
{
    std::vector<float> samples;
    while (reader.ReadChunk(&samples) > 0)
    {
    }
    return samples.size() / Media::kOutputChannels;
}

TEST(MediaSound, TheAudioTrackDecodesToTheOutputFormatFromASeekTarget)
{
    for (const char* container : {"mp4", "matroska"})
    {
        MediaTesting::TempClipPath clip(".clip");
        // No frames and a 440 Hz tone make a clip with a sound track only, one second long.
        ASSERT_TRUE(MediaTesting::WriteTestClip(clip.Path(), container, 0, 0, 10, 0, 440, 1.0)) << container;
        Media::AudioTrackReader reader;
        ASSERT_TRUE(reader.Open(clip.Path())) << reader.Error();
        EXPECT_NEAR(reader.Duration(), 1.0, 0.05) << container;
        // The encoder's priming and last frame add at most one frame of 1024.
        const size_t all = FramesFrom(reader);
        // One second takes 44 encoder frames of 1024, or 45056 samples; another 1024 of priming
        // makes 46080, which is 1980 over and within the margin.
        EXPECT_NEAR(double(all), 44100, 2100) << container;
        EXPECT_TRUE(reader.AtEnd());
        ASSERT_TRUE(reader.Seek(0.5));
        EXPECT_NEAR(double(FramesFrom(reader)), double(all) - 22050, 1100)
            << container << ": sound before 0.5 s dropped";
    }
    MediaTesting::TempClipPath silent(".mp4");
    ASSERT_TRUE(MediaTesting::WriteTestClip(silent.Path(), "mp4", 16, 16, 10, 4));
    Media::AudioTrackReader reader;
    EXPECT_FALSE(reader.Open(silent.Path()));
    EXPECT_EQ(reader.Error(), "The movie has no audio track.");
    std::vector<float> samples;
    // A reader that failed to open must still answer a read, with nothing.
    EXPECT_EQ(reader.ReadChunk(&samples), 0u);
}

TEST(MediaSound, TheNullOutputPlaysQueuedSoundInStepWithItsClock)
{
    SoundTestClock clock;
    Media::NullAudioOutput output(&clock);
    const std::vector<float> half(Media::kOutputSampleRate, 0.25f);  // 0.5 s of stereo
    // Queue counts frames, not samples, hence the division by the two channels.
    output.Queue(half.data(), half.size() / 2);
    EXPECT_DOUBLE_EQ(output.PendingSeconds(), 0.5);
    clock.now += 0.2;
    EXPECT_NEAR(output.PendingSeconds(), 0.3, 1e-9);
    output.Queue(half.data(), half.size() / 2);
    // The 0.3 s still pending and the new 0.5 s add up.
    EXPECT_NEAR(output.PendingSeconds(), 0.8, 1e-9);
    clock.now += 5;
    EXPECT_EQ(output.PendingSeconds(), 0.0) << "never below nothing";
    output.Queue(half.data(), half.size() / 2);
    output.Flush();
    EXPECT_EQ(output.PendingSeconds(), 0.0);
    // Three half seconds were queued. The count includes those already played and the one flushed.
    EXPECT_EQ(output.FramesQueued(), size_t(3 * Media::kOutputSampleRate / 2)) << "every sample is kept";
}

TEST(MediaSound, AnAssetLoadsOnAWorkerAndCompletesOnTheMainQueue)
{
    MediaTesting::TempClipPath clip(".mp4");
    ASSERT_TRUE(MediaTesting::WriteTestClip(clip.Path(), "mp4", 0, 0, 10, 0, 440, 0.5));
    EXPECT_EQ(Media::Asset::Create("ftp://host/a.mp4", 4096), nullptr);
    EXPECT_EQ(Media::Asset::Create("", 4096), nullptr);
    std::shared_ptr<Media::Asset> asset = Media::Asset::Create("file://" + clip.Path(), 4096);
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->FilePath(), clip.Path());
    const std::thread::id main = std::this_thread::get_id();
    std::thread::id ranOn;
    bool done = false;
    asset->LoadValuesAsynchronously(
        [&]
        {
            ranOn = std::this_thread::get_id();
            done = true;
        });
    // Waits up to about five seconds in 1 ms steps. The completion runs inside RunMainQueue on
    // this thread, so done needs no lock.
    for (int i = 0; i < 5000 && !done; ++i)
    {
        usleep(1000);
        Foundation::RunMainQueue();
    }
    ASSERT_TRUE(done);
    EXPECT_EQ(ranOn, main);
    EXPECT_EQ(asset->StatusOfValue("tracks"), Media::KeyStatus::kLoaded);
    EXPECT_EQ(asset->StatusOfValue("playable"), Media::KeyStatus::kLoaded);
    // Loading leaves this key without a status, although Duration answers below.
    EXPECT_EQ(asset->StatusOfValue("duration"), Media::KeyStatus::kUnknown);
    EXPECT_TRUE(asset->IsPlayable()) << "sound alone plays";
    EXPECT_FALSE(asset->HasVideoTrack());
    EXPECT_TRUE(asset->HasAudioTrack());
    EXPECT_NEAR(asset->Duration(), 0.5, 0.05);
    EXPECT_NE(asset->TakeAudioTrack(), nullptr);
    EXPECT_EQ(asset->TakeAudioTrack(), nullptr) << "handed over once";
}

TEST(MediaSound, RouteChangesReportedOnAnyThreadArePostedOnTheMainQueue)
{
    std::vector<int> reasons;
    int key = 0;
    Foundation::NotificationCenter::Default().AddObserver(&key, Media::kAudioSessionRouteChangeNotification, nullptr,
                                                          [&](const Foundation::Notification& n)
                                                          { reasons.push_back(*static_cast<const int*>(n.userInfo)); });
    // Joined before the next report, which fixes the order of reasons as 2, then 1.
    std::thread([] { Media::ScriptAudioRouteChange(2); }).join();
    Media::ScriptAudioRouteChange(1);
    // Even the report made on this thread has to wait for the queue to run.
    EXPECT_TRUE(reasons.empty());
    Foundation::RunMainQueue();
    EXPECT_EQ(reasons, (std::vector<int>{2, 1}));
    // The observer refers to locals of this test, so it must be gone before they are.
    Foundation::NotificationCenter::Default().RemoveObserver(&key);
}
}  // namespace
