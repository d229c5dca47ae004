#include "Runtime/Containers/dynamic_bitset.h"

#include <cstring>
#include <new>

#include "Runtime/Memory/MemoryManager.h"

namespace
{
// The source line the out-of-memory report names for a bit array's words.
const int kWordsLine = 399;
}  // namespace

dynamic_bitset::~dynamic_bitset()
{
    FreeWithLabel(m_Words, m_Label);
}

void dynamic_bitset::resize(size_t n)
{
    if (n == 0)
    {
        FreeWithLabel(m_Words, m_Label);
        m_Words = nullptr;
        m_NumBits = 0;
        m_NumWords = 0;
        return;
    }

    uint64_t numWords = (uint64_t)n / 32 + (n % 32 != 0 ? 1 : 0);
    uint32_t* words = static_cast<uint32_t*>(
        AllocateWithLabel(numWords * sizeof(uint32_t), 4, m_Label, kAllocateOptionNone, "", kWordsLine));
    if (words == nullptr)
        throw std::bad_alloc();

    uint64_t kept = numWords < m_NumWords ? numWords : m_NumWords;
    if (kept != 0)
        memcpy(words, m_Words, kept * sizeof(uint32_t));
    memset(words + kept, 0, (numWords - kept) * sizeof(uint32_t));
    // Shrinking inside a word leaves bits past n behind: clear them.
    if (n % 32 != 0)
        words[numWords - 1] &= (1u << (n % 32)) - 1;

    FreeWithLabel(m_Words, m_Label);
    m_Words = words;
    m_NumBits = n;
    m_NumWords = numWords;
}
