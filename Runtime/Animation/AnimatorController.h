#pragma once

#include <utility>
#include <vector>

#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/AnimationRuntime/Blob.h"
#include "Runtime/AnimationRuntime/BlobTOS.h"
#include "Runtime/AnimationRuntime/ControllerConstant.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/StoredMap.h"

class AnimationClip;
class ScriptBehaviour;

// The stored description of which state machine behaviours listen to which
// state: (state, layer) keys with slices of the index list, in stored order.
struct AnimatorBehaviourDescription
{
    typedef std::pair<Kinemot::StateKey, Kinemot::StateRange> Range;
    TransferTraits::StoredMap<Range> m_StateMachineBehaviourRanges;
    std::vector<uint32_t> m_StateMachineBehaviourIndices;

    static const char* GetTypeString() { return "StateMachineBehaviourVectorDescription"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_StateMachineBehaviourRanges, "m_StateMachineBehaviourRanges");
        transfer.Transfer(m_StateMachineBehaviourIndices, "m_StateMachineBehaviourIndices");
    }
};

// How controllers of version 4 and older listed their behaviours.
struct StateMachineBehaviourInfo
{
    PPtr<ScriptBehaviour> m_Behaviour;

    static const char* GetTypeString() { return "StateMachineBehaviourInfo"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Behaviour, "m_Behaviour");
    }
};

// An animator controller asset: its graph is one controller constant blob
// in the controller's own chained allocator, beside the names of the ids the
// graph uses, the clips it plays and its state machine behaviours.
class AnimatorController : public RuntimeAnimatorController
{
    VANTU_DECLARE_OBJECT_CLASS(AnimatorController, RuntimeAnimatorController, AnimatorController)

public:
    static constexpr int kVersion = 5;

    AnimatorController(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AnimatorController() override;

    // Builds the animation set once, after the first load that brings a graph.
    void OnAfterLoad(int mode) override;
    void CleanupBeforeDestroy() override;
    static void InitializeClass();

    VANTU_DECLARE_VIRTUAL_TRANSFERS()

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Null until the first transfer; an empty graph after a damaged read.
    const Kinemot::ControllerConstant* GetControllerConstant() const { return m_Controller; }
    Kinemot::ControllerConstant* GetControllerConstant() override { return m_Controller; }
    const AnimationSetBindings* GetAnimationSetBindings() override { return m_AnimationSet; }
    std::string GetNameFromHash(uint32_t hash) override;
    std::vector<PPtr<AnimationClip>> CopyAnimationClips() override { return m_AnimationClips; }
    // Takes a graph built in GetAllocator() (tools and tests build one there).
    void SetControllerConstant(Kinemot::ControllerConstant* controller, uint32_t size);
    uint32_t GetControllerSize() const { return m_ControllerSize; }
    Kinemot::memory::ChainedAllocator& GetAllocator() { return m_Allocator; }

    Kinemot::TOSMap& GetTOS() { return m_TOS; }
    std::vector<PPtr<AnimationClip>>& GetAnimationClips() override { return m_AnimationClips; }
    std::vector<PPtr<ScriptBehaviour>>& GetStateMachineBehaviours() override { return m_StateMachineBehaviours; }
    AnimatorBehaviourDescription& GetStateMachineBehaviourVectorDescription() override
    {
        return m_BehaviourDescription;
    }
    bool IsMultiThreadedStateMachine() const override { return m_MultiThreadedStateMachine; }
    void SetMultiThreadedStateMachine(bool value) { m_MultiThreadedStateMachine = value; }

private:
    // Drops the graph and leaves an empty one that plays nothing.
    void MakeEmpty();

    std::vector<PPtr<AnimationClip>> m_AnimationClips;
    Kinemot::memory::ChainedAllocator m_Allocator;
    Kinemot::ControllerConstant* m_Controller;
    uint32_t m_ControllerSize;
    // In m_Allocator with the graph; fixed from its build until clean-up.
    AnimationSetBindings* m_AnimationSet;
    Kinemot::TOSMap m_TOS;
    bool m_MultiThreadedStateMachine;
    AnimatorBehaviourDescription m_BehaviourDescription;
    std::vector<PPtr<ScriptBehaviour>> m_StateMachineBehaviours;
};
