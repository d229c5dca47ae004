#pragma once

#include <cstddef>
#include <vector>

#include "Runtime/Containers/stl_allocator.h"
#include "Runtime/Input/InputEvent.h"

// The frame's queue of input events for the immediate-mode GUI, held by value.
class InputEventQueue
{
public:
    // Ignore and ContextClick events are dropped silently.
    void Push(const InputEvent& event);
    // Copies the oldest event out and removes it; false when the queue is empty.
    bool PopFront(InputEvent& event);
    size_t Count() const { return m_Events.size(); }
    const InputEvent& operator[](size_t index) const { return m_Events[index]; }
    // Drops every queued event; the player does it at the end of the frame.
    void Clear() { m_Events.clear(); }

private:
    std::vector<InputEvent, stl_allocator<InputEvent, kMemInput>> m_Events;
};

InputEventQueue& GetInputEventQueue();
