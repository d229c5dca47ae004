/*
 * Pins down the exact results of the string helpers: prefix tests, comparison, number and hex
 * conversion, concatenation, splitting and formatting. Most tests run a table of inputs and
 * expected results through one function and print the input on failure. Edge cases carry the
 * weight: empty text, missing digits, input shorter than asked, and output that must be cut. Where
 * a function also reports how much it used or wrote, that number is checked along with the value.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Strings/StringUtility.h"

typedef std::vector<std::string> Pieces;

// A text shorter than the prefix does not match, an empty prefix matches everything, and case
// counts.
TEST(StringsStringUtility, StartsWith)
{
    const struct
    {
        const char* text;
        const char* prefix;
        bool expected;
    } cases[] = {
        {"mem:/file", "mem:/", true}, {"mem:", "mem:/", false}, {"abc", "", true}, {"", "", true}, {"", "a", false},
        {"Abc", "a", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, StartsWith(c.text, c.prefix)) << c.text << " / " << c.prefix;
    EXPECT_TRUE(StartsWith(std::string("archive:/x"), "archive:/"));
}

// The result is the difference of the first two bytes that differ, with the terminator counting as
// 0: "ab" against "abc" gives 0 - 'c' = -99. The caseless form folds first, so "b" against "A"
// compares 'b' with 'a' and gives 1. '[' comes right after 'Z' and must stay unfolded.
TEST(StringsStringUtility, ComparisonsGiveTheByteDifference)
{
    const struct
    {
        const char* a;
        const char* b;
        int bytes;
        int caseless;
    } cases[] = {
        {"abc", "abc", 0, 0},
        {"abc", "abd", -1, -1},
        {"ab", "abc", -'c', -'c'},
        {"abc", "ab", 'c', 'c'},
        {"ABC", "abc", 'A' - 'a', 0},
        {"b", "A", 'b' - 'A', 1},
        // Bytes compare unsigned; only A-Z fold.
        {"a", "\xff", 'a' - 255, 'a' - 255},
        {"[", "a", '[' - 'a', '[' - 'a'},
        {"", "", 0, 0},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.bytes, CompareCStrings(c.a, c.b)) << c.a << " / " << c.b;
        EXPECT_EQ(c.caseless, CompareCaseInsensitive(c.a, c.b)) << c.a << " / " << c.b;
    }
}

TEST(StringsStringUtility, IntegerTexts)
{
    // Leading spaces and a sign are accepted and reading stops at the first character that is no
    // digit; without digits the result is 0.
    EXPECT_EQ(-42, StringToInt("  -42abc"));
    EXPECT_EQ(17, StringToInt("+17"));
    EXPECT_EQ(0, StringToInt("x1"));
    EXPECT_EQ(0, StringToInt(""));
    // Too large for 32 bits, so the result has to be carried in a wider type.
    EXPECT_EQ(99999999999L, StringToInt("99999999999"));

    EXPECT_EQ("0", IntToString(0));
    EXPECT_EQ("-7", IntToString(-7));
    // INT_MIN has no positive counterpart in int, so a conversion that simply negates the value
    // first would overflow here.
    EXPECT_EQ("-2147483648", IntToString(INT_MIN));
    EXPECT_EQ("2147483647", IntToString(INT_MAX));
}

// The count covers the characters consumed: "-12.5e3" stops before the 'e' after 5, and a lone "-"
// uses 1 although its value is 0.
TEST(StringsStringUtility, StringToFloatReadsNoExponent)
{
    const struct
    {
        const char* text;
        float value;
        size_t used;
    } cases[] = {
        {"-12.5e3", -12.5f, 5}, {"+3", 3.0f, 2},     {"0.1", 0.1f, 3},       {".5", 0.5f, 2},
        {"1.", 1.0f, 2},        {"42abc", 42.0f, 2}, {"abc", 0.0f, 0},       {"", 0.0f, 0},
        {"-", 0.0f, 1},         {"1e5", 1.0f, 1},    {"007.250x", 7.25f, 7}, {"3.14159265358979", 3.14159265f, 16},
    };
    for (const auto& c : cases)
    {
        // No case uses 99 characters, so a count the function failed to set would show.
        size_t used = 99;
        EXPECT_EQ(c.value, StringToFloat(c.text, &used)) << c.text;
        EXPECT_EQ(c.used, used) << c.text;
    }
    EXPECT_EQ(2.5f, StringToFloat("2.5"));
}

TEST(StringsStringUtility, Concatenation)
{
    EXPECT_EQ("ab", ConcatStrings("a", "b"));
    EXPECT_EQ("a", ConcatStrings(std::string("a"), ""));
    EXPECT_EQ("", ConcatStrings("", ""));
    // Forty characters are too long for the string's inline storage, so the capacity below shows
    // what was reserved and not a built-in minimum.
    std::string longer(40, 'x');
    std::string joined = ConcatStrings(longer, longer);
    EXPECT_EQ(80u, joined.size());
    EXPECT_EQ(80u, joined.capacity()) << "reserved once, exactly";
    EXPECT_EQ("path/file", AppendToString("path/", "file"));
    EXPECT_EQ("path/", AppendToString("path/", ""));
}

TEST(StringsStringUtility, HexTexts)
{
    const unsigned char bytes[] = {0x00, 0x0F, 0xA5, 0xFF, 0x10};
    char out[11];
    // Five bytes make ten digits; the eleventh '#' must survive, since the caller gets bare digits
    // and adds a terminator itself if it needs one.
    memset(out, '#', sizeof(out));
    BytesToHex(bytes, 5, out);
    EXPECT_EQ(std::string("000fa5ff10"), std::string(out, 10));
    EXPECT_EQ('#', out[10]) << "no terminator";
    EXPECT_EQ("000fa5ff10", BytesToHexString(bytes, 5));
    EXPECT_EQ("", BytesToHexString(bytes, 0));

    unsigned char back[5] = {};
    // Both the argument and the result count bytes, not digits, and either letter case is read.
    EXPECT_EQ(5u, HexToBytes("000FA5ff10", 5, back));
    EXPECT_EQ(0, memcmp(bytes, back, 5));

    // A text shorter than asked ends the conversion at its terminator.
    unsigned char partial[3] = {0xEE, 0xEE, 0xEE};
    // "a1" makes one byte. The 'b' has no second digit, so nothing is written for it and
    // partial[1] keeps its fill.
    EXPECT_EQ(1u, HexToBytes("a1b", 3, partial));
    EXPECT_EQ(0xA1, partial[0]);
    EXPECT_EQ(0xEE, partial[1]);
    EXPECT_EQ(0u, HexToBytes("", 3, partial));
}

TEST(StringsStringUtility, SplitStringSkipsEmptyPieces)
{
    const struct
    {
        const char* text;
        size_t length;
        Pieces expected;
    } cases[] = {
        {"a,,b", 4, {"a", "b"}},
        {",a,", 3, {"a"}},
        {"", 0, {}},
        {",,,", 3, {}},
        {"one", 3, {"one"}},
        // Only the given length is read.
        {"a,b,c", 3, {"a", "b"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, SplitString(c.text, c.length, ',')) << c.text;
}

// The limit is the largest number of pieces, and zero or less means no limit. Separators before a
// piece are skipped even for the last one, but those inside or after it stay: "a  b  c" with limit
// 2 gives "a" and "b  c".
TEST(StringsStringUtility, SplitStringLimitedKeepsTheRestAsTheLastPiece)
{
    const struct
    {
        const char* text;
        int limit;
        Pieces expected;
    } cases[] = {
        {"one two three four", 3, {"one", "two", "three four"}},
        {"one two three four", 0, {"one", "two", "three", "four"}},
        {"one two three four", -1, {"one", "two", "three", "four"}},
        {"one two three four", 1, {"one two three four"}},
        {"one two", 5, {"one", "two"}},
        {"a  b  c", 2, {"a", "b  c"}},
        {"  a  ", 1, {"a  "}},
        {"   ", 2, {}},
    };
    for (const auto& c : cases)
    {
        Pieces pieces;
        SplitStringLimited(c.text, ' ', pieces, c.limit);
        EXPECT_EQ(c.expected, pieces) << c.text << " limit " << c.limit;
    }
    // Pieces are added behind what the vector already holds; a caller that reuses one must clear
    // it.
    Pieces appended = {"kept"};
    SplitStringLimited("x y", ' ', appended, 0);
    EXPECT_EQ(Pieces({"kept", "x", "y"}), appended);
}

TEST(StringsStringUtility, FormatStringIsCutAt10239Characters)
{
    EXPECT_EQ("7 of 9", FormatString("%d of %s", 7, "9"));
    EXPECT_EQ("", FormatString("%s", ""));
    std::string huge(20000, 'z');
    // The full text would have 20,002 characters. The cut keeps '<' and 10,238 of the 'z', so the
    // closing '>' is lost.
    std::string result = FormatString("<%s>", huge.c_str());
    EXPECT_EQ(10239u, result.size());
    EXPECT_EQ('<', result[0]);
    EXPECT_EQ('z', result.back());
}
