#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "Platform/Ads/Ads.h"

namespace Ads
{
// The ad service behind the kit, played by whoever installs it (a test):
// it sees every banner and full-screen ad alive and decides when each loads,
// fails, expires and is acted on. Each call delivers its delegate call
// before it returns, and answers false, doing nothing, while the backend is
// not the installed one or for an object that is not alive. Main thread only.
class ScriptedBackend
{
public:
    ScriptedBackend() = default;
    // Uninstalls itself when installed.
    ~ScriptedBackend();
    ScriptedBackend(const ScriptedBackend&) = delete;
    ScriptedBackend& operator=(const ScriptedBackend&) = delete;

    // Alive now, oldest first.
    const std::vector<BannerView*>& Banners() const;
    const std::vector<InterstitialAd*>& Interstitials() const;
    // Ads asked for since this backend was installed (each object asks once).
    size_t BannerRequests() const { return m_BannerRequests; }
    size_t InterstitialRequests() const { return m_InterstitialRequests; }

    bool LoadBanner(BannerView& banner);
    // The banner loses any ad it showed.
    bool FailBanner(BannerView& banner, const std::string& description);
    // The user taps a loaded banner: true when its delegate let the action
    // begin (false when it refused, or when no ad is loaded).
    bool BeginBannerAction(BannerView& banner, bool willLeaveApplication);
    bool FinishBannerAction(BannerView& banner);

    bool LoadInterstitial(InterstitialAd& ad);
    bool FailInterstitial(InterstitialAd& ad, const std::string& description);
    // The loaded ad expires (a shown one is taken away first).
    bool UnloadInterstitial(InterstitialAd& ad);
    // The user closes a shown ad: its screen goes, without a delegate call.
    bool CloseInterstitial(InterstitialAd& ad);
    // The user taps a shown ad; finishing the action takes the ad away and
    // then tells the delegate.
    bool BeginInterstitialAction(InterstitialAd& ad, bool willLeaveApplication);
    bool FinishInterstitialAction(InterstitialAd& ad);

    // The kit's side.
    void BannerCreated() { ++m_BannerRequests; }
    void InterstitialCreated() { ++m_InterstitialRequests; }

private:
    bool Installed() const;
    bool Alive(const BannerView& banner) const;
    bool Alive(const InterstitialAd& ad) const;

    size_t m_BannerRequests = 0;
    size_t m_InterstitialRequests = 0;
};

// The backend the kit asks; null (the player's default) means no ad ever
// loads. The caller keeps ownership.
void InstallBackend(ScriptedBackend* backend);
ScriptedBackend* InstalledBackend();
}  // namespace Ads
