/*
 * Tests the way from GI files on disk to objects in memory: names made from hashes, opening with
 * the archive fallback, the readers of the file kinds, and the store that keeps what was loaded.
 * The fixture swaps in a counting kit allocator and a temporary folder of its own, so a test can
 * check what a read took and gave back as well as what it returned. Reader tests feed hand-built
 * bytes through BytesStream. Store tests write files precomputed from a small box, and some then
 * remove or damage one to see which records stay.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/GIKit/GIKitPrecompute.h"
#include "Platform/GIKit/Tests/GIKitTestScenes.h"
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileSystemSetup.h"
#include "Runtime/GI/ChartMap.h"
#include "Runtime/GI/GIDataFiles.h"
#include "Runtime/GI/GISystemDataStore.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
// Counts what the kit allocates while the test runs.
class CountingKitAllocator final : public GIKit::IAllocator
{
public:
    void* Allocate(size_t size, size_t align, const char* text) override
    {
        // Counts the call before its outcome is known, so a failed allocation counts as well.
        ++allocations;
        return m_Inner.Allocate(size, align, text);
    }
    void Free(void* pointer) override
    {
        ++frees;
        m_Inner.Free(pointer);
    }
    int allocations = 0;
    int frees = 0;

private:
    GIKit::AnsiAllocator m_Inner;
};

// A stream over bytes in memory.
class BytesStream final : public GIKit::IStream
{
public:
    explicit BytesStream(std::vector<uint8_t> bytes) : m_Bytes(std::move(bytes)) {}
    size_t Write(const void*, size_t, size_t) override { return 0; }
    size_t Read(void* destination, size_t elementSize, size_t count) override
    {
        const size_t want = elementSize * count;
        // A read gets all it asks for or nothing. A short one leaves the position where it was and
        // marks the stream as failed for good. The sign is tested first because a negative
        // position would turn into a huge size_t.
        if (m_Position < 0 || size_t(m_Position) + want > m_Bytes.size())
        {
            m_Ok = false;
            return 0;
        }
        std::memcpy(destination, m_Bytes.data() + m_Position, want);
        m_Position += int64_t(want);
        return count;
    }
    int64_t GetPosition() const override { return m_Position; }
    bool SetPosition(int64_t position) override
    {
        // Accepts any position, even one beyond the end; it is the next Read that fails then. A
        // reader that steps over a block therefore has to compare its length with GetLength
        // itself.
        m_Position = position;
        return true;
    }
    // The end is never reported here, so a reader has to go by the returned count or by IsOk.
    bool IsEof() const override { return false; }
    bool IsOk() const override { return m_Ok; }
    int64_t GetLength() const override { return int64_t(m_Bytes.size()); }

private:
    std::vector<uint8_t> m_Bytes;
    int64_t m_Position = 0;
    bool m_Ok = true;
};

// Appends the bytes of the value as they lie in memory. The type sets the width, so callers with a
// plain literal name it: PutValue<uint16_t> adds 2 bytes where a bare int would add 4.
template <class T>
void PutValue(std::vector<uint8_t>& out, T value)
{
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), b, b + sizeof value);
}

// A container of the kind's header size with blocks of the given lengths,
// each block's bytes its index.
std::vector<uint8_t> Container(size_t headerBytes, const std::vector<int32_t>& lengths, uint32_t version = 1)
{
    // Layout: 4 bytes of magic, 4 of version, the header, then for each block two 16-bit words, a
    // 32-bit length and the data. Container(16, {4, 16}) puts block 0's words at 24 and its data
    // at 32, and block 1's data at 44, for 60 bytes in all. Tests patch single bytes by these
    // offsets.
    std::vector<uint8_t> out;
    PutValue<uint32_t>(out, GIKit::kDataFileMagic);
    PutValue<uint32_t>(out, version);
    for (size_t i = 0; i < headerBytes; ++i)
        out.push_back(uint8_t(i));
    for (size_t b = 0; b < lengths.size(); ++b)
    {
        // The words differ from block to block, so a test can tell which block it was given: block
        // 3 carries 13 and 23.
        PutValue<uint16_t>(out, uint16_t(10 + b));
        PutValue<uint16_t>(out, uint16_t(20 + b));
        PutValue<int32_t>(out, lengths[b]);
        for (int32_t i = 0; i < lengths[b]; ++i)
            out.push_back(uint8_t(b));
    }
    return out;
}

// Fixture shared by the file tests. Objects the kit allocates during a test must be freed before
// TearDown puts the earlier allocator back; a store declared in the test body is destroyed in
// time.
class GIDataFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Previous = GIKit::GetAllocator();
        GIKit::SetAllocator(&m_Allocator);
        CreateFileSystem();
        // mkdtemp writes a unique name over the six X in place, so afterwards the pattern is the
        // path of the new folder.
        std::string pattern = std::filesystem::temp_directory_path().string() + "/vantu-gi-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_Folder = pattern;
    }
    void TearDown() override
    {
        // With an error code the removal reports trouble instead of throwing, so the allocator
        // below is restored in any case.
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder, ignored);
        // Needed because m_Allocator dies with the fixture, and the kit would be left with a
        // dangling pointer.
        GIKit::SetAllocator(m_Previous);
    }
    void PutFile(const std::string& folder, const std::string& name, const std::vector<uint8_t>& bytes)
    {
        const std::string path = folder + "/" + name;
        // GI names contain a folder, as in 0a/name, so everything up to the last slash is created
        // first.
        GetFileSystem().CreateDirectoryRecursive(path.substr(0, path.rfind('/')).c_str());
        ASSERT_TRUE(WriteBufferToFile(bytes.data(), bytes.size(), path));
    }
    static Hash128 MakeHash(uint8_t first)
    {
        Hash128 hash;
        // Each byte is 17 above the one before and wraps at 256: 0x31 gives 0x31, 0x42, 0x53 and
        // ends with 0x30. Different first values differ in every byte.
        for (int i = 0; i < 16; ++i)
            hash.bytes[i] = uint8_t(first + 17 * i);
        return hash;
    }
    // Every file of a system precomputed from a small box.
    void WriteSystemFiles(const Hash128& hash)
    {
        GIKit::Precompute::SystemInput input = GIKitTestScenes::MakeBox(GIKit::Guid{1, 2, 3, 4}, 2.0f, 4, 16);
        GIKit::Precompute::SystemResult result;
        // A failed ASSERT leaves only this helper. The test that called it goes on and fails later
        // for want of files.
        ASSERT_TRUE(GIKit::Precompute::PrecomputeSystem(input, result));
        std::vector<uint8_t> bytes;
        GIKit::Precompute::WriteInputWorkspace(*result.workspace, bytes);
        PutFile(m_Folder, GetGIFileName(hash, "giw.cpu"), bytes);
        bytes.clear();
        GIKit::Precompute::WriteVisibilityData(*result.visibility, bytes);
        PutFile(m_Folder, GetGIFileName(hash, "giv"), bytes);
        bytes.clear();
        GIKit::Precompute::WriteSystemCore(*result.core, bytes);
        PutFile(m_Folder, GetGIFileName(hash, "gis.cpu"), bytes);
        bytes.clear();
        GIKit::Precompute::WriteAlbedoWorkspace(*result.albedo, bytes);
        PutFile(m_Folder, GetGIFileName(hash, "gia"), bytes);
        bytes.clear();
        GIKit::Precompute::WriteNormalTexture(input.inputWidth, input.inputHeight, result.normalTexels.data(), bytes);
        PutFile(m_Folder, GetGIFileName(hash, "gin"), bytes);
        bytes.clear();
        GIKit::Precompute::WriteChartMap(input.inputWidth, input.inputHeight, result.chartIds.data(), bytes);
        PutFile(m_Folder, GetGIFileName(hash, "gic"), bytes);
        // Kept so that tests can compare what they load with what was written. The values belong
        // to the latest call.
        m_InputWidth = input.inputWidth;
        m_InputHeight = input.inputHeight;
        m_SampleCount = result.core->header.sampleCount;
    }
    void Remove(const Hash128& hash, const char* extension)
    {
        std::filesystem::remove(m_Folder + "/" + GetGIFileName(hash, extension));
    }

    CountingKitAllocator m_Allocator;
    GIKit::IAllocator* m_Previous = nullptr;
    std::string m_Folder;
    int m_InputWidth = 0, m_InputHeight = 0, m_SampleCount = 0;
};

TEST_F(GIDataFilesTest, NamesComeFromTheHashAndTheKind)
{
    // The first byte names the folder and is repeated at the start of the file name. Bytes below
    // 0x10 keep their leading zero, so 0x0a is written 0a and a name always has 32 digits.
    Hash128 hash;
    hash.bytes[0] = 0x0a;
    hash.bytes[1] = 0xb1;
    for (int i = 2; i < 16; ++i)
        hash.bytes[i] = uint8_t(0xf0 + i);
    EXPECT_EQ(GetGIFileName(hash, GetGIPlatformExtension(kGISystemCoreExtension).c_str()),
              "0a/0ab1f2f3f4f5f6f7f8f9fafbfcfdfeff.gis.cpu");
    EXPECT_EQ(GetGIFileName(Hash128(), kGIChartMapExtension), "00/00000000000000000000000000000000.gic");
    // Every platform index tried, negative ones and large ones included, is expected to give the
    // same name.
    for (int index : {-1, 0, 5, 6, 100})
        EXPECT_STREQ(GetGIPlatformName(index), "cpu") << index;
    EXPECT_EQ(GetGIFilePath("/a/b", "0a/x.gis"), "/a/b/0a/x.gis");
}

TEST_F(GIDataFilesTest, MissingFileLogsItsNameOnce)
{
    ConsoleCapture console;
    FileAccessor accessor;
    EXPECT_FALSE(OpenGIFile(accessor, m_Folder, "0a/missing.gis.cpu"));
    const std::string text = console.Text();
    EXPECT_NE(text.find("Failed opening GI file: '0a/missing.gis.cpu'."), std::string::npos) << text;
    EXPECT_EQ(text.find(m_Folder), std::string::npos) << "the message names the file, not the folder";
    PutFile(m_Folder, "0a/present.gis.cpu", {1, 2, 3});
    // The same accessor is used again, so a failed open must leave it fit for another try.
    EXPECT_TRUE(OpenGIFile(accessor, m_Folder, "0a/present.gis.cpu"));
}

TEST_F(GIDataFilesTest, ArchiveScenesFallBackToTheArchivesLightmapsFolder)
{
    // Relative paths resolve against the current folder: the test's own.
    const std::string previous = FileSystem::SetCurrentDirectory(m_Folder.c_str());
    // Here archive: is an ordinary folder below the current one. The scene folder
    // archive:/bundle/GI/Level1 loses its last two parts and gains Lightmaps, which leads to this
    // file. The plain folder gets the same layout, so only the prefix can explain why its open
    // fails.
    PutFile(m_Folder + "/archive:/bundle/Lightmaps", "0a/file.gis.cpu", {1});
    PutFile(m_Folder + "/plain/Lightmaps", "0a/file.gis.cpu", {1});
    FileAccessor accessor;
    EXPECT_TRUE(OpenGIFile(accessor, "archive:/bundle/GI/Level1", "0a/file.gis.cpu"));
    accessor.Close();
    // With fewer than two folders above, the fallback is "Lightmaps" itself.
    PutFile(m_Folder + "/Lightmaps", "0b/file.gis.cpu", {1});
    EXPECT_TRUE(OpenGIFile(accessor, "archive:/Level1", "0b/file.gis.cpu"));
    accessor.Close();
    {
        ConsoleCapture console;
        EXPECT_FALSE(OpenGIFile(accessor, "plain/GI/Level1", "0a/file.gis.cpu")) << "no fallback outside archives";
        EXPECT_NE(console.Text().find("Failed opening GI file: '0a/file.gis.cpu'."), std::string::npos);
    }
    // The current folder belongs to the whole process, so it must be put back before TearDown
    // deletes the one in use. The checks above are EXPECTs, which lets a failing test still get
    // here.
    FileSystem::SetCurrentDirectory(previous.c_str());
}

TEST_F(GIDataFilesTest, FlagsPickTheBlocksAndSkippedOnesAreStepped)
{
    const std::vector<int32_t> lengths = {3, 5, 7, 0, 11, 13};
    // Block 3 is the form factors: rows for no samples are one zero.
    std::vector<uint8_t> bytes = Container(16, {0, 5, 7, 4, 11, 13});
    {
        // Block 3's bytes are its index (3): make them a row table of 0.
        const size_t block3 = 8 + 16 + 3 * 8 + 5 + 7 + 8;
        // The offset is 68: 8 for magic and version, 16 of header, 24 for three block headers, 5
        // and 7 bytes of data, and 8 for block 3's own header.
        std::memset(&bytes[block3], 0, 4);
    }
    BytesStream stream(bytes);
    GIKit::InputWorkspace* workspace = ReadInputWorkspace(stream, kGIInputWorkspaceLoadFlags);
    ASSERT_NE(workspace, nullptr);
    EXPECT_EQ(stream.GetPosition(), int64_t(bytes.size())) << "skipped blocks end exactly at the file's end";
    EXPECT_EQ(workspace->blocks[0].length, 0);
    EXPECT_EQ(workspace->blocks[0].data, nullptr) << "a zero-length block has no buffer";
    EXPECT_EQ(workspace->blocks[0].wordA, 10);
    EXPECT_EQ(workspace->blocks[3].length, 4);
    EXPECT_EQ(workspace->blocks[3].wordB, 23);
    ASSERT_NE(workspace->blocks[3].data, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(workspace->blocks[3].data) % 16, 0u);
    // These blocks hold 5, 7, 11 and 13 bytes in the file, yet a block that was not asked for must
    // look empty, with neither buffer nor length.
    for (int b : {1, 2, 4, 5})
    {
        EXPECT_EQ(workspace->blocks[b].data, nullptr) << b;
        EXPECT_EQ(workspace->blocks[b].length, 0) << b;
    }
    // Container fills the header with 0 to 15, and all 16 bytes are expected to arrive unchanged
    // in the guid.
    uint8_t header[16];
    for (int i = 0; i < 16; ++i)
        header[i] = uint8_t(i);
    EXPECT_EQ(std::memcmp(&workspace->guid, header, 16), 0);
    GIKit::DestroyInputWorkspace(workspace);
    (void)lengths;

    // Probe-set flags map bits 0, 3, 1, 2, 4 to blocks 0 to 4.
    std::vector<uint8_t> probe = Container(128, {0, 0, 4, 0, 0});
    std::memset(&probe[8 + 16], 0, 8);  // no probes, resolution 0
    // Offset 160 is the data of block 2: 8 + 128, the headers of the empty blocks 0 and 1, and its
    // own header. Left alone, its four bytes would all be 2 instead of a zero row.
    std::memset(&probe[8 + 128 + 3 * 8], 0, 4);
    BytesStream probeStream(probe);
    // Flag value 2 is bit 1, which stands for block 2 and not block 1.
    GIKit::ProbeSetCore* core = ReadProbeSetCore(probeStream, 2);
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(core->blocks[2].length, 4);
    EXPECT_EQ(core->blocks[2].wordA, 12);
    GIKit::DestroyProbeSetCore(core);
}

TEST_F(GIDataFilesTest, WrongMagicOrVersionIsRefusedWithoutAllocating)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> badMagic = Container(48, {4 * 1 + 0, 0, 0});
    // One changed bit is enough to make the magic wrong, while the rest of the file keeps its
    // form.
    badMagic[0] ^= 1;
    const Case cases[] = {
        {"version 2", Container(48, {0, 0, 0}, 2)},
        {"version 0", Container(48, {0, 0, 0}, 0)},
        {"wrong magic", badMagic},
        {"empty", {}},
        {"magic only", {0x56, 0x47, 0x49, 0x31}},
    };
    for (const Case& c : cases)
    {
        // Only requests to the kit's allocator are counted, so the vectors of the test itself do
        // not disturb the zero expected below.
        m_Allocator.allocations = 0;
        BytesStream stream(c.bytes);
        EXPECT_EQ(ReadSystemCore(stream, 0), nullptr) << c.name;
        EXPECT_EQ(m_Allocator.allocations, 0) << c.name;
    }
}

TEST_F(GIDataFilesTest, DamagedFilesAreRefusedAndFreeWhatTheyTook)
{
    // Builds a file of empty blocks and then overwrites one length field without adding data. An
    // empty block takes 8 bytes with its length in the last 4, so for header 16 and block 4 the
    // field is at 8 + 16 + 32 + 4 = 60.
    auto withLength = [](size_t header, int blocks, int which, int32_t length)
    {
        std::vector<int32_t> lengths(size_t(blocks), 0);
        std::vector<uint8_t> bytes = Container(header, lengths);
        std::memcpy(&bytes[8 + header + size_t(which) * 8 + 4], &length, 4);
        return bytes;
    };
    // One texel of instance 0 of one instance hash.
    std::vector<uint8_t> validAlbedo = Container(16, {4, 16});
    // Overwrites block 0's two words, 10 and 20, with 1 and 1, so they agree with its single
    // 4-byte entry.
    validAlbedo[8 + 16 + 0] = 1, validAlbedo[8 + 16 + 1] = 0;
    validAlbedo[8 + 16 + 2] = 1, validAlbedo[8 + 16 + 3] = 0;
    {
        // The untouched file has to load first. Only then does a refusal of the copies below come
        // from the one thing changed in them.
        BytesStream stream(validAlbedo);
        GIKit::AlbedoWorkspace* albedo = ReadAlbedoWorkspace(stream, 1);
        ASSERT_NE(albedo, nullptr);
        EXPECT_EQ(albedo->blocks[1].length, 16);
        GIKit::DestroyAlbedoWorkspace(albedo);
    }
    std::vector<uint8_t> truncated = validAlbedo;
    truncated.resize(truncated.size() - 1);
    std::vector<uint8_t> badIndex = validAlbedo;
    // This is the first data byte of block 0, at offset 32. Block 1 holds 16 bytes, one hash, so 0
    // is the only valid index.
    badIndex[8 + 16 + 8] = 5;  // instance 5 of 1
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        int kind;  // 0 albedo, 1 input, 2 core, 3 probe set, 4 visibility
    };
    std::vector<uint8_t> headerCut = Container(48, {});
    // Keeps magic, version and 22 of the 48 header bytes.
    headerCut.resize(30);
    std::vector<uint8_t> visibilityShort;
    // Promises 40 bytes, but only the 4 of the count follow.
    PutValue<uint32_t>(visibilityShort, 40);
    PutValue<int32_t>(visibilityShort, 1);
    std::vector<uint8_t> visibilityHuge;
    PutValue<uint32_t>(visibilityHuge, 0x7ffffff0u);
    std::vector<uint8_t> visibilityCount;
    // Here the promised 16 bytes are all present: 4 of count and 12 of zeros. The length agrees
    // with the file, so only a check of the count against it can refuse this one.
    PutValue<uint32_t>(visibilityCount, 16);
    PutValue<int32_t>(visibilityCount, 1);  // one sample needs 24 more bytes
    for (int i = 0; i < 12; ++i)
        visibilityCount.push_back(0);
    // The core case with three empty blocks relies on Container's counting header bytes: read as
    // sizes, they make no sensible system. The two skipped-length cases show that a length must be
    // checked even when its block is only stepped over.
    const Case cases[] = {
        {"albedo truncated", truncated, 0},
        {"albedo index beyond the hashes", badIndex, 0},
        {"albedo negative length", withLength(16, 2, 0, -4), 0},
        {"albedo length beyond the file", withLength(16, 2, 1, 1 << 30), 0},
        {"input skipped block longer than the file", withLength(16, 6, 4, 1 << 30), 1},
        {"input negative skipped length", withLength(16, 6, 1, -8), 1},
        {"core sizes out of range", Container(48, {0, 0, 0}), 2},
        {"core header cut", headerCut, 2},
        {"probe set without rows", Container(128, {0, 0, 0, 0, 0}), 3},
        {"visibility short", visibilityShort, 4},
        {"visibility longer than the file", visibilityHuge, 4},
        {"visibility count against length", visibilityCount, 4},
    };
    for (const Case& c : cases)
    {
        m_Allocator.allocations = m_Allocator.frees = 0;
        BytesStream stream(c.bytes);
        // The readers return different types and the test only asks for null, so one untyped
        // pointer serves them all.
        void* object = nullptr;
        switch (c.kind)
        {
            case 0:
                object = ReadAlbedoWorkspace(stream, 1);
                break;
            case 1:
                object = ReadInputWorkspace(stream, 4);
                break;
            case 2:
                object = ReadSystemCore(stream, 0);
                break;
            case 3:
                object = ReadProbeSetCore(stream, 0x1f);
                break;
            default:
                object = ReadVisibilityData(stream);
                break;
        }
        EXPECT_EQ(object, nullptr) << c.name;
        // A reader may find the damage after it has taken memory. Equal counts show that it gave
        // back each piece, whether or not it had allocated before refusing.
        EXPECT_EQ(m_Allocator.allocations, m_Allocator.frees) << c.name;
    }
}

TEST_F(GIDataFilesTest, NormalTextureReadsItsTexelsAndRefusesWhatTheFileCannotHold)
{
    struct Case
    {
        const char* name;
        int32_t width, height;
        int texels;
        bool loads;
    };
    // The file is two 32-bit sizes followed by one 32-bit value per texel. Two by three needs 6
    // values, so 5 must be refused, while an empty texture is a valid one.
    const Case cases[] = {
        {"empty", 0, 0, 0, true},      {"two by three", 2, 3, 6, true},           {"one texel short", 2, 3, 5, false},
        {"negative", -1, 4, 0, false}, {"65500 x 65500", 65500, 65500, 4, false},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bytes;
        PutValue(bytes, c.width);
        PutValue(bytes, c.height);
        for (int i = 0; i < c.texels; ++i)
            PutValue<uint32_t>(bytes, 0x01020304u + uint32_t(i));
        m_Allocator.allocations = 0;
        BytesStream stream(bytes);
        GINormalTexture* texture = ReadGINormalTexture(stream);
        EXPECT_EQ(texture != nullptr, c.loads) << c.name;
        if (texture)
        {
            EXPECT_EQ(texture->width, c.width);
            // The texels are expected 16 bytes after the start of the record itself, in the same
            // block of memory, and not behind a separate allocation.
            EXPECT_EQ(reinterpret_cast<uint8_t*>(texture->texels), reinterpret_cast<uint8_t*>(texture) + 16);
            // The empty texture has no last texel; without this test the index would be -1.
            if (c.texels)
            {
                EXPECT_EQ(texture->texels[c.texels - 1], 0x01020304u + uint32_t(c.texels - 1));
            }
            DestroyGINormalTexture(texture);
        }
        // True only for the 65500 x 65500 case, which promises billions of texels and holds 4. It
        // has to be turned down from its size alone, before memory is asked for.
        if (c.width > 1000)
        {
            EXPECT_EQ(m_Allocator.allocations, 0) << "refused before allocating";
        }
    }
}

TEST_F(GIDataFilesTest, StoreLoadsASystemAndItsBuffers)
{
    const Hash128 hash = MakeHash(0x31);
    WriteSystemFiles(hash);
    GISystemDataStore store;
    EXPECT_TRUE(store.LoadSystemData(m_Folder, hash));
    GISystemData* record = store.FindSystemData(hash);
    ASSERT_NE(record, nullptr);
    EXPECT_NE(record->inputWorkspace, nullptr);
    EXPECT_NE(record->visibility, nullptr);
    EXPECT_NE(record->albedoWorkspace, nullptr);
    ASSERT_NE(record->core, nullptr);
    EXPECT_EQ(record->core->header.sampleCount, m_SampleCount);
    ASSERT_NE(record->normalTexture, nullptr);
    EXPECT_EQ(record->normalTexture->width, m_InputWidth);
    ASSERT_NE(record->chartMap, nullptr);
    EXPECT_EQ(record->chartMap->height, m_InputHeight);
    EXPECT_TRUE(store.GetLoadedSystems().Contains(hash));

    // The loaded data make a kit system.
    GIKit::MultithreadCpuUpdateManager* manager = GIKit::CreateUpdateManager({});
    GIKit::CpuSystem* system = manager->AllocateSystem(*record->core, *record->inputWorkspace, *record->visibility);
    EXPECT_NE(system, nullptr);
    // The system goes before its manager, and both go before the store drops the data the system
    // was made from.
    manager->ReleaseSystem(system);
    manager->Release();

    int32_t width = 0, height = 0;
    ASSERT_TRUE(GISystemDataStore::GetInputTextureSize(*record, width, height));
    EXPECT_EQ(width, m_InputWidth);
    // The buffer is made on the first request and holds 4 bytes per texel. Later requests must
    // return the same pointer until ReleaseInputBuffers.
    uint8_t* albedo = store.GetAlbedoBuffer(*record);
    ASSERT_NE(albedo, nullptr);
    EXPECT_NE(store.GetEmissionBuffer(*record), nullptr);
    EXPECT_EQ(store.GetAlbedoBuffer(*record), albedo) << "made once";
    // Filled with a value other than zero, so that old contents would show if the buffer made
    // after the release were not cleared.
    std::memset(albedo, 0x7f, size_t(width) * height * 4);
    store.ReleaseInputBuffers();
    EXPECT_EQ(record->albedoTextureData, nullptr);
    EXPECT_EQ(record->emissiveTextureData, nullptr);
    albedo = store.GetAlbedoBuffer(*record);
    ASSERT_NE(albedo, nullptr);
    for (int i = 0; i < width * height * 4; ++i)
        ASSERT_EQ(albedo[i], 0) << "made again zeroed";
    GISystemData empty;
    EXPECT_EQ(store.GetAlbedoBuffer(empty), nullptr) << "no core, no buffers";

    store.RemoveSystemData(hash);
    EXPECT_EQ(store.FindSystemData(hash), nullptr);
    store.ClearAll();
    EXPECT_EQ(store.GetLoadedSystems().Size(), 0u);
}

// Takes one file away from a complete set and checks what the store keeps. LoadSystemData is
// expected to return false in all four cases, even for missing visibility, where the system still
// counts as loaded. The return value therefore says whether everything was read, and the loaded
// list says whether the system is there.
TEST_F(GIDataFilesTest, CoreGroupRulesDecideWhatStays)
{
    struct Case
    {
        const char* name;
        const char* removed;
        bool recordKept;
        bool loaded;
        const char* message;
    };
    const Case cases[] = {
        {"missing chart map drops the record", "gic", false, false, "Failed opening GI file: '"},
        {"missing normal texture drops the record", "gin", false, false, "Failed opening GI file: '"},
        {"missing core keeps the kinds read before it", "gis.cpu", true, false, "Failed opening GI file: '"},
        {"missing visibility still loads the system", "giv", true, true, "Failed opening GI file: '"},
    };
    uint8_t first = 0x40;
    for (const Case& c : cases)
    {
        // A new hash for each case, because the folder is shared and files left by the case before
        // would otherwise stand in for the removed one.
        const Hash128 hash = MakeHash(first++);
        WriteSystemFiles(hash);
        Remove(hash, c.removed);
        GISystemDataStore store;
        ConsoleCapture console;
        EXPECT_FALSE(store.LoadSystemData(m_Folder, hash)) << c.name;
        EXPECT_EQ(store.FindSystemData(hash) != nullptr, c.recordKept) << c.name;
        EXPECT_EQ(store.GetLoadedSystems().Contains(hash), c.loaded) << c.name;
        // A record that survives must still hold the input workspace. This is looked at only for
        // the two cases that keep the record.
        if (GISystemData* record = store.FindSystemData(hash))
        {
            EXPECT_NE(record->inputWorkspace, nullptr) << c.name;
        }
        const std::string text = console.Text();
        EXPECT_NE(text.find(std::string(c.message) + GetGIFileName(hash, c.removed) + "'."), std::string::npos)
            << c.name << text;
    }
}

TEST_F(GIDataFilesTest, DamagedFileLogsAReadFailure)
{
    const Hash128 hash = MakeHash(0x51);
    WriteSystemFiles(hash);
    std::vector<uint8_t> bytes;
    PutValue<int32_t>(bytes, m_InputWidth);
    PutValue<int32_t>(bytes, m_InputHeight);
    // Writes one texel fewer than the sizes promise. The file exists and opens, so the message
    // must speak of reading, not of opening.
    for (int i = 0; i < m_InputWidth * m_InputHeight - 1; ++i)
        PutValue<uint32_t>(bytes, 0);
    PutFile(m_Folder, GetGIFileName(hash, "gin"), bytes);
    GISystemDataStore store;
    ConsoleCapture console;
    EXPECT_FALSE(store.LoadSystemData(m_Folder, hash));
    EXPECT_NE(console.Text().find("Failed reading from: '" + GetGIFileName(hash, "gin") + "'."), std::string::npos);
    // A damaged normal texture costs the whole record, just as a missing one does in the test
    // above.
    EXPECT_EQ(store.FindSystemData(hash), nullptr);
}

// Loaded probe sets wait in the new list until CommitProbeSets moves them to the loaded one, and
// the content hash of that list changes with it.
TEST_F(GIDataFilesTest, ProbeSetsJoinTheLoadedListOnCommit)
{
    const GIKit::Precompute::SystemInput input = GIKitTestScenes::MakeBox(GIKit::Guid{9, 9, 9, 9}, 2.0f, 4, 16);
    GIKit::Precompute::SystemResult result;
    ASSERT_TRUE(GIKit::Precompute::PrecomputeSystem(input, result));
    GIKit::ProbeSetCore* core =
        GIKit::Precompute::PrecomputeProbeSet(GIKit::Guid{7, 7, 7, 7}, {{1, 1, 1}}, {&input}, {&result}, 64);
    ASSERT_NE(core, nullptr);
    std::vector<uint8_t> bytes;
    GIKit::Precompute::WriteProbeSetCore(*core, bytes);
    // The bytes now hold all that is needed, so the precomputed core is freed before the store
    // reads its own copies.
    GIKit::DestroyProbeSetCore(core);
    const Hash128 a = MakeHash(0x61), b = MakeHash(0x62);
    // Both files have the same contents, so the store can tell the two probe sets apart only by
    // their hashes.
    PutFile(m_Folder, GetGIFileName(a, "gip.cpu"), bytes);
    PutFile(m_Folder, GetGIFileName(b, "gip.cpu"), bytes);

    GISystemDataStore store;
    EXPECT_TRUE(store.LoadProbeSetData(m_Folder, a));
    EXPECT_TRUE(store.LoadProbeSetData(m_Folder, b));
    // No file was written for this hash. The failed load must not add an entry, so the new list
    // below counts 2 and not 3.
    EXPECT_FALSE(store.LoadProbeSetData(m_Folder, MakeHash(0x63)));
    ASSERT_NE(store.FindProbeSetData(a), nullptr);
    EXPECT_EQ(store.FindProbeSetData(a)->header.probeCount, 1);
    EXPECT_EQ(store.GetNewProbeSets().Size(), 2u);
    EXPECT_EQ(store.GetLoadedProbeSets().Size(), 0u);
    // Taken while the loaded list is still empty, to be compared with the hash after the commit.
    const Hash128 before = store.GetLoadedProbeSets().GetContentHash();
    store.CommitProbeSets();
    EXPECT_EQ(store.GetNewProbeSets().Size(), 0u);
    EXPECT_EQ(store.GetLoadedProbeSets().Size(), 2u);
    EXPECT_NE(store.GetLoadedProbeSets().GetContentHash(), before);
    EXPECT_TRUE(store.GetLoadedProbeSets().Contains(b));
    EXPECT_EQ(store.FindCubeMapData(a), nullptr);
}

TEST(GISortedHashSet, SortsLazilyCollapsesEqualKeysAndHashesItsContent)
{
    // The key a begins with 2 and b with 1, so sorting must put b first although a goes in first.
    // The second insert of a must collapse into the first, which leaves 2 entries and makes both
    // sets equal.
    GISortedHashSet first, second;
    Hash128 a, b;
    a.bytes[0] = 2;
    b.bytes[0] = 1;
    first.Insert(a);
    first.Insert(b);
    first.Insert(a);
    second.Insert(b);
    second.Insert(a);
    EXPECT_EQ(first.Size(), 2u);
    EXPECT_TRUE(first == second) << "order of insertion does not matter";
    EXPECT_EQ(first.Items()[0], b);
    EXPECT_TRUE(first.Remove(b));
    // Removing a key that is already gone reports false and is not an error.
    EXPECT_FALSE(first.Remove(b));
    EXPECT_FALSE(first == second);
    EXPECT_FALSE(first.Contains(b));
}
}  // namespace
