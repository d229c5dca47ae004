#pragma once

// What the shader area's readers of stored data share: which transfer kinds
// read, and whether what they read can be trusted. Include only where
// transfer bodies are instantiated.

#include <type_traits>

#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions.h"

template <class TransferFunction>
inline constexpr bool kReadsStoredData =
    std::is_same_v<TransferFunction, StreamReadTransfer> || std::is_same_v<TransferFunction, SwappedReadTransfer> ||
    std::is_same_v<TransferFunction, SafeReadTransfer>;

// True when the reader ran out of data or met a count it could not believe.
template <class TransferFunction>
bool StoredDataIsDamaged(TransferFunction& transfer)
{
    if constexpr (kReadsStoredData<TransferFunction>)
        return transfer.GetCachedReader().HasError();
    else
        return false;
}
