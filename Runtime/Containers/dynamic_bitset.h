#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Memory/MemoryLabels.h"

// A growable array of bits bound to a memory label. Bit i lives in word i / 32
// at bit position i % 32; the bits past the last valid one in the last word are
// always 0, so whole words can be compared and combined.
class dynamic_bitset
{
public:
    explicit dynamic_bitset(MemLabelIdentifier label) : m_Label(label), m_Words(nullptr), m_NumBits(0), m_NumWords(0) {}
    ~dynamic_bitset();
    dynamic_bitset(const dynamic_bitset&) = delete;
    dynamic_bitset& operator=(const dynamic_bitset&) = delete;

    // Sizes the array to n bits, keeping the first min(n, size) bits; new bits
    // are 0 and n = 0 frees the words. A request the memory manager cannot
    // serve throws std::bad_alloc and leaves the bits as they were.
    void resize(size_t n);

    // Bits at or past size() read as 0 and cannot be set.
    void set(size_t i)
    {
        if (i < m_NumBits)
            m_Words[i >> 5] |= 1u << (i & 31);
    }
    void reset(size_t i)
    {
        if (i < m_NumBits)
            m_Words[i >> 5] &= ~(1u << (i & 31));
    }
    void set(size_t i, bool value) { value ? set(i) : reset(i); }
    bool test(size_t i) const { return i < m_NumBits && (m_Words[i >> 5] >> (i & 31) & 1u) != 0; }

    size_t size() const { return (size_t)m_NumBits; }
    size_t word_count() const { return (size_t)m_NumWords; }
    const uint32_t* words() const { return m_Words; }
    MemLabelIdentifier get_memory_label() const { return m_Label; }

private:
    MemLabelIdentifier m_Label;
    uint32_t* m_Words;
    uint64_t m_NumBits;
    uint64_t m_NumWords;
};
