#include <gtest/gtest.h>

#include <string>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/AnimationRuntime/StateMachineBehaviourMessages.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/Tests/ScriptWorldFixture.h"

namespace
{
class AnimationEventDispatch : public ScriptWorldTest
{
protected:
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
        EXPECT_EQ(Take(), c.called) << c.function;
        EXPECT_EQ(event.stateSender, nullptr);
    }
    // A reference that no longer resolves arrives as null.
    AnimationEvent dangling = Event("OnTarget");
    dangling.objectReferenceParameter.SetInstanceID(987654);
    FireAnimationEvent(dangling, *handlers, nullptr, nullptr, nullptr);
    EXPECT_EQ(Take(), "target null");
}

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
    EXPECT_EQ(Take(), "throw second throw");
    EXPECT_TRUE(LogContains(log, "from an event", kScriptingException)) << log.Describe();
}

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
    AnimatorClipInfo clip{987654, 0.25f};
    LogEntryRecorder log;
    FireAnimationEvent(event, *handlers, nullptr, &state, &clip);
    EXPECT_EQ(Take(), "event OnEvent 0.5 heel 1.5 2 DontRequireReceiver Lantern animator state 7 2.5 clip 0.25");
    EXPECT_FALSE(LogContains(log, "AnimationEvent was not fired", kScriptingError)) << log.Describe();
}

TEST_F(AnimationEventDispatch, HandlersMayDestroyOnlyLater)
{
    Vantu::GameObject* walker = MakeGameObject("Walker");
    Vantu::GameObject* target = MakeGameObject("Lantern");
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
    EXPECT_FALSE(IsImmediateDestroyForbidden());
    Frame();
    EXPECT_EQ(Object::IDToPointer(targetID), nullptr);
}

TEST_F(AnimationEventDispatch, InactiveObjectsHearNothingAndCoroutinesRunOn)
{
    Vantu::GameObject* sleeper = MakeGameObject("Sleeper", false);
    ScriptBehaviour* asleep = AddScript(*sleeper, "StepHandlers");
    AnimationEvent step = Event("OnStep");
    EXPECT_FALSE(FireAnimationEvent(step, *asleep, nullptr, nullptr, nullptr));
    EXPECT_EQ(Take(), "");

    Vantu::GameObject* walker = MakeGameObject("Walker");
    ScriptBehaviour* handlers = AddScript(*walker, "StepHandlers");
    Take();
    AnimationEvent later = Event("OnLater");
    FireAnimationEvent(later, *handlers, nullptr, nullptr, nullptr);
    EXPECT_EQ(Take(), "later begins");
    EXPECT_NE(Frame().find("later resumes"), std::string::npos);
}

TEST_F(AnimationEventDispatch, AClipFiresTheEventsOfAPlaybackStep)
{
    Vantu::GameObject* walker = MakeGameObject("Walker");
    ScriptBehaviour* handlers = AddScript(*walker, "StepHandlers");
    AnimationClip* clip = MakeLiveObject<AnimationClip>();
    for (float time : {0.25f, 0.5f, 0.75f})
    {
        AnimationEvent event = Event("OnStep");
        event.time = time;
        event.floatParameter = time;
        clip->m_Events.push_back(event);
    }
    clip->FireAnimationEvents(*handlers, nullptr, nullptr, 0.25f, 0.75f, false, false);
    EXPECT_EQ(Take(), "step 0.5 step 0.75");
    clip->FireAnimationEvents(*handlers, nullptr, nullptr, 0.75f, 0.25f, true, true);
    EXPECT_EQ(Take(), "step 0.75 step 0.5 step 0.25");
    DestroySingleObject(clip);
}
}  // namespace
