/*
 * Connects the host's application events to the engine and the engine's requests to the host.
 * Launch, activation, notifications and termination become player calls, and life cycle listeners
 * hear of the changes of state. Launch chooses the rendering API and builds the window and views;
 * the first activation queues the engine's start, which RunPendingWork carries out, and from then
 * on RepaintDisplayLink makes the frames. The other way, the engine calls service objects that
 * forward to the one current controller. Flags in the shell state, such as whether the application
 * is inactive, decide what a step may do.
 */
#include "Classes/VantuAppController.h"

#include <algorithm>
#include <cstdlib>

#include "Classes/DisplayManager.h"
#include "Classes/FullScreenMovie.h"
#include "Classes/KeyboardPresenter.h"
#include "Classes/RenderPluginHandler.h"
#include "Classes/VantuDisplaySurface.h"
#include "Classes/VantuSensors.h"
#include "Classes/VantuVideoTextureCaches.h"
#include "Classes/VantuViewController.h"
#include "Platform/Camera/CameraCapture.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Keyboard/Keyboard.h"
#include "Platform/Media/MediaPlayer.h"
#include "Platform/Touch/PlatformTouch.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Player/IAppShell.h"
#include "Runtime/Player/IRootViewControllerSource.h"
#include "Runtime/Player/PlayerEntryPoints.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerSettingsAccess.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
// Not owned: the constructor sets it and the destructor clears it. The services below test it, and
// without a controller they do nothing or answer null or 0.
VantuAppController* g_Controller = nullptr;
// Not owned: a listener has to unregister before it is destroyed.
std::vector<LifeCycleListener*> g_Listeners;

template <class Member>
void NotifyListeners(Member member)
{
    // Walks a copy, so a callback may register or unregister listeners without upsetting the loop.
    // One removed during the round is still called in it and must live until the round ends.
    // Callbacks left empty are skipped.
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
    void StartSensors() override { VantuSensorsStart(); }
    void PollSensors() override { VantuSensorsPoll(); }
    void PollGameControllers() override { VantuGameControllersPoll(); }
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
        // Only whether the context is null matters; its value is not used, as the display switches
        // its own context.
        if (g_Controller != nullptr)
            g_Controller->GetDisplay().MakeCurrent(context != nullptr);
    }
    int ScreenCount() override { return ::VantuDisplayCount(); }
    bool ScreenAvailable(int screen) override { return ::VantuDisplayAvailable(screen); }
    void AttemptRotation() override { ::VantuAttemptRotation(); }
    float ScreenDPI() override { return g_Controller != nullptr ? g_Controller->GetDisplay().GetDPI() : 0.0f; }
    void SetIdleTimerDisabled(bool disabled) override { m_IdleTimerDisabled = disabled; }
    bool IdleTimerDisabled() override { return m_IdleTimerDisabled; }
    int SelectedRenderingAPI() override { return GetShellState().selectedRenderingAPI; }

private:
    bool m_IdleTimerDisabled = false;
};
// A global, so the pointer registered as an interface does not depend on a controller's lifetime;
// the same holds for the root controller source below.
AppShellServices g_ShellServices;

// Where the player presents the game service's screens.
class RootViewControllerSource final : public IRootViewControllerSource
{
public:
    ViewKit::ViewController* RootViewController() override { return VantuGetRootViewController(); }
};
RootViewControllerSource g_RootViewControllerSource;
}  // namespace

// The type behind the posted pointer goes with the name: a property list for the two received
// notifications, a byte vector for the token, a string for the error and a URLOpenInfo for an
// opened URL. An observer has to cast accordingly.
const char* const kVantuDidReceiveLocalNotification = "kVantuDidReceiveLocalNotification";
const char* const kVantuDidReceiveRemoteNotification = "kVantuDidReceiveRemoteNotification";
const char* const kVantuDidRegisterForRemoteNotificationsWithDeviceToken =
    "kVantuDidRegisterForRemoteNotificationsWithDeviceToken";
const char* const kVantuDidFailToRegisterForRemoteNotificationsWithError =
    "kVantuDidFailToRegisterForRemoteNotificationsWithError";
const char* const kVantuOnOpenURL = "kVantuOnOpenURL";

VantuAppController* GetAppController()
{
    return g_Controller;
}

void VantuRegisterLifeCycleListener(LifeCycleListener* listener)
{
    // Null and repeated registrations are ignored, so a listener is called once for each event
    // however often it registered, and one unregistration is enough.
    if (listener != nullptr && std::find(g_Listeners.begin(), g_Listeners.end(), listener) == g_Listeners.end())
        g_Listeners.push_back(listener);
}

void VantuUnregisterLifeCycleListener(LifeCycleListener* listener)
{
    g_Listeners.erase(std::remove(g_Listeners.begin(), g_Listeners.end(), listener), g_Listeners.end());
}

// Made for one controller at a time: a second would take over the global pointer and the handlers,
// and the end of either would clear them for both. Graphics is not started here; that waits for
// StartVantu.
VantuAppController::VantuAppController(Host::HostDisplay& display)
    : m_Display(display),
      m_GLESServices(&display),
      m_DisplayLinkCreated(false),
      m_RootController(nullptr),
      m_ViewControllerForOrientation{},
      m_CurOrientation(0),
      m_OwnsDisplayManager(false),
      m_RenderDelegate(nullptr)
{
    g_Controller = this;
    SetInterfaceRotationHandler(this);
    SetModuleInterface<IAppShell>(&g_ShellServices);
    SetModuleInterface<IRenderingAPISelection>(&g_ShellServices);
    SetModuleInterface<IRootViewControllerSource>(&g_RootViewControllerSource);
    m_GLESServices.Register(true);
    RegisterGfxDevicesGLES();
    // The camera's frames turn with the content.
    VantuCameraCaptureSetOrientationSource(&VantuCurrentOrientation);
}

VantuAppController::~VantuAppController()
{
    // The movie's controller takes its answers from the root controllers
    // let go below.
    VantuStopFullScreenMovie();
    // Goes through the setter so that the delegate's life cycle registration ends as well.
    SetRenderDelegate(nullptr);
    ClearModuleInterface<IAppShell>(&g_ShellServices);
    ClearModuleInterface<IRenderingAPISelection>(&g_ShellServices);
    ClearModuleInterface<IRootViewControllerSource>(&g_RootViewControllerSource);
    m_GLESServices.Register(false);
    g_Controller = nullptr;
    VantuCameraCaptureSetOrientationSource(nullptr);
    SetInterfaceRotationHandler(nullptr);
    VantuRegisterKeyboardPresenter(false);
    if (KeyboardPresenter::Exists())
        KeyboardPresenter::Destroy();
    // Detached only if this controller's view is still the one attached, so a view that has
    // replaced it keeps the keyboard. The touch view below follows the same rule.
    if (KeyboardKit::AttachedView() == &m_View.EngineView())
        KeyboardKit::AttachToView(nullptr);
    if (TouchKit::GetMainView() == &m_View.EngineView())
        TouchKit::SetMainView(nullptr);
    // Taken by reference, so that clearing the pointer clears the array's entry and not a copy.
    for (ViewKit::ViewController*& controller : m_ViewControllerForOrientation)
    {
        VANTU_DELETE(controller, kMemDefault);
        controller = nullptr;
    }
    // A manager that existed before the launch belongs to someone else and is left alone.
    if (m_OwnsDisplayManager)
        DisplayManager::Destroy();
}

void VantuAppController::DidFinishLaunching(const char* bundlePath, const LaunchOptions& options)
{
    PrintConsole("-> applicationDidFinishLaunching()\n");
    // What the application was launched with goes to the engine only: no
    // listener is told.
    if (options.localNotification != nullptr)
        PlayerDidReceiveLocalNotification(*options.localNotification);
    if (options.remoteNotification != nullptr)
        PlayerDidReceiveRemoteNotification(*options.remoteNotification);
    // Comes before the selection below, which asks the player for the versions it allows.
    PlayerInitNoGraphics(bundlePath);
    VantuRegisterFullScreenMovies(bundlePath ? bundlePath : "");
    // Without an API the launch cannot go on: the check of the selection
    // holds in every build, not only where assertions are compiled in.
    if (SelectRenderingAPI() == 0)
    {
        PlayerFailStartup(Format("no rendering API is allowed: the player setting targetIOSGraphics is %d and the "
                                 "display's context is OpenGL ES %d",
                                 (int)GetPlayerOptions().targetIOSGraphics, m_Display.GetContextVersion())
                              .c_str());
        // A launch that ends here has set up no display manager and no views, and the listeners
        // are not told of it.
        return;
    }
    m_View.SetContentScaleFactor(1.0);
    m_View.OnUpdateSurfaceSize(m_Display.GetWidth(), m_Display.GetHeight());
    if (!DisplayManager::Exists())
    {
        // One screen of the display's size at scale 1. The flag records that this controller made
        // the manager and has to destroy it.
        DisplayManager::Initialize({ScreenInfo{0, (double)m_Display.GetWidth(), (double)m_Display.GetHeight(), 1.0}});
        m_OwnsDisplayManager = true;
    }
    DisplayConnection* mainDisplay = DisplayManager::Instance().MainDisplay();
    mainDisplay->CreateWithWindowAndView(&m_Window, &m_View);
    mainDisplay->SetHost(&m_Display);
    // Touches land on the main view; the keyboard sits over it.
    TouchKit::SetMainView(&m_View.EngineView());
    KeyboardKit::AttachToView(&m_View.EngineView());
    VantuRegisterKeyboardPresenter(true);
    KeyboardPresenter::Initialize();
    CreateUI();
    // An optional hook. It runs once the views exist, but before the listeners hear of the launch
    // and before the engine starts.
    if (preStartVantu)
        preStartVantu();
    NotifyListeners(&LifeCycleListener::didFinishLaunching);
}

void VantuAppController::DidBecomeActive()
{
    PrintConsole("-> applicationDidBecomeActive()\n");
    if (GetShellState().shellStarted)
    {
        // If WillResignActive left the player running because of the background setting, there is
        // nothing to resume, and the player gets only the focus.
        if (PlayerIsPaused())
        {
            PlayerSetPaused(0);
            PlayerNotifyDidBecomeActive();
        }
        PlayerSetFocusFromShell(1);
    }
    else if (!GetShellState().startScheduled)
    {
        // Guards the time between queueing and starting: a second activation in between would
        // queue StartVantu again, and the second run would trip its assertion.
        GetShellState().startScheduled = true;
        m_Pending.push_back([this]() { StartVantu(); });
    }
    GetShellState().appInactive = false;
    NotifyListeners(&LifeCycleListener::didBecomeActive);
}

void VantuAppController::WillResignActive()
{
    PrintConsole("-> applicationWillResignActive()\n");
    if (GetShellState().shellStarted)
    {
        PlayerRunResignActiveHook();
        PlayerSetFocusFromShell(0);
        const unsigned behaviour = (unsigned)PlayerAppInBackgroundBehavior();
        if (behaviour == 0 || behaviour == 1)
        {
            // Order matters: the player hears of the change, takes a loop step and draws a last
            // frame before it is paused, because Repaint runs no engine frame for a paused player.
            PlayerNotifyWillResignActive();
            PlayerLoopStep();
            RepaintDisplayLink();
            PlayerSetPaused(1);
        }
    }
    // Set only after that last frame: with the flag up, RepaintDisplayLink would skip the repaint
    // and CallbackPresent would show nothing.
    GetShellState().appInactive = true;
    NotifyListeners(&LifeCycleListener::willResignActive);
}

void VantuAppController::WillEnterForeground()
{
    PrintConsole("-> applicationWillEnterForeground()\n");
    // Only the surface is seen to here; resuming the player is left to DidBecomeActive.
    if (GetShellState().shellStarted)
        m_View.RecreateGLESSurfaceIfNeeded();
    NotifyListeners(&LifeCycleListener::willEnterForeground);
}

void VantuAppController::DidEnterBackground()
{
    PrintConsole("-> applicationDidEnterBackground()\n");
    // Pausing has its place in WillResignActive, so only the listeners are told here.
    NotifyListeners(&LifeCycleListener::didEnterBackground);
}

void VantuAppController::DidReceiveMemoryWarning()
{
    PrintConsole("WARNING -> applicationDidReceiveMemoryWarning()\n");
}

void VantuAppController::WillTerminate()
{
    PrintConsole("-> applicationWillTerminate()\n");
    // Listeners are told first, while the sensors and the player are still up.
    NotifyListeners(&LifeCycleListener::willTerminate);
    VantuSensorsStop();
    PlayerShutdown();
}

// Runs from the queue that RunPendingWork empties, not within the activation itself. Graphics
// comes before the player's start, and the frame timer after it, so that the first timed frame
// finds a started player.
void VantuAppController::StartVantu()
{
    VANTU_ASSERT_MSG(!GetShellState().shellStarted,
                     "[VantuAppController startVantu:] called after Vantu has been initialized");
    PlayerInitGraphics();
    DisplayManager::Instance().UpdateDisplayListInVantu();
    PlayerStart();
    ShowGameUI();
    CreateDisplayLink();
    // The activation that queued this start passed on no focus, so it is given here.
    PlayerSetFocusFromShell(1);
}

void VantuAppController::DidReceiveLocalNotification(const Foundation::PropertyList& notification)
{
    // Observers are told before the engine, here and in the three methods that follow.
    Foundation::NotificationCenter::Default().Post(kVantuDidReceiveLocalNotification, this, &notification);
    PlayerDidReceiveLocalNotification(notification);
}

void VantuAppController::DidReceiveRemoteNotification(const Foundation::PropertyList& payload)
{
    Foundation::NotificationCenter::Default().Post(kVantuDidReceiveRemoteNotification, this, &payload);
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
    // A null argument leaves its key out, so an observer has to check that a key is there.
    // Assigning a null pointer to a string would be undefined.
    if (url != nullptr)
        info["url"] = url;
    if (sourceApplication != nullptr)
        info["sourceApplication"] = sourceApplication;
    if (annotation != nullptr)
        info["annotation"] = annotation;
    Foundation::NotificationCenter::Default().Post(kVantuOnOpenURL, this, &info);
    // True whether or not an observer took the URL.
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
    VANTU_ASSERT_MSG(GetShellState().selectedRenderingAPI == 0, "[VantuAppController selectRenderingApi] called twice");
    // Metal never exists here; the host made the best OpenGL ES context it could.
    const int version = m_Display.GetContextVersion();
    // The highest version that the context offers and the player allows wins. A version 3 context
    // with only 2 allowed gives 2; a version 2 context with only 3 allowed gives 0, which ends the
    // launch.
    int selected = 0;
    if (version >= 3 && PlayerIsRenderingAPIAllowed(3))
        selected = 3;
    else if (version >= 2 && PlayerIsRenderingAPIAllowed(2))
        selected = 2;
    // Kept in the shell state, where the engine reads it through SelectedRenderingAPI.
    GetShellState().selectedRenderingAPI = selected;
    return selected;
}

int VantuAppController::RenderingAPI() const
{
    // 0 means that nothing has been selected yet.
    VANTU_ASSERT_MSG(GetShellState().selectedRenderingAPI != 0,
                     "[VantuAppController renderingAPI] called before [VantuAppController selectRenderingApi]");
    return GetShellState().selectedRenderingAPI;
}

void VantuAppController::CreateDisplayLink()
{
    // Counts ticks of a sixtieth of a second: a target of 30 gives 2, and 45 gives 1.33, cut to 1.
    // The target must lie between 1 and 60 for the interval to be at least 1.
    const int interval = (int)(60.0f / (float)PlayerTargetFrameRate());
    VANTU_ASSERT_MSG(interval >= 1, "animationFrameInterval >= 1");
    m_FrameTimer.SetInterval(interval);
    m_FrameTimer.Start();
    m_DisplayLinkCreated = true;
}

void VantuAppController::RepaintDisplayLink()
{
    // A turn of the main loop runs what other threads queued for it (the
    // camera's newest frames) before the frame that shows them.
    Foundation::RunMainQueue();
    // Movies' sound is decoded ahead of their time, and their ends posted.
    Media::UpdatePlayers();
    // While a full-screen movie shows, the turn draws it instead of the
    // engine's frame (the engine stays paused).
    if (VantuFullScreenMovieTick())
        return;
    // An inactive application still has its queue and movies served above; only the engine's frame
    // is left out.
    if (!GetShellState().appInactive)
        Repaint();
}

void VantuAppController::Repaint()
{
    // Done before the pause is tested, so a request to rotate is followed, and the surface kept
    // up, while the player is paused.
    CheckOrientationRequest();
    m_View.RecreateGLESSurfaceIfNeeded();
    if (!PlayerIsPaused())
        VantuRunFrame();
}

void VantuAppController::SetRenderDelegate(RenderPluginHandler* renderDelegate)
{
    // Setting the same delegate again keeps its registration. A replaced delegate is unregistered
    // but not deleted, as the controller does not own it.
    if (m_RenderDelegate != nullptr && m_RenderDelegate != renderDelegate)
        m_RenderDelegate->UnregisterLifeCycle();
    m_RenderDelegate = renderDelegate;
}

void VantuAppController::CallbackGfxInited()
{
    if (GetShellState().selectedRenderingAPI == apiMetal)
        GetShellState().msaaSupported = true;
    else
        InitRenderingGLES();
    VantuInstallVideoSampling();
    // The limit comes from the graphics device, so it can be passed on only once that is up.
    VantuCameraCaptureSetLargestFrameSide(GetGraphicsCaps().maxTextureSize);
    GetShellState().gfxInited = true;
    // Runs before the delegate is looked at, so a hook that calls SetRenderDelegate now still gets
    // its delegate told of the main display below.
    if (shouldAttachRenderDelegate)
        shouldAttachRenderDelegate();
    // Null without a display manager, in which case the delegate is not told.
    DisplayConnection* main = DisplayManager::Exists() ? DisplayManager::Instance().MainDisplay() : nullptr;
    if (m_RenderDelegate != nullptr && main != nullptr)
    {
        // The record exists once the device set up the main display.
        main->InitRendering();
        m_RenderDelegate->mainDisplayInited(main->Surface());
    }
    m_View.RecreateGLESSurface();
    if (DisplayManager::Exists() && DisplayManager::Instance().MainDisplay() != nullptr &&
        DisplayManager::Instance().MainDisplay()->Surface() != nullptr)
        DisplayManager::Instance().MainDisplay()->Surface()->screenshotAllowed = 1;
}

void VantuAppController::CallbackPresent()
{
    // A skipped present is not counted either, so presentCount holds only frames that were handed
    // on.
    if (GetShellState().skipPresent || GetShellState().appInactive)
        return;
    // Every display with a surface presents; the main one through the host.
    DisplayConnection* mainDisplay = DisplayManager::Exists() ? DisplayManager::Instance().MainDisplay() : nullptr;
    if (mainDisplay != nullptr && mainDisplay->Surface() != nullptr)
        DisplayManager::Instance().Present();
    else
        m_Display.Present();
    ++GetShellState().presentCount;
}

void VantuAppController::CallbackFramerateChange(int frameRate)
{
    // The rate becomes whole ticks of a sixtieth of a second: 30 gives 2, 25 gives 60 / 25 = 2,
    // and 120 gives 0, raised to 1. A rate of 0 or below keeps 1, a frame on each tick.
    int interval = 1;
    if (frameRate > 0)
        interval = std::max(1, 60 / frameRate);
    m_FrameTimer.SetInterval(interval);
}

bool VantuAppController::RunPendingWork()
{
    // The shell's own work runs first and on each call, even when nothing is pending here. The
    // result tells the caller whether either kind of work ran.
    const bool ranShellWork = VantuRunNextLoopTurnWork();
    if (m_Pending.empty())
        return ranShellWork;
    std::vector<std::function<void()>> work;
    // Emptied before the items run: one that queues more adds to the fresh list, which waits for
    // the next call, instead of growing the vector being walked.
    work.swap(m_Pending);
    for (std::function<void()>& item : work)
        item();
    return true;
}
