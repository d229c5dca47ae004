#include "Runtime/Animation/AnimationStateNetworkProvider.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
AnimationStateNetworkProvider* g_Provider = nullptr;

// A peer's count is not trusted to match ours.
int32_t ClampedCount(Animation& component, int32_t count)
{
    return std::min(count, component.GetStateCount());
}
}  // namespace

int32_t AnimationStateNetworkProvider::GetNetworkedAnimationStateCount(Animation& component)
{
    return component.GetStateCount();
}

void AnimationStateNetworkProvider::GetNetworkedAnimationState(Animation& component,
                                                               AnimationStateNetworkRecord* records, int32_t count)
{
    count = ClampedCount(component, count);
    for (int32_t i = 0; i < count; ++i)
    {
        const AnimationState& state = *component.GetStateAtIndex(i);
        AnimationStateNetworkRecord& record = records[i];
        // The padding leaves the process: it must not carry stale memory.
        std::memset(&record, 0, sizeof(record));
        record.enabled = state.GetEnabled() ? 1 : 0;
        record.weight = state.GetWeight();
        record.time = float(state.GetTime());
    }
}

void AnimationStateNetworkProvider::SetNetworkedAnimationState(Animation& component,
                                                               const AnimationStateNetworkRecord* records,
                                                               int32_t count)
{
    count = ClampedCount(component, count);
    for (int32_t i = 0; i < count; ++i)
    {
        AnimationState& state = *component.GetStateAtIndex(i);
        const AnimationStateNetworkRecord& record = records[i];
        state.SetEnabled(record.enabled != 0);
        // Directly: a running fade goes on from the received weight.
        state.SetWeight(record.weight);
        state.SetTime(record.time);
    }
}

void CreateAnimationStateNetworkProvider()
{
    if (g_Provider != nullptr)
        return;
    g_Provider = VANTU_NEW(AnimationStateNetworkProvider, kMemAnimation);
    SetAnimationStateNetworkProvider(g_Provider);
}

void DestroyAnimationStateNetworkProvider()
{
    if (g_Provider == nullptr)
        return;
    ClearModuleInterface<IAnimationStateNetworkProvider>(g_Provider);
    VANTU_DELETE(g_Provider, kMemAnimation);
    g_Provider = nullptr;
}
