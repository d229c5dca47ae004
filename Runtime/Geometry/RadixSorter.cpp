/*
 * Sorts 32-bit keys into a list of indices by counting passes over their four bytes. One sweep
 * fills all four histograms and detects keys already in order; a pass then turns its histogram
 * into start offsets and scatters the ranks into m_Scratch, which is swapped with m_Ranks. m_Ranks
 * persists between calls and is the next sort's starting order.
 */
#include "Runtime/Geometry/RadixSorter.h"

#include <cstring>
#include <type_traits>

RadixSorter::RadixSorter(MemLabelIdentifier label) : m_Ranks(label), m_Scratch(label) {}

namespace
{
// Counts every byte position of the keys and tells whether the keys, read in
// the current rank order, are already in order.
template <bool kSigned>
bool CountBytesAndCheckOrder(const uint32_t* keys, const uint32_t* ranks, uint32_t count, uint32_t (*counters)[256])
{
    typedef std::conditional_t<kSigned, int32_t, uint32_t> Key;
    bool sorted = true;
    // Reads ranks[0], so count must be at least 1; Sort returns earlier for fewer than two keys.
    Key previous = (Key)keys[ranks[0]];
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t key = keys[ranks[i]];
        if ((Key)key < previous)
            sorted = false;
        previous = (Key)key;
        ++counters[0][key & 0xFF];
        ++counters[1][(key >> 8) & 0xFF];
        ++counters[2][(key >> 16) & 0xFF];
        ++counters[3][key >> 24];
    }
    return sorted;
}
}  // namespace

const uint32_t* RadixSorter::Sort(const uint32_t* keys, uint32_t count, bool isSigned)
{
    if (count != m_Ranks.size())
    {
        m_Ranks.resize_uninitialized(count);
        m_Scratch.resize_uninitialized(count);
        // Old ranks could index past a shorter key array, and the resized storage is
        // uninitialized.
        for (uint32_t i = 0; i < count; ++i)
            m_Ranks[i] = i;
    }
    if (count < 2)
        return m_Ranks.data();

    memset(m_Counters, 0, sizeof(m_Counters));
    // The counts don't depend on the order of the ranks, so they stay valid while the passes
    // reorder them.
    bool sorted = isSigned ? CountBytesAndCheckOrder<true>(keys, m_Ranks.data(), count, m_Counters)
                           : CountBytesAndCheckOrder<false>(keys, m_Ranks.data(), count, m_Counters);
    if (sorted)
        return m_Ranks.data();

    for (int pass = 0; pass < 4; ++pass)
    {
        const uint32_t* counters = m_Counters[pass];
        int shift = pass * 8;
        // A byte every key shares changes no order.
        if (counters[(keys[0] >> shift) & 0xFF] == count)
            continue;
        uint32_t offset = 0;
        if (isSigned && pass == 3)
        {
            // The top byte of a negative key is 128-255: those come first.
            for (int value = 128; value < 256; ++value)
            {
                // With two keys of top byte 255 and one of 0, m_Offsets[255] is 0 and m_Offsets[0]
                // is 2.
                m_Offsets[value] = offset;
                offset += counters[value];
            }
            for (int value = 0; value < 128; ++value)
            {
                m_Offsets[value] = offset;
                offset += counters[value];
            }
        }
        else
        {
            for (int value = 0; value < 256; ++value)
            {
                m_Offsets[value] = offset;
                offset += counters[value];
            }
        }
        const uint32_t* ranks = m_Ranks.data();
        uint32_t* out = m_Scratch.data();
        for (uint32_t i = 0; i < count; ++i)
        {
            uint32_t id = ranks[i];
            // Walking the ranks in order and advancing the offset keeps equal bytes in their
            // earlier order, which the next pass relies on.
            out[m_Offsets[(keys[id] >> shift) & 0xFF]++] = id;
        }
        m_Ranks.swap(m_Scratch);
    }
    return m_Ranks.data();
}
