#include <gtest/gtest.h>

#include <cfloat>
#include <string>

#include "Runtime/TextRendering/Tests/TextRenderingFontFixture.h"
#include "Runtime/TextRendering/TextGenerationOutput.h"

namespace
{
// Size 40, line spacing 48: a line of size s is 1.2 s high; letters 6 wide.
void FillGenerationFont(Font& font)
{
    StaticTestFontMetrics metrics;
    metrics.fontSize = 40;
    metrics.lineSpacing = 48.0f;
    metrics.ascent = 30.0f;
    FillStaticTestFont(font, metrics);
}

class TextRenderingTextGeneration : public TextRenderingFontFixture
{
protected:
    void SetUp() override
    {
        TextRenderingFontFixture::SetUp();
        m_Font = Keep(MakeTestFont());
        FillGenerationFont(*m_Font);
        m_Parameters.font = m_Font;
        m_Parameters.extents = Vector2f(200.0f, 100.0f);
        m_Parameters.pivot = Vector2f(0.0f, 1.0f);
    }
    Font* m_Font = nullptr;
    TextGenerationParameters m_Parameters;
    TextGenerationOutput m_Output;
};
}  // namespace

TEST_F(TextRenderingTextGeneration, BestFitFindsTheLargestFittingSize)
{
    // Size 28 gives a line of floor(33.6 + 0.5) = 34, size 29 one of 35.
    const struct
    {
        int minSize, maxSize, fontSize;
        float height;
        int used;
    } cases[] = {
        {10, 40, 40, 34.0f, 28},
        {10, 40, 0, 34.0f, 28},
        // Nothing fits: the start size.
        {30, 40, 40, 34.0f, 40},
        // Reversed bounds search from the larger.
        {40, 10, 40, 34.0f, 40},
        {40, 10, 40, 100.0f, 40},
        // Sizes below 1 are raised to 1.
        {0, 0, 40, 34.0f, 1},
        {-5, -20, 40, 34.0f, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.minSize << " " << c.maxSize << " " << c.height);
        m_Parameters.bestFit = true;
        m_Parameters.minSize = c.minSize;
        m_Parameters.maxSize = c.maxSize;
        m_Parameters.fontSize = c.fontSize;
        m_Parameters.extents = Vector2f(0.0f, c.height);
        ASSERT_TRUE(m_Output.Populate("Fit", m_Parameters));
        EXPECT_EQ(c.used, m_Output.fontSizeUsedForBestFit);
    }
    // Only the minimum fits (three lines of 12 in 36, of 13 at size 11): the
    // final pass is at the minimum, with its lines.
    m_Parameters.minSize = 10;
    m_Parameters.maxSize = 40;
    m_Parameters.fontSize = 40;
    m_Parameters.extents = Vector2f(1000.0f, 36.0f);
    ASSERT_TRUE(m_Output.Populate("A\nA\nA", m_Parameters));
    EXPECT_EQ(10, m_Output.fontSizeUsedForBestFit);
    ASSERT_EQ(3u, m_Output.lines.size());
    EXPECT_EQ(12, m_Output.lines[2].height);
}

TEST_F(TextRenderingTextGeneration, OutputIsRelativeToThePivotWithYUp)
{
    ASSERT_TRUE(m_Output.Populate("", m_Parameters));
    EXPECT_EQ(4, m_Output.vertexCount);
    EXPECT_EQ(1u, m_Output.characters.size());
    ASSERT_EQ(1u, m_Output.lines.size());
    EXPECT_EQ(48, m_Output.lines[0].height);

    // Upper left with the pivot at the upper left: the text starts at (0, 0).
    ASSERT_TRUE(m_Output.Populate("AB", m_Parameters));
    EXPECT_FLOAT_EQ(6.0f, m_Output.characters[1].cursorPos.x);
    EXPECT_FLOAT_EQ(0.0f, m_Output.characters[1].cursorPos.y);
    EXPECT_FLOAT_EQ(6.0f, m_Output.characters[1].charWidth);

    // Lower right with a centred pivot: x from the right edge, y from the
    // bottom of the area.
    m_Parameters.anchor = 8;
    m_Parameters.pivot = Vector2f(0.5f, 0.5f);
    ASSERT_TRUE(m_Output.Populate("AB", m_Parameters));
    EXPECT_FLOAT_EQ(100.0f - 12.0f, m_Output.characters[0].cursorPos.x);
    EXPECT_FLOAT_EQ(-(100.0f - 48.0f - 50.0f), m_Output.characters[0].cursorPos.y);

    // A line taller than the area moves a middle anchor to the upper row;
    // the text is not laid out at all.
    m_Parameters.anchor = 4;
    m_Parameters.extents = Vector2f(200.0f, 20.0f);
    m_Parameters.generateOutOfBounds = true;
    ASSERT_TRUE(m_Output.Populate("AB", m_Parameters));
    EXPECT_FLOAT_EQ(10.0f, m_Output.characters[0].cursorPos.y);
    EXPECT_FLOAT_EQ(0.0f, m_Output.characters[0].cursorPos.x);
    EXPECT_EQ(0, m_Output.vertexCount);

    m_Parameters.font = nullptr;
    EXPECT_FALSE(m_Output.Populate("AB", m_Parameters));
    EXPECT_FALSE(m_Output.valid);
}

TEST_F(TextRenderingTextGeneration, OverflowAndUpdateBoundsReportTheTextsSize)
{
    m_Parameters.extents = Vector2f(20.0f, 30.0f);
    m_Parameters.verticalOverflow = 1;
    m_Parameters.horizontalOverflow = 1;
    m_Parameters.updateBounds = true;
    ASSERT_TRUE(m_Output.Populate("AAAAA\nA", m_Parameters));
    EXPECT_FLOAT_EQ(30.0f, m_Output.extentsWidth);
    EXPECT_FLOAT_EQ(96.0f, m_Output.extentsHeight);
    EXPECT_EQ(2u, m_Output.lines.size());

    m_Parameters.verticalOverflow = 0;
    m_Parameters.horizontalOverflow = 0;
    ASSERT_TRUE(m_Output.Populate("AAAAA\nA", m_Parameters));
    EXPECT_FLOAT_EQ(20.0f, m_Output.extentsWidth);
    EXPECT_FLOAT_EQ(30.0f, m_Output.extentsHeight);
    // Nothing fits a 30-high area without out-of-bounds generation.
    EXPECT_TRUE(m_Output.valid);
}
