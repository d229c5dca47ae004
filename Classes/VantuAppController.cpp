#include "Classes/VantuAppController.h"

#include <algorithm>
#include <cstdlib>

#include "Classes/DisplayManager.h"
#include "Classes/VantuDisplaySurface.h"
#include "Classes/VantuViewController.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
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
    void NotifyGfxInited() override
    {
        if (g_Controller != nullptr)
            g_Controller->CallbackGfxInited();
    }
    void NotifyPresent(const FrameStatistics&) override
    {
        if (g_Controller != nullptr)
            g_Controller->CallbackPresent();
    }
    void NotifyFramerateChange(int frameRate) override
    {
        if (g_Controller != nullptr)
            g_Controller->CallbackFramerateChange(frameRate);
    }
    void StartSensors() override {}
    void PollSensors() override {}
    void InitMainDisplayRendering() override
    {
        if (DisplayManager::Exists() && DisplayManager::Instance().MainDisplay() != nullptr)
            DisplayManager::Instance().MainDisplay()->InitRendering();
    }
    void* MainGLESContext() override
    {
        // Before the main surface exists the engine's context is the host's.
        if (void* context = VantuMainDisplayContextGLES())
            return context;
        return g_Controller != nullptr ? g_Controller->GetDisplay().GetContext() : nullptr;
    }
    void MakeContextCurrent(void* context) override
    {
        if (g_Controller != nullptr)
            g_Controller->GetDisplay().MakeCurrent(context != nullptr);
    }
    int ScreenCount() override { return ::VantuDisplayCount(); }
    bool ScreenAvailable(int screen) override { return ::VantuDisplayAvailable(screen); }
    void AttemptRotation() override { ::VantuAttemptRotation(); }
    float ScreenDPI() override { return g_Controller != nullptr ? g_Controller->GetDisplay().GetDPI() : 0.0f; }
    void SetIdleTimerDisabled(bool disabled) override { m_IdleTimerDisabled = disabled; }
    bool IdleTimerDisabled() override { return m_IdleTimerDisabled; }
    int SelectedRenderingAPI() override { return g_Shell.selectedRenderingAPI; }

private:
    bool m_IdleTimerDisabled = false;
};
AppShellServices g_ShellServices;
}  // namespace

const char* const kVantuDidReceiveLocalNotification = "kVantuDidReceiveLocalNotification";
const char* const kVantuDidReceiveRemoteNotification = "kVantuDidReceiveRemoteNotification";
const char* const kVantuDidRegisterForRemoteNotificationsWithDeviceToken =
    "kVantuDidRegisterForRemoteNotificationsWithDeviceToken";
const char* const kVantuDidFailToRegisterForRemoteNotificationsWithError =
    "kVantuDidFailToRegisterForRemoteNotificationsWithError";
const char* const kVantuOnOpenURL = "kVantuOnOpenURL";

const char* const kHostSystemVersion = "8.2";

namespace
{
// Numeric comparison part by part: "8.10" is above "8.2".
bool VersionAtLeast(const char* version, const char* minimum)
{
    const char* a = version;
    const char* b = minimum;
    while (*a != 0 || *b != 0)
    {
        char* endA = nullptr;
        char* endB = nullptr;
        const unsigned long partA = *a != 0 ? std::strtoul(a, &endA, 10) : 0;
        const unsigned long partB = *b != 0 ? std::strtoul(b, &endB, 10) : 0;
        if (partA != partB)
            return partA > partB;
        a = *a != 0 ? endA : a;
        b = *b != 0 ? endB : b;
        while (*a != 0 && (*a < '0' || *a > '9'))
            ++a;
        while (*b != 0 && (*b < '0' || *b > '9'))
            ++b;
    }
    return true;
}
}  // namespace

void SetSystemVersionFlags(const char* version)
{
    const char* text = version != nullptr ? version : "";
    g_Shell.isAtLeastIOS7 = VersionAtLeast(text, "7.0");
    g_Shell.isAtLeastIOS8 = VersionAtLeast(text, "8.0");
    g_Shell.isAtLeastIOS8_1 = VersionAtLeast(text, "8.1");
    g_Shell.isAtLeastIOS8_2 = VersionAtLeast(text, "8.2");
}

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
    if (DisplayManager::Exists())
        DisplayManager::Instance().PrepareFrameRendering();
    PlayerLoopStep();
    if (DisplayManager::Exists())
        DisplayManager::Instance().TeardownRendering();
}

VantuAppController::VantuAppController(Host::HostDisplay& display)
    : m_Display(display),
      m_GLESServices(&display),
      m_DisplayLinkCreated(false),
      m_RootController(nullptr),
      m_ViewControllerForOrientation{},
      m_CurOrientation(0),
      m_OwnsDisplayManager(false)
{
    g_Controller = this;
    SetModuleInterface<IAppShell>(&g_ShellServices);
    SetModuleInterface<IRenderingAPISelection>(&g_ShellServices);
    m_GLESServices.Register(true);
    RegisterGfxDevicesGLES();
}

VantuAppController::~VantuAppController()
{
    if (GetModuleInterface<IAppShell>() == &g_ShellServices)
        SetModuleInterface<IAppShell>(nullptr);
    if (GetModuleInterface<IRenderingAPISelection>() == &g_ShellServices)
        SetModuleInterface<IRenderingAPISelection>(nullptr);
    m_GLESServices.Register(false);
    g_Controller = nullptr;
    for (ViewKit::ViewController*& controller : m_ViewControllerForOrientation)
    {
        VANTU_DELETE(controller, kMemDefault);
        controller = nullptr;
    }
    if (m_OwnsDisplayManager)
        DisplayManager::Destroy();
}

void VantuAppController::DidFinishLaunching(const char* bundlePath, const LaunchOptions& options)
{
    PrintConsole("-> applicationDidFinishLaunching()\n");
    // What the application was launched with goes to the engine only: no
    // listener is told.
    if (options.localNotification != nullptr)
        PlayerDidReceiveLocalNotification(options.localNotification);
    if (options.remoteNotification != nullptr)
        PlayerDidReceiveRemoteNotification(options.remoteNotification);
    PlayerInitNoGraphics(bundlePath);
    SelectRenderingAPI();
    m_View.SetContentScaleFactor(1.0);
    m_View.OnUpdateSurfaceSize(m_Display.GetWidth(), m_Display.GetHeight());
    if (!DisplayManager::Exists())
    {
        DisplayManager::Initialize({ScreenInfo{0, (double)m_Display.GetWidth(), (double)m_Display.GetHeight(), 1.0}});
        m_OwnsDisplayManager = true;
    }
    DisplayConnection* mainDisplay = DisplayManager::Instance().MainDisplay();
    mainDisplay->CreateWithWindowAndView(&m_Window, &m_View);
    mainDisplay->SetHost(&m_Display);
    CreateUI();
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
    DisplayManager::Instance().UpdateDisplayListInVantu();
    PlayerStart();
    ShowGameUI();
    CreateDisplayLink();
    PlayerSetFocusFromShell(1);
}

void VantuAppController::DidReceiveLocalNotification(const void* notification)
{
    Foundation::NotificationCenter::Default().Post(kVantuDidReceiveLocalNotification, this, notification);
    PlayerDidReceiveLocalNotification(notification);
}

void VantuAppController::DidReceiveRemoteNotification(const void* payload)
{
    Foundation::NotificationCenter::Default().Post(kVantuDidReceiveRemoteNotification, this, payload);
    PlayerDidReceiveRemoteNotification(payload);
}

void VantuAppController::DidRegisterForRemoteNotificationsWithDeviceToken(const std::vector<uint8_t>& token)
{
    Foundation::NotificationCenter::Default().Post(kVantuDidRegisterForRemoteNotificationsWithDeviceToken, this,
                                                   &token);
    PlayerDidRegisterForRemoteNotifications(token.data(), token.size());
}

void VantuAppController::DidFailToRegisterForRemoteNotificationsWithError(const std::string& error)
{
    Foundation::NotificationCenter::Default().Post(kVantuDidFailToRegisterForRemoteNotificationsWithError, this,
                                                   &error);
    PlayerDidFailToRegisterForRemoteNotifications(error.c_str());
}

bool VantuAppController::OpenURL(const char* url, const char* sourceApplication, const char* annotation)
{
    URLOpenInfo info;
    if (url != nullptr)
        info["url"] = url;
    if (sourceApplication != nullptr)
        info["sourceApplication"] = sourceApplication;
    if (annotation != nullptr)
        info["annotation"] = annotation;
    Foundation::NotificationCenter::Default().Post(kVantuOnOpenURL, this, &info);
    return true;
}

bool VantuAppController::Paused() const
{
    return PlayerIsPaused() != 0;
}

void VantuAppController::SetPaused(bool paused)
{
    PlayerSetPaused(paused ? 1 : 0);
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
    CheckOrientationRequest();
    m_View.RecreateGLESSurfaceIfNeeded();
    if (!PlayerIsPaused())
        VantuRunFrame();
}

void VantuAppController::CallbackGfxInited()
{
    InitRenderingGLES();
    g_Shell.gfxInited = true;
    m_View.RecreateGLESSurface();
    if (DisplayManager::Exists() && DisplayManager::Instance().MainDisplay() != nullptr &&
        DisplayManager::Instance().MainDisplay()->Surface() != nullptr)
        DisplayManager::Instance().MainDisplay()->Surface()->screenshotAllowed = 1;
}

void VantuAppController::CallbackPresent()
{
    if (g_Shell.skipPresent || g_Shell.appInactive)
        return;
    // Every display with a surface presents; the main one through the host.
    DisplayConnection* mainDisplay = DisplayManager::Exists() ? DisplayManager::Instance().MainDisplay() : nullptr;
    if (mainDisplay != nullptr && mainDisplay->Surface() != nullptr)
        DisplayManager::Instance().Present();
    else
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
