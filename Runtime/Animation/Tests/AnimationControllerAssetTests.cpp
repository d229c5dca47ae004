/*
 * Checks how a controller turns its clip list into an animation set, and how an override
 * controller layers replacement clips over a base controller. The fixture builds small clips,
 * controllers and bound animators and links them by hand, with no scene. The tests then follow two
 * paths: clips resolving into a set, and clip changes or controller destruction travelling back
 * through the dependent and user lists to the animators. A plain controller gets its set in
 * OnAfterLoad, so the tests call that before they read it, while an override controller builds its
 * set when asked.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimatorOverrideController.h"
#include "Runtime/AnimationRuntime/ClipBuilder.h"
#include "Runtime/AnimationRuntime/ControllerBuilder.h"
#include "Runtime/AnimationRuntime/ControllerWorkspace.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"

using namespace Kinemot;

namespace
{
class AnimationControllerAssetTest : public ::testing::Test
{
protected:
    AnimationControllerAssetTest() { EnsureEngineClassesInitialized(); }
    ~AnimationControllerAssetTest() override
    {
        // Newest objects go first, so overrides and animators are destroyed before the controllers
        // and clips they were linked to. The ID lookup skips objects that a test has already
        // destroyed itself.
        for (auto it = objects.rbegin(); it != objects.rend(); ++it)
            if (Object* object = Object::IDToPointer(*it))
                DestroySingleObject(object);
    }

    template <class T>
    T* Make()
    {
        T* object = MakeLiveObject<T>();
        objects.push_back(object->GetInstanceID());
        return object;
    }

    // A clip animating the position of one path.
    AnimationClip* Clip(uint32_t path)
    {
        AnimationClip* clip = Make<AnimationClip>();
        // One position binding covers three streamed curves, one for each component, set below
        // with the values 0, 1 and 2.
        GenericBinding binding;
        binding.path = path;
        binding.attribute = 1;
        binding.classID = 4;
        clip->m_CurveBindings.genericBindings = {binding};
        ClipDescription description;
        description.curves.streamed = {{{0, 0, 0, 0}}, {{0, 1, 0, 0}}, {{0, 2, 0, 0}}};
        clip->SetMuscleClip(BuildClipMuscleConstant(description, clip->GetAllocator()), 4096);
        return clip;
    }

    // The number of clip states is independent of the clip list, so {walk} with the default gives
    // two states and one clip. A null entry is pushed too and keeps its slot. The set does not
    // exist until OnAfterLoad runs.
    AnimatorController* Controller(const std::vector<AnimationClip*>& clips, uint32_t clipStates = 2)
    {
        AnimatorController* controller = Make<AnimatorController>();
        ControllerConstant* constant =
            BuildControllerConstant(SizedControllerDescription(1, clipStates, 0, 0), controller->GetAllocator());
        controller->SetControllerConstant(constant, 4096);
        for (AnimationClip* clip : clips)
            controller->GetAnimationClips().push_back(PPtr<AnimationClip>(clip));
        controller->GetTOS()[0x77] = "Hips/Spine";
        return controller;
    }

    // The animator is bound first, so that a later unbound state can only come from a message. It
    // is linked through its user node alone and is never assigned the controller.
    Animator* UserOf(RuntimeAnimatorController& controller)
    {
        Animator* animator = Make<Animator>();
        animator->Bind();
        controller.GetUsers().AddUser(animator->GetControllerUserNode());
        return animator;
    }

    std::vector<int> objects;
};

TEST_F(AnimationControllerAssetTest, AControllerBuildsItsSetOnceAndSkipsMissingClips)
{
    AnimationClip* walk = Clip(10);
    AnimatorController& controller = *Controller({walk, nullptr});
    EXPECT_EQ(controller.GetAnimationSetBindings(), nullptr);
    controller.OnAfterLoad(0);
    const AnimationSetBindings* set = controller.GetAnimationSetBindings();
    ASSERT_NE(set, nullptr);
    // The missing clip still counts, which keeps set indices equal to positions in the clip list.
    EXPECT_EQ(set->animationSet->m_ClipCount, 2u);
    EXPECT_EQ(set->animationSet->m_Clips[1].m_Clip, nullptr);
    // Only the clip that resolves hears of the controller.
    EXPECT_EQ(controller.GetClipDependencies().GetLinkCount(), 1u);
    EXPECT_EQ(walk->GetDependents().GetLinkTarget(0), &controller);
    // A second load must return the same pointer, since bindings made against the first set would
    // otherwise dangle.
    controller.OnAfterLoad(0);
    EXPECT_EQ(controller.GetAnimationSetBindings(), set);

    EXPECT_EQ(controller.GetNameFromHash(0x77), "Hips/Spine");
    EXPECT_EQ(controller.GetNameFromHash(0x78), "");

    // With neither a constant nor clips there is nothing to build from, and loading must cope with
    // that.
    AnimatorController* empty = Make<AnimatorController>();
    empty->OnAfterLoad(0);
    EXPECT_EQ(empty->GetAnimationSetBindings(), nullptr);
}

TEST_F(AnimationControllerAssetTest, ClipChangesAndDestructionReachTheUsers)
{
    AnimationClip* walk = Clip(10);
    AnimatorController& controller = *Controller({walk});
    controller.OnAfterLoad(0);
    const AnimationSetBindings* set = controller.GetAnimationSetBindings();
    Animator* first = UserOf(controller);
    Animator* second = UserOf(controller);

    // A changed clip releases the animators' records but keeps the set.
    walk->GetDependents().SendMessageNoData(kOnDidModifyMotion);
    EXPECT_FALSE(first->IsBound());
    EXPECT_FALSE(second->IsBound());
    EXPECT_EQ(controller.GetAnimationSetBindings(), set);

    UserOf(controller);
    // The first two animators are unbound by now, so a bound target at index 0 can only be the one
    // just added.
    Animator* third = static_cast<Animator*>(controller.GetUsers().GetLinkTarget(0));
    ASSERT_TRUE(third->IsBound());
    // The reference dangles from here on, so the remaining checks look only at the animator and
    // the clip, the two ends that must have been unlinked.
    DestroySingleObject(&controller);
    EXPECT_FALSE(third->IsBound());
    EXPECT_FALSE(third->GetControllerUserNode().IsInList());
    EXPECT_EQ(walk->GetDependents().GetLinkCount(), 0u);
}

TEST_F(AnimationControllerAssetTest, OverridesSubstituteTheFirstMatchingClipThatResolves)
{
    AnimationClip* walk = Clip(10);
    AnimationClip* run = Clip(11);
    AnimationClip* jog = Clip(12);
    AnimationClip* unused = Clip(13);
    AnimationClip* idle = Clip(14);
    AnimatorController& base = *Controller({walk, run, idle}, 3);
    base.OnAfterLoad(0);
    AnimatorOverrideController& overrides = *Make<AnimatorOverrideController>();
    overrides.SetBaseController(&base);
    overrides.GetClips() = {{PPtr<AnimationClip>(walk), PPtr<AnimationClip>(jog)},
                            {PPtr<AnimationClip>(walk), PPtr<AnimationClip>(unused)},
                            {PPtr<AnimationClip>(run), PPtr<AnimationClip>()},
                            {PPtr<AnimationClip>(unused), PPtr<AnimationClip>(walk)}};
    // Walk becomes jog because its first pair wins over the later one naming unused. Run has an
    // empty replacement and stays run, and idle has no pair. The last pair has no effect, as the
    // base does not play unused.
    std::vector<PPtr<AnimationClip>> expected = {PPtr<AnimationClip>(jog), PPtr<AnimationClip>(run),
                                                 PPtr<AnimationClip>(idle)};
    EXPECT_EQ(overrides.GetAnimationClips(), expected);
    // Taken as it stands: the empty override names no clip.
    std::vector<PPtr<AnimationClip>> copied = overrides.CopyAnimationClips();
    EXPECT_EQ(copied[0], PPtr<AnimationClip>(jog));
    EXPECT_EQ(copied[1].GetInstanceID(), 0);

    const AnimationSetBindings* set = overrides.GetAnimationSetBindings();
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(overrides.GetAnimationSetBindings(), set);
    EXPECT_NE(set, base.GetAnimationSetBindings());
    EXPECT_EQ(set->animationSet->m_ClipCount, 3u);
    EXPECT_EQ(set->animationSet->m_Clips[0].m_Clip, jog->GetMuscleClip());
    // Run is linked through its empty override, so it is not a dependency.
    EXPECT_EQ(overrides.GetClipDependencies().GetLinkCount(), 2u);
    // The name was registered on the base only, so the override has to pass the lookup on.
    EXPECT_EQ(overrides.GetNameFromHash(0x77), "Hips/Spine");
}

TEST_F(AnimationControllerAssetTest, AnOverrideDropsItsSetWhenItsBaseGoes)
{
    AnimationClip* walk = Clip(10);
    AnimatorController* base = Controller({walk});
    base->OnAfterLoad(0);
    AnimatorOverrideController& overrides = *Make<AnimatorOverrideController>();
    overrides.SetBaseController(base);
    AnimationClip* jog = Clip(12);
    overrides.GetClips() = {{PPtr<AnimationClip>(walk), PPtr<AnimationClip>(jog)}};
    // This request also builds the set, so there is one to drop when jog changes.
    ASSERT_NE(overrides.GetAnimationSetBindings(), nullptr);
    Animator* user = UserOf(overrides);

    // A change of a clip only the override plays drops its set only; it is
    // built again on request, from the changed clip.
    ClipDescription changed;
    changed.curves.streamed = {{{0, 5, 0, 0}}, {{0, 6, 0, 0}}, {{0, 7, 0, 0}}};
    // The new data is in place before the message goes out, so a set rebuilt in response can only
    // pick up the new muscle clip.
    jog->SetMuscleClip(BuildClipMuscleConstant(changed, jog->GetAllocator()), 4096);
    jog->GetDependents().SendMessageNoData(kOnDidModifyMotion);
    EXPECT_TRUE(user->IsBound());
    const AnimationSetBindings* rebuilt = overrides.GetAnimationSetBindings();
    ASSERT_NE(rebuilt, nullptr);
    // Compares the clip data and not the set pointers, because a rebuilt set may land at the
    // address of the old one.
    EXPECT_EQ(rebuilt->animationSet->m_Clips[0].m_Clip, jog->GetMuscleClip());

    // The animator is a user of the override, not of the base, so the loss has to pass through the
    // override to unbind it. Afterwards each query that relies on the base must give null, empty
    // or false.
    DestroySingleObject(base);
    EXPECT_FALSE(user->IsBound());
    EXPECT_EQ(overrides.GetAnimationSetBindings(), nullptr);
    EXPECT_EQ(overrides.GetControllerConstant(), nullptr);
    EXPECT_TRUE(overrides.GetAnimationClips().empty());
    EXPECT_FALSE(overrides.IsMultiThreadedStateMachine());
    // The user's overrides stay without a base.
    EXPECT_EQ(overrides.GetClips().size(), 1u);
}
}  // namespace
