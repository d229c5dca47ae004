#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Runtime/Mesh/IndexScan.h"

namespace
{
// Runs long enough for the eight- and four-lane loops, with the extreme value
// placed in the vector body or in the tail, and values whose top bit is set
// (which the signed lane compares must still order as unsigned).
struct ScanCase
{
    size_t count;
    size_t at;
    uint32_t value;
    uint32_t fill;
};

const ScanCase kScanCases[] = {
    {1, 0, 7, 7},           {8, 3, 0xFFFF, 5},       {19, 17, 0x8000, 0x7FFF}, {19, 2, 0, 0x8001},
    {24, 23, 0x7FFF, 0x10}, {33, 9, 0xFFFE, 0xFFFF}, {40, 0, 1, 0x8000},
};

// Both the scan and the store that scans as it goes must give the plain
// loop's smallest and largest; the store must also keep every index that fits
// 16 bits (a wider run is refused by its caller, so what it stores is moot).
template <class Index>
void ExpectRangeOfEveryCase(uint32_t scale)
{
    for (const ScanCase& c : kScanCases)
    {
        SCOPED_TRACE(::testing::Message() << c.count << " " << c.at << " " << scale);
        std::vector<Index> indices(c.count, Index(c.fill * scale));
        indices[c.at] = Index(c.value * scale);
        uint32_t smallest = 0, largest = 0;
        ScanIndexRange(indices.data(), indices.size(), smallest, largest);
        EXPECT_EQ(smallest, std::min(c.value, c.fill) * scale);
        EXPECT_EQ(largest, std::max(c.value, c.fill) * scale);
        std::vector<uint16_t> stored(c.count, 0xAAAA);
        smallest = largest = 7;
        StoreIndexRange(indices.data(), indices.size(), stored.data(), smallest, largest);
        EXPECT_EQ(smallest, std::min(c.value, c.fill) * scale);
        EXPECT_EQ(largest, std::max(c.value, c.fill) * scale);
        if (scale == 1)
        {
            EXPECT_EQ(std::vector<uint32_t>(stored.begin(), stored.end()),
                      std::vector<uint32_t>(indices.begin(), indices.end()));
        }
    }
}

TEST(MeshIndexScan, RangeAndStoredIndicesMatchAPlainLoop)
{
    ExpectRangeOfEveryCase<uint16_t>(1);
    ExpectRangeOfEveryCase<uint32_t>(1);
    ExpectRangeOfEveryCase<uint32_t>(0x10001u);
    for (bool store : {false, true})
    {
        uint32_t smallest = 0, largest = 1;
        uint16_t none = 0;
        if (store)
            StoreIndexRange(static_cast<const uint32_t*>(nullptr), 0, &none, smallest, largest);
        else
            ScanIndexRange(static_cast<const uint16_t*>(nullptr), 0, smallest, largest);
        EXPECT_EQ(smallest, 0xFFFFFFFFu);
        EXPECT_EQ(largest, 0u);
    }
}

TEST(MeshIndexScan, StoreKeepsEverySixteenBitValue)
{
    std::vector<uint32_t> wide;
    for (uint32_t v : {0u, 1u, 0x7FFFu, 0x8000u, 0x8001u, 0xFFFEu, 0xFFFFu, 12345u, 54321u, 0x4000u, 0xC000u})
        wide.push_back(v);
    std::vector<uint16_t> narrow(wide.size(), 0xAAAA);
    uint32_t smallest = 0, largest = 0;
    StoreIndexRange(wide.data(), wide.size(), narrow.data(), smallest, largest);
    for (size_t i = 0; i < wide.size(); ++i)
        EXPECT_EQ(narrow[i], wide[i]) << i;
    EXPECT_EQ(smallest, 0u);
    EXPECT_EQ(largest, 0xFFFFu);
}
}  // namespace
