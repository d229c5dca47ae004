/*
 * Answers the controller queries of an animator by forwarding them to a base controller, replacing
 * only the clips. The graph, names and behaviours come straight from the base; the clip list is
 * recomputed on each request, while the animation set is cached in m_AnimationSet and built on
 * demand. Each change of the base drops that cache first and notifies the users afterwards, so a
 * user that asks again gets a set built from the new state. Without a base the queries return
 * null, false or empty results.
 */
#include "Runtime/Animation/AnimatorOverrideController.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/AnimationRuntime/BlobTransfer.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Serialize/VirtualTransfers.h"

namespace
{
// What an override without a base answers.
const std::vector<PPtr<AnimationClip>>& NoClips()
{
    // Static because callers receive a reference, which has to outlive the call.
    static const std::vector<PPtr<AnimationClip>> empty;
    return empty;
}

const AnimationClipOverride* FindOverride(const std::vector<AnimationClipOverride>& clips,
                                          const PPtr<AnimationClip>& original)
{
    // The first match wins. With A to X followed by A to Y, clip A is replaced by X and the second
    // entry is never reached.
    for (const AnimationClipOverride& entry : clips)
        if (entry.m_OriginalClip == original)
            return &entry;
    return nullptr;
}
}  // namespace

AnimatorOverrideController::AnimatorOverrideController(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_AnimationSet(nullptr), m_SetAllocator(label), m_BaseUserNode(this)
{
}

AnimatorOverrideController::~AnimatorOverrideController()
{
    // The set has to be released while m_SetAllocator, a member, still exists. Called from a
    // destructor, this virtual call runs this class's version, not one from a derived class.
    ClearAnimationSetBindings();
    m_BaseUserNode.Clear();
}

void AnimatorOverrideController::InitializeClass()
{
    // A modified base also means telling this controller's own users, whereas a modified motion
    // only drops the set, which the next query builds again.
    RegisterMessageHandler(
        ClassID(AnimatorOverrideController), kOnDidModifyAnimatorController,
        [](Object* receiver, int, MessageData&)
        { static_cast<AnimatorOverrideController*>(receiver)->OnBaseModified(); },
        MessageIdentifier::kNoParameter);
    RegisterMessageHandler(
        ClassID(AnimatorOverrideController), kOnDidModifyMotion,
        [](Object* receiver, int, MessageData&)
        { static_cast<AnimatorOverrideController*>(receiver)->ClearAnimationSetBindings(); },
        MessageIdentifier::kNoParameter);
}

template <class TransferFunction>
void AnimatorOverrideController::Transfer(TransferFunction& transfer)
{
    // A remap transfer skips the name and visits just the two members that hold object references.
    if constexpr (!Kinemot::kIsRemap<TransferFunction>)
    {
        transfer.Transfer(m_Name, "m_Name");
        transfer.Align();
    }
    transfer.Transfer(m_Controller, "m_Controller");
    transfer.Transfer(m_Clips, "m_Clips");
}

VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(AnimatorOverrideController)

void AnimatorOverrideController::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    // The link to the base is what lets its change messages arrive here. It is made before the
    // users are notified.
    if (RuntimeAnimatorController* base = m_Controller)
        base->GetUsers().AddUser(m_BaseUserNode);
    NotifyUsers();
}

void AnimatorOverrideController::CleanupBeforeDestroy()
{
    m_BaseUserNode.Clear();
    Super::CleanupBeforeDestroy();
}

void AnimatorOverrideController::SetBaseController(RuntimeAnimatorController* controller)
{
    // Unlinks from the old base first, so that its later changes no longer reach this controller.
    // Null is accepted and leaves the controller without a base.
    m_BaseUserNode.Clear();
    m_Controller = controller;
    ClearAnimationSetBindings();
    if (controller != nullptr)
        controller->GetUsers().AddUser(m_BaseUserNode);
    NotifyUsers();
}

void AnimatorOverrideController::OnBaseModified()
{
    ClearAnimationSetBindings();
    NotifyUsers();
}

const Kinemot::ControllerConstant* AnimatorOverrideController::GetControllerConstant()
{
    RuntimeAnimatorController* base = m_Controller;
    return base != nullptr ? base->GetControllerConstant() : nullptr;
}

const AnimationSetBindings* AnimatorOverrideController::GetAnimationSetBindings()
{
    // Without a usable base the rebuild leaves null, so each call tries again until there is one.
    // The returned set is valid only until the next clear.
    if (m_AnimationSet == nullptr)
        RebuildAnimationSetBindings();
    return m_AnimationSet;
}

const std::vector<PPtr<AnimationClip>>& AnimatorOverrideController::GetAnimationClips()
{
    RuntimeAnimatorController* base = m_Controller;
    // The base may itself be an override controller. Its list then already contains its
    // replacements, and the entries here must name those as their originals.
    const std::vector<PPtr<AnimationClip>>& played = base != nullptr ? base->GetAnimationClips() : NoClips();
    // The returned reference points at this member, so the next call overwrites what an earlier
    // caller still holds.
    m_EffectiveClips.clear();
    m_EffectiveClips.reserve(played.size());
    for (const PPtr<AnimationClip>& clip : played)
    {
        const AnimationClipOverride* entry = FindOverride(m_Clips, clip);
        // An override that does not resolve leaves the original in place. With base clips [A, B,
        // C], A to X, and B to a missing clip, the result is [X, B, C].
        AnimationClip* replacement = entry != nullptr ? (AnimationClip*)entry->m_OverrideClip : nullptr;
        m_EffectiveClips.push_back(replacement != nullptr ? entry->m_OverrideClip : clip);
    }
    return m_EffectiveClips;
}

std::vector<PPtr<AnimationClip>> AnimatorOverrideController::CopyAnimationClips()
{
    RuntimeAnimatorController* base = m_Controller;
    // A copy, so the substitution below leaves the base's own list alone. For base clips [A, B, C]
    // with B's override missing, the second entry becomes that unresolved reference instead of B.
    std::vector<PPtr<AnimationClip>> clips = base != nullptr ? base->GetAnimationClips() : NoClips();
    for (PPtr<AnimationClip>& clip : clips)
        if (const AnimationClipOverride* entry = FindOverride(m_Clips, clip))
            clip = entry->m_OverrideClip;
    return clips;
}

std::string AnimatorOverrideController::GetNameFromHash(uint32_t hash)
{
    RuntimeAnimatorController* base = m_Controller;
    return base != nullptr ? base->GetNameFromHash(hash) : std::string();
}

const std::vector<PPtr<ScriptBehaviour>>& AnimatorOverrideController::GetStateMachineBehaviours()
{
    // Returned by reference when there is no base, hence static.
    static const std::vector<PPtr<ScriptBehaviour>> none;
    RuntimeAnimatorController* base = m_Controller;
    return base != nullptr ? base->GetStateMachineBehaviours() : none;
}

const AnimatorBehaviourDescription& AnimatorOverrideController::GetStateMachineBehaviourVectorDescription()
{
    static const AnimatorBehaviourDescription none;
    RuntimeAnimatorController* base = m_Controller;
    return base != nullptr ? base->GetStateMachineBehaviourVectorDescription() : none;
}

bool AnimatorOverrideController::IsMultiThreadedStateMachine() const
{
    RuntimeAnimatorController* base = m_Controller;
    return base != nullptr && base->IsMultiThreadedStateMachine();
}

void AnimatorOverrideController::RebuildAnimationSetBindings()
{
    // Releases a set that is still there, since the assignment at the end would otherwise lose the
    // only pointer to it.
    ClearAnimationSetBindings();
    RuntimeAnimatorController* base = m_Controller;
    const Kinemot::ControllerConstant* controller = base != nullptr ? base->GetControllerConstant() : nullptr;
    // Without a usable base nothing is built, and the overrides stay: they
    // are the user's, and may live in a loaded file's image.
    if (controller == nullptr)
        return;
    UpdateClipDependencies();
    m_AnimationSet = BuildAnimationSetBindings(controller, GetAnimationClips(), m_SetAllocator);
}

void AnimatorOverrideController::ClearAnimationSetBindings()
{
    // Also reached with no set built. A set must go back to the allocator it was built with, and
    // the null afterwards is what makes GetAnimationSetBindings build a new one.
    DestroyAnimationSetBindings(m_AnimationSet, m_SetAllocator);
    m_AnimationSet = nullptr;
}

VANTU_IMPLEMENT_OBJECT_CLASS(AnimatorOverrideController, "AnimatorOverrideController")
