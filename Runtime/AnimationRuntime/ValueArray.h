/*
 * Ties three structures together by their counts: a ValueArrayConstant lists the values, and the
 * Build functions take it to make a ValueArray and a ValueArrayMask, so arrays used together
 * should come from the same constant. The copy, mask and blend functions then work on those
 * arrays, with a mask choosing the slots a call touches. What a Build function or
 * CopyValueArrayConstantPrefix returns goes back through the matching Release function with the
 * same allocator, since none of the structures keeps one.
 */
#pragma once

// The typed values an evaluation reads and writes besides bone transforms:
// which values exist (ValueArrayConstant), one slot per value sorted into six
// typed sections (ValueArray), and one flag per slot (ValueArrayMask).

#include "Runtime/AnimationRuntime/Blob.h"

namespace Kinemot
{
// The numbers have gaps (2 and 5 are not used), so they cannot serve as a direct index into the
// six sections. There are seven types for six sections: kTriggerType has no section of its own in
// ValueArray.
enum ValueType
{
    kFloatType = 1,
    kIntType = 3,
    kBoolType = 4,
    kPositionType = 6,
    kQuaternionType = 7,
    kScaleType = 8,
    kTriggerType = 9,
};

struct BlobTransferContext;

struct ValueConstant
{
    uint32_t m_ID = 0;
    uint32_t m_TypeID = 0;
    // The default 10 lies outside ValueType, so an entry that was never filled in matches none of
    // the types.
    uint32_t m_Type = 10;
    uint32_t m_Index = 0;

    // Four uint32_t fields of 4 bytes each make 16. Adding a field means changing this number and
    // Transfer together.
    static constexpr uint64_t kStoredSize = 16;
    static constexpr bool kStoredAsWords = true;
    static const char* GetTypeString() { return "ValueConstant"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_ID, "m_ID");
        transfer.Transfer(m_TypeID, "m_TypeID");
        transfer.Transfer(m_Type, "m_Type");
        transfer.Transfer(m_Index, "m_Index");
    }
};

struct ValueArrayConstant
{
    uint32_t m_Count = 0;
    OffsetPtr<ValueConstant> m_ValueArray;

    static const char* GetTypeString() { return "ValueArrayConstant"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer, BlobTransferContext& context);
};

struct ValueArray
{
    // Each count belongs to the pointer right after it. Element sizes differ by section: a bool
    // takes 1 byte, an int or float 4, and a position, quaternion or scale a whole float4.
    uint32_t m_BoolCount = 0;
    OffsetPtr<uint8_t> m_BoolValues;
    uint32_t m_IntCount = 0;
    OffsetPtr<int32_t> m_IntValues;
    uint32_t m_FloatCount = 0;
    OffsetPtr<float> m_FloatValues;
    uint32_t m_PositionCount = 0;
    OffsetPtr<float4> m_PositionValues;
    uint32_t m_QuaternionCount = 0;
    OffsetPtr<float4> m_QuaternionValues;
    uint32_t m_ScaleCount = 0;
    OffsetPtr<float4> m_ScaleValues;

    // Six empty counts, the bool count already on a 4-byte boundary.
    static constexpr uint64_t kStoredSize = 24;
    static const char* GetTypeString() { return "ValueArray"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer, BlobTransferContext& context);
};

// Follows ValueArray section by section, but with one uint8_t per slot whatever the value's type,
// so a float4 position has a single flag and not one per component.
struct ValueArrayMask
{
    uint32_t m_BoolCount = 0;
    OffsetPtr<uint8_t> m_BoolValues;
    uint32_t m_IntCount = 0;
    OffsetPtr<uint8_t> m_IntValues;
    uint32_t m_FloatCount = 0;
    OffsetPtr<uint8_t> m_FloatValues;
    uint32_t m_PositionCount = 0;
    OffsetPtr<uint8_t> m_PositionValues;
    uint32_t m_QuaternionCount = 0;
    OffsetPtr<uint8_t> m_QuaternionValues;
    uint32_t m_ScaleCount = 0;
    OffsetPtr<uint8_t> m_ScaleValues;
};

struct Skeleton;
struct SkeletonPose;

ValueArray* BuildValueArray(const ValueArrayConstant& constant, memory::Allocator& allocator);
void ReleaseValueArray(ValueArray* values, memory::Allocator& allocator);
ValueArrayMask* BuildValueArrayMask(const ValueArrayConstant& constant, memory::Allocator& allocator);
void ReleaseValueArrayMask(ValueArrayMask* mask, memory::Allocator& allocator);
ValueArrayConstant* CopyValueArrayConstantPrefix(const ValueArrayConstant& constant, uint32_t count,
                                                 memory::Allocator& allocator);
void ReleaseValueArrayConstant(ValueArrayConstant* constant, memory::Allocator& allocator);

// The first entry with the id; -1 for a null or empty constant or when absent.
int32_t FindValueIndex(const ValueArrayConstant* constant, uint32_t id);

void CopyValues(const ValueArray& source, ValueArray& destination);
void MaskSetAll(ValueArrayMask& mask, bool flag);
void MaskCopy(ValueArrayMask& destination, const ValueArrayMask& source);
void MaskUnion(ValueArrayMask& destination, const ValueArrayMask& source);
void MaskIntersect(ValueArrayMask& destination, const ValueArrayMask& source);
void MaskInvert(ValueArrayMask& mask);
void CopyWhereMasked(const ValueArray& source, ValueArray& destination, const ValueArrayMask& mask);
void CopyWhereUnmasked(const ValueArray& source, ValueArray& destination, const ValueArrayMask& mask);

// Blends count inputs by weight into the masked slots of destination.
void WeightedValueBlend(const ValueArray* defaults, ValueArray& destination, const ValueArray* const* inputs,
                        const float* weights, uint32_t count, const ValueArrayMask& mask);
// Blends one layer over the values of the layers below it.
void LayerValueBlend(const ValueArray& defaults, const ValueArray& layer, const ValueArrayMask& layerMask,
                     bool additive, ValueArray& accumulated, ValueArrayMask& pending, float weight);

// valueMap comes without a length, so the caller must make sure that it covers every value the
// call goes through.
void ParametersFromValues(const ValueArrayConstant& dynamicConstant, const ValueArray& dynamicValues,
                          const ValueArrayConstant& parameterConstant, ValueArray& parameterValues,
                          const int32_t* valueMap);
void ValuesFromParameters(const ValueArrayConstant& parameterConstant, const ValueArray& parameterValues,
                          const ValueArrayConstant& dynamicConstant, ValueArray& dynamicValues,
                          const int32_t* valueMap);

// Per node {position, rotation, scale} slot, -1 for none.
struct SkeletonValueIndexes
{
    // The three slots are independent: {4, -1, 2} stands for a node with position slot 4, no
    // rotation and scale slot 2.
    int32_t position, rotation, scale;
};
void ValuesFromSkeletonPose(const Skeleton& skeleton, const SkeletonPose& pose, const SkeletonValueIndexes* indexes,
                            ValueArray& values);
}  // namespace Kinemot
