#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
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
    // Every id and header of a packet comes through here: one 64-bit window
    // is stored, which the eight bytes of zeroed slack past the used bits
    // always allow. Only the partly used first byte holds bits already, so
    // only it is read back (a whole window read would wait on the last store).
    void WriteValueBits(uint32_t value, uint32_t count)
    {
        if (count == 0 || count > 32)
            return;
        Reserve(count);
        const uint64_t bits = count < 32 ? value & ((1u << count) - 1) : value;
        uint8_t* out = m_Data.data() + (m_BitsUsed >> 3);
        const uint64_t kept = static_cast<uint64_t>(out[0]) << 56;
        StoreWindow(out, kept | bits << (64 - (m_BitsUsed & 7) - count));
        m_BitsUsed += count;
    }
    // The low `count` bits of value (at most 57, which with the first byte's
    // used bits fill one window), most significant first: a writer that
    // gathers several fields in a register stores them at once.
    void WriteWideBits(uint64_t value, uint32_t count)
    {
        if (count == 0 || count > kWideBits)
            return;
        Reserve(count);
        const uint64_t bits = value & ((uint64_t(1) << count) - 1);
        uint8_t* out = m_Data.data() + (m_BitsUsed >> 3);
        const uint64_t kept = static_cast<uint64_t>(out[0]) << 56;
        StoreWindow(out, kept | bits << (64 - (m_BitsUsed & 7) - count));
        m_BitsUsed += count;
    }
    static constexpr uint32_t kWideBits = 57;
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
    // The stored bytes always carry eight readable bytes past the used bits,
    // so a read takes one window however its bits fall.
    bool ReadValueBits(uint32_t& value, uint32_t count)
    {
        if (!PeekValueBits(value, count))
            return false;
        m_ReadOffset += count;
        return true;
    }
    // The next `count` bits (at most 32) without moving on; false when fewer
    // are left.
    bool PeekValueBits(uint32_t& value, uint32_t count) const
    {
        if (count > 32 || count > GetNumberOfUnreadBits())
            return false;
        if (count == 0)
        {
            value = 0;
            return true;
        }
        const uint64_t window = LoadWindow(m_Data.data() + (m_ReadOffset >> 3));
        value = static_cast<uint32_t>((window << (m_ReadOffset & 7)) >> (64 - count));
        return true;
    }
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
    bool IgnoreBits(uint32_t count)
    {
        if (count > GetNumberOfUnreadBits())
            return false;
        m_ReadOffset += count;
        return true;
    }
    // The next write or read starts a byte; written padding bits are zero.
    void AlignWriteToByteBoundary();
    bool AlignReadToByteBoundary();

private:
    // The eight bytes at p, the first as the most significant.
    static uint64_t LoadWindow(const uint8_t* p)
    {
        uint64_t word;
        std::memcpy(&word, p, sizeof(word));
        return __builtin_bswap64(word);
    }
    static void StoreWindow(uint8_t* p, uint64_t window)
    {
        const uint64_t word = __builtin_bswap64(window);
        std::memcpy(p, &word, sizeof(word));
    }
    void Reserve(uint32_t extraBits)
    {
        const size_t needed = ((static_cast<size_t>(m_BitsUsed) + extraBits + 7) >> 3) + 8;
        if (needed > m_Data.size())
            Grow(needed);
    }
    void Grow(size_t needed);

    std::vector<uint8_t> m_Data;
    uint32_t m_BitsUsed = 0;
    uint32_t m_ReadOffset = 0;
};
}  // namespace NetKit
