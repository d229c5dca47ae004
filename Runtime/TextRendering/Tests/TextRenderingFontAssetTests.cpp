/*
 * Tests how a font looks characters up and what survives being stored and read back. Fonts are
 * built in memory, then written with WriteTestFont and read with ReadTestFont, or read from the
 * bytes of an OldGridFontLayout through a SafeReadTransfer. The tests call RebuildCharacterLookups
 * or OnAfterLoad before they ask for a character's width. Fonts go through the fixture's Keep,
 * except those read from cut data, which their test destroys itself.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Graphics/Tests/TextureTestDevice.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Serialize/Tests/SerializedFileTestWriter.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/TextRendering/Tests/TextRenderingFontFixture.h"
#include "Runtime/TextRendering/Tests/TextRenderingTestSupport.h"

namespace
{
// The same number serves as the advance and as the rectangle's width, so an expected width tells
// which element a lookup found.
CharacterInfo Glyph(int32_t index, float width, int32_t size = 0)
{
    CharacterInfo info;
    info.index = index;
    info.width = width;
    info.size = size;
    info.vert = Rectf{0, 0, width, -10};
    return info;
}

class TextRenderingFontAsset : public TextRenderingFontFixture
{
};

TEST_F(TextRenderingFontAsset, CharacterIndexFollowsCaseConversionAndStartOffset)
{
    Font* font = Keep(MakeTestFont());
    // By the expected values, modes 1 and 2 convert the low byte, taken as signed, to upper or
    // lower case, and the offset is then subtracted. In mode 1, 'a' gives 65 - 32 = 33, 0x141 is
    // cut to 0x41 and gives 33 too, and 0xE9 becomes -23 and gives -55. The other modes here keep
    // the whole code, so 0x141 gives 0x121.
    struct Case
    {
        int32_t convert, offset;
        uint32_t code;
        int32_t index;
    } cases[] = {
        {1, 32, 'a', 33},      {1, 32, 'A', 33},        {1, 32, 0x141, 33},     {1, 32, 0xE9, -55},
        {1, 32, 'z', 58},      {2, 32, 'A', 65},        {2, 32, 'a', 65},       {2, 0, 0x15A, 'z'},
        {0, 32, 0x141, 0x121}, {-2, 0, 0x4E2D, 0x4E2D}, {5, 10, 'a', 'a' - 10},
    };
    for (const Case& c : cases)
    {
        font->SetConvertCase(c.convert);
        font->SetAsciiStartOffset(c.offset);
        EXPECT_EQ(c.index, font->CharacterToIndex(c.code)) << c.convert << " " << c.code;
    }
}

TEST_F(TextRenderingFontAsset, LookupsKeepTheirOwnRulesForDuplicatesAndMissingIndices)
{
    Font* font = Keep(MakeTestFont());
    Font::CharacterInfos& rects = font->GetCharacterRects();
    rects = {Glyph(65, 5), Glyph(65, 6), Glyph(300, 7), Glyph(300, 8)};
    // These three fill positions 4 to 6, so that the glyph with index -1 lands at position 7.
    for (int i = 0; i < 3; ++i)
        rects.push_back(Glyph(200 + i, 1));
    rects.push_back(Glyph(-1, 9));
    // Widths come back multiplied by this factor. The two glyphs for 65 would give 7.5 and 9, the
    // two for 300 would give 10.5 and 12, so each expected width below points to one element.
    font->SetKerningFactor(1.5f);
    font->RebuildCharacterLookups();
    // The direct table keeps the later element, the keyed list the first.
    EXPECT_FLOAT_EQ(9.0f, font->GetCharacterWidth('A'));
    EXPECT_FLOAT_EQ(10.5f, font->GetCharacterWidth(300));
    // The rebuild has replaced the index -1 by the element's position. Character 7 then finds it,
    // with a width of 9 * 1.5 = 13.5.
    EXPECT_EQ(7, rects[7].index);
    EXPECT_FLOAT_EQ(13.5f, font->GetCharacterWidth(7));
    EXPECT_FLOAT_EQ(0.0f, font->GetCharacterWidth(66));
    EXPECT_TRUE(font->HasCharacter('A'));
    EXPECT_FALSE(font->HasCharacter('B'));
    EXPECT_FALSE(font->HasCharacter(301));

    Rectf vert, uv;
    // Starts as true so that the false below proves the call wrote it for a missing character.
    bool flipped = true;
    font->GetCharacterRenderInfo(999, 0, 0, vert, uv, flipped);
    EXPECT_EQ((Rectf{0, 0, 0, 0}), vert);
    EXPECT_FALSE(flipped);

    // A static font refuses overrides, except its own size.
    font->SetFontSize(16);
    {
        BaseClassesLogCapture log;
        // Refusing the override means an error and the width at the font's own size, not a width
        // of 0.
        EXPECT_FLOAT_EQ(9.0f, font->GetCharacterWidth('A', 20, 0));
        ASSERT_EQ(1u, log.Errors().size());
        EXPECT_EQ("Font size and style overrides are only supported for dynamic fonts.", log.Errors()[0]);
    }
    {
        BaseClassesLogCapture log;
        EXPECT_FLOAT_EQ(9.0f, font->GetCharacterWidth('A', 16, 0));
        EXPECT_TRUE(log.Errors().empty());
    }
    // The argument is an eighth of the line spacing (0.0125 / 0.1), and an eighth of the font size
    // of 16 is 2.
    EXPECT_FLOAT_EQ(2.0f, font->ScaleLineHeight(0.0125f * font->GetLineSpacing() / 0.1f));
}

TEST_F(TextRenderingFontAsset, KerningGivenUnsortedIsSortedWithTheLastOfARepeatedPair)
{
    Font* written = Keep(MakeTestFont());
    // The pairs are out of order and 'W', 'a' comes twice, so five entries have to come back as
    // four in strictly rising order, with -1 from the later entry instead of -2.
    const Font::KerningEntry pairs[] = {
        {{'W', 'a'}, -2.0f}, {{'A', 'V'}, -3.0f}, {{'W', 'a'}, -1.0f}, {{'A', 'T'}, -4.0f}, {{1, 0xFFFF}, 0.5f}};
    written->GetKerningValues().assign(std::begin(pairs), std::end(pairs));
    Font* font = Keep(ReadTestFont(WriteTestFont(*written)));
    const auto& values = font->GetKerningValues();
    ASSERT_EQ(4u, values.size());
    for (size_t i = 1; i < values.size(); ++i)
        EXPECT_LT(values[i - 1].first, values[i].first);
    EXPECT_FLOAT_EQ(-1.0f, font->GetKerning('W', 'a'));
    EXPECT_FLOAT_EQ(-3.0f, font->GetKerning('A', 'V'));
    EXPECT_FLOAT_EQ(-4.0f, font->GetKerning('A', 'T'));
    EXPECT_FLOAT_EQ(0.5f, font->GetKerning(1, 0xFFFF));
    // A pair is ordered: 'V' before 'A' has no entry although 'A' before 'V' has one, and a
    // missing pair gives 0.
    EXPECT_FLOAT_EQ(0.0f, font->GetKerning('V', 'A'));
}

TEST_F(TextRenderingFontAsset, StaticFontRoundTripKeepsEveryStoredField)
{
    Font* written = Keep(MakeTestFont());
    written->SetName("Hud");
    written->SetAsciiStartOffset(32);
    written->SetLineSpacing(18.5f);
    written->SetFontSize(16);
    written->SetAscent(12.25f);
    written->SetDefaultStyle(2);
    written->SetFontRenderingMode(3);
    written->SetCharacterPadding(2);
    CharacterInfo glyph = Glyph(33, 9);
    glyph.uv = Rectf{0.25f, 0.5f, 0.125f, -0.0625f};
    glyph.flipped = true;
    written->GetCharacterRects() = {glyph};
    written->GetFontNames() = {"Hud Sans", "Other"};
    Font* font = Keep(ReadTestFont(WriteTestFont(*written)));
    EXPECT_STREQ("Hud", font->GetName());
    EXPECT_EQ(32, font->GetAsciiStartOffset());
    // Compared exactly, not within a tolerance: storing and reading a float must not change its
    // value.
    EXPECT_EQ(18.5f, font->GetLineSpacing());
    EXPECT_EQ(16, font->GetFontSize());
    EXPECT_EQ(12.25f, font->GetAscent());
    EXPECT_EQ(2u, font->GetDefaultStyle());
    EXPECT_EQ(3, font->GetFontRenderingMode());
    EXPECT_EQ(2, font->GetCharacterPadding());
    ASSERT_EQ(1u, font->GetCharacterRects().size());
    EXPECT_EQ(glyph.uv, font->GetCharacterRects()[0].uv);
    EXPECT_TRUE(font->GetCharacterRects()[0].flipped);
    EXPECT_EQ(2u, font->GetFontNames().size());
    font->OnAfterLoad(1);
    // 'A' is 65, and 65 - 32 = 33 is the index of the stored glyph, so this width also depends on
    // the start offset having survived.
    EXPECT_FLOAT_EQ(9.0f, font->GetCharacterWidth('A'));
}

// The stored layout of the first versions: a grid font of equal cells.
struct OldGridFontLayout
{
    // Passed to SetVersion, so a test can present the same fields as an older file by lowering it.
    int version = 3;
    ConstString name;
    int32_t asciiStartOffset = 0;
    float kerning = 1.0f;
    float lineSpacing = 15.0f;
    int32_t characterSpacing = 1, characterPadding = 0, convertCase = 0;
    PPtr<Object> material;
    std::vector<CharacterInfo> rects;
    PPtr<Object> texture;
    TransferTraits::StoredMap<Font::KerningEntry> kerningValues;
    float pixelScale = 0.1f;
    bool gridFont = true;
    int32_t countX = 16, countY = 16;
    std::vector<std::pair<int32_t, float>> perCharacterKerning;

    template <class T>
    void Transfer(T& t)
    {
        // The type tree and the bytes in SafeReadOld both come from this one method, so they agree
        // on order, names and alignment. The names are those of the stored format and must stay as
        // they are.
        t.SetVersion(version);
        t.Transfer(name, "m_Name");
        // A string can end at any byte, as can the bool further down, so the stream is aligned
        // after each of them before the wider fields go on.
        t.Align();
        t.Transfer(asciiStartOffset, "m_AsciiStartOffset");
        t.Transfer(kerning, "m_Kerning");
        t.Transfer(lineSpacing, "m_LineSpacing");
        t.Transfer(characterSpacing, "m_CharacterSpacing");
        t.Transfer(characterPadding, "m_CharacterPadding");
        t.Transfer(convertCase, "m_ConvertCase");
        t.Transfer(material, "m_DefaultMaterial");
        t.Transfer(rects, "m_CharacterRects");
        t.Transfer(texture, "m_Texture");
        t.Transfer(kerningValues, "m_KerningValues");
        t.Transfer(pixelScale, "m_PixelScale");
        t.Transfer(gridFont, "m_GridFont");
        t.Align();
        t.Transfer(countX, "m_FontCountX");
        t.Transfer(countY, "m_FontCountY");
        t.Transfer(perCharacterKerning, "m_PerCharacterKerning");
    }
};

// Reads an old record into a present Font, with a type tree that describes the bytes as they were
// stored. OnAfterLoad is left to the caller, because a texture has to be set between the read and
// that call to take part in the conversion.
Font* SafeReadOld(OldGridFontLayout& layout)
{
    TypeTree tree;
    GenerateRecordTree(layout, "Font", tree);
    const std::vector<uint8_t> bytes = SerializeWrite(layout);
    Font* font = MakeTestFont();
    SerializeTestBytes source(bytes, 16);
    SafeReadTransfer transfer(tree.Root(), 0, bytes.size(), 0, kMemTempAlloc);
    transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
    font->VirtualTransferSafeRead(transfer);
    // Ended while the source and its bytes are still alive, since both are locals that go away at
    // the return.
    transfer.GetCachedReader().End();
    return font;
}

TEST_F(TextRenderingFontAsset, OlderGridFontsAreConvertedToCharacterRectangles)
{
    TextureRecordingDevice device;
    ScopedTextureDevice scope(device);
    Texture2D* texture = MakeLiveObject<Texture2D>();
    // 256 pixels over 16 columns make cells of 16 pixels, the factor behind the expected sizes
    // below.
    ASSERT_TRUE(texture->InitTexture(256, 256, kTexFormatAlpha8, 0, 1));

    OldGridFontLayout layout;
    layout.asciiStartOffset = 32;
    // The last pair naming a cell sets its width.
    layout.perCharacterKerning = {{33, 0.5f}, {33, 0.25f}, {32 + 300, 0.75f}};
    // The pairs name characters, not cells: 33 less the start offset of 32 is cell 1, and 332
    // gives 300, which lies outside the 256 cells and must do no harm.
    Font* font = Keep(SafeReadOld(layout));
    ASSERT_EQ(256u, font->GetCharacterRects().size());
    // Cell 17 is column 1 of row 1. Cells run down from the top while the texture's v runs
    // upwards, so the lower edge of the cell is at 1 - 2 / 16.
    const CharacterInfo& cell17 = font->GetCharacterRects()[17];
    EXPECT_EQ(17, cell17.index);
    EXPECT_FLOAT_EQ(1.0f / 16.0f, cell17.uv.x);
    EXPECT_FLOAT_EQ(1.0f - 2.0f / 16.0f, cell17.uv.y);
    // The conversion takes two steps, because the cell size in pixels needs the texture. The read
    // leaves the grid's 16 as a negative scale, and OnAfterLoad then finds 256 / 16 = 16 pixels
    // per cell and sets the scale to 1 / 16.
    EXPECT_FLOAT_EQ(-16.0f, font->GetPixelScale());
    font->SetTexture(texture);
    font->OnAfterLoad(1);
    EXPECT_FLOAT_EQ(1.0f / 16.0f, font->GetPixelScale());
    EXPECT_EQ((Rectf{0, 0, 16, -16}), font->GetCharacterRects()[17].vert);
    EXPECT_FLOAT_EQ(16.0f, font->GetCharacterRects()[17].width);
    // The later pair for character 33 gives 0.25 * 16 = 4, where the first would give 8. The '!'
    // below is that same character, so it reaches cell 1 through the start offset.
    EXPECT_FLOAT_EQ(4.0f, font->GetCharacterRects()[1].width);
    EXPECT_FLOAT_EQ(15.0f * 16.0f, font->GetLineSpacing());
    EXPECT_FLOAT_EQ(4.0f, font->GetCharacterWidth('!'));

    // Without a texture the scale is 1.
    OldGridFontLayout bare;
    // 4 columns by 2 rows give 8 cells, and with a scale of 1 each rectangle measures 1 by 1.
    bare.countX = 4;
    bare.countY = 2;
    Font* plain = Keep(SafeReadOld(bare));
    plain->OnAfterLoad(1);
    EXPECT_EQ(8u, plain->GetCharacterRects().size());
    EXPECT_FLOAT_EQ(1.0f, plain->GetPixelScale());
    EXPECT_EQ((Rectf{0, 0, 1, -1}), plain->GetCharacterRects()[3].vert);

    // A first-version file keeps one more pixel between lines.
    OldGridFontLayout first;
    first.version = 1;
    // With no grid to convert, the step from the default spacing of 15 to 16 comes from the
    // version alone.
    first.gridFont = false;
    Font* old = Keep(SafeReadOld(first));
    EXPECT_FLOAT_EQ(16.0f, old->GetLineSpacing());
    // The test made this texture itself, so it destroys it here, while the recording device is
    // still in place.
    DestroySingleObject(texture);
}

TEST_F(TextRenderingFontAsset, DamagedStoredFontsAreRefusedAndLeftEmpty)
{
    // Each entry breaks one field of a font that is otherwise the same, so a refusal points to
    // that field. The name with a zero is built with its length of 4, since the bare literal would
    // end at "Hu".
    const struct
    {
        const char* what;
        void (*damage)(Font&);
    } cases[] = {
        {"negative size", [](Font& f) { f.SetFontSize(-3); }},
        {"huge size", [](Font& f) { f.SetFontSize(1 << 20); }},
        {"negative padding", [](Font& f) { f.SetCharacterPadding(-5); }},
        {"huge spacing", [](Font& f) { f.SetCharacterSpacing(100000); }},
        {"nan rectangle", [](Font& f) { f.GetCharacterRects()[0].uv.width = std::numeric_limits<float>::quiet_NaN(); }},
        {"infinite width", [](Font& f) { f.GetCharacterRects()[0].width = std::numeric_limits<float>::infinity(); }},
        {"name with a zero", [](Font& f) { f.GetFontNames()[0] = std::string("Hu\0d", 4); }},
        {"overlong name", [](Font& f) { f.GetFontNames()[0] = std::string(5000, 'n'); }},
        {"nan kerning",
         [](Font& f) {
             f.GetKerningValues().push_back({{1, 2}, std::numeric_limits<float>::quiet_NaN()});
         }},
        {"nan line spacing", [](Font& f) { f.SetLineSpacing(std::numeric_limits<float>::quiet_NaN()); }},
        {"too many fallback fonts", [](Font& f) { f.GetFallbackFonts().resize(300); }},
    };
    for (const auto& c : cases)
    {
        Font* written = Keep(MakeTestFont());
        // Gives the damage functions an element 0 to change, and gives the checks for emptiness
        // something that must have been dropped.
        written->GetCharacterRects() = {Glyph(65, 4)};
        written->GetFontNames() = {"Hud"};
        c.damage(*written);
        BaseClassesLogCapture log;
        Font* font = Keep(ReadTestFont(WriteTestFont(*written)));
        // An assertion that ends the test, because the next line reads the first error and needs
        // it to exist.
        ASSERT_EQ(1u, log.Errors().size()) << c.what;
        EXPECT_EQ("The font's stored data is damaged; the font is left empty.", log.Errors()[0]);
        EXPECT_TRUE(font->GetCharacterRects().empty()) << c.what;
        EXPECT_TRUE(font->GetFontNames().empty()) << c.what;
        EXPECT_EQ(0, font->GetFontSize());
        // Loading must also cope with the emptied font and must not bring the glyph back.
        font->OnAfterLoad(1);
        EXPECT_FALSE(font->HasCharacter('A'));
    }
    // A grid claiming more cells than any font has.
    OldGridFontLayout grid;
    // The product of the two counts is 10,000,000,000, which does not fit in 32 bits. The read has
    // to refuse the grid without making rectangles for it.
    grid.countX = 100000;
    grid.countY = 100000;
    BaseClassesLogCapture log;
    Font* font = Keep(SafeReadOld(grid));
    EXPECT_EQ(1u, log.Errors().size());
    EXPECT_TRUE(font->GetCharacterRects().empty());
    // Truncated data: every cut of a stored font reads as a font or an empty one.
    Font* written = Keep(MakeTestFont());
    written->GetCharacterRects() = {Glyph(65, 4), Glyph(300, 5)};
    written->GetFontNames() = {"Hud"};
    const std::vector<uint8_t> bytes = WriteTestFont(*written);
    // Cuts fall at 0, 3, 6 and so on. A step of 3 shares no factor with 4, so they meet every
    // offset within a 4-byte field, and the first leaves no data at all.
    for (size_t cut = 0; cut < bytes.size(); cut += 3)
    {
        // Captured but not checked, since the test does not say which cuts must report an error.
        BaseClassesLogCapture quiet;
        Font* cutFont = ReadTestFont(std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut));
        cutFont->OnAfterLoad(1);
        // Two glyphs were stored, so a cut may lose some but must not lead to more.
        EXPECT_LE(cutFont->GetCharacterRects().size(), 2u);
        DestroyTestFont(cutFont);
    }
}
}  // namespace
