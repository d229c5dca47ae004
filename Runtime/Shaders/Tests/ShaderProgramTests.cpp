/*
 * Checks how a Program picks one of its keyword variants for a requested set, builds it and
 * remembers the answer. The program tests put a recording device in place, create a Program, hand
 * it variants and end with Release; most of them ask GetSubProgram in between. Call counts kept by
 * the device show what was built or destroyed, and one test drives SubProgramCache by itself. The
 * device has to outlive the program, because Release still makes calls on it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Shaders/Pass.h"
#include "Runtime/Shaders/Program.h"
#include "Runtime/Shaders/ShaderSystem.h"
#include "Runtime/Shaders/Tests/ShaderPassTestSupport.h"

using namespace Shadrel;
using namespace ShaderPassTesting;

namespace
{
TEST(ShadersProgram, SmokeSelectsTheOnlyVariant)
{
    ScopedProgramDevice scoped;
    Program* program = VANTU_NEW(Program, kMemShader, 1, kShaderVertex);
    program->AddSubProgram(MakeVariant("ok", ShaderKeywordSet()));
    ShaderKeywordSet matched;
    int status = -1;
    // Keyword 3 has no counterpart in the only variant, which is still chosen. matched then
    // reports the variant's own empty set, not the requested one.
    SubProgram* chosen = program->GetSubProgram(Keys({3}), matched, status);
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(status, Program::kStatusOK);
    EXPECT_EQ(matched, ShaderKeywordSet());
    program->Release(kMemShader);
}

// Keyword indices of the built-in registry used below.
const int kShadowsScreen = 7;
const int kLightmapOn = 14;
const int kFogExp = 21;

struct VariantChoiceCase
{
    const char* label;
    // Keyword sets in the order they are added. expected is an index into this list, so the order
    // matters where scores tie.
    std::vector<std::vector<int>> variants;
    std::vector<int> requested;
    int expected;
};

TEST(ShadersProgram, VariantChoiceByScore)
{
    // With one point per shared keyword and 16 off for an unrequested one, {7, 21} against a
    // request for {7} scores 1 - 16 = -15 and loses to the empty variant's 0. For a request of
    // {14, 7} the variants {14} and {7} both score 1, and the one added first stays. Keyword 100
    // lies past the 64 bits of word 0, so a score that read only that word would see a tie and
    // pick index 0.
    const VariantChoiceCase cases[] = {
        {"best superset of matches",
         {{}, {kShadowsScreen}, {kShadowsScreen, kLightmapOn}},
         {kShadowsScreen, kLightmapOn, kFogExp},
         2},
        {"unrequested keyword costs 16", {{kFogExp}, {}}, {}, 1},
        {"equal scores keep the first", {{kLightmapOn}, {kShadowsScreen}}, {kLightmapOn, kShadowsScreen}, 0},
        {"exact match over subset", {{kLightmapOn}, {kLightmapOn, kFogExp}}, {kLightmapOn, kFogExp}, 1},
        {"one wrong keyword loses to none", {{kShadowsScreen, kFogExp}, {}}, {kShadowsScreen}, 1},
        {"keyword in word 1 counts", {{}, {100}}, {100}, 1},
    };
    for (const VariantChoiceCase& c : cases)
    {
        SCOPED_TRACE(c.label);
        ScopedProgramDevice scoped;
        Program* program = VANTU_NEW(Program, kMemShader, int(c.variants.size()), kShaderVertex);
        // Keeps the pointers in insertion order, so the answer can be compared by identity. The
        // program destroys the variants on Release, so nothing is deleted here.
        std::vector<SubProgram*> made;
        for (const std::vector<int>& keys : c.variants)
        {
            ShaderKeywordSet set;
            for (int k : keys)
                set.Enable(k);
            made.push_back(MakeVariant("ok", set));
            program->AddSubProgram(made.back());
        }
        ShaderKeywordSet requested;
        for (int k : c.requested)
            requested.Enable(k);
        ShaderKeywordSet matched;
        int status = -1;
        EXPECT_EQ(program->GetSubProgram(requested, matched, status), made[size_t(c.expected)]);
        EXPECT_EQ(status, Program::kStatusOK);
        EXPECT_EQ(matched, made[size_t(c.expected)]->GetKeywords());
        program->Release(kMemShader);
    }
}

TEST(ShadersProgram, CachedAnswersCompileAndSearchOnce)
{
    ScopedProgramDevice scoped;
    Program* program = VANTU_NEW(Program, kMemShader, 2, kShaderVertex);
    program->AddSubProgram(MakeVariant("ok a", Keys({kFogExp})));
    program->AddSubProgram(MakeVariant("ok b", Keys({})));
    ShaderKeywordSet matched;
    int status;
    // The variant with kFogExp holds a keyword that was not asked for, so the empty one wins and
    // is the only one that gets built.
    SubProgram* first = program->GetSubProgram(Keys({kLightmapOn}), matched, status);
    SubProgram* again = program->GetSubProgram(Keys({kLightmapOn}), matched, status);
    EXPECT_EQ(first, again);
    EXPECT_EQ(scoped.device.CountCalls("CreateGpuProgram"), 1u);
    // The text goes once the program exists.
    EXPECT_EQ(first->GetSource(), "");
    // Both lookups used the same requested set, hence a single entry.
    EXPECT_EQ(program->GetCache().GetSize(), 1u);
    program->Release(kMemShader);
    // Release destroys both variants but one GPU program, since the losing variant was never
    // compiled.
    EXPECT_EQ(scoped.device.CountCalls("DestroySubProgram"), 2u);
    EXPECT_EQ(scoped.device.CountCalls("DestroyGpuProgram"), 1u);
}

TEST(ShadersProgram, CacheHoldsNullAnswersAndTheEmptyKeyPattern)
{
    SubProgramCache cache;
    ShaderKeywordSet emptyPattern;
    // All ones in word 0 is the pattern the test name calls the empty key. The cache must not
    // report it before it is inserted, and must not lose it afterwards.
    emptyPattern.words[0] = ~uint64_t(0);
    // A made-up address that is compared but never dereferenced.
    SubProgram* value = reinterpret_cast<SubProgram*>(uintptr_t(8));
    SubProgram* found = nullptr;
    EXPECT_FALSE(cache.Find(emptyPattern, &found));
    cache.Insert(emptyPattern, value);
    ASSERT_TRUE(cache.Find(emptyPattern, &found));
    EXPECT_EQ(found, value);
    // Keys that differ only in word 1 share a hash and must still be told apart.
    for (uint64_t i = 0; i < 200; ++i)
    {
        ShaderKeywordSet key;
        key.words[0] = 5;
        key.words[1] = i;
        cache.Insert(key, i % 2 ? nullptr : value);
    }
    // The first key plus these 200 make 201 entries, so at least 402 buckets means the table is at
    // most half full.
    EXPECT_GE(cache.GetBucketCount(), 2u * 201u);
    for (uint64_t i = 0; i < 200; ++i)
    {
        ShaderKeywordSet key;
        key.words[0] = 5;
        key.words[1] = i;
        // The return value says whether the key is present and found carries the answer. That is
        // how a stored null, here for odd i, differs from a missing key.
        ASSERT_TRUE(cache.Find(key, &found));
        EXPECT_EQ(found, i % 2 ? nullptr : value);
    }
    cache.Clear();
    EXPECT_FALSE(cache.Find(emptyPattern, &found));
    EXPECT_EQ(cache.GetBucketCount(), 32u);
}

TEST(ShadersProgram, UnsupportedVariantsAreRejectedUnlessTheRendererIsNull)
{
    {
        ScopedProgramDevice scoped;
        Program* program = VANTU_NEW(Program, kMemShader, 1, kShaderVertex);
        SubProgram* bad = MakeVariant("x", Keys({kFogExp}));
        // The GPU program is attached beforehand and counts as unsupported, so AddSubProgram turns
        // the variant away: it is not counted, its keywords are recorded, and it is destroyed at
        // once, before Release.
        bad->SetGpuProgram(VANTU_NEW(FakeGpuProgram, kMemGfxDevice, false));
        program->AddSubProgram(bad);
        EXPECT_EQ(program->GetSubProgramCount(), 0);
        ASSERT_EQ(program->GetRejectedKeywords().size(), 1u);
        EXPECT_EQ(program->GetRejectedKeywords()[0], Keys({kFogExp}));
        EXPECT_EQ(scoped.device.CountCalls("DestroySubProgram"), 1u);
        program->Release(kMemShader);
    }
    {
        // Under the null renderer a variant with the text "bad" is accepted, while the same text
        // fails in the next test.
        ScopedProgramDevice scoped(kGfxRendererNull);
        Program* program = VANTU_NEW(Program, kMemShader, 1, kShaderVertex);
        program->AddSubProgram(MakeVariant("bad", Keys({})));
        ShaderKeywordSet matched;
        int status;
        EXPECT_NE(program->GetSubProgram(Keys({}), matched, status), nullptr);
        EXPECT_EQ(status, Program::kStatusOK);
        program->Release(kMemShader);
    }
}

TEST(ShadersProgram, FailedVariantReportsStatusAndAllRejectedIsCachedNull)
{
    ScopedProgramDevice scoped;
    Program* program = VANTU_NEW(Program, kMemShader, 1, kShaderVertex);
    program->AddSubProgram(MakeVariant("bad", Keys({kFogExp})));
    ShaderKeywordSet matched;
    int status;
    // The failed variant is still returned and only status tells of the failure, so a non-null
    // result alone does not mean success.
    EXPECT_NE(program->GetSubProgram(Keys({kFogExp, kLightmapOn}), matched, status), nullptr);
    EXPECT_EQ(status, Program::kStatusVariantFailed);
    EXPECT_EQ(matched, Keys({kFogExp}));
    EXPECT_EQ(program->GetRejectedKeywords().size(), 2u);
    EXPECT_TRUE(program->NeedsValidation());
    // Every variant rejected: null, answered from the cache afterwards.
    EXPECT_EQ(program->GetSubProgram(Keys({kLightmapOn}), matched, status), nullptr);
    EXPECT_EQ(status, Program::kStatusOK);
    // Starts non-null, so the null seen below must have been written by Find.
    SubProgram* cached = reinterpret_cast<SubProgram*>(uintptr_t(1));
    EXPECT_TRUE(program->GetCache().Find(Keys({kLightmapOn}), &cached));
    EXPECT_EQ(cached, nullptr);
    program->Release(kMemShader);
}

TEST(ShadersProgram, ShadowKeywordsLookAtTheFirstSixteenOnly)
{
    ScopedProgramDevice scoped;
    Program* program = VANTU_NEW(Program, kMemShader, 2, kShaderVertex);
    program->AddSubProgram(MakeVariant("ok", Keys({kFogExp})));
    // Index 21 lies outside 0 to 15 and leaves the flag off; index 8, added next, turns it on. The
    // test calls this after each added variant before it reads the flag.
    program->UpdateUsesShadowKeywords();
    EXPECT_FALSE(program->UsesShadowKeywords());
    program->AddSubProgram(MakeVariant("ok", Keys({8})));
    program->UpdateUsesShadowKeywords();
    EXPECT_TRUE(program->UsesShadowKeywords());
    program->Release(kMemShader);
}
}  // namespace
