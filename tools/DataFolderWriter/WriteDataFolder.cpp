// Writes the player's data folder: write-data-folder BUNDLE makes
// BUNDLE/Data/mainData with the global managers and the level list.
#include <cstdio>
#include <string>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Player/Tests/DataFolderTestWriter.h"
#include "Runtime/Startup/InitCleanupRegistry.h"
#include "Runtime/Threads/ThreadUtility.h"

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: write-data-folder BUNDLE\n");
        return 2;
    }
    SetMainThreadID();
    InitializeMainThreadMemory();
    ExecuteInitCallbacks();
    EnsureEngineClassesInitialized();
    InitializeManagerClassIDs();

    std::string error;
    const bool written = WriteDataFolder(argv[1], DataFolderDescription(), error);
    if (!written)
        std::fprintf(stderr, "write-data-folder: %s\n", error.c_str());

    ExecuteCleanupCallbacks();
    CleanupMainThreadMemory();
    return written ? 0 : 1;
}
