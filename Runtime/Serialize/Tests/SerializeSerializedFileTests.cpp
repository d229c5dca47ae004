/*
 * Describes serialized files in memory, has the test writer turn them into bytes, and checks what
 * the reader makes of them, from intact files in the accepted formats to damaged ones. Open hands
 * the bytes straight to a SerializedAssetFile, for tests of headers, tables and stored layouts;
 * other tests load through m_Manager and call Integrate before looking at the live objects.
 * Several tests patch header fields by offset: metadata size at 0, file size at 4, format at 8,
 * data offset at 12 and, in format 15, the endianness byte at 16. These header numbers are
 * big-endian even in little-endian files.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "Runtime/Serialize/Tests/SerializedFileTestFixture.h"

namespace
{
// A file that opens is kept in m_Opened and released in TearDown, so the pointer Open returns
// stays usable to the end of the test and must not be released by it.
class SerializeSerializedFile : public SerializedFileFixture
{
protected:
    // Opens the bytes the way the persistent manager opens a file of its own;
    // null when the file is rejected, the reason in result.
    SerializedAssetFile* Open(const std::vector<uint8_t>& bytes, int32_t options = 0,
                              SerializedFileOpenResult* result = nullptr)
    {
        // The "open" in the name matters: the engine-version case in RejectsDamagedFiles expects
        // the message to quote a path that begins with mem:/serialize-open.
        std::string path = PutFile("open" + std::to_string(m_Files.size()), bytes);
        SerializedAssetFile* file = SerializedAssetFile::Create();
        SerializedFileOpenResult opened =
            file->OpenForReading(path, nullptr, PersistentManager::kCacheBlockSize, options, 0, -1);
        if (result != nullptr)
            *result = opened;
        if (opened != SerializedFileOpenResult::kOk)
        {
            // A rejected file is released at once and never reaches m_Opened, so TearDown does not
            // release it a second time. The reason was stored before this branch, since rejection
            // is when callers need it.
            file->Release();
            return nullptr;
        }
        m_Opened.push_back(file);
        return file;
    }

    // One test asset (path id 1) and its stored layout.
    SerializedFileTestDescription OneAsset(uint32_t version, bool bigEndian = false, bool typeTrees = true)
    {
        // Callers change the result before writing it: types[0].tree for another stored layout,
        // objects[0].bytes for other data. Left as it is, the file holds the asset "one" with
        // value 1 under path id 1.
        SerializedFileTestDescription file;
        file.version = version;
        file.bigEndian = bigEndian;
        file.typeTrees = typeTrees;
        file.types.push_back(AssetType());
        file.objects.push_back(MakeTestAssetObject(1, MakeTestAssetRecord("one", 1, 0, 0)));
        return file;
    }
    void TearDown() override
    {
        for (SerializedAssetFile* file : m_Opened)
            file->Release();
        SerializedFileFixture::TearDown();
    }

    std::vector<SerializedAssetFile*> m_Opened;
};

// A reference as files before format 14 store it: 32-bit path ids.
struct OldReference
{
    int32_t m_FileID = 0;
    int32_t m_PathID = 0;
    static const char* GetTypeString() { return "PPtr<Object>"; }
    template <class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(m_FileID, "m_FileID");
        transfer.Transfer(m_PathID, "m_PathID");
    }
};

// A behaviour's stored fields, its script reference behind two others.
struct BehaviourRecord
{
    // Offsets matter here: m_GameObject takes 8 bytes, m_Enabled 1 and its padding 3, so m_Script
    // starts at 12 and ends at 20. An empty m_Text adds its 4-byte length, 24 in all.
    OldReference m_GameObject;
    uint8_t m_Enabled = 1;
    OldReference m_Script;
    std::string m_Text;
    template <class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(m_GameObject, "m_GameObject");
        transfer.Transfer(m_Enabled, "m_Enabled");
        transfer.Align();
        transfer.Transfer(m_Script, "m_Script");
        transfer.Transfer(m_Text, "m_Text");
    }
};

uint32_t BigEndianAt(const std::vector<uint8_t>& bytes, size_t at)
{
    // The casts come before the shifts because a byte of 0x80 or more, promoted to int, would be
    // shifted into the sign bit. The caller must make sure that four bytes exist from this
    // position on.
    return ((uint32_t)bytes[at] << 24) | ((uint32_t)bytes[at + 1] << 16) | ((uint32_t)bytes[at + 2] << 8) |
           bytes[at + 3];
}

void PutBigEndian(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    // Shifts of 24, 16, 8 and 0 put the most significant byte first, so 78 becomes 0, 0, 0, 78.
    // Bytes are overwritten in place; the vector does not grow.
    for (int i = 0; i < 4; ++i)
        bytes[at + (size_t)i] = (uint8_t)(value >> (24 - 8 * i));
}
}  // namespace

// Every accepted format in both byte orders, with and without stored layouts:
// the same two objects come back, with one reference inside the file and one
// through the external-reference table, read by the transfer kind the byte
// order calls for (the stored layout equals the running one).
TEST_F(SerializeSerializedFile, EveryFormatAndByteOrderReadsTheSameObjects)
{
    const uint32_t versions[] = {0, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    int caseNumber = 0;
    for (uint32_t version : versions)
    {
        for (int typeTrees = 1; typeTrees >= 0; --typeTrees)
        {
            // Before format 7 a file without stored layouts has no engine
            // version to pass the version check with.
            if (!typeTrees && version < 7)
                continue;
            for (int bigEndian = 0; bigEndian <= 1; ++bigEndian)
            {
                SCOPED_TRACE(testing::Message() << "format " << version << (typeTrees ? " trees" : " no trees")
                                                << (bigEndian ? " big-endian" : " little-endian"));
                // The number keeps paths apart between cases, so objects and instance ids of one
                // case are not mistaken for those of the next, although all go through the same
                // m_Manager.
                std::string name = "formats" + std::to_string(caseNumber++);
                std::string other = "mem:/serialize-" + name + "-other";
                SerializedFileTestDescription file = OneAsset(version, bigEndian != 0, typeTrees != 0);
                // The last two arguments are the reference: file 0 with path id 2 means the second
                // object of this same file, while file 1 with path id 5 on the next line means
                // object 5 in the first external file.
                file.objects[0] = MakeTestAssetObject(1, MakeTestAssetRecord("first", 3, 0, 2));
                file.objects.push_back(MakeTestAssetObject(2, MakeTestAssetRecord("second", 4, 1, 5)));
                SerializedFileTestExternal external;
                external.path = other;
                file.externals.push_back(external);
                std::string path = PutFile(name, WriteSerializedFileForTests(file));

                dynamic_array<int32_t> ids(kMemTempAlloc);
                ASSERT_EQ(m_Manager->LoadWholeFileThreaded(path, nullptr, ids, 0, nullptr),
                          PersistentManager::kLoadSucceeded);
                Integrate();
                ASSERT_EQ(ids.size(), 2u);
                SerializeTestAsset* first = Live(ids[0]);
                SerializeTestAsset* second = Live(ids[1]);
                ASSERT_NE(first, nullptr);
                ASSERT_NE(second, nullptr);
                EXPECT_STREQ(first->readKind, bigEndian ? "swapped" : "stream");
                EXPECT_EQ(first->data.m_Name, "first");
                EXPECT_EQ(first->data.m_Value, 3);
                EXPECT_EQ(first->data.m_Scale, 5.0f);
                EXPECT_EQ(first->data.m_Flag, 1);
                EXPECT_EQ(first->data.m_Numbers, (std::vector<int32_t>{3, -3, 7}));
                EXPECT_EQ(first->data.m_Other.GetInstanceID(), ids[1]);
                // Nothing is stored under the other path. The reference is still expected to
                // resolve to the instance id the manager gives that path with path id 5, without
                // the target being loaded.
                EXPECT_EQ(second->data.m_Other.GetInstanceID(), m_Manager->FileObjectKeyToInstanceID(other, 5));
                EXPECT_EQ(first->afterLoadCount, 1);
                EXPECT_EQ(first->afterLoadMode, 3);
                EXPECT_TRUE(first->IsPersistent());
            }
        }
    }
}

// The two stored-layout forms keep what each stores: the recursive form of
// format 3 has no indices and no meta flags, and old type names are renamed
// when the recursive form is read.
TEST_F(SerializeSerializedFile, StoredLayoutsKeepWhatTheirFormStores)
{
    // The layout uses the old type name SInt32 and a flag that is not zero, so both a rename and a
    // lost flag can be seen. The object's 4 bytes further down match its one field.
    TypeTree renamed;
    renamed.SetTypeName(renamed.Root(), "TextAsset");
    renamed.SetFieldName(renamed.Root(), "Base");
    TypeTreeIterator child = renamed.AddChild(renamed.Root());
    renamed.SetTypeName(child, "SInt32");
    renamed.SetFieldName(child, "m_Value");
    renamed.GetNode(child).m_ByteSize = 4;
    renamed.GetNode(child).m_MetaFlag = MetaFlag::AlignAfter;

    struct Case
    {
        uint32_t version;
        bool indicesAndFlagsKept;
        const char* childType;
    };
    // The form does not follow the order of the numbers: 11 uses the recursive form and renames
    // SInt32 to int, while 10 and 15 use the other form and give the name back as stored. Format 3
    // is the one case where the index comes back as -1 and the flag as 0.
    const Case cases[] = {
        {3, false, "int"}, {9, true, "int"}, {11, true, "int"}, {10, true, "SInt32"}, {15, true, "SInt32"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.version);
        SerializedFileTestDescription file = OneAsset(c.version);
        file.types[0].tree = &renamed;
        file.objects[0].bytes.assign(4, 0);
        SerializedAssetFile* opened = Open(WriteSerializedFileForTests(file));
        ASSERT_NE(opened, nullptr);
        const TypeTree* tree = opened->StoredTreeOfPathID(1);
        ASSERT_NE(tree, nullptr);
        ASSERT_EQ(tree->GetNodeCount(), 2u);
        TypeTreeIterator read = tree->Root().FirstChild();
        EXPECT_STREQ(tree->Root().GetTypeName(), "TextAsset");
        EXPECT_STREQ(read.GetFieldName(), "m_Value");
        EXPECT_STREQ(read.GetTypeName(), c.childType);
        EXPECT_EQ(read.GetNode().m_Level, 1);
        EXPECT_EQ(read.GetNode().m_ByteSize, 4);
        EXPECT_EQ(read.GetNode().m_Index, c.indicesAndFlagsKept ? renamed.GetNode(child).m_Index : -1);
        EXPECT_EQ(read.GetNode().m_MetaFlag, c.indicesAndFlagsKept ? (uint32_t)MetaFlag::AlignAfter : 0u);
    }
}

// Two small files written out byte by byte against the writer's output.
TEST_F(SerializeSerializedFile, WriterMatchesFilesWrittenByHand)
{
    // Format 15, little-endian, no stored layouts: the path id is aligned
    // to 4 from the start of the metadata (offset 44, after the count at 37).
    const std::vector<uint8_t> format15 = {
        0,   0,   0,   78,  0,   0,   0,   116, 0,  0, 0, 15, 0,  0, 0,    112,  0, 0, 0, 0,  // header
        '7', '.', '1', '.', '3', 'f', '1', 0,   9,  0, 0, 0,                                  // version, platform
        0,   1,   0,   0,   0,   49,  0,   0,   0,                                            // no trees, 1 type: 49
        0,   0,   0,   0,   0,   0,   0,   0,   0,  0, 0, 0,  0,  0, 0,    0,                 // type hash
        1,   0,   0,   0,   0,   0,   0,                                                      // 1 object, padding
        1,   0,   0,   0,   0,   0,   0,   0,                                                 // path id 1
        0,   0,   0,   0,   4,   0,   0,   0,   49, 0, 0, 0,  49, 0, 0xFF, 0xFF, 0,  // start, size, type, class
        0,   0,   0,   0,   0,   0,   0,   0,   0,                                   // no scripts, externals; ""
        0,   0,   0,   0,   0,   0,   0,   0,   0,  0, 0, 0,  0,  0,                 // to the data offset
        1,   2,   3,   4};
    // Format 9, big-endian, with a recursive stored layout of two nodes.
    const std::vector<uint8_t> format9 = {
        0,   0,   0,    128,  0,   0,   0,   164, 0,   0,   0,   9,   0,   0,   0,   160, 1, 0, 0, 0,  // header
        '7', '.', '1',  '.',  '3', 'f', '1', 0,   0,   0,   0,   9,   0,   0,   0,   1,   0, 0, 0, 49,
        'T', 'e', 'x',  't',  'A', 's', 's', 'e', 't', 0,   'B', 'a', 's', 'e', 0,  // root
        0,   0,   0,    4,    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   1,   0, 0, 0, 0,
        0,   0,   0,    1,    'i', 'n', 't', 0,   'm', '_', 'V', 'a', 'l', 'u', 'e', 0,  // child
        0,   0,   0,    4,    0,   0,   0,   1,   0,   0,   0,   0,   0,   0,   0,   1,   0, 0, 0, 0,
        0,   0,   0,    0,    0,   0,   0,   0,  // skipped field
        0,   0,   0,    1,    0,   0,   0,   1,   0,   0,   0,   0,   0,   0,   0,   4,   0, 0, 0, 49,
        0,   49,  0xFF, 0xFF, 0,   0,   0,   0,   0,                 // no externals; ""
        0,   0,   0,    0,    0,   0,   0,   0,   0,   0,   0,   0,  // to the data offset
        0,   0,   0,    42};
    // Format 5: object data first, then the endianness byte and the metadata.
    const std::vector<uint8_t> format5 = {
        0,   0,   0,   109, 0,   0,   0,   133, 0,   0,    0,    5,   0,   0,   0,   0,   0,   0, 0,   0,  // header
        0,   0,   0,   0,  // to the first object
        0,                 // endianness
        1,   0,   0,   0,   49,  0,   0,   0,   'T', 'e',  'x',  't', 'A', 's', 's', 'e', 't', 0, 'B', 'a',
        's', 'e', 0,   0,   0,   0,   0,   0,   0,   0,    0,    0,   0,   0,   0,   1,   0,   0, 0,   0,
        0,   0,   0,   0,   0,   0,   0,   1,   0,   0,    0,    1,   0,   0,   0,   24,  0,   0, 0,   0,
        0,   0,   0,   49,  0,   0,   0,   49,  0,   0xFF, 0xFF, 1,   0,   0,   0,   1,   0,   0, 0,   2,
        0,   0,   0,   3,   0,   0,   0,   4,   0,   0,    0,    0,   0,   0,   0,  // GUID, type
        'o', 't', 'h', 'e', 'r', '.', 'a', 's', 's', 'e',  't',  0,   0};

    // These layouts have to repeat the bytes above field by field. In format9 each node's two
    // names are followed by its byte size, 4, and its index, 0 for the root and 1 for the child,
    // hence the explicit m_Index values.
    TypeTree twoNodes;
    twoNodes.SetTypeName(twoNodes.Root(), "TextAsset");
    twoNodes.SetFieldName(twoNodes.Root(), "Base");
    twoNodes.GetNode(twoNodes.Root()).m_ByteSize = 4;
    twoNodes.GetNode(twoNodes.Root()).m_Index = 0;
    TypeTreeIterator value = twoNodes.AddChild(twoNodes.Root());
    twoNodes.SetTypeName(value, "int");
    twoNodes.SetFieldName(value, "m_Value");
    twoNodes.GetNode(value).m_ByteSize = 4;
    twoNodes.GetNode(value).m_Index = 1;
    TypeTree rootOnly;
    rootOnly.SetTypeName(rootOnly.Root(), "TextAsset");
    rootOnly.SetFieldName(rootOnly.Root(), "Base");
    rootOnly.GetNode(rootOnly.Root()).m_ByteSize = 0;
    rootOnly.GetNode(rootOnly.Root()).m_Index = 0;

    // The header numbers can be checked by hand. Format 15: 20 bytes of header and 78 of metadata
    // end at 98, padding leads to the data at 112, and 4 bytes of data end at 116. Format 5: the
    // object data would start at 24, and 109 bytes of metadata, counted from the endianness byte
    // at 24, end at 133.
    SerializedFileTestDescription description15 = OneAsset(15, false, false);
    description15.objects[0].bytes = {1, 2, 3, 4};
    SerializedFileTestDescription description9 = OneAsset(9, true, true);
    description9.types[0].tree = &twoNodes;
    // A description holds object bytes in little-endian order. The expected file ends in 0, 0, 0,
    // 42, so the writer has to turn the value round for big-endian output.
    description9.objects[0].bytes = {42, 0, 0, 0};
    SerializedFileTestDescription description5 = OneAsset(5, false, true);
    description5.types[0].tree = &rootOnly;
    description5.objects[0].bytes.clear();
    SerializedFileTestExternal external;
    external.path = "other.asset";
    external.guid = GUID(1, 2, 3, 4);
    description5.externals.push_back(external);

    EXPECT_EQ(WriteSerializedFileForTests(description15), format15);
    EXPECT_EQ(WriteSerializedFileForTests(description9), format9);
    EXPECT_EQ(WriteSerializedFileForTests(description5), format5);

    // Reading starts from the hand-written arrays, so the reader is tested on bytes that do not
    // depend on the writer.
    SerializedAssetFile* opened = Open(format5);
    ASSERT_NE(opened, nullptr);
    ASSERT_EQ(opened->GetExternalReferenceCount(), 1u);
    // External references are counted from 1, like the file index in an object reference; 0 there
    // means the file itself.
    EXPECT_EQ(opened->GetExternalReference(1).path, "other.asset");
    EXPECT_TRUE(opened->GetExternalReference(1).guid == GUID(1, 2, 3, 4));
    opened = Open(format9);
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(opened->IsBigEndian());
    // The object table stores a start of 0 and the header a data offset of 160: the entry holds
    // their sum, a position in the whole file.
    EXPECT_EQ(opened->GetObjectEntry(0).byteStart, 160u);
}

// Damaged headers and metadata are rejected, with a message only where the
// format has one, and nothing else is logged.
TEST_F(SerializeSerializedFile, RejectsDamagedFiles)
{
    TypeTree wide;
    wide.SetTypeName(wide.Root(), "TextAsset");
    wide.SetFieldName(wide.Root(), "Base");
    for (int i = 0; i < 5001; ++i)
    {
        TypeTreeIterator child = wide.AddChild(wide.Root());
        wide.SetTypeName(child, "int");
        wide.SetFieldName(child, "x");
    }
    TypeTree deep;
    deep.SetTypeName(deep.Root(), "TextAsset");
    deep.SetFieldName(deep.Root(), "Base");
    TypeTreeIterator last = deep.Root();
    // The root is level 0 and the loop adds levels 1 to 50, a chain of single children that makes
    // 51 levels.
    for (int level = 1; level < 51; ++level)
    {
        last = deep.AddChild(last);
        deep.SetTypeName(last, "Inner");
        deep.SetFieldName(last, "inner");
    }
    auto withTree = [this](uint32_t version, const TypeTree& tree)
    {
        SerializedFileTestDescription file = OneAsset(version);
        file.types[0].tree = &tree;
        return WriteSerializedFileForTests(file);
    };
    // Blob trees with one node changed.
    auto blobWith = [this](std::function<void(TypeTree&)> damage)
    {
        // Rebuilt on each call before the damage is applied, so a node changed for one case is
        // intact for the next. The tree must last until the file is written, since the description
        // keeps a pointer to it.
        static TypeTree tree;
        GenerateSerializeTestAssetTree(tree);
        damage(tree);
        SerializedFileTestDescription file = OneAsset(15);
        file.types[0].tree = &tree;
        return WriteSerializedFileForTests(file);
    };
    auto patched = [](SerializedFileTestDescription file, std::function<void(std::vector<uint8_t>&)> damage)
    {
        std::vector<uint8_t> bytes = WriteSerializedFileForTests(file);
        damage(bytes);
        return bytes;
    };
    const char* kHeaderInvalid = "Fatal error while reading file. Header is invalid!";

    typedef SerializedFileOpenResult Result;
    // The text in what also selects the engine-version case in the loop below, so the two
    // spellings must agree. A null error means that nothing may be logged, apart from that one
    // case, whose message contains a path.
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        Result reason;
        const char* error;
    };
    SerializedFileTestDescription v15 = OneAsset(15);
    SerializedFileTestDescription v8 = OneAsset(8);
    SerializedFileTestDescription wrongPlatform = OneAsset(15);
    wrongPlatform.targetPlatform = 5;
    SerializedFileTestDescription oldEngine = OneAsset(15, false, false);
    oldEngine.engineVersion = "7.1.2f1";
    SerializedFileTestDescription unordered = OneAsset(15);
    unordered.objects.push_back(unordered.objects[0]);
    SerializedFileTestDescription duplicateType = OneAsset(15);
    duplicateType.types.push_back(duplicateType.types[0]);
    SerializedFileTestDescription badScriptIndex = OneAsset(15);
    // No script types exist in this file, so even index 0 is out of range. The format 11 file
    // below has a table of one entry and uses index 1, the first position past it.
    badScriptIndex.objects[0].scriptTypeIndex = 0;
    SerializedFileTestDescription badScriptIndexOld = OneAsset(11);
    badScriptIndexOld.scriptTypes.push_back(ScriptTypeReference{0, 9});
    badScriptIndexOld.objects[0].scriptTypeIndex = 1;

    // The patches aim at single fields. A metadata size of 10 covers the 8-byte engine version and
    // 2 of the 4 bytes of the build target. Taking 3 from the full size drops the final empty
    // string and 2 bytes of the external count. The negative child count goes to offset 75, just
    // after the root's names of 10 and 5 bytes and its five numbers.
    const Case cases[] = {
        {"19 readable bytes", std::vector<uint8_t>(19, 0), Result::kTooSmall, nullptr},
        {"format 1", patched(v15, [](std::vector<uint8_t>& b) { PutBigEndian(b, 8, 1); }),
         Result::kUnsupportedVersion, nullptr},
        {"format 16", patched(v15, [](std::vector<uint8_t>& b) { PutBigEndian(b, 8, 16); }),
         Result::kUnsupportedVersion, nullptr},
        {"metadata size of all ones", patched(v15, [](std::vector<uint8_t>& b) { PutBigEndian(b, 0, ~0u); }),
         Result::kBadHeader, nullptr},
        {"metadata beyond the file", patched(v15, [](std::vector<uint8_t>& b) { PutBigEndian(b, 0, 1u << 30); }),
         Result::kBadHeader, nullptr},
        {"format 8 metadata larger than the file",
         patched(v8, [](std::vector<uint8_t>& b) { PutBigEndian(b, 0, BigEndianAt(b, 4) + 1); }),
         Result::kBadHeader, nullptr},
        {"format 8 empty metadata", patched(v8, [](std::vector<uint8_t>& b) { PutBigEndian(b, 0, 0); }),
         Result::kBadHeader, nullptr},
        {"file size beyond the readable size",
         patched(v15, [](std::vector<uint8_t>& b) { PutBigEndian(b, 4, BigEndianAt(b, 4) + 1); }),
         Result::kBadHeader, nullptr},
        {"data offset beyond the file size",
         patched(v15, [](std::vector<uint8_t>& b) { PutBigEndian(b, 12, BigEndianAt(b, 4) + 1); }),
         Result::kBadHeader, nullptr},
        {"endianness 2", patched(v15, [](std::vector<uint8_t>& b) { b[16] = 2; }), Result::kBadHeader, nullptr},
        // The engine version takes 8 bytes, the build target 4.
        {"metadata cut inside the build target", patched(v15, [](std::vector<uint8_t>& b) { PutBigEndian(b, 0, 10); }),
         Result::kTruncatedMetadata, nullptr},
        // The metadata ends with the external count and an empty string.
        {"metadata cut inside the external count",
         patched(v15, [](std::vector<uint8_t>& b) { PutBigEndian(b, 0, BigEndianAt(b, 0) - 3); }),
         Result::kBadExternalReferences, nullptr},
        {"object beyond the file",
         patched(v15,
                 [](std::vector<uint8_t>& b)
                 {
                     // The stored file size and the real one both shrink by a byte, so the header
                     // remains consistent and the check that fails is the one on the object, which
                     // now ends one byte past the file.
                     PutBigEndian(b, 4, (uint32_t)b.size() - 1);
                     b.pop_back();
                 }),
         Result::kBadObjectTable, nullptr},
        {"target platform 5", WriteSerializedFileForTests(wrongPlatform), Result::kWrongTargetPlatform,
         "The file can not be loaded because it was created for another build target that is not compatible with "
         "this platform."},
        {"engine version 7.1.2f1", WriteSerializedFileForTests(oldEngine),
         Result::kEngineVersionMismatch, nullptr /* checked below with its path */},
        {"path ids not ascending", WriteSerializedFileForTests(unordered), Result::kBadObjectTable, nullptr},
        {"one type stored twice", WriteSerializedFileForTests(duplicateType), Result::kBadTypeTree, nullptr},
        {"script-type index without a table", WriteSerializedFileForTests(badScriptIndex),
         Result::kBadScriptTypes, nullptr},
        {"script-type index beyond the table", WriteSerializedFileForTests(badScriptIndexOld),
         Result::kBadScriptTypes, nullptr},
        {"5001 children", withTree(9, wide), Result::kBadTypeTree, kHeaderInvalid},
        {"51 levels", withTree(11, deep), Result::kBadTypeTree, kHeaderInvalid},
        {"negative child count",
         patched(OneAsset(9),
                 [](std::vector<uint8_t>& b)
                 {
                     // The root's child count: after the engine version, platform,
                     // type count, type key, two names and five numbers.
                     PutBigEndian(b, 20 + 8 + 4 + 4 + 4 + 10 + 5 + 20, 0xFFFFFFFFu);
                 }),
         Result::kBadTypeTree, kHeaderInvalid},
        {"blob root below level 0", blobWith([](TypeTree& t) { t.GetNode(t.Root()).m_Level = 1; }),
         Result::kBadTypeTree, nullptr},
        {"blob level jump", blobWith([](TypeTree& t) { t.GetNode(TypeTreeIterator(&t, 2)).m_Level = 3; }),
         Result::kBadTypeTree, nullptr},
        {"blob second root",
         blobWith([](TypeTree& t) { t.GetNode(TypeTreeIterator(&t, (uint32_t)t.GetNodeCount() - 1)).m_Level = 0; }),
         Result::kBadTypeTree, nullptr},
        {"blob name outside the strings",
         blobWith([](TypeTree& t) { t.GetNode(TypeTreeIterator(&t, 1)).m_NameStrOffset = 0x7FFF; }),
         Result::kBadTypeTree, nullptr},
        {"blob name outside the common strings",
         blobWith([](TypeTree& t) { t.GetNode(TypeTreeIterator(&t, 1)).m_TypeStrOffset = 0x80000000u | 5000; }),
         Result::kBadTypeTree, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        BaseClassesLogCapture log;
        Result reason = Result::kOk;
        EXPECT_EQ(Open(c.bytes, 0, &reason), nullptr);
        EXPECT_EQ(reason, c.reason);
        if (std::strcmp(c.what, "engine version 7.1.2f1") == 0)
        {
            ASSERT_EQ(log.Errors().size(), 1u);
            // The path holds a number that depends on the size of m_Files, so the start of the
            // message and the part after the path are compared separately. Here rfind with
            // position 0 tests for a prefix.
            EXPECT_EQ(log.Errors()[0].rfind("Invalid serialized file version. File: \"mem:/serialize-open", 0), 0u);
            EXPECT_NE(log.Errors()[0].find("\". Expected version: 7.1.3f1. Actual version: 7.1.2f1."),
                      std::string::npos);
        }
        else if (c.error != nullptr)
            EXPECT_EQ(log.Errors(), std::vector<std::string>{c.error});
        else
            EXPECT_TRUE(log.Errors().empty()) << log.Errors()[0];
    }

    // Exactly the limits are accepted.
    TypeTree widest;
    widest.SetTypeName(widest.Root(), "TextAsset");
    widest.SetFieldName(widest.Root(), "Base");
    for (int i = 0; i < 5000; ++i)
    {
        TypeTreeIterator child = widest.AddChild(widest.Root());
        widest.SetTypeName(child, "int");
        widest.SetFieldName(child, "x");
    }
    EXPECT_NE(Open(withTree(9, widest)), nullptr);
    // A file of no objects may end where its metadata does.
    SerializedFileTestDescription empty = OneAsset(15);
    empty.objects.clear();
    std::vector<uint8_t> tight = WriteSerializedFileForTests(empty);
    // The metadata of format 15 starts right after the 20-byte header. The padding up to the data
    // offset is cut away, and the file size and the data offset are both moved to the new end. A
    // data offset equal to the file size is allowed; one byte beyond it is a rejected case above.
    const uint32_t metadataEnd = 20 + BigEndianAt(tight, 0);
    tight.resize(metadataEnd);
    PutBigEndian(tight, 4, metadataEnd);
    PutBigEndian(tight, 12, metadataEnd);
    EXPECT_NE(Open(tight), nullptr);

    // Every cut of the metadata before its final string is rejected.
    std::vector<uint8_t> whole = WriteSerializedFileForTests(v15);
    uint32_t metadataSize = BigEndianAt(whole, 0);
    // The last size tried is two short of the full one: the final byte is the empty string's
    // terminator, and a cut that loses just that byte is left out. With 78 bytes of metadata,
    // sizes 0 to 76 would be tried. Adding 1 to size rather than subtracting from metadataSize
    // keeps the unsigned numbers from wrapping.
    for (uint32_t size = 0; size + 1 < metadataSize; ++size)
    {
        // The bytes behind the cut stay in place, so the reader must stop at the stated metadata
        // size although more could be read.
        std::vector<uint8_t> cut = whole;
        PutBigEndian(cut, 0, size);
        EXPECT_EQ(Open(cut), nullptr) << size;
    }
}

TEST_F(SerializeSerializedFile, EngineVersionIsCheckedOnlyForFilesWithoutLayouts)
{
    struct Case
    {
        const char* version;
        bool typeTrees;
        bool objects;
        int32_t options;
        bool accepted;
    };
    // A number after a line break takes the place of the text comparison: "anything\n2" passes,
    // while "7.1.3f1\n3" fails although its text matches. Plain "7.1.3f2" fails, but passes with
    // stored layouts, with no objects, or with BuiltinResources.
    const Case cases[] = {
        {"7.1.3f1", false, true, 0, true},     {"7.1.3f1\n2", false, true, 0, true},
        {"anything\n2", false, true, 0, true}, {"7.1.3f1\n3", false, true, 0, false},
        {"7.1.3f2", false, true, 0, false},    {"7.1.3f2", true, true, 0, true},
        {"7.1.3f2", false, false, 0, true},    {"7.1.3f2", false, true, SerializedFileOption::BuiltinResources, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.version);
        SerializedFileTestDescription file = OneAsset(15, false, c.typeTrees);
        file.engineVersion = c.version;
        if (!c.objects)
            file.objects.clear();
        BaseClassesLogCapture log;
        EXPECT_EQ(Open(WriteSerializedFileForTests(file), c.options) != nullptr, c.accepted);
        EXPECT_EQ(log.Errors().size(), c.accepted ? 0u : 1u);
    }
}

// Old class ids and the terrain that was a built-in script become the
// current classes.
TEST_F(SerializeSerializedFile, ClassIDsAreRewrittenAfterReading)
{
    SerializedFileTestDescription file = OneAsset(15, false, false);
    file.objects.clear();
    // Objects 1, 2, 3 and 8 are behaviours of class 114 with indices into the script types below.
    // The other four test plain id changes: 241 to 240, 243 to 273, 245 to 272 and 1012 to 1011.
    // Their 0xFFFF is -1 in 16 bits, meaning no script type.
    const uint16_t classIDs[] = {114, 114, 114, 241, 243, 245, 1012, 114};
    const uint16_t scriptIndices[] = {0, 1, 2, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 3};
    for (int i = 0; i < 8; ++i)
    {
        SerializedFileTestObject object;
        object.pathID = i + 1;
        object.typeKey = classIDs[i];
        object.classID = classIDs[i];
        object.scriptTypeIndex = scriptIndices[i];
        file.objects.push_back(object);
    }
    SerializedFileTestExternal byPath;
    byPath.path = "library/vantu default resources";
    SerializedFileTestExternal byGUID;
    byGUID.path = "elsewhere";
    // The path matches nothing the rewrite looks for, so this file can be recognized by its GUID
    // alone.
    byGUID.guid = GUID(0, 0, 14, 0);
    SerializedFileTestExternal other;
    other.path = "library/other resources";
    file.externals = {byPath, byGUID, other};
    // The first number picks the external file, counted from 1. Entries 0 and 1 name object 12000
    // in the files recognized by path and by GUID, so their behaviours become class 218 and lose
    // the script index. Entry 2 has the right object in another file and entry 3 the right file
    // with object 11999, so both stay 114.
    file.scriptTypes = {{1, 12000}, {2, 12000}, {3, 12000}, {1, 11999}};

    SerializedAssetFile* opened = Open(WriteSerializedFileForTests(file));
    ASSERT_NE(opened, nullptr);
    const int expectedClass[] = {218, 218, 114, 240, 273, 272, 1011, 114};
    const int expectedScript[] = {-1, -1, 2, -1, -1, -1, -1, 3};
    for (int i = 0; i < 8; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(opened->ClassIDOfPathID(i + 1), expectedClass[i]);
        EXPECT_EQ(opened->GetObjectEntry((size_t)i).scriptTypeIndex, expectedScript[i]);
    }
}

// Formats up to 10 find each behaviour's script in its bytes, at the offset
// of "m_Script" in the stored layout.
TEST_F(SerializeSerializedFile, OldFormatsExtractScriptReferencesFromBehaviours)
{
    struct Variant
    {
        const char* what;
        bool textFirst;
        bool withTree;
        bool accepted;
        bool scriptEndsTheBytes;
    };
    const Variant variants[] = {{"fixed fields before m_Script", false, true, true, false},
                                {"a string before m_Script", true, true, false, false},
                                {"no stored layout", false, false, false, false},
                                {"m_Script ending the object's bytes", false, true, true, true}};
    for (const Variant& variant : variants)
    {
        SCOPED_TRACE(variant.what);
        BehaviourRecord record;
        TypeTree tree;
        GenerateRecordTree(record, "ScriptBehaviour", tree);
        // Node 1 is the root's first child, m_GameObject. With its size set to -1, the offset of
        // m_Script can no longer be summed from the sizes before it, and the file is rejected
        // although the object's bytes are unchanged.
        if (variant.textFirst)
        {
            // A variable-size field ahead of the reference: the string node
            // moved to the front.
            tree.GetNode(TypeTreeIterator(&tree, 1)).m_ByteSize = -1;
        }
        for (int bigEndian = 0; bigEndian <= 1; ++bigEndian)
        {
            SerializedFileTestDescription file;
            file.version = 10;
            file.bigEndian = bigEndian != 0;
            SerializedFileTestType type;
            type.typeKey = 114;
            type.tree = &tree;
            if (variant.withTree)
                file.types.push_back(type);
            else
                file.types.push_back(AssetType());
            for (int i = 0; i < 3; ++i)
            {
                // The first two objects name script 30 in the file itself, the third script 7 in
                // external file 1. Equal references are merged: two script types result, index 0
                // shared by objects 1 and 2, index 1 for object 3.
                record.m_Script.m_FileID = i == 2 ? 1 : 0;
                record.m_Script.m_PathID = i == 2 ? 7 : 30;
                SerializedFileTestObject object;
                object.pathID = i + 1;
                object.typeKey = 114;
                object.classID = 114;
                // This gives 24 bytes. The trimmed variant keeps 20, so the 8-byte reference at
                // offset 12 ends exactly with the object and still has to be accepted.
                object.bytes = SerializeWrite(record);
                // Without the empty m_Text's 4-byte length.
                if (variant.scriptEndsTheBytes)
                    object.bytes.resize(object.bytes.size() - 4);
                file.objects.push_back(object);
            }
            BaseClassesLogCapture log;
            SerializedAssetFile* opened = Open(WriteSerializedFileForTests(file));
            ASSERT_EQ(opened != nullptr, variant.accepted);
            if (!variant.accepted)
            {
                EXPECT_EQ(log.Errors(), std::vector<std::string>{"Script extraction failure"});
                continue;
            }
            ASSERT_EQ(opened->GetScriptTypeCount(), 2u);
            EXPECT_EQ(opened->GetScriptType(0).fileIndex, 0);
            EXPECT_EQ(opened->GetScriptType(0).pathID, 30);
            EXPECT_EQ(opened->GetScriptType(1).fileIndex, 1);
            EXPECT_EQ(opened->GetScriptType(1).pathID, 7);
            EXPECT_EQ(opened->GetObjectEntry(1).scriptTypeIndex, 0);
            EXPECT_EQ(opened->GetObjectEntry(2).scriptTypeIndex, 1);
        }
    }
}

TEST_F(SerializeSerializedFile, LoadableIDsLeaveOutUnregisteredClasses)
{
    SerializedFileTestDescription file = OneAsset(15);
    // A copy with the same stored type and bytes, so apart from the path id the class id 7 is what
    // sets it apart. LargestPathID still counts the object that the list leaves out.
    SerializedFileTestObject unknown = file.objects[0];
    unknown.pathID = 2;
    unknown.classID = 7;
    file.objects.push_back(unknown);
    SerializedAssetFile* opened = Open(WriteSerializedFileForTests(file));
    ASSERT_NE(opened, nullptr);
    dynamic_array<int64_t> ids(kMemTempAlloc);
    opened->ListLoadablePathIDs(ids);
    EXPECT_EQ(std::vector<int64_t>(ids.begin(), ids.end()), std::vector<int64_t>{1});
    EXPECT_EQ(opened->LargestPathID(), 2);
}

// Found by fuzzing: a stored array whose elements take no bytes, with a
// count of billions, is skipped at once when safe read looks past it.
TEST_F(SerializeSerializedFile, ArraysOfEmptyElementsAreSkippedAtOnce)
{
    TypeTree tree;
    tree.SetTypeName(tree.Root(), "TextAsset");
    tree.SetFieldName(tree.Root(), "Base");
    TypeTreeIterator array = tree.AddChild(tree.Root());
    tree.SetTypeName(array, "Array");
    tree.SetFieldName(array, "Array");
    // An array node has two children in this order, the count and then the element. The element
    // below gets neither a size nor children, so it stores no bytes.
    tree.GetNode(array).m_IsArray = 1;
    TypeTreeIterator size = tree.AddChild(array);
    tree.SetTypeName(size, "int");
    tree.SetFieldName(size, "size");
    tree.GetNode(size).m_ByteSize = 4;
    TypeTreeIterator element = tree.AddChild(array);
    tree.SetTypeName(element, "Empty");
    tree.SetFieldName(element, "data");

    SerializedFileTestDescription file = OneAsset(15);
    file.types[0].tree = &tree;
    // Read as unsigned, the count is 4294967295, and no element bytes follow. Stepping through the
    // elements one by one would take that many rounds.
    file.objects[0].bytes = {0xFF, 0xFF, 0xFF, 0xFF};
    std::string path = PutFile("empty-elements", WriteSerializedFileForTests(file));
    dynamic_array<int32_t> ids(kMemTempAlloc);
    ASSERT_EQ(m_Manager->LoadWholeFileThreaded(path, nullptr, ids, 0, nullptr), PersistentManager::kLoadSucceeded);
    Integrate();
    ASSERT_EQ(ids.size(), 1u);
    ASSERT_NE(Live(ids[0]), nullptr);
    // The stored layout differs from the running one, so the object goes through safe read, and it
    // still becomes live although none of its fields are stored.
    EXPECT_STREQ(Live(ids[0])->readKind, "safe");
}
