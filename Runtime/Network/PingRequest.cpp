#include "Runtime/Network/PingRequest.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Network/LocalAddresses.h"
#include "Runtime/Threads/AtomicOps.h"

namespace
{
const size_t kEchoSize = 64;

int OpenICMPSocket()
{
    return socket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP);
}

int SetReceiveTimeout(int handle, int seconds)
{
    timeval timeout = {seconds, 0};
    return setsockopt(handle, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
}

int ConnectTo(int handle, const char* address)
{
    sockaddr_in target;
    std::memset(&target, 0, sizeof(target));
    target.sin_family = AF_INET;
    if (inet_pton(AF_INET, address, &target.sin_addr) != 1)
    {
        errno = EINVAL;
        return -1;
    }
    return connect(handle, reinterpret_cast<const sockaddr*>(&target), sizeof(target));
}

ssize_t SendBytes(int handle, const void* bytes, size_t length)
{
    return send(handle, bytes, length, 0);
}

ssize_t ReceiveBytes(int handle, void* bytes, size_t length)
{
    return recv(handle, bytes, length, 0);
}

uint64_t Milliseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

const PingSocketCalls kSystemCalls = {&OpenICMPSocket, &SetReceiveTimeout, &ConnectTo, &SendBytes, &ReceiveBytes,
                                      &close,          &Milliseconds};
const PingSocketCalls* s_Calls = &kSystemCalls;
volatile int32_t s_ForbiddenWarned = 0;

void PrintSystemError(const char* text)
{
    PrintConsole("%s: %s\n", text, std::strerror(errno));
}

void SetDone(PingRequest& request, int32_t time)
{
    {
        ScopedMutexLock lock(request.lock);
        request.time = time;
    }
    ScopedMutexLock lock(request.lock);
    request.done = 1;
}

void RunPing(PingRequest& request)
{
    std::string address;
    {
        ScopedMutexLock lock(request.lock);
        request.time = -1;
        request.done = 0;
        address = request.address;
    }
    if (address.empty())
    {
        ErrorString("No IP present in PingTime structure.");
        return;
    }
    const PingSocketCalls& calls = *s_Calls;
    const int handle = calls.open();
    if (handle < 0)
    {
        const bool forbidden = errno == EACCES || errno == EPERM;
        PrintSystemError("Ping: Error creating socket");
        if (forbidden)
        {
            // Unprivileged echo sockets are a system setting; a script
            // waiting for this ping must still see it end.
            if (AtomicExchange(&s_ForbiddenWarned, 1) == 0)
                WarningString(
                    "ICMP ping is not permitted for this user (net.ipv4.ping_group_range), pings end "
                    "with time -1");
            SetDone(request, -1);
        }
        return;
    }
    if (calls.setReceiveTimeout(handle, 1) != 0)
    {
        PrintSystemError("Ping: Error setting socket options");
        calls.close(handle);
        return;
    }
    if (calls.connect(handle, address.c_str()) != 0)
    {
        PrintSystemError("Ping: Error during connect");
        calls.close(handle);
        return;
    }
    uint8_t echo[kEchoSize] = {8, 0, 0, 0, 0, 0, 0, 0};
    std::memset(echo + 8, 'X', kEchoSize - 8);
    const uint16_t checksum = InternetChecksum(echo, kEchoSize);
    std::memcpy(echo + 2, &checksum, sizeof(checksum));
    const uint64_t start = calls.milliseconds();
    if (calls.send(handle, echo, kEchoSize) != static_cast<ssize_t>(kEchoSize))
    {
        PrintSystemError("Ping: Error sending ICMP packet");
        calls.close(handle);
        return;
    }
    uint8_t reply[kEchoSize];
    const ssize_t received = calls.receive(handle, reply, sizeof(reply));
    int32_t measured = -1;
    if (received < 0)
        PrintSystemError("Ping: Error receiving ICMP packet response. Possibly a timeout.");
    else if (received == 0)
    {
        PrintConsole("Ping: Nothing to receive\n");
        calls.close(handle);
        return;
    }
    else
        measured = static_cast<int32_t>(calls.milliseconds() - start);
    if (calls.close(handle) != 0)
        PrintSystemError("Ping: Error closing socket");
    SetDone(request, measured);
}
}  // namespace

PingRequest* CreatePingRequest(const std::string& address)
{
    PingRequest* request = VANTU_NEW(PingRequest, kMemNetwork);
    request->address = address;
    return request;
}

void RetainPingRequest(PingRequest* request)
{
    AtomicAdd(&request->references, 1);
}

void ReleasePingRequest(PingRequest* request)
{
    if (request != nullptr && AtomicAdd(&request->references, -1) == 0)
        VANTU_DELETE(request, kMemNetwork);
}

int32_t GetPingTime(PingRequest* request)
{
    ScopedMutexLock lock(request->lock);
    return request->time;
}

bool IsPingDone(PingRequest* request)
{
    ScopedMutexLock lock(request->lock);
    return request->done != 0;
}

void SetPingSocketCalls(const PingSocketCalls* calls)
{
    s_Calls = calls != nullptr ? calls : &kSystemCalls;
}

void* PingJob(void* data)
{
    PingRequest* request = static_cast<PingRequest*>(data);
    RunPing(*request);
    ReleasePingRequest(request);
    return nullptr;
}

PingQueue::~PingQueue()
{
    StopWorker();
    ReleaseQueued();
}

void PingQueue::Enqueue(PingRequest* request)
{
    RetainPingRequest(request);
    m_Queue.push_back(request);
}

void PingQueue::Dispatch()
{
    if (m_Worker.IsRunning() || m_Queue.empty())
        return;
    // A finished job's thread is joined before the next one runs.
    m_Worker.WaitForExit();
    PingRequest* request = m_Queue.front();
    m_Queue.pop_front();
    m_Worker.SetName("Ping");
    m_Worker.Run(&PingJob, request, 0, 2);
}

void PingQueue::ReleaseQueued()
{
    for (PingRequest* request : m_Queue)
        ReleasePingRequest(request);
    m_Queue.clear();
}

void PingQueue::StopWorker()
{
    m_Worker.WaitForExit(true);
}

PingQueue& GetPingQueue()
{
    static PingQueue queue;
    return queue;
}
