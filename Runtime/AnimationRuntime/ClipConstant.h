/*
 * Lays out a clip as a Clip with three curve stores, streamed, dense and constant, and a
 * ClipMuscleConstant that points to it and adds times, flags and start and stop values.
 * m_IndexArray leads from a curve name's number to a clip curve index, and m_ValueArrayDelta is
 * indexed by that same curve index. The Transfer templates take a context where the type holds
 * blob arrays or offset pointers; ValueDelta, made of plain floats, needs none.
 */
#pragma once

// The blob of one clip's curves and its humanoid and root-motion data, as the
// controller's clip set refers to them. Sampling and the clip's own reading
// live with the clip; the controller only reads lengths and curve counts.

#include "Runtime/AnimationRuntime/ControllerConstant.h"
#include "Runtime/AnimationRuntime/HumanPose.h"

namespace Kinemot
{
struct StreamedClip
{
    BlobArray<uint32_t> data;
    // Stored on its own because the length of data depends on the number of keys and cannot tell
    // the number of curves.
    uint32_t curveCount = 0;

    static const char* GetTypeString() { return "StreamedClip"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer, BlobTransferContext& context);
};

struct DenseClip
{
    int32_t m_FrameCount = 0;
    uint32_t m_CurveCount = 0;
    float m_SampleRate = 0;
    float m_BeginTime = 0;
    // Frame after frame, m_CurveCount values each: with 3 curves, curve 1 of frame 2 is element 2
    // * 3 + 1 = 7.
    BlobArray<float> m_SampleArray;

    static const char* GetTypeString() { return "DenseClip"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer, BlobTransferContext& context);
};

struct ConstantClip
{
    BlobArray<float> data;

    static const char* GetTypeString() { return "ConstantClip"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer, BlobTransferContext& context);
};

struct Clip
{
    StreamedClip m_StreamedClip;
    DenseClip m_DenseClip;
    ConstantClip m_ConstantClip;
    OffsetPtr<ValueArrayConstant> m_Binding;

    static const char* GetTypeString() { return "Clip"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer, BlobTransferContext& context);

    uint32_t GetCurveCount() const
    {
        // A constant curve is a single value, so its array length serves as its count: 2 streamed,
        // 3 dense and 4 constant curves give 9.
        return m_StreamedClip.curveCount + m_DenseClip.m_CurveCount + m_ConstantClip.data.m_Count;
    }
};

struct ValueDelta
{
    float m_Start = 0;
    float m_Stop = 0;

    // Two floats of 4 bytes each; a further member in Transfer changes this figure too.
    static constexpr uint64_t kStoredSize = 8;
    static constexpr bool kStoredAsWords = true;
    static const char* GetTypeString() { return "ValueDelta"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Start, "m_Start");
        transfer.Transfer(m_Stop, "m_Stop");
    }
};

enum
{
    kClipCurveNameCount = 134,
};

struct alignas(16) ClipMuscleConstant
{
    HumanPose m_DeltaPose;
    xform m_StartX;
    xform m_LeftFootStartX;
    xform m_RightFootStartX;
    float4 m_AverageSpeed{0, 0, 0, 0};
    OffsetPtr<Clip> m_Clip;
    float m_StartTime = 0;
    float m_StopTime = 1;
    float m_OrientationOffsetY = 0;
    float m_Level = 0;
    float m_CycleOffset = 0;
    float m_AverageAngularSpeed = 0;
    int32_t m_IndexArray[kClipCurveNameCount];
    BlobArray<ValueDelta> m_ValueArrayDelta;
    bool m_Mirror = false;
    bool m_LoopTime = false;
    bool m_LoopBlend = false;
    bool m_LoopBlendOrientation = false;
    bool m_LoopBlendPositionY = false;
    bool m_LoopBlendPositionXZ = false;
    bool m_KeepOriginalOrientation = false;
    bool m_KeepOriginalPositionY = false;
    bool m_KeepOriginalPositionXZ = false;
    bool m_HeightFromFeet = false;

    static constexpr int kVersion = 2;
    static const char* GetTypeString() { return "ClipMuscleConstant"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer, BlobTransferContext& context);

    ClipMuscleConstant()
    {
        // -1 marks a name without a curve, since 0 is itself a curve index.
        for (int32_t& index : m_IndexArray)
            index = -1;
    }
};
}  // namespace Kinemot
