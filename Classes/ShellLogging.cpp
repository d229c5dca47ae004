/*
 * Routes two kinds of output to the system log: the engine's console lines, through a log hook,
 * and uncaught exceptions, through a process-wide handler. The two installers do not depend on
 * each other. The exception logger remembers the handler it replaces and calls it after logging,
 * so the handlers form a chain.
 */
#include "Classes/ShellLogging.h"

#include <unistd.h>

#include <string>

#include "Platform/Foundation/SystemLog.h"
#include "Runtime/Player/PlayerEntryPoints.h"

namespace
{
Foundation::UncaughtExceptionHandler s_PreviousHandler = nullptr;

int LogThroughSystemLog(int /*level*/, const char* format, va_list args)
{
    Foundation::Logv(format, args);
    // Handled: the console writer still prints the line to standard output.
    return 1;
}

void LogUncaughtException(const Foundation::Exception& exception)
{
    std::string stack;
    for (const std::string& symbol : exception.callStackSymbols)
    {
        if (!stack.empty())
            stack.push_back('\n');
        stack += symbol;
    }
    Foundation::Log("Uncaught exception: %s: %s\n%s", exception.name.c_str(), exception.reason.c_str(), stack.c_str());
    if (s_PreviousHandler != nullptr)
        s_PreviousHandler(exception);
}
}  // namespace

bool InstallLogHookIfOutputNotSeekable(FILE* output)
{
    if (output == nullptr)
        return false;
    std::fputc('\n', output);
    // A pipe makes ftell return -1 and isatty return 0, so it passes both tests and gets the hook.
    if (std::ftell(output) >= 0 || isatty(fileno(output)))
        return false;
    PlayerSetLogHook(&LogThroughSystemLog);
    return true;
}

void InstallUncaughtExceptionLogger()
{
    Foundation::UncaughtExceptionHandler previous = Foundation::GetUncaughtExceptionHandler();
    // Installed twice, the logger must not call itself.
    if (previous == &LogUncaughtException)
        return;
    // Stored before the logger goes live, so an exception raised right after the switch still
    // reaches the earlier handler.
    s_PreviousHandler = previous;
    Foundation::SetUncaughtExceptionHandler(&LogUncaughtException);
}
