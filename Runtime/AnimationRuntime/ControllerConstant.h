#pragma once

// The constant side of an animator controller: layers, state machines with
// their states, transitions and entry/exit selectors, blend trees, and the
// table that says which state machine behaviours listen to which state. Like
// every constant of the runtime it is a blob, shared read-only by all the
// animators that play it.

#include "Runtime/AnimationRuntime/ValueArray.h"

// Every record below names its stored type and knows the fewest bytes it
// takes in a stream (its arrays empty): a stored count of records is believed
// only when the bytes left could hold that many.
#define KINEMOT_BLOB_RECORD(Name, storedSize)           \
    static constexpr uint64_t kStoredSize = storedSize; \
    static const char* GetTypeString()                  \
    {                                                   \
        return #Name;                                   \
    }                                                   \
    template <class TransferFunction>                   \
    void Transfer(TransferFunction& transfer, BlobTransferContext& context);

namespace Kinemot
{
// A counted array inside a blob.
template <class T>
struct BlobArray
{
    uint32_t m_Count = 0;
    OffsetPtr<T> m_Data;

    T& operator[](size_t i) { return m_Data[i]; }
    const T& operator[](size_t i) const { return m_Data[i]; }
    uint32_t size() const { return m_Count; }
};

enum
{
    kSelectorStateEncoding = 30000,
    kNoIndex = 0xffffffffu,
};

enum ConditionMode
{
    kConditionIf = 1,
    kConditionIfNot = 2,
    kConditionGreater = 3,
    kConditionLess = 4,
    kConditionEquals = 6,
    kConditionNotEqual = 7,
};

enum InterruptionSource
{
    kInterruptionNone = 0,
    kInterruptionSource = 1,
    kInterruptionDestination = 2,
    kInterruptionSourceThenDestination = 3,
    kInterruptionDestinationThenSource = 4,
};

enum BlendTreeType
{
    kBlend1D = 0,
    kBlendSimpleDirectional2D = 1,
    kBlendFreeformDirectional2D = 2,
    kBlendFreeformCartesian2D = 3,
    kBlendDirect = 4,
};

// Bits 0-31 in word0, bits 32-63 in word1.
struct HumanPoseMask
{
    uint32_t word0 = 0;
    uint32_t word1 = 0;

    static constexpr uint64_t kStoredSize = 8;
    static constexpr bool kStoredAsWords = true;
    static const char* GetTypeString() { return "HumanPoseMask"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(word0, "word0");
        transfer.Transfer(word1, "word1");
    }
};

struct Vector2f
{
    float x = 0;
    float y = 0;

    static constexpr uint64_t kStoredSize = 8;
    static constexpr bool kStoredAsWords = true;
    static const char* GetTypeString() { return "Vector2f"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
    }
};

struct SkeletonMaskElement
{
    uint32_t m_PathHash = 0;
    float m_Weight = 0;

    static constexpr uint64_t kStoredSize = 8;
    static constexpr bool kStoredAsWords = true;
    static const char* GetTypeString() { return "SkeletonMaskElement"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_PathHash, "m_PathHash");
        transfer.Transfer(m_Weight, "m_Weight");
    }
};

struct SkeletonMask
{
    BlobArray<SkeletonMaskElement> m_Data;

    KINEMOT_BLOB_RECORD(SkeletonMask, 4)
};

struct ConditionConstant
{
    uint32_t m_ConditionMode = kConditionIf;
    uint32_t m_EventID = 0;
    float m_EventThreshold = 0;
    float m_ExitTime = 0;

    KINEMOT_BLOB_RECORD(ConditionConstant, 16)
};

struct TransitionConstant
{
    BlobArray<OffsetPtr<ConditionConstant>> m_ConditionConstantArray;
    uint32_t m_DestinationState = 0;
    uint32_t m_FullPathID = 0;
    uint32_t m_ID = 0;
    uint32_t m_UserID = 0;
    float m_TransitionDuration = 0;
    float m_TransitionOffset = 0;
    float m_ExitTime = 0.9f;
    bool m_HasExitTime = false;
    int32_t m_InterruptionSource = kInterruptionNone;
    bool m_OrderedInterruption = true;
    bool m_CanTransitionToSelf = false;

    KINEMOT_BLOB_RECORD(TransitionConstant, 44)
};

struct SelectorTransitionConstant
{
    uint32_t m_Destination = 0;
    BlobArray<OffsetPtr<ConditionConstant>> m_ConditionConstantArray;

    KINEMOT_BLOB_RECORD(SelectorTransitionConstant, 8)
};

struct SelectorStateConstant
{
    BlobArray<OffsetPtr<SelectorTransitionConstant>> m_TransitionConstantArray;
    uint32_t m_FullPathID = 0;
    bool m_IsEntry = false;

    KINEMOT_BLOB_RECORD(SelectorStateConstant, 12)
};

struct Blend1dDataConstant
{
    BlobArray<float> m_ChildThresholdArray;

    KINEMOT_BLOB_RECORD(Blend1dDataConstant, 4)
};

struct MotionNeighborList
{
    BlobArray<uint32_t> m_NeighborArray;

    KINEMOT_BLOB_RECORD(MotionNeighborList, 4)
};

struct Blend2dDataConstant
{
    // One position per child.
    BlobArray<Vector2f> m_ChildPositionArray;
    BlobArray<float> m_ChildMagnitudeArray;
    // One entry per ordered pair (i, j) at index i + j * child count.
    BlobArray<Vector2f> m_ChildPairVectorArray;
    BlobArray<float> m_ChildPairAvgMagInvArray;
    BlobArray<MotionNeighborList> m_ChildNeighborListArray;

    KINEMOT_BLOB_RECORD(Blend2dDataConstant, 20)
};

struct BlendDirectDataConstant
{
    BlobArray<uint32_t> m_ChildBlendEventIDArray;
    bool m_NormalizedBlendValues = false;

    KINEMOT_BLOB_RECORD(BlendDirectDataConstant, 8)
};

struct BlendTreeNodeConstant
{
    uint32_t m_BlendType = kBlend1D;
    uint32_t m_BlendEventID = kNoIndex;
    uint32_t m_BlendEventYID = kNoIndex;
    BlobArray<uint32_t> m_ChildIndices;
    OffsetPtr<Blend1dDataConstant> m_Blend1dData;
    OffsetPtr<Blend2dDataConstant> m_Blend2dData;
    OffsetPtr<BlendDirectDataConstant> m_BlendDirectData;
    uint32_t m_ClipID = kNoIndex;
    float m_Duration = 0;
    float m_CycleOffset = 0;
    bool m_Mirror = false;

    static constexpr int kVersion = 2;
    KINEMOT_BLOB_RECORD(BlendTreeNodeConstant, 64)
};

struct BlendTreeConstant
{
    BlobArray<OffsetPtr<BlendTreeNodeConstant>> m_NodeArray;

    KINEMOT_BLOB_RECORD(BlendTreeConstant, 4)
};

struct LeafInfoConstant
{
    BlobArray<uint32_t> m_IDArray;
    uint32_t m_IndexOffset = 0;

    KINEMOT_BLOB_RECORD(LeafInfoConstant, 8)
};

struct StateConstant
{
    BlobArray<OffsetPtr<TransitionConstant>> m_TransitionConstantArray;
    // Both stored with one count each; equal in every sound controller.
    BlobArray<int32_t> m_BlendTreeConstantIndexArray;
    BlobArray<LeafInfoConstant> m_LeafInfoArray;
    BlobArray<OffsetPtr<BlendTreeConstant>> m_BlendTreeConstantArray;
    uint32_t m_NameID = 0;
    uint32_t m_PathID = 0;
    uint32_t m_FullPathID = 0;
    uint32_t m_TagID = 0;
    float m_Speed = 1;
    float m_CycleOffset = 0;
    bool m_IKOnFeet = true;
    bool m_WriteDefaultValues = true;
    bool m_Loop = false;
    bool m_Mirror = false;

    static constexpr int kVersion = 2;
    KINEMOT_BLOB_RECORD(StateConstant, 44)
};

struct StateMachineConstant
{
    BlobArray<OffsetPtr<StateConstant>> m_StateConstantArray;
    BlobArray<OffsetPtr<TransitionConstant>> m_AnyStateTransitionConstantArray;
    BlobArray<OffsetPtr<SelectorStateConstant>> m_SelectorStateConstantArray;
    uint32_t m_DefaultState = 0;
    uint32_t m_MotionSetCount = 0;

    KINEMOT_BLOB_RECORD(StateMachineConstant, 20)
};

struct LayerConstant
{
    uint32_t m_StateMachineIndex = 0;
    uint32_t m_StateMachineMotionSetIndex = 0;
    HumanPoseMask m_BodyMask;
    OffsetPtr<SkeletonMask> m_SkeletonMask;
    uint32_t m_Binding = 0;
    int32_t m_LayerBlendingMode = 0;
    float m_DefaultWeight = 0;
    bool m_IKPass = true;
    bool m_SyncedLayerAffectsTiming = false;

    KINEMOT_BLOB_RECORD(LayerConstant, 36)
};

struct ControllerConstant
{
    BlobArray<OffsetPtr<LayerConstant>> m_LayerArray;
    BlobArray<OffsetPtr<StateMachineConstant>> m_StateMachineArray;
    OffsetPtr<ValueArrayConstant> m_Values;
    OffsetPtr<ValueArray> m_DefaultValues;

    KINEMOT_BLOB_RECORD(ControllerConstant, 36)
};

struct StateKey
{
    uint32_t m_StateID = 0;
    int32_t m_LayerIndex = 0;

    static const char* GetTypeString() { return "StateKey"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_StateID, "m_StateID");
        transfer.Transfer(m_LayerIndex, "m_LayerIndex");
    }
};

struct StateRange
{
    uint32_t m_StartIndex = 0;
    uint32_t m_Count = 0;

    static const char* GetTypeString() { return "StateRange"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_StartIndex, "m_StartIndex");
        transfer.Transfer(m_Count, "m_Count");
    }
};

struct StateMachineBehaviourRange
{
    StateKey first;
    StateRange second;
};

// Which behaviours hear which state: ranges sorted by state id (unsigned),
// then layer index (signed), into a list of indexes of the animator's
// behaviour references.
struct StateMachineBehaviourVectorDescription
{
    BlobArray<StateMachineBehaviourRange> m_StateMachineBehaviourRanges;
    BlobArray<uint32_t> m_StateMachineBehaviourIndices;
};

// Null when the controller can be evaluated safely, else the reason it
// cannot. Evaluation indexes value sections, child nodes and data arrays
// without checks of its own, so every controller that comes from outside
// passes here first.
const char* ValidateControllerConstant(const ControllerConstant& controller);

// The most clip leaves one blend tree may hold: a tree weighs each of its
// nodes once, so the leaves blended at once never outnumber its leaf nodes.
constexpr uint32_t kMaxBlendTreeLeaves = 1u << 14;
// The fastest a state may play: faster, its normalised time would leave the
// float range within a few frames.
constexpr float kMaxStateSpeed = 1e6f;
// Null when every value's slot lies inside the section of its type.
const char* ValidateValueArrayConstant(const ValueArrayConstant& values);
}  // namespace Kinemot

#undef KINEMOT_BLOB_RECORD
