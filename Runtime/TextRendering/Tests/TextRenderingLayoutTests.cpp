/*
 * Lays out short strings in a static font with small whole-number metrics, so that expected
 * positions can be worked out by hand, and checks wrapping, tabs, kerning, alignment, height
 * limits, rich text and the length limit. A LayoutRun owns the text, settings and vertices; Run
 * builds a TextMeshLayout over them, calls Prepare, Layout and GetBounds in that order, and passes
 * the live layout to a lambda. What was copied into the LayoutRun can be read afterwards. The last
 * test instead compares whole layouts with stored golden files.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/TextRendering/Tests/TextLayoutGoldenTestSupport.h"
#include "Runtime/TextRendering/Tests/TextRenderingFontFixture.h"
#include "Runtime/TextRendering/TextMeshLayout.h"

namespace
{
std::vector<uint16_t> Units(const std::string& text)
{
    return std::vector<uint16_t>(text.begin(), text.end());
}

// A static font of size 10 with line spacing 12 and ascent 8: letters are
// 6 wide ('W' 10), the space 3; each glyph's box starts 1 right of the pen.
void FillStaticFont(Font& font)
{
    StaticTestFontMetrics metrics;
    metrics.wideWidth = 10.0f;
    metrics.inset = 1.0f;
    // Under the ascent of 8, a box 7 high runs from y = 1 down to the baseline at y = 8. The inset
    // of 1 on both sides makes a 6-wide letter's box 4 wide, x 1 to 5.
    metrics.boxHeight = 7.0f;
    FillStaticTestFont(font, metrics);
}

struct LayoutRun
{
    UIVertices vertices;
    std::vector<uint16_t> text;
    TextLayoutSettings settings;
    bool prepared = false, fitted = false;
    Rectf bounds{0, 0, 0, 0};

    LayoutRun(Font* font, const std::string& content)
    {
        text = Units(content);
        // Points into this object's own vector, so a copied LayoutRun would still refer to the
        // source's buffer. Keep runs as locals and pass them by reference.
        settings.text = text.data();
        settings.length = int32_t(text.size());
        settings.font = font;
        // Width 0 turns wrapping off and FLT_MAX lifts the height limit; tests that need a limit
        // overwrite this before Run.
        settings.extents = Vector2f(0.0f, FLT_MAX);
    }
};

class TextRenderingLayout : public TextRenderingFontFixture
{
protected:
    void SetUp() override
    {
        TextRenderingFontFixture::SetUp();
        m_Font = Keep(MakeTestFont());
        FillStaticFont(*m_Font);
    }
    // Runs the layout and keeps what a caller reads.
    template <class Check>
    void Run(LayoutRun& run, Check check)
    {
        TextMeshLayout layout(run.settings, run.vertices);
        // Prepare comes first, and Layout runs even when it returns false, as in the zero-height
        // case. The layout object dies at the end of this method, so anything not copied into run
        // must be read inside check.
        run.prepared = layout.Prepare();
        run.fitted = layout.Layout();
        run.bounds = layout.GetBounds();
        check(layout);
    }
    Font* m_Font = nullptr;
};

Vector2f Cursor(const TextMeshLayout& layout, int i)
{
    return layout.GetCursorPositions()[size_t(i)];
}
}  // namespace

TEST_F(TextRenderingLayout, GlyphQuadsCursorsAndAnEmptyText)
{
    LayoutRun run(m_Font, "AB");
    Run(run,
        [&](TextMeshLayout& layout)
        {
            // Character i has its four vertices from 4 * i on, and the end of the text adds one
            // more quad: 2 * 4 + 4 = 12. A failed ASSERT here leaves only the lambda; the lines
            // after Run still execute.
            ASSERT_EQ(12, layout.GetVertexCount());
            // Glyph A at the pen (0, 0): box from (1, 1) to (5, 8).
            EXPECT_FLOAT_EQ(1.0f, run.vertices[0].position.x);
            EXPECT_FLOAT_EQ(1.0f, run.vertices[0].position.y);
            EXPECT_FLOAT_EQ(5.0f, run.vertices[2].position.x);
            EXPECT_FLOAT_EQ(8.0f, run.vertices[2].position.y);
            EXPECT_FLOAT_EQ(7.0f, run.vertices[4].position.x);
            EXPECT_FLOAT_EQ(float('A') / 128.0f, run.vertices[3].uv0.x);
            EXPECT_FLOAT_EQ(0.5f, run.vertices[0].uv0.y);
            // Corners run top left, top right, bottom right, bottom left. The end quad gets no
            // indices. The third index of each six is the quad's first vertex, which the rich text
            // test relies on.
            const std::vector<uint16_t> expected = {1, 2, 0, 2, 3, 0, 5, 6, 4, 6, 7, 4};
            EXPECT_EQ(expected, std::vector<uint16_t>(layout.GetIndices(0).begin(), layout.GetIndices(0).end()));
            EXPECT_FLOAT_EQ(6.0f, Cursor(layout, 1).x);
            EXPECT_FLOAT_EQ(12.0f, Cursor(layout, 2).x);
            EXPECT_EQ(std::vector<int32_t>({0}),
                      std::vector<int32_t>(layout.GetLineStarts().begin(), layout.GetLineStarts().end()));
        });
    EXPECT_TRUE(run.fitted);
    EXPECT_EQ((Rectf{0, 0, 12, 12}), run.bounds);

    LayoutRun empty(m_Font, "");
    Run(empty,
        [&](TextMeshLayout& layout)
        {
            EXPECT_EQ(4, layout.GetVertexCount());
            ASSERT_EQ(1u, layout.GetLineStarts().size());
            EXPECT_FLOAT_EQ(12.0f, layout.GetLineHeights()[0]);
        });
    EXPECT_FLOAT_EQ(12.0f, empty.bounds.height);
}

TEST_F(TextRenderingLayout, WrapBreaksAtSpacesAndInsideLongWords)
{
    // "AA AA" at width 20: the second word goes to the next line.
    LayoutRun run(m_Font, "AA AA");
    run.settings.extents = Vector2f(20.0f, FLT_MAX);
    Run(run,
        [&](TextMeshLayout& layout)
        {
            // The first word and the space reach 15; another A would end at 21, past 20, so the
            // whole second word moves down and starts at character 3.
            ASSERT_EQ(2u, layout.GetLineStarts().size());
            EXPECT_EQ(3, layout.GetLineStarts()[1]);
            EXPECT_FLOAT_EQ(0.0f, Cursor(layout, 3).x);
            EXPECT_FLOAT_EQ(12.0f, Cursor(layout, 3).y);
            EXPECT_FLOAT_EQ(1.0f, run.vertices[12].position.x);
            EXPECT_FLOAT_EQ(13.0f, run.vertices[12].position.y);
        });
    // The widest width counts the whitespace before the wrapped word.
    EXPECT_EQ((Rectf{0, 0, 15, 24}), run.bounds);

    // One word wider than the line is broken between characters.
    LayoutRun word(m_Font, "AAAAA");
    word.settings.extents = Vector2f(20.0f, FLT_MAX);
    Run(word,
        [&](TextMeshLayout& layout)
        {
            ASSERT_EQ(2u, layout.GetLineStarts().size());
            EXPECT_EQ(3, layout.GetLineStarts()[1]);
            EXPECT_FLOAT_EQ(6.0f, Cursor(layout, 4).x);
        });

    // A first character wider than the line gives an empty line before it.
    LayoutRun wide(m_Font, "W");
    wide.settings.extents = Vector2f(5.0f, FLT_MAX);
    Run(wide,
        [&](TextMeshLayout& layout)
        {
            // W is 10 wide against a limit of 5. Both lines start at character 0, so line starts
            // can repeat and a line can be empty.
            ASSERT_EQ(2u, layout.GetLineStarts().size());
            EXPECT_EQ(0, layout.GetLineStarts()[0]);
            EXPECT_EQ(0, layout.GetLineStarts()[1]);
            EXPECT_FLOAT_EQ(12.0f, Cursor(layout, 0).y);
        });

    // Width 0 never wraps.
    LayoutRun unbounded(m_Font, "AAAAAAAAAAAAAAAAAAAA AAAAA");
    Run(unbounded, [&](TextMeshLayout& layout) { EXPECT_EQ(1u, layout.GetLineStarts().size()); });
}

TEST_F(TextRenderingLayout, TabsStopAtMultiplesOfTheTabWidth)
{
    // Tab width = space advance 3 x tab size 4 = 12.
    LayoutRun run(m_Font, "\t\tA\tB");
    Run(run,
        [&](TextMeshLayout& layout)
        {
            EXPECT_FLOAT_EQ(12.0f, Cursor(layout, 1).x);
            // A tab already on a stop moves to the next one, 12 to 24. After A the pen is at 30,
            // so the third tab goes to 36.
            EXPECT_FLOAT_EQ(24.0f, Cursor(layout, 2).x);
            EXPECT_FLOAT_EQ(36.0f, Cursor(layout, 4).x);
            // A tab that does not end the line records width 0.
            EXPECT_FLOAT_EQ(0.0f, layout.GetAdvances()[0]);
        });

    // A tab past the wrap width ends the line.
    LayoutRun ending(m_Font, "AAA\tB");
    ending.settings.extents = Vector2f(20.0f, FLT_MAX);
    Run(ending,
        [&](TextMeshLayout& layout)
        {
            ASSERT_EQ(2u, layout.GetLineStarts().size());
            EXPECT_EQ(4, layout.GetLineStarts()[1]);
            EXPECT_FLOAT_EQ(12.0f, Cursor(layout, 4).y);
        });
}

TEST_F(TextRenderingLayout, KerningAppliesAcrossWhitespaceAndScalesWithSize)
{
    m_Font->GetKerningValues().push_back(Font::KerningEntry(Font::KerningPair('A', 'V'), -2.0f));
    LayoutRun run(m_Font, "A V");
    // The cursor is recorded before the pair moves the pen: 6 + 3 - 2.
    Run(run, [&](TextMeshLayout& layout) { EXPECT_FLOAT_EQ(9.0f, Cursor(layout, 2).x); });
    // Pen 9, less 2 for the pair, plus the inset 1. The vertices live in run, so they can be read
    // after the layout is gone.
    EXPECT_FLOAT_EQ(8.0f, run.vertices[8].position.x);

    ConsoleCapture console;
    LayoutRun scaled(m_Font, "AV");
    scaled.settings.fontSize = 20;
    Run(scaled, [&](TextMeshLayout&) {});
    // Static glyphs keep their size; the pair doubles.
    EXPECT_FLOAT_EQ(6.0f - 4.0f + 1.0f, scaled.vertices[4].position.x);
}

TEST_F(TextRenderingLayout, AlignmentPlacesLinesAroundZero)
{
    // The widest line is 12, so centring shifts it by 6 and right alignment by 12. The value 5,
    // outside these three, places the line as on the left but gives bounds without width.
    const struct
    {
        int alignment;
        float firstX;
        Rectf bounds;
    } cases[] = {
        {0, 1.0f, {0, 0, 12, 24}},
        {1, 1.0f - 6.0f, {-6, 0, 12, 24}},
        {2, 1.0f - 12.0f, {-12, 0, 12, 24}},
        {5, 1.0f, {0, 0, 0, 24}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.alignment);
        LayoutRun run(m_Font, "AA\nA");
        run.settings.alignment = c.alignment;
        Run(run, [&](TextMeshLayout&) {});
        EXPECT_FLOAT_EQ(c.firstX, run.vertices[0].position.x);
        EXPECT_EQ(c.bounds, run.bounds);
    }
}

TEST_F(TextRenderingLayout, HeightLimitsTruncateButTheFinalBreakStillFits)
{
    // Exactly one line of height 12.
    LayoutRun one(m_Font, "AA");
    one.settings.extents = Vector2f(0.0f, 12.0f);
    Run(one, [&](TextMeshLayout&) {});
    EXPECT_TRUE(one.prepared);
    // The limit is inclusive: a line that ends at exactly 12 fits.
    EXPECT_TRUE(one.fitted);

    LayoutRun zero(m_Font, "AA");
    zero.settings.extents = Vector2f(0.0f, 0.0f);
    Run(zero, [&](TextMeshLayout&) {});
    EXPECT_FALSE(zero.prepared);

    // The second line does not fit: layout stops after the first break.
    LayoutRun two(m_Font, "AA\nBB");
    two.settings.extents = Vector2f(0.0f, 20.0f);
    Run(two,
        [&](TextMeshLayout& layout)
        {
            // The second line would end at 24, past the limit of 20, so neither B gets a quad.
            EXPECT_EQ(12, layout.GetVertexCount());
            // Characters never reached sit at the cursor where layout stopped.
            EXPECT_FLOAT_EQ(12.0f, Cursor(layout, 4).y);
            EXPECT_FLOAT_EQ(0.0f, layout.GetAdvances()[4]);
        });
    EXPECT_FALSE(two.fitted);

    // Truncation while wrapping drops the overflowing character.
    LayoutRun wrapped(m_Font, "AAAAA");
    wrapped.settings.extents = Vector2f(20.0f, 20.0f);
    Run(wrapped,
        [&](TextMeshLayout& layout)
        {
            // Three letters fill the line to 18; the fourth needs a second line that would end at
            // 24. Three quads remain, and no end quad is added when layout stops early.
            EXPECT_EQ(12, layout.GetVertexCount());
            EXPECT_EQ(18u, layout.GetIndices(0).size());
        });
    EXPECT_FALSE(wrapped.fitted);

    LayoutRun outOfBounds(m_Font, "AAAAA");
    outOfBounds.settings.extents = Vector2f(20.0f, 20.0f);
    outOfBounds.settings.generateOutOfBounds = true;
    // All five letters and the end quad are made, 5 * 4 + 4, yet Layout still reports that the
    // text did not fit.
    Run(outOfBounds, [&](TextMeshLayout& layout) { EXPECT_EQ(24, layout.GetVertexCount()); });
    EXPECT_FALSE(outOfBounds.fitted);
}

TEST_F(TextRenderingLayout, RichTextTagsSizesQuadsAndMaterials)
{
    LayoutRun run(m_Font, "<color=red>A</color>B");
    run.settings.richText = true;
    Run(run,
        [&](TextMeshLayout& layout)
        {
            // Tag characters are degenerate quads at the cursor with width 0.
            EXPECT_EQ(4 * 22, layout.GetVertexCount());
            EXPECT_FLOAT_EQ(0.0f, run.vertices[0].position.x);
            // The opening tag takes characters 0 to 10, so A is character 11 and its quad starts
            // at vertex 44; B is character 20.
            EXPECT_EQ(ColorRGBA32(255, 0, 0, 255).GetUInt32(), run.vertices[44].color.GetUInt32());
            EXPECT_EQ(ColorRGBA32(255, 255, 255, 255).GetUInt32(), run.vertices[4 * 20].color.GetUInt32());
            EXPECT_FLOAT_EQ(6.0f, Cursor(layout, 12).x);
            EXPECT_FLOAT_EQ(0.0f, layout.GetAdvances()[13]);
        });
    EXPECT_FLOAT_EQ(12.0f, run.bounds.width);

    // A larger size tag makes its line taller and shifts it down by the
    // difference (static font).
    LayoutRun sized(m_Font, "A<size=20>B</size>\nC");
    sized.settings.richText = true;
    Run(sized,
        [&](TextMeshLayout& layout)
        {
            ASSERT_EQ(2u, layout.GetLineHeights().size());
            // Size 20 is twice the font's 10, so the spacing of 12 becomes 24, and A's top moves
            // from 1 to 1 + 12 = 13.
            EXPECT_FLOAT_EQ(24.0f, layout.GetLineHeights()[0]);
            EXPECT_FLOAT_EQ(13.0f, sized.vertices[0].position.y);
            EXPECT_FLOAT_EQ(24.0f, Cursor(layout, 19).y);
        });

    ConsoleCapture console;
    LayoutRun quad(m_Font, "<material=9>A</material><quad material=2 width=2 height=1>");
    quad.settings.richText = true;
    Run(quad,
        [&](TextMeshLayout& layout)
        {
            // Material 9 is over the limit, so A stays in list 0, while the quad's material 2
            // brings the count to three. List 0 holds just A's six indices: tag characters have
            // vertices but are not indexed.
            EXPECT_EQ(3, layout.GetMaterialCount());
            EXPECT_EQ(6u, layout.GetIndices(0).size());
            ASSERT_EQ(6u, layout.GetIndices(2).size());
            const int base = layout.GetIndices(2)[2];
            // Height = ascent 8 at the font's size, width by the aspect 2.
            EXPECT_FLOAT_EQ(6.0f, quad.vertices[size_t(base)].position.x);
            EXPECT_FLOAT_EQ(22.0f, quad.vertices[size_t(base) + 1].position.x);
            EXPECT_FLOAT_EQ(0.0f, quad.vertices[size_t(base)].position.y);
            EXPECT_FLOAT_EQ(8.0f, quad.vertices[size_t(base) + 2].position.y);
        });
    EXPECT_NE(std::string::npos, console.Text().find("Only 8 materials are allowed per TextMesh."));
}

TEST_F(TextRenderingLayout, OverlongTextsAreCutAtTheIndexLimit)
{
    const struct
    {
        int length;
        int laidOut;
        bool message;
    } cases[] = {{16382, 16382, false}, {16383, 16382, true}, {100000, 16382, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.length);
        ConsoleCapture console;
        LayoutRun run(m_Font, std::string(size_t(c.length), 'A'));
        Run(run,
            [&](TextMeshLayout& layout)
            {
                EXPECT_EQ(c.laidOut, layout.GetLength());
                // At the limit this is 4 * 16382 + 4 = 65532 vertices, whose highest index, 65531,
                // still fits in 16 bits.
                EXPECT_EQ(4 * c.laidOut + 4, layout.GetVertexCount());
                EXPECT_LE(layout.GetVertexCount(), 65536);
            });
        EXPECT_EQ(c.message, console.Text().find("String too long for TextMeshGenerator. Cutting off characters.") !=
                                 std::string::npos);
    }
}

// The goldens were written by tools/TextLayoutGoldens from the same cases;
// a difference is a change of layout to review.
TEST(TextRenderingLayoutGoldens, DejaVuSansLayoutsMatchTheirGoldens)
{
    EnsureEngineClassesInitialized();
    RecordingGfxDevice device;
    GfxDevice* previous = GetGfxDevice();
    SetGfxDevice(&device);
    const int savedMaxTexture = GetGraphicsCaps().maxTextureSize;
    GetGraphicsCaps().maxTextureSize = 4096;
    Font* font = MakeTextLayoutGoldenFont();
    for (const TextLayoutGoldenCase& golden : MakeTextLayoutGoldenCases(font))
    {
        std::ifstream file(TextLayoutGoldenFolder() + "/" + golden.name + ".txt", std::ios::binary);
        ASSERT_TRUE(file) << golden.name;
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        const std::string expected((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_EQ(expected, LayOutGoldenCase(golden)) << golden.name;
    }
    // The font goes while the recording device is still current. That device is a local, so the
    // global pointer must be set back before the test returns.
    DestroyTestFont(font);
    GetGraphicsCaps().maxTextureSize = savedMaxTexture;
    SetGfxDevice(previous);
}
