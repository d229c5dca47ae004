/*
 * Packs a rotation curve into bit vectors and rebuilds it from them. Times become differences in
 * hundredths of a second, values go through the quaternion packing, and slopes share one 6-bit
 * range. The slopes are laid out as four in-slope floats per key for all keys, followed by the
 * out-slopes in the same order if any in-slope is NaN. Decompression recognises the layout by the
 * item count alone, so both functions must change together.
 */
#include "Runtime/Math/CompressedAnimationCurve.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Memory/MemoryLabels.h"

namespace
{
const int kSlopeBits = 6;
// Must stay the inverse of the factor 100 used when compressing.
const double kTimeStep = 0.01;

// Chooses the slope layout: true, also for an empty curve, means that only in-slopes are stored.
bool InSlopesAreNumbers(const QuaternionCurve& curve)
{
    for (int k = 0; k < curve.GetKeyCount(); ++k)
    {
        const Quaternionf& s = curve.GetKey(k).inSlope;
        if (std::isnan(s.x) || std::isnan(s.y) || std::isnan(s.z) || std::isnan(s.w))
            return false;
    }
    return true;
}

// Slopes in 6 bits over [smallest, largest], in single precision as stored
// files have them. An empty set keeps the bit size with an inverted range,
// and a set of equal items needs no bits at all.
void PackSlopes(PackedBitVectorFloat& packed, const float* items, uint32_t count)
{
    // The argument order of min and max matters: with the running value first, a NaN item compares
    // false and is skipped.
    float smallest = std::numeric_limits<float>::infinity();
    float largest = -std::numeric_limits<float>::infinity();
    for (uint32_t i = 0; i < count; ++i)
    {
        smallest = std::min(smallest, items[i]);
        largest = std::max(largest, items[i]);
    }
    packed.m_NumItems = count;
    packed.m_Start = smallest;
    packed.m_Range = largest - smallest;
    packed.m_BitSize = count != 0 && smallest == largest ? 0 : uint8_t(kSlopeBits);
    packed.m_Data.clear();
    if (count == 0 || packed.m_BitSize == 0)
        return;
    // The bits are ORed in below, so the bytes must start at zero. The size rounds up to whole
    // bytes: 4 items take 24 bits, or 3 bytes.
    packed.m_Data.ResizeFilled((size_t(count) * kSlopeBits + 7) / 8, 0);
    const float scale = float((1u << kSlopeBits) - 1u);
    const float inverseRange = 1.0f / packed.m_Range;
    uint64_t bit = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        float t = (items[i] - smallest) * inverseRange;
        // NaN and what an infinite range leaves over land on the start.
        t = t >= 0.0f ? std::min(t, 1.0f) : 0.0f;
        // Rounds to the nearest of the steps 0 to 63; t = 0.5 gives 32.
        const uint32_t q = uint32_t(scale * t + 0.5f);
        // Writes the lowest bit first, and items may cross bytes: the second item has two bits in
        // byte 0 and four in byte 1.
        for (int b = 0; b < kSlopeBits; ++b, ++bit)
            if ((q >> b) & 1u)
                packed.m_Data[size_t(bit >> 3)] |= uint8_t(1u << (bit & 7));
    }
}
}  // namespace

void CompressRotationCurve(CompressedAnimationCurve& compressed, const QuaternionCurve& curve, const std::string& path)
{
    const uint32_t keyCount = uint32_t(curve.GetKeyCount());
    compressed.m_Path = path;
    compressed.m_PreInfinity = curve.GetPreInfinity();
    compressed.m_PostInfinity = curve.GetPostInfinity();

    // Only a negative key time moves the origin, so that no step count is negative. A curve
    // starting at -0.5 is stored as starting at 0, and the shift itself is not stored.
    float origin = 0.0f;
    for (uint32_t k = 0; k < keyCount; ++k)
        origin = std::min(origin, curve.GetKey(int(k)).time);
    dynamic_array<uint32_t> times(kMemTempAlloc);
    dynamic_array<Quaternionf> values(kMemTempAlloc);
    times.resize_uninitialized(keyCount);
    values.resize_uninitialized(keyCount);
    uint32_t previous = 0;
    for (uint32_t k = 0; k < keyCount; ++k)
    {
        // Hundredths of a second in single precision, truncated: stored files
        // carry exactly these steps, so the arithmetic is not widened.
        const float steps = (curve.GetKey(int(k)).time - origin) * 100.0f;
        // The limit is the largest float below 2^32, since casting a larger one to uint32_t is
        // undefined. NaN becomes 0. Times 0, 0.5 and 1.25 give ticks 0, 50, 125 and differences 0,
        // 50, 75.
        uint32_t ticks = steps > 0.0f ? (steps < 4294967040.0f ? uint32_t(steps) : 4294967040u) : 0u;
        // Keys are sorted by time, so the differences are never negative.
        times[k] = ticks - std::min(ticks, previous);
        previous = std::max(previous, ticks);
        values[k] = curve.GetKey(int(k)).value;
    }
    compressed.m_Times.PackInts(times.data(), keyCount);
    compressed.m_Values.PackQuaternions(values.data(), keyCount);

    const bool inOnly = InSlopesAreNumbers(curve);
    dynamic_array<float> slopes(kMemTempAlloc);
    slopes.resize_uninitialized(size_t(keyCount) * (inOnly ? 4 : 8));
    for (uint32_t k = 0; k < keyCount; ++k)
    {
        const auto& key = curve.GetKey(int(k));
        const float in[4] = {key.inSlope.x, key.inSlope.y, key.inSlope.z, key.inSlope.w};
        const float out[4] = {key.outSlope.x, key.outSlope.y, key.outSlope.z, key.outSlope.w};
        // With 3 keys, the in-slopes of key 1 start at item 4 and its out-slopes at item 16.
        std::copy(in, in + 4, slopes.data() + k * 4);
        if (!inOnly)
            std::copy(out, out + 4, slopes.data() + (keyCount + k) * 4);
    }
    PackSlopes(compressed.m_Slopes, slopes.data(), uint32_t(slopes.size()));
}

bool DecompressRotationCurve(const CompressedAnimationCurve& compressed, QuaternionCurve& curve, std::string& path)
{
    const uint32_t keyCount = compressed.m_Values.m_NumItems;
    const uint32_t slopeItems = compressed.m_Slopes.m_NumItems;
    // Multiplied in 64 bits, because a large stored key count times 8 could wrap in 32 bits and
    // match by accident.
    const bool outSlopesStored = slopeItems == uint64_t(keyCount) * 8;
    // All checks come before any output is written, and the buffers below are sized by the counts
    // agreed on here.
    if (compressed.m_Times.m_NumItems != keyCount || (slopeItems != uint64_t(keyCount) * 4 && !outSlopesStored) ||
        !compressed.m_Times.IsSound(32) || compressed.m_Values.m_BitSize != 32 ||
        compressed.m_Values.m_Data.size() < uint64_t(keyCount) * 4 || !compressed.m_Slopes.IsSound())
        return false;

    dynamic_array<uint32_t> times(kMemTempAlloc);
    dynamic_array<Quaternionf> values(kMemTempAlloc);
    dynamic_array<float> slopes(kMemTempAlloc);
    times.resize_uninitialized(keyCount);
    values.resize_uninitialized(keyCount);
    slopes.resize_uninitialized(slopeItems);
    compressed.m_Times.UnpackInts(times.data());
    compressed.m_Values.UnpackQuaternions(values.data());
    compressed.m_Slopes.UnpackFloats(slopes.data(), 1, sizeof(float));

    dynamic_array<QuaternionCurve::KeyframeType> keys(kMemTempAlloc);
    keys.resize_uninitialized(keyCount);
    uint64_t ticks = 0;
    for (uint32_t k = 0; k < keyCount; ++k)
    {
        // The sum is kept as a 64-bit integer, so it neither wraps at 32 bits nor gathers rounding
        // errors from key to key.
        ticks += times[k];
        QuaternionCurve::KeyframeType& key = keys[k];
        key.time = float(double(ticks) * kTimeStep);
        key.value = values[k];
        const float* in = slopes.data() + size_t(k) * 4;
        // Without stored out-slopes, each key leaves with the slope it arrived with.
        const float* out = outSlopesStored ? slopes.data() + (size_t(keyCount) + k) * 4 : in;
        key.inSlope = Quaternionf(in[0], in[1], in[2], in[3]);
        key.outSlope = Quaternionf(out[0], out[1], out[2], out[3]);
    }
    // Unsigned differences make the times non-decreasing, which meets the sorted order Assign
    // requires.
    curve.Assign(keys.begin(), keys.end());
    curve.SetPreInfinity(compressed.m_PreInfinity);
    curve.SetPostInfinity(compressed.m_PostInfinity);
    curve.InvalidateCache();
    path = compressed.m_Path;
    return true;
}
