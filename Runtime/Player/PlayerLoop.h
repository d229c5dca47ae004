#pragma once

#include <cstdint>

// One frame of the engine on the main thread, in a fixed order that every
// module relies on. Optional modules take part through the frame-hook table;
// subsystems the player calls directly but that may be absent (textures,
// cameras, audio, particles, GUI ...) answer through the service table.

// The 29 frame hooks, filled by modules when they register; empty slots are
// skipped.
typedef void (*PlayerLoopHook)();
struct PlayerLoopHooks
{
    PlayerLoopHook navigationBeforeUpdate;    // 0
    PlayerLoopHook navigationAfterUpdate;     // 1
    PlayerLoopHook animatorFixedUpdateEnd;    // 2
    PlayerLoopHook animatorUpdateEnd;         // 3
    PlayerLoopHook animatorUpdateStart;       // 4
    PlayerLoopHook animatorFixedUpdateStart;  // 5
    PlayerLoopHook physicsFixedUpdate;        // 6
    PlayerLoopHook physicsAfterFixedSteps;    // 7
    PlayerLoopHook physicsTimeScaleZero;      // 8
    PlayerLoopHook physicsFinishFrame;        // 9
    PlayerLoopHook physicsBeforeFixedSteps;   // 10
    PlayerLoopHook physics2DAfterFixedSteps;  // 11
    PlayerLoopHook physics2DFixedUpdate;      // 12
    PlayerLoopHook animationUnused;           // 13: never called
    PlayerLoopHook animationUpdate;           // 14
    PlayerLoopHook canvasUpdateA;             // 15
    PlayerLoopHook canvasUpdateB;             // 16
    PlayerLoopHook canvasRenderOverlay;       // 17
    PlayerLoopHook canvasEarlyUpdate;         // 18
    PlayerLoopHook canvasPrepareWillRender;   // 19
    PlayerLoopHook canvasSendWillRender;      // 20
    PlayerLoopHook reserved21;                // 21
    PlayerLoopHook reserved22;                // 22
    PlayerLoopHook textUpdate;                // 23
    PlayerLoopHook particlesUpdate;           // 24
    PlayerLoopHook particlesFinishUpdate;     // 25
    PlayerLoopHook legacyParticlesUpdate;     // 26
    PlayerLoopHook vegetationUpdate;          // 27
    PlayerLoopHook globalIlluminationUpdate;  // 28
};
static_assert(sizeof(PlayerLoopHooks) == 29 * sizeof(PlayerLoopHook), "29 slots in table order");
PlayerLoopHooks& GetPlayerLoopHooks();

// The player's calls into subsystems that live above it or are not built
// yet. Each is optional: a null entry is a step with nothing to do. The
// owning subsystem fills its entries when it starts.
struct PlayerLoopServices
{
    void (*proceduralTextureUpdate)();  // textures
    void (*rendererSceneBeginFrame)();  // cameras: the renderer scene's flag update
    void (*renderTexturePoolUpdate)();  // cameras: temporaries unused for 15 frames go
    void (*audioFixedUpdate)();         // audio
    void (*audioUpdate)();
    void (*audioAfterRender)();
    void (*guiInput)();                      // immediate-mode GUI: queued events to OnGUI
    void (*sendMouseEvents)(int mouseUsed);  // scripts: "DoSendMouseEvents" of "SendMouseEvents"
    void (*particleSystemFrame)();           // particles: the module's per-frame entry
    void (*renderersFrame)();                // renderers: the per-frame step
    void (*updateSkinnedMeshes)();           // renderers
    void (*deliverQueuedMessages)();         // queued messages to script objects
    void (*renderCameras)();                 // cameras: off-screen, then on-screen
    void (*guiRepaint)();                    // immediate-mode GUI: the on-screen repaint
    void (*rendererSceneEndFrame)();         // cameras
    void (*shaderFrameCleanup)();            // shaders
    void (*gameCenterCallback)();            // shell: the next queued game-centre result
    bool (*usesOnMouseEvents)();             // build settings: scripts use mouse events
    bool (*presentsAtEndOfFrame)();          // graphics device; null answers true
    void (*preloadUpdate)();                 // preload manager: the per-frame loading step
};
PlayerLoopServices& GetPlayerLoopServices();

// Seven accumulators of host absolute time (ticks) and the frame's fixed-step
// count; cleared by the present.
struct PlayerLoopTimings
{
    uint64_t fixedBehaviourUpdate;
    uint64_t physicsFixedSteps;
    uint64_t behaviourUpdate;
    uint64_t delayedCalls;
    uint64_t skinnedMeshUpdate;
    uint64_t animation;
    uint64_t rendering;
    uint32_t fixedStepCount;
};
PlayerLoopTimings& GetPlayerLoopTimings();

// The main thread's processor time (nanoseconds of its own clock) in the
// frame's sections, summed since start and never cleared: a frame-cost
// measurement takes differences. Rendering holds the render loop whole,
// its canvas and GUI drawing included (also counted in canvasGuiRender).
struct PlayerLoopCpuTimes
{
    uint64_t scripts;
    uint64_t physics;
    uint64_t animation;
    uint64_t rendering;
    uint64_t canvasGui;
    uint64_t canvasGuiRender;
    uint64_t audio;
};
PlayerLoopCpuTimes& GetPlayerLoopCpuTimes();

// Host absolute time in ticks (nanoseconds of the monotonic clock).
uint64_t GetAbsoluteTimeTicks();

// One frame. The shell passes batchMode false and updateRendering true.
void PlayerLoop(bool batchMode, bool updateRendering);
// The first step of a frame: vSync or target frame rate to the time manager,
// then one frame of time.
void PlayerUpdateTime();
// The frame rate the time update uses: vSync count >= 1 divides the refresh
// rate (60 for 0 or less), else the target frame rate; <= 0 or > 1000 -> 1000.
int ComputeFrameRateForTimeUpdate(int vSyncCount, int refreshRate, int targetFrameRate);
void PlayerRenderFrame(bool presentNow);
void PlayerPresentFrame();
void PlayerPresentAfterRender(bool presentAtEnd);
void PlayerUpdateCursorInsideWindow();

int GetTargetFrameRate();
void SetTargetFrameRate(int frameRate);

// The two present bytes carried between frames.
bool IsFramePendingPresent();
bool WasPresentedOnce();
// Back to the state at process start: guard, present bytes, timings, target rate.
void ResetPlayerLoopState();

// The shell events the player dispatches once per frame (display list
// changed, ad banner action finished, ad banner loaded, interstitial loaded).
enum ShellEvent
{
    kShellEventDisplaysUpdated = 0,
    kShellEventBannerWasClicked = 1,
    kShellEventBannerWasLoaded = 2,
    kShellEventInterstitialWasLoaded = 3,
    kShellEventCount = 4,
};
void SetShellEventFlag(int event);
// For each set flag in order, the managed notification; every flag is cleared.
void PlayerDispatchShellEvents();
