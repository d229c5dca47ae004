#pragma once

// Humanoid poses in muscle space: one dimensionless value per muscle, where
// -1 and +1 put a bone at its joint's lower and upper limit, and the
// conversions between a node's local rotation and its muscle values.

#include "Runtime/AnimationRuntime/AvatarConstant.h"
#include "Runtime/AnimationRuntime/HumanNames.h"

namespace Kinemot
{
struct alignas(16) HumanGoal
{
    xform m_X;
    float m_WeightT = 0;
    float m_WeightR = 0;
    float4 m_HintT{0, 0, 0, 0};
    float m_HintWeightT = 0;

    static constexpr uint64_t kStoredSize = 76;
    static const char* GetTypeString() { return "HumanGoal"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_X, "m_X");
        transfer.Transfer(m_WeightT, "m_WeightT");
        transfer.Transfer(m_WeightR, "m_WeightR");
        transfer.Transfer(m_HintT, "m_HintT");
        transfer.Transfer(m_HintWeightT, "m_HintWeightT");
    }
};

struct alignas(16) HandPose
{
    HandPose();
    xform m_GrabX;
    float m_DoFArray[kHandMuscleCount];
    float m_Override = 0;
    float m_CloseOpen = 0;
    float m_InOut = 0;
    float m_Grab = 0;

    static const char* GetTypeString() { return "HandPose"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer, BlobTransferContext& context);
};

struct alignas(16) HumanPose
{
    HumanPose();
    xform m_RootX;
    float4 m_LookAtPosition{0, 0, 0, 0};
    float4 m_LookAtWeight{0, 0, 0, 0};
    HumanGoal m_GoalArray[kGoalCount];
    HandPose m_LeftHandPose;
    HandPose m_RightHandPose;
    float m_DoFArray[kBodyMuscleCount];

    static const char* GetTypeString() { return "HumanPose"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer, BlobTransferContext& context);
};

// Per human bone: the body muscle on its z, y and x axis, -1 for none.
extern const int32_t BoneMuscleTable[kHumanBoneCount][3];

void HumanPoseCopy(HumanPose& destination, const HumanPose& source, bool skipTransforms);
void HandPoseCopyMuscles(const HandPose& source, HandPose& destination);

// The node's muscle vector (x, y, z, 0) from its local rotation.
float4 SkeletonRotationToMuscles(const Skeleton& skeleton, const SkeletonPose& local, int32_t node);
// Writes the node's local rotation from a muscle vector.
void SkeletonMusclesToRotation(const Skeleton& skeleton, SkeletonPose& local, const float4& muscles, int32_t node);

void HumanBoneMusclesToSkeleton(const Human& human, const HumanPose& pose, SkeletonPose& local, int32_t bone);
void HumanPoseToSkeletonRotations(const Human& human, const HumanPose& pose, SkeletonPose& local);
void HandPoseToSkeletonPose(const Hand& hand, const Skeleton& skeleton, const HandPose& pose, SkeletonPose& local);
// Moves the muscles of bones the avatar lacks onto the bones that carry them.
void HumanFixMissingBones(const Human& human, HumanPose& pose);

// Sine and cosine of an angle from the turn polynomials.
void SinCosTurn(float angle, float& sine, float& cosine);
}  // namespace Kinemot
