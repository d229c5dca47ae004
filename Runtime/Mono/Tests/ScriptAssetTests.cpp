#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Managers/Tests/ManagersTestSupport.h"
#include "Runtime/Mono/LogPreprocessHook.h"
#include "Runtime/Mono/ScriptAsset.h"
#include "Runtime/Mono/ScriptAssetCache.h"
#include "Runtime/Mono/ScriptManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/ScriptAssetVersion1.h"
#include "Runtime/Mono/Tests/ScriptFieldTestSupport.h"
#include "Runtime/Mono/Tests/ScriptingTestSupport.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Serialize/TransferOptions.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"

namespace
{
// A record for a fixture class, released when the test ends.
class ScopedRecord
{
public:
    explicit ScopedRecord(const char* className) : m_Record(ScriptAssetCache::Acquire(FixtureClass(className), nullptr))
    {
    }
    ~ScopedRecord() { ScriptAssetCache::Release(m_Record); }
    ScopedRecord(const ScopedRecord&) = delete;
    ScopedRecord& operator=(const ScopedRecord&) = delete;
    ScriptAssetCache* operator->() const { return m_Record; }
    ScriptAssetCache* Get() const { return m_Record; }

private:
    ScriptAssetCache* m_Record;
};

std::string MethodName(const ScriptAssetCache& record, int entry)
{
    ScriptingMethod method = record.GetMethod(entry);
    return method.IsNull() ? std::string() : ScriptingMethodGetName(method.method);
}

TEST(MonoScriptingScriptKinds, FollowTheClass)
{
    struct Case
    {
        const char* className;
        int kind;
    };
    const Case cases[] = {
        {"GoodBehaviour", kScriptKindBehaviour},  {"Settings", kScriptKindScriptableObject},
        {"PlainClass", kScriptKindNotDerived},    {"AbstractScript", kScriptKindAbstract},
        {"IScript", kScriptKindAbstract},         {"GenericScript`1", kScriptKindGeneric},
        {"NoSuchClass", kScriptKindClassMissing},
    };
    for (const Case& c : cases)
    {
        ScopedRecord record(c.className);
        EXPECT_EQ(record->kind, c.kind) << c.className;
        if (c.kind < 0)
        {
            EXPECT_TRUE(record->methods.empty()) << c.className;
        }
    }
    ScopedRecord state("StateScript");
    EXPECT_TRUE(state->isStateMachineScript);
    EXPECT_TRUE(state->sharedBetweenAnimators);
    EXPECT_EQ(MethodName(*state.Get(), kStateEnterEntry), "OnStateEnter");
    // The empty declarations of the base are never taken.
    EXPECT_TRUE(state->GetMethod(kStateExitEntry).IsNull());

    EXPECT_EQ(ScriptAssetCache::GetKindMessage(kScriptKindAbstract, "Foo"),
              "The class named 'Foo' is abstract. The script class can't be abstract!");
    EXPECT_EQ(ScriptAssetCache::GetKindMessage(kScriptKindNotDerived, ""),
              "The class named 'Unknown' is not derived from ScriptBehaviour or ScriptableObject!");
    EXPECT_EQ(ScriptAssetCache::GetKindMessage(kScriptKindClassMissing, "Foo"),
              "The referenced script on this Behaviour is missing!");
    EXPECT_EQ(ScriptAssetCache::GetKindMessage(kScriptKindBehaviour, "Foo"), "");
}

TEST(MonoScriptingScriptMethods, FollowTheMessageRules)
{
    struct Case
    {
        const char* className;
        int entry;
        // Empty: the entry stays null.
        const char* method;
        // Empty: nothing is logged.
        const char* error;
    };
    const Case cases[] = {
        {"GoodBehaviour", kUpdateEntry, "Update", ""},
        // A coroutine Start fills the coroutine entry only, silently.
        {"GoodBehaviour", kStartEntry, "", ""},
        {"GoodBehaviour", kCoroutineStartEntry, "Start", ""},
        {"PlainStart", kStartEntry, "Start", ""},
        {"PlainStart", kCoroutineStartEntry, "Start", ""},
        {"GoodBehaviour", kRenderImageEntry, "OnRenderImage", ""},
        {"UpdateWithParameter", kUpdateEntry, "",
         "Script error (UpdateWithParameter): Update() can not take parameters.\n"},
        {"CoroutineUpdate", kUpdateEntry, "", "Script error (CoroutineUpdate): Update() can not be a coroutine.\n"},
        {"OneParameterRenderImage", kRenderImageEntry, "",
         "Script error (OneParameterRenderImage): OnRenderImage.\nThe function must have exactly 2 parameters.\n"
         "The function will be ignored.\n"},
        {"WrongRenderImage", kRenderImageEntry, "",
         "Script error(WrongRenderImage): OnRenderImage.\nThe function parameters have to be of type: RenderTexture "
         "and RenderTexture.\nThe function will be ignored.\n"},
        // A derived Update replaces the base one; the base's LateUpdate stays.
        {"DerivedUpdate", kUpdateEntry, "Update", ""},
        {"DerivedUpdate", kLateUpdateEntry, "LateUpdate", ""},
    };
    for (const Case& c : cases)
    {
        LogEntryRecorder log;
        ScopedRecord record(c.className);
        EXPECT_EQ(MethodName(*record.Get(), c.entry), c.method) << c.className << " " << c.entry;
        if (c.error[0] == '\0')
        {
            EXPECT_TRUE(log.Entries().empty()) << c.className << "\n" << log.Describe();
            continue;
        }
        ASSERT_EQ(log.Entries().size(), 1u) << c.className << "\n" << log.Describe();
        EXPECT_EQ(log.Entries()[0].text, c.error);
        EXPECT_EQ(log.Entries()[0].mode, 0x804);
        EXPECT_EQ(log.Entries()[0].identifier, GetScriptManager().GetInstanceID());
    }

    ScopedRecord derived("DerivedUpdate");
    EXPECT_STREQ(ScriptingClassGetName(ScriptingMethodGetClass(derived->GetMethod(kUpdateEntry).method)),
                 "DerivedUpdate");
}

TEST(MonoScriptingScriptMethods, MessageParametersAreChecked)
{
    MessageIdentifierList list;
    MessageIdentifier collision("OnCollisionEnter", MessageIdentifier::kSendToScripts,
                                MessageIdentifier::kCollisionParameter, nullptr, list);
    MessageIdentifier bare("OnBecameVisible", MessageIdentifier::kSendToScripts, MessageIdentifier::kNoParameter,
                           nullptr, list);
    struct Case
    {
        const MessageIdentifier* message;
        const char* className;
        const char* error;
    };
    const Case cases[] = {
        {&collision, "GoodBehaviour", ""},
        {&collision, "ObjectCollision", ""},
        {&collision, "IntCollision",
         "Script error: OnCollisionEnter\nThis message parameter has to be of type: Collision\nThe message will be "
         "ignored.\n"},
        {&collision, "TwoCollision",
         "Script error: OnCollisionEnter\nThe message must have 0 or 1 parameters.\nThe message will be ignored.\n"},
        {&bare, "ObjectCollision",
         "Script error: OnBecameVisible\nThe message may not have any parameters.\nThe message will be ignored.\n"},
    };
    for (const Case& c : cases)
    {
        ScriptingMethod method = ScriptingClassFindMethod(FixtureClass(c.className), "OnCollisionEnter", -1, 0);
        ASSERT_FALSE(method.IsNull()) << c.className;
        LogEntryRecorder log;
        bool accepted = ScriptAssetCache::CheckMessageMethod(*c.message, method.method, 31);
        EXPECT_EQ(accepted, c.error[0] == '\0') << c.className;
        if (accepted)
            continue;
        ASSERT_EQ(log.Entries().size(), 1u);
        EXPECT_EQ(log.Entries()[0].text, c.error);
        EXPECT_EQ(log.Entries()[0].instanceID, 31);
    }
}

TEST(MonoScriptingScriptAssets, ShareOneRecordPerClassAndFreeItWithTheLastUser)
{
    size_t before = GetScriptAssetCacheRegistrySize();
    ScriptAsset* first =
        static_cast<ScriptAsset*>(Object::Produce(ClassID(ScriptAsset), 0, kMemBaseObject, kCreateObjectDefault));
    ScriptAsset* second =
        static_cast<ScriptAsset*>(Object::Produce(ClassID(ScriptAsset), 0, kMemBaseObject, kCreateObjectDefault));
    first->Init("", "GoodBehaviour", "Fixtures", "ScriptTestFixtures.dll", false);
    second->Init("", "GoodBehaviour", "Fixtures", "ScriptTestFixtures.dll", false);
    first->OnAfterLoad(0);
    second->OnAfterLoad(0);
    ASSERT_NE(first->GetScriptCache(), nullptr);
    EXPECT_EQ(first->GetScriptCache(), second->GetScriptCache());
    EXPECT_EQ(first->GetScriptCache()->referenceCount, 3);
    EXPECT_EQ(GetScriptAssetCacheRegistrySize(), before + 1);
    EXPECT_EQ(first->GetScriptKind(), kScriptKindBehaviour);
    EXPECT_EQ(first->GetScriptClass(), FixtureClass("GoodBehaviour"));
    EXPECT_EQ(first->GetScriptFullClassName(), "Fixtures.GoodBehaviour");

    // Both are in the script set; the first by class is the lower id.
    ScriptManager& manager = GetScriptManager();
    ScriptAsset* lower = first->GetInstanceID() < second->GetInstanceID() ? first : second;
    EXPECT_EQ(manager.FindScriptByClass(FixtureClass("GoodBehaviour")), lower);
    EXPECT_EQ(manager.FindScriptByClassName("GoodBehaviour"), lower);

    DestroySingleObject(first);
    EXPECT_EQ(GetScriptAssetCacheRegistrySize(), before + 1);
    EXPECT_EQ(manager.FindScriptByClassName("GoodBehaviour"), second);
    DestroySingleObject(second);
    EXPECT_EQ(GetScriptAssetCacheRegistrySize(), before);
    // A record dropped with its last user is never handed out again: each
    // acquisition after that registers a new one.
    for (int round = 0; round < 2; ++round)
    {
        ScopedRecord record("GoodBehaviour");
        EXPECT_EQ(record->referenceCount, 2);
        EXPECT_EQ(GetScriptAssetCacheRegistrySize(), before + 1);
    }
    EXPECT_EQ(GetScriptAssetCacheRegistrySize(), before);
    // Ids that no longer resolve are dropped while searching.
    EXPECT_EQ(manager.FindScriptByClassName("GoodBehaviour"), nullptr);
    EXPECT_EQ(manager.FindScriptByClass(FixtureClass("GoodBehaviour")), nullptr);

    // A script made for a class takes the class's image as assembly name.
    ScriptAsset* made = ScriptAsset::CreateForClass(FixtureClass("Settings"));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetAssemblyName(), "ScriptTestFixtures.dll");
    EXPECT_EQ(made->GetScriptKind(), kScriptKindScriptableObject);
    EXPECT_EQ(manager.FindScriptByClass(FixtureClass("Settings")), made);
    DestroySingleObject(made);
    EXPECT_EQ(GetScriptAssetCacheRegistrySize(), before);
}

TEST(MonoScriptAsset, OldAssemblyIdentifiersConvert)
{
    struct Case
    {
        const char* identifier;
        const char* assembly;
        const char* nameSpace;
    };
    const Case cases[] = {{"Vantu Engine Special", "VantuEngine.dll", "VantuEngine"},
                          {"Vantu Editor Special", "VantuEditor.dll", "VantuEditor"},
                          {"CSharp", "Assembly - CSharp.dll", "Kept"},
                          {"", "Assembly - .dll", "Kept"}};
    for (const Case& c : cases)
    {
        std::string assembly = "old";
        std::string nameSpace = "Kept";
        ConvertAssemblyIdentifier(c.identifier, assembly, nameSpace);
        EXPECT_EQ(assembly, c.assembly) << c.identifier;
        EXPECT_EQ(nameSpace, c.nameSpace) << c.identifier;
    }
}
}  // namespace

namespace
{
template <class T>
T* Make()
{
    return static_cast<T*>(Object::Produce(T::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
}

int32_t Int32At(const std::vector<uint8_t>& bytes, size_t offset)
{
    int32_t value;
    std::memcpy(&value, bytes.data() + offset, sizeof(value));
    return value;
}

TEST(MonoScriptingScriptManager, StoresItsListsAndOpensOneImagePerName)
{
    ScriptManager* written = Make<ScriptManager>();
    written->AddScript(10);
    written->AddScript(4);
    written->AddScript(10);
    written->GetAssemblyNames() = {"VantuEngine.dll", "", "Missing.dll", "ScriptTestFixtures.dll"};
    std::vector<uint8_t> bytes = WriteObjectBytes(*written);
    // Two references (the repeated one once), ascending, each a file id and a
    // 64-bit path id without padding; then the names.
    ASSERT_GE(bytes.size(), 4u + 2 * 12u);
    EXPECT_EQ(Int32At(bytes, 0), 2);
    EXPECT_EQ(Int32At(bytes, 4), 4);
    EXPECT_EQ(Int32At(bytes, 16), 10);
    EXPECT_EQ(Int32At(bytes, 28), 4);

    ScriptManager* read = Make<ScriptManager>();
    read->AddScript(99);
    ReadObjectBytes(*read, bytes);
    ASSERT_EQ(read->GetScripts().size(), 2u);
    EXPECT_EQ(read->GetScripts()[0].GetInstanceID(), 4);
    EXPECT_EQ(read->GetScripts()[1].GetInstanceID(), 10);
    read->OnAfterLoad(0);
    ASSERT_EQ(read->GetImageCount(), 4u);
    EXPECT_EQ(read->GetImage(0), GetScriptManager().GetImage(0));
    EXPECT_EQ(read->GetImage(1), nullptr);
    EXPECT_EQ(read->GetImage(2), nullptr);
    EXPECT_EQ(read->GetImageIndex(GetScriptManager().GetImage(1)), 3);
    EXPECT_NE(read->GetEngineClass("ScriptBehaviour", true), nullptr);
    EXPECT_NE(read->GetScriptingClass("", "Fixtures", "Lookup"), nullptr);

    // A shorter list cuts the images; an empty one leaves none to find.
    read->GetAssemblyNames() = {"VantuEngine.dll"};
    read->OnAfterLoad(0);
    EXPECT_EQ(read->GetImageCount(), 1u);
    EXPECT_EQ(read->GetScriptingClass("", "Fixtures", "Lookup"), nullptr);
    read->GetAssemblyNames().clear();
    read->OnAfterLoad(0);
    EXPECT_EQ(read->GetImageCount(), 0u);
    EXPECT_EQ(read->GetImageIndex(GetScriptManager().GetImage(0)), -1);
    EXPECT_EQ(read->GetImageIndex(nullptr), -1);
    EXPECT_EQ(read->GetEngineClass("ScriptBehaviour", true), nullptr);

    // The type tree names the script set "set".
    TypeTree tree;
    TypeTreeTransfer transfer(tree, 0, written, (int32_t)sizeof(ScriptManager));
    written->VirtualTransferTypeTree(transfer);
    TypeTreeIterator root = tree.Root();
    EXPECT_STREQ(root.FindByPath("m_Scripts").GetTypeName(), "set");
    EXPECT_STREQ(root.FindByPath("m_Scripts.Array.data").GetTypeName(), "PPtr<ScriptAsset>");
    EXPECT_STREQ(root.FindByPath("m_Scripts.Array.data.m_PathID").GetTypeName(), "SInt64");
    EXPECT_STREQ(root.FindByPath("m_AssemblyNames").GetTypeName(), "vector");
    EXPECT_STREQ(root.FindByPath("m_AssemblyNames.Array.data").GetTypeName(), "string");

    DestroySingleObject(written);
    DestroySingleObject(read);
    // The table's manager keeps the log hook.
    EXPECT_EQ(GetLogPreprocessHook(), &ScriptingLogPreprocessHook);
}

// The object read back from its stream bytes by the safe read (over its own
// tree) and by the swapped read (of the same bytes in the other byte order).
template <class T>
T* SafeReadObject(const std::vector<uint8_t>& bytes, const TypeTree& tree, uint32_t options = 0)
{
    T* read = Make<T>();
    SerializeTestBytes source(bytes, 8);
    SafeReadTransfer transfer(tree.Root(), 0, bytes.size(), options, kMemTempAlloc);
    transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
    read->VirtualTransferSafeRead(transfer);
    return read;
}

template <class T>
T* SwappedReadObject(const std::vector<uint8_t>& bytes)
{
    T* read = Make<T>();
    SerializeTestBytes source(bytes, 8);
    SwappedReadTransfer transfer(0, kMemTempAlloc);
    transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
    read->VirtualTransferSwappedRead(transfer);
    return read;
}

// Every reading kind of a stored form, the stream read's result as reference.
template <class T, class Check>
void ReadEveryWay(T& written, Check check)
{
    std::vector<uint8_t> bytes = WriteObjectBytes(written);
    TypeTree tree;
    GenerateTypeTree(written, tree, 0);
    std::vector<uint8_t> swapped = SwapStoredBytes(tree, bytes);
    T* reads[] = {Make<T>(), SafeReadObject<T>(bytes, tree),
                  SafeReadObject<T>(swapped, tree, TransferOption::SwapBytes), SwappedReadObject<T>(swapped)};
    ReadObjectBytes(*reads[0], bytes);
    const char* kinds[] = {"stream", "safe", "safe big-endian", "swapped"};
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(kinds[i]);
        check(*reads[i]);
        DestroySingleObject(reads[i]);
    }
}

TEST(MonoScriptingScriptManager, EveryReadingKindReadsTheStoredLists)
{
    ScriptManager* written = Make<ScriptManager>();
    written->AddScript(10);
    written->AddScript(4);
    written->GetAssemblyNames() = {"VantuEngine.dll", "", "ScriptTestFixtures.dll"};
    ReadEveryWay(*written,
                 [](ScriptManager& read)
                 {
                     ASSERT_EQ(read.GetScripts().size(), 2u);
                     EXPECT_EQ(read.GetScripts()[0].GetInstanceID(), 4);
                     EXPECT_EQ(read.GetScripts()[1].GetInstanceID(), 10);
                     std::vector<std::string> names(read.GetAssemblyNames().begin(), read.GetAssemblyNames().end());
                     EXPECT_EQ(names, (std::vector<std::string>{"VantuEngine.dll", "", "ScriptTestFixtures.dll"}));
                 });
    DestroySingleObject(written);
}

TEST(MonoScriptingScriptAssets, EveryReadingKindReadsTheStoredScriptAndOldIdentifiersConvert)
{
    ScriptAsset* written = Make<ScriptAsset>();
    written->SetName("Good");
    written->Init("ignored text", "GoodBehaviour", "Fixtures", "ScriptTestFixtures.dll", true);
    written->SetExecutionOrder(-25);
    ReadEveryWay(*written,
                 [](ScriptAsset& read)
                 {
                     EXPECT_STREQ(read.GetName(), "Good");
                     EXPECT_EQ(read.GetExecutionOrder(), -25);
                     EXPECT_EQ(read.GetScriptClassName(), "GoodBehaviour");
                     EXPECT_EQ(read.GetNameSpace(), "Fixtures");
                     EXPECT_EQ(read.GetAssemblyName(), "ScriptTestFixtures.dll");
                     EXPECT_TRUE(read.IsEditorScript());
                 });
    DestroySingleObject(written);

    struct Case
    {
        const char* identifier;
        const char* assembly;
        const char* nameSpace;
    };
    const Case cases[] = {{"Vantu Engine Special", "VantuEngine.dll", "VantuEngine"},
                          {"CSharp", "Assembly - CSharp.dll", "Fixtures"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.identifier);
        ScriptAssetVersion1 old;
        old.identifier = c.identifier;
        TypeTree tree;
        old.GenerateTree(tree);
        std::vector<uint8_t> bytes = SerializeWrite(old);
        for (bool bigEndian : {false, true})
        {
            ScriptAsset* read = SafeReadObject<ScriptAsset>(bigEndian ? SwapStoredBytes(tree, bytes) : bytes, tree,
                                                            bigEndian ? (uint32_t)TransferOption::SwapBytes : 0u);
            EXPECT_STREQ(read->GetName(), "Old");
            EXPECT_EQ(read->GetExecutionOrder(), 7);
            EXPECT_EQ(read->GetScriptClassName(), "OldBehaviour");
            EXPECT_EQ(read->GetAssemblyName(), c.assembly);
            EXPECT_EQ(read->GetNameSpace(), c.nameSpace);
            EXPECT_TRUE(read->IsEditorScript());
            DestroySingleObject(read);
        }
    }
}

TEST(MonoScriptingScriptAssets, StoreTheirNamesAndRebuildTheirRecordOnLoad)
{
    ScriptAsset* written = Make<ScriptAsset>();
    written->SetName("Good");
    written->Init("ignored text", "GoodBehaviour", "Fixtures", "ScriptTestFixtures.dll", true);
    written->SetExecutionOrder(-25);
    std::vector<uint8_t> bytes = WriteObjectBytes(*written);

    ScriptAsset* read = Make<ScriptAsset>();
    ReadObjectBytes(*read, bytes);
    EXPECT_STREQ(read->GetName(), "Good");
    EXPECT_EQ(read->GetExecutionOrder(), -25);
    EXPECT_EQ(read->GetScriptClassName(), "GoodBehaviour");
    EXPECT_EQ(read->GetNameSpace(), "Fixtures");
    EXPECT_EQ(read->GetAssemblyName(), "ScriptTestFixtures.dll");
    EXPECT_TRUE(read->IsEditorScript());
    // The text is not part of a script's data.
    EXPECT_EQ(read->GetScriptText(), "");
    EXPECT_EQ(read->GetScriptKind(), kScriptKindNotInitialized);

    // The loading thread's build (mode flag 2) is not repeated.
    read->OnAfterLoad(2);
    EXPECT_EQ(read->GetScriptCache(), nullptr);
    read->OnAfterLoadThreaded();
    EXPECT_EQ(read->GetScriptKind(), kScriptKindBehaviour);

    TextAsset* text = Make<TextAsset>();
    text->SetName("Notes");
    text->SetScriptText("line one\nline two");
    text->SetPathName("Assets/notes.txt");
    std::vector<uint8_t> textBytes = WriteObjectBytes(*text);
    TextAsset* textRead = Make<TextAsset>();
    ReadObjectBytes(*textRead, textBytes);
    EXPECT_EQ(textRead->GetScriptText(), "line one\nline two");
    EXPECT_EQ(textRead->GetPathName(), "Assets/notes.txt");
    EXPECT_EQ(textRead->GetScriptClassName(), "");

    for (Object* object : {static_cast<Object*>(written), static_cast<Object*>(read), static_cast<Object*>(text),
                           static_cast<Object*>(textRead)})
        DestroySingleObject(object);
}
}  // namespace

namespace
{
TEST(MonoScriptingScriptMethods, ACoroutineStartRunsThroughTheEnumeratorsOverride)
{
    ScopedRecord record("GoodBehaviour");
    ScriptingObject* behaviour = ScriptingObjectNew(FixtureClass("GoodBehaviour"));
    ScriptingInvocation start(record->GetMethod(kCoroutineStartEntry));
    start.object = behaviour;
    ScriptingObject* enumerator = start.InvokeNoOut();
    ASSERT_NE(enumerator, nullptr);

    const CommonScriptingClasses& common = GetScriptManager().GetCommonClasses();
    ScriptingMethod moveNext = ScriptingObjectGetVirtualMethod(enumerator, common.enumeratorMoveNext);
    ASSERT_FALSE(moveNext.IsNull());
    EXPECT_NE(moveNext.method, common.enumeratorMoveNext.method);
    EXPECT_FALSE(ScriptingObjectGetVirtualMethod(enumerator, common.enumeratorGetCurrent).IsNull());
    EXPECT_TRUE(ScriptingObjectGetVirtualMethod(nullptr, common.enumeratorMoveNext).IsNull());
    ScriptingInvocation step(moveNext);
    step.object = enumerator;
    // "yield break": the first step ends it.
    EXPECT_FALSE(step.InvokeReturnsTrue());
    EXPECT_EQ(step.exception, nullptr);
}
}  // namespace
