/*
 * Drives the camera capture's C interface against scripted cameras and checks what comes out:
 * chosen presets and frame rates, rotation, delivered textures and copied pixels. A frame takes
 * two steps to arrive. The kit makes it and queues work, then a turn of the main queue hands a
 * texture to the callback that the fixture installs. That callback records into a file-wide list,
 * so tests judge delivery by the list's length and by the bytes they read back. The last test
 * leaves the scripted cameras for the machine's own video nodes and skips itself where there are
 * none it can use.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "Platform/Camera/CameraCaptureController.h"
#include "Platform/Camera/Tests/CameraTestShell.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Threads/ThreadUtility.h"

namespace
{
using CameraKit::FrameSize;

// One call of the frame callback, kept so that a test can check both what was delivered and for
// whom.
struct Delivery
{
    intptr_t texture;
    void* userData;
};
// File-wide because the callback is a lambda without captures and so has no way to reach the
// fixture. SetUp empties it, otherwise one test's deliveries would count in the next.
std::vector<Delivery> g_Deliveries;
int g_Orientation = 0;

// The shell member is constructed before SetUp and destroyed after TearDown, so captures are
// opened and stopped while the sampling shell is still in place.
class CameraCapture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_Deliveries.clear();
        g_Orientation = 0;
        VantuCameraCaptureSetFrameCallback(
            [](intptr_t texture, void* userData) {
                g_Deliveries.push_back({texture, userData});
            });
        VantuCameraCaptureSetOrientationSource([]() { return g_Orientation; });
    }
    void TearDown() override
    {
        // Stops what a test left open, including after a failed ASSERT, which returns from the
        // test body before its own Stop.
        for (void* capture : m_Open)
            VantuCameraCaptureStop(capture);
        m_Open.clear();
        VantuCameraCaptureSetFrameCallback(nullptr);
    }
    // Replaces the whole camera list with this single camera, which is why the device index below
    // is 0. A refused open returns null and is not remembered. The address of m_UserData goes in
    // as the user data, and deliveries are compared with it.
    void* Open(const VantuSyntheticCamera& camera, int width = 640, int height = 480, int fps = 30)
    {
        VantuCameraTesting_SetSyntheticCameras(&camera, 1);
        void* capture = VantuCameraCaptureInit(0, width, height, fps, &m_UserData);
        if (capture != nullptr)
            m_Open.push_back(capture);
        return capture;
    }
    void Stop(void* capture)
    {
        // Taken off the list before the stop, so TearDown does not stop the same handle a second
        // time.
        m_Open.erase(std::remove(m_Open.begin(), m_Open.end(), capture), m_Open.end());
        VantuCameraCaptureStop(capture);
    }
    // The handle is an untyped pointer to the controller, so the cast holds just for handles from
    // VantuCameraCaptureInit that have not been stopped yet.
    static CameraCaptureController* Controller(void* capture) { return static_cast<CameraCaptureController*>(capture); }
    // The kit makes a frame of every running camera, the main loop turns.
    static void Frame()
    {
        // The order matters: frames made here wait on the main queue until the next line runs it.
        VantuCameraTesting_MakeFrames();
        Foundation::RunMainQueue();
    }
    static std::vector<uint8_t> Read(void* capture, int width, int height)
    {
        // Four bytes a pixel, filled with 0xEE beforehand so that a refused copy shows as a buffer
        // still full of 0xEE.
        std::vector<uint8_t> pixels(size_t(width) * height * 4, 0xEE);
        VantuCameraCaptureReadToMemory(capture, pixels.data(), width, height);
        return pixels;
    }

    ScopedCameraTestShell m_Shell;
    int m_UserData = 0;
    std::vector<void*> m_Open;
};
}  // namespace

// The choice goes by distance in width. A wanted 800 is 160 from 640 and 480 from 1280, so 640x480
// wins; 1000 is 360 from 640 and 280 from 1280, so 1280x720 wins.
TEST_F(CameraCapture, PresetsFollowTheWantedWidthOverTheOfferedSizes)
{
    // Leaves out 1280x720: a wanted 1000 then has 640 at a distance of 360 and 1920 at 920, and
    // falls back to 640x480.
    const std::vector<FrameSize> noWide = {{352, 288}, {640, 480}, {1920, 1080}};
    // Matches none of the preset sizes, which forces the fallback to the largest offered size,
    // 64x48.
    const std::vector<FrameSize> tiny = {{64, 48}, {32, 24}};
    struct Case
    {
        int wanted;
        // An empty list restricts nothing, so the rows with {} can reach each of the four sized
        // presets.
        std::vector<FrameSize> offered;
        CameraKit::SessionPreset preset;
        FrameSize size;
        bool error;
    } cases[] = {
        {800, {}, CameraKit::kPreset640x480, {640, 480}, false},
        {1000, {}, CameraKit::kPreset1280x720, {1280, 720}, false},
        {1000, noWide, CameraKit::kPreset640x480, {640, 480}, false},
        // Equally far from 640 and 1280: the earlier, smaller one.
        {960, {}, CameraKit::kPreset640x480, {640, 480}, false},
        {0, {}, CameraKit::kPreset352x288, {352, 288}, false},
        {5000, {}, CameraKit::kPreset1920x1080, {1920, 1080}, false},
        {INT_MAX, {}, CameraKit::kPreset1920x1080, {1920, 1080}, false},
        // Nearer to the starting best of -10000 than to any preset.
        {INT_MIN, {}, CameraKit::kPresetHigh, {1920, 1080}, true},
        // Nothing offered: the text, and the largest size.
        {800, tiny, CameraKit::kPresetHigh, {64, 48}, true},
    };
    for (const Case& c : cases)
    {
        // A fresh capture for each case keeps an earlier case's error text out of this one's
        // search.
        ConsoleCapture console;
        VantuSyntheticCamera camera = {"Desk", false, 0, 0, c.offered};
        // The height is 0 throughout, yet the expected presets still follow, because the width
        // alone decides.
        void* capture = Open(camera, c.wanted, 0);
        ASSERT_NE(capture, nullptr);
        CameraKit::CaptureSession* session = Controller(capture)->captureSession();
        EXPECT_EQ(session->Preset(), c.preset) << c.wanted;
        // Compared as two booleans, so the message must be present in the error rows and absent
        // from the others.
        EXPECT_EQ(console.Text().find("Cannot pick capture preset") != std::string::npos, c.error) << c.wanted;
        // The frames come at the preset's size.
        VantuCameraCaptureStart(capture);
        // The size is known after a delivered frame and not before, so a frame has to pass before
        // it is asked for.
        Frame();
        uint32_t width = 0, height = 0;
        VantuCameraCaptureGetSize(capture, &width, &height);
        EXPECT_EQ(width, c.size.width) << c.wanted;
        EXPECT_EQ(height, c.size.height) << c.wanted;
        Stop(capture);
    }
}

// A range that fits is set on the device and the output's own duration stays unset. Without a
// range to use, the device is left alone and the output gets a duration of 1/wanted seconds.
TEST_F(CameraCapture, FrameRateRangesSetTheDeviceOrTheOutputDuration)
{
    const std::vector<CameraKit::FrameRateRange> twoRanges = {VantuCameraTesting_Range(2, 30),
                                                              VantuCameraTesting_Range(2, 60)};
    struct Case
    {
        // 60 fits just the second range and 15 takes the first. Rates outside both are brought to
        // the nearer end: 120 takes the second range and 1 the first. Without listed ranges 60
        // becomes 1/60 with an error, while a missing active format gives 1/25 without one.
        int wanted;
        bool listsRanges;
        bool hasActiveFormat;
        int range;  // -1: none
        bool error;
    } cases[] = {
        {60, true, true, 1, false}, {120, true, true, 1, false}, {15, true, true, 0, false},
        {1, true, true, 0, false},  {60, false, true, -1, true}, {25, true, false, -1, false},
    };
    for (const Case& c : cases)
    {
        ConsoleCapture console;
        VantuSyntheticCamera camera = {"Desk", false, 0, 0, {}, twoRanges, c.listsRanges, c.hasActiveFormat};
        void* capture = Open(camera, 640, 480, c.wanted);
        ASSERT_NE(capture, nullptr);
        CameraCaptureController* controller = Controller(capture);
        // A reference to the controller's device, so the checks on it come before the Stop at the
        // end of the loop.
        const CameraKit::CaptureDevice& device = *controller->captureDevice();
        const CameraKit::Time output = controller->captureOutput()->minFrameDuration;
        EXPECT_EQ(console.Text().find("Cannot pick frame rate range") != std::string::npos, c.error) << c.wanted;
        if (c.range >= 0)
        {
            const CameraKit::FrameRateRange& range = twoRanges[size_t(c.range)];
            EXPECT_EQ(device.activeMinFrameDuration.timescale, range.minFrameDuration.timescale) << c.wanted;
            EXPECT_EQ(device.activeMaxFrameDuration.timescale, range.maxFrameDuration.timescale) << c.wanted;
            // Both places must not limit the rate at once: with a range on the device, the output
            // keeps an invalid, unset duration.
            EXPECT_FALSE(output.IsValid()) << c.wanted;
        }
        else
        {
            EXPECT_FALSE(device.activeMinFrameDuration.IsValid()) << c.wanted;
            EXPECT_EQ(output.value, 1) << c.wanted;
            EXPECT_EQ(output.timescale, c.wanted) << c.wanted;
        }
        EXPECT_TRUE(controller->captureOutput()->AlwaysDiscardsLateVideoFrames());
        // Setting the durations needs the device's configuration lock, and it must be released
        // again on the paths that set nothing too.
        EXPECT_FALSE(device.IsLockedForConfiguration());
        Stop(capture);
    }
}

// Orientations 1 and 2 give the same angle for both positions. For 3 and 4 the front camera swaps
// the back one's 0 and 180. Values outside 1 to 4 give 0.
TEST_F(CameraCapture, RotationFollowsTheOrientationAndThePosition)
{
    struct Case
    {
        int orientation, back, front;
    } cases[] = {{1, 90, 90}, {2, 270, 270}, {3, 0, 180}, {4, 180, 0}, {0, 0, 0}, {5, 0, 0}, {-1, 0, 0}};
    for (const bool isFront : {false, true})
    {
        void* capture = Open({"Desk", isFront, 8, 4});
        ASSERT_NE(capture, nullptr);
        for (const Case& c : cases)
        {
            // Changed while the capture stays open, which shows that the angle is worked out at
            // each call and not fixed at the opening.
            g_Orientation = c.orientation;
            EXPECT_EQ(VantuCameraCaptureVideoRotationDeg(capture), isFront ? c.front : c.back)
                << "front " << isFront << ", orientation " << c.orientation;
        }
        Stop(capture);
    }
    // A null handle is accepted and answers 0.
    EXPECT_EQ(VantuCameraCaptureVideoRotationDeg(nullptr), 0);
}

// Kinds 1 and 2 can be asked about and set; 0 and 3 lie outside that range and answer 2, the
// denied status.
TEST_F(CameraCapture, DeniedAuthorisationOpensNothing)
{
    EXPECT_EQ(VantuGetAVCaptureAuthorization(1), 1) << "a desktop asks no one";
    EXPECT_EQ(VantuGetAVCaptureAuthorization(2), 1);
    EXPECT_EQ(VantuGetAVCaptureAuthorization(0), 2);
    EXPECT_EQ(VantuGetAVCaptureAuthorization(3), 2);
    for (const int status : {0, 1, 2})
    {
        VantuSetAVCaptureAuthorization(1, status);
        EXPECT_EQ(VantuGetAVCaptureAuthorization(1), status);
        void* capture = Open({"Desk", false, 8, 4});
        // Status 2 is the one that refuses. Status 0 still opens, so a question that has not been
        // answered does not count as a denial here.
        EXPECT_EQ(capture != nullptr, status != 2) << status;
        if (capture != nullptr)
            Stop(capture);
    }
    // Audio's answer does not gate the camera.
    VantuSetAVCaptureAuthorization(1, 1);
    VantuSetAVCaptureAuthorization(2, 2);
    EXPECT_EQ(VantuGetAVCaptureAuthorization(2), 2);
    // The handle is not stopped here; Open has remembered it and TearDown stops it.
    EXPECT_NE(Open({"Desk", false, 8, 4}), nullptr);
}

TEST_F(CameraCapture, FramesReachTheEngineAndAreCopiedBottomRowFirst)
{
    void* capture = Open({"Desk", false, 5, 3});
    ASSERT_NE(capture, nullptr);
    // Starting at 7 shows that the call really writes zeros before the first frame, and does not
    // just leave the arguments alone.
    uint32_t width = 7, height = 7;
    VantuCameraCaptureGetSize(capture, &width, &height);
    EXPECT_EQ(width, 0u);
    EXPECT_EQ(height, 0u);
    EXPECT_FALSE(VantuCameraCaptureIsVerticallyMirrored(capture)) << "no texture yet";

    VantuCameraCaptureStart(capture);
    // Made without turning the queue, unlike Frame(), so that the moment between making and
    // delivery can be checked.
    VantuCameraTesting_MakeFrames();
    EXPECT_TRUE(g_Deliveries.empty()) << "frames arrive on the main queue";
    Foundation::RunMainQueue();
    ASSERT_EQ(g_Deliveries.size(), 1u);
    EXPECT_EQ(g_Deliveries[0].userData, &m_UserData);
    const VideoTexture::CacheTexture* texture = Controller(capture)->_cmVideoSampling.cvTextureCacheTexture;
    ASSERT_NE(texture, nullptr);
    // The callback receives the cache texture's Metal texture as an integer, which is what the
    // test shell's textureHandle returns.
    EXPECT_EQ(g_Deliveries[0].texture,
              reinterpret_cast<intptr_t>(const_cast<VideoTexture::CacheTexture*>(texture)->MetalTexture()));
    EXPECT_FALSE(VantuCameraCaptureIsVerticallyMirrored(capture)) << "the kit texture's rows are its own order";
    VantuCameraCaptureGetSize(capture, &width, &height);
    EXPECT_EQ(width, 5u);
    EXPECT_EQ(height, 3u);

    // Rows bottom-up, 5 x 4 bytes each, one after another.
    const std::vector<uint8_t> pixels = Read(capture, 5, 3);
    for (int row = 0; row < 3; ++row)
        for (int x = 0; x < 5; ++x)
        {
            // The scripted pixel holds its column in blue, its source row in green, the frame's
            // number in red and 255 in alpha. With three rows, copied row 0 is source row 2, so
            // its pixel at x 3 is {3, 2, 1, 255}.
            const uint8_t* p = &pixels[size_t(row * 5 + x) * 4];
            EXPECT_EQ(std::vector<uint8_t>(p, p + 4), (std::vector<uint8_t>{uint8_t(x), uint8_t(2 - row), 1, 255}))
                << row << " " << x;
        }
    EXPECT_EQ(VantuCameraTesting_ReadCount(capture), 1);

    // Another size copies nothing and is told once.
    ConsoleCapture console;
    // One size is too low, one too wide, and 3 x 5 has the same 15 pixels as the frame, so
    // comparing byte counts alone would let it through.
    for (const FrameSize size : {FrameSize{5, 2}, FrameSize{6, 3}, FrameSize{3, 5}})
    {
        const std::vector<uint8_t> untouched = Read(capture, int(size.width), int(size.height));
        EXPECT_EQ(untouched, std::vector<uint8_t>(untouched.size(), 0xEE));
    }
    EXPECT_EQ(VantuCameraTesting_ReadCount(capture), 1);
    const std::string text = console.Text();
    const size_t first = text.find("Cannot copy the camera frame at 5 x 2: the frame is 5 x 3.");
    EXPECT_NE(first, std::string::npos) << text;
    // The search starts one character past the first message, so it finds a second one for any of
    // the three sizes.
    EXPECT_EQ(text.find("Cannot copy the camera frame", first + 1), std::string::npos) << "once per controller";
}

// Three frames made before the queue turns leave one piece of queued work and two dropped frames,
// and the delivery shows frame 3. The slot holds the latest frame instead of building a backlog.
TEST_F(CameraCapture, TheNewestFrameWinsWhileOneWaits)
{
    void* capture = Open({"Desk", false, 4, 2});
    ASSERT_NE(capture, nullptr);
    VantuCameraCaptureStart(capture);
    for (int i = 0; i < 3; ++i)
        VantuCameraTesting_MakeFrames();
    EXPECT_EQ(Foundation::PendingMainQueueWork(), 1);
    Foundation::RunMainQueue();
    ASSERT_EQ(g_Deliveries.size(), 1u);
    EXPECT_EQ(Controller(capture)->captureOutput()->DroppedFrames(), 2u);
    EXPECT_EQ(Read(capture, 4, 2)[2], 3) << "frame 3's red";
    Frame();
    EXPECT_EQ(g_Deliveries.size(), 2u);
    // Dropped frames still count in the numbering, so the next frame is number 4 although it is
    // the second delivery.
    EXPECT_EQ(Read(capture, 4, 2)[2], 4);
}

TEST_F(CameraCapture, DevicesAreListedInOrderWithTheirPositions)
{
    const VantuSyntheticCamera cameras[] = {{"Back", false, 8, 4}, {"Front", true, 8, 4}, {"Side", false, 8, 4}};
    VantuCameraTesting_SetSyntheticCameras(cameras, 3);
    std::vector<std::pair<std::string, bool>> listed;
    VantuCameraCaptureEnumerateDevices(
        &listed,
        [](void* userData, const char* name, bool front) {
            static_cast<std::vector<std::pair<std::string, bool>>*>(userData)->push_back({name, front});
        });
    EXPECT_EQ(listed, (std::vector<std::pair<std::string, bool>>{{"Back", false}, {"Front", true}, {"Side", false}}));
    // With three cameras the valid indexes are 0 to 2, so 3 is the first one past the end.
    EXPECT_EQ(VantuCameraCaptureInit(3, 640, 480, 30, nullptr), nullptr);
    EXPECT_EQ(VantuCameraCaptureInit(-1, 640, 480, 30, nullptr), nullptr);
    // Opened directly because Open would replace the three cameras with one. It is not in m_Open
    // either, so it needs its own stop below.
    void* front = VantuCameraCaptureInit(1, 640, 480, 30, nullptr);
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(Controller(front)->captureDevice()->position, CameraKit::kPositionFront);
    VantuCameraCaptureStop(front);
    // A count of 0 is a scripted list with no cameras in it, unlike -1, which turns scripting off.
    VantuCameraTesting_SetSyntheticCameras(nullptr, 0);
    listed.clear();
    VantuCameraCaptureEnumerateDevices(&listed, [](void*, const char*, bool) { FAIL() << "no device"; });
    EXPECT_EQ(VantuCameraCaptureInit(0, 640, 480, 30, nullptr), nullptr);
}

TEST_F(CameraCapture, FramesArriveOnlyWhileTheSessionRuns)
{
    void* capture = Open({"Desk", false, 4, 2});
    ASSERT_NE(capture, nullptr);
    Frame();
    EXPECT_TRUE(g_Deliveries.empty()) << "not started";
    VantuCameraCaptureStart(capture);
    EXPECT_TRUE(Controller(capture)->captureSession()->IsRunning());
    Frame();
    EXPECT_EQ(g_Deliveries.size(), 1u);

    // A frame still queued when the session pauses is not shown.
    VantuCameraTesting_MakeFrames();
    VantuCameraCapturePause(capture);
    EXPECT_FALSE(Controller(capture)->captureSession()->IsRunning());
    // Two ways to deliver are tried after the pause: the work queued before it, and a new round of
    // frames, which the halted session should not make.
    Foundation::RunMainQueue();
    Frame();
    EXPECT_EQ(g_Deliveries.size(), 1u);
    // Red is the frame number, and 1 shows that the second frame, queued before the pause, did not
    // replace the first.
    EXPECT_EQ(Read(capture, 4, 2)[2], 1) << "the paused controller keeps the frame it had";

    VantuCameraCaptureStart(capture);
    Frame();
    EXPECT_EQ(g_Deliveries.size(), 2u);

    // Stopped with a frame queued: the queue runs later and reaches no one.
    VantuCameraTesting_MakeFrames();
    Stop(capture);
    Foundation::RunMainQueue();
    EXPECT_EQ(g_Deliveries.size(), 2u);
}

// A refused frame must leave the earlier state whole: no delivery, one message, and the size of
// the last good frame.
TEST_F(CameraCapture, FrameSizesNoTextureTakesAreDroppedWithOneLine)
{
    // A setting of the whole kit, not of this capture; the test shell's destructor puts it back to
    // 16384.
    VantuCameraCaptureSetLargestFrameSide(4096);
    void* capture = Open({"Desk", false, 4, 2});
    ASSERT_NE(capture, nullptr);
    VantuCameraCaptureStart(capture);
    Frame();
    ASSERT_EQ(g_Deliveries.size(), 1u);
    // Zero sides, then one past the limit on either side, then sizes whose product overflows:
    // 65536 x 65536 is 2^32, which wraps to 0 in 32 bits, and 0xFFFFFFFF squared wraps to 1.
    // Checking the area in 32 bits would miss these, so each side has to be checked on its own.
    const FrameSize hostile[] = {{8, 0}, {0, 8}, {4097, 2}, {2, 4097}, {65536, 65536}, {0xFFFFFFFFu, 0xFFFFFFFFu}};
    for (const FrameSize size : hostile)
    {
        ConsoleCapture console;
        VantuCameraTesting_SetFrameSize(capture, size.width, size.height);
        Frame();
        const std::string text = console.Text();
        const std::string line = "The camera's frame size " + std::to_string(size.width) + " x " +
                                 std::to_string(size.height) + " cannot be held by a texture; the frame is dropped.";
        const size_t at = text.find(line);
        EXPECT_NE(at, std::string::npos) << text;
        EXPECT_EQ(text.find("The camera's frame size", at + 1), std::string::npos);
        EXPECT_EQ(g_Deliveries.size(), 1u);
        uint32_t width = 0, height = 0;
        VantuCameraCaptureGetSize(capture, &width, &height);
        EXPECT_EQ(width, 4u);
        EXPECT_EQ(height, 2u);
    }
    // The limit itself is allowed, and the session still delivers after six refused frames.
    VantuCameraTesting_SetFrameSize(capture, 4096, 2);
    Frame();
    EXPECT_EQ(g_Deliveries.size(), 2u);
}

TEST_F(CameraCapture, StoppingDuringStreamingDeliveryJoinsTheCaptureThread)
{
    // From here frames come from a capture thread and not from MakeFrames. The shell's destructor
    // turns this off again.
    VantuCameraTesting_SetStreaming(true);
    for (int round = 0; round < 3; ++round)
    {
        void* capture = Open({"Desk", false, 16, 8});
        ASSERT_NE(capture, nullptr);
        VantuCameraCaptureStart(capture);
        // The list keeps growing over the rounds, so each round counts from its own start.
        const size_t before = g_Deliveries.size();
        // The capture thread fills the slot as fast as it can.
        for (int turn = 0; turn < 2000000 && g_Deliveries.size() < before + 3; ++turn)
        {
            // Deliveries happen on this thread inside the queue's turn, so the list needs no lock.
            // The bound on turns makes a stalled capture thread fail the test and not hang it.
            Foundation::RunMainQueue();
            ThreadYield();
        }
        EXPECT_GE(g_Deliveries.size(), before + 3);
        for (size_t i = before; i < g_Deliveries.size(); ++i)
            EXPECT_EQ(g_Deliveries[i].userData, &m_UserData);
        // The middle round stops a session that is already paused, the other two stop one that is
        // running.
        if (round == 1)
            VantuCameraCapturePause(capture);
        Stop(capture);
        // Counted after the stop has returned: from then on even work left on the queue may add
        // nothing.
        const size_t stopped = g_Deliveries.size();
        Foundation::RunMainQueue();
        EXPECT_EQ(g_Deliveries.size(), stopped) << "nothing after the stop";
    }
}

// The rows are black, white, red and green in video-range BT.601, where luma runs from 16 to 235
// and 128 is neutral chroma. White is (235 - 16) x 255 / 219 = 255.
TEST_F(CameraCapture, YUYVBecomesBGRA)
{
    struct Case
    {
        uint8_t y, u, v;
        uint8_t b, g, r;
    } cases[] = {
        {16, 128, 128, 0, 0, 0},
        {235, 128, 128, 255, 255, 255},
        {81, 90, 240, 0, 0, 255},
        {145, 54, 34, 0, 255, 0},
    };
    for (const Case& c : cases)
    {
        // Two pixels with one chroma pair; a 2-pixel row padded to 8 bytes.
        const uint8_t yuyv[8] = {c.y, c.u, c.y, c.v, 0, 0, 0, 0};
        // Two pixels need 8 bytes; the 4 extra stay zero and reveal a converter that treats the
        // row's padding as more pixels.
        uint8_t bgra[12] = {};
        CameraKit::ConvertYUYVToBGRA(yuyv, sizeof(yuyv), 2, 1, bgra, sizeof(bgra));
        for (int pixel = 0; pixel < 2; ++pixel)
        {
            // A tolerance of 2 leaves room for the rounding of integer or float coefficients.
            EXPECT_NEAR(bgra[pixel * 4 + 0], c.b, 2) << int(c.y);
            EXPECT_NEAR(bgra[pixel * 4 + 1], c.g, 2) << int(c.y);
            EXPECT_NEAR(bgra[pixel * 4 + 2], c.r, 2) << int(c.y);
            EXPECT_EQ(bgra[pixel * 4 + 3], 255);
        }
        EXPECT_EQ(bgra[8], 0) << "nothing past the row's pixels";
    }
}

TEST_F(CameraCapture, V4L2DevicesWhereAVideoNodeOpens)
{
    bool opens = false;
    // Looks for one node that opens for reading and writing, the access that streaming needs, and
    // stops at the first.
    for (int i = 0; i < 64 && !opens; ++i)
    {
        const int fd = open(("/dev/video" + std::to_string(i)).c_str(), O_RDWR | O_NONBLOCK);
        opens = fd >= 0;
        if (fd >= 0)
            close(fd);
    }
    if (!opens)
        GTEST_SKIP() << "no video device node opens on this machine";
    // A count of -1 drops the scripted list, so that the device list comes from the machine.
    VantuCameraTesting_SetSyntheticCameras(nullptr, -1);
    std::vector<std::shared_ptr<CameraKit::CaptureDevice>> devices = CameraKit::VideoCaptureDevices();
    if (devices.empty())
        GTEST_SKIP() << "the video nodes here capture no YUYV";
    EXPECT_FALSE(devices[0]->nodePath.empty());
    // Not through Open, which would put a scripted camera back. The handle is added to m_Open by
    // hand so that TearDown stops it.
    void* capture = VantuCameraCaptureInit(0, 640, 480, 30, &m_UserData);
    ASSERT_NE(capture, nullptr);
    m_Open.push_back(capture);
    VantuCameraCaptureStart(capture);
    // Waits up to 200 x 0.01 s, about two seconds, for a first frame.
    for (int turn = 0; turn < 200 && g_Deliveries.empty(); ++turn)
    {
        ThreadSleep(0.01);
        Foundation::RunMainQueue();
    }
    uint32_t width = 0, height = 0;
    VantuCameraCaptureGetSize(capture, &width, &height);
    // A camera that opens but sends nothing in that time does not fail the test, since that
    // depends on the hardware.
    if (!g_Deliveries.empty())
    {
        EXPECT_GT(width * height, 0u);
    }
}
