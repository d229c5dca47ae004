#pragma once

#include <cstdint>

// Optional engine modules (physics, audio, navigation ...) hand the engine
// their start and stop callbacks through this table. Each module's
// registration function puts one callback into the first free slot of the
// first three arrays; the engine runs array 1 at start and array 3 at shutdown.
struct EngineModuleCallbacks;
typedef EngineModuleCallbacks* (*EngineModuleCallback)(EngineModuleCallbacks* table);

struct EngineModuleCallbacks
{
    enum
    {
        kSlotCount = 22,
    };
    // Run at engine start, in slot order.
    EngineModuleCallback initialize[kSlotCount];
    // Filled by every module with DoNothingEngineModuleCallback; nothing runs it.
    EngineModuleCallback hook[kSlotCount];
    // Run at engine shutdown, in slot order.
    EngineModuleCallback cleanup[kSlotCount];
    // Run by CompleteEngineModuleRegistration itself.
    EngineModuleCallback completion[kSlotCount];
    uint8_t done;
};

// The process's table, made (zeroed) on the first call and kept until exit.
EngineModuleCallbacks& GetEngineModuleCallbacks();

// What a module registration function calls: each callback takes the first
// free slot of its array. A callback whose array is full is not stored.
void AddEngineModuleCallbacks(EngineModuleCallbacks& table, EngineModuleCallback initialize, EngineModuleCallback hook,
                              EngineModuleCallback cleanup);
EngineModuleCallbacks* DoNothingEngineModuleCallback(EngineModuleCallbacks* table);

// Calls every non-null slot of one of the arrays, in slot order.
void RunEngineModuleCallbacks(EngineModuleCallbacks& table,
                              EngineModuleCallback (&slots)[EngineModuleCallbacks::kSlotCount]);

// Registers the linked modules, runs the init callbacks registered so far and
// the completion callbacks, once per table: later calls do nothing.
void CompleteEngineModuleRegistration(EngineModuleCallbacks& table);
// The same with the two process-wide steps given, for tables of one's own.
void CompleteEngineModuleRegistration(EngineModuleCallbacks& table, void (*registerModules)(),
                                      void (*executeInitCallbacks)());
