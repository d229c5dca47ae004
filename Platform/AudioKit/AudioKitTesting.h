#pragma once

// Controls for tests of the kit and of its callers: a call made to answer a
// chosen result, a stand-in set of output drivers that render only on demand,
// and where the kit's own log lines go. Nothing here runs unless asked.

#include "Platform/AudioKit/AudioKit.h"

namespace AudioKit
{
// The next count calls of the named operation ("System::init",
// "ChannelGroup::addGroup" ...) answer result without doing anything; a
// negative count keeps answering it until cleared.
void Testing_ForceResult(const char* operation, AUDIOKIT_RESULT result, int count = -1);
void Testing_ClearForcedResults();

// How many calls the setters a mixer update uses have had so far
// (ChannelGroup::setVolume2 and setPitch, DSPConnection::setMix,
// DSP::setBypass and setParameter).
uint64_t Testing_GetSetterCallCount();

// From now on the system reports count drivers with this speaker mode and
// output rate; none of them opens a device, the caller renders with
// System::renderFrames. A negative count returns to the real devices. A
// changed count is reported to the system callback at the next update.
void Testing_SetDrivers(int count, AUDIOKIT_SPEAKERMODE speakerMode, int outputRate);

// The clock (seconds) by which the no-sound output's capture mixes; null
// returns to the steady clock.
void Testing_SetCaptureClock(double (*seconds)());

// Where the kit writes its log lines (standard error when null).
typedef void (*LogCallback)(const char* line);
void Testing_SetLogCallback(LogCallback callback);
}  // namespace AudioKit
