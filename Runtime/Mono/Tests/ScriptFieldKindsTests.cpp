#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Managers/Tests/ManagersTestSupport.h"
#include "Runtime/Mono/ScriptAsset.h"
#include "Runtime/Mono/ScriptAssetCache.h"
#include "Runtime/Mono/ScriptBehaviour.h"
#include "Runtime/Mono/ScriptManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Serialization/GUIStyle.h"
#include "Runtime/Mono/Serialization/ScriptArrayMarshalling.h"
#include "Runtime/Mono/Serialization/ScriptSerializationCache.h"
#include "Runtime/Mono/Tests/ScriptFieldTestSupport.h"
#include "Runtime/Mono/Tests/ScriptWorldFixture.h"
#include "Runtime/Mono/Tests/ScriptingTestSupport.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/TypeTree.h"

namespace
{
class MonoScriptFieldKinds : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartSharedScriptingRuntime());
        if (GetTypeConverterCount() == 0)
            RegisterDefaultTypeConverters();
    }
};

std::string TreeOf(const char* className, ScriptingObject* instance = nullptr)
{
    TypeTree tree;
    BuildScriptFieldTree(tree, FixtureClass(className), instance);
    return DescribeTree(tree);
}

TEST_F(MonoScriptFieldKinds, TypeTreeOfTheWorkedExample)
{
    EXPECT_EQ(TreeOf("TreeExample", NewFixtureInstance("TreeExample")),
              "0 hp int 4 800\n"
              "0 alive UInt8 1 4900\n"
              "0 title string -1 8800\n"
              "1 Array Array -1 4801 array\n"
              "2 size int 4 801\n"
              "2 data char 1 801\n"
              "0 bytes vector -1 c800\n"
              "1 Array Array -1 4800 array\n"
              "2 size int 4 800\n"
              "2 data UInt8 1 800\n"
              "0 spawn Vector3f 12 200800\n"
              "1 x float 4 200800\n"
              "1 y float 4 200800\n"
              "1 z float 4 200800\n");
}

TEST_F(MonoScriptFieldKinds, TypeTreeAlignmentMarksAndPackedValues)
{
    // A byte array aligns inside and after its vector, an sbyte array only
    // after it, an int array not at all.
    EXPECT_EQ(TreeOf("ArrayMarks"),
              "0 bytes vector -1 c800\n"
              "1 Array Array -1 4800 array\n"
              "2 size int 4 800\n"
              "2 data UInt8 1 800\n"
              "0 signedBytes vector -1 4800\n"
              "1 Array Array -1 800 array\n"
              "2 size int 4 800\n"
              "2 data SInt8 1 800\n"
              "0 numbers vector -1 800\n"
              "1 Array Array -1 800 array\n"
              "2 size int 4 800\n"
              "2 data int 4 800\n"
              "0 letter UInt16 2 2004800\n"
              "0 tint ColorRGBA 4 800 v2\n"
              "1 rgba unsigned int 4 801\n"
              "0 mask BitField 4 800 v2\n"
              "1 m_Bits unsigned int 4 400801\n"
              "0 box AABB 24 800\n"
              "1 m_Center Vector3f 12 200800\n"
              "2 x float 4 200800\n"
              "2 y float 4 200800\n"
              "2 z float 4 200800\n"
              "1 m_Extent Vector3f 12 200800\n"
              "2 x float 4 200800\n"
              "2 y float 4 200800\n"
              "2 z float 4 200800\n");
}

TEST_F(MonoScriptFieldKinds, TypeTreeOfEmbeddedObjectsWithAndWithoutAnInstance)
{
    // Without an instance every field is described from its class; with one
    // the same nodes come out, and a null embedded object is created.
    ScriptingObject* holder = NewFixtureInstance("ItemHolder");
    std::string withoutInstance = TreeOf("ItemHolder");
    EXPECT_EQ(TreeOf("ItemHolder", holder), withoutInstance);
    EXPECT_NE(GetFixtureField<ScriptingObject*>(holder, "single"), nullptr);

    TypeTree tree;
    BuildScriptFieldTree(tree, FixtureClass("ItemHolder"));
    TypeTreeIterator root = tree.Root();
    EXPECT_STREQ(root.FindByPath("single").GetTypeName(), "Item");
    EXPECT_STREQ(root.FindByPath("single.asset").GetTypeName(), "PPtr<$TextAsset>");
    EXPECT_STREQ(root.FindByPath("pair").GetTypeName(), "LeftRight");
    EXPECT_NE(root.FindByPath("pair.right").GetNode().m_MetaFlag & MetaFlag::AlignAfter, 0u);
    // An array of an embedded class: a node of the class's type whose
    // elements are "Generic Mono".
    EXPECT_STREQ(root.FindByPath("items").GetTypeName(), "Item");
    EXPECT_STREQ(root.FindByPath("items.Array.data").GetTypeName(), "Generic Mono");
    EXPECT_EQ(root.FindByPath("items.Array.data").GetNode().m_ByteSize, 16);
    EXPECT_STREQ(root.FindByPath("items.Array.data.asset.m_PathID").GetTypeName(), "SInt64");
    // A list and an array of one element type give the same nodes.
    for (const char* path : {"listed", "plain"})
    {
        EXPECT_STREQ(root.FindByPath(path).GetTypeName(), "vector") << path;
        EXPECT_STREQ(root.FindByPath((std::string(path) + ".Array.data").c_str()).GetTypeName(), "Vector2f") << path;
    }
}

TEST_F(MonoScriptFieldKinds, ReferenceTypeNamesKeepLongClassNamesWhole)
{
    const char* longName =
        "AReferenceHolderWhoseClassNameIsFarLongerThanTheOneHundredAndTwentyBytesThatAFixedBufferWould"
        "HoldForTheTypeNameOfAReference";
    TypeTree tree;
    BuildScriptFieldTree(tree, FixtureClass(longName));
    EXPECT_EQ(std::string(tree.Root().FindByPath("self").GetTypeName()), std::string("PPtr<$") + longName + ">");
    EXPECT_STREQ(tree.Root().FindByPath("text").GetTypeName(), "PPtr<$TextAsset>");
}

// ---- safe read ----

struct StoredVersion
{
    TypeTree tree;
    std::vector<uint8_t> bytes;
};

void WriteOldVersion(StoredVersion& stored)
{
    ScriptingObject* old = NewFixtureInstance("VersionOld");
    BuildScriptFieldTree(stored.tree, FixtureClass("VersionOld"), old);
    stored.bytes = WriteScriptFields(old);
}

TEST_F(MonoScriptFieldKinds, SafeReadMatchesOldDataByNameInEitherByteOrder)
{
    StoredVersion stored;
    WriteOldVersion(stored);
    for (bool bigEndian : {false, true})
    {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        ScriptingObject* current = NewFixtureInstance("VersionNew");
        std::vector<uint8_t> bytes = bigEndian ? SwapStoredBytes(stored.tree, stored.bytes) : stored.bytes;
        SafeReadScriptFields(current, bytes, stored.tree, bigEndian ? (uint32_t)TransferOption::SwapBytes : 0u);

        EXPECT_EQ(GetFixtureField<int32_t>(current, "kept"), 1);
        // Another basic type goes through the conversion.
        EXPECT_EQ(GetFixtureField<int32_t>(current, "widened"), -7);
        // Fields the data lacks, and strings stored as numbers, keep their values.
        EXPECT_EQ(GetFixtureField<int32_t>(current, "added"), 77);
        EXPECT_EQ(ScriptingStringToUTF8(GetFixtureField<ScriptingString*>(current, "retyped")), "unchanged");
        EXPECT_EQ(ScriptingStringToUTF8(GetFixtureField<ScriptingString*>(current, "label")), "keeps");
        // An absent embedded object is created all the same; absent arrays and lists stay null.
        ScriptingObject* absentObject = GetFixtureField<ScriptingObject*>(current, "absentObject");
        ASSERT_NE(absentObject, nullptr);
        EXPECT_EQ(GetFixtureField<int32_t>(absentObject, "a"), 1);
        EXPECT_EQ(GetFixtureField<ScriptingArray*>(current, "absentArray"), nullptr);
        EXPECT_EQ(GetFixtureField<ScriptingObject*>(current, "absentList"), nullptr);
        // A list reads the array's data.
        ScriptingObject* sequence = GetFixtureField<ScriptingObject*>(current, "sequence");
        ASSERT_NE(sequence, nullptr);
        ASSERT_EQ(GetFixtureField<int32_t>(sequence, "_size"), 3);
        ScriptingArray* items = GetFixtureField<ScriptingArray*>(sequence, "_items");
        EXPECT_EQ(*(int32_t*)ScriptingArrayElementAddress(items, 2, 4), 6);
        // A vector is matched child by child: the stored x and z, the field's own y.
        float position[3];
        std::memcpy(position, FixtureFieldAddress(current, "position"), sizeof(position));
        EXPECT_EQ(position[0], 1.5f);
        EXPECT_EQ(position[1], 2.5f);
        EXPECT_EQ(position[2], 3.5f);
        // Every style of the array has had its after-read step once.
        ScriptingArray* styles = GetFixtureField<ScriptingArray*>(current, "styles");
        ASSERT_NE(styles, nullptr);
        ASSERT_EQ(GetScriptingArrayLength(styles), 3u);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(GetFixtureField<int32_t>(GetScriptingArrayObjectElement(styles, i), "m_DeserializeCount"), 1);
    }
}

TEST_F(MonoScriptFieldKinds, SafeReadOfAStoredArrayKeepsOrReplacesTheArray)
{
    StoredVersion stored;
    WriteOldVersion(stored);
    ScriptingObject* current = NewFixtureInstance("VersionNew");
    SafeReadScriptFields(current, stored.bytes, stored.tree);
    ScriptingArray* styles = GetFixtureField<ScriptingArray*>(current, "styles");
    ScriptingObject* first = GetScriptingArrayObjectElement(styles, 0);
    // The same length overwrites the existing array and its wrappers.
    SafeReadScriptFields(current, stored.bytes, stored.tree);
    EXPECT_EQ(GetFixtureField<ScriptingArray*>(current, "styles"), styles);
    EXPECT_EQ(GetScriptingArrayObjectElement(styles, 0), first);
    EXPECT_EQ(GetFixtureField<int32_t>(first, "m_DeserializeCount"), 2);
}

// ---- safe read of data in the current layout ----

class MonoScriptFieldKindsBehaviours : public ScriptWorldTest
{
protected:
    void SetUp() override
    {
        ScriptWorldTest::SetUp();
        if (GetTypeConverterCount() == 0)
            RegisterDefaultTypeConverters();
    }
};

struct StoredBehaviour
{
    TypeTree tree;
    std::vector<uint8_t> bytes;
};

// The behaviour's fields then its script's, read by a new behaviour.
ScriptBehaviour* SafeReadBehaviour(const StoredBehaviour& stored, const std::vector<uint8_t>& bytes, uint32_t options)
{
    ScriptBehaviour* read = static_cast<ScriptBehaviour*>(
        Object::Produce(ClassID(ScriptBehaviour), 0, kMemBaseObject, kCreateObjectDefault));
    SerializeTestBytes source(bytes, 64);
    SafeReadTransfer transfer(stored.tree.Root(), 0, bytes.size(), options, kMemTempAlloc);
    transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
    read->VirtualTransferSafeRead(transfer);
    return read;
}

TEST_F(MonoScriptFieldKindsBehaviours, SafeReadOfTheCurrentLayoutAndOfATreeThatDiffersFromIt)
{
    ScriptAsset* script = ScriptAsset::CreateForClass(FixtureClass("VersionNew"));
    ASSERT_NE(script, nullptr);
    ScriptBehaviour* written = static_cast<ScriptBehaviour*>(
        Object::Produce(ClassID(ScriptBehaviour), 0, kMemBaseObject, kCreateObjectDefault));
    written->SetScript(script->GetInstanceID());
    ScriptingObject* source = written->GetInstance();
    ASSERT_NE(source, nullptr);
    SetFixtureField<int32_t>(source, "kept", 11);
    SetFixtureField<int32_t>(source, "widened", 12);
    SetFixtureField<int32_t>(source, "added", 13);
    SetFixtureField(source, "label", ScriptingStringNew("written"));

    StoredBehaviour current;
    GenerateTypeTree(*written, current.tree, 0);
    current.bytes = WriteObjectBytes(*written);
    // The same bytes under a tree where "kept" has another name: the field is
    // not in the data, whatever the class's earlier reads of its own layout.
    StoredBehaviour renamed;
    GenerateTypeTree(*written, renamed.tree, 0);
    TypeTreeIterator kept = renamed.tree.Root().FindByPath("kept");
    ASSERT_FALSE(kept.IsNull());
    renamed.tree.SetFieldName(kept, "keptBefore");
    renamed.bytes = current.bytes;

    struct Case
    {
        const StoredBehaviour* stored;
        bool bigEndian;
        int32_t kept;
    };
    const Case cases[] = {{&current, false, 11},
                          {&renamed, false, -1},
                          {&current, true, 11},
                          {&renamed, true, -1},
                          {&current, false, 11}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << (c.stored == &current ? "current" : "renamed")
                                        << (c.bigEndian ? " big-endian" : " little-endian"));
        std::vector<uint8_t> bytes = c.bigEndian ? SwapStoredBytes(c.stored->tree, c.stored->bytes) : c.stored->bytes;
        ScriptBehaviour* read =
            SafeReadBehaviour(*c.stored, bytes, c.bigEndian ? (uint32_t)TransferOption::SwapBytes : 0u);
        ScriptingObject* instance = read->GetInstance();
        ASSERT_NE(instance, nullptr);
        EXPECT_EQ(GetFixtureField<int32_t>(instance, "kept"), c.kept);
        EXPECT_EQ(GetFixtureField<int32_t>(instance, "widened"), 12);
        EXPECT_EQ(GetFixtureField<int32_t>(instance, "added"), 13);
        EXPECT_EQ(ScriptingStringToUTF8(GetFixtureField<ScriptingString*>(instance, "label")), "written");
        DestroyObjectHighLevel(read);
    }
    DestroyObjectHighLevel(written);
    DestroyObjectHighLevel(script);
}

// ---- object-reference remapping ----

struct RecordingFunctor : GenerateIDFunctor
{
    std::vector<std::pair<int32_t, uint32_t>> calls;
    int32_t from = 0;
    int32_t to = 0;
    int32_t GenerateInstanceID(int32_t instanceID, uint32_t metaFlags) override
    {
        calls.push_back({instanceID, metaFlags});
        return instanceID == from ? to : instanceID;
    }
};

struct RemapWorld
{
    Object* first;
    Object* second;
    ScriptingObject* script;
    RemapWorld()
    {
        first = Object::Produce(ClassID(TextAsset), 0, kMemBaseObject, kCreateObjectDefault);
        second = Object::Produce(ClassID(TextAsset), 0, kMemBaseObject, kCreateObjectDefault);
        script = NewFixtureInstance("RemapFixture");
        ScriptingObject* wrapper = ScriptingWrapperFor(first);
        SetFixtureField(script, "single", wrapper);
        ScriptingArray* many = ScriptingArrayNew(ScriptingObjectGetClass(wrapper), 0, 3);
        for (size_t i = 0; i < 3; ++i)
            SetScriptingArrayObjectElement(many, i, wrapper);
        SetFixtureField(script, "many", many);
    }
    // A functor that maps the first object's id to the second's.
    RecordingFunctor FirstToSecond() const
    {
        RecordingFunctor functor;
        functor.from = first->GetInstanceID();
        functor.to = second->GetInstanceID();
        return functor;
    }
    ~RemapWorld()
    {
        DestroySingleObject(first);
        DestroySingleObject(second);
    }
    void Run(RecordingFunctor& functor, bool writeBack, uint32_t outerFlags = 0)
    {
        RemapPPtrTransfer transfer(0, writeBack);
        transfer.SetGenerateIDFunctor(&functor);
        if (outerFlags != 0)
            transfer.PushMetaFlag(outerFlags);
        TransferScriptInstance(transfer, script, ScriptingObjectGetClass(script), nullptr);
        if (outerFlags != 0)
            transfer.PopMetaFlag();
    }
};

TEST_F(MonoScriptFieldKinds, RemapWithoutWriteBackObservesEveryReference)
{
    RemapWorld world;
    ScriptingArray* many = GetFixtureField<ScriptingArray*>(world.script, "many");
    RecordingFunctor functor = world.FirstToSecond();
    world.Run(functor, false, 0x40);

    int32_t id = world.first->GetInstanceID();
    std::vector<int32_t> ids;
    for (const auto& call : functor.calls)
    {
        ids.push_back(call.first);
        // The transfer's flags and every enclosing field's reach the functor.
        EXPECT_EQ(call.second, 0x840u);
    }
    // single and the three array elements, the embedded object's target,
    // then the style's eight backgrounds and its font; missing arrays and
    // lists reach the functor with nothing.
    std::vector<int32_t> expected = {id, id, id, id, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(ids, expected);
    // Nothing changed: the same wrappers, the same array, a missing array left null.
    EXPECT_EQ(GetInstanceIDFromScriptingWrapper(GetFixtureField<ScriptingObject*>(world.script, "single")), id);
    EXPECT_EQ(GetFixtureField<ScriptingArray*>(world.script, "many"), many);
    EXPECT_EQ(GetFixtureField<ScriptingArray*>(world.script, "missing"), nullptr);
    // A null style is filled and has its after-read step; a null embedded object is created.
    ScriptingObject* style = GetFixtureField<ScriptingObject*>(world.script, "style");
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(GetFixtureField<int32_t>(style, "m_DeserializeCount"), 1);
    EXPECT_NE(GetFixtureField<ScriptingObject*>(world.script, "inner"), nullptr);
}

TEST_F(MonoScriptFieldKinds, RemapLeavesLiveWrappersAndClearsThoseOfDestroyedObjects)
{
    RemapWorld world;
    Object* gone = Object::Produce(ClassID(TextAsset), 0, kMemBaseObject, kCreateObjectDefault);
    ScriptingObject* goneWrapper = ScriptingWrapperFor(gone);
    ScriptingObject* live = ScriptingWrapperFor(world.first);
    ScriptingArray* many = GetFixtureField<ScriptingArray*>(world.script, "many");
    SetFixtureField(world.script, "single", goneWrapper);
    SetScriptingArrayObjectElement(many, 1, goneWrapper);
    DestroySingleObject(gone);
    for (bool writeBack : {false, true})
    {
        SCOPED_TRACE(writeBack ? "write back" : "observe");
        RecordingFunctor functor;
        world.Run(functor, writeBack);
        // A destroyed object's wrapper holds no id: the slot becomes null.
        EXPECT_EQ(GetFixtureField<ScriptingObject*>(world.script, "single"), nullptr);
        EXPECT_EQ(GetScriptingArrayObjectElement(many, 0), live);
        EXPECT_EQ(GetScriptingArrayObjectElement(many, 1), nullptr);
        EXPECT_EQ(GetScriptingArrayObjectElement(many, 2), live);
        EXPECT_EQ(functor.calls[0].first, 0);
        EXPECT_EQ(functor.calls[2].first, 0);
    }
}

TEST_F(MonoScriptFieldKinds, RemapWithWriteBackReplacesIdsInPlace)
{
    RemapWorld world;
    ScriptingArray* many = GetFixtureField<ScriptingArray*>(world.script, "many");
    RecordingFunctor functor = world.FirstToSecond();
    world.Run(functor, true);
    int32_t to = world.second->GetInstanceID();
    EXPECT_EQ(GetInstanceIDFromScriptingWrapper(GetFixtureField<ScriptingObject*>(world.script, "single")), to);
    ASSERT_EQ(GetFixtureField<ScriptingArray*>(world.script, "many"), many);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(GetInstanceIDFromScriptingWrapper(GetScriptingArrayObjectElement(many, i)), to);
    // A missing array becomes an empty one, a missing list an empty list.
    ScriptingArray* missing = GetFixtureField<ScriptingArray*>(world.script, "missing");
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(GetScriptingArrayLength(missing), 0u);
    ScriptingObject* listed = GetFixtureField<ScriptingObject*>(world.script, "listed");
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(GetFixtureField<int32_t>(listed, "_size"), 0);
}

// Arrays of embedded records holding one reference each, as objects and as
// values: a slot is set again only when its id changed or its wrapper lost its
// object, and a null element is created.
TEST_F(MonoScriptFieldKinds, RemapOfOneReferenceRecordsSetsChangedAndUnboundSlots)
{
    RemapWorld world;
    ScriptingObject* firstWrapper = ScriptingWrapperFor(world.first);
    ScriptingObject* secondWrapper = ScriptingWrapperFor(world.second);
    Object* gone = Object::Produce(ClassID(TextAsset), 0, kMemBaseObject, kCreateObjectDefault);
    ScriptingObject* goneWrapper = ScriptingWrapperFor(gone);
    DestroySingleObject(gone);
    const int32_t firstID = world.first->GetInstanceID();
    const int32_t secondID = world.second->GetInstanceID();
    // Held in order: the first object (mapped to the second), the second
    // (kept), a destroyed object's wrapper, nothing; the object array also
    // has a null element.
    ScriptingObject* const held[] = {firstWrapper, secondWrapper, goneWrapper, nullptr};
    ScriptingClass* recordClass = FixtureClass("RemapRecord");
    const int recordOffset =
        ScriptingFieldGetOffset(ScriptingClassGetFieldByName(recordClass, "target")) - kScriptingObjectHeaderSize;
    for (bool writeBack : {false, true})
    {
        SCOPED_TRACE(writeBack ? "write back" : "observe");
        ScriptingArray* inners = ScriptingArrayNew(FixtureClass("RemapInner"), 0, 5);
        ScriptingArray* records = ScriptingArrayNew(recordClass, 0, 4);
        const size_t recordSize = (size_t)ScriptingArrayClassElementSize(ScriptingObjectGetClass(records));
        auto recordTarget = [&](size_t i)
        {
            return reinterpret_cast<ScriptingObject**>(
                static_cast<uint8_t*>(ScriptingArrayElementAddress(records, i, recordSize)) + recordOffset);
        };
        for (size_t i = 0; i < 4; ++i)
        {
            ScriptingObject* inner = NewFixtureInstance("RemapInner");
            SetFixtureField(inner, "target", held[i]);
            SetScriptingArrayObjectElement(inners, i, inner);
            *recordTarget(i) = held[i];
        }
        SetFixtureField(world.script, "inners", inners);
        SetFixtureField(world.script, "records", records);
        RecordingFunctor functor = world.FirstToSecond();
        world.Run(functor, writeBack, 0x40);

        ASSERT_EQ(GetFixtureField<ScriptingArray*>(world.script, "inners"), inners);
        ASSERT_EQ(GetFixtureField<ScriptingArray*>(world.script, "records"), records);
        ScriptingObject* const expected[] = {writeBack ? secondWrapper : firstWrapper, secondWrapper, nullptr, nullptr};
        for (size_t i = 0; i < 4; ++i)
        {
            EXPECT_EQ(GetFixtureField<ScriptingObject*>(GetScriptingArrayObjectElement(inners, i), "target"),
                      expected[i])
                << i;
            EXPECT_EQ(*recordTarget(i), expected[i]) << i;
        }
        ScriptingObject* created = GetScriptingArrayObjectElement(inners, 4);
        ASSERT_NE(created, nullptr);
        EXPECT_EQ(GetFixtureField<ScriptingObject*>(created, "target"), nullptr);
        EXPECT_EQ(GetFixtureField<int32_t>(created, "number"), 3);

        // After single, the three array elements and the embedded object's
        // target: five object elements, four value elements, then the style.
        ASSERT_EQ(functor.calls.size(), 5u + 5u + 4u + 9u);
        std::vector<int32_t> ids;
        for (size_t i = 5; i < 14; ++i)
        {
            ids.push_back(functor.calls[i].first);
            EXPECT_EQ(functor.calls[i].second, 0x840u) << i;
        }
        EXPECT_EQ(ids, (std::vector<int32_t>{firstID, secondID, 0, 0, 0, firstID, secondID, 0, 0}));
    }
}

TEST_F(MonoScriptFieldKinds, RemapVisitsAStylesNineReferencesInOrder)
{
    RemapWorld world;
    ScriptingObject* wrapper = ScriptingObjectNew(GetScriptManager().GetEngineClass("GUIStyle", false));
    ScriptingObjectInit(wrapper);
    GUIStyle* native = GetWrapperNativeValue<GUIStyle>(wrapper);
    GUIStyleState* states[] = {&native->m_Normal,   &native->m_Hover,   &native->m_Active,   &native->m_Focused,
                               &native->m_OnNormal, &native->m_OnHover, &native->m_OnActive, &native->m_OnFocused};
    for (int i = 0; i < 8; ++i)
        states[i]->m_Background = 100 + i;
    native->m_Font = 200;
    SetFixtureField(world.script, "style", wrapper);
    RecordingFunctor functor;
    world.Run(functor, false);
    ASSERT_GE(functor.calls.size(), 9u);
    std::vector<int32_t> last;
    for (size_t i = functor.calls.size() - 9; i < functor.calls.size(); ++i)
        last.push_back(functor.calls[i].first);
    EXPECT_EQ(last, (std::vector<int32_t>{100, 101, 102, 103, 104, 105, 106, 107, 200}));
}

TEST_F(MonoScriptFieldKinds, RemapOfAStyleArrayVisitsEveryStyleUnderTheFieldsFlags)
{
    ScriptingObject* script = NewFixtureInstance("VersionNew");
    ScriptingClass* styleClass = GetScriptManager().GetEngineClass("GUIStyle", false);
    ScriptingArray* styles = ScriptingArrayNew(styleClass, 0, 2);
    for (size_t i = 0; i < 2; ++i)
    {
        ScriptingObject* style = ScriptingObjectNew(styleClass);
        ScriptingObjectInit(style);
        GetWrapperNativeValue<GUIStyle>(style)->m_Font = 300 + (int32_t)i;
        SetScriptingArrayObjectElement(styles, i, style);
    }
    SetFixtureField(script, "styles", styles);
    RecordingFunctor functor;
    RemapPPtrTransfer transfer(0, false);
    transfer.SetGenerateIDFunctor(&functor);
    transfer.PushMetaFlag(0x40);
    TransferScriptInstance(transfer, script, ScriptingObjectGetClass(script), nullptr);
    transfer.PopMetaFlag();
    // Nine references per style, each under the transfer's and the field's flags.
    ASSERT_EQ(functor.calls.size(), 18u);
    for (const auto& call : functor.calls)
        EXPECT_EQ(call.second, 0x840u);
    EXPECT_EQ(functor.calls[8].first, 300);
    EXPECT_EQ(functor.calls[17].first, 301);
    // Each style of the array has had its after-read step once.
    for (size_t i = 0; i < 2; ++i)
        EXPECT_EQ(GetFixtureField<int32_t>(GetScriptingArrayObjectElement(styles, i), "m_DeserializeCount"), 1);
}

TEST_F(MonoScriptFieldKinds, ClassesWithoutReferencesHaveEmptyRemapLists)
{
    for (const char* className : {"ThreeFields", "TreeExample", "ArrayMarks"})
    {
        ScriptAssetCache record;
        record.klass = FixtureClass(className);
        bool reported = false;
        const SerializationCommandList* list = GetSerializationCommands(&record, kScriptRemapPPtr, reported);
        ASSERT_NE(list, nullptr) << className;
        EXPECT_TRUE(list->commands.empty()) << className;
        // The other cached kinds have their commands.
        EXPECT_FALSE(GetSerializationCommands(&record, kScriptTypeTree, reported)->commands.empty()) << className;
        DestroyScriptSerializationCache(&record);
    }
}
}  // namespace
