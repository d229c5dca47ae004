#include <benchmark/benchmark.h>
#include <tbb/parallel_for.h>
#include <time.h>

#include <cstdint>

#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Threads/ThreadUtility.h"

namespace
{
// A dependent chain of integer steps the compiler cannot fold away.
uint32_t Spin(uint32_t seed, uint32_t steps)
{
    uint32_t x = seed | 1;
    for (uint32_t i = 0; i < steps; ++i)
    {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
    }
    return x;
}

double ThreadCpuNanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return (double)now.tv_sec * 1e9 + (double)now.tv_nsec;
}

// Steps that take about the given time on this machine, measured once in
// processor time, so that other load at that moment does not skew it.
uint32_t StepsFor(double nanoseconds)
{
    static double s_NanosecondsPerStep = 0.0;
    if (s_NanosecondsPerStep == 0.0)
    {
        const uint32_t kSteps = 20000000;
        double start = ThreadCpuNanoseconds();
        benchmark::DoNotOptimize(Spin(7, kSteps));
        s_NanosecondsPerStep = (ThreadCpuNanoseconds() - start) / kSteps;
    }
    uint32_t steps = (uint32_t)(nanoseconds / s_NanosecondsPerStep);
    return steps > 0 ? steps : 1;
}

// One result per job, each on its own line, so the jobs share nothing.
struct alignas(64) Result
{
    uint32_t value;
};

struct Batch
{
    uint32_t steps;
    Result* results;
};

void RunJob(void* userData, uint32_t index)
{
    Batch* batch = (Batch*)userData;
    batch->results[index].value = Spin(index, batch->steps);
}

class ScopedScheduler
{
public:
    ScopedScheduler() { CreateJobScheduler(); }
    ~ScopedScheduler() { DestroyJobScheduler(); }
};

const uint32_t kSmallJobs = 10000;

// 10,000 jobs of about 1 us in one group, waited for by the scheduling thread.
void Jobs10k_Ours(benchmark::State& state)
{
    ScopedScheduler scheduler;
    static Result results[kSmallJobs];
    Batch batch = {StepsFor(1000.0), results};
    for (auto _ : state)
    {
        JobFence fence;
        ScheduleJobForEach(fence, RunJob, &batch, kSmallJobs);
        SyncJobFence(fence);
    }
    benchmark::DoNotOptimize(results[kSmallJobs - 1].value);
    state.counters["workers"] = GetJobWorkerCount();
}
BENCHMARK(Jobs10k_Ours)->UseRealTime()->Unit(benchmark::kMicrosecond);

void Jobs10k_Peer(benchmark::State& state)
{
    static Result results[kSmallJobs];
    Batch batch = {StepsFor(1000.0), results};
    for (auto _ : state)
        tbb::parallel_for(0u, kSmallJobs, [&batch](uint32_t index) { RunJob(&batch, index); });
    benchmark::DoNotOptimize(results[kSmallJobs - 1].value);
}
BENCHMARK(Jobs10k_Peer)->UseRealTime()->Unit(benchmark::kMicrosecond);

// 64 jobs of about 1 ms: the speed-up over running them one after another on
// one thread, which should come close to the number of threads at work. Each
// iteration times both, so a change of load on the machine hits both alike.
void Jobs64x1ms_SpeedUp(benchmark::State& state)
{
    ScopedScheduler scheduler;
    const uint32_t kJobs = 64;
    Result results[kJobs];
    Batch batch = {StepsFor(1000000.0), results};

    double serial = 0.0;
    double scheduled = 0.0;
    for (auto _ : state)
    {
        uint64_t start = GetMonotonicTicks();
        for (uint32_t i = 0; i < kJobs; ++i)
            RunJob(&batch, i);
        serial += (double)TicksToNanoseconds(GetMonotonicTicks() - start);

        start = GetMonotonicTicks();
        JobFence fence;
        ScheduleJobForEach(fence, RunJob, &batch, kJobs);
        SyncJobFence(fence);
        double elapsed = (double)TicksToNanoseconds(GetMonotonicTicks() - start);
        scheduled += elapsed;
        state.SetIterationTime(elapsed * 1e-9);
    }
    benchmark::DoNotOptimize(results[kJobs - 1].value);
    state.counters["workers"] = GetJobWorkerCount();
    state.counters["speedup"] = serial / scheduled;
    // The speed-up the scheduler must reach: 0.7 for each worker.
    state.counters["required"] = 0.7 * GetJobWorkerCount();
}
BENCHMARK(Jobs64x1ms_SpeedUp)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
}  // namespace
