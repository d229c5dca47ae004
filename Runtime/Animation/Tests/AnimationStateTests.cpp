/*
 * Drives an AnimationState by hand with explicit clock values and checks its wrapping, fading,
 * event firing and transform filter. Start prepares the fixture's state from time 0, so the times
 * passed to UpdateAnimationState read as elapsed seconds on one-second clips. For events,
 * RecordEvent is installed as the dispatch function; it logs to g_Fired and then lets g_Handler
 * interfere in the middle of an update. Both globals outlive a test, so the tests clear the log
 * before an update and drop the handler when done.
 */
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "Runtime/Animation/Tests/LegacyAnimationTestSupport.h"
#include "Runtime/Animation/WrapMode.h"
#include "Runtime/Mono/Tests/ScriptingTestSupport.h"

namespace
{
// Holds one state that Start initialises afresh, so references from two Start calls in a test are
// the same object. The component is passed to the updates but the state is not fetched from it.
class AnimationStates : public LegacyAnimationTest
{
protected:
    // A state of a one-second clip, enabled at time 0.
    AnimationState& Start(AnimationClip& clip, int wrapMode, float speed = 1.0f)
    {
        m_Animation = &MakeRig({&clip});
        m_State.Init(clip.GetName(), &clip, wrapMode, false, 0.0);
        m_State.SetSpeed(speed);
        // Sets the bare flag, so the clock still counts from the 0 given to Init. SetEnabled would
        // take its start from the time manager, as the long-pause test shows.
        m_State.SetFlag(AnimationState::kEnabled, true);
        m_State.SetWeight(1.0f);
        return m_State;
    }

    Animation* m_Animation = nullptr;
    AnimationState m_State;
};

// What the event handlers saw, and what the test makes them do.
std::string g_Fired;
// Tests store lambdas here that capture their locals by reference, so it must be reset before
// those locals go out of scope.
std::function<void(AnimationState&, const std::string&)> g_Handler;

void RecordEvent(AnimationEvent& event, Vantu::Component&, AnimationState& state)
{
    // Logged before the handler runs, so an event whose handler moves the clock or destroys the
    // clip still counts as fired.
    g_Fired += (g_Fired.empty() ? "" : " ") + event.functionName;
    if (g_Handler)
        g_Handler(state, event.functionName);
}
}  // namespace

TEST_F(AnimationStates, TheClockWrapsStopsAndHoldsByWrapMode)
{
    const float infinity = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* name;
        int wrapMode;
        float speed;
        double now;
        float wrapped;
        // The running clock before wrapping: a repeating clip at 1.25 has time 1.25 and wrapped
        // time 0.25, and one played backwards for 0.25 seconds has time -0.25 and wrapped time
        // 0.75.
        double time;
        bool stopped;
        // The clock value at which the state stops by itself: the clip's end going forwards, its
        // start going backwards, and an infinity in the direction of play for modes that run on.
        // Speed 0 counts as forwards.
        float stopTime;
    };
    const Case cases[] = {
        {"repeat", 2, 1.0f, 1.25, 0.25f, 1.25, false, infinity},
        {"ping-pong", 4, 1.0f, 1.25, 0.75f, 1.25, false, infinity},
        {"hold at end", 8, 1.0f, 5.0, 1.0f, 5.0, false, infinity},
        // A stopped state's time goes back to 0; its last wrapped time is
        // kept for the final sample.
        {"play once", 1, 1.0f, 1.25, 0.0f, 0.0, true, 1.0f},
        {"default", 0, 1.0f, 1.25, 0.0f, 0.0, true, 1.0f},
        {"repeat backwards", 2, -1.0f, 0.25, 0.75f, -0.25, false, -infinity},
        {"play once backwards", 1, -1.0f, 0.25, 0.0f, 0.0, true, 0.0f},
        {"speed 0", 2, 0.0f, 3.0, 0.0f, 0.0, false, infinity},
        {"half speed", 2, 0.5f, 1.0, 0.5f, 0.5, false, infinity},
        {"repeat lands on the end", 2, 1.0f, 1.0, 0.0f, 1.0, false, infinity},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AnimationClip& clip = MakeClip(c.name);
        AddPosition(clip, "Hips", Vector3f(0, 0, 0), Vector3f(1, 0, 0));
        AnimationState state;
        state.Init(c.name, &clip, c.wrapMode, false, 0.0);
        state.SetSpeed(c.speed);
        state.SetFlag(AnimationState::kEnabled, true);
        // Checked before the update, so the stop time must already follow from the mode, the speed
        // and the clip.
        EXPECT_EQ(state.GetStopTime(), c.stopTime);
        Animation& animation = MakeRig({&clip});
        EXPECT_EQ(state.UpdateAnimationState(animation, c.now), c.stopped);
        EXPECT_FLOAT_EQ(state.GetWrappedTime(), c.wrapped);
        EXPECT_DOUBLE_EQ(state.GetTime(), c.time);
        EXPECT_EQ(state.GetEnabled(), !c.stopped);
    }
}

TEST_F(AnimationStates, AnUnknownWrapModeIsReportedOnceAndKeepsRunningUnclamped)
{
    AnimationClip& clip = MakeClip("Odd");
    AnimationState& state = Start(clip, 3);
    LogEntryRecorder log;
    state.UpdateAnimationState(*m_Animation, 1.5);
    state.UpdateAnimationState(*m_Animation, 1.75);
    EXPECT_FLOAT_EQ(state.GetWrappedTime(), 1.75f);
    // Counts matching entries and not the size of the log, so unrelated messages do not disturb
    // the result.
    int reports = 0;
    for (const LogEntryRecorder::Entry& entry : log.Entries())
        reports += entry.text.find("Unknown wrapMode") != std::string::npos ? 1 : 0;
    EXPECT_EQ(reports, 1);
    // Another unknown mode is reported again.
    state.SetWrapMode(5);
    state.UpdateAnimationState(*m_Animation, 2.0);
    reports = 0;
    for (const LogEntryRecorder::Entry& entry : log.Entries())
        reports += entry.text.find("Unknown wrapMode") != std::string::npos ? 1 : 0;
    // The recorder still holds the first report, so 2 means one new report for mode 5.
    EXPECT_EQ(reports, 2);
}

TEST_F(AnimationStates, EnablingAfterALongPauseDoesNotJump)
{
    AnimationClip& clip = MakeClip("Idle");
    Animation& animation = MakeRig({&clip});
    AnimationState state;
    // Init, SetEnabled and the update must share one clock here, so the start comes from the time
    // manager instead of a plain 0.
    state.Init("Idle", &clip, 2, false, Advance(0.0));
    const double pausedUntil = Advance(7.0);
    state.SetEnabled(true);
    state.UpdateAnimationState(animation, pausedUntil + 0.25);
    // Looks at the unwrapped time on purpose of the check: without a restart it would be 7.25,
    // which wraps to the same 0.25 and would hide the jump.
    EXPECT_NEAR(state.GetTime(), 0.25, 1e-6);
}

TEST_F(AnimationStates, FadesArriveKeepTheFasterFadeAndFadeOutAtTheEnd)
{
    AnimationClip& clip = MakeClip("Walk");
    AnimationState& state = Start(clip, 2);
    state.SetWeight(0.0f);
    state.SetupFade(false, 1.0f, 0.5f);
    // The speed is the weight still to go over the fade length: (1 - 0) / 0.5 = 2 per second. The
    // next request would give 1 / 2 = 0.5, which is slower and so ignored.
    EXPECT_FLOAT_EQ(state.GetFadeSpeed(), 2.0f);
    // A slower fade to the same target keeps the running one.
    state.SetupFade(false, 1.0f, 2.0f);
    EXPECT_FLOAT_EQ(state.GetFadeSpeed(), 2.0f);
    state.UpdateAnimationState(*m_Animation, 0.25);
    EXPECT_FLOAT_EQ(state.GetWeight(), 0.5f);
    // Half a second at speed 2 would take the weight from 0.5 to 1.5; it stops at the target and
    // the fade ends.
    state.UpdateAnimationState(*m_Animation, 0.75);
    EXPECT_FLOAT_EQ(state.GetWeight(), 1.0f);
    EXPECT_FALSE(state.IsFading());
    // A fade to the weight it already has completes on the next update.
    state.SetupFade(false, 1.0f, 1.0f);
    // There is no distance left, so distance over length would be 0; the fade gets a high fixed
    // speed instead and can finish.
    EXPECT_FLOAT_EQ(state.GetFadeSpeed(), 100000.0f);
    state.UpdateAnimationState(*m_Animation, 0.76);
    EXPECT_FALSE(state.IsFading());
    EXPECT_FLOAT_EQ(state.GetWeight(), 1.0f);

    // Play once with a fade-out length: the fade starts that long before
    // the end and stops the state when it arrives.
    AnimationClip& once = MakeClip("Wave");
    // The same object as state above, put back to time 0 and weight 1 with a new rig.
    AnimationState& wave = Start(once, 1);
    wave.SetFadeOutLength(0.5f);
    EXPECT_FALSE(wave.UpdateAnimationState(*m_Animation, 0.75));
    EXPECT_TRUE(wave.IsFading());
    // The fade was due at 1 - 0.5 = 0.5, inside this update. The 0.25 seconds since then already
    // count, so the weight is 1 - 0.25 / 0.5 = 0.5; at 0.9 it is 1 - 0.4 / 0.5 = 0.2.
    EXPECT_FLOAT_EQ(wave.GetWeight(), 0.5f);
    EXPECT_TRUE(wave.GetEnabled());
    EXPECT_FALSE(wave.UpdateAnimationState(*m_Animation, 0.9));
    EXPECT_FLOAT_EQ(wave.GetWeight(), 0.2f);
    EXPECT_TRUE(wave.UpdateAnimationState(*m_Animation, 1.05));
    EXPECT_FALSE(wave.GetEnabled());
    EXPECT_FLOAT_EQ(wave.GetWeight(), 0.0f);
}

TEST_F(AnimationStates, TheEventCursorFollowsSpeedChangesPausesAndReversals)
{
    SetLegacyEventDispatch(&RecordEvent);
    struct Step
    {
        double now;
        float setSpeed;  // NaN: leave the speed
        const char* fired;
        // Applied after the speed and before the update; steps that do not seek can leave it out.
        float setTime = std::numeric_limits<float>::quiet_NaN();
    };
    struct Case
    {
        const char* name;
        int wrapMode;
        // Set at this event by its handler (NaN: nothing).
        const char* handlerEvent;
        float handlerSpeed;
        std::vector<Step> steps;
        float wrappedAfter;
    };
    const float keep = std::numeric_limits<float>::quiet_NaN();
    const std::vector<Case> cases = {
        {"forward then back", 2, "", keep, {{0.6, keep, "A B"}, {0.6, -1.0f, ""}, {0.9, keep, "B"}}, 0.3f},
        {"repeat wraps round", 2, "", keep, {{0.9, keep, "A B C"}, {1.3, keep, "A"}}, 0.3f},
        {"pause on an event",
         2,
         "B",
         0.0f,
         {{0.9, keep, "A B"}, {1.5, keep, ""}, {1.5, 1.0f, ""}, {1.9, keep, "C"}},
         0.9f},
        {"ping-pong reversal", 4, "B", -1.0f, {{0.7, keep, "A B"}, {1.0, keep, "A"}}, 0.2f},
        // Reversed in a backward half-cycle: the clock stays in it.
        {"ping-pong reversal going back",
         4,
         "C",
         -1.0f,
         {{0.0, keep, "", 1.0f}, {0.3, keep, "C"}, {0.4, keep, ""}},
         0.9f},
        // A seek that found nothing ahead turns at the end and fires on the
        // way back.
        {"ping-pong turns at the end",
         4,
         "",
         keep,
         {{0.0, keep, "", 0.85f}, {0.25, keep, ""}, {0.45, keep, "C"}},
         0.7f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AnimationClip& clip = MakeClip(c.name);
        AddPosition(clip, "Hips", Vector3f(0, 0, 0));
        AddEvents(clip, {{0.2f, "A"}, {0.5f, "B"}, {0.8f, "C"}});
        AnimationState& state = Start(clip, c.wrapMode);
        const std::string handlerEvent = c.handlerEvent;
        const float handlerSpeed = c.handlerSpeed;
        g_Handler = [&](AnimationState& fired, const std::string& name)
        {
            if (name == handlerEvent && !std::isnan(handlerSpeed))
                fired.SetSpeed(handlerSpeed);
        };
        for (const Step& step : c.steps)
        {
            // Cleared for each step, so the expected text holds that step's events alone.
            g_Fired.clear();
            if (!std::isnan(step.setSpeed))
                state.SetSpeed(step.setSpeed);
            if (!std::isnan(step.setTime))
                state.SetTime(step.setTime);
            state.UpdateAnimationState(*m_Animation, step.now);
            EXPECT_EQ(g_Fired, step.fired) << "at " << step.now;
        }
        EXPECT_NEAR(state.GetWrappedTime(), c.wrappedAfter, 1e-5f);
        // The lambda refers to this iteration's locals and must not be called after them.
        g_Handler = nullptr;
    }
}

TEST_F(AnimationStates, AHandlerThatSetsTheTimeAbortsTheRestOfTheWindow)
{
    SetLegacyEventDispatch(&RecordEvent);
    AnimationClip& clip = MakeClip("Jump");
    AddPosition(clip, "Hips", Vector3f(0, 0, 0));
    AddEvents(clip, {{0.2f, "A"}, {0.5f, "B"}, {0.8f, "C"}});
    AnimationState& state = Start(clip, 2);
    g_Handler = [](AnimationState& fired, const std::string& name)
    {
        if (name == "A")
            fired.SetTime(0.6f);
    };
    g_Fired.clear();
    state.UpdateAnimationState(*m_Animation, 0.9);
    EXPECT_EQ(g_Fired, "A");
    // The 0.7 seconds left after A are not added to the new time. The next update covers 0.2
    // seconds from 0.6 and reaches C at 0.8; B at 0.5 was jumped over and does not fire.
    EXPECT_FLOAT_EQ(state.GetWrappedTime(), 0.6f);
    g_Fired.clear();
    state.UpdateAnimationState(*m_Animation, 1.1);
    EXPECT_EQ(g_Fired, "C");
    g_Handler = nullptr;
}

TEST_F(AnimationStates, TheClipGoingAwayInAHandlerStopsTheCursor)
{
    SetLegacyEventDispatch(&RecordEvent);
    // Made without MakeClip, since the handler destroys it in mid-update. The legacy flag
    // therefore has to be set by hand, and the curve takes the fixture's default length of 1.
    AnimationClip* clip = MakeLiveObject<AnimationClip>();
    clip->m_Legacy = true;
    AddPosition(*clip, "Hips", Vector3f(0, 0, 0));
    AddEvents(*clip, {{0.2f, "A"}, {0.5f, "B"}});
    AnimationState& state = Start(*clip, 2);
    g_Handler = [clip](AnimationState&, const std::string&) { DestroySingleObject(clip); };
    g_Fired.clear();
    state.UpdateAnimationState(*m_Animation, 0.9);
    // B lies inside the same window, but the update must not read events from the clip once A's
    // handler has destroyed it.
    EXPECT_EQ(g_Fired, "A");
    EXPECT_EQ(state.GetClip(), nullptr);
    // Bindings made for the old clip no longer hold, so the state asks for a rebuild.
    EXPECT_NE(state.GetDirtyMask() & AnimationState::kRebuildBindings, 0);
    g_Handler = nullptr;
}

TEST_F(AnimationStates, MixingTransformsFilterByRecursionAndId)
{
    AnimationClip& clip = MakeClip("Wave");
    MakeRig({&clip});
    AnimationState state;
    // Recursive, so Head below Spine is mixed too, while the parents Hips and Root are not.
    state.AddMixingTransform(&T("Spine"), true);
    state.AddMixingTransform(&T("Leg"), false);
    // The first recursive flag stays.
    state.AddMixingTransform(&T("Spine"), false);
    EXPECT_TRUE(state.GetMixingTransforms().at(T("Spine").GetInstanceID()));
    EXPECT_TRUE(state.ShouldMixTransform(T("Spine")));
    EXPECT_TRUE(state.ShouldMixTransform(T("Head")));
    EXPECT_TRUE(state.ShouldMixTransform(T("Leg")));
    EXPECT_FALSE(state.ShouldMixTransform(T("Hips")));
    EXPECT_FALSE(state.ShouldMixTransform(T("Root")));
}
