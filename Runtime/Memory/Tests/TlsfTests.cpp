#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "Runtime/Memory/Tlsf.h"

namespace
{
struct WalkedBlock
{
    void* ptr;
    size_t size;
    bool used;

    bool operator==(const WalkedBlock&) const = default;
};

std::vector<WalkedBlock> WalkHeap(tlsf_t heap)
{
    std::vector<WalkedBlock> blocks;
    TlsfWalkPool(
        heap,
        [](void* ptr, size_t size, bool used, void* user) {
            static_cast<std::vector<WalkedBlock>*>(user)->push_back({ptr, size, used});
        },
        &blocks);
    return blocks;
}

void Fill(void* p, size_t size, uint8_t seed)
{
    auto* bytes = static_cast<uint8_t*>(p);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(seed + i * 7);
}

// Index of the first byte that differs from the pattern, or `size`.
size_t FirstMismatch(const void* p, size_t size, uint8_t seed)
{
    auto* bytes = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < size; ++i)
    {
        if (bytes[i] != uint8_t(seed + i * 7))
            return i;
    }
    return size;
}

// One 1 MiB heap, the size the engine's fallback allocator gives each pool.
class MemoryTlsf : public ::testing::Test
{
protected:
    static constexpr size_t kPoolBytes = size_t(1) << 20;

    MemoryTlsf() : m_Memory(kPoolBytes / sizeof(uint64_t)) { Recreate(); }

    void Recreate() { m_Heap = TlsfCreateWithPool(m_Memory.data(), kPoolBytes); }

    bool InsidePool(const void* p, size_t size) const
    {
        auto begin = reinterpret_cast<uintptr_t>(TlsfPoolStart(m_Heap));
        auto at = reinterpret_cast<uintptr_t>(p);
        return at >= begin && at + size <= begin + TlsfPoolBytes(m_Heap);
    }

    // The heap as it is right after creation: one free block over the pool.
    void ExpectSingleFreeBlock()
    {
        std::vector<WalkedBlock> blocks = WalkHeap(m_Heap);
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_FALSE(blocks[0].used);
        EXPECT_EQ(blocks[0].size, m_InitialFreeSize);
    }

    void SetUp() override
    {
        ASSERT_NE(m_Heap, nullptr);
        std::vector<WalkedBlock> blocks = WalkHeap(m_Heap);
        ASSERT_EQ(blocks.size(), 1u);
        m_InitialFreeSize = blocks[0].size;
        // The pool is the whole region after the control structure.
        EXPECT_LE(TlsfPoolBytes(m_Heap), kPoolBytes);
        EXPECT_GT(m_InitialFreeSize, kPoolBytes - 8192);
    }

    std::vector<uint64_t> m_Memory;
    tlsf_t m_Heap = nullptr;
    size_t m_InitialFreeSize = 0;
};
}  // namespace

TEST(MemoryTlsfPool, RejectsRegionsItCannotUse)
{
    const size_t minimum = TlsfMinimumPoolSize();
    ASSERT_EQ(minimum % 8, 0u);
    std::vector<uint64_t> memory(minimum / 8 + 1);
    char* base = reinterpret_cast<char*>(memory.data());
    struct Case
    {
        const char* name;
        void* memory;
        size_t bytes;
    };
    const Case cases[] = {
        {"null memory", nullptr, minimum},
        {"misaligned memory", base + 4, minimum},
        {"no bytes", base, 0},
        {"one granule short", base, minimum - 8},
        {"one byte short", base, minimum - 1},
        // Must be refused before anything is written past the real buffer.
        {"block too large to index", base, size_t(1) << 33},
        {"all of the address space", base, SIZE_MAX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TlsfCreateWithPool(c.memory, c.bytes), nullptr) << c.name;
}

TEST(MemoryTlsfPool, MinimumPoolServesOneMinimalBlock)
{
    const size_t minimum = TlsfMinimumPoolSize();
    // Exactly the minimum, so the sanitizer sees any write past its end.
    std::vector<uint64_t> memory(minimum / 8);
    tlsf_t heap = TlsfCreateWithPool(memory.data(), minimum);
    ASSERT_NE(heap, nullptr);
    ASSERT_TRUE(TlsfCheck(heap));
    auto* poolStart = static_cast<char*>(TlsfPoolStart(heap));
    EXPECT_EQ(poolStart + TlsfPoolBytes(heap), reinterpret_cast<char*>(memory.data()) + minimum);

    void* p = TlsfMemalign(heap, 8, 0);
    ASSERT_NE(p, nullptr);
    // The minimum holds one minimal block (two links and a back link) and
    // not a byte more.
    EXPECT_EQ(24u, TlsfBlockSize(p));
    std::memset(p, 0xAB, TlsfBlockSize(p));
    EXPECT_TRUE(TlsfCheck(heap));
    EXPECT_EQ(TlsfMemalign(heap, 8, 0), nullptr);
    TlsfFree(heap, p);
    EXPECT_TRUE(TlsfCheck(heap));

    // A size that is not a multiple of 8 leaves the odd tail unused.
    std::vector<uint64_t> larger(minimum / 8 + 2);
    tlsf_t odd = TlsfCreateWithPool(larger.data(), minimum + 13);
    ASSERT_NE(odd, nullptr);
    EXPECT_TRUE(TlsfCheck(odd));
    EXPECT_LE(static_cast<char*>(TlsfPoolStart(odd)) + TlsfPoolBytes(odd),
              reinterpret_cast<char*>(larger.data()) + minimum + 13);
}

TEST_F(MemoryTlsf, FreeingEverythingCoalescesToOneBlock)
{
    const size_t sizes[] = {0, 1, 24, 40, 100, 255, 256, 1000, 4096, 333, 12000};
    const size_t aligns[] = {8, 8, 16, 64, 8, 256};
    std::vector<void*> live;
    for (size_t i = 0;; ++i)
    {
        void* p = TlsfMemalign(m_Heap, aligns[i % std::size(aligns)], sizes[i % std::size(sizes)]);
        if (p == nullptr)
            break;
        live.push_back(p);
    }
    ASSERT_GT(live.size(), 200u);
    ASSERT_TRUE(TlsfCheck(m_Heap));

    // Every merge case occurs: with neither, one or both neighbours free.
    std::mt19937 rng(1234);
    std::shuffle(live.begin(), live.end(), rng);
    for (size_t i = 0; i < live.size(); ++i)
    {
        TlsfFree(m_Heap, live[i]);
        ASSERT_TRUE(TlsfCheck(m_Heap)) << "after free " << i;
    }
    ExpectSingleFreeBlock();
}

TEST_F(MemoryTlsf, AlignedAllocationsHonourTheAlignment)
{
    const size_t aligns[] = {1, 2, 8, 16, 32, 64, 256, 4096, 65536};
    const size_t sizes[] = {0, 1, 24, 100, 5000};
    std::vector<void*> live;
    for (size_t align : aligns)
    {
        for (size_t size : sizes)
        {
            void* p = TlsfMemalign(m_Heap, align, size);
            ASSERT_NE(p, nullptr) << "align " << align << " size " << size;
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % std::max<size_t>(align, 8), 0u)
                << "align " << align << " size " << size;
            EXPECT_GE(TlsfBlockSize(p), size);
            EXPECT_TRUE(InsidePool(p, TlsfBlockSize(p)));
            std::memset(p, 0x5A, TlsfBlockSize(p));
            ASSERT_TRUE(TlsfCheck(m_Heap)) << "align " << align << " size " << size;
            live.push_back(p);
        }
    }
    for (void* p : live)
        TlsfFree(m_Heap, p);
    // Leading gaps went back to the free lists rather than being lost.
    ExpectSingleFreeBlock();
}

TEST_F(MemoryTlsf, RequestsItCannotServeReturnNull)
{
    struct Case
    {
        size_t align;
        size_t size;
    };
    const Case cases[] = {
        {8, kPoolBytes},
        {8, SIZE_MAX},
        {8, SIZE_MAX - 7},
        {8, size_t(1) << 32},
        {8, (size_t(1) << 32) - 8},
        {4096, SIZE_MAX - 4096},
        {4096, kPoolBytes - 1024},
        {size_t(1) << 21, 8},
        {size_t(1) << 63, 1},
        // Not a power of two.
        {24, 8},
        {48, 100},
    };
    void* anchor = TlsfMemalign(m_Heap, 8, 64);
    ASSERT_NE(anchor, nullptr);
    Fill(anchor, 64, 3);
    const std::vector<WalkedBlock> before = WalkHeap(m_Heap);
    for (const Case& c : cases)
    {
        EXPECT_EQ(TlsfMemalign(m_Heap, c.align, c.size), nullptr) << "align " << c.align << " size " << c.size;
        // An anchor that happens to have a huge alignment may rightly shrink in place.
        if (reinterpret_cast<uintptr_t>(anchor) % c.align != 0 || c.size > 64)
        {
            EXPECT_EQ(TlsfReallocAligned(m_Heap, anchor, c.align, c.size), nullptr)
                << "align " << c.align << " size " << c.size;
        }
        EXPECT_TRUE(WalkHeap(m_Heap) == before) << "align " << c.align << " size " << c.size;
    }
    EXPECT_TRUE(TlsfCheck(m_Heap));
    EXPECT_EQ(FirstMismatch(anchor, 64, 3), 64u);
}

// Blocks of 600 and 2000 bytes are free, each between used blocks, and the
// rest of the pool after them. A request takes the lowest list whose every
// block fits it, even when a block in its own, lower list would have fitted.
TEST_F(MemoryTlsf, GoodFitTakesTheLowestListSureToFit)
{
    void* small = TlsfMemalign(m_Heap, 8, 600);
    void* separator1 = TlsfMemalign(m_Heap, 8, 24);
    void* medium = TlsfMemalign(m_Heap, 8, 2000);
    void* separator2 = TlsfMemalign(m_Heap, 8, 24);
    ASSERT_TRUE(small && separator1 && medium && separator2);
    ASSERT_TRUE(small < separator1 && separator1 < medium && medium < separator2);
    TlsfFree(m_Heap, small);
    TlsfFree(m_Heap, medium);

    struct Case
    {
        size_t size;
        void* expected;  // null: from the rest of the pool
    };
    const Case cases[] = {
        {0, small}, {500, small}, {592, small}, {600, medium}, {1984, medium}, {2000, nullptr}, {4000, nullptr},
    };
    for (const Case& c : cases)
    {
        void* p = TlsfMemalign(m_Heap, 8, c.size);
        ASSERT_NE(p, nullptr) << c.size;
        if (c.expected != nullptr)
            EXPECT_EQ(p, c.expected) << c.size;
        else
            EXPECT_GT(p, separator2) << c.size;
        TlsfFree(m_Heap, p);
        ASSERT_TRUE(TlsfCheck(m_Heap));
    }
    TlsfFree(m_Heap, separator1);
    TlsfFree(m_Heap, separator2);
    ExpectSingleFreeBlock();
}

TEST_F(MemoryTlsf, ReallocGrowsAndShrinksInPlace)
{
    void* a = TlsfMemalign(m_Heap, 8, 64);
    void* b = TlsfMemalign(m_Heap, 8, 256);
    void* guard = TlsfMemalign(m_Heap, 8, 64);
    ASSERT_TRUE(a && b && guard);
    Fill(a, 64, 11);
    TlsfFree(m_Heap, b);

    // Grows into part of the freed neighbour; the rest stays free.
    void* grown = TlsfReallocAligned(m_Heap, a, 8, 200);
    EXPECT_EQ(grown, a);
    EXPECT_GE(TlsfBlockSize(a), 200u);
    EXPECT_EQ(FirstMismatch(a, 64, 11), 64u);
    ASSERT_TRUE(TlsfCheck(m_Heap));
    std::vector<WalkedBlock> blocks = WalkHeap(m_Heap);
    ASSERT_GE(blocks.size(), 3u);
    EXPECT_EQ(blocks[0].ptr, a);
    EXPECT_FALSE(blocks[1].used);
    EXPECT_EQ(blocks[2].ptr, guard);

    // Takes the whole neighbour when exactly that much is needed.
    const size_t whole = 64 + 8 + 256;
    EXPECT_EQ(TlsfReallocAligned(m_Heap, a, 8, whole), a);
    EXPECT_EQ(TlsfBlockSize(a), whole);
    EXPECT_EQ(WalkHeap(m_Heap)[1].ptr, guard);
    ASSERT_TRUE(TlsfCheck(m_Heap));

    // Shrinking trims the block and frees the tail.
    EXPECT_EQ(TlsfReallocAligned(m_Heap, a, 8, 64), a);
    EXPECT_EQ(TlsfBlockSize(a), 64u);
    EXPECT_EQ(FirstMismatch(a, 64, 11), 64u);
    blocks = WalkHeap(m_Heap);
    EXPECT_FALSE(blocks[1].used);
    EXPECT_EQ(blocks[2].ptr, guard);
    ASSERT_TRUE(TlsfCheck(m_Heap));

    // A shrink whose tail borders a free block merges with it.
    TlsfFree(m_Heap, guard);
    EXPECT_EQ(TlsfReallocAligned(m_Heap, a, 8, 24), a);
    EXPECT_EQ(TlsfBlockSize(a), 24u);
    blocks = WalkHeap(m_Heap);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_FALSE(blocks[1].used);
    ASSERT_TRUE(TlsfCheck(m_Heap));

    TlsfFree(m_Heap, a);
    ExpectSingleFreeBlock();
}

TEST_F(MemoryTlsf, ReallocMovesWhenItCannotStay)
{
    void* a = TlsfMemalign(m_Heap, 8, 64);
    void* neighbour = TlsfMemalign(m_Heap, 8, 64);
    ASSERT_TRUE(a && neighbour);
    Fill(a, 64, 21);

    // The following block is used: the data moves, the old block is freed.
    void* moved = TlsfReallocAligned(m_Heap, a, 8, 1000);
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, a);
    EXPECT_EQ(FirstMismatch(moved, 64, 21), 64u);
    EXPECT_FALSE(WalkHeap(m_Heap)[0].used);
    ASSERT_TRUE(TlsfCheck(m_Heap));

    // A stricter alignment than the block has moves it even when it fits.
    Fill(moved, 1000, 22);
    void* aligned = moved;
    if (reinterpret_cast<uintptr_t>(moved) % 4096 != 0)
    {
        aligned = TlsfReallocAligned(m_Heap, moved, 4096, 500);
        ASSERT_NE(aligned, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 4096, 0u);
        EXPECT_EQ(FirstMismatch(aligned, 500, 22), 500u);
    }
    ASSERT_TRUE(TlsfCheck(m_Heap));

    // Null allocates; size 0 frees.
    void* fresh = TlsfReallocAligned(m_Heap, nullptr, 64, 100);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(fresh) % 64, 0u);
    EXPECT_EQ(TlsfReallocAligned(m_Heap, fresh, 64, 0), nullptr);
    EXPECT_EQ(TlsfReallocAligned(m_Heap, aligned, 8, 0), nullptr);
    TlsfFree(m_Heap, neighbour);
    ExpectSingleFreeBlock();
}

// The heap is full but for a small free block right after the one being
// grown: neither growing in place nor moving can work.
TEST_F(MemoryTlsf, FailedReallocLeavesTheOldBlockIntact)
{
    void* a = TlsfMemalign(m_Heap, 8, 1000);
    void* next = TlsfMemalign(m_Heap, 8, 200);
    ASSERT_TRUE(a && next);
    for (size_t size : {size_t(65536), size_t(4096), size_t(256), size_t(0)})
    {
        while (TlsfMemalign(m_Heap, 8, size) != nullptr)
        {
        }
    }
    Fill(a, 1000, 33);
    TlsfFree(m_Heap, next);
    ASSERT_TRUE(TlsfCheck(m_Heap));
    const std::vector<WalkedBlock> before = WalkHeap(m_Heap);
    const size_t oldSize = TlsfBlockSize(a);

    for (size_t align : {size_t(8), size_t(64)})
    {
        EXPECT_EQ(TlsfReallocAligned(m_Heap, a, align, 2000), nullptr) << align;
        EXPECT_TRUE(WalkHeap(m_Heap) == before) << align;
        EXPECT_EQ(TlsfBlockSize(a), oldSize);
        EXPECT_EQ(FirstMismatch(a, 1000, 33), 1000u);
        EXPECT_TRUE(TlsfCheck(m_Heap));
    }

    // Growing by less than the free neighbour still works in place.
    EXPECT_EQ(TlsfReallocAligned(m_Heap, a, 8, 1100), a);
    EXPECT_EQ(FirstMismatch(a, 1000, 33), 1000u);
    EXPECT_TRUE(TlsfCheck(m_Heap));
}

// The check must catch damage, or the stress test below proves nothing. The
// corruptions know the block layout: the size word (low bits: free, previous
// free) sits just before the payload, and a free block's next-in-list link
// is its first payload word.
TEST_F(MemoryTlsf, CheckDetectsDamagedHeaps)
{
    struct Case
    {
        const char* name;
        void (*damage)(char* used, char* freed, char* control);
    };
    const Case cases[] = {
        {"used block grown over its neighbour",
         [](char* used, char*, char*) { *reinterpret_cast<size_t*>(used - 8) += 8; }},
        {"used block marked free", [](char* used, char*, char*) { *reinterpret_cast<size_t*>(used - 8) |= 1; }},
        {"free block marked used",
         [](char*, char* freed, char*) { *reinterpret_cast<size_t*>(freed - 8) &= ~size_t(1); }},
        {"free list link out of the pool",
         [](char*, char* freed, char*) { *reinterpret_cast<uintptr_t*>(freed) = uintptr_t(0x10); }},
        {"free list link to the top of memory",
         [](char*, char* freed, char*) { *reinterpret_cast<uintptr_t*>(freed) = ~uintptr_t(7); }},
        {"free list link misaligned",
         [](char* used, char* freed, char*) { *reinterpret_cast<char**>(freed) = used + 4; }},
        {"free list link to a used block",
         [](char* used, char* freed, char*) { *reinterpret_cast<char**>(freed) = used - 16; }},
        {"free list cycle", [](char*, char* freed, char*) { *reinterpret_cast<char**>(freed) = freed - 16; }},
        // The control starts with its 32-byte list terminator, then the
        // first-level bitmap and the second-level bitmaps. The freed 64-byte
        // block sits in the first row, list 8; list 9 is empty.
        {"second-level bit of an empty list",
         [](char*, char*, char* control) { *reinterpret_cast<uint32_t*>(control + 36) |= 1u << 9; }},
    };
    for (const Case& c : cases)
    {
        Recreate();
        auto* used = static_cast<char*>(TlsfMemalign(m_Heap, 8, 64));
        auto* freed = static_cast<char*>(TlsfMemalign(m_Heap, 8, 64));
        void* guard = TlsfMemalign(m_Heap, 8, 64);
        ASSERT_TRUE(used && freed && guard);
        TlsfFree(m_Heap, freed);
        ASSERT_TRUE(TlsfCheck(m_Heap)) << c.name;
        c.damage(used, freed, reinterpret_cast<char*>(m_Heap));
        EXPECT_FALSE(TlsfCheck(m_Heap)) << c.name;
    }
}

// Random allocations, frees and reallocations against a model of what must
// be live, with a full check after every step.
TEST_F(MemoryTlsf, RandomOperationsMatchShadowModel)
{
    struct Live
    {
        size_t size;
        uint8_t seed;
    };
    std::map<uintptr_t, Live> live;
    std::mt19937 rng(0x7153F);
    const size_t aligns[] = {1, 8, 8, 8, 8, 16, 16, 32, 64, 256, 4096};
    auto randomAlign = [&] { return aligns[rng() % std::size(aligns)]; };
    auto randomSize = [&]() -> size_t
    {
        unsigned kind = rng() % 100;
        if (kind < 70)
            return rng() % 513;
        if (kind < 95)
            return 512 + rng() % 16384;
        return 16384 + rng() % 200000;
    };
    auto pick = [&]
    {
        auto it = live.begin();
        std::advance(it, rng() % live.size());
        return it;
    };
    uint8_t nextSeed = 1;

    // A new block must be aligned, inside the pool and clear of every other
    // live block; then it is filled with its own pattern.
    auto admit = [&](void* p, size_t size, size_t align)
    {
        const auto at = reinterpret_cast<uintptr_t>(p);
        const size_t blockSize = TlsfBlockSize(p);
        EXPECT_EQ(at % std::max<size_t>(align, 8), 0u);
        EXPECT_GE(blockSize, size);
        EXPECT_TRUE(InsidePool(p, blockSize));
        auto after = live.lower_bound(at);
        if (after != live.end())
        {
            EXPECT_LE(at + blockSize, after->first);
        }
        if (after != live.begin())
        {
            auto before = std::prev(after);
            EXPECT_LE(before->first + TlsfBlockSize(reinterpret_cast<void*>(before->first)), at);
        }
        const uint8_t seed = nextSeed++;
        Fill(p, size, seed);
        live[at] = {size, seed};
    };

    // A failed request is acceptable only when no free block is big enough
    // to serve it whatever the rounding and the alignment gap.
    auto expectGenuinelyFull = [&](size_t size, size_t align)
    {
        size_t largestFree = 0;
        for (const WalkedBlock& block : WalkHeap(m_Heap))
        {
            if (!block.used)
                largestFree = std::max(largestFree, block.size);
        }
        EXPECT_LT(largestFree, 2 * (size + align + 64)) << "size " << size << " align " << align;
    };

    size_t failures = 0;
    size_t moves = 0;
    size_t inPlace = 0;
    const int kSteps = 20000;
    for (int step = 0; step < kSteps; ++step)
    {
        const unsigned op = rng() % 100;
        if (live.empty() || op < 45)
        {
            const size_t size = randomSize();
            const size_t align = randomAlign();
            void* p = TlsfMemalign(m_Heap, align, size);
            if (p != nullptr)
                admit(p, size, align);
            else
            {
                ++failures;
                expectGenuinelyFull(size, align);
            }
        }
        else if (op < 75)
        {
            auto it = pick();
            void* p = reinterpret_cast<void*>(it->first);
            EXPECT_EQ(FirstMismatch(p, it->second.size, it->second.seed), it->second.size) << "step " << step;
            TlsfFree(m_Heap, p);
            live.erase(it);
        }
        else
        {
            auto it = pick();
            void* p = reinterpret_cast<void*>(it->first);
            const Live old = it->second;
            const size_t oldBlockSize = TlsfBlockSize(p);
            const size_t size = rng() % 20 == 0 ? 0 : randomSize();
            const size_t align = randomAlign();
            void* q = TlsfReallocAligned(m_Heap, p, align, size);
            if (size == 0)
            {
                EXPECT_EQ(q, nullptr);
                live.erase(it);
            }
            else if (q == nullptr)
            {
                ++failures;
                EXPECT_EQ(TlsfBlockSize(p), oldBlockSize) << "step " << step;
                EXPECT_EQ(FirstMismatch(p, old.size, old.seed), old.size) << "step " << step;
            }
            else
            {
                const size_t kept = std::min(old.size, size);
                EXPECT_EQ(FirstMismatch(q, kept, old.seed), kept) << "step " << step;
                (q == p ? inPlace : moves) += 1;
                live.erase(it);
                admit(q, size, align);
            }
        }
        ASSERT_TRUE(TlsfCheck(m_Heap)) << "step " << step;
        if (::testing::Test::HasFailure())
            FAIL() << "step " << step;

        if (step % 1000 == 999)
        {
            // The heap's used blocks are exactly the model's, contents intact.
            std::vector<WalkedBlock> blocks = WalkHeap(m_Heap);
            size_t usedBlocks = 0;
            for (const WalkedBlock& block : blocks)
            {
                if (!block.used)
                    continue;
                ++usedBlocks;
                auto found = live.find(reinterpret_cast<uintptr_t>(block.ptr));
                ASSERT_NE(found, live.end()) << "step " << step;
                ASSERT_EQ(FirstMismatch(block.ptr, found->second.size, found->second.seed), found->second.size);
            }
            ASSERT_EQ(usedBlocks, live.size()) << "step " << step;
        }
    }
    // Each path was exercised, including running the pool dry.
    EXPECT_GT(failures, 0u);
    EXPECT_GT(moves, 0u);
    EXPECT_GT(inPlace, 0u);

    for (const auto& [at, block] : live)
        TlsfFree(m_Heap, reinterpret_cast<void*>(at));
    ASSERT_TRUE(TlsfCheck(m_Heap));
    ExpectSingleFreeBlock();
}
