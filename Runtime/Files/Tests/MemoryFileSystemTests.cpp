/*
 * Exercises in-memory files through the global path functions, through FileAccessor and File
 * handles, and through MemoryFileSystem itself. The fixture mounts the memory handler before each
 * test and keeps a pointer to it, so a test can write through a "mem:" path and then ask the
 * handler directly. Handles on one path share its contents and its lock state, so the order of
 * opens, closes and deletes is part of what is checked. The last test works on the block storage
 * alone, without a mounted handler.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/MemoryFileSystem.h"
#include "Runtime/Files/Tests/FilesTestFolder.h"
#include "Runtime/Memory/MemoryManager.h"

namespace
{
// The handler can be unmounted in the middle of a test, when its last entry goes, so it is mounted
// again for each test and not once for the whole suite.
class FilesMemoryFileSystem : public FilesTestFolder
{
protected:
    void SetUp() override
    {
        FilesTestFolder::SetUp();
        m_Memory = GetFileSystem().MountMemoryFileSystem();
    }

    // Turns an enumeration into strings that a single comparison can check. A folder gets a
    // trailing slash, so "mem:/dir/sub/" is a folder and "mem:/dir/file" a file. The order is the
    // one Enumerate gives, and a failed enumeration is reported here with its path.
    std::vector<std::string> List(const char* path, bool recursive, uint32_t flags = 0)
    {
        dynamic_array<FileEntryInfo> list(kMemDynamicArray);
        EXPECT_TRUE(GetFileSystem().Enumerate(path, list, recursive, flags)) << path;
        std::vector<std::string> paths;
        for (const FileEntryInfo& info : list)
            paths.push_back(std::string(info.m_Path) + (info.m_IsDirectory ? "/" : ""));
        return paths;
    }

    // Borrowed from the file system. Tests call it directly and also use it as the identity to ask
    // IsMounted about.
    MemoryFileSystem* m_Memory = nullptr;
};

TEST_F(FilesMemoryFileSystem, KeysFoldLetterCaseAndLeadingSlashesButNotThePrefix)
{
    Put("mem:/Data/File.BIN", "contents");
    EXPECT_EQ(Get("mem:/data/file.bin"), "contents");
    Put("mem:///a", "three slashes");
    EXPECT_EQ(Get("mem:/A"), "three slashes");
    // Letter case is folded in the key but not in the prefix: "MEM:" is no memory path and falls
    // through to the local handler.
    EXPECT_STREQ(FilePathEntry("MEM:/a").GetHandler()->GetName(), "Local");
    // The prefix anywhere in a path brings it to the memory handler.
    EXPECT_STREQ(FilePathEntry("/somewhere/mem:/a").GetHandler()->GetName(), "Memory");
    // What stands before the prefix does not enter the key, so this reads the same file as
    // "mem:/a".
    EXPECT_EQ(Get("/somewhere/mem:/a"), "three slashes");
}

TEST_F(FilesMemoryFileSystem, OpenModesShareReadersAndAllowOneWriter)
{
    // The reason an open gives, which agrees with its answer.
    auto reasonOf = [](FileAccessor& accessor, const char* path, FileOpenMode mode)
    {
        // Starts as a failure, so an open that succeeds without filling in the reason breaks the
        // comparison below.
        FileOpenResult result = FileOpenResult::kFailed;
        bool opened = accessor.OpenPath(path, mode, 0, &result);
        EXPECT_EQ(opened, result == FileOpenResult::kOk) << path;
        return result;
    };
    FileAccessor reader;
    EXPECT_EQ(reasonOf(reader, "mem:/missing", FileOpenMode::Read), FileOpenResult::kNotFound);
    EXPECT_EQ(reader.GetEntry().GetError(), -1);

    FileAccessor writer;
    // A file can be created without its parent folders being created first.
    ASSERT_EQ(reasonOf(writer, "mem:/no/parent/needed.txt", FileOpenMode::Write), FileOpenResult::kOk);
    EXPECT_TRUE(IsPathLocked("mem:/no/parent/needed.txt"));
    FileAccessor secondWriter;
    // While the first writer is open, both another writer and a reader are turned away as in use,
    // not as missing.
    EXPECT_EQ(reasonOf(secondWriter, "mem:/no/parent/needed.txt", FileOpenMode::ReadWrite), FileOpenResult::kInUse);
    EXPECT_EQ(reasonOf(reader, "mem:/no/parent/needed.txt", FileOpenMode::Read), FileOpenResult::kInUse);
    ASSERT_TRUE(CreateDirectory("mem:/folder"));
    FileAccessor folderWriter;
    EXPECT_EQ(reasonOf(folderWriter, "mem:/folder", FileOpenMode::Write), FileOpenResult::kIsDirectory);
    uint64_t written = 0;
    EXPECT_TRUE(writer.Write(5, "hello", &written));
    // Closing gives up the lock; the opens that follow depend on it.
    EXPECT_TRUE(writer.Close());
    EXPECT_FALSE(IsPathLocked("mem:/no/parent/needed.txt"));

    ASSERT_TRUE(reader.OpenPath("mem:/no/parent/needed.txt", FileOpenMode::Read, 0));
    FileAccessor otherReader;
    EXPECT_TRUE(otherReader.OpenPath("mem:/no/parent/needed.txt", FileOpenMode::Read, 0));
    // A writer may join readers.
    EXPECT_TRUE(secondWriter.OpenPath("mem:/no/parent/needed.txt", FileOpenMode::ReadWrite, 0));
    // At this point two readers and secondWriter hold the file, so the writer's place is taken.
    EXPECT_FALSE(writer.OpenPath("mem:/no/parent/needed.txt", FileOpenMode::Write, 0));
    // A mode outside the enumeration is reported as such, even though the path does not exist
    // either.
    EXPECT_EQ(reasonOf(writer, "mem:/x", (FileOpenMode)7), FileOpenResult::kInvalidMode);
}

TEST_F(FilesMemoryFileSystem, DeleteRemovesWholeSubtreesOnlyWhenAskedAndNeverTheRoot)
{
    // The siblings share the leading text "dir" with the folder. In byte order '-' comes before
    // '/' and '2' after it, so "dir-x" and "dir2" lie on either side of the folder's contents. A
    // delete that matched by text alone would take them too.
    ASSERT_TRUE(CreateDirectory("mem:/dir"));
    Put("mem:/dir/file", "1");
    ASSERT_TRUE(CreateDirectory("mem:/dir/sub"));
    Put("mem:/dir/sub/deep", "2");
    Put("mem:/dir2", "sibling");
    Put("mem:/dir-x", "sibling");

    // The root is refused even for a recursive delete.
    EXPECT_FALSE(m_Memory->Delete(FilePathEntry("mem:/"), true));
    // Without the recursive flag a folder with contents is refused as a whole: the file two levels
    // down is still there afterwards.
    EXPECT_FALSE(m_Memory->Delete(FilePathEntry("mem:/dir"), false));
    EXPECT_TRUE(IsFileCreated("mem:/dir/sub/deep"));

    EXPECT_EQ(List("mem:/dir", false), (std::vector<std::string>{"mem:/dir/file", "mem:/dir/sub/"}));
    EXPECT_EQ(List("mem:/dir", true),
              (std::vector<std::string>{"mem:/dir/file", "mem:/dir/sub/", "mem:/dir/sub/deep"}));
    // A path without the prefix lists keys, not absolute paths.
    dynamic_array<FileEntryInfo> relative(kMemDynamicArray);
    // The entry gets bare text without "mem:", which GetFileSystem() could not route here, so the
    // handler is called directly.
    FilePathEntry keyOnly;
    keyOnly.ReplacePathText("dir/sub");
    EXPECT_TRUE(m_Memory->Enumerate(keyOnly, relative, false, nullptr, 0));
    ASSERT_EQ(relative.size(), 1u);
    EXPECT_STREQ(relative[0].m_Path, "dir/sub/deep");

    EXPECT_TRUE(m_Memory->Delete(FilePathEntry("mem:/dir"), true));
    EXPECT_FALSE(IsFileCreated("mem:/dir/sub/deep"));
    EXPECT_FALSE(IsDirectoryCreated("mem:/dir"));
    // Both siblings outlived the delete of "mem:/dir".
    EXPECT_EQ(List("mem:/", false), (std::vector<std::string>{"mem:/dir-x", "mem:/dir2"}));
}

TEST_F(FilesMemoryFileSystem, DeletingTheLastEntryUnmountsTheHandlerUnlessItIsHeld)
{
    Put("mem:/only", "x");
    // This was the only entry, so removing it also unmounts the handler.
    EXPECT_TRUE(DeletePath("mem:/only"));
    EXPECT_FALSE(GetFileSystem().IsMounted(m_Memory));
    // Unmounted, a memory path still stays in memory: it never becomes a
    // folder named "mem:" on the disk. A path that merely holds "mem:" goes
    // to the local handler until the memory handler is mounted again.
    EXPECT_STREQ(FilePathEntry("mem:/only").GetHandler()->GetName(), "Memory");
    EXPECT_STREQ(FilePathEntry("x/mem:/only").GetHandler()->GetName(), "Local");
    // Writing works again without an explicit mount, and the check below makes sure the bytes did
    // not land in a disk folder.
    Put("mem:/again", "y");
    EXPECT_FALSE(std::filesystem::exists("mem:"));
    EXPECT_TRUE(DeletePath("mem:/again"));
    GetFileSystem().MountMemoryFileSystem();
    EXPECT_STREQ(FilePathEntry("x/mem:/only").GetHandler()->GetName(), "Memory");

    // A holder keeps it mounted while it empties; the last release unmounts.
    FileSystem& fileSystem = GetFileSystem();
    // Two holds are taken. The handler stays mounted through the delete of its last file and
    // through the first release, and goes with the second release, when it is both empty and no
    // longer held.
    EXPECT_EQ(fileSystem.AcquireMemoryFileSystem(), m_Memory);
    fileSystem.AcquireMemoryFileSystem();
    Put("mem:/held", "z");
    EXPECT_TRUE(DeletePath("mem:/held"));
    EXPECT_TRUE(fileSystem.IsMounted(m_Memory));
    fileSystem.ReleaseMemoryFileSystem();
    EXPECT_TRUE(fileSystem.IsMounted(m_Memory));
    fileSystem.ReleaseMemoryFileSystem();
    EXPECT_FALSE(fileSystem.IsMounted(m_Memory));
}

TEST_F(FilesMemoryFileSystem, WritesAndLengthsPastTheLargestFileAreRefused)
{
    FileAccessor file;
    ASSERT_TRUE(file.OpenPath("mem:/sparse", FileOpenMode::Write, 0));
    const char bytes[4] = {1, 2, 3, 4};
    // Starts at a value no case expects, so a refused write has to set the count to zero itself.
    uint64_t written = 7;
    struct Case
    {
        uint64_t position;
        uint64_t size;
        bool accepted;
    };
    // The limits are tried from both sides. Four bytes at kMaxLength - 3 would end one past the
    // limit, while at kMaxLength - 4 they end exactly on it. For UINT64_MAX - 1 the end wraps
    // round to 2, which a check on the plain sum would let through.
    const Case cases[] = {
        {1ull << 46, 4, false},
        {MemoryFile::kMaxLength - 3, 4, false},
        {UINT64_MAX - 1, 4, false},
        {MemoryFile::kMaxLength - 4, 4, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.position);
        EXPECT_EQ(file.WriteAt(c.position, c.size, bytes, &written), c.accepted);
        EXPECT_EQ(written, c.accepted ? c.size : 0u);
    }
    // The refused writes left no trace in the length: it comes from the accepted write alone.
    EXPECT_EQ(file.GetSize(), MemoryFile::kMaxLength);
    EXPECT_TRUE(file.Close());

    // A MemoryFile can be built without existing data. The refused length then leaves it empty,
    // and a later valid length still works.
    MemoryFile opened(nullptr, FileOpenMode::Write, kMemFile);
    EXPECT_FALSE(opened.SetLength(MemoryFile::kMaxLength + 1));
    EXPECT_EQ(opened.GetSize(), 0u);
    EXPECT_TRUE(opened.SetLength(4096));
}

TEST_F(FilesMemoryFileSystem, EnumerateFlagsSkipKindsAndDotNames)
{
    ASSERT_TRUE(CreateDirectory("mem:/d"));
    ASSERT_TRUE(CreateDirectory("mem:/d/.hiddendir"));
    Put("mem:/d/.hidden", "h");
    Put("mem:/d/plain", "p");
    // The dot rule applies to files and folders alike.
    EXPECT_EQ(List("mem:/d", false, SkipDotNames), (std::vector<std::string>{"mem:/d/plain"}));
    // "Visible" here does not spare dot names: the file ".hidden" is skipped together with
    // "plain", and just the folder remains.
    EXPECT_EQ(List("mem:/d", false, SkipVisibleFiles), (std::vector<std::string>{"mem:/d/.hiddendir/"}));
    EXPECT_EQ(List("mem:/d", false, SkipVisibleDirectories),
              (std::vector<std::string>{"mem:/d/.hidden", "mem:/d/plain"}));
    dynamic_array<FileEntryInfo> list(kMemDynamicArray);
    // A missing folder is a failure, not an empty list.
    EXPECT_FALSE(GetFileSystem().Enumerate("mem:/nothing", list, false, 0));
}

TEST_F(FilesMemoryFileSystem, SparseWritesTruncationAndSeeks)
{
    FileAccessor file;
    ASSERT_TRUE(file.OpenPath("mem:/sparse", FileOpenMode::ReadWrite, 0));
    FilePathEntry& open = file.GetEntry();
    uint64_t count = 0;
    // Writing past the end leaves a gap, which counts towards the length: 10000 + 4 = 10004.
    ASSERT_TRUE(file.WriteAt(10000, 4, "tail", &count));
    EXPECT_EQ(GetFileLength("mem:/sparse"), 10004u);
    // Filled with 'x', so the gap has to be delivered as real zeros and not merely left alone by
    // the read.
    std::vector<char> buffer(10004, 'x');
    EXPECT_TRUE(file.ReadAt(0, buffer.size(), buffer.data(), &count));
    EXPECT_EQ(count, 10004u);
    EXPECT_EQ(std::string(buffer.data(), 10000), std::string(10000, '\0'));
    EXPECT_EQ(std::string(buffer.data() + 10000, 4), "tail");

    ASSERT_TRUE(file.WriteAt(4000, 6, "middle", &count));
    // Cuts off "tail" at 10000 but keeps "middle", which ends at 4006.
    ASSERT_TRUE(m_Memory->SetLength(open, 5000));
    EXPECT_TRUE(file.ReadAt(4000, 100, buffer.data(), &count));
    EXPECT_EQ(count, 100u);
    EXPECT_EQ(std::string(buffer.data(), 6), "middle");
    // Reading exactly at the end succeeds with a count of zero; it is not an error.
    EXPECT_TRUE(file.ReadAt(5000, 100, buffer.data(), &count));
    EXPECT_EQ(count, 0u);
    // Bytes cut off do not come back when the file grows again.
    ASSERT_TRUE(m_Memory->SetLength(open, 10004));
    EXPECT_TRUE(file.ReadAt(9000, 1004, buffer.data(), &count));
    EXPECT_EQ(std::string(buffer.data(), count), std::string(1004, '\0'));

    ASSERT_TRUE(m_Memory->SetLength(open, 100));
    EXPECT_TRUE(file.Seek(0, SeekOrigin::End));
    EXPECT_EQ(m_Memory->Tell(open), 100u);
    EXPECT_TRUE(file.Seek(60, SeekOrigin::Begin));
    // 60 + 50 would be past the length of 100, so the seek is refused and the position stays at
    // 60.
    EXPECT_FALSE(file.Seek(50, SeekOrigin::Current));
    EXPECT_EQ(m_Memory->Tell(open), 60u);
    // From the end the offset counts backwards: 100 - 10 = 90.
    EXPECT_TRUE(file.Seek(10, SeekOrigin::End));
    EXPECT_EQ(m_Memory->Tell(open), 90u);
}

TEST_F(FilesMemoryFileSystem, PublishedMemoryIsReadInPlaceAndWritesStopAtItsEnd)
{
    char lent[8] = {'0', '1', '2', '3', '4', '5', '6', '7'};
    // The last argument is false, so the array stays the test's own and has to outlive its use by
    // the file.
    ASSERT_TRUE(m_Memory->AddFileFromMemory("mem:/lent", lent, sizeof(lent), false));
    EXPECT_EQ(Get("mem:/lent"), "01234567");

    File file;
    ASSERT_TRUE(file.Open("mem:/lent", FileOpenMode::ReadWrite));
    // Two of the four bytes fit in the eight lent. The write reports failure, yet "ab" is stored
    // and the position moves to the end. The array itself shows the change, so the file works on
    // it in place.
    EXPECT_FALSE(file.WriteAt(6, "abcd", 4));
    EXPECT_EQ(file.GetPosition(), 8u);
    EXPECT_EQ(std::string(lent, 8), "012345ab");
    file.Close();

    // Room reserved up front, then filled.
    ASSERT_TRUE(m_Memory->AddFileFromMemory("mem:/room", nullptr, 64, false));
    // Null memory with a size reserves room but no contents, so the length is zero. The 100 bytes
    // written next exceed the 64 reserved and are still kept, unlike with lent memory.
    EXPECT_EQ(GetFileLength("mem:/room"), 0u);
    Put("mem:/room", std::string(100, 'r'));
    EXPECT_EQ(Get("mem:/room"), std::string(100, 'r'));

    // Owned memory is freed with the file.
    void* owned = VANTU_MALLOC(kMemFile, 4);
    memcpy(owned, "mine", 4);
    // The last argument hands the allocation over, so the test must not free it.
    ASSERT_TRUE(m_Memory->AddFileFromMemory("mem:/owned", owned, 4, true));
    EXPECT_EQ(Get("mem:/owned"), "mine");
    EXPECT_TRUE(DeletePath("mem:/owned"));
}

TEST_F(FilesMemoryFileSystem, OpenFileKeepsItsContentsAfterDelete)
{
    Put("mem:/doomed", "still here");
    File file;
    ASSERT_TRUE(file.Open("mem:/doomed", FileOpenMode::Read));
    // The name goes at once, while the open handle keeps the data alive and can still read its ten
    // bytes.
    EXPECT_TRUE(DeletePath("mem:/doomed"));
    EXPECT_FALSE(IsFileCreated("mem:/doomed"));
    char buffer[16];
    EXPECT_EQ(file.ReadAt(0, buffer, sizeof(buffer)), 10);
    EXPECT_EQ(std::string(buffer, 10), "still here");
}

TEST(FilesMemoryFileData, LockDataGivesTheWholeFileInOneBlock)
{
    // The text has 41 bytes, which takes three blocks of 16. LockData has to present them as one
    // continuous run.
    MultiBlocksMemoryFileData* data = VANTU_NEW(MultiBlocksMemoryFileData, kMemFile, kMemFile, (uint64_t)16);
    std::string text = "a text longer than one sixteen-byte block";
    EXPECT_EQ(data->Write(0, text.size(), text.data()), text.size());
    void* pointer = nullptr;
    ASSERT_TRUE(data->LockData(&pointer));
    EXPECT_EQ(std::string(static_cast<char*>(pointer), text.size()), text);
    data->UnlockData(pointer);

    // After shrinking, the lock covers the remaining three bytes.
    data->SetSize(3);
    ASSERT_TRUE(data->LockData(&pointer));
    EXPECT_EQ(std::string(static_cast<char*>(pointer), 3), "a t");
    data->UnlockData(pointer);
    // Each lock was matched by an unlock, so just the reference from creation is left, and the
    // Release below gives it up.
    EXPECT_EQ(data->GetRefCount(), 1);
    data->Release(kMemFile);
}
}  // namespace
