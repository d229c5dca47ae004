/*
 * Times three downloads from a local server: one large body, a run of small ones and a web page,
 * pairing the engine's own path with a plain libcurl handle for each. GetServer builds the shared
 * server on first use, and the benchmarks ask it for their URL before the timed loop, so its
 * start-up is not measured. The fetch helpers return the byte count, or -1 on failure, and the
 * callers compare that with the size the server was told to send. FinishPeerThreads ends the
 * server once the benchmarks are done.
 */
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Benchmarks/BenchmarkDataSize.h"
#include "Platform/URLConnection/URLConnection.h"
#include "Platform/WebView/WebView.h"
#include "Runtime/WebRequest/Tests/WebRequestTestSupport.h"
#include "Runtime/WebRequest/WWW.h"

namespace
{
// Both sides fetch from one local server, which answers from memory: the
// difference is what the request adds over libcurl's easy interface.
const uint64_t kBodySize = BenchmarkDataSize(64ull << 20);
// One iteration issues this many requests, so the time shown is for the whole batch, while the
// items rate is per request.
const int kSmallRequests = 500;
// 1 MiB, fixed: unlike kBodySize it does not pass through BenchmarkDataSize.
const uint64_t kPageSize = 1u << 20;

// The server's thread stops before the runtime's memory goes (see
// FinishPeerThreads below), not in a static destructor after it.
std::unique_ptr<TestWebServer> s_Server;

TestWebServer& GetServer()
{
    // The replies are registered once, together with the server, so later calls only return it.
    // After FinishPeerThreads the pointer is null again, and another call would start a new
    // server.
    if (s_Server == nullptr)
    {
        s_Server = std::make_unique<TestWebServer>();
        TestReply big;
        big.body.assign((size_t)kBodySize, 'w');
        s_Server->SetReply("/big", big);
        TestReply small;
        small.body.assign(1024, 's');
        s_Server->SetReply("/small", small);
        TestReply page;
        page.body.assign((size_t)kPageSize, 'p');
        s_Server->SetReply("/page", page);
    }
    return *s_Server;
}

// Runs one request to its end; its size, or -1 on failure.
int64_t FetchThroughRequest(const std::string& url)
{
    WWW* request = WWW::Create(url.c_str(), nullptr, 0, WWWHeaders(), false, 0, 0, 0);
    // Nothing here waits on a callback: the request finishes only as this loop keeps pumping, so
    // the pump is part of the measured cost.
    while (!request->IsDone())
        UpdateWebRequests(10);
    // Error and size are read before Release, since the request must not be touched after its
    // reference is given up.
    int64_t size = request->GetError() == nullptr ? request->GetSize() : -1;
    request->Release();
    return size;
}

// `used` counts the bytes of the current transfer, while `bytes` may be longer and keep storage
// from an earlier one.
struct Buffer
{
    std::vector<uint8_t> bytes;
    size_t used = 0;
};

// libcurl calls this once per received chunk. With an empty buffer, a 16384-byte chunk grows bytes
// to 16384, and a second one lands at offset 16384 and makes used 32768. If capacity was reserved
// beforehand, the resize does not reallocate.
size_t WriteIntoBuffer(char* data, size_t size, size_t count, void* user)
{
    Buffer& buffer = *static_cast<Buffer*>(user);
    size_t length = size * count;
    if (buffer.used + length > buffer.bytes.size())
        buffer.bytes.resize(buffer.used + length);
    std::memcpy(buffer.bytes.data() + buffer.used, data, length);
    buffer.used += length;
    // libcurl treats any count other than the one it passed in as a write error and aborts the
    // transfer.
    return length;
}

// Runs one blocking transfer on a handle the caller owns and may reuse, which lets libcurl keep
// its connection open between calls. An HTTP error status still ends in CURLE_OK, because
// CURLOPT_FAILONERROR is not set, so callers must check the size as well.
int64_t FetchWithEasyHandle(CURL* easy, const std::string& url, Buffer& buffer)
{
    // Rewinds without shrinking, so the old storage is overwritten. Without this, a second
    // 1024-byte reply would be appended and reported as 2048.
    buffer.used = 0;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, WriteIntoBuffer);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &buffer);
    return curl_easy_perform(easy) == CURLE_OK ? (int64_t)buffer.used : -1;
}

void LargeBody_Ours(benchmark::State& state)
{
    std::string url = GetServer().Url("/big");
    for (auto _ : state)
    {
        int64_t size = FetchThroughRequest(url);
        if (size != (int64_t)kBodySize)
            state.SkipWithError("the body did not arrive whole");
        benchmark::DoNotOptimize(size);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)kBodySize);
}
// Wall time is used because much of a fetch is spent waiting on the socket and the server's
// thread, which the CPU time of this thread would leave out.
BENCHMARK(LargeBody_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();

void LargeBody_Peer(benchmark::State& state)
{
    std::string url = GetServer().Url("/big");
    CURL* easy = curl_easy_init();
    Buffer buffer;
    for (auto _ : state)
    {
        // A fresh presized buffer each time, as the request makes one.
        buffer.bytes = std::vector<uint8_t>();
        // Reserving up front keeps the chunk writes from reallocating and copying the body as it
        // grows.
        buffer.bytes.reserve((size_t)kBodySize);
        buffer.bytes.resize(0);
        int64_t size = FetchWithEasyHandle(easy, url, buffer);
        if (size != (int64_t)kBodySize)
            state.SkipWithError("the body did not arrive whole");
        benchmark::DoNotOptimize(buffer.bytes.data());
    }
    curl_easy_cleanup(easy);
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)kBodySize);
}
BENCHMARK(LargeBody_Peer)->Unit(benchmark::kMillisecond)->UseRealTime();

void SmallGets_Ours(benchmark::State& state)
{
    std::string url = GetServer().Url("/small");
    for (auto _ : state)
    {
        for (int i = 0; i < kSmallRequests; ++i)
        {
            if (FetchThroughRequest(url) != 1024)
                state.SkipWithError("a request failed");
        }
    }
    // 10 iterations count as 5,000 items, which turns the reported rate into requests per second.
    state.SetItemsProcessed((int64_t)state.iterations() * kSmallRequests);
}
BENCHMARK(SmallGets_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();

void SmallGets_Peer(benchmark::State& state)
{
    std::string url = GetServer().Url("/small");
    CURL* easy = curl_easy_init();
    Buffer buffer;
    // Exactly the size of the small reply, so WriteIntoBuffer never grows it and the peer
    // allocates no body storage inside the loop.
    buffer.bytes.resize(1024);
    for (auto _ : state)
    {
        for (int i = 0; i < kSmallRequests; ++i)
        {
            if (FetchWithEasyHandle(easy, url, buffer) != 1024)
                state.SkipWithError("a request failed");
        }
    }
    curl_easy_cleanup(easy);
    state.SetItemsProcessed((int64_t)state.iterations() * kSmallRequests);
}
BENCHMARK(SmallGets_Peer)->Unit(benchmark::kMillisecond)->UseRealTime();
// A web view's page against the same fetch through libcurl's easy
// interface: what the view adds is the connection kit's pump and the page's
// copy.
class PageDelegate : public WebViewKit::WebViewDelegate
{
public:
    void WebViewDidFinishLoad(WebViewKit::WebView&) override { finished = true; }
    void WebViewDidFailLoadWithError(WebViewKit::WebView&, const std::string&) override { failed = true; }
    bool finished = false;
    bool failed = false;
};

void WebViewPage_Ours(benchmark::State& state)
{
    std::string url = GetServer().Url("/page");
    WebViewKit::WebView view;
    PageDelegate delegate;
    view.SetDelegate(&delegate);
    for (auto _ : state)
    {
        // Both flags must be cleared before the load starts. A finished flag left from the
        // previous iteration would end the wait at once.
        delegate.finished = delegate.failed = false;
        view.LoadRequest(url);
        while (!delegate.finished && !delegate.failed)
            VantuURLConnectionPump(10);
        if (delegate.failed || view.PageBytes().size() != kPageSize)
            state.SkipWithError("the page did not arrive whole");
        benchmark::DoNotOptimize(view.PageBytes().data());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)kPageSize);
}
BENCHMARK(WebViewPage_Ours)->Unit(benchmark::kMicrosecond)->UseRealTime();

void WebViewPage_Peer(benchmark::State& state)
{
    std::string url = GetServer().Url("/page");
    CURL* easy = curl_easy_init();
    Buffer buffer;
    for (auto _ : state)
    {
        // Drops the previous page's storage, so that an allocation is paid in each iteration.
        buffer.bytes = std::vector<uint8_t>();
        buffer.bytes.reserve((size_t)kPageSize);
        buffer.bytes.resize(0);
        if (FetchWithEasyHandle(easy, url, buffer) != (int64_t)kPageSize)
            state.SkipWithError("the page did not arrive whole");
        benchmark::DoNotOptimize(buffer.bytes.data());
    }
    curl_easy_cleanup(easy);
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)kPageSize);
}
BENCHMARK(WebViewPage_Peer)->Unit(benchmark::kMicrosecond)->UseRealTime();
}  // namespace

// Destroying the server ends its thread. With no server made, the pointer is null and this does
// nothing.
void FinishPeerThreads()
{
    s_Server.reset();
}
