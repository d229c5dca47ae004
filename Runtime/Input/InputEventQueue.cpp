/*
 * Keeps input events in arrival order behind one lazily created queue, which the registered
 * clean-up deletes. Events are held by value, so each queued one owns its command name.
 */
#include "Runtime/Input/InputEventQueue.h"

#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Startup/InitCleanupRegistry.h"

void InputEventQueue::Push(const InputEvent& event)
{
    if (event.m_Type == kEventIgnore || event.m_Type == kEventContextClick)
        return;
    m_Events.push_back(event);
}

bool InputEventQueue::PopFront(InputEvent& event)
{
    if (m_Events.empty())
        return false;
    // The assignment duplicates the command name before pop_front destroys the queued event and
    // its text.
    event = m_Events.front();
    m_Events.pop_front();
    return true;
}

void InputEventQueue::EraseAt(int32_t index)
{
    if (index < 0 || (size_t)index >= m_Events.size())
        return;
    m_Events.erase(m_Events.begin() + index);
}

namespace
{
// Made on first use and let go by the runtime's clean-up.
InputEventQueue* s_InputEventQueue = nullptr;

void CleanupInputEventQueue()
{
    VANTU_DELETE(s_InputEventQueue, kMemInput);
    // Set back to null so that a later GetInputEventQueue makes a new queue.
    s_InputEventQueue = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_InputEventQueueCallbacks(nullptr, CleanupInputEventQueue);
}  // namespace

InputEventQueue& GetInputEventQueue()
{
    if (s_InputEventQueue == nullptr)
        s_InputEventQueue = VANTU_NEW(InputEventQueue, kMemInput);
    return *s_InputEventQueue;
}
