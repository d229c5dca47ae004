#pragma once

#include <cstdint>

#include "Runtime/Managers/GlobalGameManager.h"

// One clock of the time manager.
struct TimeHolder
{
    double m_CurFrameTime;
    double m_LastFrameTime;
    float m_DeltaTime;
    float m_SmoothDeltaTime;
    float m_SmoothingWeight;
    float m_InvDeltaTime;
};

// The real clock every time reading comes from (seconds, monotonic).
typedef double (*RealTimeClockFunction)();
// Replaces the real clock (tests drive time through it); null restores the
// monotonic time since start-up.
void SetTimeManagerClock(RealTimeClockFunction clock);

// Three clocks: the frame clock, advanced once per frame from the real clock
// with a time scale and a per-frame limit; the fixed clock, advanced in equal
// steps until it catches up with the frame clock; and the active record, a
// copy of whichever of the two the running code should see.
class TimeManager : public GlobalGameManager
{
    VANTU_DECLARE_OBJECT_CLASS(TimeManager, GlobalGameManager, TimeManager)

public:
    TimeManager(MemLabelIdentifier label, ObjectCreationMode mode);

    void OnAfterLoad(int mode) override;
    // The fixed timestep into [0.0001, 10]; the maximum step at least the fixed one.
    void CheckConsistency() override;

    // Once per frame, before the fixed steps.
    virtual void Update();
    // Each true answer is one fixed step; false ends the frame's fixed steps
    // and makes the frame clock active again.
    bool StepFixedTime();
    void ResetTime(bool playing);
    // The first frame after a load does not advance; the second advances by 0.02 s (scaled).
    void DidFinishLoadingLevel();
    void NotifyPauseChanged();
    // The next frame advances like the first after a pause: 0.02 s times the
    // time scale instead of the wall-clock gap.
    void ResetTimeOnNextFrame() { m_FirstFrameAfterPause = 1; }
    // Above 0, every frame advances by exactly 1/rate (scaled), whatever the
    // wall clock did: frames can be captured at a steady rate.
    void SetCaptureFramerate(int rate) { m_CaptureFramerate = rate; }
    int GetCaptureFramerate() const { return m_CaptureFramerate; }
    // The frame rate vSync paces the player to, 0 without vSync.
    void SetVSyncFrameRate(int rate) { m_VSyncFrameRate = rate; }
    int GetVSyncFrameRate() const { return m_VSyncFrameRate; }
    void SetTimeScale(float scale) { m_TimeScale = scale; }
    // Read at call time, not at frame start.
    double GetRealtimeSinceStartup() const;

    double GetCurTime() const { return m_ActiveTime.m_CurFrameTime; }
    float GetDeltaTime() const { return m_ActiveTime.m_DeltaTime; }
    float GetSmoothDeltaTime() const { return m_ActiveTime.m_SmoothDeltaTime; }
    float GetInvDeltaTime() const { return m_ActiveTime.m_InvDeltaTime; }
    float GetFixedDeltaTime() const { return m_FixedTime.m_DeltaTime; }
    float GetMaximumDeltaTime() const { return m_MaximumTimestep; }
    float GetTimeScale() const { return m_TimeScale; }
    int GetFrameCount() const { return m_FrameCount; }
    double GetUnscaledTime() const { return m_UnscaledTime; }
    double GetUnscaledDeltaTime() const { return m_UnscaledDeltaTime; }
    bool IsUsingFixedTimeStep() const { return m_InFixedStep != 0; }
    double GetTimeSinceLevelLoad() const { return m_ActiveTime.m_CurFrameTime + m_LevelLoadOffset; }
    // Each clock's own current time, whichever is active.
    double GetFixedCurTime() const { return m_FixedTime.m_CurFrameTime; }
    double GetDynamicCurTime() const { return m_DynamicTime.m_CurFrameTime; }

    VANTU_DECLARE_VIRTUAL_TRANSFERS()

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    TimeHolder m_FixedTime;
    TimeHolder m_DynamicTime;
    TimeHolder m_ActiveTime;
    uint8_t m_FirstFrameAfterReset;
    uint8_t m_FirstFrameAfterPause;
    uint8_t m_FirstFixedFrameAfterReset;
    int32_t m_FrameCount;
    double m_ZeroTime;
    double m_RealZeroTime;
    double m_LevelLoadOffset;
    double m_UnscaledTime;
    double m_UnscaledDeltaTime;
    uint8_t m_InFixedStep;
    float m_TimeScale;
    float m_MaximumTimestep;
    int32_t m_CaptureFramerate;
    int32_t m_VSyncFrameRate;
};

// The manager in its table slot; it exists once the global managers are loaded.
TimeManager& GetTimeManager();
// Null while the slot holds no time manager (before the player loads one).
TimeManager* GetTimeManagerPtr();

// True from start-up on; the player's tests and tools that step frames
// without running scripts turn it off.
bool IsRuntimePlaying();
void SetIsRuntimePlaying(bool playing);
