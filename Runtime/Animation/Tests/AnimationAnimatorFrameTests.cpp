/*
 * Drives a scripted animator one step at a time and checks the order in which the clip's events,
 * the state machine behaviours and the game object's script are called. The fixture builds the
 * clip, the controller and the rig, and the script classes add text to a shared log that Take()
 * returns and empties. A test therefore calls Take() after its setup and again after a step, and
 * compares the whole string, so a missing call fails it just as an extra one does. Assets are kept
 * as instance IDs and destroyed in TearDown.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimatorManager.h"
#include "Runtime/Animation/Tests/AnimationAvatarTestSupport.h"
#include "Runtime/AnimationRuntime/CRC32.h"
#include "Runtime/AnimationRuntime/ClipBuilder.h"
#include "Runtime/AnimationRuntime/ControllerBuilder.h"
#include "Runtime/AnimationRuntime/Tests/AnimationRuntimeHumanBodySupport.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/ScriptWorldFixture.h"

namespace
{
// The only state of the sized controller's only layer.
constexpr uint32_t kStateFullPath = 0x1000;

// "Walker(Hips)" with the script handlers of its clip's events, its move
// and its IK step, playing a one-second clip that moves Hips, with the
// given state machine behaviours on its one state.
class AnimationAnimatorFrame : public ScriptWorldTest
{
protected:
    void TearDown() override
    {
        // IDs are kept instead of pointers, so an object that is already gone resolves to null and
        // is skipped. Going backwards destroys a controller before the clip it refers to, as
        // MakeController records the clip first.
        for (auto it = m_Assets.rbegin(); it != m_Assets.rend(); ++it)
            if (Object* object = Object::IDToPointer(*it))
                DestroyObjectHighLevel(object);
        // Empties the log of what the destruction may have added, before the base fixture shuts
        // down.
        Take();
        ScriptWorldTest::TearDown();
    }
    int32_t MakeBehaviour(const char* className)
    {
        // The native object comes into being through its managed instance. From here on it is
        // known by its ID, which MakeController puts into the controller's behaviour list.
        ScriptingObject* instance =
            CreateScriptableObjectFromType(ScriptingClassGetSystemType(FixtureClass(className)));
        const int32_t id = GetInstanceIDFromScriptingWrapper(instance);
        m_Assets.push_back(id);
        return id;
    }
    // A negative eventTime gives a clip without events; ikPass turns on the IK step of the one
    // layer.
    AnimatorController* MakeController(const std::vector<int32_t>& behaviours, float eventTime = -1,
                                       bool ikPass = false)
    {
        AnimationClip* clip = MakeLiveObject<AnimationClip>();
        m_Assets.push_back(clip->GetInstanceID());
        GenericBinding hips;
        hips.path = Kinemot::ComputeCRC32("Hips");
        hips.attribute = 1;
        hips.classID = 4;
        clip->m_CurveBindings.genericBindings = {hips};
        Kinemot::ClipDescription description;
        // The one binding takes three streamed curves, one per axis. They run straight from 0 at
        // time 0 to 1 at time 1, so 0.4 seconds in, Hips is at (0.4, 0.4, 0.4).
        for (int axis = 0; axis < 3; ++axis)
            description.curves.streamed.push_back({Kinemot::CurveKey{0, 0, 1, 1}, Kinemot::CurveKey{1, 1, 1, 1}});
        description.stopTime = 1;
        clip->SetMuscleClip(Kinemot::BuildClipMuscleConstant(description, clip->GetAllocator()), 4096);
        if (eventTime >= 0)
        {
            AnimationEvent event;
            event.functionName = "OnStep";
            event.time = eventTime;
            // The event carries its own time as its parameter, which is how the log comes to read
            // "step 0.25" for an event at 0.25.
            event.floatParameter = eventTime;
            clip->m_Events = {event};
        }
        AnimatorController* controller = MakeLiveObject<AnimatorController>();
        m_Assets.push_back(controller->GetInstanceID());
        Kinemot::ControllerDescription graph = Kinemot::SizedControllerDescription(1, 1, 0, 0);
        graph.layers[0].ikPass = ikPass;
        controller->SetControllerConstant(Kinemot::BuildControllerConstant(graph, controller->GetAllocator()), 4096);
        controller->GetAnimationClips().push_back(PPtr<AnimationClip>(clip));
        AnimatorBehaviourDescription& ranges = controller->GetStateMachineBehaviourVectorDescription();
        Kinemot::StateKey key;
        key.m_StateID = kStateFullPath;
        Kinemot::StateRange range;
        // One range covers all behaviours of the state. With two of them the count is 2 and the
        // indices below are 0 and 1, leading into the controller's behaviour list in the order
        // given by the test.
        range.m_Count = uint32_t(behaviours.size());
        ranges.m_StateMachineBehaviourRanges.push_back({key, range});
        for (size_t i = 0; i < behaviours.size(); ++i)
        {
            ranges.m_StateMachineBehaviourIndices.push_back(uint32_t(i));
            PPtr<ScriptBehaviour> behaviour;
            behaviour.SetInstanceID(behaviours[i]);
            controller->GetStateMachineBehaviours().push_back(behaviour);
        }
        // Has to come last, since loading works from the constant, the clips and the ranges filled
        // in above.
        controller->OnAfterLoad(0);
        return controller;
    }
    Animator& MakeAnimator(AnimatorController* controller, const char* name = "Walker")
    {
        Vantu::GameObject* walker = MakeGameObject(name);
        MakeGameObject("Hips", true, walker);
        // The script with the handlers is on the object before the animator, and the controller is
        // set last, when the rig is complete.
        AddScript(*walker, "AnimatorHandlers");
        std::string error;
        Animator* animator = static_cast<Animator*>(AddComponent(*walker, ClassID(Animator), nullptr, &error));
        EXPECT_NE(animator, nullptr) << error;
        animator->SetController(controller);
        return *animator;
    }
    static void Step(Animator& animator, float deltaTime)
    {
        // The batch call takes an array of animators, so the address of one local pointer serves
        // as a list of one.
        Animator* list = &animator;
        AnimatorManager::BatchUpdate(&list, 1, true, true, deltaTime, deltaTime);
    }
    static float HipsX(Animator& animator)
    {
        return animator.GetGameObject()->GetTransform()->GetChild(0).GetLocalPosition().x;
    }
    std::vector<int> m_Assets;
};

TEST_F(AnimationAnimatorFrame, StepsRunEventsThenStateMessagesThenTheMoveOnClonedBehaviours)
{
    const int32_t own = MakeBehaviour("StateLog");
    const int32_t shared = MakeBehaviour("SharedStateLog");
    AnimatorController* controller = MakeController({own, shared}, 0.25f);
    Animator& first = MakeAnimator(controller);
    Animator& second = MakeAnimator(controller, "Runner");
    ASSERT_TRUE(first.EnsureReady());
    ASSERT_TRUE(second.EnsureReady());
    // Drops what creation and activation logged, so the strings below hold the steps alone.
    Take();

    // Each animator gets its own hidden copy; the shared one is not copied.
    const std::vector<int32_t>& instances = first.GetBehaviourInstances();
    ASSERT_EQ(instances.size(), 2u);
    EXPECT_NE(instances[0], own);
    EXPECT_NE(instances[0], second.GetBehaviourInstances()[0]);
    EXPECT_EQ(instances[1], shared);
    Object* clone = Object::IDToPointer(instances[0]);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetHideFlags(), 61);
    EXPECT_EQ(std::string(clone->GetName()), std::string(Object::IDToPointer(own)->GetName()) + "(Clone)");

    // No behaviour hears a frame before the first one with time.
    Step(first, 0.0f);
    EXPECT_EQ(Take(), "move");
    // Clip events, then enter, exit and update, then the script's move and
    // the behaviours' move.
    Step(first, 0.3f);
    // The clip time went from 0 to 0.3 and so passed the event at 0.25. The state is new to the
    // behaviours, hence enter and not update.
    EXPECT_EQ(Take(), "step 0.25 enter 0 shared enter move state-move");
    // From 0.3 to 0.6 there is no event on the way, and the state, already entered, gets its
    // update.
    Step(first, 0.3f);
    EXPECT_EQ(Take(), "update move state-move");
    // The IK step: the script first, then the behaviours.
    first.CallIKPass(0);
    EXPECT_EQ(Take(), "ik 0 state-ik 0");

    // Releasing the data destroys the copies, never the shared behaviour.
    first.ReleaseRuntimeData();
    EXPECT_EQ(Object::IDToPointer(instances.empty() ? 0 : instances[0]), nullptr);
    EXPECT_TRUE(first.GetBehaviourInstances().empty());
    EXPECT_NE(Object::IDToPointer(shared), nullptr);
    EXPECT_NE(Object::IDToPointer(own), nullptr);
}

TEST_F(AnimationAnimatorFrame, ABehaviourThatSwitchesTheCharacterOffEndsThePassesSafely)
{
    // The order matters: the behaviour that deactivates the object comes first, so the second one
    // would show up as "enter 0" if the pass went on.
    const int32_t leaving = MakeBehaviour("LeavingStateScript");
    const int32_t log = MakeBehaviour("StateLog");
    Animator& animator = MakeAnimator(MakeController({leaving, log}, 0.1f));
    Take();
    Step(animator, 0.3f);
    // Nothing after the release: no second behaviour, no move, no write.
    EXPECT_EQ(Take(), "step 0.1 leaving");
    EXPECT_FALSE(animator.IsReady());
    // The step covered 0.3 seconds, but the write pass was not reached, so Hips keeps its place.
    EXPECT_FLOAT_EQ(HipsX(animator), 0.0f);
    // Activation starts over with new runtime data at time 0: the event at 0.1 is passed once more
    // and the state is entered anew, so the log repeats.
    animator.GetGameObject()->SetActive(true);
    Step(animator, 0.3f);
    EXPECT_EQ(Take(), "step 0.1 leaving");
}

TEST_F(AnimationAnimatorFrame, MainThreadStateMachinesEvaluateLikeWorkerOnes)
{
    const int32_t log = MakeBehaviour("StateLog");
    AnimatorController* controller = MakeController({log});
    // Set before the animator is made, so that its runtime data is built with the choice in place.
    controller->SetMultiThreadedStateMachine(false);
    Animator& animator = MakeAnimator(controller);
    ASSERT_TRUE(animator.EnsureReady());
    EXPECT_FALSE(animator.IsStateMachineOnWorkerThread());
    Take();
    Step(animator, 0.4f);
    EXPECT_EQ(Take(), "enter 0 move state-move");
    // The pose has to agree as well as the calls: 0.4 seconds along a curve from 0 to 1 gives 0.4.
    EXPECT_NEAR(HipsX(animator), 0.4f, 1e-4f);
}
// A humanoid is posed without IK first; each frame's write pass then gives
// the IK layer's step once, scripts before behaviours.
TEST_F(AnimationAnimatorFrame, AHumanoidWithAnIKLayerHearsTheIKStepOncePerWritePass)
{
    // The built body lives in this allocator, so it has to stay until the body is written out as
    // avatar bytes.
    Kinemot::memory::ChainedAllocator blobs(4096);
    Avatar* avatar = ReadAvatarBytes(WriteAvatarBytes(*Kinemot::BuildHumanBody(blobs), blobs));
    m_Assets.push_back(avatar->GetInstanceID());
    const int32_t log = MakeBehaviour("StateLog");
    // The -1 leaves the clip without events, so the log begins with the enter message.
    Animator& animator = MakeAnimator(MakeController({log}, -1, true));
    animator.SetAvatar(avatar);
    ASSERT_TRUE(animator.EnsureReady());
    ASSERT_TRUE(animator.IsHumanoid());
    Take();
    Step(animator, 0.25f);
    EXPECT_EQ(Take(), "enter 0 move state-move ik 0 state-ik 0");
    Step(animator, 0.25f);
    EXPECT_EQ(Take(), "update move state-move ik 0 state-ik 0");
    // Not visible: no write pass, no IK step.
    animator.SetCullingMode(Animator::kCullUpdateTransforms);
    // This rig has no renderer, and with this culling mode collecting none makes the animator
    // invisible. The state machine still runs, which is why the update and both moves are logged.
    animator.CollectCullingRenderers();
    Step(animator, 0.25f);
    EXPECT_EQ(Take(), "update move state-move");
}
}  // namespace
