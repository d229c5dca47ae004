/*
 * Drives the web page controller and its web view against servers on the loopback interface, and
 * checks the views in the window, the events a delegate sees and the page that ends up shown. The
 * fixture gives each test a key window, a hidden status bar, an unpaused player and a web server
 * with one good page and one 404. A second, silent server supplies loads that never end and ports
 * that refuse. Tests turn the connection pump themselves: until a condition holds, or for a fixed
 * number of turns to show that nothing more arrives.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Classes/WebViewController.h"
#include "Platform/URLConnection/URLConnection.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Managers/Tests/ManagersTestSupport.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlayerEntryPoints.h"
#include "Runtime/WebRequest/Tests/WebRequestTestSupport.h"

namespace
{
// Pumps the connections until the condition holds or a minute passes: only
// a hang runs into it, on a loaded machine.
template <class Condition>
bool PumpUntil(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The condition is tested before the deadline, so one that already holds returns true without
    // pumping, and one met by the last pump counts even if the time is up by then.
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        VantuURLConnectionPump(10);
    }
    return true;
}

// Writes down the kit's events in order.
class RecordingDelegate : public WebViewKit::WebViewDelegate
{
public:
    void WebViewDidStartLoad(WebViewKit::WebView&) override { events.push_back("start"); }
    void WebViewDidFinishLoad(WebViewKit::WebView&) override { events.push_back("finish"); }
    void WebViewDidFailLoadWithError(WebViewKit::WebView&, const std::string& description) override
    {
        // The reason is kept in the entry, so a comparison of the list checks both the event and
        // its text.
        events.push_back("fail: " + description);
    }
    std::vector<std::string> events;
};

// A server that takes connections and never answers: a load of it runs
// until it is cancelled. One that does not listen holds its port, and every
// connection to it is refused.
class SilentServer
{
public:
    // If a step fails, the port stays 0, which IsRunning reports; the destructor still closes a
    // socket that was opened.
    explicit SilentServer(bool listening = true)
    {
        m_Socket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        // The zeroed address asks for port 0, so the system picks a free one and getsockname reads
        // back which. The tests run in order and stop at the first failure; without listening,
        // only the listen call is skipped and the port is still read.
        if (m_Socket < 0 || bind(m_Socket, (sockaddr*)&address, sizeof(address)) != 0 ||
            (listening && listen(m_Socket, 8) != 0) || getsockname(m_Socket, (sockaddr*)&address, &length) != 0)
            return;
        m_Port = ntohs(address.sin_port);
    }
    ~SilentServer() { Close(); }
    // A copy would close the same descriptor a second time.
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;
    // Connections made so far end with it.
    void Close()
    {
        if (m_Socket >= 0)
            close(m_Socket);
        // Forgetting the descriptor lets the destructor follow an explicit Close without closing a
        // number that may have been reused by then. The port is kept, so Url and IsRunning still
        // answer afterwards.
        m_Socket = -1;
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_Port) + "/slow"; }
    bool IsRunning() const { return m_Port != 0; }

private:
    int m_Socket = -1;
    uint16_t m_Port = 0;
};

// Only the start of the page: tests that know the description append it, escaped, with the closing
// tags.
const char* const kErrorPageStart = "<html><center><font size=+5 color='red'>An error occurred:<br>";

// A key window of the given size, a local server, and an engine that can pause.
class ClassesWebView : public testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureEngineClassesInitialized(); }
    void SetUp() override
    {
        SetManagerSlot(kBuildSettingsSlot,
                       Object::Produce(ClassID(BuildSettings), 0, kMemBaseObject, kCreateObjectDefault));
        PlayerSetPauseState(0);
        m_Window.SetFrame(ViewKit::Rect{0.0, 0.0, 320.0, 480.0});
        m_Window.MakeKeyAndVisible();
        // Hidden to begin with, so that a load is seen to show the bar and closing is seen to hide
        // it again.
        ViewKit::SetStatusBarHidden(true);
        ASSERT_TRUE(m_Server.IsRunning());
        TestReply page;
        page.body = "<html><body>hello</body></html>";
        m_Server.SetReply("/page", page);
        TestReply missing;
        missing.status = 404;
        missing.body = "<html>no such page</html>";
        m_Server.SetReply("/missing", missing);
    }
    void TearDown() override
    {
        // The pause state and the status bar are not members of the fixture, so a test that ends
        // early would otherwise hand its changes to the next one.
        PlayerSetPauseState(0);
        ViewKit::SetStatusBarHidden(false);
    }

    // Members are destroyed in reverse order, so the server and the window go before this scope
    // ends.
    ManagerTableScope m_Scope;
    ViewKit::Window m_Window;
    TestWebServer m_Server;
};

// The layout is the one for 320 by 480 on each of the three screens: the web view reaches from 16
// to 16 + 432 = 448 and the button from there to 480. Larger screens do not stretch it.
TEST_F(ClassesWebView, TheViewsCoverTheSameAreaOnEveryScreen)
{
    for (const ViewKit::Rect& screen :
         {ViewKit::Rect{0, 0, 320, 480}, ViewKit::Rect{0, 0, 768, 1024}, ViewKit::Rect{0, 0, 1024, 768}})
    {
        m_Window.SetFrame(screen);
        WebViewController controller;
        controller.Load(m_Server.Url("/page"));
        // An assertion rather than an expectation, because the next lines index both views.
        ASSERT_EQ(m_Window.Subviews().size(), 2u);
        EXPECT_EQ(m_Window.Subviews()[0], static_cast<ViewKit::View*>(&controller.GetWebView()));
        EXPECT_EQ(m_Window.Subviews()[1], &controller.GetCloseButton());
        const ViewKit::Rect web = controller.GetWebView().Frame();
        const ViewKit::Rect close = controller.GetCloseButton().Frame();
        EXPECT_EQ((std::vector<double>{web.x, web.y, web.width, web.height}), (std::vector<double>{0, 16, 320, 432}));
        EXPECT_EQ((std::vector<double>{close.x, close.y, close.width, close.height}),
                  (std::vector<double>{0, 448, 320, 32}));
        EXPECT_FALSE(ViewKit::IsStatusBarHidden());
        // Set back so that the next round's check depends on that round's controller showing the
        // bar.
        ViewKit::SetStatusBarHidden(true);
    }

    // Nothing is loaded here, so these are the settings the constructor leaves.
    WebViewController controller;
    EXPECT_TRUE(controller.GetWebView().BackgroundColor() == ViewKit::WhiteColor());
    EXPECT_TRUE(controller.GetWebView().ScalesPageToFit());
    EXPECT_EQ(controller.GetWebView().Delegate(), &controller);
    const ViewKit::Button& close = controller.GetCloseButton();
    EXPECT_EQ(close.GetButtonType(), ViewKit::kButtonTypeRoundedRect);
    EXPECT_EQ(close.TitleForState(ViewKit::kControlStateNormal), "Close");
    EXPECT_TRUE(close.BackgroundColor() == ViewKit::ClearColor());
    EXPECT_EQ(close.ActionCount(ViewKit::kControlEventTouchUpInside), 1u);
    // The complement of the one event's bit covers all the others, so no other event may have an
    // action.
    EXPECT_EQ(close.ActionCount(~(unsigned)ViewKit::kControlEventTouchUpInside), 0u);
}

TEST_F(ClassesWebView, PagesOfAnyStatusFinishAndFailuresShowTheErrorPage)
{
    // Lives until the test ends, so the port cannot pass to another program while the cases run.
    SilentServer closed(false);
    ASSERT_TRUE(closed.IsRunning());
    const std::string refused = closed.Url();
    struct Case
    {
        std::string url;
        // 0 stands for a load that got no reply at all; a 404 is still a reply, and its own page
        // is shown.
        int status;
        std::string page;  // for a failure: the start of the error page
    };
    const Case cases[] = {
        {m_Server.Url("/page"), 200, "<html><body>hello</body></html>"},
        {m_Server.Url("/missing"), 404, "<html>no such page</html>"},
        {refused, 0, kErrorPageStart},
    };
    for (const Case& c : cases)
    {
        WebViewController controller;
        controller.Load(c.url);
        VantuWebView& view = controller.GetWebView();
        ASSERT_TRUE(PumpUntil([&] { return !view.IsLoading(); })) << c.url;
        EXPECT_EQ(view.PageStatus(), c.status) << c.url;
        if (c.status != 0)
        {
            EXPECT_EQ(view.PageText(), c.page);
            EXPECT_EQ(view.PageURL(), c.url);
            continue;
        }
        // Only the start is compared, since the rest is the connection's own description of the
        // failure.
        EXPECT_EQ(view.PageText().compare(0, c.page.size(), c.page), 0) << view.PageText();
        EXPECT_EQ(view.PageURL(), "") << "the error page has no base URL";
        EXPECT_EQ(m_Window.Subviews().size(), 2u) << "the Close button keeps working";
    }

    // The description is text in the page, never markup.
    WebViewController controller;
    // Calling the delegate method directly lets the test choose the description, here one with
    // angle brackets, an ampersand and both kinds of quote.
    controller.WebViewDidFailLoadWithError(controller.GetWebView(), "<script>x('1')</script> & \"2\"");
    EXPECT_EQ(controller.GetWebView().PageText(),
              std::string(kErrorPageStart) +
                  "&lt;script&gt;x(&#39;1&#39;)&lt;/script&gt; &amp; &quot;2&quot;</font></center></html>");
}

TEST_F(ClassesWebView, OnlyHttpAndHttpsAreFetched)
{
    const std::string page = m_Server.Url("/page");
    // Adding 3 skips the separator after the scheme, leaving host, port and path. Put behind other
    // schemes, it still names the server that counts requests.
    const std::string hostAndPath = page.substr(page.find("://") + 3);
    struct Case
    {
        std::string url;
        bool fetched;
    };
    const Case cases[] = {
        {"file:///etc/hostname", false},
        {"FILE:///etc/hostname", false},
        {"data:text/html,<b>hi</b>", false},
        {"javascript:alert(1)", false},
        {"ftp://" + hostAndPath, false},
        {hostAndPath, false},  // no scheme: never guessed
        {" " + page, false},
        {"", false},
        {"http", false},
        {page, true},
        {"HTTP://" + hostAndPath, true},
    };
    for (const Case& c : cases)
    {
        // The predicate and the view are held to the same table, so they cannot come to disagree
        // unnoticed.
        EXPECT_EQ(WebViewKit::IsWebURL(c.url), c.fetched) << c.url;
        WebViewKit::WebView view;
        RecordingDelegate delegate;
        view.SetDelegate(&delegate);
        view.LoadRequest(c.url);
        if (!c.fetched)
        {
            // No pump has been turned yet: the refusal must arrive within LoadRequest, and without
            // a start event before it.
            EXPECT_EQ(delegate.events, (std::vector<std::string>{"fail: unsupported URL"})) << c.url;
            EXPECT_FALSE(view.IsLoading());
            continue;
        }
        ASSERT_TRUE(PumpUntil([&] { return !view.IsLoading(); })) << c.url;
        EXPECT_EQ(delegate.events, (std::vector<std::string>{"start", "finish"})) << c.url;
    }
    EXPECT_EQ(m_Server.GetRequests().size(), 2u) << "only the two web URLs reached the server";
    EXPECT_TRUE(WebViewKit::IsWebURL("https://127.0.0.1/secure"));
    EXPECT_TRUE(WebViewKit::IsWebURL("HttpS://127.0.0.1/secure"));
    // The scheme has to match as a whole, not just begin with https.
    EXPECT_FALSE(WebViewKit::IsWebURL("https-extra://127.0.0.1/"));

    // Through the controller the refusal shows the error page.
    WebViewController controller;
    controller.Load("file:///etc/hostname");
    EXPECT_EQ(controller.GetWebView().PageText(),
              std::string(kErrorPageStart) + "unsupported URL</font></center></html>");
}

TEST_F(ClassesWebView, ClosingWhileLoadingEndsEverythingAtOnce)
{
    SilentServer silent;
    ASSERT_TRUE(silent.IsRunning());
    // Paused by the test itself, so that closing has a pause to undo.
    PlayerSetPaused(1);
    auto controller = std::make_unique<WebViewController>();
    controller->Load(silent.Url());
    VantuWebView& view = controller->GetWebView();
    // Gives the connection time to be made; with no answer coming, the load must still be running
    // afterwards.
    for (int turn = 0; turn < 10; ++turn)
        VantuURLConnectionPump(5);
    ASSERT_TRUE(view.IsLoading());

    // Closing takes the views out of the window but does not destroy the controller, so the
    // reference to its web view stays valid for the checks below.
    controller->GetCloseButton().SendActionsForControlEvents(ViewKit::kControlEventTouchUpInside);
    EXPECT_TRUE(m_Window.Subviews().empty());
    EXPECT_TRUE(ViewKit::IsStatusBarHidden());
    EXPECT_EQ(PlayerGetPauseState(), 0) << "the player runs again";
    EXPECT_FALSE(view.IsLoading());
    // The server goes away; not even that failure reaches the closed controller.
    silent.Close();
    // A load still attached would now fail and fill in the error page, so an empty page shows that
    // it was cut off.
    for (int turn = 0; turn < 20; ++turn)
        VantuURLConnectionPump(5);
    EXPECT_TRUE(view.PageBytes().empty()) << view.PageText();

    // Destroyed while loading, a controller takes its views and its load along.
    SilentServer again;
    // A closed controller can load again and puts both views back.
    controller->Load(again.Url());
    ASSERT_EQ(m_Window.Subviews().size(), 2u);
    // The web view goes too, so the reference taken above must not be used from here on.
    controller.reset();
    EXPECT_TRUE(m_Window.Subviews().empty());
    // Nothing is left to compare: the turns give a leftover connection the chance to call into the
    // destroyed controller, which would show as a crash.
    for (int turn = 0; turn < 20; ++turn)
        VantuURLConnectionPump(10);
}

TEST_F(ClassesWebView, TextsLoadAtOnceAndALaterLoadReplacesARunningOne)
{
    WebViewKit::WebView view;
    RecordingDelegate delegate;
    view.SetDelegate(&delegate);
    view.LoadHTMLString("<p>local</p>", "http://example.invalid/base/");
    // Both events are there before any pumping, unlike those of a fetched page.
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"start", "finish"}));
    EXPECT_EQ(view.PageText(), "<p>local</p>");
    EXPECT_EQ(view.PageURL(), "http://example.invalid/base/");

    SilentServer silent;
    delegate.events.clear();
    view.LoadRequest(silent.Url());
    view.LoadRequest(m_Server.Url("/page"));
    ASSERT_TRUE(PumpUntil([&] { return !view.IsLoading(); }));
    // The wait above ends with the second load; these turns leave room for a late event of the
    // first.
    for (int turn = 0; turn < 10; ++turn)
        VantuURLConnectionPump(10);
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"start", "start", "finish"}))
        << "the replaced load reports nothing";
    EXPECT_EQ(view.PageText(), "<html><body>hello</body></html>");
}
}  // namespace
