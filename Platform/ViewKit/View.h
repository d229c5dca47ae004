#pragma once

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
    void SetRootViewController(ViewController* controller);
    ViewController* RootViewController() const { return m_Root; }
    void MakeKeyAndVisible();
    bool IsKeyAndVisible() const { return m_Visible; }

private:
    ViewController* m_Root = nullptr;
    bool m_Visible = false;
};

// The application bundle's resources: the path of "<name>.<type>" in the
// bundle folder, empty when there is no such file.
std::string BundlePathForResource(const char* name, const char* type);
// The first object of an interface file of the bundle ("<name>.nib" or a
// compiled storyboard "<name>.storyboardc"): a plain view that stands for
// its content, which this host does not draw; null when there is none.
std::unique_ptr<View> LoadNibNamed(const char* name);
}  // namespace ViewKit
