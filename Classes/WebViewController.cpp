/*
 * Keeps a page view and a Close button that go onto the key window together, with an error page
 * standing in when a load fails. The constructor only builds and wires the two; nothing shows
 * until Load. Action takes them off but keeps both views and the delegate link, so a later Load
 * can show them again.
 */
#include "Classes/WebViewController.h"

#include "Runtime/Player/PlayerEntryPoints.h"

namespace
{
// The button starts where the page ends: 16 + 432 = 448, and 448 + 32 gives a bottom edge at 480.
// Change one height and the other frame must follow.
const ViewKit::Rect kWebViewFrame = {0.0, 16.0, 320.0, 432.0};
const ViewKit::Rect kCloseButtonFrame = {0.0, 448.0, 320.0, 32.0};
const char* const kErrorPageStart = "<html><center><font size=+5 color='red'>An error occurred:<br>";
const char* const kErrorPageEnd = "</font></center></html>";
}  // namespace

std::string WebViewErrorPage(const std::string& description)
{
    return kErrorPageStart + WebViewKit::EscapeHTML(description) + kErrorPageEnd;
}

WebViewController::WebViewController()
    : m_webView(std::make_unique<VantuWebView>(kWebViewFrame)),
      m_closeButton(std::make_unique<ViewKit::Button>(ViewKit::kButtonTypeRoundedRect))
{
    m_webView->SetBackgroundColor(ViewKit::WhiteColor());
    m_webView->SetScalesPageToFit(true);
    m_webView->SetDelegate(this);

    m_closeButton->SetFrame(kCloseButtonFrame);
    m_closeButton->SetTitle("Close", ViewKit::kControlStateNormal);
    m_closeButton->SetBackgroundColor(ViewKit::ClearColor());
    m_closeButton->AddTarget(
        this, [this]() { Action(); }, ViewKit::kControlEventTouchUpInside);
}

// The delegate goes first, so stopping the load cannot call back into a controller being
// destroyed. The window was given plain pointers, so both views leave it before the members free
// them.
WebViewController::~WebViewController()
{
    m_webView->SetDelegate(nullptr);
    m_webView->StopLoading();
    m_webView->RemoveFromSuperview();
    m_closeButton->RemoveFromSuperview();
}

void WebViewController::Load(const std::string& url)
{
    // Without a key window the views are not placed, yet the status bar still shows and the
    // request still starts.
    if (ViewKit::Window* window = ViewKit::KeyWindow())
    {
        window->AddSubview(m_webView.get());
        window->AddSubview(m_closeButton.get());
    }
    ViewKit::SetStatusBarHidden(false);
    m_webView->LoadRequest(url);
}

void WebViewController::Action()
{
    // A page still loading must not reach a controller that was closed.
    m_webView->StopLoading();
    m_webView->RemoveFromSuperview();
    m_closeButton->RemoveFromSuperview();
    ViewKit::SetStatusBarHidden(true);
    PlayerSetPauseState(0);
}

void WebViewController::WebViewDidStartLoad(WebViewKit::WebView&) {}

void WebViewController::WebViewDidFinishLoad(WebViewKit::WebView&) {}

void WebViewController::WebViewDidFailLoadWithError(WebViewKit::WebView& webView, const std::string& description)
{
    webView.LoadHTMLString(WebViewErrorPage(description), std::string());
}
