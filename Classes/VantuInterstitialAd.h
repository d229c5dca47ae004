#pragma once

#include <memory>

#include "Classes/VantuViewController.h"
#include "Platform/Ads/Ads.h"
#include "Platform/ViewKit/ViewController.h"

// The process-wide state of full-screen ads: 0 idle, 1 shown (the engine
// still runs), 2 the engine paused because the game's view went away under
// the ad.
int VantuInterstitialAdState();

// One full-screen ad shown from a view controller. The ad that failed is
// replaced by a fresh one; one that expired or whose action finished is
// replaced with auto-reload, else dropped.
class VantuInterstitialAd : public Ads::InterstitialAdDelegate
{
public:
    VantuInterstitialAd(ViewKit::ViewController* controller, bool autoReload);
    ~VantuInterstitialAd() override;
    VantuInterstitialAd(const VantuInterstitialAd&) = delete;
    VantuInterstitialAd& operator=(const VantuInterstitialAd&) = delete;

    void Show();
    void ReloadAD();
    void UnloadAD();
    // Null after an unload.
    Ads::InterstitialAd* View() const { return _view.get(); }

    void InterstitialAdDidLoad(Ads::InterstitialAd& ad) override;
    void InterstitialAdDidFail(Ads::InterstitialAd& ad, const std::string& description) override;
    void InterstitialAdDidUnload(Ads::InterstitialAd& ad) override;
    bool InterstitialAdActionShouldBegin(Ads::InterstitialAd& ad, bool willLeaveApplication) override;
    void InterstitialAdActionDidFinish(Ads::InterstitialAd& ad) override;

private:
    // Shows the ad's screen as a modal controller over the kept one.
    class Presenter : public Ads::PresentingController
    {
    public:
        explicit Presenter(ViewKit::ViewController* controller) : m_Controller(controller) {}
        bool PresentAdScreen(Ads::InterstitialAd& ad) override;
        void DismissAdScreen(Ads::InterstitialAd& ad) override;

    private:
        ViewKit::ViewController* m_Controller;
        std::unique_ptr<ViewKit::ViewController> m_Screen;
    };

    void ViewDidDisappear();
    void ViewWillAppear();
    void ReloadOrUnload();

    // Keeps the controller the ad is shown from. Declared first so that it
    // outlives the ad, which takes a shown screen away as it goes.
    Presenter m_Presenter;
    std::unique_ptr<Ads::InterstitialAd> _view;
    bool _autoReload;
    VantuViewControllerListener m_Listener;
};
