// The device identifier file in the configuration folder: whatever it holds,
// the identifier read or made in its place is a valid one, a valid file is
// believed as it is, and a replaced file holds the new identifier.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Fuzz/FuzzTarget.h"
#include "Platform/Device/DeviceInfo.h"

namespace
{
const std::string& Folder()
{
    static const std::string folder = []
    {
        char pattern[] = "/tmp/vantu-device-fuzz-XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            abort();
        std::string made = pattern;
        static std::string removed;
        removed = made;
        atexit(
            []
            {
                unlink((removed + "/device-identifier").c_str());
                unlink((removed + "/device-identifier.new").c_str());
                rmdir(removed.c_str());
            });
        return made;
    }();
    return folder;
}

std::string ReadFile(const std::string& path)
{
    std::string bytes;
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return bytes;
    char buffer[256];
    size_t got;
    while ((got = fread(buffer, 1, sizeof(buffer), file)) > 0)
        bytes.append(buffer, got);
    fclose(file);
    return bytes;
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size)
{
    int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (descriptor < 0)
        abort();
    if (size != 0 && write(descriptor, data, size) != (ssize_t)size)
        abort();
    close(descriptor);
}
}  // namespace

void VantuFuzzWriteSeeds(const char* folder)
{
    // An identifier file as the engine writes it, and with the line end an
    // editor adds.
    std::string path = Folder() + "/device-identifier";
    unlink(path.c_str());
    std::string identifier = LoadOrCreateDeviceIdentifier(path);
    std::string stored = ReadFile(path);
    VantuFuzzWriteSeed(folder, "stored", stored.data(), stored.size());
    std::string withLineEnd = identifier + "\n";
    VantuFuzzWriteSeed(folder, "line-end", withLineEnd.data(), withLineEnd.size());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = Folder() + "/device-identifier";
    WriteFile(path, data, size);
    const std::string input((const char*)data, size);
    const std::string identifier = LoadOrCreateDeviceIdentifier(path);
    if (!IsValidDeviceIdentifier(identifier))
        abort();
    if (IsValidDeviceIdentifier(input) ? identifier != input : ReadFile(path) != identifier)
        abort();
    return 0;
}
