/*
 * Checks the shared tag table, which numbers names from 0 regardless of case, and the error list,
 * which sorts its records and drops duplicates. The tag ids are global, so the test calls Cleanup
 * before it expects fixed numbers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Shaders/ShaderErrors.h"
#include "Runtime/Shaders/ShaderTags.h"

namespace
{
TEST(ShadersTags, CaseInsensitiveIdsKeepTheFirstSpelling)
{
    ShaderTag::Cleanup();
    EXPECT_EQ(ShaderTag::GetOrCreate("LightMode"), 0);
    EXPECT_EQ(ShaderTag::GetOrCreate("lightmode"), 0);
    EXPECT_EQ(ShaderTag::GetOrCreate("Queue"), 1);
    // Ids follow creation, not sorting: LightMode has 0 and Queue has 1, so this longer name gets
    // 2.
    EXPECT_EQ(ShaderTag::GetOrCreate("LIGHTMODEX"), 2);
    // Names sort before longer names they are a prefix of, and values share the ids.
    EXPECT_EQ(ShaderTag::GetOrCreate("LIGHT"), 3);
    EXPECT_EQ(ShaderTag::GetOrCreate("QUEUE"), 1);
    EXPECT_EQ(ShaderTag::GetName(0), "LightMode");
    EXPECT_EQ(ShaderTag::GetName(2), "LIGHTMODEX");
    EXPECT_EQ(ShaderTag::GetName(4), "<unknown tag>");
    EXPECT_EQ(ShaderTag::GetName(-1), "<unknown tag>");

    ShaderTag::Cleanup();
    EXPECT_EQ(ShaderTag::GetName(0), "<unknown tag>");
    EXPECT_EQ(ShaderTag::GetOrCreate("queue"), 0);
    EXPECT_EQ(ShaderTag::GetName(0), "queue");
}

// Flattens the records to text, so order, type, line, message and runtime flag are compared
// together.
std::vector<std::string> Records(const ShaderErrors& errors)
{
    std::vector<std::string> out;
    for (const ShaderError& error : errors.GetErrors())
        out.push_back((error.warning ? "W " : "E ") + std::to_string(error.line) + " " + error.message +
                      (error.runtime ? " (runtime)" : ""));
    return out;
}

TEST(ShadersErrors, OrderDuplicatesAndParseTimeRemoval)
{
    ShaderErrors errors;
    EXPECT_FALSE(errors.HasErrors());
    errors.Add("Parse error: syntax error", 5, false, false);
    errors.Add("Parse error: syntax error", 5, false, true);  // same record: runtime flag takes no part
    errors.Add("Parse error: syntax error", 5, true, false);
    errors.Add("b", 3, true, true);
    errors.Add("b", 7, false, false);
    errors.Add("a", 7, false, false);
    errors.Add("a", -1, false, false);
    // Seven calls leave six records. Errors come before warnings, then the line decides, then the
    // message.
    const std::vector<std::string> expected = {"E -1 a",          "E 5 Parse error: syntax error", "E 7 a", "E 7 b",
                                               "W 3 b (runtime)", "W 5 Parse error: syntax error"};
    EXPECT_EQ(Records(errors), expected);
    EXPECT_TRUE(errors.HasErrors());

    // Keeps runtime records only. The repeated syntax error goes too, as the first record's flag
    // stayed false.
    errors.RemoveParseTimeRecords();
    EXPECT_EQ(Records(errors), std::vector<std::string>{"W 3 b (runtime)"});
    // What is left is a warning, which does not count as an error.
    EXPECT_FALSE(errors.HasErrors());
}
}  // namespace
