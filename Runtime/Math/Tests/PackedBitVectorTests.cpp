/*
 * Checks the bit-packed float, integer and quaternion arrays and the rotation curve compression
 * that stores its keys in them. The array tests pack known input, then compare stored bytes,
 * widths and decoded values. The curve tests build keys with QuaternionKey, run
 * CompressRotationCurve, look at the times, values and slopes arrays, and run
 * DecompressRotationCurve on the result. Many expectations are exact bits, so a change of rounding
 * or bit order shows here even when decoded values stay close. Some tests damage counts, widths or
 * bytes by hand to pin what is refused.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "Runtime/Math/CompressedAnimationCurve.h"
#include "Runtime/Math/PackedBitVector.h"

namespace
{
std::vector<uint8_t> Bytes(const dynamic_array<uint8_t>& data)
{
    return std::vector<uint8_t>(data.begin(), data.end());
}

// Sizes the output from m_NumItems and writes it tightly as single floats, whatever grouping and
// stride the items were packed with.
std::vector<float> Unpack(const PackedBitVectorFloat& packed)
{
    std::vector<float> out(packed.m_NumItems);
    packed.UnpackFloats(out.data(), 1, sizeof(float));
    return out;
}

TEST(MathPackedBitVector, FloatsAndIntsLieInTheStreamLowBitFirst)
{
    const float floats[] = {0.0f, 0.5f, 1.0f};
    PackedBitVectorFloat packedFloats;
    // Two bits give items 0 to 3 over the range [0, 1]: 0.5 * 3 = 1.5 rounds up to 2, and 0 | 2 <<
    // 2 | 3 << 4 = 0x38. The middle value therefore reads back as 2/3.
    packedFloats.PackFloats(floats, 1, sizeof(float), 3, 2, false);
    EXPECT_EQ(packedFloats.m_BitSize, 2);
    EXPECT_EQ(Bytes(packedFloats.m_Data), std::vector<uint8_t>({0x38}));
    std::vector<float> unpacked = Unpack(packedFloats);
    EXPECT_FLOAT_EQ(unpacked[0], 0.0f);
    EXPECT_NEAR(unpacked[1], 0.6667f, 1e-4f);
    EXPECT_FLOAT_EQ(unpacked[2], 1.0f);

    const uint32_t ints[] = {5, 0, 7};
    PackedBitVectorInt packedInts;
    // The largest value sets the width: 7 needs 3 bits. The nine bits 5 | 0 << 3 | 7 << 6 = 0x1C5
    // spill into a second byte.
    packedInts.PackInts(ints, 3);
    EXPECT_EQ(packedInts.m_BitSize, 3);
    EXPECT_EQ(Bytes(packedInts.m_Data), std::vector<uint8_t>({0xC5, 0x01}));
    uint16_t back[3];
    packedInts.UnpackInts(back);
    EXPECT_EQ(back[0], 5);
    EXPECT_EQ(back[1], 0);
    EXPECT_EQ(back[2], 7);

    const uint16_t zeros[] = {0, 0};
    // Packing again into the same object must replace the earlier width and bytes, not add to
    // them.
    packedInts.PackInts(zeros, 2);
    EXPECT_EQ(packedInts.m_BitSize, 0);
    EXPECT_TRUE(packedInts.m_Data.empty());
}

TEST(MathPackedBitVector, EqualValuesTakeNoBitsAndReadAsTheStart)
{
    const float values[] = {2.5f, 2.5f, 2.5f, 2.5f};
    PackedBitVectorFloat packed;
    // Two vectors of two floats give four items. Their range is zero, so the width is 0 despite
    // the 16 bits asked for, and decoding needs m_Start alone.
    packed.PackFloats(values, 2, 2 * sizeof(float), 2, 16, true);
    EXPECT_EQ(packed.m_NumItems, 4u);
    EXPECT_EQ(packed.m_BitSize, 0);
    EXPECT_TRUE(packed.m_Data.empty());
    for (float value : Unpack(packed))
        EXPECT_EQ(value, 2.5f);
}

// Widening keeps absolute precision; the width stays within 1 .. 31 bits
// whatever the range (a tiny one would go to 0 or below, a huge one past 31).
TEST(MathPackedBitVector, WideningFollowsTheRangeWithinUsableWidths)
{
    // Each row packs just the two ends of its range. A range of 3 widens 16 bits to 18 and a range
    // of 0.5 narrows 8 to 7. The last row shows that the upper limit also holds without widening.
    struct Case
    {
        float low, high;
        int bits;
        bool widen;
        int expected;
    } cases[] = {
        {0.0f, 3.0f, 16, true, 18},  {0.0f, 3.0f, 16, false, 16}, {0.0f, 0.5f, 8, true, 7},
        {0.0f, 1e-6f, 8, true, 1},   {0.0f, 1e30f, 16, true, 31}, {-1e38f, 1e38f, 8, true, 31},
        {0.0f, 1.0f, 40, false, 31},
    };
    for (const Case& c : cases)
    {
        const float values[] = {c.low, c.high};
        PackedBitVectorFloat packed;
        packed.PackFloats(values, 1, sizeof(float), 2, c.bits, c.widen);
        EXPECT_EQ(packed.m_BitSize, c.expected) << c.high;
        EXPECT_TRUE(packed.IsSound());
        std::vector<float> back = Unpack(packed);
        // The ends of the range are the first and last items, so they survive to float accuracy
        // even at a width of 1 bit.
        EXPECT_FLOAT_EQ(back[0], c.low);
        EXPECT_FLOAT_EQ(back[1], c.high);
    }
}

// Every value comes back within half a quantisation step, read from any
// first item and written at any stride.
TEST(MathPackedBitVector, FloatsComeBackWithinHalfAStep)
{
    std::vector<float> values;
    for (int i = 0; i < 300; ++i)
        values.push_back(std::sin(float(i) * 0.37f) * 5.0f + float(i % 7));
    // Odd widths make items straddle bytes: at 13 bits, 300 items take 3900 bits, rounded up to
    // 488 bytes.
    for (int bits : {1, 4, 8, 13, 20, 31})
    {
        PackedBitVectorFloat packed;
        packed.PackFloats(values.data(), 3, 3 * sizeof(float), 100, bits, false);
        ASSERT_EQ(packed.m_Data.size(), (300u * uint32_t(bits) + 7) / 8);
        const double step = double(packed.m_Range) / double((1ull << bits) - 1);
        // Vectors 10.. written 4 floats apart, leaving every fourth float alone.
        std::vector<float> out(90 * 4, -99.0f);
        // The two counts differ in unit: 30 is a first float, the x of vector 10, while 90 is a
        // number of three-float vectors, reaching the end of the 100 packed. At 13 bits the read
        // starts at bit 390, inside byte 48.
        packed.UnpackFloats(out.data(), 3, 4 * sizeof(float), 30, 90);
        for (int v = 0; v < 90; ++v)
        {
            // The extra 1e-5 matters at 31 bits, where half a step is smaller than the rounding
            // error of the floats themselves.
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(out[size_t(v) * 4 + size_t(i)], values[size_t(v + 10) * 3 + size_t(i)], step / 2 + 1e-5)
                    << bits;
            EXPECT_EQ(out[size_t(v) * 4 + 3], -99.0f);
        }
    }
}

TEST(MathPackedBitVector, SoundnessNeedsUsableWidthAndEveryByte)
{
    PackedBitVectorInt packed;
    const uint32_t values[] = {1000, 3, 77};
    // 1000 needs 10 bits, so three items take 30 bits in 4 bytes; with one byte gone, 24 bits are
    // too few.
    packed.PackInts(values, 3);
    EXPECT_TRUE(packed.IsSound());
    packed.m_Data.pop_back();
    EXPECT_FALSE(packed.IsSound());
    packed.PackInts(values, 3);
    packed.m_BitSize = 32;
    EXPECT_FALSE(packed.IsSound());
    // Three items of 32 bits would need 12 bytes and the array still has 4, so both sides are
    // false here.
    EXPECT_TRUE(packed.IsSound(32) == (packed.m_Data.size() >= 12));

    PackedBitVectorFloat floats;
    floats.m_NumItems = 9;
    floats.m_BitSize = 8;
    floats.m_Data.ResizeFilled(8, 0);
    EXPECT_FALSE(floats.IsSound());
    // A short array still unpacks without reading past its bytes.
    std::vector<float> out(9);
    // The ninth item has no byte behind it and must decode like item 0, which is m_Start.
    floats.UnpackFloats(out.data(), 1, sizeof(float));
    EXPECT_EQ(out[8], floats.m_Start);
}

TEST(MathPackedBitVector, QuaternionsKeepTheirLargestComponentAndSign)
{
    // The rows make each component the largest in turn and include ties. The dropped component is
    // rebuilt from unit length, so a row slightly off it shifts: the squares in the fifth row sum
    // to 0.9925, and -0.95 returns near -0.954, inside the 0.01 allowed.
    const Quaternionf cases[] = {
        {0, 0, 0, 1},
        {0, 0, 0, -1},
        {0.5f, 0.5f, 0.5f, 0.5f},
        {-0.9f, 0.1f, 0.3f, 0.3f},
        {0.1f, -0.95f, 0.2f, 0.2f},
        {0.2f, 0.1f, -0.97f, 0.1f},
        {0.6f, 0.6f, 0.0f, 0.52915f},
    };
    const uint32_t count = uint32_t(std::size(cases));
    PackedBitVectorInt packed;
    packed.PackQuaternions(cases, count);
    EXPECT_EQ(packed.m_NumItems, count);
    EXPECT_EQ(packed.m_Data.size(), size_t(count) * 4);
    // Identity: mark 3, then x in 9 bits (255), y and z in 10 bits (511).
    uint32_t first = 0;
    // Reading the four bytes as one number matches the low-first stream on a little-endian
    // machine.
    std::memcpy(&first, packed.m_Data.data(), 4);
    // Zero lies mid-range, at 511 / 2 = 255.5 and 1023 / 2 = 511.5; the expected 255 and 511 have
    // the fraction cut off.
    EXPECT_EQ(first, 3u | (255u << 3) | (511u << 12) | (511u << 22));

    std::vector<Quaternionf> back(count);
    packed.UnpackQuaternions(back.data());
    for (uint32_t k = 0; k < count; ++k)
    {
        const float* expected = &cases[k].x;
        const float* actual = &back[k].x;
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(actual[c], expected[c], 0.01f) << k << " " << c;
    }
    // q and -q are the same rotation, so the sign survives only because the mark records it.
    EXPECT_LT(back[1].w, 0.0f);
}

QuaternionCurve::KeyframeType QuaternionKey(float time, Quaternionf value, Quaternionf in, Quaternionf out)
{
    QuaternionCurve::KeyframeType key(time, value);
    key.inSlope = in;
    key.outSlope = out;
    return key;
}

TEST(MathCompressedAnimationCurve, RotationCurvesRoundTrip)
{
    const Quaternionf half(0.0f, 0.70710678f, 0.0f, 0.70710678f);
    // The out-slopes differ from the in-slopes, so the checks below can tell which of the two was
    // stored.
    const QuaternionCurve::KeyframeType keys[] = {
        QuaternionKey(0.0f, Quaternionf(0, 0, 0, 1), Quaternionf(0, 1, 0, 0), Quaternionf(0, 0.5f, 0, 0)),
        QuaternionKey(0.5f, half, Quaternionf(0.25f, -1, 0, 0.5f), Quaternionf(0, 0, 0, 0)),
        QuaternionKey(1.25f, Quaternionf(0, 1, 0, 0), Quaternionf(0, 0, -0.5f, 0), Quaternionf(1, 1, 1, 1)),
    };
    QuaternionCurve curve;
    curve.Assign(std::begin(keys), std::end(keys));
    curve.SetPreInfinity(kCurveWrapClamp);
    curve.SetPostInfinity(kCurveWrapPingPong);

    CompressedAnimationCurve compressed;
    CompressRotationCurve(compressed, curve, "Hips/Spine");
    EXPECT_EQ(compressed.m_Times.m_NumItems, 3u);
    // Only in-slopes are kept while they are all numbers.
    EXPECT_EQ(compressed.m_Slopes.m_NumItems, 12u);

    QuaternionCurve back;
    std::string path;
    ASSERT_TRUE(DecompressRotationCurve(compressed, back, path));
    EXPECT_EQ(path, "Hips/Spine");
    EXPECT_EQ(back.GetPreInfinity(), kCurveWrapClamp);
    EXPECT_EQ(back.GetPostInfinity(), kCurveWrapPingPong);
    ASSERT_EQ(back.GetKeyCount(), 3);
    // The in-slopes span 2, which six bits split into 63 steps. Rounding costs about half a step,
    // so a full one leaves room.
    const float slopeStep = 2.0f / 63.0f;
    for (int k = 0; k < 3; ++k)
    {
        const auto& key = back.GetKey(k);
        EXPECT_NEAR(key.time, keys[k].time, 1e-5f);
        EXPECT_NEAR(key.value.y, keys[k].value.y, 0.01f);
        EXPECT_NEAR(key.value.w, keys[k].value.w, 0.01f);
        EXPECT_NEAR(key.inSlope.x, keys[k].inSlope.x, slopeStep);
        EXPECT_NEAR(key.inSlope.y, keys[k].inSlope.y, slopeStep);
        // The out-slope is filled from the in-slope: key 0 went in with 0.5 and comes back with
        // about 1.
        EXPECT_EQ(key.outSlope.y, key.inSlope.y);
    }
    // A value read after decompression is the new curve's, not a cached one.
    EXPECT_NEAR(back.EvaluateClamp(0.5f).y, half.y, 0.01f);
}

TEST(MathCompressedAnimationCurve, NaNInSlopesStoreOutSlopesTooAndTimesCountFromTheEarliestKey)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const QuaternionCurve::KeyframeType keys[] = {
        QuaternionKey(-0.5f, Quaternionf(0, 0, 0, 1), Quaternionf(nan, 0, 0, 0), Quaternionf(0.5f, 0, 0, 0)),
        QuaternionKey(0.25f, Quaternionf(0, 0, 0, 1), Quaternionf(0, 0, 0, 0), Quaternionf(-0.5f, 0, 0, 0)),
    };
    QuaternionCurve curve;
    curve.Assign(std::begin(keys), std::end(keys));
    CompressedAnimationCurve compressed;
    CompressRotationCurve(compressed, curve, "");
    // One NaN component in one key switches the whole curve to storing both slopes: 2 keys * 4
    // components * 2 = 16.
    EXPECT_EQ(compressed.m_Slopes.m_NumItems, 16u);
    QuaternionCurve back;
    std::string path;
    ASSERT_TRUE(DecompressRotationCurve(compressed, back, path));
    // The shift of 0.5 is not restored: keys at -0.5 and 0.25 return at 0 and 0.75.
    EXPECT_NEAR(back.GetKey(0).time, 0.0f, 1e-6f);
    EXPECT_NEAR(back.GetKey(1).time, 0.75f, 1e-5f);
    // The finite slopes span 1, so a step is 1/63, about 0.016. A NaN let into the start or range
    // would spoil these values too.
    EXPECT_NEAR(back.GetKey(0).outSlope.x, 0.5f, 0.02f);
    EXPECT_NEAR(back.GetKey(1).outSlope.x, -0.5f, 0.02f);
}

TEST(MathCompressedAnimationCurve, DisagreeingArraysLeaveTheCurveAlone)
{
    const QuaternionCurve::KeyframeType keys[] = {
        QuaternionKey(0.0f, Quaternionf(0, 0, 0, 1), Quaternionf(0, 0, 0, 0), Quaternionf(0, 0, 0, 0)),
        QuaternionKey(1.0f, Quaternionf(0, 0, 0, 1), Quaternionf(0, 0, 0, 0), Quaternionf(0, 0, 0, 0)),
    };
    QuaternionCurve source;
    source.Assign(std::begin(keys), std::end(keys));
    CompressedAnimationCurve good;
    CompressRotationCurve(good, source, "a");

    QuaternionCurve target;
    // One key, and a path unlike the compressed one, so a partial write before a refusal would
    // show at the end.
    target.Assign(std::begin(keys), std::begin(keys) + 1);
    std::string path = "kept";
    CompressedAnimationCurve bad = good;
    // The time items 0 and 100 take 7 bits each, in two bytes. A third would need 21 bits, so both
    // count and bytes disagree.
    bad.m_Times.m_NumItems = 3;
    EXPECT_FALSE(DecompressRotationCurve(bad, target, path));
    bad = good;
    // Equal slopes take no bytes, so the size alone cannot betray a wrong count; 5 has to be
    // checked against the number of keys.
    bad.m_Slopes.m_NumItems = 5;
    EXPECT_FALSE(DecompressRotationCurve(bad, target, path));
    bad = good;
    bad.m_Values.m_Data.pop_back();
    EXPECT_FALSE(DecompressRotationCurve(bad, target, path));
    EXPECT_EQ(target.GetKeyCount(), 1);
    EXPECT_EQ(path, "kept");
}

// One row per packing rule: the keys given and the stored items they must
// give, bit for bit, then what decoding them yields.
struct CompressedKeysCase
{
    const char* name;
    std::vector<float> times;
    std::vector<Quaternionf> values;
    float slope;  // every in and out slope component of every key
    // Hundredths of a second since the previous key: 0.5 then 1.25 gives 50 then 75. The first
    // counts from time 0, so 0.29 gives 29, but a negative first key gives 0.
    std::vector<uint32_t> timeItems;
    // Width of the largest item: 75 takes 7 bits, 29 takes 5, and zeros alone take none.
    uint8_t timeBits;
    std::vector<float> decodedTimes;
    uint32_t firstValueMark;  // dropped index plus 4 for a negative sign
};

TEST(MathCompressedAnimationCurve, KeysPackBitExactAndDecodeToTheStoredSteps)
{
    const Quaternionf identity(0, 0, 0, 1);
    // The row with |x| = |w| fixes the tie rule: the earlier component is dropped. Another choice
    // would change the stored bits, though not the rotation.
    const CompressedKeysCase cases[] = {
        {"keys at 0, 0.5 and 1.25 s",
         {0.0f, 0.5f, 1.25f},
         {identity, identity, identity},
         0.0f,
         {0, 50, 75},
         7,
         {0.0f, 0.5f, 1.25f},
         3},
        {"hundredths truncated", {0.019f}, {identity}, 0.0f, {1}, 1, {0.01f}, 3},
        // Single precision rounds 0.29 * 100 up to 29; double would give 28.
        {"single-precision steps", {0.29f}, {identity}, 0.0f, {29}, 5, {0.29f}, 3},
        {"negative first key", {-0.5f, 0.0f}, {identity, identity}, 0.0f, {0, 50}, 6, {0.0f, 0.5f}, 3},
        {"negated identity", {0.0f}, {Quaternionf(0, 0, 0, -1)}, 0.0f, {0}, 0, {0.0f}, 3 + 4},
        {"|x| = |w| drops x", {0.0f}, {Quaternionf(0.70710678f, 0, 0, 0.70710678f)}, 0.0f, {0}, 0, {0.0f}, 0},
        {"negative y largest", {0.0f}, {Quaternionf(0.1f, -0.95f, 0.2f, 0.2f)}, 0.0f, {0}, 0, {0.0f}, 1 + 4},
        {"an empty curve", {}, {}, 0.0f, {}, 0, {}, 0},
    };
    for (const CompressedKeysCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<QuaternionCurve::KeyframeType> keys;
        for (size_t k = 0; k < c.times.size(); ++k)
        {
            const Quaternionf slope(c.slope, c.slope, c.slope, c.slope);
            keys.push_back(QuaternionKey(c.times[k], c.values[k], slope, slope));
        }
        QuaternionCurve curve;
        curve.Assign(keys.data(), keys.data() + keys.size());
        CompressedAnimationCurve compressed;
        CompressRotationCurve(compressed, curve, "Root");

        std::vector<uint32_t> items(compressed.m_Times.m_NumItems);
        compressed.m_Times.UnpackInts(items.data());
        EXPECT_EQ(items, c.timeItems);
        EXPECT_EQ(compressed.m_Times.m_BitSize, c.timeBits);
        EXPECT_EQ(compressed.m_Values.m_Data.size(), c.times.size() * 4);
        if (!c.times.empty())
        {
            EXPECT_EQ(compressed.m_Values.m_Data[0] & 7u, c.firstValueMark);
        }
        if (c.times.empty())
        {
            // With no slopes to scan, a minimum stays at infinity and a maximum at -infinity, and
            // their difference is -infinity. The curve must still decompress below.
            EXPECT_EQ(compressed.m_Slopes.m_NumItems, 0u);
            EXPECT_EQ(compressed.m_Slopes.m_BitSize, 6u);
            EXPECT_EQ(compressed.m_Slopes.m_Start, std::numeric_limits<float>::infinity());
            EXPECT_EQ(compressed.m_Slopes.m_Range, -std::numeric_limits<float>::infinity());
        }
        else
        {
            // Equal slopes need no bits and decode as the start.
            EXPECT_EQ(compressed.m_Slopes.m_BitSize, 0u);
            EXPECT_TRUE(compressed.m_Slopes.m_Data.empty());
        }

        QuaternionCurve back;
        std::string path;
        ASSERT_TRUE(DecompressRotationCurve(compressed, back, path));
        ASSERT_EQ(back.GetKeyCount(), int(c.times.size()));
        // Items are summed as integers and scaled once: 0 + 50 + 75 gives 125 * 0.01 = 1.25. The
        // comparison is exact, so a decoder that adds up rounded times could fail it.
        uint32_t steps = 0;
        for (int k = 0; k < back.GetKeyCount(); ++k)
        {
            steps += c.timeItems[size_t(k)];
            EXPECT_EQ(back.GetKey(k).time, float(double(steps) * 0.01));
            EXPECT_NEAR(back.GetKey(k).time, c.decodedTimes[size_t(k)], 1e-6f);
            const float* expected = &c.values[size_t(k)].x;
            const float* actual = &back.GetKey(k).value.x;
            for (int i = 0; i < 4; ++i)
                EXPECT_NEAR(actual[i], expected[i], 0.005f) << i;
            EXPECT_EQ(back.GetKey(k).inSlope.x, compressed.m_Slopes.m_Start);
        }
    }
}

TEST(MathCompressedAnimationCurve, SlopeItemsRoundHalfUpInSixBits)
{
    // Items 0, 1 and 0.5 over the range [0, 1]: 0, 63 and 63 * 0.5 + 0.5 = 32.
    const QuaternionCurve::KeyframeType keys[] = {
        QuaternionKey(0.0f, Quaternionf(0, 0, 0, 1), Quaternionf(0, 1, 0.5f, 0), Quaternionf(0, 0, 0, 0)),
    };
    QuaternionCurve curve;
    curve.Assign(std::begin(keys), std::end(keys));
    CompressedAnimationCurve compressed;
    CompressRotationCurve(compressed, curve, "");
    ASSERT_EQ(compressed.m_Slopes.m_NumItems, 4u);
    EXPECT_EQ(compressed.m_Slopes.m_BitSize, 6u);
    EXPECT_EQ(compressed.m_Slopes.m_Start, 0.0f);
    EXPECT_EQ(compressed.m_Slopes.m_Range, 1.0f);
    // Four 6-bit items fill three bytes, and items 1 and 2 both cross a byte border.
    const uint32_t packed = uint32_t(compressed.m_Slopes.m_Data[0]) | (uint32_t(compressed.m_Slopes.m_Data[1]) << 8) |
                            (uint32_t(compressed.m_Slopes.m_Data[2]) << 16);
    EXPECT_EQ(packed, (0u) | (63u << 6) | (32u << 12) | (0u << 18));
    QuaternionCurve back;
    std::string path;
    ASSERT_TRUE(DecompressRotationCurve(compressed, back, path));
    // 32 of 63 steps is about 0.508, not the 0.5 put in. Equality is exact, so the decoder's order
    // of operations and its use of double matter.
    EXPECT_EQ(back.GetKey(0).inSlope.z, float(0.0 + (1.0 / 63.0) * 32.0));
}
}  // namespace
