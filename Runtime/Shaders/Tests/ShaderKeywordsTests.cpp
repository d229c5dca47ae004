/*
 * Exercises the process-wide keyword registry, which gives each name a small index, and the
 * keyword sets that store those indices as bits in two 64-bit words. The fixture empties the
 * registry around each test, so the first new name gets index 28, right after the built-in ones.
 * Conversions between text and sets go through the same registry and may register names on the
 * way.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/ShaderKeywords.h"

namespace
{
// Filled by RecordEntry, which is a plain function and has no object to store into. A test clears
// it before installing the callback.
std::vector<std::string> g_Entries;
void RecordEntry(const std::string& entry, int, const char*, int, int mode, int, int, void*)
{
    if (mode == kLogModeError)
        g_Entries.push_back(entry);
}

// Cleaning up before as well as after keeps names registered by other code from shifting the
// expected indices.
class ShadersKeywords : public ::testing::Test
{
protected:
    void SetUp() override { ShaderKeywordRegistry::Cleanup(); }
    void TearDown() override { ShaderKeywordRegistry::Cleanup(); }
};

TEST_F(ShadersKeywords, BuiltinsComeFirstAndNamesAreCaseSensitive)
{
    // The rows run in order and depend on it: "spot" is the first new name and takes 28,
    // MY_KEYWORD takes 29, and the repeated rows must return the earlier index instead of a new
    // one.
    const struct
    {
        const char* name;
        int index;
    } cases[] = {{"SPOT", 0},
                 {"SHADOWS_NATIVE", 11},
                 {"SHADOWS_SINGLE_CASCADE", 12},
                 {"DYNAMICLIGHTMAP_ON", 19},
                 {"FOG_LINEAR", 20},
                 {"FOG_EXP2", 22},
                 {"VANTU_HDR_ON", 25},
                 {"LOD_FADE_CROSSFADE", 27},
                 {"spot", 28},
                 {"MY_KEYWORD", 29},
                 {"SPOT", 0},
                 {"spot", 28}};
    for (const auto& c : cases)
        EXPECT_EQ(ShaderKeywordRegistry::GetOrCreate(c.name), c.index) << c.name;
    EXPECT_STREQ(ShaderKeywordRegistry::GetName(22), "FOG_EXP2");
    // Indices 0 to 29 are taken by now, so 30 is unused, and -1 and 128 lie outside the range. All
    // three give an empty name, not a null pointer.
    EXPECT_STREQ(ShaderKeywordRegistry::GetName(30), "");
    EXPECT_STREQ(ShaderKeywordRegistry::GetName(-1), "");
    EXPECT_STREQ(ShaderKeywordRegistry::GetName(128), "");
}

TEST_F(ShadersKeywords, StringConversions)
{
    ShaderKeywordSet set;
    // Bit 5 is set beforehand to show that parsing replaces the set instead of adding to it. Extra
    // spaces yield no names, and NEW_ONE is registered as 28 during the parse.
    set.Enable(5);
    ShaderKeywordSetFromString("  FOG_EXP  NEW_ONE DIRECTIONAL ", set);
    EXPECT_TRUE(set.IsEnabled(21));
    EXPECT_TRUE(set.IsEnabled(1));
    EXPECT_TRUE(set.IsEnabled(28));
    EXPECT_FALSE(set.IsEnabled(5));
    std::string text;
    ShaderKeywordSetToString(set, text);
    EXPECT_EQ(text, "DIRECTIONAL FOG_EXP NEW_ONE");

    ShaderKeywordSetFromString("", set);
    EXPECT_EQ(set, ShaderKeywordSet());
    ShaderKeywordSetToString(set, text);
    EXPECT_EQ(text, "");

    // A name that is a prefix of another sorts first.
    ShaderKeywordSetFromString("FOG_EXP2 FOG_EXP", set);
    std::vector<std::string> names;
    ShaderKeywordSetToNames(set, names);
    EXPECT_EQ(names, (std::vector<std::string>{"FOG_EXP", "FOG_EXP2"}));
}

TEST_F(ShadersKeywords, WordCountAndTheLimit)
{
    // Fills 28 to 63, which makes 64 keywords and exactly one word. K64 is the first to need bit 0
    // of the second word, so the word count goes from 1 to 2.
    for (int i = 28; i < 64; ++i)
        ShaderKeywordRegistry::GetOrCreate(("K" + std::to_string(i)).c_str());
    EXPECT_EQ(GetShaderGlobalState().keywordWordCount, 1);
    EXPECT_EQ(ShaderKeywordRegistry::GetOrCreate("K64"), 64);
    EXPECT_EQ(GetShaderGlobalState().keywordWordCount, 2);
    for (int i = 65; i < 128; ++i)
        ShaderKeywordRegistry::GetOrCreate(("K" + std::to_string(i)).c_str());

    // The message is logged once, so an earlier report has to be forgotten or nothing would arrive
    // here.
    ClearLogOnceRegistry();
    g_Entries.clear();
    SetLogEntryCallback(RecordEntry);
    const int ignored = ShaderKeywordRegistry::GetOrCreate("ONE_TOO_MANY");
    ShaderKeywordRegistry::GetOrCreate("ONE_TOO_MANY");
    SetLogEntryCallback(nullptr);
    std::string log;
    for (const std::string& entry : g_Entries)
        log += entry;
    // Only the start of the list is compared. SPOT has index 0, yet the list opens with
    // DIRECTIONAL, so it does not follow index order.
    const std::string message =
        "Maximum number (128) of shader keywords exceeded, keyword ONE_TOO_MANY will be ignored.\nYou will have to "
        "delete some shaders or make them use less keywords.\nKeywords used in project now: DIRECTIONAL "
        "DIRECTIONAL_COOKIE";
    EXPECT_NE(log.find(message), std::string::npos) << log;
    // Logged once; the registry and every set stay as they were.
    EXPECT_EQ(log.find("Maximum number", log.find(message) + 1), std::string::npos);
    EXPECT_STREQ(ShaderKeywordRegistry::GetName(127), "K127");

    ShaderKeywordSet all;
    // A full set would reveal a bit wrongly cleared by the ignored index, and the empty set below
    // a bit wrongly set.
    all.words[0] = all.words[1] = ~uint64_t(0);
    ShaderKeywordSet set = all;
    set.Disable(ignored);
    EXPECT_EQ(set, all);
    ShaderKeywordSet none;
    none.Enable(ignored);
    EXPECT_EQ(none, ShaderKeywordSet());
    ShaderKeywordSetFromString("ANOTHER_EXTRA SPOT", set);
    // The name that did not fit is dropped and parsing goes on to SPOT, index 0, which gives 1 <<
    // 0.
    EXPECT_EQ(set.words[0], 1u);
    EXPECT_EQ(set.words[1], 0u);
}

TEST_F(ShadersKeywords, FindChar)
{
    const std::string text = "A B";
    // The start position is included in the search, so starting at 1 still finds the space at 1. A
    // start at the length, 3, or below zero finds nothing.
    EXPECT_EQ(StdStringFindChar(text, ' ', 0), 1);
    EXPECT_EQ(StdStringFindChar(text, ' ', 1), 1);
    EXPECT_EQ(StdStringFindChar(text, ' ', 2), -1);
    EXPECT_EQ(StdStringFindChar(text, 'A', 3), -1);
    EXPECT_EQ(StdStringFindChar(text, 'A', -1), -1);
}
}  // namespace
