/*
 * Drives text generators through managed fixture methods and compares the returned string with a
 * worked result. The test fixture starts the shared scripting runtime and fills a static font, and
 * Run calls a TextGeneratorFixtures method with wrappers for the fonts given. Where warnings
 * matter, a ConsoleCapture is opened before the call and its text is searched afterwards.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Serialization/NativeBackedWrappers.h"
#include "Runtime/Mono/Tests/ScriptingTestSupport.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/TextRendering/Tests/TextRenderingFontFixture.h"

namespace
{
// Counts matches that do not overlap. part must not be empty: the search moves on by its length
// and would stay in place.
size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

const char kOverrideWarning[] = "Font size and style overrides are only supported for dynamic fonts.";
const char kBestFitWarning[] = "BestFit is only supported for dynamic fonts.";

class TextRenderingTextGeneratorScript : public TextRenderingFontFixture
{
protected:
    void SetUp() override
    {
        TextRenderingFontFixture::SetUp();
        ASSERT_TRUE(StartSharedScriptingRuntime());
        m_Font = Keep(MakeTestFont());
        StaticTestFontMetrics metrics;
        FillStaticTestFont(*m_Font, metrics);
    }
    std::string Run(const char* method, Font* font = nullptr, Font* other = nullptr)
    {
        // A null font is left out of the arguments instead of being passed as null, so the fonts
        // given must match the managed method's parameters.
        ScriptingInvocation call(FixtureMethod("TextGeneratorFixtures", method));
        if (font != nullptr)
            call.arguments.AddObject(ScriptingWrapperFor(font));
        if (other != nullptr)
            call.arguments.AddObject(ScriptingWrapperFor(other));
        return ScriptingStringToUTF8(call.InvokeNoOut());
    }
    Font* m_Font = nullptr;
};
}  // namespace

TEST_F(TextRenderingTextGeneratorScript, UnchangedInputIsNotLaidOutAgain)
{
    ConsoleCapture console;
    // Generations: the first, after Invalidate and for the changed text; a
    // change of generateOutOfBounds alone is no change.
    EXPECT_EQ("True True True True True 5 True 6 1 1", Run("Cache", m_Font));
    // A layout with the static font logs the override warning once, so three warnings mean three
    // layouts and none from the cached calls.
    EXPECT_EQ(3u, Count(console.Text(), kOverrideWarning));
}

TEST_F(TextRenderingTextGeneratorScript, ResultListsAreFilledOncePerGenerationIntoTheirArrays)
{
    // The 44 is eleven quads of four vertices.
    const std::string seen = Run("Lists", m_Font);
    // Ten characters, each a quad, and the end cursor's; the caller's list
    // keeps its longer array.
    EXPECT_EQ("44 44 44 128 True 11 1 True 12 2", seen);
}

TEST_F(TextRenderingTextGeneratorScript, WithoutAFontNothingIsValid)
{
    EXPECT_EQ("False 0 0 0 0 0", Run("NoFont"));
}

TEST_F(TextRenderingTextGeneratorScript, DisposedGeneratorsAndNullListsRaise)
{
    EXPECT_EQ(
        "ArgumentException:The results list cannot be null|"
        "ArgumentException:The results list cannot be null|none|"
        "NullReferenceException:GetRef|NullReferenceException:GetRef",
        Run("Failures", m_Font));
}

// Two 6-wide letters need 12 and do not fit in 10, so the height is 6 * 12 = 72; the width is 6 *
// 6 + 3 = 39.
TEST_F(TextRenderingTextGeneratorScript, PreferredSizesWorkOnACopyOfTheSettings)
{
    // "abc def": six letters of 6 and a space of 3 on one unbounded line; the
    // height keeps the 10-wide wrap, a letter to each line of 12.
    EXPECT_EQ("39 72 0 0 False", Run("Preferred", m_Font));
}

TEST_F(TextRenderingTextGeneratorScript, StaticFontsDropBestFitAndStyleWithAWarningEach)
{
    ConsoleCapture console;
    EXPECT_EQ("True", Run("BestFitOnStaticFont", m_Font));
    // Copied before the second capture opens, so the static font's messages are counted apart from
    // the dynamic font's.
    const std::string text = console.Text();
    EXPECT_EQ(1u, Count(text, kOverrideWarning));
    EXPECT_EQ(1u, Count(text, kBestFitWarning));
    ConsoleCapture dynamicConsole;
    Font* dynamicFont = Keep(MakeDynamicTestFont("DejaVuSans.ttf", 16));
    EXPECT_EQ("True", Run("BestFitOnStaticFont", dynamicFont));
    // Both warnings end in these words, so one search rules out both.
    EXPECT_EQ(std::string::npos, dynamicConsole.Text().find("dynamic fonts"));
}

TEST_F(TextRenderingTextGeneratorScript, CollectedGeneratorsAreFreedOnTheMainThread)
{
    for (int i = 0; i < 20; ++i)
        Run("Abandon", m_Font);
    Run("Collect");
    // The finaliser only handed the records over; freeing them here must
    // find each once.
    ProcessReleasedScriptWrapperValues();
    // The second call must find nothing left to free; the Cache run after it shows that new
    // generators still work.
    ProcessReleasedScriptWrapperValues();
    EXPECT_EQ("True True True True True 5 True 6 1 1", Run("Cache", m_Font));
}

TEST_F(TextRenderingTextGeneratorScript, GlyphGettersTruncateAndFlip)
{
    EXPECT_EQ("11 7 8 1 9 -3 8 (0.2, 0.7) (0.3, 0.4) (0.2, 0.7) (0.2, 0.4) (0.3, 0.7)", Run("Glyphs"));
}

TEST_F(TextRenderingTextGeneratorScript, SettingsEqualityComparesWhatChangesTheLayout)
{
    Font* other = Keep(MakeTestFont());
    EXPECT_EQ("TTFFTFFFFFFFFFFTFFFFT", Run("SettingsEquality", m_Font, other));
}
