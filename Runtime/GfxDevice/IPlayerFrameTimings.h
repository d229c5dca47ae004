#pragma once

#include <cstdint>

// The player loop's timings of the frame being presented: seven sums of host
// time ticks (fixed behaviour update, physics fixed steps, Update and
// LateUpdate, delayed calls, skinned meshes, animation, rendering) and the
// frame's fixed-step count.
struct PlayerFrameTimingsRecord
{
    uint64_t timingSums[7];
    uint32_t count;
};

// A device that builds the shell's present report itself reads the player's
// timings here. The player loop lives above the device area, so it registers
// this in the module interface registry; without it the report carries zeros.
class IPlayerFrameTimings
{
public:
    // Read while presenting, before the loop clears the frame's timings.
    virtual PlayerFrameTimingsRecord PlayerFrameTimings() = 0;

protected:
    ~IPlayerFrameTimings() = default;
};
