// The game's frame cost: the player's own frame loop on the game's written
// data folder, headless, in the level VANTU_FRAME_COST_LEVEL names (the
// fixture driver of the frame-cost content starts it and lifts the frame
// cap through the target frame rate once the level is entered), then a
// walk of N frames with the forward key held. Per frame it takes the main
// thread's processor time split by the player loop's sections, its
// processor time inside OpenGL ES calls (Mesa's work on the calling thread)
// and the frame's wall time; it prints the medians, and the split's means:
//   frame <level> <W>x<H> own=<ms> driver=<ms> whole=<ms>
//   frame-split <level> <W>x<H> scripts=... physics=... animation=... render=... canvas-gui=... audio=... other=...
//     driver-wall=<ms> gl-calls=<n> timing-cost=<ms> raster-threads=<ms>
// own is the main thread's processor time less its time inside the driver;
// each section of the split is the main thread's processor time in it, the
// driver calls it makes included (so the sections and other add up to own
// plus driver and timing-cost); render is the render loop (culling, sorting, draw calls)
// less its canvas and GUI drawing, which canvas-gui counts;
// driver-wall is the wall time inside the driver's calls (its waits for the
// rasteriser too); timing-cost what timing them costs the main thread
// (taken out of own and driver; the sections keep what their calls cost);
// raster-threads is the mean processor time of Mesa's rasteriser threads.
//   FrameCost --data BUNDLE --level NAME [--width W] [--height H] [--frames N]
#include <dirent.h>
#include <limits.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <type_traits>
#include <vector>

#include "Benchmarks/GlesDriverTime.h"
#include "Classes/InputScriptDriver.h"
#include "Classes/VantuAppController.h"
#include "Platform/Host/HostDisplay.h"
#include "Platform/Host/HostInput.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Player/PlayerEntryPoints.h"
#include "Runtime/Player/PlayerLoop.h"

namespace
{
// What the fixture driver sets once the level is entered.
const int kUncappedFrameRate = 1000;
// A level that is not entered by then fails the run.
const long kEntryFrameLimit = 5000;

// Processor time of Mesa's rasteriser threads (their names start with
// "llvmpipe"), from the scheduler's nanosecond counts.
uint64_t RasteriserNanoseconds()
{
    uint64_t total = 0;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return 0;
    while (dirent* entry = readdir(tasks))
    {
        if (entry->d_name[0] == '.')
            continue;
        const std::string folder = std::string("/proc/self/task/") + entry->d_name;
        std::string name;
        std::ifstream(folder + "/comm") >> name;
        if (name.rfind("llvmpipe", 0) != 0)
            continue;
        uint64_t running = 0;
        std::ifstream(folder + "/schedstat") >> running;
        total += running;
    }
    closedir(tasks);
    return total;
}

// What one read of the thread's processor clock costs, in milliseconds.
struct FrameSample
{
    double own, driver, driverWall, calls, whole, scripts, physics, animation, render, canvasGui, audio, other;
};

double Median(std::vector<FrameSample>& samples, double FrameSample::*field)
{
    std::vector<double> values;
    for (const FrameSample& sample : samples)
        values.push_back(sample.*field);
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// The split's parts are means: a section that runs on some frames only (a
// fixed physics step at a few hundred frames a second) has a median of 0.
double Mean(std::vector<FrameSample>& samples, double FrameSample::*field)
{
    double sum = 0.0;
    for (const FrameSample& sample : samples)
        sum += sample.*field;
    return samples.empty() ? 0.0 : sum / (double)samples.size();
}

double Milliseconds(uint64_t nanoseconds)
{
    return (double)nanoseconds * 1e-6;
}
}  // namespace

int main(int argc, const char** argv)
{
    std::string bundle, level;
    int width = 640, height = 480;
    long walkFrames = 600;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        if (std::strcmp(argv[i], "--data") == 0)
            bundle = argv[i + 1];
        else if (std::strcmp(argv[i], "--level") == 0)
            level = argv[i + 1];
        else if (std::strcmp(argv[i], "--width") == 0)
            width = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--height") == 0)
            height = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--frames") == 0)
            walkFrames = std::atol(argv[i + 1]);
    }
    if (bundle.empty() || level.empty() || width <= 0 || height <= 0 || walkFrames <= 0)
    {
        std::fprintf(stderr, "usage: FrameCost --data BUNDLE --level NAME [--width W] [--height H] [--frames N]\n");
        return 2;
    }
    if (char* absolute = realpath(bundle.c_str(), nullptr))
    {
        bundle = absolute;
        std::free(absolute);
    }
    setenv("VANTU_FRAME_COST_LEVEL", level.c_str(), 1);
    DriverTime::SetTimedThread();

    PlayerParseCommandLine(argc, argv);
    // Before the display's threads start: setting the environment under a
    // thread that reads it is not safe.
    PrepareScriptingRuntimeEnvironment();
    Host::HostDisplay display;
    Host::DisplayOptions displayOptions;
    displayOptions.headless = true;
    displayOptions.width = width;
    displayOptions.height = height;
    if (!display.Open(displayOptions))
    {
        std::fprintf(stderr, "FrameCost: %s\n", display.GetError());
        return 1;
    }
    if (!InitializeScriptingRuntime())
    {
        std::fprintf(stderr, "FrameCost: the script runtime did not start\n");
        return 1;
    }

    int status = 0;
    {
        VantuAppController controller(display);
        controller.DidFinishLaunching(bundle.c_str());
        Host::HostInput input(VantuDeliverTouchBatch);
        input.SetMainView(&controller.GetView().EngineView());
        display.SetInput(&input);
        controller.DidBecomeActive();

        const int forward = InputManager::KeyCodeForName("w");
        const double clockRead = DriverTime::ProcessorClockReadMilliseconds();
        std::vector<FrameSample> samples;
        samples.reserve(walkFrames);
        long frames = 0;
        long walked = -1;
        uint64_t rasteriserStart = 0;
        while (walked < walkFrames)
        {
            if (controller.RunPendingWork())
                continue;
            if (!controller.HasDisplayLink())
                break;
            const bool uncapped = GetTargetFrameRate() == kUncappedFrameRate;
            if (!uncapped)
            {
                if (frames >= kEntryFrameLimit)
                    break;
                controller.GetFrameTimer().WaitForNextTick();
            }
            else if (walked < 0)
            {
                walked = 0;
                PlayerSetKeyState(forward, 1);
                rasteriserStart = RasteriserNanoseconds();
            }
            Host::HostEvent event;
            while (display.PollEvent(event))
            {
            }
            DriverTime::TimeDriverEntries();
            const PlayerLoopCpuTimes before = GetPlayerLoopCpuTimes();
            const DriverTime::Totals driverBefore = DriverTime::Read();
            const uint64_t cpuBefore = DriverTime::ThreadCpuNanoseconds();
            const uint64_t wallBefore = DriverTime::WallNanoseconds();
            controller.RepaintDisplayLink();
            const uint64_t wall = DriverTime::WallNanoseconds() - wallBefore;
            const uint64_t cpu = DriverTime::ThreadCpuNanoseconds() - cpuBefore;
            const DriverTime::Totals driverAfter = DriverTime::Read();
            const uint64_t driver = driverAfter.cpu - driverBefore.cpu;
            const PlayerLoopCpuTimes& after = GetPlayerLoopCpuTimes();
            ++frames;
            if (walked < 0)
                continue;
            ++walked;
            FrameSample sample;
            sample.calls = (double)(driverAfter.calls - driverBefore.calls);
            const double timing = sample.calls * clockRead;
            sample.driver = std::max(0.0, Milliseconds(driver) - timing);
            sample.driverWall = Milliseconds(driverAfter.wall - driverBefore.wall);
            sample.own = std::max(0.0, Milliseconds(cpu) - Milliseconds(driver) - timing);
            sample.whole = Milliseconds(wall);
            sample.scripts = Milliseconds(after.scripts - before.scripts);
            sample.physics = Milliseconds(after.physics - before.physics);
            sample.animation = Milliseconds(after.animation - before.animation);
            sample.canvasGui =
                Milliseconds((after.canvasGui - before.canvasGui) + (after.canvasGuiRender - before.canvasGuiRender));
            sample.render =
                Milliseconds((after.rendering - before.rendering) - (after.canvasGuiRender - before.canvasGuiRender));
            sample.audio = Milliseconds(after.audio - before.audio);
            sample.other = std::max(0.0, Milliseconds(cpu) - sample.scripts - sample.physics - sample.animation -
                                             sample.render - sample.canvasGui - sample.audio);
            samples.push_back(sample);
        }
        const uint64_t rasteriser = RasteriserNanoseconds() - rasteriserStart;
        PlayerSetKeyState(forward, 0);
        if (walked < walkFrames)
        {
            std::fprintf(stderr, "FrameCost: the level %s was not entered in %ld frames\n", level.c_str(), frames);
            status = 1;
        }
        else
        {
            const std::string what = level + " " + std::to_string(width) + "x" + std::to_string(height);
            std::printf("frame %s own=%.2f driver=%.2f whole=%.2f\n", what.c_str(), Median(samples, &FrameSample::own),
                        Median(samples, &FrameSample::driver), Median(samples, &FrameSample::whole));
            std::printf(
                "frame-split %s scripts=%.2f physics=%.2f animation=%.2f render=%.2f canvas-gui=%.2f audio=%.2f "
                "other=%.2f driver-wall=%.2f gl-calls=%.0f timing-cost=%.2f raster-threads=%.2f\n",
                what.c_str(), Mean(samples, &FrameSample::scripts), Mean(samples, &FrameSample::physics),
                Mean(samples, &FrameSample::animation), Mean(samples, &FrameSample::render),
                Mean(samples, &FrameSample::canvasGui), Mean(samples, &FrameSample::audio),
                Mean(samples, &FrameSample::other), Mean(samples, &FrameSample::driverWall),
                Mean(samples, &FrameSample::calls), Mean(samples, &FrameSample::calls) * 2.0 * clockRead,
                Milliseconds(rasteriser) / (double)walkFrames);
        }
        controller.WillTerminate();
        display.SetInput(nullptr);
    }
    display.Close();
    return status;
}
