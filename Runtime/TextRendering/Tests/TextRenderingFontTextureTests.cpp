/*
 * Checks how a dynamic font packs glyphs into its texture, and what happens when the texture is
 * full. A request renders and packs the missing glyphs; on overflow the font drops glyphs of
 * earlier frames, may grow the texture, and tries again. The fixture installs callbacks that count
 * the text refreshes and rebuild notices into file-level counters, and a time manager whose update
 * starts a new frame. Tests therefore fill the texture, decide whether the frame advances, then
 * ask for more and compare counters, records and pixels.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Tests/TextureTestDevice.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/ScriptingTestSupport.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/TextRendering/Tests/TextRenderingTestSupport.h"
#include "Runtime/TextRendering/TextFormat.h"
#include "Runtime/TextRendering/TextRenderingModule.h"

namespace
{
// Counted by the callbacks below and zeroed in SetUp, so a test sees its own events.
int g_Refreshes = 0;
int g_Rebuilt = 0;
Font* g_Nested = nullptr;
std::vector<uint16_t> g_NestedText;

// Stands in for the texts that redraw after a rebuild. With g_Nested set it asks for more glyphs
// from inside the refresh, once.
void CountRefresh()
{
    ++g_Refreshes;
    // A text refreshed during a rebuild asks for glyphs that overflow again.
    if (g_Nested != nullptr)
    {
        Font* font = g_Nested;
        // Cleared before the request, because that request refreshes again and would otherwise
        // call itself without end.
        g_Nested = nullptr;
        font->CacheGlyphsForText(g_NestedText.data(), int32_t(g_NestedText.size()), 70, 0);
    }
}

void CountRebuilt(Font&)
{
    ++g_Rebuilt;
}

// Widens byte by byte, so it is right for ASCII, which is what the tests pass.
std::vector<uint16_t> Text(const std::string& text)
{
    return std::vector<uint16_t>(text.begin(), text.end());
}

// Codes 33 to 126, 94 characters in all; the space is left out because it has no pixels.
std::vector<uint16_t> PrintableAscii()
{
    std::vector<uint16_t> text;
    for (uint16_t c = 33; c < 127; ++c)
        text.push_back(c);
    return text;
}

class TextRenderingFontTexture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureEngineClassesInitialized();
        // The font judges a glyph's age by frame, so a time manager has to be in its slot before
        // glyphs are requested.
        m_Time = MakeLiveObject<TimeManager>();
        SetManagerSlot(kTimeManagerSlot, m_Time);
        SetTextRefreshCallback(&CountRefresh);
        SetFontTextureRebuiltCallback(&CountRebuilt);
        g_Refreshes = g_Rebuilt = 0;
    }
    void TearDown() override
    {
        // The callbacks go first, so that nothing done during the cleanup reaches them. Fonts are
        // destroyed before the textures they refer to, and the time manager last.
        SetTextRefreshCallback(nullptr);
        SetFontTextureRebuiltCallback(nullptr);
        for (Font* font : m_Fonts)
            DestroyTestFont(font);
        for (Texture2D* texture : m_Textures)
            DestroySingleObject(texture);
        SetManagerSlot(kTimeManagerSlot, nullptr);
        DestroySingleObject(m_Time);
    }
    // Makes a font that is ready to cache glyphs. Padding is clear space around a bitmap inside
    // its texture rectangle; spacing is extra room in the packed area.
    Font* MakeFont(int size, int padding = 0, int spacing = 1)
    {
        Font* font = MakeDynamicTestFont("DejaVuSans.ttf", size);
        m_Fonts.push_back(font);
        font->SetCharacterPadding(padding);
        font->SetCharacterSpacing(spacing);
        Texture2D* texture = MakeLiveObject<Texture2D>();
        m_Textures.push_back(texture);
        // The texture has to be assigned before the reset, which gives it its size, 256 x 256 with
        // the default limits.
        font->SetTexture(texture);
        LoadFontFaces(*font);
        EXPECT_TRUE(font->ResetCachedTexture());
        return font;
    }
    Texture2D* TextureOf(Font& font) { return static_cast<Texture2D*>(static_cast<Texture*>(font.GetTexturePPtr())); }
    // Every glyph's texture rectangle lies inside the texture that exists.
    void ExpectGlyphsInside(Font& font)
    {
        Texture2D* texture = TextureOf(font);
        const float w = float(texture->GetDataWidth()), h = float(texture->GetDataHeight());
        for (const CharacterInfo& info : font.GetCharacterRects())
        {
            // uv.height is negative: uv.y is the high edge and uv.y + uv.height the low one. So y
            // is checked against the texture's height and the sum against 0, with 0.01 pixel for
            // rounding.
            EXPECT_GE(info.uv.x, 0.0f);
            EXPECT_LE((info.uv.x + info.uv.width) * w, w + 0.01f);
            EXPECT_LE(info.uv.y * h, h + 0.01f);
            EXPECT_GE((info.uv.y + info.uv.height) * h, -0.01f);
        }
    }

    // Declared before m_Scope, which refers to it: members are destroyed in reverse order, so the
    // scope ends while the device still exists.
    TextureRecordingDevice m_Device;
    ScopedTextureDevice m_Scope{m_Device};
    TimeManager* m_Time = nullptr;
    std::vector<Font*> m_Fonts;
    std::vector<Texture2D*> m_Textures;
};

TEST_F(TextRenderingFontTexture, CachedGlyphsSitInTheTextureAsFreeTypeRendersThem)
{
    Font* font = MakeFont(32, 2, 1);
    // Holds a repeated letter and a space, so the request also covers a character already cached
    // and one without pixels.
    const std::vector<uint16_t> text = Text("Ag A");
    ASSERT_TRUE(font->CacheGlyphsForText(text.data(), int32_t(text.size()), 0, 0));
    Texture2D* texture = TextureOf(*font);
    EXPECT_EQ(kTexFormatAlpha8, texture->GetTextureFormat());
    ImageRef image;
    ASSERT_TRUE(texture->GetWritableImage(image, 0, 0));
    for (uint16_t code : {uint16_t('A'), uint16_t('g')})
    {
        ASSERT_TRUE(font->HasCharacterInTexture(code, 0, 0));
        // The table is indexed by code and serves glyphs at the font's own size and plain style.
        const CharacterInfo& info = font->GetCharacterTable()[code];
        GlyphBitmap glyph;
        const uint8_t* pixels = RenderGlyph(*font, code, 0, 0, glyph);
        ASSERT_NE(nullptr, pixels);
        // The vertex rectangle is the unrotated one, grown by the padding.
        EXPECT_EQ(glyph.x - 2, info.vert.x);
        EXPECT_EQ(glyph.y + 2, info.vert.y);
        // Padding of 2 on both sides adds 4 to each dimension.
        EXPECT_EQ(float(glyph.width + 4), info.vert.width);
        EXPECT_EQ(-float(glyph.height + 4), info.vert.height);
        EXPECT_EQ(glyph.advance, info.width);
        // A flipped glyph lies turned in the texture, so its texture width is the bitmap's height
        // and the other way round; the vertex rectangle above is not affected.
        const uint32_t w = info.flipped ? glyph.height : glyph.width, h = info.flipped ? glyph.width : glyph.height;
        EXPECT_FLOAT_EQ(float(w + 4) / 256.0f, info.uv.width);
        EXPECT_FLOAT_EQ(-float(h + 4) / 256.0f, info.uv.height);
        // Turns the uv rectangle back into its low pixel corner. For a 24-row bitmap with uv.y =
        // 28 / 256 the high edge is 28, and 28 - 24 - 4 gives 0.
        const int gx = int(std::lround(info.uv.x * 256.0f));
        const int gy = int(std::lround(info.uv.y * 256.0f)) - int(h) - 4;
        for (uint32_t y = 0; y < glyph.height; ++y)
            for (uint32_t x = 0; x < glyph.width; ++x)
            {
                // A flipped bitmap is turned about its anti-diagonal.
                const uint32_t tx = info.flipped ? glyph.height - 1 - y : x;
                // For a flipped bitmap 10 wide and 20 high, pixel (0, 0) lands at (19, 9). The
                // added 2 in the comparison below steps over the padding.
                const uint32_t ty = info.flipped ? glyph.width - 1 - x : y;
                ASSERT_EQ(pixels[y * glyph.pitch + x], image.GetRowPtr(gy + 2 + int(ty))[gx + 2 + int(tx)])
                    << char(code) << " " << x << "," << y;
            }
        // The padding around the bitmap stays clear.
        EXPECT_EQ(0, image.GetRowPtr(gy)[gx]);
        EXPECT_EQ(0, image.GetRowPtr(gy + 1)[gx + 1]);
    }
    // The first glyph of a cell sits at its corner.
    ASSERT_FALSE(font->GetPackedRects().empty());
    EXPECT_EQ(0, font->GetPackedRects()[0].x);
    EXPECT_EQ(0, font->GetPackedRects()[0].y);
    // A space is packed as spacing and padding only.
    EXPECT_TRUE(font->HasCharacterInTexture(' ', 0, 0));
    // At another size the glyph goes to the keyed list.
    EXPECT_FALSE(font->HasCharacterInTexture('A', 20, 0));
    ASSERT_TRUE(font->CacheGlyphsForText(text.data(), 1, 20, 1));
    EXPECT_TRUE(font->HasCharacterInTexture('A', 20, 1));
    // Size 32 given outright is the font's own size and finds the glyph that was cached with size
    // 0.
    EXPECT_TRUE(font->HasCharacterInTexture('A', 32, 0));
    // Everything fitted, so no text had to be refreshed.
    EXPECT_EQ(0, g_Refreshes);
}

TEST_F(TextRenderingFontTexture, OneWalkCachesEachSizeAndStyleOfARepeatedCharacter)
{
    // The same letters again after a size and a style change: each run's
    // glyphs are rendered at its own size and style.
    Font* font = MakeFont(32, 2, 1);
    // The runs are own size, size 20, own size, bold and own size again. A cache that remembered
    // just the character code would skip the letters after the first run.
    const std::vector<uint16_t> text = Text("abab<size=20>abab</size><b>ab</b>ab");
    TextFormatChanges changes;
    ParseRichText(text.data(), int32_t(text.size()), changes, 1.0f);
    // The parsed changes go in with the text, and the walk switches size and style where they say
    // so.
    ASSERT_TRUE(
        font->CacheGlyphsForText(text.data(), int32_t(text.size()), 0, 0, changes.data(), int32_t(changes.size())));
    for (uint16_t code : {uint16_t('a'), uint16_t('b')})
    {
        EXPECT_TRUE(font->HasCharacterInTexture(code, 0, 0)) << char(code);
        EXPECT_TRUE(font->HasCharacterInTexture(code, 20, 0)) << char(code);
        EXPECT_TRUE(font->HasCharacterInTexture(code, 0, 1)) << char(code);
    }
}

TEST_F(TextRenderingFontTexture, CellsAndGrowthFollowTheFontSize)
{
    Font* font = MakeFont(16);
    EXPECT_EQ(128u, font->GetCellSize());
    // Starting from 256 x 256, growth doubles the height when both sides are equal and the width
    // otherwise.
    const std::pair<uint32_t, uint32_t> sizes[] = {{256, 512}, {512, 512}, {512, 1024}, {1024, 1024}};
    for (const auto& size : sizes)
    {
        font->GrowTexture(16);
        EXPECT_EQ(size.first, font->GetTexWidth());
        EXPECT_EQ(size.second, font->GetTexHeight());
    }
    font->GrowTexture(100);
    // The cell is chosen from the size passed in, not from the font's own 16, so large glyphs get
    // cells that can hold them.
    EXPECT_EQ(512u, font->GetCellSize());
    // A static font caches nothing and is always complete.
    Font* fixed = MakeTestFont();
    m_Fonts.push_back(fixed);
    const std::vector<uint16_t> text = Text("abc");
    EXPECT_TRUE(fixed->CacheGlyphsForText(text.data(), 3, 0, 0));
    EXPECT_TRUE(fixed->GetCharacterRects().empty());
    EXPECT_TRUE(fixed->ResetCachedTexture());
}

// Fills the font's texture with glyphs of the current frame up to its last cell.
void FillToTheLastCell(Font& font)
{
    // Each pass uses a new size, so its glyphs are not cached yet and take more room. The loop
    // stops on reaching cell 3, the last of the four, before anything overflows.
    const std::vector<uint16_t> text = PrintableAscii();
    for (int size = 16; font.GetCellIndex() < 3 && size < 64; ++size)
        ASSERT_TRUE(font.CacheGlyphsForText(text.data(), int32_t(text.size()), size, 0));
    ASSERT_EQ(3u, font.GetCellIndex());
    // A rebuild during the filling would spoil the counts that the callers check, so there must
    // have been none.
    ASSERT_EQ(0, g_Refreshes);
}

TEST_F(TextRenderingFontTexture, AFullTextureEvictsGlyphsOfEarlierFramesAndRetries)
{
    Font* font = MakeFont(16);
    // 4 cells of 128 pixels in 256 x 256.
    EXPECT_EQ(128u, font->GetCellSize());
    FillToTheLastCell(*font);
    // The filling starts at size 16, the font's own, so '!' has a table entry now; the check after
    // the overflow needs that as its starting point.
    EXPECT_GT(font->GetCharacterTable()['!'].width, 0.0f);

    // Starts a new frame. Without it all the glyphs would count as in use and none could be
    // evicted.
    m_Time->Update();
    const std::vector<uint16_t> text = PrintableAscii();
    ASSERT_TRUE(font->CacheGlyphsForText(text.data(), int32_t(text.size()), 40, 0));
    // One request, one refresh and one notice, however many resets it took.
    EXPECT_EQ(1, g_Refreshes);
    EXPECT_EQ(1, g_Rebuilt);
    // Glyphs of the earlier frame are gone; this frame's are all there.
    EXPECT_EQ(0.0f, font->GetCharacterTable()['!'].width);
    for (uint16_t c : text)
        EXPECT_TRUE(font->HasCharacterInTexture(c, 40, 0)) << char(c);
    // One record per requested character shows that the retries left neither duplicates nor old
    // glyphs behind.
    EXPECT_EQ(text.size(), font->GetCharacterRects().size());
    // The retried set was large: the texture grew, height first.
    EXPECT_GE(font->GetTexHeight(), 512u);
    EXPECT_GE(font->GetTexHeight(), font->GetTexWidth());
    ExpectGlyphsInside(*font);
}

TEST_F(TextRenderingFontTexture, OneRebuildNoticePerOutermostRebuild)
{
    Font* font = MakeFont(16);
    FillToTheLastCell(*font);
    // As above, the glyphs packed so far must become old for the first rebuild to drop them.
    m_Time->Update();
    g_Nested = font;
    g_NestedText = PrintableAscii();
    const std::vector<uint16_t> text = PrintableAscii();
    // The refresh of the first rebuild asks for glyphs that rebuild again.
    ASSERT_TRUE(font->CacheGlyphsForText(text.data(), int32_t(text.size()), 40, 0));
    // The outer rebuild refreshes once and the nested one at size 70 once more. The notice waits
    // for the outermost rebuild to end, when the depth is back at 0.
    EXPECT_EQ(2, g_Refreshes);
    EXPECT_EQ(1, g_Rebuilt);
    EXPECT_EQ(0, Font::GetTextureRebuildDepth());
}

TEST_F(TextRenderingFontTexture, AFailedResetAtTheLimitNeverPacksOutsideTheTexture)
{
    Font* font = MakeFont(16);
    // A low limit makes the failure reachable in a few steps: 256 x 512 still fits, 512 x 512 is
    // the most allowed.
    GetGraphicsCaps().maxTextureSize = 512;
    font->GrowTexture(16);
    ASSERT_TRUE(font->ResetCachedTexture());
    EXPECT_EQ(512, TextureOf(*font)->GetDataHeight());
    // The first of these two calls reaches 512 x 512 and the second asks for more than the limit,
    // so the next reset has to fail.
    font->GrowTexture(16);
    font->GrowTexture(16);
    {
        BaseClassesLogCapture log;
        EXPECT_FALSE(font->ResetCachedTexture());
        ASSERT_EQ(1u, log.Errors().size());
        EXPECT_EQ(
            "Failed to generate dynamic font texture, because all the needed characters do not fit onto a "
            "single texture. Try using less text or a smaller font size.",
            log.Errors()[0]);
    }
    // The planned size is back within the limit after the failure, which is what lets a later
    // reset succeed.
    EXPECT_EQ(512u, font->GetTexWidth());
    EXPECT_EQ(512u, font->GetTexHeight());
    // The texture keeps its former size; glyphs go into it, not beyond.
    EXPECT_EQ(256, TextureOf(*font)->GetDataWidth());
    EXPECT_TRUE(font->GetCharacterRects().empty());
    const std::vector<uint16_t> small = Text("abc");
    ASSERT_TRUE(font->CacheGlyphsForText(small.data(), 3, 0, 0));
    ExpectGlyphsInside(*font);
    // Whole pixels at a width of 256 prove that the uvs were divided by the real texture's width.
    // Divided by the planned 512, a glyph at x = 3 would come out as 1.5.
    for (const CharacterInfo& info : font->GetCharacterRects())
        EXPECT_FLOAT_EQ(std::round(info.uv.x * 256.0f), info.uv.x * 256.0f);
    // The next reset succeeds and makes the texture anew.
    ASSERT_TRUE(font->ResetCachedTexture());
    EXPECT_EQ(512, TextureOf(*font)->GetDataWidth());
    EXPECT_EQ(512, TextureOf(*font)->GetDataHeight());
    ExpectGlyphsInside(*font);
    // Past the limit the request fails.
    const std::vector<uint16_t> huge = PrintableAscii();
    ConsoleCapture console;
    // 94 glyphs at 200 pixels cannot fit into 512 x 512 and all belong to the same request, so
    // there is nothing to evict. The glyphs that remain must still lie inside.
    EXPECT_FALSE(font->CacheGlyphsForText(huge.data(), int32_t(huge.size()), 200, 0));
    ExpectGlyphsInside(*font);
}

TEST_F(TextRenderingFontTexture, CharactersNoFaceDrawsTakeSpaceButNoPixels)
{
    Font* font = MakeFont(16, 1, 2);
    // No face of the font or its fallbacks has these.
    const std::vector<uint16_t> text = {0x4E2D, 0x7F};
    ASSERT_TRUE(font->CacheGlyphsForText(text.data(), 2, 0, 0));
    ASSERT_EQ(2u, font->GetCharacterRects().size());
    const CharacterInfo& keyed = font->GetCharacterRects()[0];
    EXPECT_EQ(0.0f, keyed.width);
    // With no bitmap just the padding of 1 on each side is left: x = -1, y = 1, and 2 pixels in
    // each direction.
    EXPECT_EQ((Rectf{-1, 1, 2, -2}), keyed.vert);
    ASSERT_EQ(2u, font->GetPackedRects().size());
    // Padding of 1 on both sides plus spacing of 2 makes 4.
    EXPECT_EQ(4, font->GetPackedRects()[0].width);
    EXPECT_TRUE(font->HasCharacterInTexture(0x4E2D, 0, 0));
    // Unlike 0x4E2D, this code is below 256 and is reported as not in the texture, although a
    // rectangle was packed for it. It is therefore the code that would be packed again and again
    // if its absence were not remembered.
    EXPECT_FALSE(font->HasCharacterInTexture(0x7F, 0, 0));
    // Their absence is remembered: later requests, frames and texture resets
    // neither look them up nor pack them again.
    for (int frame = 0; frame < 3; ++frame)
    {
        m_Time->Update();
        ASSERT_TRUE(font->CacheGlyphsForText(text.data(), 2, 0, 0));
        EXPECT_EQ(2u, font->GetCharacterRects().size());
        EXPECT_EQ(2u, font->GetPackedRects().size());
    }
    ASSERT_TRUE(font->ResetCachedTexture());
    ASSERT_TRUE(font->CacheGlyphsForText(text.data(), 2, 0, 0));
    // The reset dropped the records, and the new request succeeds without making any.
    EXPECT_TRUE(font->GetCharacterRects().empty());
    // Until a font changes: then they are tried once more.
    LoadFontFaces(*font);
    ASSERT_TRUE(font->CacheGlyphsForText(text.data(), 2, 0, 0));
    EXPECT_EQ(2u, font->GetCharacterRects().size());
    // Dynamic fonts report every code from 32 up.
    EXPECT_TRUE(font->HasCharacter(0x4E2D));
    // Code 31 is just under the limit. The answer does not depend on the faces, as 0x4E2D has no
    // glyph in them.
    EXPECT_FALSE(font->HasCharacter(31));
}

TEST_F(TextRenderingFontTexture, KeyedGlyphsOfThisFrameSurviveAReset)
{
    Font* font = MakeFont(16);
    // Above code 255, another size, another style: all of the keyed list.
    const std::vector<uint16_t> keyed = {0x3A9};
    ASSERT_TRUE(font->CacheGlyphsForText(keyed.data(), 1, 0, 0));
    const std::vector<uint16_t> letter = Text("x");
    ASSERT_TRUE(font->CacheGlyphsForText(letter.data(), 1, 0, 1));
    // The frame is not advanced in this test, so the first two glyphs and the ones filled in here
    // are all in use when the overflow comes.
    FillToTheLastCell(*font);
    // Same frame: the overflow keeps every glyph used so far.
    const std::vector<uint16_t> text = PrintableAscii();
    ASSERT_TRUE(font->CacheGlyphsForText(text.data(), int32_t(text.size()), 40, 0));
    // With nothing to evict, room can only come from growth, and it still counts as one rebuild.
    ASSERT_EQ(1, g_Refreshes);
    EXPECT_TRUE(font->HasCharacterInTexture(0x3A9, 0, 0));
    EXPECT_TRUE(font->HasCharacterInTexture('x', 0, 1));
    // Size 17 comes from the second pass of the filling, which shows that those glyphs survived as
    // well.
    EXPECT_TRUE(font->HasCharacterInTexture('!', 17, 0));
    EXPECT_TRUE(font->HasCharacterInTexture('!', 40, 0));
    ExpectGlyphsInside(*font);
}

TEST_F(TextRenderingFontTexture, AGlyphLargerThanEveryCellEndsThePassAsFull)
{
    // Cells of 128 pixels; a 200-pixel glyph fits none of them.
    Font* font = MakeFont(16);
    const std::vector<uint16_t> text = Text("AW");
    ASSERT_TRUE(font->CacheGlyphsForText(text.data(), 1, 0, 0));
    const size_t packed = font->GetPackedRects().size();
    // Called directly, without the retry of a full request, so the refusal itself can be seen.
    EXPECT_FALSE(font->RenderAndPackCharacter('W', 200, 0));
    // The pass stays in its cell instead of walking through the others, which are no larger; room
    // for smaller glyphs is kept.
    EXPECT_EQ(0u, font->GetCellIndex());
    EXPECT_EQ(packed, font->GetPackedRects().size());
    // A request grows the texture until the glyph fits.
    ASSERT_TRUE(font->CacheGlyphsForText(text.data() + 1, 1, 200, 0));
    EXPECT_TRUE(font->HasCharacterInTexture('W', 200, 0));
    ExpectGlyphsInside(*font);
}

TEST_F(TextRenderingFontTexture, AGlyphNoTextureCanHoldIsRefusedBeforeRendering)
{
    // At 100,000 pixels a glyph's box exceeds the largest glyph texture: it
    // is absent at once (no bitmap of 10^10 pixels), and stays so.
    Font* font = MakeFont(16);
    GlyphBitmap glyph;
    EXPECT_EQ(nullptr, RenderGlyph(*font, 'W', 100000, 0, glyph));
    EXPECT_FALSE(glyph.drawn);
    // The limit counts the padding and spacing around the glyph too.
    EXPECT_NE(nullptr, RenderGlyph(*font, 'W', 100, 0, glyph, 200));
    // The last argument is the largest size allowed for the glyph. A 'W' at 100 pixels is wider
    // than 50 and is refused, while 200 above let it through.
    EXPECT_EQ(nullptr, RenderGlyph(*font, 'W', 100, 0, glyph, 50));
    const std::vector<uint16_t> text = Text("W");
    for (int pass = 0; pass < 3; ++pass)
    {
        // An absent glyph does not make the request fail, and with no overflow reported there is
        // no futile growth. The reset between passes shows that the absence outlives the texture.
        ASSERT_TRUE(font->CacheGlyphsForText(text.data(), 1, 100000, 0));
        ASSERT_TRUE(font->ResetCachedTexture());
    }
    EXPECT_EQ(0, g_Refreshes);
    EXPECT_EQ(0.0f, font->GetCharacterWidth('W', 100000, 0));
}

TEST_F(TextRenderingFontTexture, TheModuleIsPublishedFromStartToShutdown)
{
    // The module may be running already, so its state is noted and restored at the end for the
    // tests that follow.
    TextRendering::ITextRendering* before = GetTextRenderingInterface();
    InitializeTextRenderingModule(nullptr);
    TextRendering::ITextRendering* text = GetTextRenderingInterface();
    ASSERT_NE(nullptr, text);
    Font* font = MakeFont(16);
    const std::vector<uint16_t> word = Text("ii");
    EXPECT_EQ(2, text->GetCharacterIndexForWidth(font, word.data(), 2, 0, 0, 1000.0f));
    // A null font is answered with -1, unlike the 2 above, which means that both characters fit.
    EXPECT_EQ(-1, text->GetCharacterIndexForWidth(nullptr, word.data(), 2, 0, 0, 1000.0f));
    CleanupTextRenderingModule(nullptr);
    EXPECT_EQ(nullptr, GetTextRenderingInterface());
    if (before != nullptr)
        InitializeTextRenderingModule(nullptr);
}

TEST_F(TextRenderingFontTexture, ScriptsHearOfARebuildThroughTheFontsEvent)
{
    ASSERT_TRUE(StartSharedScriptingRuntime());
    // Takes off the fixture's counter, so that the notice reaches the scripts instead.
    SetFontTextureRebuiltCallback(nullptr);
    ScriptingInvocationNoArgs listen(FixtureMethod("FontFixtures", "Listen"));
    listen.InvokeNoOut();
    Font* font = MakeFont(16);
    FillToTheLastCell(*font);
    m_Time->Update();
    const std::vector<uint16_t> text = PrintableAscii();
    ASSERT_TRUE(font->CacheGlyphsForText(text.data(), int32_t(text.size()), 40, 0));
    ScriptingInvocationNoArgs seen(FixtureMethod("FontFixtures", "Seen"));
    // Exactly one entry is expected, so a second notice for the same rebuild would make the text
    // differ.
    EXPECT_EQ("rebuilt 16 True True;", ScriptingStringToUTF8(seen.InvokeNoOut()));
    ScriptingInvocationNoArgs stop(FixtureMethod("FontFixtures", "Stop"));
    // The scripting runtime is shared between tests, so the listener must not stay subscribed.
    stop.InvokeNoOut();
}

TEST_F(TextRenderingFontTexture, IndexForWidthSumsAdvances)
{
    Font* font = MakeFont(16);
    const std::vector<uint16_t> text = Text("iiii");
    // One 'i' is cached before its width is asked for, since the width comes from the cached
    // glyph.
    const float advance = [&]
    {
        font->CacheGlyphsForText(text.data(), 1, 0, 0);
        return font->GetCharacterWidth('i');
    }();
    ASSERT_GT(advance, 0.0f);
    // Two advances fit into 2.5 and a third would end at 3, so the index is 2. When everything
    // fits the result is the length, 4 below, and an empty text gives 0.
    EXPECT_EQ(2, font->GetCharacterIndexForWidth(text.data(), 4, 0, 0, advance * 2.5f));
    EXPECT_EQ(4, font->GetCharacterIndexForWidth(text.data(), 4, 0, 0, 1000.0f));
    EXPECT_EQ(0, font->GetCharacterIndexForWidth(text.data(), 0, 0, 0, 10.0f));
    const std::vector<uint16_t> control = Text("i\ni");
    // A line break is a control character without an advance, so the sum cannot be formed and -1
    // is returned, however wide the limit.
    EXPECT_EQ(-1, font->GetCharacterIndexForWidth(control.data(), 3, 0, 0, 1000.0f));
}
}  // namespace
