/*
 * Packs floats, integers and unit quaternions into a dense bit stream and unpacks them again. Each
 * pack method settles the item count and bit width first, sizes the zeroed byte array from them,
 * and then pushes the items through a BitWriter. Each unpack method walks the same stream with a
 * BitReader, so the widths and the order of fields on both sides must change together. A width of
 * 0 is a valid state in which no bytes are stored and the items are implied. The IsSound checks
 * compare the stored width and byte count with what the item count demands.
 */
#include "Runtime/Math/PackedBitVector.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Math/Quaternion.h"

namespace
{
// Rounds up to whole bytes: 3 items of 11 bits are 33 bits, and (33 + 7) / 8 gives 5. The product
// is taken in 64 bits, so no 32-bit item count can overflow it.
uint64_t BytesForItems(uint64_t items, uint32_t bitSize)
{
    return (items * bitSize + 7) / 8;
}

// Appends items low bit first to a zero-filled byte array.
class BitWriter
{
public:
    explicit BitWriter(uint8_t* data) : m_Data(data), m_Bit(0) {}
    void Write(uint32_t value, uint32_t bits)
    {
        for (uint32_t i = 0; i < bits; ++i, ++m_Bit)
        {
            // Only 1 bits are written and a 0 bit is skipped, so leftover ones in the array would
            // corrupt the item.
            if ((value >> i) & 1u)
                m_Data[m_Bit >> 3] |= uint8_t(1u << (m_Bit & 7));
        }
    }

private:
    uint8_t* m_Data;
    uint64_t m_Bit;
};

// Reads items low bit first; bits past the end of the data read as 0, so a
// short array never reads out of bounds. An item of up to 32 bits lies within
// the 8 bytes from its first one, so each is one load, a shift and a mask.
class BitReader
{
public:
    BitReader(const dynamic_array<uint8_t>& data, uint64_t firstBit) : m_Data(data), m_Bit(firstBit) {}
    uint32_t Read(uint32_t bits)
    {
        if (bits == 0)
            return 0;
        // Bit 13, for instance, is in byte 1 at shift 5. The shift is at most 7, so a 32-bit item
        // needs at most 39 bits of the window.
        const uint64_t byte = m_Bit >> 3;
        const uint32_t shift = uint32_t(m_Bit & 7);
        // The position moves on before the end check, so reads past the end keep returning 0.
        m_Bit += bits;
        const uint64_t size = m_Data.size();
        if (byte >= size)
            return 0;
        uint64_t window = 0;
        // With fewer than 8 bytes left, the loop gathers them from last to first. The first byte
        // ends up lowest, as in the full load, and the absent upper bytes stay 0.
        if (byte + 8 <= size)
        {
            std::memcpy(&window, m_Data.data() + byte, 8);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
            window = __builtin_bswap64(window);
#endif
        }
        else
            for (uint64_t i = size; i-- > byte;)
                window = (window << 8) | m_Data[size_t(i)];
        const uint64_t mask = bits >= 32 ? 0xFFFFFFFFull : ((1ull << bits) - 1);
        return uint32_t((window >> shift) & mask);
    }

private:
    const dynamic_array<uint8_t>& m_Data;
    uint64_t m_Bit;
};

uint32_t MaxValueForBits(uint32_t bits)
{
    // Shifting a 32-bit 1 by 32 is undefined, hence the separate case.
    return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1u;
}

template <class T>
void PackIntsTpl(PackedBitVectorInt& vector, const T* values, uint32_t count)
{
    uint32_t largest = 0;
    for (uint32_t i = 0; i < count; ++i)
        largest = std::max<uint32_t>(largest, values[i]);
    // Finds the narrowest width that holds the largest value: 5 needs 3 bits, since 5 >> 2 is 1
    // and 5 >> 3 is 0. An empty or all-zero input gets width 0 and no data bytes.
    uint32_t bits = 0;
    while (bits < 32 && (largest >> bits) != 0)
        ++bits;
    vector.m_NumItems = count;
    vector.m_BitSize = uint8_t(bits);
    vector.m_Data.ResizeFilled(size_t(BytesForItems(count, bits)), 0);
    BitWriter writer(vector.m_Data.data());
    for (uint32_t i = 0; i < count; ++i)
        writer.Write(values[i], bits);
}

template <class T>
void UnpackIntsTpl(const PackedBitVectorInt& vector, T* values)
{
    // The caller provides room for m_NumItems values; the count comes from the vector itself.
    BitReader reader(vector.m_Data, 0);
    uint32_t mask = MaxValueForBits(vector.m_BitSize);
    for (uint32_t i = 0; i < vector.m_NumItems; ++i)
        values[i] = T(reader.Read(vector.m_BitSize) & mask);
}
}  // namespace

// Works in two passes: the first finds the minimum and maximum, the second stores each value as a
// step between them. With 8 bits and the values 0, 1 and 4, the start is 0 and the range 4; 1
// becomes 255 * 0.25 + 0.5, cut to 64, and unpacks as about 1.004.
void PackedBitVectorFloat::PackFloats(const float* source, int itemsPerVector, int strideBytes, int vectorCount,
                                      int bitSize, bool widenByRange)
{
    const uint8_t* base = reinterpret_cast<const uint8_t*>(source);
    float minimum = std::numeric_limits<float>::infinity();
    float maximum = -std::numeric_limits<float>::infinity();
    for (int v = 0; v < vectorCount; ++v)
    {
        const float* vector = reinterpret_cast<const float*>(base + size_t(v) * size_t(strideBytes));
        for (int i = 0; i < itemsPerVector; ++i)
        {
            // The argument order matters: a NaN as the second argument compares false, so the
            // running bound is kept and NaN never enters the range.
            minimum = std::min(minimum, vector[i]);
            maximum = std::max(maximum, vector[i]);
        }
    }
    m_NumItems = uint32_t(vectorCount) * uint32_t(itemsPerVector);
    m_Range = maximum - minimum;
    m_Start = minimum;
    // Without items the bounds are still infinite and must not be stored.
    if (m_NumItems == 0)
    {
        m_Range = m_Start = 0.0f;
        m_BitSize = 0;
        m_Data.clear();
        return;
    }
    double bits = bitSize;
    // With a bitSize of 8, a range of 4 gives 10 bits and a range of 0.25 gives 6.
    if (widenByRange && m_Range > 0.0f)
        bits += std::ceil(std::log2(double(m_Range)));
    // A tiny range would take the width to 0 or below, an enormous one past
    // what the quantisation scale can hold: both are kept in 1 .. 31 bits.
    if (!(bits >= 1.0))
        bits = 1.0;
    bits = std::min(bits, double(kMaxPackedBitSize));
    // When all values are equal, m_Start alone holds them, and the division by a zero range below
    // is never reached.
    m_BitSize = maximum == minimum ? 0 : uint8_t(bits);
    m_Data.ResizeFilled(size_t(BytesForItems(m_NumItems, m_BitSize)), 0);
    if (m_BitSize == 0)
        return;
    const double scale = double(MaxValueForBits(m_BitSize));
    BitWriter writer(m_Data.data());
    for (int v = 0; v < vectorCount; ++v)
    {
        const float* vector = reinterpret_cast<const float*>(base + size_t(v) * size_t(strideBytes));
        for (int i = 0; i < itemsPerVector; ++i)
        {
            double t = (double(vector[i]) - double(m_Start)) / double(m_Range);
            // NaN and values left over from an infinite range land on the start.
            if (!(t >= 0.0))
                t = 0.0;
            t = std::min(t, 1.0);
            // Adding 0.5 rounds to the nearest step. As t is at most 1, the result cannot exceed
            // the largest value of the width.
            writer.Write(uint32_t(scale * t + 0.5), m_BitSize);
        }
    }
}

void PackedBitVectorFloat::UnpackFloats(float* destination, int itemsPerVector, int strideBytes, int firstItem,
                                        int vectorCount) const
{
    if (itemsPerVector <= 0)
        return;
    // Only whole vectors are counted: 10 items read from item 4 in threes give 2 vectors. A
    // firstItem beyond the end gives none.
    if (vectorCount < 0)
        vectorCount =
            int((m_NumItems - std::min<uint32_t>(m_NumItems, uint32_t(firstItem))) / uint32_t(itemsPerVector));
    uint8_t* base = reinterpret_cast<uint8_t*>(destination);
    BitReader reader(m_Data, uint64_t(firstItem) * m_BitSize);
    // At width 0 each read returns 0, so every output is m_Start; the special case avoids dividing
    // by 0.
    const double scale = m_BitSize == 0 ? 0.0 : double(m_Range) / double(MaxValueForBits(m_BitSize));
    for (int v = 0; v < vectorCount; ++v)
    {
        float* vector = reinterpret_cast<float*>(base + size_t(v) * size_t(strideBytes));
        for (int i = 0; i < itemsPerVector; ++i)
            vector[i] = float(double(m_Start) + double(reader.Read(m_BitSize)) * scale);
    }
}

bool PackedBitVectorFloat::IsSound() const
{
    return m_BitSize <= kMaxPackedBitSize && m_Data.size() >= BytesForItems(m_NumItems, m_BitSize);
}

void PackedBitVectorInt::PackInts(const uint32_t* values, uint32_t count)
{
    PackIntsTpl(*this, values, count);
}

void PackedBitVectorInt::PackInts(const uint16_t* values, uint32_t count)
{
    PackIntsTpl(*this, values, count);
}

void PackedBitVectorInt::UnpackInts(uint32_t* values) const
{
    UnpackIntsTpl(*this, values);
}

void PackedBitVectorInt::UnpackInts(uint16_t* values) const
{
    UnpackIntsTpl(*this, values);
}

// Quaternion data has width 32, which the default limit rejects, so its callers must pass 32.
// PackInts also reaches 32 bits for values from 2^31 on.
bool PackedBitVectorInt::IsSound(int maxBitSize) const
{
    return m_BitSize <= maxBitSize && m_Data.size() >= BytesForItems(m_NumItems, m_BitSize);
}

namespace
{
// Bits kept for the component at (dropped + 1) mod 4; the other two keep 10.
const uint32_t kNextComponentBits = 9;
const uint32_t kOtherComponentBits = 10;

// Ties go to an earlier component: four equal magnitudes give 0, and w wins only when strictly
// largest.
int LargestComponent(const float q[4])
{
    float ax = std::fabs(q[0]), ay = std::fabs(q[1]), az = std::fabs(q[2]), aw = std::fabs(q[3]);
    if (aw > ax && aw > ay && aw > az)
        return 3;
    if (az > ax && az > ay)
        return 2;
    return ax >= ay ? 0 : 1;
}
}  // namespace

// Each quaternion fills exactly 3 + 9 + 10 + 10 = 32 bits: the mark first, then the kept
// components in index order. If w is dropped, x is the one with 9 bits.
void PackedBitVectorInt::PackQuaternions(const Quaternionf* values, uint32_t count)
{
    m_NumItems = count;
    m_BitSize = 32;
    m_Data.ResizeFilled(size_t(count) * 4, 0);
    BitWriter writer(m_Data.data());
    for (uint32_t k = 0; k < count; ++k)
    {
        const float q[4] = {values[k].x, values[k].y, values[k].z, values[k].w};
        int largest = LargestComponent(q);
        // The sign has to be stored because the square root in UnpackQuaternions yields only the
        // magnitude.
        uint32_t mark = uint32_t(largest) + (q[largest] < 0.0f ? 4u : 0u);
        writer.Write(mark, 3);
        for (int c = 0; c < 4; ++c)
        {
            if (c == largest)
                continue;
            uint32_t bits = c == (largest + 1) % 4 ? kNextComponentBits : kOtherComponentBits;
            // Maps -1 .. 1 to 0 .. 1. The step is truncated, not rounded, so a 10-bit 0 is stored
            // as 511 and returns as about -0.001.
            float t = (q[c] + 1.0f) * 0.5f;
            if (!(t >= 0.0f))
                t = 0.0f;
            t = std::min(t, 1.0f);
            writer.Write(uint32_t(float(MaxValueForBits(bits)) * t), bits);
        }
    }
}

// Rebuilds the dropped component from the unit length, so input that was not normalised does not
// come back unchanged. The field widths are fixed here and m_BitSize is not consulted.
void PackedBitVectorInt::UnpackQuaternions(Quaternionf* values) const
{
    BitReader reader(m_Data, 0);
    for (uint32_t k = 0; k < m_NumItems; ++k)
    {
        uint32_t mark = reader.Read(3);
        int largest = int(mark & 3u);
        float q[4];
        float sum = 0.0f;
        for (int c = 0; c < 4; ++c)
        {
            if (c == largest)
                continue;
            uint32_t bits = c == (largest + 1) % 4 ? kNextComponentBits : kOtherComponentBits;
            q[c] = float(double(reader.Read(bits)) / (double(MaxValueForBits(bits)) * 0.5) - 1.0);
            sum += q[c] * q[c];
        }
        // Rounding can take the sum just past 1: the dropped component is then 0, not NaN.
        q[largest] = std::sqrt(std::max(0.0f, 1.0f - sum));
        if ((mark & 4u) != 0)
            q[largest] = -q[largest];
        values[k] = Quaternionf(q[0], q[1], q[2], q[3]);
    }
}
