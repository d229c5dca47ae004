#pragma once

#include <cstdint>

// The number of processor cores that are online; at least 1.
int32_t GetProcessorCount();

// Physical memory in megabytes, read once; 0 when it cannot be read.
int32_t GetPhysicalMemoryMB();
