/*
 * Runs animators through the manager's frame and fixed passes and checks which of them are
 * updated, by how much time, and whether the pose reaches the transforms. The fixture's clip moves
 * Hips in a straight line, so the expected position follows from the elapsed time: t seconds give
 * (t, 2t, 3t). Frame() moves the clock first and then calls the start pass and the end pass, after
 * which the tests read the transforms. The tests go from list upkeep, time scale and culling to
 * root motion and to animators nested below one another on several workers.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimatorGenericBindings.h"
#include "Runtime/Animation/AnimatorManager.h"
#include "Runtime/Animation/Tests/LegacyAnimationTestSupport.h"
#include "Runtime/AnimationRuntime/CRC32.h"
#include "Runtime/AnimationRuntime/ClipBuilder.h"
#include "Runtime/AnimationRuntime/ControllerBuilder.h"
#include "Runtime/AnimationRuntime/ControllerWorkspace.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Renderers/MeshRenderer.h"

using namespace Kinemot;

namespace
{
// Animators on generated rigs "Hero(Hips)" with a controller whose clip
// holds Hips at (1, 2, 3) from (0, 0, 0) at its start to one second later.
class AnimationAnimatorManager : public LegacyAnimationTest
{
protected:
    void SetUp() override
    {
        LegacyAnimationTest::SetUp();
        ASSERT_NE(GetAnimatorManager(), nullptr);
        // The clock's first frame takes the fixed step; the tests want theirs.
        Advance(0.1);
    }
    void TearDown() override
    {
        // Newest first, so a controller goes before the clip it refers to; an ID whose object is
        // already gone gives null and is skipped.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            if (Object* object = Object::IDToPointer(*it))
                DestroySingleObject(object);
        LegacyAnimationTest::TearDown();
    }
    // scale, when given, is a constant scale curve of Hips after the
    // position.
    AnimatorController* Controller(const std::vector<float>& scale = {})
    {
        AnimationClip* clip = MakeLiveObject<AnimationClip>();
        m_Objects.push_back(clip->GetInstanceID());
        GenericBinding hips;
        hips.path = ComputeCRC32("Hips");
        hips.attribute = 1;
        hips.classID = 4;
        clip->m_CurveBindings.genericBindings = {hips};
        ClipDescription description;
        // Each axis gets a line whose slope equals its end value, which keeps the curve straight:
        // at 0.5 seconds Hips is at (0.5, 1, 1.5).
        for (float end : {1.0f, 2.0f, 3.0f})
            description.curves.streamed.push_back({CurveKey{0, 0, end, end}, CurveKey{1, end, end, end}});
        if (!scale.empty())
        {
            // The binding is reused for a second entry with another attribute. Bindings have to
            // follow the order of the curves, where the constants come after the streamed ones, so
            // the scale is added behind the position.
            hips.attribute = 3;
            clip->m_CurveBindings.genericBindings.push_back(hips);
            description.curves.constants = scale;
        }
        description.stopTime = 1;
        clip->SetMuscleClip(BuildClipMuscleConstant(description, clip->GetAllocator()), 4096);
        AnimatorController* controller = MakeLiveObject<AnimatorController>();
        m_Objects.push_back(controller->GetInstanceID());
        controller->SetControllerConstant(
            BuildControllerConstant(SizedControllerDescription(1, 1, 0, 0), controller->GetAllocator()), 4096);
        controller->GetAnimationClips().push_back(PPtr<AnimationClip>(clip));
        // Loading builds the binding set from the constant and the clips given above, so this call
        // comes last.
        controller->OnAfterLoad(0);
        return controller;
    }
    // Mode and controller are set ahead of SetActive, because activation builds the runtime data
    // and enters the animator into the list of its mode.
    Animator& MakeAnimator(AnimatorController* controller, int updateMode = Animator::kUpdateNormal,
                           const char* name = "Hero")
    {
        Vantu::GameObject& hero = m_Scene.Build((std::string(name) + "(Hips)").c_str());
        Animator& animator = m_Scene.Add<Animator>(hero);
        animator.SetUpdateMode(updateMode);
        animator.SetController(controller);
        hero.SetActive(true);
        return animator;
    }
    static Vector3f HipsOf(Animator& animator)
    {
        return animator.GetGameObject()->GetTransform()->GetChild(0).GetLocalPosition();
    }
    // The seconds are unscaled clock time. How much of them reaches an animator depends on its
    // update mode and on the time scale.
    void Frame(double seconds)
    {
        Advance(seconds);
        AnimatorUpdateStart();
        AnimatorUpdateEnd();
    }
    std::vector<int> m_Objects;
};

TEST_F(AnimationAnimatorManager, ListsFollowUpdateModeAndRemovalMovesTheLastIntoThePlace)
{
    AnimatorController* controller = Controller();
    Animator& first = MakeAnimator(controller, Animator::kUpdateNormal, "A");
    Animator& second = MakeAnimator(controller, Animator::kUpdateUnscaledTime, "B");
    Animator& third = MakeAnimator(controller, Animator::kUpdateNormal, "C");
    Animator& fixed = MakeAnimator(controller, Animator::kUpdateFixed, "D");
    // An animator without a controller is expected in neither list.
    MakeAnimator(nullptr, Animator::kUpdateNormal, "E");
    const AnimatorManager& manager = *GetAnimatorManager();
    ASSERT_EQ(manager.GetFrameList(), (std::vector<Animator*>{&first, &second, &third}));
    EXPECT_EQ(manager.GetFixedList(), std::vector<Animator*>{&fixed});

    // Taking index 0 out of {first, second, third} moves the last entry into the gap and gives
    // {third, second}. The moved animator's stored index has to change with it, or its own later
    // removal would hit the wrong entry.
    first.SetEnabled(false);
    EXPECT_EQ(manager.GetFrameList(), (std::vector<Animator*>{&third, &second}));
    EXPECT_EQ(third.FrameListIndex(), 0);
    EXPECT_EQ(first.FrameListIndex(), -1);
    // A new update mode moves it to the other list.
    second.SetUpdateMode(Animator::kUpdateFixed);
    EXPECT_EQ(manager.GetFrameList(), std::vector<Animator*>{&third});
    EXPECT_EQ(manager.GetFixedList(), (std::vector<Animator*>{&fixed, &second}));
    // Destruction leaves no pointer behind.
    DestroyAttachedComponent(fixed);
    EXPECT_EQ(manager.GetFixedList(), std::vector<Animator*>{&second});
    // second took over the place of the destroyed animator, so its index went from 1 to 0.
    EXPECT_EQ(second.FixedListIndex(), 0);
}

TEST_F(AnimationAnimatorManager, TheFramePassesPoseTheRigAndAPausedGameMovesOnlyUnscaledAnimators)
{
    AnimatorController* controller = Controller();
    Animator& scaled = MakeAnimator(controller, Animator::kUpdateNormal, "Scaled");
    Animator& unscaled = MakeAnimator(controller, Animator::kUpdateUnscaledTime, "Unscaled");
    Frame(0.5);
    EXPECT_NEAR(HipsOf(scaled).x, 0.5f, 1e-4f);
    EXPECT_NEAR(HipsOf(scaled).z, 1.5f, 1e-4f);
    EXPECT_NEAR(HipsOf(unscaled).y, 1.0f, 1e-4f);

    // With a time scale of 0 the scaled animator gets a step of 0 and stays at 0.5, while the
    // unscaled one goes on from 0.5 by 0.25 to 0.75.
    m_Time->SetTimeScale(0.0f);
    Frame(0.25);
    EXPECT_NEAR(HipsOf(scaled).x, 0.5f, 1e-4f);
    EXPECT_NEAR(HipsOf(unscaled).x, 0.75f, 1e-4f);
}

TEST_F(AnimationAnimatorManager, ConstantCurvesPastTheSampledOnesAreWrittenFromTheClip)
{
    // The scale differs from the rig's, so trimming keeps it; the clip
    // samples only the position.
    AnimatorController* controller = Controller({2, 3, 4});
    // The clip has six curves, but just the three of the position are counted here; the three of
    // the scale are constant and are not sampled.
    ASSERT_EQ(controller->GetAnimationSetBindings()->animationSet->m_Clips[0].m_BindingCount, 3u);
    Animator& animator = MakeAnimator(controller);
    Frame(0.5);
    EXPECT_NEAR(HipsOf(animator).x, 0.5f, 1e-4f);
    EXPECT_EQ(animator.GetGameObject()->GetTransform()->GetChild(0).GetLocalScale(), Vector3f(2, 3, 4));
}

TEST_F(AnimationAnimatorManager, NegativeSpeedPlaysBackwardsAndCulledAnimatorsAreNotWritten)
{
    AnimatorController* controller = Controller();
    Animator& animator = MakeAnimator(controller);
    Frame(0.5);
    // Speed scales the step: 0.5 seconds at -0.5 take the clip back by 0.25, from 0.5 to 0.25.
    animator.SetSpeed(-0.5f);
    Frame(0.5);
    EXPECT_NEAR(HipsOf(animator).x, 0.25f, 1e-4f);

    animator.SetSpeed(1.0f);
    animator.SetCullingMode(Animator::kCullUpdateTransforms);
    animator.SetVisible(false);
    // The clip time goes on to 0.5 here while the transform keeps 0.25. The next visible frame
    // adds another 0.25 and writes 0.75.
    Frame(0.25);
    EXPECT_NEAR(HipsOf(animator).x, 0.25f, 1e-4f);
    // Evaluated while culled: once visible the pose has moved on.
    animator.SetVisible(true);
    Frame(0.25);
    EXPECT_NEAR(HipsOf(animator).x, 0.75f, 1e-4f);
}

TEST_F(AnimationAnimatorManager, FixedPassesRunInFixedStepsOnly)
{
    AnimatorController* controller = Controller();
    Animator& animator = MakeAnimator(controller, Animator::kUpdateFixed);
    // The frame passes leave a fixed animator alone, however long the frame is.
    Frame(0.5);
    EXPECT_NEAR(HipsOf(animator).x, 0.0f, 1e-6f);
    // The clock is not advanced for these calls: the fixed passes take their own step of 0.02
    // seconds, which puts Hips at x = 0.02.
    AnimatorFixedUpdateStart();
    AnimatorFixedUpdateEnd();
    EXPECT_NEAR(HipsOf(animator).x, 0.02f, 1e-4f);
}

// Without root motion in the clip the built-in move leaves the root where
// something else put it: the avatar follows the root after every frame.
TEST_F(AnimationAnimatorManager, AppliedRootMotionKeepsARootMovedBetweenFrames)
{
    AnimatorController* controller = Controller();
    Animator& animator = MakeAnimator(controller);
    animator.SetApplyRootMotion(true);
    Frame(0.25);
    Transform& root = *animator.GetGameObject()->GetTransform();
    // Unit length is needed for a rotation, and the comparison by dot product below relies on it
    // too.
    const Quaternionf turned = Normalize(Quaternionf(0, 0.2f, 0, 1));
    root.SetPositionAndRotation(Vector3f(5, 0, 2), turned);
    Frame(0.25);
    EXPECT_NEAR(Magnitude(root.GetPosition() - Vector3f(5, 0, 2)), 0.0f, 1e-5f);
    // A quaternion and its negative are the same rotation, so the sign of the dot product is
    // dropped; a size of 1 means the two are equal.
    EXPECT_NEAR(std::fabs(Dot(root.GetRotation(), turned)), 1.0f, 1e-5f);
    // The clip goes on regardless of the moved root: two frames of 0.25 seconds put Hips at 0.5.
    EXPECT_NEAR(HipsOf(animator).x, 0.5f, 1e-4f);
}
TEST_F(AnimationAnimatorManager, CullingModesWithoutRenderersDecideTheWritePass)
{
    AnimatorController* controller = Controller();
    struct Case
    {
        int mode;
        bool visible;
        float hipsX;
    };
    // The rigs have no renderer, so the culling mode alone decides. After 0.5 seconds Hips is at
    // 0.5 where the write pass ran and still at 0 where it did not.
    const Case cases[] = {{Animator::kCullAlwaysAnimate, true, 0.5f},
                          {Animator::kCullUpdateTransforms, false, 0.0f},
                          {Animator::kCullCompletely, false, 0.0f}};
    std::vector<Animator*> animators;
    for (const Case& c : cases)
    {
        Animator& animator =
            MakeAnimator(controller, Animator::kUpdateNormal, ("Mode" + std::to_string(c.mode)).c_str());
        animator.SetCullingMode(c.mode);
        // Collecting finds no renderer and settles the visibility from the mode, so it is done
        // after the mode is set.
        animator.CollectCullingRenderers();
        animators.push_back(&animator);
    }
    Frame(0.5);
    for (size_t i = 0; i < animators.size(); ++i)
    {
        EXPECT_EQ(animators[i]->IsVisible(), cases[i].visible) << cases[i].mode;
        EXPECT_NEAR(HipsOf(*animators[i]).x, cases[i].hipsX, 1e-4f) << cases[i].mode;
    }
}

TEST_F(AnimationAnimatorManager, ARendererComingIntoViewPosesItsAnimatorInTheSameFrame)
{
    Animator& animator = MakeAnimator(Controller());
    animator.SetCullingMode(Animator::kCullUpdateTransforms);
    Transform& hips = animator.GetGameObject()->GetTransform()->GetChild(0);
    // Added to the animator's game object: its renderers are collected again.
    MeshRenderer& renderer = m_Scene.Add<MeshRenderer>(*animator.GetGameObject());
    ASSERT_EQ(animator.GetCullingRenderers(), std::vector<Renderer*>{&renderer});
    // Found renderers keep the visibility as it was until they report.
    EXPECT_TRUE(animator.IsVisible());
    renderer.RendererBecameInvisible();
    EXPECT_FALSE(animator.IsVisible());
    Frame(0.25);
    // Nothing was written, yet the state now stands at 0.25.
    EXPECT_NEAR(hips.GetLocalPosition().x, 0.0f, 1e-6f);

    // Posed at once, before any further frame: culled frames still advanced
    // the state, and the first evaluation since it was culled runs again.
    renderer.RendererBecameVisible();
    EXPECT_TRUE(animator.IsVisible());
    // The culled frame's 0.25 plus the same step run once more make 0.5.
    EXPECT_NEAR(hips.GetLocalPosition().x, 0.5f, 1e-4f);
    Frame(0.25);
    EXPECT_NEAR(hips.GetLocalPosition().x, 0.75f, 1e-4f);

    renderer.RendererBecameInvisible();
    EXPECT_FALSE(animator.IsVisible());
    Frame(0.1);
    // The state advanced unseen again, so Hips keeps the 0.75 written last.
    EXPECT_NEAR(hips.GetLocalPosition().x, 0.75f, 1e-4f);
    // A destroyed renderer leaves the list; the rest decide visibility.
    renderer.RendererBecameVisible();
    EXPECT_TRUE(animator.IsVisible());
    DestroyAttachedComponent(renderer);
    EXPECT_TRUE(animator.GetCullingRenderers().empty());
    // With the list empty this culling mode counts the animator as invisible, even though its
    // renderer was in view when it was destroyed.
    EXPECT_FALSE(animator.IsVisible());
}

// Another animator's root below this one's animated bone: the outer write
// moves the inner rig's parent, so the two must not write at once. Run on a
// real worker pool, inner animators listed first, many times.
TEST_F(AnimationAnimatorManager, NestedAnimatorsWriteCorrectlyOnManyWorkers)
{
    // Other tests share the scheduler, so its state is noted here and restored at the end.
    const bool hadScheduler = GetJobScheduler() != nullptr;
    const int32_t previousWorkers = GetJobWorkerCount();
    DestroyJobScheduler();
    CreateJobSchedulerForProcessorCount(9);
    AnimatorController* controller = Controller();
    constexpr int kPairs = 48;
    std::vector<Animator*> outers, inners;
    for (int i = 0; i < kPairs; ++i)
    {
        const std::string outer = "O" + std::to_string(i), inner = "I" + std::to_string(i);
        // Each pair is one hierarchy: the outer root, its Hips, the inner root below that, and the
        // inner Hips. The path "Hips" is resolved from an animator's own root, so one controller
        // serves both.
        Vantu::GameObject& root = m_Scene.Build((outer + "(Hips(" + inner + "(Hips)))").c_str());
        Vantu::GameObject& innerRoot = *root.GetTransform()->GetChild(0).GetChild(0).GetGameObject();
        Animator& innerAnimator = m_Scene.Add<Animator>(innerRoot);
        innerAnimator.SetController(controller);
        Animator& outerAnimator = m_Scene.Add<Animator>(root);
        outerAnimator.SetController(controller);
        // Activating the outer root activates the inner one with it, so both animators join the
        // frame list, 96 for 48 pairs.
        root.SetActive(true);
        outers.push_back(&outerAnimator);
        inners.push_back(&innerAnimator);
    }
    ASSERT_EQ(GetAnimatorManager()->GetFrameList().size(), size_t(2 * kPairs));
    float time = 0;
    // Thirty frames of 0.03 seconds add up to 0.9, which stays inside the one-second clip, so the
    // straight line holds up to the last frame.
    for (int frame = 0; frame < 30; ++frame)
    {
        Frame(0.03);
        time += 0.03f;
        for (int i = 0; i < kPairs; ++i)
        {
            const Vector3f expected(time, 2 * time, 3 * time);
            ASSERT_LT(Magnitude(HipsOf(*outers[size_t(i)]) - expected), 1e-4f) << frame << " " << i;
            ASSERT_LT(Magnitude(HipsOf(*inners[size_t(i)]) - expected), 1e-4f) << frame << " " << i;
            // The inner rig's world place follows its moved parent.
            const Vector3f world = inners[size_t(i)]->GetGameObject()->GetTransform()->GetChild(0).GetPosition();
            // The inner Hips adds its offset to that of the outer one, and the inner root adds
            // none. After the first frame both local positions are (0.03, 0.06, 0.09) and the
            // world position is (0.06, 0.12, 0.18). A child left behind by its parent's write
            // would show up here.
            ASSERT_LT(Magnitude(world - 2 * expected), 1e-4f) << frame << " " << i;
        }
    }
    DestroyJobScheduler();
    // The function takes a processor count, which is one more than the workers, so 1 is added to
    // the saved number. If there was no scheduler before, none is left behind.
    if (hadScheduler)
        CreateJobSchedulerForProcessorCount(previousWorkers + 1);
}
}  // namespace
