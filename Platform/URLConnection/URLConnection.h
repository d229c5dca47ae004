#pragma once

// Our stand-in for the platform's URL connections, over libcurl's multi
// interface. It has no thread of its own: the shell's main loop pumps it once
// per turn (VantuURLConnectionPump), and every event reaches its delegate on
// the pumping thread. Like the real kit it knows nothing of the engine; it
// uses the C++ standard library and libcurl alone.

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// Header fields by name, as the engine hands them over.
typedef std::map<std::string, std::string> VantuWWWHeaderFields;

// The six entry points of the engine's request object. The engine hands the
// table over once at start; a delegate calls them with its udata.
struct VantuWWWRequestEntryPoints
{
    void (*onReceiveResponse)(void* request, int32_t status, const char* statusText);
    void (*onResponseStatus)(void* request, int32_t status, uint64_t expectedLength, const char* headerText);
    void (*onReceiveData)(void* request, uint64_t received, uint64_t expected);
    void (*onFailure)(void* request, const char* errorText);
    void (*onFinish)(void* request);
    void (*onUploadProgress)(void* request, uint32_t written, uint32_t expected);
};
void VantuWWWSetRequestEntryPoints(const VantuWWWRequestEntryPoints* entryPoints);

// The programming-error path of the kit: reports the description and file
// and ends the process. Tests install a handler that records instead (a
// handler that returns lets the caller go on with a null result).
typedef void (*VantuAssertionHandler)(const char* description, const char* file);
void VantuSetAssertionHandler(VantuAssertionHandler handler);

// A request as a provider builds it.
struct VantuURLRequest
{
    std::string method;
    std::string url;
    VantuWWWHeaderFields headerFields;
    std::vector<uint8_t> body;
};

// What a challenge asks for. Server certificates are validated by libcurl's
// verification against the system's certificate store before any challenge
// could be raised, so only the HTTP methods reach a delegate.
extern const char* const kVantuURLAuthenticationMethodServerTrust;
extern const char* const kVantuURLAuthenticationMethodHTTPBasic;
extern const char* const kVantuURLAuthenticationMethodHTTPDigest;
extern const char* const kVantuURLAuthenticationMethodDefault;

struct VantuURLAuthenticationChallenge
{
    std::string authenticationMethod;
    int32_t previousFailureCount = 0;
};

// How a delegate answered a challenge.
enum VantuURLChallengeAnswer
{
    kVantuURLChallengeUseCredential,
    kVantuURLChallengeCancel,
    kVantuURLChallengeDefaultHandling,
    kVantuURLChallengeAnsweredByHook,
};

struct VantuURLConnection;

// The header block of one response, line by line as a server sent it: the
// kit's reader of what comes over the network.
class VantuURLResponseHeaders
{
public:
    // One line, with or without its line end. True when it is the blank line
    // that ends the block. A status line starts the block afresh; a line
    // without a colon is ignored.
    bool AddLine(const char* text, size_t length);
    void Clear();
    // In the order first received; a repeated name (compared without
    // regard to ASCII case) has its values joined with ", ".
    const std::vector<std::pair<std::string, std::string>>& GetFields() const { return m_Fields; }
    // The field's value, or null.
    const std::string* Find(const std::string& name) const;
    // The declared body length; -1 when none is declared or it is not a
    // decimal number that fits.
    int64_t GetContentLength() const;

private:
    std::vector<std::pair<std::string, std::string>> m_Fields;
    // Lower-case name to its place in m_Fields.
    std::map<std::string, size_t> m_Index;
};

// Turns one connection's events into calls on the engine's request.
class VantuWWWConnectionDelegate
{
public:
    VantuWWWConnectionDelegate();
    virtual ~VantuWWWConnectionDelegate();

    // The class named by wwwDelegateClassName (an assertion when it is not
    // this class or one derived from it), made with InitWithURL.
    static VantuWWWConnectionDelegate* NewDelegateWithURL(const std::string& url, void* udata);
    static VantuWWWConnectionDelegate* NewDelegateWithCStringURL(const char* url, void* udata);
    // The request built by the provider named by wwwRequestProviderClassName.
    static VantuURLRequest* NewRequestForHTTPMethod(const std::string& method, const std::string& url,
                                                    const VantuWWWHeaderFields& headers);

    bool InitWithURL(const std::string& url, void* udata);
    // Sets user and password from the URL and answers it without them. The
    // query and fragment stay; an unparsable URL is answered unchanged.
    std::string ExtractUserPassFromUrl(const std::string& url);
    // Stops the connection and drops the received bytes.
    void Cleanup();

    // The hook a derived delegate may answer a challenge with; true when it
    // has answered.
    virtual bool HandleAuthenticationChallenge(const VantuURLAuthenticationChallenge& challenge);
    VantuURLChallengeAnswer WillSendRequestForAuthenticationChallenge(const VantuURLAuthenticationChallenge& challenge);

    const std::string& GetURL() const { return m_URL; }
    // Null when the URL has no user.
    const std::string* GetUser() const { return m_HasUser ? &m_User : nullptr; }
    const std::string& GetPassword() const { return m_Password; }
    void* GetUData() const { return m_UData; }
    void SetUData(void* udata) { m_UData = udata; }
    bool GetShouldAbort() const { return m_ShouldAbort; }
    void SetShouldAbort(bool abort) { m_ShouldAbort = abort; }
    VantuURLConnection* GetConnection() const { return m_Connection; }
    void SetConnection(VantuURLConnection* connection) { m_Connection = connection; }

    // The received bytes. Readers on other threads hold the data lock while
    // they read: appending may move the buffer.
    const uint8_t* GetDataBytes() const { return m_HasData ? m_Data.data() : nullptr; }
    size_t GetDataLength() const { return m_HasData ? m_Data.size() : 0; }
    void LockData() { m_DataMutex.lock(); }
    void UnlockData() { m_DataMutex.unlock(); }

    // The connection's events, in the order the connection delivers them.
    struct Response
    {
        bool isHTTP = false;
        int32_t statusCode = 0;
        int64_t expectedContentLength = -1;
        // Field names and values as received, duplicates joined with ", ".
        std::vector<std::pair<std::string, std::string>> headerFields;
    };
    // False when the response was rejected by its status: the connection is
    // then cancelled. A derived delegate that is not an engine request (a
    // web view's page) overrides these; the base keeps the bytes and calls
    // the entry points only while it has a udata.
    virtual bool DidReceiveResponse(const Response& response);
    // False when the delegate was asked to abort: the connection is cancelled.
    virtual bool DidReceiveData(const uint8_t* bytes, size_t length);
    virtual void DidFailWithError(const std::string& description);
    virtual void DidFinishLoading();
    void DidSendBodyData(uint64_t totalWritten, uint64_t totalExpected);

    // The header text, the status and the expected length of the last response.
    const std::string& GetResponseHeader() const { return m_ResponseHeader; }
    int32_t GetStatus() const { return m_Status; }
    uint64_t GetEstimatedLength() const { return m_EstimatedLength; }

private:
    VantuWWWConnectionDelegate(const VantuWWWConnectionDelegate&) = delete;
    VantuWWWConnectionDelegate& operator=(const VantuWWWConnectionDelegate&) = delete;

    std::string m_URL;
    std::string m_User;
    std::string m_Password;
    bool m_HasUser = false;
    bool m_HasData = false;
    bool m_ShouldAbort = false;
    void* m_UData = nullptr;
    VantuURLConnection* m_Connection = nullptr;
    std::vector<uint8_t> m_Data;
    std::mutex m_DataMutex;
    std::string m_ResponseHeader;
    int32_t m_Status = 0;
    uint64_t m_EstimatedLength = 0;
    int32_t m_RetryCount = 0;
};

// Hands server-certificate challenges to the standard validation, as the
// base does; kept so that an application can name it.
class VantuWWWConnectionSelfSignedCertDelegate : public VantuWWWConnectionDelegate
{
public:
    bool HandleAuthenticationChallenge(const VantuURLAuthenticationChallenge& challenge) override;
};

// Builds the request a connection sends.
typedef VantuURLRequest* (*VantuWWWAllocRequestFunction)(const std::string& method, const std::string& url,
                                                         const VantuWWWHeaderFields& headers);
// The default provider: method, URL and all header fields at once.
VantuURLRequest* VantuWWWRequestDefaultProviderAllocRequest(const std::string& method, const std::string& url,
                                                            const VantuWWWHeaderFields& headers);

// The classes the two settings may name. A delegate class is registered with
// its factory, a provider with its builder; the kit registers its own three.
typedef VantuWWWConnectionDelegate* (*VantuWWWDelegateFactory)();
void VantuWWWRegisterDelegateClass(const char* name, VantuWWWDelegateFactory factory);
void VantuWWWRegisterRequestProvider(const char* name, VantuWWWAllocRequestFunction allocRequest);

// Read at every request; default "VantuWWWConnectionDelegate" and
// "VantuWWWRequestDefaultProvider".
extern const char* wwwDelegateClassName;
extern const char* wwwRequestProviderClassName;

// The functions the engine's request calls. The delegate is an opaque handle
// owned by the caller until VantuWWWRelease.
void* VantuWWWBeginGet(void* request, const VantuWWWHeaderFields& headers, const char* url);
void* VantuWWWBeginPost(void* request, const VantuWWWHeaderFields& headers, const char* url, const void* body,
                        uint32_t length);
void VantuWWWRelease(void* delegate);
const void* VantuWWWDataBytes(void* delegate);
uint32_t VantuWWWDataLength(void* delegate);
const char* VantuWWWURL(void* delegate);
void VantuWWWAbort(void* delegate);
void VantuWWWLockData(void* delegate);
void VantuWWWUnlockData(void* delegate);

// Starts a GET of the delegate's URL with the request the provider builds,
// for a delegate made by its owner rather than by the delegate setting; the
// owner releases it with VantuWWWRelease. False (nothing started) when no
// request could be built.
bool VantuURLConnectionBeginGet(VantuWWWConnectionDelegate* delegate, const VantuWWWHeaderFields& headers);

// Runs the connections: delivers every event that is ready and, with a wait,
// first waits up to that long for network activity. Returns how many
// connections still run.
int VantuURLConnectionPump(int waitMilliseconds);

// A certificate authority file used in place of the system's store (null:
// the system's store); a test-only setting.
void VantuURLConnectionSetCertificateAuthorityFile(const char* path);
// The largest body a connection holds (default 512 MiB); past it the request
// fails. Returns the previous cap.
uint64_t VantuURLConnectionSetBodySizeLimit(uint64_t limit);
// When a stalled transfer ends with an error: no connection within the
// time-out (default 30 s), or fewer than the low-speed limit of bytes a
// second for the low-speed time (default 32 bytes a second for 30 s).
// Taken by the requests that start after the call; returns the previous ones.
struct VantuURLConnectionStallLimits
{
    long connectTimeoutMilliseconds;
    long lowSpeedBytesPerSecond;
    long lowSpeedSeconds;
};
VantuURLConnectionStallLimits VantuURLConnectionSetStallLimits(const VantuURLConnectionStallLimits& limits);
// The standard reason phrase of a status.
const char* VantuHTTPStatusText(int32_t status);
