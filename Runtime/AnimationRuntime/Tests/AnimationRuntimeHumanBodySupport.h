#pragma once

// A synthetic human body for tests and benchmarks of the avatar passes:
// node 0 is the human skeleton's root, node 1 the hips, then the body bones
// in bone order (absent ones left out, their children hung from the nearest
// present ancestor), then the phalanges of both hands. Bones stand where a
// 1.7 m figure facing +z has them, with +x to its right; each bone's axes
// frame points its x axis along the bone, and zero muscles give exactly the
// default pose. The avatar skeleton puts the human root under a carrier
// node below the avatar root and adds extra nodes of its own.

#include <cmath>
#include <vector>

#include "Runtime/AnimationRuntime/AnimatorBinding.h"
#include "Runtime/AnimationRuntime/AvatarPassBatch.h"
#include "Runtime/AnimationRuntime/ControllerBuilder.h"
#include "Runtime/AnimationRuntime/Float4Math.h"
#include "Runtime/AnimationRuntime/HumanBones.h"
#include "Runtime/AnimationRuntime/HumanRetarget.h"
#include "Runtime/AnimationRuntime/SkeletonPose.h"

namespace Kinemot
{
struct HumanBodyOptions
{
    bool chest = true;
    bool neck = true;
    bool shoulders = true;
    bool eyes = true;
    bool hands = false;
    // Turns the whole default body about y, so the reference body frame is
    // not the identity.
    float yaw = 0.4f;
    uint32_t extraAvatarNodes = 3;
    // Human bone left out of the human skeleton (for the missing-bone
    // check), -1 for none.
    int32_t dropBone = -1;
};

inline float4 TestAxisAngle(float x, float y, float z, float angle)
{
    float4 axis = math::NormalizeVector(float4{x, y, z, 0});
    float s = std::sin(angle * 0.5f);
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f)};
}

inline AvatarConstant* BuildHumanBody(memory::Allocator& allocator, const HumanBodyOptions& options = {})
{
    // Global rest positions (x to the figure's right) and the bone parents.
    static const float kPositions[kHumanBoneCount][3] = {
        {0, 1.0f, 0},           {-0.1f, 0.95f, 0},     {0.1f, 0.95f, 0},     {-0.1f, 0.52f, 0.08f},
        {0.1f, 0.52f, 0.08f},   {-0.1f, 0.1f, -0.02f}, {0.1f, 0.1f, -0.02f}, {0, 1.1f, 0},
        {0, 1.3f, 0},           {0, 1.5f, 0},          {0, 1.6f, 0.02f},     {-0.05f, 1.45f, 0},
        {0.05f, 1.45f, 0},      {-0.18f, 1.45f, 0},    {0.18f, 1.45f, 0},    {-0.45f, 1.44f, -0.03f},
        {0.45f, 1.44f, -0.03f}, {-0.7f, 1.43f, 0},     {0.7f, 1.43f, 0},     {-0.1f, 0.02f, 0.12f},
        {0.1f, 0.02f, 0.12f},   {-0.03f, 1.68f, 0.1f}, {0.03f, 1.68f, 0.1f}, {0, 1.58f, 0.08f}};
    static const int32_t kParentBone[kHumanBoneCount] = {-1, 0,  0,  1,  2,  3,  4,  0, 7, 8,  9,  8,
                                                         8,  11, 12, 13, 14, 15, 16, 5, 6, 10, 10, 10};
    // The child a bone points at, -1 for a leaf pointing along kLeafDirection.
    static const int32_t kChildBone[kHumanBoneCount] = {7,  3,  4,  5,  6,  19, 20, 8,  9,  10, -1, 13,
                                                        14, 15, 16, 17, 18, -1, -1, -1, -1, -1, -1, -1};

    bool present[kHumanBoneCount];
    for (int b = 0; b < kHumanBoneCount; ++b)
        present[b] = b != options.dropBone;
    present[kChest] = present[kChest] && options.chest;
    present[kNeck] = present[kNeck] && options.neck;
    present[kLeftShoulder] = present[kLeftShoulder] && options.shoulders;
    present[kRightShoulder] = present[kRightShoulder] && options.shoulders;
    present[kLeftEye] = present[kLeftEye] && options.eyes;
    present[kRightEye] = present[kRightEye] && options.eyes;

    const float4 yaw = TestAxisAngle(0, 1, 0, options.yaw);
    std::vector<float4> position(1, float4{0, 0, 0, 0});
    std::vector<float4> rotation(1, float4{0, 0, 0, 1});
    std::vector<float4> direction(1, float4{1, 0, 0, 0});
    std::vector<int32_t> parent(1, -1);
    std::vector<int32_t> boneNode(kHumanBoneCount, -1);
    auto addNode = [&](const float4& p, const float4& dir, int32_t parentNode, int seed)
    {
        position.push_back(math::Rotate(yaw, p));
        float4 own =
            TestAxisAngle(0.3f + 0.1f * (float)(seed % 4), 1.0f, 0.2f * (float)(seed % 3), 0.05f * (float)(seed % 7));
        rotation.push_back(math::NormalizeQuat(math::QuatMul(yaw, own)));
        direction.push_back(math::NormalizeVector(math::Rotate(yaw, dir)));
        parent.push_back(parentNode);
        return (int32_t)position.size() - 1;
    };
    auto at = [](int b) { return float4{kPositions[b][0], kPositions[b][1], kPositions[b][2], 0}; };
    for (int b = 0; b < kHumanBoneCount; ++b)
    {
        if (!present[b])
            continue;
        int32_t p = kParentBone[b];
        while (p >= 0 && !present[p])
            p = kParentBone[p];
        int32_t child = kChildBone[b];
        while (child >= 0 && !present[child])
            child = kChildBone[child];
        float4 dir = child >= 0 ? math::Sub(at(child), at(b))
                                : (b == kLeftHand ? float4{-1, 0, 0, 0}
                                                  : (b == kRightHand ? float4{1, 0, 0, 0} : float4{0, 0, 1, 0}));
        boneNode[b] = addNode(at(b), dir, p >= 0 ? boneNode[p] : 0, b + 1);
    }
    std::vector<int32_t> handNode[2];
    if (options.hands)
        for (int side = 0; side < 2; ++side)
        {
            int32_t hand = boneNode[side == 0 ? kLeftHand : kRightHand];
            float sign = side == 0 ? -1.0f : 1.0f;
            for (int finger = 0; finger < 5; ++finger)
            {
                int32_t up = hand;
                for (int phalanx = 0; phalanx < 3; ++phalanx)
                {
                    float4 p{sign * (0.78f + 0.03f * (float)phalanx), 1.43f, 0.04f * (float)(finger - 2), 0};
                    up = addNode(p, float4{sign, 0, 0, 0}, up, finger * 3 + phalanx);
                    handNode[side].push_back(up);
                }
            }
        }

    const uint32_t count = (uint32_t)position.size();
    Skeleton* skeleton = CreateSkeleton(count, count, allocator);
    SkeletonPose* pose = CreateSkeletonPose(count, allocator);
    for (uint32_t n = 0; n < count; ++n)
    {
        Node& node = skeleton->m_Node[n];
        node.m_ParentId = parent[n];
        node.m_AxesId = n == 0 ? -1 : (int32_t)n;
        skeleton->m_ID[n] = 5000u + n;
        xform& local = pose->m_X[n];
        if (n == 0)
            continue;
        const float4 parentRotation = rotation[parent[n]];
        local.t = math::Rotate(math::QuatConj(parentRotation), math::Sub(position[n], position[parent[n]]));
        local.q = math::NormalizeQuat(math::QuatMul(math::QuatConj(parentRotation), rotation[n]));
        Axes& axes = skeleton->m_AxesArray[n];
        // Post-rotation: the frame whose x axis runs along the bone; the
        // pre-rotation makes zero muscles give the default local rotation.
        axes.m_PostQ = math::NormalizeQuat(
            math::QuatMul(math::QuatConj(rotation[n]), math::FromTo(float4{1, 0, 0, 0}, direction[n])));
        axes.m_PreQ = math::NormalizeQuat(math::QuatMul(local.q, axes.m_PostQ));
        axes.m_Sgn = {1, n % 2 ? -1.0f : 1.0f, 1, 1};
        axes.m_Limit.m_Min = {-1.0f, -0.8f, -1.1f, 0};
        axes.m_Limit.m_Max = {1.2f, 0.9f, 1.3f, 0};
        axes.m_Type = n % 3;
        axes.m_Length = 0.1f;
    }
    for (int b = 0; b < kHumanBoneCount; ++b)
        if (boneNode[b] >= 0 && kChildBone[b] >= 0 && boneNode[kChildBone[b]] >= 0)
            skeleton->m_AxesArray[boneNode[b]].m_Length =
                math::Length(math::Sub(position[boneNode[kChildBone[b]]], position[boneNode[b]]));

    Human* human = allocator.Construct<Human>();
    human->m_Skeleton.Set(skeleton);
    human->m_SkeletonPose.Set(pose);
    const float* masses = GetDefaultHumanBoneMasses();
    for (int b = 0; b < kHumanBoneCount; ++b)
    {
        human->m_HumanBoneIndex[b] = boneNode[b];
        human->m_HumanBoneMass[b] = masses[b];
    }
    if (options.hands)
    {
        Hand* hands[2] = {allocator.Construct<Hand>(), allocator.Construct<Hand>()};
        for (int side = 0; side < 2; ++side)
            for (int i = 0; i < kHandBoneCount; ++i)
                hands[side]->m_HandBoneIndex[i] = handNode[side][i];
        human->m_LeftHand.Set(hands[0]);
        human->m_RightHand.Set(hands[1]);
        human->m_HasLeftHand = human->m_HasRightHand = true;
    }
    // The reference body frame is the default pose's own.
    SkeletonPose* global = CreateSkeletonPose(count, allocator);
    SkeletonPoseComputeGlobal(*skeleton, *pose, *global);
    human->m_RootX = HumanComputeBodyX(*human, *global);

    // Avatar: root, carrier (holding the human root), the human nodes, extras.
    const uint32_t avatarCount = 1 + count + options.extraAvatarNodes;
    Skeleton* avatarSkeleton = CreateSkeleton(avatarCount, 0, allocator);
    SkeletonPose* avatarPose = CreateSkeletonPose(avatarCount, allocator);
    avatarSkeleton->m_ID[0] = 4999u;
    for (uint32_t n = 0; n < count; ++n)
    {
        avatarSkeleton->m_Node[1 + n].m_ParentId = n == 0 ? 0 : 1 + parent[n];
        avatarSkeleton->m_ID[1 + n] = 5000u + n;
        avatarPose->m_X[1 + n] = pose->m_X[n];
    }
    avatarPose->m_X[1].t = {0.5f, 0.1f, 0.25f, 0};
    avatarPose->m_X[1].q = TestAxisAngle(0, 1, 0, 0.3f);
    for (uint32_t e = 0; e < options.extraAvatarNodes; ++e)
    {
        uint32_t n = 1 + count + e;
        avatarSkeleton->m_Node[n].m_ParentId = e % 2 == 0 ? 0 : (int32_t)(n - 1);
        avatarSkeleton->m_ID[n] = 9000u + e;
        avatarPose->m_X[n].t = {0.01f * (float)e, 0.3f, -0.2f, 0};
        avatarPose->m_X[n].q = TestAxisAngle(1, 0, 0, 0.1f * (float)e);
    }
    return BuildAvatarConstant(avatarSkeleton, avatarPose, nullptr, human, nullptr, -1, xform(), allocator);
}

// An animator's records bound to a human body and a controller of the given
// layers (layer i has an IK pass when ikPass[i] is set).
class AvatarHarness
{
public:
    AvatarHarness(const AvatarConstant* avatar, std::vector<bool> ikPass, bool hasTransformHierarchy = false,
                  const xform& avatarX = xform(), MemLabelIdentifier recordLabel = kMemAnimation)
        : m_Blobs(4096), m_Records(recordLabel), m_HasTransformHierarchy(hasTransformHierarchy)
    {
        ControllerDescription description;
        StateMachineDescription stateMachine;
        StateDescription state;
        state.fullPathID = 10;
        description.stateMachines.push_back(stateMachine);
        description.stateMachines[0].states.push_back(state);
        for (bool ik : ikPass)
        {
            LayerDescription layer;
            layer.ikPass = ik;
            description.layers.push_back(layer);
        }
        m_Controller = BuildControllerConstant(description, m_Blobs);
        m_Set = BuildClipSetForLengths(*m_Controller, {1}, m_Blobs, m_Blobs);
        m_Bound = BindAvatarRecords(m_Bind, avatar, hasTransformHierarchy, avatarX, m_Records) &&
                  (ikPass.empty() || BindControllerRecords(m_Bind, *m_Controller, *m_Set, *m_Controller->m_Values,
                                                           m_Controller->m_DefaultValues.Get(), false, m_Records));
        if (ikPass.empty())
            m_Bind.m_ControllerConstant = nullptr;
    }
    ~AvatarHarness()
    {
        UnbindRecords(m_Bind, m_Records);
        ReleaseAnimationSet(m_Set, m_Blobs);
    }
    AvatarHarness(const AvatarHarness&) = delete;
    AvatarHarness& operator=(const AvatarHarness&) = delete;

    bool Bound() const { return m_Bound; }
    AnimatorRecords& Records() { return m_Bind; }
    AnimatorEvaluation Set() const { return MakeAvatarEvaluation(m_Bind, m_HasTransformHierarchy); }
    HumanPose& PoseA() { return *m_Bind.m_AvatarOutput->m_HumanPoseBaseOutput; }
    HumanPose& PoseB() { return *m_Bind.m_AvatarOutput->m_HumanPoseOutput; }
    SkeletonPose& Local() { return *m_Bind.m_AvatarWorkspace->m_HumanPoseA; }
    SkeletonPose& Global() { return *m_Bind.m_AvatarWorkspace->m_HumanPoseB; }
    SkeletonPose& Output() { return *m_Bind.m_AvatarOutput->m_SkeletonPoseOutput; }

private:
    memory::ChainedAllocator m_Blobs;
    memory::KinemotAllocator m_Records;
    ControllerConstant* m_Controller = nullptr;
    AnimationSet* m_Set = nullptr;
    AnimatorRecords m_Bind;
    bool m_HasTransformHierarchy;
    bool m_Bound = false;
};
}  // namespace Kinemot
