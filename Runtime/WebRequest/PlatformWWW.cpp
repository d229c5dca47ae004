#include "Runtime/WebRequest/PlatformWWW.h"

#include <cstdio>
#include <cstring>

#include "Platform/URLConnection/URLConnection.h"
#include "Runtime/Files/WebArchiveStream.h"
#include "Runtime/System/TimeSinceStartup.h"

namespace
{
PlatformWWW* AsRequest(void* request)
{
    return static_cast<PlatformWWW*>(request);
}

void EntryReceiveResponse(void* request, int32_t status, const char* statusText)
{
    AsRequest(request)->OnReceiveResponse(status, statusText);
}

void EntryResponseStatus(void* request, int32_t status, uint64_t expectedLength, const char* headerText)
{
    AsRequest(request)->OnResponseStatus(status, expectedLength, headerText);
}

void EntryReceiveData(void* request, uint64_t received, uint64_t expected)
{
    AsRequest(request)->OnReceiveData(received, expected);
}

void EntryFailure(void* request, const char* errorText)
{
    AsRequest(request)->OnFailure(errorText);
}

void EntryFinish(void* request)
{
    AsRequest(request)->OnFinish();
}

void EntryUploadProgress(void* request, uint32_t written, uint32_t expected)
{
    AsRequest(request)->OnUploadProgress(written, expected);
}

const VantuWWWRequestEntryPoints kEntryPoints = {EntryReceiveResponse, EntryResponseStatus, EntryReceiveData,
                                                 EntryFailure,         EntryFinish,         EntryUploadProgress};

// The kit learns the entry points before a connection starts.
void HandEntryPointsToKit()
{
    VantuWWWSetRequestEntryPoints(&kEntryPoints);
}
}  // namespace

PlatformWWW::PlatformWWW(const char* url, const void* body, int32_t length, const WWWHeaders& headers, bool cached,
                         uint64_t versionHash0, uint64_t versionHash1, uint32_t crc)
    : WWW(cached, versionHash0, versionHash1, crc),
      m_Delegate(nullptr),
      m_StartTime(GetTimeSinceStartup()),
      m_SecondsRemaining(0.0),
      m_UploadProgress(0.0),
      m_ExpectedLength(0),
      m_Done(false),
      m_ResponseReceived(false)
{
    HandEntryPointsToKit();
    if (body != nullptr && length >= 1)
        m_Delegate = VantuWWWBeginPost(this, headers, url, body, (uint32_t)length);
    else
        m_Delegate = VantuWWWBeginGet(this, headers, url);
}

PlatformWWW::~PlatformWWW()
{
    VantuWWWRelease(m_Delegate);
}

const uint8_t* PlatformWWW::GetData()
{
    return static_cast<const uint8_t*>(VantuWWWDataBytes(m_Delegate));
}

const uint8_t* PlatformWWW::GetPartialData()
{
    return GetData();
}

int32_t PlatformWWW::GetSize()
{
    return (int32_t)VantuWWWDataLength(m_Delegate);
}

int32_t PlatformWWW::GetPartialSize()
{
    return GetSize();
}

double PlatformWWW::GetSecondsRemaining()
{
    return m_Done ? 0.0 : m_SecondsRemaining;
}

void PlatformWWW::LockPartialData()
{
    VantuWWWLockData(m_Delegate);
}

void PlatformWWW::UnlockPartialData()
{
    VantuWWWUnlockData(m_Delegate);
}

void PlatformWWW::Cancel()
{
    if (!m_Done)
        VantuWWWAbort(m_Delegate);
}

float PlatformWWW::GetProgress()
{
    if (m_Done)
        return 1.0f;
    if (m_ExpectedLength == 0)
        return 0.0f;
    return (float)GetSize() / (float)m_ExpectedLength;
}

float PlatformWWW::GetUploadProgress()
{
    return m_ResponseReceived ? 1.0f : (float)m_UploadProgress;
}

const char* PlatformWWW::GetError()
{
    // The base's text and the archive stream's error show when the transfer
    // itself went well: a damaged archive must not read as success.
    if (!m_ErrorText.empty())
        return m_ErrorText.c_str();
    return WWW::GetError();
}

const char* PlatformWWW::GetUrl()
{
    return VantuWWWURL(m_Delegate);
}

std::string PlatformWWW::GetResponseHeaders()
{
    return std::string(m_HeaderText.c_str());
}

bool PlatformWWW::IsDownloadComplete()
{
    return m_Done;
}

void PlatformWWW::CompleteArchiveStream()
{
    if (m_ArchiveStream != nullptr)
        m_ArchiveStream->WaitAndUpdate();
}

bool PlatformWWW::PlatformYesNoQuery()
{
    return true;
}

bool PlatformWWW::IsDone()
{
    return m_Done;
}

void PlatformWWW::OnDataArrived(bool finished)
{
    FeedArchiveStream(finished);
}

uint64_t PlatformWWW::GetExpectedSize()
{
    if (m_ExpectedLength != 0)
        return m_ExpectedLength;
    // The stream makes its file stream once it has read the header.
    if (m_ArchiveStream != nullptr && m_ArchiveStream->GetFileStream() != nullptr)
        return m_ArchiveStream->GetHeader().m_FileSize;
    return 0;
}

void PlatformWWW::OnReceiveResponse(int32_t status, const char* statusText)
{
    m_Done = true;
    char prefix[16];
    std::snprintf(prefix, 9, "%d: ", (int)status);
    m_ErrorText = std::string(prefix) + (statusText != nullptr ? statusText : "");
}

void PlatformWWW::OnResponseStatus(int32_t, uint64_t expectedLength, const char* headerText)
{
    m_ResponseReceived = true;
    m_ExpectedLength = expectedLength;
    if (headerText != nullptr)
        m_HeaderText = headerText;
}

void PlatformWWW::OnReceiveData(uint64_t received, uint64_t expected)
{
    m_SecondsRemaining = EstimateSecondsRemaining(received, expected, m_StartTime, GetTimeSinceStartup());
    OnDataArrived(false);
}

void PlatformWWW::OnFailure(const char* errorText)
{
    m_Done = true;
    m_ErrorText = errorText != nullptr ? errorText : "";
    OnDataArrived(true);
}

void PlatformWWW::OnFinish()
{
    m_Done = true;
    OnDataArrived(true);
}

void PlatformWWW::OnUploadProgress(uint32_t written, uint32_t expected)
{
    m_UploadProgress = (float)written / (float)expected;
}
