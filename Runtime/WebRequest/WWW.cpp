/*
 * Runs a web request's shared behaviour: reference counting, error text, waiting for completion
 * and spotting a web archive in the bytes as they arrive. Create builds a PlatformWWW, and
 * FeedArchiveStream then tests and feeds the received data. Once a stream exists, completion and
 * cache state are answered through it, and its errors are reported when the request has none of
 * its own. UpdateWebRequests pumps the connections on the main thread and destroys requests whose
 * last reference another thread dropped.
 */
#include "Runtime/WebRequest/WWW.h"

#include <cstring>

#include "Platform/URLConnection/URLConnection.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Files/WebArchiveHeader.h"
#include "Runtime/Files/WebArchiveStream.h"
#include "Runtime/Managers/DelayedCallManager.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Startup/InitCleanupRegistry.h"
#include "Runtime/Threads/AtomicOps.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/ThreadUtility.h"
#include "Runtime/WebRequest/PlatformWWW.h"

const char* const kWebRequestEngineVersion = "7.1.3f1";

namespace
{
const char* const kVersionHeader = "X-Vantu-Version";
// The delayed call runs at every frame pass until the request is done.
const int kDoneCheckMode = DelayedCallManager::kRunDynamicFrameRate | DelayedCallManager::kWaitForNextFrame;

// Requests whose last reference went on another thread, for the main thread
// to destroy: destruction stops the connection, which only the main thread
// may touch.
Mutex& GetPendingDestructionMutex()
{
    static Mutex mutex;
    return mutex;
}

dynamic_array<WWW*>& GetPendingDestruction()
{
    static dynamic_array<WWW*> pending(kMemNetwork);
    return pending;
}

void DestroyPendingRequests()
{
    dynamic_array<WWW*> destroy(kMemNetwork);
    {
        ScopedMutexLock lock(GetPendingDestructionMutex());
        // The swap empties the shared list, and the lock is gone before a destructor runs. A
        // thread in Release therefore waits for the swap, not for connections to stop.
        destroy.swap(GetPendingDestruction());
    }
    for (WWW* request : destroy)
        VANTU_DELETE(request, kMemNewDelete);
}

// Requests let go of on other threads after the last frame go at shutdown.
RegisterRuntimeInitializeAndCleanup s_PendingDestructionCleanup(nullptr, DestroyPendingRequests);

// Values outside 0 to 2 fall to the nearest level: -3 becomes low, 7 becomes high.
ThreadPriority ToThreadPriority(int32_t priority)
{
    return priority <= 0 ? kLowPriority : priority == 1 ? kNormalPriority : kHighPriority;
}

// One wait started by CallWhenDone. It holds a reference on the request and lives until
// ReleaseRecord deletes it.
struct DoneRecord
{
    WWW* request;
    WWW::DoneCallback callback;
    Object* object;
    void* userData;
    WWW::DoneCleanup cleanup;
    // Taken when the call is registered, so that the cancel uses the same key without reading the
    // object again; 0 without an object.
    int objectInstanceID;
};

bool IsRequestDone(WWW& request)
{
    // With an archive, the end of the download is not enough: the stream must finish too. A stream
    // error also counts as done, or the waiter would be polled forever.
    if (WebArchiveStream* stream = request.GetArchiveStream())
        return stream->HasError() || stream->IsDone();
    return request.IsDone();
}

bool MatchRecord(void* userData, void* matchData)
{
    // The record's address identifies the call, so several waits on one object can be cancelled
    // separately.
    return userData == matchData;
}

void CheckDone(Object* object, void* userData)
{
    DoneRecord* record = static_cast<DoneRecord*>(userData);
    if (!IsRequestDone(*record->request))
        return;
    record->callback(object, record->userData);
    // Comes last because cancelling the call leads to ReleaseRecord, which deletes the record.
    GetDelayedCallManager().CancelCallDelayed(record->objectInstanceID, CheckDone, MatchRecord, record);
}

void ReleaseRecord(void* userData)
{
    // The record goes last, since the request, the clean-up and its argument are read from it.
    DoneRecord* record = static_cast<DoneRecord*>(userData);
    record->request->Release();
    if (record->cleanup != nullptr)
        record->cleanup(record->userData);
    VANTU_DELETE(record, kMemNewDelete);
}
}  // namespace

WWW* WWW::Create(const char* url, const void* body, int32_t length, const WWWHeaders& headers, bool cached,
                 uint64_t versionHash0, uint64_t versionHash1, uint32_t crc)
{
    WWWHeaders copy = headers;
    // The prefix covers both http and https. The version is written into the copy, replacing a
    // caller's header of the same name.
    if (url != nullptr && std::strncmp(url, "http", 4) == 0)
        copy[kVersionHeader] = kWebRequestEngineVersion;
    return VANTU_NEW(PlatformWWW, kMemNewDelete, url, body, length, copy, cached, versionHash0, versionHash1, crc);
}

WWW::WWW(bool cached, uint64_t versionHash0, uint64_t versionHash1, uint32_t crc)
    : m_ArchiveStream(nullptr),
      m_ArchiveTestDone(false),
      m_FedCount(0),
      m_ArchiveTestedSize(0),
      m_StreamingAudioClip(nullptr),
      m_Cached(cached),
      m_VersionHash{versionHash0, versionHash1},
      m_CRC(crc),
      m_ThreadPriority(2),
      m_ReferenceCount(1)
{
}

WWW::~WWW()
{
    if (m_ArchiveStream != nullptr)
        m_ArchiveStream->ReleaseWebArchiveStream();
}

const char* WWW::GetError()
{
    if (!m_Error.empty())
        return m_Error.c_str();
    if (m_ArchiveStream != nullptr && m_ArchiveStream->HasError())
    {
        // Stored in the member so that the returned pointer outlives this call. Later calls return
        // the same text from the first branch, until SetError replaces it.
        m_Error = m_ArchiveStream->GetError() + " URL: " + GetUrl();
        return m_Error.c_str();
    }
    return nullptr;
}

void WWW::SetError(const std::string& error)
{
    m_Error = error;
}

std::string WWW::GetResponseHeaders()
{
    return m_ResponseHeaders;
}

int32_t WWW::GetAccessPolicy()
{
    return 1;
}

WebArchiveStream* WWW::GetArchiveStream()
{
    return m_ArchiveStream;
}

bool WWW::IsCached()
{
    if (m_ArchiveStream != nullptr)
        return !m_ArchiveStream->GetURL().empty();
    return m_Cached;
}

void WWW::SetThreadPriority(int32_t priority)
{
    // Kept even without a stream: FeedArchiveStream applies it when it creates one.
    m_ThreadPriority = priority;
    if (m_ArchiveStream != nullptr)
        m_ArchiveStream->SetThreadPriority(ToThreadPriority(priority));
}

void WWW::AddRef()
{
    AtomicAdd(&m_ReferenceCount, 1);
}

void WWW::Release()
{
    // AtomicAdd gives the new count, so just one caller sees 0 and takes on the destruction, even
    // when several threads release together.
    if (AtomicAdd(&m_ReferenceCount, -1) != 0)
        return;
    if (IsMainThread())
    {
        VANTU_DELETE(this, kMemNewDelete);
        return;
    }
    ScopedMutexLock lock(GetPendingDestructionMutex());
    GetPendingDestruction().push_back(this);
}

int32_t WWW::GetReferenceCount() const
{
    return AtomicLoad(&m_ReferenceCount);
}

void WWW::CallWhenDone(WWW* request, DoneCallback callback, Object* object, void* userData, DoneCleanup cleanup)
{
    int instanceID = object != nullptr ? object->GetInstanceID() : 0;
    DoneRecord* record =
        VANTU_NEW(DoneRecord, kMemNewDelete, DoneRecord{request, callback, object, userData, cleanup, instanceID});
    // The wait has its own reference, so the caller may release the request straight after this
    // call.
    request->AddRef();
    GetDelayedCallManager().CallDelayed(CheckDone, instanceID, record, ReleaseRecord, kDoneCheckMode, 0.0f, -1.0f);
}

// Tests the header until there is a verdict, then feeds the stream if there is one. With an
// undecided test at 100 bytes, a call at 150 skips the test and one at 200 repeats it.
void WWW::FeedArchiveStream(bool finished)
{
    // An undecided header is tested again once the bytes have doubled (and
    // at the end): a header that never ends costs linear time, not quadratic.
    if (!m_ArchiveTestDone && (finished || GetPartialSize() >= 2 * m_ArchiveTestedSize))
    {
        LockPartialData();
        const uint8_t* bytes = GetPartialData();
        int32_t size = GetPartialSize();
        WebArchiveHeader header;
        WebArchiveParseResult result =
            bytes != nullptr && size > 0 ? ParseHeader(header, bytes, bytes + size) : kWebArchiveHeaderNeedsMoreData;
        UnlockPartialData();
        m_ArchiveTestedSize = size;
        if (result == kWebArchiveHeaderNotAnArchive)
            m_ArchiveTestDone = true;
        else if (result != kWebArchiveHeaderNeedsMoreData)
        {
            // An archive whose header fails later checks still gets a
            // stream: its error then names what is wrong.
            std::string key = m_Cached ? GetUrl() : "";
            // The key and version hashes are passed just for a cached request; the CRC is passed
            // either way.
            m_ArchiveStream =
                WebArchiveStream::Create(key, m_Cached ? m_VersionHash[0] : 0, m_Cached ? m_VersionHash[1] : 0, m_CRC);
            m_ArchiveStream->SetThreadPriority(ToThreadPriority(m_ThreadPriority));
            m_ArchiveTestDone = true;
        }
    }
    if (m_ArchiveStream == nullptr)
        return;
    LockPartialData();
    const uint8_t* bytes = GetPartialData();
    int32_t size = GetPartialSize();
    // Passes just the bytes that are new: after a feed at 300 bytes, a call at 500 hands over 200
    // from offset 300. The pointer was fetched again under this lock because appends may have
    // moved the buffer. The last call goes through even with nothing new, to deliver the finished
    // flag.
    m_ArchiveStream->FeedData(bytes != nullptr ? bytes + m_FedCount : nullptr, (uint64_t)(size - m_FedCount), finished);
    m_FedCount = size;
    UnlockPartialData();
}

void UpdateWebRequests(int waitMilliseconds)
{
    DestroyPendingRequests();
    VantuURLConnectionPump(waitMilliseconds);
    // Catches requests released on other threads while the pump was waiting, which would otherwise
    // stay until the next turn.
    DestroyPendingRequests();
}

// Uses the average rate since the start: 1000 of 3000 bytes after 2 seconds is 500 per second, so
// 4 seconds remain.
double EstimateSecondsRemaining(uint64_t received, uint64_t expected, double startTime, double now)
{
    double elapsed = now - startTime;
    // The floor keeps the first moments from giving a huge rate or a division by zero.
    if (elapsed < 0.1)
        elapsed = 0.1;
    double rate = (double)received / elapsed;
    // The comparison guards the unsigned subtraction, which would wrap round when more arrived
    // than was expected.
    double left = expected > received ? (double)(expected - received) : 0.0;
    return left / rate;
}
