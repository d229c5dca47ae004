/*
 * Checks the buffer of common names, which lie end to end with a zero byte after each, and the
 * hash table that leads from a text to its copy in that buffer. Serialized data refers to the
 * names by offset, so the expected offsets are written out as numbers instead of being computed.
 * Lookups mostly go through a std::string copy, because a pointer that already lies in the buffer
 * is handed back without comparing text. The last test destroys the process-wide table and creates
 * it again, so whatever runs later in the process depends on that second step.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/Strings/CommonString.h"

namespace
{
struct NameAtOffset
{
    const char* name;
    int offset;
};

// Offsets are part of serialized type trees.
const NameAtOffset kOffsets[] = {
    {"AABB", 0},
    {"AnimationClip", 5},
    {"AnimationCurve", 19},
    {"bool", 76},
    {"ColorRGBA", 86},
    {"int", 222},
    {"map", 241},
    {"m_ByteSize", 291},
    {"m_Name", 430},
    {"pair", 546},
    {"PPtr<Material>", 584},
    {"PPtr<Object>", 639},
    {"PPtr<Sprite>", 665},
    {"PPtr<Transform>", 724},
    {"Quaternionf", 747},
    {"SInt8", 827},
    {"staticvector", 833},
    {"string", 846},
    {"UInt8", 934},
    {"unsigned int", 940},
    {"unsigned long long", 953},
    {"Vector4f", 1012},
    {"m_ScriptingClassIdentifier", 1021},
};
}  // namespace

TEST(StringsCommonString, NamesSitAtTheirFixedOffsets)
{
    for (const NameAtOffset& c : kOffsets)
    {
        EXPECT_STREQ(c.name, kCommonStringBuffer + c.offset) << c.offset;
        // A copy outside the buffer finds the buffer's own name.
        std::string copy = c.name;
        // EXPECT_EQ on two char pointers compares addresses, so this asks for the very place in
        // the buffer and not just for equal text.
        EXPECT_EQ(kCommonStringBuffer + c.offset, CommonStringTable::Find(copy.c_str())) << c.name;
    }
    // The last name starts at 1021 and has 26 characters: its 'r' is at 1046 and its terminator at
    // 1047. One more zero at 1048 serves as the empty string, which makes 1049 bytes.
    EXPECT_EQ(1049, kCommonStringBufferSize);
    EXPECT_EQ(0, kCommonStringBuffer[1047]);
    EXPECT_EQ(0, kCommonStringBuffer[1048]);
    EXPECT_EQ('r', kCommonStringBuffer[1046]);
}

// Code may compare these pointers instead of texts, which works only while each one points into
// the buffer itself. A separate literal with the same characters would pass the text check and
// fail the address check.
TEST(StringsCommonString, NamedPointersAreTheBuffersCopies)
{
    const struct
    {
        const char* pointer;
        const char* text;
        int offset;
    } cases[] = {
        {CommonString::kBool, "bool", 76},
        {CommonString::kChar, "char", 81},
        {CommonString::kColorRGBA, "ColorRGBA", 86},
        {CommonString::kDouble, "double", 117},
        {CommonString::kFirst, "first", 155},
        {CommonString::kFloat, "float", 161},
        {CommonString::kInt, "int", 222},
        {CommonString::kMap, "map", 241},
        {CommonString::kPair, "pair", 546},
        {CommonString::kPPtrMaterial, "PPtr<Material>", 584},
        {CommonString::kPPtrObject, "PPtr<Object>", 639},
        {CommonString::kPPtrSprite, "PPtr<Sprite>", 665},
        {CommonString::kQuaternionf, "Quaternionf", 747},
        {CommonString::kRectf, "Rectf", 759},
        {CommonString::kSecond, "second", 784},
        {CommonString::kSet, "set", 791},
        {CommonString::kSInt16, "SInt16", 806},
        {CommonString::kSInt32, "SInt32", 813},
        {CommonString::kSInt64, "SInt64", 820},
        {CommonString::kSInt8, "SInt8", 827},
        {CommonString::kStaticVector, "staticvector", 833},
        {CommonString::kString, "string", 846},
        {CommonString::kUInt16, "UInt16", 913},
        {CommonString::kUInt32, "UInt32", 920},
        {CommonString::kUInt64, "UInt64", 927},
        {CommonString::kUInt8, "UInt8", 934},
        {CommonString::kUnsignedInt, "unsigned int", 940},
        {CommonString::kVector, "vector", 987},
        {CommonString::kVector2f, "Vector2f", 994},
        {CommonString::kVector3f, "Vector3f", 1003},
        {CommonString::kVector4f, "Vector4f", 1012},
        {CommonString::kEmpty, "", 1048},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(kCommonStringBuffer + c.offset, c.pointer) << c.text;
        EXPECT_STREQ(c.text, c.pointer);
    }
}

TEST(StringsCommonString, EveryNameIsFoundAndNothingElse)
{
    int names = 0;
    // Steps over a name and its terminator: "AABB" at 0 leads to 5, "AnimationClip" at 5 leads to
    // 19. The walk ends at 1048, where a name would start but a zero stands, so the empty string
    // is not counted among the 99.
    for (const char* name = kCommonStringBuffer; *name != 0; name += strlen(name) + 1)
    {
        std::string copy = name;
        EXPECT_EQ(name, CommonStringTable::Find(copy.c_str())) << copy;
        ++names;
    }
    EXPECT_EQ(99, names);

    // Near misses: other case, a prefix of a name, a name with one more character, a leading
    // space. The empty text is unknown too when it comes from outside the buffer.
    const char* unknown[] = {"m_name", "AAB", "AABBX", "PPtr<Mesh>", "", " int", "Vantu"};
    for (const char* text : unknown)
        EXPECT_EQ(nullptr, CommonStringTable::Find(std::string(text).c_str())) << text;
    EXPECT_EQ(nullptr, CommonStringTable::Find(nullptr));

    // A pointer into the buffer is taken as it is, even in the middle of a name.
    EXPECT_EQ(kCommonStringBuffer + 6, CommonStringTable::Find(kCommonStringBuffer + 6));
    // kEmpty points at offset 1048, inside the buffer, so it comes back as it is although a copied
    // "" gives null above.
    EXPECT_EQ(CommonString::kEmpty, CommonStringTable::Find(CommonString::kEmpty));
}

// Each step shifts the hash left by four bits and adds the next byte: "AABB" goes 0x41, 0x451,
// 0x4552, 0x45562. Bytes count as unsigned, so "\xff\xfe" gives 0xff0 + 0xfe = 0x10ee; sign
// extension would change that result.
TEST(StringsCommonString, HashIsTheElfHash)
{
    const struct
    {
        const char* text;
        uint32_t hash;
    } cases[] = {
        {"", 0},
        {"AABB", 0x45562},
        {"AnimationClip", 0x812bbe0},
        {"m_Name", 0x7344835},
        // Long enough for the top bits to fold back.
        {"PPtr<Transform>", 0xefe861e},
        {"m_ScriptingClassIdentifier", 0x3761a22},
        {"\xff\xfe", 0x10ee},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.hash, CommonStringTable::Hash(c.text)) << c.text;
}

TEST(StringsCommonString, ATableFindsNothingBeforeItIsBuilt)
{
    // A table of its own, so the unbuilt state can be seen without touching the process-wide one.
    CommonStringTable table;
    std::string name = "int";
    EXPECT_EQ(nullptr, table.Lookup(name.c_str()));
    table.Build();
    EXPECT_EQ(CommonString::kInt, table.Lookup(name.c_str()));

    size_t entries = 0;
    for (int i = 0; i < CommonStringTable::kBucketCount; ++i)
    {
        const dynamic_array<CommonStringTable::Entry>& bucket = table.GetBucket(i);
        EXPECT_EQ(bucket.size(), bucket.capacity()) << "bucket " << i << " trimmed";
        EXPECT_EQ(kMemString, bucket.get_memory_label());
        // An entry filed under another bucket than its hash modulo the bucket count would be
        // missed by a lookup that goes straight to that bucket.
        for (const CommonStringTable::Entry& entry : bucket)
            EXPECT_EQ(i, (int)(entry.hash % CommonStringTable::kBucketCount));
        entries += bucket.size();
    }
    EXPECT_EQ(99u, entries);
    EXPECT_EQ(16u, sizeof(CommonStringTable::Entry));
}

TEST(StringsCommonString, TheProcessTableFindsNothingBeforeItExists)
{
    std::string name = "int";
    DestroyCommonStringTable();
    // Both results are stored and checked after the table is back, so no expectation runs while it
    // is gone. Without a table even a pointer into the buffer gives null.
    const char* beforeCopy = CommonStringTable::Find(name.c_str());
    const char* beforeBuffer = CommonStringTable::Find(CommonString::kInt);
    CreateCommonStringTable();
    EXPECT_EQ(nullptr, beforeCopy);
    EXPECT_EQ(nullptr, beforeBuffer);
    EXPECT_EQ(CommonString::kInt, CommonStringTable::Find(name.c_str()));
    EXPECT_EQ(CommonString::kInt, CommonStringTable::Find(CommonString::kInt));
}
