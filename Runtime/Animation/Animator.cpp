#include "Runtime/Animation/Animator.h"

#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimatorOverrideController.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/AnimationRuntime/AvatarConstant.h"
#include "Runtime/AnimationRuntime/CRC32.h"
#include "Runtime/AnimationRuntime/HumanNames.h"
#include "Runtime/AnimationRuntime/RuntimeMemory.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"

namespace
{
// The avatar or the controller changed: the runtime records built from it
// are stale, so the binding is released and made again on next use.
void HandleDidModify(Object* receiver, int, MessageData&)
{
    static_cast<Animator*>(receiver)->Unbind();
}
}  // namespace

Animator::Animator(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_HasTransformHierarchy(true), m_Bound(false), m_AvatarNode(this), m_ControllerNode(this)
{
}

void Animator::InitializeClass()
{
    RegisterMessageHandler(ClassID(Animator), kOnDidModifyAvatar, HandleDidModify, MessageIdentifier::kNoParameter);
    RegisterMessageHandler(ClassID(Animator), kOnDidModifyMotion, HandleDidModify, MessageIdentifier::kNoParameter);
    RegisterMessageHandler(ClassID(Animator), kOnDidModifyAnimatorController, HandleDidModify,
                           MessageIdentifier::kNoParameter);
    // The controllers' handlers register with the animator's: the module's
    // classes are initialised together.
    AnimatorController::InitializeClass();
    AnimatorOverrideController::InitializeClass();
    Kinemot::RegisterAnimationFieldRenames();
    Kinemot::BuildCRC32Table();
    Kinemot::BuildCurveNameTable();
    Kinemot::BuildHumanTraitNames();
}

void Animator::CleanupClass()
{
    Kinemot::ClearHumanTraitNames();
}

void Animator::CleanupBeforeDestroy()
{
    Unbind();
    Super::CleanupBeforeDestroy();
}

void Animator::SetAvatar(Avatar* avatar)
{
    Unbind();
    m_Avatar = avatar;
}

Avatar* Animator::GetAvatar() const
{
    return m_Avatar;
}

void Animator::Bind()
{
    if (m_Bound)
        return;
    if (Avatar* avatar = m_Avatar)
        avatar->GetObjectUsers().AddUser(m_AvatarNode);
    m_Bound = true;
}

void Animator::Unbind()
{
    m_AvatarNode.Clear();
    m_ControllerNode.Clear();
    m_Bound = false;
}

const Kinemot::AvatarConstant* Animator::GetAvatarConstantForBinding()
{
    Bind();
    Avatar* avatar = m_Avatar;
    return avatar != nullptr ? avatar->GetAsset() : nullptr;
}

const Kinemot::SkeletonPose* Animator::BuildSkeletonPose(Kinemot::SkeletonPose*& temporary)
{
    // No evaluation has produced an output pose yet.
    temporary = nullptr;
    return nullptr;
}

void Animator::FreeTemporaryPose(Kinemot::SkeletonPose* pose)
{
    Kinemot::memory::KinemotAllocator allocator(kMemTempAlloc);
    Kinemot::ReleaseSkeletonPose(pose, allocator);
}

VANTU_IMPLEMENT_OBJECT_CLASS(Animator, "Animator")
