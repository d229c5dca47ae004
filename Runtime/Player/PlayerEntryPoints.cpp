/*
 * Takes the shell's calls and turns them into engine calls or stored state. Start-up is split into
 * steps: the runtime and the arguments, the engine without graphics, the graphics device with the
 * sensors, and at last the first level. Motion, location and heading are kept in file-level state
 * that the setters overwrite and the getters return by reference, while touches, keys and mouse
 * movement go on to the touch table and the input manager. A failed start-up step and a requested
 * quit both end in the replaceable exit function.
 */
#include "Runtime/Player/PlayerEntryPoints.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>

#include "Platform/Device/DeviceInfo.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Player/IAppShell.h"
#include "Runtime/Player/PlatformServices.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerPrefs.h"
#include "Runtime/Player/PlayerSettingsAccess.h"
#include "Runtime/Player/RemoteNotificationRecord.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Player/TouchInput.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"
#include "Runtime/Utilities/CommandLine.h"

namespace
{
// The last value starts at 1, which makes the attitude the identity rotation until the first
// sample arrives.
MotionSensorState g_Motion = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0, 1.0f}};
LocationState g_Location = {};
HeadingState g_Heading = {};
PlayMovieCallback g_PlayMovie = nullptr;
StopMovieCallback g_StopMovie = nullptr;
// Set by PlayerSetupEAGLContext and null until then.
void* g_CurrentContext = nullptr;
// Copies of what the shell handed over: the shell's objects may be gone by
// the time anything reads these.
struct NotificationStore
{
    // Adding at the end of a deque leaves references to its elements valid, so a pointer from
    // GetReceivedLocalNotification survives later arrivals. A vector could move its elements and
    // break that.
    std::deque<Foundation::PropertyList> local;
    std::deque<RemoteNotificationRecord> remote;
};
NotificationStore g_Notifications;
bool g_Batchmode = false;
bool g_Automated = false;
bool g_RunUnitTests = false;

void ExitProcess(int status)
{
    // Flushed first so that console text is out before the exit handlers run.
    std::fflush(stdout);
    std::exit(status);
}
PlayerExitFunction g_Exit = ExitProcess;

// A start-up failure: one console line, then the process ends with status 1.
void FailStartup(const char* text)
{
    PrintConsole("   %s\n", text);
    // An installed exit function may return, so the start-up steps return straight after calling
    // this instead of going on.
    g_Exit(1);
}

IAppShell* Shell()
{
    // Looked up on each call and not cached. Null means that no shell is registered, and each user
    // below tests for it.
    return GetModuleInterface<IAppShell>();
}

void SendBoolToAllActiveGameObjects(const MessageIdentifier& message, bool value)
{
    MessageData data;
    // The parameter kind has to agree with the type of the value stored beside it.
    data.SetData(value, MessageIdentifier::kBoolParameter);
    Vantu::SendMessageToAllActiveGameObjects(message, data);
}

// The began, moved, ended and cancelled entry points all end here with the same arguments. The
// phase is not passed on, so it has to come from the touches themselves.
void IngestTouches(TouchKit::PlatformTouch* const* changed, size_t changedCount, TouchKit::PlatformTouch* const* all,
                   size_t allCount)
{
    TouchTableIngest(changed, changedCount, all, allCount);
}
}  // namespace

void SetPlayerExitFunction(PlayerExitFunction exitFunction)
{
    // Null restores the normal exit, which keeps g_Exit callable at all times.
    g_Exit = exitFunction != nullptr ? exitFunction : ExitProcess;
}

void PlayerFailStartup(const char* text)
{
    FailStartup(text);
}

// The reference is to the live state, so a caller who keeps it sees later samples. Copy the struct
// to hold one reading.
const MotionSensorState& GetMotionSensorState()
{
    return g_Motion;
}

const LocationState& GetLocationState()
{
    return g_Location;
}

const HeadingState& GetHeadingState()
{
    return g_Heading;
}

void PlayerParseCommandLine(int argc, const char** argv)
{
    PlayerInitRuntime();
    // The arguments have to be stored before the HasArgument calls below can look them up.
    SetupArgv(argc, argv);
    g_Batchmode = HasArgument("batchmode");
    g_Automated = HasArgument("automated");
    g_RunUnitTests = HasArgument("runUnitTests");
}

void PlayerInitNoGraphics(const char* bundlePath)
{
    // A bundle path of "/App" gives "/App/Data" for the data and "/App/Data/Managed" for the
    // managed code.
    const std::string dataFolder = JoinPath(bundlePath, "Data");
    const std::string managedFolder = JoinPath(dataFolder, "Managed");
    // Set before the engine starts, so that the folder is known to any scripting work done during
    // the start.
    SetScriptingDataDirectory(managedFolder.c_str());
    if (!PlayerInitEngineNoGraphics(dataFolder.c_str(), bundlePath))
    {
        FailStartup("engine initialization failed");
        return;
    }

    // Reached only after a successful engine start.
    ApplyInitialScreenSettings(GetPlayerOptions());
}

void ApplyInitialScreenSettings(const PlayerOptions& options)
{
    ScreenManager& screen = GetScreenManager();
    // The permissions are set before the request below, so a request for automatic rotation finds
    // them in place.
    screen.SetAllowedOrientation(kAllowPortrait, GetAutorotationAllowed(options, 0));
    screen.SetAllowedOrientation(kAllowPortraitUpsideDown, GetAutorotationAllowed(options, 1));
    screen.SetAllowedOrientation(kAllowLandscapeRight, GetAutorotationAllowed(options, 2));
    screen.SetAllowedOrientation(kAllowLandscapeLeft, GetAutorotationAllowed(options, 3));

    // Landscape right and left swap their codes between the setting and the request.
    static const int kRequestForSetting[] = {kPortrait, kPortraitUpsideDown, kLandscapeRight, kLandscapeLeft,
                                             kAutoRotation};
    const int setting = options.defaultScreenOrientation;
    // Settings 0 to 4 index the five entries of the table, and 4 asks for automatic rotation. Any
    // other value requests nothing.
    if (setting >= 0 && setting <= 4)
        screen.RequestOrientation(kRequestForSetting[setting]);
}

void PlayerInitGraphics()
{
    // The device comes first, because the engine's graphics start below builds on it.
    if (!InitializeGfxDevice())
    {
        FailStartup("gfx device initialization failed");
        return;
    }
    // The shell is told as soon as the device exists, before the engine's own graphics are
    // started.
    if (IAppShell* shell = Shell())
        shell->NotifyGfxInited();
    if (!PlayerInitEngineGraphics())
    {
        FailStartup("gfx initialization failed");
        return;
    }
    // Sensors start only after both graphics steps have succeeded.
    if (IAppShell* shell = Shell())
        shell->StartSensors();
    TouchTableReset();
}

void PlayerStart()
{
    PlayerLoadFirstLevel();
}

void PlayerShutdown()
{
    // The engine is cleaned up before the runtime beneath it. The quit path in
    // PlayerLoopStepAndCheckQuit keeps the same order.
    PlayerCleanup(true);
    PlayerCleanupRuntime();
}

void PlayerRegisterMovieCallbacks(PlayMovieCallback play, StopMovieCallback stop)
{
    g_PlayMovie = play;
    g_StopMovie = stop;
}

void PlayerUpdateInput()
{
    // Any pause state other than 0 stops input here, not only the 2 that PlayerIsPaused reports.
    if (PlayerGetPauseState() != 0)
        return;
    // Sensors are polled before the touch table takes its step for the frame.
    if (IAppShell* shell = Shell())
        shell->PollSensors();
    TouchFrameStep();
}

void PlayerLoopStep()
{
    // This also checks for a quit, so a plain loop step can end the process.
    PlayerLoopStepAndCheckQuit(0);
}

void PlayerLoopStepAndCheckQuit(int batchMode)
{
    // The two flags are opposites: batchMode 0 passes false and true, any other value passes true
    // and false.
    PlayerLoop(batchMode != 0, batchMode == 0);
    InputManager* input = GetInputManagerPtr();
    // Tested after the loop, so the frame in which a script asks to quit still runs to its end.
    if (input != nullptr && input->quitRequested)
    {
        // Both cleanups come before the exit function, which may not return.
        PlayerCleanup(true);
        PlayerCleanupRuntime();
        g_Exit(0);
    }
}

void PlayerReportFrameStatistics()
{
    // Zeroed first, so a statistic that is not copied below reaches the shell as 0.
    FrameStatistics statistics = {};
    const PlayerLoopTimings& timings = GetPlayerLoopTimings();
    statistics.fixedBehaviourUpdate = timings.fixedBehaviourUpdate;
    statistics.physicsFixedSteps = timings.physicsFixedSteps;
    statistics.behaviourUpdate = timings.behaviourUpdate;
    statistics.delayedCalls = timings.delayedCalls;
    statistics.skinnedMeshUpdate = timings.skinnedMeshUpdate;
    statistics.animation = timings.animation;
    statistics.rendering = timings.rendering;
    statistics.fixedStepCount = timings.fixedStepCount;
    if (IAppShell* shell = Shell())
        shell->NotifyPresent(statistics);
}

void PlayerSetPaused(int paused)
{
    // Any non-zero argument is stored as state 2, the one value that PlayerIsPaused reports as
    // paused.
    PlayerSetPauseState(paused != 0 ? 2 : 0);
    // Runs on pausing and on resuming. It matters most on pausing, since the system can end a
    // suspended app without another call.
    PlayerPrefs::Sync();
}

int PlayerIsPaused()
{
    return PlayerGetPauseState() == 2 ? 1 : 0;
}

void PlayerSetFocusFromShell(int focus)
{
    PlayerSetFocus(focus != 0);
}

void PlayerNotifyWillResignActive()
{
    // This only sends the message to the game objects; the pause state itself is changed by
    // PlayerSetPaused.
    SendBoolToAllActiveGameObjects(kOnApplicationPause, true);
}

void PlayerNotifyDidBecomeActive()
{
    SendBoolToAllActiveGameObjects(kOnApplicationPause, false);
}

void PlayerRunResignActiveHook()
{
    // The callback is optional, so null means that there is nothing to stop.
    if (g_StopMovie != nullptr)
        g_StopMovie();
}

int PlayerIsRenderingAPIAllowed(int api)
{
    const int target = GetPlayerOptions().targetIOSGraphics;
    // A target of -1 allows any API; otherwise the target is the highest one allowed. With a
    // target of 3, APIs 2 and 3 pass and 4 does not.
    return target == -1 || target >= api ? 1 : 0;
}

int PlayerSetupEAGLContext()
{
    IAppShell* shell = Shell();
    if (shell == nullptr)
        return 0;
    g_CurrentContext = shell->MainGLESContext();
    shell->InitMainDisplayRendering();
    // Made current after the display setup, so this context is the current one on return whatever
    // the setup did.
    shell->MakeContextCurrent(g_CurrentContext);
    return g_CurrentContext != nullptr ? 1 : 0;
}

void* PlayerGetCurrentEAGLContext()
{
    return g_CurrentContext;
}

int PlayerMakeEAGLContextCurrent()
{
    if (IAppShell* shell = Shell())
        shell->MakeContextCurrent(g_CurrentContext);
    // The answer is 1 even when there is no shell and nothing was made current.
    return 1;
}

void PlayerClearEAGLContext()
{
    // g_CurrentContext is kept, so PlayerMakeEAGLContextCurrent can bring the same context back.
    if (IAppShell* shell = Shell())
        shell->MakeContextCurrent(nullptr);
}

void PlayerSurfaceWillChange(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    // Rendering is finished before the surface changes, so that no work is left aimed at the old
    // one. The shell may call this before a device exists, hence the test.
    if (IsGfxDevicePresent())
        GetGfxDevice()->FinishRendering();
    // The hook is optional and runs after rendering has finished.
    if (GetPlayerEngineHooks().surfaceWillChange != nullptr)
        GetPlayerEngineHooks().surfaceWillChange(color, depth);
}

void PlayerNotifyOrientationChange()
{
    if (IsGfxDevicePresent())
        GetGfxDevice()->FinishRendering();
}

int PlayerDisableDepthAndStencil()
{
    return GetPlayerOptions().disableDepthAndStencilBuffers ? 1 : 0;
}

int PlayerIsLinearColorSpace()
{
    return GetPlayerOptions().activeColorSpace == 1 ? 1 : 0;
}

int PlayerAntiAliasingSamples(int defaultSamples)
{
    const PlayerOptions options = GetPlayerOptions();
    // The quality settings win over the shell's default when there are any. The result is then
    // held between 0 and 4: 8 becomes 4, -1 becomes 0, and 2 stays.
    int samples = options.hasQualitySettings ? options.antiAliasing : defaultSamples;
    if (samples < 0)
        samples = 0;
    if (samples > 4)
        samples = 4;
    return samples;
}

void PlayerRequestResolution(unsigned width, unsigned height)
{
    PrintConsole("Requesting Resolution: %ux%u\n", width, height);
    if (ScreenManager* screen = GetScreenManagerPtr())
        screen->RequestResolution((int)width, (int)height, 1, -1);
}

void PlayerGetSurfaceTargetSize(int* width, int* height)
{
    int w = 0;
    int h = 0;
    GetRequestedRenderingSize(w, h);
    // Either pointer may be null when the caller wants only one of the two sizes.
    if (width != nullptr)
        *width = w;
    if (height != nullptr)
        *height = h;
}

int PlayerUpdateScreenSize(int viewWidth, int viewHeight, int orientation)
{
    UpdateScreenSize(viewWidth, viewHeight, orientation);
    // Read back after the update, so the result is the orientation the engine recorded, which need
    // not be the argument.
    return GetScreenVariables().currentOrientation;
}

int PlayerIsOrientationAllowed(int orientation)
{
    ScreenManager* screen = GetScreenManagerPtr();
    // The range test also keeps the shift below from getting a negative count.
    if (screen == nullptr || orientation < 1 || orientation > 4)
        return 0;
    // Orientations 1 to 4 use bits 0 to 3: orientation 3 tests 1 << 2, which is 4.
    return (screen->GetAllowedOrientations() & (1 << (orientation - 1))) != 0 ? 1 : 0;
}

int PlayerGetTargetOrientation()
{
    return GetTargetOrientation();
}

int PlayerIsAutoRotation()
{
    return IsAutoRotation() ? 1 : 0;
}

int PlayerUseOSAutorotation()
{
    return GetPlayerOptions().useOSAutorotation ? 1 : 0;
}

const char* PlayerGetLaunchStoryboardName()
{
    return GetLaunchStoryboardName();
}

int PlayerTargetResolution()
{
    return GetPlayerOptions().targetResolution;
}

int PlayerAccelerometerFrequency()
{
    return GetPlayerOptions().accelerometerFrequency;
}

int PlayerAppInBackgroundBehavior()
{
    return GetPlayerOptions().iosAppInBackgroundBehavior;
}

int PlayerTargetFrameRate()
{
    const int target = GetTargetFrameRate();
    // Zero or a negative target means that none was set, and 30 is used. Higher targets are
    // capped: 120 gives 60, while 45 stays 45.
    if (target <= 0)
        return 30;
    return target > 60 ? 60 : target;
}

void PlayerUpdateDisplayList()
{
    SetShellEventFlag(kShellEventDisplaysUpdated);
    IAppShell* shell = Shell();
    intptr_t screens[16];
    int count = 0;
    // Without a shell the count is 0, so the loop below never touches the null pointer.
    const int platformScreens = shell != nullptr ? shell->ScreenCount() : 0;
    // An unavailable screen takes no slot. With screens 0, 1 and 2 and only 1 unavailable, the
    // list is 0, 2 and the count is 2. The second condition keeps the list within its 16 entries.
    for (int screen = 0; screen < platformScreens && count < 16; ++screen)
        if (shell->ScreenAvailable(screen))
            screens[count++] = (intptr_t)screen;
    // The hook is called even for an empty list, so the count has to be respected.
    if (GetPlayerScriptingHooks().recreateDisplayList != nullptr)
        GetPlayerScriptingHooks().recreateDisplayList(screens, count);
}

void PlayerTouchesBegan(TouchKit::PlatformTouch* const* changed, size_t changedCount,
                        TouchKit::PlatformTouch* const* all, size_t allCount)
{
    IngestTouches(changed, changedCount, all, allCount);
}

void PlayerTouchesMoved(TouchKit::PlatformTouch* const* changed, size_t changedCount,
                        TouchKit::PlatformTouch* const* all, size_t allCount)
{
    IngestTouches(changed, changedCount, all, allCount);
}

void PlayerTouchesEnded(TouchKit::PlatformTouch* const* changed, size_t changedCount,
                        TouchKit::PlatformTouch* const* all, size_t allCount)
{
    IngestTouches(changed, changedCount, all, allCount);
}

void PlayerTouchesCancelled(TouchKit::PlatformTouch* const* changed, size_t changedCount,
                            TouchKit::PlatformTouch* const* all, size_t allCount)
{
    IngestTouches(changed, changedCount, all, allCount);
}

void PlayerQueueAcceleration(float x, float y, float z, double timestamp)
{
    QueueAcceleration(x, y, z, timestamp);
}

void PlayerSetGyroRotationRate(float x, float y, float z)
{
    // Each motion setter overwrites the last sample, so no history is kept here.
    g_Motion.rotationRate[0] = x;
    g_Motion.rotationRate[1] = y;
    g_Motion.rotationRate[2] = z;
}

void PlayerSetGyroRotationRateUnbiased(float x, float y, float z)
{
    g_Motion.rotationRateUnbiased[0] = x;
    g_Motion.rotationRateUnbiased[1] = y;
    g_Motion.rotationRateUnbiased[2] = z;
}

void PlayerSetGravity(float x, float y, float z)
{
    g_Motion.gravity[0] = x;
    g_Motion.gravity[1] = y;
    g_Motion.gravity[2] = z;
}

void PlayerSetUserAcceleration(float x, float y, float z)
{
    g_Motion.userAcceleration[0] = x;
    g_Motion.userAcceleration[1] = y;
    g_Motion.userAcceleration[2] = z;
}

void PlayerSetAttitude(float x, float y, float z, float w)
{
    g_Motion.attitude[0] = x;
    g_Motion.attitude[1] = y;
    g_Motion.attitude[2] = z;
    g_Motion.attitude[3] = w;
}

void PlayerSetLocation(double timestamp, float latitude, float longitude, float altitude, float horizontalAccuracy,
                       float verticalAccuracy)
{
    // The values are matched to the members by position, so their order has to follow the struct's
    // declaration.
    g_Location = LocationState{timestamp, latitude, longitude, altitude, horizontalAccuracy, verticalAccuracy};
}

void PlayerSetHeading(float magneticHeading, float trueHeading, float rawX, float rawY, float rawZ, double timestamp)
{
    // The third member has no source among the arguments and is set to 0.
    g_Heading = HeadingState{magneticHeading, trueHeading, 0.0f, {rawX, rawY, rawZ}, timestamp};
}

void PlayerSetJoystickAxis(int joystick, int axis, float value)
{
    // Input that arrives before there is an input manager is dropped, not queued. The key, mouse
    // and scroll calls below do the same.
    if (InputManager* input = GetInputManagerPtr())
        input->SetJoystickValue(joystick, axis, value);
}

void PlayerSetJoystickButton(int keyCode, int pressed)
{
    if (InputManager* input = GetInputManagerPtr())
        input->ApplyKeyEvent(keyCode, pressed != 0);
}

void PlayerSetKeyState(int keyCode, int down)
{
    if (InputManager* input = GetInputManagerPtr())
        input->ApplyKeyEvent(keyCode, down != 0);
}

void PlayerMouseMoved(float x, float y, float dx, float dy)
{
    InputManager* input = GetInputManagerPtr();
    ScreenManager* screen = GetScreenManagerPtr();
    if (input == nullptr || screen == nullptr)
        return;
    // The engine's mouse space has its origin at the bottom left.
    const float width = (float)screen->GetWidth();
    const float height = (float)screen->GetHeight();
    // x and y are fractions of the screen measured from the top left. On an 800 by 600 screen,
    // (0.25, 0.25) becomes (200, 450).
    input->mousePosition = Vector2f(x * width, (1.0f - y) * height);
    // Movements add up because several can arrive in one frame, while the position above keeps
    // only the latest. The sign of dy is turned to match the flipped axis: 0.1 on a height of 600
    // adds -60.
    input->mouseDelta += Vector2f(dx * width, -dy * height);
}

void PlayerMouseButton(int button, int down)
{
    // Buttons 0 to 2 become consecutive key codes from the first mouse button's on, and other
    // buttons are ignored.
    if (button >= 0 && button <= 2)
        PlayerSetKeyState(InputManager::kMouseButton0KeyCode + button, down);
}

void PlayerMouseScrolled(float dx, float dy)
{
    if (InputManager* input = GetInputManagerPtr())
        input->scrollDelta += Vector2f(dx, dy);
}

void PlayerSetTouchInput(int touch)
{
    VantuSetTouchInput(touch != 0);
}

int PlayerGetCursorLockState()
{
    ScreenManager* screen = GetScreenManagerPtr();
    return screen != nullptr ? screen->GetCursorLockState() : 0;
}

int PlayerKeyCodeFromName(const char* name)
{
    return InputManager::KeyCodeForName(name);
}

void PlayerDidReceiveLocalNotification(const Foundation::PropertyList& notification)
{
    g_Notifications.local.push_back(notification);
}

void PlayerDidReceiveRemoteNotification(const Foundation::PropertyList& payload)
{
    // The payload is const, so a copy is made that can be moved into the new record.
    Foundation::PropertyList copy = payload;
    g_Notifications.remote.emplace_back(std::move(copy));
}

void PlayerDidRegisterForRemoteNotifications(const void* token, size_t length)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(token);
    // A null token is given length 0 whatever the caller passed, so the range below is empty and
    // nothing is read.
    if (bytes == nullptr)
        length = 0;
    StoreRemoteNotificationDeviceToken(std::vector<uint8_t>(bytes, bytes + length));
}

void PlayerDidFailToRegisterForRemoteNotifications(const char* description)
{
    StoreRemoteNotificationError(description);
}

size_t GetReceivedLocalNotificationCount()
{
    return g_Notifications.local.size();
}

size_t GetReceivedRemoteNotificationCount()
{
    return g_Notifications.remote.size();
}

const Foundation::PropertyList* GetReceivedLocalNotification(size_t index)
{
    // Index 0 is the oldest notification, and an index past the end gives null. The store keeps
    // ownership of what the pointer refers to.
    return index < g_Notifications.local.size() ? &g_Notifications.local[index] : nullptr;
}

const RemoteNotificationRecord* GetReceivedRemoteNotification(size_t index)
{
    return index < g_Notifications.remote.size() ? &g_Notifications.remote[index] : nullptr;
}

const std::vector<uint8_t>& GetRemoteNotificationDeviceToken()
{
    // Static, so that the returned reference stays valid. An empty vector is the answer while no
    // token is stored.
    static const std::vector<uint8_t> none;
    const std::vector<uint8_t>* token = GetStoredRemoteNotificationDeviceToken();
    return token != nullptr ? *token : none;
}

const std::string& GetRemoteNotificationRegistrationError()
{
    return GetStoredRemoteNotificationError();
}

void PlayerAdBannerActionDidFinish()
{
    SetShellEventFlag(kShellEventBannerWasClicked);
}

void PlayerAdBannerDidLoad()
{
    SetShellEventFlag(kShellEventBannerWasLoaded);
}

void PlayerInterstitialAdDidLoad()
{
    SetShellEventFlag(kShellEventInterstitialWasLoaded);
}

void PlayerAddShellListener(const TouchKit::PlatformView* view, int kind)
{
    // Removed first, so a view that is already listed changes its kind instead of being listed
    // twice. Kind 1 is stored as 1 and kind 0 as 2; any other kind leaves the view removed.
    TouchViewSetRemove(view);
    if (kind == 1)
        TouchViewSetInsert(view, 1);
    else if (kind == 0)
        TouchViewSetInsert(view, 2);
}

void PlayerRemoveShellListener(const TouchKit::PlatformView* view)
{
    TouchViewSetRemove(view);
}

void PlayerSetLogHook(PlayerLogHook hook)
{
    SetConsoleHook(hook);
}
