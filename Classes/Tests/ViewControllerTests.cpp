/*
 * Checks how the shell follows the interface orientation: the rotation arithmetic, the controller
 * chosen for the engine's request, the notifications sent on a change, and the camera angle that
 * goes with it. The main fixture builds an app controller on a host display, resets the shared
 * shell and screen state around a test, and records the posted notifications in order. Tests put a
 * request into the screen variables, let the controller act on it, and then look at the window's
 * root, the current orientation and the recorded posts. The system version flags decide whether
 * the older rotation callbacks or the size transition take effect.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <typeinfo>
#include <vector>

#include "Classes/SplashScreen.h"
#include "Classes/VantuAppController.h"
#include "Classes/VantuViewController.h"
#include "Platform/AppShell/BundleInfo.h"
#include "Platform/Camera/CameraCapture.h"
#include "Platform/Camera/CameraCaptureTesting.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Host/HostDisplay.h"
#include "Platform/VideoTexture/VideoSampling.h"
#include "Runtime/Player/PlayerEntryPoints.h"
#include "Runtime/Player/ScreenManager.h"

namespace
{
ViewKit::AffineTransform RotationDegrees(double degrees)
{
    return ViewKit::AffineTransformMakeRotation(degrees * 3.14159265358979323846 / 180.0);
}

TEST(ClassesOrientation, RotationsTurnOrientationsAsTheTableSays)
{
    struct Case
    {
        int orientation;
        double degrees;
        int expected;
    };
    // Quarter turns of +90 run through 1, 3, 2, 4 and back to 1, and those of -90 run the other
    // way. Half turns appear with both signs. Angles are matched with some slack: 89.6 counts as
    // 90 and 0.4 as no turn, so small errors in a matrix do no harm.
    const Case cases[] = {
        {1, 90, 3},  {2, 90, 4},  {3, 90, 2},   {4, 90, 1},  {1, -90, 4}, {2, -90, 3},  {3, -90, 1}, {4, -90, 2},
        {1, 180, 2}, {2, 180, 1}, {3, -180, 4}, {4, 180, 3}, {3, 0, 3},   {1, 89.6, 3}, {1, 0.4, 1}, {0, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OrientationAfterTransform(c.orientation, RotationDegrees(c.degrees)), c.expected)
            << c.orientation << " by " << c.degrees;

    // An orientation outside 1 to 4 is logged and kept.
    testing::internal::CaptureStdout();
    EXPECT_EQ(OrientationAfterTransform(5, RotationDegrees(-90)), 5);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "rotation unhandled: -90\n");

    // Between two orientations: the rotation that turns one into the other.
    for (int from = 1; from <= 4; ++from)
        for (int to = 1; to <= 4; ++to)
            EXPECT_EQ(OrientationAfterTransform(from, TransformBetweenOrientations(from, to)), to) << from << to;
    EXPECT_EQ(OrientationAfterTransform(2, TransformForOrientation(7)), 2) << "identity for unknown values";

    // Values outside 0 to 4 fall back to 1 in both directions. 0 lies inside the range and, as the
    // next loop shows, is passed through unchanged.
    for (int value : {-1, 5, 6, 100})
    {
        EXPECT_EQ(VantuOrientationToUIKit(value), 1);
        EXPECT_EQ(UIKitOrientationToVantu(value), 1);
    }
    for (int value = 0; value <= 4; ++value)
        EXPECT_EQ(VantuOrientationToUIKit(value), value);
}

// Shell state, screen variables, the screen manager and the notification center are shared by the
// whole process, so they are set up afresh before a test and cleaned after it. The controller is a
// member and is therefore constructed before SetUp resets that state.
class ClassesViewControllers : public testing::Test
{
protected:
    void SetUp() override
    {
        GetShellState() = ShellState();
        ResetScreenVariables();
        CreateScreenManager();
        // Starts with the four orientations allowed, so a test narrows the set only by taking bits
        // away.
        for (int bit : {kAllowPortrait, kAllowPortraitUpsideDown, kAllowLandscapeLeft, kAllowLandscapeRight})
            GetScreenManager().SetAllowedOrientation(bit, true);
        m_Controller.GetView().SetContentScaleFactor(1.0);
        m_Controller.GetView().OnUpdateSurfaceSize(320, 480);
        // With neither a name nor an object given, the observer is not tied to one notification.
        // Name and object are stored at the same index of the two vectors. The fixture's address
        // is the key used to remove it.
        Foundation::NotificationCenter::Default().AddObserver(this, nullptr, nullptr,
                                                              [this](const Foundation::Notification& n)
                                                              {
                                                                  m_Posted.push_back(n.name);
                                                                  m_Objects.push_back(n.object);
                                                              });
    }
    void TearDown() override
    {
        // Removed first, so posts made while the screens are hidden no longer reach the vectors,
        // and the center keeps no callback into a destroyed fixture.
        Foundation::NotificationCenter::Default().RemoveObserver(this);
        VantuHideActivityIndicator();
        VantuHideSplashScreen();
        ReleaseScreenManager();
        ResetScreenVariables();
        GetShellState() = ShellState();
    }
    void Request(int orientation) { GetScreenVariables().requestedOrientation = orientation; }

    // Declared before the controller, which is constructed from it. Members are built in this
    // order and destroyed in reverse, so the host outlives the controller.
    Host::HostDisplay m_Host;
    VantuAppController m_Controller{m_Host};
    std::vector<std::string> m_Posted;
    std::vector<const void*> m_Objects;
};

TEST_F(ClassesViewControllers, EachControllerSupportsItsOrientations)
{
    struct Case
    {
        int orientation;
        int mask;
    };
    // The mask is 1 shifted left by the orientation, so orientation 3 gives 8. The four together
    // make 2 + 4 + 8 + 16 = 30.
    for (const Case& c : {Case{1, 2}, {2, 4}, {3, 8}, {4, 16}})
    {
        ViewKit::ViewController* controller = m_Controller.CreateRootViewControllerForOrientation(c.orientation);
        ASSERT_NE(controller, nullptr);
        EXPECT_EQ(controller->SupportedInterfaceOrientations(), c.mask) << c.orientation;
        EXPECT_EQ(m_Controller.CreateRootViewControllerForOrientation(c.orientation), controller) << "kept";
    }
    // The auto-rotating controller follows what the engine allows.
    Request(kAutoRotation);
    ViewKit::ViewController* automatic = m_Controller.CreateRootViewController();
    EXPECT_EQ(automatic->SupportedInterfaceOrientations(), 30);
    // The same controller is asked again after the change, so its answer has to be worked out on
    // each call. Without 4 and 16, 30 becomes 10, while the window's own answer stays at 30.
    GetScreenManager().SetAllowedOrientation(kAllowPortraitUpsideDown, false);
    GetScreenManager().SetAllowedOrientation(kAllowLandscapeRight, false);
    EXPECT_EQ(automatic->SupportedInterfaceOrientations(), 2 | 8);
    EXPECT_EQ(m_Controller.SupportedInterfaceOrientationsForWindow(), 30);
}

TEST_F(ClassesViewControllers, TheEnginesRequestPicksTheRootController)
{
    const std::string info =
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
        "<key>Vantu_LoadingActivityIndicatorStyle</key><string>1</string></dict></plist>";
    // The bundle information has to be in place when CreateUI runs, which takes the indicator
    // style from it. It is replaced by an empty one right afterwards.
    VantuSetMainBundleInfo(BundleInfo::FromBytes(info.data(), info.size()));
    Request(kAutoRotation);
    m_Controller.CreateUI();
    VantuSetMainBundleInfo(BundleInfo());
    // Until the game shows, the launch screen is the window's root, with the
    // bundle's activity indicator on it.
    EXPECT_EQ(m_Controller.GetWindow().RootViewController(), SplashScreenController::Instance());
    ASSERT_NE(SplashScreen::Instance(), nullptr);
    EXPECT_EQ(SplashScreen::Instance()->Superview(), &m_Controller.GetWindow());
    ASSERT_NE(VantuGetActivityIndicator(), nullptr);
    EXPECT_EQ(VantuGetActivityIndicator()->Style(), 1);
    // The app's root controller is already the auto-rotating one, although the window still shows
    // the launch screen's.
    EXPECT_EQ(VantuGetRootViewController(), m_Controller.ViewControllerForOrientation(0));
    EXPECT_EQ(m_Controller.InterfaceOrientation(), 1) << "the start-up orientation becomes known";
    EXPECT_EQ(VantuCurrentOrientation(), 1);
    EXPECT_TRUE(m_Controller.GetWindow().IsKeyAndVisible());
    // Puts the main controller into the window by hand, and drops the posts made so far, so that
    // the sequence checked below starts with the swap.
    m_Controller.GetWindow().SetRootViewController(m_Controller.RootViewController());
    m_Posted.clear();
    m_Objects.clear();

    // A fixed request equal to the current orientation still leaves the
    // auto-rotating controller.
    Request(kPortrait);
    m_Controller.CheckOrientationRequest();
    ViewKit::ViewController* portrait = m_Controller.ViewControllerForOrientation(1);
    ASSERT_NE(portrait, nullptr);
    EXPECT_EQ(m_Controller.RootViewController(), portrait);
    EXPECT_EQ(m_Controller.GetWindow().RootViewController(), portrait);
    EXPECT_EQ(portrait->View(), &m_Controller.GetView()) << "the main view moved to the new controller";
    EXPECT_EQ(m_Controller.ViewControllerForOrientation(0)->View(), nullptr);
    // Both "will" posts come before both "did" posts. Even the disappear posts carry the new
    // controller as object, so the root has already been replaced when they are sent.
    const std::vector<std::string> swap = {"kVantuViewWillDisappear", "kVantuViewWillAppear", "kVantuViewDidDisappear",
                                           "kVantuViewDidAppear"};
    EXPECT_EQ(m_Posted, swap);
    for (const void* object : m_Objects)
        EXPECT_EQ(object, portrait) << "posted with the root controller as object";

    m_Posted.clear();
    m_Controller.CheckOrientationRequest();
    EXPECT_TRUE(m_Posted.empty()) << "nothing to do the second time";

    Request(kLandscapeLeft);
    m_Controller.CheckOrientationRequest();
    EXPECT_EQ(m_Controller.RootViewController(), m_Controller.ViewControllerForOrientation(3));
    EXPECT_EQ(m_Controller.InterfaceOrientation(), 3);
    EXPECT_EQ(ViewKit::StatusBarOrientation(), 3);

    // The counter is shared by the controllers, so only its growth is compared. Changing to
    // auto-rotation asks for one rotation attempt, and repeating the check without a new request
    // asks for none.
    const int attempts = ViewKit::ViewController::RotationAttempts();
    Request(kAutoRotation);
    m_Controller.CheckOrientationRequest();
    EXPECT_EQ(m_Controller.RootViewController(), m_Controller.ViewControllerForOrientation(0));
    EXPECT_EQ(ViewKit::ViewController::RotationAttempts(), attempts + 1);
    m_Controller.CheckOrientationRequest();
    EXPECT_EQ(ViewKit::ViewController::RotationAttempts(), attempts + 1);
}

TEST_F(ClassesViewControllers, OnlyOlderSystemsPostTheOrientationNotifications)
{
    Request(kAutoRotation);
    m_Controller.CreateUI();
    m_Posted.clear();
    ViewKit::ViewController* root = m_Controller.RootViewController();
    // -1 is no orientation, so the value still shows if the listener was never called.
    int orientationSeenByListener = -1;
    VantuViewControllerListener listener;
    listener.interfaceWillChangeOrientation = [&](const void*)
    { orientationSeenByListener = m_Controller.InterfaceOrientation(); };
    VantuAddViewControllerListener(&listener);

    // Clearing the flag makes the older callbacks act. WillRotate first changes the content
    // orientation to 4 and then posts, so a listener can already read the new value.
    GetShellState().isAtLeastIOS8 = false;
    root->WillRotateToInterfaceOrientation(4, 0.3);
    EXPECT_EQ(ViewKit::AreAnimationsEnabled(), PlayerUseOSAutorotation() != 0)
        << "the rotation animates only when the OS rotates the interface";
    root->DidRotateFromInterfaceOrientation(1);
    EXPECT_EQ(m_Posted, (std::vector<std::string>{"kVantuInterfaceWillChangeOrientation",
                                                  "kVantuInterfaceDidChangeOrientation"}));
    EXPECT_EQ(orientationSeenByListener, 4) << "the content orientation changed before the post";
    EXPECT_TRUE(ViewKit::AreAnimationsEnabled());

    // From 8.0 on: a size transition, and no orientation notification.
    m_Posted.clear();
    // Sets the flags from the host's version again, and the assertion stops the test if that does
    // not enable the newer path, on which the rest depends.
    SetSystemVersionFlags(kHostSystemVersion);
    ASSERT_TRUE(GetShellState().isAtLeastIOS8);
    // Starts from a known orientation: 1 turned by 90 degrees gives 3, as in the table of the
    // rotation test.
    root->SetInterfaceOrientation(1);
    ViewKit::TransitionCoordinator coordinator(RotationDegrees(90));
    root->ViewWillTransitionToSize(480, 320, &coordinator);
    EXPECT_EQ(m_Controller.InterfaceOrientation(), 3) << "portrait turned by 90 degrees";
    // Switched off by hand, so that the check after Complete proves that completion turned
    // animations on.
    ViewKit::SetAnimationsEnabled(false);
    coordinator.Complete();
    EXPECT_TRUE(ViewKit::AreAnimationsEnabled()) << "the transition's end enables animations again";
    // The older callbacks do nothing there.
    root->WillRotateToInterfaceOrientation(2, 0.3);
    EXPECT_EQ(m_Controller.InterfaceOrientation(), 3);
    EXPECT_TRUE(m_Posted.empty());
    // The listener and what its lambda refers to are locals, so it must be removed before the test
    // returns.
    VantuRemoveViewControllerListener(&listener);
}

TEST(ClassesViewControllerListeners, OnlyTheCallbacksAListenerHasAreRegistered)
{
    Foundation::NotificationCenter& center = Foundation::NotificationCenter::Default();
    // The center is shared and may already have observers, so the counts below are relative to
    // this one.
    const size_t before = center.ObserverCount();
    int appeared = 0;
    VantuViewControllerListener listener;
    listener.viewDidAppear = [&](const void*) { ++appeared; };
    VantuAddViewControllerListener(&listener);
    EXPECT_EQ(center.ObserverCount(), before + 1);
    // Six notifications are posted but only the one with a callback adds to the count, so the
    // unset callbacks are never called.
    for (const char* name : {kVantuViewWillAppear, kVantuViewDidAppear, kVantuViewWillDisappear, kVantuViewDidDisappear,
                             kVantuInterfaceWillChangeOrientation, kVantuInterfaceDidChangeOrientation})
        center.Post(name, nullptr);
    EXPECT_EQ(appeared, 1);
    VantuRemoveViewControllerListener(&listener);
    EXPECT_EQ(center.ObserverCount(), before);
    center.Post(kVantuViewDidAppear, nullptr);
    EXPECT_EQ(appeared, 1);
}

TEST(ClassesSystemVersion, VersionsCompareNumericallyPartByPart)
{
    struct Case
    {
        const char* version;
        bool at7, at8, at8_1, at8_2;
    };
    // A missing part counts as 0, so "7" reaches 7 but not 8. "8.10" is later than 8.2 because 10
    // is greater than 2, and "10.0" is later than 8; comparing the text would get both wrong.
    const Case cases[] = {
        {"6.1.3", false, false, false, false}, {"7", true, false, false, false}, {"8.0", true, true, false, false},
        {"8.1.2", true, true, true, false},    {"8.10", true, true, true, true}, {"10.0", true, true, true, true},
        {"", false, false, false, false},
    };
    for (const Case& c : cases)
    {
        SetSystemVersionFlags(c.version);
        const ShellState& shell = GetShellState();
        EXPECT_EQ(shell.isAtLeastIOS7, c.at7) << c.version;
        EXPECT_EQ(shell.isAtLeastIOS8, c.at8) << c.version;
        EXPECT_EQ(shell.isAtLeastIOS8_1, c.at8_1) << c.version;
        EXPECT_EQ(shell.isAtLeastIOS8_2, c.at8_2) << c.version;
    }
    // The flags are shared state, so the last row's values must not carry over into other tests.
    GetShellState() = ShellState();
}
}  // namespace

TEST_F(ClassesViewControllers, CameraFramesTurnWithTheContentAndArriveOnTheTick)
{
    Request(kAutoRotation);
    m_Controller.CreateUI();
    ASSERT_EQ(VantuCurrentOrientation(), 1);
    // No graphics here: the capture makes no texture cache.
    VideoSamplingSetShell(VideoSamplingShell{});
    const VantuSyntheticCamera cameras[] = {{"Back", false, 8, 4}, {"Front", true, 8, 4}};
    VantuCameraTesting_SetSyntheticCameras(cameras, 2);
    void* back = VantuCameraCaptureInit(0, 640, 480, 30, nullptr);
    void* front = VantuCameraCaptureInit(1, 640, 480, 30, nullptr);
    ASSERT_NE(back, nullptr);
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(VantuCameraCaptureVideoRotationDeg(back), 90);
    // Indexed by orientation; entry 0 is a filler that is never read. The two cameras agree in
    // portrait, at 90 and 270, and are half a turn apart in landscape: orientation 3 gives 0 for
    // the back and 180 for the front.
    const int backDegrees[] = {0, 90, 270, 0, 180};
    const int frontDegrees[] = {0, 90, 270, 180, 0};
    for (int orientation = 1; orientation <= 4; ++orientation)
    {
        m_Controller.OrientVantu(orientation);
        // Reads the orientation that is actually in force, not the loop's request. The two
        // assertions keep it within the five entries of the tables before it is used as an index.
        const int current = VantuCurrentOrientation();
        ASSERT_GE(current, 1);
        ASSERT_LE(current, 4);
        EXPECT_EQ(VantuCameraCaptureVideoRotationDeg(back), backDegrees[current]) << current;
        EXPECT_EQ(VantuCameraCaptureVideoRotationDeg(front), frontDegrees[current]) << current;
    }
    VantuCameraCaptureStop(back);
    VantuCameraCaptureStop(front);
    VantuCameraTesting_SetSyntheticCameras(nullptr, -1);

    // Each tick turns the main queue, even while no frame runs.
    int ran = 0;
    // The work is queued before the tick and must have run when RepaintDisplayLink returns, even
    // though the app is marked inactive.
    Foundation::DispatchToMainQueue([&ran]() { ++ran; });
    GetShellState().appInactive = true;
    m_Controller.RepaintDisplayLink();
    EXPECT_EQ(ran, 1);
}
