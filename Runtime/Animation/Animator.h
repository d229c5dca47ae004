#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/AnimationRuntime/AnimatorBinding.h"
#include "Runtime/AnimationRuntime/AvatarPassBatch.h"
#include "Runtime/AnimationRuntime/Blob.h"
#include "Runtime/AnimationRuntime/StateMachineBehaviourMessages.h"
#include "Runtime/BaseClasses/ObjectUserList.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GameObjects/Behaviour.h"
#include "Runtime/Jobs/JobScheduler.h"

class AnimationClip;
class Avatar;
class Renderer;
class Transform;
class RuntimeAnimatorController;
namespace Kinemot
{
struct AnimatorStateInfo;
struct AvatarConstant;
struct SkeletonPose;
struct StateMachineMemory;
}  // namespace Kinemot
struct AnimatorGenericBindings;
struct AvatarBindings;  // namespace Kinemot

// Plays a controller on its game object: builds the runtime records from
// its avatar and controller, supplies the steps the manager's batched
// update runs (worker jobs touch only this animator's records), and
// reaches its state machine behaviours as their sender.
class Animator : public Behaviour, public Kinemot::IStateMachineBehaviourSender
{
    VANTU_DECLARE_OBJECT_CLASS(Animator, Behaviour, Animator)

public:
    Animator(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Animator() override;

    // Registers the message handlers and the field renames and builds the
    // runtime's name tables; the clean-up frees the trait names.
    static void InitializeClass();
    // Sent to the animator's event listeners before its runtime data goes.
    static constexpr int kRuntimeDataReleasedEvent = 3;
    static void CleanupClass();

    void CleanupBeforeDestroy() override;
    void OnAfterLoad(int mode) override;
    void Reset() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    // A root moved by anything but the animator moves its avatar with it.
    uint32_t GetSupportedMessages() override;
    void OnTransformChanged(int mask);
    // Deactivation frees the runtime data; the next pass builds it again.
    void Deactivate(int mode) override;

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    enum CullingMode
    {
        kCullAlwaysAnimate = 0,
        // Renderer-based: the write pass is skipped while nothing is visible.
        kCullUpdateTransforms = 1,
        // Renderer-based: both passes are skipped while nothing is visible.
        kCullCompletely = 2,
    };
    enum UpdateMode
    {
        kUpdateNormal = 0,
        kUpdateFixed = 1,
        kUpdateUnscaledTime = 2,
    };
    int32_t GetCullingMode() const { return m_CullingMode; }
    void SetCullingMode(int32_t mode) { m_CullingMode = mode; }
    int32_t GetUpdateMode() const { return m_UpdateMode; }
    void SetUpdateMode(int32_t mode);
    bool GetApplyRootMotion() const { return m_ApplyRootMotion; }
    void SetApplyRootMotion(bool apply) { m_ApplyRootMotion = apply; }
    bool GetLinearVelocityBlending() const { return m_LinearVelocityBlending; }
    void SetLinearVelocityBlending(bool blend) { m_LinearVelocityBlending = blend; }
    bool GetAllowConstantClipSamplingOptimization() const { return m_AllowConstantClipSamplingOptimization; }
    void SetAllowConstantClipSamplingOptimization(bool allow) { m_AllowConstantClipSamplingOptimization = allow; }

    // Negative speeds are kept: they play backwards.
    float GetSpeed() const { return m_Speed; }
    void SetSpeed(float speed) { m_Speed = speed; }
    RuntimeAnimatorController* GetController() const;
    void SetController(RuntimeAnimatorController* controller);
    bool HasController() const { return m_Controller.GetInstanceID() != 0; }
    // The id scripts name parameters, states and tags by: the CRC-32 of the
    // UTF-8 bytes.
    static int32_t StringToHash(const std::string& text);
    static int32_t StringToHash(const char* text, size_t size);

    void SetAvatar(Avatar* avatar);
    Avatar* GetAvatar() const;
    bool GetHasTransformHierarchy() const { return m_HasTransformHierarchy; }
    void SetHasTransformHierarchy(bool has) { m_HasTransformHierarchy = has; }

    // Links into the avatar's user list; the binding ends when the avatar
    // changes or goes away.
    void Bind();
    void Unbind();
    bool IsBound() const { return m_Bound; }
    // Binds first when not bound; null without an avatar.
    const Kinemot::AvatarConstant* GetAvatarConstantForBinding();

    // The global-space pose of an animator without transforms: null while
    // it has no evaluated output. A pose made for the call comes back in
    // temporary as well and is freed with FreeTemporaryPose.
    const Kinemot::SkeletonPose* BuildSkeletonPose(Kinemot::SkeletonPose*& temporary);
    static void FreeTemporaryPose(Kinemot::SkeletonPose* pose);

    // The runtime records of the avatar and the controller, built from the
    // two assets while the game object is active; ready once the controller
    // memory exists.
    void BuildRuntimeData();
    void ReleaseRuntimeData();
    bool IsReady() const;
    bool EnsureReady();
    const Kinemot::AnimatorRecords& GetRuntimeRecords() const { return m_Records; }
    Kinemot::AnimatorRecords& GetRuntimeRecords() { return m_Records; }
    const AnimatorGenericBindings* GetGenericBindings() const { return m_GenericBindings; }

    enum ParameterStatus
    {
        kParameterWritten = 0,
        kParameterTypeMismatch = 1,
        kParameterDoesNotExist = 2,
        kParameterAnimatorNotReady = 3,
        kParameterControlledByCurve = 4,
    };
    // By parameter id (StringToHash of its name).
    // The manager's steps. The evaluation record is complete only while the
    // animator is ready.
    Kinemot::AnimatorEvaluation& GetEvaluation() { return m_Evaluation; }
    // Before the prepare jobs: this frame's delta time times the speed; the
    // job fence is waited for first.
    void PrepareFrameInput(float deltaTime);
    bool IsStateMachineOnWorkerThread() const { return m_StateMachineOnWorkerThread; }
    // For controllers whose state machines run on the main thread: the
    // evaluation itself delivers the state machines' own behaviour
    // messages, with this animator as sender.
    void EvaluateStateMachineOnMainThread();
    // The job steps: each touches only this animator's records and the
    // objects bound to it.
    void EvaluateControllerJob();
    void EvaluatePoseJob();
    void RetargetJob();
    void WritePoseJob();
    // The behaviours of the current and next state of every layer whose
    // pending messages meet the mask (7 enter, exit and update; 8 move; 16
    // IK); true when one of them handled a message. Stops when a behaviour
    // released the runtime data.
    bool SendBehaviourMessages(uint32_t mask);
    // The main-thread end of the write pass: float and object values,
    // transform change messages, and the end of the first evaluation.
    void FinishWritePass(float deltaTime);
    // After them, on the main thread: the events of every clip the layers
    // played this frame, between its previous and its current time. Stops
    // as soon as a handler released the runtime data.
    void FireClipEvents();
    // After the clip events: "OnAnimatorMove" to the scripts that handle it;
    // without one, the root's own curves when root motion does not move it.
    // Then the first evaluation is over.
    void ApplyRootMotion();
    // True while the runtime data evaluates the avatar's human.
    bool IsHumanoid() const;
    // The write pass's IK step of a layer with an IK pass: "OnAnimatorIK"
    // with the layer index to the scripts that handle it, then the
    // behaviours' IK message.
    void CallIKPass(int layer);
    // Culling: renderer-based modes leave an animator without visible
    // renderers out of the write pass (and of the prepare pass in mode 2).
    bool IsVisible() const { return m_Visible; }
    // A change to visible while the game runs poses the animator at once,
    // so it never shows last frame's pose.
    void SetVisible(bool visible);
    // The renderers at and below the animator's transform, listened to for
    // their visibility; culling mode 0 is always visible.
    void CollectCullingRenderers();
    void ReleaseCullingRenderers();
    const std::vector<Renderer*>& GetCullingRenderers() const { return m_CullingRenderers; }
    void OnComponentAdded(Object* component);
    // The behaviour objects this animator's messages go to: clones of the
    // controller's behaviours, or the shared ones themselves; 0 for a clone
    // that is not a script behaviour.
    const std::vector<int32_t>& GetBehaviourInstances() const { return m_BehaviourInstances; }

    // The behaviour sender.
    bool HasBoundController() override { return IsReady(); }
    Kinemot::StateMachineBehaviourList GetBehaviours() override;
    const Kinemot::StateMachineBehaviourVectorDescription* GetBehaviourDescription() override;
    Object* GetAnimator() override { return this; }
    int32_t& FrameListIndex() { return m_FrameListIndex; }
    int32_t& FixedListIndex() { return m_FixedListIndex; }

    int SetBool(int32_t id, bool value);
    int SetInteger(int32_t id, int32_t value);
    // The value the next evaluation reads, a curve-driven one included; value
    // is left alone on any other status.
    int GetInteger(int32_t id, int32_t& value);
    int SetTrigger(int32_t id) { return SetBoolOfType(id, true); }
    int ResetTrigger(int32_t id) { return SetBoolOfType(id, false); }
    // As scripts call them: by name, each failure's text logged as a warning
    // once per animator, parameter and status.
    // Layer queries; a layer outside the controller's layers logs "Invalid
    // Layer Index", and an animator that is not ready answers false silently.
    // which: 0 the current state, 1 the next (only in a transition), 2 the exit state.
    bool GetStateInfo(int layer, int which, Kinemot::AnimatorStateInfo& info);
    bool IsInTransition(int layer);

    int SetBool(const std::string& name, bool value);
    int SetInteger(const std::string& name, int32_t value);
    int GetInteger(const std::string& name, int32_t& value);
    int SetTrigger(const std::string& name);
    int ResetTrigger(const std::string& name);

    JobFence& GetJobFence() { return m_JobFence; }
    ObjectUserNode& GetAvatarUserNode() { return m_AvatarNode; }
    ObjectUserNode& GetControllerUserNode() { return m_ControllerNode; }

private:
    static void OnRendererEvent(void* userData, Object* sender, int eventType);
    void CreateBehaviourInstances(RuntimeAnimatorController& controller);
    void DestroyBehaviourInstances();
    Kinemot::BehaviourMessageContext& OpenMessageContext();
    // "OnAnimatorMoveBuiltin" with this frame's move; the root takes the
    // avatar's place when no physics component applied it.
    void SendBuiltinMove(Transform& root);
    int SetBoolOfType(int32_t id, bool value);
    // The parameter's slot in the controller memory's values; a status when
    // it cannot be written.
    // Reading is allowed where a curve drives the parameter.
    int FindParameter(int32_t id, uint32_t type, uint32_t& index, bool reading = false);
    int Report(const std::string& name, int status);

    PPtr<Avatar> m_Avatar;
    PPtr<RuntimeAnimatorController> m_Controller;
    int32_t m_CullingMode;
    int32_t m_UpdateMode;
    bool m_ApplyRootMotion;
    bool m_LinearVelocityBlending;
    bool m_AllowConstantClipSamplingOptimization;
    float m_Speed;
    bool m_HasTransformHierarchy;
    bool m_Bound;
    ObjectUserNode m_AvatarNode;
    ObjectUserNode m_ControllerNode;
    JobFence m_JobFence;
    int32_t m_FrameListIndex;
    int32_t m_FixedListIndex;
    bool m_Visible;
    Kinemot::memory::KinemotAllocator m_RuntimeAllocator;
    Kinemot::EvaluationConstant* m_EvaluationConstant;
    Kinemot::AnimatorEvaluation m_Evaluation;
    // The layer's state machine memory, or null (with the log) for a layer
    // that is not there.
    const Kinemot::StateMachineMemory* ValidateLayer(int layer, uint32_t* stateMachineIndex);

    Kinemot::AnimatorRecords m_Records;
    // The controller's clips as the clip events resolve them, by the set's
    // clip index; emptied with the runtime data.
    std::vector<PPtr<AnimationClip>> m_EventClips;
    AnimatorGenericBindings* m_GenericBindings;
    AvatarBindings* m_AvatarBindings;
    // (parameter id, status) pairs already reported.
    std::vector<uint64_t> m_ReportedStatuses;
    std::vector<Renderer*> m_CullingRenderers;
    std::vector<int32_t> m_BehaviourInstances;
    bool m_StateMachineOnWorkerThread;
    // The controller's behaviour ranges as the runtime reads them; pointed
    // at the controller's arrays whenever a message context opens.
    Kinemot::StateMachineBehaviourVectorDescription m_BehaviourView;
    Kinemot::BehaviourMessageContext m_MessageContext;
};
