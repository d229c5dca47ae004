#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Testing/TestAllocators.h"
#include "Runtime/Utilities/FixedBlockAllocator.h"

namespace
{
struct LoggedError
{
    std::string entry;
    int line;
};
std::vector<LoggedError>* s_Errors = nullptr;

void RecordError(const std::string& entry, int, const char*, int line, int mode, int, int, void*)
{
    if (s_Errors != nullptr && mode == kLogModeError)
        s_Errors->push_back({entry, line});
}

class UtilitiesFixedBlockAllocator : public testing::Test
{
protected:
    void SetUp() override
    {
        s_Errors = &m_Errors;
        SetLogEntryCallback(RecordError);
    }
    void TearDown() override
    {
        SetLogEntryCallback(nullptr);
        s_Errors = nullptr;
    }

    std::vector<LoggedError> m_Errors;
};

TEST_F(UtilitiesFixedBlockAllocator, RegisteredPoolsStayUsableUntilShutdownFreesThem)
{
    FixedBlockAllocator* pool =
        VANTU_NEW(FixedBlockAllocator, kMemPoolAlloc, false, "registered", 32, 4096, kMemPoolAlloc);
    RegisterFixedBlockAllocator(pool);
    void* block = pool->Allocate();
    EXPECT_NE(block, nullptr);
    pool->Deallocate(block);
    EXPECT_TRUE(m_Errors.empty());
}

TEST_F(UtilitiesFixedBlockAllocator, SizesAreRoundedUpToUsableBlocksAndPages)
{
    struct Case
    {
        uint32_t blockSize, pageSize;
        uint32_t expectedBlockSize, expectedPageSize;
    };
    const Case cases[] = {
        {4, 5000, 8, 8192},
        {24, 4096, 24, 4096},
        {16, 0x8000, 16, 0x8000},
        {8, 0, 8, 4096},
        {24, 1, 24, 4096},
        // A block larger than the page still gets a page it fits in.
        {5000, 4096, 5000, 8192},
    };
    for (const Case& c : cases)
    {
        FixedBlockAllocator pool(false, "test", c.blockSize, c.pageSize, kMemPoolAlloc);
        EXPECT_EQ(pool.GetBlockSize(), c.expectedBlockSize);
        EXPECT_EQ(pool.GetPageSize(), c.expectedPageSize);
        EXPECT_EQ(pool.GetBlocksPerPage(), (int32_t)(c.expectedPageSize / c.expectedBlockSize));
        EXPECT_NE(pool.Allocate(), nullptr);
    }
}

TEST_F(UtilitiesFixedBlockAllocator, BlocksFillPagesInAddressOrderAndFreedBlocksComeBackFirst)
{
    RecordingAllocator pages;
    {
        FixedBlockAllocator pool(false, "mempoolalloc", 48, 0x8000, pages.Label(), 16);
        const int perPage = pool.GetBlocksPerPage();
        ASSERT_EQ(perPage, 0x8000 / 48);

        std::vector<char*> blocks;
        std::set<char*> distinct;
        for (int i = 0; i < perPage + 1; ++i)
        {
            char* block = static_cast<char*>(pool.Allocate(40));
            ASSERT_NE(block, nullptr);
            blocks.push_back(block);
            distinct.insert(block);
            std::fill(block, block + 48, (char)i);
        }
        EXPECT_EQ(distinct.size(), blocks.size());
        EXPECT_EQ(pool.GetPageCount(), 2u);
        EXPECT_EQ(pages.Allocations(0x8000), 2);
        EXPECT_EQ((uintptr_t)blocks[0] % 16, 0u);
        for (int i = 1; i < perPage; ++i)
            EXPECT_EQ(blocks[i], blocks[i - 1] + 48);

        pool.Deallocate(blocks[5]);
        pool.Deallocate(blocks[7]);
        pool.Deallocate(nullptr);
        EXPECT_EQ(pool.Allocate(), blocks[7]);
        EXPECT_EQ(pool.Allocate(), blocks[5]);
        // The rest of the second page follows, not a third page.
        EXPECT_EQ(pool.Allocate(), blocks[perPage] + 48);
        EXPECT_EQ(pool.GetPageCount(), 2u);
        EXPECT_TRUE(m_Errors.empty());
    }
    // Both pages went back under the pool's label.
    EXPECT_EQ(pages.Frees(0x8000), 2);
}

TEST_F(UtilitiesFixedBlockAllocator, OversizedRequestsAndMissingPagesLogAndLeaveThePoolUsable)
{
    RecordingAllocator pages;
    FixedBlockAllocator pool(false, "EventManager", 24, 4096, pages.Label());

    EXPECT_EQ(pool.Allocate(25), nullptr);
    ASSERT_EQ(m_Errors.size(), 1u);
    EXPECT_NE(m_Errors[0].entry.find("requested larger amount than block size! requested: 25, blocksize: 24"),
              std::string::npos);
    EXPECT_EQ(m_Errors[0].line, 142);
    EXPECT_EQ(pages.Allocations(4096), 0);

    pages.SetFailing(true);
    EXPECT_EQ(pool.Allocate(24), nullptr);
    ASSERT_EQ(m_Errors.size(), 2u);
    EXPECT_NE(m_Errors[1].entry.find("out of memory!"), std::string::npos);
    EXPECT_EQ(m_Errors[1].line, 123);
    EXPECT_EQ(pool.GetPageCount(), 0u);

    pages.SetFailing(false);
    void* block = pool.Allocate(24);
    EXPECT_NE(block, nullptr);
    EXPECT_EQ(pool.GetPageCount(), 1u);
}
}  // namespace
