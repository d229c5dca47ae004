/*
 * Runs UserDefaults against real files and judges it by what is left on disk and what it logs. The
 * fixture supplies a configuration folder and routes log entries through s_Entries into its own
 * m_Log. A typical test writes a file, constructs a store on it, changes something, and lets
 * Synchronize or the destructor write. The result is then read back through DecodeUserDefaults or
 * a second store. Since the destructor writes too, the inner scopes decide when a file is final
 * and how many errors have been logged.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/Tests/ScopedConfigFolder.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Runtime/Jobs/Thread.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
using Foundation::DecodeUserDefaults;
using Foundation::EncodeUserDefaults;
using Foundation::UserDefaults;
using Foundation::UserDefaultsMap;
using Foundation::UserDefaultsValue;

struct LoggedEntry
{
    std::string text;
    int mode;
};
// The log callback is a plain function and cannot carry the fixture, so the running test's log is
// reached through this pointer. It is null outside SetUp and TearDown.
std::vector<LoggedEntry>* s_Entries = nullptr;

void RecordEntry(const std::string& entry, int, const char*, int, int mode, int, int, void*)
{
    if (s_Entries != nullptr)
        s_Entries->push_back({entry, mode});
}

// A file that cannot be opened reads as empty, the same as an empty file.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stream is a temporary, so it is flushed and closed by the end of the statement and the file
// is complete on return.
void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

ino_t InodeOf(const std::string& path)
{
    // Zeroed first, so that a failed stat gives inode 0 instead of a stray value.
    struct stat info = {};
    stat(path.c_str(), &info);
    return info.st_ino;
}

// While it lives, files may grow to 4 KiB only, as on a full disk: a write
// past that fails part way with EFBIG.
class ScopedFullDisk
{
public:
    ScopedFullDisk()
    {
        getrlimit(RLIMIT_FSIZE, &m_Saved);
        struct rlimit limited = m_Saved;
        // Lowers the soft limit only; the hard limit stays, so the destructor may raise the soft
        // one again without privileges.
        limited.rlim_cur = 4096;
        // The default action of SIGXFSZ ends the process. With the signal ignored, the write
        // returns EFBIG instead.
        m_PreviousHandler = signal(SIGXFSZ, SIG_IGN);
        m_Limited = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~ScopedFullDisk()
    {
        // The limit goes first and the handler second, so that no write can meet the limit while
        // the signal is deadly again.
        setrlimit(RLIMIT_FSIZE, &m_Saved);
        signal(SIGXFSZ, m_PreviousHandler);
    }
    // A copy would restore the limit a second time, at the wrong moment.
    ScopedFullDisk(const ScopedFullDisk&) = delete;
    ScopedFullDisk& operator=(const ScopedFullDisk&) = delete;
    // Tests assert this, because without the limit the write would succeed and they would show
    // nothing.
    bool IsLimited() const { return m_Limited; }

private:
    struct rlimit m_Saved;
    sighandler_t m_PreviousHandler;
    bool m_Limited;
};

class FoundationUserDefaults : public testing::Test
{
protected:
    void SetUp() override
    {
        // Set before the callback is installed, so that the first entry already has a place to go.
        s_Entries = &m_Log;
        SetLogEntryCallback(RecordEntry);
        mkdir(m_Config.StoreFolder().c_str(), 0700);
        m_Path = m_Config.StorePath();
    }
    void TearDown() override
    {
        // Test bodies have ended by now, so errors logged by the destructors of their local stores
        // were still recorded. The callback goes before the pointer it uses.
        SetLogEntryCallback(nullptr);
        s_Entries = nullptr;
    }

    // A file as a previous run would have left it.
    std::string WriteStore(const UserDefaultsMap& values)
    {
        std::string bytes = EncodeUserDefaults(values);
        WriteFile(m_Path, bytes);
        return bytes;
    }
    std::vector<std::string> Files() const
    {
        // Directory order is not defined; sorting lets tests compare whole lists and rely on
        // positions.
        std::vector<std::string> names = ScopedConfigFolder::List(m_Config.StoreFolder());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Returns the path of the first copy in sorted order, or an empty string when there is none.
    std::string DamagedCopy() const
    {
        for (const std::string& name : Files())
        {
            // Searching backwards from position 0 can match only at the start, so this is a test
            // for the prefix.
            if (name.rfind("UserDefaults.dat.damaged-", 0) == 0)
                return m_Config.StoreFolder() + "/" + name;
        }
        return std::string();
    }
    int Count(int mode) const
    {
        int count = 0;
        for (const LoggedEntry& entry : m_Log)
            count += entry.mode == mode;
        return count;
    }

    ScopedConfigFolder m_Config;
    std::string m_Path;
    std::vector<LoggedEntry> m_Log;
};

TEST_F(FoundationUserDefaults, ADamagedFileIsReadAsFarAsItGoesAndKeptBesideTheNewOne)
{
    UserDefaultsMap values;
    values["a"] = UserDefaultsValue::Integer(1);
    values["b"] = UserDefaultsValue::String("two");
    values["c"] = UserDefaultsValue::Integer(3);
    std::string bytes = WriteStore(values);
    // Cut in the middle of the last record, as a write that never finished would.
    std::string damaged = bytes.substr(0, bytes.size() - 5);
    // Five bytes short, the file lacks the 4 bytes that close the last record and one byte before
    // them, so "a" and "b" are whole and "c" is not.
    WriteFile(m_Path, damaged);

    {
        UserDefaults store(m_Path);
        UserDefaultsValue value;
        EXPECT_TRUE(store.Get("a", value));
        EXPECT_TRUE(store.Get("b", value));
        EXPECT_FALSE(store.Has("c"));
        // Asserted rather than expected, because m_Log[0] is read next.
        ASSERT_EQ(Count(kLogModeWarning), 1);
        EXPECT_NE(m_Log[0].text.find("The preferences file " + m_Path + " is damaged (record cut short"),
                  std::string::npos)
            << m_Log[0].text;
        std::string copy = DamagedCopy();
        ASSERT_FALSE(copy.empty());
        EXPECT_NE(m_Log[0].text.find("2 entries read, the file as it was is kept in " + copy), std::string::npos);
        EXPECT_EQ(ReadFile(copy), damaged);
        // Nothing is written until the store is.
        EXPECT_EQ(ReadFile(m_Path), damaged);
    }

    // Leaving the store wrote what could be read; the damaged copy stays.
    UserDefaultsMap read;
    // The load marked the store as changed, so its destructor wrote even though no preference was
    // set.
    std::string rewritten = ReadFile(m_Path);
    EXPECT_TRUE(DecodeUserDefaults(rewritten.data(), rewritten.size(), read).intact);
    EXPECT_EQ(read.size(), 2u);
    EXPECT_EQ(ReadFile(DamagedCopy()), damaged);
    // The store and one copy: no temporary file is left, and the write did not make a second copy.
    EXPECT_EQ(Files().size(), 2u);
}

TEST_F(FoundationUserDefaults, AFileOfAnotherKindIsIgnoredButNotLost)
{
    const std::string foreign = "<?xml version=\"1.0\"?><plist/>";
    WriteFile(m_Path, foreign);
    UserDefaults store(m_Path);
    EXPECT_FALSE(store.Has("anything"));
    EXPECT_EQ(Count(kLogModeWarning), 1);
    // Setting a value and writing it replaces the foreign file, which by then has to exist as a
    // copy.
    store.Set("k", UserDefaultsValue::Integer(1));
    EXPECT_TRUE(store.Synchronize());
    EXPECT_EQ(ReadFile(DamagedCopy()), foreign);
}

TEST_F(FoundationUserDefaults, AFileThatCannotBeReadIsNeverReplaced)
{
    // A folder where the file should be: it cannot be read as a file.
    mkdir(m_Path.c_str(), 0700);
    UserDefaults store(m_Path);
    // Opening a folder for reading can succeed; it is turned down because it is not a regular
    // file.
    EXPECT_EQ(Count(kLogModeError), 1);
    store.Set("k", UserDefaultsValue::Integer(1));
    EXPECT_FALSE(store.Synchronize());
    // One error from the load and one from the refused write. The destructor's own attempt comes
    // after this check.
    EXPECT_EQ(Count(kLogModeError), 2);
    struct stat info;
    ASSERT_EQ(stat(m_Path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // The folder itself is the single entry, so neither a copy nor a temporary file was made.
    EXPECT_EQ(Files().size(), 1u);
}

TEST_F(FoundationUserDefaults, AFifoOrDeviceAtThePathNeitherBlocksNorIsReplaced)
{
    // A FIFO with no writer blocked a plain open for ever.
    ASSERT_EQ(mkfifo(m_Path.c_str(), 0600), 0);
    {
        UserDefaults store(m_Path);
        ASSERT_EQ(Count(kLogModeError), 1);
        EXPECT_NE(m_Log[0].text.find("(not a regular file)"), std::string::npos) << m_Log[0].text;
        // The store still accepts values in memory; it is the write that is refused.
        store.Set("k", UserDefaultsValue::Integer(1));
        EXPECT_FALSE(store.Synchronize());
    }
    struct stat info;
    ASSERT_EQ(lstat(m_Path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));

    unlink(m_Path.c_str());
    // A read of /dev/zero never reaches an end, so the store has to recognise the device before it
    // reads.
    ASSERT_EQ(symlink("/dev/zero", m_Path.c_str()), 0);
    UserDefaults store(m_Path);
    // The first store logged three errors, at its load, at Synchronize and again in its
    // destructor; the load of this one is the fourth.
    EXPECT_EQ(Count(kLogModeError), 4);
    store.Set("k", UserDefaultsValue::Integer(1));
    EXPECT_FALSE(store.Synchronize());
    // lstat looks at the link itself, where stat would describe the device behind it.
    ASSERT_EQ(lstat(m_Path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
}

TEST_F(FoundationUserDefaults, ADamagedFileWhoseCopyFailedIsCopiedAtTheNextWrite)
{
    UserDefaultsMap values;
    // 6000 bytes take the file past the 4096 allowed by ScopedFullDisk, so copying it fails part
    // way.
    values["a"] = UserDefaultsValue::String(std::string(6000, 'a'));
    values["b"] = UserDefaultsValue::Integer(2);
    std::string bytes = WriteStore(values);
    std::string damaged = bytes.substr(0, bytes.size() - 3);
    WriteFile(m_Path, damaged);

    // The disk is full while the store loads: no copy can be made.
    std::optional<UserDefaults> store;
    bool writtenWhileFull;
    {
        ScopedFullDisk full;
        ASSERT_TRUE(full.IsLimited());
        // Constructed inside the limited scope but living on after it, so that the same store can
        // try again once there is space.
        store.emplace(m_Path);
        // Tries the copy a second time, fails again, and therefore must not touch the damaged
        // file.
        writtenWhileFull = store->Synchronize();
    }

    EXPECT_FALSE(writtenWhileFull);
    EXPECT_TRUE(DamagedCopy().empty());
    EXPECT_EQ(ReadFile(m_Path), damaged);
    // At least the error of the load and that of the refused write.
    ASSERT_GE(Count(kLogModeError), 2);
    EXPECT_NE(m_Log[0].text.find("no copy of it could be made"), std::string::npos) << m_Log[0].text;

    // Space is back: the next write keeps the old file aside, then replaces it.
    store->Set("c", UserDefaultsValue::Integer(3));
    EXPECT_TRUE(store->Synchronize());
    // The copy comes from the bytes the store kept in memory since its load, so it matches the
    // damaged file exactly.
    EXPECT_EQ(ReadFile(DamagedCopy()), damaged);
    UserDefaults reread(m_Path);
    // "a" was readable in the damaged file and "c" was set afterwards; both have to be in the new
    // file.
    EXPECT_TRUE(reread.Has("a"));
    EXPECT_TRUE(reread.Has("c"));
}

TEST_F(FoundationUserDefaults, AFileOfANewerFormatIsLeftAloneUntilSomethingIsWritten)
{
    // The 4-character magic is followed by the version as four little-endian bytes, here 2. The
    // explicit length keeps the zero bytes.
    std::string newer = std::string("VUDF") + std::string("\x02\0\0\0", 4) + "records of a later build";
    WriteFile(m_Path, newer);
    {
        UserDefaults store(m_Path);
        EXPECT_FALSE(store.Has("anything"));
        ASSERT_EQ(Count(kLogModeWarning), 1);
        EXPECT_NE(m_Log[0].text.find("has format version 2, newer than this build's 1"), std::string::npos)
            << m_Log[0].text;
        // True because there is nothing to write, not because something was written.
        EXPECT_TRUE(store.Synchronize());
    }
    EXPECT_EQ(ReadFile(m_Path), newer);
    EXPECT_EQ(Files(), std::vector<std::string>{"UserDefaults.dat"});

    {
        UserDefaults store(m_Path);
        // The destructor at the end of this scope does the write, which first puts the newer file
        // aside.
        store.Set("k", UserDefaultsValue::Integer(1));
    }
    std::vector<std::string> files = Files();
    ASSERT_EQ(files.size(), 2u);
    // The store's own name is a prefix of the copy's name and sorts before it, so the copy is at
    // position 1.
    EXPECT_EQ(files[1].rfind("UserDefaults.dat.newer-", 0), 0u) << files[1];
    EXPECT_EQ(ReadFile(m_Config.StoreFolder() + "/" + files[1]), newer);
    UserDefaults reread(m_Path);
    EXPECT_TRUE(reread.Has("k"));
}

TEST_F(FoundationUserDefaults, TemporariesLeftByAKilledWriteAreRemovedAtLoad)
{
    UserDefaultsMap values;
    values["kept"] = UserDefaultsValue::Integer(1);
    WriteStore(values);
    const std::string folder = m_Config.StoreFolder() + "/";
    // The first two names have exactly six letters or digits after the dot and count as
    // temporaries. The others must stay: a kept copy, a suffix of five characters, one with a
    // hyphen, and a file of another store.
    for (const char* name : {"UserDefaults.dat.a1B2c3", "UserDefaults.dat.ZZZZZZ", "UserDefaults.dat.damaged-a1B2c3",
                             "UserDefaults.dat.a1B2c", "UserDefaults.dat.a1-2c3", "Other.dat.a1B2c3"})
        WriteFile(folder + name, "partial");
    UserDefaults store(m_Path);
    EXPECT_TRUE(store.Has("kept"));
    EXPECT_EQ(Files(), (std::vector<std::string>{"Other.dat.a1B2c3", "UserDefaults.dat", "UserDefaults.dat.a1-2c3",
                                                 "UserDefaults.dat.a1B2c", "UserDefaults.dat.damaged-a1B2c3"}));
}

TEST_F(FoundationUserDefaults, WritingReplacesTheFileWholeAndLeavesNothingElse)
{
    UserDefaultsMap values;
    values["old"] = UserDefaultsValue::String("value");
    WriteStore(values);
    ino_t before = InodeOf(m_Path);

    UserDefaults store(m_Path);
    // Nothing changed: nothing is written.
    EXPECT_TRUE(store.Synchronize());
    // The same inode shows that the file was not replaced, which its contents alone could not
    // tell.
    EXPECT_EQ(InodeOf(m_Path), before);

    store.Set("new", UserDefaultsValue::Integer(5));
    store.Remove("old");
    EXPECT_TRUE(store.Synchronize());
    // A new file took the old one's name: a reader never sees a half-written one.
    EXPECT_NE(InodeOf(m_Path), before);
    EXPECT_EQ(Files(), std::vector<std::string>{"UserDefaults.dat"});
    struct stat info;
    ASSERT_EQ(stat(m_Path.c_str(), &info), 0);
    // The new file is readable and writable by its owner only, whatever mode the old one had.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    UserDefaults reread(m_Path);
    UserDefaultsValue value;
    EXPECT_TRUE(reread.Get("new", value));
    EXPECT_EQ(value.IntegerValue(), 5);
    EXPECT_FALSE(reread.Has("old"));
    EXPECT_TRUE(m_Log.empty());
}

// Sets, removals and lookups against a plain map, through the index's
// growth and removals from the middle of its probe runs; the file then
// holds exactly the entries the map holds.
TEST_F(FoundationUserDefaults, EveryKeyFollowsItsLastSetOrRemovalThroughGrowth)
{
    std::map<std::string, int64_t> expected;
    {
        UserDefaults store(m_Path);
        // A fixed start value gives the same run of steps each time; the unsigned arithmetic wraps
        // around by definition.
        uint32_t state = 12345;
        for (int step = 0; step < 40000; ++step)
        {
            state = state * 1664525u + 1013904223u;
            // Few keys early, so that removals often empty the store, more later.
            const std::string key = "Save.Item" + std::to_string((state >> 8) % (step < 2000 ? 40u : 3000u));
            UserDefaultsValue value;
            switch ((state >> 4) % 3)
            {
            case 0:
                // The step number serves as the value, so a wrong result tells which earlier Set
                // it came from.
                store.Set(key, UserDefaultsValue::Integer(step));
                expected[key] = step;
                break;
            case 1:
                store.Remove(key);
                expected.erase(key);
                break;
            default:
                ASSERT_EQ(store.Get(key, value), expected.count(key) == 1) << key << " at step " << step;
                if (expected.count(key) == 1)
                {
                    ASSERT_EQ(value.IntegerValue(), expected[key]) << key;
                }
                break;
            }
        }
        // Covers the whole range of keys, including those that were removed or not set at all.
        for (int i = 0; i < 3000; ++i)
        {
            const std::string key = "Save.Item" + std::to_string(i);
            ASSERT_EQ(store.Has(key), expected.count(key) == 1) << key;
        }
        EXPECT_TRUE(store.Synchronize());
    }
    UserDefaultsMap stored;
    const std::string bytes = ReadFile(m_Path);
    ASSERT_TRUE(DecodeUserDefaults(bytes.data(), bytes.size(), stored).intact);
    // Equal sizes, together with the check of each expected key below, leave no room for extra
    // entries.
    ASSERT_EQ(stored.size(), expected.size());
    for (const auto& entry : expected)
        EXPECT_EQ(stored.at(entry.first).IntegerValue(), entry.second) << entry.first;

    UserDefaults reread(m_Path);
    UserDefaultsValue value;
    for (const auto& entry : expected)
        ASSERT_TRUE(reread.Get(entry.first, value)) << entry.first;
    // Keys were drawn from 0 to 2999, so this one was not set; the lookup has to end at an empty
    // slot.
    EXPECT_FALSE(reread.Has("Save.Item3000"));
}

TEST_F(FoundationUserDefaults, AWriteThatFailsLeavesTheOldFileAndKeepsTheChanges)
{
    UserDefaultsMap values;
    values["kept"] = UserDefaultsValue::String("old value");
    const std::string original = WriteStore(values);

    UserDefaults store(m_Path);
    // 64 KiB is far past the 4 KiB limit, so the write cannot finish.
    store.Set("big", UserDefaultsValue::String(std::string(64 * 1024, 'x')));

    // The file-size limit makes the write of the temporary file fail part way.
    bool written;
    {
        ScopedFullDisk full;
        ASSERT_TRUE(full.IsLimited());
        written = store.Synchronize();
    }

    EXPECT_FALSE(written);
    EXPECT_EQ(ReadFile(m_Path), original);
    // The half-written temporary file was removed again.
    EXPECT_EQ(Files(), std::vector<std::string>{"UserDefaults.dat"});
    ASSERT_EQ(Count(kLogModeError), 1);
    EXPECT_NE(m_Log.back().text.find("Preferences not saved: cannot write"), std::string::npos) << m_Log.back().text;

    // The changes wait for the next write.
    EXPECT_TRUE(store.Synchronize());
    // Reads the file itself, which shows that the second Synchronize wrote the change the first
    // one could not.
    UserDefaults reread(m_Path);
    EXPECT_TRUE(reread.Has("big"));
    EXPECT_TRUE(reread.Has("kept"));
}

TEST_F(FoundationUserDefaults, TheStandardStoreIsMadeOnceAndWrittenWhenReset)
{
    UserDefaults& standard = UserDefaults::Standard();
    // Both calls must give the same object.
    EXPECT_EQ(&standard, &UserDefaults::Standard());
    EXPECT_EQ(standard.GetPath(), m_Path);
    standard.Set("k", UserDefaultsValue::String("v"));
    // Set changes memory only.
    EXPECT_TRUE(Files().empty());

    // Deletes the store, whose destructor writes the file. The reference taken above must not be
    // used after this.
    UserDefaults::ResetStandard();
    EXPECT_EQ(Files(), std::vector<std::string>{"UserDefaults.dat"});
    UserDefaultsValue value;
    // Makes a new standard store, which has to read the value back from the file.
    EXPECT_TRUE(UserDefaults::Standard().Get("k", value));
    EXPECT_EQ(value.text, "v");
}

struct Writer
{
    UserDefaults* store;
    // Goes into the key names, so that threads do not overwrite each other's entries.
    int id;
};

// Thread entry point. The Writer has to stay alive until the thread has ended.
void* WriteKeys(void* data)
{
    Writer* writer = static_cast<Writer*>(data);
    for (int i = 0; i < 200; ++i)
    {
        std::string key = "thread" + std::to_string(writer->id) + "_" + std::to_string(i);
        writer->store->Set(key, UserDefaultsValue::Integer(i));
        UserDefaultsValue value;
        writer->store->Get(key, value);
        // Writes at 0, 50, 100 and 150 while other threads keep changing the store. Keys from 151
        // on wait for a later write by another thread or by the test.
        if (i % 50 == 0)
            writer->store->Synchronize();
    }
    return nullptr;
}

TEST_F(FoundationUserDefaults, ManyThreadsMayUseOneStore)
{
    UserDefaults store(m_Path);
    const int kThreads = 4;
    Writer writers[kThreads];
    Thread threads[kThreads];
    for (int i = 0; i < kThreads; ++i)
    {
        writers[i] = {&store, i};
        threads[i].Run(WriteKeys, &writers[i]);
    }
    // The threads use the local store and writers, so they must end before either goes away.
    for (Thread& thread : threads)
        thread.WaitForExit();
    EXPECT_TRUE(store.Synchronize());

    UserDefaults reread(m_Path);
    // The last key of a thread is set after that thread's own last write, so it is the one most
    // easily lost.
    for (int t = 0; t < kThreads; ++t)
        EXPECT_TRUE(reread.Has("thread" + std::to_string(t) + "_199"));
    EXPECT_TRUE(m_Log.empty());
}
}  // namespace
