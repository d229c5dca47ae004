/*
 * Checks the byte format of the preferences file without touching the disk: values are encoded,
 * the bytes are cut, damaged or left whole, and the decoder must report how far they could be
 * read. RecordEnds works out the record boundaries from the encoded bytes, so the cut and damage
 * tests know how many entries to expect. The last two tests hold a UserDefaultsImage to the result
 * of a fresh EncodeUserDefaults. There the map is changed first, the key is marked next, and
 * Update then has to return the same bytes.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "Platform/Foundation/UserDefaultsFile.h"

namespace
{
using Foundation::DecodeUserDefaults;
using Foundation::EncodeUserDefaults;
using Foundation::UserDefaultsDecodeResult;
using Foundation::UserDefaultsImage;
using Foundation::UserDefaultsMap;
using Foundation::UserDefaultsValue;

// Entries picked for the edges of the format: an integer outside 32 bits, an empty key, an empty
// text, embedded nul bytes, and lengths that do not fit in 16 bits.
UserDefaultsMap SampleValues()
{
    UserDefaultsMap values;
    values["Coins"] = UserDefaultsValue::Integer(-12345678901LL);
    values[""] = UserDefaultsValue::String("empty key");
    // The explicit lengths keep the bytes after the nul; a string built from the bare literal
    // would end at "key" and "text".
    values[std::string("key\0with nul", 12)] = UserDefaultsValue::String(std::string("text\0\xff", 6));
    // 0.25 has an exact binary form, so the test can compare it with plain equality.
    values["Volume"] = UserDefaultsValue::Real(0.25, 'f');
    values["Empty"] = UserDefaultsValue::String("");
    values[std::string(70000, 'k')] = UserDefaultsValue::String(std::string(100000, 'v'));
    return values;
}

TEST(FoundationUserDefaultsFile, EveryValueComesBackAsItWasStored)
{
    UserDefaultsMap values = SampleValues();
    std::string bytes = EncodeUserDefaults(values);
    UserDefaultsMap read;
    UserDefaultsDecodeResult result = DecodeUserDefaults(bytes.data(), bytes.size(), read);
    EXPECT_TRUE(result.intact);
    EXPECT_EQ(result.validBytes, bytes.size());
    EXPECT_EQ(read, values);
    EXPECT_EQ(read["Volume"].typeCode, 'f');
    EXPECT_EQ(read["Volume"].RealValue(), 0.25);

    // An empty store must also encode to something that decodes as intact. The map from above is
    // reused as the target, so its contents are not looked at.
    UserDefaultsMap none;
    std::string empty = EncodeUserDefaults(none);
    EXPECT_TRUE(DecodeUserDefaults(empty.data(), empty.size(), read).intact);
}

// The offsets at which records end, read from the encoding itself.
std::vector<size_t> RecordEnds(const std::string& bytes)
{
    std::vector<size_t> ends;
    // Records start after an 8-byte header. The bytes must be a whole encoding, because lengths
    // are followed without a check against the end.
    size_t at = 8;
    while (at < bytes.size())
    {
        // Little-endian length. The casts to uint8_t stop a negative char from spreading its sign
        // over the higher bits, and the last byte is widened to uint32_t before it is shifted into
        // the top bit.
        uint32_t length = (uint8_t)bytes[at] | (uint8_t)bytes[at + 1] << 8 | (uint8_t)bytes[at + 2] << 16 |
                          (uint32_t)(uint8_t)bytes[at + 3] << 24;
        // A record is a 4-byte length, that many bytes, and 4 more bytes at its end. With a length
        // of 10, a record at offset 8 ends at 26.
        at += 4 + length + 4;
        ends.push_back(at);
    }
    return ends;
}

TEST(FoundationUserDefaultsFile, ACutFileYieldsTheRecordsBeforeTheCut)
{
    UserDefaultsMap values;
    values["a"] = UserDefaultsValue::Integer(1);
    values["b"] = UserDefaultsValue::String("two");
    values["c"] = UserDefaultsValue::Integer(3, 'i');
    std::string bytes = EncodeUserDefaults(values);
    std::vector<size_t> ends = RecordEnds(bytes);
    // The checks below index into ends, so a wrong count stops the test here.
    ASSERT_EQ(ends.size(), 3u);

    // Begins at 0, where the data pointer of an empty vector may be null, and stops one short of
    // the full size, so the last record is missing at least one byte.
    for (size_t length = 0; length < bytes.size(); ++length)
    {
        // A copy of exactly that length, so reading past it shows up under the sanitizer.
        std::vector<char> cut(bytes.begin(), bytes.begin() + length);
        UserDefaultsMap read;
        UserDefaultsDecodeResult result = DecodeUserDefaults(cut.data(), cut.size(), read);
        // Counts the records that end at or before the cut.
        size_t whole = 0;
        while (whole < ends.size() && ends[whole] <= length)
            ++whole;
        // A cut exactly at the end of the header or of a record looks like a shorter, complete
        // file, so the decoder has to call it intact.
        bool atBoundary = length == 8 || (whole > 0 && ends[whole - 1] == length);
        EXPECT_EQ(result.intact, atBoundary) << length;
        EXPECT_EQ(read.size(), length < 8 ? 0 : whole) << length;
        // Less than a header counts as no valid bytes; a header without a whole record counts as
        // 8; otherwise the valid part ends with the last whole record.
        EXPECT_EQ(result.validBytes, length < 8 ? 0 : (whole > 0 ? ends[whole - 1] : 8)) << length;
        if (!result.intact)
        {
            EXPECT_FALSE(result.problem.empty());
        }
    }
}

TEST(FoundationUserDefaultsFile, AnyDamagedByteStopsTheReadingAtItsRecord)
{
    UserDefaultsMap values;
    values["first"] = UserDefaultsValue::Integer(1);
    values["second"] = UserDefaultsValue::String("two");
    values["third"] = UserDefaultsValue::Integer(3);
    const std::string bytes = EncodeUserDefaults(values);
    std::vector<size_t> ends = RecordEnds(bytes);

    for (size_t at = 0; at < bytes.size(); ++at)
    {
        // The lowest bit, the highest bit and all bits. None of the masks is zero, so the byte
        // does change each time.
        for (uint8_t flip : {0x01, 0x80, 0xFF})
        {
            std::string damaged = bytes;
            damaged[at] = (char)(damaged[at] ^ flip);
            UserDefaultsMap read;
            UserDefaultsDecodeResult result = DecodeUserDefaults(damaged.data(), damaged.size(), read);
            EXPECT_FALSE(result.intact) << at;
            // Records wholly before the damaged byte are read with their values.
            size_t before = 0;
            // An end offset equal to the damaged position belongs to the record before it, which
            // is therefore still whole.
            while (before < ends.size() && ends[before] <= at)
                ++before;
            // For damage within the 8-byte header no number of entries is laid down, only that the
            // result is not intact.
            if (at >= 8)
            {
                EXPECT_EQ(read.size(), before) << at;
            }
            // Holds for header damage too: whatever was read must have the value that was stored.
            for (const auto& [key, value] : read)
                EXPECT_EQ(value, values[key]) << at;
        }
    }
}

// A change to a kept image, applied to the values and marked; a null value
// removes the key.
struct ImageChange
{
    std::string key;
    // Not owned; the value has to outlive the change that points to it.
    const UserDefaultsValue* value;
};

// The image learns only which key changed. It finds the new value, or the key's absence, in the
// map at its next Update, so the map has to be up to date by then.
void Apply(UserDefaultsMap& values, UserDefaultsImage& image, const ImageChange& change)
{
    if (change.value != nullptr)
        values[change.key] = *change.value;
    else
        values.erase(change.key);
    image.MarkChanged(change.key);
}

TEST(FoundationUserDefaultsFile, AKeptImageMatchesAFreshEncodingAfterEveryChange)
{
    const UserDefaultsValue seven = UserDefaultsValue::Integer(7);
    const UserDefaultsValue eight = UserDefaultsValue::Integer(8, 'i');
    const UserDefaultsValue same = UserDefaultsValue::String("abc");
    const UserDefaultsValue longer = UserDefaultsValue::String("a longer text");
    const UserDefaultsValue empty = UserDefaultsValue::String("");
    // These bytes are negative where char is signed, while std::string orders them as unsigned,
    // after "~". An image that compared plain chars would put the record in the wrong place.
    const std::string high = "\xc3\xa9t\xc3\xa9";
    struct Case
    {
        const char* name;
        std::vector<ImageChange> changes;
    };
    // Each case starts from the same store; every change is followed by an
    // update except where a case lists several changes in one step (";" below).
    const Case cases[] = {
        {"number in place", {{"m", &eight}}},
        {"text of the same length", {{"b", &same}}},
        {"text grows and shrinks", {{"b", &longer}, {"b", &empty}}},
        {"new key first, between, last", {{"", &seven}, {"ma", &seven}, {"zz", &seven}}},
        {"a key that is a prefix of another", {{"m", nullptr}, {"mm", &seven}, {"m", &same}}},
        {"bytes above 0x7f sort after ASCII", {{high, &seven}, {"~", &same}}},
        {"remove first, middle, last", {{"b", nullptr}, {"m", nullptr}, {"y", nullptr}}},
        {"remove a key never stored", {{"nothing", nullptr}}},
        {"every key removed, then one back", {{"b", nullptr}, {"m", nullptr}, {"y", nullptr}, {"m", &seven}}},
    };
    for (const Case& c : cases)
    {
        // Unbatched, the image is updated after each change; batched, it gets the whole list in
        // one Update and has to merge the changes.
        for (bool batched : {false, true})
        {
            UserDefaultsMap values;
            values["b"] = UserDefaultsValue::String("xyz");
            values["m"] = UserDefaultsValue::Integer(1);
            values["y"] = UserDefaultsValue::String("last");
            UserDefaultsImage image;
            // Gives the image its first bytes, so that the changes below are applied to an
            // existing encoding.
            image.Update(values);
            for (const ImageChange& change : c.changes)
            {
                Apply(values, image, change);
                if (!batched)
                {
                    // Stops at the first difference, since later updates would build on bytes that
                    // are already wrong.
                    ASSERT_EQ(image.Update(values), EncodeUserDefaults(values)) << c.name << " at " << change.key;
                }
            }
            // In the unbatched run nothing has changed since the last Update, so this also checks
            // that an Update without changes returns the same bytes.
            ASSERT_EQ(image.Update(values), EncodeUserDefaults(values)) << c.name << (batched ? " batched" : "");
        }
    }
    // A key set and removed again between two updates was never in the bytes.
    UserDefaultsMap values;
    UserDefaultsImage image;
    image.Update(values);
    Apply(values, image, {"passing", &seven});
    Apply(values, image, {"passing", nullptr});
    // The key is marked, yet it is neither in the map nor in the old bytes; Update has to cope
    // with finding it in neither.
    EXPECT_EQ(image.Update(values), EncodeUserDefaults(values));
}

TEST(FoundationUserDefaultsFile, AKeptImageFollowsLongRandomRunsOfChanges)
{
    // Few changes per update (patched or merged in) and many (past the point
    // where the image is encoded whole again), over a store of 300 keys.
    std::mt19937 random(20261218);
    // The generator has a fixed seed, so a failure can be repeated, and it runs on from one round
    // to the next, so the rounds get different changes.
    for (int changesPerUpdate : {1, 3, 40, 200})
    {
        UserDefaultsMap values;
        UserDefaultsImage image;
        for (int step = 0; step < 1500; ++step)
        {
            const std::string key = "key" + std::to_string(random() % 300);
            UserDefaultsValue value;
            switch (random() % 4)
            {
                case 0:
                    // The key may not be stored at all; it is marked all the same.
                    values.erase(key);
                    image.MarkChanged(key);
                    break;
                case 1:
                    value = UserDefaultsValue::Integer((int64_t)random());
                    Apply(values, image, {key, &value});
                    break;
                default:
                    // Lengths of 0 to 5 make both same-length replacements and changes of size
                    // frequent.
                    value = UserDefaultsValue::String(std::string(random() % 6, (char)('a' + random() % 26)));
                    Apply(values, image, {key, &value});
                    break;
            }
            // Step 0 counts as well: with 200 changes per update the last one in the loop comes at
            // step 1400, which leaves the 99 steps after it to the final check.
            if (step % changesPerUpdate == 0)
            {
                ASSERT_EQ(image.Update(values), EncodeUserDefaults(values)) << changesPerUpdate << " " << step;
            }
        }
        EXPECT_EQ(image.Update(values), EncodeUserDefaults(values));
    }
}
}  // namespace
