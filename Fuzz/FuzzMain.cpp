// libFuzzer's set-up hook for every target: start the runtime once, and fill
// an empty corpus folder with the target's seeds so that fuzzing starts from
// well-formed data.
#include <dirent.h>

#include <cstring>

#include "Fuzz/FuzzTarget.h"

void VantuFuzzStartRuntime();

namespace
{
bool FolderIsEmpty(const char* path)
{
    DIR* dir = opendir(path);
    if (dir == nullptr)
        return false;
    bool empty = true;
    while (dirent* entry = readdir(dir))
    {
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
        {
            empty = false;
            break;
        }
    }
    closedir(dir);
    return empty;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    VantuFuzzStartRuntime();
    // The first argument that is not a flag is the corpus folder.
    for (int i = 1; i < *argc; ++i)
    {
        const char* arg = (*argv)[i];
        if (arg[0] == '-')
            continue;
        if (FolderIsEmpty(arg))
            VantuFuzzWriteSeeds(arg);
        break;
    }
    return 0;
}
