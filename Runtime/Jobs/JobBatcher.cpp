/*
 * Chains one-job groups through their queue nodes, outside the scheduler's queue, then enqueues
 * the whole chain at once. The members are unsynchronized, so only one thread at a time may use a
 * batcher.
 */
#include "Runtime/Jobs/JobBatcher.h"

#include "Runtime/Jobs/JobSchedulerInternal.h"

JobBatcher::JobBatcher(int flags, int32_t limit)
    : m_FirstGroup(nullptr), m_LastGroup(nullptr), m_Limit(limit), m_Count(0)
{
    if ((flags & kScheduleJobNoDefaultDependency) == 0)
        m_DefaultDependency = GetRootJobFence();
    if (m_Limit == kReleasePerWorkerCount)
    {
        int32_t workers = GetJobWorkerCount();
        // With 0 workers the limit becomes 1, so each job is released as soon as it is scheduled.
        m_Limit = workers > 1 ? workers : 1;
    }
}

JobBatcher::~JobBatcher()
{
    if (m_FirstGroup != nullptr)
        Kick();
}

void JobBatcher::ScheduleJob(JobFence& fence, JobFunc function, void* userData, const JobFence& dependsOn)
{
    // Copied first: the dependency may be the very fence about to be emptied.
    JobFence dependency = dependsOn.IsEmpty() ? m_DefaultDependency : dependsOn;
    // The fence may belong to a job still held here; the wait runs it, and its queued bit keeps
    // the group linked until release.
    if (!fence.IsEmpty())
        SyncJobFence(fence);
    JobGroup* group = BuildHeldJobGroup(fence, function, userData, dependency);
    if (m_FirstGroup == nullptr)
        m_FirstGroup = group;
    else
        LinkHeldJobGroups(m_LastGroup, group);
    m_LastGroup = group;
    ++m_Count;
    if (m_Limit != kReleaseOnKickOnly && m_Count >= m_Limit)
        Kick();
}

void JobBatcher::Kick()
{
    if (m_FirstGroup != nullptr && m_Count >= 1)
        ReleaseHeldJobGroups(m_FirstGroup, m_LastGroup);
    // Released groups may finish and be recycled at any moment, so no pointer to them is kept.
    m_FirstGroup = nullptr;
    m_LastGroup = nullptr;
    m_Count = 0;
}
