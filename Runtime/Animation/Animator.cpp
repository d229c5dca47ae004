#include "Runtime/Animation/Animator.h"

#include <type_traits>

#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimatorOverrideController.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/AnimationRuntime/AvatarConstant.h"
#include "Runtime/AnimationRuntime/CRC32.h"
#include "Runtime/AnimationRuntime/HumanNames.h"
#include "Runtime/AnimationRuntime/RuntimeMemory.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Serialize/ObjectPointerTransfer.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/VirtualTransfers.h"

namespace
{
constexpr int kAnimatorVersion = 3;
// Stored on the two flags as files carry them.
constexpr uint32_t kFlagFieldMeta = 0x800000;

// The avatar or the controller changed: the runtime records built from it
// are stale, so the binding is released and made again on next use.
void HandleDidModify(Object* receiver, int, MessageData&)
{
    static_cast<Animator*>(receiver)->Unbind();
}
}  // namespace

Animator::Animator(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode),
      m_CullingMode(kCullAlwaysAnimate),
      m_UpdateMode(kUpdateNormal),
      m_ApplyRootMotion(false),
      m_LinearVelocityBlending(false),
      m_AllowConstantClipSamplingOptimization(true),
      m_Speed(1.0f),
      m_HasTransformHierarchy(true),
      m_Bound(false),
      m_AvatarNode(this),
      m_ControllerNode(this)
{
}

void Animator::Reset()
{
    Super::Reset();
    m_CullingMode = kCullAlwaysAnimate;
    m_UpdateMode = kUpdateNormal;
    m_ApplyRootMotion = false;
    m_HasTransformHierarchy = true;
}

template <class TransferFunction>
void Animator::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (ObjectPointerTransferDetail::kIsRemapping<TransferFunction>)
    {
        transfer.Transfer(m_Avatar, "m_Avatar");
        transfer.Transfer(m_Controller, "m_Controller");
    }
    else
    {
        transfer.SetVersion(kAnimatorVersion);
        transfer.Transfer(m_Avatar, "m_Avatar");
        transfer.Transfer(m_Controller, "m_Controller");
        transfer.Transfer(m_CullingMode, "m_CullingMode");
        transfer.Transfer(m_UpdateMode, "m_UpdateMode");
        transfer.Transfer(m_ApplyRootMotion, "m_ApplyRootMotion", kFlagFieldMeta);
        transfer.Transfer(m_LinearVelocityBlending, "m_LinearVelocityBlending", kFlagFieldMeta);
        if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
        {
            // Version 2 and older stored a physics flag in place of the mode.
            if (transfer.IsVersionAtMost(2))
            {
                bool animatePhysics = false;
                transfer.Transfer(animatePhysics, "m_AnimatePhysics");
                m_UpdateMode = animatePhysics ? kUpdateFixed : kUpdateNormal;
            }
        }
        transfer.Align();
        transfer.Transfer(m_HasTransformHierarchy, "m_HasTransformHierarchy", kFlagFieldMeta);
        transfer.Transfer(m_AllowConstantClipSamplingOptimization, "m_AllowConstantClipSamplingOptimization");
        transfer.Align();
    }
}

RuntimeAnimatorController* Animator::GetController() const
{
    return m_Controller;
}

void Animator::SetController(RuntimeAnimatorController* controller)
{
    Unbind();
    m_Controller = controller;
}

int32_t Animator::StringToHash(const std::string& text)
{
    return (int32_t)Kinemot::ComputeCRC32(text.data(), text.size());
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

VANTU_INSTANTIATE_TRANSFER(Animator)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(Animator)
VANTU_IMPLEMENT_OBJECT_CLASS(Animator, "Animator")
