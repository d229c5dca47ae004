#include "Runtime/System/SystemInfo.h"

#include <sched.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include "Runtime/Threads/AtomicOps.h"

int32_t GetProcessorCount()
{
    long count = sysconf(_SC_NPROCESSORS_ONLN);
    // The query fails (-1) where the system does not know; one core is the
    // safe answer, since callers size their thread pools from it.
    if (count < 1)
        return 1;
    if (count > INT32_MAX)
        return INT32_MAX;
    return (int32_t)count;
}

int32_t GetAvailableProcessorCount()
{
    int32_t online = GetProcessorCount();
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (sched_getaffinity(0, sizeof(mask), &mask) != 0)
        return online;
    int32_t allowed = (int32_t)CPU_COUNT(&mask);
    if (allowed < 1)
        return 1;
    return allowed < online ? allowed : online;
}

int32_t GetPhysicalMemoryMB()
{
    // Read once; later calls give the first answer.
    static int32_t s_Megabytes = -1;
    int32_t cached = AtomicLoad<kAtomicAcquire>(&s_Megabytes);
    if (cached >= 0)
        return cached;
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    uint64_t bytes = 0;
    if (pages > 0 && pageSize > 0)
        bytes = (uint64_t)pages * (uint64_t)pageSize;
    else
    {
        struct sysinfo info;
        if (sysinfo(&info) == 0)
            bytes = (uint64_t)info.totalram * info.mem_unit;
    }
    const int32_t megabytes = (int32_t)(bytes >> 20);
    AtomicStore<kAtomicRelease>(&s_Megabytes, megabytes);
    return megabytes;
}
