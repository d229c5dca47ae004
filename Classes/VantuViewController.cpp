/*
 * Keeps content orientation in step with the interface and tells the rest of the program about
 * view and rotation events. A rotation arrives through one of the rotation callbacks, which
 * informs the interface rotation handler before and after the turn and switches view animations in
 * between. The older will/did pair and the appearance methods also post notifications, which the
 * listener functions turn into calls on a listener's callbacks. The transform helpers and the
 * lookup table share one orientation numbering and must agree on its angles.
 */
#include "Classes/VantuViewController.h"

#include <cmath>
#include <cstring>

#include "Classes/ShellState.h"
#include "Platform/AppShell/BundleInfo.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Player/PlayerEntryPoints.h"

const char* const kVantuViewWillAppear = "kVantuViewWillAppear";
const char* const kVantuViewDidAppear = "kVantuViewDidAppear";
const char* const kVantuViewWillDisappear = "kVantuViewWillDisappear";
const char* const kVantuViewDidDisappear = "kVantuViewDidDisappear";
const char* const kVantuInterfaceWillChangeOrientation = "kVantuInterfaceWillChangeOrientation";
const char* const kVantuInterfaceDidChangeOrientation = "kVantuInterfaceDidChangeOrientation";

namespace
{
const double kPi = 3.14159265358979323846;

// Orientations 1, 3, 2 and 4 lie a quarter turn apart, at 0, 90, 180 and -90 degrees. The table in
// OrientationAfterTransform relies on the same order.
int RotationDegrees(int orientation)
{
    switch (orientation)
    {
        case 2:
            return 180;
        case 3:
            return 90;
        case 4:
            return -90;
        default:
            return 0;
    }
}

// The object is the root controller at the moment of posting, not the controller that triggered
// it. Without a rotation handler the notification still goes out with a null object, so listeners
// must accept null.
void PostFromRootController(const char* name)
{
    InterfaceRotationHandler* controller = GetInterfaceRotationHandler();
    Foundation::NotificationCenter::Default().Post(
        name, controller != nullptr ? (const void*)controller->RootViewController() : nullptr);
}
}  // namespace

int VantuOrientationToUIKit(int orientation)
{
    return orientation >= 0 && orientation <= 4 ? orientation : 1;
}

int UIKitOrientationToVantu(int orientation)
{
    return orientation >= 0 && orientation <= 4 ? orientation : 1;
}

ViewKit::AffineTransform TransformForOrientation(int orientation)
{
    const int degrees = RotationDegrees(orientation);
    if (degrees == 0)
        return ViewKit::AffineTransformIdentity();
    return ViewKit::AffineTransformMakeRotation(degrees * kPi / 180.0);
}

ViewKit::AffineTransform TransformBetweenOrientations(int from, int to)
{
    // Undoes the first rotation, then applies the second: from 3 to 2 that is -90 and then 180, a
    // turn of +90 degrees.
    return ViewKit::AffineTransformConcat(ViewKit::AffineTransformInvert(TransformForOrientation(from)),
                                          TransformForOrientation(to));
}

int OrientationAfterTransform(int orientation, const ViewKit::AffineTransform& transform)
{
    // A rotation matrix holds the cosine in a and the sine in b, so atan2f recovers the signed
    // angle. Rounding to whole degrees absorbs float error that would fail the exact comparisons
    // below.
    const float radians = atan2f((float)transform.b, (float)transform.a);
    const int degrees = (int)std::lround(radians * 57.29577951308232);
    if (degrees == 0)
        return orientation;
    // A half turn can come out with either sign, so both are accepted. Other angles assert and
    // leave the orientation as it was.
    if (degrees != 90 && degrees != -90 && degrees != 180 && degrees != -180)
    {
        VANTU_ASSERT_MSG(false, "rotDeg == 0 || rotDeg == 90 || rotDeg == -90 || rotDeg == 180 || rotDeg == -180");
        return orientation;
    }
    // Orientation 0 has no column in the table; subtracting one would index before the row.
    if (orientation < 1 || orientation > 4)
    {
        PrintConsole("rotation unhandled: %d\n", degrees);
        return orientation;
    }
    // Rows: +90, -90, 180; columns: orientations 1 to 4.
    static const int kAfter[3][4] = {{3, 4, 2, 1}, {4, 3, 1, 2}, {2, 1, 4, 3}};
    // Only a half turn is left for the last row. Orientation 3 turned by +90 reads row 0, column 2
    // and becomes 2.
    const int row = degrees == 90 ? 0 : degrees == -90 ? 1 : 2;
    return kAfter[row][orientation - 1];
}

bool VantuViewControllerBase::PrefersStatusBarHidden() const
{
    return VantuMainBundleInfo().BoolValue("UIStatusBarHidden", true);
}

int VantuViewControllerBase::PreferredStatusBarStyle() const
{
    const char* value = VantuMainBundleInfo().String("UIStatusBarStyle");
    // The null test must come first, because strcmp cannot take null. A missing or different value
    // gives style 0.
    const bool light = value != nullptr && (strcmp(value, "UIStatusBarStyleBlackOpaque") == 0 ||
                                            strcmp(value, "UIStatusBarStyleBlackTranslucent") == 0);
    return light ? 1 : 0;
}

// The base class runs first, so listeners hear of the event after its own handling. The other
// three appearance methods keep this order.
void VantuViewControllerBase::ViewWillAppear(bool animated)
{
    ViewController::ViewWillAppear(animated);
    PostFromRootController(kVantuViewWillAppear);
}

void VantuViewControllerBase::ViewDidAppear(bool animated)
{
    ViewController::ViewDidAppear(animated);
    PostFromRootController(kVantuViewDidAppear);
}

void VantuViewControllerBase::ViewWillDisappear(bool animated)
{
    ViewController::ViewWillDisappear(animated);
    PostFromRootController(kVantuViewWillDisappear);
}

void VantuViewControllerBase::ViewDidDisappear(bool animated)
{
    ViewController::ViewDidDisappear(animated);
    PostFromRootController(kVantuViewDidDisappear);
}

// Systems from 8.0 on rotate through the size transition only; older ones
// through the will/did pair, the only path that posts the orientation
// notifications.
void VantuRotationWillRotate(ViewKit::ViewController& /*controller*/, int orientation, double /*duration*/)
{
    if (!GetShellState().isAtLeastIOS8)
    {
        // Animations stay on during the turn only if the player uses the system's autorotation.
        // VantuRotationDidRotate switches them back on, so the two callbacks must come as a pair.
        ViewKit::SetAnimationsEnabled(PlayerUseOSAutorotation() != 0);
        if (InterfaceRotationHandler* controller = GetInterfaceRotationHandler())
            controller->InterfaceWillChangeOrientationTo(orientation);
        PostFromRootController(kVantuInterfaceWillChangeOrientation);
    }
}

void VantuRotationDidRotate(ViewKit::ViewController& /*controller*/, int orientation)
{
    if (!GetShellState().isAtLeastIOS8)
    {
        InterfaceRotationHandler* controller = GetInterfaceRotationHandler();
        if (controller != nullptr)
        {
            // Layout comes first, so the handler hears of the finished turn with the root view
            // already laid out. The orientation passed on is the one being left.
            controller->LayoutRootView();
            controller->InterfaceDidChangeOrientationFrom(orientation);
        }
        PostFromRootController(kVantuInterfaceDidChangeOrientation);
        ViewKit::SetAnimationsEnabled(true);
    }
}

void VantuRotationWillTransitionToSize(ViewKit::ViewController& controller, ViewKit::TransitionCoordinator* coordinator)
{
    if (GetShellState().isAtLeastIOS8)
    {
        // Read before the transition, because the completion must report the orientation being
        // left.
        const int current = UIKitOrientationToVantu(controller.InterfaceOrientation());
        // Without a coordinator the transform is all zeros: no rotation.
        const ViewKit::AffineTransform none = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
        // From orientation 1, a target transform of +90 degrees gives 3.
        const int target =
            OrientationAfterTransform(current, coordinator != nullptr ? coordinator->TargetTransform() : none);
        ViewKit::SetAnimationsEnabled(PlayerUseOSAutorotation() != 0);
        if (InterfaceRotationHandler* controller = GetInterfaceRotationHandler())
            controller->InterfaceWillChangeOrientationTo(VantuOrientationToUIKit(target));
        // Captures just the number and looks the handler up again when it runs, since the
        // transition may end later.
        auto completion = [current]()
        {
            if (InterfaceRotationHandler* controller = GetInterfaceRotationHandler())
            {
                controller->LayoutRootView();
                controller->InterfaceDidChangeOrientationFrom(VantuOrientationToUIKit(current));
            }
            ViewKit::SetAnimationsEnabled(true);
        };
        // With no coordinator to call the completion, it runs at once; otherwise the handler would
        // miss the end of the turn and animations could stay off.
        if (coordinator != nullptr)
            coordinator->AnimateAlongsideTransition(nullptr, completion);
        else
            completion();
    }
}

void ClassCopyInstanceMethod(VantuAnswerCopyingController* target, const ViewKit::ViewController* source,
                             ControllerAnswer answer)
{
    // A controller that was its own source would call its own method without end. Such a request
    // changes nothing, so a source set earlier stays.
    if (target == nullptr || source == target)
        return;
    target->m_Sources[int(answer)] = source;
}

// The source is asked afresh on each call, so a change in its answer shows here at once. The other
// three answers work the same way.
bool VantuAnswerCopyingController::ShouldAutorotate() const
{
    const ViewKit::ViewController* source = m_Sources[int(ControllerAnswer::kShouldAutorotate)];
    return source != nullptr ? source->ShouldAutorotate() : ViewController::ShouldAutorotate();
}

int VantuAnswerCopyingController::SupportedInterfaceOrientations() const
{
    const ViewKit::ViewController* source = m_Sources[int(ControllerAnswer::kSupportedInterfaceOrientations)];
    return source != nullptr ? source->SupportedInterfaceOrientations()
                             : ViewController::SupportedInterfaceOrientations();
}

bool VantuAnswerCopyingController::PrefersStatusBarHidden() const
{
    const ViewKit::ViewController* source = m_Sources[int(ControllerAnswer::kPrefersStatusBarHidden)];
    return source != nullptr ? source->PrefersStatusBarHidden() : ViewController::PrefersStatusBarHidden();
}

int VantuAnswerCopyingController::PreferredStatusBarStyle() const
{
    const ViewKit::ViewController* source = m_Sources[int(ControllerAnswer::kPreferredStatusBarStyle)];
    return source != nullptr ? source->PreferredStatusBarStyle() : ViewController::PreferredStatusBarStyle();
}

int VantuDefaultViewController::SupportedInterfaceOrientations() const
{
    VANTU_ASSERT_MSG(PlayerIsAutoRotation() != 0,
                     "VantuDefaultViewController should be used only if vantu is set to autorotate");
    // Each allowed orientation sets the bit of its number: 1 and 3 give 2 | 8 = 10. With none
    // allowed the mask is 0.
    int mask = 0;
    for (int orientation = 1; orientation <= 4; ++orientation)
        if (PlayerIsOrientationAllowed(orientation))
            mask |= OrientationMask(VantuOrientationToUIKit(orientation));
    return mask;
}

namespace
{
typedef std::function<void(const void*)> VantuViewControllerListener::*ListenerSlot;
struct ListenerRow
{
    const char* const* name;
    ListenerSlot slot;
};
// Adding and removing both walk this table, so one row is enough to have a notification registered
// and removed.
const ListenerRow kListenerRows[] = {
    {&kVantuViewWillAppear, &VantuViewControllerListener::viewWillAppear},
    {&kVantuViewDidAppear, &VantuViewControllerListener::viewDidAppear},
    {&kVantuViewWillDisappear, &VantuViewControllerListener::viewWillDisappear},
    {&kVantuViewDidDisappear, &VantuViewControllerListener::viewDidDisappear},
    {&kVantuInterfaceWillChangeOrientation, &VantuViewControllerListener::interfaceWillChangeOrientation},
    {&kVantuInterfaceDidChangeOrientation, &VantuViewControllerListener::interfaceDidChangeOrientation},
};
}  // namespace

void VantuAddViewControllerListener(VantuViewControllerListener* listener)
{
    if (listener == nullptr)
        return;
    for (const ListenerRow& row : kListenerRows)
    {
        // A callback filled in after this call is not heard until the listener is added again.
        if (!(listener->*row.slot))
            continue;
        const ListenerSlot slot = row.slot;
        // The observer keeps the raw listener pointer, so the listener must be removed before it
        // is destroyed.
        Foundation::NotificationCenter::Default().AddObserver(
            listener, *row.name, nullptr,
            [listener, slot](const Foundation::Notification& notification)
            {
                // Tested again because the callback may have been cleared since registration, and
                // calling an empty std::function throws.
                if (listener->*slot)
                    (listener->*slot)(notification.object);
            });
    }
}

// Does not test the callbacks, so one cleared after registration still has its observer removed.
void VantuRemoveViewControllerListener(VantuViewControllerListener* listener)
{
    for (const ListenerRow& row : kListenerRows)
        Foundation::NotificationCenter::Default().RemoveObserver(listener, *row.name);
}

void VantuAttemptRotation()
{
    ViewKit::ViewController::AttemptRotationToDeviceOrientation();
}
