/*
 * Runs the clip evaluator on small hand-made clips and checks its values, its read position and
 * its refusals against numbers worked out beforehand. A test describes curves, has BuildClip lay
 * them out in the fixture's m_Blobs, makes a ClipMemory for a number of sampled curves and then
 * samples through EvaluateClip. The ClipMemory carries state from one sample to the next, namely
 * the keys last read and how far the stream was read, so the order of the sampled times decides
 * what is exercised. The damage and end-of-data tests edit a built clip in place and run the
 * validator on it before using it further.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/AnimationRuntime/ClipBuilder.h"
#include "Runtime/AnimationRuntime/ClipSampling.h"
#include "Runtime/AnimationRuntime/ClipSetBuilder.h"
#include "Runtime/AnimationRuntime/ControllerBuilder.h"
#include "Runtime/Testing/ConsoleCapture.h"

using namespace Kinemot;

namespace
{
// 3t^2 - 2t^3 from 0 to 1 over [0, 1], then held.
std::vector<CurveKey> SmoothStep()
{
    // A key is time, value, incoming slope and outgoing slope.
    return {{0, 0, 0, 0}, {1, 1, 0, 0}};
}

float SmoothStepAt(float t)
{
    // Clamping first gives the held ends: 3.0 becomes 1 and yields 3 - 2 = 1, while 0.25 yields
    // 0.1875 - 0.03125 = 0.15625.
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    return 3 * t * t - 2 * t * t * t;
}

// Three streamed curves whose keys fall in different frames: a smooth
// step, a line of slope 2 from 0.5 and a curve that starts only at 1.
ClipCurvesDescription ThreeStreamedCurves()
{
    ClipCurvesDescription curves;
    curves.streamed.push_back(SmoothStep());
    // The key at 0.5 arrives with slope 0 and leaves with slope 2, which makes a corner there. The
    // last key also leaves with slope 2, yet the value is expected to hold at 7 after 1.5.
    curves.streamed.push_back({{0.0f, 5, 0, 0}, {0.5f, 5, 0, 2}, {1.5f, 7, 2, 2}});
    curves.streamed.push_back({{1.0f, -3, 0, 0}});
    return curves;
}

std::vector<float> Sample(const Clip& clip, ClipMemory& memory, float time)
{
    // The -99 fill shows which slots EvaluateClip left alone. The buffer has room for every curve
    // of the clip, even when the memory samples fewer.
    std::vector<float> out(clip.GetCurveCount(), -99.0f);
    EvaluateClip(clip, time, memory, out.data());
    return out;
}

class ClipFixture : public ::testing::Test
{
protected:
    // Clips and clip memories are taken from here and not released one by one, so pointers to them
    // stay good for the length of a test.
    memory::ChainedAllocator m_Blobs{4096};
};
}  // namespace

using AnimationRuntimeClipSampling = ClipFixture;

TEST_F(AnimationRuntimeClipSampling, StreamedCurvesFollowTheirKeysWhetherTimeMovesOnOrBack)
{
    Clip* clip = BuildClip(ThreeStreamedCurves(), m_Blobs);
    ASSERT_NE(clip, nullptr);
    ClipMemory* memory = BuildClipMemory(*clip, 3, m_Blobs);
    // On, back, on again, then a jump far ahead: every sample equals what a
    // fresh memory gives at that time.
    for (float t : {0.25f, 0.75f, 1.25f, 0.1f, 0.6f, 1.25f, 1.25f, 3.0f, 0.0f})
    {
        // The reused memory seeks from wherever the previous time left it: 1.25 to 0.1 makes it go
        // back, and the second 1.25 repeats a time.
        std::vector<float> out = Sample(*clip, *memory, t);
        ClipMemory* fresh = BuildClipMemory(*clip, 3, m_Blobs);
        // The comparison is exact because both memories must end up with the same cached keys; a
        // tolerance could hide a stale one.
        EXPECT_EQ(out, Sample(*clip, *fresh, t)) << "at " << t;
        EXPECT_NEAR(out[0], SmoothStepAt(t), 1e-5f) << "at " << t;
        // At 0.75 this is 5 + 2 * 0.25 = 5.5.
        float line = t < 0.5f ? 5.0f : (t < 1.5f ? 5.0f + 2.0f * (t - 0.5f) : 7.0f);
        EXPECT_NEAR(out[1], line, 1e-5f) << "at " << t;
        // The third curve has no key before 1: its cleared cache reads 0.
        EXPECT_EQ(out[2], t < 1.0f ? 0.0f : -3.0f) << "at " << t;
        // The fresh memory was already sampled at t, so the single-curve read starts from a cache
        // that stands at the same time and must give the same float.
        for (int32_t i = 0; i < 3; ++i)
            EXPECT_EQ(EvaluateClipAtIndex(*clip, t, *fresh, i), out[(size_t)i]);
    }
}

TEST_F(AnimationRuntimeClipSampling, SamplingTheSameTimeAgainReadsNothing)
{
    Clip* clip = BuildClip(ThreeStreamedCurves(), m_Blobs);
    ClipMemory* memory = BuildClipMemory(*clip, 3, m_Blobs);
    Sample(*clip, *memory, 0.75f);
    // The check for a position above 0 shows that the first sample did read the stream; otherwise
    // the equality at the end would hold for a position that never moved.
    uint32_t position = memory->m_ReadPosition;
    EXPECT_GT(position, 0u);
    // A key read again would overwrite the marked slot.
    memory->m_StreamedCache[4] = 42.0f;
    // With slots 1 to 3 at 0, slot 4 is all that is left of the first curve's value, so the sample
    // gives exactly 42.
    memory->m_StreamedCache[1] = memory->m_StreamedCache[2] = memory->m_StreamedCache[3] = 0;
    EXPECT_EQ(Sample(*clip, *memory, 0.75f)[0], 42.0f);
    EXPECT_EQ(memory->m_ReadPosition, position);
}

TEST_F(AnimationRuntimeClipSampling, DenseCurvesInterpolateClampAndExtrapolateLessThanAFrameEarly)
{
    ClipCurvesDescription curves;
    // Ten frames a second from 1.0 put the three frames at 1.0, 1.1 and 1.2.
    curves.denseBeginTime = 1.0f;
    curves.denseSampleRate = 10.0f;
    curves.denseFrames = {{0, 100}, {10, 200}, {20, 400}};
    Clip* clip = BuildClip(curves, m_Blobs);
    ASSERT_NE(clip, nullptr);
    ClipMemory* memory = BuildClipMemory(*clip, 2, m_Blobs);
    // Time 1.15 lies halfway between the last two frames and gives 15 and 300. Time 0.95 is half a
    // frame early and continues the first segment backwards: 0 - 0.5 * 10 = -5 and 100 - 0.5 * 100
    // = 50. At 0.85, one and a half frames early, the first frame holds instead, as it does for
    // NAN.
    struct Case
    {
        float time, first, second;
    } cases[] = {
        {1.0f, 0, 100},  {1.05f, 5, 150}, {1.15f, 15, 300}, {1.2f, 20, 400},     {1.25f, 20, 400},    {9.0f, 20, 400},
        {0.95f, -5, 50}, {0.85f, 0, 100}, {-5.0f, 0, 100},  {INFINITY, 20, 400}, {-INFINITY, 0, 100}, {NAN, 0, 100},
    };
    for (const Case& c : cases)
    {
        std::vector<float> out = Sample(*clip, *memory, c.time);
        EXPECT_NEAR(out[0], c.first, 1e-4f) << "at " << c.time;
        EXPECT_NEAR(out[1], c.second, 1e-3f) << "at " << c.time;
        EXPECT_NEAR(EvaluateClipAtIndex(*clip, c.time, *memory, 1), c.second, 1e-3f) << "at " << c.time;
    }

    ClipCurvesDescription single;
    // A single frame has no neighbour to blend with or extrapolate from, so 7 comes back even at
    // -0.01, just before the start.
    single.denseFrames = {{7}};
    Clip* one = BuildClip(single, m_Blobs);
    ClipMemory* oneMemory = BuildClipMemory(*one, 1, m_Blobs);
    for (float t : {-1.0f, -0.01f, 0.0f, 0.02f, 100.0f})
        EXPECT_EQ(Sample(*one, *oneMemory, t)[0], 7.0f) << "at " << t;
}

TEST_F(AnimationRuntimeClipSampling, CurvesAreNumberedStreamedDenseConstantAndOnlyTheSampledConstantsAreWritten)
{
    ClipCurvesDescription curves;
    curves.streamed.push_back(SmoothStep());
    curves.denseFrames = {{1, 2}, {3, 4}};
    curves.denseSampleRate = 1.0f;
    curves.constants = {8, 9, 10};
    Clip* clip = BuildClip(curves, m_Blobs);
    ASSERT_NE(clip, nullptr);

    ClipMemory* all = BuildClipMemory(*clip, 6, m_Blobs);
    // Slot 0 is the smooth step at 0.5, slots 1 and 2 lie halfway between the two dense frames,
    // and slots 3 to 5 are the constants.
    EXPECT_EQ(Sample(*clip, *all, 0.5f), (std::vector<float>{0.5f, 2, 3, 8, 9, 10}));

    // Four sampled curves leave one constant: the others keep what the
    // buffer held, and a single read still reaches every constant.
    ClipMemory* fewer = BuildClipMemory(*clip, 4, m_Blobs);
    EXPECT_EQ(fewer->m_ConstantCurveCount, 1u);
    EXPECT_EQ(Sample(*clip, *fewer, 0.5f), (std::vector<float>{0.5f, 2, 3, 8, -99, -99}));
    // Index 5 comes after 1 streamed and 2 dense curves, so it is constant 5 - 3 = 2, which holds
    // 10.
    EXPECT_EQ(EvaluateClipAtIndex(*clip, 0.5f, *fewer, 5), 10.0f);
    // More sampled curves than the clip holds never read past its data.
    EXPECT_EQ(BuildClipMemory(*clip, 50, m_Blobs)->m_ConstantCurveCount, 3u);

    Clip* empty = BuildClip(ClipCurvesDescription(), m_Blobs);
    ASSERT_NE(empty, nullptr);
    float untouched = -1;
    EvaluateClip(*empty, 0.5f, *BuildClipMemory(*empty, 0, m_Blobs), &untouched);
    EXPECT_EQ(untouched, -1.0f);
}

TEST_F(AnimationRuntimeClipSampling, DamagedClipsAreRefusedWithTheirReason)
{
    struct Case
    {
        const char* name;
        // The words are the start of the streamed data: w[1] is the first frame's key count and
        // w[2] the curve index of its first key.
        std::function<void(ClipMuscleConstant&, Clip&, uint32_t* words)> damage;
        // Only a part of the expected message, searched for in the validator's text.
        const char* reason;
    } cases[] = {
        {"frame without keys", [](ClipMuscleConstant&, Clip&, uint32_t* w) { w[1] = 0; }, "has no key"},
        {"negative key count", [](ClipMuscleConstant&, Clip&, uint32_t* w) { w[1] = 0xffffffffu; }, "has no key"},
        {"key count past the end", [](ClipMuscleConstant&, Clip&, uint32_t* w) { w[1] = 1000; }, "past the end"},
        {"curve index too large", [](ClipMuscleConstant&, Clip&, uint32_t* w) { w[2] = 2; }, "curve the clip does not"},
        {"negative curve index", [](ClipMuscleConstant&, Clip&, uint32_t* w) { w[2] = 0xffffffffu; },
         "curve the clip does not"},
        {"cut short", [](ClipMuscleConstant&, Clip& c, uint32_t*) { c.m_StreamedClip.data.m_Count -= 6; }, "cut short"},
        {"no frame", [](ClipMuscleConstant&, Clip& c, uint32_t*) { c.m_StreamedClip.data.m_Count = 0; }, "no frame"},
        {"frames out of order", [](ClipMuscleConstant&, Clip&, uint32_t* w) { std::memcpy(&w[0], "\0\0\x80\x7f", 4); },
         "time order"},
        {"dense without frames", [](ClipMuscleConstant&, Clip& c, uint32_t*) { c.m_DenseClip.m_FrameCount = 0; },
         "no frame"},
        {"dense samples short", [](ClipMuscleConstant&, Clip& c, uint32_t*) { c.m_DenseClip.m_FrameCount = 3; },
         "frames times curves"},
        {"dense rate not a number", [](ClipMuscleConstant&, Clip& c, uint32_t*) { c.m_DenseClip.m_SampleRate = NAN; },
         "not a number"},
        {"huge curve count", [](ClipMuscleConstant&, Clip& c, uint32_t*) { c.m_StreamedClip.curveCount = 0xfffffff0u; },
         "more curves"},
        {"name entry too large", [](ClipMuscleConstant& k, Clip&, uint32_t*) { k.m_IndexArray[9] = 5; },
         "curve-name entry"},
        {"name entry below -1", [](ClipMuscleConstant& k, Clip&, uint32_t*) { k.m_IndexArray[9] = -2; },
         "curve-name entry"},
        {"start and stop values short",
         [](ClipMuscleConstant& k, Clip&, uint32_t*) { k.m_ValueArrayDelta.m_Count = 3; }, "start and stop"},
    };
    for (const Case& c : cases)
    {
        // Built anew for each case, since the damage is written into the clip itself. The clip has
        // 2 streamed, 1 dense and 1 constant curve, 4 in all, so streamed index 2 and name entry 5
        // are too large and 3 start and stop values are too few.
        ClipDescription description;
        description.curves.streamed = {SmoothStep(), {{0.5f, 1, 0, 0}}};
        description.curves.denseFrames = {{1}, {2}};
        description.curves.constants = {3};
        ClipMuscleConstant* constant = BuildClipMuscleConstant(description, m_Blobs);
        ASSERT_NE(constant, nullptr);
        // Passing here ties the later refusal to the damage alone.
        ASSERT_EQ(ValidateClipMuscleConstant(*constant), nullptr);
        Clip& clip = *constant->m_Clip;
        c.damage(*constant, clip, clip.m_StreamedClip.data.m_Data.Get());
        const char* reason = ValidateClipMuscleConstant(*constant);
        ASSERT_NE(reason, nullptr) << c.name;
        EXPECT_NE(std::string(reason).find(c.reason), std::string::npos) << c.name << ": " << reason;

        // The clip set reports it and the clip's record plays nothing.
        ControllerDescription controller;
        controller.stateMachines.push_back(StateMachineDescription());
        controller.stateMachines[0].states.push_back(StateDescription());
        controller.layers.push_back(LayerDescription());
        ControllerConstant* built = BuildControllerConstant(controller, m_Blobs);
        ASSERT_NE(built, nullptr);
        // Made inside the loop and before the set is built, so the text searched below belongs to
        // this case.
        ConsoleCapture console;
        AnimationSet* set = BuildClipSet(*built, {{constant, {{7, kFloatType}}, {}}}, m_Blobs);
        // One refused clip does not make the build of the whole set fail.
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(set->m_Clips[0].m_Clip, nullptr) << c.name;
        EXPECT_NE(console.Text().find(std::string("The clip 0 cannot be played: ") + reason), std::string::npos)
            << console.Text();
        ReleaseAnimationSet(set, m_Blobs);
    }
}

TEST_F(AnimationRuntimeClipSampling, TheSeekStopsAtTheEndOfTheData)
{
    // A stream whose last frame is not beyond the sampled time: reading
    // stops at the end of the data and the last keys hold.
    ClipCurvesDescription curves;
    curves.streamed.push_back(SmoothStep());
    Clip* clip = BuildClip(curves, m_Blobs);
    // With one curve the closing frame takes 7 words: its time, its key count and one key of 5
    // words.
    clip->m_StreamedClip.data.m_Count -= 7;  // drop the closing frame
    // The validator accepts a stream without a closing frame, so the evaluator cannot rely on one
    // to end its seek.
    ASSERT_EQ(ValidateClip(*clip), nullptr);
    ClipMemory* memory = BuildClipMemory(*clip, 1, m_Blobs);
    EXPECT_EQ(Sample(*clip, *memory, 5.0f)[0], 1.0f);
    EXPECT_EQ(Sample(*clip, *memory, 1e30f)[0], 1.0f);
    Sample(*clip, *memory, INFINITY);
    // The read position counts bytes while m_Count counts 4-byte words, hence the factor of 4.
    EXPECT_EQ(memory->m_ReadPosition, clip->m_StreamedClip.data.m_Count * 4u);
}
