/*
 * The tests build a small humanoid avatar or a bare skeleton, run the library on it and compare
 * the result with hand-worked numbers or with a second way of reaching the same answer. The first
 * group writes an avatar to bytes, reads it back in either byte order and feeds the reader damaged
 * streams. The next converts skeleton poses between local and global form, in place and into
 * separate poses. The rest turns muscle values into node rotations and back, for single nodes,
 * whole bodies and hands. Tests share no state: each owns its allocators, and what it builds lives
 * in them or on the stack.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/AnimationRuntime/Float4Math.h"
#include "Runtime/AnimationRuntime/HumanPose.h"
#include "Runtime/AnimationRuntime/SkeletonPose.h"
#include "Runtime/AnimationRuntime/Tests/AnimationRuntimeTestSupport.h"

using namespace Kinemot;
using namespace Kinemot::memory;

namespace
{
// Compares component by component with an absolute tolerance, so a quaternion and its negation
// differ here. Use it for rotations only where the sign is expected to match too.
void ExpectNear4(const float4& a, const float4& b, float tolerance = 1e-4f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
    EXPECT_NEAR(a.w, b.w, tolerance);
}

// Quaternions q and -q are the same rotation.
void ExpectSameRotation(const float4& a, const float4& b, float tolerance = 1e-4f)
{
    // For unit quaternions the absolute dot product is the cosine of half the angle between them.
    // The default tolerance of 1e-4 therefore lets through a half-angle of about 0.014, which is a
    // turn of about 0.028 radians.
    EXPECT_NEAR(std::fabs(math::Dot(a, b)), 1.0f, tolerance);
}
}  // namespace

TEST(AnimationRuntimeAvatarConstant, StreamRoundTripKeepsTheTree)
{
    ChainedAllocator source(4096);
    AvatarConstant* avatar = BuildTestHumanoid(source);
    std::vector<uint8_t> bytes = WriteAvatarConstant(*avatar, source);

    ChainedAllocator target(4096);
    AvatarConstant* read = target.Construct<AvatarConstant>();
    // The reader returns null on success and a message on damage, so null is the good result here
    // and in the validation below.
    EXPECT_EQ(ReadAvatarConstant<StreamReadTransfer>(*read, target, bytes), nullptr);
    ASSERT_TRUE(read->HasHumanSkeleton());
    EXPECT_EQ(ValidateAvatarConstant(*read), nullptr);
    // The numbers checked from here on are those BuildTestHumanoid puts into the avatar; a change
    // there has to be repeated here.
    const Skeleton& skeleton = *read->m_AvatarSkeleton;
    ASSERT_EQ(skeleton.m_Count, (uint32_t)kHumanBoneCount);
    EXPECT_EQ(skeleton.m_ID[23], 1023u);
    EXPECT_EQ(skeleton.m_Node[10].m_ParentId, 9);
    EXPECT_EQ(skeleton.m_AxesArray[3].m_Limit.m_Max.x, 1.2f);
    EXPECT_EQ(read->m_HumanSkeletonIndexArray[5], 5);
    EXPECT_EQ(read->m_AvatarSkeletonPose->m_X[4].t.x, 0.4f);
    // A null record was written as a default one and is set afterwards.
    EXPECT_FALSE(avatar->m_DefaultPose.IsNull());
    // Slot 14 is the third phalanx of the fifth finger (3 * 4 + 2), and -1 marks a hand bone
    // without a node.
    EXPECT_EQ(read->m_Human->m_LeftHand->m_HandBoneIndex[14], -1);
    // Written again, the read tree gives the same bytes.
    EXPECT_EQ(WriteAvatarConstant(*read, target), bytes);
}

// A stream from a machine of the other byte order: every 4-byte value is
// swapped, the two bools of the human record are single bytes.
TEST(AnimationRuntimeAvatarConstant, SwappedStreamReadsTheSameTree)
{
    ChainedAllocator source(4096);
    AvatarConstant* avatar = BuildTestHumanoid(source, 1);
    // Only one of the two hand flags is set, so a reader that mixes them up fails the checks
    // below.
    avatar->m_Human->m_HasLeftHand = true;
    avatar->m_Human->m_Scale = 1.75f;
    avatar->m_RootMotionBoneIndex = 2;
    Handle* handle = source.ConstructArray<Handle>(1);
    handle->m_X.t.x = 0.5f;
    handle->m_ParentHumanIndex = 3;
    handle->m_ID = 77;
    // The array and its count are separate fields and have to be set together; the same holds for
    // the colliders.
    avatar->m_Human->m_Handles.Set(handle);
    avatar->m_Human->m_HandlesCount = 1;
    Collider* collider = source.ConstructArray<Collider>(2);
    // The values go into the second collider, so reading them back also checks the step from one
    // array element to the next.
    collider[1].m_Type = 2;
    collider[1].m_MaxLimitZ = 0.25f;
    avatar->m_Human->m_ColliderArray.Set(collider);
    avatar->m_Human->m_ColliderCount = 2;
    std::vector<uint8_t> bytes = WriteAvatarConstant(*avatar, source);
    // The one word that changes with the bools holds them.
    avatar->m_Human->m_HasRightHand = true;
    std::vector<uint8_t> other = WriteAvatarConstant(*avatar, source);
    avatar->m_Human->m_HasRightHand = false;
    // The swap below reverses four bytes at a time, so a length that is no multiple of four would
    // run past the end.
    ASSERT_EQ(bytes.size() % 4, 0u);
    ASSERT_EQ(other.size(), bytes.size());
    // The stream's length stands for "not found". The loop rounds a differing byte down to its
    // word, for example byte 1234 to 1232, and the assertion after it fails if the two streams
    // never differ.
    size_t boolWord = bytes.size();
    for (size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] != other[i])
            boolWord = i / 4 * 4;
    ASSERT_LT(boolWord, bytes.size());

    // Reversing a word turns the bytes 00 00 80 3F of 1.0f into 3F 80 00 00. The bool word is left
    // alone because single bytes have no byte order.
    std::vector<uint8_t> swapped = bytes;
    for (size_t i = 0; i < swapped.size(); i += 4)
        if (i != boolWord)
            std::reverse(swapped.begin() + (long)i, swapped.begin() + (long)i + 4);

    ChainedAllocator target(4096);
    AvatarConstant* read = target.Construct<AvatarConstant>();
    EXPECT_EQ(ReadAvatarConstant<SwappedReadTransfer>(*read, target, swapped), nullptr);
    EXPECT_EQ(ValidateAvatarConstant(*read), nullptr);
    ASSERT_TRUE(read->HasHumanSkeleton());
    EXPECT_EQ(read->m_AvatarSkeleton->m_ID[23], 1023u);
    EXPECT_EQ(read->m_AvatarSkeleton->m_Node[10].m_ParentId, 9);
    EXPECT_EQ(read->m_AvatarSkeleton->m_AxesArray[3].m_Limit.m_Min.y, -0.5f);
    EXPECT_EQ(read->m_RootMotionBoneIndex, 2);
    EXPECT_EQ(read->m_Human->m_Scale, 1.75f);
    EXPECT_TRUE(read->m_Human->m_HasLeftHand);
    EXPECT_FALSE(read->m_Human->m_HasRightHand);
    ASSERT_EQ(read->m_Human->m_HandlesCount, 1u);
    EXPECT_EQ(read->m_Human->m_Handles[0].m_X.t.x, 0.5f);
    EXPECT_EQ(read->m_Human->m_Handles[0].m_ID, 77u);
    ASSERT_EQ(read->m_Human->m_ColliderCount, 2u);
    EXPECT_EQ(read->m_Human->m_ColliderArray[1].m_Type, 2u);
    EXPECT_EQ(read->m_Human->m_ColliderArray[1].m_MaxLimitZ, 0.25f);
    // Writing always uses the native order, so the result is compared with the stream from before
    // the swap.
    EXPECT_EQ(WriteAvatarConstant(*read, target), bytes);

    // The same stream read without swapping is refused, not indexed.
    ChainedAllocator unswapped(4096);
    AvatarConstant* wrong = unswapped.Construct<AvatarConstant>();
    const char* damage = ReadAvatarConstant<StreamReadTransfer>(*wrong, unswapped, swapped);
    // Either stage may refuse the stream. The validator runs only if the reader returned null,
    // because the || stops at a first true side.
    EXPECT_TRUE(damage != nullptr || ValidateAvatarConstant(*wrong) != nullptr);
}

// Three kinds of damage have to stop the reader itself, while a fourth is well formed as a stream
// and is caught only by the validator.
TEST(AnimationRuntimeAvatarConstant, DamagedDataIsRefused)
{
    ChainedAllocator source(4096);
    AvatarConstant* avatar = BuildTestHumanoid(source);
    std::vector<uint8_t> good = WriteAvatarConstant(*avatar, source);

    // The first skeleton starts at 0: node count, 24 nodes, id count.
    std::vector<uint8_t> unequal = good;
    uint32_t idCount = 23;
    // The id count follows the 4-byte node count and 24 nodes of 8 bytes, at offset 4 + 24 * 8 =
    // 196. It now says 23 ids for 24 nodes, and the two must be equal.
    std::memcpy(&unequal[4 + kHumanBoneCount * 8], &idCount, 4);
    std::vector<uint8_t> huge = good;
    uint32_t hugeCount = 0x7fffffff;
    // 0x7fffffff nodes of 8 bytes would take about 17 GB, and that size does not fit in 32 bits
    // either. The reader has to refuse the count before it relies on such a product.
    std::memcpy(&huge[0], &hugeCount, 4);
    std::vector<uint8_t> truncated(good.begin(), good.begin() + (long)good.size() / 2);

    for (const std::vector<uint8_t>* bytes : {&unequal, &huge, &truncated})
    {
        // A new allocator and record for each stream keep what a failed read left behind out of
        // the next one.
        ChainedAllocator target(4096);
        AvatarConstant* read = target.Construct<AvatarConstant>();
        EXPECT_NE(ReadAvatarConstant<StreamReadTransfer>(*read, target, *bytes), nullptr);
    }

    // A parent after its node reads but fails validation.
    std::vector<uint8_t> badParent = good;
    int32_t parent = 7;
    // A node starts with its parent, so node 3's parent lies at 4 + 8 * 3 = 28. Parent 7 is an
    // existing node, which leaves the order as the only broken rule: a parent's index must be
    // below its child's.
    std::memcpy(&badParent[4 + 8 * 3], &parent, 4);
    ChainedAllocator target(4096);
    AvatarConstant* read = target.Construct<AvatarConstant>();
    EXPECT_EQ(ReadAvatarConstant<StreamReadTransfer>(*read, target, badParent), nullptr);
    EXPECT_STREQ(ValidateAvatarConstant(*read), "a node's parent does not come before it");
}

TEST(AnimationRuntimeAvatarConstant, IndexLookups)
{
    ChainedAllocator allocator(4096);
    Skeleton* a = CreateSkeleton(3, 0, allocator);
    Skeleton* b = CreateSkeleton(4, 0, allocator);
    const uint32_t kA[] = {7, 8, 9}, kB[] = {9, 7, 7, 5};
    for (int i = 0; i < 3; ++i)
        a->m_ID[i] = kA[i];
    for (int i = 0; i < 4; ++i)
        b->m_ID[i] = kB[i];
    int32_t forward[3], reverse[4];
    // Each entry of forward is the index in b of the node with the same id, or -1. Id 7 is found
    // at 1, id 8 nowhere and id 9 at 0.
    MatchSkeletonIndexes(forward, *a, *b);
    EXPECT_EQ(forward[0], 1);  // the first of two equal ids
    EXPECT_EQ(forward[1], -1);
    EXPECT_EQ(forward[2], 0);
    forward[1] = 1;  // two nodes on one: the later wins
    // The reverse table has one entry per node of b, hence four. With forward at {1, 1, 0}, nodes
    // 0 and 1 of a both claim entry 1 and node 1 is written last; nothing points at entry 3, which
    // stays -1.
    ReverseSkeletonIndexes(reverse, forward, *a, *b);
    EXPECT_EQ(reverse[1], 1);
    EXPECT_EQ(reverse[0], 2);
    EXPECT_EQ(reverse[3], -1);
}

TEST(AnimationRuntimeSkeletonPose, ConversionsInPlaceEqualSeparatePoses)
{
    ChainedAllocator allocator(8192);
    AvatarConstant* avatar = BuildTestHumanoid(allocator);
    const Skeleton& skeleton = *avatar->m_AvatarSkeleton;
    SkeletonPose* local = CreateSkeletonPose(kHumanBoneCount, allocator);
    for (uint32_t i = 0; i < kHumanBoneCount; ++i)
    {
        float a = 0.1f * (float)i;
        local->m_X[i].t = {0.1f, 0.3f * (float)i, -0.2f, 0};
        // The fixed 0.2 and 0.1 make the raw length the square root of 1.05, so the quaternion has
        // to be normalised before it can serve as a rotation.
        local->m_X[i].q = math::NormalizeQuat(float4{std::sin(a), 0.2f, 0.1f, std::cos(a)});
        // Scales differ by axis and grow from node to node, so a conversion that drops or
        // misplaces a scale changes the positions further down.
        local->m_X[i].s = {1.0f + 0.01f * (float)i, 0.9f, 1.1f, 1};
    }
    SkeletonPose* global = CreateSkeletonPose(kHumanBoneCount, allocator);
    SkeletonPose* inPlace = CreateSkeletonPose(kHumanBoneCount, allocator);
    SkeletonPoseCopy(*local, *inPlace);
    SkeletonPoseComputeGlobal(skeleton, *local, *global);
    // With one pose as input and output, a node needs its parent's global transform and its own
    // local one from the same array. The result is right only if parents are written before their
    // children.
    SkeletonPoseComputeGlobal(skeleton, *inPlace, *inPlace);
    for (uint32_t i = 0; i < kHumanBoneCount; ++i)
    {
        ExpectNear4(global->m_X[i].t, inPlace->m_X[i].t);
        ExpectNear4(global->m_X[i].q, inPlace->m_X[i].q);
    }
    // Hand 17 <- 15 <- 13 <- 11 <- 8 <- 7 <- 0.
    SkeletonPose* chain = CreateSkeletonPose(kHumanBoneCount, allocator);
    // Comparing the end node is enough: the transforms of all its ancestors enter its global one,
    // so a mistake at any link shows up there.
    SkeletonPoseComputeGlobalChain(skeleton, *local, *chain, 17, 0);
    ExpectNear4(chain->m_X[17].t, global->m_X[17].t);
    ExpectNear4(chain->m_X[17].q, global->m_X[17].q);
    // Back to local form, in place, non-uniform scales included.
    SkeletonPoseComputeLocalChain(skeleton, *inPlace, *inPlace, 17, 0);
    for (int32_t node : {17, 15, 13, 11, 8, 7})
    {
        // Translations get a wider tolerance because they are larger, up to 0.3 * 17 = 5.1 on y,
        // and have been through the scales of the whole chain twice.
        ExpectNear4(inPlace->m_X[node].t, local->m_X[node].t, 1e-3f);
        ExpectSameRotation(inPlace->m_X[node].q, local->m_X[node].q);
        ExpectNear4(inPlace->m_X[node].s, local->m_X[node].s);
    }
    SkeletonPose* rotations = CreateSkeletonPose(kHumanBoneCount, allocator);
    SkeletonPoseCopy(*global, *rotations);
    // This chain ends at node 7 instead of the root and works on rotations alone. Node 17 must
    // come out local, then global again after the way back.
    SkeletonPoseComputeLocalRotationChain(skeleton, *rotations, *rotations, 17, 7);
    ExpectSameRotation(rotations->m_X[17].q, local->m_X[17].q);
    SkeletonPoseComputeGlobalRotationChain(skeleton, *rotations, *rotations, 17, 7);
    ExpectSameRotation(rotations->m_X[17].q, global->m_X[17].q);

    // A node without axes keeps its rotation.
    float4 q = local->m_X[3].q;
    Skeleton* bare = CreateSkeleton(1, 0, allocator);
    // The identity passed as reference would change the result if it were used. The comparison is
    // exact because without axes nothing is computed.
    EXPECT_EQ(SkeletonAlignBoneAxis(*bare, float4{0, 0, 0, 1}, q, 0).x, local->m_X[3].q.x);
    float4 aligned = local->m_X[5].q;
    SkeletonAlignBoneAxis(skeleton, local->m_X[9].q, aligned, 5);
    const float4& post = skeleton.m_AxesArray[5].m_PostQ;
    // Aligning makes the bone's own axis, the x axis after the post-rotation, point where the
    // reference rotation would point it. The twist about that axis is not compared.
    ExpectNear4(math::XAxis(math::QuatMul(aligned, post)), math::XAxis(math::QuatMul(local->m_X[9].q, post)));
}

// Muscles to rotation and back must give the starting values for each of the four ways an axes
// record can combine its angles.
TEST(AnimationRuntimeHumanPose, MuscleRoundTripsByAxesType)
{
    for (uint32_t type : {0u, 1u, 2u, 3u})
    {
        ChainedAllocator allocator(8192);
        AvatarConstant* avatar = BuildTestHumanoid(allocator, type);
        Skeleton& skeleton = *avatar->m_AvatarSkeleton;
        if (type == 3)
            for (uint32_t i = 0; i < skeleton.m_AxesCount; ++i)
            {
                // Equal limits on both sides scale positive and negative muscles alike.
                skeleton.m_AxesArray[i].m_Limit.m_Min = {-1, -1, -1, 0};
                skeleton.m_AxesArray[i].m_Limit.m_Max = {1, 1, 1, 0};
            }
        SkeletonPose* pose = CreateSkeletonPose(kHumanBoneCount, allocator);
        // Three different values expose swapped axes, and the mixed signs use both the maximum and
        // the minimum limit.
        const float4 muscles{0.3f, -0.4f, 0.6f, 0};
        for (int32_t node : {1, 8, 13})
        {
            SkeletonMusclesToRotation(skeleton, *pose, muscles, node);
            float4 back = SkeletonRotationToMuscles(skeleton, *pose, node);
            // Type 3 goes through the arctangent approximation.
            ExpectNear4(back, muscles, type == 3 ? 1e-2f : 2e-3f);
        }
    }
}

TEST(AnimationRuntimeHumanPose, MuscleScalingAndTables)
{
    ChainedAllocator allocator(8192);
    Skeleton* skeleton = CreateSkeleton(2, 1, allocator);
    skeleton->m_Node[0].m_AxesId = 0;
    Axes& axes = skeleton->m_AxesArray[0];
    axes.m_Type = 0;
    // The two limits differ in size, so scaling a value by the wrong side gives a visibly wrong
    // angle.
    axes.m_Limit.m_Min = {-0.5f, -0.5f, -0.5f, 0};
    axes.m_Limit.m_Max = {1.2f, 1.2f, 1.2f, 0};
    SkeletonPose* pose = CreateSkeletonPose(2, allocator);
    // +1 with a maximum of 1.2 gives a half-angle of 0.6 on that axis.
    SkeletonMusclesToRotation(*skeleton, *pose, float4{1, 0, 0, 0}, 0);
    EXPECT_NEAR(pose->m_X[0].q.x, std::sin(0.6f), 1e-4f);
    // A negative muscle is scaled by the minimum: -1 with a minimum of -0.5 is an angle of -0.5
    // and a half-angle of -0.25.
    SkeletonMusclesToRotation(*skeleton, *pose, float4{-1, 0, 0, 0}, 0);
    EXPECT_NEAR(pose->m_X[0].q.x, std::sin(-0.25f), 1e-4f);
    // Beyond the limit: above 1, unclamped.
    pose->m_X[0].q = {std::sin(0.8f), 0, 0, std::cos(0.8f)};
    // A half-angle of 0.8 is an angle of 1.6, and divided by the maximum of 1.2 it gives about
    // 1.33.
    EXPECT_NEAR(SkeletonRotationToMuscles(*skeleton, *pose, 0).x, 1.6f / 1.2f, 1e-3f);
    // Without axes: (tan 0.1, 0, 0) is 0.2 radians about x.
    SkeletonMusclesToRotation(*skeleton, *pose, float4{std::tan(0.1f), 0, 0, 0}, 1);
    // Normalising (tan 0.1, 0, 0, 1) multiplies it by cos 0.1, which leaves sin 0.1 and cos 0.1.
    ExpectNear4(pose->m_X[1].q, float4{std::sin(0.1f), 0, 0, std::cos(0.1f)});

    // A human without a neck, chest or shoulders.
    ChainedAllocator humans(8192);
    AvatarConstant* avatar = BuildTestHumanoid(humans);
    Human& human = *avatar->m_Human;
    HumanPose full;
    // Each muscle gets its own value, muscle i being 0.01 * (i + 1), so the sums below tell which
    // muscle was added to which.
    for (int i = 0; i < kBodyMuscleCount; ++i)
        full.m_DoFArray[i] = 0.01f * (float)(i + 1);
    HumanPose same = full;
    // With all bones present the function must change nothing, not even by rounding.
    HumanFixMissingBones(human, same);
    for (int i = 0; i < kBodyMuscleCount; ++i)
        EXPECT_EQ(same.m_DoFArray[i], full.m_DoFArray[i]);
    for (int bone : {8, 9, 11, 12})
        human.m_HumanBoneIndex[bone] = -1;
    HumanPose fixed = full;
    HumanFixMissingBones(human, fixed);
    // Muscles 3 to 8 drive the missing bones 8 and 9; their values are handed on and then cleared.
    for (int i = 3; i < 9; ++i)
        EXPECT_EQ(fixed.m_DoFArray[i], 0.0f);
    // Worked out, the four sums are 0.10 + 0.07 = 0.17, 0.01 + 0.04 = 0.05, 0.37 + 0.15 * 0.35 =
    // 0.4225 and 0.47 + 0.28125 * 0.45 = 0.5966. The shoulders pass on only a part of their value.
    EXPECT_NEAR(fixed.m_DoFArray[9], full.m_DoFArray[9] + full.m_DoFArray[6], 1e-6f);
    EXPECT_NEAR(fixed.m_DoFArray[0], full.m_DoFArray[0] + full.m_DoFArray[3], 1e-6f);
    EXPECT_NEAR(fixed.m_DoFArray[36], full.m_DoFArray[36] + 0.15f * full.m_DoFArray[34], 1e-6f);
    EXPECT_NEAR(fixed.m_DoFArray[46], full.m_DoFArray[46] + 0.28125f * full.m_DoFArray[44], 1e-6f);

    // The hips are never written; bones without a node are skipped.
    SkeletonPose* humanPose = CreateSkeletonPose(kHumanBoneCount, humans);
    // Both marks are unit quaternions (0.36 + 0.64 = 1) that the conversion would overwrite if it
    // touched these nodes.
    humanPose->m_X[0].q = {0.6f, 0, 0, 0.8f};
    humanPose->m_X[9].q = {0, 0.6f, 0, 0.8f};
    HumanPoseToSkeletonRotations(human, full, *humanPose);
    ExpectNear4(humanPose->m_X[0].q, float4{0.6f, 0, 0, 0.8f});
    ExpectNear4(humanPose->m_X[9].q, float4{0, 0.6f, 0, 0.8f});
    // Bone 10 still has a node, so its rotation must leave the identity. Without this check a
    // conversion that does nothing would pass.
    EXPECT_NE(humanPose->m_X[10].q.w, 1.0f);
}

// The whole human is converted several nodes at a time; every node must get
// the very bits the one-node conversion gives it, whatever its axes type,
// limits, signs or muscle values (huge, NaN), with nodes without axes and a
// count that leaves a partial group.
TEST(AnimationRuntimeHumanPose, WholeHumanConversionEqualsOneNodeAtATime)
{
    // That makes 55 nodes: node 0 belongs to no bone, the body takes 1 to 24, the left hand 25 to
    // 39 and the right hand 40 to 54.
    const uint32_t kNodes = 1 + kHumanBoneCount + 2 * kHandBoneCount;
    ChainedAllocator allocator(1 << 16);
    Skeleton* skeleton = CreateSkeleton(kNodes, kNodes, allocator);
    const float kLimits[] = {-1.3f, 0.0f, 0.7f, -0.2f, 2.5f, -3.0f};
    for (uint32_t i = 0; i < kNodes; ++i)
    {
        skeleton->m_Node[i].m_ParentId = (int32_t)i - 1;
        // Every seventh node has no axes and takes the plain normalisation.
        skeleton->m_Node[i].m_AxesId = i % 7 == 3 ? -1 : (int32_t)i;
        Axes& axes = skeleton->m_AxesArray[i];
        float a = 0.09f * (float)i;
        axes.m_PreQ = math::NormalizeQuat(float4{std::sin(a), 0.2f, -0.1f, std::cos(a)});
        axes.m_PostQ = math::NormalizeQuat(float4{0.1f, std::cos(a), 0.3f, std::sin(a)});
        axes.m_Sgn = {i % 2 ? -1.0f : 1.0f, i % 3 ? 1.0f : -1.0f, i % 5 ? 1.0f : -1.0f, 1};
        // Node 0 gets minima of -1.3, 0 and 0.7 and maxima of -0.2, 2.5 and -3. A minimum may thus
        // be positive or above its maximum, and both conversions still have to agree.
        axes.m_Limit.m_Min = {kLimits[i % 6], kLimits[(i + 1) % 6], kLimits[(i + 2) % 6], 0};
        axes.m_Limit.m_Max = {kLimits[(i + 3) % 6], kLimits[(i + 4) % 6], kLimits[(i + 5) % 6], 0};
        // Neighbouring nodes differ in type, so nodes converted together need not share one.
        axes.m_Type = i % 4;
    }
    Human human;
    human.m_Skeleton.Set(skeleton);
    Hand* hands[2] = {allocator.Construct<Hand>(), allocator.Construct<Hand>()};
    for (int32_t b = 0; b < kHumanBoneCount; ++b)
        human.m_HumanBoneIndex[b] = b == 5 ? -1 : 1 + b;
    // Slot 4, the second phalanx of the second finger, is missing on both hands, as bone 5 is on
    // the body. The batched conversion has to skip such gaps without shifting the nodes after
    // them.
    for (int32_t h = 0; h < 2; ++h)
        for (int32_t k = 0; k < kHandBoneCount; ++k)
            hands[h]->m_HandBoneIndex[k] = k == 4 ? -1 : 1 + kHumanBoneCount + h * kHandBoneCount + k;
    human.m_LeftHand.Set(hands[0]);
    human.m_RightHand.Set(hands[1]);
    human.m_HasLeftHand = human.m_HasRightHand = true;

    HumanPose pose;
    for (int i = 0; i < kBodyMuscleCount; ++i)
        pose.m_DoFArray[i] = 1.7f * std::sin(1.3f * (float)i);
    pose.m_DoFArray[7] = 1e7f;
    pose.m_DoFArray[19] = -3e5f;
    // Muscle 26 drives bone 2 on node 3, which has no axes. The NaN in the right hand below
    // reaches node 41, which has them, so both paths meet one.
    pose.m_DoFArray[26] = std::nanf("");
    pose.m_DoFArray[33] = 0.0f;
    pose.m_DoFArray[34] = -0.0f;
    for (int i = 0; i < kHandMuscleCount; ++i)
    {
        pose.m_LeftHandPose.m_DoFArray[i] = 2.1f * std::cos(0.7f * (float)i);
        pose.m_RightHandPose.m_DoFArray[i] = -40.0f + 4.5f * (float)i;
    }
    pose.m_RightHandPose.m_DoFArray[2] = std::nanf("");

    SkeletonPose* batched = CreateSkeletonPose(kNodes, allocator);
    SkeletonPose* single = CreateSkeletonPose(kNodes, allocator);
    HumanPoseToSkeletonRotations(human, pose, *batched);
    // The loop starts at 1 because the hips have no muscles. Nodes that neither conversion writes
    // keep the default they share in both poses and so compare equal.
    for (int32_t bone = 1; bone < kHumanBoneCount; ++bone)
        HumanBoneMusclesToSkeleton(human, pose, *single, bone);
    for (int h = 0; h < 2; ++h)
    {
        const Hand& hand = *hands[h];
        const HandPose& handPose = h == 0 ? pose.m_LeftHandPose : pose.m_RightHandPose;
        for (int finger = 0; finger < kFingerCount; ++finger)
            for (int phalanx = 0; phalanx < kPhalanxCount; ++phalanx)
            {
                int32_t node = hand.m_HandBoneIndex[3 * finger + phalanx];
                if (node == -1)
                    continue;
                const float* dof = handPose.m_DoFArray + 4 * finger;
                // The first phalanx takes the stretch dof[0] on z and the spread dof[1] on y. The
                // other two only stretch: 1 + phalanx picks dof[2] for the second and dof[3] for
                // the third.
                float4 muscles = phalanx == 0 ? float4{0, dof[1], dof[0], 0} : float4{0, 0, dof[1 + phalanx], 0};
                SkeletonMusclesToRotation(*skeleton, *single, muscles, node);
            }
    }
    // The bytes are compared because == would call a NaN unequal to itself and would take 0.0 and
    // -0.0 for equal.
    for (uint32_t i = 0; i < kNodes; ++i)
        EXPECT_EQ(std::memcmp(&batched->m_X[i].q, &single->m_X[i].q, sizeof(float4)), 0)
            << "node " << i << ": " << batched->m_X[i].q.x << " " << batched->m_X[i].q.w << " vs " << single->m_X[i].q.x
            << " " << single->m_X[i].q.w;
}

// The turn polynomials reduce any angle to the nearest whole turn first;
// a wrong reduction shows up as an error of order one, not of rounding.
TEST(AnimationRuntimeHumanPose, TurnPolynomialsFollowSineAndCosineOverManyTurns)
{
    // 100 radians is about 15.92 turns. Taking off the nearest whole number, 16, leaves about
    // -0.53, whose sine and cosine are those of 100.
    const float kAngles[] = {0.0f, 0.5f, -1.2f, 3.0f, -3.1f, 7.9f, -12.6f, 100.0f, -2000.5f};
    for (float angle : kAngles)
    {
        SCOPED_TRACE(angle);
        float sine = 0, cosine = 0;
        SinCosTurn(angle, sine, cosine);
        EXPECT_NEAR(sine, std::sin((double)angle), 2e-3);
        EXPECT_NEAR(cosine, std::cos((double)angle), 2e-3);
    }
}

// Each body muscle moves exactly one bone about one axis of its frame: the
// z, y and x muscles of every bone, -1 where it has none.
TEST(AnimationRuntimeHumanPose, EachBodyMuscleDrivesItsOwnBoneAxis)
{
    // Row 7, for example, says that muscles 0, 1 and 2 turn bone 7 about z, y and x. An entry of
    // -1 equals no muscle number, so such an axis is expected to stay at 0.
    static const int32_t kZyx[kHumanBoneCount][3] = {
        {-1, -1, -1}, {18, 19, 20}, {26, 27, 28}, {21, -1, 22}, {29, -1, 30}, {23, 24, -1}, {31, 32, -1}, {0, 1, 2},
        {3, 4, 5},    {6, 7, 8},    {9, 10, 11},  {34, 35, -1}, {43, 44, -1}, {36, 37, 38}, {45, 46, 47}, {39, -1, 40},
        {48, -1, 49}, {41, 42, -1}, {50, 51, -1}, {25, -1, -1}, {33, -1, -1}, {12, 13, -1}, {14, 15, -1}, {16, 17, -1}};
    ChainedAllocator allocator(4096);
    AvatarConstant* avatar = BuildTestHumanoid(allocator, 0);
    const Human& human = *avatar->m_Human;
    const Skeleton& skeleton = *human.m_Skeleton;
    SkeletonPose* local = CreateSkeletonPose(kHumanBoneCount, allocator);
    for (int muscle = 0; muscle < kBodyMuscleCount; ++muscle)
    {
        SCOPED_TRACE(muscle);
        HumanPose pose;
        pose.m_DoFArray[muscle] = 0.5f;
        // The skeleton pose is reused from muscle to muscle, so this call must also bring the bone
        // moved in the previous round back to zero.
        HumanPoseToSkeletonRotations(human, pose, *local);
        int moved = 0;
        for (int bone = 1; bone < kHumanBoneCount; ++bone)
        {
            float4 back = SkeletonRotationToMuscles(skeleton, *local, bone);
            const float values[3] = {back.z, back.y, back.x};
            for (int axis = 0; axis < 3; ++axis)
            {
                float expected = kZyx[bone][axis] == muscle ? 0.5f : 0.0f;
                EXPECT_NEAR(values[axis], expected, 1e-3f) << "bone " << bone << " axis " << axis;
                // This counts table entries, not measured motion: a muscle that is missing from
                // the table or listed twice makes the total differ from 1.
                moved += expected != 0;
            }
        }
        EXPECT_EQ(moved, 1);
    }
}

// Each finger has four muscles: spread and stretch of its first phalanx, then
// the stretch of the second and of the third. Every one of the hand's twenty
// muscles must move exactly its own phalanx about its own axis.
TEST(AnimationRuntimeHandPose, EachFingerMuscleDrivesItsOwnPhalanxAxis)
{
    ChainedAllocator allocator(4096);
    Skeleton* skeleton = CreateSkeleton(kHandBoneCount, kHandBoneCount, allocator);
    Hand hand;
    for (int32_t i = 0; i < kHandBoneCount; ++i)
    {
        skeleton->m_Node[i].m_ParentId = -1;
        skeleton->m_Node[i].m_AxesId = i;
        Axes& axes = skeleton->m_AxesArray[i];
        float a = 0.07f * (float)i;
        // Each node has its own pre- and post-rotation, so using another node's axes record gives
        // wrong muscles on the way back.
        axes.m_PreQ = {std::sin(a), 0, 0, std::cos(a)};
        axes.m_PostQ = {0, 0, std::sin(a), std::cos(a)};
        axes.m_Sgn = {1, 1, i % 2 ? -1.0f : 1.0f, 1};
        axes.m_Limit.m_Min = {-0.5f, -0.5f, -0.5f, 0};
        axes.m_Limit.m_Max = {1.2f, 1.2f, 1.2f, 0};
        axes.m_Type = 0;
        // Phalanges in a scrambled node order, so a wrong stride or table
        // row lands on another node.
        hand.m_HandBoneIndex[i] = (i * 7) % kHandBoneCount;
    }
    SkeletonPose* local = CreateSkeletonPose(kHandBoneCount, allocator);
    for (int muscle = 0; muscle < kHandMuscleCount; ++muscle)
    {
        SCOPED_TRACE(muscle);
        const int finger = muscle / 4, slot = muscle % 4;
        // Slots 0 and 1 both act on the first phalanx, slot 2 on the second and slot 3 on the
        // third. Muscle 6, for example, is finger 1, slot 2, and so the stretch of that finger's
        // second phalanx.
        const int phalanx = slot == 0 ? 0 : slot - 1;
        const int axis = slot == 1 ? 1 : 0;  // 0: stretch (z), 1: spread (y)
        const int32_t moving = hand.m_HandBoneIndex[kPhalanxCount * finger + phalanx];
        HandPose pose;
        pose.m_DoFArray[muscle] = 0.5f;
        // The reset keeps a rotation left by the previous muscle from passing for a result of this
        // one.
        for (int32_t node = 0; node < kHandBoneCount; ++node)
            local->m_X[node] = xform();
        HandPoseToSkeletonPose(hand, *skeleton, pose, *local);
        for (int32_t node = 0; node < kHandBoneCount; ++node)
        {
            float4 back = SkeletonRotationToMuscles(*skeleton, *local, node);
            const float values[3] = {back.z, back.y, back.x};
            for (int a = 0; a < 3; ++a)
                EXPECT_NEAR(values[a], node == moving && a == axis ? 0.5f : 0.0f, 1e-3f)
                    << "node " << node << " axis " << a;
        }
    }
}
