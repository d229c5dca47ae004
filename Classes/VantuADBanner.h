#pragma once

#include <memory>

#include "Classes/VantuViewController.h"
#include "Platform/Ads/Ads.h"
#include "Platform/ViewKit/View.h"

// The banner as a view of the shell: placed in its parent's hierarchy and
// known to the engine's touch processing.
class VantuADBannerView : public ViewKit::View, public Ads::BannerView
{
public:
    explicit VantuADBannerView(int adType) : Ads::BannerView(adType) {}
};

// One banner laid over a parent view at an anchor. Layout codes: -1 places
// it by a manual centre; otherwise bits 0-1 give the vertical anchor (0 top,
// 1 bottom, 2 centre, 3 manual) and bits 2-3 the horizontal one (0 left, 1
// right, 2 centre, 3 manual). A standard banner counts bit 0 of the vertical
// anchor only and is always centred across; a medium rectangle counts both
// in full. A banner not showing sits wholly below its parent's bottom edge;
// it is hidden during rotations.
class VantuADBanner : public Ads::BannerViewDelegate
{
public:
    VantuADBanner(ViewKit::View* parent, int layout, int type = Ads::kAdTypeBanner);
    ~VantuADBanner() override;
    VantuADBanner(const VantuADBanner&) = delete;
    VantuADBanner& operator=(const VantuADBanner&) = delete;

    void LayoutBanner(int layout);
    void PositionForUserLayout(double x, double y);
    void ShowBanner(bool show);
    bool AdVisible() const { return _showingBanner; }
    VantuADBannerView& View() const { return *_view; }

    // The banner's centre in a parent of the given size, by the rules above,
    // for the banner's size in it.
    double LayoutXImpl(const ViewKit::View& parent) const;
    double LayoutYImpl(const ViewKit::View& parent) const;

    void BannerViewDidLoadAd(Ads::BannerView& banner) override;
    void BannerViewDidFailToReceiveAd(Ads::BannerView& banner, const std::string& description) override;
    bool BannerViewActionShouldBegin(Ads::BannerView& banner, bool willLeaveApplication) override;
    void BannerViewActionDidFinish(Ads::BannerView& banner) override;

private:
    void InitImpl(ViewKit::View* parent, int layout, int type);
    void LayoutBannerImpl();
    Ads::Size FittedSize(const ViewKit::View& parent) const;
    void InterfaceWillChangeOrientation();
    void InterfaceDidChangeOrientation();

    std::unique_ptr<VantuADBannerView> _view;
    double _userLayoutCenterX = 0.0;
    double _userLayoutCenterY = 0.0;
    int32_t _bannerLayout = 0;
    bool _showingBanner = false;
    VantuViewControllerListener m_Listener;
};
