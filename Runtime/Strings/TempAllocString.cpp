/*
 * Builds short-lived text on the calling thread's temporary stack, either formatted in a local
 * buffer and then copied, or joined from two views.
 */
#include "Runtime/Strings/TempAllocString.h"

#include <cstdarg>
#include <cstdio>

namespace
{
const int kFormatBufferSize = 10240;
}  // namespace

TempAllocString FormatTemp(const char* format, ...)
{
    char buffer[kFormatBufferSize];
    va_list args;
    va_start(args, format);
    int length = vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    if (length < 0)
        return TempAllocString();
    // vsnprintf returns the length the whole text needs, so 20,000 becomes 10,239; unclamped, the
    // copy would read past buffer.
    if (length > kFormatBufferSize - 1)
        length = kFormatBufferSize - 1;
    return TempAllocString(buffer, (size_t)length);
}

TempAllocString JoinTemp(std::string_view a, std::string_view separator, std::string_view b)
{
    TempAllocString result;
    bool separated = !a.empty() && !b.empty();
    result.reserve(a.size() + (separated ? separator.size() : 0) + b.size());
    result.append(a);
    if (separated)
        result.append(separator);
    result.append(b);
    return result;
}
