#include "Classes/VantuInterstitialAd.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Player/PlayerEntryPoints.h"

namespace
{
enum InterstitialState
{
    kInterstitialIdle = 0,
    kInterstitialShown = 1,
    kInterstitialEnginePaused = 2,
};
int s_InterstitialState = kInterstitialIdle;
}  // namespace

int VantuInterstitialAdState()
{
    return s_InterstitialState;
}

bool VantuInterstitialAd::Presenter::PresentAdScreen(Ads::InterstitialAd&)
{
    if (m_Controller == nullptr)
        return false;
    m_Screen = std::make_unique<ViewKit::ViewController>();
    if (m_Controller->PresentViewController(m_Screen.get(), true))
        return true;
    m_Screen.reset();
    return false;
}

void VantuInterstitialAd::Presenter::DismissAdScreen(Ads::InterstitialAd&)
{
    if (m_Screen == nullptr)
        return;
    if (m_Controller->PresentedViewController() == m_Screen.get())
        m_Controller->DismissViewController(true);
    m_Screen.reset();
}

VantuInterstitialAd::VantuInterstitialAd(ViewKit::ViewController* controller, bool autoReload)
    : m_Presenter(controller), _autoReload(autoReload)
{
    m_Listener.viewDidDisappear = [this](const void*) { ViewDidDisappear(); };
    m_Listener.viewWillAppear = [this](const void*) { ViewWillAppear(); };
    VantuAddViewControllerListener(&m_Listener);
    _view = std::make_unique<Ads::InterstitialAd>();
    _view->SetDelegate(this);
}

VantuInterstitialAd::~VantuInterstitialAd()
{
    VantuRemoveViewControllerListener(&m_Listener);
    const bool shown = _view != nullptr && _view->IsPresented();
    UnloadAD();
    // Its screen went with the ad, and no listener heard the game's view
    // come back: the engine must not stay paused for an ad that is gone.
    if (shown)
    {
        if (s_InterstitialState == kInterstitialEnginePaused)
            PlayerSetPaused(0);
        s_InterstitialState = kInterstitialIdle;
    }
}

void VantuInterstitialAd::Show()
{
    s_InterstitialState = kInterstitialShown;
    // An ad not loaded yet shows nothing: the state must not wait for a
    // disappearance that belongs to some other screen.
    if (_view == nullptr || !_view->PresentFromViewController(m_Presenter))
    {
        if (s_InterstitialState == kInterstitialShown)
            s_InterstitialState = kInterstitialIdle;
    }
}

void VantuInterstitialAd::UnloadAD()
{
    if (_view == nullptr)
        return;
    _view->SetDelegate(nullptr);
    _view.reset();
}

void VantuInterstitialAd::ReloadAD()
{
    UnloadAD();
    _view = std::make_unique<Ads::InterstitialAd>();
    _view->SetDelegate(this);
}

void VantuInterstitialAd::ReloadOrUnload()
{
    if (_autoReload)
        ReloadAD();
    else
        UnloadAD();
}

void VantuInterstitialAd::InterstitialAdDidLoad(Ads::InterstitialAd&)
{
    PlayerInterstitialAdDidLoad();
}

void VantuInterstitialAd::InterstitialAdDidFail(Ads::InterstitialAd&, const std::string& description)
{
    PrintConsole("ADInterstitialAd error: %s\n", description.c_str());
    ReloadAD();
}

void VantuInterstitialAd::InterstitialAdDidUnload(Ads::InterstitialAd&)
{
    ReloadOrUnload();
}

bool VantuInterstitialAd::InterstitialAdActionShouldBegin(Ads::InterstitialAd&, bool)
{
    return true;
}

void VantuInterstitialAd::InterstitialAdActionDidFinish(Ads::InterstitialAd&)
{
    ReloadOrUnload();
}

void VantuInterstitialAd::ViewDidDisappear()
{
    if (s_InterstitialState != kInterstitialShown)
        return;
    PlayerSetPaused(1);
    s_InterstitialState = kInterstitialEnginePaused;
}

void VantuInterstitialAd::ViewWillAppear()
{
    if (s_InterstitialState != kInterstitialEnginePaused)
        return;
    PlayerSetPaused(0);
    s_InterstitialState = kInterstitialIdle;
}
