#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The standard CRC-32 (reflected polynomial 0x04C11DB7, as zlib's crc32):
//   CRC32Finish(CRC32Update(CRC32Begin(), bytes, length))
inline uint32_t CRC32Begin()
{
    return 0xFFFFFFFFu;
}
uint32_t CRC32Update(uint32_t crc, const void* bytes, size_t length);
inline uint32_t CRC32Finish(uint32_t crc)
{
    return ~crc;
}

// The published 64-bit MurmurHash2 (64A): m = 0xc6a4a7935bd1e995, r = 47.
// Blocks are read as native 64-bit words (little-endian on our targets).
uint64_t MurmurHash64A(const void* key, size_t length, uint64_t seed);

// The published 32-bit MurmurHash2 (m = 0x5bd1e995, r = 24, length mixed into
// the seed first). Shaders and materials hash their state with it.
uint32_t MurmurHash2(const void* bytes, size_t length, uint32_t seed);

// The published MurmurHash2A (m = 0x5bd1e995, r = 24, length mixed in last).
uint32_t MurmurHash2A(const void* bytes, size_t length, uint32_t seed);

// The published SpookyHash version 2, 128-bit: hash1 and hash2 are the seeds
// going in and the result coming out.
void SpookyHash128(const void* bytes, size_t length, uint64_t* hash1, uint64_t* hash2);

// The SHA-1 digest of the bytes as 40 lower-case hex digits; the download
// cache names its entries with it.
std::string Sha1Hex(const void* bytes, size_t length);
