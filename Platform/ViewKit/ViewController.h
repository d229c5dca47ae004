#pragma once

#include <functional>
#include <vector>

namespace ViewKit
{
// A 2D affine transform (x' = a x + c y + tx, y' = b x + d y + ty).
struct AffineTransform
{
    double a, b, c, d, tx, ty;
};
AffineTransform AffineTransformIdentity();
AffineTransform AffineTransformMakeRotation(double radians);
// t1 followed by t2.
AffineTransform AffineTransformConcat(const AffineTransform& t1, const AffineTransform& t2);
// The transform itself when it cannot be inverted.
AffineTransform AffineTransformInvert(const AffineTransform& t);

// A rotation in progress: where it ends, and the blocks to run when it is
// done. Whoever drives the rotation (the platform, or a test) calls
// Complete once the new orientation is in place.
class TransitionCoordinator
{
public:
    explicit TransitionCoordinator(const AffineTransform& targetTransform) : m_Target(targetTransform) {}
    const AffineTransform& TargetTransform() const { return m_Target; }
    void AnimateAlongsideTransition(std::function<void()> animation, std::function<void()> completion);
    void Complete();

private:
    AffineTransform m_Target;
    std::vector<std::function<void()>> m_Completions;
};

// A view controller: shows one view (opaque here) and answers which
// interface orientations it supports. Orientation numbers: 1 portrait, 2
// portrait upside down, 3 landscape right, 4 landscape left; mask bit 1 << o.
class ViewController
{
public:
    ViewController() = default;
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;
    // A controller destroyed while it presents or is presented leaves the
    // other side unlinked (no appearance callbacks run from here).
    virtual ~ViewController();

    void* View() const { return m_View; }
    void SetView(void* view) { m_View = view; }
    // The orientation the platform shows this controller's interface in.
    int InterfaceOrientation() const { return m_InterfaceOrientation; }
    void SetInterfaceOrientation(int orientation) { m_InterfaceOrientation = orientation; }
    void SetWantsFullScreenLayout(bool wants) { m_WantsFullScreenLayout = wants; }
    bool WantsFullScreenLayout() const { return m_WantsFullScreenLayout; }

    virtual bool ShouldAutorotate() const { return true; }
    virtual int SupportedInterfaceOrientations() const { return 30; }
    virtual bool PrefersStatusBarHidden() const { return false; }
    virtual int PreferredStatusBarStyle() const { return 0; }

    // Appearance: called by the platform as the controller's view comes and goes.
    virtual void ViewWillAppear(bool /*animated*/) {}
    virtual void ViewDidAppear(bool /*animated*/) {}
    virtual void ViewWillDisappear(bool /*animated*/) {}
    virtual void ViewDidDisappear(bool /*animated*/) {}

    // Rotation: the older pair of callbacks, or the size transition with its
    // coordinator (null when there is none).
    virtual void WillRotateToInterfaceOrientation(int /*orientation*/, double /*duration*/) {}
    virtual void DidRotateFromInterfaceOrientation(int /*orientation*/) {}
    virtual void ViewWillTransitionToSize(double /*width*/, double /*height*/, TransitionCoordinator* /*coordinator*/)
    {
    }

    // Modal presentation: this controller shows `controller` over its own
    // interface until one of them dismisses it. The leaving side hears
    // will-disappear, the coming side will-appear, then the leaving side
    // did-disappear and the coming side did-appear; the completion runs
    // last. Nothing animates here, so all of it happens before the call
    // returns. Refused (false, no callbacks) for null, for this controller,
    // for one that is already presented or presents one itself, and while
    // this controller already presents one.
    bool PresentViewController(ViewController* controller, bool animated, std::function<void()> completion = {});
    // On a presenting controller: dismisses what it presents, together with
    // anything presented over that (only the one on top was showing, so it
    // and this controller hear the callbacks). On a presented controller
    // that presents nothing: its presenter dismisses it. False when there is
    // nothing to dismiss.
    bool DismissViewController(bool animated, std::function<void()> completion = {});
    ViewController* PresentedViewController() const { return m_Presented; }
    ViewController* PresentingViewController() const { return m_Presenting; }

    // Asks the platform to bring every shown interface to an orientation
    // its controller supports; counted, so tests can see it was asked.
    static void AttemptRotationToDeviceOrientation();
    static int RotationAttempts();

private:
    void* m_View = nullptr;
    int m_InterfaceOrientation = 1;
    bool m_WantsFullScreenLayout = false;
    ViewController* m_Presented = nullptr;
    ViewController* m_Presenting = nullptr;
};

// Whether view changes animate (process-wide).
void SetAnimationsEnabled(bool enabled);
bool AreAnimationsEnabled();
// The orientation of the status bar (process-wide).
void SetStatusBarOrientation(int orientation);
int StatusBarOrientation();
}  // namespace ViewKit
