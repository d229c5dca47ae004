/*
 * Turns gradients into packed 32-bit colours at a normalised time, by two routes. EvaluateGradient
 * searches the colour keys and the alpha keys separately; EvaluateMergedGradient searches one
 * merged list with ready-made reciprocals, which BuildMergedKeys has to fill first. Where there
 * are fewer than two keys to blend between, both start from opaque white.
 */
#include "Runtime/ParticleSystem/MinMaxGradient.h"

#include <algorithm>

#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Serialize/VirtualTransfers.h"

namespace
{
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;

// The key span around a time clamped to the key range: the first i whose
// next time reaches it, and the position in it (0..256). Times out of order
// (damaged data) end at the last key.
void FindGradientSpan(const uint16_t* times, int count, uint32_t time, int& index, uint32_t& fraction)
{
    // count has to be at least 2. std::clamp needs a low bound no higher than its high one, so
    // last is raised to first when key times are out of order.
    const uint32_t first = times[0];
    const uint32_t last = std::max<uint32_t>(first, times[count - 1]);
    time = std::clamp(time, first, last);
    for (int i = 0; i + 1 < count; i++)
    {
        if (times[i + 1] >= time)
        {
            const uint32_t start = times[i];
            uint32_t span = times[i + 1] - start;
            if (span == 0)
                span = 1;
            index = i;
            // With times 0, 16384, 65535 and time 32768, i is 1, the span 49151 and the fraction
            // 21845 >> 8 = 85. A difference of at most 65535 shifted by 16 still fits 32 bits.
            fraction = time >= start ? std::min<uint32_t>((((time - start) << 16) / span) >> 8, 256u) : 0u;
            return;
        }
    }
    index = count - 2;
    fraction = 256u;
}

// A packed colour word stored the way colours are: one "rgba" integer.
struct StoredPackedColor
{
    ColorRGBA32& value;

    static const char* GetTypeString() { return "ColorRGBA"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        uint32_t packed = value.GetUInt32();
        transfer.Transfer(packed, "rgba", 1);
        value = ColorRGBA32(packed);
    }
};
}  // namespace

uint32_t EvaluateGradient(const Gradient& gradient, float t)
{
    const uint32_t time = GradientTime(t);
    const int colorKeys = std::min(gradient.GetNumColorKeys(), (int)Gradient::kMaxNumKeys);
    const int alphaKeys = std::min(gradient.GetNumAlphaKeys(), (int)Gradient::kMaxNumKeys);
    uint32_t color = kOpaqueWhite;
    if (colorKeys >= 2)
    {
        uint16_t times[Gradient::kMaxNumKeys];
        for (int i = 0; i < colorKeys; i++)
            times[i] = gradient.GetColorTime(i);
        int i;
        uint32_t f;
        FindGradientSpan(times, colorKeys, time, i, f);
        color = LerpPackedColor(gradient.GetKey(i).GetUInt32(), gradient.GetKey(i + 1).GetUInt32(), f);
    }
    if (alphaKeys > 1)
    {
        uint16_t times[Gradient::kMaxNumKeys];
        for (int i = 0; i < alphaKeys; i++)
            times[i] = gradient.GetAlphaTime(i);
        int i;
        uint32_t f;
        FindGradientSpan(times, alphaKeys, time, i, f);
        const int a0 = gradient.GetKey(i).a;
        const int a1 = gradient.GetKey(i + 1).a;
        // Signed arithmetic lets alpha fall as well as rise: from 200 to 100 at f = 64 gives 200 +
        // (-6400 >> 8) = 175.
        const uint32_t alpha = (uint32_t)(a0 + (((int)f * (a1 - a0)) >> 8)) & 0xFFu;
        color = (color & 0x00FFFFFFu) | (alpha << 24);
    }
    return color;
}

uint32_t EvaluateMergedGradient(const MergedKeyGradient& gradient, float t)
{
    const uint32_t count = std::min<uint32_t>(gradient.count, 16u);
    if (count < 2)
        return kOpaqueWhite;
    const uint32_t time =
        std::clamp(GradientTime(t), gradient.times[0], std::max(gradient.times[0], gradient.times[count - 1]));
    uint32_t j = 1;
    while (j + 1 < count && gradient.times[j] < time)
        j++;
    // The subtraction cannot wrap: times[j - 1] is below time, or is times[0], to which time was
    // clamped. For f to reach 256 at key j the reciprocal has to be about 2^24 over the gap: 1024
    // for a gap of 16384, so 8192 into it gives 128.
    const uint32_t f = (gradient.reciprocals[j] * (time - gradient.times[j - 1])) >> 16;
    return LerpPackedColor(gradient.colors[j - 1], gradient.colors[j], f);
}

MinMaxGradient::MinMaxGradient() : minColor(0xFFFFFFFFu), maxColor(0xFFFFFFFFu), minMaxState(kMinMaxGradientColor) {}

void MinMaxGradient::BuildMergedKeys(MergedKeyGradient& maximum, MergedKeyGradient& minimum) const
{
    // maximum is filled in every mode; outside mode 3 minimum keeps its old contents, so it must
    // not be read there.
    maxGradient.InitializeOptimized(maximum);
    if (minMaxState == kMinMaxGradientRandomGradients)
        minGradient.InitializeOptimized(minimum);
}

template <class TransferFunction>
void MinMaxGradient::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(maxGradient, "maxGradient");
    transfer.Transfer(minGradient, "minGradient");
    // The wrapper holds a reference, so a value read from data lands directly in minColor.
    StoredPackedColor storedMin{minColor};
    transfer.Transfer(storedMin, "minColor");
    StoredPackedColor storedMax{maxColor};
    transfer.Transfer(storedMax, "maxColor");
    transfer.Transfer(minMaxState, "minMaxState");
    transfer.Align();
}

VANTU_INSTANTIATE_TRANSFER(MinMaxGradient)
