#include <cstdio>
#include <cstdlib>
#include <string>

#include "Fuzz/FuzzTarget.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Startup/InitCleanupRegistry.h"
#include "Runtime/Threads/ThreadUtility.h"

void VantuFuzzWriteSeed(const char* folder, const char* name, const void* data, size_t size)
{
    std::string path = std::string(folder) + "/" + name;
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
    {
        perror(path.c_str());
        return;
    }
    if (size != 0 && fwrite(data, 1, size, file) != size)
        perror(path.c_str());
    fclose(file);
}

// The runtime a target reads with: the allocator set and the init callbacks,
// as the player has them when it opens data.
void VantuFuzzStartRuntime()
{
    SetMainThreadID();
    InitializeMainThreadMemory();
    ExecuteInitCallbacks();
    // Damaged input is logged on every run; the errors are expected and
    // would drown the fuzzer's own report. VANTU_FUZZ_LOG=1 keeps them.
    const char* keepLog = getenv("VANTU_FUZZ_LOG");
    if (keepLog == nullptr || keepLog[0] != '1')
        SetConsoleOutputStream(fopen("/dev/null", "w"));
}
