#include "Runtime/Strings/UTF8ToUTF16.h"

namespace
{
// Continuation bytes announced by a lead byte, before it is checked.
int AnnouncedContinuations(unsigned char lead)
{
    if (lead < 0xC0)
        return 0;
    if (lead < 0xE0)
        return 1;
    if (lead < 0xF0)
        return 2;
    if (lead < 0xF8)
        return 3;
    if (lead < 0xFC)
        return 4;
    return 5;
}

// The well-formed byte sequences of the Unicode Standard: no overlong forms,
// no encoded surrogates, nothing above U+10FFFF.
bool IsWellFormed(const unsigned char* s, int continuations)
{
    unsigned char lead = s[0];
    if (continuations > 3 || (lead >= 0x80 && lead <= 0xC1) || lead > 0xF4)
        return false;
    if (continuations >= 1)
    {
        unsigned char low = 0x80, high = 0xBF;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
        else if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
        if (s[1] < low || s[1] > high)
            return false;
    }
    for (int i = 2; i <= continuations; ++i)
    {
        if (s[i] < 0x80 || s[i] > 0xBF)
            return false;
    }
    return true;
}
}  // namespace

bool UTF8ToUTF16(const char* text, int32_t length, uint16_t* out, int32_t* count)
{
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    int32_t remaining = length > 0 ? length : 0;
    int32_t units = 0;
    while (remaining > 0)
    {
        int continuations = AnnouncedContinuations(s[0]);
        if (continuations > remaining - 1)
            break;
        if (!IsWellFormed(s, continuations))
        {
            *count = 0;
            return false;
        }
        static const unsigned char kLeadMask[4] = {0x7F, 0x1F, 0x0F, 0x07};
        uint32_t c = s[0] & kLeadMask[continuations];
        for (int i = 1; i <= continuations; ++i)
            c = c << 6 | (s[i] & 0x3F);
        if (c < 0x10000)
        {
            out[units++] = (uint16_t)c;
        }
        else
        {
            out[units++] = (uint16_t)(0xD800 + ((c - 0x10000) >> 10));
            out[units++] = (uint16_t)(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
        s += continuations + 1;
        remaining -= continuations + 1;
    }
    *count = units;
    return true;
}
