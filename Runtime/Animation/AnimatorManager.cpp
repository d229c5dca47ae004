#include "Runtime/Animation/AnimatorManager.h"

#include <cmath>

#include "Runtime/Animation/Animator.h"
#include "Runtime/AnimationRuntime/AnimatorBatch.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Memory/MemoryManager.h"

namespace
{
AnimatorManager* g_Manager = nullptr;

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
    if (index < 0 || size_t(index) >= list.size())
    {
        index = -1;
        return;
    }
    Animator* last = list.back();
    list[size_t(index)] = last;
    (last->*indexOf)() = index;
    list.pop_back();
    index = -1;
}

struct PassJobs
{
    Animator** animators;
};

void EvaluateControllerJob(void* userData, uint32_t index)
{
    Kinemot::EvaluateAnimator(static_cast<PassJobs*>(userData)->animators[index]->GetEvaluation());
}

// One job per animator, waited for on the main thread; in place without
// workers.
void RunEvaluationJobs(std::vector<Animator*>& animators)
{
    PassJobs jobs{animators.data()};
    const uint32_t count = uint32_t(animators.size());
    if (GetJobScheduler() == nullptr)
    {
        for (uint32_t i = 0; i < count; ++i)
            EvaluateControllerJob(&jobs, i);
        return;
    }
    JobFence fence;
    ScheduleJobForEach(fence, EvaluateControllerJob, &jobs, count);
    SyncJobFence(fence);
}

// The humanoid animators of a write pass, for their IK callbacks.
struct HumanBatch
{
    Kinemot::AnimatorEvaluation* sets;
    Animator** animators;
};

void CallIKPass(void* userData, uint32_t index, uint32_t layer)
{
    HumanBatch& batch = *static_cast<HumanBatch*>(userData);
    Animator& animator = *batch.animators[index];
    animator.CallIKPass(int(layer));
    // The script released the runtime data: the passes leave it alone.
    if (!animator.IsReady())
        batch.sets[index] = Kinemot::AnimatorEvaluation();
}

// Humanoids are posed without IK first, then once per IK layer after the
// scripts set their goals.
void EvaluateHumanPasses(const std::vector<Animator*>& taking)
{
    std::vector<Kinemot::AnimatorEvaluation> sets;
    std::vector<Animator*> animators;
    for (Animator* animator : taking)
        if (animator->IsHumanoid())
        {
            sets.push_back(animator->GetEvaluation());
            animators.push_back(animator);
        }
    if (sets.empty())
        return;
    HumanBatch batch{sets.data(), animators.data()};
    Kinemot::EvaluateAvatarPasses(sets.data(), uint32_t(sets.size()), CallIKPass, &batch);
}

float DeltaTimeOf(const Animator& animator, float deltaTime, float unscaledDeltaTime)
{
    return animator.GetUpdateMode() == Animator::kUpdateUnscaledTime && IsRuntimePlaying() ? unscaledDeltaTime
                                                                                           : deltaTime;
}
}  // namespace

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
    RemoveAt(m_Frame, animator, &Animator::FrameListIndex);
    RemoveAt(m_Fixed, animator, &Animator::FixedListIndex);
}

void AnimatorManager::BatchUpdate(Animator* const* animators, uint32_t count, bool prepare, bool write, float deltaTime,
                                  float unscaledDeltaTime)
{
    std::vector<Animator*> taking;
    taking.reserve(count);
    if (prepare)
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            Animator& animator = *animators[i];
            if (!animator.EnsureReady())
                continue;
            const bool firstEval = animator.GetRuntimeRecords().m_AvatarMemory->m_FirstEval;
            if (animator.GetCullingMode() != Animator::kCullCompletely || firstEval || animator.IsVisible())
                taking.push_back(&animator);
        }
        for (Animator* animator : taking)
            animator->PrepareFrameInput(DeltaTimeOf(*animator, deltaTime, unscaledDeltaTime));
        RunEvaluationJobs(taking);
        // Event handlers may not destroy what the loop still walks.
        const bool forbidden = IsImmediateDestroyForbidden();
        SetImmediateDestroyForbidden(true);
        for (Animator* animator : taking)
            if (animator->IsReady())
                animator->FireClipEvents();
        SetImmediateDestroyForbidden(forbidden);
        for (Animator* animator : taking)
            if (animator->IsReady())
                animator->ApplyRootMotion();
    }
    if (write)
    {
        taking.clear();
        for (uint32_t i = 0; i < count; ++i)
            if (animators[i]->EnsureReady() && animators[i]->IsVisible())
                taking.push_back(animators[i]);
        EvaluateHumanPasses(taking);
        // On the main thread in list order: an animator below another's root
        // writes after it, never at the same time.
        for (Animator* animator : taking)
            if (animator->IsReady())
                animator->WritePose();
    }
}

void AnimatorManager::FixedPreparePass()
{
    const float fixed = GetTimeManager().GetFixedDeltaTime();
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
    if (g_Manager == nullptr)
        g_Manager = VANTU_NEW(AnimatorManager, kMemAnimation);
}

void DestroyAnimatorManager()
{
    if (g_Manager != nullptr)
        VANTU_DELETE(g_Manager, kMemAnimation);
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
