#pragma once

// The scratch records a controller evaluates in, and the clip set they are
// sized from. The clip set fixes the largest number of clips blended at
// once, so every motion list, blend list and leaf list is allocated at its
// full size when the animator binds, and each append stops at that size.

#include "Runtime/AnimationRuntime/RuntimeMemory.h"

namespace Kinemot
{
struct ClipMuscleConstant;

enum
{
    kStateMessagesUndecided = 128,
};

// The clips one state plays in one motion set, as parallel arrays.
struct MotionList
{
    uint32_t m_Count = 0;
    uint32_t m_Capacity = 0;
    int32_t* m_ClipIndex = nullptr;
    float* m_Weight = nullptr;
    float* m_TimeScale = nullptr;
    uint8_t* m_Mirror = nullptr;
    float* m_CycleOffset = nullptr;
};

// What one pass decided for the current or the next state.
struct StateBlock
{
    MotionList* m_MotionLists = nullptr;
    float m_Time = 0;
    float m_PreviousTime = 0;
    uint32_t m_ID = 0;
    uint32_t m_MessageFlags = kStateMessagesUndecided;
    bool m_IKOnFeet = false;
    bool m_WriteDefaultValues = true;
};

struct StateMachineWorkspace
{
    float m_NextWeight = 0;
    StateBlock m_CurrentBlock;
    StateBlock m_NextBlock;
    uint32_t m_MotionSetCount = 0;
    bool m_Interrupted = false;
};

struct BlendTreeLeaf
{
    float m_Weight = 0;
    int32_t m_ClipID = 0;
    float m_TimeScale = 1;
    uint8_t m_Mirror = 0;
    float m_CycleOffset = 0;
};

struct BlendTreeInput
{
    const ValueArrayConstant* m_Parameters = nullptr;
    const ValueArray* m_Values = nullptr;
};

struct BlendTreeOutput
{
    BlendTreeLeaf* m_Leaves = nullptr;
    uint32_t m_Capacity = 0;
    float m_Duration = 0;
};

struct BlendTreeWorkspace
{
    float* m_NodeWeights = nullptr;
    float* m_ChildWeights = nullptr;
    uint32_t* m_NodeScratch = nullptr;
    // Two floats per node: the freeform directional blend's angle and
    // magnitude difference of each child.
    float* m_ChildPairs = nullptr;
    uint32_t m_NodeCapacity = 0;
};

struct BlendTreeEvaluationSet
{
    BlendTreeInput* m_Inputs = nullptr;
    BlendTreeOutput* m_Outputs = nullptr;
    BlendTreeWorkspace* m_Workspaces = nullptr;
    uint32_t m_Count = 0;
};

struct StateMachineEvaluationContext
{
    BlendTreeEvaluationSet* m_BlendTreeSet = nullptr;
    const ValueArrayConstant* m_Parameters = nullptr;
    uint8_t* m_TriggerConsumed = nullptr;
};

struct MotionBlendList
{
    ValueArray** m_Values = nullptr;
    MotionOutput** m_Motions = nullptr;
    HumanPose** m_HumanPoses = nullptr;
    float* m_Weights = nullptr;
    uint32_t m_Capacity = 0;
};

// What one played leaf clip tells the animator: eight words, filled by the
// layers' state evaluation.
struct ClipInfoSlot
{
    int32_t m_ClipIndex = -1;
    int32_t m_LayerIndex = -1;
    float m_Weight = 0;
    float m_PreviousTime = 0;
    float m_Time = 0;
    float m_TimeScale = 1;
    uint32_t m_StateID = 0;
    uint8_t m_FirstEval = 0;
};

struct ControllerWorkspace
{
    StateMachineEvaluationContext** m_EvaluationContexts = nullptr;
    StateMachineWorkspace** m_StateMachineWorkspaces = nullptr;
    uint32_t m_StateMachineCount = 0;
    float* m_TimingWeights = nullptr;
    uint32_t m_TimingWeightCount = 0;
    MotionBlendList* m_BlendList = nullptr;
    OffsetPtr<ValueArray> m_LayerValues;
    OffsetPtr<MotionOutput> m_LayerMotion;
    OffsetPtr<HumanPose> m_LayerHumanPose;
    uint32_t m_ClipInfoCount = 0;
    ClipInfoSlot* m_ClipInfoSlots = nullptr;
    uint32_t m_ClipInfoCapacity = 0;
    ValueArray* m_ScratchValuesA = nullptr;
    ValueArray* m_ScratchValuesB = nullptr;
    ValueArrayMask* m_InterruptedMask = nullptr;
    ValueArrayMask* m_LayerMask = nullptr;
    ValueArrayMask* m_PendingMask = nullptr;
    uint8_t* m_TriggerConsumed = nullptr;
    uint32_t m_TriggerCount = 0;
    bool m_FirstIKPass = false;
    bool m_IKPending = false;
    bool m_WriteOutPending = false;
};

// Marks a value that the clip leaves alone in its curve maps.
constexpr uint16_t kNoClipCurve = 0xFFFF;

// Per value of the dynamic constant, section by section, the clip curve
// that drives it (its first curve for a vector), kNoClipCurve when the clip
// leaves it alone; and the object-reference table an integer value's curve
// indexes.
struct ClipBindings
{
    uint16_t* m_PositionCurves = nullptr;
    uint16_t* m_RotationCurves = nullptr;
    uint16_t* m_ScaleCurves = nullptr;
    uint16_t* m_FloatCurves = nullptr;
    uint16_t* m_IntCurves = nullptr;
    int32_t* m_ObjectReferences = nullptr;
    uint32_t m_ObjectReferenceCount = 0;
    // Curves from m_EvaluatedCurves on are not sampled into the clip's
    // output: they are constant curves (starting at m_FixedCurves, the
    // streamed and dense count) read from the clip's own constant values.
    uint32_t m_EvaluatedCurves = 0xFFFFFFFFu;
    uint32_t m_FixedCurves = 0;
    const float* m_ConstantValues = nullptr;
    uint32_t m_ConstantCount = 0;
};

// The curve of slot j of a section, -1 when none.
inline int32_t ClipCurveOf(const uint16_t* curves, uint32_t j)
{
    return curves == nullptr || curves[j] == kNoClipCurve ? -1 : (int32_t)curves[j];
}

struct AnimationSetClip
{
    const ClipMuscleConstant* m_Clip = nullptr;
    int32_t m_ClipIndex = -1;
    uint32_t m_BindingCount = 0;
    int32_t* m_Bindings = nullptr;
    ClipBindings m_CurveBindings;
    bool m_HasRootMotion = false;
};

struct AnimationSet
{
    uint32_t m_MaxBlendCount = 0;
    uint32_t m_LayerCount = 0;
    uint32_t m_ClipCount = 0;
    AnimationSetClip* m_Clips = nullptr;
    uint32_t m_ValueMapSize = 0;
    int32_t* m_ValueMap = nullptr;
    ValueArrayConstant* m_DynamicValueConstant = nullptr;
    ValueArrayMask** m_LayerMasks = nullptr;
    int32_t m_GravityWeightIndex = -1;
    int32_t m_ObjectReferenceEntrySize = -1;
    bool m_HasRootMotion = false;
};

struct ClipMemory
{
    // Five floats per streamed curve: the governing key's time and cubic.
    float* m_StreamedCache = nullptr;
    uint32_t m_StreamedCurveCount = 0;
    float m_LastTime = 0;
    uint32_t m_ReadPosition = 0;
    uint32_t m_ConstantCurveCount = 0;
};

struct ClipOutput
{
    float* m_Values = nullptr;
    uint32_t m_Count = 0;
};

struct AnimationSetMemory
{
    uint32_t m_ClipCount = 0;
    ClipMemory** m_ClipMemory = nullptr;
    ClipOutput* m_ClipOutput = nullptr;
};

// Twice the largest number of leaves any tree can weigh at once (a
// transition blends two states), and 2 when no tree has a clip.
uint32_t ComputeMaxBlendCount(const ControllerConstant& controller);
// The largest node count of the trees the state machine's states use.
uint32_t ComputeMaxNodeCount(const StateMachineConstant& stateMachine);

ControllerWorkspace* BuildControllerWorkspace(const ControllerConstant& controller, const AvatarConstant& avatar,
                                              const AnimationSet& animationSet,
                                              const ValueArrayConstant& dynamicConstant, bool rootMotionNeeded,
                                              memory::Allocator& allocator);
void ReleaseControllerWorkspace(ControllerWorkspace* workspace, memory::Allocator& allocator);

StateMachineWorkspace* BuildStateMachineWorkspace(const StateMachineConstant& stateMachine, uint32_t capacity,
                                                  memory::Allocator& allocator);
void ReleaseStateMachineWorkspace(StateMachineWorkspace* workspace, memory::Allocator& allocator);
StateMachineEvaluationContext* BuildStateMachineEvaluationContext(const StateMachineConstant& stateMachine,
                                                                  uint32_t capacity, memory::Allocator& allocator);
void ReleaseStateMachineEvaluationContext(StateMachineEvaluationContext* context, memory::Allocator& allocator);
BlendTreeEvaluationSet* BuildBlendTreeEvaluationSet(uint32_t motionSetCount, uint32_t leafCapacity,
                                                    uint32_t nodeCapacity, memory::Allocator& allocator);
void ReleaseBlendTreeEvaluationSet(BlendTreeEvaluationSet* set, memory::Allocator& allocator);
MotionBlendList* BuildMotionBlendList(uint32_t capacity, bool humanPresent, bool rootMotionNeeded,
                                      memory::Allocator& allocator);
void ReleaseMotionBlendList(MotionBlendList* list, memory::Allocator& allocator);

AnimationSet* BuildAnimationSet(const ControllerConstant& controller, uint32_t clipCount, memory::Allocator& allocator);
void ReleaseAnimationSet(AnimationSet* set, memory::Allocator& allocator);
AnimationSetMemory* BuildAnimationSetMemory(const AnimationSet& set, bool useBindingCounts,
                                            memory::Allocator& allocator);
void ReleaseAnimationSetMemory(AnimationSetMemory* memory, memory::Allocator& allocator);
}  // namespace Kinemot
