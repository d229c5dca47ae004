/*
 * Runs the animation step for animators kept in two lists. The loop hooks at the bottom forward to
 * a pass, the pass picks a list and its time step, and BatchUpdate does the work of both kinds of
 * pass. There, worker jobs alternate with main-thread stretches, and each job group is waited for
 * before the next stage starts, so a stage can build on what the previous one left in the
 * animators. Callbacks run between the groups and can leave an animator unusable, which is why
 * readiness is asked again after them.
 */
#include "Runtime/Animation/AnimatorManager.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Animation/Animator.h"
#include "Runtime/AnimationRuntime/AnimatorBatch.h"
#include "Runtime/AnimationRuntime/ControllerConstant.h"
#include "Runtime/AnimationRuntime/ControllerWorkspace.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Memory/MemoryManager.h"

namespace
{
// Null before CreateAnimatorManager and after DestroyAnimatorManager. The four loop hooks test it
// and do nothing in those periods.
AnimatorManager* g_Manager = nullptr;

// Asked only when AddAnimator runs. The lists are not filtered by it later, so a change in one of
// these conditions takes effect through another AddAnimator or RemoveAnimator call.
bool IsListed(Animator& animator)
{
    Vantu::GameObject* gameObject = animator.GetGameObject();
    return animator.GetEnabled() && gameObject != nullptr && gameObject->IsActiveInHierarchy() &&
           animator.HasController();
}

// The last entry takes the removed one's place.
void RemoveAt(std::vector<Animator*>& list, Animator& animator, int32_t& (Animator::*indexOf)())
{
    int32_t& index = (animator.*indexOf)();
    // A negative index means not in this list, so removing an unlisted animator changes nothing
    // but the index.
    if (index < 0 || size_t(index) >= list.size())
    {
        index = -1;
        return;
    }
    // Constant time, at the price of the order: removing A from [A, B, C] puts C in slot 0, sets
    // C's index to 0 and leaves [C, B].
    Animator* last = list.back();
    list[size_t(index)] = last;
    (last->*indexOf)() = index;
    list.pop_back();
    // Has to stay last. When the removed animator is itself the last entry, the move above writes
    // its old index back into it, and only this reset marks it as unlisted.
    index = -1;
}

// One job group: the listed animators that are still ready, one job each,
// waited for on the main thread before the batch goes on. In place without
// workers.
class AnimatorJobGroup
{
public:
    // The capacity is the batch size. No group is larger than its batch, so the table is refilled
    // for each group without allocating again.
    explicit AnimatorJobGroup(uint32_t capacity) { m_Table.reserve(capacity); }

    void Run(const std::vector<Animator*>& animators, void (Animator::*step)())
    {
        m_Table.clear();
        for (Animator* animator : animators)
            if (animator->IsReady())
                m_Table.push_back(animator);
        Schedule(step);
    }
    // Animators below another's root write after it, never at the same
    // time: one group per nesting depth, shallowest first.
    void RunInDepthOrder(const std::vector<Animator*>& animators, const std::vector<uint32_t>& depths, uint32_t deepest,
                         void (Animator::*step)())
    {
        // The bound is inclusive, so a flat list with deepest 0 still gets its one group.
        // depths[i] belongs to animators[i], so the list must keep its order and size once the
        // depths are computed.
        for (uint32_t depth = 0; depth <= deepest; ++depth)
        {
            m_Table.clear();
            for (size_t i = 0; i < animators.size(); ++i)
                if (depths[i] == depth && animators[i]->IsReady())
                    m_Table.push_back(animators[i]);
            Schedule(step);
        }
    }

private:
    // Shared by all jobs of a group and only read by them; the job index selects the animator.
    struct Work
    {
        Animator** animators;
        void (Animator::*step)();
    };
    static void RunJob(void* userData, uint32_t index)
    {
        Work& work = *static_cast<Work*>(userData);
        (work.animators[index]->*work.step)();
    }
    void Schedule(void (Animator::*step)())
    {
        if (m_Table.empty())
            return;
        // Lives on this stack frame and points into m_Table, so the fence must be synced before
        // returning, and the table must not change until then.
        Work work{m_Table.data(), step};
        const uint32_t count = uint32_t(m_Table.size());
        // A lone job runs here too, since the main thread would only wait for it.
        if (GetJobScheduler() == nullptr || count == 1)
        {
            for (uint32_t i = 0; i < count; ++i)
                RunJob(&work, i);
            return;
        }
        JobFence fence;
        ScheduleJobForEach(fence, RunJob, &work, count);
        SyncJobFence(fence);
    }
    std::vector<Animator*> m_Table;
};

// How many other animators of the list have their root above this one's.
// Zero for every animator of a list without nesting.
uint32_t NestingDepths(const std::vector<Animator*>& animators, std::vector<uint32_t>& depths)
{
    // Filled before the early return, which therefore still leaves one zero per animator for
    // RunInDepthOrder.
    depths.assign(animators.size(), 0);
    std::vector<const Transform*> roots;
    roots.reserve(animators.size());
    bool anyParent = false;
    for (Animator* animator : animators)
    {
        // The game object is used without a null test, so each animator passed in must have one.
        // IsListed demands it when an animator is added.
        roots.push_back(animator->GetGameObject()->GetTransform());
        anyParent = anyParent || roots.back()->GetParent() != nullptr;
    }
    // Characters at the top of the scene nest in nobody.
    if (!anyParent)
        return 0;
    // A separate copy is sorted for the search, because roots[i] must keep matching animators[i].
    std::vector<const Transform*> sorted(roots);
    std::sort(sorted.begin(), sorted.end());
    uint32_t deepest = 0;
    for (size_t i = 0; i < animators.size(); ++i)
    {
        // Counts all listed ancestors, not just the nearest. With a horse, a rider below it and a
        // sword below the rider, the depths are 0, 1 and 2; if the rider is not in the list, the
        // sword gets 1.
        uint32_t depth = 0;
        for (const Transform* parent = roots[i]->GetParent(); parent != nullptr; parent = parent->GetParent())
            if (std::binary_search(sorted.begin(), sorted.end(), parent))
                ++depth;
        depths[i] = depth;
        deepest = std::max(deepest, depth);
    }
    return deepest;
}

Kinemot::ControllerWorkspace* FlagsOf(Animator& animator)
{
    Kinemot::AvatarWorkspace* workspace = animator.GetRuntimeRecords().m_AvatarWorkspace;
    return workspace != nullptr ? workspace->m_ControllerWorkspace : nullptr;
}

uint32_t LayerCountOf(const Animator& animator)
{
    const Kinemot::ControllerConstant* controller = animator.GetRuntimeRecords().m_ControllerConstant;
    return controller != nullptr ? controller->m_LayerArray.size() : 0;
}

bool LayerHasIKPass(const Animator& animator, uint32_t layer)
{
    const Kinemot::ControllerConstant* controller = animator.GetRuntimeRecords().m_ControllerConstant;
    return controller != nullptr && layer < controller->m_LayerArray.size() &&
           controller->m_LayerArray[layer]->m_IKPass;
}

// Restores the destruction rule of the calling code on every way out.
struct ForbidImmediateDestroy
{
    // Initialised before the constructor body runs, so it holds the setting from before this
    // guard, and nested guards unwind correctly.
    bool previous = IsImmediateDestroyForbidden();
    ForbidImmediateDestroy() { SetImmediateDestroyForbidden(true); }
    ~ForbidImmediateDestroy() { SetImmediateDestroyForbidden(previous); }
};

// Outside play mode, animators on unscaled time follow deltaTime like the rest.
float DeltaTimeOf(const Animator& animator, float deltaTime, float unscaledDeltaTime)
{
    return animator.GetUpdateMode() == Animator::kUpdateUnscaledTime && IsRuntimePlaying() ? unscaledDeltaTime
                                                                                           : deltaTime;
}
}  // namespace

// The stored index is overwritten without looking for an earlier entry, so an animator must be off
// both lists before it is added.
void AnimatorManager::AddAnimator(Animator& animator)
{
    if (!IsListed(animator))
        return;
    if (animator.GetUpdateMode() == Animator::kUpdateFixed)
    {
        animator.FixedListIndex() = int32_t(m_Fixed.size());
        m_Fixed.push_back(&animator);
    }
    else
    {
        animator.FrameListIndex() = int32_t(m_Frame.size());
        m_Frame.push_back(&animator);
    }
}

void AnimatorManager::RemoveAnimator(Animator& animator)
{
    // Both lists are tried because the update mode may have changed since the animator was added.
    // RemoveAt ignores the list it is not in.
    RemoveAt(m_Frame, animator, &Animator::FrameListIndex);
    RemoveAt(m_Fixed, animator, &Animator::FixedListIndex);
}

void AnimatorManager::BatchUpdate(Animator* const* animators, uint32_t count, bool prepare, bool write, float deltaTime,
                                  float unscaledDeltaTime)
{
    AnimatorJobGroup jobs(count);
    // Callbacks may add or remove animators and so change the manager's lists. The stages after
    // selection walk this local vector instead.
    std::vector<Animator*> taking;
    taking.reserve(count);
    if (prepare)
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            Animator& animator = *animators[i];
            if (!animator.EnsureReady())
                continue;
            // Complete culling drops an unseen animator from the whole prepare pass, except for
            // its first evaluation, which runs even when it is not visible.
            const bool firstEval = animator.GetRuntimeRecords().m_AvatarMemory->m_FirstEval;
            if (animator.GetCullingMode() != Animator::kCullCompletely || firstEval || animator.IsVisible())
                taking.push_back(&animator);
        }
        for (Animator* animator : taking)
            animator->PrepareFrameInput(DeltaTimeOf(*animator, deltaTime, unscaledDeltaTime));
        // State machines that may not run on a worker are evaluated here, before the controller
        // jobs of the whole batch start.
        for (Animator* animator : taking)
            if (!animator->IsStateMachineOnWorkerThread() && animator->IsReady())
                animator->EvaluateStateMachineOnMainThread();
        jobs.Run(taking, &Animator::EvaluateControllerJob);
        {
            // Event handlers and behaviours may not destroy what the loop
            // still walks.
            ForbidImmediateDestroy forbid;
            for (Animator* animator : taking)
            {
                if (animator->IsReady())
                    animator->FireClipEvents();
                // Asked again because an event handler just called may have left the animator
                // unready.
                if (animator->IsReady())
                    animator->SendBehaviourMessages(7);
            }
        }
        for (Animator* animator : taking)
            if (animator->IsReady())
                animator->ApplyRootMotion();
    }
    if (write)
    {
        taking.clear();
        std::vector<Animator*> humans;
        uint32_t layers = 0;
        for (uint32_t i = 0; i < count; ++i)
        {
            Animator& animator = *animators[i];
            // Visibility counts for every culling mode here, so an animator can be prepared and
            // still be left out of the write pass.
            if (!animator.EnsureReady() || !animator.IsVisible())
                continue;
            taking.push_back(&animator);
            layers = std::max(layers, LayerCountOf(animator));
            Kinemot::ControllerWorkspace* flags = FlagsOf(animator);
            if (flags == nullptr)
                continue;
            flags->m_WriteOutPending = true;
            if (animator.IsHumanoid())
            {
                humans.push_back(&animator);
                flags->m_FirstIKPass = true;
                flags->m_IKPending = true;
            }
        }
        std::vector<uint32_t> depths;
        const uint32_t deepest = NestingDepths(taking, depths);
        std::vector<uint32_t> humanDepths;
        // Depths among the humanoids alone. A humanoid below a generic animator has depth 1 in
        // depths but 0 here, because the generic one is not part of these groups.
        const uint32_t deepestHuman = humans.empty() ? 0 : NestingDepths(humans, humanDepths);
        if (!humans.empty())
        {
            // Written once without IK, so the IK callbacks see the pose.
            jobs.Run(humans, &Animator::EvaluatePoseJob);
            jobs.Run(humans, &Animator::RetargetJob);
            jobs.RunInDepthOrder(humans, humanDepths, deepestHuman, &Animator::WritePoseJob);
        }
        // One round per layer, up to the highest layer count in the batch. With three layers and
        // IK only on layer 1, rounds 0 and 2 just clear the flags, and round 1 calls back,
        // retargets and writes.
        for (uint32_t layer = 0; layer < layers && !humans.empty(); ++layer)
        {
            bool any = false;
            for (Animator* animator : humans)
            {
                if (!animator->IsReady())
                    continue;
                const bool marked = layer < LayerCountOf(*animator) && LayerHasIKPass(*animator, layer);
                if (marked)
                    animator->CallIKPass(int(layer));
                // Fetched after the callback, so that a workspace dropped or replaced during it is
                // not written through an old pointer.
                Kinemot::ControllerWorkspace* flags = animator->IsReady() ? FlagsOf(*animator) : nullptr;
                if (flags == nullptr)
                    continue;
                // Set for unmarked animators too: the jobs below receive all the humanoids, and
                // the flags tell which of them have work in this round.
                flags->m_FirstIKPass = false;
                flags->m_IKPending = marked;
                flags->m_WriteOutPending = marked;
                any = any || marked;
            }
            if (!any)
                continue;
            jobs.Run(humans, &Animator::RetargetJob);
            jobs.RunInDepthOrder(humans, humanDepths, deepestHuman, &Animator::WritePoseJob);
        }
        // The generic animators; the humanoid ones have nothing pending.
        jobs.RunInDepthOrder(taking, depths, deepest, &Animator::WritePoseJob);
        ForbidImmediateDestroy forbid;
        for (Animator* animator : taking)
            animator->FinishWritePass(deltaTime);
    }
}

void AnimatorManager::FixedPreparePass()
{
    const float fixed = GetTimeManager().GetFixedDeltaTime();
    // The unscaled step is passed as 0 because animators enter this list with kUpdateFixed, for
    // which DeltaTimeOf returns deltaTime.
    if (!m_Fixed.empty() && fixed != 0.0f)
        BatchUpdate(m_Fixed.data(), uint32_t(m_Fixed.size()), true, false, fixed, 0.0f);
}

void AnimatorManager::FixedWritePass()
{
    const float fixed = GetTimeManager().GetFixedDeltaTime();
    if (!m_Fixed.empty() && fixed != 0.0f)
        BatchUpdate(m_Fixed.data(), uint32_t(m_Fixed.size()), false, true, fixed, 0.0f);
}

namespace
{
// A paused game still moves the animators on unscaled time.
bool FrameRuns(const TimeManager& time)
{
    // With a time scale of 0 and an unscaled step of 0.016 the frame runs: animators on unscaled
    // time advance by 0.016 in play mode, the others by 0. A zero step at a normal time scale
    // skips the frame.
    return time.GetDeltaTime() > 0.0f ||
           (std::fabs(time.GetTimeScale()) <= 0.000001f && time.GetUnscaledDeltaTime() > 0.0);
}
}  // namespace

void AnimatorManager::FramePreparePass()
{
    const TimeManager& time = GetTimeManager();
    if (!m_Frame.empty() && FrameRuns(time))
        BatchUpdate(m_Frame.data(), uint32_t(m_Frame.size()), true, false, time.GetDeltaTime(),
                    float(time.GetUnscaledDeltaTime()));
}

void AnimatorManager::FrameWritePass()
{
    const TimeManager& time = GetTimeManager();
    if (!m_Frame.empty() && FrameRuns(time))
        BatchUpdate(m_Frame.data(), uint32_t(m_Frame.size()), false, true, time.GetDeltaTime(),
                    float(time.GetUnscaledDeltaTime()));
}

AnimatorManager* GetAnimatorManager()
{
    return g_Manager;
}

void CreateAnimatorManager()
{
    // A second call keeps the existing manager and its lists.
    if (g_Manager == nullptr)
        g_Manager = VANTU_NEW(AnimatorManager, kMemAnimation);
}

void DestroyAnimatorManager()
{
    if (g_Manager != nullptr)
        VANTU_DELETE(g_Manager, kMemAnimation);
    // Cleared so that the hooks go quiet and a later CreateAnimatorManager can make a new one.
    g_Manager = nullptr;
}

void AnimatorFixedUpdateStart()
{
    if (g_Manager != nullptr)
        g_Manager->FixedPreparePass();
}

void AnimatorFixedUpdateEnd()
{
    if (g_Manager != nullptr)
        g_Manager->FixedWritePass();
}

void AnimatorUpdateStart()
{
    if (g_Manager != nullptr)
        g_Manager->FramePreparePass();
}

void AnimatorUpdateEnd()
{
    if (g_Manager != nullptr)
        g_Manager->FrameWritePass();
}
