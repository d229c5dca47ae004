/*
 * Runs one frame of the player in a fixed order: time, input, fixed steps, behaviours, animation,
 * late behaviours, rendering, present and end-of-frame clean-up. Work owned by other areas is
 * reached through two tables of optional function pointers, where a null entry skips its step. The
 * loop's state is kept in file-level variables without locks: a reentry guard, two present flags,
 * the shell's event flags and the timing sums. Depending on the device, a rendered frame is
 * presented at the end of the same pass or at the start of the next, and that present also clears
 * the wall-clock timings.
 */
#include "Runtime/Player/PlayerLoop.h"

#include <time.h>

#include <chrono>
#include <cmath>

#include "Runtime/Files/WebArchiveStream.h"
#include "Runtime/GameObjects/BaseBehaviourManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/IPlayerFrameTimings.h"
#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/Input/InputEventQueue.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Managers/DelayedCallManager.h"
#include "Runtime/Managers/GameManager.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Player/IAppShell.h"
#include "Runtime/Player/PlayerEntryPoints.h"
#include "Runtime/Player/PlayerSettingsAccess.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Startup/InitCleanupRegistry.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"
#include "Runtime/WebRequest/WWW.h"

namespace
{
PlayerLoopHooks g_Hooks;
PlayerLoopServices g_Services;
PlayerLoopTimings g_Timings;
// Neither a present nor ResetPlayerLoopState clears these sums, unlike g_Timings; they grow until
// a user of GetPlayerLoopCpuTimes resets them.
PlayerLoopCpuTimes g_CpuTimes;
bool g_InsidePlayerLoop = false;
// Set once a frame is drawn, cleared by its present or by a resolution change. A device that
// presents late finds here whether the previous pass left something to show.
bool g_FramePendingPresent = false;
// False until the first present after start-up or after a resolution change;
// PlayerPresentAfterRender uses it to show that first frame without delay.
bool g_PresentedOnce = false;
int g_TargetFrameRate = -1;
uint8_t g_ShellEventFlags[kShellEventCount];

inline void CallHook(PlayerLoopHook hook)
{
    if (hook != nullptr)
        hook();
}

inline void CallService(void (*service)())
{
    if (service != nullptr)
        service();
}

// Adds the time spent in the enclosing scope to one accumulator.
uint64_t ThreadCpuNanoseconds()
{
    timespec now;
    // This clock counts only while the calling thread runs, so time spent blocked, for example
    // waiting for the GPU, is left out. Start and end must therefore be read on the same thread.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return (uint64_t)now.tv_sec * 1000000000ull + (uint64_t)now.tv_nsec;
}

// Adds the main thread's processor time in the enclosing scope to one of
// the frame sections' sums.
class CpuStep
{
public:
    explicit CpuStep(uint64_t& accumulator) : m_Accumulator(accumulator), m_Start(ThreadCpuNanoseconds()) {}
    ~CpuStep() { m_Accumulator += ThreadCpuNanoseconds() - m_Start; }
    CpuStep(const CpuStep&) = delete;
    CpuStep& operator=(const CpuStep&) = delete;

private:
    uint64_t& m_Accumulator;
    uint64_t m_Start;
};

// The wall-clock counterpart of CpuStep: waiting counts too. The time is added when the scope
// closes, so the accumulator must outlive the scope, and several scopes may add to one sum, as the
// three delayed-call steps of a frame do.
class TimedStep
{
public:
    explicit TimedStep(uint64_t& accumulator) : m_Accumulator(accumulator), m_Start(GetAbsoluteTimeTicks()) {}
    ~TimedStep() { m_Accumulator += GetAbsoluteTimeTicks() - m_Start; }
    TimedStep(const TimedStep&) = delete;
    TimedStep& operator=(const TimedStep&) = delete;

private:
    uint64_t& m_Accumulator;
    uint64_t m_Start;
};

TimeManager* GetTimeManagerIfExists()
{
    Object* manager = GetManagerSlot(kTimeManagerSlot);
    // The class is checked before the cast, so an empty slot or one holding another kind of object
    // gives null instead of a wrongly typed pointer.
    return manager != nullptr && manager->IsDerivedFromClassID(ClassID(TimeManager))
               ? static_cast<TimeManager*>(manager)
               : nullptr;
}

DelayedCallManager* GetDelayedCallManagerIfExists()
{
    Object* manager = GetManagerSlot(kDelayedCallManagerSlot);
    return manager != nullptr && manager->IsDerivedFromClassID(ClassID(DelayedCallManager))
               ? static_cast<DelayedCallManager*>(manager)
               : nullptr;
}

void UpdateDelayedCalls(int mask)
{
    if (DelayedCallManager* calls = GetDelayedCallManagerIfExists())
        calls->Update(mask);
}

// Without a device there is nothing to lose: the frame runs without rendering.
bool IsDeviceValid()
{
    return !IsGfxDevicePresent() || GetGfxDevice()->IsValidState();
}

bool DevicePresentsAtEndOfFrame()
{
    // Without the service the answer is true: the frame is presented in the pass that drew it.
    return g_Services.presentsAtEndOfFrame == nullptr || g_Services.presentsAtEndOfFrame();
}

void ResetDeviceFrameStats()
{
    if (IsGfxDevicePresent())
        GetGfxDevice()->ResetFrameStats();
}

// The network manager and the master-server interface take a per-frame hook.
void NetworkFrameUpdates()
{
    const int slots[] = {kNetworkManagerSlot, kMasterServerInterfaceSlot};
    for (int slot : slots)
    {
        Object* manager = GetManagerSlot(slot);
        if (manager != nullptr && manager->IsDerivedFromClassID(ClassID(GameManager)))
            static_cast<GameManager*>(manager)->FrameUpdate();
    }
}

// The frame's timings for a device that reports presents to the shell
// itself; it asks while presenting, before the present clears them.
class PlayerLoopFrameTimings : public IPlayerFrameTimings
{
public:
    PlayerFrameTimingsRecord PlayerFrameTimings() override
    {
        // The values are listed by position, so their order has to match the fields of
        // PlayerFrameTimingsRecord.
        return {{g_Timings.fixedBehaviourUpdate, g_Timings.physicsFixedSteps, g_Timings.behaviourUpdate,
                 g_Timings.delayedCalls, g_Timings.skinnedMeshUpdate, g_Timings.animation, g_Timings.rendering},
                g_Timings.fixedStepCount};
    }
};
PlayerLoopFrameTimings s_FrameTimings;

void RegisterFrameTimings()
{
    SetModuleInterface<IPlayerFrameTimings>(&s_FrameTimings);
}
void UnregisterFrameTimings()
{
    ClearModuleInterface<IPlayerFrameTimings>(&s_FrameTimings);
}
RegisterRuntimeInitializeAndCleanup s_FrameTimingsRegistration(RegisterFrameTimings, UnregisterFrameTimings);

// Clears the guard on every way out of the frame.
class RecursionGuard
{
public:
    RecursionGuard() { g_InsidePlayerLoop = true; }
    ~RecursionGuard() { g_InsidePlayerLoop = false; }
    RecursionGuard(const RecursionGuard&) = delete;
    RecursionGuard& operator=(const RecursionGuard&) = delete;
};
}  // namespace

PlayerLoopHooks& GetPlayerLoopHooks()
{
    return g_Hooks;
}

PlayerLoopServices& GetPlayerLoopServices()
{
    return g_Services;
}

PlayerLoopTimings& GetPlayerLoopTimings()
{
    return g_Timings;
}

PlayerLoopCpuTimes& GetPlayerLoopCpuTimes()
{
    return g_CpuTimes;
}

uint64_t GetAbsoluteTimeTicks()
{
    // The steady clock never runs backwards, so the unsigned differences TimedStep takes cannot
    // wrap to huge values.
    return (uint64_t)std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// With vsync on, the target rate is ignored and the refresh rate is divided as an integer: 60 Hz
// with a count of 2 gives 30, and 50 Hz with a count of 4 gives 12. An unknown refresh rate counts
// as 60. Whatever falls outside 1 to 1000 becomes 1000, so a target of -1 without vsync gives
// 1000.
int ComputeFrameRateForTimeUpdate(int vSyncCount, int refreshRate, int targetFrameRate)
{
    int rate = targetFrameRate;
    if (vSyncCount >= 1)
        rate = (refreshRate > 0 ? refreshRate : 60) / vSyncCount;
    if (rate <= 0 || rate > 1000)
        rate = 1000;
    return rate;
}

void PlayerUpdateTime()
{
    PlayerOptions options = GetPlayerOptions();
    int vSyncCount = options.hasQualitySettings ? options.vSyncCount : 0;
    int refreshRate = 60;
    if (ScreenManager* screen = GetScreenManagerPtr())
        refreshRate = screen->GetCurrentResolution().refreshRate;
    int rate = ComputeFrameRateForTimeUpdate(vSyncCount, refreshRate, g_TargetFrameRate);
    TimeManager* time = GetTimeManagerIfExists();
    if (time == nullptr)
        return;
    // The time manager gets a rate only while vsync paces the frames; otherwise it gets 0,
    // whatever the target rate is.
    time->SetVSyncFrameRate(vSyncCount >= 1 ? rate : 0);
    time->Update();
}

void PlayerLoop(bool batchMode, bool updateRendering)
{
    // 1: time first, even for a frame that is refused below.
    PlayerUpdateTime();
    CallHook(g_Hooks.reserved22);
    CallHook(g_Hooks.reserved21);

    // 2
    if (g_InsidePlayerLoop)
    {
        // The refused inner call has already updated the time and run the two reserved hooks,
        // since both come before this test.
        ErrorString("PlayerLoop called recursively!");
        return;
    }
    // Must be made after the test above: its destructor clears the flag, so a guard made earlier
    // would let a refused inner call unlock the outer frame that is still running.
    RecursionGuard guard;

    // 3
    if (IsGfxDevicePresent() && !GetGfxDevice()->IsValidState() && !GetGfxDevice()->HandleInvalidState())
    {
        // Leaving here skips the dispatch of shell events and the clearing of the input queue, so
        // both keep their contents for the next frame that runs.
        WarningString("Skipped frame because GfxDevice is in invalid state (device lost)");
        return;
    }

    CallService(g_Services.proceduralTextureUpdate);  // 4
    if (!batchMode)                                   // 5
        PlayerUpdateCursorInsideWindow();

    // Asked once and kept, so that steps 7, 41 and 48 agree within a frame even if the service's
    // answer changes meanwhile.
    const bool presentAtEnd = DevicePresentsAtEndOfFrame();  // 6
    const bool playing = IsRuntimePlaying();

    if (!presentAtEnd)  // 7
    {
        // Shows what the previous pass drew. It has to come before this frame's timed steps,
        // because the present zeroes g_Timings and would wipe what they had added.
        if (!batchMode && g_FramePendingPresent)
            PlayerPresentFrame();
        ResetDeviceFrameStats();
    }

    // The web requests' events reach them here, on the main thread, before
    // the archives they feed count their progress.
    UpdateWebRequests();
    WebArchiveStream::UpdateAll();          // 8
    CallService(g_Services.preloadUpdate);  // 9
    // Coroutine handles the runtime's finaliser thread let go of since the
    // last frame; only the main thread may touch coroutine lists.
    ProcessReleasedCoroutineHandles();
    if (updateRendering)  // 10
        CallService(g_Services.rendererSceneBeginFrame);
    CallService(g_Services.renderTexturePoolUpdate);  // 11
    CallHook(g_Hooks.textUpdate);                     // 12
    {
        CpuStep cpu(g_CpuTimes.canvasGui);
        CallHook(g_Hooks.canvasEarlyUpdate);
    }

    InputManager* input = GetInputManagerPtr();
    if (playing && input != nullptr)  // 13
        input->StepInput();

    {
        TimedStep timed(g_Timings.delayedCalls);  // 14
        CpuStep cpu(g_CpuTimes.scripts);
        UpdateDelayedCalls(DelayedCallManager::kRunStartupFrame);
    }

    TimeManager* time = GetTimeManagerIfExists();
    if (time != nullptr && std::fabs(time->GetTimeScale()) <= 1e-6f)  // 15
        CallHook(g_Hooks.physicsTimeScaleZero);

    PlayerDispatchShellEvents();  // 16

    // 17: the time manager's maximum step bounds the count.
    uint32_t steps = 0;
    // The steps are consumed and counted even when the game is not playing; only the work inside
    // is left out. Without a time manager there are none.
    while (time != nullptr && time->StepFixedTime())
    {
        if (playing)
        {
            // Runs once, ahead of the first step, and not at all in a frame without fixed steps.
            // The matching after-steps hooks below run in every playing frame, even with zero
            // steps.
            if (steps == 0)
                CallHook(g_Hooks.physicsBeforeFixedSteps);
            {
                CpuStep cpu(g_CpuTimes.audio);
                CallService(g_Services.audioFixedUpdate);
            }
            {
                TimedStep timed(g_Timings.fixedBehaviourUpdate);
                CpuStep cpu(g_CpuTimes.scripts);
                GetFixedBehaviourManager().Update();
            }
            {
                TimedStep timed(g_Timings.animation);
                CpuStep cpu(g_CpuTimes.animation);
                // Physics runs between the animator's start and end hooks, so the end hook sees
                // the positions of this step's simulation.
                CallHook(g_Hooks.animatorFixedUpdateStart);
                CallHook(g_Hooks.animationUpdate);
            }
            {
                TimedStep timed(g_Timings.physicsFixedSteps);
                CpuStep cpu(g_CpuTimes.physics);
                CallHook(g_Hooks.physicsFixedUpdate);
                CallHook(g_Hooks.physics2DFixedUpdate);
            }
            {
                CpuStep cpu(g_CpuTimes.animation);
                CallHook(g_Hooks.animatorFixedUpdateEnd);
            }
            {
                TimedStep timed(g_Timings.delayedCalls);
                CpuStep cpu(g_CpuTimes.scripts);
                UpdateDelayedCalls(DelayedCallManager::kRunFixedFrameRate);
            }
        }
        ++steps;
    }
    // Assigned, not added: if several frames pass without a present, as in batch mode, the times
    // above keep summing while this holds the last frame's count only.
    g_Timings.fixedStepCount = steps;

    if (playing)  // 18
    {
        CpuStep cpu(g_CpuTimes.physics);
        CallHook(g_Hooks.physicsAfterFixedSteps);
        CallHook(g_Hooks.physics2DAfterFixedSteps);
    }

    // Remembered before GUI and scripts run, so that step 45 can tell a reset requested during
    // this part of the frame from one already flagged.
    const bool inputResetBefore = input != nullptr && input->inputResetFlag;  // 19
    {
        CpuStep cpu(g_CpuTimes.canvasGui);
        CallService(g_Services.guiInput);  // 20
    }
    if (playing && g_Services.usesOnMouseEvents != nullptr && g_Services.usesOnMouseEvents() &&
        g_Services.sendMouseEvents != nullptr)  // 21
    {
        GUIManager* gui = GetGUIManagerPtr();
        // Passes 1 when the GUI has used the mouse, so this has to follow the GUI input of step
        // 20, which may claim it. Without a GUI manager it passes 0.
        g_Services.sendMouseEvents(gui != nullptr && gui->GetMouseUsed() ? 1 : 0);
    }

    CallHook(g_Hooks.navigationBeforeUpdate);  // 22
    CallHook(g_Hooks.vegetationUpdate);
    {
        TimedStep timed(g_Timings.behaviourUpdate);  // 23
        CpuStep cpu(g_CpuTimes.scripts);
        GetBehaviourManager().Update();
    }
    {
        TimedStep timed(g_Timings.delayedCalls);  // 24
        CpuStep cpu(g_CpuTimes.scripts);
        UpdateDelayedCalls(DelayedCallManager::kRunDynamicFrameRate);
    }
    CallHook(g_Hooks.navigationAfterUpdate);  // 25

    if (playing)  // 26
    {
        {
            // Animation comes after the behaviours' update and before the late update, so late
            // behaviours can read or override the animated pose.
            TimedStep timed(g_Timings.animation);
            CpuStep cpu(g_CpuTimes.animation);
            CallHook(g_Hooks.animatorUpdateStart);
            CallHook(g_Hooks.animationUpdate);
            CallHook(g_Hooks.animatorUpdateEnd);
        }
        NetworkFrameUpdates();
    }

    CallHook(g_Hooks.particlesUpdate);  // 27
    {
        TimedStep timed(g_Timings.behaviourUpdate);  // 28
        CpuStep cpu(g_CpuTimes.scripts);
        GetLateBehaviourManager().Update();
    }
    {
        TimedStep timed(g_Timings.delayedCalls);  // 29
        CpuStep cpu(g_CpuTimes.scripts);
        // The same mask as in step 24, run a second time, so calls that become due during
        // animation or the late update need not wait for the next frame.
        UpdateDelayedCalls(DelayedCallManager::kRunDynamicFrameRate);
    }
    {
        CpuStep cpu(g_CpuTimes.audio);
        CallService(g_Services.audioUpdate);  // 30
    }
    CallHook(g_Hooks.legacyParticlesUpdate);  // 31
    // The device is asked again at each rendering-related step instead of once, because its state
    // can be lost in the middle of a frame.
    if (updateRendering && IsDeviceValid())   // 32
    {
        CpuStep cpu(g_CpuTimes.physics);
        CallHook(g_Hooks.physicsFinishFrame);
    }
    CallHook(g_Hooks.particlesFinishUpdate);      // 33
    CallService(g_Services.particleSystemFrame);  // 34
    CallService(g_Services.renderersFrame);
    CallHook(g_Hooks.globalIlluminationUpdate);  // 35
    {
        TimedStep timed(g_Timings.skinnedMeshUpdate);  // 36
        CpuStep cpu(g_CpuTimes.animation);
        if (updateRendering && IsDeviceValid())
            CallService(g_Services.updateSkinnedMeshes);
    }
    CallService(g_Services.deliverQueuedMessages);  // 37
    GetUpdateManager().Update();                    // 38
    if (updateRendering && IsDeviceValid())         // 39
    {
        CpuStep cpu(g_CpuTimes.audio);
        CallService(g_Services.audioAfterRender);
    }
    {
        CpuStep cpu(g_CpuTimes.canvasGui);
        // The canvases are prepared before step 41, where PlayerRenderFrame draws their overlay.
        CallHook(g_Hooks.canvasPrepareWillRender);  // 40
        CallHook(g_Hooks.canvasSendWillRender);
        CallHook(g_Hooks.canvasUpdateA);
        CallHook(g_Hooks.canvasUpdateB);
    }

    if (updateRendering)  // 41
    {
        TimedStep timed(g_Timings.rendering);
        CpuStep cpu(g_CpuTimes.rendering);
        // Shaders whose programs failed while drawing the last frame switch
        // to the error shader before this one is drawn.
        Shader::ProcessQueuedShaders();
        // Draws without presenting, so that the end-of-frame calls below run after the drawing but
        // before the picture is shown.
        if (!batchMode)
            PlayerRenderFrame(false);
        // Also runs in batch mode, where nothing is drawn, but not when updateRendering is false;
        // end-of-frame calls then wait for a frame that renders.
        UpdateDelayedCalls(DelayedCallManager::kEndOfFrame);
        if (!batchMode)
        {
            if (IsGfxDevicePresent())
                GetGfxDevice()->EndFrame();
            PlayerPresentAfterRender(presentAtEnd);
        }
    }

    CallService(g_Services.rendererSceneEndFrame);  // 42
    if (ScreenManager* screen = GetScreenManagerPtr())
    {
        if (screen->ApplyPendingResolution())
        {
            // What was drawn at the old size is no longer due for presenting, and clearing the
            // second flag makes the first frame at the new size appear at once, even on a device
            // that presents late.
            g_FramePendingPresent = false;
            g_PresentedOnce = false;
        }
    }

    if (input != nullptr)  // 43
        input->FinishInputFrame();
    // Has to come after everything that reads this frame's events. The queue is emptied even when
    // there is no input manager.
    GetInputEventQueue().Clear();
    CallService(g_Services.shaderFrameCleanup);                          // 44
    // Clears only when the flag went from unset at step 19 to set by now; a flag that was already
    // set then does not clear the state here.
    if (input != nullptr && input->inputResetFlag && !inputResetBefore)  // 45
        input->ClearInputState();
    GetLabelledMemoryManager().FrameMaintenance(false);  // 46
    CallService(g_Services.gameCenterCallback);          // 47
    // A device that presents late had its statistics reset in step 7 instead, after the previous
    // frame's present, so in both cases the reset follows the present.
    if (presentAtEnd)                                    // 48
        ResetDeviceFrameStats();
    // 49: the guard clears as it goes out of scope.
}

void PlayerRenderFrame(bool presentNow)
{
    if (IsGfxDevicePresent())
    {
        GfxDevice& device = *GetGfxDevice();
        // Repeats until the device is valid or cannot recover. Giving up returns before
        // g_FramePendingPresent is set, so the skipped frame is not marked as ready to show.
        while (!device.IsValidState())
        {
            if (!device.HandleInvalidState())
            {
                WarningString("Skipped rendering frame because GfxDevice is in invalid state (device lost)");
                return;
            }
        }
    }
    CallService(g_Services.renderCameras);
    // The cameras may have left no frame open, for example when there are none, and the overlay
    // and GUI need one to draw into.
    if (IsGfxDevicePresent() && !GetGfxDevice()->IsInsideFrame())
        GetGfxDevice()->BeginFrame();
    {
        // When called from PlayerLoop, this time is also part of the enclosing rendering sum, so
        // the two must not be added together.
        CpuStep cpu(g_CpuTimes.canvasGuiRender);
        CallHook(g_Hooks.canvasRenderOverlay);
        CallService(g_Services.guiRepaint);
    }
    if (IsGfxDevicePresent())
        GetGfxDevice()->EndFrameStats();
    g_FramePendingPresent = true;
    if (presentNow)
    {
        if (IsGfxDevicePresent())
        {
            // The frame has to be closed before it can be presented. PlayerLoop does the same
            // itself after the end-of-frame calls, which is why it passes false.
            GetGfxDevice()->EndFrame();
            GetGfxDevice()->PresentFrame();
        }
        g_FramePendingPresent = false;
    }
}

void PlayerPresentFrame()
{
    if (IsGfxDevicePresent())
        GetGfxDevice()->PresentFrame();
    g_FramePendingPresent = false;
    // Comes after PresentFrame, during which the device may still read the record. It is
    // overwritten in place because an open TimedStep can hold a reference into it: in PlayerLoop
    // the rendering step closes after an end-of-frame present and adds its time to the fresh
    // record.
    g_Timings = PlayerLoopTimings();
}

void PlayerPresentAfterRender(bool presentAtEnd)
{
    // On a device that presents late, frame 1 is shown at once, frame 2 stays pending, and step 7
    // of frame 3 shows it.
    if (presentAtEnd || !g_PresentedOnce)
        PlayerPresentFrame();
    g_PresentedOnce = true;
}

void PlayerUpdateCursorInsideWindow()
{
    ScreenManager* screen = GetScreenManagerPtr();
    InputManager* input = GetInputManagerPtr();
    if (screen == nullptr || input == nullptr)
        return;
    const float x = input->mousePosition.x;
    const float y = input->mousePosition.y;
    // Both edges count as inside: with a width of 100, x = 0 and x = 100 pass and 100.5 does not.
    const bool inside = x >= 0.0f && x <= (float)screen->GetWidth() && y >= 0.0f && y <= (float)screen->GetHeight();
    screen->SetCursorInsideWindow(inside);
}

int GetTargetFrameRate()
{
    return g_TargetFrameRate;
}

void SetTargetFrameRate(int frameRate)
{
    // Stored before the shell is told, so a shell that asks back through GetTargetFrameRate gets
    // the new value. Nothing is clamped here; ComputeFrameRateForTimeUpdate handles values out of
    // range.
    g_TargetFrameRate = frameRate;
    if (IAppShell* shell = GetModuleInterface<IAppShell>())
        shell->NotifyFramerateChange(frameRate);
}

bool IsFramePendingPresent()
{
    return g_FramePendingPresent;
}

bool WasPresentedOnce()
{
    return g_PresentedOnce;
}

void ResetPlayerLoopState()
{
    g_InsidePlayerLoop = false;
    g_FramePendingPresent = false;
    g_PresentedOnce = false;
    g_TargetFrameRate = -1;
    g_Timings = PlayerLoopTimings();
    for (uint8_t& flag : g_ShellEventFlags)
        flag = 0;
}

void SetShellEventFlag(int event)
{
    // A flag, not a counter: the same event raised twice before the next dispatch calls its method
    // once. Numbers out of range are ignored.
    if (event >= 0 && event < kShellEventCount)
        g_ShellEventFlags[event] = 1;
}

void PlayerDispatchShellEvents()
{
    // Indexed by event number, so the rows must stay in the order of the shell event constants.
    static const struct
    {
        const char* nameSpace;
        const char* className;
        const char* method;
    } kEvents[kShellEventCount] = {
        {"VantuEngine", "Display", "FireDisplaysUpdated"},
        {"VantuEngine.iOS", "ADBannerView", "FireBannerWasClicked"},
        {"VantuEngine.iOS", "ADBannerView", "FireBannerWasLoaded"},
        {"VantuEngine.iOS", "ADInterstitialAd", "FireInterstitialWasLoaded"},
    };
    for (int event = 0; event < kShellEventCount; ++event)
    {
        const bool set = g_ShellEventFlags[event] == 1;
        // Cleared before the call, so if the script method raises the same event again, it is kept
        // for the next dispatch instead of being lost. It is cleared even when no invokeStatic is
        // set, which drops the event.
        g_ShellEventFlags[event] = 0;
        PlayerScriptingHooks& scripting = GetPlayerScriptingHooks();
        if (set && scripting.invokeStatic != nullptr)
            scripting.invokeStatic(kEvents[event].nameSpace, kEvents[event].className, kEvents[event].method);
    }
}
