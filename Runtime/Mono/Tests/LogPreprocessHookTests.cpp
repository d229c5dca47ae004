#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/LogPreprocessHook.h"

namespace
{
TEST(MonoLogPreprocessHook, DoesNothingWhileTheRuntimeIsNotRunning)
{
    ASSERT_FALSE(IsScriptingRuntimeRunning());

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

    // Installed, it leaves log entries in their plain form and prints nothing of its own.
    char* buffer = nullptr;
    size_t size = 0;
    FILE* stream = open_memstream(&buffer, &size);
    ASSERT_NE(stream, nullptr);
    SetConsoleOutputStream(stream);
    LogPreprocessHook previous = GetLogPreprocessHook();
    SetLogPreprocessHook(ScriptingLogPreprocessHook);
    LogMessage("hooked", 0, "", 8, kLogModeError, 0);
    SetLogPreprocessHook(previous);
    SetConsoleOutputStream(nullptr);
    fclose(stream);
    EXPECT_EQ(std::string(buffer, size), "hooked\n \n(Filename:  Line: 8)\n\n");
    free(buffer);
}
}  // namespace
