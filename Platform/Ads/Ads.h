#pragma once

#include <string>

// Our stand-in for the platform's ad service: a banner of one of two sizes
// and a full-screen ad, with the delegate calls the service makes as ads
// load, fail and are acted on. What the service does is decided by the
// installed backend (ScriptedBackend.h); without one no ad ever loads, as
// on this host, which has no ad network. Main thread only. The kit knows
// nothing of views: the host places the banner by the size it asks for and
// shows the full-screen ad through the controller it presents from.
namespace Ads
{
enum AdType
{
    kAdTypeBanner = 0,
    kAdTypeMediumRectangle = 1,
};

struct Size
{
    double width = 0.0;
    double height = 0.0;
};

class BannerView;
class InterstitialAd;

class BannerViewDelegate
{
public:
    virtual ~BannerViewDelegate() = default;
    virtual void BannerViewDidLoadAd(BannerView& /*banner*/) {}
    virtual void BannerViewDidFailToReceiveAd(BannerView& /*banner*/, const std::string& /*description*/) {}
    // Whether the action (the user tapped the ad) may run; leaving says it
    // runs outside the application.
    virtual bool BannerViewActionShouldBegin(BannerView& /*banner*/, bool /*willLeaveApplication*/) { return true; }
    virtual void BannerViewActionDidFinish(BannerView& /*banner*/) {}
};

// A banner of the standard type (its parent's width by 50 points) or a
// medium rectangle (300 by 250 points). Created, it asks the backend for an
// ad.
class BannerView
{
public:
    // A type other than the two is taken as the standard banner.
    explicit BannerView(int adType);
    virtual ~BannerView();
    BannerView(const BannerView&) = delete;
    BannerView& operator=(const BannerView&) = delete;

    int AdType() const { return m_AdType; }
    // The size the banner takes in a parent of the given size.
    Size SizeThatFits(const Size& parent) const;
    BannerViewDelegate* Delegate() const { return m_Delegate; }
    void SetDelegate(BannerViewDelegate* delegate) { m_Delegate = delegate; }
    bool IsBannerLoaded() const { return m_Loaded; }
    bool IsBannerViewActionInProgress() const { return m_ActionInProgress; }

private:
    friend class ScriptedBackend;
    int m_AdType;
    BannerViewDelegate* m_Delegate = nullptr;
    bool m_Loaded = false;
    bool m_ActionInProgress = false;
};

class InterstitialAdDelegate
{
public:
    virtual ~InterstitialAdDelegate() = default;
    virtual void InterstitialAdDidLoad(InterstitialAd& /*ad*/) {}
    virtual void InterstitialAdDidFail(InterstitialAd& /*ad*/, const std::string& /*description*/) {}
    // The loaded ad expired.
    virtual void InterstitialAdDidUnload(InterstitialAd& /*ad*/) {}
    virtual bool InterstitialAdActionShouldBegin(InterstitialAd& /*ad*/, bool /*willLeaveApplication*/) { return true; }
    virtual void InterstitialAdActionDidFinish(InterstitialAd& /*ad*/) {}
};

// What a full-screen ad is shown from: the host's view controller, which
// puts the ad's screen over its own interface and takes it away again.
class PresentingController
{
public:
    virtual ~PresentingController() = default;
    // False when the controller cannot show it.
    virtual bool PresentAdScreen(InterstitialAd& ad) = 0;
    virtual void DismissAdScreen(InterstitialAd& ad) = 0;
};

// A full-screen ad. Created, it asks the backend for an ad; shown once
// loaded, it stays until the user closes it or its action finishes.
class InterstitialAd
{
public:
    InterstitialAd();
    // One still shown is taken away first.
    virtual ~InterstitialAd();
    InterstitialAd(const InterstitialAd&) = delete;
    InterstitialAd& operator=(const InterstitialAd&) = delete;

    InterstitialAdDelegate* Delegate() const { return m_Delegate; }
    void SetDelegate(InterstitialAdDelegate* delegate) { m_Delegate = delegate; }
    bool IsLoaded() const { return m_Loaded; }
    bool IsPresented() const { return m_Presenter != nullptr; }
    bool IsActionInProgress() const { return m_ActionInProgress; }
    // Shows the ad over the controller's interface. False (nothing shown)
    // when it has not loaded, is shown already, or the controller refused.
    // The controller must outlive the showing.
    bool PresentFromViewController(PresentingController& controller);

private:
    friend class ScriptedBackend;
    void Dismiss();

    InterstitialAdDelegate* m_Delegate = nullptr;
    PresentingController* m_Presenter = nullptr;
    bool m_Loaded = false;
    bool m_ActionInProgress = false;
};
}  // namespace Ads
