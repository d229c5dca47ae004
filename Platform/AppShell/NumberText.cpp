#include "Platform/AppShell/NumberText.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdint>

int SaturatedIntValue(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= (double)INT_MAX)
        return INT_MAX;
    if (value <= (double)INT_MIN)
        return INT_MIN;
    return (int)value;
}

// The platform's intValue of a text: blanks, an optional sign, then decimal
// digits for as long as they go; saturates instead of wrapping.
int TextIntValue(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && isspace((unsigned char)text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && isdigit((unsigned char)text[i]); ++i)
    {
        value = value * 10 + (text[i] - '0');
        if (value > (int64_t)INT_MAX + 1)
            break;
    }
    value = negative ? -value : value;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return (int)value;
}

// The platform's boolValue of a text.
bool TextBoolValue(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && isspace((unsigned char)text[i]))
        ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    while (i < text.size() && text[i] == '0')
        ++i;
    if (i == text.size())
        return false;
    char c = text[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}
