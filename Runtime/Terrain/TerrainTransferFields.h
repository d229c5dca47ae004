#pragma once

// Stored-form helpers the terrain records share: which transfer kind runs,
// the four-float vector node and the packed colour.

#include <cstdint>
#include <type_traits>

#include "Runtime/Math/ColorRGBA.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Serialize/TransferOptions.h"
#include "Runtime/Serialize/VirtualTransfers.h"

namespace TerrainTransfer
{
template <class TransferFunction>
constexpr bool kIsTypeTree = std::is_same_v<TransferFunction, TypeTreeTransfer>;
template <class TransferFunction>
constexpr bool kIsByteRead =
    std::is_same_v<TransferFunction, StreamReadTransfer> || std::is_same_v<TransferFunction, SwappedReadTransfer>;
template <class TransferFunction>
constexpr bool kIsRead = kIsByteRead<TransferFunction> || std::is_same_v<TransferFunction, SafeReadTransfer>;

template <class TransferFunction>
bool IsSwapped(TransferFunction& transfer)
{
    if constexpr (std::is_same_v<TransferFunction, SwappedReadTransfer>)
        return true;
    else if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
        return (transfer.GetOptions() & TransferOption::SwapBytes) != 0;
    else
    {
        (void)transfer;
        return false;
    }
}

struct Vector4fField
{
    Vector4f& value;
    static const char* GetTypeString() { return "Vector4f"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value.x, "x");
        transfer.Transfer(value.y, "y");
        transfer.Transfer(value.z, "z");
        transfer.Transfer(value.w, "w");
    }
};

// A packed colour is four bytes r, g, b, a in every byte order: the word the
// swapping kinds reverse is reversed back.
struct PackedColorField
{
    ColorRGBA32& value;
    static const char* GetTypeString() { return "ColorRGBA"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        uint32_t packed = value.GetUInt32();
        transfer.Transfer(packed, "rgba", 1);
        if constexpr (kIsRead<TransferFunction>)
        {
            if (IsSwapped(transfer))
                packed = __builtin_bswap32(packed);
            value = ColorRGBA32(packed);
        }
    }
};

}  // namespace TerrainTransfer
