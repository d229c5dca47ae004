/*
 * Builds clip blobs from plain curve descriptions, with their memory taken from the caller's
 * allocator. BuildClipMuscleConstant first has BuildClip make the curves: streamed keys become a
 * word stream, dense rows are laid end to end, constants are copied, and the result is validated.
 * It then samples that finished clip at the start and stop times to fill the value deltas, and
 * derives the humanoid references last, once the constant has passed validation.
 */
#include "Runtime/AnimationRuntime/ClipBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>

#include "Runtime/AnimationRuntime/ClipMotion.h"
#include "Runtime/AnimationRuntime/ClipSampling.h"
#include "Runtime/AnimationRuntime/HumanClip.h"
#include "Runtime/Logging/LogAssert.h"

namespace Kinemot
{
namespace
{
// Null comes back both for a count of zero and for a failed allocation, so callers look at the
// count they asked for to tell the two apart. In either case the array is left with count 0 and a
// null pointer.
template <class T>
T* FillArray(BlobArray<T>& array, size_t count, memory::Allocator& allocator)
{
    T* elements = count == 0 ? nullptr : allocator.ConstructArray<T>(count);
    array.m_Count = elements != nullptr ? (uint32_t)count : 0;
    array.m_Data.Set(elements);
    return elements;
}

// Copies the bit pattern, since the key stream holds floats and integers in one array of 32-bit
// words; a cast would convert the value instead.
uint32_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// The cubic of the segment from key a to key b, in powers of the time since
// a: {d^3, d^2, d, 1} coefficients.
void SegmentCubic(const CurveKey& a, const CurveKey* b, float coefficients[4])
{
    // The last key of a curve has no segment after it, so its value is held and its outSlope
    // ignored.
    if (b == nullptr)
    {
        coefficients[0] = coefficients[1] = coefficients[2] = 0;
        coefficients[3] = a.value;
        return;
    }
    // Slopes times dt are tangents over a 0 to 1 span; dividing by powers of dt below returns to
    // key time. Keys (0, 0) and (2, 4) with flat slopes give dt 2, cubic -8 and square 12, so the
    // coefficients are -1, 3, 0, 0, and d = 2 yields -8 + 12 = 4.
    float dt = b->time - a.time;
    float m0 = a.outSlope * dt, m1 = b->inSlope * dt;
    float cubic = 2 * a.value + m0 + m1 - 2 * b->value;
    float square = 3 * b->value - 3 * a.value - 2 * m0 - m1;
    // Two keys at the same time make dt 0, which must not be divided by.
    coefficients[0] = dt > 0 ? cubic / (dt * dt * dt) : 0;
    coefficients[1] = dt > 0 ? square / (dt * dt) : 0;
    coefficients[2] = a.outSlope;
    coefficients[3] = a.value;
}
}  // namespace

// A frame is its time, its key count, then five words per key: curve index and four coefficients.
// One curve with keys at 0 and 1 gives three frames of 7 words, 21 in all, counting the closing
// one. Keys of different curves share a frame only when their times are exactly equal. No curves
// give no words, not even a closing frame.
std::vector<uint32_t> EncodeStreamedCurves(const std::vector<std::vector<CurveKey>>& curves)
{
    // Frame time -> (curve, key index) of every key starting there.
    std::map<float, std::vector<std::pair<int32_t, size_t>>> frames;
    for (size_t c = 0; c < curves.size(); ++c)
        for (size_t k = 0; k < curves[c].size(); ++k)
            frames[curves[c][k].time].push_back({(int32_t)c, k});
    std::vector<uint32_t> words;
    auto key = [&](int32_t curve, const float coefficients[4])
    {
        words.push_back((uint32_t)curve);
        for (int i = 0; i < 4; ++i)
            words.push_back(FloatBits(coefficients[i]));
    };
    for (const auto& frame : frames)
    {
        words.push_back(FloatBits(frame.first));
        words.push_back((uint32_t)frame.second.size());
        for (const auto& entry : frame.second)
        {
            const std::vector<CurveKey>& keys = curves[(size_t)entry.first];
            float coefficients[4];
            // The segment ends at the next key of the same curve, which need not lie in the next
            // frame.
            SegmentCubic(keys[entry.second], entry.second + 1 < keys.size() ? &keys[entry.second + 1] : nullptr,
                         coefficients);
            key(entry.first, coefficients);
        }
    }
    if (!curves.empty())
    {
        // The closing frame lies beyond every time the clip is sampled at;
        // its one key is never read.
        words.push_back(FloatBits(INFINITY));
        words.push_back(1);
        float hold[4] = {0, 0, 0, curves[0].empty() ? 0.0f : curves[0].back().value};
        key(0, hold);
    }
    return words;
}

Clip* BuildClip(const ClipCurvesDescription& description, memory::Allocator& allocator)
{
    Clip* clip = allocator.Construct<Clip>();
    if (clip == nullptr)
    {
        ErrorString("Out of memory while building a clip");
        return nullptr;
    }
    bool failed = false;
    std::vector<uint32_t> words = EncodeStreamedCurves(description.streamed);
    if (uint32_t* data = FillArray(clip->m_StreamedClip.data, words.size(), allocator))
        std::copy(words.begin(), words.end(), data);
    else
        failed = !words.empty();
    clip->m_StreamedClip.curveCount = (uint32_t)description.streamed.size();

    DenseClip& dense = clip->m_DenseClip;
    dense.m_FrameCount = (int32_t)description.denseFrames.size();
    // The first row sets the width for all: longer rows are cut and shorter ones filled with 0.
    // Rows {1, 2} and {3} are stored as 1, 2, 3, 0.
    dense.m_CurveCount = description.denseFrames.empty() ? 0 : (uint32_t)description.denseFrames[0].size();
    dense.m_SampleRate = description.denseSampleRate;
    dense.m_BeginTime = description.denseBeginTime;
    size_t samples = (size_t)dense.m_FrameCount * dense.m_CurveCount;
    if (float* out = FillArray(dense.m_SampleArray, samples, allocator))
    {
        for (size_t f = 0; f < description.denseFrames.size(); ++f)
            for (size_t c = 0; c < dense.m_CurveCount; ++c)
                out[f * dense.m_CurveCount + c] =
                    c < description.denseFrames[f].size() ? description.denseFrames[f][c] : 0;
    }
    else
        failed = failed || samples > 0;

    if (float* out = FillArray(clip->m_ConstantClip.data, description.constants.size(), allocator))
        std::copy(description.constants.begin(), description.constants.end(), out);
    else
        failed = failed || !description.constants.empty();

    if (failed)
    {
        ErrorString("Out of memory while building a clip");
        return nullptr;
    }
    if (const char* error = ValidateClip(*clip))
    {
        ErrorString(std::string("The clip cannot be sampled: ") + error);
        return nullptr;
    }
    return clip;
}

ClipMuscleConstant* BuildClipMuscleConstant(const ClipDescription& description, memory::Allocator& allocator)
{
    Clip* clip = BuildClip(description.curves, allocator);
    ClipMuscleConstant* constant = clip != nullptr ? allocator.Construct<ClipMuscleConstant>() : nullptr;
    if (constant == nullptr)
        return nullptr;
    constant->m_Clip.Set(clip);
    // Name entries outside 0 to 133 are dropped without a message, and the last pair wins when a
    // name is given twice.
    for (const auto& entry : description.named)
        if (entry.first >= 0 && entry.first < kClipCurveNameCount)
            constant->m_IndexArray[entry.first] = entry.second;
    constant->m_StartTime = description.startTime;
    constant->m_StopTime = description.stopTime;
    constant->m_OrientationOffsetY = description.orientationOffsetY;
    constant->m_Level = description.level;
    constant->m_CycleOffset = description.cycleOffset;
    constant->m_Mirror = description.mirror;
    constant->m_LoopTime = description.loopTime;
    constant->m_LoopBlend = description.loopBlend;
    constant->m_LoopBlendOrientation = description.loopBlendOrientation;
    constant->m_LoopBlendPositionY = description.loopBlendPositionY;
    constant->m_LoopBlendPositionXZ = description.loopBlendPositionXZ;
    constant->m_KeepOriginalOrientation = description.keepOriginalOrientation;
    constant->m_KeepOriginalPositionY = description.keepOriginalPositionY;
    constant->m_KeepOriginalPositionXZ = description.keepOriginalPositionXZ;
    constant->m_HeightFromFeet = description.heightFromFeet;

    uint32_t curves = clip->GetCurveCount();
    // Skipped without curves, as FillArray's null for a count of 0 would be taken for a failed
    // allocation below.
    if (curves > 0)
    {
        ValueDelta* deltas = FillArray(constant->m_ValueArrayDelta, curves, allocator);
        ClipMemory* memory = BuildClipMemory(*clip, curves, allocator);
        if (deltas == nullptr || memory == nullptr)
        {
            ReleaseClipMemory(memory, allocator);
            ErrorString("Out of memory while building a clip");
            return nullptr;
        }
        // Every curve is read at the start time before any is read at the stop time, so the shared
        // memory sees the time change once, not at each curve.
        for (uint32_t i = 0; i < curves; ++i)
            deltas[i].m_Start = EvaluateClipAtIndex(*clip, description.startTime, *memory, (int32_t)i);
        for (uint32_t i = 0; i < curves; ++i)
            deltas[i].m_Stop = EvaluateClipAtIndex(*clip, description.stopTime, *memory, (int32_t)i);
        ReleaseClipMemory(memory, allocator);
    }
    if (const char* error = ValidateClipMuscleConstant(*constant))
    {
        ErrorString(std::string("The clip cannot be sampled: ") + error);
        return nullptr;
    }
    // The references a humanoid clip is measured against, from its start
    // and stop values.
    HumanPose start, stop;
    // The flag picks the start values (false) or the stop values (true), so the deltas must be
    // filled by now.
    HumanPoseFromDeltaValues(*constant, false, start);
    HumanPoseFromDeltaValues(*constant, true, stop);
    HumanPoseSub(constant->m_DeltaPose, start, stop);
    constant->m_StartX = start.m_RootX;
    // Goals 0 and 1 of the start pose are the left and the right foot.
    constant->m_LeftFootStartX = start.m_GoalArray[0].m_X;
    constant->m_RightFootStartX = start.m_GoalArray[1].m_X;
    return constant;
}
}  // namespace Kinemot
