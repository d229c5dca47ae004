#pragma once

#include <cstdint>

#include "Runtime/Containers/dynamic_array.h"

// Sorts 32-bit keys a byte at a time, least significant byte first, and
// answers ranks: the indices of the keys in sorted order. The sort is stable
// and starts from the order of the previous call, so sorting by key C, then B,
// then A orders by A, then B, then C. A new sorter, or one given another
// number of keys than last time, starts from the identity order.
class RadixSorter
{
public:
    explicit RadixSorter(MemLabelIdentifier label);

    // With isSigned the keys are two's complement values: negatives first.
    // The ranks stay valid until the next call.
    const uint32_t* Sort(const uint32_t* keys, uint32_t count, bool isSigned);
    const uint32_t* GetRanks() const { return m_Ranks.data(); }

private:
    dynamic_array<uint32_t> m_Ranks;
    dynamic_array<uint32_t> m_Scratch;
    uint32_t m_Counters[4][256];
    uint32_t m_Offsets[256];
};
