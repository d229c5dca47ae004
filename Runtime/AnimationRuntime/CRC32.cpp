#include "Runtime/AnimationRuntime/CRC32.h"

#include <cstring>
#include <mutex>

#include "Runtime/Threads/AtomicOps.h"

namespace Kinemot
{
namespace
{
uint32_t g_Table[256];
std::once_flag g_TableOnce;
bool g_TableBuilt = false;

void FillTable()
{
    for (uint32_t i = 0; i < 256; ++i)
    {
        uint32_t value = i;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 1) != 0 ? 0xEDB88320u ^ (value >> 1) : value >> 1;
        g_Table[i] = value;
    }
    AtomicStore<kAtomicRelease>(&g_TableBuilt, true);
}
}  // namespace

void BuildCRC32Table()
{
    std::call_once(g_TableOnce, FillTable);
}

bool IsCRC32TableBuilt()
{
    return AtomicLoad<kAtomicAcquire>(&g_TableBuilt);
}

uint32_t UpdateCRC32(uint32_t state, const void* data, size_t size)
{
    if (!IsCRC32TableBuilt())
        BuildCRC32Table();
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i)
        state = g_Table[(state ^ bytes[i]) & 0xFF] ^ (state >> 8);
    return state;
}

uint32_t UpdateCRC32(uint32_t state, const char* text)
{
    if (!IsCRC32TableBuilt())
        BuildCRC32Table();
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c != 0; ++c)
        state = g_Table[(state ^ *c) & 0xFF] ^ (state >> 8);
    return state;
}

uint32_t ComputeCRC32(const void* data, size_t size)
{
    return ~UpdateCRC32(0xFFFFFFFFu, data, size);
}

uint32_t ComputeCRC32(const char* text)
{
    return ComputeCRC32(text, std::strlen(text));
}
}  // namespace Kinemot
