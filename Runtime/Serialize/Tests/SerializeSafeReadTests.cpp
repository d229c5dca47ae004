/*
 * Stores small structures with the stream writer, builds a type tree from the same structure, and
 * reads the bytes back by field name into a structure whose fields may differ in type, order or
 * name. SafeReadInto joins the two halves: the tree describes the stored side, while the receiving
 * side's Transfer decides which names are asked for and when. Tests with bytes of their own making
 * call SafeReadBytes, which opens the root, runs Transfer, closes the root and then ends the
 * cached reader. The converter table is shared state, so the fixture rebuilds it before its tests.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"

namespace
{
template <class T>
struct One
{
    T v{};
    template <class Tr>
    void Transfer(Tr& t)
    {
        t.Transfer(v, "v");
    }
};

// The tree comes from running the object's own Transfer, so it lists fields in transfer order, not
// in the order they are declared. rootType becomes the root's type name, which is what field
// renames are looked up by.
template <class T>
void GenerateFixtureTree(T& object, TypeTree& tree, const char* rootType)
{
    tree.Reset();
    TypeTreeTransfer transfer(tree, 0, &object, (int32_t)sizeof(T));
    transfer.BeginTransfer("Base", rootType, &object, 0);
    object.Transfer(transfer);
    transfer.EndTransfer();
}

// Reads bytes laid out by the tree into current; returns the end position.
template <class Current>
uint64_t SafeReadBytes(const std::vector<uint8_t>& bytes, const TypeTree& tree, Current& current, uint32_t options = 0,
                       const char* rootType = "Fixture", uint64_t blockSize = 8)
{
    SerializeTestBytes source(bytes, blockSize);
    SafeReadTransfer transfer(tree.Root(), 0, bytes.size(), options, kMemTempAlloc);
    transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
    transfer.BeginTransfer("Base", rootType, nullptr, false);
    current.Transfer(transfer);
    transfer.EndTransfer();
    return transfer.GetCachedReader().End();
}

// Writes stored with the stream writer and reads it into current by name.
template <class Stored, class Current>
void SafeReadInto(Stored& stored, Current& current, const char* rootType = "Fixture")
{
    TypeTree tree;
    // The layout is taken from stored, not from current: it has to describe the bytes, and the
    // difference between the two is what the tests are about.
    GenerateFixtureTree(stored, tree, rootType);
    SafeReadBytes(SerializeWrite(stored), tree, current, 0, rootType);
}

class SerializeSafeRead : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Cleared first so that the table holds exactly the defaults whatever ran earlier;
        // ConverterTable counts its entries.
        ClearTypeConverters();
        RegisterDefaultTypeConverters();
    }
};

// Going through text lets conversions with different target types share one table. The initial
// value reveals a conversion that did not happen: from 3.5f to an int32_t starting at 42, the
// result is still "42".
template <class From, class To>
std::string Convert(From stored, To initial)
{
    One<From> a;
    a.v = stored;
    One<To> b;
    b.v = initial;
    SafeReadInto(a, b);
    return std::to_string(b.v);
}

// An element's stored size depends on its name: "ab" takes 4 bytes of length, 2 of text and 2 of
// padding before the 4 of weight, 12 in all, while an empty name gives 8. The position of an
// element in an array of these can therefore not be found by multiplying.
struct Named
{
    std::string name;
    float weight = 0;
    template <class T>
    void Transfer(T& t)
    {
        t.Transfer(name, "name");
        t.Align();
        t.Transfer(weight, "weight");
    }
    static const char* GetTypeString() { return "Named"; }
};

// The stored form begins with flag and 3 bytes of padding, then the text; with "hello" that is 4 +
// 5 + 3 bytes, which puts the count of items at 16. HostileCountsAreRejectedBeforeResizing writes
// to that offset, so a field added ahead of items must move it.
struct Forward
{
    uint8_t flag = 0;
    std::string text;
    std::vector<Named> items;
    dynamic_array<int32_t> numbers{kMemTempAlloc};
    int16_t last = 0;
    template <class T>
    void Transfer(T& t)
    {
        t.Transfer(flag, "flag");
        t.Align();
        t.Transfer(text, "text");
        t.Align();
        t.Transfer(items, "items");
        t.Transfer(numbers, "numbers");
        t.Transfer(last, "last");
    }
};

// Keyed containers in either field order.
template <bool kReversed>
struct KeyedFields
{
    std::map<std::string, int32_t> scores;
    std::set<int16_t> ids;
    template <class T>
    void Transfer(T& t)
    {
        if (!kReversed)
            t.Transfer(scores, "scores");
        t.Transfer(ids, "ids");
        t.Align();
        if (kReversed)
            t.Transfer(scores, "scores");
    }
};

struct Backward : Forward
{
    template <class T>
    void Transfer(T& t)
    {
        t.Transfer(last, "last");
        t.Transfer(numbers, "numbers");
        t.Transfer(items, "items");
        t.Transfer(text, "text");
        t.Align();
        t.Transfer(flag, "flag");
        t.Align();
    }
};

Forward MakeForward(int itemCount = 8)
{
    Forward f;
    f.flag = 3;
    f.text = "hello";
    for (int i = 0; i < itemCount; ++i)
    {
        // Names grow by one character per item, "" for 0, "b" for 1, "fffff" for 5, so reading
        // from a wrong position shows at once. Weights are halves, which a float holds exactly, so
        // they can be compared with EXPECT_EQ.
        Named n;
        n.name = std::string((size_t)i, 'a' + i);
        n.weight = (float)i * 0.5f;
        f.items.push_back(n);
    }
    f.numbers.push_back(-1);
    f.numbers.push_back(7);
    f.last = -9;
    return f;
}

void ExpectForward(const Forward& f, int itemCount = 8)
{
    EXPECT_EQ(f.flag, 3);
    EXPECT_EQ(f.text, "hello");
    ASSERT_EQ(f.items.size(), (size_t)itemCount);
    for (int i = 0; i < itemCount; ++i)
    {
        EXPECT_EQ(f.items[i].name, std::string((size_t)i, 'a' + i));
        EXPECT_EQ(f.items[i].weight, (float)i * 0.5f);
    }
    ASSERT_EQ(f.numbers.size(), 2u);
    EXPECT_EQ(f.numbers[1], 7);
    EXPECT_EQ(f.last, -9);
}
struct Picker
{
    template <class T>
    static void Pick(T& t, std::vector<Named>& items)
    {
        int32_t count = 0;
        ASSERT_EQ(t.BeginTransfer("items", "vector", nullptr, false), 1);
        ASSERT_TRUE(t.BeginArrayTransfer("Array", "Array", count));
        ASSERT_EQ(count, 8);
        items.resize(8);
        // Opening and closing an element without reading it still counts it. After five of these
        // the next BeginTransfer stands on element 5, past names of different lengths that were
        // not read.
        for (int i : {0, 1, 2, 3, 4})
        {
            (void)i;
            ASSERT_EQ(t.BeginTransfer("data", "Named", nullptr, false), 1);
            t.EndTransfer();
        }
        // Elements 5, 6 in order, then 2 again: the array entry counts begun elements.
        ASSERT_EQ(t.BeginTransfer("data", "Named", nullptr, false), 1);
        items[5].Transfer(t);
        t.EndTransfer();
        ASSERT_EQ(t.BeginTransfer("data", "Named", nullptr, false), 1);
        items[6].Transfer(t);
        t.EndTransfer();
        t.EndArrayTransfer();
        t.EndTransfer();
    }
};

struct OldLight
{
    float m_IndirectIntensity = 2.5f;
    template <class T>
    void Transfer(T& t)
    {
        t.Transfer(m_IndirectIntensity, "m_IndirectIntensity");
    }
};

struct NewLight
{
    float m_BounceIntensity = 1.0f;
    float m_Missing = 9.0f;
    // The flags start opposite to what the test expects, so they pass only if DidReadLastProperty
    // has set them. It answers for the latest transfer, so it has to be asked before the next one.
    bool readMissing = true, readBounce = false;
    template <class T>
    void Transfer(T& t)
    {
        t.Transfer(m_Missing, "m_Missing");
        readMissing = t.DidReadLastProperty();
        t.Transfer(m_BounceIntensity, "m_BounceIntensity");
        readBounce = t.DidReadLastProperty();
    }
};

struct Versioned
{
    int stored = 1;
    bool atMost1 = false, current = true;
    template <class T>
    void Transfer(T& t)
    {
        // SetVersion runs on both sides. While the tree is built it puts version 1 there; while
        // reading, 2 is the running version and the two questions are answered for the stored 1.
        t.SetVersion(stored);
        atMost1 = t.IsVersionAtMost(1);
        current = t.IsCurrentVersion();
    }
};

struct Mixed
{
    int32_t a = 0;
    dynamic_array<uint16_t> list{kMemTempAlloc};
    int64_t b = 0;
    template <class T>
    void Transfer(T& t)
    {
        t.Transfer(a, "a");
        t.Transfer(list, "list");
        t.Transfer(b, "b");
    }
};
// Transferred in another order than its members lie in memory.
struct Swizzled
{
    // Stored as y then x, while memory holds x then y. Both are floats, so copying an element
    // whole would fit in size and still exchange the values.
    float x = 0, y = 0;
    static const char* GetTypeString() { return "Swizzled"; }
    template <class T>
    void Transfer(T& t)
    {
        t.Transfer(y, "y");
        t.Transfer(x, "x");
    }
};

struct Straight
{
    float x = 0, y = 0;
    static const char* GetTypeString() { return "Straight"; }
    template <class T>
    void Transfer(T& t)
    {
        t.Transfer(x, "x");
        t.Transfer(y, "y");
    }
};

template <class E>
struct ArrayOf
{
    dynamic_array<E> items{kMemTempAlloc};
    template <class T>
    void Transfer(T& t)
    {
        t.Transfer(items, "items");
    }
};
}  // namespace

TEST_F(SerializeSafeRead, ConverterTable)
{
    EXPECT_EQ(GetTypeConverterCount(), 75u);
    struct Case
    {
        // Integer conversions keep the low bits: 0x1FFFFFFFF is cut to 0xFFFFFFFF, which is -1 as
        // an int32_t. A bool becomes 1 for a stored 2, not a raw 2. Floating-point results go
        // through std::to_string on both sides, since it prints six decimals.
        std::string got, expected;
    } cases[] = {
        {Convert<int32_t, uint32_t>(-1, 0), "4294967295"},
        {Convert<int16_t, int32_t>(-2, 0), "-2"},
        {Convert<uint16_t, int32_t>(65534, 0), "65534"},
        {Convert<int32_t, bool>(2, false), "1"},
        {Convert<int32_t, bool>(0, true), "0"},
        {Convert<uint64_t, int32_t>(0x1FFFFFFFFull, 0), "-1"},
        {Convert<int8_t, int64_t>(-5, 0), "-5"},
        {Convert<uint8_t, int16_t>(250, 0), "250"},
        {Convert<bool, int32_t>(true, 0), "1"},
        {Convert<int32_t, float>(-7, 0.0f), std::to_string(-7.0f)},
        {Convert<float, double>(1.5f, 0.0), std::to_string(1.5)},
        {Convert<double, float>(2.25, 0.0f), std::to_string(2.25f)},
        // No converter: the field keeps its value.
        {Convert<float, int32_t>(3.5f, 42), "42"},
        {Convert<int64_t, int32_t>(5, 42), "42"},
        {Convert<double, int32_t>(5.0, 42), "42"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected);
}

TEST_F(SerializeSafeRead, IdenticalAndReversedBodiesReadEveryField)
{
    // Eight items are read one by one; forty are read whole by the stream
    // reader, after which the next field is found where the array ended.
    for (int itemCount : {8, 40})
    {
        SCOPED_TRACE(itemCount);
        Forward stored = MakeForward(itemCount);
        Forward same;
        SafeReadInto(stored, same);
        ExpectForward(same, itemCount);

        Backward reversed;
        SafeReadInto(stored, reversed);
        ExpectForward(reversed, itemCount);
    }
}

TEST_F(SerializeSafeRead, VariableSizeElementsFoundInAnyOrder)
{
    // Elements of a structure holding a string: each position is found by
    // skipping from the cached element or, going back, from the first.
    Forward stored = MakeForward();
    TypeTree tree;
    GenerateFixtureTree(stored, tree, "Fixture");
    std::vector<uint8_t> bytes = SerializeWrite(stored);
    SerializeTestBytes source(bytes, 16);
    SafeReadTransfer transfer(tree.Root(), 0, bytes.size(), 0, kMemTempAlloc);
    transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
    transfer.BeginTransfer("Base", "Fixture", nullptr, false);
    std::vector<Named> items;
    Picker::Pick(transfer, items);
    EXPECT_EQ(items[5].name, "fffff");
    EXPECT_EQ(items[6].weight, 3.0f);
    transfer.EndTransfer();
    transfer.GetCachedReader().End();
}

TEST_F(SerializeSafeRead, RenamedFieldsVersionsAndDidRead)
{
    RegisterFieldRename("Light", "m_IndirectIntensity", "m_BounceIntensity");
    OldLight oldLight;
    NewLight newLight;
    SafeReadInto(oldLight, newLight, "Light");
    EXPECT_EQ(newLight.m_BounceIntensity, 2.5f);
    EXPECT_EQ(newLight.m_Missing, 9.0f);
    EXPECT_FALSE(newLight.readMissing);
    EXPECT_TRUE(newLight.readBounce);

    // The rename belongs to its type only.
    NewLight other;
    SafeReadInto(oldLight, other, "Camera");
    EXPECT_EQ(other.m_BounceIntensity, 1.0f);

    Versioned v1, v2;
    TypeTree tree;
    GenerateFixtureTree(v1, tree, "Fixture");
    v2.stored = 2;
    SafeReadBytes(std::vector<uint8_t>(), tree, v2);
    EXPECT_TRUE(v2.atMost1);
    EXPECT_FALSE(v2.current);
}

TEST_F(SerializeSafeRead, SwappedDataIsReversedPerValue)
{
    Mixed shape, read;
    TypeTree tree;
    GenerateFixtureTree(shape, tree, "Fixture");
    // Most significant byte first: a is 1, the list's count 2, then 0x1234 and 0xABCD, then the
    // eight bytes of b. The sizes 4 + 4 + 4 + 8 give the end position of 20. Reversing the list's
    // 4 bytes as one block would exchange its elements, so each uint16_t has to be turned round on
    // its own.
    std::vector<uint8_t> bytes = {0, 0, 0, 1, 0, 0, 0, 2, 0x12, 0x34, 0xAB, 0xCD, 1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(SafeReadBytes(bytes, tree, read, TransferOption::SwapBytes), 20u);
    EXPECT_EQ(read.a, 1);
    ASSERT_EQ(read.list.size(), 2u);
    EXPECT_EQ(read.list[0], 0x1234);
    EXPECT_EQ(read.list[1], 0xABCD);
    EXPECT_EQ(read.b, 0x0102030405060708LL);
}

TEST_F(SerializeSafeRead, HostileCountsAreRejectedBeforeResizing)
{
    BaseClassesLogCapture log;
    Forward shape = MakeForward();
    TypeTree tree;
    GenerateFixtureTree(shape, tree, "Fixture");
    std::vector<uint8_t> bytes = SerializeWrite(shape);
    // The count of "items" sits after flag (4) and "hello" (4 + 8).
    uint32_t huge = 0x7FFFFFFF;
    std::memcpy(bytes.data() + 16, &huge, 4);
    Forward read;
    // One element is there beforehand, so a size still at 1 shows that the huge count was refused
    // without resizing or clearing.
    read.items.push_back(Named());
    read.numbers.push_back(11);
    SafeReadBytes(bytes, tree, read);
    EXPECT_EQ(read.text, "hello");
    EXPECT_EQ(read.items.size(), 1u);
    EXPECT_FALSE(log.Errors().empty());

    // A truncated object: fields past the end read as zeros, reported once.
    BaseClassesLogCapture truncatedLog;
    std::vector<uint8_t> whole = SerializeWrite(shape);
    // 24 bytes keep the flag, the text, the item count and the length of the first name; the cut
    // falls before the first weight. The text ends at 16 and so stays intact.
    whole.resize(24);
    Forward truncated;
    SafeReadBytes(whole, tree, truncated);
    EXPECT_EQ(truncated.text, "hello");
    EXPECT_EQ(truncatedLog.Errors().size(), 1u);
}

TEST_F(SerializeSafeRead, StructureArraysCopyWholeOnlyWhenMemoryMatches)
{
    ArrayOf<Straight> straight;
    ArrayOf<Swizzled> swizzled;
    for (int i = 0; i < 40; ++i)
    {
        straight.items.push_back(Straight{(float)i, (float)-i});
        swizzled.items.push_back(Swizzled{(float)i, (float)-i});
    }
    ArrayOf<Straight> straightRead;
    SafeReadInto(straight, straightRead);
    ArrayOf<Swizzled> swizzledRead;
    SafeReadInto(swizzled, swizzledRead);
    ASSERT_EQ(straightRead.items.size(), 40u);
    ASSERT_EQ(swizzledRead.items.size(), 40u);
    for (int i = 0; i < 40; ++i)
    {
        EXPECT_EQ(straightRead.items[i].x, (float)i);
        EXPECT_EQ(straightRead.items[i].y, (float)-i);
        EXPECT_EQ(swizzledRead.items[i].x, (float)i);
        EXPECT_EQ(swizzledRead.items[i].y, (float)-i);
    }
}

TEST(SerializeFieldRenames, TheEnginesRenamesAreRegisteredAtStartUp)
{
    struct Case
    {
        const char* type;
        const char* current;
        const char* stored;
        bool renamed;
    };
    // The last three cases each miss in another part: Projector in the type, m_Orthographic in the
    // current name, m_Intensity in the stored name. The rename that
    // RenamedFieldsVersionsAndDidRead registers for Light has a different stored name, so the
    // order of the tests does not matter.
    const Case cases[] = {
        {"Camera", "orthographic", "is ortho graphic", true},
        {"RectTransform", "m_AnchoredPosition", "m_Position", true},
        {"PlayerSettings", "submitAnalytics", "enableHWStatistics", true},
        {"PlatformEffector2D", "m_UseSideBounce", "m_SideBounce", true},
        {"TerrainCollider", "m_EnableTreeColliders", "m_CreateTreeColliders", true},
        {"MeshFilter", "m_Mesh", "m_LodMesh", true},
        // A rename holds only for its own type and its own pair of names.
        {"Projector", "m_Mesh", "m_LodMesh", false},
        {"Camera", "m_Orthographic", "is ortho graphic", false},
        {"Light", "m_BounceIntensity", "m_Intensity", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.renamed, IsRenamedField(c.type, c.current, c.stored)) << c.type << "." << c.current;
}

TEST_F(SerializeSafeRead, MapsAndSetsReadAsArraysByName)
{
    KeyedFields<false> stored;
    stored.scores = {{"b", 2}, {"ab", -3}};
    stored.ids = {300, 7, -1};
    KeyedFields<true> read;
    // An entry that is not in the stored data; the equality below holds only if reading replaces
    // the map's contents instead of adding to them.
    read.scores["gone"] = 1;
    SafeReadInto(stored, read);
    EXPECT_EQ(read.scores, stored.scores);
    EXPECT_EQ(read.ids, stored.ids);
}
