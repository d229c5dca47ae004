// Writes the player's data folder:
//   write-data-folder BUNDLE [--content FOLDER]... [ASSEMBLY...]
// makes BUNDLE/Data/mainData with the global managers and the level list,
// and copies each named assembly into BUNDLE/Data/Managed. With content
// folders the game's levels come from their description (see GameContent.h),
// with the scripts of the named assemblies.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Player/Tests/DataFolderTestWriter.h"
#include "Runtime/Startup/InitCleanupRegistry.h"
#include "Runtime/Threads/ThreadUtility.h"
#include "tools/DataFolderWriter/GameContent.h"

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: write-data-folder BUNDLE [--content FOLDER]... [ASSEMBLY...]\n");
        return 2;
    }
    // Before the job workers start: setting the environment under a thread
    // that reads it is not safe.
    PrepareScriptingRuntimeEnvironment();
    SetMainThreadID();
    InitializeMainThreadMemory();
    ExecuteInitCallbacks();
    EnsureEngineClassesInitialized();
    InitializeManagerClassIDs();

    GameContentOptions content;
    content.bundle = argv[1];
    int firstAssembly = 2;
    while (firstAssembly + 1 < argc && std::string(argv[firstAssembly]) == "--content")
    {
        content.contentFolders.push_back(argv[firstAssembly + 1]);
        firstAssembly += 2;
    }
    for (int i = firstAssembly; i < argc; ++i)
        content.assemblies.push_back(argv[i]);

    DataFolderDescription description;
    std::string error;
    bool written = content.contentFolders.empty() ? WriteDataFolder(argv[1], description, error)
                                                  : WriteGameContent(content, description, error);
    if (!written)
        std::fprintf(stderr, "write-data-folder: %s\n", error.c_str());
    const std::filesystem::path managed = std::filesystem::path(argv[1]) / "Data" / "Managed";
    std::error_code failure;
    for (int i = firstAssembly; written && i < argc; ++i)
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

    // Every file is closed by now. The engine's clean-up would end with the
    // script runtime's, which in Mono's Boehm build waits two seconds for a
    // thread of its own that never parks; a tool run once per content case
    // and game test ends here instead, and the system takes back the rest.
    std::fflush(nullptr);
    std::_Exit(written ? 0 : 1);
}
