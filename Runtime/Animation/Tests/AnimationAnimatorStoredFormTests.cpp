/*
 * Writes animators to bytes and reads them back, in the current layout and in an older one, and
 * checks the speed and the name hash, which need no controller. For the older layout a separate
 * struct with the former fields is written out, and its type tree is given the old version number
 * before a safe read turns the bytes into an Animator. Objects made by a test are destroyed in
 * TearDown.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Managers/Tests/ManagersTestSupport.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Serialize/Tests/SerializedFileTestWriter.h"

namespace
{
class AnimationAnimatorStoredForm : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureEngineClassesInitialized(); }
    void TearDown() override
    {
        // Pointers are kept here and not IDs, so a test must leave the destruction of its objects
        // to this loop.
        for (Object* object : m_Objects)
            DestroySingleObject(object);
    }
    template <class T>
    T& Make()
    {
        T* object = MakeLiveObject<T>();
        m_Objects.push_back(object);
        return *object;
    }
    std::vector<Object*> m_Objects;
};

// The layout files of version 2 and older kept: a physics flag where the
// update mode is now.
struct StoredVersion2
{
    static const char* GetTypeString() { return "Animator"; }
    PPtr<Object> gameObject;
    uint8_t enabled = 1;
    PPtr<Object> avatar;
    PPtr<Object> controller;
    int32_t cullingMode = 1;
    // This default and that of hasTransformHierarchy are the opposite of what Reset gives, so the
    // upgrade test can tell a value that was read from one left at its default.
    bool applyRootMotion = true;
    bool linearVelocityBlending = false;
    bool animatePhysics = false;
    bool hasTransformHierarchy = false;
    bool allowConstantClipSamplingOptimization = false;
    template <class T>
    void Transfer(T& t)
    {
        // The order of these calls is the order of the bytes, and the names are what the safe read
        // matches with the animator's fields. Align pads after a run of single bytes, so moving or
        // dropping one would shift what follows.
        t.Transfer(gameObject, "m_GameObject");
        t.Transfer(enabled, "m_Enabled");
        t.Align();
        t.Transfer(avatar, "m_Avatar");
        t.Transfer(controller, "m_Controller");
        t.Transfer(cullingMode, "m_CullingMode");
        t.Transfer(applyRootMotion, "m_ApplyRootMotion");
        t.Transfer(linearVelocityBlending, "m_LinearVelocityBlending");
        t.Transfer(animatePhysics, "m_AnimatePhysics");
        t.Align();
        t.Transfer(hasTransformHierarchy, "m_HasTransformHierarchy");
        t.Transfer(allowConstantClipSamplingOptimization, "m_AllowConstantClipSamplingOptimization");
        t.Align();
    }
};

TEST_F(AnimationAnimatorStoredForm, FieldsRoundTripAndResetRestoresTheDefaults)
{
    Animator& stored = Make<Animator>();
    AnimatorController& controller = Make<AnimatorController>();
    stored.SetController(&controller);
    // Culling mode, update mode, root motion and transform hierarchy get values other than the
    // defaults checked after Reset, so a field lost on the way would show.
    stored.SetCullingMode(Animator::kCullCompletely);
    stored.SetUpdateMode(Animator::kUpdateUnscaledTime);
    stored.SetApplyRootMotion(true);
    stored.SetLinearVelocityBlending(true);
    stored.SetHasTransformHierarchy(false);
    stored.SetAllowConstantClipSamplingOptimization(false);

    Animator& read = Make<Animator>();
    ReadObjectBytes(read, WriteObjectBytes(stored));
    // The controller is stored as a reference, which resolves to the same live object and not to a
    // copy.
    EXPECT_EQ(read.GetController(), &controller);
    EXPECT_TRUE(read.HasController());
    EXPECT_EQ(read.GetCullingMode(), Animator::kCullCompletely);
    EXPECT_EQ(read.GetUpdateMode(), Animator::kUpdateUnscaledTime);
    EXPECT_TRUE(read.GetApplyRootMotion());
    EXPECT_TRUE(read.GetLinearVelocityBlending());
    EXPECT_FALSE(read.GetHasTransformHierarchy());
    EXPECT_FALSE(read.GetAllowConstantClipSamplingOptimization());

    read.Reset();
    EXPECT_EQ(read.GetCullingMode(), Animator::kCullAlwaysAnimate);
    EXPECT_EQ(read.GetUpdateMode(), Animator::kUpdateNormal);
    EXPECT_FALSE(read.GetApplyRootMotion());
    EXPECT_TRUE(read.GetHasTransformHierarchy());
    // Reset leaves what it does not name.
    EXPECT_TRUE(read.GetLinearVelocityBlending());
}

TEST_F(AnimationAnimatorStoredForm, OlderVersionsTakeTheUpdateModeFromThePhysicsFlag)
{
    struct Case
    {
        int version;
        bool animatePhysics;
        int expected;
    };
    for (const Case c : {Case{2, true, Animator::kUpdateFixed}, Case{2, false, Animator::kUpdateNormal},
                         Case{1, true, Animator::kUpdateFixed}})
    {
        SCOPED_TRACE(c.version);
        StoredVersion2 layout;
        layout.animatePhysics = c.animatePhysics;
        // The flag is set before the write, and the tree below is made from the same struct, so it
        // describes these very bytes.
        std::vector<uint8_t> data = SerializeWrite(layout);
        TypeTree tree;
        GenerateRecordTree(layout, "Animator", tree);
        // Node 0 is the root of the tree. Its version tells the read that the data is old and that
        // the update mode must come from the physics flag.
        tree.GetNode(TypeTreeIterator(&tree, 0)).m_Version = uint16_t(c.version);

        Animator& upgraded = Make<Animator>();
        // Neither expected result is this mode, so a read that left the update mode alone would
        // fail both for true and for false.
        upgraded.SetUpdateMode(Animator::kUpdateUnscaledTime);
        SerializeTestBytes source(data, 8);
        SafeReadTransfer transfer(tree.Root(), 0, data.size(), 0, kMemTempAlloc);
        transfer.GetCachedReader().Init(source.Cacher(), 0, data.size());
        upgraded.VirtualTransferSafeRead(transfer);
        transfer.GetCachedReader().End();
        EXPECT_EQ(upgraded.GetUpdateMode(), c.expected);
        EXPECT_EQ(upgraded.GetCullingMode(), 1);
        EXPECT_TRUE(upgraded.GetApplyRootMotion());
        EXPECT_FALSE(upgraded.GetHasTransformHierarchy());
    }
}

TEST_F(AnimationAnimatorStoredForm, SpeedKeepsNegativeValuesAndNamesHashAsCRC32)
{
    Animator& animator = Make<Animator>();
    EXPECT_FLOAT_EQ(animator.GetSpeed(), 1.0f);
    // A negative speed is kept as given and not clamped to 0, since it plays the clip backwards.
    animator.SetSpeed(-0.5f);
    EXPECT_FLOAT_EQ(animator.GetSpeed(), -0.5f);
    EXPECT_EQ(Animator::StringToHash(""), 0);
    // The standard check value of the CRC-32.
    EXPECT_EQ(Animator::StringToHash("123456789"), (int32_t)0xCBF43926u);
    // The overloads for a C string and for a std::string have to agree, or one name would lead to
    // two different parameters.
    EXPECT_EQ(Animator::StringToHash("Base Layer.Run"), Animator::StringToHash(std::string("Base Layer.Run")));
    EXPECT_FALSE(animator.HasController());
    EXPECT_EQ(animator.GetController(), nullptr);
}
}  // namespace
