/*
 * Checks how a shader is found by name and how the map from shaders to names is stored. A lookup
 * tries the exact name first and then the name a table of legacy names gives for it; among equal
 * names, hide flags, instance-id order and destruction decide. The storage tests write a mapper to
 * bytes, alter them and read them into another mapper, so the offsets they patch depend on the
 * layout spelled out in the round-trip test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Tests/ShadersStoredObjectSupport.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
// Names are matched character for character. A leading space is part of some old names, so "
// Glossy" has a row while "Glossy" has none, and a change of case or a trailing space also breaks
// the match.
TEST(ShadersLegacyNames, OldNamesMapExactlyToTheirNewNames)
{
    const struct
    {
        const char* name;
        const char* newName;  // null: no row
    } cases[] = {
        {"Diffuse", "Legacy Shaders/Diffuse"},
        {"Transparent/Cutout/Soft Edge Unlit", "Legacy Shaders/Transparent/Cutout/Soft Edge Unlit"},
        {"Reflective/Bumped Unlit", "Legacy Shaders/Reflective/Bumped Unlit"},
        {"Diffuse Fast", "Legacy Shaders/Diffuse Fast"},
        {"RenderFX/Skybox Cubed", "Skybox/Cubemap"},
        {"RenderFX/Skybox", "Skybox/6 Sided"},
        {" Diffuse", "Legacy Shaders/Diffuse"},
        {" Glossy", "Legacy Shaders/Specular"},
        {" Diffuse (fast)", "Legacy Shaders/Diffuse Fast"},
        {"ParallaxBump/IlluminSpecular", "Legacy Shaders/Self-Illumin/Parallax Specular"},
        {"Hidden/Terrain/Splatmap/Lightmap-FirstPass", "Terrain/Diffuse"},
        {"Hidden/Terrain/Splatmap/Lightmap-AddPass", "Hidden/Terrain/Splatmap/Diffuse-AddPass"},
        {"Diffuse ", nullptr},
        {"diffuse", nullptr},
        {"Glossy", nullptr},
        {"Legacy Shaders/Diffuse", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases)
    {
        const char* found = LegacyShaderNewName(c.name);
        if (c.newName == nullptr)
            EXPECT_EQ(nullptr, found) << "'" << c.name << "'";
        else
            EXPECT_STREQ(c.newName, found) << "'" << c.name << "'";
    }
}

class ShadersScriptMapper : public ::testing::Test
{
protected:
    Shader* MakeShader() { return m_Made.Make<Shader>(); }
    ScriptMapper* MakeMapper() { return m_Made.Make<ScriptMapper>(); }

    MadeObjects m_Made;
};

TEST_F(ShadersScriptMapper, FindsByExactNameThenByTheNewNameOfALegacyName)
{
    ScriptMapper* mapper = MakeMapper();
    Shader* diffuse = MakeShader();
    Shader* skybox = MakeShader();
    Shader* plain = MakeShader();
    mapper->AddShader(diffuse, "Legacy Shaders/Diffuse");
    mapper->AddShader(skybox, "Skybox/6 Sided");
    // The trailing space keeps this name out of the legacy table, so only an exact match can find
    // it.
    mapper->AddShader(plain, "Diffuse ");

    EXPECT_EQ(diffuse, mapper->FindShader("Diffuse"));
    EXPECT_EQ(diffuse, mapper->FindShader(" Diffuse"));
    EXPECT_EQ(skybox, mapper->FindShader("RenderFX/Skybox"));
    EXPECT_EQ(plain, mapper->FindShader("Diffuse "));
    EXPECT_EQ(nullptr, mapper->FindShaderByExactName("Diffuse"));
    EXPECT_EQ(nullptr, mapper->FindShader("legacy shaders/diffuse")) << "names are case-sensitive";

    // An exact match wins over the legacy row.
    Shader* ownDiffuse = MakeShader();
    mapper->AddShader(ownDiffuse, "Diffuse");
    EXPECT_EQ(ownDiffuse, mapper->FindShader("Diffuse"));
}

// A shader with flags 61 yields to an ordinary one on either side of it; flag 1 alone, a single
// bit of 61, is not enough for that. Two ordinary shaders give the later one, but two hidden ones
// give the first.
TEST_F(ShadersScriptMapper, AmongEqualNamesTheLastOrdinaryShaderWins)
{
    const int kHiddenAndUnsaved = 61;
    struct Case
    {
        const char* what;
        std::vector<int> hideFlags;  // per shader in instance-id order
        std::vector<bool> destroyed;
        int answer;  // index, or -1 for none
    };
    const Case cases[] = {
        {"two ordinary", {0, 0}, {false, false}, 1},
        {"hidden first, ordinary later", {kHiddenAndUnsaved, 0}, {false, false}, 1},
        {"ordinary first, hidden later", {0, kHiddenAndUnsaved}, {false, false}, 0},
        {"only hidden", {kHiddenAndUnsaved, kHiddenAndUnsaved}, {false, false}, 0},
        {"partly hidden counts as ordinary", {0, 1}, {false, false}, 1},
        {"the later one is gone", {0, 0}, {false, true}, 0},
        {"all gone", {0, 0}, {true, true}, -1},
    };
    for (const Case& c : cases)
    {
        ScriptMapper* mapper = MakeMapper();
        // The pair comes in instance-id order, which is the order the answer index counts in.
        auto pair = m_Made.MakeOrderedPair<Shader>();
        Shader* const shaders[] = {pair.first, pair.second};
        for (size_t i = 0; i < 2; ++i)
        {
            shaders[i]->SetHideFlags(c.hideFlags[i]);
            mapper->AddShader(shaders[i], "Same");
        }
        // Destruction waits until both are in the map, so the lookup runs with a mapped shader
        // already gone.
        for (size_t i = 0; i < 2; ++i)
            if (c.destroyed[i])
                m_Made.Destroy(shaders[i]);
        EXPECT_EQ(c.answer < 0 ? nullptr : shaders[(size_t)c.answer], mapper->FindShader("Same")) << c.what;
    }
}

TEST_F(ShadersScriptMapper, StoredFormRoundTripsAndKeepsTheFirstOfARepeatedReference)
{
    ScriptMapper* mapper = MakeMapper();
    auto [a, b] = m_Made.MakeOrderedPair<Shader>();
    // Added in reverse, so the expected bytes show that entries are written by instance id and not
    // by insertion.
    mapper->AddShader(b, "Beta");
    mapper->AddShader(a, "Al");
    mapper->SetPreloadShaders(true);
    std::vector<uint8_t> bytes = WriteObjectBytes(*mapper);

    // count; per entry in instance-id order: file id, path id, name, padding;
    // then the preload flag with no padding after it.
    std::vector<uint8_t> expected;
    auto word = [&](int32_t v)
    {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&v);
        expected.insert(expected.end(), p, p + 4);
    };
    word(2);
    // The head of an entry: a four-byte file id, an eight-byte path id as two zero words, and the
    // name's length. "Al" is then filled up to four bytes, while "Beta" needs no filling.
    word(a->GetInstanceID()), word(0), word(0), word(2);
    expected.insert(expected.end(), {'A', 'l', 0, 0});
    word(b->GetInstanceID()), word(0), word(0), word(4);
    expected.insert(expected.end(), {'B', 'e', 't', 'a'});
    expected.push_back(1);
    EXPECT_EQ(expected, bytes);

    ScriptMapper* read = MakeMapper();
    ReadObjectBytes<StreamReadTransfer>(*read, bytes);
    EXPECT_TRUE(read->GetPreloadShaders());
    EXPECT_EQ(a, read->FindShader("Al"));
    EXPECT_EQ(bytes, WriteObjectBytes(*read));

    // A second entry for a reference keeps the first pair.
    std::vector<uint8_t> repeated = bytes;
    // The first entry takes 4 + 8 + 4 + 4 = 20 bytes after the four-byte count, so offset 24 is
    // the second entry's file id. With a's id there, both entries refer to a, and the name "Beta"
    // is dropped.
    PutWord(repeated, 4 + 20, a->GetInstanceID());
    ScriptMapper* first = MakeMapper();
    ReadObjectBytes<StreamReadTransfer>(*first, repeated);
    EXPECT_EQ(1u, first->GetShaders().GetObjectToName().size());
    EXPECT_EQ(a, first->FindShader("Al"));
    EXPECT_EQ(nullptr, first->FindShader("Beta"));

    // By name from the type tree.
    ScriptMapper* safe = MakeMapper();
    SafeReadObjectBytes(*safe, *mapper, bytes);
    EXPECT_EQ(b, safe->FindShader("Beta"));
    EXPECT_TRUE(safe->GetPreloadShaders());
}

// The stored preload flag comes after the map, so a reader given the skip bit must decide by the
// flag it already holds whether a map is there to read.
TEST_F(ShadersScriptMapper, TheSkipBitLeavesTheMapUnlessShadersArePreloaded)
{
    ScriptMapper* source = MakeMapper();
    Shader* stored = MakeShader();
    source->AddShader(stored, "Stored");
    std::vector<uint8_t> withMap = WriteObjectBytes(*source);
    std::vector<uint8_t> flagOnly = WriteObjectBytes(*source, kTransferSkipShaderNameMap);
    ASSERT_EQ(std::vector<uint8_t>{0}, flagOnly);

    ScriptMapper* mapper = MakeMapper();
    Shader* kept = MakeShader();
    mapper->AddShader(kept, "Kept");
    ReadObjectBytes<StreamReadTransfer>(*mapper, flagOnly, kTransferSkipShaderNameMap);
    EXPECT_EQ(kept, mapper->FindShader("Kept"));

    // Set on the reader, this makes it take the stored map in spite of the skip bit. "Kept" is
    // replaced, not merged, and the flag ends as the false that was stored.
    mapper->SetPreloadShaders(true);
    ReadObjectBytes<StreamReadTransfer>(*mapper, withMap, kTransferSkipShaderNameMap);
    EXPECT_EQ(stored, mapper->FindShader("Stored"));
    EXPECT_EQ(nullptr, mapper->FindShader("Kept"));
    EXPECT_FALSE(mapper->GetPreloadShaders());
}

TEST_F(ShadersScriptMapper, DamagedDataIsRefusedAndTheMapKept)
{
    ScriptMapper* source = MakeMapper();
    source->AddShader(MakeShader(), "Stored");
    const std::vector<uint8_t> bytes = WriteObjectBytes(*source);

    std::vector<uint8_t> hugeCount = bytes;
    PutWord(hugeCount, 0, 0x7fffffff);
    std::vector<uint8_t> longName = bytes;
    // Offset 16 is the name's length: 4 bytes of count, 4 of file id and 8 of path id come before
    // it. It now claims 1000 characters that the data does not hold.
    PutWord(longName, 16, 1000);
    // Fourteen bytes end inside the first path id, which covers bytes 8 to 15.
    const std::vector<uint8_t> truncated(bytes.begin(), bytes.begin() + 14);
    const std::vector<uint8_t>* damagedCases[] = {&hugeCount, &longName, &truncated};
    for (const std::vector<uint8_t>* damaged : damagedCases)
    {
        ScriptMapper* mapper = MakeMapper();
        Shader* kept = MakeShader();
        mapper->AddShader(kept, "Kept");
        ConsoleCapture console;
        ReadObjectBytes<StreamReadTransfer>(*mapper, *damaged);
        EXPECT_NE(std::string::npos,
                  console.Text().find("The ScriptMapper's shader list is damaged and was not loaded."))
            << console.Text();
        EXPECT_EQ(kept, mapper->FindShader("Kept"));
        EXPECT_EQ(1u, mapper->GetShaders().GetObjectToName().size());
    }
}
}  // namespace
