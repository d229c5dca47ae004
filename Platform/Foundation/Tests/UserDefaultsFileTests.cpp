#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Foundation/UserDefaultsFile.h"

namespace
{
using Foundation::DecodeUserDefaults;
using Foundation::EncodeUserDefaults;
using Foundation::UserDefaultsDecodeResult;
using Foundation::UserDefaultsMap;
using Foundation::UserDefaultsValue;

UserDefaultsMap SampleValues()
{
    UserDefaultsMap values;
    values["Coins"] = UserDefaultsValue::Integer(-12345678901LL);
    values[""] = UserDefaultsValue::String("empty key");
    values[std::string("key\0with nul", 12)] = UserDefaultsValue::String(std::string("text\0\xff", 6));
    values["Volume"] = UserDefaultsValue::Real(0.25, 'f');
    values["Empty"] = UserDefaultsValue::String("");
    values[std::string(70000, 'k')] = UserDefaultsValue::String(std::string(100000, 'v'));
    return values;
}

TEST(FoundationUserDefaultsFile, EveryValueComesBackAsItWasStored)
{
    UserDefaultsMap values = SampleValues();
    std::string bytes = EncodeUserDefaults(values);
    UserDefaultsMap read;
    UserDefaultsDecodeResult result = DecodeUserDefaults(bytes.data(), bytes.size(), read);
    EXPECT_TRUE(result.intact);
    EXPECT_EQ(result.validBytes, bytes.size());
    EXPECT_EQ(read, values);
    EXPECT_EQ(read["Volume"].typeCode, 'f');
    EXPECT_EQ(read["Volume"].RealValue(), 0.25);

    UserDefaultsMap none;
    std::string empty = EncodeUserDefaults(none);
    EXPECT_TRUE(DecodeUserDefaults(empty.data(), empty.size(), read).intact);
}

// The offsets at which records end, read from the encoding itself.
std::vector<size_t> RecordEnds(const std::string& bytes)
{
    std::vector<size_t> ends;
    size_t at = 8;
    while (at < bytes.size())
    {
        uint32_t length = (uint8_t)bytes[at] | (uint8_t)bytes[at + 1] << 8 | (uint8_t)bytes[at + 2] << 16 |
                          (uint32_t)(uint8_t)bytes[at + 3] << 24;
        at += 4 + length + 4;
        ends.push_back(at);
    }
    return ends;
}

TEST(FoundationUserDefaultsFile, ACutFileYieldsTheRecordsBeforeTheCut)
{
    UserDefaultsMap values;
    values["a"] = UserDefaultsValue::Integer(1);
    values["b"] = UserDefaultsValue::String("two");
    values["c"] = UserDefaultsValue::Integer(3, 'i');
    std::string bytes = EncodeUserDefaults(values);
    std::vector<size_t> ends = RecordEnds(bytes);
    ASSERT_EQ(ends.size(), 3u);

    for (size_t length = 0; length < bytes.size(); ++length)
    {
        // A copy of exactly that length, so reading past it shows up under the sanitizer.
        std::vector<char> cut(bytes.begin(), bytes.begin() + length);
        UserDefaultsMap read;
        UserDefaultsDecodeResult result = DecodeUserDefaults(cut.data(), cut.size(), read);
        size_t whole = 0;
        while (whole < ends.size() && ends[whole] <= length)
            ++whole;
        bool atBoundary = length == 8 || (whole > 0 && ends[whole - 1] == length);
        EXPECT_EQ(result.intact, atBoundary) << length;
        EXPECT_EQ(read.size(), length < 8 ? 0 : whole) << length;
        EXPECT_EQ(result.validBytes, length < 8 ? 0 : (whole > 0 ? ends[whole - 1] : 8)) << length;
        if (!result.intact)
        {
            EXPECT_FALSE(result.problem.empty());
        }
    }
}

TEST(FoundationUserDefaultsFile, AnyDamagedByteStopsTheReadingAtItsRecord)
{
    UserDefaultsMap values;
    values["first"] = UserDefaultsValue::Integer(1);
    values["second"] = UserDefaultsValue::String("two");
    values["third"] = UserDefaultsValue::Integer(3);
    const std::string bytes = EncodeUserDefaults(values);
    std::vector<size_t> ends = RecordEnds(bytes);

    for (size_t at = 0; at < bytes.size(); ++at)
    {
        for (uint8_t flip : {0x01, 0x80, 0xFF})
        {
            std::string damaged = bytes;
            damaged[at] = (char)(damaged[at] ^ flip);
            UserDefaultsMap read;
            UserDefaultsDecodeResult result = DecodeUserDefaults(damaged.data(), damaged.size(), read);
            EXPECT_FALSE(result.intact) << at;
            // Records wholly before the damaged byte are read with their values.
            size_t before = 0;
            while (before < ends.size() && ends[before] <= at)
                ++before;
            if (at >= 8)
            {
                EXPECT_EQ(read.size(), before) << at;
            }
            for (const auto& [key, value] : read)
                EXPECT_EQ(value, values[key]) << at;
        }
    }
}
}  // namespace
