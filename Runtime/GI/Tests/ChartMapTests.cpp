/*
 * Checks reading a chart map from bytes that hold a width, a height and then one 32-bit id per
 * texel. ChartFile takes the value count apart from the size, so a file can promise more than it
 * holds, and ReadInto copies out what the map contains after the read. The failure test loads a
 * good file first and then a doubtful one into the same map, to see that the old contents survive.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/GI/ChartMap.h"
#include "Runtime/Testing/SanitizerTimeScale.h"

namespace
{
// Ids count up from 1. ChartFile(3, 2, 5) gives 28 bytes: 8 for the size and 20 for five of the
// six ids it promises.
std::vector<uint8_t> ChartFile(int32_t width, int32_t height, size_t valueCount)
{
    std::vector<uint8_t> bytes(8 + valueCount * 4);
    std::memcpy(bytes.data(), &width, 4);
    std::memcpy(bytes.data() + 4, &height, 4);
    for (size_t i = 0; i < valueCount; ++i)
    {
        const int32_t id = int32_t(i) + 1;
        std::memcpy(bytes.data() + 8 + i * 4, &id, 4);
    }
    return bytes;
}

struct ReadResult
{
    bool ok;
    int32_t width, height;
    std::vector<int32_t> values;
};

ReadResult ReadInto(ChartMap& map, const std::vector<uint8_t>& bytes)
{
    GIMemoryReadStream stream(bytes.data(), bytes.size());
    // Braces evaluate from left to right, so width and height are taken after Read has run.
    ReadResult result{map.Read(stream), map.width, map.height, {}};
    if (map.values != nullptr && map.width > 0 && map.height > 0)
        result.values.assign(map.values, map.values + size_t(map.width) * size_t(map.height));
    return result;
}
}  // namespace

TEST(GIChartMap, ReadsItsSizeAndOneIdPerTexel)
{
    ChartMap* map = ChartMap::Create(0, 0);
    EXPECT_EQ(map->values, nullptr);
    const ReadResult r = ReadInto(*map, ChartFile(3, 2, 6));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.width, 3);
    EXPECT_EQ(r.height, 2);
    EXPECT_EQ(r.values, (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
    ChartMap::Destroy(map);

    ChartMap* made = ChartMap::Create(2, 2);
    ASSERT_NE(made->values, nullptr);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(made->values[i], 0);
    ChartMap::Destroy(made);
}

// Each bad file fails before anything is allocated for it, and the map keeps
// what it held; a map of no texels is a success.
TEST(GIChartMap, ShortAndHostileFilesFailAndLeaveTheMapAsItWas)
{
    // The negative case multiplies to 6, which matches the six ids present, so the signs
    // themselves must be checked. 65500 x 65500 is 4,290,250,000, more than an int32 holds.
    const struct
    {
        const char* label;
        std::vector<uint8_t> bytes;
        bool ok;
    } cases[] = {
        {"width 0", ChartFile(0, 5, 0), true},
        {"no height", std::vector<uint8_t>(4, 0), false},
        {"values cut short", ChartFile(3, 2, 5), false},
        {"negative width", ChartFile(-3, -2, 6), false},
        {"65500 x 65500", ChartFile(65500, 65500, 4), false},
        {"product beyond int32", ChartFile(0x7FFFFFFF, 0x7FFFFFFF, 2), false},
    };
    for (const auto& c : cases)
    {
        ChartMap* map = ChartMap::Create(0, 0);
        ASSERT_TRUE(ReadInto(*map, ChartFile(2, 1, 2)).ok);
        const double start = ThreadCPUSeconds();
        const ReadResult r = ReadInto(*map, c.bytes);
        EXPECT_LT(ThreadCPUSeconds() - start, 1.0 * kSanitizerTimeScale) << c.label;
        EXPECT_EQ(r.ok, c.ok) << c.label;
        // The zero-width success is held to this too: the earlier ids must still be readable.
        ASSERT_NE(map->values, nullptr) << c.label;
        EXPECT_EQ(map->values[0], 1) << c.label;
        EXPECT_EQ(map->values[1], 2) << c.label;
        if (!c.ok)
        {
            EXPECT_EQ(map->width, 2) << c.label;
            EXPECT_EQ(map->height, 1) << c.label;
        }
        ChartMap::Destroy(map);
    }
}
