#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Platform/URLConnection/URLConnection.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Files/DownloadCache.h"
#include "Runtime/Files/Hashes.h"
#include "Runtime/Files/Tests/FilesTestFolder.h"
#include "Runtime/Files/Tests/WebArchiveTestWriter.h"
#include "Runtime/Files/WebArchiveStream.h"
#include "Runtime/Jobs/Thread.h"
#include "Runtime/Managers/DelayedCallManager.h"
#include "Runtime/Managers/Tests/ManagersTestSupport.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/WebRequest/PlatformWWW.h"
#include "Runtime/WebRequest/Tests/WebRequestTestSupport.h"
#include "Runtime/WebRequest/WWW.h"

namespace
{
// Runs the connections until the condition holds; false after ten seconds.
bool PumpUntil(const std::function<bool()>& condition)
{
    // Only a hang runs into this: a TLS handshake under ThreadSanitizer on a
    // loaded machine has taken 13 s.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        UpdateWebRequests(10);
    }
    return true;
}

// Releases a request at the end of a test.
struct RequestHolder
{
    WWW* request;
    explicit RequestHolder(WWW* made) : request(made) {}
    ~RequestHolder()
    {
        if (request != nullptr)
            request->Release();
    }
    WWW* operator->() const { return request; }
};

WWW* StartGet(const std::string& url, const WWWHeaders& headers = WWWHeaders())
{
    return WWW::Create(url.c_str(), nullptr, 0, headers, false, 0, 0, 0);
}

WWW* StartPost(const std::string& url, const std::string& body, const WWWHeaders& headers = WWWHeaders())
{
    return WWW::Create(url.c_str(), body.data(), (int32_t)body.size(), headers, false, 0, 0, 0);
}

// The kit's events on one request, as text, for tests that drive the kit
// without the engine's request.
std::vector<std::string>* g_Events = nullptr;
// A delegate to abort at its first data event.
void* g_AbortAtData = nullptr;

void RecordEvent(const std::string& event)
{
    if (g_Events != nullptr)
        g_Events->push_back(event);
}

const VantuWWWRequestEntryPoints kRecordingEntryPoints = {
    [](void*, int32_t status, const char* text) { RecordEvent("response " + std::to_string(status) + " " + text); },
    [](void*, int32_t status, uint64_t expected, const char* header)
    {
        RecordEvent("status " + std::to_string(status) + " " + std::to_string(expected) +
                    (header != nullptr ? " header" : " none"));
    },
    [](void*, uint64_t received, uint64_t expected)
    {
        RecordEvent("data " + std::to_string(received) + "/" + std::to_string(expected));
        if (g_AbortAtData != nullptr)
            VantuWWWAbort(g_AbortAtData);
    },
    [](void*, const char* error) { RecordEvent(std::string("failure ") + error); },
    [](void*) { RecordEvent("finish"); },
    [](void*, uint32_t written, uint32_t expected)
    { RecordEvent("upload " + std::to_string(written) + "/" + std::to_string(expected)); },
};

class WebRequestKit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_Events = &m_Events;
        VantuWWWSetRequestEntryPoints(&kRecordingEntryPoints);
    }
    void TearDown() override
    {
        g_Events = nullptr;
        VantuWWWSetRequestEntryPoints(nullptr);
    }
    bool HasEvent(const std::string& prefix) const
    {
        for (const std::string& event : m_Events)
        {
            if (event.compare(0, prefix.size(), prefix) == 0)
                return true;
        }
        return false;
    }
    bool Ended() const { return HasEvent("finish") || HasEvent("failure"); }

    TestWebServer m_Server;
    std::vector<std::string> m_Events;
};

TEST_F(WebRequestKit, StatusesOutsideTheSuccessRangeAreRejectedBeforeAnyData)
{
    struct Case
    {
        int status;
        bool rejected;
        // An informational status carries no body length.
        std::string length;
    };
    for (const Case& c :
         {Case{199, true, "0"}, {200, false, "5"}, {299, false, "5"}, {300, true, "5"}, {404, true, "5"}})
    {
        m_Events.clear();
        TestReply reply;
        reply.status = c.status;
        reply.body = "hello";
        m_Server.SetReply("/status", reply);
        int served = m_Server.GetCompletedCount();
        void* delegate = VantuWWWBeginGet(this, {}, m_Server.Url("/status").c_str());
        std::string text = VantuHTTPStatusText(c.status);
        if (c.rejected)
        {
            ASSERT_TRUE(PumpUntil([&] { return HasEvent("status"); })) << c.status;
            // Whatever the server still sends reaches nobody.
            PumpUntil([&] { return m_Server.GetCompletedCount() > served; });
            UpdateWebRequests(0);
            EXPECT_EQ(m_Events,
                      (std::vector<std::string>{"response " + std::to_string(c.status) + " " + text,
                                                "status " + std::to_string(c.status) + " " + c.length + " header"}))
                << c.status;
        }
        else
        {
            ASSERT_TRUE(PumpUntil([&] { return Ended(); })) << c.status;
            EXPECT_EQ(m_Events, (std::vector<std::string>{"status " + std::to_string(c.status) + " 5 header",
                                                          "data 5/5", "finish"}))
                << c.status;
            EXPECT_EQ(VantuWWWDataLength(delegate), 5u);
            EXPECT_EQ(std::string((const char*)VantuWWWDataBytes(delegate), 5), "hello");
        }
        VantuWWWRelease(delegate);
    }
    EXPECT_STREQ(VantuHTTPStatusText(404), "Not Found");
    EXPECT_STREQ(VantuHTTPStatusText(299), "Success");
}

TEST_F(WebRequestKit, APostReportsItsUploadBeforeTheResponse)
{
    TestReply reply;
    reply.body = "ok";
    m_Server.SetReply("/upload", reply);
    const std::string body(100000, 'u');
    void* delegate = VantuWWWBeginPost(this, {}, m_Server.Url("/upload").c_str(), body.data(), (uint32_t)body.size());
    ASSERT_TRUE(PumpUntil([&] { return Ended(); }));
    VantuWWWRelease(delegate);
    ASSERT_GE(m_Events.size(), 4u);
    EXPECT_EQ(m_Events[m_Events.size() - 4], "upload 100000/100000");
    EXPECT_EQ(m_Events[m_Events.size() - 3], "status 200 2 header");
    EXPECT_EQ(m_Events.back(), "finish");
    EXPECT_EQ(m_Server.GetRequests().back().body, body);
}

TEST_F(WebRequestKit, ReleaseStopsEveryEventAndAbortStopsAtTheNextDataEvent)
{
    TestReply reply;
    reply.body = std::string(4096, 'x');
    reply.chunkSize = 512;
    m_Server.SetReply("/slow", reply);

    void* released = VantuWWWBeginGet(this, {}, m_Server.Url("/slow").c_str());
    VantuWWWRelease(released);
    void* aborted = VantuWWWBeginGet(this, {}, m_Server.Url("/slow").c_str());
    g_AbortAtData = aborted;
    ASSERT_TRUE(PumpUntil([&] { return HasEvent("data"); }));
    for (int i = 0; i < 20; ++i)
        UpdateWebRequests(1);
    // One response and the one data event that saw the flag; the released
    // request sent nothing at all.
    ASSERT_EQ(m_Events.size(), 2u);
    EXPECT_EQ(m_Events[0], "status 200 4096 header");
    EXPECT_EQ(m_Events[1].compare(0, 5, "data "), 0) << m_Events[1];
    g_AbortAtData = nullptr;
    VantuWWWRelease(aborted);
}

TEST_F(WebRequestKit, AbortWithNoMoreDataStillFinishes)
{
    TestReply reply;
    reply.body = "tiny";
    m_Server.SetReply("/tiny", reply);
    void* delegate = VantuWWWBeginGet(this, {}, m_Server.Url("/tiny").c_str());
    VantuWWWAbort(delegate);
    ASSERT_TRUE(PumpUntil([&] { return HasEvent("data") || Ended(); }));
    // The one data event sees the flag; nothing follows it.
    PumpUntil([&] { return m_Server.GetCompletedCount() == 1; });
    UpdateWebRequests(0);
    EXPECT_EQ(m_Events.back(), "data 4/4");
    VantuWWWRelease(delegate);

    // Before any data arrived: a response without a body still finishes.
    m_Events.clear();
    reply.body.clear();
    m_Server.SetReply("/empty", reply);
    delegate = VantuWWWBeginGet(this, {}, m_Server.Url("/empty").c_str());
    VantuWWWAbort(delegate);
    ASSERT_TRUE(PumpUntil([&] { return Ended(); }));
    EXPECT_EQ(m_Events, (std::vector<std::string>{"status 200 0 header", "finish"}));
    VantuWWWRelease(delegate);
}

TEST_F(WebRequestKit, ClassSettingsNameRegisteredDelegatesAndProviders)
{
    static std::vector<std::string>* s_Built = nullptr;
    std::vector<std::string> built;
    s_Built = &built;
    VantuWWWRegisterRequestProvider(
        "VantuTestProvider",
        [](const std::string& method, const std::string& url, const VantuWWWHeaderFields& headers)
        {
            s_Built->push_back(method + " " + url);
            VantuURLRequest* request = VantuWWWRequestDefaultProviderAllocRequest(method, url, headers);
            request->headerFields["X-Provided"] = "yes";
            return request;
        });
    static std::vector<std::string>* s_Assertions = nullptr;
    std::vector<std::string> assertions;
    s_Assertions = &assertions;
    VantuSetAssertionHandler([](const char* description, const char* file)
                             { s_Assertions->push_back(std::string(file) + ": " + description); });

    TestReply reply;
    m_Server.SetReply("/provided", reply);
    wwwRequestProviderClassName = "VantuTestProvider";
    wwwDelegateClassName = "VantuWWWConnectionSelfSignedCertDelegate";
    void* delegate = VantuWWWBeginGet(this, {}, m_Server.Url("/provided").c_str());
    ASSERT_TRUE(PumpUntil([&] { return Ended(); }));
    VantuWWWRelease(delegate);
    ASSERT_EQ(built.size(), 1u);
    EXPECT_EQ(built[0], "GET " + m_Server.Url("/provided"));
    EXPECT_EQ(m_Server.GetRequests().back().Header("X-Provided"), "yes");

    // A provider's name is no delegate, a delegate's name no provider.
    wwwDelegateClassName = "VantuTestProvider";
    EXPECT_EQ(VantuWWWBeginGet(this, {}, m_Server.Url("/provided").c_str()), nullptr);
    wwwDelegateClassName = "VantuWWWConnectionDelegate";
    wwwRequestProviderClassName = "VantuWWWConnectionDelegate";
    EXPECT_EQ(VantuWWWBeginGet(this, {}, m_Server.Url("/provided").c_str()), nullptr);
    wwwRequestProviderClassName = "VantuWWWRequestDefaultProvider";
    VantuSetAssertionHandler(nullptr);
    EXPECT_EQ(assertions, (std::vector<std::string>{
                              "WWWConnection: You MUST subclass VantuWWWConnectionDelegate",
                              "WWWConnection: You MUST implement VantuWWWRequestProvider protocol",
                          }));
}

class WebRequestWWW : public ::testing::Test
{
protected:
    TestWebServer m_Server;
};

TEST_F(WebRequestWWW, URLsKeepTheirQueryAndHoldCredentialsApart)
{
    TestReply reply;
    reply.body = "ok";
    m_Server.SetReply("/path/a", reply);
    const std::string port = std::to_string(m_Server.GetPort());
    struct Case
    {
        std::string url;
        std::string expectedURL;
        std::string expectedTarget;
    };
    const Case cases[] = {
        {"http://user:secret@127.0.0.1:" + port + "/path/a?x=1&y=2#frag",
         "http://127.0.0.1:" + port + "/path/a?x=1&y=2#frag", "/path/a?x=1&y=2"},
        {"http://127.0.0.1:" + port + "/path/a?q=a%20b", "http://127.0.0.1:" + port + "/path/a?q=a%20b",
         "/path/a?q=a%20b"},
        {"http://user@127.0.0.1:" + port + "/path/a", "http://127.0.0.1:" + port + "/path/a", "/path/a"},
    };
    for (const Case& c : cases)
    {
        size_t before = m_Server.GetRequests().size();
        RequestHolder request(StartGet(c.url));
        EXPECT_EQ(std::string(request->GetUrl()), c.expectedURL);
        ASSERT_TRUE(PumpUntil([&] { return request->IsDone(); })) << c.url;
        EXPECT_EQ(request->GetError(), nullptr) << c.url;
        std::vector<ServedRequest> served = m_Server.GetRequests();
        ASSERT_EQ(served.size(), before + 1) << c.url;
        EXPECT_EQ(served.back().target, c.expectedTarget);
        // No challenge came, so no credentials went.
        EXPECT_FALSE(served.back().HasHeader("Authorization")) << c.url;
    }

    TestWebServer server6(nullptr, true);
    if (!server6.IsRunning())
        GTEST_SKIP() << "no IPv6 loopback";
    server6.SetReply("/six", reply);
    std::string url6 = "http://user:secret@[::1]:" + std::to_string(server6.GetPort()) + "/six?k=v";
    RequestHolder request(StartGet(url6));
    EXPECT_EQ(std::string(request->GetUrl()), server6.Url("/six?k=v"));
    ASSERT_TRUE(PumpUntil([&] { return request->IsDone(); }));
    EXPECT_EQ(request->GetError(), nullptr);
    EXPECT_EQ(server6.GetRequests().back().target, "/six?k=v");
}

TEST_F(WebRequestWWW, GetsAndPostsCarryTheVersionAndLengthHeaders)
{
    TestReply reply;
    reply.body = "answer";
    m_Server.SetReply("/form", reply);
    struct Case
    {
        std::string body;
        WWWHeaders headers;
        std::string method;
        std::string contentLength;
    };
    const Case cases[] = {
        {"", {}, "GET", ""},
        {"hello", {}, "POST", "5"},
        {"hello", {{"Content-Length", "99"}, {"X-Vantu-Version", "old"}}, "POST", "5"},
        {"hello", {{"content-length", "1"}}, "POST", "5"},
    };
    for (const Case& c : cases)
    {
        RequestHolder request(c.body.empty() ? StartGet(m_Server.Url("/form"), c.headers)
                                             : StartPost(m_Server.Url("/form"), c.body, c.headers));
        ASSERT_TRUE(PumpUntil([&] { return request->IsDone(); }));
        ServedRequest served = m_Server.GetRequests().back();
        EXPECT_EQ(served.method, c.method);
        EXPECT_EQ(served.body, c.body);
        EXPECT_EQ(served.Header("Content-Length"), c.contentLength) << c.body;
        EXPECT_EQ(served.Header("X-Vantu-Version"), "7.1.3f1");
        EXPECT_EQ(std::string((const char*)request->GetData(), request->GetSize()), "answer");
        EXPECT_EQ(request->GetProgress(), 1.0f);
        EXPECT_EQ(request->GetUploadProgress(), 1.0f);
        EXPECT_NE(request->GetResponseHeaders().find("Status: HTTP/1.1 200 OK\n"), std::string::npos);
    }

    // A body pointer with a length of 0 makes a GET.
    RequestHolder empty(WWW::Create(m_Server.Url("/form").c_str(), "x", 0, {}, false, 0, 0, 0));
    ASSERT_TRUE(PumpUntil([&] { return empty->IsDone(); }));
    EXPECT_EQ(m_Server.GetRequests().back().method, "GET");
}

TEST_F(WebRequestWWW, OnlyHTTPURLsCarryTheVersionHeader)
{
    static std::vector<VantuWWWHeaderFields>* s_Seen = nullptr;
    std::vector<VantuWWWHeaderFields> seen;
    s_Seen = &seen;
    VantuWWWRegisterRequestProvider(
        "VantuHeaderRecorder",
        [](const std::string& method, const std::string& url, const VantuWWWHeaderFields& headers)
        {
            s_Seen->push_back(headers);
            return VantuWWWRequestDefaultProviderAllocRequest(method, url, headers);
        });
    wwwRequestProviderClassName = "VantuHeaderRecorder";
    for (const char* url : {"https://127.0.0.1:1/x", "http://127.0.0.1:1/x", "file:///nonexistent", "ftp://h/x", "htt"})
    {
        RequestHolder request(StartGet(url, {{"X-Vantu-Version", "mine"}}));
        PumpUntil([&] { return request->IsDone(); });
    }
    wwwRequestProviderClassName = "VantuWWWRequestDefaultProvider";
    ASSERT_EQ(seen.size(), 5u);
    const char* expected[] = {"7.1.3f1", "7.1.3f1", "mine", "mine", "mine"};
    for (size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ(seen[i]["X-Vantu-Version"], expected[i]) << i;
}

TEST_F(WebRequestWWW, RejectedStatusesAndFailuresEndTheRequestWithTheirText)
{
    TestReply missing;
    missing.status = 404;
    missing.body = "gone";
    m_Server.SetReply("/missing", missing);
    RequestHolder rejected(StartPost(m_Server.Url("/missing"), "hello"));
    ASSERT_TRUE(PumpUntil([&] { return rejected->IsDone(); }));
    EXPECT_STREQ(rejected->GetError(), "404: Not Found");
    EXPECT_NE(rejected->GetResponseHeaders().find("Status: HTTP/1.1 404 Not Found\n"), std::string::npos);
    EXPECT_EQ(rejected->GetSize(), 0);
    EXPECT_EQ(rejected->GetProgress(), 1.0f);
    EXPECT_EQ(rejected->GetUploadProgress(), 1.0f);
    // Cancelling a done request changes nothing.
    rejected->Cancel();
    EXPECT_TRUE(rejected->IsDone());

    // Nobody listens on port 1 of the loopback address.
    RequestHolder refused(StartGet("http://127.0.0.1:1/"));
    EXPECT_FALSE(refused->IsDone());
    EXPECT_EQ(refused->GetProgress(), 0.0f);
    ASSERT_TRUE(PumpUntil([&] { return refused->IsDone(); }));
    ASSERT_NE(refused->GetError(), nullptr);
    EXPECT_NE(std::string(refused->GetError()).find("127.0.0.1"), std::string::npos) << refused->GetError();

    // A redirect never reads a local file.
    TestReply redirect;
    redirect.status = 302;
    redirect.headers = {{"Location", "file:///etc/hostname"}};
    m_Server.SetReply("/to-file", redirect);
    RequestHolder redirected(StartGet(m_Server.Url("/to-file")));
    ASSERT_TRUE(PumpUntil([&] { return redirected->IsDone(); }));
    EXPECT_NE(redirected->GetError(), nullptr);
    EXPECT_EQ(redirected->GetSize(), 0);

    redirect.headers = {{"Location", "/missing"}};
    m_Server.SetReply("/to-missing", redirect);
    RequestHolder followed(StartGet(m_Server.Url("/to-missing")));
    ASSERT_TRUE(PumpUntil([&] { return followed->IsDone(); }));
    EXPECT_STREQ(followed->GetError(), "404: Not Found");
}

TEST_F(WebRequestWWW, CredentialsAnswerTheFirstChallengeOnly)
{
    TestReply guarded;
    guarded.body = "inside";
    guarded.user = "player";
    guarded.password = "p4ss";
    m_Server.SetReply("/guarded", guarded);
    const std::string port = std::to_string(m_Server.GetPort());
    struct Case
    {
        std::string credentials;
        bool accepted;
        size_t requests;
    };
    for (const Case& c :
         {Case{"player:p4ss@", true, 2}, {"player:wrong@", false, 2}, {"", false, 1}, {"player@", false, 1}})
    {
        size_t before = m_Server.GetRequests().size();
        RequestHolder request(StartGet("http://" + c.credentials + "127.0.0.1:" + port + "/guarded"));
        ASSERT_TRUE(PumpUntil([&] { return request->IsDone(); })) << c.credentials;
        std::vector<ServedRequest> served = m_Server.GetRequests();
        ASSERT_EQ(served.size(), before + c.requests) << c.credentials;
        EXPECT_FALSE(served[before].HasHeader("Authorization")) << c.credentials;
        if (c.accepted)
        {
            EXPECT_EQ(request->GetError(), nullptr);
            EXPECT_EQ(std::string((const char*)request->GetData(), request->GetSize()), "inside");
        }
        else
        {
            ASSERT_NE(request->GetError(), nullptr) << c.credentials;
            EXPECT_STREQ(request->GetError(), "The request's authentication challenge was cancelled");
            EXPECT_EQ(request->GetSize(), 0);
        }
    }
}

TEST_F(WebRequestWWW, TLSIsVerifiedAgainstTheTrustedAuthorities)
{
    const TestCertificates& certificates = GetTestCertificates();
    std::string authorityFile =
        std::filesystem::temp_directory_path().string() + "/vantu-web-authority-" + std::to_string(::getpid()) + ".pem";
    {
        std::ofstream out(authorityFile);
        out << certificates.authorityCertificate;
    }
    VantuURLConnectionSetCertificateAuthorityFile(authorityFile.c_str());
    struct Case
    {
        const TestTLSIdentity* identity;
        bool trusted;
    };
    for (const Case& c :
         {Case{&certificates.trusted, true}, {&certificates.selfSigned, false}, {&certificates.otherHost, false}})
    {
        TestWebServer server(c.identity);
        ASSERT_TRUE(server.IsRunning());
        TestReply reply;
        reply.body = "secure";
        server.SetReply("/s", reply);
        RequestHolder request(StartGet(server.Url("/s")));
        ASSERT_TRUE(PumpUntil([&] { return request->IsDone(); }));
        if (c.trusted)
        {
            EXPECT_EQ(request->GetError(), nullptr) << request->GetError();
            EXPECT_EQ(server.GetRequests().back().Header("X-Vantu-Version"), "7.1.3f1");
            EXPECT_EQ(request->GetSize(), 6);
        }
        else
        {
            EXPECT_NE(request->GetError(), nullptr);
            EXPECT_TRUE(server.GetRequests().empty());
        }
    }
    VantuURLConnectionSetCertificateAuthorityFile(nullptr);
    std::filesystem::remove(authorityFile);
}

TEST_F(WebRequestWWW, ProgressFollowsTheExpectedLength)
{
    TestReply reply;
    reply.body = std::string(10000, 'p');
    reply.chunkSize = 1000;
    m_Server.SetReply("/sized", reply);
    RequestHolder request(StartGet(m_Server.Url("/sized")));
    ASSERT_TRUE(PumpUntil([&] { return request->GetSize() > 0; }));
    PlatformWWW* platform = static_cast<PlatformWWW*>(request.request);
    EXPECT_EQ(platform->GetExpectedSize(), 10000u);
    if (!request->IsDone())
    {
        EXPECT_FLOAT_EQ(request->GetProgress(), request->GetSize() / 10000.0f);
    }
    ASSERT_TRUE(PumpUntil([&] { return request->IsDone(); }));
    EXPECT_EQ(request->GetProgress(), 1.0f);
    EXPECT_EQ(request->GetSecondsRemaining(), 0.0);

    // Within the first tenth of a second the rate is taken over 0.1 s; more
    // bytes than expected leave nothing to wait for.
    EXPECT_DOUBLE_EQ(EstimateSecondsRemaining(100, 1100, 5.0, 5.01), 1.0);
    EXPECT_DOUBLE_EQ(EstimateSecondsRemaining(100, 1100, 5.0, 6.0), 10.0);
    EXPECT_DOUBLE_EQ(EstimateSecondsRemaining(200, 100, 5.0, 6.0), 0.0);
    // Lengths past 2^31 and 2^32 are counted whole.
    EXPECT_DOUBLE_EQ(EstimateSecondsRemaining(1000, (1ull << 31) + 1000, 5.0, 6.0), double(1ull << 31) / 1000.0);
    EXPECT_DOUBLE_EQ(EstimateSecondsRemaining(1ull << 32, (1ull << 33), 5.0, 6.0), 1.0);
}

TEST_F(WebRequestWWW, BodiesPastTheCapFailAndAHostileLengthIsNotReserved)
{
    TestReply reply;
    reply.body = std::string(1000, 'b');
    m_Server.SetReply("/large", reply);
    // The default cap is 512 MiB.
    EXPECT_EQ(VantuURLConnectionSetBodySizeLimit(999), 512ull << 20);
    RequestHolder large(StartGet(m_Server.Url("/large")));
    ASSERT_TRUE(PumpUntil([&] { return large->IsDone(); }));
    VantuURLConnectionSetBodySizeLimit(512ull << 20);
    EXPECT_STREQ(large->GetError(), "The response body is larger than 999 bytes");

    // The server claims 2^31, 2^32 or 2^62 bytes and sends ten: the length is
    // kept whole, and nothing of that size is reserved.
    for (uint64_t claimed : {1ull << 31, 1ull << 32, 1ull << 62})
    {
        SCOPED_TRACE(claimed);
        reply.body = "0123456789";
        reply.declaredLength = claimed;
        m_Server.SetReply("/claims", reply);
        RequestHolder hostile(StartGet(m_Server.Url("/claims")));
        ASSERT_TRUE(PumpUntil([&] { return hostile->IsDone(); }));
        EXPECT_NE(hostile->GetError(), nullptr);
        EXPECT_EQ(static_cast<PlatformWWW*>(hostile.request)->GetExpectedSize(), claimed);
    }
}

// A loopback listener that answers by hand: what a stalling server sends.
struct StallingListener
{
    int socket = -1;
    uint16_t port = 0;
    StallingListener()
    {
        socket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (socket < 0 || bind(socket, (sockaddr*)&address, sizeof(address)) != 0 || listen(socket, 4) != 0 ||
            getsockname(socket, (sockaddr*)&address, &length) != 0)
            return;
        port = ntohs(address.sin_port);
    }
    ~StallingListener()
    {
        if (socket >= 0)
            close(socket);
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port) + "/stall"; }
};

TEST_F(WebRequestWWW, AStalledTransferEndsWithAnError)
{
    const VantuURLConnectionStallLimits previous = VantuURLConnectionSetStallLimits({2000, 1000, 1});
    // No header ever comes: the connection is made (the listener's queue
    // takes it) and nothing is read or answered.
    {
        StallingListener silent;
        ASSERT_NE(silent.port, 0);
        RequestHolder request(StartGet(silent.Url()));
        ASSERT_TRUE(PumpUntil([&] { return request->IsDone(); }));
        ASSERT_NE(request->GetError(), nullptr);
        EXPECT_NE(std::string(request->GetError()).find("too slow"), std::string::npos) << request->GetError();
    }
    // The header and two bytes of a hundred, then nothing.
    {
        StallingListener dripping;
        ASSERT_NE(dripping.port, 0);
        RequestHolder request(StartGet(dripping.Url()));
        int answered = -1;
        ASSERT_TRUE(PumpUntil(
            [&]
            {
                if (answered < 0 && (answered = accept(dripping.socket, nullptr, nullptr)) >= 0)
                {
                    const char head[] = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nab";
                    send(answered, head, sizeof(head) - 1, MSG_NOSIGNAL);
                }
                return request->IsDone();
            }));
        if (answered >= 0)
            close(answered);
        ASSERT_NE(request->GetError(), nullptr);
        EXPECT_NE(std::string(request->GetError()).find("too slow"), std::string::npos) << request->GetError();
        EXPECT_EQ(request->GetSize(), 2);
    }
    VantuURLConnectionSetStallLimits(previous);
}

TEST_F(WebRequestWWW, ALastReleaseOnAnotherThreadIsFinishedOnTheMainThread)
{
    TestReply reply;
    reply.body = std::string(200000, 'r');
    reply.chunkSize = 4096;
    m_Server.SetReply("/stream", reply);
    WWW* request = StartGet(m_Server.Url("/stream"));
    ASSERT_TRUE(PumpUntil([&] { return request->GetSize() > 0; }));
    request->AddRef();
    Thread reader;
    struct Shared
    {
        WWW* request;
        int32_t bytesSeen;
    } shared{request, 0};
    reader.Run(
        [](void* user) -> void*
        {
            Shared& s = *static_cast<Shared*>(user);
            s.request->LockPartialData();
            const uint8_t* bytes = s.request->GetPartialData();
            int32_t size = s.request->GetPartialSize();
            int32_t seen = 0;
            for (int32_t i = 0; i < size; ++i)
                seen += bytes[i] == 'r' ? 1 : 0;
            s.bytesSeen = seen;
            s.request->UnlockPartialData();
            s.request->Release();
            return nullptr;
        },
        &shared);
    // The main thread goes on appending while the reader reads.
    for (int i = 0; i < 5; ++i)
        UpdateWebRequests(1);
    request->Release();
    reader.WaitForExit();
    EXPECT_GT(shared.bytesSeen, 0);
    // Whichever drop was last, the request is gone after the next pump and
    // its connection with it.
    UpdateWebRequests(0);
    EXPECT_EQ(VantuURLConnectionPump(0), 0);
}

// A download cache of the test's own, in its temporary folder.
class WebRequestArchive : public FilesTestFolder
{
protected:
    void SetUp() override
    {
        FilesTestFolder::SetUp();
        SetCacheRoot(PathOf("cache"));
        GetDownloadCacheManager().SetCurrentCache("Shared", INT64_MAX);
        GetDownloadCacheManager().GetCurrentCache().WaitForIndex();
        m_Members = {{"first.bin", MakeWebArchiveTestBytes(5000, 1)}, {"second.bin", MakeWebArchiveTestBytes(300, 2)}};
        m_Archive = WriteWebArchive(m_Members, WebArchiveTestLayout());
    }
    void TearDown() override
    {
        GetDownloadCacheManager().GetCurrentCache().WaitForIndex();
        FilesTestFolder::TearDown();
    }
    std::string ArchiveText() const { return std::string(m_Archive.begin(), m_Archive.end()); }
    uint32_t MembersCRC() const
    {
        uint32_t crc = CRC32Begin();
        for (const WebArchiveTestMember& member : m_Members)
            crc = CRC32Update(crc, member.bytes.data(), member.bytes.size());
        return CRC32Finish(crc);
    }

    TestWebServer m_Server;
    std::vector<WebArchiveTestMember> m_Members;
    std::vector<uint8_t> m_Archive;
};

TEST_F(WebRequestArchive, AnArchiveInSmallChunksIsFedWholeToItsStream)
{
    TestReply reply;
    reply.body = ArchiveText();
    reply.chunkSize = 7;
    m_Server.SetReply("/bundle.vwa", reply);
    RequestHolder request(StartGet(m_Server.Url("/bundle.vwa")));
    ASSERT_TRUE(PumpUntil([&] { return request->IsDone(); }));
    ASSERT_NE(request->GetArchiveStream(), nullptr);
    EXPECT_FALSE(request->IsCached());
    request->CompleteArchiveStream();
    EXPECT_FALSE(request->GetArchiveStream()->HasError()) << request->GetArchiveStream()->GetError();
    EXPECT_TRUE(request->GetArchiveStream()->IsDone());
    EXPECT_EQ(request->GetError(), nullptr);
    EXPECT_EQ(request->GetSize(), (int32_t)m_Archive.size());

    // A plain download stays plain, whatever its size.
    reply.body = "VantuRa";
    m_Server.SetReply("/short", reply);
    RequestHolder shortOne(StartGet(m_Server.Url("/short")));
    ASSERT_TRUE(PumpUntil([&] { return shortOne->IsDone(); }));
    EXPECT_EQ(shortOne->GetArchiveStream(), nullptr);
    reply.body = std::string(100, 'z');
    m_Server.SetReply("/plain", reply);
    RequestHolder plain(StartGet(m_Server.Url("/plain")));
    ASSERT_TRUE(PumpUntil([&] { return plain->IsDone(); }));
    EXPECT_EQ(plain->GetArchiveStream(), nullptr);
    EXPECT_EQ(plain->GetError(), nullptr);
}

TEST_F(WebRequestArchive, ACutArchiveNamesItsURLAndACachedOneItsKeyAndCRC)
{
    TestReply reply;
    reply.body = ArchiveText().substr(0, m_Archive.size() / 2);
    reply.chunkSize = 64;
    m_Server.SetReply("/cut.vwa", reply);
    RequestHolder cut(StartGet(m_Server.Url("/cut.vwa")));
    ASSERT_TRUE(PumpUntil([&] { return cut->IsDone(); }));
    ASSERT_NE(cut->GetArchiveStream(), nullptr);
    cut->CompleteArchiveStream();
    ASSERT_NE(cut->GetError(), nullptr);
    std::string error = cut->GetError();
    EXPECT_EQ(error, cut->GetArchiveStream()->GetError() + " URL: " + m_Server.Url("/cut.vwa"));

    // Cached: the stream takes the URL as its key and checks the CRC.
    reply.body = ArchiveText();
    m_Server.SetReply("/cached.vwa", reply);
    std::string url = m_Server.Url("/cached.vwa");
    for (uint32_t crc : {MembersCRC(), MembersCRC() ^ 1u})
    {
        RequestHolder cached(WWW::Create(url.c_str(), nullptr, 0, {}, true, 7, 9, crc));
        ASSERT_TRUE(PumpUntil([&] { return cached->IsDone(); }));
        ASSERT_NE(cached->GetArchiveStream(), nullptr);
        EXPECT_TRUE(cached->IsCached());
        EXPECT_EQ(cached->GetArchiveStream()->GetURL(), url);
        cached->CompleteArchiveStream();
        bool rightCRC = crc == MembersCRC();
        EXPECT_EQ(cached->GetArchiveStream()->HasError(), !rightCRC) << cached->GetArchiveStream()->GetError();
        EXPECT_EQ(cached->GetError() == nullptr, rightCRC);
        if (!rightCRC)
        {
            EXPECT_NE(std::string(cached->GetError()).find(" URL: " + url), std::string::npos);
        }
    }
}

// The delayed calls of a live object, with a frame clock moved by hand.
class WebRequestCallWhenDone : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_DoneLog = &m_Log;
        TimeManager* time = MakeLiveObject<TimeManager>();
        SetManagerSlot(kTimeManagerSlot, time);
        LoadTimeSettings(*time, 0.02f, 1.0f, 1.0f);
        time->Update();
        m_Calls = MakeLiveObject<DelayedCallManager>();
        SetManagerSlot(kDelayedCallManagerSlot, m_Calls);
        m_Target = MakeLiveObject<EditorExtension>();
        TestReply reply;
        reply.body = "done";
        m_Server.SetReply("/done", reply);
    }
    void TearDown() override
    {
        if (m_Target != nullptr)
            DestroySingleObject(m_Target);
        DestroySingleObject(m_Calls);
        g_DoneLog = nullptr;
    }
    void Frame()
    {
        m_Clock.Advance(0.02);
        GetTimeManager().Update();
        m_Calls->Update(DelayedCallManager::kRunDynamicFrameRate);
    }
    static void Done(Object* object, void* user)
    {
        g_DoneLog->push_back(std::string("done ") + static_cast<const char*>(user) +
                             (object != nullptr ? " object" : " none"));
    }
    static void Cleanup(void* user) { g_DoneLog->push_back(std::string("cleanup ") + static_cast<const char*>(user)); }

    static std::vector<std::string>* g_DoneLog;
    ManagerTableScope m_Scope;
    ManualRealClock m_Clock;
    TestWebServer m_Server;
    std::vector<std::string> m_Log;
    DelayedCallManager* m_Calls = nullptr;
    EditorExtension* m_Target = nullptr;
};
std::vector<std::string>* WebRequestCallWhenDone::g_DoneLog = nullptr;

TEST_F(WebRequestCallWhenDone, ADoneRequestIsCalledAtTheFirstRunThenLetGo)
{
    WWW* request = StartGet(m_Server.Url("/done"));
    ASSERT_TRUE(PumpUntil([&] { return request->IsDone(); }));
    WWW::CallWhenDone(request, Done, m_Target, (void*)"a", Cleanup);
    EXPECT_EQ(request->GetReferenceCount(), 2);
    EXPECT_TRUE(m_Log.empty());
    Frame();
    Frame();
    EXPECT_EQ(m_Log, (std::vector<std::string>{"done a object", "cleanup a"}));
    EXPECT_EQ(request->GetReferenceCount(), 1);
    Frame();
    EXPECT_EQ(m_Log.size(), 2u);
    request->Release();
}

TEST_F(WebRequestCallWhenDone, WaitsWhileRunningAndAGoneObjectOnlyCleansUp)
{
    TestReply slow;
    slow.body = "late";
    slow.user = "u";
    slow.password = "p";
    m_Server.SetReply("/later", slow);
    WWW* request = StartGet("http://u:p@127.0.0.1:" + std::to_string(m_Server.GetPort()) + "/later");
    WWW::CallWhenDone(request, Done, m_Target, (void*)"b", Cleanup);
    Frame();
    Frame();
    EXPECT_TRUE(m_Log.empty());
    ASSERT_TRUE(PumpUntil([&] { return request->IsDone(); }));
    Frame();
    Frame();
    EXPECT_EQ(m_Log, (std::vector<std::string>{"done b object", "cleanup b"}));

    // The object goes before the request is done: only the clean-up runs,
    // and the record's reference is given back.
    m_Log.clear();
    WWW* running = StartGet(m_Server.Url("/done"));
    WWW::CallWhenDone(running, Done, m_Target, (void*)"c", Cleanup);
    DestroySingleObject(m_Target);
    m_Target = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return running->IsDone(); }));
    Frame();
    Frame();
    EXPECT_EQ(m_Log, (std::vector<std::string>{"cleanup c"}));
    EXPECT_EQ(running->GetReferenceCount(), 1);
    running->Release();
    request->Release();
}
}  // namespace

TEST(URLResponseHeaders, LinesFromAServerAreReadWithinTheirBounds)
{
    VantuURLResponseHeaders headers;
    const char* block[] = {"HTTP/1.1 401 Unauthorized\r\n",
                           "Stale: gone\r\n",
                           "HTTP/1.1 200 OK\r\n",
                           "  Set-Value  :  a  \r\n",
                           "set-value: b\r\n",
                           "nocolon\r\n",
                           ":\r\n",
                           "X-Empty:\r\n",
                           "Content-Length: 12\r\n"};
    for (const char* line : block)
        EXPECT_FALSE(headers.AddLine(line, strlen(line))) << line;
    EXPECT_TRUE(headers.AddLine("\r\n", 2));
    // A status line starts the block afresh; names keep their first spelling.
    EXPECT_EQ(headers.Find("Stale"), nullptr);
    ASSERT_NE(headers.Find("SET-VALUE"), nullptr);
    EXPECT_EQ(*headers.Find("SET-VALUE"), "a, b");
    EXPECT_EQ(headers.GetFields()[0].first, "Set-Value");
    EXPECT_EQ(*headers.Find("X-Empty"), "");
    EXPECT_EQ(headers.GetContentLength(), 12);
    // A line is read only as far as the length given, never to a terminator.
    const char unterminated[] = {'A', ':', 'b', 'c', 'X'};
    headers.AddLine(unterminated, 4);
    EXPECT_EQ(*headers.Find("A"), "bc");

    struct Case
    {
        const char* value;
        int64_t length;
    } lengths[] = {
        {"0", 0},
        {" 7 ", 7},
        {"9223372036854775799", 9223372036854775799},
        {"99999999999999999999999", -1},
        {"-5", -1},
        {"12abc", -1},
        {"0x10", -1},
        {"", -1},
    };
    for (const Case& c : lengths)
    {
        VantuURLResponseHeaders one;
        const std::string line = std::string("Content-Length: ") + c.value + "\r\n";
        one.AddLine(line.data(), line.size());
        EXPECT_EQ(one.GetContentLength(), c.length) << c.value;
    }
    VantuURLResponseHeaders none;
    EXPECT_EQ(none.GetContentLength(), -1);
}
