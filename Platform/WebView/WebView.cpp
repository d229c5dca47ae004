#include "Platform/WebView/WebView.h"

#include <cctype>

#include "Platform/URLConnection/URLConnection.h"

namespace WebViewKit
{
const char* const kUnsupportedURLDescription = "unsupported URL";

// One page's fetch. It is not an engine request: it keeps no udata, so the
// base never reaches the engine's entry points, and every answer is a page
// whatever its status.
class PageConnection : public VantuWWWConnectionDelegate
{
public:
    explicit PageConnection(WebView* owner) : m_Owner(owner) {}
    void Detach() { m_Owner = nullptr; }

    bool DidReceiveResponse(const Response& response) override
    {
        VantuWWWConnectionDelegate::DidReceiveResponse(response);
        return m_Owner != nullptr;
    }
    bool DidReceiveData(const uint8_t* bytes, size_t length) override
    {
        return m_Owner != nullptr && VantuWWWConnectionDelegate::DidReceiveData(bytes, length);
    }
    void DidFailWithError(const std::string& description) override
    {
        if (m_Owner != nullptr)
            m_Owner->ConnectionFailed(description);
    }
    void DidFinishLoading() override
    {
        if (m_Owner != nullptr)
            m_Owner->ConnectionFinished(*this);
    }

private:
    WebView* m_Owner;
};

WebView::WebView() = default;

WebView::~WebView()
{
    StopLoading();
}

void WebView::ReleaseConnection()
{
    if (m_Connection == nullptr)
        return;
    m_Connection->Detach();
    // A release from inside the pump is finished once the pump is done with it.
    VantuWWWRelease(m_Connection);
    m_Connection = nullptr;
}

void WebView::StopLoading()
{
    ReleaseConnection();
}

void WebView::LoadRequest(const std::string& url)
{
    ReleaseConnection();
    m_RequestURL = url;
    if (!IsWebURL(url))
    {
        if (m_Delegate != nullptr)
            m_Delegate->WebViewDidFailLoadWithError(*this, kUnsupportedURLDescription);
        return;
    }
    PageConnection* connection = new PageConnection(this);
    connection->InitWithURL(url, nullptr);
    if (!VantuURLConnectionBeginGet(connection, VantuWWWHeaderFields()))
    {
        delete connection;
        if (m_Delegate != nullptr)
            m_Delegate->WebViewDidFailLoadWithError(*this, kUnsupportedURLDescription);
        return;
    }
    m_Connection = connection;
    if (m_Delegate != nullptr)
        m_Delegate->WebViewDidStartLoad(*this);
}

void WebView::LoadHTMLString(const std::string& html, const std::string& baseURL)
{
    ReleaseConnection();
    m_Page.assign(html.begin(), html.end());
    m_PageURL = baseURL;
    m_PageStatus = 0;
    if (m_Delegate != nullptr)
        m_Delegate->WebViewDidStartLoad(*this);
    if (m_Delegate != nullptr)
        m_Delegate->WebViewDidFinishLoad(*this);
}

void WebView::ConnectionFinished(PageConnection& connection)
{
    const uint8_t* bytes = connection.GetDataBytes();
    m_Page.assign(bytes, bytes + connection.GetDataLength());
    m_PageURL = connection.GetURL();
    m_PageStatus = connection.GetStatus();
    ReleaseConnection();
    if (m_Delegate != nullptr)
        m_Delegate->WebViewDidFinishLoad(*this);
}

void WebView::ConnectionFailed(const std::string& description)
{
    ReleaseConnection();
    if (m_Delegate != nullptr)
        m_Delegate->WebViewDidFailLoadWithError(*this, description);
}

bool IsWebURL(const std::string& url)
{
    // A scheme is a letter, then letters, digits, '+', '-' or '.', up to
    // the first ':'; a URL without one is refused, never guessed.
    size_t colon = 0;
    while (colon < url.size() && url[colon] != ':')
    {
        const unsigned char c = (unsigned char)url[colon];
        const bool allowed =
            colon == 0 ? std::isalpha(c) != 0 : std::isalnum(c) != 0 || c == '+' || c == '-' || c == '.';
        if (!allowed)
            return false;
        ++colon;
    }
    if (colon == 0 || colon == url.size())
        return false;
    std::string scheme = url.substr(0, colon);
    for (char& c : scheme)
        c = (char)std::tolower((unsigned char)c);
    return scheme == "http" || scheme == "https";
}

std::string EscapeHTML(const std::string& text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text)
    {
        switch (c)
        {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            case '\'':
                escaped += "&#39;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}
}  // namespace WebViewKit
