#pragma once

#include <functional>

#include "Platform/ViewKit/ViewController.h"

// Orientation numbers, the same for the engine and the interface: 0 unknown,
// 1 portrait, 2 portrait upside down, 3 landscape with the home button on
// the right (the engine's landscape left), 4 home button on the left. Both
// conversions keep 0 to 4 and turn anything else into portrait.
int VantuOrientationToUIKit(int orientation);
int UIKitOrientationToVantu(int orientation);
inline int OrientationMask(int orientation)
{
    return 1 << orientation;
}
// The rotation that shows content of one orientation upright: 0, 180, +90
// and -90 degrees for 1 to 4; identity for anything else.
ViewKit::AffineTransform TransformForOrientation(int orientation);
ViewKit::AffineTransform TransformBetweenOrientations(int from, int to);
// The orientation reached from an engine orientation by a transform's
// rotation (a multiple of 90 degrees).
int OrientationAfterTransform(int orientation, const ViewKit::AffineTransform& transform);

// Posted with the application controller's root view controller as object.
extern const char* const kVantuViewWillAppear;
extern const char* const kVantuViewDidAppear;
extern const char* const kVantuViewWillDisappear;
extern const char* const kVantuViewDidDisappear;
extern const char* const kVantuInterfaceWillChangeOrientation;
extern const char* const kVantuInterfaceDidChangeOrientation;

// The shell's rotation callbacks: the older will/did pair (systems below
// 8.0) and the size transition (8.0 on) keep the content orientation in step
// with the interface. Each does nothing on the systems that use the other.
void VantuRotationWillRotate(ViewKit::ViewController& controller, int orientation, double duration);
void VantuRotationDidRotate(ViewKit::ViewController& controller, int orientation);
void VantuRotationWillTransitionToSize(ViewKit::ViewController& controller,
                                       ViewKit::TransitionCoordinator* coordinator);

// Installs the shell's rotation callbacks on another controller class: each
// runs the shell's callback and then the class's own.
template <class Controller>
class VantuInstallRotationCallbacks : public Controller
{
public:
    using Controller::Controller;
    void WillRotateToInterfaceOrientation(int orientation, double duration) override
    {
        VantuRotationWillRotate(*this, orientation, duration);
        Controller::WillRotateToInterfaceOrientation(orientation, duration);
    }
    void DidRotateFromInterfaceOrientation(int orientation) override
    {
        VantuRotationDidRotate(*this, orientation);
        Controller::DidRotateFromInterfaceOrientation(orientation);
    }
    void ViewWillTransitionToSize(double width, double height, ViewKit::TransitionCoordinator* coordinator) override
    {
        VantuRotationWillTransitionToSize(*this, coordinator);
        Controller::ViewWillTransitionToSize(width, height, coordinator);
    }
};

// The orientation and status-bar answers one controller can take from another.
enum class ControllerAnswer
{
    kShouldAutorotate,
    kSupportedInterfaceOrientations,
    kPrefersStatusBarHidden,
    kPreferredStatusBarStyle,
};

// A controller whose answers can be copied: a copied answer is the source
// controller's own implementation, asked of the source, which must outlive
// the copy (the root controllers live as long as the application
// controller).
class VantuAnswerCopyingController : public ViewKit::ViewController
{
public:
    bool ShouldAutorotate() const override;
    int SupportedInterfaceOrientations() const override;
    bool PrefersStatusBarHidden() const override;
    int PreferredStatusBarStyle() const override;

private:
    friend void ClassCopyInstanceMethod(VantuAnswerCopyingController*, const ViewKit::ViewController*,
                                        ControllerAnswer);
    const ViewKit::ViewController* m_Sources[4] = {};
};
// The target answers from now on as the source does (added or replaced); a
// null source puts the target's own answer back.
void ClassCopyInstanceMethod(VantuAnswerCopyingController* target, const ViewKit::ViewController* source,
                             ControllerAnswer answer);

// Every shell view controller: autorotates, answers the status bar from the
// bundle's settings, posts its appearance and rotates the content with the
// interface.
class VantuViewControllerBase : public VantuInstallRotationCallbacks<ViewKit::ViewController>
{
public:
    bool ShouldAutorotate() const override { return true; }
    bool PrefersStatusBarHidden() const override;
    int PreferredStatusBarStyle() const override;
    void ViewWillAppear(bool animated) override;
    void ViewDidAppear(bool animated) override;
    void ViewWillDisappear(bool animated) override;
    void ViewDidDisappear(bool animated) override;
};

// Used while the engine asks for automatic rotation: the orientations the
// engine allows.
class VantuDefaultViewController : public VantuViewControllerBase
{
public:
    int SupportedInterfaceOrientations() const override;
};
class VantuPortraitOnlyViewController : public VantuViewControllerBase
{
public:
    int SupportedInterfaceOrientations() const override { return 2; }
};
class VantuPortraitUpsideDownOnlyViewController : public VantuViewControllerBase
{
public:
    int SupportedInterfaceOrientations() const override { return 4; }
};
class VantuLandscapeLeftOnlyViewController : public VantuViewControllerBase
{
public:
    int SupportedInterfaceOrientations() const override { return 16; }
};
class VantuLandscapeRightOnlyViewController : public VantuViewControllerBase
{
public:
    int SupportedInterfaceOrientations() const override { return 8; }
};

// A listener of the view and orientation notifications; each callback is
// optional, and only those set are registered.
struct VantuViewControllerListener
{
    std::function<void(const void* controller)> viewWillAppear;
    std::function<void(const void* controller)> viewDidAppear;
    std::function<void(const void* controller)> viewWillDisappear;
    std::function<void(const void* controller)> viewDidDisappear;
    std::function<void(const void* controller)> interfaceWillChangeOrientation;
    std::function<void(const void* controller)> interfaceDidChangeOrientation;
};
void VantuAddViewControllerListener(VantuViewControllerListener* listener);
void VantuRemoveViewControllerListener(VantuViewControllerListener* listener);
// The engine changed its allowed orientations.
void VantuAttemptRotation();
