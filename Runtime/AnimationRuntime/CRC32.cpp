#include "Runtime/AnimationRuntime/CRC32.h"

#include <cstring>
#include <mutex>

#include "Runtime/Threads/AtomicOps.h"

namespace Kinemot
{
namespace
{
// g_Tables[0] is the byte-at-a-time table; g_Tables[k] gives the effect of
// a byte followed by k zero bytes, so that eight bytes are folded in one
// step: names are hashed every frame by script code.
uint32_t g_Tables[8][256];
std::once_flag g_TableOnce;
bool g_TableBuilt = false;

void FillTable()
{
    for (uint32_t i = 0; i < 256; ++i)
    {
        uint32_t value = i;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 1) != 0 ? 0xEDB88320u ^ (value >> 1) : value >> 1;
        g_Tables[0][i] = value;
    }
    for (uint32_t i = 0; i < 256; ++i)
        for (int k = 1; k < 8; ++k)
            g_Tables[k][i] = (g_Tables[k - 1][i] >> 8) ^ g_Tables[0][g_Tables[k - 1][i] & 0xFF];
    AtomicStore<kAtomicRelease>(&g_TableBuilt, true);
}

// Four bytes, the first the lowest, whatever the machine's byte order.
inline uint32_t LowFirst(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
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
    for (; size >= 8; size -= 8, bytes += 8)
    {
        const uint32_t low = LowFirst(bytes) ^ state;
        const uint32_t high = LowFirst(bytes + 4);
        state = g_Tables[7][low & 0xFF] ^ g_Tables[6][(low >> 8) & 0xFF] ^ g_Tables[5][(low >> 16) & 0xFF] ^
                g_Tables[4][low >> 24] ^ g_Tables[3][high & 0xFF] ^ g_Tables[2][(high >> 8) & 0xFF] ^
                g_Tables[1][(high >> 16) & 0xFF] ^ g_Tables[0][high >> 24];
    }
    for (; size > 0; --size, ++bytes)
        state = g_Tables[0][(state ^ *bytes) & 0xFF] ^ (state >> 8);
    return state;
}

uint32_t UpdateCRC32(uint32_t state, const char* text)
{
    if (!IsCRC32TableBuilt())
        BuildCRC32Table();
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c != 0; ++c)
        state = g_Tables[0][(state ^ *c) & 0xFF] ^ (state >> 8);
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
