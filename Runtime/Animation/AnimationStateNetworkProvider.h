#pragma once

#include "Runtime/Startup/IAnimationStateNetworkProvider.h"

// Reads and applies a legacy Animation's states by position: both peers
// must hold the same clips in the same order.
class AnimationStateNetworkProvider : public IAnimationStateNetworkProvider
{
public:
    int32_t GetNetworkedAnimationStateCount(Animation& component) override;
    void GetNetworkedAnimationState(Animation& component, AnimationStateNetworkRecord* records, int32_t count) override;
    void SetNetworkedAnimationState(Animation& component, const AnimationStateNetworkRecord* records,
                                    int32_t count) override;
};

// Made with the legacy animation manager and published while it lives.
void CreateAnimationStateNetworkProvider();
void DestroyAnimationStateNetworkProvider();
