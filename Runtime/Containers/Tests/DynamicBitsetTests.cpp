#include <gtest/gtest.h>

#include "Runtime/Containers/dynamic_bitset.h"
#include "Runtime/Testing/TestAllocators.h"

namespace
{
class ContainersDynamicBitset : public testing::Test
{
protected:
    RecordingAllocator m_Allocator;
    MemLabelIdentifier Label() const { return m_Allocator.Label(); }
};
}  // namespace

TEST_F(ContainersDynamicBitset, ResizeTakesWholeWordsUnderTheLabel)
{
    struct Case
    {
        size_t bits;
        size_t words;
    };
    const Case cases[] = {{1, 1}, {31, 1}, {32, 1}, {33, 2}, {64, 2}, {65, 3}, {1000, 32}};
    for (const Case& c : cases)
    {
        dynamic_bitset bits(Label());
        bits.resize(c.bits);
        EXPECT_EQ(c.bits, bits.size());
        EXPECT_EQ(c.words, bits.word_count()) << c.bits;
        ASSERT_FALSE(m_Allocator.Requests().empty());
        EXPECT_EQ(c.words * 4, m_Allocator.Requests().back().size);
        for (size_t w = 0; w < c.words; ++w)
            EXPECT_EQ(0u, bits.words()[w]);
    }
    EXPECT_EQ(0u, m_Allocator.LiveBlocks());
}

TEST_F(ContainersDynamicBitset, BitsLiveInWordIOver32)
{
    dynamic_bitset bits(Label());
    bits.resize(70);
    const size_t set[] = {0, 31, 32, 69};
    for (size_t i : set)
        bits.set(i);
    EXPECT_EQ(0x80000001u, bits.words()[0]);
    EXPECT_EQ(0x00000001u, bits.words()[1]);
    EXPECT_EQ(0x00000020u, bits.words()[2]);
    for (size_t i = 0; i < 70; ++i)
        EXPECT_EQ(i == 0 || i == 31 || i == 32 || i == 69, bits.test(i)) << i;
    bits.reset(31);
    bits.set(32, false);
    EXPECT_EQ(0x00000001u, bits.words()[0]);
    EXPECT_EQ(0u, bits.words()[1]);
}

TEST_F(ContainersDynamicBitset, TailBitsStayZero)
{
    dynamic_bitset bits(Label());
    bits.resize(40);
    for (size_t i = 0; i < 40; ++i)
        bits.set(i);
    EXPECT_EQ(0xFFu, bits.words()[1]);

    // Past the last valid bit nothing is set, even inside the last word.
    bits.set(40);
    bits.set(63);
    EXPECT_EQ(0xFFu, bits.words()[1]);
    EXPECT_FALSE(bits.test(40));

    // Shrinking inside a word clears what fell off; growing again brings zeros.
    bits.resize(35);
    EXPECT_EQ(0x7u, bits.words()[1]);
    bits.resize(100);
    for (size_t i = 0; i < 100; ++i)
        EXPECT_EQ(i < 35, bits.test(i)) << i;
    EXPECT_EQ(0u, bits.words()[3]);

    // Shrinking by whole words keeps the rest.
    bits.resize(32);
    EXPECT_EQ(1u, bits.word_count());
    EXPECT_EQ(0xFFFFFFFFu, bits.words()[0]);
}

TEST_F(ContainersDynamicBitset, ResizeToZeroFreesTheWords)
{
    {
        dynamic_bitset bits(Label());
        bits.resize(10);
        bits.resize(50);
        EXPECT_EQ(1u, m_Allocator.LiveBlocks()) << "the old words are freed";
        bits.resize(0);
        EXPECT_EQ(0u, m_Allocator.LiveBlocks());
        EXPECT_EQ(0u, bits.size());
        EXPECT_EQ(0u, bits.word_count());
        EXPECT_EQ(nullptr, bits.words());
        EXPECT_FALSE(bits.test(0));
        bits.resize(3);
    }
    EXPECT_EQ(0u, m_Allocator.LiveBlocks()) << "the destructor frees under the label";
    EXPECT_EQ(3, m_Allocator.Frees());
}
