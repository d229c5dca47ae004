/*
 * Holds a gradient's colour and alpha keys and flattens them into one table. Both kinds share the
 * m_Keys array: the r, g and b of entry i belong to m_ColorTime[i], its a to m_AlphaTime[i], so
 * the two sets may have different times and counts. InitializeOptimized merges the times of both
 * sets, computes the full colour at each and stores a reciprocal of each span. All of it is
 * integer arithmetic, with times from 0 to 65535.
 */
#include "Runtime/Math/Gradient.h"

#include <algorithm>

namespace
{
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;

// Position of time between the two keys around it, in 0..256.
uint32_t SpanFraction(uint32_t time, uint32_t startTime, uint32_t endTime)
{
    // Needs startTime <= time <= endTime. The product is at most 65535 * 65536, which still fits
    // 32 bits. Time 25 between 0 and 100 gives 16384 >> 8 = 64, a quarter of 256.
    uint32_t span = endTime - startTime;
    if (span == 0)
        span = 1;
    return ((time - startTime) * 65536u / span) >> 8;
}

// First j with times[j + 1] >= time, or -1.
int FindSpan(const uint16_t* times, int count, uint32_t time)
{
    // A time exactly on an inner key falls in the span that ends there, with fraction 256, which
    // yields that key's value exactly.
    for (int j = 0; j + 1 < count; j++)
        if (times[j + 1] >= time)
            return j;
    return -1;
}

uint32_t ClampTime(uint32_t time, const uint16_t* times, int count)
{
    // The inner max keeps the upper limit from falling below the lower one, which std::clamp
    // requires.
    return std::clamp<uint32_t>(time, times[0], std::max<uint32_t>(times[0], times[count - 1]));
}
}  // namespace

Gradient::Gradient()
{
    for (int i = 0; i < kMaxNumKeys; i++)
    {
        m_Keys[i] = ColorRGBA32(0u);
        m_ColorTime[i] = 0;
        m_AlphaTime[i] = 0;
    }
    // The default is two opaque white keys at both ends of the time range.
    m_Keys[0] = ColorRGBA32(kOpaqueWhite);
    m_Keys[1] = ColorRGBA32(kOpaqueWhite);
    m_ColorTime[1] = 65535;
    m_AlphaTime[1] = 65535;
    m_NumColorKeys = 2;
    m_NumAlphaKeys = 2;
}

Gradient::~Gradient() = default;

void Gradient::ValidateKeys()
{
    // A stored count is outside input: more keys than the arrays hold would
    // read past them.
    m_NumColorKeys = std::min<uint8_t>(m_NumColorKeys, kMaxNumKeys);
    m_NumAlphaKeys = std::min<uint8_t>(m_NumAlphaKeys, kMaxNumKeys);

    // Interpolation needs two keys, so key 0 is copied to both ends and gives a constant colour.
    // Only r, g and b are copied, as the alpha byte belongs to the alpha keys.
    if (m_NumColorKeys < 2)
    {
        m_NumColorKeys = 2;
        m_Keys[1].r = m_Keys[0].r;
        m_Keys[1].g = m_Keys[0].g;
        m_Keys[1].b = m_Keys[0].b;
        m_ColorTime[0] = 0;
        m_ColorTime[1] = 65535;
    }
    if (m_NumAlphaKeys < 2)
    {
        m_NumAlphaKeys = 2;
        m_Keys[1].a = m_Keys[0].a;
        m_AlphaTime[0] = 0;
        m_AlphaTime[1] = 65535;
    }
}

void Gradient::InitializeOptimized(OptimizedGradient& out) const
{
    // The counts are capped again because this method does not rely on ValidateKeys having run.
    const int numColorKeys = std::min<int>(m_NumColorKeys, kMaxNumKeys);
    const int numAlphaKeys = std::min<int>(m_NumAlphaKeys, kMaxNumKeys);

    uint32_t times[2 * kMaxNumKeys];
    int count = 0;
    for (int i = 0; i < numColorKeys; i++)
        times[count++] = m_ColorTime[i];
    for (int i = 0; i < numAlphaKeys; i++)
        times[count++] = m_AlphaTime[i];
    for (int i = 0; i < count; i++)
    {
        // A duplicate is overwritten by the last entry, and j stays put so that this entry is
        // checked too. This disturbs the order, hence the sort afterwards.
        for (int j = i + 1; j < count;)
        {
            if (times[j] == times[i])
                times[j] = times[--count];
            else
                j++;
        }
    }
    std::sort(times, times + count);

    for (int k = 0; k < count; k++)
    {
        const uint32_t time = times[k];
        uint32_t color = kOpaqueWhite;
        if (numColorKeys >= 2)
        {
            const uint32_t t = ClampTime(time, m_ColorTime, numColorKeys);
            const int j = FindSpan(m_ColorTime, numColorKeys, t);
            if (j >= 0)
            {
                const uint32_t f = SpanFraction(t, m_ColorTime[j], m_ColorTime[j + 1]);
                const uint32_t k0 = m_Keys[j].GetUInt32();
                const uint32_t k1 = m_Keys[j + 1].GetUInt32();
                // Red and blue interpolate together in the even bytes, green
                // and alpha in the odd ones; wrap-around cancels in the
                // masked bytes.
                const uint32_t d = (k1 & 0x00FF00FFu) - (k0 & 0x00FF00FFu);
                // For the lowest byte going from 200 to 100 with f = 128, the product is -12800,
                // the shift makes it -50, and the masked sum is 150.
                const uint32_t p = d * f;
                const uint32_t red = (k0 + (p >> 8)) & 0xFFu;
                const uint32_t blue = ((k0 & 0x00FF00FFu) + (p >> 8)) & 0x00FF0000u;
                // The odd bytes are shifted down first, since multiplying by f, in 256ths, moves
                // them back up to their own place.
                const uint32_t g = ((k1 >> 8) & 0x00FF00FFu) - ((k0 & 0xFF00FF00u) >> 8);
                const uint32_t q = g * f + (k0 & 0xFF00FF00u);
                const uint32_t green = q & 0xFF00u;
                const uint32_t alpha = q >> 24;
                color = red | green | blue | (alpha << 24);
            }
        }
        // Replaces the alpha computed above, which followed the colour key times. From 255 to 0
        // with f = 64 the result is 191.
        if (numAlphaKeys >= 2)
        {
            const uint32_t t = ClampTime(time, m_AlphaTime, numAlphaKeys);
            const int j = FindSpan(m_AlphaTime, numAlphaKeys, t);
            if (j >= 0)
            {
                const uint32_t f = SpanFraction(t, m_AlphaTime[j], m_AlphaTime[j + 1]);
                const uint32_t a0 = m_Keys[j].a;
                const uint32_t a1 = m_Keys[j + 1].a;
                const uint32_t alpha = (a0 + (((a1 - a0) * f) >> 8)) & 0xFFu;
                color = (color & 0x00FFFFFFu) | (alpha << 24);
            }
        }

        out.colors[k] = color;
        out.times[k] = time;
        if (k == 0)
        {
            out.reciprocals[k] = 0;
        }
        else
        {
            uint32_t span = time - times[k - 1];
            // A 2^24 fixed-point reciprocal, always slightly above the exact quotient: a span of
            // 256 gives 65537. The first entry has no span before it and gets 0.
            out.reciprocals[k] = 0x1000000u / (span != 0 ? span : 1u) + 1u;
        }
    }
    // Clears the unused entries, so the table's arrays do not depend on what out held before.
    for (int k = count; k < 2 * kMaxNumKeys; k++)
    {
        out.colors[k] = 0;
        out.times[k] = 0;
        out.reciprocals[k] = 0;
    }
    out.count = (uint32_t)count;
}
