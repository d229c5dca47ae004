#pragma once

#include <functional>
#include <vector>

#include "Classes/VantuView.h"
#include "Platform/Host/HostDisplay.h"

// The shell's process-wide state; all false at process start.
struct ShellState
{
    // The game view is shown: the engine runs frames only after this.
    bool shellStarted = false;
    // Between resign and become active: ticks run nothing, nothing is presented.
    bool appInactive = false;
    bool startScheduled = false;
    // Frames run only to fill a new surface are not presented.
    bool skipPresent = false;
    // 0 none, 2 OpenGL ES 2, 3 OpenGL ES 3 (Metal, 4, is never available here).
    int selectedRenderingAPI = 0;
    bool gfxInited = false;
    bool msaaSupported = false;
    int presentCount = 0;
};
ShellState& GetShellState();

// One engine frame: input, the frame, presentation through the device.
void VantuRunFrame();

// The application delegate: turns the host's life cycle into engine calls.
// Launch starts the engine without graphics and picks the rendering API; the
// first activation schedules the engine start on the next turn of the main
// loop; each tick of the frame timer repaints; resignation, activation and
// termination map onto the engine's pause and focus state.
class VantuAppController
{
public:
    explicit VantuAppController(Host::HostDisplay& display);
    ~VantuAppController();
    VantuAppController(const VantuAppController&) = delete;
    VantuAppController& operator=(const VantuAppController&) = delete;

    void DidFinishLaunching(const char* bundlePath);
    void DidBecomeActive();
    void WillResignActive();
    void WillEnterForeground();
    void DidEnterBackground();
    void DidReceiveMemoryWarning();
    void WillTerminate();
    void StartVantu();

    // Rendering: API selection, the frame driver and the engine's notices.
    int SelectRenderingAPI();
    int RenderingAPI() const;
    void CreateDisplayLink();
    // One tick of the frame timer.
    void RepaintDisplayLink();
    void Repaint();
    void CallbackGfxInited();
    void CallbackPresent();
    void CallbackFramerateChange(int frameRate);

    // Work queued for the next turn of the main loop (the deferred start);
    // true when something ran.
    bool RunPendingWork();
    bool HasDisplayLink() const { return m_DisplayLinkCreated; }
    Host::FrameTimer& GetFrameTimer() { return m_FrameTimer; }
    VantuView& GetView() { return m_View; }
    Host::HostDisplay& GetDisplay() { return m_Display; }

private:
    Host::HostDisplay& m_Display;
    VantuView m_View;
    Host::FrameTimer m_FrameTimer;
    bool m_DisplayLinkCreated;
    std::vector<std::function<void()>> m_Pending;
};

// The controller the shell functions reach; set while one exists.
VantuAppController* GetAppController();

// Life-cycle listeners anywhere in the process: each callback is optional.
struct LifeCycleListener
{
    std::function<void()> didFinishLaunching;
    std::function<void()> didBecomeActive;
    std::function<void()> willResignActive;
    std::function<void()> didEnterBackground;
    std::function<void()> willEnterForeground;
    std::function<void()> willTerminate;
};
// The listener must outlive the controller's notifications.
void VantuRegisterLifeCycleListener(LifeCycleListener* listener);
void VantuUnregisterLifeCycleListener(LifeCycleListener* listener);
