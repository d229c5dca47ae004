// Humanoid avatars read from outside data and animated: an avatar that
// validates is bound (which checks the bones the humanoid passes read) and
// taken through the three avatar passes with the look-at and every goal set,
// so that no bone layout reaching the passes makes them read or write out of
// bounds.
#include <vector>

#include "Fuzz/FuzzTarget.h"
#include "Runtime/AnimationRuntime/AvatarPassBatch.h"
#include "Runtime/AnimationRuntime/Tests/AnimationRuntimeHumanBodySupport.h"
#include "Runtime/AnimationRuntime/Tests/AnimationRuntimeTestSupport.h"
#include "Runtime/Jobs/JobScheduler.h"

using namespace Kinemot;

namespace
{
void SetGoals(void* userData, uint32_t, uint32_t)
{
    HumanPose& pose = *(HumanPose*)userData;
    pose.m_LookAtPosition = {0.3f, 1.5f, 1, 0};
    pose.m_LookAtWeight = {0.5f, 1, 1, 1};
    for (int goal = 0; goal < kGoalCount; ++goal)
    {
        HumanGoal& g = pose.m_GoalArray[goal];
        g.m_X.t = {goal < 2 ? 0.1f : 0.5f, goal < 2 ? 0.2f : 1.2f, 0.3f, 0};
        g.m_WeightT = g.m_WeightR = g.m_HintWeightT = 1;
    }
}

void Animate(const AvatarConstant& avatar)
{
    // Jobs run on this thread: the passes are what is under test.
    if (GetJobScheduler() == nullptr)
        CreateJobSchedulerForProcessorCount(1);
    xform animator;
    animator.t = {1, 0, 2, 0};
    AvatarHarness harness(&avatar, {true}, false, animator);
    if (!harness.Bound() || harness.Records().m_AvatarOutput->m_HumanPoseOutput == nullptr)
        return;
    HumanPose& poseA = harness.PoseA();
    for (int i = 0; i < kBodyMuscleCount; ++i)
        poseA.m_DoFArray[i] = 0.5f - 0.02f * (float)i;
    harness.PoseB() = poseA;
    harness.Records().m_AvatarWorkspace->m_IKOnFeet = true;
    AnimatorEvaluation set = harness.Set();
    EvaluateAvatarPasses(&set, 1, SetGoals, &harness.PoseB());
}
}  // namespace

void VantuFuzzWriteSeeds(const char* folder)
{
    const HumanBodyOptions variants[] = {HumanBodyOptions(), {false, false, false, false, true, 0, 2, -1}};
    int index = 0;
    for (const HumanBodyOptions& options : variants)
    {
        memory::ChainedAllocator allocator(1 << 16);
        AvatarConstant* avatar = BuildHumanBody(allocator, options);
        std::vector<uint8_t> bytes = WriteAvatarConstant(*avatar, allocator);
        std::string name = "humanoid" + std::to_string(index++);
        VantuFuzzWriteSeed(folder, name.c_str(), bytes.data(), bytes.size());
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    memory::ChainedAllocator allocator(1 << 16);
    AvatarConstant avatar;
    if (ReadAvatarConstant<StreamReadTransfer>(avatar, allocator, bytes) != nullptr ||
        ValidateAvatarConstant(avatar) != nullptr)
        return 0;
    Animate(avatar);
    return 0;
}
