// Writes the player's data folder: write-data-folder BUNDLE [ASSEMBLY...]
// makes BUNDLE/Data/mainData with the global managers and the level list,
// and copies each named assembly into BUNDLE/Data/Managed.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Player/Tests/DataFolderTestWriter.h"
#include "Runtime/Startup/InitCleanupRegistry.h"
#include "Runtime/Threads/ThreadUtility.h"

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: write-data-folder BUNDLE [ASSEMBLY...]\n");
        return 2;
    }
    SetMainThreadID();
    InitializeMainThreadMemory();
    ExecuteInitCallbacks();
    EnsureEngineClassesInitialized();
    InitializeManagerClassIDs();

    std::string error;
    bool written = WriteDataFolder(argv[1], DataFolderDescription(), error);
    if (!written)
        std::fprintf(stderr, "write-data-folder: %s\n", error.c_str());
    const std::filesystem::path managed = std::filesystem::path(argv[1]) / "Data" / "Managed";
    std::error_code failure;
    for (int i = 2; written && i < argc; ++i)
    {
        const std::filesystem::path assembly(argv[i]);
        std::filesystem::create_directories(managed, failure);
        if (!failure)
            std::filesystem::copy_file(assembly, managed / assembly.filename(),
                                       std::filesystem::copy_options::overwrite_existing, failure);
        if (failure)
        {
            std::fprintf(stderr, "write-data-folder: %s: %s\n", argv[i], failure.message().c_str());
            written = false;
        }
    }

    ExecuteCleanupCallbacks();
    CleanupMainThreadMemory();
    return written ? 0 : 1;
}
