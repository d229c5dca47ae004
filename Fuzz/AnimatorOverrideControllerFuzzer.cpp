// Override controllers read back through the three reading transfer kinds.
// Bundles carry them, so the clip list's count and every reference are
// outside input.
#include <string>
#include <vector>

#include "Fuzz/FuzzObjects.h"
#include "Fuzz/FuzzTarget.h"
#include "Runtime/Animation/AnimatorOverrideController.h"

namespace
{
// No base resolves here: whatever was read, the override plays nothing and
// its set stays empty.
void CheckOverride(AnimatorOverrideController& controller)
{
    if (!controller.GetAnimationClips().empty() || controller.GetAnimationSetBindings() != nullptr ||
        controller.GetControllerConstant() != nullptr)
        __builtin_trap();
    (void)controller.CopyAnimationClips();
}

std::vector<uint8_t> WriteOverrideSeed(int entries)
{
    AnimatorOverrideController* controller = NewFuzzObject<AnimatorOverrideController>();
    controller->SetName("HeroOverride");
    for (int i = 0; i < entries; ++i)
    {
        AnimationClipOverride entry;
        entry.m_OriginalClip = PPtr<AnimationClip>(2 * i + 2);
        // The second entry overrides the first clip again: the first wins.
        entry.m_OverrideClip = PPtr<AnimationClip>(i == 1 ? 0 : 2 * i + 3);
        controller->GetClips().push_back(entry);
    }
    std::vector<uint8_t> bytes = WriteFuzzObject(*controller);
    DeleteFuzzObject(controller);
    return bytes;
}
}  // namespace

void VantuFuzzWriteSeeds(const char* folder)
{
    for (int entries : {0, 1, 3})
    {
        std::vector<uint8_t> bytes = WriteOverrideSeed(entries);
        std::string name = "override" + std::to_string(entries);
        VantuFuzzWriteSeed(folder, name.c_str(), bytes.data(), bytes.size());
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    ReadFuzzObjectEveryWay<AnimatorOverrideController>(bytes, CheckOverride);
    return 0;
}
