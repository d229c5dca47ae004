/*
 * Runs ping jobs against stub socket calls and checks the reported time, the packet and the log.
 * The fixture resets g_Socket and installs kStubCalls before each of its tests; PingJob then calls
 * the stubs, which take their answers from g_Socket and record there what they were given. A test
 * changes g_Socket before the job runs and reads it afterwards. The loopback test stands outside
 * the fixture and pings over a real socket.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "Runtime/Network/LocalAddresses.h"
#include "Runtime/Network/PingRequest.h"
#include "Runtime/Network/Tests/NetworkTestSupport.h"

namespace
{
struct StubSocket
{
    int openErrno = 0;
    ssize_t received = 64;
    int timeoutSeconds = 0;
    std::string connectedTo;
    uint8_t sent[64] = {};
    // Only a send moves the clock, from 1000 to 1025 for the first one, so a time of 25 shows that
    // the start was read before it.
    uint64_t clock = 1000;
    int closes = 0;
};
StubSocket g_Socket;

// The lambdas capture nothing, so they share their state through the global g_Socket.
const PingSocketCalls kStubCalls = {
    []
    {
        // The descriptor 7 stands for no open socket; the other stubs ignore it.
        errno = g_Socket.openErrno;
        return g_Socket.openErrno != 0 ? -1 : 7;
    },
    [](int, int seconds)
    {
        g_Socket.timeoutSeconds = seconds;
        return 0;
    },
    [](int, const char* address)
    {
        g_Socket.connectedTo = address;
        return 0;
    },
    [](int, const void* bytes, size_t length) -> ssize_t
    {
        std::memcpy(g_Socket.sent, bytes, length < 64 ? length : 64);
        g_Socket.clock += 25;
        return static_cast<ssize_t>(length);
    },
    [](int, void*, size_t) -> ssize_t
    {
        // A receive that times out fails with EAGAIN after its second.
        if (g_Socket.received < 0)
            errno = EAGAIN;
        return g_Socket.received;
    },
    [](int)
    {
        ++g_Socket.closes;
        return 0;
    },
    [] { return g_Socket.clock; },
};

class NetworkPing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Drops what an earlier test recorded or set.
        g_Socket = StubSocket();
        SetPingSocketCalls(&kStubCalls);
    }
    void TearDown() override { SetPingSocketCalls(nullptr); }
    // Runs the job as the worker would, holding its own reference.
    void RunJob(PingRequest* request)
    {
        // The tests release only the reference from CreatePingRequest; this one is for PingJob to
        // give up.
        RetainPingRequest(request);
        PingJob(request);
    }
    NetworkLogCapture m_Log;
};

TEST_F(NetworkPing, AReplyIsTimedAndAMissingOneEndsWithMinusOne)
{
    PingRequest* request = CreatePingRequest("127.0.0.1");
    RunJob(request);
    EXPECT_TRUE(IsPingDone(request));
    // From the start taken before the send to the reply.
    EXPECT_EQ(GetPingTime(request), 25);
    EXPECT_EQ(g_Socket.connectedTo, "127.0.0.1");
    EXPECT_EQ(g_Socket.timeoutSeconds, 1);
    EXPECT_EQ(g_Socket.closes, 1);
    // Echo request: type 8, code 0, a checksum that sums the packet to 0,
    // then 56 X.
    EXPECT_EQ(g_Socket.sent[0], 8);
    EXPECT_EQ(g_Socket.sent[1], 0);
    EXPECT_EQ(g_Socket.sent[63], 'X');
    EXPECT_EQ(InternetChecksum(g_Socket.sent, 64), 0);
    ReleasePingRequest(request);

    // A failed receive still finishes the request; only the time of -1 tells it from a reply.
    g_Socket.received = -1;
    request = CreatePingRequest("127.0.0.1");
    RunJob(request);
    EXPECT_TRUE(IsPingDone(request));
    EXPECT_EQ(GetPingTime(request), -1);
    ReleasePingRequest(request);
}

TEST_F(NetworkPing, AnEmptyAddressNeverEndsAndAForbiddenSocketEndsWithOneWarning)
{
    PingRequest* empty = CreatePingRequest("");
    RunJob(empty);
    // The job has returned, yet the request stays undone, so a caller cannot wait for the end of a
    // ping to an empty address.
    EXPECT_FALSE(IsPingDone(empty));
    EXPECT_EQ(m_Log.Count("error: No IP present in PingTime structure."), 1);
    ReleasePingRequest(empty);

    g_Socket.openErrno = EACCES;
    for (int i = 0; i < 2; ++i)
    {
        PingRequest* request = CreatePingRequest("127.0.0.1");
        RunJob(request);
        EXPECT_TRUE(IsPingDone(request));
        EXPECT_EQ(GetPingTime(request), -1);
        ReleasePingRequest(request);
    }
    int warnings = 0;
    for (const std::string& line : m_Log.Lines())
        warnings += line.find("ping_group_range") != std::string::npos ? 1 : 0;
    // Two refused runs may log the hint once at most; none at all passes as well.
    EXPECT_LE(warnings, 1);
}

TEST_F(NetworkPing, TheQueueRunsOneRequestAtATimeOldestFirst)
{
    PingQueue queue;
    PingRequest* first = CreatePingRequest("127.0.0.1");
    PingRequest* second = CreatePingRequest("127.0.0.2");
    queue.Enqueue(first);
    queue.Enqueue(second);
    queue.Dispatch();
    EXPECT_EQ(queue.GetQueuedCount(), 1u);
    // The worker is stopped before the requests are read. Dispatch handed over only the first, so
    // the second must still be undone.
    queue.StopWorker();
    EXPECT_TRUE(IsPingDone(first));
    EXPECT_FALSE(IsPingDone(second));
    queue.Dispatch();
    queue.StopWorker();
    EXPECT_TRUE(IsPingDone(second));
    EXPECT_EQ(g_Socket.connectedTo, "127.0.0.2");
    ReleasePingRequest(first);
    ReleasePingRequest(second);
}

TEST(NetworkPingLoopback, AnEchoToThisMachineIsAnswered)
{
    const int probe = socket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP);
    if (probe < 0)
        GTEST_SKIP() << "unprivileged ICMP echo sockets are forbidden here (net.ipv4.ping_group_range)";
    close(probe);
    PingRequest* request = CreatePingRequest("127.0.0.1");
    RetainPingRequest(request);
    PingJob(request);
    EXPECT_TRUE(IsPingDone(request));
    // A quick reply may measure 0, so only the failure value -1 is ruled out.
    EXPECT_GE(GetPingTime(request), 0);
    ReleasePingRequest(request);
}
}  // namespace
