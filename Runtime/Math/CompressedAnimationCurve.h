#pragma once

#include <string>

#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/PackedBitVector.h"

// A rotation curve packed for storage: key times in hundredths of a second
// as differences, values as 32-bit quaternions, slopes in 6 bits.
struct CompressedAnimationCurve
{
    std::string m_Path;
    PackedBitVectorInt m_Times;
    PackedBitVectorInt m_Values;
    PackedBitVectorFloat m_Slopes;
    int m_PreInfinity = 0;
    int m_PostInfinity = 0;

    static const char* GetTypeString() { return "CompressedAnimationCurve"; }
    static constexpr uint64_t kMinStoredBytes =
        4 + PackedBitVectorInt::kMinStoredBytes + 8 + PackedBitVectorFloat::kMinStoredBytes + 8;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Path, "m_Path");
        transfer.Align();
        transfer.Transfer(m_Times, "m_Times");
        StoredQuaternions values{m_Values};
        transfer.Transfer(values, "m_Values");
        transfer.Transfer(m_Slopes, "m_Slopes");
        transfer.Transfer(m_PreInfinity, "m_PreInfinity");
        transfer.Transfer(m_PostInfinity, "m_PostInfinity");
    }

private:
    // Quaternions always take 32 bits each, so their vector stores no bit size.
    struct StoredQuaternions
    {
        PackedBitVectorInt& packed;
        static const char* GetTypeString() { return "PackedBitVector"; }
        template <class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(packed.m_NumItems, "m_NumItems");
            TransferAlignedBytes(transfer, packed.m_Data, "m_Data");
            transfer.Align();
            packed.m_BitSize = 32;
        }
    };
};

void CompressRotationCurve(CompressedAnimationCurve& compressed, const QuaternionCurve& curve, const std::string& path);
// False, with the curve and path untouched, when the packed arrays do not
// agree on the key count or are too short for it.
bool DecompressRotationCurve(const CompressedAnimationCurve& compressed, QuaternionCurve& curve, std::string& path);
