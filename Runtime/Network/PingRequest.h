#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "Runtime/Jobs/Thread.h"
#include "Runtime/Threads/Mutex.h"

// One ICMP echo asked for by a script: the queue and a running job each hold
// a reference, the script object another.
struct PingRequest
{
    int32_t time = -1;
    int32_t done = 0;
    std::string address;
    volatile int32_t references = 1;
    Mutex lock;
};

// A request with one reference, for its creator.
PingRequest* CreatePingRequest(const std::string& address);
void RetainPingRequest(PingRequest* request);
// The last reference frees it.
void ReleasePingRequest(PingRequest* request);
int32_t GetPingTime(PingRequest* request);
bool IsPingDone(PingRequest* request);

// The socket calls the job makes; tests replace them.
struct PingSocketCalls
{
    int (*open)();
    int (*setReceiveTimeout)(int socketHandle, int seconds);
    int (*connect)(int socketHandle, const char* address);
    ssize_t (*send)(int socketHandle, const void* bytes, size_t length);
    ssize_t (*receive)(int socketHandle, void* bytes, size_t length);
    int (*close)(int socketHandle);
    uint64_t (*milliseconds)();
};
// Null goes back to the system's.
void SetPingSocketCalls(const PingSocketCalls* calls);

// The worker's entry: one request, whose reference the job holds.
void* PingJob(void* request);

// The network manager's pending pings and their one worker: a ping starts
// when the worker is idle, the oldest first.
class PingQueue
{
public:
    ~PingQueue();
    // Takes a reference of its own.
    void Enqueue(PingRequest* request);
    void Dispatch();
    // Drops every queued request.
    void ReleaseQueued();
    // Waits for a running job.
    void StopWorker();
    size_t GetQueuedCount() const { return m_Queue.size(); }
    bool IsWorkerRunning() const { return m_Worker.IsRunning(); }

private:
    std::deque<PingRequest*> m_Queue;
    Thread m_Worker;
};

PingQueue& GetPingQueue();
