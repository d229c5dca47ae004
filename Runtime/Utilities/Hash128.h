#pragma once

#include <cstdint>
#include <cstring>

// A 128-bit hash held as 16 bytes. Stored as the 16 members "bytes[0]" to
// "bytes[15]" ("UInt8") in index order, with no alignment, and never
// byte-swapped: the same 16 bytes in every stream.
struct Hash128
{
    uint8_t bytes[16] = {};

    static const char* GetTypeString() { return "Hash128"; }

    bool operator==(const Hash128& other) const { return std::memcmp(bytes, other.bytes, 16) == 0; }
    bool operator!=(const Hash128& other) const { return !(*this == other); }

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        static const char* const kNames[16] = {
            "bytes[0]", "bytes[1]", "bytes[2]",  "bytes[3]",  "bytes[4]",  "bytes[5]",  "bytes[6]",  "bytes[7]",
            "bytes[8]", "bytes[9]", "bytes[10]", "bytes[11]", "bytes[12]", "bytes[13]", "bytes[14]", "bytes[15]"};
        for (int i = 0; i < 16; ++i)
            transfer.Transfer(bytes[i], kNames[i]);
    }
};
