// The application controller's view handling: which root view controller
// shows the main view, and the content orientation kept in step with the
// interface's rotations.
#include "Classes/DisplayManager.h"
#include "Classes/KeyboardPresenter.h"
#include "Classes/SplashScreen.h"
#include "Classes/VantuAppController.h"
#include "Classes/VantuViewController.h"
#include "Platform/AppShell/BundleInfo.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Player/PlayerEntryPoints.h"

// Makes a new controller on every call. CreateRootViewController keeps the result in slot 0, so
// code that wants the shared one goes through there.
ViewKit::ViewController* VantuAppController::CreateAutorotatingVantuViewController()
{
    return VANTU_NEW(VantuDefaultViewController, kMemDefault);
}

// Maps 1 to 4 onto the four fixed controllers: 1 portrait, 2 upside down, 3 landscape right, 4
// landscape left. Any other value asserts and yields null. The result is not cached here;
// CreateRootViewControllerForOrientation does that.
ViewKit::ViewController* VantuAppController::CreateVantuViewControllerForOrientation(int orientation)
{
    switch (orientation)
    {
        case 1:
            return VANTU_NEW(VantuPortraitOnlyViewController, kMemDefault);
        case 2:
            return VANTU_NEW(VantuPortraitUpsideDownOnlyViewController, kMemDefault);
        case 3:
            return VANTU_NEW(VantuLandscapeRightOnlyViewController, kMemDefault);
        case 4:
            return VANTU_NEW(VantuLandscapeLeftOnlyViewController, kMemDefault);
        default:
            VANTU_ASSERT_MSG(false, "bad UIInterfaceOrientation provided");
            return nullptr;
    }
}

ViewKit::ViewController* VantuAppController::CreateRootViewControllerForOrientation(int orientation)
{
    // The range check also guards the array index: slot 0 belongs to the auto-rotating controller
    // and 5 would lie past the end.
    if (orientation < 1 || orientation > 4)
    {
        VANTU_ASSERT_MSG(false, "Bad UIInterfaceOrientation provided");
        return nullptr;
    }
    if (m_ViewControllerForOrientation[orientation] == nullptr)
    {
        m_ViewControllerForOrientation[orientation] = CreateVantuViewControllerForOrientation(orientation);
        // The controller carries its orientation from the start, because CreateRootViewController
        // reads it back when no content orientation is known yet.
        m_ViewControllerForOrientation[orientation]->SetInterfaceOrientation(orientation);
    }
    return m_ViewControllerForOrientation[orientation];
}

// Picks slot 0 when the engine auto-rotates, otherwise the fixed controller for the engine's
// target orientation. Controllers are created on first use and then reused, so switching back and
// forth allocates at most one per slot. Null comes back when the target maps outside 1 to 4.
ViewKit::ViewController* VantuAppController::CreateRootViewController()
{
    ViewKit::ViewController* controller = nullptr;
    if (PlayerIsAutoRotation())
    {
        if (m_ViewControllerForOrientation[0] == nullptr)
        {
            m_ViewControllerForOrientation[0] = CreateAutorotatingVantuViewController();
            // Nothing rotates the host's window: the auto-rotating
            // controller starts in the content's orientation, or portrait.
            m_ViewControllerForOrientation[0]->SetInterfaceOrientation(m_CurOrientation != 0 ? (int)m_CurOrientation
                                                                                             : 1);
        }
        controller = m_ViewControllerForOrientation[0];
    }
    else
        controller = CreateRootViewControllerForOrientation(VantuOrientationToUIKit(PlayerGetTargetOrientation()));
    // Zero means no orientation has been settled. A first call with a target that maps to 3
    // creates slot 3 and sets the content orientation to 3; later calls skip this step.
    if (m_CurOrientation == 0 && controller != nullptr)
        HandleStartupOrientation(controller->InterfaceOrientation());
    return controller;
}

void VantuAppController::HandleStartupOrientation(int orientation)
{
    VANTU_ASSERT_MSG(m_CurOrientation == 0,
                     "handleStartupOrientation should be called only before orientation is known");
    // The view gets the same will/did pair as in a real rotation, with 0 as the old orientation
    // because there is none.
    m_CurOrientation = orientation;
    m_View.WillRotateToOrientation(orientation, 0);
    m_View.DidRotate();
}

// Hands the main view to the first root controller without touching the window, whose root is set
// later by ShowGameUI.
void VantuAppController::WillStartWithViewController(ViewKit::ViewController* controller)
{
    m_RootController = controller;
    if (m_RootController != nullptr)
    {
        m_RootController->SetView(&m_View);
        m_RootController->SetWantsFullScreenLayout(true);
    }
}

void VantuAppController::WillTransitionToViewController(ViewKit::ViewController* to, ViewKit::ViewController* from)
{
    // Detaching comes before attaching, so two controllers never hold the view at once. If both
    // arguments are the same controller, this order still leaves it with the view.
    if (from != nullptr)
        from->SetView(nullptr);
    if (to != nullptr)
        to->SetView(&m_View);
}

void VantuAppController::TransitionToViewController(ViewKit::ViewController* controller)
{
    // The old root must be read before the member is overwritten, or the view would not be taken
    // off it.
    WillTransitionToViewController(controller, m_RootController);
    m_RootController = controller;
    m_Window.SetRootViewController(controller);
    LayoutRootView();
}

void VantuAppController::InterfaceWillChangeOrientationTo(int orientation)
{
    // The old value is saved before the overwrite because the view needs both ends of the
    // rotation.
    const int old = (int)m_CurOrientation;
    m_CurOrientation = orientation;
    m_View.WillRotateToOrientation(orientation, old);
}

void VantuAppController::InterfaceDidChangeOrientationFrom(int)
{
    m_View.DidRotate();
}

void VantuAppController::OrientInterface(int orientation)
{
    // An engine that has not settled on an orientation yet asks for none.
    if (orientation < 1 || orientation > 4)
        return;
    // A matching orientation is enough to stop only when a fixed controller is in place. If the
    // auto-rotating one is showing orientation 1 and the engine now fixes 1, the work goes on so
    // that slot 1 replaces slot 0.
    if (orientation == m_CurOrientation && m_RootController != m_ViewControllerForOrientation[0])
        return;
    if (GetShellState().shellStarted)
        PlayerNotifyOrientationChange();
    // InterfaceWillChangeOrientationTo overwrites the member, so the previous value is kept for
    // the closing call.
    const int old = (int)m_CurOrientation;
    // The keyboard's start and finish calls bracket the whole change, controller swap included.
    KeyboardPresenter::StartReorientation();
    InterfaceWillChangeOrientationTo(orientation);
    TransitionToViewController(CreateRootViewControllerForOrientation(orientation));
    InterfaceDidChangeOrientationFrom(old);
    KeyboardPresenter::FinishReorientation();
    ViewKit::SetStatusBarOrientation(orientation);
}

void VantuAppController::OrientVantu(int orientation)
{
    OrientInterface(VantuOrientationToUIKit(orientation));
}

// Cheap when nothing changed: auto-rotation returns once slot 0 is the root, and a fixed target
// returns early inside OrientInterface.
void VantuAppController::CheckOrientationRequest()
{
    if (PlayerIsAutoRotation())
    {
        // The null test matters because before any controller exists both sides are null and would
        // compare equal.
        if (m_RootController == m_ViewControllerForOrientation[0] && m_RootController != nullptr)
            return;
        TransitionToViewController(CreateRootViewController());
        ViewKit::ViewController::AttemptRotationToDeviceOrientation();
    }
    else
        OrientVantu(PlayerGetTargetOrientation());
}

// Sets up the root controller and shows the splash screen. The game view itself appears later,
// through ShowGameUI.
void VantuAppController::CreateUI()
{
    ViewKit::ViewController* controller = CreateRootViewController();
    WillStartWithViewController(controller);
    VANTU_ASSERT_MSG(m_RootController != nullptr, "_rootController should be inited at this point");
    m_Window.MakeKeyAndVisible();
    // Animations stay off until ShowGameUI turns them back on.
    ViewKit::SetAnimationsEnabled(false);

    // The host's one screen, answered as a phone's.
    SplashScreenDevice device;
    // Without a display manager or main display, the device keeps its default values.
    if (DisplayManager::Exists() && DisplayManager::Instance().MainDisplay() != nullptr)
    {
        const ScreenInfo& screen = DisplayManager::Instance().MainDisplay()->Screen();
        device.screenWidth = screen.width;
        device.screenHeight = screen.height;
        device.screenScale = screen.scale;
    }
    SetSplashScreenDevice(device);
    VantuShowSplashScreen(&m_Window);
    VantuShowActivityIndicator(SplashScreen::Instance(),
                               VantuMainBundleInfo().IntValue("Vantu_LoadingActivityIndicatorStyle", -1));
}

void VantuAppController::ShowGameUI()
{
    VantuHideActivityIndicator();
    VantuHideSplashScreen();
    // The surface is rebuilt before the first frame below, which needs something to render into.
    m_View.RecreateGLESSurface();
    m_Window.hasView = true;
    m_Window.SetRootViewController(m_RootController);
    ShellState& shell = GetShellState();
    shell.shellStarted = true;
    // The first frame runs with presenting suppressed, and the flag is cleared before Repaint. A
    // paused player skips that frame but still gets the repaint.
    shell.skipPresent = true;
    if (!PlayerIsPaused())
        VantuRunFrame();
    shell.skipPresent = false;
    Repaint();
    ViewKit::SetAnimationsEnabled(true);
}

void VantuAppController::LayoutRootView()
{
    // Lays the view out again at its current bounds; the size itself does not change.
    m_View.LayoutSubviews(m_View.boundsWidth, m_View.boundsHeight);
}

ViewKit::ViewController* VantuGetRootViewController()
{
    VantuAppController* controller = GetAppController();
    return controller != nullptr ? controller->RootViewController() : nullptr;
}

DisplayWindow* VantuGetMainWindow()
{
    VantuAppController* controller = GetAppController();
    return controller != nullptr ? &controller->GetWindow() : nullptr;
}

int VantuCurrentOrientation()
{
    VantuAppController* controller = GetAppController();
    // Zero stands for no controller, so callers must not take it for a real orientation.
    return controller != nullptr ? controller->GetView().ContentOrientation() : 0;
}
