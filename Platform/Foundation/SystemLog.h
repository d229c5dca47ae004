#pragma once

#include <cstdarg>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace Foundation
{
// The system log: one message per line through syslog(3), which stamps it
// with the time, the program name and the process id, as the platform's log
// does (the journal collects it). Nothing reaches standard error.
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Logv(const char* format, va_list args);
// Tests read the log through a stream of their own, where each line carries
// the same stamp; null restores syslog(3).
void SetLogOutput(FILE* stream);

// An exception that reached the top of a thread without being caught: the
// type's name, its message and the call stack where it ended the program.
struct Exception
{
    std::string name;
    std::string reason;
    std::vector<std::string> callStackSymbols;
};
typedef void (*UncaughtExceptionHandler)(const Exception& exception);

// The handler called for an uncaught exception before the process aborts;
// null until someone installs one. Setting the first handler installs the
// process's terminate handler, which describes the exception being thrown
// (if any), calls the handler and aborts.
UncaughtExceptionHandler GetUncaughtExceptionHandler();
void SetUncaughtExceptionHandler(UncaughtExceptionHandler handler);
// The description the terminate handler gives the handler: the demangled
// type name, what() for standard exceptions, and the current call stack.
Exception DescribeException(const std::exception_ptr& exception);
}  // namespace Foundation
