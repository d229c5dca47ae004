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
