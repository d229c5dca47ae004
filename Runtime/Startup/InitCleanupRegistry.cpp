#include "Runtime/Startup/InitCleanupRegistry.h"

#include "Runtime/Startup/InitCleanupTable.h"

namespace
{
// Zero-initialised before any static constructor runs, so registrations made
// from other files' static initialisers always find a valid, empty table.
InitCleanupTable s_InitCleanupTable;

// Insertion sort: no allocation, stable, and the table is tiny.
void SortByOrder(InitCleanupTable& table)
{
    for (int32_t i = 1; i < table.count; ++i)
    {
        InitCleanupEntry entry = table.entries[i];
        int32_t j = i;
        while (j > 0 && table.entries[j - 1].order > entry.order)
        {
            table.entries[j] = table.entries[j - 1];
            --j;
        }
        table.entries[j] = entry;
    }
}
}  // namespace

void RegisterInitCleanupCallbacks(InitCleanupTable& table, InitCleanupCallback init, InitCleanupCallback cleanup,
                                  int order)
{
    // The table is sized for the registrations the build makes; one more means
    // the build and the table disagree, and nothing can report it this early.
    if (table.count >= InitCleanupTable::kCapacity)
        __builtin_trap();

    InitCleanupEntry& entry = table.entries[table.count++];
    entry.order = order;
    entry.init = init;
    entry.cleanup = cleanup;
    entry.done = 0;
}

void ExecuteInitCallbacks(InitCleanupTable& table)
{
    SortByOrder(table);
    for (int32_t i = 0; i < table.count; ++i)
    {
        InitCleanupEntry& entry = table.entries[i];
        if (entry.init != nullptr && !entry.done)
        {
            entry.init();
            entry.done = 1;
        }
    }
}

void ExecuteCleanupCallbacks(InitCleanupTable& table)
{
    // Walking the sorted table backwards mirrors the init order. A cleanup runs
    // even when its entry had no init.
    for (int32_t i = table.count - 1; i >= 0; --i)
    {
        if (table.entries[i].cleanup != nullptr)
            table.entries[i].cleanup();
    }
}

const void* RegisterInitCleanupCallbacks(const void* owner, InitCleanupCallback init, InitCleanupCallback cleanup,
                                         int order)
{
    RegisterInitCleanupCallbacks(s_InitCleanupTable, init, cleanup, order);
    return owner;
}

void ExecuteInitCallbacks()
{
    ExecuteInitCallbacks(s_InitCleanupTable);
}

void ExecuteCleanupCallbacks()
{
    ExecuteCleanupCallbacks(s_InitCleanupTable);
}
