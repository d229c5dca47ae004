#include <gtest/gtest.h>

#include "Runtime/Utilities/SystemCopyBuffer.h"

namespace
{
TEST(UtilitiesSystemCopyBuffer, StartsEmptyAndHandsOutCopies)
{
    EXPECT_EQ(GetSystemCopyBuffer(), "");

    std::string text = "copied text";
    SetSystemCopyBuffer(text);
    text = "changed afterwards";
    std::string read = GetSystemCopyBuffer();
    EXPECT_EQ(read, "copied text");
    read += " and again";
    EXPECT_EQ(GetSystemCopyBuffer(), "copied text");

    SetSystemCopyBuffer("");
    EXPECT_EQ(GetSystemCopyBuffer(), "");
}
}  // namespace
