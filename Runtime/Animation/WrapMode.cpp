/*
 * Folds a playback time into a range by mode, through early returns that settle the simple cases
 * before any division.
 */
#include "Runtime/Animation/WrapMode.h"

#include <cmath>

float WrapTime(float time, float start, float stop, int mode)
{
    // The stop itself is not inside, so Repeat turns it into the start.
    if ((time >= start && time < stop) || std::isnan(time))
        return time;
    if (start == stop)
        return start;
    if (mode == int(WrapMode::PlayOnce) || mode == int(WrapMode::HoldAtEnd))
        return time >= stop ? stop : start;
    const float length = stop - start;
    const float offset = time - start;
    if (mode == int(WrapMode::Repeat))
        return start + (offset - length * std::floor(offset / length));
    if (mode == int(WrapMode::PingPong))
    {
        const float doubled = length * 2.0f;
        // For a range of 0 to 1 and time 1.25, x is 0.25 and the result 0.75.
        const float x = offset - doubled * std::floor(offset / doubled) - length;
        return start + (length - std::fabs(x));
    }
    return time;
}
