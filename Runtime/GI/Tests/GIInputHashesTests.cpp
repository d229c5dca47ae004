/*
 * Pins down how GI input hashes are formed by working them out a second time from SpookyHash
 * alone. PropertyHash chains a property's name and values, MaterialHashFrom sorts those hashes and
 * adds flags and keywords, and the tests compare the outcome with HashMaterialForGI. Other tests
 * fix the rounding rule beneath the vector and matrix hashes, the emission flag bits and the sort
 * order of hashes. A further test changes a material after it has been hashed and expects the same
 * result as for a new material changed the same way.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Files/Hashes.h"
#include "Runtime/GI/GIInputHashes.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Tests/ShadersStoredObjectSupport.h"

namespace
{
// SpookyHash128 reads a and b as seeds and overwrites them with the result, so passing the last
// hash back in as seeds chains one piece to the next.
Hash128 Spooky(const void* bytes, size_t length, const Hash128& seeds)
{
    uint64_t a = GetHash128First(seeds), b = GetHash128Second(seeds);
    SpookyHash128(bytes, length, &a, &b);
    return MakeHash128(a, b);
}

// The property hash written out from the rules, independently of the code.
Hash128 PropertyHash(const char* name, std::vector<std::pair<const void*, size_t>> pieces)
{
    // The name goes in without its terminating zero. Each piece is seeded with the hash before it,
    // so the split matters: scale and offset are two 8-byte steps, not one of 16.
    Hash128 hash = Spooky(name, std::strlen(name), Hash128());
    for (const auto& piece : pieces)
        hash = Spooky(piece.first, piece.second, hash);
    return hash;
}

Hash128 MaterialHashFrom(std::vector<Hash128> properties, uint32_t flags, const std::string& keywords)
{
    // Sorting removes the order in which the properties were stored. Their hashes are then joined,
    // 16 bytes each, and hashed once: four properties make a 64-byte buffer.
    std::sort(properties.begin(), properties.end(), Hash128Less);
    std::vector<uint8_t> buffer;
    for (const Hash128& h : properties)
        buffer.insert(buffer.end(), h.bytes, h.bytes + 16);
    Hash128 hash = Spooky(buffer.data(), buffer.size(), Hash128());
    hash = Spooky(&flags, 4, hash);
    return Spooky(keywords.data(), keywords.size(), hash);
}

class GIInputHashes : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureEngineClassesInitialized(); }
    Vantu::Material* MakeMaterial() { return m_Made.Make<Vantu::Material>(); }
    MadeObjects m_Made;
};
}  // namespace

TEST_F(GIInputHashes, QuantisationTruncatesTowardZeroAfterAddingAHalf)
{
    // The rule is value * 1000 + 0.5, cut toward zero, so negatives can land one step nearer zero
    // than normal rounding puts them: -0.0016 gives -1.6 + 0.5 = -1.1, hence -1, and -2.5 gives
    // -2499. Values beyond the int32_t range clamp to its ends.
    const struct
    {
        float value;
        int32_t expected;
    } cases[] = {{0.0004f, 0},   {-0.0004f, 0},       {0.0006f, 1},
                 {-0.0006f, 0},  {-0.0016f, -1},      {2.5f, 2500},
                 {-2.5f, -2499}, {1e30f, 2147483647}, {-1e30f, int32_t(-2147483647 - 1)}};
    for (const auto& c : cases)
        EXPECT_EQ(QuantizeForGIHash(c.value), c.expected) << c.value;
}

TEST_F(GIInputHashes, MatricesAndVectorsHashTheirQuantisedInts)
{
    float matrix[16];
    int32_t quantized[16];
    for (int i = 0; i < 16; ++i)
    {
        matrix[i] = float(i) * 0.25f - 1.0f;
        // The expected ints come from QuantizeForGIHash itself, so this checks the layout, 16 ints
        // hashed as one 64-byte block, and leaves the rounding to the test above. The inputs run
        // from -1 to 2.75 to cover both signs.
        quantized[i] = QuantizeForGIHash(matrix[i]);
    }
    EXPECT_EQ(HashQuantizedMatrix(matrix), Spooky(quantized, 64, Hash128()));
    const float vector[3] = {0.0004f, -0.0006f, 0.0006f};
    const int32_t ints[3] = {0, 0, 1};
    EXPECT_EQ(HashQuantizedVector3(vector), Spooky(ints, 12, Hash128()));
    // Below the quantum the hash does not move; above it, it does.
    const float nudged[3] = {0.0001f, -0.0001f, 0.0006f};
    EXPECT_EQ(HashQuantizedVector3(nudged), HashQuantizedVector3(vector));
    const float moved[3] = {0.0006f, -0.0006f, 0.0006f};
    EXPECT_NE(HashQuantizedVector3(moved), HashQuantizedVector3(vector));
}

TEST_F(GIInputHashes, TheEmptyMaterialHashesTheEmptyBufferThenFlagsThenKeywords)
{
    EXPECT_EQ(HashMaterialForGI(nullptr), Hash128());
    Vantu::Material* material = MakeMaterial();
    material->GetSavedProperties() = Shadrel::VantuPropertySheet();
    material->SetLightmapFlags(0);
    material->SetShaderKeywordsFromString("");
    const uint32_t zero = 0;
    Hash128 expected = Spooky("", 0, Hash128());
    expected = Spooky(&zero, 4, expected);
    expected = Spooky("", 0, expected);
    EXPECT_EQ(HashMaterialForGI(material), expected);
}

TEST_F(GIInputHashes, MaterialHashesCoverNamesValuesFlagsAndKeywordsButNotTexturesOrOrder)
{
    const int32_t mainTex = FastPropertyName::Intern("_GIHashMainTex");
    const int32_t gloss = FastPropertyName::Intern("_GIHashGloss");
    const int32_t tint = FastPropertyName::Intern("_GIHashTint");
    const int32_t other = FastPropertyName::Intern("_GIHashOther");
    // Replacing the whole sheet first lets fill bring b back to the base state between the single
    // changes below. The insertion order of the floats and the texture ID are the two differences
    // that must not show in the hash.
    auto fill = [&](Vantu::Material& m, bool reversed, int32_t textureID)
    {
        Shadrel::VantuPropertySheet& saved = m.GetSavedProperties();
        saved = Shadrel::VantuPropertySheet();
        Shadrel::VantuTexEnv tex;
        tex.scale[0] = 2.0f;
        tex.scale[1] = 3.0f;
        tex.offset[0] = 0.5f;
        tex.offset[1] = -0.5f;
        tex.textureInstanceID = textureID;
        saved.texEnvs[mainTex] = tex;
        if (reversed)
        {
            saved.floats[other] = 1.0f;
            saved.floats[gloss] = 0.25f;
        }
        else
        {
            saved.floats[gloss] = 0.25f;
            saved.floats[other] = 1.0f;
        }
        saved.colors[tint] = Vector4f(1.0f, 0.5f, 0.25f, 1.0f);
        m.SetLightmapFlags(2);
        m.SetShaderKeywordsFromString("_EMISSION");
    };
    Vantu::Material* a = MakeMaterial();
    Vantu::Material* b = MakeMaterial();
    fill(*a, false, 0);
    fill(*b, true, 12345);

    const float scale[2] = {2.0f, 3.0f}, offset[2] = {0.5f, -0.5f}, glossValue = 0.25f, otherValue = 1.0f;
    const float tintValue[4] = {1.0f, 0.5f, 0.25f, 1.0f};
    const Hash128 expected = MaterialHashFrom(
        {PropertyHash("_GIHashMainTex", {{scale, 8}, {offset, 8}}), PropertyHash("_GIHashGloss", {{&glossValue, 4}}),
         PropertyHash("_GIHashOther", {{&otherValue, 4}}), PropertyHash("_GIHashTint", {{tintValue, 16}})},
        2, a->GetShaderKeywordsString());
    EXPECT_EQ(HashMaterialForGI(a), expected);
    EXPECT_EQ(HashMaterialForGI(b), expected) << "another order and another texture hash the same";

    const Hash128 base = HashMaterialForGI(a);
    b->GetSavedProperties().floats[gloss] = 0.5f;
    EXPECT_NE(HashMaterialForGI(b), base) << "a value";
    // Without this refill the float changed above would still differ, and the next check would
    // pass whether or not the texture offset is hashed.
    fill(*b, false, 0);
    b->GetSavedProperties().texEnvs[mainTex].offset[1] = 0.0f;
    EXPECT_NE(HashMaterialForGI(b), base) << "a texture offset";
    fill(*b, false, 0);
    b->SetLightmapFlags(1);
    EXPECT_NE(HashMaterialForGI(b), base) << "the GI flags";
    fill(*b, false, 0);
    b->SetShaderKeywordsFromString("");
    EXPECT_NE(HashMaterialForGI(b), base) << "the keywords";
}

// A material keeps its hash between changes: each kind of change must give
// the hash a material built straight in the changed state has, and the hash
// of an unchanged material must not move.
TEST_F(GIInputHashes, AKeptHashFollowsEveryKindOfChange)
{
    const int32_t mainTex = FastPropertyName::Intern("_GIKeptMainTex");
    const int32_t gloss = FastPropertyName::Intern("_GIKeptGloss");
    const int32_t tint = FastPropertyName::Intern("_GIKeptTint");
    auto fill = [&](Vantu::Material& m)
    {
        Shadrel::VantuPropertySheet& saved = m.GetSavedProperties();
        saved = Shadrel::VantuPropertySheet();
        saved.texEnvs[mainTex].scale[0] = 2.0f;
        saved.floats[gloss] = 0.25f;
        saved.colors[tint] = Vector4f(1.0f, 0.5f, 0.25f, 1.0f);
        m.SetLightmapFlags(2);
        m.SetShaderKeywordsFromString("_EMISSION");
    };
    Vantu::Material* source = MakeMaterial();
    fill(*source);
    // The gloss must differ from the 0.25 of fill; a copy from an equal source would leave the
    // hash as it was and fail the EXPECT_NE below.
    source->GetSavedProperties().floats[gloss] = 0.75f;
    // Every change must move the state away from what fill sets. An added entry with value 0
    // counts, since its name is hashed too. The saved-property cases write through a reference
    // after GetSavedProperties has returned, so a kept hash has to follow writes that pass through
    // no setter.
    const struct
    {
        const char* change;
        std::function<void(Vantu::Material&)> apply;
    } cases[] = {
        {"a float set", [&](Vantu::Material& m) { m.SetFloat(gloss, 0.5f); }},
        {"a colour set", [&](Vantu::Material& m) { m.SetColor(tint, ColorRGBAf(0, 0, 0, 1)); }},
        {"a colour component", [&](Vantu::Material& m) { m.SetColorComponent(tint, 3, 0.5f); }},
        {"a texture offset", [&](Vantu::Material& m) { m.SetTextureOffset(mainTex, Vector2f(0.5f, 0)); }},
        {"a texture scale", [&](Vantu::Material& m) { m.SetTextureScale(mainTex, Vector2f(1, 1)); }},
        {"a scale-offset component", [&](Vantu::Material& m) { m.SetTextureScaleOffsetComponent(mainTex, 1, 4.0f); }},
        {"a keyword enabled", [](Vantu::Material& m) { m.EnableKeyword("_GIKEPT"); }},
        {"a keyword disabled", [](Vantu::Material& m) { m.DisableKeyword("_EMISSION"); }},
        {"keywords set", [](Vantu::Material& m) { m.SetShaderKeywordsFromString("_GIKEPT_A _GIKEPT_B"); }},
        {"the GI flags", [](Vantu::Material& m) { m.SetLightmapFlags(1); }},
        {"a saved value written", [&](Vantu::Material& m) { m.GetSavedProperties().floats[gloss] = 1.0f; }},
        {"a saved entry added",
         [](Vantu::Material& m) { m.GetSavedProperties().floats[FastPropertyName::Intern("_GIKeptNew")] = 0.0f; }},
        {"a saved entry removed", [&](Vantu::Material& m) { m.GetSavedProperties().texEnvs.erase(mainTex); }},
        {"properties copied", [&](Vantu::Material& m) { m.CopyPropertiesFromMaterial(*source); }},
        {"reset", [](Vantu::Material& m) { m.Reset(); }},
    };
    for (const auto& c : cases)
    {
        Vantu::Material* kept = MakeMaterial();
        fill(*kept);
        // Hashing before the change gives the material a hash to keep; without this call, kept and
        // fresh would both be hashed for the first time after the change, and a stale value could
        // not show.
        const Hash128 before = HashMaterialForGI(kept);
        EXPECT_EQ(HashMaterialForGI(kept), before) << c.change;
        c.apply(*kept);
        Vantu::Material* fresh = MakeMaterial();
        fill(*fresh);
        c.apply(*fresh);
        const Hash128 after = HashMaterialForGI(kept);
        EXPECT_NE(after, before) << c.change;
        EXPECT_EQ(after, HashMaterialForGI(fresh)) << c.change;
        EXPECT_EQ(HashMaterialForGI(kept), after) << c.change;
    }
}

TEST_F(GIInputHashes, EmissionTestsReadTheThreeFlagBits)
{
    // Bit 1 stands for realtime and bit 2 for baked, and bit 4 overrides both: 5 and 6 give false
    // twice though they contain 1 and 2.
    const struct
    {
        uint32_t flags;
        bool realtime;
        bool baked;
    } cases[] = {{0, false, false}, {1, true, false},  {2, false, true}, {3, true, true},
                 {4, false, false}, {5, false, false}, {6, false, false}};
    Vantu::Material* material = MakeMaterial();
    for (const auto& c : cases)
    {
        material->SetLightmapFlags(c.flags);
        EXPECT_EQ(IsMaterialRealtimeEmissive(*material), c.realtime) << c.flags;
        EXPECT_EQ(IsMaterialBakedEmissive(*material), c.baked) << c.flags;
    }
}

TEST_F(GIInputHashes, HashesOrderByFirstThenSecondWordUnsigned)
{
    // The first word decides alone, even against an all-ones second word. 0x8000000000000000 would
    // be negative in a signed comparison and sort before 1. Equal hashes are not less than each
    // other, as std::sort requires of its comparison.
    EXPECT_TRUE(Hash128Less(MakeHash128(1, ~0ull), MakeHash128(2, 0)));
    EXPECT_TRUE(Hash128Less(MakeHash128(5, 1), MakeHash128(5, 2)));
    EXPECT_TRUE(Hash128Less(MakeHash128(1, 0), MakeHash128(0x8000000000000000ull, 0)));
    EXPECT_FALSE(Hash128Less(MakeHash128(5, 2), MakeHash128(5, 2)));
}
