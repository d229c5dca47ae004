// Process entry of the player: prepares the platform side, hands the command
// line to the engine and runs the host's main loop with the application
// controller. Options: --headless (no window even when a display is there),
// --frames N (run N frames, then terminate as the platform would), --data
// FOLDER (the bundle folder holding "Data"; the executable's folder by
// default), --width W, --height H, --input-script FILE (input replayed
// frame by frame; the format is in Platform/Host/README.md),
// --capture-dir DIR (the folder its capture records write frames into),
// --random-seed N (the scripts' random numbers start from seed N instead of
// the clock, so that a scripted run meets the same world every time: the
// same spawn point, the same drops) and --touch (touch drives the game even
// without a touch screen: the on-screen controls are used and drawn, and
// the mouse is a finger).
#include <limits.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Classes/InputScriptDriver.h"
#include "Classes/ShellLogging.h"
#include "Classes/VantuAppController.h"
#include "Classes/VantuSensors.h"
#include "Platform/AppShell/AppShellPaths.h"
#include "Platform/Host/HostDisplay.h"
#include "Platform/Host/HostInput.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Managers/Rand.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Player/PlayerEntryPoints.h"

namespace
{
// A termination request ends the frame loop, so the player shuts down as it
// does at its frame limit: the application's terminate step runs and the
// preferences are written. The signal may land on any of the engine's
// threads, so the flag is a lock-free atomic rather than a plain signal flag.
std::atomic<int> s_TerminationRequested{0};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler may only touch lock-free atomics");

void RequestTermination(int)
{
    s_TerminationRequested.store(1, std::memory_order_relaxed);
}

struct Options
{
    bool headless = false;
    long frames = -1;
    std::string bundle;
    std::string inputScript;
    std::string captureFolder;
    bool touch = false;
    long randomSeed = -1;
    // Every screen of the game is laid out to fit this window.
    int width = 1280;
    int height = 720;
};

bool ParsePositive(const char* text, long& value)
{
    char* end = nullptr;
    long parsed = std::strtol(text, &end, 10);
    if (end == text || *end != 0 || parsed < 0)
        return false;
    value = parsed;
    return true;
}

// Unknown arguments stay for the engine's own switches.
bool ParseOptions(int argc, const char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i)
    {
        const char* argument = argv[i];
        const bool hasValue = i + 1 < argc;
        long value = 0;
        if (std::strcmp(argument, "--headless") == 0)
            options.headless = true;
        else if (std::strcmp(argument, "--touch") == 0)
            options.touch = true;
        else if (std::strcmp(argument, "--frames") == 0)
        {
            if (!hasValue || !ParsePositive(argv[++i], value))
                return false;
            options.frames = value;
        }
        else if (std::strcmp(argument, "--data") == 0)
        {
            if (!hasValue)
                return false;
            options.bundle = argv[++i];
        }
        else if (std::strcmp(argument, "--input-script") == 0)
        {
            if (!hasValue)
                return false;
            options.inputScript = argv[++i];
        }
        else if (std::strcmp(argument, "--capture-dir") == 0)
        {
            if (!hasValue)
                return false;
            options.captureFolder = argv[++i];
        }
        else if (std::strcmp(argument, "--random-seed") == 0)
        {
            if (!hasValue || !ParsePositive(argv[++i], value) || value > (long)UINT32_MAX)
                return false;
            options.randomSeed = value;
        }
        else if (std::strcmp(argument, "--width") == 0 || std::strcmp(argument, "--height") == 0)
        {
            if (!hasValue || !ParsePositive(argv[i + 1], value) || value == 0 || value > 16384)
                return false;
            (argument[2] == 'w' ? options.width : options.height) = (int)value;
            ++i;
        }
    }
    return true;
}
}  // namespace

int main(int argc, const char** argv)
{
    // Before the display's and the audio's threads start: they read the
    // environment, and setting it under them is not safe.
    PrepareScriptingRuntimeEnvironment();
    Options options;
    if (!ParseOptions(argc, argv, options))
    {
        std::fprintf(stderr,
                     "usage: player [--headless] [--touch] [--frames N] [--data FOLDER] [--width W] [--height H] "
                     "[--input-script FILE] [--capture-dir DIR] [--random-seed N]\n");
        return 2;
    }
    InstallUncaughtExceptionLogger();
    SetSystemVersionFlags(kHostSystemVersion);
    VantuInitGameControllers();
    VantuDisableGyroscope();
    InstallLogHookIfOutputNotSeekable(stdout);
    PlayerParseCommandLine(argc, argv);
    // The runtime's start seeded the generator from the clock; a given seed
    // replaces that before any script draws from it.
    if (options.randomSeed >= 0)
        GetGlobalRandom().SetSeed((uint32_t)options.randomSeed);
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGTERM, RequestTermination);

    InputScriptDriver inputScript;
    std::string inputScriptError;
    if (!options.inputScript.empty() && (!inputScript.Load(options.inputScript.c_str(), inputScriptError) ||
                                         !inputScript.SetCaptureFolder(options.captureFolder, inputScriptError)))
    {
        PrintConsole("   %s\n", inputScriptError.c_str());
        return 1;
    }

    Host::HostDisplay display;
    Host::DisplayOptions displayOptions;
    displayOptions.headless = options.headless;
    displayOptions.width = options.width;
    displayOptions.height = options.height;
    if (!display.Open(displayOptions))
    {
        PrintConsole("   %s\n", display.GetError());
        return 1;
    }

    // A desktop without a touch screen plays with keyboard and mouse unless
    // touch is asked for; the levels' touch controls then stand aside.
    const bool touch = options.touch || display.HasTouchScreen();
    PlayerSetTouchInput(touch ? 1 : 0);

    std::string bundle = options.bundle.empty() ? std::string(VantuGetBundlePath()) : options.bundle;
    // The engine changes its current folder to the data folder: a relative
    // bundle path would no longer name the same place.
    if (char* absolute = realpath(bundle.c_str(), nullptr))
    {
        bundle = absolute;
        std::free(absolute);
    }
    // The script runtime starts before the application object, once per
    // process; a bundle without the engine assembly has no scripts to run,
    // and the player then runs without the runtime.
    const std::string engineAssembly = JoinPath(bundle, "Data/Managed/VantuEngine.dll");
    if (!IsFileCreated(engineAssembly))
        ErrorString(Format("The engine assembly '%s' does not exist; the player runs without scripts.",
                           engineAssembly.c_str()));
    else if (!InitializeScriptingRuntime())
    {
        PrintConsole("   %s\n", "script runtime initialization failed");
        display.Close();
        return 1;
    }
    int status = 0;
    {
        VantuAppController controller(display);
        controller.DidFinishLaunching(bundle.c_str());
        // Window touches and typed text reach the engine as the platform's
        // touch and keyboard kits would hand them over.
        Host::HostInput input(VantuDeliverTouchBatch);
        input.SetMainView(&controller.GetView().EngineView());
        input.OpenGameControllers();
        const Host::HostInput::MouseReceiver desktopMouse = {PlayerMouseMoved, PlayerMouseButton, PlayerMouseScrolled};
        if (!touch)
            input.SetDesktopMouse(&desktopMouse);
        display.SetInput(&input);
        controller.DidBecomeActive();

        long frames = 0;
        bool running = true;
        while (running && s_TerminationRequested.load(std::memory_order_relaxed) == 0 &&
               (options.frames < 0 || frames < options.frames))
        {
            if (controller.RunPendingWork())
                continue;
            if (!controller.HasDisplayLink())
                break;
            controller.GetFrameTimer().WaitForNextTick();
            // The game holds the pointer while it locks the cursor (play),
            // and frees it for its menus and panels.
            const bool held = !touch && PlayerGetCursorLockState() == 1;
            if (held != input.IsPointerHeld())
            {
                input.SetPointerHeld(held);
                display.SetPointerHeld(held);
            }
            Host::HostEvent event;
            while (display.PollEvent(event))
            {
                switch (event.kind)
                {
                    case Host::HostEventKind::kQuit:
                        running = false;
                        break;
                    case Host::HostEventKind::kFocusGained:
                        controller.DidBecomeActive();
                        break;
                    case Host::HostEventKind::kFocusLost:
                        controller.WillResignActive();
                        break;
                    case Host::HostEventKind::kMinimized:
                        controller.DidEnterBackground();
                        break;
                    case Host::HostEventKind::kRestored:
                        controller.WillEnterForeground();
                        break;
                    case Host::HostEventKind::kResized:
                        controller.GetView().LayoutSubviews(event.width, event.height);
                        break;
                    case Host::HostEventKind::kKeyDown:
                    case Host::HostEventKind::kKeyUp:
                        PlayerSetKeyState(event.keyCode, event.kind == Host::HostEventKind::kKeyDown ? 1 : 0);
                        break;
                }
            }
            if (!running)
                break;
            inputScript.DispatchFrame(frames, display.GetWidth(), display.GetHeight());
            controller.RepaintDisplayLink();
            inputScript.FinishFrame();
            ++frames;
        }
        // A frame the script asked for and the run never reached fails the
        // run, as does a wait for a line that was never logged.
        if (inputScript.ReportCapturesNotTaken(frames) > 0 || inputScript.WaitsTimedOut() > 0)
            status = 1;
        controller.WillTerminate();
        display.SetInput(nullptr);
    }
    display.Close();
    return status;
}
