#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Threads/Mutex.h"

struct MHD_Daemon;

// What the server saw of one request.
struct ServedRequest
{
    std::string method;
    // The request target as sent: path and query.
    std::string target;
    // Field names as sent.
    std::map<std::string, std::string> headers;
    std::string body;

    bool HasHeader(const std::string& name) const { return headers.count(name) != 0; }
    std::string Header(const std::string& name) const
    {
        auto found = headers.find(name);
        return found == headers.end() ? std::string() : found->second;
    }
};

// How the server answers one path.
struct TestReply
{
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    // Bytes handed over per call of the body's reader; 0: the whole body at once.
    size_t chunkSize = 0;
    // The length the server declares; 0: the body's. When it is larger than
    // the body, the connection is closed after the body.
    uint64_t declaredLength = 0;
    // Non-empty: the path needs these Basic credentials.
    std::string user;
    std::string password;
};

// A certificate and its key, PEM text.
struct TestTLSIdentity
{
    std::string certificate;
    std::string key;
};

// A certificate authority and server certificates made at test time.
struct TestCertificates
{
    std::string authorityCertificate;
    // For 127.0.0.1 (and "localhost"), signed by the authority.
    TestTLSIdentity trusted;
    // For another host name, signed by the authority.
    TestTLSIdentity otherHost;
    // For 127.0.0.1, signed by itself.
    TestTLSIdentity selfSigned;
};
const TestCertificates& GetTestCertificates();

// An HTTP server on the loopback address (127.0.0.1, or ::1) on a free
// port, answering from its own thread. Nothing leaves the machine.
class TestWebServer
{
public:
    explicit TestWebServer(const TestTLSIdentity* tls = nullptr, bool ipv6 = false);
    ~TestWebServer();
    TestWebServer(const TestWebServer&) = delete;
    TestWebServer& operator=(const TestWebServer&) = delete;

    bool IsRunning() const { return m_Daemon != nullptr; }
    uint16_t GetPort() const { return m_Port; }
    // "http://127.0.0.1:<port>" + path (https with TLS, [::1] on IPv6).
    std::string Url(const std::string& path) const;
    // Paths not set answer 404 with an empty body.
    void SetReply(const std::string& path, const TestReply& reply);
    std::vector<ServedRequest> GetRequests();
    // Completed answers, counted once the server has handed over their last byte.
    int GetCompletedCount();

    // The server thread's side.
    void Record(const ServedRequest& request);
    bool FindReply(const std::string& path, TestReply& reply);
    void CountCompleted();

private:
    MHD_Daemon* m_Daemon = nullptr;
    uint16_t m_Port = 0;
    bool m_TLS = false;
    bool m_IPv6 = false;
    TestTLSIdentity m_Identity;
    Mutex m_Mutex;
    std::map<std::string, TestReply> m_Replies;
    std::vector<ServedRequest> m_Requests;
    int m_Completed = 0;
};
