// Animator controllers read back through the three reading transfer kinds.
// Bundles carry controllers, so every count, index and size in their graph
// is outside input.
#include <string>
#include <vector>

#include "Fuzz/FuzzObjects.h"
#include "Fuzz/FuzzTarget.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/AnimationRuntime/ControllerBuilder.h"

namespace
{
// Whatever was read, a damaged graph is left empty and a sound one passes
// validation.
void CheckController(AnimatorController& controller)
{
    const Kinemot::ControllerConstant* graph = controller.GetControllerConstant();
    if (graph == nullptr || Kinemot::ValidateControllerConstant(*graph) != nullptr)
        __builtin_trap();
}

std::vector<uint8_t> WriteControllerSeed(int variant)
{
    AnimatorController* controller = NewFuzzObject<AnimatorController>();
    controller->SetName("Hero");
    if (variant > 0)
    {
        Kinemot::ControllerDescription description =
            Kinemot::SizedControllerDescription((uint32_t)variant, 3 * (uint32_t)variant, 2, 2);
        Kinemot::SelectorDescription entry;
        entry.transitions.push_back({1, {}});
        description.stateMachines[0].selectors.push_back(entry);
        description.stateMachines[0].anyStateTransitions.push_back({30000, {{Kinemot::kConditionIf, 4, 0}}});
        controller->SetControllerConstant(Kinemot::BuildControllerConstant(description, controller->GetAllocator()),
                                          4096);
        controller->GetTOS().emplace(1u, "Speed");
        controller->GetStateMachineBehaviourVectorDescription().m_StateMachineBehaviourIndices = {0};
    }
    std::vector<uint8_t> bytes = WriteFuzzObject(*controller);
    DeleteFuzzObject(controller);
    return bytes;
}
}  // namespace

void VantuFuzzWriteSeeds(const char* folder)
{
    for (int variant = 0; variant < 3; ++variant)
    {
        std::vector<uint8_t> bytes = WriteControllerSeed(variant);
        std::string name = "controller" + std::to_string(variant);
        VantuFuzzWriteSeed(folder, name.c_str(), bytes.data(), bytes.size());
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    ReadFuzzObjectEveryWay<AnimatorController>(bytes, CheckController);
    return 0;
}
