// Clip curves as they arrive with clip assets: key streams, dense frames and
// constants are outside input. Whatever the validator lets through must
// sample without reading outside the clip at any time, forwards, backwards
// and at the odd values (infinities, not-a-number).
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Fuzz/FuzzTarget.h"
#include "Runtime/AnimationRuntime/ClipBuilder.h"
#include "Runtime/AnimationRuntime/ClipSampling.h"

namespace
{
// The input: five header words (streamed curve count, dense frame count,
// dense curve count, sample rate, begin time), the key-stream word count,
// the key stream, then floats shared out to the dense samples and the
// constants.
struct Reader
{
    const uint8_t* data;
    size_t size;
    // Never passes size, since callers advance it only by what was checked or clamped. The
    // unsigned subtractions below depend on that.
    size_t position = 0;

    // On failure both word and position stay unchanged. With 10 bytes, two words are read and the
    // third call fails with 2 bytes left. The copy avoids an unaligned read, as the input has no
    // promised alignment.
    bool Word(uint32_t& word)
    {
        if (size - position < 4)
            return false;
        std::memcpy(&word, data + position, 4);
        position += 4;
        return true;
    }
    // Rounds down, so one to three trailing bytes are ignored.
    size_t WordsLeft() const { return (size - position) / 4; }
};

// Copies count elements into the allocator's memory and points the blob array at them. The source
// length is not checked here: callers clamp count to the words left, which is right only for
// four-byte element types.
template <class T>
T* Fill(Kinemot::BlobArray<T>& array, const uint8_t* from, size_t count, Kinemot::memory::Allocator& allocator)
{
    T* elements = allocator.ConstructArray<T>(count);
    if (elements != nullptr)
        std::memcpy(elements, from, count * sizeof(T));
    // A failed allocation yields an empty array, so the count never claims elements that have no
    // storage.
    array.m_Count = elements != nullptr ? (uint32_t)count : 0;
    array.m_Data.Set(elements);
    return elements;
}

// Must emit words in the order LLVMFuzzerTestOneInput consumes them; a change to one side needs
// the same change in the other.
std::vector<uint8_t> WriteClipSeed(const Kinemot::ClipCurvesDescription& curves)
{
    // Encoded first because the header carries the stream's length in words, ahead of the stream
    // itself.
    std::vector<uint32_t> stream = Kinemot::EncodeStreamedCurves(curves.streamed);
    std::vector<uint32_t> words;
    auto floatWord = [](float value)
    {
        uint32_t word;
        std::memcpy(&word, &value, 4);
        return word;
    };
    words.push_back((uint32_t)curves.streamed.size());
    words.push_back((uint32_t)curves.denseFrames.size());
    // The first frame sets the curve count, so all frames need the same length. The mixed seed's
    // three frames of two give counts 3 and 2, followed later by six samples.
    words.push_back(curves.denseFrames.empty() ? 0 : (uint32_t)curves.denseFrames[0].size());
    words.push_back(floatWord(curves.denseSampleRate));
    words.push_back(floatWord(curves.denseBeginTime));
    words.push_back((uint32_t)stream.size());
    words.insert(words.end(), stream.begin(), stream.end());
    for (const auto& frame : curves.denseFrames)
        for (float value : frame)
            words.push_back(floatWord(value));
    for (float value : curves.constants)
        words.push_back(floatWord(value));
    std::vector<uint8_t> bytes(words.size() * 4);
    std::memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
}
}  // namespace

void VantuFuzzWriteSeeds(const char* folder)
{
    Kinemot::ClipCurvesDescription streamed;
    streamed.streamed = {{{0, 0, 0, 0}, {1, 1, 0, 0}}, {{0.5f, 5, 2, 2}, {1.5f, 7, 2, 2}}, {{1, -3, 0, 0}}};
    Kinemot::ClipCurvesDescription mixed = streamed;
    mixed.denseFrames = {{1, 2}, {3, 4}, {5, 6}};
    mixed.denseSampleRate = 10;
    mixed.constants = {8, 9};
    Kinemot::ClipCurvesDescription dense;
    dense.denseFrames = {{7}};
    int index = 0;
    for (const Kinemot::ClipCurvesDescription* curves : {&streamed, &mixed, &dense})
    {
        std::vector<uint8_t> bytes = WriteClipSeed(*curves);
        std::string name = "clip" + std::to_string(index++);
        VantuFuzzWriteSeed(folder, name.c_str(), bytes.data(), bytes.size());
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Reader reader{data, size};
    // Inputs under 24 bytes end here without building a clip.
    uint32_t header[6];
    for (uint32_t& word : header)
        if (!reader.Word(word))
            return 0;
    Kinemot::memory::ChainedAllocator allocator(4096);
    Kinemot::Clip* clip = allocator.Construct<Kinemot::Clip>();
    clip->m_StreamedClip.curveCount = header[0];
    // Copies the raw bits, so 0xFFFFFFFF becomes a frame count of -1, and the two float fields can
    // be infinite or not a number.
    std::memcpy(&clip->m_DenseClip.m_FrameCount, &header[1], 4);
    clip->m_DenseClip.m_CurveCount = header[2];
    std::memcpy(&clip->m_DenseClip.m_SampleRate, &header[3], 4);
    std::memcpy(&clip->m_DenseClip.m_BeginTime, &header[4], 4);
    // A claimed length beyond the input is cut to what is left: 100 claimed with 10 words
    // remaining copies 10.
    size_t streamWords = header[5] < reader.WordsLeft() ? header[5] : reader.WordsLeft();
    Fill(clip->m_StreamedClip.data, data + reader.position, streamWords, allocator);
    reader.position += streamWords * 4;
    // A negative frame count counts as zero samples. Widening before the multiplication matters:
    // 65536 frames of 65536 curves would wrap to 0 in 32 bits.
    uint64_t samples = (uint64_t)(clip->m_DenseClip.m_FrameCount < 0 ? 0 : clip->m_DenseClip.m_FrameCount) *
                       clip->m_DenseClip.m_CurveCount;
    // Only the copied array is shortened; the frame and curve counts keep their claimed values, so
    // the validator gets to see the mismatch.
    size_t denseWords = samples < reader.WordsLeft() ? (size_t)samples : reader.WordsLeft();
    Fill(clip->m_DenseClip.m_SampleArray, data + reader.position, denseWords, allocator);
    reader.position += denseWords * 4;
    // Constants have no count in the header: they take every whole word still left.
    Fill(clip->m_ConstantClip.data, data + reader.position, reader.WordsLeft(), allocator);

    if (Kinemot::ValidateClip(*clip) != nullptr)
        return 0;
    uint32_t curves = clip->GetCurveCount();
    Kinemot::ClipMemory* memory = Kinemot::BuildClipMemory(*clip, curves, allocator);
    if (memory == nullptr)
        return 0;
    // The extra element keeps data() pointing at real storage when the clip has no curves.
    std::vector<float> out(curves + 1);
    // One memory object serves all the times, so their order counts: 0.25 after 2.5 steps
    // backwards with whatever state the earlier calls left in it.
    for (float time : {0.0f, 0.75f, 2.5f, 0.25f, -1.0f, INFINITY, -INFINITY, NAN, 1e30f})
    {
        Kinemot::EvaluateClip(*clip, time, *memory, out.data());
        for (uint32_t i = 0; i < curves; ++i)
            out[i] += Kinemot::EvaluateClipAtIndex(*clip, time, *memory, (int32_t)i);
    }
    return 0;
}
