/*
 * Checks how the curve bindings of a clip are resolved to transforms and component properties, and
 * how sampled values are written back to them. The fixture's Bind() builds a chain in which each
 * part needs the one before: clip, binding set, bindings for one hierarchy, and a value array laid
 * out to match. Tests then put numbers into the value slots, call a write function and read the
 * scene. Later tests do the same with avatars, where whole skeleton poses drive human bones or the
 * few transforms left in a flattened rig. Teardown runs the chain backwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/AnimatorGenericBindings.h"
#include "Runtime/AnimationRuntime/AvatarConstant.h"
#include "Runtime/AnimationRuntime/CRC32.h"
#include "Runtime/AnimationRuntime/ClipBuilder.h"
#include "Runtime/AnimationRuntime/ClipSetBuilder.h"
#include "Runtime/AnimationRuntime/ControllerBuilder.h"
#include "Runtime/AnimationRuntime/ValueArray.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Tests/SceneTestSupport.h"
#include "Runtime/Startup/IAnimation.h"

using namespace Kinemot;

namespace
{
// A light whose notifications are added to SceneEvents(), so a test can count them.
typedef RecordingComponent<Light> RecordingLight;

// The remaining fields keep their defaults; a test that needs a customType sets it on the result.
GenericBinding Binding(uint16_t classID, uint32_t path, uint32_t attribute)
{
    GenericBinding binding;
    binding.path = path;
    binding.attribute = attribute;
    binding.classID = classID;
    return binding;
}

// Holds one hierarchy and at most one set of bindings at a time. A test may destroy the bindings
// and create others from the same set, and the destructor then releases whichever are current.
class AnimationGenericBindingsTest : public ::testing::Test
{
protected:
    AnimationGenericBindingsTest() : blobs(4096)
    {
        // The engine classes have to be registered before the scene can create objects of them.
        EnsureEngineClassesInitialized();
        // The text describes the hierarchy: Root has the children A and C, and B is a child of A.
        scene.Build("Root(A(B),C)");
        controller = BuildControllerConstant(SizedControllerDescription(1, 1, 0, 0), blobs);
    }
    // Bindings go first, since they were created from the set, and the set goes before the clip it
    // was built from. The scene is a member and so still exists while this body runs. A test that
    // does not call Bind() arrives here with all three pointers null.
    ~AnimationGenericBindingsTest() override
    {
        DestroyAnimatorGenericBindings(bindings);
        DestroyAnimationSetBindings(set, blobs);
        if (clip != nullptr)
            DestroySingleObject(clip);
    }

    // Hash of the path from Root down to the named transform, the same form that a binding stores.
    uint32_t Path(const char* name) { return ComputeTransformPathHash(scene.T("Root"), scene.T(name)); }

    // Every binding streams; the given constants follow the streamed curves.
    AnimatorGenericBindings& Bind(const std::vector<GenericBinding>& curves, uint32_t streamed,
                                  const std::vector<float>& constants = {}, bool trimming = false)
    {
        // Overwrites clip, set, bindings and values without releasing earlier ones, so a test that
        // binds twice must destroy the old ones first. The streamed count is in curves, not
        // bindings: a position takes 3, a rotation 4 and a plain property 1.
        clip = MakeLiveObject<AnimationClip>();
        clip->m_CurveBindings.genericBindings = curves;
        ClipDescription description;
        // One key per curve is enough, because the tests store their own numbers in the value
        // array and do not sample the clip.
        for (uint32_t i = 0; i < streamed; ++i)
            description.curves.streamed.push_back({{0, 0, 0, 0}});
        description.curves.constants = constants;
        clip->SetMuscleClip(BuildClipMuscleConstant(description, clip->GetAllocator()), 4096);
        set = BuildAnimationSetBindings(controller, {PPtr<AnimationClip>(clip)}, blobs);
        EXPECT_NE(set, nullptr);
        bindings = CreateAnimatorGenericBindings(*set, scene.T("Root"), nullptr, controller, trimming, blobs);
        EXPECT_NE(bindings, nullptr);
        // The layout comes from the bindings just made, so this has to follow them; trimming can
        // make it shorter than the list of curves.
        values = BuildValueArray(*bindings->valueConstant, blobs);
        return *bindings;
    }

    // The position slot of the set's transform binding on the path.
    uint32_t PositionSlot(uint32_t path)
    {
        // Each kind of value has its own array, so only position bindings are counted. With
        // position A, rotation A, position B in the set, B has slot 1. The search goes through the
        // set because its order need not be the order given to Bind().
        uint32_t slot = 0;
        for (uint64_t i = 0; i < set->transformBindingCount; ++i)
        {
            if (set->transformBindings[i].attribute != 1)
                continue;
            if (set->transformBindings[i].path == path)
                return slot;
            ++slot;
        }
        // Marks the test as failed but goes on with slot 0, since a function that returns a value
        // cannot use a fatal assertion.
        ADD_FAILURE() << "no position binding";
        return 0;
    }

    // Declared first and therefore destroyed last, after the allocator below it.
    TestScene scene;
    // Backs the controller, set, bindings, values and the avatars built by the tests.
    memory::ChainedAllocator blobs;
    ControllerConstant* controller = nullptr;
    // A live engine object, not part of blobs, so it has to be destroyed explicitly.
    AnimationClip* clip = nullptr;
    AnimationSetBindings* set = nullptr;
    AnimatorGenericBindings* bindings = nullptr;
    // What the write functions read from. It is not rebuilt when a test recreates the bindings by
    // itself.
    ValueArray* values = nullptr;
};

// The root's own name is left out, so the root hashes to 0 and renaming it would not change a
// path. Names below it are joined with a slash.
TEST_F(AnimationGenericBindingsTest, PathHashesJoinNamesBelowTheRoot)
{
    EXPECT_EQ(Path("Root"), 0u);
    EXPECT_EQ(Path("A"), ComputeCRC32("A"));
    EXPECT_EQ(Path("B"), ComputeCRC32("A/B"));
}

// Four positions and one rotation make 4 * 3 + 4 = 16 streamed curves. One path matches no
// transform, but it keeps its entry and its slot, so the bindings after it must not shift.
TEST_F(AnimationGenericBindingsTest, TransformWritesUseEachBindingsOwnSlotAndLeaveTheRootToTheRootWrite)
{
    const uint32_t missing = 999;
    Bind({Binding(4, 0, 1), Binding(4, Path("A"), 1), Binding(4, missing, 1), Binding(4, Path("B"), 1),
          Binding(4, Path("A"), 2)},
         16);
    ASSERT_EQ(bindings->transformValues.size(), 5u);
    // The mask combines the kinds of change found among the bindings; no scale is bound, so its
    // flag stays out.
    EXPECT_EQ(bindings->changeMask, kPositionChanged | kRotationChanged);
    for (const char* name : {"Root", "A"})
        values->m_PositionValues[PositionSlot(Path(name))] = float4{1, 2, 3, 0};
    values->m_PositionValues[PositionSlot(Path("B"))] = float4{7, 8, 9, 0};
    // Would show up as -1 in some transform if the unmatched binding were dropped and the slots
    // moved up.
    values->m_PositionValues[PositionSlot(missing)] = float4{-1, -1, -1, 0};
    // A zero rotation value writes no rotation rather than NaN.
    scene.T("A").SetLocalRotation(Quaternionf(0, 0.6f, 0, 0.8f));
    values->m_QuaternionValues[0] = float4{0, 0, 0, 0};

    WriteTransformValues(*bindings, *values, &scene.T("Root"));
    EXPECT_EQ(scene.T("A").GetLocalPosition(), Vector3f(1, 2, 3));
    EXPECT_EQ(scene.T("B").GetLocalPosition(), Vector3f(7, 8, 9));
    // The root's slot holds (1, 2, 3), but the general write skips the root.
    EXPECT_EQ(scene.T("Root").GetLocalPosition(), Vector3f(0, 0, 0));
    // A was turned beforehand, so w = 1 and y = 0 prove that the zero value was replaced by the
    // identity and not just ignored.
    Quaternionf rotation = scene.T("A").GetLocalRotation();
    EXPECT_EQ(rotation.w, 1.0f);
    EXPECT_EQ(rotation.y, 0.0f);

    // With the flag set, the root's position neither counts as a value to write nor gets written.
    // It is the only thing bound on the root here, so nothing remains.
    EXPECT_TRUE(HasRootTransformValues(*bindings, false));
    EXPECT_FALSE(HasRootTransformValues(*bindings, true));
    WriteRootTransformValues(*bindings, *values, scene.T("Root"), true);
    EXPECT_EQ(scene.T("Root").GetLocalPosition(), Vector3f(0, 0, 0));
    WriteRootTransformValues(*bindings, *values, scene.T("Root"), false);
    EXPECT_EQ(scene.T("Root").GetLocalPosition(), Vector3f(1, 2, 3));

    // A destroyed child stops being written; the others keep their slots.
    DestroyObjectHighLevel(&scene["B"]);
    // Counts entries without a target. The entry of a destroyed object stays in the list with a
    // null target, which is what keeps the other slots in place.
    size_t unbound = 0;
    for (const BoundValue& value : bindings->transformValues)
        unbound += value.targetObject == nullptr ? 1 : 0;
    // The missing path and B.
    EXPECT_EQ(unbound, 2u);
    values->m_PositionValues[PositionSlot(Path("A"))] = float4{4, 5, 6, 0};
    WriteTransformValues(*bindings, *values, &scene.T("Root"));
    EXPECT_EQ(scene.T("A").GetLocalPosition(), Vector3f(4, 5, 6));
}

// Binds are cached per rig between edits; after each edit a new bind must
// find what a fresh walk of the hierarchy finds, the first transform in
// depth-first order on each path.
TEST_F(AnimationGenericBindingsTest, BindingAgainAfterAnEditFindsWhatTheHierarchyNowHolds)
{
    // The scene's names now lead to the twin: the first A is kept apart.
    Transform& first = scene.T("A");
    Vantu::GameObject& twin = scene.MakeGameObject("A");
    // Appended as the last child of Root, so the first A still comes earlier in depth-first order.
    twin.GetTransform()->SetParent(&scene.T("Root"), false);
    const int twinID = twin.GetInstanceID();
    std::vector<GenericBinding> curves;
    for (const char* path : {"A", "A/B", "C", "C/B", "D"})
        curves.push_back(Binding(4, ComputeCRC32(path), 1));
    // All five bindings are positions, at three curves each. "C/B" and "D" match nothing yet and
    // become valid through the edits below.
    Bind(curves, 3 * (uint32_t)curves.size());

    // Relies on entry i of the bindings belonging to entry i of the set, which holds here because
    // nothing is trimmed.
    auto targetOf = [&](const char* path) -> const Object*
    {
        for (uint64_t i = 0; i < set->transformBindingCount; ++i)
            if (set->transformBindings[i].path == ComputeCRC32(path))
                return bindings->transformValues[i].targetObject;
        ADD_FAILURE() << "no binding on " << path;
        return nullptr;
    };
    // Creates new bindings from the unchanged set, so a difference in the targets can come only
    // from the edit to the hierarchy. The expected targets come from a separate walk that uses no
    // cache.
    auto rebindAndCheckEveryPath = [&](const char* step)
    {
        DestroyAnimatorGenericBindings(bindings);
        bindings = CreateAnimatorGenericBindings(*set, scene.T("Root"), nullptr, controller, false, blobs);
        ASSERT_NE(bindings, nullptr) << step;
        std::vector<Transform*> walk;
        std::vector<Transform*> pending = {&scene.T("Root")};
        while (!pending.empty())
        {
            Transform* t = pending.back();
            pending.pop_back();
            walk.push_back(t);
            // Children are pushed last to first, so the first child is popped first and the walk
            // is depth-first. For Root(A(B),C,A) it visits Root, A, B, C and then the second A.
            for (int i = t->GetChildrenCount(); i-- > 0;)
                pending.push_back(&t->GetChild(i));
        }
        for (uint64_t i = 0; i < set->transformBindingCount; ++i)
        {
            const Transform* expected = nullptr;
            // Stops at the first match, which decides between the two transforms named A. A path
            // without a match expects null.
            for (const Transform* t : walk)
                if (ComputeTransformPathHash(scene.T("Root"), *t) == set->transformBindings[i].path)
                {
                    expected = t;
                    break;
                }
            EXPECT_EQ(bindings->transformValues[i].targetObject, expected) << step << ", binding " << i;
        }
    };
    auto twinTransform = [&] { return static_cast<Vantu::GameObject*>(Object::IDToPointer(twinID))->GetTransform(); };

    EXPECT_EQ(targetOf("A"), &first);
    EXPECT_EQ(targetOf("A/B"), &scene.T("B"));

    // Now the twin comes first and takes over "A", though no name or parent has changed.
    twinTransform()->SetSiblingIndex(0, true);
    rebindAndCheckEveryPath("sibling order");
    EXPECT_EQ(targetOf("A"), twinTransform());
    // Paths are names: the first A's child still has the only "A/B".
    EXPECT_EQ(targetOf("A/B"), &scene.T("B"));

    // With the twin renamed, "A" has one candidate left, the first A.
    twin.SetName("Twin");
    rebindAndCheckEveryPath("rename");
    EXPECT_EQ(targetOf("A"), &first);
    EXPECT_EQ(targetOf("A/B"), &scene.T("B"));

    // Moving B changes its path: "A/B" loses its target and "C/B", unbound until now, gains one.
    scene.T("B").SetParent(&scene.T("C"), false);
    rebindAndCheckEveryPath("re-parent");
    EXPECT_EQ(targetOf("A/B"), nullptr);
    EXPECT_EQ(targetOf("C/B"), &scene.T("B"));

    // A path that had no match in the earlier binds must be found once the object exists, so a
    // remembered miss would fail here.
    Vantu::GameObject& added = scene.MakeGameObject("D");
    added.GetTransform()->SetParent(&scene.T("Root"), false);
    rebindAndCheckEveryPath("added child");
    EXPECT_EQ(targetOf("D"), added.GetTransform());

    // The live bindings let go of a destroyed target; the next bind finds none.
    DestroyObjectHighLevel(&scene["B"]);
    // Checked before binding again: the entry was cleared by the destruction itself.
    EXPECT_EQ(targetOf("C/B"), nullptr);
    rebindAndCheckEveryPath("destroyed child");
    EXPECT_EQ(targetOf("C/B"), nullptr);
}

// A binding whose own code binds other rigs, more of them than the rigs
// kept between binds.
class RebindingBinding final : public IAnimationBinding
{
public:
    float GetFloatValue(Object&) const override { return 0; }
    void SetFloatValue(Object&, float) const override {}
    void SetObjectReferenceValue(Object&, int32_t) const override {}
    int32_t GetObjectReferenceValue(Object&) const override { return 0; }
    bool BindAttribute(const char*, bool) const override { return false; }
    // Runs in the middle of the outer bind and creates and drops bindings for each of the other
    // roots. While set is null it binds none of them. Returning true accepts the attribute, so the
    // outer bind carries on with its own paths.
    bool BindAttributeHash(uint32_t, bool) const override
    {
        for (Transform* root : set != nullptr ? others : std::vector<Transform*>())
            DestroyAnimatorGenericBindings(
                CreateAnimatorGenericBindings(*set, *root, nullptr, controller, false, *allocator));
        return true;
    }
    // Makes the bound attribute a plain float, which takes one curve.
    int32_t GetValueType() const override { return kBoundFloatValue; }
    // Roots of the unrelated rigs; the scene that owns them must outlive the bind.
    std::vector<Transform*> others;
    // Null until the test has a finished set, which also serves as the switch for the nested
    // binds.
    const AnimationSetBindings* set = nullptr;
    const ControllerConstant* controller = nullptr;
    memory::Allocator* allocator = nullptr;
};

// If the nested binds could push out or overwrite the paths the outer bind is working with, the
// entries resolved after them would get wrong or empty targets. The bindings on C and B are there
// to catch that.
TEST_F(AnimationGenericBindingsTest, ABindFromWithinABindLeavesTheOuterPathsAlone)
{
    scene.Add<RecordingLight>(scene["A"]);
    scene.Add<RecordingLight>(scene["C"]);
    TestScene others;
    RebindingBinding custom;
    for (int i = 0; i < 12; ++i)
    {
        const std::string name = "Other" + std::to_string(i);
        custom.others.push_back(others.MakeGameObject(name.c_str()).GetTransform());
    }
    AnimationBindingCache& cache = *GetAnimationBindingCache();
    // The cache is shared beyond this test, so the earlier entry is kept to be put back.
    IAnimationBinding* previous = cache.GetCustomBinding(21);
    cache.RegisterCustomBinding(108, 21, &custom);
    GenericBinding a = Binding(108, Path("A"), 1), c = Binding(108, Path("C"), 1);
    a.customType = c.customType = 21;
    // The first bind builds the set; the custom binding binds the others
    // only in the second, which is checked.
    Bind({a, c, Binding(4, Path("B"), 1)}, 5);
    // From here on the custom binding does its nested binds.
    custom.set = set;
    custom.controller = controller;
    custom.allocator = &blobs;
    DestroyAnimatorGenericBindings(bindings);
    bindings = CreateAnimatorGenericBindings(*set, scene.T("Root"), nullptr, controller, false, blobs);
    // Restored ahead of the assertions: a failed ASSERT leaves the function, and the cache would
    // be left pointing at a destroyed local.
    cache.RegisterCustomBinding(108, 21, previous);
    ASSERT_NE(bindings, nullptr);
    ASSERT_EQ(bindings->genericValues.size(), 2u);
    const Object* lights[2] = {scene["A"].GetComponentDerivedFrom(108), scene["C"].GetComponentDerivedFrom(108)};
    const uint32_t paths[2] = {Path("A"), Path("C")};
    // The set may order the two bindings either way, so the expected light is chosen by path and
    // not by index.
    for (uint64_t i = 0; i < set->genericBindingCount; ++i)
        EXPECT_EQ(bindings->genericValues[i].targetObject, lights[set->genericBindings[i].path == paths[0] ? 0 : 1]);
    ASSERT_EQ(bindings->transformValues.size(), 1u);
    EXPECT_EQ(bindings->transformValues[0].targetObject, &scene.T("B"));
}

// Writing values and telling others about the change are two steps: the write leaves flags on each
// transform, and SendPendingTransformChanges clears them.
TEST_F(AnimationGenericBindingsTest, DirectStoresReclassifyScalesAndWaitForTheNotification)
{
    // Stored straight into the fields, a scale still re-classifies the
    // transform, and every written transform waits with its flags.
    Bind({Binding(4, Path("A"), 3), Binding(4, Path("B"), 1)}, 6);
    // Only compared for a change: going from the unscaled A to (-1, 1, 1) must give another kind.
    const int uniform = scene.T("A").GetLocalScaleKind();
    // Scale and position values have separate arrays, so both bindings use slot 0 of their own.
    values->m_ScaleValues[0] = float4{-1, 1, 1, 1};
    values->m_PositionValues[0] = float4{7, 8, 9, 0};
    WriteTransformValues(*bindings, *values, &scene.T("Root"));
    EXPECT_EQ(scene.T("A").GetLocalScale(), Vector3f(-1, 1, 1));
    EXPECT_NE(scene.T("A").GetLocalScaleKind(), uniform);
    // Each transform carries the flags of its own writes: A has scale alone and B position alone.
    EXPECT_EQ(scene.T("A").GetPendingChanges(), kScaleChanged);
    EXPECT_EQ(scene.T("B").GetPendingChanges(), kPositionChanged);
    SendPendingTransformChanges(scene.T("Root"));
    EXPECT_EQ(scene.T("A").GetPendingChanges(), 0);
}

// A constant is dropped when the transform already holds nearly the same value. Against 0.5, a
// difference of 0.000005 is trimmed and one of 0.00002 is kept, so the tolerance lies between the
// two.
TEST_F(AnimationGenericBindingsTest, TrimmingDropsConstantsEqualToTheCurrentPose)
{
    struct Case
    {
        float current;
        size_t kept;
        bool trimmed;
    } cases[] = {{0.5f, 1, true}, {0.500005f, 1, true}, {0.50002f, 2, false}};
    for (const Case& c : cases)
    {
        // Releases what the previous round left behind, bindings before set before clip, because
        // Bind() overwrites the pointers. In the first round they are still null.
        DestroyAnimatorGenericBindings(bindings);
        bindings = nullptr;
        DestroyAnimationSetBindings(set, blobs);
        set = nullptr;
        if (clip != nullptr)
            DestroySingleObject(clip);
        // Has to precede Bind(), since the comparison with the current pose is made while binding.
        scene.T("A").SetLocalPosition(Vector3f(c.current, 0, 0));
        // B's position varies; A's is constant at (0.5, 0, 0).
        Bind({Binding(4, Path("B"), 1), Binding(4, Path("A"), 1)}, 3, {0.5f, 0, 0}, true);
        // One entry means B alone, two mean that A's constant was kept. B has varying curves and
        // so stays in every case.
        EXPECT_EQ(bindings->transformValues.size(), c.kept) << c.current;
        EXPECT_EQ(bindings->allConstantsTrimmed, c.trimmed) << c.current;
        // Counts values, not floats: a position is one value although it has three components.
        EXPECT_EQ(bindings->valueConstant->m_Count, (uint32_t)c.kept);
    }
}

// The attribute of a component property is the hash of its name. However many properties of the
// light change in one write, it gets a single notification, and none if nothing changes.
TEST_F(AnimationGenericBindingsTest, ChangedPropertiesOfOneComponentGiveOneNotification)
{
    RecordingLight& light = scene.Add<RecordingLight>(scene["A"]);
    Bind({Binding(108, Path("A"), ComputeCRC32("m_Intensity")), Binding(108, Path("A"), ComputeCRC32("m_Color.r")),
          Binding(108, Path("A"), ComputeCRC32("m_Enabled"))},
         3);
    ASSERT_EQ(bindings->genericValues.size(), 3u);
    for (const BoundValue& value : bindings->genericValues)
        ASSERT_NE(value.kind, kUnboundValue);
    // The defaults are what the light holds.
    SceneEvents().clear();
    // Each value equals what the light already has, so the write must find no change and stay
    // silent.
    WriteFloatValues(*bindings, *bindings->defaultValues);
    EXPECT_EQ(JoinSceneEvents(), "");

    // Starting from the defaults makes the two slots set below the only differences.
    for (uint32_t i = 0; i < 3; ++i)
        values->m_FloatValues[i] = bindings->defaultValues->m_FloatValues[i];
    values->m_FloatValues[0] = 3;
    values->m_FloatValues[1] = 0.25f;
    WriteFloatValues(*bindings, *values);
    EXPECT_EQ(light.GetIntensity(), 3.0f);
    // Two values changed but there is one entry, so the notification is sent per component and not
    // per property.
    EXPECT_EQ(JoinSceneEvents(), "A:load16");

    SceneEvents().clear();
    // The light now holds these values, so repeating the write is silent again.
    WriteFloatValues(*bindings, *values);
    EXPECT_EQ(JoinSceneEvents(), "");

    DestroyAttachedComponent(light);
    values->m_FloatValues[0] = 5;
    // The value differs from the last one, so a binding that still held the removed light would
    // try to write to it. All three entries are unbound instead.
    WriteFloatValues(*bindings, *values);
    for (const BoundValue& value : bindings->genericValues)
        EXPECT_EQ(value.kind, kUnboundValue);
}
}  // namespace

namespace
{
// Node 0 is bound as the ancestor of the first human bone, A, though it is no bone itself. A/B is
// neither a bone nor an ancestor of one, so its entry is null. Entries are indexed by skeleton
// node, which lets a pose be applied by the same index.
TEST_F(AnimationGenericBindingsTest, HumanBonesBindWithTheFirstBonesAncestorsAndWriteTheirPose)
{
    // Nodes: the root, A, A/B and C; the human bones are A, none and C.
    const uint32_t ids[] = {0, Path("A"), Path("B"), Path("C")};
    // Indexes into the same node list, with -1 for the root: A/B has parent 1, and A and C have
    // parent 0.
    const int32_t parents[] = {-1, 0, 1, 0};
    // Node index for each human bone; -1 marks a bone that this skeleton does not have.
    const int32_t human[] = {1, -1, 3};
    AvatarConstant* avatar = blobs.Construct<AvatarConstant>();
    Skeleton* skeleton = blobs.Construct<Skeleton>();
    Node* nodes = blobs.ConstructArray<Node>(4);
    uint32_t* nodeIDs = blobs.ConstructArray<uint32_t>(4);
    int32_t* humanIndexes = blobs.ConstructArray<int32_t>(3);
    for (uint32_t i = 0; i < 4; ++i)
    {
        nodes[i].m_ParentId = parents[i];
        nodeIDs[i] = ids[i];
    }
    for (uint32_t i = 0; i < 3; ++i)
        humanIndexes[i] = human[i];
    skeleton->m_Count = 4;
    skeleton->m_Node.Set(nodes);
    skeleton->m_ID.Set(nodeIDs);
    avatar->m_AvatarSkeleton.Set(skeleton);
    avatar->m_HumanSkeletonIndexCount = 3;
    avatar->m_HumanSkeletonIndexArray.Set(humanIndexes);

    AvatarBindings* avatarBindings = CreateAvatarBindings(scene.T("Root"), *avatar);
    ASSERT_EQ(avatarBindings->nodeTransforms.size(), 4u);
    EXPECT_EQ(avatarBindings->nodeTransforms[0], &scene.T("Root"));
    EXPECT_EQ(avatarBindings->nodeTransforms[1], &scene.T("A"));
    EXPECT_EQ(avatarBindings->nodeTransforms[2], nullptr);
    EXPECT_EQ(avatarBindings->nodeTransforms[3], &scene.T("C"));
    EXPECT_EQ(avatarBindings->changeMask, 3);

    SkeletonPose pose;
    xform poses[4];
    // Must not reach the scene: the root has an entry but its position is not written by the pose.
    poses[0].t = float4{9, 9, 9, 0};
    poses[1].t = float4{1, 2, 3, 0};
    // Zero length and so no valid rotation; the identity is expected in its place.
    poses[1].q = float4{0, 0, 0, 0};
    poses[3].t = float4{4, 5, 6, 0};
    // Length 2, to show that the rotation is normalised on writing: z becomes 1.
    poses[3].q = float4{0, 0, 2, 0};
    pose.m_Count = 4;
    pose.m_X.Set(poses);
    scene.T("A").SetLocalRotation(Quaternionf(0, 0.6f, 0, 0.8f));
    WriteHumanPose(*avatarBindings, pose);
    EXPECT_EQ(scene.T("Root").GetLocalPosition(), Vector3f(0, 0, 0));
    EXPECT_EQ(scene.T("A").GetLocalPosition(), Vector3f(1, 2, 3));
    EXPECT_EQ(scene.T("A").GetLocalRotation().w, 1.0f);
    EXPECT_EQ(scene.T("C").GetLocalPosition(), Vector3f(4, 5, 6));
    EXPECT_EQ(scene.T("C").GetLocalRotation().z, 1.0f);

    // A destroyed bone leaves its slot empty.
    DestroyObjectHighLevel(&scene["C"]);
    EXPECT_EQ(avatarBindings->nodeTransforms[3], nullptr);
    // The pose still has a value for node 3, and the write has to skip the empty entry.
    WriteHumanPose(*avatarBindings, pose);
    // The fixture does not know about these bindings, so the test releases them.
    DestroyAvatarBindings(avatarBindings);
}
}  // namespace

namespace
{
// Nodes: the root, A, A/B (ids are paths); names: their own names.
struct ThreeNodeAvatar
{
    // Everything is allocated from the given blobs, so the avatar is usable as long as that
    // allocator and needs no release of its own.
    explicit ThreeNodeAvatar(memory::ChainedAllocator& blobs)
    {
        const uint32_t ids[] = {0, ComputeCRC32("A"), ComputeCRC32("A/B")};
        // Differs from the ids in the last entry: the id hashes the whole path "A/B", the name
        // just "B". The name is what lets a flattened rig, where B sits directly under the root,
        // find its node.
        const uint32_t names[] = {0, ComputeCRC32("A"), ComputeCRC32("B")};
        const int32_t parents[] = {-1, 0, 1};
        avatar = blobs.Construct<AvatarConstant>();
        Skeleton* skeleton = blobs.Construct<Skeleton>();
        Node* nodes = blobs.ConstructArray<Node>(3);
        uint32_t* nodeIDs = blobs.ConstructArray<uint32_t>(3);
        uint32_t* nameIDs = blobs.ConstructArray<uint32_t>(3);
        SkeletonPose* pose = blobs.Construct<SkeletonPose>();
        xform* poses = blobs.ConstructArray<xform>(3);
        for (uint32_t i = 0; i < 3; ++i)
        {
            nodes[i].m_ParentId = parents[i];
            nodeIDs[i] = ids[i];
            nameIDs[i] = names[i];
            poses[i] = xform();
            // The node index is the x position, so a default taken from the avatar is easy to
            // recognise: 1 for A and 2 for A/B.
            poses[i].t = float4{float(i), 0, 0, 0};
        }
        skeleton->m_Count = 3;
        skeleton->m_Node.Set(nodes);
        skeleton->m_ID.Set(nodeIDs);
        pose->m_Count = 3;
        pose->m_X.Set(poses);
        avatar->m_AvatarSkeleton.Set(skeleton);
        avatar->m_AvatarSkeletonPose.Set(pose);
        avatar->m_SkeletonNameIDCount = 3;
        avatar->m_SkeletonNameIDArray.Set(nameIDs);
    }
    AvatarConstant* avatar = nullptr;
};

// The layout gives, for every skeleton node, the slot of its position, rotation and scale, or -1
// where nothing is bound. C has a binding and a slot but no node, so it does not appear there.
TEST_F(AnimationGenericBindingsTest, TheLayoutMapsMatchedNodesToTheirSlots)
{
    ThreeNodeAvatar rig(blobs);
    // Set before binding and unlike the avatar's pose (1, 0, 0), so the default read below shows
    // which of the two was used.
    scene.T("A").SetLocalPosition(Vector3f(5, 6, 7));
    // A's position and rotation, B's position; C is no node.
    Bind({Binding(4, Path("A"), 1), Binding(4, Path("B"), 1), Binding(4, Path("A"), 2), Binding(4, Path("C"), 1)}, 13);
    // Bind() passes no avatar, so its bindings are replaced by ones made from the same set with
    // the avatar.
    DestroyAnimatorGenericBindings(bindings);
    bindings = CreateAnimatorGenericBindings(*set, scene.T("Root"), rig.avatar, controller, false, blobs);
    ASSERT_NE(bindings, nullptr);
    const EvaluationConstant& layout = *bindings->layout;
    ASSERT_EQ(layout.m_NodeCount, 3u);
    EXPECT_EQ(layout.m_NodeValueIndexes[0].position, -1);
    EXPECT_EQ(layout.m_NodeValueIndexes[1].position, (int32_t)PositionSlot(Path("A")));
    // The only rotation in the set, so it has slot 0 whatever the order of the positions.
    EXPECT_EQ(layout.m_NodeValueIndexes[1].rotation, 0);
    EXPECT_EQ(layout.m_NodeValueIndexes[1].scale, -1);
    EXPECT_EQ(layout.m_NodeValueIndexes[2].position, (int32_t)PositionSlot(Path("B")));
    // With a hierarchy the defaults are what the transforms hold.
    EXPECT_EQ(layout.m_DefaultValues->m_PositionValues[PositionSlot(Path("A"))].y, 6.0f);
    // Layout and bindings share one value constant, so an index from either refers to the same
    // slot.
    EXPECT_EQ(layout.m_DynamicValueConstant, bindings->valueConstant);
    ASSERT_EQ(layout.m_LayerCount, 1u);
    EXPECT_EQ(layout.m_RootMotionThroughMask[0], 1);
}

// In a flattened rig most nodes have no transform, so transform curves go to the skeleton and no
// transform writes are created. Properties still need a real component, which is found through the
// exposed transform whose name matches a node.
TEST_F(AnimationGenericBindingsTest, WithoutAHierarchyValuesFollowTheSkeletonAndPropertiesTheExposedTransforms)
{
    ThreeNodeAvatar rig(blobs);
    // The optimised rig keeps B as a direct child of the root, with a light.
    TestScene flat;
    flat.Build("Rig(B,Stray)");
    RecordingLight& light = flat.Add<RecordingLight>(flat["B"]);
    light.SetIntensity(2);
    // B's position varies; A's is constant at the avatar's pose (1, 0, 0),
    // so trimming drops it.
    Bind({Binding(4, Path("B"), 1), Binding(108, Path("B"), ComputeCRC32("m_Intensity")),
          Binding(108, ComputeCRC32("Stray"), ComputeCRC32("m_Intensity")), Binding(4, Path("A"), 1)},
         5, {1, 0, 0});
    // Bind() resolved the set against the ordinary scene; these bindings are replaced by ones for
    // the flat rig.
    DestroyAnimatorGenericBindings(bindings);
    bindings = CreateOptimizedAnimatorGenericBindings(*set, flat.T("Rig"), rig.avatar, controller, true, blobs);
    ASSERT_NE(bindings, nullptr);
    EXPECT_TRUE(bindings->transformValues.empty());
    EXPECT_TRUE(bindings->allConstantsTrimmed);
    // B's position and the two intensities remain. The one on Stray has no target but still keeps
    // its value.
    EXPECT_EQ(bindings->valueConstant->m_Count, 3u);
    EXPECT_EQ(bindings->rootPositionIndex, -1);
    const EvaluationConstant& layout = *bindings->layout;
    // B's is the one position left after trimming, hence slot 0 for node 2 and none for node 1.
    EXPECT_EQ(layout.m_NodeValueIndexes[2].position, 0);
    EXPECT_EQ(layout.m_NodeValueIndexes[1].position, -1);
    // The default position is the avatar's pose at A/B.
    EXPECT_EQ(layout.m_DefaultValues->m_PositionValues[0].x, 2.0f);
    // The light on B binds through node A/B; one on a path that is no node
    // does not.
    ASSERT_EQ(bindings->genericValues.size(), 2u);
    EXPECT_EQ(bindings->genericValues[0].targetObject, &light);
    // Properties take their default from the component, here the intensity set above, whereas
    // positions take it from the avatar.
    EXPECT_EQ(layout.m_DefaultValues->m_FloatValues[0], 2.0f);
    EXPECT_EQ(bindings->genericValues[1].kind, kUnboundValue);
}

// B is matched to node 2 by its name, while Stray matches no node and gets no entry. The pose is
// read as global, so the node's position becomes the world position of B without adding up its
// parents.
TEST_F(AnimationGenericBindingsTest, ExposedTransformsFollowTheirNodeInTheGlobalPose)
{
    ThreeNodeAvatar rig(blobs);
    TestScene flat;
    flat.Build("Rig(B,Stray)");
    AvatarBindings* exposed = CreateOptimizedAvatarBindings(flat.T("Rig"), *rig.avatar);
    ASSERT_EQ(exposed->exposedTransforms.size(), 1u);
    EXPECT_EQ(exposed->exposedTransforms[0].transform, &flat.T("B"));
    EXPECT_EQ(exposed->exposedTransforms[0].nodeIndex, 2);
    EXPECT_EQ(exposed->exposedTransforms[0].followedNode, 2);

    SkeletonPose pose;
    // Only node 2 is filled in, because it is the only one an exposed transform follows.
    xform poses[3];
    poses[2].t = float4{4, 5, 6, 0};
    // Zero length: the identity, never NaN.
    poses[2].q = float4{0, 0, 0, 0};
    pose.m_Count = 3;
    pose.m_X.Set(poses);
    WriteExposedTransforms(*exposed, pose);
    EXPECT_EQ(flat.T("B").GetPosition(), Vector3f(4, 5, 6));
    EXPECT_EQ(flat.T("B").GetRotation().w, 1.0f);

    DestroyObjectHighLevel(&flat["B"]);
    // As with the other bindings, destroying the object clears the entry, and the write after it
    // must pass over the null.
    EXPECT_EQ(exposed->exposedTransforms[0].transform, nullptr);
    WriteExposedTransforms(*exposed, pose);
    DestroyAvatarBindings(exposed);
}

// No mask or an empty one lets root motion through. Otherwise the first element for the bone
// decides, and any weight other than 0 in these cases passes, 0.5 included. A mask that has
// elements but none for the bone blocks it.
TEST(AnimationLayerRootMotionTest, AMaskPassesRootMotionByItsFirstElementOnTheBone)
{
    struct Case
    {
        std::vector<SkeletonMaskElement> elements;
        bool passes;
    } cases[] = {
        {{}, true},
        {{{7, 1}}, true},
        {{{7, 0}}, false},
        {{{3, 1}}, false},
        // The first element on the bone decides.
        {{{7, 0}, {7, 1}}, false},
        {{{3, 0}, {7, 0.5f}}, true},
    };
    EXPECT_TRUE(LayerPassesRootMotion(nullptr, 7));
    for (Case& c : cases)
    {
        SkeletonMask mask;
        mask.m_Data.m_Count = (uint32_t)c.elements.size();
        // The mask is pointed at the case's own vector, which stays alive through the call.
        mask.m_Data.m_Data.Set(c.elements.data());
        EXPECT_EQ(LayerPassesRootMotion(&mask, 7), c.passes) << c.elements.size();
    }
}
}  // namespace
