#include <gtest/gtest.h>

#include <memory>

#include "Runtime/AnimationRuntime/LayerEvaluation.h"
#include "Runtime/AnimationRuntime/Tests/AnimationRuntimeClipSupport.h"
#include "Runtime/AnimationRuntime/Tests/AnimationRuntimeTestSupport.h"
#include "Runtime/Jobs/JobScheduler.h"

using namespace Kinemot;

namespace
{
const uint32_t kValueA = 7, kValueB = 8, kParameter = 9;

std::vector<CurveKey> Hold(float value)
{
    return {{0, value, 0, 0}};
}

// Layers over state machines of one state each; layer i plays clip i.
ControllerDescription Layers(std::vector<LayerDescription> layers, std::vector<ParameterDescription> parameters = {})
{
    ControllerDescription description;
    description.parameters = std::move(parameters);
    for (uint32_t i = 0; i < layers.size(); ++i)
    {
        StateMachineDescription stateMachine;
        stateMachine.states.push_back(ClipState(100 + i, i));
        description.stateMachines.push_back(stateMachine);
        layers[i].stateMachineIndex = i;
    }
    description.layers = std::move(layers);
    return description;
}

LayerDescription Layer(float weight, int32_t blendingMode = 0)
{
    LayerDescription layer;
    layer.defaultWeight = weight;
    layer.blendingMode = blendingMode;
    return layer;
}

// A clip moving 1 m along z per second of its one-second loop.
ClipRecipe Walk()
{
    ClipRecipe recipe;
    recipe.description.loopTime = true;
    recipe.description.curves.streamed.push_back(LineKeys(0, 1));
    recipe.description.named.push_back({2, 0});
    return recipe;
}

// State 100: a 1D blend tree over clips 0 and 1 (thresholds 0 and 1) on
// the float parameter.
StateDescription BlendState()
{
    StateDescription blend = ClipState(100, 0);
    blend.motionSets[0].clipIDs = {1000, 1001};
    BlendNodeDescription root;
    root.blendType = kBlend1D;
    root.eventID = kParameter;
    root.children = {1, 2};
    root.thresholds = {0, 1};
    BlendNodeDescription first, second;
    first.clipID = 1000;
    second.clipID = 1001;
    blend.blendTrees[0].nodes = {root, first, second};
    return blend;
}

class SchedulerFixture : public ::testing::Test
{
protected:
    void SetUp() override { CreateJobSchedulerForProcessorCount(3); }
    void TearDown() override { DestroyJobScheduler(); }
};
}  // namespace

using AnimationRuntimeLayerEvaluation = SchedulerFixture;

TEST_F(AnimationRuntimeLayerEvaluation, OneFullWeightMotionWritesTheOutputAndUnwrittenSlotsTakeTheirDefaults)
{
    AnimatorHarness harness(Layers({Layer(0.2f)}, {Parameter(kParameter, kFloatType, 5)}),
                            {FloatClip({{kValueA, LineKeys(0, 1)}}), FloatClip({{kValueB, Hold(3)}})});
    ASSERT_TRUE(harness.Bound());
    harness.Output().m_FloatValues[harness.FloatSlot(kParameter)] = -1;
    harness.Output().m_FloatValues[harness.FloatSlot(kValueB)] = -1;
    harness.Step(0.25f);
    // Layer 0 plays at weight 1 whatever its default weight.
    EXPECT_NEAR(harness.Float(kValueA), 0.25f, 1e-5f);
    EXPECT_EQ(harness.Float(kValueB), 0.0f);
    EXPECT_EQ(harness.Float(kParameter), 5.0f);
    // The layer keeps its result for interrupted transitions.
    const BlendingState& kept = harness.Controller().m_BlendingStateArray[0];
    EXPECT_NEAR(kept.m_DynamicValuesBlending->m_FloatValues[harness.FloatSlot(kValueA)], 0.25f, 1e-5f);
    EXPECT_EQ(kept.m_DynamicValuesBlendingMask->m_FloatValues[harness.FloatSlot(kValueB)], 1);
    // The played clip is described to the animator.
    ASSERT_EQ(harness.Workspace().m_ClipInfoCount, 1u);
    const ClipInfoSlot& slot = harness.Workspace().m_ClipInfoSlots[0];
    EXPECT_EQ(slot.m_ClipIndex, 0);
    EXPECT_EQ(slot.m_LayerIndex, 0);
    EXPECT_EQ(slot.m_Weight, 1.0f);
    EXPECT_EQ(slot.m_StateID, 100u);
    EXPECT_EQ(slot.m_FirstEval, 1);
    EXPECT_NEAR(slot.m_Time, 0.25f, 1e-6f);
}

TEST_F(AnimationRuntimeLayerEvaluation, LaterLayersBlendByWeightAndMode)
{
    // Layer 0 holds A at 1; layer 1 drives A and B along lines from 0.
    struct Case
    {
        const char* name;
        float weight;
        int32_t mode;
        float a, b;
    } cases[] = {
        // Override at 0.3: A from layer 0's value, B from its default 0.
        {"override", 0.3f, 0, 1.0f + 0.3f * (0.5f - 1.0f), 0.3f * 2.0f},
        // Additive: the clip's value minus its start value, scaled.
        {"additive", 0.5f, 1, 1.0f + 0.5f * 0.5f, 0.5f * 2.0f},
        // Weight 0: A keeps layer 0's value, B its default.
        {"weight zero", 0.0f, 0, 1.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        AnimatorHarness harness(
            Layers({Layer(1), Layer(c.weight, c.mode)}),
            {FloatClip({{kValueA, Hold(1)}}), FloatClip({{kValueA, LineKeys(0, 1)}, {kValueB, LineKeys(0, 4)}})});
        ASSERT_TRUE(harness.Bound()) << c.name;
        // Last frame's values never leak into this one.
        harness.Output().m_FloatValues[harness.FloatSlot(kValueB)] = -1;
        harness.Step(0.5f);
        EXPECT_NEAR(harness.Float(kValueA), c.a, 1e-5f) << c.name;
        EXPECT_NEAR(harness.Float(kValueB), c.b, 1e-5f) << c.name;
    }
}

TEST_F(AnimationRuntimeLayerEvaluation, AValueOnlyALaterLayerHoldsStartsFromItsDefault)
{
    // Layer 0 blends clips 0 and 1 evenly, so it cannot write the output
    // directly; layer 1 plays clip 2, the only one holding B, at weight 0.
    // Neither state writes defaults for what its clips do not hold.
    StateDescription blend = BlendState();
    blend.writeDefaultValues = false;
    ControllerDescription description = Layers({Layer(1), Layer(0)}, {Parameter(kParameter, kFloatType, 0.5f)});
    description.stateMachines[0].states[0] = blend;
    description.stateMachines[1].states[0] = ClipState(101, 2);
    description.stateMachines[1].states[0].writeDefaultValues = false;

    AnimatorHarness harness(description, {FloatClip({{kValueA, Hold(2)}}), FloatClip({{kValueA, Hold(4)}}),
                                          FloatClip({{kValueB, Hold(8)}})});
    ASSERT_TRUE(harness.Bound());
    harness.Output().m_FloatValues[harness.FloatSlot(kValueB)] = -1;
    harness.Step(0.25f);
    EXPECT_NEAR(harness.Float(kValueA), 3.0f, 1e-5f);
    EXPECT_EQ(harness.Float(kValueB), 0.0f);
}

TEST_F(AnimationRuntimeLayerEvaluation, AFirstLayerWithNoMotionLeavesDefaultsUnderTheLayersAbove)
{
    // Layer 0 sits in a state with no motion, so it writes nothing; layer 1
    // overrides B at half weight and nobody writes A.
    StateDescription empty;
    empty.fullPathID = 100;
    empty.motionSets.push_back(MotionSetDescription());
    ControllerDescription description = Layers({Layer(1), Layer(0.5f)});
    description.stateMachines[0].states[0] = empty;
    AnimatorHarness harness(description, {FloatClip({{kValueA, Hold(1)}}), FloatClip({{kValueB, Hold(8)}})});
    ASSERT_TRUE(harness.Bound());
    // Last frame's values: neither the unwritten A nor the base under B.
    harness.Output().m_FloatValues[harness.FloatSlot(kValueA)] = -1;
    harness.Output().m_FloatValues[harness.FloatSlot(kValueB)] = -1;
    harness.Step(0.25f);
    EXPECT_EQ(harness.Float(kValueA), 0.0f);
    EXPECT_NEAR(harness.Float(kValueB), 4.0f, 1e-5f);
}

TEST_F(AnimationRuntimeLayerEvaluation, ABlendTreeLeavingAValueLeavesItsDefaultForLater)
{
    // A blend tree moves in one frame from the clip holding B to the one
    // without it; a state writing no defaults then starts from what the
    // layer kept, which for B is its default, not the 8 of the clip left.
    StateDescription blend = BlendState();
    StateDescription keeping = ClipState(200, 2);
    keeping.writeDefaultValues = false;
    ControllerDescription description = SingleLayer({blend, keeping}, {Parameter(kParameter, kFloatType, 0)});
    AnimatorHarness harness(description, {FloatClip({{kValueA, Hold(1)}, {kValueB, Hold(8)}}),
                                          FloatClip({{kValueA, Hold(2)}}), FloatClip({{kValueA, Hold(3)}})});
    ASSERT_TRUE(harness.Bound());
    harness.Step(0.25f);
    EXPECT_EQ(harness.Float(kValueB), 8.0f);
    ValueArray& parameters = *harness.Controller().m_Values;
    int32_t parameter = FindValueIndex(harness.Records().m_ControllerConstant->m_Values.Get(), kParameter);
    ASSERT_GE(parameter, 0);
    parameters
        .m_FloatValues[harness.Records().m_ControllerConstant->m_Values->m_ValueArray[(uint32_t)parameter].m_Index] = 1;
    harness.Step(0.25f);
    EXPECT_NEAR(harness.Float(kValueA), 2.0f, 1e-5f);
    harness.Records().m_AvatarInput->m_GotoStateInfos[0].m_StateID = 200;
    harness.Controller().m_StateMachineMemory[0]->m_ActiveGotoState = true;
    harness.Step(0.25f);
    harness.Step(0.25f);
    EXPECT_NEAR(harness.Float(kValueA), 3.0f, 1e-5f);
    EXPECT_EQ(harness.Float(kValueB), 0.0f);
}

TEST_F(AnimationRuntimeLayerEvaluation, AdditiveLayersLeaveRootMotionAlone)
{
    for (int32_t mode : {0, 1})
    {
        AnimatorHarness harness(Layers({Layer(1), Layer(1, mode)}), {FloatClip({{kValueA, Hold(1)}}), Walk()});
        ASSERT_TRUE(harness.Bound());
        harness.Step(0.25f);
        EXPECT_NEAR(harness.Motion().m_Velocity.z, mode == 1 ? 0.0f : 1.0f, 1e-5f) << mode;
        EXPECT_NEAR(harness.Memory().m_AvatarX.t.z, mode == 1 ? 0.0f : 0.25f, 1e-5f) << mode;
    }
}

TEST_F(AnimationRuntimeLayerEvaluation, ALoopingWalkIntegratesTenMetresInTenSeconds)
{
    AnimatorHarness harness(Layers({Layer(1)}), {Walk()});
    ASSERT_TRUE(harness.Bound());
    for (int frame = 0; frame < 300; ++frame)
        harness.Step(1.0f / 30.0f);
    EXPECT_NEAR(harness.Memory().m_AvatarX.t.z, 10.0f, 1e-3f);
    EXPECT_NEAR(harness.Motion().m_Velocity.z, 1.0f, 1e-3f);
    EXPECT_FALSE(harness.Memory().m_FirstEval);
    EXPECT_EQ(harness.Controller().m_FirstEval, 2);
}

TEST_F(AnimationRuntimeLayerEvaluation, LinearVelocityBlendingAndZeroTimeDecideTheOutputVelocity)
{
    AnimatorHarness harness(Layers({Layer(1)}), {Walk()});
    ASSERT_TRUE(harness.Bound());
    harness.Step(0.25f);
    EXPECT_NEAR(harness.Motion().m_Velocity.z, 1.0f, 1e-5f);
    harness.Step(0.0f);
    EXPECT_EQ(harness.Motion().m_Velocity.z, 0.0f);
    harness.Records().m_AvatarInput->m_LinearVelocityBlending = true;
    harness.Step(0.25f);
    EXPECT_NEAR(harness.Motion().m_Velocity.z, 1.0f, 1e-5f);
    EXPECT_NEAR(harness.Memory().m_AvatarX.t.z, 0.5f, 1e-5f);
}

TEST(AnimationRuntimeAnimatorBatch, ResultsDoNotDependOnTheNumberOfWorkers)
{
    auto run = [](int32_t processors)
    {
        CreateJobSchedulerForProcessorCount(processors);
        std::vector<std::unique_ptr<AnimatorHarness>> harnesses;
        std::vector<AnimatorEvaluation> animators;
        for (int i = 0; i < 24; ++i)
        {
            harnesses.push_back(std::make_unique<AnimatorHarness>(
                Layers({Layer(1), Layer(0.5f)}),
                std::vector<ClipRecipe>{FloatClip({{kValueA, LineKeys(0, 1.0f + (float)i)}}), Walk()}));
            animators.push_back(harnesses.back()->Animator());
        }
        for (int frame = 0; frame < 20; ++frame)
            UpdateAnimatorBatch(animators.data(), (uint32_t)animators.size(), 0.05f + 0.01f * (float)(frame % 3));
        std::vector<float> results;
        for (auto& harness : harnesses)
        {
            results.push_back(harness->Float(kValueA));
            results.push_back(harness->Memory().m_AvatarX.t.z);
        }
        DestroyJobScheduler();
        return results;
    };
    std::vector<float> one = run(1);
    EXPECT_EQ(run(4), one);
    EXPECT_NEAR(one[1], 0.5f * 1.19f, 1e-4f);
}

TEST_F(AnimationRuntimeLayerEvaluation, AnAdditiveHumanoidLayerAddsPoseButNoMotion)
{
    memory::ChainedAllocator avatarBlobs(1 << 16);
    AvatarConstant* humanoid = BuildTestHumanoid(avatarBlobs);
    // Layer 0 walks with muscle 5 held at 0.2; layer 1 adds muscle 5 rising
    // from 0 to 1 and a body that slides sideways.
    ClipRecipe walk;
    walk.description.loopTime = true;
    walk.description.curves.streamed = {LineKeys(0, 1), {{0, 1, 0, 0}}, {{0, 0.2f, 0, 0}}};
    walk.description.named = {{9, 0}, {8, 1}, {kCurveFirstMuscle + 5, 2}};
    ClipRecipe sway;
    sway.description.loopTime = true;
    sway.description.curves.streamed = {LineKeys(0, 1), LineKeys(0, 3)};
    sway.description.named = {{kCurveFirstMuscle + 5, 0}, {7, 1}};
    AnimatorHarness harness(Layers({Layer(1), Layer(0.5f, 1)}), {walk, sway}, humanoid);
    ASSERT_TRUE(harness.Bound());
    harness.Step(0.5f);
    const HumanPose& all = *harness.Records().m_AvatarOutput->m_HumanPoseOutput;
    // 0.2 + 0.5 * (0.5 - 0).
    EXPECT_NEAR(all.m_DoFArray[5], 0.45f, 1e-5f);
    // The walk alone moves the body: 1 m/s along z, nothing sideways.
    EXPECT_NEAR(harness.Motion().m_Velocity.z, 1.0f, 1e-4f);
    EXPECT_NEAR(harness.Motion().m_Velocity.x, 0.0f, 1e-6f);
    // The additive leaf carries identity goals and a cleared motion.
    const MotionBlendList& list = *harness.Workspace().m_BlendList;
    EXPECT_EQ(list.m_Motions[0]->m_Velocity.x, 0.0f);
    EXPECT_EQ(list.m_HumanPoses[0]->m_GoalArray[1].m_X.t.y, 0.0f);
}

TEST_F(AnimationRuntimeLayerEvaluation, FeetPivotIsLeftAloneWhenTheLayersHaveNoPoseToBlend)
{
    memory::ChainedAllocator avatarBlobs(1 << 16);
    AvatarConstant* humanoid = BuildTestHumanoid(avatarBlobs);
    AnimatorHarness harness(Layers({Layer(1)}), {Walk()}, humanoid);
    ASSERT_TRUE(harness.Bound());
    // Without the layers' pose the output pose keeps last frame's feet,
    // which must not move the pivot.
    OffsetPtr<HumanPose>& layerPose = harness.Workspace().m_LayerHumanPose;
    HumanPose* kept = layerPose.Get();
    layerPose.Set(nullptr);
    HumanPose& output = *harness.Records().m_AvatarOutput->m_HumanPoseOutput;
    output.m_GoalArray[0].m_X.t = {1, 0, 2, 0};
    output.m_GoalArray[1].m_X.t = {3, 0, 2, 0};
    harness.Step(0.25f);
    layerPose.Set(kept);
    EXPECT_EQ(harness.Memory().m_Pivot.x, 0.0f);
    EXPECT_EQ(harness.Memory().m_PivotWeight, 0.5f);
    // The body still moves.
    EXPECT_NEAR(harness.Motion().m_Velocity.z, 1.0f, 1e-4f);
}

TEST_F(AnimationRuntimeLayerEvaluation, TheRootMotionBoneIsReExpressedUnderTheMovedRoot)
{
    // A two-node avatar whose second node (id 50) is the root-motion bone;
    // the clip carries the bone forward and moves the root with it.
    memory::ChainedAllocator avatarBlobs(1 << 14);
    auto twoNodes = [&avatarBlobs]()
    {
        Skeleton* skeleton = CreateSkeleton(2, 0, avatarBlobs);
        skeleton->m_Node[1].m_ParentId = 0;
        skeleton->m_ID[0] = 0;
        skeleton->m_ID[1] = 50;
        return skeleton;
    };
    SkeletonPose* pose = CreateSkeletonPose(2, avatarBlobs);
    pose->m_X[1].t = {0, 1, 0, 0};
    AvatarConstant* avatar =
        BuildAvatarConstant(twoNodes(), pose, nullptr, nullptr, twoNodes(), 1, xform(), avatarBlobs);
    ASSERT_NE(avatar, nullptr);
    ClipRecipe clip;
    clip.description.loopTime = true;
    clip.description.curves.streamed = {{{0, 0, 0, 0}}, {{0, 1, 0, 0}}, LineKeys(0, 1), LineKeys(0, 1)};
    clip.description.named = {{2, 3}};
    clip.values = {{50, kPositionType}};
    AnimatorHarness harness(Layers({Layer(1)}), {clip}, avatar);
    ASSERT_TRUE(harness.Bound());
    harness.Step(0.5f);
    EXPECT_NEAR(harness.Memory().m_AvatarX.t.z, 0.5f, 1e-5f);
    const float4& bone = harness.Output().m_PositionValues[0];
    EXPECT_NEAR(bone.y, 1.0f, 1e-5f);
    EXPECT_NEAR(bone.z, 0.0f, 1e-5f);
}
