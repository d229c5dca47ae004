#include "Platform/URLConnection/URLConnection.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

const char* const kVantuURLAuthenticationMethodServerTrust = "VantuURLAuthenticationMethodServerTrust";
const char* const kVantuURLAuthenticationMethodHTTPBasic = "VantuURLAuthenticationMethodHTTPBasic";
const char* const kVantuURLAuthenticationMethodHTTPDigest = "VantuURLAuthenticationMethodHTTPDigest";
const char* const kVantuURLAuthenticationMethodDefault = "VantuURLAuthenticationMethodDefault";

const char* wwwDelegateClassName = "VantuWWWConnectionDelegate";
const char* wwwRequestProviderClassName = "VantuWWWRequestDefaultProvider";

namespace
{
// A server's length is not trusted with an allocation larger than this; the
// buffer grows past it as bytes really arrive.
const uint64_t kMaxPresizedBuffer = 64u << 20;
// No caller streams a body: it is held whole, within this cap.
const uint64_t kDefaultBodySizeLimit = 512ull << 20;
// A transfer that stalls ends with an error: one that cannot connect within
// the time-out, or that moves fewer bytes a second than the low-speed limit
// for the low-speed time (waiting for the header counts too).
const long kDefaultConnectTimeoutMilliseconds = 30000;
const long kDefaultLowSpeedBytesPerSecond = 32;
const long kDefaultLowSpeedSeconds = 30;
const long kMaxRedirects = 16;
const char* const kAssertionFile = "WWWConnection";

VantuWWWRequestEntryPoints g_EntryPoints = {};
VantuAssertionHandler g_AssertionHandler = nullptr;
std::string g_CertificateAuthorityFile;
uint64_t g_BodySizeLimit = kDefaultBodySizeLimit;
VantuURLConnectionStallLimits g_StallLimits = {kDefaultConnectTimeoutMilliseconds, kDefaultLowSpeedBytesPerSecond,
                                               kDefaultLowSpeedSeconds};

struct RegisteredClass
{
    VantuWWWDelegateFactory delegateFactory = nullptr;
    VantuWWWAllocRequestFunction allocRequest = nullptr;
};

VantuWWWConnectionDelegate* NewBaseDelegate()
{
    return new VantuWWWConnectionDelegate();
}

VantuWWWConnectionDelegate* NewSelfSignedCertDelegate()
{
    return new VantuWWWConnectionSelfSignedCertDelegate();
}

std::map<std::string, RegisteredClass>& GetClassTable()
{
    static std::map<std::string, RegisteredClass> table = []
    {
        std::map<std::string, RegisteredClass> classes;
        classes["VantuWWWConnectionDelegate"].delegateFactory = NewBaseDelegate;
        classes["VantuWWWConnectionSelfSignedCertDelegate"].delegateFactory = NewSelfSignedCertDelegate;
        classes["VantuWWWRequestDefaultProvider"].allocRequest = VantuWWWRequestDefaultProviderAllocRequest;
        return classes;
    }();
    return table;
}

const RegisteredClass* FindClass(const char* name)
{
    if (name == nullptr)
        return nullptr;
    auto found = GetClassTable().find(name);
    return found == GetClassTable().end() ? nullptr : &found->second;
}

void ReportAssertion(const char* description)
{
    if (g_AssertionHandler != nullptr)
    {
        g_AssertionHandler(description, kAssertionFile);
        return;
    }
    std::fprintf(stderr, "*** Assertion failure in %s: %s\n", kAssertionFile, description);
    std::abort();
}

bool EqualsIgnoringCase(const std::string& a, const char* b)
{
    size_t length = std::strlen(b);
    if (a.size() != length)
        return false;
    for (size_t i = 0; i < length; ++i)
    {
        unsigned char x = (unsigned char)a[i], y = (unsigned char)b[i];
        if (std::tolower(x) != std::tolower(y))
            return false;
    }
    return true;
}

bool StartsWithIgnoringCase(const std::string& text, const char* prefix)
{
    size_t length = std::strlen(prefix);
    return text.size() >= length && EqualsIgnoringCase(text.substr(0, length), prefix);
}

std::string Trim(const std::string& text)
{
    size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos)
        return std::string();
    size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

// A decimal length; -1 when the text is not one or does not fit.
int64_t ParseContentLength(const std::string& text)
{
    if (text.empty())
        return -1;
    uint64_t value = 0;
    for (char c : text)
    {
        if (c < '0' || c > '9')
            return -1;
        if (value > (uint64_t)(INT64_MAX - 9) / 10)
            return -1;
        value = value * 10 + (uint64_t)(c - '0');
    }
    return (int64_t)value;
}

CURLM* g_Multi = nullptr;
bool g_Pumping = false;
std::vector<VantuWWWConnectionDelegate*> g_ReleasedWhilePumping;
}  // namespace

// One running transfer: the easy handle, what it sends, and where the parse
// of the current response stands.
struct VantuURLConnection
{
    VantuWWWConnectionDelegate* delegate = nullptr;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    std::vector<uint8_t> body;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    // The current response's header block.
    VantuURLResponseHeaders headerLines;
    bool hasCredentials = false;
    bool responseDelivered = false;
    // The current response is a challenge or redirect whose body libcurl
    // reads past; no data of it reaches the delegate.
    bool skippingBody = false;
    // Ended by the kit (rejected, aborted, cancelled): no more events.
    bool silenced = false;
    std::string failure;
    uint64_t lastUploaded = 0;
};

namespace
{
const int32_t kFirstSuccessStatus = 200;

bool IsChallenge(long status, const VantuURLResponseHeaders& headers, std::string* method)
{
    const char* field = status == 401 ? "WWW-Authenticate" : status == 407 ? "Proxy-Authenticate" : nullptr;
    const std::string* offered = field != nullptr ? headers.Find(field) : nullptr;
    if (offered == nullptr)
        return false;
    *method = StartsWithIgnoringCase(*offered, "Basic")    ? kVantuURLAuthenticationMethodHTTPBasic
              : StartsWithIgnoringCase(*offered, "Digest") ? kVantuURLAuthenticationMethodHTTPDigest
                                                           : kVantuURLAuthenticationMethodDefault;
    return true;
}

bool HasLocation(const VantuURLResponseHeaders& headers)
{
    const std::string* location = headers.Find("Location");
    return location != nullptr && !location->empty();
}

VantuWWWConnectionDelegate::Response MakeResponse(VantuURLConnection& connection, bool isHTTP, long status)
{
    VantuWWWConnectionDelegate::Response response;
    response.isHTTP = isHTTP;
    response.statusCode = (int32_t)status;
    if (!isHTTP)
    {
        curl_off_t length = -1;
        if (curl_easy_getinfo(connection.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK)
            response.expectedContentLength = length;
        return response;
    }
    response.headerFields = connection.headerLines.GetFields();
    response.expectedContentLength = connection.headerLines.GetContentLength();
    return response;
}

// At the blank line that ends a header block: decides what the block was.
bool EndOfHeaderBlock(VantuURLConnection& connection)
{
    long status = 0;
    curl_easy_getinfo(connection.easy, CURLINFO_RESPONSE_CODE, &status);
    connection.skippingBody = false;
    // 100 to 103 are interim answers that a final one follows; any other
    // 1xx is taken as the final status it claims to be.
    if (status >= 100 && status <= 103)
    {
        connection.headerLines.Clear();
        return true;
    }
    std::string method;
    if (IsChallenge(status, connection.headerLines, &method))
    {
        VantuURLAuthenticationChallenge challenge;
        challenge.authenticationMethod = method;
        VantuURLChallengeAnswer answer = connection.delegate->WillSendRequestForAuthenticationChallenge(challenge);
        connection.headerLines.Clear();
        if ((answer == kVantuURLChallengeUseCredential && connection.hasCredentials) ||
            answer == kVantuURLChallengeAnsweredByHook)
        {
            connection.skippingBody = true;
            return true;
        }
        connection.failure = "The request's authentication challenge was cancelled";
        return false;
    }
    if (status >= 300 && status < 400 && HasLocation(connection.headerLines))
    {
        connection.headerLines.Clear();
        connection.skippingBody = true;
        return true;
    }
    VantuWWWConnectionDelegate::Response response = MakeResponse(connection, true, status);
    connection.headerLines.Clear();
    connection.responseDelivered = true;
    if (!connection.delegate->DidReceiveResponse(response))
    {
        connection.silenced = true;
        return false;
    }
    return true;
}

size_t HeaderCallback(char* text, size_t size, size_t count, void* user)
{
    VantuURLConnection& connection = *(VantuURLConnection*)user;
    size_t length = size * count;
    if (connection.headerLines.AddLine(text, length))
        return EndOfHeaderBlock(connection) ? length : 0;
    return length;
}

bool IsHTTPScheme(CURL* easy)
{
    char* scheme = nullptr;
    curl_easy_getinfo(easy, CURLINFO_SCHEME, &scheme);
    return scheme != nullptr && (EqualsIgnoringCase(scheme, "http") || EqualsIgnoringCase(scheme, "https"));
}

// A response that carries no header block (a local file) is delivered
// before its first bytes.
bool DeliverPlainResponse(VantuURLConnection& connection)
{
    if (connection.responseDelivered)
        return true;
    connection.responseDelivered = true;
    if (!connection.delegate->DidReceiveResponse(MakeResponse(connection, false, 200)))
    {
        connection.silenced = true;
        return false;
    }
    return true;
}

size_t WriteCallback(char* bytes, size_t size, size_t count, void* user)
{
    VantuURLConnection& connection = *(VantuURLConnection*)user;
    size_t length = size * count;
    if (connection.silenced)
        return 0;
    if (connection.skippingBody)
        return length;
    if (!connection.responseDelivered)
    {
        // An HTTP body before its final header block belongs to no answer.
        if (IsHTTPScheme(connection.easy))
            return length;
        if (!DeliverPlainResponse(connection))
            return 0;
    }
    if (connection.delegate->GetDataLength() + length > g_BodySizeLimit)
    {
        connection.failure = "The response body is larger than " + std::to_string(g_BodySizeLimit) + " bytes";
        return 0;
    }
    if (!connection.delegate->DidReceiveData((const uint8_t*)bytes, length))
    {
        connection.silenced = true;
        return 0;
    }
    return length;
}

int ProgressCallback(void* user, curl_off_t, curl_off_t, curl_off_t uploadTotal, curl_off_t uploaded)
{
    VantuURLConnection& connection = *(VantuURLConnection*)user;
    if (connection.silenced || uploadTotal <= 0 || (uint64_t)uploaded == connection.lastUploaded)
        return 0;
    connection.lastUploaded = (uint64_t)uploaded;
    connection.delegate->DidSendBodyData((uint64_t)uploaded, (uint64_t)uploadTotal);
    return 0;
}

CURLM* GetMulti()
{
    if (g_Multi == nullptr)
    {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        g_Multi = curl_multi_init();
    }
    return g_Multi;
}

void FinishTransfer(VantuURLConnection& connection, CURLcode result)
{
    if (connection.silenced)
        return;
    if (!connection.failure.empty())
    {
        connection.delegate->DidFailWithError(connection.failure);
        return;
    }
    if (result != CURLE_OK)
    {
        connection.delegate->DidFailWithError(connection.errorBuffer[0] != 0 ? connection.errorBuffer
                                                                             : curl_easy_strerror(result));
        return;
    }
    if (connection.skippingBody)
    {
        // The last answer was a challenge that libcurl could not answer.
        connection.delegate->DidFailWithError("The request's authentication challenge was cancelled");
        return;
    }
    if (!connection.responseDelivered && !DeliverPlainResponse(connection))
        return;
    connection.delegate->DidFinishLoading();
}

void DestroyConnection(VantuURLConnection* connection)
{
    if (connection == nullptr)
        return;
    if (connection->easy != nullptr)
    {
        curl_multi_remove_handle(GetMulti(), connection->easy);
        curl_easy_cleanup(connection->easy);
    }
    curl_slist_free_all(connection->headerList);
    delete connection;
}

VantuURLConnection* StartConnection(VantuWWWConnectionDelegate* delegate, const VantuURLRequest& request)
{
    VantuURLConnection* connection = new VantuURLConnection();
    connection->delegate = delegate;
    connection->body = request.body;
    CURL* easy = curl_easy_init();
    connection->easy = easy;
    curl_easy_setopt(easy, CURLOPT_PRIVATE, (char*)connection);
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https,file");
    // A redirect must never make the request read a local file.
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, g_StallLimits.connectTimeoutMilliseconds);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, g_StallLimits.lowSpeedBytesPerSecond);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, g_StallLimits.lowSpeedSeconds);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!g_CertificateAuthorityFile.empty())
        curl_easy_setopt(easy, CURLOPT_CAINFO, g_CertificateAuthorityFile.c_str());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, connection->errorBuffer);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, HeaderCallback);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, connection);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, WriteCallback);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, connection);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, ProgressCallback);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, connection);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    // Credentials go out only once a server challenges: libcurl first asks
    // without them and answers one challenge with the method offered.
    const std::string* user = delegate->GetUser();
    if (user != nullptr && !user->empty() && !delegate->GetPassword().empty())
    {
        connection->hasCredentials = true;
        curl_easy_setopt(easy, CURLOPT_USERNAME, user->c_str());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, delegate->GetPassword().c_str());
        curl_easy_setopt(easy, CURLOPT_HTTPAUTH, (long)CURLAUTH_ANY);
    }
    if (request.method == "POST")
    {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, (curl_off_t)connection->body.size());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, connection->body.data());
    }
    else if (request.method != "GET")
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    // The body goes at once; no interim answer is waited for.
    connection->headerList = curl_slist_append(connection->headerList, "Expect:");
    for (const auto& field : request.headerFields)
    {
        std::string line = field.second.empty() ? field.first + ";" : field.first + ": " + field.second;
        connection->headerList = curl_slist_append(connection->headerList, line.c_str());
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, connection->headerList);
    curl_multi_add_handle(GetMulti(), easy);
    return connection;
}

bool StartDelegate(VantuWWWConnectionDelegate* delegate, const VantuWWWHeaderFields& headers, const char* method,
                   const void* body, uint32_t length)
{
    VantuURLRequest* built = VantuWWWConnectionDelegate::NewRequestForHTTPMethod(method, delegate->GetURL(), headers);
    if (built == nullptr)
        return false;
    if (body != nullptr)
    {
        built->body.assign((const uint8_t*)body, (const uint8_t*)body + length);
        for (auto field = built->headerFields.begin(); field != built->headerFields.end();)
            field = EqualsIgnoringCase(field->first, "Content-Length") ? built->headerFields.erase(field) : ++field;
        char text[16];
        std::snprintf(text, sizeof(text), "%d", (int)length);
        built->headerFields["Content-Length"] = text;
    }
    delegate->SetConnection(StartConnection(delegate, *built));
    delete built;
    return true;
}

void* BeginRequest(void* request, const VantuWWWHeaderFields& headers, const char* url, const char* method,
                   const void* body, uint32_t length)
{
    VantuWWWConnectionDelegate* delegate = VantuWWWConnectionDelegate::NewDelegateWithCStringURL(url, request);
    if (delegate == nullptr)
        return nullptr;
    if (!StartDelegate(delegate, headers, method, body, length))
    {
        delete delegate;
        return nullptr;
    }
    return delegate;
}

VantuWWWConnectionDelegate* AsDelegate(void* delegate)
{
    return (VantuWWWConnectionDelegate*)delegate;
}
}  // namespace

bool VantuURLResponseHeaders::AddLine(const char* text, size_t length)
{
    std::string line(text, length);
    if (Trim(line).empty())
        return true;
    if (StartsWithIgnoringCase(line, "HTTP/"))
    {
        Clear();
        return false;
    }
    size_t colon = line.find(':');
    if (colon == std::string::npos)
        return false;
    std::string name = Trim(line.substr(0, colon));
    std::string value = Trim(line.substr(colon + 1));
    std::string key = name;
    for (char& c : key)
        c = (char)std::tolower((unsigned char)c);
    auto found = m_Index.find(key);
    if (found != m_Index.end())
    {
        m_Fields[found->second].second += ", " + value;
        return false;
    }
    m_Index.emplace(key, m_Fields.size());
    m_Fields.emplace_back(name, value);
    return false;
}

void VantuURLResponseHeaders::Clear()
{
    m_Fields.clear();
    m_Index.clear();
}

const std::string* VantuURLResponseHeaders::Find(const std::string& name) const
{
    std::string key = name;
    for (char& c : key)
        c = (char)std::tolower((unsigned char)c);
    auto found = m_Index.find(key);
    return found == m_Index.end() ? nullptr : &m_Fields[found->second].second;
}

int64_t VantuURLResponseHeaders::GetContentLength() const
{
    const std::string* length = Find("Content-Length");
    return length != nullptr ? ParseContentLength(*length) : -1;
}

void VantuWWWSetRequestEntryPoints(const VantuWWWRequestEntryPoints* entryPoints)
{
    g_EntryPoints = entryPoints != nullptr ? *entryPoints : VantuWWWRequestEntryPoints{};
}

void VantuSetAssertionHandler(VantuAssertionHandler handler)
{
    g_AssertionHandler = handler;
}

VantuWWWConnectionDelegate::VantuWWWConnectionDelegate() = default;

VantuWWWConnectionDelegate::~VantuWWWConnectionDelegate()
{
    Cleanup();
}

VantuWWWConnectionDelegate* VantuWWWConnectionDelegate::NewDelegateWithURL(const std::string& url, void* udata)
{
    const RegisteredClass* found = FindClass(wwwDelegateClassName);
    if (found == nullptr || found->delegateFactory == nullptr)
    {
        ReportAssertion("You MUST subclass VantuWWWConnectionDelegate");
        return nullptr;
    }
    VantuWWWConnectionDelegate* delegate = found->delegateFactory();
    delegate->InitWithURL(url, udata);
    return delegate;
}

VantuWWWConnectionDelegate* VantuWWWConnectionDelegate::NewDelegateWithCStringURL(const char* url, void* udata)
{
    return NewDelegateWithURL(url != nullptr ? url : "", udata);
}

VantuURLRequest* VantuWWWConnectionDelegate::NewRequestForHTTPMethod(const std::string& method, const std::string& url,
                                                                     const VantuWWWHeaderFields& headers)
{
    const RegisteredClass* found = FindClass(wwwRequestProviderClassName);
    if (found == nullptr || found->allocRequest == nullptr)
    {
        ReportAssertion("You MUST implement VantuWWWRequestProvider protocol");
        return nullptr;
    }
    return found->allocRequest(method, url, headers);
}

bool VantuWWWConnectionDelegate::InitWithURL(const std::string& url, void* udata)
{
    m_RetryCount = 0;
    m_URL = url;
    // Only a URL with an '@' can carry a user: the others are used unchanged
    // without a parse.
    if (url.find('@') != std::string::npos)
    {
        CURLU* parsed = curl_url();
        char* user = nullptr;
        if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
            curl_url_get(parsed, CURLUPART_USER, &user, 0) == CURLUE_OK)
            m_URL = ExtractUserPassFromUrl(url);
        curl_free(user);
        curl_url_cleanup(parsed);
    }
    m_UData = udata;
    return true;
}

std::string VantuWWWConnectionDelegate::ExtractUserPassFromUrl(const std::string& url)
{
    CURLU* parsed = curl_url();
    std::string rebuilt = url;
    if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK)
    {
        char* part = nullptr;
        if (curl_url_get(parsed, CURLUPART_USER, &part, CURLU_URLDECODE) == CURLUE_OK)
        {
            m_HasUser = true;
            m_User = part;
        }
        curl_free(part);
        part = nullptr;
        m_Password.clear();
        if (curl_url_get(parsed, CURLUPART_PASSWORD, &part, CURLU_URLDECODE) == CURLUE_OK)
            m_Password = part;
        curl_free(part);
        part = nullptr;
        curl_url_set(parsed, CURLUPART_USER, nullptr, 0);
        curl_url_set(parsed, CURLUPART_PASSWORD, nullptr, 0);
        if (curl_url_get(parsed, CURLUPART_URL, &part, CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK)
            rebuilt = part;
        curl_free(part);
    }
    curl_url_cleanup(parsed);
    return rebuilt;
}

void VantuWWWConnectionDelegate::Cleanup()
{
    DestroyConnection(m_Connection);
    m_Connection = nullptr;
    std::lock_guard<std::mutex> lock(m_DataMutex);
    std::vector<uint8_t>().swap(m_Data);
    m_HasData = false;
}

bool VantuWWWConnectionDelegate::HandleAuthenticationChallenge(const VantuURLAuthenticationChallenge&)
{
    return false;
}

VantuURLChallengeAnswer VantuWWWConnectionDelegate::WillSendRequestForAuthenticationChallenge(
    const VantuURLAuthenticationChallenge& challenge)
{
    if (challenge.authenticationMethod == kVantuURLAuthenticationMethodServerTrust)
        return kVantuURLChallengeDefaultHandling;
    if (HandleAuthenticationChallenge(challenge))
        return kVantuURLChallengeAnsweredByHook;
    int32_t before = m_RetryCount++;
    if (before == 0 && m_HasUser && !m_User.empty() && !m_Password.empty())
        return kVantuURLChallengeUseCredential;
    return kVantuURLChallengeCancel;
}

bool VantuWWWConnectionDelegate::DidReceiveResponse(const Response& response)
{
    m_Status = 200;
    if (response.isHTTP)
    {
        m_Status = response.statusCode;
        const char* statusText = VantuHTTPStatusText(m_Status);
        std::string header;
        header.reserve(1024);
        char line[64];
        std::snprintf(line, sizeof(line), "Status: HTTP/1.1 %d ", (int)m_Status);
        header += line;
        header += statusText;
        header += "\n";
        for (const auto& field : response.headerFields)
            header += field.first + ": " + field.second + "\n";
        m_ResponseHeader = header;
    }
    m_EstimatedLength = response.expectedContentLength > 0 ? (uint64_t)response.expectedContentLength : 0;
    bool rejected = response.isHTTP && (uint32_t)(m_Status - kFirstSuccessStatus) >= 100;
    if (rejected && g_EntryPoints.onReceiveResponse != nullptr && m_UData != nullptr)
        g_EntryPoints.onReceiveResponse(m_UData, m_Status, VantuHTTPStatusText(m_Status));
    if (g_EntryPoints.onResponseStatus != nullptr && m_UData != nullptr)
        g_EntryPoints.onResponseStatus(m_UData, m_Status, m_EstimatedLength,
                                       m_ResponseHeader.empty() ? nullptr : m_ResponseHeader.c_str());
    return !rejected;
}

bool VantuWWWConnectionDelegate::DidReceiveData(const uint8_t* bytes, size_t length)
{
    {
        std::lock_guard<std::mutex> lock(m_DataMutex);
        if (!m_HasData)
        {
            m_Data.reserve(m_EstimatedLength != 0 ? (size_t)std::min(m_EstimatedLength, kMaxPresizedBuffer) : 1024);
            m_HasData = true;
        }
        m_Data.insert(m_Data.end(), bytes, bytes + length);
    }
    if (g_EntryPoints.onReceiveData != nullptr && m_UData != nullptr)
        g_EntryPoints.onReceiveData(m_UData, (uint64_t)m_Data.size(), m_EstimatedLength);
    return !m_ShouldAbort;
}

void VantuWWWConnectionDelegate::DidFailWithError(const std::string& description)
{
    if (g_EntryPoints.onFailure != nullptr && m_UData != nullptr)
        g_EntryPoints.onFailure(m_UData, description.c_str());
}

void VantuWWWConnectionDelegate::DidFinishLoading()
{
    if (g_EntryPoints.onFinish != nullptr && m_UData != nullptr)
        g_EntryPoints.onFinish(m_UData);
}

void VantuWWWConnectionDelegate::DidSendBodyData(uint64_t totalWritten, uint64_t totalExpected)
{
    if (g_EntryPoints.onUploadProgress != nullptr && m_UData != nullptr)
        g_EntryPoints.onUploadProgress(m_UData, (uint32_t)totalWritten, (uint32_t)totalExpected);
}

bool VantuWWWConnectionSelfSignedCertDelegate::HandleAuthenticationChallenge(
    const VantuURLAuthenticationChallenge& challenge)
{
    // Certificates are validated by the standard verification either way.
    if (challenge.authenticationMethod == kVantuURLAuthenticationMethodServerTrust)
        return true;
    return VantuWWWConnectionDelegate::HandleAuthenticationChallenge(challenge);
}

VantuURLRequest* VantuWWWRequestDefaultProviderAllocRequest(const std::string& method, const std::string& url,
                                                            const VantuWWWHeaderFields& headers)
{
    VantuURLRequest* request = new VantuURLRequest();
    request->url = url;
    request->method = method;
    request->headerFields = headers;
    return request;
}

void VantuWWWRegisterDelegateClass(const char* name, VantuWWWDelegateFactory factory)
{
    GetClassTable()[name].delegateFactory = factory;
}

void VantuWWWRegisterRequestProvider(const char* name, VantuWWWAllocRequestFunction allocRequest)
{
    GetClassTable()[name].allocRequest = allocRequest;
}

void* VantuWWWBeginGet(void* request, const VantuWWWHeaderFields& headers, const char* url)
{
    return BeginRequest(request, headers, url, "GET", nullptr, 0);
}

void* VantuWWWBeginPost(void* request, const VantuWWWHeaderFields& headers, const char* url, const void* body,
                        uint32_t length)
{
    return BeginRequest(request, headers, url, "POST", body != nullptr ? body : "", length);
}

bool VantuURLConnectionBeginGet(VantuWWWConnectionDelegate* delegate, const VantuWWWHeaderFields& headers)
{
    return delegate != nullptr && delegate->GetConnection() == nullptr &&
           StartDelegate(delegate, headers, "GET", nullptr, 0);
}

void VantuWWWRelease(void* delegate)
{
    VantuWWWConnectionDelegate* released = AsDelegate(delegate);
    if (released == nullptr)
        return;
    // No event reaches the request from here on. libcurl forbids removing a
    // transfer from inside its own callbacks: a release during the pump is
    // finished once the pump's call into libcurl has returned.
    released->SetUData(nullptr);
    if (g_Pumping)
    {
        if (VantuURLConnection* connection = released->GetConnection())
            connection->silenced = true;
        g_ReleasedWhilePumping.push_back(released);
        return;
    }
    released->Cleanup();
    delete released;
}

const void* VantuWWWDataBytes(void* delegate)
{
    return delegate != nullptr ? AsDelegate(delegate)->GetDataBytes() : nullptr;
}

uint32_t VantuWWWDataLength(void* delegate)
{
    return delegate != nullptr ? (uint32_t)AsDelegate(delegate)->GetDataLength() : 0;
}

const char* VantuWWWURL(void* delegate)
{
    return delegate != nullptr ? AsDelegate(delegate)->GetURL().c_str() : "";
}

void VantuWWWAbort(void* delegate)
{
    if (delegate != nullptr)
        AsDelegate(delegate)->SetShouldAbort(true);
}

void VantuWWWLockData(void* delegate)
{
    if (delegate != nullptr)
        AsDelegate(delegate)->LockData();
}

void VantuWWWUnlockData(void* delegate)
{
    if (delegate != nullptr)
        AsDelegate(delegate)->UnlockData();
}

int VantuURLConnectionPump(int waitMilliseconds)
{
    if (g_Multi == nullptr)
        return 0;
    int running = 0;
    g_Pumping = true;
    curl_multi_perform(g_Multi, &running);
    if (running > 0 && waitMilliseconds > 0)
    {
        curl_multi_poll(g_Multi, nullptr, 0, waitMilliseconds, nullptr);
        curl_multi_perform(g_Multi, &running);
    }
    std::vector<std::pair<VantuURLConnection*, CURLcode>> finished;
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(g_Multi, &queued))
    {
        if (message->msg != CURLMSG_DONE)
            continue;
        char* connection = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &connection);
        if (connection != nullptr)
            finished.emplace_back((VantuURLConnection*)connection, message->data.result);
    }
    for (const auto& done : finished)
    {
        VantuURLConnection* connection = done.first;
        VantuWWWConnectionDelegate* delegate = connection->delegate;
        if (std::find(g_ReleasedWhilePumping.begin(), g_ReleasedWhilePumping.end(), delegate) !=
            g_ReleasedWhilePumping.end())
            continue;
        curl_multi_remove_handle(g_Multi, connection->easy);
        delegate->SetConnection(nullptr);
        FinishTransfer(*connection, done.second);
        DestroyConnection(connection);
    }
    g_Pumping = false;
    std::vector<VantuWWWConnectionDelegate*> released;
    released.swap(g_ReleasedWhilePumping);
    for (VantuWWWConnectionDelegate* delegate : released)
    {
        delegate->Cleanup();
        delete delegate;
    }
    return running;
}

void VantuURLConnectionSetCertificateAuthorityFile(const char* path)
{
    g_CertificateAuthorityFile = path != nullptr ? path : "";
}

uint64_t VantuURLConnectionSetBodySizeLimit(uint64_t limit)
{
    const uint64_t previous = g_BodySizeLimit;
    g_BodySizeLimit = limit;
    return previous;
}

VantuURLConnectionStallLimits VantuURLConnectionSetStallLimits(const VantuURLConnectionStallLimits& limits)
{
    const VantuURLConnectionStallLimits previous = g_StallLimits;
    g_StallLimits = limits;
    return previous;
}

const char* VantuHTTPStatusText(int32_t status)
{
    switch (status)
    {
        case 100:
            return "Continue";
        case 101:
            return "Switching Protocols";
        case 102:
            return "Processing";
        case 103:
            return "Early Hints";
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 202:
            return "Accepted";
        case 203:
            return "Non-Authoritative Information";
        case 204:
            return "No Content";
        case 205:
            return "Reset Content";
        case 206:
            return "Partial Content";
        case 207:
            return "Multi-Status";
        case 208:
            return "Already Reported";
        case 226:
            return "IM Used";
        case 300:
            return "Multiple Choices";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 303:
            return "See Other";
        case 304:
            return "Not Modified";
        case 305:
            return "Use Proxy";
        case 307:
            return "Temporary Redirect";
        case 308:
            return "Permanent Redirect";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 402:
            return "Payment Required";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 406:
            return "Not Acceptable";
        case 407:
            return "Proxy Authentication Required";
        case 408:
            return "Request Timeout";
        case 409:
            return "Conflict";
        case 410:
            return "Gone";
        case 411:
            return "Length Required";
        case 412:
            return "Precondition Failed";
        case 413:
            return "Content Too Large";
        case 414:
            return "URI Too Long";
        case 415:
            return "Unsupported Media Type";
        case 416:
            return "Range Not Satisfiable";
        case 417:
            return "Expectation Failed";
        case 421:
            return "Misdirected Request";
        case 422:
            return "Unprocessable Content";
        case 423:
            return "Locked";
        case 424:
            return "Failed Dependency";
        case 425:
            return "Too Early";
        case 426:
            return "Upgrade Required";
        case 428:
            return "Precondition Required";
        case 429:
            return "Too Many Requests";
        case 431:
            return "Request Header Fields Too Large";
        case 451:
            return "Unavailable For Legal Reasons";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        case 504:
            return "Gateway Timeout";
        case 505:
            return "HTTP Version Not Supported";
        case 506:
            return "Variant Also Negotiates";
        case 507:
            return "Insufficient Storage";
        case 508:
            return "Loop Detected";
        case 511:
            return "Network Authentication Required";
        default:
            break;
    }
    switch (status / 100)
    {
        case 1:
            return "Informational";
        case 2:
            return "Success";
        case 3:
            return "Redirection";
        case 4:
            return "Client Error";
        case 5:
            return "Server Error";
        default:
            return "Unknown Status";
    }
}
