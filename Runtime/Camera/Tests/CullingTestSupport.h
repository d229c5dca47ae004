#pragma once

#include <cstdint>

#include "Runtime/Jobs/JobScheduler.h"

// A job system with the given worker count for one test; the process's own
// (if any) comes back afterwards.
class ScopedWorkers
{
public:
    explicit ScopedWorkers(int workers)
        : m_HadScheduler(GetJobScheduler() != nullptr), m_PreviousWorkers(GetJobWorkerCount())
    {
        DestroyJobScheduler();
        CreateJobSchedulerForProcessorCount(workers + 1);
    }
    ~ScopedWorkers()
    {
        DestroyJobScheduler();
        if (m_HadScheduler)
            CreateJobSchedulerForProcessorCount(m_PreviousWorkers + 1);
    }
    ScopedWorkers(const ScopedWorkers&) = delete;
    ScopedWorkers& operator=(const ScopedWorkers&) = delete;

private:
    bool m_HadScheduler;
    int32_t m_PreviousWorkers;
};
