// The controller constant's records in every transfer kind, beside the clip's
// and the avatar's. Arrays are read into the transfer's allocator at their
// stored counts, each count checked against the bytes left first; a damaged
// read stops at the first fault and the caller drops the whole graph.
#include "Runtime/AnimationRuntime/BlobTransfer.h"
#include "Runtime/AnimationRuntime/ControllerConstant.h"

namespace Kinemot
{
namespace
{
// Hands the array's own count and data members to TransferBlobArray, so a read fills both through
// the one reference. Each record below that holds a BlobArray goes through here, which keeps the
// count and the pointer from being passed as a mismatched pair.
template <class TransferFunction, class E>
void TransferArray(TransferFunction& transfer, BlobTransferContext& context, BlobArray<E>& array, const char* name)
{
    TransferBlobArray(transfer, context, array.m_Count, array.m_Data, name);
}

// True for the two kinds that load data. StateConstant uses it to compile its length check only
// where the counts come from stored bytes.
template <class TransferFunction>
constexpr bool kReads = kIsByteRead<TransferFunction> || kIsSafeRead<TransferFunction>;
}  // namespace

template <class TransferFunction>
void SkeletonMask::Transfer(TransferFunction& transfer, BlobTransferContext& context)
{
    TransferArray(transfer, context, m_Data, "m_Data");
}

// Fixed fields and no arrays, so the context has no use here and stays unnamed. The parameter
// remains so that this record has the same signature as the others.
template <class TransferFunction>
void ConditionConstant::Transfer(TransferFunction& transfer, BlobTransferContext&)
{
    transfer.Transfer(m_ConditionMode, "m_ConditionMode");
    transfer.Transfer(m_EventID, "m_EventID");
    transfer.Transfer(m_EventThreshold, "m_EventThreshold");
    transfer.Transfer(m_ExitTime, "m_ExitTime");
}

// The order of the calls is the order of the fields in the stored record. Reading and writing
// share this one body, so a field moved here moves in both directions and stops matching data
// already stored.
template <class TransferFunction>
void TransitionConstant::Transfer(TransferFunction& transfer, BlobTransferContext& context)
{
    TransferArray(transfer, context, m_ConditionConstantArray, "m_ConditionConstantArray");
    transfer.Transfer(m_DestinationState, "m_DestinationState");
    transfer.Transfer(m_FullPathID, "m_FullPathID");
    transfer.Transfer(m_ID, "m_ID");
    transfer.Transfer(m_UserID, "m_UserID");
    transfer.Transfer(m_TransitionDuration, "m_TransitionDuration");
    transfer.Transfer(m_TransitionOffset, "m_TransitionOffset");
    transfer.Transfer(m_ExitTime, "m_ExitTime");
    transfer.Transfer(m_HasExitTime, "m_HasExitTime");
    // Closes the run that ends with m_HasExitTime before m_InterruptionSource starts. Without it
    // the fields after it would be taken from the wrong offset.
    transfer.Align();
    transfer.Transfer(m_InterruptionSource, "m_InterruptionSource");
    transfer.Transfer(m_OrderedInterruption, "m_OrderedInterruption");
    transfer.Transfer(m_CanTransitionToSelf, "m_CanTransitionToSelf");
    transfer.Align();
}

// The destination comes ahead of the conditions here, while TransitionConstant stores its
// conditions first. The two orders belong to different records and can't be made alike without
// changing the stored form.
template <class TransferFunction>
void SelectorTransitionConstant::Transfer(TransferFunction& transfer, BlobTransferContext& context)
{
    transfer.Transfer(m_Destination, "m_Destination");
    TransferArray(transfer, context, m_ConditionConstantArray, "m_ConditionConstantArray");
}

template <class TransferFunction>
void SelectorStateConstant::Transfer(TransferFunction& transfer, BlobTransferContext& context)
{
    TransferArray(transfer, context, m_TransitionConstantArray, "m_TransitionConstantArray");
    transfer.Transfer(m_FullPathID, "m_FullPathID");
    transfer.Transfer(m_IsEntry, "m_IsEntry");
    transfer.Align();
}

template <class TransferFunction>
void Blend1dDataConstant::Transfer(TransferFunction& transfer, BlobTransferContext& context)
{
    TransferArray(transfer, context, m_ChildThresholdArray, "m_ChildThresholdArray");
}

template <class TransferFunction>
void MotionNeighborList::Transfer(TransferFunction& transfer, BlobTransferContext& context)
{
    TransferArray(transfer, context, m_NeighborArray, "m_NeighborArray");
}

// Five arrays, each stored with its own count, so their lengths are independent of one another in
// the stored form.
template <class TransferFunction>
void Blend2dDataConstant::Transfer(TransferFunction& transfer, BlobTransferContext& context)
{
    TransferArray(transfer, context, m_ChildPositionArray, "m_ChildPositionArray");
    TransferArray(transfer, context, m_ChildMagnitudeArray, "m_ChildMagnitudeArray");
    TransferArray(transfer, context, m_ChildPairVectorArray, "m_ChildPairVectorArray");
    TransferArray(transfer, context, m_ChildPairAvgMagInvArray, "m_ChildPairAvgMagInvArray");
    TransferArray(transfer, context, m_ChildNeighborListArray, "m_ChildNeighborListArray");
}

template <class TransferFunction>
void BlendDirectDataConstant::Transfer(TransferFunction& transfer, BlobTransferContext& context)
{
    // The array has a variable length and comes first, so the position of the flag after it
    // depends on the stored count.
    TransferArray(transfer, context, m_ChildBlendEventIDArray, "m_ChildBlendEventIDArray");
    transfer.Transfer(m_NormalizedBlendValues, "m_NormalizedBlendValues");
    transfer.Align();
}

template <class TransferFunction>
void BlendTreeNodeConstant::Transfer(TransferFunction& transfer, BlobTransferContext& context)
{
    // Only type trees and safe reads are given a version. The version branch further down is
    // compiled for safe reads alone, so a byte read takes the fields exactly in the layout written
    // here. The call has to precede IsVersionAtMost.
    if constexpr (kIsTypeTree<TransferFunction> || kIsSafeRead<TransferFunction>)
        transfer.SetVersion(kVersion);
    transfer.Transfer(m_BlendType, "m_BlendType");
    transfer.Transfer(m_BlendEventID, "m_BlendEventID");
    transfer.Transfer(m_BlendEventYID, "m_BlendEventYID");
    TransferArray(transfer, context, m_ChildIndices, "m_ChildIndices");
    // This pointer has to be transferred before the version 1 branch at the end of the method,
    // which fills the thresholds inside the record it points to and is skipped when it is null.
    TransferOffsetPtr(transfer, context, m_Blend1dData, "m_Blend1dData");
    TransferOffsetPtr(transfer, context, m_Blend2dData, "m_Blend2dData");
    TransferOffsetPtr(transfer, context, m_BlendDirectData, "m_BlendDirectData");
    transfer.Transfer(m_ClipID, "m_ClipID");
    transfer.Transfer(m_Duration, "m_Duration");
    transfer.Transfer(m_CycleOffset, "m_CycleOffset");
    transfer.Transfer(m_Mirror, "m_Mirror");
    transfer.Align();
    // Version 1 kept the 1D thresholds in the node itself.
    if constexpr (kIsSafeRead<TransferFunction>)
        if (transfer.IsVersionAtMost(1) && !m_Blend1dData.IsNull())
            TransferArray(transfer, context, m_Blend1dData->m_ChildThresholdArray, "m_ChildThresholdArray");
}

// A tree is one flat array of nodes, linked by the numbers in m_ChildIndices rather than by
// pointers. TreeLeafCount relies on a child having a higher index than its parent.
template <class TransferFunction>
void BlendTreeConstant::Transfer(TransferFunction& transfer, BlobTransferContext& context)
{
    TransferArray(transfer, context, m_NodeArray, "m_NodeArray");
}

template <class TransferFunction>
void LeafInfoConstant::Transfer(TransferFunction& transfer, BlobTransferContext& context)
{
    TransferArray(transfer, context, m_IDArray, "m_IDArray");
    transfer.Transfer(m_IndexOffset, "m_IndexOffset");
}

template <class TransferFunction>
void StateConstant::Transfer(TransferFunction& transfer, BlobTransferContext& context)
{
    if constexpr (kIsTypeTree<TransferFunction> || kIsSafeRead<TransferFunction>)
        transfer.SetVersion(kVersion);
    TransferArray(transfer, context, m_TransitionConstantArray, "m_TransitionConstantArray");
    // Each entry is an index into m_BlendTreeConstantArray, which is transferred later, so its
    // range can't be judged at this point. ComputeMaxNodeCount skips entries that are negative or
    // too large.
    TransferArray(transfer, context, m_BlendTreeConstantIndexArray, "m_BlendTreeConstantIndexArray");
    // Both lists must be in before their lengths can be compared. Three tree indices with two leaf
    // infos mark the read as damaged; three with three, or none with none, pass.
    TransferArray(transfer, context, m_LeafInfoArray, "m_LeafInfoArray");
    // One count in the format: two that differ would let one list be read
    // past its end, so the record is refused rather than one count believed.
    if constexpr (kReads<TransferFunction>)
        if (m_BlendTreeConstantIndexArray.m_Count != m_LeafInfoArray.m_Count)
            context.MarkDamaged("a state's blend tree and leaf lists differ in length");
    TransferArray(transfer, context, m_BlendTreeConstantArray, "m_BlendTreeConstantArray");
    transfer.Transfer(m_NameID, "m_NameID");
    transfer.Transfer(m_PathID, "m_PathID");
    transfer.Transfer(m_FullPathID, "m_FullPathID");
    transfer.Transfer(m_TagID, "m_TagID");
    transfer.Transfer(m_Speed, "m_Speed");
    // The stored value is read in every version, even where it is then dropped, because the fields
    // after it follow in the same stream. A stored 0.25 becomes 0 in version 1 and stays 0.25 in
    // version 2.
    transfer.Transfer(m_CycleOffset, "m_CycleOffset");
    // Before version 2 the stored cycle offset was not applied.
    if constexpr (kIsSafeRead<TransferFunction>)
        if (transfer.IsVersionAtMost(1))
            m_CycleOffset = 0;
    transfer.Transfer(m_IKOnFeet, "m_IKOnFeet");
    transfer.Transfer(m_WriteDefaultValues, "m_WriteDefaultValues");
    transfer.Transfer(m_Loop, "m_Loop");
    transfer.Transfer(m_Mirror, "m_Mirror");
    // The four flags above form one run and share this single Align, so a flag added to the run
    // belongs before it.
    transfer.Align();
}

// m_MotionSetCount reaches beyond this record: BuildStateMachineWorkspace and
// BuildBlendTreeEvaluationSet size their arrays by it.
template <class TransferFunction>
void StateMachineConstant::Transfer(TransferFunction& transfer, BlobTransferContext& context)
{
    TransferArray(transfer, context, m_StateConstantArray, "m_StateConstantArray");
    TransferArray(transfer, context, m_AnyStateTransitionConstantArray, "m_AnyStateTransitionConstantArray");
    TransferArray(transfer, context, m_SelectorStateConstantArray, "m_SelectorStateConstantArray");
    transfer.Transfer(m_DefaultState, "m_DefaultState");
    transfer.Transfer(m_MotionSetCount, "m_MotionSetCount");
}

template <class TransferFunction>
void LayerConstant::Transfer(TransferFunction& transfer, BlobTransferContext& context)
{
    // An index into the controller's m_StateMachineArray. ComputeMaxBlendCount tests it against
    // the array's count before using it.
    transfer.Transfer(m_StateMachineIndex, "m_StateMachineIndex");
    transfer.Transfer(m_StateMachineMotionSetIndex, "m_StateMachineMotionSetIndex");
    transfer.Transfer(m_BodyMask, "m_BodyMask");
    TransferOffsetPtr(transfer, context, m_SkeletonMask, "m_SkeletonMask");
    transfer.Transfer(m_Binding, "m_Binding");
    // The cast is part of the name string, not of the expression. Tidying the string would change
    // the field name that the transfer is given.
    transfer.Transfer(m_LayerBlendingMode, "(int&)m_LayerBlendingMode");
    transfer.Transfer(m_DefaultWeight, "m_DefaultWeight");
    transfer.Transfer(m_IKPass, "m_IKPass");
    transfer.Transfer(m_SyncedLayerAffectsTiming, "m_SyncedLayerAffectsTiming");
    transfer.Align();
}

// The counts and pointers are separate members here rather than BlobArrays, so each pair goes
// straight to TransferBlobArray. A count must stay beside the values it belongs to.
template <class TransferFunction>
void ValueArray::Transfer(TransferFunction& transfer, BlobTransferContext& context)
{
    TransferBlobArray(transfer, context, m_BoolCount, m_BoolValues, "m_BoolValues");
    // The bool run can have any length, so it is closed before the ints begin. The remaining runs
    // follow one another without an Align.
    transfer.Align();
    TransferBlobArray(transfer, context, m_IntCount, m_IntValues, "m_IntValues");
    TransferBlobArray(transfer, context, m_FloatCount, m_FloatValues, "m_FloatValues");
    TransferBlobArray(transfer, context, m_PositionCount, m_PositionValues, "m_PositionValues");
    TransferBlobArray(transfer, context, m_QuaternionCount, m_QuaternionValues, "m_QuaternionValues");
    TransferBlobArray(transfer, context, m_ScaleCount, m_ScaleValues, "m_ScaleValues");
}

// The root of the graph: the other records are reached from these four members. Layers name their
// state machines by index, so neither array needs the other while it is being transferred.
template <class TransferFunction>
void ControllerConstant::Transfer(TransferFunction& transfer, BlobTransferContext& context)
{
    TransferArray(transfer, context, m_LayerArray, "m_LayerArray");
    TransferArray(transfer, context, m_StateMachineArray, "m_StateMachineArray");
    // May be null, which BuildControllerWorkspace and BuildAnimationSet both take to mean a
    // controller without parameters.
    TransferOffsetPtr(transfer, context, m_Values, "m_Values");
    TransferOffsetPtr(transfer, context, m_DefaultValues, "m_DefaultValues");
}

// The Transfer bodies are defined in this source file, so other source files depend on the
// instantiations listed here. A new record needs its own line as well as its body.
KINEMOT_INSTANTIATE_BLOB_TRANSFER(SkeletonMask)
KINEMOT_INSTANTIATE_BLOB_TRANSFER(ConditionConstant)
KINEMOT_INSTANTIATE_BLOB_TRANSFER(TransitionConstant)
KINEMOT_INSTANTIATE_BLOB_TRANSFER(SelectorTransitionConstant)
KINEMOT_INSTANTIATE_BLOB_TRANSFER(SelectorStateConstant)
KINEMOT_INSTANTIATE_BLOB_TRANSFER(Blend1dDataConstant)
KINEMOT_INSTANTIATE_BLOB_TRANSFER(MotionNeighborList)
KINEMOT_INSTANTIATE_BLOB_TRANSFER(Blend2dDataConstant)
KINEMOT_INSTANTIATE_BLOB_TRANSFER(BlendDirectDataConstant)
KINEMOT_INSTANTIATE_BLOB_TRANSFER(BlendTreeNodeConstant)
KINEMOT_INSTANTIATE_BLOB_TRANSFER(BlendTreeConstant)
KINEMOT_INSTANTIATE_BLOB_TRANSFER(LeafInfoConstant)
KINEMOT_INSTANTIATE_BLOB_TRANSFER(StateConstant)
KINEMOT_INSTANTIATE_BLOB_TRANSFER(StateMachineConstant)
KINEMOT_INSTANTIATE_BLOB_TRANSFER(LayerConstant)
KINEMOT_INSTANTIATE_BLOB_TRANSFER(ValueArray)
KINEMOT_INSTANTIATE_BLOB_TRANSFER(ControllerConstant)
}  // namespace Kinemot
