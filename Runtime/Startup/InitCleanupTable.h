#pragma once

#include <cstdint>

#include "Runtime/Startup/InitCleanupRegistry.h"

// The table behind the process's init/cleanup registry. It is filled during
// static initialisation, before any allocator exists, so it is a plain
// zero-initialised array that never allocates.
struct InitCleanupEntry
{
    int32_t order;
    InitCleanupCallback init;
    InitCleanupCallback cleanup;
    uint8_t done;
};

struct InitCleanupTable
{
    enum
    {
        kCapacity = 100,
    };
    InitCleanupEntry entries[kCapacity];
    int32_t count;
};

// The operations of the registry on a given table. The process-wide functions
// forward to these with the process's own table.
void RegisterInitCleanupCallbacks(InitCleanupTable& table, InitCleanupCallback init, InitCleanupCallback cleanup,
                                  int order);
void ExecuteInitCallbacks(InitCleanupTable& table);
void ExecuteCleanupCallbacks(InitCleanupTable& table);
