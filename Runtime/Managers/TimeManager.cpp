/*
 * Keeps game time for the player: Update turns real time into a scaled and limited frame time, and
 * StepFixedTime then lets the fixed clock follow it in equal steps. Both copy their clock into
 * m_ActiveTime, which getters such as GetCurTime and GetDeltaTime read, so the same call answers
 * differently inside a fixed step. One-shot flags set by a reset, a pause or a level load make the
 * next Update or fixed step behave specially and are cleared there. Real time comes in through
 * RealTimeNow, which a test can redirect.
 */
#include "Runtime/Managers/TimeManager.h"

#include <algorithm>
#include <cmath>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Serialize/VirtualTransfers.h"
#include "Runtime/System/TimeSinceStartup.h"

namespace
{
RealTimeClockFunction g_RealTimeClock = nullptr;

double RealTimeNow()
{
    return g_RealTimeClock != nullptr ? g_RealTimeClock() : GetTimeSinceStartup();
}

const float kDefaultFixedTimestep = 0.02f;
// Used for the first advance after a reset or a pause, in place of the real
// time that passed while nothing ran.
const float kStartUpDeltaTime = 0.02f;
// Serves both as the smallest measured advance before scaling and as the limit at or below which
// the inverse delta is set to 1.
const float kMinimumDeltaTime = 0.00001f;
const float kSmoothingStep = 0.2f;
}  // namespace

void SetTimeManagerClock(RealTimeClockFunction clock)
{
    g_RealTimeClock = clock;
}

namespace
{
bool g_RuntimePlaying = true;
}

bool IsRuntimePlaying()
{
    return g_RuntimePlaying;
}

void SetIsRuntimePlaying(bool playing)
{
    g_RuntimePlaying = playing;
}

TimeManager::TimeManager(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode),
      m_FixedTime(),
      m_DynamicTime(),
      m_ActiveTime(),
      m_FirstFrameAfterReset(0),
      m_FirstFrameAfterPause(0),
      m_FirstFixedFrameAfterReset(0),
      m_FrameCount(0),
      m_ZeroTime(0),
      m_RealZeroTime(0),
      m_LevelLoadOffset(0),
      m_UnscaledTime(0),
      m_UnscaledDeltaTime(0),
      m_InFixedStep(0),
      m_TimeScale(1.0f),
      m_MaximumTimestep(1.0f / 3.0f),
      m_CaptureFramerate(0),
      m_VSyncFrameRate(0)
{
    // Must be set before ResetTime, which divides by it.
    m_FixedTime.m_DeltaTime = kDefaultFixedTimestep;
    ResetTime(IsRuntimePlaying());
}

// Restarts the clocks and the frame count but keeps the settings: fixed step, maximum step, time
// scale and capture rate. When not playing, the frame delta and its inverse start at 0.
void TimeManager::ResetTime(bool playing)
{
    m_DynamicTime.m_CurFrameTime = 0;
    m_DynamicTime.m_LastFrameTime = 0;
    m_DynamicTime.m_DeltaTime = playing ? kStartUpDeltaTime : 0.0f;
    m_DynamicTime.m_InvDeltaTime = playing ? 1.0f / kStartUpDeltaTime : 0.0f;
    m_DynamicTime.m_SmoothDeltaTime = 0;
    m_DynamicTime.m_SmoothingWeight = 0;

    m_FixedTime.m_CurFrameTime = 0;
    m_FixedTime.m_LastFrameTime = 0;
    m_FixedTime.m_InvDeltaTime = 1.0f / m_FixedTime.m_DeltaTime;

    m_ActiveTime = m_DynamicTime;

    m_FirstFrameAfterReset = 1;
    m_FirstFrameAfterPause = 1;
    m_FirstFixedFrameAfterReset = 1;
    m_FrameCount = 0;

    // One reading serves both origins. m_RealZeroTime then stays put until the next reset, while
    // m_ZeroTime is moved by Update.
    m_ZeroTime = RealTimeNow();
    m_RealZeroTime = m_ZeroTime;
    m_UnscaledTime = 0;
    m_UnscaledDeltaTime = 0;
    m_LevelLoadOffset = 0;
}

void TimeManager::Update()
{
    ++m_FrameCount;
    double now = RealTimeNow();
    double unscaledTime = now - m_RealZeroTime;
    // Worked out before the early return below, so unscaled time also runs through frames in which
    // the frame clock stands still.
    m_UnscaledDeltaTime = unscaledTime - m_UnscaledTime;
    m_UnscaledTime = unscaledTime;

    // The pause flag stays set on this path, so after a reset or level load the following Update
    // takes the 0.02 s start-up advance.
    if (m_FirstFrameAfterReset)
    {
        m_FirstFrameAfterReset = 0;
        return;
    }

    double last = m_DynamicTime.m_CurFrameTime;
    double time;
    // Tested before the capture rate, so the start-up advance applies even while capturing.
    if (m_FirstFrameAfterPause)
        time = last + m_TimeScale * kStartUpDeltaTime;
    else if (m_CaptureFramerate > 0)
        time = last + m_TimeScale * (1.0 / m_CaptureFramerate);
    else
    {
        // Time on the real clock since m_ZeroTime, which the previous advance placed so that this
        // would equal the frame time at that moment. The difference from last is therefore the
        // real length of this frame.
        double elapsed = now - m_ZeroTime;
        double diff = elapsed - last;
        if (diff > m_MaximumTimestep)
            time = last + m_MaximumTimestep * m_TimeScale;
        else if (diff < kMinimumDeltaTime)
            time = last + m_TimeScale * kMinimumDeltaTime;
        else if (std::fabs(m_TimeScale - 1.0f) <= 0.000001f)
            // Unscaled frames follow the real clock exactly, without drift.
            time = elapsed;
        else
            time = last + m_TimeScale * (float)diff;
    }

    m_DynamicTime.m_LastFrameTime = last;
    m_DynamicTime.m_CurFrameTime = time;
    m_DynamicTime.m_DeltaTime = (float)(time - last);
    // A stopped clock has a delta of 0, so the inverse falls back to 1 instead of dividing by
    // zero.
    m_DynamicTime.m_InvDeltaTime =
        m_DynamicTime.m_DeltaTime > kMinimumDeltaTime ? 1.0f / m_DynamicTime.m_DeltaTime : 1.0f;

    // The weight starts at 0 and climbs towards 1, so early frames are not pulled towards the
    // initial 0. On the first frame the weight is 0.2 and the share 0.2 / 0.2 = 1; on the second
    // they are 0.36 and about 0.56; later the share settles near 0.2.
    m_DynamicTime.m_SmoothingWeight = m_DynamicTime.m_SmoothingWeight * (1.0f - kSmoothingStep) + kSmoothingStep;
    float share = kSmoothingStep / m_DynamicTime.m_SmoothingWeight;
    m_DynamicTime.m_SmoothDeltaTime =
        (1.0f - share) * m_DynamicTime.m_SmoothDeltaTime + share * m_DynamicTime.m_DeltaTime;

    m_ActiveTime = m_DynamicTime;
    // Moves the origin to fit the time just chosen, so real time cut off by the limit or the scale
    // is not made up later. A 2 s frame limited to 1/3 s drops the other 1.67 s for good.
    m_ZeroTime = now - time;

    if (m_FirstFrameAfterPause)
    {
        m_FirstFrameAfterPause = 0;
        // Gives the next measured frame a share of 1 again, so the artificial start-up delta drops
        // out of the smoothed value.
        m_DynamicTime.m_SmoothingWeight = 0;
    }
}

bool TimeManager::StepFixedTime()
{
    double next = m_FixedTime.m_CurFrameTime + m_FixedTime.m_DeltaTime;
    if (next <= m_DynamicTime.m_CurFrameTime)
    {
        m_FixedTime.m_LastFrameTime = m_FixedTime.m_CurFrameTime;
        // The first step after a reset runs at the current fixed time, so a step takes place at
        // time 0 before the clock moves on.
        if (!m_FirstFixedFrameAfterReset)
            m_FixedTime.m_CurFrameTime = next;
        m_ActiveTime = m_FixedTime;
        m_InFixedStep = 1;
        m_FirstFixedFrameAfterReset = 0;
        return true;
    }
    // That first step is granted even when the frame clock has not yet covered a whole step, for
    // example at frame time 0.
    if (m_FirstFixedFrameAfterReset)
    {
        m_FixedTime.m_LastFrameTime = m_FixedTime.m_CurFrameTime;
        m_ActiveTime = m_FixedTime;
        m_InFixedStep = 1;
        m_FirstFixedFrameAfterReset = 0;
        return true;
    }
    m_ActiveTime = m_DynamicTime;
    m_InFixedStep = 0;
    return false;
}

void TimeManager::DidFinishLoadingLevel()
{
    // Cancels the current frame time, so time since level load starts at 0 while the frame clock
    // itself keeps its value.
    m_LevelLoadOffset = -m_DynamicTime.m_CurFrameTime;
    m_FirstFrameAfterReset = 1;
    m_FirstFrameAfterPause = 1;
}

void TimeManager::NotifyPauseChanged()
{
    m_FirstFrameAfterPause = 1;
}

double TimeManager::GetRealtimeSinceStartup() const
{
    return RealTimeNow() - m_RealZeroTime;
}

void TimeManager::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    // A load replaces m_DeltaTime alone, so the values derived from it are renewed here. The step
    // must not be 0, which CheckConsistency ensures when it runs first.
    m_FixedTime.m_SmoothDeltaTime = m_FixedTime.m_DeltaTime;
    m_FixedTime.m_InvDeltaTime = 1.0f / m_FixedTime.m_DeltaTime;
}

void TimeManager::CheckConsistency()
{
    Super::CheckConsistency();
    m_FixedTime.m_DeltaTime = std::clamp(m_FixedTime.m_DeltaTime, 0.0001f, 10.0f);
    // Uses the step as clamped on the line before, so the two lines must stay in this order. A
    // frame may then advance by at least one whole fixed step at normal speed.
    m_MaximumTimestep = std::max(m_MaximumTimestep, m_FixedTime.m_DeltaTime);
}

// The manager bases store nothing, so the body starts with the own fields.
template <class TransferFunction>
void TimeManager::Transfer(TransferFunction& transfer)
{
    // The order of these calls is the stored layout, three floats in a row; reordering them would
    // make existing data load into the wrong settings.
    transfer.Transfer(m_FixedTime.m_DeltaTime, "Fixed Timestep");
    transfer.Transfer(m_MaximumTimestep, "Maximum Allowed Timestep");
    transfer.Transfer(m_TimeScale, "m_TimeScale");
}

VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(TimeManager)

TimeManager& GetTimeManager()
{
    return *static_cast<TimeManager*>(GetManagerFromTable(kTimeManagerSlot));
}

TimeManager* GetTimeManagerPtr()
{
    return static_cast<TimeManager*>(GetManagerSlotOfClass(kTimeManagerSlot, ClassID(TimeManager)));
}

VANTU_IMPLEMENT_OBJECT_CLASS(TimeManager, "TimeManager")

VANTU_CORE_CLASS_REGISTRATION(TimeManager)
{
    RegisterClassCallbacks(ClassID(TimeManager), &TimeManager::RegisterClassRecord, nullptr, nullptr, nullptr);
}
