/*
 * Keeps the process's table of module callbacks and drives the one-time step that completes it.
 * CompleteEngineModuleRegistration runs the registration function, then the init callbacks, then
 * the table's completion array, and marks the table done. The initialize and cleanup arrays are
 * not run here; a caller hands them to RunEngineModuleCallbacks.
 */
#include "Runtime/Modules/EngineModuleRegistry.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Startup/InitCleanupRegistry.h"
#include "Runtime/Startup/RegistrationLists.h"

namespace
{
// Made on first use and never freed: modules may still reach it while the
// engine shuts down.
EngineModuleCallbacks* s_EngineModuleCallbacks = nullptr;

void StoreInFirstFreeSlot(EngineModuleCallback (&slots)[EngineModuleCallbacks::kSlotCount],
                          EngineModuleCallback callback, const char* arrayName)
{
    if (callback == nullptr)
        return;
    for (EngineModuleCallback& slot : slots)
    {
        if (slot == nullptr)
        {
            slot = callback;
            return;
        }
    }
    // A module whose callbacks are dropped would never start or stop; say so
    // rather than lose it without a trace.
    ErrorString(Format("Engine module table is full: %s callback not stored", arrayName));
}
}  // namespace

EngineModuleCallbacks& GetEngineModuleCallbacks()
{
    if (s_EngineModuleCallbacks == nullptr)
        s_EngineModuleCallbacks = VANTU_NEW(EngineModuleCallbacks, kMemNewDelete);
    return *s_EngineModuleCallbacks;
}

void AddEngineModuleCallbacks(EngineModuleCallbacks& table, EngineModuleCallback initialize, EngineModuleCallback hook,
                              EngineModuleCallback cleanup)
{
    // Each array is searched on its own, so one module's callbacks need not share a slot number:
    // if the first module passes a null cleanup, the second has its initialize in slot 1 but its
    // cleanup in slot 0.
    StoreInFirstFreeSlot(table.initialize, initialize, "initialize");
    StoreInFirstFreeSlot(table.hook, hook, "hook");
    StoreInFirstFreeSlot(table.cleanup, cleanup, "cleanup");
}

EngineModuleCallbacks* DoNothingEngineModuleCallback(EngineModuleCallbacks* table)
{
    return table;
}

void RunEngineModuleCallbacks(EngineModuleCallbacks& table,
                              EngineModuleCallback (&slots)[EngineModuleCallbacks::kSlotCount])
{
    for (EngineModuleCallback callback : slots)
    {
        // The table pointer a callback returns is ignored.
        if (callback != nullptr)
            callback(&table);
    }
}

void CompleteEngineModuleRegistration(EngineModuleCallbacks& table, void (*registerModules)(),
                                      void (*executeInitCallbacks)())
{
    if (table.done)
        return;
    registerModules();
    executeInitCallbacks();
    RunEngineModuleCallbacks(table, table.completion);
    // Set last, so the table still reads as not done while the three steps run.
    table.done = 1;
}

void CompleteEngineModuleRegistration(EngineModuleCallbacks& table)
{
    CompleteEngineModuleRegistration(table, RegisterEngineModules, ExecuteInitCallbacks);
}
