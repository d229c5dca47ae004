#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Jobs/Thread.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Mono/ScriptAssetCache.h"
#include "Runtime/Mono/ScriptManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Mono/Serialization/GUIStyle.h"
#include "Runtime/Mono/Serialization/NativeBackedWrappers.h"
#include "Runtime/Mono/Serialization/ScriptArrayMarshalling.h"
#include "Runtime/Mono/Serialization/ScriptSerializationCache.h"
#include "Runtime/Mono/Tests/ScriptFieldTestSupport.h"
#include "Runtime/Mono/Tests/ScriptingTestSupport.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"
#include "Runtime/Testing/TestAllocators.h"
#include "Runtime/Threads/Semaphore.h"

namespace
{
class MonoScriptFields : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(StartSharedScriptingRuntime()); }
};

std::vector<uint8_t> Bytes(std::initializer_list<int> values)
{
    std::vector<uint8_t> bytes;
    for (int value : values)
        bytes.push_back((uint8_t)value);
    return bytes;
}

template <class T>
void Append(std::vector<uint8_t>& bytes, T value)
{
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(&value);
    bytes.insert(bytes.end(), raw, raw + sizeof(T));
}

std::string StringField(ScriptingObject* instance, const char* name)
{
    return ScriptingStringToUTF8(GetFixtureField<ScriptingString*>(instance, name));
}

ScriptingObject* NewEngineInstance(const char* className)
{
    ScriptingObject* object = ScriptingObjectNew(GetScriptManager().GetEngineClass(className, false));
    ScriptingObjectInit(object);
    return object;
}

template <class T>
T* NativeOf(ScriptingObject* wrapper)
{
    return GetWrapperNativeValue<T>(wrapper);
}

int CountEntries(const LogEntryRecorder& log, const std::string& text)
{
    int count = 0;
    for (const LogEntryRecorder::Entry& entry : log.Entries())
        count += entry.text.find(text) != std::string::npos ? 1 : 0;
    return count;
}

TEST_F(MonoScriptFields, WrittenBytesFollowTheNativeLayout)
{
    // A boolean, an Int32 and a two-letter string.
    ScriptingObject* three = NewFixtureInstance("ThreeFields");
    EXPECT_EQ(WriteScriptFields(three), Bytes({1, 0, 0, 0, 5, 0, 0, 0, 2, 0, 0, 0, 0x61, 0x62, 0, 0}));
    // A string is stored up to its first U+0000.
    SetFixtureField(three, "text", ScriptingStringNewLength("a\0b", 3));
    EXPECT_EQ(WriteScriptFields(three), Bytes({1, 0, 0, 0, 5, 0, 0, 0, 1, 0, 0, 0, 0x61, 0, 0, 0}));

    // A char takes 2 bytes and 2 of padding, a byte enum 1 and 3, an Int32 enum 4.
    ScriptingObject* layouts = NewFixtureInstance("SmallLayouts");
    EXPECT_EQ(WriteScriptFields(layouts), Bytes({0x41, 0, 0, 0, 7, 0, 0, 0, 0xFD, 0xFF, 0xFF, 0xFF}));

    // Bytes padded after the array; a null string element written as an empty one.
    ScriptingObject* arrays = NewFixtureInstance("SmallArrays");
    EXPECT_EQ(WriteScriptFields(arrays), Bytes({1, 0, 0, 0, 3,    0, 0, 0, 1, 2, 3, 0, 2, 0, 0, 0,
                                                1, 0, 0, 0, 0x61, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0}));

    // Arrays of 2-byte elements of odd length are padded too, so the field
    // after them is read where it was written.
    ScriptingObject* shorts = NewFixtureInstance("ShortArrays");
    const std::vector<uint8_t> shortBytes = WriteScriptFields(shorts);
    EXPECT_EQ(shortBytes, Bytes({3, 0, 0, 0, 1, 0, 2, 0, 3, 0, 0, 0, 1, 0, 0, 0, 0x61, 0, 0, 0, 7, 0, 0, 0}));
    ScriptingObject* shortsRead = NewFixtureInstance("ShortArrays");
    SetFixtureField<int32_t>(shortsRead, "after", 0);
    ReadScriptFields(shortsRead, shortBytes);
    EXPECT_EQ(7, GetFixtureField<int32_t>(shortsRead, "after"));

    // A matrix is stored row by row; the managed one holds it column by column.
    ScriptingObject* matrix = NewFixtureInstance("MatrixOnly");
    float columns[16];
    for (int i = 0; i < 16; ++i)
        columns[i] = (float)i;
    std::memcpy(FixtureFieldAddress(matrix, "matrix"), columns, sizeof(columns));
    std::vector<uint8_t> expected;
    for (float value : {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15})
        Append(expected, value);
    std::vector<uint8_t> written = WriteScriptFields(matrix);
    EXPECT_EQ(written, expected);
    std::memset(FixtureFieldAddress(matrix, "matrix"), 0, sizeof(columns));
    ReadScriptFields(matrix, written);
    EXPECT_EQ(0, std::memcmp(FixtureFieldAddress(matrix, "matrix"), columns, sizeof(columns)));
}

TEST_F(MonoScriptFields, ObjectReferencesAreInstanceIdsWithoutTheFileFlag)
{
    ScriptingObject* script = NewFixtureInstance("ReferenceOnly");
    ScriptingObject* unresolved = NewEngineInstance("TextAsset");
    // Made first: a later object could take the id chosen as missing.
    Object* text = Object::Produce(ClassID(TextAsset), 0, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(text, nullptr);
    // An id no live object has, whatever earlier tests left behind.
    int32_t missing = -12;
    while (Object::IDToPointer(missing) != nullptr)
        missing -= 2;
    SetInstanceIDOnScriptingWrapper(unresolved, missing);
    SetFixtureField(script, "target", unresolved);
    std::vector<uint8_t> expected;
    Append<int32_t>(expected, missing);
    Append<int64_t>(expected, 0);
    Append<int32_t>(expected, 0);
    Append<int64_t>(expected, 0);
    EXPECT_EQ(WriteScriptFields(script), expected);

    // A live object reads back as its wrapper, an id without an object as null.
    std::vector<uint8_t> stored;
    Append<int32_t>(stored, text->GetInstanceID());
    Append<int64_t>(stored, 0);
    Append<int32_t>(stored, missing);
    Append<int64_t>(stored, 0);
    ReadScriptFields(script, stored);
    ScriptingObject* target = GetFixtureField<ScriptingObject*>(script, "target");
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(GetInstanceIDFromScriptingWrapper(target), text->GetInstanceID());
    EXPECT_EQ(GetFixtureField<ScriptingObject*>(script, "none"), nullptr);
    DestroySingleObject(text);
}

// Every element type as a field and as an array: written, read into a fresh
// instance and written again gives the same bytes, and the values arrive.
struct ElementTypeCase
{
    const char* name;
    size_t plainSize;  // 0 for strings, native-backed classes and references
};

const ElementTypeCase kElementTypes[] = {
    {"bool", 1},       {"byte", 1},       {"sbyte", 1},    {"short", 2},     {"ushort", 2},    {"char", 2},
    {"int", 4},        {"uint", 4},       {"long", 8},     {"ulong", 8},     {"float", 4},     {"double", 8},
    {"string", 0},     {"Vector2", 8},    {"Vector3", 12}, {"Vector4", 16},  {"Rect", 16},     {"Quaternion", 16},
    {"Matrix4x4", 64}, {"Bounds", 24},    {"Color", 16},   {"Color32", 4},   {"LayerMask", 4}, {"AnimationCurve", 0},
    {"Gradient", 0},   {"RectOffset", 0}, {"GUIStyle", 0}, {"TextAsset", 0},
};

class MonoScriptFieldElementTypes : public ::testing::TestWithParam<ElementTypeCase>
{
protected:
    void SetUp() override { ASSERT_TRUE(StartSharedScriptingRuntime()); }
};

// Distinct, valid values for one element: bools stay 0 or 1.
void FillPlain(uint8_t* address, size_t size, int seed, bool isBool)
{
    for (size_t i = 0; i < size; ++i)
        address[i] = isBool ? 1 : (uint8_t)(seed * 31 + (int)i * 7 + 1);
}

ScriptingObject* MakeElement(const std::string& name, int seed, Object* target)
{
    if (name == "string")
        return ScriptingStringNew(("text " + std::to_string(seed)).c_str());
    if (name == "TextAsset")
        return ScriptingWrapperFor(target);
    ScriptingObject* wrapper = NewEngineInstance(name.c_str());
    if (name == "RectOffset")
        *NativeOf<RectOffset>(wrapper) = RectOffset{seed, 2, 3, 4};
    else if (name == "GUIStyle")
    {
        GUIStyle* style = NativeOf<GUIStyle>(wrapper);
        style->m_Name = "style " + std::to_string(seed);
        style->m_FontSize = 13 + seed;
        style->m_Hover.m_TextColor = ColorRGBAf(0.5f, 0.25f, 1.0f, 1.0f);
        style->m_Font = target->GetInstanceID();
    }
    else if (name == "AnimationCurve")
    {
        AnimationCurve::KeyframeType keys[2] = {AnimationCurve::KeyframeType(0.0f, (float)seed),
                                                AnimationCurve::KeyframeType(1.0f, 2.0f)};
        NativeOf<AnimationCurve>(wrapper)->Assign(keys, keys + 2);
    }
    else if (name == "Gradient")
        NativeOf<Gradient>(wrapper)->SetKey(0, ColorRGBA32(10, 20, 30, (uint8_t)seed));
    return wrapper;
}

TEST_P(MonoScriptFieldElementTypes, RoundTripAsFieldAndArray)
{
    const ElementTypeCase& type = GetParam();
    std::string field = std::string("f_") + type.name;
    std::string array = std::string("a_") + type.name;
    bool isBool = std::string(type.name) == "bool";
    Object* target = Object::Produce(ClassID(TextAsset), 0, kMemBaseObject, kCreateObjectDefault);

    ScriptingObject* source = NewFixtureInstance("EveryType");
    ScriptingClass* elementClass = ScriptingTypeGetClassOrElementClass(
        ScriptingFieldGetType(ScriptingClassGetFieldByName(ScriptingObjectGetClass(source), array.c_str())));
    ASSERT_NE(elementClass, nullptr);
    ScriptingArray* elements = ScriptingArrayNew(elementClass, 0, 3);
    if (type.plainSize > 0)
    {
        FillPlain(FixtureFieldAddress(source, field.c_str()), type.plainSize, 5, isBool);
        for (int i = 0; i < 3; ++i)
            FillPlain((uint8_t*)ScriptingArrayElementAddress(elements, (size_t)i, type.plainSize), type.plainSize, i,
                      isBool);
    }
    else
    {
        SetFixtureField(source, field.c_str(), MakeElement(type.name, 5, target));
        for (int i = 0; i < 3; ++i)
            SetScriptingArrayObjectElement(elements, (size_t)i, MakeElement(type.name, i, target));
    }
    SetFixtureField(source, array.c_str(), elements);

    std::vector<uint8_t> written = WriteScriptFields(source);
    ScriptingObject* copy = NewFixtureInstance("EveryType");
    ReadScriptFields(copy, written);
    EXPECT_EQ(WriteScriptFields(copy), written);

    // The safe read of data described by the class's own tree, in either byte
    // order, and the swapped read of the same data stored big-endian, read
    // the same values.
    TypeTree tree;
    BuildScriptFieldTree(tree, ScriptingObjectGetClass(source), source);
    std::vector<uint8_t> bigEndian = SwapStoredBytes(tree, written);
    ScriptingObject* safe = NewFixtureInstance("EveryType");
    SafeReadScriptFields(safe, written, tree);
    EXPECT_EQ(WriteScriptFields(safe), written);
    ScriptingObject* safeSwapped = NewFixtureInstance("EveryType");
    SafeReadScriptFields(safeSwapped, bigEndian, tree, TransferOption::SwapBytes);
    EXPECT_EQ(WriteScriptFields(safeSwapped), written);
    ScriptingObject* swapped = NewFixtureInstance("EveryType");
    SwappedReadScriptFields(swapped, bigEndian);
    EXPECT_EQ(WriteScriptFields(swapped), written);
    // Reading again keeps the arrays and wrappers of the same length and
    // overwrites their values.
    ScriptingArray* first = GetFixtureField<ScriptingArray*>(copy, array.c_str());
    ScriptingObject* wrapper = type.plainSize == 0 ? GetScriptingArrayObjectElement(first, 0) : nullptr;
    ReadScriptFields(copy, written);
    EXPECT_EQ(GetFixtureField<ScriptingArray*>(copy, array.c_str()), first);
    if (type.plainSize == 0 && std::string(type.name) != "string" && std::string(type.name) != "TextAsset")
    {
        EXPECT_EQ(GetScriptingArrayObjectElement(first, 0), wrapper);
    }

    ScriptingArray* read = GetFixtureField<ScriptingArray*>(copy, array.c_str());
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(GetScriptingArrayLength(read), 3u);
    if (type.plainSize > 0)
    {
        EXPECT_EQ(0, std::memcmp(FixtureFieldAddress(copy, field.c_str()), FixtureFieldAddress(source, field.c_str()),
                                 type.plainSize));
        EXPECT_EQ(0, std::memcmp(ScriptingArrayElementAddress(read, 0, type.plainSize),
                                 ScriptingArrayElementAddress(elements, 0, type.plainSize), 3 * type.plainSize));
    }
    else if (std::string(type.name) == "string")
    {
        EXPECT_EQ(StringField(copy, field.c_str()), "text 5");
        EXPECT_EQ(ScriptingStringToUTF8(GetScriptingArrayObjectElement(read, 2)), "text 2");
    }
    else if (std::string(type.name) == "TextAsset")
    {
        EXPECT_EQ(GetInstanceIDFromScriptingWrapper(GetFixtureField<ScriptingObject*>(copy, field.c_str())),
                  target->GetInstanceID());
        EXPECT_EQ(GetInstanceIDFromScriptingWrapper(GetScriptingArrayObjectElement(read, 1)), target->GetInstanceID());
    }
    else if (std::string(type.name) == "GUIStyle")
    {
        GUIStyle* style = NativeOf<GUIStyle>(GetScriptingArrayObjectElement(read, 2));
        EXPECT_EQ(style->m_Name, "style 2");
        EXPECT_EQ(style->m_FontSize, 15);
        EXPECT_EQ(style->m_Hover.m_TextColor.g, 0.25f);
        EXPECT_EQ(style->m_Font, target->GetInstanceID());
    }
    else if (std::string(type.name) == "RectOffset")
    {
        EXPECT_EQ(NativeOf<RectOffset>(GetFixtureField<ScriptingObject*>(copy, field.c_str()))->m_Left, 5);
    }
    else if (std::string(type.name) == "AnimationCurve")
    {
        EXPECT_EQ(NativeOf<AnimationCurve>(GetScriptingArrayObjectElement(read, 1))->GetKey(0).value, 1.0f);
    }
    else if (std::string(type.name) == "Gradient")
    {
        EXPECT_EQ(NativeOf<Gradient>(GetFixtureField<ScriptingObject*>(copy, field.c_str()))->GetKey(0).a, 5);
    }
    DestroySingleObject(target);
}

INSTANTIATE_TEST_SUITE_P(MonoScriptFieldElementTypes, MonoScriptFieldElementTypes, ::testing::ValuesIn(kElementTypes),
                         [](const ::testing::TestParamInfo<ElementTypeCase>& info)
                         { return std::string(info.param.name); });

TEST_F(MonoScriptFields, AReferenceToAnObjectOfAnotherClassReadsAsNullInEveryReadingKind)
{
    Object* text = Object::Produce(ClassID(TextAsset), 0, kMemBaseObject, kCreateObjectDefault);
    Object* other = Object::Produce(ClassID(AssetBundle), 0, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(other, nullptr);
    ASSERT_NE(ScriptingWrapperFor(other), nullptr);
    // Stored as data naming the other object would be: the writer does not
    // look at classes.
    ScriptingObject* single = NewFixtureInstance("ReferenceOnly");
    SetFixtureField(single, "target", ScriptingWrapperFor(other));
    SetFixtureField(single, "none", ScriptingWrapperFor(text));
    const std::vector<uint8_t> singleBytes = WriteScriptFields(single);
    ScriptingObject* list = NewFixtureInstance("ReferenceArray");
    ScriptingArray* targets = ScriptingArrayNew(ScriptingObjectGetClass(ScriptingWrapperFor(text)), sizeof(void*), 2);
    SetScriptingArrayObjectElement(targets, 0, ScriptingWrapperFor(text));
    SetScriptingArrayObjectElement(targets, 1, ScriptingWrapperFor(other));
    SetFixtureField(list, "targets", targets);
    const std::vector<uint8_t> listBytes = WriteScriptFields(list);

    for (bool safe : {false, true})
    {
        SCOPED_TRACE(safe ? "safe read" : "stream read");
        ScriptingObject* readSingle = NewFixtureInstance("ReferenceOnly");
        ScriptingObject* readList = NewFixtureInstance("ReferenceArray");
        LogEntryRecorder log;
        if (safe)
        {
            TypeTree singleTree, listTree;
            BuildScriptFieldTree(singleTree, ScriptingObjectGetClass(single), single);
            BuildScriptFieldTree(listTree, ScriptingObjectGetClass(list), list);
            SafeReadScriptFields(readSingle, singleBytes, singleTree);
            SafeReadScriptFields(readList, listBytes, listTree);
        }
        else
        {
            ReadScriptFields(readSingle, singleBytes);
            ReadScriptFields(readList, listBytes);
        }
        EXPECT_EQ(GetFixtureField<ScriptingObject*>(readSingle, "target"), nullptr);
        EXPECT_EQ(GetFixtureField<ScriptingObject*>(readSingle, "none"), ScriptingWrapperFor(text));
        ScriptingArray* read = GetFixtureField<ScriptingArray*>(readList, "targets");
        ASSERT_NE(read, nullptr);
        ASSERT_EQ(2u, GetScriptingArrayLength(read));
        EXPECT_EQ(GetScriptingArrayObjectElement(read, 0), ScriptingWrapperFor(text));
        EXPECT_EQ(GetScriptingArrayObjectElement(read, 1), nullptr);
        EXPECT_EQ(1, CountEntries(log,
                                  "The field 'target' refers to an object of class 'AssetBundle', which is not a "
                                  "'TextAsset'; the reference reads as null."));
        EXPECT_EQ(1, CountEntries(log, "The field 'targets' refers to an object of class 'AssetBundle'"))
            << log.Describe();
    }
    DestroySingleObject(other);
    DestroySingleObject(text);
}

TEST_F(MonoScriptFields, NullFieldsWriteEmptyValuesAndReadBackAsObjects)
{
    ScriptingObject* script = NewFixtureInstance("NullFields");
    std::vector<uint8_t> written = WriteScriptFields(script);
    // Count 0 for the string, the array and the list, then a default style.
    ASSERT_GE(written.size(), 12u);
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.begin() + 12), std::vector<uint8_t>(12, 0));
    GUIStyle defaults;
    EXPECT_EQ(std::vector<uint8_t>(written.begin() + 12, written.end()), SerializeWrite(defaults));
    // Writing changes none of the fields.
    for (const char* name : {"text", "numbers", "list", "style"})
        EXPECT_EQ(GetFixtureField<ScriptingObject*>(script, name), nullptr) << name;

    ReadScriptFields(script, written);
    ScriptingString* text = GetFixtureField<ScriptingString*>(script, "text");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(ScriptingStringToUTF8(text), "");
    ScriptingArray* numbers = GetFixtureField<ScriptingArray*>(script, "numbers");
    ASSERT_NE(numbers, nullptr);
    EXPECT_EQ(GetScriptingArrayLength(numbers), 0u);
    ScriptingObject* list = GetFixtureField<ScriptingObject*>(script, "list");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(GetFixtureField<int32_t>(list, "_size"), 0);
    ScriptingObject* style = GetFixtureField<ScriptingObject*>(script, "style");
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(GetFixtureField<int32_t>(style, "m_DeserializeCount"), 1);

    // A count equal to the array's length, 0 included, keeps the array.
    ReadScriptFields(script, written);
    EXPECT_EQ(GetFixtureField<ScriptingArray*>(script, "numbers"), numbers);
    EXPECT_EQ(GetFixtureField<ScriptingObject*>(script, "style"), style);
    EXPECT_EQ(GetFixtureField<int32_t>(style, "m_DeserializeCount"), 2);
}

TEST_F(MonoScriptFields, AWrapperWithoutNativeValueIsSkippedWithAnError)
{
    // A style whose constructor never ran has no native record.
    ScriptingObject* script = NewFixtureInstance("NullFields");
    ScriptingObject* broken = ScriptingObjectNew(GetScriptManager().GetEngineClass("GUIStyle", false));
    SetFixtureField(script, "style", broken);
    LogEntryRecorder log;
    std::vector<uint8_t> written = WriteScriptFields(script);
    GUIStyle defaults;
    EXPECT_EQ(std::vector<uint8_t>(written.begin() + 12, written.end()), SerializeWrite(defaults));
    ReadScriptFields(script, written);
    EXPECT_EQ(GetFixtureField<ScriptingObject*>(script, "style"), broken);
    EXPECT_EQ(CountEntries(log, "A GUIStyle has no native value (its constructor failed); its value is not copied."), 2)
        << log.Describe();
}

TEST_F(MonoScriptFields, ListsKeepTheirSpareItemsAndGrowExactly)
{
    ScriptingObject* script = NewFixtureInstance("Lists");
    ScriptingObject* list = GetFixtureField<ScriptingObject*>(script, "numbers");
    ScriptingArray* items = GetFixtureField<ScriptingArray*>(list, "_items");
    ASSERT_EQ(GetScriptingArrayLength(items), 8u);
    static_cast<int32_t*>(ScriptingArrayElementAddress(items, 0, 4))[5] = 99;
    // Only the list's size is written.
    std::vector<uint8_t> written = WriteScriptFields(script);
    EXPECT_EQ(written, Bytes({3, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0}));

    // The same count overwrites the items in place; the spare ones stay.
    std::vector<uint8_t> same = Bytes({3, 0, 0, 0, 7, 0, 0, 0, 8, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0});
    ReadScriptFields(script, same);
    EXPECT_EQ(GetFixtureField<ScriptingObject*>(script, "numbers"), list);
    EXPECT_EQ(GetFixtureField<ScriptingArray*>(list, "_items"), items);
    const int32_t* values = static_cast<const int32_t*>(ScriptingArrayElementAddress(items, 0, 4));
    EXPECT_EQ(values[0], 7);
    EXPECT_EQ(values[2], 9);
    EXPECT_EQ(values[5], 99);

    // Another count gives a new items array of exactly that length.
    std::vector<uint8_t> four = Bytes({4, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0});
    ReadScriptFields(script, four);
    ScriptingArray* grown = GetFixtureField<ScriptingArray*>(list, "_items");
    EXPECT_NE(grown, items);
    EXPECT_EQ(GetScriptingArrayLength(grown), 4u);
    EXPECT_EQ(GetFixtureField<int32_t>(list, "_size"), 4);

    // A null list receives a new one holding exactly the stored elements.
    std::vector<uint8_t> words = Bytes({0, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 0x78, 0, 0, 0, 0, 0, 0, 0});
    ReadScriptFields(script, words);
    ScriptingObject* wordList = GetFixtureField<ScriptingObject*>(script, "words");
    ASSERT_NE(wordList, nullptr);
    EXPECT_EQ(GetFixtureField<int32_t>(wordList, "_size"), 2);
    ScriptingArray* wordItems = GetFixtureField<ScriptingArray*>(wordList, "_items");
    ASSERT_EQ(GetScriptingArrayLength(wordItems), 2u);
    EXPECT_EQ(ScriptingStringToUTF8(GetScriptingArrayObjectElement(wordItems, 0)), "x");
    EXPECT_EQ(ScriptingStringToUTF8(GetScriptingArrayObjectElement(wordItems, 1)), "");
}

TEST_F(MonoScriptFields, EmbeddedObjectsComeAfterBaseFieldsAndAreCreatedWhenNull)
{
    ScriptingObject* script = NewFixtureInstance("Embedded");
    ScriptingClass* innerClass = FixtureClass("Inner");
    ScriptingArray* inners = ScriptingArrayNew(innerClass, 0, 2);
    SetFixtureField(script, "inners", inners);
    std::vector<uint8_t> written = WriteScriptFields(script);

    // A write creates the null embedded object and the null array element.
    ScriptingObject* inner = GetFixtureField<ScriptingObject*>(script, "inner");
    ASSERT_NE(inner, nullptr);
    EXPECT_NE(GetScriptingArrayObjectElement(inners, 1), nullptr);

    std::vector<uint8_t> expected;
    Append<int32_t>(expected, 21);  // the base class's field first
    Append<int32_t>(expected, 1);   // inner.a
    Append<int32_t>(expected, 5);   // inner.name
    expected.insert(expected.end(), {'i', 'n', 'n', 'e', 'r', 0, 0, 0});
    Append<int32_t>(expected, 0);  // pair.left
    Append<int16_t>(expected, 0);  // pair.right, padded
    Append<int16_t>(expected, 0);
    Append<int32_t>(expected, 2);  // inners
    for (int i = 0; i < 2; ++i)
    {
        Append<int32_t>(expected, 1);
        Append<int32_t>(expected, 5);
        expected.insert(expected.end(), {'i', 'n', 'n', 'e', 'r', 0, 0, 0});
    }
    Append<int32_t>(expected, 0);  // pairs
    Append<int32_t>(expected, 0);  // innerList
    Append<int32_t>(expected, 9);  // self.value; self.next is refused
    Append<int32_t>(expected, 0);  // numbers
    Append<int32_t>(expected, 0);  // words
    EXPECT_EQ(written, expected);

    // Reading into a fresh instance builds the objects, structs and lists.
    std::vector<uint8_t> stored = written;
    std::memcpy(&stored[4], "\x2a\0\0\0", 4);
    ScriptingObject* copy = NewFixtureInstance("Embedded");
    ReadScriptFields(copy, stored);
    EXPECT_EQ(WriteScriptFields(copy), stored);
    EXPECT_EQ(GetFixtureField<int32_t>(GetFixtureField<ScriptingObject*>(copy, "inner"), "a"), 42);
    EXPECT_NE(GetFixtureField<ScriptingObject*>(copy, "innerList"), nullptr);
}

// Data without an embedded object's node: the object is still made, with its
// defaults, and the fields after it are read from their own places.
// Data written before a field was renamed: the field's declared former names
// find it, and only its own.
TEST_F(MonoScriptFields, ASafeReadFindsFieldsUnderTheirFormerNames)
{
    ScriptingObject* script = NewFixtureInstance("Renamed");
    SetFixtureField<int32_t>(script, "amount", 7);
    SetFixtureField<int32_t>(script, "kept", 9);
    SetFixtureField(script, "numbers", ScriptingArrayNew(GetScriptManager().GetCommonClasses().systemInt32, 4, 2));
    // A first write makes the embedded object.
    WriteScriptFields(script);
    SetFixtureField<int32_t>(GetFixtureField<ScriptingObject*>(script, "inner"), "a", 5);
    const std::vector<uint8_t> stored = WriteScriptFields(script);

    struct Case
    {
        const char* field;
        const char* storedAs;
        int32_t amount, innerA, numbers, kept;
    };
    const Case cases[] = {
        {"amount", "count", 7, 5, 2, 9},   {"amount", "total", 7, 5, 2, 9}, {"amount", "sum", 1, 5, 2, 9},
        {"inner", "oldInner", 7, 5, 2, 9}, {"inner", "other", 7, 1, 2, 9},  {"numbers", "values", 7, 5, 2, 9},
        {"numbers", "items", 7, 5, 0, 9},  {"kept", "count", 7, 5, 2, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.field) + " stored as " + c.storedAs);
        TypeTree tree;
        BuildScriptFieldTree(tree, ScriptingObjectGetClass(script), script);
        const TypeTreeIterator node = tree.Root().FindByPath(c.field);
        ASSERT_FALSE(node.IsNull());
        tree.SetFieldName(node, c.storedAs);
        ScriptingObject* copy = NewFixtureInstance("Renamed");
        SafeReadScriptFields(copy, stored, tree);
        EXPECT_EQ(GetFixtureField<int32_t>(copy, "amount"), c.amount);
        ScriptingObject* inner = GetFixtureField<ScriptingObject*>(copy, "inner");
        ASSERT_NE(inner, nullptr);
        EXPECT_EQ(GetFixtureField<int32_t>(inner, "a"), c.innerA);
        ScriptingArray* numbers = GetFixtureField<ScriptingArray*>(copy, "numbers");
        EXPECT_EQ(numbers != nullptr ? int32_t(GetScriptingArrayLength(numbers)) : -1, c.numbers);
        EXPECT_EQ(GetFixtureField<int32_t>(copy, "kept"), c.kept);
    }
}

// The mask's show flag was once stored as "m_ShowGraphic".
TEST_F(MonoScriptFields, AMaskReadsItsShowFlagUnderItsFormerName)
{
    ScriptingClass* maskClass = GetScriptManager().GetScriptingClass(nullptr, "VantuEngine.UI", "Mask");
    ASSERT_NE(maskClass, nullptr);
    ScriptingObject* mask = ScriptingObjectNew(maskClass);
    ScriptingObjectInit(mask);
    ASSERT_TRUE(GetFixtureField<bool>(mask, "m_ShowMaskGraphic"));
    SetFixtureField<bool>(mask, "m_ShowMaskGraphic", false);
    const std::vector<uint8_t> stored = WriteScriptFields(mask);
    TypeTree tree;
    BuildScriptFieldTree(tree, maskClass, mask);
    const TypeTreeIterator node = tree.Root().FindByPath("m_ShowMaskGraphic");
    ASSERT_FALSE(node.IsNull());
    tree.SetFieldName(node, "m_ShowGraphic");
    ScriptingObject* copy = ScriptingObjectNew(maskClass);
    ScriptingObjectInit(copy);
    SafeReadScriptFields(copy, stored, tree);
    EXPECT_FALSE(GetFixtureField<bool>(copy, "m_ShowMaskGraphic"));
}

TEST_F(MonoScriptFields, ASafeReadOfDataWithoutAnEmbeddedObjectMakesItAndReadsOn)
{
    ScriptingObject* script = NewFixtureInstance("Embedded");
    std::vector<uint8_t> stored = WriteScriptFields(script);
    std::memcpy(&stored[4], "\x2a\0\0\0", 4);                   // inner.a
    std::memcpy(&stored[stored.size() - 12], "\x21\0\0\0", 4);  // self.value
    TypeTree tree;
    BuildScriptFieldTree(tree, ScriptingObjectGetClass(script), script);
    // As stored, the embedded object is read; under another name it is not.
    for (bool renamed : {false, true})
    {
        SCOPED_TRACE(renamed ? "without its node" : "with its node");
        if (renamed)
        {
            const TypeTreeIterator inner = tree.Root().FindByPath("inner");
            ASSERT_FALSE(inner.IsNull());
            tree.SetFieldName(inner, "formerInner");
        }
        ScriptingObject* copy = NewFixtureInstance("Embedded");
        SafeReadScriptFields(copy, stored, tree);
        ScriptingObject* made = GetFixtureField<ScriptingObject*>(copy, "inner");
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(GetFixtureField<int32_t>(made, "a"), renamed ? 1 : 0x2a);
        ScriptingObject* self = GetFixtureField<ScriptingObject*>(copy, "self");
        ASSERT_NE(self, nullptr);
        EXPECT_EQ(GetFixtureField<int32_t>(self, "value"), 0x21);
    }
}

TEST_F(MonoScriptFields, FieldFilterAndEnumBaseTypes)
{
    LogEntryRecorder log;
    ScriptingObject* filtered = NewFixtureInstance("Filtered");
    // kept, marked, the byte enum padded, the Int32 enum, the char padded.
    EXPECT_EQ(WriteScriptFields(filtered),
              Bytes({1, 0, 0, 0, 6, 0, 0, 0, 7, 0, 0, 0, 0xFD, 0xFF, 0xFF, 0xFF, 'z', 0, 0, 0}));
    EXPECT_EQ(CountEntries(log, "Unsupported enum type 'LongEnum' used for field 'longEnum' in class 'Filtered'"), 1)
        << log.Describe();

    ScriptingObject* allPrivate = NewFixtureInstance("AllPrivate");
    EXPECT_EQ(WriteScriptFields(allPrivate), Bytes({11, 0, 0, 0, 12, 0, 0, 0}));
    ScriptingObject* empty = NewFixtureInstance("Empty");
    EXPECT_TRUE(WriteScriptFields(empty).empty());
}

TEST_F(MonoScriptFields, DepthLimitIsReportedOncePerClassOverTheCachedKinds)
{
    LogEntryRecorder log;
    ScriptAssetCache record;
    record.klass = FixtureClass("DeepNest");
    ScriptingObject* script = NewFixtureInstance("DeepNest");
    std::vector<uint8_t> written = WriteScriptFields(script, &record);
    ReadScriptFields(script, written, &record);
    const char* message =
        "Serialization depth limit exceeded at 'Fixtures::Nest8'. There may be an object "
        "composition cycle in one or more of your serialized classes.";
    EXPECT_EQ(CountEntries(log, message), 1) << log.Describe();
    // Eight embedded levels were created; the ninth was refused.
    ScriptingObject* level = script;
    for (int i = 0; i < 8; ++i)
    {
        level = GetFixtureField<ScriptingObject*>(level, "child");
        ASSERT_NE(level, nullptr) << i;
    }
    EXPECT_EQ(GetFixtureField<ScriptingObject*>(level, "child"), nullptr);
    DestroyScriptSerializationCache(&record);
}

std::string TakeCallbackLog()
{
    ScriptingInvocation invocation(FixtureMethod("CallbackScript", "TakeLog"));
    ScriptingException* exception = nullptr;
    return ScriptingStringToUTF8(invocation.Invoke(&exception));
}

TEST_F(MonoScriptFields, CallbacksRunAroundTheFieldsByKind)
{
    TakeCallbackLog();
    ScriptingObject* script = NewFixtureInstance("CallbackScript");
    std::vector<uint8_t> written = WriteScriptFields(script);
    // The before-write callbacks run first, outer then inner, and what the
    // outer one changed is what is written; the after-read ones do not run.
    EXPECT_EQ(TakeCallbackLog(), "before(3);inner-before;");
    EXPECT_EQ(written, Bytes({30, 0, 0, 0, 0, 0, 0, 0}));

    // Reading runs each after-read callback once its own fields are read.
    ScriptingObject* copy = NewFixtureInstance("CallbackScript");
    ReadScriptFields(copy, Bytes({4, 0, 0, 0, 8, 0, 0, 0}));
    EXPECT_EQ(TakeCallbackLog(), "inner-after(8);after(4);");
}

TEST_F(MonoScriptFields, AThrowingCallbackIsLoggedAndTheWriteGoesOn)
{
    LogEntryRecorder log;
    ScriptingObject* script = NewFixtureInstance("ThrowingCallback");
    EXPECT_EQ(WriteScriptFields(script), Bytes({1, 0, 0, 0}));
    EXPECT_EQ(CountEntries(log, "before failed"), 1) << log.Describe();
}

TEST_F(MonoScriptFields, CountsTheBytesCannotHoldEndTheReadKeepingEarlierFields)
{
    ScriptingObject* source = NewFixtureInstance("SmallArrays");
    std::vector<uint8_t> written = WriteScriptFields(source);
    struct Case
    {
        uint32_t count;
        const char* message;
    };
    const Case cases[] = {
        {1000, "Position out of bounds"},
        {0x7FFFFFFFu, "Position out of bounds"},
        {0x80000000u, "more than an array can hold"},
        {0xFFFFFFFFu, "more than an array can hold"},
    };
    for (const Case& c : cases)
    {
        LogEntryRecorder log;
        std::vector<uint8_t> damaged = written;
        damaged[0] = 9;
        std::memcpy(&damaged[4], &c.count, 4);
        ScriptingObject* script = NewFixtureInstance("SmallArrays");
        SetFixtureField<int32_t>(script, "after", 77);
        ScriptingArray* bytes = GetFixtureField<ScriptingArray*>(script, "bytes");
        ReadScriptFields(script, damaged);
        EXPECT_EQ(GetFixtureField<int32_t>(script, "before"), 9) << c.count;
        EXPECT_EQ(GetFixtureField<ScriptingArray*>(script, "bytes"), bytes) << c.count;
        EXPECT_EQ(GetFixtureField<int32_t>(script, "after"), 77) << c.count;
        EXPECT_EQ(CountEntries(log, c.message), 1) << c.count << log.Describe();
    }

    // The count of an array of objects is checked the same way, before any
    // element is made.
    {
        LogEntryRecorder log;
        ScriptingObject* embedded = NewFixtureInstance("Embedded");
        std::vector<uint8_t> stored = WriteScriptFields(embedded);
        ScriptingObject* copy = NewFixtureInstance("Embedded");
        uint32_t tooMany = 1000;
        std::memcpy(&stored[28], &tooMany, 4);  // after the base field, inner and pair
        ReadScriptFields(copy, stored);
        EXPECT_EQ(GetFixtureField<ScriptingArray*>(copy, "inners"), nullptr);
        EXPECT_EQ(CountEntries(log, "Position out of bounds"), 1) << log.Describe();
    }

    // Data that ends early reads as zeros past its end: no crash, nothing left half-made.
    for (size_t length = 0; length < written.size(); ++length)
    {
        LogEntryRecorder log;
        ScriptingObject* script = NewFixtureInstance("SmallArrays");
        ReadScriptFields(script, std::vector<uint8_t>(written.begin(), written.begin() + (ptrdiff_t)length));
        EXPECT_NE(GetFixtureField<ScriptingArray*>(script, "words"), nullptr) << length;
    }
}

// Reads with the resource image armed for the first array, as a class body
// arms it for data kept outside the object.
void ReadWithResourceImage(ScriptingObject* instance, const std::vector<uint8_t>& bytes, ResourceImageRecord& image)
{
    SerializeTestBytes source(bytes, 64);
    StreamReadTransfer transfer(0, kMemTempAlloc);
    transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
    transfer.GetCachedReader().SetResourceImageRecord(&image);
    transfer.ArmResourceImage();
    TransferScriptInstance(transfer, instance, ScriptingObjectGetClass(instance), nullptr);
}

TEST_F(MonoScriptFields, ArraysKeptInTheResourceImageAreFilledFromIt)
{
    float imageFloats[4] = {0.0f, 1.5f, 2.5f, 3.5f};
    ResourceImageRecord image{reinterpret_cast<uint8_t*>(imageFloats), sizeof(imageFloats)};
    // Plain elements come from the image; the next array reads from the stream.
    std::vector<uint8_t> stored = Bytes({3, 0, 0, 0, 4, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 'q', 0, 0, 0});
    ScriptingObject* script = NewFixtureInstance("ImageArrays");
    ReadWithResourceImage(script, stored, image);
    ScriptingArray* values = GetFixtureField<ScriptingArray*>(script, "values");
    ASSERT_NE(values, nullptr);
    ASSERT_EQ(GetScriptingArrayLength(values), 3u);
    EXPECT_EQ(static_cast<float*>(ScriptingArrayElementAddress(values, 0, 4))[2], 3.5f);
    ScriptingArray* words = GetFixtureField<ScriptingArray*>(script, "words");
    ASSERT_NE(words, nullptr);
    EXPECT_EQ(ScriptingStringToUTF8(GetScriptingArrayObjectElement(words, 0)), "q");

    // Bytes outside the image leave the array as it was, with an error.
    LogEntryRecorder log;
    ScriptingObject* outside = NewFixtureInstance("ImageArrays");
    std::vector<uint8_t> beyond = Bytes({4, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0});
    ReadWithResourceImage(outside, beyond, image);
    EXPECT_EQ(GetFixtureField<ScriptingArray*>(outside, "values"), nullptr);
    EXPECT_EQ(CountEntries(log, "[Data out of bounds!]"), 1) << log.Describe();

    // An array of objects cannot come from the image: it stays as it was, with
    // an error, and the next array reads from the stream again.
    ScriptingObject* objects = NewFixtureInstance("ImageObjects");
    ReadWithResourceImage(objects, stored, image);
    EXPECT_EQ(GetFixtureField<ScriptingArray*>(objects, "inners"), nullptr);
    ScriptingArray* after = GetFixtureField<ScriptingArray*>(objects, "words");
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(ScriptingStringToUTF8(GetScriptingArrayObjectElement(after, 0)), "q");
    EXPECT_EQ(CountEntries(log, "An array of serializable objects cannot be read from the resource image"), 1)
        << log.Describe();
}

TEST(MonoScriptFieldMarshalling, ResizeExactAllocatesExactlyOnChange)
{
    struct Case
    {
        size_t size, capacity, count, expectedCapacity;
        bool keepsStorage;
    };
    const Case cases[] = {
        {2, 10, 5, 5, false}, {2, 5, 5, 5, true}, {5, 8, 5, 8, true}, {5, 8, 2, 2, false}, {0, 0, 0, 0, true},
    };
    for (const Case& c : cases)
    {
        ScriptElementVector<int32_t> vector;
        vector.reserve(c.capacity);
        for (size_t i = 0; i < c.size; ++i)
            vector.push_back((int32_t)i + 1);
        const int32_t* storage = vector.data();
        ResizeExact(vector, c.count);
        EXPECT_EQ(vector.size(), c.count);
        EXPECT_EQ(vector.capacity(), c.expectedCapacity) << c.size << " " << c.capacity << " " << c.count;
        EXPECT_EQ(vector.data() == storage, c.keepsStorage) << c.size << " " << c.capacity << " " << c.count;
        for (size_t i = 0; i < c.count; ++i)
            EXPECT_EQ(vector[i], i < c.size ? (int32_t)i + 1 : 0);
    }
}

TEST(MonoScriptFieldGUIStyle, StreamLayoutHasItsTwoAlignmentPoints)
{
    GUIStyle style;
    style.m_Name = "abc";
    style.m_FontSize = 0x11;
    style.m_FontStyle = 0x22;
    style.m_Alignment = 0x33;
    style.m_WordWrap = 1;
    style.m_RichText = 0;
    style.m_Clipping = 0x44;
    style.m_StretchWidth = 1;
    style.m_StretchHeight = 1;
    style.m_Padding.m_Top = 0x55;
    style.m_OnFocused.m_TextColor.a = 0.5f;
    std::vector<uint8_t> bytes = SerializeWrite(style);
    // An empty name makes 348 bytes; "abc" adds 4 with its padding.
    ASSERT_EQ(bytes.size(), 352u);
    auto at = [&](size_t offset)
    {
        int32_t value;
        std::memcpy(&value, &bytes[offset], 4);
        return value;
    };
    EXPECT_EQ(at(0), 3);
    // Eight states of 28 bytes; the last state's alpha ends at 232.
    float alpha;
    std::memcpy(&alpha, &bytes[8 + 7 * 28 + 24], 4);
    EXPECT_EQ(alpha, 0.5f);
    EXPECT_EQ(at(232 + 32 + 8), 0x55);  // padding's top
    EXPECT_EQ(at(308), 0x11);           // font size after the 12-byte font
    EXPECT_EQ(at(312), 0x22);           // font style
    EXPECT_EQ(at(316), 0x33);           // alignment
    EXPECT_EQ(bytes[320], 1);           // word wrap
    EXPECT_EQ(bytes[321], 0);           // rich text, then padding
    EXPECT_EQ(at(324), 0x44);           // text clipping
    EXPECT_EQ(bytes[348], 1);           // stretch width
    EXPECT_EQ(bytes[349], 1);           // stretch height, then padding

    GUIStyle read;
    SerializeRead<StreamReadTransfer>(read, bytes);
    EXPECT_EQ(read.m_Name, "abc");
    EXPECT_EQ(read.m_FontSize, 0x11);
    EXPECT_EQ(read.m_Padding.m_Top, 0x55);
    EXPECT_EQ(read.m_Clipping, 0x44);
}

TEST(MonoScriptFieldGUIStyle, TypeTreeNamesEveryStoredMember)
{
    GUIStyle style;
    TypeTree tree;
    TypeTreeTransfer transfer(tree, 0, &style, (int32_t)sizeof(style));
    transfer.BeginTransfer("Base", "GUIStyle", &style, 0);
    style.TransferTypeTree(transfer);
    transfer.EndTransfer();

    std::vector<std::string> children;
    for (TypeTreeIterator child = tree.Root().FirstChild(); !child.IsNull(); child = child.NextSibling())
        children.push_back(std::string(child.GetFieldName()) + ":" + child.GetTypeName());
    const std::vector<std::string> expected = {"m_Name:string",
                                               "m_Normal:GUIStyleState",
                                               "m_Hover:GUIStyleState",
                                               "m_Active:GUIStyleState",
                                               "m_Focused:GUIStyleState",
                                               "m_OnNormal:GUIStyleState",
                                               "m_OnHover:GUIStyleState",
                                               "m_OnActive:GUIStyleState",
                                               "m_OnFocused:GUIStyleState",
                                               "m_Border:RectOffset",
                                               "m_Margin:RectOffset",
                                               "m_Padding:RectOffset",
                                               "m_Overflow:RectOffset",
                                               "m_Font:PPtr<Font>",
                                               "m_FontSize:int",
                                               "m_FontStyle:int",
                                               "m_Alignment:int",
                                               "m_WordWrap:bool",
                                               "m_RichText:bool",
                                               "m_TextClipping:int",
                                               "m_ImagePosition:int",
                                               "m_ContentOffset:Vector2f",
                                               "m_FixedWidth:float",
                                               "m_FixedHeight:float",
                                               "m_StretchWidth:bool",
                                               "m_StretchHeight:bool"};
    EXPECT_EQ(children, expected);
    TypeTreeIterator last = tree.Root().LastChild();
    EXPECT_NE(last.GetNode().m_MetaFlag & MetaFlag::AlignAfter, 0u);
    EXPECT_NE(tree.Root().FindByPath("m_RichText").GetNode().m_MetaFlag & MetaFlag::AlignAfter, 0u);
    EXPECT_EQ(tree.Root().FindByPath("m_WordWrap").GetNode().m_MetaFlag & MetaFlag::AlignAfter, 0u);
    EXPECT_EQ(tree.Root().FindByPath("m_Normal.m_TextColor").GetNode().m_MetaFlag & 0x200000u, 0x200000u);
    EXPECT_EQ(tree.Root().FindByPath("m_Font.m_PathID").GetNode().m_ByteSize, 8);
}

struct CacheBuild
{
    ScriptAssetCache* record;
    const SerializationCommandList* list = nullptr;
    Semaphore* start;
};

void* BuildOnThread(void* userData)
{
    CacheBuild* build = static_cast<CacheBuild*>(userData);
    ScriptingThread* attached = AttachCurrentThreadToScripting(GetScriptingDomain());
    build->start->WaitForSignal();
    bool reported = false;
    build->list = GetSerializationCommands(build->record, kScriptStreamRead, reported);
    DetachScriptingThread(attached);
    return nullptr;
}

TEST_F(MonoScriptFields, TwoThreadsBuildingOneClassEndWithOneCache)
{
    ScriptAssetCache record;
    record.klass = FixtureClass("EveryType");
    Semaphore start;
    CacheBuild builds[2] = {{&record, nullptr, &start}, {&record, nullptr, &start}};
    Thread threads[2];
    for (int i = 0; i < 2; ++i)
        threads[i].Run(BuildOnThread, &builds[i]);
    start.Signal();
    start.Signal();
    for (Thread& thread : threads)
        thread.WaitForExit();
    ASSERT_NE(builds[0].list, nullptr);
    EXPECT_EQ(builds[0].list, builds[1].list);
    bool reported = false;
    EXPECT_EQ(GetSerializationCommands(&record, kScriptStreamRead, reported), builds[0].list);
    // Both field kinds of the list: 28 fields and 28 arrays.
    EXPECT_EQ(builds[0].list->commands.size(), 56u);
    EXPECT_NE(GetSerializationCommands(&record, kScriptStreamWrite, reported), nullptr);
    EXPECT_EQ(GetSerializationCommands(&record, kScriptSwappedRead, reported), nullptr);
    DestroyScriptSerializationCache(&record);
}

TEST_F(MonoScriptFields, CollectedWrappersValuesAreFreedOnTheMainThread)
{
    // Kept for the process: a value whose wrapper the conservative collector
    // keeps is freed with this label by a later test's drain.
    static RecordingAllocator* s_Recorder = new RecordingAllocator();
    RecordingAllocator& recorder = *s_Recorder;
    const int kEach = 100;
    const int freesBefore = recorder.Frees();
    const size_t liveBefore = recorder.LiveBlocks();
    SetScriptWrapperValueLabel(recorder.Label());
    ScriptingInvocation make(FixtureMethod("WrapperChurn", "Make"));
    make.arguments.AddInt(kEach);
    make.InvokeNoOut();
    SetScriptWrapperValueLabel(-1);
    // One value per wrapper (four types), none freed yet.
    ASSERT_EQ(recorder.LiveBlocks() - liveBefore, (size_t)(4 * kEach));

    ScriptingInvocation collect(FixtureMethod("WrapperChurn", "Collect"));
    collect.InvokeNoOut();
    // The finaliser thread only hands the values over.
    EXPECT_EQ(recorder.Frees(), freesBefore);
    ProcessReleasedScriptWrapperValues();
    // The collector scans stacks conservatively and may keep a few.
    EXPECT_GE(recorder.Frees() - freesBefore, 4 * kEach - 8);
    for (size_t size : {sizeof(AnimationCurve), sizeof(Gradient), sizeof(RectOffset), sizeof(GUIStyle)})
        EXPECT_GE(recorder.Frees(size), kEach - 8) << size;
    // A second drain finds nothing more to free.
    const int frees = recorder.Frees();
    ProcessReleasedScriptWrapperValues();
    EXPECT_EQ(recorder.Frees(), frees);
}
}  // namespace
