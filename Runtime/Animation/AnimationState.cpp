/*
 * Runs the playback clock, weight fades and clip events of one legacy animation state.
 * UpdateAnimationState advances an unwrapped double time and a wrapped clip time, fires the events
 * the step crossed, then lets UpdateFading move the weight and perhaps stop the state. An event
 * index with a cursor state remembers which event comes next; methods that move the clock or turn
 * the direction mark it for a new seek. Event handlers can call back into the state in the middle
 * of an update, so FireEvents and UpdateAnimationState check after dispatch what has changed.
 */
#include "Runtime/Animation/AnimationState.h"

#include <cmath>
#include <limits>

#include "Runtime/Animation/LegacyAnimationManager.h"
#include "Runtime/Animation/WrapMode.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mono/ScriptingBindingSupport.h"

namespace
{
void DispatchToScripts(AnimationEvent& event, Vantu::Component& receiver, AnimationState& state)
{
    FireAnimationEvent(event, receiver, &state, nullptr, nullptr);
}

LegacyEventDispatch g_EventDispatch = &DispatchToScripts;

// Zero is a sign of its own, so going from speed 1 to 0 counts as a change of direction.
int SignOf(float value)
{
    return value > 0.0f ? 1 : (value < 0.0f ? -1 : 0);
}

// The quotient is taken in single precision; negative values are floored by
// adding just under one before truncating, so that exact integers stay.
int FloorCycle(double quotient)
{
    float q = float(quotient);
    if (q < 0.0f)
        q += -0.99999994f;
    return int(q);
}

// Repeat's re-wrap, in double precision so that long play times keep their
// place in the cycle.
float RewrapRepeat(double time, float start, float length)
{
    // Written as a negation so that a NaN length also lands here, before the division.
    if (!(length > 0.0f))
        return start;
    // For start 1, length 2 and time 6.5 the offset is 5.5, two whole cycles are removed and the
    // result is 2.5; time 0.5 also gives 2.5, since floor counts cycle -1.
    const double offset = time - start;
    return float(start + offset - double(length) * std::floor(offset / length));
}
}  // namespace

void SetLegacyEventDispatch(LegacyEventDispatch dispatch)
{
    // The dispatcher is shared by all states; null puts the script dispatch back, so the call in
    // FireEvents needs no check.
    g_EventDispatch = dispatch != nullptr ? dispatch : &DispatchToScripts;
}

AnimationState::AnimationState()
    : m_ScriptingHandle(0),
      m_Curves(nullptr),
      m_Weight(0.0f),
      m_WrappedTime(0.0f),
      m_Time(0.0),
      m_LastUpdateTime(0.0),
      m_Layer(0),
      m_Speed(1.0f),
      m_EffectiveSpeed(1.0f),
      m_StopTime(0.0f),
      m_FadeOutLength(0.0f),
      m_FadeTarget(0.0f),
      m_Flags(0),
      m_EventIndex(-1),
      m_DirtyMask(0),
      m_WrapMode(0),
      m_BlendMode(kBlend),
      m_FadeSpeed(0.0f),
      m_WrappedTimeAtStop(0.0f),
      m_SavedWeight(0.0f),
      m_RangeStart(0.0f),
      m_RangeStop(0.0f),
      m_Clip(nullptr),
      m_ClipLink(*this),
      m_ReportedUnknownWrapMode(false)
{
}

AnimationState::~AnimationState()
{
    Destroy();
}

// Puts the state at time 0 with speed 1, weight 0 and disabled. Without a clip the name and the
// range keep their earlier values.
void AnimationState::Init(const std::string& name, AnimationClip* clip, int wrapMode, bool isCopy, double now)
{
    m_Clip = clip;
    SetFlag(kIsCopy, isCopy);
    SetFlag(kClipHasEvents, false);
    if (clip != nullptr)
    {
        // The range has to be known before SetWrapMode below, which derives the wrapped time and
        // the stop time from it.
        CacheClipRange();
        clip->GetLegacyStates().InsertAfter(m_ClipLink);
        m_Name = name;
        SetFlag(kClipHasEvents, clip->HasAnimationEvents());
    }
    m_BlendMode = kBlend;
    m_Weight = 0.0f;
    m_FadeOutLength = 0.0f;
    m_WrappedTime = 0.0f;
    m_EventIndex = -1;
    m_Time = 0.0;
    m_LastUpdateTime = now;
    m_Layer = 0;
    m_Speed = 1.0f;
    m_EffectiveSpeed = 1.0f;
    // Curve ownership is left out of this mask on purpose of the data: ReleaseCurves still needs
    // it to decide whether the array is freed.
    SetFlag(kFading | kEnabled | kStopWhenFaded | kDestroyWhenStopped | kAutoFadeOutStarted | kPendingDelete, false);
    SetCursorState(kCursorReseek);
    m_ReportedUnknownWrapMode = false;
    m_WrapMode = wrapMode;
    SetWrapMode(wrapMode);
    m_Time = 0.0;
    m_WrappedTime = WrapTime(0.0f, m_RangeStart, m_RangeStop, m_WrapMode);
    SetCursorState(kCursorReseek);
    m_DirtyMask = kRebuildBindings | kResortStates;
}

void AnimationState::Destroy()
{
    m_Clip = nullptr;
    m_MixingTransforms.clear();
    m_Name.clear();
    m_ParentName.clear();
    ReleaseCurves();
    // The clip's list links to this object, so the link must go before the state's memory does.
    m_ClipLink.Unlink();
    // A managed state kept by a script outlives this one and tests false.
    ReleaseTrackedScriptingObject(m_ScriptingHandle);
}

void AnimationState::CacheClipRange()
{
    if (m_Clip == nullptr)
        return;
    const std::pair<float, float> range = m_Clip->GetRange();
    m_RangeStart = range.first;
    m_RangeStop = range.second;
}

// Depends on wrap mode, speed sign and range, so it must run again after any of them changes. With
// a range of 0 to 2, PlayOnce stops at 2 for speed 1 and at 0 for speed -1; speed 0 counts as
// forward. Modes without an end get an infinity.
void AnimationState::RecomputeStopTime()
{
    const float infinity = std::numeric_limits<float>::infinity();
    if (m_WrapMode == int(WrapMode::Default) || m_WrapMode == int(WrapMode::PlayOnce))
        m_StopTime = m_Speed >= 0.0f ? m_RangeStop : m_RangeStart;
    else
        m_StopTime = m_Speed >= 0.0f ? infinity : -infinity;
}

// Enabling a state that is already enabled leaves its clock alone; resetting it would swallow the
// time since the last update.
void AnimationState::SetEnabled(bool enabled)
{
    // A clock that was stopped must not jump by the time it spent stopped.
    if (enabled && !GetEnabled())
        m_LastUpdateTime = GetLegacyAnimationTime();
    SetFlag(kEnabled, enabled);
}

// Jumps without firing the events in between: the cursor seeks again from the new position. Called
// from a handler, the seek request also makes FireEvents end its loop.
void AnimationState::SetTime(float time)
{
    m_Time = time;
    m_WrappedTime = WrapTime(time, m_RangeStart, m_RangeStop, m_WrapMode);
    SetCursorState(kCursorReseek);
}

// Numbers the half-cycles: even ones play the clip forward, odd ones backward at positive speed.
// With a range of 0 to 2, time 3 is in cycle 1 and time 5 in cycle 2; time -0.5 is in cycle -1,
// not 0. An empty range gives 0.
int AnimationState::PingPongCycle(double time) const
{
    const float length = m_RangeStop - m_RangeStart;
    if (!(length > 0.0f))
        return 0;
    return FloorCycle((time - m_RangeStart) / double(length));
}

void AnimationState::SetSpeed(float speed)
{
    // The event under a paused cursor has already fired, so resuming steps past it instead of
    // seeking, which would find it again.
    if (GetEventCursorState() == kCursorPausedOnEvent && speed != 0.0f)
    {
        // The step follows the direction within the clip, which is reversed in odd half-cycles:
        // from event 3, a positive speed leads to 4 in an even cycle and to 2 in an odd one.
        int direction = speed > 0.0f ? 1 : -1;
        if (m_WrapMode == int(WrapMode::PingPong) && (PingPongCycle(m_Time) & 1) != 0)
            direction = -direction;
        m_EventIndex += direction > 0 ? 1 : -1;
        SetCursorState(kCursorValid);
    }
    else if (SignOf(speed) != SignOf(m_Speed))
        SetCursorState(kCursorReseek);
    m_Speed = speed;
    m_EffectiveSpeed = speed;
    RecomputeStopTime();
}

void AnimationState::SetWrapMode(int mode)
{
    // Must compare before the mode is overwritten, so that a new unknown mode is reported again.
    if (mode != m_WrapMode)
        m_ReportedUnknownWrapMode = false;
    m_WrapMode = mode;
    m_WrappedTime = WrapTime(float(m_Time), m_RangeStart, m_RangeStop, mode);
    RecomputeStopTime();
}

// Starts a fade that UpdateBlend carries out; the weight itself does not change here. The newest
// stopWhenFaded applies even when the running fade's speed is kept.
void AnimationState::SetupFade(bool stopWhenFaded, float target, float length)
{
    const float delta = target - m_Weight;
    // Weight change per second: from 0.25 to 1 in 0.5 seconds is 1.5. Lengths up to 0.001 avoid
    // the division and give a very steep fade.
    float speed = length > 0.001f ? delta / length : delta * 100000.0f;
    // A slower fade to the same target does not hold back one already running.
    if (IsFading() && std::fabs(m_FadeTarget - target) <= 1e-4f && std::fabs(m_FadeSpeed) > std::fabs(speed))
        speed = m_FadeSpeed;
    // With the weight already at the target the speed would be 0 and UpdateBlend would never see
    // it pass the target. A large positive speed overshoots on the next positive step and ends the
    // fade.
    if (std::fabs(speed) <= 1e-4f)
        speed = 100000.0f;
    m_FadeSpeed = speed;
    m_FadeTarget = target;
    SetFlag(kFading, true);
    SetFlag(kStopWhenFaded, stopWhenFaded);
    SetFlag(kAutoFadeOutStarted, false);
}

// Drops a running fade, which would otherwise pull the weight back toward its own target.
void AnimationState::SetWeightImmediate(bool stopWhenFaded, float weight)
{
    m_Weight = weight;
    SetFlag(kFading | kAutoFadeOutStarted, false);
    SetFlag(kStopWhenFaded, stopWhenFaded);
}

void AnimationState::Stop()
{
    // Tested before kEnabled is cleared below: a state that was not running is not marked for
    // deletion by a stop.
    if (HasFlag(kEnabled) && HasFlag(kDestroyWhenStopped))
        SetFlag(kPendingDelete, true);
    SetFlag(kEnabled | kFading | kStopWhenFaded, false);
    m_Time = 0.0;
    m_WrappedTime = WrapTime(0.0f, m_RangeStart, m_RangeStop, m_WrapMode);
    SetCursorState(kCursorReseek);
}

// Returns true just when the fade's end stopped the state. Without snap the weight must go past
// the target, not merely reach it, and is then set exactly to it.
bool AnimationState::UpdateBlend(bool snap, float dt)
{
    m_Weight += m_FadeSpeed * dt;
    const bool arrived =
        snap || (m_FadeSpeed > 0.0f && m_Weight > m_FadeTarget) || (m_FadeSpeed <= 0.0f && m_Weight < m_FadeTarget);
    if (!arrived)
        return false;
    m_Weight = m_FadeTarget;
    SetFlag(kFading | kAutoFadeOutStarted, false);
    if (!HasFlag(kStopWhenFaded))
        return false;
    // Stop rewinds the clock, so the position for the final sample has to be saved first.
    m_WrappedTimeAtStop = m_WrappedTime;
    Stop();
    return true;
}

bool AnimationState::UpdateFading(float dt)
{
    bool stopped = false;
    if (!HasFlag(kAutoFadeOutStarted) &&
        (m_WrapMode == int(WrapMode::Default) || m_WrapMode == int(WrapMode::PlayOnce)))
    {
        // How far the clock is inside the fade-out window, measured against the playing direction.
        // With stop time 2, fade-out length 0.5 and time 1.6 at speed 1 it is 0.1, so a weight of
        // 1 falls at 2 per second to 0.8 in this update. A zero length snaps to 0 once the stop
        // time is passed.
        const float over = m_Speed >= 0.0f ? float(m_Time - (double(m_StopTime) - m_FadeOutLength))
                                           : float((double(m_StopTime) + m_FadeOutLength) - m_Time);
        if (over > 0.0f)
        {
            // The fade-out began `over` seconds ago, inside this update: it
            // advances by that much only, not by the whole update as well.
            SetupFade(true, 0.0f, m_FadeOutLength);
            // Set after SetupFade, which clears it; without the flag every later update would
            // start the fade-out anew.
            SetFlag(kAutoFadeOutStarted, true);
            return UpdateBlend(m_FadeOutLength == 0.0f, over);
        }
    }
    if (IsFading())
        stopped = UpdateBlend(false, dt);
    return stopped;
}

// Turns a clip time into a time on the unwrapped clock, in the cycle m_Time is in. Repeat over 0
// to 2 at time 5 maps clip time 0.5 to 4.5; PingPong at time 3 maps 1.5 to 2.5, because that
// half-cycle runs backward.
double AnimationState::UnwrappedTimeOf(float clipTime) const
{
    const float start = m_RangeStart;
    const float length = m_RangeStop - m_RangeStart;
    if (m_WrapMode == int(WrapMode::Repeat) && length > 0.0f)
    {
        const double cycleStart = start + double(length) * std::floor((m_Time - start) / length);
        return cycleStart + (clipTime - start);
    }
    if (m_WrapMode == int(WrapMode::PingPong) && length > 0.0f)
    {
        // Stays in the current half-cycle: mirrored in the odd ones.
        const int cycle = PingPongCycle(m_Time);
        const double cycleStart = start + double(length) * cycle;
        return (cycle & 1) != 0 ? cycleStart + (m_RangeStop - clipTime) : cycleStart + (clipTime - start);
    }
    return clipTime;
}

// Fires events from the cursor up to and including limit. False means the window is finished and
// the caller may open another; true means a handler moved the clock or the clip is gone, and the
// caller must fire nothing more. Events have to be in ascending time order.
bool AnimationState::FireEvents(Vantu::Component& component, bool forward, float limit)
{
    if (m_Clip == nullptr)
        return true;
    // Seeks from m_WrappedTime, which still holds the position before this update's step. An event
    // exactly there is included in either direction.
    if (GetEventCursorState() == kCursorReseek)
    {
        const std::vector<AnimationEvent>& events = m_Clip->m_Events;
        const int count = int(events.size());
        int found = -1;
        if (forward)
        {
            for (int i = 0; i < count && found < 0; ++i)
                if (events[size_t(i)].time >= m_WrappedTime)
                    found = i;
        }
        else
        {
            for (int i = count - 1; i >= 0 && found < 0; --i)
                if (events[size_t(i)].time <= m_WrappedTime)
                    found = i;
        }
        if (found >= 0)
        {
            m_EventIndex = found;
            SetCursorState(kCursorValid);
        }
        else
            SetCursorState(kCursorReseekFoundNone);
    }
    // A seek that found nothing, or a cursor held on an event, has nothing
    // to fire in this window: the old index would name an event behind it.
    if (GetEventCursorState() != kCursorValid)
        return false;

    const int startSign = SignOf(m_EffectiveSpeed);
    while (m_Clip != nullptr)
    {
        // Fetched again on each pass, because a handler may have replaced the list.
        const std::vector<AnimationEvent>& events = m_Clip->m_Events;
        // An index just outside the list is a normal resting place: nothing is left in this
        // direction.
        if (m_EventIndex < 0 || m_EventIndex >= int(events.size()))
            return false;
        const float eventTime = events[size_t(m_EventIndex)].time;
        if (forward ? eventTime > limit : eventTime < limit)
            return false;
        // The handler may change or free the clip's event list: it gets a copy.
        AnimationEvent event = events[size_t(m_EventIndex)];
        const int fired = m_EventIndex;
        const float wrappedBefore = m_WrappedTime;
        g_EventDispatch(event, component, *this);
        // Handlers leave this state behind through SetTime, Stop or a speed of another sign. The
        // index can then no longer be trusted to name the next event.
        if (GetEventCursorState() == kCursorReseek)
        {
            if (SignOf(m_EffectiveSpeed) != startSign && m_WrappedTime == wrappedBefore)
            {
                // Only the direction changed: the clock goes on from the event.
                m_WrappedTime = eventTime;
                m_Time = UnwrappedTimeOf(eventTime);
                if (m_EffectiveSpeed == 0.0f)
                {
                    m_EventIndex = fired;
                    SetCursorState(kCursorPausedOnEvent);
                }
                else
                {
                    // The fired event must not fire again on the way back: after event 3 going
                    // forward, the next is 2.
                    m_EventIndex = fired + (forward ? -1 : 1);
                    SetCursorState(kCursorValid);
                }
            }
            return true;
        }
        m_EventIndex += forward ? 1 : -1;
    }
    // The clip went away in a handler.
    return true;
}

// Returns whether a fade stopped the state in this update.
bool AnimationState::UpdateAnimationState(Vantu::Component& component, double now)
{
    const float dt = float(now - m_LastUpdateTime);
    m_LastUpdateTime = now;
    const float delta = m_EffectiveSpeed * dt;
    // A standing clock moves nothing and fires nothing, but the fade below still advances.
    if (delta != 0.0f)
    {
        const double previousTime = m_Time;
        const float previousWrapped = m_WrappedTime;
        m_Time += delta;
        float wrapped = m_WrappedTime + delta;
        const float start = m_RangeStart;
        const float stop = m_RangeStop;
        const float length = stop - start;
        const bool events = HasFlag(kClipHasEvents) && m_Clip != nullptr;
        const bool forward = m_EffectiveSpeed >= 0.0f;
        const int eventCount = events ? int(m_Clip->m_Events.size()) : 0;
        switch (m_WrapMode)
        {
            case int(WrapMode::Default):
                if (events)
                    FireEvents(component, forward, wrapped);
                break;
            case int(WrapMode::PlayOnce):
            case int(WrapMode::HoldAtEnd):
                // The sampled time is held inside the range while m_Time runs on, which lets
                // UpdateFading see the end being passed.
                wrapped = float(m_Time < start ? double(start) : (m_Time > stop ? double(stop) : m_Time));
                if (events)
                    FireEvents(component, forward, float(m_Time));
                break;
            case int(WrapMode::Repeat):
                if (wrapped >= stop)
                {
                    // Wrapped from the double clock, not from the running float sum, so rounding
                    // does not build up over cycles.
                    wrapped = RewrapRepeat(m_Time, start, length);
                    if (events && !FireEvents(component, forward, stop))
                    {
                        // Set by hand, since a seek would start from the old position near the
                        // end. For a range of 0 to 2 and a step from 1.75 to 2.25, the first
                        // window runs to 2 and this one from the first event to 0.25.
                        m_EventIndex = 0;
                        SetCursorState(kCursorValid);
                        FireEvents(component, forward, wrapped);
                    }
                }
                else if (wrapped >= start)
                {
                    if (events)
                        FireEvents(component, forward, wrapped);
                }
                else
                {
                    wrapped = RewrapRepeat(m_Time, start, length);
                    if (events && !FireEvents(component, forward, start))
                    {
                        // The mirror case: playing backward past the start continues from the last
                        // event.
                        m_EventIndex = eventCount - 1;
                        SetCursorState(kCursorValid);
                        FireEvents(component, forward, wrapped);
                    }
                }
                break;
            case int(WrapMode::PingPong):
            {
                if (length > 0.0f)
                {
                    const float x = float(m_Time) - start;
                    const float doubled = 2.0f * length;
                    // A triangle wave over two lengths: with a range of 0 to 2, time 3.5 gives 2 -
                    // |3.5 - 2| = 0.5.
                    wrapped = start + (length - std::fabs(x - doubled * std::floor(x / doubled) - length));
                }
                else
                    wrapped = start;
                if (!events)
                    break;
                const int before = PingPongCycle(previousTime);
                const int after = PingPongCycle(m_Time);
                // True when the clip itself now plays forward: positive speed in an even
                // half-cycle or negative speed in an odd one.
                const bool direction = (m_EffectiveSpeed >= 0.0f) != ((after & 1) != 0);
                if (before == after)
                    FireEvents(component, direction, wrapped);
                else if (direction)
                {
                    // Turned at the start.
                    if (!FireEvents(component, false, start))
                    {
                        const std::vector<AnimationEvent>* list = m_Clip != nullptr ? &m_Clip->m_Events : nullptr;
                        // The window before the turn includes its limit, so an event exactly at
                        // the start belongs to that window and the cursor begins behind it.
                        m_EventIndex = list != nullptr && !list->empty() && list->front().time == start ? 1 : 0;
                        SetCursorState(kCursorValid);
                        FireEvents(component, true, wrapped);
                    }
                }
                else if (!FireEvents(component, true, stop))
                {
                    // Turned at the end.
                    const std::vector<AnimationEvent>* list = m_Clip != nullptr ? &m_Clip->m_Events : nullptr;
                    const int count = list != nullptr ? int(list->size()) : 0;
                    // The same at the end: of five events the cursor takes index 3 if the last
                    // lies exactly on the stop, otherwise 4.
                    m_EventIndex = count > 0 && list->back().time == stop ? count - 2 : count - 1;
                    SetCursorState(kCursorValid);
                    FireEvents(component, false, wrapped);
                }
                break;
            }
            default:
                // Reported once per state and mode, not on every update.
                if (!m_ReportedUnknownWrapMode)
                {
                    m_ReportedUnknownWrapMode = true;
                    ErrorStringObject("Unknown wrapMode", component.GetInstanceID());
                }
                break;
        }
        // Written after the events, because seeks need the old position. A value changed meanwhile
        // came from a handler and is kept.
        if (m_WrappedTime == previousWrapped)
            m_WrappedTime = wrapped;
    }
    // Runs after the clock has moved, as the automatic fade-out compares the new time with the
    // stop time. It gets the plain elapsed time, not the step scaled by speed.
    return UpdateFading(dt);
}

void AnimationState::AddMixingTransform(Transform* transform, bool recursive)
{
    // The ID is kept instead of a pointer and resolved again at each test. Null is stored as 0,
    // which still makes the set non-empty and so ends the mixing of all transforms.
    const int id = transform != nullptr ? transform->GetInstanceID() : 0;
    m_MixingTransforms.emplace(id, recursive);
    m_DirtyMask |= kRebuildBindings;
}

bool AnimationState::ShouldMixTransform(Transform& transform) const
{
    // No entries means no restriction.
    if (m_MixingTransforms.empty())
        return true;
    for (const auto& [id, recursive] : m_MixingTransforms)
    {
        if (recursive)
        {
            Object* object = Object::IDToPointer(id);
            // The ID may no longer resolve, or not to a transform, so both are checked before the
            // cast.
            if (object != nullptr && object->IsDerivedFromClassID(ClassID(Transform)) &&
                transform.IsChildOf(*static_cast<Transform*>(object)))
                return true;
        }
        else if (id == transform.GetInstanceID())
            return true;
    }
    return false;
}

void AnimationState::AllocateCurves(int count)
{
    // Must come before the ownership flag is set: the flag still describes the old array, which
    // may be borrowed.
    ReleaseCurves();
    SetFlag(kOwnsCurves, true);
    // At least one slot, so a count of 0 does not ask for an empty block.
    const size_t bytes = sizeof(void*) * size_t(count > 0 ? count : 1);
    m_Curves = static_cast<const void**>(AllocateWithLabel(bytes, alignof(void*), kMemAnimation, 0, "", __LINE__));
    for (int i = 0; i < count; ++i)
        m_Curves[i] = nullptr;
}

void AnimationState::ReleaseCurves()
{
    if (HasFlag(kOwnsCurves) && m_Curves != nullptr)
        FreeWithLabel(m_Curves, kMemAnimation);
    m_Curves = nullptr;
}

// Borrows the array: the source must keep it for as long as this state reads it. The own array is
// released first, while the flag still says it is owned.
void AnimationState::ShareCurvesOf(AnimationState& source)
{
    ReleaseCurves();
    SetFlag(kOwnsCurves, false);
    m_Curves = source.m_Curves;
}

// Puts the state back where UpdateBlend stopped it, with a small positive weight, for one more
// sample. Pair each call with RestoreAfterStopSample; a second call in between would overwrite the
// saved weight. The flag is set directly because SetEnabled would also reset the clock's last
// update time.
void AnimationState::PrepareStopSample()
{
    std::swap(m_WrappedTime, m_WrappedTimeAtStop);
    m_SavedWeight = m_Weight;
    m_Weight = 0.0001001f;
    SetFlag(kEnabled, true);
}

void AnimationState::RestoreAfterStopSample()
{
    std::swap(m_WrappedTime, m_WrappedTimeAtStop);
    m_Weight = m_SavedWeight;
    SetFlag(kEnabled, false);
}

void AnimationState::OnClipReloaded()
{
    // The stop time is derived from the range, so the range is read first.
    CacheClipRange();
    RecomputeStopTime();
    SetFlag(kClipHasEvents, m_Clip != nullptr && m_Clip->HasAnimationEvents());
    // The event list may have changed under the cursor.
    SetCursorState(kCursorReseek);
    m_DirtyMask |= kRebuildBindings;
}

void AnimationState::OnClipUnloaded()
{
    // FireEvents tests this pointer after each handler, so its loop ends if a handler unloads the
    // clip. The time and the range stay as they are.
    m_Clip = nullptr;
    SetFlag(kClipHasEvents, false);
    m_ClipLink.Unlink();
    m_DirtyMask |= kRebuildBindings;
}
