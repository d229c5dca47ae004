/*
 * Tests the handler for the local disk: open modes, seeking, failure reasons, deletion, listing
 * flags, symbolic links, locks and application folders. The fixture adds direct access to that
 * handler and a listing helper to the shared test folder, so a test can go through the registry or
 * call the handler itself. Several tests build links, permissions or locks with plain system calls
 * first, then check what the layer makes of them. The lock test starts a second process, and the
 * last one changes environment variables and puts them back.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/Files/AssetBundleFileSystem.h"
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LocalFileSystem.h"
#include "Runtime/Files/MemoryFileSystem.h"
#include "Runtime/Files/Tests/FilesTestFolder.h"

namespace
{
class FilesLocalFileSystem : public FilesTestFolder
{
protected:
    // Reaches the local handler without a path lookup, so a call made on it tests this handler
    // even for a path that another one would claim.
    LocalFileSystemiPhone& Local() { return *GetFileSystem().GetLocalFileSystem(); }

    // Lists a folder and returns sorted names relative to the test folder, because a directory
    // gives its entries in no fixed order. The path must lie inside that folder: with "/tmp/t" as
    // the folder, "/tmp/t/dir/inner" loses its first seven characters and becomes "dir/inner".
    std::vector<std::string> ListNames(const std::string& path, uint32_t flags, bool recursive = false)
    {
        dynamic_array<FileEntryInfo> list(kMemDynamicArray);
        EXPECT_TRUE(GetFileSystem().Enumerate(path.c_str(), list, recursive, flags));
        std::vector<std::string> names;
        for (const FileEntryInfo& info : list)
            names.push_back(std::string(info.m_Path).substr(m_Folder.size() + 1));
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(FilesLocalFileSystem, OpenModesAndReadsAtTheEnd)
{
    FileAccessor accessor;
    EXPECT_FALSE(accessor.OpenPath(PathOf("new").c_str(), FileOpenMode::Read, 0));
    // The failed open leaves the system's error number on the entry, where it can be read until
    // the accessor is used again.
    EXPECT_NE(accessor.GetEntry().GetError(), 0);
    ASSERT_TRUE(accessor.OpenPath(PathOf("new").c_str(), FileOpenMode::ReadWrite, 0));
    EXPECT_TRUE(IsFileCreated(PathOf("new")));
    uint64_t count = 0;
    EXPECT_TRUE(accessor.Write(3, "abc", &count));
    EXPECT_EQ(accessor.GetSize(), 3u);

    char buffer[4];
    // The write left the position at the end. Read reports a read of nothing as false, while
    // ReadAt below reports true with a count of 0, so callers of ReadAt have to look at the count.
    EXPECT_FALSE(accessor.Read(4, buffer, &count));
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(accessor.ReadAt(3, 4, buffer, &count));
    EXPECT_EQ(count, 0u);
    // Three bytes from offset 1 leave two, so a request for four succeeds with a count of 2.
    EXPECT_TRUE(accessor.ReadAt(1, 4, buffer, &count));
    EXPECT_EQ(std::string(buffer, count), "bc");
    EXPECT_TRUE(accessor.Close());
    // The file exists and could be opened, so the mode is the only reason for the refusal.
    EXPECT_FALSE(accessor.OpenPath(PathOf("new").c_str(), (FileOpenMode)4, 0));
}

TEST_F(FilesLocalFileSystem, SeekOriginsMoveFromStartCurrentAndEnd)
{
    Put(PathOf("file"), "0123456789");
    FileAccessor accessor;
    ASSERT_TRUE(accessor.OpenPath(PathOf("file").c_str(), FileOpenMode::Read, 0));
    FilePathEntry& entry = accessor.GetEntry();
    // Each step starts where the one before it left the stream.
    const struct
    {
        int64_t offset;
        SeekOrigin origin;
        uint64_t position;
    } steps[] = {
        {4, SeekOrigin::Begin, 4},    {2, SeekOrigin::Current, 6}, {-3, SeekOrigin::End, 7},
        {-2, SeekOrigin::Current, 5}, {1, (SeekOrigin)0, 1},       {3, (SeekOrigin)7, 3},
    };
    // In the ten-byte file the first four steps go to 4, then 4 + 2 = 6, then 10 - 3 = 7, then 7 -
    // 2 = 5. The last two pass the origin as a raw number and count from the start: they give 1
    // and 3, where counting from the current position would give 6 and 4.
    for (const auto& step : steps)
    {
        EXPECT_TRUE(Local().Seek(entry, step.offset, step.origin)) << step.offset;
        EXPECT_EQ(Local().Tell(entry), step.position) << step.offset;
    }
    char byte = 0;
    uint64_t count = 0;
    // The last step left the position at 3, and the content is its own index, so the byte read
    // must be '3'.
    EXPECT_TRUE(accessor.Read(1, &byte, &count));
    EXPECT_EQ(byte, '3');
    // The read moved the position to 4, so going back 20 would end before the start of the file
    // and is refused.
    EXPECT_FALSE(Local().Seek(entry, -20, SeekOrigin::Current));
    EXPECT_TRUE(accessor.Close());
    // Without an open stream Seek fails and Tell answers 0, so a position of 0 does not prove that
    // a file is open.
    EXPECT_FALSE(Local().Seek(entry, 0, SeekOrigin::Begin));
    EXPECT_EQ(Local().Tell(entry), 0u);
}

TEST_F(FilesLocalFileSystem, ConstantQueriesAnswerAlikeForEveryPath)
{
    std::string file = PathOf("file");
    Put(file, "x");
    // These two handlers are not mounted. They are called directly, and they also get entries for
    // paths that belong to another handler.
    MemoryFileSystem memory("mem:/");
    AssetBundleFileSystem archive("archive:/");
    const struct
    {
        FileSystemHandler* handler;
        bool query3;
    } handlers[] = {{&Local(), true}, {&memory, false}, {&archive, false}};
    for (const auto& h : handlers)
    {
        for (const char* path : {file.c_str(), "mem:/x", "archive:/x"})
        {
            FilePathEntry entry(path);
            EXPECT_FALSE(h.handler->ConstantQuery1(entry)) << h.handler->GetName() << " " << path;
            EXPECT_EQ(h.handler->ConstantQuery2(entry), 0u) << h.handler->GetName() << " " << path;
        }
        EXPECT_EQ(h.handler->ConstantQuery3(), h.query3) << h.handler->GetName();
        FileSystemQueryValue value = h.handler->ConstantQuery4();
        // The words are combined with a bitwise or, so one comparison shows that both are zero.
        EXPECT_EQ(value.m_Words[0] | value.m_Words[1], 0u) << h.handler->GetName();
        EXPECT_FALSE(h.handler->ConstantQuery5()) << h.handler->GetName();
    }
    // Pins the size of the answer, so a change to its layout that makes it larger or smaller shows
    // up here.
    EXPECT_EQ(sizeof(FileSystemQueryValue), 16u);
    EXPECT_EQ(Local().ConstantQuery6(), 0);
}

TEST_F(FilesLocalFileSystem, FailedOpensSayWhy)
{
    Put(PathOf("file"), "x");
    Put(PathOf("readonly"), "x");
    // Mode 0444 takes write permission from everyone, the owner included.
    ASSERT_EQ(chmod(PathOf("readonly").c_str(), 0444), 0);
    ASSERT_TRUE(CreateDirectory(PathOf("folder")));
    struct Case
    {
        std::string path;
        FileOpenMode mode;
        FileOpenResult result;
    };
    // A path below a plain file and a missing path fail in the system with different errors, yet
    // both must come out as kNotFound. In the long row the name alone is as long as the limit, so
    // with the folder in front it goes past it and no handler is bound.
    std::vector<Case> cases = {
        {PathOf("file"), FileOpenMode::Read, FileOpenResult::kOk},
        {PathOf("missing"), FileOpenMode::Read, FileOpenResult::kNotFound},
        {PathOf("file/below"), FileOpenMode::Read, FileOpenResult::kNotFound},
        {PathOf("no folder/new"), FileOpenMode::Write, FileOpenResult::kNotFound},
        {PathOf("folder"), FileOpenMode::Write, FileOpenResult::kIsDirectory},
        {PathOf("file"), (FileOpenMode)4, FileOpenResult::kInvalidMode},
        {PathOf(std::string(kMaxFilePathLength, 'x')), FileOpenMode::Read, FileOpenResult::kNoHandler},
    };
    // Permissions do not stop the superuser.
    if (geteuid() != 0)
        cases.push_back({PathOf("readonly"), FileOpenMode::Write, FileOpenResult::kAccessDenied});
    for (const Case& c : cases)
    {
        // The path is cut for the trace because one of the cases is longer than a record can hold.
        SCOPED_TRACE(c.path.substr(0, 80) + " mode " + std::to_string((int)c.mode));
        FileAccessor accessor;
        // No case expects kFailed, so a match shows that the open stored its result on success as
        // well as on failure.
        FileOpenResult result = FileOpenResult::kFailed;
        EXPECT_EQ(accessor.OpenPath(c.path.c_str(), c.mode, 0, &result), c.result == FileOpenResult::kOk);
        EXPECT_EQ(result, c.result);
    }
}

TEST_F(FilesLocalFileSystem, ParentPathAndLastComponent)
{
    struct Case
    {
        const char* path;
        bool found;
        const char* parent;
    };
    const Case cases[] = {
        {"/a/b/", true, "/a"}, {"/a", true, ""}, {"a\\b", true, "a"}, {"name", false, "-"}, {"/", false, "-"},
    };
    for (const Case& c : cases)
    {
        // The dash shows whether the output was touched. "/a" has a parent that is empty, which
        // counts as found, while "name" and "/" have none and must leave the dash in place. For
        // "/a/b/" the trailing slash is ignored, giving "/a".
        std::string parent = "-";
        EXPECT_EQ(Local().GetParentPath(c.path, parent), c.found) << c.path;
        EXPECT_EQ(parent, c.parent) << c.path;
    }
    // A path without a separator is its own last component, and a backslash separates just as a
    // slash does.
    EXPECT_STREQ(Local().GetLastComponent("name"), "name");
    EXPECT_STREQ(Local().GetLastComponent("a\\b"), "b");
    EXPECT_STREQ(Local().GetLastComponent("a/b"), "b");
}

TEST_F(FilesLocalFileSystem, DeleteNeverFollowsSymbolicLinks)
{
    ASSERT_TRUE(CreateDirectory(PathOf("outside")));
    Put(PathOf("outside/kept"), "k");
    ASSERT_TRUE(CreateDirectory(PathOf("tree")));
    ASSERT_TRUE(CreateDirectory(PathOf("tree/sub")));
    Put(PathOf("tree/sub/file"), "f");
    ASSERT_EQ(symlink(PathOf("outside").c_str(), PathOf("tree/link").c_str()), 0);
    // One link sits inside the tree and one beside it, so deletion meets a link both on its way
    // down and as the entry it was given.
    ASSERT_EQ(symlink(PathOf("outside").c_str(), PathOf("toplink").c_str()), 0);

    // Without the recursive flag a folder that has content is refused, and nothing inside it may
    // be gone afterwards.
    EXPECT_FALSE(DeleteEntry(FilePathEntry(PathOf("tree")), false));
    EXPECT_TRUE(IsFileCreated(PathOf("tree/sub/file")));

    // A link to a folder goes, the folder and its contents stay.
    EXPECT_TRUE(DeleteEntry(FilePathEntry(PathOf("toplink")), true));
    EXPECT_TRUE(IsFileCreated(PathOf("outside/kept")));
    EXPECT_TRUE(DeletePath(PathOf("tree")));
    EXPECT_FALSE(IsDirectoryCreated(PathOf("tree")));
    EXPECT_TRUE(IsFileCreated(PathOf("outside/kept")));
}

TEST_F(FilesLocalFileSystem, EnumerateFlagsAndRecursion)
{
    Put(PathOf(".hidden"), "h");
    Put(PathOf("plain"), "p");
    ASSERT_TRUE(CreateDirectory(PathOf(".hiddendir")));
    ASSERT_TRUE(CreateDirectory(PathOf("dir")));
    Put(PathOf("dir/inner"), "i");

    // Files and folders have separate flags, so both are needed to leave out everything that
    // starts with a dot.
    EXPECT_EQ(ListNames(m_Folder, SkipHiddenFiles | SkipHiddenDirectories), (std::vector<std::string>{"dir", "plain"}));
    // Only files are affected by this flag: "plain" goes, while the visible folder and both hidden
    // entries stay.
    EXPECT_EQ(ListNames(m_Folder, SkipVisibleFiles), (std::vector<std::string>{".hidden", ".hiddendir", "dir"}));
    // SkipDotNames drops hidden files and hidden folders alike, and the second flag takes "dir"
    // away, which leaves one name.
    EXPECT_EQ(ListNames(m_Folder, SkipDotNames | SkipVisibleDirectories), (std::vector<std::string>{"plain"}));
    EXPECT_EQ(ListNames(m_Folder, SkipHiddenDirectories, true),
              (std::vector<std::string>{".hidden", "dir", "dir/inner", "plain"}));

    dynamic_array<FileEntryInfo> list(kMemDynamicArray);
    EXPECT_FALSE(GetFileSystem().Enumerate(PathOf("missing").c_str(), list, false, 0));
}

TEST_F(FilesLocalFileSystem, LinksBackToAParentAreListedLockCheckedAndCopiedButNeverFollowed)
{
    // Two links back to the parent: followed, the tree has about 2^40 paths.
    ASSERT_TRUE(CreateDirectory(PathOf("tree")));
    Put(PathOf("tree/file"), "f");
    // A relative link is resolved from the folder that holds it, so ".." is the test folder, which
    // contains the tree again. The next link leads straight back to the tree by its absolute path.
    ASSERT_EQ(symlink("..", PathOf("tree/up").c_str()), 0);
    ASSERT_EQ(symlink(PathOf("tree").c_str(), PathOf("tree/self").c_str()), 0);
    ASSERT_EQ(symlink(PathOf("tree/file").c_str(), PathOf("tree/filelink").c_str()), 0);

    dynamic_array<FileEntryInfo> list(kMemDynamicArray);
    ASSERT_TRUE(GetFileSystem().Enumerate(PathOf("tree").c_str(), list, true, 0));
    std::vector<std::string> links;
    for (const FileEntryInfo& info : list)
    {
        if (info.m_IsSymLink)
            links.push_back(info.m_Path);
    }
    std::sort(links.begin(), links.end());
    EXPECT_EQ(links, (std::vector<std::string>{PathOf("tree/filelink"), PathOf("tree/self"), PathOf("tree/up")}));
    // The entries are the file and the three links. Following a folder link even once would add
    // more.
    EXPECT_EQ(list.size(), 4u);

    // The lock check walks the folder as well, so it too has to stop at the links to come to an
    // end.
    EXPECT_FALSE(IsPathLocked(PathOf("tree")));

    ASSERT_TRUE(Copy(FilePathEntry(PathOf("tree")), FilePathEntry(PathOf("copy"))));
    EXPECT_EQ(ListNames(PathOf("copy"), 0, true),
              (std::vector<std::string>{"copy/file", "copy/filelink", "copy/self", "copy/up"}));
    // The folder links are copied as links; a link to a file as its bytes.
    struct stat status;
    // lstat looks at the link itself. stat would follow it and describe the folder behind it.
    ASSERT_EQ(lstat(PathOf("copy/up").c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    ASSERT_EQ(lstat(PathOf("copy/self").c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    EXPECT_EQ(Get(PathOf("copy/filelink")), "f");

    // Into a handler without links, a folder link brings nothing.
    ASSERT_TRUE(Copy(FilePathEntry(PathOf("tree")), FilePathEntry("mem:/tree")));
    // This test does not mount the memory handler itself, a "mem:" path reaches it all the same.
    EXPECT_EQ(Get("mem:/tree/file"), "f");
    EXPECT_FALSE(IsDirectoryCreated("mem:/tree/up"));
}

TEST_F(FilesLocalFileSystem, LockHeldByAnotherProcessIsSeen)
{
    Put(PathOf("locked"), "x");
    EXPECT_FALSE(IsPathLocked(PathOf("locked")));
    EXPECT_FALSE(IsPathLocked(PathOf("missing")));

    // Two pipes keep the processes in step. The child writes to the first once it has tried to
    // take the lock, then waits on the second until the parent has made its checks.
    int ready[2];
    int release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    // The string is built before the fork, because building it in the child could allocate memory,
    // which is not allowed there.
    std::string path = PathOf("locked");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // Only async-signal-safe calls between fork and _exit.
        int descriptor = open(path.c_str(), O_RDONLY);
        // The byte carries the outcome: 'n' stops the parent at its assertion, so the lock checks
        // never run without a lock being held.
        char byte = descriptor >= 0 && flock(descriptor, LOCK_EX) == 0 ? 'y' : 'n';
        (void)!write(ready[1], &byte, 1);
        (void)!read(release[0], &byte, 1);
        // _exit leaves without running exit handlers or flushing the stdio buffers inherited from
        // the parent, and it keeps the child from running on into the test. The open descriptor
        // closes with the process, which releases the lock.
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'y');
    EXPECT_TRUE(IsPathLocked(path));
    // A folder is locked when anything inside it is.
    EXPECT_TRUE(IsPathLocked(m_Folder));

    ASSERT_EQ(write(release[1], &byte, 1), 1);
    int status = 0;
    // The lock is gone only when the child has ended, so the two checks below would race with it
    // without this wait.
    waitpid(child, &status, 0);
    for (int descriptor : {ready[0], ready[1], release[0], release[1]})
        close(descriptor);
    EXPECT_FALSE(IsPathLocked(path));
    EXPECT_FALSE(IsPathLocked(m_Folder));

    // The superuser can open a file whatever its mode, so the check makes sense for other users
    // only.
    if (geteuid() != 0)
    {
        // A file that cannot be opened for reading counts as held.
        chmod(path.c_str(), 0);
        EXPECT_TRUE(IsPathLocked(path));
    }
}

TEST_F(FilesLocalFileSystem, FlagsLinksAndTimes)
{
    Put(PathOf("file"), "x");
    // Only the return values are checked here, the flags are not read back from the file.
    EXPECT_TRUE(SetPathFlags(PathOf("file"), 0x2, 0x2));
    EXPECT_TRUE(SetPathFlags(PathOf("file"), 0x1, 0x1));
    EXPECT_TRUE(SetPathFlags(PathOf("file"), 0x8, 0));

    ASSERT_EQ(symlink("file", PathOf("link").c_str()), 0);
    FilePathEntry target;
    // The target comes back as the link stores it, so it is the relative "file" and not joined to
    // the link's folder. A path that is no link resolves to itself.
    EXPECT_TRUE(Local().ResolveLink(FilePathEntry(PathOf("link")), target));
    EXPECT_STREQ(target.GetPath(), "file");
    EXPECT_TRUE(Local().ResolveLink(FilePathEntry(PathOf("file")), target));
    EXPECT_EQ(std::string(target.GetPath()), PathOf("file"));

    struct stat status;
    ASSERT_EQ(stat(PathOf("file").c_str(), &status), 0);
    // The handler keeps the seconds in 32 bits, so the system's value is cut the same way before
    // the comparison.
    EXPECT_EQ(Local().GetModificationTime(FilePathEntry(PathOf("file"))).m_Seconds, (uint32_t)status.st_mtime);
    EXPECT_TRUE(Local().GetModificationTime(FilePathEntry(PathOf("missing"))).IsCleared());
    EXPECT_FALSE(Local().CanAccess(FilePathEntry(PathOf("file")), 1));
    EXPECT_TRUE(Local().CanAccess(FilePathEntry(PathOf("file")), 0));
}

TEST_F(FilesLocalFileSystem, ApplicationFoldersComeFromTheShell)
{
    std::string bundle = Local().GetBundlePath();
    EXPECT_FALSE(bundle.empty());
    EXPECT_EQ(Local().GetDataPath(), bundle + "/Data");
    EXPECT_EQ(Local().GetManagedPath(), bundle + "/Data/Managed");
    // The error text is the system's reason for the last failed creation.
    EXPECT_FALSE(Local().MakeDirectory(FilePathEntry(PathOf("missing/child"))));
    EXPECT_EQ(Local().GetLastErrorText(), "No such file or directory");

    const char* savedHome = getenv("HOME");
    const char* savedConfig = getenv("XDG_CONFIG_HOME");
    // setenv and unsetenv may invalidate what getenv returned, so the values are copied first.
    // After that the pointers only tell whether a variable was set at all.
    std::string home = savedHome != nullptr ? savedHome : "";
    std::string config = savedConfig != nullptr ? savedConfig : "";
    setenv("XDG_CONFIG_HOME", m_Folder.c_str(), 1);
    EXPECT_EQ(Local().GetUserConfigFolder(), PathOf("vantu"));
    // Nothing here created this folder beforehand, so asking for the configuration folder has to
    // create it.
    EXPECT_TRUE(IsDirectoryCreated(PathOf("vantu")));
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("HOME");
    // With neither variable set there is no place to build on, and the answer is an empty string.
    EXPECT_EQ(Local().GetUserConfigFolder(), "");
    // Both variables are unset at this point, so one that was missing before the test simply stays
    // missing.
    if (savedHome != nullptr)
        setenv("HOME", home.c_str(), 1);
    if (savedConfig != nullptr)
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
}
}  // namespace
