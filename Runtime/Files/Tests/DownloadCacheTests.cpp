/*
 * Checks a download cache on real folders: how entry and cache "__info" files are read and
 * written, how old entries expire, how space is freed oldest first, and how temp folders become
 * entries. Each test gets its own cache root and a clock fixed at kNow, so expiry limits and
 * written times can be compared exactly. Most tests write entry folders to disk, open a cache on
 * "Shared", then compare its index order and byte count with what is left on disk. Where the index
 * is built from the folder, WaitForIndex comes before those checks. The last test forks a process
 * to hold a lock, so it needs POSIX pipes and flock.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "Runtime/Files/DownloadCache.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/Files/Tests/FilesTestFolder.h"

namespace
{
const int64_t kNow = 2000000000;
// The indexing test pins this value: it expects the cache's info to hold kNow + kDelay =
// 2012960000, so the delay must be 12960000. Changing the default means changing that literal too.
const int64_t kDelay = DownloadCache::kDefaultExpirationDelay;

// A plain function, because SetTimeSource is handed it by name as the clock.
int64_t FixedNow()
{
    return kNow;
}

// A cache root in the test's folder and a fixed clock.
class FilesDownloadCache : public FilesTestFolder
{
protected:
    void SetUp() override
    {
        // The base comes first because the cache root is a path inside the folder it sets up.
        FilesTestFolder::SetUp();
        SetCacheRoot(PathOf("root"));
        DownloadCache::SetTimeSource(FixedNow);
    }
    void TearDown() override
    {
        // The time source is set on the class, not on one cache object, so a fixed clock left in
        // place would reach later tests.
        DownloadCache::SetTimeSource(nullptr);
        FilesTestFolder::TearDown();
    }

    std::string Shared() const { return PathOf("root/Shared"); }

    // An entry folder holding one file of size bytes and an "__info" of the time.
    std::string MakeEntry(const std::string& name, int64_t time, size_t size)
    {
        std::string folder = JoinPath(Shared(), name);
        EXPECT_TRUE(CreateDirectoryAndParents(folder));
        Put(JoinPath(folder, "data"), std::string(size, 'x'));
        EXPECT_GT(DownloadCache::WriteInfo(folder, {"data"}, time), 0u);
        return folder;
    }

    // Gives the folder names in index order, front first, which is also the order in which
    // FreeSpace considers entries for deletion.
    static std::vector<std::string> Order(DownloadCache& cache)
    {
        std::vector<std::string> names;
        for (const CacheEntry& entry : cache.GetEntries())
            names.push_back(PathLastComponent(entry.path));
        return names;
    }
};

// One "__info" text with what ReadInfo must return and leave behind. A time of -7 means the output
// was never written, since the test sets it to -7 before each call.
struct InfoCase
{
    const char* text;
    bool result;
    int64_t time;
    std::vector<std::string> names;
};

TEST_F(FilesDownloadCache, ReadInfoAcceptsOnlyWellFormedEntryInfos)
{
    // The lines are a first line that must be -1, the time, the name count, then the names; blank
    // lines are skipped. The time is stored as soon as its line is read, so a later refusal still
    // leaves 100, while a bad first line leaves -7. Fewer names than the count fail, extra ones
    // are ignored. 4294967396 is 2^32 + 100 and comes back as 100. Absolute names and names with a
    // ".." component are refused, but "a..b" is an ordinary name.
    const InfoCase kCases[] = {
        {"-1\n100\n2\na\nb\n", true, 100, {"a", "b"}},
        {"0\n100\n1\na\n", false, -7, {}},
        {"5\n100\n1\na\n", false, -7, {}},
        {"\n-1\n\n100\n\n\n2\na\n\nb", true, 100, {"a", "b"}},
        {"-1\n100\n2\na\n", false, 100, {}},
        {"-1\n100\n2\na\nb\nc\n", true, 100, {"a", "b"}},
        {"-1\n100\n", false, 100, {}},
        {"-1\n", false, -7, {}},
        {"", false, -7, {}},
        {"-1\n100\n0\n", false, 100, {}},
        {"-1\n100\n0\nextra\n", true, 100, {}},
        {"-1\n4294967396\n1\na\n", true, 100, {"a"}},
        {"-1\n100\n2000000000\na\n", false, 100, {}},
        {"-1\n100\n1\nsub/a..b\n", true, 100, {"sub/a..b"}},
        {"-1\n100\n2\n/etc/passwd\nb\n", false, 100, {}},
        {"-1\n100\n1\n../x\n", false, 100, {}},
        {"-1\n100\n1\na/../../x\n", false, 100, {}},
        {"-1\n100\n1\na/..\n", false, 100, {}},
    };
    std::string folder = PathOf("entry");
    ASSERT_TRUE(CreateDirectory(folder));
    for (const InfoCase& c : kCases)
    {
        SCOPED_TRACE(c.text);
        Put(JoinPath(folder, "__info"), c.text);
        // Both outputs start with marker values, so the checks can tell an output that was not
        // touched from one that was cleared or filled.
        int64_t time = -7;
        std::vector<std::string> names = {"stale"};
        EXPECT_EQ(DownloadCache::ReadInfo(folder, &time, &names), c.result);
        EXPECT_EQ(time, c.time);
        // A refused list is left empty, or untouched when the file ended
        // before its count.
        if (c.result)
            EXPECT_EQ(names, c.names);
        else
            EXPECT_TRUE(names.empty() || names == std::vector<std::string>{"stale"});
    }
    // Without a name list only the first three lines count.
    Put(JoinPath(folder, "__info"), "-1\n100\n2\na\n");
    // The same text fails in the table above, where a list is asked for and its second name is not
    // there.
    EXPECT_TRUE(DownloadCache::ReadInfo(folder, nullptr, nullptr));
    Put(JoinPath(folder, "__info"), "-1\n100\n0\n");
    EXPECT_TRUE(DownloadCache::ReadInfo(folder, nullptr, nullptr));
    EXPECT_FALSE(DownloadCache::ReadInfo(PathOf("missing"), nullptr, nullptr));
}

TEST_F(FilesDownloadCache, WriteInfoWritesTheLinesItReadsBack)
{
    std::string folder = PathOf("entry");
    ASSERT_TRUE(CreateDirectory(folder));
    // The return value is the number of bytes written: 3 + 5 + 2 + 6 + 11 = 27 for these five
    // lines, newlines included. A folder that does not exist gives 0.
    EXPECT_EQ(DownloadCache::WriteInfo(folder, {"CAB-1", "CAB-1.resS"}, 1234), 27u);
    EXPECT_EQ(Get(JoinPath(folder, "__info")), "-1\n1234\n2\nCAB-1\nCAB-1.resS\n");
    // Takes its time from the fixed clock, hence the ten digits of kNow: 3 + 11 + 2 = 16 bytes.
    EXPECT_EQ(DownloadCache::WriteInfoNow(folder, {}), 16u);
    EXPECT_EQ(Get(JoinPath(folder, "__info")), "-1\n2000000000\n0\n");
    EXPECT_EQ(DownloadCache::WriteInfo(PathOf("missing"), {"a"}, 1), 0u);
}

TEST_F(FilesDownloadCache, IndexingSizesEntriesAndDeletesOnlyThoseBeyondTheExpiry)
{
    // One second separates the first two entries: an age of kDelay + 1 is expired, an age of
    // exactly kDelay is kept.
    std::string expired = MakeEntry("expired", kNow - kDelay - 1, 100);
    std::string edge = MakeEntry("edge", kNow - kDelay, 200);
    std::string fresh = MakeEntry("fresh", kNow - 5, 300);
    std::string unreadable = MakeEntry("unreadable", kNow - kDelay - 100, 400);
    // Overwrites the good info with one whose first line is 0, which ReadInfo refuses. The time in
    // MakeEntry was past the expiry, so the folder survives only because that time can no longer
    // be read.
    Put(JoinPath(unreadable, "__info"), "0\n5\n1\ndata\n");
    // A plain file beside the entry folders must not appear in the index or in the byte count.
    Put(JoinPath(Shared(), "loose-file"), "not an entry");

    DownloadCache cache;
    cache.SetMaximumBytes(INT64_MAX);
    cache.Open("Shared", true);
    cache.WaitForIndex();
    EXPECT_TRUE(cache.IsIndexReady());

    EXPECT_FALSE(IsDirectoryCreated(expired));
    // The unreadable info gives time 0: first to go, never expired.
    EXPECT_EQ(Order(cache), (std::vector<std::string>{"unreadable", "edge", "fresh"}));
    int64_t infos = (int64_t)(GetFileLength(JoinPath(edge, "__info")) + GetFileLength(JoinPath(fresh, "__info")) +
                              GetFileLength(JoinPath(unreadable, "__info")));
    // 200 + 300 + 400 = 900 data bytes of the three entries left; the expired one's 100 are not
    // counted.
    EXPECT_EQ(cache.GetUsedBytes(), 900 + infos);
    // The cache's info: expiry now plus the delay, format 1, oldest time 0.
    EXPECT_EQ(Get(JoinPath(Shared(), "__info")), "2012960000\n1\n0\n");

    // Opening again indexes afresh: nothing is counted twice.
    cache.Open("Shared", true);
    cache.WaitForIndex();
    EXPECT_EQ(Order(cache), (std::vector<std::string>{"unreadable", "edge", "fresh"}));
    EXPECT_EQ(cache.GetUsedBytes(), 900 + infos);

    // A second opening takes its expiry from that info.
    Put(JoinPath(Shared(), "__info"), "12345\n1\n0\n");
    DownloadCache again;
    // Opened with false, the cache is ready at once with an empty index, although entry folders
    // exist on disk.
    again.Open("Shared", false);
    EXPECT_TRUE(again.IsIndexReady());
    EXPECT_EQ(again.GetExpiry(), 12345);
    EXPECT_TRUE(again.GetEntries().empty());
}

TEST_F(FilesDownloadCache, ReadCacheInfoNeedsFormatOneForTheOldestTime)
{
    struct Case
    {
        const char* text;
        bool result;
        int64_t expiry;
        int64_t oldest;
    };
    // The expiry is stored before the format is looked at, so it reads 77 even where the result is
    // false. A lone expiry line is accepted and leaves the oldest time at -1. Format 0 is refused,
    // as is a format with no time after it; format 2 is accepted like 1.
    const Case kCases[] = {
        {"77\n1\n5\n", true, 77, 5}, {"77\n", true, 77, -1}, {"77\n0\n5\n", false, 77, -1},
        {"77\n1\n", false, 77, -1},  {"", false, -1, -1},    {"\n\n77\n\n2\n\n9\n", true, 77, 9},
    };
    std::string folder = PathOf("cache");
    ASSERT_TRUE(CreateDirectory(folder));
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.text);
        Put(JoinPath(folder, "__info"), c.text);
        int64_t expiry = -1, oldest = -1;
        EXPECT_EQ(DownloadCache::ReadCacheInfo(folder, &expiry, &oldest), c.result);
        EXPECT_EQ(expiry, c.expiry);
        EXPECT_EQ(oldest, c.oldest);
    }
}

TEST_F(FilesDownloadCache, FreeSpaceEvictsOldestFirstAndSkipsEntriesInUse)
{
    DownloadCache cache;
    // The four entries added below at 250 each fill this limit exactly, so any request above zero
    // has to delete something.
    cache.SetMaximumBytes(1000);
    cache.Open("Shared", false);
    std::string a = MakeEntry("a", kNow - 30, 10);
    std::string b = MakeEntry("b", kNow - 20, 10);
    std::string c = MakeEntry("c", kNow - 10, 10);
    std::string d = MakeEntry("d", kNow - 5, 10);
    // Added out of time order: the index sorts by time.
    for (const std::string& folder : {c, a, d, b})
        cache.AddEntry(folder, 250);
    EXPECT_EQ(Order(cache), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(cache.GetUsedBytes(), 1000);

    // b is locked in the index, c is held open by a reader.
    cache.LockEntry(b);
    EXPECT_TRUE(cache.IsLocked(b));
    // Lives until the end of the test, so c cannot be deleted in any of the steps below.
    CacheEntryLock reader(c, {"data"});
    ASSERT_TRUE(reader.IsHeld());

    EXPECT_TRUE(cache.FreeSpace(0));
    EXPECT_TRUE(IsDirectoryCreated(a));
    // Room for 500 under a limit of 1000 means at most 500 used. Deleting a leaves 750, b and c
    // are passed over, and deleting d leaves 500.
    EXPECT_TRUE(cache.FreeSpace(500));
    EXPECT_EQ(Order(cache), (std::vector<std::string>{"b", "c"}));
    EXPECT_FALSE(IsDirectoryCreated(a));
    EXPECT_FALSE(IsDirectoryCreated(d));
    EXPECT_EQ(cache.GetUsedBytes(), 500);
    // One byte more would need b or c to go. Neither can, so the call fails and the count stays as
    // it was.
    EXPECT_FALSE(cache.FreeSpace(501));
    EXPECT_EQ(cache.GetUsedBytes(), 500);

    // Once unlocked, b goes; a folder already gone leaves the index untouched.
    cache.UnlockEntry(b);
    EXPECT_FALSE(cache.IsLocked(b));
    // Needs the use to fall to 250, which deleting b alone achieves.
    EXPECT_TRUE(cache.FreeSpace(750));
    EXPECT_EQ(Order(cache), (std::vector<std::string>{"c"}));

    // A limit below what is used is no room at all.
    cache.SetMaximumBytes(100);
    EXPECT_FALSE(cache.FreeSpace(1));
}

TEST_F(FilesDownloadCache, AnUnlimitedCacheFreesSpaceWithoutDeleting)
{
    DownloadCache cache;
    cache.SetMaximumBytes(INT64_MAX);
    cache.Open("Shared", false);
    std::string a = MakeEntry("a", kNow - 30, 10);
    cache.AddEntry(a, 1 << 30);
    // With a limit of INT64_MAX, 2^30 used and 2^40 wanted fit together. UINT64_MAX is more than
    // the limit itself and fails even here.
    EXPECT_TRUE(cache.FreeSpace(1ull << 40));
    EXPECT_TRUE(IsDirectoryCreated(a));
    EXPECT_FALSE(cache.FreeSpace(UINT64_MAX));
}

TEST_F(FilesDownloadCache, TouchingMovesAnEntryBehindEarlierTimes)
{
    DownloadCache cache;
    cache.SetMaximumBytes(INT64_MAX);
    cache.Open("Shared", false);
    for (const char* name : {"a", "b", "c"})
        cache.AddEntry(MakeEntry(name, kNow - 30, 1), 1);
    // The time does not change, yet the entry moves: among equal times the one touched last goes
    // to the back. A later time then puts c last, and touching an unknown path changes nothing.
    cache.TouchEntry(JoinPath(Shared(), "a"), kNow - 30);
    EXPECT_EQ(Order(cache), (std::vector<std::string>{"b", "c", "a"}));
    cache.TouchEntry(JoinPath(Shared(), "c"), kNow);
    cache.TouchEntry(JoinPath(Shared(), "unknown"), 0);
    EXPECT_EQ(Order(cache), (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(cache.GetEntries().back().time, kNow);
    EXPECT_EQ(cache.GetUsedBytes(), 3);
}

TEST_F(FilesDownloadCache, SizesAboveFourGiBAreCountedWhole)
{
    std::string folder = MakeEntry("big", kNow, 0);
    // 5368709123 bytes; a 32-bit count would keep only 1073741827 of them.
    const off_t kBig = (5ll << 30) + 3;
    ASSERT_TRUE(CreateDirectory(JoinPath(folder, "sub")));
    int descriptor = open(JoinPath(folder, "sub/sparse").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(descriptor, 0);
    // Extends the file without writing data, so the test needs no 5 GiB of disk on file systems
    // with sparse files.
    ASSERT_EQ(ftruncate(descriptor, kBig), 0);
    close(descriptor);
    // A link out of the entry is not followed.
    ASSERT_EQ(symlink("/usr", JoinPath(folder, "link").c_str()), 0);

    uint64_t info = GetFileLength(JoinPath(folder, "__info"));
    EXPECT_EQ(GetFolderSize(folder), (uint64_t)kBig + info);
    // Only a folder has a size here: a path to a file gives 0, like a missing one.
    EXPECT_EQ(GetFolderSize(JoinPath(folder, "__info")), 0u);
    EXPECT_EQ(GetFolderSize(PathOf("missing")), 0u);

    DownloadCache cache;
    cache.SetMaximumBytes(INT64_MAX);
    cache.Open("Shared", true);
    cache.WaitForIndex();
    EXPECT_EQ(cache.GetUsedBytes(), (int64_t)kBig + (int64_t)info);
}

TEST_F(FilesDownloadCache, PathsTempFoldersAndMovingIntoPlace)
{
    EXPECT_EQ(GetCachePath("", false), PathOf("root"));
    EXPECT_EQ(GetCachePath("Shared/x", false), PathOf("root/Shared/x"));
    EXPECT_FALSE(IsDirectoryCreated(PathOf("root/Shared/x")));
    // Only the call with true creates the folder, parents included; the one before it just builds
    // the path.
    EXPECT_EQ(GetCachePath("Shared/x", true), PathOf("root/Shared/x"));
    EXPECT_TRUE(IsDirectoryCreated(PathOf("root/Shared/x")));

    DownloadCache cache;
    cache.Open("Shared", false);
    EXPECT_EQ(cache.GetPath("", false), Shared());
    EXPECT_EQ(cache.GetPath("entry", false), JoinPath(Shared(), "entry"));

    std::string temp = CreateCacheTempFolder();
    ASSERT_FALSE(temp.empty());
    EXPECT_TRUE(IsDirectoryCreated(temp));
    EXPECT_EQ(PathDirectory(temp), PathOf("root/Temp"));
    std::string name = PathLastComponent(temp);
    EXPECT_EQ(name.size(), 32u);
    EXPECT_EQ(name.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(CreateCacheTempFolder(), temp);

    Put(JoinPath(temp, "file"), "bytes");
    std::string target = JoinPath(Shared(), "entry");
    EXPECT_TRUE(MoveIntoCache(temp, target));
    EXPECT_EQ(Get(JoinPath(target, "file")), "bytes");
    // An existing folder is never replaced.
    std::string second = CreateCacheTempFolder();
    // A refused move leaves its source in place, so the caller still has the temp folder to use or
    // delete.
    EXPECT_FALSE(MoveIntoCache(second, target));
    EXPECT_TRUE(IsDirectoryCreated(second));
    EXPECT_EQ(GetCacheRoot(), PathOf("root"));
}

TEST_F(FilesDownloadCache, EntryNamesIgnoreTheQueryAndAllButTheLastComponent)
{
    // The two numbers are part of the name and their order counts: 1, 2 and 2, 1 give different
    // names. Host, scheme and directory do not, so two servers offering the same file name and
    // numbers share an entry.
    std::string name = DownloadCache::MakeEntryName("http://a.example/x/level.bundle?v=1", 1, 2);
    EXPECT_EQ(name, DownloadCache::MakeEntryName("https://b.example/level.bundle", 1, 2));
    EXPECT_NE(name, DownloadCache::MakeEntryName("https://b.example/level.bundle", 2, 1));
    EXPECT_EQ(name.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(name.size(), 40u);
}

// The start-up clean-up leaves a Temp folder whose writer (another process)
// still holds its lock, and deletes the others.
TEST_F(FilesDownloadCache, StartUpCleansTempFoldersNobodyHolds)
{
    std::string held = CreateCacheTempFolder();
    std::string abandoned = CreateCacheTempFolder();
    std::string unlocked = CreateCacheTempFolder();
    // A lock file alone does not protect a folder; it must be locked by a living process.
    Put(JoinPath(abandoned, "__lock"), "");
    Put(JoinPath(held, "part"), "1");

    int ready[2], release[2];
    // The pipes order the two processes: ready tells the parent that the lock is taken, release
    // keeps the child alive and holding it.
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    std::string lockPath = JoinPath(held, "__lock");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // The child must drop its own copy of the write end, or its read below would never see the
        // end of the pipe when the parent closes its copy.
        close(release[1]);
        int descriptor = open(lockPath.c_str(), O_WRONLY | O_CREAT, 0644);
        char byte = (descriptor >= 0 && flock(descriptor, LOCK_EX) == 0) ? 1 : 0;
        if (write(ready[1], &byte, 1) != 1)
            _exit(1);
        ssize_t ignored = read(release[0], &byte, 1);
        // _exit skips the test framework's and the parent's exit handlers in the child. The kernel
        // drops the flock when the process ends.
        _exit(ignored >= 0 ? 0 : 1);
    }
    // With this end closed, a child that dies early makes the read below return 0 instead of
    // blocking forever.
    close(ready[1]);
    close(release[0]);
    char locked = 0;
    // Waits for the child's byte, so the clean-up in Init cannot run before the lock is held.
    ASSERT_EQ(read(ready[0], &locked, 1), 1);
    ASSERT_EQ(locked, 1);

    GetDownloadCacheManager().Init();
    DownloadCache& shared = GetDownloadCacheManager().GetCurrentCache();
    shared.WaitForIndex();
    EXPECT_EQ(shared.GetName(), "Shared");
    EXPECT_EQ(shared.GetMaximumBytes(), INT64_MAX);
    EXPECT_TRUE(IsDirectoryCreated(held));
    EXPECT_FALSE(IsDirectoryCreated(abandoned));
    EXPECT_FALSE(IsDirectoryCreated(unlocked));

    // Ends the child's read with end of file. Waiting for its exit then guarantees the lock is
    // gone before the second clean-up, which must now delete the folder.
    close(release[1]);
    int status = 0;
    waitpid(child, &status, 0);
    close(ready[0]);
    CleanCacheTempFolders();
    EXPECT_FALSE(IsDirectoryCreated(held));
}
}  // namespace
