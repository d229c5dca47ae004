#pragma once

#include <cstdint>

// What a playback time outside a clip's time range turns into. Non-zero
// values are single bits; any other value behaves as Default.
enum class WrapMode : int32_t
{
    Default = 0,
    PlayOnce = 1,
    Repeat = 2,
    PingPong = 4,
    HoldAtEnd = 8,
};

// Maps time into [start, stop] by mode, in single precision. A time inside
// the range, and a time that is not a number, come back unchanged. An empty
// range (start equal to stop) gives the start in every mode, where repeating
// or mirroring would divide by zero.
float WrapTime(float time, float start, float stop, int mode);
