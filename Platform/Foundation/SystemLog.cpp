/*
 * Formats a message into one string and hands it to syslog or, while a stream is set, to that
 * stream with a stamp of its own. It also turns an uncaught exception into a description and
 * passes that to the installed handler before the process aborts. The stream, the handler and the
 * installed flag are atomics, so one thread may change them while another logs or terminates.
 */
#include "Platform/Foundation/SystemLog.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <syslog.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <typeinfo>

namespace Foundation
{
namespace
{
std::atomic<FILE*> s_LogOutput{nullptr};
std::atomic<UncaughtExceptionHandler> s_Handler{nullptr};
std::atomic<bool> s_TerminateInstalled{false};

const char* ProgramName()
{
    return program_invocation_short_name != nullptr ? program_invocation_short_name : "player";
}

std::string DemangledName(const std::type_info* type)
{
    if (type == nullptr)
        return "unknown";
    int status = 0;
    char* demangled = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled != nullptr ? demangled : type->name();
    std::free(demangled);
    return name;
}

[[noreturn]] void TerminateWithHandler()
{
    UncaughtExceptionHandler handler = s_Handler.load();
    std::exception_ptr current = std::current_exception();
    // Terminate can also be reached with no exception in flight; current is then null and the
    // handler is skipped. The abort follows either way, because a terminate handler must not
    // return.
    if (handler != nullptr && current)
        handler(DescribeException(current));
    std::abort();
}
}  // namespace

void Logv(const char* format, va_list args)
{
    va_list copy;
    // The measuring pass uses up its argument list, so it runs on a copy and leaves args for the
    // real pass. A failed measurement gives a negative length and ends as an empty line.
    va_copy(copy, args);
    const int length = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(length > 0 ? (size_t)length : 0, '\0');
    if (length > 0)
        vsnprintf(text.data(), text.size() + 1, format, args);
    // One write per message, ending in exactly one newline, so lines of
    // different threads do not interleave.
    if (text.empty() || text.back() != '\n')
        text.push_back('\n');
    FILE* out = s_LogOutput.load();
    if (out == nullptr)
    {
        // The system's log (the journal collects it) stamps the time, the
        // program and the process itself; a terminal already shows the line
        // once on standard output.
        static const bool opened = (openlog(ProgramName(), LOG_PID, LOG_USER), true);
        (void)opened;
        text.pop_back();
        syslog(LOG_NOTICE, "%s", text.c_str());
        return;
    }
    char stamp[32] = {0};
    const time_t now = time(nullptr);
    struct tm local;
    if (localtime_r(&now, &local) != nullptr)
        strftime(stamp, sizeof(stamp), "%Y-%m-%d %H:%M:%S", &local);
    std::fprintf(out, "%s %s[%d] %s", stamp, ProgramName(), (int)getpid(), text.c_str());
    std::fflush(out);
}

void Log(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Logv(format, args);
    va_end(args);
}

void SetLogOutput(FILE* stream)
{
    s_LogOutput.store(stream);
}

UncaughtExceptionHandler GetUncaughtExceptionHandler()
{
    return s_Handler.load();
}

void SetUncaughtExceptionHandler(UncaughtExceptionHandler handler)
{
    s_Handler.store(handler);
    // The exchange lets one caller install it even when two threads set handlers together. Setting
    // null later leaves it installed, and it then only aborts.
    if (handler != nullptr && !s_TerminateInstalled.exchange(true))
        std::set_terminate(&TerminateWithHandler);
}

Exception DescribeException(const std::exception_ptr& exception)
{
    Exception description;
    if (!exception)
    {
        description.name = "unknown";
        return description;
    }
    // Rethrowing gives access to the object behind the pointer; typeid on the caught reference
    // yields its dynamic type, so a std::runtime_error is not named std::exception.
    try
    {
        std::rethrow_exception(exception);
    }
    catch (const std::exception& standard)
    {
        description.name = DemangledName(&typeid(standard));
        description.reason = standard.what();
    }
    catch (...)
    {
        description.name = DemangledName(abi::__cxa_current_exception_type());
    }
    void* frames[64];
    const int count = backtrace(frames, 64);
    if (char** symbols = backtrace_symbols(frames, count))
    {
        for (int i = 0; i < count; ++i)
            description.callStackSymbols.push_back(symbols[i]);
        // The strings live in the same malloc block as the array, so one free after copying
        // releases them all.
        std::free(symbols);
    }
    return description;
}
}  // namespace Foundation
