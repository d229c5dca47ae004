/*
 * Keeps the view tree, the single first responder, image and bundle lookups, and the button's
 * titles and actions. Parent and child views point at each other without owning, so adding,
 * removing and destroying a view each update both sides. Touches go down the tree, shifted by each
 * frame, while rectangles are converted by walking up it. Changes of first responder pass through
 * one function that tells the observer. Buttons choose actions by event mask and run copies of
 * them, since an action may destroy its button.
 */
#include "Platform/ViewKit/View.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "Platform/AppShell/AppShellPaths.h"

namespace ViewKit
{
namespace
{
// Shared by all views and not owned; the destructor clears it when the responder dies.
View* s_FirstResponder = nullptr;
FirstResponderObserver s_FirstResponderObserver = nullptr;

void ChangeFirstResponder(View* current)
{
    View* previous = s_FirstResponder;
    if (previous == current)
        return;
    // Stored before the observer is called, so an observer that asks FirstResponder() gets the new
    // one. Setting the same view again returns above without a notice.
    s_FirstResponder = current;
    if (s_FirstResponderObserver != nullptr)
        s_FirstResponderObserver(previous, current);
}
}  // namespace

View* FirstResponder()
{
    return s_FirstResponder;
}

void SetFirstResponderObserver(FirstResponderObserver observer)
{
    s_FirstResponderObserver = observer;
}

View::~View()
{
    // A destroyed responder must not stay the chain's head.
    if (s_FirstResponder == this)
        ChangeFirstResponder(nullptr);
    // Subviews belong to whoever made them, so they are only unlinked here, not deleted.
    RemoveFromSuperview();
    for (View* subview : m_Subviews)
        subview->m_Superview = nullptr;
}

void View::SetFrame(const Rect& frame)
{
    m_Frame = frame;
    // Only the size carries over: the bounds' origin stays, and subviews keep their frames.
    m_Bounds.width = frame.width;
    m_Bounds.height = frame.height;
    SyncTouchBounds();
}

View* View::HitTest(double x, double y)
{
    // The point is in this view's own coordinates, and the right and bottom edges are outside: a
    // width of 300 takes 299.9 but not 300. As this comes before the subviews, parts of them
    // beyond these bounds get no touches.
    if (m_Hidden || x < 0.0 || y < 0.0 || x >= m_Bounds.width || y >= m_Bounds.height)
        return nullptr;
    // Runs backwards because the last subview is in front.
    for (auto it = m_Subviews.rbegin(); it != m_Subviews.rend(); ++it)
    {
        View* subview = *it;
        const Rect& frame = subview->m_Frame;
        if (View* hit = subview->HitTest(x - frame.x, y - frame.y))
            return hit;
    }
    return this;
}

Rect View::ConvertRectFromWindow(const Rect& rect) const
{
    Rect converted = rect;
    // Stops at the topmost view, whose own frame is not subtracted, since the rectangle is already
    // in its coordinates. The size never changes.
    for (const View* view = this; view->m_Superview != nullptr; view = view->m_Superview)
    {
        converted.x -= view->m_Frame.x;
        converted.y -= view->m_Frame.y;
    }
    return converted;
}

bool View::BecomeFirstResponder()
{
    if (!CanBecomeFirstResponder())
        return false;
    // The view that held the place is not asked; it simply stops being the first responder.
    ChangeFirstResponder(this);
    return true;
}

bool View::ResignFirstResponder()
{
    if (s_FirstResponder != this)
        return false;
    ChangeFirstResponder(nullptr);
    return true;
}

bool View::IsFirstResponder() const
{
    return s_FirstResponder == this;
}

void View::SetCenter(double x, double y)
{
    // Uses the current size, so a frame has to be set before the centre.
    m_Frame.x = x - m_Frame.width / 2.0;
    m_Frame.y = y - m_Frame.height / 2.0;
}

void View::AddSubview(View* view)
{
    if (view == nullptr || view == this)
        return;
    // Leaves the old parent first, so a view is never listed twice. Adding a present subview again
    // moves it to the front.
    view->RemoveFromSuperview();
    m_Subviews.push_back(view);
    view->m_Superview = this;
}

void View::BringSubviewToFront(View* view)
{
    // Looks among direct subviews only; other views are ignored, so this never adds one.
    auto found = std::find(m_Subviews.begin(), m_Subviews.end(), view);
    if (found == m_Subviews.end())
        return;
    m_Subviews.erase(found);
    m_Subviews.push_back(view);
}

void View::RemoveFromSuperview()
{
    if (m_Superview == nullptr)
        return;
    auto& siblings = m_Superview->m_Subviews;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    m_Superview = nullptr;
}

std::shared_ptr<Image> ImageWithContentsOfFile(const std::string& path)
{
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return nullptr;
    // The signature, then the header chunk's width and height (big-endian).
    unsigned char header[24];
    size_t read = fread(header, 1, sizeof(header), file);
    fclose(file);
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // A file shorter than 24 bytes is refused before the rest of the buffer, which would be unset,
    // is compared.
    if (read != sizeof(header) || !std::equal(kSignature, kSignature + 8, header) ||
        !std::equal(header + 12, header + 16, "IHDR"))
        return nullptr;
    // The bytes are widened to unsigned before shifting, so a high first byte cannot overflow an
    // int. The mask clears the top bit, which keeps the result from being negative.
    auto bigEndian = [&](int at)
    {
        return (int)(((unsigned)header[at] << 24 | (unsigned)header[at + 1] << 16 | (unsigned)header[at + 2] << 8 |
                      (unsigned)header[at + 3]) &
                     0x7fffffffu);
    };
    auto image = std::make_shared<Image>();
    image->path = path;
    // The width follows 8 signature bytes, 4 of chunk length and 4 of chunk type, hence offset 16;
    // the height comes 4 bytes later.
    image->width = bigEndian(16);
    image->height = bigEndian(20);
    return image;
}

std::string BundlePathForResource(const char* name, const char* type)
{
    if (name == nullptr || name[0] == 0)
        return std::string();
    std::string path = std::string(VantuGetBundlePath()) + "/" + name;
    if (type != nullptr && type[0] != 0)
        path = path + "." + type;
    // The path is returned only if something exists there, so callers can take an empty string as
    // not found.
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? path : std::string();
}

std::unique_ptr<View> LoadNibNamed(const char* name)
{
    if (BundlePathForResource(name, "nib").empty() && BundlePathForResource(name, "storyboardc").empty())
        return nullptr;
    return std::make_unique<View>();
}
void Button::SetTitle(const std::string& title, int state)
{
    // Removing the old entry first keeps at most one title per state, and an empty title ends up
    // as no entry.
    auto found = std::find_if(m_Titles.begin(), m_Titles.end(),
                              [state](const std::pair<int, std::string>& entry) { return entry.first == state; });
    if (found != m_Titles.end())
        m_Titles.erase(found);
    if (!title.empty())
        m_Titles.emplace_back(state, title);
}

const std::string& Button::TitleForState(int state) const
{
    // Static because a reference to it is returned. The other results point into m_Titles and hold
    // only until the titles change.
    static const std::string kNone;
    const std::string* normal = &kNone;
    for (const auto& entry : m_Titles)
    {
        if (entry.first == state)
            return entry.second;
        if (entry.first == kControlStateNormal)
            normal = &entry.second;
    }
    return *normal;
}

int Button::State() const
{
    // The flags add up, while TitleForState compares the whole value: a button both highlighted
    // and selected does not match a title set for highlighted alone.
    int state = kControlStateNormal;
    if (m_Highlighted)
        state |= kControlStateHighlighted;
    if (!m_Enabled)
        state |= kControlStateDisabled;
    if (m_Selected)
        state |= kControlStateSelected;
    return state;
}

void Button::AddTarget(const void* target, std::function<void()> action, unsigned events)
{
    // Keeps out empty actions, which would throw when called, and entries that no event could
    // reach.
    if (action && events != 0)
        m_Actions.push_back(TargetAction{target, std::move(action), events});
}

void Button::RemoveTarget(const void* target, unsigned events)
{
    // Only the given events are cleared, so a target stays registered for its others; entries left
    // with none are erased below.
    for (TargetAction& entry : m_Actions)
        if (entry.target == target)
            entry.events &= ~events;
    m_Actions.erase(
        std::remove_if(m_Actions.begin(), m_Actions.end(), [](const TargetAction& entry) { return entry.events == 0; }),
        m_Actions.end());
}

void Button::SendActionsForControlEvents(unsigned events)
{
    if (!m_Enabled)
        return;
    // An action may add or remove targets, or destroy the button: run a copy.
    std::vector<std::function<void()>> actions;
    // An entry is copied once even if several of its events match, and the order of adding is
    // kept. Once the first action has run, no member may be touched.
    for (const TargetAction& entry : m_Actions)
        if ((entry.events & events) != 0)
            actions.push_back(entry.action);
    for (const std::function<void()>& action : actions)
        action();
}

size_t Button::ActionCount(unsigned events) const
{
    // Counts entries, not events: one registered for two matching events adds one.
    size_t count = 0;
    for (const TargetAction& entry : m_Actions)
        if ((entry.events & events) != 0)
            ++count;
    return count;
}
}  // namespace ViewKit
