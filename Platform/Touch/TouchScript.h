#pragma once

#include <cstddef>
#include <vector>

#include "Platform/Touch/PlatformTouch.h"
#include "Runtime/Containers/stl_allocator.h"

namespace TouchKit
{
// Where a batch of touch events goes: the touches that changed, and every
// touch of the event (the changed ones included).
typedef void (*TouchBatchReceiver)(PlatformTouch* const* changed, size_t changedCount, PlatformTouch* const* all,
                                   size_t allCount);

// A scripted source of touch events, in place of a windowing library's:
// headless runs and tests move fingers with it, and each Deliver hands the
// changes made since the last one to the receiver as one event.
class TouchScript
{
public:
    explicit TouchScript(TouchBatchReceiver receiver) : m_Receiver(receiver) {}
    ~TouchScript();
    TouchScript(const TouchScript&) = delete;
    TouchScript& operator=(const TouchScript&) = delete;

    // A new finger down at (x, y) in the view's points.
    PlatformTouch* Begin(PlatformView* view, float x, float y, double timestamp, int tapCount = 1);
    void Move(PlatformTouch* touch, float x, float y, double timestamp);
    void Hold(PlatformTouch* touch, double timestamp);
    void End(PlatformTouch* touch, double timestamp);
    void Cancel(PlatformTouch* touch, double timestamp);
    // Forgets a finger without telling the engine, as a platform that loses
    // an end event does.
    void Lose(PlatformTouch* touch);

    // Hands the changed touches and all touches down to the receiver; ended
    // and cancelled fingers are let go afterwards.
    void Deliver();

private:
    void Change(PlatformTouch* touch, int phase, float x, float y, double timestamp);

    TouchBatchReceiver m_Receiver;
    std::vector<PlatformTouch*, stl_allocator<PlatformTouch*, kMemInput>> m_Down;
    std::vector<PlatformTouch*, stl_allocator<PlatformTouch*, kMemInput>> m_Changed;
};
}  // namespace TouchKit
