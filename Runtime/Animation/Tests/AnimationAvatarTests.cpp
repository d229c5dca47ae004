/*
 * Checks how an Avatar is read, validated, migrated from older stored versions, linked to its
 * users and used to skin bones. The fixture tests serialize the humanoid from BuildTestHumanoid
 * with WriteAvatarBytes, some of them patch the bytes or the stored version, and then they inspect
 * the live Avatar that was read. SetUp initializes the engine classes before that, and the avatars
 * are destroyed by hand. The last test exercises ObjectUserList alone, without a fixture.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Animation/AnimatedSkinMatrices.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/KinemotAnimation.h"
#include "Runtime/Animation/Tests/AnimationAvatarTestSupport.h"
#include "Runtime/AnimationRuntime/RuntimeMemory.h"
#include "Runtime/AnimationRuntime/Tests/AnimationRuntimeTestSupport.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GameObjects/Tests/SceneTestSupport.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mesh/SharedMeshData.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"

using namespace Kinemot;

namespace
{
struct AnimationAvatarFixture : testing::Test
{
    void SetUp() override { EnsureEngineClassesInitialized(); }
    Avatar* ReadAvatar(const std::vector<uint8_t>& bytes) { return ReadAvatarBytes(bytes); }
    // Reads through a generated tree whose AvatarConstant node claims version.
    Avatar* SafeReadAvatar(const std::vector<uint8_t>& bytes, int storedVersion)
    {
        Avatar* avatar = MakeLiveObject<Avatar>();
        TypeTree tree;
        // The tree describes the current layout, so the bytes match it field for field. Changing
        // nothing but the version below makes the migration code run on data whose content the
        // test knows.
        GenerateTypeTree(*avatar, tree, 0);
        for (size_t i = 0; i < tree.GetNodeCount(); ++i)
        {
            TypeTreeIterator node(&tree, (uint32_t)i);
            if (std::string(node.GetTypeName()) == "AvatarConstant")
                tree.GetNode(node).m_Version = (uint16_t)storedVersion;
        }
        SerializeTestBytes source(bytes, 64);
        SafeReadTransfer transfer(tree.Root(), 0, bytes.size(), 0, kMemTempAlloc);
        transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
        avatar->VirtualTransferSafeRead(transfer);
        return avatar;
    }
};
}  // namespace

TEST_F(AnimationAvatarFixture, ReadsAHumanoidAndItsNameTable)
{
    memory::ChainedAllocator allocator(4096);
    std::vector<uint8_t> bytes = WriteAvatarBytes(*BuildTestHumanoid(allocator), allocator);
    // Version 3 triggers no migration, so the safe read has to give the same avatar as the plain
    // one.
    for (bool safe : {false, true})
    {
        Avatar* avatar = safe ? SafeReadAvatar(bytes, 3) : ReadAvatar(bytes);
        EXPECT_STREQ(avatar->GetName(), "Hero");
        EXPECT_TRUE(avatar->IsHuman());
        ASSERT_EQ(avatar->GetTOS().size(), 2u);
        EXPECT_EQ(avatar->GetTOS().begin()->second, "Hips");
        // Node 2 carries the id 1002. The bone binding test relies on the same numbering, with
        // 1005 at node 5 and 1023 at node 23.
        EXPECT_EQ(avatar->GetAsset()->m_AvatarSkeleton->m_ID[2], 1002u);
        // The blob reads into ordinary blocks when no size was stored.
        EXPECT_EQ(avatar->GetAllocator().GetBlockSize(), 4096u);
        DestroySingleObject(avatar);
    }
}

TEST_F(AnimationAvatarFixture, DamagedAvatarsAreReportedAndLeftEmpty)
{
    memory::ChainedAllocator allocator(4096);
    std::vector<uint8_t> good = WriteAvatarBytes(*BuildTestHumanoid(allocator), allocator);
    // After the name (4 + 4) and the size (4): the avatar skeleton's node count.
    const size_t skeletonStart = 12;
    std::vector<uint8_t> unequal = good, badParent = good;
    uint32_t idCount = 3;
    // The skeleton is stored as a node count, nodes of 8 bytes, then the id count. With 24 nodes
    // the id count sits at 12 + 4 + 192 = 208, and a 3 there no longer equals the node count.
    std::memcpy(&unequal[skeletonStart + 4 + kHumanBoneCount * 8], &idCount, 4);
    int32_t parent = 20;
    // Node 5 starts at byte 12 + 4 + 40 = 56 with its parent id. Parent 20 would come after its
    // own child, which validation refuses.
    std::memcpy(&badParent[skeletonStart + 4 + 8 * 5], &parent, 4);
    // A third of the stream still holds the name, which the error message below has to quote.
    std::vector<uint8_t> truncated(good.begin(), good.begin() + (long)good.size() / 3);
    for (const std::vector<uint8_t>* bytes : {&unequal, &badParent, &truncated})
    {
        BaseClassesLogCapture log;
        Avatar* avatar = ReadAvatar(*bytes);
        EXPECT_FALSE(avatar->IsHuman());
        ASSERT_NE(avatar->GetAsset(), nullptr);
        // After damage the asset is an empty constant that passes validation, not a null pointer,
        // so code that dereferences it keeps working.
        EXPECT_EQ(ValidateAvatarConstant(*avatar->GetAsset()), nullptr);
        ASSERT_FALSE(log.Errors().empty());
        EXPECT_NE(log.Errors().back().find("The Avatar 'Hero' holds damaged data"), std::string::npos);
        DestroySingleObject(avatar);
    }
}

TEST_F(AnimationAvatarFixture, OlderVersionsAreMigrated)
{
    memory::ChainedAllocator allocator(4096);
    AvatarConstant* constant = BuildTestHumanoid(allocator);
    // The reverse index is removed before writing. Otherwise the stored array would satisfy the
    // checks even if the migration built nothing.
    constant->m_HumanSkeletonReverseIndexCount = 0;
    constant->m_HumanSkeletonReverseIndexArray.Set(nullptr);
    constant->m_RootMotionBoneIndex = 3;
    std::vector<uint8_t> bytes = WriteAvatarBytes(*constant, allocator);

    struct Case
    {
        int version;
        bool rootMotionBuilt;
        bool reverseBuilt;
    };
    // The migration steps add up: version 1 data gets both arrays, version 2 just the reverse
    // index and version 3 neither.
    for (const Case& c : {Case{1, true, true}, Case{2, false, true}, Case{3, false, false}})
    {
        Avatar* avatar = SafeReadAvatar(bytes, c.version);
        const AvatarConstant& read = *avatar->GetAsset();
        EXPECT_EQ(read.m_RootMotionSkeletonIndexCount, c.rootMotionBuilt ? 24u : 0u) << c.version;
        EXPECT_EQ(read.m_HumanSkeletonReverseIndexCount, c.reverseBuilt ? 24u : 0u) << c.version;
        if (c.rootMotionBuilt)
        {
            // The counts alone would not show that the new skeleton was filled, so an index, a
            // parent and a pose position are checked as well.
            EXPECT_EQ(read.m_RootMotionSkeletonIndexArray[23], 23);
            EXPECT_EQ(read.m_RootMotionSkeleton->m_Node[4].m_ParentId, 2);
            EXPECT_EQ(read.m_RootMotionSkeletonPose->m_X[4].t.x, 0.4f);
        }
        if (c.reverseBuilt)
        {
            EXPECT_EQ(read.m_HumanSkeletonReverseIndexArray[7], 7);
        }
        DestroySingleObject(avatar);
    }
}

TEST_F(AnimationAvatarFixture, UsersHearChangesAndBonesBind)
{
    memory::ChainedAllocator allocator(4096);
    std::vector<uint8_t> bytes = WriteAvatarBytes(*BuildTestHumanoid(allocator), allocator);
    Avatar* avatar = ReadAvatar(bytes);
    Animator* first = MakeLiveObject<Animator>();
    Animator* second = MakeLiveObject<Animator>();
    first->SetAvatar(avatar);
    second->SetAvatar(avatar);
    first->Bind();
    second->Bind();
    // Binding enters each animator in the avatar's user list, hence two links.
    EXPECT_EQ(avatar->GetObjectUsers().GetLinkCount(), 2u);
    // Each receiver unlinks itself while the message is delivered.
    avatar->OnAfterLoad(0);
    EXPECT_EQ(avatar->GetObjectUsers().GetLinkCount(), 0u);
    EXPECT_FALSE(first->IsBound());
    EXPECT_FALSE(second->IsBound());

    KinemotAnimation module;
    const uint32_t hashes[] = {1005, 1000, 1023};
    uint16_t indexes[3] = {77, 77, 77};
    // An animator with a transform hierarchy is turned down before the output is touched: the 77
    // stays.
    EXPECT_FALSE(module.BindSkinnedMeshBones(*first, hashes, 3, indexes));
    EXPECT_EQ(indexes[0], 77);
    first->SetHasTransformHierarchy(false);
    EXPECT_TRUE(module.BindSkinnedMeshBones(*first, hashes, 0, indexes));
    EXPECT_TRUE(module.BindSkinnedMeshBones(*first, hashes, 3, indexes));
    EXPECT_EQ(indexes[0], 5);
    EXPECT_EQ(indexes[2], 23);
    // Bones resolve in order. 1001 is written as index 1, then 5 is not found and the call fails,
    // so after a false result the output may be partly filled.
    const uint32_t missing[] = {1001, 5, 1002};
    BaseClassesLogCapture log;
    EXPECT_FALSE(module.BindSkinnedMeshBones(*first, missing, 3, indexes));
    EXPECT_EQ(indexes[0], 1);
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(log.Errors()[0], "The input bones do not match the skeleton of the Avatar(Hero).");

    DestroySingleObject(first);
    DestroySingleObject(second);
    DestroySingleObject(avatar);
}

// Before any evaluation the skinned bones of an animator without transforms
// follow its avatar's default pose, placed where the animator stands.
TEST_F(AnimationAvatarFixture, AnAnimatorWithoutTransformsSkinsFromItsDefaultPoseWhereItStands)
{
    memory::ChainedAllocator allocator(4096);
    Avatar* avatar = ReadAvatar(WriteAvatarBytes(*BuildTestHumanoid(allocator), allocator));
    TestScene scene;
    Vantu::GameObject& hero = scene.Build("Hero");
    hero.GetTransform()->SetPosition(Vector3f(1, 0, 0));
    Animator& animator = scene.Add<Animator>(hero);
    animator.SetHasTransformHierarchy(false);
    animator.SetAvatar(avatar);
    hero.SetActive(true);

    SkeletonPose* temporary = nullptr;
    const SkeletonPose* pose = animator.BuildSkeletonPose(temporary);
    ASSERT_NE(pose, nullptr);
    // When the two pointers are equal the pose was made for this call, and the caller has to give
    // it back through FreeTemporaryPose.
    EXPECT_EQ(pose, temporary);
    EXPECT_EQ(pose->m_Count, avatar->GetAsset()->m_AvatarSkeleton->m_Count);
    EXPECT_FLOAT_EQ(pose->m_X[0].t.x, 1.0f);
    Animator::FreeTemporaryPose(temporary);
    // Once the write pass made the animator's own pose, that one is handed out.
    animator.GetRuntimeRecords().m_AvatarMemory->m_SkeletonPoseOutputReady = true;
    EXPECT_EQ(animator.BuildSkeletonPose(temporary), animator.GetRuntimeRecords().m_AvatarOutput->m_SkeletonPoseOutput);
    // The call resets the out pointer, which still held the pose freed above.
    EXPECT_EQ(temporary, nullptr);
    // Clearing the flag again sends the skinning job below through the default pose.
    animator.GetRuntimeRecords().m_AvatarMemory->m_SkeletonPoseOutputReady = false;

    // The root bone at the root's place with an identity bind pose: identity.
    MeshSharedData* mesh = VANTU_NEW(MeshSharedData, kMemVertexData);
    mesh->GetBindPoses().push_back(Matrix4x4f().SetIdentity());
    // This second reference is for the job to drop; the count is down to 1 once it has run.
    mesh->AddRef();
    uint16_t bone = 0;
    Matrix4x4f output;
    auto* job = static_cast<AnimatedSkinMatricesJob*>(VANTU_MALLOC(kMemTempJobAlloc, sizeof(AnimatedSkinMatricesJob)));
    *job = AnimatedSkinMatricesJob{&animator, &bone, 0, 1, mesh, &output};
    BaseClassesLogCapture log;
    ComputeAnimatedSkinMatrices(job);
    EXPECT_TRUE(log.Errors().empty());
    // The indexes divisible by 5 are 0, 5, 10 and 15, the diagonal. The hero stands at x = 1, so
    // an identity result also shows that its own placement is taken out again.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(output[i], (i % 5 == 0) ? 1.0f : 0.0f, 1e-5f) << i;
    EXPECT_EQ(mesh->GetRefCount(), 1);
    mesh->Release(kMemVertexData);
    DestroySingleObject(avatar);
}

TEST(AnimationObjectUserList, LinksRepairTheirPartnersOnRemoval)
{
    ObjectUserList a(nullptr), b(nullptr), c(nullptr);
    ObjectUserNode n1(nullptr), n2(nullptr);
    a.AddUser(n1);
    a.AddLink(b);
    a.AddUser(n2);
    c.AddLink(a);
    // List a now holds n1, b, n2 and c in slots 0 to 3. A link between two lists counts in both,
    // whichever of them added it.
    EXPECT_EQ(a.GetLinkCount(), 4u);
    // Removing the first link moves the last one (to c) into its place.
    n1.Clear();
    EXPECT_EQ(a.GetLinkCount(), 3u);
    // The link to c went from slot 3 to slot 0, so n2 keeps slot 2.
    EXPECT_EQ(n2.GetIndex(), 2);
    c.Clear();
    EXPECT_EQ(a.GetLinkCount(), 2u);
    // Moving a node between lists.
    b.AddUser(n2);
    EXPECT_EQ(a.GetLinkCount(), 1u);
    EXPECT_EQ(n2.GetList(), &b);
    // List b already has its link to a in slot 0, so n2 lands in slot 1.
    EXPECT_EQ(n2.GetIndex(), 1);
    b.Clear();
    EXPECT_EQ(a.GetLinkCount(), 0u);
    EXPECT_FALSE(n2.IsInList());
}
