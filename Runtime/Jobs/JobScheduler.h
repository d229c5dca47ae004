#pragma once

#include <cstdint>

// Short functions run on the worker threads "VantuWorker". Work is scheduled
// as a group (one job, an array of jobs, or one function over an index
// range) and waited for through a JobFence. A thread that waits never sleeps:
// it runs jobs of the group it waits for. Without workers (one core) every
// job runs on the thread that waits for it.

struct JobGroup;
class JobScheduler;

typedef void (*JobFunc)(void* userData);
typedef void (*JobForEachFunc)(void* userData, uint32_t index);

enum JobScheduleFlags
{
    kScheduleJobDefault = 0,
    // The jobs go straight onto the workers' ready stack instead of queueing
    // the group behind the groups scheduled earlier.
    kScheduleJobDirect = 1 << 0,
    // Without a dependency fence, depend on nothing rather than on the root
    // group. Both forms of having no dependency behave alike.
    kScheduleJobNoDefaultDependency = 1 << 1,
};

// Handle to scheduled work. A fence stays valid for waiting forever: once its
// group has finished, or its record has been reused, it reads complete.
struct JobFence
{
    JobGroup* group = nullptr;
    // The value the group's tag reaches when this use of it finishes. The full
    // 64 bits are kept: a record reused four billion times must not make a
    // new fence read complete before its work is done.
    uint64_t tag = 0;

    bool IsEmpty() const { return group == nullptr; }
    // Empties the fence without waiting.
    void Clear()
    {
        group = nullptr;
        tag = 0;
    }
};

// One entry of a job array.
struct JobInfo
{
    JobFunc function;
    void* userData;
};

// One of the ranges CalculateJobRanges splits an index range into.
struct JobRange
{
    int64_t start;
    int64_t count;
    int64_t rangeCount;
};

enum
{
    // CalculateJobRanges never makes more ranges than this.
    kMaxJobRanges = 16,
};

// Called once by the engine's initialisation; workers = processor count - 1, at most 128.
void CreateJobScheduler();
// The same for a given processor count (1 gives a scheduler without workers).
void CreateJobSchedulerForProcessorCount(int32_t processorCount);
void DestroyJobScheduler();
JobScheduler* GetJobScheduler();
// Number of worker threads; 0 on a single-core device or without a scheduler.
int32_t GetJobWorkerCount();

// Every scheduling call first waits on and empties the fence it fills when
// that fence is not empty. An empty dependency fence means no dependency.
void ScheduleJob(JobFence& fence, JobFunc function, void* userData, int flags = kScheduleJobDefault);
void ScheduleJobDepends(JobFence& fence, JobFunc function, void* userData, const JobFence& dependsOn,
                        int flags = kScheduleJobDefault);
// A count of 0 does nothing at all, not even the wait on the old fence.
void ScheduleJobGroup(JobFence& fence, const JobInfo* jobs, uint32_t count, int flags = kScheduleJobDefault);
void ScheduleJobGroupDepends(JobFence& fence, const JobInfo* jobs, uint32_t count, const JobFence& dependsOn,
                             int flags = kScheduleJobDefault);
// function(userData, i) for i = 0 .. count-1, then completion(userData) once
// after the last. A count of 0 runs nothing and leaves the fence empty.
void ScheduleJobForEach(JobFence& fence, JobForEachFunc function, void* userData, uint32_t count,
                        JobFunc completion = nullptr, int flags = kScheduleJobDefault);
void ScheduleJobForEachDepends(JobFence& fence, JobForEachFunc function, void* userData, uint32_t count,
                               const JobFence& dependsOn, JobFunc completion = nullptr,
                               int flags = kScheduleJobDefault);

// Returns when the fenced work is complete, running its jobs on the calling
// thread meanwhile; empties the fence. An empty fence returns at once.
void SyncJobFence(JobFence& fence);

// Runs one job if any is available; true when it did something.
bool ExecuteOneJob();

// Splits elements into ranges for the workers; ranges must hold kMaxJobRanges.
// Returns the number of ranges.
int CalculateJobRanges(JobRange* ranges, int64_t elements, int64_t minimumPerRange);

// A fence list merges several fences into one. Begin waits on and empties the
// fence, then makes it hold the list; ScheduleJobForEachIntoList schedules
// into a fresh fence and appends it; End closes the list and schedules one
// job that waits on every fence of it. A list fence waited on before End
// waits on all its fences and frees the list.
void BeginJobFenceList(JobFence& fence, uint32_t capacity);
void ScheduleJobForEachIntoList(JobFence& listFence, JobForEachFunc function, void* userData, uint32_t count,
                                const JobFence& dependsOn, JobFunc completion = nullptr,
                                int flags = kScheduleJobDefault);
void EndJobFenceList(JobFence& listFence, int flags = kScheduleJobDefault);
