#include "Platform/ViewKit/ViewController.h"

#include <cmath>

#include "Platform/ViewKit/View.h"

namespace ViewKit
{
namespace
{
bool s_AnimationsEnabled = true;
int s_StatusBarOrientation = 1;
int s_RotationAttempts = 0;
bool s_StatusBarHidden = false;
Window* s_KeyWindow = nullptr;
}  // namespace

AffineTransform AffineTransformIdentity()
{
    return {1.0, 0.0, 0.0, 1.0, 0.0, 0.0};
}

AffineTransform AffineTransformMakeRotation(double radians)
{
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    return {c, s, -s, c, 0.0, 0.0};
}

AffineTransform AffineTransformConcat(const AffineTransform& t1, const AffineTransform& t2)
{
    return {t1.a * t2.a + t1.b * t2.c, t1.a * t2.b + t1.b * t2.d,           t1.c * t2.a + t1.d * t2.c,
            t1.c * t2.b + t1.d * t2.d, t1.tx * t2.a + t1.ty * t2.c + t2.tx, t1.tx * t2.b + t1.ty * t2.d + t2.ty};
}

AffineTransform AffineTransformInvert(const AffineTransform& t)
{
    const double determinant = t.a * t.d - t.b * t.c;
    if (determinant == 0.0)
        return t;
    const double a = t.d / determinant;
    const double b = -t.b / determinant;
    const double c = -t.c / determinant;
    const double d = t.a / determinant;
    return {a, b, c, d, -(t.tx * a + t.ty * c), -(t.tx * b + t.ty * d)};
}

void TransitionCoordinator::AnimateAlongsideTransition(std::function<void()> animation,
                                                       std::function<void()> completion)
{
    // Nothing animates here: the animation block runs at once.
    if (animation)
        animation();
    if (completion)
        m_Completions.push_back(std::move(completion));
}

void TransitionCoordinator::Complete()
{
    std::vector<std::function<void()>> completions;
    completions.swap(m_Completions);
    for (std::function<void()>& completion : completions)
        completion();
}

ViewController::~ViewController()
{
    if (m_Presented != nullptr)
        m_Presented->m_Presenting = nullptr;
    if (m_Presenting != nullptr)
        m_Presenting->m_Presented = nullptr;
}

bool ViewController::PresentViewController(ViewController* controller, bool animated, std::function<void()> completion)
{
    if (controller == nullptr || controller == this || m_Presented != nullptr || controller->m_Presenting != nullptr ||
        controller->m_Presented != nullptr)
        return false;
    m_Presented = controller;
    controller->m_Presenting = this;
    ViewWillDisappear(animated);
    controller->ViewWillAppear(animated);
    ViewDidDisappear(animated);
    controller->ViewDidAppear(animated);
    if (completion)
        completion();
    return true;
}

bool ViewController::DismissViewController(bool animated, std::function<void()> completion)
{
    if (m_Presented == nullptr)
    {
        if (m_Presenting == nullptr)
            return false;
        return m_Presenting->DismissViewController(animated, std::move(completion));
    }
    ViewController* top = m_Presented;
    while (top->m_Presented != nullptr)
        top = top->m_Presented;
    top->ViewWillDisappear(animated);
    ViewWillAppear(animated);
    // Unlinked before the did-callbacks, so a controller that presents again
    // from its did-appear (or did-disappear) finds this one free.
    ViewController* link = m_Presented;
    m_Presented = nullptr;
    while (link != nullptr)
    {
        ViewController* next = link->m_Presented;
        link->m_Presenting = nullptr;
        link->m_Presented = nullptr;
        link = next;
    }
    top->ViewDidDisappear(animated);
    ViewDidAppear(animated);
    if (completion)
        completion();
    return true;
}

void ViewController::AttemptRotationToDeviceOrientation()
{
    ++s_RotationAttempts;
}

int ViewController::RotationAttempts()
{
    return s_RotationAttempts;
}

void Window::SetRootViewController(ViewController* controller)
{
    if (controller == m_Root)
        return;
    ViewController* old = m_Root;
    if (m_Visible && old != nullptr)
        old->ViewWillDisappear(false);
    if (m_Visible && controller != nullptr)
        controller->ViewWillAppear(false);
    m_Root = controller;
    if (m_Visible && old != nullptr)
        old->ViewDidDisappear(false);
    if (m_Visible && controller != nullptr)
        controller->ViewDidAppear(false);
}

Window::~Window()
{
    if (s_KeyWindow == this)
        s_KeyWindow = nullptr;
}

Window* KeyWindow()
{
    return s_KeyWindow;
}

void Window::MakeKeyAndVisible()
{
    s_KeyWindow = this;
    if (m_Visible)
        return;
    m_Visible = true;
    if (m_Root != nullptr)
    {
        m_Root->ViewWillAppear(false);
        m_Root->ViewDidAppear(false);
    }
}

void SetAnimationsEnabled(bool enabled)
{
    s_AnimationsEnabled = enabled;
}

bool AreAnimationsEnabled()
{
    return s_AnimationsEnabled;
}

void SetStatusBarOrientation(int orientation)
{
    s_StatusBarOrientation = orientation;
}

int StatusBarOrientation()
{
    return s_StatusBarOrientation;
}
void SetStatusBarHidden(bool hidden)
{
    s_StatusBarHidden = hidden;
}

bool IsStatusBarHidden()
{
    return s_StatusBarHidden;
}
}  // namespace ViewKit
