/*
 * Checks the buffering of the GI data stream by watching which requests get through to the file
 * beneath it. An in-memory file system handler holds one file and logs the position and size of
 * each read and write. The fixture mounts it, fills it with a known pattern and opens an accessor,
 * over which each test puts its own streams. The tests compare the returned bytes with the
 * pattern, and the log with the windowing they expect: 4096-byte windows for small requests,
 * direct access for those that do not fit.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileSystemSetup.h"
#include "Runtime/GI/GIDataFiles.h"

namespace
{
// One file in memory under "gistream:/", counting what reaches it.
class CountingFileHandler final : public FileSystemHandler
{
public:
    // The prefix is exactly 10 characters long, so any path beginning with it belongs to this
    // handler.
    bool OwnsPath(const char* path) override { return std::strncmp(path, "gistream:/", 10) == 0; }
    std::string ToAbsolute(const char* path) override { return path; }
    bool IsAbsolute(const char* path) override { return OwnsPath(path); }
    // The handler serves every entry itself, so it must stay alive and mounted while a file is
    // open.
    void BindEntry(FilePathEntry& entry) override { entry.SetHandlers(this, this); }
    const char* GetName() const override { return "GIStreamTest"; }

    bool Open(FilePathEntry&, FileOpenMode, uint32_t) override { return true; }
    bool Close(FilePathEntry&) override { return true; }
    uint64_t GetSize(const FilePathEntry&) override { return bytes.size(); }
    bool ReadAt(FilePathEntry&, uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead) override
    {
        // Logged before any outcome is decided, so failed and empty reads count as well.
        reads.push_back({position, size});
        *bytesRead = 0;
        if (failReads)
            return false;
        // Reading at or past the end succeeds with zero bytes. The early return also keeps the
        // subtraction below from wrapping around.
        if (position >= bytes.size())
            return true;
        const uint64_t n = std::min<uint64_t>(size, bytes.size() - position);
        std::memcpy(buffer, bytes.data() + position, size_t(n));
        *bytesRead = n;
        return true;
    }
    bool WriteAt(FilePathEntry&, uint64_t position, uint64_t size, const void* buffer, uint64_t* written) override
    {
        writes.push_back({position, size});
        // Writing past the end grows the file, and any gap before the position is filled with
        // zeros.
        if (bytes.size() < position + size)
            bytes.resize(size_t(position + size));
        std::memcpy(bytes.data() + position, buffer, size_t(size));
        *written = size;
        return true;
    }

    struct Access
    {
        uint64_t position, size;
    };
    std::vector<uint8_t> bytes;
    std::vector<Access> reads, writes;
    bool failReads = false;
};

class GIStreamTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CreateFileSystem();
        GetFileSystem().Mount(&m_Handler);
        m_Handler.bytes.resize(10000);
        // The i / 256 term keeps the pattern from repeating every 256 bytes: byte 0 is 0, byte 256
        // is 1 and byte 4096 is 16. Data taken from the wrong window therefore does not match.
        for (size_t i = 0; i < m_Handler.bytes.size(); ++i)
            m_Handler.bytes[i] = uint8_t(i * 7 + i / 256);
        ASSERT_TRUE(m_Accessor.OpenPath("gistream:/file", FileOpenMode::Read, 0));
    }
    void TearDown() override
    {
        // The accessor is closed while its handler is still mounted, the reverse of the order in
        // SetUp().
        m_Accessor.Close();
        GetFileSystem().Unmount(&m_Handler);
    }
    // Compares got.size() bytes, so the buffer must be sized to the read being checked; a longer
    // one would compare leftovers.
    bool Matches(const std::vector<uint8_t>& got, size_t at) const
    {
        return std::memcmp(got.data(), m_Handler.bytes.data() + at, got.size()) == 0;
    }
    CountingFileHandler m_Handler;
    FileAccessor m_Accessor;
};

TEST_F(GIStreamTest, SmallReadsShareOneWindowAndLargeOnesGoToTheFile)
{
    VantuGIStream stream(m_Accessor);
    EXPECT_EQ(stream.GetLength(), 10000);
    std::vector<uint8_t> got(16);
    // Read() takes an element size and a count and returns whole elements: 4 of 4 bytes here, 16
    // of 1 byte in the next call. Together they cover bytes 0 to 31, well inside the first window.
    ASSERT_EQ(stream.Read(got.data(), 4, 4), 4u);
    EXPECT_TRUE(Matches(got, 0));
    ASSERT_EQ(stream.Read(got.data(), 1, 16), 16u);
    EXPECT_TRUE(Matches(got, 16));
    ASSERT_EQ(m_Handler.reads.size(), 1u) << "both reads come from one window";
    EXPECT_EQ(m_Handler.reads[0].position, 0u);
    EXPECT_EQ(m_Handler.reads[0].size, 4096u);

    // 5,000 bytes at 100 cannot fit a window: read directly.
    stream.SetPosition(100);
    got.resize(5000);
    ASSERT_EQ(stream.Read(got.data(), 1, 5000), 5000u);
    EXPECT_TRUE(Matches(got, 100));
    ASSERT_EQ(m_Handler.reads.size(), 2u);
    EXPECT_EQ(m_Handler.reads[1].position, 100u);
    EXPECT_EQ(m_Handler.reads[1].size, 5000u);
    EXPECT_EQ(stream.GetPosition(), 5100);

    // A read crossing into the next window loads the window at 4096.
    got.resize(8);
    // Bytes 5100 to 5107 lie within the window from 4096 to 8191, so the window is loaded from its
    // aligned start and not from the position asked for.
    ASSERT_EQ(stream.Read(got.data(), 8, 1), 1u);
    EXPECT_TRUE(Matches(got, 5100));
    ASSERT_EQ(m_Handler.reads.size(), 3u);
    EXPECT_EQ(m_Handler.reads[2].position, 4096u);
    // A read straddling two windows goes to the file.
    stream.SetPosition(8190);
    ASSERT_EQ(stream.Read(got.data(), 1, 8), 8u);
    EXPECT_TRUE(Matches(got, 8190));
    EXPECT_EQ(m_Handler.reads.back().position, 8190u);
    EXPECT_EQ(stream.Read(got.data(), 4, 0), 0u) << "nothing asked, nothing read";
    EXPECT_TRUE(stream.IsOk());
}

TEST_F(GIStreamTest, ShortReadClearsTheFlagAndKeepsThePosition)
{
    VantuGIStream stream(m_Accessor);
    stream.SetPosition(9990);
    std::vector<uint8_t> got(40);
    // The window at 8192 holds 1,808 bytes: the request is not inside it.
    EXPECT_EQ(stream.Read(got.data(), 4, 5), 2u) << "whole elements read";
    EXPECT_FALSE(stream.IsOk());
    EXPECT_EQ(stream.GetPosition(), 9990);

    VantuGIStream failing(m_Accessor);
    // With the handler refusing reads, a stream that has not yet loaded a window must report zero
    // elements and a cleared flag.
    m_Handler.failReads = true;
    EXPECT_EQ(failing.Read(got.data(), 1, 4), 0u);
    EXPECT_FALSE(failing.IsOk());
}

TEST_F(GIStreamTest, WritesAreGatheredAndReachTheFile)
{
    m_Handler.bytes.clear();
    {
        VantuGIStream stream(m_Accessor);
        const uint32_t words[3] = {1, 2, 3};
        EXPECT_EQ(stream.Write(words, 4, 3), 3u);
        EXPECT_EQ(stream.Write(words, 4, 1), 1u);
        EXPECT_TRUE(m_Handler.writes.empty()) << "gathered in the window";
        std::vector<uint8_t> big(6000, 0xab);
        EXPECT_EQ(stream.Write(big.data(), 1, big.size()), big.size());
        ASSERT_EQ(m_Handler.writes.size(), 2u) << "the window first, then the large write directly";
        // Three words and then one more make 16 gathered bytes. They must go out before the
        // 6000-byte write, which follows at position 16, so the file ends at 6016.
        EXPECT_EQ(m_Handler.writes[0].size, 16u);
        EXPECT_EQ(m_Handler.writes[1].position, 16u);
        stream.SetPosition(100);
        EXPECT_EQ(stream.Write(words, 4, 1), 1u);
        EXPECT_EQ(stream.GetPosition(), 104);
    }
    ASSERT_EQ(m_Handler.bytes.size(), 6016u);
    uint32_t first, patched;
    // Offset 12 holds the fourth word, written by the second call.
    std::memcpy(&first, m_Handler.bytes.data() + 12, 4);
    std::memcpy(&patched, m_Handler.bytes.data() + 100, 4);
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(patched, 1u) << "the last gathered write reached the file when the stream went";
    // The patch covers bytes 100 to 103. The byte after it still has the large write's value, so
    // flushing the window must not disturb its neighbours.
    EXPECT_EQ(m_Handler.bytes[104], 0xab);
}
}  // namespace
