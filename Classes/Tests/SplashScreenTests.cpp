/*
 * Puts the splash screen on a test window under chosen system versions, devices and bundle
 * settings, and checks the image name, orientation mask, turning and activity indicator that
 * result. InfoWith and Device build the inputs; the fixture's Show applies them and then shows the
 * screen. The settings, the splash screen, its controller and the indicator are all reached
 * through global functions, so the tests share them. TearDown therefore puts them back, and the
 * table tests hide the screen at the end of each round.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Classes/SplashScreen.h"
#include "Classes/VantuAppController.h"
#include "Platform/AppShell/BundleInfo.h"

namespace
{
// Builds a property list in memory and parses it, so no bundle on disk is needed. Orientations
// come as endings: "Portrait" becomes UIInterfaceOrientationPortrait. The text goes in unescaped,
// so the arguments must hold no XML markup.
BundleInfo InfoWith(const std::vector<const char*>& orientations, const char* storyboard = nullptr)
{
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
        "<key>UISupportedInterfaceOrientations</key><array>";
    for (const char* orientation : orientations)
        xml += std::string("<string>UIInterfaceOrientation") + orientation + "</string>";
    xml += "</array>";
    // Null leaves the key out altogether, which is not the same as an empty name.
    if (storyboard != nullptr)
        xml += std::string("<key>UILaunchStoryboardName</key><string>") + storyboard + "</string>";
    xml += "</dict></plist>";
    return BundleInfo::FromBytes(xml.data(), xml.size());
}

SplashScreenDevice Device(bool pad, double width, double height, double scale)
{
    SplashScreenDevice device;
    // Idiom 1 stands for a pad and 0 for a phone. The sizes go in as given, not multiplied by the
    // scale.
    device.userInterfaceIdiom = pad ? 1 : 0;
    device.screenWidth = width;
    device.screenHeight = height;
    device.screenScale = scale;
    return device;
}

class ClassesSplashScreen : public testing::Test
{
protected:
    void TearDown() override
    {
        // The indicator goes first because it may still hang on the splash screen's view.
        VantuHideActivityIndicator();
        VantuHideSplashScreen();
        VantuSetMainBundleInfo(BundleInfo());
        SetSystemVersionFlags(kHostSystemVersion);
    }
    void Show(const char* version, const SplashScreenDevice& device, const BundleInfo& info, int orientation = 1)
    {
        // Version, device and bundle must be in place before the screen is shown, as the image
        // name, the mask and the storyboard choice follow from them.
        SetSystemVersionFlags(version);
        SetSplashScreenDevice(device);
        VantuSetMainBundleInfo(info);
        // After a hide the window still has the old splash controller as its root, so a repeated
        // Show clears it first.
        m_Window.SetRootViewController(nullptr);
        VantuShowSplashScreen(&m_Window);
        // The controller's instance is null while no splash screen is up, so the orientation can
        // be set only after showing.
        SplashScreenController::Instance()->SetInterfaceOrientation(orientation);
    }

    ViewKit::Window m_Window;
};

TEST_F(ClassesSplashScreen, LaunchImageNamesFollowDeviceScreenAndOrientation)
{
    struct Case
    {
        const char* version;
        bool pad;
        double width, height, scale;
        std::vector<const char*> declared;
        // Goes to SplashScreenImageName alone; Show keeps its default of 1.
        int orientation;
        const char* storyboard;
        const char* expected;
    };
    // A name is put together from parts: 7.0 on a pad of scale 2 in orientation 3 gives "-700",
    // "-Landscape", "@2x" and "~ipad". Scale 3 gives "@3x" only in the 736-high rows; the 667-high
    // phone and the pad stay at "@2x". A pad that declares only landscape gets the landscape name
    // even when asked for orientation 1. The last row's storyboard "Launch" leaves the image in
    // use, unlike "LaunchScreen" in the next test.
    const Case cases[] = {
        {"8.0", false, 375, 667, 3, {"Portrait"}, 1, nullptr, "LaunchImage-800-667h@2x"},
        {"8.0", false, 375, 667, 2, {"Portrait"}, 1, nullptr, "LaunchImage-800-667h@2x"},
        {"7.0", true, 768, 1024, 2, {"Portrait", "LandscapeLeft"}, 3, nullptr, "LaunchImage-700-Landscape@2x~ipad"},
        {"7.0", true, 768, 1024, 1, {"Portrait", "LandscapeLeft"}, 1, nullptr, "LaunchImage-700-Portrait~ipad"},
        {"6.1", true, 768, 1024, 3, {"LandscapeRight"}, 1, nullptr, "LaunchImage-Landscape@2x~ipad"},
        {"8.0", false, 414, 736, 3, {"Portrait", "LandscapeRight"}, 1, nullptr, "LaunchImage-800-Portrait-736h@3x"},
        {"8.0", false, 414, 736, 3, {"Portrait", "LandscapeRight"}, 4, nullptr, "LaunchImage-800-Landscape-736h@3x"},
        {"6.1", false, 320, 480, 2, {"Portrait"}, 1, nullptr, "LaunchImage@2x"},
        {"6.1", false, 320, 568, 2, {"Portrait"}, 1, nullptr, "LaunchImage-568h@2x"},
        {"7.1", false, 320, 568, 2, {"Portrait"}, 1, nullptr, "LaunchImage-700-568h@2x"},
        {"7.1", false, 320, 480, 1, {"Portrait"}, 1, nullptr, "LaunchImage-700"},
        {"8.0", false, 320, 480, 2, {"Portrait"}, 1, "Launch", "LaunchImage-700@2x"},
    };
    for (const Case& c : cases)
    {
        Show(c.version, Device(c.pad, c.width, c.height, c.scale), InfoWith(c.declared, c.storyboard));
        EXPECT_FALSE(GetSplashScreenFlags().useLaunchStoryboard);
        EXPECT_EQ(SplashScreenImageName(c.orientation), c.expected) << c.expected;
        // A missing picture leaves an image view without an image.
        ASSERT_NE(SplashScreen::Instance()->LaunchImageView(), nullptr);
        EXPECT_EQ(SplashScreen::Instance()->LaunchImageView()->GetImage(), nullptr);
        // Each round has to end without a splash screen, so that the next Show builds one from its
        // own row.
        VantuHideSplashScreen();
    }
}

TEST_F(ClassesSplashScreen, DeclaredOrientationsGiveTheControllersMask)
{
    struct Case
    {
        bool pad;
        const char* version;
        const char* storyboard;
        // An empty list gives mask 0; no default orientation takes its place.
        std::vector<const char*> declared;
        // A sum of bits, each 1 shifted left by the orientation's number: portrait 2, upside down
        // 4, the two landscapes 8 and 16. All four on a pad give 2 + 4 + 8 + 16 = 30.
        int mask;
        // True only where a phone, version 8.0 and a storyboard come together. The pad and the 7.1
        // phone fall back to the image and keep both landscape bits, 24 rather than 8.
        bool storyboardInUse;
        bool landscapeStoryboard;
    };
    const Case cases[] = {
        // A phone with a portrait flag keeps no landscape.
        {false, "8.0", nullptr, {"Portrait", "LandscapeLeft", "LandscapeRight"}, 2, false, false},
        {false, "8.0", nullptr, {"LandscapeLeft", "LandscapeRight"}, 24, false, false},
        {true, "8.0", nullptr, {"Portrait", "PortraitUpsideDown", "LandscapeLeft", "LandscapeRight"}, 30, false, false},
        // The storyboard keeps only one landscape side.
        {false, "8.0", "LaunchScreen", {"LandscapeLeft", "LandscapeRight"}, 8, true, true},
        {false, "8.0", "LaunchScreen", {"PortraitUpsideDown"}, 4, true, false},
        {false, "7.1", "LaunchScreen", {"LandscapeLeft", "LandscapeRight"}, 24, false, false},
        {true, "8.0", "LaunchScreen", {"LandscapeLeft", "LandscapeRight"}, 24, false, false},
        {false, "8.0", nullptr, {}, 0, false, false},
    };
    for (const Case& c : cases)
    {
        Show(c.version, Device(c.pad, 320, 480, 1), InfoWith(c.declared, c.storyboard));
        SplashScreenController* controller = SplashScreenController::Instance();
        EXPECT_EQ(controller->SupportedInterfaceOrientations(), c.mask) << c.mask;
        EXPECT_TRUE(controller->ShouldAutorotate());
        EXPECT_EQ(GetSplashScreenFlags().useLaunchStoryboard, c.storyboardInUse) << c.mask;
        EXPECT_EQ(GetSplashScreenFlags().landscapeStoryboard, c.landscapeStoryboard) << c.mask;
        // The storyboard is shown instead of an image (none in this bundle).
        EXPECT_EQ(SplashScreen::Instance()->LaunchImageView() == nullptr, c.storyboardInUse);
        VantuHideSplashScreen();
    }
}

TEST_F(ClassesSplashScreen, ShownOnTheWindowAndTurnedUpright)
{
    // Only landscapes are declared, so the storyboard counts as a landscape one, while Show leaves
    // the interface itself at orientation 1.
    Show("8.0", Device(false, 320, 480, 2), InfoWith({"LandscapeLeft", "LandscapeRight"}, "LaunchScreen"));
    SplashScreen* screen = SplashScreen::Instance();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(m_Window.RootViewController(), SplashScreenController::Instance());
    EXPECT_EQ(SplashScreenController::Instance()->View(), screen);
    EXPECT_TRUE(SplashScreenController::Instance()->WantsFullScreenLayout());
    ASSERT_EQ(m_Window.Subviews().size(), 1u);
    EXPECT_EQ(m_Window.Subviews()[0], screen);
    EXPECT_EQ(screen->ContentScaleFactor(), 2.0);
    // A landscape storyboard is turned to landscape at once: the bounds swap.
    EXPECT_NEAR(screen->Bounds().width, 480.0, 1e-9);
    EXPECT_NEAR(screen->Bounds().height, 320.0, 1e-9);
    // b is the sine of the turn, so 1 means a quarter turn.
    EXPECT_NEAR(screen->Transform().b, 1.0, 1e-9);

    // Going away leaves the window without the view, and the window's root
    // controller alive until it is replaced.
    VantuHideSplashScreen();
    EXPECT_EQ(SplashScreen::Instance(), nullptr);
    EXPECT_EQ(SplashScreenController::Instance(), nullptr);
    EXPECT_TRUE(m_Window.Subviews().empty());
    // The window is given the address of this local, so the root is set back to null before the
    // test returns.
    VantuDefaultViewController next;
    m_Window.MakeKeyAndVisible();
    m_Window.SetRootViewController(&next);
    EXPECT_EQ(m_Window.RootViewController(), &next);
    m_Window.SetRootViewController(nullptr);
}

TEST_F(ClassesSplashScreen, TurningSwapsBoundsRelativeToTheInterface)
{
    Show("8.0", Device(false, 320, 480, 1), InfoWith({"Portrait"}));
    SplashScreen* screen = SplashScreen::Instance();
    SplashScreenController* controller = SplashScreenController::Instance();
    ASSERT_EQ(screen->Bounds().width, 320.0);

    // Each turn starts from the view as the last one left it. Seen from interface 1, orientation 4
    // is a quarter turn and makes 320 x 480 into 480 x 320; orientation 2 is a half turn, with
    // cosine -1, and brings the sides back.
    VantuApplySplashOrientation(controller, screen, 4);
    EXPECT_NEAR(screen->Bounds().width, 480.0, 1e-9);
    EXPECT_NEAR(screen->Bounds().height, 320.0, 1e-9);
    VantuApplySplashOrientation(controller, screen, 2);
    EXPECT_NEAR(screen->Bounds().width, 320.0, 1e-9);
    EXPECT_NEAR(screen->Transform().a, -1.0, 1e-9);

    // Relative to an interface shown in landscape, turning to landscape is
    // no turn: the view comes back from upside down and keeps its sides.
    controller->SetInterfaceOrientation(3);
    VantuApplySplashOrientation(controller, screen, 3);
    EXPECT_NEAR(screen->Transform().a, 1.0, 1e-9);
    EXPECT_NEAR(screen->Bounds().width, 320.0, 1e-9);

    // Below 8.0 the turn is absolute.
    SetSystemVersionFlags("7.0");
    // The interface is still in orientation 3, where a relative turn to 3 would be none. The
    // quarter turn shows that the interface is left out of the sum.
    VantuApplySplashOrientation(controller, screen, 3);
    EXPECT_NEAR(screen->Transform().b, 1.0, 1e-9);
    EXPECT_NEAR(screen->Bounds().width, 480.0, 1e-9);

    // A size transition ends upright on a phone.
    SetSystemVersionFlags("8.0");
    controller->SetInterfaceOrientation(1);
    // The view still has the quarter turn of the step before, which is why b stays 1 until
    // Complete runs. Then the view stands upright with a width of 320, although the transition
    // named a size of 480 x 320.
    ViewKit::TransitionCoordinator coordinator(ViewKit::AffineTransformMakeRotation(3.14159265358979323846 / 2));
    controller->ViewWillTransitionToSize(480, 320, &coordinator);
    EXPECT_NEAR(screen->Transform().b, 1.0, 1e-9) << "nothing before the transition completes";
    coordinator.Complete();
    EXPECT_NEAR(screen->Transform().a, 1.0, 1e-9);
    EXPECT_NEAR(screen->Bounds().width, 320.0, 1e-9);
}

TEST_F(ClassesSplashScreen, ActivityIndicatorCentredOnItsParent)
{
    Show("8.0", Device(false, 320, 480, 2), InfoWith({"Portrait"}));
    // A style of -1 asks for no indicator, so nothing is created.
    VantuShowActivityIndicator(SplashScreen::Instance(), -1);
    EXPECT_EQ(VantuGetActivityIndicator(), nullptr);

    VantuShowActivityIndicator(SplashScreen::Instance(), 2);
    ActivityIndicator* indicator = VantuGetActivityIndicator();
    ASSERT_NE(indicator, nullptr);
    EXPECT_EQ(indicator->Style(), 2);
    EXPECT_TRUE(indicator->IsAnimating());
    EXPECT_EQ(indicator->Superview(), SplashScreen::Instance());
    EXPECT_EQ(indicator->ContentScaleFactor(), 2.0);
    // Layout moves the centre to the middle of the parent's bounds, 320 / 2 and 480 / 2. The scale
    // of 2 has no part in it.
    indicator->SetFrame(ViewKit::Rect{0, 0, 20, 20});
    indicator->LayoutSubviews();
    EXPECT_EQ(indicator->CenterX(), 160.0);
    EXPECT_EQ(indicator->CenterY(), 240.0);

    // Showing again while an indicator is up keeps the same object. The subview count at the end
    // confirms that no second one was left on the splash screen.
    VantuShowActivityIndicator(SplashScreen::Instance(), 0);
    EXPECT_EQ(VantuGetActivityIndicator(), indicator) << "one indicator";
    VantuHideActivityIndicator();
    EXPECT_EQ(VantuGetActivityIndicator(), nullptr);
    EXPECT_EQ(SplashScreen::Instance()->Subviews().size(), 1u) << "only the image view stays";
}
}  // namespace
