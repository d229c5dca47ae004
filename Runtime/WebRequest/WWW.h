#pragma once

#include <cstdint>
#include <map>
#include <string>

class Object;
class WebArchiveStream;

// The engine version every http and https request names in its version header.
extern const char* const kWebRequestEngineVersion;

typedef std::map<std::string, std::string> WWWHeaders;

// The engine's web request: downloads a URL or posts a body to it, keeps
// the received bytes, the progress, the response header text and an error
// text, and hands a download that turns out to be a web archive to an
// archive stream while it arrives. Several owners may hold one request (a
// waiting coroutine, a streaming audio clip, the statistics report), so it is
// reference counted. Events arrive on the main thread, from the per-frame
// pump (UpdateWebRequests).
class WWW
{
public:
    typedef void (*DoneCallback)(Object* object, void* userData);
    typedef void (*DoneCleanup)(void* userData);

    // A new request with one reference, owned by the caller. A body of
    // length 0 makes a GET. http and https URLs carry the version header.
    static WWW* Create(const char* url, const void* body, int32_t length, const WWWHeaders& headers, bool cached,
                       uint64_t versionHash0, uint64_t versionHash1, uint32_t crc);

    virtual const uint8_t* GetData() = 0;
    virtual const uint8_t* GetPartialData() = 0;
    virtual int32_t GetSize() = 0;
    virtual int32_t GetPartialSize() = 0;
    virtual double GetSecondsRemaining() = 0;
    // Readers on other threads bracket every read of the partial data with
    // these: the main thread's appends may move the bytes.
    virtual void LockPartialData() = 0;
    virtual void UnlockPartialData() = 0;
    virtual void Cancel() = 0;
    virtual float GetProgress() = 0;
    virtual float GetUploadProgress() = 0;
    // The error text, or the archive stream's error followed by " URL: " and
    // the URL; null without an error.
    virtual const char* GetError();
    virtual void SetError(const std::string& error);
    virtual const char* GetUrl() = 0;
    virtual std::string GetResponseHeaders();
    virtual bool IsDownloadComplete() = 0;
    // Waits for the archive stream's thread and publishes its files.
    virtual void CompleteArchiveStream() = 0;
    // 1: the download may be used without restriction.
    virtual int32_t GetAccessPolicy();
    virtual bool PlatformYesNoQuery() = 0;
    virtual WebArchiveStream* GetArchiveStream();
    virtual bool IsCached();
    // 0 low, 1 normal, 2 high: the archive stream's decompression thread.
    virtual void SetThreadPriority(int32_t priority);
    virtual ~WWW();
    virtual bool IsDone() = 0;

    void AddRef();
    // The drop that reaches 0 destroys the request; off the main thread the
    // destruction is handed to the main thread's next pump.
    void Release();
    int32_t GetReferenceCount() const;

    // Calls the callback once, from the delayed calls of the object, after
    // the request is done (never at once); the clean-up runs when the call
    // goes, also when the object was destroyed first.
    static void CallWhenDone(WWW* request, DoneCallback callback, Object* object, void* userData, DoneCleanup cleanup);
    // The archive test and feed, at every data event and once at the end.
    void FeedArchiveStream(bool finished);

    // The audio clip that streams from this request; the audio side's, not owned.
    void* GetStreamingAudioClip() const { return m_StreamingAudioClip; }
    void SetStreamingAudioClip(void* clip) { m_StreamingAudioClip = clip; }

protected:
    WWW(bool cached, uint64_t versionHash0, uint64_t versionHash1, uint32_t crc);

    WebArchiveStream* m_ArchiveStream;
    bool m_ArchiveTestDone;
    int32_t m_FedCount;
    int32_t m_ArchiveTestedSize;
    void* m_StreamingAudioClip;
    std::string m_Error;
    bool m_Cached;
    uint64_t m_VersionHash[2];
    uint32_t m_CRC;
    int32_t m_ThreadPriority;
    std::string m_ResponseHeaders;
    int32_t m_ReferenceCount;

private:
    WWW(const WWW&) = delete;
    WWW& operator=(const WWW&) = delete;
};

// The main loop's step, once per turn: destroys the requests released on
// other threads, then delivers the connections' events, first waiting up to
// waitMilliseconds for network activity.
void UpdateWebRequests(int waitMilliseconds = 0);

// The remaining-time estimate at a data event: r of e bytes since startTime.
double EstimateSecondsRemaining(uint64_t received, uint64_t expected, double startTime, double now);
