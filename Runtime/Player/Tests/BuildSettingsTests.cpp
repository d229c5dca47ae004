/*
 * Checks what BuildSettings derives after loading and how it is stored. The fixture makes one live
 * settings object per test; a test changes levels or m_Version and calls OnAfterLoad again,
 * because the file names, level lookups and version number are checked after that call. The layout
 * test compares the written bytes with a table spelled out by hand, reads them back through a type
 * tree, and reads one hash map from big-endian data.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Managers/Tests/ManagersTestSupport.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"
#include "Runtime/Utilities/VersionPacking.h"

namespace
{
// Every node as "type name", one a line.
std::string DumpTree(const TypeTree& tree)
{
    std::string text;
    for (uint32_t i = 0; i < tree.GetNodeCount(); ++i)
    {
        TypeTreeIterator node(&tree, i);
        text += std::string(node.GetTypeName()) + " " + node.GetFieldName() + "\n";
    }
    return text;
}

// Holds one map by itself, so it can be read from a few bytes without the settings fields that
// come before it.
struct ClassHashes
{
    TransferTraits::StoredMap<RuntimeClassHash> map;
    template <class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(map, "runtimeClassHashes");
    }
};

class PlayerBuildSettings : public testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureEngineClassesInitialized(); }
    void SetUp() override { m_Settings = MakeLiveObject<BuildSettings>(); }
    void TearDown() override { DestroySingleObject(m_Settings); }
    BuildSettings* m_Settings = nullptr;
};

TEST_F(PlayerBuildSettings, LevelsGiveFileNamesAndNames)
{
    // The first level's file is mainData, and numbering starts after it, so level i is stored in
    // "level" plus (i - 1): index 3 gives level2.
    m_Settings->levels = {"A/x.e", "B/y.e", "C/z.e", "D/Y.other"};
    m_Settings->OnAfterLoad(0);
    EXPECT_EQ(m_Settings->m_LevelFileNames, (std::vector<std::string>{"mainData", "level0", "level1", "level2"}));
    // A level name is the file name without folder or extension, compared without regard to case.
    // B/y.e and D/Y.other therefore share a name, and the lower index 1 wins for both spellings.
    // "z.e" fails because the extension is not part of the name.
    const std::pair<const char*, int> names[] = {{"Y", 1}, {"y", 1}, {"x", 0}, {"z.e", -1}, {"w", -1}, {"", -1}};
    for (const auto& name : names)
        EXPECT_EQ(m_Settings->GetLevelIndexByName(name.first), name.second) << name.first;
    EXPECT_EQ(m_Settings->GetLevelName(2), "z");
    EXPECT_EQ(m_Settings->GetLevelName(4), "");
    EXPECT_EQ(m_Settings->GetLevelName(-1), "");
    EXPECT_EQ(m_Settings->GetLevelFileName(3), "level2");
    EXPECT_EQ(m_Settings->GetLevelFileName(4), "");
    EXPECT_EQ(m_Settings->GetLevelFileName(-1), "");

    // An empty list is filled up with one unnamed level. Index 0 then exists and has a file, and
    // "" now finds it, where it gave -1 before.
    m_Settings->levels.clear();
    m_Settings->OnAfterLoad(0);
    EXPECT_EQ(m_Settings->levels, std::vector<std::string>{""});
    EXPECT_EQ(m_Settings->GetLevelFileName(0), "mainData");
    EXPECT_EQ(m_Settings->GetLevelIndexByName(""), 0);

    const uint32_t focus = PackVersion("2.6.1f3");
    m_Settings->m_Version = "3.0.0f1";
    m_Settings->OnAfterLoad(0);
    // Packed versions are compared as unsigned numbers, and a newer version must give the larger
    // one.
    EXPECT_GT((uint32_t)m_Settings->m_VersionNumber, focus);
    m_Settings->m_Version = "2.6.1f3";
    m_Settings->OnAfterLoad(0);
    EXPECT_EQ((uint32_t)m_Settings->m_VersionNumber, focus);
}

TEST_F(PlayerBuildSettings, StoredLayoutInEveryKind)
{
    m_Settings->levels = {"a"};
    m_Settings->m_Version = "5.1.2f1";
    RuntimeClassHash classHash;
    classHash.first = 129;
    for (int i = 0; i < 16; ++i)
        classHash.second.bytes[i] = (uint8_t)i;
    m_Settings->runtimeClassHashes.push_back(classHash);
    ScriptHash scriptHash;
    scriptHash.first = classHash.second;
    scriptHash.second.bytes[15] = 0xEE;
    m_Settings->scriptHashes.push_back(scriptHash);
    m_Settings->hasSoftShadows = false;

    std::vector<uint8_t> bytes = WriteObjectBytes(*m_Settings);
    // levels, plugins, 16 flags, version, text, then the maps.
    std::vector<uint8_t> expected = {1, 0, 0, 0, 1, 0, 0, 0, 'a', 0, 0, 0, 0, 0, 0, 0};
    // One byte per flag with nothing between them; sixteen of them keep the stream aligned.
    const uint8_t flags[16] = {1, 1, 0, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1, 1, 1, 0};
    expected.insert(expected.end(), flags, flags + 16);
    // Length 7, seven characters and one padding byte, then four zeros for the length of the empty
    // text.
    const uint8_t version[] = {7, 0, 0, 0, '5', '.', '1', '.', '2', 'f', '1', 0, 0, 0, 0, 0};
    expected.insert(expected.end(), version, version + sizeof(version));
    const uint8_t map[] = {1, 0, 0, 0, 129, 0, 0, 0};
    expected.insert(expected.end(), map, map + sizeof(map));
    for (int i = 0; i < 16; ++i)
        expected.push_back((uint8_t)i);
    // Count 1 for the script hashes. Their key is itself a hash, so two runs of sixteen bytes
    // follow.
    expected.insert(expected.end(), {1, 0, 0, 0});
    for (int i = 0; i < 16; ++i)
        expected.push_back((uint8_t)i);
    for (int i = 0; i < 16; ++i)
        expected.push_back(i == 15 ? 0xEE : 0);
    EXPECT_EQ(bytes, expected);

    TypeTree tree;
    GenerateTypeTree(*m_Settings, tree, 0);
    // The fixture does not know this copy, so the test destroys it itself.
    BuildSettings* copy = MakeLiveObject<BuildSettings>();
    SerializeTestBytes source(bytes, 8);
    SafeReadTransfer safe(tree.Root(), 0, bytes.size(), 0, kMemTempAlloc);
    safe.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
    copy->VirtualTransferSafeRead(safe);
    safe.GetCachedReader().End();
    EXPECT_EQ(WriteObjectBytes(*copy), bytes);
    ASSERT_EQ(copy->scriptHashes.size(), 1u);
    EXPECT_EQ(copy->scriptHashes[0].second, scriptHash.second);
    DestroySingleObject(copy);

    // Big-endian data keeps the hash bytes in their order.
    std::vector<uint8_t> swapped = {0, 0, 0, 1, 0, 0, 0, 129};
    for (int i = 0; i < 16; ++i)
        swapped.push_back((uint8_t)i);
    ClassHashes holder;
    SerializeRead<SwappedReadTransfer>(holder, swapped);
    const TransferTraits::StoredMap<RuntimeClassHash>& read = holder.map;
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].first, 129);
    EXPECT_EQ(read[0].second, classHash.second);
}

TEST_F(PlayerBuildSettings, TypeTreeNamesTheMapsAndHashBytes)
{
    TypeTree tree;
    GenerateTypeTree(*m_Settings, tree, 0);
    std::string dump = DumpTree(tree);
    // The search has no newline at the end, so a name may match as a prefix. A failure prints the
    // whole dump.
    for (const char* text : {"map runtimeClassHashes", "pair data", "Hash128 second", "UInt8 bytes[15]",
                             "bool reservedFlag7", "string reservedText", "vector levels"})
        EXPECT_NE(dump.find(text), std::string::npos) << text << "\n" << dump;
}
}  // namespace
