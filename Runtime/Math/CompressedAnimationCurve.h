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
};

void CompressRotationCurve(CompressedAnimationCurve& compressed, const QuaternionCurve& curve, const std::string& path);
// False, with the curve and path untouched, when the packed arrays do not
// agree on the key count or are too short for it.
bool DecompressRotationCurve(const CompressedAnimationCurve& compressed, QuaternionCurve& curve, std::string& path);
