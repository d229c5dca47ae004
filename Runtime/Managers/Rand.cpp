/*
 * Holds the process-wide generator, constant-initialised with seed 0 and reseeded by the callback
 * registered for start-up.
 */
#include "Runtime/Managers/Rand.h"

#include <ctime>

#include "Runtime/Startup/InitCleanupRegistry.h"

namespace
{
constinit Rand g_GlobalRandom;

void SeedGlobalRandom()
{
    g_GlobalRandom.SetSeed((uint32_t)std::time(nullptr));
}

RegisterRuntimeInitializeAndCleanup s_GlobalRandomRegistration(SeedGlobalRandom, nullptr);
}  // namespace

Rand& GetGlobalRandom()
{
    return g_GlobalRandom;
}
