#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Math/Vector2.h"

namespace TouchKit
{
class PlatformTouch;
struct PlatformView;
}  // namespace TouchKit

// A touch as scripts see it (the 40 bytes of VantuEngine.Touch).
struct Touch
{
    int32_t fingerId;
    Vector2f position;
    Vector2f rawPosition;
    Vector2f deltaPosition;
    float deltaTime;
    int32_t tapCount;
    int32_t phase;
};
static_assert(sizeof(Touch) == 40, "scripts read this layout");

enum
{
    kTouchSlotCount = 128,
};

// One accelerometer sample: in g, and seconds since the previous one.
struct Acceleration
{
    float x, y, z;
    float deltaTime;
};

// The shell's touch events, batch by batch: the touches that changed and
// every touch of the event. Main thread.
void TouchTableIngest(TouchKit::PlatformTouch* const* changed, size_t changedCount, TouchKit::PlatformTouch* const* all,
                      size_t allCount);
// Before every frame: settles the phases, publishes the snapshot and drives
// the emulated mouse.
void TouchFrameStep();
// Frame counter 1, every slot cleared, the acceleration queue emptied.
void TouchTableReset();
void TouchInputCleanup();

// From any thread (the shell's motion queue).
void QueueAcceleration(float x, float y, float z, double timestamp);
// The samples queued in the current frame, copied out under the input lock.
size_t GetAccelerationCount();
bool GetAcceleration(size_t index, Acceleration& sample);

// Readers of the published snapshot.
int GetActiveTouchCount();
int GetTouchCount();
bool GetTouch(unsigned index, Touch& touch);
bool IsMultiTouchEnabled();

// The shell's view sets: touches on a view of set 1 are located relative to
// the main engine view, touches on a view of set 2 are ignored. Inserting
// takes the view out of the other set first.
void TouchViewSetInsert(const TouchKit::PlatformView* view, int set);
void TouchViewSetRemove(const TouchKit::PlatformView* view);
// The set holding the view (1 or 2), 0 for none.
int TouchViewSetOf(const TouchKit::PlatformView* view);
