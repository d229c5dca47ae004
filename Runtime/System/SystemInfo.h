#pragma once

#include <cstdint>

// The number of processor cores that are online; at least 1.
int32_t GetProcessorCount();

// The number of processors this process may run on (its affinity mask, as
// taskset or a container sets it), never more than those online; at least 1.
// Thread pools and spin decisions size themselves from this.
int32_t GetAvailableProcessorCount();

// Physical memory in megabytes, read once; 0 when it cannot be read.
int32_t GetPhysicalMemoryMB();
