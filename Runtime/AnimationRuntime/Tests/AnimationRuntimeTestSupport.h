#pragma once

// A synthetic 24-bone humanoid built by test code, and helpers that carry
// an avatar constant through the transfer kinds.

#include <cmath>
#include <vector>

#include "Runtime/AnimationRuntime/AvatarConstant.h"
#include "Runtime/AnimationRuntime/BlobTransfer.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"

namespace Kinemot
{
// Node i is human bone i; parents follow the body's hierarchy; every node
// has axes of the given type with limits of +-1.2 (upper) and -0.5 (lower).
inline AvatarConstant* BuildTestHumanoid(memory::Allocator& allocator, uint32_t axesType = 0)
{
    static const int32_t kParents[kHumanBoneCount] = {-1, 0,  0,  1,  2,  3,  4,  0, 7, 8,  9,  8,
                                                      8,  11, 12, 13, 14, 15, 16, 5, 6, 10, 10, 10};
    Skeleton* skeleton = CreateSkeleton(kHumanBoneCount, kHumanBoneCount, allocator);
    for (uint32_t i = 0; i < kHumanBoneCount; ++i)
    {
        skeleton->m_Node[i].m_ParentId = kParents[i];
        skeleton->m_Node[i].m_AxesId = (int32_t)i;
        skeleton->m_ID[i] = 1000u + i;
        Axes& axes = skeleton->m_AxesArray[i];
        float a = 0.05f * (float)i;
        axes.m_PreQ = {std::sin(a), 0, 0, std::cos(a)};
        axes.m_PostQ = {0, std::sin(a * 0.5f), 0, std::cos(a * 0.5f)};
        axes.m_Sgn = {1, i % 2 ? -1.0f : 1.0f, 1, 1};
        axes.m_Limit.m_Min = {-0.5f, -0.5f, -0.5f, 0};
        axes.m_Limit.m_Max = {1.2f, 1.2f, 1.2f, 0};
        axes.m_Type = axesType;
    }
    SkeletonPose* pose = CreateSkeletonPose(kHumanBoneCount, allocator);
    for (uint32_t i = 0; i < kHumanBoneCount; ++i)
        pose->m_X[i].t = {0.1f * (float)i, 0.2f, 0, 0};
    Human* human = allocator.Construct<Human>();
    human->m_Skeleton.Set(skeleton);
    human->m_SkeletonPose.Set(pose);
    for (int i = 0; i < kHumanBoneCount; ++i)
        human->m_HumanBoneIndex[i] = i;
    return BuildAvatarConstant(skeleton, pose, nullptr, human, nullptr, -1, xform(), allocator);
}

inline std::vector<uint8_t> WriteAvatarConstant(AvatarConstant& avatar, memory::Allocator& allocator)
{
    struct Body
    {
        AvatarConstant& avatar;
        memory::Allocator& allocator;
        void Transfer(StreamWriteTransfer& transfer)
        {
            BlobTransferContext context(allocator);
            TransferBlobRecord(transfer, context, avatar, "m_Avatar");
        }
    } body{avatar, allocator};
    return SerializeWrite(body);
}

// Reads with a byte kind; returns the damage found (null when none).
template <class TransferFunction>
const char* ReadAvatarConstant(AvatarConstant& avatar, memory::Allocator& allocator, const std::vector<uint8_t>& bytes)
{
    struct Body
    {
        AvatarConstant& avatar;
        memory::Allocator& allocator;
        const char* damage;
        void Transfer(TransferFunction& transfer)
        {
            BlobTransferContext context(allocator);
            TransferBlobRecord(transfer, context, avatar, "m_Avatar");
            damage = context.damage;
            if (damage == nullptr && transfer.GetCachedReader().HasError())
                damage = "the data ends early";
        }
    } body{avatar, allocator, nullptr};
    SerializeRead<TransferFunction>(body, bytes);
    return body.damage;
}
}  // namespace Kinemot
