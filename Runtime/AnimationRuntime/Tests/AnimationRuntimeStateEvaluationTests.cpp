/*
 * Checks how sampled clip curves end up in an animator's value arrays and what happens to slots
 * that no clip drives. The first tests call the value functions directly on hand-built arrays,
 * where a mask records which slots count as written. The later ones step a whole animator and read
 * the resulting floats, covering loop blending, a missing clip and states that do not write
 * defaults. Those run with a job scheduler that is created before each test and destroyed after
 * it.
 */
#include <gtest/gtest.h>

#include "Runtime/AnimationRuntime/StateEvaluation.h"
#include "Runtime/AnimationRuntime/Tests/AnimationRuntimeClipSupport.h"
#include "Runtime/Jobs/JobScheduler.h"

using namespace Kinemot;

namespace
{
// One clip of 13 constant curves driving a position, a rotation, a scale,
// a float and two object references; a second clip drives another float.
struct ValueFixture
{
    // All constants and arrays are allocated from the fixture's own allocator, so the raw pointers
    // are valid as long as the fixture is.
    ValueFixture() : blobs(8192)
    {
        controller = BuildControllerConstant(SingleLayer({ClipState(100, 0)}), blobs);
        ClipDescription first;
        // Consumed in binding order: 3 for the position, 4 for the rotation, 3 for the scale, 1
        // float and 2 object references, 13 in total. The last two values, 1 and 5, are indexes
        // into the clip's reference table of two entries.
        first.curves.constants = {1, 2, 3, 0, 0, 0.6f, 0.8f, 4, 5, 6, 7.5f, 1, 5};
        ClipDescription second;
        second.curves.constants = {9};
        std::vector<ClipSetEntry> entries = {
            {BuildClipMuscleConstant(first, blobs),
             {{1, kPositionType}, {2, kQuaternionType}, {3, kScaleType}, {4, kFloatType}, {5, kIntType}, {6, kIntType}},
             {100, 200}},
            {BuildClipMuscleConstant(second, blobs), {{7, kFloatType}}, {}}};
        set = BuildClipSet(*controller, entries, blobs);
        defaults = BuildValueArray(*set->m_DynamicValueConstant, blobs);
        values = BuildValueArray(*set->m_DynamicValueConstant, blobs);
        mask = BuildValueArrayMask(*set->m_DynamicValueConstant, blobs);
        // Slot 1 belongs to curve 7 of the second clip. The negative defaults cannot be confused
        // with a clip's value or with an untouched zero.
        defaults->m_FloatValues[1] = -1;
        defaults->m_IntValues[1] = -2;
    }
    memory::ChainedAllocator blobs;
    ControllerConstant* controller;
    AnimationSet* set;
    ValueArray *defaults, *values;
    ValueArrayMask* mask;
};
}  // namespace

TEST(AnimationRuntimeStateEvaluation, ClipValuesFillTheirSlotsAndUnboundSlotsTakeTheDefaultsWithTheGivenFlag)
{
    ValueFixture f;
    ASSERT_NE(f.set, nullptr);
    const AnimationSetClip& record = f.set->m_Clips[0];
    // Since the first clip has nothing but constant curves, its stored constants can stand in
    // directly for a sampled output.
    const float* out = record.m_Clip->m_Clip->m_ConstantClip.data.m_Data.Get();
    // Both passes reuse the same arrays, so the second also shows that mask entries left at 0 by
    // the first are written anew.
    for (bool flag : {false, true})
    {
        ValuesFromClip(*f.defaults, out, record.m_CurveBindings, f.set->m_ObjectReferenceEntrySize, *f.values, *f.mask,
                       flag);
        float4 p = f.values->m_PositionValues[0], q = f.values->m_QuaternionValues[0], s = f.values->m_ScaleValues[0];
        // The three curves already add up to 6, so the unused fourth component has to be 0.
        EXPECT_EQ(p.x + p.y + p.z + p.w, 6.0f);
        EXPECT_EQ(q.z, 0.6f);
        EXPECT_EQ(q.w, 0.8f);
        // The scale has three curves; its fourth component is filled with 1, whereas the
        // position's is 0.
        EXPECT_EQ(s.w, 1.0f);
        EXPECT_EQ(s.z, 6.0f);
        EXPECT_EQ(f.values->m_FloatValues[0], 7.5f);
        EXPECT_EQ(f.mask->m_FloatValues[0], 1);
        // The reference at entry 1; entry 5 lies outside the table and
        // counts as no curve at all.
        EXPECT_EQ(f.values->m_IntValues[0], 200);
        EXPECT_EQ(f.mask->m_IntValues[0], 1);
        // An index outside the table is handled like an unbound slot: the default goes in and the
        // mask takes the caller's flag.
        EXPECT_EQ(f.values->m_IntValues[1], -2);
        EXPECT_EQ(f.mask->m_IntValues[1], flag ? 1 : 0);
        // The other clip's float.
        EXPECT_EQ(f.values->m_FloatValues[1], -1.0f);
        EXPECT_EQ(f.mask->m_FloatValues[1], flag ? 1 : 0);
    }
}

// Loop blending adds weight x (start - stop) to each masked value. Position x becomes 0 + 0.5 x (1
// - 3) = -1, and float 0 becomes 5 + 0.5 x (2 - 0) = 6.
TEST(AnimationRuntimeStateEvaluation, ReferencesAndLoopBlendsCorrectOnlyMaskedSlots)
{
    ValueFixture f;
    ValueArray* start = BuildValueArray(*f.set->m_DynamicValueConstant, f.blobs);
    ValueArray* stop = BuildValueArray(*f.set->m_DynamicValueConstant, f.blobs);
    start->m_PositionValues[0] = {1, 1, 1, 0};
    stop->m_PositionValues[0] = {3, 1, 0, 0};
    start->m_FloatValues[0] = 2;
    start->m_FloatValues[1] = 2;
    stop->m_ScaleValues[0] = {2, 2, 2, 1};
    start->m_QuaternionValues[0] = {0, 0.6f, 0, 0.8f};
    MaskSetAll(*f.mask, true);
    // Float slots 0 and 1 get the same start and the same value of 5, so the mask alone explains
    // why they end up different.
    f.mask->m_FloatValues[1] = 0;
    f.values->m_FloatValues[0] = f.values->m_FloatValues[1] = 5;
    f.values->m_PositionValues[0] = {0, 0, 0, 0};
    LoopBlendValues(*start, *stop, *f.values, *f.mask, 0.5f);
    EXPECT_EQ(f.values->m_PositionValues[0].x, -1.0f);
    EXPECT_EQ(f.values->m_PositionValues[0].z, 0.5f);
    EXPECT_EQ(f.values->m_FloatValues[0], 6.0f);
    EXPECT_EQ(f.values->m_FloatValues[1], 5.0f);
    EXPECT_EQ(f.values->m_ScaleValues[0].x, 0.5f);
    // Works on the loop-blended values: 6 - 2 = 4 in slot 0, while the unmasked slot 1 is still 5.
    SubtractReferenceValues(*start, *f.values, *f.mask);
    EXPECT_EQ(f.values->m_FloatValues[0], 4.0f);
    EXPECT_EQ(f.values->m_FloatValues[1], 5.0f);
    EXPECT_EQ(f.values->m_ScaleValues[0].w, 0.0f);
}

namespace
{
// The alias below gives the fixture a second name because TEST_F uses the class name as the suite
// name.
class LayerFixture : public ::testing::Test
{
protected:
    void SetUp() override { CreateJobSchedulerForProcessorCount(2); }
    void TearDown() override { DestroyJobScheduler(); }
};
}  // namespace

using AnimationRuntimeStateEvaluationLayers = LayerFixture;

TEST_F(AnimationRuntimeStateEvaluationLayers, ALoopBlendedClipAddsItsStartToStopDifferenceByTime)
{
    ClipRecipe clip = FloatClip({{7, LineKeys(0, 1)}});
    clip.description.loopBlend = true;
    AnimatorHarness harness(SingleLayer({ClipState(100, 0)}), {clip});
    ASSERT_TRUE(harness.Bound());
    harness.Step(0.5f);
    // 0.5 + 0.5 * (0 - 1).
    EXPECT_NEAR(harness.Float(7), 0.0f, 1e-5f);
}

TEST_F(AnimationRuntimeStateEvaluationLayers, AMissingClipAddsNoEntry)
{
    ClipRecipe missing;
    missing.missing = true;
    AnimatorHarness harness(SingleLayer({ClipState(100, 0)}), {missing});
    // A missing clip does not keep the animator from binding; it just contributes nothing when
    // evaluated.
    ASSERT_TRUE(harness.Bound());
    harness.Step(0.25f);
    EXPECT_EQ(harness.Workspace().m_ClipInfoCount, 0u);
}

TEST_F(AnimationRuntimeStateEvaluationLayers, AStateWithoutDefaultsKeepsTheLayersLastValuesForWhatItsClipsLeave)
{
    for (bool writeDefaults : {true, false})
    {
        // Clip 0 drives value 7; value 8 belongs to clip 1, which no state plays.
        ControllerDescription description = SingleLayer({ClipState(100, 0)});
        description.stateMachines[0].states[0].writeDefaultValues = writeDefaults;
        AnimatorHarness harness(description, {FloatClip({{7, LineKeys(0, 1)}}), FloatClip({{8, LineKeys(0, 1)}})});
        ASSERT_TRUE(harness.Bound());
        // Plants a value in the array the layer keeps between frames, before the first step. With
        // defaults written it is replaced by 0, without them it shows through. The harness is
        // built anew for each setting, so nothing leaks from one to the other.
        harness.Controller().m_BlendingStateArray[0].m_DynamicValuesBlending->m_FloatValues[harness.FloatSlot(8)] = 3;
        harness.Step(0.25f);
        EXPECT_EQ(harness.Float(8), writeDefaults ? 0.0f : 3.0f) << writeDefaults;
        EXPECT_NEAR(harness.Float(7), 0.25f, 1e-5f);
    }
}
