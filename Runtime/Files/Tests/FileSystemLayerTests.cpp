/*
 * Tests the file layer through its public calls: which handler a path is bound to, how paths
 * become absolute, and how copies, moves, open files and whole-file helpers behave on disk and in
 * memory. The tests run on the FilesTestFolder fixture, so a path made with PathOf lands in that
 * test's own folder, while "mem:/" paths go to the memory handler. Put and Get write and read the
 * content the checks compare. Handlers that live on a test's stack are mounted by address, so they
 * have to be unmounted before they go out of scope, and the current directory has to be put back
 * for the tests that follow.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/LocalFileSystem.h"
#include "Runtime/Files/MemoryFileSystem.h"
#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/Files/Tests/FilesTestFolder.h"
#include "Runtime/Jobs/Thread.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Strings/StringUtility.h"

namespace
{
// Claims the paths that start with its prefix and does nothing else.
class ClaimingHandler : public FileSystemHandler
{
public:
    // Both strings are kept as bare pointers and not copied, so they must outlive the handler. The
    // tests pass literals, which do.
    ClaimingHandler(const char* name, const char* prefix) : m_Name(name), m_Prefix(prefix) {}
    bool OwnsPath(const char* path) override { return StartsWith(path, m_Prefix); }
    std::string ToAbsolute(const char* path) override { return path; }
    bool IsAbsolute(const char* path) override { return StartsWith(path, m_Prefix); }
    // The same object is given for both handlers, so an entry bound here answers GetHandler with
    // the pointer the tests compare against.
    void BindEntry(FilePathEntry& entry) override { entry.SetHandlers(this, this); }
    const char* GetName() const override { return m_Name; }

private:
    const char* m_Name;
    const char* m_Prefix;
};

// Binds a temporary entry to the path and gives the name of the handler it was bound to, or "none"
// for an unbound entry. For ClaimingHandler the returned text belongs to the handler and not to
// the entry, so it stays valid after the entry is gone.
const char* HandlerName(const char* path)
{
    FilePathEntry entry(path);
    return entry.GetHandler() != nullptr ? entry.GetHandler()->GetName() : "none";
}

// The monotonic clock does not jump when the wall time is set, so the difference of two calls is
// real elapsed time. For example 2 s and 500000000 ns give 2.5.
double MonotonicSeconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
}

// Follows links, because it uses stat. A failed call is not reported, so callers pass paths that
// are known to exist.
struct stat StatOf(const std::string& path)
{
    struct stat status = {};
    stat(path.c_str(), &status);
    return status;
}

// Reads what the console writer prints while a test step runs.
class ConsoleCapture
{
public:
    ConsoleCapture() : m_Stream(tmpfile()) { SetConsoleOutputStream(m_Stream); }
    ~ConsoleCapture()
    {
        // Output goes back to stdout before the stream is closed. In the other order the console
        // writer would be left with a closed stream.
        SetConsoleOutputStream(stdout);
        fclose(m_Stream);
    }
    // Takes the write position after a flush as the length, then rewinds and reads that many
    // bytes. The result is therefore everything printed since construction, and a short read
    // shrinks the string to what arrived.
    std::string Text()
    {
        fflush(m_Stream);
        std::string text(ftell(m_Stream), '\0');
        rewind(m_Stream);
        size_t got = fread(text.data(), 1, text.size(), m_Stream);
        text.resize(got);
        return text;
    }

private:
    FILE* m_Stream;
};

// Googletest takes the name written in TEST_F as the suite name, so this second name for the
// fixture groups the tests below without a class of their own.
typedef FilesTestFolder FilesRegistry;

TEST_F(FilesRegistry, LastMountedClaimingHandlerWinsAndLocalIsTheFallback)
{
    ClaimingHandler first("First", "fake:");
    ClaimingHandler second("Second", "fake:");
    FileSystem& fileSystem = GetFileSystem();
    // A null handler is accepted and must not disturb the lookups that follow.
    fileSystem.Mount(nullptr);
    fileSystem.Mount(&first);
    fileSystem.Mount(&second);
    EXPECT_STREQ(HandlerName("fake:/x"), "Second");
    EXPECT_STREQ(HandlerName(PathOf("x").c_str()), "Local");
    EXPECT_STREQ(HandlerName("relative/x"), "Local");
    // Removing the later handler uncovers the earlier one with the same prefix. Once both are gone
    // nothing claims "fake:", and the path falls to the local handler like a plain relative one.
    fileSystem.Unmount(&second);
    EXPECT_STREQ(HandlerName("fake:/x"), "First");
    fileSystem.Unmount(&first);
    EXPECT_STREQ(HandlerName("fake:/x"), "Local");
}

namespace
{
// The input and the result of one thread. Each thread has its own record, so the counter needs no
// lock, and the main thread reads it only after that thread has ended.
struct RegistryWorker
{
    ClaimingHandler* handler;
    int rounds;
    int wrongHandlers;
};

// Mounts and unmounts its own handler and the memory handler's holders while
// resolving paths: none of it may tear the list another thread reads.
void* MountResolveAndUnmount(void* data)
{
    RegistryWorker* worker = static_cast<RegistryWorker*>(data);
    FileSystem& fileSystem = GetFileSystem();
    for (int i = 0; i < worker->rounds; ++i)
    {
        fileSystem.Mount(worker->handler);
        // Acquire and release are paired in every round, so no holder is left when the threads
        // have finished. The check that the memory handler ends up unmounted depends on that.
        fileSystem.AcquireMemoryFileSystem();
        // The handler's name is used as a path here. That works because the test builds each
        // handler with a name equal to its prefix, so "one:" is claimed by the handler named
        // "one:".
        if (FilePathEntry(worker->handler->GetName()).GetHandler() != worker->handler)
            ++worker->wrongHandlers;
        if (strcmp(HandlerName("mem:/a"), "Memory") != 0)
            ++worker->wrongHandlers;
        fileSystem.ReleaseMemoryFileSystem();
        fileSystem.Unmount(worker->handler);
        // The unmount has to take effect before the call returns: the very next lookup on this
        // thread may not find the handler any more.
        if (FilePathEntry(worker->handler->GetName()).GetHandler() == worker->handler)
            ++worker->wrongHandlers;
    }
    return nullptr;
}
}  // namespace

TEST_F(FilesRegistry, ThreadsMountResolveAndUnmountAtOnce)
{
    const int kThreads = 4;
    // None of these prefixes is the beginning of another, so a lookup cannot land on a different
    // thread's handler however the mounts interleave.
    ClaimingHandler handlers[kThreads] = {{"one:", "one:"}, {"two:", "two:"}, {"three:", "three:"}, {"four:", "four:"}};
    RegistryWorker workers[kThreads];
    Thread threads[kThreads];
    for (int i = 0; i < kThreads; ++i)
    {
        // Each round makes three lookups, so the four threads make 24000 in all. Mismatches are
        // counted in the record and checked on the main thread after the join.
        workers[i] = {&handlers[i], 2000, 0};
        threads[i].Run(MountResolveAndUnmount, &workers[i]);
    }
    // The threads hold pointers into the two arrays above, so they must have ended before the
    // counters are read and before the arrays go out of scope.
    for (Thread& thread : threads)
        thread.WaitForExit();
    for (const RegistryWorker& worker : workers)
        EXPECT_EQ(worker.wrongHandlers, 0);
    EXPECT_FALSE(GetFileSystem().IsMounted(GetFileSystem().GetMemoryFileSystem()));
}

TEST_F(FilesRegistry, AbsolutePathsAndCurrentDirectory)
{
    FileSystem& fileSystem = GetFileSystem();
    // The call returns the directory that was in force before it. It is kept and restored at the
    // end, or later tests would start in a folder that the teardown has removed.
    std::string previous = FileSystem::SetCurrentDirectory(m_Folder.c_str());
    EXPECT_EQ(ToAbsolutePath("a/b"), m_Folder + "/a/b");
    EXPECT_EQ(ToAbsolutePath("/a/b"), "/a/b");
    // Whether "mem:/a" counts as absolute depends on the memory handler being mounted. The first
    // check needs it unmounted, which is how the fixture leaves it after each test.
    EXPECT_FALSE(IsAbsoluteFilePath("mem:/a"));
    fileSystem.MountMemoryFileSystem();
    EXPECT_TRUE(IsAbsoluteFilePath("mem:/a"));
    EXPECT_EQ(ToAbsolutePath("mem:/a"), "mem:/a");

    // A current directory that does not fit is refused, not cut.
    std::string tooLong(kMaxFilePathLength + 1, 'd');
    // The leading slash makes this an absolute path, so its length is the only reason left to
    // refuse it.
    tooLong[0] = '/';
    EXPECT_EQ(FileSystem::SetCurrentDirectory(tooLong.c_str()), m_Folder);
    EXPECT_EQ(FileSystem::GetCurrentDirectory(), m_Folder);
    FileSystem::SetCurrentDirectory(previous.c_str());
}

typedef FilesTestFolder FilesPathEntry;

// A path of exactly the longest length a record holds, in nested folders.
std::string MakeLongestPath(const std::string& folder)
{
    std::string path = folder;
    // A single name can have 255 bytes on common file systems and its slash takes one more, so
    // folders of 201 characters are added until the rest fits in one name. With 1000 characters
    // left, four rounds leave 196. The sizes are unsigned, so the folder passed in must itself be
    // shorter than the limit.
    while (kMaxFilePathLength - path.size() > 255 + 1)
    {
        path += "/" + std::string(200, 'd');
        mkdir(path.c_str(), 0755);
    }
    // The slash uses one of the remaining characters: 196 left gives 195 letters. A round of the
    // loop leaves at least 56, so the name cannot come out empty after it. Only the folders are
    // created here, the file is up to the caller.
    path += "/" + std::string(kMaxFilePathLength - path.size() - 1, 'f');
    return path;
}

TEST_F(FilesPathEntry, OverLongPathIsRefusedNeverCut)
{
    std::string longest = MakeLongestPath(m_Folder);
    ASSERT_EQ(longest.size(), (size_t)kMaxFilePathLength);
    Put(longest, "keep");

    // Cut to the record's size this path would name the file above.
    std::string tooLong = longest + "x";
    FilePathEntry entry(tooLong);
    EXPECT_FALSE(entry.IsBound());
    EXPECT_FALSE(entry.SetPath(tooLong.c_str()));
    // A refused path leaves the record empty, not half filled, and the same record can take a path
    // that fits afterwards.
    EXPECT_STREQ(entry.GetPath(), "");
    EXPECT_TRUE(entry.SetPath(longest.c_str()));
    EXPECT_TRUE(entry.Exists());

    // Delete, write, copy and open each receive the long path by their own route. If one of them
    // cut it, the file at the longest path would be removed or overwritten, and the "keep" check
    // after them would fail.
    EXPECT_FALSE(DeletePath(tooLong));
    EXPECT_FALSE(WriteBufferToFile("lost", 4, tooLong));
    FilePathEntry source(PathOf("source"));
    Put(PathOf("source"), "new");
    EXPECT_FALSE(Copy(source, FilePathEntry(tooLong)));
    File file;
    EXPECT_FALSE(file.Open(tooLong, FileOpenMode::Write));
    EXPECT_EQ(Get(longest), "keep");

    // A listed name that does not fit is left out and the listing fails.
    std::string folder = PathDirectory(longest);
    // A 255-letter name goes past the limit only if the last component of the longest path is
    // shorter than that, so the assertion confirms it before the rest relies on it.
    std::string longName = folder + "/" + std::string(255, 'n');
    ASSERT_GT(longName.size(), (size_t)kMaxFilePathLength);
    // The file is made with the system call because the layer itself refuses a path of this
    // length.
    int descriptor = open(longName.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(descriptor, 0);
    close(descriptor);
    dynamic_array<FileEntryInfo> list(kMemDynamicArray);
    EXPECT_FALSE(GetFileSystem().Enumerate(folder.c_str(), list, false, 0));
    // A failed listing still delivers the entries that fit, so callers have to look at the return
    // value to know that the list is incomplete.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(std::string(list[0].m_Path), longest);
    // The folder cannot be emptied while it holds a file the layer cannot name, so the deletion
    // has to report failure. The system is asked directly whether that file survived.
    EXPECT_FALSE(DeletePath(folder));
    EXPECT_EQ(access(longName.c_str(), F_OK), 0);
}

TEST_F(FilesPathEntry, BackslashesAreStoredAsSlashesAndCopiesRebind)
{
    GetFileSystem().MountMemoryFileSystem();
    FilePathEntry entry("mem:/a\\b.txt");
    EXPECT_STREQ(entry.GetPath(), "mem:/a/b.txt");
    EXPECT_STREQ(entry.GetLastComponent(), "b.txt");
    EXPECT_STREQ(entry.GetHandler()->GetName(), "Memory");
    // A copy is bound to the same handler, but it carries no open file handle.
    FilePathEntry copy(entry);
    EXPECT_EQ(copy.GetHandler(), entry.GetHandler());
    EXPECT_EQ(copy.GetFileHandle(), nullptr);

    // An entry that never received a path has no handler, so the queries must answer false or 0
    // without one.
    FilePathEntry unbound;
    EXPECT_FALSE(unbound.Exists());
    EXPECT_EQ(unbound.GetSize(), 0u);
    EXPECT_FALSE(DeleteEntry(unbound, true));
}

typedef FilesTestFolder FilesCopyMove;

TEST_F(FilesCopyMove, MoveAcrossHandlersCopiesThenDeletes)
{
    GetFileSystem().MountMemoryFileSystem();
    Put(PathOf("disk.txt"), "from disk");
    EXPECT_TRUE(Move(FilePathEntry(PathOf("disk.txt")), FilePathEntry("mem:/moved.txt")));
    EXPECT_FALSE(IsFileCreated(PathOf("disk.txt")));
    EXPECT_EQ(Get("mem:/moved.txt"), "from disk");

    // This was the only file in the memory handler, so moving it out leaves the handler empty. The
    // unmount check below depends on that.
    EXPECT_TRUE(Move(FilePathEntry("mem:/moved.txt"), FilePathEntry(PathOf("back.txt"))));
    EXPECT_EQ(Get(PathOf("back.txt")), "from disk");
    // The move emptied the memory handler, which is then unmounted; a memory
    // path still never reaches the disk.
    EXPECT_FALSE(GetFileSystem().IsMounted(GetFileSystem().GetMemoryFileSystem()));
    EXPECT_STREQ(HandlerName("mem:/moved.txt"), "Memory");
}

TEST_F(FilesCopyMove, MoveWithinLocalRenamesAndCopyOfAFolderReplacesTheTarget)
{
    Put(PathOf("a.txt"), "a");
    // A rename keeps the inode, while a copy followed by a delete would create a file with another
    // one. The equal numbers show that no bytes were copied.
    ino_t inode = StatOf(PathOf("a.txt")).st_ino;
    EXPECT_TRUE(Move(FilePathEntry(PathOf("a.txt")), FilePathEntry(PathOf("b.txt"))));
    EXPECT_EQ(StatOf(PathOf("b.txt")).st_ino, inode);

    ASSERT_TRUE(CreateDirectory(PathOf("src")));
    ASSERT_TRUE(CreateDirectory(PathOf("src/sub")));
    Put(PathOf("src/one"), "1");
    Put(PathOf("src/sub/two"), "22");
    ASSERT_TRUE(CreateDirectory(PathOf("dst")));
    // This leftover tells replacing from merging: a merge would keep it beside the copied files.
    Put(PathOf("dst/stale"), "old");

    EXPECT_TRUE(Copy(FilePathEntry(PathOf("src")), FilePathEntry(PathOf("dst"))));
    EXPECT_FALSE(IsFileCreated(PathOf("dst/stale")));
    EXPECT_EQ(Get(PathOf("dst/one")), "1");
    EXPECT_EQ(Get(PathOf("dst/sub/two")), "22");
    EXPECT_EQ(Get(PathOf("src/sub/two")), "22");

    // Across handlers too, through the streaming copy.
    GetFileSystem().MountMemoryFileSystem();
    EXPECT_TRUE(Copy(FilePathEntry(PathOf("src")), FilePathEntry("mem:/copy")));
    EXPECT_EQ(Get("mem:/copy/sub/two"), "22");
}

TEST_F(FilesCopyMove, CopyOrMoveThatWouldDestroyTheSourceIsRefused)
{
    ASSERT_TRUE(CreateDirectory(PathOf("dir")));
    ASSERT_TRUE(CreateDirectory(PathOf("dir/sub")));
    Put(PathOf("dir/file"), "precious");
    // The link gives the file a second name with different text, so comparing path strings would
    // not reveal that source and target are the same file.
    ASSERT_EQ(symlink(PathOf("dir/file").c_str(), PathOf("alias").c_str()), 0);

    struct Case
    {
        std::string source;
        std::string target;
    };
    const Case cases[] = {
        {PathOf("dir/file"), PathOf("dir/file")},    // itself
        {PathOf("dir/file"), PathOf("dir/./file")},  // itself under another spelling
        {PathOf("dir/file"), PathOf("alias")},       // itself through a link
        {PathOf("dir/file"), PathOf("dir")},         // the folder holding it
        {PathOf("dir/sub"), PathOf("dir")},          // the folder holding it
        {PathOf("dir"), PathOf("dir/sub")},          // inside the source folder
        {PathOf("dir"), PathOf("dir/new")},          // inside the source folder
    };
    for (const Case& c : cases)
    {
        EXPECT_FALSE(Copy(FilePathEntry(c.source), FilePathEntry(c.target))) << c.source << " -> " << c.target;
        // The content is read again after every pair. A copy that returns false but has already
        // emptied its target is then caught at the pair that did it.
        EXPECT_EQ(Get(PathOf("dir/file")), "precious") << c.source << " -> " << c.target;
    }
    EXPECT_FALSE(Move(FilePathEntry(PathOf("dir/file")), FilePathEntry(PathOf("dir/file"))));
    EXPECT_FALSE(Move(FilePathEntry(PathOf("dir/file")), FilePathEntry(PathOf("alias"))));
    // The parent of this target exists and the target does not, so the only reason to refuse is
    // that it lies inside the folder being moved.
    EXPECT_FALSE(Move(FilePathEntry(PathOf("dir")), FilePathEntry(PathOf("dir/sub/deeper"))));
    EXPECT_EQ(Get(PathOf("dir/file")), "precious");
    EXPECT_TRUE(IsDirectoryCreated(PathOf("dir/sub")));
    // A record whose over-long path was refused is bound to no handler.
    const std::string overLong = PathOf(std::string(kFilePathBufferSize, 'x'));
    EXPECT_FALSE(Copy(FilePathEntry(PathOf("dir/file")), FilePathEntry(overLong)));
    EXPECT_FALSE(Copy(FilePathEntry(overLong), FilePathEntry(PathOf("dir/copy"))));
    EXPECT_FALSE(IsFileCreated(PathOf("dir/copy")));

    GetFileSystem().MountMemoryFileSystem();
    Put("mem:/Data.bin", "memory");
    // The memory handler ignores letter case, so both spellings name one file and this would be a
    // copy onto itself. The read below finds it under a third spelling.
    EXPECT_FALSE(Copy(FilePathEntry("mem:/Data.bin"), FilePathEntry("mem:/data.BIN")));
    EXPECT_FALSE(Move(FilePathEntry("mem:/Data.bin"), FilePathEntry("mem:/data.BIN")));
    EXPECT_EQ(Get("mem:/data.bin"), "memory");
}

TEST_F(FilesCopyMove, MoveFileOrDirectoryRenamesLetterCaseAndChecksTheTarget)
{
    Put(PathOf("name.txt"), "x");
    EXPECT_TRUE(MoveFileOrDirectory(PathOf("name.txt"), PathOf("NAME.txt")));
    EXPECT_TRUE(IsFileCreated(PathOf("NAME.txt")));
    // This needs a disk that tells letter case apart, since the old spelling must no longer find
    // the file.
    EXPECT_FALSE(IsFileCreated(PathOf("name.txt")));

    // A missing parent folder and an existing folder as the target are both refused. The file must
    // stay at NAME.txt each time, because the last move starts from there.
    EXPECT_FALSE(MoveFileOrDirectory(PathOf("NAME.txt"), PathOf("missing/NAME.txt")));
    ASSERT_TRUE(CreateDirectory(PathOf("folder")));
    EXPECT_FALSE(MoveFileOrDirectory(PathOf("NAME.txt"), PathOf("folder")));
    EXPECT_TRUE(MoveFileOrDirectory(PathOf("NAME.txt"), PathOf("folder/name.txt")));
    EXPECT_EQ(Get(PathOf("folder/name.txt")), "x");
}

typedef FilesTestFolder FilesFile;

TEST_F(FilesFile, ReadsAndWritesKeepThePositionAndReportShortReads)
{
    File file;
    ASSERT_TRUE(file.Open(PathOf("f.bin"), FileOpenMode::ReadWrite));
    // Writing nothing counts as success and does not move the position, so the six bytes below end
    // at 6.
    EXPECT_TRUE(file.Write("", 0));
    EXPECT_TRUE(file.Write("abcdef", 6));
    EXPECT_EQ(file.GetPosition(), 6u);
    char buffer[16] = {};
    // Offset 4 of a six-byte file leaves two bytes, so asking for 16 returns 2. ReadAt leaves the
    // position alone, and it is still 6 afterwards.
    EXPECT_EQ(file.ReadAt(4, buffer, sizeof(buffer)), 2);
    EXPECT_EQ(std::string(buffer, 2), "ef");
    EXPECT_EQ(file.GetPosition(), 6u);
    // The position is at the end, so the read returns 0. The same call after Close returns -1,
    // which is how callers tell the end of the file from a failure.
    EXPECT_EQ(file.Read(buffer, 4), 0);
    EXPECT_TRUE(file.Close());
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.Read(buffer, 4), -1);

    // A file opened for writing only cannot be read: a failure, not 0 bytes.
    GetFileSystem().MountMemoryFileSystem();
    ASSERT_TRUE(file.Open("mem:/w.bin", FileOpenMode::Write));
    EXPECT_TRUE(file.Write("xyz", 3));
    EXPECT_EQ(file.ReadAt(0, buffer, 3), -1);

    char range[4];
    // A range must be there in full. Bytes 2 to 5 lie inside the six-byte file, while 4 to 7 run
    // past its end and fail although two of them exist.
    EXPECT_TRUE(ReadFileRange(PathOf("f.bin"), range, 2, 4));
    EXPECT_EQ(std::string(range, 4), "cdef");
    EXPECT_FALSE(ReadFileRange(PathOf("f.bin"), range, 4, 4));
}

TEST_F(FilesFile, AppendWritesAfterTheContentInBothHandlers)
{
    GetFileSystem().MountMemoryFileSystem();
    for (std::string path : {PathOf("log.txt"), std::string("mem:/log.txt")})
    {
        Put(path, "one");
        File file;
        ASSERT_TRUE(file.Open(path, FileOpenMode::Append));
        // The three bytes already there must survive. A write that started at offset 0 would leave
        // just ",two".
        EXPECT_TRUE(file.Write(",two", 4));
        EXPECT_TRUE(file.Close());
        EXPECT_EQ(Get(path), "one,two") << path;
    }
}

TEST_F(FilesFile, OffsetsBeyondFourGigabytesReachTheirBytes)
{
    // This is 5368721465, which does not fit in 32 bits. Cut to 32 bits it becomes 1073754169, an
    // offset that also exists in the file.
    const uint64_t kFar = (5ull << 30) + 12345;
    File file;
    ASSERT_TRUE(file.Open(PathOf("sparse.bin"), FileOpenMode::Write));
    ASSERT_TRUE(file.WriteAt(kFar, "far", 3));
    // WriteAt moves the position to the end of what it wrote, unlike ReadAt, which leaves it where
    // it was.
    EXPECT_EQ(file.GetPosition(), kFar + 3);
    ASSERT_TRUE(file.Close());
    EXPECT_EQ(GetFileLength(PathOf("sparse.bin")), kFar + 3);

    ASSERT_TRUE(file.Open(PathOf("sparse.bin"), FileOpenMode::Read));
    char buffer[8] = {};
    // The file ends at kFar + 3, so eight bytes asked from kFar - 2 give five: two zeros from the
    // unwritten gap, then "far". The explicit length below keeps the string from ending at the
    // first zero.
    EXPECT_EQ(file.ReadAt(kFar - 2, buffer, 8), 5);
    EXPECT_EQ(std::string(buffer, 5), std::string("\0\0far", 5));
    // The same offset cut to 32 bits would land in the zeros at its start.
    EXPECT_EQ(file.ReadAt(kFar & 0xFFFFFFFFu, buffer, 3), 3);
    EXPECT_EQ(std::string(buffer, 3), std::string("\0\0\0", 3));
    char range[3];
    EXPECT_TRUE(ReadFileRange(PathOf("sparse.bin"), range, kFar, 3));
    EXPECT_EQ(std::string(range, 3), "far");
}

TEST_F(FilesFile, OpenRetriesOnlyWhenAsked)
{
    File file;
    double start = MonotonicSeconds();
    EXPECT_FALSE(file.Open(PathOf("missing"), FileOpenMode::Read));
    // Without the flag a missing file fails at once. The limit lies well under the 0.75 s that the
    // retrying open must take, so the two cases cannot be confused.
    EXPECT_LT(MonotonicSeconds() - start, 0.15);
    start = MonotonicSeconds();
    // Starting from kOk shows that the failed open really stores its reason.
    FileOpenResult result = FileOpenResult::kOk;
    EXPECT_FALSE(file.Open(PathOf("missing"), FileOpenMode::Read, kFileFlagRetryOpen, &result));
    EXPECT_GE(MonotonicSeconds() - start, 0.75);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(result, FileOpenResult::kNotFound);
    // A later attempt that succeeds leaves no reason behind.
    Put(PathOf("present"), "x");
    EXPECT_TRUE(file.Open(PathOf("present"), FileOpenMode::Read, kFileFlagRetryOpen, &result));
    // The variable still held kNotFound from the call before, so this value must have been written
    // by the successful open.
    EXPECT_EQ(result, FileOpenResult::kOk);
}

TEST_F(FilesFile, WholeFileHelpers)
{
    Put(PathOf("empty"), "");
    // The starting text tells the two outcomes apart: success on an empty file clears the string,
    // while a failed read leaves it as it was.
    std::string text = "untouched";
    EXPECT_TRUE(ReadFileToString(text, PathOf("empty")));
    EXPECT_EQ(text, "");
    text = "untouched";
    EXPECT_FALSE(ReadFileToString(text, PathOf("missing")));
    EXPECT_EQ(text, "untouched");

    std::set<std::string> names;
    Put(PathOf("b"), "2");
    Put(PathOf("a"), "1");
    EXPECT_TRUE(ListDirectory(m_Folder, names));
    EXPECT_EQ(names, (std::set<std::string>{PathOf("a"), PathOf("b"), PathOf("empty")}));
    // A missing folder is no failure for ListDirectory, although Enumerate reports false for one.
    EXPECT_TRUE(ListDirectory(PathOf("missing"), names));
}

TEST_F(FilesFile, CreateDirectoryReportsOnlyRealFailures)
{
    ConsoleCapture console;
    Put(PathOf("file"), "x");
    // A file in the way makes the call fail without a message, and a folder that already exists
    // counts as success.
    EXPECT_FALSE(CreateDirectory(PathOf("file")));
    EXPECT_TRUE(CreateDirectory(m_Folder));
    EXPECT_EQ(console.Text(), "");
    EXPECT_FALSE(CreateDirectory(PathOf("missing/child")));
    // Text returns the whole capture, so the exact match also shows that nothing else was printed
    // before this message.
    EXPECT_EQ(console.Text(), "CreateDirectory '" + PathOf("missing/child") + "' failed: No such file or directory\n");

    ASSERT_TRUE(CreateDirectory(PathOf("a")));
    EXPECT_TRUE(GetFileSystem().CreateDirectoryRecursive(PathOf("a/b/c").c_str()));
    EXPECT_TRUE(IsDirectoryCreated(PathOf("a/b/c")));
    // A file in the path ends the recursion with true and without a folder, so this result alone
    // does not tell that the folder exists. CreateDirectoryAndParents below returns false when the
    // path itself is a file.
    EXPECT_TRUE(GetFileSystem().CreateDirectoryRecursive(PathOf("file/under/a/file").c_str()));
    EXPECT_FALSE(IsDirectoryCreated(PathOf("file/under")));

    EXPECT_TRUE(CreateDirectoryAndParents(PathOf("x/y/z")));
    EXPECT_TRUE(IsDirectoryCreated(PathOf("x/y/z")));
    EXPECT_FALSE(CreateDirectoryAndParents(PathOf("file")));
}
}  // namespace
