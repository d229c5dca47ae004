/*
 * Puts up the launch screen and the activity indicator, takes them down again, and keeps the
 * launch screen matched to the interface orientation. The device description and the system-level
 * flags must be set before the launch screen is shown, because Create derives the launch flags
 * from them once. Picture naming, the supported orientations and the rotation callbacks then read
 * those flags. File-level pointers own the view, its controller and the indicator; windows and
 * parent views are handed raw pointers, so hiding detaches a view before destroying it.
 */
#include "Classes/SplashScreen.h"

#include <cmath>
#include <cstring>
#include <string>

#include "Classes/ShellState.h"
#include "Platform/AppShell/BundleInfo.h"
#include "Runtime/Player/PlayerEntryPoints.h"

namespace
{
SplashScreenDevice s_Device;
SplashScreenFlags s_Flags;
std::unique_ptr<SplashScreen> s_SplashScreen;
std::unique_ptr<SplashScreenController> s_SplashController;
// The window keeps its root controller until it is given another one: this
// stands for the window's reference to the launch screen's controller once
// the launch screen is gone.
std::unique_ptr<SplashScreenController> s_WindowsReference;
std::unique_ptr<ActivityIndicator> s_ActivityIndicator;

bool IsPhone()
{
    // A device that does not answer the idiom question counts as a phone.
    return !s_Device.respondsToIdiom || s_Device.userInterfaceIdiom == 0;
}

bool ScreenHasSide(double points)
{
    // Either side may match, so the answer is the same whether the bounds are reported in portrait
    // or landscape.
    return s_Device.screenWidth == points || s_Device.screenHeight == points;
}

const char* ScalePart(double scale, double cap)
{
    // The cap limits the suffix to pictures that exist for the device: scale 3 with cap 2 gives
    // "@2x". Scales between steps round up, so 1.5 also gives "@2x".
    scale = std::fmin(scale, cap);
    if (scale <= 1.0)
        return "";
    return scale <= 2.0 ? "@2x" : "@3x";
}

const char* OrientationPart(int orientation)
{
    if (!s_Flags.orientationDependentImages)
        return "";
    const bool portrait = s_Flags.supportsPortrait || s_Flags.supportsPortraitUpsideDown;
    const bool landscape = s_Flags.supportsLandscapeRight || s_Flags.supportsLandscapeLeft;
    // The declared orientations win over the one asked for. Without portrait support the answer is
    // "-Landscape" even for orientation 1; with portrait alone, orientation 3 still gives
    // "-Portrait".
    if (!portrait || ((orientation == 3 || orientation == 4) && landscape))
        return "-Landscape";
    return "-Portrait";
}

}  // namespace

// Depends on the flags set by Create as well as on the device. On a 7.0 system, a tablet at scale
// 2 in portrait gives "LaunchImage-700-Portrait@2x~ipad", and a 320 x 568 phone at scale 2 gives
// "LaunchImage-700-568h@2x". A 414 x 736 phone at scale 3 gives
// "LaunchImage-800-Portrait-736h@3x": the two largest phone sizes use "-800" whatever the system
// level.
std::string SplashScreenImageName(int orientation)
{
    const bool atLeast7 = GetShellState().isAtLeastIOS7;
    const char* orientationPart = OrientationPart(orientation);
    if (!IsPhone())
        return std::string("LaunchImage") + (atLeast7 ? "-700" : "") + orientationPart +
               ScalePart(s_Device.screenScale, 2.0) + "~ipad";

    const char* sizePart = "";
    const char* versionPart = atLeast7 ? "-700" : "";
    const char* scalePart = ScalePart(s_Device.screenScale, 3.0);
    if (ScreenHasSide(568))
        sizePart = "-568h";
    else if (ScreenHasSide(667))
    {
        sizePart = "-667h";
        versionPart = "-800";
        // This screen's pictures exist at twice the point size only.
        if (s_Device.screenScale > 2.0)
            scalePart = "@2x";
    }
    else if (ScreenHasSide(736))
    {
        sizePart = "-736h";
        versionPart = "-800";
    }
    return std::string("LaunchImage") + versionPart + orientationPart + sizePart + scalePart;
}

namespace
{
void TurnSplashScreen(int orientation)
{
    VantuApplySplashOrientation(s_SplashController.get(), s_SplashScreen.get(), orientation);
}

int RestingOrientation()
{
    // The one orientation in which content that does not follow the interface is drawn: 3 for a
    // landscape-only storyboard, otherwise 1.
    return s_Flags.landscapeStoryboard ? 3 : 1;
}
}  // namespace

void SetSplashScreenDevice(const SplashScreenDevice& device)
{
    s_Device = device;
}

const SplashScreenDevice& GetSplashScreenDevice()
{
    return s_Device;
}

const SplashScreenFlags& GetSplashScreenFlags()
{
    return s_Flags;
}

void SplashScreen::UpdateOrientation(int orientation)
{
    // The storyboard serves every orientation, so the argument is ignored and later calls change
    // nothing.
    if (s_Flags.useLaunchStoryboard)
    {
        if (m_XibView == nullptr)
        {
            m_XibView = ViewKit::LoadNibNamed("LaunchScreen");
            AddSubview(m_XibView.get());
        }
        return;
    }
    // A missing picture leaves the image view without an image, unreported.
    std::shared_ptr<ViewKit::Image> image = ViewKit::ImageWithContentsOfFile(
        ViewKit::BundlePathForResource(SplashScreenImageName(orientation).c_str(), "png"));
    // The image view is reused on later calls, so a rotation swaps the picture without adding
    // another subview.
    if (m_ImageView != nullptr)
        m_ImageView->SetImage(std::move(image));
    else
    {
        m_ImageView = std::make_unique<ViewKit::ImageView>(std::move(image));
        AddSubview(m_ImageView.get());
    }
}

void SplashScreen::LayoutSubviews()
{
    // At most one of the two normally exists, and neither does before the first UpdateOrientation,
    // hence the null test.
    ViewKit::View* content = m_XibView != nullptr ? m_XibView.get() : m_ImageView.get();
    if (content != nullptr)
        content->SetFrame(Bounds());
}

void SplashScreen::FreeSubviews()
{
    m_ImageView.reset();
    m_XibView.reset();
}

SplashScreen* SplashScreen::Instance()
{
    return s_SplashScreen.get();
}

void SplashScreenController::Create(ViewKit::Window* window)
{
    // The loop below only ever turns flags on, so they are cleared first; otherwise a second
    // launch screen would inherit orientations from the first.
    s_Flags = SplashScreenFlags();
    for (const std::string& name : VantuMainBundleInfo().StringArray("UISupportedInterfaceOrientations"))
    {
        s_Flags.supportsPortrait |= name == "UIInterfaceOrientationPortrait";
        s_Flags.supportsPortraitUpsideDown |= name == "UIInterfaceOrientationPortraitUpsideDown";
        s_Flags.supportsLandscapeRight |= name == "UIInterfaceOrientationLandscapeRight";
        s_Flags.supportsLandscapeLeft |= name == "UIInterfaceOrientationLandscapeLeft";
    }
    s_Flags.orientationDependentImages =
        (s_Device.respondsToIdiom && s_Device.userInterfaceIdiom != 0) || ScreenHasSide(736);
    const char* storyboard = PlayerGetLaunchStoryboardName();
    // The storyboard needs a phone, a system from 8.0 on and exactly the name "LaunchScreen", the
    // same name UpdateOrientation loads. The null test has to come before strcmp.
    s_Flags.useLaunchStoryboard =
        GetShellState().isAtLeastIOS8 && storyboard != nullptr && strcmp(storyboard, "LaunchScreen") == 0 && IsPhone();
    s_Flags.landscapeStoryboard =
        s_Flags.useLaunchStoryboard && !s_Flags.supportsPortrait && !s_Flags.supportsPortraitUpsideDown;

    s_SplashScreen =
        std::make_unique<SplashScreen>(ViewKit::Rect{0.0, 0.0, s_Device.screenWidth, s_Device.screenHeight});
    s_SplashScreen->SetContentScaleFactor(s_Device.screenScale);
    // A picture that follows the interface keeps every declared orientation. A fixed one is
    // limited to portrait when portrait is declared: a 320 x 568 phone declaring all four ends
    // with the mask 2 | 4 = 6.
    if (s_Flags.orientationDependentImages)
    {
        s_SplashScreen->SetAutoresizingMask(ViewKit::kFlexibleWidth | ViewKit::kFlexibleHeight);
        s_SplashScreen->SetAutoresizesSubviews(true);
    }
    else if (s_Flags.supportsPortrait || s_Flags.supportsPortraitUpsideDown)
    {
        s_Flags.supportsLandscapeRight = false;
        s_Flags.supportsLandscapeLeft = false;
    }
    // With both landscape sides declared, a storyboard keeps the right one only, so a
    // landscape-only bundle ends with the mask 8.
    if (s_Flags.useLaunchStoryboard && s_Flags.supportsLandscapeRight)
        s_Flags.supportsLandscapeLeft = false;

    // The flags are final by now, before the window receives a controller whose supported
    // orientations are computed from them. The controller does not own the view; s_SplashScreen
    // does.
    SetView(s_SplashScreen.get());
    SetWantsFullScreenLayout(true);
    if (window != nullptr)
    {
        window->AddSubview(s_SplashScreen.get());
        window->SetRootViewController(this);
        window->BringSubviewToFront(s_SplashScreen.get());
    }

    const int orientation = UIKitOrientationToVantu(InterfaceOrientation());
    s_SplashScreen->UpdateOrientation(orientation);
    // Content that follows the interface is turned to the orientation its picture was chosen for;
    // fixed content goes to its resting orientation.
    TurnSplashScreen(s_Flags.orientationDependentImages ? orientation : RestingOrientation());
}

int SplashScreenController::SupportedInterfaceOrientations() const
{
    // Each bit is 1 shifted left by UIKit's interface orientation number: portrait 1, upside down
    // 2, landscape right 3, landscape left 4.
    return (s_Flags.supportsPortrait ? 2 : 0) | (s_Flags.supportsPortraitUpsideDown ? 4 : 0) |
           (s_Flags.supportsLandscapeRight ? 8 : 0) | (s_Flags.supportsLandscapeLeft ? 16 : 0);
}

// The launch screen replaces the shell controllers' rotation handling with
// its own; like theirs, systems from 8.0 on rotate through the size
// transition only, older ones through the will/did pair.
void SplashScreenController::WillRotateToInterfaceOrientation(int orientation, double duration)
{
    // The argument is the orientation being turned to, so the new picture is in place before the
    // rotation runs. The null test matters because this controller outlives the launch screen.
    if (!GetShellState().isAtLeastIOS8 && s_Flags.orientationDependentImages && s_SplashScreen != nullptr)
        s_SplashScreen->UpdateOrientation(UIKitOrientationToVantu(orientation));
    ViewKit::ViewController::WillRotateToInterfaceOrientation(orientation, duration);
}

void SplashScreenController::DidRotateFromInterfaceOrientation(int orientation)
{
    // Only fixed content needs turning back here. The argument is the orientation left behind, so
    // it plays no part in the turn.
    if (!GetShellState().isAtLeastIOS8 && !s_Flags.orientationDependentImages)
        TurnSplashScreen(RestingOrientation());
    ViewKit::ViewController::DidRotateFromInterfaceOrientation(orientation);
}

void SplashScreenController::ViewWillTransitionToSize(double width, double height,
                                                      ViewKit::TransitionCoordinator* coordinator)
{
    if (GetShellState().isAtLeastIOS8)
    {
        // Without a coordinator the transform is all zeros: no rotation.
        const ViewKit::AffineTransform none = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
        // The callback supplies only a size and a transform, so the target is worked out by
        // applying the transform to the current orientation.
        const int target = OrientationAfterTransform(UIKitOrientationToVantu(InterfaceOrientation()),
                                                     coordinator != nullptr ? coordinator->TargetTransform() : none);
        if (s_Flags.orientationDependentImages && s_SplashScreen != nullptr)
            s_SplashScreen->UpdateOrientation(target);
        // Captures nothing and looks up the file-level pointers when it runs. If the launch screen
        // is hidden before the animation ends, they are null and the turn does nothing.
        auto completion = []()
        {
            if (!s_Flags.orientationDependentImages)
                TurnSplashScreen(1);
        };
        if (coordinator != nullptr)
            coordinator->AnimateAlongsideTransition(nullptr, completion);
        else
            completion();
    }
    ViewKit::ViewController::ViewWillTransitionToSize(width, height, coordinator);
}

SplashScreenController* SplashScreenController::Instance()
{
    return s_SplashController.get();
}

void ActivityIndicator::Show(ViewKit::View* parent)
{
    // Kept as a plain pointer for LayoutSubviews, so the parent must outlive the indicator's use
    // of it. A null parent leaves the indicator spinning but attached to nothing.
    m_Parent = parent;
    if (parent != nullptr)
        parent->AddSubview(this);
    StartAnimating();
}

void ActivityIndicator::LayoutSubviews()
{
    // Half the parent's bounds is its middle in its own coordinates: a 320 x 480 parent gives
    // (160, 240).
    if (m_Parent != nullptr)
        SetCenter(m_Parent->Bounds().width / 2.0, m_Parent->Bounds().height / 2.0);
}

void VantuShowSplashScreen(ViewKit::Window* window)
{
    if (s_SplashController != nullptr)
        VantuHideSplashScreen();
    // The controller has to be stored before Create runs, because Create turns the launch screen
    // through s_SplashController and a null controller makes that turn a no-op.
    s_SplashController = std::make_unique<SplashScreenController>();
    s_SplashController->Create(window);
}

void VantuHideSplashScreen()
{
    if (s_SplashScreen != nullptr)
    {
        s_SplashScreen->RemoveFromSuperview();
        s_SplashScreen->FreeSubviews();
    }
    s_SplashScreen.reset();
    // The controller lives on after its view, so it must not keep a pointer to it.
    if (s_SplashController != nullptr)
        s_SplashController->SetView(nullptr);
    // The move also leaves s_SplashController null, so Instance returns null and later turns do
    // nothing.
    s_WindowsReference = std::move(s_SplashController);
}

void VantuShowActivityIndicator(ViewKit::View* parent, int style)
{
    if (s_ActivityIndicator != nullptr || style < 0)
        return;
    s_ActivityIndicator = std::make_unique<ActivityIndicator>(style);
    s_ActivityIndicator->SetContentScaleFactor(s_Device.screenScale);
    s_ActivityIndicator->Show(parent);
}

void VantuHideActivityIndicator()
{
    if (s_ActivityIndicator == nullptr)
        return;
    s_ActivityIndicator->StopAnimating();
    s_ActivityIndicator->RemoveFromSuperview();
    // Showing an indicator is refused while this pointer is set, so clearing it is what lets the
    // next one appear.
    s_ActivityIndicator.reset();
}

ActivityIndicator* VantuGetActivityIndicator()
{
    return s_ActivityIndicator.get();
}

void VantuApplySplashOrientation(ViewKit::ViewController* controller, ViewKit::View* view, int orientation)
{
    if (controller == nullptr || view == nullptr)
        return;
    // From 8.0 on the window's coordinates turn with the interface, so the view needs only the
    // difference between the two orientations. Older systems keep the window in portrait
    // coordinates, so the full rotation is applied.
    const ViewKit::AffineTransform transform =
        GetShellState().isAtLeastIOS8
            ? TransformBetweenOrientations(UIKitOrientationToVantu(controller->InterfaceOrientation()), orientation)
            : TransformForOrientation(orientation);
    // Measures the turn from the view's present transform, which must be read before SetTransform
    // replaces it. Repeating an orientation therefore gives the identity and leaves the bounds
    // alone.
    const ViewKit::AffineTransform change =
        ViewKit::AffineTransformConcat(ViewKit::AffineTransformInvert(view->Transform()), transform);
    const double width = view->Bounds().width;
    const double height = view->Bounds().height;
    // A quarter turn with a = 0, b = 1, c = -1, d = 0 takes 320 x 480 to |-480| by |320|, that is
    // 480 x 320. Without fabs the sides could come out negative.
    view->SetBounds(ViewKit::Rect{0.0, 0.0, std::fabs(width * change.a + height * change.c),
                                  std::fabs(width * change.b + height * change.d)});
    view->SetTransform(transform);
}
