#pragma once

#include <cstdint>

#include "Runtime/Jobs/JobScheduler.h"

// Collects single jobs and releases them to the workers together, with one
// queue operation and one round of wake-ups. A job of a batch that has not
// been released yet can still be waited on; it then runs on the waiting thread.
class JobBatcher
{
public:
    enum
    {
        // Release only at Kick or destruction.
        kReleaseOnKickOnly = -1,
        // Release whenever as many jobs as workers (at least one) are collected.
        kReleasePerWorkerCount = -2,
    };

    // flags: kScheduleJobNoDefaultDependency makes jobs without a dependency
    // depend on nothing instead of the root group.
    explicit JobBatcher(int flags = kScheduleJobDefault, int32_t limit = kReleasePerWorkerCount);
    ~JobBatcher();
    JobBatcher(const JobBatcher&) = delete;
    JobBatcher& operator=(const JobBatcher&) = delete;

    // Waits on the fence if it is set, adds one job and fills the fence; an
    // empty dependency takes the batch's default.
    void ScheduleJob(JobFence& fence, JobFunc function, void* userData, const JobFence& dependsOn = JobFence());
    // Releases the collected jobs.
    void Kick();

private:
    JobGroup* m_FirstGroup;
    JobGroup* m_LastGroup;
    JobFence m_DefaultDependency;
    int32_t m_Limit;
    int32_t m_Count;
};
