#pragma once

// The run-time description of an avatar: the skeleton of the character's
// transform hierarchy with its poses, the optional humanoid description, the
// maps between the two skeletons and the root-motion description. All of it
// is one blob in its avatar's allocator.

#include "Runtime/AnimationRuntime/Blob.h"

namespace Kinemot
{
struct BlobTransferContext;

struct Node
{
    int32_t m_ParentId = -1;
    int32_t m_AxesId = -1;

    static constexpr uint64_t kStoredSize = 8;
    static constexpr bool kStoredAsWords = true;
    static const char* GetTypeString() { return "Node"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_ParentId, "m_ParentId");
        transfer.Transfer(m_AxesId, "m_AxesId");
    }
};

// A fresh range is empty: the minimum lies above the maximum.
struct Limit
{
    float4 m_Min{1, 1, 1, 1};
    float4 m_Max{-1, -1, -1, -1};

    static const char* GetTypeString() { return "Limit"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Min, "m_Min");
        transfer.Transfer(m_Max, "m_Max");
    }
};

// The joint frame and limits of one bone.
struct Axes
{
    float4 m_PreQ{0, 0, 0, 1};
    float4 m_PostQ{0, 0, 0, 1};
    float4 m_Sgn{1, 1, 1, 1};
    Limit m_Limit;
    float m_Length = 1;
    uint32_t m_Type = 3;

    static constexpr uint64_t kStoredSize = 88;
    static constexpr bool kStoredAsWords = true;
    static const char* GetTypeString() { return "Axes"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_PreQ, "m_PreQ");
        transfer.Transfer(m_PostQ, "m_PostQ");
        transfer.Transfer(m_Sgn, "m_Sgn");
        transfer.Transfer(m_Limit, "m_Limit");
        transfer.Transfer(m_Length, "m_Length");
        transfer.Transfer(m_Type, "m_Type");
    }
};

// m_Node and m_ID share one count.
struct Skeleton
{
    uint32_t m_Count = 0;
    OffsetPtr<Node> m_Node;
    OffsetPtr<uint32_t> m_ID;
    uint32_t m_AxesCount = 0;
    OffsetPtr<Axes> m_AxesArray;

    static const char* GetTypeString() { return "Skeleton"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer, BlobTransferContext& context);
};

struct SkeletonPose
{
    uint32_t m_Count = 0;
    OffsetPtr<xform> m_X;

    static const char* GetTypeString() { return "SkeletonPose"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer, BlobTransferContext& context);
};

enum
{
    kHumanBoneCount = 24,
    kHandBoneCount = 15,
    kMaximumSkeletonNodes = 65535,
};

// Entry 3 * finger + phalanx: the phalanx's node in the human skeleton.
struct Hand
{
    Hand();
    int32_t m_HandBoneIndex[kHandBoneCount];

    static const char* GetTypeString() { return "Hand"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer, BlobTransferContext& context);
};

struct Handle
{
    xform m_X;
    uint32_t m_ParentHumanIndex = 0xffffffffu;
    uint32_t m_ID = 0xffffffffu;

    static constexpr uint64_t kStoredSize = 56;
    static constexpr bool kStoredAsWords = true;
    static const char* GetTypeString() { return "Handle"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_X, "m_X");
        transfer.Transfer(m_ParentHumanIndex, "m_ParentHumanIndex");
        transfer.Transfer(m_ID, "m_ID");
    }
};

struct Collider
{
    xform m_X;
    uint32_t m_Type = 1;
    uint32_t m_XMotionType = 0;
    uint32_t m_YMotionType = 0;
    uint32_t m_ZMotionType = 0;
    float m_MinLimitX = 0;
    float m_MaxLimitX = 0;
    float m_MaxLimitY = 0;
    float m_MaxLimitZ = 0;

    static constexpr uint64_t kStoredSize = 80;
    static constexpr bool kStoredAsWords = true;
    static const char* GetTypeString() { return "Collider"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_X, "m_X");
        transfer.Transfer(m_Type, "m_Type");
        transfer.Transfer(m_XMotionType, "m_XMotionType");
        transfer.Transfer(m_YMotionType, "m_YMotionType");
        transfer.Transfer(m_ZMotionType, "m_ZMotionType");
        transfer.Transfer(m_MinLimitX, "m_MinLimitX");
        transfer.Transfer(m_MaxLimitX, "m_MaxLimitX");
        transfer.Transfer(m_MaxLimitY, "m_MaxLimitY");
        transfer.Transfer(m_MaxLimitZ, "m_MaxLimitZ");
    }
};

// The humanoid description.
struct Human
{
    Human();

    xform m_RootX;
    OffsetPtr<Skeleton> m_Skeleton;
    OffsetPtr<SkeletonPose> m_SkeletonPose;
    OffsetPtr<Hand> m_LeftHand;
    OffsetPtr<Hand> m_RightHand;
    uint32_t m_HandlesCount = 0;
    OffsetPtr<Handle> m_Handles;
    uint32_t m_ColliderCount = 0;
    OffsetPtr<Collider> m_ColliderArray;
    int32_t m_HumanBoneIndex[kHumanBoneCount];
    float m_HumanBoneMass[kHumanBoneCount];
    int32_t m_ColliderIndex[kHumanBoneCount];
    float m_Scale = 1;
    float m_ArmTwist = 0.5f;
    float m_ForeArmTwist = 0.5f;
    float m_UpperLegTwist = 0.5f;
    float m_LegTwist = 0.5f;
    float m_ArmStretch = 0.05f;
    float m_LegStretch = 0.05f;
    float m_FeetSpacing = 0;
    bool m_HasLeftHand = false;
    bool m_HasRightHand = false;

    static const char* GetTypeString() { return "Human"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer, BlobTransferContext& context);
};

struct AvatarConstant
{
    OffsetPtr<Skeleton> m_AvatarSkeleton;
    OffsetPtr<SkeletonPose> m_AvatarSkeletonPose;
    OffsetPtr<SkeletonPose> m_DefaultPose;
    uint32_t m_SkeletonNameIDCount = 0;
    OffsetPtr<uint32_t> m_SkeletonNameIDArray;
    OffsetPtr<Human> m_Human;
    uint32_t m_HumanSkeletonIndexCount = 0;
    OffsetPtr<int32_t> m_HumanSkeletonIndexArray;
    uint32_t m_HumanSkeletonReverseIndexCount = 0;
    OffsetPtr<int32_t> m_HumanSkeletonReverseIndexArray;
    int32_t m_RootMotionBoneIndex = -1;
    xform m_RootMotionBoneX;
    OffsetPtr<Skeleton> m_RootMotionSkeleton;
    OffsetPtr<SkeletonPose> m_RootMotionSkeletonPose;
    uint32_t m_RootMotionSkeletonIndexCount = 0;
    OffsetPtr<int32_t> m_RootMotionSkeletonIndexArray;

    // The type-tree version the reads expect; older data is migrated.
    static constexpr int kVersion = 3;
    static const char* GetTypeString() { return "AvatarConstant"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer, BlobTransferContext& context);

    // True when it has a human skeleton with at least one node.
    bool HasHumanSkeleton() const;
};

// The default mass fraction of each human bone (they add up to 1).
const float* GetDefaultHumanBoneMasses();

// n nodes (both indices -1, ids unset) and m default axes; 0 leaves the
// arrays null.
Skeleton* CreateSkeleton(uint32_t nodeCount, uint32_t axesCount, memory::Allocator& allocator);
// Copies nodes, ids and axes between skeletons of the same counts.
void CopySkeleton(const Skeleton& source, Skeleton& destination);
SkeletonPose* CreateSkeletonPose(uint32_t count, memory::Allocator& allocator);

// Index of the first node whose id equals hash; -1 when none.
int32_t FindSkeletonNode(const Skeleton* skeleton, uint32_t hash);
// For each node of from: the first node of to with the same id, or -1.
void MatchSkeletonIndexes(int32_t* indexes, const Skeleton& from, const Skeleton& to);
// reverse[k] = -1 for every node of toSkeleton, then reverse[forward[i]] = i.
void ReverseSkeletonIndexes(int32_t* reverse, const int32_t* forward, const Skeleton& fromSkeleton,
                            const Skeleton& toSkeleton);

AvatarConstant* BuildAvatarConstant(Skeleton* skeleton, SkeletonPose* skeletonPose, SkeletonPose* defaultPose,
                                    Human* human, Skeleton* rootMotionSkeleton, int32_t rootMotionBoneIndex,
                                    const xform& rootMotionBoneX, memory::Allocator& allocator);
void ReleaseAvatarConstant(AvatarConstant* avatar, memory::Allocator& allocator);

// Lets data stored under the runtime's older field names still load.
void RegisterAnimationFieldRenames();

// Checks what evaluation would index by: node counts, parents before their
// children, and every index stored in the data. Null when sound, else what
// is wrong.
const char* ValidateAvatarConstant(const AvatarConstant& avatar);
}  // namespace Kinemot
