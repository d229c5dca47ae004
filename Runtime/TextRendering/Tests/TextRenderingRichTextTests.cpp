/*
 * Checks ParseRichText and TextFormatStack against short markup strings. Parse widens a string to
 * 16-bit units and returns the change records; a record holds a tag's start and length in the
 * text, its flags and the format values it carries. An opening record sets the flag bits of its
 * fields, and the matching closing record repeats them with 0x8000 added. The last test applies
 * such records in text order to a stack, which merges nested formats and undoes them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/TextRendering/TextFormat.h"

namespace
{
std::vector<uint16_t> Units(const std::string& text)
{
    // Widens byte by byte without decoding, so the texts must stay ASCII for byte offsets to equal
    // unit offsets.
    return std::vector<uint16_t>(text.begin(), text.end());
}

TextFormatChanges Parse(const std::string& text, float scale = 1.0f)
{
    const std::vector<uint16_t> units = Units(text);
    TextFormatChanges changes;
    ParseRichText(units.data(), int32_t(units.size()), changes, scale);
    return changes;
}

struct ExpectedRecord
{
    int32_t start, length, flags;
};

struct MarkupCase
{
    const char* text;
    std::vector<ExpectedRecord> records;
};

uint32_t Rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    // Packs through ColorRGBA32 itself, so the expected values follow its byte order whatever that
    // is.
    return ColorRGBA32(r, g, b, a).GetUInt32();
}
}  // namespace

TEST(TextRenderingRichText, RecordsAndNesting)
{
    // In the nested b and i case the opening tags start at 0 and 3, x is unit 6, and the closing
    // tags start at 7 and 11. The self-closing quad yields two records at unit 1: the tag with its
    // 45 units, then a closing record of length 0. Unbalanced or malformed markup yields no
    // records.
    const MarkupCase cases[] = {
        {"plain", {}},
        {"<b>x</b>", {{0, 3, 1}, {4, 4, 0x8001}}},
        {"<B>x</b>", {{0, 3, 1}, {4, 4, 0x8001}}},
        {"<b><i>x</i></b>", {{0, 3, 1}, {3, 3, 2}, {7, 4, 0x8002}, {11, 4, 0x8001}}},
        {"<color=red>a<color=#00f>b</color>c</color>", {{0, 11, 4}, {12, 12, 4}, {25, 8, 0x8004}, {34, 8, 0x8004}}},
        {"<size=20>a</size>", {{0, 9, 8}, {10, 7, 0x8008}}},
        {"<material=2>a</material>", {{0, 12, 16}, {13, 11, 0x8010}}},
        {"a<quad size=4 x=0.5 y=0 width=0.25 height=1 />b", {{1, 45, 32 | 8}, {1, 0, 0x8028}}},
        // Crossed, unclosed, unopened, stray attribute tags and a closing quad.
        {"<b><i>x</b></i>", {}},
        {"<b>x", {}},
        {"x</b>", {}},
        {"<x>a</x>", {}},
        {"<quad></quad>", {}},
        {"<color=red>a", {}},
        {"<color=red", {}},
        // A '<' without a name, at the end, or a name followed by something else.
        {"a<c>b<", {}},
        {"<bold>x", {}},
        {"</b=1>", {}},
    };
    for (const MarkupCase& c : cases)
    {
        SCOPED_TRACE(c.text);
        const TextFormatChanges changes = Parse(c.text);
        ASSERT_EQ(c.records.size(), changes.size());
        for (size_t i = 0; i < changes.size(); ++i)
        {
            EXPECT_EQ(c.records[i].start, changes[i].start) << i;
            EXPECT_EQ(c.records[i].length, changes[i].length) << i;
            EXPECT_EQ(c.records[i].flags, changes[i].flags) << i;
        }
    }
}

TEST(TextRenderingRichText, ColoursByNameAndDigits)
{
    // Short forms double their digits: in #f008 the 8 becomes 0x88, which is 136. Without alpha
    // digits alpha is 255. A bad value still gives both records, with the colour white.
    const struct
    {
        const char* value;
        uint32_t rgba;
    } cases[] = {
        {"red", Rgba(255, 0, 0, 255)},
        {"LightBlue", Rgba(173, 216, 230, 255)},
        {"\"red\"", Rgba(255, 0, 0, 255)},
        {"'navy'", Rgba(0, 0, 128, 255)},
        {"magenta", Rgba(255, 0, 255, 255)},
        {"nocolour", Rgba(255, 255, 255, 255)},
        {"#f00", Rgba(255, 0, 0, 255)},
        {"#f008", Rgba(255, 0, 0, 136)},
        {"#ff000080", Rgba(255, 0, 0, 128)},
        {"#12AbCd", Rgba(0x12, 0xab, 0xcd, 255)},
        {"#12345", Rgba(255, 255, 255, 255)},
        {"#", Rgba(255, 255, 255, 255)},
        // A character outside the hexadecimal digits is a bad colour.
        {"#gg0000", Rgba(255, 255, 255, 255)},
        {"#ff00zz", Rgba(255, 255, 255, 255)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        const TextFormatChanges changes = Parse(std::string("<color=") + c.value + ">a</color>");
        ASSERT_EQ(2u, changes.size());
        EXPECT_EQ(c.rgba, changes[0].format.color.GetUInt32());
    }
}

TEST(TextRenderingRichText, SizesMaterialsAndQuadAttributes)
{
    // Sizes are multiplied by the scale and rounded: 21 * 0.5 = 10.5 gives 11. Reading skips a
    // leading space and stops at the first non-digit, no digits give 0, and a number too large is
    // held at the int32_t maximum.
    const struct
    {
        const char* text;
        float scale;
        int32_t size;
    } sizes[] = {
        {"<size=20>a</size>", 0.5f, 10},
        {"<size=21>a</size>", 0.5f, 11},
        {"<size= -3x>a</size>", 1.0f, -3},
        {"<size=abc>a</size>", 1.0f, 0},
        {"<size=99999999999>a</size>", 1.0f, 2147483647},
    };
    for (const auto& c : sizes)
    {
        SCOPED_TRACE(c.text);
        const TextFormatChanges changes = Parse(c.text, c.scale);
        ASSERT_EQ(2u, changes.size());
        EXPECT_EQ(c.size, changes[0].format.size);
    }
    EXPECT_EQ(7, Parse("<material=7>a</material>")[0].format.material);

    const TextFormatChanges quad =
        Parse("<quad material=3 size=30 color=#0f0 x=0.5 y=0.25 width=0.125 height=q/>", 0.5f);
    ASSERT_EQ(2u, quad.size());
    // x, y, width and height add no flag bits; the height that is not a number comes out as 1.
    EXPECT_EQ(32 | 16 | 8 | 4, quad[0].flags);
    EXPECT_EQ(3, quad[0].format.material);
    // A quad's size is not scaled.
    EXPECT_EQ(30, quad[0].format.size);
    EXPECT_EQ(Rgba(0, 255, 0, 255), quad[0].format.color.GetUInt32());
    EXPECT_FLOAT_EQ(0.5f, quad[0].format.quadX);
    EXPECT_FLOAT_EQ(0.25f, quad[0].format.quadY);
    EXPECT_FLOAT_EQ(0.125f, quad[0].format.quadWidth);
    EXPECT_FLOAT_EQ(1.0f, quad[0].format.quadHeight);
    EXPECT_EQ(0, quad[1].length);
    EXPECT_EQ(32 | 16 | 8 | 4 | 0x8000, quad[1].flags);
}

TEST(TextRenderingRichText, StackRestoresTheOuterFormat)
{
    const TextFormatChanges changes = Parse("<color=red><b><color=blue>x</color></b></color>");
    ASSERT_EQ(6u, changes.size());
    TextFormatStack stack(TextFormat{0, ColorRGBA32(1, 2, 3, 4), 12, 0, 0, 0, 1, 1});
    stack.Apply(changes[0]);
    stack.Apply(changes[1]);
    stack.Apply(changes[2]);
    EXPECT_EQ(Rgba(0, 0, 255, 255), stack.Top().color.GetUInt32());
    EXPECT_EQ(1, stack.Top().style);
    EXPECT_EQ(12, stack.Top().size);
    // Closes the inner colour: red comes back from the enclosing entry while the b tag is still
    // open.
    stack.Apply(changes[3]);
    EXPECT_EQ(Rgba(255, 0, 0, 255), stack.Top().color.GetUInt32());
    stack.Apply(changes[4]);
    stack.Apply(changes[5]);
    EXPECT_EQ(Rgba(1, 2, 3, 4), stack.Top().color.GetUInt32());
    EXPECT_EQ(0, stack.Top().style);
    // The bottom entry is never popped.
    stack.Apply(changes[5]);
    EXPECT_EQ(Rgba(1, 2, 3, 4), stack.Top().color.GetUInt32());
}
