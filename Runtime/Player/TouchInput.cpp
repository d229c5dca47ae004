#include "Runtime/Player/TouchInput.h"

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <vector>

#include "Platform/Touch/PlatformTouch.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Containers/stl_allocator.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Input/InputEventQueue.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Player/IAppShell.h"
#include "Runtime/Startup/IScreenSize.h"
#include "Runtime/Startup/InitCleanupRegistry.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"
#include "Runtime/Threads/Mutex.h"

using TouchKit::PlatformTouch;
using TouchKit::PlatformView;

namespace
{
// One slot of the table. The first 40 bytes are what scripts see.
struct TouchRecord
{
    Touch touch;
    PlatformTouch* platformTouch;
    int32_t frameStamp;
    float lastTimestamp;
    int32_t pendingPhase;
    int32_t spare;
};

bool IsFinished(int32_t phase)
{
    return phase == TouchKit::kTouchEnded || phase == TouchKit::kTouchCancelled;
}

struct TouchState
{
    TouchRecord table[kTouchSlotCount];
    int usedSlots = 0;
    TouchRecord snapshot[kTouchSlotCount];
    int snapshotCount = 0;
    int32_t frameCounter = 1;

    // Mouse emulation.
    Vector2f previousAverage{0.0f, 0.0f};
    int previousActiveCount = 0;
    bool previousButtonDown[2] = {false, false};

    std::vector<const PlatformView*, stl_allocator<const PlatformView*, kMemInput>> viewSets[2];
};

// The acceleration queue is filled from the shell's motion thread.
struct AccelerationState
{
    Mutex lock;
    dynamic_array<Acceleration> samples{kMemInput};
    Vector2f lastXY{0.0f, 0.0f};
    float lastZ = 0.0f;
    double lastTimestamp = 0.0;
    // The frame of the last queued sample, and the touch table's frame
    // counter as the main thread last published it.
    int32_t frame = 0;
    int32_t currentFrame = 1;
};

TouchState* s_Touches = nullptr;
AccelerationState* s_Acceleration = nullptr;

TouchState& Touches()
{
    if (s_Touches == nullptr)
    {
        s_Touches = VANTU_NEW(TouchState, kMemInput);
        std::memset(s_Touches->table, 0, sizeof(s_Touches->table));
        std::memset(s_Touches->snapshot, 0, sizeof(s_Touches->snapshot));
    }
    return *s_Touches;
}

AccelerationState& AccelerationQueue()
{
    // Made on the main thread by the touch table's reset, before the motion
    // sensors start.
    if (s_Acceleration == nullptr)
        s_Acceleration = VANTU_NEW(AccelerationState, kMemInput);
    return *s_Acceleration;
}

void ClearSlots(TouchState& state)
{
    for (int i = 0; i < kTouchSlotCount; ++i)
    {
        TouchRecord& record = state.table[i];
        record.touch.fingerId = i;
        if (record.platformTouch != nullptr)
            record.platformTouch->Release();
        record.platformTouch = nullptr;
        record.frameStamp = 0;
        record.lastTimestamp = 0.0f;
        record.touch.phase = TouchKit::kTouchCancelled;
        record.pendingPhase = 0;
    }
    for (int i = 0; i < state.snapshotCount; ++i)
    {
        if (state.snapshot[i].platformTouch != nullptr)
            state.snapshot[i].platformTouch->Release();
        state.snapshot[i].platformTouch = nullptr;
    }
    state.usedSlots = 0;
    state.snapshotCount = 0;
}

void EmptyAccelerationQueue()
{
    AccelerationState& queue = AccelerationQueue();
    ScopedMutexLock lock(queue.lock);
    queue.samples.clear();
    queue.lastTimestamp = 0.0;
}

void SetFrameCounter(TouchState& state, int32_t frame)
{
    state.frameCounter = frame;
    AccelerationState& queue = AccelerationQueue();
    ScopedMutexLock lock(queue.lock);
    queue.currentFrame = frame;
}

bool InViewSet(const TouchState& state, int set, const PlatformView* view)
{
    const auto& views = state.viewSets[set - 1];
    return std::find(views.begin(), views.end(), view) != views.end();
}

void ScreenSize(int& width, int& height)
{
    width = height = 0;
    if (IScreenSize* screen = GetModuleInterface<IScreenSize>())
    {
        screen->GetScreenSize(width, height);
        return;
    }
    if (const PlatformView* main = TouchKit::GetMainView())
    {
        width = (int)main->boundsWidth;
        height = (int)main->boundsHeight;
    }
}

// Points in the view to screen pixels, origin bottom left. A view without
// area gives no position, not an infinite one: callers skip such touches.
bool TouchToScreen(const PlatformView* view, float x, float y, Vector2f& screen)
{
    if (view == nullptr || !(view->boundsWidth > 0.0f) || !(view->boundsHeight > 0.0f))
        return false;
    int width, height;
    ScreenSize(width, height);
    screen.x = (float)width * (x / view->boundsWidth);
    screen.y = (float)height * (1.0f - y / view->boundsHeight);
    return true;
}

int FindSlot(const TouchState& state, const PlatformTouch* touch, int32_t frame)
{
    for (int i = 0; i < state.usedSlots; ++i)
    {
        const TouchRecord& record = state.table[i];
        if (record.platformTouch != touch || IsFinished(record.pendingPhase))
            continue;
        if (record.frameStamp < frame || !IsFinished(record.touch.phase))
            return i;
    }
    return -1;
}

void ShrinkUsedSlots(TouchState& state)
{
    while (state.usedSlots > 0 && state.table[state.usedSlots - 1].platformTouch == nullptr)
        --state.usedSlots;
}

void QueueMouseEvent(InputManager& input, int64_t type, int button, int clickCount, float screenHeight)
{
    InputEvent event;
    event.m_Type = type;
    event.m_MousePosition = Vector2f(input.mousePosition.x, screenHeight - input.mousePosition.y);
    event.m_Delta = input.mouseDelta;
    event.m_Button = button;
    event.m_Pressure = 1.0f;
    event.m_ClickCount = clickCount;
    GetInputEventQueue().Push(event);
}

void EmulateMouse(TouchState& state)
{
    InputManager* input = GetInputManagerPtr();
    const int active = GetActiveTouchCount();
    bool down[3];
    for (int b = 0; b < 3; ++b)
    {
        down[b] = b < active;
        if (input != nullptr && input->touchesDriveMouse && (b < active || b < state.previousActiveCount))
            input->ApplyKeyEvent(InputManager::kMouseButton0KeyCode + b, down[b]);
    }
    state.previousActiveCount = active;
    if (input == nullptr)
        return;

    const int count = GetTouchCount();
    int clickCount = 1;
    if (count > 0)
    {
        Vector2f sum(0.0f, 0.0f);
        Touch touch = {};
        for (int i = 0; i < count; ++i)
        {
            GetTouch((unsigned)i, touch);
            sum += touch.position;
        }
        const Vector2f average(sum.x / (float)count, sum.y / (float)count);
        input->mousePosition = average;
        input->mouseDelta = Vector2f(average.x - state.previousAverage.x, average.y - state.previousAverage.y);
        input->scrollDelta = Vector2f(0.0f, 0.0f);
        state.previousAverage = average;
    }
    for (int i = 0; i < state.snapshotCount; ++i)
    {
        if (state.snapshot[i].platformTouch != nullptr)
            clickCount = std::max(clickCount, (int)state.snapshot[i].touch.tapCount);
    }

    int width, height;
    ScreenSize(width, height);
    const float screenHeight = (float)height;
    const Vector2f& d = input->mouseDelta;
    const Vector2f& s = input->scrollDelta;
    if (d.x * d.x + d.y * d.y + s.x * s.x + s.y * s.y > 1e-6f)
    {
        if (state.previousButtonDown[0] && down[0])
            QueueMouseEvent(*input, kEventMouseDrag, 0, clickCount, screenHeight);
        else if (state.previousButtonDown[1] && down[1])
            QueueMouseEvent(*input, kEventMouseDrag, 1, clickCount, screenHeight);
        else
            QueueMouseEvent(*input, kEventMouseMove, 0, clickCount, screenHeight);
    }
    for (int b = 0; b < 2; ++b)
    {
        if (down[b] == state.previousButtonDown[b])
            continue;
        QueueMouseEvent(*input, down[b] ? kEventMouseDown : kEventMouseUp, b, clickCount, screenHeight);
        if (!down[b])
        {
            // Far away, so that nothing stays under the lifted pointer.
            InputEvent away;
            away.m_Type = kEventMouseUp;
            away.m_MousePosition = Vector2f(FLT_MAX, FLT_MAX);
            GetInputEventQueue().Push(away);
        }
        state.previousButtonDown[b] = down[b];
    }
}

void CleanupTouchState()
{
    if (s_Touches != nullptr)
    {
        ClearSlots(*s_Touches);
        VANTU_DELETE(s_Touches, kMemInput);
        s_Touches = nullptr;
    }
    VANTU_DELETE(s_Acceleration, kMemInput);
    s_Acceleration = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_TouchInputCallbacks(nullptr, CleanupTouchState);
}  // namespace

void TouchTableIngest(PlatformTouch* const* changed, size_t changedCount, PlatformTouch* const* all, size_t allCount)
{
    TouchState& state = Touches();
    const int32_t frame = state.frameCounter;

    for (int i = 0; i < state.usedSlots; ++i)
    {
        TouchRecord& record = state.table[i];
        if (record.frameStamp < frame && (record.platformTouch == nullptr || IsFinished(record.touch.phase)))
        {
            if (record.platformTouch != nullptr)
                record.platformTouch->Release();
            record.platformTouch = nullptr;
        }
    }
    ShrinkUsedSlots(state);

    for (size_t t = 0; t < changedCount; ++t)
    {
        PlatformTouch* touch = changed[t];
        if (touch == nullptr || InViewSet(state, 2, touch->view))
            continue;
        const PlatformView* reference = InViewSet(state, 1, touch->view) ? TouchKit::GetMainView() : touch->view;
        Vector2f position, previous;
        if (!TouchToScreen(reference, touch->x, touch->y, position) ||
            !TouchToScreen(reference, touch->previousX, touch->previousY, previous))
            continue;

        int slot = FindSlot(state, touch, frame);
        if (slot < 0)
        {
            for (int i = 0; i < kTouchSlotCount; ++i)
            {
                if (state.table[i].platformTouch == nullptr)
                {
                    slot = i;
                    break;
                }
            }
            if (slot < 0)
            {
                ErrorString("Out of free touches!");
                continue;
            }
            touch->Retain();
            state.table[slot].platformTouch = touch;
            state.usedSlots = std::max(state.usedSlots, slot + 1);
        }
        TouchRecord& record = state.table[slot];
        const int32_t phase = touch->phase;
        if (phase == TouchKit::kTouchBegan)
        {
            record.lastTimestamp = (float)touch->timestamp;
            record.touch.deltaPosition = Vector2f(0.0f, 0.0f);
            record.touch.deltaTime = 0.0f;
            record.touch.tapCount = 0;
            record.touch.phase = TouchKit::kTouchBegan;
            record.pendingPhase = 0;
        }
        else if (record.frameStamp < frame)
        {
            record.touch.deltaPosition = Vector2f(0.0f, 0.0f);
            record.touch.deltaTime = 0.0f;
            record.touch.tapCount = 0;
            record.touch.phase = phase;
            record.pendingPhase = 0;
        }
        else if (phase == TouchKit::kTouchMoved)
        {
            if (record.touch.phase == TouchKit::kTouchStationary)
                record.touch.phase = TouchKit::kTouchMoved;
        }
        else if (IsFinished(phase))
        {
            if (record.touch.phase == TouchKit::kTouchBegan)
                record.pendingPhase = phase;
            else
                record.touch.phase = phase;
        }

        record.touch.position = position;
        record.touch.rawPosition = Vector2f(touch->x, touch->y);
        record.touch.deltaPosition += Vector2f(position.x - previous.x, position.y - previous.y);
        record.touch.tapCount = touch->tapCount;
        const float timestamp = (float)touch->timestamp;
        record.touch.deltaTime =
            std::max(0.0f, record.touch.deltaTime + std::max(0.0f, timestamp - record.lastTimestamp));
        record.frameStamp = frame;
        record.lastTimestamp = std::max(0.0f, timestamp);
    }

    for (int i = 0; i < state.usedSlots; ++i)
    {
        TouchRecord& record = state.table[i];
        if (record.platformTouch == nullptr || IsFinished(record.touch.phase) || IsFinished(record.pendingPhase))
            continue;
        if (std::find(all, all + allCount, record.platformTouch) == all + allCount)
        {
            record.touch.phase = TouchKit::kTouchCancelled;
            ErrorString("Stale touch detected!");
        }
    }
}

void TouchFrameStep()
{
    TouchState& state = Touches();
    const int32_t frame = state.frameCounter;
    for (int i = 0; i < state.usedSlots; ++i)
    {
        TouchRecord& record = state.table[i];
        if (record.platformTouch != nullptr && record.frameStamp < frame && !IsFinished(record.touch.phase) &&
            IsFinished(record.pendingPhase))
        {
            record.touch.phase = record.pendingPhase;
            record.pendingPhase = 0;
            record.touch.deltaPosition = Vector2f(0.0f, 0.0f);
            record.frameStamp = frame;
        }
    }
    for (int i = 0; i < state.usedSlots; ++i)
    {
        TouchRecord& record = state.table[i];
        if (record.platformTouch != nullptr && record.frameStamp < frame && !IsFinished(record.touch.phase))
        {
            record.touch.phase = TouchKit::kTouchStationary;
            record.touch.deltaPosition = Vector2f(0.0f, 0.0f);
            record.frameStamp = frame;
        }
    }

    for (int i = 0; i < state.usedSlots; ++i)
    {
        PlatformTouch* kept = TouchKit::ReplaceRetained(state.snapshot[i].platformTouch, state.table[i].platformTouch);
        state.snapshot[i] = state.table[i];
        state.snapshot[i].platformTouch = kept;
    }
    for (int i = state.usedSlots; i < state.snapshotCount; ++i)
        state.snapshot[i].platformTouch = TouchKit::ReplaceRetained(state.snapshot[i].platformTouch, nullptr);
    state.snapshotCount = state.usedSlots;
    SetFrameCounter(state, frame + 1);

    EmulateMouse(state);
    if (IAppShell* shell = GetModuleInterface<IAppShell>())
        shell->PollGameControllers();
}

void TouchTableReset()
{
    TouchState& state = Touches();
    SetFrameCounter(state, 1);
    ClearSlots(state);
    EmptyAccelerationQueue();
}

void TouchInputCleanup()
{
    ClearSlots(Touches());
    EmptyAccelerationQueue();
}

void QueueAcceleration(float x, float y, float z, double timestamp)
{
    AccelerationState& queue = AccelerationQueue();
    ScopedMutexLock lock(queue.lock);
    const int32_t frame = queue.currentFrame;
    if (queue.frame != frame)
    {
        queue.samples.clear();
        queue.lastTimestamp = 0.0;
    }
    Acceleration sample;
    sample.x = x;
    sample.y = y;
    sample.z = z;
    sample.deltaTime = queue.lastTimestamp > 0.0 ? (float)(timestamp - queue.lastTimestamp) : 0.0f;
    queue.samples.push_back(sample);
    queue.lastXY = Vector2f(x, y);
    queue.lastZ = z;
    queue.lastTimestamp = timestamp;
    queue.frame = frame;
}

size_t GetAccelerationCount()
{
    AccelerationState& queue = AccelerationQueue();
    ScopedMutexLock lock(queue.lock);
    return queue.samples.size();
}

bool GetAcceleration(size_t index, Acceleration& sample)
{
    AccelerationState& queue = AccelerationQueue();
    ScopedMutexLock lock(queue.lock);
    if (index >= queue.samples.size())
        return false;
    sample = queue.samples[index];
    return true;
}

int GetActiveTouchCount()
{
    const TouchState& state = Touches();
    int count = 0;
    for (int i = 0; i < state.snapshotCount; ++i)
    {
        if (state.snapshot[i].platformTouch != nullptr && !IsFinished(state.snapshot[i].touch.phase))
            ++count;
    }
    return count;
}

int GetTouchCount()
{
    const TouchState& state = Touches();
    int count = 0;
    for (int i = 0; i < state.snapshotCount; ++i)
    {
        if (state.snapshot[i].platformTouch != nullptr && state.snapshot[i].frameStamp == state.frameCounter - 1)
            ++count;
    }
    return count;
}

bool GetTouch(unsigned index, Touch& touch)
{
    const TouchState& state = Touches();
    unsigned seen = 0;
    for (int i = 0; i < state.snapshotCount; ++i)
    {
        const TouchRecord& record = state.snapshot[i];
        if (record.platformTouch == nullptr || record.frameStamp != state.frameCounter - 1)
            continue;
        if (seen++ == index)
        {
            touch = record.touch;
            return true;
        }
    }
    return false;
}

bool IsMultiTouchEnabled()
{
    const PlatformView* main = VantuGetMainView();
    return main != nullptr && main->multipleTouchEnabled;
}

void TouchViewSetInsert(const PlatformView* view, int set)
{
    TouchViewSetRemove(view);
    if (set == 1 || set == 2)
        Touches().viewSets[set - 1].push_back(view);
}

int TouchViewSetOf(const PlatformView* view)
{
    const TouchState& state = Touches();
    for (int set = 1; set <= 2; ++set)
        if (InViewSet(state, set, view))
            return set;
    return 0;
}

void TouchViewSetRemove(const PlatformView* view)
{
    for (auto& views : Touches().viewSets)
        views.erase(std::remove(views.begin(), views.end(), view), views.end());
}
