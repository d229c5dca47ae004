#pragma once

#include <cstdint>
#include <type_traits>

#include "Runtime/Serialize/SafeReadTransfer.h"

// The stored form of a layer mask ("BitField", version 2). Masks stored
// before there were 32 layers had 16: one that held layer 5 ("everything" in
// practice) gets the upper 16 too when read from such data.
struct StoredBitField
{
    uint32_t& bits;
    uint32_t metaFlags = 0;
    static const char* GetTypeString() { return "BitField"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(bits, "m_Bits", metaFlags);
        if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
        {
            if (transfer.IsVersion(1) && (bits & (1u << 5)) != 0)
                bits |= 0xFFFF0000u;
        }
    }
};
