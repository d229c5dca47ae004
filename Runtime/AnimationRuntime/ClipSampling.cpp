#include "Runtime/AnimationRuntime/ClipSampling.h"

#include <cmath>
#include <cstring>

namespace Kinemot
{
namespace
{
// Far more curves than any clip animates; keeps every count product and
// cache size well inside 32 bits.
const uint64_t kMaximumClipCurves = 1u << 20;

struct StreamedFrameHeader
{
    float time;
    int32_t keyCount;
};

struct StreamedKey
{
    int32_t curve;
    float coefficients[4];
};

const uint8_t* StreamBytes(const Clip& clip)
{
    return reinterpret_cast<const uint8_t*>(clip.m_StreamedClip.data.m_Data.Get());
}

uint64_t StreamByteCount(const Clip& clip)
{
    return (uint64_t)clip.m_StreamedClip.data.m_Count * 4u;
}

inline float CubicAt(const float* slot, float time)
{
    float d = time - slot[0];
    return slot[4] + d * (slot[3] + d * (slot[2] + d * slot[1]));
}

// Frame rows a and b around time and the fraction between them; the
// fraction keeps its sign before the first frame, so that less than one
// frame early extrapolates from the first two frames.
void DenseClipFrames(const DenseClip& dense, float time, const float*& rowA, const float*& rowB, float& fraction)
{
    float position = (time - dense.m_BeginTime) * dense.m_SampleRate;
    int64_t last = dense.m_FrameCount - 1;
    // Clamped first (in a wider type than any frame index): a time far
    // outside, or not a number, must not reach the integer conversion.
    double limited = position;
    if (!(limited > -2.0))
        limited = -2.0;
    if (limited > (double)last + 2.0)
        limited = (double)last + 2.0;
    double whole = std::trunc(limited);
    int64_t i = (int64_t)whole;
    fraction = (double)position == limited ? (float)((double)position - whole) : 0.0f;
    int64_t a = i < 0 ? 0 : (i > last ? last : i);
    int64_t b = i + 1 < 0 ? 0 : (i + 1 > last ? last : i + 1);
    const float* samples = dense.m_SampleArray.m_Data.Get();
    rowA = samples + (size_t)a * dense.m_CurveCount;
    rowB = samples + (size_t)b * dense.m_CurveCount;
}
}  // namespace

const char* ValidateClip(const Clip& clip)
{
    const StreamedClip& streamed = clip.m_StreamedClip;
    const DenseClip& dense = clip.m_DenseClip;
    uint64_t total = (uint64_t)streamed.curveCount + dense.m_CurveCount + clip.m_ConstantClip.data.m_Count;
    if (total > kMaximumClipCurves)
        return "the clip claims more curves than a clip can hold";
    if (streamed.data.m_Count > 0 && streamed.data.m_Data.IsNull())
        return "the streamed key data is missing";
    if (clip.m_ConstantClip.data.m_Count > 0 && clip.m_ConstantClip.data.m_Data.IsNull())
        return "the constant values are missing";

    uint64_t size = StreamByteCount(clip);
    const uint8_t* bytes = StreamBytes(clip);
    if (streamed.curveCount > 0 && size < sizeof(StreamedFrameHeader))
        return "the streamed curves have no frame";
    uint64_t position = 0;
    float previousTime = -INFINITY;
    while (position < size)
    {
        if (size - position < sizeof(StreamedFrameHeader))
            return "a streamed frame is cut short";
        StreamedFrameHeader header;
        std::memcpy(&header, bytes + position, sizeof(header));
        if (header.keyCount < 1)
            return "a streamed frame has no key";
        if (!(header.time >= previousTime))
            return "the streamed frames are not in time order";
        previousTime = header.time;
        uint64_t frameSize = sizeof(StreamedFrameHeader) + (uint64_t)header.keyCount * sizeof(StreamedKey);
        if (frameSize > size - position)
            return "a streamed frame runs past the end of the data";
        for (int32_t k = 0; k < header.keyCount; ++k)
        {
            int32_t curve;
            std::memcpy(&curve, bytes + position + sizeof(header) + (uint64_t)k * sizeof(StreamedKey), sizeof(curve));
            if (curve < 0 || (uint32_t)curve >= streamed.curveCount)
                return "a streamed key names a curve the clip does not have";
        }
        position += frameSize;
    }

    if (dense.m_CurveCount > 0)
    {
        if (dense.m_FrameCount < 1)
            return "the dense curves have no frame";
        if ((uint64_t)dense.m_SampleArray.m_Count != (uint64_t)dense.m_FrameCount * dense.m_CurveCount ||
            dense.m_SampleArray.m_Data.IsNull())
            return "the dense samples do not number frames times curves";
        if (!std::isfinite(dense.m_SampleRate) || !std::isfinite(dense.m_BeginTime))
            return "the dense sample rate or begin time is not a number";
    }
    return nullptr;
}

const char* ValidateClipMuscleConstant(const ClipMuscleConstant& constant)
{
    const Clip* clip = constant.m_Clip.Get();
    if (clip == nullptr)
        return "the clip has no curves record";
    if (const char* error = ValidateClip(*clip))
        return error;
    // The clip's length, its cycle and every state's normalised time follow
    // from these.
    if (!std::isfinite(constant.m_StartTime) || !std::isfinite(constant.m_StopTime) ||
        !std::isfinite(constant.m_CycleOffset))
        return "the start time, stop time or cycle offset is not a number";
    uint32_t curves = clip->GetCurveCount();
    for (int32_t index : constant.m_IndexArray)
        if (index < -1 || (index >= 0 && (uint32_t)index >= curves))
            return "a curve-name entry names a curve the clip does not have";
    if (constant.m_ValueArrayDelta.m_Count < curves ||
        (constant.m_ValueArrayDelta.m_Count > 0 && constant.m_ValueArrayDelta.m_Data.IsNull()))
        return "the clip lacks a start and stop value for every curve";
    return nullptr;
}

ClipMemory* BuildClipMemory(const Clip& clip, uint32_t sampledCurves, memory::Allocator& allocator)
{
    ClipMemory* memory = allocator.Construct<ClipMemory>();
    if (memory == nullptr)
        return nullptr;
    uint32_t streamed = clip.m_StreamedClip.curveCount;
    if (streamed > 0)
    {
        // Cleared, so that a curve whose first key lies ahead of the sampled
        // time reads 0 rather than whatever the allocator held.
        memory->m_StreamedCache = allocator.ConstructArray<float>(5u * (size_t)streamed);
        if (memory->m_StreamedCache == nullptr)
        {
            allocator.Deallocate(memory);
            return nullptr;
        }
    }
    memory->m_StreamedCurveCount = streamed;
    uint32_t fixedCurves = streamed + clip.m_DenseClip.m_CurveCount;
    uint32_t constants = sampledCurves > fixedCurves ? sampledCurves - fixedCurves : 0;
    if (constants > clip.m_ConstantClip.data.m_Count)
        constants = clip.m_ConstantClip.data.m_Count;
    memory->m_ConstantCurveCount = constants;
    ResetClipMemory(*memory);
    return memory;
}

void ReleaseClipMemory(ClipMemory* memory, memory::Allocator& allocator)
{
    if (memory == nullptr)
        return;
    if (memory->m_StreamedCache != nullptr)
        allocator.Deallocate(memory->m_StreamedCache);
    allocator.Deallocate(memory);
}

void ResetClipMemory(ClipMemory& memory)
{
    memory.m_LastTime = -INFINITY;
    memory.m_ReadPosition = 0;
    for (uint32_t i = 0; i < 5u * memory.m_StreamedCurveCount; ++i)
        memory.m_StreamedCache[i] = 0.0f;
}

void StreamedClipSeek(const Clip& clip, ClipMemory& memory, float time)
{
    // A NaN seek leaves the cache cleared; seeking NaN again gives the same,
    // so it must not clear every curve's slot again (one clear per curve read
    // made a frame of many curves quadratic).
    if (time == memory.m_LastTime || (std::isnan(time) && std::isnan(memory.m_LastTime)))
        return;
    // A step back (or a time that does not compare) replays the stream from
    // a cleared cache, so that the result is what a fresh memory gives even
    // for a curve whose first key lies beyond the new time.
    if (!(memory.m_LastTime <= time))
        ResetClipMemory(memory);
    const uint8_t* bytes = StreamBytes(clip);
    uint64_t size = StreamByteCount(clip);
    uint64_t position = memory.m_ReadPosition;
    float* cache = memory.m_StreamedCache;
    // The final frame lies beyond any sampled time; the end of the data
    // stops the read all the same.
    while (size - position >= sizeof(StreamedFrameHeader))
    {
        StreamedFrameHeader header;
        std::memcpy(&header, bytes + position, sizeof(header));
        if (!(header.time <= time))
            break;
        const uint8_t* key = bytes + position + sizeof(header);
        for (int32_t k = 0; k < header.keyCount; ++k, key += sizeof(StreamedKey))
        {
            StreamedKey read;
            std::memcpy(&read, key, sizeof(read));
            float* slot = cache + (size_t)read.curve * 5u;
            slot[0] = header.time;
            slot[1] = read.coefficients[0];
            slot[2] = read.coefficients[1];
            slot[3] = read.coefficients[2];
            slot[4] = read.coefficients[3];
        }
        position += sizeof(StreamedFrameHeader) + (uint64_t)header.keyCount * sizeof(StreamedKey);
    }
    memory.m_LastTime = time;
    memory.m_ReadPosition = (uint32_t)position;
}

void EvaluateClip(const Clip& clip, float time, ClipMemory& memory, float* output)
{
    uint32_t streamed = clip.m_StreamedClip.curveCount;
    if (streamed > 0)
    {
        StreamedClipSeek(clip, memory, time);
        const float* cache = memory.m_StreamedCache;
        for (uint32_t i = 0; i < streamed; ++i)
            output[i] = CubicAt(cache + (size_t)i * 5u, time);
    }
    const DenseClip& dense = clip.m_DenseClip;
    if (dense.m_CurveCount > 0)
    {
        const float *rowA, *rowB;
        float fraction;
        DenseClipFrames(dense, time, rowA, rowB, fraction);
        float* out = output + streamed;
        for (uint32_t c = 0; c < dense.m_CurveCount; ++c)
            out[c] = rowA[c] + fraction * (rowB[c] - rowA[c]);
    }
    if (memory.m_ConstantCurveCount > 0)
        std::memcpy(output + streamed + dense.m_CurveCount, clip.m_ConstantClip.data.m_Data.Get(),
                    sizeof(float) * memory.m_ConstantCurveCount);
}

float EvaluateClipAtIndex(const Clip& clip, float time, ClipMemory& memory, int32_t index)
{
    uint32_t streamed = clip.m_StreamedClip.curveCount;
    uint32_t curve = (uint32_t)index;
    if (curve < streamed)
    {
        StreamedClipSeek(clip, memory, time);
        return CubicAt(memory.m_StreamedCache + (size_t)curve * 5u, time);
    }
    curve -= streamed;
    const DenseClip& dense = clip.m_DenseClip;
    if (curve < dense.m_CurveCount)
    {
        const float *rowA, *rowB;
        float fraction;
        DenseClipFrames(dense, time, rowA, rowB, fraction);
        return rowA[curve] + fraction * (rowB[curve] - rowA[curve]);
    }
    return clip.m_ConstantClip.data.m_Data.Get()[curve - dense.m_CurveCount];
}
}  // namespace Kinemot
