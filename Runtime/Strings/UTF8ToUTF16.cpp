#include "Runtime/Strings/UTF8ToUTF16.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstring>

namespace
{
// Most text is ASCII: runs of it are widened 16 bytes at a time. Returns the
// bytes taken (and units written), up to the first byte that is not ASCII.
// A block is always widened whole: the units past the run are written over
// by what follows, and out has room for a unit per input byte.
int32_t WidenASCIIRun(const unsigned char* s, int32_t remaining, uint16_t* out)
{
    int32_t done = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    while (remaining - done >= 16)
    {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + done));
        int high = _mm_movemask_epi8(bytes);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + done), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + done + 8), _mm_unpackhi_epi8(bytes, zero));
        if (high != 0)
            return done + __builtin_ctz((unsigned)high);
        done += 16;
    }
#else
    while (remaining - done >= 8)
    {
        uint64_t word;
        std::memcpy(&word, s + done, 8);
        if ((word & 0x8080808080808080ull) != 0)
            return done;
        for (int i = 0; i < 8; ++i)
            out[done + i] = s[done + i];
        done += 8;
    }
#endif
    return done;
}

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
        if (s[0] < 0x80)
        {
            int32_t run = WidenASCIIRun(s, remaining, out + units);
            if (run == 0)
            {
                out[units] = s[0];
                run = 1;
            }
            units += run;
            s += run;
            remaining -= run;
            continue;
        }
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
