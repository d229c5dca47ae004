#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Our stand-in for the platform's web view: it loads a page by URL or from
// an HTML text and tells its delegate how the load went. Pages are fetched
// through the URL-connection kit, so they arrive while the main loop pumps
// it, and are kept as bytes: this host has no HTML engine, so nothing is
// drawn. It knows nothing of views; a host puts it into its own view.
namespace WebViewKit
{
class WebView;
class PageConnection;

// The load's three events. Started and finished come for every page that
// loads (an HTML text too, before its load returns), failed for one that
// could not be fetched; a stopped load reports nothing more.
class WebViewDelegate
{
public:
    virtual ~WebViewDelegate() = default;
    virtual void WebViewDidStartLoad(WebView& /*webView*/) {}
    virtual void WebViewDidFinishLoad(WebView& /*webView*/) {}
    virtual void WebViewDidFailLoadWithError(WebView& /*webView*/, const std::string& /*description*/) {}
};

// The description of a load refused before any fetch: a URL whose scheme is
// not http or https (local files, data, script URLs), or no URL at all.
extern const char* const kUnsupportedURLDescription;

class WebView
{
public:
    WebView();
    // Stops a load still running: its events never arrive.
    virtual ~WebView();
    WebView(const WebView&) = delete;
    WebView& operator=(const WebView&) = delete;

    WebViewDelegate* Delegate() const { return m_Delegate; }
    void SetDelegate(WebViewDelegate* delegate) { m_Delegate = delegate; }
    bool ScalesPageToFit() const { return m_ScalesPageToFit; }
    void SetScalesPageToFit(bool scales) { m_ScalesPageToFit = scales; }

    // Starts fetching the page at the URL, in place of any load still
    // running. Only http and https are fetched: any other URL fails through
    // the delegate, with kUnsupportedURLDescription, before the call
    // returns. An answer of any status is a page (a 404 page finishes).
    void LoadRequest(const std::string& url);
    // Shows the text as the page, relative to the base URL (empty: none).
    void LoadHTMLString(const std::string& html, const std::string& baseURL);
    // Ends a load still running without a word to the delegate.
    void StopLoading();
    bool IsLoading() const { return m_Connection != nullptr; }

    // The page shown: its bytes, its URL (the request's, or the base URL of
    // a text) and the HTTP status it came with (0 for a text).
    const std::vector<uint8_t>& PageBytes() const { return m_Page; }
    std::string PageText() const { return std::string(m_Page.begin(), m_Page.end()); }
    const std::string& PageURL() const { return m_PageURL; }
    int32_t PageStatus() const { return m_PageStatus; }
    // The URL a load was last asked for.
    const std::string& RequestURL() const { return m_RequestURL; }

private:
    friend class PageConnection;
    void ConnectionFinished(PageConnection& connection);
    void ConnectionFailed(const std::string& description);
    void ReleaseConnection();

    WebViewDelegate* m_Delegate = nullptr;
    bool m_ScalesPageToFit = false;
    PageConnection* m_Connection = nullptr;
    std::vector<uint8_t> m_Page;
    std::string m_PageURL;
    std::string m_RequestURL;
    int32_t m_PageStatus = 0;
};

// True for a URL whose scheme (compared without regard to case) is http or
// https.
bool IsWebURL(const std::string& url);
// The text with &, <, >, " and ' written as character references, so that
// it reads as text wherever it is put into a page.
std::string EscapeHTML(const std::string& text);
}  // namespace WebViewKit
