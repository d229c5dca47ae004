/*
 * Tests the reading of web archives from the header parser up to whole downloads that end in
 * memory or in the disk cache. A test builds an archive with the test writer, feeds it to a
 * WebArchiveStream in pieces, runs updates until the stream settles, and then looks at the error,
 * the cached files and what is left after release. An empty URL leads to the memory cache and kURL
 * to the download cache. A stream owns its cached files, so it must be released before leftovers
 * are counted, and its directory is read under the file stream's mutex.
 */
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Runtime/Files/ArchiveNaming.h"
#include "Runtime/Files/AssetBundleFileSystem.h"
#include "Runtime/Files/DownloadCache.h"
#include "Runtime/Files/Hashes.h"
#include "Runtime/Files/IWebArchiveFileLoading.h"
#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/Files/Tests/FilesTestFolder.h"
#include "Runtime/Files/Tests/WebArchiveTestWriter.h"
#include "Runtime/Files/WebArchiveFileStream.h"
#include "Runtime/Files/WebArchiveHeader.h"
#include "Runtime/Files/WebArchiveStream.h"
#include "Runtime/Files/WebArchiveUncompressedStream.h"
#include "Runtime/Jobs/Thread.h"
#include "Runtime/System/TimeSinceStartup.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/ScopedModuleInterface.h"
#include "Runtime/Threads/ThreadUtility.h"

namespace
{
// Names the cache entry. The folders and the query do not enter that name; the last path component
// does.
const char kURL[] = "http://downloads.example/bundles/level.vwa?session=12";

// The first name is what the memory cache calls its folder after. Different seeds keep the two
// contents apart, so a mix-up of members shows.
std::vector<WebArchiveTestMember> TwoMembers(size_t firstSize = 40000, size_t secondSize = 150000)
{
    return {{"CAB-0123abcd", MakeWebArchiveTestBytes(firstSize, 1)},
            {"CAB-0123abcd.resS", MakeWebArchiveTestBytes(secondSize, 2)}};
}

// One running checksum over the members' bytes in archive order. The header and the directory are
// not part of it.
uint32_t CRCOfMembers(const std::vector<WebArchiveTestMember>& members)
{
    uint32_t crc = CRC32Begin();
    for (const WebArchiveTestMember& member : members)
        crc = CRC32Update(crc, member.bytes.data(), member.bytes.size());
    return CRC32Finish(crc);
}

std::string AsText(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// One reference to a stream, released at the end of the test.
class StreamReference
{
public:
    // Takes over the caller's reference without adding one.
    explicit StreamReference(WebArchiveStream* stream) : m_Stream(stream) {}
    ~StreamReference() { Release(); }
    // Two holders of one pointer would release it twice.
    StreamReference(const StreamReference&) = delete;
    StreamReference& operator=(const StreamReference&) = delete;
    WebArchiveStream* operator->() const { return m_Stream; }
    WebArchiveStream* get() const { return m_Stream; }
    // Clears the pointer, so the destructor does nothing after an early release. Tests release
    // early to see what the stream leaves behind.
    void Release()
    {
        if (m_Stream != nullptr)
            m_Stream->ReleaseWebArchiveStream();
        m_Stream = nullptr;
    }

private:
    WebArchiveStream* m_Stream;
};

// Feeds the bytes from "from" up to "to". With 10 bytes in pieces of 4 the counts are 4, 4 and 2,
// and the end flag can go with the last one alone. The piece size must not be zero, or the loop
// would not move on.
void FeedInPieces(WebArchiveStream* stream, const std::vector<uint8_t>& bytes, size_t from, size_t to, size_t piece,
                  bool last)
{
    for (size_t at = from; at < to; at += piece)
    {
        size_t count = std::min(piece, to - at);
        stream->FeedData(bytes.data() + at, count, last && at + count == to);
    }
    // An empty range has no piece to carry the end flag, so it is sent by itself.
    if (from == to && last)
        stream->FeedData(nullptr, 0, true);
}

// Runs frames of the player loop until the condition holds.
template <class Condition>
bool UpdateUntil(Condition condition)
{
    // A condition that never comes true ends in a failed test after a minute instead of a hang.
    double deadline = GetTimeSinceStartup() + 60.0;
    while (!condition())
    {
        if (GetTimeSinceStartup() > deadline)
            return false;
        // Finished work shows up as frames run, so the loop has to update; the short sleep gives
        // the streams' threads time to get on.
        WebArchiveStream::UpdateAll();
        ThreadSleep(0.001);
    }
    return true;
}

// A temporary folder with a download cache of its own in it.
class FilesWebArchive : public FilesTestFolder
{
protected:
    void SetUp() override
    {
        FilesTestFolder::SetUp();
        UseCache(PathOf("cache"), INT64_MAX);
    }
    void TearDown() override
    {
        // The root stays on the test's folder: a cache on the user's own
        // root must never be opened by a test.
        m_Cache->WaitForIndex();
        // The index has been waited for above, so nothing is still scanning the folder when the
        // base class cleans up.
        FilesTestFolder::TearDown();
    }
    // Points the shared cache at a root and a size limit. The root must be set before the cache is
    // selected. A test may call this again to switch to another cache, and m_Cache then follows.
    // Waiting for the index keeps a scan in the background from mixing with the test's own files.
    void UseCache(const std::string& root, int64_t maximumBytes)
    {
        SetCacheRoot(root);
        GetDownloadCacheManager().SetCurrentCache("Shared", maximumBytes);
        m_Cache = &GetDownloadCacheManager().GetCurrentCache();
        m_Cache->WaitForIndex();
    }

    // Runs a whole archive through a new stream and returns once it has settled, with success or
    // with an error. The caller gets the reference and must release it. The numbers 1 and 2 are
    // part of the disk entry's name, and a CRC of 0 means no check.
    WebArchiveStream* Unpack(const std::vector<uint8_t>& archive, size_t piece, const std::string& url = "",
                             uint32_t crc = 0)
    {
        WebArchiveStream* stream = WebArchiveStream::Create(url, 1, 2, crc);
        FeedInPieces(stream, archive, 0, archive.size(), piece, true);
        stream->WaitAndUpdate();
        return stream;
    }

    // Returns the cached contents of a member, or one of two texts that tell a member not yet
    // written from one missing in the directory.
    static std::string CachedText(WebArchiveStream* stream, const std::string& name)
    {
        FileStream* files = stream->GetFileStream();
        // The stream's own thread may be adding entries or setting paths, so the directory is read
        // under the mutex.
        ScopedMutexLock lock(files->GetMutex());
        for (const WebArchiveFileEntry& entry : files->GetDirectory())
        {
            if (entry.name == name)
                return entry.cachedPath.empty() ? std::string("<not cached>") : Get(entry.cachedPath);
        }
        return "<not listed>";
    }

    // Every path under the test folder and every memory file.
    std::vector<std::string> Leftovers()
    {
        // Collects what a test has left on disk and in memory; an empty result means a complete
        // cleanup.
        std::vector<std::string> paths;
        for (const auto& item : std::filesystem::recursive_directory_iterator(m_Folder))
        {
            if (!item.is_directory())
                paths.push_back(item.path().string());
        }
        // The walk above skips folders, so an empty entry folder would go unnoticed. The cache's
        // top level is therefore listed again with folders included, and a file lying there would
        // appear twice.
        std::string shared = m_Cache->GetPath("", false);
        if (std::filesystem::exists(shared))
        {
            for (const auto& item : std::filesystem::directory_iterator(shared))
                paths.push_back(item.path().string());
        }
        dynamic_array<FileEntryInfo> memory(kMemTempAlloc);
        // The handler may have been unmounted when its last file went, and listing needs it back.
        GetFileSystem().MountMemoryFileSystem();
        GetFileSystem().Enumerate("mem:/", memory, true, 0);
        for (const FileEntryInfo& info : memory)
            paths.push_back(info.m_Path);
        return paths;
    }

    // Belongs to the cache manager; UseCache sets it anew.
    DownloadCache* m_Cache = nullptr;
};
}  // namespace

TEST(FilesWebArchiveHeader, ParsesEachVersionAndWaitsForACutHeader)
{
    for (bool compressed : {true, false})
    {
        // Later versions add fields at the end of the header: the file size from version 2 on, and
        // one more number in version 3.
        for (uint32_t version = 0; version <= 3; ++version)
        {
            WebArchiveTestLayout layout;
            layout.compressed = compressed;
            layout.formatVersion = version;
            layout.levelEnds = {10, 20};
            std::vector<uint8_t> archive = WriteWebArchive(TwoMembers(100, 100), layout);

            WebArchiveHeader header;
            ASSERT_EQ(ParseHeader(header, archive.data(), archive.data() + archive.size()), kWebArchiveHeaderParsed);
            EXPECT_EQ(header.m_Compressed, compressed);
            EXPECT_EQ(header.m_FormatVersion, version);
            EXPECT_EQ(header.m_FirstText, "first");
            EXPECT_EQ(header.m_SecondText, "second");
            EXPECT_EQ(header.m_FifthField, 5u);
            ASSERT_EQ(header.m_LevelRanges.size(), 2u);
            EXPECT_EQ(header.m_LevelRanges[1].end, 20u);
            // Versions 0 and 1 have no file size; the body starts at the header size all the same.
            EXPECT_EQ(header.m_FileSize, version >= 2 ? archive.size() : 0u);
            // For version 0 the sum is 58: the signature with its zero byte is 9, the version 4,
            // the two texts 6 and 7, four numbers 16, and two level pairs 16. Version 2 makes it
            // 62 and version 3 makes it 66.
            size_t headerLength = 9 + 4 + 6 + 7 + 4 + 4 + 4 + 4 + 16 + (version >= 2 ? 4 : 0) + (version >= 3 ? 4 : 0);
            EXPECT_EQ(header.m_HeaderSize, headerLength);

            // Cut anywhere inside the header it needs more data; never "not an
            // archive". The header's bytes alone are enough.
            for (size_t length = 0; length <= header.m_HeaderSize; ++length)
            {
                // A new header for each cut, so that no field parsed in an earlier round can help.
                WebArchiveHeader cut;
                EXPECT_EQ(ParseHeader(cut, archive.data(), archive.data() + length),
                          length < header.m_HeaderSize ? kWebArchiveHeaderNeedsMoreData : kWebArchiveHeaderParsed)
                    << "version " << version << " cut at " << length;
            }
        }
    }
}

TEST(FilesWebArchiveHeader, RefusesOtherSignaturesAndTooFewLevels)
{
    auto withLevels = [](uint32_t required, std::vector<uint32_t> ends)
    {
        WebArchiveTestLayout layout;
        layout.levelsRequired = required;
        layout.levelEnds = ends;
        return WriteWebArchive(TwoMembers(10, 10), layout);
    };
    std::vector<uint8_t> otherSignature = withLevels(1, {1});
    // Both signatures begin with "Vantu", so position 5 is the first where they differ, and 'X'
    // fits neither.
    otherSignature[5] = 'X';
    struct Case
    {
        const char* what;
        std::vector<uint8_t> archive;
        WebArchiveParseResult result;
    };
    // The levels listed must be at least as many as those required: 3 against 2 fails, 2 against 2
    // passes. For the signature, "Vx" is wrong from its second byte on, while "Vantu" could still
    // become either one and has to wait.
    const Case cases[] = {
        {"other signature", otherSignature, kWebArchiveHeaderNotAnArchive},
        {"3 levels required, 2 listed", withLevels(3, {1, 2}), kWebArchiveHeaderTooFewLevels},
        {"2 levels required, 2 listed", withLevels(2, {1, 2}), kWebArchiveHeaderParsed},
        // Bytes that cannot begin a signature decide at once, without a terminator.
        {"a plain download's first bytes", {'V', 'x'}, kWebArchiveHeaderNotAnArchive},
        {"a long signature", std::vector<uint8_t>(1 << 16, 'V'), kWebArchiveHeaderNotAnArchive},
        {"a signature's start", {'V', 'a', 'n', 't', 'u'}, kWebArchiveHeaderNeedsMoreData},
    };
    for (const Case& c : cases)
    {
        WebArchiveHeader header;
        EXPECT_EQ(ParseHeader(header, c.archive.data(), c.archive.data() + c.archive.size()), c.result) << c.what;
    }
}

namespace
{
// A file stream that stores no data, so ReadDirectory can be tested by itself. It keeps the
// entries it is given, unchecked.
class DirectoryOnlyStream : public FileStream
{
public:
    void Feed(const uint8_t*, uint64_t) override {}
    void Finish() override {}
    void Abort() override {}
    int GetCacheKind() const override { return 0; }
    uint64_t GetTotalSize() const override { return 0; }
    uint64_t GetProcessedSize() const override { return 0; }
    void AddFile(const std::string& name, uint64_t start, uint64_t end) override
    {
        // The entry's end stands before its start in this initializer, the other way round from
        // the parameters.
        GetDirectory().push_back(WebArchiveFileEntry{name, std::string(), end, start});
    }
};
}  // namespace

TEST(FilesWebArchiveDirectory, ReadsEntriesAnEmptyDirectoryAndFailsOnCutEntries)
{
    // The directory takes 4 + (7 + 1 + 8) + (1 + 1 + 8) = 30 bytes. The first member therefore
    // runs from 30 to 37, and the empty second one starts and ends at 37.
    std::vector<uint8_t> body = WriteWebArchiveBody({{"a/b.txt", std::vector<uint8_t>(7)}, {"c", {}}});
    DirectoryOnlyStream stream;
    uint64_t directorySize = 0;
    ASSERT_TRUE(ReadDirectory(stream, body.data(), body.size(), &directorySize));
    ASSERT_EQ(stream.GetDirectory().size(), 2u);
    EXPECT_EQ(stream.GetDirectory()[0].name, "a/b.txt");
    EXPECT_EQ(stream.GetDirectory()[0].startOffset, directorySize);
    EXPECT_EQ(stream.GetDirectory()[0].endOffset, directorySize + 7);
    EXPECT_EQ(stream.GetDirectory()[1].startOffset, stream.GetDirectory()[1].endOffset);

    std::vector<uint8_t> empty = WriteWebArchiveBody({});
    // The same stream still holds two entries here, so reading an empty directory also has to
    // clear the old list.
    EXPECT_TRUE(ReadDirectory(stream, empty.data(), empty.size()));
    EXPECT_TRUE(stream.GetDirectory().empty());

    // Cut inside the last entry's size field.
    EXPECT_FALSE(ReadDirectory(stream, body.data(), directorySize - 2));
    EXPECT_EQ(stream.GetError(), "Invalid Vantu Web File (Can't read Directory).");
}

TEST(FilesWebArchiveDirectory, RefusesNamesThatLeaveTheCacheFolder)
{
    struct Case
    {
        const char* name;
        bool safe;
    };
    // Two dots are refused as a whole path component but not as the start of a longer name. The
    // names "__lock" and "__info" are refused at the top level, where the cache keeps its own
    // files, and allowed further down.
    const Case cases[] = {
        {"CAB-1234", true},     {"folder/sub/file.resS", true},
        {"..data", true},       {"", false},
        {"..", false},          {"../evil", false},
        {"a/../../b", false},   {"a/..", false},
        {"/etc/passwd", false}, {"a//b", false},
        {"./a", false},         {"a\\..\\..\\b", false},
        {"mem:/other", false},  {"archive:/x", false},
        {"C:evil", false},      {"__lock", false},
        {"__info", false},      {"sub/__lock", true},
        {"tab\there", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsSafeWebArchiveMemberName(c.name), c.safe) << c.name;
}

TEST_F(FilesWebArchive, UnpacksEachKindAndVersionInAnyPieces)
{
    struct Case
    {
        bool compressed;
        uint32_t version;
        size_t piece;
    };
    // SIZE_MAX means the whole archive in one call, and 1 means byte by byte, which splits each
    // number and name in the header and the directory. The stored kind begins at version 2, as
    // version 1 gives no file size to measure its body by.
    const Case cases[] = {
        {true, 0, SIZE_MAX},  {true, 1, SIZE_MAX}, {true, 2, 16384}, {true, 3, 1},
        {false, 2, SIZE_MAX}, {false, 3, 16384},   {false, 3, 1},
    };
    std::vector<WebArchiveTestMember> members = TwoMembers();
    for (const Case& c : cases)
    {
        WebArchiveTestLayout layout;
        layout.compressed = c.compressed;
        layout.formatVersion = c.version;
        std::vector<uint8_t> archive = WriteWebArchive(members, layout);
        // The piece is limited to the archive's size.
        StreamReference stream(Unpack(archive, std::min(c.piece, archive.size())));
        SCOPED_TRACE(testing::Message() << "compressed " << c.compressed << " version " << c.version << " piece "
                                        << c.piece);
        ASSERT_FALSE(stream->HasError()) << stream->GetError();
        EXPECT_TRUE(stream->IsDone());
        EXPECT_TRUE(stream->IsReady());
        EXPECT_EQ(stream->GetFileStream()->GetCacheKind(),
                  c.compressed ? kWebArchiveCompressedInMemory : kWebArchiveStoredInMemory);
        // The folder takes its name from the first member.
        EXPECT_EQ(stream->GetFileStream()->GetCacheFolder(), "mem:/CAB-0123abcd");
        EXPECT_EQ(CachedText(stream.get(), members[0].name), AsText(members[0].bytes));
        EXPECT_EQ(CachedText(stream.get(), members[1].name), AsText(members[1].bytes));
        // The memory files live as long as the stream, so it has to go before the leftovers are
        // counted.
        stream.Release();
        EXPECT_EQ(Leftovers(), std::vector<std::string>());
    }
}

TEST_F(FilesWebArchive, ChecksTheCRCOverTheCachedBytes)
{
    std::vector<WebArchiveTestMember> members = TwoMembers();
    // Calculated from the members as they were put in, not from the packed archive, so it holds
    // for both kinds.
    uint32_t crc = CRCOfMembers(members);
    for (bool compressed : {true, false})
    {
        WebArchiveTestLayout layout;
        layout.compressed = compressed;
        std::vector<uint8_t> archive = WriteWebArchive(members, layout);
        StreamReference good(Unpack(archive, 4096, "", crc));
        EXPECT_FALSE(good->HasError()) << good->GetError();
        EXPECT_TRUE(good->IsReady());

        // One changed bit is enough. The message names the given value first and the calculated
        // one second.
        StreamReference bad(Unpack(archive, 4096, "", crc ^ 1));
        ASSERT_TRUE(bad->HasError());
        EXPECT_EQ(bad->GetError(), Format("CRC Mismatch. Provided %x, calculated %x from downloaded data. Will not "
                                          "load AssetBundle",
                                          crc ^ 1, crc));
        // Ready means that nothing more is to come, not that it went well; a caller has to look at
        // the error too.
        EXPECT_TRUE(bad->IsReady());
    }
}

TEST_F(FilesWebArchive, DamagedArchivesFailClearlyAndLeaveNothingBehind)
{
    std::vector<WebArchiveTestMember> members = TwoMembers();
    WebArchiveTestLayout compressed;
    WebArchiveTestLayout stored;
    stored.compressed = false;
    std::vector<uint8_t> good = WriteWebArchive(members, compressed);
    std::vector<uint8_t> goodStored = WriteWebArchive(members, stored);
    // The header's length is what remains without the packed body. This works because the
    // dictionary size and the level are the layout's defaults, so the encoder gives the same bytes
    // again.
    size_t headerSize = good.size() - CompressLzmaForTest(WriteWebArchiveBody(members), 1u << 23, 1).size();

    // Wraps a handmade directory, filled up to the given size. The single level ends with the
    // body, so the header itself is valid and the directory is what fails.
    auto withBody = [](std::vector<uint8_t> directory, size_t size, const WebArchiveTestLayout& layout)
    {
        directory.resize(size, 0x5a);
        WebArchiveTestLayout small = layout;
        small.levelEnds = {(uint32_t)size};
        return WrapWebArchiveBody(directory, small);
    };
    // Writes a directory from names with a start offset and a size, and does not check them. The
    // count goes into one byte, so the list must stay under 256 entries.
    auto entries = [](std::vector<std::pair<std::string, std::pair<uint32_t, uint32_t>>> list)
    {
        std::vector<uint8_t> directory = {0, 0, 0, (uint8_t)list.size()};
        for (auto& item : list)
        {
            directory.insert(directory.end(), item.first.begin(), item.first.end());
            directory.push_back(0);
            for (uint32_t value : {item.second.first, item.second.second})
                for (int shift = 24; shift >= 0; shift -= 8)
                    directory.push_back((uint8_t)(value >> shift));
        }
        return directory;
    };

    struct Case
    {
        const char* what;
        std::vector<uint8_t> archive;
        std::string error;
    };
    std::vector<uint8_t> cut(good.begin(), good.end() - 100);
    std::vector<uint8_t> cutStored(goodStored.begin(), goodStored.end() - 100);
    std::vector<uint8_t> badData = good;
    // The 13 bytes before this one are the LZMA properties and the unpacked size. This is the
    // first byte of the coded data, which has to be zero in a valid stream.
    badData[headerSize + 13] = 0x42;
    std::vector<uint8_t> badProperties = good;
    // The first property byte packs three small numbers and stays below 225, so 0xff cannot be
    // decoded.
    badProperties[headerSize] = 0xff;
    std::vector<uint8_t> storedVersion1 = [&]
    {
        WebArchiveTestLayout layout = stored;
        layout.formatVersion = 1;
        return WriteWebArchive(members, layout);
    }();
    std::vector<uint8_t> levelPastEnd = [&]
    {
        WebArchiveTestLayout layout = compressed;
        // The level would end at 1 GiB, far beyond the unpacked body.
        layout.levelEnds = {1u << 30};
        return WriteWebArchive(members, layout);
    }();
    std::vector<uint8_t> shortLzma(good.begin(), good.begin() + headerSize + 5);
    // Each row has one defect and the exact message it leads to. Member "a" at 40 with 20 bytes
    // reaches 60 and so runs into "b" at 50. At 40 with 61 bytes it ends at 101 in a body of 100.
    // An offset of 2 lies inside the directory itself, which takes 14 bytes there. "a" and "A"
    // count as the same name.
    const Case cases[] = {
        {"cut compressed", cut, "Bad file length."},
        {"cut stored", cutStored, "Bad file length."},
        {"header cut in the first block", std::vector<uint8_t>(good.begin(), good.begin() + 30),
         "Invalid Vantu Web File (Can't parse header)."},
        {"stored version 1 has no body size", storedVersion1, "Invalid Vantu Web File (Can't parse header)."},
        {"level past the body", levelPastEnd, "Invalid Vantu Web File (Can't parse header)."},
        {"LZMA header cut", shortLzma, "Invalid Vantu Web File (LZMA header to short, got 5, needed 13)."},
        {"bad LZMA properties", badProperties,
         Format("Invalid Vantu Web File (Couldn't Decode LZMA Header, Error 4, props: ff%02x%02x%02x%02x)",
                good[headerSize + 1], good[headerSize + 2], good[headerSize + 3], good[headerSize + 4])},
        {"bad LZMA data", badData, "Invalid Vantu Web File (Decompression Failure)."},
        {"no directory in the body", withBody({0, 0}, 2, compressed), "Invalid Vantu Web File (Can't read Directory)."},
        {"overlapping members", withBody(entries({{"a", {40, 20}}, {"b", {50, 5}}}), 100, compressed),
         "Invalid Vantu Web File (Files a and b overlap)."},
        {"member past the body", withBody(entries({{"a", {40, 61}}}), 100, stored),
         "Invalid Vantu Web File (File a lies outside the data)."},
        {"member over the directory", withBody(entries({{"a", {2, 10}}}), 100, compressed),
         "Invalid Vantu Web File (File a lies outside the data)."},
        {"member listed twice", withBody(entries({{"a", {40, 5}}, {"A", {50, 5}}}), 100, stored),
         "Invalid Vantu Web File (File a is listed twice)."},
        {"parent folder", withBody(entries({{"../../escaped", {40, 5}}}), 100, compressed),
         "Invalid Vantu Web File (Unsafe file name in Directory: ../../escaped)."},
        {"absolute name", withBody(entries({{"/tmp/escaped", {40, 5}}}), 100, stored),
         "Invalid Vantu Web File (Unsafe file name in Directory: /tmp/escaped)."},
        {"other handler", withBody(entries({{"x/mem:/escaped", {40, 5}}}), 100, compressed),
         "Invalid Vantu Web File (Unsafe file name in Directory: x/mem:/escaped)."},
    };
    // Runs each case against the memory cache and the disk cache, which must give the same error
    // and clean up equally.
    for (const char* url : {"", kURL})
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << c.what << " url '" << url << "'");
            StreamReference stream(Unpack(c.archive, 16384, url));
            ASSERT_TRUE(stream->HasError());
            EXPECT_EQ(stream->GetError(), c.error);
            EXPECT_TRUE(stream->IsReady());
            // The cleanup belongs to the release, so nothing is counted before it.
            stream.Release();
            EXPECT_EQ(Leftovers(), std::vector<std::string>());
        }
    }
}

TEST_F(FilesWebArchive, AClaimedHugeDictionaryIsNotReserved)
{
    std::vector<WebArchiveTestMember> members = TwoMembers();
    std::vector<uint8_t> archive = WriteWebArchive(members, WebArchiveTestLayout());
    // Parsed just to learn where the body starts. There the LZMA header has one byte of coder
    // properties and then the dictionary size in four bytes, lowest first.
    WebArchiveHeader header;
    ParseHeader(header, archive.data(), archive.data() + archive.size());
    // 4 GiB claimed: decoding needs no more than the body's size.
    for (int i = 1; i <= 4; ++i)
        archive[header.m_HeaderSize + i] = 0xff;
    StreamReference stream(Unpack(archive, 16384));
    ASSERT_FALSE(stream->HasError()) << stream->GetError();
    EXPECT_EQ(CachedText(stream.get(), members[1].name), AsText(members[1].bytes));
}

TEST_F(FilesWebArchive, DropsStoredBytesPastTheBodyAndFailsTheLength)
{
    WebArchiveTestLayout stored;
    stored.compressed = false;
    std::vector<uint8_t> archive = WriteWebArchive(TwoMembers(), stored);
    // Adds three blocks of zeros behind a complete body. The file size in the header stays as it
    // was, so the extra bytes are more than the stream expects.
    archive.resize(archive.size() + 3 * WebArchiveStream::kBlockSize, 0);
    // Has to be in place before the archive is fed, to catch the message.
    ConsoleCapture console;
    StreamReference stream(Unpack(archive, 65536));
    EXPECT_EQ(stream->GetError(), "Bad file length.");
    EXPECT_NE(console.Text().find("Processing more than expected"), std::string::npos) << console.Text();
}

TEST_F(FilesWebArchive, ReadsADirectoryLargerThanOneDecodedStep)
{
    // A name has 64 characters, so an entry takes 73 bytes and the directory 365,004. It cannot be
    // read before that much has been decoded, which takes several steps.
    std::vector<WebArchiveTestMember> members;
    for (int i = 0; i < 5000; ++i)
        members.push_back({Format("folder/a-rather-long-member-name-to-grow-the-directory-%05d.txt", i),
                           MakeWebArchiveTestBytes(3, (uint32_t)i)});
    std::vector<uint8_t> archive = WriteWebArchive(members, WebArchiveTestLayout());
    StreamReference stream(Unpack(archive, 16384));
    ASSERT_FALSE(stream->HasError()) << stream->GetError();
    // The first member's name does not name an archive folder, so the cache uses a numbered one.
    EXPECT_EQ(stream->GetFileStream()->GetCacheFolder(), "mem:/VantuWebStream-1");
    EXPECT_EQ(CachedText(stream.get(), members[4999].name), AsText(members[4999].bytes));
}

TEST_F(FilesWebArchive, LevelsBecomeReadyAsTheirDataArrives)
{
    // Bytes that hardly compress, so the compressed blocks fed first cover
    // the first level's end.
    std::vector<WebArchiveTestMember> members = {{"CAB-levels", MakeWebArchiveTestBytes(60000, 3)},
                                                 {"CAB-levels.resS", std::vector<uint8_t>(600000)}};
    // A xorshift generator; its state must not be zero, or it would give zeros for ever.
    uint64_t state = 88172645463325252ull;
    for (uint8_t& byte : members[1].bytes)
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        byte = (uint8_t)state;
    }
    std::vector<uint32_t> ends;
    std::vector<uint8_t> body = WriteWebArchiveBody(members, &ends);
    WebArchiveTestLayout layout;
    // One level ends with each member, so the first member is usable while the second is still on
    // its way.
    layout.levelEnds = ends;
    layout.levelsRequired = 1;
    std::vector<uint8_t> archive = WrapWebArchiveBody(body, layout);
    // Makes sure that the two blocks fed first are less than half of the archive.
    ASSERT_GT(archive.size(), 4u * WebArchiveStream::kBlockSize);

    // The first round runs without a check and the second with the right CRC.
    for (uint32_t crc : {0u, CRCOfMembers(members)})
    {
        StreamReference stream(WebArchiveStream::Create("", 0, 0, crc));
        stream->SetRegisterFiles(true);
        FeedInPieces(stream.get(), archive, 0, 2 * WebArchiveStream::kBlockSize, 1000, false);
        // The end has not been fed yet, so the test runs frames until the first level is there.
        ASSERT_TRUE(UpdateUntil([&] { return stream->GetLevelsComplete() >= 1; }));
        EXPECT_EQ(stream->GetLevelsComplete(), 1);
        EXPECT_FALSE(stream->IsDone());
        // A download with a CRC is ready only once all of it is checked.
        EXPECT_EQ(stream->IsReady(), crc == 0);
        EXPECT_EQ(CachedText(stream.get(), "CAB-levels"), AsText(members[0].bytes));
        // The second member is already known from the directory but has no file yet.
        EXPECT_EQ(CachedText(stream.get(), "CAB-levels.resS"), "<not cached>");

        // Goes on exactly where the first call stopped and sends the end flag this time.
        FeedInPieces(stream.get(), archive, 2 * WebArchiveStream::kBlockSize, archive.size(), 1000, true);
        stream->WaitAndUpdate();
        EXPECT_EQ(stream->GetLevelsComplete(), 2);
        EXPECT_TRUE(stream->IsReady());
        EXPECT_FALSE(stream->HasError()) << stream->GetError();
        // The finished resource file is reachable through the archive redirect.
        EXPECT_EQ(Get("archive:/CAB-levels.resS"), AsText(members[1].bytes));
    }
}

namespace
{
// Stands in for the persistent manager: one file is loaded already.
class FakeFileLoading : public IWebArchiveFileLoading
{
public:
    // Calls are written down in order, so a test can see that the loads happen between lock and
    // unlock.
    void Lock() override { log.push_back("lock"); }
    void Unlock() override { log.push_back("unlock"); }
    // One fixed name counts as loaded, and the stream must leave that file out.
    bool IsFileLoaded(const std::string& name) override { return name == "already.assets"; }
    void LoadFile(const std::string& name, const std::string& path) override { log.push_back(name + " from " + path); }

    std::vector<std::string> log;
};
}  // namespace

TEST_F(FilesWebArchive, RegistersFinishedFilesOnlyWhenAsked)
{
    // Two serialized files, one that is loaded already, and one resource file. Each has a single
    // byte of its own, so the contents tell them apart.
    std::vector<WebArchiveTestMember> members = {
        {"CAB-main", {1}}, {"level.sharedAssets", {2}}, {"already.assets", {3}}, {"textures.resource", {4}}};
    std::vector<uint8_t> archive = WriteWebArchive(members, WebArchiveTestLayout());
    struct Case
    {
        bool registerFiles;
        bool persistentManager;
        std::vector<std::string> log;
    };
    // In the last row the lock is taken once around both loads. "already.assets" is missing as it
    // is loaded, and "textures.resource" as it is no serialized file.
    const Case cases[] = {
        {false, true, {}},
        // Without a persistent manager serialized files are only cached.
        {true, false, {}},
        {true,
         true,
         {"lock", "CAB-main from mem:/CAB-main/CAB-main", "level.sharedAssets from mem:/CAB-main/level.sharedAssets",
          "unlock"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.registerFiles << c.persistentManager);
        FakeFileLoading loading;
        // Registers the fake for this round; null stands for a program without a persistent
        // manager.
        ScopedModuleInterface<IWebArchiveFileLoading> registered(c.persistentManager ? &loading : nullptr);
        StreamReference stream(WebArchiveStream::Create("", 0, 0, 0));
        // Set before the first byte is fed, since files may be finished from then on.
        stream->SetRegisterFiles(c.registerFiles);
        stream->FeedData(archive.data(), archive.size(), true);
        stream->WaitAndUpdate();
        ASSERT_FALSE(stream->HasError()) << stream->GetError();
        EXPECT_EQ(loading.log, c.log);
        // Other files are redirected whether or not a persistent manager is there.
        if (c.registerFiles)
        {
            EXPECT_EQ(Get("archive:/textures.resource"), std::string(1, '\4'));
        }
        else
        {
            EXPECT_FALSE(IsFileCreated("archive:/textures.resource"));
        }
    }
}

TEST_F(FilesWebArchive, TwoMemoryCachesOfOneBundleGetTheirOwnFolders)
{
    std::vector<uint8_t> archive = WriteWebArchive(TwoMembers(100, 100), WebArchiveTestLayout());
    // The references stay alive to the end of the test, so each folder is still taken when the
    // next stream looks for one. The first gets the bundle's name, the second number 1 and the
    // third number 2.
    StreamReference first(Unpack(archive, 1 << 20));
    StreamReference second(Unpack(archive, 1 << 20));
    EXPECT_EQ(first->GetFileStream()->GetCacheFolder(), "mem:/CAB-0123abcd");
    EXPECT_EQ(second->GetFileStream()->GetCacheFolder(), "mem:/VantuWebStream-1");
    EXPECT_FALSE(second->HasError()) << second->GetError();
    StreamReference third(Unpack(archive, 1 << 20));
    EXPECT_EQ(third->GetFileStream()->GetCacheFolder(), "mem:/VantuWebStream-2");
}

TEST_F(FilesWebArchive, DiskCacheMovesAFinishedArchiveIntoTheDownloadCache)
{
    std::vector<WebArchiveTestMember> members = TwoMembers();
    for (bool compressed : {true, false})
    {
        WebArchiveTestLayout layout;
        layout.compressed = compressed;
        ConsoleCapture console;
        // The URL is what selects the disk cache here.
        StreamReference stream(Unpack(WriteWebArchive(members, layout), 16384, kURL));
        ASSERT_FALSE(stream->HasError()) << stream->GetError();
        EXPECT_EQ(stream->GetFileStream()->GetCacheKind(),
                  compressed ? kWebArchiveCompressedOnDisk : kWebArchiveStoredOnDisk);
        EXPECT_TRUE(stream->IsReady());
        // The numbers are the ones Unpack passes to Create; with others the entry would have
        // another name.
        std::string entry = m_Cache->GetPath(DownloadCache::MakeEntryName(kURL, 1, 2), false);
        EXPECT_EQ(Get(JoinPath(entry, members[1].name)), AsText(members[1].bytes));
        EXPECT_EQ(Get(JoinPath(entry, "__info")).substr(0, 3), "-1\n");
        // The stream reads the entry while it lives: the entry is locked.
        EXPECT_TRUE(IsPathLocked(JoinPath(entry, "__lock")));
        EXPECT_TRUE(m_Cache->IsLocked(entry));
        // Even a request for the largest possible space must not remove an entry in use.
        EXPECT_FALSE(m_Cache->FreeSpace((uint64_t)INT64_MAX));
        EXPECT_TRUE(IsDirectoryCreated(entry));
        EXPECT_NE(console.Text().find(std::string(kURL) + " cached to " + entry), std::string::npos);
        // Only the entry itself remains once the stream is gone.
        stream.Release();
        // Releasing the stream removes the lock and its file but leaves the entry for later use.
        EXPECT_FALSE(m_Cache->IsLocked(entry));
        EXPECT_FALSE(IsFileCreated(JoinPath(entry, "__lock")));
        // The walk through the test folder finds three files, and the listing of the cache's top
        // level adds the entry folder.
        std::vector<std::string> left = Leftovers();
        EXPECT_EQ(left.size(), 4u);  // the entry folder, its two files and "__info"
        // Clears the way for the second round, which uses the same entry name.
        DeletePath(entry);
    }
}

TEST_F(FilesWebArchive, FullDiskCacheFallsBackToMemory)
{
    // Ten bytes are too few for either member, so the stream has to turn to memory, and does so
    // without an error.
    UseCache(PathOf("cache"), 10);
    std::vector<WebArchiveTestMember> members = TwoMembers();
    StreamReference stream(Unpack(WriteWebArchive(members, WebArchiveTestLayout()), 16384, kURL));
    ASSERT_FALSE(stream->HasError()) << stream->GetError();
    EXPECT_EQ(stream->GetFileStream()->GetCacheKind(), kWebArchiveCompressedInMemory);
    EXPECT_EQ(CachedText(stream.get(), members[1].name), AsText(members[1].bytes));
}

TEST_F(FilesWebArchive, AbandonedStreamStopsItsThreadAndCleansUp)
{
    // Sixteen MiB of one value pack into very little, so a small part of the input keeps the
    // decoder busy for a long time. The release below is meant to come while it works.
    std::vector<WebArchiveTestMember> members = {{"CAB-big", std::vector<uint8_t>(16u << 20, 7)},
                                                 {"CAB-big.resS", MakeWebArchiveTestBytes(900000, 9)}};
    std::vector<uint8_t> archive = WriteWebArchive(members, WebArchiveTestLayout());
    for (const char* url : {"", kURL})
    {
        StreamReference stream(WebArchiveStream::Create(url, 0, 0, 0));
        FeedInPieces(stream.get(), archive, 0, archive.size() / 2, 16384, false);
        // The file stream does not exist before the header has been parsed, hence the null check.
        // Waiting for processed bytes makes sure that decoding has really begun.
        ASSERT_TRUE(UpdateUntil(
            [&] { return stream->GetFileStream() != nullptr && stream->GetFileStream()->GetProcessedSize() > 0; }));
        // Half of the archive never arrives, so the release has to stop the work by itself and
        // remove what was written so far.
        stream.Release();
        EXPECT_EQ(Leftovers(), std::vector<std::string>());
    }
}

TEST(FilesWebArchiveNames, Sha1AndDownloadCacheEntryNames)
{
    // The well-known SHA-1 result for "abc".
    EXPECT_EQ(Sha1Hex("abc", 3), "a9993e364706816aba3e25717850c26c9cd0d89d");
    std::string name = DownloadCache::MakeEntryName("http://a.example/x/bundle.bundle?token=1", 5, 6);
    EXPECT_EQ(name.size(), 40u);
    // Scheme, host, folders and query may differ; the last component "bundle.bundle" and the two
    // numbers decide. A name is 40 hexadecimal digits long.
    EXPECT_EQ(name, DownloadCache::MakeEntryName("https://b.example/y/bundle.bundle", 5, 6));
    EXPECT_NE(name, DownloadCache::MakeEntryName("https://b.example/y/bundle.bundle", 5, 7));
    // With both numbers zero the name is the hash of the last component alone.
    EXPECT_EQ(DownloadCache::MakeEntryName("http://a.example/bundle", 0, 0), Sha1Hex("bundle", 6));
}

TEST(FilesArchiveNaming, FolderMountPathAndSerializedFileTest)
{
    // The beginning of the last component decides, and its letter case matters. "CAB-" names keep
    // their extension, while "BuildPlayer-" names lose it. For "BuildPlayer-x/y.z" the result is
    // "y/", so the prefix is looked for in the whole name but the folder comes from the last
    // component. Other names give an empty folder, which leaves the bare "archive:/" as mount
    // path.
    const std::pair<const char*, const char*> kFolders[] = {
        {"CAB-12ab", "CAB-12ab/"},
        {"CAB-12ab.resS", "CAB-12ab.resS/"},
        {"cab-12ab", ""},
        {"CustomAssetBundle-9", "CustomAssetBundle-9/"},
        {"customAssetBundle-9", ""},
        {"BuildPlayer-Level2.dat", "BuildPlayer-Level2/"},
        {"BuildPlayer-Level2", "BuildPlayer-Level2/"},
        {"BuildPlayer-x/y.z", "y/"},
        {"level0.sharedAssets", ""},
        {"", ""},
    };
    for (const auto& c : kFolders)
    {
        EXPECT_EQ(ArchiveFolderName(c.first), c.second) << c.first;
        EXPECT_EQ(ArchiveMountPath(c.first), std::string("archive:/") + c.second) << c.first;
    }
    // Extensions are compared with their letter case, so "ASSETS" and "SharedAssets" do not count.
    // The dot in "folder.d" belongs to the folder and does not hide the "CAB-" name behind it.
    const std::pair<const char*, bool> kSerialized[] = {
        {"CAB-1234", true},          {"level0.sharedAssets", true}, {"shared.assets", true},
        {"CAB-1234.resS", false},    {"file.resource", false},      {"file.ASSETS", false},
        {"folder.d/CAB-1234", true}, {"file.SharedAssets", false},
    };
    for (const auto& c : kSerialized)
        EXPECT_EQ(IsSerializedFileName(c.first), c.second) << c.first;
}

namespace
{
// The memory caches' limit for one test, restored afterwards.
class ScopedMemoryCacheLimit
{
public:
    // The old limit is read in the initializer, before the body sets the new one.
    explicit ScopedMemoryCacheLimit(uint64_t bytes) : m_Previous(GetWebArchiveMemoryCacheLimit())
    {
        SetWebArchiveMemoryCacheLimit(bytes);
    }
    ~ScopedMemoryCacheLimit() { SetWebArchiveMemoryCacheLimit(m_Previous); }

private:
    uint64_t m_Previous;
};

// A directory of count entries whose names never end: each entry is read
// as far as it goes.
std::vector<uint8_t> DirectoryClaiming(uint32_t count, size_t nameBytes)
{
    // The count goes in front, highest byte first. The 'n' bytes after it have no zero among them,
    // so the first name never ends.
    std::vector<uint8_t> body = {(uint8_t)(count >> 24), (uint8_t)(count >> 16), (uint8_t)(count >> 8), (uint8_t)count};
    body.resize(body.size() + nameBytes, 'n');
    return body;
}

// The bodies can be several MiB long, so the fastest compression level is used.
std::vector<uint8_t> ArchiveOfBody(const std::vector<uint8_t>& body, bool compressed)
{
    WebArchiveTestLayout layout;
    layout.compressed = compressed;
    layout.levelEnds = {(uint32_t)body.size()};
    layout.compressionLevel = 0;
    return WrapWebArchiveBody(body, layout);
}
}  // namespace

TEST_F(FilesWebArchive, HostileArchivesFailClearlyBeforeTakingTheirClaim)
{
    WebArchiveTestLayout compressed;
    std::vector<uint8_t> good = WriteWebArchive(TwoMembers(), compressed);
    WebArchiveHeader header;
    ParseHeader(header, good.data(), good.data() + good.size());
    // The LZMA header's unpacked size says 4 GiB: nothing is decoded for it.
    std::vector<uint8_t> claimsFourGigabytes = good;
    for (int i = 5; i < 9; ++i)
        claimsFourGigabytes[header.m_HeaderSize + i] = 0xff;
    // 24 MiB of one byte packs into a few kilobytes.
    std::vector<WebArchiveTestMember> zeros = {{"CAB-zeros", std::vector<uint8_t>(24u << 20, 0)}};
    WebArchiveTestLayout fast;
    fast.compressionLevel = 0;
    std::vector<uint8_t> bomb = WriteWebArchive(zeros, fast);
    // The packed archive is below 64 KiB, so its own size gives no hint of the 24 MiB inside.
    ASSERT_LT(bomb.size(), 64u << 10);
    WebArchiveTestLayout storedLayout;
    storedLayout.compressed = false;
    std::vector<uint8_t> storedBig = WriteWebArchive(zeros, storedLayout);

    struct Case
    {
        const char* what;
        std::vector<uint8_t> archive;
        std::string error;
    };
    // The size in the message is that of the whole body, directory included. A count of 70000 is
    // refused for being over 65536, whatever follows it. The endless names are 5 MiB long and pass
    // the directory limit of 4194304 bytes, which is 4 MiB.
    const Case cases[] = {
        {"claims 4 GiB unpacked", claimsFourGigabytes,
         Format("Web archive too large for the memory cache: it unpacks to 4294967295 bytes, and 16777216 of the "
                "16777216 bytes allowed for archives in memory are free.")},
        {"unpacks past the limit", bomb,
         Format("Web archive too large for the memory cache: it unpacks to %u bytes, and 16777216 of the "
                "16777216 bytes allowed for archives in memory are free.",
                (unsigned)WriteWebArchiveBody(zeros).size())},
        {"stored past the limit", storedBig,
         Format("Web archive too large for the memory cache: it unpacks to %u bytes, and 16777216 of the "
                "16777216 bytes allowed for archives in memory are free.",
                (unsigned)WriteWebArchiveBody(zeros).size())},
        {"directory lists too many files", ArchiveOfBody(DirectoryClaiming(70000, 10), true),
         "Invalid Vantu Web File (Directory lists 70000 files, more than 65536)."},
        {"directory never ends", ArchiveOfBody(DirectoryClaiming(3, (5u << 20)), true),
         "Invalid Vantu Web File (Directory larger than 4194304 bytes)."},
        {"stored directory never ends", ArchiveOfBody(DirectoryClaiming(3, (5u << 20)), false),
         "Invalid Vantu Web File (Directory larger than 4194304 bytes)."},
    };
    // These 16 MiB are the 16777216 bytes in the messages above. The limit holds for the whole
    // loop and goes back afterwards.
    ScopedMemoryCacheLimit limit(16u << 20);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        StreamReference stream(Unpack(c.archive, 65536));
        ASSERT_TRUE(stream->HasError());
        EXPECT_EQ(stream->GetError(), c.error);
        stream.Release();
        // A failed stream gives back what it had reserved, so the next case starts with the full
        // limit.
        EXPECT_EQ(GetWebArchiveMemoryCacheReserved(), 0u);
        EXPECT_EQ(Leftovers(), std::vector<std::string>());
    }
}

TEST_F(FilesWebArchive, ADirectoryFedInSmallPiecesIsReadOnce)
{
    // 60,000 entries of 40 bytes each: read again at every piece, this took
    // minutes; read once it takes a fraction of a second.
    std::vector<WebArchiveTestMember> members;
    for (int i = 0; i < 60000; ++i)
        members.push_back({Format("member-%05d-with-a-longer-name.bin", i), {}});
    members.push_back({"last", MakeWebArchiveTestBytes(5, 1)});
    WebArchiveTestLayout stored;
    stored.compressed = false;
    std::vector<uint8_t> archive = WriteWebArchive(members, stored);
    WebArchiveHeader header;
    ParseHeader(header, archive.data(), archive.data() + archive.size());

    // The file stream is driven directly, without a WebArchiveStream around it. It is told the
    // length of the body, which is the file size less the header.
    UncompressedFileStream stream((uint64_t)header.m_FileSize - header.m_HeaderSize);
    // Pieces of 7 bytes are shorter than an entry, so nearly all of them end in the middle of one.
    for (size_t at = header.m_HeaderSize; at < archive.size(); at += 7)
        stream.Feed(archive.data() + at, std::min<size_t>(7, archive.size() - at));
    stream.Finish();
    ASSERT_FALSE(stream.HasError()) << stream.GetError();
    ScopedMutexLock lock(stream.GetMutex());
    ASSERT_EQ(stream.GetDirectory().size(), members.size());
    // The last member is the only one with contents. Its bytes come right only if the whole
    // directory was read correctly.
    EXPECT_EQ(Get(stream.GetDirectory().back().cachedPath), AsText(members.back().bytes));
}

TEST_F(FilesWebArchive, ManyStreamsAtOnceShareTheMemoryLimit)
{
    std::vector<WebArchiveTestMember> members = TwoMembers(3000, 5000);
    std::vector<uint8_t> archive = WriteWebArchive(members, WebArchiveTestLayout());
    // The directory counts towards the limit, so the size of the whole body is taken.
    uint64_t unpacked = WriteWebArchiveBody(members).size();
    // Room for three at once.
    ScopedMemoryCacheLimit limit(unpacked * 3 + unpacked / 2);
    // Plain pointers, as the streams must all be alive together; the loop at the end releases
    // them.
    std::vector<WebArchiveStream*> streams;
    for (int i = 0; i < 5; ++i)
        streams.push_back(Unpack(archive, 4096));
    int failed = 0;
    for (WebArchiveStream* stream : streams)
    {
        if (stream->HasError())
        {
            ++failed;
            // Searching backwards from position 0 can match only at the start, so this asks
            // whether the error begins with the text.
            EXPECT_EQ(stream->GetError().rfind("Web archive too large for the memory cache", 0), 0u)
                << stream->GetError();
        }
        else
        {
            EXPECT_EQ(CachedText(stream, members[1].name), AsText(members[1].bytes));
        }
    }
    EXPECT_EQ(failed, 2);
    // The refused streams hold no part of the limit.
    EXPECT_EQ(GetWebArchiveMemoryCacheReserved(), unpacked * 3);
    for (WebArchiveStream* stream : streams)
        stream->ReleaseWebArchiveStream();
    EXPECT_EQ(GetWebArchiveMemoryCacheReserved(), 0u);
    // The last cache in memory gone, the empty memory handler is unmounted.
    EXPECT_FALSE(GetFileSystem().IsMounted(GetFileSystem().GetMemoryFileSystem()));
    EXPECT_EQ(Leftovers(), std::vector<std::string>());
}

namespace
{
// Work for one thread. The archive and the members are shared and only read, while the failure
// count is written by its own thread and read after that thread has ended.
struct DownloadWorker
{
    const std::vector<uint8_t>* archive;
    const std::vector<WebArchiveTestMember>* members;
    int rounds;
    int failures;
};

// One download after another, each released at once: the release of one
// empties the memory cache while another thread's stream fills it.
void* DownloadAndRelease(void* data)
{
    DownloadWorker* worker = static_cast<DownloadWorker*>(data);
    for (int round = 0; round < worker->rounds; ++round)
    {
        WebArchiveStream* stream = WebArchiveStream::Create("", 0, 0, 0);
        stream->FeedData(worker->archive->data(), worker->archive->size(), true);
        stream->WaitAndUpdate();
        bool good = !stream->HasError();
        // After an error the files are not looked at; the round counts as failed.
        if (good)
        {
            FileStream* files = stream->GetFileStream();
            // The mutex belongs to the stream, so this block has to end before the release below.
            ScopedMutexLock lock(files->GetMutex());
            for (size_t i = 0; i < files->GetDirectory().size(); ++i)
            {
                std::string text;
                good = good && ReadFileToString(text, files->GetDirectory()[i].cachedPath) &&
                       text == std::string((*worker->members)[i].bytes.begin(), (*worker->members)[i].bytes.end());
            }
        }
        // Adds one per bad round, however many members were wrong in it.
        worker->failures += good ? 0 : 1;
        stream->ReleaseWebArchiveStream();
    }
    return nullptr;
}
}  // namespace

TEST_F(FilesWebArchive, SeveralDownloadsAtOnceStayInMemory)
{
    // The first name gives no archive folder, so streams alive at the same time have to find
    // separate numbered folders.
    std::vector<WebArchiveTestMember> members = {{"shared.bytes", MakeWebArchiveTestBytes(3000, 1)},
                                                 {"folder/other.bytes", MakeWebArchiveTestBytes(9000, 2)}};
    std::vector<uint8_t> archive = WriteWebArchive(members, WebArchiveTestLayout());
    const int kThreads = 4;
    DownloadWorker workers[kThreads];
    Thread threads[kThreads];
    for (int i = 0; i < kThreads; ++i)
    {
        // Each thread makes 12 downloads, 48 in total, with no failures at the start.
        workers[i] = {&archive, &members, 12, 0};
        threads[i].Run(DownloadAndRelease, &workers[i]);
    }
    // The counts may be read only after the threads have ended.
    for (Thread& thread : threads)
        thread.WaitForExit();
    for (const DownloadWorker& worker : workers)
        EXPECT_EQ(worker.failures, 0);
    // Nothing reached the disk under a folder named "mem:".
    EXPECT_FALSE(std::filesystem::exists("mem:"));
    EXPECT_EQ(Leftovers(), std::vector<std::string>());
}

TEST_F(FilesWebArchive, ADiskCacheTooSmallForTheArchiveFallsBackToMemory)
{
    // A cache without a size limit on a disk of 1 MiB, where the machine
    // lets a test make one.
    struct ScopedDisk
    {
        std::string path;
        bool mounted = false;
        // Runs when the test body is left, before TearDown cleans the folder. The detaching form
        // takes the disk out of the tree even if a file on it is still open.
        ~ScopedDisk()
        {
            if (mounted)
                umount2(path.c_str(), MNT_DETACH);
        }
    } disk{PathOf("small-disk")};
    ASSERT_TRUE(CreateDirectory(disk.path));
    // Mounting needs rights that a test run often lacks. In that case the test is skipped and not
    // failed.
    disk.mounted = mount("tmpfs", disk.path.c_str(), "tmpfs", 0, "size=1m") == 0;
    if (!disk.mounted)
        GTEST_SKIP() << "no small file system can be mounted here";
    // The cache itself sets no limit, so the free space on the disk is what has to be noticed.
    UseCache(disk.path, INT64_MAX);

    // Packed larger than one block, so that a disk cache found full only
    // while writing could no longer fall back.
    std::vector<WebArchiveTestMember> members = {{"CAB-large", MakeWebArchiveTestBytes(3u << 20, 4)}};
    StreamReference stream(Unpack(WriteWebArchive(members, WebArchiveTestLayout()), 65536, kURL));
    EXPECT_FALSE(stream->HasError()) << stream->GetError();
    // The compressed kind in memory shows that the fallback happened.
    EXPECT_EQ(stream->GetFileStream()->GetCacheKind(), kWebArchiveCompressedInMemory);
    EXPECT_EQ(CachedText(stream.get(), members[0].name), AsText(members[0].bytes));
    stream.Release();
    // The fallback reserved memory like any other memory cache, and the release has to give it
    // back.
    EXPECT_EQ(GetWebArchiveMemoryCacheReserved(), 0u);
}
