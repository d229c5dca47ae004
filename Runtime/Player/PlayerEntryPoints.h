#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Modules/GlobalCallbacks.h"

namespace Foundation
{
class PropertyList;
}
struct RemoteNotificationRecord;

// The flat interface the app shell calls, and the engine's own start-up and
// shutdown sequence behind it. Every entry point is thin: it converts the
// shell's arguments and forwards to the code that owns the work. All of them
// run on the shell's main thread except PlayerQueueAcceleration.

namespace TouchKit
{
class PlatformTouch;
struct PlatformView;
}  // namespace TouchKit
struct RenderSurfaceBase;
namespace MetalKit
{
class Texture;
class CommandBuffer;
}  // namespace MetalKit

// The record handed to the shell at every present.
struct FrameStatistics
{
    uint64_t fixedBehaviourUpdate;
    uint64_t physicsFixedSteps;
    uint64_t behaviourUpdate;
    uint64_t delayedCalls;
    uint64_t skinnedMeshUpdate;
    uint64_t animation;
    uint64_t rendering;
    uint64_t deviceCounterA;
    uint64_t deviceCounterB;
    uint32_t fixedStepCount;
    uint32_t deviceStat0;
    uint64_t deviceStat1;
    uint32_t deviceStat2;
    uint32_t deviceStat3;
    uint32_t deviceStat4;
    uint64_t deviceStat5;
    uint64_t deviceStat6[4];
};

// Motion sensors, as the shell last reported them.
struct MotionSensorState
{
    float rotationRate[3];
    float gravity[3];
    float rotationRateUnbiased[3];
    float userAcceleration[3];
    float attitude[4];  // x, y, z, w; w starts at 1
};
struct LocationState
{
    double timestamp;
    float latitude;
    float longitude;
    float altitude;
    float horizontalAccuracy;
    float verticalAccuracy;
};
struct HeadingState
{
    float magneticHeading;
    float trueHeading;
    float unused;
    float raw[3];
    double timestamp;
};
const MotionSensorState& GetMotionSensorState();
const LocationState& GetLocationState();
const HeadingState& GetHeadingState();

// A managed static method without arguments, called when the script runtime
// runs and the class and method are there; a thrown exception is logged.
void InvokeStaticScriptMethod(const char* nameSpace, const char* className, const char* method);

// The managed calls the player makes of the script runtime. Null entries
// are calls with nothing to do; invokeStatic starts as the direct call
// above, which tests may replace to watch the calls.
struct PlayerScriptingHooks
{
    // A managed static method without arguments.
    void (*invokeStatic)(const char* nameSpace, const char* className, const char* method);
    // "RecreateDisplayList" of "Display" with the screen handles.
    void (*recreateDisplayList)(const intptr_t* screens, int count);
    // The load-time script methods after the first level.
    void (*runLoadTimeMethods)();
};
PlayerScriptingHooks& GetPlayerScriptingHooks();

// The engine-side hooks of start-up and shutdown whose owners are not built
// yet (preload manager, level loading, audio, network, graphics capability
// check). Null entries are steps with nothing to do.
struct PlayerEngineHooks
{
    // Loads level 0 from "mainData" with "sharedassets0.assets" and drains
    // the loading queue; null loads nothing.
    void (*loadFirstLevel)();
    void (*pauseAudio)(bool paused);
    void (*stopAudio)();
    void (*stopLoadingThread)();
    void (*releasePreloadManager)();
    void (*shaderTimeValues)();
    void (*setDefaultGUIFont)();
    // Cameras let go of targets that are about to be freed.
    void (*surfaceWillChange)(RenderSurfaceBase* color, RenderSurfaceBase* depth);
};
PlayerEngineHooks& GetPlayerEngineHooks();

// How the player ends the process: exit by default. Tests replace it.
typedef void (*PlayerExitFunction)(int status);
void SetPlayerExitFunction(PlayerExitFunction exitFunction);
// A start-up failure: "   <text>" on the console, then the process ends
// with status 1 (through the exit function above).
void PlayerFailStartup(const char* text);

// The player runs the global callback arrays (Runtime/Modules/GlobalCallbacks.h)
// 7 after the engine started without graphics, 8 after graphics
// initialisation and 11 at clean-up; level loading runs 0 and 2 to 5.

// Engine start-up and shutdown.
void PlayerInitRuntime();
void PlayerCleanupRuntime();
bool IsPlayerRuntimeInitialized();
bool PlayerInitEngineNoGraphics(const char* dataFolder, const char* bundlePath);
bool PlayerInitEngineGraphics();
void PlayerLoadFirstLevel();
void PlayerSetPauseState(int state);
int PlayerGetPauseState();
void PlayerSetFocus(bool focus);
bool PlayerRequestQuit(bool forced);
bool PlayerCleanup(bool forced);
// Whether focus messages reach the scripts: decided once per process from
// the data's version (after "2.6.1f3"); -1 until the first focus change.
int GetFocusMessagesEnabled();
// Back to the state at process start: running, focus undecided (tests).
void ResetPlayerStartupState();
// The allowed orientations and the initial orientation request from the
// player settings, as the start-up without graphics sets them.
struct PlayerOptions;
void ApplyInitialScreenSettings(const PlayerOptions& options);
// The web request of the hardware-statistics report. This player never sends
// the report (no endpoint is configured), so it stays null.
void* GetHardwareReportRequest();

// Life cycle.
void PlayerParseCommandLine(int argc, const char** argv);
void PlayerInitNoGraphics(const char* bundlePath);
void PlayerInitGraphics();
void PlayerStart();
void PlayerShutdown();
// The shell's full-screen movie functions: play (path, background colour as
// red, green, blue, alpha, control mode, scaling mode) and stop.
typedef void (*PlayMovieCallback)(const char* path, float red, float green, float blue, float alpha,
                                  unsigned controlMode, unsigned scalingMode);
typedef void (*StopMovieCallback)();
void PlayerRegisterMovieCallbacks(PlayMovieCallback play, StopMovieCallback stop);

// Frame.
void PlayerUpdateInput();
void PlayerLoopStep();
void PlayerLoopStepAndCheckQuit(int batchMode);
void PlayerReportFrameStatistics();

// Pause, focus and activation.
void PlayerSetPaused(int paused);
int PlayerIsPaused();
void PlayerSetFocusFromShell(int focus);
void PlayerNotifyWillResignActive();
void PlayerNotifyDidBecomeActive();
void PlayerRunResignActiveHook();

// Rendering set-up and setting queries.
int PlayerIsRenderingAPIAllowed(int api);
int PlayerSetupEAGLContext();
void* PlayerGetCurrentEAGLContext();
int PlayerMakeEAGLContextCurrent();
void PlayerClearEAGLContext();

// The engine size record of a shell surface: width, height, sample count and
// a fourth field the shell sets to 1.
struct PlayerSurfaceSize
{
    int32_t width;
    int32_t height;
    int32_t samples;
    int32_t reserved;
};
// The shell's GL storage (a texture name or a renderbuffer) as an engine
// surface, made or refilled in place; the GL objects stay the shell's.
RenderSurfaceBase* PlayerCreateRenderSurfaceGLES(RenderSurfaceBase* surface, int color, uint32_t texture,
                                                 uint32_t renderbuffer, uint32_t format, const PlayerSurfaceSize& size);
// The shell's kit textures as an engine surface, made or refilled in place:
// colour (main texture, resolve texture or null) or depth (depth texture,
// stencil texture). The textures are retained by the surface.
RenderSurfaceBase* PlayerCreateRenderSurfaceMTLFlagged(RenderSurfaceBase* surface, MetalKit::Texture* texture,
                                                       MetalKit::Texture* texture2, const PlayerSurfaceSize& size);
RenderSurfaceBase* PlayerCreateRenderSurfaceMTLPlain(RenderSurfaceBase* surface, MetalKit::Texture* texture,
                                                     MetalKit::Texture* texture2, const PlayerSurfaceSize& size);
void PlayerSetBackBufferMTL(RenderSurfaceBase* color, RenderSurfaceBase* depth);
void PlayerPreparePresentMTL(RenderSurfaceBase* color, RenderSurfaceBase* depth);
void PlayerBlitToBackBufferMTL(MetalKit::Texture* texture, int sourceWidth, int sourceHeight, int targetWidth,
                               int targetHeight);
// The Metal device opens that frame on the pair and takes a command buffer.
void PlayerMTLSurfaceCall1(RenderSurfaceBase* color, RenderSurfaceBase* depth, int frameNumber);
// The frame's command buffer, whose one reference passes to the caller
// (adopt it); null when the device has none.
MetalKit::CommandBuffer* PlayerMTLAutorelease();
// From the kit's completion thread: the GPU finished that frame.
void PlayerMTLSurfaceCall2(int frameNumber);
// A surface without storage for the API (2, 3 or 4; null for any other),
// made or reset in place.
RenderSurfaceBase* PlayerCreateRenderSurface(int api, RenderSurfaceBase* surface, int color,
                                             const PlayerSurfaceSize& size);
void PlayerDestroyRenderSurface(int api, RenderSurfaceBase* surface);
// Records which of the shell's framebuffers draws into that pair.
void PlayerResolveSurfaceGLES(RenderSurfaceBase* color, RenderSurfaceBase* depth, uint32_t framebuffer);
void PlayerSetBackBufferGLES(RenderSurfaceBase* color, RenderSurfaceBase* depth);
// The back buffers by the selected API; the colour surface's size becomes the screen's.
void PlayerSetBackBuffers(RenderSurfaceBase* color, RenderSurfaceBase* depth);
void PlayerPreparePresentGLES(RenderSurfaceBase* color, RenderSurfaceBase* depth);
// Draws the target texture (a GL name) scaled into the current back buffer.
void PlayerBlitToBackBufferGLES(uint32_t texture, int sourceWidth, int sourceHeight, int targetWidth, int targetHeight);
void PlayerNotifyOrientationChange();
// The shell is about to free these surfaces: pending rendering finishes and
// every camera that targets either lets it go.
void PlayerSurfaceWillChange(RenderSurfaceBase* color, RenderSurfaceBase* depth);
int PlayerDisableDepthAndStencil();
int PlayerIsLinearColorSpace();
int PlayerAntiAliasingSamples(int defaultSamples);

// Screen and orientation.
void PlayerRequestResolution(unsigned width, unsigned height);
void PlayerGetSurfaceTargetSize(int* width, int* height);
// Returns the orientation the engine keeps after checking it against the aspect.
int PlayerUpdateScreenSize(int viewWidth, int viewHeight, int orientation);
int PlayerIsOrientationAllowed(int orientation);
int PlayerGetTargetOrientation();
int PlayerIsAutoRotation();
int PlayerUseOSAutorotation();
int PlayerTargetResolution();
int PlayerAccelerometerFrequency();
int PlayerAppInBackgroundBehavior();
int PlayerTargetFrameRate();
// The bundle's launch storyboard name; null when it names none.
const char* PlayerGetLaunchStoryboardName();
void PlayerUpdateDisplayList();

// Input.
void PlayerTouchesBegan(TouchKit::PlatformTouch* const* changed, size_t changedCount,
                        TouchKit::PlatformTouch* const* all, size_t allCount);
void PlayerTouchesMoved(TouchKit::PlatformTouch* const* changed, size_t changedCount,
                        TouchKit::PlatformTouch* const* all, size_t allCount);
void PlayerTouchesEnded(TouchKit::PlatformTouch* const* changed, size_t changedCount,
                        TouchKit::PlatformTouch* const* all, size_t allCount);
void PlayerTouchesCancelled(TouchKit::PlatformTouch* const* changed, size_t changedCount,
                            TouchKit::PlatformTouch* const* all, size_t allCount);
void PlayerQueueAcceleration(float x, float y, float z, double timestamp);
void PlayerSetGyroRotationRate(float x, float y, float z);
void PlayerSetGyroRotationRateUnbiased(float x, float y, float z);
void PlayerSetGravity(float x, float y, float z);
void PlayerSetUserAcceleration(float x, float y, float z);
void PlayerSetAttitude(float x, float y, float z, float w);
void PlayerSetLocation(double timestamp, float latitude, float longitude, float altitude, float horizontalAccuracy,
                       float verticalAccuracy);
void PlayerSetHeading(float magneticHeading, float trueHeading, float rawX, float rawY, float rawZ, double timestamp);
void PlayerSetJoystickAxis(int joystick, int axis, float value);
void PlayerSetJoystickButton(int keyCode, int pressed);
// The shell's key events, in the order they arrived.
void PlayerSetKeyState(int keyCode, int down);
// A desktop's mouse, where it is the engine's mouse: positions and movements
// are fractions of the view's width and height from its top left; buttons
// are 0 (left), 1 (right) and 2 (middle); scrolling is in wheel steps.
void PlayerMouseMoved(float x, float y, float dx, float dy);
void PlayerMouseButton(int button, int down);
void PlayerMouseScrolled(float dx, float dy);
// The scripts' cursor lock state: 1 while the game holds the pointer.
int PlayerGetCursorLockState();
// Whether touch drives the player (a touch screen, or touch asked for): the
// scripts then see a handheld, otherwise a desktop. Set before the first
// level loads.
void PlayerSetTouchInput(int touch);
int PlayerKeyCodeFromName(const char* name);

// Notifications. The store keeps a copy of each local notification and a
// record made from a copy of each remote payload, in arrival order; the
// device token is copied; a registration error is kept as its description,
// "unknown error" when it has none.
void PlayerDidReceiveLocalNotification(const Foundation::PropertyList& notification);
void PlayerDidReceiveRemoteNotification(const Foundation::PropertyList& payload);
void PlayerDidRegisterForRemoteNotifications(const void* token, size_t length);
void PlayerDidFailToRegisterForRemoteNotifications(const char* description);
size_t GetReceivedLocalNotificationCount();
size_t GetReceivedRemoteNotificationCount();
// Null past the end.
const Foundation::PropertyList* GetReceivedLocalNotification(size_t index);
const RemoteNotificationRecord* GetReceivedRemoteNotification(size_t index);
const std::vector<uint8_t>& GetRemoteNotificationDeviceToken();
const std::string& GetRemoteNotificationRegistrationError();

// Ads, listeners, logging.
void PlayerAdBannerActionDidFinish();
void PlayerAdBannerDidLoad();
void PlayerInterstitialAdDidLoad();
void PlayerAddShellListener(const TouchKit::PlatformView* view, int kind);
void PlayerRemoveShellListener(const TouchKit::PlatformView* view);
typedef int (*PlayerLogHook)(int level, const char* format, va_list args);
void PlayerSetLogHook(PlayerLogHook hook);
