/*
 * Plays small generated clips through VideoPlayer and through the full-screen movie built on it,
 * and checks loading, frames, sound, errors and the engine's pause. Time comes from a clock that
 * the tests move by hand, and work finished on other threads takes effect only when the main queue
 * is turned. A typical test therefore loads, turns the queue, moves the clock, and then asks for a
 * frame or calls Media::UpdatePlayers for sound. ClassesMovieShell sets up the display and the
 * sound output, and ClassesFullScreenMovie adds a bundle folder and a root controller. Both change
 * process-wide settings that their TearDown has to put back.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Classes/DisplayManager.h"
#include "Classes/Tests/HeadlessShellTestSupport.h"
#include "Classes/FullScreenMovie.h"
#include "Classes/InputScriptDriver.h"
#include "Classes/ShellState.h"
#include "Classes/VantuDisplaySurface.h"
#include "Classes/VantuVideoTextureCaches.h"
#include "Classes/VideoPlayer.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Host/HostDisplay.h"
#include "Platform/Media/MediaAudio.h"
#include "Platform/Media/Tests/MediaTestClips.h"
#include "Runtime/Files/FileSystemSetup.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlesEntryTable.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Player/PlayerEntryPoints.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/WebRequest/Tests/WebRequestTestSupport.h"

namespace
{
// Time stands still until a test adds to now. The start of 100 keeps clock readings apart from
// item times: an item started at 100 is at 0.05 when now is 100.05.
struct MovieTestClock : Media::Clock
{
    double Now() const override { return now; }
    double now = 100;
};

// Counts the calls rather than noting that they came, so a test can tell one notice from two.
struct MovieTestDelegate : VideoPlayerDelegate
{
    void onPlayerReady() override { ++ready; }
    void onPlayerDidFinishPlayingVideo() override { ++finished; }
    int ready = 0, finished = 0;
};

// Turns the main queue until the condition holds (10 s at most).
bool TurnMainQueueUntil(const std::function<bool()>& condition)
{
    for (int i = 0; i < 10000 && !condition(); ++i)
    {
        Foundation::RunMainQueue();
        // The condition is tested again before sleeping, so a turn that met it returns at once.
        // The sleep gives worker threads time to post their next piece of work.
        if (!condition())
            usleep(1000);
    }
    // The condition runs once more here, so it must be repeatable and free of side effects.
    return condition();
}

// The OpenGL ES shell on a headless host with a main display of 64 x 32
// pixels, a movie of 12 frames at 10 per second with a 440 Hz tone on disk,
// and every player's sound going to a null output on the test's clock.
class ClassesMovieShell : public HeadlessShellTest
{
protected:
    void SetUp() override
    {
        Host::DisplayOptions options;
        options.headless = true;
        options.width = 64;
        options.height = 32;
        // A fatal assertion inside OpenDevice returns only from OpenDevice. The wrapper passes the
        // failure on, so SetUp stops before it uses a device that was not opened.
        ASSERT_NO_FATAL_FAILURE(OpenDevice(options));
        m_View.boundsWidth = 64;
        m_View.boundsHeight = 32;
        DisplayManager::Initialize({ScreenInfo{0, 64, 32, 1.0}});
        DisplayConnection& main = *DisplayManager::Instance().MainDisplay();
        // The display gets the addresses of fixture members, and rendering is started only after
        // the window, view and host are attached.
        main.CreateWithWindowAndView(&m_Window, &m_View);
        main.SetHost(&m_Host);
        InitRenderingGLES();
        main.InitRendering();
        main.RecreateSurface({0, -1, -1, 0, 0, 0});
        VantuInstallVideoSampling();
        // The route-change flag belongs to the class, not to a player, so one left over from
        // another test could resume a paused player here.
        VideoPlayer::ResetAudioRouteChangedForTests();
        // The opener captures this fixture and is kept in a global setting, so TearDown must
        // remove it before the fixture is destroyed.
        Media::SetAudioOutputOpener(
            [this](const Media::Clock*)
            {
                auto output = std::make_unique<Media::NullAudioOutput>(&m_Clock);
                // Only a plain pointer is kept; ownership leaves with the return. With several
                // players it names the output opened last.
                m_Output = output.get();
                return output;
            });
        // 12 frames at 10 per second make a clip of 1.2 s, the length on which the duration and
        // end-of-movie checks rest.
        ASSERT_TRUE(MediaTesting::WriteTestClip(m_Clip.Path(), "mp4", 16, 16, 10, 12, 440));
    }
    void TearDown() override
    {
        // Work still waiting on the queue runs first, while the fixture and the device exist. The
        // device closes last.
        Foundation::RunMainQueue();
        Media::SetAudioOutputOpener(nullptr);
        VideoPlayer::ResetAudioRouteChangedForTests();
        CloseDevice();
    }
    void Load(VideoPlayer& player, const std::string& url)
    {
        ASSERT_TRUE(player.loadVideo(url)) << url;
        // Waits for the load to end, not to succeed, so damaged movies pass through here as well.
        // A failed assertion returns only from Load, and the calling test goes on.
        ASSERT_TRUE(TurnMainQueueUntil([&] { return !player.loadPending(); })) << url;
    }
    // The frame number a colour names (BGRA), -1 for none.
    static int FrameOfColour(const uint8_t* bgra)
    {
        // Knows only the colours of frames 0 to 7, so tests must read their frames within the
        // first 0.8 s of a clip.
        for (int frame = 0; frame < 8; ++frame)
        {
            MediaTesting::ClipColour c = MediaTesting::FrameColour(frame);
            // Encoding changes colours a little, so a difference of up to 15 in each channel still
            // counts as a match. The first frame that fits wins.
            if (std::abs(bgra[0] - c.b) < 16 && std::abs(bgra[1] - c.g) < 16 && std::abs(bgra[2] - c.r) < 16)
                return frame;
        }
        return -1;
    }
    // The centre pixel of a 16 x 16 frame texture, as the frame's number.
    int FrameOfTexture(intptr_t texture)
    {
        // OpenGL ES reads pixels from a framebuffer and not from a texture, so the texture is
        // attached to a temporary one. Framebuffer 0 is bound again afterwards.
        GLuint framebuffer = 0;
        gGles.glGenFramebuffers(1, &framebuffer);
        gGles.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        gGles.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, GLuint(texture), 0);
        uint8_t rgba[4] = {};
        gGles.glReadPixels(8, 8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        gGles.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        gGles.glDeleteFramebuffers(1, &framebuffer);
        // The pixels are read as RGBA, while FrameOfColour wants BGRA, so red and blue change
        // places.
        const uint8_t bgra[4] = {rgba[2], rgba[1], rgba[0], rgba[3]};
        return FrameOfColour(bgra);
    }

    DisplayWindow m_Window;
    DisplayView m_View;
    MediaTesting::TempClipPath m_Clip{".mp4"};
    MovieTestClock m_Clock;
    // Null until an output has been opened, and not owned. Use it only while the player that plays
    // through it exists.
    Media::NullAudioOutput* m_Output = nullptr;
};

using ClassesVideoPlayer = ClassesMovieShell;

TEST_F(ClassesVideoPlayer, BecomesReadyOnlyAfterBothObservationsInEitherOrder)
{
    for (const bool itemFirst : {true, false})
    {
        VideoPlayer player(&m_Clock);
        MovieTestDelegate delegate;
        player.setDelegate(&delegate);
        const auto item = [&]
        { player.observeValue(VideoPlayer::kCurrentItemContext, true, VideoPlayer::kItemStatusUnknown); };
        const auto status = [&]
        { player.observeValue(VideoPlayer::kItemStatusContext, false, VideoPlayer::kItemStatusReadyToPlay); };
        // An item observation with false must not count as the item's arrival. If it did, the
        // round that starts with the status would be ready one step too early.
        player.observeValue(VideoPlayer::kCurrentItemContext, false, VideoPlayer::kItemStatusUnknown);
        // The first half alone must leave the player unready and the delegate uncalled; the second
        // half completes it, whichever one it is.
        itemFirst ? item() : status();
        EXPECT_FALSE(player.readyToPlay()) << itemFirst;
        EXPECT_EQ(delegate.ready, 0);
        itemFirst ? status() : item();
        EXPECT_TRUE(player.readyToPlay()) << itemFirst;
        EXPECT_EQ(delegate.ready, 1);
    }
}

TEST_F(ClassesVideoPlayer, LoadsOnAWorkerAndNothingPlaysBeforeTheCompletionRunsOnTheMainQueue)
{
    VideoPlayer player(&m_Clock);
    MovieTestDelegate delegate;
    player.setDelegate(&delegate);
    ASSERT_TRUE(player.loadVideo(m_Clip.Path()));
    // However far the worker got, its completion waits for the main queue.
    usleep(20000);
    EXPECT_TRUE(player.loadPending());
    EXPECT_EQ(player.durationSeconds(), 0.0f);
    // Until the completion has run, each request is refused or does nothing, and none is kept for
    // later: resume does not start the movie once loading ends.
    EXPECT_FALSE(player.playToTexture());
    EXPECT_FALSE(player.setAudioVolume(0.5f));
    player.resume();
    player.pause();
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(player.curFrameTexture(), 0);
    EXPECT_EQ(delegate.ready, 0);

    ASSERT_TRUE(TurnMainQueueUntil([&] { return !player.loadPending(); }));
    EXPECT_EQ(delegate.ready, 1);
    // 12 frames at 10 per second are 1.2 s. The tolerance is just over one frame's 0.1 s.
    EXPECT_NEAR(player.durationSeconds(), 1.2f, 0.11f);
    EXPECT_EQ(player.videoSize().width, 16);
    // Unloading also clears the duration and the size, so values of the old movie cannot be taken
    // for those of the next.
    player.unloadPlayer();
    EXPECT_FALSE(player.readyToPlay());
    EXPECT_EQ(player.durationSeconds(), 0.0f);
    EXPECT_EQ(player.videoSize().width, 0);

    // A player unloaded while its asset loads never hears of it.
    ASSERT_TRUE(player.loadVideo(m_Clip.Path()));
    // The worker may finish before or after this call. The sleep and the queue turn give a late
    // completion its chance, and the ready count must stay at 1.
    player.unloadPlayer();
    usleep(50000);
    Foundation::RunMainQueue();
    EXPECT_EQ(delegate.ready, 1);
    EXPECT_FALSE(player.readyToPlay());
}

TEST_F(ClassesVideoPlayer, TexturesFollowThePlayersClockUntilTheFramesRunOut)
{
    VideoPlayer player(&m_Clock);
    Load(player, m_Clip.Path());
    ASSERT_TRUE(player.playToTexture());
    EXPECT_TRUE(player.isPlaying());
    // At the start time nothing has been read yet.
    EXPECT_EQ(player.curFrameTexture(), 0);

    // Each texture shows the first frame after the player's time.
    m_Clock.now += 0.05;
    // Frames lie 0.1 s apart, so at 0.05 the next one is frame 1, at 0.1. At 0.5 it is frame 6,
    // since frame 5 lies at that time and not after it.
    const intptr_t first = player.curFrameTexture();
    ASSERT_NE(first, 0);
    EXPECT_EQ(FrameOfTexture(first), 1);
    // The buffer's address is kept to show that a second call at the same time neither reads a
    // frame nor replaces the sampling record.
    const VideoTexture::PixelBuffer* held = player.videoSampling().cvImageBuffer;
    EXPECT_EQ(player.curFrameTexture(), first) << "the same time reads no frame";
    EXPECT_EQ(player.videoSampling().cvImageBuffer, held);

    m_Clock.now += 0.45;
    const intptr_t later = player.curFrameTexture();
    ASSERT_NE(later, 0);
    EXPECT_EQ(FrameOfTexture(later), 6);
    EXPECT_EQ(player.videoSize().width, 16);

    // The item time is now about 5.5 s, well past the end at 1.2 s, so the reader has no frame
    // left to give.
    m_Clock.now += 5;
    EXPECT_EQ(player.curFrameTexture(), 0);
    EXPECT_EQ(player.videoSampling().cvTextureCache, nullptr) << "the sampling record is released";
    EXPECT_EQ(player.videoSampling().cvImageBuffer, nullptr);

    // Unloading lets the record go too.
    player.rewind();
    ASSERT_TRUE(player.playToTexture());
    // The clock must move before a texture is due, after a rewind just as after the first start.
    m_Clock.now += 0.05;
    ASSERT_NE(player.curFrameTexture(), 0);
    player.unloadPlayer();
    EXPECT_EQ(player.videoSampling().cvTextureCache, nullptr);
    EXPECT_EQ(player.videoSampling().cvImageBuffer, nullptr);
}

TEST_F(ClassesVideoPlayer, ASecondMovieReplacesTheItemAndTheSameOneStartsAgain)
{
    MediaTesting::TempClipPath longer(".mp4");
    // 30 frames at 10 per second give 3.0 s, so the duration tells this clip from the first one.
    // No tone is asked for.
    ASSERT_TRUE(MediaTesting::WriteTestClip(longer.Path(), "mp4", 16, 16, 10, 30));
    VideoPlayer player(&m_Clock);
    Load(player, m_Clip.Path());
    ASSERT_TRUE(player.playToTexture());
    // Moves the first movie away from 0, so that a position carried over to the new item would
    // show.
    m_Clock.now += 0.5;
    Load(player, longer.Path());
    EXPECT_EQ(player.player()->CurrentItem(), longer.Path());
    EXPECT_NEAR(player.durationSeconds(), 3.0f, 0.11f);
    EXPECT_EQ(player.player()->CurrentTime(), 0) << "a new item starts at 0";
    m_Clock.now += 0.5;
    Load(player, longer.Path());
    EXPECT_EQ(player.player()->CurrentTime(), 0) << "the same item seeks to 0";
}

TEST_F(ClassesVideoPlayer, SeeksToWholeSecondsAndResumesAfterARouteChangeHeardOnTheMainThread)
{
    VideoPlayer player(&m_Clock);
    Load(player, m_Clip.Path());
    ASSERT_TRUE(player.playToTexture());
    player.pause();
    EXPECT_FALSE(player.isPlaying());
    // Positions round to the nearest whole second, with halves going up: 2.7 gives 3, 2.2 gives 2,
    // 0.5 gives 1 and 0.4 gives 0. The player reports 3 even though the clip lasts 1.2 s, so the
    // time is not held to the duration.
    const struct
    {
        float seconds;
        double expected;
    } seeks[] = {{2.7f, 3}, {2.2f, 2}, {0.5f, 1}, {0.4f, 0}};
    for (const auto& seek : seeks)
    {
        player.seekTo(seek.seconds);
        EXPECT_EQ(player.player()->CurrentTime(), seek.expected) << seek.seconds;
    }
    player.rewind();
    EXPECT_EQ(player.player()->CurrentTime(), 0);

    // Asking for a texture is also the moment when a player may resume, so this call shows that a
    // pause by itself is respected.
    player.curFrameTexture();
    EXPECT_EQ(player.player()->Rate(), 0) << "paused without a route change";
    // The scripted source reports from another thread; the flag is set only
    // when the main queue turns.
    std::thread([] { Media::ScriptAudioRouteChange(2); }).join();
    // The thread has been joined, so the report was certainly made. The flag is still false
    // because only the queue's turn sets it.
    EXPECT_FALSE(VideoPlayer::AudioRouteChanged());
    Foundation::RunMainQueue();
    EXPECT_TRUE(VideoPlayer::AudioRouteChanged());
    m_Clock.now += 0.1;
    // The flag alone restarts nothing; the rate goes back to 1 inside this call.
    player.curFrameTexture();
    EXPECT_EQ(player.player()->Rate(), 1) << "resumed at the next frame texture";
}

// The tone's pitch from its zero crossings.
double Pitch(const std::vector<float>& samples, size_t from, size_t frames)
{
    // Samples alternate between two channels, and only the first, at 2 * i, is read. The loop
    // starts one frame in because each sample is compared with the one before. The frame count
    // must not be 0, since the result is divided by it.
    int crossings = 0;
    for (size_t i = from + 1; i < from + frames; ++i)
        if ((samples[2 * (i - 1)] < 0) != (samples[2 * i] < 0))
            ++crossings;
    // A tone crosses zero twice in each cycle. For example, 176 crossings in 0.2 s are 88 cycles,
    // which gives 440 Hz.
    return crossings / 2.0 / (double(frames) / Media::kOutputSampleRate);
}

TEST_F(ClassesVideoPlayer, TheSoundPlaysAheadOfTheClockAtTheVolumeAndStopsWithAPause)
{
    VideoPlayer player(&m_Clock);
    MovieTestDelegate delegate;
    player.setDelegate(&delegate);
    Load(player, m_Clip.Path());
    ASSERT_TRUE(player.playToTexture());
    EXPECT_TRUE(player.setAudioVolume(0.25f));
    // Moving the clock queues no sound; UpdatePlayers does that for the time it finds.
    m_Clock.now += 0.5;
    Media::UpdatePlayers();
    ASSERT_NE(m_Output, nullptr);
    EXPECT_EQ(m_Output->Gain(), 0.25f) << "the volume reaches the output";
    // The count covers 0.2 to 0.25 s of sound. It would be larger if the 0.5 s already passed had
    // been queued too.
    const size_t queued = m_Output->FramesQueued();
    // From the player's time on, a little ahead of it (the decoder's frames
    // are whole, so a frame more may come).
    EXPECT_GE(queued, size_t(0.2 * Media::kOutputSampleRate));
    EXPECT_LE(queued, size_t(0.25 * Media::kOutputSampleRate));
    EXPECT_NEAR(Pitch(m_Output->Samples(), 0, queued), 440, 15);
    float peak = 0;
    for (float sample : m_Output->Samples())
        peak = std::max(peak, std::fabs(sample));
    // With the gain of 0.25 worked into the samples, the peak would be 0.125 instead of 0.5.
    EXPECT_NEAR(peak, 0.5f, 0.05f) << "samples are kept unscaled, with the gain beside them";

    player.setAudioVolume(1);
    EXPECT_EQ(m_Output->Gain(), 1.0f);
    player.pause();
    // Read straight after the pause and before the next update, so a flush that came only with
    // that update would not be counted.
    const int flushes = m_Output->Flushes();
    m_Clock.now += 0.5;
    Media::UpdatePlayers();
    EXPECT_EQ(m_Output->FramesQueued(), queued) << "nothing is queued while paused";
    EXPECT_GE(flushes, 1);

    // The end of the item is posted once and the player stops there.
    player.resume();
    // Two more seconds carry the item past its end at 1.2 s. The second update that follows would
    // raise the finished count to 2 if the end were posted again.
    m_Clock.now += 2;
    Media::UpdatePlayers();
    Media::UpdatePlayers();
    EXPECT_EQ(delegate.finished, 1);
    EXPECT_FALSE(player.isPlaying());
}

TEST_F(ClassesVideoPlayer, ANetworkMoviePlaysOnlyItsSound)
{
    TestWebServer server;
    ASSERT_TRUE(server.IsRunning());
    MediaTesting::TempClipPath clip(".mkv");
    ASSERT_TRUE(MediaTesting::WriteTestClip(clip.Path(), "matroska", 16, 16, 10, 12, 440));
    // The server hands out the clip's bytes from memory, under the content type of its container.
    const std::vector<uint8_t> bytes = MediaTesting::ReadBytes(clip.Path());
    TestReply reply;
    reply.body.assign(bytes.begin(), bytes.end());
    reply.headers.push_back({"Content-Type", "video/x-matroska"});
    server.SetReply("/clip.mkv", reply);

    ConsoleCapture console;
    VideoPlayer player(&m_Clock);
    // The address alone decides this, before anything is loaded.
    EXPECT_FALSE(VideoPlayer::CanPlayToTexture(server.Url("/clip.mkv")));
    Load(player, server.Url("/clip.mkv"));
    ASSERT_TRUE(player.readyToPlay()) << console.Text();
    EXPECT_TRUE(player.playToTexture()) << "the sound plays";
    m_Clock.now += 0.5;
    // The clock has moved far enough for a frame to be due, so the 0 comes from the address and
    // not from the time.
    EXPECT_EQ(player.curFrameTexture(), 0);
    Media::UpdatePlayers();
    ASSERT_NE(m_Output, nullptr);
    EXPECT_GT(m_Output->FramesQueued(), 0u);
    EXPECT_NEAR(Pitch(m_Output->Samples(), 0, m_Output->FramesQueued()), 440, 15);
    // The whole output is compared, so the line must appear exactly once, although a texture was
    // asked for after playToTexture had already failed to prepare one.
    EXPECT_EQ(console.Text(), "[prepareReader]Error: non-file url. no video to texture.\n");
}

TEST_F(ClassesVideoPlayer, ADamagedOrUnplayableMovieGivesItsErrorLineAndNoTexture)
{
    const std::vector<uint8_t> clip = MediaTesting::ReadBytes(m_Clip.Path());
    // The container and its track intact, in a format no decoder knows.
    MediaTesting::TempClipPath matroska(".mkv");
    ASSERT_TRUE(MediaTesting::WriteTestClip(matroska.Path(), "matroska", 16, 16, 10, 12));
    std::vector<uint8_t> unknown = MediaTesting::ReadBytes(matroska.Path());
    const char kCodec[] = "V_MPEG4";
    // The end pointer kCodec + 7 leaves out the string's closing zero, which need not follow the
    // name in the file.
    auto entry = std::search(unknown.begin(), unknown.end(), kCodec, kCodec + 7);
    ASSERT_NE(entry, unknown.end());
    // The new name has the same seven letters' length, so the sizes stored in the container still
    // hold and only the codec is unknown.
    std::copy_n("V_ZZZZZ", 7, entry);
    // The first two movies fail while being opened. The third opens and is refused later because
    // its track cannot be decoded, which gives a different line.
    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* line;
    } cases[] = {
        {"garbage", std::vector<uint8_t>(512, 0x5a), "[prepareAsset]Error: The movie file could not be opened.\n"},
        {"cut before its frames", std::vector<uint8_t>(clip.begin(), clip.begin() + 40),
         "[prepareAsset]Error: The movie file could not be opened.\n"},
        {"a track no decoder knows", unknown, "[prepareAsset]Error: Item cannot be played\n"},
    };
    for (const auto& c : cases)
    {
        // The ending is .mp4 for each case, even for the Matroska bytes, so the content has to
        // tell the format.
        MediaTesting::TempClipPath path(".mp4");
        FILE* file = fopen(path.Path().c_str(), "wb");
        ASSERT_NE(file, nullptr);
        fwrite(c.bytes.data(), 1, c.bytes.size(), file);
        fclose(file);
        ConsoleCapture console;
        VideoPlayer player(&m_Clock);
        // loadVideo accepts these files, since the path itself is good; the error is printed while
        // the load is carried out.
        Load(player, path.Path());
        EXPECT_EQ(console.Text(), c.line) << c.name;
        EXPECT_FALSE(player.readyToPlay()) << c.name;
        EXPECT_FALSE(player.playToTexture()) << c.name;
        EXPECT_EQ(player.curFrameTexture(), 0) << c.name;
    }
    // An address of an unsupported kind is refused by the call itself, with no load to wait for.
    EXPECT_FALSE(VideoPlayer().loadVideo("ftp://host/clip.mp4"));
}

// The last value passed to the pause function, 1 while a movie holds the engine. It is a global
// because that function is a plain function pointer with no place for the fixture.
int gMoviePaused = 0;
void MovieSetPaused(int paused)
{
    gMoviePaused = paused;
}

// A root controller that logs its appearance.
struct MovieRootController : VantuPortraitOnlyViewController
{
    void ViewWillDisappear(bool animated) override
    {
        log += "root willDisappear,";
        VantuPortraitOnlyViewController::ViewWillDisappear(animated);
    }
    void ViewDidAppear(bool animated) override
    {
        log += "root didAppear,";
        VantuPortraitOnlyViewController::ViewDidAppear(animated);
    }
    // Entries follow one another, each closed by a comma, so a single comparison checks both which
    // calls came and in what order.
    std::string log;
};

// A bundle folder holding the test movie at Data/Movies/intro.mp4 and
// Movies/intro.mp4, with a link out of the bundle beside them; the main
// window shows a portrait-only root controller.
class ClassesFullScreenMovie : public ClassesMovieShell
{
protected:
    void SetUp() override
    {
        ClassesMovieShell::SetUp();
        // mkdtemp writes the folder's final name over the X characters, so this has to be a
        // writable array and not a pointer to a literal.
        char folder[] = "/tmp/vantu-movie-bundle-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        // Stored at once, because TearDown also runs after a failed SetUp and needs the name to
        // remove the folder.
        m_Bundle = folder;
        ASSERT_EQ(system(("mkdir -p " + m_Bundle + "/Data/Movies " + m_Bundle + "/Movies").c_str()), 0);
        ASSERT_EQ(system(("cp " + m_Clip.Path() + " " + m_Bundle + "/Data/Movies/intro.mp4 && cp " + m_Clip.Path() +
                          " " + m_Bundle + "/Movies/intro.mp4 && ln -s " + m_Clip.Path() + " " + m_Bundle +
                          "/Data/Movies/outside.mp4")
                             .c_str()),
                  0);
        // The name "banded" marks the clip whose top quarter is dark, which lets a test tell
        // upright from upside down. It has no tone.
        ASSERT_TRUE(
            MediaTesting::WriteTestClip(m_Bundle + "/Data/Movies/banded.mp4", "mp4", 16, 16, 10, 12, 0, 0, true));
        VantuRegisterFullScreenMovies(m_Bundle);
        VantuSetMoviePauseFunction(MovieSetPaused);
        VantuSetMovieClock(&m_Clock);
        gMoviePaused = 0;
        // The frame equals the 64 x 32 display, so window positions and screen pixels agree.
        m_Window.SetFrame(ViewKit::Rect{0, 0, 64, 32});
        m_Window.SetRootViewController(&m_Root);
        m_Window.MakeKeyAndVisible();
        // Showing the window may already have logged an appearance, and the tests compare the log
        // from empty.
        m_Root.log.clear();
    }
    void TearDown() override
    {
        // The movie stops while its clock, pause function and root controller are still set. The
        // queue then turns, so that work left by the stop also finds them.
        VantuStopFullScreenMovie();
        Foundation::RunMainQueue();
        VantuSetMovieBlitAllowed(true);
        // m_Root is a member of this derived fixture and is destroyed before the base's window, so
        // the window must let go of it here.
        m_Window.SetRootViewController(nullptr);
        PlayerRegisterMovieCallbacks(nullptr, nullptr);
        VantuSetMovieBundlePath("");
        VantuSetMoviePauseFunction(nullptr);
        VantuSetMovieClock(nullptr);
        // The name is empty when SetUp failed before the folder was made, and there is nothing to
        // remove.
        if (!m_Bundle.empty())
        {
            EXPECT_EQ(system(("rm -rf " + m_Bundle).c_str()), 0);
        }
        ClassesMovieShell::TearDown();
    }
    // Plays a movie and turns the main loop until it plays.
    FullScreenMovieContext* Start(const char* path, unsigned control, unsigned scaling, const float colour[4] = nullptr)
    {
        // Gives back the movie once it plays, or null if it was refused or did not start in time.
        // Callers have to check for null before using it.
        static const float kBlack[4] = {0, 0, 0, 1};
        colour = colour ? colour : kBlack;
        VantuPlayFullScreenMovie(path, colour[0], colour[1], colour[2], colour[3], control, scaling);
        FullScreenMovieContext* movie = VantuCurrentFullScreenMovie();
        if (movie == nullptr)
            return nullptr;
        // The play call only schedules the start. The player appears on a later turn of the queue,
        // so its pointer is tested before it is asked anything.
        TurnMainQueueUntil([&] { return movie->moviePlayer && movie->moviePlayer->isPlaying(); });
        return movie->moviePlayer && movie->moviePlayer->isPlaying() ? movie : nullptr;
    }
    // One touch from the host, begun and ended.
    void Tap()
    {
        TouchKit::PlatformView view;
        // One touch object goes through both phases, as a finger keeps its identity, and its
        // reference is released only after the second delivery.
        TouchKit::PlatformTouch* touch = TouchKit::PlatformTouch::Create(&view);
        touch->phase = TouchKit::kTouchBegan;
        VantuDeliverTouchBatch(&touch, 1, &touch, 1);
        touch->phase = TouchKit::kTouchEnded;
        VantuDeliverTouchBatch(&touch, 1, &touch, 1);
        touch->Release();
    }
    // What the host shows at a pixel counted from the top left.
    std::vector<uint8_t> Pixel(int x, int y)
    {
        uint8_t rgba[4] = {};
        gGles.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // OpenGL counts rows from the bottom, so y = 2 from the top is row 32 - 1 - 2 = 29. The 32
        // is the display's height from SetUp.
        gGles.glReadPixels(x, 32 - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return {rgba[2], rgba[1], rgba[0], rgba[3]};
    }
    std::string m_Bundle;
    MovieRootController m_Root;
};

TEST_F(ClassesFullScreenMovie, PathsResolveInsideTheBundleOrToAnHttpAddress)
{
    // A bare name is looked up in Data/Movies, and a leading slash starts at the bundle's root,
    // not at the disk's. Web addresses pass through unchanged. Refused are paths that climb out, a
    // link whose target lies outside, a file address, a missing file and an empty path.
    const struct
    {
        const char* path;
        const char* url;  // relative to the bundle unless it has "://"; null when refused
    } cases[] = {
        {"intro.mp4", "/Data/Movies/intro.mp4"},
        {"/Movies/intro.mp4", "/Movies/intro.mp4"},
        {"http://127.0.0.1:8080/intro.mp4", "http://127.0.0.1:8080/intro.mp4"},
        {"https://127.0.0.1/intro.mp4", "https://127.0.0.1/intro.mp4"},
        {"../x", nullptr},
        {"../../../../../etc/passwd", nullptr},
        {"outside.mp4", nullptr},
        {"file:///etc/passwd", nullptr},
        {"missing.mp4", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases)
    {
        ConsoleCapture console;
        std::string url;
        const bool resolved = VantuResolveMoviePath(c.path, &url);
        EXPECT_EQ(resolved, c.url != nullptr) << c.path;
        if (c.url == nullptr)
        {
            EXPECT_NE(console.Text().find("[FullScreenMovie]Error: "), std::string::npos) << c.path;
            // Playing takes the same decision as resolving: a refused path creates no movie and
            // does not pause the engine.
            VantuPlayFullScreenMovie(c.path, 0, 0, 0, 1, 0, 1);
            EXPECT_EQ(VantuCurrentFullScreenMovie(), nullptr) << c.path;
            EXPECT_EQ(gMoviePaused, 0) << c.path;
        }
        else if (strstr(c.url, "://"))
        {
            EXPECT_EQ(url, c.url);
        }
        else
        {
            char bundle[PATH_MAX];
            // Resolved paths have their links followed, and the temporary folder may itself be
            // reached through a link, so the expected path gets the same treatment.
            ASSERT_NE(realpath(m_Bundle.c_str(), bundle), nullptr);
            EXPECT_EQ(url, std::string(bundle) + c.url) << c.path;
        }
    }
}

TEST_F(ClassesFullScreenMovie, TheRootPresentsTheMovieWhichAnswersAsTheRootDoesAndTheEngineWaitsForIt)
{
    {
        // The capture keeps whatever the call prints out of the test's output; nothing is checked
        // about it.
        ConsoleCapture quiet;
        VantuStopFullScreenMovie();
    }
    EXPECT_EQ(gMoviePaused, 0) << "stopping with no movie changes nothing";

    VantuPlayFullScreenMovie("intro.mp4", 0.25f, 0.5f, 0.75f, 1, 1, 3);
    FullScreenMovieContext* first = VantuCurrentFullScreenMovie();
    ASSERT_NE(first, nullptr);
    // The engine is paused by the call itself, a turn of the queue before the controller is
    // presented.
    EXPECT_EQ(gMoviePaused, 1);
    EXPECT_EQ(first->controlMode, kMovieControlStyleEmbedded);
    EXPECT_EQ(first->scalingMode, kMovieScalingModeFill);
    EXPECT_EQ(first->bgColor[2], 0.75f);
    EXPECT_EQ(first->movieController, nullptr) << "the movie starts on the next turn";
    Foundation::RunMainQueue();
    ASSERT_NE(first->movieController, nullptr);
    VantuVideoViewController& controller = *first->movieController;
    EXPECT_EQ(m_Root.PresentedViewController(), &controller);
    EXPECT_EQ(m_Root.log, "root willDisappear,");
    EXPECT_EQ(controller.SupportedInterfaceOrientations(), m_Root.SupportedInterfaceOrientations());
    // The plain number stands beside the comparison with the root, so the two cannot pass by
    // agreeing on a wrong mask. 2 is the portrait bit alone.
    EXPECT_EQ(controller.SupportedInterfaceOrientations(), 2);
    EXPECT_EQ(controller.ShouldAutorotate(), m_Root.ShouldAutorotate());
    EXPECT_EQ(controller.PrefersStatusBarHidden(), m_Root.PrefersStatusBarHidden());
    EXPECT_EQ(controller.PreferredStatusBarStyle(), m_Root.PreferredStatusBarStyle());
    ASSERT_TRUE(TurnMainQueueUntil([&] { return first->moviePlayer->isPlaying(); }));
    EXPECT_TRUE(VantuFullScreenMovieTick()) << "the shell draws the movie, not the engine's frame";

    // A second movie finishes the first, which dismisses its controller; the
    // engine stays paused for the second.
    m_Root.log.clear();
    FullScreenMovieContext* second = Start("/Movies/intro.mp4", 0, 1);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->controlMode, kMovieControlStyleFullscreen);
    // The root comes back when the first controller is dismissed and goes again when the second is
    // presented. The opposite order would mean the second was presented over the first.
    EXPECT_EQ(m_Root.log, "root didAppear,root willDisappear,");
    EXPECT_EQ(gMoviePaused, 1);

    // The engine's resign-active hook stops it; the dismissed controller's
    // view disappears and the engine runs again.
    PlayerRunResignActiveHook();
    EXPECT_EQ(VantuCurrentFullScreenMovie(), nullptr);
    EXPECT_EQ(m_Root.PresentedViewController(), nullptr);
    EXPECT_EQ(gMoviePaused, 0);
    // With no movie the tick draws nothing and returns false, which leaves the frame to the
    // engine.
    EXPECT_FALSE(VantuFullScreenMovieTick());
}

TEST_F(ClassesFullScreenMovie, OnlyTheCancelModeEndsAtTheFirstTouchAndTheEngineGetsNone)
{
    // Modes 2 and 3 both show no controls. They differ in that only mode 2 puts an overlay over
    // the window, which takes the touch that ends the movie.
    const struct
    {
        unsigned mode;
        int64_t style;
        bool endsOnTouch;
    } cases[] = {{0, kMovieControlStyleFullscreen, false},
                 {1, kMovieControlStyleEmbedded, false},
                 {2, kMovieControlStyleNone, true},
                 {3, kMovieControlStyleNone, false}};
    for (const auto& c : cases)
    {
        FullScreenMovieContext* movie = Start("intro.mp4", c.mode, 1);
        ASSERT_NE(movie, nullptr) << c.mode;
        EXPECT_EQ(movie->controlMode, c.style) << c.mode;
        EXPECT_EQ(movie->cancelOnTouch, c.endsOnTouch) << c.mode;
        EXPECT_EQ(movie->overlayView != nullptr, c.endsOnTouch) << c.mode;
        if (movie->overlayView)
        {
            EXPECT_EQ(movie->overlayView->Superview(), &m_Window);
            // The point is the middle of the 64 x 32 window, where a view lying over the overlay
            // would be found instead.
            EXPECT_EQ(m_Window.HitTest(32, 16), movie->overlayView.get()) << "the overlay is in front";
        }
        Tap();
        EXPECT_EQ(VantuCurrentFullScreenMovie() == nullptr, c.endsOnTouch) << c.mode;
        EXPECT_EQ(gMoviePaused, c.endsOnTouch ? 0 : 1) << c.mode;
        // Ends the movies that ignored the touch. For mode 2 the movie is already gone and the
        // call changes nothing.
        VantuStopFullScreenMovie();
        EXPECT_TRUE(m_Window.Subviews().empty()) << "the overlay leaves the window";
    }
    ConsoleCapture console;
    // Mode 4 is one past the last known one. The call is refused before a movie exists, and both
    // numbers are printed although only the first is wrong.
    VantuPlayFullScreenMovie("intro.mp4", 0, 0, 0, 1, 4, 1);
    EXPECT_EQ(VantuCurrentFullScreenMovie(), nullptr);
    EXPECT_EQ(console.Text(), "[FullScreenMovie]Error: unknown control or scaling mode: 4, 1\n");
}

TEST_F(ClassesFullScreenMovie, TheFrameIsDrawnWhereItsScalingModePlacesItOverTheBackground)
{
    // Probes along the middle row of the 64 x 32 screen: the 16 x 16 frame
    // spans x 24-40 unscaled and x 16-48 fitted; filled it covers the screen.
    const struct
    {
        // Mode 0 keeps 16 x 16, centred from (64 - 16) / 2 = 24 on. Mode 1 doubles it to fit the
        // height, 32 wide from 16 on. Mode 2 covers the width at four times the size and loses
        // rows, and mode 3 stretches to 64 x 32, so both fill each probe.
        unsigned scaling;
        bool frameAt[3];  // x = 4, 20, 32
    } cases[] = {{0, {false, false, true}}, {1, {false, true, true}}, {2, {true, true, true}}, {3, {true, true, true}}};
    const float background[4] = {0, 0, 1, 1};
    // Each picture is drawn once with blitting allowed and once without, and the two ways must
    // place it alike.
    for (const bool blit : {true, false})
    {
        VantuSetMovieBlitAllowed(blit);
        {
            // Filled, the banded frame's top quarter is the screen's.
            FullScreenMovieContext* movie = Start("banded.mp4", 3, 3, background);
            ASSERT_NE(movie, nullptr);
            // At 0.25 s the first frame still to come is number 3, at 0.3 s.
            m_Clock.now += 0.25;
            ASSERT_TRUE(VantuFullScreenMovieTick());
            // Row 2 lies in the dark band, which fills rows 0 to 7 when stretched. A sum under 60
            // allows each channel an average of just under 20, and row 29 must show the frame's
            // own colour.
            const std::vector<uint8_t> top = Pixel(32, 2);
            EXPECT_LT(top[0] + top[1] + top[2], 3 * 20) << blit << ": the picture is upright";
            EXPECT_EQ(FrameOfColour(Pixel(32, 29).data()), 3) << blit;
            VantuStopFullScreenMovie();
        }
        for (const auto& c : cases)
        {
            FullScreenMovieContext* movie = Start("intro.mp4", 3, c.scaling, background);
            ASSERT_NE(movie, nullptr) << c.scaling;
            m_Clock.now += 0.25;
            // Taken before the tick, to show that each tick presents exactly one frame.
            const int presents = DisplayManager::Instance().MainDisplay()->PresentCount();
            ASSERT_TRUE(VantuFullScreenMovieTick());
            EXPECT_EQ(DisplayManager::Instance().MainDisplay()->PresentCount(), presents + 1);
            const int xs[3] = {4, 20, 32};
            for (int i = 0; i < 3; ++i)
            {
                const std::vector<uint8_t> bgra = Pixel(xs[i], 16);
                if (c.frameAt[i])
                    EXPECT_EQ(FrameOfColour(bgra.data()), 3) << blit << " " << c.scaling << " at " << xs[i];
                else
                    EXPECT_EQ(bgra, (std::vector<uint8_t>{255, 0, 0, 255}))
                        << blit << " " << c.scaling << " at " << xs[i];
            }
            VantuStopFullScreenMovie();
        }
    }
    // Errors stay recorded until they are asked for, so this one check covers the drawing of all
    // rounds above.
    EXPECT_EQ(gGles.glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(ClassesFullScreenMovie, TheMovieFinishesAtItsEndOrWhenItCannotLoadAndARouteChangeKeepsItPlaying)
{
    {
        FILE* file = fopen((m_Bundle + "/Data/Movies/damaged.mp4").c_str(), "wb");
        ASSERT_NE(file, nullptr);
        fputs("not a movie at all, but long enough to be probed as one", file);
        fclose(file);
        ConsoleCapture console;
        VantuPlayFullScreenMovie("damaged.mp4", 0, 0, 0, 1, 0, 1);
        FullScreenMovieContext* damaged = VantuCurrentFullScreenMovie();
        // The path is good, so the movie is accepted and the engine paused; the damage comes to
        // light only when the file is loaded.
        ASSERT_NE(damaged, nullptr);
        ASSERT_TRUE(TurnMainQueueUntil([&] { return damaged->moviePlayer && !damaged->moviePlayer->loadPending(); }));
        // After the failed load the tick draws nothing, the movie is gone and the engine runs
        // again, so a bad file cannot leave the engine paused.
        EXPECT_FALSE(VantuFullScreenMovieTick());
        EXPECT_EQ(VantuCurrentFullScreenMovie(), nullptr);
        EXPECT_EQ(gMoviePaused, 0);
        EXPECT_EQ(console.Text(), "[prepareAsset]Error: The movie file could not be opened.\n");
    }

    FullScreenMovieContext* movie = Start("intro.mp4", 0, 1);
    ASSERT_NE(movie, nullptr);
    // Pausing the inner player directly leaves the movie in place. The turn of the queue after the
    // route change is enough to resume it, with no tick in between, whereas a plain VideoPlayer
    // waits for its next texture.
    movie->moviePlayer->pause();
    Media::ScriptAudioRouteChange(1);
    Foundation::RunMainQueue();
    EXPECT_TRUE(movie->moviePlayer->isPlaying());

    // Two seconds go past the clip's 1.2 s. The update notices the end, and the queue is turned
    // until the movie has been taken down.
    m_Clock.now += 2;
    Media::UpdatePlayers();
    ASSERT_TRUE(TurnMainQueueUntil([] { return VantuCurrentFullScreenMovie() == nullptr; }));
    EXPECT_EQ(gMoviePaused, 0);
    EXPECT_EQ(m_Root.PresentedViewController(), nullptr);
}

}  // namespace
