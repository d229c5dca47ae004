/*
 * Computes non-cryptographic hashes (CRC-32, three Murmur variants, SpookyHash) and the SHA-1 of a
 * byte range as hex text. The CRC tables are compile-time constants and the functions here keep no
 * state between calls. What has to carry over goes through the caller: CRC32Update takes the
 * running value and returns the next one, while SpookyHash128 reads its two seeds from the same
 * variables that receive the result.
 */
#include "Runtime/Files/Hashes.h"

#include "Runtime/Files/SpookyHashShort.h"

#include <nettle/sha1.h>

#include <cstring>

namespace
{
// ---------------------------------------------------------------------------
// CRC-32

constexpr uint32_t Reflect(uint32_t value, int bits)
{
    // Bit i moves to bit (bits - 1 - i): Reflect(1, 8) is 0x80 and Reflect(1, 32) is 0x80000000.
    uint32_t reflected = 0;
    for (int i = 0; i < bits; ++i)
    {
        if ((value & (1u << i)) != 0)
            reflected |= 1u << (bits - 1 - i);
    }
    return reflected;
}

struct CRC32Table
{
    uint32_t entries[256];
};

// Each entry: the byte reflected into the top of a word, eight rounds of the
// plain polynomial, the result reflected back. The table is computed by the
// compiler, so no thread ever sees it half built.
constexpr CRC32Table BuildCRC32Table()
{
    CRC32Table table{};
    for (uint32_t byte = 0; byte < 256; ++byte)
    {
        uint32_t crc = Reflect(byte, 8) << 24;
        for (int round = 0; round < 8; ++round)
            crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
        table.entries[byte] = Reflect(crc, 32);
    }
    return table;
}

constexpr CRC32Table kCRC32Table = BuildCRC32Table();
// Checks one known entry during the build, so a slip in the polynomial or the reflection is caught
// before any hash is computed.
static_assert(kCRC32Table.entries[1] == 0x77073096u, "the standard reflected CRC-32 table");

// Slicing by eight: table k advances a byte through k further zero bytes, so
// eight bytes fold in at once. Per-frame hashes of small records run at the
// speed of the library implementations this way.
struct CRC32SliceTables
{
    uint32_t entries[8][256];
};

constexpr CRC32SliceTables BuildCRC32SliceTables()
{
    CRC32SliceTables tables{};
    for (uint32_t byte = 0; byte < 256; ++byte)
        tables.entries[0][byte] = kCRC32Table.entries[byte];
    for (int k = 1; k < 8; ++k)
        for (uint32_t byte = 0; byte < 256; ++byte)
        {
            const uint32_t previous = tables.entries[k - 1][byte];
            // Feeding a zero byte to a CRC state s gives entries[s & 0xFF] ^ (s >> 8). Applying
            // that step to table k - 1 gives table k, so the tables must be filled in rising order
            // of k.
            tables.entries[k][byte] = kCRC32Table.entries[previous & 0xFF] ^ (previous >> 8);
        }
    return tables;
}
constexpr CRC32SliceTables kCRC32Slices = BuildCRC32SliceTables();

// ---------------------------------------------------------------------------
// SpookyHash version 2

using namespace SpookyHashDetail;

// clang-format off
inline void Mix(const uint8_t* data, uint64_t* s)
{
    // The references let the rows below update the caller's state in place. Each row adds one of
    // twelve input words, so a call reads 96 bytes. The rows must keep their order, because each
    // one uses words that earlier rows have changed.
    uint64_t& s0 = s[0]; uint64_t& s1 = s[1]; uint64_t& s2 = s[2]; uint64_t& s3 = s[3];
    uint64_t& s4 = s[4]; uint64_t& s5 = s[5]; uint64_t& s6 = s[6]; uint64_t& s7 = s[7];
    uint64_t& s8 = s[8]; uint64_t& s9 = s[9]; uint64_t& s10 = s[10]; uint64_t& s11 = s[11];
    s0 += Load64(data + 0);   s2 ^= s10;  s11 ^= s0;  s0 = Rot64(s0, 11);   s11 += s1;
    s1 += Load64(data + 8);   s3 ^= s11;  s0 ^= s1;   s1 = Rot64(s1, 32);   s0 += s2;
    s2 += Load64(data + 16);  s4 ^= s0;   s1 ^= s2;   s2 = Rot64(s2, 43);   s1 += s3;
    s3 += Load64(data + 24);  s5 ^= s1;   s2 ^= s3;   s3 = Rot64(s3, 31);   s2 += s4;
    s4 += Load64(data + 32);  s6 ^= s2;   s3 ^= s4;   s4 = Rot64(s4, 17);   s3 += s5;
    s5 += Load64(data + 40);  s7 ^= s3;   s4 ^= s5;   s5 = Rot64(s5, 28);   s4 += s6;
    s6 += Load64(data + 48);  s8 ^= s4;   s5 ^= s6;   s6 = Rot64(s6, 39);   s5 += s7;
    s7 += Load64(data + 56);  s9 ^= s5;   s6 ^= s7;   s7 = Rot64(s7, 57);   s6 += s8;
    s8 += Load64(data + 64);  s10 ^= s6;  s7 ^= s8;   s8 = Rot64(s8, 55);   s7 += s9;
    s9 += Load64(data + 72);  s11 ^= s7;  s8 ^= s9;   s9 = Rot64(s9, 54);   s8 += s10;
    s10 += Load64(data + 80); s0 ^= s8;   s9 ^= s10;  s10 = Rot64(s10, 22); s9 += s11;
    s11 += Load64(data + 88); s1 ^= s9;   s10 ^= s11; s11 = Rot64(s11, 46); s10 += s0;
}

inline void EndPartial(uint64_t* h)
{
    uint64_t& h0 = h[0]; uint64_t& h1 = h[1]; uint64_t& h2 = h[2]; uint64_t& h3 = h[3];
    uint64_t& h4 = h[4]; uint64_t& h5 = h[5]; uint64_t& h6 = h[6]; uint64_t& h7 = h[7];
    uint64_t& h8 = h[8]; uint64_t& h9 = h[9]; uint64_t& h10 = h[10]; uint64_t& h11 = h[11];
    // No input is read here: the rows only spread what the state already holds, each building on
    // the one before. SpookyHash128 runs this three times, and a different count would change
    // every long hash.
    h11 += h1;  h2 ^= h11;  h1 = Rot64(h1, 44);
    h0 += h2;   h3 ^= h0;   h2 = Rot64(h2, 15);
    h1 += h3;   h4 ^= h1;   h3 = Rot64(h3, 34);
    h2 += h4;   h5 ^= h2;   h4 = Rot64(h4, 21);
    h3 += h5;   h6 ^= h3;   h5 = Rot64(h5, 38);
    h4 += h6;   h7 ^= h4;   h6 = Rot64(h6, 33);
    h5 += h7;   h8 ^= h5;   h7 = Rot64(h7, 10);
    h6 += h8;   h9 ^= h6;   h8 = Rot64(h8, 13);
    h7 += h9;   h10 ^= h7;  h9 = Rot64(h9, 38);
    h8 += h10;  h11 ^= h8;  h10 = Rot64(h10, 53);
    h9 += h11;  h0 ^= h9;   h11 = Rot64(h11, 42);
    h10 += h0;  h1 ^= h10;  h0 = Rot64(h0, 54);
}
// clang-format on
}  // namespace

// The running value is neither inverted on entry nor on return, so a buffer may be hashed in
// pieces by passing each result as the next crc. For the common CRC-32 the caller starts with
// 0xFFFFFFFF and inverts the final result.
uint32_t CRC32Update(uint32_t crc, const void* bytes, size_t length)
{
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    const auto& t = kCRC32Slices.entries;
    for (; length >= 8; length -= 8, p += 8)
    {
        // Little-endian words, as on every target we build for.
        uint32_t low, high;
        std::memcpy(&low, p, 4);
        std::memcpy(&high, p + 4, 4);
        low ^= crc;
        // The table number is the count of bytes that still follow within the group: p[0] has
        // seven after it and uses table 7, p[7] has none and uses table 0. The old crc is four
        // bytes wide, so it was folded into low alone.
        crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
              t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^ t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
    }
    // Takes the zero to seven bytes left over, one at a time. A length of zero returns crc
    // unchanged.
    for (size_t i = 0; i < length; ++i)
        crc = kCRC32Table.entries[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

uint32_t MurmurHash2(const void* bytes, size_t length, uint32_t seed)
{
    const uint32_t m = 0x5bd1e995;
    const int r = 24;
    const uint8_t* data = static_cast<const uint8_t*>(bytes);
    // The length is part of the starting value, so hashing a buffer in pieces does not give the
    // hash of the whole. Only its low 32 bits count.
    uint32_t h = seed ^ (uint32_t)length;
    while (length >= 4)
    {
        uint32_t k = Load32(data);
        k *= m;
        k ^= k >> r;
        k *= m;
        h *= m;
        h ^= k;
        data += 4;
        length -= 4;
    }
    // clang-format off
    switch (length)
    {
    // The cases fall through to gather the tail, lowest address in the lowest bits: 01 02 03 is
    // xored in as 0x030201. With no tail the multiplication in case 1 is skipped as well.
    case 3: h ^= (uint32_t)data[2] << 16; [[fallthrough]];
    case 2: h ^= (uint32_t)data[1] << 8; [[fallthrough]];
    case 1: h ^= data[0]; h *= m;
    }
    // clang-format on
    h ^= h >> 13;
    h *= m;
    h ^= h >> 15;
    return h;
}

uint32_t MurmurHash2A(const void* bytes, size_t length, uint32_t seed)
{
    const uint32_t m = 0x5bd1e995;
    const int r = 24;
    auto mix = [&](uint32_t& h, uint32_t k)
    {
        k *= m;
        k ^= k >> r;
        k *= m;
        h *= m;
        h ^= k;
    };

    const uint8_t* data = static_cast<const uint8_t*>(bytes);
    // Taken before the loop counts length down, because the full length is mixed in at the end.
    uint32_t total = (uint32_t)length;
    uint32_t h = seed;
    while (length >= 4)
    {
        mix(h, Load32(data));
        data += 4;
        length -= 4;
    }
    // Unlike in MurmurHash2, the tail gets a full mixing step even when it is empty and zero. The
    // bytes 01 and 01 00 both give tail 1; only the total mixed after it, 1 or 2, tells them
    // apart.
    uint32_t tail = 0;
    // clang-format off
    switch (length)
    {
    case 3: tail ^= (uint32_t)data[2] << 16; [[fallthrough]];
    case 2: tail ^= (uint32_t)data[1] << 8; [[fallthrough]];
    case 1: tail ^= data[0];
    }
    // clang-format on
    mix(h, tail);
    mix(h, total);
    h ^= h >> 13;
    h *= m;
    h ^= h >> 15;
    return h;
}

void SpookyHash128(const void* bytes, size_t length, uint64_t* hash1, uint64_t* hash2)
{
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    // The threshold is part of the result: moving it would send some lengths through the other
    // algorithm and change their hashes.
    if (length < kSpookyBufferSize)
    {
        SpookyShort(p, length, hash1, hash2);
        return;
    }

    uint64_t h[kSpookyVariables];
    h[0] = h[3] = h[6] = h[9] = *hash1;
    h[1] = h[4] = h[7] = h[10] = *hash2;
    h[2] = h[5] = h[8] = h[11] = kSpookyConstant;

    const uint8_t* end = p + (length / kSpookyBlockSize) * kSpookyBlockSize;
    for (; p < end; p += kSpookyBlockSize)
        Mix(p, h);

    // The last partial block, zero padded, its length in the final byte.
    size_t remainder = length - (size_t)(end - static_cast<const uint8_t*>(bytes));
    // The remainder is always smaller than a block, so the final byte is free for the count. With
    // 96-byte blocks, 1000 bytes make ten blocks and leave 40. An exact multiple still gets this
    // block, all zero.
    uint8_t last[kSpookyBlockSize];
    memcpy(last, end, remainder);
    memset(last + remainder, 0, kSpookyBlockSize - remainder);
    last[kSpookyBlockSize - 1] = (uint8_t)remainder;

    // The last block is added straight to the state without Mix; the EndPartial passes do the
    // mixing.
    for (int i = 0; i < kSpookyVariables; ++i)
        h[i] += Load64(last + i * 8);
    EndPartial(h);
    EndPartial(h);
    EndPartial(h);
    *hash1 = h[0];
    *hash2 = h[1];
}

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
        // Copied because data may be unaligned. The word takes the machine's byte order, which
        // matches the tail below, first byte lowest, on little-endian machines only.
        std::memcpy(&k, data, 8);
        k *= m;
        k ^= k >> r;
        k *= m;
        h ^= k;
        h *= m;
    }

    // Eleven bytes leave three after one block, so the switch enters at case 3 and falls through
    // to case 1. Its multiplication runs once for any tail and not at all when nothing is left.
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

std::string Sha1Hex(const void* bytes, size_t length)
{
    sha1_ctx context;
    sha1_init(&context);
    sha1_update(&context, length, static_cast<const uint8_t*>(bytes));
    uint8_t digest[SHA1_DIGEST_SIZE];
    sha1_digest(&context, SHA1_DIGEST_SIZE, digest);
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    // Two digits for each of the 20 digest bytes, high nibble first, make 40 characters.
    text.reserve(2 * SHA1_DIGEST_SIZE);
    for (uint8_t byte : digest)
    {
        text += kHex[byte >> 4];
        text += kHex[byte & 15];
    }
    return text;
}
