/*
 * Pins the exact bytes that the stream transfers write and read, and how remapping walks
 * references. The fixture structs each describe their fields in one Transfer template, and the
 * write, read, swapped-read and remap transfers run through it, so the order of calls there is the
 * stored layout. Tests either compare written bytes with a hand-built list or feed such a list to
 * a reader and check the fields and the count of logged errors. Many fixtures start with
 * non-default values, so a field that was left alone can be told from one that was overwritten.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
// Takes ints so that character literals and values such as 0xFF can share one list without
// narrowing errors; each element keeps its low 8 bits.
std::vector<uint8_t> Bytes(std::initializer_list<int> values)
{
    std::vector<uint8_t> bytes;
    for (int v : values)
        bytes.push_back((uint8_t)v);
    return bytes;
}

// One byte then an int, with or without the Align between them.
template <bool kAlign>
struct ByteThenInt
{
    uint8_t flag = 0;
    int32_t value = 0;
    template <class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(flag, "flag");
        // Without this the int starts at offset 1 and the struct takes 5 bytes; with it three zero
        // bytes are inserted, the int starts at offset 4 and the total is 8.
        if (kAlign)
            transfer.Align();
        transfer.Transfer(value, "value");
    }
};

// These values are repeated by hand in RecordBytes and ExpectRecord, so a change to one must be
// made in all three.
SerializeTestRecord MakeRecord()
{
    SerializeTestRecord r;
    r.enabled = true;
    r.small = 0x1234;
    r.precise = 2.5;
    r.big = -3;
    r.name = "abcde";
    r.values.push_back(1.0f);
    r.values.push_back(-2.0f);
    // A one-character string needs three padding bytes and an empty one needs none, so both cases
    // are covered.
    r.names = {"x", ""};
    r.target.SetInstanceID(0);
    return r;
}

// Builds the expected record without using the writer, so a layout mistake there cannot hide in
// the expectation. The result is 84 bytes in either byte order.
std::vector<uint8_t> RecordBytes(bool bigEndian)
{
    std::vector<uint8_t> out;
    auto put = [&](const void* p, size_t n)
    {
        const uint8_t* b = (const uint8_t*)p;
        // Reverses each value as a unit. On a little-endian host 0x1234 goes out as 34 12, or as
        // 12 34 when bigEndian is set.
        for (size_t i = 0; i < n; ++i)
            out.push_back(b[bigEndian ? n - 1 - i : i]);
    };
    auto pad = [&]
    {
        // Padding is measured from the start of the output, not from the last value: after the
        // bool and the 16-bit value there are 3 bytes, so one zero is added.
        while (out.size() % 4)
            out.push_back(0);
    };
    uint8_t one = 1;
    uint16_t small = 0x1234;
    double precise = 2.5;
    int64_t big = -3;
    uint32_t five = 5, two = 2, one32 = 1, zero = 0;
    float a = 1.0f, b = -2.0f;
    int32_t fileID = 0;
    int64_t pathID = 0;
    put(&one, 1);
    // Follows the bool directly at offset 1; no alignment is implied by a value's size.
    put(&small, 2);
    pad();
    put(&precise, 8);
    put(&big, 8);
    put(&five, 4);
    // Characters bypass put, which would reverse the whole run in the big-endian form. The text
    // ends at offset 29 and is padded to 32.
    out.insert(out.end(), {'a', 'b', 'c', 'd', 'e'});
    pad();
    put(&two, 4);
    put(&a, 4);
    put(&b, 4);
    put(&two, 4);
    // Length of "x"; the count of two before it is the number of names.
    put(&one32, 4);
    out.push_back('x');
    pad();  // each string of a list is padded to 4
    put(&zero, 4);
    // A null reference takes 12 bytes, a 4-byte file id and an 8-byte path id, with nothing
    // between them.
    put(&fileID, 4);
    put(&pathID, 8);
    put(&zero, 4);  // no items
    put(&zero, 4);  // no nested lists
    put(&zero, 4);  // no typeless bytes
    return out;
}

void ExpectRecord(const SerializeTestRecord& r)
{
    EXPECT_TRUE(r.enabled);
    EXPECT_EQ(r.small, 0x1234);
    EXPECT_EQ(r.precise, 2.5);
    EXPECT_EQ(r.big, -3);
    EXPECT_EQ(r.name, "abcde");
    // The size is asserted before indexing. A failed ASSERT leaves this helper but not the test
    // that called it.
    ASSERT_EQ(r.values.size(), 2u);
    EXPECT_EQ(r.values[0], 1.0f);
    EXPECT_EQ(r.values[1], -2.0f);
    ASSERT_EQ(r.names.size(), 2u);
    EXPECT_EQ(r.names[0], "x");
    EXPECT_EQ(r.names[1], "");
    EXPECT_EQ(r.target.GetInstanceID(), 0);
    EXPECT_TRUE(r.items.empty());
    EXPECT_TRUE(r.nested.empty());
    EXPECT_EQ(r.blobSize, 0u);
}
struct Empties
{
    std::string text;
    dynamic_array<int32_t> list{kMemTempAlloc};
    PPtr<Object> none;
    template <class T>
    void Transfer(T& t)
    {
        t.Transfer(text, "text");
        t.Align();
        t.Transfer(list, "list");
        t.Transfer(none, "none");
    }
};

struct Values
{
    int32_t i = 0;
    uint16_t s = 0;
    uint8_t b = 0;
    int64_t l = 0;
    template <class T>
    void Transfer(T& t)
    {
        t.Transfer(i, "i");
        t.Transfer(s, "s");
        t.Transfer(b, "b");
        t.Transfer(l, "l");
    }
};

struct Three
{
    // Starting at -1 lets the test tell a field that was set to zero from one the reader never
    // touched.
    int32_t a = -1, b = -1;
    int64_t c = -1;
    template <class T>
    void Transfer(T& t)
    {
        t.Transfer(a, "a");
        t.Transfer(b, "b");
        t.Transfer(c, "c");
    }
};

// Transfers one field per run, chosen by which, so a single bad count can be aimed at each kind of
// container while the others show that they stay unchanged.
struct Holder
{
    std::string text = "keep";
    dynamic_array<float> values{kMemTempAlloc};
    std::vector<std::string> names{"kept"};
    uint32_t typelessSize = 99;
    int which = 0;
    template <class T>
    void Transfer(T& t)
    {
        if (which == 0)
            t.Transfer(text, "text");
        else if (which == 1)
            t.Transfer(values, "values");
        else if (which == 2)
            t.Transfer(names, "names");
        else
            t.TransferTypelessDataHeader(typelessSize, "data");
    }
};

struct Blob
{
    // Must not exceed 3, the length of bytes, while keep is true, because Transfer passes both on
    // together.
    uint32_t size = 0;
    uint8_t bytes[3] = {0, 0, 0};
    // When false, a null destination is passed; the reader must still move past the data so that
    // after is read from the right place.
    bool keep = true;
    int32_t after = 0;
    template <class T>
    void Transfer(T& t)
    {
        t.TransferTypelessDataHeader(size, "blob");
        t.TransferTypelessData(size, keep ? bytes : nullptr);
        t.Transfer(after, "after");
    }
};

struct Arrays
{
    dynamic_array<float> values{kMemTempAlloc};
    template <class T>
    void Transfer(T& t)
    {
        // Arming changes how the next array is stored: instead of its elements the stream holds a
        // count and a byte offset into the resource image.
        t.ArmResourceImage();
        t.Transfer(values, "values");
    }
};

struct Inner
{
    PPtr<Object> ref{0};
    template <class T>
    void Transfer(T& t)
    {
        // This flag is combined with the flag of the enclosing field, which Outer sets to 0x10000.
        t.Transfer(ref, "ref", 0x40);
    }
};

struct Outer
{
    dynamic_array<int32_t> numbers{kMemTempAlloc};
    std::vector<Inner> inners;
    PPtr<Object> plain{0};
    template <class T>
    void Transfer(T& t)
    {
        t.Transfer(numbers, "numbers");
        t.Transfer(inners, "inners", 0x10000);
        t.Transfer(plain, "plain");
    }
};

// References whose field names a class: what they are read as depends on the
// class of the object the stored id names.
struct TypedReferences
{
    PPtr<Transform> single{0};
    std::vector<PPtr<Transform>> list;
    PPtr<Object> any{0};
    template <class T>
    void Transfer(T& t)
    {
        t.Transfer(single, "single");
        t.Transfer(list, "list");
        t.Transfer(any, "any");
    }
};

// Keyed containers, stored as arrays in key order.
struct Keyed
{
    std::map<std::string, int32_t> scores;
    std::set<int16_t> ids;
    std::map<int32_t, PPtr<Object>> refs;
    template <class T>
    void Transfer(T& t)
    {
        t.Transfer(scores, "scores");
        t.Transfer(ids, "ids");
        // The 16-bit ids can end off a 4-byte boundary. Three of them take 6 bytes, so two zeros
        // follow before the count of refs.
        t.Align();
        t.Transfer(refs, "refs", 0x40);
    }
};
}  // namespace

TEST(SerializeStreamTransfer, BasicLayoutsAreExact)
{
    ByteThenInt<false> packed;
    packed.flag = 7;
    packed.value = 0x01020304;
    EXPECT_EQ(SerializeWrite(packed), Bytes({7, 4, 3, 2, 1}));

    ByteThenInt<true> aligned;
    aligned.flag = 7;
    aligned.value = 0x01020304;
    EXPECT_EQ(SerializeWrite(aligned), Bytes({7, 0, 0, 0, 4, 3, 2, 1}));

    Empties empties;
    // 4 bytes for the string length, 4 for the list count and 12 for the null reference, all zero.
    EXPECT_EQ(SerializeWrite(empties), std::vector<uint8_t>(20, 0));
}

TEST(SerializeStreamTransfer, RecordWritesNativeOrderAndReadsBackInEveryKind)
{
    SerializeTestRecord written = MakeRecord();
    std::vector<uint8_t> bytes = SerializeWrite(written);
    EXPECT_EQ(bytes, RecordBytes(false));

    // Block sizes that put values across block edges and one that holds all.
    for (uint64_t blockSize : {4u, 8u, 12u, 256u})
    {
        SCOPED_TRACE(blockSize);
        SerializeTestRecord read;
        // The returned position equals the input size, so the reader consumed everything and
        // skipped nothing.
        EXPECT_EQ(SerializeRead<StreamReadTransfer>(read, bytes, blockSize), bytes.size());
        ExpectRecord(read);

        SerializeTestRecord swapped;
        EXPECT_EQ(SerializeRead<SwappedReadTransfer>(swapped, RecordBytes(true), blockSize), bytes.size());
        ExpectRecord(swapped);
    }
}

TEST(SerializeStreamTransfer, SwappedReadReversesWholeValues)
{
    Values v;
    // The single byte is unaffected by swapping, and it leaves the 64-bit value at offset 7, so an
    // unaligned value is reversed as well.
    SerializeRead<SwappedReadTransfer>(v, Bytes({0, 0, 0, 1, 0x12, 0x34, 0xAB, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(v.i, 1);
    EXPECT_EQ(v.s, 0x1234);
    EXPECT_EQ(v.b, 0xAB);
    EXPECT_EQ(v.l, 0x0102030405060708LL);
}

TEST(SerializeStreamTransfer, ReadPastRangeReportsOnceAndYieldsZeros)
{
    BaseClassesLogCapture log;
    Three v;
    // Six bytes: a is whole, b straddles the end, c lies beyond it.
    EXPECT_EQ(SerializeRead<StreamReadTransfer>(v, Bytes({1, 0, 0, 0, 2, 0}), 4), 4u);
    EXPECT_EQ(v.a, 1);
    EXPECT_EQ(v.b, 0);
    EXPECT_EQ(v.c, 0);
    // Both b and c fail, but one error is logged for the whole read. The position stays at 4, the
    // end of the last whole value.
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(log.Errors()[0], "The file 'none' is corrupted! Remove it and launch vantu again!");
}

TEST(SerializeStreamTransfer, HostileCountsLeaveContainersIntact)
{
    BaseClassesLogCapture log;
    // Each count claims more than the 8 bytes that follow it could hold.
    const std::vector<uint8_t> cases[] = {
        Bytes({9, 0, 0, 0, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}),
        Bytes({3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
        Bytes({0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0, 0, 0, 0, 0}),
        Bytes({9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
    };
    // The index picks both the input and the field: a string of 9 bytes, 3 floats needing 12,
    // 0x7FFFFFFF strings, and 9 typeless bytes.
    for (int which = 0; which < 4; ++which)
    {
        SCOPED_TRACE(which);
        Holder h;
        h.values.push_back(5.0f);
        h.which = which;
        SerializeRead<StreamReadTransfer>(h, cases[which]);
        EXPECT_EQ(h.text, "keep");
        ASSERT_EQ(h.values.size(), 1u);
        EXPECT_EQ(h.values[0], 5.0f);
        ASSERT_EQ(h.names.size(), 1u);
        EXPECT_EQ(h.names[0], "kept");
        if (which == 3)
        {
            // The header has no container to preserve, so a rejected size becomes 0 instead of
            // staying at 99.
            EXPECT_EQ(h.typelessSize, 0u);
        }
    }
    EXPECT_EQ(log.Errors().size(), 4u);
}

TEST(SerializeStreamTransfer, TypelessDataAlignsOnlyWhenNotEmpty)
{
    Blob in;
    in.size = 3;
    in.bytes[0] = 9;
    in.bytes[2] = 7;
    in.after = 5;
    // Size, three data bytes, one zero to reach offset 8, then the int.
    EXPECT_EQ(SerializeWrite(in), Bytes({3, 0, 0, 0, 9, 0, 7, 0, 5, 0, 0, 0}));
    for (bool keep : {true, false})
    {
        Blob out;
        out.keep = keep;
        SerializeRead<StreamReadTransfer>(out, Bytes({3, 0, 0, 0, 9, 0, 7, 0, 5, 0, 0, 0}));
        EXPECT_EQ(out.after, 5);
        EXPECT_EQ(out.bytes[0], keep ? 9 : 0);
    }
    Blob empty;
    SerializeRead<StreamReadTransfer>(empty, Bytes({0, 0, 0, 0, 5, 0, 0, 0}));
    EXPECT_EQ(empty.after, 5);
}

TEST(SerializeStreamTransfer, ResourceImageArraysAreBoundedByTheImage)
{
    BaseClassesLogCapture log;
    float image[4] = {1, 2, 3, 4};
    ResourceImageRecord record{(uint8_t*)image, sizeof(image)};
    struct Case
    {
        uint32_t count, offset;
        // The image holds 16 bytes. Two floats at offset 8 end exactly at its end, while three
        // would end at 20. The count 0x40000000 times 4 is 2^32, which wraps to 0 in 32 bits, so
        // it catches a size check done in that width. The last offset lies far beyond the image.
        size_t expectSize;
    } cases[] = {{2, 8, 2}, {4, 0, 4}, {3, 8, 0}, {0x40000000, 0, 0}, {1, 0xFFFFFFF0u, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.count);
        std::vector<uint8_t> bytes(8);
        std::memcpy(bytes.data(), &c.count, 4);
        std::memcpy(bytes.data() + 4, &c.offset, 4);
        SerializeTestBytes source(bytes, 8);
        StreamReadTransfer transfer(0, kMemTempAlloc);
        transfer.GetCachedReader().Init(source.Cacher(), 0, 8);
        // The image record has to be attached to the reader before Transfer runs, which is why
        // this test drives the transfer by hand instead of calling SerializeRead.
        transfer.GetCachedReader().SetResourceImageRecord(&record);
        Arrays a;
        a.Transfer(transfer);
        transfer.GetCachedReader().End();
        ASSERT_EQ(a.values.size(), c.expectSize);
        if (c.expectSize > 0)
        {
            // The array points into the image and copies nothing, so the image must outlive it.
            // Offset 8 is the float at index 2.
            EXPECT_EQ(a.values.data(), image + c.offset / 4);
            EXPECT_FALSE(a.values.owns_data());
        }
    }
    EXPECT_EQ(log.Errors().size(), 3u);
}

TEST(SerializeStreamTransfer, RemapVisitsReferencesWithStackedMetaFlags)
{
    struct Collect : GenerateIDFunctor
    {
        std::vector<std::pair<int32_t, uint32_t>> seen;
        int32_t GenerateInstanceID(int32_t id, uint32_t flags) override
        {
            seen.push_back({id, flags});
            // Returning 0 for each id makes the two passes differ visibly: the first must discard
            // the result, the second must store it.
            return 0;
        }
    } functor;
    Outer outer;
    outer.inners.resize(2);
    outer.inners[0].ref.SetInstanceID(-12);
    outer.inners[1].ref.SetInstanceID(-14);
    outer.plain.SetInstanceID(-16);

    RemapPPtrTransfer remap(0, false);
    remap.SetGenerateIDFunctor(&functor);
    outer.Transfer(remap);
    ASSERT_EQ(functor.seen.size(), 3u);
    // 0x10000 from the vector field and 0x40 from the inner reference combine to 0x10040. The
    // plain reference that follows sees 0, so the outer flag ends with its field.
    EXPECT_EQ(functor.seen[0], std::make_pair(-12, 0x10040u));
    EXPECT_EQ(functor.seen[1], std::make_pair(-14, 0x10040u));
    EXPECT_EQ(functor.seen[2], std::make_pair(-16, 0u));
    EXPECT_EQ(outer.plain.GetInstanceID(), -16);

    RemapPPtrTransfer writeBack(0, true);
    writeBack.SetGenerateIDFunctor(&functor);
    outer.Transfer(writeBack);
    EXPECT_EQ(outer.plain.GetInstanceID(), 0);
    EXPECT_EQ(outer.inners[1].ref.GetInstanceID(), 0);
}

TEST(SerializeStreamTransfer, MapsAndSetsAreArraysOfPairsAndKeys)
{
    Keyed written;
    // Given out of order on purpose: the containers sort, so "ab" is stored before "b", and the
    // ids go out as -1, 7, 300.
    written.scores = {{"b", 2}, {"ab", 0x01020304}};
    written.ids = {300, 7, -1};
    // Each string member is padded to 4 like a string field.
    const std::vector<uint8_t> bytes =
        Bytes({2, 0, 0, 0, 2, 0, 0, 0, 'a', 'b', 0,    0,    4, 3, 2,    1, 1, 0, 0, 0, 'b', 0,
               0, 0, 2, 0, 0, 0, 3, 0, 0,   0,   0xFF, 0xFF, 7, 0, 0x2C, 1, 0, 0, 0, 0, 0,   0});
    EXPECT_EQ(SerializeWrite(written), bytes);

    for (uint64_t blockSize : {4u, 256u})
    {
        SCOPED_TRACE(blockSize);
        Keyed read;
        // Entries present before the read must be gone afterwards, which shows that reading
        // replaces the contents and does not merge into them.
        read.scores["gone"] = 9;
        read.ids.insert(5);
        EXPECT_EQ(SerializeRead<StreamReadTransfer>(read, bytes, blockSize), bytes.size());
        EXPECT_EQ(read.scores, written.scores);
        EXPECT_EQ(read.ids, written.ids);
        EXPECT_TRUE(read.refs.empty());
    }

    // Stored order is kept as read; of two equal keys the first stays.
    Keyed duplicates;
    SerializeRead<StreamReadTransfer>(duplicates, Bytes({2, 0, 0,   0, 1, 0, 0, 0, 'k', 0, 0, 0, 1, 0, 0, 0, 1, 0,
                                                         0, 0, 'k', 0, 0, 0, 2, 0, 0,   0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(duplicates.scores, (std::map<std::string, int32_t>{{"k", 1}}));

    // A count the remaining bytes cannot hold leaves the container alone.
    BaseClassesLogCapture log;
    Keyed hostile;
    hostile.scores["kept"] = 1;
    // Claims 65535 pairs with 8 bytes left. Those bytes then serve as zero counts for ids and
    // refs, so the bad count is the sole error.
    SerializeRead<StreamReadTransfer>(hostile, Bytes({0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(hostile.scores, (std::map<std::string, int32_t>{{"kept", 1}}));
    EXPECT_EQ(log.Errors().size(), 1u);
}

TEST(SerializeStreamTransfer, RemapReachesReferencesInsideMaps)
{
    struct Renumber : GenerateIDFunctor
    {
        std::vector<std::pair<int32_t, uint32_t>> seen;
        int32_t GenerateInstanceID(int32_t id, uint32_t flags) override
        {
            seen.push_back({id, flags});
            // A shifted id, unlike 0, shows that each reference received the result computed from
            // its own old id.
            return id - 100;
        }
    } functor;
    Keyed keyed;
    keyed.refs[1] = PPtr<Object>(-12);
    keyed.refs[2] = PPtr<Object>(-14);

    RemapPPtrTransfer visit(0, false);
    visit.SetGenerateIDFunctor(&functor);
    keyed.Transfer(visit);
    // Just the mapped references are visited, in key order and with the flag given to the map
    // field; the integer keys are not reported.
    EXPECT_EQ(functor.seen, (std::vector<std::pair<int32_t, uint32_t>>{{-12, 0x40u}, {-14, 0x40u}}));
    EXPECT_EQ(keyed.refs[1].GetInstanceID(), -12);

    RemapPPtrTransfer writeBack(0, true);
    writeBack.SetGenerateIDFunctor(&functor);
    keyed.Transfer(writeBack);
    ASSERT_EQ(keyed.refs.size(), 2u);
    // -12 minus 100, stored in place under the same key.
    EXPECT_EQ(keyed.refs[1].GetInstanceID(), -112);
    EXPECT_EQ(keyed.refs[2].GetInstanceID(), -114);
}

namespace
{
TEST(SerializeStreamTransfer, AReferenceToAnObjectOfAnotherClassReadsAsNull)
{
    EnsureEngineClassesInitialized();
    Vantu::GameObject* gameObject = MakeLiveObject<Vantu::GameObject>();
    Transform* transform = MakeLiveObject<Transform>();
    TypedReferences stored;
    // Building the reference from a raw id lets a Transform field hold the id of a GameObject, the
    // mismatch that the read must detect.
    stored.single = PPtr<Transform>(gameObject->GetInstanceID());
    stored.list = {PPtr<Transform>(transform), PPtr<Transform>(gameObject->GetInstanceID())};
    stored.any = PPtr<Object>(gameObject->GetInstanceID());
    const std::vector<uint8_t> bytes = SerializeWrite(stored);

    TypedReferences read;
    // Capture begins after the write, so the text checked below comes from the read.
    ConsoleCapture console;
    SerializeRead<StreamReadTransfer>(read, bytes);
    EXPECT_EQ(0, read.single.GetInstanceID());
    // A mismatched element becomes null but keeps its slot, so the positions of the other elements
    // do not shift.
    ASSERT_EQ(2u, read.list.size());
    EXPECT_EQ(transform->GetInstanceID(), read.list[0].GetInstanceID());
    EXPECT_EQ(0, read.list[1].GetInstanceID());
    // Any object is an Object.
    EXPECT_EQ(gameObject->GetInstanceID(), read.any.GetInstanceID());
    const std::string text = console.Text();
    EXPECT_NE(std::string::npos, text.find("The field 'single' refers to an object of class 'GameObject', which is "
                                           "not a 'Transform'; the reference reads as null."))
        << text;
    // An element of the list is reported under the name 'data', not under the name of the list
    // field.
    EXPECT_NE(std::string::npos, text.find("The field 'data' refers to an object of class 'GameObject'")) << text;
    DestroySingleObject(transform);
    DestroySingleObject(gameObject);
}
}  // namespace
