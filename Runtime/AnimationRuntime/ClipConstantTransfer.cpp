// The muscle clip's records in every transfer kind, beside the avatar
// constant's. Arrays inside the blob are read into the transfer's allocator
// at their stored counts, each count checked against the bytes left first.
#include "Runtime/AnimationRuntime/BlobTransfer.h"
#include "Runtime/AnimationRuntime/ClipConstant.h"

namespace Kinemot
{
// In each Transfer the calls run in stored order, so moving or inserting one shifts every field
// that a plain byte read takes after it.
template <class TransferFunction>
void ValueArrayConstant::Transfer(TransferFunction& transfer, BlobTransferContext& context)
{
    TransferBlobArray(transfer, context, m_Count, m_ValueArray, "m_ValueArray");
}

template <class TransferFunction>
void HandPose::Transfer(TransferFunction& transfer, BlobTransferContext& context)
{
    transfer.Transfer(m_GrabX, "m_GrabX");
    TransferStaticArray(transfer, context, m_DoFArray, "m_DoFArray");
    transfer.Transfer(m_Override, "m_Override");
    transfer.Transfer(m_CloseOpen, "m_CloseOpen");
    transfer.Transfer(m_InOut, "m_InOut");
    transfer.Transfer(m_Grab, "m_Grab");
}

template <class TransferFunction>
void HumanPose::Transfer(TransferFunction& transfer, BlobTransferContext& context)
{
    transfer.Transfer(m_RootX, "m_RootX");
    transfer.Transfer(m_LookAtPosition, "m_LookAtPosition");
    transfer.Transfer(m_LookAtWeight, "m_LookAtWeight");
    TransferStaticArray(transfer, context, m_GoalArray, "m_GoalArray");
    TransferBlobRecord(transfer, context, m_LeftHandPose, "m_LeftHandPose");
    TransferBlobRecord(transfer, context, m_RightHandPose, "m_RightHandPose");
    TransferStaticArray(transfer, context, m_DoFArray, "m_DoFArray");
}

template <class TransferFunction>
void StreamedClip::Transfer(TransferFunction& transfer, BlobTransferContext& context)
{
    // The count is in 32-bit words, not keys: ClipSampling.cpp multiplies it by 4 for bytes. One
    // frame with one key is an 8-byte header plus a 20-byte key, so 7 words.
    TransferBlobArray(transfer, context, data.m_Count, data.m_Data, "data");
    // Stored apart because the word count does not reveal it; ValidateClip rejects a key whose
    // curve number is not below it.
    transfer.Transfer(curveCount, "curveCount");
}

template <class TransferFunction>
void DenseClip::Transfer(TransferFunction& transfer, BlobTransferContext& context)
{
    // Samples lie in rows, one per frame, so the sample count must equal frames times curves. With
    // 4 curves, curve 2 of frame 3 is sample 3 * 4 + 2 = 14.
    transfer.Transfer(m_FrameCount, "m_FrameCount");
    transfer.Transfer(m_CurveCount, "m_CurveCount");
    transfer.Transfer(m_SampleRate, "m_SampleRate");
    transfer.Transfer(m_BeginTime, "m_BeginTime");
    TransferBlobArray(transfer, context, m_SampleArray.m_Count, m_SampleArray.m_Data, "m_SampleArray");
}

template <class TransferFunction>
void ConstantClip::Transfer(TransferFunction& transfer, BlobTransferContext& context)
{
    // Each value is a whole curve, so this count doubles as the number of constant curves.
    TransferBlobArray(transfer, context, data.m_Count, data.m_Data, "data");
}

template <class TransferFunction>
void Clip::Transfer(TransferFunction& transfer, BlobTransferContext& context)
{
    // Curve indices run through the streamed, then the dense, then the constant curves. With 10
    // streamed and 4 dense curves, index 12 is dense curve 2 and index 15 is constant 1.
    TransferBlobRecord(transfer, context, m_StreamedClip, "m_StreamedClip");
    TransferBlobRecord(transfer, context, m_DenseClip, "m_DenseClip");
    TransferBlobRecord(transfer, context, m_ConstantClip, "m_ConstantClip");
    TransferOffsetPtr(transfer, context, m_Binding, "m_Binding");
}

template <class TransferFunction>
void ClipMuscleConstant::Transfer(TransferFunction& transfer, BlobTransferContext& context)
{
    // The version goes with the IsVersionAtMost test at the end; raise both sides together when a
    // field's meaning changes.
    if constexpr (kIsTypeTree<TransferFunction> || kIsSafeRead<TransferFunction>)
        transfer.SetVersion(kVersion);
    TransferBlobRecord(transfer, context, m_DeltaPose, "m_DeltaPose");
    // A byte read that has found damage stops here, leaving the later fields as they were instead
    // of filling them from a misplaced position.
    if constexpr (kIsByteRead<TransferFunction>)
        if (context.IsDamaged())
            return;
    transfer.Transfer(m_StartX, "m_StartX");
    transfer.Transfer(m_LeftFootStartX, "m_LeftFootStartX");
    transfer.Transfer(m_RightFootStartX, "m_RightFootStartX");
    transfer.Transfer(m_AverageSpeed, "m_AverageSpeed");
    TransferOffsetPtr(transfer, context, m_Clip, "m_Clip");
    // Tested again because the clip behind m_Clip brings in counted arrays of its own.
    if constexpr (kIsByteRead<TransferFunction>)
        if (context.IsDamaged())
            return;
    transfer.Transfer(m_StartTime, "m_StartTime");
    transfer.Transfer(m_StopTime, "m_StopTime");
    transfer.Transfer(m_OrientationOffsetY, "m_OrientationOffsetY");
    transfer.Transfer(m_Level, "m_Level");
    transfer.Transfer(m_CycleOffset, "m_CycleOffset");
    transfer.Transfer(m_AverageAngularSpeed, "m_AverageAngularSpeed");
    // Maps a curve-name entry to a clip curve index, -1 for unbound. Entries 0 to 6 are the motion
    // xform, 7 to 13 the root, and the goals start at 14.
    TransferStaticArray(transfer, context, m_IndexArray, "m_IndexArray");
    // Indexed by clip curve, not by curve-name entry; ValidateClipMuscleConstant wants at least
    // one start and stop pair for every curve.
    TransferBlobArray(transfer, context, m_ValueArrayDelta.m_Count, m_ValueArrayDelta.m_Data, "m_ValueArrayDelta");
    transfer.Transfer(m_Mirror, "m_Mirror");
    transfer.Transfer(m_LoopTime, "m_LoopTime");
    transfer.Transfer(m_LoopBlend, "m_LoopBlend");
    transfer.Transfer(m_LoopBlendOrientation, "m_LoopBlendOrientation");
    transfer.Transfer(m_LoopBlendPositionY, "m_LoopBlendPositionY");
    transfer.Transfer(m_LoopBlendPositionXZ, "m_LoopBlendPositionXZ");
    transfer.Transfer(m_KeepOriginalOrientation, "m_KeepOriginalOrientation");
    transfer.Transfer(m_KeepOriginalPositionY, "m_KeepOriginalPositionY");
    transfer.Transfer(m_KeepOriginalPositionXZ, "m_KeepOriginalPositionXZ");
    transfer.Transfer(m_HeightFromFeet, "m_HeightFromFeet");
    // Closes the run of flags above, so a new flag belongs before this call.
    transfer.Align();
    // Before version 2 the loop flag was not stored apart from the blend.
    if constexpr (kIsSafeRead<TransferFunction>)
        if (transfer.IsVersionAtMost(1))
            m_LoopTime = m_LoopBlend;
}

// The template bodies live in this .cpp, so other translation units rely on these instantiations
// to link; a new record needs its own line.
KINEMOT_INSTANTIATE_BLOB_TRANSFER(ValueArrayConstant)
KINEMOT_INSTANTIATE_BLOB_TRANSFER(HandPose)
KINEMOT_INSTANTIATE_BLOB_TRANSFER(HumanPose)
KINEMOT_INSTANTIATE_BLOB_TRANSFER(StreamedClip)
KINEMOT_INSTANTIATE_BLOB_TRANSFER(DenseClip)
KINEMOT_INSTANTIATE_BLOB_TRANSFER(ConstantClip)
KINEMOT_INSTANTIATE_BLOB_TRANSFER(Clip)
KINEMOT_INSTANTIATE_BLOB_TRANSFER(ClipMuscleConstant)
}  // namespace Kinemot
