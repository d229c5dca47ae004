#pragma once

#include <cstdint>
#include <string>

// A 16-byte identifier kept as four 32-bit words.
struct GUID
{
    uint32_t data[4];

    GUID() { Clear(); }
    GUID(uint32_t a, uint32_t b, uint32_t c, uint32_t d) : data{a, b, c, d} {}

    // A new random (version 4) identifier from the system's random source.
    void Generate();
    void Clear() { data[0] = data[1] = data[2] = data[3] = 0; }
    bool IsValid() const { return (data[0] | data[1] | data[2] | data[3]) != 0; }

    bool operator==(const GUID& other) const
    {
        return data[0] == other.data[0] && data[1] == other.data[1] && data[2] == other.data[2] &&
               data[3] == other.data[3];
    }
    bool operator!=(const GUID& other) const { return !(*this == other); }
};
static_assert(sizeof(GUID) == 16, "GUID is 16 bytes");

// 32 lower-case hex digits, the 16 bytes in memory order.
std::string GUIDToString(const GUID& guid);
// 32 lower-case hex digits, the four words in order, each most significant
// nibble first. On a little-endian machine this shows each word's bytes in
// the opposite order from GUIDToString.
std::string GUIDToStringByWords(const GUID& guid);
