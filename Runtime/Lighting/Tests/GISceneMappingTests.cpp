/*
 * Checks the GI scene mapping's lookups, its stored form inside LightmapSettings and its refusal
 * of damaged data, and then the list that light probe groups keep. The mapping tests share one
 * small hand-built mapping, whose record counts and order are baked into the expected hashes,
 * indices and byte offsets. Changing that mapping therefore means recomputing the numbers in all
 * of them. The stored tests write an object to bytes, and the damage test overwrites one word
 * before reading back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Graphics/Tests/RenderTargetTestDevice.h"
#include "Runtime/Lighting/LightProbeGroup.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
// Hashes made from different values differ in the first byte alone, so expected results can be
// named by one small number.
Hash128 MappingHash(uint8_t value)
{
    Hash128 hash;
    hash.bytes[0] = value;
    hash.bytes[15] = 0xA5;
    return hash;
}

GIRendererInformation RendererEntry(int32_t id, int32_t system, uint8_t hash)
{
    GIRendererInformation entry;
    entry.renderer = PPtr<Object>(id);
    entry.systemId = system;
    entry.instanceHash = MappingHash(hash);
    entry.dynamicLightmapSTInSystem = Vector4f(0.25f, 0.25f, 0.5f, 0.5f);
    return entry;
}

// The radiosity hash is the input hash's number plus 100, so 50 pairs with 150 and a lookup that
// mixes up the two kinds shows.
GISystemInformation SystemEntry(uint32_t first, uint32_t size, uint8_t hash)
{
    GISystemInformation system;
    system.rendererIndex = first;
    system.rendererSize = size;
    system.atlasIndex = 0;
    system.inputSystemHash = MappingHash(hash);
    system.radiositySystemHash = MappingHash(uint8_t(hash + 100));
    return system;
}

// Renderers 10 (twice, systems 0 and 1) and 20, a terrain 30 of 4 x 2
// chunk systems (2 to 9) and an empty terrain entry naming it again.
GISceneMapping MakeMapping()
{
    std::vector<GIRendererInformation> renderers = {RendererEntry(20, 1, 2), RendererEntry(10, 0, 1),
                                                    RendererEntry(10, 1, 3), RendererEntry(30, 2, 4)};
    std::vector<GISystemInformation> systems = {SystemEntry(1, 1, 50), SystemEntry(0, 1, 51)};
    // Chunk j is system 2 + j with hash 60 + j. Only the first chunk owns a renderer entry, number
    // 3; the others have an empty range starting at 4, one past the last entry, which must be
    // accepted.
    for (int j = 0; j < 8; ++j)
        systems.push_back(SystemEntry(j == 0 ? 3 : 4, j == 0 ? 1 : 0, uint8_t(60 + j)));
    std::vector<GISystemAtlasInformation> atlases(1);
    atlases[0].atlasSize = 256;
    atlases[0].atlasHash = MappingHash(9);
    std::vector<GITerrainChunksInformation> terrains = {{2, 0, 2}, {2, 4, 2}};
    GISceneMapping mapping;
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(mapping.Assign(renderers, systems, atlases, terrains));
    return mapping;
}

TEST(LightingGISceneMapping, LookupsAnswerFromTheArrays)
{
    const GISceneMapping mapping = MakeMapping();
    // Duplicate ids: the lower entry index wins.
    const GIRendererInformation* ten = mapping.GetRendererInformation(10);
    ASSERT_NE(ten, nullptr);
    EXPECT_EQ(ten, &mapping.GetRenderers()[1]);
    // The ids are not in order in the array: 10 is first found at entry 1, which names system 0
    // with hash 50, and 20 sits at entry 0, which names system 1 with hash 51.
    EXPECT_EQ(mapping.GetInputSystemHash(10), MappingHash(50));
    EXPECT_EQ(mapping.GetInputSystemHash(20), MappingHash(51));
    EXPECT_EQ(mapping.GetRendererInformation(11), nullptr);
    EXPECT_EQ(mapping.GetInputSystemHash(11), Hash128());
    EXPECT_EQ(mapping.GetInstanceHash(10), MappingHash(1));
    EXPECT_EQ(mapping.GetInstanceHash(30), MappingHash(4));
    EXPECT_EQ(mapping.GetInstanceHash(99), Hash128());

    // The empty terrain entry comes first; the lookup of chunks takes it,
    // the chunk scale-offset skips it.
    int32_t first = -1, x = -1, y = -1;
    ASSERT_TRUE(mapping.GetTerrainChunks(30, first, &x, &y));
    EXPECT_EQ(first, 2);
    EXPECT_EQ(x, 0);
    // Renderer 10 exists, but no terrain entry starts at its system.
    EXPECT_FALSE(mapping.GetTerrainChunks(10, first));
    Vector4f st;
    // Hash 65 is chunk 5 of a grid 4 wide: column 5 % 4 = 1, row 5 / 4 = 1. Each chunk covers 1/4
    // by 1/2, which gives the offset (0.25, 0.5).
    ASSERT_TRUE(mapping.GetTerrainChunkST(30, MappingHash(65), st));
    EXPECT_EQ(st, Vector4f(0.25f, 0.5f, 0.25f, 0.5f));
    ASSERT_TRUE(mapping.GetTerrainChunkST(30, MappingHash(60), st));
    EXPECT_EQ(st, Vector4f(0.25f, 0.5f, 0.0f, 0.0f));
    // Hash 50 is a real system, but outside this terrain's chunks.
    EXPECT_FALSE(mapping.GetTerrainChunkST(30, MappingHash(50), st));
    EXPECT_FALSE(mapping.GetTerrainChunkST(10, MappingHash(65), st));
    // The counts are found by a terrain's first system, and the empty 0 x 2 entry answers. Hash 61
    // is the second chunk and so finds nothing.
    ASSERT_TRUE(mapping.GetTerrainChunkCounts(MappingHash(60), x, y));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 2);
    EXPECT_FALSE(mapping.GetTerrainChunkCounts(MappingHash(61), x, y));

    EXPECT_EQ(mapping.GetSystemIndex(MappingHash(51)), 1);
    // Hash 1 belongs to a renderer instance, not to a system.
    EXPECT_EQ(mapping.GetSystemIndex(MappingHash(1)), -1);
    EXPECT_EQ(mapping.GetSystemInformation(MappingHash(1)), nullptr);
    EXPECT_EQ(mapping.GetSystemAtlas(MappingHash(51)), &mapping.GetSystemAtlases()[0]);
    EXPECT_EQ(mapping.GetAtlasOfSystem(nullptr), nullptr);
    EXPECT_EQ(mapping.GetRenderersOfSystem(0), &mapping.GetRenderers()[1]);
    EXPECT_EQ(mapping.GetRenderersOfSystem(-1), nullptr);
    // There are ten systems, so 10 is the first index past the end.
    EXPECT_EQ(mapping.GetRenderersOfSystem(10), nullptr);
    EXPECT_EQ(mapping.GetRendererCountOfSystem(-1), 0u);
    EXPECT_EQ(mapping.GetRendererCountOfSystem(0), 1u);
    EXPECT_TRUE(mapping.HasRadiositySystem(MappingHash(150)));
    EXPECT_FALSE(mapping.HasRadiositySystem(MappingHash(50)));
    std::vector<Hash128> hashes;
    mapping.GetRadiositySystemHashes(hashes);
    ASSERT_EQ(hashes.size(), 10u);
    // The list follows system order: the last system has input hash 67, so 167.
    EXPECT_EQ(hashes[9], MappingHash(167));

    // A statically batched renderer's coordinates already carry its own
    // scale-offset.
    const GIRendererInformation& entry = *ten;
    EXPECT_EQ(GISceneMapping::GetDynamicLightmapST(entry, false, Vector4f(0.5f, 0.5f, 0.25f, 0.0f)),
              Vector4f(0.25f, 0.25f, 0.5f, 0.5f));
    // The renderer's own scale-offset is divided out: scale 0.25 / 0.5 = 0.5, then offsets 0.5 -
    // 0.25 * 0.5 = 0.375 and 0.5 - 0 * 0.5 = 0.5.
    EXPECT_EQ(GISceneMapping::GetDynamicLightmapST(entry, true, Vector4f(0.5f, 0.5f, 0.25f, 0.0f)),
              Vector4f(0.5f, 0.5f, 0.375f, 0.5f));

    // A terrain of a single chunk covers its whole system.
    GISceneMapping single;
    ASSERT_TRUE(single.Assign({RendererEntry(40, 0, 5)}, {SystemEntry(0, 1, 70)},
                              std::vector<GISystemAtlasInformation>(1), {{0, 1, 1}}));
    ASSERT_TRUE(single.GetTerrainChunkST(40, MappingHash(70), st));
    EXPECT_EQ(st, Vector4f(1.0f, 1.0f, 0.0f, 0.0f));

    GISceneMapping empty;
    EXPECT_EQ(empty.GetRendererInformation(10), nullptr);
    EXPECT_EQ(empty.GetSystemIndex(MappingHash(50)), -1);
    EXPECT_FALSE(empty.GetTerrainChunks(30, first));
    // The vector is filled first to show that an empty mapping clears it instead of leaving old
    // entries.
    hashes.assign(3, Hash128());
    empty.GetRadiositySystemHashes(hashes);
    EXPECT_TRUE(hashes.empty());
}

// Engine classes must be initialized before a live object is made, which is done once for the
// suite. Objects from Make are destroyed in TearDown, so they also go when an ASSERT leaves a test
// early.
class LightingGISceneMappingStored : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureEngineClassesInitialized(); }
    void TearDown() override
    {
        for (Object* object : m_Made)
            DestroySingleObject(object);
    }
    LightmapSettings* Make()
    {
        LightmapSettings* settings = MakeLiveObject<LightmapSettings>();
        m_Made.push_back(settings);
        return settings;
    }
    std::vector<Object*> m_Made;
};

TEST_F(LightingGISceneMappingStored, TheMappingLeadsTheStoredFormAndReadsBack)
{
    LightmapSettings* settings = Make();
    settings->GetWritableGISceneMapping() = MakeMapping();
    const std::vector<uint8_t> bytes = WriteStoredObject(*settings);
    // Four counts, 4 renderers of 48 bytes, 10 systems of 52, 1 atlas of 24,
    // 2 terrains of 12; then the probe reference.
    const size_t mappingSize = 16 + 4 * 48 + 10 * 52 + 24 + 2 * 12;
    ASSERT_GT(bytes.size(), mappingSize);
    int32_t count;
    std::memcpy(&count, bytes.data(), 4);
    EXPECT_EQ(count, 4);
    // The second count follows the first count and the four renderer records, at byte 4 + 192 =
    // 196.
    std::memcpy(&count, bytes.data() + 4 + 4 * 48, 4);
    EXPECT_EQ(count, 10);
    // The mapping takes 776 bytes and the remaining fields 48, so 824 in all. Any field added to
    // or removed from the stored form changes this sum.
    EXPECT_EQ(bytes.size(), mappingSize + 12 + 4 + 4 + 16 + 4 + 2 + 2 + 4);

    LightmapSettings* read = Make();
    ReadStoredObject<StreamReadTransfer>(*read, bytes);
    const GISceneMapping& mapping = read->GetGISceneMapping();
    ASSERT_EQ(mapping.GetRenderers().size(), 4u);
    // The bytes hold only the four counted arrays, so finding an id again shows that lookups work
    // on a mapping that was read, not assigned.
    EXPECT_EQ(mapping.GetRendererInformation(10), &mapping.GetRenderers()[1]);
    Vector4f st;
    EXPECT_TRUE(mapping.GetTerrainChunkST(30, MappingHash(65), st));

    TypeTree tree;
    GenerateTypeTree(*settings, tree, 0);
    // Without this flag the loop would pass even if no node had the name.
    bool sawScaleOffset = false;
    for (uint32_t i = 0; i < tree.GetNodeCount(); ++i)
    {
        TypeTreeIterator node(&tree, i);
        if (std::strcmp(node.GetFieldName(), "dynamicLightmapSTInSystem") == 0)
        {
            sawScaleOffset = true;
            EXPECT_STREQ(node.GetTypeName(), "Vector4f");
            EXPECT_NE(tree.GetNode(node).m_MetaFlag & 0x200000u, 0u);
        }
    }
    EXPECT_TRUE(sawScaleOffset);
    EXPECT_STREQ(TypeTreeIterator(&tree, 1).GetFieldName(), "m_GISceneMapping");
}

// Every index the Part reads unchecked is checked as the mapping is read;
// a damaged mapping is emptied, naming the first bad record.
TEST_F(LightingGISceneMappingStored, DamagedMappingsAreEmptiedWithTheirFirstBadRecord)
{
    // Each case overwrites one 32-bit word of a sound stored object. Offsets add up the counts and
    // records before the word: 32 is the first count plus 28 bytes into renderer 0, systems start
    // at 200, atlas 0 at 724 and terrains at 752. Messages show the sums tested: entry 1 plus size
    // 4 ends at 5 of 4, and 4294967295 plus 1 is printed without wrapping. In the last case
    // 2147483647 x 2 would wrap to -2 in 32 bits and look small.
    struct Case
    {
        const char* label;
        size_t offset;
        int32_t value;
        const char* message;
    } cases[] = {
        {"renderer system", 32, 10, "renderer entry 0 names system 10 of 10"},
        {"renderer system negative", 32, -1, "renderer entry 0 names system -1 of 10"},
        {"system range", 4 + 4 * 48 + 4 + 4, 4, "system 0 names renderer entries 1 to 5 of 4"},
        {"system first", 4 + 4 * 48 + 4, -1, "system 0 names renderer entries 4294967295 to 4294967296 of 4"},
        {"system atlas", 4 + 4 * 48 + 4 + 8, 1, "system 0 names atlas 1 of 1"},
        {"atlas first system", 4 + 4 * 48 + 4 + 10 * 52 + 4 + 20, 10, "atlas 0 names first system 10 of 10"},
        {"terrain first system", 4 + 4 * 48 + 4 + 10 * 52 + 4 + 24 + 4 + 12, 9,
         "terrain entry 1 names 4 x 2 chunk systems from system 9 of 10"},
        {"terrain count negative", 4 + 4 * 48 + 4 + 10 * 52 + 4 + 24 + 4 + 4, -1,
         "terrain entry 0 names -1 x 2 chunk systems from system 2 of 10"},
        {"terrain product overflows", 4 + 4 * 48 + 4 + 10 * 52 + 4 + 24 + 4 + 12 + 4, 0x7FFFFFFF,
         "terrain entry 1 names 2147483647 x 2 chunk systems from system 2 of 10"},
    };
    LightmapSettings* settings = Make();
    settings->GetWritableGISceneMapping() = MakeMapping();
    const std::vector<uint8_t> sound = WriteStoredObject(*settings);
    for (const Case& c : cases)
    {
        // A fresh copy for each case keeps the damage to a single word, so the message can only be
        // about that record.
        std::vector<uint8_t> bytes = sound;
        PutStoredWord(bytes, c.offset, c.value);
        LightmapSettings* read = Make();
        // The capture has to exist before the read, which is when the message is printed.
        ConsoleCapture console;
        ReadStoredObject<StreamReadTransfer>(*read, bytes);
        const GISceneMapping& mapping = read->GetGISceneMapping();
        // One bad index empties the whole mapping, arrays and id lookup alike, not just the record
        // at fault. The label tells which case failed, since the loop goes on after a failure.
        EXPECT_TRUE(mapping.GetRenderers().empty()) << c.label;
        EXPECT_TRUE(mapping.GetSystems().empty()) << c.label;
        EXPECT_EQ(mapping.GetRendererInformation(10), nullptr) << c.label;
        EXPECT_NE(
            console.Text().find(std::string("The GI scene mapping is damaged: ") + c.message + ". It is ignored."),
            std::string::npos)
            << c.label << ": " << console.Text();
    }
}

TEST(LightingLightProbeGroup, GroupsAreListedOnce)
{
    EnsureEngineClassesInitialized();
    LightProbeGroup* first = MakeLiveObject<LightProbeGroup>();
    LightProbeGroup* second = MakeLiveObject<LightProbeGroup>();
    // Collects the list by following each group's link to the next until null.
    auto listed = []()
    {
        std::vector<LightProbeGroup*> groups;
        for (LightProbeGroup* group = LightProbeGroup::GetFirstListed(); group != nullptr;
             group = group->GetNextListed())
            groups.push_back(group);
        return groups;
    };
    // Sizes are compared with this starting state rather than with fixed numbers, so groups listed
    // earlier do not upset them.
    const std::vector<LightProbeGroup*> before = listed();
    first->AddToManager();
    second->AddToManager();
    // Adding a group that is already listed must not list it twice: three calls, but only two more
    // entries.
    first->AddToManager();
    std::vector<LightProbeGroup*> now = listed();
    EXPECT_EQ(now.size(), before.size() + 2);
    EXPECT_EQ(now[0], first);
    EXPECT_EQ(now[1], second);
    first->RemoveFromManager();
    // A second removal must do nothing; the size checked below shows that the other group is still
    // listed.
    first->RemoveFromManager();
    EXPECT_FALSE(first->IsListed());
    EXPECT_EQ(listed().size(), before.size() + 1);
    // Destroying a listed group takes it off the list.
    DestroySingleObject(second);
    EXPECT_EQ(listed(), before);
    // This group was already taken off the list, so the destruction of an unlisted group is
    // exercised as well.
    DestroySingleObject(first);
}
}  // namespace
