#pragma once

#include <cstdint>

class Animation;

// One state of a legacy Animation as network views exchange it, in the
// order of the component's state list.
struct AnimationStateNetworkRecord
{
    uint8_t enabled;
    uint8_t padding[3];
    float weight;
    // The unwrapped time.
    float time;
};
static_assert(sizeof(AnimationStateNetworkRecord) == 12, "a network state record is 12 bytes");

// How a network view reads and applies the states of an observed legacy
// Animation. The animation module publishes it while the Animation class is
// initialised; without it views do not synchronise animations.
class IAnimationStateNetworkProvider
{
public:
    virtual ~IAnimationStateNetworkProvider() {}
    // Builds the states when needed.
    virtual int32_t GetNetworkedAnimationStateCount(Animation& component) = 0;
    // A count above the number of states is clamped to it; 0 or less does
    // nothing.
    virtual void GetNetworkedAnimationState(Animation& component, AnimationStateNetworkRecord* records,
                                            int32_t count) = 0;
    virtual void SetNetworkedAnimationState(Animation& component, const AnimationStateNetworkRecord* records,
                                            int32_t count) = 0;
};
