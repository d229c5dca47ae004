// The main thread's share of a 1920x1080 screen shot (read-back and the hand
// off to the store thread), against glReadPixels of the same rectangle alone.
#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Player/Screenshot.h"
#include "Runtime/Testing/HeadlessGlesContext.h"

namespace
{
const int kWidth = 1920;
const int kHeight = 1080;

// The shared headless context at the frame's size, cleared once.
bool MakeHeadlessContext()
{
    static bool s_Made = false;
    if (s_Made)
        return true;
    if (!VantuTesting::MakeHeadlessGlesContextCurrent(kWidth, kHeight))
        return false;
    glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
    s_Made = true;
    return true;
}

void ReadPixels(int x, int y, int width, int height, void* destination)
{
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, destination);
}

// Reads back through glReadPixels, as the OpenGL ES device does.
class ReadbackDevice : public RecordingGfxDevice
{
public:
    bool ReadbackImage(int x, int y, int width, int height, ImageRef& image) override
    {
        ReadPixels(x, y, width, height, image.GetImageData());
        return true;
    }
};

void ScreenshotCapture_Ours(benchmark::State& state)
{
    if (!MakeHeadlessContext())
    {
        state.SkipWithError("no headless OpenGL ES context");
        return;
    }
    ReadbackDevice device;
    GfxDevice* previous = GetGfxDeviceInstance();
    SetGfxDevice(&device);
    CreateScreenManager();
    SetScreenSizeFromSurface(kWidth, kHeight);
    for (auto _ : state)
    {
        // The previous file is written off the clock: a frame takes at most
        // one shot, and the encoder runs while the next frames render.
        state.PauseTiming();
        WaitForScreenshotStore();
        QueueScreenshot("/dev/null", 1);
        state.ResumeTiming();
        CaptureScreenshot();
    }
    WaitForScreenshotStore();
    ReleaseScreenManager();
    ResetScreenVariables();
    SetGfxDevice(previous);
}
// A fixed count: each iteration also waits off the clock for the encoder's
// 1920 x 1080 file, so a count grown for the timed capture alone ran for
// many minutes.
BENCHMARK(ScreenshotCapture_Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);

void ScreenshotCapture_Peer(benchmark::State& state)
{
    if (!MakeHeadlessContext())
    {
        state.SkipWithError("no headless OpenGL ES context");
        return;
    }
    std::vector<uint8_t> pixels((size_t)kWidth * kHeight * 4);
    for (auto _ : state)
    {
        ReadPixels(0, 0, kWidth, kHeight, pixels.data());
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(ScreenshotCapture_Peer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);
}  // namespace
