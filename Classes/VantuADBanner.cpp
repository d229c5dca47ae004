/*
 * Keeps one ad banner in place over its parent view by turning a layout code, a manual centre and
 * a showing flag into a frame. A change to any of these ends in LayoutBannerImpl, which does
 * nothing while the view has no parent. Construction hands raw pointers to the view controller's
 * listeners, the ad view and the engine's touch handling, and the destructor takes them back
 * before the view goes. Ad events arrive as delegate calls that inform the engine or pause the
 * player.
 */
#include "Classes/VantuADBanner.h"

#include "Platform/ViewKit/View.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Player/PlayerEntryPoints.h"

namespace
{
const int kManualLayout = -1;
enum Anchor
{
    kAnchorStart = 0,  // top, left
    kAnchorEnd = 1,    // bottom, right
    kAnchorCentre = 2,
    kAnchorManual = 3,
};
// The host's screen has one pixel per point.
const double kMainScreenScale = 1.0;
}  // namespace

VantuADBanner::VantuADBanner(ViewKit::View* parent, int layout, int type)
{
    InitImpl(parent, layout, type);
}

void VantuADBanner::InitImpl(ViewKit::View* parent, int layout, int type)
{
    // The callbacks hold this object's address, so the listener has to be removed before the
    // object ends.
    m_Listener.interfaceWillChangeOrientation = [this](const void*) { InterfaceWillChangeOrientation(); };
    m_Listener.interfaceDidChangeOrientation = [this](const void*) { InterfaceDidChangeOrientation(); };
    VantuAddViewControllerListener(&m_Listener);

    _view = std::make_unique<VantuADBannerView>(type);
    _view->SetContentScaleFactor(kMainScreenScale);
    if (parent != nullptr)
        _view->SetBounds(parent->Bounds());
    _view->SetAutoresizingMask(ViewKit::kFlexibleWidth | ViewKit::kFlexibleHeight);
    _view->SetDelegate(this);

    _bannerLayout = layout;
    _showingBanner = false;

    // Has to come before the layout, which finds the parent through the view's superview.
    if (parent != nullptr)
        parent->AddSubview(_view.get());
    LayoutBannerImpl();
    // Touches on the banner are located in the main view's coordinates.
    PlayerAddShellListener(_view.get(), 1);
}

VantuADBanner::~VantuADBanner()
{
    // The view is released last because the steps before it still need it.
    VantuRemoveViewControllerListener(&m_Listener);
    PlayerRemoveShellListener(_view.get());
    _view->SetDelegate(nullptr);
    _view->RemoveFromSuperview();
    _view.reset();
}

Ads::Size VantuADBanner::FittedSize(const ViewKit::View& parent) const
{
    return _view->SizeThatFits(Ads::Size{parent.Bounds().width, parent.Bounds().height});
}

// The centre is computed for the size the banner takes in the parent, so a
// banner is in place from its first layout (it is made at the parent's size).
double VantuADBanner::LayoutXImpl(const ViewKit::View& parent) const
{
    const double parentWidth = parent.Bounds().width;
    const double width = FittedSize(parent).width;
    const bool rectangle = _view->AdType() == Ads::kAdTypeMediumRectangle;
    if (_bannerLayout == kManualLayout)
        return rectangle ? _userLayoutCenterX : parentWidth / 2.0;
    if (!rectangle)
        return parentWidth / 2.0;
    // Layout 9, binary 1001, gives 9 >> 2 = 2 here, centred across, and its low bits give 1, the
    // bottom.
    switch ((_bannerLayout >> 2) & 3)
    {
        case kAnchorStart:
            return width / 2.0;
        case kAnchorEnd:
            return parentWidth - width / 2.0;
        case kAnchorCentre:
            return parentWidth / 2.0;
        default:
            return _userLayoutCenterX;
    }
}

double VantuADBanner::LayoutYImpl(const ViewKit::View& parent) const
{
    const double parentHeight = parent.Bounds().height;
    const double height = FittedSize(parent).height;
    // In a parent 480 high, a banner 50 high gets its centre at 530 and so its top edge at 505,
    // below the parent.
    if (!_showingBanner)
        return parentHeight + height;
    // Has to come before the bits are read: -1 has them all set, so a standard banner would get -1
    // & 1 = 1, the bottom, instead of the manual centre.
    if (_bannerLayout == kManualLayout)
        return _userLayoutCenterY;
    // Code 2 centres a rectangle, but for a standard banner 2 & 1 = 0 places it at the top.
    const int vertical = _view->AdType() == Ads::kAdTypeMediumRectangle ? (_bannerLayout & 3) : (_bannerLayout & 1);
    switch (vertical)
    {
        case kAnchorStart:
            return height / 2.0;
        case kAnchorEnd:
            return parentHeight - height / 2.0;
        case kAnchorCentre:
            return parentHeight / 2.0;
        default:
            return _userLayoutCenterY;
    }
}

void VantuADBanner::LayoutBannerImpl()
{
    ViewKit::View* parent = _view->Superview();
    if (parent == nullptr)
        return;
    const double x = LayoutXImpl(*parent);
    const double y = LayoutYImpl(*parent);
    const Ads::Size size = FittedSize(*parent);
    // Read before the frame changes, so that the bounds keep their origin and only the size is
    // replaced.
    const ViewKit::Rect bounds = _view->Bounds();
    _view->SetFrame(ViewKit::Rect{x - size.width / 2.0, y - size.height / 2.0, size.width, size.height});
    _view->SetBounds(ViewKit::Rect{bounds.x, bounds.y, size.width, size.height});
    parent->LayoutSubviews();
}

void VantuADBanner::LayoutBanner(int layout)
{
    _bannerLayout = layout;
    LayoutBannerImpl();
}

void VantuADBanner::PositionForUserLayout(double x, double y)
{
    // With an anchored layout the centre is only remembered, until a manual code asks for it.
    _userLayoutCenterX = x;
    _userLayoutCenterY = y;
    LayoutBannerImpl();
}

void VantuADBanner::ShowBanner(bool show)
{
    // Unhidden even when show is false: such a banner is moved out below the parent, not hidden.
    _view->SetHidden(false);
    _showingBanner = show;
    LayoutBannerImpl();
}

void VantuADBanner::InterfaceWillChangeOrientation()
{
    _view->SetHidden(true);
}

void VantuADBanner::InterfaceDidChangeOrientation()
{
    // A banner not showing stays hidden until the next ShowBanner; its place is still computed
    // anew for the parent's new size.
    if (_showingBanner)
        _view->SetHidden(false);
    LayoutBannerImpl();
}

void VantuADBanner::BannerViewDidLoadAd(Ads::BannerView&)
{
    // Whether it shows stays the engine's decision.
    PlayerAdBannerDidLoad();
}

void VantuADBanner::BannerViewDidFailToReceiveAd(Ads::BannerView&, const std::string& description)
{
    PrintConsole("ADBannerView error: %s\n", description.c_str());
    // AdVisible is false from here until the engine calls for the banner again.
    _showingBanner = false;
    LayoutBannerImpl();
}

bool VantuADBanner::BannerViewActionShouldBegin(Ads::BannerView&, bool willLeaveApplication)
{
    // An action inside the application holds the player until BannerViewActionDidFinish; one that
    // leaves it does not pause here.
    if (!willLeaveApplication)
        PlayerSetPaused(1);
    return true;
}

void VantuADBanner::BannerViewActionDidFinish(Ads::BannerView&)
{
    PlayerSetPaused(0);
    PlayerAdBannerActionDidFinish();
}
