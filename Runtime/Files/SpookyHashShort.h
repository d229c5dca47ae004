/*
 * Hashes a byte range into two 64-bit values, which enter SpookyShort as the seeds and leave it as
 * the result. Four 64-bit lanes start from the seeds and a constant; whole 32-byte pieces, then
 * one 16-byte piece, are added and stirred by ShortMix. The length and the last 0 to 15 bytes go
 * in next, and ShortEnd finishes. Words are loaded in the machine's own byte order, so the result
 * depends on it.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// The short form of SpookyHash version 2 (messages below 192 bytes), inline
// so that callers hashing many small pieces of a known size let the compiler
// fold the length away; SpookyHash128 uses the same functions.
namespace SpookyHashDetail
{
// k must stay between 1 and 63: with 0 the right shift would be by 64, which is undefined.
inline uint64_t Rot64(uint64_t x, int k)
{
    return (x << k) | (x >> (64 - k));
}

inline uint64_t Load64(const uint8_t* p)
{
    // memcpy lets p have any alignment.
    uint64_t value;
    std::memcpy(&value, p, 8);
    return value;
}

inline uint32_t Load32(const uint8_t* p)
{
    uint32_t value;
    std::memcpy(&value, p, 4);
    return value;
}

constexpr int kSpookyVariables = 12;
constexpr size_t kSpookyBlockSize = kSpookyVariables * 8;   // 96
constexpr size_t kSpookyBufferSize = 2 * kSpookyBlockSize;  // 192: shorter messages take the short form
constexpr uint64_t kSpookyConstant = 0xdeadbeefdeadbeefULL;

// The published round functions, one line per step.
// clang-format off
inline void ShortMix(uint64_t& h0, uint64_t& h1, uint64_t& h2, uint64_t& h3)
{
    h2 = Rot64(h2, 50); h2 += h3; h0 ^= h2;
    h3 = Rot64(h3, 52); h3 += h0; h1 ^= h3;
    h0 = Rot64(h0, 30); h0 += h1; h2 ^= h0;
    h1 = Rot64(h1, 41); h1 += h2; h3 ^= h1;
    h2 = Rot64(h2, 54); h2 += h3; h0 ^= h2;
    h3 = Rot64(h3, 48); h3 += h0; h1 ^= h3;
    h0 = Rot64(h0, 38); h0 += h1; h2 ^= h0;
    h1 = Rot64(h1, 37); h1 += h2; h3 ^= h1;
    h2 = Rot64(h2, 62); h2 += h3; h0 ^= h2;
    h3 = Rot64(h3, 34); h3 += h0; h1 ^= h3;
    h0 = Rot64(h0, 5); h0 += h1; h2 ^= h0;
    h1 = Rot64(h1, 36); h1 += h2; h3 ^= h1;
}

// Takes no new input; it spreads the tail over the lanes, of which the caller keeps only h0 and
// h1.
inline void ShortEnd(uint64_t& h0, uint64_t& h1, uint64_t& h2, uint64_t& h3)
{
    h3 ^= h2; h2 = Rot64(h2, 15); h3 += h2;
    h0 ^= h3; h3 = Rot64(h3, 52); h0 += h3;
    h1 ^= h0; h0 = Rot64(h0, 26); h1 += h0;
    h2 ^= h1; h1 = Rot64(h1, 51); h2 += h1;
    h3 ^= h2; h2 = Rot64(h2, 28); h3 += h2;
    h0 ^= h3; h3 = Rot64(h3, 9); h0 += h3;
    h1 ^= h0; h0 = Rot64(h0, 47); h1 += h0;
    h2 ^= h1; h1 = Rot64(h1, 54); h2 += h1;
    h3 ^= h2; h2 = Rot64(h2, 32); h3 += h2;
    h0 ^= h3; h3 = Rot64(h3, 25); h0 += h3;
    h1 ^= h0; h0 = Rot64(h0, 63); h1 += h0;
}

// clang-format on

inline void SpookyShort(const uint8_t* p, size_t length, uint64_t* hash1, uint64_t* hash2)
{
    // For length 55 this is 23: the loop takes 32 bytes, the 16-byte step leaves 7, and the switch
    // enters at case 7.
    size_t remainder = length % 32;
    uint64_t a = *hash1;
    uint64_t b = *hash2;
    uint64_t c = kSpookyConstant;
    uint64_t d = kSpookyConstant;

    if (length > 15)
    {
        const uint8_t* end = p + (length / 32) * 32;
        for (; p < end; p += 32)
        {
            c += Load64(p);
            d += Load64(p + 8);
            ShortMix(a, b, c, d);
            // These two words are stirred by the next ShortMix or, after the last piece, by
            // ShortEnd.
            a += Load64(p + 16);
            b += Load64(p + 24);
        }
        if (remainder >= 16)
        {
            c += Load64(p);
            d += Load64(p + 8);
            ShortMix(a, b, c, d);
            p += 16;
            remainder -= 16;
        }
    }

    // Puts the length in the top byte, above the tail's highest byte at bit 48, so inputs
    // differing only in trailing zero bytes still feed in different values. Only the low 8 bits of
    // length survive the shift.
    d += ((uint64_t)length) << 56;
    // clang-format off
    switch (remainder)
    {
    // Each case adds its last byte and falls through to a wider load that takes the rest, so
    // nothing past the tail is read.
    case 15: d += ((uint64_t)p[14]) << 48; [[fallthrough]];
    case 14: d += ((uint64_t)p[13]) << 40; [[fallthrough]];
    case 13: d += ((uint64_t)p[12]) << 32; [[fallthrough]];
    case 12:
        d += Load32(p + 8);
        c += Load64(p);
        break;
    case 11: d += ((uint64_t)p[10]) << 16; [[fallthrough]];
    case 10: d += ((uint64_t)p[9]) << 8; [[fallthrough]];
    case 9: d += (uint64_t)p[8]; [[fallthrough]];
    case 8:
        c += Load64(p);
        break;
    case 7: c += ((uint64_t)p[6]) << 48; [[fallthrough]];
    case 6: c += ((uint64_t)p[5]) << 40; [[fallthrough]];
    case 5: c += ((uint64_t)p[4]) << 32; [[fallthrough]];
    case 4:
        c += Load32(p);
        break;
    case 3: c += ((uint64_t)p[2]) << 16; [[fallthrough]];
    case 2: c += ((uint64_t)p[1]) << 8; [[fallthrough]];
    case 1:
        c += (uint64_t)p[0];
        break;
    // Reached for lengths that are multiples of 16, zero included; p is not read here.
    case 0:
        c += kSpookyConstant;
        d += kSpookyConstant;
        break;
    }
    // clang-format on
    ShortEnd(a, b, c, d);
    *hash1 = a;
    *hash2 = b;
}
}  // namespace SpookyHashDetail
