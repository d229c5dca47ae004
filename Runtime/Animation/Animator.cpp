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
#include "Runtime/AnimationRuntime/SkeletonPose.h"
#include "Runtime/AnimationRuntime/StateMachine.h"
#include "Runtime/AnimationRuntime/StateMachineBehaviourMessages.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/GameObjects/CloneObject.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Mono/ScriptBehaviour.h"
#include "Runtime/Mono/ScriptManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Renderers/Renderer.h"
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
void HandleComponentAdded(Object* receiver, int, MessageData& data)
{
    static_cast<Animator*>(receiver)->OnComponentAdded(data.GetData<Object*>());
}

// The behaviour's class asks for one instance that every animator shares.
bool IsSharedBetweenAnimators(ScriptBehaviour& behaviour)
{
    ScriptManager* manager = GetScriptManagerPtr();
    ScriptingClass* klass = behaviour.GetClass();
    ScriptingClass* shared = manager != nullptr ? manager->GetCommonClasses().sharedBetweenAnimatorsAttribute : nullptr;
    return klass != nullptr && shared != nullptr && ScriptingClassHasAttribute(klass, shared);
}

// The clones are the animator's own: never saved, never shown.
constexpr int kBehaviourCloneHideFlags = 61;

// Message ids in delivery order.
constexpr uint32_t kBehaviourMessageOrder[] = {Kinemot::kOnStateEnter, Kinemot::kOnStateExit, Kinemot::kOnStateUpdate,
                                               Kinemot::kOnStateMove, Kinemot::kOnStateIK};

// Restores the destruction rule of the calling code on every way out.
struct ForbidImmediateDestroy
{
    bool previous = IsImmediateDestroyForbidden();
    ForbidImmediateDestroy() { SetImmediateDestroyForbidden(true); }
    ~ForbidImmediateDestroy() { SetImmediateDestroyForbidden(previous); }
};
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
      m_Visible(false),
      m_RuntimeAllocator(label),
      m_EvaluationConstant(nullptr),
      m_GenericBindings(nullptr),
      m_AvatarBindings(nullptr),
      m_StateMachineOnWorkerThread(true)
{
}

Animator::~Animator()
{
    ReleaseRuntimeData();
    ReleaseCullingRenderers();
}

void Animator::Deactivate(int mode)
{
    Super::Deactivate(mode);
    ReleaseRuntimeData();
    ReleaseCullingRenderers();
}

void Animator::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    // A mode changed while listed takes effect here: the animator moves to
    // the list its mode selects.
    const bool wantsFixed = m_UpdateMode == kUpdateFixed;
    if ((wantsFixed && m_FixedListIndex == -1) || (!wantsFixed && m_FrameListIndex == -1))
        RemoveFromManager();
    BuildRuntimeData();
    CollectCullingRenderers();
    const bool listed = m_FrameListIndex != -1 || m_FixedListIndex != -1;
    const bool belongs = HasController() && IsAddedToManager();
    if (listed && !belongs)
        RemoveFromManager();
    else if (!listed && belongs)
        AddToManager();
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
    return StringToHash(text.data(), text.size());
}

int32_t Animator::StringToHash(const char* text, size_t size)
{
    return (int32_t)Kinemot::ComputeCRC32(text, size);
}

void Animator::InitializeClass()
{
    RegisterMessageHandler(ClassID(Animator), kOnDidModifyAvatar, HandleDidModify, MessageIdentifier::kNoParameter);
    RegisterMessageHandler(ClassID(Animator), kOnTransformChanged, HandleTransformChanged,
                           MessageIdentifier::kIntParameter);
    RegisterMessageHandler(ClassID(Animator), kOnDidModifyMotion, HandleDidModify, MessageIdentifier::kNoParameter);
    RegisterMessageHandler(ClassID(Animator), kOnDidModifyAnimatorController, HandleDidModify,
                           MessageIdentifier::kNoParameter);
    RegisterMessageHandler(ClassID(Animator), kOnDidAddComponent, HandleComponentAdded, ClassID(Component));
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
    // The manager must never hold a destroyed animator, nor a renderer its
    // listener.
    RemoveFromManager();
    Unbind();
    ReleaseCullingRenderers();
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
    m_Evaluation.m_HasTransformHierarchy = m_HasTransformHierarchy;
    CreateBehaviourInstances(*controller);
    m_Evaluation.m_MultiThreadedStateMachine = m_StateMachineOnWorkerThread;
}

void Animator::CreateBehaviourInstances(RuntimeAnimatorController& controller)
{
    DestroyBehaviourInstances();
    m_StateMachineOnWorkerThread = controller.IsMultiThreadedStateMachine();
    const std::vector<PPtr<ScriptBehaviour>>& sources = controller.GetStateMachineBehaviours();
    m_BehaviourInstances.reserve(sources.size());
    for (const PPtr<ScriptBehaviour>& source : sources)
    {
        int32_t id = source.GetInstanceID();
        Object* object = Object::IDToPointer(id);
        if (object != nullptr && object->IsDerivedFromClassID(ClassID(ScriptBehaviour)) &&
            !IsSharedBetweenAnimators(*static_cast<ScriptBehaviour*>(object)))
        {
            // Each animator keeps its own state in its own copy.
            Object* clone = CloneObject(*object);
            id = clone != nullptr && clone->IsDerivedFromClassID(ClassID(ScriptBehaviour)) ? clone->GetInstanceID() : 0;
            if (clone != nullptr)
                clone->SetHideFlags(kBehaviourCloneHideFlags);
        }
        m_BehaviourInstances.push_back(id);
    }
}

void Animator::DestroyBehaviourInstances()
{
    // Taken out first: destroying a clone may run script code that reaches
    // this animator again.
    std::vector<int32_t> instances;
    instances.swap(m_BehaviourInstances);
    for (int32_t id : instances)
    {
        Object* object = Object::IDToPointer(id);
        if (object == nullptr || !object->IsDerivedFromClassID(ClassID(ScriptBehaviour)) ||
            IsSharedBetweenAnimators(*static_cast<ScriptBehaviour*>(object)))
            continue;
        DestroyObjectHighLevel(object);
    }
}

Kinemot::StateMachineBehaviourList Animator::GetBehaviours()
{
    Kinemot::StateMachineBehaviourList list;
    list.m_InstanceIDs = m_BehaviourInstances.data();
    list.m_Count = uint32_t(m_BehaviourInstances.size());
    return list;
}

const Kinemot::StateMachineBehaviourVectorDescription* Animator::GetBehaviourDescription()
{
    RuntimeAnimatorController* controller = m_Controller;
    if (controller == nullptr)
        return nullptr;
    const AnimatorBehaviourDescription& description = controller->GetStateMachineBehaviourVectorDescription();
    static_assert(sizeof(AnimatorBehaviourDescription::Range) == sizeof(Kinemot::StateMachineBehaviourRange),
                  "the controller's ranges are read as the runtime's");
    m_BehaviourView.m_StateMachineBehaviourRanges.m_Count = uint32_t(description.m_StateMachineBehaviourRanges.size());
    m_BehaviourView.m_StateMachineBehaviourRanges.m_Data.Set(reinterpret_cast<Kinemot::StateMachineBehaviourRange*>(
        const_cast<AnimatorBehaviourDescription::Range*>(description.m_StateMachineBehaviourRanges.data())));
    m_BehaviourView.m_StateMachineBehaviourIndices.m_Count =
        uint32_t(description.m_StateMachineBehaviourIndices.size());
    m_BehaviourView.m_StateMachineBehaviourIndices.m_Data.Set(
        const_cast<uint32_t*>(description.m_StateMachineBehaviourIndices.data()));
    return &m_BehaviourView;
}

Kinemot::BehaviourMessageContext& Animator::OpenMessageContext()
{
    return Kinemot::BuildBehaviourMessageContext(m_MessageContext, *this);
}

bool Animator::SendBehaviourMessages(uint32_t mask)
{
    if (!IsReady() || m_BehaviourInstances.empty() || m_Records.m_AvatarMemory->m_ControllerMemory->m_FirstEval == 0)
        return false;
    const Kinemot::BehaviourMessageContext& context = OpenMessageContext();
    bool handled = false;
    const uint32_t machines = m_Records.m_ControllerConstant->m_StateMachineArray.size();
    for (uint32_t machine = 0; machine < machines && IsReady(); ++machine)
    {
        const uint32_t layers = m_Records.m_ControllerConstant->m_LayerArray.size();
        for (uint32_t layer = 0; layer < layers && IsReady(); ++layer)
        {
            if (m_Records.m_ControllerConstant->m_LayerArray[layer]->m_StateMachineIndex != machine)
                continue;
            for (int block = 0; block < 2 && IsReady(); ++block)
            {
                // Read afresh: a behaviour may have released the workspace.
                const Kinemot::ControllerWorkspace* workspace = m_Records.m_AvatarWorkspace->m_ControllerWorkspace;
                if (workspace == nullptr || machine >= workspace->m_StateMachineCount)
                    return handled;
                const Kinemot::StateMachineWorkspace& machineWorkspace = *workspace->m_StateMachineWorkspaces[machine];
                const Kinemot::StateBlock& state =
                    block == 0 ? machineWorkspace.m_CurrentBlock : machineWorkspace.m_NextBlock;
                const uint32_t flags = state.m_MessageFlags;
                const uint32_t stateID = state.m_ID;
                if (flags == Kinemot::kStateMessagesUndecided || (flags & mask) == 0)
                    continue;
                Kinemot::AnimatorStateInfo info;
                bool found = false;
                for (int which = 0; which < 3 && !found; ++which)
                    found = GetStateInfo(int(layer), which, info) && uint32_t(info.m_FullPath) == stateID;
                if (!found)
                    continue;
                for (uint32_t message : kBehaviourMessageOrder)
                {
                    if ((flags & mask & message) == 0)
                        continue;
                    if (!IsReady())
                        return handled;
                    handled = Kinemot::SendStateMessage(context, info, int32_t(layer), message) || handled;
                }
            }
        }
    }
    return handled;
}

void Animator::ReleaseRuntimeData()
{
    m_EventClips.clear();
    // Listeners (bindings of skinned meshes, events) drop what they hold.
    InvokeEvent(kRuntimeDataReleasedEvent);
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
    // A delivery still running reads the context: it keeps its sender, which
    // now reports the animator unbound, and loses its behaviours.
    m_MessageContext.m_Behaviours = Kinemot::StateMachineBehaviourList();
    DestroyBehaviourInstances();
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
    // Main-thread state machines run in EvaluateStateMachineOnMainThread,
    // with their behaviours' context.
    m_Evaluation.m_AvatarInput->m_MessageContext = nullptr;
    const bool multiThreaded = m_Evaluation.m_MultiThreadedStateMachine;
    m_Evaluation.m_MultiThreadedStateMachine = true;
    Kinemot::BeginAnimatorFrame(m_Evaluation, m_Speed * deltaTime);
    m_Evaluation.m_MultiThreadedStateMachine = multiThreaded;
    m_Records.m_AvatarMemory->m_SkeletonPoseOutputReady = false;
}

void Animator::EvaluateStateMachineOnMainThread()
{
    if (!IsReady() || m_StateMachineOnWorkerThread)
        return;
    Kinemot::AnimatorEvaluation& r = m_Evaluation;
    r.m_AvatarInput->m_MessageContext = &OpenMessageContext();
    Kinemot::UpdateStateMachines(r.m_AvatarConstant, *r.m_AvatarInput, r.m_AvatarOutput, *r.m_AvatarMemory,
                                 *r.m_AvatarWorkspace, r.m_ControllerConstant, r.m_EvaluationConstant->m_AnimationSet);
    // A behaviour may have released the records the input lived in.
    if (IsReady())
        m_Records.m_AvatarInput->m_MessageContext = nullptr;
}

void Animator::EvaluateControllerJob()
{
    // The job runs the state machines only when they are not the main
    // thread's; without a message context either way.
    Kinemot::EvaluateAnimator(m_Evaluation);
}

void Animator::EvaluatePoseJob()
{
    Kinemot::AvatarPassHumanPose(m_Evaluation);
}

void Animator::RetargetJob()
{
    Kinemot::AvatarPassIKAndRetarget(m_Evaluation);
}

void Animator::WritePoseJob()
{
    Kinemot::ControllerWorkspace* flags =
        m_Records.m_AvatarWorkspace != nullptr ? m_Records.m_AvatarWorkspace->m_ControllerWorkspace : nullptr;
    if (flags == nullptr || !flags->m_WriteOutPending)
        return;
    if (!m_HasTransformHierarchy)
    {
        // The pose goes to skinned meshes through the skin hook.
        Kinemot::AvatarPassWriteOut(m_Evaluation);
        return;
    }
    flags->m_WriteOutPending = false;
    Vantu::GameObject* gameObject = GetGameObject();
    if (m_GenericBindings == nullptr || gameObject == nullptr)
        return;
    const Kinemot::SkeletonPose* humanPose = m_Records.m_AvatarOutput->m_SkeletonPoseOutput;
    if (m_AvatarBindings != nullptr && humanPose != nullptr && IsHumanoid())
        WriteHumanPose(*m_AvatarBindings, *humanPose);
    WriteTransformValues(*m_GenericBindings, *m_Records.m_AvatarOutput->m_DynamicValuesOutput,
                         gameObject->GetTransform());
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
    bool behaviourMoved = false;
    {
        ForbidImmediateDestroy forbid;
        behaviourMoved = SendBehaviourMessages(Kinemot::kOnStateMove);
    }
    if (!IsReady())
        return;
    // A script or a behaviour that handles the move places the root itself.
    if (!scripted && !behaviourMoved)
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
    if (gameObject == nullptr)
        return;
    if ((gameObject->GetSupportedMessages() & kSupportsAnimatorIK) != 0)
    {
        MessageData data;
        data.SetData(layer, MessageIdentifier::kIntParameter);
        gameObject->SendMessageAny(kOnAnimatorIK, data);
        if (!IsReady())
            return;
    }
    ForbidImmediateDestroy forbid;
    SendBehaviourMessages(Kinemot::kOnStateIK);
}

void Animator::FinishWritePass(float deltaTime)
{
    Vantu::GameObject* gameObject = GetGameObject();
    if (!IsReady() || gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return;
    if (m_GenericBindings != nullptr)
    {
        const Kinemot::ValueArray& values = *m_Records.m_AvatarOutput->m_DynamicValuesOutput;
        WriteFloatValues(*m_GenericBindings, values);
        if (!IsReady())
            return;
        WriteObjectValues(*m_GenericBindings, values);
        if (!IsReady())
            return;
    }
    if (m_HasTransformHierarchy)
        SendPendingTransformChanges(*gameObject->GetTransform());
    else if (m_AvatarBindings != nullptr && m_Records.m_AvatarConstant != nullptr)
    {
        // The children left exposed on an optimised rig follow their nodes.
        Kinemot::SkeletonPose* temporary = nullptr;
        if (const Kinemot::SkeletonPose* pose = BuildSkeletonPose(temporary))
            WriteExposedTransforms(*m_AvatarBindings, *pose);
        FreeTemporaryPose(temporary);
    }
    if (IsReady() && deltaTime != 0.0f)
        m_Records.m_AvatarMemory->m_FirstEval = false;
}

void Animator::ReleaseCullingRenderers()
{
    for (Renderer* renderer : m_CullingRenderers)
        renderer->RemoveEvent(&Animator::OnRendererEvent, this);
    m_CullingRenderers.clear();
}

void Animator::CollectCullingRenderers()
{
    Vantu::GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return;
    ReleaseCullingRenderers();
    if (m_CullingMode == kCullAlwaysAnimate)
    {
        m_Visible = true;
        return;
    }
    // Depth first, a node before its children, children in order; an
    // explicit work list keeps deep hierarchies off the stack.
    std::vector<Transform*> work{gameObject->GetTransform()};
    while (!work.empty())
    {
        Transform* transform = work.back();
        work.pop_back();
        if (Vantu::GameObject* owner = transform->GetGameObject())
            if (Vantu::Component* renderer = owner->GetComponentDerivedFrom(ClassID(Renderer)))
            {
                renderer->AddEvent(&Animator::OnRendererEvent, this);
                m_CullingRenderers.push_back(static_cast<Renderer*>(renderer));
            }
        for (int c = transform->GetChildrenCount(); c-- > 0;)
            work.push_back(&transform->GetChild(c));
    }
    // With renderers, their events set visibility from now on.
    if (m_CullingRenderers.empty())
        m_Visible = false;
}

void Animator::OnRendererEvent(void* userData, Object* sender, int eventType)
{
    Animator& animator = *static_cast<Animator*>(userData);
    if (eventType == 0)
    {
        animator.SetVisible(true);
        return;
    }
    if (eventType == kWillDestroyObjectEvent)
    {
        std::vector<Renderer*>& renderers = animator.m_CullingRenderers;
        for (size_t i = 0; i < renderers.size(); ++i)
            if (renderers[i] == sender)
            {
                renderers[i] = renderers.back();
                renderers.pop_back();
                break;
            }
    }
    else if (eventType != 1)
        return;
    // The sender already counts as invisible here.
    bool any = false;
    for (Renderer* renderer : animator.m_CullingRenderers)
        any = any || renderer->IsVisible();
    animator.SetVisible(any);
}

void Animator::SetVisible(bool visible)
{
    const bool becameVisible = visible && !m_Visible;
    m_Visible = visible;
    if (!becameVisible || !IsRuntimePlaying())
        return;
    const float deltaTime = GetTimeManager().GetDeltaTime();
    if (deltaTime == 0.0f || (m_FrameListIndex == -1 && m_FixedListIndex == -1) || !EnsureReady())
        return;
    // Come into view: posed in this frame, not the next.
    const bool firstEval = m_Records.m_AvatarMemory->m_FirstEval;
    m_Records.m_AvatarMemory->m_FirstEval = true;
    m_Records.m_AvatarMemory->m_SkeletonPoseOutputReady = false;
    Animator* self = this;
    AnimatorManager::BatchUpdate(&self, 1, m_CullingMode == kCullCompletely || firstEval, true, deltaTime, 0.0f);
}

void Animator::OnComponentAdded(Object* component)
{
    if (component != nullptr && component->IsDerivedFromClassID(ClassID(Renderer)))
        CollectCullingRenderers();
}

bool Animator::EnsureReady()
{
    if (!IsReady())
        BuildRuntimeData();
    return IsReady();
}

int Animator::FindParameter(int32_t id, uint32_t type, uint32_t& index, bool reading)
{
    if (!IsReady() || m_Records.m_ControllerConstant == nullptr)
        return kParameterAnimatorNotReady;
    const Kinemot::ValueArrayConstant* parameters = m_Records.m_ControllerConstant->m_Values.Get();
    const int32_t found = Kinemot::FindValueIndex(parameters, (uint32_t)id);
    if (found < 0)
        return kParameterDoesNotExist;
    const Kinemot::ValueConstant& parameter = parameters->m_ValueArray[(size_t)found];
    // A curve-driven parameter answers so whatever its type.
    const Kinemot::AnimationSet* set = m_Records.m_AnimationSet;
    if (!reading && set != nullptr && set->m_ValueMap != nullptr && (uint32_t)found < set->m_ValueMapSize &&
        set->m_ValueMap[found] >= 0)
        return kParameterControlledByCurve;
    // Bools and triggers share their storage: each bool setter writes both.
    const auto isBoolLike = [](uint32_t t) { return t == Kinemot::kBoolType || t == Kinemot::kTriggerType; };
    if (parameter.m_Type != type && !(isBoolLike(type) && isBoolLike(parameter.m_Type)))
        return kParameterTypeMismatch;
    index = parameter.m_Index;
    return kParameterWritten;
}

int Animator::SetBoolOfType(int32_t id, bool value)
{
    uint32_t index = 0;
    const int status = FindParameter(id, Kinemot::kBoolType, index);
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
    return SetBoolOfType(id, value);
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

int Animator::GetInteger(int32_t id, int32_t& value)
{
    uint32_t index = 0;
    const int status = FindParameter(id, Kinemot::kIntType, index, true);
    if (status != kParameterWritten)
        return status;
    const Kinemot::ValueArray& values = *m_Records.m_AvatarMemory->m_ControllerMemory->m_Values.Get();
    if (index >= values.m_IntCount)
        return kParameterDoesNotExist;
    value = values.m_IntValues[index];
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

int Animator::GetInteger(const std::string& name, int32_t& value)
{
    return Report(name, GetInteger(StringToHash(name), value));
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
    temporary = nullptr;
    if (m_Records.m_AvatarOutput == nullptr || m_Records.m_AvatarOutput->m_SkeletonPoseOutput == nullptr ||
        m_Records.m_AvatarConstant == nullptr || m_Records.m_AvatarMemory == nullptr)
        return nullptr;
    if (m_Records.m_AvatarMemory->m_SkeletonPoseOutputReady)
        return m_Records.m_AvatarOutput->m_SkeletonPoseOutput;
    // Not evaluated this frame (culled, or before the first write pass): the
    // default pose where the animator stands.
    const Kinemot::AvatarConstant& avatar = *m_Records.m_AvatarConstant;
    if (avatar.m_AvatarSkeleton.IsNull() || avatar.m_AvatarSkeletonPose.IsNull())
        return nullptr;
    const Kinemot::Skeleton& skeleton = *avatar.m_AvatarSkeleton;
    const Kinemot::SkeletonPose* stored = avatar.m_DefaultPose.Get();
    const Kinemot::SkeletonPose& defaults =
        stored != nullptr && stored->m_Count == skeleton.m_Count ? *stored : *avatar.m_AvatarSkeletonPose;
    Kinemot::memory::KinemotAllocator allocator(kMemTempAlloc);
    Kinemot::SkeletonPose* pose = Kinemot::BuildSkeletonPose(&skeleton, allocator);
    if (pose == nullptr)
        return nullptr;
    Kinemot::SkeletonPoseCopy(defaults, *pose);
    if (pose->m_Count > 0)
        pose->m_X[0] = m_Records.m_AvatarMemory->m_AvatarX;
    Kinemot::SkeletonPoseComputeGlobal(skeleton, *pose, *pose);
    temporary = pose;
    return pose;
}

void Animator::FreeTemporaryPose(Kinemot::SkeletonPose* pose)
{
    Kinemot::memory::KinemotAllocator allocator(kMemTempAlloc);
    Kinemot::ReleaseSkeletonPose(pose, allocator);
}

VANTU_INSTANTIATE_TRANSFER(Animator)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(Animator)
VANTU_IMPLEMENT_OBJECT_CLASS(Animator, "Animator")
