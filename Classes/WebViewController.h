#pragma once

#include <memory>
#include <string>

#include "Platform/ViewKit/View.h"
#include "Platform/ViewKit/ViewController.h"
#include "Platform/WebView/WebView.h"

// A page view of the shell: a view that loads through the web-view kit.
class VantuWebView : public ViewKit::View, public WebViewKit::WebView
{
public:
    using ViewKit::View::View;
};

// Shows a web page over the game: the page view and a Close button put
// straight onto the key window, at fixed places whatever the screen's size.
// Closing takes both away, hides the status bar again and resumes the
// player. The controller's own view is never used.
class WebViewController : public ViewKit::ViewController, public WebViewKit::WebViewDelegate
{
public:
    WebViewController();
    // Takes both views away; a load still running ends without a word.
    ~WebViewController() override;

    // Puts the page view, then the Close button, onto the key window, shows
    // the status bar and starts loading the URL.
    void Load(const std::string& url);
    // The Close button's action.
    void Action();

    void WebViewDidStartLoad(WebViewKit::WebView& webView) override;
    void WebViewDidFinishLoad(WebViewKit::WebView& webView) override;
    // Shows the error page in place of the page that failed.
    void WebViewDidFailLoadWithError(WebViewKit::WebView& webView, const std::string& description) override;

    VantuWebView& GetWebView() { return *m_webView; }
    ViewKit::Button& GetCloseButton() { return *m_closeButton; }

private:
    std::unique_ptr<VantuWebView> m_webView;
    std::unique_ptr<ViewKit::Button> m_closeButton;
};

// The error page for a failure's description, which is escaped first: a
// description carries outside text (a server's, a URL's) that must not
// become markup.
std::string WebViewErrorPage(const std::string& description);
