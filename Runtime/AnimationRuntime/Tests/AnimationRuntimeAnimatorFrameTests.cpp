/*
 * Runs two frames of UpdateAnimatorBatch on one humanoid with a single IK layer. The first,
 * without a callback, shows where the right hand rests; the second has the callback ask for a
 * point nearby, and the written-out hand must arrive there within the same frame.
 */
#include <gtest/gtest.h>

#include "Runtime/AnimationRuntime/AnimatorBatch.h"
#include "Runtime/AnimationRuntime/ControllerWorkspace.h"
#include "Runtime/AnimationRuntime/Tests/AnimationRuntimeClipSupport.h"
#include "Runtime/AnimationRuntime/Tests/AnimationRuntimeHumanBodySupport.h"
#include "Runtime/Jobs/JobScheduler.h"

using namespace Kinemot;

namespace
{
// Callback state: which animator to write to, where its hand should go and how often the batch
// called.
struct HandGoal
{
    AnimatorHarness* animator;
    float4 position;
    int calls = 0;
    static void Set(void* userData, uint32_t, uint32_t)
    {
        HandGoal& self = *(HandGoal*)userData;
        ++self.calls;
        HumanGoal& goal = self.animator->Records().m_AvatarOutput->m_HumanPoseOutput->m_GoalArray[3];
        goal.m_X.t = self.position;
        goal.m_WeightT = 1;
    }
};
}  // namespace

// A frame of the batch: the controller jobs blend the layers, then the
// avatar passes place the humanoid and solve the goal its IK layer's
// callback set.
TEST(AnimationRuntimeAnimatorFrame, AvatarPassesFollowTheControllerJobs)
{
    CreateJobSchedulerForProcessorCount(3);
    {
        // The inner block destroys the harness and this allocator before the job scheduler goes.
        memory::ChainedAllocator allocator(1 << 16);
        AvatarConstant* avatar = BuildHumanBody(allocator);
        ControllerDescription description = SingleLayer({ClipState(10, 0)});
        description.layers[0].ikPass = true;
        AnimatorHarness harness(description, {FloatClip({})}, avatar);
        ASSERT_TRUE(harness.Bound());
        const int32_t hand = avatar->m_HumanSkeletonIndexArray[avatar->m_Human->m_HumanBoneIndex[kRightHand]];

        UpdateAnimatorBatch(&harness.Animator(), 1, 0.1f, nullptr, nullptr);
        const SkeletonPose& pose = *harness.Records().m_AvatarOutput->m_SkeletonPoseOutput;
        ASSERT_TRUE(harness.Memory().m_SkeletonPoseOutputReady);
        // Has to be computed before the next frame, because pose refers to the output that frame
        // rewrites. The offset is about 0.21 long, so a hand left unsolved would miss the 1e-3
        // tolerance.
        HandGoal goal{&harness, math::Add(pose.m_X[hand].t, float4{-0.1f, 0.1f, 0.15f, 0})};

        UpdateAnimatorBatch(&harness.Animator(), 1, 0.1f, HandGoal::Set, &goal);
        EXPECT_EQ(goal.calls, 1);
        EXPECT_LT(math::Length(math::Sub(pose.m_X[hand].t, goal.position)), 1e-3f);
        EXPECT_FALSE(harness.Workspace().m_WriteOutPending);
    }
    DestroyJobScheduler();
}
