// An audio source's stored form comes in scene files: its settings and the
// keys of its four curves are outside input. Each input is read as an audio
// source through the three reading kinds; whatever was read, the object must
// pass its own checks, its curves must stay in time order with finite keys,
// and it must write back.
#include <cmath>
#include <string>
#include <vector>

#include "Fuzz/FuzzObjects.h"
#include "Fuzz/FuzzTarget.h"
#include "Runtime/Audio/AudioSource.h"

namespace
{
void CheckCurve(AnimationCurve& curve)
{
    for (int i = 0; i < curve.GetKeyCount(); ++i)
    {
        const auto& key = curve.GetKey(i);
        if (!std::isfinite(key.time) || !std::isfinite(key.value))
            __builtin_trap();
        if (i > 0 && curve.GetKey(i - 1).time > key.time)
            __builtin_trap();
        curve.Evaluate(key.time);
    }
}

void CheckSource(AudioSource& source)
{
    source.CheckConsistency();
    CheckCurve(source.GetRolloffCustomCurve());
    CheckCurve(source.GetPanLevelCustomCurve());
    CheckCurve(source.GetSpreadCustomCurve());
    CheckCurve(source.GetReverbZoneMixCustomCurve());
    WriteFuzzObject(source);
}
}  // namespace

void VantuFuzzWriteSeeds(const char* folder)
{
    AudioSource* source = NewFuzzObject<AudioSource>();
    source->Reset();
    const std::vector<uint8_t> bytes = WriteFuzzObject(*source);
    DeleteFuzzObject(source);
    VantuFuzzWriteSeed(folder, "source", bytes.data(), bytes.size());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    ReadFuzzObjectEveryWay<AudioSource>(bytes, CheckSource);
    return 0;
}
