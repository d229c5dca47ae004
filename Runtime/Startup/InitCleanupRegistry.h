#pragma once

// Source files with global state register an init and a cleanup callback at
// static-initialisation time; the engine runs them once the memory manager and
// the runtime are up, lower order values first, cleanups in reverse.
typedef void (*InitCleanupCallback)();

const void* RegisterInitCleanupCallbacks(const void* owner, InitCleanupCallback init, InitCleanupCallback cleanup,
                                         int order);
void ExecuteInitCallbacks();
void ExecuteCleanupCallbacks();

// Registers a file's callbacks from a static initialiser:
//   static RegisterRuntimeInitializeAndCleanup s_Registration(Init, Cleanup);
struct RegisterRuntimeInitializeAndCleanup
{
    RegisterRuntimeInitializeAndCleanup(InitCleanupCallback init, InitCleanupCallback cleanup, int order = 0)
    {
        RegisterInitCleanupCallbacks(this, init, cleanup, order);
    }
};
