/*
 * Moves bits between callers and one growing byte buffer with a write end and a read offset of
 * their own. The typed calls go through the header's window functions, which touch eight bytes at
 * a time, so every path that sizes the buffer must keep eight spare bytes past the used bits.
 * Byte-aligned block copies take a memcpy instead and give the same layout as the bit path.
 */
#include "Platform/NetKit/BitStream.h"

#include <cstring>

namespace NetKit
{
void BitStream::Reset()
{
    m_Data.clear();
    m_BitsUsed = 0;
    m_ReadOffset = 0;
}

void BitStream::SetData(const uint8_t* data, size_t bytes)
{
    // The zeroed slack that reads and writes take their windows from.
    m_Data.assign(bytes + 8, 0);
    if (bytes > 0)
        std::memcpy(m_Data.data(), data, bytes);
    m_BitsUsed = static_cast<uint32_t>(bytes * 8);
    m_ReadOffset = 0;
}

// At least doubles, so a run of small writes seldom reallocates. From empty, a first 8-bit write
// needs 1 + 8 = 9 bytes and gets 9; the next needs 10 and gets 18.
void BitStream::Grow(size_t needed)
{
    // Bytes past the used bits stay zero, so a writer only ORs its bits in.
    m_Data.resize(needed < 2 * m_Data.size() ? 2 * m_Data.size() : needed, 0);
}

// Twelve bits take input[0] whole and then the low four bits of input[1], not its high four.
void BitStream::WriteBits(const uint8_t* input, uint32_t bitCount)
{
    const uint32_t whole = bitCount >> 3;
    for (uint32_t i = 0; i < whole; ++i)
        WriteValueBits(input[i], 8);
    if (bitCount & 7)
        WriteValueBits(input[whole], bitCount & 7);
}

void BitStream::WriteBytes(const uint8_t* input, size_t bytes)
{
    if ((m_BitsUsed & 7) == 0 && bytes > 0)
    {
        // Reserve comes before the pointer is taken, since growing may move the storage.
        Reserve(static_cast<uint32_t>(bytes * 8));
        std::memcpy(m_Data.data() + (m_BitsUsed >> 3), input, bytes);
        m_BitsUsed += static_cast<uint32_t>(bytes * 8);
        return;
    }
    for (size_t i = 0; i < bytes; ++i)
        WriteValueBits(input[i], 8);
}

void BitStream::WriteU64(uint64_t value)
{
    WriteValueBits(static_cast<uint32_t>(value >> 32), 32);
    WriteValueBits(static_cast<uint32_t>(value), 32);
}

void BitStream::WriteFloat(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    WriteValueBits(bits, 32);
}

// On a little-endian machine 0x01020304 goes out as 04 03 02 01, where WriteU32 would send 01 02
// 03 04.
void BitStream::WriteRaw32(uint32_t value)
{
    uint8_t bytes[4];
    std::memcpy(bytes, &value, sizeof(bytes));
    WriteBits(bytes, 32);
}

bool BitStream::ReadBit(bool& bit)
{
    uint32_t value;
    if (!ReadValueBits(value, 1))
        return false;
    bit = value != 0;
    return true;
}

bool BitStream::ReadBits(uint8_t* output, uint32_t bitCount)
{
    // One check for the whole length lets the reads below ignore their results, and a refused read
    // leaves output and offset untouched.
    if (bitCount > GetNumberOfUnreadBits())
        return false;
    const uint32_t whole = bitCount >> 3;
    uint32_t value = 0;
    for (uint32_t i = 0; i < whole; ++i)
    {
        ReadValueBits(value, 8);
        output[i] = static_cast<uint8_t>(value);
    }
    if (bitCount & 7)
    {
        ReadValueBits(value, bitCount & 7);
        output[whole] = static_cast<uint8_t>(value);
    }
    return true;
}

bool BitStream::ReadBytes(uint8_t* output, size_t bytes)
{
    // Dividing what is left, rather than multiplying the request, keeps a huge byte count from
    // wrapping past the check.
    if (bytes > GetNumberOfUnreadBits() / 8)
        return false;
    if ((m_ReadOffset & 7) == 0)
    {
        if (bytes > 0)
            std::memcpy(output, m_Data.data() + (m_ReadOffset >> 3), bytes);
        m_ReadOffset += static_cast<uint32_t>(bytes * 8);
        return true;
    }
    return ReadBits(output, static_cast<uint32_t>(bytes * 8));
}

bool BitStream::ReadU8(uint8_t& value)
{
    uint32_t bits;
    if (!ReadValueBits(bits, 8))
        return false;
    value = static_cast<uint8_t>(bits);
    return true;
}

bool BitStream::ReadU16(uint16_t& value)
{
    uint32_t bits;
    if (!ReadValueBits(bits, 16))
        return false;
    value = static_cast<uint16_t>(bits);
    return true;
}

bool BitStream::ReadS32(int32_t& value)
{
    uint32_t bits;
    if (!ReadValueBits(bits, 32))
        return false;
    value = static_cast<int32_t>(bits);
    return true;
}

bool BitStream::ReadU64(uint64_t& value)
{
    // Checked for both halves at once, so a short stream does not lose its high half to a failed
    // read.
    if (GetNumberOfUnreadBits() < 64)
        return false;
    uint32_t high = 0, low = 0;
    ReadValueBits(high, 32);
    ReadValueBits(low, 32);
    value = (static_cast<uint64_t>(high) << 32) | low;
    return true;
}

bool BitStream::ReadFloat(float& value)
{
    uint32_t bits;
    if (!ReadValueBits(bits, 32))
        return false;
    std::memcpy(&value, &bits, sizeof(value));
    return true;
}

bool BitStream::ReadRaw32(uint32_t& value)
{
    uint8_t bytes[4];
    if (!ReadBits(bytes, 32))
        return false;
    std::memcpy(&value, bytes, sizeof(value));
    return true;
}

void BitStream::AlignWriteToByteBoundary()
{
    // With 13 bits used this is 8 - 5 = 3; with 16 the outer mask turns 8 into 0.
    const uint32_t padding = (8 - (m_BitsUsed & 7)) & 7;
    if (padding != 0)
        WriteValueBits(0, padding);
}

bool BitStream::AlignReadToByteBoundary()
{
    return IgnoreBits((8 - (m_ReadOffset & 7)) & 7);
}
}  // namespace NetKit
