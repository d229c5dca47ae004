#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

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
    // The index-th event from the front; the index must be below Count.
    const InputEvent& At(int32_t index) const { return m_Events[(size_t)index]; }
    const InputEvent& operator[](size_t index) const { return m_Events[index]; }
    // Removes the index-th event, the others keeping their order; an index
    // outside the queue removes nothing.
    void EraseAt(int32_t index);
    // Drops every queued event; the player does it at the end of the frame.
    void Clear() { m_Events.clear(); }

private:
    std::deque<InputEvent, stl_allocator<InputEvent, kMemInput>> m_Events;
};

InputEventQueue& GetInputEventQueue();
