/*
 * Checks how an AssetBundle is looked up, stored, read back, registered and walked for preloading,
 * and how an AssetBundleManifest keeps its tables. Most tests fill a live object's fields by hand,
 * write it to bytes, read those bytes into a second object and compare. Expected layouts are
 * assembled with the Put helpers, so a change in field order or padding shows up as a byte
 * difference. Registry tests fill in the bundle first and then call OnAfterLoad, after which the
 * registry finds it by name, by scene or as a dependency. The registry is shared by the whole
 * process, so bundles must be destroyed for their names and scenes to become free again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Files/DownloadCache.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileSystemSetup.h"
#include "Runtime/Files/Tests/WebArchiveTestWriter.h"
#include "Runtime/Files/WebArchiveStream.h"
#include "Runtime/Managers/Tests/ManagersTestSupport.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/ScriptingTestSupport.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Player/AssetBundle.h"
#include "Runtime/Player/AssetBundleManifest.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
// Gives one "type name" line per node, in node order. Callers search for "type name" plus the
// newline, so a field name has to match to its end. The start is not anchored: "int x" would also
// be found inside "unsigned int x".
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

// Appends the four bytes in the host's own order and adds no padding, so the buffer has to be
// aligned already if the layout needs it.
void Put32(std::vector<uint8_t>& bytes, int32_t value)
{
    uint8_t raw[4];
    std::memcpy(raw, &value, 4);
    bytes.insert(bytes.end(), raw, raw + 4);
}

// A reference as the stream keeps it outside a file: the id, then a zero path id.
void PutReference(std::vector<uint8_t>& bytes, int32_t id)
{
    // Twelve bytes in all: four for the id and eight zero bytes written as two ints.
    Put32(bytes, id);
    Put32(bytes, 0);
    Put32(bytes, 0);
}

// The length counts the text alone, without the padding. Padding is measured from the start of the
// buffer, so the buffer must begin where the stream does. "level" takes 4 + 5 bytes and then 3
// zeros, 12 in all; an empty string is just its zero length.
void PutString(std::vector<uint8_t>& bytes, const std::string& text)
{
    Put32(bytes, (int32_t)text.size());
    bytes.insert(bytes.end(), text.begin(), text.end());
    while (bytes.size() % 4 != 0)
        bytes.push_back(0);
}

// The arguments run slice start, slice length, asset id. The slice refers to positions in the
// owning bundle's m_PreloadTable, not to ids.
AssetInfo Info(int32_t index, int32_t size, int32_t asset)
{
    AssetInfo info;
    info.preloadIndex = index;
    info.preloadSize = size;
    info.asset = PPtr<Object>(asset);
    return info;
}

// The layouts older data was written in, read into today's bundle.
struct BundleVersionOne
{
    // In this layout the container maps a name straight to a reference. There is no preload table,
    // so no entry has a slice.
    std::string m_Name;
    std::multimap<std::string, PPtr<Object>> m_Container;
    PPtr<Object> m_MainAsset;
    template <class T>
    void Transfer(T& transfer)
    {
        // The version ends up in the generated type tree, where the bundle's reading code can tell
        // this layout from the current one. The field names matter as much, because the safe
        // reader matches stored fields by name.
        transfer.SetVersion(1);
        transfer.Transfer(m_Name, "m_Name");
        transfer.Align();
        transfer.Transfer(m_Container, "m_Container");
        transfer.Transfer(m_MainAsset, "m_MainAsset");
    }
};

// Has the preload table and slices, but no m_RuntimeCompatibility between the main asset and the
// bundle name, which is where the current layout stores it.
struct BundleVersionTwo
{
    std::string m_Name;
    std::vector<PPtr<Object>> m_PreloadTable;
    std::multimap<std::string, AssetInfo> m_Container;
    AssetInfo m_MainAsset;
    std::string m_AssetBundleName;
    std::vector<std::string> m_Dependencies;
    bool m_IsStreamedSceneAssetBundle = false;
    template <class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_Name, "m_Name");
        transfer.Align();
        transfer.Transfer(m_PreloadTable, "m_PreloadTable");
        transfer.Transfer(m_Container, "m_Container");
        transfer.Transfer(m_MainAsset, "m_MainAsset");
        transfer.Transfer(m_AssetBundleName, "m_AssetBundleName");
        transfer.Align();
        transfer.Transfer(m_Dependencies, "m_Dependencies");
        // The flag takes a single byte, so the Align after it fills up the last four-byte unit.
        transfer.Transfer(m_IsStreamedSceneAssetBundle, "m_IsStreamedSceneAssetBundle");
        transfer.Align();
    }
};

// Runs one Transfer method twice, first to describe the layout as a type tree and then to write
// the bytes, so the two can't disagree. The bundle is then read through that tree.
template <class Stored>
void SafeReadOldLayout(Stored& stored, Object& bundle)
{
    TypeTree tree;
    TypeTreeTransfer generate(tree, 0, &stored, (int32_t)sizeof(Stored));
    // The root carries the type name AssetBundle, so the old struct is presented as a stored
    // bundle and not under its own C++ name.
    generate.BeginTransfer("Base", "AssetBundle", &stored, 0);
    stored.Transfer(generate);
    generate.EndTransfer();
    std::vector<uint8_t> bytes = SerializeWrite(stored);
    SerializeTestBytes source(bytes, 8);
    SafeReadTransfer safe(tree.Root(), 0, bytes.size(), 0, kMemTempAlloc);
    // The reader is attached to the bytes before the transfer and closed with End after it. The
    // source object has to stay alive for that whole stretch.
    safe.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
    bundle.VirtualTransferSafeRead(safe);
    safe.GetCachedReader().End();
}

// Owns the objects a test makes, through raw pointers in m_Objects. A test that destroys one of
// them early must also take it out of the list, or TearDown destroys it a second time.
class PlayerAssetBundle : public testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureEngineClassesInitialized(); }
    void TearDown() override
    {
        for (Object* object : m_Objects)
            DestroySingleObject(object);
    }
    // Sets the bundle name but does not call OnAfterLoad. A test that needs the bundle in the
    // registry fills in its fields and makes that call itself.
    AssetBundle* MakeBundle(const char* name = "")
    {
        AssetBundle* bundle = MakeLiveObject<AssetBundle>();
        bundle->m_AssetBundleName = ConstString(name, kMemTempAlloc);
        m_Objects.push_back(bundle);
        return bundle;
    }
    std::vector<Object*> m_Objects;
};

// Collects the ids of a half-open iterator range in container order; an empty range gives an empty
// vector. The range points into the bundle's container, so it must be used before that container
// is cleared or destroyed.
std::vector<int32_t> Assets(AssetBundle::Range range)
{
    std::vector<int32_t> ids;
    for (auto it = range.first; it != range.second; ++it)
        ids.push_back(it->second.asset.GetInstanceID());
    return ids;
}

TEST_F(PlayerAssetBundle, FindsEntriesByPathOrBareName)
{
    AssetBundle* bundle = MakeBundle();
    // The ids are not in key order, so a result in insertion order can be told from one in key
    // order. Three keys share the bare name "wood" with different extensions, b/wood has none, and
    // dup/x.asset is held twice.
    const std::pair<const char*, int32_t> kKeys[] = {
        {"textures/wood.png", 1}, {"textures/stone.png", 2}, {"models/wood.fbx", 3}, {"b/wood", 4},
        {"a/wood.png", 5},        {"dup/x.asset", 6},        {"dup/x.asset", 7},     {"noext", 8},
    };
    for (const auto& key : kKeys)
        bundle->m_Container.insert(std::make_pair(std::string(key.first), Info(0, 0, key.second)));

    // Stored keys are lower case with forward slashes, while a query may use capitals and
    // backslashes. A query with an extension must match it, so "wood.psd" finds nothing. A path
    // must be complete, so "textures/wood" finds nothing either. The result is the range of one
    // key: "x" gives both dup/x.asset entries, but "wood" gives a/wood.png alone.
    const std::pair<const char*, std::vector<int32_t>> kCases[] = {
        {"Textures\\Wood.PNG", {1}},
        {"TEXTURES/stone.png", {2}},
        // A bare name takes the first key in key order that it names.
        {"wood", {5}},
        {"wood.png", {5}},
        {"Wood.FBX", {3}},
        {"stone", {2}},
        {"noext", {8}},
        {"x.asset", {6, 7}},
        {"x", {6, 7}},
        {"wood.psd", {}},
        {"textures/wood", {}},
        {"missing", {}},
        {"", {}},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(Assets(bundle->FindEntriesByName(c.first)), c.second) << c.first;
    // Key order is a/wood.png, b/wood, dup/x.asset twice, models/wood.fbx, noext,
    // textures/stone.png, textures/wood.png. Equal keys stay in insertion order, which keeps 6
    // ahead of 7.
    EXPECT_EQ(Assets(bundle->GetAllEntries()), (std::vector<int32_t>{5, 4, 6, 7, 3, 8, 2, 1}));
}

// A static method of the bundle-loading script fixture on (bundle, name, type
// name); a null name is passed as a null string.
std::string CallLoadsFromBundle(const char* method, AssetBundle& bundle, const char* name, const char* typeName)
{
    ScriptingInvocation call(FixtureMethod("LoadsFromBundle", method));
    call.arguments.AddObject(ScriptingWrapperFor(&bundle));
    // Arguments go by position, so a null name must still be added or the type name would move
    // into its place.
    if (name != nullptr)
        call.arguments.AddString(name);
    else
        call.arguments.AddObject(nullptr);
    call.arguments.AddString(typeName);
    ScriptingException* exception = nullptr;
    ScriptingObject* result = call.Invoke(&exception);
    // The script method hands back the exceptions it catches as text, which is how the cases can
    // expect messages. "uncaught" stands for one that escaped the method, and it matches no case.
    return exception != nullptr ? "uncaught" : ScriptingStringToUTF8(result);
}

TEST_F(PlayerAssetBundle, ScriptsLoadAssetsByNameAndType)
{
    ASSERT_TRUE(StartSharedScriptingRuntime());
    AssetBundle* bundle = MakeBundle("scripted");
    // Under the shared key an object of another class comes first.
    AssetBundle* other = MakeBundle();
    TextAsset* wood = MakeLiveObject<TextAsset>();
    TextAsset* stone = MakeLiveObject<TextAsset>();
    m_Objects.push_back(wood);
    m_Objects.push_back(stone);
    // Insertion order decides between these two equal keys. Asked for a TextAsset, Load has to
    // pass over the bundle in the first entry, while asked for Object it stops there.
    bundle->m_Container.insert(std::make_pair(std::string("textures/wood.png"), Info(0, 0, other->GetInstanceID())));
    bundle->m_Container.insert(std::make_pair(std::string("textures/wood.png"), Info(0, 0, wood->GetInstanceID())));
    bundle->m_Container.insert(std::make_pair(std::string("textures/stone.png"), Info(0, 0, stone->GetInstanceID())));
    // Instance ids are handed out at run time, so the expected strings are built from the live
    // objects.
    const std::string otherID = std::to_string(other->GetInstanceID());
    const std::string woodID = std::to_string(wood->GetInstanceID());
    const std::string stoneID = std::to_string(stone->GetInstanceID());

    struct Case
    {
        const char* method;
        const char* name;
        const char* type;
        std::string expected;
    };
    // Load refuses an empty name, but LoadAll takes it to mean the whole bundle. With type
    // TextAsset that drops the bundle entry and leaves stone before wood, since textures/stone.png
    // sorts first. A name without a match gives "null" from Load and an empty array from LoadAll.
    const Case cases[] = {
        {"Load", "Textures\\Wood.PNG", "TextAsset", woodID},
        {"Load", "Textures\\Wood.PNG", "Object", otherID},
        {"Load", "stone", "TextAsset", stoneID},
        {"Load", "wood.psd", "TextAsset", "null"},
        {"Load", nullptr, "TextAsset", "NullReferenceException: The input asset name cannot be null."},
        {"Load", "", "TextAsset", "ArgumentException: The input asset name cannot be empty."},
        {"Load", "stone", "none", "NullReferenceException: The input type cannot be null."},
        // Every match in entry order, in an array of the engine's base class.
        {"LoadAll", "textures/wood.png", "Object", "Object: " + otherID + " " + woodID},
        {"LoadAll", "", "TextAsset", "Object: " + stoneID + " " + woodID},
        {"LoadAll", "missing", "Object", "Object:"},
    };
    for (const Case& test : cases)
        EXPECT_EQ(CallLoadsFromBundle(test.method, *bundle, test.name, test.type), test.expected)
            << test.method << " " << (test.name != nullptr ? test.name : "(null)") << " " << test.type;

    // A destroyed bundle's wrapper refuses the call.
    ScriptingObject* wrapper = ScriptingWrapperFor(other);
    // The wrapper was fetched while the object was alive. The list entry goes before the object
    // does, so TearDown won't touch it again.
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), other));
    DestroySingleObject(other);
    ScriptingInvocation call(FixtureMethod("LoadsFromBundle", "Load"));
    call.arguments.AddObject(wrapper);
    call.arguments.AddString("stone");
    call.arguments.AddString("Object");
    ScriptingException* exception = nullptr;
    // rfind with position 0 can match only at the start, so this is a "starts with" check. The
    // rest of the message is left open.
    EXPECT_EQ(ScriptingStringToUTF8(call.Invoke(&exception)).rfind("NullReferenceException", 0), 0u);
}

TEST_F(PlayerAssetBundle, StreamLayoutRoundTripsAndTypeTreeNamesEveryField)
{
    // The values differ from field to field, so two fields written in the wrong order change the
    // bytes. Both slices fit the table of two: 0 + 2 and 1 + 1 each end at 2.
    AssetBundle* bundle = MakeBundle("level");
    bundle->SetName("b");
    bundle->m_PreloadTable.push_back(PPtr<Object>(5));
    bundle->m_PreloadTable.push_back(PPtr<Object>(6));
    bundle->m_Container.insert(std::make_pair(std::string("x"), Info(0, 2, 7)));
    bundle->m_MainAsset = Info(1, 1, 8);
    bundle->m_Dependencies.push_back(ConstString("dep", kMemTempAlloc));
    bundle->m_IsStreamedSceneAssetBundle = true;
    EXPECT_EQ(bundle->GetHideFlags(), 61);

    // The stored order is name, preload table, container, main asset, runtime compatibility,
    // bundle name, dependencies, scene flag. With these values it comes to 120 bytes: 8 + 28 + 32
    // + 20 + 4 + 12 + 12 + 4.
    std::vector<uint8_t> expected;
    PutString(expected, "b");
    Put32(expected, 2);
    PutReference(expected, 5);
    PutReference(expected, 6);
    Put32(expected, 1);
    PutString(expected, "x");
    Put32(expected, 0);
    Put32(expected, 2);
    PutReference(expected, 7);
    Put32(expected, 1);
    Put32(expected, 1);
    PutReference(expected, 8);
    // This is m_RuntimeCompatibility. The test never sets it, so a new bundle must already hold 1.
    Put32(expected, 1);
    PutString(expected, "level");
    Put32(expected, 1);
    PutString(expected, "dep");
    // The scene flag is one byte, followed by three bytes of padding.
    expected.insert(expected.end(), {1, 0, 0, 0});
    std::vector<uint8_t> bytes = WriteObjectBytes(*bundle);
    EXPECT_EQ(bytes, expected);

    AssetBundle* copy = MakeBundle();
    // Reading has to replace the container and not add to it. If this entry survived, both the
    // rewritten bytes and the size check would fail.
    copy->m_Container.insert(std::make_pair(std::string("stale"), AssetInfo()));
    ReadObjectBytes(*copy, bytes);
    EXPECT_EQ(WriteObjectBytes(*copy), bytes);
    EXPECT_EQ(std::string(copy->m_AssetBundleName.c_str()), "level");
    EXPECT_EQ(copy->m_Container.size(), 1u);

    TypeTree tree;
    GenerateTypeTree(*bundle, tree, 0);
    // Node 0 is the root. The current layout is version 3, which sets it apart from the two older
    // structs above.
    EXPECT_EQ(TypeTreeIterator(&tree, 0).GetNode().m_Version, 3);
    std::string dump = DumpTree(tree);
    for (const char* line :
         {"AssetBundle Base", "vector m_PreloadTable", "PPtr<Object> data", "map m_Container", "pair data",
          "string first", "AssetInfo second", "int preloadIndex", "int preloadSize", "PPtr<Object> asset",
          "AssetInfo m_MainAsset", "unsigned int m_RuntimeCompatibility", "string m_AssetBundleName",
          "vector m_Dependencies", "string data", "bool m_IsStreamedSceneAssetBundle"})
        EXPECT_NE(dump.find(std::string(line) + "\n"), std::string::npos) << line;
}

TEST_F(PlayerAssetBundle, SafeReadOfOlderVersions)
{
    BundleVersionOne one;
    one.m_Name = "old";
    one.m_Container.insert(std::make_pair(std::string("a.png"), PPtr<Object>(11)));
    one.m_Container.insert(std::make_pair(std::string("a.png"), PPtr<Object>(12)));
    one.m_MainAsset = PPtr<Object>(13);
    AssetBundle* first = MakeBundle("kept");
    // The preload table and the name "kept" are marks. Version one stores neither field, so both
    // must still be there after the read.
    first->m_PreloadTable.push_back(PPtr<Object>(99));
    SafeReadOldLayout(one, *first);
    EXPECT_STREQ(first->GetName(), "old");
    // A new bundle starts with 1 here, so 0 shows that reading old data sets the field instead of
    // leaving it alone.
    EXPECT_EQ(first->m_RuntimeCompatibility, 0u);
    EXPECT_EQ(Assets(first->FindEntriesByName("a")), (std::vector<int32_t>{11, 12}));
    // The old container had no slices, so each entry must come out with start 0 and length 0,
    // which names no preload assets.
    for (const auto& entry : first->m_Container)
        EXPECT_EQ(entry.second.preloadIndex + entry.second.preloadSize, 0);
    EXPECT_EQ(first->m_MainAsset.asset.GetInstanceID(), 13);
    EXPECT_EQ(first->m_MainAsset.preloadSize, 0);
    // Nothing else is read.
    EXPECT_STREQ(first->m_AssetBundleName.c_str(), "kept");
    EXPECT_EQ(first->m_PreloadTable.size(), 1u);

    BundleVersionTwo two;
    two.m_Name = "two";
    // Two table entries make both slices below valid: the container entry uses position 1 and the
    // main asset uses positions 0 and 1.
    two.m_PreloadTable = {PPtr<Object>(21), PPtr<Object>(22)};
    two.m_Container.insert(std::make_pair(std::string("b"), Info(1, 1, 23)));
    two.m_MainAsset = Info(0, 2, 24);
    two.m_AssetBundleName = "second";
    two.m_Dependencies = {"x", "y"};
    two.m_IsStreamedSceneAssetBundle = true;
    AssetBundle* second = MakeBundle();
    SafeReadOldLayout(two, *second);
    EXPECT_EQ(second->m_RuntimeCompatibility, 0u);
    EXPECT_STREQ(second->m_AssetBundleName.c_str(), "second");
    ASSERT_EQ(second->m_Dependencies.size(), 2u);
    EXPECT_STREQ(second->m_Dependencies[1].c_str(), "y");
    EXPECT_TRUE(second->m_IsStreamedSceneAssetBundle);
    EXPECT_EQ(Assets(second->FindEntriesByName("b")), std::vector<int32_t>{23});
    EXPECT_EQ(second->m_MainAsset.preloadSize, 2);
    EXPECT_EQ(second->m_PreloadTable.size(), 2u);
}

TEST_F(PlayerAssetBundle, ReadRefusesSlicesOutsideThePreloadTable)
{
    // When main is set, the slice goes into m_MainAsset; otherwise it goes into the single
    // container entry.
    struct Case
    {
        int32_t index, size;
        bool main;
        bool accepted;
    };
    // A slice is accepted when start and length are not negative and its end does not pass the
    // table's 2 entries. {2, 0} is empty and starts right at the end, so it passes, while {3, 0}
    // is refused although it is empty too. For {1, 2147483647} the sum does not fit in 32 signed
    // bits, so the check can't rely on adding them as int32.
    const Case kCases[] = {
        {0, 2, false, true},   {2, 0, false, true},           {1, 2, false, false}, {-1, 1, false, false},
        {0, -1, false, false}, {1, 2147483647, false, false}, {3, 0, false, false}, {0, 3, true, false},
    };
    AssetBundle* source = MakeBundle("slices");
    source->m_PreloadTable.push_back(PPtr<Object>(5));
    source->m_PreloadTable.push_back(PPtr<Object>(6));
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << c.index << " " << c.size << (c.main ? " main" : ""));
        // One source serves every case, so the previous entry must go first. With two entries the
        // size check of an accepted case would fail.
        source->m_Container.clear();
        // In a main case the container entry gets the valid slice (0, 1), so a refusal can come
        // only from the main asset. In the other cases the main asset has the valid empty slice.
        source->m_Container.insert(std::make_pair(std::string("x"), c.main ? Info(0, 1, 7) : Info(c.index, c.size, 7)));
        source->m_MainAsset = c.main ? Info(c.index, c.size, 8) : Info(0, 0, 8);
        std::vector<uint8_t> bytes = WriteObjectBytes(*source);

        AssetBundle* copy = MakeBundle();
        ConsoleCapture console;
        ReadObjectBytes(*copy, bytes);
        if (c.accepted)
        {
            EXPECT_EQ(copy->m_Container.size(), 1u);
            EXPECT_EQ(console.Text().find("preload"), std::string::npos);
        }
        else
        {
            // One bad slice discards the whole container, not just its own entry. The main asset's
            // slice is reset too, which the last case shows: it was stored with length 3 and must
            // come back as 0.
            EXPECT_TRUE(copy->m_Container.empty());
            EXPECT_EQ(copy->m_MainAsset.preloadSize, 0);
            EXPECT_NE(console.Text().find("lies outside its preload table of 2 entries"), std::string::npos);
        }
    }
}

TEST_F(PlayerAssetBundle, RegistryHoldsLoadedBundlesByNameAndScene)
{
    AssetBundleRegistry& registry = GetAssetBundleRegistry();
    AssetBundle* textures = MakeBundle("textures");
    textures->OnAfterLoad(0);
    AssetBundle* scenes = MakeBundle("scenes");
    scenes->m_IsStreamedSceneAssetBundle = true;
    // The scene name is the key's last part without its extension, here "level2".
    scenes->m_Container.insert(std::make_pair(std::string("assets/levels/level2.level"), AssetInfo()));
    // This name becomes the folder in the scene path. "CAB-12ab" and "level2" give
    // archive:/CAB-12ab/BuildPlayer-level2.
    scenes->SetSourceFileName("CAB-12ab");
    scenes->OnAfterLoad(0);
    EXPECT_EQ(registry.FindBundleByName("textures"), textures);
    EXPECT_EQ(registry.FindBundleByName("scenes"), scenes);
    // Bundle names are compared exactly: neither another case nor a shorter prefix finds "scenes".
    EXPECT_EQ(registry.FindBundleByName("Scenes"), nullptr);
    EXPECT_EQ(registry.FindBundleByName("scene"), nullptr);
    EXPECT_EQ(registry.GetStreamedScenePath("level2"), "archive:/CAB-12ab/BuildPlayer-level2");
    EXPECT_EQ(registry.GetStreamedScenePath("level3"), "");
    // A bundle without scenes adds no scene.
    textures->m_Container.insert(std::make_pair(std::string("other.level"), AssetInfo()));
    // Loading the same bundle a second time must not count as a name clash with itself; the
    // lookups further down still return it.
    textures->OnAfterLoad(0);
    EXPECT_EQ(registry.GetStreamedScenePath("other"), "");

    {
        ConsoleCapture console;
        // OnAfterLoad reports the clash on the console and leaves the first bundle registered. The
        // twin stays a live object that the test still has to destroy.
        AssetBundle* twin = MakeBundle("textures");
        twin->OnAfterLoad(0);
        EXPECT_NE(console.Text().find("The AssetBundle 'textures' can't be loaded because another AssetBundle with "
                                      "the same name is already loaded."),
                  std::string::npos);
        EXPECT_EQ(registry.FindBundleByName("textures"), textures);
        // The refused twin leaving takes nothing with it.
        DestroySingleObject(twin);
        // MakeBundle appended the twin last, so this removes exactly its pointer.
        m_Objects.pop_back();
        EXPECT_EQ(registry.FindBundleByName("textures"), textures);
    }

    DestroySingleObject(scenes);
    // The bundles were made in the order textures, scenes, and the twin is already gone, so index
    // 1 is the destroyed scenes bundle.
    m_Objects.erase(m_Objects.begin() + 1);
    EXPECT_EQ(registry.FindBundleByName("scenes"), nullptr);
    EXPECT_EQ(registry.GetStreamedScenePath("level2"), "");
}

TEST_F(PlayerAssetBundle, ACacheSourceNamesTheSceneFolderAndIsUnlockedOnRelease)
{
    std::string folder = std::filesystem::temp_directory_path().string() + "/vantu-bundle-XXXXXX";
    // mkdtemp replaces the X characters in the string itself, so folder holds the real path from
    // here on. It returns null on failure, and the test then stops before using the folder.
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    CreateFileSystem();
    SetCacheRoot(folder);
    DownloadCache& cache = GetDownloadCacheManager().GetCurrentCache();
    cache.WaitForIndex();
    cache.LockEntry(folder);

    // Made without MakeBundle, so it is not in m_Objects. The test destroys it below, and TearDown
    // knows nothing of it.
    AssetBundle* bundle = MakeLiveObject<AssetBundle>();
    bundle->m_AssetBundleName = ConstString("cached", kMemTempAlloc);
    bundle->m_IsStreamedSceneAssetBundle = true;
    bundle->m_Container.insert(std::make_pair(std::string("a/first.level"), AssetInfo()));
    // The lock goes to the bundle and the test never frees it. Destroying the bundle must end the
    // cache lock and remove the __lock file, which the checks below look for before and after.
    bundle->SetCacheEntryLock(
        VANTU_NEW(CacheEntryLock, kMemFile, folder, std::vector<std::string>{"BuildPlayer-first.dat", "other"}));
    bundle->OnAfterLoad(0);
    // The folder part matches the first listed file without its extension: BuildPlayer-first.dat
    // gives BuildPlayer-first. The last part is "BuildPlayer-" plus the scene name.
    EXPECT_EQ(GetAssetBundleRegistry().GetStreamedScenePath("first"), "archive:/BuildPlayer-first/BuildPlayer-first");
    EXPECT_TRUE(IsFileCreated(folder + "/__lock"));
    DestroySingleObject(bundle);
    EXPECT_FALSE(cache.IsLocked(folder));
    EXPECT_FALSE(IsFileCreated(folder + "/__lock"));
    std::filesystem::remove_all(folder);
}

TEST_F(PlayerAssetBundle, AMemoryArchiveSourceNamesTheSceneFolderInBothKinds)
{
    CreateFileSystem();
    const std::vector<WebArchiveTestMember> members = {{"BuildPlayer-level4", {1}}, {"CAB-shared", {2}}};
    for (bool compressed : {true, false})
    {
        SCOPED_TRACE(compressed ? "compressed" : "stored");
        WebArchiveTestLayout layout;
        layout.compressed = compressed;
        std::vector<uint8_t> archive = WriteWebArchive(members, layout);
        WebArchiveStream* stream = WebArchiveStream::Create("", 0, 0, 0);
        stream->FeedData(archive.data(), archive.size(), true);
        // The stream has to finish its work on the data before its error state means anything. A
        // failed archive stops the test here, before the stream is given to a bundle.
        stream->WaitAndUpdate();
        ASSERT_FALSE(stream->HasError()) << stream->GetError();

        AssetBundle* bundle = MakeBundle("memory");
        bundle->m_IsStreamedSceneAssetBundle = true;
        bundle->m_Container.insert(std::make_pair(std::string("assets/level4.level"), AssetInfo()));
        // Attached before OnAfterLoad, which needs a source to name the scene's folder. No source
        // file name is set here, yet the bundle reports the first archive member,
        // BuildPlayer-level4, as its own.
        bundle->SetWebArchiveStream(stream);
        bundle->OnAfterLoad(0);
        EXPECT_EQ(bundle->GetSourceFileName(), "BuildPlayer-level4");
        EXPECT_EQ(GetAssetBundleRegistry().GetStreamedScenePath("level4"),
                  "archive:/BuildPlayer-level4/BuildPlayer-level4");
        // The bundle lets its stream go when it is destroyed.
        DestroySingleObject(bundle);
        // The second round uses the same bundle name and scene again. If the first bundle were
        // still registered, the new one would be refused as a twin.
        m_Objects.pop_back();
        EXPECT_EQ(GetAssetBundleRegistry().GetStreamedScenePath("level4"), "");
    }
}

// Locations: id -> class, file index, local identifier.
std::map<int32_t, AssetBundleRegistry::ObjectLocation>& Locations()
{
    // The map outlives the test that fills it. The later graph test also uses Locate, but its ids
    // start at 1000, so these entries never match there.
    static std::map<int32_t, AssetBundleRegistry::ObjectLocation> locations;
    return locations;
}

// An id without an entry gets class -1 and file index -1, which sorts it ahead of objects in known
// files.
AssetBundleRegistry::ObjectLocation Locate(int32_t id)
{
    auto it = Locations().find(id);
    return it != Locations().end() ? it->second : AssetBundleRegistry::ObjectLocation{-1, -1, 0};
}

TEST_F(PlayerAssetBundle, PreloadListsPutScriptsFirstThenFileOrder)
{
    const int kScript = 115, kTexture = 28;
    Locations() = {
        {1, {kScript, 2, 5}},    {2, {kTexture, 1, 10}},  {3, {kTexture, 0, 7}},
        {5, {kScript, 0, 1}},    {6, {kTexture, 0, 3}},   {10, {kTexture, 0, 10}},
        {11, {kTexture, 0, 11}}, {12, {kTexture, 0, 12}}, {13, {kTexture, 0, 13}},
    };
    AssetBundleRegistry& registry = GetAssetBundleRegistry();
    struct Case
    {
        std::vector<int32_t> ids;
        bool scriptsOnly;
        std::vector<int32_t> expected;
    };
    // Scripts 5 (file 0) and 1 (file 2) lead. Then comes 4, which has no location, and then the
    // textures by file and local identifier: 6 and 3 in file 0, 2 in file 1. With scriptsOnly the
    // rest is dropped, so a list without scripts ends up empty. Given no bundles, the repeated id
    // 3 is kept twice.
    const Case kCases[] = {
        {{2, 3, 4, 1, 6, 5}, false, {5, 1, 4, 6, 3, 2}},
        {{2, 3, 4, 1, 6, 5}, true, {5, 1}},
        {{2, 3, 4}, true, {}},
        {{3, 3}, false, {3, 3}},
    };
    for (const Case& c : kCases)
    {
        // BuildPreloadList rewrites the list it is given, so each case works on a copy.
        std::vector<int32_t> ids = c.ids;
        registry.BuildPreloadList({}, ids, c.scriptsOnly, Locate);
        EXPECT_EQ(ids, c.expected);
    }

    // Two bundles that name each other: each id is visited once.
    AssetBundle* a = MakeBundle("a");
    a->m_PreloadTable.push_back(PPtr<Object>(11));
    a->m_PreloadTable.push_back(PPtr<Object>(12));
    a->m_Container.insert(std::make_pair(std::string("a"), Info(0, 2, 10)));
    a->m_Dependencies.push_back(ConstString("b", kMemTempAlloc));
    a->OnAfterLoad(0);
    AssetBundle* b = MakeBundle("b");
    b->m_PreloadTable.push_back(PPtr<Object>(13));
    b->m_PreloadTable.push_back(PPtr<Object>(10));
    b->m_Container.insert(std::make_pair(std::string("b"), Info(0, 2, 11)));
    b->m_Dependencies.push_back(ConstString("a", kMemTempAlloc));
    b->OnAfterLoad(0);
    // The name "missing" matches no bundle and is skipped. Asset 10 is an entry of a and brings 11
    // and 12; 11 is an entry of b, which names 13 and 10 again. The repeated 13 in the input goes
    // as well. All are textures in file 0, so local identifiers 10 to 13 decide the order.
    std::vector<int32_t> ids = {13, 10, 13};
    registry.BuildPreloadList({ConstString("missing", kMemTempAlloc), ConstString("a", kMemTempAlloc)}, ids, false,
                              Locate);
    EXPECT_EQ(ids, (std::vector<int32_t>{10, 11, 12, 13}));

    std::vector<int32_t> slice;
    // True means the asset is an entry of this bundle. 12 is not one of b's entries, so the call
    // returns false and adds nothing. The slice comes in table order, 13 before 10, without the
    // sorting of BuildPreloadList.
    EXPECT_TRUE(b->AppendPreloadSliceForAsset(11, slice));
    EXPECT_FALSE(b->AppendPreloadSliceForAsset(12, slice));
    EXPECT_EQ(slice, (std::vector<int32_t>{13, 10}));
}

TEST_F(PlayerAssetBundle, HostilePreloadGraphsAreWalkedOnceWithoutRecursion)
{
    // Each table built here, written and read back as a bundle would arrive.
    auto readBack = [&](AssetBundle& source)
    {
        // Only the copy goes through OnAfterLoad, so the source with the same name never competes
        // for the registry slot. Both belong to the fixture and last until TearDown.
        AssetBundle* copy = MakeBundle();
        ReadObjectBytes(*copy, WriteObjectBytes(source));
        copy->OnAfterLoad(0);
        return copy;
    };
    std::vector<ConstString> self;

    // 100,000 assets, each preloading the next, in a bundle that depends on
    // itself: a chain as deep as the bundle is long.
    const int32_t kChain = 100000, kFirst = 1000;
    AssetBundle* chain = MakeBundle("chain");
    chain->m_Dependencies.push_back(ConstString("chain", kMemTempAlloc));
    for (int32_t i = 0; i < kChain; ++i)
    {
        // Entry i is asset 1000 + i, and its slice of one holds asset 1001 + i. The last one names
        // 101000, which is no entry, so the chain ends there with 100,001 ids. One nested call per
        // link would go 100,000 deep.
        chain->m_PreloadTable.push_back(PPtr<Object>(kFirst + i + 1));
        chain->m_Container.insert(std::make_pair("e" + std::to_string(i), Info(i, 1, kFirst + i)));
    }
    readBack(*chain);
    std::vector<int32_t> ids = {kFirst};
    self.push_back(ConstString("chain", kMemTempAlloc));
    GetAssetBundleRegistry().BuildPreloadList(self, ids, false, Locate);
    // Sorted here so that the first and last id can be checked without relying on the order the
    // registry returns.
    std::sort(ids.begin(), ids.end());
    ASSERT_EQ(ids.size(), size_t(kChain + 1));
    EXPECT_EQ(ids.front(), kFirst);
    EXPECT_EQ(ids.back(), kFirst + kChain);

    // 20,000 entries sharing one slice of all 20,000 assets.
    const int32_t kShared = 20000, kBase = 500000;
    AssetBundle* shared = MakeBundle("shared");
    shared->m_Dependencies.push_back(ConstString("shared", kMemTempAlloc));
    AssetBundle* oneAsset = MakeBundle("one asset");
    for (int32_t i = 0; i < kShared; ++i)
    {
        shared->m_PreloadTable.push_back(PPtr<Object>(kBase + i));
        shared->m_Container.insert(std::make_pair("s" + std::to_string(i), Info(0, kShared, kBase + i)));
        oneAsset->m_PreloadTable.push_back(PPtr<Object>(kBase + i));
        // Every entry names the same asset, with slice lengths that alternate between 20000 and
        // 19999. The slices overlap without all being equal, so dropping identical ones would not
        // be enough to add each position once.
        oneAsset->m_Container.insert(std::make_pair("s" + std::to_string(i), Info(0, kShared - i % 2, kBase)));
    }
    readBack(*shared);
    ids = {kBase + 7};
    self[0] = ConstString("shared", kMemTempAlloc);
    GetAssetBundleRegistry().BuildPreloadList(self, ids, false, Locate);
    EXPECT_EQ(ids.size(), size_t(kShared));
    // One asset named by every entry: each table position is added once.
    std::vector<int32_t> slice;
    // Called on the bundle directly, so neither the registry nor a dependency on itself is
    // involved. The result keeps table order and ends at 519999.
    EXPECT_TRUE(readBack(*oneAsset)->AppendPreloadSliceForAsset(kBase, slice));
    ASSERT_EQ(slice.size(), size_t(kShared));
    EXPECT_EQ(slice[1], kBase + 1);
    EXPECT_EQ(slice.back(), kBase + kShared - 1);
}

// Adds nothing to the base; it gives the manifest tests a suite name of their own while sharing
// the object list and its cleanup.
class PlayerAssetBundleManifest : public PlayerAssetBundle
{
};

TEST_F(PlayerAssetBundleManifest, TablesRoundTripInStoredOrder)
{
    AssetBundleManifest* manifest = MakeLiveObject<AssetBundleManifest>();
    m_Objects.push_back(manifest);
    EXPECT_EQ(manifest->GetHideFlags(), 61);
    std::vector<uint8_t> empty = WriteObjectBytes(*manifest);
    // Four zero ints: the length of the object's name and the counts of the three tables.
    EXPECT_EQ(empty, std::vector<uint8_t>(16, 0));

    // Key 3 goes in before key 1 on purpose. The type tree calls these tables map and set, but
    // they are stored as pushed and not sorted by key.
    manifest->AssetBundleNames.push_back(std::make_pair(3, ConstString("zeta", kMemTempAlloc)));
    manifest->AssetBundleNames.push_back(std::make_pair(1, ConstString("alpha", kMemTempAlloc)));
    manifest->AssetBundlesWithVariant.push_back(3);
    AssetBundleInfo info;
    for (int i = 0; i < 16; ++i)
        info.AssetBundleHash.bytes[i] = (uint8_t)(i + 1);
    info.AssetBundleDependencies.push_back(1);
    manifest->AssetBundleInfos.push_back(std::make_pair(3, info));

    // The order is object name, bundle names, variant list, infos, 76 bytes in all. An info is its
    // key, the hash, then the count and ids of its dependencies.
    std::vector<uint8_t> expected;
    Put32(expected, 0);
    Put32(expected, 2);
    Put32(expected, 3);
    PutString(expected, "zeta");
    Put32(expected, 1);
    PutString(expected, "alpha");
    Put32(expected, 1);
    Put32(expected, 3);
    Put32(expected, 1);
    Put32(expected, 3);
    // The hash is sixteen bare bytes with no count in front. Each byte has its own value, so any
    // reordering would show.
    for (int i = 0; i < 16; ++i)
        expected.push_back((uint8_t)(i + 1));
    Put32(expected, 1);
    Put32(expected, 1);
    std::vector<uint8_t> bytes = WriteObjectBytes(*manifest);
    EXPECT_EQ(bytes, expected);

    AssetBundleManifest* copy = MakeLiveObject<AssetBundleManifest>();
    m_Objects.push_back(copy);
    ReadObjectBytes(*copy, bytes);
    EXPECT_EQ(WriteObjectBytes(*copy), bytes);
    ASSERT_EQ(copy->AssetBundleNames.size(), 2u);
    EXPECT_EQ(copy->AssetBundleNames[0].first, 3);
    EXPECT_EQ(copy->AssetBundleInfos[0].second.AssetBundleHash, info.AssetBundleHash);

    TypeTree tree;
    GenerateTypeTree(*manifest, tree, 0);
    std::string dump = DumpTree(tree);
    for (const char* line :
         {"AssetBundleManifest Base", "map AssetBundleNames", "int first", "string second",
          "set AssetBundlesWithVariant", "map AssetBundleInfos", "AssetBundleInfo second", "Hash128 AssetBundleHash",
          "UInt8 bytes[0]", "UInt8 bytes[15]", "set AssetBundleDependencies"})
        EXPECT_NE(dump.find(std::string(line) + "\n"), std::string::npos) << line;

    // The safe reader finds the tables by name and keeps their order.
    AssetBundleManifest* safe = MakeLiveObject<AssetBundleManifest>();
    m_Objects.push_back(safe);
    SerializeTestBytes source(bytes, 8);
    // The tree generated from the manifest describes the bytes written from it, so the two have to
    // come from the same layout.
    SafeReadTransfer transfer(tree.Root(), 0, bytes.size(), 0, kMemTempAlloc);
    transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
    safe->VirtualTransferSafeRead(transfer);
    transfer.GetCachedReader().End();
    EXPECT_EQ(WriteObjectBytes(*safe), bytes);
}
}  // namespace
