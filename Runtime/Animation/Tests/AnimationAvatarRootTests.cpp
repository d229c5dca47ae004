#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Animation/AvatarRootSearch.h"
#include "Runtime/AnimationRuntime/AvatarConstant.h"
#include "Runtime/AnimationRuntime/CRC32.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"

using namespace Kinemot;

namespace
{
struct SkeletonNode
{
    int32_t parent;
    const char* path;
};

struct AnimationAvatarRootFixture : testing::Test
{
    void SetUp() override { EnsureEngineClassesInitialized(); }
    void TearDown() override
    {
        for (Vantu::GameObject* gameObject : m_Roots)
            DestroyGameObject(*gameObject);
    }

    Transform& Make(const char* name, Transform* parent = nullptr)
    {
        Vantu::GameObject* gameObject = CreateGameObject(name, "Transform", nullptr);
        if (parent != nullptr)
            gameObject->GetTransform()->SetParent(parent, false);
        else
            m_Roots.push_back(gameObject);
        return *gameObject->GetTransform();
    }

    // Node ids are the path hashes of the paths, as the avatar stores them.
    Skeleton& MakeSkeleton(const std::vector<SkeletonNode>& nodes)
    {
        Skeleton* skeleton = m_Allocator.Construct<Skeleton>();
        Node* records = m_Allocator.ConstructArray<Node>(nodes.size());
        uint32_t* ids = m_Allocator.ConstructArray<uint32_t>(nodes.size());
        for (size_t i = 0; i < nodes.size(); ++i)
        {
            records[i].m_ParentId = nodes[i].parent;
            ids[i] = nodes[i].path[0] == 0 ? 0 : ComputeCRC32(nodes[i].path);
        }
        skeleton->m_Count = (uint32_t)nodes.size();
        skeleton->m_Node.Set(records);
        skeleton->m_ID.Set(ids);
        return *skeleton;
    }

    memory::ChainedAllocator m_Allocator{4096};
    std::vector<Vantu::GameObject*> m_Roots;
};

const std::vector<SkeletonNode> kBody = {
    {-1, ""}, {0, "Hips"}, {1, "Hips/Spine"}, {2, "Hips/Spine/Chest"}, {1, "Hips/LeftLeg"}};
}  // namespace

TEST_F(AnimationAvatarRootFixture, PathHashesAppendNamesWithSlashes)
{
    uint32_t hips = AppendPathHash(kPathHashStart, "Hips");
    EXPECT_EQ(~hips, ComputeCRC32("Hips"));
    uint32_t spine = AppendPathHash(hips, "Spine");
    EXPECT_EQ(~spine, ComputeCRC32("Hips/Spine"));
    EXPECT_EQ(~AppendPathHash(spine, "Chest"), ComputeCRC32("Hips/Spine/Chest"));
    // The root's own path is empty: its hash is 0.
    EXPECT_EQ(~kPathHashStart, 0u);
}

TEST_F(AnimationAvatarRootFixture, FindsTheTransformThatMatchesTheSkeletonBest)
{
    Transform& rig = Make("Rig");
    Make("Props", &rig);
    Transform& armature = Make("Armature", &rig);
    Transform& hips = Make("Hips", &armature);
    Make("LeftLeg", &hips);
    Transform& spine = Make("Spine", &hips);
    Make("Chest", &spine);
    Skeleton& skeleton = MakeSkeleton(kBody);
    EXPECT_EQ(CountPathMatches(armature, skeleton, 0, kPathHashStart), 4u);
    EXPECT_EQ(CountPathMatches(rig, skeleton, 0, kPathHashStart), 0u);
    EXPECT_EQ(FindAvatarRoot(skeleton, nullptr, 0, rig, true), &armature);

    // A child found away from its expected position is still found.
    uint32_t state = 0;
    EXPECT_EQ(
        FindChildByPathHash(hips, AppendPathHash(kPathHashStart, "Hips"), ComputeCRC32("Hips/LeftLeg"), 1, &state),
        &hips.GetChild(0));
    EXPECT_EQ(~state, ComputeCRC32("Hips/LeftLeg"));

    // A skeleton that is only its root matches nothing anywhere.
    EXPECT_EQ(FindAvatarRoot(MakeSkeleton({{-1, ""}}), nullptr, 0, rig, true), nullptr);
    // Nor does a transform without children.
    EXPECT_EQ(FindAvatarRoot(skeleton, nullptr, 0, Make("Lonely"), true), nullptr);
}

TEST_F(AnimationAvatarRootFixture, TiesKeepTheFirstCandidateInPreOrder)
{
    Transform& rig = Make("Rig");
    Transform& first = Make("First", &rig);
    Make("Hips", &first);
    Transform& second = Make("Second", &rig);
    Make("Hips", &second);
    EXPECT_EQ(FindAvatarRoot(MakeSkeleton(kBody), nullptr, 0, rig, true), &first);
}

TEST_F(AnimationAvatarRootFixture, FlattenedHierarchiesMatchByNameAndStopEarly)
{
    Transform& rig = Make("Rig");
    Transform& body = Make("Body", &rig);
    for (const char* name : {"x1", "x2", "x3", "x4", "x5", "x6", "x7"})
        Make(name, &body);
    Make("Tail", &rig);
    // Ten candidates: Rig, Body, x1..x7, Tail.
    std::vector<uint32_t> ids(9, ComputeCRC32("Body"));
    ids.push_back(ComputeCRC32("Tail"));
    for (int i = 0; i < 12; ++i)
        ids.push_back(ComputeCRC32("x1"));
    Skeleton& skeleton = MakeSkeleton(std::vector<SkeletonNode>(ids.size(), SkeletonNode{-1, ""}));
    // A name whose hash occurs twice counts twice.
    EXPECT_EQ(CountNameMatches(rig, (uint32_t)ids.size(), ids.data()), 10u);
    EXPECT_EQ(CountNameMatches(body, (uint32_t)ids.size(), ids.data()), 12u);
    // Rig's 10 reaches the 9 candidates left: Body, which would count 12,
    // is never examined. So does a count of 9.
    EXPECT_EQ(FindAvatarRoot(skeleton, ids.data(), (uint32_t)ids.size(), rig, false), &rig);
    ids[0] = 0;
    EXPECT_EQ(FindAvatarRoot(skeleton, ids.data(), (uint32_t)ids.size(), rig, false), &rig);
    // Below that the search goes on, and Body wins.
    ids[1] = 0;
    EXPECT_EQ(FindAvatarRoot(skeleton, ids.data(), (uint32_t)ids.size(), rig, false), &body);

    std::vector<Transform*> order;
    CollectTransformsDepthFirst(rig, order);
    ASSERT_EQ(order.size(), 10u);
    EXPECT_EQ(order[1], &body);
    EXPECT_EQ(order[2], &body.GetChild(0));
    EXPECT_EQ(order[9], &rig.GetChild(1));
}

TEST_F(AnimationAvatarRootFixture, ADeepHostileSkeletonIsWalkedWithoutRecursion)
{
    // A chain far deeper than any stack frame budget allows for recursion.
    const int kDepth = 10000;
    std::vector<Node> records(kDepth);
    std::vector<uint32_t> ids(kDepth);
    Transform& rig = Make("Rig");
    Transform* at = &rig;
    uint32_t state = kPathHashStart;
    records[0].m_ParentId = -1;
    for (int i = 1; i < kDepth; ++i)
    {
        records[i].m_ParentId = i - 1;
        state = AppendPathHash(state, "n");
        ids[i] = ~state;
        at = &Make("n", at);
    }
    Skeleton skeleton;
    skeleton.m_Count = kDepth;
    skeleton.m_Node.Set(records.data());
    skeleton.m_ID.Set(ids.data());
    EXPECT_EQ(CountPathMatches(rig, skeleton, 0, kPathHashStart), (uint32_t)kDepth - 1);
    // A node naming itself or a later node as parent is no child of it.
    records[5].m_ParentId = 5;
    records[6].m_ParentId = 9;
    EXPECT_EQ(CountPathMatches(rig, skeleton, 0, kPathHashStart), 4u);
}
