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

TEST(MeshIndexScan, SixteenBitRangeMatchesAPlainLoop)
{
    for (const ScanCase& c : kScanCases)
    {
        std::vector<uint16_t> indices(c.count, uint16_t(c.fill));
        indices[c.at] = uint16_t(c.value);
        uint32_t smallest = 0, largest = 0;
        ScanIndexRange(indices.data(), indices.size(), smallest, largest);
        EXPECT_EQ(smallest, std::min(c.value, c.fill)) << c.count << " " << c.at;
        EXPECT_EQ(largest, std::max(c.value, c.fill)) << c.count << " " << c.at;
    }
    uint32_t smallest = 0, largest = 1;
    ScanIndexRange(static_cast<const uint16_t*>(nullptr), 0, smallest, largest);
    EXPECT_EQ(smallest, 0xFFFFFFFFu);
    EXPECT_EQ(largest, 0u);
}

TEST(MeshIndexScan, ThirtyTwoBitRangeMatchesAPlainLoop)
{
    for (const ScanCase& c : kScanCases)
    {
        for (uint32_t scale : {1u, 0x10001u})
        {
            std::vector<uint32_t> indices(c.count, c.fill * scale);
            indices[c.at] = c.value * scale;
            uint32_t smallest = 0, largest = 0;
            ScanIndexRange(indices.data(), indices.size(), smallest, largest);
            EXPECT_EQ(smallest, std::min(c.value, c.fill) * scale) << c.count << " " << c.at << " " << scale;
            EXPECT_EQ(largest, std::max(c.value, c.fill) * scale) << c.count << " " << c.at << " " << scale;
        }
    }
}

TEST(MeshIndexScan, NarrowingKeepsEverySixteenBitValue)
{
    std::vector<uint32_t> wide;
    for (uint32_t v : {0u, 1u, 0x7FFFu, 0x8000u, 0x8001u, 0xFFFEu, 0xFFFFu, 12345u, 54321u, 0x4000u, 0xC000u})
        wide.push_back(v);
    std::vector<uint16_t> narrow(wide.size(), 0xAAAA);
    NarrowIndices(wide.data(), wide.size(), narrow.data());
    for (size_t i = 0; i < wide.size(); ++i)
        EXPECT_EQ(narrow[i], wide[i]) << i;
}
}  // namespace
