#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace NetKit
{
// The kit's bit stream. Bits fill each byte from its most significant bit;
// the typed writes put integers and floats on the wire most significant byte
// first. Every read checks what is left and fails without moving past the end,
// so a short packet can never be read beyond its last byte.
class BitStream
{
public:
    BitStream() = default;
    // A copy of received bytes, read from the start.
    BitStream(const uint8_t* data, size_t bytes) { SetData(data, bytes); }

    void Reset();
    void SetData(const uint8_t* data, size_t bytes);
    void ResetReadPointer() { m_ReadOffset = 0; }

    uint32_t GetNumberOfBitsUsed() const { return m_BitsUsed; }
    uint32_t GetNumberOfBytesUsed() const { return (m_BitsUsed + 7) >> 3; }
    uint32_t GetReadOffset() const { return m_ReadOffset; }
    uint32_t GetNumberOfUnreadBits() const { return m_BitsUsed - m_ReadOffset; }
    const uint8_t* GetData() const { return m_Data.data(); }

    void WriteBit(bool bit) { WriteValueBits(bit ? 1u : 0u, 1); }
    // The low `count` bits of value (at most 32), most significant first.
    void WriteValueBits(uint32_t value, uint32_t count);
    // The kit's right-aligned write: whole bytes of input in memory order, each
    // most significant bit first, then the low bitCount % 8 bits of the next.
    void WriteBits(const uint8_t* input, uint32_t bitCount);
    void WriteBytes(const uint8_t* input, size_t bytes);

    void WriteU8(uint8_t value) { WriteValueBits(value, 8); }
    void WriteU16(uint16_t value) { WriteValueBits(value, 16); }
    void WriteU32(uint32_t value) { WriteValueBits(value, 32); }
    void WriteS32(int32_t value) { WriteValueBits(static_cast<uint32_t>(value), 32); }
    void WriteU64(uint64_t value);
    void WriteFloat(float value);
    // The four bytes as they lie in memory (no byte reversal).
    void WriteRaw32(uint32_t value);

    bool ReadBit(bool& bit);
    bool ReadValueBits(uint32_t& value, uint32_t count);
    bool ReadBits(uint8_t* output, uint32_t bitCount);
    bool ReadBytes(uint8_t* output, size_t bytes);
    bool ReadU8(uint8_t& value);
    bool ReadU16(uint16_t& value);
    bool ReadU32(uint32_t& value) { return ReadValueBits(value, 32); }
    bool ReadS32(int32_t& value);
    bool ReadU64(uint64_t& value);
    bool ReadFloat(float& value);
    bool ReadRaw32(uint32_t& value);
    // Moves the read position on; false (position unchanged) past the end.
    bool IgnoreBits(uint32_t count);
    // The next write or read starts a byte; written padding bits are zero.
    void AlignWriteToByteBoundary();
    bool AlignReadToByteBoundary();

private:
    void Reserve(uint32_t extraBits);

    std::vector<uint8_t> m_Data;
    uint32_t m_BitsUsed = 0;
    uint32_t m_ReadOffset = 0;
};
}  // namespace NetKit
