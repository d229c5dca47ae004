// One frame of a crowd of generic animators through the manager's batched
// update on the engine's workers, against the same per-animator steps run
// through TBB's parallel_for, and on one worker for the speed-up.
#include <benchmark/benchmark.h>
#include <tbb/parallel_for.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Benchmarks/BenchmarkDataSize.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimatorGenericBindings.h"
#include "Runtime/Animation/AnimatorManager.h"
#include "Runtime/AnimationRuntime/CRC32.h"
#include "Runtime/AnimationRuntime/ClipBuilder.h"
#include "Runtime/AnimationRuntime/ControllerBuilder.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GameObjects/Tests/SceneTestSupport.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Jobs/JobScheduler.h"

namespace
{
// Crowd builds the clips, the controller and the rigs, and its Moves check plays one full frame
// before any timing, so a crowd that fails to bind is reported instead of measured.
// RunManagerFrames splits a frame into two BatchUpdate calls, first the evaluating half and then
// the writing half, and runs under whichever job scheduler its caller has created. The peer takes
// the animators through the same phases by calling their own methods, with serial passes between
// its two parallel loops.
constexpr int kBones = 30;
constexpr float kFrame = 1.0f / 60.0f;

// Animators on rigs of 30 bones (a binary tree below the root), playing a
// controller of two layers: layer 0 a 1D blend tree of three clips, layer 1
// one clip; every clip moves and turns every bone.
struct Crowd
{
    explicit Crowd(uint32_t count)
    {
        EnsureEngineClassesInitialized();
        std::vector<std::string> names;
        for (int b = 0; b < kBones; ++b)
            names.push_back("Bone" + std::to_string(b));
        // The path of bone b below the root.
        std::vector<std::string> paths(kBones);
        // Bone b hangs under bone (b - 1) / 2, whose path is already there because its number is
        // lower: bone 4 gives Bone0/Bone1/Bone4. Bone 0 is set apart because (0 - 1) / 2 truncates
        // to 0, its own number.
        for (int b = 0; b < kBones; ++b)
            paths[size_t(b)] = b == 0 ? names[0] : paths[size_t((b - 1) / 2)] + "/" + names[size_t(b)];

        controller = &scene.MakeObject<AnimatorController>();
        for (int c = 0; c < 3; ++c)
        {
            AnimationClip& clip = scene.MakeObject<AnimationClip>();
            Kinemot::ClipDescription description;
            for (int b = 0; b < kBones; ++b)
            {
                GenericBinding position;
                // The hash must be that of the path the rigs' objects form below, or the curve
                // finds no bone; names and parent rule are therefore shared by both loops.
                position.path = Kinemot::ComputeCRC32(paths[size_t(b)].c_str());
                position.attribute = 1;
                position.classID = 4;
                GenericBinding rotation = position;
                rotation.attribute = 2;
                clip.m_CurveBindings.genericBindings.push_back(position);
                clip.m_CurveBindings.genericBindings.push_back(rotation);
                // Differs by clip and bone, so blending has distinct values to mix: clip 1, bone 5
                // ends at 0.2 + 0.05 = 0.25.
                const float end = 0.1f * float(c + 1) + 0.01f * float(b);
                // Curves are pushed in the order of the bindings: three for the position, then
                // four for the rotation, seven per bone.
                for (int axis = 0; axis < 3; ++axis)
                    description.curves.streamed.push_back(
                        {Kinemot::CurveKey{0, 0, end, end}, Kinemot::CurveKey{1, end, end, end}});
                for (int axis = 0; axis < 4; ++axis)
                {
                    // The fourth component stays at 1 while the others move away from 0: clip 2,
                    // axis 1 ends at 0.15.
                    const float q = axis == 3 ? 1.0f : 0.05f * float(axis + c);
                    description.curves.streamed.push_back(
                        {Kinemot::CurveKey{0, axis == 3 ? 1.0f : 0.0f, 0, 0}, Kinemot::CurveKey{1, q, 0, 0}});
                }
            }
            // The clips end at their last key and loop, so the crowd keeps moving however many
            // frames the benchmark runs.
            description.stopTime = 1;
            description.loopTime = true;
            clip.SetMuscleClip(Kinemot::BuildClipMuscleConstant(description, clip.GetAllocator()), 4096);
            controller->GetAnimationClips().push_back(PPtr<AnimationClip>(&clip));
        }
        Kinemot::ControllerDescription description = Kinemot::SizedControllerDescription(2, 4, 0, 1);
        // Layer 0 starts in the blend tree state.
        description.stateMachines[0].defaultState = 1;
        controller->SetControllerConstant(Kinemot::BuildControllerConstant(description, controller->GetAllocator()),
                                          4096);
        // Called once the clips and the constant are both in place, and before any animator is
        // given the controller.
        controller->OnAfterLoad(0);

        for (uint32_t i = 0; i < count; ++i)
        {
            Vantu::GameObject& root = scene.MakeGameObject("Rig");
            std::vector<Transform*> bones;
            for (int b = 0; b < kBones; ++b)
            {
                Vantu::GameObject& bone = scene.MakeGameObject(names[size_t(b)].c_str());
                bone.GetTransform()->SetParent(b == 0 ? root.GetTransform() : bones[size_t((b - 1) / 2)], false);
                bone.SetActive(true);
                bones.push_back(bone.GetTransform());
            }
            Animator& animator = scene.Add<Animator>(root);
            animator.SetController(controller);
            // The root is activated last, when its bones, animator and controller are all set.
            root.SetActive(true);
            animators.push_back(&animator);
            leaves.push_back(bones.back());
        }
    }

    // A setup that binds nothing would measure an empty frame.
    bool Moves()
    {
        // A copy, taken before the update, so the last test below can tell whether the frame moved
        // the bone.
        const Vector3f before = leaves[0]->GetLocalPosition();
        AnimatorManager::BatchUpdate(animators.data(), uint32_t(animators.size()), true, true, kFrame, kFrame);
        // Two bound values per bone, position and rotation, make 60; a rig that binds only in part
        // fails as well. The null test has to come before the bindings are used.
        return animators[0]->IsReady() && animators[0]->GetGenericBindings() != nullptr &&
               animators[0]->GetGenericBindings()->transformValues.size() == size_t(2 * kBones) &&
               !(leaves[0]->GetLocalPosition() == before);
    }

    TestScene scene;
    AnimatorController* controller = nullptr;
    std::vector<Animator*> animators;
    std::vector<Transform*> leaves;
};

uint32_t CrowdSize()
{
    // Counts 64 bytes of data size per animator, so a size of 64000 gives 1000. A size below 64
    // would give 0, but Moves reads the first animator, hence the minimum of one.
    const uint32_t size = uint32_t(BenchmarkDataSize(1000 * 64) / 64);
    return size == 0 ? 1 : size;
}

void RunManagerFrames(benchmark::State& state)
{
    Crowd crowd(CrowdSize());
    if (!crowd.Moves())
    {
        // The function has to return right after this, without entering the timed loop.
        state.SkipWithError("the crowd does not animate");
        return;
    }
    const uint32_t count = uint32_t(crowd.animators.size());
    for (auto _ : state)
    {
        AnimatorManager::BatchUpdate(crowd.animators.data(), count, true, false, kFrame, kFrame);
        AnimatorManager::BatchUpdate(crowd.animators.data(), count, false, true, kFrame, kFrame);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(count));
}

void AnimatorFrame_Ours(benchmark::State& state)
{
    CreateJobScheduler();
    // The crowd is local to this call, so it is gone before the scheduler is destroyed.
    RunManagerFrames(state);
    DestroyJobScheduler();
}
// Much of the work runs on other threads, which the main thread's CPU time would not show; wall
// time does.
BENCHMARK(AnimatorFrame_Ours)->UseRealTime();

// The prepare and write passes of the manager, step by step, with the job
// steps on TBB.
void AnimatorFrame_Peer(benchmark::State& state)
{
    Crowd crowd(CrowdSize());
    if (!crowd.Moves())
    {
        state.SkipWithError("the crowd does not animate");
        return;
    }
    std::vector<Animator*>& animators = crowd.animators;
    const uint32_t count = uint32_t(animators.size());
    for (auto _ : state)
    {
        for (Animator* animator : animators)
            if (animator->EnsureReady())
                animator->PrepareFrameInput(kFrame);
        // Returns only when all the jobs are done, so the serial passes after it see finished
        // results.
        tbb::parallel_for(0u, count, [&animators](uint32_t i) { animators[i]->EvaluateControllerJob(); });
        for (Animator* animator : animators)
        {
            animator->FireClipEvents();
            animator->SendBehaviourMessages(7);
        }
        // A loop of its own, so that no root motion is applied until all animators have sent their
        // events and messages.
        for (Animator* animator : animators)
            animator->ApplyRootMotion();
        // Marks only animators that are ready and visible, and does so before the write jobs
        // start.
        for (Animator* animator : animators)
            if (animator->EnsureReady() && animator->IsVisible())
                animator->GetRuntimeRecords().m_AvatarWorkspace->m_ControllerWorkspace->m_WriteOutPending = true;
        tbb::parallel_for(0u, count, [&animators](uint32_t i) { animators[i]->WritePoseJob(); });
        for (Animator* animator : animators)
            animator->FinishWritePass(kFrame);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(count));
}
BENCHMARK(AnimatorFrame_Peer)->UseRealTime();

// Without workers: the base of the speed-up.
void AnimatorFrameOneThread(benchmark::State& state)
{
    CreateJobSchedulerForProcessorCount(1);
    RunManagerFrames(state);
    DestroyJobScheduler();
}
BENCHMARK(AnimatorFrameOneThread)->UseRealTime();
}  // namespace
