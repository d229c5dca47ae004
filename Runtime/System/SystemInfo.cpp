#include "Runtime/System/SystemInfo.h"

#include <unistd.h>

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

int GetPhysicalMemoryMB()
{
    static int s_Megabytes = -1;
    int cached = __atomic_load_n(&s_Megabytes, __ATOMIC_ACQUIRE);
    if (cached >= 0)
        return cached;
    long pages = sysconf(_SC_PHYS_PAGES);
    long pageSize = sysconf(_SC_PAGESIZE);
    int megabytes = pages > 0 && pageSize > 0 ? int((unsigned long long)pages * (unsigned long long)pageSize >> 20) : 0;
    __atomic_store_n(&s_Megabytes, megabytes, __ATOMIC_RELEASE);
    return megabytes;
}
