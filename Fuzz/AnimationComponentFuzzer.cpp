// Stored legacy Animation components come in scenes and bundles: the clip
// references, the wrap mode and the flags are outside input. Each input is
// read through the three reading kinds; afterwards the culling type is one
// the component knows how to treat, the states build from whatever the
// references resolve to, and writing it back works.
#include <string>
#include <vector>

#include "Fuzz/FuzzObjects.h"
#include "Fuzz/FuzzTarget.h"
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"

namespace
{
void CheckAnimation(Animation& animation)
{
    if (animation.GetCullingType() == 2 || animation.GetCullingType() == 3)
        __builtin_trap();
    animation.BuildAnimationStates();
    if (animation.GetStateCount() > int(animation.GetClips().size()))
        __builtin_trap();
    animation.StopAll();
    WriteFuzzObject(animation);
}

std::vector<uint8_t> SeedOf(int wrapMode, int cullingType, int clipCount, bool animatePhysics)
{
    Animation* animation = NewFuzzObject<Animation>();
    std::vector<PPtr<AnimationClip>> clips(static_cast<size_t>(clipCount));
    for (int i = 0; i < clipCount; ++i)
        clips[size_t(i)].SetInstanceID(2 * (i + 1));
    animation->SetClips(clips);
    if (clipCount > 0)
        animation->SetClip(nullptr);
    animation->SetWrapMode(wrapMode);
    animation->SetCullingType(cullingType);
    animation->SetAnimatePhysics(animatePhysics);
    std::vector<uint8_t> bytes = WriteFuzzObject(*animation);
    DeleteFuzzObject(animation);
    return bytes;
}
}  // namespace

void VantuFuzzWriteSeeds(const char* folder)
{
    const std::vector<uint8_t> seeds[] = {SeedOf(0, 0, 0, false), SeedOf(2, 1, 3, true), SeedOf(8, 0, 1, false)};
    int index = 0;
    for (const std::vector<uint8_t>& bytes : seeds)
    {
        const std::string name = "animation" + std::to_string(index++);
        VantuFuzzWriteSeed(folder, name.c_str(), bytes.data(), bytes.size());
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    ReadFuzzObjectEveryWay<Animation>(bytes, CheckAnimation);
    return 0;
}
