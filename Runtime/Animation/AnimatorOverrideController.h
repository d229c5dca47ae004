#pragma once

#include <vector>

#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/AnimationRuntime/Blob.h"

struct AnimationClipOverride
{
    PPtr<AnimationClip> m_OriginalClip;
    PPtr<AnimationClip> m_OverrideClip;

    static const char* GetTypeString() { return "AnimationClipOverride"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_OriginalClip, "m_OriginalClip");
        transfer.Transfer(m_OverrideClip, "m_OverrideClip");
    }
};

// Plays another controller's graph with some of its clips replaced. Its own
// animation set, built from the base's graph and the substituted clips, is
// dropped whenever the base or a clip changes and built again on next use.
class AnimatorOverrideController : public RuntimeAnimatorController
{
    VANTU_DECLARE_OBJECT_CLASS(AnimatorOverrideController, RuntimeAnimatorController, AnimatorOverrideController)

public:
    AnimatorOverrideController(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AnimatorOverrideController() override;

    static void InitializeClass();

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void OnAfterLoad(int mode) override;
    void CleanupBeforeDestroy() override;

    const Kinemot::ControllerConstant* GetControllerConstant() override;
    const AnimationSetBindings* GetAnimationSetBindings() override;
    // The base's clips with the first matching override of each that
    // resolves; exactly as many as the base plays.
    const std::vector<PPtr<AnimationClip>>& GetAnimationClips() override;
    std::string GetNameFromHash(uint32_t hash) override;
    const std::vector<PPtr<ScriptBehaviour>>& GetStateMachineBehaviours() override;
    const AnimatorBehaviourDescription& GetStateMachineBehaviourVectorDescription() override;
    bool IsMultiThreadedStateMachine() const override;
    // The base's clips with the first matching override taken as it stands,
    // even one that does not resolve.
    std::vector<PPtr<AnimationClip>> CopyAnimationClips() override;

    virtual void RebuildAnimationSetBindings();
    virtual void ClearAnimationSetBindings();

    RuntimeAnimatorController* GetBaseController() const { return m_Controller; }
    void SetBaseController(RuntimeAnimatorController* controller);
    std::vector<AnimationClipOverride>& GetClips() { return m_Clips; }

    // "OnDidModifyAnimatorController" from the base: drop the set, tell the users.
    void OnBaseModified();

private:
    PPtr<RuntimeAnimatorController> m_Controller;
    std::vector<AnimationClipOverride> m_Clips;
    AnimationSetBindings* m_AnimationSet;
    Kinemot::memory::KinemotAllocator m_SetAllocator;
    ObjectUserNode m_BaseUserNode;
    std::vector<PPtr<AnimationClip>> m_EffectiveClips;
};
