#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Touch/PlatformTouch.h"
#include "Platform/ViewKit/ViewController.h"

namespace ViewKit
{
struct Rect
{
    double x = 0.0, y = 0.0, width = 0.0, height = 0.0;
};

// A colour's components, 0 to 1; the clear colour has alpha 0.
struct Color
{
    double red = 0.0, green = 0.0, blue = 0.0, alpha = 0.0;
    bool operator==(const Color& other) const
    {
        return red == other.red && green == other.green && blue == other.blue && alpha == other.alpha;
    }
};
inline Color ClearColor()
{
    return Color{};
}
inline Color WhiteColor()
{
    return Color{1.0, 1.0, 1.0, 1.0};
}

// The autoresizing bits the shell uses.
enum AutoresizingMask
{
    kFlexibleWidth = 1 << 1,
    kFlexibleHeight = 1 << 4,
};

// A view in a hierarchy: its frame in the superview, its bounds, transform
// and scale, and its subviews in back-to-front order. Superviews do not own
// their subviews (whoever made a view keeps it); a view leaves its
// superview, and its subviews leave it, when it is destroyed. Nothing is
// drawn on this host. A view is a touch kit view too, so touches can land on
// it; its touch bounds follow its bounds.
class View : public TouchKit::PlatformView
{
public:
    View() = default;
    explicit View(const Rect& frame) : m_Frame(frame), m_Bounds{0.0, 0.0, frame.width, frame.height}
    {
        SyncTouchBounds();
    }
    virtual ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    const Rect& Frame() const { return m_Frame; }
    void SetFrame(const Rect& frame);
    const Rect& Bounds() const { return m_Bounds; }
    void SetBounds(const Rect& bounds)
    {
        m_Bounds = bounds;
        SyncTouchBounds();
    }
    bool IsHidden() const { return m_Hidden; }
    void SetHidden(bool hidden) { m_Hidden = hidden; }
    // Views have none (clear) until one is set.
    const Color& BackgroundColor() const { return m_BackgroundColor; }
    void SetBackgroundColor(const Color& color) { m_BackgroundColor = color; }
    const AffineTransform& Transform() const { return m_Transform; }
    void SetTransform(const AffineTransform& transform) { m_Transform = transform; }
    double ContentScaleFactor() const { return m_ContentScaleFactor; }
    void SetContentScaleFactor(double scale) { m_ContentScaleFactor = scale; }
    int AutoresizingMask() const { return m_AutoresizingMask; }
    void SetAutoresizingMask(int mask) { m_AutoresizingMask = mask; }
    bool AutoresizesSubviews() const { return m_AutoresizesSubviews; }
    void SetAutoresizesSubviews(bool autoresizes) { m_AutoresizesSubviews = autoresizes; }
    double CenterX() const { return m_Frame.x + m_Frame.width / 2.0; }
    double CenterY() const { return m_Frame.y + m_Frame.height / 2.0; }
    void SetCenter(double x, double y);

    View* Superview() const { return m_Superview; }
    const std::vector<View*>& Subviews() const { return m_Subviews; }
    // Moves the view from any other superview to the front of this one.
    void AddSubview(View* view);
    void BringSubviewToFront(View* view);
    void RemoveFromSuperview();

    // The platform lays a view out before it is shown; tests call it.
    virtual void LayoutSubviews() {}

    // The frontmost visible view under a point given in this view's bounds,
    // this view when no subview holds it; null when the point is outside.
    View* HitTest(double x, double y);
    // A rectangle in window coordinates (the outermost superview's) in this
    // view's coordinates.
    Rect ConvertRectFromWindow(const Rect& rect) const;

    // The responder chain's head: at most one view of the process is the
    // first responder. Only views that accept it (text inputs) become it.
    virtual bool CanBecomeFirstResponder() const { return false; }
    bool BecomeFirstResponder();
    bool ResignFirstResponder();
    bool IsFirstResponder() const;

private:
    void SyncTouchBounds()
    {
        boundsWidth = (float)m_Bounds.width;
        boundsHeight = (float)m_Bounds.height;
    }

    Rect m_Frame;
    Rect m_Bounds;
    AffineTransform m_Transform = AffineTransformIdentity();
    double m_ContentScaleFactor = 1.0;
    int m_AutoresizingMask = 0;
    bool m_AutoresizesSubviews = false;
    bool m_Hidden = false;
    Color m_BackgroundColor;
    View* m_Superview = nullptr;
    std::vector<View*> m_Subviews;
};

// The first responder, or null. The observer (one, the keyboard kit's) hears
// every change, with the view that gave it up and the one that took it.
View* FirstResponder();
typedef void (*FirstResponderObserver)(View* previous, View* current);
void SetFirstResponderObserver(FirstResponderObserver observer);

// A picture loaded from a file: its path, and the size a PNG header gives.
struct Image
{
    std::string path;
    int width = 0;
    int height = 0;
};
// Null when the file cannot be read or is not a PNG picture.
std::shared_ptr<Image> ImageWithContentsOfFile(const std::string& path);

class ImageView : public View
{
public:
    ImageView() = default;
    explicit ImageView(std::shared_ptr<Image> image) { SetImage(std::move(image)); }
    const std::shared_ptr<Image>& GetImage() const { return m_Image; }
    void SetImage(std::shared_ptr<Image> image) { m_Image = std::move(image); }

private:
    std::shared_ptr<Image> m_Image;
};

// The spinning indicator: its style, and whether it spins.
class ActivityIndicatorView : public View
{
public:
    explicit ActivityIndicatorView(int style) : m_Style(style) {}
    int Style() const { return m_Style; }
    void StartAnimating() { m_Animating = true; }
    void StopAnimating() { m_Animating = false; }
    bool IsAnimating() const { return m_Animating; }

private:
    int m_Style;
    bool m_Animating = false;
};

// A window: its root view controller is shown while the window is visible.
// Replacing the root of a visible window makes the old controller disappear
// and the new one appear, in the platform's order.
class Window : public View
{
public:
    Window() = default;
    ~Window() override;
    void SetRootViewController(ViewController* controller);
    ViewController* RootViewController() const { return m_Root; }
    // Makes this the application's key window, in place of any other.
    void MakeKeyAndVisible();
    bool IsKeyAndVisible() const { return m_Visible; }

private:
    ViewController* m_Root = nullptr;
    bool m_Visible = false;
};
// The window last made key and visible while it exists; null before any.
Window* KeyWindow();

// The status bar's hidden flag (process-wide); shown until hidden.
void SetStatusBarHidden(bool hidden);
bool IsStatusBarHidden();

// The states a control's look can be set for, and the events it sends.
enum ControlState
{
    kControlStateNormal = 0,
    kControlStateHighlighted = 1 << 0,
    kControlStateDisabled = 1 << 1,
    kControlStateSelected = 1 << 2,
};
enum ControlEvent
{
    kControlEventTouchDown = 1 << 0,
    kControlEventTouchDownRepeat = 1 << 1,
    kControlEventTouchDragInside = 1 << 2,
    kControlEventTouchDragOutside = 1 << 3,
    kControlEventTouchDragEnter = 1 << 4,
    kControlEventTouchDragExit = 1 << 5,
    kControlEventTouchUpInside = 1 << 6,
    kControlEventTouchUpOutside = 1 << 7,
    kControlEventTouchCancel = 1 << 8,
};
enum ButtonType
{
    kButtonTypeCustom = 0,
    kButtonTypeRoundedRect = 1,
};

// A button: its type, a title per state, and actions sent to targets for
// the control events each was added for. Nothing tracks touches on this
// host: whoever drives the button (the host layer, a test) sends the
// events.
class Button : public View
{
public:
    explicit Button(int buttonType) : m_ButtonType(buttonType) {}
    int GetButtonType() const { return m_ButtonType; }

    // An empty title takes the state's own title away.
    void SetTitle(const std::string& title, int state);
    // The state's title, else the normal state's (as the platform falls
    // back); empty when neither is set.
    const std::string& TitleForState(int state) const;
    // The title the button shows in its current state.
    const std::string& CurrentTitle() const { return TitleForState(State()); }

    bool IsEnabled() const { return m_Enabled; }
    void SetEnabled(bool enabled) { m_Enabled = enabled; }
    bool IsHighlighted() const { return m_Highlighted; }
    void SetHighlighted(bool highlighted) { m_Highlighted = highlighted; }
    bool IsSelected() const { return m_Selected; }
    void SetSelected(bool selected) { m_Selected = selected; }
    int State() const;

    // The action runs, for its target, on every event of the mask sent
    // later; adding the same target twice for an event keeps both actions.
    void AddTarget(const void* target, std::function<void()> action, unsigned events);
    // Takes the target's actions off the events of the mask.
    void RemoveTarget(const void* target, unsigned events);
    // Runs the actions of these events in the order they were added; a
    // disabled button sends nothing.
    void SendActionsForControlEvents(unsigned events);
    size_t ActionCount(unsigned events) const;

private:
    struct TargetAction
    {
        const void* target;
        std::function<void()> action;
        unsigned events;
    };
    int m_ButtonType;
    bool m_Enabled = true;
    bool m_Highlighted = false;
    bool m_Selected = false;
    std::vector<std::pair<int, std::string>> m_Titles;
    std::vector<TargetAction> m_Actions;
};

// The application bundle's resources: the path of "<name>.<type>" in the
// bundle folder, empty when there is no such file.
std::string BundlePathForResource(const char* name, const char* type);
// The first object of an interface file of the bundle ("<name>.nib" or a
// compiled storyboard "<name>.storyboardc"): a plain view that stands for
// its content, which this host does not draw; null when there is none.
std::unique_ptr<View> LoadNibNamed(const char* name);
}  // namespace ViewKit
