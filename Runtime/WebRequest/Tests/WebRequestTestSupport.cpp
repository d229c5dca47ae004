#include "Runtime/WebRequest/Tests/WebRequestTestSupport.h"

#include <arpa/inet.h>
#include <gnutls/gnutls.h>
#include <gnutls/x509.h>
#include <microhttpd.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>
#include <ctime>

namespace
{
// One request while the server reads and answers it.
struct ConnectionState
{
    TestWebServer* server = nullptr;
    ServedRequest request;
    bool answered = false;
};

// The body's reader: hands the body over in chunks, then ends or, when the
// declared length is longer, breaks the connection.
struct BodySource
{
    TestWebServer* server = nullptr;
    std::string body;
    size_t chunkSize = 0;
    bool endEarly = false;
};

ssize_t ReadBody(void* cls, uint64_t position, char* buffer, size_t maximum)
{
    BodySource& source = *static_cast<BodySource*>(cls);
    if (position >= source.body.size())
        return source.endEarly ? MHD_CONTENT_READER_END_WITH_ERROR : MHD_CONTENT_READER_END_OF_STREAM;
    size_t count = std::min(maximum, source.body.size() - (size_t)position);
    if (source.chunkSize != 0)
        count = std::min(count, source.chunkSize);
    std::memcpy(buffer, source.body.data() + position, count);
    return (ssize_t)count;
}

void FreeBody(void* cls)
{
    delete static_cast<BodySource*>(cls);
}

MHD_Result CollectHeader(void* cls, MHD_ValueKind, const char* key, const char* value)
{
    static_cast<ServedRequest*>(cls)->headers[key] = value != nullptr ? value : "";
    return MHD_YES;
}

void* LogUri(void* cls, const char* uri, MHD_Connection*)
{
    ConnectionState* state = new ConnectionState();
    state->server = static_cast<TestWebServer*>(cls);
    state->request.target = uri;
    return state;
}

void Completed(void* cls, MHD_Connection*, void** con_cls, MHD_RequestTerminationCode reason)
{
    ConnectionState* state = static_cast<ConnectionState*>(*con_cls);
    if (reason == MHD_REQUEST_TERMINATED_COMPLETED_OK)
        static_cast<TestWebServer*>(cls)->CountCompleted();
    delete state;
    *con_cls = nullptr;
}

MHD_Result Handle(void* cls, MHD_Connection* connection, const char* url, const char* method, const char*,
                  const char* uploadData, size_t* uploadSize, void** con_cls)
{
    TestWebServer* server = static_cast<TestWebServer*>(cls);
    ConnectionState* state = static_cast<ConnectionState*>(*con_cls);
    if (state->request.method.empty())
    {
        state->request.method = method;
        MHD_get_connection_values(connection, MHD_HEADER_KIND, CollectHeader, &state->request);
        return MHD_YES;
    }
    if (*uploadSize != 0)
    {
        state->request.body.append(uploadData, *uploadSize);
        *uploadSize = 0;
        return MHD_YES;
    }
    if (state->answered)
        return MHD_YES;
    state->answered = true;
    server->Record(state->request);

    TestReply reply;
    reply.status = 404;
    server->FindReply(url, reply);
    if (!reply.user.empty())
    {
        char* password = nullptr;
        char* user = MHD_basic_auth_get_username_password(connection, &password);
        bool accepted = user != nullptr && password != nullptr && reply.user == user && reply.password == password;
        MHD_free(user);
        MHD_free(password);
        if (!accepted)
        {
            MHD_Response* refusal = MHD_create_response_from_buffer(0, (void*)"", MHD_RESPMEM_PERSISTENT);
            MHD_Result queued = MHD_queue_basic_auth_fail_response(connection, "vantu tests", refusal);
            MHD_destroy_response(refusal);
            return queued;
        }
    }
    BodySource* source = new BodySource();
    source->server = server;
    source->body = reply.body;
    source->chunkSize = reply.chunkSize;
    uint64_t length = reply.declaredLength != 0 ? reply.declaredLength : reply.body.size();
    source->endEarly = length > reply.body.size();
    size_t block = reply.chunkSize != 0 ? reply.chunkSize : 32 * 1024;
    MHD_Response* response = MHD_create_response_from_callback(length, block, ReadBody, source, FreeBody);
    for (const auto& header : reply.headers)
        MHD_add_response_header(response, header.first.c_str(), header.second.c_str());
    MHD_Result queued = MHD_queue_response(connection, (unsigned)reply.status, response);
    MHD_destroy_response(response);
    return queued;
}

struct Key
{
    gnutls_x509_privkey_t key = nullptr;
    gnutls_x509_crt_t certificate = nullptr;
    ~Key()
    {
        gnutls_x509_crt_deinit(certificate);
        gnutls_x509_privkey_deinit(key);
    }
};

std::string ExportCertificate(gnutls_x509_crt_t certificate)
{
    gnutls_datum_t out = {};
    gnutls_x509_crt_export2(certificate, GNUTLS_X509_FMT_PEM, &out);
    std::string text((const char*)out.data, out.size);
    gnutls_free(out.data);
    return text;
}

std::string ExportKey(gnutls_x509_privkey_t key)
{
    gnutls_datum_t out = {};
    gnutls_x509_privkey_export2(key, GNUTLS_X509_FMT_PEM, &out);
    std::string text((const char*)out.data, out.size);
    gnutls_free(out.data);
    return text;
}

// A new key and a certificate for it; signed by the issuer, or by itself.
void MakeCertificate(Key& made, const char* commonName, bool authority, const char* dnsName, bool loopbackAddress,
                     Key* issuer, unsigned serial)
{
    gnutls_x509_privkey_init(&made.key);
    gnutls_x509_privkey_generate(made.key, GNUTLS_PK_ECDSA, GNUTLS_CURVE_TO_BITS(GNUTLS_ECC_CURVE_SECP256R1), 0);
    gnutls_x509_crt_init(&made.certificate);
    gnutls_x509_crt_t certificate = made.certificate;
    gnutls_x509_crt_set_version(certificate, 3);
    unsigned char serialBytes[4] = {0, 0, (unsigned char)(serial >> 8), (unsigned char)serial};
    gnutls_x509_crt_set_serial(certificate, serialBytes, sizeof(serialBytes));
    time_t now = time(nullptr);
    gnutls_x509_crt_set_activation_time(certificate, now - 3600);
    gnutls_x509_crt_set_expiration_time(certificate, now + 7 * 86400);
    gnutls_x509_crt_set_key(certificate, made.key);
    gnutls_x509_crt_set_dn_by_oid(certificate, GNUTLS_OID_X520_COMMON_NAME, 0, commonName, std::strlen(commonName));
    gnutls_x509_crt_set_basic_constraints(certificate, authority ? 1 : 0, -1);
    if (authority)
        gnutls_x509_crt_set_key_usage(certificate, GNUTLS_KEY_KEY_CERT_SIGN | GNUTLS_KEY_CRL_SIGN);
    else
    {
        gnutls_x509_crt_set_key_usage(certificate, GNUTLS_KEY_DIGITAL_SIGNATURE);
        gnutls_x509_crt_set_key_purpose_oid(certificate, GNUTLS_KP_TLS_WWW_SERVER, 0);
    }
    if (dnsName != nullptr)
        gnutls_x509_crt_set_subject_alt_name(certificate, GNUTLS_SAN_DNSNAME, dnsName, std::strlen(dnsName),
                                             GNUTLS_FSAN_APPEND);
    if (loopbackAddress)
    {
        unsigned char address[4] = {127, 0, 0, 1};
        gnutls_x509_crt_set_subject_alt_name(certificate, GNUTLS_SAN_IPADDRESS, address, 4, GNUTLS_FSAN_APPEND);
        unsigned char address6[16] = {0};
        address6[15] = 1;
        gnutls_x509_crt_set_subject_alt_name(certificate, GNUTLS_SAN_IPADDRESS, address6, 16, GNUTLS_FSAN_APPEND);
    }
    unsigned char keyID[64];
    size_t keyIDSize = sizeof(keyID);
    gnutls_x509_crt_get_key_id(certificate, 0, keyID, &keyIDSize);
    gnutls_x509_crt_set_subject_key_id(certificate, keyID, keyIDSize);
    if (issuer != nullptr)
    {
        keyIDSize = sizeof(keyID);
        gnutls_x509_crt_get_key_id(issuer->certificate, 0, keyID, &keyIDSize);
        gnutls_x509_crt_set_authority_key_id(certificate, keyID, keyIDSize);
    }
    Key& signer = issuer != nullptr ? *issuer : made;
    gnutls_x509_crt_sign2(certificate, signer.certificate, signer.key, GNUTLS_DIG_SHA256, 0);
}

TestTLSIdentity Identity(const Key& key)
{
    return TestTLSIdentity{ExportCertificate(key.certificate), ExportKey(key.key)};
}
}  // namespace

const TestCertificates& GetTestCertificates()
{
    static const TestCertificates certificates = []
    {
        TestCertificates made;
        Key authority, trusted, otherHost, selfSigned;
        MakeCertificate(authority, "Vantu Test Authority", true, nullptr, false, nullptr, 1);
        MakeCertificate(trusted, "127.0.0.1", false, "localhost", true, &authority, 2);
        MakeCertificate(otherHost, "server.vantu.test", false, "server.vantu.test", false, &authority, 3);
        MakeCertificate(selfSigned, "127.0.0.1", false, "localhost", true, nullptr, 4);
        made.authorityCertificate = ExportCertificate(authority.certificate);
        made.trusted = Identity(trusted);
        made.otherHost = Identity(otherHost);
        made.selfSigned = Identity(selfSigned);
        return made;
    }();
    return certificates;
}

TestWebServer::TestWebServer(const TestTLSIdentity* tls, bool ipv6) : m_TLS(tls != nullptr), m_IPv6(ipv6)
{
    sockaddr_in address4 = {};
    address4.sin_family = AF_INET;
    address4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sockaddr_in6 address6 = {};
    address6.sin6_family = AF_INET6;
    address6.sin6_addr = in6addr_loopback;
    const sockaddr* address = ipv6 ? (const sockaddr*)&address6 : (const sockaddr*)&address4;
    unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | (ipv6 ? MHD_USE_IPv6 : 0) | (m_TLS ? MHD_USE_TLS : 0);
    if (m_TLS)
    {
        m_Identity = *tls;
        m_Daemon =
            MHD_start_daemon(flags, 0, nullptr, nullptr, (MHD_AccessHandlerCallback)Handle, this, MHD_OPTION_SOCK_ADDR,
                             address, MHD_OPTION_URI_LOG_CALLBACK, LogUri, this, MHD_OPTION_NOTIFY_COMPLETED, Completed,
                             this, MHD_OPTION_HTTPS_MEM_KEY, m_Identity.key.c_str(), MHD_OPTION_HTTPS_MEM_CERT,
                             m_Identity.certificate.c_str(), MHD_OPTION_END);
    }
    else
    {
        m_Daemon = MHD_start_daemon(flags, 0, nullptr, nullptr, (MHD_AccessHandlerCallback)Handle, this,
                                    MHD_OPTION_SOCK_ADDR, address, MHD_OPTION_URI_LOG_CALLBACK, LogUri, this,
                                    MHD_OPTION_NOTIFY_COMPLETED, Completed, this, MHD_OPTION_END);
    }
    if (m_Daemon != nullptr)
        m_Port = MHD_get_daemon_info(m_Daemon, MHD_DAEMON_INFO_BIND_PORT)->port;
}

TestWebServer::~TestWebServer()
{
    if (m_Daemon != nullptr)
        MHD_stop_daemon(m_Daemon);
}

std::string TestWebServer::Url(const std::string& path) const
{
    return std::string(m_TLS ? "https://" : "http://") + (m_IPv6 ? "[::1]" : "127.0.0.1") + ":" +
           std::to_string(m_Port) + path;
}

void TestWebServer::SetReply(const std::string& path, const TestReply& reply)
{
    ScopedMutexLock lock(m_Mutex);
    m_Replies[path] = reply;
}

std::vector<ServedRequest> TestWebServer::GetRequests()
{
    ScopedMutexLock lock(m_Mutex);
    return m_Requests;
}

int TestWebServer::GetCompletedCount()
{
    ScopedMutexLock lock(m_Mutex);
    return m_Completed;
}

void TestWebServer::Record(const ServedRequest& request)
{
    ScopedMutexLock lock(m_Mutex);
    m_Requests.push_back(request);
}

bool TestWebServer::FindReply(const std::string& path, TestReply& reply)
{
    ScopedMutexLock lock(m_Mutex);
    auto found = m_Replies.find(path);
    if (found == m_Replies.end())
        return false;
    reply = found->second;
    return true;
}

void TestWebServer::CountCompleted()
{
    ScopedMutexLock lock(m_Mutex);
    ++m_Completed;
}
