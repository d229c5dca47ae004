// Stored canvas groups come in scenes and bundles: every value is outside
// input. Each input is read through the three reading kinds; after the
// load's consistency check the alpha lies in [0, 1] (NaN included), and
// writing the group back must work.
#include <string>
#include <vector>

#include "Fuzz/FuzzObjects.h"
#include "Fuzz/FuzzTarget.h"
#include "Runtime/UI/CanvasGroup.h"

namespace
{
void CheckCanvasGroup(UI::CanvasGroup& group)
{
    group.CheckConsistency();
    const float alpha = group.GetAlpha();
    if (!(alpha >= 0.0f && alpha <= 1.0f))
        __builtin_trap();
    if (UI::GetGroupAlpha(nullptr, nullptr, 0.5f) != 0.5f)
        __builtin_trap();
    WriteFuzzObject(group);
}

std::vector<uint8_t> SeedOf(float alpha, bool interactable, bool blocks, bool ignoreParents)
{
    UI::CanvasGroup* group = NewFuzzObject<UI::CanvasGroup>();
    group->SetAlpha(alpha);
    group->SetInteractable(interactable);
    group->SetBlocksRaycasts(blocks);
    group->SetIgnoreParentGroups(ignoreParents);
    std::vector<uint8_t> bytes = WriteFuzzObject(*group);
    DeleteFuzzObject(group);
    return bytes;
}
}  // namespace

void VantuFuzzWriteSeeds(const char* folder)
{
    const std::vector<uint8_t> seeds[] = {SeedOf(1.0f, true, true, false), SeedOf(0.25f, false, true, true),
                                          SeedOf(3.0f, true, false, false)};
    int index = 0;
    for (const std::vector<uint8_t>& bytes : seeds)
    {
        const std::string name = "group" + std::to_string(index++);
        VantuFuzzWriteSeed(folder, name.c_str(), bytes.data(), bytes.size());
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    ReadFuzzObjectEveryWay<UI::CanvasGroup>(bytes, CheckCanvasGroup);
    FuzzSafeReadObject<UI::CanvasGroup>(bytes, FuzzTreeOf<UI::CanvasGroup>(), TransferOption::SwapBytes,
                                        CheckCanvasGroup);
    return 0;
}
