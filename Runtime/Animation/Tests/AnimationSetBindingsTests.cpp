/*
 * Builds animation sets from small hand-made clips and checks how their curves are merged into
 * shared bindings, values and per-clip curve maps. The fixture turns bindings and constants into
 * clips, makes a controller and keeps one current set, which Build() replaces on each call. The
 * tests look at which transforms count as constant, how many curves a clip must sample, how
 * controller parameters and layer masks map to values, and which clips are refused. Many expected
 * numbers are curve positions, found by adding up the curves of the bindings before them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/AnimationRuntime/ClipBuilder.h"
#include "Runtime/AnimationRuntime/ControllerBuilder.h"
#include "Runtime/AnimationRuntime/ControllerWorkspace.h"
#include "Runtime/AnimationRuntime/StateEvaluation.h"
#include "Runtime/AnimationRuntime/Tests/AnimationRuntimeControllerSupport.h"
#include "Runtime/AnimationRuntime/ValueArray.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Testing/ConsoleCapture.h"

using namespace Kinemot;

namespace
{
// Attribute 1 is a position and 3 a scale, three curves each; 2 is a rotation with four. A clip
// has to supply that many curves per binding.
GenericBinding Transform(uint32_t path, uint32_t attribute)
{
    GenericBinding binding;
    binding.path = path;
    binding.attribute = attribute;
    binding.classID = 4;
    return binding;
}

// Makes a binding that takes a single curve. The tests use class 95 with custom type 8 for
// humanoid curves, and the last argument for object references.
GenericBinding Property(uint16_t classID, uint32_t attribute, uint32_t path = 7, uint8_t customType = 0,
                        uint8_t objectReference = 0)
{
    GenericBinding binding;
    binding.path = path;
    binding.attribute = attribute;
    binding.classID = classID;
    binding.customType = customType;
    binding.isPPtrCurve = objectReference;
    return binding;
}

class AnimationSetBindingsTest : public ::testing::Test
{
protected:
    AnimationSetBindingsTest() : blobs(4096) { EnsureEngineClassesInitialized(); }
    ~AnimationSetBindingsTest() override
    {
        // The set is given back before the clips it was built from. The allocator is a member, so
        // it is still alive while this body runs; result may be null if no set was built.
        DestroyAnimationSetBindings(result, blobs);
        for (AnimationClip* clip : clips)
            DestroySingleObject(clip);
    }

    // The first `sampled` curves stream (one key each), the rest are the
    // given constants; curves follow the bindings in order.
    PPtr<AnimationClip> MakeClip(const std::vector<GenericBinding>& bindings, uint32_t sampled,
                                 const std::vector<float>& constants)
    {
        AnimationClip* clip = MakeLiveObject<AnimationClip>();
        clips.push_back(clip);
        clip->m_CurveBindings.genericBindings = bindings;
        ClipDescription description;
        // Streamed curve i gets the entries (0, i) and (1, i + 1), so it varies. Constants take
        // the curve numbers after the streamed ones: 3 streamed and 7 constants make curves 0 to 2
        // and 3 to 9.
        for (uint32_t i = 0; i < sampled; ++i)
            description.curves.streamed.push_back({{0, (float)i, 0, 0}, {1, (float)i + 1, 0, 0}});
        description.curves.constants = constants;
        clip->SetMuscleClip(BuildClipMuscleConstant(description, clip->GetAllocator()), 4096);
        EXPECT_NE(clip->GetMuscleClip(), nullptr);
        return PPtr<AnimationClip>(clip);
    }

    ControllerConstant* Controller(uint32_t layers = 1, std::vector<ParameterDescription> parameters = {})
    {
        ControllerDescription description = SizedControllerDescription(layers, 1, 0, 0);
        description.parameters = parameters;
        return BuildControllerConstant(description, blobs);
    }

    AnimationSetBindings& Build(const std::vector<PPtr<AnimationClip>>& list, ControllerConstant* controller = nullptr)
    {
        // The former set is destroyed first, so a reference returned by an earlier call must not
        // be used after the next one. Tests that need to compare two builds copy what they need.
        DestroyAnimationSetBindings(result, blobs);
        result = BuildAnimationSetBindings(controller != nullptr ? controller : Controller(), list, blobs);
        EXPECT_NE(result, nullptr);
        return *result;
    }

    memory::ChainedAllocator blobs;
    std::vector<AnimationClip*> clips;
    AnimationSetBindings* result = nullptr;
};

TEST_F(AnimationSetBindingsTest, AnEmptyClipListGivesAnEmptySet)
{
    // The null controller goes straight to the builder, because Build() would put a fresh
    // controller in its place. Without a controller there is no set; with one, an empty list still
    // gives a valid set.
    EXPECT_EQ(BuildAnimationSetBindings(nullptr, {}, blobs), nullptr);
    AnimationSetBindings& set = Build({});
    EXPECT_EQ(set.genericBindingCount + set.objectReferenceBindingCount + set.transformBindingCount, 0u);
    EXPECT_EQ(set.varyingTransformBindingCount, 0u);
    EXPECT_EQ(set.constantValueCount, 0u);
    ASSERT_NE(set.animationSet, nullptr);
    EXPECT_EQ(set.animationSet->m_ClipCount, 0u);
}

TEST_F(AnimationSetBindingsTest, ConstantTransformCurvesEndTheListAndVaryingInOneClipVaresEverywhere)
{
    // Clip A: position 10 varies, position 20 and rotation 30 are constant.
    PPtr<AnimationClip> a = MakeClip({Transform(10, 1), Transform(20, 1), Transform(30, 2)}, 3, {1, 2, 3, 0, 0, 0, 1});
    // Clip B: position 20 constant with the same value, rotation 30 varies.
    PPtr<AnimationClip> b = MakeClip({Transform(30, 2), Transform(20, 1)}, 4, {1, 2, 3});
    // An empty reference keeps its slot in the set, so clip b stays at index 2 and is not moved
    // down to 1.
    PPtr<AnimationClip> missing;
    AnimationSetBindings& set = Build({a, missing, b});
    // Rotation 30 is constant in A but streamed in B, so it counts as varying for both. Only
    // position 20 is constant with equal values in the clips that have it, which leaves two
    // varying bindings and three constant floats.
    ASSERT_EQ(set.transformBindingCount, 3u);
    EXPECT_EQ(set.varyingTransformBindingCount, 2u);
    // Varying ones in binding order (attribute, then path), then the constant.
    EXPECT_EQ(set.transformBindings[0].attribute, 1u);
    EXPECT_EQ(set.transformBindings[0].path, 10u);
    EXPECT_EQ(set.transformBindings[1].attribute, 2u);
    EXPECT_EQ(set.transformBindings[2].path, 20u);
    ASSERT_EQ(set.constantValueCount, 3u);
    EXPECT_EQ(std::vector<float>(set.constantValues, set.constantValues + 3), (std::vector<float>{1, 2, 3}));

    const AnimationSet& runtime = *set.animationSet;
    ASSERT_EQ(runtime.m_ClipCount, 3u);
    EXPECT_EQ(runtime.m_Clips[1].m_Clip, nullptr);
    // Each clip's map points at its own curve: A's position 20 starts at
    // curve 3, B's at curve 4; B's rotation at 0.
    EXPECT_EQ(runtime.m_Clips[0].m_CurveBindings.m_PositionCurves[0], 0);
    EXPECT_EQ(runtime.m_Clips[0].m_CurveBindings.m_PositionCurves[1], 3);
    EXPECT_EQ(runtime.m_Clips[2].m_CurveBindings.m_PositionCurves[0], kNoClipCurve);
    EXPECT_EQ(runtime.m_Clips[2].m_CurveBindings.m_PositionCurves[1], 4);
    EXPECT_EQ(runtime.m_Clips[2].m_CurveBindings.m_RotationCurves[0], 0);
    // The values: transforms by path, kind and index within the kind.
    const ValueArrayConstant& values = *runtime.m_DynamicValueConstant;
    ASSERT_EQ(values.m_Count, 3u);
    EXPECT_EQ(values.m_ValueArray[0].m_ID, 10u);
    EXPECT_EQ(values.m_ValueArray[0].m_Type, (uint32_t)kPositionType);
    EXPECT_EQ(values.m_ValueArray[2].m_ID, 20u);
    EXPECT_EQ(values.m_ValueArray[2].m_Index, 1u);

    // A samples up to its rotation, varying in B; B stops before its
    // constant position, which is read from the clip as it is.
    EXPECT_EQ(runtime.m_Clips[0].m_BindingCount, 10u);
    EXPECT_EQ(runtime.m_Clips[2].m_BindingCount, 4u);
    ValueArray* defaults = BuildValueArray(values, blobs);
    ValueArray* out = BuildValueArray(values, blobs);
    ValueArrayMask* mask = BuildValueArrayMask(values, blobs);
    // Only the first four samples belong to the rotation; the -9 entries stand where position 20
    // would have been sampled. Getting 1 and 3 back shows that the position came from the clip's
    // constants. The rotation of four 0.5 values already has length 1, so normalising would not
    // change it.
    const float sampled[] = {0.5f, 0.5f, 0.5f, 0.5f, -9, -9, -9, -9};
    ValuesFromClip(*defaults, sampled, runtime.m_Clips[2].m_CurveBindings, 4, *out, *mask, false);
    EXPECT_EQ(out->m_PositionValues[1].x, 1.0f);
    EXPECT_EQ(out->m_PositionValues[1].z, 3.0f);
    EXPECT_EQ(out->m_QuaternionValues[0].w, 0.5f);
}

TEST_F(AnimationSetBindingsTest, HumanoidAndMotionCurvesAreAlwaysSampled)
{
    // A streamed Animator curve, then two constant positions.
    PPtr<AnimationClip> clip =
        MakeClip({Property(95, 1, 0, 8), Transform(20, 1), Transform(21, 1)}, 1, {1, 2, 3, 4, 5, 6});
    AnimationClip* asset = clip;
    ClipMuscleConstant* muscle = const_cast<ClipMuscleConstant*>(asset->GetMuscleClip());
    // The positions are constant, so sampling can stop right after the humanoid curve 0: a count
    // of 1.
    EXPECT_EQ(Build({clip}).animationSet->m_Clips[0].m_BindingCount, 1u);
    // A motion curve among the constants.
    muscle->m_IndexArray[0] = 4;
    // The clip is changed in place and the set built anew. The motion curve is curve 4, so
    // everything up to it must be sampled: 4 + 1 = 5.
    EXPECT_EQ(Build({clip}).animationSet->m_Clips[0].m_BindingCount, 5u);
}

TEST_F(AnimationSetBindingsTest, ConstantsCompareBitForBit)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    float otherNaN;
    // A NaN whose bits differ from those of the usual quiet NaN. It is copied in as bytes so that
    // the pattern is kept.
    uint32_t bits = 0x7fc00001u;
    std::memcpy(&otherNaN, &bits, sizeof bits);
    struct Case
    {
        float first, second;
        uint64_t varying;
    } cases[] = {{0.0f, -0.0f, 1}, {nan, otherNaN, 1}, {nan, nan, 0}, {1.5f, 1.5f, 0}};
    // Comparing with == would get two cases wrong: 0 and -0 are equal but differ in their sign
    // bit, while a NaN is unequal even to itself though the bits match. A scale that stays
    // constant leaves three constant floats, a varying one none.
    for (const Case& c : cases)
    {
        PPtr<AnimationClip> a = MakeClip({Transform(5, 3)}, 0, {c.first, 1, 1});
        PPtr<AnimationClip> b = MakeClip({Transform(5, 3)}, 0, {c.second, 1, 1});
        AnimationSetBindings& set = Build({a, b});
        EXPECT_EQ(set.varyingTransformBindingCount, c.varying) << c.first << " " << c.second;
        EXPECT_EQ(set.constantValueCount, c.varying == 0 ? 3u : 0u);
    }
}

TEST_F(AnimationSetBindingsTest, SharedBindingsParametersAndSkippedHumanoidCurves)
{
    const uint32_t speed = 0x51;
    // Generic floats, an object reference, an animator parameter curve and a
    // humanoid curve that feeds no value.
    std::vector<GenericBinding> bindingsA = {Property(108, 0x700), Property(95, speed, 0), Property(95, 0x900, 0, 8),
                                             Property(212, 0x800, 7, 0, 1)};
    std::vector<GenericBinding> bindingsB = {Property(108, 0x700), Property(108, 0x701)};
    // Each binding here takes one curve, so clip a's curves are 0x700 at 0, speed at 1, the
    // humanoid one at 2 and the object reference at 3. Clip b has 0x700 at 0 and 0x701 at 1.
    PPtr<AnimationClip> a = MakeClip(bindingsA, 4, {});
    PPtr<AnimationClip> b = MakeClip(bindingsB, 2, {});
    ControllerConstant* controller = Controller(1, {Parameter(0x42, kIntType), Parameter(speed, kFloatType, 2)});
    AnimationSetBindings& set = Build({a, b}, controller);
    ASSERT_EQ(set.genericBindingCount, 3u);
    // Animator class 95 sorts before 108.
    EXPECT_EQ(set.genericBindings[0].attribute, speed);
    EXPECT_EQ(set.genericBindings[1].attribute, 0x700u);
    EXPECT_EQ(set.genericBindings[2].attribute, 0x701u);
    ASSERT_EQ(set.objectReferenceBindingCount, 1u);
    EXPECT_EQ(set.objectReferenceBindings[0].attribute, 0x800u);
    const AnimationSet& runtime = *set.animationSet;
    // The map has one entry per controller parameter. No curve drives 0x42, so it gets -1; speed
    // gets 0, the place of its value in the set.
    ASSERT_EQ(runtime.m_ValueMapSize, 2u);
    EXPECT_EQ(runtime.m_ValueMap[0], -1);
    EXPECT_EQ(runtime.m_ValueMap[1], 0);
    const ValueArrayConstant& values = *runtime.m_DynamicValueConstant;
    // Three floats and the object reference, which is stored as an int value after them.
    ASSERT_EQ(values.m_Count, 4u);
    EXPECT_EQ(values.m_ValueArray[3].m_Type, (uint32_t)kIntType);
    // One binding, each clip's own curve; the humanoid curve takes a curve but no value.
    EXPECT_EQ(runtime.m_Clips[0].m_CurveBindings.m_FloatCurves[1], 0);
    EXPECT_EQ(runtime.m_Clips[1].m_CurveBindings.m_FloatCurves[1], 0);
    EXPECT_EQ(runtime.m_Clips[1].m_CurveBindings.m_FloatCurves[2], 1);
    EXPECT_EQ(runtime.m_Clips[0].m_CurveBindings.m_FloatCurves[0], 1);
    EXPECT_EQ(runtime.m_Clips[0].m_CurveBindings.m_IntCurves[0], 3);
}

TEST_F(AnimationSetBindingsTest, LayerMasksKeepFloatsAndWeightedPaths)
{
    PPtr<AnimationClip> a = MakeClip({Transform(10, 1), Transform(20, 1), Property(108, 0x700)}, 7, {});
    ControllerConstant* controller = Controller(2);
    // Layer 1 keeps only path 20.
    SkeletonMask* mask = blobs.Construct<SkeletonMask>();
    // The elements are listed in the opposite order to the bindings, so the mask must be matched
    // by path and not by position.
    SkeletonMaskElement* elements = blobs.ConstructArray<SkeletonMaskElement>(2);
    elements[0].m_PathHash = 20;
    elements[0].m_Weight = 1;
    elements[1].m_PathHash = 10;
    elements[1].m_Weight = 0;
    mask->m_Data.m_Count = 2;
    mask->m_Data.m_Data.Set(elements);
    controller->m_LayerArray[1]->m_SkeletonMask.Set(mask);
    AnimationSetBindings& set = Build({a}, controller);
    const AnimationSet& runtime = *set.animationSet;
    const ValueArrayMask& open = *runtime.m_LayerMasks[0];
    const ValueArrayMask& masked = *runtime.m_LayerMasks[1];
    // Layer 0 has no mask, so both positions and the float are open: 1 + 1 + 1 = 3. On layer 1 the
    // float stays open although its path 7 is not in the mask at all.
    EXPECT_EQ(open.m_PositionValues[0] + open.m_PositionValues[1] + open.m_FloatValues[0], 3);
    EXPECT_EQ(masked.m_PositionValues[0], 0);
    EXPECT_EQ(masked.m_PositionValues[1], 1);
    EXPECT_EQ(masked.m_FloatValues[0], 1);
}

// The builder keeps its working lists between builds: a build after a
// larger one, and after a refused one, gives what a first build gives.
TEST_F(AnimationSetBindingsTest, ABuildAfterLargerAndRefusedBuildsGivesTheSameSet)
{
    PPtr<AnimationClip> small = MakeClip({Property(108, 0x701), Transform(10, 1), Transform(20, 2)}, 8, {});
    PPtr<AnimationClip> other = MakeClip({Transform(30, 3), Transform(10, 1), Property(108, 0x702)}, 4, {1, 1, 1, 0});
    std::vector<GenericBinding> many;
    for (uint32_t i = 0; i < 21845; ++i)
        many.push_back(Transform(i + 1, 1));
    PPtr<AnimationClip> big = MakeClip(many, 0, std::vector<float>(65535, 0.0f));
    // Writes a set out as text, so that a build can still be compared after Build() has destroyed
    // it. For each clip it notes the sample count and the first curve of each kind, with a dash
    // where the set has no such map.
    auto describe = [](const AnimationSetBindings& set)
    {
        std::string text;
        for (uint64_t i = 0; i < set.transformBindingCount; ++i)
            text += "t" + std::to_string(set.transformBindings[i].path) + "." +
                    std::to_string(set.transformBindings[i].attribute) + " ";
        for (uint64_t i = 0; i < set.genericBindingCount; ++i)
            text += "g" + std::to_string(set.genericBindings[i].attribute) + " ";
        text += "varying " + std::to_string(set.varyingTransformBindingCount) + " constants " +
                std::to_string(set.constantValueCount) + " |";
        const AnimationSet& runtime = *set.animationSet;
        const ValueArrayConstant& values = *runtime.m_DynamicValueConstant;
        for (uint32_t i = 0; i < values.m_Count; ++i)
            text += " " + std::to_string(values.m_ValueArray[i].m_ID) + ":" +
                    std::to_string(values.m_ValueArray[i].m_Type) + ":" +
                    std::to_string(values.m_ValueArray[i].m_Index);
        for (uint32_t c = 0; c < runtime.m_ClipCount; ++c)
        {
            const ClipBindings& maps = runtime.m_Clips[c].m_CurveBindings;
            text += " | clip " + std::to_string(c) + " samples " + std::to_string(runtime.m_Clips[c].m_BindingCount);
            const uint16_t* sections[] = {maps.m_PositionCurves, maps.m_RotationCurves, maps.m_ScaleCurves,
                                          maps.m_FloatCurves};
            for (const uint16_t* section : sections)
                text += " " + (section != nullptr ? std::to_string(section[0]) : std::string("-"));
        }
        return text;
    };
    const std::string first = describe(Build({small}));
    // Three clips with more bindings between them make the builder's lists grow before the small
    // clip is built again.
    EXPECT_FALSE(describe(Build({other, small, other})).empty());
    {
        ConsoleCapture console;
        // The refused build is called directly, since Build() expects a set and returns a
        // reference to it. The small clip comes first in the list, ahead of the one that causes
        // the refusal.
        EXPECT_EQ(BuildAnimationSetBindings(Controller(), {small, big}, blobs), nullptr);
    }
    EXPECT_EQ(describe(Build({small})), first);
}

TEST_F(AnimationSetBindingsTest, ClipsOf65535CurveValuesAreRefused)
{
    std::vector<GenericBinding> many;
    // 21845 positions of three curves each make exactly 65535 curve values. The limit itself is
    // already refused, with a message and a null result.
    for (uint32_t i = 0; i < 21845; ++i)
        many.push_back(Transform(i + 1, 1));
    PPtr<AnimationClip> big = MakeClip(many, 0, std::vector<float>(65535, 0.0f));
    ConsoleCapture console;
    EXPECT_EQ(BuildAnimationSetBindings(Controller(), {big}, blobs), nullptr);
    EXPECT_NE(console.Text().find("fewer than 65535"), std::string::npos);
}
}  // namespace
