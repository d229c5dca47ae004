/*
 * Tests the property-list reader in two ways: lists made by the writer must read back equal, and
 * lists built by hand must be read or refused as the limits demand. Sample supplies the value for
 * the round trip, while BinaryList and ArrayObject assemble binary files the writer has no reason
 * to produce, such as cycles and heavily shared objects. Refusals are checked by message and by
 * the value left behind.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Foundation/PropertyList.h"
#include "Runtime/Testing/SanitizerTimeScale.h"

namespace
{
using Foundation::PropertyList;
using Foundation::PropertyListFormat;

PropertyList Sample()
{
    PropertyList alert;
    alert.Set("body", PropertyList::Text("Wake up"));
    alert.Set("show-view", PropertyList::Boolean(false));
    PropertyList list = PropertyList::Array();
    list.Append(PropertyList::Integer(-7));
    list.Append(PropertyList::Real(2.5));
    list.Append(PropertyList::Data({0, 1, 2, 255}));
    PropertyList root;
    // The keys go in out of order, so the round trip also shows that entries come back sorted.
    root.Set("zeta", std::move(list));
    root.Set("aps", std::move(alert));
    root.Set("big", PropertyList::Integer(int64_t(1) << 40));
    // Stored as UTF-16 in the binary form, with a surrogate pair.
    root.Set("camp", PropertyList::Text("Gr\xC3\xBC\xC3\x9F"
                                        "e \xF0\x9F\x8C\xB2"));
    return root;
}

void AppendBigEndian(std::vector<uint8_t>& out, uint64_t value, int width)
{
    // Starts with the highest byte: 258 at width 4 becomes 00 00 01 02.
    for (int i = width - 1; i >= 0; --i)
        out.push_back(uint8_t(value >> (8 * i)));
}

// A binary list made byte by byte: objects given as their encoded bytes,
// references 4 bytes wide.
std::vector<uint8_t> BinaryList(const std::vector<std::vector<uint8_t>>& objects, uint64_t top = 0)
{
    std::vector<uint8_t> out = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    std::vector<uint64_t> offsets;
    for (const std::vector<uint8_t>& object : objects)
    {
        // Offsets count from the start of the file, so the first object, right after the eight
        // header bytes, has offset 8.
        offsets.push_back(out.size());
        out.insert(out.end(), object.begin(), object.end());
    }
    const uint64_t table = out.size();
    for (uint64_t offset : offsets)
        AppendBigEndian(out, offset, 4);
    // The trailer is 32 bytes long: six zero bytes, the width of an offset, the width of a
    // reference, then the object count, the top object's index and the table's position in eight
    // bytes each. The two widths must match the 4 used for the table above and for the references
    // in ArrayObject.
    out.insert(out.end(), 6, 0);
    out.push_back(4);
    out.push_back(4);
    AppendBigEndian(out, objects.size(), 8);
    AppendBigEndian(out, top, 8);
    AppendBigEndian(out, table, 8);
    return out;
}

// An array object of the given references (count in the marker's int form).
std::vector<uint8_t> ArrayObject(const std::vector<uint32_t>& refs)
{
    std::vector<uint8_t> out;
    // The marker's low four bits hold counts up to 14; 15 means that an integer object with the
    // count follows. 0x12 marks a four-byte integer, so 100 references start with AF 12 00 00 00
    // 64.
    if (refs.size() < 15)
        out.push_back(uint8_t(0xA0 | refs.size()));
    else
    {
        out.push_back(0xAF);
        out.push_back(0x12);
        AppendBigEndian(out, refs.size(), 4);
    }
    for (uint32_t ref : refs)
        AppendBigEndian(out, ref, 4);
    return out;
}

TEST(FoundationPropertyList, BothFormsReadBackTheValueWithKeysInOrder)
{
    for (PropertyListFormat format : {PropertyListFormat::XML, PropertyListFormat::Binary})
    {
        const std::vector<uint8_t> bytes = Foundation::WritePropertyList(Sample(), format);
        // Starting from a text shows that a successful read replaces the type as well as the
        // contents.
        PropertyList read = PropertyList::Text("untouched");
        const Foundation::PropertyListReadResult result =
            Foundation::ReadPropertyList(bytes.data(), bytes.size(), read);
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_EQ(read, Sample());
        std::vector<std::string> keys;
        for (const PropertyList::Entry& entry : read.Entries())
            keys.push_back(entry.first);
        EXPECT_EQ(keys, (std::vector<std::string>{"aps", "big", "camp", "zeta"}));
        EXPECT_EQ(read.Find("big")->IntegerValue(), int64_t(1) << 40);
        EXPECT_EQ(read.Find("zeta")->Elements()[0].IntegerValue(), -7);
    }
}

TEST(FoundationPropertyList, OtherKindsAreLeftOutAndRepeatedKeysKeepTheLast)
{
    const char xml[] =
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
        "<key>when</key><date>2020-01-01T00:00:00Z</date>"
        "<key>a</key><string>first</string><key>a</key><string>second</string>"
        "<key>list</key><array><date>2020-01-01T00:00:00Z</date><true/></array>"
        "</dict></plist>";
    PropertyList read;
    // The size leaves out the literal's closing null, which is not part of the list.
    ASSERT_TRUE(Foundation::ReadPropertyList(xml, sizeof(xml) - 1, read).ok);
    EXPECT_EQ(read.Find("when"), nullptr);
    ASSERT_NE(read.Find("a"), nullptr);
    EXPECT_EQ(read.Find("a")->TextValue(), "second");
    // The date is dropped without leaving a gap, so the boolean moves to index 0. The assertion
    // stops the test before that index is used on an empty array.
    ASSERT_EQ(read.Find("list")->Elements().size(), 1u);
    EXPECT_TRUE(read.Find("list")->Elements()[0].BoolValue());
}

TEST(FoundationPropertyList, RefusedBytesSayWhyAndLeaveTheValue)
{
    const std::vector<uint8_t> good = Foundation::WritePropertyList(Sample(), PropertyListFormat::Binary);
    // The first half keeps the binary header but loses the trailer, which stands at the very end.
    std::vector<uint8_t> truncated(good.begin(), good.begin() + good.size() / 2);
    const std::string garbage = "hello world";
    const std::string brokenXml = "<plist><dict><key>a</key>";
    // One byte over the limit, the smallest size that has to be refused for its length.
    const std::vector<uint8_t> oversized(Foundation::kMaxPropertyListSize + 1, '<');
    const struct
    {
        const void* data;
        size_t size;
    } cases[] = {{nullptr, 0},
                 {truncated.data(), truncated.size()},
                 {garbage.data(), garbage.size()},
                 {brokenXml.data(), brokenXml.size()},
                 {oversized.data(), oversized.size()}};
    for (const auto& c : cases)
    {
        PropertyList value = PropertyList::Text("kept");
        const Foundation::PropertyListReadResult result = Foundation::ReadPropertyList(c.data, c.size, value);
        EXPECT_FALSE(result.ok) << c.size;
        EXPECT_FALSE(result.error.empty());
        EXPECT_EQ(value, PropertyList::Text("kept"));
    }
}

TEST(FoundationPropertyList, HostileGraphsAreRefusedQuickly)
{
    // A chain of arrays 100,000 deep.
    std::vector<std::vector<uint8_t>> chain;
    // Each array refers to the next object and the last one is empty, so the file is well formed
    // and only its depth, far beyond the limit of 256, is at fault.
    for (uint32_t i = 0; i < 100000; ++i)
        chain.push_back(i + 1 < 100000 ? ArrayObject({i + 1}) : ArrayObject({}));
    const std::vector<uint8_t> deep = BinaryList(chain);
    // One array of 100 elements shared 20,000 times.
    std::vector<uint32_t> manyRefs(20000, 1);
    std::vector<uint8_t> small = ArrayObject(std::vector<uint32_t>(100, 2));
    // Object 0 refers 20,000 times to object 1, which refers 100 times to the integer in object 2.
    // About 80 KB thus expands to some 2,000,000 values, past the limit of 1,048,576.
    const std::vector<uint8_t> shared = BinaryList({ArrayObject(manyRefs), small, {0x10, 0x01}});
    // An array that holds itself; a reference past the objects.
    const std::vector<uint8_t> cycle = BinaryList({ArrayObject({0})});
    const std::vector<uint8_t> past = BinaryList({ArrayObject({5})});
    // A UTF-16 text holding half a surrogate pair.
    const std::vector<uint8_t> halfPair = BinaryList({ArrayObject({1}), {0x61, 0xD8, 0x00}});
    // The same depth written as XML.
    std::string xml = "<plist version=\"1.0\">";
    for (int i = 0; i < 100000; ++i)
        xml += "<array>";
    for (int i = 0; i < 100000; ++i)
        xml += "</array>";
    xml += "</plist>";
    // Comparing the exact message proves that each input is stopped by the check it was built for
    // and not by an earlier one. In halfPair, 0x61 announces a text of one UTF-16 unit, and D800
    // is a high surrogate with nothing after it.
    const struct
    {
        const void* data;
        size_t size;
        const char* error;
    } cases[] = {{deep.data(), deep.size(), "property list is nested too deeply"},
                 {shared.data(), shared.size(), "property list holds too many values"},
                 {cycle.data(), cycle.size(), "binary property list refers to itself"},
                 {past.data(), past.size(), "binary property list refers past its objects"},
                 {halfPair.data(), halfPair.size(), "binary property list has a damaged object"},
                 {xml.data(), xml.size(), "property list is nested too deeply"}};
    // Only the reads are timed, on this thread's processor time: building the
    // inputs and a loaded machine's other programs say nothing of the reader.
    const double started = ThreadCPUSeconds();
    for (const auto& c : cases)
    {
        PropertyList value;
        const Foundation::PropertyListReadResult result = Foundation::ReadPropertyList(c.data, c.size, value);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, c.error);
    }
    EXPECT_LT(ThreadCPUSeconds() - started, 5.0);

    // Sharing within the limits reads, each place holding its own copy.
    const std::vector<uint8_t> fine = BinaryList({ArrayObject({1, 1, 1}), {0x10, 0x07}});
    PropertyList value;
    ASSERT_TRUE(Foundation::ReadPropertyList(fine.data(), fine.size(), value).ok);
    // The file holds two objects, but the three references to the integer 7 give three elements.
    ASSERT_EQ(value.Elements().size(), 3u);
    EXPECT_EQ(value.Elements()[2].IntegerValue(), 7);
}

TEST(FoundationPropertyList, NumberAndTruthReadingsFollowThePlatform)
{
    // The two readings are independent: \"yes\" has no leading digits and gives 0, yet counts as
    // true. 1 << 40 saturates to INT32_MAX, -2.9 truncates towards zero to -2, and \"007\" is true
    // because its zeros are skipped before the 7.
    const struct
    {
        PropertyList value;
        int intValue;
        bool boolValue;
    } cases[] = {
        {PropertyList::Integer(5), 5, true},    {PropertyList::Integer(int64_t(1) << 40), INT32_MAX, true},
        {PropertyList::Real(-2.9), -2, true},   {PropertyList::Real(0.0), 0, false},
        {PropertyList::Boolean(true), 1, true}, {PropertyList::Text("  12abc"), 12, true},
        {PropertyList::Text("no"), 0, false},   {PropertyList::Text("yes"), 0, true},
        {PropertyList::Text("007"), 7, true},   {PropertyList::Data({1}), 0, false},
        {PropertyList::Array(), 0, false},      {PropertyList::Dictionary(), 0, false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.value.IntValue(), c.intValue);
        EXPECT_EQ(c.value.BoolValue(), c.boolValue);
    }
}
}  // namespace
