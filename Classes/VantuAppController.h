#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Classes/GLESContextServices.h"
#include "Classes/ShellState.h"
#include "Classes/VantuView.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Host/HostDisplay.h"

class RenderPluginHandler;

// Notifications the controller posts on the default notification centre,
// with the controller as object. userInfo: the notification as given; the
// remote payload as given; the device token (std::vector<uint8_t>); the
// error text (std::string); the URL record (URLOpenInfo).
extern const char* const kVantuDidReceiveLocalNotification;
extern const char* const kVantuDidReceiveRemoteNotification;
extern const char* const kVantuDidRegisterForRemoteNotificationsWithDeviceToken;
extern const char* const kVantuDidFailToRegisterForRemoteNotificationsWithError;
extern const char* const kVantuOnOpenURL;
// "url", "sourceApplication" and "annotation", each only when given.
typedef std::map<std::string, std::string> URLOpenInfo;

// What the platform launched the application with.
struct LaunchOptions
{
    const Foundation::PropertyList* localNotification = nullptr;
    const Foundation::PropertyList* remoteNotification = nullptr;
};

// The application delegate: turns the host's life cycle into engine calls.
// Launch starts the engine without graphics and picks the rendering API; the
// first activation schedules the engine start on the next turn of the main
// loop; each tick of the frame timer repaints; resignation, activation and
// termination map onto the engine's pause and focus state.
class VantuAppController final : public InterfaceRotationHandler
{
public:
    explicit VantuAppController(Host::HostDisplay& display);
    ~VantuAppController();
    VantuAppController(const VantuAppController&) = delete;
    VantuAppController& operator=(const VantuAppController&) = delete;

    void DidFinishLaunching(const char* bundlePath, const LaunchOptions& options = LaunchOptions());
    void DidBecomeActive();
    void WillResignActive();
    void WillEnterForeground();
    void DidEnterBackground();
    void DidReceiveMemoryWarning();
    void WillTerminate();
    void StartVantu();

    // Notifications and opened URLs: posted for listeners in the process,
    // then handed to the engine (an opened URL is not).
    void DidReceiveLocalNotification(const Foundation::PropertyList& notification);
    void DidReceiveRemoteNotification(const Foundation::PropertyList& payload);
    void DidRegisterForRemoteNotificationsWithDeviceToken(const std::vector<uint8_t>& token);
    void DidFailToRegisterForRemoteNotificationsWithError(const std::string& error);
    bool OpenURL(const char* url, const char* sourceApplication, const char* annotation);
    // Every interface orientation; the view controllers narrow it.
    int SupportedInterfaceOrientationsForWindow() const { return 30; }
    bool Paused() const;
    void SetPaused(bool paused);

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
    // View handling: the root view controllers and the content orientation.
    ViewKit::ViewController* CreateAutorotatingVantuViewController();
    ViewKit::ViewController* CreateVantuViewControllerForOrientation(int orientation);
    ViewKit::ViewController* CreateRootViewControllerForOrientation(int orientation);
    ViewKit::ViewController* CreateRootViewController();
    void HandleStartupOrientation(int orientation);
    void WillStartWithViewController(ViewKit::ViewController* controller);
    void WillTransitionToViewController(ViewKit::ViewController* to, ViewKit::ViewController* from);
    void TransitionToViewController(ViewKit::ViewController* controller);
    void InterfaceWillChangeOrientationTo(int orientation) override;
    void InterfaceDidChangeOrientationFrom(int orientation) override;
    void OrientInterface(int orientation);
    void OrientVantu(int orientation);
    // Every frame before the surface check: applies the engine's request.
    void CheckOrientationRequest();
    void CreateUI();
    void ShowGameUI();
    void LayoutRootView() override;
    int InterfaceOrientation() const { return m_CurOrientation; }
    ViewKit::ViewController* RootViewController() const override { return m_RootController; }
    ViewKit::ViewController* ViewControllerForOrientation(int slot) const
    {
        return m_ViewControllerForOrientation[slot];
    }
    DisplayWindow& GetWindow() { return m_Window; }

    // The render plug-in (borrowed), or null. Replacing it, or destroying
    // the controller, first takes the old one off the life-cycle listeners:
    // a plug-in freed after being let go is never called.
    RenderPluginHandler* RenderDelegate() const { return m_RenderDelegate; }
    void SetRenderDelegate(RenderPluginHandler* renderDelegate);
    // Hooks for what a game adds to the shell: the first runs at the end of
    // launch, the second once graphics are up, before the render delegate
    // hears of the main display (the place to attach one).
    std::function<void()> preStartVantu;
    std::function<void()> shouldAttachRenderDelegate;

    bool HasDisplayLink() const { return m_DisplayLinkCreated; }
    Host::FrameTimer& GetFrameTimer() { return m_FrameTimer; }
    VantuView& GetView() { return m_View; }
    Host::HostDisplay& GetDisplay() { return m_Display; }

private:
    Host::HostDisplay& m_Display;
    GLESContextServices m_GLESServices;
    VantuView m_View;
    Host::FrameTimer m_FrameTimer;
    bool m_DisplayLinkCreated;
    std::vector<std::function<void()>> m_Pending;
    DisplayWindow m_Window;
    ViewKit::ViewController* m_RootController;
    // Slot 0: the auto-rotating controller; 1 to 4: fixed to that orientation.
    ViewKit::ViewController* m_ViewControllerForOrientation[5];
    int64_t m_CurOrientation;
    bool m_OwnsDisplayManager;
    RenderPluginHandler* m_RenderDelegate;
};

// The controller the shell functions reach; set while one exists.
VantuAppController* GetAppController();
// What the engine and the other shell parts ask of the controller; null (or
// 0) while no controller exists. The main view the touch layer knows is
// VantuGetMainView of Platform/Touch.
ViewKit::ViewController* VantuGetRootViewController();
DisplayWindow* VantuGetMainWindow();
// The engine orientation of the main view's content.
int VantuCurrentOrientation();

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
