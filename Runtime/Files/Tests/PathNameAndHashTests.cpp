/*
 * Checks the path text helpers, the hash functions and GUID formatting against fixed expected
 * values. The path tests run tables of edge cases such as empty parts, doubled slashes and dots in
 * folder names. The hash tests compare with known results and then check that the position of the
 * input in memory makes no difference and that its last byte counts. Stored data and file names
 * can depend on these results, so a changed expected value means a changed format.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "Runtime/Files/GUID.h"
#include "Runtime/Files/Hashes.h"
#include "Runtime/Files/PathNameUtility.h"

namespace
{
// Two inputs and the joined result for one row of the table below.
struct TwoTexts
{
    const char* a;
    const char* b;
    const char* expected;
};

TEST(FilesPathNames, JoinPathPutsOneSlashAtTheJoint)
{
    // At most one slash is taken away at the joint: "a//" and "/b" give "a//b", with the doubled
    // slash kept. An empty part adds no slash, so "" and "b" give "b" and not "/b".
    const TwoTexts cases[] = {
        {"a/", "/b", "a/b"}, {"a", "b", "a/b"},  {"", "b", "b"},  {"a", "", "a"},
        {"a/", "b", "a/b"},  {"a", "/b", "a/b"}, {"/", "/", "/"}, {"a//", "/b", "a//b"},
    };
    for (const TwoTexts& c : cases)
        EXPECT_EQ(JoinPath(c.a, c.b), c.expected) << c.a << " + " << c.b;
}

TEST(FilesPathNames, ExtensionsLookOnlyAtTheLastComponent)
{
    // The dot belongs to the folder, so the file has no extension.
    EXPECT_EQ(PathExtension("dir.x/file"), "");
    EXPECT_EQ(PathExtension("file.tar.gz"), "gz");
    EXPECT_EQ(PathExtension("file."), "");
    EXPECT_EQ(StripPathExtension("dir.x/file"), "dir.x/file");
    // One extension is removed at a time: "file.tar.gz" becomes "file.tar".
    EXPECT_EQ(StripPathExtension("dir/file.tar.gz"), "dir/file.tar");
    // An empty extension adds no dot either.
    EXPECT_EQ(AppendPathExtension("file", ""), "file");
    EXPECT_EQ(AppendPathExtension("file", "txt"), "file.txt");
}

TEST(FilesPathNames, DirectoryComponentAndLeadingSlash)
{
    EXPECT_EQ(PathDirectory("a/b/c"), "a/b");
    EXPECT_EQ(PathDirectory("c"), "");
    EXPECT_EQ(PathLastComponent("a/b/c"), "c");
    EXPECT_EQ(PathLastComponent("c"), "c");
    EXPECT_EQ(StripLeadingSlash("/a"), "a");
    // The root stays "/" instead of turning into an empty path.
    EXPECT_EQ(StripLeadingSlash("/"), "/");
    // Two leading slashes are left as they are, not reduced to one.
    EXPECT_EQ(StripLeadingSlash("//a"), "//a");
    std::string text = "a\\b\\c";
    // Changes the string in place.
    ConvertBackslashes(text);
    EXPECT_EQ(text, "a/b/c");
}

TEST(FilesPathNames, SkipPathPrefixAnchoredOrAnywhere)
{
    // The flag says whether the prefix must stand at the start. If it must and does not, the text
    // comes back unchanged. If it may stand anywhere, what comes before it is dropped as well.
    EXPECT_STREQ(SkipPathPrefix("mem://a/b", "mem:", 4, true), "a/b");
    EXPECT_STREQ(SkipPathPrefix("x/mem:/a", "mem:", 4, true), "x/mem:/a");
    EXPECT_STREQ(SkipPathPrefix("x/mem:/a", "mem:", 4, false), "a");
    // Without a match the unanchored form still drops the leading slash.
    EXPECT_STREQ(SkipPathPrefix("/plain", "mem:", 4, false), "plain");
}

// The whole checksum in one go: start value, one update, final step. An empty text passes through
// to 0.
uint32_t CRC32Of(const char* text)
{
    return CRC32Finish(CRC32Update(CRC32Begin(), text, strlen(text)));
}

TEST(FilesHashes, CRC32IsTheStandardChecksum)
{
    EXPECT_EQ(CRC32Of("abc"), 0x352441C2u);
    EXPECT_EQ(CRC32Of("123456789"), 0xCBF43926u);
    EXPECT_EQ(CRC32Of(""), 0u);
    // Fed in pieces, the running state gives the same result.
    uint32_t crc = CRC32Update(CRC32Begin(), "1234", 4);
    // The running state must be carried on unfinished; CRC32Finish belongs after the last piece.
    crc = CRC32Update(crc, "56789", 5);
    EXPECT_EQ(CRC32Finish(crc), 0xCBF43926u);
}

TEST(FilesHashes, SpookyHashShortFormMatchesThePublishedResults)
{
    // The algorithm's own test: message i is bytes 128, 129, ... of length i,
    // seeds 0, the low 32 bits of the first result.
    const uint32_t expected[] = {0x6bf50919, 0x70de1d26, 0xa2b37298, 0x35bc5fbf, 0x8223b279, 0x5bcb315e,
                                 0x53fe88a1, 0xf9f1a233, 0xee193982, 0x54f86f29, 0xc8772d36, 0x9ed60886,
                                 0x5f23d1da, 0x1ed9f474, 0xf2ef0c89, 0x83ec01f9};
    unsigned char message[16];
    for (int i = 0; i < 16; ++i)
        message[i] = (unsigned char)(i + 128);
    // Covers lengths 0 to 15, each a prefix of the same 16-byte message, so one buffer serves them
    // all.
    for (int length = 0; length < 16; ++length)
    {
        // The two values go in as seeds and come out as the hash, so they must be set again for
        // each length.
        uint64_t hash1 = 0;
        uint64_t hash2 = 0;
        SpookyHash128(message, (size_t)length, &hash1, &hash2);
        EXPECT_EQ((uint32_t)hash1, expected[length]) << "length " << length;
    }
}

TEST(FilesHashes, MurmurHash2WorkedValues)
{
    // Bytes i * 7 + 3, for every length from 0 to 12 (three whole words).
    const uint32_t expected[] = {0x106e08d9, 0x237ccf2a, 0x0882f379, 0x6fbc64db, 0x05db2445, 0x8c730241, 0x62c5bf03,
                                 0x2d058527, 0x98afd748, 0xb0c8b99c, 0x7874ea98, 0xcc787b2d, 0xf101c063};
    unsigned char message[12];
    for (int i = 0; i < 12; ++i)
        message[i] = (unsigned char)(i * 7 + 3);
    // Taken together, the lengths meet each tail of 0 to 3 bytes after whole words; length 7, for
    // example, is one word and three bytes.
    for (size_t length = 0; length <= 12; ++length)
        EXPECT_EQ(MurmurHash2(message, length, 0x9747b28c), expected[length]) << "length " << length;
}

TEST(FilesHashes, HashesDoNotDependOnAlignmentAndSeeTheTail)
{
    // Lengths around the short-form limit (192) and the block size (96).
    unsigned char storage[1024 + 8];
    for (size_t i = 0; i < sizeof(storage); ++i)
        storage[i] = (unsigned char)(i * 7 + 3);
    // The longest case reads 1000 bytes from offset 3, which stays inside the storage.
    for (size_t length : {0, 1, 3, 31, 95, 191, 192, 193, 287, 1000})
    {
        unsigned char* shifted = storage + 3;
        unsigned char copy[1024];
        memcpy(copy, shifted, length);
        // Both runs begin with the same seeds, since the hash writes its result over them.
        uint64_t a1 = 1, a2 = 2, b1 = 1, b2 = 2;
        SpookyHash128(shifted, length, &a1, &a2);
        SpookyHash128(copy, length, &b1, &b2);
        EXPECT_EQ(a1, b1) << length;
        EXPECT_EQ(a2, b2) << length;
        EXPECT_EQ(MurmurHash2A(shifted, length, 0x9747b28c), MurmurHash2A(copy, length, 0x9747b28c)) << length;
        // An empty input has no last byte to change, and length - 1 would wrap round.
        if (length == 0)
            continue;
        // Flips one bit in the very last byte. A hash that dropped the tail would still give the
        // old result.
        copy[length - 1] ^= 1;
        uint64_t c1 = 1, c2 = 2;
        SpookyHash128(copy, length, &c1, &c2);
        EXPECT_NE(c1, a1) << length;
        EXPECT_NE(MurmurHash2A(copy, length, 0x9747b28c), MurmurHash2A(shifted, length, 0x9747b28c)) << length;
    }
}

TEST(FilesGUID, TextFormsShowBytesOrWords)
{
    GUID guid(0x01234567, 0x89abcdef, 0xfedcba98, 0x76543210);
    // By words, each of the four numbers is printed with its highest digit first, as in the
    // constructor call.
    EXPECT_EQ(GUIDToStringByWords(guid), "0123456789abcdeffedcba9876543210");
    // Memory order of little-endian words.
    EXPECT_EQ(GUIDToString(guid), "67452301efcdab8998badcfe10325476");
    // A default GUID is all zero, and that is the value that counts as not valid.
    GUID cleared;
    EXPECT_FALSE(cleared.IsValid());
    EXPECT_EQ(GUIDToString(cleared), std::string(32, '0'));
}

TEST(FilesGUID, GenerateMakesDistinctRandomIdentifiers)
{
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i)
    {
        GUID guid;
        guid.Generate();
        ASSERT_TRUE(guid.IsValid());
        std::string text = GUIDToString(guid);
        // A random UUID: version 4, variant 1.
        EXPECT_EQ(text[12], '4') << text;
        EXPECT_TRUE(text[16] == '8' || text[16] == '9' || text[16] == 'a' || text[16] == 'b') << text;
        seen.insert(text);
    }
    // A repeated identifier would leave the set smaller than the number of rounds.
    EXPECT_EQ(seen.size(), 64u);
}
}  // namespace

TEST(FilesMurmurHash64A, KnownValues)
{
    struct Case
    {
        const char* text;
        uint64_t seed;
        uint64_t hash;
    };
    // Every tail length and a multi-block input.
    const Case cases[] = {
        {"", 0, 0x0ULL},
        {"", 0xdeadbeef186726feULL, 0xe2ef2636501701d7ULL},
        {"a", 0, 0x071717d2d36b6b11ULL},
        {"hello world", 1234, 0x57f00f34065a6735ULL},
        {"0123456789abcdef", 0, 0x93a92d1a91a24bc7ULL},
        {"The quick brown fox jumps over the lazy dog", 0x9747b28c, 0x029a7747a564bd84ULL},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MurmurHash64A(c.text, std::strlen(c.text), c.seed), c.hash) << c.text;
}
