/*
 * Fires animation events at script objects and checks the text that their handlers record, which
 * Take() returns and empties. The first fixture calls FireAnimationEvent and
 * AnimationClip::FireAnimationEvents directly, so argument passing, receivers and logged errors
 * are tested without an animator. The second builds a one-second clip, a controller and an
 * animator, then advances them through AnimatorManager::BatchUpdate, so events arrive from real
 * playback steps. Since handlers share one record, the expected strings also fix the order of
 * calls.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimatorManager.h"
#include "Runtime/AnimationRuntime/CRC32.h"
#include "Runtime/AnimationRuntime/ClipBuilder.h"
#include "Runtime/AnimationRuntime/ControllerBuilder.h"
#include "Runtime/AnimationRuntime/StateMachineBehaviourMessages.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/Tests/ScriptWorldFixture.h"

namespace
{
class AnimationEventDispatch : public ScriptWorldTest
{
protected:
    // Gives each payload field a value that can be told apart in the output, 1.5, 2 and "heel", so
    // the recorded text shows which field a handler was handed.
    static AnimationEvent Event(const char* function)
    {
        AnimationEvent event;
        event.functionName = function;
        event.floatParameter = 1.5f;
        event.intParameter = 2;
        event.data = "heel";
        return event;
    }
};

// The handler's parameter type selects the field it receives: OnStep prints the float 1.5, OnCount
// the integer 2, OnLabel the string. OnMissing has no handler to record anything, yet the call
// still returns true, so the result does not tell whether a method was found.
TEST_F(AnimationEventDispatch, HandlersReceiveTheArgumentTheirParameterAsksFor)
{
    Vantu::GameObject* walker = MakeGameObject("Walker");
    Vantu::GameObject* target = MakeGameObject("Lantern");
    ScriptBehaviour* handlers = AddScript(*walker, "StepHandlers");
    struct Case
    {
        const char* function;
        const char* called;
    };
    const Case cases[] = {
        {"OnStep", "step 1.5"},         {"OnCount", "count 2"}, {"OnKind", "kind Sprint"}, {"OnLabel", "label heel"},
        {"OnTarget", "target Lantern"}, {"OnPlain", "plain"},   {"OnMissing", ""},
    };
    for (const Case& c : cases)
    {
        AnimationEvent event = Event(c.function);
        event.objectReferenceParameter = target;
        EXPECT_TRUE(FireAnimationEvent(event, *handlers, nullptr, nullptr, nullptr));
        // Take() has to empty the record, since each round expects the text of its own case alone.
        EXPECT_EQ(Take(), c.called) << c.function;
        EXPECT_EQ(event.stateSender, nullptr);
    }
    // A reference that no longer resolves arrives as null.
    AnimationEvent dangling = Event("OnTarget");
    // No live object carries this id, and the handler is still called instead of being skipped.
    dangling.objectReferenceParameter.SetInstanceID(987654);
    FireAnimationEvent(dangling, *handlers, nullptr, nullptr, nullptr);
    EXPECT_EQ(Take(), "target null");
}

// Only the first script is passed in, but the second on the same object is called too, so the
// argument picks the object rather than a single receiver. Disabling a script does not take it out
// of the dispatch.
TEST_F(AnimationEventDispatch, EveryScriptIsCalledInComponentOrderEvenWhenDisabledOrThrowing)
{
    Vantu::GameObject* walker = MakeGameObject("Walker");
    ScriptBehaviour* first = AddScript(*walker, "StepHandlers");
    ScriptBehaviour* second = AddScript(*walker, "SecondStepHandlers");
    second->SetEnabled(false);
    AnimationEvent step = Event("OnStep");
    EXPECT_TRUE(FireAnimationEvent(step, *first, nullptr, nullptr, nullptr));
    EXPECT_EQ(Take(), "step 1.5 second 1.5");

    LogEntryRecorder log;
    AnimationEvent thrower = Event("OnThrow");
    FireAnimationEvent(thrower, *first, nullptr, nullptr, nullptr);
    // Both handlers throw after recording their text. The second entry proves that the exception
    // of the first did not end the walk over the scripts.
    EXPECT_EQ(Take(), "throw second throw");
    EXPECT_TRUE(LogContains(log, "from an event", kScriptingException)) << log.Describe();
}

// A handler with two parameters is not run at all: the record stays empty and the refusal is
// logged as an error with the method and class name. The return value is still true, as for a
// missing method.
TEST_F(AnimationEventDispatch, TwoParameterHandlersAreRefusedWithTheirNames)
{
    Vantu::GameObject* walker = MakeGameObject("Walker");
    ScriptBehaviour* handlers = AddScript(*walker, "StepHandlers");
    AddScript(*walker, "SecondStepHandlers");
    LogEntryRecorder log;
    AnimationEvent event = Event("OnTwo");
    EXPECT_TRUE(FireAnimationEvent(event, *handlers, nullptr, nullptr, nullptr));
    EXPECT_EQ(Take(), "");
    EXPECT_TRUE(
        LogContains(log,
                    "Failed to call AnimationEvent OnTwo of class StepHandlers.\nThe function must have either 0 "
                    "or 1 parameters and the parameter can only be: string, float, int, enum, Object and "
                    "AnimationEvent.",
                    kLogModeError));
}

// A handler that takes the whole event prints all its fields. Here messageOptions 1 appears as
// DontRequireReceiver, and the source part depends on whether a state and a clip were passed
// along.
TEST_F(AnimationEventDispatch, AnEventParameterSeesTheRecordAndItsSource)
{
    Vantu::GameObject* walker = MakeGameObject("Walker");
    Vantu::GameObject* target = MakeGameObject("Lantern");
    ScriptBehaviour* handlers = AddScript(*walker, "StepHandlers");
    AnimationEvent event = Event("OnEvent");
    event.time = 0.5f;
    event.messageOptions = 1;
    event.objectReferenceParameter = target;
    {
        // This recorder lives in its own block, so the error expected here cannot be found by the
        // later recorder, which checks that the same error is absent.
        LogEntryRecorder log;
        FireAnimationEvent(event, *handlers, nullptr, nullptr, nullptr);
        EXPECT_EQ(Take(), "event OnEvent 0.5 heel 1.5 2 DontRequireReceiver Lantern state none");
        EXPECT_TRUE(LogContains(log,
                                "AnimationEvent was not fired by Animation component, you shouldn't use "
                                "AnimationEvent.animationState",
                                kScriptingError))
            << log.Describe();
        // The handler changed its own copy only.
        EXPECT_EQ(event.data, "heel");
    }
    Kinemot::AnimatorStateInfo state;
    state.m_Name = 7;
    state.m_Length = 2.5f;
    // The id belongs to no live object; the handler prints the second number, 0.25, which is
    // enough to show that the clip info got through.
    AnimatorClipInfo clip{987654, 0.25f};
    LogEntryRecorder log;
    // The same event is fired again, now with a state and clip info. Name 7 and length 2.5 come
    // out of the state, and reading the source no longer logs an error.
    FireAnimationEvent(event, *handlers, nullptr, &state, &clip);
    EXPECT_EQ(Take(), "event OnEvent 0.5 heel 1.5 2 DontRequireReceiver Lantern animator state 7 2.5 clip 0.25");
    EXPECT_FALSE(LogContains(log, "AnimationEvent was not fired", kScriptingError)) << log.Describe();
}

// During the callback an immediate destroy is refused with an error and the target stays, hence
// "immediate kept". The ordinary destroy is carried out by the following Frame().
TEST_F(AnimationEventDispatch, HandlersMayDestroyOnlyLater)
{
    Vantu::GameObject* walker = MakeGameObject("Walker");
    Vantu::GameObject* target = MakeGameObject("Lantern");
    // Keep the id rather than the pointer, because the target is gone by the last check and the
    // pointer would dangle.
    const int targetID = target->GetInstanceID();
    ScriptBehaviour* handlers = AddScript(*walker, "StepHandlers");
    AnimationEvent event = Event("OnRemove");
    event.objectReferenceParameter = target;
    LogEntryRecorder log;
    FireAnimationEvent(event, *handlers, nullptr, nullptr, nullptr);
    EXPECT_EQ(Take(), "immediate kept");
    EXPECT_TRUE(LogContains(log,
                            "Destroying GameObjects immediately is not permitted during physics trigger/contact, "
                            "animation event callbacks or OnValidate. You must use Destroy instead.",
                            kLogModeError))
        << log.Describe();
    // The ban must end with the dispatch; left in force it would also block immediate destroys
    // made outside callbacks.
    EXPECT_FALSE(IsImmediateDestroyForbidden());
    Frame();
    EXPECT_EQ(Object::IDToPointer(targetID), nullptr);
}

// An inactive object gives false and no call, unlike the missing and refused handlers above, which
// give true. The second half checks that a handler may be a coroutine.
TEST_F(AnimationEventDispatch, InactiveObjectsHearNothingAndCoroutinesRunOn)
{
    Vantu::GameObject* sleeper = MakeGameObject("Sleeper", false);
    ScriptBehaviour* asleep = AddScript(*sleeper, "StepHandlers");
    AnimationEvent step = Event("OnStep");
    EXPECT_FALSE(FireAnimationEvent(step, *asleep, nullptr, nullptr, nullptr));
    EXPECT_EQ(Take(), "");

    Vantu::GameObject* walker = MakeGameObject("Walker");
    ScriptBehaviour* handlers = AddScript(*walker, "StepHandlers");
    // Drops whatever has been recorded so far, so the next check sees the coroutine's text alone.
    Take();
    AnimationEvent later = Event("OnLater");
    FireAnimationEvent(later, *handlers, nullptr, nullptr, nullptr);
    EXPECT_EQ(Take(), "later begins");
    // The coroutine runs up to its first pause inside the dispatch and goes on in the next frame.
    // The check searches the text because a frame may record other things as well.
    EXPECT_NE(Frame().find("later resumes"), std::string::npos);
}

// Forwards, the start of the step is left out and the end is included: from 0.25 to 0.75 the
// events at 0.5 and 0.75 fire. This keeps an event on the border of two steps from firing twice.
// The call from 0.75 down to 0.25 with both flags set fires in reverse order and includes both
// ends.
TEST_F(AnimationEventDispatch, AClipFiresTheEventsOfAPlaybackStep)
{
    Vantu::GameObject* walker = MakeGameObject("Walker");
    ScriptBehaviour* handlers = AddScript(*walker, "StepHandlers");
    AnimationClip* clip = MakeLiveObject<AnimationClip>();
    for (float time : {0.25f, 0.5f, 0.75f})
    {
        AnimationEvent event = Event("OnStep");
        event.time = time;
        // The float repeats the time, so the printed number identifies the event that fired.
        event.floatParameter = time;
        clip->m_Events.push_back(event);
    }
    clip->FireAnimationEvents(*handlers, nullptr, nullptr, 0.25f, 0.75f, false, false);
    EXPECT_EQ(Take(), "step 0.5 step 0.75");
    clip->FireAnimationEvents(*handlers, nullptr, nullptr, 0.75f, 0.25f, true, true);
    EXPECT_EQ(Take(), "step 0.75 step 0.5 step 0.25");
    DestroySingleObject(clip);
}

// An animator on "Walker(Hips)" playing one clip of a second that moves Hips
// and carries the given events.
class AnimatorEventDispatch : public AnimationEventDispatch
{
protected:
    // Destroys the assets in reverse order of creation, so the controller goes before the clip it
    // refers to. Each is looked up by id, which skips one that is already gone. The base class is
    // torn down last.
    void TearDown() override
    {
        for (auto it = m_Assets.rbegin(); it != m_Assets.rend(); ++it)
            if (Object* object = Object::IDToPointer(*it))
                DestroySingleObject(object);
        AnimationEventDispatch::TearDown();
    }
    // Builds clip, controller and object in that order and returns the animator ready to be
    // stepped. Both assets are noted in m_Assets for TearDown, while the objects are made through
    // the base fixture.
    Animator& MakeAnimator(const std::vector<AnimationEvent>& events)
    {
        AnimationClip* clip = MakeLiveObject<AnimationClip>();
        m_Assets.push_back(clip->GetInstanceID());
        GenericBinding hips;
        hips.path = Kinemot::ComputeCRC32("Hips");
        hips.attribute = 1;
        hips.classID = 4;
        clip->m_CurveBindings.genericBindings = {hips};
        Kinemot::ClipDescription description;
        // A position is made of three curves, so each axis gets one, with a key at 0 and a key at
        // 1.
        for (int axis = 0; axis < 3; ++axis)
            description.curves.streamed.push_back({Kinemot::CurveKey{0, 0, 1, 1}, Kinemot::CurveKey{1, 1, 1, 1}});
        description.stopTime = 1;
        clip->SetMuscleClip(Kinemot::BuildClipMuscleConstant(description, clip->GetAllocator()), 4096);
        clip->m_Events = events;
        AnimatorController* controller = MakeLiveObject<AnimatorController>();
        m_Assets.push_back(controller->GetInstanceID());
        controller->SetControllerConstant(
            Kinemot::BuildControllerConstant(Kinemot::SizedControllerDescription(1, 1, 0, 0),
                                             controller->GetAllocator()),
            4096);
        controller->GetAnimationClips().push_back(PPtr<AnimationClip>(clip));
        // Called after the controller constant and the clip list are in place, so that it finds
        // both.
        controller->OnAfterLoad(0);

        Vantu::GameObject* walker = MakeGameObject("Walker");
        MakeGameObject("Hips", true, walker);
        AddScript(*walker, "AnimatorHandlers");
        std::string error;
        Animator* animator = static_cast<Animator*>(AddComponent(*walker, ClassID(Animator), nullptr, &error));
        EXPECT_NE(animator, nullptr) << error;
        animator->SetController(controller);
        return *animator;
    }
    // The float parameter repeats the time, so "step 0.25" in the output names the event placed at
    // 0.25.
    static AnimationEvent At(const char* function, float time)
    {
        AnimationEvent event = Event(function);
        event.time = time;
        event.floatParameter = time;
        return event;
    }
    // Runs the manager's update on a list holding this one animator, so a test controls exactly
    // how much time passes.
    static void Step(Animator& animator, float deltaTime)
    {
        Animator* list = &animator;
        AnimatorManager::BatchUpdate(&list, 1, true, true, deltaTime, deltaTime);
    }
    // Instance ids rather than pointers, so TearDown can tell whether an asset still exists.
    std::vector<int> m_Assets;
};

// The first step covers 0 to 0.3 and passes 0.25; the second covers 0.3 to 0.6 and passes 0.5. In
// both, the events are recorded ahead of "move".
TEST_F(AnimatorEventDispatch, EachFrameFiresTheEventsItPassedBeforeTheMoveMessage)
{
    Animator& animator = MakeAnimator({At("OnStep", 0.25f), At("OnInfo", 0.5f), At("OnStep", 0.75f)});
    Step(animator, 0.3f);
    EXPECT_EQ(Take(), "step 0.25 move");
    Step(animator, 0.3f);
    EXPECT_EQ(Take(), "info animator 1 1 move");
    // A script handling the move places the root itself.
    EXPECT_EQ(animator.GetGameObject()->GetTransform()->GetLocalPosition(), Vector3f(0, 0, 0));
    // Backwards the walk runs from the previous time down to this one.
    animator.SetSpeed(-1.0f);
    // From 0.6 back to 0.3 the event at 0.5 is passed a second time, while 0.25 and 0.75 lie
    // outside the step.
    Step(animator, 0.3f);
    EXPECT_EQ(Take(), "info animator 1 1 move");
    // No time passes: no event.
    animator.SetSpeed(1.0f);
    Step(animator, 0.0f);
    EXPECT_EQ(Take(), "move");
}

// CallIKPass hands its layer number to the scripts. It is called directly because a normal step of
// this generic animator records "move" and nothing about IK.
TEST_F(AnimatorEventDispatch, TheIKStepTellsScriptsTheLayer)
{
    Animator& animator = MakeAnimator({});
    animator.CallIKPass(1);
    EXPECT_EQ(Take(), "ik 1");
    // A generic animator has no IK step in its write pass.
    EXPECT_FALSE(animator.IsHumanoid());
    Step(animator, 0.1f);
    EXPECT_EQ(Take(), "move");
}

TEST_F(AnimatorEventDispatch, AHandlerThatReleasesTheAnimatorEndsTheFrameSafely)
{
    Animator& animator = MakeAnimator({At("OnLeave", 0.1f), At("OnStep", 0.1f), At("OnStep", 0.2f)});
    Step(animator, 0.3f);
    EXPECT_EQ(Take(), "leave");
    EXPECT_FALSE(animator.IsReady());
    // Reactivated, it builds its data again and starts the clip over.
    animator.GetGameObject()->SetActive(true);
    // Time starts at 0 again, so the step passes 0.1 and "leave" is recorded once more. Had
    // playback gone on from 0.3, the step would have reached 0.6 and fired no event.
    Step(animator, 0.3f);
    EXPECT_EQ(Take(), "leave");
}
}  // namespace
