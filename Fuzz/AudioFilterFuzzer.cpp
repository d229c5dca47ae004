// The built-in filters' and the reverb zone's stored forms come in scene
// files. The first input byte picks the class, the rest is read as it
// through the three reading kinds; whatever was read must pass the class's
// own checks, its low-pass curve must stay finite and ordered, and it must
// write back.
#include <cmath>
#include <vector>

#include "Fuzz/FuzzObjects.h"
#include "Fuzz/FuzzTarget.h"
#include "Runtime/Audio/AudioChorusFilter.h"
#include "Runtime/Audio/AudioDistortionFilter.h"
#include "Runtime/Audio/AudioEchoFilter.h"
#include "Runtime/Audio/AudioHighPassFilter.h"
#include "Runtime/Audio/AudioLowPassFilter.h"
#include "Runtime/Audio/AudioReverbFilter.h"
#include "Runtime/Audio/AudioReverbZone.h"

namespace
{
template <class T>
void Check(T& object)
{
    object.CheckConsistency();
    if constexpr (std::is_same_v<T, AudioLowPassFilter>)
    {
        AnimationCurve& curve = object.lowpassLevelCustomCurve;
        for (int i = 0; i < curve.GetKeyCount(); ++i)
            if (!std::isfinite(curve.GetKey(i).time) || (i > 0 && curve.GetKey(i - 1).time > curve.GetKey(i).time))
                __builtin_trap();
    }
    WriteFuzzObject(object);
}

template <class T>
void Read(const std::vector<uint8_t>& bytes)
{
    ReadFuzzObjectEveryWay<T>(bytes, [](T& object) { Check(object); });
}

template <class T>
void Seed(const char* folder, const char* name, uint8_t selector)
{
    T* object = NewFuzzObject<T>();
    object->Reset();
    std::vector<uint8_t> bytes = WriteFuzzObject(*object);
    DeleteFuzzObject(object);
    bytes.insert(bytes.begin(), selector);
    VantuFuzzWriteSeed(folder, name, bytes.data(), bytes.size());
}
}  // namespace

void VantuFuzzWriteSeeds(const char* folder)
{
    Seed<AudioLowPassFilter>(folder, "lowpass", 0);
    Seed<AudioHighPassFilter>(folder, "highpass", 1);
    Seed<AudioEchoFilter>(folder, "echo", 2);
    Seed<AudioDistortionFilter>(folder, "distortion", 3);
    Seed<AudioChorusFilter>(folder, "chorus", 4);
    Seed<AudioReverbFilter>(folder, "reverb", 5);
    Seed<AudioReverbZone>(folder, "zone", 6);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::vector<uint8_t> bytes(data + 1, data + size);
    switch (data[0] % 7)
    {
        case 0:
            Read<AudioLowPassFilter>(bytes);
            break;
        case 1:
            Read<AudioHighPassFilter>(bytes);
            break;
        case 2:
            Read<AudioEchoFilter>(bytes);
            break;
        case 3:
            Read<AudioDistortionFilter>(bytes);
            break;
        case 4:
            Read<AudioChorusFilter>(bytes);
            break;
        case 5:
            Read<AudioReverbFilter>(bytes);
            break;
        default:
            Read<AudioReverbZone>(bytes);
            break;
    }
    return 0;
}
