#include "Runtime/Utilities/VersionPacking.h"

namespace
{
// Characters are taken as digits without checking; a stray character only
// gives a meaningless nibble.
uint32_t Nibble(char c)
{
    return (uint32_t)(c - '0') & 0xF;
}

uint32_t ReleaseKind(char letter)
{
    switch (letter)
    {
        case 'a':
        case 'A':
            return 4;
        case 'b':
        case 'B':
            return 6;
        case 'd':
        case 'D':
            return 2;
        case 'f':
        case 'F':
        case 'r':
        case 'R':
            return 8;
        case 'p':
        case 'P':
            return 10;
        default:
            return 0;
    }
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}
}  // namespace

uint32_t PackVersion(std::string_view text)
{
    size_t i = 0;
    auto at = [&](size_t index) { return index < text.size() ? text[index] : '\0'; };

    uint32_t major = 0;
    if (i < text.size())
    {
        major = Nibble(text[i++]);
        // A second major digit: '9' is not taken as one.
        if (at(i) >= '0' && at(i) <= '8')
            major = major << 4 | Nibble(text[i++]);
    }

    uint32_t minor = 0;
    uint32_t patch = 0;
    if (at(i) == '.' && i + 1 < text.size())
    {
        minor = Nibble(text[i + 1]);
        i += 2;
        if (at(i) == '.' && i + 1 < text.size())
        {
            patch = Nibble(text[i + 1]);
            i += 2;
        }
    }

    uint32_t kind = 8;
    if (i < text.size())
        kind = ReleaseKind(text[i++]);

    uint32_t build = 0;
    for (int digits = 0; digits < 3 && IsDigit(at(i)); ++digits)
        build = build * 10 + (uint32_t)(text[i++] - '0');
    uint32_t buildDigits = (build / 100) << 8 | (build / 10 % 10) << 4 | (build % 10);

    return (major & 0xFF) << 24 | minor << 20 | patch << 16 | kind << 12 | buildDigits;
}
