// Runs a fuzz target's seeds and damaged copies of them (every truncation
// length up to a bound, single bytes set to 0x00, 0xFF and 0x80 at every
// position of small seeds) through the target without libFuzzer. Built with
// the normal compiler, so the sanitizer builds check these inputs too.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Fuzz/FuzzTarget.h"

void VantuFuzzStartRuntime();

namespace
{
std::vector<uint8_t> ReadWholeFile(const std::string& path)
{
    std::vector<uint8_t> bytes;
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return bytes;
    uint8_t buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof(buffer), file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    fclose(file);
    return bytes;
}

void Run(const std::vector<uint8_t>& bytes)
{
    LLVMFuzzerTestOneInput(bytes.empty() ? nullptr : bytes.data(), bytes.size());
}

std::vector<std::string> ListFolder(const char* folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder))
    {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.')
                names.push_back(entry->d_name);
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}
}  // namespace

// Arguments: [--findings folder] [seed folder]. Each file of the findings
// folder (inputs that once found a fault) is run as it is.
int main(int argc, char** argv)
{
    VantuFuzzStartRuntime();
    const char* findings = nullptr;
    if (argc > 2 && strcmp(argv[1], "--findings") == 0)
    {
        findings = argv[2];
        argv += 2;
        argc -= 2;
    }
    size_t findingsRun = 0;
    if (findings != nullptr)
    {
        for (const std::string& name : ListFolder(findings))
        {
            Run(ReadWholeFile(std::string(findings) + "/" + name));
            ++findingsRun;
        }
    }

    char folderTemplate[] = "/tmp/vantu-fuzz-seeds-XXXXXX";
    const char* folder = argc > 1 ? argv[1] : mkdtemp(folderTemplate);
    if (folder == nullptr)
    {
        perror("mkdtemp");
        return 1;
    }
    VantuFuzzWriteSeeds(folder);

    std::vector<std::string> names = ListFolder(folder);
    if (names.empty())
    {
        fprintf(stderr, "the target wrote no seeds\n");
        return 1;
    }

    size_t inputs = 0;
    for (const std::string& name : names)
    {
        std::string path = std::string(folder) + "/" + name;
        std::vector<uint8_t> seed = ReadWholeFile(path);
        Run(seed);
        ++inputs;
        // Truncations: every length for small seeds, a spread for large ones.
        size_t step = seed.size() <= 4096 ? 1 : seed.size() / 4096;
        for (size_t length = 0; length < seed.size(); length += step, ++inputs)
            Run(std::vector<uint8_t>(seed.begin(), seed.begin() + length));
        if (seed.size() <= 4096)
        {
            static const uint8_t kValues[] = {0x00, 0xFF, 0x80};
            for (size_t i = 0; i < seed.size(); ++i)
            {
                for (uint8_t value : kValues)
                {
                    if (seed[i] == value)
                        continue;
                    std::vector<uint8_t> damaged = seed;
                    damaged[i] = value;
                    Run(damaged);
                    ++inputs;
                }
            }
        }
        if (argc <= 1)
            unlink(path.c_str());
    }
    if (argc <= 1)
        rmdir(folder);
    printf("%zu findings, %zu seeds, %zu inputs replayed\n", findingsRun, names.size(), inputs);
    return 0;
}
