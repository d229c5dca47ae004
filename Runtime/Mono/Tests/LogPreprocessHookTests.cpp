#include <gtest/gtest.h>

#include <string>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/LogPreprocessHook.h"

namespace
{
// Without the runtime (other areas' test runs never start it) the hook leaves
// every entry alone.
TEST(MonoLogPreprocessHook, DoesNothingWhileTheRuntimeIsNotRunning)
{
    if (IsScriptingRuntimeRunning())
        GTEST_SKIP() << "the runtime runs in this process";

    for (int mode : {0x1, 0x1 | 0x4000, 0x1 | 0x40000})
    {
        std::string stripped = "kept first";
        std::string trace = "kept second";
        std::string file = "file.cpp";
        int line = 17;
        ScriptingLogPreprocessHook("message", stripped, trace, 0, file, &line, mode, 3);
        EXPECT_EQ(stripped, "kept first");
        EXPECT_EQ(trace, "kept second");
        EXPECT_EQ(file, "file.cpp");
        EXPECT_EQ(line, 17);
    }
}
}  // namespace
