// The web view's two guards over outside text: whatever the URL, a load of
// it is fetched only when its scheme is http or https (any other is refused
// at once, before a connection exists), and whatever a description holds,
// its escaped form carries no markup and reads back as the same text.
#include <cctype>
#include <cstdlib>
#include <string>

#include "Fuzz/FuzzTarget.h"
#include "Platform/WebView/WebView.h"

namespace
{
class Refusals : public WebViewKit::WebViewDelegate
{
public:
    void WebViewDidStartLoad(WebViewKit::WebView&) override { ++started; }
    void WebViewDidFailLoadWithError(WebViewKit::WebView&, const std::string& description) override
    {
        if (description == WebViewKit::kUnsupportedURLDescription)
            ++refused;
    }
    int started = 0;
    int refused = 0;
};

bool HasWebScheme(const std::string& url)
{
    std::string prefix = url.substr(0, 6);
    for (char& c : prefix)
        c = (char)std::tolower((unsigned char)c);
    return prefix.compare(0, 5, "http:") == 0 || prefix == "https:";
}

std::string Unescape(const std::string& text)
{
    static const char* const kReferences[][2] = {
        {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}};
    std::string plain;
    for (size_t i = 0; i < text.size();)
    {
        if (text[i] != '&')
        {
            plain += text[i++];
            continue;
        }
        bool known = false;
        for (const auto& reference : kReferences)
        {
            const std::string name = reference[0];
            if (text.compare(i, name.size(), name) == 0)
            {
                plain += reference[1];
                i += name.size();
                known = true;
                break;
            }
        }
        if (!known)
            abort();
    }
    return plain;
}
}  // namespace

void VantuFuzzWriteSeeds(const char* folder)
{
    const std::string seeds[] = {"http://127.0.0.1/page", "HTTPS://127.0.0.1:8443/a?b=c", "file:///etc/hostname",
                                 "javascript:alert('x')", "<b>'x' & \"y\"</b>"};
    int index = 0;
    for (const std::string& seed : seeds)
        VantuFuzzWriteSeed(folder, ("seed" + std::to_string(index++)).c_str(), seed.data(), seed.size());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input((const char*)data, size);
    const bool web = WebViewKit::IsWebURL(input);
    if (web != HasWebScheme(input))
        abort();
    // Only refused URLs are loaded: nothing here may reach the network.
    if (!web)
    {
        WebViewKit::WebView view;
        Refusals delegate;
        view.SetDelegate(&delegate);
        view.LoadRequest(input);
        if (view.IsLoading() || delegate.refused != 1 || delegate.started != 0)
            abort();
    }
    const std::string escaped = WebViewKit::EscapeHTML(input);
    if (escaped.find_first_of("<>\"'") != std::string::npos || Unescape(escaped) != input)
        abort();
    return 0;
}
