#pragma once

#include <cstdint>
#include <type_traits>

#include "Runtime/Containers/dynamic_array.h"

struct Quaternionf;
class TypeTreeTransfer;
class SafeReadTransfer;
class StreamWriteTransfer;

// Arrays of small integers or quantised floats packed bit by bit: item k of b
// bits occupies stream bits k*b .. k*b+b-1, bit i of the stream being bit
// (i mod 8) of byte (i div 8), least significant bit first. Compressed meshes
// and compressed animation curves are made of them.

// The widest item the packed forms use; 2^32 - 1 steps do not fit the
// quantisation scale, so 32-bit items are refused where data comes from outside.
enum
{
    kMaxPackedBitSize = 31
};

// A byte array followed by an Align that belongs to the array's own node, as
// the packed arrays and the mesh's byte arrays store them.
template <class TransferFunction>
void TransferAlignedBytes(TransferFunction& transfer, dynamic_array<uint8_t>& bytes, const char* name,
                          uint32_t metaFlags = 0)
{
    if constexpr (std::is_same_v<TransferFunction, TypeTreeTransfer>)
    {
        transfer.BeginTransfer(name, "vector", &bytes, metaFlags);
        transfer.BeginArrayTransfer("Array", "Array", nullptr, 0);
        uint8_t element = 0;
        transfer.Transfer(element, "data");
        transfer.EndArrayTransfer();
        transfer.Align();
        transfer.EndTransfer();
    }
    else
    {
        transfer.Transfer(bytes, name, metaFlags);
        transfer.Align();
    }
}

// Floats quantised to m_BitSize bits over [m_Start, m_Start + m_Range].
struct PackedBitVectorFloat
{
    uint32_t m_NumItems = 0;
    float m_Range = 0.0f;
    float m_Start = 0.0f;
    uint8_t m_BitSize = 0;
    dynamic_array<uint8_t> m_Data;

    // vectorCount vectors of itemsPerVector floats, strideBytes apart. With
    // widenByRange the bit size grows by log2 of the range, so the absolute
    // precision stays the same whatever the values span.
    void PackFloats(const float* source, int itemsPerVector, int strideBytes, int vectorCount, int bitSize,
                    bool widenByRange);
    // vectorCount -1: every item from firstItem on.
    void UnpackFloats(float* destination, int itemsPerVector, int strideBytes, int firstItem = 0,
                      int vectorCount = -1) const;
    // The bit size is within kMaxPackedBitSize and the data holds every item.
    bool IsSound() const;

    static const char* GetTypeString() { return "PackedBitVector"; }
    // The fixed part of the stored record: count, range, start, byte count, bit size, Align.
    static constexpr uint64_t kMinStoredBytes = 20;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NumItems, "m_NumItems");
        transfer.Transfer(m_Range, "m_Range");
        transfer.Transfer(m_Start, "m_Start");
        TransferAlignedBytes(transfer, m_Data, "m_Data");
        transfer.Transfer(m_BitSize, "m_BitSize");
        transfer.Align();
    }
};

// Unsigned integers of m_BitSize bits.
struct PackedBitVectorInt
{
    uint32_t m_NumItems = 0;
    uint8_t m_BitSize = 0;
    dynamic_array<uint8_t> m_Data;

    void PackInts(const uint32_t* values, uint32_t count);
    void PackInts(const uint16_t* values, uint32_t count);
    // m_NumItems values; items wider than the destination keep their low bits.
    void UnpackInts(uint32_t* values) const;
    void UnpackInts(uint16_t* values) const;
    // Unit quaternions in 32 bits each: the largest component is dropped
    // (its index and sign in 3 bits), the others kept in 9, 10 and 10 bits.
    void PackQuaternions(const Quaternionf* values, uint32_t count);
    void UnpackQuaternions(Quaternionf* values) const;
    bool IsSound(int maxBitSize = kMaxPackedBitSize) const;

    static const char* GetTypeString() { return "PackedBitVector"; }
    static constexpr uint64_t kMinStoredBytes = 12;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NumItems, "m_NumItems");
        TransferAlignedBytes(transfer, m_Data, "m_Data");
        transfer.Transfer(m_BitSize, "m_BitSize");
        transfer.Align();
    }
};
