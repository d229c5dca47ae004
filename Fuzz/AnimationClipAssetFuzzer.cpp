// Animation clip assets read back through the three reading transfer kinds.
// Clips come from data files and bundles: curve lists, packed rotations,
// events, bindings and the muscle-clip blob with its size are outside input.
#include <string>
#include <vector>

#include "Fuzz/FuzzObjects.h"
#include "Fuzz/FuzzTarget.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/AnimationRuntime/ClipBuilder.h"
#include "Runtime/AnimationRuntime/ClipSampling.h"

namespace
{
// Whatever was read, the blob the clip keeps passes validation, and the
// clip's queries run over whatever curves and events it holds.
void CheckClip(AnimationClip& clip)
{
    const Kinemot::ClipMuscleConstant* blob = clip.GetMuscleClipBlob();
    if (blob != nullptr && Kinemot::ValidateClipMuscleConstant(*blob) != nullptr)
        __builtin_trap();
    clip.OnAfterLoad(0);
    clip.GetRange();
    clip.GetLength();
    int calls = 0;
    WalkAnimationEventWindow(clip.m_Events, 0.0f, 1.0f, true, false, [&](size_t) { ++calls; });
    WalkAnimationEventWindow(clip.m_Events, 1.0f, 0.0f, false, true, [&](size_t) { ++calls; });
}

std::vector<uint8_t> WriteClipSeed(int variant)
{
    AnimationClip* clip = NewFuzzObject<AnimationClip>();
    clip->SetName("Run");
    clip->m_Compressed = variant == 1;
    if (variant > 0)
    {
        QuaternionCurve::KeyframeType keys[2] = {{0.0f, Quaternionf(0, 0, 0, 1)}, {0.5f, Quaternionf(0, 1, 0, 0)}};
        clip->m_RotationCurves.resize(2);
        clip->m_RotationCurves[0].curve.Assign(keys, keys + 2);
        clip->m_RotationCurves[0].path = "Hips";
        clip->m_RotationCurves[1].curve.Assign(keys, keys + 1);
        clip->m_PositionCurves.resize(1);
        clip->m_FloatCurves.resize(1);
        clip->m_FloatCurves[0].attribute = "MotionT.x";
        clip->m_FloatCurves[0].classID = 95;
        clip->m_PPtrCurves.resize(1);
        clip->m_PPtrCurves[0].curve.resize(2);
        clip->m_Events.resize(2);
        clip->m_Events[0].functionName = "OnStep";
        clip->m_Events[1].time = 0.5f;
        clip->m_CurveBindings.genericBindings.resize(2);
        Kinemot::ClipDescription description;
        description.curves.streamed = {{{0, 0, 0, 0}, {1, 1, 0, 0}}, {{0.5f, 2, 0, 0}}};
        description.curves.denseFrames = {{1}, {2}};
        description.curves.constants = {3};
        description.named = {{20, 0}};
        clip->SetMuscleClip(Kinemot::BuildClipMuscleConstant(description, clip->GetAllocator()), 2048);
    }
    std::vector<uint8_t> bytes = WriteFuzzObject(*clip);
    DeleteFuzzObject(clip);
    return bytes;
}
}  // namespace

void VantuFuzzWriteSeeds(const char* folder)
{
    for (int variant = 0; variant < 3; ++variant)
    {
        std::vector<uint8_t> bytes = WriteClipSeed(variant);
        std::string name = "clipasset" + std::to_string(variant);
        VantuFuzzWriteSeed(folder, name.c_str(), bytes.data(), bytes.size());
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    ReadFuzzObjectEveryWay<AnimationClip>(bytes, CheckClip);
    return 0;
}
