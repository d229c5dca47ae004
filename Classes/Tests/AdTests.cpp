#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Classes/VantuADBanner.h"
#include "Classes/VantuInterstitialAd.h"
#include "Classes/VantuViewController.h"
#include "Platform/Ads/ScriptedBackend.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Managers/Tests/ManagersTestSupport.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlayerEntryPoints.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/TouchInput.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
// A 320 x 480 parent, the scripted ad service, and an engine that can pause.
class ClassesAds : public testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureEngineClassesInitialized(); }
    void SetUp() override
    {
        SetManagerSlot(kBuildSettingsSlot,
                       Object::Produce(ClassID(BuildSettings), 0, kMemBaseObject, kCreateObjectDefault));
        PlayerSetPauseState(0);
        m_Parent.SetFrame(ViewKit::Rect{0.0, 0.0, 320.0, 480.0});
        Ads::InstallBackend(&m_Backend);
        m_SavedScripting = GetPlayerScriptingHooks();
        GetPlayerScriptingHooks().invokeStatic = [](const char*, const char* className, const char* method)
        { s_Fired.push_back(std::string(className) + "::" + method); };
        PlayerDispatchShellEvents();
        s_Fired.clear();
    }
    void TearDown() override
    {
        GetPlayerScriptingHooks() = m_SavedScripting;
        Ads::InstallBackend(nullptr);
        PlayerSetPauseState(0);
    }
    // The shell events raised since the last call.
    static std::vector<std::string> Fired()
    {
        PlayerDispatchShellEvents();
        std::vector<std::string> fired;
        fired.swap(s_Fired);
        return fired;
    }
    static void Post(const char* name) { Foundation::NotificationCenter::Default().Post(name, nullptr); }

    static std::vector<std::string> s_Fired;
    ManagerTableScope m_Scope;
    PlayerScriptingHooks m_SavedScripting;
    Ads::ScriptedBackend m_Backend;
    ViewKit::View m_Parent;
};
std::vector<std::string> ClassesAds::s_Fired;

TEST_F(ClassesAds, BannersSitAtTheirAnchors)
{
    struct Case
    {
        int type;
        int layout;
        bool showing;
        double centreX, centreY;
        double width, height;
    };
    // W 320, H 480; the manual centre is (40, 70).
    const Case cases[] = {
        {0, 9, true, 160, 455, 320, 50},   // bottom, centre
        {0, 5, true, 160, 455, 320, 50},   // bottom, right: a banner ignores the horizontal anchor
        {0, 2, true, 160, 25, 320, 50},    // vertical 2 counts bit 0 only: top
        {0, 3, true, 160, 455, 320, 50},   // vertical 3 likewise: bottom
        {0, -1, true, 160, 70, 320, 50},   // manual: its y, but W / 2
        {0, 9, false, 160, 530, 320, 50},  // not showing: H + h
        {1, 6, true, 170, 240, 300, 250},  // centre, right
        {1, 0, true, 150, 125, 300, 250},  // top, left
        {1, 9, true, 160, 355, 300, 250},  // bottom, centre
        {1, 15, true, 40, 70, 300, 250},   // manual both ways
        {1, 3, true, 150, 70, 300, 250},   // manual y, left
        {1, -1, true, 40, 70, 300, 250},   // manual
        {1, 6, false, 170, 730, 300, 250},
    };
    for (const Case& c : cases)
    {
        VantuADBanner banner(&m_Parent, c.layout, c.type);
        banner.PositionForUserLayout(40, 70);
        banner.ShowBanner(c.showing);
        const ViewKit::View& view = banner.View();
        EXPECT_EQ(view.Superview(), &m_Parent);
        EXPECT_DOUBLE_EQ(view.CenterX(), c.centreX) << c.type << " " << c.layout << " " << c.showing;
        EXPECT_DOUBLE_EQ(view.CenterY(), c.centreY) << c.type << " " << c.layout << " " << c.showing;
        EXPECT_EQ(view.Bounds().width, c.width);
        EXPECT_EQ(view.Bounds().height, c.height);
        EXPECT_FALSE(view.IsHidden());
        EXPECT_EQ(banner.AdVisible(), c.showing);
    }

    // Made, it waits below the edge at its own size; a new code re-lays it out.
    VantuADBanner banner(&m_Parent, 9, 1);
    EXPECT_DOUBLE_EQ(banner.View().CenterY(), 480 + 250);
    EXPECT_DOUBLE_EQ(banner.View().CenterX(), 160);
    banner.ShowBanner(true);
    banner.LayoutBanner(4);
    EXPECT_DOUBLE_EQ(banner.View().CenterX(), 170);
    EXPECT_DOUBLE_EQ(banner.View().CenterY(), 125);
}

TEST_F(ClassesAds, BannerEventsReachTheEngineAndMoveTheBanner)
{
    ConsoleCapture console;
    VantuADBanner banner(&m_Parent, 9);
    ASSERT_EQ(m_Backend.Banners().size(), 1u);
    Ads::BannerView& ad = *m_Backend.Banners()[0];
    EXPECT_EQ(&ad, static_cast<Ads::BannerView*>(&banner.View()));

    ASSERT_TRUE(m_Backend.LoadBanner(ad));
    EXPECT_EQ(Fired(), (std::vector<std::string>{"ADBannerView::FireBannerWasLoaded"}));
    EXPECT_FALSE(banner.AdVisible()) << "showing stays the engine's decision";
    banner.ShowBanner(true);
    EXPECT_DOUBLE_EQ(banner.View().CenterY(), 455);

    // A failed load takes it below the edge and says why.
    ASSERT_TRUE(m_Backend.FailBanner(ad, "no ad to show"));
    EXPECT_EQ(console.Text(), "ADBannerView error: no ad to show\n");
    EXPECT_FALSE(banner.AdVisible());
    EXPECT_DOUBLE_EQ(banner.View().CenterY(), 530);

    // Rotation hides it, and brings it back laid out for the new size.
    banner.ShowBanner(true);
    Post(kVantuInterfaceWillChangeOrientation);
    EXPECT_TRUE(banner.View().IsHidden());
    m_Parent.SetFrame(ViewKit::Rect{0.0, 0.0, 480.0, 320.0});
    Post(kVantuInterfaceDidChangeOrientation);
    EXPECT_FALSE(banner.View().IsHidden());
    EXPECT_DOUBLE_EQ(banner.View().CenterX(), 240);
    EXPECT_DOUBLE_EQ(banner.View().CenterY(), 295);
    EXPECT_EQ(banner.View().Bounds().width, 480);
    // A banner not showing stays hidden through a rotation.
    banner.ShowBanner(false);
    Post(kVantuInterfaceWillChangeOrientation);
    Post(kVantuInterfaceDidChangeOrientation);
    EXPECT_TRUE(banner.View().IsHidden());
    EXPECT_DOUBLE_EQ(banner.View().CenterY(), 370);

    // An action inside the application pauses the engine until it ends.
    ASSERT_TRUE(m_Backend.LoadBanner(ad));
    Fired();
    EXPECT_TRUE(m_Backend.BeginBannerAction(ad, false));
    EXPECT_EQ(PlayerIsPaused(), 1);
    ASSERT_TRUE(m_Backend.FinishBannerAction(ad));
    EXPECT_EQ(PlayerIsPaused(), 0);
    EXPECT_EQ(Fired(), (std::vector<std::string>{"ADBannerView::FireBannerWasClicked"}));
    // One that leaves the application does not pause it.
    EXPECT_TRUE(m_Backend.BeginBannerAction(ad, true));
    EXPECT_EQ(PlayerIsPaused(), 0);
}

TEST_F(ClassesAds, ABannerGoesWithItsListenerAndTouchView)
{
    Foundation::NotificationCenter& center = Foundation::NotificationCenter::Default();
    const size_t observers = center.ObserverCount();
    const TouchKit::PlatformView* touchView = nullptr;
    {
        VantuADBanner banner(&m_Parent, 9);
        touchView = &banner.View();
        EXPECT_EQ(TouchViewSetOf(touchView), 1) << "touches on it are located in the main view";
        EXPECT_EQ(center.ObserverCount(), observers + 2) << "the two orientation notifications";
        EXPECT_EQ(m_Backend.BannerRequests(), 1u);
    }
    EXPECT_EQ(TouchViewSetOf(touchView), 0);
    EXPECT_EQ(center.ObserverCount(), observers);
    EXPECT_TRUE(m_Parent.Subviews().empty());
    EXPECT_TRUE(m_Backend.Banners().empty());

    // Without the installed backend nothing loads.
    VantuADBanner banner(&m_Parent, 9);
    Ads::InstallBackend(nullptr);
    EXPECT_FALSE(m_Backend.LoadBanner(banner.View()));
    EXPECT_FALSE(banner.View().IsBannerLoaded());
    EXPECT_TRUE(Fired().empty());
    {
        Ads::ScriptedBackend gone;
        Ads::InstallBackend(&gone);
    }
    EXPECT_EQ(Ads::InstalledBackend(), nullptr) << "a backend uninstalls itself as it goes";
}

// The game's view under a controller of the shell, which posts its appearance.
class ClassesInterstitial : public ClassesAds
{
protected:
    VantuPortraitOnlyViewController m_Game;
};

TEST_F(ClassesInterstitial, ShowingPausesTheEngineWhileTheGameIsCovered)
{
    VantuInterstitialAd interstitial(&m_Game, false);
    ASSERT_NE(interstitial.View(), nullptr);
    Ads::InterstitialAd& ad = *interstitial.View();

    // Not loaded yet: nothing shows and the state stays idle.
    interstitial.Show();
    EXPECT_EQ(VantuInterstitialAdState(), 0);
    EXPECT_EQ(m_Game.PresentedViewController(), nullptr);

    ASSERT_TRUE(m_Backend.LoadInterstitial(ad));
    EXPECT_EQ(Fired(), (std::vector<std::string>{"ADInterstitialAd::FireInterstitialWasLoaded"}));
    int stateWhenCovered = -1;
    VantuViewControllerListener watcher;
    watcher.viewWillDisappear = [&](const void*) { stateWhenCovered = VantuInterstitialAdState(); };
    VantuAddViewControllerListener(&watcher);
    interstitial.Show();
    VantuRemoveViewControllerListener(&watcher);
    EXPECT_EQ(stateWhenCovered, 1) << "shown, engine still running, until the game's view is gone";
    EXPECT_NE(m_Game.PresentedViewController(), nullptr);
    EXPECT_EQ(VantuInterstitialAdState(), 2);
    EXPECT_EQ(PlayerIsPaused(), 1);

    // The user closes it: the game's view returns and the engine runs.
    ASSERT_TRUE(m_Backend.CloseInterstitial(ad));
    EXPECT_EQ(m_Game.PresentedViewController(), nullptr);
    EXPECT_EQ(VantuInterstitialAdState(), 0);
    EXPECT_EQ(PlayerIsPaused(), 0);

    // A disappearance with no ad shown pauses nothing.
    Post(kVantuViewDidDisappear);
    EXPECT_EQ(PlayerIsPaused(), 0);
}

TEST_F(ClassesInterstitial, FailuresExpiriesAndActionsReplaceTheAd)
{
    for (bool autoReload : {false, true})
    {
        ConsoleCapture console;
        VantuInterstitialAd interstitial(&m_Game, autoReload);
        const size_t requests = m_Backend.InterstitialRequests();

        // A failure always gives a fresh ad.
        Ads::InterstitialAd* first = interstitial.View();
        ASSERT_TRUE(m_Backend.FailInterstitial(*first, "no fill"));
        EXPECT_EQ(console.Text(), "ADInterstitialAd error: no fill\n");
        ASSERT_NE(interstitial.View(), nullptr) << autoReload;
        EXPECT_EQ(m_Backend.InterstitialRequests(), requests + 1);
        EXPECT_EQ(m_Backend.Interstitials().size(), 1u) << "the failed one is gone";

        // An expired ad is replaced only with auto-reload.
        ASSERT_TRUE(m_Backend.LoadInterstitial(*interstitial.View()));
        ASSERT_TRUE(m_Backend.UnloadInterstitial(*interstitial.View()));
        EXPECT_EQ(interstitial.View() != nullptr, autoReload);
        EXPECT_EQ(m_Backend.InterstitialRequests(), requests + (autoReload ? 2 : 1));

        // So is one whose action finished; the action takes the ad away.
        interstitial.ReloadAD();
        Ads::InterstitialAd& ad = *interstitial.View();
        ASSERT_TRUE(m_Backend.LoadInterstitial(ad));
        interstitial.Show();
        ASSERT_EQ(VantuInterstitialAdState(), 2);
        EXPECT_TRUE(m_Backend.BeginInterstitialAction(ad, false));
        ASSERT_TRUE(m_Backend.FinishInterstitialAction(ad));
        EXPECT_EQ(interstitial.View() != nullptr, autoReload);
        EXPECT_EQ(m_Game.PresentedViewController(), nullptr);
        EXPECT_EQ(VantuInterstitialAdState(), 0);
        EXPECT_EQ(PlayerIsPaused(), 0);

        interstitial.UnloadAD();
        EXPECT_EQ(interstitial.View(), nullptr);
        EXPECT_TRUE(m_Backend.Interstitials().empty());
        Fired();
    }
}

TEST_F(ClassesInterstitial, DroppingAShownAdResumesTheEngine)
{
    Foundation::NotificationCenter& center = Foundation::NotificationCenter::Default();
    const size_t observers = center.ObserverCount();
    {
        VantuInterstitialAd interstitial(&m_Game, true);
        ASSERT_TRUE(m_Backend.LoadInterstitial(*interstitial.View()));
        interstitial.Show();
        ASSERT_EQ(PlayerIsPaused(), 1);
    }
    EXPECT_EQ(center.ObserverCount(), observers);
    EXPECT_EQ(m_Game.PresentedViewController(), nullptr);
    EXPECT_EQ(VantuInterstitialAdState(), 0);
    EXPECT_EQ(PlayerIsPaused(), 0);
}
}  // namespace
