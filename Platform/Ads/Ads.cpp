/*
 * Keeps a list of the banners and full-screen ads alive and lets the installed backend drive them.
 * Constructors add an object to its list and destructors take it out, and each backend call looks
 * the object up there before touching it. A call changes the object's flags first and tells the
 * delegate last, so the delegate sees the new state. Outside code may destroy an ad during a call,
 * so the list is asked again wherever the object is still needed afterwards.
 */
#include "Platform/Ads/Ads.h"

#include <algorithm>

#include "Platform/Ads/ScriptedBackend.h"

namespace Ads
{
namespace
{
const double kBannerHeight = 50.0;
const double kMediumRectangleWidth = 300.0;
const double kMediumRectangleHeight = 250.0;

// Not owned. The backend's destructor clears it, so it does not outlive a backend destroyed while
// installed.
ScriptedBackend* s_Backend = nullptr;

// A function-local static is built on first use, so even an object created during static
// initialization finds its list ready.
std::vector<BannerView*>& LiveBanners()
{
    static std::vector<BannerView*> banners;
    return banners;
}

std::vector<InterstitialAd*>& LiveInterstitials()
{
    static std::vector<InterstitialAd*> ads;
    return ads;
}

// Keeps the order of the remaining objects, which the backend hands out as oldest first. An object
// that is not listed changes nothing.
template <class T>
void Forget(std::vector<T*>& live, T* object)
{
    live.erase(std::remove(live.begin(), live.end(), object), live.end());
}

// Compares addresses only and never reads the object, so it can be asked about one that a callback
// has just destroyed.
template <class T>
bool Contains(const std::vector<T*>& live, const T* object)
{
    return std::find(live.begin(), live.end(), object) != live.end();
}
}  // namespace

BannerView::BannerView(int adType) : m_AdType(adType == kAdTypeMediumRectangle ? adType : kAdTypeBanner)
{
    LiveBanners().push_back(this);
    // Only an installed backend counts the request. A banner created earlier is still listed, and
    // a backend installed later can drive it without having counted it.
    if (s_Backend != nullptr)
        s_Backend->BannerCreated();
}

BannerView::~BannerView()
{
    Forget(LiveBanners(), this);
}

// A parent of 320 by 480 gives a standard banner 320 by 50. The medium rectangle ignores the
// parent, even a smaller one.
Size BannerView::SizeThatFits(const Size& parent) const
{
    if (m_AdType == kAdTypeMediumRectangle)
        return Size{kMediumRectangleWidth, kMediumRectangleHeight};
    return Size{parent.width, kBannerHeight};
}

InterstitialAd::InterstitialAd()
{
    LiveInterstitials().push_back(this);
    if (s_Backend != nullptr)
        s_Backend->InterstitialCreated();
}

InterstitialAd::~InterstitialAd()
{
    // Off the list before the screen is taken away: a controller that calls the backend from
    // DismissAdScreen gets false for this ad.
    Forget(LiveInterstitials(), this);
    Dismiss();
}

bool InterstitialAd::PresentFromViewController(PresentingController& controller)
{
    if (!m_Loaded || m_Presenter != nullptr)
        return false;
    // Shown before the controller is asked: the screen's appearance runs
    // inside the call, and whoever hears it sees the ad shown.
    m_Presenter = &controller;
    if (!controller.PresentAdScreen(*this))
    {
        m_Presenter = nullptr;
        return false;
    }
    return true;
}

// The presenter is moved to a local and the state cleared before the controller is called, so a
// nested call finds no presenter and the screen is dismissed once. Nothing here touches the ad
// after that call. m_Loaded stays as it is: a closed ad can be presented again.
void InterstitialAd::Dismiss()
{
    PresentingController* presenter = m_Presenter;
    m_Presenter = nullptr;
    m_ActionInProgress = false;
    if (presenter != nullptr)
        presenter->DismissAdScreen(*this);
}

ScriptedBackend::~ScriptedBackend()
{
    // A backend that has already been replaced must not uninstall its successor.
    if (s_Backend == this)
        s_Backend = nullptr;
}

const std::vector<BannerView*>& ScriptedBackend::Banners() const
{
    return LiveBanners();
}

const std::vector<InterstitialAd*>& ScriptedBackend::Interstitials() const
{
    return LiveInterstitials();
}

bool ScriptedBackend::Installed() const
{
    return s_Backend == this;
}

bool ScriptedBackend::Alive(const BannerView& banner) const
{
    return Installed() && Contains(LiveBanners(), &banner);
}

bool ScriptedBackend::Alive(const InterstitialAd& ad) const
{
    return Installed() && Contains(LiveInterstitials(), &ad);
}

// Every delegate call comes last: a delegate may destroy the object it hears
// from (an interstitial's owner makes a fresh one after a failure).
bool ScriptedBackend::LoadBanner(BannerView& banner)
{
    if (!Alive(banner))
        return false;
    banner.m_Loaded = true;
    if (banner.m_Delegate != nullptr)
        banner.m_Delegate->BannerViewDidLoadAd(banner);
    return true;
}

// An action in progress ends here without BannerViewActionDidFinish; the delegate hears only of
// the failure.
bool ScriptedBackend::FailBanner(BannerView& banner, const std::string& description)
{
    if (!Alive(banner))
        return false;
    banner.m_Loaded = false;
    banner.m_ActionInProgress = false;
    if (banner.m_Delegate != nullptr)
        banner.m_Delegate->BannerViewDidFailToReceiveAd(banner, description);
    return true;
}

bool ScriptedBackend::BeginBannerAction(BannerView& banner, bool willLeaveApplication)
{
    if (!Alive(banner) || !banner.m_Loaded || banner.m_ActionInProgress)
        return false;
    const bool begins =
        banner.m_Delegate == nullptr || banner.m_Delegate->BannerViewActionShouldBegin(banner, willLeaveApplication);
    // Still alive: the question is answered, not acted on, by the delegate.
    if (begins && Contains(LiveBanners(), &banner))
        banner.m_ActionInProgress = true;
    // This is the delegate's answer, even when the banner was destroyed meanwhile and no flag was
    // set.
    return begins;
}

bool ScriptedBackend::FinishBannerAction(BannerView& banner)
{
    if (!Alive(banner) || !banner.m_ActionInProgress)
        return false;
    // Cleared before the delegate is told, so a second finish from inside that call answers false.
    banner.m_ActionInProgress = false;
    if (banner.m_Delegate != nullptr)
        banner.m_Delegate->BannerViewActionDidFinish(banner);
    return true;
}

bool ScriptedBackend::LoadInterstitial(InterstitialAd& ad)
{
    if (!Alive(ad))
        return false;
    ad.m_Loaded = true;
    if (ad.m_Delegate != nullptr)
        ad.m_Delegate->InterstitialAdDidLoad(ad);
    return true;
}

bool ScriptedBackend::FailInterstitial(InterstitialAd& ad, const std::string& description)
{
    if (!Alive(ad))
        return false;
    // Cleared before the dismissal, so the controller cannot present the failed ad again from
    // inside DismissAdScreen.
    ad.m_Loaded = false;
    ad.Dismiss();
    // The controller may have destroyed the ad while dismissing it, so the list must be asked
    // before m_Delegate is read.
    if (Contains(LiveInterstitials(), &ad) && ad.m_Delegate != nullptr)
        ad.m_Delegate->InterstitialAdDidFail(ad, description);
    return true;
}

bool ScriptedBackend::UnloadInterstitial(InterstitialAd& ad)
{
    if (!Alive(ad) || !ad.m_Loaded)
        return false;
    ad.m_Loaded = false;
    ad.Dismiss();
    if (Contains(LiveInterstitials(), &ad) && ad.m_Delegate != nullptr)
        ad.m_Delegate->InterstitialAdDidUnload(ad);
    return true;
}

bool ScriptedBackend::CloseInterstitial(InterstitialAd& ad)
{
    // Closing leaves the ad loaded, unlike failing or unloading it.
    if (!Alive(ad) || !ad.IsPresented())
        return false;
    ad.Dismiss();
    return true;
}

bool ScriptedBackend::BeginInterstitialAction(InterstitialAd& ad, bool willLeaveApplication)
{
    if (!Alive(ad) || !ad.IsPresented() || ad.m_ActionInProgress)
        return false;
    const bool begins =
        ad.m_Delegate == nullptr || ad.m_Delegate->InterstitialAdActionShouldBegin(ad, willLeaveApplication);
    if (begins && Contains(LiveInterstitials(), &ad))
        ad.m_ActionInProgress = true;
    return begins;
}

bool ScriptedBackend::FinishInterstitialAction(InterstitialAd& ad)
{
    if (!Alive(ad) || !ad.m_ActionInProgress)
        return false;
    // Also clears m_ActionInProgress, so the delegate finds the action over and the screen gone.
    ad.Dismiss();
    if (Contains(LiveInterstitials(), &ad) && ad.m_Delegate != nullptr)
        ad.m_Delegate->InterstitialAdActionDidFinish(ad);
    return true;
}

// Null uninstalls. Objects already alive stay listed and answer to the new backend from here on.
void InstallBackend(ScriptedBackend* backend)
{
    s_Backend = backend;
}

ScriptedBackend* InstalledBackend()
{
    return s_Backend;
}
}  // namespace Ads
