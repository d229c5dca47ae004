#pragma once

#include <memory>
#include <string>

#include "Classes/VantuViewController.h"
#include "Platform/ViewKit/View.h"

// What the launch screen asks of the device: whether it answers the idiom
// question and with which idiom (0 phone, anything else a tablet), and its
// main screen's bounds in points and scale.
struct SplashScreenDevice
{
    bool respondsToIdiom = true;
    int userInterfaceIdiom = 0;
    double screenWidth = 0.0;
    double screenHeight = 0.0;
    double screenScale = 1.0;
};
void SetSplashScreenDevice(const SplashScreenDevice& device);
const SplashScreenDevice& GetSplashScreenDevice();

// The launch screen: a launch image of the bundle chosen by device, system
// level, screen and orientation, or the bundle's launch storyboard, shown
// from launch until the engine's first frame.
class SplashScreen : public ViewKit::ImageView
{
public:
    explicit SplashScreen(const ViewKit::Rect& frame) : ViewKit::ImageView() { SetFrame(frame); }

    // Loads the storyboard once, or the launch image for an engine orientation.
    void UpdateOrientation(int orientation);
    void LayoutSubviews() override;
    void FreeSubviews();

    ViewKit::ImageView* LaunchImageView() const { return m_ImageView.get(); }
    ViewKit::View* StoryboardView() const { return m_XibView.get(); }

    static SplashScreen* Instance();

private:
    std::unique_ptr<ViewKit::ImageView> m_ImageView;
    std::unique_ptr<ViewKit::View> m_XibView;
};

// The launch screen's root controller: rotates within the orientations the
// bundle declares, and turns the launch screen with the interface.
class SplashScreenController : public VantuViewControllerBase
{
public:
    void Create(ViewKit::Window* window);
    bool ShouldAutorotate() const override { return true; }
    int SupportedInterfaceOrientations() const override;
    void WillRotateToInterfaceOrientation(int orientation, double duration) override;
    void DidRotateFromInterfaceOrientation(int orientation) override;
    void ViewWillTransitionToSize(double width, double height, ViewKit::TransitionCoordinator* coordinator) override;

    static SplashScreenController* Instance();
};

// The spinning indicator, kept centred in the view it was shown on.
class ActivityIndicator : public ViewKit::ActivityIndicatorView
{
public:
    explicit ActivityIndicator(int style) : ViewKit::ActivityIndicatorView(style) {}
    void Show(ViewKit::View* parent);
    void LayoutSubviews() override;
    ViewKit::View* Parent() const { return m_Parent; }

private:
    ViewKit::View* m_Parent = nullptr;
};

// The launch screen's process-wide flags, false at start.
struct SplashScreenFlags
{
    bool supportsPortrait = false;
    bool supportsPortraitUpsideDown = false;
    bool supportsLandscapeRight = false;
    bool supportsLandscapeLeft = false;
    // The launch image follows the orientation (a tablet, or a screen with
    // 736 points on one side).
    bool orientationDependentImages = false;
    bool useLaunchStoryboard = false;
    bool landscapeStoryboard = false;
};
const SplashScreenFlags& GetSplashScreenFlags();

void VantuShowSplashScreen(ViewKit::Window* window);
void VantuHideSplashScreen();
// Nothing when an indicator is shown already or the style is negative.
void VantuShowActivityIndicator(ViewKit::View* parent, int style);
void VantuHideActivityIndicator();
ActivityIndicator* VantuGetActivityIndicator();
// The launch image's name for an engine orientation, from the device, the
// system level and the launch screen's flags.
std::string SplashScreenImageName(int orientation);
// Turns the view to an engine orientation relative to the controller's
// interface, swapping its bounds' sides as the rotation asks.
void VantuApplySplashOrientation(ViewKit::ViewController* controller, ViewKit::View* view, int orientation);
