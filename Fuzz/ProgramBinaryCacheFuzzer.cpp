// A program binary cache file: whatever it holds, it is either refused (too
// short to carry a format word and a binary) or split into the word and a
// binary that lies inside the file.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Fuzz/FuzzTarget.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"

void VantuFuzzWriteSeeds(const char* folder)
{
    // The layout the cache writes: the binary format word, then the binary.
    std::vector<uint8_t> file(4 + 64);
    const uint32_t format = 0x8741;
    std::memcpy(file.data(), &format, 4);
    for (size_t i = 4; i < file.size(); ++i)
        file[i] = uint8_t(i * 7);
    VantuFuzzWriteSeed(folder, "binary", file.data(), file.size());
    VantuFuzzWriteSeed(folder, "word-only", file.data(), 4);
    VantuFuzzWriteSeed(folder, "one-byte-binary", file.data(), 5);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint32_t format = 0;
    const uint8_t* binary = nullptr;
    size_t binarySize = 0;
    if (!ParseProgramBinaryCacheFile(data, size, &format, &binary, &binarySize))
    {
        if (size > 4 && data != nullptr)
            abort();
        return 0;
    }
    uint32_t expected;
    std::memcpy(&expected, data, 4);
    if (size <= 4 || format != expected || binary != data + 4 || binarySize != size - 4)
        abort();
    return 0;
}
