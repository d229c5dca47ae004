#include "Runtime/Animation/Animator.h"

#include <algorithm>
#include <type_traits>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimatorGenericBindings.h"
#include "Runtime/Animation/AnimatorManager.h"
#include "Runtime/Animation/AnimatorOverrideController.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/AnimationRuntime/AnimatorBatch.h"
#include "Runtime/AnimationRuntime/AvatarConstant.h"
#include "Runtime/AnimationRuntime/AvatarEvaluation.h"
#include "Runtime/AnimationRuntime/CRC32.h"
#include "Runtime/AnimationRuntime/ClipSetBuilder.h"
#include "Runtime/AnimationRuntime/HumanNames.h"
#include "Runtime/AnimationRuntime/RuntimeMemory.h"
#include "Runtime/AnimationRuntime/StateMachineBehaviourMessages.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/ObjectPointerTransfer.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/VirtualTransfers.h"
#include "Runtime/Startup/IAnimation.h"

namespace
{
constexpr int kAnimatorVersion = 3;
// Stored on the two flags as files carry them.
constexpr uint32_t kFlagFieldMeta = 0x800000;
// The game object's supported-message bit of a script with "OnAnimatorMove".
constexpr uint32_t kSupportsAnimatorMove = 64;
// And of one with "OnAnimatorIK".
constexpr uint32_t kSupportsAnimatorIK = 128;

// The avatar or the controller changed: the runtime records built from it
// are stale, so the binding is released and made again on next use.
void HandleDidModify(Object* receiver, int, MessageData&)
{
    static_cast<Animator*>(receiver)->Unbind();
}
void HandleTransformChanged(Object* receiver, int, MessageData& data)
{
    static_cast<Animator*>(receiver)->OnTransformChanged(data.GetData<int>());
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
      m_ControllerNode(this),
      m_FrameListIndex(-1),
      m_FixedListIndex(-1),
      m_Visible(true),
      m_RuntimeAllocator(label),
      m_EvaluationConstant(nullptr),
      m_GenericBindings(nullptr),
      m_AvatarBindings(nullptr)
{
}

Animator::~Animator()
{
    ReleaseRuntimeData();
}

void Animator::Deactivate(int mode)
{
    ReleaseRuntimeData();
    Super::Deactivate(mode);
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
    RemoveFromManager();
    m_Controller = controller;
    if (IsAddedToManager())
        AddToManager();
}

int32_t Animator::StringToHash(const std::string& text)
{
    return (int32_t)Kinemot::ComputeCRC32(text.data(), text.size());
}

void Animator::InitializeClass()
{
    RegisterMessageHandler(ClassID(Animator), kOnDidModifyAvatar, HandleDidModify, MessageIdentifier::kNoParameter);
    RegisterMessageHandler(ClassID(Animator), kOnTransformChanged, HandleTransformChanged,
                           MessageIdentifier::kIntParameter);
    RegisterMessageHandler(ClassID(Animator), kOnDidModifyMotion, HandleDidModify, MessageIdentifier::kNoParameter);
    RegisterMessageHandler(ClassID(Animator), kOnDidModifyAnimatorController, HandleDidModify,
                           MessageIdentifier::kNoParameter);
    // The controllers' handlers register with the animator's: the module's
    // classes are initialised together.
    CreateAnimatorManager();
    AnimatorController::InitializeClass();
    AnimatorOverrideController::InitializeClass();
    Kinemot::RegisterAnimationFieldRenames();
    Kinemot::BuildCRC32Table();
    Kinemot::BuildCurveNameTable();
    Kinemot::BuildHumanTraitNames();
}

void Animator::CleanupClass()
{
    DestroyAnimatorManager();
    Kinemot::ClearHumanTraitNames();
}

void Animator::CleanupBeforeDestroy()
{
    // The manager must never hold a destroyed animator.
    RemoveFromManager();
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
    ReleaseRuntimeData();
}

void Animator::BuildRuntimeData()
{
    Vantu::GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return;
    ReleaseRuntimeData();
    Bind();
    Avatar* avatar = m_Avatar;
    Transform& root = *gameObject->GetTransform();
    Kinemot::xform avatarX;
    const Vector3f position = root.GetPosition();
    const Quaternionf rotation = root.GetRotation();
    const Vector3f scale = root.GetWorldScaleLossy();
    avatarX.t = {position.x, position.y, position.z, 0};
    avatarX.q = {rotation.x, rotation.y, rotation.z, rotation.w};
    avatarX.s = {scale.x, scale.y, scale.z, 1};
    const Kinemot::AvatarConstant* constant = avatar != nullptr ? avatar->GetAsset() : nullptr;
    if (!Kinemot::BindAvatarRecords(m_Records, constant, m_HasTransformHierarchy, avatarX, m_RuntimeAllocator))
        return;
    if (constant != nullptr)
        m_AvatarBindings = m_HasTransformHierarchy ? CreateAvatarBindings(root, *constant)
                                                   : CreateOptimizedAvatarBindings(root, *constant);

    RuntimeAnimatorController* controller = m_Controller;
    if (controller == nullptr)
        return;
    controller->GetUsers().AddUser(m_ControllerNode);
    const Kinemot::ControllerConstant* controllerConstant = controller->GetControllerConstant();
    const AnimationSetBindings* set = controller->GetAnimationSetBindings();
    // Without a set (a controller without clips data, or one refused by the
    // set builder) the animator stays unready.
    if (controllerConstant == nullptr || set == nullptr || set->animationSet == nullptr)
        return;
    m_GenericBindings =
        m_HasTransformHierarchy
            ? CreateAnimatorGenericBindings(*set, root, m_Records.m_AvatarConstant, controllerConstant,
                                            m_AllowConstantClipSamplingOptimization, m_RuntimeAllocator)
            : CreateOptimizedAnimatorGenericBindings(*set, root, m_Records.m_AvatarConstant, controllerConstant,
                                                     m_AllowConstantClipSamplingOptimization, m_RuntimeAllocator);
    if (m_GenericBindings == nullptr)
        return;
    if (!Kinemot::BindControllerRecords(m_Records, *controllerConstant, *set->animationSet,
                                        *m_GenericBindings->valueConstant, m_GenericBindings->defaultValues, true,
                                        m_RuntimeAllocator))
        return;
    // The bindings' layout: their values, defaults and node slots.
    m_EvaluationConstant = m_GenericBindings->layout;
    m_Evaluation = Kinemot::MakeAnimatorEvaluation(m_Records, *m_EvaluationConstant);
}

void Animator::ReleaseRuntimeData()
{
    SyncJobFence(m_JobFence);
    m_Evaluation = Kinemot::AnimatorEvaluation();
    m_EvaluationConstant = nullptr;
    DestroyAnimatorGenericBindings(m_GenericBindings);
    m_GenericBindings = nullptr;
    DestroyAvatarBindings(m_AvatarBindings);
    m_AvatarBindings = nullptr;
    Kinemot::UnbindRecords(m_Records, m_RuntimeAllocator);
    m_Records = Kinemot::AnimatorRecords();
    m_EventClips.clear();
    m_AvatarNode.Clear();
    m_ControllerNode.Clear();
    m_Bound = false;
}

bool Animator::IsReady() const
{
    return m_Records.m_AvatarMemory != nullptr && !m_Records.m_AvatarMemory->m_ControllerMemory.IsNull() &&
           m_EvaluationConstant != nullptr;
}

const Kinemot::StateMachineMemory* Animator::ValidateLayer(int layer, uint32_t* stateMachineIndex)
{
    if (!IsReady() || m_Records.m_ControllerConstant == nullptr)
        return nullptr;
    const Kinemot::ControllerConstant& controller = *m_Records.m_ControllerConstant;
    if (layer < 0 || (uint32_t)layer >= controller.m_LayerArray.size())
    {
        ErrorStringObject("Invalid Layer Index", GetInstanceID());
        return nullptr;
    }
    const uint32_t index = controller.m_LayerArray[(size_t)layer]->m_StateMachineIndex;
    const Kinemot::ControllerMemory& memory = *m_Records.m_AvatarMemory->m_ControllerMemory;
    // The controller was validated when it was read; a layer without a state
    // machine of its own has nothing to tell.
    if (index >= memory.m_StateMachineCount || index >= controller.m_StateMachineArray.size())
        return nullptr;
    *stateMachineIndex = index;
    return memory.m_StateMachineMemory[index].Get();
}

bool Animator::GetStateInfo(int layer, int which, Kinemot::AnimatorStateInfo& info)
{
    uint32_t machineIndex = 0;
    const Kinemot::StateMachineMemory* machine = ValidateLayer(layer, &machineIndex);
    if (machine == nullptr)
        return false;
    uint32_t state;
    float time, length;
    switch (which)
    {
        case 0:
            state = machine->m_CurrentStateIndex;
            time = machine->m_CurrentStatePreviousTime;
            length = machine->m_CurrentStateDuration;
            break;
        case 1:
            if (!machine->m_InTransition)
                return false;
            state = machine->m_NextStateIndex;
            time = machine->m_NextStatePreviousTime;
            length = machine->m_NextStateDuration;
            break;
        case 2:
            state = machine->m_ExitStateIndex;
            time = 1.0f;
            length = machine->m_ExitStateDuration;
            break;
        default:
            return false;
    }
    const Kinemot::StateMachineConstant& constant = *m_Records.m_ControllerConstant->m_StateMachineArray[machineIndex];
    if (state >= constant.m_StateConstantArray.size())
        return false;
    const Kinemot::StateConstant& found = *constant.m_StateConstantArray[state];
    info.m_Name = (int32_t)found.m_NameID;
    info.m_Path = (int32_t)found.m_PathID;
    info.m_FullPath = (int32_t)found.m_FullPathID;
    info.m_NormalizedTime = time;
    info.m_Length = length;
    info.m_Tag = (int32_t)found.m_TagID;
    info.m_Loop = found.m_Loop ? 1 : 0;
    return true;
}

bool Animator::IsInTransition(int layer)
{
    uint32_t machineIndex = 0;
    const Kinemot::StateMachineMemory* machine = ValidateLayer(layer, &machineIndex);
    return machine != nullptr && machine->m_InTransition;
}

void Animator::AddToManager()
{
    if (AnimatorManager* manager = GetAnimatorManager())
        if (m_FrameListIndex == -1 && m_FixedListIndex == -1)
            manager->AddAnimator(*this);
}

void Animator::RemoveFromManager()
{
    if (AnimatorManager* manager = GetAnimatorManager())
        manager->RemoveAnimator(*this);
}

void Animator::SetUpdateMode(int32_t mode)
{
    m_UpdateMode = mode;
    // The mode chooses the list.
    if (m_FrameListIndex != -1 || m_FixedListIndex != -1)
    {
        RemoveFromManager();
        AddToManager();
    }
}

void Animator::PrepareFrameInput(float deltaTime)
{
    SyncJobFence(m_JobFence);
    m_Evaluation.m_AvatarInput->m_LinearVelocityBlending = m_LinearVelocityBlending;
    Kinemot::BeginAnimatorFrame(m_Evaluation, m_Speed * deltaTime);
    m_Records.m_AvatarMemory->m_SkeletonPoseOutputReady = false;
}

void Animator::FireClipEvents()
{
    if (!IsReady() || m_Records.m_AvatarWorkspace == nullptr ||
        m_Records.m_AvatarWorkspace->m_ControllerWorkspace == nullptr)
        return;
    if (m_EventClips.empty())
        if (RuntimeAnimatorController* controller = m_Controller)
            m_EventClips = controller->GetAnimationClips();
    // The animator's own speed runs the state time backwards as a negative
    // clip speed does; either one alone reverses the walk.
    const bool backwards = m_Records.m_AvatarInput->m_DeltaTime < 0.0f;
    for (uint32_t i = 0; IsReady(); ++i)
    {
        // Read afresh every entry: a handler may have released the workspace.
        const Kinemot::ControllerWorkspace& workspace = *m_Records.m_AvatarWorkspace->m_ControllerWorkspace;
        if (i >= workspace.m_ClipInfoCount || i >= workspace.m_ClipInfoCapacity)
            break;
        const Kinemot::ClipInfoSlot slot = workspace.m_ClipInfoSlots[i];
        if (slot.m_ClipIndex < 0 || size_t(slot.m_ClipIndex) >= m_EventClips.size())
            continue;
        AnimationClip* clip = m_EventClips[size_t(slot.m_ClipIndex)];
        if (clip == nullptr || !clip->HasAnimationEvents())
            continue;
        Kinemot::AnimatorStateInfo stateInfo;
        bool found = false;
        for (int which = 0; which < 3 && !found; ++which)
            found =
                GetStateInfo(slot.m_LayerIndex, which, stateInfo) && uint32_t(stateInfo.m_FullPath) == slot.m_StateID;
        if (!found)
            stateInfo = Kinemot::AnimatorStateInfo();
        const AnimatorClipInfo clipInfo{clip->GetInstanceID(), slot.m_Weight};
        clip->FireAnimationEvents(*this, &stateInfo, &clipInfo, slot.m_PreviousTime, slot.m_Time, slot.m_FirstEval != 0,
                                  (slot.m_TimeScale < 0.0f) != backwards);
    }
}

void Animator::ApplyRootMotion()
{
    Vantu::GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr)
        return;
    bool scripted = false;
    if ((gameObject->GetSupportedMessages() & kSupportsAnimatorMove) != 0)
    {
        MessageData data;
        gameObject->SendMessageAny(kOnAnimatorMove, data);
        scripted = true;
        if (!IsReady())
            return;
    }
    // A script that handles the move places the root itself.
    if (!scripted)
    {
        if (m_ApplyRootMotion)
            SendBuiltinMove(*gameObject->GetTransform());
        if (!IsReady())
            return;
        if (m_GenericBindings != nullptr && HasRootTransformValues(*m_GenericBindings, m_ApplyRootMotion))
            WriteRootTransformValues(*m_GenericBindings, *m_Records.m_AvatarOutput->m_DynamicValuesOutput,
                                     *gameObject->GetTransform(), m_ApplyRootMotion);
    }
    // The next frame's root motion starts from where the root now is.
    OnTransformChanged(kPositionChanged | kRotationChanged);
    Kinemot::ControllerMemory* memory = m_Records.m_AvatarMemory->m_ControllerMemory.Get();
    if (memory->m_FirstEval == 1)
        memory->m_FirstEval = 2;
}

void Animator::SendBuiltinMove(Transform& root)
{
    // The root still stands where the last frame left it, so the avatar's
    // advance since then is this frame's move.
    const Kinemot::xform& avatarX = m_Records.m_AvatarMemory->m_AvatarX;
    const Vector3f target(avatarX.t.x, avatarX.t.y, avatarX.t.z);
    const Vector3f delta = target - root.GetPosition();
    const Quaternionf rotation = NormalizedPoseRotation(avatarX.q);
    const Kinemot::MotionOutput* motion = m_Records.m_AvatarOutput->m_MotionOutput;
    AnimatorRootMotion record{{delta.x, delta.y, delta.z},
                              {rotation.x, rotation.y, rotation.z, rotation.w},
                              motion != nullptr ? motion->m_GravityWeight : 0.0f,
                              false};
    MessageData data;
    data.SetData(&record, MessageIdentifier::kRootMotionParameter);
    root.GetGameObject()->SendMessageAny(kOnAnimatorMoveBuiltin, data);
    if (!record.handled && IsReady())
        root.SetPositionAndRotation(target, rotation);
}

uint32_t Animator::GetSupportedMessages()
{
    return kSupportsTransformChanged;
}

void Animator::OnTransformChanged(int mask)
{
    Vantu::GameObject* gameObject = GetGameObject();
    if (m_Records.m_AvatarMemory == nullptr || gameObject == nullptr)
        return;
    Transform& root = *gameObject->GetTransform();
    Kinemot::xform& avatarX = m_Records.m_AvatarMemory->m_AvatarX;
    if ((mask & kPositionChanged) != 0)
    {
        const Vector3f position = root.GetPosition();
        avatarX.t = {position.x, position.y, position.z, 0};
    }
    if ((mask & kRotationChanged) != 0)
    {
        const Quaternionf rotation = root.GetRotation();
        avatarX.q = {rotation.x, rotation.y, rotation.z, rotation.w};
    }
    if ((mask & kScaleChanged) != 0)
    {
        const Vector3f scale = root.GetWorldScaleLossy();
        avatarX.s = {scale.x, scale.y, scale.z, 1};
    }
}

bool Animator::IsHumanoid() const
{
    return IsReady() && m_Records.m_AvatarConstant != nullptr && m_Records.m_AvatarWorkspace != nullptr &&
           Kinemot::IsHumanoidEvaluation(*m_Records.m_AvatarConstant, *m_Records.m_AvatarWorkspace);
}

void Animator::CallIKPass(int layer)
{
    Vantu::GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr || (gameObject->GetSupportedMessages() & kSupportsAnimatorIK) == 0)
        return;
    MessageData data;
    data.SetData(layer, MessageIdentifier::kIntParameter);
    gameObject->SendMessageAny(kOnAnimatorIK, data);
}

void Animator::WritePose()
{
    Vantu::GameObject* gameObject = GetGameObject();
    if (m_GenericBindings == nullptr || gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return;
    const Kinemot::ValueArray& values = *m_Records.m_AvatarOutput->m_DynamicValuesOutput;
    Transform& root = *gameObject->GetTransform();
    if (m_HasTransformHierarchy)
        WriteTransformValues(*m_GenericBindings, values, &root);
    WriteFloatValues(*m_GenericBindings, values);
    if (IsReady())
        WriteObjectValues(*m_GenericBindings, values);
    if (m_HasTransformHierarchy)
        SendPendingTransformChanges(root);
    if (IsReady() && m_Records.m_AvatarInput->m_DeltaTime != 0.0f)
        m_Records.m_AvatarMemory->m_FirstEval = false;
}

bool Animator::EnsureReady()
{
    if (!IsReady())
        BuildRuntimeData();
    return IsReady();
}

int Animator::FindParameter(int32_t id, uint32_t type, uint32_t& index)
{
    if (!IsReady() || m_Records.m_ControllerConstant == nullptr)
        return kParameterAnimatorNotReady;
    const Kinemot::ValueArrayConstant* parameters = m_Records.m_ControllerConstant->m_Values.Get();
    const int32_t found = Kinemot::FindValueIndex(parameters, (uint32_t)id);
    if (found < 0)
        return kParameterDoesNotExist;
    const Kinemot::ValueConstant& parameter = parameters->m_ValueArray[(size_t)found];
    if (parameter.m_Type != type)
        return kParameterTypeMismatch;
    const Kinemot::AnimationSet* set = m_Records.m_AnimationSet;
    if (set != nullptr && set->m_ValueMap != nullptr && (uint32_t)found < set->m_ValueMapSize &&
        set->m_ValueMap[found] >= 0)
        return kParameterControlledByCurve;
    index = parameter.m_Index;
    return kParameterWritten;
}

int Animator::SetBoolOfType(int32_t id, bool value, bool trigger)
{
    uint32_t index = 0;
    const int status = FindParameter(id, trigger ? Kinemot::kTriggerType : Kinemot::kBoolType, index);
    if (status != kParameterWritten)
        return status;
    Kinemot::ValueArray& values = *m_Records.m_AvatarMemory->m_ControllerMemory->m_Values.Get();
    if (index >= values.m_BoolCount)
        return kParameterDoesNotExist;
    values.m_BoolValues[index] = value ? 1 : 0;
    return kParameterWritten;
}

int Animator::SetBool(int32_t id, bool value)
{
    return SetBoolOfType(id, value, false);
}

int Animator::SetInteger(int32_t id, int32_t value)
{
    uint32_t index = 0;
    const int status = FindParameter(id, Kinemot::kIntType, index);
    if (status != kParameterWritten)
        return status;
    Kinemot::ValueArray& values = *m_Records.m_AvatarMemory->m_ControllerMemory->m_Values.Get();
    if (index >= values.m_IntCount)
        return kParameterDoesNotExist;
    values.m_IntValues[index] = value;
    return kParameterWritten;
}

int Animator::Report(const std::string& name, int status)
{
    const char* format = status == kParameterTypeMismatch        ? "Parameter type '%s' does not match."
                         : status == kParameterDoesNotExist      ? "Parameter '%s' does not exist."
                         : status == kParameterControlledByCurve ? "Parameter '%s' is controlled by a curve."
                                                                 : nullptr;
    if (format == nullptr)
        return status;
    const uint64_t key = (uint64_t)(uint32_t)StringToHash(name) << 32 | (uint32_t)status;
    if (std::find(m_ReportedStatuses.begin(), m_ReportedStatuses.end(), key) != m_ReportedStatuses.end())
        return status;
    m_ReportedStatuses.push_back(key);
    LogMessage(Format(format, name.c_str()), 0, __FILE__, __LINE__, kLogModeWarning, GetInstanceID());
    return status;
}

int Animator::SetBool(const std::string& name, bool value)
{
    return Report(name, SetBool(StringToHash(name), value));
}

int Animator::SetInteger(const std::string& name, int32_t value)
{
    return Report(name, SetInteger(StringToHash(name), value));
}

int Animator::SetTrigger(const std::string& name)
{
    return Report(name, SetTrigger(StringToHash(name)));
}

int Animator::ResetTrigger(const std::string& name)
{
    return Report(name, ResetTrigger(StringToHash(name)));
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
