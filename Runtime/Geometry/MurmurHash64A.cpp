/*
 * Hashes a byte buffer to 64 bits: the seed is mixed with the length, whole eight-byte words are
 * folded in, then the trailing bytes, and a closing shift-multiply-shift spreads the high bits
 * downwards.
 */
#include "Runtime/Geometry/MurmurHash64A.h"

#include <cstring>

uint64_t MurmurHash64A(const void* key, size_t length, uint64_t seed)
{
    const uint64_t m = 0xc6a4a7935bd1e995ULL;
    const int r = 47;
    const uint8_t* data = static_cast<const uint8_t*>(key);
    uint64_t h = seed ^ (length * m);

    const uint8_t* blocksEnd = data + (length / 8) * 8;
    for (; data != blocksEnd; data += 8)
    {
        uint64_t k;
        // Copying the bytes lets key start at an unaligned address.
        std::memcpy(&k, data, 8);
        k *= m;
        k ^= k >> r;
        k *= m;
        h ^= k;
        h *= m;
    }

    // For length 11 one block is consumed and 3 bytes remain, so data[2], data[1] and data[0]
    // enter before one multiply.
    switch (length & 7)
    {
        case 7:
            h ^= uint64_t(data[6]) << 48;
            [[fallthrough]];
        case 6:
            h ^= uint64_t(data[5]) << 40;
            [[fallthrough]];
        case 5:
            h ^= uint64_t(data[4]) << 32;
            [[fallthrough]];
        case 4:
            h ^= uint64_t(data[3]) << 24;
            [[fallthrough]];
        case 3:
            h ^= uint64_t(data[2]) << 16;
            [[fallthrough]];
        case 2:
            h ^= uint64_t(data[1]) << 8;
            [[fallthrough]];
        case 1:
            h ^= uint64_t(data[0]);
            h *= m;
    }

    h ^= h >> r;
    h *= m;
    h ^= h >> r;
    return h;
}
