/*
 * Runs UTF-8 byte strings through UTF8ToUTF16 and compares the result, the unit count and the
 * units themselves. The inputs fall into well-formed text, ill-formed sequences that fail, and
 * sequences cut off by the end that are dropped without failing. Check does the comparison for
 * nearly all of them and also watches for writes beyond the allowed output.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Strings/UTF8ToUTF16.h"

namespace
{
struct Conversion
{
    std::string bytes;
    bool ok;
    std::vector<uint16_t> units;
};

// The output buffer is exactly as long as the input, as callers size it.
void Check(const Conversion& c)
{
    // The extra unit is a guard: the converter may use one unit per input byte, and blocks widened
    // whole must not reach it.
    std::vector<uint16_t> out(c.bytes.size() + 1, 0xBEEF);
    int32_t count = -1;
    bool ok = UTF8ToUTF16(c.bytes.data(), (int32_t)c.bytes.size(), out.data(), &count);
    EXPECT_EQ(c.ok, ok);
    // Fatal on failure, since the next line uses count as the end of a range in out.
    ASSERT_EQ((int32_t)c.units.size(), count);
    EXPECT_EQ(c.units, std::vector<uint16_t>(out.begin(), out.begin() + count));
    EXPECT_EQ(0xBEEF, out[c.bytes.size()]) << "nothing past the input's length";
}
}  // namespace

TEST(StringsUTF8ToUTF16, WellFormedText)
{
    // U+1F600 shows the surrogate split: less 0x10000 it is 0xF600, whose upper bits 0x3D give
    // 0xD83D and whose low ten bits 0x200 give 0xDE00. The text with a zero byte needs an explicit
    // length, or std::string would stop at it.
    const Conversion cases[] = {
        {"abc", true, {0x61, 0x62, 0x63}},
        {"h\xC3\xA9", true, {0x68, 0xE9}},
        {"\xF0\x9F\x98\x80", true, {0xD83D, 0xDE00}},
        {"", true, {}},
        {std::string("a\0b", 3), true, {0x61, 0, 0x62}},
        {"\xE2\x82\xAC", true, {0x20AC}},
        {"\xEF\xBF\xBF", true, {0xFFFF}},
        {"\xF4\x8F\xBF\xBF", true, {0xDBFF, 0xDFFF}},
        {"\xED\x9F\xBF", true, {0xD7FF}},
    };
    for (const Conversion& c : cases)
        Check(c);
}

TEST(StringsUTF8ToUTF16, IllFormedSequencesFailWithCountZero)
{
    // Decoded blindly, E0 9F BF would be 0x7FF, which fits two bytes, ED A0 80 would be 0xD800 and
    // F4 90 80 80 would be 0x110000. A lone 0x80 announces no further bytes, so it never counts as
    // cut off, even at the end.
    const Conversion cases[] = {
        {"\xC0\x80", false, {}},          // overlong
        {"\xE0\x9F\xBF", false, {}},      // overlong three bytes
        {"\xED\xA0\x80", false, {}},      // encoded surrogate
        {"\xF4\x90\x80\x80", false, {}},  // above U+10FFFF
        {"\x80", false, {}},              // lone continuation
        {"ab\x80", false, {}},            // lone continuation as the last byte
        {"\xF8\x80\x80\x80\x80", false, {}},
        {"\xF8\x80\x80\x80\x80\x80", false, {}},
        // FC announces five continuation bytes: all there, still ill-formed.
        {"a\xFC\x80\x80\x80\x80\x80", false, {}},
        {"\xC3\x28", false, {}},
        {"\xE2\x82\x28", false, {}},
    };
    for (const Conversion& c : cases)
        Check(c);
}

TEST(StringsUTF8ToUTF16, SequencesCutOffByTheEndAreDropped)
{
    // The length is checked before the bytes are, so even FF, which can never start a character,
    // is dropped when its announced bytes are missing. Its literal is split because "\xFFbc" would
    // be read as one long hex escape.
    const Conversion cases[] = {
        {"ab\xE2\x82", true, {0x61, 0x62}},
        {"a\xC3", true, {0x61}},
        // FF announces five continuation bytes and only two follow.
        {"a\xFF"
         "bc",
         true,
         {0x61}},
        {"\xF0\x9F\x98", true, {}},
    };
    for (const Conversion& c : cases)
        Check(c);

    uint16_t out[1] = {0};
    int32_t count = -1;
    // A negative length counts as zero: the text is not read and the call succeeds.
    EXPECT_TRUE(UTF8ToUTF16("abc", -5, out, &count));
    EXPECT_EQ(0, count);
}

TEST(StringsUTF8ToUTF16, LongASCIIRunsAroundOtherCharactersAtEveryOffset)
{
    // Moving the first non-ASCII byte from 0 to 40 puts it at each position of a 16-byte block,
    // and behind up to two full blocks.
    for (int n = 0; n <= 40; ++n)
    {
        SCOPED_TRACE(n);
        Conversion mixed{
            std::string((size_t)n, 'a') + "\xC3\xA9" + std::string(17, 'b') + "\xF0\x9F\x98\x80" + "tail", true, {}};
        mixed.units.assign((size_t)n, 0x61);
        mixed.units.push_back(0xE9);
        mixed.units.insert(mixed.units.end(), 17, 0x62);
        mixed.units.insert(mixed.units.end(), {0xD83D, 0xDE00, 't', 'a', 'i', 'l'});
        Check(mixed);

        // The twenty 'c' fill up the block around the bad byte, so it is met inside a wide step
        // too; units already written do not count.
        Check({std::string((size_t)n, 'a') + "\x80" + std::string(20, 'c'), false, {}});
        Check({std::string((size_t)n, 'a') + "\xE2\x82", true, std::vector<uint16_t>((size_t)n, 0x61)});
        // 0x7F is the highest byte that still takes the ASCII path, and the zero after it must be
        // converted, not taken as an end.
        Check({std::string((size_t)n, '\x7F') + std::string(1, '\0'), true,
               [n]
               {
                   std::vector<uint16_t> units((size_t)n, 0x7F);
                   units.push_back(0);
                   return units;
               }()});
    }
}
