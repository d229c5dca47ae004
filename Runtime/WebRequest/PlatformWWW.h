#pragma once

#include <cstdint>
#include <string>

#include "Runtime/WebRequest/WWW.h"

// The request over the platform's URL connections: the connection delegate
// carries the transfer and calls the six entry points below on the main
// thread.
class PlatformWWW : public WWW
{
public:
    PlatformWWW(const char* url, const void* body, int32_t length, const WWWHeaders& headers, bool cached,
                uint64_t versionHash0, uint64_t versionHash1, uint32_t crc);
    ~PlatformWWW() override;

    const uint8_t* GetData() override;
    const uint8_t* GetPartialData() override;
    int32_t GetSize() override;
    int32_t GetPartialSize() override;
    double GetSecondsRemaining() override;
    void LockPartialData() override;
    void UnlockPartialData() override;
    void Cancel() override;
    float GetProgress() override;
    float GetUploadProgress() override;
    const char* GetError() override;
    const char* GetUrl() override;
    std::string GetResponseHeaders() override;
    bool IsDownloadComplete() override;
    void CompleteArchiveStream() override;
    bool PlatformYesNoQuery() override;
    bool IsDone() override;
    virtual void OnDataArrived(bool finished);
    // The expected length; else the archive's declared size once the stream
    // has read its header; else 0.
    virtual uint64_t GetExpectedSize();

    void OnReceiveResponse(int32_t status, const char* statusText);
    void OnResponseStatus(int32_t status, uint64_t expectedLength, const char* headerText);
    void OnReceiveData(uint64_t received, uint64_t expected);
    void OnFailure(const char* errorText);
    void OnFinish();
    void OnUploadProgress(uint32_t written, uint32_t expected);

private:
    void* m_Delegate;
    std::string m_HeaderText;
    std::string m_ErrorText;
    double m_StartTime;
    double m_SecondsRemaining;
    double m_UploadProgress;
    uint64_t m_ExpectedLength;
    bool m_Done;
    bool m_ResponseReceived;
};
