#include "Classes/VantuAppController.h"

#include <algorithm>

#include "Classes/ShellGLESDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Player/IAppShell.h"
#include "Runtime/Player/PlayerEntryPoints.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
ShellState g_Shell;
VantuAppController* g_Controller = nullptr;
std::vector<LifeCycleListener*> g_Listeners;

template <class Member>
void NotifyListeners(Member member)
{
    for (LifeCycleListener* listener : std::vector<LifeCycleListener*>(g_Listeners))
        if (listener->*member)
            (listener->*member)();
}

// The shell's services the engine calls, over the controller and the host.
class AppShellServices : public IAppShell, public IRenderingAPISelection
{
public:
    void VantuNotifyGfxInited() override
    {
        if (g_Controller != nullptr)
            g_Controller->CallbackGfxInited();
    }
    void VantuNotifyPresent(const FrameStatistics&) override
    {
        if (g_Controller != nullptr)
            g_Controller->CallbackPresent();
    }
    void VantuNotifyFramerateChange(int frameRate) override
    {
        if (g_Controller != nullptr)
            g_Controller->CallbackFramerateChange(frameRate);
    }
    void VantuSensorsStart() override {}
    void VantuSensorsPoll() override {}
    void VantuInitMainDisplayRendering() override {}
    void* VantuGetMainGLESContext() override
    {
        return g_Controller != nullptr ? g_Controller->GetDisplay().GetContext() : nullptr;
    }
    void VantuMakeContextCurrent(void* context) override
    {
        if (g_Controller != nullptr)
            g_Controller->GetDisplay().MakeCurrent(context != nullptr);
    }
    int VantuDisplayCount() override { return 1; }
    bool VantuDisplayAvailable(int screen) override { return screen == 0 && g_Controller != nullptr; }
    void VantuAttemptRotation() override {}
    float VantuScreenDPI() override { return g_Controller != nullptr ? g_Controller->GetDisplay().GetDPI() : 0.0f; }
    void VantuSetIdleTimerDisabled(bool disabled) override { m_IdleTimerDisabled = disabled; }
    bool VantuIsIdleTimerDisabled() override { return m_IdleTimerDisabled; }
    int VantuSelectedRenderingAPI() override { return g_Shell.selectedRenderingAPI; }

private:
    bool m_IdleTimerDisabled = false;
};
AppShellServices g_Services;
}  // namespace

ShellState& GetShellState()
{
    return g_Shell;
}

VantuAppController* GetAppController()
{
    return g_Controller;
}

void VantuRegisterLifeCycleListener(LifeCycleListener* listener)
{
    if (listener != nullptr && std::find(g_Listeners.begin(), g_Listeners.end(), listener) == g_Listeners.end())
        g_Listeners.push_back(listener);
}

void VantuUnregisterLifeCycleListener(LifeCycleListener* listener)
{
    g_Listeners.erase(std::remove(g_Listeners.begin(), g_Listeners.end(), listener), g_Listeners.end());
}

void VantuRunFrame()
{
    PlayerUpdateInput();
    PlayerLoopStep();
}

VantuAppController::VantuAppController(Host::HostDisplay& display) : m_Display(display), m_DisplayLinkCreated(false)
{
    g_Controller = this;
    SetModuleInterface<IAppShell>(&g_Services);
    SetModuleInterface<IRenderingAPISelection>(&g_Services);
    RegisterShellGLESDevice();
}

VantuAppController::~VantuAppController()
{
    if (GetModuleInterface<IAppShell>() == &g_Services)
        SetModuleInterface<IAppShell>(nullptr);
    if (GetModuleInterface<IRenderingAPISelection>() == &g_Services)
        SetModuleInterface<IRenderingAPISelection>(nullptr);
    g_Controller = nullptr;
}

void VantuAppController::DidFinishLaunching(const char* bundlePath)
{
    PrintConsole("-> applicationDidFinishLaunching()\n");
    PlayerInitNoGraphics(bundlePath);
    SelectRenderingAPI();
    m_View.SetContentScaleFactor(1.0);
    m_View.OnUpdateSurfaceSize(m_Display.GetWidth(), m_Display.GetHeight());
    NotifyListeners(&LifeCycleListener::didFinishLaunching);
}

void VantuAppController::DidBecomeActive()
{
    PrintConsole("-> applicationDidBecomeActive()\n");
    if (g_Shell.shellStarted)
    {
        if (PlayerIsPaused())
        {
            PlayerSetPaused(0);
            PlayerNotifyDidBecomeActive();
        }
        PlayerSetFocusFromShell(1);
    }
    else if (!g_Shell.startScheduled)
    {
        g_Shell.startScheduled = true;
        m_Pending.push_back([this]() { StartVantu(); });
    }
    g_Shell.appInactive = false;
    NotifyListeners(&LifeCycleListener::didBecomeActive);
}

void VantuAppController::WillResignActive()
{
    PrintConsole("-> applicationWillResignActive()\n");
    if (g_Shell.shellStarted)
    {
        PlayerRunResignActiveHook();
        PlayerSetFocusFromShell(0);
        const unsigned behaviour = (unsigned)PlayerAppInBackgroundBehavior();
        if (behaviour == 0 || behaviour == 1)
        {
            PlayerNotifyWillResignActive();
            PlayerLoopStep();
            RepaintDisplayLink();
            PlayerSetPaused(1);
        }
    }
    g_Shell.appInactive = true;
    NotifyListeners(&LifeCycleListener::willResignActive);
}

void VantuAppController::WillEnterForeground()
{
    PrintConsole("-> applicationWillEnterForeground()\n");
    if (g_Shell.shellStarted)
        m_View.RecreateGLESSurfaceIfNeeded();
    NotifyListeners(&LifeCycleListener::willEnterForeground);
}

void VantuAppController::DidEnterBackground()
{
    PrintConsole("-> applicationDidEnterBackground()\n");
    NotifyListeners(&LifeCycleListener::didEnterBackground);
}

void VantuAppController::DidReceiveMemoryWarning()
{
    PrintConsole("WARNING -> applicationDidReceiveMemoryWarning()\n");
}

void VantuAppController::WillTerminate()
{
    PrintConsole("-> applicationWillTerminate()\n");
    NotifyListeners(&LifeCycleListener::willTerminate);
    PlayerShutdown();
}

void VantuAppController::StartVantu()
{
    VANTU_ASSERT_MSG(!g_Shell.shellStarted, "[VantuAppController startVantu:] called after Vantu has been initialized");
    PlayerInitGraphics();
    PlayerUpdateDisplayList();
    PlayerStart();
    // The game view is shown and filled once.
    g_Shell.shellStarted = true;
    m_View.RecreateGLESSurfaceIfNeeded();
    CreateDisplayLink();
    PlayerSetFocusFromShell(1);
}

int VantuAppController::SelectRenderingAPI()
{
    VANTU_ASSERT_MSG(g_Shell.selectedRenderingAPI == 0, "[VantuAppController selectRenderingApi] called twice");
    // Metal never exists here; the host made the best OpenGL ES context it could.
    const int version = m_Display.GetContextVersion();
    int selected = 0;
    if (version >= 3 && PlayerIsRenderingAPIAllowed(3))
        selected = 3;
    else if (version >= 2 && PlayerIsRenderingAPIAllowed(2))
        selected = 2;
    g_Shell.selectedRenderingAPI = selected;
    return selected;
}

int VantuAppController::RenderingAPI() const
{
    VANTU_ASSERT_MSG(g_Shell.selectedRenderingAPI != 0,
                     "[VantuAppController renderingAPI] called before [VantuAppController selectRenderingApi]");
    return g_Shell.selectedRenderingAPI;
}

void VantuAppController::CreateDisplayLink()
{
    const int interval = (int)(60.0f / (float)PlayerTargetFrameRate());
    VANTU_ASSERT_MSG(interval >= 1, "animationFrameInterval >= 1");
    m_FrameTimer.SetInterval(interval);
    m_FrameTimer.Start();
    m_DisplayLinkCreated = true;
}

void VantuAppController::RepaintDisplayLink()
{
    if (!g_Shell.appInactive)
        Repaint();
}

void VantuAppController::Repaint()
{
    m_View.RecreateGLESSurfaceIfNeeded();
    if (!PlayerIsPaused())
        VantuRunFrame();
}

void VantuAppController::CallbackGfxInited()
{
    g_Shell.gfxInited = true;
    m_View.RecreateGLESSurface();
}

void VantuAppController::CallbackPresent()
{
    if (g_Shell.skipPresent || g_Shell.appInactive)
        return;
    m_Display.Present();
    ++g_Shell.presentCount;
}

void VantuAppController::CallbackFramerateChange(int frameRate)
{
    int interval = 1;
    if (frameRate > 0)
        interval = std::max(1, 60 / frameRate);
    m_FrameTimer.SetInterval(interval);
}

bool VantuAppController::RunPendingWork()
{
    if (m_Pending.empty())
        return false;
    std::vector<std::function<void()>> work;
    work.swap(m_Pending);
    for (std::function<void()>& item : work)
        item();
    return true;
}
