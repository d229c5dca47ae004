#include "Runtime/Strings/StringUtility.h"

#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace
{
const int kFormatBufferSize = 10240;

int ToLowerAscii(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 0;
}
}  // namespace

bool StartsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

int CompareCStrings(const char* a, const char* b)
{
    const unsigned char* x = (const unsigned char*)a;
    const unsigned char* y = (const unsigned char*)b;
    while (*x != 0 && *x == *y)
    {
        ++x;
        ++y;
    }
    return (int)*x - (int)*y;
}

int CompareCaseInsensitive(const char* a, const char* b)
{
    const unsigned char* x = (const unsigned char*)a;
    const unsigned char* y = (const unsigned char*)b;
    while (*x != 0 && ToLowerAscii(*x) == ToLowerAscii(*y))
    {
        ++x;
        ++y;
    }
    return ToLowerAscii(*x) - ToLowerAscii(*y);
}

long StringToInt(const char* text)
{
    // atol's parse, with a defined result for values out of range.
    return strtol(text, nullptr, 10);
}

std::string IntToString(int value)
{
    char buffer[16];
    int length = snprintf(buffer, sizeof(buffer), "%i", value);
    return std::string(buffer, (size_t)length);
}

float StringToFloat(const char* text, size_t* used)
{
    const char* c = text;
    bool negative = false;
    if (*c == '+' || *c == '-')
        negative = *c++ == '-';
    double value = 0.0;
    while (*c >= '0' && *c <= '9')
        value = value * 10.0 + (*c++ - '0');
    if (*c == '.')
    {
        ++c;
        double scale = 0.1;
        while (*c >= '0' && *c <= '9')
        {
            value += (*c++ - '0') * scale;
            scale *= 0.1;
        }
    }
    if (used != nullptr)
        *used = (size_t)(c - text);
    // Texts of any length reach this (shader and data files): rounding a
    // finite double beyond float's range is undefined, so such values become
    // the infinity the hardware would give.
    if (value > FLT_MAX)
        return negative ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
    return (float)(negative ? -value : value);
}

std::string ConcatStrings(std::string_view a, std::string_view b)
{
    std::string result;
    result.reserve(a.size() + b.size());
    result.append(a);
    result.append(b);
    return result;
}

std::string AppendToString(const std::string& text, const char* tail)
{
    return ConcatStrings(text, tail);
}

void BytesToHex(const void* bytes, size_t n, char* out)
{
    static const char kDigits[] = "0123456789abcdef";
    const unsigned char* b = static_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < n; ++i)
    {
        out[2 * i] = kDigits[b[i] >> 4];
        out[2 * i + 1] = kDigits[b[i] & 15];
    }
}

std::string BytesToHexString(const void* bytes, size_t n)
{
    std::string result(2 * n, '\0');
    BytesToHex(bytes, n, result.data());
    return result;
}

size_t HexToBytes(const char* text, size_t n, void* out)
{
    unsigned char* b = static_cast<unsigned char*>(out);
    for (size_t i = 0; i < n; ++i)
    {
        if (text[2 * i] == 0 || text[2 * i + 1] == 0)
            return i;
        b[i] = (unsigned char)(HexDigitValue(text[2 * i]) << 4 | HexDigitValue(text[2 * i + 1]));
    }
    return n;
}

std::vector<std::string> SplitString(const char* text, size_t length, char separator)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    for (size_t i = 0; i <= length; ++i)
    {
        if (i == length || text[i] == separator)
        {
            if (i > start)
                pieces.emplace_back(text + start, i - start);
            start = i + 1;
        }
    }
    return pieces;
}

void SplitStringLimited(const std::string& text, char separator, std::vector<std::string>& pieces, int limit)
{
    size_t length = text.size();
    size_t at = 0;
    int taken = 0;
    while (at < length)
    {
        if (text[at] == separator)
        {
            ++at;
            continue;
        }
        if (limit > 0 && taken == limit - 1)
        {
            pieces.emplace_back(text, at, std::string::npos);
            return;
        }
        size_t end = text.find(separator, at);
        if (end == std::string::npos)
            end = length;
        pieces.emplace_back(text, at, end - at);
        ++taken;
        at = end;
    }
}

std::string FormatStringV(const char* format, va_list args)
{
    char buffer[kFormatBufferSize];
    int length = vsnprintf(buffer, sizeof(buffer), format, args);
    if (length < 0)
        return std::string();
    if (length > kFormatBufferSize - 1)
        length = kFormatBufferSize - 1;
    return std::string(buffer, (size_t)length);
}

std::string FormatString(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string result = FormatStringV(format, args);
    va_end(args);
    return result;
}
